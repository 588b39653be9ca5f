/*
 * Converts between the bytes of text files and QStrings, settling line ends on the way. Reading
 * goes from raw bytes through the byte-order mark test and a decoder to '\n' line ends, and only
 * then into lines; writing goes back through the encoder and ends in WriteFileAtomically. Decoder
 * and encoder share one table for 0x80..0x9F, so what one maps the other maps back. File failures
 * come out as EFileError.
 */
#include "foundation/text_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>

#include "foundation/part_file_write.h"

EFileError::EFileError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

EConvertError::EConvertError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message)
{
}

namespace {
// Code points of the bytes 0x80..0x9F; the undefined ones keep their own value.
constexpr std::array<char16_t, 32> HighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// One pass that does not look again at what it has replaced: "a\r\r\nb" becomes "a\r\nb".
QString lineEndsToLf(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out;
}
}  // namespace

bool IsWindows1252Undefined(unsigned char byte)
{
    return byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

QString DecodeWindows1252(const char* data, qsizetype size)
{
    QString out(size, Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < size; ++i) {
        // Plain char may be signed, and a negative value would miss the range test and the table.
        // 0x80 takes entry 0, U+20AC; 0xE9 stays U+00E9.
        const auto b = static_cast<unsigned char>(data[i]);
        dst[i] = (b >= 0x80 && b <= 0x9F) ? QChar(HighTable[b - 0x80]) : QChar(b);
    }
    return out;
}

QString DecodeWindows1252(const QByteArray& bytes)
{
    return DecodeWindows1252(bytes.constData(), bytes.size());
}

int Windows1252Byte(QChar ch)
{
    const char16_t u = ch.unicode();
    // Code points 0x80..0x9F must go through the table: U+0081 is found there and gives 0x81,
    // U+0080 is not and gives -1.
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i)
        if (HighTable[i] == u)
            return 0x80 + i;
    return -1;
}

QByteArray EncodeWindows1252(const QString& text, bool* lossless)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    bool all = true;
    char* dst = out.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = Windows1252Byte(text.at(i));
        if (b < 0) {
            all = false;
            dst[i] = '?';
        } else {
            dst[i] = static_cast<char>(b);
        }
    }
    if (lossless)
        *lossless = all;
    return out;
}

QString DecodeTextFileBytes(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    return DecodeWindows1252(bytes);
}

QStringList SplitTextLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // An empty text gives no lines; "a\r\n\nb" gives "a", "" and "b".
    while (start < n) {
        qsizetype lf = text.indexOf(QLatin1Char('\n'), start);
        if (lf < 0) {
            // Without a closing LF the rest is taken as it is, a CR at its end included.
            lines.append(text.mid(start));
            break;
        }
        qsizetype end = lf;
        // The start test keeps a text beginning with LF from being read at index -1.
        if (end > start && text.at(end - 1) == QLatin1Char('\r'))
            --end;
        lines.append(text.mid(start, end - start));
        start = lf + 1;
    }
    return lines;
}

QString ReadTextFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists())
        throw EFileError(QStringLiteral("File not found '%1'.").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file '%1'. %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading fails, so without this test a cut text would
    // pass as the whole.
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file '%1'. %2").arg(fileName, file.errorString()));
    return lineEndsToLf(DecodeTextFileBytes(bytes));
}

QStringList ReadTextFileLines(const QString& fileName)
{
    return SplitTextLines(ReadTextFile(fileName));
}

void WriteFileAtomically(const QString& fileName, const QByteArray& bytes)
{
    TWholeFile file(fileName);
    if (!file.Open())
        throw EFileError(QStringLiteral("Cannot create file '%1'. %2").arg(fileName, file.Reason()));
    if (!file.Write(bytes) || !file.Commit())
        throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(fileName, file.Reason()));
}

QByteArray EncodeTextFileBytes(const QString& text)
{
    bool lossless = true;
    QByteArray bytes = EncodeWindows1252(text, &lossless);
    // One character without a byte is enough to encode the whole text anew, dropping the bytes
    // with '?' in them.
    if (!lossless)
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    return bytes;
}

void WriteTextFile(const QString& fileName, const QString& text)
{
    // Pairs are reduced first, otherwise "\r\n" would grow to "\r\r\n" in the next step.
    QString crlf = lineEndsToLf(text);
    crlf.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    WriteFileAtomically(fileName, EncodeTextFileBytes(crlf));
}

QByteArray TextFileLinesBytes(const QStringList& lines)
{
    QString text;
    // Lines are joined unchecked: one that holds an LF itself reads back as two. No lines give no
    // bytes.
    for (const QString& line : lines) {
        text += line;
        text += QLatin1String("\r\n");
    }
    return EncodeTextFileBytes(text);
}

void WriteTextFileLines(const QString& fileName, const QStringList& lines)
{
    WriteFileAtomically(fileName, TextFileLinesBytes(lines));
}

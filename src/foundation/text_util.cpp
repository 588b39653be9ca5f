/*
 * Parses and formats numbers, tests and pads short texts, and carries whole files between disk and
 * memory. TryStrToInt64 is the one number parser: TryStrToInt narrows its result, and
 * ReadByteListFile runs it on the lines of a file. Character tests and file writing rest on the
 * text codec. A failed parse is told by false, a failed file access by EFileError;
 * ReadByteListFile mixes the two, with false for a missing file and EConvertError for a bad line.
 */
#include "foundation/text_util.h"

#include "foundation/text_codec.h"

#include <QFile>

#include <cmath>
#include <limits>

// Takes blanks off both ends, then reads an optional sign, an optional hex prefix ('$' or "0x")
// and digits up to the end, so "-$1F" gives -31. On false, value is left untouched.
bool TryStrToInt64(const QString& text, qint64& value)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t.at(i) == QLatin1Char('+') || t.at(i) == QLatin1Char('-'))) {
        negative = t.at(i) == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < t.size() && t.at(i) == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t.at(i) == QLatin1Char('0')
               && (t.at(i + 1) == QLatin1Char('x') || t.at(i + 1) == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Refuses an empty text, a lone sign and a prefix with no digits, such as "$".
    if (i >= t.size())
        return false;
    // Accumulate as a negative number so that the smallest Int64 fits.
    const qint64 limit = std::numeric_limits<qint64>::min();
    qint64 acc = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t.at(i).unicode();
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0 || digit >= base)
            return false;
        // Tests before multiplying, as signed overflow is undefined. Division truncates towards
        // zero, which makes the bound exact: with acc at -922337203685477580, digit 8 gives the
        // bound -922337203685477580 and passes, digit 9 gives -922337203685477579 and is refused.
        if (acc < (limit + digit) / base)
            return false;
        acc = acc * base - digit;
    }
    if (!negative) {
        // The smallest value has no positive counterpart: 9223372036854775808 is refused, though
        // it is accepted with a minus.
        if (acc == limit)
            return false;
        acc = -acc;
    }
    value = acc;
    return true;
}

bool TryStrToInt(const QString& text, int& value)
{
    qint64 v = 0;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(v);
    return true;
}

bool IsPrintableAnsiText(const QByteArray& text)
{
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Tab, CR and LF count as unprintable too; an empty text passes.
        if (b < 0x20 || b == 0x7F || IsWindows1252Undefined(b))
            return false;
    }
    return true;
}

bool IsPrintableAnsiText(const QString& text)
{
    bool lossless = true;
    const QByteArray bytes = EncodeWindows1252(text, &lossless);
    // The lossless test is needed because a character without a byte has become '?', which would
    // pass as printable.
    return lossless && IsPrintableAnsiText(bytes);
}

QString LettersOnly(const QString& text)
{
    static const QString letters = QStringLiteral(
        u"abcdefghijklmnopqrstuvwxyz\u00FE\u00E6\u00F6ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00DE\u00C6\u00D6");
    QString out;
    out.reserve(text.size());
    // Matching is by exact character, so digits, blanks and accented letters outside the set, such
    // as U+00E9, drop out: "Ab 3-c" gives "Abc".
    for (const QChar c : text)
        if (letters.contains(c))
            out.append(c);
    return out;
}

QString Spaces(uint8_t count)
{
    return QString(count, QLatin1Char(' '));
}

void PadLeftZeros(uint8_t width, QString& text)
{
    // A text already as long as width is never cut. Zeros go before a sign too: "-5" at width 4
    // becomes "00-5".
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
}

void PadLeftSpaces(uint8_t width, QString& text)
{
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char(' ')));
}

void PadRightSpaces(uint8_t width, QString& text)
{
    if (text.size() < width)
        text.append(QString(width - text.size(), QLatin1Char(' ')));
}

QString IntToStrWidth(int width, qint64 value)
{
    // Qt aligns right for a positive width and left for a negative one; a longer number is not
    // cut.
    return QStringLiteral("%1").arg(value, width);
}

void SwapDecimalSeparator(QString& text, int mode)
{
    // Mode 1 turns a comma into a point, any other mode a point into a comma. Only the first one
    // found is swapped.
    const QChar from = mode == 1 ? QLatin1Char(',') : QLatin1Char('.');
    const QChar to = mode == 1 ? QLatin1Char('.') : QLatin1Char(',');
    const qsizetype at = text.indexOf(from);
    if (at >= 0)
        text[at] = to;
}

QString FloatToStrWidth(int width, int decimals, int mode, double value)
{
    QString text;
    if (std::isnan(value))
        text = QStringLiteral("NAN");
    else if (std::isinf(value))
        text = value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    else
        text = QString::number(value, 'f', qBound(0, decimals, 18));
    text = QStringLiteral("%1").arg(text, width);
    // The number was made with a point, so mode 1 finds no comma and keeps it. In another mode
    // 3.14159 with width 8 and 2 decimals gives "    3,14"; swapping one character for one keeps
    // the width.
    SwapDecimalSeparator(text, mode);
    return text;
}

bool ReadByteListFile(const QString& fileName, QByteArray& bytes)
{
    // Cleared before the file is looked for, so a missing file leaves no earlier content with the
    // caller.
    bytes.clear();
    QFile file(fileName);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file '%1'. %2").arg(fileName, file.errorString()));
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("Cannot read file '%1'. %2").arg(fileName, file.errorString()));

    qsizetype start = 0;
    int lineNo = 0;
    bytes.reserve(all.size() / 3 + 16);
    while (start < all.size()) {
        qsizetype lf = all.indexOf('\n', start);
        const qsizetype next = lf < 0 ? all.size() : lf + 1;
        qsizetype end = lf < 0 ? all.size() : lf;
        if (end > start && all.at(end - 1) == '\r')
            --end;
        ++lineNo;
        const QByteArray line = all.mid(start, end - start);
        qint64 v = 0;
        // A blank line is no number and fails here as well, but a line end closing the file starts
        // no further line.
        if (!TryStrToInt64(QString::fromLatin1(line), v)) {
            // Drops the bytes of the lines before, so the caller never gets half a list.
            bytes.clear();
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value (file '%2', line %3).")
                                    .arg(DecodeWindows1252(line), fileName)
                                    .arg(lineNo));
        }
        // Only the low eight bits are kept: 300 becomes 44, and -1 becomes 255.
        bytes.append(static_cast<char>(v & 0xFF));
        start = next;
    }
    return true;
}

qint64 ReadFileToBuffer(const QString& fileName, void* buffer, qint64 count)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file '%1'. %2").arg(fileName, file.errorString()));
    // The buffer must have room for count bytes. A shorter file limits the read, which the return
    // value tells; a negative count reads nothing.
    const qint64 wanted = qMax<qint64>(0, qMin(file.size(), count));
    qint64 done = 0;
    while (done < wanted) {
        const qint64 got = file.read(static_cast<char*>(buffer) + done, wanted - done);
        // A read may deliver less than asked and the loop goes on from there. Getting nothing ends
        // it with an error, as a file cut meanwhile would otherwise keep it turning forever.
        if (got <= 0)
            throw EFileError(QStringLiteral("Cannot read file '%1': %2 of %3 bytes read.")
                                 .arg(fileName)
                                 .arg(done)
                                 .arg(wanted));
        done += got;
    }
    return done;
}

QByteArray ReadFileToBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("Cannot open file '%1'. %2").arg(fileName, file.errorString()));
    const qint64 size = file.size();
    QByteArray bytes = file.readAll();
    // Comparing with the size taken before the read also refuses a file that grew or shrank in
    // between.
    if (file.error() != QFileDevice::NoError || bytes.size() != size)
        throw EFileError(QStringLiteral("Cannot read file '%1': %2 of %3 bytes read.")
                             .arg(fileName)
                             .arg(bytes.size())
                             .arg(size));
    return bytes;
}

void WriteBufferToFile(const QString& fileName, const void* buffer, qint64 count)
{
    // The clamp matters: QByteArray takes a negative size to mean a zero-terminated string and
    // would look for its end in the buffer.
    WriteFileAtomically(fileName, QByteArray(static_cast<const char*>(buffer), qMax<qint64>(0, count)));
}

void WriteBufferToFile(const QString& fileName, const QByteArray& bytes)
{
    WriteFileAtomically(fileName, bytes);
}

/*
 * Builds the transceiver's program from three memory images and a release note and stores it in
 * the tag. LoadArticProgramToBuffer does the file work: ReadArticFile turns an image into bytes,
 * ReadArticReleaseNote adds version and checksums, and the parts are joined behind a header of
 * their lengths. WriteArticProgram loads first, so a bad file stops it before the tag is touched,
 * then sends the header, then the program, and fills the caller's TArticProgram last. Header,
 * program and checksums share the order P, X, Y.
 */
#include "satellite/artic_program.h"

#include <QFile>
#include <QTemporaryDir>

#include "foundation/crc.h"
#include "foundation/logger_type.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/delay.h"
#include "link/link_error.h"
#include "link/memory_download.h"
#include "satellite/hex_digits.h"
#include "satellite/pthverix_commands.h"

namespace {

// Three lengths of two bytes, the size of TArticProgram::Header.
constexpr int HeaderSize = 6;
constexpr qsizetype MaxPartSize = 0xFFFF;

// Last blank-separated word of a line as a checksum.
uint32_t ChecksumOf(const QString& ALine, const QString& AFile)
{
    const QStringList words = ALine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank line has no last word; the empty string then fails the conversion below and ends in
    // the exception, not in a checksum of 0.
    const QString word = words.isEmpty() ? QString() : words.last().trimmed();
    bool ok = false;
    qulonglong v = 0;
    if (word.startsWith(QLatin1Char('$')))
        v = word.mid(1).toULongLong(&ok, 16);
    else if (word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = word.mid(2).toULongLong(&ok, 16);
    else
        v = word.toULongLong(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid checksum in %2").arg(word, AFile));
    return static_cast<uint32_t>(v);
}

}  // namespace

// The closing slash is needed because file names are appended to the folder as they are.
QString ArticFolder() { return ProgramFile(QStringLiteral("Artic")) + QLatin1Char('/'); }

QByteArray ReadArticFile(const QString& APath)
{
    QByteArray bytes;
    bytes.reserve(1024);
    for (const QString& line : ReadTextFileLines(APath)) {
        // The line "00000000A1B2C" gives A1 and B2; a line shorter than ten characters gives
        // nothing.
        for (qsizetype i = 8; i + 1 < line.size(); i += 2) {
            const int hi = HexDigitValue(line[i]);
            const int lo = HexDigitValue(line[i + 1]);
            // A bad pair still takes up its byte, so the bytes after it keep their offsets.
            bytes.append(static_cast<char>(hi < 0 || lo < 0 ? 0 : hi * 16 + lo));
        }
    }
    return bytes;
}

void ReadArticReleaseNote(const QString& APath, TArticProgramBuffers& ABuffers)
{
    const QStringList lines = ReadTextFileLines(APath);
    ABuffers.MajorVersion = 255;
    ABuffers.MinorVersion = 255;
    if (!lines.isEmpty()) {
        const QString& first = lines.first();
        const qsizetype from = first.indexOf(QLatin1String("_0v"));
        const qsizetype to = first.lastIndexOf(QLatin1Char('_'));
        bool ok = false;
        // At least one character must stand between "_0v" and the last '_'; otherwise ok stays
        // false and both versions remain 255. "A_0v412_B" gives 412, stored as 4 and 12.
        const int number = from >= 0 && to > from + 3 ? first.mid(from + 3, to - from - 3).toInt(&ok) : 0;
        if (ok && number >= 0) {
            ABuffers.MajorVersion = static_cast<uint8_t>(number / 100);
            ABuffers.MinorVersion = static_cast<uint8_t>(number % 100);
        }
    }
    // The bound keeps i + 5 inside the list. It is signed, so with fewer than six lines it is
    // negative and the loop does not run.
    for (qsizetype i = 0; i <= lines.size() - 6; ++i) {
        if (lines[i] != QLatin1String("CRC checksum values:"))
            continue;
        QByteArray crc;
        for (int k = 3; k <= 5; ++k) {
            const uint32_t v = ChecksumOf(lines[i + k], APath);
            crc.append(static_cast<char>((v >> 16) & 0xFF));
            crc.append(static_cast<char>((v >> 8) & 0xFF));
            crc.append(static_cast<char>(v & 0xFF));
        }
        // Assigned after the three values have been parsed, so an exception leaves no partial
        // checksums behind.
        ABuffers.Crc = crc;
        break;
    }
}

QString ArticReleaseNotePath(const QString& AFolder) { return AFolder + QStringLiteral("Release_README.txt"); }

void RequireArticChecksums(const TArticProgramBuffers& ABuffers, const QString& AFolder)
{
    if (ABuffers.Crc.size() == 9)
        return;
    throw EConvertError(QStringLiteral("%1 holds no checksums (no \"CRC checksum values:\" block with three "
                                       "values): the transceiver's program cannot be checked, so it was not started.")
                            .arg(ArticReleaseNotePath(AFolder)));
}

TArticProgramBuffers LoadArticProgramToBuffer(const QString& AFolder)
{
    TArticProgramBuffers b;
    const QString names[3] = {QStringLiteral("p1.c.x.PMEM"), QStringLiteral("p1.c.x.XMEM"),
                              QStringLiteral("p1.c.x.YMEM")};
    QByteArray parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = ReadArticFile(AFolder + names[i]);
        // The header keeps 16 bits of each length: a longer part would be
        // stored and started cut short.
        if (parts[i].size() > MaxPartSize)
            throw EConvertError(QStringLiteral("%1 holds %2 bytes; the tag's program header takes at most %3")
                                    .arg(AFolder + names[i])
                                    .arg(parts[i].size())
                                    .arg(MaxPartSize));
    }
    ReadArticReleaseNote(ArticReleaseNotePath(AFolder), b);
    for (const QByteArray& p : parts) {
        // Low byte first, unlike the checksums: a length of 300 is 0x012C and is stored as 2C 01.
        b.Header.append(static_cast<char>(p.size() & 0xFF));
        b.Header.append(static_cast<char>((p.size() >> 8) & 0xFF));
        b.Program.append(p);
    }
    // 1000 bytes leave 232 in the last block, so 24 zeros are added. The outer remainder turns 256
    // into 0 for a program that already ends on a block boundary.
    const qsizetype fill = (ArticBlockSize - b.Program.size() % ArticBlockSize) % ArticBlockSize;
    b.Program.append(QByteArray(fill, '\0'));
    return b;
}

bool WriteArticProgram(TArticProgram& AProgram, QString& AError)
{
    TArticProgramBuffers b;
    try {
        b = LoadArticProgramToBuffer();
    } catch (const std::exception& e) {
        AError = QString::fromUtf8(e.what());
        return false;
    }
    TPtHverix tag;
    try {
        // The || keeps the program from being sent after a failed header. Either failure, like an
        // abort, returns false with AError untouched and AProgram unchanged.
        if (!tag.WriteArticProgramHeaderToLogger(b.Header) || !tag.WriteArticProgramToLoggerAndVerify(b.Program))
            return false;
    } catch (const EPtHverixAbort&) {
        return false;
    }
    for (int i = 0; i < HeaderSize; ++i)
        AProgram.Header[static_cast<size_t>(i)] = static_cast<uint8_t>(b.Header[i]);
    AProgram.Crc.assign(b.Crc.cbegin(), b.Crc.cend());
    AProgram.MajorVersion = b.MajorVersion;
    AProgram.MinorVersion = b.MinorVersion;
    return true;
}

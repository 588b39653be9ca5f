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
#include "programming/snms/snms_procedure.h"

namespace {

constexpr uint8_t HeaderWriteCommand = 0x65;
constexpr uint8_t ProgramWriteCommand = 0x31;
constexpr uint8_t ProgramReadCommand = 0x32;
constexpr int ArticBlockSize = 256;
constexpr int ArticBlockTries = 3;
constexpr int HeaderSize = 6;

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Last blank-separated word of a line as a checksum.
uint32_t ChecksumOf(const QString& ALine, const QString& AFile)
{
    const QStringList words = ALine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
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

void Send(const QByteArray& ABytes) { Form2().ComportWriteStr(ABytes); }

bool ReadExactly(QByteArray& AOut, int ACount)
{
    AOut.clear();
    return Form2().ComportReadStr(AOut, ACount) == ACount;
}

bool Fail(TLinkErrorCode ACode)
{
    if (GlobalDelay().Canceled())
        ACode = lecEscActivation;
    LastComError() = ACode;
    return false;
}

}  // namespace

QString ArticFolder() { return ProgramFile(QStringLiteral("Artic")) + QLatin1Char('/'); }

QByteArray ReadArticFile(const QString& APath)
{
    QByteArray bytes;
    bytes.reserve(1024);
    for (const QString& line : ReadTextFileLines(APath)) {
        for (qsizetype i = 8; i + 1 < line.size(); i += 2) {
            const int hi = HexDigit(line[i]);
            const int lo = HexDigit(line[i + 1]);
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
        const int number = from >= 0 && to > from + 3 ? first.mid(from + 3, to - from - 3).toInt(&ok) : 0;
        if (ok && number >= 0) {
            ABuffers.MajorVersion = static_cast<uint8_t>(number / 100);
            ABuffers.MinorVersion = static_cast<uint8_t>(number % 100);
        }
    }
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
        ABuffers.Crc = crc;
        break;
    }
}

TArticProgramBuffers LoadArticProgramToBuffer(const QString& AFolder)
{
    TArticProgramBuffers b;
    const QByteArray parts[3] = {ReadArticFile(AFolder + QStringLiteral("p1.c.x.PMEM")),
                                 ReadArticFile(AFolder + QStringLiteral("p1.c.x.XMEM")),
                                 ReadArticFile(AFolder + QStringLiteral("p1.c.x.YMEM"))};
    ReadArticReleaseNote(AFolder + QStringLiteral("Release_README.txt"), b);
    for (const QByteArray& p : parts) {
        // Only the low 16 bits of a length fit the header.
        b.Header.append(static_cast<char>(p.size() & 0xFF));
        b.Header.append(static_cast<char>((p.size() >> 8) & 0xFF));
        b.Program.append(p);
    }
    const qsizetype fill = (ArticBlockSize - b.Program.size() % ArticBlockSize) % ArticBlockSize;
    b.Program.append(QByteArray(fill, '\0'));
    return b;
}

bool WriteArticProgramHeaderToLogger(const QByteArray& AHeader)
{
    std::vector<uint8_t>& buffer = DataBuffer();
    if (AHeader.size() + 1 > static_cast<qsizetype>(buffer.size()))
        return Fail(lecWrongData);
    for (qsizetype i = 0; i < AHeader.size(); ++i)
        buffer[static_cast<size_t>(i + 1)] = static_cast<uint8_t>(AHeader[i]);
    return SendCommandWriteAcked(HeaderWriteCommand, static_cast<uint16_t>(AHeader.size()), 1);
}

bool WriteArticProgramToLogger(const QByteArray& AProgram)
{
    if (AProgram.isEmpty() || AProgram.size() % ArticBlockSize != 0)
        return false;
    Form2().ClearBuffer();
    Send(QByteArray(1, static_cast<char>(ProgramWriteCommand)));
    QByteArray in;
    if (!ReadExactly(in, 1))
        return Fail(lecEchoTimeout);
    if (static_cast<uint8_t>(in[0]) != ProgramWriteCommand)
        return Fail(lecWrongCommandEcho);
    Send(QByteArray(1, static_cast<char>(AckByte)));

    for (qsizetype at = 0; at < AProgram.size(); at += ArticBlockSize) {
        const QByteArray block = AProgram.mid(at, ArticBlockSize);
        const uint16_t crc =
            CalcCrc16Block(reinterpret_cast<const uint8_t*>(block.constData()), static_cast<uint16_t>(ArticBlockSize));
        for (int attempt = 1;; ++attempt) {
            Send(block);
            if (!ReadExactly(in, 2))
                return Fail(lecDataTimeout);
            Form2().ClearBuffer();
            const uint16_t theirs =
                static_cast<uint16_t>(static_cast<uint8_t>(in[0]) | (static_cast<uint8_t>(in[1]) << 8));
            if (theirs == crc) {
                Send(QByteArray(1, static_cast<char>(AckByte)));
                if (!ReadExactly(in, 1))
                    return Fail(lecDataTimeout);
                if (static_cast<uint8_t>(in[0]) != AckByte)
                    return Fail(lecWrongData);
                break;
            }
            if (attempt == ArticBlockTries)
                return Fail(lecWrongData);
            Send(QByteArray(1, static_cast<char>(RefuseByte)));
        }
    }
    GlobalDelay().Delay(500);
    return !GlobalDelay().Canceled();
}

bool ReadArticProgramFromLogger(int ACount, QByteArray& AProgram)
{
    AProgram.clear();
    // The download writes a dump file; a private folder keeps it away from
    // the user's files and is removed afterwards.
    QTemporaryDir dir;
    if (!dir.isValid())
        return Fail(lecFileCreation);
    const QString file = dir.filePath(QStringLiteral("artic.tmp"));
    TIgnoreDataStats status;
    if (!DownloadMemoryToFile(ACount, file, PTHverixNr, status, ProgramReadCommand, 1))
        return false;
    if (!ReadByteListFile(file, AProgram))
        return Fail(lecFileCreation);
    return AProgram.size() == ACount;
}

bool WriteArticProgramToLoggerAndVerify(const QByteArray& AProgram)
{
    if (!WriteArticProgramToLogger(AProgram))
        return false;
    QByteArray back;
    return ReadArticProgramFromLogger(static_cast<int>(AProgram.size()), back) && back == AProgram;
}

void BindSatelliteProgrammingServices()
{
    SnmsServices().WriteArticProgram = [](TArticProgram& AProgram, QString& AError) {
        TArticProgramBuffers b;
        try {
            b = LoadArticProgramToBuffer();
        } catch (const std::exception& e) {
            AError = QString::fromUtf8(e.what());
            return false;
        }
        if (!WriteArticProgramHeaderToLogger(b.Header) || !WriteArticProgramToLoggerAndVerify(b.Program))
            return false;
        for (int i = 0; i < HeaderSize; ++i)
            AProgram.Header[static_cast<size_t>(i)] = static_cast<uint8_t>(b.Header[i]);
        AProgram.Crc.assign(b.Crc.cbegin(), b.Crc.cend());
        AProgram.MajorVersion = b.MajorVersion;
        AProgram.MinorVersion = b.MinorVersion;
        return true;
    };
}

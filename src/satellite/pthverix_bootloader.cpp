/*
 * Replaces the tag's firmware in three wizard steps that must run in order. CopyFirmwareFileStep
 * sets the file name that the flash step reads, StartBootloaderStep remembers the tag's baud rate
 * and moves the link to the bootloader's, and FlashFirmwareStep erases, programs, reads back and
 * returns to the remembered rate. File names, rate and waits are shared through one TBootGlobals.
 * SendHexRecord and ReceiveHxiRecords carry the two directions of the record traffic; a record
 * refused on either side is sent again, within limits.
 */
#include "satellite/pthverix_bootloader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/current_logger.h"
#include "satellite/hex_digits.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/delay.h"
#include "link/image_transfer.h"
#include "link/link_owner.h"

namespace {

constexpr uint8_t BootCommand = 139;
constexpr uint8_t BootConnectCommand = 200;
constexpr uint8_t ReadBackCommand = 202;
constexpr uint8_t FlashCommand = 203;
constexpr uint8_t LeaveBootCommand = 205;
constexpr uint8_t EraseCommand = 206;
constexpr uint8_t ImageWriteCommand = 8;
constexpr int ErasePatternSize = 85;
// Stands for silence and for Cancel as well as for this byte coming from the tag, so the three
// cases end a sending in the same way.
constexpr uint8_t NoReply = 0xCC;
constexpr int EndRecordType = 1;

// State that outlives a single step: the flash step depends on the file name and the rate left
// here by the two steps before it.
struct TBootGlobals {
    QString Firmware;
    QString Hxi;
    TBootloaderTiming Timing;
    int TagBaud = TagBaudAfterBoot;  // the rate the tag was talking at before its bootloader
};
TBootGlobals& globals()
{
    static TBootGlobals g;
    return g;
}
// The lambda puts names, waits and rate back to their defaults by assigning a fresh object.
const GlobalsRegistrar bootReset("satellite", [] { globals() = TBootGlobals(); });

void Error(const QString& ACaption, const QString& AText)
{
    ThreadSafeMessageBox(ACaption, AText, MB_OK | MB_ICONERROR);
}

void Wait(int AMs) { GlobalDelay().Delay(AMs, true); }

// A progress callback may be left unset; calling an empty std::function would throw.
void Say(const std::function<void(const QString&)>& AShow, const QString& AText)
{
    if (AShow)
        AShow(AText);
}

}  // namespace

// Returned by reference so that callers can set it. It is empty until CopyFirmwareFileStep has
// run.
QString& FirmwareFileName() { return globals().Firmware; }
QString& HxiFileName() { return globals().Hxi; }
TBootloaderTiming& BootloaderTiming() { return globals().Timing; }

bool HexRecordSumOk(const QByteArray& ARecord)
{
    // The sum wraps at 256 by the cast. The end record 00 00 00 01 FF adds up to 256, which leaves
    // 0.
    uint8_t sum = 0;
    for (char c : ARecord)
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    return sum == 0;
}

THexFile ReadIntelHexFile(const QString& AFileName)
{
    THexFile result;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error = QStringLiteral("%1 cannot be read: %2").arg(AFileName, file.errorString());
        return result;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Drops the records read so far, so a faulty file cannot be sent in part. The line number
    // counts from 1.
    auto fail = [&](int ALine, const QString& AWhat) {
        result.Records.clear();
        result.Error = QStringLiteral("%1, line %2: %3").arg(AFileName).arg(ALine).arg(AWhat);
        return result;
    };
    bool ended = false;
    for (int n = 0; n < lines.size(); ++n) {
        QByteArray line = lines[n];
        if (line.endsWith('\r'))
            line.chop(1);
        // Splitting at '\n' leaves an empty piece after a final line break, which must not count
        // as a fault.
        if (line.isEmpty())
            continue;
        if (ended)
            return fail(n + 1, QStringLiteral("a record after the end record"));
        if (line[0] != ':')
            return fail(n + 1, QStringLiteral("the line does not begin with ':'"));
        const QByteArray digits = line.mid(1);
        if (digits.size() % 2 != 0)
            return fail(n + 1, QStringLiteral("an odd number of digits"));
        QByteArray record;
        for (qsizetype i = 0; i < digits.size(); i += 2) {
            const int hi = HexDigitValue(QLatin1Char(digits[i]));
            const int lo = HexDigitValue(QLatin1Char(digits[i + 1]));
            if (hi < 0 || lo < 0)
                return fail(n + 1, QStringLiteral("'%1' is not a hexadecimal digit")
                                       .arg(QLatin1Char(hi < 0 ? digits[i] : digits[i + 1])));
            record.append(static_cast<char>(hi * 16 + lo));
        }
        // The five bytes beside the data are count, two address bytes, type and checksum. A count
        // of 16 therefore needs 21 bytes. The size is tested first, which also protects the access
        // to the first byte.
        if (record.size() < 5 || record.size() != static_cast<uint8_t>(record[0]) + 5)
            return fail(n + 1, QStringLiteral("the record's length does not match its byte count"));
        if (!HexRecordSumOk(record))
            return fail(n + 1, QStringLiteral("wrong checksum"));
        const int type = static_cast<uint8_t>(record[3]);
        if (type > 5)
            return fail(n + 1, QStringLiteral("unknown record type %1").arg(type));
        // Set after the record passed its checks; a later non-empty line is then an error, and a
        // file without this record fails after the loop.
        ended = type == EndRecordType;
        result.Records.push_back(record);
    }
    if (!ended)
        return fail(lines.size(), QStringLiteral("the end record is missing"));
    return result;
}

QString HxiLine(const QByteArray& ARecord)
{
    QStringList parts;
    // The cast keeps bytes above 127 from printing as negative numbers. The bytes 00 00 00 01 FF
    // become "  0   0   0   1 255".
    for (char c : ARecord)
        parts << QStringLiteral("%1").arg(static_cast<uint8_t>(c), 3);
    return parts.join(QLatin1Char(' '));
}

void SetLinkBaud(int ABaud)
{
    BaudRate() = ABaud;
    Form2().ComPort().SetBaudRate(ABaud);
}

int SendHexRecord(const QByteArray& ARecord)
{
    int answer = NoReply;
    for (int sending = 1; sending <= MaxRecordSendings; ++sending) {
        // Clears what is left from an earlier exchange, so that an old byte is not taken for the
        // answer to this sending.
        Form2().ClearBuffer();
        Form2().ComportWriteStr(ARecord);
        QByteArray in;
        answer = Form2().ComportReadStr(in, 1) == 1 ? static_cast<uint8_t>(in[0]) : NoReply;
        // Another answer repeats the record. A Cancel during the exchange is reported as NoReply
        // even if the acknowledge came, so the caller stops.
        if (answer == AckByte || answer == NoReply || GlobalDelay().Canceled())
            return GlobalDelay().Canceled() ? NoReply : answer;
    }
    return answer;
}

bool ReceiveHxiRecords(QStringList& ALines, const TBootloaderProgress& AProgress, int AMaxRecords)
{
    int good = 0;
    int bad = 0;
    // Cancel is looked at between records; within a record a read that returns no byte ends the
    // loop.
    while (good < AMaxRecords && bad < MaxBadHxiRecords && !GlobalDelay().Canceled()) {
        QByteArray in;
        if (Form2().ComportReadStr(in, 1) != 1)
            return false;
        QByteArray record = in;
        // The first byte is the data count. Counts of 251 to 255 wrap to lengths of 0 to 4, and
        // such a record is refused below as shorter than five bytes.
        const int length = (static_cast<uint8_t>(in[0]) + 5) % 256;
        while (record.size() < length) {
            if (Form2().ComportReadStr(in, 1) != 1)
                return false;
            record.append(in);
        }
        if (record.size() < 5 || !HexRecordSumOk(record)) {
            // The refused record is not kept, and the loop goes on to read its repetition.
            Form2().ComportWriteStr(QByteArray(1, static_cast<char>(RefuseByte)));
            ++bad;
            continue;
        }
        Form2().ComportWriteStr(QByteArray(1, static_cast<char>(AckByte)));
        ALines << HxiLine(record);
        ++good;
        // A good record clears the count, so the limit applies to bad records in a row.
        bad = 0;
        if (good % 100 == 0 && AProgress.ReadBack)
            AProgress.ReadBack(good);
        // Tested after the acknowledge and after the line was kept, so the end record also stands
        // in the read-back. It counts as complete even when it is the last one allowed.
        if (static_cast<uint8_t>(record[3]) == EndRecordType)
            return true;
    }
    return false;
}

bool CopyFirmwareFileStep(const QString& ADataPath)
{
    FirmwareFileName() = ProgramFile(QStringLiteral("PTH.hex"));
    if (!QFileInfo::exists(FirmwareFileName())) {
        Error(FirmwareFileName(), QStringLiteral(" NOT FOUND"));
        return false;
    }
    const QString target = QDir(ADataPath).filePath(QStringLiteral("PTH.hex"));
    // When the data folder is the program folder, the removal below would delete the firmware file
    // itself.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(FirmwareFileName()).absoluteFilePath())
        return true;
    // QFile::copy does not overwrite an existing file, so an older copy has to go first.
    QFile::remove(target);
    if (!QFile::copy(FirmwareFileName(), target)) {
        Error(QStringLiteral("Copy"), QStringLiteral("Cannot copy %1 to %2").arg(FirmwareFileName(), target));
        return false;
    }
    return true;
}

bool StartBootloaderStep()
{
    // The main window works while the steps wait: the link is the
    // bootloader's until the step ends.
    const TLinkHold linkHold(TLinkJob::Bootloader);
    // The tag comes back from its bootloader at the rate it was connected at.
    globals().TagBaud = BaudRate() > 0 ? BaudRate() : TagBaudAfterBoot;
    // A failure here needs no change of rate, because the link still runs at the tag's own.
    if (!SendCommandAck(BootCommand)) {
        Error(QStringLiteral("First Command 139"), QStringLiteral("failed"));
        return false;
    }
    Wait(BootloaderTiming().SwitchWait);
    // The answer to the second command is not evaluated; the connect command after the change of
    // rate decides whether the bootloader is there.
    SendCommandAck(BootCommand);
    Form2().ComPort().SetRts(true);
    // Must follow the second 139, which still goes out at the tag's old rate, and precede the
    // connect command, which goes at the bootloader's.
    SetLinkBaud(BootloaderBaud);
    SetPortLines(CurrentLogger().TypeNr());
    Wait(BootloaderTiming().SwitchWait);
    if (SendCommandAck(BootConnectCommand))
        return true;
    Error(QStringLiteral("Boot Connection Failed"), QStringLiteral("Baud changed -> %1").arg(globals().TagBaud));
    // The link and the port agree again, so the next command is understood.
    SetLinkBaud(globals().TagBaud);
    return false;
}

bool FlashFirmwareStep(const QString& ADataPath, const TBootloaderProgress& AProgress)
{
    const TLinkHold linkHold(TLinkJob::Bootloader);
    // The whole file is checked before the tag's program is erased.
    const THexFile hex = ReadIntelHexFile(FirmwareFileName());
    if (!hex.Ok()) {
        Error(QStringLiteral("HEX file"), hex.Error);
        return false;
    }

    Say(AProgress.Caption, QStringLiteral("Running: Erase Flash"));
    std::vector<uint8_t>& buffer = DataBuffer();
    // The pattern is 0 to 84 in elements 1 to 85; element 0 is left as it was.
    for (int i = 1; i <= ErasePatternSize; ++i)
        buffer[static_cast<size_t>(i)] = static_cast<uint8_t>(i - 1);
    if (!SendCommandWriteEchoed(EraseCommand, ErasePatternSize, 1, true)) {
        Error(QStringLiteral("Erase"), QStringLiteral("Failed"));
        return false;
    }
    if (AProgress.EraseOk)
        AProgress.EraseOk();
    Wait(BootloaderTiming().SwitchWait);

    Say(AProgress.Caption, QStringLiteral("Running: Hex -> PTH"));
    if (!SendCommandNoStatus(FlashCommand)) {
        Error(QStringLiteral("HEX-> Flash"), QStringLiteral("Command error"));
        return false;
    }
    // The first record that is not acknowledged ends the step. SendHexRecord has by then repeated
    // a refused record up to its limit, so there is no further retry here.
    for (const QByteArray& record : hex.Records) {
        Say(AProgress.Sending, QStringLiteral("  ") + HxiLine(record));
        const int answer = SendHexRecord(record);
        if (answer == AckByte)
            continue;
        Error(QStringLiteral("HEX-> Flash"),
              answer == NoReply ? QStringLiteral("ABORT") : QStringLiteral("Exit: N > 10"));
        return false;
    }
    Wait(BootloaderTiming().StepWait);

    Say(AProgress.Caption, QStringLiteral("Running: Hxi -> PC"));
    HxiFileName() = QDir(ADataPath).filePath(QStringLiteral("PTH.HXI"));
    if (!SendCommandNoStatus(ReadBackCommand)) {
        Error(QStringLiteral("HXI -> PC"), QStringLiteral("Command error"));
        return false;
    }
    QStringList lines;
    // The result is kept until the file is written: a read-back that broke off still leaves its
    // lines in the .HXI file before the step fails. The lines are not compared with the firmware
    // records.
    const bool complete = ReceiveHxiRecords(lines, AProgress);
    try {
        WriteTextFileLines(HxiFileName(), lines);
    } catch (const EFileError& e) {
        Error(QStringLiteral("HXI -> PC"), e.Message());
        return false;
    }
    if (!complete) {
        Error(QStringLiteral("HXI -> PC"), QStringLiteral("The read-back ended before the end record."));
        return false;
    }
    Wait(BootloaderTiming().StepWait);

    if (!SendCommandNoStatus(LeaveBootCommand)) {
        Error(QStringLiteral("205:->PTH"), QStringLiteral("Command error"));
        return false;
    }
    // The acknowledge still goes at the bootloader's rate.
    Wait(BootloaderTiming().StepWait);
    // From here on the tag's own program is addressed, at the rate remembered by
    // StartBootloaderStep.
    SetLinkBaud(globals().TagBaud);
    SetPortLines(CurrentLogger().TypeNr());
    Wait(BootloaderTiming().SwitchWait);

    // The data buffer was filled with the erase pattern above, so the register image has to be put
    // in place before command 8 sends it.
    CopyRidToParameterImage();
    CopyParameterImageToBuffer();
    if (!SendCommandWriteAcked(ImageWriteCommand, CurrentLogger().GetMaxIndSize(), 1)) {
        Error(QStringLiteral("IND->PTH"), QStringLiteral("Do backup"));
        return false;
    }
    ThreadSafeMessageBox(QStringLiteral("BootLoader"), QStringLiteral("Ended"), MB_OK | MB_ICONINFORMATION);
    return true;
}

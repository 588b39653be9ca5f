/*
 * Keeps the recorder's clock snapshot, moves it between the recorder, 24-byte .CLK files and text
 * reports, and tells the conversion which PC time belongs to it. One shared state holds the
 * current record, the previous one, two read flags and the two file base names, so the bases must
 * be set before a file is read or written. A live read or a .CLK file fills the current record,
 * and each of these routes then publishes its connection time. The connection step at the end
 * expects a fresh clock read and saves the old recorder snapshot before overwriting its file.
 */
#include "memory_reports/clock_record.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <bit>

#include "conversion/oor_report.h"
#include "foundation/bcd.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/event_log.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/part_file_write.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/delay.h"
#include "link/link_error.h"
#include "memory_reports/report_lines.h"

namespace {

// Everything the accessors below hand out by reference. The reset puts all of it back to these
// defaults together, so a record never outlives the base names it belongs to.
struct TClockState {
    TRecorderClockRecord RecorderClock;
    TRecorderClockRecord PreviousRecorderClock;
    bool PreviousRidClockRead = false;
    bool PreviousMidClockRead = false;
    QString RecorderFileBase;
    QString SequenceFileBase;
};

// A function-local static is built at its first use, so code that runs during static
// initialisation, in whatever order, finds it ready.
TClockState& state()
{
    static TClockState s;
    return s;
}

// The reset assigns to the existing object instead of making another, so references obtained
// earlier from the accessors stay valid and see the cleared values.
const GlobalsRegistrar clockReset("memory_reports", [] { state() = TClockState(); });

// Register 45 of the recorder image: 0 while the recorder measures.
constexpr int PowerSavingSleepAddress = 45;

QString ClockFileName(const QString& ABase) { return ABase + QStringLiteral(".CLK"); }

// The conversion leaves out measurements stamped after the PC connection time
// of the current record; it learns that time here, whenever the record changes.
void PublishConnectionTime() { ConnectionTime() = state().RecorderClock.PCConnectionTime; }

// One record from a .CLK file. A missing file is simply not read; a file too
// short for a record is reported, since a half-filled record would pass for
// a real snapshot.
bool ReadClockFile(const QString& AFileName, TRecorderClockRecord& ARecord)
{
    if (!QFile::exists(AFileName))
        return false;
    QByteArray bytes(RecorderClockRecordSize, '\0');
    qint64 count = 0;
    try {
        count = ReadFileToBuffer(AFileName, bytes.data(), RecorderClockRecordSize);
    } catch (const EFileError& e) {
        EventLog::RegisterEvent(QStringLiteral("Clock file not read: ") + e.Message());
        return false;
    }
    // A file of 16 bytes, for example, would supply all the registers but no connection time. The
    // check comes before decoding, so ARecord still holds its earlier values.
    if (count < RecorderClockRecordSize) {
        EventLog::RegisterEvent(QStringLiteral("Clock file damaged: ") + AFileName +
                                QStringLiteral(" holds %1 of %2 bytes").arg(count).arg(RecorderClockRecordSize));
        return false;
    }
    return ClockRecordFromBytes(bytes, ARecord);
}

QString FormatTime(TDateTime AValue)
{
    return FormatDateTime(QStringLiteral("ddddd tt"), AValue, SystemFormatSettings());
}

// The four head lines every clock report starts with.
QStringList ReportHead(const QString& AFileName)
{
    return {QStringLiteral("\tFilename: ") + AFileName, QLatin1Char('\t') + ReportApplicationTitle(),
            QStringLiteral("\tDate & Time: ") + FormatTime(Now()), QLatin1Char('\t') + QString(52, QLatin1Char('-'))};
}

// Lists the current record under either base; AKind only changes the heading. ClockReadOK is not
// printed, so a register whose reply failed shows as a plain 0 here.
void WriteClockReport(const QString& ABase, const QString& AKind, QStringList* AFailures)
{
    const QString fileName = ABase + QStringLiteral(".CCT");
    const TRecorderClockRecord& r = state().RecorderClock;
    QStringList lines = ReportHead(fileName);
    lines << QString() << QLatin1Char('\t') + AKind + QStringLiteral(" connection time and recorder CLK data")
          << QLatin1Char('\t') + QString(42, QLatin1Char('-'))
          << QStringLiteral("\tPC-connection time: ") + FormatTime(r.PCConnectionTime);
    // The values are printed in decimal, the raw control and trim bytes too: a Control2 of 0x20
    // appears as 32.
    const std::pair<const char*, uint8_t> registers[] = {
        {"\tCLK-Year reg.    : ", r.Year},     {"\tCLK-Month reg.   : ", r.Month},
        {"\tCLK-Day reg.     : ", r.Day},      {"\tCLK-Hour reg.    : ", r.Hour},
        {"\tCLK-Minute reg.  : ", r.Minute},   {"\tCLK-Second reg.  : ", r.Second},
        {"\tCLK-Contr1 reg.  : ", r.Control1}, {"\tCLK-Contr2 reg.  : ", r.Control2},
        {"\tCLK-Trim reg.    : ", r.Trim},
    };
    for (const auto& [label, value] : registers)
        lines << QLatin1String(label) + QString::number(value);
    WriteReportText(fileName, lines, AFailures);
}

}  // namespace

QByteArray ClockRecordToBytes(const TRecorderClockRecord& ARecord)
{
    // The zero fill is what gives bytes 10 to 15 their fixed value; nothing below writes to them.
    QByteArray bytes(RecorderClockRecordSize, '\0');
    // The position in this array is the byte offset in the file. Reordering it, or adding a field
    // in the middle, would make existing .CLK files decode wrongly; ClockRecordFromBytes must
    // match it.
    const uint8_t fields[] = {ARecord.Year,     ARecord.Month,    ARecord.Day,  ARecord.Second,     ARecord.Minute,
                              ARecord.Hour,     ARecord.Control1, ARecord.Control2, ARecord.Trim, ARecord.ClockReadOK};
    for (size_t i = 0; i < std::size(fields); ++i)
        bytes[static_cast<qsizetype>(i)] = static_cast<char>(fields[i]);
    // Shifting the bits out makes the file little-endian whatever the PC's byte order. A time of
    // 1.0 has the bits 0x3FF0000000000000, so byte 22 becomes 0xF0, byte 23 becomes 0x3F and bytes
    // 16 to 21 are 0.
    const uint64_t bits = std::bit_cast<uint64_t>(ARecord.PCConnectionTime);
    for (int i = 0; i < 8; ++i)
        bytes[16 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return bytes;
}

bool ClockRecordFromBytes(const QByteArray& ABytes, TRecorderClockRecord& ARecord)
{
    if (ABytes.size() < RecorderClockRecordSize)
        return false;
    // The cast matters where char is signed: a byte of 0x80 or more would otherwise be
    // sign-extended and set all the higher bits when combined into the time.
    auto at = [&](int i) { return static_cast<uint8_t>(ABytes[i]); };
    TRecorderClockRecord r;
    r.Year = at(0);
    r.Month = at(1);
    r.Day = at(2);
    r.Second = at(3);
    r.Minute = at(4);
    r.Hour = at(5);
    r.Control1 = at(6);
    r.Control2 = at(7);
    r.Trim = at(8);
    r.ClockReadOK = at(9);
    uint64_t bits = 0;
    // Runs from byte 23 down to 16, so the byte taken first is shifted up to the top, the reverse
    // of the writer's loop.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | at(16 + i);
    r.PCConnectionTime = std::bit_cast<double>(bits);
    ARecord = r;
    return true;
}

TRecorderClockRecord& RecorderClock() { return state().RecorderClock; }
TRecorderClockRecord& PreviousRecorderClock() { return state().PreviousRecorderClock; }
bool& PreviousRidClockRead() { return state().PreviousRidClockRead; }
bool& PreviousMidClockRead() { return state().PreviousMidClockRead; }
QString& RecorderFileBase() { return state().RecorderFileBase; }
QString& SequenceFileBase() { return state().SequenceFileBase; }

// With "D:/T0125", "T0125" and 17 the bases become "D:/T0125/T0125" and "D:/T0125/17T0125". An
// empty path gets no separator, since that would turn a relative name into one at the root.
void SetRecorderFileBases(const QString& ADataPath, const QString& ARecorderName, int ASequenceNumber)
{
    QString path = ADataPath;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('/');
    state().RecorderFileBase = path + ARecorderName;
    state().SequenceFileBase = path + QString::number(ASequenceNumber) + ARecorderName;
}

// Sets the registers only; ClockReadOK and PCConnectionTime keep their values and are the caller's
// to set. The type is checked before it indexes MsoMinVersion, so an unknown type's hour stays as
// decoded.
void FillClockRecord(TRecorderClockRecord& ARecord, const uint8_t (&AClock)[6], uint8_t AControl1,
                     uint8_t AControl2, uint8_t ATrim, int AType, uint8_t AVersion)
{
    // The reply starts with the day, not the year as the record does. Each BCD byte holds two
    // decimal digits: 0x59 becomes 59.
    ARecord.Day = BcdToByte(AClock[0]);
    ARecord.Month = BcdToByte(AClock[1]);
    ARecord.Year = BcdToByte(AClock[2]);
    ARecord.Second = BcdToByte(AClock[3]);
    ARecord.Minute = BcdToByte(AClock[4]);
    ARecord.Hour = BcdToByte(AClock[5]);
    ARecord.Control1 = AControl1;
    ARecord.Control2 = AControl2;
    ARecord.Trim = ATrim;
    // Older firmware runs the clock in 12-hour form with an afternoon flag.
    if ((AControl2 & 0x20) == 0 && IsLoggerTypeOrdinal(AType) && AVersion < MsoMinVersion[static_cast<size_t>(AType)])
        HourFrom12HourClock(ARecord.Hour);
}

// Sends all three commands even when one fails, so the record holds whatever did arrive, and
// reports success only if none failed.
bool ReadRecorderClock(int AGapMs)
{
    // The link's shared reply buffer; the reply data start at index 1.
    std::vector<uint8_t>& buffer = DataBuffer();
    // A reply that does not arrive must not leave the bytes of an earlier
    // exchange in the record.
    auto clearReply = [&](int count) { std::fill_n(buffer.begin() + 1, count, uint8_t{0}); };
    // Remembers the first failure, because a later command may change LastComError.
    TLinkErrorCode firstError = lecOK;
    auto note = [&](bool ok) {
        if (!ok && firstError == lecOK)
            firstError = LastComError();
        return ok;
    };

    clearReply(6);
    const bool clockOk = note(SendCommandReadReply(23, 6));
    // Copied out at once, since the next command reuses the buffer.
    uint8_t clock[6];
    std::copy_n(buffer.begin() + 1, 6, clock);
    GlobalDelay().Delay(AGapMs);

    clearReply(2);
    const bool controlOk = note(SendCommandReadReply(25, 2));
    const uint8_t control1 = buffer[1];
    const uint8_t control2 = buffer[2];
    GlobalDelay().Delay(AGapMs);

    clearReply(1);
    const bool trimOk = note(SendCommandReadReply(27, 1));
    const uint8_t trim = buffer[1];

    TRecorderClockRecord& record = state().RecorderClock;
    const TCurrentLogger& logger = CurrentLogger();
    FillClockRecord(record, clock, control1, control2, trim, logger.TypeNr(), logger.RecVersion());
    const bool ok = clockOk && controlOk && trimOk;
    record.ClockReadOK = ok ? 1 : 0;
    // Stamped after a failed read as well, so the connection time is known even when the registers
    // are not.
    record.PCConnectionTime = Now();
    PublishConnectionTime();
    // If command 25 fails and command 27 succeeds, this still leaves the caller with the error of
    // command 25.
    if (!ok)
        LastComError() = firstError;
    return ok;
}

// When no record is read, the current one is unchanged and its existing time is simply published
// again.
bool ReadRIDClockFile()
{
    const bool read = ReadClockFile(ClockFileName(state().RecorderFileBase), state().RecorderClock);
    PublishConnectionTime();
    return read;
}

bool ReadMIDClockFile()
{
    const bool read = ReadClockFile(ClockFileName(state().SequenceFileBase), state().RecorderClock);
    PublishConnectionTime();
    return read;
}

// A damaged file ends here as well as a missing one. Only the time is cleared; the register fields
// keep what they held before. The 0 has to be published again, because ReadMIDClockFile has just
// published the old time.
bool ReadMeasurementClock()
{
    if (ReadMIDClockFile())
        return true;
    state().RecorderClock.PCConnectionTime = 0;
    PublishConnectionTime();
    return false;
}

// Fills the previous record, so nothing is published: the conversion follows the current record
// only.
bool ReadPreviousRIDClockFile()
{
    return ReadClockFile(ClockFileName(state().RecorderFileBase), state().PreviousRecorderClock);
}

bool ReadPreviousMIDClockFile()
{
    return ReadClockFile(ClockFileName(state().SequenceFileBase), state().PreviousRecorderClock);
}

bool WriteClockFile(bool AToSequence, QStringList* AFailures)
{
    const QString fileName = ClockFileName(AToSequence ? state().SequenceFileBase : state().RecorderFileBase);
    // Returns false without adding a failure: at later connections in the same sequence this is
    // the normal outcome.
    if (AToSequence && QFile::exists(fileName))
        return false;
    // Collected locally so that the reason can go either to the caller's list or to the event log.
    QStringList failures;
    if (WriteReportBytes(fileName, ClockRecordToBytes(state().RecorderClock), &failures))
        return true;
    if (AFailures)
        AFailures->append(failures);
    else
        EventLog::RegisterEvent(QStringLiteral("Clock file not written: ") + failures.join(QLatin1Char(' ')));
    return false;
}

void WriteRIDClockReport(QStringList* AFailures)
{
    WriteClockReport(state().RecorderFileBase, QStringLiteral("RID"), AFailures);
}

void WriteMIDClockReport(QStringList* AFailures)
{
    WriteClockReport(state().SequenceFileBase, QStringLiteral("MID"), AFailures);
}

void WriteClockDriftReport(QStringList* AFailures)
{
    // Replaced whole: the earlier report stays until the new one is written.
    // It is made anew at every connection, so an earlier one goes whatever
    // its own permissions, as far as its folder lets a file go: one that may
    // not be written, in a folder that may be, is replaced all the same.
    const QString fileName = state().RecorderFileBase + QStringLiteral(".CCD");
    QStringList lines = ReportHead(fileName);
    const QString rule = QLatin1Char('\t') + QString(42, QLatin1Char('-'));
    // Without a record from the earlier .CLK this section is left out, as the previous record's
    // time would not belong to the last connection.
    if (state().PreviousRidClockRead)
        lines << QString() << QStringLiteral("\tLast connection time and recorder CLK data") << rule
              << QStringLiteral("\tPC-connection time: ") + FormatTime(state().PreviousRecorderClock.PCConnectionTime);
    lines << QString() << QStringLiteral("\tCurrent connection time and recorder CLK data") << rule
          << QStringLiteral("\tPC-connection time: ") + FormatTime(state().RecorderClock.PCConnectionTime);
    const QFileInfo earlier(fileName);
    // A missing or writable report takes the usual route; only an existing write-protected one
    // goes on to the replacement below.
    if (!earlier.exists() || earlier.isWritable()) {
        WriteReportText(fileName, lines, AFailures);
        return;
    }
    // Written beside it, then renamed over it: only its folder is asked.
    try {
        WriteFileThroughPart(fileName, TextFileLinesBytes(lines));
    } catch (const EFileError& e) {
        if (AFailures)
            AFailures->append(e.Message());
    }
}

QString ReportApplicationTitle()
{
    const QString version = QCoreApplication::applicationVersion();
    const QString name = QCoreApplication::applicationName();
    return version.isEmpty() ? name : name + QLatin1Char(' ') + version;
}

void WriteConnectionClockFiles(int64_t AUsedMemoryCount, bool APowerDownRegistered, QStringList* AFailures)
{
    TClockState& s = state();
    // Must come before WriteClockFile, which replaces this same file; afterwards the previous
    // record would equal the current one.
    s.PreviousRidClockRead = ReadPreviousRIDClockFile();
    WriteClockFile(false, AFailures);
    WriteRIDClockReport(AFailures);
    // Read before the sequence's .CLK may be created below, so the flag stays false at the
    // connection that takes the first snapshot.
    s.PreviousMidClockRead = ReadPreviousMIDClockFile();

    const TRegisterImage& rid = RIDImage();
    // Without register 45 it is unknown whether the recorder measures, so only the recorder's own
    // files are written.
    if (!rid.Contains(PowerSavingSleepAddress))
        return;
    const uint8_t sleepState = rid[PowerSavingSleepAddress];
    // With register 45 at 0 but no data in memory neither branch runs: no sequence files and no
    // comparison.
    if (AUsedMemoryCount >= 1 && sleepState == 0) {
        WriteClockFile(true, AFailures);  // keeps the sequence's first snapshot
        // Written at each such connection from the current record, so the listing can be newer
        // than the snapshot kept in the sequence's .CLK.
        WriteMIDClockReport(AFailures);
    } else if (sleepState != 0 && !APowerDownRegistered) {
        WriteClockDriftReport(AFailures);
    }
}

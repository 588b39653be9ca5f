#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/date_time.h"

// The recorder's real-time clock as read at a connection, with the PC time of
// that read. The snapshot is one fixed 24-byte record, kept on disk as .CLK
// files: one for the recorder, one for the measurement sequence that was
// running when its data were first seen. Two text reports come from it: the
// clock-register listing (.CCT) and the connection-time comparison (.CCD).

// The record, laid out in a .CLK file as (little-endian):
//   0 Year, 1 Month, 2 Day, 3 Second, 4 Minute, 5 Hour (BCD decoded; hour in
//   24-hour form), 6 Control1, 7 Control2, 8 Trim (raw), 9 ClockReadOK,
//   10..15 zero, 16..23 PCConnectionTime (IEEE double).
struct TRecorderClockRecord {
    uint8_t Year = 0;
    uint8_t Month = 0;
    uint8_t Day = 0;
    uint8_t Second = 0;
    uint8_t Minute = 0;
    uint8_t Hour = 0;
    uint8_t Control1 = 0;
    uint8_t Control2 = 0;
    uint8_t Trim = 0;
    uint8_t ClockReadOK = 0;       // 1 when all three clock reads succeeded
    TDateTime PCConnectionTime = 0;  // the PC's local time right after the read
    bool operator==(const TRecorderClockRecord&) const = default;
};
constexpr int RecorderClockRecordSize = 24;

// The 24 file bytes of a record.
QByteArray ClockRecordToBytes(const TRecorderClockRecord& ARecord);
// The record in the first 24 bytes; false, ARecord untouched, when fewer
// bytes are given.
bool ClockRecordFromBytes(const QByteArray& ABytes, TRecorderClockRecord& ARecord);

// --- Globals (one owner; ResetGlobals("memory_reports") clears them)

// The current record, and the one of the last connection read from a .CLK
// before it is overwritten.
TRecorderClockRecord& RecorderClock();
TRecorderClockRecord& PreviousRecorderClock();
// PreviousRecorderClock came from the recorder's, respectively the sequence's
// .CLK at this connection.
bool& PreviousRidClockRead();
bool& PreviousMidClockRead();

// Base names (folder + name, no extension) of the recorder's files and of the
// current sequence's files: data folder + recorder name, and data folder +
// sequence number + recorder name (e.g. ".../T0125/17T0125").
QString& RecorderFileBase();
QString& SequenceFileBase();
// The measurement files of a sequence share this base.
inline QString& MeasurementFileBase() { return SequenceFileBase(); }
inline TRecorderClockRecord& CurrentClockRecord() { return RecorderClock(); }

// Sets both bases from the data folder (a missing trailing separator is
// added), the recorder name and the sequence number (decimal, no padding).
void SetRecorderFileBases(const QString& ADataPath, const QString& ARecorderName, int ASequenceNumber);

// --- Reading the clock

// Pause between the three clock commands; the recorder needs it.
constexpr int ClockCommandGapMs = 500;

// Reads the clock of the connected recorder into RecorderClock: command 23
// (day, month, year, second, minute, hour in BCD), command 25 (control 1 and
// 2), command 27 (trim). A field whose reply did not arrive reads 0. The
// hour of a 12-hour clock (Control2 bit 5 clear, firmware below the type's
// MsoMinVersion) is turned into 24-hour form. ClockReadOK := all three
// succeeded; PCConnectionTime := Now(). Returns ClockReadOK, LastComError
// naming the failure.
bool ReadRecorderClock(int AGapMs = ClockCommandGapMs);

// Fills a record from the three replies: six BCD bytes, two control bytes,
// the trim byte, for a recorder of AType at firmware AVersion.
void FillClockRecord(TRecorderClockRecord& ARecord, const uint8_t (&AClock)[6], uint8_t AControl1,
                     uint8_t AControl2, uint8_t ATrim, int AType, uint8_t AVersion);

// --- Clock files
// A file that holds fewer than 24 bytes is damaged: it is reported in the
// event log (naming the file) and counts as not read; the record it was to
// fill keeps its values.

// <RecorderFileBase>.CLK into RecorderClock; true when a record was read.
bool ReadRIDClockFile();
// <SequenceFileBase>.CLK into RecorderClock; true when a record was read.
bool ReadMIDClockFile();
// After a stored measurement was opened: ReadMIDClockFile, or, when its
// sequence has no .CLK, a PC connection time of 0 (unknown). The conversion
// takes the record's PC connection time as the connection time of the data.
bool ReadMeasurementClock();
// <RecorderFileBase>.CLK into PreviousRecorderClock; true when a record was read.
bool ReadPreviousRIDClockFile();
// <SequenceFileBase>.CLK into PreviousRecorderClock; true when a record was read.
bool ReadPreviousMIDClockFile();

// AToSequence false: <RecorderFileBase>.CLK := RecorderClock (created or
// replaced). AToSequence true: <SequenceFileBase>.CLK is written only when it
// does not exist yet (the first snapshot of a sequence is kept); false when
// it exists. False also when the file cannot be written (the earlier file
// stays): "<file>: <reason>" is then added to AFailures, or without
// AFailures written to the event log.
bool WriteClockFile(bool AToSequence, QStringList* AFailures = nullptr);

// --- Reports (Windows-1252, CR LF). A report that cannot be written is left
// out, the earlier one kept; "<file>: <reason>" is added to AFailures when
// given.

// The clock-register listing <RecorderFileBase>.CCT / <SequenceFileBase>.CCT.
void WriteRIDClockReport(QStringList* AFailures = nullptr);
void WriteMIDClockReport(QStringList* AFailures = nullptr);
// The connection-time comparison <RecorderFileBase>.CCD: the last
// connection's PC time (when PreviousRidClockRead) and the current one. An
// earlier .CCD that may not be written is replaced all the same where its
// folder may be written (it keeps its permissions); until the new one is
// on the disk whole, the earlier one stays.
void WriteClockDriftReport(QStringList* AFailures = nullptr);

// The application title the reports print (name and version).
QString ReportApplicationTitle();

// --- The clock steps of a connection, after the clock was read
// Keeps the previous recorder record, writes the recorder .CLK and .CCT, and
// reads the sequence's previous record. Then, when the recorder holds data
// (AUsedMemoryCount >= 1) and RIDImage register 45 is 0 (measuring): the
// sequence .CLK (first time only) and the sequence .CCT; otherwise, when
// register 45 is not 0 and no power-down was registered, the .CCD. Each
// file not written adds "<file>: <reason>" to AFailures when given.
void WriteConnectionClockFiles(int64_t AUsedMemoryCount, bool APowerDownRegistered,
                               QStringList* AFailures = nullptr);

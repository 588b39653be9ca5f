/*
 * Converts the dump of a GPS recorder into seven result files in one pass. ConvertGPS guards the
 * result run and the reporting, then builds a TGpsConversion whose Run loads schedule and
 * calibration, opens the outputs and steps through the dump. A step moves the clock by the row's
 * interval and reads a temperature-pressure group, a GPS record or both, with shared page
 * counting. Outputs stay temporary until reading is done, then replace their targets together.
 * Counters and range tallies outlive the conversion in globals(), where the report functions read
 * them.
 */
#include "decoders/gps/gps_converter.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "conversion/conversion_report.h"
#include "conversion/conversion_reporter.h"
#include "conversion/conversion_driver.h"
#include "conversion/conversion_text_file.h"
#include "conversion/conversion_utils.h"
#include "conversion/dump_reader.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "conversion/result_run.h"
#include "data/group_operations.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/logger_type.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {

// Written out in full because the outputs are opened without QIODevice::Text, so no line end is
// translated on any platform.
constexpr const char* CrLf = "\r\n";

// Unit state of the converter: kept between calls for the report, reset at
// the start of each conversion.
struct TGpsConverterGlobals {
    TGpsCounters Counters;
    TOOR Temp, Press;
    // Run does not reset these three arrays. They are set through GpsRowOn and its two siblings
    // and are read by LoadSchedule when the intervals do not come from the MID image; entry 0
    // belongs to row 1.
    std::array<uint8_t, 7> RowOn{};
    std::array<uint8_t, 7> RowSecondary{};
    std::array<uint8_t, 7> RowGoodCodeMode{};
};

TGpsConverterGlobals& globals()
{
    static TGpsConverterGlobals g;
    return g;
}

const GlobalsRegistrar gpsConverterReset("decoders", [] { globals() = TGpsConverterGlobals(); });

QString twoDigits(double AValue)
{
    const int v = static_cast<int>(AValue);
    return v >= 0 && v < 10 ? QStringLiteral("0") + QString::number(v) : QString::number(v);
}

// The clock's years wrap at 100, so divisible by 4 suffices, and year 0 counts as a leap year, as
// 2000 was. A month outside 1 to 12 gets 31 days.
int monthLength(int AMonth, int AYear)
{
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (AMonth == 2 && AYear % 4 == 0)
        return 29;
    return AMonth >= 1 && AMonth <= 12 ? lengths[AMonth - 1] : 31;
}

// One output of the conversion: a text stream over a temporary file beside
// its target, put in place by Commit.
class TGpsOutput {
public:
    // After Commit FFile is empty and this does nothing; on any other way out the temporary file
    // is removed and the target keeps what it had.
    ~TGpsOutput() { Discard(); }

    bool Create(const QString& ATarget)
    {
        FTarget = ATarget;
        // A run that does not end leaves no temporary behind.
        NoteResultTemporary(TConversionTextFile::TemporaryPathOf(ATarget));
        FFile = std::make_unique<QFile>(TConversionTextFile::TemporaryPathOf(ATarget));
        if (!FFile->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            FFile.reset();
            return false;
        }
        FStream = std::make_unique<QTextStream>(FFile.get());
        // The texts are plain ASCII and the degree sign, which Latin-1 and
        // Windows-1252 write alike.
        FStream->setEncoding(QStringConverter::Latin1);
        return true;
    }

    // Valid from a successful Create until Commit or Discard; outside that span there is no stream
    // to refer to.
    QTextStream& Stream() { return *FStream; }
    const QString& Target() const { return FTarget; }
    // Its temporary file is there to be put in place.
    bool Made() const { return FFile != nullptr; }

    // Flushes the stream into the file before the file itself, checks both, and keeps the error
    // text from before the close, since closing can change it. A failure throws EFileError. A
    // second call finds the file closed and returns, so Commit may follow an earlier Close.
    void Close()
    {
        if (!FFile || !FFile->isOpen())
            return;
        FStream->flush();
        bool ok = FStream->status() == QTextStream::Ok && FFile->error() == QFileDevice::NoError && FFile->flush();
        const QString reason = FFile->errorString();
        FFile->close();
        ok = ok && FFile->error() == QFileDevice::NoError;
        if (!ok)
            throw EFileError(QStringLiteral("Cannot write %1: %2").arg(FTarget, FFile->error() != QFileDevice::NoError ? FFile->errorString() : reason));
    }

    // The close comes first, so a write error throws while the target is still untouched. The
    // stream is dropped before the file it writes to, and the file object is gone before the
    // temporary is put in place.
    void Commit()
    {
        Close();
        if (!FFile)
            return;
        const QString temporary = FFile->fileName();
        FStream.reset();
        FFile.reset();
        PutResultInPlace(temporary, FTarget);
    }

    void Discard()
    {
        if (!FFile)
            return;
        const QString temporary = FFile->fileName();
        FStream.reset();
        FFile->close();
        FFile.reset();
        QFile::remove(temporary);
    }

private:
    QString FTarget;
    std::unique_ptr<QFile> FFile;
    std::unique_ptr<QTextStream> FStream;
};

// One interval row of the schedule.
struct TGpsRow {
    double Interval = 0;   // seconds between measurements
    int Count = 0;         // measurements of a visit
    int GpsCount = 0;      // every N-th step the other kind of reading
    bool GpsRow = false;   // a GPS record in every slot
    bool Secondary = false;
    // Decides what a secondary series does to the clock: when set, the clock stays where the
    // series ended; when clear, it goes back to the moment before the series.
    bool KeepClock = false;
    // What a good code changes for the rest of the visit: 1 switches FRowGps once, between records
    // and measurements; 2 clears FRowGps and the N-th-step count; 0 leaves both alone.
    int GoodCodeMode = 0;
    double Offset = 0;     // clock advance when the row starts after a secondary series
    int OffsetCount = 0;   // measurements already used then
};

// One object serves one Run: the cut mark, page counters and item numbers start from their initial
// values and are not reset. The callbacks placed in FRecord capture this, so the object must stay
// where it was built.
class TGpsConversion {
public:
    TGpsConversion(bool AIsReconvert, bool ATempOffsetOn, bool APressOffsetOn, IConversionReporter& AReporter)
        : FIsReconvert(AIsReconvert), FTempOffsetOn(ATempOffsetOn), FPressOffsetOn(APressOffsetOn),
          FReporter(AReporter), G(globals())
    {
    }

    bool Run(const QString& ADumpPath, const QString& ADataFileName, TResultRun& ARun);

private:
    // ---- set-up
    void LoadSchedule();
    bool LoadCalibration();
    bool OpenFiles(const QString& ADumpPath, const QString& ADataFileName);
    void WriteHeads();

    // ---- dump reading
    int Read();
    // The dump ended inside the measurement or record being read: it is
    // not converted (ANr, AWhat name it for the notice).
    void NoteCut(int ANr, const QString& AWhat, bool AMeasurement = true);
    int ReadSingle();
    void ReadThree(int (&AValues)[3]);
    void ReadGroup(int (&AValues)[3]);
    void EchoSingle(const QString& AText);
    void PageCheck();
    bool DumpAtEnd() { return FDump.AtEnd(); }

    // ---- measurements and records
    void AdvanceClock(double ASeconds);
    void ReadAndConvert(double AAdvanceFirst = -1, bool AHalfMinute = false);
    TGpsRecordResult ReadRecord();
    void LgAdjustment();
    void GoodCodeReaction(bool ASwitchValue);
    void SecondarySeries();
    void TakeRowFlags();
    bool InRange() const;
    void WriteOorLines(const char* AQuantity, uint8_t ADvCode, uint8_t AUvCode, int ARaw, const QString& ADvText,
                       double AUvValue, int ADecimals, const QString& AFinalText);
    void WriteClosingCounts();

    const bool FIsReconvert, FTempOffsetOn, FPressOffsetOn;
    IConversionReporter& FReporter;
    TGpsConverterGlobals& G;

    // Settings taken at the start.
    uint8_t FDvIndex = 0;
    int FDecimalMode = 0;
    bool FMonthFirst = false;
    bool FSeparate = false;
    QChar FSep, FDateSep, FTimeSep;
    THC FTempSet{}, FPressSet{}, FPtSet{};
    double FTRef = 0;

    // Schedule.
    std::array<TGpsRow, 8> FRows{};  // rows 1..7
    std::array<int, 15> FOrder{};    // slots 1..14
    int FSlot = 1, FRow = 1, FUsed = 0, FGpsCounter = 0;
    bool FGpsRecordDue = false, FExtraDue = false, FCodeRead = false, FLgExpected = false, FGoodCode = false;
    bool FGoodSwitchFired = false, FRowGps = false, FRowSecondary = false;
    int FRowGpsCount = 0;
    // FSecondary1 notes that a secondary series ran, FSecondary2 that it left the clock moved;
    // either makes the next row start with its offset.
    bool FSecondary1 = false, FSecondary2 = false;

    TGpsClock FClock;
    QString FDateText, FTimeText;
    int FMeasNr = 0;
    int FLastRowMeasNr = 0;  // for the report: the last measurement written
    int FLastMeasNr = 0;     // the last measurement read, in the range or not
    int FRowsWritten = 0;

    // Dump reader.
    TDadInput FDump;
    int FLast = 0;
    bool FCut = false;        // a read found the end of the dump
    int FValuesRead = 0;
    int FCutMeasNr = 0;       // the measurement (or record's measurement) it cut short
    QString FCutNotice;
    // FPageCount counts the dump values taken from the present page. FItems numbers the entries of
    // the .DAC echo, where a group of three is one entry and a single value is another.
    int FPage = 1, FPageCount = 0, FFiller = 0, FItems = 0;
    int FFirstPageLength = 0, FFirstPageEnd = 0, FPageLength = 0, FPageEnd = 0;

    TGpsOutput FDab, FDat, FDac, FGps, FPos, FAgf, FOor;
    TGpsRecordContext FRecord;
};

// Before the commits, a false return or an exception leaves just temporary files, which the
// destructors of the outputs remove. After them it is the run that keeps or undoes the results.
bool TGpsConversion::Run(const QString& ADumpPath, const QString& ADataFileName, TResultRun& run)
{
    const TCurrentLogger& logger = CurrentLogger();

    // 1. Out-of-range records; the first values compare with plausible last ones.
    ResetOOR(G.Temp);
    ResetOOR(G.Press);
    G.Temp.DV.L = 1000;
    G.Press.DV.L = 1000;
    G.Temp.UV.L = 15.0;
    G.Press.UV.L = 10.0;
    OORCalibrationCount() = 0;
    OORUnitValueCount() = 0;
    // The conversion report reads the last conversion's facts from the
    // engine's pass state: nothing of an earlier conversion may show there.
    ResetPassState();
    StartChannelStatistics();
    ClearMeasurementTimeTotals();

    // 2. DV limit set: a reconversion keeps the first conversion's.
    if (FIsReconvert) {
        FDvIndex = ReconvertOorMode();
    } else {
        // The RBD setting wins when both are on. The index is stored at once because a later
        // reconversion takes it from there.
        FDvIndex = UseRbdCalibration() ? 1 : UseRidCalibration() ? 2 : 0;
        ReconvertOorMode() = FDvIndex;
    }
    if (FDvIndex > 3)
        FDvIndex = 0;
    PassState().Formula.DvOORDetectionMethod = FDvIndex;

    // 4. Start time, delay and intervals.
    DecodeStartTimeAndIntervals(false);
    if (FIsReconvert)
        ApplyReconvertStartTime(ReconvertStartDate() + ReconvertStartTime());

    // 5. Schedule and counters.
    LoadSchedule();
    G.Counters = TGpsCounters();

    // 6. Text format.
    SetupDatFormatSettings();
    const TDatFormatOptions& o = DatFormatOptions();
    FDecimalMode = o.DecimalPointMode;
    FMonthFirst = o.DateOrder == 1;
    FSeparate = o.DateTimeSeparate == 1;
    FSep = DatSeparators().FieldSeparator;
    FDateSep = DatSeparators().DateSeparator;
    FTimeSep = DatSeparators().TimeSeparator;

    // 7. Calibration.
    if (!LoadCalibration())
        return false;

    // 8., 9. Files and heads.
    if (!OpenFiles(ADumpPath, ADataFileName))
        return false;
    WriteHeads();

    const uint8_t version = logger.RecVersion();
    const int type = logger.TypeNr();
    // Sets the page geometry for PageCheck: the lengths say after how many values a page is full,
    // the ends how far its fillers reach. The first page has figures of its own.
    if (version < LargePageMinVersion[static_cast<size_t>(type)]) {
        FFirstPageLength = LoggerTypeTable[type].FEEnd;
        FFirstPageEnd = 0x7E70;
        FPageLength = 0x7FFD;
        FPageEnd = 0x7FFF;
    } else {
        FFirstPageLength = LargeFirstPageLength[static_cast<size_t>(type)];
        FFirstPageEnd = 0xFE70;
        FPageLength = 0xFFFD;
        FPageEnd = 0xFFFF;
    }

    FRecord.ReadSingle = [this] { return ReadSingle(); };
    FRecord.ReadThree = [this](int (&AValues)[3]) { ReadThree(AValues); };
    FRecord.Separator = FSep;
    FRecord.SeparateDateTime = FSeparate;
    FRecord.DecimalPoint = FDecimalMode == 1 ? QLatin1Char('.') : QLatin1Char(',');
    FRecord.Format = GpsReceiveFormat();
    FRecord.MidRegister60 = ImageByteOrZero(MIDImage(), 60);
    FRecord.Counters = &G.Counters;

    // 10. Dump reader.
    FDac.Stream() << QLatin1Char(' ') << IntToStrWidth(5, 1);

    // 11. The first measurement: start time plus delay; not one of the first row's.
    const TStartTimeFields& start = StartTimeFields();
    FClock.Year = start.Year;
    FClock.Month = start.Month;
    FClock.Day = start.Day;
    FClock.Hour = start.Hour;
    FClock.Minute = start.Minute;
    FClock.Second = start.Second;
    FMeasNr = 1;
    // Passing 0 rather than -1 matters: any value from 0 up runs AdvanceClock, which builds the
    // date and time texts even when the clock does not move. A negative delay is raised to 0 for
    // the same reason.
    ReadAndConvert(std::max(0.0, StartDelaySeconds()));
    // Without one whole measurement there is nothing to convert.
    if (FCut) {
        FDump.Close();
        FReporter.Error(QStringLiteral("Conversion Error"), FirstMeasurementCutError(ADumpPath, FValuesRead));
        return false;
    }

    // 12. The schedule.
    FMeasNr = 2;
    FSecondary1 = FSecondary2 = false;
    bool stoppedAtRangeEnd = false;
    // A last line without its line end is a value cut short: the step it
    // belongs to is read, and finds the dump's end.
    while (!DumpAtEnd() || (FDump.LastLineCut() && !FCut)) {
        if (FMeasNr % 1024 == 0)
            FReporter.Progress(FMeasNr);
        const TGpsRow& row = FRows[static_cast<size_t>(FRow)];
        // The clock moves before the read, so the row gets the time of its own step: an interval
        // of 600 after 12:00:00 gives 12:10:00.
        AdvanceClock(row.Interval);
        // In a GPS row each step reads a record, and every N-th step adds a measurement: with N =
        // 3 the counter reaches 3 on the third step and starts again. In the other kind of row
        // each step reads a measurement first.
        if (FRowGps) {
            const TGpsRecordResult record = ReadRecord();
            if (FRowGpsCount > 0 && ++FGpsCounter >= FRowGpsCount) {
                FGpsCounter = 0;
                FExtraDue = true;
            }
            if (record.CodeRead) {
                FCodeRead = false;
                // A record with a code is followed by a further group for versions above 13. It
                // carries this step's FMeasNr, as does the extra measurement after it, whose time
                // text gets the seconds 30.
                if (version > 13)
                    ReadAndConvert();
                if (FExtraDue) {
                    FExtraDue = false;
                    ReadAndConvert(-1, true);
                }
                // Has to come before GoodCodeReaction: a secondary series started there remembers
                // the clock, and the added minute must already be in it.
                LgAdjustment();
                GoodCodeReaction(false);
            } else if (FExtraDue) {
                FExtraDue = false;
                ReadAndConvert();
            }
        } else {
            ReadAndConvert();
            if (FRowGpsCount > 0 && ++FGpsCounter >= FRowGpsCount) {
                FGpsCounter = 0;
                FGpsRecordDue = true;
            }
            if (FGpsRecordDue) {
                const TGpsRecordResult record = ReadRecord();
                LgAdjustment();
                if (record.CodeRead) {
                    FCodeRead = false;
                    GoodCodeReaction(true);
                }
            }
        }
        // Tested after the step, so the last measurement of the range is still written. The test
        // is "at or beyond" because a secondary series may have carried FMeasNr past the limit.
        if (FIsReconvert && !ConvertAllMeasurements() && FMeasNr >= ConvertToMeasurement()) {
            stoppedAtRangeEnd = true;
            break;
        }

        // Step end.
        ++FMeasNr;
        ++FUsed;
        // LgAdjustment may have used an extra slot, so FUsed can jump over Count: with Count 10
        // and 9 used, a step with an LG series ends at 11. A Count of 0 still gives the row one
        // step.
        if (FUsed >= FRows[static_cast<size_t>(FRow)].Count) {
            FUsed = 0;
            FSlot = FSlot >= 14 ? 1 : FSlot + 1;
            FRow = FOrder[static_cast<size_t>(FSlot)];
            FGpsCounter = 0;
            FGpsRecordDue = FExtraDue = false;
            if (FSecondary1 || FSecondary2) {
                FUsed = FRows[static_cast<size_t>(FRow)].OffsetCount;
                AdvanceClock(FRows[static_cast<size_t>(FRow)].Offset);
            }
            // Judged by the interval of the row just entered; FLgExpected is therefore cleared
            // further down, not before. TakeRowFlags then drops whatever switches GoodCodeReaction
            // made in the old row.
            LgAdjustment();
            TakeRowFlags();
            FGoodSwitchFired = false;
            FSecondary1 = FSecondary2 = false;
            FLgExpected = false;
        }
    }
    FReporter.Progress(FMeasNr);

    // A reconversion whose range holds none of the dump's measurements
    // would leave files without rows: an error, and the earlier results
    // stay (the outputs are discarded unseen). A range that ends inside the
    // dump stopped the reading there: the dump reaches at least that far.
    if (FIsReconvert) {
        const int last = stoppedAtRangeEnd ? std::max(FMeasNr, FLastMeasNr) : FLastMeasNr;
        const QString why = ReconversionRangeFault(ADumpPath, last, FRowsWritten > 0);
        if (!why.isEmpty()) {
            FDump.Close();
            FReporter.Error(QStringLiteral("Conversion Error"), why + QStringLiteral("\rTerminating conversion!"));
            return false;
        }
    }

    // End: every file but the .OOR, then its closing counts.
    FDump.Close();
    // A failed write throws here, while the targets still hold their earlier content.
    for (TGpsOutput* f : {&FDab, &FDat, &FDac, &FGps, &FPos, &FAgf})
        f->Close();
    WriteClosingCounts();
    // The files are put in place together or not at all; inside a
    // reconversion they stand or fall with it.
    QStringList replaced;
    for (TGpsOutput* f : {&FDab, &FDat, &FDac, &FGps, &FPos, &FAgf, &FOor})
        if (f->Made())
            replaced << f->Target();
    // The run learns the target names before the first Commit changes a file, since it has to be
    // able to undo the replacement.
    run.WillReplace(replaced);
    for (TGpsOutput* f : {&FDab, &FDat, &FDac, &FGps, &FPos, &FAgf, &FOor})
        f->Commit();
    TellWhenTheRunStands(run, FReporter, QStringLiteral("Conversion"), FCutNotice);
    OORCalibrationCount() = G.Temp.DV.Sum + G.Press.DV.Sum;
    OORUnitValueCount() = G.Temp.UV.Sum + G.Press.UV.Sum;
    FinishChannelStatistics();
    TPassState& S = PassState();
    S.LastRowMeasNr = FLastRowMeasNr;
    S.LastRowCount = FRowsWritten;
    S.ResultsCommitted = true;

    // The .DAT goes to the recorder's group when it belongs to one, once
    // the run stood.
    const QString dat = FDat.Target();
    // The path is copied into the callback so that it does not depend on this object. A failed
    // group copy is written to the event log and leaves the conversion's own results standing.
    run.AfterStand([dat] {
        const TCurrentLogger& logger = CurrentLogger();
        try {
            ApplyToGroupLogger(static_cast<uint8_t>(logger.SequenceNumber()),
                               static_cast<uint16_t>(logger.SerialNumber()), logger.TypeNr(), -1, nullptr,
                               [&dat](rLogger& ALogger, void*, int) { CopyDatFileToGroup(ALogger, dat); });
        } catch (const EFileError& e) {
            EventLog::RegisterEvent(QStringLiteral("Group copy of the DAT file failed: ") + e.Message());
        }
    });
    try {
        run.Stand();
    } catch (const EFileError& e) {
        // Its record could not say it stood: undone instead.
        FReporter.Error(QStringLiteral("Conversion Error"), RunDoesNotStandText(e.Message(), false, run));
        return false;
    }
    return true;
}

// Fills rows 1 to 7 and the 14-slot order from the MID image on a first conversion or when
// UseMidIntervals() is on, otherwise from MeasurementIntervals() and the row arrays in G. It also
// sets the position to slot 1, so Run can start stepping from there.
void TGpsConversion::LoadSchedule()
{
    const TRegisterImage& mid = MIDImage();
    const bool fromMid = !FIsReconvert || UseMidIntervals();
    const TMeasITs& rows = MeasurementIntervals();
    for (int k = 1; k <= 7; ++k) {
        TGpsRow& r = FRows[static_cast<size_t>(k)];
        // Seven registers per row from 66: row 1 has 66 to 72, row 2 starts at 73, row 7 at 108.
        // Within a row come control, hours, GPS count, minutes, seconds and a two-byte count, so 0
        // hours, 10 minutes and 30 seconds make 630.
        const int b = 66 + 7 * (k - 1);
        if (fromMid) {
            const uint8_t control = ImageByteOrZero(mid, b);
            r.Interval = ImageByteOrZero(mid, b + 1) * 3600.0 + ImageByteOrZero(mid, b + 3) * 60.0 +
                         ImageByteOrZero(mid, b + 4);
            r.Count = ImageWordOrZero(mid, b + 5);
            r.GpsCount = ImageByteOrZero(mid, b + 2);
            r.GpsRow = control & 0x08;
            r.Secondary = control & 0x10;
            r.KeepClock = control & 0x80;
            // Bit 0x20 wins when both mode bits are set.
            r.GoodCodeMode = (control & 0x20) ? 2 : (control & 0x40) ? 1 : 0;
        } else {
            const TMeasIT& m = rows[static_cast<size_t>(k - 1)];
            const size_t i = static_cast<size_t>(k - 1);
            r.Interval = m.H * 3600.0 + m.M * 60.0 + m.S;
            r.Count = m.N;
            r.GpsCount = m.G;
            r.GpsRow = G.RowOn[i] != 0;
            // 0 means no secondary series, 1 one that leaves the clock moved, a higher value one
            // that sets it back.
            r.Secondary = G.RowSecondary[i] > 0;
            r.KeepClock = G.RowSecondary[i] == 1;
            r.GoodCodeMode = G.RowGoodCodeMode[i];
        }
        // Four registers per row from 133: hours, minutes and a two-byte count; row 2 starts at
        // 137. These come from the MID image even when the intervals do not.
        r.Offset = ImageByteOrZero(mid, 133 + 4 * (k - 1)) * 3600.0 + ImageByteOrZero(mid, 134 + 4 * (k - 1)) * 60.0;
        r.OffsetCount = ImageWordOrZero(mid, 135 + 4 * (k - 1));
    }
    for (int s = 1; s <= 14; ++s) {
        int row = fromMid ? GetIntervalSequenceByte(mid, mid.Size(), s) : IntervalSequence()[static_cast<size_t>(s - 1)];
        // A slot that names no row uses the first.
        FOrder[static_cast<size_t>(s)] = row >= 1 && row <= 7 ? row : 1;
    }
    FSlot = 1;
    FRow = FOrder[1];
    FUsed = 0;
    FGpsCounter = 0;
    FGpsRecordDue = FExtraDue = FCodeRead = FLgExpected = FGoodCode = false;
    FGoodSwitchFired = false;
    FSecondary1 = FSecondary2 = false;
    TakeRowFlags();
}

// Copies into working flags because GoodCodeReaction changes them during a visit; the row itself
// must stay as loaded for its next turn.
void TGpsConversion::TakeRowFlags()
{
    const TGpsRow& r = FRows[static_cast<size_t>(FRow)];
    FRowGps = r.GpsRow;
    FRowSecondary = r.Secondary;
    FRowGpsCount = r.GpsCount;
}

// Takes the constants from the RID image for source 1, the RBD image for 2 and the MID image
// otherwise, at the addresses of the recorder type. With the RBD image any bad set stops with one
// common message. With the others a bad temperature set is reported first, and a bad pressure or
// reference set points the user to the RBD file.
bool TGpsConversion::LoadCalibration()
{
    const uint8_t source = CalibrationSource();
    const TRegisterImage& image = source == 1 ? RIDImage() : source == 2 ? RBDImage() : MIDImage();
    const TRec& rec = LoggerTypeTable[CurrentLogger().TypeNr()];
    const bool tempOk = ReadExtendedConstants(image, rec.TCA, 6, FTempSet);
    const bool pressOk = ReadExtendedConstants(image, rec.PCA, 6, FPressSet);
    const bool ptOk = ReadExtendedConstants(image, rec.PTCA, 6, FPtSet);
    const QString conversionError = QStringLiteral("Conversion Error");
    if (source == 2) {
        if (!tempOk || !pressOk || !ptOk) {
            FReporter.Error(conversionError,
                            NamingImageFile(QStringLiteral("The calibration constants in the RBD file\rare erronous. "
                                                           "Terminating conversion"),
                                            image));
            return false;
        }
    } else {
        const QString name = source == 1 ? QStringLiteral("RID") : QStringLiteral("MID");
        if (!tempOk) {
            FReporter.Error(conversionError,
                            NamingImageFile(QStringLiteral("The calibration constants in the ") + name +
                                                QStringLiteral(" file\rare erronous. Terminating conversion"),
                                            image));
            return false;
        }
        if (!pressOk || !ptOk) {
            FReporter.Error(QStringLiteral("Error in ") + name,
                            NamingImageFile(QStringLiteral("The Pressure or Temp.Ref. calibration constants are "
                                                           "corrupted\rPlease use your RBD file to\rrestore the "
                                                           "original constants"),
                                            image));
            return false;
        }
    }
    // The temperature at which the pressure sensor was calibrated: the first constant of the
    // reference set goes through the temperature polynomial like a raw bin. The compensation in
    // ReadAndConvert is relative to it.
    FTRef = EvaluatePolynomial(FTempSet, 5, FPtSet[0]);
    return true;
}

// The dump is opened first, so a missing or locked one costs no temporary files. If an output
// cannot be created, those made before it are removed by their destructors.
bool TGpsConversion::OpenFiles(const QString& ADumpPath, const QString& ADataFileName)
{
    const QString terminating = QStringLiteral("\rTerminating conversion!");
    if (!QFileInfo::exists(ADumpPath)) {
        FReporter.Error(QStringLiteral("DAD File Not Found"), QStringLiteral("Not found: ") + ADumpPath + terminating);
        return false;
    }
    if (!FDump.Open(ADumpPath)) {
        FReporter.Error(QStringLiteral("DADFile handle error"),
                        ADumpPath + QStringLiteral(" is beeing used (by another program)") + terminating);
        return false;
    }
    const struct {
        TGpsOutput* File;
        const char* Ext;
    } outputs[] = {{&FDab, ".DAB"}, {&FDat, ".DAT"}, {&FDac, ".DAC"}, {&FGps, ".GPS"},
                   {&FPos, ".POS"}, {&FAgf, ".AGF"}, {&FOor, ".OOR"}};
    for (const auto& o : outputs) {
        const QString name = ChangeFileExt(ADataFileName, QLatin1String(o.Ext));
        if (!o.File->Create(name)) {
            FReporter.Error(QStringLiteral("File handle error"),
                            name + QStringLiteral(" is beeing used (by another program)") + terminating);
            return false;
        }
    }
    return true;
}

// The column count follows the rows ReadAndConvert writes: number, date with time, temperature and
// pressure make 4, and a separate time column makes 5.
QStringList headCommon(bool ADab)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TDatFormatOptions& o = DatFormatOptions();
    const bool separate = o.DateTimeSeparate == 1;
    QStringList h;
    h << (ADab ? QStringLiteral("#B\tDate-time:\t") : QStringLiteral("#0\tDate-time:\t")) +
             FormatDateTime(QStringLiteral("ddddd tt"), Now(), SystemFormatSettings());
    h << QStringLiteral("#1\tRecorder:\t") + QString::number(logger.SequenceNumber()) + logger.RecorderName;
    h << QStringLiteral("#2\tFile type:\t") + (separate ? QStringLiteral("0") : QStringLiteral("1"));
    h << QStringLiteral("#3\tColumns:\t") + (separate ? QStringLiteral("5") : QStringLiteral("4"));
    h << QStringLiteral("#4\tChannels:\t") + QString::number(LoggerTypeTable[logger.TypeNr()].NrCh);
    h << QStringLiteral("#5\tField separation:\t") + QString::number(o.FieldSeparatorOption);
    h << QStringLiteral("#6\tDecimal point:\t") + QString::number(o.DecimalPointMode);
    h << QStringLiteral("#7\tDate def.:\t") + QString::number(o.DateOrder) + QLatin1Char('\t') +
             QString::number(o.DateSeparatorOption);
    h << QStringLiteral("#8\tTime def.:\t") + QString::number(o.TimeSeparatorOption);
    return h;
}

void TGpsConversion::WriteHeads()
{
    for (const QString& line : GpsDatHead(FIsReconvert, FTempOffsetOn, FPressOffsetOn))
        FDat.Stream() << line << CrLf;
    for (const QString& line : GpsDabHead(FIsReconvert))
        FDab.Stream() << line << CrLf;

    QTextStream& oor = FOor.Stream();
    oor << "\tFilename               : " << FOor.Target() << CrLf;
    oor << "\tTime of Conversion     : " << FormatDateTime(QStringLiteral("ddddd tt"), Now(), SystemFormatSettings())
        << CrLf;
    oor << "\tDV OOR detection method: " << DvOORDetectionText(FDvIndex) << CrLf;
    oor << "\tDV correction method   : " << DvOORCorrectionText(DvCorrectionMode()) << CrLf;
    oor << "\tUV correction method   : " << UvOORCorrectionText(UvCorrectionMode()) << CrLf;
    oor << CrLf;
    oor << "     \t              Measurement" << CrLf;
    oor << "\tMeas.Nr. Time&Date       Type    Value    OOR   CORR.-Value" << CrLf;
    oor << "\t------------------------------------------------------------" << CrLf;

    FDac.Stream() << "------------  1  -----------------------------------" << CrLf;
    FGps.Stream() << GpsFileHead(TGpsFile::Gps, FSep, FSeparate) << CrLf;
    FPos.Stream() << GpsFileHead(TGpsFile::Pos, FSep, FSeparate) << CrLf;
    FAgf.Stream() << GpsFileHead(TGpsFile::Agf, FSep, FSeparate) << CrLf;
}

// ---- dump reading

int TGpsConversion::Read()
{
    // Past the end no value is invented: the read is marked cut and the
    // measurement or record it belongs to is not converted.
    if (FDump.AtEnd()) {
        // The mark stays set for the rest of the run, so a caller can read several values and test
        // once. The value returned is the last one read, or 0 if there was none.
        FCut = true;
        return FLast;
    }
    FLast = FDump.Next();
    ++FValuesRead;
    return FLast;
}

// Keeps the first cut and ignores later ones. A number above 0 in FCutMeasNr is what shows that a
// cut was noted, so ANr has to be positive, as FMeasNr is from the first measurement on.
void TGpsConversion::NoteCut(int ANr, const QString& AWhat, bool AMeasurement)
{
    if (FCutMeasNr > 0)
        return;
    FCutMeasNr = ANr;
    // A GPS record follows the measurement it is read at: that measurement
    // stands, the record does not.
    FCutNotice = DumpEndsNotice(FDump.FileName(), FDump.LineNumber(), AWhat, ANr, FDump.CutLastLine(),
                                AMeasurement ? TDumpCutUnit::Measurement : TDumpCutUnit::RecordAfterMeasurement);
}

// Lays single values out 27 to a line, in threes. The 27th ends the line and starts the next with
// the number of the value to come, 28.
void TGpsConversion::EchoSingle(const QString& AText)
{
    QTextStream& dac = FDac.Stream();
    ++FItems;
    if (FItems % 27 == 0) {
        dac << AText << CrLf << QLatin1Char(' ') << IntToStrWidth(5, FItems + 1);
        return;
    }
    if (FItems % 3 == 0)
        dac << AText << "    ";
    else
        dac << AText;
}

int TGpsConversion::ReadSingle()
{
    ++FPageCount;
    const int v = Read();
    // The echo holds the dump's values only.
    if (!FCut)
        EchoSingle(QLatin1Char(' ') + IntToStrWidth(3, v));
    PageCheck();
    return v;
}

void TGpsConversion::ReadThree(int (&AValues)[3])
{
    FPageCount += 3;
    for (int& v : AValues) {
        v = Read();
        if (!FCut)
            EchoSingle(QLatin1Char(' ') + IntToStrWidth(3, v));
    }
    PageCheck();
}

void TGpsConversion::ReadGroup(int (&AValues)[3])
{
    FPageCount += 3;
    int present = 0;
    for (int& v : AValues) {
        v = Read();
        if (!FCut)
            ++present;
    }
    QTextStream& dac = FDac.Stream();
    // Values read before the cut are the first ones of the array, so echoing that many entries
    // shows what the dump held. The page is not checked, since nothing follows.
    if (present < 3) {
        for (int i = 0; i < present; ++i)
            dac << (i == 0 ? "    " : " ") << IntToStrWidth(3, AValues[i]);
        return;
    }
    dac << "    " << IntToStrWidth(3, AValues[0]) << QLatin1Char(' ') << IntToStrWidth(3, AValues[1])
        << QLatin1Char(' ') << IntToStrWidth(3, AValues[2]);
    ++FItems;
    if (FItems % 9 == 0)
        dac << CrLf << QLatin1Char(' ') << IntToStrWidth(5, FItems + 1);
    PageCheck();
}

void TGpsConversion::PageCheck()
{
    const int length = FPage == 1 ? FFirstPageLength : FPageLength;
    if (FPageCount < length)
        return;
    // Low bytes are compared, so one formula serves both page sizes. With a length of 0x7FFD and
    // an end of 0x7FFF, a count of 0x7FFD leaves 2 fillers; a group that carried it to 0x7FFE
    // leaves 1. Fillers are taken straight from the dump, not through Read, so their absence does
    // not set the cut mark.
    const int end = FPage == 1 ? FFirstPageEnd : FPageEnd;
    // A group may run into the page's last values: only the rest are fillers.
    const int fillers = ((end % 256) - (FPageCount % 256) + 256) % 256;
    // Fillers the dump lacks at its end cut nothing.
    for (int i = 0; i < fillers && !FDump.AtEnd(); ++i)
        FFiller = FDump.Next();
    QTextStream& dac = FDac.Stream();
    if (FPage == 1)
        dac << " ------------" << CrLf;
    else
        dac << "    " << FFiller << " ------------" << CrLf;
    FPageCount = 0;
    ++FPage;
    dac << "------------  " << FPage << "  -----------------------------------" << CrLf;
}

// ---- clock, measurements, records

void TGpsConversion::AdvanceClock(double ASeconds)
{
    // Texts and clock belong together: code that sets FClock directly has to rebuild both texts,
    // as SecondarySeries does.
    FClock.Advance(ASeconds);
    FDateText = FClock.DateText(FDateSep, FMonthFirst);
    FTimeText = FClock.TimeText(FTimeSep);
}

bool TGpsConversion::InRange() const
{
    return !FIsReconvert || ConvertAllMeasurements() ||
           (ConvertFromMeasurement() <= FMeasNr && FMeasNr <= ConvertToMeasurement());
}

// Takes one group from raw bins to written rows. A negative AAdvanceFirst leaves the clock alone;
// AHalfMinute changes just the time text of the rows. A group cut short is noted and returns
// before any tally, statistic or row is touched.
void TGpsConversion::ReadAndConvert(double AAdvanceFirst, bool AHalfMinute)
{
    int b[3];
    ReadGroup(b);
    if (FCut) {
        NoteCut(FMeasNr, QStringLiteral("temperature-pressure group"));
        return;
    }
    // Two 12-bit bins share the third byte: its low half tops the temperature, its high half the
    // pressure. Bytes 52, 86 and 167 (0xA7) give 7 * 256 + 52 = 1844 and 10 * 256 + 86 = 2646.
    const int tRaw = ((b[2] & 0x0F) << 8) | b[0];
    const int pRaw = ((b[2] >> 4) << 8) | b[1];

    // Temperature.
    const uint8_t tDv = TestTemperatureDvOOR(static_cast<uint16_t>(tRaw), FDvIndex, G.Temp.DV);
    const double tBin = tDv > 0 ? G.Temp.DV.TC : tRaw;
    const QString tDvText = G.Temp.DV.TcSt;
    double t = EvaluatePolynomial(FTempSet, 5, tBin);
    if (FTempOffsetOn)
        t -= TemperatureOffset().FValue;
    const uint8_t tUv = TestTemperatureUvOOR(t, G.Temp.UV);
    const double tUvOriginal = G.Temp.UV.Ori;

    // Stays in degrees Celsius for the compensation below; a Fahrenheit value goes into tOut
    // apart. A reconversion may put a fixed temperature in place of the measured one.
    double tComp = FIsReconvert && FixedCorrectionTemperatureOn() ? FixedCorrectionTemperature() : t;
    const bool fahrenheit = TempUnits().FType == eFahrenheit;
    const double tOut = fahrenheit ? t * 1.8 + 32 : t;
    const QString tText = FloatToStrWidth(0, TempUnits().FDecimals, FDecimalMode, tOut);

    // Pressure, compensated for the temperature.
    if (ClampTemperatureReference(tComp))
        tComp = TemperatureReference();
    double corrected = TUtilConv::TemperatureCorrectRawValue(FTRef, pRaw, tComp, FPtSet, 5);
    // The raw bin is kept when the user switched the compensation off, or when the temperature bin
    // was out of range and so gives no basis for it.
    if (NoPressureTemperatureCorrection() || tDv > 0)
        corrected = pRaw;
    // The whole bin serves the range test and the .GPS row, while the polynomial gets the uncut
    // value. A raw 2000 corrected to 2003.7 is written as 2003 with a correction of 3.
    const int64_t binC = static_cast<int64_t>(std::trunc(corrected));
    const int64_t correction = binC - pRaw;
    // Clamped before narrowing: a bin of -3 would otherwise wrap to 65533 and be tested as a high
    // value.
    const uint16_t tested = static_cast<uint16_t>(std::clamp<int64_t>(binC, 0, 65535));
    const uint8_t pDv = TestPressureDvOOR(tested, FDvIndex, G.Press.DV);
    const QString pDvText = G.Press.DV.TcSt;
    double p = EvaluatePolynomial(FPressSet, 5, pDv > 0 ? static_cast<double>(G.Press.DV.TC) : corrected);
    if (FPressOffsetOn)
        p -= PressureOffset().FValue;

    uint8_t pUv = 0;
    double pOut = p;
    const TPressure unit = PressureUnits().FType;
    if (unit == eMeter || unit == eFthm) {
        // User gravity comes before latitude, and both count in a reconversion only; in other
        // cases the fixed factor applies.
        if (FIsReconvert && UserGravityOn()) {
            pOut = p * UserMetresPerBar();
        } else if (FIsReconvert && LatitudeDepthOn()) {
            pOut = TUtilConv::PressureToDepthUnesco(p, DepthLatitude());
        } else {
            pOut = p * MetresPerBar;
        }
        // The factor is left out when the depth came from the latitude formula, which is the one
        // case the bracket describes.
        if (SeawaterDensityOn() && !(FIsReconvert && !UserGravityOn() && LatitudeDepthOn()))
            pOut *= SeawaterDensityFactor;
        // The depth limits are in metres: tested before the fathoms.
        pUv = TestDepthUvOOR(pOut, G.Press.UV);
        if (unit == eFthm)
            pOut /= MetresPerFathom;
    } else {
        pUv = TestPressureUvOOR(pOut, G.Press.UV);
        if (unit == ePSI)
            pOut *= PsiPerBar;
    }
    const double pUvOriginal = G.Press.UV.Ori;
    // Comes after the range test, so a negative value is tested as it is before it is shown as 0.
    if (NegativeToZero() && pOut < 0)
        pOut = 0;
    const QString pText = FloatToStrWidth(0, PressureUnits().FDecimals, FDecimalMode, pOut);

    // Placed behind the cut test, so a missing group does not move the clock. Calls from Run's
    // schedule loop pass no advance, as the step has already moved it.
    if (AAdvanceFirst >= 0)
        AdvanceClock(AAdvanceFirst);
    // Works on a copy: 12:34:00 becomes 12:34:30 in these rows, while FTimeText and the clock stay
    // as they are.
    QString timeText = FTimeText;
    if (AHalfMinute && timeText.size() >= 2)
        timeText = timeText.left(timeText.size() - 2) + QStringLiteral("30");

    // Outside the range just the output and statistics are skipped: the group has been read and
    // tested by now, so page position and tallies keep pace with the dump.
    if (InRange()) {
        const double tUvShown = fahrenheit ? tUvOriginal * 1.8 + 32 : tUvOriginal;
        WriteOorLines("Temp", tDv, tUv, tRaw, tDvText, tUvShown, TempUnits().FDecimals, tText);
        WriteOorLines("Press", pDv, pUv, pRaw, pDvText, pUvOriginal, PressureUnits().FDecimals,
                      pText);
        const QString dt = FSeparate ? FDateText + FSep + timeText : FDateText + QLatin1Char(' ') + timeText;
        const QString nr = QString::number(FMeasNr);
        FDab.Stream() << nr << FSep << dt << FSep << tRaw << FSep << pRaw << CrLf;
        FDat.Stream() << nr << FSep << dt << FSep << tText << FSep << pText << CrLf;
        FGps.Stream() << nr << FSep << dt << FSep << binC << FSep << correction << CrLf;
        AddChannelStatistics(1, static_cast<uint16_t>(tRaw), tOut);
        AddChannelStatistics(2, static_cast<uint16_t>(pRaw), pOut);
        FLastRowMeasNr = FMeasNr;
        ++FRowsWritten;
    }
    ++G.Counters.GpsTdMeasurementCount;
    FLastMeasNr = FMeasNr;
}

// The two tests report on separate lines, so one value can give both. With a correction mode of 0
// the last column of that line stays empty.
void TGpsConversion::WriteOorLines(const char* AQuantity, uint8_t ADvCode, uint8_t AUvCode, int ARaw,
                                   const QString& ADvText, double AUvValue, int ADecimals, const QString& AFinalText)
{
    QTextStream& oor = FOor.Stream();
    const QString head = QLatin1Char('\t') + QString::number(FMeasNr) + QLatin1Char('\t') + FDateText +
                         QLatin1Char(' ') + FTimeText + QLatin1Char('\t') + QLatin1String(AQuantity) +
                         QLatin1Char('\t');
    if (ADvCode > 0)
        oor << head << ARaw << "\tDV-" << OORWord(ADvCode) << QLatin1Char('\t')
            << (DvCorrectionMode() != 0 ? ADvText : QString()) << CrLf;
    if (AUvCode > 0)
        oor << head << FloatToStrWidth(0, ADecimals, FDecimalMode, AUvValue) << "\tUV-" << OORWord(AUvCode)
            << QLatin1Char('\t') << (UvCorrectionMode() != 0 ? AFinalText : QString()) << CrLf;
}

TGpsRecordResult TGpsConversion::ReadRecord()
{
    // The record's lines are gathered and written only when the dump holds
    // the whole record (its counters likewise).
    QString gps, pos, agf;
    QTextStream gpsLines(&gps), posLines(&pos), agfLines(&agf);
    FRecord.Gps = &gpsLines;
    FRecord.Pos = &posLines;
    FRecord.Agf = &agfLines;
    // A copy to fall back on: FRecord.Counters points at the live counters, and a cut record must
    // leave no counts behind.
    const TGpsCounters counters = G.Counters;
    const int marker = ReadSingle();
    FRecord.MeasurementNumber = FMeasNr;
    FRecord.DateText = FDateText;
    FRecord.TimeText = FTimeText;
    TGpsRecordResult r = ReadGpsRecord(marker, FRecord);
    gpsLines.flush();
    posLines.flush();
    agfLines.flush();
    if (FCut) {
        G.Counters = counters;
        NoteCut(FMeasNr, QStringLiteral("GPS record"), false);
        // A fresh result takes the place of what the cut record returned, so the flags copied
        // below do not act on it.
        r = TGpsRecordResult();
    } else {
        FGps.Stream() << gps;
        FPos.Stream() << pos;
        FAgf.Stream() << agf;
    }
    FCodeRead = r.CodeRead;
    FLgExpected = r.LgExpected;
    FGoodCode = r.GoodCode;
    return r;
}

void TGpsConversion::LgAdjustment()
{
    // An LG series takes the recorder a minute more: in a one-minute row the
    // next measurement comes one slot later.
    if (FLgExpected && FRows[static_cast<size_t>(FRow)].Interval == 60) {
        // At 12:05:00 one slot is used up and the clock goes to 12:06:00; the next step then lands
        // on 12:07:00.
        ++FUsed;
        AdvanceClock(60);
    }
}

// Acts on a good code as the row demands. In mode 1 FRowGps takes ASwitchValue once per visit; Run
// passes the opposite of the branch it is in, so the row changes kind. A row with a secondary
// series starts it here, after the mode has been applied.
void TGpsConversion::GoodCodeReaction(bool ASwitchValue)
{
    if (!FGoodCode)
        return;
    const TGpsRow& row = FRows[static_cast<size_t>(FRow)];
    if (!FGoodSwitchFired && row.GoodCodeMode == 1) {
        FGoodSwitchFired = true;
        FRowGps = ASwitchValue;
    }
    if (row.GoodCodeMode == 2) {
        FRowGps = false;
        FRowGpsCount = 0;
    }
    if (FRowSecondary) {
        // Cleared before the call because SecondarySeries reads this flag to decide about the
        // clock. It stays clear, so such a row runs one series per visit.
        if (row.KeepClock)
            FRowSecondary = false;
        SecondarySeries();
    } else {
        FSecondary1 = false;
    }
}

// Reads a series of measurements inside one step of the schedule. They take numbers of their own
// but no slots of the row, since FUsed is not touched; Run goes on counting from the last number
// used.
void TGpsConversion::SecondarySeries()
{
    const TRegisterImage& mid = MIDImage();
    const TGpsClock remembered = FClock;
    // Register 171 is the high byte: 1 there and 4 in register 170 make 260.
    const int count = ImageByteOrZero(mid, 171) * 256 + ImageByteOrZero(mid, 170);
    const double interval =
        ImageByteOrZero(mid, 166) * 3600.0 + ImageByteOrZero(mid, 168) * 60.0 + ImageByteOrZero(mid, 169);
    int done = 0;
    while (!DumpAtEnd()) {
        ++FMeasNr;
        ReadAndConvert(interval);
        // Tested after the read, so a count of 0 still takes one measurement.
        if (++done >= count)
            break;
    }
    // If the flag is still set, the clock returns to the moment before the series. The texts are
    // rebuilt by hand because the clock is assigned, not advanced.
    if (FRowSecondary) {
        FClock = remembered;
        FDateText = FClock.DateText(FDateSep, FMonthFirst);
        FTimeText = FClock.TimeText(FTimeSep);
    } else {
        FSecondary2 = true;
    }
    FSecondary1 = true;
}

void TGpsConversion::WriteClosingCounts()
{
    QTextStream& oor = FOor.Stream();
    const auto block = [&](const char* ATitle, const TOOR& AOOR) {
        oor << ATitle << CrLf;
        for (const QString& line : OORCountLines(AOOR))
            oor << line << CrLf;
    };
    block("\tTemperature OORS", G.Temp);
    oor << CrLf;
    block("\tPressure OORS", G.Press);
    FOor.Close();
}

}  // namespace

// ---- public

void TGpsClock::Advance(double ASeconds)
{
    // The negated test turns away 0, negative values and NaN alike.
    if (!(ASeconds > 0))
        return;
    // Splits the time into whole units: 90061 seconds give 1 day, 1 hour, 1 minute and 1 second. A
    // fraction of a second is dropped.
    const double days = std::trunc(ASeconds / 86400);
    const double hours = std::trunc(ASeconds / 3600) - 24 * days;
    const double minutes = std::trunc(ASeconds / 60) - 60 * hours - 1440 * days;
    const double seconds = std::trunc(ASeconds - 60 * minutes - 3600 * hours - 86400 * days);
    Second += seconds;
    if (Second > 59) {
        Minute += 1;
        Second -= 60;
    }
    Minute += minutes;
    if (Minute > 59) {
        Hour += 1;
        Minute -= 60;
    }
    Hour += hours;
    if (Hour >= 24) {
        Hour -= 24;
        Day += 1;
    }
    // Spends the days month by month. From 30 January with 5 days, 2 lead to 1 February and the
    // other 3 to 4 February. The hour carry alone can also pass a month's end: day 32 of a 31-day
    // month becomes day 1 of the next.
    double rest = days;
    for (;;) {
        const int length = monthLength(static_cast<int>(Month), static_cast<int>(Year));
        if (Day + rest <= length)
            break;
        rest -= length - Day + 1;
        Day = 1;
        Month += 1;
        if (Month > 12) {
            Month = 1;
            Year += 1;
            if (Year >= 100)
                Year = 0;
        }
    }
    Day += rest;
}

QString TGpsClock::DateText(QChar ADateSeparator, bool AMonthFirst) const
{
    return AMonthFirst ? twoDigits(Month) + ADateSeparator + twoDigits(Day) + ADateSeparator + twoDigits(Year)
                       : twoDigits(Day) + ADateSeparator + twoDigits(Month) + ADateSeparator + twoDigits(Year);
}

QString TGpsClock::TimeText(QChar ATimeSeparator) const
{
    return twoDigits(Hour) + ATimeSeparator + twoDigits(Minute) + ATimeSeparator + twoDigits(Second);
}

QStringList GpsDatHead(bool AIsReconvert, bool ATempOffsetOn, bool APressOffsetOn)
{
    const int mode = DatFormatOptions().DecimalPointMode;
    QStringList h = headCommon(false);
    const QString tDec = QString::number(TempUnits().FDecimals);
    const QString pDec = QString::number(PressureUnits().FDecimals);
    if (TempUnits().FType == eFahrenheit)
        h << QStringLiteral("#9\tChannel 1:\tTemperature(\u00B0F)\tTemp(\u00B0F)\t") + tDec + QStringLiteral("\t1");
    else
        h << QStringLiteral("#9\tChannel 1:\tTemperature(\u00B0C)\tTemp(\u00B0C)\t") + tDec + QStringLiteral("\t1");
    if (!CurrentLogger().SubTypeActive()) {
        switch (PressureUnits().FType) {
        case eBar:
            h << QStringLiteral("#10\tChannel 2:\tPressure(bar)\tPress(bar)\t") + pDec + QStringLiteral("\t1");
            break;
        case eMeter:
            h << QStringLiteral("#10\tChannel 2:\tDepth(m)\tDepth(m)\t") + pDec + QStringLiteral("\t2");
            break;
        case eFthm:
            h << QStringLiteral("#10\tChannel 2:\tDepth(fthm)\tDepth(fthm)\t") + pDec + QStringLiteral("\t2");
            break;
        case ePSI:
            h << QStringLiteral("#10\tChannel 2:\tPressure(psi)\tPress(psi)\t") + pDec + QStringLiteral("\t1");
            break;
        }
    }
    h << QStringLiteral("#11\tReconvertion:\t") + (AIsReconvert ? QStringLiteral("1") : QStringLiteral("0"));
    if (AIsReconvert && NoPressureTemperatureCorrection())
        h << QStringLiteral("#12\tNo Temperature correction:\t1");
    // Shown negated because ReadAndConvert subtracts the offset: an offset of 0.5 is a correction
    // of -0.5.
    if (APressOffsetOn)
        h << QStringLiteral("#13\tPressure offset correction:\t1\t") +
                 FloatToStrWidth(5, 3, mode, -PressureOffset().FValue);
    if (ATempOffsetOn)
        h << QStringLiteral("#21\tTemperature offset correction:\t1\t") +
                 FloatToStrWidth(5, 3, mode, -TemperatureOffset().FValue);
    return h;
}

QStringList GpsDabHead(bool AIsReconvert)
{
    QStringList h = headCommon(true);
    h << QStringLiteral("#9\tChannel 1:\tTemperature\tTemp\t") + QString::number(TempUnits().FDecimals) +
             QStringLiteral("\t1");
    h << QStringLiteral("#10\tChannel 2:\tPressure\tPress\t") + QString::number(PressureUnits().FDecimals) +
             QStringLiteral("\t1");
    h << QStringLiteral("#11\tReconvertion:\t") + (AIsReconvert ? QStringLiteral("1") : QStringLiteral("0"));
    return h;
}

// Version 10 is the first that comes to this converter; a GPS recorder at 9 or below goes to the
// general engine.
TRecorderConverter ConverterForRecorder(int AType, int AFirmwareVersion)
{
    return AType == TavikGPSNr && AFirmwareVersion > 9 ? TRecorderConverter::Gps : TRecorderConverter::Engine;
}

TRecorderConverter ConverterForCurrentRecorder()
{
    const TCurrentLogger& logger = CurrentLogger();
    return ConverterForRecorder(logger.TypeNr(), logger.RecVersion());
}

// Returns true once Run has finished and its result run stood. A refusal on the way is told
// through the reporter and gives false, while an exception passes on to the caller after the held
// notices are released.
bool ConvertGPS(bool AIsReconvert, bool ATempOffsetOn, bool APressOffsetOn, const QString& APath,
                const QString& ADataFileName, IConversionReporter* AReporter, TResultRun* AParentRun)
{
    TDefaultConversionReporter fallback(false);
    // Said once the run stood or was undone, never while it is open.
    THeldConversionNotices reporter(AReporter ? *AReporter : fallback);
    bool result = false;
    try {
        // A run cut there before is put back, whatever becomes of this one.
        // A record there that cannot be put back refuses the run.
        QString notice;
        if (!AParentRun) {
            TPutBackAccount told;
            notice = PutBackCutRunsOf(ADataFileName, &told);
            if (!told.Told.isEmpty())
                reporter.Message(QStringLiteral("Results of a run that did not end"),
                                 told.Told.join(QStringLiteral("\r\r")));
        }
        // Refused before it touches anything while another conversion runs.
        std::optional<TResultRun> run;
        if (!notice.isEmpty()) {
            reporter.Error(QStringLiteral("Conversion Error"),
                           notice + QStringLiteral("\rNothing was written.\rTerminating conversion!"));
        } else {
            try {
                run.emplace(AParentRun, ADataFileName);
            } catch (const EResultRunBusy& e) {
                reporter.Error(QStringLiteral("Conversion Error"),
                               e.Message() + QStringLiteral("\rTerminating conversion!"));
            }
        }
        if (run) {
            const TScopedConversionReporter scope(&reporter);
            const QString dump = APath.isEmpty() ? ChangeFileExt(ADataFileName, QStringLiteral(".DAD")) : APath;
            // As the conversion engine does: images of two recorders are
            // refused before anything is written, on the first conversion as
            // on a reconversion.
            const QString pairFault = RecorderImagePairFault(AIsReconvert);
            if (!pairFault.isEmpty()) {
                reporter.Error(QStringLiteral("Conversion Error"),
                               pairFault + QStringLiteral("\rTerminating conversion!"));
            } else {
                // Ends with this block, before run does, so the temporaries of a failed conversion
                // are removed while the run still exists.
                TGpsConversion conversion(AIsReconvert, ATempOffsetOn, APressOffsetOn, reporter);
                result = conversion.Run(dump, ADataFileName, *run);
            }
        }
    } catch (...) {
        // The run was destroyed when the exception left the try block, so here too it has ended
        // before the notices are told.
        reporter.Release();
        throw;
    }
    reporter.Release();
    return result;
}

// A live reference: the next conversion resets the counters it shows.
const TGpsCounters& GpsCounters()
{
    return globals().Counters;
}

const TOOR& GpsTemperatureOOR()
{
    return globals().Temp;
}

const TOOR& GpsPressureOOR()
{
    return globals().Press;
}

void FillGpsReportFacts(TConversionReportFacts& F)
{
    const TGpsCounters& c = globals().Counters;
    F.GpsTdMeasurementCount = c.GpsTdMeasurementCount;
    F.GpsAttemptCount = c.GpsAttemptCount;
    F.GpsSoundDetectionCount = c.GpsSoundDetectionCount;
    F.GpsLgReadCount = c.GpsLgReadCount;
    F.GpsReadPositionCount = c.GpsReadPositionCount;
    F.GpsHgCodeCount = c.GpsHgCodeCount;
    F.GpsLgCodeCount = c.GpsLgCodeCount;
    F.GpsGoodLcCount = c.GpsGoodLcCount;
    F.GpsCompiledGoodCount = c.GpsCompiledGoodCount;
}

// Hands out the array itself for the caller to fill, which has to happen before Run calls
// LoadSchedule.
std::array<uint8_t, 7>& GpsRowOn()
{
    return globals().RowOn;
}

std::array<uint8_t, 7>& GpsRowSecondary()
{
    return globals().RowSecondary;
}

std::array<uint8_t, 7>& GpsRowGoodCodeMode()
{
    return globals().RowGoodCodeMode;
}

#pragma once
#include <optional>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "conversion/conversion_text_file.h"
#include "conversion/conversion_utils.h"
#include "conversion/dump_reader.h"
#include "data/data_set.h"
#include "foundation/feature.h"

// The state one conversion pass shares with its steps and the record
// decoders: the pass variables (raw values of the frame, first and second
// sample results, frame-layout flags, logic-block state, loop control), the
// conversion's counters and the text outputs. It is one object, created
// afresh at the start of every conversion (ResetPassState, which the driver
// calls), so nothing of an earlier conversion is ever seen by a later one;
// it stays readable after the conversion for the reports. One conversion
// runs at a time. The building blocks reach it through PassState(); the pass
// hands it to the decoders inside TConversionPass.

// The text outputs of a conversion. Each is written under a temporary name
// and put in place when the conversion succeeds (TConversionTextFile).
struct TConversionFiles {
    TConversionTextFile DabFile;  // .DAB raw rows
    TConversionTextFile DatFile;  // .DAT unit rows
    TConversionTextFile DacFile;  // .DAC raw echo
    TConversionTextFile OorFile;  // .OOR out-of-range report
    TConversionTextFile HatFile;  // .HAT ECG samples
    TConversionTextFile RqiFile;  // .RQI heart rates
    TConversionTextFile BtdFile;  // .BTD T-D-Ti corrections
    TConversionTextFile BcdFile;  // .BCD conductivity corrections
    TConversionTextFile MnrFile;  // magnetic files
    TConversionTextFile MhnFile;
    TConversionTextFile MagFile;
    TConversionTextFile BmdFile;
    TConversionTextFile BadFile;
    TConversionTextFile A90File;  // .A90 tilt angles (made at the first tilt sample)

    static constexpr int Count = 14;
    // All of them, in the order above.
    std::array<TConversionTextFile*, Count> All();
};

struct TPassState {
    TPassState() = default;
    TPassState(const TPassState&) = delete;
    TPassState& operator=(const TPassState&) = delete;

    // ---- Counters and choices of the conversion
    uint8_t DecoderKind = 0;       // 1..28, chosen by the pass
    int MeasNr = 0;                // current measurement; 0 before the first
    int ConvertedCount = 0;        // second counter (NextMeasurement when asked)
    int LastRowCount = 0;          // ConvertedCount and MeasNr at the decoders'
    int LastRowMeasNr = 0;         //   last finished measurement (report)
    uint16_t SecondaryCount = 0;   // records in the primary/secondary cycle
    int ProgressStep = 1000;
    QString DadExt = QStringLiteral("DAD");  // extension of the dump
    int OorDvTotal = 0;            // out-of-range totals of the pass
    int OorUvTotal = 0;
    bool TempDvFlag = false;       // the last first/second temperature failed its raw test
    bool Temp2DvFlag = false;
    bool InBurst = false;          // burst decoders
    uint8_t BurstSample = 0;
    QString BurstMsText;
    bool UsesSecondary = false;    // an interval in use measures a secondary quantity
    // The temperature the pressure sensor was calibrated at, worked out
    // from the calibration at its first use in the pass.
    std::optional<double> PressureCalibrationT;

    // ---- Raw values of the frame (first and second sample)
    uint16_t RawTemp = 0, RawTemp2 = 0;
    uint16_t RawPress = 0, RawPress2 = 0;
    uint16_t RawTi = 0, RawTi2 = 0;
    uint16_t RawCond = 0, RawCond2 = 0;
    uint16_t RawCondCT = 0;
    uint16_t RawValue2 = 0;
    uint16_t RawAxisX = 0, RawAxisY = 0, RawAxisZ = 0;
    uint16_t RawLight = 0;

    // ---- Light of the light tag: the converted light and its test codes
    double LightValue = 0;
    uint8_t LightDvCode = 0, LightUvCode = 0;

    // ---- First and second temperature results
    double Temp = 0, TempC = 0, TempComp = 0, TempRef = 0, TempRawExt = 0;
    double TempCelsius = 0, TempCelsiusCopy = 0, TempCDouble = 0;
    uint8_t TempDvCode = 0, TempUvCode = 0;
    double Temp2 = 0, Temp2C = 0, Temp2Comp = 0, Temp2RawExt = 0, Temp2CDouble = 0;
    uint8_t Temp2DvCode = 0, Temp2UvCode = 0;

    // ---- Frame-layout flags of the next frame
    bool TempPairFrame = false, PressPairFrame = false;
    bool PrPressFrame = false, PrAxisFrame = false;
    bool TiltSecondFrame = false, TiltAxisFrame = false;
    std::array<bool, 4> LightFrameFlags{};  // flag k (1..4) at k - 1
    bool HrCycleEndFrame = false, ActCycleEndFrame = false;

    // ---- Logic recorders: record slots of the current block
    std::array<bool, 8> LogicFlags{};  // slot i (1..8) at i - 1
    uint8_t LogicIndex = 0;            // current slot; 0: the next frame opens a block
    uint8_t LogicCount = 0;

    // ---- Loop control
    bool EndOfDump = false;
    // Where the dump ends for the pass. Decoders only say that it ended (or
    // a damaged record stopped them) inside a record, DumpEndWhat naming the
    // part and DumpEndLine the dump's line; the pass, which knows which
    // measurements were finished, decides the cut one (CutMeasNr) and its
    // notice (CutNotice), told once the results stood: a dump refused for
    // it, or a run undone later, gets its refusal alone.
    QString DumpEndWhat;
    qint64 DumpEndLine = 0;
    int CutMeasNr = 0;
    QString CutNotice;
    // The measurement number reached when the last record was finished (or
    // an empty logic slot passed): no record was open there.
    int PassedMeasNr = 0;
    // The last measurement whose record was finished.
    int WholeMeasNr = 0;
    // A finished record held a measurement of the reconversion range.
    bool RangeHadRows = false;
    // A measurement of the open record passed the row filter (range and
    // connection time).
    bool RecordRowPassed = false;
    uint8_t CtdFrameIndex = 0;   // frame 1..3 of a CTD record
    bool FrameRead = false;
    bool PassCompleted = false;
    bool ResultsCommitted = false;  // the conversion's results were put in place (reports)
    // Set when the dump held far more values than the recorder's memory has
    // bytes (a dump of another recorder, or joined files): the values read
    // and the memory's bytes, for the report.
    bool DumpLongerThanMemory = false;
    int DumpValueCount = 0;
    int MemoryBytes = 0;
    int BurstIndex = 0;

    // ---- Remembered across frames
    std::array<uint16_t, 3> BinZeroLastWords{};  // last non-zero words of the zero correction
    double RememberedRoll = 1000.0;              // tilt: 1000 means none yet

    // Per-interval switches decoded from the control bytes; interval i at i - 1.
    std::array<TCustomSettings, 7> IntervalSettings{};

    // Raw-value limit set of this conversion (DvOORDetectionMethod), the
    // estimation lines and their counters, the drift time base.
    TFormulaPass Formula;
    // The dump, its readers and the .DAC echo.
    TDumpReader Dump;
    TConversionFiles Files;
};

// The state of the current (or last) conversion.
TPassState& PassState();
// A fresh state; pending outputs of the previous one are discarded.
void ResetPassState();
// The channel statistics of a new conversion: every channel cleared, and
// the channel count and captions the report reads (which the .DAT header
// sets) emptied, so that no earlier conversion's show in this one's report.
// Then ResetChannelStatistics.
void StartChannelStatistics();
// The current state handed over (a fresh one takes its place), and put
// back: a pass that only looks at a dump leaves the last conversion's state
// to its reports.
std::unique_ptr<TPassState> TakePassState();
void PutBackPassState(std::unique_ptr<TPassState> AState);

// The dump ended (or a damaged record stopped the decoder) inside the
// record's part AWhat ("angle frame", "ECG burst"): kept for the pass's end,
// which decides the measurement it cut (the first note counts).
void NoteDumpEnds(TPassState& AState, const QString& AWhat);

// What the end of the dump cut short: measurement AMeasNr, or a record read
// after it (the GPS recorder's), whose measurement stands.
enum class TDumpCutUnit { Measurement, RecordAfterMeasurement };
// The notice of a dump (ADumpPath) that ends at line ALine inside the part
// AWhat ("frame", "GPS record") of measurement AMeasNr: that unit was not
// converted, the ones before it were. Every converter says it in these
// words. ACutLastLine: the dump's last line without its line end, when the
// end is there; the dump then ends on the line after ALine, and says why.
// The refusal of a dump (ADumpPath) that ends, after AValues values, before
// its first measurement is complete; every converter says it in these words.
QString FirstMeasurementCutError(const QString& ADumpPath, int AValues);
QString DumpEndsNotice(const QString& ADumpPath, qint64 ALine, const QString& AWhat, int AMeasNr,
                       const QByteArray& ACutLastLine, TDumpCutUnit AUnit = TDumpCutUnit::Measurement);

// ECG burst length of the heart-rate types' millisecond interval.
constexpr int HeartBurst = 600;

// Chunked saving of the stationary recorders (the data set keeps these).
inline int& ChunkLimit() { return DataChunkRows(); }
inline bool& ChunkFull() { return DataChunkFull(); }
inline bool& ChunkAppend() { return DataAppendMode(); }

// Recorder-version flags the link sets when it identifies the recorder.
// Type 3 with two memory banks (firmware above 29, sub-type 1 active).
bool DoubleMemoryOption();
// Type 0 from firmware 22: two-value frames.
bool LateFirmwareFrames();
// Type 5 from firmware 20 (or serial 10620): conductivity bins read as 4095 - value.
bool InvertedConductivity();

#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

#include "conversion/pass_state.h"
#include "data/data_set.h"
#include "foundation/logger_type.h"
#include "foundation/out_of_range.h"

class IConversionReporter;
class TCurrentLogger;
class TResultRun;

// The data kinds of a conversion, in the order of the data set slots.
enum TDataKind : uint8_t { dkBPD = 0, dkVOH, dkDAT, dkDAB, dkUPD, dkCBT, dkTNR, dkACC, dkACT, dkDAX };
constexpr int DataKindCount = 10;
extern const std::array<const char*, DataKindCount> DataKindNames;
// One data set per data kind the recorder type lists; null elsewhere.
using TDataSets = std::array<std::unique_ptr<TData>, DataKindCount>;

// The parameters of a conversion (those of Convert).
struct TConvertParameters {
    QString APath;                   // the data file; every output takes its name
    bool AIsReconvert = false;
    bool AOffsetAdjustTemp = false;  // apply the user's offsets ...
    bool AOffsetAdjustPress = false;
    bool AOffsetAdjustTi = false;
    bool AOffsetAdjustLight = false;
    bool AOffsetAdjustLoadCell = false;
    bool AOffsetAdjustCond = false;
    bool ALinearCorrectionT = false;   // linear estimation outside the calibration range
    bool ALinearCorrectionTi = false;
    QString ATestFile;               // dump to convert; empty: APath with "DAD"
    bool AShowWorkingForm = false;   // progress to the reconversion form
    // The run of the job this conversion is a step of (a reconversion),
    // which its results join; null: the conversion is a run of its own.
    TResultRun* Run = nullptr;
    // The put-back of a run that did not end, just before this conversion
    // (its own, or its job's), could not bring every earlier result back:
    // a refusal then may not say the earlier results are kept.
    bool EarlierResultsPartial = false;
};

// What a run refused before it changed anything says of the earlier
// results: "the earlier results are kept", or, after a put-back that could
// not bring them all back (APartial), that they are as that put-back left
// them (the put-back's own message says what is gone). AUndone: the run,
// undone, whose undo left earlier results in their set-aside copies: that
// is said instead.
QString EarlierResultsFate(bool APartial, const TResultRun* AUndone = nullptr);
// The conversion's error when its run could not stand (ARunError, from
// Stand) and was undone instead: where the earlier results are, and the
// end of the conversion.
QString RunDoesNotStandText(const QString& ARunError, bool APartial, const TResultRun& AUndone);

// The out-of-range records a conversion fills; the caller reads them after.
struct TConvertOOR {
    TOOR& OOR_Temp;
    TOOR& OOR_Press;
    TOOR& OOR_Ti;
    TOOR& OOR_Cond;
    TOOR& OOR_Light;
    TOORArray& OOR_Angle;
};

// The stationary recorders: their rows go to data sets only, saved in chunks.
bool IsStationaryType(TLoggerType AType);
// The decoder kind (1..28) of the current recorder (CurrentLogger, its
// sub-type and the version flags of the link).
uint8_t SelectDecoderKind();

// One pass over the dump: set-up, frame loop, end. Created by the conversion
// driver for each conversion; the record decoders receive it and reach the
// parameters, the data sets, the shared state (S, and through it the dump
// readers S.Dump and the text outputs S.Files) and the reporter from it.
// Work a decoder family hands to a thread of its own while the frame loop
// reads on. Until Finish returns, that thread alone adds the family's rows
// and writes the files it was given; the pass finishes it when the loop
// ends, before anything reads the rows. A pass that ends by an error or a
// cancel drops the work left.
class TPassWorker {
public:
    virtual ~TPassWorker() = default;
    // Waits until every piece of work handed over is done; raises the
    // thread's first failure.
    virtual void Finish() = 0;
};

class TConversionPass {
public:
    TConversionPass(const TConvertParameters& AParameters, const TConvertOOR& AOOR, TDataSets& ADataSets,
                    IConversionReporter& AReporter);
    TConversionPass(const TConversionPass&) = delete;
    TConversionPass& operator=(const TConversionPass&) = delete;
    ~TConversionPass();

    // Runs the pass. True when the frame loop was entered and ended
    // (PassCompleted); false when the set-up stopped (its message was shown).
    // File and dump errors raise; the caller closes the outputs.
    bool ConvertPass();

    // ---- The conversion's parameters, data sets and state
    const TConvertParameters& Parameters;
    const bool AIsReconvert;
    TOOR& OOR_Temp;
    TOOR& OOR_Press;
    TOOR& OOR_Ti;
    TOOR& OOR_Cond;
    TOOR& OOR_Light;
    TOORArray& OOR_Angle;
    TDataSets& DataSets;
    TPassState& S;
    IConversionReporter& Reporter;
    const TCurrentLogger& Logger;
    const TLoggerType Type;
    const uint8_t Firmware;

    // The data set of a kind, or null.
    TData* DataSet(TDataKind AKind) const { return DataSets[AKind].get(); }

    // ---- Steps shared with the decoders
    // Flushes every data set to its file and empties it (stationary types).
    void FlushDataSets();
    // Reports measurement ACount as progress once.
    void ReportProgress(int ACount);
    // The records from the current dump line on have no layout to be read
    // by (AWhy, about the current interval): the pass ends there and says
    // so rather than end as if the dump were complete. False.
    bool EndAtUnreadableRecords(const QString& AWhy);
    // The memory page-end check of this recorder type and firmware (a
    // decoder that reads a second frame runs it in between).
    TPageEndCheck PageEndCheck() const;

    // The decoder family's worker of this pass, or null (see TPassWorker).
    std::unique_ptr<TPassWorker> Worker;

private:
    // Set-up steps; false stops the pass.
    bool SetUp();
    void SelectOORDetectionMethod();
    void SetUpTimeStamps();
    bool LoadCalibration();
    void FitEstimationLines();
    bool CheckDecoderInstalled();
    QString DumpName();
    void WriteHeaders();
    bool CreateExtraFiles();
    void ResetCounters();
    void DecodeAllItcv();
    void DecodeAllActivityBursts();

    // Frame loop.
    void FrameLoop();
    bool Turn();
    bool ReadLogicFlagsByte();
    bool ReadFrame();
    bool UnpackFrame();
    bool FirstTemperatureDue() const;
    bool Dispatch();
    // A turn that ended with its decoder: the measurements whose records
    // were finished, unless a record is still open.
    void TurnFinished();
    // A record begun but not finished (the first frames of a CTD record).
    bool RecordOpen() const;
    // Slots of the current logic block before the first one whose record
    // the flags byte announced but the dump does not hold; -1 when none.
    int MissingLogicRecord() const;
    void AfterDecoder();

    // End of the pass.
    void EndOfPass();
    bool RamTailDue() const;
    // Decides whether the dump ended inside a record (inside a value,
    // a frame or between the frames of a record) and which measurement that
    // cut; sets CutMeasNr and CutNotice.
    void DecideCut();
    void CheckDumpAgainstMemory();
    void AppendRamTailTemperature();
    void AppendRamTailConductivity();
    void WriteClosingOORCounts();

    bool TypeIn(std::initializer_list<int> ATypes) const;

    // What the frame loop asks of the recorder's type, firmware and
    // variant on every frame: none of it changes during a pass, so it is
    // worked out once, after the set-up.
    struct TFrameRules {
        bool PrimarySecondary = false;  // frames alternate primary and secondary layouts
        bool HeartType = false;
        bool LogicBlocks = false;       // logic records come in blocks behind a flags byte
        bool LogicIndexCycles = false;  // the logic index steps after each decoder
        bool EchoesFrames = false;      // the pass writes the frame's .DAC line
        bool Stationary = false;
        bool DoubleMemory = false;
        bool WordFrames = false;        // frames of one little-endian word
        bool SubSupported = false;
        bool SubActive = false;
        uint8_t SubIndex = 0;
        bool TiltComp = false;
        bool RecordReading = false;
        bool NoFirstTemperature = false;  // the type never converts a first temperature
        TPageEndCheck PageEnd = TPageEndCheck::None;
    };
    void SetFrameRules();
    TFrameRules R;

    // A step this build cannot perform yet: reports it and stops the pass.
    bool NotAvailable(const QString& AStep);

    int FLastProgress = -1;
    bool FStopped = false;  // a step this build cannot perform, or the user, stopped the pass
    bool FLastTurnFailed = false;  // the last turn's record was not finished
    bool FUnreadable = false;      // the pass ended at records without a layout
    bool FRangeEnded = false;      // a reconversion range ended the pass inside the dump
};

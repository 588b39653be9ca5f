#include "decoders/activity_g2_decoders.h"

#include <pthread.h>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <array>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "conversion/activity_levels.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "decoders/temperature_decoders.h"  // PrepareDataSetRows
#include "conversion/conversion_reporter.h"
#include "conversion/decoder_table.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "data/data_set.h"
#include "decoders/heart_activity_decoders.h"
#include "decoders/heart_decoders.h"
#include "decoders/heart_quality_filter.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_features.h"

namespace {

// Nothing in the program changes the bound of the offset the EA correction removes.
constexpr uint16_t EaCorrectionLimit = 20;
constexpr int SummaryBytes = 18;
constexpr double MsPerDay = 86400000.0;

// The date-time texts of the samples 1..Samples-1 of a minute, one after
// the other in Block: each is the record's head (its date and "hh:mm:",
// HeadLength bytes) and the sample's seconds. The seconds stay from record
// to record; a record writes its head into each text. Also the samples'
// milliseconds after the minute's start.
struct TSampleSeconds {
    int Samples = 0;
    char Point = 0;
    size_t HeadLength = 0;
    std::string Block;
    std::vector<uint32_t> Starts;  // text of sample k: Starts[k - 1] .. Starts[k]
    std::vector<int> Ms;           // of sample k at k (0 for sample 0)
};

// A record's date and time as Latin-1 bytes, one blank between; its first
// HeadLength bytes (the date, the blank and "hh:mm:") head the texts of the
// record's later samples.
struct TRecordStamp {
    std::string Text;
    size_t HeadLength = 0;
    std::string_view Head() const { return std::string_view(Text).substr(0, HeadLength); }
};

// Whether an interval saves its activity buffer and how many axis samples a
// minute it holds: settings of the pass, looked up at an interval's first
// record rather than at every record.
struct TIntervalBurst {
    bool Known = false;
    bool Saved = false;
    uint16_t Samples = 0;
};

class TG2Worker;

struct TG2State {
    std::vector<uint8_t> Record;  // the bytes of one record, reused
    TRecordStamp Stamp;           // the texts of the record's time, reused
    TSampleSeconds Seconds;
    std::array<TIntervalBurst, 256> Bursts;  // by interval index
    // The pass's worker (WorkerOf) as the pass holds it, and as ours.
    const void* WorkerBase = nullptr;
    TG2Worker* Worker = nullptr;
};

TG2State& state()
{
    static TG2State s;
    return s;
}

void ResetPass()
{
    state().Bursts = {};
    state().WorkerBase = nullptr;
    state().Worker = nullptr;
    ResetTiltConversion();
    const TAxisWords& spans = TiltAxisScale();
    if (spans[0] == 0 || spans[1] == 0 || spans[2] == 0)
        ComputeAxisCentersAndSpans();
}

TIntervalFeatures CurrentRow()
{
    const uint8_t index = ConvIntervalIndex();
    if (index < 1 || index > 7)
        return TIntervalFeatures();
    return IntervalFeatures()[static_cast<size_t>(index - 1)];
}

uint16_t WordAt(const uint8_t* b) { return static_cast<uint16_t>(b[0] + 256 * b[1]); }

float SingleAt(const uint8_t* b)
{
    uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The summary values as the rows take them.
struct TSummaryValues {
    TActivitySummary S;
    int VarI = 0, SkewI = 0, KurtI = 0;
    int Cat = 0;
};

TSummaryValues SummaryValues(const uint8_t* b, bool ACorrect, uint16_t ASamples)
{
    TSummaryValues v;
    v.S = ReadActivitySummary(b);
    if (ACorrect)
        CorrectExternalAcceleration(v.S, ASamples, EaCorrectionOn());
    v.VarI = static_cast<int>(std::trunc(v.S.Var));
    v.SkewI = static_cast<int>(std::trunc(v.S.Skew));
    v.KurtI = static_cast<int>(std::trunc(v.S.Kurt));
    v.Cat = ActivityLevels().Category(v.S.Var);
    return v;
}

// The start of the minute that holds AWhen, in milliseconds after the
// start of its day ADay. The milliseconds of a day are whole numbers far
// below 2^53: their remainder in integers is fmod's, exactly.
double MinuteStartMs(double ADay, TDateTime AWhen)
{
    const double msOfDay = std::round((AWhen - ADay) * MsPerDay);
    if (!(msOfDay >= 0 && msOfDay <= MsPerDay))
        return msOfDay - std::fmod(msOfDay, 60000.0);
    const auto ms = static_cast<int64_t>(msOfDay);
    return static_cast<double>(ms - ms % 60000);
}

// ---- The worker of a pass

// The rows of these tags and the conversion of their axis samples (with the
// .A90 rows) are handed, in the order the records give them, to three
// threads of the pass while the next records are read: the axis samples are
// most of a full memory's work. A batch passes the three in turn. The first
// converts the samples (the tilt state, the remembered roll and the axis
// statistics see them in order), the second adds every row of these records
// to the data sets, so each set gets its rows in the order the records made
// them, and the third writes the samples' .A90 rows.
enum class TG2OpKind : uint8_t {
    Row,              // a row whose values are known
    Sample,           // an axis sample converted, then its rows when due
    TiltRows,         // the TNR and ACC rows of the last sample converted
    FullActivityRow,  // the record's ACT row: temperature, variance, category and the last sample's values
};

// What the rows take of a converted sample.
struct TG2SampleValues {
    double LengthMg, LengthOut, AccX, AccY, AccZ, Activity;
    int32_t MgX, MgY, MgZ, RawLength;
    int32_t AxisXInt, AxisYInt, AxisZInt, ExternalAcceleration;
};

// The values of a row: a null is flagged in Nulls (bit j for value j).
struct TG2RowValues {
    double Values[11];
    uint16_t Nulls;
    uint8_t Count;
};

// Kept small: the reading thread writes every operation and both threads
// of the worker read it.
struct TG2Op {
    TG2OpKind What;
    uint8_t Set;          // Row: the data kind
    bool SampleRows;      // Sample: the sample's rows follow
    uint16_t X, Y, Z;     // Sample: raw axis words, as the DAB row shows them
    int MeasNr;
    TDateTime When;
    TTiltSampleContext Context;  // Sample
    uint32_t TextAt, TextLength;  // Sample: its date-time text in the batch's text
    union {
        TG2RowValues Row;  // Row; FullActivityRow: temperature, variance, category
        struct {
            TG2SampleValues Converted;  // filled by the conversion
            TA90Angles Angles;          // the .A90 row's numbers, when Context.InRange
        } Sample;
    };
};

// A batch's operations live in slots that are reused from batch to batch:
// each operation sets every field its kind reads.
struct TG2Batch {
    std::vector<TG2Op> Slots;
    size_t Used = 0;
    int Pending = 0;   // the threads still to take it after its conversion
    std::string Text;  // the samples' date-time texts
    std::span<TG2Op> Ops() { return {Slots.data(), Used}; }
    std::span<const TG2Op> Ops() const { return {Slots.data(), Used}; }
    void Clear()
    {
        Used = 0;
        Text.clear();
    }
};

class TG2Worker final : public TPassWorker {
    static constexpr size_t kBatchOps = 1024;
    static constexpr int kMaxInFlight = 8;  // batches handed over and not yet done
    // The converting thread, then three that take each converted batch side
    // by side: the rows of two groups of data sets, and the .A90 rows.
    enum { kConvert = 0, kRowsA = 1, kRowsB = 2, kAngles = 3, kStages = 4 };

public:
    TG2Worker(TConversionPass& APass, bool AHeart) : P(APass), Heart(AHeart)
    {
        FFilling = NewBatch();
        for (int i = 0; i < kStages; ++i)
            FStage[i].Thread = std::thread([this, i] {
                static const char* const names[kStages] = {"samples", "sample-rows", "sample-rows", "sample-angles"};
                pthread_setname_np(pthread_self(), names[i]);
                Run(i);
            });
    }
    ~TG2Worker() override { Stop(); }

    // ---- The reading thread
    TG2Op& Next()
    {
        if (FFilling->Used >= kBatchOps)
            Submit();
        return FFilling->Slots[FFilling->Used++];
    }
    void Row(TDataKind AKind, int AMeasNr, TDateTime AWhen, std::initializer_list<TRowValue> AValues)
    {
        TG2Op& op = Next();
        op.What = TG2OpKind::Row;
        op.Set = AKind;
        op.MeasNr = AMeasNr;
        op.When = AWhen;
        SetValues(op.Row, AValues);
    }
    // A sample whose text the caller appends to Text() after this call.
    TG2Op& Sample(const TTiltSampleContext& AContext, uint16_t AX, uint16_t AY, uint16_t AZ)
    {
        TG2Op& op = Next();
        op.What = TG2OpKind::Sample;
        op.SampleRows = false;
        op.Context = AContext;
        op.X = AX;
        op.Y = AY;
        op.Z = AZ;
        op.TextAt = static_cast<uint32_t>(FFilling->Text.size());
        return op;
    }
    std::string& Text() { return FFilling->Text; }
    // The operations that still go to the batch being filled.
    size_t Room() const { return kBatchOps - FFilling->Used; }
    void TiltRows(int AMeasNr, TDateTime AWhen)
    {
        TG2Op& op = Next();
        op.What = TG2OpKind::TiltRows;
        op.MeasNr = AMeasNr;
        op.When = AWhen;
    }
    void FullActivityRow(int AMeasNr, TDateTime AWhen, TRowValue ATemp, double AVar, int ACat)
    {
        TG2Op& op = Next();
        op.What = TG2OpKind::FullActivityRow;
        op.MeasNr = AMeasNr;
        op.When = AWhen;
        SetValues(op.Row, {ATemp, AVar, ACat});
    }

    void Finish() override
    {
        if (FFilling->Used > 0)
            Submit();
        std::unique_lock<std::mutex> lock(FLock);
        FIdle.wait(lock, [this] { return FInFlight == 0; });
        RaiseFailure();
    }

private:
    static void SetValues(TG2RowValues& ARow, std::initializer_list<TRowValue> AValues)
    {
        const size_t n = std::min(AValues.size(), std::size(ARow.Values));
        ARow.Nulls = 0;
        for (size_t j = 0; j < n; ++j) {
            const TRowValue& v = AValues.begin()[j];
            ARow.Values[j] = v.value_or(0);
            if (!v)
                ARow.Nulls = static_cast<uint16_t>(ARow.Nulls | 1u << j);
        }
        ARow.Count = static_cast<uint8_t>(n);
    }

    struct TStage {
        std::deque<TG2Batch*> Queue;
        std::condition_variable Wake;
        std::thread Thread;
    };

    TG2Batch* NewBatch()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        if (!FFree.empty()) {
            TG2Batch* batch = FFree.back();
            FFree.pop_back();
            batch->Clear();
            return batch;
        }
        FAll.push_back(std::make_unique<TG2Batch>());
        FAll.back()->Slots.resize(kBatchOps);
        return FAll.back().get();
    }
    void Submit()
    {
        {
            std::unique_lock<std::mutex> lock(FLock);
            RaiseFailure();
            // A worker that falls behind holds the reading back rather than
            // have the batches pile up in memory.
            FIdle.wait(lock, [this] { return FInFlight < kMaxInFlight || FFailure; });
            RaiseFailure();
            ++FInFlight;
            FStage[kConvert].Queue.push_back(FFilling);
        }
        FStage[kConvert].Wake.notify_one();
        FFilling = NewBatch();
    }
    // Under FLock.
    void RaiseFailure()
    {
        if (FFailure)
            std::rethrow_exception(FFailure);
    }

    void Run(int AStage)
    {
        TStage& stage = FStage[AStage];
        for (;;) {
            TG2Batch* batch = nullptr;
            bool failed = false;
            {
                std::unique_lock<std::mutex> lock(FLock);
                stage.Wake.wait(lock, [&] { return FStopping || !stage.Queue.empty(); });
                if (FStopping)
                    return;
                batch = stage.Queue.front();
                stage.Queue.pop_front();
                failed = static_cast<bool>(FFailure);
            }
            std::exception_ptr failure;
            if (!failed) {
                try {
                    switch (AStage) {
                    case kConvert:
                        Convert(*batch);
                        break;
                    case kRowsA:
                        AddRows(*batch, FLastA, true);
                        break;
                    case kRowsB:
                        AddRows(*batch, FLastB, false);
                        break;
                    default:
                        WriteAngleRows(*batch);
                        break;
                    }
                } catch (...) {
                    failure = std::current_exception();
                }
            }
            {
                const std::lock_guard<std::mutex> lock(FLock);
                if (failure && !FFailure)
                    FFailure = failure;
                if (AStage == kConvert) {
                    batch->Pending = kStages - 1;
                    for (int next = kConvert + 1; next < kStages; ++next)
                        FStage[next].Queue.push_back(batch);
                } else if (--batch->Pending == 0) {
                    FFree.push_back(batch);
                    --FInFlight;
                }
            }
            if (AStage == kConvert)
                for (int next = kConvert + 1; next < kStages; ++next)
                    FStage[next].Wake.notify_one();
            FIdle.notify_all();
        }
    }

    // The first thread: the samples in order.
    void Convert(TG2Batch& ABatch)
    {
        TTiltResult& R = FTilt;
        // The settings hold still during a pass: read once a batch, not per sample.
        const TTiltSampleSetup setup = TiltSampleSetup(P);
        const TTiltLast& last = TiltLast();  // the sample just converted
        for (TG2Op& op : ABatch.Ops()) {
            if (op.What != TG2OpKind::Sample)
                continue;
            const std::string_view text(ABatch.Text.data() + op.TextAt, op.TextLength);
            ConvertTiltSample(P, setup, op.Context, op.X, op.Y, op.Z, R, text, &op.Sample.Angles);
            // The components in mg are the integers the TNR row shows
            // (TTiltResult keeps them as doubles of the same value).
            TG2SampleValues& v = op.Sample.Converted;
            v.LengthMg = R.LengthMg;
            v.LengthOut = R.LengthOut;
            v.AccX = R.AccX;
            v.AccY = R.AccY;
            v.AccZ = R.AccZ;
            v.MgX = last.XMg;
            v.MgY = last.YMg;
            v.MgZ = last.ZMg;
            v.Activity = R.Activity;
            v.RawLength = last.RawLength;
            v.AxisXInt = R.AxisXInt;
            v.AxisYInt = R.AxisYInt;
            v.AxisZInt = R.AxisZInt;
            v.ExternalAcceleration = R.ExternalAcceleration;
        }
    }

    // The rows' threads: each adds the rows of its group of data sets in
    // order (the DAT, DAB and ACT rows, or the TNR and ACC rows); the tilt
    // rows of a record take the last sample converted before them. The
    // values go to the sets as plain numbers with a mask of the Null ones.
    static bool InGroupA(TDataKind AKind) { return AKind != dkTNR && AKind != dkACC; }
    void AddRows(const TG2Batch& ABatch, TG2SampleValues& ALast, bool AGroupA)
    {
        // The group's sets, looked up once for the batch.
        std::array<TData::TRowRun, DataKindCount> runs;
        for (int k = 0; k < DataKindCount; ++k)
            if (InGroupA(static_cast<TDataKind>(k)) == AGroupA)
                runs[static_cast<size_t>(k)] = TData::TRowRun(P.DataSet(static_cast<TDataKind>(k)));
        TData::TRowRun& dab = runs[dkDAB];
        TData::TRowRun& act = runs[dkACT];
        // The last sample converted is read where it lies in the batch and
        // kept only at the batch's end, for the rows of the next one.
        const TG2SampleValues* last = &ALast;
        for (const TG2Op& op : ABatch.Ops()) {
            const TG2SampleValues& v = *last;
            const auto measNr = static_cast<uint32_t>(op.MeasNr);
            switch (op.What) {
            case TG2OpKind::Row:
                if (TData::TRowRun& run = runs[op.Set])
                    run.Add(measNr, op.When, op.Row.Values, op.Row.Count, op.Row.Nulls);
                break;
            case TG2OpKind::Sample: {
                last = &op.Sample.Converted;
                if (!op.SampleRows)
                    break;
                if (!AGroupA) {
                    AddTiltRows(runs, *last, measNr, op.When);
                    break;
                }
                if (dab) {
                    // The summary's seven columns (and the heart word) are Null.
                    const double raw[11] = {0, 0, 0, 0, 0, 0, 0, double(op.X), double(op.Y), double(op.Z), 0};
                    dab.Add(measNr, op.When, raw, Heart ? 11 : 10, Heart ? 0x47Fu : 0x7Fu);
                }
                if (act)
                    AddActivityRow(act, *last, measNr, op.When, nullptr, 0x7u);
                break;
            }
            case TG2OpKind::TiltRows:
                if (!AGroupA)
                    AddTiltRows(runs, v, measNr, op.When);
                break;
            case TG2OpKind::FullActivityRow:
                if (act)
                    AddActivityRow(act, v, measNr, op.When, op.Row.Values, op.Row.Nulls & 0x7u);
                break;
            }
        }
        if (last != &ALast)
            ALast = *last;
    }
    // The ACT row of a sample: temperature, variance and category (from
    // ASummary, or Null) and the sample's values.
    static void AddActivityRow(TData::TRowRun& AAct, const TG2SampleValues& v, uint32_t AMeasNr, TDateTime AWhen,
                               const double* ASummary, uint32_t ANulls)
    {
        const double row[8] = {ASummary ? ASummary[0] : 0, ASummary ? ASummary[1] : 0, ASummary ? ASummary[2] : 0,
                               double(v.MgX), double(v.MgY), double(v.MgZ), v.Activity,
                               double(v.ExternalAcceleration)};
        AAct.Add(AMeasNr, AWhen, row, 8, ANulls);
    }
    static void AddTiltRows(std::array<TData::TRowRun, DataKindCount>& ARuns, const TG2SampleValues& v,
                            uint32_t AMeasNr, TDateTime AWhen)
    {
        if (TData::TRowRun& tnr = ARuns[dkTNR]) {
            const double row[8] = {v.LengthMg, double(v.RawLength), double(v.MgX), double(v.MgY),
                                   double(v.MgZ), double(v.AxisXInt), double(v.AxisYInt), double(v.AxisZInt)};
            tnr.Add(AMeasNr, AWhen, row, 8, 0);
        }
        if (TData::TRowRun& acc = ARuns[dkACC]) {
            const double row[4] = {v.LengthOut, v.AccX, v.AccY, v.AccZ};
            acc.Add(AMeasNr, AWhen, row, 4, 0);
        }
    }
    // The third thread: the .A90 rows of the samples in order.
    void WriteAngleRows(const TG2Batch& ABatch)
    {
        for (const TG2Op& op : ABatch.Ops())
            if (op.What == TG2OpKind::Sample && op.Context.InRange)
                WriteA90Row(P, FAngleLine, op.Context.MeasNr,
                            std::string_view(ABatch.Text.data() + op.TextAt, op.TextLength), op.Sample.Angles);
    }
    void Stop()
    {
        {
            const std::lock_guard<std::mutex> lock(FLock);
            FStopping = true;
        }
        for (TStage& stage : FStage) {
            stage.Wake.notify_all();
            if (stage.Thread.joinable())
                stage.Thread.join();
        }
    }

    TConversionPass& P;
    const bool Heart;
    TTiltResult FTilt;                                // the converting thread's: the last sample
    TG2SampleValues FLastA{}, FLastB{};               // each rows' thread's: the last sample converted
    std::string FAngleLine;                           // the angle thread's room for a row
    TG2Batch* FFilling = nullptr;                     // the reading thread's
    std::vector<std::unique_ptr<TG2Batch>> FAll;      // every batch made
    std::mutex FLock;
    std::condition_variable FIdle;  // a batch is done
    TStage FStage[kStages];
    std::vector<TG2Batch*> FFree;
    int FInFlight = 0;
    bool FStopping = false;
    std::exception_ptr FFailure;
};

// The worker of this pass, made at its first record. The pass's state
// remembers it: every record asks for it.
TG2Worker& WorkerOf(TConversionPass& APass, bool AHeart)
{
    TG2State& st = state();
    if (st.Worker && APass.Worker.get() == st.WorkerBase)
        return *st.Worker;
    if (auto* worker = dynamic_cast<TG2Worker*>(APass.Worker.get())) {
        st.WorkerBase = APass.Worker.get();
        st.Worker = worker;
        return *worker;
    }
    if (APass.Worker)
        APass.Worker->Finish();
    auto worker = std::make_unique<TG2Worker>(APass, AHeart);
    TG2Worker& ref = *worker;
    APass.Worker = std::move(worker);
    return ref;
}

// ASize bytes from AFrom to ATo: a head of a sample's text, mostly 15
// bytes, takes two overlapping 8-byte moves.
inline void CopyShort(char* ATo, const char* AFrom, size_t ASize)
{
    if (ASize < 8 || ASize > 16) {
        std::memcpy(ATo, AFrom, ASize);
        return;
    }
    uint64_t first, last;
    std::memcpy(&first, AFrom, 8);
    std::memcpy(&last, AFrom + ASize - 8, 8);
    std::memcpy(ATo, &first, 8);
    std::memcpy(ATo + ASize - 8, &last, 8);
}

// A text of the conversion clock appended as Latin-1 bytes (what cannot be
// written so becomes '?', as QString::toLatin1 has it).
void AppendLatin1(std::string& AOut, QStringView AText)
{
    const size_t at = AOut.size();
    AOut.resize(at + static_cast<size_t>(AText.size()));
    char* out = AOut.data() + at;
    for (const QChar c : AText)
        *out++ = c.unicode() <= 0xFF ? static_cast<char>(c.unicode()) : '?';
}

// The seconds of a sample's time text (SampleSecondsText) appended as bytes.
void AppendSampleSeconds(std::string& AText, int AIndex, int ASamples, char ADecimalPoint)
{
    const int m = SampleMilliseconds(AIndex, ASamples);
    char digits[16];
    const int seconds = m / 1000;
    if (seconds < 10)
        AText += '0';
    AText.append(digits, std::to_chars(digits, digits + sizeof digits, seconds).ptr);
    if (ASamples > 60) {
        const int ms = m % 1000;
        AText += ADecimalPoint;
        if (ms < 100)
            AText += '0';
        if (ms < 10)
            AText += '0';
        AText.append(digits, std::to_chars(digits, digits + sizeof digits, ms).ptr);
    }
}

class TG2Decoder {
public:
    explicit TG2Decoder(TConversionPass& APass)
        : P(APass), S(APass.S), St(state()), Row(CurrentRow()),
          Heart(APass.Type == TavikTarvoHrtActNr || APass.Type == TavikKestoHrtActG2Nr), W(WorkerOf(APass, Heart))
    {
    }

    // Kinds 24 and 27.
    bool ActivityRecord()
    {
        if (S.MeasNr == 0)
            return FirstRecord();
        if (Row.SecondaryOn && !S.ActCycleEndFrame)
            return TemperatureRecord(false);
        if (BufferSaved())
            return BufferRecord(false, false);
        return PlainRecord(false, false);
    }

    // Kind 25.
    bool HeartActivityRecord()
    {
        if (S.MeasNr == 0)
            return FirstRecord();
        const bool saved = Row.SaveBuffer != 0;
        switch (Row.SelectionByte) {
        case 3:
            return saved ? HeartBurstRecord() : HeartRecord();
        case 5:
            return BufferSaved() ? BufferRecord(true, false) : PlainRecord(true, false);
        case 7:
            if (saved)
                return BufferSaved() ? SummaryBurstRecord(true) : SummaryBurstRecord(false);
            return BufferSaved() ? BufferRecord(true, true) : PlainRecord(true, true);
        case 65:
            return TemperatureRecord(true);
        default:
            break;
        }
        // No record layout for this channel code: the rest of the dump cannot be read.
        return P.EndAtUnreadableRecords(
            QStringLiteral("whose channel code %1 has no record layout").arg(Row.SelectionByte));
    }

private:
    TConversionPass& P;
    TPassState& S;
    TG2State& St;
    const TIntervalFeatures Row;
    const bool Heart;  // types 38 and 41: heart columns present
    TG2Worker& W;
    TTiltSampleContext FContext;  // SampleContext
    bool FContextMade = false;

    struct THeartValues {
        TRowValue Word;  // Null when the record holds no heart group
        uint16_t Rate = 0, QI = 0;
        TRowValue FilteredHR, FilteredQI;
    };

    // The activity buffer settings of the interval in force.
    const TIntervalBurst& IntervalBurst()
    {
        TIntervalBurst& burst = St.Bursts[ConvIntervalIndex()];
        if (!burst.Known) {
            burst.Saved = IsActBufferSaved();
            burst.Samples = GetActBurstSampleCount();
            burst.Known = true;
        }
        return burst;
    }
    bool BufferSaved() { return IntervalBurst().Saved; }
    uint16_t BurstSamples() { return IntervalBurst().Samples; }

    // ---- Reading
    bool Read(int ACount, const char* AWhat)
    {
        if (St.Record.size() < static_cast<size_t>(ACount))
            St.Record.resize(static_cast<size_t>(ACount));
        if (S.Dump.ReadDadValues(St.Record.data(), static_cast<uint16_t>(ACount)))
            return true;
        ReportRecordCutShort(P, QString::fromLatin1(AWhat));
        return false;
    }
    const uint8_t* Bytes() const { return St.Record.data(); }

    void Next() { NextMeasurement(S.MeasNr, true, true); }
    bool InRange() { return IsInConvertRange(P); }

    void Temperature(uint16_t ARaw)
    {
        S.RawTemp = ARaw;
        ConvertFirstTemperature(P);
    }
    // Temperature and heart group: temperature low nibble, heart word high nibble.
    void TempHeartGroup(const uint8_t* b, bool AFirst, THeartValues& H)
    {
        Temperature(static_cast<uint16_t>((b[2] & 0x0F) * 256 + b[0]));
        const uint16_t word = static_cast<uint16_t>((b[2] >> 4) * 256 + b[1]);
        H.Word = word;
        H.Rate = HeartRateOf(word);
        H.QI = HeartQualityOf(word);
        if (AFirst)
            TQIFilter::First(P.AIsReconvert, H.Rate, H.QI, H.FilteredHR, H.FilteredQI);
        else
            TQIFilter::Other(P.AIsReconvert, H.Rate, H.QI, H.FilteredHR, H.FilteredQI);
    }
    // The valid-record test of the records with a summary.
    void ValidRecordTest()
    {
        if (S.Dump.FrameHasData && SkipInvalidMeasurements())
            S.Dump.FrameHasData = S.RawTemp <= 4095;
    }
    void AxisWords(const uint8_t* b, bool AExchange)
    {
        const uint16_t x = static_cast<uint16_t>(WordAt(b) + 4096);
        const uint16_t y = static_cast<uint16_t>(WordAt(b + 2) + 4096);
        S.RawAxisX = AExchange ? y : x;
        S.RawAxisY = AExchange ? x : y;
        S.RawAxisZ = static_cast<uint16_t>(WordAt(b + 4) + 4096);
    }
    bool ExchangeXY() const { return !Heart && P.Type == TavikQuelpActNr && P.Firmware < 4; }

    // ---- Rows
    void Add(TDataKind AKind, TDateTime AWhen, std::initializer_list<TRowValue> AValues)
    {
        if (P.DataSet(AKind))
            W.Row(AKind, S.MeasNr, AWhen, AValues);
    }
    void Finish()
    {
        S.LastRowMeasNr = S.MeasNr;
        S.LastRowCount = S.ConvertedCount;
    }
    TRowValue HeartRaw(const THeartValues* H) const { return H ? H->Word : TRowValue(); }

    // Full raw row (with the axis words) or summary raw row, and the summary unit row.
    void SummaryRows(TDateTime AWhen, const TSummaryValues& v, bool AWithAxes, const THeartValues* H)
    {
        const TRowValue x = AWithAxes ? TRowValue(S.RawAxisX) : TRowValue();
        const TRowValue y = AWithAxes ? TRowValue(S.RawAxisY) : TRowValue();
        const TRowValue z = AWithAxes ? TRowValue(S.RawAxisZ) : TRowValue();
        if (Heart) {
            Add(dkDAB, AWhen, {S.RawTemp, v.VarI, v.S.MinEA, v.S.MaxEA, v.S.AvgEA, v.SkewI, v.KurtI, x, y, z,
                               HeartRaw(H)});
            Add(dkDAT, AWhen, {S.Temp, v.S.Var, v.Cat, v.S.MinEA, v.S.MaxEA, v.S.AvgEA, v.S.Skew, v.S.Kurt,
                               H ? H->FilteredHR : TRowValue(), H ? H->FilteredQI : TRowValue()});
        } else {
            Add(dkDAB, AWhen, {S.RawTemp, v.VarI, v.S.MinEA, v.S.MaxEA, v.S.AvgEA, v.SkewI, v.KurtI, x, y, z});
            Add(dkDAT, AWhen, {S.Temp, v.S.Var, v.Cat, v.S.MinEA, v.S.MaxEA, v.S.AvgEA, v.S.Skew, v.S.Kurt});
        }
    }
    void TiltRows(TDateTime AWhen) { W.TiltRows(S.MeasNr, AWhen); }
    void FullActivityRow(TDateTime AWhen, const TSummaryValues& v)
    {
        W.FullActivityRow(S.MeasNr, AWhen, S.Temp, v.S.Var, v.Cat);
    }

    // The sample at b converted on the worker (and its rows added at
    // *ARowsAt when that is given); AText appends its date-time text.
    template <typename TText>
    void QueueSample(const uint8_t* b, bool AExchange, const TTiltSampleContext& AContext, TText AText,
                     const TDateTime* ARowsAt)
    {
        AxisWords(b, AExchange);
        TG2Op& op = W.Sample(AContext, S.RawAxisX, S.RawAxisY, S.RawAxisZ);
        std::string& text = W.Text();
        AText(text);
        op.TextLength = static_cast<uint32_t>(text.size() - op.TextAt);
        if (ARowsAt) {
            op.SampleRows = true;
            op.MeasNr = S.MeasNr;
            op.When = *ARowsAt;
        }
    }

    // The rows of these tags show neither pitch nor roll. The same for
    // every sample of the record (its measurement), so made once.
    const TTiltSampleContext& SampleContext()
    {
        if (!FContextMade) {
            FContext = TiltSampleContext(P);
            FContext.PitchAndRoll = false;
            FContextMade = true;
        }
        return FContext;
    }

    // The record's time as its samples' texts take it (the clock's date
    // text, one blank, its time text), made once for the record.
    const TRecordStamp& RecordStamp()
    {
        const QString& date = StampDateText();
        const QString& time = StampTimeText();
        TRecordStamp& stamp = St.Stamp;
        stamp.Text.clear();
        AppendLatin1(stamp.Text, date);
        stamp.Text += ' ';
        AppendLatin1(stamp.Text, time);
        stamp.HeadLength =
            static_cast<size_t>(date.size()) + 1 + static_cast<size_t>(std::min<qsizetype>(time.size(), 6));
        return stamp;
    }

    // Sample 0 uses the record's time.
    void ConvertSample0(const uint8_t* b, bool AExchange, const TRecordStamp& AStamp)
    {
        QueueSample(
            b, AExchange, SampleContext(), [&](std::string& AText) { AText += AStamp.Text; }, nullptr);
    }
    // Samples 1..n-1 of a record stamped AStamp and AWhen: their seconds
    // replace the record's.
    void LaterSamples(const uint8_t* b, int ASamples, bool AExchange, bool AValid, const TRecordStamp& AStamp,
                      TDateTime AWhen)
    {
        if (ASamples <= 1)
            return;
        const char point = DatFormatOptions().DecimalPointMode != 0 ? '.' : ',';
        // The minute of the record: its own seconds are replaced, not added to.
        const double day = std::floor(AWhen);
        const double minuteMs = MinuteStartMs(day, AWhen);
        const std::string_view head = AStamp.Head();
        TSampleSeconds& seconds = SecondsOf(ASamples, point, head.size());
        for (int k = 1; k < ASamples; ++k)
            CopyShort(seconds.Block.data() + seconds.Starts[static_cast<size_t>(k - 1)], head.data(), head.size());
        const TTiltSampleContext& context = SampleContext();
        const bool rows = InRange() && AValid;
        // The texts go to the batch as one block when its samples all go to
        // the batch being filled.
        std::string& text = W.Text();
        const bool oneBatch = W.Room() >= static_cast<size_t>(ASamples - 1);
        const uint32_t base = static_cast<uint32_t>(text.size());
        if (oneBatch)
            text += seconds.Block;
        for (int k = 1; k < ASamples; ++k) {
            AxisWords(b + 6 * k, AExchange);
            TG2Op& op = W.Sample(context, S.RawAxisX, S.RawAxisY, S.RawAxisZ);
            const uint32_t from = seconds.Starts[static_cast<size_t>(k - 1)];
            op.TextLength = seconds.Starts[static_cast<size_t>(k)] - from;
            if (oneBatch) {
                op.TextAt = base + from;
            } else {
                std::string& into = W.Text();
                op.TextAt = static_cast<uint32_t>(into.size());
                into.append(seconds.Block, from, op.TextLength);
            }
            if (rows) {
                op.SampleRows = true;
                op.MeasNr = S.MeasNr;
                op.When = day + (minuteMs + seconds.Ms[static_cast<size_t>(k)]) / MsPerDay;
            }
        }
    }
    // The texts and milliseconds of the samples of a minute of ASamples
    // samples: the same for every record of an interval, but for the heads.
    TSampleSeconds& SecondsOf(int ASamples, char APoint, size_t AHeadLength)
    {
        TSampleSeconds& c = St.Seconds;
        if (c.Samples != ASamples || c.Point != APoint || c.HeadLength != AHeadLength) {
            c.Samples = ASamples;
            c.Point = APoint;
            c.HeadLength = AHeadLength;
            c.Block.clear();
            c.Starts.assign(1, 0);
            c.Ms.assign(1, 0);
            for (int k = 1; k < ASamples; ++k) {
                c.Block.append(AHeadLength, ' ');
                AppendSampleSeconds(c.Block, k, ASamples, APoint);
                c.Starts.push_back(static_cast<uint32_t>(c.Block.size()));
                c.Ms.push_back(SampleMilliseconds(k, ASamples));
            }
        }
        return c;
    }

    // ---- Records
    bool FirstRecord()
    {
        const int length = Heart ? 45 : 44;
        if (!Read(length, "first record"))
            return false;
        Next();
        const uint8_t* b = Bytes();
        const TSummaryValues v = SummaryValues(b + 24, false, 0);
        THeartValues h;
        if (Heart) {
            TempHeartGroup(b + 42, true, h);
        } else {
            S.RawTemp = WordAt(b + 42);
            ValidRecordTest();
            ConvertFirstTemperature(P);
        }
        const bool valid = Heart || S.Dump.FrameHasData;
        const bool exchange = ExchangeXY();
        const TDateTime when = CurMeasDateTime();
        const TRecordStamp& stamp = RecordStamp();
        ConvertSample0(b, exchange, stamp);
        const bool rows = InRange() && valid;
        if (rows) {
            SummaryRows(when, v, true, Heart ? &h : nullptr);
            TiltRows(when);
            FullActivityRow(when, v);
            Finish();
        }
        // The first record's samples lie at seconds 15, 30 and 45.
        static const char* const seconds[] = {"15", "30", "45"};
        const double day = std::floor(when);
        const double minuteMs = MinuteStartMs(day, when);
        const std::string_view head = stamp.Head();
        const TTiltSampleContext& context = SampleContext();
        for (int k = 1; k <= 3; ++k) {
            const TDateTime at = day + (minuteMs + 15000.0 * k) / MsPerDay;
            QueueSample(
                b + 6 * k, exchange, context,
                [&](std::string& AText) {
                    AText += head;
                    AText += seconds[k - 1];
                },
                rows ? &at : nullptr);
        }
        return true;
    }

    // A temperature word alone. AHeart: the heart tags' record (channel
    // code 65), whose rows have the heart columns and no ACT row.
    bool TemperatureRecord(bool AHeart)
    {
        if (!Read(2, "temperature record"))
            return false;
        Next();
        Temperature(WordAt(Bytes()));
        if (InRange()) {
            const TDateTime when = CurMeasDateTime();
            const TRowValue n;
            if (AHeart) {
                Add(dkDAB, when, {S.RawTemp, n, n, n, n, n, n, n, n, n, n});
                Add(dkDAT, when, {S.Temp, n, n, n, n, n, n, n, n, n});
            } else {
                Add(dkDAB, when, {S.RawTemp, n, n, n, n, n, n, n, n, n});
                Add(dkDAT, when, {S.Temp, n, n, n, n, n, n, n});
                Add(dkACT, when, {S.Temp, n, n, n, n, n, n, n});
            }
            Finish();
        }
        // The activity tags' pass writes the record's .DAC line itself.
        if (AHeart)
            S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    // The summary's temperature word, or the heart group, at AAt.
    void RecordTail(const uint8_t* b, bool AWithHeartGroup, THeartValues& H)
    {
        if (AWithHeartGroup)
            TempHeartGroup(b, false, H);
        else
            S.RawTemp = WordAt(b);
        ValidRecordTest();
        ConvertFirstTemperature(P);
    }

    bool PlainRecord(bool AHeart, bool AWithHeartGroup)
    {
        const bool group = AHeart && AWithHeartGroup;
        if (!Read(group ? 21 : 20, "activity summary record"))
            return false;
        Next();
        const uint8_t* b = Bytes();
        THeartValues h;
        RecordTail(b + SummaryBytes, group, h);
        const TSummaryValues v = SummaryValues(b, true, BurstSamples());
        if (InRange() && S.Dump.FrameHasData) {
            const TDateTime when = CurMeasDateTime();
            SummaryRows(when, v, false, group ? &h : nullptr);
            const TRowValue n;
            Add(dkACT, when, {S.Temp, v.S.Var, v.Cat, n, n, n, n, n});
            Finish();
        }
        return true;
    }

    bool BufferRecord(bool AHeart, bool AWithHeartGroup)
    {
        const bool group = AHeart && AWithHeartGroup;
        const int n = BurstSamples();
        if (!Read(6 * n + (group ? 21 : 20), "activity buffer record"))
            return false;
        Next();
        const uint8_t* b = Bytes();
        THeartValues h;
        RecordTail(b + 6 * n + SummaryBytes, group, h);
        const bool exchange = ExchangeXY();
        const TDateTime when = CurMeasDateTime();
        const TRecordStamp* stamp = n > 0 ? &RecordStamp() : nullptr;
        if (n > 0)
            ConvertSample0(b, exchange, *stamp);
        const TSummaryValues v = SummaryValues(b + 6 * n, true, static_cast<uint16_t>(n));
        const bool valid = S.Dump.FrameHasData;
        if (InRange() && valid) {
            SummaryRows(when, v, n > 0, group ? &h : nullptr);
            if (n > 0) {
                TiltRows(when);
                FullActivityRow(when, v);
            } else {
                const TRowValue z;
                Add(dkACT, when, {S.Temp, v.S.Var, v.Cat, z, z, z, z, z});
            }
            Finish();
        }
        if (n > 1)
            LaterSamples(b, n, exchange, valid, *stamp, when);
        return true;
    }

    bool HeartRecord()
    {
        if (!Read(3, "heart group"))
            return false;
        Next();
        THeartValues h;
        TempHeartGroup(Bytes(), false, h);
        if (InRange())
            HeartRows(h);
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    bool Burst()
    {
        if (S.Dump.ConvertHeartBurst(Row.BigHrBuffer != 0, InRange(), S.MeasNr))
            return true;
        ReportRecordCutShort(P, Row.BigHrBuffer ? QStringLiteral("long ECG burst") : QStringLiteral("ECG burst"));
        return false;
    }

    bool HeartBurstRecord()
    {
        Next();
        if (!Burst() || !Read(3, "heart group"))
            return false;
        THeartValues h;
        TempHeartGroup(Bytes(), false, h);
        if (InRange()) {
            WriteRqiLine(P, S.MeasNr, h.Rate, h.QI);
            HeartRows(h);
        }
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    void HeartRows(const THeartValues& h)
    {
        const TDateTime when = CurMeasDateTime();
        const TRowValue n;
        Add(dkDAB, when, {S.RawTemp, n, n, n, n, n, n, n, n, n, h.Word});
        Add(dkDAT, when, {S.Temp, n, n, n, n, n, n, n, h.FilteredHR, h.FilteredQI});
        Finish();
    }

    // Channel code 7 with the heart buffer saved: the summary (behind the
    // minute's axis samples when the activity buffer is saved too), an ECG
    // burst, the heart group. The rows keep the measurement's own time.
    bool SummaryBurstRecord(bool AWithSamples)
    {
        const int n = AWithSamples ? BurstSamples() : 0;
        if (!Read(6 * n + SummaryBytes, AWithSamples ? "activity buffer record" : "activity summary record"))
            return false;
        const TSummaryValues v = SummaryValues(Bytes() + 6 * n, true, BurstSamples());
        Next();
        const TDateTime when = CurMeasDateTime();
        const TRecordStamp* stamp = n > 0 ? &RecordStamp() : nullptr;
        if (n > 0)
            ConvertSample0(Bytes(), false, *stamp);
        if (!Burst())
            return false;
        std::array<uint8_t, 3> group{};
        if (!S.Dump.ReadDadValues(group.data(), 3)) {
            ReportRecordCutShort(P, QStringLiteral("heart group"));
            return false;
        }
        THeartValues h;
        TempHeartGroup(group.data(), false, h);
        if (InRange()) {
            WriteRqiLine(P, S.MeasNr, h.Rate, h.QI);
            SummaryRows(when, v, n > 0, &h);
            if (n > 0) {
                TiltRows(when);
                FullActivityRow(when, v);
            }
            Finish();
        }
        if (n > 1)
            LaterSamples(Bytes(), n, false, true, *stamp, when);
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

};

}  // namespace

TActivitySummary ReadActivitySummary(const uint8_t* b)
{
    TActivitySummary s;
    s.Var = SingleAt(b);
    s.MinEA = WordAt(b + 4);
    s.MaxEA = WordAt(b + 6);
    s.AvgEA = WordAt(b + 8);
    s.Skew = SingleAt(b + 10);
    s.Kurt = SingleAt(b + 14);
    ZeroInvalidSingle(s.Var);
    ZeroInvalidSingle(s.Skew);
    ZeroInvalidSingle(s.Kurt);
    return s;
}

void CorrectExternalAcceleration(TActivitySummary& A, uint16_t ASamplesPerMinute, bool ACorrectionOn)
{
    if (!ACorrectionOn || ASamplesPerMinute < 30)
        return;
    const uint16_t offset = std::min(A.MinEA, EaCorrectionLimit);
    if (A.AvgEA > offset)
        A.AvgEA = static_cast<uint16_t>(A.AvgEA - offset);
    if (A.MaxEA > offset)
        A.MaxEA = static_cast<uint16_t>(A.MaxEA - offset);
}

int SampleMilliseconds(int AIndex, int ASamples)
{
    if (ASamples <= 0)
        return 0;
    if (ASamples <= 60)
        return 1000 * (60 / ASamples) * AIndex;
    return (60000 / ASamples) * AIndex;
}

QString SampleSecondsText(int AIndex, int ASamples, QChar ADecimalPoint)
{
    // The conversion's own routine, which writes the text as bytes.
    std::string text;
    AppendSampleSeconds(text, AIndex, ASamples, ADecimalPoint.toLatin1());
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool DecodeActivityG2Kind24(TConversionPass& APass)
{
    // An axis sample takes six bytes of memory and makes one row in each
    // sample set: room for a full memory of them, so no set regrows.
    PrepareDataSetRows(APass, 1.0 / 6);
    TG2Decoder decoder(APass);
    return decoder.ActivityRecord();
}

bool DecodeHeartActivityG2Kind25(TConversionPass& APass)
{
    PrepareDataSetRows(APass, 1.0 / 6);
    TG2Decoder decoder(APass);
    return decoder.HeartActivityRecord();
}

void InstallActivityG2Decoders()
{
    SetRecordDecoder(24, &DecodeActivityG2Kind24);
    SetRecordDecoder(25, &DecodeHeartActivityG2Kind25);
    AddDecoderPassReset(&ResetPass);
}

// The whole conversion of a full second-generation activity tag memory: a
// type 36 recorder (Tarvo-ACT, firmware 20) whose memory is filled with a
// first record and buffer records of 12 axis samples a minute (92 bytes: 12
// samples, the minute's summary, the temperature word). Each run reads the
// .DAD, decodes every record, converts every axis sample (tilt, .A90 row)
// and writes the DAT, DAB, TNR, ACC and ACT data sets and the .DAC file (the
// conversion entry), then the .CIT report.
// Times are wall-clock times of the conversion and report.
// Counters: measurements (records) and converted values (axis samples and
// summaries) per second; recorded values per second, counting every value
// the recorder stored (the three axes of a sample, the six values of a
// minute's summary and its temperature); the peak resident memory of the
// process (VmHWM, target: under 200 MB) and its growth over the conversion.
// The first run of a process also pays for the memory its threads take
// for the first time: compare it with the best run.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "conversion_bench_support.h"
#include "foundation/heap_tuning.h"
#include "foundation/logger_type.h"

namespace {

constexpr TLoggerType kType = TavikTarvoActNr;
constexpr int kSamples = 12;                    // activity byte 0x83: the buffer, 12 samples a minute
constexpr int kRecordBytes = 6 * kSamples + 20;
constexpr int kFirstBytes = 44;

int MemoryBytes()
{
    return static_cast<int>(LoggerTypeTable[kType].MaxData);
}
int Records() { return (MemoryBytes() - kFirstBytes) / kRecordBytes; }

QTemporaryDir& WorkDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orbanel-activity-bench-XXXXXX"));
    return dir;
}

const gendump::TGenDumpResult& Dump()
{
    static const gendump::TGenDumpResult result = [] {
        gendump::TGenDumpSpec spec;
        spec.Type = kType;
        spec.Version = 20;
        spec.Serial = 1;
        spec.Start = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
        spec.Intervals[0].Seconds = 60;
        for (int axis = 0; axis < 3; ++axis) {
            const int at = 201 + 4 * axis;
            spec.MidRegisters.push_back({at, 5096 & 0xFF});
            spec.MidRegisters.push_back({at + 1, 5096 >> 8});
            spec.MidRegisters.push_back({at + 2, 3096 & 0xFF});
            spec.MidRegisters.push_back({at + 3, 3096 >> 8});
        }
        spec.MidRegisters.push_back({172, 0x80 | 3});
        spec.RidRegisters = spec.MidRegisters;
        const auto samples = [](int r, int n) {
            std::vector<uint16_t> words;
            for (int j = 0; j < n; ++j) {
                words.push_back(static_cast<uint16_t>((r * 7 + j * 13) % 200));
                words.push_back(static_cast<uint16_t>((r * 3 + j * 5) % 150));
                words.push_back(static_cast<uint16_t>(900 + (r * 11 + j * 17) % 250));
            }
            return words;
        };
        const auto summary = [](int r) {
            gendump::TGenActivitySummary s;
            s.Var = static_cast<float>(r % 5000) * 1.5f;
            s.MinEA = static_cast<uint16_t>(r % 40);
            s.MaxEA = static_cast<uint16_t>(300 + r % 100);
            s.AvgEA = static_cast<uint16_t>(100 + r % 50);
            s.Skew = 0.25f;
            s.Kurt = 3.0f;
            return s;
        };
        spec.Records.reserve(Records() + 1);
        spec.Records.push_back(gendump::TGenRecord::ActivityG2(samples(0, 4), summary(0), 1500));
        for (int r = 1; r <= Records(); ++r)
            spec.Records.push_back(
                gendump::TGenRecord::ActivityG2(samples(r, kSamples), summary(r), 1000 + (r * 7) % 2000));
        return gendump::GenerateDump(spec, WorkDir().path(), QStringLiteral("1A0001"));
    }();
    return result;
}

void BM_ConvertFullActivityG2Memory(benchmark::State& state)
{
    Dump();
    TFullMemoryConversion conversion;
    conversion.Type = kType;
    conversion.Version = 20;
    conversion.Folder = WorkDir().filePath(QStringLiteral("run"));
    conversion.DatName = QStringLiteral("1A0001.DAT");
    TConversionRuns runs;
    if (!ConvertEachIteration(state, Dump(), conversion, runs))
        return;
    SetConversionCounters(state, runs, Records() + 1);
    // Every record converts its summary and each of its axis samples.
    const double values = 5.0 + static_cast<double>(Records()) * (kSamples + 1);
    state.counters["values_per_s"] = benchmark::Counter(values, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_values_per_s"] = runs.Best > 0 ? values / runs.Best : 0;
    // The first record holds four samples, every other one kSamples.
    const double recorded = 4 * 3 + 6 + 1 + static_cast<double>(Records()) * (kSamples * 3 + 6 + 1);
    state.counters["recorded_values_per_s"] =
        benchmark::Counter(recorded, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_recorded_values_per_s"] = runs.Best > 0 ? recorded / runs.Best : 0;
}
BENCHMARK(BM_ConvertFullActivityG2Memory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    // As the program does at its start.
    UseHeapForWorkBuffers();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The whole conversion of a full recorder memory: a type 12 recorder
// (Tarvo-F, firmware 13) whose 1 MB memory holds 349,354 temperature-depth
// measurements. Each run reads the .DAD, decodes every frame and writes the
// .DAT, .DAB, .BPD, .DAC and .OOR files (the conversion entry), then the
// .CIT report.
// Two cases: the conversion after a download, into a folder without earlier
// results, and a conversion over the results of the one before (their files
// are replaced, which costs the file system the freeing of the old ones).
// Times are wall-clock times of the conversion and report (the conversion
// spreads the writing of its data sets over the cores).
// Counters: measurements per second (target: at least 2,000,000) and the
// peak resident memory of the process (VmHWM, target: under 200 MB) and its
// growth over the conversion.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "conversion_bench_support.h"
#include "foundation/heap_tuning.h"

namespace {

constexpr int kMeasurements = 349354;  // 3 bytes each in the 1,048,064 bytes of memory

QTemporaryDir& WorkDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orbanel-conv-bench-XXXXXX"));
    return dir;
}

// The dump and images, generated once.
const gendump::TGenDumpResult& Dump()
{
    static const gendump::TGenDumpResult result = [] {
        gendump::TGenDumpSpec spec;
        spec.Type = TavikTarvoFNr;
        spec.Version = 13;
        spec.Serial = 1;
        spec.Start = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
        spec.Intervals[0].Seconds = 10;
        spec.Records.reserve(kMeasurements);
        for (int i = 0; i < kMeasurements; ++i) {
            // A slow temperature wave and a dive profile, all inside the limits.
            const auto temp = static_cast<uint16_t>(1000 + (i * 7) % 2000);
            const auto press = static_cast<uint16_t>(50 + (i * 13) % 1500);
            spec.Records.push_back(gendump::TGenRecord::Primary(temp, press));
        }
        return gendump::GenerateDump(spec, WorkDir().path(), QStringLiteral("1B0001"));
    }();
    return result;
}

void ConvertFullMemory(benchmark::State& state, bool AOverEarlierResults)
{
    Dump();
    TFullMemoryConversion conversion;
    conversion.Type = TavikTarvoFNr;
    conversion.Version = 13;
    conversion.EepromAndMagneticFlags = true;
    conversion.SelectCalibration = false;
    conversion.Folder = WorkDir().filePath(AOverEarlierResults ? QStringLiteral("again") : QStringLiteral("fresh"));
    conversion.OverEarlierResults = AOverEarlierResults;
    conversion.DatName = QStringLiteral("1B0001.DAT");
    TConversionRuns runs;
    if (!ConvertEachIteration(state, Dump(), conversion, runs))
        return;
    SetConversionCounters(state, runs, kMeasurements);
    state.counters["best_meas_per_s"] = runs.Best > 0 ? runs.Converted / runs.Best : 0;
}

void BM_ConvertFullMemory(benchmark::State& state)
{
    ConvertFullMemory(state, false);
}
BENCHMARK(BM_ConvertFullMemory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void BM_ReconvertOverResults(benchmark::State& state)
{
    ConvertFullMemory(state, true);
}
BENCHMARK(BM_ReconvertOverResults)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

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

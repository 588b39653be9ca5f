// The whole conversion of a full heart-rate recorder memory: a type 33
// recorder (Kesto-HRT, firmware 20) whose 2 MB memory is filled with
// records of an interval with alternation (secondary count 3: a temperature
// pair, then a heart group), 1,048,573 measurements in 2,097,147 bytes. Each
// run reads the .DAD, decodes every record and writes the DAT and DAB data
// sets, the .DAC, .HAT, .RQI and .OOR files (the conversion entry), then the
// .CIT report.
// Times are wall-clock times of the conversion and report.
// Counters: measurements per second (target: at least 2,000,000) and the
// peak resident memory of the process (VmHWM, target: under 200 MB) and its
// growth over the conversion.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "conversion_bench_support.h"
#include "foundation/heap_tuning.h"
#include "foundation/logger_type.h"

namespace {

constexpr int kCycles = (2097152 - 3) / 6;      // a pair and a heart group: 6 bytes, 3 measurements
constexpr int kMeasurements = 3 * kCycles + 1;  // and the first heart group
constexpr TLoggerType kType = TavikKestoHrtNr;

QTemporaryDir& WorkDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orbanel-heart-bench-XXXXXX"));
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
        spec.Intervals[0].Seconds = 10;
        spec.Intervals[0].SecondaryOn = true;
        spec.Intervals[0].SecondaryCount = 3;
        spec.MidRegisters = {{201, 100}, {202, 0}};
        spec.RidRegisters = spec.MidRegisters;
        spec.Records.reserve(2 * kCycles + 1);
        spec.Records.push_back(gendump::TGenRecord::Heart(1500, 70, 0));
        for (int i = 0; i < kCycles; ++i) {
            spec.Records.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1000 + (i * 7) % 2000),
                                                                 static_cast<uint16_t>(1000 + (i * 11) % 2000)));
            spec.Records.push_back(gendump::TGenRecord::Heart(static_cast<uint16_t>(1000 + (i * 7) % 2000),
                                                              static_cast<uint16_t>(40 + i % 150),
                                                              static_cast<uint16_t>(i % 4)));
        }
        return gendump::GenerateDump(spec, WorkDir().path(), QStringLiteral("1H0001"));
    }();
    return result;
}

void BM_ConvertFullHeartMemory(benchmark::State& state)
{
    Dump();
    TFullMemoryConversion conversion;
    conversion.Type = kType;
    conversion.Version = 20;
    conversion.Folder = WorkDir().filePath(QStringLiteral("run"));
    conversion.DatName = QStringLiteral("1H0001.DAT");
    TConversionRuns runs;
    if (!ConvertEachIteration(state, Dump(), conversion, runs))
        return;
    SetConversionCounters(state, runs, kMeasurements);
    state.counters["best_meas_per_s"] = runs.Best > 0 ? runs.Converted / runs.Best : 0;
}
BENCHMARK(BM_ConvertFullHeartMemory)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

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

// The sequence estimate of the longest sequence the largest memory holds:
// a Pellune TD chosen without a recorder, 64 MiB of memory, one
// measurement a second, no bursts: one step per 4-byte measurement until the
// battery or the memory ends (the battery, after some 10 million steps,
// as the type saves a page at every measurement), then the report.
// Target: under 200 ms. Counters: steps of the run, steps per second, and
// the heap allocations of a whole run (report included), which must not
// grow with the number of steps.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/program_folder.h"
#include "link/identity_flags.h"
#include "foundation/register_image.h"
#include "programming/battery_estimate.h"
#include "programming/nms_estimate.h"
#include "programming/sequence_record.h"

namespace {
std::atomic<long long> allocations{0};
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void Define()
{
    static const bool created = [] {
        CreateCurrentLogger(RArrayOfLoggerType{PelluneTDNr});
        return true;
    }();
    (void)created;
    TCurrentLogger& logger = CurrentLogger();
    logger.SetTypeNr(PelluneTDNr);
    SetRecordVersion(1);
    logger.RecorderNotSelected = true;
    SelectedMemorySize() = 64 * 1024 * 1024;
    TCalcIntervalTable& table = CalcIntervalTable();
    table.Sequence.fill(1);
    TCalcInterval row;
    row.Kind = 0;
    row.Count = 65520;
    row.Seconds = 1;
    row.HmsSum = 1;
    table.Rows.fill(row);
    SetupBatteryCalcForRecorder(Now(), TBatteryCalcConditions{});
}

void BM_NmsEstimateFullMemory(benchmark::State& state)
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orbanel-bench-XXXXXX"));
    SetProgramFolder(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("NMS"));
    long long steps = 0;
    long long allocationsPerRun = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Define();
        const long long before = allocations.load();
        state.ResumeTiming();
        CalculateNmsUsage(CalcIntervalTable().Rows);
        state.PauseTiming();
        allocationsPerRun = allocations.load() - before;
        const TNmsCalcResult& r = NmsCalcResult();
        steps = r.BatteryOut ? r.BatteryOutCounts.Total : r.MemoryFullCounts.Total;
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(steps) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["allocations_per_run"] = static_cast<double>(allocationsPerRun);
}
BENCHMARK(BM_NmsEstimateFullMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The estimate of a recording: a Pellune TD whose registers report its
// whole 32 MiB memory used, one measurement a second, replayed one 4-byte
// measurement at a time (some 8.4 million steps).
void BM_RecordingEstimateFullMemory(benchmark::State& state)
{
    long long steps = 0;
    long long allocationsPerRun = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Define();
        TRegisterImage& rid = RIDImage();
        rid = TRegisterImage(LoggerTypeTable[PelluneTDNr].MaxInd);
        rid[9] = 1;
        rid.SetWord(16, 0xFFFF);
        rid[18] = 1;  // initiated 01.06.2026 10:00:00
        rid[19] = 6;
        rid[20] = 26;
        rid[23] = 10;
        rid[66] = 0x01;  // interval 1: seconds
        rid.SetWord(67, 1);
        rid.SetWord(71, 65000);
        for (int slot = 1; slot <= 14; ++slot)
            rid[114 + slot] = 1;
        const uint32_t used = 32 * 1024 * 1024 - 4;
        for (int k = 0; k < 4; ++k)
            rid[48 + k] = static_cast<uint8_t>(used >> (8 * k));
        const long long before = allocations.load();
        state.ResumeTiming();
        EstimateMemoryAndBattery(1, EstimateIntervals(), false);
        state.PauseTiming();
        allocationsPerRun = allocations.load() - before;
        steps = BatteryCalcResult().Total_Meas;
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(steps) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["allocations_per_run"] = static_cast<double>(allocationsPerRun);
}
BENCHMARK(BM_RecordingEstimateFullMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

// The sequence estimate of the longest sequence the largest memory holds:
// a Pellune TD chosen without a recorder, 64 MiB of memory, one
// measurement a second, no bursts: one step per 4-byte measurement until the
// memory is full (some 16.8 million steps), then the report. Target: under
// 200 ms. Counters: steps of the run, steps per second, and the heap
// allocations of a whole run (report included), which must not grow with
// the number of steps.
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
        steps = NmsCalcResult().MemoryFullCounts.Total;
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(steps);
    state.counters["steps_per_s"] =
        benchmark::Counter(static_cast<double>(steps) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["allocations_per_run"] = static_cast<double>(allocationsPerRun);
}
BENCHMARK(BM_NmsEstimateFullMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();

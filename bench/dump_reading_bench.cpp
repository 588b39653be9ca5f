// Reading a raw memory dump of a 16 MiB recorder memory (16,777,216 lines,
// one decimal byte value per line), against `wc -l` on the same file.
// Counters: lines per second; the time of `wc -l` and the ratio of the
// read's time to it (target: at most 2); the peak resident memory growth
// of the read (VmHWM, reset before it), which must stay below one memory
// page of dump text (some 300 KB).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "bench_support.h"
#include "conversion/dump_reader.h"

namespace {
constexpr int64_t kValues = 16 * 1024 * 1024;

// The dump, written once in blocks (never whole in memory).
const QString& DumpPath()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/orbanel-bench-XXXXXX"));
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("BENCH.DAD"));
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        std::mt19937 rng(1);
        std::string block;
        block.reserve(1 << 20);
        for (int64_t i = 0; i < kValues; ++i) {
            block += std::to_string(rng() % 256);
            block += "\r\n";
            if (block.size() > (1u << 20) - 8) {
                f.write(block.data(), static_cast<qint64>(block.size()));
                block.clear();
            }
        }
        f.write(block.data(), static_cast<qint64>(block.size()));
        return p;
    }();
    return path;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Best of a few runs of `wc -l` on the dump, in seconds.
double WcSeconds()
{
    static const double best = [] {
        const std::string cmd = "wc -l '" + DumpPath().toStdString() + "' > /dev/null";
        double b = 1e9;
        for (int i = 0; i < 7; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            if (std::system(cmd.c_str()) != 0)
                return 0.0;
            b = std::min(b, Seconds(std::chrono::steady_clock::now() - t0));
        }
        return b;
    }();
    return best;
}

void Report(benchmark::State& state, double bestSeconds, double rssBeforeKb)
{
    const double wc = WcSeconds();
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(kValues), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_s"] = bestSeconds;
    state.counters["wc_l_s"] = wc;
    state.counters["ratio_to_wc"] = wc > 0 ? bestSeconds / wc : 0;
    state.counters["VmHWM_kB"] = StatusKb("VmHWM");
    state.counters["peak_growth_kB"] = StatusKb("VmHWM") - rssBeforeKb;
}

// Every value of the dump through the value reader.
void BM_DumpReading(benchmark::State& state)
{
    DumpPath();
    WcSeconds();
    ResetPeak();
    const double rssBefore = StatusKb("VmRSS");
    double best = 1e9;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        TDumpReader r;
        if (!r.OpenDump(DumpPath()))
            state.SkipWithError("cannot open the dump");
        r.Reset(TDumpLayout{});
        uint16_t v = 0;
        uint64_t sum = 0;
        int64_t n = 0;
        while (r.ReadDadWord(v)) {
            sum += v;
            ++n;
        }
        benchmark::DoNotOptimize(sum);
        if (n != kValues)
            state.SkipWithError("wrong value count");
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - t0));
    }
    Report(state, best, rssBefore);
}
BENCHMARK(BM_DumpReading)->Unit(benchmark::kMillisecond)->Iterations(5);

// As the pass reads a temperature-depth recorder: three-value frames, the
// .DAC line of every measurement and the page-end check, .DAC to a file.
void BM_DumpFramesWithDacEcho(benchmark::State& state)
{
    DumpPath();
    const QString dacPath = DumpPath() + QStringLiteral(".DAC");
    ResetPeak();
    const double rssBefore = StatusKb("VmRSS");
    double best = 1e9;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QFile dac(dacPath);
        if (!dac.open(QIODevice::WriteOnly | QIODevice::Truncate))
            state.SkipWithError("cannot create the .DAC");
        TDumpReader r;
        r.OpenDump(DumpPath());
        r.AttachDac(&dac, dacPath);
        TDumpLayout layout;
        layout.Type = PelluneRoderNr;
        layout.Version = 10;
        r.Reset(layout);
        int meas = 0;
        while (r.ReadDadGroup3(false)) {
            ++meas;
            r.WriteDacLine(meas);
            r.CheckPageEndByType();
        }
        r.DetachDac();
        dac.close();
        benchmark::DoNotOptimize(meas);
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - t0));
    }
    QFile::remove(dacPath);
    Report(state, best, rssBefore);
}
BENCHMARK(BM_DumpFramesWithDacEcho)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

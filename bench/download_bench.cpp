// Memory download over the serial path against the simulated recorder,
// paced at the recorder type's baud rate. The figure is the download
// efficiency: payload bytes / (elapsed seconds x baud / 10), measured in
// the steady state from the end of packet 1 to the end of the last packet
// (at least 16 KiB of memory). The packet format itself allows 256 of the
// 260 byte times of a packet and its answer (about 98.5 %).
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/memory_download.h"
#include "recorder_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Notes when each accepted packet's bytes were counted.
class TTimingStatus : public TIgnoreDataStats {
public:
    void SetRByte(const QString& v) override
    {
        const int bytes = v.toInt();
        if (bytes == last_)
            return;
        last_ = bytes;
        if (firstBytes_ == 0 && bytes > 0) {
            firstBytes_ = bytes;
            first_ = Clock::now();
        }
        end_ = Clock::now();
        endBytes_ = bytes;

    }
    int last_ = 0;
    int firstBytes_ = 0;
    int endBytes_ = 0;
    Clock::time_point first_{}, end_{};
};

void Download(benchmark::State& state, TLoggerType type, uint8_t version)
{
    constexpr int count = 16 * 1024 + 2 * 256;
    QByteArray memory(count + 512, '\0');
    for (int i = 0; i < memory.size(); ++i)
        memory[i] = static_cast<char>(i * 31 + 7);
    RArrayOfLoggerType all;
    for (int t = 0; t < LoggerTypeCount; ++t)
        all.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(all);
    double efficiency = 0;
    for (auto _ : state) {
        ResetGlobals("link");
        CurrentLogger().SetTypeNr(type);
        SetRecordVersion(version);
        recsim::RecorderConfig c;
        c.type = type;
        c.version = version;
        c.memory = memory;
        c.initialMode = recsim::RecorderMode::PcMode;
        c.pacing = true;
        recsim::RecorderSim sim(c);
        if (!sim.start()) {
            state.SkipWithError("simulator");
            return;
        }
        ComPortNumber() = sim.slavePath();
        BaudRate() = LoggerTypeTable[type].Baud;
        if (!ConnectRecorder(type)) {
            state.SkipWithError("port");
            return;
        }
        QTemporaryDir dir;
        TTimingStatus status;
        const bool ok = DownloadMemoryToFile(count, dir.filePath(QStringLiteral("b.DAD")), type, status,
                                             DownloadFromStartCommand, 1);
        DisconnectRecorder();
        sim.stop();
        if (!ok) {
            state.SkipWithError("download failed");
            return;
        }
        const double seconds = std::chrono::duration<double>(status.end_ - status.first_).count();
        const double payload = status.endBytes_ - status.firstBytes_;
        state.SetIterationTime(seconds);
        efficiency = payload / (seconds * LoggerTypeTable[type].Baud / 10.0);
        state.counters["payload_bytes"] = payload;
    }
    state.counters["efficiency_pct"] = efficiency * 100.0;
    state.counters["baud"] = LoggerTypeTable[type].Baud;
}

void BM_DownloadKestoHrt4800(benchmark::State& state) { Download(state, TavikKestoHrtNr, 3); }
// Type 2 runs at 4800 baud in the catalogue; type 13 is the 2400-baud tag.
void BM_DownloadTarvo4800(benchmark::State& state) { Download(state, TavikTarvoNr, 16); }
void BM_DownloadZibbo2400(benchmark::State& state) { Download(state, TavikZibboNr, 9); }

BENCHMARK(BM_DownloadKestoHrt4800)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DownloadTarvo4800)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_DownloadZibbo2400)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

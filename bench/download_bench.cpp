// Memory download over the serial path against the simulated recorder,
// paced at the recorder type's baud rate, measured in the steady state from
// the end of packet 1 to the end of the download (at least 16 KiB).
// Two figures:
// - line_rate_pct: payload bytes / (elapsed seconds x baud / 10);
// - protocol_pct: the protocol's own limit / elapsed time, the limit being
//   the time of every packet and its answer on the line plus the waits the
//   recorder's firmware needs (EchoDelay before each 'U' of the types that
//   wait, and before the closing 0xCC of every type). 100 % is the fastest
//   any PC could download; the rest is the PC's and the link's own delay.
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

// The shortest time packets 2..P can take: each packet's bytes (data,
// number, check), the answer byte, and the wait before the answer.
double ProtocolLimitSeconds(int count, TLoggerType type, uint8_t version)
{
    TPacketLayout layout;
    if (!MakePacketLayout(count, type, version, layout))
        return 0;
    const int overhead = version < PacketCrc16MinVersion[static_cast<size_t>(type)] ? 2 : 3;
    const double byteSeconds = 10.0 / LoggerTypeTable[type].Baud;
    const double echoDelay = LinkTiming().EchoDelay / 1000.0;
    double seconds = 0;
    for (int64_t g = 2; g <= layout.Packets; ++g) {
        const int lead = layout.HasLeadingByte(g) ? 1 : 0;
        seconds += (layout.DataSize(g) + lead + overhead + 1) * byteSeconds;
        if (g == layout.Packets || WaitsBeforePacketAck(type))
            seconds += echoDelay;
    }
    return seconds;
}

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
    double protocol = 0;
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
        protocol = ProtocolLimitSeconds(count, type, version) / seconds;
        state.counters["payload_bytes"] = payload;
    }
    state.counters["line_rate_pct"] = efficiency * 100.0;
    state.counters["protocol_pct"] = protocol * 100.0;
    state.counters["baud"] = LoggerTypeTable[type].Baud;
}

// Type 33 waits before every 'U'; types 2 and 13 do not. Type 2 runs at
// 4800 baud in the catalogue; type 13 is the 2400-baud tag.
void BM_DownloadKestoHrt4800(benchmark::State& state) { Download(state, TavikKestoHrtNr, 3); }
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

#pragma once
// Shared set-up of the link tests: short protocol waits and time-outs, every
// recorder type allowed as the current one, and a simulated recorder on a
// pseudo-terminal reached through the real serial port path.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <chrono>
#include <thread>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "recorder_sim.h"
#include "test_support.h"

inline QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// Polls until ADone holds or ATimeoutMs passed; true when it holds. For
// waits on another thread's progress (the simulator's state, a file): the
// bound is generous, the poll returns as soon as the event is there.
inline bool WaitFor(const std::function<bool()>& ADone, int ATimeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeoutMs);
    while (!ADone()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A USB-like device: keeps what is written, answers from input, and may
// answer each write through respond.
class FakeDevice : public ICommunicationDevice {
public:
    int Write(const uint8_t* data, int count) override
    {
        const QByteArray bytes(reinterpret_cast<const char*>(data), count);
        written.append(bytes);
        if (respond)
            respond(*this, bytes);
        return count;
    }
    int Read(uint8_t* data, int length) override
    {
        const int n = std::min<int>(length, static_cast<int>(input.size()));
        std::copy_n(input.constData(), n, reinterpret_cast<char*>(data));
        input.remove(0, n);
        return n;
    }
    void ResetDevice() override {}
    int ClearBuffer() override
    {
        ++clears;
        const int n = static_cast<int>(input.size());
        input.clear();
        return n;
    }
    int ReadByte(uint8_t* data, int length) override { return length == 256 ? Read(data, length) : 0; }

    std::function<void(FakeDevice&, const QByteArray&)> respond;
    QByteArray written;
    QByteArray input;
    int clears = 0;
};

// How long the PC waits for a reply, and the simulated recorder for the
// PC's acknowledge, in tests: short enough that a test of a missing reply
// is quick, long enough that a loaded machine (a build beside the tests)
// never turns a slow reply into a missing one.
constexpr int TestReplyTimeoutMs = 1000;

// How long the simulated recorder waits for the PC in a test that never
// leaves it waiting on purpose. Each step of a long exchange (a settings
// upload answers every byte) crosses several of the PC's threads, and a
// loaded machine may hold one of them for a second.
constexpr int PatientRecorderWaitMs = 20000;

// Link globals at their start values, with waits and time-outs short enough
// for tests (a missing reply costs ReadConstantMs + 2 ms per byte).
inline void ResetLinkForTest(TLoggerType type, int readConstantMs = TestReplyTimeoutMs)
{
    ResetGlobals("link");
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(type);
    RecorderConnected() = false;

    TLinkTiming& timing = LinkTiming();
    timing.CommandDelay = 5;
    timing.EchoDelay = 2;
    timing.ByteDelay = 1;
    timing.StatusCommandWait = 5;
    timing.SlowEchoStep = 20;
    timing.WakeSettle = 20;
    PowOn() = 0;
    Mclr() = 10;
    AMclr() = 5;
    AF0D() = 10;
    CommandTout() = readConstantMs;
    TSerialTimeouts t;
    t.ReadConstantMs = readConstantMs;
    t.ReadMultiplierMs = 2;
    t.ReadIntervalMs = 1000;
    Form2().ComPort().SetTimeouts(t);
    BaudRate() = LoggerTypeTable[type].Baud;
}

// The constant part of the PC's read time-out from here on; a connect of
// the link later keeps it too.
inline void SetTestReplyTimeout(int readConstantMs)
{
    CommandTout() = readConstantMs;
    TSerialTimeouts t = Form2().ComPort().Timeouts();
    t.ReadConstantMs = readConstantMs;
    Form2().ComPort().SetTimeouts(t);
}

// A test of the link's own parts (the port, the primitives, a download step)
// drives the link by hand, as a job does: it holds the link for the test, as
// the raw transfers of a command script do, or as the job whose steps it
// runs. ResetGlobals("link") frees it.
inline void HoldLinkForTest(TLinkJob AJob = TLinkJob::CommandScript)
{
    ASSERT_TRUE(HoldLink(AJob)) << LinkHeldText().toStdString();
}

// Opens the link as a connect does and leaves it open with no holder: how an
// entry under test finds a connected recorder. A test that plays a job
// already (HoldLinkForTest) opens it as that job.
inline bool ConnectLinkForTest(TLoggerType type)
{
    if (LinkHeld())
        return ConnectRecorder(type);
    const TLinkHold connect(TLinkJob::Connect);
    return ConnectRecorder(type);
}

// The harness closes the link after a test (or between its cases): no job's
// use of it.
inline void DisconnectLinkForTest()
{
    const TLinkTeardown teardown;
    DisconnectRecorder();
}

// A test with a simulated recorder of one type, the link opened on it.
class SimLinkTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        DisconnectLinkForTest();
        if (sim)
            sim->stop();
        ResetGlobals("link");
    }

    static recsim::RecorderConfig Config(TLoggerType type, recsim::RecorderMode mode = recsim::RecorderMode::PcMode)
    {
        recsim::RecorderConfig c;
        c.type = type;
        c.initialMode = mode;
        c.pacing = false;
        c.handshakeTimeoutMs = TestReplyTimeoutMs;
        return c;
    }

    // Starts the simulator and points the link settings at it; the test
    // holds the link for linkJob.
    void StartSim(const recsim::RecorderConfig& config, int readConstantMs = TestReplyTimeoutMs)
    {
        ResetLinkForTest(static_cast<TLoggerType>(config.type), readConstantMs);
        if (linkJob != TLinkJob::None)
            HoldLinkForTest(linkJob);
        sim = std::make_unique<recsim::RecorderSim>(config);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        ComPortNumber() = sim->slavePath();
    }

    // Starts the simulator and opens the link for its type. A test that does
    // not hold the link finds it as a connect leaves it: open, no holder.
    void Connect(const recsim::RecorderConfig& config, int readConstantMs = TestReplyTimeoutMs)
    {
        StartSim(config, readConstantMs);
        ASSERT_TRUE(ConnectLinkForTest(static_cast<TLoggerType>(config.type)))
            << sim->slavePath().toStdString() << ": " << Form2().ComPort().LastOpenError().toStdString();
        ASSERT_EQ(LastComError(), lecOK);
    }

    // Checks what the recorder has heard. The simulator may still be taking
    // in the last bytes the link wrote, so this waits for them first.
    void ExpectReceived(const QByteArray& expected)
    {
        for (int i = 0; i < 400 && sim->receivedBytes() != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sim->waitForIdle();
        EXPECT_EQ(sim->receivedBytes(), expected);
    }

    QByteArray Reply(int count) const
    {
        return QByteArray(reinterpret_cast<const char*>(DataBuffer().data() + 1), count);
    }

    void SetData(const QByteArray& data)
    {
        for (int i = 0; i < data.size(); ++i)
            DataBuffer()[static_cast<size_t>(i + 1)] = static_cast<uint8_t>(data[i]);
    }

    std::unique_ptr<recsim::RecorderSim> sim;
    // The job the test plays while it drives the link's parts itself; None
    // for a test of a window or entry that takes the link itself.
    TLinkJob linkJob = TLinkJob::CommandScript;
};

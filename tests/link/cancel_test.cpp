// GlobalDelay: a cancel from the main thread ends the waits of a recorder job
// on a worker thread, blocked port reads included, and the job reports
// "Esc activation"; after Reset the link works again.
#include <QElapsedTimer>
#include <future>
#include <thread>
#include <gtest/gtest.h>

#include "link/command_primitives.h"
#include "link_test_support.h"

using namespace recsim;
using namespace std::chrono_literals;

namespace {

class GlobalDelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("link");
        HoldLinkForTest();
    }
    void TearDown() override { ResetGlobals("link"); }
};

TEST_F(GlobalDelayTest, CancelEndsARunningDelayAndEveryLaterOneUntilReset)
{
    auto worker = std::async(std::launch::async, [] {
        QElapsedTimer clock;
        clock.start();
        GlobalDelay().Delay(20000);
        return clock.elapsed();
    });
    std::this_thread::sleep_for(50ms);
    GlobalDelay().Cancel();
    ASSERT_EQ(worker.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(GlobalDelay().Canceled());

    QElapsedTimer clock;
    clock.start();
    GlobalDelay().Delay(20000);
    EXPECT_LT(clock.elapsed(), 5000);  // far below the wait it cuts short

    // Reset makes waits wait again; the cancelled flag is the next job's to clear.
    GlobalDelay().Reset();
    EXPECT_TRUE(GlobalDelay().Canceled());
    clock.restart();
    GlobalDelay().Delay(40);
    EXPECT_GE(clock.elapsed(), 35);
    GlobalDelay().SetCanceled(false);
    EXPECT_FALSE(GlobalDelay().Canceled());
}

TEST_F(GlobalDelayTest, WaitsOverAUsbDeviceHappenOnlyWhenForced)
{
    auto device = std::make_shared<FakeDevice>();
    Form2().AttachDevice(device);
    EXPECT_TRUE(Form2().UsbActive());

    QElapsedTimer clock;
    clock.start();
    GlobalDelay().Delay(20000);
    EXPECT_LT(clock.elapsed(), 5000);  // far below the wait it cuts short
    clock.restart();
    GlobalDelay().Delay(40, true);
    EXPECT_GE(clock.elapsed(), 35);

    Form2().USB_DisconnectPellune();
    EXPECT_FALSE(Form2().UsbActive());
}

class CancelTest : public SimLinkTest {};

TEST_F(CancelTest, CancelEndsABlockedReadAndTheJobReportsEscActivation)
{
    // Replies would take ten seconds to time out.
    Connect(Config(TavikTarvoNr), 10000);
    Fault silence;
    silence.kind = FaultKind::Silence;
    silence.command = 23;
    silence.times = Always;
    sim->addFault(silence);

    auto job = std::async(std::launch::async, [] { return SendCommandReadReply(23, 6); });
    std::this_thread::sleep_for(150ms);
    ASSERT_EQ(job.wait_for(0ms), std::future_status::timeout);
    QElapsedTimer clock;
    clock.start();
    GlobalDelay().Cancel();
    ASSERT_EQ(job.wait_for(30s), std::future_status::ready);
    EXPECT_LT(clock.elapsed(), 5000);  // far below the wait it cuts short
    EXPECT_FALSE(job.get());
    EXPECT_EQ(LastComError(), lecEscActivation);

    // Until Reset, the next short read does not wait either: code 5 again.
    clock.restart();
    EXPECT_FALSE(SendCommandReadReply(23, 6));
    EXPECT_EQ(LastComError(), lecEscActivation);
    EXPECT_LT(clock.elapsed(), 5000);  // far below the wait it cuts short

    // Writes still go out while cancelled (a job still sends its end byte).
    Form2().ComportWriteStr(Bytes({0xCC}));
    ExpectReceived(Bytes({23, 23, 0xCC}));

    // The next job resets the delay and its flag; the link works again.
    sim->clearFaults();
    GlobalDelay().Reset();
    GlobalDelay().SetCanceled(false);
    ASSERT_TRUE(SendCommandReadReply(23, 6));
    EXPECT_EQ(LastComError(), lecOK);
}

TEST_F(CancelTest, CancelDuringAProtocolWaitEndsItAndTheShortReadIsCode5)
{
    Connect(Config(TavikTarvoNr), 10000);
    LinkTiming().StatusCommandWait = 20000;
    Fault deaf;  // the recorder never hears 'U', so no status comes
    deaf.kind = FaultKind::Silence;
    deaf.command = 0x55;
    deaf.times = Always;
    sim->addFault(deaf);
    auto job = std::async(std::launch::async, [] { return SendCommandAck(13); });
    std::this_thread::sleep_for(100ms);
    GlobalDelay().Cancel();
    ASSERT_EQ(job.wait_for(30s), std::future_status::ready);
    // The command went out after the wait, but the status read could not wait.
    EXPECT_FALSE(job.get());
    EXPECT_EQ(LastComError(), lecEscActivation);
}

TEST_F(CancelTest, WithAUsbDeviceTheJobStillSeesTheCancel)
{
    ResetLinkForTest(TavikTarvoNr);
    HoldLinkForTest();
    auto device = std::make_shared<FakeDevice>();
    Form2().AttachDevice(device);
    GlobalDelay().Cancel();
    EXPECT_FALSE(SendCommandReadReply(23, 6));
    EXPECT_EQ(LastComError(), lecEscActivation);
    EXPECT_EQ(device->written, Bytes({23}));
}

}  // namespace

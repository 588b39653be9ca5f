// The Argos test panel's worker against the simulated tag: pending commands
// replace each other, a cancel lets the pending one run, a one-shot command
// returns the worker to idle, a file error is reported once instead of
// repeating, and hex-dump lines reach "Test buffer.txt".
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mutex>

#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "link/link_test_support.h"
#include "recorded_boxes.h"
#include "satellite/argos_controller.h"

namespace {

using C = TPtHverixCommand;

class ArgosControllerTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        Connect(Config(PTHverixNr));
        PtHverixTiming().WaitPercent = 5;
        ASSERT_TRUE(dir.isValid());
        controller = std::make_unique<TArgosController>(dir.filePath("Test buffer.txt"));
        QObject::connect(controller.get(), &TArgosController::CommandLogLine, controller.get(),
                         [this](const QString& ALine) {
                             std::lock_guard<std::mutex> g(lock);
                             lines << ALine;
                         },
                         Qt::DirectConnection);
        controller->Start();
    }
    void TearDown() override
    {
        controller.reset();
        ResetGlobals("satellite");
        SimLinkTest::TearDown();
    }
    QStringList Lines()
    {
        std::lock_guard<std::mutex> g(lock);
        return lines;
    }
    bool Idle()
    {
        return WaitFor([this] { return controller->IsDone() && Lines().endsWith("********************"); }, 20000);
    }

    QTemporaryDir dir;
    std::unique_ptr<TArgosController> controller;
    std::mutex lock;
    QStringList lines;
};

TEST_F(ArgosControllerTest, PendingCommandRunsAfterTheCancelOfAnEndlessOne)
{
    ASSERT_TRUE(Idle());
    sim->editState([](recsim::RecorderState& st) { st.artic.sky.detectPolls = -1; });
    controller->SetCommand(C::pgcSatelliteDetection);
    ASSERT_TRUE(sim->waitForCommandCount(0x48, 1, 10000));
    // A one-shot chosen meanwhile only waits; the worker's own return to
    // idle does not undo it.
    controller->SetCommand(C::pgcReadINTReg);
    controller->SetCommand(C::pgcDone, C::pgcSatelliteDetection);
    EXPECT_EQ(controller->Command(), C::pgcReadINTReg);
    const int reads = sim->commandCount(0x40);
    controller->Kill();
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(sim->waitForCommandCount(0x40, reads + 1, 30000));
    const QStringList log = Lines();
    EXPECT_TRUE(log.contains("ReadINTReg"));
    EXPECT_EQ(log.mid(log.lastIndexOf("ReadINTReg"), 2), QStringList({"ReadINTReg", "True"}));
}

// Kill cuts short a command whose echo the tag holds back: the command
// chosen next waits until the tag's answer to the cut one can no longer
// come (the line quiet after the late echo), and is not answered by it. A
// Kill that cuts no exchange owes nothing: one while no command runs, or
// one that finds an endless command waiting between its exchanges, as it
// mostly is (the command chosen meanwhile runs next). The read time-out is
// ten minutes, so no row may wait it out.
TEST_F(ArgosControllerTest, TheCommandAfterAKillIsNotAnsweredByTheCutOne)
{
    TSerialTimeouts t = Form2().ComPort().Timeouts();
    t.ReadConstantMs = 600000;
    Form2().ComPort().SetTimeouts(t);
    enum TWhen { InARead, BetweenExchanges, NoneRunning };
    for (const TWhen when : {InARead, BetweenExchanges, NoneRunning}) {
        SCOPED_TRACE(when == InARead ? "in a read" : when == BetweenExchanges ? "between exchanges" : "none running");
        ASSERT_TRUE(Idle());
        switch (when) {
        case InARead: {
            // The echo is held back until the test lets it go, then comes late.
            sim->holdCommand(0x40);
            sim->addFault(recsim::Fault{recsim::FaultKind::SlowEcho, 0x40, 1, TestReplyTimeoutMs / 2});
            controller->SetCommand(C::pgcReadINTReg);
            ASSERT_TRUE(sim->waitForHold(10000));
            // A Kill before the worker's read of the echo begins is not seen
            // by that read: it is killed until the read is cut.
            ASSERT_TRUE(WaitFor(
                [this] {
                    controller->Kill();
                    return controller->IsDone();
                },
                10000));
            ASSERT_TRUE(Idle());
            const QStringList log = Lines();
            ASSERT_EQ(log.mid(log.lastIndexOf("ReadINTReg"), 2), QStringList({"ReadINTReg", "False"}));
            controller->SetCommand(C::pgcReadInterruptLines);
            sim->releaseHold();
            break;
        }
        case BetweenExchanges: {
            sim->editState([](recsim::RecorderState& st) { st.artic.sky.detectPolls = -1; });
            const int detections = sim->commandCount(0x48);
            controller->SetCommand(C::pgcSatelliteDetection);
            ASSERT_TRUE(sim->waitForCommandCount(0x48, detections + 1, 10000));
            controller->SetCommand(C::pgcReadInterruptLines);
            controller->Kill();
            break;
        }
        case NoneRunning:
            controller->SetCommand(C::pgcReadINTReg);
            ASSERT_TRUE(Idle());
            controller->Kill();
            controller->SetCommand(C::pgcReadInterruptLines);
            break;
        }
        ASSERT_TRUE(Idle());
        // The chosen command ran last, answered by its own echo.
        const QStringList log = Lines();
        EXPECT_EQ(log.mid(log.size() - 5, 2), QStringList({"ReadInterruptLines", "True"}))
            << log.join('|').toStdString();
    }
}

// Without the transceiver files the start fails with a message once and the
// worker goes idle rather than starting again and again.
TEST_F(ArgosControllerTest, FileErrorReportedOnce)
{
    controller->Hverix().SetArticFolder(dir.filePath("none") + "/");
    ASSERT_TRUE(Idle());
    controller->SetCommand(C::pgcPowerUpArticChipR1);
    ASSERT_TRUE(WaitFor([this] { return Lines().count("StartArticR1") == 1 && controller->IsDone(); }, 20000));
    ASSERT_TRUE(Idle());
    const QStringList log = Lines();
    EXPECT_EQ(log.count("StartArticR1"), 1);
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& l) {
        return l.startsWith("Error: ") && l.contains("p1.c.x.PMEM");
    }));
}

// Hex-dump lines go to the test buffer file in the data folder, CR LF ended.
TEST_F(ArgosControllerTest, DumpLinesReachTheTestBuffer)
{
    ASSERT_TRUE(Idle());
    sim->editState([](recsim::RecorderState& st) { st.artic.sky.downlink = {QByteArray(27, '\x22')}; });
    controller->SetCommand(C::pgcReadRxBuffer);
    ASSERT_TRUE(Idle());
    controller->SetCommand(C::pgcReadTxBuffer);
    ASSERT_TRUE(Idle());
    QFile f(controller->TestBufferFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> written = f.readAll().split('\n');
    ASSERT_EQ(written.size(), 3);  // two lines and the empty rest
    EXPECT_TRUE(written[0].contains("\tPacket Receive\t000000\t222222 "));
    EXPECT_TRUE(written[0].endsWith("222222 \r"));
    EXPECT_TRUE(written[1].contains("\tPacket Transmit\t"));
}

// "Test buffer.txt" stops taking lines, as on a full disk: the command
// stops there with an "IO Error" box naming the file, the worker goes idle
// and the lines written before stay; the next command writes again.
TEST_F(ArgosControllerTest, ATestBufferLineTheFileDoesNotTakeStopsTheCommand)
{
    TRecordedBoxes boxes;
    SetMessageBoxPresenter(&boxes);
    struct TUnset {
        ~TUnset() { SetMessageBoxPresenter(nullptr); }
    } unset;
    ASSERT_TRUE(Idle());
    sim->editState([](recsim::RecorderState& st) { st.artic.sky.downlink = {QByteArray(27, '\x22')}; });
    controller->SetCommand(C::pgcReadTxBuffer);
    ASSERT_TRUE(Idle());
    const QString file = controller->TestBufferFile();
    const QByteArray before = ReadAll(file);
    ASSERT_FALSE(before.isEmpty());
    {
        const FileSizeLimit full(before.size());
        controller->SetCommand(C::pgcReadRxBuffer);
        ASSERT_TRUE(Idle());
    }
    ASSERT_TRUE(WaitFor(
        [&] {
            QCoreApplication::processEvents();
            return !boxes.Shown.isEmpty();
        },
        10000));
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("IO Error|Could not write ") +
                                          QDir::toNativeSeparators(file) + QLatin1Char('\r')))
        << boxes.Shown[0].toStdString();
    EXPECT_EQ(ReadAll(file), before);
    const QStringList log = Lines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& l) {
        return l.startsWith("Error: Could not write ") && l.contains(QDir::toNativeSeparators(file));
    }));

    controller->SetCommand(C::pgcReadTxBuffer);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(ReadAll(file).count('\n'), 2);
    EXPECT_EQ(boxes.Shown.size(), 1);
}

}  // namespace

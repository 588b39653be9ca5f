// Recorder > Disconnect and the hidden production quick test, started from
// their menu items in the running program.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/sleep_workflow.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"
#include "foundation/global_variables.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/connection.h"
#include "link/link_test_support.h"
#include "recorder_workflows/ui/sleep_window.h"
#include "main_form_test_support.h"
#include "test_support.h"

namespace {

// Answers every message box that shows while it lives, noting each.
class BoxAnswerer {
public:
    // The timer fires in whatever event loop is running, including the nested one of a modal box.
    // A test can therefore trigger a blocking command and still have its boxes answered, as long
    // as this object is created first.
    explicit BoxAnswerer(QMessageBox::StandardButton preferred) : preferred_(preferred)
    {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // Noted before the click, since the click ends the box and its owner may then destroy
            // it.
            seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            QAbstractButton* b = box->button(preferred_);
            // A box that lacks the preferred button still has to be closed, or the command under
            // test would block forever.
            if (!b)
                b = box->buttons().first();
            b->click();
        });
        poll_.start(10);
    }
    QStringList seen;

private:
    QMessageBox::StandardButton preferred_;
    QTimer poll_;
};

// Each test gets its own home folder and starts from reset globals; the program itself is started
// by the test through Start, so settings made afterwards act on a running program.
class SleepCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    void TearDown() override
    {
        // Both are checked because a failed start leaves no program to close.
        if (program && program->MainForm()) {
            // Closing the form may raise a box, and with nobody to answer it the teardown would
            // hang.
            BoxAnswerer ok(QMessageBox::Ok);
            program->MainForm()->close();
        }
        // The program goes before the globals are reset, so its destruction still finds them as
        // the test left them.
        program.reset();
        ResetGlobals();
    }
    TMainForm* Start(QStringList extra = {})
    {
        QString error;
        program = StartProgram(QStringList{QStringLiteral("--home"), home} + extra, TestBuildVersion(), &error);
        EXPECT_TRUE(program) << error.toStdString();
        // Null after a failed start. A gtest ASSERT can't be used in a function that returns a
        // value, so each test asserts on the result itself.
        return program ? program->MainForm() : nullptr;
    }

    QString home;
    std::unique_ptr<TProgram> program;
};

// Without a connected recorder the command tells the user to connect first.
TEST_F(SleepCommandsTest, DisconnectWithoutARecorderSaysSo)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->IsBound(QStringLiteral("Disconnect1")));
    BoxAnswerer answer(QMessageBox::Ok);
    // trigger() runs the command to its end, boxes included, so the answers can be checked right
    // after it.
    form->Action(QStringLiteral("Disconnect1"))->trigger();
    ASSERT_EQ(answer.seen.size(), 1);
    EXPECT_TRUE(answer.seen[0].startsWith(QStringLiteral("Sleep Mode Activation: The recorder is not on-line!")))
        << answer.seen[0].toStdString();
}

// The production quick test with no recorder on the port: the connect fails
// and the type's log gets its header and a line with a blank name column.
TEST_F(SleepCommandsTest, ProductionTestLogsAFailedConnect)
{
    TMainForm* form = Start({QStringLiteral("--production")});
    ASSERT_NE(form, nullptr);
    // A path in the fresh home folder that nothing has created, so no real port is touched.
    ComPortNumber() = QDir(home).filePath(QStringLiteral("no-such-port"));
    Retrys() = 1;
    DelBRetrys() = 5;
    BoxAnswerer answer(QMessageBox::Yes);
    form->Action(QStringLiteral("RecorderF12Test"))->trigger();
    const QString log = ProductionLogFileName(CurrentLogger().TypeNr());
    ASSERT_TRUE(QFile::exists(log)) << answer.seen.join(QLatin1Char('\n')).toStdString() << " / "
                                    << QDir(home).entryList().join(QLatin1Char(' ')).toStdString();
    const QStringList lines = ReadTextFileLines(log);
    // Guards the indexing below; lines[4] is the fifth line of the log.
    ASSERT_GE(lines.size(), 6) << answer.seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("\tFilename: ")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("\t             ")));
    EXPECT_TRUE(lines[4].endsWith(QStringLiteral("       Error   F10 fault")));
    EXPECT_FALSE(ShowComErrors());
}


// A measuring recorder without data, connected, then Recorder > Disconnect:
// the sleep sequence runs in its window and the recorder holds state 2 and
// the type's trim.
TEST_F(SleepCommandsTest, DisconnectPutsAMeasuringRecorderToSleep)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const TLoggerType type = CurrentLogger().TypeNr();
    recsim::RecorderConfig c;
    c.type = type;
    c.serial = 1234;
    c.pacing = false;
    c.handshakeTimeoutMs = TestReplyTimeoutMs;
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    // Registers count from 1 and the array from 0, so register 45 is image[44].
    image[45 - 1] = 0;  // measuring, not yet connected
    image[47 - 1] = 7;
    c.image = image;
    // Two registers were changed after the image was built, so its checksum has to be made to
    // match again.
    c.fixImageCrc = true;
    ResetLinkForTest(type);
    recsim::RecorderSim sim(c);
    QString error;
    ASSERT_TRUE(sim.start(&error)) << error.toStdString();
    // The pseudo-terminal's path is taken only after the simulator has started.
    ComPortNumber() = sim.slavePath();
    DelBRetrys() = 5;
    ConnectTiming().RamReadWait = 5;
    ConnectTiming().ClockCommandGap = 5;
    ConnectTiming().SettingsWriteWait = 5;
    SleepTiming().ClockCommandWait = 5;
    SleepTiming().ZibboIdentityWait = 5;
    BoxAnswerer answer(QMessageBox::Ok);  // the connect's state box too
    TConnectRequest request;
    request.DataRoot = QDir(home).filePath(QStringLiteral("data"));
    request.Quiet = 1;
    {
        // The hold ends with this block, so the menu command below finds the link free.
        const TLinkHold connect(TLinkJob::Connect);  // the set-up plays the connect
        ASSERT_TRUE(ConnectAndIdentify(request, TConnectProgressSink()).Success());
    }
    ASSERT_FALSE(MeasurementsInRecorder());
    form->Action(QStringLiteral("Disconnect1"))->trigger();
    const QByteArray after = sim.image();
    // Register 45 went in as 0. The cast matters for the comparisons here: where char is signed, a
    // stored 0x90 would read as -112 rather than 144.
    EXPECT_EQ(uint8_t(after[45 - 1]), 2);
    EXPECT_EQ(uint8_t(after[56 - 1]), DefaultClockTrim[type]);
    // The trim is checked twice, in the register image and in the simulated clock itself.
    EXPECT_EQ(sim.clock().trim, DefaultClockTrim[type]);
    EXPECT_EQ(ESMForm()->Lines().last(), QStringLiteral("Trim-value -> CLK..\tOK"));
    // Hidden but not destroyed, which is why its lines can still be read.
    EXPECT_FALSE(ESMForm()->isVisible());
    ASSERT_FALSE(answer.seen.isEmpty());
    // The connect's boxes were noted by the same answerer, so only the last entry belongs to the
    // end of the sleep sequence.
    EXPECT_TRUE(answer.seen.last().startsWith(QStringLiteral("Sleep mode activation: The recorder is now in power")))
        << answer.seen.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(RecorderConnected());
    // The link is dropped while the simulator still holds the other end of the terminal.
    DisconnectLinkForTest();
    sim.stop();
}

}  // namespace

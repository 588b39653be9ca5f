// The connect window with its worker: lines while the recorder is read,
// Cancel during the wake-up, the modal result, an exception in the worker.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <stdexcept>

#include "foundation/general_type.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/link_test_support.h"
#include "recorder_workflows/ui/connect_window.h"

namespace {

using recsim::Fault;
using recsim::FaultKind;
using recsim::RecorderMode;

// Each test calls Start() first, then RunConnectDialog(Request()), and afterwards reads both the
// returned result and the form behind F10Form(). Logger, timing and form are reached through
// global accessors, so globals are reset before and after each test.
class ConnectWindowTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals("foundation");
        ResetGlobals("memory_reports");
        SetApplicationType(atOrbanel);
    }
    void TearDown() override
    {
        SimLinkTest::TearDown();
        // The form outlives the dialog run, which lets a test read its lines afterwards;
        // destroying it here keeps those lines out of the next test.
        DestroyF10Form();
        ResetGlobals("foundation");
        ResetGlobals("memory_reports");
    }

    void Start(recsim::RecorderConfig config)
    {
        StartSim(config);
        CreateCurrentLogger(SupportedRecorderTypes());
        CurrentLogger().SetTypeNr(static_cast<TLoggerType>(config.type));
        DelBRetrys() = 5;
        // Short waits and a low retry value keep a run against the simulated recorder quick.
        TConnectTiming& t = ConnectTiming();
        t.RamReadWait = 5;
        t.ClockCommandGap = 5;
        t.SettingsWriteWait = 5;
    }

    TConnectRequest Request() const
    {
        TConnectRequest r;
        r.DataRoot = dataRoot.path();
        r.Quiet = 1;
        return r;
    }

    // The directory is deleted with the fixture, so it exists for the whole run that writes under
    // its path.
    QTemporaryDir dataRoot;
};

TEST_F(ConnectWindowTest, ShowsTheStepsAndClosesWithTheResult)
{
    Start(Config(TavikTarvoNr, RecorderMode::Asleep));
    QStringList seenWhileOpen;
    bool stopDisabledAfterWake = false;
    QTimer probe;
    // RunConnectDialog blocks until the window closes, so the window can only be watched from a
    // timer served by the dialog's own event loop.
    QObject::connect(&probe, &QTimer::timeout, [&] {
        TF10Form* f = F10Form();
        // Ticks outside an open window are skipped, so lines left from a finished run are not
        // counted as seen while open.
        if (!f->isVisible())
            return;
        seenWhileOpen = f->Lines();
        // More than two lines means the wake-up is over. Each such tick overwrites the flag, so
        // the last one decides; a tick with two lines leaves it unchanged.
        if (seenWhileOpen.size() > 2)
            stopDisabledAfterWake = !f->STbtn->isEnabled();
    });
    probe.start(1);

    for (int run = 0; run < 2; ++run) {
        const TConnectResult r = RunConnectDialog(Request());
        ASSERT_TRUE(r.Success()) << r.ErrorText.toStdString();
        EXPECT_EQ(F10Form()->result(), ConnectModalOK);
        const QStringList lines = F10Form()->Lines();
        // Each run starts from an empty window.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), QStringLiteral("Connecting to recorder 1\tOK"));
        EXPECT_TRUE(lines.contains(QStringLiteral("Retrieving recorder RID..\tOK")));
        // Lines kept from the first run would make this count 2 in the second.
        EXPECT_EQ(lines.count(QStringLiteral("Connecting to recorder 1\tOK")), 1);
    }
    EXPECT_FALSE(seenWhileOpen.isEmpty());
    EXPECT_TRUE(stopDisabledAfterWake);
}

TEST_F(ConnectWindowTest, CancelEndsTheWakeUpAndReleasesThePort)
{
    recsim::RecorderConfig config = Config(TavikTarvoNr, RecorderMode::Asleep);
    // A recorder that answers no command keeps the wake-up retrying, so Cancel is still enabled
    // when the click comes.
    config.faults.push_back(Fault{FaultKind::Silence, recsim::AnyCommand, recsim::Always, -1});
    Start(config);
    Retrys() = 1000;  // without Cancel the wake-up would go on for minutes
    CommandTout() = 2000;

    QElapsedTimer sinceCancel;
    QTimer::singleShot(300, [&] {
        TF10Form* f = F10Form();
        ASSERT_TRUE(f->isVisible());
        ASSERT_TRUE(f->STbtn->isEnabled());
        // Started just before the click, so the elapsed time covers the click up to the return of
        // RunConnectDialog; it must stay below the 2000 ms read time-out.
        sinceCancel.start();
        QTest::mouseClick(f->STbtn, Qt::LeftButton);
    });
    const TConnectResult r = RunConnectDialog(Request());
    const qint64 closedAfter = sinceCancel.elapsed();
    EXPECT_TRUE(r.Cancelled);
    EXPECT_FALSE(r.Success());
    EXPECT_TRUE(r.Notices.isEmpty());
    EXPECT_EQ(F10Form()->result(), ConnectModalFailed);
    // Released: not connected; a recorder in the interface box stays powered.
    EXPECT_FALSE(RecorderConnected());
    EXPECT_EQ(Form2().ComPort().IsOpen(), IsBoxConnected(TavikTarvoNr));
    // The cancel flag is shared, so it must be down again once the dialog has returned.
    EXPECT_FALSE(GlobalDelay().Canceled());
    // Well inside one read time-out: the wait itself was ended.
    EXPECT_LT(closedAfter, CommandTout());
}

TEST_F(ConnectWindowTest, AnExceptionInTheWorkerStillClosesTheWindow)
{
    Start(Config(TavikTarvoNr, RecorderMode::Asleep));
    // The exception text must reach ErrorText behind the fixed prefix, and the modal result must
    // be the failed one.
    ConnectHooks().ReadRecorderSettings = [] { throw std::runtime_error("settings file exploded"); };
    const TConnectResult r = RunConnectDialog(Request());
    EXPECT_FALSE(r.Success());
    EXPECT_EQ(r.ErrorText, QStringLiteral("Unhandled error occured: settings file exploded"));
    EXPECT_EQ(F10Form()->result(), ConnectModalFailed);
}

TEST(ConnectWindow, LastLineOnAnEmptyWindowAppendsAndEscCancelsOnlyWhileEnabled)
{
    TF10Form form;
    // With no line to replace, the text is appended; the later replacement changes only the second
    // line and leaves "first" alone.
    form.ReplaceLastLine(QStringLiteral("first"));
    form.AddLine(QStringLiteral("second"));
    form.ReplaceLastLine(QStringLiteral("second\tOK"));
    EXPECT_EQ(form.Lines(), (QStringList{QStringLiteral("first"), QStringLiteral("second\tOK")}));

    // Starting from a cleared flag ties each check below to its own Esc key press.
    GlobalDelay().SetCanceled(false);
    form.SetStopEnabled(false);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(GlobalDelay().Canceled());
    form.SetStopEnabled(true);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(GlobalDelay().Canceled());
    // This test has no fixture to reset globals, so it clears the shared flag itself; otherwise a
    // later test could start out cancelled.
    GlobalDelay().SetCanceled(false);
    GlobalDelay().Reset();
}

}  // namespace

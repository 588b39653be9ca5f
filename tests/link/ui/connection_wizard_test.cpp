// The connection wizard's window: tiles that turn green when the scanner
// hears the simulated recorder on its port, the pick of a tile, and the
// Recorder page with its actions. The recorder workflows above the link are
// stand-ins here; the whole road runs in the program's own test.
#include <QApplication>
#include <QDateTimeEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest/QTest>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "link/connection_wizard_rules.h"
#include "link/link_test_support.h"
#include "link/ui/connection_wizard.h"
#include "modal_test_support.h"

namespace {

using recsim::RecorderMode;

class ConnectionWizardTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        // The resets come first, so the settings below start from a known state and stay in force
        // for the test.
        ResetGlobals("foundation");
        ResetGlobals("link_ui");
        linkJob = TLinkJob::None;  // the wizard is the job under test
        SetApplicationType(atOrbanel);
        CreateCurrentLogger(SupportedRecorderTypes());
        ConnectionWizardActions().SettleMs = 10;
        ConnectionWizardActions().ActivateComPort = [this] { ++activations; };
        ConnectionWizardActions().SetWizardDeviceChosen = [this](bool c) { deviceChosen = c; };
    }
    // The base goes first, while the globals are still as the test left them; then the two groups
    // are reset in the reverse order of SetUp.
    void TearDown() override
    {
        SimLinkTest::TearDown();
        ResetGlobals("link_ui");
        ResetGlobals("foundation");
    }

    int activations = 0;
    // Holds the last value passed, not a count. It starts as false, so only true proves that the
    // wizard made the call.
    bool deviceChosen = false;
};

}  // namespace

TEST_F(ConnectionWizardTest, AGreenTileIsPickedAndConnectedAtItsRate)
{
    recsim::RecorderConfig c = Config(TavikQuelpNr, RecorderMode::Awake);
    c.pacing = true;
    c.serial = 4321;
    c.recorderBaud = 19200;  // found at a rate other than the type's
    StartSim(c);
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    const QString simPort = sim->slavePath();
    // A value that differs from the simulated port, so that portAtConnect can equal simPort only
    // if the pick changed it.
    ComPortNumber() = QStringLiteral("1");
    const QString missing = MissingSerialPort();
    // Four names but two tiles expected below: the simulated port and the missing one. The other
    // two names get none.
    ConnectionWizardActions().ComPorts = [simPort, missing] {
        return QStringList{simPort, QStringLiteral("ProlificSerial0"), missing, QStringLiteral("serial")};
    };
    QString portAtConnect;
    int baudAtConnect = 0;
    // Port and rate are copied at the moment of the call because the rate does not last: 19200
    // here, 4800 once the wizard has ended.
    ConnectionWizardActions().ConnectToRecorder = [&] {
        portAtConnect = ComPortNumber();
        baudAtConnect = BaudRate();
        return false;  // a failed connect closes the wizard
    };

    bool seen = false;
    // The timer cannot fire before an event loop runs, which happens inside Execute(). An ASSERT
    // in this lambda leaves the lambda only, not the test; `seen` shows that it got as far as the
    // last click.
    QTimer::singleShot(0, [&] {
        TForm1* w = TForm1::Current();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle().toStdString(), "Connection Wizard");
        EXPECT_EQ(w->PageControl1->currentWidget(), w->ConnectSht);
        ASSERT_EQ(w->ComDevices().size(), 2);
        TWizSimpleDeviceCOM* simTile = w->ComDevices()[0];
        TWizSimpleDeviceCOM* missing = w->ComDevices()[1];
        EXPECT_EQ(simTile->Label1->text(), simPort + QStringLiteral(" (USB)"));
        EXPECT_FALSE(w->NextBtn->isEnabled());
        ProcessUntil([&] { return simTile->Panel1->property("green").toBool(); });
        // The wait's outcome is not used, so the condition is asserted again before the labels
        // that depend on it are read.
        ASSERT_TRUE(simTile->Panel1->property("green").toBool());
        EXPECT_EQ(simTile->TypeLbl->text(), TypeName(TavikQuelpNr));
        EXPECT_EQ(simTile->SerialLbl->text(), TCurrentLogger::GetRecorderLetterAndSerial(TavikQuelpNr, 4321));
        EXPECT_EQ(w->ConnectStatusLbl->text().toStdString(), "Select a green com port");
        ProcessUntil([&] { return missing->TypeLbl->text() == QLatin1String("Unavailable"); }, 3000);
        EXPECT_EQ(missing->TypeLbl->text().toStdString(), "Unavailable");
        EXPECT_FALSE(missing->Panel1->property("green").toBool());

        // Next was disabled up to here although a tile was already green: it is the pick that
        // enables it, not the scan.
        QTest::mouseClick(simTile, Qt::LeftButton);
        EXPECT_TRUE(w->NextBtn->isEnabled());
        seen = true;
        w->NextBtn->click();
    });
    TForm1::Execute();
    EXPECT_TRUE(seen);
    EXPECT_EQ(TForm1::Current(), nullptr);
    EXPECT_EQ(portAtConnect, simPort);
    EXPECT_EQ(baudAtConnect, 19200);
    EXPECT_TRUE(deviceChosen);
    // The wizard left the port closed: the link is opened again at the
    // type's rate.
    EXPECT_EQ(activations, 1);
    // The rate found by the scan serves the connect alone; the global ends at the type's own rate.
    EXPECT_EQ(BaudRate(), 4800);
}

// A connect that reports success but leaves no recorder connected: back to
// the Connect page, with the ports listed anew and scanned again.
TEST_F(ConnectionWizardTest, AConnectWithoutARecorderReturnsToTheTiles)
{
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    const QString missing = MissingSerialPort();
    ConnectionWizardActions().ComPorts = [missing] { return QStringList{missing, QString()}; };
    int connects = 0;
    // Returns true but never sets RecorderConnected(), which is the contradiction this test is
    // about.
    ConnectionWizardActions().ConnectToRecorder = [&] {
        ++connects;
        return true;
    };
    QTimer::singleShot(0, [&] {
        TForm1* w = TForm1::Current();
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->ComDevices().size(), 1);
        TWizSimpleDeviceCOM* before = w->ComDevices()[0];
        // The tile is picked without waiting for a scan result, and Next still leads to a connect.
        QTest::mouseClick(before, Qt::LeftButton);
        w->NextBtn->click();
        // click() runs its handlers before it returns, so the connect and the return to the first
        // page can be checked straight away.
        EXPECT_EQ(connects, 1);
        EXPECT_EQ(w->PageControl1->currentWidget(), w->ConnectSht);
        EXPECT_EQ(w->windowTitle().toStdString(), "Connection Wizard");
        ASSERT_EQ(w->ComDevices().size(), 1);
        EXPECT_FALSE(w->NextBtn->isEnabled());  // nothing selected any more
        EXPECT_TRUE(w->Timer1->isActive());
        // The tile is fetched again on each pass instead of using `before`, since listing the
        // ports anew may have replaced it.
        ProcessUntil([&] { return w->ComDevices()[0]->TypeLbl->text() == QLatin1String("Unavailable"); }, 3000);
        EXPECT_EQ(w->ComDevices()[0]->TypeLbl->text().toStdString(), "Unavailable");
        w->CloseBtn->click();
    });
    TForm1::Execute();
    EXPECT_EQ(TForm1::Current(), nullptr);
}

TEST_F(ConnectionWizardTest, AConnectedRecorderOpensTheRecorderPage)
{
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    // Being connected before the window opens is what selects the Recorder page; the port listed
    // below then gets no tile.
    RecorderConnected() = true;
    // Zero hides the restart button; the next test uses 3 and expects to see it.
    CurrentLogger().SetSequenceNumber(0);
    // The image must have its size before bytes 45 and 47 are written.
    RIDImage().Resize(LoggerTypeTable[TavikQuelpNr].MaxInd);
    RIDImage()[45] = 0;
    RIDImage()[47] = 9;
    ConnectionWizardActions().ComPorts = [] { return QStringList{QStringLiteral("ttyS0"), QString()}; };
    int retrieves = 0;
    ConnectionWizardActions().RetrieveRecorderData = [&] {
        ++retrieves;
        return false;
    };
    QTimer::singleShot(0, [&] {
        TForm1* w = TForm1::Current();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->windowTitle().toStdString(), "Recorder Wizard");
        EXPECT_EQ(w->PageControl1->currentWidget(), w->ActionsSht);
        EXPECT_TRUE(w->ComDevices().isEmpty());
        EXPECT_FALSE(w->StartRecorder_3Minutes->isVisibleTo(w));  // no sequence yet
        EXPECT_TRUE(w->StatusErrorImg->isVisibleTo(w));
        EXPECT_EQ(w->StatusErrorImg->toolTip().toStdString(), "Initiation fault in SNMS");
        EXPECT_TRUE(w->WarningLbl->isVisibleTo(w));
        EXPECT_TRUE(w->LogMemo->toPlainText().contains(QStringLiteral("Recorder was in measurement mode")));
        // No Close click follows: the failed retrieval itself ends the wizard and lets Execute()
        // return.
        w->DataBtn->click();
    });
    TForm1::Execute();
    EXPECT_EQ(retrieves, 1);
    // A failed retrieval leaves the recorder disconnected.
    EXPECT_FALSE(RecorderConnected());
}

TEST_F(ConnectionWizardTest, ProgramAndRestartAskFirst)
{
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    CurrentLogger().SetSequenceNumber(3);
    QList<int> defined;
    QList<TDateTime> restarts;
    int starts = 0;
    bool startResult = true;
    TConnectionWizardActions& a = ConnectionWizardActions();
    a.DefineMeasurementSequence = [&](int m) {
        defined << m;
        return true;
    };
    a.ConfirmAndStartSequence = [&] {
        ++starts;
        return startResult;
    };
    a.HasNmsDefinitionForm = [] { return true; };
    a.DefineSequenceFromWizard = [&](TDateTime t) {
        restarts << t;
        return true;
    };
    // Times count in days, so .25 is 06:00 and 1.0 / 86400 is one second.
    const TDateTime now = 46000.25;
    // With the clock fixed, the dialog and the test work out the restart time from the same
    // moment.
    SetClockOverride([now] { return now; });

    struct Case {
        const char* name;
        std::function<void(TForm1*)> act;
        QList<int> defined;
        int restarts, starts;
        bool closed, connectedAfter;
    };
    const Case cases[] = {
        // The interval question cancelled: nothing runs, the wizard stays.
        {"interval cancelled",
         [](TForm1* w) {
             // The handler must be registered before the click, because the click does not return
             // until the dialog has closed.
             WhenModal<TSingleOrMultipleInterval>([](TSingleOrMultipleInterval* d) {
                 EXPECT_TRUE(d->SingleBtn->isChecked());
                 d->reject();
             });
             w->StartRecorder_Single->click();
         },
         {}, 0, 0, false, true},
        {"multiple intervals",
         [](TForm1* w) {
             WhenModal<TSingleOrMultipleInterval>([](TSingleOrMultipleInterval* d) {
                 // Single is preselected, so Multiple has to be ticked. The definition then
                 // receives 1 and one start follows.
                 d->MultipleBtn->setChecked(true);
                 d->accept();
             });
             w->StartRecorder_Single->click();
         },
         {1}, 0, 1, true, true},
        // Restart: six minutes from now offered, confirmed.
        {"restart",
         [now](TForm1* w) {
             WhenModal<TNMSDateTime>([now](TNMSDateTime* d) {
                 // The offered time may differ by up to one second, which leaves room for
                 // conversion through the date-time editor.
                 EXPECT_NEAR(QDateTimeToDateTime(d->StartTimeConfigFrame->dateTime()), RestartStartTime(now),
                             1.0 / 86400);
                 d->accept();
             });
             w->StartRecorder_3Minutes->click();
         },
         {}, 1, 1, true, true},
        // The start time cancelled: the recorder counts as disconnected.
        {"restart cancelled",
         [](TForm1* w) {
             // Unlike the cancelled interval question, this cancel closes the wizard and clears
             // the connected flag.
             WhenModal<TNMSDateTime>([](TNMSDateTime* d) { d->reject(); });
             w->StartRecorder_3Minutes->click();
         },
         {}, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        defined.clear();
        restarts.clear();
        starts = 0;
        // Set again for every case, since a case may clear it and the window needs it to open on
        // the Recorder page.
        RecorderConnected() = true;
        bool stillOpen = false;
        QTimer::singleShot(0, [&] {
            TForm1* w = TForm1::Current();
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->StartRecorder_3Minutes->isVisibleTo(w));
            c.act(w);
            // Current() is tested first, so `w` is not touched if the window is already gone. A
            // wizard that stayed open is closed here, or Execute() would not return.
            stillOpen = TForm1::Current() != nullptr && w->isVisible() && w->result() == 0;
            if (stillOpen)
                w->CloseBtn->click();
        });
        TForm1::Execute();
        EXPECT_EQ(defined, c.defined);
        EXPECT_EQ(restarts.size(), c.restarts);
        if (c.restarts == 1) {
            EXPECT_NEAR(restarts[0], RestartStartTime(now), 1.0 / 86400);
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(stillOpen, !c.closed);
        // In the first case the test closes the window with its Close button, and the recorder
        // still counts as connected.
        EXPECT_EQ(RecorderConnected(), c.connectedAfter);
    }
    SetClockOverride(nullptr);
    RecorderConnected() = false;
}

// Needs no fixture: the type is passed as an argument, and the answer comes back without a window.
TEST(SingleOrMultipleInterval, SingleIntervalTypesAreNotAsked)
{
    // No dialog shows: a question would block this test.
    EXPECT_EQ(TSingleOrMultipleInterval::Execute(TavikQuelpRFNr), nmsSingle);
    EXPECT_EQ(TSingleOrMultipleInterval::Execute(TavikKestoAtHrtNr), nmsSingle);
}

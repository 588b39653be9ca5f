// The link tools from their menu items in the running program, against the
// simulated recorder: the command script window, the compass user
// calibration, the MES retrieval, the oldest sleep sequence, the RF wizard's
// request from another program and the new calibration constants wizard.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <atomic>
#include <functional>
#include <thread>

#include "app/main_form_state.h"
#include "app/new_constants_wizard.h"
#include "app/rf_wizard.h"
#include "app/ui/main_form.h"
#include "app/ui/new_rec_form.h"
#include "app/ui/program_startup.h"
#include "app/ui/wizard_handler_form.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/extended_float.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/mag_user_cal.h"
#include "link/recorder_command.h"
#include "link/connection.h"
#include "link/link_test_support.h"
#include "recorder_workflows/ui/mag_user_cal_form.h"
#include "recorder_workflows/ui/old_sleep_window.h"
#include "link/ui/recorder_command_form.h"
#include "main_form_test_support.h"
#include "link/link_owner.h"
#include "online/online_state.h"
#include "test_support.h"

namespace {

// Answers the modal windows as they come and keeps what was asked: message
// boxes with OK (or Yes), the type dialog with Cancel, any other window
// through Other.
class Answerer {
public:
    QStringList Seen;  // "title: text", or "type dialog"
    std::function<void(QWidget*)> Other;
    QString CancelTitle;  // boxes of this title are cancelled

    Answerer()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(10);
    }
    QString All() const { return Seen.join(QLatin1Char('\n')); }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == FLast)
            return;
        FLast = modal;
        if (auto* type = qobject_cast<TNewRecForm*>(modal)) {
            Seen << QStringLiteral("type dialog");
            type->Button2->click();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            Seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            QAbstractButton* b = box->windowTitle() == CancelTitle ? box->button(QMessageBox::Cancel) : nullptr;
            if (!b)
                b = box->button(QMessageBox::Ok);
            if (!b)
                b = box->button(QMessageBox::Yes);
            if (!b)
                b = box->buttons().first();
            b->click();
            return;
        }
        if (Other)
            Other(modal);
    }
    QTimer FTimer;
    QPointer<QWidget> FLast;
};

// Presses the compass calibration window's buttons as they come: Start,
// then Finish (after ABeforeFinish), or the restore button when ARestore is
// set. Each press is posted: its message box is answered by the next poll.
std::function<void(QWidget*)> PressCalibrationButtons(const bool& ARestore,
                                                      std::function<void(TMagUserCalForm*)> ABeforeFinish)
{
    return [&ARestore, ABeforeFinish](QWidget* w) {
        auto* cal = qobject_cast<TMagUserCalForm*>(w);
        if (!cal)
            return;
        QPushButton* press = cal->StartBtn;
        if (ARestore) {
            press = cal->DefaultBtn;
        } else if (cal->FinishBtn->isEnabled()) {
            ABeforeFinish(cal);
            press = cal->FinishBtn;
        }
        QTimer::singleShot(0, press, [press] { press->click(); });
    };
}

QByteArray Memory(int bytes)
{
    QByteArray m(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        m[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return m;
}

class LinkToolCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
        RfWizardServerName() = QStringLiteral("orbanel-test-rf-%1").arg(QCoreApplication::applicationPid())
                               + QFileInfo(home).fileName();
    }
    void TearDown() override
    {
        if (program && program->MainForm()) {
            Answerer ok;
            program->MainForm()->close();
        }
        program.reset();
        DisconnectLinkForTest();
        if (sim)
            sim->stop();
        ResetGlobals();
    }
    TMainForm* Start(QStringList extra = {})
    {
        QString error;
        program = StartProgram(QStringList{QStringLiteral("--home"), home} + extra, TestBuildVersion(), &error);
        EXPECT_TRUE(program) << error.toStdString();
        return program ? program->MainForm() : nullptr;
    }
    // The recorder on its pty, its type current (any type allowed). The PC
    // waits replyTimeoutMs for a reply: short by default, TestReplyTimeoutMs
    // in a test that leaves no reply missing.
    void Serve(const recsim::RecorderConfig& c, int replyTimeoutMs = 100)
    {
        ResetLinkForTest(static_cast<TLoggerType>(c.type), replyTimeoutMs);
        sim = std::make_unique<recsim::RecorderSim>(c);
        QString error;
        ASSERT_TRUE(sim->start(&error)) << error.toStdString();
        ComPortNumber() = sim->slavePath();
        DelBRetrys() = 5;
        ConnectTiming().RamReadWait = 5;
        ConnectTiming().ClockCommandGap = 5;
        ConnectTiming().SettingsWriteWait = 5;
        MagCalTiming() = TMagCalTiming{5, 5, 5, 5, 5, 5, 5, 5};
    }
    // Connects and identifies as the Connect command does, without its boxes.
    void Connect(const recsim::RecorderConfig& c, bool serve = true)
    {
        if (serve)
            Serve(c);
        Answerer ok;
        TConnectRequest request;
        request.DataRoot = QDir(home).filePath(QStringLiteral("data"));
        request.Quiet = 1;
        const TLinkHold connect(TLinkJob::Connect);  // the set-up plays the connect
        const TConnectResult r = ConnectAndIdentify(request, TConnectProgressSink());
        ASSERT_TRUE(r.Success()) << r.ErrorText.toStdString();
        MainFormState().DataFileName = r.DataFileName;
        MainFormState().RecorderFileName = r.RecorderFileName;
    }
    static recsim::RecorderConfig Recorder(int type, uint16_t serial = 1234)
    {
        recsim::RecorderConfig c;
        c.type = type;
        c.serial = serial;
        c.pacing = false;
        c.handshakeTimeoutMs = 2000;  // a loaded machine answers late, not never
        c.initialMode = recsim::RecorderMode::Asleep;
        return c;
    }
    // The program in production mode, the link open on a type-13 recorder
    // in PC mode (the script window's set-up).
    TMainForm* StartWithLinkOpen(int replyTimeoutMs = 100)
    {
        TMainForm* form = Start({QStringLiteral("--production")});
        if (!form)
            return nullptr;
        recsim::RecorderConfig c = Recorder(TavikZibboNr);
        c.initialMode = recsim::RecorderMode::PcMode;
        Serve(c, replyTimeoutMs);
        const bool opened = ConnectLinkForTest(TavikZibboNr);
        EXPECT_TRUE(opened);
        return opened ? form : nullptr;
    }
    // Opens the item's menu (its rules run), then runs the item.
    void Run(TMainForm* form, const QString& menu, const QString& item)
    {
        if (!menu.isEmpty())
            form->ApplyMenuOpenRules(menu);
        QAction* action = form->Action(item);
        ASSERT_NE(action, nullptr) << item.toStdString();
        ASSERT_TRUE(action->isVisible() && action->isEnabled()) << item.toStdString();
        action->trigger();
    }

    QString home;
    std::unique_ptr<recsim::RecorderSim> sim;
    std::unique_ptr<TProgram> program;
};

// The script window (production mode): scripts run on a worker over the
// open link, their lines in the output memo. Every reply a script reads
// comes, so the PC waits long for each (a loaded machine answers late).
TEST_F(LinkToolCommandsTest, ScriptWindowRunsScriptsOverTheLink)
{
    TMainForm* form = StartWithLinkOpen(TestReplyTimeoutMs);
    ASSERT_NE(form, nullptr);
    const QString scripts = QDir(home).filePath(QStringLiteral("Scripts"));
    QDir().mkpath(scripts);
    WriteTextFile(scripts + QStringLiteral("/Ping.VL"), QStringLiteral("Write %1\r\nRead %2\r\nVerify %1, 2\r\n"));
    WriteTextFile(scripts + QStringLiteral("/Self.VL"), QStringLiteral("Write 12\r\nFile Self\r\n"));

    {
        Answerer yes;  // the production command's confirmation
        Run(form, QString(), QStringLiteral("Script1"));
    }
    QPointer<TRecorderCommandForm> window = form->findChild<TRecorderCommandForm*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // It opens over the main window's workspace, frame and all: not over the
    // menu bar.
    const QRect workArea(form->MdiArea()->mapToGlobal(QPoint(0, 0)), form->MdiArea()->size());
    EXPECT_TRUE(workArea.contains(window->frameGeometry()))
        << window->frameGeometry().x() << "," << window->frameGeometry().y() << " in " << workArea.x() << ","
        << workArea.y() << " " << workArea.width() << "x" << workArea.height();
    QSignalSpy ended(window, &TRecorderCommandForm::ScriptEnded);

    struct Case {
        const char* script;
        QStringList lines;
        int unread;  // bytes of the recorder's answers the script leaves on the line
    };
    const Case cases[] = {
        {"Write 12\nRead 2\nVerify 12, 2", {"Write (1/1), 12", "Read (2/2), 12, 2", "Verify OK"}, 0},
        {"Write 12\nRead 2\nwrite 1", {"Write (1/1), 12", "Read (2/2), 12, 2", "Invalid command line 3"}, 0},
        {"File Ping, 12, 2", {"File Ping", "Write (1/1), 12", "Read (2/2), 12, 2", "Verify OK"}, 0},
        {"File Self",
         {"File Self", "Write (1/1), 12", "File Self", "Script includes itself: Self", "Command failed line 2",
          "Command failed line 1 file line 2"},
         2},
    };
    Form2().ClearBuffer();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.script);
        window->InputMemo->setPlainText(QString::fromLatin1(k.script));
        window->RunBtn->click();
        ASSERT_TRUE(ended.wait(10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(window->OutputLines(), k.lines);
        EXPECT_TRUE(window->RunBtn->isEnabled());
        // An answer the script did not read may still be on its way: the
        // next script starts once it is all in and cleared, so none of it
        // reaches that script's reads.
        ASSERT_TRUE(WaitFor([&] { return Form2().ComPort().InputCount() >= k.unread; }, 10000));
        EXPECT_EQ(Form2().ClearBuffer(), k.unread);
    }

    // A 10-s Delay: the window answers meanwhile (Escape ends neither the
    // script nor the window), and Stop, pressed once the Delay runs (the
    // lines before it are in), ends it at once.
    window->InputMemo->setPlainText(QStringLiteral("Write 12\nRead 2\nDelay 10000\nWrite 12"));
    window->RunBtn->click();
    EXPECT_FALSE(window->RunBtn->isEnabled());
    ASSERT_TRUE(window->StopBtn->isEnabled());
    const QStringList beforeDelay{"Write (1/1), 12", "Read (2/2), 12, 2"};
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->OutputLines() == beforeDelay; }, 10000))
        << window->OutputLines().join(QLatin1Char('|')).toStdString();
    QTest::qWait(300);
    window->activateWindow();
    window->InputMemo->setFocus();
    QTest::keyClick(window->InputMemo, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->Running());
    QElapsedTimer stopped;
    stopped.start();
    window->StopBtn->click();
    ASSERT_TRUE(ended.wait(10000));
    EXPECT_LT(stopped.elapsed(), 5000);  // far below the 10-s delay it cuts short
    QCoreApplication::processEvents();
    EXPECT_EQ(window->OutputLines(), beforeDelay + QStringList{"Stopped line 3"});

    // Save and load keep the text under the Scripts folder only.
    window->FileNameTxt->setText(QStringLiteral("Saved"));
    window->InputMemo->setPlainText(QStringLiteral("Write 12\nRead 2"));
    window->SaveBtn->click();
    EXPECT_EQ(ReadTextFileLines(scripts + QStringLiteral("/Saved.VL")), (QStringList{"Write 12", "Read 2"}));
    window->InputMemo->clear();
    ASSERT_TRUE(window->LoadScript(scripts + QStringLiteral("/Ping.VL")));
    EXPECT_EQ(window->FileNameTxt->text(), QStringLiteral("Ping"));
    EXPECT_TRUE(window->InputMemo->toPlainText().startsWith(QStringLiteral("Write %1")));

    // No script running: Escape closes the window.
    QTest::keyClick(window->InputMemo, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}

// A running script holds the link as an online run does: the Recorder and
// Wizards menus (Connect, Retrieve, Disconnect, the online tools) wait
// until it ends, the Script item opens no second window, and a window
// opened before cannot start on the link. Stopping or closing the window
// gives the link back.
TEST_F(LinkToolCommandsTest, ARunningScriptHoldsTheLink)
{
    TMainForm* form = StartWithLinkOpen();
    ASSERT_NE(form, nullptr);
    RecorderConnected() = true;
    auto menuEnabled = [form](const char* menu) {
        return form->Menu(QString::fromLatin1(menu))->menuAction()->isEnabled();
    };
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    ASSERT_TRUE(menuEnabled("Recorder1"));
    ASSERT_TRUE(form->Action(QStringLiteral("RetrieveData1"))->isEnabled());

    auto openWindow = [&] {
        Answerer yes;  // the production command's confirmation
        const QList<TRecorderCommandForm*> before = form->findChildren<TRecorderCommandForm*>();
        Run(form, QString(), QStringLiteral("Script1"));
        for (TRecorderCommandForm* w : form->findChildren<TRecorderCommandForm*>())
            if (!before.contains(w))
                return w;
        return static_cast<TRecorderCommandForm*>(nullptr);
    };
    QPointer<TRecorderCommandForm> window = openWindow();
    ASSERT_NE(window, nullptr);
    QPointer<TRecorderCommandForm> second = openWindow();
    ASSERT_NE(second, nullptr);
    QSignalSpy ended(window, &TRecorderCommandForm::ScriptEnded);
    for (const char* how : {"stop", "close"}) {
        SCOPED_TRACE(how);
        window->InputMemo->setPlainText(QStringLiteral("Delay 10000\nWrite 12"));
        window->RunBtn->click();
        ASSERT_TRUE(window->Running());
        EXPECT_TRUE(LinkHeld());
        EXPECT_FALSE(menuEnabled("Recorder1"));
        EXPECT_FALSE(menuEnabled("Wizards1"));

        // The Script item is refused before a window opens, and the other
        // window's script waits: the link is in use.
        {
            Answerer answers;
            EXPECT_EQ(openWindow(), nullptr);
            second->InputMemo->setPlainText(QStringLiteral("Write 12"));
            second->RunBtn->click();
            EXPECT_FALSE(second->Running());
            EXPECT_EQ(answers.All(), QStringLiteral("Script: The recorder link is in use by a command script.\n"
                                                    "Try again when it has ended.\n"
                                                    "RecorderCommandForm: The recorder link is in use by a command "
                                                    "script.\nTry again when it has ended."));
        }
        EXPECT_TRUE(window->Running());
        EXPECT_TRUE(LinkHeld());

        ended.clear();
        if (QLatin1String(how) == QLatin1String("stop")) {
            window->StopBtn->click();
            ASSERT_TRUE(ended.wait(10000));
        } else {
            window->close();
            EXPECT_EQ(ended.count(), 1);
        }
        EXPECT_FALSE(LinkHeld());
        EXPECT_TRUE(menuEnabled("Recorder1"));
        EXPECT_TRUE(menuEnabled("Wizards1"));
    }
    second->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(sim->commandCount(12), 0);  // no script reached its Write
}

// Compass user calibration on the compass recorder (type 39): Start and
// Finish, then the factory constants restored from the RID.
TEST_F(LinkToolCommandsTest, CompassUserCalibrationFromTheRecorderMenu)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    recsim::RecorderConfig c = Recorder(39);
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    const char factory[] = {0x0A, char(0xF3), 0x00, 0x10, char(0x99), char(0xFF)};
    for (int k = 0; k < 6; ++k)
        image[430 + k - 1] = factory[k];
    c.image = image;
    c.fixImageCrc = true;
    // Every reply comes: the PC waits long for each (a loaded machine
    // answers late).
    Serve(c, TestReplyTimeoutMs);
    Connect(c, false);

    Answerer answers;
    bool restore = false;
    answers.Other = PressCalibrationButtons(restore, [](TMagUserCalForm* cal) {
        EXPECT_FALSE(cal->StartBtn->isEnabled());
        EXPECT_TRUE(cal->FinishLbl->isVisible());
    });
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("MagUserCal"));
    sim->waitForIdle(5000);
    recsim::CompassState compass = sim->state().compass;
    EXPECT_EQ(compass.settings, (std::vector<std::pair<int, int>>{{52, 'd'}, {56, 'L'}}));
    EXPECT_EQ(compass.messages, (std::vector<QByteArray>{"w71", "w7E"}));
    EXPECT_EQ(compass.calibrationsKept, 1);
    EXPECT_TRUE(answers.All().contains(QStringLiteral("Please hold/place the logger in a horizontal position")))
        << answers.All().toStdString();
    EXPECT_TRUE(answers.All().contains(QStringLiteral("The calibration is finished"))) << answers.All().toStdString();

    restore = true;
    answers.Seen.clear();
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("MagUserCal"));
    sim->waitForIdle(5000);
    compass = sim->state().compass;
    ASSERT_EQ(compass.messages.size(), 8u);
    EXPECT_EQ(std::vector<QByteArray>(compass.messages.begin() + 2, compass.messages.end()),
              (std::vector<QByteArray>{"wF10E0A", "wF10FF3", "wF11000", "wF11110", "wF11299", "wF113FF"}));
    EXPECT_TRUE(answers.All().contains(QStringLiteral("Factory calibration constants restored")))
        << answers.All().toStdString();
}

// A Finish or a restore the compass refuses shows its error and no success
// message after it.
TEST_F(LinkToolCommandsTest, CompassUserCalibrationFailuresShowNoSuccess)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    // The PC waits long for every reply, also for the rest of a refused
    // one, which never comes: a short wait would let a late reply look
    // missing, or leave its bytes to the next exchange.
    const recsim::RecorderConfig c = Recorder(39);
    Serve(c, TestReplyTimeoutMs);
    Connect(c, false);

    Answerer answers;
    bool restore = false;
    recsim::RecorderSim* recorder = sim.get();
    // The compass refuses the message that keeps the calibration.
    answers.Other = PressCalibrationButtons(restore, [recorder](TMagUserCalForm*) {
        recorder->addFault(recsim::Fault{recsim::FaultKind::Refuse, 50, 1});
    });
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("MagUserCal"));
    sim->waitForIdle(5000);
    EXPECT_TRUE(answers.All().contains(QStringLiteral("Error: Could not finish User Calibration")))
        << answers.All().toStdString();
    EXPECT_FALSE(answers.All().contains(QStringLiteral("The calibration is finished"))) << answers.All().toStdString();

    restore = true;
    answers.Seen.clear();
    sim->addFault(recsim::Fault{recsim::FaultKind::Refuse, 50, 1});
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("MagUserCal"));
    sim->waitForIdle(5000);
    EXPECT_TRUE(answers.All().contains(QStringLiteral("Error: Could not setup logger"))) << answers.All().toStdString();
    EXPECT_FALSE(answers.All().contains(QStringLiteral("Factory calibration constants restored")))
        << answers.All().toStdString();
}

// Retrieve MES Data on the acoustic transmitter (type 29): one corrupt page
// is asked again; the .DAM file holds the records byte for byte.
TEST_F(LinkToolCommandsTest, MesRetrievalFromTheRecorderMenu)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const int records = 213;  // 1278 bytes: 5 pages
    recsim::RecorderConfig c = Recorder(BrakkaTxNr);
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    image[108 - 1] = static_cast<char>(records & 0xFF);
    image[109 - 1] = static_cast<char>(records >> 8);
    c.image = image;
    c.fixImageCrc = true;
    c.mes = Memory(5 * 256);
    Connect(c);
    sim->addFault(recsim::Fault{recsim::FaultKind::CorruptByte, '*', 1, 100, 3});

    Answerer answers;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveMESData"));
    EXPECT_TRUE(answers.All().endsWith(QStringLiteral("Done"))) << answers.All().toStdString();
    sim->waitForIdle(5000);
    EXPECT_EQ(sim->state().mes.resends, 1);
    EXPECT_EQ(sim->state().mes.pagesAccepted, 5);

    const QFileInfo mid(MainFormState().DataFileName);
    const QString base = mid.path() + QLatin1Char('/') + mid.completeBaseName();
    const QStringList dam = ReadTextFileLines(base + QStringLiteral(".DAM"));
    ASSERT_EQ(dam.size(), records * 6);
    for (int i = 0; i < records * 6; ++i)
        ASSERT_EQ(dam[i].toInt(), uint8_t(c.mes[i])) << "byte " << i;
    EXPECT_EQ(ReadTextFileLines(base + QStringLiteral(".MES")).size(), records);

    // A recorder that keeps failing one page: the user is told, no "Done".
    sim->addFault(recsim::Fault{recsim::FaultKind::CorruptByte, '*', 5, 100, 2});
    answers.Seen.clear();
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveMESData"));
    EXPECT_TRUE(answers.All().contains(QStringLiteral("ended early: 1 of 5 pages read"))) << answers.All().toStdString();
    EXPECT_FALSE(answers.All().contains(QStringLiteral("Done")));
    EXPECT_EQ(ReadTextFileLines(base + QStringLiteral(".DAM")).size(), 256 / 6 * 6);
}

// Recorder > Disconnect on the oldest type-0 recorder: its own sequence in
// its own window leaves the recorder asleep.
TEST_F(LinkToolCommandsTest, DisconnectPutsTheOldestRecorderToSleep)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    recsim::RecorderConfig c = Recorder(PelluneRoderNr, 321);
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    image[45 - 1] = 3;
    c.image = image;
    c.fixImageCrc = true;
    Serve(c);
    BaudRate() = 9600;  // the old identity's line rate
    Connect(c, false);
    ASSERT_TRUE(OldIdentity());
    ASSERT_FALSE(MeasurementsInRecorder());

    Answerer answers;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Disconnect1"));
    EXPECT_EQ(sim->mode(), recsim::RecorderMode::Asleep) << answers.All().toStdString();
    EXPECT_EQ(uint8_t(sim->image()[45 - 1]), 1);
    EXPECT_EQ(sim->commandCount(28), 1);
    EXPECT_EQ(SMForm()->Lines().value(SMForm()->Lines().size() - 1), QStringLiteral("Initiating sleep mode..\tOK"));
    EXPECT_FALSE(SMForm()->isVisible());
    EXPECT_TRUE(answers.All().contains(QStringLiteral("Sleep mode activation: The recorder is now in power saving")))
        << answers.All().toStdString();
    EXPECT_FALSE(RecorderConnected());
}

// A failed sleep of the oldest type-0 recorder: after a failed read-back
// comparison the recorder still answers and stays connected for another
// try; a refused command lets it go.
TEST_F(LinkToolCommandsTest, AFailedOldSleepStaysOnLineOnlyWhileTheLinkWorks)
{
    recsim::RecorderConfig c = Recorder(PelluneRoderNr, 321);
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    image[45 - 1] = 3;
    c.image = image;
    c.fixImageCrc = true;
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    Serve(c);
    BaudRate() = 9600;  // the old identity's line rate
    const struct {
        recsim::Fault Fault;
        const char* Box;
        bool Connected;
    } cases[] = {
        {{recsim::FaultKind::CorruptByte, 6, 1, 99}, "Comparison Error", true},
        {{recsim::FaultKind::Refuse, 13, 1}, "Communication Fault!", false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Box);
        sim->clearFaults();
        sim->setMode(recsim::RecorderMode::Asleep);
        Connect(c, false);
        ASSERT_TRUE(OldIdentity());
        sim->addFault(k.Fault);
        Answerer answers;
        Run(form, QStringLiteral("Recorder1"), QStringLiteral("Disconnect1"));
        EXPECT_TRUE(answers.All().contains(QLatin1String(k.Box))) << answers.All().toStdString();
        EXPECT_NE(sim->mode(), recsim::RecorderMode::Asleep);
        EXPECT_EQ(RecorderConnected(), k.Connected);
        DisconnectLinkForTest();
        RecorderConnected() = false;
    }
}

// Another program asks for the RF wizard over the local socket; an
// ill-formed request is logged and starts nothing.
TEST_F(LinkToolCommandsTest, RfWizardRequestOverTheLocalSocket)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    Answerer answers;

    // A client on a thread of its own: the server answers from the event loop.
    auto ask = [](const QByteArray& request) {
        std::atomic<bool> done{false};
        QByteArray answer;
        bool closed = false;
        std::thread client([&] {
            QLocalSocket s;
            s.connectToServer(RfWizardServerName());
            if (s.waitForConnected(5000)) {
                s.write(request);
                s.waitForBytesWritten(5000);
                while (s.state() == QLocalSocket::ConnectedState && !s.canReadLine() && s.waitForReadyRead(5000)) {
                }
                answer = s.readAll();
                closed = s.state() != QLocalSocket::ConnectedState || s.waitForDisconnected(5000);
            }
            done = true;
        });
        QElapsedTimer t;
        t.start();
        while (!done && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        client.join();
        return std::make_pair(answer, closed);
    };

    const auto bad = ask("run the wizard\n");
    EXPECT_EQ(bad.first, QByteArray());
    EXPECT_TRUE(bad.second);
    const auto good = ask("0x8000\n");
    EXPECT_EQ(good.first, QByteArray("30\n"));
    QElapsedTimer t;
    t.start();
    while (!answers.Seen.contains(QStringLiteral("type dialog")) && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(answers.Seen.count(QStringLiteral("type dialog")), 1) << answers.All().toStdString();
    const QString log = ReadTextFile(EventLog::LogFileName());
    EXPECT_TRUE(log.contains(QStringLiteral("RF-Wizard request: ill-formed request ignored"))) << log.toStdString();
    EXPECT_TRUE(form->Action(QStringLiteral("WizardTelemetry"))->isEnabled());
}

// A request while a modal window is open is answered 60 and starts nothing.
TEST_F(LinkToolCommandsTest, RfWizardRequestWhileAModalWindowIsOpen)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    int runs = 0;
    RfWizardSteps().RunWizard = [&runs] { ++runs; };
    RfWizardSteps().ModalWindowOpen = [] { return true; };
    EXPECT_EQ(RfWizardRequestHandler(), 60);
    RfWizardSteps().ModalWindowOpen = [] { return false; };
    EXPECT_EQ(RfWizardRequestHandler(), 30);
    EXPECT_EQ(runs, 0);  // posted
    QElapsedTimer t;
    t.start();
    while (runs == 0 && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(runs, 1);

    // The type step offers the program's radio types only.
    CreateCurrentLogger({TavikZibboNr, static_cast<TLoggerType>(23)});
    EXPECT_EQ(RfWizardTypes(), RArrayOfLoggerType{static_cast<TLoggerType>(23)});
}

// RID + NCT -> RBN: the backup file holds the recorder's registers with the
// new constants, exactly MaxInd bytes; a missing .NCT stops with its box.
TEST_F(LinkToolCommandsTest, BuildRbnFromNctWritesTheBackup)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    CurrentLogger().RecorderName = QStringLiteral("R0321");
    const int size = CurrentLogger().GetMaxIndSize();
    TRegisterImage& rid = RIDImage();
    rid.Resize(size);
    for (int a = 1; a <= size; ++a)
        rid[a] = static_cast<uint8_t>(a);
    const QString rbd = MainFormState().RBDPath;

    Answerer answers;
    EXPECT_FALSE(BuildRbnFromNct());
    EXPECT_TRUE(answers.All().contains(QStringLiteral("NCT File Error: The NCT file is not found")))
        << answers.All().toStdString();

    WriteTextFile(rbd + QStringLiteral("/R0321.nct"), QStringLiteral("1\n-2.5\n0\n0\n0\n0\n935\n511\n"));
    answers.Seen.clear();
    ASSERT_TRUE(BuildRbnFromNct()) << answers.All().toStdString();
    QFile f(rbd + QStringLiteral("/R0321.RBN"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rbn = f.readAll();
    ASSERT_EQ(rbn.size(), size);
    EXPECT_EQ(rbn.mid(90 - 1, 10).toHex().toUpper(), QByteArray("0000000000000080FF3F"));
    EXPECT_EQ(rbn.mid(100 - 1, 10).toHex().toUpper(), QByteArray("00000000000000A000C0"));
    EXPECT_EQ(uint8_t(rbn[85 - 1]), 0xA7);
    EXPECT_EQ(uint8_t(rbn[86 - 1]), 0x13);
    EXPECT_EQ(uint8_t(rbn[87 - 1]), 0xFF);
    EXPECT_EQ(uint8_t(rbn[15 - 1]), 16);  // counter 15 + 1
    EXPECT_EQ(uint8_t(rbn[1 - 1]), 1);    // the rest as read from the recorder
    EXPECT_EQ(uint8_t(rbn[size - 1]), uint8_t(size));
    EXPECT_TRUE(answers.All().contains(QStringLiteral("RID + NCT -> RBN: New Constants where inserted into")))
        << answers.All().toStdString();
}

// The wizard from its menu item: switched to type 0, then the cable question.
TEST_F(LinkToolCommandsTest, NewConstantsWizardStartsFromItsMenuItem)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    Answerer answers;
    form->ApplyMenuOpenRules(QStringLiteral("Wizards1"));
    ASSERT_TRUE(form->Action(QStringLiteral("InsertNewConstants"))->isVisible());
    // Cancel at the cable question ends the wizard before the link is used.
    answers.CancelTitle = QStringLiteral("Wizard: Insert recorder");
    Run(form, QStringLiteral("Wizards1"), QStringLiteral("InsertNewConstants"));
    EXPECT_EQ(CurrentLogger().TypeNr(), PelluneRoderNr);
    EXPECT_TRUE(answers.All().contains(QStringLiteral("Wizard: Insert recorder"))) << answers.All().toStdString();
}

}  // namespace

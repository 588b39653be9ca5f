// One job on the recorder link at a time, from every entry of the running
// program: while an online run, a command script, a download, the start of
// a new sequence or a restore of a recorder backup holds the link, the
// Recorder and Wizards menus are grey, File > Recorder Backup and the
// pop-up menu's "Connect to logger" are disabled, and Connect, Retrieve,
// the production keys F9 and F8, the key F11 and the connection wizard's
// actions refuse, naming the holder. Once the job has ended every entry
// works again. Each holder is a real run started through the program's own
// entry against the simulated recorder; it takes the link itself.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QHash>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

#include "app/main_form_state.h"
#include "app/rf_wizard.h"
#include "app/type_ini_file.h"
#include "app/wizard_definitions.h"
#include "app/ui/main_form.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/text_util.h"
#include "gen_dump_lib.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/link_test_support.h"
#include "link/port_holder.h"
#include "link/ui/connection_wizard.h"
#include "link/ui/remove_logger.h"
#include "link/ui/recorder_command_form.h"
#include "link/data_retrieval.h"
#include "link/ui/retrieve_data_form.h"
#include "online/online_state.h"
#include "online/ui/online_frame.h"
#include "online/ui/test_hr_calc_form.h"
#include "programming/sequence_record.h"
#include "programming/snms_report.h"
#include "programming/ui/nms_form.h"
#include "satellite/pthverix_buffers.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "program_on_sim_fixture.h"
#include "test_support.h"

namespace {

// A command byte the simulated recorder answers with itself and 'U' only
// when the test opens the gate: a script waiting for it holds the link as
// long as the test needs.
constexpr uint8_t GatedCommand = 231;
// The commands the simulated recorder keeps unanswered mid-way: a new
// sequence's clearing of the recorder's RAM (its settings written, the
// recorder not yet started) and a restore's write of the backup (the RAM
// cleared).
constexpr uint8_t ClearRamCommand = 13;
constexpr uint8_t ImageWriteCommand = 8;

// Answers and keeps the boxes as the recorded boxes do; while the first box
// is up (before it is answered) runs WhileUp, once: what a user does with a
// box on the screen.
class TBoxUpHook : public TRecordedBoxes {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        const int answer = TRecordedBoxes::ShowMessageBox(caption, text, type);
        if (auto whileUp = std::exchange(WhileUp, nullptr))
            whileUp();
        return answer;
    }
    std::function<void()> WhileUp;
};

class LinkHolderTest : public TProgramOnSimTest {
protected:
    // The program in production mode (the keys F9 and F8 and the script
    // window), a recorder of AType (a Tarvo) in PC mode on the link,
    // connected.
    TMainForm* StartOnTheLink(TLoggerType AType = TavikTarvoNr)
    {
        TMainForm* form = StartTheProgram({QStringLiteral("--production")});
        if (!form)
            return nullptr;
        gendump::TGenDumpSpec spec;
        spec.Type = AType;
        spec.Start = 45429.5;
        const TRegisterImage image = gendump::BuildImage(spec, true);
        recsim::RecorderConfig c;
        c.type = AType;
        c.initialMode = recsim::RecorderMode::PcMode;
        c.pacing = false;
        c.handshakeTimeoutMs = 2000;
        c.image = image.ToByteArray();
        c.liveSamples[2] = {{2000}, {2100}, {2200}};
        // A heart tag's calculation: the heart rate is the first group's s1.
        c.heartRateReply = [](const QByteArray& ARecord) {
            return QByteArray(1, ARecord.size() > 3 ? ARecord[3] : char(0)) + QByteArray(1, char(5 << 2));
        };
        ResetLinkForTest(AType, 1000);
        sim = std::make_unique<recsim::RecorderSim>(c);
        QString error;
        EXPECT_TRUE(sim->start(&error)) << error.toStdString();
        std::atomic<bool>* gate = &FGateOpen;
        std::atomic<bool>* reached = &FGateReached;
        sim->setCommand(GatedCommand, [gate, reached](recsim::Session& s) {
            *reached = true;
            while (!*gate && !s.stopping())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            s.send(static_cast<uint8_t>('U'));  // after its echo
        });
        ComPortNumber() = sim->slavePath();
        // A connection wizard opened here lists no ports of the machine.
        ConnectionWizardActions().ComPorts = [] { return QStringList(); };
        ConnectionWizardActions().SettleMs = 0;
        EXPECT_TRUE(ConnectLinkForTest(AType));
        RecorderConnected() = true;
        RIDImage() = image;
        dir = MakeTempDir(QStringLiteral("T0001"));
        CurrentLogger().RecorderName = QStringLiteral("T0001");
        MainFormState().RecorderFileName = dir + QStringLiteral("/T0001.RID");
        MainFormState().DataFileName = dir + QStringLiteral("/T0001_1");
        CountProductionKeys(form);
        return form;
    }

    // The production keys' own runs are not under test here, only whether
    // the key reaches them: each counts instead.
    void CountProductionKeys(TMainForm* AForm)
    {
        for (const char* key : {"RecorderF12Test", "RecorderF8"}) {
            const QString name = QString::fromLatin1(key);
            QObject::disconnect(AForm->Action(name), &QAction::triggered, AForm, nullptr);
            EXPECT_TRUE(AForm->BindAction(name, [this, name] { ++FKeyRuns[name]; }));
        }
    }

    void OpenGate() { FGateOpen = true; }

    // The simulated recorder AConfig on its pseudo-terminal, named as its
    // type's port in the type's settings file with a command time-out that
    // outlasts a hold at the recorder, and the program started in
    // production mode for that type. Nothing connected yet.
    TMainForm* StartWithTheRecorder(const recsim::RecorderConfig& AConfig)
    {
        sim = std::make_unique<recsim::RecorderSim>(AConfig);
        QString error;
        EXPECT_TRUE(sim->start(&error)) << error.toStdString();
        const auto type = static_cast<TLoggerType>(AConfig.type);
        {
            QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            s.setValue(QStringLiteral("Recorder/Nr"), int(type) + 1);
            s.sync();
        }
        QFile ini(TypeIniFilePath(home, type));
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Communication]\r\nPort=%1\r\nRetrys=2\r\nDelBRetrys=20\r\nCommandTout=60000\r\n"
                                 "[Def]\r\nAutoDataRetrieve=0\r\n")
                      .arg(sim->slavePath())
                      .toLatin1());
        ini.close();
        TMainForm* form = StartTheProgram({QStringLiteral("--production")});
        if (!form)
            return nullptr;
        EXPECT_EQ(CurrentLogger().TypeNr(), type);
        ConnectionWizardActions().ComPorts = [] { return QStringList(); };
        ConnectionWizardActions().SettleMs = 0;
        CountProductionKeys(form);
        return form;
    }

    // ARun starts a job through its entry and returns when the job has
    // ended. The simulated recorder keeps command AHeld of the job
    // unanswered: while it waits, the job must hold the link as AJob (taken
    // by its own start, nothing here takes it) and every entry is tried;
    // then the recorder answers and the job goes on. AModal answers the
    // job's own windows (true: handled). AWindowFree: the job shows no modal
    // window while it waits, so the keys are pressed on the main window;
    // unset: a window of the job may show or not by then (the keys' actions
    // are run).
    void WalkWhileTheRecorderHolds(TMainForm* AForm, uint8_t AHeld, TLinkJob AJob, const QString& AHolder,
                                   std::optional<bool> AWindowFree,
                                   const std::function<bool(QWidget*)>& AModal, const std::function<void()>& ARun)
    {
        ASSERT_FALSE(LinkHeld());
        sim->holdCommand(AHeld);
        bool walked = false, inside = false;
        QPointer<QWidget> handled;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (inside)
                return;
            inside = true;
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && modal != handled && AModal(modal)) {
                handled = modal;
            } else if (!walked && sim->holding()) {
                walked = true;
                EXPECT_EQ(LinkHolder(), AJob);
                if (AWindowFree)
                    EXPECT_EQ(QApplication::activeModalWidget() == nullptr, *AWindowFree);
                ExpectEntriesWaitForTheJob(AForm, AJob, AHolder);
                ExpectEveryEntryRefused(AForm, AHolder, AWindowFree.value_or(false));
                sim->releaseHold();
            }
            inside = false;
        });
        poll.start(10);
        ARun();
        poll.stop();
        sim->releaseHold();  // a job that never reached it
        EXPECT_TRUE(walked) << "the job never sent command " << int(AHeld);
        EXPECT_FALSE(LinkHeld());
    }

    // ARun starts a job of the main thread through its entry and returns
    // when the job has ended. The job lets the window work only at its own
    // moments (a line of its log): at the first of them while it holds the
    // link as AJob, every entry is tried, the keys pressed when AKeys.
    void WalkWhileTheJobHolds(TMainForm* AForm, TLinkJob AJob, const QString& AHolder, bool AKeys,
                              const std::function<void()>& ARun)
    {
        ASSERT_FALSE(LinkHeld());
        bool walked = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (walked || LinkHolder() != AJob)
                return;
            walked = true;
            ExpectEveryEntryRefused(AForm, AHolder, AKeys);
        });
        poll.start(5);
        ARun();
        poll.stop();
        EXPECT_TRUE(walked) << "the job never held the link while the window worked";
        EXPECT_FALSE(LinkHeld());
    }

    static QString Refusal(const QString& ACaption, const QString& AHolder)
    {
        return ACaption + QStringLiteral("|The recorder link is in use by ") + AHolder
               + QStringLiteral(".\rTry again when it has ended.");
    }

    static void PressKey(TMainForm* AForm, Qt::Key AKey)
    {
        // A shortcut reaches the active window only.
        AForm->activateWindow();
        QApplication::setActiveWindow(AForm);
        EXPECT_TRUE(QTest::qWaitForWindowActive(AForm, 5000));
        QCoreApplication::processEvents();
        QTest::keyClick(AForm->windowHandle(), AKey);
        QCoreApplication::processEvents();
    }

    // Every entry while AHolder holds the link: greyed, or refused with the
    // holder named, and nothing started. Behind a modal window (AKeys
    // false) the keys cannot reach the main window: their actions are run.
    void ExpectEveryEntryRefused(TMainForm* AForm, const QString& AHolder, bool AKeys = true)
    {
        SCOPED_TRACE(AHolder.toStdString());
        ASSERT_TRUE(LinkHeld());
        EXPECT_FALSE(AForm->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
        EXPECT_FALSE(AForm->Menu(QStringLiteral("Wizards1"))->menuAction()->isEnabled());
        AForm->ApplyMenuOpenRules(QStringLiteral("File1"));
        EXPECT_FALSE(AForm->Action(QStringLiteral("RecorderBackup1"))->isEnabled());
        AForm->ApplyMenuOpenRules(QStringLiteral("PopupMenu1"));
        EXPECT_FALSE(AForm->Action(QStringLiteral("QAConnect"))->isEnabled());

        boxes.Shown.clear();
        const int runs = FKeyRuns.value(QStringLiteral("RecorderF12Test")) + FKeyRuns.value(QStringLiteral("RecorderF8"));
        // The items of the grey menus, reached by their actions.
        AForm->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
        for (const char* item : {"Connect1", "RetrieveData1"})
            AForm->Action(QString::fromLatin1(item))->trigger();
        // The keys.
        const struct {
            Qt::Key key;
            const char* action;
        } keys[] = {{Qt::Key_F9, "RecorderF12Test"}, {Qt::Key_F8, "RecorderF8"}, {Qt::Key_F11, "SimpleWizardKey"}};
        for (const auto& k : keys) {
            if (AKeys)
                PressKey(AForm, k.key);
            else
                AForm->Action(QString::fromLatin1(k.action))->trigger();
        }
        EXPECT_EQ(TForm1::Current(), nullptr);
        // Another program's request for the RF wizard: busy.
        EXPECT_EQ(RfWizardRequestHandler(), 60);
        // The connection wizard opened before the job began: its actions.
        {
            TForm1 wizard(AForm);
            wizard.show();
            for (QPushButton* b : {wizard.DataBtn, wizard.StartRecorder_Single, wizard.StartRecorder_3Minutes,
                                   wizard.DisconnectRecorder})
                b->click();
            EXPECT_TRUE(wizard.isVisible());
        }
        // The settings that cycle the port lines or change the link's timing,
        // and the script window: no dialog, no window, the lines as they were.
        {
            const int scripts = AForm->findChildren<TRecorderCommandForm*>().size();
            const bool dtr = Form2().ComPort().Dtr(), rts = Form2().ComPort().Rts(), lines = PortLinesOn();
            QStringList opened;
            QTimer guard;
            const QWidget* jobWindow = QApplication::activeModalWidget();
            QObject::connect(&guard, &QTimer::timeout, [&] {
                auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (d && d != jobWindow) {
                    opened << d->objectName();
                    d->reject();
                }
            });
            guard.start(5);
            AForm->ApplyMenuOpenRules(QStringLiteral("Settings1"));
            for (const char* item : {"ConnectDefinition1", "Parameters1", "Script1"}) {
                QAction* a = AForm->Action(QString::fromLatin1(item));
                EXPECT_TRUE(a->isVisible() && a->isEnabled()) << item;
                a->trigger();
            }
            guard.stop();
            EXPECT_TRUE(opened.isEmpty()) << opened.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(AForm->findChildren<TRecorderCommandForm*>().size(), scripts);
            EXPECT_EQ(Form2().ComPort().Dtr(), dtr);
            EXPECT_EQ(Form2().ComPort().Rts(), rts);
            EXPECT_EQ(PortLinesOn(), lines);
        }
        const QStringList expected = {
            Refusal(QStringLiteral("Connect"), AHolder),
            Refusal(QStringLiteral("Retrieve Data"), AHolder),
            Refusal(QStringLiteral("Production test"), AHolder),
            Refusal(QStringLiteral("Production test, sequence kept"), AHolder),
            Refusal(QStringLiteral("Connection Wizard"), AHolder),
            Refusal(QStringLiteral("Recorder Wizard"), AHolder),
            Refusal(QStringLiteral("Recorder Wizard"), AHolder),
            Refusal(QStringLiteral("Recorder Wizard"), AHolder),
            Refusal(QStringLiteral("Recorder Wizard"), AHolder),
            Refusal(QStringLiteral("Connection"), AHolder),
            Refusal(QStringLiteral("Parameters"), AHolder),
            Refusal(QStringLiteral("Script"), AHolder),
        };
        EXPECT_EQ(boxes.Shown.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(FKeyRuns.value(QStringLiteral("RecorderF12Test")) + FKeyRuns.value(QStringLiteral("RecorderF8")), runs);
        EXPECT_TRUE(Form2().ComPort().IsOpen());
    }

    // The entries that would change what the job reads without using the
    // link (the conversion settings of an online run; the sequence and the
    // measurement image a restore or a new sequence writes): refused, naming
    // the job, and grey once their menu opens.
    void ExpectEntriesWaitForTheJob(TMainForm* AForm, TLinkJob AJob, const QString& AHolder)
    {
        SCOPED_TRACE(AHolder.toStdString());
        struct TEntry {
            const char* Item;
            const char* Caption;
        };
        QList<TEntry> entries;
        QStringList greyed;  // menu, item
        if (AJob == TLinkJob::OnlineRun) {
            entries = {{"Current16", "Reconvert Data"}, {"Previous16", "Reconvert Data"}};
            greyed = {QStringLiteral("File1"), QStringLiteral("ExportData1")};
        } else if (AJob == TLinkJob::Restore || AJob == TLinkJob::NewSequenceRun) {
            entries = {{"SetStartTime1", "New Measurement Seq. Def."},
                       {"QAPlan", "Deployment Planning"},
                       {"OlderMeasurementMID1", "Select Measurement"}};
            greyed = {QStringLiteral("Edit1"), QStringLiteral("SetStartTime1"), QStringLiteral("File1"),
                      QStringLiteral("MID1"), QStringLiteral("PopupMenu1"), QStringLiteral("QAPlan")};
        } else {
            return;
        }
        boxes.Shown.clear();
        QStringList expected;
        for (const TEntry& e : entries) {
            QAction* action = AForm->Action(QString::fromLatin1(e.Item));
            ASSERT_TRUE(action->isEnabled()) << e.Item;
            action->trigger();
            expected << QLatin1String(e.Caption) + QStringLiteral("|Not possible while ") + AHolder
                            + QStringLiteral(" runs.\rTry again when it has ended.");
        }
        EXPECT_EQ(boxes.Shown.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
        for (int k = 0; k + 1 < greyed.size(); k += 2) {
            AForm->ApplyMenuOpenRules(greyed[k]);
            EXPECT_FALSE(AForm->Action(greyed[k + 1])->isEnabled()) << greyed[k + 1].toStdString();
        }
        boxes.Shown.clear();
    }

    // Every entry once the link is free: enabled, the keys reach their
    // operations, F11 opens the connection wizard.
    void ExpectEveryEntryUsable(TMainForm* AForm)
    {
        ASSERT_FALSE(LinkHeld());
        EXPECT_TRUE(AForm->Menu(QStringLiteral("Recorder1"))->menuAction()->isEnabled());
        EXPECT_TRUE(AForm->Menu(QStringLiteral("Wizards1"))->menuAction()->isEnabled());
        AForm->ApplyMenuOpenRules(QStringLiteral("File1"));
        EXPECT_TRUE(AForm->Action(QStringLiteral("RecorderBackup1"))->isEnabled());
        AForm->ApplyMenuOpenRules(QStringLiteral("PopupMenu1"));
        EXPECT_TRUE(AForm->Action(QStringLiteral("QAConnect"))->isEnabled());
        // Retrieve follows the connection (a new sequence and a restore
        // leave the recorder off-line).
        AForm->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
        EXPECT_EQ(AForm->Action(QStringLiteral("RetrieveData1"))->isEnabled(), RecorderConnected());

        boxes.Shown.clear();
        boxes.Answer = IDYES;  // the production keys' confirmation
        const int f9 = FKeyRuns.value(QStringLiteral("RecorderF12Test"));
        const int f8 = FKeyRuns.value(QStringLiteral("RecorderF8"));
        PressKey(AForm, Qt::Key_F9);
        PressKey(AForm, Qt::Key_F8);
        EXPECT_EQ(FKeyRuns.value(QStringLiteral("RecorderF12Test")), f9 + 1);
        EXPECT_EQ(FKeyRuns.value(QStringLiteral("RecorderF8")), f8 + 1);
        boxes.Answer = IDOK;
        for (const QString& shown : boxes.Shown)
            EXPECT_FALSE(shown.contains(QStringLiteral("in use by"))) << shown.toStdString();
        ExpectF11OpensTheWizard(AForm, RecorderConnected() ? QStringLiteral("Recorder Wizard")
                                                           : QStringLiteral("Connection Wizard"));
    }

    // F11 opens the connection wizard (modal); it is closed again.
    void ExpectF11OpensTheWizard(TMainForm* AForm, const QString& ATitle)
    {
        QString seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (TForm1* w = TForm1::Current(); w && w->isVisible()) {
                seen = w->windowTitle();
                w->CloseBtn->click();
            }
        });
        poll.start(10);
        PressKey(AForm, Qt::Key_F11);
        poll.stop();
        EXPECT_EQ(seen, ATitle);
        EXPECT_EQ(TForm1::Current(), nullptr);
    }

    std::atomic<bool> FGateOpen{false};
    std::atomic<bool> FGateReached{false};
    QHash<QString, int> FKeyRuns;
};

// The key F11 opens the connection wizard when the link is free.
TEST_F(LinkHolderTest, F11OpensTheConnectionWizard)
{
    TMainForm* form = StartTheProgram();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Action(QStringLiteral("SimpleWizardKey"))->shortcut(), QKeySequence(Qt::Key_F11));
    ConnectionWizardActions().ComPorts = [] { return QStringList(); };
    ConnectionWizardActions().SettleMs = 0;
    ExpectF11OpensTheWizard(form, QStringLiteral("Connection Wizard"));
}

// A real online run of the Tarvo: every entry refused while it measures;
// the run goes on, ends by its Exit with every reading in its files, and
// every entry works again.
TEST_F(LinkHolderTest, AnOnlineRunHoldsTheLinkFromEveryEntry)
{
    TMainForm* form = StartOnTheLink();
    ASSERT_NE(form, nullptr);
    ExpectEveryEntryUsable(form);

    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    form->Action(QStringLiteral("OnlineMeasure"))->trigger();
    TOnlBrakka2Frame* frame = TOnlBrakka2Frame::Current();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(LinkHolder(), TLinkJob::OnlineRun);
    frame->SpinEdit1->setValue(200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Session().Readings() >= 1; }, 20000));
    const int before = frame->Session().Readings();
    ExpectEntriesWaitForTheJob(form, TLinkJob::OnlineRun, QStringLiteral("an online measurement"));
    ExpectEveryEntryRefused(form, QStringLiteral("an online measurement"));
    // The run goes on reading.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Session().Readings() > before; }, 20000));
    frame->Clbut->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return TOnlBrakka2Frame::Current() == nullptr; }, 5000));
    EXPECT_FALSE(boxes.Contains(QStringLiteral("Communication error")));
    EXPECT_EQ(sim->commandCount(9), 1);  // one set-up: no second job reached the recorder
    ExpectEveryEntryUsable(form);
}

// A real command script waiting for the recorder's answer: every entry
// refused, a second script window's Run too; the script then reads its
// answer and ends as written, and every entry works again.
TEST_F(LinkHolderTest, ARunningScriptHoldsTheLinkFromEveryEntry)
{
    TMainForm* form = StartOnTheLink();
    ASSERT_NE(form, nullptr);
    // The script waits for its answer as long as the gate is shut.
    TSerialTimeouts t = Form2().ComPort().Timeouts();
    t.ReadConstantMs = 120000;
    t.ReadIntervalMs = 120000;
    Form2().ComPort().SetTimeouts(t);

    boxes.Answer = IDYES;  // the production command's confirmation
    form->Action(QStringLiteral("Script1"))->trigger();
    boxes.Answer = IDOK;
    QPointer<TRecorderCommandForm> window = form->findChild<TRecorderCommandForm*>();
    ASSERT_NE(window, nullptr);
    QSignalSpy ended(window.data(), &TRecorderCommandForm::ScriptEnded);
    window->InputMemo->setPlainText(QStringLiteral("Write 231\nRead 2\nVerify 231, 85"));
    window->RunBtn->click();
    ASSERT_TRUE(window->Running());
    EXPECT_EQ(LinkHolder(), TLinkJob::CommandScript);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FGateReached.load(); }, 20000));

    ExpectEveryEntryRefused(form, QStringLiteral("a command script"));
    EXPECT_TRUE(window->Running());

    OpenGate();
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_EQ(window->OutputMemo->toPlainText().split(QLatin1Char('\n')),
              (QStringList{"Write (1/1), 231", "Read (2/2), 231, 85", "Verify OK"}));
    ExpectEveryEntryUsable(form);
    window->close();
}

// A real download (the continuous heart measurement's retrieval of a heart
// tag): while its window is up every entry refuses, naming it; the dump is
// whole, and every entry works again.
TEST_F(LinkHolderTest, ADownloadHoldsTheLinkFromEveryEntry)
{
    TMainForm* form = StartTheProgram({QStringLiteral("--production")});
    ASSERT_NE(form, nullptr);
    CountProductionKeys(form);
    gendump::TGenDumpSpec spec;
    spec.Type = TavikKestoHrtNr;
    spec.Version = 20;
    spec.Start = 45429.5;
    for (int k = 0; k < 40; ++k)
        spec.Records.push_back(gendump::TGenRecord::Heart(static_cast<uint16_t>(1800 + k), 60, 2));
    const gendump::TGenDump dump = gendump::BuildDump(spec);
    const QByteArray measured(reinterpret_cast<const char*>(dump.Values.data()),
                              static_cast<qsizetype>(dump.Values.size()));
    const TRegisterImage image = gendump::BuildImage(spec, true);
    recsim::RecorderConfig c;
    c.type = TavikKestoHrtNr;
    c.version = spec.Version;
    c.initialMode = recsim::RecorderMode::PcMode;
    c.pacing = true;  // the download lasts while the entries are tried
    c.handshakeTimeoutMs = 2000;
    c.image = image.ToByteArray();
    c.continuousBytes = measured;
    const int n = static_cast<int>(measured.size());
    c.ram = QByteArray(LoggerTypeTable[TavikKestoHrtNr].MaxRam, '\0');
    c.ram[48 - 1] = static_cast<char>(n >> 16);
    c.ram[49 - 1] = static_cast<char>(n >> 8);
    c.ram[50 - 1] = static_cast<char>(n);
    ResetLinkForTest(TavikKestoHrtNr, 1000);
    sim = std::make_unique<recsim::RecorderSim>(c);
    QString error;
    ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    ComPortNumber() = sim->slavePath();
    ConnectionWizardActions().ComPorts = [] { return QStringList(); };
    ConnectionWizardActions().SettleMs = 0;
    ASSERT_TRUE(ConnectLinkForTest(TavikKestoHrtNr));
    RecorderConnected() = true;
    RIDImage() = image;
    CurrentLogger().SetRecVersion(spec.Version);
    CurrentLogger().RecorderName =
        TCurrentLogger::GetRecorderLetter(TavikKestoHrtNr, static_cast<uint16_t>(CurrentLogger().SerialNumber()))
            .toUpper() +
        TCurrentLogger::GetRecorderSerial(1000);
    dir = MakeTempDir(QStringLiteral("T0001"));
    MainFormState().RecorderFileName = dir + QStringLiteral("/T0001.RID");
    MainFormState().DataFileName = dir + QStringLiteral("/T0001_1");
    MeasBytesUsed() = static_cast<int32_t>(measured.size());
    RetrievalTiming().AfterConversionMs = 0;
    ContinuousHeartWaitMs() = 300;

    // The entries are tried from inside the retrieval window's run.
    bool tried = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (tried || !qobject_cast<TRDform*>(QApplication::activeModalWidget()))
            return;
        tried = true;
        EXPECT_EQ(LinkHolder(), TLinkJob::Download);
        ExpectEveryEntryRefused(form, QStringLiteral("a data retrieval"), false);
    });
    poll.start(0);
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    form->Action(QStringLiteral("ContinuousHeartMeasurements"))->trigger();
    poll.stop();
    EXPECT_TRUE(tried);
    QByteArray retrieved;
    QFile f(dir + QStringLiteral("/T0001_1.DAD"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            retrieved.append(static_cast<char>(line.trimmed().toInt()));
    EXPECT_EQ(retrieved, measured);
    EXPECT_FALSE(LinkHeld());
    ExpectEveryEntryUsable(form);
}

// A real start of a new measurement sequence through Recorder > Start New
// Measurement Sequence, after a Connect through the menu: the recorder
// keeps the clearing of its RAM unanswered (the new settings written)
// while every entry is tried behind the run's progress window; then the run programs and starts
// the recorder and writes its files as without the tries, and every entry
// works again.
TEST_F(LinkHolderTest, ANewSequenceRunHoldsTheLinkFromEveryEntry)
{
    const TLoggerType type = TavikZibboNr;
    recsim::RecorderConfig c;
    c.type = type;
    c.initialMode = recsim::RecorderMode::Asleep;
    c.pacing = false;
    c.serial = 1234;
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    image[45 - 1] = 0;  // measuring since its start, not yet connected
    image[47 - 1] = 7;
    c.image = image;
    c.fixImageCrc = true;
    QByteArray ram(LoggerTypeTable[type].MaxRam, '\0');
    ram[49 - 1] = 2;  // 512 bytes of data
    c.ram = ram;
    c.memory = QByteArray(512, '\x11');
    TMainForm* form = StartWithTheRecorder(c);
    ASSERT_NE(form, nullptr);
    ConnectTiming().RamReadWait = 5;
    ConnectTiming().ClockCommandGap = 5;
    ConnectTiming().SettingsWriteWait = 5;
    SleepTiming().ClockCommandWait = 5;
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    form->Action(QStringLiteral("Connect1"))->trigger();
    ASSERT_TRUE(RecorderConnected()) << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(DataRetrieved()) << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    // The sequence as the definition dialog leaves it: a start ten minutes on.
    const TDateTime start = Now() + 10.0 / 1440;
    NewSequenceRecord().SequenceStartDate = DateOf(start);
    NewSequenceRecord().SequenceStartTime = start - DateOf(start);

    bool promptClosed = false;
    WalkWhileTheRecorderHolds(
        form, ClearRamCommand, TLinkJob::NewSequenceRun, QStringLiteral("the start of a new measurement sequence"), false,
        [&](QWidget* w) {
            auto* prompt = qobject_cast<TRemoveLogger*>(w);
            if (!prompt || !prompt->CloseBtn || !prompt->CloseBtn->isEnabled())
                return false;
            promptClosed = true;
            prompt->CloseBtn->click();
            return true;
        },
        [&] {
            form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
            QAction* item = form->Action(QStringLiteral("DownloadNewIND1"));
            ASSERT_TRUE(item->isEnabled());
            item->trigger();
        });
    EXPECT_TRUE(promptClosed);
    EXPECT_EQ(sim->state().sequencesStarted, 1) << NMSForm()->Lines().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(NMSForm()->Lines().last(), QStringLiteral("Saving the MDT,RDT files..\tOK"));
    EXPECT_FALSE(boxes.Contains(QStringLiteral("error"))) << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    const QString base = MainFormState().DataPath + CurrentLogger().RecorderName;
    for (const char* ext : {".RDD", ".RDT", ".RDR"})
        EXPECT_TRUE(QFile::exists(base + QLatin1String(ext))) << ext;
    for (const char* ext : {".MDD", ".MDT", ".MDR"})
        EXPECT_TRUE(QFile::exists(SnmsBaseName() + QLatin1String(ext))) << ext;
    ExpectEveryEntryUsable(form);
    DestroyRemoveLogger();
}

// A real restore through File > Recorder Backup, the main window free (its
// window is not modal): the recorder keeps the write of the backup
// unanswered while every entry is tried, the keys pressed on the main
// window; then the backup is written whole and every entry works again.
TEST_F(LinkHolderTest, ARestoreHoldsTheLinkFromEveryEntry)
{
    recsim::RecorderConfig c;
    c.type = TavikTarvoNr;
    c.version = 21;
    c.serial = 1234;
    c.initialMode = recsim::RecorderMode::Asleep;
    c.pacing = false;
    // The recorder's own backup, its calibration bytes marked.
    QByteArray backup = recsim::RecorderSim::BuildImage(c);
    for (int a = 100; a < 110; ++a)
        backup[a - 1] = static_cast<char>(0x50 + a);
    recsim::RecorderSim::StoreImageCrc(backup, c.type, c.version);
    TMainForm* form = StartWithTheRecorder(c);
    ASSERT_NE(form, nullptr);
    ASSERT_NE(sim->image().mid(99, 10), backup.mid(99, 10));
    const QString file =
        home + QStringLiteral("/RBD/") + QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + QStringLiteral("1234.RBD");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(backup), backup.size());
    }
    // The firmware's waits, short.
    LinkTiming().CommandDelay = 5;
    LinkTiming().EchoDelay = 2;
    LinkTiming().ByteDelay = 1;

    WalkWhileTheRecorderHolds(
        form, ImageWriteCommand, TLinkJob::Restore, QStringLiteral("the restore of a recorder backup"), true,
        [&](QWidget* w) {
            if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
                // The name typed as a user would.
                if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->setText(file);
                else
                    dialog->selectFile(file);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                return true;
            }
            if (w->objectName() != QLatin1String("DefSeqNrForm"))
                return false;
            QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
            return true;
        },
        [&] {
            form->ApplyMenuOpenRules(QStringLiteral("File1"));
            QAction* item = form->Action(QStringLiteral("RecorderBackup1"));
            ASSERT_TRUE(item->isEnabled());
            item->trigger();
        });
    EXPECT_TRUE(boxes.Contains(QStringLiteral("The backup data are in the recorder")))
        << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    // The recorder counts a command once it has answered it, which may be
    // after the program has read the answer.
    EXPECT_TRUE(sim->waitForCommandCount(8, 1, 30000));
    EXPECT_EQ(sim->commandCount(13), 1);
    EXPECT_EQ(sim->commandCount(8), 1);
    EXPECT_EQ(sim->image().mid(99, 10), backup.mid(99, 10));
    ExpectEveryEntryUsable(form);
}

// File > Exit, the close box and the desktop session's end while a restore
// writes the backup: refused, naming the restore, with no question asked,
// the port and the recorder left to the restore. The close asked again
// while its refusal is on the screen gets no other answer: the window
// stays. The restore then writes the whole backup, and Exit ends the
// program with its closing steps: the closing line in the event log, the
// port and its lock released.
TEST_F(LinkHolderTest, TheProgramDoesNotEndUnderARestore)
{
    recsim::RecorderConfig c;
    c.type = TavikTarvoNr;
    c.version = 21;
    c.serial = 1234;
    c.initialMode = recsim::RecorderMode::Asleep;
    c.pacing = false;
    QByteArray backup = recsim::RecorderSim::BuildImage(c);
    for (int a = 100; a < 110; ++a)
        backup[a - 1] = static_cast<char>(0x50 + a);
    recsim::RecorderSim::StoreImageCrc(backup, c.type, c.version);
    TMainForm* form = StartWithTheRecorder(c);
    ASSERT_NE(form, nullptr);
    const QString file =
        home + QStringLiteral("/RBD/") + QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + QStringLiteral("1234.RBD");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(backup), backup.size());
    }
    LinkTiming().CommandDelay = 5;
    LinkTiming().EchoDelay = 2;
    LinkTiming().ByteDelay = 1;

    const QString refusal = QStringLiteral("Exit Orbanel|The restore of a recorder backup is running; "
                                           "wait until it has finished, or cancel it");
    sim->holdCommand(ImageWriteCommand);
    bool tried = false;
    QPointer<QWidget> handled;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && dialog != handled) {
            handled = dialog;
            if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                edit->setText(file);
            else
                dialog->selectFile(file);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else if (modal && modal != handled && modal->objectName() == QLatin1String("DefSeqNrForm")) {
            handled = modal;
            QMetaObject::invokeMethod(modal, "accept", Qt::QueuedConnection);
        } else if (!tried && sim->holding()) {
            tried = true;
            boxes.Shown.clear();
            const int received = static_cast<int>(sim->receivedBytes().size());
            form->Action(QStringLiteral("FileExitItem"))->trigger();
            EXPECT_FALSE(form->close());
            EXPECT_FALSE(form->EndForSession(false));  // nothing may be asked
            EXPECT_FALSE(form->EndForSession(true));
            EXPECT_EQ(boxes.Shown, (QStringList{refusal, refusal, refusal}));
            EXPECT_TRUE(form->isVisible());
            EXPECT_EQ(LinkHolder(), TLinkJob::Restore);
            EXPECT_TRUE(Form2().ComPort().IsOpen());
            EXPECT_EQ(static_cast<int>(sim->receivedBytes().size()), received);
            EXPECT_FALSE(PortLockFile(sim->slavePath()).isEmpty());

            // The close asked first by the close box (as the window system
            // sends it) or by File > Exit; while its refusal is up, asked
            // again from every entry.
            const std::pair<const char*, std::function<void()>> firstAsks[] = {
                {"close box",
                 [&] {
                     QCloseEvent closeBox;
                     QCoreApplication::sendEvent(form->windowHandle(), &closeBox);
                     EXPECT_FALSE(closeBox.isAccepted());
                 }},
                {"File > Exit", [&] { form->Action(QStringLiteral("FileExitItem"))->trigger(); }},
            };
            for (const auto& [first, ask] : firstAsks) {
                SCOPED_TRACE(first);
                TBoxUpHook up;
                bool askedAgain = false;
                up.WhileUp = [&] {
                    askedAgain = true;
                    form->Action(QStringLiteral("FileExitItem"))->trigger();
                    form->close();
                    EXPECT_FALSE(form->EndForSession(true));
                    EXPECT_FALSE(form->EndForSession(false));
                    EXPECT_TRUE(form->isVisible());
                };
                SetMessageBoxPresenter(&up);
                ask();
                SetMessageBoxPresenter(&boxes);
                EXPECT_TRUE(askedAgain);
                ASSERT_FALSE(up.Shown.isEmpty());
                for (const QString& shown : up.Shown)
                    EXPECT_EQ(shown, refusal);
                EXPECT_TRUE(form->isVisible());
                EXPECT_TRUE(form->windowHandle() && form->windowHandle()->isVisible());
                EXPECT_EQ(LinkHolder(), TLinkJob::Restore);
                EXPECT_TRUE(Form2().ComPort().IsOpen());
            }
            sim->releaseHold();
        }
    });
    poll.start(10);
    form->ApplyMenuOpenRules(QStringLiteral("File1"));
    form->Action(QStringLiteral("RecorderBackup1"))->trigger();
    poll.stop();
    sim->releaseHold();
    ASSERT_TRUE(tried) << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(boxes.Contains(QStringLiteral("The backup data are in the recorder")))
        << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    // The whole image the restore sent is in the recorder: the backup with
    // the registers a restore sets.
    const QByteArray image = sim->image();
    EXPECT_EQ(image.toHex(' ').toStdString(), ParameterImage().ToByteArray().left(image.size()).toHex(' ').toStdString());
    EXPECT_EQ(image.mid(99, 10), backup.mid(99, 10));
    EXPECT_TRUE(sim->waitForCommandCount(8, 1, 30000));
    EXPECT_EQ(sim->commandCount(8), 1);

    // Now Exit ends the program.
    ASSERT_FALSE(LinkHeld());
    boxes.Shown.clear();
    form->Action(QStringLiteral("FileExitItem"))->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes.Shown.value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("Exit Orbanel"));
    EXPECT_FALSE(boxes.Contains(QStringLiteral("is running")));
    EXPECT_TRUE(QString::fromLatin1(ReadAll(EventLog::LogFileName())).contains(QStringLiteral("]Closed Orbanel ")));
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_TRUE(PortLockFile(sim->slavePath()).isEmpty());
}

// The desktop session ends without letting the program ask: with no job
// running, the program takes the close's steps at once (the closing line in
// the event log, the port and its lock released) and its window closes.
TEST_F(LinkHolderTest, ASessionsEndWithoutQuestionsTakesTheClosingSteps)
{
    TMainForm* form = StartOnTheLink();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(Form2().ComPort().IsOpen());
    ASSERT_FALSE(PortLockFile(sim->slavePath()).isEmpty());
    ASSERT_FALSE(LinkHeld());
    boxes.Shown.clear();
    EXPECT_TRUE(form->EndForSession(false));
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(QString::fromLatin1(ReadAll(EventLog::LogFileName())).contains(QStringLiteral("]Closed Orbanel ")));
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_TRUE(PortLockFile(sim->slavePath()).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
}

// A command script stopped while the recorder keeps the answer to its Write
// back (Read 65535: the wait for that answer could last half an hour): the
// run has nothing left to cancel. File > Exit, the close box and the
// session's end that asks nothing then end that wait and the program at
// once, with the close's question only (none for the session), no refusal,
// and the closing steps: the closing line logged, the port and its lock
// released, so that the late answer can reach no later command.
class StoppedScriptEndTest : public LinkHolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(StoppedScriptEndTest, TheProgramsEndEndsTheWaitForTheCutAnswer)
{
    enum { FileExit, CloseBox, SessionEnd };
    const int end = GetParam();
    TMainForm* form = StartOnTheLink();
    ASSERT_NE(form, nullptr);
    TSerialTimeouts t = Form2().ComPort().Timeouts();
    t.ReadConstantMs = 600000;
    t.ReadMultiplierMs = 20;
    Form2().ComPort().SetTimeouts(t);
    const QString port = sim->slavePath();

    boxes.Answer = IDYES;  // the production command's confirmation
    form->Action(QStringLiteral("Script1"))->trigger();
    boxes.Answer = IDOK;
    QPointer<TRecorderCommandForm> window = form->findChild<TRecorderCommandForm*>();
    ASSERT_NE(window, nullptr);
    sim->holdCommand(GatedCommand);
    window->InputMemo->setPlainText(QStringLiteral("Write %1\nRead 65535").arg(GatedCommand));
    window->RunBtn->click();
    ASSERT_TRUE(sim->waitForHold(20000));
    window->StopBtn->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->StatusLbl->isVisible(); }, 20000));
    EXPECT_FALSE(window->StopBtn->isEnabled());
    EXPECT_EQ(LinkHolder(), TLinkJob::CommandScript);

    boxes.Shown.clear();
    QElapsedTimer took;
    took.start();
    switch (end) {
    case FileExit:
        form->Action(QStringLiteral("FileExitItem"))->trigger();
        break;
    case CloseBox: {
        QCloseEvent closeBox;
        QCoreApplication::sendEvent(form->windowHandle(), &closeBox);
        EXPECT_TRUE(closeBox.isAccepted());
        break;
    }
    case SessionEnd:
        EXPECT_TRUE(form->EndForSession(false));
        break;
    }
    // The wait it ended would have lasted ten minutes and more.
    EXPECT_LT(took.elapsed(), 60000);
    // The close's question, as at any close; the session asks nothing.
    const bool asked =
        boxes.Shown.size() == 1 && boxes.Shown[0].startsWith(QStringLiteral("Exit Orbanel|Quit Orbanel?"));
    EXPECT_TRUE(end == SessionEnd ? boxes.Shown.isEmpty() : asked)
        << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(boxes.Contains(QStringLiteral("cancel it")));
    EXPECT_FALSE(LinkHeld());
    EXPECT_TRUE(window.isNull() || !window->Running());
    EXPECT_TRUE(QString::fromLatin1(ReadAll(EventLog::LogFileName())).contains(QStringLiteral("]Closed Orbanel ")));
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_TRUE(PortLockFile(port).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 10000));
    sim->releaseHold();
}

std::string EndName(const ::testing::TestParamInfo<int>& AInfo)
{
    static const char* const names[] = {"FileExit", "CloseBox", "SessionEnd"};
    return names[AInfo.param];
}

INSTANTIATE_TEST_SUITE_P(Ends, StoppedScriptEndTest, ::testing::Values(0, 1, 2), EndName);

// A real test of the heart-rate calculations through Wizards > Test HR
// calculations: at a line of its log (the log window lets the main window
// work) every entry refuses, naming it, the keys pressed on the main window;
// the record is then calculated as without the tries, and every entry works
// again.
TEST_F(LinkHolderTest, AHeartRateTestHoldsTheLinkFromEveryEntry)
{
    TMainForm* form = StartOnTheLink(TavikQuelpHRTNr);
    ASSERT_NE(form, nullptr);
    FieldSeparatorChar() = QLatin1Char('\t');
    // The recorder is on the link already: the wizard's connection step
    // finds it so.
    WizardSteps().ConnectToRecorder = [] { return RecorderConnected(); };
    const QString hat = dir + QStringLiteral("/H1.HAT");
    {
        QFile f(hat);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#0\tDate-time:\t17.05.2024 12:00:00\r\n");
        for (int i = 1; i <= 600; ++i)
            f.write(QStringLiteral("%1\t17.05.2024 12:00:00\t%2\r\n").arg(i).arg(i % 200).toLatin1());
    }
    // The .HAT file chosen in the wizard's open dialog, typed as a user would.
    QTimer chooser;
    QPointer<QFileDialog> chosen;
    QObject::connect(&chooser, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d || d == chosen)
            return;
        chosen = d;
        if (auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(hat);
        else
            d->selectFile(hat);
        QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
    });
    chooser.start(20);

    WalkWhileTheJobHolds(form, TLinkJob::HeartRateTest, QStringLiteral("the test of the heart-rate calculations"),
                         true, [&] {
                             form->ApplyMenuOpenRules(QStringLiteral("Wizards1"));
                             QAction* item = form->Action(QStringLiteral("Wizard_TestHRcalculations"));
                             ASSERT_TRUE(item->isEnabled());
                             item->trigger();
                         });
    chooser.stop();
    QFile cqi(dir + QStringLiteral("/H1.CQI"));
    ASSERT_TRUE(cqi.open(QIODevice::ReadOnly));
    EXPECT_EQ(cqi.readAll(), QByteArray("Rnr\tHR\tQI\r\n---------------------------------\r\n  600\t   1\t   5\r\n"));
    EXPECT_EQ(sim->state().heartRecords.size(), 1u);
    ASSERT_NE(TTestHRcalc::Instance(), nullptr);
    EXPECT_TRUE(TTestHRcalc::Instance()->HRW->toPlainText().contains(QStringLiteral("HR=    1 QI=    5")));
    ExpectEveryEntryUsable(form);
}

// A real retrieval of the satellite tag's light section through Recorder >
// Retrieve Section: the link is the retrieval's from its start, before its
// progress window shows. Another program's request for the RF wizard,
// answered while the link was free, reaches its run inside the retrieval:
// the run is refused. The tag keeps the section's start unanswered while
// every entry is tried; then the section comes whole and every entry works
// again.
TEST_F(LinkHolderTest, ASectionRetrievalHoldsTheLinkFromItsStart)
{
    TMainForm* form = StartTheProgram({QStringLiteral("--production")});
    ASSERT_NE(form, nullptr);
    CountProductionKeys(form);
    const QByteArray light = QByteArray::fromHex("72FF9C022001") + QByteArray(23, '\0');
    recsim::RecorderConfig c;
    c.type = PTHverixNr;
    c.initialMode = recsim::RecorderMode::PcMode;
    c.pacing = false;
    // A reply time-out that outlasts the hold at the tag.
    ResetLinkForTest(PTHverixNr, 60000);
    sim = std::make_unique<recsim::RecorderSim>(c);
    QString error;
    ASSERT_TRUE(sim->start(&error)) << error.toStdString();
    sim->editState([&](recsim::RecorderState& st) { st.lightSection = light; });
    ComPortNumber() = sim->slavePath();
    ConnectionWizardActions().ComPorts = [] { return QStringList(); };
    ConnectionWizardActions().SettleMs = 0;
    ASSERT_TRUE(ConnectLinkForTest(PTHverixNr));
    RecorderConnected() = true;
    form->ApplyTypeMenuRules(TTypeRuleMoment::NewTypeCommand);
    QByteArray ram(64, '\0');
    ram[60] = static_cast<char>(light.size());
    PtHverixSectionSizes().TakeFromRam(reinterpret_cast<const uint8_t*>(ram.constData()), static_cast<int>(ram.size()));
    dir = MakeTempDir(QStringLiteral("Z1234"));
    MainFormState().DataPath = dir + QLatin1Char('/');
    MainFormState().DataFileName = dir + QStringLiteral("/1Z1234");

    int rfRuns = 0;
    RfWizardSteps().RunWizard = [&rfRuns] { ++rfRuns; };
    ASSERT_EQ(RfWizardRequestHandler(), 30);
    WalkWhileTheRecorderHolds(
        form, LightSectionCommand, TLinkJob::SectionRetrieval, QStringLiteral("the retrieval of a tag section"),
        std::nullopt, [](QWidget*) { return false; },
        [&] {
            form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
            QAction* item = form->Action(QStringLiteral("RetrieveLightSection"));
            ASSERT_TRUE(item->isVisible() && item->isEnabled());
            item->trigger();
        });
    EXPECT_EQ(rfRuns, 0);
    QByteArray dump;
    ASSERT_TRUE(ReadByteListFile(dir + QStringLiteral("/1Z1234.LIT.DAD"), dump));
    EXPECT_EQ(dump, light);
    EXPECT_FALSE(boxes.Contains(QStringLiteral("error"))) << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    ExpectEveryEntryUsable(form);
}

}  // namespace

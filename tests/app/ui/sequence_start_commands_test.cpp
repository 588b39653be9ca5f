// Recorder > Start New Measurement Sequence in the running program against
// the simulated recorder: Connect through the menu (the data retrieved at
// once), then the start with its confirmation, the progress window and the
// remove-recorder prompt; the recorder measures and the files are written.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

#include "app/main_form_messages.h"
#include "app/main_form_state.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/link_owner.h"
#include "link/link_test_support.h"
#include "recorder_workflows/ui/connect_window.h"
#include "link/ui/remove_logger.h"
#include "link/ui/connection_wizard.h"
#include "programming/sequence_record.h"
#include "programming/snms_report.h"
#include "programming/ui/nms_form.h"
#include "recorder_sim.h"
#include "main_form_test_support.h"
#include "test_support.h"

namespace {

// Answers the program's boxes (Ok or Yes) and closes the remove-recorder
// prompt once it can be closed; keeps what the boxes said.
class Answerer {
public:
    Answerer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(20);
    }
    QStringList Seen;
    bool PromptClosed = false;
    // Any other modal window; true when it was handled.
    std::function<bool(QWidget*)> OtherModal;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && !qobject_cast<QMessageBox*>(modal) && modal != lastOther_ && OtherModal && OtherModal(modal)) {
            lastOther_ = modal;
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            if (box == last_)
                return;
            last_ = box;
            Seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            QAbstractButton* b = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)
                                                               : box->button(QMessageBox::Yes);
            if (b)
                b->click();
            return;
        }
        // A failed run leaves the progress form open until it is closed.
        if (auto* nms = qobject_cast<TNMSForm*>(modal)) {
            if (nms->StopBtn()->isEnabled() && !nms->Lines().isEmpty()
                && !nms->Lines().last().endsWith(QStringLiteral("\tOK")))
                nms->StopBtn()->click();
            return;
        }
        if (auto* prompt = qobject_cast<TRemoveLogger*>(modal)) {
            if (prompt->CloseBtn && prompt->CloseBtn->isEnabled()) {
                PromptClosed = true;
                prompt->CloseBtn->click();
            }
        }
    }
    QTimer timer_;
    QPointer<QMessageBox> last_;
    QPointer<QWidget> lastOther_;
};

class SequenceStartCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    void TearDown() override
    {
        if (program && program->MainForm()) {
            Answerer ok;
            program->MainForm()->close();
        }
        program.reset();
        DestroyF10Form();
        DestroyRemoveLogger();
        DisconnectLinkForTest();
        if (sim)
            sim->stop();
        ResetGlobals();
    }

    // The simulated recorder of AType (firmware AVersion, 512 bytes
    // recorded) on its pty, the program started for it, and the recorder
    // connected through the menu with its data retrieved at once.
    TMainForm* ConnectThroughTheMenu(TLoggerType AType, uint8_t AVersion)
    {
        recsim::RecorderConfig c;
        c.type = AType;
        c.version = AVersion;
        c.initialMode = recsim::RecorderMode::Asleep;
        c.pacing = false;
        c.serial = 1234;
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        image[45 - 1] = 0;  // measuring since its start, not yet connected
        image[47 - 1] = 7;
        c.image = image;
        c.fixImageCrc = true;
        QByteArray ram(LoggerTypeTable[AType].MaxRam, '\0');
        ram[48 - 1] = 0;  // 512 bytes of data
        ram[49 - 1] = 2;
        c.ram = ram;
        c.memory = QByteArray(512, '\x11');
        sim = std::make_unique<recsim::RecorderSim>(c);
        QString error;
        EXPECT_TRUE(sim->start(&error)) << error.toStdString();
        {
            QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            s.setValue(QStringLiteral("Recorder/Nr"), int(AType) + 1);
            s.sync();
            QFile ini(TypeIniFilePath(home, AType));
            EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(QStringLiteral("[Communication]\r\nPort=%1\r\nRetrys=2\r\nDelBRetrys=20\r\nCommandTout=500\r\n"
                                     "[Def]\r\nAutoDataRetrieve=0\r\n")
                          .arg(sim->slavePath())
                          .toLatin1());
        }
        program = StartProgram({QStringLiteral("--home"), home}, TestBuildVersion(), &error);
        EXPECT_TRUE(program) << error.toStdString();
        if (!program)
            return nullptr;
        TMainForm* form = program->MainForm();
        EXPECT_EQ(CurrentLogger().TypeNr(), AType);
        ConnectTiming().RamReadWait = 5;
        ConnectTiming().ClockCommandGap = 5;
        ConnectTiming().SettingsWriteWait = 5;
        SleepTiming().ClockCommandWait = 5;
        Answerer answer;
        form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
        form->Action(QStringLiteral("Connect1"))->trigger();
        EXPECT_TRUE(RecorderConnected()) << answer.Seen.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(DataRetrieved()) << answer.Seen.join(QLatin1Char('|')).toStdString();
        // The sequence as the definition dialog leaves it: a start ten minutes on.
        const TDateTime start = Now() + 10.0 / 1440;
        NewSequenceRecord().SequenceStartDate = DateOf(start);
        NewSequenceRecord().SequenceStartTime = start - DateOf(start);
        return form;
    }

    QString home;
    std::unique_ptr<recsim::RecorderSim> sim;
    std::unique_ptr<TProgram> program;
};

TEST_F(SequenceStartCommandsTest, ConnectThenStartThroughTheMenu)
{
    const TLoggerType type = TavikZibboNr;
    TMainForm* form = ConnectThroughTheMenu(type, 1);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(RecorderConnected());
    ASSERT_TRUE(DataRetrieved());
    Answerer answer;

    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    QAction* startItem = form->Action(QStringLiteral("DownloadNewIND1"));
    ASSERT_TRUE(startItem->isEnabled());
    startItem->trigger();

    ASSERT_FALSE(answer.Seen.isEmpty());
    EXPECT_TRUE(answer.Seen[0].startsWith(QStringLiteral(
        "Start New Measurement Sequence Activation: The recorder\u00B4s new measurement sequence settings are:")))
        << answer.Seen.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(answer.PromptClosed);
    EXPECT_EQ(sim->state().sequencesStarted, 1) << NMSForm()->Lines().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(NMSForm()->isVisible());
    EXPECT_EQ(NMSForm()->Lines().last(), QStringLiteral("Saving the MDT,RDT files..\tOK"));
    // The status bar is set through the window's posted messages.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->StatusPanelText(spLinkState) == QLatin1String("PowOn"); }, 30000))
        << form->StatusPanelText(spLinkState).toStdString();
    EXPECT_FALSE(RecorderConnected());

    const QString base = MainFormState().DataPath + CurrentLogger().RecorderName;
    for (const char* ext : {".RDD", ".RDT", ".RDR"})
        EXPECT_TRUE(QFile::exists(base + QLatin1String(ext))) << ext;
    for (const char* ext : {".MDD", ".MDT", ".MDR"})
        EXPECT_TRUE(QFile::exists(SnmsBaseName() + QLatin1String(ext))) << ext;
    const QString log = QString::fromLatin1(ReadAll(SnmsLogFileName(type)));
    EXPECT_TRUE(log.endsWith(QStringLiteral("   OK\r\n"))) << log.toStdString();
}

// A recorder whose smart erase fails (its flash probe unanswered): the
// run's last line says the recorder was not started, and closing the
// progress window shows no report the run did not write.
TEST_F(SequenceStartCommandsTest, AFailedEraseSaysTheRecorderWasNotStartedAndShowsNoMissingReport)
{
    TMainForm* form = ConnectThroughTheMenu(TavikKestoActivityNr, 5);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(RecorderConnected());
    sim->addFault({recsim::FaultKind::NoEcho, 0x31, recsim::Always, -1, -1});
    Answerer answer;
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    form->Action(QStringLiteral("DownloadNewIND1"))->trigger();

    const QStringList lines = NMSForm()->Lines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("Please note that the recorder was NOT started !")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Smart erase:\tFault"))) << lines.join('|').toStdString();
    EXPECT_TRUE(answer.Seen.contains(QStringLiteral("Erase operation failed: Please reconnect with the recorder and try again")))
        << answer.Seen.join(QLatin1Char('|')).toStdString();
    for (const QString& box : answer.Seen)
        EXPECT_FALSE(box.startsWith(QStringLiteral("File not found"))) << box.toStdString();
    EXPECT_FALSE(QFile::exists(SnmsBaseName() + QStringLiteral(".MDT")));
    EXPECT_EQ(sim->state().sequencesStarted, 0);
    EXPECT_FALSE(RecorderConnected());
}

// The connection wizard's "Restart recorder with the same sampling
// interval" on a heart-rate recorder whose default row 10 has no filter
// bytes and no correction filter: refused before anything is sent to the
// recorder, ending as the new-sequence run's refusal does: the reason, the
// recorder not started, the failed start in the event log.
TEST_F(SequenceStartCommandsTest, WizardRestartOfAHeartRecorderWithoutItsFilterSendsNothing)
{
    TMainForm* form = ConnectThroughTheMenu(TavikKestoHrtNr, 30);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(RecorderConnected());
    ASSERT_GT(CurrentLogger().SequenceNumber(), 0);
    NewSequenceRecord().HeartFilterNumber = 10;
    ASSERT_TRUE(sim->waitForIdle());
    sim->clearLog();

    Answerer answer;
    bool restartClicked = false, startTimeConfirmed = false;
    answer.OtherModal = [&](QWidget* w) {
        if (auto* wizard = qobject_cast<TForm1*>(w)) {
            if (restartClicked || !wizard->StartRecorder_3Minutes->isVisible())
                return false;
            restartClicked = true;
            QMetaObject::invokeMethod(wizard->StartRecorder_3Minutes, "click", Qt::QueuedConnection);
            return true;
        }
        if (auto* date = qobject_cast<TNMSDateTime*>(w)) {
            startTimeConfirmed = true;
            QMetaObject::invokeMethod(date, "accept", Qt::QueuedConnection);
            return true;
        }
        return false;
    };
    form->Action(QStringLiteral("SimpleWizard1"))->trigger();

    EXPECT_TRUE(restartClicked);
    EXPECT_TRUE(startTimeConfirmed);
    const auto refusal = std::find_if(answer.Seen.begin(), answer.Seen.end(), [](const QString& b) {
        return b.startsWith(QStringLiteral("Filter selection error: The filter bytes of \"700Hz"));
    });
    ASSERT_NE(refusal, answer.Seen.end()) << answer.Seen.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(refusal->split(QRegularExpression(QStringLiteral("[\r\n]"))).last(),
              QStringLiteral("Please note that the recorder was NOT started !"))
        << refusal->toStdString();
    EXPECT_FALSE(refusal->contains(QStringLiteral("select another filter"))) << refusal->toStdString();
    EXPECT_TRUE(QString::fromLatin1(ReadAll(EventLog::LogFileName()))
                    .contains(QStringLiteral("Failed to start recorder (") + CurrentLogger().RecorderName
                              + QStringLiteral(") in measurement mode")))
        << ReadAll(EventLog::LogFileName()).toStdString();
    EXPECT_TRUE(sim->waitForIdle());
    EXPECT_TRUE(sim->servedCommands().empty()) << sim->servedCommands().size();
    EXPECT_TRUE(sim->receivedBytes().isEmpty()) << sim->receivedBytes().toHex().toStdString();
    EXPECT_EQ(sim->state().totalErases, 0);
    EXPECT_TRUE(sim->state().erasedBlocks.empty());
    EXPECT_EQ(sim->state().sequencesStarted, 0);
}

// The synchronised start's wait cut by the program's end (the link job
// cancelled as the signal's end cancels it): the progress, the report and
// the type's LOG say that the program's end cut the start, not that a
// start time was refused. The user's Cancel of that wait is not taken for
// the program's end.
TEST_F(SequenceStartCommandsTest, ASynchronisedStartCutByTheProgramsEndSaysSo)
{
    const QString cut = QStringLiteral("Sequence start cut by the program's end");
    const struct {
        const char* what;
        bool byTheEnd;
    } cases[] = {{"the program's end", true}, {"the user's Cancel", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMainForm* form = ConnectThroughTheMenu(TavikTarvoNr, 9);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(RecorderConnected());
        // Whole minutes are sent; the upload waits the odd seconds (here
        // about 45, far more than the cut needs).
        const TDateTime start = Now() + (4 * 60 + 45) / 86400.0;
        NewSequenceRecord().SequenceStartDate = DateOf(start);
        NewSequenceRecord().SequenceStartTime = start - DateOf(start);
        const QString line = QStringLiteral("Synchronizing delay [sec]:");
        bool cutDone = false;
        Answerer answer;
        answer.OtherModal = [&](QWidget* w) {
            auto* nms = qobject_cast<TNMSForm*>(w);
            if (!nms || cutDone || nms->Lines().isEmpty() || !nms->Lines().last().startsWith(line))
                return false;
            cutDone = true;
            if (c.byTheEnd)
                CancelLinkJob();
            else
                nms->CancelBtn()->click();
            return false;
        };
        form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
        form->Action(QStringLiteral("DownloadNewIND1"))->trigger();

        ASSERT_TRUE(cutDone) << NMSForm()->Lines().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(sim->state().sequencesStarted, 0);
        const QStringList lines = NMSForm()->Lines();
        EXPECT_EQ(lines.contains(cut), c.byTheEnd) << lines.join(QLatin1Char('|')).toStdString();
        const QString report = QString::fromLatin1(ReadAll(SnmsBaseName() + QStringLiteral(".MDT")));
        EXPECT_EQ(report.contains(QStringLiteral("\t   ") + cut), c.byTheEnd) << report.toStdString();
        EXPECT_EQ(report.contains(QStringLiteral("Start delay interrupted")), !c.byTheEnd) << report.toStdString();
        const QStringList log = QString::fromLatin1(ReadAll(SnmsLogFileName(TavikTarvoNr)))
                                    .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_FALSE(log.isEmpty());
        EXPECT_EQ(log.last().endsWith(QStringLiteral("   Error   ") + cut), c.byTheEnd) << log.last().toStdString();
        if (c.byTheEnd) {
            EXPECT_FALSE(log.last().contains(QStringLiteral("Invalid start time"))) << log.last().toStdString();
        }
        TearDown();
        SetUp();
    }
}

}  // namespace

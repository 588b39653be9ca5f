// The system ends the program by a signal (TERM at a shutdown or from kill):
// the program started as main() starts it, with its recorder connected
// through the menu on the simulated recorder, gets the signal from inside
// its own process and ends whole: a running download cancelled (the
// earlier dump kept whole), the closing line in the event log, the settings
// written, the port and its lock released, nothing asked, and the signals
// left as they were found. An entry whose question is up ends first.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <optional>
#include <gtest/gtest.h>

#include "../http_stub.h"
#include "../ticket_server_stub.h"
#include "app/main_form_state.h"
#include "app/online_downloads.h"
#include "app/retrieve_workflow.h"
#include "app/support_ticket.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/signal_end.h"
#include "app/ui/import_backup_commands.h"
#include "app/ui/support_ticket_forms.h"
#include "app/update_check.h"
#include "data/ui/chart_file_dialog.h"
#include "data/ui/data_chart_frame.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/ini_store.h"
#include "foundation/program_end.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/link_owner.h"
#include "link/port_holder.h"
#include "link/ui/retrieve_data_form.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "test_support.h"

namespace {

class SignalEndTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(::sigaction(EndSignals[i], nullptr, &found[i]), 0);
    }

    // A Tarvo measuring since its start with ARecords in its memory, on its
    // pty; the program's settings name its type.
    recsim::RecorderConfig ServeTarvo(int ARecords)
    {
        gendump::TGenDumpSpec spec = TarvoSpec();
        for (int k = 0; k < ARecords; ++k)
            spec.Records.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1500 + k % 700),
                                                                 static_cast<uint16_t>(1501 + k % 700)));
        const recsim::RecorderConfig config = MeasuringWithDump(spec);
        memory = config.memory;
        ServeOnPty(config, 2);
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Recorder/Nr"), config.type + 1);
        s.sync();
        return config;
    }

    // A Tarvo measuring since its start with ARecords in its memory, the
    // program started for it and connected through Recorder > Connect; the
    // connect's own retrieval answered with ARetrieve.
    TMainForm* StartConnected(int ARecords, bool ARetrieve, BoxAnswerer& ABoxes)
    {
        ServeTarvo(ARecords);
        TMainForm* form = Start();
        if (!form)
            return nullptr;
        RetrievalTiming().AfterConversionMs = 0;
        ABoxes.Policy = [ARetrieve](const BoxAnswerer::Box& b) {
            return b.Text == QLatin1String("Retrieve recorder data?") && !ARetrieve ? QMessageBox::No
                                                                                     : QMessageBox::NoButton;
        };
        Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
        EXPECT_TRUE(RecorderConnected()) << ABoxes.All().toStdString();
        EXPECT_TRUE(Form2().ComPort().IsOpen());
        EXPECT_FALSE(PortLockFile(sim->slavePath()).isEmpty());
        return form;
    }

    // The program's end after the signal: the window closes once the
    // close's steps are taken.
    static bool WaitForTheEnd(TMainForm* AForm)
    {
        return QTest::qWaitFor([&] { return !AForm->isVisible(); }, 20000);
    }

    // The end as a close without questions leaves it: the closing line,
    // the port and its lock released, the signals as they were found.
    void ExpectEndedWhole()
    {
        EXPECT_TRUE(EventLogText().contains(QStringLiteral("]Closed Orbanel "))) << EventLogText().toStdString();
        EXPECT_FALSE(Form2().ComPort().IsOpen());
        EXPECT_TRUE(PortLockFile(sim->slavePath()).isEmpty());
        EXPECT_FALSE(LinkHeld());
        for (int i = 0; i < 3; ++i) {
            struct sigaction now = {};
            ASSERT_EQ(::sigaction(EndSignals[i], nullptr, &now), 0);
            EXPECT_EQ(now.sa_handler, found[i].sa_handler) << EndSignals[i];
        }
    }

    static constexpr int EndSignals[3] = {SIGTERM, SIGHUP, SIGINT};
    struct sigaction found[3] = {};
    static QByteArray ReadBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString EventLogText() { return QString::fromLatin1(ReadBytes(EventLog::LogFileName())); }

    QByteArray memory;
};

// TERM while the connected program is idle: the close's steps, nothing asked;
// the settings the run changed are in the type's settings file and the
// per-user settings.
TEST_F(SignalEndTest, TermWhileIdleTakesTheClosingSteps)
{
    BoxAnswerer boxes;
    TMainForm* form = StartConnected(40, false, boxes);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(program->SignalEnd()->Signals().Catching(SIGTERM));
    Retrys() = 7;
    {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.remove(QStringLiteral("Recorder"));
        s.sync();
    }
    const qsizetype asked = boxes.Seen.size();

    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(WaitForTheEnd(form));

    EXPECT_EQ(boxes.Seen.size(), asked) << boxes.All().toStdString();
    ExpectEndedWhole();
    const TIniStore ini(TypeIniFilePath(home, TavikTarvoNr));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Communication"), QStringLiteral("Retrys")), QStringLiteral("7"));
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    EXPECT_EQ(s.value(QStringLiteral("Recorder/Nr")).toInt(), int(TavikTarvoNr) + 1);
    EXPECT_FALSE(s.value(QStringLiteral("Recorder/Type")).toString().isEmpty());
}

// TERM (and HUP after it, while the program ends) during Recorder > Retrieve
// Data: the download stops as by its Cancel button, the earlier dump is
// kept byte for byte under its numbered name, and only then does the
// program take the close's steps. Nothing is asked after the signal, and
// the log says the program's end, not the user, cut the download.
TEST_F(SignalEndTest, TermDuringADownloadCancelsItAndKeepsTheEarlierDump)
{
    BoxAnswerer boxes;
    TMainForm* form = StartConnected(2000, true, boxes);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(program->SignalEnd()->Signals().Catching(SIGTERM));
    const QString measurement = QStringLiteral("1") + CurrentLogger().RecorderName;
    const QString dump = MainFormState().DataPath + measurement + QStringLiteral(".DAD");
    const QByteArray earlier = ReadBytes(dump);
    ASSERT_FALSE(earlier.isEmpty()) << boxes.All().toStdString();
    // The second download lasts: the recorder sends at its line rate.
    sim->setPacing(true);

    qsizetype asked = -1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TRDform*>(QApplication::activeModalWidget());
        if (asked >= 0 || !window || window->RByteTxt->text().toInt() <= 0)
            return;
        asked = boxes.Seen.size();
        EXPECT_EQ(LinkHolder(), TLinkJob::Download);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_EQ(::raise(SIGHUP), 0);
    });
    poll.start(10);
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveData1"));
    poll.stop();
    ASSERT_GE(asked, 0) << "the download never started; " << boxes.All().toStdString();
    ASSERT_TRUE(WaitForTheEnd(form));

    EXPECT_EQ(boxes.Seen.size(), asked) << boxes.All().toStdString();
    const QString log = EventLogText();
    const qsizetype stopped = log.indexOf(QStringLiteral("Failed to retrieve recorder data: Retrieval of data cut by "
                                                         "the program's end ("));
    EXPECT_GE(stopped, 0) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("stopped by user"))) << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("]Closed Orbanel ")), stopped) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral(": the program ends")), 1) << log.toStdString();
    EXPECT_EQ(ReadBytes(MainFormState().DataPath + QStringLiteral("1#") + measurement + QStringLiteral(".DAD")),
              earlier);
    // The download was cut short, not finished.
    EXPECT_LT(ReadBytes(dump).count('\n'), memory.size());
    ExpectEndedWhole();
}

// TERM while an entry's question is up, before its job has taken the link:
// Recorder > Retrieve Data asks whether to retrieve again what the
// connect's retrieval got. The question gets the answer that changes
// nothing (Cancel), the entry ends as on Cancel, and only then are the
// close's steps taken: the closing line is the last of the event log and
// the retrieval never ran.
TEST_F(SignalEndTest, TermDuringAnEntrysQuestionAnswersItAndEndsTheEntryFirst)
{
    std::optional<BoxAnswerer> boxes(std::in_place);
    TMainForm* form = StartConnected(40, true, *boxes);
    ASSERT_NE(form, nullptr);
    const QString measurement = QStringLiteral("1") + CurrentLogger().RecorderName;
    const QString dump = MainFormState().DataPath + measurement + QStringLiteral(".DAD");
    const QByteArray earlier = ReadBytes(dump);
    ASSERT_FALSE(earlier.isEmpty()) << boxes->All().toStdString();
    // From here on the question stays up until the signal answers it.
    boxes.reset();

    QPointer<QMessageBox> question;
    QString asked;
    QElapsedTimer sinceSignal;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!question && box) {
            question = box;
            asked = box->text();
            EXPECT_EQ(LinkHolder(), TLinkJob::None);
            sinceSignal.start();
            ASSERT_EQ(::raise(SIGTERM), 0);
        } else if (question && box == question && sinceSignal.elapsed() > 10000) {
            // Left up by the signal: answered here so the test ends.
            ADD_FAILURE() << "the question stayed up after the signal";
            if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
                cancel->click();
        }
    });
    poll.start(10);
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveData1"));
    poll.stop();
    ASSERT_TRUE(sinceSignal.isValid()) << "no question was asked";
    EXPECT_TRUE(asked.contains(QStringLiteral("Do you want to retrieve data"))) << asked.toStdString();
    ASSERT_TRUE(WaitForTheEnd(form));

    QStringList lines = EventLogText().split(QRegularExpression(QStringLiteral("\\r?\\n")), Qt::SkipEmptyParts);
    const QString log = lines.join(QLatin1Char('\n'));
    const qsizetype signal = log.indexOf(QStringLiteral("Signal TERM: the program ends"));
    const qsizetype cancelled = log.indexOf(QString::fromLatin1(RetrievalCanceledLogLine));
    EXPECT_GE(signal, 0) << log.toStdString();
    EXPECT_GT(cancelled, signal) << log.toStdString();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().contains(QStringLiteral("]Closed Orbanel "))) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("]Closed Orbanel ")), 1) << log.toStdString();
    // Not retrieved again: the dump as it was, no numbered copy of it.
    EXPECT_EQ(ReadBytes(dump), earlier);
    EXPECT_FALSE(QFileInfo::exists(MainFormState().DataPath + QStringLiteral("1#") + measurement +
                                   QStringLiteral(".DAD")));
    ExpectEndedWhole();
}

// A signal while the start-up's update check has its answer up ("Update
// check failed": the server has no version file), or while the check still
// waits for a server that does not answer: the program ends all the same,
// with its closing steps. The box is closed as a user would close it; the
// silent server is given up, not waited for. So does the session's end
// that lets nothing be asked, from inside the box's loop: the close's
// steps do not wait for the box (it goes with the program's event loops).
struct TUpdateCheckEnd {
    const char* Name;
    int Signal;     // 0: the session's end that asks nothing
    bool AnswerUp;  // else the server holds its answer back
};

void PrintTo(const TUpdateCheckEnd& AEnd, std::ostream* AOut)
{
    *AOut << AEnd.Name;
}

class SignalEndDuringUpdateCheckTest : public SignalEndTest, public ::testing::WithParamInterface<TUpdateCheckEnd> {};

TEST_P(SignalEndDuringUpdateCheckTest, TheProgramEndsWithItsClosingSteps)
{
    const TUpdateCheckEnd& c = GetParam();
    THttpStub stub;
    const QString versionFile = QStringLiteral("/updates/Orbanel/Orbanel.js");
    if (!c.AnswerUp)
        stub.Held << versionFile;
    {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QLatin1String(UpdateServerSettingKey), stub.Base());
        s.setValue(QStringLiteral("Update/Check"), 2);
        s.sync();
    }
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    QSignalSpy ended(program->SignalEnd(), &TSignalEnd::Ended);
    Retrys() = 7;
    {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.remove(QStringLiteral("Recorder"));
        s.sync();
    }

    // The signal comes from inside the box's own loop, as it would.
    QPointer<QMessageBox> answer;
    QStringList others;
    bool raised = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (raised)
            return;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && !box->text().contains(QStringLiteral("The update check failed"))) {
            others << box->text();
            box->close();
            return;
        }
        if (c.AnswerUp ? box != nullptr : stub.Requests.contains(versionFile) && IsUpdateRunning()) {
            answer = box;
            raised = true;
            if (c.Signal != 0) {
                ASSERT_EQ(::raise(c.Signal), 0);
                return;
            }
            EXPECT_TRUE(form->EndForSession(false));
            // The program's end leaves its event loops, the box's too.
            if (box)
                box->close();
        }
    });
    poll.start(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised; }, 20000)) << others.join('\n').toStdString();
    ASSERT_TRUE(WaitForTheEnd(form));
    poll.stop();

    EXPECT_EQ(ended.size(), c.Signal != 0 ? 1 : 0);
    EXPECT_TRUE(answer.isNull() || !answer->isVisible()) << "the box stayed up";
    EXPECT_FALSE(IsUpdateRunning());
    const QString log = EventLogText();
    if (c.Signal != 0)
        EXPECT_TRUE(log.contains(QStringLiteral("Signal ") + TEndSignals::SignalName(c.Signal) +
                                 QStringLiteral(": the program ends")))
            << log.toStdString();
    // The closing steps wrote the settings; after a signal, the signals act
    // as found.
    const TIniStore ini(TypeIniFilePath(home, CurrentLogger().TypeNr()));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Communication"), QStringLiteral("Retrys")), QStringLiteral("7"));
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    EXPECT_EQ(s.value(QStringLiteral("Recorder/Nr")).toInt(), int(CurrentLogger().TypeNr()) + 1);
    for (int i = 0; i < 3 && c.Signal != 0; ++i) {
        struct sigaction now = {};
        ASSERT_EQ(::sigaction(EndSignals[i], nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, found[i].sa_handler) << EndSignals[i];
    }
    if (!c.AnswerUp) {
        // Given up at the end: no answer came, none was waited for or told.
        EXPECT_FALSE(log.contains(QStringLiteral("Update check: "))) << log.toStdString();
        EXPECT_TRUE(others.isEmpty()) << others.join('\n').toStdString();
        stub.Release();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SignalEndDuringUpdateCheckTest,
    ::testing::Values(TUpdateCheckEnd{"TermWithTheAnswerUp", SIGTERM, true},
                      TUpdateCheckEnd{"HupWithTheAnswerUp", SIGHUP, true},
                      TUpdateCheckEnd{"IntWithTheAnswerUp", SIGINT, true},
                      TUpdateCheckEnd{"TermWhileTheServerIsSilent", SIGTERM, false},
                      TUpdateCheckEnd{"SessionsEndWithTheAnswerUp", 0, true}),
    [](const ::testing::TestParamInfo<TUpdateCheckEnd>& AInfo) { return std::string(AInfo.param.Name); });

// A question whose "Remember this setting" is ticked, closed by the
// program's end before anyone answered it: the close is no answer. Nothing
// is remembered, and nothing the answer would start is started: neither the
// port (the start-up question's No) nor a retrieval (the connect's).
struct TRememberedQuestionEnd {
    const char* Name;
    bool Startup;  // the start-up's "Run recorder connection wizard?", else
                   // the connect's "Retrieve recorder data?"
    int Signal;    // 0: the session's end that asks nothing
};

void PrintTo(const TRememberedQuestionEnd& AEnd, std::ostream* AOut)
{
    *AOut << AEnd.Name;
}

class SignalEndOfARememberedQuestionTest : public SignalEndTest,
                                           public ::testing::WithParamInterface<TRememberedQuestionEnd> {};

TEST_P(SignalEndOfARememberedQuestionTest, RemembersAndStartsNothing)
{
    const TRememberedQuestionEnd& c = GetParam();
    const QString text = c.Startup ? QStringLiteral("Run recorder connection wizard?")
                                   : QStringLiteral("Retrieve recorder data?");
    const recsim::RecorderConfig config = ServeTarvo(40);
    {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Connection Wizard/Startup"), c.Startup ? 0 : 3);
        s.sync();
    }

    // The signal comes from inside the question's own loop, "Remember"
    // ticked; from then on the port must stay closed (the closing steps
    // find it closed, or close it, before the window goes).
    QPointer<QMessageBox> question;
    bool asked = false;
    QStringList others;
    bool portOpenedAfterTheEnd = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (asked) {
            portOpenedAfterTheEnd = portOpenedAfterTheEnd || (c.Startup && Form2().ComPort().IsOpen());
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (box->text() != text) {
            others << box->text();
            box->close();
            return;
        }
        question = box;
        asked = true;
        ASSERT_NE(box->checkBox(), nullptr);
        box->checkBox()->setChecked(true);
        Retrys() = 7;  // written by the closing steps
        if (c.Signal != 0) {
            ASSERT_EQ(::raise(c.Signal), 0);
            return;
        }
        ASSERT_NE(MainForm(), nullptr);
        EXPECT_TRUE(MainForm()->EndForSession(false));
        // The program's end leaves its event loops, the question's too.
        box->close();
    });
    poll.start(5);
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    if (!c.Startup)
        Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked || !form->isVisible(); }, 20000))
        << others.join('\n').toStdString();
    ASSERT_TRUE(asked) << others.join('\n').toStdString();
    ASSERT_TRUE(WaitForTheEnd(form));
    // A while after the window went: what the close would have started
    // would have happened by now.
    QTest::qWait(200);
    poll.stop();

    EXPECT_TRUE(question.isNull() || !question->isVisible()) << "the question stayed up";
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    EXPECT_EQ(s.value(QStringLiteral("Connection Wizard/Startup")).toInt(), c.Startup ? 0 : 3);
    const TIniStore ini(TypeIniFilePath(home, static_cast<TLoggerType>(config.type)));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Communication"), QStringLiteral("Retrys")), QStringLiteral("7"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Def"), QStringLiteral("AutoDataRetrieve")), QStringLiteral("2"));
    EXPECT_FALSE(portOpenedAfterTheEnd);
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_TRUE(PortLockFile(sim->slavePath()).isEmpty());
    if (!c.Startup) {
        // Nothing was retrieved.
        const QString dump = MainFormState().DataPath + QStringLiteral("1") + CurrentLogger().RecorderName +
                             QStringLiteral(".DAD");
        EXPECT_FALSE(QFileInfo::exists(dump)) << dump.toStdString();
        const QString log = EventLogText();
        EXPECT_FALSE(log.contains(QStringLiteral("Retrieving data from recorder"))) << log.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SignalEndOfARememberedQuestionTest,
    ::testing::Values(TRememberedQuestionEnd{"StartupQuestionByTerm", true, SIGTERM},
                      TRememberedQuestionEnd{"StartupQuestionBySessionsEnd", true, 0},
                      TRememberedQuestionEnd{"RetrieveQuestionByTerm", false, SIGTERM}),
    [](const ::testing::TestParamInfo<TRememberedQuestionEnd>& AInfo) { return std::string(AInfo.param.Name); });

// TERM while Help > Submit Ticket waits for the reply of a ticket server
// that took the ticket and never answers: the send is cancelled as by its
// Cancel button, and the program ends with its closing steps within a few
// seconds, far from the backstop (and from the reply's own wait). Nothing
// is kept beside the program for a ticket the user did not give up.
TEST_F(SignalEndTest, TermWhileATicketWaitsForItsReplyEndsWithTheClosingSteps)
{
    BoxAnswerer boxes;
    TMainForm* form = StartConnected(40, false, boxes);
    ASSERT_NE(form, nullptr);
    TTicketServerStub server;
    server.Mode = TTicketServerStub::NeverAnswer;
    Retrys() = 7;
    {
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.remove(QStringLiteral("Recorder"));
        s.setValue(QLatin1String(TicketServerSettingKey), QStringLiteral("127.0.0.1"));
        s.setValue(QLatin1String(TicketPortSettingKey), server.Port());
        s.sync();
    }
    const qsizetype asked = boxes.Seen.size();

    QElapsedTimer sinceSignal;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sinceSignal.isValid())
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* compose = qobject_cast<TComposeTicketForm*>(modal)) {
            if (compose->NameTxt->text().isEmpty()) {
                compose->NameTxt->setText(QStringLiteral("Ana"));
                compose->EmailTxt->setText(QStringLiteral("ana@example.org"));
                compose->MessageSubjectTxt->setText(QStringLiteral("Tag silent"));
                compose->OkBtn->click();
            }
        } else if (auto* progress = qobject_cast<TStatusDebugForm*>(modal)) {
            if (progress->Label1->text() == QLatin1String("Waiting For Reply")) {
                sinceSignal.start();
                ASSERT_EQ(::raise(SIGTERM), 0);
            }
        }
    });
    poll.start(10);
    form->ApplyMenuOpenRules(QStringLiteral("Help1"));
    QAction* ticket = form->Action(QStringLiteral("ZipSend1"));
    ASSERT_NE(ticket, nullptr);
    ticket->trigger();
    poll.stop();
    ASSERT_TRUE(sinceSignal.isValid()) << "the ticket never waited for its reply; " << boxes.All().toStdString();
    ASSERT_TRUE(WaitForTheEnd(form));

    EXPECT_LT(sinceSignal.elapsed(), 10000);  // a few seconds: far from the backstop's 20 and the reply's 60
    EXPECT_EQ(server.Tickets, 1);
    EXPECT_EQ(boxes.Seen.size(), asked) << boxes.All().toStdString();
    EXPECT_FALSE(QFileInfo::exists(ProgramFile(QStringLiteral("ticket.zip"))));
    const QString log = EventLogText();
    EXPECT_FALSE(log.contains(QStringLiteral("did not end within"))) << log.toStdString();
    ExpectEndedWhole();
    const TIniStore ini(TypeIniFilePath(home, TavikTarvoNr));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Communication"), QStringLiteral("Retrys")), QStringLiteral("7"));
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    EXPECT_EQ(s.value(QStringLiteral("Recorder/Nr")).toInt(), int(TavikTarvoNr) + 1);
}

}  // namespace

namespace {

// TERM while the program's own thread is busy with a long save of the
// user's: it does not take the signal up until the save is done. The save
// sees the signal come and cuts itself short, as its Cancel would: the
// earlier file stays byte for byte, nothing is left beside it, the event
// log says so, and the close's steps are taken once the save has returned.
// The signal comes as the save begins, from the file dialog's answer.
struct TBusySaveEnd {
    const char* Name;
    const char* Action;  // the chart frame's
    const char* Caption;  // the work's, in the event log
};

void PrintTo(const TBusySaveEnd& AEnd, std::ostream* AOut)
{
    *AOut << AEnd.Name;
}

class SignalEndDuringABusySaveTest : public SignalEndTest, public ::testing::WithParamInterface<TBusySaveEnd> {};

TEST_P(SignalEndDuringABusySaveTest, CutsTheSaveCleanlyAndTakesTheClosingSteps)
{
    const TBusySaveEnd& c = GetParam();
    BoxAnswerer boxes;
    TMainForm* form = StartConnected(40, false, boxes);
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(program->SignalEnd()->Signals().Catching(SIGTERM));
    const QString dir = QFileInfo(MakeTempDir(QStringLiteral("busy"))).absoluteFilePath();
    const QString source = dir + QStringLiteral("/field.DAT");
    WriteTestBytes(source, ReadAll(FixturePath(QStringLiteral("data/cut_dataset.DAT"))));
    ASSERT_TRUE(ImportDataFile(*form, source)) << boxes.All().toStdString();
    TDataChartFrame* frame = nullptr;
    for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
        if (auto* t = qobject_cast<TTabularGraphForm*>(w->widget()))
            for (int i = 0; i < t->TabCount(); ++i)
                if (QFileInfo(t->FilePath(i)).fileName() == QLatin1String("field.DAT"))
                    frame = t->Frame(i);
    ASSERT_NE(frame, nullptr) << boxes.All().toStdString();
    const QString target = dir + QStringLiteral("/saved.OUT");
    const QByteArray earlier("earlier\r\n");
    WriteTestBytes(target, earlier);
    const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const qsizetype asked = boxes.Seen.size();

    const TSaveFileQueryFn query = ChartSaveFileQuery();
    ChartSaveFileQuery() = [&](QWidget*, TSaveFileRequest& ARequest) {
        ARequest.Path = target;
        // The handler only notes the signal: it is taken up in the event
        // loop, which the save does not reach until it is done.
        EXPECT_EQ(::raise(SIGTERM), 0);
        return true;
    };
    QAction* action = frame->Action(QString::fromLatin1(c.Action));
    ASSERT_NE(action, nullptr);
    action->trigger();
    ChartSaveFileQuery() = query;
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(WaitForTheEnd(form));

    EXPECT_EQ(boxes.Seen.size(), asked) << boxes.All().toStdString();
    EXPECT_EQ(ReadBytes(target), earlier);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    const QString log = EventLogText();
    const qsizetype cut = log.indexOf(QString::fromLatin1(c.Caption) + QStringLiteral(" at the program's end: ") +
                                      ProgramEndCutText(target, true));
    EXPECT_GE(cut, 0) << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("Signal TERM: the program ends")), cut) << log.toStdString();
    ExpectEndedWhole();
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SignalEndDuringABusySaveTest,
    ::testing::Values(TBusySaveEnd{"WindowData", "SaveWindowData", "Save Window Data"},
                      TBusySaveEnd{"Csv", "CSVExportBtn", "Export data in window to CSV-file"},
                      TBusySaveEnd{"Workbook", "ExportExcelBtn", "Export as Workbook"}),
    [](const ::testing::TestParamInfo<TBusySaveEnd>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace

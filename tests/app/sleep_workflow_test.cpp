// Recorder > Disconnect and the production quick test through their seams:
// which recorders are put to sleep and which only released, what the user
// is told, the status texts, and the production log against a log written
// by hand.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/sleep_workflow.h"
#include "foundation/date_time.h"
#include "foundation/message_box.h"
#include "foundation/text_codec.h"

namespace {

// Stands in for the recorder, the program and the user. The lambdas in S read the fields below or
// record what was asked of them, so a test sets fields, passes S to the function under test and
// then reads the recordings. They capture this, so a copied SleepFake would still drive the fields
// of the original.
struct SleepFake {
    TSleepFacts facts;
    QString name = QStringLiteral("HT1234");
    bool sleepOk = true;
    bool oldSleepOk = true;
    int lastError = 0;
    int answer = IDOK;
    // Doubles as the busy mark: a test that sets it to true expects RunProductionTest to refuse
    // the run.
    bool showComErrors = false;
    bool production = true;
    bool connectOk = true;
    int retrieved = 1000;
    bool eraseOk = true;
    // The two halves differ, so switching both on and then restoring them leaves distinct entries:
    // "echo checks 1 1" and later "echo checks 0 1".
    std::pair<bool, bool> echo{false, true};
    QString logFile;
    // Stands still unless a test changes it, which makes the time stamps of the production log
    // predictable.
    TDateTime now = EncodeDateTime(2026, 12, 14, 10, 5, 9, 0);

    // Holds the recorder and link steps in call order. Status texts, boxes and events go to lists
    // of their own, so their order relative to these steps is not recorded.
    QStringList trace;
    QList<TWorkflowMessage> boxes;
    QStringList status;
    QStringList events;
    TSleepSeams S;

    SleepFake()
    {
        S.Facts = [this] { return facts; };
        S.RecorderName = [this] { return name; };
        S.ActivateSleepMode = [this](bool clock, bool clear, uint8_t state, uint16_t battery, bool stamp) {
            // Flags print as 0 or 1 in the order of the parameters. With the clock on, clear off
            // and state 1, the entry reads "sleep 1 0 1 0 0".
            trace << QStringLiteral("sleep %1 %2 %3 %4 %5").arg(clock).arg(clear).arg(state).arg(battery).arg(stamp);
            return sleepOk;
        };
        S.ActivateSleepModeOld = [this] {
            trace << QStringLiteral("sleep old");
            return oldSleepOk;
        };
        S.LastComError = [this] { return lastError; };
        S.LoggerDisconnect = [this] { trace << QStringLiteral("disconnect"); };
        S.SetLinkStatus = [this](const QString& s) { status << s; };
        S.DropPortLines = [this] { trace << QStringLiteral("drop lines"); };
        S.Wait = [this](int ms) { trace << QStringLiteral("wait %1").arg(ms); };
        S.KeepRecorderPowered = [this] { trace << QStringLiteral("keep powered"); };
        // Getter and setter work on the same field, so a value set by the code under test is seen
        // at its next query and by the test afterwards.
        S.ShowComErrors = [this] { return showComErrors; };
        S.SetShowComErrors = [this](bool on) { showComErrors = on; };
        S.SetCrcTestOnRid = [this](bool on) { trace << QStringLiteral("crc test %1").arg(on); };
        S.UsbDisconnectPellune = [this] { trace << QStringLiteral("usb released"); };
        S.MessageBox = [this](const TWorkflowMessage& m) {
            boxes << m;
            return answer;
        };
        S.LogEvent = [this](const QString& s) {
            events << s;
            return true;
        };
        S.ProductionMode = [this] { return production; };
        S.SetFlashErasePostTest = [this](bool on) { trace << QStringLiteral("erase post test %1").arg(on); };
        S.DataEchoChecks = [this] { return echo; };
        S.SetDataEchoChecks = [this](std::pair<bool, bool> v) {
            trace << QStringLiteral("echo checks %1 %2").arg(v.first).arg(v.second);
            // Stored as well as traced, so that a later DataEchoChecks returns the changed pair,
            // as the real setting would.
            echo = v;
        };
        S.RunQuickConnect = [this] {
            trace << QStringLiteral("connect");
            // A successful connect changes the facts too, so the next call of Facts reports a
            // recorder on-line. A failed one leaves them as they were.
            if (connectOk)
                facts.RecorderConnected = true;
            return connectOk;
        };
        S.ConnectedLogLine = [] { return QStringLiteral("Connected"); };
        S.RunQuickRetrieval = [this] {
            trace << QStringLiteral("retrieve");
            return retrieved;
        };
        S.EraseWholeFlash = [this](int& pages, int& sectors) {
            trace << QStringLiteral("erase");
            // Both counts are filled in even when eraseOk is false. The values 12 and 3 come back
            // in the log line "Erased P= 12 S= 3".
            pages = 12;
            sectors = 3;
            return eraseOk;
        };
        S.ProductionLogFile = [this] { return logFile; };
        S.Now = [this] { return now; };
        // Tests start from a connected recorder; those about a missing one clear the flag
        // themselves.
        facts.RecorderConnected = true;
        facts.Type = TavikKestoHrtNr;
    }
};

// Feeds DecideSleep one set of facts per row, without any seams, so the choice is tested apart
// from the actions that follow from it.
TEST(SleepDecision, ByWhatTheRecorderHoldsAndItsState)
{
    struct Case {
        bool connected;
        TLoggerType type;
        bool oldId, meas, retrieved, already;
        uint8_t state;
        TSleepDecision expected;
    };
    // Neighbouring rows differ in few fields, which shows what turns the decision. The second and
    // third differ in retrieved alone: false refuses the old recorder, true starts its own sleep
    // sequence. The fourth keeps the type but drops the old identity, and is then treated like the
    // newer type in the fifth. The last three hold no measurements: state 0 leads to sleep with
    // state 2, while states 1 and 2 lead to a release.
    const Case cases[] = {
        {false, TavikKestoHrtNr, false, false, false, false, 0, TSleepDecision::NotConnected},
        {true, PelluneRoderNr, true, true, false, false, 3, TSleepDecision::OldRecorderNotRetrieved},
        {true, PelluneRoderNr, true, true, true, false, 3, TSleepDecision::OldSleepSequence},
        {true, PelluneRoderNr, false, true, false, false, 3, TSleepDecision::AskThenRelease},
        {true, TavikKestoHrtNr, false, true, false, false, 3, TSleepDecision::AskThenRelease},
        {true, TavikKestoHrtNr, false, true, true, false, 0, TSleepDecision::AskThenSleepState3},
        {true, TavikKestoHrtNr, false, true, true, true, 2, TSleepDecision::Release},
        {true, TavikKestoHrtNr, false, false, false, false, 0, TSleepDecision::SleepState2},
        {true, TavikKestoHrtNr, false, false, false, false, 2, TSleepDecision::Release},
        {true, TavikKestoHrtNr, false, false, false, false, 1, TSleepDecision::Release},
    };
    for (const Case& c : cases) {
        TSleepFacts f;
        f.RecorderConnected = c.connected;
        f.Type = c.type;
        f.OldIdentity = c.oldId;
        f.MeasurementsInRecorder = c.meas;
        f.DataRetrieved = c.retrieved;
        f.DataAlreadyRetrieved = c.already;
        f.StateRegister = c.state;
        // The cast makes the state print as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(DecideSleep(f), c.expected) << c.type << " meas " << c.meas << " state " << int(c.state);
    }
}

// A measuring recorder without data gets the sequence with state 2; one
// whose data is retrieved and marked is only released.
TEST(PutRecorderToSleep, SleepsOrReleasesByState)
{
    SleepFake a;
    a.facts.StateRegister = 0;
    EXPECT_TRUE(PutRecorderToSleep(a.S));
    // The third number is the state, here 2. The link is closed after the sleep command, since the
    // command needs it.
    EXPECT_EQ(a.trace, QStringList({QStringLiteral("sleep 0 0 2 0 0"), QStringLiteral("disconnect")}));
    EXPECT_EQ(a.status, QStringList{QStringLiteral("PowOn")});
    EXPECT_TRUE(a.boxes.isEmpty());

    SleepFake b;
    b.facts.MeasurementsInRecorder = true;
    b.facts.DataRetrieved = b.facts.DataAlreadyRetrieved = true;
    b.facts.StateRegister = 2;
    EXPECT_TRUE(PutRecorderToSleep(b.S));
    // A release sends no sleep command. The link is closed first, then the port lines drop, and
    // power returns after a wait of 1000 ms; the two status texts follow the same off and on.
    EXPECT_EQ(b.trace, QStringList({QStringLiteral("disconnect"), QStringLiteral("drop lines"),
                                    QStringLiteral("wait 1000"), QStringLiteral("keep powered")}));
    EXPECT_EQ(b.status, QStringList({QStringLiteral("PowOff"), QStringLiteral("PowOn")}));
    ASSERT_EQ(b.boxes.size(), 1);
    EXPECT_EQ(b.boxes[0].Caption, QStringLiteral("Sleep Mode Activation"));
    EXPECT_EQ(b.boxes[0].Text, QStringLiteral("The recorder is now off-line!\rIt will go into sleep mode when\rit is "
                                              "removed from the communication box"));
}

// Data not retrieved: the user is asked; state 3 is released with "PowOFF"
// in the box's title "No data-retrieval"; a cable recorder is not unpowered.
TEST(PutRecorderToSleep, DataNotRetrievedAsksFirst)
{
    // The default answer IDOK accepts the question, so two boxes appear: the question and then the
    // notice about the release.
    SleepFake box;
    box.facts.MeasurementsInRecorder = true;
    box.facts.StateRegister = 3;
    EXPECT_TRUE(PutRecorderToSleep(box.S));
    ASSERT_EQ(box.boxes.size(), 2);
    EXPECT_EQ(box.boxes[0].Text,
              QStringLiteral("The data in the recorder has not been retrieved\rWant to continue anyway?"));
    // The mask keeps the button bits alone, so the icon and the default button may change without
    // failing this check.
    EXPECT_EQ(box.boxes[0].Type & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(box.boxes[1].Caption, QStringLiteral("No data-retrieval"));
    EXPECT_EQ(box.status, QStringList({QStringLiteral("PowOFF"), QStringLiteral("PowOn")}));

    // Same facts as the case above except for the type, so the missing "drop lines" and the other
    // ending of the notice come from the type.
    SleepFake cable;
    cable.facts.Type = PelluneCTDnr;
    cable.facts.MeasurementsInRecorder = true;
    cable.facts.StateRegister = 3;
    EXPECT_TRUE(PutRecorderToSleep(cable.S));
    EXPECT_FALSE(cable.trace.contains(QStringLiteral("drop lines")));
    EXPECT_TRUE(cable.boxes[1].Text.endsWith(QStringLiteral("\rit is disconnected")));

    // Cancel has to stop the workflow before any recorder or link step; an empty trace proves that
    // not even a disconnect was made.
    SleepFake cancelled;
    cancelled.answer = IDCANCEL;
    cancelled.facts.MeasurementsInRecorder = true;
    cancelled.facts.StateRegister = 0;
    EXPECT_FALSE(PutRecorderToSleep(cancelled.S));
    EXPECT_TRUE(cancelled.trace.isEmpty());

    // Same facts as the cancelled case, but answered with OK. The sleep now carries state 3, where
    // a recorder without measurements gets state 2.
    SleepFake goOn;
    goOn.facts.MeasurementsInRecorder = true;
    goOn.facts.StateRegister = 0;
    EXPECT_TRUE(PutRecorderToSleep(goOn.S));
    EXPECT_EQ(goOn.trace.first(), QStringLiteral("sleep 0 0 3 0 0"));
}

// The oldest type 0: refused with data left; a failed sequence keeps
// "On-line" while the link still works (wrong echo), else clears it.
TEST(PutRecorderToSleep, OldestRecorders)
{
    SleepFake refused;
    refused.facts.Type = PelluneRoderNr;
    refused.facts.OldIdentity = true;
    refused.facts.MeasurementsInRecorder = true;
    EXPECT_FALSE(PutRecorderToSleep(refused.S));
    EXPECT_EQ(refused.boxes[0].Text, QStringLiteral("The data in the recorder has not been retrieved\rRetrieve the "
                                                    "data before putting the recorder to sleep"));

    struct Case {
        bool ok;
        int error;
        QString status;
        bool disconnected;
    };
    // Success and error 2 both end in a disconnect, but with different status texts. Error 4
    // leaves the link open, so no disconnect may be traced.
    for (const Case& c : {Case{true, 0, QStringLiteral("PowOn"), true}, Case{false, 4, QStringLiteral("On-line"), false},
                          Case{false, 2, QString(), true}}) {
        SleepFake f;
        f.facts.Type = PelluneRoderNr;
        f.facts.OldIdentity = true;
        f.oldSleepOk = c.ok;
        f.lastError = c.error;
        EXPECT_EQ(PutRecorderToSleep(f.S), c.ok);
        // The list has exactly one element, so one status text must be set in each case, also
        // where that text is empty.
        EXPECT_EQ(f.status, QStringList{c.status}) << c.error;
        EXPECT_EQ(f.trace.contains(QStringLiteral("disconnect")), c.disconnected) << c.error;
    }
}

// The menu command gives the real result: a wizard stops after a failed
// sleep. The USB device is released either way; only a success is logged.
TEST(SleepAndDisconnectRecorder, ReturnsTheResultOfTheSleep)
{
    SleepFake ok;
    EXPECT_TRUE(SleepAndDisconnectRecorder(ok.S, false));
    EXPECT_EQ(ok.events, QStringList{QStringLiteral("Disconnected recorder (HT1234)")});
    EXPECT_TRUE(ok.trace.contains(QStringLiteral("usb released")));
    // The flag has to be down after the command, because RunProductionTest refuses to start while
    // it is up.
    EXPECT_FALSE(ok.showComErrors);

    SleepFake failed;
    failed.sleepOk = false;
    EXPECT_FALSE(SleepAndDisconnectRecorder(failed.S, std::nullopt));
    EXPECT_TRUE(failed.events.isEmpty());
    EXPECT_TRUE(failed.trace.contains(QStringLiteral("usb released")));

    // Without a connection the user gets a box and the result is false, so a caller can't take it
    // for a completed sleep.
    SleepFake offline;
    offline.facts.RecorderConnected = false;
    EXPECT_FALSE(SleepAndDisconnectRecorder(offline.S, false));
    EXPECT_EQ(offline.boxes[0].Text, QStringLiteral("The recorder is not on-line!\rStart by connecting to the recorder"));
}

// Googletest builds a new fixture object for each test, so each starts with an empty folder of its
// own, which QTemporaryDir removes at the end.
class ProductionTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp skips the test body, so no test writes a log without a folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString LogFile() const { return dir.filePath(QStringLiteral("TavikCHL.LF9")); }
    // Reads without text translation, so CR LF stays visible to the checks. A file that can't be
    // opened gives an empty array, and a search for a log line in it then fails.
    static QByteArray Raw(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

// Four tests in a new log: passed, sleep failed, connect failed, retrieval
// failed; the file as written by hand.
TEST_F(ProductionTest, LogMatchesTheHandWrittenLog)
{
    // One fake serves all four runs, so changed fields carry over: the name HT1235 and the failing
    // sleep set for the second run still hold in the third and fourth. The runs also add to the
    // same log file.
    SleepFake f;
    f.logFile = LogFile();
    EXPECT_TRUE(RunProductionTest(f.S, true));

    f.name = QStringLiteral("HT1235");
    f.sleepOk = false;
    f.now = EncodeDateTime(2026, 12, 14, 10, 7, 41, 0);
    // The result says that the run took place, not that the recorder passed; a failed sleep,
    // connect or retrieval still gives true and shows up in the log.
    EXPECT_TRUE(RunProductionTest(f.S, true));

    f.facts.RecorderConnected = false;
    f.connectOk = false;
    f.now = EncodeDateTime(2026, 12, 14, 10, 9, 3, 0);
    EXPECT_TRUE(RunProductionTest(f.S, false));

    // Has to be set by hand, since the failed connect of the run before left the recorder
    // off-line.
    f.facts.RecorderConnected = true;
    f.retrieved = 0;
    f.now = EncodeDateTime(2026, 12, 14, 10, 11, 30, 0);
    EXPECT_TRUE(RunProductionTest(f.S, false));

    QFile golden(QStringLiteral(ORBANEL_FIXTURES "/production/TavikCHL.LF9"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QByteArray expected = golden.readAll();
    // The log contains its own path, which changes with the temporary folder. The placeholder is
    // filled with that path in native form and in Windows-1252 before comparing.
    expected.replace("@FILE@", EncodeWindows1252(QDir::toNativeSeparators(LogFile())));
    QFile written(LogFile());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> got = written.readAll().split('\n');
    const QList<QByteArray> want = expected.split('\n');
    // Splitting at LF leaves a CR at the end of each line, so a wrong line ending fails here as
    // well. The size check after the loop catches missing or extra lines.
    for (int i = 0; i < std::min(got.size(), want.size()); ++i)
        ASSERT_EQ(got[i].toStdString(), want[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(f.boxes.isEmpty());
}

// The run's steps: sleep with the clock test and state 1, the echo checks on
// during the run and restored after; type 12 erases its flash first and
// reports the pages and sectors.
TEST_F(ProductionTest, StepsAndTheFlashRecorder)
{
    SleepFake f;
    f.logFile = LogFile();
    EXPECT_TRUE(RunProductionTest(f.S, false));
    // No "connect" appears because the recorder is already on-line. The echo checks return to 0 1
    // before the link is closed.
    EXPECT_EQ(f.trace, QStringList({QStringLiteral("erase post test 1"), QStringLiteral("echo checks 1 1"),
                                    QStringLiteral("retrieve"), QStringLiteral("sleep 1 0 1 0 0"),
                                    QStringLiteral("echo checks 0 1"), QStringLiteral("crc test 1"),
                                    QStringLiteral("disconnect")}));
    EXPECT_FALSE(f.showComErrors);

    SleepFake flash;
    flash.facts.Type = TavikTarvoFNr;
    // Each run here gets its own file: runs append to an existing log, and a line of an earlier
    // run could otherwise satisfy the search.
    flash.logFile = dir.filePath(QStringLiteral("TavikB.LF9"));
    EXPECT_TRUE(RunProductionTest(flash.S, true));
    EXPECT_TRUE(Raw(flash.logFile).contains("       OK Erased P= 12 S= 3\r\n"));

    SleepFake eraseFails;
    eraseFails.facts.Type = TavikTarvoFNr;
    eraseFails.eraseOk = false;
    eraseFails.logFile = dir.filePath(QStringLiteral("TavikB2.LF9"));
    // A failed erase is a result of the test, not a refusal, so the run still returns true and the
    // log carries the error line.
    EXPECT_TRUE(RunProductionTest(eraseFails.S, true));
    EXPECT_FALSE(eraseFails.trace.contains(QStringLiteral("sleep 1 1 1 0 0")));
    EXPECT_TRUE(Raw(eraseFails.logFile).contains("       Error   Flash memory erase\r\n"));
}

// Outside production mode, or while another recorder operation runs,
// nothing happens; a log that cannot be written is reported.
TEST_F(ProductionTest, RefusedRunsAndAnUnwritableLog)
{
    SleepFake off;
    off.production = false;
    off.logFile = LogFile();
    EXPECT_FALSE(RunProductionTest(off.S, true));
    SleepFake busy;
    busy.showComErrors = true;
    busy.logFile = LogFile();
    EXPECT_FALSE(RunProductionTest(busy.S, true));
    EXPECT_TRUE(off.trace.isEmpty());
    EXPECT_TRUE(busy.trace.isEmpty());
    // Both refused runs name the same file, so this one check covers the two of them.
    EXPECT_FALSE(QFile::exists(LogFile()));

    SleepFake blocked;
    blocked.logFile = dir.path();  // a folder: the log cannot be opened
    // The run itself still counts as done; the unwritable log is reported in a single box.
    EXPECT_TRUE(RunProductionTest(blocked.S, true));
    ASSERT_EQ(blocked.boxes.size(), 1);
    EXPECT_TRUE(blocked.boxes[0].Text.startsWith(QStringLiteral("The production test log could not be written:\r")));
}

}  // namespace

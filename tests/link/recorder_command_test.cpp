// Recorder command scripts run over the open link to a simulated recorder in
// PC mode. Command 12 is the one every recorder answers the same way (its
// echo, then 2), so "Write 12" / "Read 2" is a complete exchange.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <thread>

#include <sys/stat.h>

#include "foundation/program_end.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "link/recorder_command.h"
#include "link_test_support.h"

namespace {

class LogLines : public IRecorderCommandListener {
public:
    void AddLogLine(const QString& AText) override
    {
        std::lock_guard<std::mutex> g(lock);
        lines << AText;
    }
    QStringList Lines()
    {
        std::lock_guard<std::mutex> g(lock);
        return lines;
    }
    std::mutex lock;
    QStringList lines;
};

class RecorderCommandTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        home = MakeTempDir(QStringLiteral("scripts"));
        SetProgramFolder(home);
        QDir(home).mkpath(QStringLiteral("Scripts"));
        Connect(Config(TavikZibboNr));
    }
    void Script(const QString& name, const QString& text)
    {
        WriteTextFile(QDir(home).filePath(QStringLiteral("Scripts/") + name + QStringLiteral(".VL")), text);
    }

    QString home;
    LogLines log;
};

// The main paths and the failures of each command, one script a row.
TEST_F(RecorderCommandTest, ScriptsLogTheirStepsAndStopAtTheFailingLine)
{
    Script(QStringLiteral("Ping"), QStringLiteral("Write %1\r\nRead %2\r\nVerify %1, 2\r\n"));
    Script(QStringLiteral("Bad"), QStringLiteral("Write 12\r\nbogus\r\n"));
    Script(QStringLiteral("Self"), QStringLiteral("File Self\r\n"));
    Script(QStringLiteral("Early"), QStringLiteral("nonsense\r\n"));
    // A pipe no one writes to: opening it to read would wait for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(QDir(home).filePath(QStringLiteral("Scripts/Pipe.VL"))).constData(), 0600), 0);
    struct Case {
        const char* script;
        bool completed;
        int result;
        QStringList lines;
    };
    const Case cases[] = {
        {"Write 12\nRead 2\nVerify 12, 2", true, 0, {"Write (1/1), 12", "Read (2/2), 12, 2", "Verify OK"}},
        {"  Write 12 \r\n\r\nRead 2\r\nwrite 1", false, 3,
         {"Write (1/1), 12", "Read (2/2), 12, 2", "Invalid command line 4"}},
        // One invalid byte empties the list: nothing is written.
        {"Write 1, 300", true, 0, {"Write (0/0)"}},
        {"Write 12\nRead 4", false, 1, {"Write (1/1), 12", "Read (2/4), 12, 2", "Command failed line 2"}},
        {"Write 12\nRead 2\nVerify 12, 3", false, 2, {"Write (1/1), 12", "Read (2/2), 12, 2", "Command failed line 3"}},
        {"File Ping, 12, 2", true, 0, {"File Ping", "Write (1/1), 12", "Read (2/2), 12, 2", "Verify OK"}},
        {"Write 12\nRead 2\nFile Bad", false, 2,
         {"Write (1/1), 12", "Read (2/2), 12, 2", "File Bad", "Write (1/1), 12", "Invalid command line 2",
          "Command failed line 3 file line 2"}},
        // A script that stops at its first line stops its caller too.
        {"File Early\nWrite 12", false, 0,
         {"File Early", "Invalid command line 1", "Command failed line 1 file line 1"}},
        {"File Self", false, 0,
         {"File Self", "File Self", "Script includes itself: Self", "Command failed line 1",
          "Command failed line 1 file line 1"}},
        {"File ../Ping, 12, 2", false, 0, {"File ../Ping", "Script name refused: ../Ping", "Command failed line 1"}},
        {"File sub/Ping", false, 0, {"File sub/Ping", "Script name refused: sub/Ping", "Command failed line 1"}},
        {"Write %1", false, 0, {"Missing parameter %1 line 1"}},
        {"Write 12\nRead 2\nFile Pipe\nWrite 12", false, 2,
         {"Write (1/1), 12", "Read (2/2), 12, 2", "File Pipe", "Script file is not a plain file: Pipe.VL",
          "Command failed line 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        log.lines.clear();
        // An earlier script that stopped before reading its answer: the
        // recorder has given all of it before the buffer is cleared, so no
        // late byte of it comes before this script's answer.
        ASSERT_TRUE(sim->waitForIdle());
        Form2().ClearBuffer();
        TRecorderCommand command(&log);
        EXPECT_EQ(command.ProcessText(QString::fromLatin1(c.script)), c.result);
        EXPECT_EQ(command.Completed(), c.completed);
        EXPECT_EQ(log.Lines(), c.lines);
    }
}

TEST_F(RecorderCommandTest, ClearReportsTheBytesWaiting)
{
    TRecorderCommand command(&log);
    EXPECT_EQ(command.ProcessText(QStringLiteral("Write 12\nDelay 1000\nClear\nRead 1")), 3);
    EXPECT_EQ(log.Lines(), (QStringList{"Write (1/1), 12", "Cleared buffer 2 bytes were in buffer", "Read (0/1)",
                                        "Command failed line 4"}));
}

// Includes end at the 16th level, whatever the scripts do.
TEST_F(RecorderCommandTest, NestingDeeperThanSixteenIsRefused)
{
    for (int k = 0; k < 20; ++k)
        Script(QStringLiteral("Deep%1").arg(k), QStringLiteral("File Deep%1\r\n").arg(k + 1));
    TRecorderCommand command(&log);
    EXPECT_EQ(command.ProcessText(QStringLiteral("File Deep0")), 0);
    EXPECT_FALSE(command.Completed());
    const QStringList lines = log.Lines();
    EXPECT_EQ(lines.count(QStringLiteral("Scripts nested deeper than 16")), 1);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^File "))).size(), MaxScriptNesting + 1);
    EXPECT_EQ(lines.last(), QStringLiteral("Command failed line 1 file line 1"));
}

TEST_F(RecorderCommandTest, AnUnreadableIncludeRaisesItsFileName)
{
    TRecorderCommand command(&log);
    try {
        command.ProcessText(QStringLiteral("File Missing"));
        FAIL() << "no error";
    } catch (const EScriptFileError& e) {
        EXPECT_TRUE(e.Text.contains(QStringLiteral("Missing.VL"))) << e.Text.toStdString();
    }
}

// Stop from another thread ends a long Delay and a waiting Read; the run
// then ends once the recorder's answer to what the script wrote can no
// longer come: here the answer waits unread when the Delay is cut, and the
// line is quiet after it. The cancel of the link's job, and the program's
// end as a signal begins it (the end under way, then the job cancelled),
// stop the run as its Stop does: the recorder hears nothing after the cut.
// A Write the cut leaves unsent ends the run as stopped, as a cut Read does.
TEST_F(RecorderCommandTest, StopEndsADelayAndARead)
{
    TSerialTimeouts t;
    t.ReadConstantMs = 2000;
    t.ReadIntervalMs = 1000;
    Form2().ComPort().SetTimeouts(t);
    enum TBy { ByStop, ByJobCancel, ByProgramEnd };
    struct Case {
        QString script;
        int linesBeforeWait;
        TBy by;
        int cutLine;  // named by "Stopped line n"
        // Cut in the Write of line 3: the recorder keeps its first byte (12)
        // unanswered and reads no further, and the line's buffers hold far
        // fewer bytes than it has, so the port cannot send it all.
        bool inWrite = false;
    };
    constexpr int LongWrite = 65536;
    const QString longWrite = QStringLiteral("Write 12") + QStringLiteral(", 255").repeated(LongWrite - 1);
    // The program's end is never undone while it runs: its row comes last.
    const Case cases[] = {
        {QStringLiteral("Write 12\nDelay 10000\n\nWrite 12"), 1, ByStop, 2},
        {QStringLiteral("Write 12\nRead 2\nRead 5\nWrite 12"), 2, ByStop, 3},
        {QStringLiteral("Write 12\nDelay 10000\n\nWrite 12"), 1, ByJobCancel, 2},
        {QStringLiteral("Write 12\nRead 2\nRead 5\nWrite 12"), 2, ByJobCancel, 3},
        {QStringLiteral("Write 0\nRead 2\n") + longWrite + QStringLiteral("\nWrite 12"), 2, ByJobCancel, 3, true},
        {QStringLiteral("Write 12\nDelay 10000\n\nWrite 12"), 1, ByProgramEnd, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script.left(40).toStdString() + ", by " + std::to_string(c.by));
        log.lines.clear();
        // Each run a job of its own, as the script window's Run makes it:
        // CancelLinkJob cancels a job once.
        ReleaseLink(TLinkJob::CommandScript);
        HoldLinkForTest();
        Form2().ClearBuffer();
        sim->waitForIdle();
        sim->clearLog();
        if (c.inWrite)
            sim->holdCommand(12);
        TRecorderCommand command(&log);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            command.ProcessText(c.script);
            done = true;
        });
        QElapsedTimer waited;
        waited.start();
        while (log.Lines().size() < c.linesBeforeWait && waited.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (c.inWrite)
            EXPECT_TRUE(sim->waitForHold(5000));
        QElapsedTimer stopped;
        stopped.start();
        switch (c.by) {
        case ByStop:
            command.Stop();
            break;
        case ByProgramEnd:
            SetProgramEndUnderWay();
            [[fallthrough]];
        case ByJobCancel:
            CancelLinkJob();
            break;
        }
        if (c.inWrite)
            sim->releaseHold();
        while (!done && stopped.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        worker.join();
        EXPECT_LT(stopped.elapsed(), 5000);  // far below the 10 s of the Delay
        EXPECT_FALSE(command.Completed());
        EXPECT_EQ(log.Lines().count(QStringLiteral("Write (1/1), 12")), c.inWrite ? 0 : 1);
        // Cut at the Delay, the second Read or the long Write: that line is
        // named, not the (blank) one after it.
        EXPECT_EQ(log.Lines().last(), QStringLiteral("Stopped line %1").arg(c.cutLine))
            << log.Lines().join('|').left(300).toStdString();
        if (c.inWrite) {
            // The Write went out in part, and nothing after it.
            ASSERT_TRUE(sim->waitForIdle(5000));
            const QByteArray heard = sim->receivedBytes();
            EXPECT_TRUE(heard.startsWith(Bytes({0, 12, 255})));
            EXPECT_LT(heard.size(), 1 + LongWrite);
            EXPECT_EQ(heard.count(char(255)), heard.size() - 2);
        } else {
            ExpectReceived(Bytes({12}));
        }
        // The next job starts with the delay clear.
        EXPECT_FALSE(GlobalDelay().Canceled());
    }
    ResetGlobals("foundation");
}

// A Read Stop cuts short is still answered, late: the answer is thrown away
// before the run ends, and the next run reads its own.
TEST_F(RecorderCommandTest, TheAnswerToAStoppedReadDoesNotReachTheNextRun)
{
    sim->addFault(recsim::Fault{recsim::FaultKind::SlowEcho, 12, 1, TestReplyTimeoutMs / 2});
    TRecorderCommand command(&log);
    std::thread worker([&] { command.ProcessText(QStringLiteral("Write 12\nRead 2")); });
    EXPECT_TRUE(WaitFor([this] { return sim->faults().empty(); }, 5000));
    command.Stop();
    worker.join();
    EXPECT_TRUE(log.Lines().last().startsWith(QStringLiteral("Stopped line "))) << log.Lines().join('|').toStdString();

    // The recorder answers NUL with NUL and 'U'.
    command.ProcessText(QStringLiteral("Write 0\nRead 2\nVerify 0, 85"));
    EXPECT_TRUE(command.Completed()) << log.Lines().join('|').toStdString();
}

}  // namespace

/*
 * Runs the event log against a throwaway program folder and compares the bytes it leaves on disk.
 * The fixture points the process-wide program folder at a fresh temporary directory and afterwards
 * puts back the folder, clock override, log level and foundation globals, so one test cannot
 * colour the next. Tests that compare exact lines fix the clock first, because the time stamp is
 * part of the line. Contention is tried twice, with threads inside this process and with a new
 * child process per round.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "test_support.h"

namespace {
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be read before SetProgramFolder replaces it, since TearDown restores the folder
        // from this copy.
        FPrevious = ProgramFolder();
        FHome = MakeTempDir(QStringLiteral("eventlog"));
        SetProgramFolder(FHome);
    }
    void TearDown() override
    {
        SetProgramFolder(FPrevious);
        SetClockOverride({});
        // The hex trace test raises the level to Debug, which would make later tests write trace
        // lines too.
        EventLog::SetLevel(TEventLogLevel::Events);
        ResetGlobals("foundation");
    }
    QString FHome;
    QString FPrevious;
};

// Splits on CR LF, so a properly ended file yields one empty last element: "a\r\nb\r\n" gives "a",
// "b" and "", and two lines are returned. A file cut off in mid-line fails the check here, and the
// partial line is dropped, so the caller's line count falls short as well. An empty file returns
// an empty list.
QStringList LogLines(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(lines.last().isEmpty()) << "last line must end with CR LF";
    lines.removeLast();
    return lines;
}
}  // namespace

TEST_F(EventLogTest, LinePathAndEncoding)
{
    SetFixedClock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    ASSERT_TRUE(EventLog::RegisterEvent(QStringLiteral("Connect COM3")));
    // The euro sign separates Windows-1252 from Latin-1, which lacks it; the degree sign has the
    // same byte in both.
    ASSERT_TRUE(EventLog::RegisterEvent(QString::fromUtf8("Temp \u00b0C \u20ac")));

    EXPECT_EQ(EventLog::LogFolder(), FHome + QStringLiteral("/log"));
    EXPECT_TRUE(EventLog::LogFileName().startsWith(FHome + QStringLiteral("/log/")));
    EXPECT_TRUE(EventLog::LogFileName().endsWith(QStringLiteral(".log")));
    // Windows-1252: degree sign 0xB0, euro sign 0x80; CR LF after each line.
    EXPECT_EQ(ReadAll(EventLog::LogFileName()),
              QByteArray("[05.03.2024 14:07:09]Connect COM3\r\n[05.03.2024 14:07:09]Temp \xb0" "C \x80\r\n"));
}

TEST_F(EventLogTest, OldLogInProgramFolderIsMovedIntoLogFolder)
{
    SetFixedClock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    QFile old(EventLog::OldLogFileName());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("[01.01.2020 10:00:00]earlier\r\n");
    // Closing flushes the old line and releases the file before the log has to move it.
    old.close();

    ASSERT_TRUE(EventLog::RegisterEvent(QStringLiteral("later")));
    EXPECT_FALSE(QFile::exists(EventLog::OldLogFileName()));
    EXPECT_EQ(ReadAll(EventLog::LogFileName()),
              QByteArray("[01.01.2020 10:00:00]earlier\r\n[05.03.2024 14:07:09]later\r\n"));
}

TEST_F(EventLogTest, ConcurrentWritersGiveWholeLinesNoneLost)
{
    constexpr int kThreads = 8;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    // The thread number is captured by value, because the loop goes on changing t while the
    // started threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                EventLog::RegisterEvent(QStringLiteral("thread %1 line %2 ").arg(t).arg(i) + QString(40, QLatin1Char('x')));
        });
    for (std::thread& th : threads)
        th.join();

    const QStringList lines = LogLines(EventLog::LogFileName());
    ASSERT_EQ(lines.size(), kThreads * kLines);
    // The anchors and the exact run of 40 x make a line that was torn, or mixed with another, fail
    // to match. One digit is enough for the thread number while kThreads stays below ten.
    const QRegularExpression whole(QStringLiteral("^\\[[^\\]]+\\]thread (\\d) line (\\d+) x{40}$"));
    // Holds "thread/line" keys such as "3/120". With 4000 lines in the file and 4000 distinct keys
    // there can be no duplicate, so no line is missing either.
    QSet<QString> seen;
    for (const QString& line : lines) {
        const auto m = whole.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        seen.insert(m.captured(1) + QLatin1Char('/') + m.captured(2));
    }
    EXPECT_EQ(seen.size(), kThreads * kLines);
}

// The same in a program just started, whose writers are the first to need
// the program's file name (Qt works it out on the first request, and that
// first request is not safe from several threads at once). That first time
// comes once per process, so each round is a fresh one, its writers let go
// together; unguarded, about one round in twenty aborted.
TEST_F(EventLogTest, FirstLinesOfAFreshProgramFromSeveralThreadsAreWholeNoneLost)
{
    // If one round in twenty failed, 150 good rounds in a row would have a chance of 0.95^150,
    // less than one in a thousand.
    constexpr int kRounds = 150;
    constexpr int kThreads = 8;
    constexpr int kLines = 5;
    const QString program = QStringLiteral(EVENT_LOG_WRITERS_PROGRAM);
    const QRegularExpression whole(QStringLiteral("^\\[[^\\]]+\\]thread (\\d) line (\\d+) x{40}$"));
    for (int round = 0; round < kRounds; ++round) {
        // A new folder for each round keeps the expected count at 8 * 5 = 40 lines, with nothing
        // carried over from the round before.
        const QString home = MakeTempDir(QStringLiteral("writers"));
        QProcess writers;
        writers.start(program, {home, QString::number(kThreads), QString::number(kLines)});
        ASSERT_TRUE(writers.waitForFinished(60000)) << "round " << round;
        // Checked before the exit code, which means nothing after a crash.
        ASSERT_EQ(writers.exitStatus(), QProcess::NormalExit)
            << "round " << round << ": " << writers.readAllStandardError().toStdString();
        ASSERT_EQ(writers.exitCode(), 0) << "round " << round;

        // The child names its log after its own executable, not after this test program.
        const QStringList lines = LogLines(home + QStringLiteral("/log/") + QFileInfo(program).fileName() +
                                           QStringLiteral(".log"));
        ASSERT_EQ(lines.size(), kThreads * kLines) << "round " << round;
        QSet<QString> seen;
        for (const QString& line : lines) {
            const auto m = whole.match(line);
            ASSERT_TRUE(m.hasMatch()) << "round " << round << ": " << line.toStdString();
            seen.insert(m.captured(1) + QLatin1Char('/') + m.captured(2));
        }
        ASSERT_EQ(seen.size(), kThreads * kLines) << "round " << round;
        // Reached when the round has passed; a failed ASSERT returns earlier and leaves the folder
        // behind for inspection.
        QDir(home).removeRecursively();
    }
}

TEST_F(EventLogTest, UnwritableLogFolderDegradesToNoLog)
{
    // "log" is a regular file, so the folder can never be made (even as root).
    QFile blocker(FHome + QStringLiteral("/log"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Starts as true so that the check below proves RegisterEvent returned false.
    bool written = true;
    EXPECT_NO_THROW(written = EventLog::RegisterEvent(QStringLiteral("lost")));
    EXPECT_FALSE(written);
    // Without production mode DebugAssignFile would write nothing anyway, and the blocked folder
    // would not be put to the test.
    ProductionMode() = true;
    EXPECT_NO_THROW(DebugAssignFile(QStringLiteral("/data/1A100.DAT"), QStringLiteral("Conv")));
    EXPECT_TRUE(QFileInfo(FHome + QStringLiteral("/log")).isFile());
}

TEST_F(EventLogTest, HexTraceFormatAndLevel)
{
    EXPECT_EQ(EventLog::HexTraceLines(QStringLiteral("TX"), QByteArray::fromHex("550aff")),
              QStringList{QStringLiteral("TX: 55 0A FF")});
    EXPECT_TRUE(EventLog::HexTraceLines(QStringLiteral("RX"), QByteArray()).isEmpty());

    // Forty bytes need two lines: 32 bytes, 00 to 1F, fill the first, and the remaining eight, 20
    // to 27, go to the second with the prefix repeated.
    QByteArray forty;
    for (int i = 0; i < 40; ++i)
        forty.append(static_cast<char>(i));
    const QStringList lines = EventLog::HexTraceLines(QStringLiteral("RX"), forty);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("RX: 00 01 02")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" 1E 1F")));
    EXPECT_EQ(lines[1], QStringLiteral("RX: 20 21 22 23 24 25 26 27"));

    // Off unless the level is Debug.
    EventLog::LogHex(QStringLiteral("TX"), QByteArray("U"));
    // The folder is new for this test, so the mere existence of the file would show that something
    // had been logged.
    EXPECT_FALSE(QFile::exists(EventLog::LogFileName()));
    SetFixedClock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    EventLog::SetLevel(TEventLogLevel::Debug);
    EventLog::LogHex(QStringLiteral("TX"), QByteArray("U"));
    EXPECT_EQ(ReadAll(EventLog::LogFileName()), QByteArray("[05.03.2024 14:07:09]TX: 55\r\n"));
}

TEST_F(EventLogTest, DebugFileListOnlyInProductionModeAndExistingFolder)
{
    SetFixedClock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    CurrentLogger().RecorderName = QStringLiteral("A100");
    ProductionMode() = true;
    DebugAssignFile(QStringLiteral("a.DAT"), QStringLiteral("Conv"));
    EXPECT_FALSE(QFile::exists(EventLog::LogFolder())) << "the debug log does not create the folder";

    // With the folder in place, the production flag alone decides whether the next two calls
    // write.
    ASSERT_TRUE(QDir().mkpath(EventLog::LogFolder()));
    ProductionMode() = false;
    DebugAssignFile(QStringLiteral("a.DAT"), QStringLiteral("Conv"));
    EXPECT_FALSE(QFile::exists(EventLog::DebugLogFileName()));
    ProductionMode() = true;
    DebugAssignFile(QStringLiteral("a.DAT"), QStringLiteral("Conv"));
    // The second argument comes before the file name in the line, and the recorder name is taken
    // from CurrentLogger, not from the call.
    EXPECT_EQ(ReadAll(EventLog::DebugLogFileName()), QByteArray("[05.03.2024 14:07:09]\tConv\ta.DAT\tA100\r\n"));
}

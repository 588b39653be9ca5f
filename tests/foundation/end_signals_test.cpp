// The signals that end the program reach it in its event loop, never
// inside the handler; a signal the program was started with ignored stays
// ignored, and the dispositions are left as they were found.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/end_signals.h"
#include "foundation/event_log.h"
#include "foundation/program_end.h"
#include "foundation/program_folder.h"
#include "test_support.h"

namespace {

sighandler_t HandlerOf(int ASignal)
{
    struct sigaction now = {};
    EXPECT_EQ(::sigaction(ASignal, nullptr, &now), 0);
    return now.sa_handler;
}

TEST(EndSignals, ReportsTheCaughtSignalsInTheEventLoopAndLeavesTheDispositionsAsFound)
{
    // Started as under nohup: HUP ignored.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction hupFound = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &hupFound), 0);
    const sighandler_t termFound = HandlerOf(SIGTERM);
    const sighandler_t intFound = HandlerOf(SIGINT);
    {
        TEndSignals caught;
        EXPECT_TRUE(caught.Catching(SIGTERM));
        EXPECT_TRUE(caught.Catching(SIGINT));
        EXPECT_FALSE(caught.Catching(SIGHUP));
        {
            // One at a time: a second object catches nothing and, gone,
            // leaves the first one catching.
            TEndSignals second;
            EXPECT_FALSE(second.Catching(SIGTERM));
        }
        EXPECT_TRUE(caught.Catching(SIGTERM));

        std::vector<int> received;
        QObject::connect(&caught, &TEndSignals::Received, [&](int ASignal) { received.push_back(ASignal); });
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(received.empty());  // the handler only notes them
        const QDeadlineTimer deadline(5000);
        while (received.size() < 2 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::processEvents();
        EXPECT_EQ(received, (std::vector<int>{SIGINT, SIGTERM}));

        caught.Restore();
        EXPECT_FALSE(caught.Catching(SIGTERM));
        EXPECT_EQ(HandlerOf(SIGTERM), termFound);
    }
    EXPECT_EQ(HandlerOf(SIGTERM), termFound);
    EXPECT_EQ(HandlerOf(SIGINT), intFound);
    EXPECT_EQ(HandlerOf(SIGHUP), SIG_IGN);
    ::sigaction(SIGHUP, &hupFound, nullptr);
}

// The end does not hang on the main thread, and cuts no work it does. A
// TERM it never takes up while it does no work (it is stuck, in a lock say)
// ends the process by TERM once it has done none for the take-up bound; one
// it takes up late, after work of its own longer than that bound, ends
// nothing; one it never takes up while it works ends the process by TERM
// at the busy bound. One taken up whose end then hangs ends it by TERM once
// the end's bound has passed. The program's own end (Restore) disarms
// that. The watchdog says why it ends the process on standard error and in
// the event log; its line hanging in either (a folder that hangs) keeps it
// from neither the other nor the end more than a moment. Each case is a
// process of its own.
TEST(EndSignals, AStuckMainThreadEndsByTheSignalAllTheSame)
{
    enum class TThen { Waits, Works };
    struct TCase {
        const char* Name;
        int WorkMs;  // the main thread's work (a loop) before it reads the signal
        bool TakenUp;  // the main thread reads the signal, then waits or works
        TThen Then;
        bool Restored;  // the program's own end comes after the taking up
        bool EndsByTerm;
        const char* Said;  // on standard error and in the event log
        // Where the watchdog's line hangs (a folder that hangs), if anywhere.
        std::optional<TEndLineTo> Hangs = {};
    };
    constexpr int StuckMs = 1000;
    constexpr int BusyMs = 8000;
    constexpr int EndWithinMs = 1000;
    const TCase cases[] = {
        {"never taken up", 0, false, TThen::Waits, false, true, "not taken up for 1 s: the program is waiting"},
        {"never taken up, the line in the log hangs", 0, false, TThen::Waits, false, true, "not taken up for 1 s",
         TEndLineTo::EventLog},
        {"never taken up, standard error hangs", 0, false, TThen::Waits, false, true, "not taken up for 1 s",
         TEndLineTo::StandardError},
        {"taken up after work", 3 * StuckMs, true, TThen::Waits, true, false, ""},
        {"never taken up, ever at work", 0, false, TThen::Works, false, true, "still busy 8 s after it"},
        {"taken up, the end hangs", 0, true, TThen::Waits, false, true, "end was not done within 1 s"},
        {"taken up, the program's own end", 0, true, TThen::Waits, true, false, ""},
    };
    const QString programFolder = ProgramFolder();
    SetProgramFolder(MakeTempDir(QStringLiteral("end-signals")));
    ASSERT_TRUE(QDir().mkpath(EventLog::LogFolder()));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The line goes only into a log that is there.
        QFile log(EventLog::LogFileName());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        log.close();
        int ready[2] = {-1, -1};
        int said[2] = {-1, -1};  // the child's standard error
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(said), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::close(said[0]);
            ::dup2(said[1], STDERR_FILENO);
            if (c.Hangs)
                EndLineHook() = [to = *c.Hangs](TEndLineTo ATo, const QString&) {
                    while (ATo == to)
                        ::pause();
                };
            TEndSignals caught;
            caught.EndWithin(EndWithinMs);
            caught.TakeUpWithin(StuckMs, BusyMs);
            bool received = false;
            QObject::connect(&caught, &TEndSignals::Received, [&](int) { received = true; });
            (void)!::write(ready[1], "r", 1);
            // Work: the processor's, without a look at the signal's pipe.
            volatile unsigned long sum = 0;
            const auto work = [&sum](const QDeadlineTimer& AUntil) {
                while (!AUntil.hasExpired())
                    for (int i = 0; i < 100000; ++i)
                        sum = sum + i;
            };
            if (c.WorkMs > 0) {
                // From the signal on: it is sent once we have said we are ready.
                while (!EndSignalArrived())
                    ::poll(nullptr, 0, 5);
                work(QDeadlineTimer(c.WorkMs));
            }
            if (c.TakenUp) {
                const QDeadlineTimer deadline(20000);
                while (!received && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                if (c.Restored)
                    caught.Restore();
            }
            // The signal's pipe is not read any more. Past the end's bound a
            // disarmed watchdog has let the process be.
            const QDeadlineTimer stuck(c.Restored ? 4 * EndWithinMs : 60000);
            if (c.Then == TThen::Works)
                work(stuck);
            else
                while (!stuck.hasExpired())
                    ::poll(nullptr, 0, 50);
            ::_exit(0);
        }
        ::close(said[1]);
        ::close(ready[1]);
        char readyByte = 0;
        pollfd wait{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, 30000), 1);
        ASSERT_EQ(::read(ready[0], &readyByte, 1), 1);
        ::close(ready[0]);

        QElapsedTimer since;
        since.start();
        ASSERT_EQ(::kill(child, SIGTERM), 0);
        int status = 0;
        pid_t ended = 0;
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && since.elapsed() < 40000)
            ::poll(nullptr, 0, 20);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the process did not end";
            continue;
        }
        QByteArray stderrText;
        char buffer[512];
        for (ssize_t n; (n = ::read(said[0], buffer, sizeof buffer)) > 0;)
            stderrText.append(buffer, n);
        ::close(said[0]);
        const QByteArray logText = ReadAll(EventLog::LogFileName());
        if (c.EndsByTerm) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            // A hung line holds the end a moment at most: far inside the
            // minute the process would wait.
            if (c.Hangs) {
                EXPECT_LT(since.elapsed(), StuckMs + TEndSignals::LineWaitMs + 15000);
            }
            // The line reaches each place that does not hang.
            for (const auto& [to, text] : {std::pair{TEndLineTo::StandardError, stderrText},
                                           std::pair{TEndLineTo::EventLog, logText}}) {
                if (c.Hangs == to)
                    continue;
                EXPECT_TRUE(text.contains(c.Said)) << text.toStdString();
                EXPECT_TRUE(text.contains("Signal TERM")) << text.toStdString();
            }
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            EXPECT_TRUE(stderrText.isEmpty()) << stderrText.toStdString();
            EXPECT_TRUE(logText.isEmpty()) << logText.toStdString();
        }
    }
    SetProgramFolder(programFolder);
}

}  // namespace

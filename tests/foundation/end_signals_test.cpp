// The signals that end the program reach it in its event loop, never
// inside the handler; a signal the program was started with ignored stays
// ignored, and the dispositions are left as they were found.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/end_signals.h"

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

// The end does not hang on the main thread. A TERM it never takes up (it
// is stuck, in a lock say) ends the process by TERM within TakeUpMs; one
// taken up whose end then hangs, by TERM once the end's bound has passed.
// The program's own end (Restore) disarms that. Each case is a process of
// its own, whose main thread waits without ever reading the signal again.
TEST(EndSignals, AStuckMainThreadEndsByTheSignalAllTheSame)
{
    struct TCase {
        const char* Name;
        bool TakenUp;  // the main thread reads the signal, then is stuck
        bool Restored;  // the program's own end comes after the taking up
        bool EndsByTerm;
    };
    const TCase cases[] = {
        {"never taken up", false, false, true},
        {"taken up, the end hangs", true, false, true},
        {"taken up, the program's own end", true, true, false},
    };
    constexpr int EndWithinMs = 1000;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        int ready[2] = {-1, -1};
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            TEndSignals caught;
            caught.EndWithin(EndWithinMs);
            bool received = false;
            QObject::connect(&caught, &TEndSignals::Received, [&](int) { received = true; });
            (void)!::write(ready[1], "r", 1);
            if (c.TakenUp) {
                const QDeadlineTimer deadline(20000);
                while (!received && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                if (c.Restored)
                    caught.Restore();
            }
            // Stuck: the signal's pipe is not read any more. Past the end's
            // bound a disarmed watchdog has let the process be.
            const QDeadlineTimer stuck(c.Restored ? 4 * EndWithinMs : 60000);
            while (!stuck.hasExpired())
                ::poll(nullptr, 0, 50);
            ::_exit(0);
        }
        ::close(ready[1]);
        char said = 0;
        pollfd wait{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&wait, 1, 30000), 1);
        ASSERT_EQ(::read(ready[0], &said, 1), 1);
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
        if (c.EndsByTerm) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
            // TakeUpMs (5 s), or the end's bound after the taking up.
            EXPECT_LT(since.elapsed(), 15000);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
    }
}

}  // namespace

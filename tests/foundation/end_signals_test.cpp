// The signals that end the program reach it in its event loop, never
// inside the handler; a signal the program was started with ignored stays
// ignored, and the dispositions are left as they were found.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>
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

}  // namespace

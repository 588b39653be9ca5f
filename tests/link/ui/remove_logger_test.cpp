// The remove-recorder prompt: the countdown of its OK button, the refused
// early close, and the call from a worker thread that waits for the user.
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "link/ui/remove_logger.h"

namespace {

class RemoveLoggerTest : public ::testing::Test {
protected:
    void TearDown() override { DestroyRemoveLogger(); }

    // Runs check once the prompt is up (it is modal: the check runs from the
    // prompt's own event loop).
    static void WhenShown(std::function<void(TRemoveLogger&)> check)
    {
        QTimer::singleShot(0, [check] {
            TRemoveLogger* f = RemoveLogger();
            check(*f);
            if (f->isVisible()) {
                // Leave nothing open if a check failed before the close.
                f->CloseBtn->setEnabled(true);
                f->accept();
            }
        });
    }
};

// From 5 the button counts down once per tick to 1 and is enabled as "OK" at
// the fifth tick; the title bar and Escape cannot close it before that.
TEST_F(RemoveLoggerTest, CountsDownAndRefusesAnEarlyClose)
{
    bool checked = false;
    WhenShown([&checked](TRemoveLogger& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Remove Recorder"));
        EXPECT_TRUE(f.CablePnl->isVisible());
        EXPECT_FALSE(f.BoxPnl->isVisible());
        EXPECT_EQ(f.CloseBtn->text(), QStringLiteral("OK [5]"));
        EXPECT_FALSE(f.CloseBtn->isEnabled());
        f.close();
        QTest::keyClick(&f, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        for (int expected = 4; expected >= 1; --expected) {
            f.TimerTimer();
            EXPECT_EQ(f.CloseBtn->text(), QStringLiteral("OK [%1]").arg(expected));
            EXPECT_FALSE(f.CloseBtn->isEnabled());
        }
        f.TimerTimer();
        EXPECT_EQ(f.CloseBtn->text(), QStringLiteral("OK"));
        EXPECT_TRUE(f.CloseBtn->isEnabled());
        EXPECT_FALSE(f.Timer->isActive());
        QTest::mouseClick(f.CloseBtn, Qt::LeftButton);
        EXPECT_FALSE(f.isVisible());
        checked = true;
    });
    TRemoveLogger::Execute(false, 5);
    EXPECT_TRUE(checked);
}

// A timeout of 0 still waits for the first tick.
TEST_F(RemoveLoggerTest, ZeroTimeoutEnablesAtTheFirstTick)
{
    WhenShown([](TRemoveLogger& f) {
        EXPECT_TRUE(f.BoxPnl->isVisible());
        EXPECT_FALSE(f.CloseBtn->isEnabled());
        f.TimerTimer();
        EXPECT_TRUE(f.CloseBtn->isEnabled());
        EXPECT_EQ(f.CloseBtn->text(), QStringLiteral("OK"));
        f.close();
        EXPECT_FALSE(f.isVisible());
    });
    TRemoveLogger::Execute(true, 0);
}

// Called from a worker, the prompt shows on the main thread, its own timer
// enables OK after a second, and the worker returns only after the user
// closed it.
TEST_F(RemoveLoggerTest, WorkerWaitsUntilTheUserClosesIt)
{
    TRemoveLogger* f = RemoveLogger();  // created on the main thread, as at program start
    std::atomic<bool> returned{false};
    bool boxShown = false;
    bool waitedWhileShown = false;
    // The prompt runs its own event loop: the user is played from a timer.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!f->isVisible() || !f->CloseBtn->isEnabled())
            return;
        user.stop();
        boxShown = f->BoxPnl->isVisible();
        waitedWhileShown = !returned.load();
        QTest::mouseClick(f->CloseBtn, Qt::LeftButton);
    });
    user.start(20);
    std::thread worker([&returned] {
        TRemoveLogger::Execute(true, 1);
        returned = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!returned && clock.elapsed() < 10000)
        QTest::qWait(10);
    worker.join();
    EXPECT_TRUE(returned.load());
    EXPECT_TRUE(boxShown);
    EXPECT_TRUE(waitedWhileShown);
    EXPECT_FALSE(f->isVisible());
}

}  // namespace

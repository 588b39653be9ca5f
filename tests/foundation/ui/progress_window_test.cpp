/*
 * Checks that the progress window follows calls made from a worker thread and closes by itself or
 * at a click. The fixture registers its own form as the current progress window, so what is called
 * through MF() can be read from FForm. Each worker run is finished and its events handled before
 * the widgets are examined.
 */
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include "foundation/progress.h"
#include "foundation/ui/progress_window.h"

namespace {
template <class Fn>
void RunOnWorker(Fn fn)
{
    QThread* worker = QThread::create(fn);
    worker->start();
    // Waiting this way keeps the main thread's event loop going, which lets calls from the worker
    // reach the window. A plain wait() could leave the two threads waiting for each other.
    EXPECT_TRUE(QTest::qWaitFor([worker] { return worker->isFinished(); }, 10000));
    worker->wait();
    delete worker;
    // Handles events the worker may have left in the queue just before it ended, so the checks see
    // the final state.
    QCoreApplication::processEvents();
}

class ProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override { SetProgressWindow(&FForm); }
    // Withdraws the pointer while the form still exists, as FForm is destroyed together with the
    // fixture.
    void TearDown() override { SetProgressWindow(nullptr); }
    TMF FForm;
};
}  // namespace

TEST_F(ProgressWindowTest, WorkerDrivesConversionThenLoading)
{
    EXPECT_EQ(FForm.windowTitle(), QStringLiteral("Please Wait !"));
    RunOnWorker([] {
        MF().SetNumberOfMeasurements(500);
        MF().ExecuteShowConMes(QStringLiteral("Converting data (DAD->DAT) "));
        // The 9 comes after the message was shown, so the bar's maximum must stay at 500 while the
        // lines count up to 120.
        MF().SetNumberOfMeasurements(9);  // taken by the next ShowConMes only
        for (int i = 1; i <= 120; ++i)
            MF().ExecuteUpdLine(i);
    });
    EXPECT_TRUE(FForm.isVisible());
    EXPECT_TRUE(FForm.ConMes->isVisible());
    EXPECT_EQ(FForm.ConMes->text(), QStringLiteral("Converting data (DAD->DAT) "));
    EXPECT_EQ(FForm.ProgressBar1->maximum(), 500);
    EXPECT_EQ(FForm.ProgressBar1->value(), 120);
    EXPECT_EQ(FForm.Line->text(), QStringLiteral("120"));
    EXPECT_FALSE(FForm.Fine->isVisible());

    RunOnWorker([] {
        MF().ExecuteShowLoadMes();
        MF().ExecuteShowInitDBinMF();
    });
    EXPECT_FALSE(FForm.ConMes->isVisible());
    EXPECT_TRUE(FForm.LoadMes->isVisible());
    EXPECT_EQ(FForm.Line->text(), QStringLiteral("0"));
    EXPECT_TRUE(FForm.InitDB->isVisible());

    RunOnWorker([] { MF().ExecuteClose(); });
    EXPECT_FALSE(FForm.isVisible());
}

TEST_F(ProgressWindowTest, FinishedClosesItselfOrAtOK)
{
    RunOnWorker([] {
        MF().ExecuteShowConMes(QStringLiteral("Converting"));
        MF().ExecuteCloseMes();
    });
    EXPECT_TRUE(FForm.Fine->isVisible());
    EXPECT_TRUE(FForm.btnOK->isVisible());
    // Nothing is clicked here: the window has to go away on its own within ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !FForm.isVisible(); }, 10000));
    // isVisible() would be false for any child of a hidden window. isVisibleTo() asks whether the
    // label would show if the form did, so it proves that the label itself was hidden again.
    EXPECT_FALSE(FForm.Fine->isVisibleTo(&FForm));
    EXPECT_FALSE(FForm.Timer1->isActive());

    // This time the calls come from the main thread, so the window can be checked without waiting
    // for a worker.
    MF().ExecuteShowConMes(QStringLiteral("Converting"));
    MF().ExecuteCloseMes();
    QTest::mouseClick(FForm.btnOK, Qt::LeftButton);
    EXPECT_FALSE(FForm.isVisible());
    // Closing at the button must stop the timer too, or it could still fire after the window is
    // gone.
    EXPECT_FALSE(FForm.Timer1->isActive());
}

// The progress form driven through the worker's signals.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "foundation/globals_registry.h"
#include "link/connection.h"
#include "programming/nms_progress.h"
#include "programming/ui/nms_form.h"

namespace {

// Handles the events waiting for this thread by hand, because the tests run no event loop: calls
// the worker has posted to the form take effect here. Later passes serve events that were posted
// while earlier ones were handled.
void Settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(NmsFormTest, LinesFromAWorkerThread)
{
    ResetGlobals();
    TNMSForm form;
    form.show();
    QThread* worker = QThread::create([] {
        TNMS_GuiUpdate::NMSForm_LastLine(QStringLiteral("first"));  // empty log: added
        TNMS_GuiUpdate::NMSForm_AddLine(QStringLiteral("Smart erase:\tInit"));
        // LastLine replaces the newest line, so the five calls leave three lines: Init is
        // overwritten by Analysing memory and 0 / 13 by 1 / 13.
        TNMS_GuiUpdate::NMSForm_LastLine(QStringLiteral("Smart erase:\tAnalysing memory"));
        TNMS_GuiUpdate::NMSForm_AddLine(QStringLiteral("Total Erasing Flash-1:     0 / 13"));
        TNMS_GuiUpdate::NMSForm_LastLine(QStringLiteral("Total Erasing Flash-1:     1 / 13"));
        TNMS_GuiUpdate::NMSForm_StopEnabled(true);
    });
    worker->start();
    // The thread must have ended before it is deleted, and by then it has made all its calls, so
    // Settle finds the full set.
    worker->wait();
    delete worker;
    Settle();
    EXPECT_EQ(form.Lines(), (QStringList{"first", "Smart erase:\tAnalysing memory", "Total Erasing Flash-1:     1 / 13"}));
    EXPECT_TRUE(form.StopBtn()->isEnabled());
}

TEST(NmsFormTest, CloseOnlyWhileStopEnabledAndCancelResetsPerRun)
{
    ResetGlobals();
    TNMSForm form;
    form.show();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.CancelBtn(), Qt::LeftButton);
    EXPECT_TRUE(form.UserCancelled());
    EXPECT_TRUE(GlobalDelay().Canceled());
    EXPECT_TRUE(form.StopBtn()->isEnabled());
    EXPECT_TRUE(form.close());

    // A new run starts without the cancel, the enabled Stop button or the lines of the run before.
    form.BeginRun();
    EXPECT_FALSE(form.UserCancelled());
    EXPECT_FALSE(GlobalDelay().Canceled());
    EXPECT_FALSE(form.StopBtn()->isEnabled());
    EXPECT_TRUE(form.Lines().isEmpty());
}

}  // namespace

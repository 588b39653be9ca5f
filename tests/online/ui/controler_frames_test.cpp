/*
 * Checks that creating a second transmitter frame deletes the first, and that Kill deletes the
 * current frame of one kind only, leaving the other kind's Current as it was.
 */
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>

#include "online/ui/controler_frames.h"

TEST(ControlerFrames, OneOfEachKindAndKillFreesIt)
{
    QWidget owner;
    // QPointer turns null when its QObject is destroyed, so isNull below tests the deletion
    // itself.
    QPointer<TTxControlerFrame> first = new TTxControlerFrame(&owner);
    EXPECT_EQ(TTxControlerFrame::Current(), first.data());
    // A second transmitter frame replaces the first.
    QPointer<TTxControlerFrame> second = new TTxControlerFrame(&owner);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(TTxControlerFrame::Current(), second.data());

    QPointer<TRxControlerFrame> rx = new TRxControlerFrame(&owner);
    EXPECT_EQ(TRxControlerFrame::Current(), rx.data());
    TTxControlerFrame::Kill();
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(TTxControlerFrame::Current(), nullptr);
    EXPECT_EQ(TRxControlerFrame::Current(), rx.data());
    TRxControlerFrame::Kill();
    EXPECT_TRUE(rx.isNull());
    // Nothing left: Kill does nothing.
    TRxControlerFrame::Kill();
}

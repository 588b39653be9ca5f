// The recharge question and the Tarvo-F flash erase window; the erase runs
// on its worker against the simulated recorder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "dialog_test_support.h"
#include "foundation/program_folder.h"
#include "link/link_test_support.h"
#include "programming/snms_report.h"
#include "sequence_dialogs/ui/nms_definition_forms.h"

namespace {

// Both helpers look widgets up by object name and use the result unchecked, so the names must
// match those in the form. The colour is read from the palette's Window role, not from rendered
// pixels.
QColor panelColour(QDialog* d) { return d->findChild<QWidget*>(QStringLiteral("BattPanel"))->palette().color(QPalette::Window); }
QString panelText(QDialog* d) { return d->findChild<QLabel*>(QStringLiteral("BattLeftLb"))->text(); }

TEST(RechargeQuestion, PanelFollowsTheBox)
{
    const QColor moneyGreen(192, 220, 192);
    const QColor lime(0, 255, 0);
    bool fully = false;
    // OnModal only arms a 5 ms timer, so it has to come before the call that opens the dialog; the
    // timer then fires inside the dialog's own event loop. Capturing locals by reference works
    // because the dialog ends before they go out of scope.
    OnModal([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Recharge battery info"));
        EXPECT_EQ(panelColour(d), moneyGreen);
        EXPECT_EQ(panelText(d), QStringLiteral("Battery energy left (%) : 88"));
        auto* box = d->findChild<QCheckBox*>(QStringLiteral("IsFullyRechargedChk"));
        box->click();
        EXPECT_EQ(panelColour(d), lime);
        EXPECT_EQ(panelText(d), QStringLiteral("Battery energy left (%) : 100"));
        // The second click unticks the box again, so OK is pressed with it clear: the call returns
        // true while fully stays false.
        box->click();
        EXPECT_EQ(panelColour(d), moneyGreen);
        EXPECT_EQ(panelText(d), QStringLiteral("Battery energy left (%) : 88"));
        d->findChild<QPushButton*>(QStringLiteral("OkBt"))->click();
    });
    EXPECT_TRUE(AskBatteryRecharge(88, fully));
    EXPECT_FALSE(fully);

    // Already charged: shown as 100; Cancel keeps the answer.
    fully = true;
    OnModal([&](QDialog* d) {
        EXPECT_EQ(panelColour(d), lime);
        EXPECT_TRUE(d->findChild<QCheckBox*>(QStringLiteral("IsFullyRechargedChk"))->isChecked());
        d->findChild<QPushButton*>(QStringLiteral("CancelBt"))->click();
    });
    EXPECT_FALSE(AskBatteryRecharge(30, fully));
    EXPECT_TRUE(fully);

    // OK with the box ticked sets it.
    fully = false;
    OnModal([](QDialog* d) {
        d->findChild<QCheckBox*>(QStringLiteral("IsFullyRechargedChk"))->click();
        d->findChild<QPushButton*>(QStringLiteral("OkBt"))->click();
    });
    EXPECT_TRUE(AskBatteryRecharge(10, fully));
    EXPECT_TRUE(fully);
}

class FlashEraseWindow : public SimLinkTest {
protected:
    void SetUp() override
    {
        // The presenter is given the address of a fixture member, so TearDown must reset it before
        // the fixture is destroyed.
        SetMessageBoxPresenter(&boxes);
        SetProgramFolder(MakeTempDir(QStringLiteral("flashui")));
        SnmsBaseName() = MakeTempDir(QStringLiteral("flashrep")) + QStringLiteral("/1F0001");
        recsim::RecorderConfig c = Config(TavikTarvoFNr);
        c.version = 10;
        Connect(c);
        // The program's logger entry gets the same version 10 as the simulated recorder, so both
        // sides agree.
        CurrentLogger().SetRecVersion(10);
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        SimLinkTest::TearDown();
    }
    TRecordedBoxes boxes;
};

// The window follows the worker and closes by itself when every page and
// sector is erased.
TEST_F(FlashEraseWindow, ClosesItselfWhenDone)
{
    // Turns true only if the action ran and found the button disabled, so a window that never
    // appeared fails the test too. The action clicks nothing, which leaves the closing to the
    // window.
    bool closeDisabled = false;
    OnModal([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Erase Total Flash in Tarvo-F "));
        closeDisabled = !d->findChild<QPushButton*>(QStringLiteral("Button1"))->isEnabled();
    });
    EXPECT_TRUE(EraseTotalTarvoF());
    EXPECT_TRUE(closeDisabled);
    EXPECT_EQ(sim->state().erasedSectors.size(), 15u);
}

// Cancel stops the erase; the window then stays with "Close" enabled.
TEST_F(FlashEraseWindow, CancelThenClose)
{
    QString lastLine;
    OnModal([&](QDialog* d) {
        auto* close = d->findChild<QPushButton*>(QStringLiteral("Button1"));
        // Waiting for the first erased page puts the cancel in mid-run. qWaitFor keeps processing
        // events, so the window stays live meanwhile. A failed ASSERT leaves only this lambda, not
        // the test body.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !sim->state().erasedPages.empty(); }, 30000));
        d->findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return close->isEnabled(); }, 30000));
        // The log is read before the click on Close, while the dialog is certain to exist.
        lastLine = d->findChild<QPlainTextEdit*>(QStringLiteral("SMW"))->toPlainText().split(QLatin1Char('\n')).last();
        close->click();
    });
    EXPECT_FALSE(EraseTotalTarvoF());
    EXPECT_TRUE(lastLine.startsWith(QStringLiteral("Erasing page:\t"))) << lastLine.toStdString();
    EXPECT_TRUE(lastLine.endsWith(QStringLiteral("  Cancelled"))) << lastLine.toStdString();
    // With at least one page awaited above, a cancelled run ends between 1 and 253 pages.
    EXPECT_LT(sim->state().erasedPages.size(), 254u);
}

}  // namespace

// The activity levels dialog: edits in the grid reach the levels on OK only.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSpinBox>
#include <QTableWidget>

#include "conversion/activity_levels.h"
#include "conversion/tilt_settings.h"
#include "conversion/ui/activity_form.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "test_support.h"

namespace {

class ActivityFormTest : public ::testing::Test {
protected:
    // The logger type is set after the reset, because the dialog decides by type which controls it
    // shows.
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikKestoHrtActivityNr);
    }
    void TearDown() override { ResetGlobals(); }
};

TEST_F(ActivityFormTest, GridEditsAreStoredSortedOnOk)
{
    TActivityForm form;
    form.Load();
    QTableWidget* grid = form.Grid();
    ASSERT_EQ(grid->rowCount(), 6);
    // The levels are 20000, 1000 and 5, in rows 2 to 4; a range starts one above the next lower
    // level. Row 5 is the blank one for a new level.
    EXPECT_EQ(grid->item(2, 2)->text(), QStringLiteral("1001..20000"));
    EXPECT_FALSE(form.EaCorrectionChb()->isVisibleTo(&form));
    EXPECT_EQ(form.TiltBoundarySpn()->value(), 30);

    // A new level in the last row, then level 5 replaced by 2000.
    grid->item(5, 1)->setText(QStringLiteral("500"));
    // Filling the blank row adds a fresh one below it, so 6 rows become 7.
    ASSERT_EQ(grid->rowCount(), 7);
    grid->item(4, 1)->setText(QStringLiteral("2000"));
    // 1000 is not above 2000: the range of 1000's row is empty.
    EXPECT_EQ(grid->item(3, 2)->background().color(), QColor(255, 199, 206));
    EXPECT_NE(grid->item(2, 2)->background().color(), QColor(255, 199, 206));
    grid->item(3, 1)->setText(QStringLiteral("not a number"));
    // Text that is no number is dropped and the earlier value comes back.
    EXPECT_EQ(grid->item(3, 1)->text(), QStringLiteral("1000"));
    form.TiltBoundarySpn()->setValue(45);

    // Nothing changes before OK.
    EXPECT_EQ(ActivityLevels().ToString(), QStringLiteral("20000;1000;5;"));
    form.Store();
    // The grid held 20000, 1000, 2000, 500 in that order; Store sorts them downwards.
    EXPECT_EQ(ActivityLevels().Levels(), (std::vector<double>{20000, 2000, 1000, 500}));
    EXPECT_EQ(TiltBoundary(), 45);
}

TEST_F(ActivityFormTest, DefaultButtonAndRemovingALevel)
{
    CurrentLogger().SetTypeNr(TavikKestoHrtActG2Nr);
    TActivityForm form;
    form.Load();
    EXPECT_TRUE(form.EaCorrectionChb()->isVisibleTo(&form));
    form.Grid()->item(1 + 1, 1)->setText(QStringLiteral("7"));
    // The defaults go into the grid only, replacing the 7 typed in before.
    form.Button1Click();
    EXPECT_EQ(form.Grid()->item(2, 1)->text(), QStringLiteral("20000"));
    // The signal stands in for a mouse click: column 0 of a level's row removes that level, here
    // 20000.
    emit form.Grid()->cellClicked(2, 0);
    EXPECT_EQ(form.Grid()->rowCount(), 5);
    form.EaCorrectionChb()->setChecked(false);
    form.Store();
    EXPECT_EQ(ActivityLevels().Levels(), (std::vector<double>{1000, 5}));
    EXPECT_FALSE(EaCorrectionOn());
}

}  // namespace

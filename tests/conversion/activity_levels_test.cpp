// The activity levels and the editing rules of their dialog.
#include <gtest/gtest.h>

#include "conversion/activity_levels.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"

namespace {

// Both ends of a test reset the globals, because ReadActivityLevels and SetActivityLevelsText
// replace the shared levels that ActivityLevels() returns, and these would otherwise carry over
// into the next test.
class ActivityLevelsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }
};

TEST_F(ActivityLevelsTest, CategoriesOfTheDefaultLevels)
{
    TActivityCategory c;
    c.Default();
    // The category is the number of levels a value exceeds, so a value equal to a level stays
    // below it: 20000 exceeds 1000 and 5 and gives 2, 25000 exceeds all three and gives 3.
    struct {
        double Value;
        int Category;
    } cases[] = {{25000, 3}, {20000, 2}, {1001, 2}, {1000, 1}, {6, 1}, {5, 0}, {0, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(c.Category(k.Value), k.Category) << k.Value;
    EXPECT_EQ(c.ToString(), QStringLiteral("20000;1000;5;"));
}

TEST_F(ActivityLevelsTest, LevelsStayDescendingWithoutDuplicates)
{
    TActivityCategory c;
    c.Default();
    // A level already present leaves the list as it is, while 50 is put in its place between 1000
    // and 5.
    c.Add(1000);
    EXPECT_EQ(c.Levels(), (std::vector<double>{20000, 1000, 5}));
    c.Add(50);
    EXPECT_EQ(c.Levels(), (std::vector<double>{20000, 1000, 50, 5}));
    c.Reset();
    EXPECT_EQ(c.ToString(), QString());
    // "x" is no number and is skipped without stopping the rest.
    c.AddFromStrings({QStringLiteral("7"), QStringLiteral("x"), QStringLiteral("3.5")});
    EXPECT_EQ(c.Levels(), (std::vector<double>{7, 3.5}));
}

TEST_F(ActivityLevelsTest, SettingsKeyRoundTripAndFallBack)
{
    TIniStore ini;
    // The key is deliberately out of order: reading sorts it, so the text written back differs
    // from the text read.
    ini.LoadFromText(QStringLiteral("[Conversion]\r\nActivityCategory=10;5000;1000;\r\n"));
    ReadActivityLevels(ini);
    EXPECT_EQ(ActivityLevels().Levels(), (std::vector<double>{5000, 1000, 10}));
    TIniStore out;
    WriteActivityLevels(out);
    EXPECT_EQ(out.ReadString(QStringLiteral("Conversion"), QStringLiteral("ActivityCategory")),
              QStringLiteral("5000;1000;10;"));
    // A text without a level gives the default levels.
    SetActivityLevelsText(QStringLiteral("none;"));
    EXPECT_EQ(ActivityLevels().Levels(), (std::vector<double>{20000, 1000, 5}));
}

TEST_F(ActivityLevelsTest, EditorGridTextsAndEdits)
{
    TActivityLevelsEditor e;
    TActivityCategory c;
    c.Default();
    e.Load(c);
    // Cells are addressed by column, then row. The six rows are the titles, the open range above
    // 20000, one row for each of the three levels and the line for a new one.
    EXPECT_EQ(e.RowCount(), 6);
    EXPECT_EQ(e.CellText(1, 0), QStringLiteral("Input max VAR"));
    EXPECT_EQ(e.CellText(2, 1), QStringLiteral("> 20000"));
    EXPECT_EQ(e.CellText(3, 1), QStringLiteral("3"));
    EXPECT_EQ(e.CellText(2, 2), QStringLiteral("1001..20000"));
    EXPECT_EQ(e.CellText(3, 2), QStringLiteral("2"));
    EXPECT_EQ(e.CellText(2, 4), QStringLiteral("<= 5"));
    EXPECT_EQ(e.CellText(1, 5), QStringLiteral("Add new line"));
    EXPECT_EQ(e.CellText(0, 3), QStringLiteral("X"));
    EXPECT_FALSE(e.CellEditable(2, 3));
    EXPECT_TRUE(e.CellEditable(1, 5));

    // Level 5 becomes 2000: the row of 1000 now has an empty range.
    EXPECT_TRUE(e.SetCellText(4, QStringLiteral("2000")));
    // Row 3 would now run from 2001 to 1000, while row 2 still spans 1001..20000.
    EXPECT_TRUE(e.RangeCellMarked(3));
    EXPECT_FALSE(e.RangeCellMarked(2));
    // A refused text leaves the 2000 in place, and Store returns the levels sorted.
    EXPECT_FALSE(e.SetCellText(4, QStringLiteral("lots")));
    TActivityCategory stored;
    e.Store(stored);
    EXPECT_EQ(stored.Levels(), (std::vector<double>{20000, 2000, 1000}));

    // A new level in the last row; the "X" removes while more than one is left.
    e.Load(c);
    EXPECT_TRUE(e.SetCellText(5, QStringLiteral("500")));
    e.Store(stored);
    EXPECT_EQ(stored.Levels(), (std::vector<double>{20000, 1000, 500, 5}));
    TActivityLevelsEditor one;
    one.SetDefault();
    // After each removal the next level moves up into row 2, so the same row number works twice;
    // the third call meets the last level.
    EXPECT_TRUE(one.RemoveRow(2));
    EXPECT_TRUE(one.RemoveRow(2));
    EXPECT_FALSE(one.RemoveRow(2));
    EXPECT_EQ(one.CellText(0, 2), QString());
}

}  // namespace

/*
 * Checks how a view stack records and restores the axis ranges of a chart, using an in-memory
 * chart in place of a drawn one. Each test sets ranges on the fake, has the stack record them as a
 * level, then pops a level and reads the ranges back from the same fake. Levels count from 0,
 * while the view index is one past the level shown, so it is 1 when level 0 is on screen.
 */
#include <gtest/gtest.h>

#include "data/view_stack.h"

namespace {

// A chart of plain numbers: four standard axes and two custom axes.
class TFakeAxes : public IViewAxes {
public:
    // The axis enumerator indexes these arrays directly, so its values must stay within 0 to 3.
    double Min[4] = {}, Max[4] = {};
    // The axis count comes from CMin alone, so both vectors must grow together or CustomAxisMax
    // reads past the end.
    std::vector<double> CMin = {0, 0}, CMax = {0, 0};
    double AxisMin(TStandardAxis a) const override { return Min[a]; }
    double AxisMax(TStandardAxis a) const override { return Max[a]; }
    void SetAxisMinMax(TStandardAxis a, double lo, double hi) override
    {
        Min[a] = lo;
        Max[a] = hi;
    }
    int CustomAxisCount() const override { return static_cast<int>(CMin.size()); }
    double CustomAxisMin(int i) const override { return CMin[i]; }
    double CustomAxisMax(int i) const override { return CMax[i]; }
    void SetCustomAxisMinMax(int i, double lo, double hi) override
    {
        CMin[i] = lo;
        CMax[i] = hi;
    }
    // Sets the bottom axis and custom axis 0 to one view.
    void View(double lo, double hi)
    {
        SetAxisMinMax(Bottom, lo, hi);
        SetCustomAxisMinMax(0, lo * 10, hi * 10);
        // Axis 1 gets a range that is no plain multiple of the others, so a mixed-up axis or bound
        // shows: View(120, 180) gives -120 and -179.
        SetCustomAxisMinMax(1, -lo, -hi + 1);
    }
};

}  // namespace

TEST(ViewStack, RecordsLevelZeroOnlyOnceTheChartHasData)
{
    TFakeAxes chart;
    TViewStack stack(chart);
    EXPECT_FALSE(stack.CanZoomOut());
    EXPECT_FALSE(stack.CanZoomIn());
    stack.RefreshView();  // bottom maximum 0: nothing drawn yet
    EXPECT_EQ(stack.GetViewIndex(), 0);
    chart.View(100, 200);
    stack.RefreshView();
    stack.RefreshView();  // only the first counts
    EXPECT_EQ(stack.GetViewIndex(), 1);
    EXPECT_FALSE(stack.CanZoomOut());
}

TEST(ViewStack, ZoomOutAndInWalkTheLevelsAndANewZoomDropsTheForwardOnes)
{
    TFakeAxes chart;
    TViewStack stack(chart);
    chart.View(100, 200);
    stack.RefreshView();
    chart.View(120, 180);
    stack.PushView();
    chart.View(130, 140);
    stack.PushView();
    EXPECT_EQ(stack.GetViewIndex(), 3);
    EXPECT_TRUE(stack.CanZoomOut());
    EXPECT_FALSE(stack.CanZoomIn());

    // Zoom Out: the level before the current one.
    stack.PopView(stack.GetViewIndex() - 2);
    // Popping level 3 - 2 = 1 leaves the index at 2, which is also the number of the next level
    // forward.
    EXPECT_EQ(stack.GetViewIndex(), 2);
    EXPECT_TRUE(stack.CanZoomIn());
    EXPECT_EQ(chart.Min[IViewAxes::Bottom], 120);
    EXPECT_EQ(chart.Max[IViewAxes::Bottom], 180);
    EXPECT_EQ(chart.CMin[0], 1200);
    EXPECT_EQ(chart.CMax[1], -179);

    // Zoom In: the next recorded level.
    stack.PopView(stack.GetViewIndex());
    EXPECT_EQ(chart.Min[IViewAxes::Bottom], 130);
    EXPECT_EQ(chart.CMax[0], 1400);
    EXPECT_FALSE(stack.CanZoomIn());

    // Back to level 1, then a new zoom: level 2 of before is gone.
    stack.PopView(1);
    chart.View(150, 160);
    stack.PushView();
    EXPECT_EQ(stack.GetViewIndex(), 3);
    EXPECT_EQ(stack.MaxIndex(), 3);
    EXPECT_FALSE(stack.CanZoomIn());
    stack.PopView(0);  // undo zoom
    EXPECT_EQ(chart.Min[IViewAxes::Bottom], 100);
    EXPECT_EQ(chart.Max[IViewAxes::Bottom], 200);
    EXPECT_EQ(stack.GetViewIndex(), 1);
    EXPECT_TRUE(stack.CanZoomIn());
}

TEST(ViewStack, LevelsThatAreNotRecordedChangeNothing)
{
    TFakeAxes chart;
    TViewStack stack(chart);
    chart.View(100, 200);
    stack.PushView();
    chart.View(1, 2);
    // Only level 0 exists, so 1 is the first number past the end; the chart must keep 1 to 2 and
    // not return to 100.
    for (int n : {-1, 1, 7}) {
        stack.PopView(n);
        EXPECT_EQ(chart.Min[IViewAxes::Bottom], 1) << n;
        EXPECT_EQ(stack.GetViewIndex(), 1) << n;
    }
}

TEST(ViewStack, StorageGrowsByFourLevelsWhenFull)
{
    TFakeAxes chart;
    TViewStack stack(chart);
    EXPECT_EQ(stack.Capacity(), 5);
    for (int i = 1; i <= 10; ++i) {
        chart.View(i, i + 1);
        stack.PushView();
        // The sixth push finds 5 slots full and makes 9; the tenth makes 13.
        EXPECT_EQ(stack.Capacity(), i <= 5 ? 5 : i <= 9 ? 9 : 13) << i;
    }
    // Push i lands on level i - 1, so level 5 holds View(6, 7). It was stored after the first
    // growth and must survive the second.
    stack.PopView(5);
    EXPECT_EQ(chart.Min[IViewAxes::Bottom], 6);
}

TEST(ViewStack, AxesAddedLaterAreStoredAndLevelsWithoutThemLeaveThemAlone)
{
    TFakeAxes chart;
    TViewStack stack(chart);
    chart.View(100, 200);
    stack.PushView();
    // A third axis appears (a chart template).
    chart.CMin.push_back(5);
    chart.CMax.push_back(6);
    chart.View(120, 130);
    stack.PushView();
    chart.CMin[2] = 50;
    stack.PopView(1);
    EXPECT_EQ(chart.CMin[2], 5);
    // Level 0 was recorded with two custom axes, so popping it has no value for axis 2 and the 70
    // must stay.
    chart.CMin[2] = 70;
    stack.PopView(0);
    EXPECT_EQ(chart.Min[IViewAxes::Bottom], 100);
    EXPECT_EQ(chart.CMin[2], 70);
}

TEST(ViewStack, DumpStatusListsTheLeftMinimaOfTheRecordedLevels)
{
    TFakeAxes chart;
    TViewStack stack(chart);
    chart.Min[IViewAxes::Left] = 1.5;
    chart.Max[IViewAxes::Bottom] = 1;
    stack.PushView();
    chart.Min[IViewAxes::Left] = 2;
    stack.PushView();
    QString text = QStringLiteral("x");
    stack.DumpStatus(text);
    // The text is appended to what the string held, and the minima 1.5 and 2 follow each other
    // without a separator, giving 1.52.
    EXPECT_EQ(text, QStringLiteral("xind: 2 -LeftMin: (1.52)"));
}

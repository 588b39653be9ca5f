/*
 * Tests the logic behind the chart editor without opening a window: splitting rows into pages,
 * stepping between them, building the tree of chart parts, reordering series and reading typed
 * numbers. The series tests share one design whose Order starts empty, which stands for data set
 * order. Moving a series fills Order, and the tree then follows it.
 */
#include <gtest/gtest.h>

#include "data/chart_editor.h"

namespace {

// The middle series has no name, so the tree must make up a caption from its position in the data
// set, "Series 2".
TChartDesign ThreeSeries()
{
    TChartDesign d;
    d.Series.push_back({QStringLiteral("Temp"), clRed, 1, 0, true});
    d.Series.push_back({QString(), clBlue, 1, 0, true});
    d.Series.push_back({QStringLiteral("Depth"), clGreen, 1, 1, true});
    return d;
}

// Flattens the tree depth first, parent before children, with two blanks per level, so one list
// comparison covers both order and nesting.
QStringList Captions(const TChartPart& APart, int ADepth = 0)
{
    QStringList out{QString(2 * ADepth, QLatin1Char(' ')) + APart.Caption};
    for (const TChartPart& child : APart.Children)
        out += Captions(child, ADepth + 1);
    return out;
}

}  // namespace

TEST(ChartPages, PointsArePagedByTheMaximumPerPage)
{
    struct Case {
        int Rows, PerPage, Page;
        int Count, First, Last;
    };
    // Pages count from 1 and rows from 0: 25 rows at 10 per page put rows 20 to 24 on page 3. A
    // page size of 0 or less means a single page, and no rows still give one page, with last
    // before first (0, -1) so that a loop over it runs zero times.
    const Case cases[] = {
        {25, 10, 1, 3, 0, 9},   {25, 10, 2, 3, 10, 19}, {25, 10, 3, 3, 20, 24},
        {25, 10, 9, 3, 20, 24},  // beyond the last page: the last
        {25, 10, 0, 3, 0, 9},    // before the first: the first
        {20, 10, 2, 2, 10, 19},  {25, 0, 2, 1, 0, 24},  {25, -1, 1, 1, 0, 24}, {25, 25, 1, 1, 0, 24},
        {0, 10, 1, 1, 0, -1},    {1, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rows << " rows, " << c.PerPage << " per page, page " << c.Page);
        EXPECT_EQ(ChartPageCount(c.Rows, c.PerPage), c.Count);
        // No case expects -7, so a result that was never written shows up.
        int first = -7, last = -7;
        ChartPageRows(c.Rows, c.PerPage, c.Page, first, last);
        EXPECT_EQ(first, c.First);
        EXPECT_EQ(last, c.Last);
    }
    // Rounding up by adding the page size less one would overflow a 32-bit int here; the count
    // must still be 3.
    EXPECT_EQ(ChartPageCount(2147483647, 1000000000), 3);
    EXPECT_FALSE(ChartIsPaged(0));
    EXPECT_TRUE(ChartIsPaged(1));
}

TEST(ChartPages, ButtonsStepWithinThePagesAndRestOnOnePage)
{
    EXPECT_EQ(StepChartPage(1, 3, psNext), 2);
    EXPECT_EQ(StepChartPage(2, 3, psPrior), 1);
    EXPECT_EQ(StepChartPage(1, 3, psLast), 3);
    EXPECT_EQ(StepChartPage(3, 3, psFirst), 1);
    EXPECT_EQ(StepChartPage(3, 3, psNext), 3);
    EXPECT_EQ(StepChartPage(1, 3, psPrior), 1);
    EXPECT_TRUE(CanStepChartPage(2, 3, psPrior) && CanStepChartPage(2, 3, psNext));
    EXPECT_FALSE(CanStepChartPage(1, 3, psFirst) || CanStepChartPage(1, 3, psPrior));
    EXPECT_FALSE(CanStepChartPage(3, 3, psNext) || CanStepChartPage(3, 3, psLast));
    for (TPageStep step : {psFirst, psPrior, psNext, psLast})
        EXPECT_FALSE(CanStepChartPage(1, 1, step)) << step;
    EXPECT_EQ(ChartPageText(2, 3), QStringLiteral("Page 2 of 3"));
}

TEST(ChartEditorModel, TreeListsTheSeriesInChartOrderWithDataOnlyWhenEditable)
{
    TChartDesign d = ThreeSeries();
    EXPECT_EQ(Captions(ChartEditorParts(d, false)),
              (QStringList{QStringLiteral("Chart"), QStringLiteral("  Titles"), QStringLiteral("  Paging"),
                           QStringLiteral("  Series"), QStringLiteral("    Temp"), QStringLiteral("    Series 2"),
                           QStringLiteral("    Depth")}));
    EXPECT_TRUE(MoveChartSeries(d, 2, -1));
    // Order holds data set indexes by chart position: moving position 2 up by one turns 0, 1, 2
    // into 0, 2, 1.
    EXPECT_EQ(d.Order, (std::vector<int>{0, 2, 1}));
    const TChartPart parts = ChartEditorParts(d, true);
    const TChartPart& series = parts.Children.at(2);
    ASSERT_EQ(series.Children.size(), 3u);
    EXPECT_EQ(series.Children[1].Caption, QStringLiteral("Depth"));
    // The part keeps the data set index 2 although it now stands second in the chart.
    EXPECT_EQ(series.Children[1].Series, 2);
    ASSERT_EQ(series.Children[1].Children.size(), 1u);
    EXPECT_EQ(series.Children[1].Children[0].Kind, cpSeriesData);
    EXPECT_EQ(series.Children[1].Children[0].Series, 2);
}

TEST(ChartEditorModel, SeriesMoveWithinTheOrderAndABrokenOrderReadsAsDataSetOrder)
{
    TChartDesign d = ThreeSeries();
    EXPECT_FALSE(MoveChartSeries(d, 0, -1));
    EXPECT_FALSE(MoveChartSeries(d, 2, +1));
    // A refused move must not write out the default order either.
    EXPECT_TRUE(d.Order.empty());
    EXPECT_TRUE(MoveChartSeries(d, 0, +1));
    // The argument is a position, not a series: the first move gives 1, 0, 2, and moving position
    // 1 on then gives 1, 2, 0.
    EXPECT_TRUE(MoveChartSeries(d, 1, +1));
    EXPECT_EQ(d.Order, (std::vector<int>{1, 2, 0}));
    // Series 0 appears twice and 2 is missing; the next order is too short. Both are ignored as a
    // whole rather than repaired.
    d.Order = {0, 0, 1};
    EXPECT_EQ(ChartSeriesOrder(d), (std::vector<int>{0, 1, 2}));
    d.Order = {2, 1};
    EXPECT_EQ(ChartSeriesOrder(d), (std::vector<int>{0, 1, 2}));
}

TEST(ChartEditorModel, TypedValuesAreNumbersOfTheSettings)
{
    TFormatSettings s = DefaultFormatSettings();
    s.DecimalSeparator = QLatin1Char(',');
    double v = 0;
    EXPECT_TRUE(ParseChartValue(QStringLiteral(" 12,5 "), v, s));
    EXPECT_EQ(v, 12.5);
    for (const char* bad : {"12.5", "", "abc", "1,2,3"}) {
        // Set anew for each text to show that a failed parse leaves the caller's value alone.
        v = 7;
        EXPECT_FALSE(ParseChartValue(QString::fromLatin1(bad), v, s)) << bad;
        EXPECT_EQ(v, 7);
    }
}

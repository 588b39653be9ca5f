/*
 * Checks the calculations behind the charts by calling them directly with plain numbers, so no
 * chart window or data file is needed. Times and spans are doubles counted in days, and an hour or
 * a minute is a fraction of one. The functions that zoom, centre or convert a range take lo and hi
 * by reference as both input and result, so the tests set the pair again before a call that needs
 * a fresh range. Expected values are worked out by hand, with tolerances where fractions of a day
 * are rounded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "data/chart_scales.h"
#include "foundation/date_time.h"
#include "foundation/format_settings.h"

namespace {
const double kDay = 1.0;
const double kHour = OneHour;
const double kMinute = OneMinute;
const double kSecond = OneSecond;
}  // namespace

TEST(ChartScales, TimeLabelStepFollowsTheVisibleSpan)
{
    // Increment is in days, like the span: 365 stands for a year of labels, kHour for an hour.
    struct Case {
        double span;
        const char* format;
        double increment;
    };
    // The cases come in pairs that share a step: a wider span and one near the lower limit of that
    // step. The limits belong to the coarser step: 90 days still gets 30-day labels, 89.9 days
    // gets weekly ones. A span of 0 gets the one-second step, so the increment does not become
    // zero.
    const Case cases[] = {
        {3000 * kDay, " dd.mm ", 365},  {730 * kDay, " dd.mm ", 365},
        {729 * kDay, " dd.mm ", 30},    {90 * kDay, " dd.mm ", 30},
        {89.9 * kDay, " dd.mm ", 7},    {21 * kDay, " dd.mm ", 7},
        {20 * kDay, " dd.mm hh:nn ", 1}, {3 * kDay, " dd.mm hh:nn ", 1},
        {2.5 * kDay, " dd.mm hh:nn ", 0.5}, {2 * kDay, " dd.mm hh:nn ", 0.5},
        {1.5 * kDay, " dd.mm hh:nn ", 0.25}, {1 * kDay, " dd.mm hh:nn ", 0.25},
        {23 * kHour, " hh:nn ", kHour}, {12 * kHour, " hh:nn ", kHour},
        {11 * kHour, " hh:nn ", 10 * kMinute}, {40 * kMinute, " hh:nn ", 10 * kMinute},
        {39 * kMinute, " hh:nn ", kMinute}, {4 * kMinute, " hh:nn ", kMinute},
        {3.5 * kMinute, " hh:nn:ss ", 10 * kSecond}, {40 * kSecond, " hh:nn:ss ", 10 * kSecond},
        {39.9 * kSecond, " hh:nn:ss ", kSecond}, {0, " hh:nn:ss ", kSecond},
    };
    for (const Case& c : cases) {
        const TTimeLabelStep s = TimeLabelStep(c.span);
        EXPECT_EQ(s.Format, QString::fromLatin1(c.format)) << c.span;
        EXPECT_DOUBLE_EQ(s.Increment, c.increment) << c.span;
    }
    // A span computed from two stamps 40 s apart counts as 40 s.
    const double a = EncodeDateTime(2026, 3, 15, 14, 5, 0, 0);
    // Subtracting two large day numbers leaves a rounding error, so b - a may come out a hair
    // under 40 s. A bare comparison could then pick the one-second step, as for the 39.9 s case
    // above.
    const double b = EncodeDateTime(2026, 3, 15, 14, 5, 40, 0);
    EXPECT_DOUBLE_EQ(TimeLabelStep(b - a).Increment, 10 * kSecond);
}

TEST(ChartScales, VerticalGridItemsHaveTheirFixedSteps)
{
    // Starts as false, so the first EXPECT_TRUE shows that the call itself set it.
    bool ok = false;
    EXPECT_EQ(VerticalGridStep(vgMinute, ok).Step, (TTimeLabelStep{QStringLiteral(" hh:mm "), kMinute}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(VerticalGridStep(vgHour, ok).Step.Format, QStringLiteral(" hh'h' "));
    EXPECT_FALSE(VerticalGridStep(vgDay, ok).ExactDateTime);
    EXPECT_TRUE(VerticalGridStep(vgWeek, ok).ExactDateTime);
    EXPECT_EQ(VerticalGridStep(vgMonth, ok).Step, (TTimeLabelStep{QStringLiteral("mmm"), 30}));
    EXPECT_EQ(VerticalGridStep(vgYear, ok).Step, (TTimeLabelStep{QStringLiteral("yyyy"), 365}));
    // Automatic and switched-off grids have no fixed step; the caller learns this from ok, not
    // from the returned step.
    VerticalGridStep(vgAuto, ok);
    EXPECT_FALSE(ok);
    VerticalGridStep(vgOff, ok);
    EXPECT_FALSE(ok);
}

TEST(ChartScales, TimeAxisTicksFallOnRoundTimesAndCalendarStarts)
{
    // The start is deliberately off the hour: 14:03:20 to 17:03:20 must give 15:00, 16:00 and
    // 17:00, not start + 1 h and so on.
    const double t0 = EncodeDateTime(2026, 3, 15, 14, 3, 20, 0);
    const auto hours = TimeAxisTicks(t0, t0 + 3 * kHour, kHour, false);
    ASSERT_EQ(hours.size(), 3u);
    // An hour is no exact binary fraction of a day, hence the tolerance; 1e-9 days is about 0.09
    // ms.
    EXPECT_NEAR(hours[0], EncodeDateTime(2026, 3, 15, 15, 0, 0, 0), 1e-9);
    EXPECT_NEAR(hours[2], EncodeDateTime(2026, 3, 15, 17, 0, 0, 0), 1e-9);

    // With the last argument true, 30 means calendar months: 1 February, March, April and May,
    // where steps of 30 days would drift off the first. The tick on the end of the range counts
    // too. Dates without a time are compared exactly.
    const auto months = TimeAxisTicks(EncodeDate(2026, 1, 10), EncodeDate(2026, 5, 1), 30, true);
    ASSERT_EQ(months.size(), 4u);
    EXPECT_EQ(months[0], EncodeDate(2026, 2, 1));
    EXPECT_EQ(months[3], EncodeDate(2026, 5, 1));
    // Likewise 365 means calendar years: the starts of 2021, 2022 and 2023, although 2020 is a
    // leap year.
    const auto years = TimeAxisTicks(EncodeDate(2020, 6, 1), EncodeDate(2023, 6, 1), 365, true);
    ASSERT_EQ(years.size(), 3u);
    EXPECT_EQ(years[0], EncodeDate(2021, 1, 1));

    // A minute grid over a year: coarsened, not half a million ticks.
    EXPECT_LE(TimeAxisTicks(t0, t0 + 365, kMinute, false, 60).size(), 60u);
}

TEST(ChartScales, BottomAxisTitleNamesOneOrTwoDates)
{
    const TFormatSettings fs;  // dd.mm.yyyy
    // From 08:00, ten hours end at 18:00 on the same day, which gives one date; seventeen hours
    // end at 01:00 on the next, which gives two.
    const double a = EncodeDateTime(2026, 3, 15, 8, 0, 0, 0);
    EXPECT_EQ(BottomAxisTitle(QStringLiteral("Measurement time:"), a, a + 10 * kHour, fs),
              QStringLiteral("Measurement time: 15.03.2026"));
    EXPECT_EQ(BottomAxisTitle(QStringLiteral("Measurement time:"), a, a + 17 * kHour, fs),
              QStringLiteral("Measurement time: 15.03.2026 - 16.03.2026"));
}

TEST(ChartScales, ZoomSnapsToTheDataPointsInsideTheRectangle)
{
    const std::vector<double> x = {10, 20, 30, 40, 50};
    // The range shrinks inwards: 12 rises to the first point at or above it, 20, and 44 falls to
    // the last point at or below it, 40.
    double lo = 12, hi = 44;
    EXPECT_TRUE(SnapRangeToPoints(x, 5, lo, hi));
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 40);
    lo = 20, hi = 40;  // exact values stay
    EXPECT_TRUE(SnapRangeToPoints(x, 5, lo, hi));
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 40);
    // Snapping both ends to the single point 30 would leave a range of no width, so the call
    // returns false and changes neither end.
    lo = 21, hi = 39;  // only one point inside: kept as zoomed
    EXPECT_FALSE(SnapRangeToPoints(x, 5, lo, hi));
    EXPECT_EQ(lo, 21);
    EXPECT_EQ(hi, 39);
    lo = 25, hi = 29;  // none inside
    EXPECT_FALSE(SnapRangeToPoints(x, 5, lo, hi));
    lo = 0, hi = 100;  // all of it
    EXPECT_TRUE(SnapRangeToPoints(x, 5, lo, hi));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 50);
}

TEST(ChartScales, WheelNotchNarrowsOrWidensByFifteenPercentEachSide)
{
    // Fifteen percent of 100 minutes comes off each end: 15 to 85 is 70 minutes wide. Zooming out
    // gives -15 to 115, which is 130 wide. The centre stays at 50 both ways.
    double lo = 0, hi = 100 * kMinute;
    WheelZoomRange(lo, hi, true);
    EXPECT_NEAR((hi - lo) / kMinute, 70, 1e-9);
    EXPECT_NEAR((hi + lo) / 2 / kMinute, 50, 1e-9);
    lo = 0, hi = 100 * kMinute;
    WheelZoomRange(lo, hi, false);
    EXPECT_NEAR((hi - lo) / kMinute, 130, 1e-9);
    EXPECT_NEAR((hi + lo) / 2 / kMinute, 50, 1e-9);

    lo = 10, hi = 20;
    // The width of 10 is kept and laid evenly around 100.
    CentreRangeOn(100, lo, hi);
    EXPECT_EQ(lo, 95);
    EXPECT_EQ(hi, 105);
}

TEST(ChartScales, RectangleValueRangeOnNormalAndInvertedAxes)
{
    // Plot from pixel row 100 (top) to 300 (bottom); rectangle rows 150..250.
    double lo = 0, hi = 40;
    // lo and hi go in as the axis range and come back as the range of the rectangle. 200 pixel
    // rows cover 40 units, 0.2 per row. Values grow upwards, so row 150 is 40 - 50 * 0.2 = 30 and
    // row 250 is 10.
    RectangleValueRange(150, 250, 100, 300, false, lo, hi);
    EXPECT_DOUBLE_EQ(lo, 10);
    EXPECT_DOUBLE_EQ(hi, 30);
    lo = 0, hi = 40;
    // Inverted, values grow downwards from the top: row 110 is 10 * 0.2 = 2 and row 150 is 10.
    RectangleValueRange(110, 150, 100, 300, true, lo, hi);  // depth: 0 at the top
    EXPECT_DOUBLE_EQ(lo, 2);
    EXPECT_DOUBLE_EQ(hi, 10);
}

TEST(ChartScales, StatisticsOverTheWindowSkipNullsAndKeepTheEarlierOfEqualExtremes)
{
    const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7};
    // The first and last rows hold the largest and smallest values but lie outside the window, so
    // a window one row too wide changes both extremes.
    const std::vector<double> y = {100, 5, 9, 2, 9, 2, -100};
    const std::vector<uint8_t> nulls = {0, 0, 0, 0, 0, 0, 0};
    // Window 1.5 .. 6.5: rows 1..5.
    TWindowStatistics s = TimeWindowStatistics(x, y, nulls, 7, 1.5, 6.5);
    EXPECT_EQ(s.Count, 5);
    EXPECT_EQ(s.MaxRow, 2);  // 9 at rows 2 and 4: the earlier
    EXPECT_EQ(s.MinRow, 3);  // 2 at rows 3 and 5
    EXPECT_DOUBLE_EQ(s.Average(), 27.0 / 5);

    // A null row's stored value takes no part.
    std::vector<double> y2 = y;
    // Without its null flag this value would be the maximum; with it, the minimum moves on to the
    // equal 2 in row 5.
    y2[3] = 1e11;
    std::vector<uint8_t> n2 = nulls;
    n2[3] = 1;
    s = TimeWindowStatistics(x, y2, n2, 7, 1.5, 6.5);
    EXPECT_EQ(s.Count, 4);
    EXPECT_EQ(s.MinRow, 5);
    EXPECT_EQ(s.MaxRow, 2);

    // Only nulls inside: nothing to show.
    n2 = {0, 1, 1, 1, 1, 1, 0};
    // Rows 0 and 6 are not null, but their x values 1 and 7 lie outside the window.
    EXPECT_EQ(TimeWindowStatistics(x, y, n2, 7, 1.5, 6.5).Count, 0);
    // Window between two rows.
    EXPECT_EQ(TimeWindowStatistics(x, y, nulls, 7, 2.2, 2.8).Count, 0);
    // The row count limits the rows.
    EXPECT_EQ(TimeWindowStatistics(x, y, nulls, 3, 0, 100).Count, 3);
}

TEST(ChartScales, StatisticsTextsUseTheSeriesDecimalsAndTheAxisTimeFormat)
{
    const TFormatSettings fs;
    const double t = EncodeDateTime(2026, 3, 15, 14, 5, 0, 0);
    const std::vector<double> x = {t, t + kHour};
    const std::vector<double> y = {12.3456, 7.5};
    // An empty null list means that no row is null. The average is (12.3456 + 7.5) / 2 = 9.9228,
    // shown as 9.92.
    const TWindowStatistics s = TimeWindowStatistics(x, y, {}, 2, t, t + kHour);
    const TStatisticsTexts texts = StatisticsTexts(s, x, y, QStringLiteral("Temp"), 2,
                                                   QStringLiteral(" dd.mm hh:nn "), fs);
    EXPECT_EQ(texts.Caption, QStringLiteral("Time-Window Statistics for Temp"));
    // The second blank after "at" is the leading blank of the axis format, which is used
    // unchanged.
    EXPECT_EQ(texts.Max, QStringLiteral("Max: 12.35 at  15.03 14:05 "));
    EXPECT_EQ(texts.Min, QStringLiteral("Min: 7.50 at  15.03 15:05 "));
    EXPECT_EQ(texts.Average, QStringLiteral("Average: 9.92"));

    // Statistics without rows give the bare labels, and the caption drops the series title even
    // though it is passed in.
    const TStatisticsTexts reset = StatisticsTexts(TWindowStatistics(), x, y, QStringLiteral("Temp"), 2,
                                                   QStringLiteral(" hh:nn "), fs);
    EXPECT_EQ(reset.Caption, QStringLiteral("Time-Window Statistics for "));
    EXPECT_EQ(reset.Max, QStringLiteral("Max: "));
    EXPECT_EQ(reset.Min, QStringLiteral("Min: "));
    EXPECT_EQ(reset.Average, QStringLiteral("Average: "));
}

TEST(ChartScales, TableCentringColoursAndOnlineRescaling)
{
    // 220 px of 22 px rows: 10 rows in view.
    EXPECT_EQ(CenteredTopRow(50, 220, 22, 1001), 47);
    // Rows count from 0, so 1000 is the last of 1001.
    EXPECT_EQ(CenteredTopRow(1000, 220, 22, 1001), 994);  // last row: no further than the end
    EXPECT_EQ(CenteredTopRow(2, 220, 22, 1001), 1);       // never above row 1
    EXPECT_EQ(CenteredTopRow(3, 220, 22, 6), 1);

    // Each channel keeps a tenth of its distance from white, with the fraction cut off. Red is the
    // lowest byte: it stays 255, while green and blue rise from 0 to 229, which is 0xE5.
    EXPECT_EQ(LightenTowardsWhite(clRed), 0xE5E5FFu);  // 255 - 255*0.1 = 229.5 -> 229
    EXPECT_EQ(LightenTowardsWhite(clWhite), clWhite);
    EXPECT_EQ(LightenTowardsWhite(0x000A0000), 0xE6E5E5u);  // blue 10: 255 - 24.5 = 230.5 -> 230

    std::vector<int> due;
    // Rescaling falls due early, at 3 and 10 points, and then at multiples of the interval of 20.
    for (int n = 1; n <= 60; ++n)
        if (OnlineRescaleDue(n, 20))
            due.push_back(n);
    EXPECT_EQ(due, (std::vector<int>{3, 10, 20, 40, 60}));
    // An interval of 0 must be caught before any remainder is taken, since n % 0 is undefined.
    EXPECT_FALSE(OnlineRescaleDue(5, 0));
}

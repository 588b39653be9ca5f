/*
 * Checks the histogram's arithmetic and texts on small data sets built in memory. SeriesOf makes a
 * one-series data set, StatsOf takes its displayed index range from GetDisplayedRange and passes
 * it to CalculateStatistics, and Counts reduces the resulting bars to their counts. The tests
 * follow the way a histogram is made: file name and recorder type give a kind, kind and series
 * give the fixed classes, and these or a user's bins give bars and statistics. The last tests
 * cover the value texts and axis marks. Most tests loop over a table, so a new rule is usually one
 * more row.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "data/data_set.h"
#include "data/histogram.h"
#include "foundation/date_time.h"

namespace {

// One series of the given values (nullopt: a null point), one minute apart.
std::unique_ptr<TData> SeriesOf(std::initializer_list<std::optional<double>> AValues)
{
    auto d = std::make_unique<TData>();
    d->AddAxis(QStringLiteral("A"), clRed, false);
    d->AddSeries(0, QStringLiteral("S"), QStringLiteral("S"), clRed, 2);
    // Room for the rows is set before the first one is added.
    d->SetArrays(static_cast<int>(AValues.size()));
    int k = 0;
    for (const auto& v : AValues) {
        // Rows are numbered from 1 and times are in days, 1440 minutes to the day: the third value
        // gets number 3 and time 2/1440.
        d->Add2Graph(k + 1, k / 1440.0, {v});
        ++k;
    }
    return d;
}

THistogramStatistics StatsOf(const TData& AData, THistogramClasses AClasses = THistogramClasses::None,
                             const TBin& ABin = TBin())
{
    int first = 0, last = 0;
    // The window from day -1 to day 1e6 takes in every row SeriesOf makes, so first and last span
    // the whole series.
    GetDisplayedRange(AData, -1, 1e6, first, last);
    return CalculateStatistics(AData, 0, first, last, AClasses, ABin, DefaultFormatSettings());
}

std::vector<int> Counts(const THistogramStatistics& AStats)
{
    std::vector<int> c;
    for (const TBar& b : AStats.Bars)
        c.push_back(b.Count);
    return c;
}

}  // namespace

TEST(Histogram, KindFollowsExtensionAndRecorderType)
{
    // The extension is matched without regard to case, and the same recorder type changes kind
    // with it: PelluneCompassNr is 6 for .DAT, 7 for .DAX and .ONL, 8 for .MAG and 10 for .A90.
    // Pairs that have no histogram kind give 0.
    struct Case {
        const char* Path;
        TLoggerType Type;
        int Kind;
    };
    const Case cases[] = {
        {"/d/5C1.DAT", TavikCompassNr, 1},     {"/d/x.dat", TavikMagneticNr, 2},  {"x.DAT", TavikPRNr, 3},
        {"x.DAT", TavikLogicPRNr, 3},          {"x.DAT", TavikTiltNr, 4},         {"x.DAT", TavikQuelpHRTNr, 5},
        {"x.DAT", TavikTarvoHrtActNr, 5},      {"x.DAT", PelluneCompassNr, 6},    {"x.DAT", PelluneTiltNr, 7},
        {"x.DAX", PelluneCompassNr, 7},        {"x.ONL", PelluneCompassNr, 7},    {"x.MAG", PelluneCompassNr, 8},
        {"x.MAG", TavikMagneticNr, 0},         {"x.TNR", TavikCTDNr, 9},          {"x.TNR", PelluneCompassNr, 0},
        {"x.A90", PelluneCompassNr, 10},       {"x.ACT", TavikTiltNr, 11},        {"x.ACT", PelluneCompassNr, 0},
        {"x.DAT", TavikCTDNr, 0},              {"x.DAX", TavikCTDNr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetHistogramKind(QString::fromLatin1(c.Path), c.Type), c.Kind) << c.Path << " type " << c.Type;
}

TEST(Histogram, KindAndSeriesChooseTheFixedClasses)
{
    using C = THistogramClasses;
    // The kind alone does not settle the series. Within kind 5 the quality classes belong to
    // series 3 of TavikQuelpHRTNr but to series 10 of TavikTarvoHrtActNr, and within kind 11 the
    // fault classes move from series 4 to series 8 in the same way.
    struct Case {
        int Kind;
        TLoggerType Type;
        int SeriesNr;
        C Expected;
    };
    const Case cases[] = {
        {1, TavikCompassNr, 3, C::Compass},   {1, TavikCompassNr, 5, C::None},
        {2, TavikMagneticNr, 8, C::Compass},  {2, TavikMagneticNr, 4, C::Tilt},
        {4, TavikTiltNr, 5, C::Tilt},         {4, TavikTiltNr, 6, C::Fault},
        {5, TavikQuelpHRTNr, 3, C::Quality},  {5, TavikTarvoHrtActNr, 10, C::Quality},
        {5, TavikTarvoHrtActNr, 3, C::None},  {5, TavikCTDNr, 3, C::None},
        {6, PelluneCompassNr, 3, C::Tilt},    {6, PelluneCompassNr, 4, C::Roll},
        {6, PelluneCompassNr, 5, C::Compass}, {8, PelluneCompassNr, 1, C::Compass},
        {8, PelluneCompassNr, 3, C::Roll},    {10, TavikCTDNr, 8, C::Tilt},
        {10, TavikCTDNr, 9, C::None},         {11, TavikTiltNr, 4, C::Fault},
        {11, TavikTarvoActNr, 8, C::Fault},   {11, TavikTarvoActNr, 4, C::None},
        {0, TavikCompassNr, 3, C::None},      {9, TavikCTDNr, 1, C::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(THistogramSwitches::FromKind(c.Kind, c.Type).ClassesOf(c.SeriesNr), c.Expected)
            << "kind " << c.Kind << " type " << c.Type << " series " << c.SeriesNr;
}

TEST(Histogram, FixedClassesCountEdgesAsTheRulesSay)
{
    using C = THistogramClasses;
    // Counts are in bar order, and Points may exceed their sum. In the Quality row the bars hold 0
    // once, 1 twice, 2 not at all and 3 once; 2.5 belongs to no bar but is the fifth point. A null
    // is neither counted nor a point: the Compass row has nine values and eight points.
    struct Case {
        C Classes;
        std::initializer_list<std::optional<double>> Values;
        std::vector<int> Counts;
        int Points;
    };
    const Case cases[] = {
        // N: above 315 or below 45; E 45..135; S above 135..225; W above 225..315.
        {C::Compass, {45, 315, 0, 359.9, 135, 135.1, 225, 225.1, std::nullopt}, {2, 2, 2, 2}, 8},
        // 95 is in no class but still a point.
        {C::Tilt, {90, -90, 95, 0, -60, 20, -20.5}, {1, 2, 1, 1, 1}, 7},
        {C::Roll, {-180, 180, -90, 89.9, 19.9, 90}, {1, 1, 1, 1, 2}, 6},
        {C::Quality, {0, 1, 1, 3, 2.5}, {1, 2, 0, 1}, 5},
        {C::Fault, {0, 0, 1, 2}, {2, 1}, 4},
    };
    for (const Case& c : cases) {
        const auto data = SeriesOf(c.Values);
        const THistogramStatistics s = StatsOf(*data, c.Classes);
        EXPECT_EQ(Counts(s), c.Counts) << static_cast<int>(c.Classes);
        EXPECT_EQ(s.FPoints, c.Points);
        // Of the fixed classes in this table, only Quality shows plain counts; the others are
        // shown as shares.
        EXPECT_EQ(s.PlainCounts, c.Classes == C::Quality);
    }
    EXPECT_EQ(FixedClassBars(C::Tilt).at(2).Label, QString::fromUtf8("\u00B120"));
    EXPECT_EQ(FixedClassBars(C::Fault).at(0).Label, QStringLiteral(" OK  "));
    // A user choice overrides the fixed classes.
    const auto headings = SeriesOf({10, 20});
    // The bin's texts are the number of bins, then the two limits. Two bars instead of the
    // compass' four show that the user's bin was used.
    EXPECT_EQ(StatsOf(*headings, C::Compass, TBin{true, QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("40")})
                  .Bars.size(),
              2u);
}

TEST(Histogram, StatisticsOfTheShownValues)
{
    // Variance divides by the number of points, not by one less. For 3, 2, 1, 3, 2 the mean is 2.2
    // and the squared deviations add up to 2.8, so 2.8 / 5 = 0.56. The mode is the longest run in
    // the sorted values: here 2 and 3 both occur twice, so there is none and Mode stays 0. With an
    // even number of points the median is the mean of the middle two, as 2.5 for 1, 2, 3, 4.
    struct Case {
        const char* Name;
        std::initializer_list<std::optional<double>> Values;
        int Points;
        double Max, Min, Mean, Median, Mode;
        bool ModeExists;
        double Variance;
        size_t Bars;
    };
    const Case cases[] = {
        {"all null", {std::nullopt, std::nullopt}, 0, 0, 0, 0, 0, 0, false, 0, 0},
        {"one point", {7.5}, 1, 7.5, 7.5, 7.5, 7.5, 7.5, true, 0, 5},
        {"tie of runs: no mode", {3, 2, 1, 3, 2}, 5, 3, 1, 2.2, 2, 0, false, 0.56, 5},
        {"longest run wins", {1, 1, 2, 2, 2, std::nullopt, 9}, 6, 9, 1, 17.0 / 6, 2, 2, true, 7.805555555555556, 5},
        {"distinct values: no mode", {4, 1, 3, 2}, 4, 4, 1, 2.5, 2.5, 0, false, 1.25, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto data = SeriesOf(c.Values);
        // With no fixed classes and a default TBin there are five equal bars, even for a single
        // point; a series of nulls gets no bars at all.
        const THistogramStatistics s = StatsOf(*data);
        EXPECT_EQ(s.FPoints, c.Points);
        EXPECT_DOUBLE_EQ(s.FMax, c.Max);
        EXPECT_DOUBLE_EQ(s.FMin, c.Min);
        EXPECT_DOUBLE_EQ(s.Range, c.Max - c.Min);
        EXPECT_NEAR(s.Mean, c.Mean, 1e-12);
        EXPECT_DOUBLE_EQ(s.Median, c.Median);
        EXPECT_EQ(s.ModeExists, c.ModeExists);
        EXPECT_DOUBLE_EQ(s.Mode, c.Mode);
        EXPECT_NEAR(s.Variance, c.Variance, 1e-12);
        EXPECT_NEAR(s.StdDev, std::sqrt(c.Variance), 1e-12);
        EXPECT_EQ(s.Bars.size(), c.Bars);
    }
    // The labels: "Mode: " alone without a mode; the series' decimals.
    const auto data = SeriesOf({1, 2, 2, 3, 3});
    EXPECT_EQ(StatisticsTexts(StatsOf(*data), 2, DefaultFormatSettings()),
              (QStringList{QStringLiteral("Max: 3.00"), QStringLiteral("Min: 1.00"), QStringLiteral("Range: 2.00"),
                           QStringLiteral("Points: 5"), QStringLiteral("Mean: 2.20"), QStringLiteral("Median: 2.00"),
                           QStringLiteral("Mode: "), QStringLiteral("Std. Dev: 0.75"), QStringLiteral("Variance: 0.56")}));
    const auto single = SeriesOf({7});
    // Entry 6 of the texts is the mode; with 0 decimals the number has no decimal point.
    EXPECT_EQ(StatisticsTexts(StatsOf(*single), 0, DefaultFormatSettings()).at(6), QStringLiteral("Mode: 7"));
    // An empty list has no mode to report, so a caller must deal with it first, as
    // CalculateStatistics does for the all-null series above.
    EXPECT_THROW(
        {
            bool exists;
            ModeOfSorted({}, exists);
        },
        std::invalid_argument);
}

TEST(Histogram, EqualWidthAndUserBins)
{
    // Lower belongs to the first bar and Upper to the last. In the default row each bar is 0.7 / 5
    // = 0.14 wide, so 0.5 lies 0.3 / 0.14 = 2.14 widths from the start and falls in the third bar.
    // Equal values give bars of width zero, and the first one takes them all. Limits given in the
    // wrong order are exchanged, so 10 and 0 still span 0 to 10.
    struct Case {
        const char* Name;
        std::initializer_list<std::optional<double>> Values;
        TBin Bin;
        std::vector<int> Counts;
        double Lower, Upper;  // of the whole bar range
    };
    const QString s0 = QStringLiteral("0"), s10 = QStringLiteral("10");
    const Case cases[] = {
        // Five default bins; 0.2 + 5 * (0.7 / 5) falls short of 0.9 in
        // floating point: the largest value still counts.
        {"default", {0.2, 0.5, 0.9}, TBin{}, {1, 0, 1, 0, 1}, 0.2, 0.9},
        {"all equal", {4, 4, 4}, TBin{}, {3, 0, 0, 0, 0}, 4, 4},
        {"count 0 gives one bin", {1, 5}, TBin{true, s0, s0, s10}, {2}, 0, 10},
        {"limits swapped", {-1, 1, 9, 11}, TBin{true, QStringLiteral("2"), s10, s0}, {2, 1}, 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto data = SeriesOf(c.Values);
        const THistogramStatistics s = StatsOf(*data, THistogramClasses::None, c.Bin);
        EXPECT_EQ(Counts(s), c.Counts);
        ASSERT_FALSE(s.Bars.empty());
        EXPECT_DOUBLE_EQ(s.Bars.front().Lower, c.Lower);
        EXPECT_DOUBLE_EQ(s.Bars.back().Upper, c.Upper);
    }
    const auto data = SeriesOf({1, 2});
    // The number of bins is capped at 100.
    EXPECT_EQ(StatsOf(*data, THistogramClasses::None, TBin{true, QStringLiteral("250"), s0, s10}).Bars.size(), 100u);
    // A bin text that is no number costs only the bars; the statistics are still calculated.
    const THistogramStatistics bad = StatsOf(*data, THistogramClasses::None, TBin{true, QStringLiteral("abc"), s0, s10});
    EXPECT_TRUE(bad.Bars.empty());
    EXPECT_EQ(bad.FPoints, 2);
    EXPECT_EQ(BinLabel(TBar{0, 2.5, 0}, 1, DefaultFormatSettings()), QStringLiteral("0.0 - 2.5"));
}

TEST(Histogram, DisplayedRangeIsTheVisibleTimeWindow)
{
    const auto data = SeriesOf({1, 2, 3, 4, 5});
    int first = 0, last = 0;
    // The rows lie at minutes 0 to 4 and the window runs from 1 to 3.5, so indexes 1 to 3 are
    // shown. Both ends of the result are inclusive, and a row exactly on the lower limit counts.
    // The values 2, 3 and 4 give the mean 3.
    GetDisplayedRange(*data, 1 / 1440.0, 3.5 / 1440.0, first, last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 3);
    const THistogramStatistics s =
        CalculateStatistics(*data, 0, first, last, THistogramClasses::None, TBin(), DefaultFormatSettings());
    EXPECT_EQ(s.FPoints, 3);
    EXPECT_DOUBLE_EQ(s.Mean, 3);
}

// The bars' marks read "#,#", the left axis "0.###%" for shares and "####"
// for plain counts; a format of optional digits alone shows 0 as nothing.
TEST(Histogram, ValueTextsFollowTheirFormats)
{
    // Halves round away from zero: 0.5 becomes 1 and 1234.5 becomes 1,235, where rounding to even
    // would give 0 and 1,234. Only the marks group thousands.
    struct Case {
        double value;
        const char* mark;
        const char* share;
        const char* count;
    };
    const Case cases[] = {
        {0, "", "0%", ""},
        {0.5, "1", "0.5%", "1"},
        {12.3456, "12", "12.346%", "12"},
        {1234.5, "1,235", "1234.5%", "1235"},
        {100, "100", "100%", "100"},
        {1234567, "1,234,567", "1234567%", "1234567"},
    };
    const TFormatSettings fs = DefaultFormatSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(HistogramMarkText(c.value, fs), QString::fromLatin1(c.mark));
        EXPECT_EQ(HistogramAxisText(c.value, false, fs), QString::fromLatin1(c.share));
        EXPECT_EQ(HistogramAxisText(c.value, true, fs), QString::fromLatin1(c.count));
    }
}

// The left axis' marks: 0 up to the top or just above, in steps of 1, 2 or
// 5 times a power of ten, at most eight steps, whole for counts.
TEST(Histogram, AxisTicks)
{
    // For 110, eight steps would need 13.75 each, and the next allowed step is 20, so the marks
    // end at 120. For counts up to 1.1 a step of 0.2 would fit, but it has to be whole and becomes
    // 1. Shares do not go below a step of 0.001, the finest that the axis text's three decimals
    // can show. A top of 0 is treated like 1.
    struct Case {
        double top;
        bool counts;
        std::vector<double> ticks;
    };
    const Case cases[] = {
        {5.5, true, {0, 1, 2, 3, 4, 5, 6}},
        {1.1, true, {0, 1, 2}},
        {110, false, {0, 20, 40, 60, 80, 100, 120}},
        {0.0011, false, {0, 0.001, 0.002}},
        {0, false, {0, 0.2, 0.4, 0.6, 0.8, 1}},
        {8, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top);
        const std::vector<double> t = HistogramAxisTicks(c.top, c.counts);
        // An assertion, because the loop below indexes both lists.
        ASSERT_EQ(t.size(), c.ticks.size());
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_NEAR(t[i], c.ticks[i], 1e-12);
    }
}

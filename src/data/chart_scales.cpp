/*
 * Turns axis ranges into label formats, tick positions and titles, and finds, snaps, zooms and
 * summarises the data inside a range. Times are doubles counted in days. TimeWindowRows maps a
 * time range to row indexes for both SnapRangeToPoints and TimeWindowStatistics, whose result
 * StatisticsTexts then words using the same arrays. Apart from two rescale settings held in one
 * shared object, the functions work on their arguments alone.
 */
#include "data/chart_scales.h"

#include <algorithm>
#include <cmath>

#include "foundation/date_time_format.h"
#include "foundation/globals_registry.h"
#include "foundation/veltara_utils.h"

namespace {

struct TChartGlobals {
    int rescalePeriod = 20;
    bool rescaleOnNextLoad = false;
};

// A function-local static is built on first use, so static initialisers elsewhere can call this in
// any order.
TChartGlobals& globals()
{
    static TChartGlobals g;
    return g;
}

// Assigns defaults into the existing object, so references handed out by OnlineRescalePeriod and
// RescaleOnNextLoad stay valid.
const GlobalsRegistrar chartReset("data", [] { globals() = TChartGlobals(); });

const QString kDayMonth = QStringLiteral(" dd.mm ");
const QString kDayMonthTime = QStringLiteral(" dd.mm hh:nn ");
const QString kTime = QStringLiteral(" hh:nn ");
const QString kTimeSeconds = QStringLiteral(" hh:nn:ss ");

}  // namespace

TTimeLabelStep TimeLabelStep(double ASpan)
{
    struct TRow {
        double from;
        const QString* format;
        double increment;
    };
    static const TRow rows[] = {
        {730, &kDayMonth, 365},
        {90, &kDayMonth, 30},
        {21, &kDayMonth, 7},
        {3, &kDayMonthTime, 1},
        {2, &kDayMonthTime, 0.5},
        {1, &kDayMonthTime, 0.25},
        {0.5, &kTime, OneHour},
        {40 * OneMinute, &kTime, 10 * OneMinute},
        {4 * OneMinute, &kTime, OneMinute},
        {40 * OneSecond, &kTimeSeconds, 10 * OneSecond},
    };
    // Two time stamps that lie exactly 40 s apart give a span a rounding
    // step below 40 s as a day fraction: it still counts as reaching the
    // row (a millisecond's tolerance).
    constexpr double kTolerance = OneSecond / 1000;
    // The first row reached wins, so the table must stay sorted from wide to narrow. A span of 5
    // days passes over 730, 90 and 21 and stops at 3: date with time, one label a day.
    for (const TRow& r : rows)
        if (ASpan >= r.from - kTolerance)
            return {*r.format, r.increment};
    return {kTimeSeconds, OneSecond};
}

TVerticalGridStep VerticalGridStep(int ATag, bool& AOk)
{
    AOk = true;
    switch (ATag) {
    case vgMinute:
        return {{QStringLiteral(" hh:mm "), OneMinute}, false};
    case vgHour:
        return {{QStringLiteral(" hh'h' "), OneHour}, false};
    case vgDay:
        return {{QStringLiteral(" d.m "), 1}, false};
    case vgWeek:
        return {{QStringLiteral(" d.m "), 7}, true};
    case vgMonth:
        // TimeAxisTicks compares increments with exactly 30 and 365 to choose calendar ticks, so
        // these two values must change together with it.
        return {{QStringLiteral("mmm"), 30}, true};
    case vgYear:
        return {{QStringLiteral("yyyy"), 365}, true};
    default:
        AOk = false;
        return {{QString(), 0}, false};
    }
}

namespace {

// First day of the month (AMonths 1) or year (AMonths 12) at or after ADay.
std::vector<double> CalendarTicks(double AMin, double AMax, int AMonths, int AMaxTicks)
{
    std::vector<double> ticks;
    int y, m, d;
    DecodeDate(std::floor(AMin), y, m, d);
    // Year ticks start from January of AMin's year. The starting date may lie before AMin; the
    // test in the loop drops it.
    if (AMonths == 12)
        m = 1;
    // Too many ticks restart the walk with twice the stride: 24 month starts with a limit of 10
    // become 12, then 6. The caller guarantees a limit of at least 2.
    for (int stride = 1;; stride *= 2) {
        ticks.clear();
        int yy = y, mm = m;
        for (int guard = 0; guard < 100000; ++guard) {
            const double t = EncodeDate(yy, mm, 1);
            if (t > AMax)
                break;
            if (t >= AMin)
                ticks.push_back(t);
            mm += AMonths * stride;
            // One step can span several years: a stride of 8 years takes month 1 to 97, carried
            // back to 1 in eight turns.
            while (mm > 12) {
                mm -= 12;
                ++yy;
            }
        }
        if (static_cast<int>(ticks.size()) <= AMaxTicks)
            return ticks;
    }
}

}  // namespace

std::vector<double> TimeAxisTicks(double AMin, double AMax, double AIncrement, bool AExact, int AMaxTicks)
{
    std::vector<double> ticks;
    // The negated comparisons also catch NaN. Infinite ends must go too, since the tick loop could
    // not pass an infinite AMax.
    if (!(AMax >= AMin) || !(AIncrement > 0) || !std::isfinite(AMin) || !std::isfinite(AMax))
        return ticks;
    AMaxTicks = std::max(AMaxTicks, 2);
    if (AExact && (AIncrement == 30 || AIncrement == 365))
        return CalendarTicks(AMin, AMax, AIncrement == 30 ? 1 : 12, AMaxTicks);
    double step = AIncrement;
    // Limits the intervals, not the ticks: a range of 0 to 8 with step 1 and a limit of 8 still
    // gives 9 ticks.
    while ((AMax - AMin) / step > AMaxTicks)
        step *= 2;
    // Multiples of the step in whole seconds, so that ticks fall on round
    // times despite the day fraction's rounding.
    const double first = std::ceil(AMin / step - 1e-9) * step;
    for (int i = 0;; ++i) {
        // Multiplied rather than summed up, so rounding errors do not build up along the axis; the
        // small tolerance below keeps a tick that falls on AMax.
        const double t = first + i * step;
        if (t > AMax + step * 1e-9)
            break;
        ticks.push_back(t);
    }
    return ticks;
}

QString BottomAxisTitle(const QString& APrefix, TDateTime AMin, TDateTime AMax, const TFormatSettings& ASettings)
{
    // The formatted dates are compared, not the times, so a range within one day shows its date
    // once.
    const QString from = DateToStr(AMin, ASettings);
    const QString to = DateToStr(AMax, ASettings);
    if (from != to)
        return APrefix + QStringLiteral(" ") + from + QStringLiteral(" - ") + to;
    return APrefix + QStringLiteral(" ") + from;
}

void TimeWindowRows(std::span<const double> AX, int ACount, double AMin, double AMax, int& AFirst, int& ALast)
{
    int idx = -1;
    // Without an exact match for AMin the start moves up one row; the index for AMax is taken as
    // found. Neither is clamped here, so callers must check both before indexing.
    if (!FindValueIndex(AX, ACount, idx, AMin))
        ++idx;
    AFirst = idx;
    FindValueIndex(AX, ACount, ALast, AMax);
}

bool SnapRangeToPoints(std::span<const double> AX, int ACount, double& AMin, double& AMax)
{
    int first, last;
    TimeWindowRows(AX, ACount, AMin, AMax, first, last);
    // Needs two different rows, as a single point would shrink the range to zero width. On false
    // the range is unchanged.
    if (first < last) {
        AMin = AX[static_cast<size_t>(first)];
        AMax = AX[static_cast<size_t>(last)];
        return true;
    }
    return false;
}

void WheelZoomRange(double& AMin, double& AMax, bool AForward)
{
    // 0 to 100 becomes 15 to 85 forward and -15 to 115 backward. A step in and a step out do not
    // cancel: the width goes from 100 to 70 to 91.
    const double a = (AMax - AMin) * (AForward ? -0.15 : 0.15);
    AMin -= a;
    AMax += a;
}

void CentreRangeOn(double AX, double& AMin, double& AMax)
{
    const double span = AMax - AMin;
    AMin = AX - span / 2;
    AMax = AX + span / 2;
}

void RectangleValueRange(double ATop, double ABottom, double APlotTop, double APlotBottom, bool AInverted,
                         double& AMin, double& AMax)
{
    const double height = APlotBottom - APlotTop;
    // A plot without height leaves the range as it was and avoids dividing by zero.
    if (height <= 0)
        return;
    const double span = AMax - AMin;
    // Fraction of the plot height measured upwards from the bottom edge.
    const double fLow = (APlotBottom - ABottom) / height;
    const double fHigh = (APlotBottom - ATop) / height;
    double lo, hi;
    // With a plot from 0 to 200, a rectangle from 50 to 100 and values 0 to 10, the fractions are
    // 0.5 and 0.75: 5 to 7.5 normally, 2.5 to 5 when inverted.
    if (AInverted) {
        lo = AMax - fHigh * span;
        hi = AMax - fLow * span;
    } else {
        lo = AMin + fLow * span;
        hi = AMin + fHigh * span;
    }
    // Puts the ends in order when the rectangle's top and bottom arrive swapped.
    AMin = std::min(lo, hi);
    AMax = std::max(lo, hi);
}

TWindowStatistics TimeWindowStatistics(std::span<const double> AX, std::span<const double> AY,
                                       std::span<const uint8_t> ANulls, int ACount, double AMin, double AMax)
{
    TWindowStatistics s;
    int first, last;
    TimeWindowRows(AX, ACount, AMin, AMax, first, last);
    // Window indexes can fall outside the data; once clamped, an empty window has first above last
    // and Count stays 0.
    first = std::max(first, 0);
    last = std::min(last, ACount - 1);
    const bool nulls = !ANulls.empty();
    for (int r = first; r <= last; ++r) {
        if (nulls && ANulls[static_cast<size_t>(r)] != 0)
            continue;
        const double v = AY[static_cast<size_t>(r)];
        // The first row that is not null seeds both extremes. The strict comparisons after it keep
        // the earliest row among equal values.
        if (s.Count == 0) {
            s.MaxRow = s.MinRow = r;
        } else if (v > AY[static_cast<size_t>(s.MaxRow)]) {
            s.MaxRow = r;
        } else if (v < AY[static_cast<size_t>(s.MinRow)]) {
            s.MinRow = r;
        }
        s.Sum += v;
        ++s.Count;
    }
    return s;
}

TStatisticsTexts StatisticsTexts(const TWindowStatistics& AStats, std::span<const double> AX,
                                 std::span<const double> AY, const QString& ASeriesTitle, int ADecimals,
                                 const QString& ATimeFormat, const TFormatSettings& ASettings)
{
    TStatisticsTexts t;
    t.Caption = QStringLiteral("Time-Window Statistics for ");
    // Returns before MaxRow and MinRow are used as indexes, since no row has set them.
    if (AStats.Count == 0) {
        t.Max = QStringLiteral("Max: ");
        t.Min = QStringLiteral("Min: ");
        t.Average = QStringLiteral("Average: ");
        return t;
    }
    const QString f = DecimalsToFormat(ADecimals);
    const auto mx = static_cast<size_t>(AStats.MaxRow);
    const auto mn = static_cast<size_t>(AStats.MinRow);
    t.Caption += ASeriesTitle;
    t.Max = QStringLiteral("Max: ") + FormatFloat(f, AY[mx], ASettings) + QStringLiteral(" at ") +
            FormatDateTime(ATimeFormat, AX[mx], ASettings);
    t.Min = QStringLiteral("Min: ") + FormatFloat(f, AY[mn], ASettings) + QStringLiteral(" at ") +
            FormatDateTime(ATimeFormat, AX[mn], ASettings);
    t.Average = QStringLiteral("Average: ") + FormatFloat(f, AStats.Average(), ASettings);
    return t;
}

int CenteredTopRow(int ARow, int AGridHeight, int ARowHeight, int ARowCount)
{
    const int v = ARowHeight > 0 ? static_cast<int>(std::lround(static_cast<double>(AGridHeight) / ARowHeight)) : 1;
    // Row 50 of 100 in a grid 200 high with rows of 20: v is 10, so the top is min(47, 93) = 47.
    // Near the end the second term holds it at 93, near the start 1 does.
    return std::max(1, std::min(ARow + 2 - v / 2, ARowCount - v + 3));
}

TColor LightenTowardsWhite(TColor AColor)
{
    auto lighten = [](unsigned c) {
        // Keeps a tenth of the distance to white: 0 becomes 229 (229.5 cut off) and 255 stays 255.
        const int v = static_cast<int>(std::trunc(255 - (255 - static_cast<int>(c)) * 0.1));
        return static_cast<unsigned>(std::min(v, 255));
    };
    const unsigned r = lighten(AColor & 0xFF);
    const unsigned g = lighten((AColor >> 8) & 0xFF);
    const unsigned b = lighten((AColor >> 16) & 0xFF);
    return r | (g << 8) | (b << 16);
}

bool OnlineRescaleDue(int ARowCount, int APeriod)
{
    // These two early counts are due whatever the period, even 0; after them a period of 20 gives
    // 20, 40, 60.
    if (ARowCount == 3 || ARowCount == 10)
        return true;
    return APeriod > 0 && ARowCount > 0 && ARowCount % APeriod == 0;
}

int& OnlineRescalePeriod()
{
    return globals().rescalePeriod;
}

bool& RescaleOnNextLoad()
{
    return globals().rescaleOnNextLoad;
}

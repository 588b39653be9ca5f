/*
 * Computes the statistics and histogram bars of one measured series, and the texts and ticks that
 * show them. GetHistogramKind turns file extension and recorder type into a kind number,
 * THistogramSwitches::FromKind turns that into ranges of series numbers, and ClassesOf picks the
 * class set for a series. CalculateStatistics takes such a set, collects the valid values of a row
 * range and fills fixed-class or equal-width bars, then median, mode and spread. The median and
 * ModeOfSorted need the values sorted first. FixedClassBars and FixedClassOf share their indexes
 * and must be changed together.
 */
#include "data/histogram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/chart_scales.h"
#include "data/data_set.h"
#include "foundation/text_util.h"
#include "foundation/type_sets.h"

namespace {

// Neighbouring values closer than this count as equal for the mode, and a series with a smaller
// spread is not sorted.
constexpr double kSameValue = 1e-8;

bool IsHeartRateType(TLoggerType AType)
{
    return In(AType, {TavikQuelpHRTNr, TavikQuelpRfHrtNr, TavikTarvoHRTnr, TavikKestoHrtActivityNr, TavikKestoHrtNr,
                      TavikTarvoHrtActNr, TavikKestoHrtActG2Nr, TavikKestoAtHrtNr});
}

}  // namespace

uint8_t GetHistogramKind(const QString& AFilePath, TLoggerType AType)
{
    // The last three characters stand for the extension, in either case; the dot is not checked.
    const QString e = AFilePath.right(3).toUpper();
    auto is = [&](const char* AExt) { return e == QLatin1StringView(AExt); };
    if (is("DAT")) {
        switch (AType) {
        case TavikCompassNr: return 1;
        case TavikMagneticNr: return 2;
        case TavikPRNr:
        case TavikLogicPRNr: return 3;
        case TavikTiltNr: return 4;
        case PelluneCompassNr: return 6;
        case PelluneTiltNr: return 7;
        default: break;
        }
        if (IsHeartRateType(AType))
            return 5;
        return 0;
    }
    if (AType == PelluneCompassNr && (is("DAX") || is("ONL")))
        return 7;
    if (AType == PelluneCompassNr && is("MAG"))
        return 8;
    if (AType != PelluneCompassNr && is("TNR"))
        return 9;
    if (is("A90"))
        return 10;
    if (AType != PelluneCompassNr && is("ACT"))
        return 11;
    return 0;
}

THistogramSwitches THistogramSwitches::FromKind(int AGrafType, TLoggerType AType)
{
    THistogramSwitches s;
    // Ranges include both ends, so {3, 4} covers series 3 and 4. Kinds without a case, such as 0
    // and 9, keep the default ranges.
    switch (AGrafType) {
    case 1: s.FCompass = {3, 4}; break;
    case 2:
        s.FCompass = {7, 8};
        s.FTilt = {3, 5};
        break;
    case 3: s.FTilt = {3, 4}; break;
    case 4:
    case 7:
        s.FTilt = {3, 5};
        s.FFault = {6, 6};
        break;
    case 5:
        // The kind alone does not say which series holds the quality: it is 10 for the two types
        // named here and 3 for the other heart rate types.
        if (IsHeartRateType(AType)) {
            const int q = In(AType, {TavikTarvoHrtActNr, TavikKestoHrtActG2Nr}) ? 10 : 3;
            s.FQuality = {q, q};
        }
        break;
    case 6:
        s.FCompass = {5, 6};
        s.FTilt = {3, 3};
        s.FRoll = {4, 4};
        break;
    case 8:
        s.FCompass = {1, 1};
        s.FTilt = {2, 2};
        s.FRoll = {3, 3};
        break;
    case 10: s.FTilt = {1, 8}; break;
    case 11: {
        const int f = AType == TavikTiltNr ? 4 : 8;
        s.FFault = {f, f};
        break;
    }
    default: break;
    }
    return s;
}

THistogramClasses THistogramSwitches::ClassesOf(int ASeriesNr) const
{
    auto in = [&](const TRange& R) { return ASeriesNr >= R.First && ASeriesNr <= R.Last; };
    if (in(FCompass))
        return THistogramClasses::Compass;
    if (in(FTilt))
        return THistogramClasses::Tilt;
    if (in(FQuality))
        return THistogramClasses::Quality;
    if (in(FRoll))
        return THistogramClasses::Roll;
    if (in(FFault))
        return THistogramClasses::Fault;
    return THistogramClasses::None;
}

std::vector<TBar> FixedClassBars(THistogramClasses AClasses)
{
    auto bars = [](std::initializer_list<const char*> ALabels) {
        std::vector<TBar> b;
        for (const char* l : ALabels)
            b.push_back({0, 0, 0, QString::fromUtf8(l)});
        return b;
    };
    switch (AClasses) {
    case THistogramClasses::Compass: return bars({"N", "E", "S", "W"});
    // The escape takes exactly four hex digits, so the 20 after 00B1 is plain text and the label
    // reads plus-minus 20.
    case THistogramClasses::Tilt: return bars({"-90", "-60", "\u00B120", "60", "90"});
    case THistogramClasses::Quality: return bars({"0-Great", "1-Good", "2-Fair", "3-Poor"});
    case THistogramClasses::Roll: return bars({"-180", "-90", "\u00B120", "90", "180"});
    case THistogramClasses::Fault: return bars({" OK  ", "Fault"});
    case THistogramClasses::None: break;
    }
    return {};
}

int FixedClassOf(THistogramClasses AClasses, double v)
{
    switch (AClasses) {
    // North spans the zero point, hence the ||. The limits 45 and 135 belong to E, 225 to S and
    // 315 to W; no value gives -1 here.
    case THistogramClasses::Compass:
        if (v > 315 || v < 45)
            return 0;
        if (v <= 135)
            return 1;
        if (v <= 225)
            return 2;
        return 3;
    case THistogramClasses::Tilt:
        if (v < -90 || v > 90)
            return -1;
        // A limit belongs to the class above it: -60 gives 1, -20 gives 2, 20 gives 3 and 60 gives
        // 4. The end value 90 still counts in class 4.
        return v < -60 ? 0 : v < -20 ? 1 : v < 20 ? 2 : v < 60 ? 3 : 4;
    case THistogramClasses::Quality:
        for (int q = 0; q < 4; ++q)
            if (v == q)
                return q;
        return -1;
    case THistogramClasses::Roll:
        if (v < -180 || v > 180)
            return -1;
        return v < -90 ? 0 : v < -20 ? 1 : v < 20 ? 2 : v < 90 ? 3 : 4;
    case THistogramClasses::Fault:
        return v == 0 ? 0 : v == 1 ? 1 : -1;
    case THistogramClasses::None: break;
    }
    return -1;
}

std::vector<TBar> EqualWidthBars(double ALow, double AHigh, int ACount)
{
    std::vector<TBar> bars(static_cast<size_t>(std::max(ACount, 0)));
    const double w = (AHigh - ALow) / ACount;
    for (int i = 0; i < ACount; ++i) {
        bars[static_cast<size_t>(i)].Lower = ALow + i * w;
        // The last upper limit is AHigh itself, as ALow + ACount * w can round to just below it
        // and the largest value would then find no bar. 0 to 10 in 5 bars gives the limits 2, 4,
        // 6, 8 and 10.
        bars[static_cast<size_t>(i)].Upper = i == ACount - 1 ? AHigh : ALow + (i + 1) * w;
    }
    return bars;
}

int EqualWidthBarOf(const std::vector<TBar>& ABars, double AValue)
{
    // Upper limits ascend: the first one not below the value.
    const auto it = std::lower_bound(ABars.begin(), ABars.end(), AValue,
                                     [](const TBar& ABar, double v) { return ABar.Upper < v; });
    // A value on a limit goes to the lower bar: with upper limits 2, 4 and 6 the value 4 gives 1
    // and 4.1 gives 2. Above the last limit there is no bar, hence -1.
    return it == ABars.end() ? -1 : static_cast<int>(it - ABars.begin());
}

double ModeOfSorted(std::span<const double> AValues, bool& AExists)
{
    if (AValues.empty())
        throw std::invalid_argument("Array is Empty!");
    AExists = false;
    if (AValues.size() == 1) {
        AExists = true;
        return AValues[0];
    }
    // Starting at 1 means a value must occur at least twice. 1 1 2 2 is a tie and has no mode; 1 1
    // 2 2 3 3 3 gives 3, since the longer run clears the tie.
    size_t best = 1;
    double mode = 0;
    bool tie = false;
    size_t runStart = 0;
    auto judge = [&](size_t AEnd) {
        const size_t length = AEnd - runStart;
        if (length < 2)
            return;
        if (length > best) {
            best = length;
            mode = AValues[runStart];
            tie = false;
        } else if (length == best) {
            tie = true;
        }
    };
    for (size_t i = 1; i < AValues.size(); ++i) {
        if (std::abs(AValues[i] - AValues[i - 1]) < kSameValue)
            continue;
        judge(i);
        runStart = i;
    }
    // The last run has no different value after it to end it, so it is judged here.
    judge(AValues.size());
    AExists = best > 1 && !tie;
    return AExists ? mode : 0;
}

void GetDisplayedRange(const TDataOld& AData, double AMin, double AMax, int& AFirst, int& ALast)
{
    const auto& x = AData.XValue();
    TimeWindowRows(std::span<const double>(x.data(), x.size()), AData.DataCount2(), AMin, AMax, AFirst, ALast);
}

THistogramStatistics CalculateStatistics(const TDataOld& AData, int ASeries, int AFirst, int ALast,
                                         THistogramClasses AClasses, const TBin& ABin,
                                         const TFormatSettings& ASettings)
{
    THistogramStatistics s;
    std::vector<double> values;
    if (ASeries >= 0 && ASeries < AData.SeriesCount()) {
        const int last = std::min(ALast, AData.DataCount2() - 1);
        values.reserve(static_cast<size_t>(std::max(0, last - AFirst + 1)));
        for (int k = std::max(AFirst, 0); k <= last; ++k) {
            const double v = AData.ReadMeas(ASeries, k);
            // The comparison is false for NaN as well, so no NaN gets into the sums or the sort.
            if (!AData.IsNull(ASeries, k) && v <= NullThreshold)
                values.push_back(v);
        }
    }
    s.FPoints = static_cast<int>(values.size());
    if (values.empty())
        return s;

    long double sum = 0;
    s.FMax = s.FMin = values.front();
    for (double v : values) {
        s.FMax = std::max(s.FMax, v);
        s.FMin = std::min(s.FMin, v);
        sum += v;
    }
    s.Mean = static_cast<double>(sum / s.FPoints);
    s.Range = std::abs(s.FMax - s.FMin);

    if (!ABin.User && AClasses != THistogramClasses::None) {
        s.Bars = FixedClassBars(AClasses);
        s.PlainCounts = AClasses == THistogramClasses::Quality;
        for (double v : values) {
            const int b = FixedClassOf(AClasses, v);
            // Values outside the classes are left out, so the counts can add up to less than
            // FPoints.
            if (b >= 0)
                ++s.Bars[static_cast<size_t>(b)].Count;
        }
    } else {
        double low = s.FMin, high = s.FMax;
        int count = 5;
        bool ok = true;
        if (ABin.User) {
            qint64 n = 0;
            // One unreadable text leaves Bars empty; the other figures are still computed.
            ok = TryStrToFloat(ABin.min.trimmed(), low, ASettings) && TryStrToFloat(ABin.max.trimmed(), high, ASettings) &&
                 TryStrToInt64(ABin.Bins.trimmed(), n);
            // Clamped in 64 bits before the cast, so a huge entry cannot wrap: 0 becomes 1 and
            // 5000000000 becomes 100.
            count = static_cast<int>(std::clamp<qint64>(n, 1, 100));
            if (low > high)
                std::swap(low, high);
        }
        if (ok) {
            s.Bars = EqualWidthBars(low, high, count);
            for (double v : values) {
                const int b = EqualWidthBarOf(s.Bars, v);
                if (b >= 0)
                    ++s.Bars[static_cast<size_t>(b)].Count;
            }
        }
    }

    if (std::abs(s.FMax - s.FMin) >= kSameValue)
        std::sort(values.begin(), values.end());
    const size_t h = values.size() - 1;
    // h is the last index. Five values give h = 4 and the middle one, values[2]; four give h = 3
    // and the average of values[1] and values[2].
    s.Median = h % 2 == 0 ? values[(h + 1) / 2] : (values[(h + 1) / 2 - 1] + values[(h + 1) / 2]) / 2;
    s.Mode = ModeOfSorted(values, s.ModeExists);

    long double squares = 0;
    for (double v : values)
        squares += (v - s.Mean) * (v - s.Mean);
    // Divides by the number of points, not by one less: 2 and 4 have mean 3 and variance 1.
    s.Variance = static_cast<double>(squares / s.FPoints);
    s.StdDev = std::sqrt(s.Variance);
    return s;
}

QString StatisticsFormat(int ADecimals)
{
    return ADecimals <= 0 ? QStringLiteral("###0") : QStringLiteral("###0.") + QString(ADecimals, QLatin1Char('0'));
}

QStringList StatisticsTexts(const THistogramStatistics& AStats, int ADecimals, const TFormatSettings& ASettings)
{
    const QString f = StatisticsFormat(ADecimals);
    auto v = [&](double AValue) { return FormatFloat(f, AValue, ASettings); };
    // Without a mode its label stays and the value after it is blank.
    return {QStringLiteral("Max: ") + v(AStats.FMax),
            QStringLiteral("Min: ") + v(AStats.FMin),
            QStringLiteral("Range: ") + v(AStats.Range),
            QStringLiteral("Points: ") + QString::number(AStats.FPoints),
            QStringLiteral("Mean: ") + v(AStats.Mean),
            QStringLiteral("Median: ") + v(AStats.Median),
            QStringLiteral("Mode: ") + (AStats.ModeExists ? v(AStats.Mode) : QString()),
            QStringLiteral("Std. Dev: ") + v(AStats.StdDev),
            QStringLiteral("Variance: ") + v(AStats.Variance)};
}

QString BinLabel(const TBar& ABar, int ADecimals, const TFormatSettings& ASettings)
{
    const QString f = StatisticsFormat(ADecimals);
    return FormatFloat(f, ABar.Lower, ASettings) + QStringLiteral(" - ") + FormatFloat(f, ABar.Upper, ASettings);
}

QString HistogramMarkText(double AValue, const TFormatSettings& ASettings)
{
    return FormatFloat(QStringLiteral("#,#"), AValue, ASettings);
}

QString HistogramAxisText(double AValue, bool APlainCounts, const TFormatSettings& ASettings)
{
    return FormatFloat(APlainCounts ? QStringLiteral("####") : QStringLiteral("0.###'%'"), AValue, ASettings);
}

std::vector<double> HistogramAxisTicks(double ATop, bool APlainCounts)
{
    constexpr int MaxSteps = 8;
    // Zero, negative, infinite and NaN tops become 1, so the axis has ticks even without data.
    const double top = ATop > 0 && std::isfinite(ATop) ? ATop : 1;
    // The step grows by 2, 2.5 and 2 in turn until at most 8 steps reach the top. A plain count of
    // 37 needs 37 steps of 1, 19 of 2 or 8 of 5, so the ticks run from 0 to 40 by 5. The 1e-9
    // stops rounding noise from adding a step.
    double step = APlainCounts ? 1 : 0.001;
    // The smallest step of the series 1, 2, 5, 10, 20 ... from there.
    for (int i = 0; std::ceil(top / step - 1e-9) > MaxSteps; ++i)
        step *= i % 3 == 1 ? 2.5 : 2;
    std::vector<double> ticks;
    const int steps = static_cast<int>(std::ceil(top / step - 1e-9));
    for (int i = 0; i <= steps; ++i)
        ticks.push_back(i * step);
    return ticks;
}

int HistogramLabelAngle(int AWidestLabel, double APlotWidth, int ACount, int APadding)
{
    if (ACount <= 0)
        return 0;
    // With a widest label of 40 and padding 4, 6 bars in a width of 300 have 50 each and the text
    // stays level; 8 bars have 37.5 and it is turned by -90.
    return AWidestLabel + APadding <= APlotWidth / ACount ? 0 : -90;
}

#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/format_settings.h"
#include "foundation/logger_type.h"

class TDataOld;

// The rules of the histogram and statistics dialog: which fixed classes a
// series is counted in (compass sectors, tilt and roll classes, heart-rate
// signal quality, fault flags) or the equal-width bins of every other
// series, and the nine statistics of the values a chart shows.

struct TBar {
    int Count = 0;
    double Upper = 0;
    double Lower = 0;
    QString Label;  // fixed classes only; bins are labelled by the dialog
};

// What a bin setting of one series holds, as typed.
struct TBin {
    bool User = false;
    QString Bins;
    QString min;
    QString max;
};

enum class THistogramClasses { None, Compass, Tilt, Quality, Roll, Fault };

// The histogram kind of a data file for a recorder type (from the last
// three characters of the path).
uint8_t GetHistogramKind(const QString& AFilePath, TLoggerType AType);

// Which 1-based series of the series list get which fixed classes.
class THistogramSwitches {
public:
    // Set from the histogram kind (GrafType) and the current recorder type.
    static THistogramSwitches FromKind(int AGrafType, TLoggerType AType);
    // The first switch whose range holds the series, in the order compass,
    // tilt, quality, roll, fault; None when no switch holds it.
    THistogramClasses ClassesOf(int ASeriesNr) const;

private:
    struct TRange {
        int First = 0;
        int Last = -1;
    };
    TRange FCompass, FTilt, FQuality, FRoll, FFault;
};

// The empty bars of a fixed class set, labelled.
std::vector<TBar> FixedClassBars(THistogramClasses AClasses);
// The bar of a fixed class set a value is counted in; -1 for none.
int FixedClassOf(THistogramClasses AClasses, double AValue);

// Equal-width bins from ALow to AHigh (AHigh exactly the last bar's upper
// limit, so the largest value is never lost to rounding).
std::vector<TBar> EqualWidthBars(double ALow, double AHigh, int ACount);
// The first bar whose upper limit the value does not exceed (values below
// the first bar's lower limit land in it); -1 above the last.
int EqualWidthBarOf(const std::vector<TBar>& ABars, double AValue);

// The mode of ascending values: the longest run of neighbours closer than
// 1e-8; a run of one never counts; a tie of longest runs is no mode. A single
// value is its own mode. AExists false gives 0. Throws std::invalid_argument
// "Array is Empty!" for no values.
double ModeOfSorted(std::span<const double> AValues, bool& AExists);

struct THistogramStatistics {
    int FPoints = 0;
    double FMax = 0, FMin = 0, Range = 0, Mean = 0, Median = 0, Mode = 0;
    bool ModeExists = false;
    double StdDev = 0, Variance = 0;
    std::vector<TBar> Bars;
    // The bars count plain points (quality classes) rather than per cent.
    bool PlainCounts = false;
};

// The rows from the first to the last shown row of series ASeries of the
// data set for a bottom axis range [AMin, AMax]; none when AFirst > ALast.
void GetDisplayedRange(const TDataOld& AData, double AMin, double AMax, int& AFirst, int& ALast);

// The statistics and bars of the non-null values of series ASeries in rows
// AFirst .. ALast: the fixed classes when AClasses names some and ABin is not
// a user choice, five equal bins from the minimum to the maximum otherwise,
// or the user's bins (no bars when an entry is not a number; the count held
// to 1..100; limits swapped when the minimum is larger).
THistogramStatistics CalculateStatistics(const TDataOld& AData, int ASeries, int AFirst, int ALast,
                                         THistogramClasses AClasses, const TBin& ABin,
                                         const TFormatSettings& ASettings);

// "###0" for 0 decimals, else "###0." and that many "0".
QString StatisticsFormat(int ADecimals);
// The nine label texts: "Max: " .. "Variance: " with their values ("Mode: "
// alone without a mode).
QStringList StatisticsTexts(const THistogramStatistics& AStats, int ADecimals, const TFormatSettings& ASettings);
// The label of an equal-width bar: lower " - " upper in the series' format.
QString BinLabel(const TBar& ABar, int ADecimals, const TFormatSettings& ASettings);

// The mark over a bar: its value as "#,#", a whole number with thousand
// separators (nothing for a value that rounds to 0).
QString HistogramMarkText(double AValue, const TFormatSettings& ASettings);
// A value of the left axis: "0.###%" for the shares of the points (up to
// three decimals, then "%"), "####" for plain counts (nothing for 0).
QString HistogramAxisText(double AValue, bool APlainCounts, const TFormatSettings& ASettings);
// The values of the left axis' marks, 0 first and the last at ATop or
// above: steps of 1, 2 or 5 times a power of ten, at most eight of them,
// whole for plain counts and at least 0.001 for shares, so that no two marks
// read the same.
std::vector<double> HistogramAxisTicks(double ATop, bool APlainCounts);

// The angle of the bar labels: 0 (level) while the widest label, with
// APadding pixels around it, fits the room of one bar (the plot's width
// shared by ACount bars), else -90 (upright, so that a label takes the
// room below the plot instead of its bar's width).
int HistogramLabelAngle(int AWidestLabel, double APlotWidth, int ACount, int APadding = 8);

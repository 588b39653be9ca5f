#pragma once
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "data/colors.h"
#include "foundation/date_time.h"
#include "foundation/format_settings.h"

// What the chart windows compute about their axes, statistics and table
// without touching a widget: the time-axis labelling by visible span, the
// bottom-axis title, the snapping of a zoom to data points, wheel zoom, the
// statistics of one series over the visible time window and the table's
// centring and colours.

// ---- Time axis ----------------------------------------------------------------

// Label format and step of the time axis.
struct TTimeLabelStep {
    QString Format;    // date-time format, one blank before and after
    double Increment;  // days
    bool operator==(const TTimeLabelStep&) const = default;
};

// The format and step for a visible span of ASpan days: the coarser the
// span, the coarser the labels.
TTimeLabelStep TimeLabelStep(double ASpan);

// The choices of the vertical grid menu, by the item's tag.
enum TVerticalGridItem { vgOff = 0, vgMinute = 1, vgHour = 2, vgDay = 3, vgWeek = 4, vgMonth = 5, vgAuto = 6, vgYear = 7 };
struct TVerticalGridStep {
    TTimeLabelStep Step;
    bool ExactDateTime = false;  // ticks at calendar months / years
};
// The fixed step of a grid item; Off and Auto have none (AOk false).
TVerticalGridStep VerticalGridStep(int ATag, bool& AOk);

// Tick positions of the time axis in [AMin, AMax]: multiples of the step
// (calendar month or year starts when AExact and the step is 30 or 365
// days). The step is multiplied until at most AMaxTicks ticks remain, so a
// minute grid over a year does not make half a million labels.
std::vector<double> TimeAxisTicks(double AMin, double AMax, double AIncrement, bool AExact, int AMaxTicks = 60);

// "Measurement time: 15.03.2026" when both ends fall on one date, else
// "Measurement time: 15.03.2026 - 16.03.2026" (APrefix then the dates).
QString BottomAxisTitle(const QString& APrefix, TDateTime AMin, TDateTime AMax, const TFormatSettings& ASettings);

// ---- Zoom -----------------------------------------------------------------------

// The rows inside [AMin, AMax] of ascending times: AFirst the first at or
// after AMin, ALast the last at or before AMax. AFirst > ALast when none.
void TimeWindowRows(std::span<const double> AX, int ACount, double AMin, double AMax, int& AFirst, int& ALast);

// Snaps a zoomed time range to the data points inside it. Unchanged (false)
// when fewer than two points lie inside.
bool SnapRangeToPoints(std::span<const double> AX, int ACount, double& AMin, double& AMax);

// One wheel notch: forward narrows the range by 15 % of its span on each
// side, backward widens it by as much.
void WheelZoomRange(double& AMin, double& AMax, bool AForward);

// The range of span AMax - AMin moved so that AX lies in its middle.
void CentreRangeOn(double AX, double& AMin, double& AMax);

// The value range that a zoom rectangle's pixel rows ATop..ABottom cover on
// an axis drawn over APlotTop..APlotBottom with range [AMin, AMax] (values
// growing downwards when AInverted).
void RectangleValueRange(double ATop, double ABottom, double APlotTop, double APlotBottom, bool AInverted,
                         double& AMin, double& AMax);

// ---- Statistics -----------------------------------------------------------------

struct TWindowStatistics {
    int Count = 0;  // non-null values in the window; 0: nothing to show
    int MaxRow = -1;
    int MinRow = -1;
    double Sum = 0;
    double Average() const { return Count > 0 ? Sum / Count : 0; }
};

// Maximum, minimum and sum of one series over the rows inside [AMin, AMax],
// null points skipped; of equal extremes the earlier row is kept. ANulls
// may be empty (no nulls).
TWindowStatistics TimeWindowStatistics(std::span<const double> AX, std::span<const double> AY,
                                       std::span<const uint8_t> ANulls, int ACount, double AMin, double AMax);

// The texts of the statistics box.
struct TStatisticsTexts {
    QString Caption;
    QString Max;
    QString Min;
    QString Average;
};
// Reset texts when AStats holds no value (caption "Time-Window Statistics
// for " either way, with the series title when there are values).
TStatisticsTexts StatisticsTexts(const TWindowStatistics& AStats, std::span<const double> AX,
                                 std::span<const double> AY, const QString& ASeriesTitle, int ADecimals,
                                 const QString& ATimeFormat, const TFormatSettings& ASettings);

// ---- Table ----------------------------------------------------------------------

// Top row that puts row ARow near the middle of a grid showing AGridHeight /
// ARowHeight rows of ARowCount (row 0 the header): never above row 1.
int CenteredTopRow(int ARow, int AGridHeight, int ARowHeight, int ARowCount);

// A series colour lightened towards white for its table column.
TColor LightenTowardsWhite(TColor AColor);

// Whether an online chart rescales its vertical axes at this row count: at
// 3 and 10 rows and at every multiple of the rescale period.
bool OnlineRescaleDue(int ARowCount, int APeriod);

// ---- Shared chart flags ---------------------------------------------------------

// Rows between the rescaling of online charts.
int& OnlineRescalePeriod();
// Set by an undone zoom: the next loading of rows rescales the axes.
bool& RescaleOnNextLoad();

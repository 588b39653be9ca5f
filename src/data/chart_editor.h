#pragma once
#include <QString>
#include <vector>

#include "data/chart_template.h"
#include "foundation/format_settings.h"

// What the chart editor and the page navigator decide, apart from their
// widgets: the parts of a chart the editor lists, the series order, and how
// the points of a chart are cut into pages.

// ---- Pages ------------------------------------------------------------------------

// Paged when a maximum of points per page of 1 or more is set.
inline bool ChartIsPaged(int AMaxPointsPerPage)
{
    return AMaxPointsPerPage >= 1;
}
// Pages of ARows points (at least 1; 1 when not paged).
int ChartPageCount(int ARows, int AMaxPointsPerPage);
// APage (1-based) brought into 1 .. ChartPageCount.
int ClampChartPage(int APage, int ARows, int AMaxPointsPerPage);
// The rows (0-based) page APage shows; all rows when not paged. AFirst >
// ALast when there are no rows.
void ChartPageRows(int ARows, int AMaxPointsPerPage, int APage, int& AFirst, int& ALast);

// The page navigator's buttons.
enum TPageStep { psFirst, psPrior, psNext, psLast };
// The page a button leads to (APage itself when it leads nowhere).
int StepChartPage(int APage, int APageCount, TPageStep AStep);
// Whether the button leads to another page (a single page leaves all idle).
bool CanStepChartPage(int APage, int APageCount, TPageStep AStep);
// "Page 2 of 3"; "Page 1 of 1" for one page.
QString ChartPageText(int APage, int APageCount);

// ---- Series order -----------------------------------------------------------------

// AOrder when it is an order of all ACount series, else the data-set order
// 0 .. ACount - 1.
std::vector<int> ChartSeriesOrder(const std::vector<int>& AOrder, int ACount);
// ADesign.Order when it is an order of all ADesign.Series, else the
// data-set order.
std::vector<int> ChartSeriesOrder(const TChartDesign& ADesign);
// The caption of data-set series ASeries in the editor: its title, or
// "Series n" when it has none.
QString ChartSeriesCaption(const TChartDesign& ADesign, int ASeries);
// Moves the series at chart position APosition by ADelta places (-1 up, +1
// down); false (nothing changed) at either end.
bool MoveChartSeries(TChartDesign& ADesign, int APosition, int ADelta);

// ---- Editor parts -----------------------------------------------------------------

enum TChartPartKind { cpChart, cpTitles, cpPaging, cpSeriesList, cpSeries, cpSeriesData };

// One node of the editor's tree: its caption, what it edits and (for
// series nodes) the data-set index of the series.
struct TChartPart {
    TChartPartKind Kind = cpChart;
    QString Caption;
    int Series = -1;
    std::vector<TChartPart> Children;
};

// The tree: "Chart" with "Titles", "Paging" and "Series", which holds one
// node per series in the chart's order (captioned with its title, or
// "Series n" when it has none); with AEditData each series node holds a
// "Data" node.
TChartPart ChartEditorParts(const TChartDesign& ADesign, bool AEditData);

// A value typed into the editor's data table: a number in ASettings'
// notation, blanks around it allowed.
bool ParseChartValue(const QString& AText, double& AValue, const TFormatSettings& ASettings);

class TDataOld;

// A chart the editor works on: its design (chart_template.h) and, for the
// data pages, its data set.
class IChartEditorTarget : public IChartDesignTarget {
public:
    virtual const TDataOld& EditorData() const = 0;
    virtual int SeriesDecimals(int ASeries) const = 0;
    // Stores an edited value of data-set series ASeries, row ARow (clearing
    // its null flag) and shows it in the chart and the table.
    virtual void SetSeriesValue(int ASeries, int ARow, double AValue) = 0;
};

#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "data/colors.h"
#include "foundation/logger_type.h"

// Chart templates: the look of a chart (titles, vertical axes, series
// colours, line styles, widths, axes and visibility, the series order and
// the points per page; no data) kept in the folder
// "Templates/GMT" of the program folder, so that it can be put on another
// chart of the same recorder type and channel count. A template is two
// files: <type + 1>_<channels>-<n>.sct, the design as JSON, and the same
// name with ".desc": the description and the bottom-axis title prefix, one
// line each.
//
// The design file is read only as what it must be: a file that is not
// valid JSON of this layout, or whose values are out of range, is refused
// with a message and nothing of it is applied.

struct TTemplateAxis {
    QString Title;
    TColor Color = clBlack;
    bool Inverted = false;
    bool Grid = false;
    bool AutoMin = true;
    bool AutoMax = true;
    double Min = 0;
    double Max = 1;
    bool operator==(const TTemplateAxis&) const = default;
};

// How a series' line is drawn.
enum TLineStyle { lsSolid, lsDash, lsDot, lsDashDot, lsDashDotDot };
inline constexpr int kLineStyleCount = 5;
// "Solid", "Dash", "Dot", "Dash Dot", "Dash Dot Dot".
QString LineStyleName(TLineStyle AStyle);

struct TTemplateSeries {
    QString Title;
    TColor Color = clBlack;
    int Width = 1;
    int Axis = 0;  // index of its vertical axis
    bool Active = true;
    TLineStyle Style = lsSolid;
    bool operator==(const TTemplateSeries&) const = default;
};

struct TChartDesign {
    QStringList TitleLines;
    std::vector<TTemplateAxis> Axes;
    // In data-set order; Order gives the chart's order.
    std::vector<TTemplateSeries> Series;
    // The chart's series order: data-set series indexes, first drawn
    // first. Empty or not a full permutation: data-set order.
    std::vector<int> Order;
    // Points shown per page; below 1 all points are on one page.
    int MaxPointsPerPage = 0;
    bool operator==(const TChartDesign&) const = default;
};

// The program folder's "Templates/GMT", created with its parents.
QString ChartTemplateFolder();
// "<type + 1>_<channels>-": the start of the names of the templates that fit.
QString ChartTemplateBaseName(TLoggerType AType, int AChannels);
// The ".sct" files of AFolder whose names start with ABase.
QStringList ChartTemplateList(const QString& AFolder, const QString& ABase);
// ABase + n + ".sct" with the smallest n >= 1 not yet in AFolder.
QString NextChartTemplateName(const QString& AFolder, const QString& ABase);
// The ".desc" name of a template name.
QString ChartTemplateDescName(const QString& ATemplateName);

// Reads a ".desc" file: false when it is missing (nothing changed).
bool ReadChartTemplateDescription(const QString& APath, QString& ADescription, QString& APrefix);
// Writes (replaces) a ".desc" file. Throws EFileError naming the file.
void WriteChartTemplateDescription(const QString& APath, const QString& ADescription, const QString& APrefix);

QByteArray ChartDesignToJson(const TChartDesign& ADesign);
// False with AError set when the text is not a chart design.
bool ChartDesignFromJson(const QByteArray& AJson, TChartDesign& ADesign, QString& AError);
// Writes (replaces) a design file. Throws EFileError naming the file.
void WriteChartDesign(const QString& APath, const TChartDesign& ADesign);
// False with AError ("The chart template <file> ...") when the file cannot
// be read or is not a chart design.
bool ReadChartDesign(const QString& APath, TChartDesign& ADesign, QString& AError);

// Deletes a template's ".sct" and then its ".desc" file; the names of the
// files that exist but could not be deleted.
QStringList DeleteChartTemplate(const QString& AFolder, const QString& ATemplateName);

// A chart that templates are taken from and put on.
class IChartDesignTarget {
public:
    virtual ~IChartDesignTarget() = default;
    virtual TChartDesign ChartDesign() const = 0;
    // Applies what fits: series and axes beyond the chart's are ignored.
    virtual void ApplyChartDesign(const TChartDesign& ADesign) = 0;
    // Shows the whole time range again (before a template is put on).
    virtual void UndoChartZoom() = 0;
};

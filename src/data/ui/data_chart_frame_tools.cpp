// The chart tools of the chart frame: histogram, chart templates, window
// data, CSV and workbook export.
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QFileInfo>
#include <QLineSeries>
#include <QProgressDialog>
#include <QValueAxis>
#include <algorithm>
#include <iterator>

#include "data/chart_export.h"
#include "data/data_set.h"
#include "data/excel_workbook.h"
#include "data/histogram.h"
#include "data/ui/chart_file_dialog.h"
#include "data/ui/chart_templates_dialog.h"
#include "data/ui/data_chart_frame.h"
#include "data/ui/histogram_dialog.h"
#include "data/ui/qt_colors.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"
#include "foundation/program_end.h"
#include "foundation/text_codec.h"
#include "link/link_owner.h"

namespace {

// The pen of each line style (TLineStyle order), both ways.
constexpr Qt::PenStyle kPenStyles[kLineStyleCount] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                                      Qt::DashDotDotLine};

// Callers pass MB_ICONWARNING for a refused target and MB_ICONERROR for a failed write; a plain
// success keeps the default icon.
void Notice(const QString& AText, int AIcon = MB_ICONINFORMATION)
{
    ThreadSafeMessageBox(ApplicationName(ApplicationType()), AText, MB_OK | AIcon);
}

// A result may not replace the data file it is made from.
bool IsSourceFile(const QString& ATarget, const QString& ASource)
{
    // Canonical paths resolve links and dot segments, so the same file is recognised under another
    // spelling. Both files must exist first, because the canonical path of a missing file is empty
    // and two missing files would compare as equal. A target that does not exist yet therefore
    // never matches.
    const QFileInfo t(ATarget), s(ASource);
    return t.exists() && s.exists() && t.canonicalFilePath() == s.canonicalFilePath();
}

// A signal that ends the program came during the work: nobody is there to
// read a box, so the event log says whether the work was done or cut short.
void LogWorkAtTheEnd(const QString& AWork, const QString& AText)
{
    // For the work "Save Window Data" the entry starts "Save Window Data at the program's end: "
    // and goes on with the result or the reason for the cut.
    EventLog::RegisterEvent(AWork + QStringLiteral(" at the program's end: ") + AText);
}

// Holds the wait cursor for a scope. The destructor also runs when an exception leaves the try
// block, before the handler's body, so an error box opens with the normal cursor.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

void TDataChartFrame::BindChartTools()
{
    // Pairs action names with their handlers. A name for which Action finds nothing is skipped, so
    // a frame without that action still binds the rest. The lambda captures handler under a new
    // name because C++17 does not allow capturing a structured binding directly.
    const std::pair<const char*, void (TDataChartFrame::*)()> tools[] = {
        {"HistogramButton", &TDataChartFrame::HistogramButtonClick},
        {"SaveWindowData", &TDataChartFrame::SaveWindowDataClick},
        {"ExportExcelBtn", &TDataChartFrame::ExportExcelBtnClick},
        {"CSVExportBtn", &TDataChartFrame::CSVExportBtnClick},
        {"TemplatesButton", &TDataChartFrame::TemplatesButtonClick},
    };
    for (const auto& [name, handler] : tools)
        if (QAction* a = Action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, [this, handler = handler] { (this->*handler)(); });
}

void TDataChartFrame::HistogramButtonClick()
{
    // The kind is worked out anew at each click from the file and the current logger, and stays in
    // the public field afterwards.
    CompassTiltQiDATGrafNr = GetHistogramKind(FilePath(), CurrentLogger().TypeNr());
    // The entries follow FSeries index order, not the drawing order in FOrder. FDecimals is read
    // at the same index, so it must hold at least one entry per series.
    std::vector<THistogramSeries> series;
    for (size_t i = 0; i < FSeries.size(); ++i)
        series.push_back({FSeries[i]->name(), FSeries[i]->pen().color(), FSeries[i]->isVisible(), FDecimals[i]});
    // A view index of 1 or less, or no zoom stack at all, counts as not zoomed.
    const bool zoomed = FZoomStack && FZoomStack->GetViewIndex() > 1;
    THistogramDialog1::Execute(FilePath(), *FData, series, zoomed, CompassTiltQiDATGrafNr, FBottomMin, FBottomMax);
}

void TDataChartFrame::TemplatesButtonClick()
{
    TGMTChartTemplates::Execute(*this, FRecorderType, FData->SeriesCount(), BottomAxisPreFix);
    // Runs however the dialog ended, so the chart is drawn again even when no template was
    // applied.
    Redraw();
}

TChartDesign TDataChartFrame::ChartDesign() const
{
    // A snapshot of what the chart shows now, in the form ApplyChartDesign takes back. The current
    // limits are stored for automatic axes too; the flags beside them decide whether they count
    // when the design is applied.
    TChartDesign d;
    d.TitleLines = FTitleLines;
    for (size_t k = 0; k < FAxes.size(); ++k) {
        const QValueAxis* a = FAxes[k];
        d.Axes.push_back({a->titleText(), FromQColor(a->linePenColor()), a->isReverse(), a->isGridLineVisible(),
                          FAxisAutoMin[k], FAxisAutoMax[k], a->min(), a->max()});
    }
    for (QLineSeries* s : FSeries) {
        // Turns the attached axis into its index in FAxes. A series attached to none of them is
        // recorded on axis 0.
        int axis = 0;
        for (size_t k = 0; k < FAxes.size(); ++k)
            if (s->attachedAxes().contains(FAxes[k]))
                axis = static_cast<int>(k);
        // A pen style of no line style (none of the chart's own) is solid.
        const auto* found = std::find(std::begin(kPenStyles), std::end(kPenStyles), s->pen().style());
        // The position in kPenStyles is the line style's value: Qt::DashDotLine stands at index 3
        // and gives the style with value 3.
        const TLineStyle style =
            found == std::end(kPenStyles) ? lsSolid : static_cast<TLineStyle>(found - std::begin(kPenStyles));
        // A pen of width 0, which Qt draws one pixel wide, is recorded as width 1.
        d.Series.push_back(
            {s->name(), FromQColor(s->pen().color()), std::max(1, s->pen().width()), axis, s->isVisible(), style});
    }
    d.Order = FOrder;
    d.MaxPointsPerPage = FMaxPointsPerPage;
    return d;
}

void TDataChartFrame::ApplyChartDesign(const TChartDesign& ADesign)
{
    // A design without exactly two title lines leaves the present title alone. The lines are
    // escaped because the chart title is rich text, where characters of the title could otherwise
    // be read as markup; only the line break between them is meant as such.
    if (ADesign.TitleLines.size() == 2) {
        FTitleLines = ADesign.TitleLines;
        FChart->setTitle(FTitleLines.at(0).toHtmlEscaped() + QStringLiteral("<br>") + FTitleLines.at(1).toHtmlEscaped());
    }
    // Stops at the shorter list: surplus design axes are ignored and surplus chart axes keep their
    // look.
    for (size_t k = 0; k < FAxes.size() && k < ADesign.Axes.size(); ++k) {
        const TTemplateAxis& t = ADesign.Axes[k];
        QValueAxis* a = FAxes[k];
        const QColor color = ToQColor(t.Color);
        a->setTitleText(t.Title);
        a->setLinePenColor(color);
        a->setLabelsColor(color);
        a->setTitleBrush(color);
        QPen grid(color);
        grid.setStyle(Qt::DotLine);
        a->setGridLinePen(grid);
        a->setGridLineVisible(t.Grid);
        a->setReverse(t.Inverted);
        FAxisAutoMin[k] = t.AutoMin;
        FAxisAutoMax[k] = t.AutoMax;
        // An automatic side keeps its present limit here, and ApplyAutomaticAxes below works from
        // the flags just set. With a present range of 10 to 80, an automatic minimum and a fixed
        // maximum of 50, the range becomes 10 to 50.
        a->setRange(t.AutoMin ? a->min() : t.Min, t.AutoMax ? a->max() : t.Max);
    }
    // Series keep their axes: a template fits only charts of the same type
    // and channel count, whose series stand on the same axes.
    for (size_t i = 0; i < FSeries.size() && i < ADesign.Series.size(); ++i) {
        const TTemplateSeries& t = ADesign.Series[i];
        QLineSeries* s = FSeries[i];
        s->setName(t.Title);
        QPen pen(ToQColor(t.Color));
        pen.setWidth(t.Width);
        // The style is used directly as an index, so it must lie between 0 and kLineStyleCount -
        // 1.
        pen.setStyle(kPenStyles[t.Style]);
        s->setPen(pen);
        s->setVisible(t.Active);
    }
    // The order fits only a design of as many series as the chart has.
    if (ADesign.Series.size() == FSeries.size())
        FOrder = ChartSeriesOrder(ADesign);
    // These calls come last because they work on the flags, visibility and order set above.
    SetMaxPointsPerPage(ADesign.MaxPointsPerPage);
    ApplyAutomaticAxes();
    ArrangeVerticalAxes();
    Redraw();
}

void TDataChartFrame::SaveWindowDataClick()
{
    // The program's end waits for the save: nothing of it runs after the
    // close's steps.
    const TEntryRun entry(QStringLiteral("Save Window Data"));
    const QString source = FilePath();
    if (source.isEmpty())
        return;
    TSaveFileRequest request;
    request.Caption = QStringLiteral("Save Window Data");
    request.Path = ProposeWindowDataPath(source);
    if (!ChartSaveFileQuery()(this, request))
        return;
    // Checked after the dialog, since the user may have chosen another path than the proposed one,
    // and before anything is written.
    if (IsSourceFile(request.Path, source)) {
        Notice(QStringLiteral("The window data cannot replace the file it is taken from:\r") + request.Path,
               MB_ICONWARNING);
        return;
    }
    try {
        TWaitCursor wait;
        // Only the visible time span, FBottomMin to FBottomMax, is handed over.
        SaveWindowData(source, *FData, FBottomMin, FBottomMax, request.Path, Now());
    } catch (const EProgramEndCut& e) {
        // A cut by the program's end goes to the event log instead of a box that would wait for an
        // answer.
        LogWorkAtTheEnd(request.Caption, e.Message());
        return;
    } catch (const EFileError& e) {
        Notice(e.Message(), MB_ICONERROR);
        return;
    }
    // The signal can also come while the save still runs to its end without an exception; the log
    // then records a complete file.
    if (EndSignalArrived()) {
        LogWorkAtTheEnd(request.Caption, request.Path + QStringLiteral(" was written whole."));
        return;
    }
    // Only a frame in a tab confirms success; in a chart window the save ends silently.
    if (FKind == kFrame)
        Notice(QStringLiteral("Save data in window to .") + QFileInfo(source).suffix() + QStringLiteral(":  OK"));
}

void TDataChartFrame::ExportExcelBtnClick()
{
    // The program's end waits for the save: nothing of it runs after the
    // close's steps.
    const TEntryRun entry(QStringLiteral("Export as Workbook"));
    const QFileInfo info(FilePath());
    TSaveFileRequest request;
    request.Caption = QStringLiteral("Export as Workbook");
    request.Filters = {QStringLiteral("Excel Workbook (*.xlsx)")};
    if (FKind == kFrame)
        request.Filters.append(QStringLiteral("CSV file (*.csv)"));
    request.FilterIndex = 1;
    request.DefaultSuffix = QStringLiteral("xlsx");
    // Only the last suffix is replaced: run.1.dat proposes run.1.xlsx in the same folder.
    request.Path = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".xlsx");
    if (!ChartSaveFileQuery()(this, request))
        return;
    if (IsSourceFile(request.Path, FilePath())) {
        Notice(QStringLiteral("The workbook cannot replace the data file it is made from:\r") + request.Path,
               MB_ICONWARNING);
        return;
    }
    QStringList titles;
    for (const QLineSeries* s : FSeries)
        titles.append(s->name());
    QString error;
    // The maximum is at least 1 because a range of 0 to 0 would turn the bar into a busy indicator
    // when there are no rows.
    QProgressDialog progress(QStringLiteral("Exporting the chart data to a workbook..."), QStringLiteral("Cancel"), 0,
                             std::max(FData->DataCount2(), 1), this);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    bool cancelled = false;
    const bool ok = ExportChartWorkbook(
        request.Path, *FData, titles, error,
        [&](int ADone, int) {
            // For a modal dialog setValue also processes events, so a click on Cancel is noticed
            // by the query that follows. Returning false asks the export to stop.
            progress.setValue(ADone);
            cancelled = progress.wasCanceled();
            return !cancelled;
        },
        kMaxSheetRows, FOrder);
    progress.reset();
    // Comes before the check of the result, so at the program's end success and failure are both
    // logged and no box opens.
    if (EndSignalArrived()) {
        LogWorkAtTheEnd(request.Caption, ok ? request.Path + QStringLiteral(" was written whole.") : error);
        return;
    }
    if (!ok) {
        // A cancel by the user is no error and ends without a box.
        if (!cancelled)
            Notice(error, MB_ICONERROR);
        return;
    }
    Notice(FKind == kFrame ? QStringLiteral("Export Data to WorkBook OK") : QStringLiteral("Export OK"));
}

void TDataChartFrame::CSVExportBtnClick()
{
    // The program's end waits for the save: nothing of it runs after the
    // close's steps.
    const TEntryRun entry(QStringLiteral("Export data in window to CSV-file"));
    const QString source = FilePath();
    if (source.isEmpty())
        return;
    TSaveFileRequest request;
    request.Caption = QStringLiteral("Export data in window to CSV-file");
    request.Filters = {QStringLiteral("Excel Workbook (*.xlsx)"), QStringLiteral("CSV file (*.csv)")};
    // The index counts from 1, so 2 preselects the CSV filter.
    request.FilterIndex = 2;
    request.Path = ProposeCsvPath(source);
    if (!ChartSaveFileQuery()(this, request))
        return;
    if (IsSourceFile(request.Path, source)) {
        Notice(QStringLiteral("The CSV file cannot replace the data file it is made from:\r") + request.Path,
               MB_ICONWARNING);
        return;
    }
    try {
        TWaitCursor wait;
        // Takes the same visible span as the window data save, with FHeader passed along for the
        // column headings.
        ExportWindowCsv(source, *FData, FBottomMin, FBottomMax, FHeader, request.Path);
    } catch (const EProgramEndCut& e) {
        LogWorkAtTheEnd(request.Caption, e.Message());
        return;
    } catch (const EFileError& e) {
        Notice(e.Message(), MB_ICONERROR);
        return;
    }
    if (EndSignalArrived()) {
        LogWorkAtTheEnd(request.Caption, request.Path + QStringLiteral(" was written whole."));
        return;
    }
    Notice(QStringLiteral("Export data to CSV file: OK"));
}

#pragma once
#include <QList>
#include <QPointF>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

#include "data/chart_editor.h"
#include "data/chart_template.h"
#include "data/view_stack.h"
#include "foundation/logger_type.h"

class QAction;
class QCategoryAxis;
class QChart;
class QGroupBox;
class QLabel;
class QLineSeries;
class QMenu;
class QPainter;
class QPrinter;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class QValueAxis;
class TChartPageNavigator;
class TChartView;
class TData;
class TDataTableModel;
class TEnvelopeItem;

// One data set as a time chart with its table beside it: one vertical axis
// per data-set axis on the right in the axis colour, the time axis labelled
// by the visible span, rectangle zoom that snaps to the rows, the zoom
// history, wheel zoom and scrolling, grid menus, the statistics of one
// series over the visible time window, a cursor line bound to the table row,
// table width modes and a column menu, the series list, point markers and
// the pasteurisation box, the chart editor and the page navigator (a chart
// may show its points a page at a time).
//
// The frame owns its data set. It is placed in a tab of the tabbed chart
// window, in a window of its own after "Move to a new window", or in a
// chart window (TDataChart) for online measurements. Its owner calls
// FormShow once after placing it and FormActivate when it becomes active.
class TDataChartFrame : public QWidget, public IViewAxes, public IChartEditorTarget {
    Q_OBJECT
public:
    // A frame in a tab, or the body of a chart window (online rescaling,
    // rescale after an undone zoom, focus follows the mouse).
    enum TKind { kFrame, kWindow };

    TDataChartFrame(QWidget* AOwner, std::unique_ptr<TData> AData, bool AIsHatFile, TKind AKind = kFrame);
    ~TDataChartFrame() override;

    void FormShow();
    void FormActivate();
    // Binds the data set's current rows to the series and the table (after
    // rows were added).
    void LoadData2Series();
    void UpdateStatistics();
    // Time-axis labels for a visible span of ATimeInterval days (only while
    // the vertical grid follows the span).
    void ZoomCalculations(double ATimeInterval);

    // Toolbar commands.
    void SeriesBtnClick();
    void PointsBtnClick();
    void PrintBtnClick();
    void ZoomOutBtnClick();
    void ZoomInBtnClick();
    void ToolButton1Click();  // fit the vertical axes to the window
    void TableFullBtnClick();
    void TableUserBtnClick();
    void TableHideBtnClick();
    void DataChartUndoZoom();
    // Chart tools (data_chart_frame_tools.cpp): histogram, templates, the
    // visible rows to a data file or CSV, the chart to a workbook.
    void HistogramButtonClick();
    void TemplatesButtonClick();
    void SaveWindowDataClick();
    void ExportExcelBtnClick();
    void CSVExportBtnClick();
    // IChartDesignTarget.
    TChartDesign ChartDesign() const override;
    void ApplyChartDesign(const TChartDesign& ADesign) override;
    void UndoChartZoom() override { DataChartUndoZoom(); }
    // IChartEditorTarget.
    const TDataOld& EditorData() const override;
    int SeriesDecimals(int ASeries) const override;
    void SetSeriesValue(int ASeries, int ARow, double AValue) override;
    // Updates the chart and opens the chart editor on it; afterwards the
    // grid navigator and the cursor work only while all points are on one
    // page.
    void EditBtnClick();
    // A page navigator button: that page, shown whole.
    void ChartPNavButtonClicked(TPageStep AStep);
    int Page() const { return FPage; }
    int PageCount() const;
    int MaxPointsPerPage() const { return FMaxPointsPerPage; }
    TChartPageNavigator* PageNavigator() const { return FPageNav; }
    // The chart's series order (data-set indexes, first drawn first).
    const std::vector<int>& SeriesOrder() const { return FOrder; }
    // A zoom rectangle in pixels of the chart view.
    void DataChartZoom(const QRectF& ARect);
    void DataChartMouseWheel(bool AForward);
    void HorizontalPopupItemClick(int ATag);
    void VerticalPopupItemClick(int ATag);
    void ColumnPopItemClick(int AColumn);
    // Grid row ARow (1 = first data row) selected.
    void DrawGrid1SelectCell(int ARow);
    void NavigationFirstExecute();
    void NavigationPriorExecute();
    void NavigationNextExecute();
    void NavigationLastExecute();

    // Prints the chart on a page (print preview and the printer).
    void PaintChart(QPainter& APainter, const QRect& APage);
    void PrintTo(QPrinter& APrinter);

    // ---- State for the window around the frame and for tests
    TData& Data() { return *FData; }
    const QString& FilePath() const;
    bool IsHatFile() const { return FIsHatFile; }
    bool IsOnLineGraph = false;
    QString BottomAxisPreFix;
    int StatSeriesNr = 0;
    int CompassTiltQiDATGrafNr = 0;
    TViewStack* ZoomStack() const { return FZoomStack.get(); }
    TChartView* ChartView() const { return FView; }
    QChart* Chart() const { return FChart; }
    QTableView* Grid() const { return FGrid; }
    TDataTableModel* GridModel() const { return FModel; }
    QWidget* TablePanel() const { return FTablePanel; }
    QGroupBox* StatisticsBox() const { return FStatBox; }
    QLabel* MaxLabel() const { return FMaxLabel; }
    QLabel* MinLabel() const { return FMinLabel; }
    QLabel* AveLabel() const { return FAveLabel; }
    QLabel* PasteurisationBox() const { return FPuBox; }
    QAction* Action(const QString& AName) const;
    QLineSeries* Series(int AIndex) const { return FSeries.at(static_cast<size_t>(AIndex)); }
    int SeriesCount() const { return static_cast<int>(FSeries.size()); }
    QValueAxis* CustomAxis(int AIndex) const { return FAxes.at(static_cast<size_t>(AIndex)); }
    double BottomMin() const { return FBottomMin; }
    double BottomMax() const { return FBottomMax; }
    void SetBottomRange(double AMin, double AMax);
    QString BottomTitle() const;
    QString BottomFormat() const { return FBottomFormat; }
    // The cursor's row (-1: none) and whether it is shown.
    int CursorRow() const { return FCursorRow; }
    bool CursorActive() const;
    void SetCursorRow(int ARow);
    int CurrentGridRow() const;  // 1-based, 0 when none
    int FullTableWidth() const;
    int TableTag() const { return FTableTag; }
    int ColumnWidth(int AColumn) const;
    QList<QPointF> SeriesPoints(int AIndex) const;
    // The pasteurisation lines, separated by a carriage return.
    const QString& PasteurisationText() const { return FPuText; }
    // Title lines 0 and 1 of the chart.
    QStringList TitleLines() const { return FTitleLines; }

    // IViewAxes: the bottom axis is the time axis; the frame has no left,
    // right or top standard axis (all vertical axes are custom axes).
    double AxisMin(TStandardAxis AAxis) const override;
    double AxisMax(TStandardAxis AAxis) const override;
    void SetAxisMinMax(TStandardAxis AAxis, double AMin, double AMax) override;
    int CustomAxisCount() const override { return static_cast<int>(FAxes.size()); }
    double CustomAxisMin(int AIndex) const override;
    double CustomAxisMax(int AIndex) const override;
    void SetCustomAxisMinMax(int AIndex, double AMin, double AMax) override;

signals:
    // The frame's caption-worthy state changed (not used by tabs yet).
    void ZoomChanged();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void contextMenuEvent(QContextMenuEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void BuildControls();
    void BindChartTools();
    void CreateSeries();
    void CreateVerticalAxes();
    void ApplyChartTitles();
    void ApplySeriesSettings();
    void ShowPasteurisationBox();
    void PlacePasteurisationBox();
    void InitColumnWidths();
    // Widens (never narrows) the shown columns whose header or cells do not
    // fit them.
    void WidenColumnsToFit();
    void AfterShowLayout();
    void ArrangeVerticalAxes();
    void AutoScaleVerticalAxes();
    void UpdateZoomButtons();
    void KeepCursorInWindow();
    void DataChartScroll();
    void ApplyBottomAxis();
    // The most time labels the bottom axis has room for.
    int BottomLabelRoom() const;
    void Redraw();
    void RebuildEnvelopes();
    void UpdateEnvelopeItem();
    void UpdateBottomLabels();
    void AfterDraw();
    void ApplyAutomaticAxes();
    void UpdateSeriesExtremes();
    void SetMaxPointsPerPage(int APoints);
    void UpdatePageNavigator();
    void ApplyPagedState();
    void SetTablePanelWidth(int AWidth);
    void SetTableMode(int AMode);
    void ShrinkTableToContent();
    void UpdateTableLimit();
    void CursorMovedTo(int ARow);
    void ScrollGridTo(int AModelRow);
    void ChooseCursorSeries(int ASeries);
    int NearestRow(double AX) const;
    int PlotPixels() const;
    int CurrentCursorSeries() const { return FCursorSeries; }
    void HorizontalPopupPopup();
    void ColumnPopPopup(const QPoint& AGlobal);
    void DataChartClickTitle();
    void DataChartClickAxis(int AAxis);  // -1 bottom, else custom axis
    int AxisAtPixel(double APixelX) const;
    void ScrollByPixels(double ADx, double ADy);

    std::unique_ptr<TData> FData;
    bool FIsHatFile;
    TKind FKind;
    bool FVerticalGridAuto = true;
    QStringList FHeader;
    std::vector<int> FDecimals;
    TLoggerType FRecorderType = PelluneRoderNr;
    std::vector<int> FColumnWitdh;
    std::unique_ptr<TViewStack> FZoomStack;
    QStringList FTitleLines;

    // Chart.
    QChart* FChart = nullptr;
    TChartView* FView = nullptr;
    QCategoryAxis* FBottomAxis = nullptr;
    TEnvelopeItem* FEnvelopeItem = nullptr;
    std::vector<QValueAxis*> FAxes;
    std::vector<bool> FAxisAutoMin, FAxisAutoMax;
    std::vector<QLineSeries*> FSeries;
    std::vector<QList<QPointF>> FEnvelopes;
    std::vector<double> FSeriesMin, FSeriesMax;  // over all rows, nulls skipped
    int FExtremesRows = 0;
    double FBottomMin = 0, FBottomMax = 1;
    bool FBottomAutoMin = true, FBottomAutoMax = true;
    QString FBottomFormat;
    double FBottomIncrement = 1;
    bool FBottomExact = false;
    bool FBottomGrid = true;
    int FCursorSeries = 0;
    int FCursorRow = -1;
    bool FCursorActive = true;
    bool FLayoutDone = false;
    bool FInCursorMove = false;
    bool FRedrawPending = false;
    int FEnvelopePixels = 0;

    // Controls.
    QToolBar* FToolBar = nullptr;
    QToolButton* FHorizGridBtn = nullptr;
    QToolButton* FVertGridBtn = nullptr;
    QMenu* FHorizontalPopup = nullptr;
    QMenu* FVerticalPopup = nullptr;
    QSplitter* FSplitter = nullptr;
    QWidget* FTablePanel = nullptr;
    QTableView* FGrid = nullptr;
    TDataTableModel* FModel = nullptr;
    QGroupBox* FStatBox = nullptr;
    QLabel* FMaxLabel = nullptr;
    QLabel* FMinLabel = nullptr;
    QLabel* FAveLabel = nullptr;
    QLabel* FPuBox = nullptr;
    int FTableTag = 536;
    int FTableMode = 0;  // 0 full, 1 partial, 2 hidden
    int FVerticalGridTag = 6;
    QString FPuText;
    int FLoadedRows = 0;
    // Paging: points per page (below 1: one page) and the page shown.
    int FMaxPointsPerPage = 0;
    int FPage = 1;
    TChartPageNavigator* FPageNav = nullptr;
    std::vector<int> FOrder;
};

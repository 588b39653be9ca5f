/*
 * Shows one data set as a line chart beside a table, with statistics, zoom history, pages and
 * printing. The constructor builds controls, series and axes in that order and loads the rows;
 * FormShow and AfterShowLayout finish the layout once the final size is known. Redraw is the
 * centre of drawing: it settles the time range and its labels, rebuilds the reduced lines for that
 * range and pixel width, then refreshes cursor and statistics. The chart cursor and the current
 * table row stand for the same data row, and FInCursorMove keeps the two from calling each other
 * endlessly.
 */
#include "data/ui/data_chart_frame.h"
#include "data/ui/open_ts_form.h"

#include <QAction>
#include <QActionGroup>
#include <QCategoryAxis>
#include <QCheckBox>
#include <QChart>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "data/chart_scales.h"
#include "data/data_set.h"
#include "data/series_envelope.h"
#include "data/ui/active_series_list.h"
#include "data/ui/axis_settings_dialog.h"
#include "data/ui/chart_editor_dialog.h"
#include "data/ui/chart_input.h"
#include "data/ui/chart_page_navigator.h"
#include "data/ui/chart_view.h"
#include "data/ui/data_table_model.h"
#include "data/ui/envelope_item.h"
#include "data/ui/qt_colors.h"
#include "foundation/date_time_format.h"
#include "foundation/veltara_utils.h"

namespace {

// Fixed height in pixels of a table row; ScrollGridTo computes with it, so the view must not use
// another one.
constexpr int kGridRowHeight = 22;
constexpr int kDefaultColumnWidth = 10;
constexpr int kTableFull = 0;
constexpr int kTablePartial = 1;
constexpr int kTableHidden = 2;

// Room kept above and below the values of an axis (a few pixels' worth).
void PadRange(double& AMin, double& AMax)
{
    // Two per cent on either side: 0 to 100 becomes -2 to 102. The negated test also catches a
    // flat or NaN range, where one per cent of the value or at least 0.5 is taken: 20 to 20
    // becomes 19.5 to 20.5, and 200 to 200 becomes 198 to 202.
    double pad = (AMax - AMin) * 0.02;
    if (!(pad > 0))
        pad = std::max(std::abs(AMin) * 0.01, 0.5);
    AMin -= pad;
    AMax += pad;
}

}  // namespace

// The order of the steps matters: the series are added to the chart that BuildControls makes, the
// axes must exist before ApplySeriesSettings attaches series to them, and the widths need the
// captions and decimals that it fills in.
TDataChartFrame::TDataChartFrame(QWidget* AOwner, std::unique_ptr<TData> AData, bool AIsHatFile, TKind AKind)
    : QWidget(AOwner), FData(std::move(AData)), FIsHatFile(AIsHatFile), FKind(AKind)
{
    // A missing data set is replaced by an empty one, so the other methods use FData without
    // testing it.
    if (!FData)
        FData = std::make_unique<TData>();
    // FormCreate.
    BottomAxisPreFix = QStringLiteral("Measurement time:");
    FVerticalGridAuto = true;
    BuildControls();
    CreateSeries();
    FHeader.clear();
    // One entry for each series must exist before ApplySeriesSettings, which writes captions and
    // decimals by index.
    FDecimals.assign(FSeries.size(), 0);
    for (size_t i = 0; i < FSeries.size(); ++i)
        FHeader.append(QString());
    CreateVerticalAxes();
    ApplyChartTitles();
    ApplySeriesSettings();
    ShowPasteurisationBox();
    FRecorderType = FData->Recorder2().FType;
    CompassTiltQiDATGrafNr = FData->HistogramSetting2();
    IsOnLineGraph = false;
    FModel->SetSeriesColumns(FHeader, FDecimals);
    FGrid->setModel(FModel);
    // Connected after setModel, because that call gives the view a new selection model. Grid rows
    // are counted from 1 in DrawGrid1SelectCell and model rows from 0, hence the + 1.
    connect(FGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& ACurrent) {
                if (ACurrent.isValid())
                    DrawGrid1SelectCell(ACurrent.row() + 1);
            });
    FColumnWitdh.assign(FSeries.size(), kDefaultColumnWidth);
    InitColumnWidths();
    LoadData2Series();
}

TDataChartFrame::~TDataChartFrame()
{
    // The zoom history and the widgets go before the data set they show.
    // The filter on the children goes first: deleting them sends events
    // that must not reach this half-destroyed frame.
    if (FGrid)
        FGrid->viewport()->removeEventFilter(this);
    if (FView)
        FView->removeEventFilter(this);
    FZoomStack.reset();
    // Takes the chart view and the table with it. Left to the base class, they would be deleted
    // only after the members, and so after FData, which the table model still refers to.
    delete FSplitter;
    FSplitter = nullptr;
}

const QString& TDataChartFrame::FilePath() const
{
    return FData->FullPath();
}

// The object names given in BuildControls are the keys. The result is null for an action that this
// kind of frame does not have, such as CSVExportBtn outside kFrame.
QAction* TDataChartFrame::Action(const QString& AName) const
{
    return findChild<QAction*>(AName);
}

// ---- Building -------------------------------------------------------------------

void TDataChartFrame::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // One row: the buttons, the page navigator, the table buttons. The
    // navigator and the table buttons keep their place at any width; only
    // the buttons before them give way to the toolbar's overflow, whose
    // menu can list actions but not the navigator.
    auto* toolRow = new QWidget(this);
    toolRow->setObjectName(QStringLiteral("ToolBar1"));
    auto* toolLayout = new QHBoxLayout(toolRow);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    toolLayout->setSpacing(0);
    FToolBar = new QToolBar(toolRow);
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* tableBar = new QToolBar(toolRow);
    tableBar->setObjectName(QStringLiteral("TableBar"));
    tableBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tableBar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QToolBar* bar = FToolBar;
    // The toolbar is captured by reference: once bar is set to tableBar further down, the same
    // helper fills the table's toolbar. The name it sets is what Action() searches for.
    auto add = [this, &bar](const char* AName, const QString& AText, const QString& AHint, bool ACheckable = false) {
        auto* a = new QAction(AText, this);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        a->setCheckable(ACheckable);
        bar->addAction(a);
        return a;
    };
    connect(add("SeriesBtn", QStringLiteral("Series"), QStringLiteral("Active Series List")), &QAction::triggered, this,
            [this] { SeriesBtnClick(); });
    QAction* horiz = add("HorizGridBtn", QStringLiteral("H-Grid"), QStringLiteral("Horizontal Gridlines"), true);
    horiz->setChecked(true);
    QAction* vert = add("VertGridBtn", QStringLiteral("V-Grid"), QStringLiteral("Vertical Gridlines"), true);
    vert->setChecked(true);
    connect(add("PointsBtn", QStringLiteral("Points"), QStringLiteral("Data Point Marker"), true), &QAction::triggered,
            this, [this] { PointsBtnClick(); });
    // The chart tools are bound in BindChartTools.
    add("HistogramButton", QStringLiteral("Histogram"), QStringLiteral("Histogram Window"));
    add("SaveWindowData", QStringLiteral("Save"), QStringLiteral("Save Window Data"));
    add("ExportExcelBtn", QStringLiteral("Workbook"), QStringLiteral("Export as Workbook"));
    if (FKind == kFrame)
        add("CSVExportBtn", QStringLiteral("CSV"), QStringLiteral("Export data in window to CSV-file "));
    connect(add("PrintBtn", QStringLiteral("Print"), QStringLiteral("Print Chart")), &QAction::triggered, this,
            [this] { PrintBtnClick(); });
    connect(add("ZoomOutBtn", QStringLiteral("Zoom Out"), QStringLiteral("Zoom Out")), &QAction::triggered, this,
            [this] { ZoomOutBtnClick(); });
    QAction* zoomIn = add("ZoomInBtn", QStringLiteral("Zoom In"), QStringLiteral("Zoom In"));
    connect(zoomIn, &QAction::triggered, this, [this] { ZoomInBtnClick(); });
    // Nothing can be zoomed in to at the start; UpdateZoomButtons enables the button when the
    // history has a view for it.
    if (FKind == kFrame)
        zoomIn->setEnabled(false);
    connect(add("ToolButton1", QStringLiteral("Fit"), QString()), &QAction::triggered, this, [this] { ToolButton1Click(); });
    // The data file goes to the analysis application.
    connect(add("TSButton", QStringLiteral("Trendsift"), QStringLiteral("Open file in Trendsift")), &QAction::triggered,
            this, [this] { TOpenTSForm::Execute(FData->FullPath()); });
    connect(add("EditBtn", QStringLiteral("Chart Edit"), QStringLiteral("Chart Edit")), &QAction::triggered, this,
            [this] { EditBtnClick(); });
    add("TemplatesButton", QStringLiteral("Templates"), QStringLiteral("Templates"));
    FPageNav = new TChartPageNavigator(toolRow);
    connect(FPageNav, &TChartPageNavigator::ButtonClicked, this, [this](TPageStep AStep) { ChartPNavButtonClicked(AStep); });
    bar = tableBar;
    connect(add("TableFullBtn", QStringLiteral("Table"), QStringLiteral("Display table completely")), &QAction::triggered,
            this, [this] { TableFullBtnClick(); });
    connect(add("TableUserBtn", QStringLiteral("Partial"), QStringLiteral("Partial table display")), &QAction::triggered,
            this, [this] { TableUserBtnClick(); });
    connect(add("TableHideBtn", QStringLiteral("Hide"), QStringLiteral("Hide table")), &QAction::triggered, this,
            [this] { TableHideBtnClick(); });
    toolLayout->addWidget(FToolBar);
    // The navigator takes the stretch, so spare width of the row goes to it and not to the
    // toolbars.
    toolLayout->addWidget(FPageNav, 1);
    toolLayout->addWidget(tableBar);
    layout->addWidget(toolRow);
    BindChartTools();

    // Grid menus on their buttons.
    FHorizontalPopup = new QMenu(this);
    FHorizontalPopup->setObjectName(QStringLiteral("HorizontalPopup"));
    connect(FHorizontalPopup, &QMenu::aboutToShow, this, [this] { HorizontalPopupPopup(); });
    // The toolbar makes a button for each action; a menu with its own popup mode is set on that
    // button, not on the action.
    FHorizGridBtn = qobject_cast<QToolButton*>(FToolBar->widgetForAction(horiz));
    FVerticalPopup = new QMenu(this);
    FVerticalPopup->setObjectName(QStringLiteral("VerticalPopup"));
    auto* group = new QActionGroup(FVerticalPopup);
    const std::pair<const char*, int> items[] = {{"Off", vgOff},   {"Auto", vgAuto}, {"Minute", vgMinute},
                                                 {"Hour", vgHour}, {"Day", vgDay},   {"Week", vgWeek},
                                                 {"Month", vgMonth}, {"Year", vgYear}};
    for (const auto& [text, tag] : items) {
        QAction* a = FVerticalPopup->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        a->setData(tag);
        a->setChecked(tag == vgAuto);
        group->addAction(a);
        // The tag is copied into the slot, since the loop variable no longer exists when the item
        // is clicked.
        connect(a, &QAction::triggered, this, [this, tag = tag] { VerticalPopupItemClick(tag); });
    }
    FVertGridBtn = qobject_cast<QToolButton*>(FToolBar->widgetForAction(vert));
    for (auto [button, menu] : {std::pair{FHorizGridBtn, FHorizontalPopup}, std::pair{FVertGridBtn, FVerticalPopup}}) {
        if (!button)
            continue;
        button->setMenu(menu);
        // A click opens the menu and does not trigger the action, so the checked state of these
        // buttons is set by the menu handlers.
        button->setPopupMode(QToolButton::InstantPopup);
    }

    // Chart and table.
    FSplitter = new QSplitter(Qt::Horizontal, this);
    // The table is hidden by narrowing its panel to one pixel. The splitter may therefore not
    // collapse it, and the panel's minimum width is set to 1 below.
    FSplitter->setChildrenCollapsible(false);
    FChart = new QChart;
    FChart->legend()->hide();
    FChart->setMargins(QMargins(1, 1, 1, 1));
    FChart->setBackgroundRoundness(0);
    QFont titleFont(QStringLiteral("Times New Roman"));
    titleFont.setPointSize(11);
    FChart->setTitleFont(titleFont);
    FView = new TChartView(FChart, FSplitter);
    FView->setMinimumWidth(50);
    FSplitter->addWidget(FView);

    FTablePanel = new QWidget(FSplitter);
    FTablePanel->setMinimumWidth(1);
    auto* tableLayout = new QVBoxLayout(FTablePanel);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    FGrid = new QTableView(FTablePanel);
    FGrid->setMinimumWidth(0);
    // The model is given to the view once its columns are known: every
    // reset makes the view walk all rows again.
    FModel = new TDataTableModel(*FData, FGrid);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrid->verticalHeader()->hide();
    FGrid->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FGrid->horizontalHeader()->setStretchLastSection(false);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    FGrid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { ColumnPopPopup(FGrid->viewport()->mapToGlobal(APos)); });
    connect(FGrid->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& APos) { ColumnPopPopup(FGrid->horizontalHeader()->mapToGlobal(APos)); });
    tableLayout->addWidget(FGrid);
    FSplitter->addWidget(FTablePanel);
    // When the window grows, the chart takes the extra width and the table keeps its own.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 0);
    FSplitter->setSizes({FSplitter->width(), FTableTag});
    // Emitted when the user moves the handle, not by setSizes. The widths set by the table buttons
    // therefore never overwrite the remembered one.
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
        // Dragging the splitter: partial mode with the dragged width.
        FTableTag = FTablePanel->width();
        SetTableMode(kTablePartial);
    });
    layout->addWidget(FSplitter, 1);

    // Enter and leave events of the table's cells arrive at its viewport, so the filter sits there
    // and not on the table itself.
    FGrid->viewport()->installEventFilter(this);
    FView->installEventFilter(this);

    // Statistics and navigation.
    auto* bottom = new QWidget(this);
    bottom->setFixedHeight(45);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(2, 0, 2, 2);
    FStatBox = new QGroupBox(QStringLiteral("Statistics"), bottom);
    FStatBox->setToolTip(QStringLiteral("Click on Chart Series to see statistics"));
    auto* statLayout = new QHBoxLayout(FStatBox);
    statLayout->setContentsMargins(6, 0, 6, 0);
    FMaxLabel = new QLabel(QStringLiteral("Max:"), FStatBox);
    FMinLabel = new QLabel(QStringLiteral("Min:"), FStatBox);
    FAveLabel = new QLabel(QStringLiteral("Average"), FStatBox);
    statLayout->addWidget(FMaxLabel, 2);
    statLayout->addWidget(FMinLabel, 2);
    statLayout->addWidget(FAveLabel, 1);
    auto* nav = new QToolBar(FStatBox);
    nav->setObjectName(QStringLiteral("GridNavigator"));
    // Works like the helper above, but takes the slot as a member function pointer, since these
    // four actions call a method without arguments.
    auto navAction = [this, nav](const char* AName, const QString& AText, const QString& AHint, void (TDataChartFrame::*AFn)()) {
        auto* a = new QAction(AText, this);
        a->setObjectName(QString::fromLatin1(AName));
        a->setToolTip(AHint);
        nav->addAction(a);
        connect(a, &QAction::triggered, this, [this, AFn] { (this->*AFn)(); });
    };
    navAction("NavigationFirst", QStringLiteral("|<"), QStringLiteral("First record"), &TDataChartFrame::NavigationFirstExecute);
    navAction("NavigationPrior", QStringLiteral("<"), QStringLiteral("Prior record"), &TDataChartFrame::NavigationPriorExecute);
    navAction("NavigationNext", QStringLiteral(">"), QStringLiteral("Next record"), &TDataChartFrame::NavigationNextExecute);
    navAction("NavigationLast", QStringLiteral(">|"), QStringLiteral("Last record"), &TDataChartFrame::NavigationLastExecute);
    statLayout->addWidget(nav);
    bottomLayout->addWidget(FStatBox);
    layout->addWidget(bottom);

    // A child of the view and not an item of the chart, so it stays in its corner when the chart
    // is zoomed or scrolled.
    FPuBox = new QLabel(FView);
    FPuBox->setObjectName(QStringLiteral("ChartTool3"));
    FPuBox->setAutoFillBackground(true);
    FPuBox->setFrameShape(QFrame::Box);
    FPuBox->setMargin(4);
    FPuBox->hide();

    connect(FView, &TChartView::ZoomRectangle, this, [this](const QRectF& ARect) { DataChartZoom(ARect); });
    connect(FView, &TChartView::UndoZoom, this, [this] { DataChartUndoZoom(); });
    connect(FView, &TChartView::ScrollBy, this, [this](double ADx, double ADy) { ScrollByPixels(ADx, ADy); });
    connect(FView, &TChartView::Wheel, this, [this](bool AForward) { DataChartMouseWheel(AForward); });
    connect(FView, &TChartView::CursorDragged, this, [this](double AX) {
        // A dragged cursor jumps from row to row. Moves that stay nearest to the same row are
        // dropped, which spares the table an update for each pixel.
        const int row = NearestRow(AX);
        if (row >= 0 && row != FCursorRow) {
            FCursorRow = row;
            FView->SetCursorX(FData->ReadDate(row));
            CursorMovedTo(row);
        }
    });
    connect(FView, &TChartView::TitleClicked, this, [this] { DataChartClickTitle(); });
    connect(FView, &TChartView::BottomAxisClicked, this, [this] { DataChartClickAxis(-1); });
    connect(FView, &TChartView::RightAxisClicked, this, [this](double AX) {
        // The test for -1 is needed here: DataChartClickAxis takes a negative number as the time
        // axis, so a miss would open the wrong dialog.
        const int axis = AxisAtPixel(AX);
        if (axis >= 0)
            DataChartClickAxis(axis);
    });
    // The wheel reaches the chart only while it has the focus.
    connect(FView, &TChartView::MouseEntered, this, [this] { FView->setFocus(); });
    connect(FView, &TChartView::MouseLeft, this, [this] { setFocus(); });
}

void TDataChartFrame::CreateSeries()
{
    // A category axis takes free texts at free positions, which the time labels need;
    // UpdateBottomLabels fills them in.
    FBottomAxis = new QCategoryAxis;
    FBottomAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    FBottomAxis->setTitleText(QStringLiteral("Time"));
    FBottomAxis->setGridLineVisible(false);
    FBottomAxis->setTruncateLabels(false);
    FChart->addAxis(FBottomAxis, Qt::AlignBottom);
    const int n = FData->SeriesCount();
    FSeries.reserve(static_cast<size_t>(n));
    FEnvelopes.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // The series get no points. They hold name, pen, visibility and axis, while the lines
        // themselves are drawn by FEnvelopeItem from FEnvelopes.
        auto* s = new QLineSeries;
        FChart->addSeries(s);
        s->attachAxis(FBottomAxis);
        FSeries.push_back(s);
    }
    FCursorSeries = 0;
    FOrder = ChartSeriesOrder({}, n);
    FEnvelopeItem = new TEnvelopeItem(FChart);
    connect(FChart, &QChart::plotAreaChanged, this, [this] {
        FEnvelopeItem->update();
        // A wider or narrower axis takes more or fewer labels.
        const int room = BottomLabelRoom();
        if (room != FBottomAxis->property("labelRoom").toInt()) {
            FBottomAxis->setProperty("labelRoom", room);
            QMetaObject::invokeMethod(this, [this] { UpdateBottomLabels(); }, Qt::QueuedConnection);
        }
    });
}

void TDataChartFrame::CreateVerticalAxes()
{
    int axes = FData->AxesCount();
    // Series whose axis the file does not define are drawn on a plain axis
    // of their own rather than not at all.
    int needed = axes;
    // The highest axis number in use decides: with two axes in the file and a series on axis 3,
    // four axes are made, and numbers 2 and 3 stay black and untitled.
    for (int i = 0; i < FData->SeriesInfoCount(); ++i)
        needed = std::max(needed, FData->GetSeries(i).FAxisID + 1);
    // Series without a description are attached to axis 0, so one axis has to exist even when the
    // file names none.
    if (FData->SeriesCount() > 0)
        needed = std::max(needed, 1);
    for (int k = 0; k < needed; ++k) {
        auto* axis = new QValueAxis;
        QColor color = Qt::black;
        if (k < axes) {
            const TAxis a = FData->GetAxis(k);
            color = ToQColor(a.FColor);
            axis->setTitleText(a.FCaption);
            axis->setReverse(a.FInverted);
        }
        axis->setLinePenColor(color);
        axis->setLabelsColor(color);
        axis->setTitleBrush(color);
        QPen grid(color);
        grid.setStyle(Qt::DotLine);
        axis->setGridLinePen(grid);
        axis->setGridLineVisible(false);
        axis->setMinorGridLineVisible(false);
        FChart->addAxis(axis, Qt::AlignRight);
        // The lines are placed by the range of their axis, so a new range has to repaint the item.
        connect(axis, &QValueAxis::rangeChanged, this, [this] { FEnvelopeItem->update(); });
        FAxes.push_back(axis);
    }
    // Lower and upper end are automatic separately, so a user can fix one and let the other follow
    // the values.
    FAxisAutoMin.assign(FAxes.size(), true);
    FAxisAutoMax.assign(FAxes.size(), true);
}

void TDataChartFrame::ApplyChartTitles()
{
    FTitleLines = {FData->Caption(), FData->SubTitle()};
    // The chart title is read as HTML. The two texts are escaped so that a < or & in them shows as
    // typed, and only the line break between them acts as markup.
    FChart->setTitle(FTitleLines.at(0).toHtmlEscaped() + QStringLiteral("<br>") + FTitleLines.at(1).toHtmlEscaped());
}

void TDataChartFrame::ApplySeriesSettings()
{
    for (size_t i = 0; i < FSeries.size(); ++i) {
        QLineSeries* s = FSeries[i];
        int axis = 0;
        // The file may describe fewer series than it has columns. Those left over keep an empty
        // column caption and the chart's own pen, and take their decimals from the data set.
        if (static_cast<int>(i) < FData->SeriesInfoCount()) {
            const TSeries info = FData->GetSeries(static_cast<int>(i));
            s->setName(info.FCaption);
            QPen pen(ToQColor(info.FColor));
            pen.setWidth(1);
            s->setPen(pen);
            axis = info.FAxisID;
            FHeader[static_cast<qsizetype>(i)] = info.FColumnCaption;
            FDecimals[i] = info.FDecimals;
        } else {
            FDecimals[i] = FData->GetDecimals(static_cast<int>(i));
        }
        // An axis number outside the list falls back to the first axis; AutoScaleVerticalAxes
        // applies the same rule, and the two must agree.
        if (axis < 0 || axis >= static_cast<int>(FAxes.size()))
            axis = 0;
        if (!FAxes.empty())
            s->attachAxis(FAxes[static_cast<size_t>(axis)]);
    }
}

void TDataChartFrame::ShowPasteurisationBox()
{
    const TPu& pu = FData->Pu();
    if (!pu.FActive) {
        FPuBox->hide();
        return;
    }
    // The lines are joined by carriage returns in FPuText and turned into line feeds for the label
    // only. A filled FPuText is also the sign for PlacePasteurisationBox that there is a box to
    // place.
    FPuText = QStringLiteral("Reference temperature  (\u00B0C): ") + pu.FTempLimit + QStringLiteral("\r") +
              QStringLiteral("Pasteurisation results (PU): ") + pu.FPu + QStringLiteral("\r") +
              QStringLiteral("Pasteurisation time   (min): ") + pu.FPuTime + QStringLiteral("\r") + pu.FMaxCO2;
    QString shown = FPuText;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    FPuBox->setText(shown);
    FPuBox->adjustSize();
    FPuBox->show();
}

void TDataChartFrame::InitColumnWidths()
{
    const QFontMetrics fm(FGrid->font());
    // Column 0 is a narrow strip, column 1 the number and column 2 the time. Series i stands in
    // column 3 + i, an offset used throughout this frame.
    FGrid->setColumnWidth(0, 12);
    const auto headerWidth = [&fm](const QString& AText) { return fm.horizontalAdvance(AText) + 5 + 8; };
    FGrid->setColumnWidth(1, std::max(50, headerWidth(QStringLiteral("Number"))));
    // Cells wider than their column widen it to the text.
    int timeWidth = std::max(110, headerWidth(QStringLiteral("Time")));
    // Only the time of the first row is measured here; WidenColumnsToFit corrects the width where
    // the view asks for more.
    if (FData->DataCount2() > 0)
        timeWidth = std::max(timeWidth, fm.horizontalAdvance(FModel->CellText(0, 2)) + 5 + 8);
    FGrid->setColumnWidth(2, timeWidth);
    const int rows = FData->DataCount2();
    for (int i = 0; i < static_cast<int>(FSeries.size()); ++i) {
        int width = kDefaultColumnWidth;
        if (rows > 0) {
            // The largest value sizes the column. Null rows take no part:
            // their stored value is never shown (and rows read from a file
            // leave it unset).
            const auto& y = FData->YValue(i);
            const auto& nulls = FData->Nulls(i);
            double widest = 0;
            // Tells "no value yet" from a value of 0. Without it, a column of purely negative
            // values would be measured by the text of 0.
            bool any = false;
            for (int r = 0; r < rows; ++r) {
                if (nulls[static_cast<size_t>(r)] != 0)
                    continue;
                if (!any || y[static_cast<size_t>(r)] > widest)
                    widest = y[static_cast<size_t>(r)];
                any = true;
            }
            const QString text =
                any ? FormatFloat(DecimalsToFormat(FDecimals[static_cast<size_t>(i)]), widest, SystemFormatSettings())
                    : QString();
            width = std::max(fm.horizontalAdvance(text) + 5, fm.horizontalAdvance(FHeader.value(i)) + 5);
            // Room for the cell margins of the view.
            width += 8;
        }
        // Kept apart from the view, because a hidden column has no width there; showing it again
        // takes the width from this list.
        FColumnWitdh[static_cast<size_t>(i)] = width;
        FGrid->setColumnWidth(3 + i, width);
    }
    WidenColumnsToFit();
}

void TDataChartFrame::WidenColumnsToFit()
{
    // The view's and the header's own size hints: they know the style's
    // margins and the fonts, which differ between displays.
    QHeaderView* header = FGrid->horizontalHeader();
    // Columns only grow here, so a width the user has drawn larger is kept.
    for (int c = 1; c < FModel->columnCount(); ++c) {
        // Hidden columns and series columns of width zero are passed over, since giving them a
        // width would bring them back into view.
        if (FGrid->isColumnHidden(c) || (c >= 3 && ColumnWidth(c) == 0))
            continue;
        // QTableView declares sizeHintForColumn as protected, while its base class has it public,
        // hence the cast.
        const int needed =
            std::max(header->sectionSizeHint(c), static_cast<const QAbstractItemView*>(FGrid)->sizeHintForColumn(c));
        if (needed <= FGrid->columnWidth(c))
            continue;
        FGrid->setColumnWidth(c, needed);
        // The stored width has to follow, because FullTableWidth adds up the stored widths and not
        // those of the view.
        if (c >= 3 && static_cast<size_t>(c - 3) < FColumnWitdh.size())
            FColumnWitdh[static_cast<size_t>(c - 3)] = needed;
    }
    UpdateTableLimit();
}

// ---- Showing --------------------------------------------------------------------

void TDataChartFrame::FormShow()
{
    // Both ends of the time axis follow the data until a zoom, a scroll or the axis dialog fixes
    // them.
    FBottomAutoMin = FBottomAutoMax = true;
    // The history reads and sets the ranges through this frame. Until it exists the zoom buttons
    // do nothing, which is why the methods around it test the pointer.
    FZoomStack = std::make_unique<TViewStack>(*this);
    ArrangeVerticalAxes();
    if (!FAxes.empty())
        FAxes[0]->setGridLineVisible(true);
    // The layout needs the frame's final size: finished once shown.
    QTimer::singleShot(0, this, [this] { AfterShowLayout(); });
}

void TDataChartFrame::AfterShowLayout()
{
    // The table comes first because its width decides how wide the plot is. The time range must
    // then be set before the vertical scaling, which looks only at rows inside it.
    TableFullBtnClick();
    ArrangeVerticalAxes();
    ApplyAutomaticAxes();
    AutoScaleVerticalAxes();
    // Set before Redraw: AfterDraw leaves the history alone without it, and from here on loading
    // and resizing may draw as well.
    FLayoutDone = true;
    PlacePasteurisationBox();
    Redraw();
}

void TDataChartFrame::FormActivate()
{
    FView->viewport()->update();
}

void TDataChartFrame::PlacePasteurisationBox()
{
    // At the chart's top right.
    if (!FPuText.isEmpty())
        FPuBox->move(std::max(0, FView->width() - FPuBox->width() - 8), 8);
}

void TDataChartFrame::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    PlacePasteurisationBox();
}

void TDataChartFrame::contextMenuEvent(QContextMenuEvent* AEvent)
{
    // No menu on the frame's own surface (the table keeps its column menu).
    AEvent->accept();
}

bool TDataChartFrame::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == FView && AEvent->type() == QEvent::Resize) {
        // Moving the splitter changes the view's width without a resize of the frame, so
        // resizeEvent alone would not keep the box in its corner.
        PlacePasteurisationBox();
        // The envelopes depend on the plot's width in pixels: rebuilt once
        // the resizing has settled.
        if (FLayoutDone && !FRedrawPending) {
            // A drag of the window border sends many resize events. The flag lets the first one
            // start the timer and the others pass until it has run.
            FRedrawPending = true;
            QTimer::singleShot(0, this, [this] {
                FRedrawPending = false;
                // A change in height alone leaves the plot's width as it was, and the reduced
                // lines still fit.
                if (PlotPixels() != FEnvelopePixels)
                    Redraw();
            });
        }
    }
    // In a window of its own the focus follows the mouse: over the table, wheel and keys go there,
    // and on leaving it the focus returns to the frame.
    if (FKind == kWindow && AObject == FGrid->viewport()) {
        if (AEvent->type() == QEvent::Enter)
            FGrid->setFocus();
        else if (AEvent->type() == QEvent::Leave)
            setFocus();
    }
    return QWidget::eventFilter(AObject, AEvent);
}

// ---- Loading --------------------------------------------------------------------

void TDataChartFrame::LoadData2Series()
{
    // Without series there are no extremes, axes or lines to update; only the table is read again.
    if (FSeries.empty()) {
        FModel->Reload();
        return;
    }
    // The former row count is kept for two decisions below: whether columns may need widening, and
    // whether the cursor stood on the last row.
    const int oldCount = FLoadedRows;
    const int rows = FData->DataCount2();
    FLoadedRows = rows;
    // Must come before ApplyAutomaticAxes, which takes the vertical ranges from these extremes.
    UpdateSeriesExtremes();
    FModel->Reload();
    // Rows that come after the window was built (an online measurement)
    // widen the columns whose texts they do not fit.
    if (rows > oldCount)
        WidenColumnsToFit();
    FGrid->viewport()->update();
    ApplyAutomaticAxes();
    // Before the first layout nothing is drawn yet.
    if (FLayoutDone)
        Redraw();
    // A cursor on the last row stays at the end while rows arrive: with 100 rows and the cursor on
    // row 99, growing to 120 moves it to 119. A cursor placed elsewhere stays on its row.
    if (oldCount > 0 && FCursorRow == oldCount - 1 && rows > oldCount) {
        FCursorRow = rows - 1;
        FView->SetCursorX(FData->ReadDate(FCursorRow));
    }
    ArrangeVerticalAxes();
    if (FKind == kWindow) {
        if (OnlineMeasurementActive() && OnlineRescaleDue(rows, OnlineRescalePeriod()))
            AutoScaleVerticalAxes();
        // DataChartUndoZoom sets this flag; the first load after it rescales once and clears it.
        if (RescaleOnNextLoad()) {
            AutoScaleVerticalAxes();
            RescaleOnNextLoad() = false;
        }
    }
    // Columns may have been widened above, so a table that is shown in full is fitted again.
    if (FTableMode == kTableFull && FLayoutDone)
        SetTablePanelWidth(FullTableWidth());
    UpdatePageNavigator();
}

void TDataChartFrame::UpdateSeriesExtremes()
{
    const int rows = FData->DataCount2();
    // Fewer rows than were scanned means that rows were removed, and the old extremes may belong
    // to them. The scan starts again from row 0.
    if (rows < FExtremesRows) {
        FExtremesRows = 0;
    }
    FSeriesMin.resize(FSeries.size(), 0);
    FSeriesMax.resize(FSeries.size(), 0);
    for (size_t i = 0; i < FSeries.size(); ++i) {
        const auto& y = FData->YValue(static_cast<int>(i));
        const auto& nulls = FData->Nulls(static_cast<int>(i));
        // The scan goes on from the last row seen, so a long measurement is not read anew at each
        // load. A series with nothing but nulls keeps +infinity as its minimum and -infinity as
        // its maximum, which ApplyAutomaticAxes recognises as empty.
        double lo = FExtremesRows > 0 ? FSeriesMin[i] : HUGE_VAL;
        double hi = FExtremesRows > 0 ? FSeriesMax[i] : -HUGE_VAL;
        // Bounded by the null column too, so a column shorter than the row count is not read past
        // its end.
        const int end = std::min(rows, static_cast<int>(nulls.size()));
        for (int r = FExtremesRows; r < end; ++r) {
            if (nulls[static_cast<size_t>(r)] != 0)
                continue;
            lo = std::min(lo, y[static_cast<size_t>(r)]);
            hi = std::max(hi, y[static_cast<size_t>(r)]);
        }
        FSeriesMin[i] = lo;
        FSeriesMax[i] = hi;
    }
    // Values changed in rows below this count are not noticed by the next scan; SetSeriesValue
    // sets the count back to 0 for that reason.
    FExtremesRows = rows;
}

void TDataChartFrame::ApplyAutomaticAxes()
{
    const int rows = FData->DataCount2();
    if (FBottomAutoMin || FBottomAutoMax) {
        // The range for a data set without rows, so that the axis has some width.
        double lo = 0, hi = 1;
        int first = 0, last = -1;
        ChartPageRows(rows, FMaxPointsPerPage, FPage, first, last);
        if (first <= last) {
            // The page shown (all rows when not paged).
            lo = FData->ReadDate(first);
            hi = FData->ReadDate(last);
            // A single row, or rows of one and the same time, would give a range without width;
            // one second is added on either side.
            if (hi <= lo) {
                lo -= OneSecond;
                hi += OneSecond;
            }
        }
        // Each end is written only when it is automatic, so an end that the user fixed survives
        // new rows.
        if (FBottomAutoMin)
            FBottomMin = lo;
        if (FBottomAutoMax)
            FBottomMax = hi;
    }
    for (size_t k = 0; k < FAxes.size(); ++k) {
        if (!FAxisAutoMin[k] && !FAxisAutoMax[k])
            continue;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (size_t i = 0; i < FSeries.size(); ++i) {
            // Hidden series do not count, so hiding the one with the largest values lets an
            // automatic axis close in on the others.
            if (!FSeries[i]->isVisible() || FSeries[i]->attachedAxes().indexOf(FAxes[k]) < 0 || i >= FSeriesMin.size())
                continue;
            lo = std::min(lo, FSeriesMin[i]);
            hi = std::max(hi, FSeriesMax[i]);
        }
        // True when no shown series on this axis has a value; the axis keeps its range.
        if (!(lo <= hi))
            continue;
        PadRange(lo, hi);
        // The range is set directly on the axis, since SetCustomAxisMinMax would switch off the
        // automatic ends.
        FAxes[k]->setRange(FAxisAutoMin[k] ? lo : FAxes[k]->min(), FAxisAutoMax[k] ? hi : FAxes[k]->max());
    }
}

// ---- Drawing --------------------------------------------------------------------

int TDataChartFrame::PlotPixels() const
{
    // A plot narrower than 10 pixels is one not laid out yet; 1000 then serves as a working width.
    // The eventFilter compares against the same number, so the lines are rebuilt when the real
    // width is known.
    const int w = static_cast<int>(FChart->plotArea().width());
    return w >= 10 ? w : 1000;
}

void TDataChartFrame::RebuildEnvelopes()
{
    // A paged chart draws the rows of its page only.
    int first = 0, last = -1;
    ChartPageRows(FData->DataCount2(), FMaxPointsPerPage, FPage, first, last);
    // First and last are both included. The start values 0 and -1 stand for no rows and give a
    // count of 0.
    const int rows = std::max(0, last - first + 1);
    const size_t from = static_cast<size_t>(first);
    const int pixels = PlotPixels();
    FEnvelopePixels = pixels;
    const TDataOld& data = *FData;
    for (size_t i = 0; i < FSeries.size(); ++i) {
        // The points of a hidden series stay as they were, so showing it again needs a Redraw and
        // not only setVisible.
        if (!FSeries[i]->isVisible())
            continue;
        const int s = static_cast<int>(i);
        const auto& x = data.XValue();
        const auto& y = data.YValue(s);
        const auto& nulls = data.Nulls(s);
        // Gives a view of a column from the first row of the page, without copying it. The offset
        // is limited to the column's size, so a shorter column gives an empty view and not a
        // pointer past its end.
        const auto tail = [from](const auto& AColumn) {
            using T = std::remove_cvref_t<decltype(AColumn[0])>;
            return std::span<const T>(AColumn.data() + std::min(from, AColumn.size()),
                                      AColumn.size() - std::min(from, AColumn.size()));
        };
        // A series without a null column is passed with an empty span instead of one cut to the
        // page.
        BuildSeriesEnvelope(tail(x), tail(y), nulls.empty() ? std::span<const uint8_t>() : tail(nulls), rows,
                            FBottomMin, FBottomMax, pixels, FEnvelopes[i]);
    }
    UpdateEnvelopeItem();
}

void TDataChartFrame::UpdateEnvelopeItem()
{
    std::vector<TEnvelopeItem::TLine> lines;
    lines.reserve(FSeries.size());
    // In the chart's order: the last drawn lies on top.
    for (int index : FOrder) {
        const size_t i = static_cast<size_t>(index);
        TEnvelopeItem::TLine line;
        // The item gets a pointer into FEnvelopes, not a copy. The vector is sized once in
        // CreateSeries, and resizing it later would leave these pointers dangling.
        line.Points = &FEnvelopes[i];
        line.Pen = FSeries[i]->pen();
        line.Visible = FSeries[i]->isVisible();
        // A series is attached to the time axis as well, so the vertical one has to be picked out.
        for (QAbstractAxis* axis : FSeries[i]->attachedAxes()) {
            if (auto* v = qobject_cast<QValueAxis*>(axis); v && axis->orientation() == Qt::Vertical)
                line.Axis = v;
        }
        lines.push_back(line);
    }
    FEnvelopeItem->SetLines(std::move(lines), FBottomMin, FBottomMax,
                            Action(QStringLiteral("PointsBtn"))->isChecked());
}

void TDataChartFrame::UpdateBottomLabels()
{
    // Before the axes are drawn: the title names the visible dates, the
    // labels follow the span. A set without rows has no time to name (its
    // range is only a placeholder): no title, no labels.
    const bool noRows = FData->DataCount2() == 0;
    FBottomAxis->setTitleText(noRows ? QString()
                                     : BottomAxisTitle(BottomAxisPreFix, FBottomMin, FBottomMax, SystemFormatSettings()));
    // In automatic mode this renews format and step for the present span; with a step chosen from
    // the grid menu it changes nothing.
    ZoomCalculations(FBottomMax - FBottomMin);
    // No format has been set yet, so one is taken from the span even though the mode is not
    // automatic.
    if (FBottomFormat.isEmpty()) {
        const TTimeLabelStep step = TimeLabelStep(FBottomMax - FBottomMin);
        FBottomFormat = step.Format;
        FBottomIncrement = step.Increment;
    }
    const QStringList old = FBottomAxis->categoriesLabels();
    // Labels of the former range would otherwise stay on the axis beside the new ones.
    for (const QString& label : old)
        FBottomAxis->remove(label);
    // For a range from 100 to 110 the first category starts at 90. The lower limit of 1e-9 keeps
    // the start before the range even when the span is zero.
    const double span = FBottomMax - FBottomMin;
    // The first category ends at the first tick, so that its label shows.
    FBottomAxis->setStartValue(FBottomMin - std::max(span, 1e-9));
    QSet<QString> used;
    std::vector<double> ticks;
    if (!noRows)
        ticks = TimeAxisTicks(FBottomMin, FBottomMax, FBottomIncrement, FBottomExact, BottomLabelRoom());
    for (double t : ticks) {
        QString label = FormatDateTime(FBottomFormat, t, SystemFormatSettings());
        // Category labels must differ; an invisible mark keeps repeats apart.
        while (used.contains(label))
            label += QChar(0x200B);
        used.insert(label);
        FBottomAxis->append(label, t);
    }
    FBottomAxis->setRange(FBottomMin, FBottomMax);
    // The view paints its grid lines from the same ticks, so lines and labels cannot drift apart.
    FView->SetTimeGrid(std::move(ticks), FBottomGrid);
}

int TDataChartFrame::BottomLabelRoom() const
{
    // As many labels as fit side by side at the axis's width, each with the
    // room of two characters around it; the step grows until they fit.
    const QFontMetrics metrics(FBottomAxis->labelsFont());
    // The end of the range in the current format stands for the width of a label. With a plot of
    // 800 pixels and 64 for a label with its margin, 12 labels fit; the result is held between 2
    // and 60.
    const int label = metrics.horizontalAdvance(FormatDateTime(FBottomFormat, FBottomMax, SystemFormatSettings())) +
                      2 * metrics.averageCharWidth();
    int width = static_cast<int>(FChart->plotArea().width());
    // Before the first layout the plot has no width, and the width of the view takes its place.
    if (width <= 0)
        width = FView->width();
    return std::clamp(width / std::max(1, label), 2, 60);
}

void TDataChartFrame::ApplyBottomAxis()
{
    // An empty, reversed or NaN range is given one second of width from its start; the labels and
    // pixel mappings that follow need a positive span.
    if (!(FBottomMax > FBottomMin))
        FBottomMax = FBottomMin + OneSecond;
    UpdateBottomLabels();
    // The view computes pixels from its own copy of the range, so each change has to be passed on,
    // or clicks and cursor would miss the lines.
    FView->SetTimeRange(FBottomMin, FBottomMax);
}

void TDataChartFrame::Redraw()
{
    // Comes first because it may still correct the end of the range, which the envelopes are then
    // built for.
    ApplyBottomAxis();
    RebuildEnvelopes();
    // A cursor row outside the data becomes NaN, which the view takes as no line.
    FView->SetCursorX(FCursorRow >= 0 && FCursorRow < FData->DataCount2() ? FData->ReadDate(FCursorRow) : NAN);
    AfterDraw();
}

void TDataChartFrame::AfterDraw()
{
    // Before the layout is done the ranges are provisional and are not passed to the history.
    if (FZoomStack && FLayoutDone)
        FZoomStack->RefreshView();
    UpdateStatistics();
}

void TDataChartFrame::ZoomCalculations(double ATimeInterval)
{
    // A step chosen from the grid menu stays at any zoom; only automatic mode lets the span
    // decide.
    if (!FVerticalGridAuto)
        return;
    const TTimeLabelStep step = TimeLabelStep(ATimeInterval);
    FBottomFormat = step.Format;
    FBottomIncrement = step.Increment;
}

void TDataChartFrame::ArrangeVerticalAxes()
{
    // Axes without a shown series take no room.
    for (QValueAxis* axis : FAxes) {
        // An axis can serve several series and stays visible as long as one of them is shown.
        bool shown = false;
        for (QLineSeries* s : FSeries)
            shown = shown || (s->isVisible() && s->attachedAxes().contains(axis));
        axis->setVisible(shown);
    }
}

void TDataChartFrame::AutoScaleVerticalAxes()
{
    const int rows = FData->DataCount2();
    if (rows <= 0)
        return;
    int first, last;
    const auto& x = FData->XValue();
    // Only the rows inside the visible time range count, so after a zoom the axes are fitted to
    // what can be seen.
    TimeWindowRows(std::span<const double>(x.data(), x.size()), rows, FBottomMin, FBottomMax, first, last);
    first = std::max(first, 0);
    last = std::min(last, rows - 1);
    // No row lies in the visible range; the axes keep their scale.
    if (first > last)
        return;
    const size_t n = static_cast<size_t>(last - first + 1);
    std::vector<TAutoScaleSeries> series;
    for (size_t i = 0; i < FSeries.size(); ++i) {
        const int s = static_cast<int>(i);
        int axis = s < FData->SeriesInfoCount() ? FData->GetSeries(s).FAxisID : 0;
        if (axis < 0 || axis >= static_cast<int>(FAxes.size()))
            axis = 0;
        // All three columns start at the first visible row, so row 0 of the null test is the same
        // row as X[0] and Y[0]. The pointer is valid only while the data set stays unchanged,
        // which holds for the call below.
        const uint8_t* nulls = FData->Nulls(s).data() + first;
        TAutoScaleSeries a;
        a.X = std::span<const double>(x.data() + first, n);
        a.Y = std::span<const double>(FData->YValue(s).data() + first, n);
        a.IsNull = [nulls](qsizetype r) { return nulls[r] != 0; };
        a.Active = FSeries[i]->isVisible();
        a.AxisId = axis;
        series.push_back(std::move(a));
    }
    // The leading :: calls the free function; without it the name would mean this method.
    for (const TAxisMinMax& r : ::AutoScaleVerticalAxes(series, FBottomMin, FBottomMax)) {
        if (r.Axis < 0 || r.Axis >= static_cast<int>(FAxes.size()))
            continue;
        double lo = r.Min, hi = r.Max;
        PadRange(lo, hi);
        // This also ends the automatic mode of the axis, so later rows no longer move it through
        // ApplyAutomaticAxes until the flags are set again, as an undone zoom does.
        SetCustomAxisMinMax(r.Axis, lo, hi);
    }
}

// ---- Axes (zoom history) -------------------------------------------------------

double TDataChartFrame::AxisMin(TStandardAxis AAxis) const
{
    // Only the bottom axis has a range among the standard axes; the others answer 0, and
    // SetAxisMinMax ignores them.
    return AAxis == Bottom ? FBottomMin : 0;
}

double TDataChartFrame::AxisMax(TStandardAxis AAxis) const
{
    return AAxis == Bottom ? FBottomMax : 0;
}

void TDataChartFrame::SetAxisMinMax(TStandardAxis AAxis, double AMin, double AMax)
{
    if (AAxis != Bottom)
        return;
    FBottomMin = AMin;
    FBottomMax = AMax;
    // A range set from outside counts as fixed, so a later load does not overwrite it. Nothing is
    // drawn here; SetBottomRange is the variant that also redraws.
    FBottomAutoMin = FBottomAutoMax = false;
}

double TDataChartFrame::CustomAxisMin(int AIndex) const
{
    return FAxes.at(static_cast<size_t>(AIndex))->min();
}

double TDataChartFrame::CustomAxisMax(int AIndex) const
{
    return FAxes.at(static_cast<size_t>(AIndex))->max();
}

void TDataChartFrame::SetCustomAxisMinMax(int AIndex, double AMin, double AMax)
{
    const size_t k = static_cast<size_t>(AIndex);
    // A negative index turns into a very large unsigned number, so this one test covers both ends.
    // The two getters above throw on a bad index instead.
    if (k >= FAxes.size())
        return;
    FAxes[k]->setRange(AMin, AMax);
    FAxisAutoMin[k] = FAxisAutoMax[k] = false;
}

void TDataChartFrame::SetBottomRange(double AMin, double AMax)
{
    SetAxisMinMax(Bottom, AMin, AMax);
    Redraw();
}

QString TDataChartFrame::BottomTitle() const
{
    return FBottomAxis->titleText();
}

// ---- Zoom -----------------------------------------------------------------------

void TDataChartFrame::DataChartZoom(const QRectF& ARect)
{
    // Both edges are turned into times before a range is changed, since the mapping depends on the
    // range still shown.
    const double lo0 = FView->TimeAtPixel(ARect.left());
    const double hi0 = FView->TimeAtPixel(ARect.right());
    double lo = lo0, hi = hi0;
    const auto& x = FData->XValue();
    // The times are moved in place to those of data points, so the zoomed range begins and ends at
    // measured rows.
    SnapRangeToPoints(std::span<const double>(x.data(), x.size()), FData->DataCount2(), lo, hi);
    FBottomMin = lo;
    FBottomMax = hi;
    FBottomAutoMin = FBottomAutoMax = false;

    FCursorActive = false;
    FView->SetCursorActive(false);
    const QRectF plot = FView->mapFromScene(FChart->mapToScene(FChart->plotArea())).boundingRect();
    for (size_t k = 0; k < FAxes.size(); ++k) {
        double amin = FAxes[k]->min(), amax = FAxes[k]->max();
        // The same pixel band is applied to each axis in its own units, starting from its present
        // range; reversed axes run the other way.
        RectangleValueRange(ARect.top(), ARect.bottom(), plot.top(), plot.bottom(), FAxes[k]->isReverse(), amin, amax);
        SetCustomAxisMinMax(static_cast<int>(k), amin, amax);
    }
    // PushView is given no range, so the time axis and the vertical axes must have their new
    // values before it is called.
    ApplyBottomAxis();
    if (FZoomStack)
        FZoomStack->PushView();
    UpdateZoomButtons();

    const int rows = FData->DataCount2();
    if (rows > 0) {
        // A cursor that is still inside the zoomed range keeps its row; otherwise it goes to the
        // row nearest the middle.
        const double cx = FCursorRow >= 0 && FCursorRow < rows ? FData->ReadDate(FCursorRow) : NAN;
        if (std::isnan(cx) || cx < FBottomMin || cx > FBottomMax)
            SetCursorRow(NearestRow((FBottomMin + FBottomMax) / 2));
        else
            SetCursorRow(NearestRow(cx));
    }
    FCursorActive = true;
    FView->SetCursorActive(true);
    Redraw();
    UpdateStatistics();
    ArrangeVerticalAxes();
    emit ZoomChanged();
}

void TDataChartFrame::ZoomInBtnClick()
{
    if (!FZoomStack)
        return;
    // Zooming in asks for the index itself and zooming out for the index less two. At index 3
    // these are 3 and 1, the neighbours on either side of the view shown.
    FZoomStack->PopView(FZoomStack->GetViewIndex());
    UpdateZoomButtons();
    Redraw();
    emit ZoomChanged();
}

void TDataChartFrame::ZoomOutBtnClick()
{
    if (!FZoomStack)
        return;
    FZoomStack->PopView(FZoomStack->GetViewIndex() - 2);
    UpdateZoomButtons();
    Redraw();
    emit ZoomChanged();
}

void TDataChartFrame::UpdateZoomButtons()
{
    QAction* out = Action(QStringLiteral("ZoomOutBtn"));
    QAction* in = Action(QStringLiteral("ZoomInBtn"));
    // An online graph keeps both buttons off, whatever the history holds.
    if (FKind == kWindow && IsOnLineGraph) {
        out->setEnabled(false);
        in->setEnabled(false);
        return;
    }
    if (!FZoomStack)
        return;
    out->setEnabled(FZoomStack->CanZoomOut());
    in->setEnabled(FZoomStack->CanZoomIn());
}

void TDataChartFrame::DataChartUndoZoom()
{
    // Done before the flags below are set: restoring a view goes through the setters, which mark
    // the ranges as fixed.
    if (FZoomStack)
        FZoomStack->PopView(0);
    QAction* points = Action(QStringLiteral("PointsBtn"));
    points->setChecked(false);
    // setChecked does not emit triggered, so the handler that removes the markers is called by
    // hand.
    PointsBtnClick();
    FBottomAutoMin = FBottomAutoMax = true;
    std::fill(FAxisAutoMin.begin(), FAxisAutoMin.end(), true);
    std::fill(FAxisAutoMax.begin(), FAxisAutoMax.end(), true);
    // Brings the time axis back to the whole page. The vertical scaling further down needs this,
    // as it looks only at rows inside the time range.
    ApplyAutomaticAxes();
    UpdateZoomButtons();
    ArrangeVerticalAxes();
    AutoScaleVerticalAxes();
    // In a window of its own the next load fits the vertical axes once more, so that rows arriving
    // after the undo are covered too.
    if (FKind == kWindow)
        RescaleOnNextLoad() = true;
    Redraw();
    emit ZoomChanged();
}

void TDataChartFrame::DataChartMouseWheel(bool AForward)
{
    double lo = FBottomMin, hi = FBottomMax;
    // Only the time range changes; the vertical axes keep their scale. No view is pushed, so a
    // turn of the wheel adds no step to the history.
    WheelZoomRange(lo, hi, AForward);
    FBottomMin = lo;
    FBottomMax = hi;
    FBottomAutoMin = FBottomAutoMax = false;
    Redraw();
    DataChartScroll();
}

void TDataChartFrame::ScrollByPixels(double ADx, double ADy)
{
    const QRectF plot = FChart->plotArea();
    if (plot.width() <= 0 || plot.height() <= 0)
        return;
    // The content follows the mouse: with a plot 500 pixels wide and a span of 10, a drag of 50 to
    // the right shifts the range by -1, and earlier times come in.
    const double dt = -ADx / plot.width() * (FBottomMax - FBottomMin);
    FBottomMin += dt;
    FBottomMax += dt;
    FBottomAutoMin = FBottomAutoMax = false;
    for (size_t k = 0; k < FAxes.size(); ++k) {
        QValueAxis* axis = FAxes[k];
        // Pixels grow downwards, values upwards. On a plot 200 high with an axis from 0 to 100, a
        // drag of 20 down gives 10 to 110, so the lines move down with the mouse.
        double dv = ADy / plot.height() * (axis->max() - axis->min());
        if (axis->isReverse())
            dv = -dv;
        SetCustomAxisMinMax(static_cast<int>(k), axis->min() + dv, axis->max() + dv);
    }
    Redraw();
    DataChartScroll();
}

void TDataChartFrame::DataChartScroll()
{
    KeepCursorInWindow();
    ArrangeVerticalAxes();
}

void TDataChartFrame::KeepCursorInWindow()
{
    const int rows = FData->DataCount2();
    if (rows <= 0)
        return;
    // A missing cursor is treated like one outside the range.
    const double cx = FCursorRow >= 0 && FCursorRow < rows ? FData->ReadDate(FCursorRow) : NAN;
    if (std::isnan(cx) || cx < FBottomMin || cx > FBottomMax) {
        // When the range holds no row, the nearest one lies outside, and selecting it may move the
        // range to that row. That path comes back to this method, finds the cursor inside, and
        // ends.
        SetCursorRow(NearestRow((FBottomMin + FBottomMax) / 2));
        FCursorActive = true;
        FView->SetCursorActive(true);
    }
}

void TDataChartFrame::ToolButton1Click()
{
    // Fits the vertical axes to the visible rows; the time range stays as it is.
    AutoScaleVerticalAxes();
    Redraw();
}

// ---- Chart editor and pages -----------------------------------------------------

void TDataChartFrame::EditBtnClick()
{
    Redraw();
    FView->viewport()->update();
    TChartEditor::Execute(*this, FKind == kFrame);
    ApplyPagedState();
    // The table keeps the keyboard of a paged chart.
    if (ChartIsPaged(FMaxPointsPerPage))
        FGrid->setFocus();
}

void TDataChartFrame::ApplyPagedState()
{
    // A paged chart is read page by page: the row navigator and the cursor
    // rest, whatever set the pages (the editor, a template).
    const bool paged = ChartIsPaged(FMaxPointsPerPage);
    // The navigator is a local of BuildControls without a member, so it is found by its object
    // name.
    if (QWidget* nav = findChild<QWidget*>(QStringLiteral("GridNavigator")))
        nav->setEnabled(!paged);
    FCursorActive = !paged;
    FView->SetCursorActive(!paged);
}

int TDataChartFrame::PageCount() const
{
    return ChartPageCount(FData->DataCount2(), FMaxPointsPerPage);
}

void TDataChartFrame::UpdatePageNavigator()
{
    // Larger pages or fewer rows can leave the current page beyond the last one, so it is brought
    // back into range before it is shown.
    FPage = ClampChartPage(FPage, FData->DataCount2(), FMaxPointsPerPage);
    FPageNav->SetPages(FPage, PageCount());
}

void TDataChartFrame::SetMaxPointsPerPage(int APoints)
{
    // A negative number means the same as 0.
    APoints = std::max(0, APoints);
    // An unchanged number leaves the ranges alone; otherwise confirming the same setting would
    // throw away a zoom.
    if (APoints == FMaxPointsPerPage)
        return;
    FMaxPointsPerPage = APoints;
    UpdatePageNavigator();
    ApplyPagedState();
    // The time axis follows the page.
    FBottomAutoMin = FBottomAutoMax = true;
    ApplyAutomaticAxes();
}

void TDataChartFrame::ChartPNavButtonClicked(TPageStep AStep)
{
    // The page is set before the zoom is undone, because the automatic time range is taken from
    // the rows of the current page.
    FPage = StepChartPage(FPage, PageCount(), AStep);
    UpdatePageNavigator();
    // The new page is shown whole, as after an undone zoom.
    DataChartUndoZoom();
}

const TDataOld& TDataChartFrame::EditorData() const
{
    return *FData;
}

int TDataChartFrame::SeriesDecimals(int ASeries) const
{
    // An unknown series counts as having no decimals, so callers need not test the index.
    return ASeries >= 0 && ASeries < static_cast<int>(FDecimals.size()) ? FDecimals[static_cast<size_t>(ASeries)] : 0;
}

void TDataChartFrame::SetSeriesValue(int ASeries, int ARow, double AValue)
{
    if (ASeries < 0 || ASeries >= static_cast<int>(FSeries.size()) || ARow < 0 || ARow >= FData->DataCount2())
        return;
    // The new value may replace the extreme itself: when the only 90 becomes 40, the maximum has
    // to fall, which a scan of new rows alone cannot find.
    FData->SetValue(ASeries, ARow, AValue);
    // The extremes are found again over all rows.
    FExtremesRows = 0;
    UpdateSeriesExtremes();
    const QModelIndex cell = FModel->index(ARow, 3 + ASeries);
    // Only this cell is announced as changed. A reload of the model would make the table walk
    // through its rows again.
    emit FModel->dataChanged(cell, cell);
    ApplyAutomaticAxes();
    Redraw();
}

// ---- Grid menus -----------------------------------------------------------------

void TDataChartFrame::VerticalPopupItemClick(int ATag)
{
    QAction* vert = Action(QStringLiteral("VertGridBtn"));
    vert->setChecked(false);
    // The state of the previous choice is cleared first; the branches below then set only what
    // differs.
    FBottomExact = false;
    FVerticalGridAuto = false;
    FVerticalGridTag = ATag;
    for (QAction* a : FVerticalPopup->actions())
        a->setChecked(a->data().toInt() == ATag);
    if (ATag == vgOff) {
        // "Off" removes the lines but keeps the labels automatic, so they still follow the zoom.
        FVerticalGridAuto = true;
        FBottomGrid = false;
    } else if (ATag == vgAuto) {
        FVerticalGridAuto = true;
        ZoomCalculations(FBottomMax - FBottomMin);
        vert->setChecked(true);
        FBottomGrid = true;
    } else {
        bool ok = false;
        const TVerticalGridStep step = VerticalGridStep(ATag, ok);
        // If the tag has no step, the format and increment in use stay.
        if (ok) {
            FBottomFormat = step.Step.Format;
            FBottomIncrement = step.Step.Increment;
            FBottomExact = step.ExactDateTime;
        }
        vert->setChecked(true);
        FBottomGrid = true;
    }
    Redraw();
}

void TDataChartFrame::HorizontalPopupPopup()
{
    // Rebuilt at each opening, because the items depend on which series are visible at that
    // moment.
    FHorizontalPopup->clear();
    QAction* off = FHorizontalPopup->addAction(QStringLiteral("Off"));
    off->setCheckable(true);
    off->setChecked(StatSeriesNr == -1);
    connect(off, &QAction::triggered, this, [this] { HorizontalPopupItemClick(0); });
    for (size_t i = 0; i < FSeries.size(); ++i) {
        if (!FSeries[i]->isVisible())
            continue;
        QAction* a = FHorizontalPopup->addAction(FSeries[i]->name());
        a->setCheckable(true);
        a->setChecked(static_cast<int>(i) == StatSeriesNr);
        // Tags are shifted by one to leave 0 for "Off". Series 2 has tag 3, and "Off" becomes -1
        // in StatSeriesNr.
        const int tag = static_cast<int>(i) + 1;
        connect(a, &QAction::triggered, this, [this, tag] { HorizontalPopupItemClick(tag); });
    }
}

void TDataChartFrame::HorizontalPopupItemClick(int ATag)
{
    QAction* horiz = Action(QStringLiteral("HorizGridBtn"));
    horiz->setChecked(false);
    // The lines of the former choice are removed first, so this menu leaves the grid of one axis
    // at most.
    for (QValueAxis* axis : FAxes)
        axis->setGridLineVisible(false);
    StatSeriesNr = ATag - 1;
    if (ATag == 0)
        return;
    horiz->setChecked(true);
    if (StatSeriesNr >= 0 && StatSeriesNr < static_cast<int>(FSeries.size())) {
        QLineSeries* s = FSeries[static_cast<size_t>(StatSeriesNr)];
        for (QAbstractAxis* axis : s->attachedAxes()) {
            auto* v = qobject_cast<QValueAxis*>(axis);
            if (!v || axis->orientation() != Qt::Vertical)
                continue;
            // An axis can be shared by several series; the colour of the chosen one shows whose
            // grid it is.
            QPen pen(s->pen().color());
            pen.setStyle(Qt::DotLine);
            v->setGridLinePen(pen);
            v->setGridLineVisible(true);
        }
    }
    UpdateStatistics();
}

// ---- Statistics -----------------------------------------------------------------

void TDataChartFrame::UpdateStatistics()
{
    // The series chosen in the horizontal grid menu is used while it is visible, otherwise the
    // first visible one. Hiding the chosen series therefore moves the statistics without changing
    // the choice.
    int chosen = -1;
    if (StatSeriesNr >= 0 && StatSeriesNr < static_cast<int>(FSeries.size()) &&
        FSeries[static_cast<size_t>(StatSeriesNr)]->isVisible()) {
        chosen = StatSeriesNr;
    } else {
        for (size_t i = 0; i < FSeries.size() && chosen < 0; ++i)
            if (FSeries[i]->isVisible())
                chosen = static_cast<int>(i);
    }
    const auto& x = FData->XValue();
    const std::span<const double> xs(x.data(), x.size());
    // With no series visible, the texts are made from empty statistics, and the caption is
    // replaced as well.
    if (chosen < 0) {
        const TStatisticsTexts reset = StatisticsTexts({}, xs, xs, QString(), 0, FBottomFormat, SystemFormatSettings());
        FStatBox->setTitle(reset.Caption);
        FMaxLabel->setText(reset.Max);
        FMinLabel->setText(reset.Min);
        FAveLabel->setText(reset.Average);
        return;
    }
    const auto& y = FData->YValue(chosen);
    const auto& nulls = FData->Nulls(chosen);
    const std::span<const double> ys(y.data(), y.size());
    // Counts the rows between the ends of the visible range, so the numbers change with zoom and
    // scroll.
    const TWindowStatistics stats = TimeWindowStatistics(xs, ys, std::span<const uint8_t>(nulls.data(), nulls.size()),
                                                         FData->DataCount2(), FBottomMin, FBottomMax);
    const TStatisticsTexts texts =
        StatisticsTexts(stats, xs, ys, FSeries[static_cast<size_t>(chosen)]->name(),
                        FDecimals[static_cast<size_t>(chosen)], FBottomFormat, SystemFormatSettings());
    // Without values the caption stays as it was.
    if (stats.Count > 0)
        FStatBox->setTitle(texts.Caption);
    FMaxLabel->setText(texts.Max);
    FMinLabel->setText(texts.Min);
    FAveLabel->setText(texts.Average);
}

// ---- Cursor and table -----------------------------------------------------------

int TDataChartFrame::NearestRow(double AX) const
{
    const int rows = FData->DataCount2();
    // -1 means that there is no row to go to; SetCursorRow ignores it.
    if (rows <= 0 || std::isnan(AX))
        return -1;
    const auto& x = FData->XValue();
    // The binary search needs ascending times. For times 10, 20, 30 and AX 14 it finds index 1; 14
    // is 4 away from 10 and 6 from 20, so the result is row 0. At 15, halfway, the earlier row
    // wins.
    const int i = static_cast<int>(std::lower_bound(x.begin(), x.begin() + rows, AX) - x.begin());
    if (i <= 0)
        return 0;
    if (i >= rows)
        return rows - 1;
    return (AX - x[static_cast<size_t>(i - 1)] <= x[static_cast<size_t>(i)] - AX) ? i - 1 : i;
}

bool TDataChartFrame::CursorActive() const
{
    return FCursorActive;
}

void TDataChartFrame::SetCursorRow(int ARow)
{
    if (ARow < 0 || ARow >= FData->DataCount2())
        return;
    FCursorRow = ARow;
    FView->SetCursorX(FData->ReadDate(ARow));
    // While the table is the one that moves the cursor, the way back to the table is cut.
    if (!FInCursorMove)
        CursorMovedTo(ARow);
}

void TDataChartFrame::CursorMovedTo(int ARow)
{
    if (ARow >= 0)
        DrawGrid1SelectCell(ARow + 1);
}

int TDataChartFrame::CurrentGridRow() const
{
    // Turns the model's row, counted from 0, into a grid row counted from 1, as the methods here
    // take it.
    return FModel->CurrentRow() + 1;
}

void TDataChartFrame::ScrollGridTo(int AModelRow)
{
    // The header counts as row 0 in this calculation, so one row is added to the position, the
    // height and the row count, and taken off the result again. The scroll bar then counts whole
    // rows, as the table scrolls by item.
    const int top = CenteredTopRow(AModelRow + 1, FGrid->viewport()->height() + kGridRowHeight, kGridRowHeight,
                                   FModel->rowCount() + 1);
    FGrid->verticalScrollBar()->setValue(top - 1);
}

void TDataChartFrame::DrawGrid1SelectCell(int ARow)
{
    // Also ends the circle through the view's selection: a call for the row that is already
    // current does nothing.
    if (ARow < 1 || ARow == CurrentGridRow())
        return;
    const int modelRow = ARow - 1;
    // Must be set before the view is touched. setCurrentIndex emits currentRowChanged, which leads
    // back to this method, and the test at its top then finds the row already current.
    FModel->SetCurrentRow(modelRow);
    if (modelRow < FModel->rowCount()) {
        const QModelIndex index = FModel->index(modelRow, 1);
        if (FGrid->currentIndex().row() != modelRow)
            FGrid->setCurrentIndex(index);
        FGrid->selectRow(modelRow);
    }
    // With the focus in the table the user is moving there, and centring the row would pull it
    // from under the mouse.
    if (!FGrid->hasFocus())
        ScrollGridTo(modelRow);
    FGrid->viewport()->update();
    // Without a data row behind it there is no time at which to place the cursor.
    if (modelRow >= FData->DataCount2())
        return;
    // Between these two lines SetCursorRow moves the line in the chart without selecting the row a
    // second time.
    FInCursorMove = true;
    SetCursorRow(modelRow);
    FInCursorMove = false;
    const double x = FData->ReadDate(modelRow);
    // The chosen row lies outside the visible time, so the range is moved to it and no longer
    // counts as automatic.
    if (x < FBottomMin || x > FBottomMax) {
        double lo = FBottomMin, hi = FBottomMax;
        CentreRangeOn(x, lo, hi);
        FBottomMin = lo;
        FBottomMax = hi;
        FBottomAutoMin = FBottomAutoMax = false;
        Redraw();
        DataChartScroll();
    }
}

void TDataChartFrame::NavigationFirstExecute()
{
    DrawGrid1SelectCell(1);
}

void TDataChartFrame::NavigationPriorExecute()
{
    // The first row is the end; going back from it does nothing.
    if (CurrentGridRow() > 1)
        DrawGrid1SelectCell(CurrentGridRow() - 1);
}

void TDataChartFrame::NavigationNextExecute()
{
    if (CurrentGridRow() < FModel->rowCount())
        DrawGrid1SelectCell(CurrentGridRow() + 1);
}

void TDataChartFrame::NavigationLastExecute()
{
    // An empty table gives row 0, which DrawGrid1SelectCell rejects.
    DrawGrid1SelectCell(FModel->rowCount());
}

QList<QPointF> TDataChartFrame::SeriesPoints(int AIndex) const
{
    // Returns the reduced points drawn for the current range, not the rows of the data set. For a
    // hidden series they may belong to an earlier range. An unknown index throws.
    return FEnvelopes.at(static_cast<size_t>(AIndex));
}

// ---- Table widths ---------------------------------------------------------------

int TDataChartFrame::ColumnWidth(int AColumn) const
{
    // A hidden column counts as width 0, which is how the other methods here test for it.
    return FGrid->isColumnHidden(AColumn) ? 0 : FGrid->columnWidth(AColumn);
}

int TDataChartFrame::FullTableWidth() const
{
    // With columns of 12, 50 and 110 and two series of 60 and 70 there are five columns: 50 + 110
    // + 5 + 40 = 205, plus 130 for the series and 12 for column 0, makes 347.
    int width = ColumnWidth(1) + ColumnWidth(2) + FModel->columnCount() + 40;
    for (size_t i = 0; i < FColumnWitdh.size(); ++i)
        if (ColumnWidth(3 + static_cast<int>(i)) > 0)
            width += FColumnWitdh[i];
    return width + ColumnWidth(0);
}

void TDataChartFrame::UpdateTableLimit()
{
    // The panel is never wider than the table.
    FTablePanel->setMaximumWidth(std::max(1, FullTableWidth()));
}

void TDataChartFrame::SetTablePanelWidth(int AWidth)
{
    // The old maximum may be smaller than the width asked for, and the splitter would then cut the
    // panel to it.
    UpdateTableLimit();
    AWidth = std::clamp(AWidth, 1, std::max(1, FullTableWidth()));
    // At least 50 pixels, the minimum width of the chart view, are left beside the table. In a
    // splitter of 900 with a handle of 5, a table of 347 leaves 548 for the chart.
    const int total = std::max(FSplitter->width() - FSplitter->handleWidth(), AWidth + 50);
    FSplitter->setSizes({total - AWidth, AWidth});
}

void TDataChartFrame::SetTableMode(int AMode)
{
    // The button of the mode in force is disabled. The mode also tells later code whether new rows
    // or columns should resize the panel.
    FTableMode = AMode;
    Action(QStringLiteral("TableFullBtn"))->setEnabled(AMode != kTableFull);
    Action(QStringLiteral("TableUserBtn"))->setEnabled(AMode != kTablePartial);
    Action(QStringLiteral("TableHideBtn"))->setEnabled(AMode != kTableHidden);
}

void TDataChartFrame::TableFullBtnClick()
{
    SetTablePanelWidth(FullTableWidth());
    SetTableMode(kTableFull);
}

void TDataChartFrame::TableUserBtnClick()
{
    // Returns to the width the user last dragged, or to the initial one.
    SetTablePanelWidth(FTableTag);
    SetTableMode(kTablePartial);
}

void TDataChartFrame::TableHideBtnClick()
{
    SetTablePanelWidth(1);
    SetTableMode(kTableHidden);
}

void TDataChartFrame::ShrinkTableToContent()
{
    // After a column is hidden the panel would show an empty strip; it is narrowed to the columns
    // left, but never widened here.
    UpdateTableLimit();
    if (FTablePanel->width() > FullTableWidth())
        SetTablePanelWidth(FullTableWidth());
}

void TDataChartFrame::ColumnPopPopup(const QPoint& AGlobal)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ColumnPop"));
    // Starts at 1, so column 0 is not offered and cannot be hidden from this menu.
    for (int c = 1; c < FModel->columnCount(); ++c) {
        const QString caption = c == 1 ? QStringLiteral("Number") : c == 2 ? QStringLiteral("Time") : FHeader.value(c - 3);
        QAction* a = menu.addAction(caption);
        a->setCheckable(true);
        a->setChecked(ColumnWidth(c) > 0);
        connect(a, &QAction::triggered, this, [this, c] { ColumnPopItemClick(c); });
    }
    // The menu is a local object, so it is run modally; it would be gone before a click if it were
    // only shown.
    menu.exec(AGlobal);
}

void TDataChartFrame::ColumnPopItemClick(int AColumn)
{
    // A column of width zero counts as hidden, so choosing it brings it back.
    const bool show = ColumnWidth(AColumn) <= 0;
    if (!show) {
        FGrid->setColumnHidden(AColumn, true);
        ShrinkTableToContent();
        return;
    }
    FGrid->setColumnHidden(AColumn, false);
    int natural = FColumnWitdh.empty() ? kDefaultColumnWidth : FColumnWitdh[0];
    if (AColumn == 1)
        natural = std::max(50, QFontMetrics(FGrid->font()).horizontalAdvance(QStringLiteral("Number")) + 5 + 8);
    else if (AColumn == 2)
        natural = std::max(110, QFontMetrics(FGrid->font()).horizontalAdvance(FModel->CellText(0, 2)) + 5 + 8);
    else
        natural = FColumnWitdh[static_cast<size_t>(AColumn - 3)];
    FGrid->setColumnWidth(AColumn, natural);
    // The stored or measured width may be too small for texts that came while the column was
    // hidden.
    WidenColumnsToFit();
    // The panel is fitted again according to its mode. A hidden table stays hidden even though one
    // of its columns was switched on.
    if (FTableMode == kTablePartial)
        SetTablePanelWidth(FTableTag);
    else if (FTableMode == kTableFull)
        SetTablePanelWidth(FullTableWidth());
}

// ---- Series list and markers ----------------------------------------------------

void TDataChartFrame::SeriesBtnClick()
{
    QStringList titles;
    std::vector<bool> active;
    for (QLineSeries* s : FSeries) {
        titles.append(s->name());
        active.push_back(s->isVisible());
    }
    // The callback switches a series in the chart at once, while the dialog is still open. The
    // table columns are changed only after it is accepted.
    TActiveSeriesListForm form(this, titles, active, [this](int AIndex, bool AOn) {
        if (AIndex < 0 || AIndex >= static_cast<int>(FSeries.size()))
            return;
        FSeries[static_cast<size_t>(AIndex)]->setVisible(AOn);
        ArrangeVerticalAxes();
        Redraw();
    });
    if (form.ShowModal() == QDialog::Accepted) {
        // When locked, the table shows just the columns of visible series; otherwise it shows all
        // series columns, including those hidden earlier through the column menu.
        const bool lock = form.LockColumnsChk->isChecked();
        for (size_t i = 0; i < FSeries.size(); ++i) {
            const int column = 3 + static_cast<int>(i);
            if (FSeries[i]->isVisible())
                ChooseCursorSeries(static_cast<int>(i));
            const bool show = !lock || FSeries[i]->isVisible();
            FGrid->setColumnHidden(column, !show);
            if (show)
                FGrid->setColumnWidth(column, FColumnWitdh[i]);
        }
        UpdateTableLimit();
        // Fewer columns may make the table narrower than the remembered width, so the smaller of
        // the two is used.
        if (FTableMode == kTablePartial)
            SetTablePanelWidth(std::min(FTableTag, FullTableWidth()));
        else if (FTableMode == kTableFull)
            SetTablePanelWidth(FullTableWidth());
    }
    ArrangeVerticalAxes();
}

void TDataChartFrame::ChooseCursorSeries(int ASeries)
{
    // All series share the time stamps: the cursor keeps its row.
    FCursorSeries = ASeries;
}

// The envelopes do not depend on the markers, so handing the lines over again with the button's
// new state is enough.
void TDataChartFrame::PointsBtnClick()
{
    // The markers are drawn with the lines.
    UpdateEnvelopeItem();
}

// ---- Titles and axes ------------------------------------------------------------

void TDataChartFrame::DataChartClickTitle()
{
    QString value = FTitleLines.value(0);
    // The text is edited in place; a cancelled query returns false and leaves the title as it was.
    if (!ChartInputQuery()(this, QStringLiteral("Chart Title"), QStringLiteral("Enter New Chart Title:"), value))
        return;
    // Only the first line changes; the subtitle is joined to it again. The new title lives in this
    // frame, and the data set keeps its own caption.
    FTitleLines[0] = value;
    FChart->setTitle(FTitleLines.at(0).toHtmlEscaped() + QStringLiteral("<br>") + FTitleLines.at(1).toHtmlEscaped());
}

int TDataChartFrame::AxisAtPixel(double APixelX) const
{
    // The vertical axes stand side by side right of the plot, the first
    // nearest; each is as wide as its labels and title.
    const QRectF plot = FView->mapFromScene(FChart->mapToScene(FChart->plotArea())).boundingRect();
    // The width of each visible axis is estimated from its fonts and the texts of its two ends.
    // With the plot ending at 600 and a first axis 70 wide, 600 to 669 belongs to it and the next
    // axis starts at 670.
    double left = plot.right();
    int last = -1;
    for (size_t k = 0; k < FAxes.size(); ++k) {
        QValueAxis* axis = FAxes[k];
        if (!axis->isVisible())
            continue;
        const QFontMetrics labels(axis->labelsFont());
        const QFontMetrics title(axis->titleFont());
        const int width = std::max(labels.horizontalAdvance(QString::number(axis->min(), 'f', 2)),
                                   labels.horizontalAdvance(QString::number(axis->max(), 'f', 2))) +
                          title.height() + 20;
        if (APixelX >= left && APixelX < left + width)
            return static_cast<int>(k);
        left += width;
        last = static_cast<int>(k);
    }
    // A click beyond the estimated widths goes to the last visible axis, so a small error in the
    // estimate does not lose it. The result is -1 only when no axis is visible.
    return last;
}

void TDataChartFrame::DataChartClickAxis(int AAxis)
{
    TAxisSettings s;
    // A negative number stands for the time axis, whose range and flags are kept in this frame and
    // not in a QValueAxis.
    if (AAxis < 0) {
        s.IsDateTime = true;
        // The common switch is on only when both ends are automatic.
        s.Automatic = FBottomAutoMin && FBottomAutoMax;
        s.AutoMin = FBottomAutoMin;
        s.AutoMax = FBottomAutoMax;
        s.Min = FBottomMin;
        s.Max = FBottomMax;
        s.Grid = FBottomGrid;
    } else {
        QValueAxis* axis = FAxes.at(static_cast<size_t>(AAxis));
        s.Title = axis->titleText();
        s.Automatic = FAxisAutoMin[static_cast<size_t>(AAxis)] && FAxisAutoMax[static_cast<size_t>(AAxis)];
        s.AutoMin = FAxisAutoMin[static_cast<size_t>(AAxis)];
        s.AutoMax = FAxisAutoMax[static_cast<size_t>(AAxis)];
        s.Min = axis->min();
        s.Max = axis->max();
        s.Grid = axis->isGridLineVisible();
    }
    // On cancel nothing has been changed yet, since the dialog works on the copy in s.
    if (!TAxisSettingsDlg::Execute(s, false, BottomAxisPreFix))
        return;
    if (AAxis < 0) {
        FBottomAutoMin = s.AutoMin;
        FBottomAutoMax = s.AutoMax;
        // The entered value counts only for an end that is not automatic; the automatic ones are
        // set by ApplyAutomaticAxes below.
        if (!s.AutoMin)
            FBottomMin = s.Min;
        if (!s.AutoMax)
            FBottomMax = s.Max;
        FBottomGrid = s.Grid;
    } else {
        const size_t k = static_cast<size_t>(AAxis);
        QValueAxis* axis = FAxes[k];
        axis->setTitleText(s.Title);
        FAxisAutoMin[k] = s.AutoMin;
        FAxisAutoMax[k] = s.AutoMax;
        // An automatic end keeps its present value for the moment, since the flags set above let
        // ApplyAutomaticAxes replace it.
        axis->setRange(s.AutoMin ? axis->min() : s.Min, s.AutoMax ? axis->max() : s.Max);
        axis->setGridLineVisible(s.Grid);
    }
    ApplyAutomaticAxes();
    Redraw();
    if (AAxis < 0)
        KeepCursorInWindow();
}

// ---- Printing -------------------------------------------------------------------

void TDataChartFrame::PaintChart(QPainter& APainter, const QRect& APage)
{
    // Print margins in per cent of the page: 27 left and right, 15 top and
    // bottom.
    const QRect target = APage.adjusted(APage.width() * 27 / 100, APage.height() * 15 / 100,
                                        -APage.width() * 27 / 100, -APage.height() * 15 / 100);
    // A page of 1000 by 800 leaves 460 by 560 for the chart, which keeps its proportions and so
    // may fill only one direction. The view is rendered as it stands on screen, including the
    // cursor line and the grid.
    FView->render(&APainter, target, FView->viewport()->rect(), Qt::KeepAspectRatio);
}

void TDataChartFrame::PrintTo(QPrinter& APrinter)
{
    // The painter starts the print job here and ends it when it is destroyed at the end of the
    // method.
    QPainter painter(&APrinter);
    PaintChart(painter, painter.viewport());
}

void TDataChartFrame::PrintBtnClick()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("Print Preview"));
    // The preview asks for the page again when its settings change and for the real print too, so
    // PrintTo must be repeatable and leave the chart unchanged.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* APrinter) { PrintTo(*APrinter); });
    preview.exec();
}

/*
 * Edits a private copy of a chart's design and sends the whole copy to the chart after a change.
 * Prepare takes the copy, the tree's current item chooses the page through ShowPart, and the
 * controls call setters that alter FDesign and then Apply it. Data values go another way: the
 * grid's model passes typed text to SetDataValue, which writes to the chart itself. FLoading is
 * raised while code fills the controls, so that their change signals are not taken for edits.
 * FChart is borrowed, set by Prepare and dropped when Execute returns.
 */
#include "data/ui/chart_editor_dialog.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "data/data_set.h"
#include "data/ui/qt_colors.h"
#include "foundation/date_time_format.h"
#include "foundation/veltara_utils.h"

// The values of one series beside their times; the values can be edited.
class TSeriesDataModel : public QAbstractTableModel {
public:
    explicit TSeriesDataModel(QObject* AParent) : QAbstractTableModel(AParent) {}

    // Points the grid at another series, or empties it when AData is null. The reset tells the
    // view to ask for everything again, since the row count can change. The editor and data
    // pointers are only borrowed, so they must be cleared before the chart goes.
    void SetSeries(TChartEditor* AEditor, const TDataOld* AData, int ASeries, int ADecimals)
    {
        beginResetModel();
        FEditor = AEditor;
        FData = AData;
        FSeries = ASeries;
        FFormat = DecimalsToFormat(ADecimals);
        endResetModel();
    }
    void RowChanged(int ARow) { emit dataChanged(index(ARow, 1), index(ARow, 1)); }

    // A valid parent means a cell, and cells of a table have no rows below them. Without data or
    // with series -1 the grid is empty.
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override
    {
        return AParent.isValid() || !FData || FSeries < 0 ? 0 : FData->DataCount2();
    }
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override { return AParent.isValid() ? 0 : 2; }
    // Only the value column opens for typing. Whether the text is accepted is decided later, in
    // SetDataValue.
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(AIndex);
        if (AIndex.column() == 1)
            f |= Qt::ItemIsEditable;
        return f;
    }
    // Display and edit share the same text, so a cell editor opens with the value as FFormat shows
    // it.
    QVariant data(const QModelIndex& AIndex, int ARole) const override
    {
        if (!AIndex.isValid() || !FData || (ARole != Qt::DisplayRole && ARole != Qt::EditRole))
            return {};
        const int row = AIndex.row();
        if (AIndex.column() == 0)
            return FormatDateTime(QStringLiteral("ddddd tt"), FData->ReadDate(row), SystemFormatSettings());
        // A null reading gives an empty cell instead of a number.
        if (FData->IsNull(FSeries, row))
            return QString();
        return FormatFloat(FFormat, FData->ReadMeas(FSeries, row), SystemFormatSettings());
    }
    // No dataChanged is sent from here: SetDataValue calls RowChanged once the value is stored. A
    // false result leaves the old value in the cell.
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override
    {
        if (!AIndex.isValid() || AIndex.column() != 1 || ARole != Qt::EditRole || !FEditor)
            return false;
        return FEditor->SetDataValue(FSeries, AIndex.row(), AValue.toString());
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (ARole != Qt::DisplayRole)
            return {};
        // Rows count from 0 inside the model and from 1 in the header, so row 0 is labelled 1.
        if (AOrientation == Qt::Vertical)
            return ASection + 1;
        return ASection == 0 ? QStringLiteral("Time") : QStringLiteral("Value");
    }

private:
    TChartEditor* FEditor = nullptr;
    const TDataOld* FData = nullptr;
    int FSeries = -1;
    QString FFormat;
};

namespace {

// The values are the indexes of the stacked pages, so the order must match the order in which the
// constructor adds them to Pages.
enum TPage { pgChart, pgTitles, pgPaging, pgSeriesList, pgSeries, pgData };

// Item data roles: the part kind and the data-set index of the series. The series list uses
// kSeriesRole too.
constexpr int kKindRole = Qt::UserRole;
constexpr int kSeriesRole = Qt::UserRole + 1;

// Maps a part to its page. The return after the switch covers a value outside the enumeration.
TPage PageOf(TChartPartKind AKind)
{
    switch (AKind) {
    case cpChart: return pgChart;
    case cpTitles: return pgTitles;
    case cpPaging: return pgPaging;
    case cpSeriesList: return pgSeriesList;
    case cpSeries: return pgSeries;
    case cpSeriesData: return pgData;
    }
    return pgChart;
}

// Adds APart and then its children, each level calling itself with the new item as parent. A null
// AParent makes a top-level item.
void AddParts(QTreeWidgetItem* AParent, QTreeWidget* ATree, const TChartPart& APart)
{
    auto* item = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(ATree);
    item->setText(0, APart.Caption);
    item->setData(0, kKindRole, static_cast<int>(APart.Kind));
    item->setData(0, kSeriesRole, APart.Series);
    for (const TChartPart& child : APart.Children)
        AddParts(item, ATree, child);
}

// Visits an item before its children, so the output reads like the expanded tree. At depth 2 a
// caption gets four blanks in front.
void Captions(const QTreeWidgetItem* AItem, int ADepth, QStringList& AOut)
{
    AOut.append(QString(2 * ADepth, QLatin1Char(' ')) + AItem->text(0));
    for (int i = 0; i < AItem->childCount(); ++i)
        Captions(AItem->child(i), ADepth + 1, AOut);
}

}  // namespace

// Builds the pages in the order of TPage and connects the controls to the public setters, so code
// calling a setter takes the same path as the user.
TChartEditor::TChartEditor(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Edit chart"));
    resize(640, 420);
    auto* main = new QVBoxLayout(this);
    auto* split = new QSplitter(Qt::Horizontal, this);
    PartsTree = new QTreeWidget(split);
    PartsTree->setHeaderHidden(true);
    PartsTree->setObjectName(QStringLiteral("PartsTree"));
    Pages = new QStackedWidget(split);
    split->addWidget(PartsTree);
    split->addWidget(Pages);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 440});
    main->addWidget(split, 1);

    // Chart: what the tree holds.
    auto* chartPage = new QLabel(QStringLiteral("Choose a part of the chart in the tree."), Pages);
    chartPage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Pages->addWidget(chartPage);

    auto* titles = new QWidget(Pages);
    auto* titlesLayout = new QFormLayout(titles);
    TitleEdit = new QLineEdit(titles);
    SubTitleEdit = new QLineEdit(titles);
    titlesLayout->addRow(QStringLiteral("Title:"), TitleEdit);
    titlesLayout->addRow(QStringLiteral("Subtitle:"), SubTitleEdit);
    Pages->addWidget(titles);
    // textEdited comes from typing only, not from setText, which is why these handlers need no
    // FLoading test.
    connect(TitleEdit, &QLineEdit::textEdited, this, [this](const QString& AText) { SetTitleLine(0, AText); });
    connect(SubTitleEdit, &QLineEdit::textEdited, this, [this](const QString& AText) { SetTitleLine(1, AText); });

    auto* paging = new QWidget(Pages);
    auto* pagingLayout = new QFormLayout(paging);
    PointsPerPageEdit = new QSpinBox(paging);
    PointsPerPageEdit->setRange(0, 1000000000);
    // A spin box shows this text at its minimum, so 0 reads as one page holding all points.
    PointsPerPageEdit->setSpecialValueText(QStringLiteral("All points on one page"));
    pagingLayout->addRow(QStringLiteral("Points per page:"), PointsPerPageEdit);
    Pages->addWidget(paging);
    // valueChanged is also sent when code sets the value, so Prepare would trigger a change here
    // without the FLoading test.
    connect(PointsPerPageEdit, &QSpinBox::valueChanged, this, [this](int AValue) {
        if (!FLoading)
            SetMaxPointsPerPage(AValue);
    });

    auto* list = new QWidget(Pages);
    auto* listLayout = new QHBoxLayout(list);
    SeriesList = new QListWidget(list);
    listLayout->addWidget(SeriesList, 1);
    auto* moveButtons = new QVBoxLayout;
    UpButton = new QPushButton(QStringLiteral("Move Up"), list);
    DownButton = new QPushButton(QStringLiteral("Move Down"), list);
    moveButtons->addWidget(UpButton);
    moveButtons->addWidget(DownButton);
    moveButtons->addStretch();
    listLayout->addLayout(moveButtons);
    Pages->addWidget(list);
    // The rows are filled in chart order, so the current row is the chart position that MoveSeries
    // expects.
    connect(UpButton, &QPushButton::clicked, this, [this] { MoveSeries(SeriesList->currentRow(), -1); });
    connect(DownButton, &QPushButton::clicked, this, [this] { MoveSeries(SeriesList->currentRow(), +1); });
    // Setting flags, check state or data on an item already in the list sends itemChanged as well,
    // hence the FLoading test. The series comes from the item because the row is a position, not a
    // data-set index.
    connect(SeriesList, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
        if (!FLoading)
            SetSeriesVisible(AItem->data(kSeriesRole).toInt(), AItem->checkState() == Qt::Checked);
    });

    auto* series = new QWidget(Pages);
    auto* seriesLayout = new QFormLayout(series);
    SeriesTitleEdit = new QLineEdit(series);
    ColorButton = new QPushButton(QStringLiteral("Colour..."), series);
    StyleCombo = new QComboBox(series);
    // The styles are added from 0 upwards, so a combo index converts directly to a TLineStyle and
    // back.
    for (int k = 0; k < kLineStyleCount; ++k)
        StyleCombo->addItem(LineStyleName(static_cast<TLineStyle>(k)));
    VisibleCheck = new QCheckBox(QStringLiteral("Visible"), series);
    seriesLayout->addRow(QStringLiteral("Title:"), SeriesTitleEdit);
    seriesLayout->addRow(QStringLiteral("Colour:"), ColorButton);
    seriesLayout->addRow(QStringLiteral("Line style:"), StyleCombo);
    seriesLayout->addRow(QString(), VisibleCheck);
    Pages->addWidget(series);
    connect(SeriesTitleEdit, &QLineEdit::textEdited, this, [this](const QString& AText) { SetSeriesTitle(FSeries, AText); });
    connect(ColorButton, &QPushButton::clicked, this, [this] { ChooseColor(); });
    // The index is -1 when the combo has no choice, which is no line style.
    connect(StyleCombo, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        if (!FLoading && AIndex >= 0)
            SetSeriesStyle(FSeries, static_cast<TLineStyle>(AIndex));
    });
    connect(VisibleCheck, &QCheckBox::toggled, this, [this](bool AOn) {
        if (!FLoading)
            SetSeriesVisible(FSeries, AOn);
    });

    DataGrid = new QTableView(Pages);
    FDataModel = new TSeriesDataModel(this);
    DataGrid->setModel(FDataModel);
    DataGrid->verticalHeader()->setDefaultSectionSize(22);
    DataGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    Pages->addWidget(DataGrid);

    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    main->addLayout(buttons);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // The current item can be null, for instance when the tree loses its items; ShowPart ignores
    // that.
    connect(PartsTree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* ACurrent) { ShowPart(ACurrent); });
}

TChartEditor* TChartEditor::Instance()
{
    // The QPointer turns null when the editor is destroyed together with its parent window, and
    // the next call then creates a new one.
    static QPointer<TChartEditor> instance;
    if (!instance)
        instance = new TChartEditor(QApplication::activeWindow());
    return instance;
}

void TChartEditor::Execute(IChartEditorTarget& AChart, bool AEditData)
{
    TChartEditor* d = Instance();
    d->Prepare(AChart, AEditData);
    // Opens where it was last closed.
    if (!d->FGeometry.isEmpty())
        d->restoreGeometry(d->FGeometry);
    d->ShowModal();
    // The chart may go away: nothing of it is kept.
    d->FChart = nullptr;
    d->FDataModel->SetSeries(nullptr, nullptr, -1, 0);
}

// Saving on hide catches the window's place however it was closed. Execute restores it at the next
// opening.
void TChartEditor::hideEvent(QHideEvent* AEvent)
{
    FGeometry = saveGeometry();
    TMasterForm::hideEvent(AEvent);
}

void TChartEditor::Prepare(IChartEditorTarget& AChart, bool AEditData)
{
    FChart = &AChart;
    FEditData = AEditData;
    FDesign = AChart.ChartDesign();
    FDesign.Order = ChartSeriesOrder(FDesign);
    while (FDesign.TitleLines.size() < 2)
        FDesign.TitleLines.append(QString());
    FSeries = -1;
    // Takes the grid off the data of a chart edited before.
    FDataModel->SetSeries(nullptr, nullptr, -1, 0);
    // Without the flag, setting the spin box would apply the design to the chart before the user
    // has changed anything.
    FLoading = true;
    TitleEdit->setText(FDesign.TitleLines.at(0));
    SubTitleEdit->setText(FDesign.TitleLines.at(1));
    PointsPerPageEdit->setValue(std::max(0, FDesign.MaxPointsPerPage));
    FLoading = false;
    RebuildTree();
    // RebuildTree keeps the part chosen last time, so the start at the chart itself has to be set
    // afterwards.
    SelectPart(cpChart);
}

// Sends the complete design, not just the part that changed. Without a chart the change stays in
// FDesign.
void TChartEditor::Apply()
{
    if (FChart)
        FChart->ApplyChartDesign(FDesign);
}

// Gives null for an index outside the design, including the -1 that means no series. The pointer
// leads into FDesign and must not be kept past a change of its series list.
TTemplateSeries* TChartEditor::Series(int ASeries)
{
    if (ASeries < 0 || ASeries >= static_cast<int>(FDesign.Series.size()))
        return nullptr;
    return &FDesign.Series[static_cast<size_t>(ASeries)];
}

// ---- Tree -----------------------------------------------------------------------

void TChartEditor::RebuildTree()
{
    // The chosen part stays chosen.
    int kind = cpChart, series = -1;
    // Read before the clear below, which deletes the items.
    if (QTreeWidgetItem* current = PartsTree->currentItem()) {
        kind = current->data(0, kKindRole).toInt();
        series = current->data(0, kSeriesRole).toInt();
    }
    {
        // Keeps the clearing and refilling from calling ShowPart. The block ends before
        // SelectPart, whose own signal has to get through.
        const QSignalBlocker block(PartsTree);
        PartsTree->clear();
        AddParts(nullptr, PartsTree, ChartEditorParts(FDesign, FEditData));
        PartsTree->expandAll();
    }
    SelectPart(static_cast<TChartPartKind>(kind), series);
}

QStringList TChartEditor::TreeCaptions() const
{
    QStringList out;
    for (int i = 0; i < PartsTree->topLevelItemCount(); ++i)
        Captions(PartsTree->topLevelItem(i), 0, out);
    return out;
}

// The series index counts only for the two kinds that exist once per series; other kinds match by
// kind alone. If the part is not in the tree, the top item is chosen instead.
void TChartEditor::SelectPart(TChartPartKind AKind, int ASeries)
{
    QTreeWidgetItemIterator it(PartsTree);
    for (; *it; ++it) {
        if ((*it)->data(0, kKindRole).toInt() == AKind &&
            ((AKind != cpSeries && AKind != cpSeriesData) || (*it)->data(0, kSeriesRole).toInt() == ASeries))
            break;
    }
    QTreeWidgetItem* item = *it ? *it : PartsTree->topLevelItem(0);
    // setCurrentItem sends no signal for the item that is already current, so its page is reloaded
    // by a direct call.
    if (PartsTree->currentItem() == item)
        ShowPart(item);
    else
        PartsTree->setCurrentItem(item);
}

// Brings up the page of the item and fills it where its content depends on the design or the
// chosen series. FSeries moves only for a series or its data, so the other pages leave the last
// series in place.
void TChartEditor::ShowPart(QTreeWidgetItem* AItem)
{
    if (!AItem)
        return;
    const auto kind = static_cast<TChartPartKind>(AItem->data(0, kKindRole).toInt());
    Pages->setCurrentIndex(PageOf(kind));
    if (kind == cpSeries || kind == cpSeriesData)
        FSeries = AItem->data(0, kSeriesRole).toInt();
    if (kind == cpSeries)
        LoadSeriesPage();
    else if (kind == cpSeriesList)
        LoadSeriesList();
    else if (kind == cpSeriesData && FChart)
        FDataModel->SetSeries(this, &FChart->EditorData(), FSeries, FChart->SeriesDecimals(FSeries));
}

// Copies the series from the design into the controls. It also runs after each change made on the
// page itself, so FLoading keeps the combo and check box from applying the same change again.
void TChartEditor::LoadSeriesPage()
{
    const TTemplateSeries* s = Series(FSeries);
    if (!s)
        return;
    FLoading = true;
    // setText would move the cursor to the end, which would disturb typing in the middle of a
    // title, so equal text is left alone.
    if (SeriesTitleEdit->text() != s->Title)
        SeriesTitleEdit->setText(s->Title);
    const QColor color = ToQColor(s->Color);
    // The caption must stay readable on the series colour: a grey of lightness 200 gets black
    // text, one of 100 gets white.
    ColorButton->setStyleSheet(QStringLiteral("background-color: %1; color: %2")
                                   .arg(color.name(), color.lightness() < 128 ? QStringLiteral("white")
                                                                              : QStringLiteral("black")));
    StyleCombo->setCurrentIndex(static_cast<int>(s->Style));
    VisibleCheck->setChecked(s->Active);
    FLoading = false;
}

// Refills the list in chart order and keeps the chosen row where it can. With row 3 chosen and two
// series left, row 1 is chosen; no choice, -1, stays no choice.
void TChartEditor::LoadSeriesList()
{
    FLoading = true;
    const int row = SeriesList->currentRow();
    SeriesList->clear();
    for (int i : ChartSeriesOrder(FDesign)) {
        const TTemplateSeries& s = FDesign.Series[static_cast<size_t>(i)];
        auto* item = new QListWidgetItem(ChartSeriesCaption(FDesign, i), SeriesList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(s.Active ? Qt::Checked : Qt::Unchecked);
        item->setData(kSeriesRole, i);
    }
    SeriesList->setCurrentRow(std::min(row, SeriesList->count() - 1));
    FLoading = false;
}

// ---- Changes --------------------------------------------------------------------

void TChartEditor::SetTitleLine(int ALine, const QString& AText)
{
    // Prepare has made sure that both lines exist; it must run before this is called.
    if (ALine < 0 || ALine > 1)
        return;
    FDesign.TitleLines[ALine] = AText;
    Apply();
}

// The setters for title, colour, style and visibility all pass through here. An unknown series
// changes nothing and is not applied. The page is reloaded only when it belongs to the changed
// series.
void TChartEditor::ChangeSeries(int ASeries, const std::function<void(TTemplateSeries&)>& AChange)
{
    TTemplateSeries* s = Series(ASeries);
    if (!s)
        return;
    AChange(*s);
    Apply();
    if (ASeries == FSeries)
        LoadSeriesPage();
}

void TChartEditor::SetSeriesTitle(int ASeries, const QString& ATitle)
{
    ChangeSeries(ASeries, [&](TTemplateSeries& S) { S.Title = ATitle; });
    // The tree is captioned with the titles.
    RebuildTree();
}

void TChartEditor::SetSeriesColor(int ASeries, TColor AColor)
{
    ChangeSeries(ASeries, [&](TTemplateSeries& S) { S.Color = AColor; });
}

void TChartEditor::ChooseColor()
{
    const TTemplateSeries* s = Series(FSeries);
    if (!s)
        return;
    const QColor chosen = QColorDialog::getColor(ToQColor(s->Color), this, QStringLiteral("Series Colour"));
    // Cancelling the colour dialog returns an invalid colour, which leaves the series as it was.
    if (chosen.isValid())
        SetSeriesColor(FSeries, FromQColor(chosen));
}

void TChartEditor::SetSeriesStyle(int ASeries, TLineStyle AStyle)
{
    ChangeSeries(ASeries, [&](TTemplateSeries& S) { S.Style = AStyle; });
}

// Serves both the check box on the series page and the check marks in the series list.
void TChartEditor::SetSeriesVisible(int ASeries, bool AVisible)
{
    ChangeSeries(ASeries, [&](TTemplateSeries& S) { S.Active = AVisible; });
}

// Positions count in chart order, so 2 with -1 moves the third series to position 1. When
// MoveChartSeries returns false, neither chart nor tree is touched.
void TChartEditor::MoveSeries(int APosition, int ADelta)
{
    if (!MoveChartSeries(FDesign, APosition, ADelta))
        return;
    Apply();
    RebuildTree();
    // The rebuild reloads the list with the old row chosen, so the choice has to follow the moved
    // series; repeated clicks then keep moving the same one.
    if (Pages->currentIndex() == pgSeriesList)
        SeriesList->setCurrentRow(APosition + ADelta);
}

// Negative counts become 0, the value shown as all points on one page.
void TChartEditor::SetMaxPointsPerPage(int APoints)
{
    FDesign.MaxPointsPerPage = std::max(0, APoints);
    Apply();
}

// Stores a typed value in the chart's data, not in the design, so no Apply follows. Editing must
// be allowed, the series and row must exist, and the text must parse; otherwise nothing is
// written.
bool TChartEditor::SetDataValue(int ASeries, int ARow, const QString& AText)
{
    double value = 0;
    if (!FEditData || !FChart || !Series(ASeries) || ARow < 0 || ARow >= FChart->EditorData().DataCount2() ||
        !ParseChartValue(AText, value, SystemFormatSettings()))
        return false;
    FChart->SetSeriesValue(ASeries, ARow, value);
    // Only the series on show needs its cell redrawn.
    if (ASeries == FSeries)
        FDataModel->RowChanged(ARow);
    return true;
}

/*
 * Lets the user edit the activity levels, the acceleration limit and, for some recorder types, the
 * EA correction. Load copies the settings into the widgets and FEditor, and Store copies them
 * back. In between, FEditor holds the levels and the grid merely displays them: each edit or
 * removal goes to FEditor first, then FillGrid redraws from it. FFilling tells those redraws apart
 * from typing by the user.
 */
#include "conversion/ui/activity_form.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "conversion/tilt_settings.h"
#include "conversion/ui/dialog_parts.h"
#include "foundation/current_logger.h"

namespace {

constexpr int GridColumns = 4;
const QColor EmptyRangeFill(255, 199, 206);
const QColor EmptyRangeText(156, 0, 6);

// Load and Store both ask this, so for a recorder type without the correction the box is hidden
// and the stored flag is left as it was.
bool HasEaCorrection()
{
    const int t = CurrentLogger().TypeNr();
    return t == 36 || t == 38 || t == 40 || t == 41 || t == 43;
}

}  // namespace

TActivityForm::TActivityForm(QWidget* parent) : TMasterForm(parent)
{
    setWindowTitle(QStringLiteral("Activity Reconvert Definition"));
    auto* layout = new QVBoxLayout(this);

    FGrid = new QTableWidget(this);
    FGrid->setColumnCount(GridColumns);
    FGrid->horizontalHeader()->hide();
    FGrid->verticalHeader()->hide();
    FGrid->setToolTip(QStringLiteral("Type the maximum value for each level\nPress the X to remove a line\n"
                                     "To add a new line write a value in the bottom row\n"
                                     "On exit incorrect values will be reordered"));
    layout->addWidget(FGrid);

    auto* eal = new QHBoxLayout;
    eal->addWidget(new QLabel(QStringLiteral("External Acceleration Limit (EAL)"), this));
    eal->addStretch();
    eal->addWidget(new QLabel(QStringLiteral("Limit (mg)"), this));
    FLimit = new QSpinBox(this);
    FLimit->setRange(0, 100000);
    eal->addWidget(FLimit);
    layout->addLayout(eal);

    FEaCorrection = new QCheckBox(QStringLiteral("Use AvgEA and MaxEA correction (0.5Hz min Fs)"), this);
    layout->addWidget(FEaCorrection);

    QPushButton* defaults =
        AddOkCancel(this, layout)->addButton(QStringLiteral("Default"), QDialogButtonBox::ResetRole);
    connect(defaults, &QPushButton::clicked, this, [this] { Button1Click(); });

    // Also fires when the program sets a cell, not just after typing; CellChanged sorts that out
    // with FFilling.
    connect(FGrid, &QTableWidget::cellChanged, this, [this](int r, int c) { CellChanged(r, c); });
    connect(FGrid, &QTableWidget::cellClicked, this, [this](int r, int c) { CellClicked(r, c); });
}

bool TActivityForm::Execute(QWidget* parent)
{
    return ExecuteForm<TActivityForm>(parent, [](TActivityForm& f) { f.Load(); },
                                      [](const TActivityForm& f) { f.Store(); });
}

void TActivityForm::Load()
{
    FLimit->setValue(TiltBoundary());
    FEditor.Load(ActivityLevels());
    FEaCorrection->setVisible(HasEaCorrection());
    FEaCorrection->setChecked(EaCorrectionOn());
    FillGrid();
}

void TActivityForm::Store() const
{
    TiltBoundary() = FLimit->value();
    FEditor.Store(ActivityLevels());
    if (HasEaCorrection())
        EaCorrectionOn() = FEaCorrection->isChecked();
}

// Changes only the dialog's own state; the settings keep their values until Store runs. The EA
// correction box is not reset.
void TActivityForm::Button1Click()
{
    FLimit->setValue(30);
    FEditor.SetDefault();
    FillGrid();
}

void TActivityForm::FillGrid()
{
    // Items are updated in place: FillGrid also runs inside the change
    // signal of the item just edited.
    FFilling = true;
    const int rows = FEditor.RowCount();
    FGrid->setRowCount(rows);
    const QColor inactive = palette().color(QPalette::Inactive, QPalette::Window);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < GridColumns; ++c) {
            QTableWidgetItem* item = FGrid->item(r, c);
            // Created once for each cell and then reused; the table takes ownership in setItem.
            if (!item) {
                item = new QTableWidgetItem;
                FGrid->setItem(r, c, item);
            }
            item->setText(FEditor.CellText(c, r));
            Qt::ItemFlags flags = Qt::ItemIsEnabled;
            if (FEditor.CellEditable(c, r))
                flags |= Qt::ItemIsSelectable | Qt::ItemIsEditable;
            item->setFlags(flags);
            QColor fill = palette().color(QPalette::Base);
            QColor text(Qt::black);
            // Row 0 and column 0 keep the base colour. From row 2 on, column 1 is white as the
            // place for typing, and the remaining cells get the inactive shade.
            if (r >= 1 && c >= 1)
                fill = c == 1 && r >= 2 ? QColor(Qt::white) : inactive;
            // Comes after the normal colouring because a marked range has to override it.
            if (c == 2 && FEditor.RangeCellMarked(r)) {
                fill = EmptyRangeFill;
                text = EmptyRangeText;
            }
            item->setBackground(fill);
            item->setForeground(text);
        }
    }
    FGrid->resizeColumnsToContents();
    for (int c = 0; c < GridColumns; ++c)
        FGrid->setColumnWidth(c, FGrid->columnWidth(c) + 5);
    // Cleared only after the last item is set; any earlier, setText would lead back into
    // CellChanged and start another fill.
    FFilling = false;
}

void TActivityForm::CellChanged(int ARow, int ACol)
{
    // Column 1 holds the level values, so changes elsewhere are ignored, as are those FillGrid
    // makes itself.
    if (FFilling || ACol != 1)
        return;
    const QTableWidgetItem* item = FGrid->item(ARow, ACol);
    FEditor.SetCellText(ARow, item ? item->text() : QString());
    // A text that is no whole number is dropped: the grid shows the levels again.
    FillGrid();
    // Rows 0 and 1 lie above the level rows, and currentRow is -1 when no cell is current. In both
    // cases the cursor goes to the first level.
    if (FGrid->currentRow() < 2)
        FGrid->setCurrentCell(2, 1);
}

void TActivityForm::CellClicked(int ARow, int ACol)
{
    // The column is tested first, so a click elsewhere never reaches RemoveRow. The grid is
    // redrawn only if a row was really removed.
    if (ACol == 0 && FEditor.RemoveRow(ARow))
        FillGrid();
}

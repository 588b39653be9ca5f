/*
 * Shows the chart's series as a list of checkable rows and reports each switch at once through the
 * callback. Row numbers equal title indexes, so they serve as series numbers throughout. A click
 * on a box, SetActive and the All, None and Invert commands all end in the item's check state, and
 * the list's change signal is the one place from which the callback is called.
 */
#include "data/ui/active_series_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

TActiveSeriesListForm::TActiveSeriesListForm(QWidget* AParent, const QStringList& ATitles,
                                             const std::vector<bool>& AActive, std::function<void(int, bool)> ASetActive)
    : TMasterForm(AParent), FSetActive(std::move(ASetActive))
{
    setWindowTitle(QStringLiteral("Series List"));
    auto* layout = new QVBoxLayout(this);
    ChartListBox1 = new QListWidget(this);
    ChartListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int i = 0; i < ATitles.size(); ++i) {
        auto* item = new QListWidgetItem(ATitles.at(i), ChartListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // Titles beyond the end of AActive start unchecked.
        item->setCheckState(i < static_cast<int>(AActive.size()) && AActive[static_cast<size_t>(i)] ? Qt::Checked
                                                                                                     : Qt::Unchecked);
        item->setSizeHint(QSize(item->sizeHint().width(), 24));
    }
    layout->addWidget(ChartListBox1);
    LockColumnsChk = new QCheckBox(QStringLiteral("Only show active table columns"), this);
    layout->addWidget(LockColumnsChk);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setDefault(true);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Connected only after the rows are filled, because setting the initial check states would
    // otherwise call FSetActive for each series. The test matters since calling an empty
    // std::function throws.
    connect(ChartListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
        if (FSetActive)
            FSetActive(ChartListBox1->row(AItem), AItem->checkState() == Qt::Checked);
    });
    // Parented to the form, so one menu is reused for each right-click and goes away with the
    // form.
    auto* popup = new QMenu(this);
    popup->addAction(QStringLiteral("All"), this, [this] { All1Click(); });
    popup->addAction(QStringLiteral("None"), this, [this] { None1Click(); });
    popup->addAction(QStringLiteral("Invert"), this, [this] { Invert1Click(); });
    ChartListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position relative to its viewport, hence the mapping through the
    // viewport rather than the list.
    connect(ChartListBox1, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint& APos) { popup->popup(ChartListBox1->viewport()->mapToGlobal(APos)); });
}

// Reads the check box itself, as no separate copy of the states is kept. The list returns null for
// an index out of range, which counts as inactive.
bool TActiveSeriesListForm::IsActive(int AIndex) const
{
    const QListWidgetItem* item = ChartListBox1->item(AIndex);
    return item && item->checkState() == Qt::Checked;
}

// An index out of range is ignored. Setting the state a row already has emits no change, so the
// callback hears only of real switches.
void TActiveSeriesListForm::SetActive(int AIndex, bool AActive)
{
    if (QListWidgetItem* item = ChartListBox1->item(AIndex))
        item->setCheckState(AActive ? Qt::Checked : Qt::Unchecked);
}

void TActiveSeriesListForm::All1Click()
{
    for (int i = 0; i < ChartListBox1->count(); ++i)
        SetActive(i, true);
}

void TActiveSeriesListForm::None1Click()
{
    for (int i = 0; i < ChartListBox1->count(); ++i)
        SetActive(i, false);
}

// Each row is flipped from its own current state, so on, off, on becomes off, on, off, with one
// callback per row.
void TActiveSeriesListForm::Invert1Click()
{
    for (int i = 0; i < ChartListBox1->count(); ++i)
        SetActive(i, !IsActive(i));
}

/*
 * Edits the settings for the TSD and ROC files in two dialogs of the same shape. Load copies the
 * settings into the controls and Store copies the controls back. The settings are reached through
 * functions whose results can be assigned to, so Store writes straight into them. Radio buttons
 * are addressed by ids 0 to 3, and those ids are the stored values, so reordering the captions
 * would change what a saved setting means.
 */
#include "conversion/ui/tsd_roc_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <functional>

#include "conversion/tsd_roc_files.h"
#include "conversion/ui/dialog_parts.h"

TTSDForm::TTSDForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Time Synchronous Data Settings"));
    auto* layout = new QVBoxLayout(this);
    MakeTsd = new QCheckBox(QStringLiteral("Make TSD file when converting DAD -> DAT"), this);
    EmptyCells = new QCheckBox(QStringLiteral("Include empty cells"), this);
    EmptyCells->setToolTip(QStringLiteral("An empty cell is where no measurement was. taken"));
    layout->addWidget(MakeTsd);
    layout->addWidget(EmptyCells);
    Interval = AddChoice(this, layout, QStringLiteral("Sample Interval"),
                          {QStringLiteral("   1 Hour"), QStringLiteral("10 Minutes"), QStringLiteral("  5 Minutes"),
                           QStringLiteral("  1 Minute")});
    AddStoringOkCancel(this, layout);
}

void TTSDForm::Load()
{
    MakeTsd->setChecked(MakeTsdFile());
    EmptyCells->setChecked(TsdIncludeEmptyCells());
    // A stored value without a button, such as 7, selects id 0; asking the group for an unknown id
    // would return null.
    Interval->button(TsdInterval() <= 3 ? TsdInterval() : 0)->setChecked(true);
}

void TTSDForm::Store()
{
    MakeTsdFile() = MakeTsd->isChecked();
    TsdIncludeEmptyCells() = EmptyCells->isChecked();
    // checkedId is -1 when nothing is selected, which the cast would turn into 255; the lower
    // bound makes it 0.
    TsdInterval() = static_cast<uint8_t>(std::max(0, Interval->checkedId()));
}

bool ExecuteTSDForm(QWidget* AParent) { return ExecuteLoaded<TTSDForm>(AParent); }

TROCForm::TROCForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Rate Of Change Data Settings"));
    auto* layout = new QVBoxLayout(this);
    MakeRoc = new QCheckBox(QStringLiteral("Make ROC file when converting DAD->DAT"), this);
    layout->addWidget(MakeRoc);
    TimeUnit = AddChoice(this, layout, QStringLiteral("Time Unit Selection"),
                          {QStringLiteral("hour"), QStringLiteral("minute"), QStringLiteral("sec"),
                           QStringLiteral("no unit (constant = 1)")});
    Milli = new QCheckBox(QStringLiteral("Units are expressed with a prefix milli (E-3) "), this);
    layout->addWidget(Milli);
    auto* row = new QHBoxLayout;
    DecimalsLabel = new QLabel(QStringLiteral("Number of decimals (0-4)"), this);
    Decimals = new QSpinBox(this);
    Decimals->setRange(0, 4);
    row->addWidget(DecimalsLabel);
    row->addWidget(Decimals);
    layout->addLayout(row);
    // Decimals apply only without the milli prefix, so its tick greys out both the label and the
    // number.
    connect(Milli, &QCheckBox::toggled, this, [this](bool AOn) {
        DecimalsLabel->setEnabled(!AOn);
        Decimals->setEnabled(!AOn);
    });
    AddStoringOkCancel(this, layout);
}

void TROCForm::Load()
{
    MakeRoc->setChecked(MakeRocFile());
    // Out-of-range values fall back to id 1 here, not to 0 as for the sample interval.
    TimeUnit->button(RocTimeUnit() <= 3 ? RocTimeUnit() : 1)->setChecked(true);
    Milli->setChecked(RocMilli());
    // toggled fires only when the tick changes, so loading an unchanged state would not reach the
    // handler; the enabling is repeated here.
    DecimalsLabel->setEnabled(!RocMilli());
    Decimals->setEnabled(!RocMilli());
    if (RocMilli())
        RocDecimals() = 0;
    Decimals->setValue(RocDecimals());
}

void TROCForm::Store()
{
    MakeRocFile() = MakeRoc->isChecked();
    RocTimeUnit() = static_cast<uint16_t>(std::max(0, TimeUnit->checkedId()));
    RocMilli() = Milli->isChecked();
    // The multiplier has no control of its own and follows the prefix: 0.002 times 1000 is 2 in
    // milli units. RocMilli must be stored before this line and the next, as both read it back.
    RocMultiplier() = RocMilli() ? 1000.0 : 1.0;
    RocDecimals() = RocMilli() ? 0 : static_cast<uint8_t>(Decimals->value());
}

bool ExecuteROCForm(QWidget* AParent) { return ExecuteLoaded<TROCForm>(AParent); }

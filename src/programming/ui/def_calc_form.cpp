/*
 * Asks for the recorder parameters that a battery estimate works with. Execute prepares the kept
 * form, shows it modally and stores the choice when it is accepted. FView is the working copy
 * between the controls and the rules: Prepare loads it from DefCalcView and sets the controls, the
 * click handlers read the controls back into it and let the DefCalc functions decide on the memory
 * items and the option, and Store hands it on. Prepare must run before each showing, because the
 * constructor sets no values.
 */
#include "programming/ui/def_calc_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

TDefCalcForm*& DefCalcFormPointer()
{
    static TDefCalcForm* form = nullptr;
    return form;
}

}  // namespace

TDefCalcForm::TDefCalcForm(QWidget* parent) : TMasterForm(parent)
{
    setWindowTitle(QStringLiteral("Set NMS Batt. Calc.  parameters "));
    auto* layout = new QVBoxLayout(this);

    // Each group sits in a panel of its own, so Prepare can hide it with a single call.
    RGPnl = new QWidget(this);
    auto* rgPnlLayout = new QVBoxLayout(RGPnl);
    rgPnlLayout->setContentsMargins(0, 0, 0, 0);
    RG = new QGroupBox(QStringLiteral("Memory size"), RGPnl);
    FRgLayout = new QVBoxLayout(RG);
    // Starts empty: FillMemoryItems creates the radio buttons and gives each its item index as id,
    // which is what RGClick receives.
    FRgGroup = new QButtonGroup(this);
    rgPnlLayout->addWidget(RG);
    layout->addWidget(RGPnl);

    GBPnl = new QWidget(this);
    auto* gb = new QGridLayout(GBPnl);
    gb->setContentsMargins(0, 0, 0, 0);
    LLogic = new QLabel(QStringLiteral("Time on deck/land (0-100%)"), GBPnl);
    NLogic = new QSpinBox(GBPnl);
    NLogic->setRange(0, 100);
    LGPS = new QLabel(QStringLiteral("Number of  GPS Measurements"), GBPnl);
    NGPS = new QSpinBox(GBPnl);
    NGPS->setRange(0, 65535);
    CT = new QCheckBox(QStringLiteral("CT Type"), GBPnl);
    gb->addWidget(LLogic, 0, 0);
    gb->addWidget(NLogic, 0, 1);
    gb->addWidget(LGPS, 1, 0);
    gb->addWidget(NGPS, 1, 1);
    gb->addWidget(CT, 2, 0);
    layout->addWidget(GBPnl);

    TempOnlyPnl = new QWidget(this);
    auto* tempOnly = new QHBoxLayout(TempOnlyPnl);
    tempOnly->setContentsMargins(0, 0, 0, 0);
    TempOnlyChk = new QCheckBox(QStringLiteral("Temp. only"), TempOnlyPnl);
    BurstChk = new QCheckBox(QStringLiteral("Burst option"), TempOnlyPnl);
    tempOnly->addWidget(TempOnlyChk);
    tempOnly->addWidget(BurstChk);
    layout->addWidget(TempOnlyPnl);

    FennoTempPnl = new QWidget(this);
    auto* fenno = new QHBoxLayout(FennoTempPnl);
    fenno->setContentsMargins(0, 0, 0, 0);
    fenno->addWidget(new QLabel(QStringLiteral("Fenno temperature °C"), FennoTempPnl));
    FennoTemp = new QSpinBox(FennoTempPnl);
    FennoTemp->setRange(-5, 150);
    fenno->addWidget(FennoTemp);
    layout->addWidget(FennoTempPnl);

    auto* bottom = new QHBoxLayout;
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    bottom->addStretch();
    bottom->addWidget(OKBtn);
    bottom->addWidget(CancelBtn);
    layout->addLayout(bottom);

    // clicked comes from the user's action and not from setChecked, so Prepare and RGClick can set
    // the boxes without starting a rebuild of the memory list.
    connect(TempOnlyChk, &QCheckBox::clicked, this, [this] { TempOnlyChkClick(); });
    connect(BurstChk, &QCheckBox::clicked, this, [this] { TempOnlyChkClick(); });
    connect(CT, &QCheckBox::clicked, this, [this] { TempOnlyChkClick(); });
    connect(FRgGroup, &QButtonGroup::idClicked, this, [this](int AId) { RGClick(AId); });
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

TDefCalcForm& TDefCalcForm::Instance()
{
    TDefCalcForm*& form = DefCalcFormPointer();
    if (!form) {
        form = new TDefCalcForm;
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { ReleaseInstance(); });
    }
    return *form;
}

void TDefCalcForm::ReleaseInstance()
{
    delete DefCalcFormPointer();
    DefCalcFormPointer() = nullptr;
}

// After Cancel the edited FView is simply left; the next Prepare replaces it.
void TDefCalcForm::Execute(bool OnlON)
{
    TDefCalcForm& form = Instance();
    form.Prepare(OnlON);
    if (form.ShowModal() == QDialog::Accepted)
        form.Store();
}

// The cast holds because FillMemoryItems puts nothing but radio buttons into the group. The
// pointers are good only until the next FillMemoryItems, which deletes the buttons.
QList<QRadioButton*> TDefCalcForm::MemoryButtons() const
{
    QList<QRadioButton*> buttons;
    for (QAbstractButton* b : FRgGroup->buttons())
        buttons << static_cast<QRadioButton*>(b);
    return buttons;
}

void TDefCalcForm::Prepare(bool OnlON)
{
    // Kept for Store, so that the choice is stored for the same case it was prepared for.
    FOnlON = OnlON;
    FView = DefCalcView(OnlON);
    RGPnl->setVisible(FView.MemoryPanel);
    GBPnl->setVisible(FView.DeploymentPanel);
    LGPS->setVisible(FView.GpsPair);
    NGPS->setVisible(FView.GpsPair);
    NGPS->setValue(FView.Gps);
    LLogic->setVisible(FView.LogicPair);
    NLogic->setVisible(FView.LogicPair);
    NLogic->setValue(FView.Logic);
    CT->setVisible(FView.CtVisible);
    CT->setChecked(FView.CtChecked);
    TempOnlyPnl->setVisible(FView.TempOnlyPanel);
    TempOnlyChk->setVisible(FView.TempOnlyVisible);
    TempOnlyChk->setEnabled(true);
    TempOnlyChk->setChecked(FView.TempOnlyChecked);
    BurstChk->setVisible(FView.OptionVisible);
    BurstChk->setEnabled(FView.OptionEnabled);
    BurstChk->setChecked(FView.OptionChecked);
    BurstChk->setText(FView.OptionCaption);
    FennoTempPnl->setVisible(FView.FennoPanel);
    FennoTemp->setValue(FView.FennoTemperature);
    // Has to follow the setting of the controls: it reads them back into FView, and values left
    // from the last opening would otherwise replace those just loaded.
    FillMemoryItems();
    // The panels shown differ from one opening to the next, so the size is fitted again.
    adjustSize();
}

// Hidden controls are read too; they give back what Prepare put into them. Selected becomes -1
// when no memory button is checked.
void TDefCalcForm::ReadControls()
{
    FView.Gps = NGPS->value();
    FView.Logic = NLogic->value();
    FView.CtChecked = CT->isChecked();
    FView.TempOnlyChecked = TempOnlyChk->isChecked();
    FView.OptionChecked = BurstChk->isChecked();
    FView.FennoTemperature = FennoTemp->value();
    FView.Selected = FRgGroup->checkedId();
}

void TDefCalcForm::FillMemoryItems()
{
    // ReadControls sets Selected from the old buttons, which during Prepare still belong to the
    // previous opening. The wanted index is therefore saved first and put back afterwards.
    const int selected = FView.Selected;
    ReadControls();
    FView.Selected = selected;
    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    // Deleting a button also takes it out of the layout.
    for (QAbstractButton* b : FRgGroup->buttons()) {
        FRgGroup->removeButton(b);
        delete b;
    }
    const QStringList items = DefCalcMemoryItems(FView);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], RG);
        FRgLayout->addWidget(button);
        FRgGroup->addButton(button, i);
        // With Selected 1 and three items the second is checked; an index outside the new list
        // leaves none checked.
        button->setChecked(i == selected);
    }
}

void TDefCalcForm::TempOnlyChkClick()
{
    FillMemoryItems();
}

// A chosen memory item can change the option's check mark and whether it may be changed, so just
// these two are written back. The list must not be rebuilt here: that would delete the radio
// button whose click is still being handled.
void TDefCalcForm::RGClick(int AItem)
{
    ReadControls();
    DefCalcMemoryItemChosen(FView, AItem);
    BurstChk->setChecked(FView.OptionChecked);
    BurstChk->setEnabled(FView.OptionEnabled);
}

void TDefCalcForm::Store()
{
    // The spin boxes have no handlers, so their final values reach FView only through this read.
    ReadControls();
    StoreDefCalcChoice(FView, FOnlON);
}

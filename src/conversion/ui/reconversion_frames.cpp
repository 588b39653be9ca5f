/*
 * Builds the shared parts of the reconversion definition dialogs and moves values between settings
 * records and controls. Each frame is filled by a set or show method, edited by the user and read
 * back by its counterpart, so the dialogs decide when anything is stored. The offset and
 * estimation frames return a new value, the drift fields write through references, and the spike
 * frame keeps a pointer to its record between loading and committing. TCorrectiveOk uses the marks
 * to hold a dialog open for one OK after corrections.
 */
#include "conversion/ui/reconversion_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "conversion/ui/dialog_parts.h"

namespace {
const QColor Maroon(128, 0, 0);
const char* const MarkedProperty = "orbanelMarked";
}  // namespace

void MarkEdit(QWidget* AEdit, bool AMarked)
{
    if (!AEdit)
        return;
    // The dynamic property records the mark, so EditMarked does not depend on the style sheet; an
    // empty style sheet gives the edit back its normal look.
    AEdit->setProperty(MarkedProperty, AMarked);
    AEdit->setStyleSheet(AMarked ? QStringLiteral("background-color: #800000; color: white;") : QString());
}

bool EditMarked(const QWidget* AEdit)
{
    // An edit that was never marked has no such property, and the invalid QVariant reads as false.
    return AEdit && AEdit->property(MarkedProperty).toBool();
}

bool TCorrectiveOk::Confirm(QWidget* AForm, const std::vector<TFieldCorrection>& ACorrections)
{
    // A second OK is let through even when corrections are found again. Clearing FPending here
    // lets the next round on a reused form start over.
    if (FPending || ACorrections.empty()) {
        FPending = false;
        return true;
    }
    for (const TFieldCorrection& c : ACorrections) {
        auto* edit = AForm->findChild<QWidget*>(c.Field);
        // A correction whose control is not found is skipped but still counts, so the first OK is
        // refused all the same.
        if (!edit)
            continue;
        // Without a value the entry is only marked and the user's text stays as typed.
        if (c.Value) {
            if (auto* spin = qobject_cast<QSpinBox*>(edit))
                spin->setValue(*c.Value);
            else if (auto* line = qobject_cast<QLineEdit*>(edit))
                line->setText(QString::number(*c.Value));
        }
        MarkEdit(edit, true);
    }
    FPending = true;
    return false;
}

// ---- Offset frame

TOffSetFrame::TOffSetFrame(const QString& ACaption, const QString& AValueCaption, QWidget* AParent)
    : QGroupBox(ACaption, AParent)
{
    auto* grid = new QGridLayout(this);
    NoOffset = new QRadioButton(QStringLiteral("No offset adjustment"), this);
    OffsetOn = new QRadioButton(AValueCaption, this);
    // SignGroup is the parent of the sign buttons, which makes Qt treat them as a separate
    // exclusive set from NoOffset and OffsetOn.
    SignGroup = new QGroupBox(this);
    auto* sign = new QVBoxLayout(SignGroup);
    Subtract = new QRadioButton(QStringLiteral("Subtract the value"), SignGroup);
    Add = new QRadioButton(QStringLiteral("Add the value"), SignGroup);
    sign->addWidget(Subtract);
    sign->addWidget(Add);
    Magnitude = new QSpinBox(this);
    Magnitude->setObjectName(QStringLiteral("OffsetValue"));
    Magnitude->setRange(0, 99999);
    AtRetrieve = AtRetrieveCheck(this);
    AtRetrieve->setChecked(true);
    FromPointLabel = new QLabel(QStringLiteral("Start in point nr."), this);
    FromPoint = new QSpinBox(this);
    FromPoint->setRange(1, 999999);
    grid->addWidget(NoOffset, 0, 0);
    grid->addWidget(OffsetOn, 1, 0);
    grid->addWidget(Magnitude, 1, 1);
    grid->addWidget(SignGroup, 2, 0, 1, 2);
    grid->addWidget(AtRetrieve, 3, 0, 1, 2);
    grid->addWidget(FromPointLabel, 4, 0);
    grid->addWidget(FromPoint, 4, 1);
    // clicked answers the user and not setChecked, so loading an offset does not tick AtRetrieve
    // by itself.
    connect(OffsetOn, &QRadioButton::clicked, this, [this] { Enable(true, true); });
    connect(NoOffset, &QRadioButton::clicked, this, [this] { Enable(false, false); });
}

void TOffSetFrame::Enable(bool AOn, bool ATick)
{
    SignGroup->setEnabled(AOn);
    SignGroup->setVisible(AOn);
    Magnitude->setEnabled(AOn);
    FromPoint->setEnabled(AOn);
    AtRetrieve->setEnabled(AOn);
    if (ATick)
        AtRetrieve->setChecked(true);
}

void TOffSetFrame::SetValues(const TSettingsOffset& AValues, bool AShowFromPoint)
{
    FromPointLabel->setVisible(AShowFromPoint);
    FromPoint->setVisible(AShowFromPoint);
    // The box starts at 1, so a stored 0 shows as 1 and is passed back as 1.
    FromPoint->setValue(AValues.FStartFromPointNr);
    (AValues.FOn ? OffsetOn : NoOffset)->setChecked(true);
    Enable(AValues.FOn, false);
    const TOffsetFrameView view = OffsetFrameView(AValues);
    Magnitude->setValue(view.Magnitude);
    (view.Add ? Add : Subtract)->setChecked(true);
    AtRetrieve->setChecked(AValues.FOnRetrieveData);
}

TSettingsOffset TOffSetFrame::GetValues() const
{
    return OffsetFromFrame(OffsetOn->isChecked(), Magnitude->value(), Add->isChecked(), AtRetrieve->isChecked(),
                           FromPoint->value());
}

// ---- Linear estimation frame

TLinearEstimationFrame::TLinearEstimationFrame(QWidget* AParent)
    : QGroupBox(QStringLiteral("Linear estimation outside calibration range"), AParent)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Note: This overrides OOR  correction definition"), this));
    On = new QCheckBox(QStringLiteral("Use linear estimation outside calibration "), this);
    AtRetrieve = AtRetrieveCheck(this);
    On->setChecked(true);
    AtRetrieve->setChecked(true);
    layout->addWidget(On);
    layout->addWidget(AtRetrieve);
}

void TLinearEstimationFrame::SetValues(const TSettingsLinearEstimation& AValues)
{
    On->setChecked(AValues.FOn);
    AtRetrieve->setChecked(AValues.FOnRetrieveData);
}

TSettingsLinearEstimation TLinearEstimationFrame::GetValues() const
{
    return {On->isChecked(), AtRetrieve->isChecked()};
}

// ---- Linear adjustment

QGroupBox* TLinearAdjustmentFields::BuildLinearAdjustment(QWidget* AOwner, const TLinearAdjustmentLook& ALook)
{
    FAddStoresNegative = ALook.AddStoresNegative;
    FHideWhenOff = ALook.HideWhenOff;
    auto* linear = new QGroupBox(ALook.Title, AOwner);
    auto* ll = new QGridLayout(linear);
    LadRbt = NamedRadio(linear, QStringLiteral("LadRbt"), ALook.NoneText);
    LdRbt = NamedRadio(linear, QStringLiteral("LdRbt"), ALook.ValueText);
    LMGBox = new QGroupBox(linear);
    auto* sign = new QVBoxLayout(LMGBox);
    LMSub = NamedRadio(LMGBox, QStringLiteral("LMSub"), ALook.SubText);
    LMAdd = NamedRadio(LMGBox, QStringLiteral("LMAdd"), ALook.AddText);
    sign->addWidget(LMSub);
    sign->addWidget(LMAdd);
    LAV = NamedSpin(linear, QStringLiteral("LAV"), 0, ALook.ValueMax);
    LAT = NamedSpin(linear, QStringLiteral("LAT"), ALook.SpanMin, ALook.SpanMax);
    ll->addWidget(LadRbt, 0, 0, 1, 2);
    ll->addWidget(LdRbt, 1, 0);
    ll->addWidget(LAV, 1, 1);
    ll->addWidget(LMGBox, 2, 0, 1, 2);
    AddLabelledRow(ll, 3, QStringLiteral("Time span (days)"), LAT);
    // LdRbt is the context object because this class is no QObject; the connection ends with the
    // button. One signal is enough, since toggled fires when the button goes on as well as off.
    QObject::connect(LdRbt, &QRadioButton::toggled, LdRbt, [this](bool AOn) { LinearAdjustmentControls(AOn); });
    return linear;
}

void TLinearAdjustmentFields::LinearAdjustmentControls(bool AOn)
{
    for (QWidget* w : std::initializer_list<QWidget*>{LMGBox, LAV, LAT}) {
        w->setEnabled(AOn);
        if (FHideWhenOff)
            w->setVisible(AOn);
    }
}

void TLinearAdjustmentFields::ShowLinearAdjustment(bool AOn, int32_t AValue, int32_t ASpanDays)
{
    (AOn ? LdRbt : LadRbt)->setChecked(true);
    // toggled stays silent when the button already has the wanted state, so the controls are set
    // explicitly too.
    LinearAdjustmentControls(AOn);
    LAV->setValue(std::abs(AValue));
    LAT->setValue(std::max(LAT->minimum(), std::abs(ASpanDays)));
    // The spin box holds a magnitude and the buttons carry the sign. A stored -250 shows as 250
    // with LMSub chosen, or with LMAdd when FAddStoresNegative is set; zero takes the positive
    // button.
    QRadioButton* negative = FAddStoresNegative ? LMAdd : LMSub;
    QRadioButton* positive = FAddStoresNegative ? LMSub : LMAdd;
    (AValue < 0 ? negative : positive)->setChecked(true);
}

int32_t TLinearAdjustmentFields::SignedLinearValue() const
{
    const QRadioButton* negative = FAddStoresNegative ? LMAdd : LMSub;
    return negative->isChecked() ? -LAV->value() : LAV->value();
}

void TLinearAdjustmentFields::LoadLinearDrift(const TLinearDriftSettings& ADrift)
{
    ShowLinearAdjustment(ADrift.On, ADrift.Value, ADrift.SpanDays);
}

bool TLinearAdjustmentFields::StoreLinearDrift(const TLinearDriftSettings& ADrift) const
{
    // The struct holds references, so these assignments reach the settings although ADrift is
    // const.
    ADrift.On = LdRbt->isChecked();
    // Value, span and rate keep their stored numbers when the adjustment is off, so they are shown
    // again the next time the dialog loads them.
    if (!ADrift.On)
        return false;
    ADrift.Value = SignedLinearValue();
    ADrift.SpanDays = LAT->value();
    ADrift.Rate = ADrift.RateOf(ADrift.Value, LAT->value());
    return true;
}

// ---- Single-spike frame

TSingleSpikeFrame::TSingleSpikeFrame(QWidget* AParent) : QGroupBox(QStringLiteral("Single spike correction"), AParent)
{
    auto* grid = new QGridLayout(this);
    ActiveChk = new QCheckBox(QStringLiteral("Use single spike correction"), this);
    SlopeChk = new QCheckBox(QStringLiteral("Slope correction"), this);
    UnitCbo = new QComboBox(this);
    UnitCbo->addItems({QStringLiteral("sec"), QStringLiteral("min"), QStringLiteral("hour")});
    TimeTxt = new QLineEdit(this);
    TimeTxt->setObjectName(QStringLiteral("TimeTxt"));
    LimitTxt = new QLineEdit(this);
    LimitTxt->setObjectName(QStringLiteral("LimitTxt"));
    grid->addWidget(ActiveChk, 0, 0, 1, 3);
    AddLabelledRow(grid, 1, QStringLiteral("Time"), TimeTxt);
    grid->addWidget(UnitCbo, 1, 2);
    AddLabelledRow(grid, 2, QStringLiteral("Limit"), LimitTxt);
    grid->addWidget(SlopeChk, 3, 0, 1, 3);
    connect(TimeTxt, &QLineEdit::textChanged, this, [this] { NumberFieldChange(TimeTxt); });
    connect(LimitTxt, &QLineEdit::textChanged, this, [this] { NumberFieldChange(LimitTxt); });
}

void TSingleSpikeFrame::SetRecord(PSpikeRecord ARecord)
{
    // The frame keeps the caller's pointer and CommitChanges writes through it, so the record must
    // live until then. A null record hides the frame and turns CommitChanges into a no-op.
    FRecord = ARecord;
    setVisible(ARecord != nullptr);
    if (!ARecord)
        return;
    ActiveChk->setChecked(ARecord->FDoCorrection);
    SlopeChk->setChecked(ARecord->FSlope);
    UnitCbo->setCurrentIndex(0);
    TimeTxt->setText(QString::number(ARecord->FTime));
    // Fifteen significant digits instead of Qt's default six keep a limit such as 1234.5678 from
    // being cut to 1234.57.
    LimitTxt->setText(QString::number(ARecord->FLimit, 'g', 15));
}

void TSingleSpikeFrame::NumberFieldChange(QLineEdit* ASender)
{
    // Slot 0 of FInvalid belongs to the time, slot 1 to the limit. Each change of the text tests
    // the field again, so the mark goes away once the entry is valid.
    const bool time = ASender == TimeTxt;
    const bool valid = time ? SpikeTimeTextValid(ASender->text()) : SpikeLimitTextValid(ASender->text());
    MarkEdit(ASender, !valid);
    FInvalid[time ? 0 : 1] = !valid;
}

void TSingleSpikeFrame::CommitChanges()
{
    if (!FRecord)
        return;
    CommitSpikeEntries(*FRecord, ActiveChk->isChecked(), SlopeChk->isChecked(), TimeTxt->text(),
                       UnitCbo->currentIndex(), LimitTxt->text());
}

/*
 * Builds the dialogs that edit how each quantity is reconverted: temperature, inner temperature,
 * load cell, pressure, heart rate, conductivity, light, and also the GPS receive format. The
 * settings live in globals reached through accessor functions. A form's Load copies them into its
 * widgets and Store writes the widgets back, so Load has to run before Store or the globals
 * receive the blank state of a new form. The Execute functions hand the form type to
 * ExecuteLoaded. Pressure is the special case: a layout worked out from the logger decides which
 * fields exist, and its texts are confirmed before anything is stored.
 */
#include "conversion/ui/quantity_definition_forms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_utils.h"
#include "conversion/heart_rate_filter_settings.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_rules.h"
#include "conversion/reconversion_settings.h"
#include "conversion/ui/dialog_parts.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_util.h"

namespace {

// Asked for on each call rather than kept, so the numbers a form shows follow the decimal mode in
// force while it loads.
int DecimalMode() { return DatFormatOptions().DecimalPointMode; }

// A quantity's offset and, below it, the spike correction of its channel.
void AddOffsetAndSpike(QWidget* AOwner, QBoxLayout* ALayout, const QString& ACaption, const QString& AValueCaption,
                       TOffSetFrame*& AOffset, TSingleSpikeFrame*& ASpike)
{
    // The pointers come in by reference because the form keeps both frames as members for its Load
    // and Store. AOwner becomes their Qt parent and deletes them with the form, so nobody else may
    // delete them.
    AOffset = new TOffSetFrame(ACaption, AValueCaption, AOwner);
    ASpike = new TSingleSpikeFrame(AOwner);
    ALayout->addWidget(AOffset);
    ALayout->addWidget(ASpike);
}

// "Use linear estimation outside calibration " and its at-retrieval companion.
void AddLinearEstimationChecks(QWidget* AOwner, QBoxLayout* ALayout, QCheckBox*& AOn, QCheckBox*& AAtRetrieve)
{
    // Both boxes are handed back through the reference parameters. The order matters to callers:
    // the first receives the on/off box, the second the at-retrieval box, and swapping them would
    // compile without a warning.
    AOn = new QCheckBox(QStringLiteral("Use linear estimation outside calibration "), AOwner);
    AAtRetrieve = AtRetrieveCheck(AOwner);
    ALayout->addWidget(AOn);
    ALayout->addWidget(AAtRetrieve);
}

// The drift adjustments of pressure and light: the negative slope stores the
// value negative.
TLinearAdjustmentLook SlopeLook(const QString& ATitle, const QString& AValueText, int AValueMax)
{
    // Designated initialisers have to follow the order in which the struct declares its members.
    // Members not named here keep their defaults; the conductivity form sets one of them,
    // AddStoresNegative, on the returned copy.
    return {.Title = ATitle,
            .NoneText = QStringLiteral("No linear adjustment"),
            .ValueText = AValueText,
            .SubText = QStringLiteral("Negative slope correction"),
            .AddText = QStringLiteral("Positive slope correction"),
            .ValueMax = AValueMax};
}

// Names the globals of the pressure drift in one place, so that LoadLinearDrift and
// StoreLinearDrift work on the same set. The members are filled by position: on flag, value, span
// in days, rate, and last the function that works out the rate.
TLinearDriftSettings PressureDrift()
{
    return {PressureLinearCorrectionOn(), PressureLinearValue(), PressureLinearSpanDays(), PressureLinearRate(),
            PerMillisecondRateOf};
}

TLinearDriftSettings LightDrift()
{
    return {LightLinearCorrectionOn(), LightLinearValue(), LightLinearSpanDays(), LightLinearRate(),
            PerMillisecondRateOf};
}

// Same shape as the other two bundles, but conductivity brings its own rate function. Using the
// shared one here would change what the stored rate means to the conversion.
TLinearDriftSettings ConductivityDrift()
{
    return {ConductivityLinearCorrectionOn(), ConductivityLinearValue(), ConductivityLinearSpanDays(),
            ConductivityLinearRate(), ConductivityLinearRateOf};
}

}  // namespace

// ---- Temperature

TDRTForm::TDRTForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Temperature Reconvert Definition "));
    auto* layout = new QVBoxLayout(this);
    // Every widget gets the form as its parent, so Qt frees them together with it. The vertical
    // layout shows them in the order they are added below, which is why the OK and Cancel row is
    // added last.
    Offset = new TOffSetFrame(QStringLiteral("Temperature offset adjustment"), QStringLiteral("Offset adjustment value"), this);
    Estimation = new TLinearEstimationFrame(this);
    Spike = new TSingleSpikeFrame(this);
    CorrectionInnerTemperatureChk =
        new QCheckBox(QStringLiteral("Disable inner temperature correction in temperature calculation"), this);
    layout->addWidget(Offset);
    layout->addWidget(Estimation);
    layout->addWidget(Spike);
    layout->addWidget(CorrectionInnerTemperatureChk);
    AddStoringOkCancel(this, layout);
}

// The inner temperature box is visible for logger type 26 only, though its state is loaded for all
// types. The spike record is looked up by the channel name "Temp"; the frame needs it before Store
// can commit.
void TDRTForm::Load()
{
    Offset->SetValues(TemperatureOffset(), false);
    Estimation->SetValues(TemperatureLinearEstimation());
    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Temp")));
    CorrectionInnerTemperatureChk->setVisible(CurrentLogger().TypeNr() == 26);
    CorrectionInnerTemperatureChk->setChecked(NoInnerTempCorrection());
}

void TDRTForm::Store()
{
    TemperatureOffset() = Offset->GetValues();
    TemperatureLinearEstimation() = Estimation->GetValues();
    Spike->CommitChanges();
    // For other logger types the box was never on view, so the global keeps its value instead of
    // being written from a hidden widget.
    if (CurrentLogger().TypeNr() == 26)
        NoInnerTempCorrection() = CorrectionInnerTemperatureChk->isChecked();
}

// ExecuteLoaded is given only the form type. What the user sees comes from Load, since the
// constructor sets no values from the settings.
bool ExecuteDRTForm(QWidget* AParent) { return ExecuteLoaded<TDRTForm>(AParent); }

// ---- Inner temperature

TDRTiForm::TDRTiForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Temp. Inner Reconvert Definition "));
    auto* layout = new QVBoxLayout(this);
    AddOffsetAndSpike(this, layout, QStringLiteral("Inner temperature offset adjustment"),
                      QStringLiteral("Offset adjustment value"), Offset, Spike);
    AddStoringOkCancel(this, layout);
}

// Works on the channel record "Ti", separate from the "Temp" record of the temperature form, so
// spike settings made here leave the outer temperature alone.
void TDRTiForm::Load()
{
    Offset->SetValues(InnerTempOffset(), false);
    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Ti")));
}

void TDRTiForm::Store()
{
    InnerTempOffset() = Offset->GetValues();
    Spike->CommitChanges();
}

bool ExecuteDRTiForm(QWidget* AParent) { return ExecuteLoaded<TDRTiForm>(AParent); }

// ---- Load cell

TLoadCellReconvertDefinitionForm::TLoadCellReconvertDefinitionForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Load Cell Reconvert Definition "));
    auto* layout = new QVBoxLayout(this);
    Offset = new TOffSetFrame(QStringLiteral("Load cell offset adjustment"), QStringLiteral("Offset adjustment value [g]"),
                              this);
    layout->addWidget(Offset);
    AddStoringOkCancel(this, layout);
}

// The load cell has an offset only. There is no spike frame in this form, and therefore no record
// to fetch here or to commit in Store.
void TLoadCellReconvertDefinitionForm::Load() { Offset->SetValues(LoadCellOffset(), false); }
void TLoadCellReconvertDefinitionForm::Store() { LoadCellOffset() = Offset->GetValues(); }
bool TLoadCellReconvertDefinitionForm::Execute(QWidget* AParent)
{
    return ExecuteLoaded<TLoadCellReconvertDefinitionForm>(AParent);
}

// ---- Pressure

TDRPForm::TDRPForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Pressure Reconvert Definition "));
    auto* layout = new QVBoxLayout(this);
    CorrectionTemperatureChk = new QCheckBox(QStringLiteral("Disable temperature correction in pressure calculation"), this);
    CorrectionInnerTemperatureChk =
        new QCheckBox(QStringLiteral("Disable inner temperature correction in pressure calculation"), this);
    UnitBarCorrectionChk = new QCheckBox(QStringLiteral("Unit Bar Correction"), this);
    layout->addWidget(CorrectionTemperatureChk);
    layout->addWidget(CorrectionInnerTemperatureChk);
    layout->addWidget(UnitBarCorrectionChk);
    auto* load = new QGridLayout;
    TempCorrWithPress = new QCheckBox(QStringLiteral("Enable temperature load correction"), this);
    Override_Type_TLC = new QCheckBox(QStringLiteral("Override_SensorType_TLC"), this);
    TLClb = new QLabel(QStringLiteral("Temperature load correction (%)"), this);
    // The text is a starting value; Load replaces it when the layout lets the user set the
    // percentage. The length limit also cuts texts set by code, so a longer formatted number would
    // lose its end.
    TLC = new QLineEdit(QStringLiteral("0.23"), this);
    TLC->setObjectName(QStringLiteral("TLC"));
    TLC->setMaxLength(7);
    load->addWidget(TempCorrWithPress, 0, 0, 1, 2);
    load->addWidget(Override_Type_TLC, 1, 0, 1, 2);
    load->addWidget(TLClb, 2, 0);
    load->addWidget(TLC, 2, 1);
    layout->addLayout(load);

    DepthBox = new QGroupBox(QStringLiteral("Depth calculation"), this);
    auto* dl = new QGridLayout(DepthBox);
    // The three radio buttons share DepthBox as parent, and Qt makes radio buttons with the same
    // parent exclusive. Giving one of them another parent would allow two depth methods to be
    // checked at once.
    DSBtn = NamedRadio(DepthBox, QStringLiteral("DSBtn"), QStringLiteral("Use standard acceleration of gravity : 9.81"));
    DUBtn = NamedRadio(DepthBox, QStringLiteral("DUBtn"), QStringLiteral("User defined g:  ( 9.78 - 9.832 )"));
    DLatBtn = NamedRadio(DepthBox, QStringLiteral("DLatBtn"), QStringLiteral("Use location, Latitude enhancement "));
    ReDepthG = new QLineEdit(DepthBox);
    ReDepthG->setObjectName(QStringLiteral("ReDepthG"));
    DLatD = NamedSpin(DepthBox, QStringLiteral("DLatD"), -90, 90);
    DLatM = NamedSpin(DepthBox, QStringLiteral("DLatM"), 0, 60);
    DLatS = NamedSpin(DepthBox, QStringLiteral("DLatS"), 0, 59);
    dl->addWidget(DSBtn, 0, 0, 1, 4);
    dl->addWidget(DUBtn, 1, 0);
    dl->addWidget(ReDepthG, 1, 1, 1, 3);
    dl->addWidget(DLatBtn, 2, 0);
    dl->addWidget(DLatD, 2, 1);
    dl->addWidget(DLatM, 2, 2);
    dl->addWidget(DLatS, 2, 3);
    layout->addWidget(DepthBox);

    DensityBox = new QGroupBox(QStringLiteral("Seawater density"), this);
    auto* sl = new QVBoxLayout(DensityBox);
    USWD = new QCheckBox(QStringLiteral("Recorder measures in seawater"), DensityBox);
    AtRDcb = AtRetrieveCheck(DensityBox);
    sl->addWidget(USWD);
    sl->addWidget(AtRDcb);
    layout->addWidget(DensityBox);

    auto* tl = new QGridLayout;
    TP = new QCheckBox(QStringLiteral("Perform fixed temperature correction"), this);
    T = new QLineEdit(this);
    T->setObjectName(QStringLiteral("T"));
    // Five characters are enough for a sign, two digits, the decimal sign and one decimal, such as
    // -12.5. Load formats to one decimal to match.
    T->setMaxLength(5);
    tl->addWidget(TP, 0, 0, 1, 2);
    Tl = new QLabel(QStringLiteral("Fixed reference temperature (°C)"), this);
    tl->addWidget(Tl, 1, 0);
    tl->addWidget(T, 1, 1);
    layout->addLayout(tl);

    layout->addWidget(BuildLinearAdjustment(
        this, SlopeLook(QStringLiteral("Linear pressure adjustment"), QStringLiteral("Linear adjustment value (mBAR)"),
                        999999)));
    // COCR takes the on/off box and UCOCRNt its at-retrieval companion. Load and Store have to
    // keep the same pairing with the globals.
    AddLinearEstimationChecks(this, layout, COCR, UCOCRNt);

    auto* fl = new QGridLayout;
    FreezeStep = new QCheckBox(QStringLiteral("Use fixed temperatur correction in pressure step"), this);
    FromPoint = NamedSpin(this, QStringLiteral("FromPoint"), 0, 9999999);
    ToPoint = NamedSpin(this, QStringLiteral("ToPoint"), 0, 9999999);
    FTemp = new QLineEdit(this);
    FTemp->setObjectName(QStringLiteral("FTemp"));
    fl->addWidget(FreezeStep, 0, 0, 1, 4);
    fl->addWidget(FromPoint, 1, 0);
    fl->addWidget(ToPoint, 1, 1);
    fl->addWidget(new QLabel(QStringLiteral("Temp.(°C)"), this), 1, 2);
    fl->addWidget(FTemp, 1, 3);
    layout->addLayout(fl);

    AddOffsetAndSpike(this, layout, QStringLiteral("Pressure offset adjustment"),
                      QStringLiteral("Offset adjustment value [mBAR]"), Offset, Spike);

    // This form passes its own OK handler, because the typed texts have to be confirmed before
    // Store runs; the other forms use AddStoringOkCancel.
    AddOkCancel(this, layout, [this] { OKBtnClick(); });
    // The clicked signal comes from the user only, not from setChecked. Code that picks a radio
    // button itself, as Load and the seawater handler do, therefore has to call DepthControls
    // afterwards.
    connect(DSBtn, &QRadioButton::clicked, this, [this] { DepthControls(); });
    connect(DUBtn, &QRadioButton::clicked, this, [this] { DepthControls(); });
    connect(DLatBtn, &QRadioButton::clicked, this, [this] { DepthControls(); });
    connect(USWD, &QCheckBox::toggled, this, [this](bool AOn) {
        // The latitude formula exists only while the recorder measures in seawater.
        DLatBtn->setEnabled(AOn);
        // Disabling a radio button does not uncheck it. Without this step the latitude method
        // would stay selected although it is no longer offered, and Store would save it.
        if (!AOn && DLatBtn->isChecked())
            DSBtn->setChecked(true);
        // Needed after the switch to DSBtn, which raises no clicked signal; otherwise the degree,
        // minute and second boxes would stay enabled.
        DepthControls();
    });
    connect(TP, &QCheckBox::toggled, this, [this](bool AOn) {
        // The sub-type's reference is always used: its check box is locked.
        if (FLayout.Temperature != TCompensationTemperature::Fixed)
            return;
        Tl->setEnabled(AOn);
        T->setEnabled(AOn);
    });
    // Both boxes lead to the same method, because the state of the percentage field depends on the
    // two together.
    connect(TempCorrWithPress, &QCheckBox::toggled, this, [this] { TlcControls(); });
    connect(Override_Type_TLC, &QCheckBox::toggled, this, [this] { TlcControls(); });
    // Typing in a field takes its mark away until the next OK. Each edit is its own context
    // object, so the connection ends when that edit is destroyed and the handler cannot run on a
    // deleted widget.
    connect(TLC, &QLineEdit::textChanged, TLC, [this] { MarkEdit(TLC, false); });
    connect(ReDepthG, &QLineEdit::textChanged, ReDepthG, [this] { MarkEdit(ReDepthG, false); });
    connect(T, &QLineEdit::textChanged, T, [this] { MarkEdit(T, false); });
}

// Enables just the inputs of the chosen depth method: the g text for DUBtn, the three spin boxes
// for DLatBtn, and nothing for DSBtn. Disabled inputs keep their values, so switching back and
// forth loses nothing.
void TDRPForm::DepthControls()
{
    ReDepthG->setEnabled(DUBtn->isChecked());
    for (QSpinBox* s : {DLatD, DLatM, DLatS})
        s->setEnabled(DLatBtn->isChecked());
}

// Lets TlcEnabling decide from the two check boxes which controls are open. It does nothing unless
// the layout offers a user percentage, since those controls are hidden then and Load has disabled
// them.
void TDRPForm::TlcControls()
{
    if (!FLayout.UserTlc)
        return;
    const TTlcEnabling e = TlcEnabling(TempCorrWithPress->isChecked(), Override_Type_TLC->isChecked());
    Override_Type_TLC->setEnabled(e.Override);
    TLC->setEnabled(e.Tlc);
    TLClb->setEnabled(e.Tlc);
}

void TDRPForm::Load()
{
    // Starts the confirmation afresh, so that nothing left from an earlier OK counts for the
    // values about to be loaded.
    FOk.Reset();
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    // The sub-type index is only asked for when a sub-type is active, because the && stops at the
    // first false part.
    const bool subType2 = logger.GetSubTypeActive() && SubTypeIndex() == 2;
    // Has to be set before any widget is filled. The toggled handlers run during setChecked below
    // and read FLayout, and OKBtnClick and Store later rely on the same copy to know which fields
    // were offered.
    FLayout = PressureCompensationLayout(logger.TypeNr(), ProductionMode(), subType2, PressureSensorTypes[logger.TypeNr()]);
    CorrectionInnerTemperatureChk->setVisible(FLayout.InnerCheckVisible);
    CorrectionTemperatureChk->setVisible(FLayout.TemperatureCheckVisible);
    if (FLayout.LoadsInnerCheck)
        CorrectionInnerTemperatureChk->setChecked(NoInnerTempPressureCorrection());
    if (FLayout.LoadsTemperatureCheck)
        CorrectionTemperatureChk->setChecked(NoPressureTemperatureCorrection());
    TempCorrWithPress->setVisible(FLayout.LoadCorrection);
    TempCorrWithPress->setEnabled(FLayout.LoadCorrection);
    TempCorrWithPress->setChecked(FLayout.LoadCorrection && TemperatureLoadCorrectionOn());
    // Start from disabled, whatever the toggled handler did when the box above was set. If the
    // layout offers the user percentage, TlcControls below opens what the two check boxes allow,
    // once both have their loaded states.
    for (QWidget* w : std::initializer_list<QWidget*>{Override_Type_TLC, TLC, TLClb}) {
        w->setVisible(FLayout.UserTlc);
        w->setEnabled(false);
    }
    if (FLayout.UserTlc) {
        Override_Type_TLC->setChecked(OverrideSensorTypeTlc());
        TLC->setText(TlcText(UserTlc()));
        TlcControls();
    }
    Offset->SetValues(PressureOffset(), false);
    UnitBarCorrectionChk->setVisible(type == 26);
    UnitBarCorrectionChk->setChecked(UnitBarCorrectionOn());
    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Depth")));

    // The formatter works to a width, so blanks around the number are trimmed to leave plain text
    // for the edit.
    ReDepthG->setText(FloatToStrWidth(8, 5, DecimalMode(), UserGravity()).trimmed());
    USWD->setChecked(SeawaterDensityOn());
    AtRDcb->setChecked(SeawaterDensityAtRetrieve());
    // Gravity, latitude and density only matter when pressure is shown as a depth. In other units
    // both boxes are hidden, and Store takes the hidden DepthBox as its sign to leave those
    // globals alone.
    const bool depth = PressureUnits().FType == eMeter || PressureUnits().FType == eFthm;
    DepthBox->setVisible(depth);
    DensityBox->setVisible(depth);
    // Set directly because setChecked raises no toggled signal when the state stays the same. A
    // fresh box is unchecked, so loading "off" would not run the handler that disables the
    // latitude choice.
    DLatBtn->setEnabled(USWD->isChecked());
    // One method is picked by precedence: user gravity first, then latitude, otherwise standard
    // gravity. Latitude also needs the seawater box checked, which is why USWD is filled before
    // this point.
    if (UserGravityOn()) {
        DUBtn->setChecked(true);
        LatitudeDepthOn() = false;
    } else if (LatitudeDepthOn() && USWD->isChecked()) {
        DLatBtn->setChecked(true);
        if (DepthLatitude() != 0) {
            const TDms dms = DmsFromLatitude(DepthLatitude());
            DLatD->setValue(dms.Degrees);
            DLatM->setValue(dms.Minutes);
            DLatS->setValue(dms.Seconds);
        }
    } else {
        DSBtn->setChecked(true);
    }
    DepthControls();

    switch (FLayout.Temperature) {
    // The reference temperature of the sub-type is always applied: the check box is shown checked
    // but locked, while the temperature itself stays open for editing.
    case TCompensationTemperature::SubTypeReference:
        SubTypeCorrectionOn() = true;
        TP->setVisible(true);
        TP->setChecked(true);
        TP->setEnabled(false);
        for (QWidget* w : std::initializer_list<QWidget*>{Tl, T}) {
            w->setVisible(true);
            w->setEnabled(true);
        }
        T->setText(FloatToStrWidth(4, 1, DecimalMode(), SubTypeCorrectionTemperature()).trimmed());
        break;
    case TCompensationTemperature::Fixed:
        TP->setVisible(true);
        TP->setEnabled(true);
        // The enabled states below are set from the global as well, since the toggled handler
        // stays silent when the box already had this state.
        TP->setChecked(FixedCorrectionTemperatureOn());
        for (QWidget* w : std::initializer_list<QWidget*>{Tl, T}) {
            w->setVisible(true);
            w->setEnabled(FixedCorrectionTemperatureOn());
        }
        T->setText(FloatToStrWidth(4, 1, DecimalMode(), FixedCorrectionTemperature()).trimmed());
        break;
    case TCompensationTemperature::None:
        // Unchecked as well as hidden, so that a check left from an earlier load cannot make the
        // invisible temperature count.
        TP->setChecked(false);
        for (QWidget* w : std::initializer_list<QWidget*>{TP, Tl, T}) {
            w->setVisible(false);
            w->setEnabled(false);
        }
        break;
    }

    LoadLinearDrift(PressureDrift());

    UCOCRNt->setChecked(PressureLinearEstimationAtRetrieve());
    COCR->setChecked(PressureLinearEstimationOn());
    FreezeStep->setChecked(FreezeStepOn());
    FromPoint->setValue(FreezeFromMeasurement());
    ToPoint->setValue(FreezeToMeasurement());
    // Up to 15 significant digits, so a decimal value such as 12.5 comes back unchanged when Store
    // reads the text again.
    FTemp->setText(QString::number(FrozenTemperature(), 'g', 15));
    // Setting a text equal to the present one raises no textChanged, so marks left from an earlier
    // OK are cleared here explicitly. This comes after all texts are filled.
    MarkEdit(ReDepthG, false);
    MarkEdit(T, false);
    MarkEdit(TLC, false);
}

// Runs in the order confirm, store, accept. When Confirm returns false the dialog stays open and
// no global has been touched.
void TDRPForm::OKBtnClick()
{
    // isHidden gives the box's own state as set by Load, whereas isVisible would also depend on
    // whether the form is on screen. Store uses the same test.
    const bool depth = !DepthBox->isHidden();
    // Each text goes with a flag telling whether it is in use. The g text, for example, counts
    // only if the depth box is shown and DUBtn is checked: with a unit that is no depth the flag
    // is false even if DUBtn is checked, so a leftover text there does not hold up OK.
    const std::vector<TFieldCorrection> c = PressureDefinitionCorrections(
        {depth && DUBtn->isChecked(), ReDepthG->text(),
         FLayout.Temperature != TCompensationTemperature::None && TP->isChecked(), T->text(),
         FLayout.UserTlc && TempCorrWithPress->isChecked() && Override_Type_TLC->isChecked(), TLC->text()});
    if (!FOk.Confirm(this, c))
        return;
    Store();
    accept();
}

// Writes back only what the layout offered, so settings belonging to other loggers or units
// largely keep their values. It expects FLayout and the spike record from Load.
void TDRPForm::Store()
{
    const int type = CurrentLogger().TypeNr();
    // Type 26 has both corrections, type 2 has neither and leaves both globals as they are, and
    // the remaining types store the plain temperature correction only.
    if (type == 26) {
        NoInnerTempPressureCorrection() = CorrectionInnerTemperatureChk->isChecked();
        NoPressureTemperatureCorrection() = CorrectionTemperatureChk->isChecked();
    } else if (type != 2) {
        NoPressureTemperatureCorrection() = CorrectionTemperatureChk->isChecked();
    }
    if (FLayout.LoadCorrection) {
        TemperatureLoadCorrectionOn() = TempCorrWithPress->isChecked();
        // With the load correction switched off, the override flag and the percentage keep their
        // earlier values and are there again when it is switched back on.
        if (FLayout.UserTlc && TempCorrWithPress->isChecked()) {
            OverrideSensorTypeTlc() = Override_Type_TLC->isChecked();
            if (OverrideSensorTypeTlc()) {
                // A decimal comma is accepted: "0,23" becomes "0.23", and the edit is updated too
                // because the call below reads the text from it.
                QString text = TLC->text();
                const int comma = text.indexOf(QLatin1Char(','));
                if (comma >= 0) {
                    text[comma] = QLatin1Char('.');
                    TLC->setText(text);
                }
            }
            // The present percentage goes in as the last argument, so StoredUserTlc has the
            // earlier value at hand next to the new text and the override flag.
            UserTlc() = StoredUserTlc(OverrideSensorTypeTlc(), TLC->text(), UserTlc());
        }
    }
    PressureOffset() = Offset->GetValues();
    UnitBarCorrectionOn() = UnitBarCorrectionChk->isChecked();

    // Skipped when the unit is no depth, which keeps the gravity, latitude and density choices for
    // the next time a depth unit is used. The branches below set both method flags, so user
    // gravity and latitude are never on together after a store.
    if (!DepthBox->isHidden()) {
        if (DUBtn->isChecked()) {
            UserGravityOn() = true;
            QString text = ReDepthG->text();
            const int comma = text.indexOf(QLatin1Char(','));
            if (comma >= 0) {
                text[comma] = QLatin1Char('.');
                ReDepthG->setText(text);
            }
            // The parser gets the text with the comma already exchanged. If it yields no value the
            // user is told, and StandardGravity is stored instead, with the user-gravity method
            // still on.
            const std::optional<double> g = ParseUserGravity(text);
            if (!g)
                ThreadSafeMessageBox(QStringLiteral("g -input fault"), QStringLiteral("User g outside margins"),
                                     MB_OK | MB_ICONSTOP);
            UserGravity() = g ? *g : StandardGravity;
            // Derived from the g just stored, so it has to follow that line. One bar is 100000 Pa,
            // and over water of 1000 kg/m³ that leaves 100 / g metres: with g = 9.81 about 10.194
            // m.
            UserMetresPerBar() = 100.0 / UserGravity();
            LatitudeDepthOn() = false;
        } else if (DLatBtn->isChecked()) {
            LatitudeDepthOn() = true;
            UserGravityOn() = false;
            DepthLatitude() = LatitudeFromDms(DLatD->value(), DLatM->value(), DLatS->value());
        } else {
            UserGravityOn() = false;
            LatitudeDepthOn() = false;
        }
        SeawaterDensityOn() = USWD->isChecked();
        SeawaterDensityAtRetrieve() = AtRDcb->isChecked();
    }
    Spike->CommitChanges();

    // Reported but kept (a text that is no number keeps the earlier value).
    if (FLayout.Temperature == TCompensationTemperature::SubTypeReference) {
        SubTypeCorrectionOn() = true;
        // The result holds the message and the value separately, so both can be present: the
        // message is shown first and the value is stored all the same.
        const TCompensationTemperatureResult t = CompensationTemperatureOf(FLayout.Temperature, T->text());
        if (!t.ErrorCaption.isEmpty())
            ThreadSafeMessageBox(t.ErrorCaption, t.ErrorText, MB_OK | MB_ICONSTOP);
        if (t.Value)
            SubTypeCorrectionTemperature() = *t.Value;
    } else if (FLayout.Temperature == TCompensationTemperature::Fixed && TP->isChecked()) {
        FixedCorrectionTemperatureOn() = true;
        const TCompensationTemperatureResult t = CompensationTemperatureOf(FLayout.Temperature, T->text());
        if (!t.ErrorCaption.isEmpty())
            ThreadSafeMessageBox(t.ErrorCaption, t.ErrorText, MB_OK | MB_ICONSTOP);
        if (t.Value)
            FixedCorrectionTemperature() = *t.Value;
    } else {
        // Reached with the box unchecked and also when the layout has no compensation temperature.
        // Only the flag is cleared; the temperature last used remains stored.
        FixedCorrectionTemperatureOn() = false;
    }

    StoreLinearDrift(PressureDrift());
    PressureLinearEstimationOn() = COCR->isChecked();
    PressureLinearEstimationAtRetrieve() = UCOCRNt->isChecked();
    // Switching the step off clears the flag alone. The point range and its temperature stay in
    // the globals and appear again at the next Load.
    if (FreezeStep->isChecked()) {
        FreezeStepOn() = true;
        FreezeFromMeasurement() = FromPoint->value();
        FreezeToMeasurement() = ToPoint->value();
        // A temperature that is no number keeps the earlier one.
        if (const std::optional<double> t = ReadDecimal(FTemp->text()))
            FrozenTemperature() = *t;
    } else {
        FreezeStepOn() = false;
    }
}

bool ExecuteDRPForm(QWidget* AParent) { return ExecuteLoaded<TDRPForm>(AParent); }

// ---- Heart rate

TDRHForm::TDRHForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Heart Rate Reconvert Definition "));
    auto* layout = new QVBoxLayout(this);
    HRQIon = new QCheckBox(QStringLiteral("Use HR correction"), this);
    HRQIon->setObjectName(QStringLiteral("HRQIon"));
    layout->addWidget(HRQIon);
    QIdef = AddChoice(this, layout, QStringLiteral("1. Remove HR with"),
                      {QStringLiteral("QI=3"), QStringLiteral("QI=3 and 2"), QStringLiteral("QI=3, 2 and 1"),
                       QStringLiteral("Only use limits")},
                      QStringLiteral("QIdef"));
    AndOrLimits = AddChoice(this, layout, QStringLiteral("2. Use limits with combination in 1. "),
                            {QStringLiteral("Remove HR with selection QI"),
                             QStringLiteral("Remove HR with selected QI AND HR above/below limits in bpm "),
                             QStringLiteral("Remove HR with selected QI OR HR above/below limits in (bpm)")},
                            QStringLiteral("AndOrLimits"));
    // The output is always "Remove"; the choice is kept out of sight.
    QGroupBox* outBox = nullptr;
    // The group is still created although it is hidden, because Load and Store go through its
    // buttons. AddChoice returns the button group and gives the surrounding box through the last
    // argument, which is what gets hidden.
    OUTbox = AddChoice(this, layout, QStringLiteral("HR filter output"),
                       {QStringLiteral("As last good HR value"), QStringLiteral("Remove")}, QStringLiteral("OUTbox"),
                       &outBox);
    outBox->hide();
    auto* grid = new QGridLayout;
    HighLim = NamedSpin(this, QStringLiteral("HighLim"), 0, 1024);
    LowLim = NamedSpin(this, QStringLiteral("LowLim"), 0, 1024);
    AddLabelledRow(grid, 0, QStringLiteral("Upper limit (bpm)"), HighLim);
    AddLabelledRow(grid, 1, QStringLiteral("Lower limit (bpm)"), LowLim);
    layout->addLayout(grid);
    Spike = new TSingleSpikeFrame(this);
    layout->addWidget(Spike);
    AddStoringOkCancel(this, layout);
}

void TDRHForm::Load()
{
    HRQIon->setChecked(HRFilterOn());
    // The stored number is the button id, counted from 0. It is capped at the last id because
    // button() returns null for an unknown one: a stored 7 selects id 3, "Only use limits",
    // instead of dereferencing null.
    QIdef->button(std::min<int>(HRFilterQILevel(), 3))->setChecked(true);
    AndOrLimits->button(std::min<int>(HRFilterLimitMode(), 2))->setChecked(true);
    // Fixed to the second choice rather than read from HRFilterOutput, so each store of this form
    // writes 1 there, whatever was set before.
    OUTbox->button(1)->setChecked(true);
    // A spin box pulls values into its range, so a stored limit above 1024 would show as 1024 and
    // be stored that way on OK.
    HighLim->setValue(HRFilterHigh());
    LowLim->setValue(HRFilterLow());
    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Heart rate")));
}

void TDRHForm::Store()
{
    HRFilterOn() = HRQIon->isChecked();
    // checkedId is -1 when no button is checked, and cast to uint16_t that would become 65535. The
    // max turns it into 0, the first choice. The same holds for the two groups below.
    HRFilterQILevel() = static_cast<uint16_t>(std::max(QIdef->checkedId(), 0));
    HRFilterLimitMode() = static_cast<uint16_t>(std::max(AndOrLimits->checkedId(), 0));
    HRFilterOutput() = static_cast<uint16_t>(std::max(OUTbox->checkedId(), 0));
    HRFilterHigh() = static_cast<uint16_t>(HighLim->value());
    HRFilterLow() = static_cast<uint16_t>(LowLim->value());
    Spike->CommitChanges();
}

bool ExecuteDRHForm(QWidget* AParent) { return ExecuteLoaded<TDRHForm>(AParent); }

// ---- Conductivity and salinity

namespace {
// The fixed depth applies to the CTD tags 5 and 21 without an active sub-type.
bool FixedDepthOffered()
{
    const TCurrentLogger& logger = CurrentLogger();
    // Store uses this to decide whether the check box may count. It is narrower than the
    // visibility rule in Load, so a visible box does not by itself mean the fixed depth is
    // applied.
    return (logger.TypeNr() == 5 || logger.TypeNr() == 21) && !logger.GetSubTypeActive();
}
}  // namespace

TDRSForm::TDRSForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Conductivity / Salinity Reconvert Definition "));
    auto* layout = new QVBoxLayout(this);
    TempcorCb = new QCheckBox(QStringLiteral("Disable circuit temperature correction in conductivity calculation"), this);
    UserDefPressCor = new QCheckBox(QStringLiteral("Use fixed depth in Salinity  and sound calculation"), this);
    CTP = NamedSpin(this, QStringLiteral("CTP"), 0, 99999);
    SetConducToZero = new QCheckBox(QStringLiteral("Set Conductivity to zero when DV is OOR (low end) "), this);
    layout->addWidget(TempcorCb);
    auto* depth = new QGridLayout;
    depth->addWidget(UserDefPressCor, 0, 0, 1, 2);
    AddLabelledRow(depth, 1, QStringLiteral("Fixed depth  (m)"), CTP);
    layout->addLayout(depth);
    layout->addWidget(SetConducToZero);

    // The conductivity drift is stored negative for a positive slope.
    TLinearAdjustmentLook look = SlopeLook(QStringLiteral("Linear conductivity adjustment"),
                                           QStringLiteral("Linear adjustment value (µS/cm)"), 99999);
    look.AddStoresNegative = true;
    QGroupBox* linear = BuildLinearAdjustment(this, look);
    CondLinearFromPoint = NamedSpin(linear, QStringLiteral("CondLinearFromPoint"), 0, 999999);
    // Relies on BuildLinearAdjustment giving its box a grid layout, since the static_cast checks
    // nothing. The start point is placed in row 4 of that grid, so the shared rows have to stay
    // above it.
    auto* ll = static_cast<QGridLayout*>(linear->layout());
    AddLabelledRow(ll, 4, QStringLiteral("Start in point nr."), CondLinearFromPoint);
    layout->addWidget(linear);

    AddOffsetAndSpike(this, layout, QStringLiteral("Conductivity offset adjustment"),
                      QStringLiteral("Offset adjustment value"), Offset, Spike);
    AddStoringOkCancel(this, layout);
}

void TDRSForm::Load()
{
    TempcorCb->setChecked(NoConductivityTempCorrection());
    // Hidden only for the conductivity sub-types of 5 and 21; elsewhere
    // shown, but stored off.
    const TCurrentLogger& logger = CurrentLogger();
    UserDefPressCor->setVisible(!((logger.TypeNr() == 5 || logger.TypeNr() == 21) && logger.GetSubTypeActive() &&
                                  SubTypeIndex() > 2));
    UserDefPressCor->setChecked(UserPressureReferenceOn());
    // The box takes whole metres, so the stored depth is rounded to the nearest one: 12.6 shows as
    // 13. Store then writes the whole number back.
    CTP->setValue(static_cast<int>(std::lround(PressureReference())));
    SetConducToZero->setChecked(ConductivityZeroOnLowDvOor());
    LoadLinearDrift(ConductivityDrift());
    CondLinearFromPoint->setValue(ConductivityLinearFromPoint());
    // Conductivity is the one form here that passes true as the second argument; keep that
    // difference when copying this code for another quantity.
    Offset->SetValues(ConductivityOffset(), true);
    // The spike record of this form goes by the name "Salinity", although the offset and drift
    // beside it belong to conductivity.
    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Salinity")));
}

void TDRSForm::Store()
{
    NoConductivityTempCorrection() = TempcorCb->isChecked();
    // With type 5 and no active sub-type the check box decides. With type 5 and sub-type 1 the box
    // is visible, but false is stored.
    UserPressureReferenceOn() = FixedDepthOffered() && UserDefPressCor->isChecked();
    PressureReference() = CTP->value();
    ConductivityZeroOnLowDvOor() = SetConducToZero->isChecked();
    // The start point belongs to the drift, so it is saved only when StoreLinearDrift returns
    // true; otherwise the earlier point remains.
    if (StoreLinearDrift(ConductivityDrift()))
        ConductivityLinearFromPoint() = CondLinearFromPoint->value();
    ConductivityOffset() = Offset->GetValues();
    Spike->CommitChanges();
}

bool ExecuteDRSForm(QWidget* AParent) { return ExecuteLoaded<TDRSForm>(AParent); }

// ---- Light

TDRLForm::TDRLForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Light Reconvertion Definition "));
    auto* layout = new QVBoxLayout(this);
    TempcorCb = new QCheckBox(QStringLiteral("Disable temperature correction in light calculation"), this);
    layout->addWidget(TempcorCb);

    layout->addWidget(BuildLinearAdjustment(
        this, SlopeLook(QStringLiteral("Linear light adjustment"), QStringLiteral("Linear adjustment value (mLux)"),
                        99999)));
    AddLinearEstimationChecks(this, layout, COCR, UCOCRNt);
    AddOffsetAndSpike(this, layout, QStringLiteral("Light offset adjustment"), QStringLiteral("Offset adjustment value"),
                      Offset, Spike);
    AddStoringOkCancel(this, layout);
}

// Fills the drift controls through the same LightDrift bundle that Store uses, so the two cannot
// drift apart in which globals they touch.
void TDRLForm::Load()
{
    TempcorCb->setChecked(NoLightTempCorrection());
    LoadLinearDrift(LightDrift());
    COCR->setChecked(LightLinearEstimationOn());
    UCOCRNt->setChecked(LightLinearEstimationAtRetrieve());
    Offset->SetValues(LightOffset(), false);
    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Light")));
}

// Each value loaded above has its counterpart here; a new setting needs a line in both methods, or
// OK would leave it unsaved.
void TDRLForm::Store()
{
    NoLightTempCorrection() = TempcorCb->isChecked();
    StoreLinearDrift(LightDrift());
    LightLinearEstimationOn() = COCR->isChecked();
    LightLinearEstimationAtRetrieve() = UCOCRNt->isChecked();
    LightOffset() = Offset->GetValues();
    Spike->CommitChanges();
}

bool ExecuteDRLForm(QWidget* AParent) { return ExecuteLoaded<TDRLForm>(AParent); }

// ---- GPS receive-code format

TDefRGpsCForm::TDefRGpsCForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Set Primary GPS Receive Code Formats"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    NS = new QComboBox(this);
    // The order of the items is the stored coding: index 0 is S and 1 is N, and in the next box 0
    // is W and 1 is E. Reordering them would change the meaning of saved settings.
    NS->addItems({QStringLiteral("S"), QStringLiteral("N")});
    EW = new QComboBox(this);
    EW->addItems({QStringLiteral("W"), QStringLiteral("E")});
    BK = NamedSpin(this, QStringLiteral("BK"), 0, 90);
    // The step of ten applies to the arrows only; a value in between, such as 55, can still be
    // typed.
    BK->setSingleStep(10);
    LK = NamedSpin(this, QStringLiteral("LK"), 0, 180);
    LK->setSingleStep(10);
    Tmode = new QComboBox(this);
    // The position in this list is the number stored in PRC, so new formats belong at the end.
    Tmode->addItems({QStringLiteral("Global              "), QStringLiteral("FPS-1              (Known hemisphere)"),
                     QStringLiteral("FPS-2              (Known hemisphere and )"), QStringLiteral("Fixed ID code  ")});
    grid->addWidget(NS, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Latitude degrees"), this), 0, 1);
    grid->addWidget(BK, 0, 2);
    grid->addWidget(EW, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Longitude degrees"), this), 1, 1);
    grid->addWidget(LK, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Receive Code Format"), this), 2, 0);
    grid->addWidget(Tmode, 2, 1, 1, 2);
    layout->addLayout(grid);
    AddStoringOkCancel(this, layout);
}

void TDefRGpsCForm::Load()
{
    const TFPS& f = GpsReceiveFormat();
    // Any value other than 0 selects the second entry, so an unexpected stored number still gives
    // a valid choice and becomes 1 on OK.
    NS->setCurrentIndex(f.NS ? 1 : 0);
    EW->setCurrentIndex(f.EW ? 1 : 0);
    BK->setValue(f.BK);
    LK->setValue(f.LK);
    // A format the list does not hold shows as the first.
    Tmode->setCurrentIndex(f.PRC < Tmode->count() ? f.PRC : 0);
}

// The casts to uint8_t lose nothing: the spin boxes end at 90 and 180, and Load has always chosen
// an existing entry, so no index is -1, which would turn into 255.
void TDefRGpsCForm::Store()
{
    TFPS& f = GpsReceiveFormat();
    f.NS = static_cast<uint8_t>(NS->currentIndex());
    f.EW = static_cast<uint8_t>(EW->currentIndex());
    f.BK = static_cast<uint8_t>(BK->value());
    f.LK = static_cast<uint8_t>(LK->value());
    f.PRC = static_cast<uint8_t>(Tmode->currentIndex());
}

bool ExecuteDefRGpsCForm(QWidget* AParent)
{
    // The dialog's result is dropped and false returned in every case, so a caller cannot tell OK
    // from Cancel by it. Changes reach the program through GpsReceiveFormat, which Store has
    // written.
    ExecuteLoaded<TDefRGpsCForm>(AParent);
    return false;
}

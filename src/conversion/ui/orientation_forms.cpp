/*
 * Builds four modal dialogs that edit the conversion settings for tilt, compass, two-axis and
 * magnetic field data. The constructors only create and lay out widgets; Load then copies the
 * settings into them, and OK runs Store, which writes them back before the dialog accepts.
 * Settings are reached through accessor functions that yield assignable references, so Store
 * changes shared state directly. The first three dialogs inherit one pair of switches, for an
 * angle offset and for a new range, and fill the groups behind them. The logger type, read anew in
 * Load, decides what is shown, and Store has to follow the same conditions.
 */
#include "conversion/ui/orientation_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_rules.h"
#include "conversion/spike_correction.h"
#include "conversion/tilt_settings.h"
#include "conversion/ui/dialog_parts.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/recorder_state.h"
#include "link/identity_flags.h"

namespace {

// Indexed like the offset, minimum and maximum arrays, so that row a of the tilt dialog is
// captioned with its own axis.
const char* const AxisNames[3] = {"X", "Y", "Z"};

// An angle offset is shown as a whole magnitude and "Add" or "Subtract".
QComboBox* SignCombo(QWidget* AParent)
{
    auto* c = new QComboBox(AParent);
    // The order is relied on elsewhere: ShowSignedOffset selects index 1 for a negative value and
    // SignedOffsetOf reads index 1 as subtract.
    c->addItems({QStringLiteral("Add"), QStringLiteral("Subtract")});
    return c;
}

// A new QSpinBox covers 0 to 99 and setValue clamps to the range in force, so the limits have to
// be set before Load fills the box.
QSpinBox* RangeSpin(QWidget* AParent, int AMin, int AMax)
{
    auto* s = new QSpinBox(AParent);
    s->setRange(AMin, AMax);
    return s;
}

// Splits a signed angle into whole magnitude and direction. The fraction is cut toward zero, not
// rounded: -12.7 shows as 12 with "Subtract", and -0.4 as 0 with "Subtract". The sign is taken
// from the untruncated value. A magnitude above the box's maximum is shown as that maximum.
void ShowSignedOffset(double AValue, QSpinBox* AMagnitude, QComboBox* ASign)
{
    AMagnitude->setValue(static_cast<int>(std::fabs(std::trunc(AValue))));
    ASign->setCurrentIndex(AValue < 0 ? 1 : 0);
}

// Counterpart of ShowSignedOffset: the magnitude box carries no sign, so the direction comes
// solely from the combo index.
double SignedOffsetOf(const QSpinBox* AMagnitude, const QComboBox* ASign)
{
    return SignedOffset(AMagnitude->value(), ASign->currentIndex() == 1);
}

// A group holding one limit from 0 to AMax, and the spike correction below it.
void AddLimitAndSpike(QWidget* AOwner, QBoxLayout* ALayout, const QString& ATitle, const QString& ACaption, int AMax,
                      QGroupBox*& AGroup, QSpinBox*& ALimit, TSingleSpikeFrame*& ASpike)
{
    // The three widgets are handed back through the reference parameters, which the callers bind
    // to their own members for use in Load and Store. Qt's parent chain owns the objects; the
    // members are plain pointers to them.
    AGroup = new QGroupBox(ATitle, AOwner);
    auto* grid = new QGridLayout(AGroup);
    ALimit = RangeSpin(AGroup, 0, AMax);
    AddLabelledRow(grid, 0, ACaption, ALimit);
    ALayout->addWidget(AGroup);
    ASpike = new TSingleSpikeFrame(AOwner);
    ALayout->addWidget(ASpike);
}

}  // namespace

// ---- Offset and range switches

void TOffsetRangeFields::BuildOffsetSwitch(QWidget* AOwner, QBoxLayout* ALayout, const QString& ATitle)
{
    // The check box is worded in the negative: checked means no adjustment and hides the group.
    // OffsetGroup gets no layout here, and CB2 stays null until the form creates it, which must
    // happen before ShowOffsetSwitch or StoreOffsetSwitch runs.
    Aadj = new QCheckBox(QStringLiteral("No angle offset adjustment"), AOwner);
    ALayout->addWidget(Aadj);
    OffsetGroup = new QGroupBox(ATitle, AOwner);
    ALayout->addWidget(OffsetGroup);
    // With OffsetGroup as the context object, the connection ends when the group is destroyed, so
    // the lambda cannot run on a dead group.
    QObject::connect(Aadj, &QCheckBox::toggled, OffsetGroup, [this](bool AOff) { OffsetGroup->setVisible(!AOff); });
}

// Stores the predicate without calling it. It is asked again whenever visibility is decided, which
// lets a form pass a condition on state that only Load fills in. An empty predicate means the
// range is offered.
void TOffsetRangeFields::BuildRangeSwitch(QWidget* AOwner, QBoxLayout* ALayout, const QString& ATitle,
                                          std::function<bool()> ARangeOffered)
{
    FRangeOffered = std::move(ARangeOffered);
    NewOr = new QCheckBox(QStringLiteral("No New Range"), AOwner);
    ALayout->addWidget(NewOr);
    RangeGroup = new QGroupBox(ATitle, AOwner);
    ALayout->addWidget(RangeGroup);
    // The predicate is part of the condition so that unticking the box cannot reveal a group that
    // is not offered.
    QObject::connect(NewOr, &QCheckBox::toggled, RangeGroup,
                     [this](bool AOff) { RangeGroup->setVisible(RangeOffered() && !AOff); });
}

// Needs RangeGroup and the grid on it to exist already. The buttons take neighbouring columns from
// AColumn, while CB3 goes one row lower and spans columns 0 to 2. With row 3 and column 1, as in
// the tilt dialog, the buttons land in columns 1 and 2 and CB3 in row 4.
void TOffsetRangeFields::AddRangeButtons(QGridLayout* AGrid, int ARow, int AColumn,
                                         const std::function<void()>& ARecorder,
                                         const std::function<void()>& ALastDefined,
                                         const std::function<void()>& ALastStatistics)
{
    auto* rid = new QPushButton(QStringLiteral("Calibration values from recorder "), RangeGroup);
    auto* cur = new QPushButton(QStringLiteral("Last defined values"), RangeGroup);
    AGrid->addWidget(rid, ARow, AColumn);
    AGrid->addWidget(cur, ARow, AColumn + 1);
    // The connection keeps its own copy of the function object, so callers may pass temporary
    // lambdas although the parameters are references.
    QObject::connect(rid, &QPushButton::clicked, rid, ARecorder);
    QObject::connect(cur, &QPushButton::clicked, cur, ALastDefined);
    // An empty std::function tests false, so a dialog that passes no statistics handler gets two
    // buttons.
    if (ALastStatistics) {
        auto* lp = new QPushButton(QStringLiteral("Use Last Conversion Statistic values"), RangeGroup);
        AGrid->addWidget(lp, ARow, AColumn + 2);
        QObject::connect(lp, &QPushButton::clicked, lp, ALastStatistics);
    }
    CB3 = AtRetrieveCheck(RangeGroup);
    AGrid->addWidget(CB3, ARow + 1, 0, 1, 3);
}

void TOffsetRangeFields::ShowOffsetSwitch(bool AOn, bool AAtRetrieve)
{
    Aadj->setChecked(!AOn);
    // Set explicitly because toggled fires only on a change: a new check box is already unchecked,
    // so loading an offset that is on would send no signal.
    OffsetGroup->setVisible(AOn);
    CB2->setChecked(AAtRetrieve);
}

// Whatever the predicate reads must be up to date before this call, since visibility is settled
// here. One of the two callbacks runs at once and fills the spin boxes, even when the group stays
// hidden; a user who then unticks "No New Range" starts from the recorder's values instead of
// blanks.
void TOffsetRangeFields::ShowRangeSwitch(bool AOn, bool AAtRetrieve, const std::function<void()>& AShowStored,
                                         const std::function<void()>& AShowRecorder)
{
    // Checked to match the setting even where the box is hidden, because StoreRangeSwitch reads it
    // regardless of visibility and so hands the loaded state back.
    NewOr->setChecked(!AOn);
    NewOr->setVisible(RangeOffered());
    NewOr->setEnabled(RangeOffered());
    RangeGroup->setVisible(RangeOffered() && AOn);
    (AOn ? AShowStored : AShowRecorder)();
    CB3->setChecked(AAtRetrieve);
}

// Turns the negative check box into a positive setting. With "No angle offset adjustment" ticked,
// both flags become false even if CB2 is still ticked behind the hidden group. Callers write the
// offset only when this returns true, so the last stored offset survives switching the adjustment
// off.
bool TOffsetRangeFields::StoreOffsetSwitch(bool& AOn, bool& AAtRetrieve) const
{
    AOn = !Aadj->isChecked();
    AAtRetrieve = AOn && CB2->isChecked();
    return AOn;
}

// Same rule as StoreOffsetSwitch, applied to NewOr and CB3: the at-retrieval flag cannot stay on
// without the range switch, and a false result leaves the stored range alone.
bool TOffsetRangeFields::StoreRangeSwitch(bool& AOn, bool& AAtRetrieve) const
{
    AOn = !NewOr->isChecked();
    AAtRetrieve = AOn && CB3->isChecked();
    return AOn;
}

// ---- Tilt

TTiltForm::TTiltForm(QWidget* AParent) : TMasterForm(AParent)
{
    auto* layout = new QVBoxLayout(this);
    AddLimitAndSpike(this, layout, QStringLiteral("External Acceleration Limit (EAL)"), QStringLiteral("Limit (mg)"),
                     100000, EalGroup, TiltBoundarySpn, Spike);

    BuildOffsetSwitch(this, layout, QStringLiteral("Angle offset"));
    // BuildOffsetSwitch has to come first, since it creates the OffsetGroup this grid is installed
    // on. The axes fill rows 0 to 2, which is why the retrieval check box goes into row 3.
    auto* og = new QGridLayout(OffsetGroup);
    for (int a = 0; a < 3; ++a) {
        Offset[a] = RangeSpin(OffsetGroup, 0, 90);
        OffsetSign[a] = SignCombo(OffsetGroup);
        og->addWidget(new QLabel(QLatin1String(AxisNames[a]), OffsetGroup), a, 0);
        og->addWidget(Offset[a], a, 1);
        og->addWidget(OffsetSign[a], a, 2);
    }
    CB2 = AtRetrieveCheck(OffsetGroup);
    og->addWidget(CB2, 3, 0, 1, 3);

    // A new range is a production setting.
    BuildRangeSwitch(this, layout, QStringLiteral("New Tilt Range Values"), [] { return ProductionMode(); });
    auto* rg = new QGridLayout(RangeGroup);
    for (int a = 0; a < 3; ++a) {
        Min[a] = new QSpinBox(RangeGroup);
        Max[a] = new QSpinBox(RangeGroup);
        for (QSpinBox* s : {Min[a], Max[a]}) {
            // Keeps both ends within what the uint16_t casts in Store can hold. Values outside are
            // clamped on display, so a 0 would appear as 1.
            s->setRange(1, 32767);
            s->setSingleStep(100);
        }
        rg->addWidget(new QLabel(QLatin1String(AxisNames[a]), RangeGroup), a, 0);
        rg->addWidget(Min[a], a, 1);
        rg->addWidget(Max[a], a, 2);
    }
    // No statistics handler is passed, so this dialog has just the recorder and last defined
    // buttons.
    AddRangeButtons(rg, 3, 1, [this] { RIDbtnClick(); }, [this] { CURbtnClick(); });

    K90Option = new QCheckBox(QStringLiteral("Use 90° sum correction"), this);
    QuiescentOptionChb = new QCheckBox(QStringLiteral("Use Quiescent 2° level correction"), this);
    SwapXZ = new QCheckBox(QStringLiteral("Swap X-tilt and Z-tilt values in DAT"), this);
    DisablePitchLimitChk = new QCheckBox(QStringLiteral("Disable Pitch-Limit in Roll calculation"), this);
    for (QCheckBox* c : {K90Option, QuiescentOptionChb, SwapXZ, DisablePitchLimitChk})
        layout->addWidget(c);

    AddStoringOkCancel(this, layout);
}

// Changes the spin boxes only; the settings stay untouched until OK. Load also uses it to fill the
// boxes while the range switch is off.
void TTiltForm::RIDbtnClick()
{
    for (int a = 0; a < 3; ++a) {
        Min[a]->setValue(TiltAxisLow()[a]);
        Max[a]->setValue(TiltAxisHigh()[a]);
    }
}

// Discards edits made in the range boxes by reading the stored range again. Load uses it when the
// range switch is on.
void TTiltForm::CURbtnClick()
{
    for (int a = 0; a < 3; ++a) {
        Min[a]->setValue(TiltRange()[a].Min);
        Max[a]->setValue(TiltRange()[a].Max);
    }
}

void TTiltForm::Load()
{
    // The type conditions below are repeated in Store for the last two options; change both places
    // together, or a hidden box could decide a setting.
    const int type = CurrentLogger().TypeNr();
    setWindowTitle(type == 39 ? QStringLiteral("3D-Tilt Definition") : QStringLiteral("Tilt Definition"));
    EalGroup->setVisible(type != 39);
    TiltBoundarySpn->setValue(TiltBoundary());
    // The form does not touch the spike record itself: the frame receives it here and Store asks
    // the frame to commit.
    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Tilt-X")));
    ShowOffsetSwitch(TiltOffsetOn(), TiltOffsetAtRetrieve());
    const double offsets[3] = {AngleOffsetX(), AngleOffsetY(), AngleOffsetZ()};
    for (int a = 0; a < 3; ++a)
        ShowSignedOffset(offsets[a], Offset[a], OffsetSign[a]);
    // Reuses the two button handlers, so opening the dialog and pressing a button fill the boxes
    // in the same way.
    ShowRangeSwitch(TiltRangeOn(), TiltRangeAtRetrieve(), [this] { CURbtnClick(); }, [this] { RIDbtnClick(); });
    K90Option->setChecked(K90CorrectionOn());
    QuiescentOptionChb->setChecked(QuiescentCorrectionOn());
    SwapXZ->setVisible(type == 16);
    SwapXZ->setChecked(SwapTiltXZ());
    DisablePitchLimitChk->setVisible(type == 14 || type == 16 || type == 35);
    DisablePitchLimitChk->setChecked(DisablePitchLimit());
}

void TTiltForm::Store()
{
    const int type = CurrentLogger().TypeNr();
    Spike->CommitChanges();
    // isHidden reports whether the group itself was hidden, as Load does for type 39. isVisible
    // would also be false while the dialog is not on screen, and the limit would then be skipped
    // when Store is called without showing the form.
    if (!EalGroup->isHidden())
        TiltBoundary() = TiltBoundarySpn->value();
    if (StoreOffsetSwitch(TiltOffsetOn(), TiltOffsetAtRetrieve())) {
        // The accessors give references, so their addresses point at the settings themselves and
        // the loop assigns straight into them, in the X, Y, Z order Load used.
        double* targets[3] = {&AngleOffsetX(), &AngleOffsetY(), &AngleOffsetZ()};
        for (int a = 0; a < 3; ++a)
            *targets[a] = SignedOffsetOf(Offset[a], OffsetSign[a]);
    }
    // The switch and its companion are stored in any case, the three ranges only while it is on.
    // Each range is rebuilt whole by MakeAxisRange because centre and span follow from its two
    // ends.
    if (StoreRangeSwitch(TiltRangeOn(), TiltRangeAtRetrieve()))
        for (int a = 0; a < 3; ++a)
            TiltRange()[a] = MakeAxisRange(static_cast<uint16_t>(Min[a]->value()), static_cast<uint16_t>(Max[a]->value()));
    K90CorrectionOn() = K90Option->isChecked();
    QuiescentCorrectionOn() = QuiescentOptionChb->isChecked();
    // For other types the setting is forced to false, not left as it was, so a swap chosen for a
    // type 16 recorder does not linger. The pitch limit option below is treated alike for types
    // 14, 16 and 35.
    SwapTiltXZ() = type == 16 && SwapXZ->isChecked();
    DisablePitchLimit() = (type == 14 || type == 16 || type == 35) && DisablePitchLimitChk->isChecked();
}

bool ExecuteTiltForm(QWidget* AParent) { return ExecuteLoaded<TTiltForm>(AParent); }

// ---- Compass

namespace {

// Interleaves the recorder's limits into the order ShowRange expects: minimum of axis a at index
// 2a, maximum at 2a + 1. The second axis is thus at 2 and 3. AChannelSet picks the magnetic axis
// words over the tilt ones.
std::array<uint16_t, 6> RecorderRanges(bool AChannelSet)
{
    const TAxisWords& low = AChannelSet ? MagAxisLow() : TiltAxisLow();
    const TAxisWords& high = AChannelSet ? MagAxisHigh() : TiltAxisHigh();
    return {low[0], high[0], low[1], high[1], low[2], high[2]};
}

// Brings the stored ranges into the same interleaved order as RecorderRanges, so ShowRange can
// serve both sources.
std::array<uint16_t, 6> StoredRanges(const std::array<TAxisRange, 3>& ARange)
{
    return {ARange[0].Min, ARange[0].Max, ARange[1].Min, ARange[1].Max, ARange[2].Min, ARange[2].Max};
}

}  // namespace

TDCompassForm::TDCompassForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Compass Reconvert Definition"));
    auto* layout = new QVBoxLayout(this);

    BuildOffsetSwitch(this, layout, QStringLiteral("Angle offset and midrange adjustment"));
    auto* og = new QGridLayout(OffsetGroup);
    XOV = RangeSpin(OffsetGroup, 0, 999999);
    Xad = SignCombo(OffsetGroup);
    AddLabelledRow(og, 0, QStringLiteral("Compass Heading angle"), XOV);
    og->addWidget(Xad, 0, 2);
    CB2 = AtRetrieveCheck(OffsetGroup);
    og->addWidget(CB2, 1, 0, 1, 3);

    // Type 39 has no range of its own; elsewhere a new range is a
    // production setting.
    BuildRangeSwitch(this, layout, QStringLiteral("New Compass Range Values"),
                     [this] { return FLayout.Full && ProductionMode(); });
    // The labels are left blank and the spin boxes at Qt's default 0 to 99, as names and limits
    // depend on the recorder. Load must set them before any range is shown; a 4095 put in earlier
    // would be cut to 99.
    auto* rg = new QGridLayout(RangeGroup);
    for (int a = 0; a < 3; ++a) {
        AxisLabel[a] = new QLabel(RangeGroup);
        Min[a] = new QSpinBox(RangeGroup);
        Max[a] = new QSpinBox(RangeGroup);
        rg->addWidget(AxisLabel[a], a, 0);
        rg->addWidget(Min[a], a, 1);
        rg->addWidget(Max[a], a, 2);
    }
    AddRangeButtons(rg, 3, 0, [this] { RIDbtnClick(); }, [this] { CURbtnClick(); }, [this] { LPbtnClick(); });

    CorComp = new QCheckBox(QStringLiteral("Use Tilt to correct Compass values "), this);
    BigTiltLast = new QCheckBox(QStringLiteral("Use last heading value if Pitch or Roll > 45°"), this);
    BigGvectorLast = new QCheckBox(QStringLiteral("Use last heading value  1.2g < Acc < 0.8g"), this);
    for (QCheckBox* c : {CorComp, BigTiltLast, BigGvectorLast})
        layout->addWidget(c);

    PositionGroup = new QGroupBox(QStringLiteral("Correct for recorder position "), this);
    auto* pg = new QGridLayout(PositionGroup);
    UPR2CC = new QCheckBox(QStringLiteral("Use Pitch & Roll  to correct Compass "), PositionGroup);
    // Unlike the offsets, these angles are entered with their sign, so no "Add" or "Subtract"
    // combo goes with them.
    PCorr = RangeSpin(PositionGroup, -90, 90);
    RCorr = RangeSpin(PositionGroup, -90, 90);
    pg->addWidget(UPR2CC, 0, 0, 1, 2);
    AddLabelledRow(pg, 1, QStringLiteral("Pitch angle (-90° --  90°)"), PCorr);
    AddLabelledRow(pg, 2, QStringLiteral("Roll angle (-90° --  90°)"), RCorr);
    layout->addWidget(PositionGroup);

    AddLimitAndSpike(this, layout, QString(), QStringLiteral("Boundary Round Off"), 45, BoundaryGroup,
                     CompBoundarySpn, Spike);

    AddStoringOkCancel(this, layout);
}

// Expects minimum and maximum alternating per axis; for a = 2 it reads indexes 4 and 5. The third
// pair is filled in even where Load hides its row.
void TDCompassForm::ShowRange(const std::array<uint16_t, 6>& AMinMax)
{
    for (int a = 0; a < 3; ++a) {
        Min[a]->setValue(AMinMax[2 * a]);
        Max[a]->setValue(AMinMax[2 * a + 1]);
    }
}

// The rule for this button is separate from the one Load uses to choose the opening values, so the
// two may pick different sources for the same type.
void TDCompassForm::RIDbtnClick()
{
    ShowRange(RecorderRanges(CompassRecorderButtonUsesChannelRanges(CurrentLogger().TypeNr())));
}

void TDCompassForm::CURbtnClick() { ShowRange(StoredRanges(CompassRange())); }

// Taken in ShowRange's alternating order, unlike the tilt statistics in TD2DRForm, which are
// picked out index by index.
void TDCompassForm::LPbtnClick() { ShowRange(LastCompassStatistics()); }

void TDCompassForm::Load()
{
    const TLoggerType type = CurrentLogger().TypeNr();
    // Has to precede the rest: the visibility choices here, the range predicate given to
    // BuildRangeSwitch and the conditions in Store read FLayout.
    FLayout = CompassDialogLayout(type, CurrentLogger().RecVersion());
    CompBoundarySpn->setValue(CompassBoundary());
    // A first pass that later lines refine: CorComp ends up following Magnetometer, and
    // ShowRangeSwitch shows NewOr only if production mode is on as well.
    for (QWidget* w : std::initializer_list<QWidget*>{CorComp, BigTiltLast, BigGvectorLast, NewOr, BoundaryGroup})
        w->setVisible(FLayout.Full);
    OffsetGroup->setTitle(FLayout.Full ? QStringLiteral("Angle offset and midrange adjustment")
                                       : QStringLiteral("Heading offset adjustment"));

    // Caption text only; the enforced limit is RangeMax, set below. A magnetometer with RangeMax
    // 65535 reads "(1-65535)", another magnetometer "(1-32767)", and other recorders "(1-4095)".
    const QString limit = FLayout.Magnetometer ? QStringLiteral("(1-%1)").arg(FLayout.RangeMax == 65535 ? 65535 : 32767)
                                               : QStringLiteral("(1-4095)");
    const char* const names[3] = {FLayout.Magnetometer ? "U" : "X", FLayout.Magnetometer ? "V" : "Y", "W"};
    for (int a = 0; a < 3; ++a) {
        AxisLabel[a]->setText(QLatin1String(names[a]) + QStringLiteral(": ") + limit);
        // Must run before ShowRangeSwitch, whose callbacks call setValue and would otherwise be
        // clamped to the former limits.
        Min[a]->setRange(1, FLayout.RangeMax);
        Max[a]->setRange(0, FLayout.RangeMax);
    }
    CorComp->setVisible(FLayout.Magnetometer);
    BigTiltLast->setVisible(FLayout.Full);
    BigGvectorLast->setVisible(FLayout.Full);
    CorComp->setChecked(TiltCorrectsCompass());
    BigTiltLast->setChecked(BigTiltUsesLastHeading());
    BigGvectorLast->setChecked(BigGUsesLastHeading());

    Spike->SetRecord(TSingleSpikeCorrection::GetRecord(QStringLiteral("Comp.Head")));
    Spike->setVisible(FLayout.Full);
    ShowOffsetSwitch(CompassOffsetOn(), CompassOffsetAtRetrieve());
    // The stored offset is shown for every type, so that OK without a change
    // keeps it.
    ShowSignedOffset(CompassHeadingOffset(), XOV, Xad);

    // The label and both boxes are hidden one by one because the W row has no container of its
    // own. Store leaves the W range alone under the same flag.
    AxisLabel[2]->setVisible(FLayout.WAxis);
    Min[2]->setVisible(FLayout.WAxis);
    Max[2]->setVisible(FLayout.WAxis);
    // Both lambdas are called inside this call and not kept, so capturing the local type is
    // enough. While the switch is off, the opening values follow the rule for opening, not the
    // button's.
    ShowRangeSwitch(CompassRangeOn(), CompassRangeAtRetrieve(), [this] { CURbtnClick(); },
                    [this, type] { ShowRange(RecorderRanges(CompassOpensWithChannelRanges(type))); });

    PositionGroup->setVisible(FLayout.PositionCorrection);
    UPR2CC->setChecked(PitchRollCorrectsCompass());
    PCorr->setValue(CompassPitchCorrection());
    RCorr->setValue(CompassRollCorrection());
}

// Works from the FLayout that Load computed, so Load has to have run first.
void TDCompassForm::Store()
{
    Spike->CommitChanges();
    if (FLayout.Full)
        CompassBoundary() = CompBoundarySpn->value();
    if (StoreOffsetSwitch(CompassOffsetOn(), CompassOffsetAtRetrieve()))
        CompassHeadingOffset() = SignedOffsetOf(XOV, Xad);
    // Type 39 has no range of its own: its range settings stay as they are.
    if (FLayout.Full) {
        // Without a W axis the loop stops after two, and the third stored range keeps its value.
        // Even a maximum of 65535 still fits the uint16_t casts.
        if (StoreRangeSwitch(CompassRangeOn(), CompassRangeAtRetrieve()))
            for (int a = 0; a < (FLayout.WAxis ? 3 : 2); ++a)
                CompassRange()[a] =
                    MakeAxisRange(static_cast<uint16_t>(Min[a]->value()), static_cast<uint16_t>(Max[a]->value()));
    }
    if (FLayout.Magnetometer) {
        TiltCorrectsCompass() = CorComp->isChecked();
        BigTiltUsesLastHeading() = BigTiltLast->isChecked();
        BigGUsesLastHeading() = BigGvectorLast->isChecked();
    }
    if (FLayout.PositionCorrection) {
        PitchRollCorrectsCompass() = UPR2CC->isChecked();
        // Reads back the setting assigned just above. With the option off, the two angles are not
        // written, so they are still there when it is turned on again.
        if (PitchRollCorrectsCompass()) {
            CompassPitchCorrection() = PCorr->value();
            CompassRollCorrection() = RCorr->value();
        }
    }
}

bool ExecuteDCompassForm(QWidget* AParent) { return ExecuteLoaded<TDCompassForm>(AParent); }

// ---- Two axes

TD2DRForm::TD2DRForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("2D Reconvert Definition"));
    auto* layout = new QVBoxLayout(this);
    BuildOffsetSwitch(this, layout, QStringLiteral("Angle offset adjustment"));
    auto* og = new QVBoxLayout(OffsetGroup);
    for (int a = 0; a < 2; ++a) {
        // Created without a title, since Load names the groups by type: the first is "Pitch" for
        // types 9 and 11 and the compass heading otherwise.
        AxisGroup[a] = new QGroupBox(OffsetGroup);
        auto* ag = new QGridLayout(AxisGroup[a]);
        Offset[a] = RangeSpin(AxisGroup[a], 0, 90);
        OffsetSign[a] = SignCombo(AxisGroup[a]);
        ag->addWidget(Offset[a], 0, 0);
        ag->addWidget(OffsetSign[a], 0, 1);
        og->addWidget(AxisGroup[a]);
    }
    CB2 = AtRetrieveCheck(OffsetGroup);
    og->addWidget(CB2);

    // No predicate is passed, so the new range is offered here without asking for production mode,
    // unlike in the tilt and compass dialogs.
    BuildRangeSwitch(this, layout, QStringLiteral("New Range Values"));
    auto* rg = new QGridLayout(RangeGroup);
    X_min = RangeSpin(RangeGroup, 1, 4095);
    X_max = RangeSpin(RangeGroup, 0, 4095);
    Y_min = RangeSpin(RangeGroup, 1, 4095);
    Y_max = RangeSpin(RangeGroup, 0, 4095);
    AddLabelledRow(rg, 0, QStringLiteral("X"), X_min);
    rg->addWidget(X_max, 0, 2);
    AddLabelledRow(rg, 1, QStringLiteral("Y"), Y_min);
    rg->addWidget(Y_max, 1, 2);
    AddRangeButtons(rg, 2, 0, [this] { RIDbtnClick(); }, [this] { CURbtnClick(); }, [this] { LPbtnClick(); });

    AddStoringOkCancel(this, layout);
}

// Only the first two axis words are used; the third has no boxes in this dialog.
void TD2DRForm::RIDbtnClick()
{
    X_min->setValue(TiltAxisLow()[0]);
    X_max->setValue(TiltAxisHigh()[0]);
    Y_min->setValue(TiltAxisLow()[1]);
    Y_max->setValue(TiltAxisHigh()[1]);
}

void TD2DRForm::CURbtnClick()
{
    X_min->setValue(TiltRange()[0].Min);
    X_max->setValue(TiltRange()[0].Max);
    Y_min->setValue(TiltRange()[1].Min);
    Y_max->setValue(TiltRange()[1].Max);
}

// These statistics list the minimums of X and Y before their maximums, so X takes indexes 0 and 2
// and Y takes 1 and 3. The Z pair is not read. A minimum of 0 would show as 1, the lower limit of
// its box.
void TD2DRForm::LPbtnClick()
{
    const auto& s = LastTiltStatistics();  // X min, Y min, X max, Y max, Z min, Z max
    X_min->setValue(s[0]);
    Y_min->setValue(s[1]);
    X_max->setValue(s[2]);
    Y_max->setValue(s[3]);
}

void TD2DRForm::Load()
{
    const TLoggerType type = CurrentLogger().TypeNr();
    // Types 9 and 11 have two angles to adjust; for others the roll group is hidden and the first
    // offset serves as the heading.
    const bool pitchRoll = type == 9 || type == 11;
    setWindowTitle(pitchRoll ? QStringLiteral("Pitch & Roll Reconvert Definition")
                             : QStringLiteral("Compass Reconvert Definition"));
    AxisGroup[0]->setTitle(pitchRoll ? QStringLiteral("Pitch") : QStringLiteral("Compass heading angle"));
    AxisGroup[1]->setTitle(QStringLiteral("Roll-angle "));
    AxisGroup[1]->setVisible(pitchRoll);
    ShowOffsetSwitch(AngleOffset2DOn(), AngleOffset2DAtRetrieve());
    // Both offsets are filled even when the roll group is hidden, because Store reads both boxes
    // while the switch is on.
    const double offsets[2] = {AngleOffsetX(), AngleOffsetY()};
    for (int a = 0; a < 2; ++a)
        ShowSignedOffset(offsets[a], Offset[a], OffsetSign[a]);
    ShowRangeSwitch(TiltRangeOn(), TiltRangeAtRetrieve(), [this] { CURbtnClick(); }, [this] { RIDbtnClick(); });
}

void TD2DRForm::Store()
{
    // The offset has an on switch and retrieval flag of its own, yet the angles go into the same
    // AngleOffsetX and AngleOffsetY as in the tilt dialog. The range below shares both its switch
    // and its values with that dialog, so an edit in one shows up in the other.
    if (StoreOffsetSwitch(AngleOffset2DOn(), AngleOffset2DAtRetrieve())) {
        AngleOffsetX() = SignedOffsetOf(Offset[0], OffsetSign[0]);
        AngleOffsetY() = SignedOffsetOf(Offset[1], OffsetSign[1]);
    }
    if (StoreRangeSwitch(TiltRangeOn(), TiltRangeAtRetrieve())) {
        // Z is not the two-axis recorder's: it stays as it is.
        TiltRange()[0] = MakeAxisRange(static_cast<uint16_t>(X_min->value()), static_cast<uint16_t>(X_max->value()));
        TiltRange()[1] = MakeAxisRange(static_cast<uint16_t>(Y_min->value()), static_cast<uint16_t>(Y_max->value()));
    }
}

bool TD2DRForm::Execute(QWidget* AParent) { return ExecuteLoaded<TD2DRForm>(AParent); }

// ---- Magnetic field definition

namespace {

// Seconds and milliseconds are decoded because DecodeTime fills them, then dropped: 14:35:20 shows
// as 14 and 35. Store rebuilds the time from the date, hour and minute alone.
void ShowDateTime(TDateTime AValue, QDateEdit* ADate, QSpinBox* AHour, QSpinBox* AMinute)
{
    int h = 0, m = 0, sec = 0, ms = 0;
    DecodeTime(AValue, h, m, sec, ms);
    ADate->setDate(DateTimeToQDate(AValue));
    AHour->setValue(h);
    AMinute->setValue(m);
}

// Spreads one decimal latitude over three boxes, as 52.5 degrees over 52, 30 and 0. Store joins
// them again through LatitudeFromDms.
void ShowLatitude(double ALatitude, QSpinBox* ADegrees, QSpinBox* AMinutes, QSpinBox* ASeconds)
{
    const TDms d = DmsFromLatitude(ALatitude);
    ADegrees->setValue(d.Degrees);
    AMinutes->setValue(d.Minutes);
    ASeconds->setValue(d.Seconds);
}

}  // namespace

TPosForm::TPosForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Magnetic field definition"));
    auto* layout = new QVBoxLayout(this);
    LocationGroup = new QGroupBox(QStringLiteral("Deployment and Retrieval Location"), this);
    auto* lg = new QGridLayout(LocationGroup);
    // The pointer parameters are references to members, so one lambda creates the fields for
    // either end. A call uses two grid rows, date and time in ARow and latitude below; starting at
    // 0 and 2 fills rows 0 to 3 and leaves row 4 for UsePOS.
    auto addEnd = [&](int ARow, const QString& ACaption, QDateEdit*& ADate, QSpinBox*& AH, QSpinBox*& AM,
                      QSpinBox*& ALatD, QSpinBox*& ALatM, QSpinBox*& ALatS) {
        ADate = new QDateEdit(LocationGroup);
        ADate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        AH = RangeSpin(LocationGroup, 0, 23);
        AM = RangeSpin(LocationGroup, 0, 59);
        ALatD = RangeSpin(LocationGroup, 0, 90);
        ALatM = RangeSpin(LocationGroup, 0, 60);
        ALatS = RangeSpin(LocationGroup, 0, 59);
        lg->addWidget(new QLabel(ACaption, LocationGroup), ARow, 0);
        lg->addWidget(ADate, ARow, 1);
        lg->addWidget(AH, ARow, 2);
        lg->addWidget(AM, ARow, 3);
        AddLabelledRow(lg, ARow + 1, QStringLiteral("Latitude"), ALatD);
        lg->addWidget(ALatM, ARow + 1, 2);
        lg->addWidget(ALatS, ARow + 1, 3);
    };
    addEnd(0, QStringLiteral("Deployment"), DDate, DH, DM, DLatD, DLatM, DLatS);
    addEnd(2, QStringLiteral("Retrieval"), RDate, RH, RM, RLatD, RLatM, RLatS);
    UsePOS = new QCheckBox(LocationGroup);
    lg->addWidget(UsePOS, 4, 0, 1, 4);
    layout->addWidget(LocationGroup);

    FieldGroup = new QGroupBox(QStringLiteral("Magnetic filed"), this);
    auto* fg = new QGridLayout(FieldGroup);
    // A smaller value is raised to 20000 on display. Store reads both boxes even where Load hides
    // the group, so what they show is what gets stored.
    DHVL = RangeSpin(FieldGroup, 20000, 70000);
    RHVL = RangeSpin(FieldGroup, 20000, 70000);
    AddLabelledRow(fg, 0, QStringLiteral("Magnetic field vector (nT):"), DHVL);
    AddLabelledRow(fg, 1, QStringLiteral("Magnetic field vector (nT):"), RHVL);
    layout->addWidget(FieldGroup);

    TcorrMag = new QCheckBox(
        QStringLiteral("Use Temperature to correct Magnetic values, on all three axis U,V and W"), this);
    layout->addWidget(TcorrMag);
    recValLabel = new QLabel(this);
    UserOn = new QCheckBox(QStringLiteral("Use the New Magnetic Field Vector Reference (nT)"), this);
    MagReference = RangeSpin(this, 20000, 65535);
    layout->addWidget(recValLabel);
    layout->addWidget(UserOn);
    layout->addWidget(MagReference);

    AddStoringOkCancel(this, layout);
}

// Asked by both Load and Store, so the option is stored exactly when it was offered. One type has
// it unconditionally, the other only with the new format.
bool TPosForm::TemperatureCorrectionOffered() const
{
    const TLoggerType type = CurrentLogger().TypeNr();
    return type == TavikGeoMagNr || (type == TavikMagneticNr && MagneticNewFormat());
}

void TPosForm::Load()
{
    const TLoggerType type = CurrentLogger().TypeNr();
    LocationGroup->setVisible(type != TavikGeoMagNr);
    FieldGroup->setVisible(type == TavikMagneticNr);
    UsePOS->setText(type == TavikCompTiltNr
                        ? QStringLiteral("Use Position to correct/improve Magnetic Field calculations")
                        : QStringLiteral("Use Position to correct absolute magnetic field vector F(nT)"));
    // Keeps the width and shrinks the height where both the location and the field group are
    // hidden.
    resize(width(), type == TavikGeoMagNr ? 150 : 515);

    ShowDateTime(DeploymentTime(), DDate, DH, DM);
    ShowDateTime(RetrievalTime(), RDate, RH, RM);
    ShowLatitude(DeploymentLatitude(), DLatD, DLatM, DLatS);
    ShowLatitude(RetrievalLatitude(), RLatD, RLatM, RLatS);
    UsePOS->setChecked(UsePositionCorrection());
    TcorrMag->setVisible(TemperatureCorrectionOffered());
    TcorrMag->setChecked(MagTempCorrectionOn());
    recValLabel->setText(QStringLiteral("Recorder value:") + QString::number(RecorderMagReference()));
    MagReference->setValue(UserMagReference());
    UserOn->setChecked(UserMagReferenceOn());
    // Rounded to the nearest whole number, not truncated like the angle offsets: 48000.6 shows as
    // 48001.
    DHVL->setValue(static_cast<int>(std::lround(DeploymentFieldVector())));
    RHVL->setValue(static_cast<int>(std::lround(RetrievalFieldVector())));
}

void TPosForm::Store()
{
    // The entries are collected first and passed on as one set, so the derived gravity and field
    // values rest on the same times, latitudes and vectors that are stored below. They are
    // computed and stored whether or not UsePOS is ticked.
    TPositionEntries e;
    e.DeploymentLatitude = LatitudeFromDms(DLatD->value(), DLatM->value(), DLatS->value());
    e.DeploymentTime = DateWithHourMinute(QDateToDateTime(DDate->date()), DH->value(), DM->value());
    e.RetrievalLatitude = LatitudeFromDms(RLatD->value(), RLatM->value(), RLatS->value());
    e.RetrievalTime = DateWithHourMinute(QDateToDateTime(RDate->date()), RH->value(), RM->value());
    e.DeploymentField = DHVL->value();
    e.RetrievalField = RHVL->value();
    const TPositionCorrections c = PositionCorrections(e);

    DeploymentLatitude() = e.DeploymentLatitude;
    DeploymentTime() = e.DeploymentTime;
    RetrievalLatitude() = e.RetrievalLatitude;
    RetrievalTime() = e.RetrievalTime;
    UsePositionCorrection() = UsePOS->isChecked();
    DeploymentGravity() = c.DeploymentGravity;
    GravityRate() = c.GravityRate;
    GravityTimeBase() = c.GravityTimeBase;
    DeploymentFieldVector() = e.DeploymentField;
    RetrievalFieldVector() = e.RetrievalField;
    FieldVectorStart() = c.FieldVectorStart;
    FieldVectorRate() = c.FieldVectorRate;
    FieldTimeBase() = c.FieldTimeBase;
    // Left unwritten where the option was not offered, so the hidden box cannot change the
    // setting.
    if (TemperatureCorrectionOffered())
        MagTempCorrectionOn() = TcorrMag->isChecked();
    UserMagReferenceOn() = UserOn->isChecked();
    // The entered reference is stored only when it is in use; otherwise the earlier one is kept.
    if (UserMagReferenceOn())
        UserMagReference() = MagReference->value();
}

bool TPosForm::Execute(QWidget* AParent)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    // Checked before the form is built. A false result therefore covers both an unsupported type
    // and a dialog the user cancelled.
    if (type != TavikCompTiltNr && type != TavikMagneticNr && type != TavikGeoMagNr)
        return false;
    return ExecuteLoaded<TPosForm>(AParent);
}

/*
 * Builds the two dialogs that set up a measurement sequence, one with a single interval and one
 * with two alternating intervals, and provides helpers such as MakeSpin for other forms. Both
 * derive from TNmsBaseForm and override its hooks: LoadSettings copies shared settings into the
 * widgets, ValidateSettings checks the widgets, StoreSettings writes them back and LoadDefaults
 * fills them from the template. Each of these overrides calls its base version first, then handles
 * its own fields. The shared state is reached through accessors such as SingleInterval(),
 * TwoIntervalDefinition() and NewSequenceRecord(). Execute makes a fresh form each time, so widget
 * contents do not outlive a dialog.
 */
#include "sequence_dialogs/ui/nms_single_forms.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/progress.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"
#include "programming/sequence_record.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/sequence_rules.h"
#include "sequence_dialogs/sequence_store.h"

namespace {
// Labels for burst indexes 1 to 5 of the tilt recorder. Index p reads entry p - 1, so index 3
// shows "Tilt 20Hz". FillBurstList chooses between this table and the next two, so all three must
// keep five entries.
const char* const TiltNamesSingle[5] = {"TD-tilt 5Hz", "TD-tilt 10Hz", "Tilt 20Hz", "Tilt 50Hz", "Tilt 100Hz"};
const char* const TiltNamesMulti[5] = {"TD-tilt  5Hz", "TD-tilt 10Hz", "Tilt 20Hz", "Tilt 50Hz", "Tilt 100Hz"};
const char* const TiltNamesV23[5] = {"TD-tilt 5Hz", "TD-tilt 10Hz", "TD-Tilt 20Hz", "D-Tilt 50Hz", "D-Tilt 100Hz"};
// Read directly by burst index, unlike the tilt tables, so entry 0 labels the first count. From
// index 16 on, FillBurstList shows the plain count instead.
const char* const ActivityNames[16] = {
    " 0.03 (2spm)", " 0.07 (4spm)", " 0.1  (6spm)", " 0.2 (12spm)", " 0.5 (30spm)", " 1   (60spm)",
    " 2  (120spm)", " 4  (240spm)", " 5  (300spm)", "10  (600spm)", "16  (960spm)", "20 (1200spm)",
    "24 (1440spm)", "30 (1800spm)", "40 (2400spm)", "50 (3000spm)",
};

}  // namespace

// Only informs the user: both LoadDefaults methods carry on after the message, so values from a
// template of another recorder type still end up in the form.
void WarnTemplateRecorderType()
{
    if (CurrentLogger().TypeNr() != TemplateRecorderType())
        ThreadSafeMessageBox(QString(), QStringLiteral("Template was defined for ") + TemplateRecorderTypeName(),
                             MB_OK | MB_ICONWARNING);
}

// The range is set before a caller can set a value, because QSpinBox clamps values to the range in
// force. With Qt's default of 0 to 99, a later setValue(600) would give 99. The parent owns the
// new box.
QSpinBox* MakeSpin(QWidget* AParent, const char* AName, int AMin, int AMax, int AStep)
{
    auto* s = new QSpinBox(AParent);
    s->setObjectName(QLatin1String(AName));
    s->setRange(AMin, AMax);
    s->setSingleStep(AStep);
    return s;
}

// Item n of a box stands for ACounts[n]. The forms load and store the plain item index as the
// burst index, so no entry may be skipped or reordered here.
void FillBurstList(const QVector<QComboBox*>& ABoxes, const std::vector<uint8_t>& ACounts, bool AMulti)
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const bool burstAct = FeatureClass<TFeatureBurstACT>().Supported(l);
    const bool activity = In(t, {36, 38, 40, 41, 43});
    // Firmware version 23 and up has its own tilt labels, and that test comes first, so AMulti
    // makes no difference there. For other recorder types the table chosen here is never read.
    const char* const* tilt = (t == PelluneTiltNr && l.RecVersion() >= 23) ? TiltNamesV23
                              : AMulti                                        ? TiltNamesMulti
                                                                              : TiltNamesSingle;
    for (QComboBox* box : ABoxes) {
        // Clearing and refilling would otherwise emit index changes for states that are only
        // halfway built. The blocker lasts for one pass of the loop, so each box gets its signals
        // back once it is filled.
        const QSignalBlocker block(box);
        box->clear();
        // With no counts the box stays empty and its current index is -1. The check also keeps
        // ACounts[0] below from reading past the end.
        if (ACounts.empty())
            continue;
        // Recorders with the burst activity feature have a real rate at index 0, so the first
        // count is shown. For the others index 0 means burst is off.
        if (burstAct)
            box->addItem(activity ? QString::fromLatin1(ActivityNames[0]) : QString::number(ACounts[0]));
        else
            box->addItem(QStringLiteral("No"));
        // The first matching case wins: tilt names for indexes 1 to 5, then activity names up to
        // 15, then the bare count or the count with "Hz". A tilt recorder's index 6 therefore
        // leaves the tilt table and takes one of the later labels.
        for (size_t p = 1; p < ACounts.size(); ++p) {
            if (t == PelluneTiltNr && p <= 5)
                box->addItem(QString::fromLatin1(tilt[p - 1]));
            else if (activity && p < 16)
                box->addItem(QString::fromLatin1(ActivityNames[p]));
            else if (burstAct)
                box->addItem(QString::number(ACounts[p]));
            else
                box->addItem(QString::number(ACounts[p]) + QStringLiteral(" Hz"));
        }
    }
}

// --- TDefNMSForm

TDefNMSForm::TDefNMSForm(QWidget* AParent) : TNmsBaseForm(AParent)
{
    setObjectName(QStringLiteral("DefNMSForm"));
    IBox = new QGroupBox(QStringLiteral("Set measurement interval time"), this);
    IBox->setObjectName(QStringLiteral("IBox"));
    IBoxLayout = new QVBoxLayout(IBox);
    auto* grid = new QGridLayout();
    // Hours and seconds run to 99 but minutes only to 59, so 90 seconds can be typed without using
    // the minutes. Whether such an entry stands is decided later by CorrectSingleInterval.
    HSpin = MakeSpin(IBox, "HSpin", 0, 99);
    MSpin = MakeSpin(IBox, "MSpin", 0, 59);
    SSpin = MakeSpin(IBox, "SSpin", 0, 99);
    Label5 = new QLabel(QStringLiteral("Seconds"), IBox);
    grid->addWidget(new QLabel(QStringLiteral("Hours"), IBox), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Minutes"), IBox), 0, 1);
    grid->addWidget(Label5, 0, 2);
    grid->addWidget(HSpin, 1, 0);
    grid->addWidget(MSpin, 1, 1);
    grid->addWidget(SSpin, 1, 2);
    IBoxLayout->addLayout(grid);
    FamilyArea->addWidget(IBox);

    OtherSettingsGrp = new QGroupBox(QStringLiteral("Other Settings"), this);
    OtherSettingsGrp->setObjectName(QStringLiteral("OtherSettingsGrp"));
    OtherLayout = new QVBoxLayout(OtherSettingsGrp);
    BurstPnl = new QWidget(OtherSettingsGrp);
    BurstPnl->setObjectName(QStringLiteral("BurstPnl"));
    auto* burstRow = new QHBoxLayout(BurstPnl);
    burstRow->setContentsMargins(0, 0, 0, 0);
    StarLabel1 = new QLabel(QStringLiteral("Burst"), BurstPnl);
    BurstCbo = new QComboBox(BurstPnl);
    BurstCbo->setObjectName(QStringLiteral("BurstCbo"));
    // Starting items only. LoadSettings replaces them through FillBurstList when the recorder
    // supports burst, and hides the whole panel when it does not.
    BurstCbo->addItems({QStringLiteral("No"), QStringLiteral("5x"), QStringLiteral("10x"), QStringLiteral("20x")});
    BurstCbo->setMaxVisibleItems(15);
    burstRow->addWidget(StarLabel1);
    burstRow->addWidget(BurstCbo);
    OtherLayout->addWidget(BurstPnl);
    SaveActChk = new QCheckBox(QStringLiteral("Save buffer"), OtherSettingsGrp);
    SaveActChk->setObjectName(QStringLiteral("SaveActChk"));
    SaveActChk->setToolTip(QStringLiteral("Save the Acc raw data"));
    BlinkChk = new QCheckBox(QStringLiteral("Blink"), OtherSettingsGrp);
    BlinkChk->setObjectName(QStringLiteral("BlinkChk"));
    QuelpMeasShftSpn = MakeSpin(OtherSettingsGrp, "QuelpMeasShftSpn", 0, 255);
    // The user can see this value but not edit it. It is loaded from the sequence record and
    // StoreSettings hands it on unchanged; the range 0 to 255 fits the uint8_t used there.
    QuelpMeasShftSpn->setEnabled(false);
    OrientationBox = new TRadioGroup(QStringLiteral("Set Orientation"),
                                     {QStringLiteral("Horizontal"), QStringLiteral("Vertical")}, OtherSettingsGrp);
    OrientationBox->setObjectName(QStringLiteral("OrientationBox"));
    FullyChargedCheckBox = new QCheckBox(QStringLiteral("Fully Charged"), OtherSettingsGrp);
    FullyChargedCheckBox->setObjectName(QStringLiteral("FullyChargedCheckBox"));
    for (QWidget* w : {static_cast<QWidget*>(SaveActChk), static_cast<QWidget*>(BlinkChk),
                       static_cast<QWidget*>(QuelpMeasShftSpn), static_cast<QWidget*>(OrientationBox),
                       static_cast<QWidget*>(FullyChargedCheckBox)})
        OtherLayout->addWidget(w);
    FamilyArea->addWidget(OtherSettingsGrp);
}

bool TDefNMSForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    // A new form on every call.
    TDefNMSForm form;
    // The form lives on the stack and is gone on return, so RunDialog has to finish storing into
    // the shared settings before this call ends.
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// isVisibleTo also counts hidden parents between the control and the form. A check box that is
// itself visible is reported as not shown when its group is hidden, which matters for the flags
// that StoreSettings passes on.
bool TDefNMSForm::Shown(const QWidget* AControl) const { return AControl->isVisibleTo(this); }

// Keeps the interval in members for RestoreLastValues, which must read back the same three fields.
// The casts lose nothing, as the spin boxes hold 0 to 99 at most.
void TDefNMSForm::SaveLastValues()
{
    TNmsBaseForm::SaveLastValues();
    FHlast = static_cast<uint16_t>(HSpin->value());
    FMlast = static_cast<uint16_t>(MSpin->value());
    FSlast = static_cast<uint16_t>(SSpin->value());
}

void TDefNMSForm::RestoreLastValues()
{
    TNmsBaseForm::RestoreLastValues();
    HSpin->setValue(FHlast);
    MSpin->setValue(FMlast);
    SSpin->setValue(FSlast);
}

// Sets both value and visibility of each optional control from the current recorder. A form object
// may be run more than once by a derived class, so visibility is set in both directions instead of
// only hiding what is not needed.
void TDefNMSForm::LoadSettings()
{
    TNmsBaseForm::LoadSettings();
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    const TNewSequenceRecord& r = NewSequenceRecord();
    const TSingleInterval& si = SingleInterval();
    QuelpMeasShftSpn->setVisible(ProductionMode() && QuelpSubType2());
    QuelpMeasShftSpn->setValue(r.MeasurementShift);
    HSpin->setValue(si.Hours);
    MSpin->setValue(si.Minutes);
    SSpin->setValue(si.Seconds);
    BurstCbo->setToolTip(QString());
    // The compass type gets no burst panel even if the recorder reports burst support. It gets the
    // orientation box instead, which is shown for that type alone.
    const bool burst = l.SupportsBurst() && t != PelluneCompassNr;
    BurstPnl->setVisible(burst);
    // Undoes the hiding from an earlier run; the burst activity branch below may hide the seconds
    // again.
    SSpin->setVisible(true);
    Label5->setVisible(true);
    if (burst) {
        if (FeatureClass<TFeatureBurstACT>().Supported(l)) {
            StarLabel1->setText(QStringLiteral("Acc[Hz]"));
            SaveActChk->setVisible(true);
            SaveActChk->setText(QStringLiteral("Save Acc"));
            SaveActChk->setChecked(r.SingleSaveActBuffer);
            const bool seconds = In(t, {38, 41});
            SSpin->setVisible(seconds);
            Label5->setVisible(seconds);
            // Hidden seconds must also be zero, because StoreSettings reads the spin box whether
            // it is shown or not. A stored 0:05:30 thus becomes 0:05:00 here. This has to come
            // after the seconds were loaded above.
            if (!seconds)
                SSpin->setValue(0);
            BurstCbo->setToolTip(QStringLiteral("Define number of samples per minute (spm)"));
        } else {
            StarLabel1->setText(QStringLiteral("Burst"));
            SaveActChk->setVisible(false);
            SaveActChk->setText(QStringLiteral("Save buffer"));
        }
        // The list must be filled before the index is set, since filling clears the box and with
        // it the selection.
        FillBurstList({BurstCbo}, l.GetBurstCountList(), false);
        BurstCbo->setCurrentIndex(r.SingleBurstIndex);
    } else {
        SaveActChk->setVisible(false);
    }
    BlinkChk->setVisible(FeatureClass<TFeatureBlink>().Supported(l));
    BlinkChk->setChecked(r.SingleBlink);
    OrientationBox->setVisible(t == PelluneCompassNr);
    OrientationBox->setEnabled(t == PelluneCompassNr);
    OrientationBox->SetItemIndex(r.OrientationVertical ? 1 : 0);
    // Shown only if a recorder is connected, can be recharged and is the tilt serial variant; all
    // three conditions must hold.
    FullyChargedCheckBox->setVisible(RecorderConnected() && l.IsReChargeableType() && TiltSerialVariant());
    FullyChargedCheckBox->setChecked(r.FullyCharged);
}

// Hides the "Other Settings" group when nothing in it would show. isHidden is used because
// isVisible is false for every child of a hidden group, so a group once hidden could never come
// back. The size is adjusted after the group's state is settled.
void TDefNMSForm::showEvent(QShowEvent* AEvent)
{
    bool any = false;
    for (QWidget* w : {static_cast<QWidget*>(BurstPnl), static_cast<QWidget*>(SaveActChk),
                       static_cast<QWidget*>(BlinkChk), static_cast<QWidget*>(QuelpMeasShftSpn),
                       static_cast<QWidget*>(OrientationBox), static_cast<QWidget*>(FullyChargedCheckBox)})
        any = any || !w->isHidden();
    // Covers rows that derived forms add to OtherLayout. Items that are nested layouts or spacers
    // have no widget and are skipped.
    for (int i = 0; i < OtherLayout->count(); ++i)
        if (QWidget* w = OtherLayout->itemAt(i)->widget())
            any = any || !w->isHidden();
    OtherSettingsGrp->setVisible(any);
    adjustSize();
    TNmsBaseForm::showEvent(AEvent);
}

// Checks the interval after the base checks have passed. Fields that are not shown count as 0. If
// CorrectSingleInterval has something to say, the corrected values go into the spin boxes, the
// changed ones are marked, a notice appears and false is returned, so the corrected interval is
// not accepted in the same pass.
bool TDefNMSForm::ValidateSettings()
{
    if (!TNmsBaseForm::ValidateSettings())
        return false;
    const bool secondsShown = Shown(SSpin);
    TIntervalEntry e{static_cast<uint16_t>(Shown(HSpin) ? HSpin->value() : 0),
                     static_cast<uint16_t>(Shown(MSpin) ? MSpin->value() : 0),
                     static_cast<uint16_t>(secondsShown ? SSpin->value() : 0)};
    // CorrectSingleInterval changes the entry in place, so this copy is the only way to tell
    // afterwards which fields to mark.
    const TIntervalEntry before = e;
    const TNoticeLines lines = CorrectSingleInterval(e, secondsShown);
    if (!lines.Any())
        return true;
    HSpin->setValue(e.H);
    MSpin->setValue(e.M);
    SSpin->setValue(e.S);
    if (e.H != before.H)
        MarkCorrected(HSpin);
    if (e.M != before.M)
        MarkCorrected(MSpin);
    if (e.S != before.S)
        MarkCorrected(SSpin);
    const TSingleInterval& si = SingleInterval();
    // Subtracting the date from the full start time leaves the time of day, which the notice takes
    // as a separate argument.
    const TDateTime date = StartTimeConfigFrame->Date();
    ShowIntervalCorrectionNotice(QStringLiteral("Interval correction"), lines.Line1, lines.Line2, date,
                                 StartTimeConfigFrame->DateTime() - date, si.Hours, si.Minutes, si.Seconds);
    return false;
}

// Collects the widgets into one TSingleStore. The optional controls for burst, saving, blink and
// charge each travel with a flag telling whether they were shown, so a hidden control can be told
// apart from one left unchecked.
void TDefNMSForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TNmsBaseForm::StoreSettings(AShowUserDialog, AStartTime);
    TSingleStore s;
    s.Interval = {static_cast<uint16_t>(HSpin->value()), static_cast<uint16_t>(MSpin->value()),
                  static_cast<uint16_t>(SSpin->value())};
    s.MeasurementShift = static_cast<uint8_t>(QuelpMeasShftSpn->value());
    s.BurstShown = Shown(BurstPnl);
    // An empty or unselected box has index -1, which would turn into 255 in a uint8_t. It is
    // stored as 0 instead.
    s.BurstItem = static_cast<uint8_t>(std::max(BurstCbo->currentIndex(), 0));
    s.SaveActShown = Shown(SaveActChk);
    s.SaveAct = SaveActChk->isChecked();
    s.BlinkShown = Shown(BlinkChk);
    s.Blink = BlinkChk->isChecked();
    s.FullyChargedShown = Shown(FullyChargedCheckBox);
    s.FullyCharged = FullyChargedCheckBox->isChecked();
    s.OrientationVertical = OrientationBox->ItemIndex() == 1;
    // A true result means the chosen burst was not kept, and the user is told which rate replaced
    // it.
    if (StoreSingleInterval(s, AStartTime))
        ThreadSafeMessageBox(QStringLiteral("Invalid burst option"), QStringLiteral("Burst changed to 20Hz"),
                             MB_OK | MB_ICONWARNING);
}

// A template made for multiple intervals is announced but not refused: after the message its
// single interval values are loaded all the same.
void TDefNMSForm::LoadDefaults(bool AFromTemplate)
{
    TNmsBaseForm::LoadDefaults(AFromTemplate);
    WarnTemplateRecorderType();
    if (TemplateMultiInterval() != 0)
        ThreadSafeMessageBox(QString(),
                             AFromTemplate ? QStringLiteral("Template was defined for Multible Intervals")
                                           : QStringLiteral("Measurement Settings are defined in Multi Interval mode"),
                             MB_OK | MB_ICONINFORMATION);
    HSpin->setValue(TemplateInterval().h);
    MSpin->setValue(TemplateInterval().m);
    SSpin->setValue(TemplateInterval().s);
}

// --- TDefNMS2Form

TDefNMS2Form::TDefNMS2Form(QWidget* AParent) : TNmsBaseForm(AParent)
{
    setObjectName(QStringLiteral("DefNMS2Form"));
    IBox = new QGroupBox(QStringLiteral("Set measurement interval time"), this);
    IBox->setObjectName(QStringLiteral("IBox"));
    auto* grid = new QGridLayout(IBox);
    const char* heads[4] = {"Hours", "Minutes", "Seconds", "No. meas."};
    // Column 0 is left free for the row captions, so the four headings and the spin boxes below
    // them start at column 1.
    for (int c = 0; c < 4; ++c)
        grid->addWidget(new QLabel(QLatin1String(heads[c]), IBox), 0, c + 1);
    grid->addWidget(new QLabel(QStringLiteral("1. interval"), IBox), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("2. interval"), IBox), 2, 0);
    HSpin = MakeSpin(IBox, "HSpin", 0, 99);
    MSpin = MakeSpin(IBox, "MSpin", 0, 59);
    SSpin = MakeSpin(IBox, "SSpin", 0, 99);
    // Counts start at 1 and end at 65535, the largest value of the uint16_t that entries() casts
    // to. The arrows move in steps of 10.
    Nspin = MakeSpin(IBox, "Nspin", 1, 65535, 10);
    HSpin2 = MakeSpin(IBox, "HSpin2", 0, 99);
    MSpin2 = MakeSpin(IBox, "MSpin2", 0, 59);
    SSpin2 = MakeSpin(IBox, "SSpin2", 0, 99);
    NSpin2 = MakeSpin(IBox, "NSpin2", 1, 65535, 10);
    Nspin->setValue(600);
    NSpin2->setValue(600);
    int c = 1;
    for (QSpinBox* s : {HSpin, MSpin, SSpin, Nspin})
        grid->addWidget(s, 1, c++);
    c = 1;
    for (QSpinBox* s : {HSpin2, MSpin2, SSpin2, NSpin2})
        grid->addWidget(s, 2, c++);
    FamilyArea->addWidget(IBox);
}

bool TDefNMS2Form::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    TDefNMS2Form form;
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// Row 0 is the first interval and row 1 the second, the same order that setEntries expects.
// Saving, validating and storing all read the widgets through this method.
TTwoIntervalDefinition TDefNMS2Form::entries() const
{
    auto w = [](const QSpinBox* s) { return static_cast<uint16_t>(s->value()); };
    return {TTwoIntervalRow{w(HSpin), w(MSpin), w(SSpin), w(Nspin)},
            TTwoIntervalRow{w(HSpin2), w(MSpin2), w(SSpin2), w(NSpin2)}};
}

// Values outside a spin box's range are clamped on the way in. A count of 0 from a template, for
// example, shows up as 1 and is later stored as 1.
void TDefNMS2Form::setEntries(const TTwoIntervalDefinition& A)
{
    HSpin->setValue(A[0].Hours);
    MSpin->setValue(A[0].Minutes);
    SSpin->setValue(A[0].Seconds);
    Nspin->setValue(A[0].Count);
    HSpin2->setValue(A[1].Hours);
    MSpin2->setValue(A[1].Minutes);
    SSpin2->setValue(A[1].Seconds);
    NSpin2->setValue(A[1].Count);
}

void TDefNMS2Form::SaveLastValues()
{
    TNmsBaseForm::SaveLastValues();
    FLast = entries();
}

void TDefNMS2Form::RestoreLastValues()
{
    TNmsBaseForm::RestoreLastValues();
    setEntries(FLast);
}

void TDefNMS2Form::LoadSettings()
{
    TNmsBaseForm::LoadSettings();
    setEntries(TwoIntervalDefinition());
}

// Unlike the single form, this one corrects nothing: a finding leaves the entries as typed, shows
// the rules and returns false. By the rule in the notice, 30 seconds with 600 measurements fits,
// as 18000 is 300 times 60, while 7 seconds with 10 gives 70 and does not.
bool TDefNMS2Form::ValidateSettings()
{
    if (!TNmsBaseForm::ValidateSettings())
        return false;
    FValidated = entries();
    if (!TwoIntervalHasFinding(FValidated))
        return true;
    const TSingleInterval& si = SingleInterval();
    const TTwoIntervalDefinition& two = TwoIntervalDefinition();
    const TNewSequenceRecord& r = NewSequenceRecord();
    const TDateTime date = StartTimeConfigFrame->Date();
    ShowTwoIntervalCorrectionNotice(QStringLiteral("Interval correction"),
                                    QStringLiteral("Only the combinations hour, min, sec or hour-min is allowed"),
                                    QStringLiteral("Sec times number must be multiples of 60"), r.SequenceStartDate,
                                    StartTimeConfigFrame->DateTime() - date,
                                    {si.Hours, si.Minutes, si.Seconds, two[0].Count},
                                    {two[1].Hours, two[1].Minutes, two[1].Seconds, two[1].Count});
    return false;
}

void TDefNMS2Form::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TNmsBaseForm::StoreSettings(AShowUserDialog, AStartTime);
    StoreTwoIntervals(entries(), AStartTime);
}

// The mirror of the single form's check: here a template without multiple intervals triggers the
// message. Its two interval rows are loaded in either case.
void TDefNMS2Form::LoadDefaults(bool AFromTemplate)
{
    TNmsBaseForm::LoadDefaults(AFromTemplate);
    WarnTemplateRecorderType();
    if (TemplateMultiInterval() == 0)
        ThreadSafeMessageBox(QString(),
                             AFromTemplate ? QStringLiteral("Template was defined for a Single Interval")
                                           : QStringLiteral("Measurement Settings are defined for a Single interval"),
                             MB_OK | MB_ICONINFORMATION);
    const TTemplateTwoIntervals& t = TemplateTwoIntervals();
    setEntries({TTwoIntervalRow{t.h1, t.m1, t.s1, t.n1}, TTwoIntervalRow{t.h2, t.m2, t.s2, t.n2}});
}

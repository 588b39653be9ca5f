/*
 * Extends the single-interval dialog for two tag families and supplies the small frames they embed
 * for position and pulse settings. Each form lets TDefNMSForm load or store the common part, then
 * moves its own fields between widgets and the shared tag settings, tag sequence and sequence
 * record. Outside production mode many controls are hidden but still stored, so their fixed values
 * take effect. Unlike the plain dialogs, both forms are made once and run again on later calls, so
 * a widget that LoadSettings does not set keeps its last content.
 */
#include "sequence_dialogs/ui/nms_tag_forms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <stdexcept>

#include "foundation/current_logger.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "foundation/utc.h"
#include "programming/popup_tag_sequence.h"
#include "sequence_dialogs/tag_sequence_rules.h"

namespace {

// Sets the starting value only after MakeSpin has set the range, so a default such as 700 is not
// clamped.
QSpinBox* spinIn(QWidget* AParent, QGridLayout* AGrid, int ARow, int AColumn, const char* AName, int AMin, int AMax,
                 int AValue)
{
    QSpinBox* s = MakeSpin(AParent, AName, AMin, AMax);
    s->setValue(AValue);
    AGrid->addWidget(s, ARow, AColumn);
    return s;
}

QLabel* label(const QString& AText, QWidget* AParent)
{
    return new QLabel(AText, AParent);
}

// The reused form of a family; made on first use, kept for the program run.
template <class TForm>
TForm& reusedForm()
{
    // Each form type gets its own static pointer. QPointer turns null if the form is deleted
    // elsewhere, and the next call then makes a new one instead of using a dangling pointer.
    static QPointer<TForm> form;
    if (!form)
        form = new TForm(nullptr);
    return *form;
}

// Converts a copy, so the stored tag fields stay as they are. If the conversion throws, the result
// is 0 and LoadSettings can go on to propose a release time instead of failing to open the form.
TDateTime releaseValue(const TDateTimeFields& AFields)
{
    TDateTimeFields f = AFields;
    try {
        return DateTimeFieldsGetValue(f);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace

// --- TLatLongFrame

TLatLongFrame::TLatLongFrame(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("LatLongFrame"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(label(QStringLiteral("Deg"), this), 0, 1);
    grid->addWidget(label(QStringLiteral("Min"), this), 0, 2);
    grid->addWidget(label(QStringLiteral("Sec"), this), 0, 3);
    grid->addWidget(label(QStringLiteral("Latitude:"), this), 1, 0);
    grid->addWidget(label(QStringLiteral("Longitude:"), this), 2, 0);
    // Only the degree boxes accept negative values, so the sign of a position is entered there and
    // minutes and seconds stay positive. The starting latitude of 64 degrees, 5 minutes and 30
    // seconds is about 64.0917 degrees.
    DLatD = spinIn(this, grid, 1, 1, "DLatD", -90, 90, 64);
    DLatM = spinIn(this, grid, 1, 2, "DLatM", 0, 60, 5);
    DLatS = spinIn(this, grid, 1, 3, "DLatS", 0, 59, 30);
    DLonD = spinIn(this, grid, 2, 1, "DLonD", -180, 180, -21);
    DLonM = spinIn(this, grid, 2, 2, "DLonM", 0, 60, 56);
    DLonS = spinIn(this, grid, 2, 3, "DLonS", 0, 59, 18);
}

double TLatLongFrame::GetLatitude() const { return DmsToDegrees(DLatD->value(), DLatM->value(), DLatS->value()); }

double TLatLongFrame::GetLongitude() const { return DmsToDegrees(DLonD->value(), DLonM->value(), DLonS->value()); }

// DegreesToDms returns its parts through the three shared variables, so the latitude boxes must be
// set before the second call overwrites them with the longitude.
void TLatLongFrame::Init(double ALatitude, double ALongitude)
{
    int d = 0, m = 0, s = 0;
    DegreesToDms(ALatitude, d, m, s);
    DLatD->setValue(d);
    DLatM->setValue(m);
    DLatS->setValue(s);
    DegreesToDms(ALongitude, d, m, s);
    DLonD->setValue(d);
    DLonM->setValue(m);
    DLonS->setValue(s);
}

// --- TBrakkaTxPulseConfigFrame

TBrakkaTxPulseConfigFrame::TBrakkaTxPulseConfigFrame(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("BrakkaTxPulseConfigFrame"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(label(QStringLiteral("Pulse"), this), 0, 0);
    grid->addWidget(label(QStringLiteral("Pulse Interval"), this), 1, 0);
    grid->addWidget(label(QStringLiteral("Package Interval"), this), 2, 0);
    PulseSpn = spinIn(this, grid, 0, 1, "PulseSpn", 0, 32767, 700);
    PulseIntervalSpn = spinIn(this, grid, 1, 1, "PulseIntervalSpn", 0, 32767, 1700);
    PackageIntervalSpn = spinIn(this, grid, 2, 1, "PackageIntervalSpn", 0, 255, 50);
}

// The casts lose nothing: the two pulse boxes stop at 32767, which fits a uint16_t, and the
// package interval stops at 255, the limit of a uint8_t.
TBrakkaTxPulseConfig TBrakkaTxPulseConfigFrame::GetData() const
{
    return {static_cast<uint16_t>(PulseSpn->value()), static_cast<uint16_t>(PulseIntervalSpn->value()),
            static_cast<uint8_t>(PackageIntervalSpn->value())};
}

// Hands out one parentless frame, made on first use and again if it has been deleted since.
// TDefNMSBrakkaForm does not use it but builds a frame of its own, so the two hold separate
// values.
TBrakkaTxPulseConfigFrame* TBrakkaTxPulseConfigFrame::GetFrame()
{
    static QPointer<TBrakkaTxPulseConfigFrame> frame;
    if (!frame) {
        // The lambda needs no capture because the pointer is static. The frame itself is the
        // context object, so the connection ends with it if it is deleted earlier.
        frame = new TBrakkaTxPulseConfigFrame(nullptr);
        // Owned by the application: gone with it.
        QObject::connect(qApp, &QObject::destroyed, frame.data(), [] { delete frame.data(); });
    }
    return frame;
}

// --- TDefNMSHverixForm

TDefNMSHverixForm::TDefNMSHverixForm(QWidget* AParent) : TDefNMSForm(AParent)
{
    setObjectName(QStringLiteral("DefNMSHverixForm"));
    setWindowTitle(QStringLiteral("Set New Measurement Sequence for PT Hverix"));
    ModeBox->setTitle(QStringLiteral("Set SNMS Mode"));
    ModeBox->SetItems({QStringLiteral("Single PT"), QStringLiteral("Multible PT's")});
    UtcLbl = new QLabel(StartTimeBox);
    UtcLbl->setObjectName(QStringLiteral("UtcLbl"));
    // The label joins the start time group's layout if that is a box layout. With another kind or
    // none, it is placed by hand 20 pixels above the group's bottom edge.
    if (auto* l = qobject_cast<QBoxLayout*>(StartTimeBox->layout()))
        l->addWidget(UtcLbl);
    else
        UtcLbl->move(8, StartTimeBox->height() - 20);

    ReleaseTimeGrp = new QGroupBox(QStringLiteral("Set release time "), this);
    ReleaseTimeGrp->setObjectName(QStringLiteral("ReleaseTimeGrp"));
    auto* release = new QVBoxLayout(ReleaseTimeGrp);
    ReleaseTimeCfg = new TDateTimeConfigFrame(ReleaseTimeGrp);
    ReleaseTimeCfg->setObjectName(QStringLiteral("ReleaseTimeCfg"));
    ReleaseTimeCfg->DateLabel->setText(QStringLiteral("Release date:"));
    ReleaseTimeCfg->HourLabel->setText(QStringLiteral("Release time:  Hour"));
    ReleaseUtcLbl = new QLabel(ReleaseTimeGrp);
    ReleaseUtcLbl->setObjectName(QStringLiteral("ReleaseUtcLbl"));
    release->addWidget(ReleaseTimeCfg);
    release->addWidget(ReleaseUtcLbl);

    TransmitMode = new TRadioGroup(QStringLiteral("Set transmit mode"),
                                   {QStringLiteral("Tx only on release (Tuna mode)  "),
                                    QStringLiteral("Tx on surfacing      (Shark mode)")},
                                   this);
    TransmitMode->setObjectName(QStringLiteral("TransmitMode"));
    TransmitMode->SetItemIndex(0);
    TimeSlot = new TRadioGroup(QStringLiteral("Set time slot"),
                               {QStringLiteral("3 hours"), QStringLiteral("6 hours"), QStringLiteral("12 hours"),
                                QStringLiteral("24 hours")},
                               this);
    TimeSlot->setObjectName(QStringLiteral("TimeSlot"));
    TimeSlot->SetItemIndex(0);

    RunModeGrp = new QGroupBox(QStringLiteral("Run Mode"), this);
    RunModeGrp->setObjectName(QStringLiteral("RunModeGrp"));
    auto* run = new QVBoxLayout(RunModeGrp);
    RunModeCbo = new QComboBox(RunModeGrp);
    RunModeCbo->setObjectName(QStringLiteral("RunModeCbo"));
    RunModeCbo->addItems({QStringLiteral("Normal"), QStringLiteral("Calibration"), QStringLiteral("Simulation")});
    RunModeCbo->setCurrentIndex(0);
    run->addWidget(RunModeCbo);

    ReleaseLocationGrp = new QGroupBox(QStringLiteral("Set deployment location"), this);
    ReleaseLocationGrp->setObjectName(QStringLiteral("ReleaseLocationGrp"));
    auto* location = new QVBoxLayout(ReleaseLocationGrp);
    LatLongFrame1 = new TLatLongFrame(ReleaseLocationGrp);
    LatLongFrame1->setObjectName(QStringLiteral("LatLongFrame1"));
    location->addWidget(LatLongFrame1);

    BulkStorageIntervalGrp = new QGroupBox(QStringLiteral("Bulk storage interval"), this);
    BulkStorageIntervalGrp->setObjectName(QStringLiteral("BulkStorageIntervalGrp"));
    // The group stays disabled, so the user cannot change the 2 minutes set below, and
    // StoreSettings works with that value.
    BulkStorageIntervalGrp->setEnabled(false);
    auto* bulk = new QGridLayout(BulkStorageIntervalGrp);
    BulkStorageInterval = spinIn(BulkStorageIntervalGrp, bulk, 0, 0, "BulkStorageInterval", 0, 59, 2);
    bulk->addWidget(label(QStringLiteral("Minutes"), BulkStorageIntervalGrp), 0, 1);

    GroupBox2 = new QGroupBox(this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    // Disabled as well: the limits can be seen in production mode but not edited, and their values
    // come from LoadSettings.
    GroupBox2->setEnabled(false);
    auto* limits = new QGridLayout(GroupBox2);
    const char* names[6] = {"TiltLimitSpn",          "WetDryLimitSpn",         "ConstDepthMarginSpn",
                            "ConstDepthTimeLimitSpn", "SurfaceDepthMarginSpn", "SurfaceDepthTimeLimitSpn"};
    const char* captions[6] = {"Tilt-limit",           "Wet-dry limit",         "Const depth margin",
                               "Const depth time limit", "Surface depth margin", "Surface depth time limit"};
    QSpinBox* spins[6];
    // Names, captions and spin boxes share the index i, and the assignments after the loop rely on
    // the same order. A new limit has to be added at the same place in each array and in the
    // assignments.
    for (int i = 0; i < 6; ++i) {
        limits->addWidget(label(QLatin1String(captions[i]), GroupBox2), i, 0);
        spins[i] = spinIn(GroupBox2, limits, i, 1, names[i], 0, 65535, 0);
    }
    TiltLimitSpn = spins[0];
    WetDryLimitSpn = spins[1];
    WetDryLimitSpn->setEnabled(false);
    ConstDepthMarginSpn = spins[2];
    ConstDepthTimeLimitSpn = spins[3];
    SurfaceDepthMarginSpn = spins[4];
    SurfaceDepthTimeLimitSpn = spins[5];

    GroupBox3 = new QGroupBox(QStringLiteral("Good Pass"), this);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setEnabled(false);
    auto* pass = new QGridLayout(GroupBox3);
    // The box starts at 5, so a smaller stored value, such as 0, is raised to 5 on loading and
    // written back as 5.
    GoodPassSpn = spinIn(GroupBox3, pass, 0, 0, "GoodPassSpn", 5, 90, 5);
    pass->addWidget(label(QStringLiteral("Degrees"), GroupBox3), 0, 1);

    SaltWaterSwitchOptionChk = new QCheckBox(QStringLiteral("Use Saltwater check to start measuring"), this);
    SaltWaterSwitchOptionChk->setObjectName(QStringLiteral("SaltWaterSwitchOptionChk"));

    // The order of this list is the order in which the groups join the form, after the interval
    // and other settings groups that the base constructor has already added.
    for (QWidget* w : {static_cast<QWidget*>(ReleaseTimeGrp), static_cast<QWidget*>(TransmitMode),
                       static_cast<QWidget*>(TimeSlot), static_cast<QWidget*>(RunModeGrp),
                       static_cast<QWidget*>(ReleaseLocationGrp), static_cast<QWidget*>(BulkStorageIntervalGrp),
                       static_cast<QWidget*>(GroupBox2), static_cast<QWidget*>(GroupBox3),
                       static_cast<QWidget*>(SaltWaterSwitchOptionChk)})
        FamilyArea->addWidget(w);
}

// Runs the one reused form, so entries that LoadSettings leaves alone, such as the position, the
// transmit mode and the run mode, are still there at the next opening.
bool TDefNMSHverixForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    return reusedForm<TDefNMSHverixForm>().RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// Loads the tag's values on top of the common ones. Outside production mode it hides the maker's
// controls and puts fixed values in the limits and the interval, since StoreSettings reads those
// widgets even when they are hidden.
void TDefNMSHverixForm::LoadSettings()
{
    const TPopUpTagSequence& seq = PopUpTagSequence();
    const TPopUpTagSettings& tag = PopUpTagSettings();
    // Must come before the base call, which sets the blink check box from the sequence record.
    // StoreSettings copies the flag back the other way.
    NewSequenceRecord().SingleBlink = seq.Blink;
    TDefNMSForm::LoadSettings();
    const bool utc = TUtc::Supported(CurrentLogger());
    UtcLbl->setVisible(utc);
    ReleaseUtcLbl->setVisible(utc);
    UtcLbl->setText(TUtc::GetText());
    ReleaseUtcLbl->setText(TUtc::GetText());

    // The release time is kept in UTC when the recorder supports it, and is turned into local time
    // for display. StoreSettings reverses this under the same condition, so the two must be
    // changed together.
    TDateTime release = releaseValue(tag.ReleaseTime);
    if (utc)
        release = TUtc::UtcTimeToLocalTime(release);
    ReleaseTimeCfg->SetDateTime(ProposedReleaseTime(release, Now()));

    const bool production = ProductionMode();
    RunModeGrp->setVisible(production);
    GroupBox2->setVisible(production);
    if (production) {
        TiltLimitSpn->setValue(tag.TiltLimit);
        ConstDepthMarginSpn->setValue(tag.ConstDepthMargin);
        ConstDepthTimeLimitSpn->setValue(tag.ConstDepthTimeLimit);
        SurfaceDepthMarginSpn->setValue(tag.SurfaceDepthMargin);
        SurfaceDepthTimeLimitSpn->setValue(tag.SurfaceDepthTimeLimit);
    } else {
        TiltLimitSpn->setValue(1000);
        WetDryLimitSpn->setValue(3000);
        ConstDepthMarginSpn->setValue(20);
        ConstDepthTimeLimitSpn->setValue(100);
        SurfaceDepthMarginSpn->setValue(20);
        SurfaceDepthTimeLimitSpn->setValue(100);
    }
    GoodPassSpn->setValue(seq.GoodPass);
    TimeSlot->SetItemIndex(seq.TimeSlot);
    IBox->setEnabled(production);
    IBox->setVisible(production);
    // This has to follow the base load, which has just filled the boxes from the stored interval.
    // The fixed interval is 20 seconds and reaches the settings through the normal store.
    if (!production) {
        HSpin->setValue(0);
        MSpin->setValue(0);
        SSpin->setValue(20);
    }
    // Besides the tag's own groups, this hides the template, default and previous buttons, leaving
    // an ordinary user no way to load other values over the fixed ones from here.
    for (QWidget* w : {static_cast<QWidget*>(TimeSlot), static_cast<QWidget*>(BulkStorageIntervalGrp),
                       static_cast<QWidget*>(GroupBox3), static_cast<QWidget*>(SaveAsTemplateChk),
                       static_cast<QWidget*>(TemplateBtn), static_cast<QWidget*>(DefaultBtn),
                       static_cast<QWidget*>(PreviousBtn)})
        w->setVisible(production);
    SaltWaterSwitchOptionChk->setVisible(true);
    SaltWaterSwitchOptionChk->setChecked(tag.SaltwaterStart);
    MeasPeriodLabel2->setVisible(false);
    MeasPeriodDays2->setVisible(false);
}

// The single form's check counts hidden fields as 0. With the interval group hidden it would see
// 0:00:00 instead of the fixed 20 seconds, and any correction would be written over them. Calling
// TNmsBaseForm directly skips that check but keeps the common ones.
bool TDefNMSHverixForm::ValidateSettings()
{
    // Outside production mode the interval is fixed and not shown.
    if (IBox->isHidden())
        return TNmsBaseForm::ValidateSettings();
    return TDefNMSForm::ValidateSettings();
}

// The parent adjusts the size before it calls the base event, so a second adjustment takes in
// whatever that last step changed.
void TDefNMSHverixForm::showEvent(QShowEvent* AEvent)
{
    TDefNMSForm::showEvent(AEvent);
    adjustSize();
}

// The parent must store first, because the blink flag and the start date used further down are
// read from the sequence record it works on. At the end the days to release are kept at 0 or more:
// a release one day before the start would give -1, which a uint16_t would turn into 65535.
void TDefNMSHverixForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TDefNMSForm::StoreSettings(AShowUserDialog, AStartTime);
    TPopUpTagSettings& tag = PopUpTagSettings();
    TPopUpTagSequence& seq = PopUpTagSequence();
    TNewSequenceRecord& r = NewSequenceRecord();
    tag.TiltLimit = static_cast<uint16_t>(TiltLimitSpn->value());
    tag.ConstDepthMargin = static_cast<uint16_t>(ConstDepthMarginSpn->value());
    tag.ConstDepthTimeLimit = static_cast<uint16_t>(ConstDepthTimeLimitSpn->value());
    tag.SurfaceDepthMargin = static_cast<uint16_t>(SurfaceDepthMarginSpn->value());
    tag.SurfaceDepthTimeLimit = static_cast<uint16_t>(SurfaceDepthTimeLimitSpn->value());
    seq.GoodPass = static_cast<uint8_t>(GoodPassSpn->value());
    // An index of -1, meaning no selection, becomes 0 before the cast; uncorrected it would be
    // stored as 255. The transmit mode and the time slot are handled the same way.
    tag.RunMode = static_cast<uint8_t>(std::max(RunModeCbo->currentIndex(), 0));

    // Converted once and used twice: for the tag's release fields and for the count of days from
    // the start to the release.
    TDateTime release = ReleaseTimeCfg->DateTime();
    if (TUtc::Supported(CurrentLogger()))
        release = TUtc::LocalTimeToUtcTime(release);
    DateTimeFieldsSetValue(tag.ReleaseTime, release);

    seq.TransmitMode = static_cast<uint8_t>(std::max(TransmitMode->ItemIndex(), 0));
    // Derived from the radio group, never set separately: the second choice, "Tx on surfacing",
    // has index 1 and gives true, and the first gives false.
    tag.Surfaced = seq.TransmitMode == 1;
    seq.TimeSlot = static_cast<uint8_t>(std::max(TimeSlot->ItemIndex(), 0));
    // Depends on both the bulk interval and the measurement interval. Outside production mode the
    // inputs are 2 minutes and 0:00:20.
    seq.BulkStorageCount = BulkStorageCount(BulkStorageInterval->value(), HSpin->value(), MSpin->value(), SSpin->value());
    // The frame computes in double and the sequence holds float, so a position keeps about seven
    // significant digits.
    seq.Latitude = static_cast<float>(LatLongFrame1->GetLatitude());
    seq.Longitude = static_cast<float>(LatLongFrame1->GetLongitude());
    seq.Blink = r.SingleBlink;
    tag.SaltwaterStart = SaltWaterSwitchOptionChk->isChecked();
    // Both in UTC: the base store keeps the tag's start in UTC already.
    r.CalculatorDays = static_cast<uint16_t>(std::max(DaysToRelease(release, r.SequenceStartDate), 0));
}

// --- TDefNMSBrakkaForm

TDefNMSBrakkaForm::TDefNMSBrakkaForm(QWidget* AParent) : TDefNMSForm(AParent)
{
    setObjectName(QStringLiteral("DefNMSBrakkaForm"));
    setWindowTitle(QStringLiteral("DefNMSBrakkaForm"));
    GroupBox1 = new QGroupBox(QStringLiteral("Pulse config"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto* pulse = new QVBoxLayout(GroupBox1);
    BrakkaTxPulseConfigFrame = new TBrakkaTxPulseConfigFrame(GroupBox1);
    pulse->addWidget(BrakkaTxPulseConfigFrame);
    TransmissionTimeGrp = new QGroupBox(QStringLiteral("Transmission time"), this);
    TransmissionTimeGrp->setObjectName(QStringLiteral("TransmissionTimeGrp"));
    auto* transmission = new QVBoxLayout(TransmissionTimeGrp);
    TransmissionTimeConfig = new TDateTimeConfigFrame(TransmissionTimeGrp);
    TransmissionTimeConfig->setObjectName(QStringLiteral("TransmissionTimeConfig"));
    // Read from the shared transmission time only here, once for the life of the form. Later
    // openings start from what this frame holds.
    TransmissionTimeConfig->SetDateTime(TransmissionTime());
    transmission->addWidget(TransmissionTimeConfig);
    TestTPChk = new QCheckBox(QStringLiteral("Test TP"), this);
    TestTPChk->setObjectName(QStringLiteral("TestTPChk"));
    FamilyArea->addWidget(GroupBox1);
    FamilyArea->addWidget(TransmissionTimeGrp);
    FamilyArea->addWidget(TestTPChk);
}

bool TDefNMSBrakkaForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    return reusedForm<TDefNMSBrakkaForm>().RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// After the common load, it moves the proposed transmission time on and hides the maker's controls
// outside production mode. Hiding the other settings group already here matters: Shown() then
// reports burst, blink and the rest as not shown even if the form has not come up yet.
void TDefNMSBrakkaForm::LoadSettings()
{
    TDefNMSForm::LoadSettings();
    // The form is reused: each opening proposes the transmission ten days
    // after the later of the last proposal and the start.
    TransmissionTimeConfig->SetDateTime(
        NextTransmissionTime(TransmissionTimeConfig->DateTime(), StartTimeConfigFrame->DateTime()));
    const bool production = ProductionMode();
    for (QWidget* w : {static_cast<QWidget*>(SaveAsTemplateChk), static_cast<QWidget*>(TestTPChk),
                       static_cast<QWidget*>(OtherSettingsGrp), static_cast<QWidget*>(TransmissionTimeGrp),
                       static_cast<QWidget*>(GroupBox1), static_cast<QWidget*>(TemplateBtn),
                       static_cast<QWidget*>(DefaultBtn), static_cast<QWidget*>(PreviousBtn)})
        w->setVisible(production);
}

// Stores the pulse settings and the transmission time in every mode. Outside production mode their
// groups are hidden, so the record gets what the hidden widgets hold: for the pulse settings the
// starting values 700, 1700 and 50.
void TDefNMSBrakkaForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TDefNMSForm::StoreSettings(AShowUserDialog, AStartTime);
    TNewSequenceRecord& r = NewSequenceRecord();
    r.TxPulseConfig = BrakkaTxPulseConfigFrame->GetData();
    r.TxTestTP = TestTPChk->isChecked();
    // The accessor returns a reference, so this assignment changes the shared transmission time
    // itself.
    TransmissionTime() = TransmissionTimeConfig->DateTime();
}

// The parent's event shows the other settings group again whenever one of its controls is not
// hidden, which undoes the hiding done in LoadSettings. It therefore has to be hidden once more,
// and only after the parent's call.
void TDefNMSBrakkaForm::showEvent(QShowEvent* AEvent)
{
    TDefNMSForm::showEvent(AEvent);
    // The single-interval options are the maker's only.
    if (!ProductionMode())
        OtherSettingsGrp->setVisible(false);
}

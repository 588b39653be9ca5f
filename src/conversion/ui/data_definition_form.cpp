/*
 * Fills a dialog from the global reconversion settings and writes the choices back when OK passes
 * its checks. Execute runs Load, shows the form modally and reports whether it was accepted. Load
 * sets the controls and switches off options the current recorder type or calibration data does
 * not offer. OKBtnClick gathers the entries, has them corrected or refused, and then calls Store
 * and accept. The two start buttons only refresh the start fields from globals, so Execute keeps
 * the opening start and puts it back after Cancel.
 */
#include "conversion/calibration_loading.h"
#include "conversion/ui/data_definition_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "conversion/oor_report.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_rules.h"
#include "conversion/reconversion_settings.h"
#include "conversion/conversion_utils.h"
#include "conversion/ui/dialog_parts.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/progress.h"
#include "foundation/type_sets.h"

namespace {

}  // namespace

// Hands out a reference to a function-local static, so the hook is created on first use and is
// bound by assigning to the result. Until then it is empty, and calling an empty std::function
// throws; that is why MidBtClick tests it first.
std::function<void()>& TDRForm::MidToReconTime()
{
    static std::function<void()> f;
    return f;
}

// Works like the hook above. Load tests it before the call, and while it is empty FDumpLast stays
// 0 and the memory capacity bounds the range instead.
std::function<QString()>& TDRForm::ReconversionDump()
{
    static std::function<QString()> f;
    return f;
}

// Builds the controls without values; Load must run before the dialog is shown. The radio buttons
// of each group box exclude each other because they share that box as parent, so a button moved to
// another parent would leave its choice.
TDRForm::TDRForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Data Reconvert Definition"));
    auto* layout = new QVBoxLayout(this);

    auto* start = new QGroupBox(QStringLiteral("Start time"), this);
    auto* sl = new QHBoxLayout(start);
    DatePicker = new QDateEdit(start);
    DatePicker->setObjectName(QStringLiteral("DatePicker"));
    DatePicker->setCalendarPopup(true);
    DatePicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    SHSpin = NamedSpin(start, QStringLiteral("SHSpin"), 0, 23);
    SMSpin = NamedSpin(start, QStringLiteral("SMSpin"), 0, 59);
    MidBt = new QPushButton(QStringLiteral("MID def."), start);
    PrevBt = new QPushButton(QStringLiteral("Previous"), start);
    sl->addWidget(DatePicker);
    sl->addWidget(SHSpin);
    sl->addWidget(SMSpin);
    sl->addWidget(MidBt);
    sl->addWidget(PrevBt);
    layout->addWidget(start);

    auto* intervals = new QGroupBox(QStringLiteral("Interval definition"), this);
    auto* il = new QVBoxLayout(intervals);
    URIbtn = NamedRadio(intervals, QStringLiteral("URIbtn"), QStringLiteral("Interval definition in MID file"));
    UNIbtn = NamedRadio(intervals, QStringLiteral("UNIbtn"), QStringLiteral("Current new measurement sequence definition"));
    il->addWidget(URIbtn);
    il->addWidget(UNIbtn);
    layout->addWidget(intervals);

    auto* range = new QGroupBox(QStringLiteral("Data to convert"), this);
    auto* rl = new QGridLayout(range);
    Abtn = NamedRadio(range, QStringLiteral("Abtn"), QStringLiteral("All the data in the DAD file"));
    UBtn = NamedRadio(range, QStringLiteral("UBtn"), QStringLiteral("User defined number of data"));
    ReConSD = NamedSpin(range, QStringLiteral("ReConSD"), 0, 99999999);
    ReConND = NamedSpin(range, QStringLiteral("ReConND"), 0, 99999999);
    DiscardEmpty = new QCheckBox(QStringLiteral("Discard empty cells"), range);
    rl->addWidget(Abtn, 0, 0, 1, 2);
    rl->addWidget(UBtn, 1, 0, 1, 2);
    AddLabelledRow(rl, 2, QStringLiteral("From measurement number:"), ReConSD);
    AddLabelledRow(rl, 3, QStringLiteral("To measurement number:"), ReConND);
    rl->addWidget(DiscardEmpty, 4, 0, 1, 2);
    layout->addWidget(range);

    auto* constants = new QGroupBox(QStringLiteral("Calibration constants"), this);
    auto* cl = new QHBoxLayout(constants);
    CCMid = NamedRadio(constants, QStringLiteral("CCMid"), QStringLiteral("MID file"));
    CCRID = NamedRadio(constants, QStringLiteral("CCRID"), QStringLiteral("RID file"));
    CCRBD = NamedRadio(constants, QStringLiteral("CCRBD"), QStringLiteral("RBD file"));
    cl->addWidget(CCMid);
    cl->addWidget(CCRID);
    cl->addWidget(CCRBD);
    layout->addWidget(constants);

    auto* oor = new QGroupBox(QStringLiteral("OOR DV-limits"), this);
    auto* ol = new QVBoxLayout(oor);
    OorRb0 = NamedRadio(oor, QStringLiteral("OorRb0"), QStringLiteral("Full scale (No boundaries)"));
    OorRb1 = NamedRadio(oor, QStringLiteral("OorRb1"), QStringLiteral("User definition"));
    OorRb2 = NamedRadio(oor, QStringLiteral("OorRb2"), QStringLiteral("RBD values"));
    OorRb3 = NamedRadio(oor, QStringLiteral("OorRb3"), QStringLiteral("RID values"));
    for (QRadioButton* b : {OorRb0, OorRb1, OorRb2, OorRb3})
        ol->addWidget(b);
    layout->addWidget(oor);

    auto* form = new QFormLayout;
    CommentBox = new QLineEdit(this);
    CommentBox->setObjectName(QStringLiteral("CommentBox"));
    form->addRow(QStringLiteral("Comment"), CommentBox);
    LCND = new QLabel(this);
    form->addRow(LCND);
    layout->addLayout(form);

    // The connect loop at the end of the constructor uses LAV and LAT, which are inherited and not
    // assigned here directly, so this group has to be built before it.
    layout->addWidget(BuildLinearAdjustment(this, {.Title = QStringLiteral("Time linear adjustment"),
                                                   .NoneText = QStringLiteral("No Linear Time Adjustment"),
                                                   .ValueText = QStringLiteral("Linear adjustment time (min)"),
                                                   .SubText = QStringLiteral("Subtract the value"),
                                                   .AddText = QStringLiteral("Add the value"),
                                                   .SpanMin = 0,
                                                   .SpanMax = 99999,
                                                   .HideWhenOff = true}));

    TOCR_box = new QComboBox(this);
    TOCR_box->setObjectName(QStringLiteral("TOCR_box"));
    TOCR_box->addItems({QStringLiteral("Normal correction"), QStringLiteral("Limit correction"),
                        QStringLiteral("No correction")});
    TOCR_box->setToolTip(QStringLiteral("Temp. correction outside temp. calibration range"));
    layout->addWidget(TOCR_box);
    RemoveFutureChbox = new QCheckBox(QStringLiteral("Disable timestamps beyond connection time "), this);
    SkipInvalidMeasurementsChk = new QCheckBox(QStringLiteral("Skip invalid measurements"), this);
    EnableBinZeroCorrChBox = new QCheckBox(QStringLiteral("Enable binary zero correction"), this);
    CalSekCorrectChk = new QCheckBox(QStringLiteral("Enable time shift correction"), this);
    for (QCheckBox* c : {RemoveFutureChbox, SkipInvalidMeasurementsChk, EnableBinZeroCorrChBox, CalSekCorrectChk})
        layout->addWidget(c);

    // The handler replaces the plain accept, so a click on OK closes the dialog only if OKBtnClick
    // gets as far as calling accept itself.
    AddOkCancel(this, layout, [this] { OKBtnClick(); });
    connect(MidBt, &QPushButton::clicked, this, [this] { MidBtClick(); });
    connect(PrevBt, &QPushButton::clicked, this, [this] { PrevBtClick(); });
    // Watching Abtn alone is enough: choosing UBtn unchecks it, which also emits toggled and
    // enables both number fields.
    connect(Abtn, &QRadioButton::toggled, this, [this](bool AOn) {
        ReConSD->setEnabled(!AOn);
        ReConND->setEnabled(!AOn);
    });
    // An edit the user changes again loses its mark.
    for (QSpinBox* s : {SHSpin, SMSpin, ReConSD, ReConND, LAV, LAT})
        connect(s, &QSpinBox::valueChanged, s, [s] { MarkEdit(s, false); });
}

// Only the fields change here, not the globals. Seconds and milliseconds are decoded but not
// shown, so 13:45:30 appears as 13 and 45 and is stored from those two fields later.
void TDRForm::ShowStart(TDateTime ADate, TDateTime ATime)
{
    DatePicker->setDate(DateTimeToQDate(DateOf(ADate)));
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(ATime, h, m, s, ms);
    SHSpin->setValue(h);
    SMSpin->setValue(m);
}

// Besides filling the controls, this writes to globals: the kept range is fitted to the limit, and
// options that do not apply are reset. Those writes happen before the user decides anything, and
// Execute restores only the start date and time after Cancel.
void TDRForm::Load()
{
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    FOk.Reset();
    ConvertAllMeasurements() = KeptConvertAll();
    int32_t maxMeasurements = 0, memoryBytes = 0;
    GetMemoryCapacity(maxMeasurements, memoryBytes);
    // The dump's own last measurement where it is known, else the most the
    // recorder's memory holds.
    FDumpLast = ReconversionDump() ? DumpLastMeasurement(ReconversionDump()()) : 0;
    // With a known dump end of 1200 the limit passed is 1200; with FDumpLast at 0 it is the
    // capacity GetMemoryCapacity reported. The result goes into both the kept range and the active
    // one, so the two agree when the dialog opens.
    const TMeasurementRange range =
        OpeningMeasurementRange(KeptRangeFrom(), KeptRangeTo(), FDumpLast > 0 ? FDumpLast : maxMeasurements);
    KeptRangeFrom() = range.From;
    KeptRangeTo() = range.To;
    ConvertToMeasurement() = KeptRangeTo();
    ConvertFromMeasurement() = KeptRangeFrom();
    // Taken before any button can run, because the MID hook may change the global start while the
    // dialog is open; Execute restores from these two fields.
    FStartDate = ReconvertStartDate();
    FStartTime = ReconvertStartTime();

    ShowStart(ReconvertStartDate(), ReconvertStartTime());
    (UseMidIntervals() ? URIbtn : UNIbtn)->setChecked(true);
    (ConvertAllMeasurements() ? Abtn : UBtn)->setChecked(true);
    // Set directly rather than left to the toggled handler: if UBtn is the first button checked,
    // Abtn never changes state and its signal does not fire.
    ReConSD->setEnabled(!ConvertAllMeasurements());
    ReConND->setEnabled(!ConvertAllMeasurements());
    ReConND->setValue(ConvertToMeasurement());
    ReConSD->setValue(ConvertFromMeasurement());
    DiscardEmpty->hide();
    DiscardEmpty->setEnabled(false);

    (CalibrationSource() == 1 ? CCRID : CalibrationSource() == 2 ? CCRBD : CCMid)->setChecked(true);

    // A limit source that is not available is hidden, and a mode still pointing to it falls back
    // to 0. This has to come before the switch, which would otherwise check a hidden button. For
    // example, mode 2 without RID calibration becomes 0 and selects the full scale.
    OorRb3->setVisible(UseRidCalibration());
    if (!UseRidCalibration() && ReconvertOorMode() == 2)
        ReconvertOorMode() = 0;
    OorRb2->setVisible(UseRbdCalibration());
    if (!UseRbdCalibration() && ReconvertOorMode() == 1)
        ReconvertOorMode() = 0;
    // The mode numbers do not follow the button names: 1 is OorRb2 (RBD), 2 is OorRb3 (RID) and 3
    // is OorRb1 (user definition). Any other value is set to 0. Store holds the reverse mapping,
    // so both must change together.
    switch (ReconvertOorMode()) {
    case 1: OorRb2->setChecked(true); break;
    case 2: OorRb3->setChecked(true); break;
    case 3: OorRb1->setChecked(true); break;
    default: OorRb0->setChecked(true); ReconvertOorMode() = 0; break;
    }

    CommentBox->setText(ReconvertComment());
    // Values below 2, including 0, are shown as 1.
    LCND->setText(QStringLiteral("Last calc. meas. time (days):  ") +
                  (LastMeasurementDays() < 2 ? QStringLiteral("1") : QString::number(LastMeasurementDays())));

    ShowLinearAdjustment(LinearTimeAdjust(), LinearTimeMinutes(), LinearTimeSpanDays());

    // Two flags share one box, and the clamp wins if both are set. The index is loaded even when
    // the box is hidden, because Store reads it back in either case.
    TOCR_box->setCurrentIndex(TemperatureClampOn() ? 1 : NoTempCorrectionOutsideCalRange() ? 2 : 0);
    // Type 18 is tested first, so the table is not read for it. Application type 3 hides the box
    // for every recorder type.
    TOCR_box->setVisible((type == 18 || PressureSensorTypes[static_cast<size_t>(type)]) && ApplicationType() != 3);

    // Without a connection time there is nothing to compare timestamps with, so the flag is
    // cleared before the check box copies it. Store then reads an unchecked box and keeps it
    // false. The next two options follow the same order.
    RemoveFutureChbox->setVisible(ConnectionTime() != 0);
    if (ConnectionTime() == 0)
        RemoveFutureTimestamps() = false;
    RemoveFutureChbox->setChecked(RemoveFutureTimestamps());
    const bool skip = In(type, {12, 19, 21, 22, 25, 27, 33, 35, 36, 39, 40, 42, 43, 44});
    SkipInvalidMeasurementsChk->setVisible(skip);
    if (!skip)
        SkipInvalidMeasurements() = false;
    SkipInvalidMeasurementsChk->setChecked(SkipInvalidMeasurements());
    const bool binZero = In(type, {27, 42});
    EnableBinZeroCorrChBox->setVisible(binZero);
    if (!binZero)
        BinZeroCorrectionOn() = false;
    EnableBinZeroCorrChBox->setChecked(BinZeroCorrectionOn());
    CalSekCorrectChk->setVisible(type == 32);
    CalSekCorrectChk->setEnabled(type == 32);
    CalSekCorrectChk->setChecked(TimeShiftCorrectionOn());
    // This comes last so that the form opens without marks, whatever an earlier round left on the
    // fields.
    for (QWidget* w : findChildren<QWidget*>())
        MarkEdit(w, false);
}

// The hook is expected to leave its result in the global start, which is then read back into the
// fields. With no hook bound, the click just returns the fields to the global start, dropping
// edits not yet stored.
void TDRForm::MidBtClick()
{
    if (MidToReconTime())
        MidToReconTime()();
    ShowStart(ReconvertStartDate(), ReconvertStartTime());
}

// Shows the start that the last Store saved. The global start stays as it is until OK.
void TDRForm::PrevBtClick()
{
    ShowStart(PrevReconvertStartDate(), PrevReconvertStartTime());
}

// Runs the checks in order: first corrections, then the range against the dump, and only then
// storing. Each failed check returns with the dialog open and before Store, so a refused entry
// reaches no setting.
void TDRForm::OKBtnClick()
{
    TDataDefinitionEntries e;
    e.Type = CurrentLogger().TypeNr();
    e.All = Abtn->isChecked();
    e.From = ReConSD->value();
    e.To = ReConND->value();
    e.Date = QDateToDateTime(DatePicker->date());
    e.Hour = SHSpin->value();
    e.Minute = SMSpin->value();
    e.LinearTime = LdRbt->isChecked();
    e.Minutes = LAV->value();
    e.SpanDays = LAT->value();
    // False means that this click must not store yet; the user sees the corrected entries and has
    // to press OK again.
    if (!FOk.Confirm(this, DataDefinitionCorrections(e, Now())))
        return;
    // A range beyond the dump would convert nothing: it is not taken.
    if (const QString beyond = RangeBeyondDumpText(e, FDumpLast); !beyond.isEmpty()) {
        ThreadSafeMessageBox(QStringLiteral("Data Reconvert Definition"), beyond, MB_OK | MB_ICONSTOP);
        // Starts the confirmation afresh, so the range the user types next goes through the
        // corrections again instead of counting as already confirmed.
        FOk.Reset();
        MarkEdit(ReConSD, true);
        return;
    }
    Store();
    accept();
}

// Writes the controls to the globals without closing the dialog. It reads hidden controls too, so
// it relies on Load having set them to match the recorder type.
void TDRForm::Store()
{
    const int type = CurrentLogger().TypeNr();
    ConvertAllMeasurements() = KeptConvertAll() = Abtn->isChecked();
    // Choosing all data sets only the first measurement to 1. The kept range is left alone, so a
    // range of 100 to 500 stored earlier is still the starting point when the dialog is next
    // opened.
    if (ConvertAllMeasurements()) {
        ConvertFromMeasurement() = 1;
    } else {
        const TMeasurementRange r =
            CorrectMeasurementRange(static_cast<TLoggerType>(type), ReConSD->value(), ReConND->value());
        ConvertToMeasurement() = KeptRangeTo() = r.To;
        ConvertFromMeasurement() = KeptRangeFrom() = r.From;
    }

    // The date is stored first because the time correction and its notice both take it from the
    // global.
    ReconvertStartDate() = QDateToDateTime(DatePicker->date());
    bool corrected = false;
    const TDateTime time =
        CorrectReconversionStartTime(ReconvertStartDate(), SHSpin->value(), SMSpin->value(), Now(), corrected);
    if (corrected)
        ShowCorrectionNotice(QStringLiteral("Start time correction"), QStringLiteral("The Start time was in the future"),
                             QStringLiteral("The start time was changed to currenttime - 2min"), ReconvertStartDate(),
                             time);
    ReconvertStartTime() = time;
    // Copied after the correction, so "Previous" later brings back the start really used and not
    // the one typed.
    PrevReconvertStartDate() = ReconvertStartDate();
    PrevReconvertStartTime() = ReconvertStartTime();

    UseMidIntervals() = URIbtn->isChecked();
    CalibrationSource() = CCRID->isChecked() ? 1 : CCRBD->isChecked() ? 2 : 0;
    // Reverse of the switch in Load: the user definition, second in the group, is stored as 3, and
    // RID is what remains when the other three are unchecked.
    ReconvertOorMode() = OorRb0->isChecked() ? 0 : OorRb1->isChecked() ? 3 : OorRb2->isChecked() ? 1 : 2;
    ReconvertComment() = CommentBox->text();

    // At most one of the two flags ends up true; index 0 clears both.
    TemperatureClampOn() = TOCR_box->currentIndex() == 1;
    NoTempCorrectionOutsideCalRange() = TOCR_box->currentIndex() == 2;

    if (LdRbt->isChecked()) {
        LinearTimeAdjust() = true;
        // The present minutes, span and period go in with the new input. The minutes and the span
        // have separate error texts, so both messages can appear, and the returned values are
        // stored in either case.
        const TLinearTimeResult r = ApplyLinearTimeInput({LAV->value(), LMSub->isChecked(), LAT->value()},
                                                         LinearTimeMinutes(), LinearTimeSpanDays(), LinearTimePeriod());
        if (!r.ErrorText.isEmpty())
            ThreadSafeMessageBox(r.ErrorCaption, r.ErrorText, MB_OK | MB_ICONSTOP);
        if (!r.SpanErrorText.isEmpty())
            ThreadSafeMessageBox(r.SpanErrorCaption, r.SpanErrorText, MB_OK | MB_ICONSTOP);
        LinearTimeMinutes() = r.Minutes;
        LinearTimeSpanDays() = r.SpanDays;
        LinearTimePeriod() = r.Period;
    } else {
        // Only the switch is cleared; minutes, span and period keep their values for the next time
        // the dialog opens.
        LinearTimeAdjust() = false;
    }

    RemoveFutureTimestamps() = RemoveFutureChbox->isChecked();
    SkipInvalidMeasurements() = SkipInvalidMeasurementsChk->isChecked();
    // Load shows this box only for types 27 and 42, so for 21, 35 and 39 the result is false.
    // isHidden tells whether the box itself was hidden, whereas isVisible would also be false
    // while the dialog is not on screen.
    if (In(type, {21, 27, 35, 39, 42}))
        BinZeroCorrectionOn() = !EnableBinZeroCorrChBox->isHidden() && EnableBinZeroCorrChBox->isChecked();
    TimeShiftCorrectionOn() = type == 32 && CalSekCorrectChk->isChecked();
}

// Returns true only after OK has stored the settings.
bool TDRForm::Execute(QWidget* AParent)
{
    TDRForm form(AParent);
    form.Load();
    if (form.ShowModal() == QDialog::Accepted)
        return true;
    // Cancel: the start is what it was when the dialog opened.
    ReconvertStartDate() = form.FStartDate;
    ReconvertStartTime() = form.FStartTime;
    return false;
}

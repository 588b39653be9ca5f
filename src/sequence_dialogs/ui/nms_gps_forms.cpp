/*
 * Builds the two GPS sequence dialogs and moves their values between the controls and the shared
 * sequence and template settings. Loading fills the controls from the shared records, validation
 * checks what was typed and puts corrected values back into the controls, and storing gathers the
 * controls into one structure that is handed on with the start time. The item index of a radio
 * group or combo is itself the stored value, so the order of the items must not change. The
 * multi-interval form already writes shared state while validating, so it keeps copies from
 * loading and puts them back on cancel.
 */
#include "sequence_dialogs/ui/nms_gps_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/current_logger.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/progress.h"
#include "foundation/sequence_settings.h"
#include "sequence_dialogs/gps_store.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/ui/nms_single_forms.h"

namespace {

// Fills the text with spaces up to 12 characters: "Global" gets six, "FPS-1" seven. A longer text
// would be kept whole.
QString pad(const char* AText) { return QString::fromLatin1(AText).leftJustified(12); }

// The STDI group, the good-fix choice, the code format and the position.
void buildCommon(QWidget* AForm, QVBoxLayout* AArea, TGpsCommonControls& C, bool AMulti)
{
    // AMulti changes only texts in this function; the controls, ranges and starting values are the
    // same for both dialogs. The groups are created first and put into two rows at the end.
    C.RbGood = new TRadioGroup(QStringLiteral("A GOOD GPS measurement is defined as"),
                               {AMulti ? QStringLiteral("SPOK: Sync bits and Parity OK ")
                                       : QStringLiteral("Sync bits and Parity OK "),
                                QStringLiteral("2 Equal Codes (and SPOK)"), QStringLiteral("3 Equal Codes (and SPOK) ")},
                               AForm);
    C.RbGood->setObjectName(QStringLiteral("RbGood"));
    C.RbGood->SetItemIndex(0);
    C.GB2 = new QGroupBox(AMulti ? QStringLiteral("Set STDI (Special Temp Depth Interval)")
                                 : QStringLiteral("Set STDI (Special Temp Depth Interval) "),
                          AForm);
    C.GB2->setObjectName(QStringLiteral("GB2"));
    auto* grid = new QGridLayout(C.GB2);
    const char* heads[4] = {"Hours", "Minutes", "Seconds", "Number of meas."};
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new QLabel(QLatin1String(heads[i]), C.GB2), 0, i);
    // Seconds accept up to 99, not 59, so an interval such as 0:0:90 can be typed without using
    // the minutes.
    C.SIHSpin = MakeSpin(C.GB2, "SIHSpin", 0, 99);
    C.SIMSpin = MakeSpin(C.GB2, "SIMSpin", 0, 59);
    C.SISSpin = MakeSpin(C.GB2, "SISSpin", 0, 99);
    // The count starts at 1, so zero cannot be entered, and ends at the largest value that fits
    // the 16-bit words SetStdi takes.
    C.SINSpin = MakeSpin(C.GB2, "SINSpin", 1, 65535);
    int col = 0;
    for (QSpinBox* s : {C.SIHSpin, C.SIMSpin, C.SISSpin, C.SINSpin})
        grid->addWidget(s, 1, col++);
    // The index of the chosen item becomes the PRC value of TFPS, so both variants of the last
    // text stand for the same value 3.
    C.Tmode = new TRadioGroup(QStringLiteral("Primary Receive Code Format"),
                              {pad("Global"), pad("FPS-1"), pad("FPS-2"), pad(AMulti ? "Fixed-ID" : "FPS-ID")}, AForm);
    C.Tmode->setObjectName(QStringLiteral("Tmode"));
    C.Tmode->SetItemIndex(0);
    C.GB1 = new QGroupBox(QStringLiteral("Initial Position"), AForm);
    C.GB1->setObjectName(QStringLiteral("GB1"));
    auto* pos = new QGridLayout(C.GB1);
    // The hemisphere is kept apart from the degrees, which carry no sign: item 0 is S and 1 is N,
    // and for the longitude 0 is W and 1 is E. Fps() stores these indexes as they are.
    C.NS = new TRadioGroup(QStringLiteral("Latitude"), {QStringLiteral("S"), QStringLiteral("N")}, C.GB1);
    C.NS->setObjectName(QStringLiteral("NS"));
    C.NS->setToolTip(QStringLiteral("Latitude hemisfer"));
    C.NS->SetItemIndex(0);
    C.EW = new TRadioGroup(QStringLiteral("Longitude"), {QStringLiteral("W"), QStringLiteral("E")}, C.GB1);
    C.EW->setObjectName(QStringLiteral("EW"));
    C.EW->setToolTip(QStringLiteral("Longitude hemisphere"));
    C.EW->SetItemIndex(1);
    C.BK = MakeSpin(C.GB1, "BK", 0, 90, 10);
    C.BK->setValue(60);
    // The largest entry, 180, still fits the single byte that Fps() casts it to.
    C.LK = MakeSpin(C.GB1, "LK", 0, 180, 10);
    C.LK->setValue(20);
    pos->addWidget(C.NS, 0, 0);
    pos->addWidget(C.EW, 0, 1);
    pos->addWidget(new QLabel(QStringLiteral("Latitude degrees"), C.GB1), 1, 0);
    pos->addWidget(new QLabel(QStringLiteral("Longitude degrees"), C.GB1), 1, 1);
    pos->addWidget(C.BK, 2, 0);
    pos->addWidget(C.LK, 2, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(C.GB2);
    row->addWidget(C.RbGood);
    AArea->addLayout(row);
    auto* row2 = new QHBoxLayout();
    row2->addWidget(C.Tmode);
    row2->addWidget(C.GB1);
    AArea->addLayout(row2);
}

// Puts a value from a check into the control and marks it only when it differs from what is shown,
// so the user sees just the fields that were changed. The comparison must come before setValue, or
// nothing would ever be marked.
void setIfChanged(QSpinBox* ASpin, int AValue)
{
    if (ASpin->value() != AValue) {
        ASpin->setValue(AValue);
        TNmsBaseForm::MarkCorrected(ASpin);
    }
}

// The position in the list is the stored ExecuteSI value: 0 never, 1 once, 2 always. The
// single-interval form uses the same order in RGSI.
const QStringList sSIItems = {QStringLiteral("Never"), QStringLiteral("Only Once"), QStringLiteral("Always")};
// The position is the stored after-good value and follows the order of RbAG in the single-interval
// form, with shorter texts to fit a table column.
const QStringList sAGItems = {QStringLiteral("Continue as is"), QStringLiteral("Swap  P<->S"),
                              QStringLiteral("Cancel GPS")};

}  // namespace

// Reads the spins as they stand, without any check; the rules are applied by the check functions
// that receive the entry.
TStdiEntry TGpsCommonControls::Stdi() const
{
    return {SIHSpin->value(), SIMSpin->value(), SISSpin->value(), SINSpin->value()};
}

// The words are in the order hours, minutes, seconds, number of measurements. They are widened
// into an entry so that the other overload does the work for both.
void TGpsCommonControls::SetStdi(const std::array<uint16_t, 4>& W)
{
    SetStdi(TStdiEntry{W[0], W[1], W[2], W[3]});
}

// A spin box limits setValue to its range, so a stored value outside it is shown as the nearest
// bound, and Stdi() then returns that bound and not the stored value.
void TGpsCommonControls::SetStdi(const TStdiEntry& A)
{
    SIHSpin->setValue(A.H);
    SIMSpin->setValue(A.M);
    SISSpin->setValue(A.S);
    SINSpin->setValue(A.N);
}

// A group without a choice has index -1, which would turn into 255 in a byte; max makes it 0, the
// first item. With S, E, 60, 20 and the first code format the result is {0, 1, 60, 20, 0}.
TFPS TGpsCommonControls::Fps() const
{
    return {static_cast<uint8_t>(std::max(NS->ItemIndex(), 0)), static_cast<uint8_t>(std::max(EW->ItemIndex(), 0)),
            static_cast<uint8_t>(BK->value()), static_cast<uint8_t>(LK->value()),
            static_cast<uint8_t>(std::max(Tmode->ItemIndex(), 0))};
}

// The reverse of Fps(): the same five fields go back to the same controls, so a value within the
// ranges survives the round trip.
void TGpsCommonControls::SetFps(const TFPS& A)
{
    NS->SetItemIndex(A.NS);
    EW->SetItemIndex(A.EW);
    BK->setValue(A.BK);
    LK->setValue(A.LK);
    Tmode->SetItemIndex(A.PRC);
}

// --- TDefGPSForm

TDefGPSForm::TDefGPSForm(QWidget* AParent) : TNmsBaseForm(AParent)
{
    setObjectName(QStringLiteral("DefGPSForm"));
    setWindowTitle(QStringLiteral("Set New Measurement Sequence"));
    IBox = new QGroupBox(QStringLiteral("Set primary measurement interval time"), this);
    IBox->setObjectName(QStringLiteral("IBox"));
    auto* grid = new QGridLayout(IBox);
    const char* heads[4] = {"Hours", "Minutes", "Seconds", "Secondary interval"};
    for (int i = 0; i < 4; ++i)
        grid->addWidget(new QLabel(QLatin1String(heads[i]), IBox), 0, i);
    HSpin = MakeSpin(IBox, "HSpin", 0, 99);
    MSpin = MakeSpin(IBox, "MSpin", 0, 59);
    SSpin = MakeSpin(IBox, "SSpin", 0, 99);
    GSpin = MakeSpin(IBox, "GSpin", 0, 255);
    int col = 0;
    for (QSpinBox* s : {HSpin, MSpin, SSpin, GSpin})
        grid->addWidget(s, 1, col++);
    // Spans all four columns below the spins because it applies to the interval as a whole.
    CbGPSPry = new QCheckBox(QStringLiteral("GPS is the primary measurement"), IBox);
    CbGPSPry->setObjectName(QStringLiteral("CbGPSPry"));
    CbGPSPry->setChecked(true);
    grid->addWidget(CbGPSPry, 2, 0, 1, 4);
    FamilyArea->addWidget(IBox);

    auto* after = new QGroupBox(QStringLiteral("After a GOOD GPS measurement "), this);
    after->setObjectName(QStringLiteral("GroupBox1"));
    auto* afterLayout = new QHBoxLayout(after);
    RbAG = new TRadioGroup(QString(),
                           {QStringLiteral("Continue as before"), QStringLiteral("Swap primary and secondary"),
                            QStringLiteral("Cancel further GPS measurements")},
                           after);
    RbAG->setObjectName(QStringLiteral("RbAG"));
    RbAG->SetItemIndex(0);
    RGSI = new TRadioGroup(QStringLiteral("Execute STDI (Special TD Interval)"),
                           {QStringLiteral("Never"), QStringLiteral("Only once"), QStringLiteral("Always")}, after);
    RGSI->setObjectName(QStringLiteral("RGSI"));
    RGSI->SetItemIndex(0);
    afterLayout->addWidget(RbAG);
    afterLayout->addWidget(RGSI);
    FamilyArea->addWidget(after);
    // Called last so that the shared groups come below the two boxes already added to FamilyArea.
    buildCommon(this, FamilyArea, C, false);
}

// The form lives only for this call. What the user confirmed outlives it through the shared
// settings that StoreSettings writes, not through the form.
bool TDefGPSForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    TDefGPSForm form;
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// The one place where the interval and STDI controls are read; saving, validating and storing all
// go through it and so see the same values. An empty STDI choice is returned as 0.
TGpsSingleEntry TDefGPSForm::entry() const
{
    TGpsSingleEntry e;
    e.H = HSpin->value();
    e.M = MSpin->value();
    e.S = SSpin->value();
    e.G = GSpin->value();
    e.Primary = CbGPSPry->isChecked();
    e.ExecuteSI = std::max(RGSI->ItemIndex(), 0);
    e.Stdi = C.Stdi();
    return e;
}

// Writes the controls without correction marks, which suits RestoreLastValues; ValidateSettings
// uses setIfChanged instead to get the marks.
void TDefGPSForm::setEntry(const TGpsSingleEntry& e)
{
    HSpin->setValue(e.H);
    MSpin->setValue(e.M);
    SSpin->setValue(e.S);
    GSpin->setValue(e.G);
    CbGPSPry->setChecked(e.Primary);
    RGSI->SetItemIndex(e.ExecuteSI);
    C.SetStdi(e.Stdi);
}

// Takes a snapshot of the controls, not of the settings. RbGood and RbAG are kept with their raw
// index, so a missing choice (-1) is restored as missing.
void TDefGPSForm::SaveLastValues()
{
    TNmsBaseForm::SaveLastValues();
    FLast = entry();
    FLGood = C.RbGood->ItemIndex();
    FLAG = RbAG->ItemIndex();
    FLFPS = C.Fps();
}

// Must cover the same controls as SaveLastValues: a control added to one and not the other would
// keep its newer value here.
void TDefGPSForm::RestoreLastValues()
{
    TNmsBaseForm::RestoreLastValues();
    setEntry(FLast);
    C.RbGood->SetItemIndex(FLGood);
    RbAG->SetItemIndex(FLAG);
    C.SetFps(FLFPS);
}

// The values come from several places: the hours, minutes and seconds from the single interval,
// the secondary counter and the code format from their own accessors, and the rest from the GPS
// part of the new sequence record.
void TDefGPSForm::LoadSettings()
{
    TNmsBaseForm::LoadSettings();
    const TNewSequenceRecord& r = NewSequenceRecord();
    const TGpsSettings& g = r.Gps;
    const TSingleInterval& si = SingleInterval();
    HSpin->setValue(si.Hours);
    MSpin->setValue(si.Minutes);
    SSpin->setValue(si.Seconds);
    GSpin->setValue(IntervalSecondaryCounter());
    C.SetStdi(g.GpsSpecialInterval);
    C.RbGood->SetItemIndex(g.GpsGood);
    RbAG->SetItemIndex(g.GpsAfterGood);
    RGSI->SetItemIndex(g.GpsExecuteSI);
    CbGPSPry->setChecked(g.GpsPrimary);
    C.SetFps(GpsCodeFormat());
}

// Returns true only when the typed values pass unchanged. After a failed check the controls
// already hold corrected values, but the result is still false, so the user sees them before a
// further validation accepts them.
bool TDefGPSForm::ValidateSettings()
{
    if (!TNmsBaseForm::ValidateSettings())
        return false;
    FCorSIH = FCorSIM = FCorSIN1 = FCorSIN0 = 0;
    const TGpsSingleCheck c = CheckGpsSingle(entry());
    // Taken over before the result is looked at, because a passing check may carry corrections
    // too; StoreSettings passes them on beside the typed entry.
    FCorSIH = c.CorrectionHours;
    FCorSIM = c.CorrectionMinutes;
    if (c.Ok())
        return true;
    const TGpsSingleEntry& e = c.Entry;
    setIfChanged(HSpin, e.H);
    setIfChanged(SSpin, e.S);
    setIfChanged(C.SISSpin, e.Stdi.S);
    setIfChanged(C.SINSpin, e.Stdi.N);
    // The check box and the radio group are set directly, so a change to them gets no correction
    // mark.
    CbGPSPry->setChecked(e.Primary);
    RGSI->SetItemIndex(e.ExecuteSI);
    const TSingleInterval& si = SingleInterval();
    // Date() is whole days, so subtracting it from DateTime() leaves the time of day as a
    // fraction: 18:00 gives 0.75.
    const TDateTime date = StartTimeConfigFrame->Date();
    // One check can give several notices; each is shown in turn, after the controls have been
    // updated.
    for (const TGpsNotice& n : c.Notices)
        ShowIntervalCorrectionNotice(n.Caption, n.Line1, n.Line2, date, StartTimeConfigFrame->DateTime() - date,
                                     si.Hours, si.Minutes, si.Seconds);
    return false;
}

// AStartTime is passed by reference to the inherited call first, so a start time changed there is
// the one StoreGpsSingle receives.
void TDefGPSForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TNmsBaseForm::StoreSettings(AShowUserDialog, AStartTime);
    TGpsSingleStore s;
    s.Entry = entry();
    // The stored choices have no value for "none", so -1 is stored as the first item.
    s.Good = std::max(C.RbGood->ItemIndex(), 0);
    s.AfterGood = std::max(RbAG->ItemIndex(), 0);
    s.Fps = C.Fps();
    s.Correction = {FCorSIH, FCorSIM, FCorSIN0, FCorSIN1};
    StoreGpsSingle(s, AStartTime);
}

// Fills the controls from the template settings, both for a chosen template and for the defaults;
// AFromTemplate changes only the wording of the message here. This override leaves the sequence
// record to StoreSettings.
void TDefGPSForm::LoadDefaults(bool AFromTemplate)
{
    TNmsBaseForm::LoadDefaults(AFromTemplate);
    WarnTemplateRecorderType();
    // A template made for several intervals is reported but not refused: after the message its
    // single-interval fields are loaded all the same.
    if (TemplateMultiInterval() != 0)
        ThreadSafeMessageBox(QString(),
                             AFromTemplate ? QStringLiteral("Template was defined for Multible Intervals")
                                           : QStringLiteral("Measurement Settings are defined in Multi Interval mode"),
                             MB_OK | MB_ICONINFORMATION);
    const TTemplateInterval& t = TemplateInterval();
    const TGpsTemplateSettings& g = GpsTemplateSettings();
    HSpin->setValue(t.h);
    MSpin->setValue(t.m);
    SSpin->setValue(t.s);
    GSpin->setValue(t.Secondary);
    C.SetStdi(g.SpecialInterval);
    C.RbGood->SetItemIndex(g.Good);
    RbAG->SetItemIndex(g.AfterGood);
    RGSI->SetItemIndex(g.ExecuteSI);
    CbGPSPry->setChecked(g.Primary);
    C.SetFps(g.Fps);
}

// --- TDefMGPSForm

TDefMGPSForm::TDefMGPSForm(QWidget* AParent) : TNmsMultipleInterval(AParent)
{
    setObjectName(QStringLiteral("DefMGPSForm"));
    setWindowTitle(QStringLiteral("Set New Measurement Sequence"));
    IBox = new QGroupBox(QStringLiteral("Measurement Interval Types"), this);
    IBox->setObjectName(QStringLiteral("IBox"));
    auto* grid = new QGridLayout(IBox);
    // The interval columns of a type are its primary interval, a label row above them.
    auto* primaryHead = new QLabel(QStringLiteral("Primary Interval"), IBox);
    primaryHead->setAlignment(Qt::AlignHCenter);
    // Covers columns 1 to 4, the three time parts and the number of measurements; column 0 holds
    // the type number.
    grid->addWidget(primaryHead, 0, 1, 1, 4);
    const char* heads[9] = {"Type nr.",         "Hours",        "Minutes",
                            "Seconds",          "Number of meas.", "Secondary\nCounter",
                            "GPS as\nPrimary",  "Execute STDI", "After a GOOD GPS code performe\nChange interval settings"};
    for (int c = 0; c < 9; ++c)
        grid->addWidget(new QLabel(QLatin1String(heads[c]), IBox), 1, c);
    // k counts from 0, while the type numbers and object names count from 1, and two heading rows
    // come first. So k = 0 gives HS1 in grid row 2, and k = 6 gives HS7 in grid row 8.
    for (int k = 0; k < 7; ++k) {
        const int row = k + 1;
        const int gridRow = row + 1;
        const QByteArray n = QByteArray::number(row);
        grid->addWidget(new QLabel(QString::number(row), IBox), gridRow, 0);
        HS[k] = MakeSpin(IBox, ("HS" + n).constData(), 0, 99);
        MS[k] = MakeSpin(IBox, ("MS" + n).constData(), 0, 59);
        SS[k] = MakeSpin(IBox, ("SS" + n).constData(), 0, 99);
        // These are starting values only; LoadSettings overwrites every row through setRows.
        SS[k]->setValue(1);
        NS[k] = MakeSpin(IBox, ("NS" + n).constData(), 1, 65535);
        NS[k]->setValue(row == 5 ? 1 : 60);
        GS[k] = MakeSpin(IBox, ("GS" + n).constData(), 0, 255);
        CbGP[k] = new QCheckBox(IBox);
        // The names change case after the third row: CbGP3 is followed by cbGP4. Qt compares
        // object names with case, so a lookup has to use the exact spelling.
        CbGP[k]->setObjectName(QString::fromLatin1(row <= 3 ? "CbGP" : "cbGP") + QString::number(row));
        CbGP[k]->setChecked(true);
        CombSI[k] = new QComboBox(IBox);
        CombSI[k]->setObjectName(QStringLiteral("CombSI%1").arg(row));
        CombSI[k]->addItems(sSIItems);
        // Index -1 leaves the combo empty for types 6 and 7; rows() reads that as 0, the same as
        // the first item.
        CombSI[k]->setCurrentIndex(row <= 5 ? 0 : -1);
        CombAG[k] = new QComboBox(IBox);
        CombAG[k]->setObjectName(QStringLiteral("CombAG%1").arg(row));
        CombAG[k]->addItems(sAGItems);
        CombAG[k]->setCurrentIndex(-1);
        // Column 0 is taken by the type number. The order of this list has to match the headings
        // from "Hours" to the after-good column, as nothing else ties a control to its heading.
        int c = 1;
        for (QWidget* w : std::initializer_list<QWidget*>{HS[k], MS[k], SS[k], NS[k], GS[k], CbGP[k], CombSI[k],
                                                          CombAG[k]})
            grid->addWidget(w, gridRow, c++);
    }
    // Inserted at the top, so the table stands above anything the inherited constructor has put
    // into the area, while buildCommon appends its groups below.
    FamilyArea->insertWidget(0, IBox);
    buildCommon(this, FamilyArea, C, true);
}

bool TDefMGPSForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    TDefMGPSForm form;
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// The braces fill TGpsRowEntry by position: hours, minutes, seconds, count, secondary counter,
// primary flag, STDI choice. LoadSettings and LoadDefaults rely on the same order.
TGpsRowEntries TDefMGPSForm::rows() const
{
    TGpsRowEntries r{};
    for (int k = 0; k < 7; ++k)
        r[k] = {HS[k]->value(),          MS[k]->value(),      SS[k]->value(),
                NS[k]->value(),          GS[k]->value(),      CbGP[k]->isChecked(),
                std::max(CombSI[k]->currentIndex(), 0)};
    return r;
}

void TDefMGPSForm::setRows(const TGpsRowEntries& ARows)
{
    for (int k = 0; k < 7; ++k) {
        const TGpsRowEntry& e = ARows[k];
        HS[k]->setValue(e.H);
        MS[k]->setValue(e.M);
        SS[k]->setValue(e.S);
        NS[k]->setValue(e.N);
        GS[k]->setValue(e.G);
        CbGP[k]->setChecked(e.Primary);
        CombSI[k]->setCurrentIndex(e.ExecuteSI);
    }
}

// Kept apart from rows() because the after-good choice is no part of TGpsRowEntry and is not given
// to the check. An empty combo counts as 0.
std::array<int, 7> TDefMGPSForm::afterGood() const
{
    std::array<int, 7> a{};
    for (int k = 0; k < 7; ++k)
        a[k] = std::max(CombAG[k]->currentIndex(), 0);
    return a;
}

void TDefMGPSForm::setAfterGood(const std::array<uint8_t, 7>& AValues)
{
    for (int k = 0; k < 7; ++k)
        CombAG[k]->setCurrentIndex(AValues[k]);
}

// The combos are saved through rows() and afterGood(), so an empty one is restored as its first
// item; RbGood keeps its raw index and can be restored as empty.
void TDefMGPSForm::SaveLastValues()
{
    TNmsMultipleInterval::SaveLastValues();
    FLMIT = rows();
    FLMGAGDef = afterGood();
    FLGood = C.RbGood->ItemIndex();
    FLStdi = C.Stdi();
    FLFPS = C.Fps();
}

void TDefMGPSForm::RestoreLastValues()
{
    TNmsMultipleInterval::RestoreLastValues();
    setRows(FLMIT);
    // FLMGAGDef holds ints while setAfterGood takes the bytes of the settings, so the combos are
    // set directly here.
    for (int k = 0; k < 7; ++k)
        CombAG[k]->setCurrentIndex(FLMGAGDef[k]);
    C.RbGood->SetItemIndex(FLGood);
    C.SetStdi(FLStdi);
    C.SetFps(FLFPS);
}

void TDefMGPSForm::LoadSettings()
{
    TNmsMultipleInterval::LoadSettings();
    const TGpsSettings& g = NewSequenceRecord().Gps;
    // These three copies are what CancelSettings puts back. They must be taken here, before a
    // validation can write to the shared values.
    FOMIT = MeasurementIntervals();
    FOMGCorSI = g.MgpsSICorrection;
    FOMIS = IntervalSequence();
    C.RbGood->SetItemIndex(g.GpsGood);
    TGpsRowEntries r{};
    for (int k = 0; k < 7; ++k) {
        const TMeasIT& w = FOMIT[k];
        // A row joins two sources: the times and counts of the interval table, and the primary
        // flag and STDI choice from the GPS settings at the same index.
        r[k] = {w.H, w.M, w.S, w.N, w.G, g.MgpsPrimary[k], g.MgpsExecuteSI[k]};
    }
    setRows(r);
    setAfterGood(g.MgpsAfterGood);
    C.SetStdi(g.GpsSpecialInterval);
    C.SetFps(GpsCodeFormat());
}

bool TDefMGPSForm::ValidateSettings()
{
    if (!TNmsMultipleInterval::ValidateSettings())
        return false;
    // The validation writes the working rows and the corrections as it goes;
    // Cancel puts back what was loaded.
    const TGpsMultiCheck c = CheckGpsMulti(rows(), C.Stdi(), FCMIS, NewSequenceRecord().Gps.MgpsSICorrection);
    // Runs before the result is looked at, so the outcome of a failed check is stored too. It must
    // also precede the notices: MeasITLine is given only a type number, so its text has to come
    // from shared state.
    StoreGpsMultiCheck(c, FCMIS);
    if (c.Ok())
        return true;
    setIfChanged(C.SISSpin, c.Stdi.S);
    setIfChanged(C.SINSpin, c.Stdi.N);
    // FailedRow counts from 1, and 0 means that no row is to blame, as when only the STDI group
    // was corrected. A value of 3 gives k = 2, the controls HS3, MS3 and so on; other rows are
    // left as typed.
    if (c.FailedRow > 0) {
        const int k = c.FailedRow - 1;
        const TGpsRowEntry& e = c.Rows[k];
        setIfChanged(HS[k], e.H);
        setIfChanged(MS[k], e.M);
        setIfChanged(SS[k], e.S);
        setIfChanged(NS[k], e.N);
        setIfChanged(GS[k], e.G);
        CombSI[k]->setCurrentIndex(e.ExecuteSI);
        CbGP[k]->setChecked(e.Primary);
    }
    const TNewSequenceRecord& r = NewSequenceRecord();
    const TSingleInterval& si = SingleInterval();
    QString lines;
    // The text lists only the types that the sequence uses, and is built once for all the notices.
    for (const int t : UsedIntervalTypes(FCMIS))
        lines += MeasITLine(t);
    for (const TGpsNotice& n : c.Notices) {
        // Depends on the order of the report values: those before grHourMinuteMismatch concern the
        // table and are shown with the type lines and the sequence, the others with a single
        // interval. A new value must be placed on the right side of it.
        const bool rowsNotice = n.Report < grHourMinuteMismatch;
        if (rowsNotice)
            ShowSequenceCorrectionNotice(n.Caption, n.Line1, n.Line2, lines, IntSeqText(), r.SequenceStartDate,
                                         r.SequenceStartTime);
        else
            ShowIntervalCorrectionNotice(n.Caption, n.Line1, n.Line2, r.SequenceStartDate, r.SequenceStartTime,
                                         si.Hours, si.Minutes, si.Seconds);
    }
    return false;
}

// No corrections are gathered here, unlike in the single-interval form, because ValidateSettings
// has already handed them to StoreGpsMultiCheck.
void TDefMGPSForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TNmsMultipleInterval::StoreSettings(AShowUserDialog, AStartTime);
    TGpsMultiStore s;
    s.Rows = rows();
    s.AfterGood = afterGood();
    s.Stdi = C.Stdi();
    s.Good = std::max(C.RbGood->ItemIndex(), 0);
    s.Fps = C.Fps();
    StoreGpsMulti(s, AStartTime);
}

// Undoes what validations wrote to the shared settings, including those that failed. It relies on
// an earlier LoadSettings; without one, the empty initial copies would overwrite the settings.
void TDefMGPSForm::CancelSettings()
{
    TNmsMultipleInterval::CancelSettings();
    MeasurementIntervals() = FOMIT;
    NewSequenceRecord().Gps.MgpsSICorrection = FOMGCorSI;
    IntervalSequence() = FOMIS;
}

void TDefMGPSForm::LoadDefaults(bool AFromTemplate)
{
    TNmsMultipleInterval::LoadDefaults(AFromTemplate);
    WarnTemplateRecorderType();
    // The reverse of the single-interval case: a single-interval template is reported, then its
    // multi-interval fields are loaded anyway.
    if (TemplateMultiInterval() == 0)
        ThreadSafeMessageBox(QString(),
                             AFromTemplate ? QStringLiteral("Template was defined for a Single Interval")
                                           : QStringLiteral("Measurement Settings are defined in a Single Interval mode"),
                             MB_OK | MB_ICONINFORMATION);
    const TGpsTemplateSettings& g = GpsTemplateSettings();
    C.RbGood->SetItemIndex(g.Good);
    C.SetStdi(g.SpecialInterval);
    C.SetFps(g.Fps);
    const TMeasITs& t = TemplateMeasurementIntervals();
    TGpsRowEntries r{};
    // A template row may hold a count of 0, which the spin cannot show, so it is raised to 1; a
    // count of 60 stays 60. The explicit int lets max compare the stored count with the literal.
    for (int k = 0; k < 7; ++k)
        r[k] = {t[k].H, t[k].M, t[k].S, std::max<int>(t[k].N, 1), t[k].G, g.MgpsPrimary[k], g.MgpsExecuteSI[k]};
    setRows(r);
    setAfterGood(g.MgpsAfterGood);
}

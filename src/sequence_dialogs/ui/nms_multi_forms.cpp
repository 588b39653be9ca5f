/*
 * Builds the multi-interval dialogs: a sequence of 14 slots, each naming an interval type, and a
 * table of seven rows that define those types. Loading copies the shared working tables into the
 * controls, and storing writes the controls back, the sequence first because it decides which rows
 * are written. On OK the sequence is copied before the base handler runs, and validation checks
 * that copy against the rows, putting corrected values back into the controls. Cancel restores the
 * tables from copies taken at load. A second set of copies serves SaveLastValues and
 * RestoreLastValues.
 */
#include "sequence_dialogs/ui/nms_multi_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/progress.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"
#include "programming/sequence_record.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/sequence_store.h"
#include "sequence_dialogs/ui/nms_single_forms.h"

namespace {
// The controls of one type sit in separate column panels, so the rows line up only because every
// control has this fixed height.
constexpr int RowHeight = 26;
}

QString ActivityBurstBalloonHint()
{
    return QStringLiteral("<b>Define number of samples per minute (spm)</b><br>for the 1 minute Activity recording");
}

// --- TNmsMultipleInterval

TNmsMultipleInterval::TNmsMultipleInterval(QWidget* AParent) : TNmsBaseForm(AParent)
{
    SequenceBox = new QGroupBox(QStringLiteral("Interval Sequence"), this);
    SequenceBox->setObjectName(QStringLiteral("SequenceBox"));
    auto* grid = new QGridLayout(SequenceBox);
    for (int s = 0; s < 14; ++s) {
        grid->addWidget(new QLabel(QString::number(s + 1), SequenceBox), 0, s, Qt::AlignCenter);
        const QByteArray name = "Interval" + QByteArray::number(s + 1) + "Spn";
        // A slot holds a type number, which is the row's index plus one: 3 means the row at index
        // 2. LoadSettings may lower the minimum to 0 for slots after the first.
        IntervalSpn[s] = MakeSpin(SequenceBox, name.constData(), 1, 7);
        grid->addWidget(IntervalSpn[s], 1, s);
    }
    FamilyArea->addWidget(SequenceBox);
}

TIntSeq TNmsMultipleInterval::spinSequence() const
{
    TIntSeq seq{};
    // The spin range ends at 7, so the narrowing cast loses nothing.
    for (int s = 0; s < 14; ++s)
        seq[s] = static_cast<uint8_t>(IntervalSpn[s]->value());
    return seq;
}

void TNmsMultipleInterval::setSpinSequence(const TIntSeq& ASequence)
{
    for (int s = 0; s < 14; ++s)
        IntervalSpn[s]->setValue(ASequence[s]);
}

void TNmsMultipleInterval::SaveLastValues()
{
    TNmsBaseForm::SaveLastValues();
    FLMIS = spinSequence();
}

void TNmsMultipleInterval::RestoreLastValues()
{
    TNmsBaseForm::RestoreLastValues();
    setSpinSequence(FLMIS);
}

void TNmsMultipleInterval::LoadSettings()
{
    TNmsBaseForm::LoadSettings();
    const bool nulls = CurrentLogger().SupportsNullInterval();
    // The first slot always needs a type; the others may be 0 on a recorder that supports null
    // intervals. The minimums are set before the values, or a stored 0 would be clamped to the old
    // minimum of 1.
    IntervalSpn[0]->setMinimum(1);
    for (int s = 1; s < 14; ++s)
        IntervalSpn[s]->setMinimum(nulls ? 0 : 1);
    // Shown, not stored: Cancel leaves the working sequence as it was.
    TIntSeq seq = IntervalSequence();
    // Without null intervals an empty slot becomes type 1, so 2, 0, 0 is shown as 2, 1, 1.
    if (!nulls)
        for (uint8_t& v : seq)
            if (v == 0)
                v = 1;
    setSpinSequence(seq);
}

void TNmsMultipleInterval::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TNmsBaseForm::StoreSettings(AShowUserDialog, AStartTime);
    // TDefDMNForm::StoreSettings reads this sequence back right after calling here, to find the
    // types in use.
    IntervalSequence() = spinSequence();
}

void TNmsMultipleInterval::LoadDefaults(bool AFromTemplate)
{
    TNmsBaseForm::LoadDefaults(AFromTemplate);
    // Only the spin boxes change; the working sequence keeps its values until StoreSettings.
    setSpinSequence(TemplateSequence());
}

void TNmsMultipleInterval::OKBtn2Click()
{
    // The copy must be taken before the base handler runs, because ValidateSettings checks FCMIS
    // and not the spin boxes.
    FCMIS = spinSequence();
    TNmsBaseForm::OKBtn2Click();
}

// --- TDefDMNForm

TDefDMNForm::TDefDMNForm(QWidget* AParent) : TNmsMultipleInterval(AParent)
{
    setObjectName(QStringLiteral("DefDMNForm"));
    TypesBox = new QGroupBox(QStringLiteral("Measurement Interval Types"), this);
    TypesBox->setObjectName(QStringLiteral("TypesBox"));
    // AddColumn appends to this layout, so it has to exist before the first column is made.
    ColumnsLayout = new QHBoxLayout(TypesBox);
    QWidget* numbers = AddColumn("TypeNrPnl", QStringLiteral("Type nr."));
    for (int k = 0; k < 7; ++k) {
        auto* l = new QLabel(QString::number(k + 1), numbers);
        l->setFixedHeight(RowHeight);
        numbers->layout()->addWidget(l);
    }
    auto spins = [this](QWidget* APanel, std::array<QSpinBox*, 7>& ASpins, const char* APrefix, int AMax, int AStep,
                        int AMin) {
        for (int k = 0; k < 7; ++k) {
            const QByteArray name = QByteArray(APrefix) + QByteArray::number(k + 1);
            ASpins[k] = MakeSpin(APanel, name.constData(), AMin, AMax, AStep);
            ASpins[k]->setFixedHeight(RowHeight);
            APanel->layout()->addWidget(ASpins[k]);
        }
    };
    HoursPnl = AddColumn("HoursPnl", QStringLiteral("Hours"));
    spins(HoursPnl, HS, "HS", 99, 1, 0);
    MinutesPnl = AddColumn("MinutesPnl", QStringLiteral("Minutes"));
    spins(MinutesPnl, MS, "MS", 59, 1, 0);
    SecondsPnl = AddColumn("SecondsPnl", QStringLiteral("Seconds"));
    spins(SecondsPnl, SS, "SS", 99, 1, 0);
    NumberOfMeasurementsPnl = AddColumn("NumberOfMeasurementsPnl", QStringLiteral("Number of\nmeasurements"));
    // The upper limit is the largest value of a 16-bit count, so the casts when storing lose
    // nothing. The arrows move by 60, but other counts can be typed.
    spins(NumberOfMeasurementsPnl, NS, "NS", 65535, 60, 1);
    BurstPnl = AddColumn("BurstPnl", QStringLiteral("Burst"));
    // AddColumn makes one label, the caption, so the search by type finds it. LoadSettings changes
    // its text to suit the recorder.
    BurstLabel = BurstPnl->findChild<QLabel*>();
    // The lists stay empty here and are filled in LoadSettings only for recorders with a burst
    // column. Code that sets an index elsewhere therefore checks the count first.
    for (int k = 0; k < 7; ++k) {
        BU[k] = new QComboBox(BurstPnl);
        BU[k]->setObjectName(QStringLiteral("BU%1").arg(k + 1));
        BU[k]->setFixedHeight(RowHeight);
        BurstPnl->layout()->addWidget(BU[k]);
    }
    BlinkPnl = AddColumn("BlinkPnl", QStringLiteral(" Blink"));
    BlinkLbl = BlinkPnl->findChild<QLabel*>();
    SaveAccPnl = AddColumn("SaveAccPnl", QStringLiteral("Save\nAcc"));
    for (int k = 0; k < 7; ++k) {
        BlinkChk[k] = new QCheckBox(BlinkPnl);
        BlinkChk[k]->setObjectName(QStringLiteral("Blink%1Chk").arg(k + 1));
        BlinkChk[k]->setFixedHeight(RowHeight);
        BlinkPnl->layout()->addWidget(BlinkChk[k]);
        SAccChk[k] = new QCheckBox(SaveAccPnl);
        SAccChk[k]->setObjectName(QStringLiteral("SAcc%1Chk").arg(k + 1));
        SAccChk[k]->setFixedHeight(RowHeight);
        SaveAccPnl->layout()->addWidget(SAccChk[k]);
    }
    // The base constructor has already added the sequence, so index 0 puts the types above it.
    FamilyArea->insertWidget(0, TypesBox);
    auto* options = new QHBoxLayout();
    OrientationBox = new TRadioGroup(QStringLiteral("Set Orientation"),
                                     {QStringLiteral("Horizontal"), QStringLiteral("Vertical")}, this);
    OrientationBox->setObjectName(QStringLiteral("OrientationBox"));
    FullyChargedCheckBox = new QCheckBox(QStringLiteral("Fully Charged"), this);
    FullyChargedCheckBox->setObjectName(QStringLiteral("FullyChargedCheckBox"));
    options->addWidget(OrientationBox);
    options->addWidget(FullyChargedCheckBox);
    FamilyArea->addLayout(options);
}

// The caller adds its row controls through the layout of the returned panel. The panel belongs to
// TypesBox, which deletes it.
QWidget* TDefDMNForm::AddColumn(const char* AName, const QString& ACaption)
{
    auto* panel = new QWidget(TypesBox);
    panel->setObjectName(QLatin1String(AName));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(ACaption, panel);
    // Two rows of height leave room for captions with a line break, and the same height in every
    // column lets the rows below start level.
    caption->setFixedHeight(2 * RowHeight);
    caption->setAlignment(Qt::AlignBottom | Qt::AlignHCenter);
    layout->addWidget(caption);
    ColumnsLayout->addWidget(panel);
    return panel;
}

bool TDefDMNForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    TDefDMNForm form;
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// Reads every row, used or not, and also the seconds of a hidden column; the callers decide what
// counts.
TRowEntries TDefDMNForm::rowEntries() const
{
    TRowEntries e{};
    for (int k = 0; k < 7; ++k)
        e[k] = {static_cast<uint16_t>(HS[k]->value()), static_cast<uint16_t>(MS[k]->value()),
                static_cast<uint16_t>(SS[k]->value()), NS[k]->value()};
    return e;
}

void TDefDMNForm::putRowEntries(const TRowEntries& AEntries)
{
    for (int k = 0; k < 7; ++k) {
        const TRowEntry& e = AEntries[k];
        const std::pair<QSpinBox*, int> pairs[4] = {{HS[k], e.H}, {MS[k], e.M}, {SS[k], e.S}, {NS[k], e.N}};
        for (const auto& [spin, value] : pairs) {
            // Only a box whose value differs is set and marked. If a check raised just the count
            // of a row from 7 to 8, its NS box alone would be marked.
            if (spin->value() != value) {
                spin->setValue(value);
                MarkCorrected(spin);
            }
        }
    }
}

void TDefDMNForm::loadBlinkBoxes(const TMeasITs& ARows)
{
    const bool big = FeatureClass<TFeatureBigHrBuffer>().Supported(CurrentLogger());
    // One check box serves two settings, and the recorder's features decide which of them it
    // shows.
    for (int k = 0; k < 7; ++k)
        BlinkChk[k]->setChecked(big ? ARows[k].Settings.BigHrBufferOn : ARows[k].Settings.Blink);
}

void TDefDMNForm::LoadSettings()
{
    TNmsMultipleInterval::LoadSettings();
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    const TMeasITs& rows = MeasurementIntervals();
    const bool burstAct = FeatureClass<TFeatureBurstACT>().Supported(l);
    // The compass type gets no burst column even if it reports burst support; it has the
    // orientation box instead.
    const bool burst = l.SupportsBurst() && t != PelluneCompassNr;
    BurstPnl->setVisible(burst);
    if (burst) {
        BurstLabel->setText(!burstAct                         ? QStringLiteral("Burst")
                            : FirmwareAtLeast(BurstHzMinVersion, l) ? QStringLiteral("ACC[Hz]")
                                                                    : QStringLiteral("ACC No"));
        // The list has to be filled before an index is set, as an empty combo box cannot take one.
        FillBurstList(QVector<QComboBox*>(BU.begin(), BU.end()), l.GetBurstCountList(), true);
        for (int k = 0; k < 7; ++k)
            BU[k]->setCurrentIndex(rows[k].Settings.BurstIndex);
    }
    // These copies are what CancelSettings puts back, so they are taken here, before anything is
    // stored.
    FOMIT = rows;
    FOMIS = IntervalSequence();
    for (int k = 0; k < 7; ++k) {
        HS[k]->setValue(rows[k].H);
        MS[k]->setValue(rows[k].M);
        SS[k]->setValue(rows[k].S);
        // The box has a minimum of 1, so a stored count of 0 shows as 1.
        NS[k]->setValue(rows[k].N);
    }
    BlinkPnl->setVisible(FeatureClass<TFeatureBlink>().Supported(l));
    // The panel's own hide flag is tested because isVisible would be false while the dialog is not
    // yet on screen.
    if (!BlinkPnl->isHidden())
        loadBlinkBoxes(rows);
    SaveAccPnl->setVisible(burstAct);
    // Recorders with the activity burst have no seconds column, and StoreSettings then writes 0
    // seconds for the types in use.
    SecondsPnl->setVisible(!burstAct);
    for (int k = 0; k < 7; ++k)
        SAccChk[k]->setChecked(rows[k].Settings.SaveActBuffer);
    BurstPnl->setToolTip(In(t, {36, 40, 43}) ? ActivityBurstBalloonHint() : QString());
    const TNewSequenceRecord& r = NewSequenceRecord();
    OrientationBox->setVisible(t == PelluneCompassNr);
    OrientationBox->setEnabled(t == PelluneCompassNr);
    OrientationBox->SetItemIndex(r.OrientationVertical ? 1 : 0);
    FullyChargedCheckBox->setVisible(RecorderConnected() && l.IsReChargeableType() && TiltSerialVariant());
    FullyChargedCheckBox->setChecked(r.FullyCharged);
}

void TDefDMNForm::showSequenceNotice(const TNoticeLines& ALines, const std::vector<int>& AChecked)
{
    QString lines;
    for (const int t : AChecked)
        lines += MeasITLine(t);
    const TNewSequenceRecord& r = NewSequenceRecord();
    ShowSequenceCorrectionNotice(QStringLiteral("Interval correction"), ALines.Line1, ALines.Line2, lines, IntSeqText(),
                                 r.SequenceStartDate, r.SequenceStartTime);
}

bool TDefDMNForm::ValidateSettings()
{
    if (!TNmsMultipleInterval::ValidateSettings())
        return false;
    TRowEntries entries = rowEntries();
    // The sequence is the copy made on OK. The visibility of the seconds column is passed along so
    // that the check knows whether seconds count.
    const TMultiIntervalCheck c = CheckMultiIntervals(entries, MeasurementIntervals(), FCMIS, Shown(SecondsPnl),
                                                      EvenCountRuleApplies());
    if (c.Ok())
        return true;
    // The corrected values stand in the entries, marked, so that a second
    // OK confirms them.
    putRowEntries(entries);
    showSequenceNotice(c.Lines, c.Checked);
    return false;
}

void TDefDMNForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    // The base class must store first: it writes the sequence from which the used types are read
    // below.
    TNmsMultipleInterval::StoreSettings(AShowUserDialog, AStartTime);
    // The wizard path stores the rows without a validation.
    const TRowEntries entries = rowEntries();
    TMeasITs& rows = MeasurementIntervals();
    // Only the times and counts of types in the sequence are written. With types 1 and 3 in use,
    // the rows at index 0 and 2 change and the others keep their earlier values.
    for (const int t : UsedIntervalTypes(IntervalSequence())) {
        TMeasIT& row = rows[t - 1];
        const TRowEntry& e = entries[t - 1];
        row.H = e.H;
        row.M = e.M;
        row.S = Shown(SecondsPnl) ? e.S : 0;
        row.N = static_cast<uint16_t>(e.N);
    }
    TMultiStore s;
    const bool burstShown = Shown(BurstPnl);
    // Unlike the times, the options are collected for all seven rows, whether the sequence uses
    // them or not.
    for (int k = 0; k < 7; ++k) {
        TMultiRowOptions& o = s.Rows[k];
        o.BurstStored = burstShown && BU[k]->isEnabled() && BU[k]->currentIndex() >= 0;
        // With nothing selected the index is -1 and is passed as 0; BurstStored is false in that
        // case and tells it apart from a real first item.
        o.BurstItem = static_cast<uint8_t>(std::max(BU[k]->currentIndex(), 0));
        o.Blink = BlinkChk[k]->isChecked();
        o.SaveAct = SAccChk[k]->isChecked();
    }
    s.BlinkSupported = FeatureClass<TFeatureBlink>().Supported(CurrentLogger());
    s.SaveActShown = Shown(SaveAccPnl);
    s.FullyChargedShown = Shown(FullyChargedCheckBox);
    s.FullyCharged = FullyChargedCheckBox->isChecked();
    s.OrientationVertical = OrientationBox->ItemIndex() == 1;
    // A true result means that a burst option was replaced while storing, so the user is told
    // after the fact.
    if (StoreMultiIntervals(s, AStartTime))
        ThreadSafeMessageBox(QStringLiteral("Invalid burst option"), QStringLiteral("Burst option changed to 20Hz"),
                             MB_OK | MB_ICONWARNING);
}

void TDefDMNForm::CancelSettings()
{
    TNmsMultipleInterval::CancelSettings();
    // Undoes changes made to either table since LoadSettings, whichever code made them.
    MeasurementIntervals() = FOMIT;
    IntervalSequence() = FOMIS;
}

void TDefDMNForm::LoadDefaults(bool AFromTemplate)
{
    TNmsMultipleInterval::LoadDefaults(AFromTemplate);
    WarnTemplateRecorderType();
    // The message only informs: the rows of the template are loaded all the same.
    if (TemplateMultiInterval() == 0)
        ThreadSafeMessageBox(QString(),
                             AFromTemplate ? QStringLiteral("Template was defined for a Single Interval")
                                           : QStringLiteral("Measurement Settings are defined for a Single Interval"),
                             MB_OK | MB_ICONINFORMATION);
    const TMeasITs& rows = TemplateMeasurementIntervals();
    for (int k = 0; k < 7; ++k) {
        HS[k]->setValue(rows[k].H);
        MS[k]->setValue(rows[k].M);
        SS[k]->setValue(rows[k].S);
        // A row with a count of 0 is raised to 1, the lowest count the box accepts.
        NS[k]->setValue(std::max<int>(rows[k].N, 1));
        // An index beyond the recorder's list is skipped and the present choice stays. With no
        // burst column the list is empty, so every index is skipped.
        if (rows[k].Settings.BurstIndex < BU[k]->count())
            BU[k]->setCurrentIndex(rows[k].Settings.BurstIndex);
    }
    if (FeatureClass<TFeatureBlink>().Supported(CurrentLogger()))
        loadBlinkBoxes(rows);
}

void TDefDMNForm::SaveLastValues()
{
    TNmsMultipleInterval::SaveLastValues();
    const bool burstShown = Shown(BurstPnl);
    for (int k = 0; k < 7; ++k) {
        TMeasIT& r = FLMIT[k];
        r.H = static_cast<uint16_t>(HS[k]->value());
        r.M = static_cast<uint16_t>(MS[k]->value());
        r.S = static_cast<uint16_t>(SS[k]->value());
        r.N = static_cast<uint16_t>(NS[k]->value());
        // A hidden or disabled box, or one with no selection, is saved as index 0.
        r.Settings.BurstIndex =
            burstShown && BU[k]->isEnabled() && BU[k]->currentIndex() >= 0 ? static_cast<uint8_t>(BU[k]->currentIndex()) : 0;
        // The box is saved under both settings, so loadBlinkBoxes finds the right state whichever
        // of the two it reads.
        r.Settings.Blink = BlinkChk[k]->isChecked();
        r.Settings.BigHrBufferOn = BlinkChk[k]->isChecked();
    }
}

void TDefDMNForm::RestoreLastValues()
{
    TNmsMultipleInterval::RestoreLastValues();
    for (int k = 0; k < 7; ++k) {
        const TMeasIT& r = FLMIT[k];
        HS[k]->setValue(r.H);
        MS[k]->setValue(r.M);
        SS[k]->setValue(r.S);
        NS[k]->setValue(r.N);
        // The same guard as in LoadDefaults: without a burst column the list is empty and the
        // saved 0 is not applied.
        if (r.Settings.BurstIndex < BU[k]->count())
            BU[k]->setCurrentIndex(r.Settings.BurstIndex);
    }
    if (FeatureClass<TFeatureBlink>().Supported(CurrentLogger()))
        loadBlinkBoxes(FLMIT);
}

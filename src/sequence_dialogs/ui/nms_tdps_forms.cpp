/*
 * Loads, checks and stores two sequence dialogs: one for a single interval, one with a row for
 * each of seven interval types. Execute builds a form and hands it to RunDialog; LoadSettings
 * copies the new-sequence record into the controls and shows what the logger type and record
 * version support. ValidateSettings passes the entered values to the rule functions, puts
 * corrections back into the controls and marks them; StoreSettings gathers the controls into a
 * struct for the store functions. TNmsInterval objects decide whether ECG saving, a primary choice
 * or continuous measurement may be active, so a choice is requested with SetActive and then read
 * back with IsActive. Both forms share the heart filter list helpers, and LoadSettings must run
 * first because it creates those objects.
 */
#include "sequence_dialogs/ui/nms_tdps_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/general_type.h"
#include "foundation/heart_filter.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"
#include "foundation/ui/heart_filter_import.h"
#include "foundation/ui/windows_utils_ui.h"
#include "foundation/veltara_utils.h"
#include "programming/sequence_record.h"
#include "programming/settings_image.h"
#include "programming/snms_report.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/sequence_rules.h"
#include "sequence_dialogs/sequence_store.h"

namespace {
// The order must match ContinuousPeriods: continuousSecondsOf uses the index of the chosen caption
// to look up the seconds there. A caption added or moved here without the same change in that
// table would select the wrong period.
const QStringList ContinuousItems = {QStringLiteral("5 seconds"),  QStringLiteral("10 seconds"),
                                     QStringLiteral("20 seconds"), QStringLiteral("30 seconds"),
                                     QStringLiteral("1 minute"),   QStringLiteral("5 minutes")};

// Shows a notice with an OK button alone, so there is no answer to return to the caller.
void info(const QString& ACaption, const QString& AText)
{
    ThreadSafeMessageBox(ACaption, AText, MB_OK | MB_ICONINFORMATION);
}

// Turns the selected item into seconds by its position, not by parsing its caption. An empty
// selection, or an index past the end of the table, falls back to the first period.
int continuousSecondsOf(const QComboBox* ABox)
{
    // The index stays signed until it has been tested: Qt reports -1 for no selection, and casting
    // that to size_t first would give a huge index instead of a negative one.
    const int i = ABox->currentIndex();
    return i >= 0 && i < static_cast<int>(ContinuousPeriods.size()) ? ContinuousPeriods[static_cast<size_t>(i)]
                                                                    : ContinuousPeriods[0];
}

bool isHeartType() { return CurrentLogger().IsHeartType(); }
}  // namespace

// Filter rows count from 1 while combo box items count from 0, so row n sits at item n - 1 here
// and in the checks below. The list is rebuilt on each call and ends on the filter stored in the
// record.
void FillHeartFilterList(QComboBox* ABox)
{
    {
        // Clearing and refilling would otherwise report passing selections to the note. The inner
        // braces matter: they destroy the blocker before the signal is emitted by hand below,
        // which would reach nobody while the box is still blocked.
        const QSignalBlocker block(ABox);
        ABox->clear();
        for (int row = 1; row <= HeartFilterRowCount; ++row) {
            const QString caption = HeartFilterCaption(row);
            ABox->addItem(caption);
            // The tool tip carries the reason why a row cannot be used. The checks below treat an
            // empty text as a usable row, so such a row gets an empty tip.
            ABox->setItemData(row - 1, HeartFilterMissingText(row, caption), Qt::ToolTipRole);
        }
        // The stored number is brought into the list's range: 3 selects item 2, 0 would give -1
        // and becomes item 0, and a number beyond the last row selects the last item.
        ABox->setCurrentIndex(std::clamp<int>(NewSequenceRecord().HeartFilterNumber - 1, 0, HeartFilterRowCount - 1));
    }
    // The signals were held back while the list was filled: the note
    // follows the row now shown.
    emit ABox->currentIndexChanged(ABox->currentIndex());
}

// Refuses two kinds of row, each with its own message: the import row while nothing has been
// imported, and a row for which HeartFilterMissingText gives a reason. It changes neither the list
// nor the record; false tells the caller that the choice cannot be used.
bool CheckHeartFilterChoice(const QComboBox* ABox)
{
    const int row = ABox->currentIndex() + 1;
    // The import row counts as unfilled while it still shows its default caption.
    // ImportIntoHeartFilterList replaces that caption with the title of the imported filter, which
    // lets the row pass this test.
    if (row == HeartFilterImportRow && ABox->currentText() == DefaultImportFilterCaption()) {
        info(QStringLiteral("Filter selection error"), QStringLiteral("Please select another filter or import a filter"));
        return false;
    }
    const QString missing = HeartFilterMissingText(row, ABox->currentText());
    if (!missing.isEmpty()) {
        info(QStringLiteral("Filter selection error"),
             missing + QStringLiteral("\rPlease select another filter or import a filter"));
        return false;
    }
    return true;
}

namespace {
// The wizard's restart shows no filter list to choose from: a row it cannot
// program ends the start as the new-sequence run's refusal of that row does.
bool CheckWizardHeartFilter(const QComboBox* ABox)
{
    const int row = ABox->currentIndex() + 1;
    QString reason = HeartFilterMissingText(row, ABox->currentText());
    // The missing-values text has priority; the default caption of the import row is looked at
    // when there is no such text. This way one reason is reported, even if both would apply.
    if (reason.isEmpty() && row == HeartFilterImportRow && ABox->currentText() == DefaultImportFilterCaption())
        reason = HeartFilterNotImportedText(ABox->currentText());
    if (reason.isEmpty())
        return true;
    // The refusal is logged before the box appears, so the failed start is recorded without
    // waiting for the user to close the message.
    LogRecorderStartFailure();
    ThreadSafeMessageBox(QStringLiteral("Filter selection error"),
                         reason + QLatin1Char('\r') + RecorderNotStartedText(), MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return false;
}
}  // namespace

// A warning line under a filter list that keeps itself up to date. It keeps a plain pointer to the
// list and does not own it; both forms create list and note with the same parent. It starts hidden
// and appears when the selected row has a reason to show.
THeartFilterNote::THeartFilterNote(QComboBox* AList, QWidget* AParent) : QLabel(AParent), FList(AList)
{
    setObjectName(QStringLiteral("HeartFilterNote"));
    setWordWrap(true);
    setStyleSheet(QStringLiteral("color: maroon"));
    setVisible(false);
    // A change of selection is not the only trigger: showing or hiding the list emits no index
    // signal, so the note also watches the list's events.
    FList->installEventFilter(this);
    connect(FList, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
}

void THeartFilterNote::Refresh()
{
    const QString text = HeartFilterMissingText(FList->currentIndex() + 1, FList->currentText());
    setText(text);
    // isHidden asks whether the list itself was hidden, not whether it is on screen yet. The note
    // therefore gets the right state while LoadSettings runs before the dialog is shown, when
    // isVisible would still be false.
    setVisible(!FList->isHidden() && !text.isEmpty());
}

// ShowToParent and HideToParent reach the list when its own visibility is changed, even if the
// form is not on screen yet. The event is then passed on to the base class, so the list still
// handles it as usual.
bool THeartFilterNote::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AWatched == FList && (AEvent->type() == QEvent::ShowToParent || AEvent->type() == QEvent::HideToParent))
        Refresh();
    return QLabel::eventFilter(AWatched, AEvent);
}

namespace {
// The import of both heart dialogs: row 12 takes the imported filter's title.
void ImportIntoHeartFilterList(QWidget* AForm, QComboBox* AList, THeartFilterNote* ANote)
{
    // A false result leaves caption, tool tip and note as they were.
    if (!ImportHeartFilter(AForm))
        return;
    AList->setItemText(HeartFilterImportRow - 1, ImportedHeartFilter().Title);
    // The row now has values, so the hint about missing ones is cleared. The selection does not
    // move: the user still has to pick the imported row.
    AList->setItemData(HeartFilterImportRow - 1, QString(), Qt::ToolTipRole);
    // Changing the text of an item does not change the current index, so no index signal would
    // update the note if the import row is already selected.
    ANote->Refresh();
    info(QStringLiteral("Import Heart Filter"), QStringLiteral("The Heart Filter has been added to the list"));
}
}  // namespace

// ===== TDefNMSTDPSForm

TDefNMSTDPSForm::TDefNMSTDPSForm(QWidget* AParent) : TDefNMSForm(AParent)
{
    // The controls are placed in areas provided by the base form, and Qt deletes them with their
    // parents. Controls for different logger types are created here together; LoadSettings later
    // decides by type which of them are shown and enabled.
    setObjectName(QStringLiteral("DefNMSTDPSForm"));
    PrimSecDef = new TRadioGroup(QStringLiteral("Primary / secondary - definition"),
                                 {QStringLiteral("TD normal"), QStringLiteral("Temperature as primary"),
                                  QStringLiteral("Depth as primary ")},
                                 IBox);
    PrimSecDef->setObjectName(QStringLiteral("PrimSecDef"));
    IBoxLayout->addWidget(PrimSecDef);
    SecondaryCounterPnl = new QWidget(IBox);
    SecondaryCounterPnl->setObjectName(QStringLiteral("SecondaryCounterPnl"));
    auto* counterRow = new QHBoxLayout(SecondaryCounterPnl);
    Label7 = new QLabel(QStringLiteral("Secondary counter:"), SecondaryCounterPnl);
    // The box accepts the full 0 to 255, although the values allowed for a logger type are
    // narrower. Label8 tells the user which they are, and ValidateSettings takes back a corrected
    // counter from CheckTdpsSingle.
    TdSpin = MakeSpin(SecondaryCounterPnl, "TdSpin", 0, 255);
    Label8 = new QLabel(QStringLiteral("Values allowed are 0,3,5,7,9,11,13 ..255 "), SecondaryCounterPnl);
    counterRow->addWidget(Label7);
    counterRow->addWidget(TdSpin);
    counterRow->addWidget(Label8);
    IBoxLayout->addWidget(SecondaryCounterPnl);

    RFOptions = new QGroupBox(QStringLiteral("RF Options"), this);
    RFOptions->setObjectName(QStringLiteral("RFOptions"));
    auto* rf = new QVBoxLayout(RFOptions);
    minCross = new QCheckBox(QStringLiteral("Use time shift, for cross talk reduction  "), RFOptions);
    minCross->setObjectName(QStringLiteral("minCross"));
    HeartRF = new QCheckBox(QStringLiteral("RF transmission ON"), RFOptions);
    HeartRF->setObjectName(QStringLiteral("HeartRF"));
    BlinkRfChk = new QCheckBox(QStringLiteral("Blink with each transmission"), RFOptions);
    BlinkRfChk->setObjectName(QStringLiteral("BlinkRfChk"));
    rf->addWidget(minCross);
    rf->addWidget(HeartRF);
    rf->addWidget(BlinkRfChk);
    FamilyArea->addWidget(RFOptions);

    auto* filterRow = new QHBoxLayout();
    HeartFiltLb = new QLabel(QStringLiteral("Heart Rate (HR): ECG Sampling Frequency [Duration]"), this);
    HeartFiltVal = new QComboBox(this);
    HeartFiltVal->setObjectName(QStringLiteral("HeartFiltVal"));
    ImportFilterBtn = new QPushButton(QStringLiteral("Import Filter"), this);
    ImportFilterBtn->setObjectName(QStringLiteral("ImportFilterBtn"));
    // Qt makes push buttons in a dialog auto-default, so pressing Enter could open the import
    // instead of confirming the dialog.
    ImportFilterBtn->setAutoDefault(false);
    ImportFilterBtn->setToolTip(QStringLiteral("Import filter from file to filter list (drop down selection)"));
    filterRow->addWidget(HeartFiltLb);
    filterRow->addWidget(HeartFiltVal);
    filterRow->addWidget(ImportFilterBtn);
    FamilyArea->addLayout(filterRow);
    // The list has to exist first, because the note attaches its event filter and its signal
    // connection to it in the constructor.
    HeartFilterNote = new THeartFilterNote(HeartFiltVal, this);
    FamilyArea->addWidget(HeartFilterNote);

    SaveHrtBufferChk = new QCheckBox(QStringLiteral("Save ECG data"), OtherSettingsGrp);
    SaveHrtBufferChk->setObjectName(QStringLiteral("SaveHrtBufferChk"));
    OtherLayout->addWidget(SaveHrtBufferChk);
    ContinuousHeartMeasPnl = new QWidget(OtherSettingsGrp);
    ContinuousHeartMeasPnl->setObjectName(QStringLiteral("ContinuousHeartMeasPnl"));
    auto* cont = new QHBoxLayout(ContinuousHeartMeasPnl);
    cont->setContentsMargins(0, 0, 0, 0);
    ContinuousHeartMeasChk = new QCheckBox(QStringLiteral("Continuous ECG measurements"), ContinuousHeartMeasPnl);
    ContinuousHeartMeasChk->setObjectName(QStringLiteral("ContinuousHeartMeasChk"));
    ContinuousCbo = new QComboBox(ContinuousHeartMeasPnl);
    ContinuousCbo->setObjectName(QStringLiteral("ContinuousCbo"));
    ContinuousCbo->addItems(ContinuousItems);
    cont->addWidget(ContinuousHeartMeasChk);
    cont->addWidget(ContinuousCbo);
    OtherLayout->addWidget(ContinuousHeartMeasPnl);
    BlinkHeartChk = new QCheckBox(QStringLiteral("Blink with each HR measurement"), OtherSettingsGrp);
    BlinkHeartChk->setObjectName(QStringLiteral("BlinkHeartChk"));
    AccChk = new QCheckBox(QStringLiteral("Use unfiltered Acc"), OtherSettingsGrp);
    AccChk->setObjectName(QStringLiteral("AccChk"));
    LongECGchk = new QCheckBox(QStringLiteral("Long ECG"), OtherSettingsGrp);
    LongECGchk->setObjectName(QStringLiteral("LongECGchk"));
    ExtraMeasChbox = new QCheckBox(QStringLiteral("Enable extra measurements"), OtherSettingsGrp);
    ExtraMeasChbox->setObjectName(QStringLiteral("ExtraMeasChbox"));
    for (QWidget* w : {static_cast<QWidget*>(BlinkHeartChk), static_cast<QWidget*>(AccChk),
                       static_cast<QWidget*>(LongECGchk), static_cast<QWidget*>(ExtraMeasChbox)})
        OtherLayout->addWidget(w);

    ATGroupBox = new QGroupBox(QStringLiteral("Acoustic Transmit  Options"), this);
    ATGroupBox->setObjectName(QStringLiteral("ATGroupBox"));
    auto* at = new QGridLayout(ATGroupBox);
    AcousticOptionChk = new QCheckBox(QStringLiteral("Acoustic  transmission ON"), ATGroupBox);
    AcousticOptionChk->setObjectName(QStringLiteral("AcousticOptionChk"));
    AtOffsetSpin = MakeSpin(ATGroupBox, "AtOffsetSpin", 0, 255);
    ReTransIntSpin = MakeSpin(ATGroupBox, "ReTransIntSpin", 0, 255);
    at->addWidget(AcousticOptionChk, 0, 0, 1, 2);
    at->addWidget(new QLabel(QStringLiteral("ATransmit-Offset [min]"), ATGroupBox), 1, 0);
    at->addWidget(AtOffsetSpin, 1, 1);
    at->addWidget(new QLabel(QStringLiteral("ReTransmit Interval (min)"), ATGroupBox), 2, 0);
    at->addWidget(ReTransIntSpin, 2, 1);
    FamilyArea->addWidget(ATGroupBox);

    auto* past = new QHBoxLayout();
    lblPasturisation = new QLabel(QStringLiteral("Pasteurization Temperature Start Limit (°C)"), this);
    editPasturisation = MakeSpin(this, "editPasturisation", 0, 100);
    past->addWidget(lblPasturisation);
    past->addWidget(editPasturisation);
    FamilyArea->addLayout(past);

    connect(PrimSecDef, &TRadioGroup::clicked, this, [this] { PrimSecDefClick(); });
    // A counter of 0 can lock the burst list, so each change of the counter is judged again. Types
    // 4 and 12 are left out because PrimSecDefClick ties their burst to the selection alone.
    connect(TdSpin, &QSpinBox::valueChanged, this, [this] {
        if (!In(CurrentLogger().TypeNr(), {4, 12}))
            UpdateBurstEnabled();
    });
    // Shared by the hour, minute and burst handlers, since a change in any of the three can break
    // the two-minute rule of CheckActivityMinutes. Other types pass through without a check.
    auto minutes = [this] {
        if (In(CurrentLogger().TypeNr(), {36, 40, 43}))
            CheckActivityMinutes();
    };
    connect(HSpin, &QSpinBox::valueChanged, this, minutes);
    connect(MSpin, &QSpinBox::valueChanged, this, minutes);
    // Keeps burst and unfiltered acceleration together: on the tilt logger a burst ticks the box,
    // and item 0 clears it on any type. The signal also fires when code changes the index, so
    // resets made elsewhere in the form pass through here too.
    connect(BurstCbo, &QComboBox::currentIndexChanged, this, [this, minutes](int AItem) {
        if (CurrentLogger().TypeNr() == TavikTiltNr && AItem > 0)
            AccChk->setChecked(true);
        if (AItem == 0)
            AccChk->setChecked(false);
        minutes();
    });
    // The opposite direction of the burst handler: removing the tick takes the burst away. The
    // clicked signal comes from the user and not from setChecked, so the two handlers cannot call
    // each other in a circle.
    connect(AccChk, &QCheckBox::clicked, this, [this](bool AChecked) {
        const TCurrentLogger& l = CurrentLogger();
        if (l.TypeNr() == TavikTiltNr && l.RecVersion() >= 5 && !AChecked)
            BurstCbo->setCurrentIndex(0);
    });
    // The click is a request. The interval settings may not take it, so the box is set to the
    // state they report afterwards. On types 38 and 41 the tick stays as clicked; before
    // LoadSettings there are no settings to ask.
    connect(SaveHrtBufferChk, &QCheckBox::clicked, this, [this](bool AChecked) {
        if (!In(CurrentLogger().TypeNr(), {38, 41}) && FSettings) {
            FSettings->SetActive(ifsECG, AChecked);
            SaveHrtBufferChk->setChecked(FSettings->IsActive(ifsECG));
        }
    });
    // Same request and read-back as for ECG saving, but without an exception for any logger type.
    connect(ContinuousHeartMeasChk, &QCheckBox::clicked, this, [this](bool AChecked) {
        if (FSettings) {
            FSettings->SetActive(ifsContinuous, AChecked);
            ContinuousHeartMeasChk->setChecked(FSettings->IsActive(ifsContinuous));
        }
    });
    connect(ImportFilterBtn, &QPushButton::clicked, this,
            [this] { ImportIntoHeartFilterList(this, HeartFiltVal, HeartFilterNote); });
}

TDefNMSTDPSForm::~TDefNMSTDPSForm() = default;

// The form lives on the stack for one run and is destroyed on return. Whatever has to survive
// until the next call must therefore be in the shared records, not in a member of the form.
bool TDefNMSTDPSForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    TDefNMSTDPSForm form;
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// The interval index is ignored because this form has a single interval. When the primary choice
// becomes inactive the selection returns to item 0; when it becomes active nothing is selected,
// since a yes or no does not tell which primary was meant.
void TDefNMSTDPSForm::SetFeatureChecked(int, TFeatureSetting AFeatureSetting, bool AActive)
{
    switch (AFeatureSetting) {
    case ifsECG: SaveHrtBufferChk->setChecked(AActive); break;
    case ifsContinuous: ContinuousHeartMeasChk->setChecked(AActive); break;
    case ifsPrimarySecondary:
        if (!AActive)
            PrimSecDef->SetItemIndex(0);
        break;
    default: break;
    }
}

void TDefNMSTDPSForm::SetFeatureEnabled(int, TFeatureSetting AFeatureSetting, bool AEnabled)
{
    switch (AFeatureSetting) {
    case ifsECG: TWindowsUtilsUI::SetEnabledAndChildControls(SaveHrtBufferChk, AEnabled); break;
    case ifsContinuous: TWindowsUtilsUI::SetEnabledAndChildControls(ContinuousHeartMeasPnl, AEnabled); break;
    case ifsPrimarySecondary:
        TWindowsUtilsUI::SetEnabledAndChildControls(PrimSecDef, AEnabled);
        // The counter needs both: the feature must be enabled and the selection must differ from
        // normal. Enabling the feature alone leaves the counter locked while item 0 is selected.
        TWindowsUtilsUI::SetEnabledAndChildControls(SecondaryCounterPnl, AEnabled && PrimSecDef->ItemIndex() != 0);
        break;
    default: break;
    }
}

// Keeps counter and selection for RestoreLastValues, next to what the base form keeps. No
// selection is saved as 0, because -1 cast to uint16_t would become 65535.
void TDefNMSTDPSForm::SaveLastValues()
{
    TDefNMSForm::SaveLastValues();
    FTdCLast = static_cast<uint16_t>(TdSpin->value());
    FPsDefLast = static_cast<uint16_t>(std::max(PrimSecDef->ItemIndex(), 0));
}

void TDefNMSTDPSForm::RestoreLastValues()
{
    TDefNMSForm::RestoreLastValues();
    TdSpin->setValue(FTdCLast);
    PrimSecDef->SetItemIndex(FPsDefLast);
}

// Hiding also sets the seconds to 0. StoreSettings reads this box without asking whether it is
// shown, so an old value would otherwise enter the interval unseen. Showing the box again does not
// bring the former value back.
void TDefNMSTDPSForm::SetSecondsVisible(bool AVisible)
{
    Label5->setVisible(AVisible);
    SSpin->setVisible(AVisible);
    if (!AVisible)
        SSpin->setValue(0);
}

void TDefNMSTDPSForm::setSelectionItems(const QStringList& AItems) { PrimSecDef->SetItems(AItems); }

// With continuous measurement ticked, the interval comes from the total seconds in the record,
// split over the three boxes. Without the tick, the values loaded by the base form stay.
void TDefNMSTDPSForm::ShowContinuousIntervals()
{
    if (!ContinuousHeartMeasChk->isChecked())
        return;
    uint16_t h = 0, m = 0, s = 0;
    SecondsToHms(SingleInterval().Seconds, h, m, s);
    HSpin->setValue(h);
    MSpin->setValue(m);
    SSpin->setValue(s);
}

// Works in a fixed order: base values, default states, interval settings, hiding of optional
// controls, the branch for the logger type, and last the values that depend on all of these.
// Captions and selection depend on each other, so the selection is set again after the branch.
void TDefNMSTDPSForm::LoadSettings()
{
    TDefNMSForm::LoadSettings();
    // While this is false, PrimSecDefClick and CheckActivityMinutes return at once. Filling the
    // boxes triggers their signals, and without the lock a half-loaded form could be corrected or
    // bring up a message.
    FLoaded = false;
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    const int v = l.RecVersion();
    const TNewSequenceRecord& r = NewSequenceRecord();
    const bool heart = isHeartType();
    const bool gastrel = ApplicationType() == atGastrel;
    lblPasturisation->setVisible(gastrel);
    editPasturisation->setVisible(gastrel);
    TdSpin->setRange(0, 255);
    // Passed to CheckTdpsSingle as PstdType. The branches for 19, 25, 33 and 44, for 22 and the
    // default one set it to true; the others leave it false.
    FPSTDType = false;
    FNinInt = MaxIntervalCount;
    PrimSecDef->SetItemIndex(IntervalPrimary());
    PrimSecDef->setEnabled(true);
    SaveHrtBufferChk->setEnabled(heart);
    const bool continuous = FeatureClass<TFeatureContinuous>().Supported(l);
    ContinuousHeartMeasChk->setEnabled(continuous);
    ContinuousHeartMeasChk->setChecked(false);
    // On types 38 and 41 the three choices select a combination of sensors rather than a primary
    // one, so there is no secondary counter to enter.
    if (In(t, {38, 41})) {
        SecondaryCounterPnl->setVisible(false);
        TWindowsUtilsUI::SetEnabledAndChildControls(SecondaryCounterPnl, false);
    } else {
        TWindowsUtilsUI::SetEnabledAndChildControls(SecondaryCounterPnl, true);
        SecondaryCounterPnl->setVisible(true);
        // The children have been enabled one by one, and the panel now acts as the gate: with
        // primary 0 a disabled panel makes the whole counter row unavailable.
        SecondaryCounterPnl->setEnabled(IntervalPrimary() != 0);
    }
    // The settings receive this form so that they can act on its controls, hence they are made
    // after the first states are set. Assigning replaces the object of an earlier load. The
    // SetActive calls below are requests; the resulting state has to be read with IsActive.
    FSettings = std::make_unique<TNmsInterval>(TNmsInterval::CreateDefault(1, this));
    if (heart)
        FSettings->SetActive(ifsECG, r.SaveEcgData);
    FSettings->SetActive(ifsPrimarySecondary, IntervalPrimary() != 0);
    if (continuous)
        FSettings->SetActive(ifsContinuous, r.ContinuousMeasurementSingle);
    if (heart) {
        SaveHrtBufferChk->setVisible(FeatureClass<TFeatureSaveBuffer>().Supported(l));
        SaveHrtBufferChk->setChecked(r.SaveEcgData);
        LongECGchk->setEnabled(true);
        LongECGchk->setVisible(FeatureClass<TFeatureBigHrBuffer>().Supported(l));
        LongECGchk->setChecked(r.LongEcg);
    } else {
        // Loggers without heart measurement have the ticks removed as well as hidden, because
        // StoreSettings reads both boxes regardless of whether they are visible.
        SaveHrtBufferChk->setVisible(false);
        SaveHrtBufferChk->setChecked(false);
        LongECGchk->setVisible(false);
        LongECGchk->setChecked(false);
        LongECGchk->setEnabled(false);
    }
    // Optional controls start hidden and disabled, and the branch for the logger type opens those
    // it needs. A type without an entry for one of them therefore does not offer it.
    for (QWidget* w : {static_cast<QWidget*>(RFOptions), static_cast<QWidget*>(ATGroupBox),
                       static_cast<QWidget*>(HeartRF), static_cast<QWidget*>(AccChk),
                       static_cast<QWidget*>(HeartFiltLb), static_cast<QWidget*>(HeartFiltVal),
                       static_cast<QWidget*>(ImportFilterBtn), static_cast<QWidget*>(minCross),
                       static_cast<QWidget*>(ExtraMeasChbox)}) {
        w->setVisible(false);
        w->setEnabled(false);
    }
    minCross->setChecked(r.TimeShiftOn);
    ExtraMeasChbox->setChecked(false);
    // Seconds are withheld for some types outside production mode, for older record versions and
    // for types 36, 40 and 43. A TavikQuelpHRTNr logger with version 16 loses them and one with
    // version 17 keeps them. Production mode lifts the first condition but not the other two.
    if (!ProductionMode() && In(t, {20, 22, 23, 44}))
        SetSecondsVisible(false);
    else if ((t == TavikQuelpHRTNr && v < 17) || (t == TavikTarvoHRTnr && v < 8) || In(t, {36, 40, 43}))
        SetSecondsVisible(false);
    else
        SetSecondsVisible(true);
    BlinkRfChk->setVisible(FeatureClass<TFeatureBlinkOnTx>().Supported(l));
    BlinkHeartChk->setVisible(FeatureClass<TFeatureBlinkOnHrt>().Supported(l) && ProductionMode());
    // Both blink boxes show the same record field. StoreSettings writes it back from the box that
    // is shown.
    BlinkRfChk->setChecked(r.SingleBlink);
    BlinkHeartChk->setChecked(r.SingleBlink);

    const QString standard = QStringLiteral("Values allowed are 0,2,3,4,5..255");
    // Opens the filter controls for types that measure heart rate. The list is filled after it has
    // been made visible, so the signal sent at the end of the filling finds it unhidden and the
    // note can appear.
    auto filterList = [this] {
        HeartFiltLb->setVisible(true);
        HeartFiltLb->setEnabled(true);
        HeartFiltVal->setVisible(true);
        HeartFiltVal->setEnabled(true);
        FillHeartFilterList(HeartFiltVal);
        ImportFilterBtn->setVisible(true);
        ImportFilterBtn->setEnabled(true);
    };
    // Captions differ by type, but item 0 is the normal mode in each branch. That is why the rest
    // of the form can test for a selection other than 0, and why items must not be reordered: the
    // index is stored, not the text.
    switch (t) {
    case 9:
        setSelectionItems({QStringLiteral("TD-PR normal"), QStringLiteral("TD as primary"), QStringLiteral("PR as primary")});
        Label8->setText(standard);
        break;
    case 10:
        setSelectionItems({QStringLiteral("TD-Compass normal"), QStringLiteral("TD as primary"),
                           QStringLiteral("Compass as primary")});
        Label8->setText(standard);
        break;
    case 14:
        setSelectionItems({QStringLiteral("TD-Tilt normal"), QStringLiteral("TD as primary"), QStringLiteral("Tilt as primary")});
        Label8->setText(standard);
        if (v >= 5) {
            AccChk->setVisible(true);
            AccChk->setEnabled(true);
            // A stored burst counts as unfiltered even if the flag itself is not set, in line with
            // the handler that ticks this box when a burst is chosen on the tilt logger.
            AccChk->setChecked(r.UnfilteredAcceleration || r.SingleBurstIndex != 0);
        }
        break;
    case 15:
    case 16:
    case 17:
        setSelectionItems({QStringLiteral("TD-CompTilt normal"), QStringLiteral("TD as primary"),
                           QStringLiteral("CompTilt as primary")});
        Label8->setText(standard);
        break;
    case 18:
        setSelectionItems({QStringLiteral("TL normal"), QStringLiteral("Temperature as primary"),
                           QStringLiteral("Light as primary")});
        Label8->setText(QStringLiteral("Values allowed are 0,3,7,11,..255"));
        break;
    case 19:
    case 25:
    case 33:
    case 44:
        setSelectionItems({QStringLiteral("Normal (T + HR)"), QStringLiteral("Temperature as primary")});
        Label8->setText(QStringLiteral("Values allowed are 0,3,5..255"));
        FPSTDType = true;
        filterList();
        if (t == 44) {
            AcousticOptionChk->setEnabled(true);
            AcousticOptionChk->setVisible(true);
            AcousticOptionChk->setChecked(r.AcousticOption);
            ATGroupBox->setVisible(true);
            ATGroupBox->setEnabled(true);
            AtOffsetSpin->setValue(r.AcousticOffset);
            ReTransIntSpin->setValue(r.AtTransmitIntervalMinutes);
        }
        break;
    case 20:
    case 23:
        setSelectionItems({QStringLiteral("Normal T + RF"), QStringLiteral("Temperature as primary")});
        Label8->setText(QStringLiteral("Values allowed are 0,1,2..255"));
        RFOptions->setVisible(true);
        RFOptions->setEnabled(true);
        minCross->setEnabled(true);
        minCross->setVisible(true);
        minCross->setChecked(r.TimeShiftOn);
        // Outside production mode the time shift is not a choice: the box is ticked and locked,
        // and the record is set here at load time instead of waiting for StoreSettings.
        if (!ProductionMode()) {
            SetSecondsVisible(false);
            minCross->setChecked(true);
            minCross->setEnabled(false);
            NewSequenceRecord().TimeShiftOn = true;
        }
        break;
    case 22:
        setSelectionItems({QStringLiteral("Normal (T + HR)"), QStringLiteral("Temperature as primary")});
        Label8->setText(QStringLiteral("Values allowed are 0,3,5..255"));
        for (QWidget* w : {static_cast<QWidget*>(RFOptions), static_cast<QWidget*>(HeartRF), static_cast<QWidget*>(minCross)}) {
            w->setVisible(true);
            w->setEnabled(true);
        }
        minCross->setChecked(r.TimeShiftOn);
        HeartRF->setChecked(r.HeartRfTransmission);
        // The time shift is forced on and locked as for types 20 and 23. The transmission is
        // switched on in box and record too, but its box stays enabled, so the user can still turn
        // it off.
        if (!ProductionMode()) {
            SetSecondsVisible(false);
            minCross->setChecked(true);
            minCross->setEnabled(false);
            NewSequenceRecord().TimeShiftOn = true;
            HeartRF->setChecked(true);
            NewSequenceRecord().HeartRfTransmission = true;
        }
        FPSTDType = true;
        filterList();
        break;
    case 32:
        setSelectionItems({QStringLiteral("Normal (T + HR + ACT)"), QStringLiteral("ACT as primary")});
        Label8->setText(QString());
        filterList();
        break;
    case 34:
        setSelectionItems({QStringLiteral("Normal (T + ACT)"), QStringLiteral("Temperature as primary"),
                           QStringLiteral("ACT as primary")});
        Label8->setText(QStringLiteral("Values allowed are 0,2,4..254"));
        break;
    case 36:
    case 40:
    case 43:
        setSelectionItems({QStringLiteral("Normal: T + ACT"), QStringLiteral("Temperature as primary")});
        Label8->setText(QStringLiteral("Values allowed are 0,1,2..255"));
        break;
    case 38:
    case 41:
        setSelectionItems({QStringLiteral("Normal (T + HR + ACT)"), QStringLiteral("T + HR"), QStringLiteral("T + ACT")});
        Label8->setVisible(false);
        Label7->setVisible(false);
        TdSpin->setVisible(false);
        filterList();
        // The caption belongs to a control of the base form. It needs no reset for other types,
        // since each Execute builds a new form.
        SaveActChk->setText(QStringLiteral("Save-Acc"));
        break;
    default:
        if (t == TavikTarvoNr && ApplicationType() == atGastrel)
            setSelectionItems({QStringLiteral("Temp-pressure normal"), QStringLiteral("Temperature as primary"),
                               QStringLiteral("Pressure as primary")});
        else
            setSelectionItems({QStringLiteral("TD normal"), QStringLiteral("Temperature as primary"),
                               QStringLiteral("Pressure/Depth as primary")});
        Label8->setText(t == TavikFennoNr ? QStringLiteral("Values allowed are 0,3,5,7..255")
                                          : QStringLiteral("Values allowed are 0,3,5,7,9..255"));
        FPSTDType = true;
        break;
    }
    // For TavikKestoHrtActivityNr a stored primary of 2 is shown as item 1; other types show the
    // stored value unchanged.
    int selection = IntervalPrimary();
    if (t == TavikKestoHrtActivityNr && selection == 2)
        selection = 1;
    // Set a second time because the branch above has replaced the items since the first call.
    PrimSecDef->SetItemIndex(selection);
    // A counter has a meaning only next to a primary choice. With primary 0 a stored counter of 5
    // is shown as 0, and types 38 and 41 show 0 for any stored value.
    TdSpin->setValue(IntervalPrimary() != 0 && !In(t, {38, 41}) ? IntervalSecondaryCounter() : 0);
    ContinuousHeartMeasPnl->setVisible(continuous);
    // The continuous box follows the loaded feature state.
    if (continuous)
        ContinuousHeartMeasChk->setChecked(FSettings->IsActive(ifsContinuous));
    // Must follow the tick above: the method looks at the box to decide whether to replace the
    // interval.
    ShowContinuousIntervals();
    ContinuousCbo->setCurrentIndex(TFeatureContinuous::GetContinuousIndex());
    if (gastrel)
        editPasturisation->setValue(r.PasteurisationStartLimit);
    PrimSecDef->setEnabled(true);
    // The lock is released before the minute check, which would otherwise return without doing
    // anything.
    FLoaded = true;
    if (In(t, {36, 40, 43}))
        CheckActivityMinutes();
}

// LoadSettings runs with the selection handler locked, so the controls that depend on the choice
// are brought into line here, once the form is shown.
void TDefNMSTDPSForm::showEvent(QShowEvent* AEvent)
{
    TDefNMSForm::showEvent(AEvent);
    PrimSecDefClick();
}

// With item 1 selected and a counter of 0, the burst is reset to item 0 and locked. Raising the
// counter to 3 unlocks the list but does not bring the earlier burst back.
void TDefNMSTDPSForm::UpdateBurstEnabled()
{
    if (PrimSecDef->ItemIndex() == 1 && TdSpin->value() == 0) {
        BurstCbo->setEnabled(false);
        BurstCbo->setCurrentIndex(0);
    } else {
        BurstCbo->setEnabled(true);
    }
}

// Burst items from 6 on need an interval of at least two minutes. With 0 hours, 1 minute and item
// 6 the minutes become 2 and the user is told; 1 hour and 0 minutes is left alone.
void TDefNMSTDPSForm::CheckActivityMinutes()
{
    if (!FLoaded)
        return;
    if (MSpin->value() <= 1 && HSpin->value() == 0 && BurstCbo->currentIndex() >= 6) {
        // Setting the value triggers the minute handler again. That inner call finds 2 minutes and
        // ends there, so the message appears once.
        MSpin->setValue(2);
        ThreadSafeMessageBox(QString(), QStringLiteral("Changed minute interval -> 2 minutes"), MB_OK);
    }
}

// Brings the dependent controls into line with the selection. Types other than 38 and 41 treat it
// as a primary choice and return early; for those two it chooses the sensors. The loaded flag also
// guards the use of FSettings, which LoadSettings creates before setting the flag.
void TDefNMSTDPSForm::PrimSecDefClick()
{
    if (!FLoaded)
        return;
    const TLoggerType t = CurrentLogger().TypeNr();
    const int burst = BurstCbo->currentIndex();
    int selection = std::max(PrimSecDef->ItemIndex(), 0);
    // These two types allow a burst in normal mode only, whatever the counter says.
    if (In(t, {4, 12})) {
        BurstCbo->setEnabled(selection == 0);
        if (selection != 0)
            BurstCbo->setCurrentIndex(0);
    }
    if (!In(t, {38, 41})) {
        // The settings can refuse a primary choice. Then both the local selection and the radio
        // group fall back to 0, so the lines below work with what is really active.
        FSettings->SetActive(ifsPrimarySecondary, selection != 0);
        if (!FSettings->IsActive(ifsPrimarySecondary)) {
            selection = 0;
            PrimSecDef->SetItemIndex(0);
        }
        SecondaryCounterPnl->setVisible(true);
        TWindowsUtilsUI::SetEnabledAndChildControls(SecondaryCounterPnl, selection != 0);
        // Types 4 and 12 must not come here: with selection 2, UpdateBurstEnabled would unlock the
        // burst that was locked above.
        if (!In(t, {4, 12}))
            UpdateBurstEnabled();
        // Another primary with counter 0 locks the filter and ECG saving. Selection 1 with counter
        // 3 leaves the filter available but still locks saving, which needs the normal mode and an
        // enabled ECG feature.
        if (selection != 0 && TdSpin->value() == 0) {
            HeartFiltVal->setEnabled(false);
            SaveHrtBufferChk->setEnabled(false);
        } else {
            HeartFiltVal->setEnabled(true);
            SaveHrtBufferChk->setEnabled(selection == 0 && FSettings->IsEnabled(ifsECG));
        }
        return;
    }
    SecondaryCounterPnl->setVisible(false);
    SecondaryCounterPnl->setEnabled(false);
    BurstCbo->setCurrentIndex(burst);
    // On types 38 and 41 item 0 uses heart rate and activity, item 1 leaves out activity and item
    // 2 leaves out heart rate. The controls of the unused sensor are locked, and its saving ticks
    // are removed so that they are not stored.
    const bool hr = selection != 2;
    BlinkHeartChk->setEnabled(hr);
    BurstCbo->setEnabled(selection != 1);
    SaveActChk->setEnabled(selection != 1);
    if (selection == 1)
        SaveActChk->setChecked(false);
    for (QWidget* w : {static_cast<QWidget*>(SaveHrtBufferChk), static_cast<QWidget*>(LongECGchk),
                       static_cast<QWidget*>(HeartFiltVal)})
        w->setEnabled(hr);
    if (!hr) {
        SaveHrtBufferChk->setChecked(false);
        LongECGchk->setChecked(false);
    }
    // Seconds can be entered with item 1 alone. For the other two choices they are set to 0,
    // because StoreSettings reads the box even when it is disabled.
    SSpin->setEnabled(selection == 1);
    if (selection != 1)
        SSpin->setValue(0);
}

// Collects the entries, has them judged by CheckTdpsSingle and puts the corrected values back. If
// the base form refuses, nothing here runs. A corrected value is marked so that the user can see
// which entry was changed.
bool TDefNMSTDPSForm::ValidateSettings()
{
    if (!TDefNMSForm::ValidateSettings())
        return false;
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    TTdpsSingleInput in;
    in.Type = t;
    in.Selection = std::max(PrimSecDef->ItemIndex(), 0);
    in.Counter = TdSpin->value();
    in.PstdType = FPSTDType;
    // Hidden seconds count as 0, so the rules do not judge a value the user cannot see.
    in.Interval = {static_cast<uint16_t>(HSpin->value()), static_cast<uint16_t>(MSpin->value()),
                   static_cast<uint16_t>(Shown(SSpin) ? SSpin->value() : 0)};
    in.LongEcg = LongECGchk->isChecked();
    in.BurstItem = BurstCbo->currentIndex();
    in.ContinuousOn = FeatureClass<TFeatureContinuous>().Supported(l) && ContinuousHeartMeasChk->isChecked();
    in.ContinuousSeconds = continuousSecondsOf(ContinuousCbo);
    in.ProductionMode = ProductionMode();
    // The pasteurization limit goes into the record during the check, before the result is known,
    // since StoreSettings does not handle it.
    if (ApplicationType() == atGastrel)
        NewSequenceRecord().PasteurisationStartLimit = static_cast<uint16_t>(editPasturisation->value());
    // The input struct keeps the entered values and the result holds the corrected ones. Comparing
    // the two below tells which controls have to be rewritten and marked.
    const TTdpsSingleCheck c = CheckTdpsSingle(in);
    if (c.MinutesRaised) {
        MSpin->setValue(2);
        MarkCorrected(MSpin);
        info(QStringLiteral("Tavik Tarvo-HRT ACT Normal settings"), QStringLiteral("Minutes must be  > 1. Minutes was changed = 2"));
    }
    if (c.Counter != in.Counter) {
        TdSpin->setValue(c.Counter);
        MarkCorrected(TdSpin);
    }
    if (c.Interval.S != in.Interval.S) {
        SSpin->setValue(c.Interval.S);
        MarkCorrected(SSpin);
    }
    if (c.BurstItem != in.BurstItem) {
        BurstCbo->setCurrentIndex(c.BurstItem);
        MarkCorrected(BurstCbo);
    }
    // Messages come after the corrections, so the fields behind the box already hold the new
    // values.
    for (const TMessage& m : c.Messages)
        info(m.Caption, m.Text);
    // FilterCheckDue lets the filter be judged even though another rule has failed, so the user
    // learns of both problems in one pass. Types without a filter list skip this check because
    // their list is hidden.
    bool ok = c.Ok;
    // A filter whose values are not held is never programmed.
    if ((ok || c.FilterCheckDue) && !HeartFiltVal->isHidden() && !CheckHeartFilterChoice(HeartFiltVal))
        ok = false;
    return ok;
}

void TDefNMSTDPSForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    // Both boxes write the one field SingleBlink, so a box that is not shown must stay out of it.
    // If both are shown, the heart rate box is written last and wins.
    if (Shown(BlinkRfChk))
        r.SingleBlink = BlinkRfChk->isChecked();
    if (Shown(BlinkHeartChk))
        r.SingleBlink = BlinkHeartChk->isChecked();
    TDefNMSForm::StoreSettings(AShowUserDialog, AStartTime);
    TTdpsSingleStore s;
    s.Selection = std::max(PrimSecDef->ItemIndex(), 0);
    s.Counter = TdSpin->value();
    s.Interval = {static_cast<uint16_t>(HSpin->value()), static_cast<uint16_t>(MSpin->value()),
                  static_cast<uint16_t>(SSpin->value())};
    s.HeartRf = HeartRF->isChecked();
    s.TimeShift = minCross->isChecked();
    s.SaveEcg = SaveHrtBufferChk->isChecked();
    s.LongEcg = LongECGchk->isChecked();
    // The list is never filled on loggers without heart filters and then has no selection; -1 is
    // stored as item 0.
    s.FilterItem = std::max(HeartFiltVal->currentIndex(), 0);
    s.UnfilteredAcc = AccChk->isChecked();
    s.ContinuousTicked = ContinuousHeartMeasChk->isChecked();
    s.ContinuousIndex = ContinuousCbo->currentIndex();
    s.AcousticOn = AcousticOptionChk->isChecked();
    s.AcousticOffset = static_cast<uint8_t>(AtOffsetSpin->value());
    s.RetransmitMinutes = static_cast<uint8_t>(ReTransIntSpin->value());
    // A true result from the store function means that the user has to be told about the limit for
    // continuous measurement.
    if (StoreTdpsSingle(s))
        ShowContinuousLimitNotice();
    FNinInt = IntervalCount();
}

// The wizard's restart programs the filter row the defaults leave in the
// list: it is judged before anything is stored.
bool TDefNMSTDPSForm::CheckWizardSettings()
{
    // The base form judges first, and its refusal ends the check without a second message about
    // the filter. A hidden list means that the logger uses no filter, so there is nothing to
    // judge.
    return TDefNMSForm::CheckWizardSettings() && (HeartFiltVal->isHidden() || CheckWizardHeartFilter(HeartFiltVal));
}

// Adds the template's counter and primary choice to the defaults that the base form loads. Both go
// into the controls here and reach the record through the normal check and store steps.
void TDefNMSTDPSForm::LoadDefaults(bool AFromTemplate)
{
    TDefNMSForm::LoadDefaults(AFromTemplate);
    TdSpin->setValue(TemplateInterval().Secondary);
    PrimSecDef->SetItemIndex(TemplateInterval().Primary);
}

// ===== TDefDNMSTdPsForm

TDefDNMSTdPsForm::TDefDNMSTdPsForm(QWidget* AParent) : TDefDMNForm(AParent)
{
    // Builds a table from separate columns with seven controls each. Arrays are indexed from 0,
    // while interval types and object names count from 1, so type i is found at index i - 1
    // throughout this form.
    setObjectName(QStringLiteral("DefDNMSTdPsForm"));
    PrimarySecondaryPnl = AddColumn("PrimarySecondaryPnl", QStringLiteral("Primary /Secondary"));
    SecondaryCounterPnl = AddColumn("SecondaryCounterPnl", QStringLiteral("Secondary\nCounter"));
    SaveBufferPnl = AddColumn("SaveBufferPnl", QStringLiteral("Save\nECG"));
    ContinuousMeasurementsPnl = AddColumn("ContinuousMeasurementsPnl", QStringLiteral("Cont. Meas."));
    AccPnl = AddColumn("AccPnl", QStringLiteral("Unf-Acc"));
    BlinkOnHrPnl = AddColumn("BlinkOnHrPnl", QStringLiteral("Blink on HR"));
    // At this point the caption made by AddColumn is the label to be found in the panel. It is
    // kept because LoadSettings changes its text to suit the logger.
    BlinkOnHrLbl = BlinkOnHrPnl->findChild<QLabel*>();
    auto check = [](QWidget* APanel, std::array<QCheckBox*, 7>& ABoxes, const QString& AName) {
        for (int k = 0; k < 7; ++k) {
            ABoxes[k] = new QCheckBox(APanel);
            ABoxes[k]->setObjectName(AName.arg(k + 1));
            // Each column has its own layout, so the rows line up across the table because the
            // controls share one fixed height. A control of another height would shift the rows
            // below it.
            ABoxes[k]->setFixedHeight(26);
            APanel->layout()->addWidget(ABoxes[k]);
        }
    };
    for (int k = 0; k < 7; ++k) {
        PS[k] = new QComboBox(PrimarySecondaryPnl);
        PS[k]->setObjectName(QStringLiteral("PS%1").arg(k + 1));
        PS[k]->setFixedHeight(26);
        PrimarySecondaryPnl->layout()->addWidget(PS[k]);
        // Held in a variable so that the character pointer stays valid during the call that uses
        // it.
        const QByteArray name = "SC" + QByteArray::number(k + 1);
        SC[k] = MakeSpin(SecondaryCounterPnl, name.constData(), 0, 255);
        SC[k]->setFixedHeight(26);
        SecondaryCounterPnl->layout()->addWidget(SC[k]);
    }
    check(SaveBufferPnl, Sb, QStringLiteral("Sb%1"));
    check(ContinuousMeasurementsPnl, CMChk, QStringLiteral("CMChk%1"));
    check(AccPnl, AccChk, QStringLiteral("Acc%1Chk"));
    check(BlinkOnHrPnl, BlinkOnHrChk, QStringLiteral("BlinkOnHr%1Chk"));

    Label32 = new QLabel(QStringLiteral("Secondary Counter values allowed are 0,3,5,7,9,11,13 ..255 "), this);
    Label32->setObjectName(QStringLiteral("Label32"));
    FamilyArea->addWidget(Label32);
    auto* filterRow = new QHBoxLayout();
    HeartFiltLb = new QLabel(QStringLiteral("Heart Rate (HR): ECG  Sampling Frequency [Duration]"), this);
    HeartFiltVal = new QComboBox(this);
    HeartFiltVal->setObjectName(QStringLiteral("HeartFiltVal"));
    ImportFilterBtn = new QPushButton(QStringLiteral("Import Filter"), this);
    ImportFilterBtn->setObjectName(QStringLiteral("ImportFilterBtn"));
    ImportFilterBtn->setAutoDefault(false);
    filterRow->addWidget(HeartFiltLb);
    filterRow->addWidget(HeartFiltVal);
    filterRow->addWidget(ImportFilterBtn);
    FamilyArea->addLayout(filterRow);
    HeartFilterNote = new THeartFilterNote(HeartFiltVal, this);
    FamilyArea->addWidget(HeartFilterNote);
    auto* optionsRow = new QHBoxLayout();
    minCross = new QCheckBox(QStringLiteral("Use time shift, for cross talk reduction  "), this);
    minCross->setObjectName(QStringLiteral("minCross"));
    ContinuousLbl = new QLabel(QStringLiteral("Continuous measurement length"), this);
    ContinuousCbo = new QComboBox(this);
    ContinuousCbo->setObjectName(QStringLiteral("ContinuousCbo"));
    ContinuousCbo->addItems(ContinuousItems);
    lblPasturisation = new QLabel(QStringLiteral("Pasteurization Temperature Start Limit (°C)"), this);
    editPasturisation = MakeSpin(this, "editPasturisation", 0, 100);
    ExtraMeasChbox = new QCheckBox(QStringLiteral("Enable extra measurements"), this);
    ExtraMeasChbox->setObjectName(QStringLiteral("ExtraMeasChbox"));
    for (QWidget* w : {static_cast<QWidget*>(minCross), static_cast<QWidget*>(ContinuousLbl),
                       static_cast<QWidget*>(ContinuousCbo), static_cast<QWidget*>(lblPasturisation),
                       static_cast<QWidget*>(editPasturisation), static_cast<QWidget*>(ExtraMeasChbox)})
        optionsRow->addWidget(w);
    FamilyArea->addLayout(optionsRow);
    const bool gastrel = ApplicationType() == atGastrel;
    lblPasturisation->setVisible(gastrel);
    editPasturisation->setVisible(gastrel);
    for (QComboBox* b : BU)
        b->setEnabled(true);

    for (int k = 0; k < 7; ++k) {
        const int i = k + 1;
        // The activated signal comes from a choice by the user, not from setCurrentIndex.
        // LoadSettings and ValidateSettings therefore call ApplyPrimarySecondary themselves after
        // they set a list.
        connect(PS[k], &QComboBox::activated, this, [this, i] { ApplyPrimarySecondary(i); });
        // As in the single form, the click is a request and the box is set to the state the row's
        // settings report. Those settings are created in LoadSettings, so the table cannot be used
        // before that.
        connect(Sb[k], &QCheckBox::clicked, this, [this, i](bool AChecked) {
            FSettings[i - 1]->SetActive(ifsECG, AChecked);
            Sb[i - 1]->setChecked(FSettings[i - 1]->IsActive(ifsECG));
        });
        connect(AccChk[k], &QCheckBox::clicked, this, [this, i](bool AChecked) {
            if (CurrentLogger().TypeNr() == TavikTiltNr && CurrentLogger().SupportsBurst() && !AChecked)
                BU[i - 1]->setCurrentIndex(0);
        });
        // Choosing a burst on the tilt logger ticks the unfiltered box of the same row, and item 0
        // clears it. This reacts to the user's choice, not to an index set by code, unlike the
        // handler in the single form.
        connect(BU[k], &QComboBox::activated, this, [this, i](int AItem) {
            if (CurrentLogger().TypeNr() == TavikTiltNr && CurrentLogger().SupportsBurst() && AItem > 0)
                AccChk[i - 1]->setChecked(true);
            if (AItem == 0)
                AccChk[i - 1]->setChecked(false);
        });
        connect(CMChk[k], &QCheckBox::clicked, this, [this, i](bool AChecked) {
            FSettings[i - 1]->SetActive(ifsContinuous, AChecked);
            CMChk[i - 1]->setChecked(FSettings[i - 1]->IsActive(ifsContinuous));
        });
    }
    connect(ImportFilterBtn, &QPushButton::clicked, this,
            [this] { ImportIntoHeartFilterList(this, HeartFiltVal, HeartFilterNote); });
}

TDefDNMSTdPsForm::~TDefDNMSTdPsForm() = default;

bool TDefDNMSTdPsForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    TDefDNMSTdPsForm form;
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

// The index is the interval type, 1 to 7, and decides which row changes; a number outside that
// range is ignored, which keeps the arrays within bounds. Losing the primary feature puts the row
// back to normal, while gaining it selects nothing.
void TDefDNMSTdPsForm::SetFeatureChecked(int AIndex, TFeatureSetting AFeatureSetting, bool AActive)
{
    if (AIndex < 1 || AIndex > 7)
        return;
    const int k = AIndex - 1;
    switch (AFeatureSetting) {
    case ifsECG: Sb[k]->setChecked(AActive); break;
    case ifsContinuous: CMChk[k]->setChecked(AActive); break;
    case ifsPrimarySecondary:
        if (!AActive)
            PS[k]->setCurrentIndex(0);
        break;
    default: break;
    }
}

void TDefDNMSTdPsForm::SetFeatureEnabled(int AIndex, TFeatureSetting AFeatureSetting, bool AEnabled)
{
    if (AIndex < 1 || AIndex > 7)
        return;
    const int k = AIndex - 1;
    switch (AFeatureSetting) {
    case ifsECG: TWindowsUtilsUI::SetEnabledAndChildControls(Sb[k], AEnabled); break;
    case ifsContinuous: TWindowsUtilsUI::SetEnabledAndChildControls(CMChk[k], AEnabled); break;
    case ifsPrimarySecondary:
        TWindowsUtilsUI::SetEnabledAndChildControls(PS[k], AEnabled);
        // The counter of a row opens when the feature is enabled and the row has a primary choice;
        // otherwise it stays locked.
        TWindowsUtilsUI::SetEnabledAndChildControls(SC[k], AEnabled && PS[k]->currentIndex() != 0);
        break;
    default: break;
    }
}

// Keeps the counter and the primary choice of each row, unused types included. A list without a
// selection is kept as 0 rather than as a wrapped -1.
void TDefDNMSTdPsForm::SaveLastValues()
{
    TDefDMNForm::SaveLastValues();
    for (int k = 0; k < 7; ++k) {
        FLMIT[k].G = static_cast<uint16_t>(SC[k]->value());
        FLTdPri[k] = static_cast<uint16_t>(std::max(PS[k]->currentIndex(), 0));
    }
}

void TDefDNMSTdPsForm::RestoreLastValues()
{
    TDefDMNForm::RestoreLastValues();
    for (int k = 0; k < 7; ++k) {
        if (!HeartFiltVal->isHidden())
            SC[k]->setValue(FLMIT[k].G);
        PS[k]->setCurrentIndex(FLTdPri[k]);
    }
}

// Hiding the column clears the seconds of all seven rows, so no interval keeps a part that the
// user cannot see.
void TDefDNMSTdPsForm::SetSecondsVisible(bool AVisible)
{
    SecondsPnl->setVisible(AVisible);
    if (!AVisible)
        for (QSpinBox* s : SS)
            s->setValue(0);
}

// A type counts as used when any position of the sequence names it. The answer comes from the
// boxes as they stand now, so it follows edits that have not been stored yet.
bool TDefDNMSTdPsForm::TypeInSequence(int AType) const
{
    for (const QSpinBox* s : IntervalSpn)
        if (s->value() == AType)
            return true;
    return false;
}

// The order matters: the choice lists get their items, then the interval settings are created and
// may reset a choice, then visibility and values follow. ApplyPrimarySecondary runs near the end
// because it needs lists, settings and boxes to be complete.
void TDefDNMSTdPsForm::LoadSettings()
{
    TDefDMNForm::LoadSettings();
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    const int v = l.RecVersion();
    TNewSequenceRecord& r = NewSequenceRecord();
    const TMeasITs& rows = MeasurementIntervals();
    for (int k = 0; k < 7; ++k) {
        // Each row starts open except for its counter, which waits for a primary choice. The
        // interval settings created below can then lock what the logger does not allow.
        Sb[k]->setEnabled(true);
        CMChk[k]->setEnabled(true);
        PS[k]->setEnabled(true);
        SC[k]->setEnabled(false);
    }
    // The choice lists first get their items, so the feature model can
    // put a blocked choice back to normal.
    QStringList items;
    // The types that get a filter list and the import button further down; for the others these
    // controls stay hidden.
    const bool heartList = In(t, {19, 22, 25, 33, 44, 32, 38, 41});
    const QString standard = QStringLiteral("Secondary Counter values allowed are 0,2,3,4..255");
    // Both flags are handed to the row check in ValidateSettings through TTdpsRules; the branches
    // below set them for the types concerned.
    FPSTDType = false;
    HRTType = false;
    Label32->setVisible(false);
    Label32->setEnabled(false);
    Label32->setText(QStringLiteral("Secondary Counter values allowed are 0,3,5,7,9,11,13 ..255"));
    for (QWidget* w : {static_cast<QWidget*>(HeartFiltLb), static_cast<QWidget*>(HeartFiltVal),
                       static_cast<QWidget*>(ImportFilterBtn), static_cast<QWidget*>(minCross),
                       static_cast<QWidget*>(ExtraMeasChbox)}) {
        w->setVisible(false);
        w->setEnabled(false);
    }
    minCross->setChecked(r.TimeShiftOn);
    ExtraMeasChbox->setChecked(false);
    auto label32 = [this](const QString& AText) {
        Label32->setVisible(true);
        Label32->setEnabled(true);
        Label32->setText(AText);
    };
    // As in the single form, item 0 is the normal mode and the index is what gets stored. For
    // types 38 and 41 the items are sensor combinations instead of primaries.
    switch (t) {
    case 9: items = {"TD-PR normal", "TD as primary", "PR as primary"}; label32(standard); break;
    case 10: items = {"TD-Compass normal", "TD as primary", "Compass as primary"}; label32(standard); break;
    case 14: items = {"TD-Tilt normal", "TD as primary", "Tilt as primary"}; label32(standard); break;
    case 15:
    case 16:
    case 17: items = {"TD-CompTilt normal", "TD as primary", "CompTilt as primary"}; label32(standard); break;
    case 18:
        items = {"TL normal", "Temperature as primary", "Light as primary"};
        label32(QStringLiteral("Secondary Counter values allowed are 0,3,7,11,15..255"));
        break;
    case 19:
    case 22:
    case 25:
    case 33:
    case 44:
        items = {"Normal (T + HR)", "Temperature as primary"};
        label32(QStringLiteral("Secondary Counter values allowed are 0,3,5..255"));
        if (t == TavikQuelpRfHrtNr) {
            minCross->setVisible(true);
            // Production mode leaves the time shift to the user. Otherwise it is ticked, locked
            // and written to the record right away.
            if (ProductionMode()) {
                minCross->setEnabled(true);
                minCross->setChecked(r.TimeShiftOn);
            } else {
                minCross->setChecked(true);
                r.TimeShiftOn = true;
                minCross->setEnabled(false);
            }
        }
        HRTType = true;
        break;
    case 32: items = {"Normal (T + HR + ACT)", "ACT as primary"}; break;
    case 34: items = {"Normal (T + ACT)", "Temperature as primary", "ACT as primary"}; break;
    case 36:
    case 40:
    case 43:
        items = {"Normal (T + ACT)", "Temperature as primary"};
        label32(QStringLiteral("Secondary Counter values allowed are 0,2,3,4..255"));
        break;
    case 38:
    case 41: items = {"T+HR+ACT", "T+HR", "T+ACT"}; break;
    default:
        if (t == TavikTarvoNr && ApplicationType() == atGastrel)
            items = {"Temp-pressure normal", "Temperature as primary", "Pressure as primary"};
        else
            items = {"TD normal", "Temperature as primary", "Pressure/Depth as primary"};
        SecondaryCounterPnl->setEnabled(true);
        SecondaryCounterPnl->setVisible(true);
        label32(t == TavikFennoNr ? QStringLiteral("Secondary Counter values allowed are 0,3,5,7..255")
                                  : QStringLiteral("Secondary Counter values allowed are 0,3,5,7,9,11,13 ..255"));
        FPSTDType = true;
        break;
    }
    for (QComboBox* b : PS) {
        // Replacing the items moves the selection through passing states, which must not be
        // reported. Afterwards Qt has selected the first item, so the stored choice has to be set
        // again below.
        const QSignalBlocker block(b);
        b->clear();
        b->addItems(items);
    }
    // The stored choice is limited to the items this type offers: a 2 from the record becomes 1
    // when the list has two entries.
    for (int k = 0; k < 7; ++k)
        PS[k]->setCurrentIndex(std::clamp<int>(IntervalTypePrimary()[k], 0, PS[k]->count() - 1));
    // One settings object per row, numbered from 1, which is the index that comes back in
    // SetFeatureChecked and SetFeatureEnabled. The three calls request the stored features; the
    // results are read later, not assumed.
    for (int k = 0; k < 7; ++k) {
        FSettings[k] = std::make_unique<TNmsInterval>(TNmsInterval::CreateDefault(k + 1, this));
        FSettings[k]->SetActive(ifsECG, rows[k].Settings.SaveBuff);
        FSettings[k]->SetActive(ifsPrimarySecondary, IntervalTypePrimary()[k] != 0);
        FSettings[k]->SetActive(ifsContinuous, rows[k].Settings.ContinuousMeasurement);
    }
    const bool hideCounter = In(t, {38, 41});
    SecondaryCounterPnl->setVisible(!hideCounter);
    SecondaryCounterPnl->setEnabled(!hideCounter);
    const bool continuous = FeatureClass<TFeatureContinuous>().Supported(l);
    ContinuousMeasurementsPnl->setVisible(continuous);
    ContinuousLbl->setVisible(continuous);
    ContinuousCbo->setVisible(continuous);
    if (continuous) {
        for (int k = 0; k < 7; ++k) {
            // Nothing else in this method ticks these boxes, so a tick means that the interval
            // settings accepted continuous measurement for the row. Its S value is then a total in
            // seconds and is split over hours, minutes and seconds.
            if (!CMChk[k]->isChecked())
                continue;
            uint16_t h = 0, m = 0, s = 0;
            SecondsToHms(rows[k].S, h, m, s);
            HS[k]->setValue(h);
            MS[k]->setValue(m);
            SS[k]->setValue(s);
        }
        ContinuousCbo->setCurrentIndex(TFeatureContinuous::GetContinuousIndex());
    }
    // Support for continuous measurement has priority and shows the seconds in any mode. Without
    // it, types 20, 22 and 23 lose them outside production mode, as do the older versions: 16
    // hides them on TavikQuelpHRTNr, 17 does not.
    if (continuous)
        SetSecondsVisible(true);
    else if (!ProductionMode() && In(t, {20, 22, 23}))
        SetSecondsVisible(false);
    else
        SetSecondsVisible(!((t == TavikQuelpHRTNr && v < 17) || (t == TavikTarvoHRTnr && v < 8)));
    if (heartList) {
        HeartFiltLb->setVisible(true);
        HeartFiltLb->setEnabled(true);
        HeartFiltVal->setVisible(true);
        HeartFiltVal->setEnabled(true);
        FillHeartFilterList(HeartFiltVal);
        ImportFilterBtn->setVisible(true);
        ImportFilterBtn->setEnabled(true);
    }
    if (hideCounter) {
        SecondaryCounterPnl->setVisible(false);
        SecondaryCounterPnl->setEnabled(false);
        // Needed whatever was decided above, because on types 38 and 41 a row with choice 1 may
        // have seconds; ApplyHeartActivitySelection opens the box for it.
        SetSecondsVisible(true);
    }
    for (int k = 0; k < 7; ++k) {
        // A copy of the primaries before editing. ValidateSettings writes the originals directly,
        // and CancelSettings uses this copy to undo that.
        FOTDP[k] = IntervalTypePrimary()[k];
        SC[k]->setValue(rows[k].G);
        PS[k]->setCurrentIndex(std::clamp<int>(IntervalTypePrimary()[k], 0, PS[k]->count() - 1));
        // The list was just set from the record again, so a choice that the settings have refused
        // must be put back to normal once more.
        if (!FSettings[k]->IsActive(ifsPrimarySecondary))
            PS[k]->setCurrentIndex(0);
    }
    AccPnl->setVisible(FeatureClass<TFeatureNoAccelerationFilter>().Supported(l));
    for (int k = 0; k < 7; ++k)
        AccChk[k]->setChecked(rows[k].Settings.AccON);
    SaveBufferPnl->setVisible(FeatureClass<TFeatureSaveBuffer>().Supported(l));
    const bool blinkTx = FeatureClass<TFeatureBlinkOnTx>().Supported(l);
    const bool blinkHr = FeatureClass<TFeatureBlinkOnHrt>().Supported(l);
    // Blinking on transmission is offered in any mode, the other two kinds in production mode
    // alone. The caption follows the first match: Tx, then HR, then plain Blink. All three use the
    // same field of the row.
    const bool blinkOnHr = ((blinkHr || FeatureClass<TFeatureBlink>().Supported(l)) && ProductionMode()) || blinkTx;
    BlinkOnHrPnl->setVisible(blinkOnHr);
    if (blinkOnHr) {
        for (int k = 0; k < 7; ++k)
            BlinkOnHrChk[k]->setChecked(rows[k].Settings.Blink);
        BlinkOnHrLbl->setText(blinkTx   ? QStringLiteral("Blink on Tx")
                              : blinkHr ? QStringLiteral("Blink on HR")
                                        : QStringLiteral("Blink"));
    }
    // The blink column of the base form is reused for long ECG on heart loggers with the large
    // buffer, and hidden for the rest. When shown, its boxes stand for BigHrBufferOn, and
    // ValidateSettings and StoreSettings read them that way.
    const bool longEcg = FeatureClass<TFeatureBigHrBuffer>().Supported(l) && l.IsHeartType();
    BlinkPnl->setVisible(longEcg);
    if (longEcg) {
        for (int k = 0; k < 7; ++k)
            BlinkChk[k]->setChecked(rows[k].Settings.BigHrBufferOn);
        BlinkLbl->setText(QStringLiteral("Long\nECG"));
    } else {
        BlinkLbl->setText(QStringLiteral("Blink"));
    }
    if (ApplicationType() == atGastrel)
        editPasturisation->setValue(r.PasteurisationStartLimit);
    // Selections set by code do not fire the activated signal, so the locks of each row are
    // applied by hand.
    for (int i = 1; i <= 7; ++i)
        ApplyPrimarySecondary(i);
    BurstPnl->setToolTip(In(t, {38, 41}) ? ActivityBurstBalloonHint() : QString());
    // False includes rows whose type is not in the sequence, so that each loaded row meets the
    // two-minute rule from the start.
    if (In(t, {36, 40, 43}))
        CheckActivityMinutes(false);
}

// Sets the locks of one row that follow from its choice. Types 4 and 12 allow a burst in normal
// mode only. On types 38 and 41 choice 1 has no activity and choice 2 no heart rate, so the
// matching boxes are locked and their ticks removed.
void TDefDNMSTdPsForm::ApplyHeartActivitySelection(int i)
{
    const int k = i - 1;
    const TLoggerType t = CurrentLogger().TypeNr();
    const int choice = std::max(PS[k]->currentIndex(), 0);
    if (In(t, {4, 12})) {
        BU[k]->setEnabled(choice == 0);
        if (choice != 0)
            BU[k]->setCurrentIndex(0);
    }
    NS[k]->setEnabled(true);
    if (!In(t, {38, 41}))
        return;
    BU[k]->setEnabled(choice != 1);
    SAccChk[k]->setEnabled(choice != 1);
    if (choice == 1)
        SAccChk[k]->setChecked(false);
    for (QCheckBox* c : {Sb[k], BlinkChk[k], BlinkOnHrChk[k]}) {
        c->setEnabled(choice != 2);
        if (choice == 2)
            c->setChecked(false);
    }
    // Seconds are open for choice 1, the one without activity, as in the single form.
    SS[k]->setEnabled(choice == 1);
}

// Takes the interval type, 1 to 7. The locks for the choice come first, then the request to the
// settings. A refusal puts the list back to 0, and the counter is decided last so that it follows
// the choice that remains.
void TDefDNMSTdPsForm::ApplyPrimarySecondary(int i)
{
    const int k = i - 1;
    ApplyHeartActivitySelection(i);
    FSettings[k]->SetActive(ifsPrimarySecondary, PS[k]->currentIndex() > 0);
    if (!FSettings[k]->IsActive(ifsPrimarySecondary))
        PS[k]->setCurrentIndex(0);
    TWindowsUtilsUI::SetEnabledAndChildControls(SC[k], PS[k]->currentIndex() > 0);
}

// Same rule as in the single form, applied row by row: with 0 hours and burst item 6 or higher, 0
// or 1 minute becomes 2. Entered seconds stay, so 0:00:30 turns into 0:02:30. Several corrected
// rows lead to one message.
void TDefDNMSTdPsForm::CheckActivityMinutes(bool AUsedOnly)
{
    bool changed = false;
    for (int k = 0; k < 7; ++k) {
        if (AUsedOnly && !TypeInSequence(k + 1))
            continue;
        if (MS[k]->value() < 2 && HS[k]->value() == 0 && BU[k]->currentIndex() > 5) {
            MS[k]->setValue(2);
            changed = true;
        }
    }
    if (changed)
        ThreadSafeMessageBox(QString(), QStringLiteral("Changed minute interval -> 2 minutes"), MB_OK);
}

// Corrects the rows before the base form handles the button, so its handler works with the
// corrected entries. All seven rows are handed over together with a flag for whether the sequence
// uses them.
void TDefDNMSTdPsForm::OKBtn2Click()
{
    TActivityRowEntries rows{};
    std::array<bool, 7> used{};
    for (int k = 0; k < 7; ++k) {
        rows[k] = {HS[k]->value(), MS[k]->value(), std::max(PS[k]->currentIndex(), 0), SC[k]->value(),
                   BU[k]->currentIndex()};
        used[k] = TypeInSequence(k + 1);
    }
    const QStringList messages = CorrectActivityRowsAtOk(rows, used, CurrentLogger().TypeNr());
    // Minutes, counter and burst are copied back; hours and the primary choice are inputs to the
    // rules here and their controls are left untouched.
    for (int k = 0; k < 7; ++k) {
        MS[k]->setValue(rows[k].M);
        SC[k]->setValue(rows[k].Counter);
        if (rows[k].Burst != BU[k]->currentIndex())
            BU[k]->setCurrentIndex(rows[k].Burst);
    }
    for (const QString& m : messages)
        ThreadSafeMessageBox(QString(), m, MB_OK);
    TDefDMNForm::OKBtn2Click();
}

// Checks the interval types in use and writes their corrected values to both the controls and the
// measurement rows. Findings from all rows are gathered first and shown in one notice; the heart
// checks follow if there are none.
bool TDefDNMSTdPsForm::ValidateSettings()
{
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    TTdpsRules rules;
    rules.Type = t;
    rules.PstdType = FPSTDType;
    rules.HrtType = HRTType;
    rules.ContinuousSupported = FeatureClass<TFeatureContinuous>().Supported(l);
    rules.ContinuousSeconds = continuousSecondsOf(ContinuousCbo);
    rules.EcgMinimum = EcgMinimumSeconds(ProductionMode());
    rules.LongEcgMinimum = LongEcgMinimumSeconds(ProductionMode());
    TMeasITs& rows = MeasurementIntervals();
    // Written before the rows are judged, because the minimum interval further down is chosen from
    // this flag. With the column hidden, the stored flag stays as it is.
    if (!BlinkPnl->isHidden() && FeatureClass<TFeatureBigHrBuffer>().Supported(l))
        for (int k = 0; k < 7; ++k)
            rows[k].Settings.BigHrBufferOn = BlinkChk[k]->isChecked();
    // The general checks of the rows are this dialog's own (below); only the
    // start-date limit of the base applies.
    if (!TNmsBaseForm::ValidateSettings())
        return false;
    // Starts with no finding and is passed on from row to row, so it collects the problems of all
    // used types.
    TTdpsFindings F{};
    const std::vector<int> used = UsedIntervalTypes(FCMIS);
    TNewSequenceRecord& r = NewSequenceRecord();
    for (const int type : used) {
        const int k = type - 1;
        TTdpsRow row{HS[k]->value(), MS[k]->value(), Shown(SecondsPnl) ? SS[k]->value() : 0, NS[k]->value(),
                     SC[k]->value(), std::max(PS[k]->currentIndex(), 0), CMChk[k]->isChecked(),
                     BlinkChk[k]->isChecked()};
        // The check changes the row in place, so the entered values have to be copied first to
        // find out which of them were corrected.
        const TTdpsRow before = row;
        CheckTdpsIntervalType(row, F, rules);
        // The corrected row is stored here already, whatever the final result is. Types that the
        // sequence does not use keep their stored values.
        TMeasIT& w = rows[k];
        w.H = static_cast<uint16_t>(row.H);
        w.M = static_cast<uint16_t>(row.M);
        w.S = static_cast<uint16_t>(row.S);
        w.N = static_cast<uint16_t>(row.N);
        w.G = static_cast<uint16_t>(row.C);
        IntervalTypePrimary()[k] = static_cast<uint16_t>(row.P);
        // Pairs each box with its value before and after the check. All five boxes are set, but a
        // mark is given where the two differ: if only the counter was changed, only the counter
        // box is marked.
        const std::pair<QSpinBox*, std::pair<int, int>> spins[5] = {{HS[k], {before.H, row.H}},
                                                                    {MS[k], {before.M, row.M}},
                                                                    {SS[k], {before.S, row.S}},
                                                                    {NS[k], {before.N, row.N}},
                                                                    {SC[k], {before.C, row.C}}};
        for (const auto& [spin, values] : spins) {
            spin->setValue(values.second);
            if (values.first != values.second)
                MarkCorrected(spin);
        }
        PS[k]->setCurrentIndex(row.P);
        // The list was set by code, so the locks and the counter of the row have to be updated by
        // hand.
        ApplyPrimarySecondary(type);
    }
    bool result = true;
    // Any finding refuses the entries with one notice that covers all used types, and the checks
    // for heart loggers are then left out.
    if (std::any_of(F.begin(), F.end(), [](bool b) { return b; })) {
        showSequenceNotice(TdpsNoticeLines(F, rules), used);
        result = false;
    } else if (In(t, {19, 25, 32, 33, 44})) {
        bool filterDue = true;
        for (const int type : used) {
            const int k = type - 1;
            if (IntervalTypePrimary()[k] != 0 && rows[k].G == 0) {
                filterDue = false;
                break;
            }
            // The limit depends on whether the row uses long ECG. Seconds are compared only when
            // hours and minutes are 0: with a minimum of 10, an interval of 0:00:05 is refused
            // while 0:01:00 passes.
            const int minimum = rows[k].Settings.BigHrBufferOn ? rules.LongEcgMinimum : rules.EcgMinimum;
            if (rows[k].H == 0 && rows[k].M == 0 && rows[k].S < minimum) {
                info(QStringLiteral("Second interval error"),
                     QStringLiteral("Interval must be at least %1 seconds").arg(minimum));
                result = false;
                break;
            }
        }
        // Runs after a too short interval as well, so the user hears of both problems. A refusal
        // here sets the result to false, which keeps the check below from showing the same message
        // again.
        if (filterDue && !CheckHeartFilterChoice(HeartFiltVal))
            result = false;
    }
    // A filter whose values are not held is never programmed.
    if (result && !HeartFiltVal->isHidden() && !CheckHeartFilterChoice(HeartFiltVal))
        result = false;
    if (ApplicationType() == atGastrel)
        r.PasteurisationStartLimit = static_cast<uint16_t>(editPasturisation->value());
    return result;
}

void TDefDNMSTdPsForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    TDefDMNForm::StoreSettings(AShowUserDialog, AStartTime);
    TTdpsMultiStore s;
    for (int k = 0; k < 7; ++k) {
        TTdpsMultiRow& row = s.Rows[k];
        row.Acc = AccChk[k]->isChecked();
        row.BlinkOnHr = BlinkOnHrChk[k]->isChecked();
        row.Continuous = CMChk[k]->isChecked();
        row.LongEcg = BlinkChk[k]->isChecked();
        row.SaveEcg = Sb[k]->isChecked();
    }
    s.FilterItem = std::max(HeartFiltVal->currentIndex(), 0);
    s.TimeShift = minCross->isChecked();
    // The store function is told which columns were shown, because an unticked box in a hidden
    // column is not a decision by the user. The long ECG values come from the reused blink column.
    s.BlinkOnHrShown = Shown(BlinkOnHrPnl);
    s.ContinuousShown = Shown(ContinuousMeasurementsPnl);
    s.ContinuousIndex = ContinuousCbo->currentIndex();
    s.LongEcgShown = Shown(BlinkPnl);
    s.SaveEcgShown = Shown(SaveBufferPnl);
    if (StoreTdpsMulti(s))
        ShowContinuousLimitNotice();
}

// ValidateSettings may already have written new primaries, so the copy taken in LoadSettings is
// put back after the base form has undone its own part.
void TDefDNMSTdPsForm::CancelSettings()
{
    TDefDMNForm::CancelSettings();
    IntervalTypePrimary() = FOTDP;
}

bool TDefDNMSTdPsForm::CheckWizardSettings()
{
    // Same order as in the single form: the base form's refusal comes first, and loggers whose
    // filter list is hidden need no filter check.
    return TDefDMNForm::CheckWizardSettings() && (HeartFiltVal->isHidden() || CheckWizardHeartFilter(HeartFiltVal));
}

void TDefDNMSTdPsForm::LoadDefaults(bool AFromTemplate)
{
    TDefDMNForm::LoadDefaults(AFromTemplate);
    for (int k = 0; k < 7; ++k) {
        SC[k]->setValue(TemplateMeasurementIntervals()[k].G);
        // The template's choice is limited to the items of the current logger type. This needs
        // filled lists: with no items the upper limit would be -1, below the lower one, which
        // std::clamp does not allow, so LoadSettings has to come first.
        PS[k]->setCurrentIndex(std::clamp<int>(TemplatePrimary()[k], 0, PS[k]->count() - 1));
    }
}

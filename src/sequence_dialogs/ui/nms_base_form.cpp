/*
 * Supplies the shared part of the sequence dialogs: start time, mode, calculator days, the
 * template buttons and the run of the dialog itself. RunDialog loads the settings, waits for a
 * confirmation by the user or by the wizard check, and stores only after that. Template and
 * default values come in through LoadDefaults, which first keeps the shown start so that Previous
 * can bring it back. The two small widgets at the top, a radio group addressed by item index and a
 * date and time frame, carry the entries.
 */
#include "sequence_dialogs/ui/nms_base_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/message_box.h"
#include "programming/sequence_record.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/nms_templates.h"
#include "sequence_dialogs/sequence_rules.h"
#include "sequence_dialogs/sequence_store.h"

// --- TRadioGroup

TRadioGroup::TRadioGroup(const QString& ACaption, const QStringList& AItems, QWidget* AParent)
    : QGroupBox(ACaption, AParent), FGroup(new QButtonGroup(this)), FLayout(new QVBoxLayout(this))
{
    // idClicked comes from clicks and not from setChecked, so SetItemIndex does not emit clicked.
    connect(FGroup, &QButtonGroup::idClicked, this, &TRadioGroup::clicked);
    SetItems(AItems);
}

// Gives -1 when nothing is chosen, as QButtonGroup does; otherwise the id is the item's position
// set in SetItems.
int TRadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void TRadioGroup::SetItemIndex(int AIndex)
{
    if (QAbstractButton* b = FGroup->button(AIndex)) {
        b->setChecked(true);
        return;
    }
    // No item: clear the choice.
    FGroup->setExclusive(false);
    // An exclusive group does not let its checked button be unchecked, so exclusivity is off for
    // this loop and has to be switched on again afterwards.
    for (QAbstractButton* b : FGroup->buttons())
        b->setChecked(false);
    FGroup->setExclusive(true);
}

int TRadioGroup::Count() const { return static_cast<int>(FGroup->buttons().size()); }

QString TRadioGroup::Item(int AIndex) const
{
    QAbstractButton* b = FGroup->button(AIndex);
    return b ? b->text() : QString();
}

// Leaves no item chosen, so a caller that replaces the items has to set the index again.
void TRadioGroup::SetItems(const QStringList& AItems)
{
    // buttons() returns a list of its own, so removing from the group inside the loop does not
    // disturb the iteration. Deleting a button also takes it out of the layout.
    for (QAbstractButton* b : FGroup->buttons()) {
        FGroup->removeButton(b);
        delete b;
    }
    for (int i = 0; i < AItems.size(); ++i) {
        auto* b = new QRadioButton(AItems[i], this);
        FGroup->addButton(b, i);
        FLayout->addWidget(b);
    }
}

// --- TDateTimeConfigFrame

TDateTimeConfigFrame::TDateTimeConfigFrame(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("StartTimeConfigFrame"));
    auto* layout = new QHBoxLayout(this);
    DateLabel = new QLabel(QStringLiteral("Start date:"), this);
    StartDatePck = new QDateEdit(this);
    StartDatePck->setObjectName(QStringLiteral("StartDatePck"));
    StartDatePck->setCalendarPopup(true);
    StartDatePck->setMinimumDate(QDate(2001, 7, 3));
    StartDatePck->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    HourLabel = new QLabel(QStringLiteral("Start time:  Hour"), this);
    StartTimeHourSpn = new QSpinBox(this);
    StartTimeHourSpn->setObjectName(QStringLiteral("StartTimeHourSpn"));
    StartTimeHourSpn->setRange(0, 23);
    MinLabel = new QLabel(QStringLiteral("Min"), this);
    StartTimeMinSpn = new QSpinBox(this);
    StartTimeMinSpn->setObjectName(QStringLiteral("StartTimeMinSpn"));
    StartTimeMinSpn->setRange(0, 59);
    // The list needs a single element type, hence the casts to QWidget*.
    for (QWidget* w : {static_cast<QWidget*>(DateLabel), static_cast<QWidget*>(StartDatePck),
                       static_cast<QWidget*>(HourLabel), static_cast<QWidget*>(StartTimeHourSpn),
                       static_cast<QWidget*>(MinLabel), static_cast<QWidget*>(StartTimeMinSpn)})
        layout->addWidget(w);
}

TDateTime TDateTimeConfigFrame::Date() const { return QDateToDateTime(StartDatePck->date()); }

void TDateTimeConfigFrame::SetDate(TDateTime AValue) { StartDatePck->setDate(DateTimeToQDate(AValue)); }

// The day number plus the time as a fraction of a day. The spin boxes hold no seconds, so a start
// of 12:34:56 passed through SetDateTime reads back as 12:34:00.
TDateTime TDateTimeConfigFrame::DateTime() const
{
    return Date() + EncodeTime(StartTimeHourSpn->value(), StartTimeMinSpn->value(), 0, 0);
}

void TDateTimeConfigFrame::SetDateTime(TDateTime AValue)
{
    SetDate(AValue);
    int h = 0, m = 0, s = 0, ms = 0;
    DecodeTime(AValue, h, m, s, ms);
    StartTimeHourSpn->setValue(h);
    StartTimeMinSpn->setValue(m);
}

// --- TNmsBaseForm

TNmsBaseForm::TNmsBaseForm(QWidget* AParent) : TMasterForm(AParent)
{
    setWindowTitle(QStringLiteral("Set New Measurement Sequence"));
    auto* main = new QVBoxLayout(this);
    FamilyArea = new QVBoxLayout();
    main->addLayout(FamilyArea);

    StartTimeBox = new QGroupBox(QStringLiteral("Set Start Time "), this);
    StartTimeBox->setObjectName(QStringLiteral("StartTimeBox"));
    auto* startLayout = new QVBoxLayout(StartTimeBox);
    StartTimeConfigFrame = new TDateTimeConfigFrame(StartTimeBox);
    startLayout->addWidget(StartTimeConfigFrame);

    ModeBox = new TRadioGroup(QStringLiteral("Set Mode"), {QStringLiteral("Single mode"), QStringLiteral("Multi mode")}, this);
    ModeBox->setObjectName(QStringLiteral("ModeBox"));
    auto* startRow = new QHBoxLayout();
    startRow->addWidget(StartTimeBox);
    startRow->addWidget(ModeBox);
    main->addLayout(startRow);

    auto* daysRow = new QHBoxLayout();
    // A QLabel without a buddy shows an ampersand as it stands, so the doubled one is reduced to
    // one.
    MeasPeriodLabel2 = new QLabel(QStringLiteral("Battery && memory calculator (days):").replace(QStringLiteral("&&"), QStringLiteral("&")), this);
    MeasPeriodDays2 = new QSpinBox(this);
    MeasPeriodDays2->setObjectName(QStringLiteral("MeasPeriodDays2"));
    // This range also keeps the cast to uint16_t in StoreSettings free of loss.
    MeasPeriodDays2->setRange(0, 999);
    daysRow->addWidget(MeasPeriodLabel2);
    daysRow->addWidget(MeasPeriodDays2);
    daysRow->addStretch();
    main->addLayout(daysRow);

    auto* templateRow = new QHBoxLayout();
    TemplateBtn = new QPushButton(QStringLiteral("Use Template"), this);
    TemplateBtn->setObjectName(QStringLiteral("TemplateBtn"));
    DefaultBtn = new QPushButton(QStringLiteral("Use Default"), this);
    DefaultBtn->setObjectName(QStringLiteral("DefaultBtn"));
    PreviousBtn = new QPushButton(QStringLiteral("Previous"), this);
    PreviousBtn->setObjectName(QStringLiteral("PreviousBtn"));
    for (QPushButton* b : {TemplateBtn, DefaultBtn, PreviousBtn}) {
        // Keeps a focused button from taking Enter away from Cancel.
        b->setAutoDefault(false);
        templateRow->addWidget(b);
    }
    main->addLayout(templateRow);

    SaveAsTemplateChk = new QCheckBox(QStringLiteral("Save this NMS definition as a template (file) "), this);
    SaveAsTemplateChk->setObjectName(QStringLiteral("SaveAsTemplateChk"));
    main->addWidget(SaveAsTemplateChk);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    OKBtn2 = new QPushButton(QStringLiteral("OK"), this);
    OKBtn2->setObjectName(QStringLiteral("OKBtn2"));
    OKBtn2->setAutoDefault(false);
    CancelBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn2->setObjectName(QStringLiteral("CancelBtn2"));
    // Enter cancels: Cancel is the default button.
    CancelBtn2->setDefault(true);
    buttons->addWidget(OKBtn2);
    buttons->addWidget(CancelBtn2);
    main->addLayout(buttons);

    connect(TemplateBtn, &QPushButton::clicked, this, [this] { TemplateBtnClick(); });
    connect(DefaultBtn, &QPushButton::clicked, this, [this] { DefaultBtnClick(); });
    connect(PreviousBtn, &QPushButton::clicked, this, [this] { PreviousBtnClick(); });
    // OK passes through validation before the dialog may close, while Cancel rejects directly.
    connect(OKBtn2, &QPushButton::clicked, this, [this] { OKBtn2Click(); });
    connect(CancelBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

// The dynamic property is the actual mark, read by IsMarkedCorrected and clearCorrectionMarks; the
// colour just shows it. The style sheet replaces one the control already has, and clearing the
// mark empties it and does not bring the old one back.
void TNmsBaseForm::MarkCorrected(QWidget* AControl)
{
    if (!AControl)
        return;
    AControl->setProperty("corrected", true);
    AControl->setStyleSheet(QStringLiteral("background-color: #ffe08a;"));
}

bool TNmsBaseForm::IsMarkedCorrected(const QWidget* AControl)
{
    return AControl && AControl->property("corrected").toBool();
}

void TNmsBaseForm::clearCorrectionMarks()
{
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->property("corrected").toBool()) {
            w->setProperty("corrected", false);
            w->setStyleSheet(QString());
        }
    }
}

void TNmsBaseForm::SaveLastValues() { FLastStartDateTime = StartTimeConfigFrame->DateTime(); }

void TNmsBaseForm::RestoreLastValues() { StartTimeConfigFrame->SetDateTime(FLastStartDateTime); }

void TNmsBaseForm::LoadSettings()
{
    // Runs before the proposed start is read from the record below, so the frame shows the start
    // as this call leaves it.
    EnsureStartAhead(false);
    SaveAsTemplateChk->setChecked(false);
    FCTFNr = 0;
    DefaultBtn->setText(QStringLiteral("Use Default"));
    const TNewSequenceRecord& r = NewSequenceRecord();
    StartTimeConfigFrame->SetDateTime(r.ProposedStartDate + r.ProposedStartTime);
    ModeBox->SetItemIndex(r.MultiStartMode ? 1 : 0);
    MeasPeriodDays2->setValue(r.CalculatorDays);
}

// AStartTime is output only: it takes the shown start, and StoreBaseSettings may then convert or
// move it, so the caller receives the start that was stored. A mode box without a choice gives -1
// and counts as single mode.
void TNmsBaseForm::StoreSettings(bool, TDateTime& AStartTime)
{
    AStartTime = StartTimeConfigFrame->DateTime();
    StoreBaseSettings(ModeBox->ItemIndex() == 1, AStartTime, static_cast<uint16_t>(MeasPeriodDays2->value()));
}

// Saves the shown start before anything overwrites it, as Previous depends on that.
void TNmsBaseForm::LoadDefaults(bool AFromTemplate)
{
    SaveLastValues();
    TDateTime start = 0;
    // Read in both cases, as the default values also come through here under a name no template
    // has. The start it returns is used for a real template only; defaults take the proposed start
    // from the record.
    ReadNmsTemplate(start);
    if (AFromTemplate) {
        EnsureStartAhead(false);
        StartTimeConfigFrame->SetDateTime(start);
    } else {
        EnsureStartAhead(true);
        const TNewSequenceRecord& r = NewSequenceRecord();
        StartTimeConfigFrame->SetDateTime(r.ProposedStartDate + r.ProposedStartTime);
    }
}

bool TNmsBaseForm::ValidateSettings()
{
    const TCurrentLogger& l = CurrentLogger();
    // Adding 45 to a TDateTime means 45 days, and a start at exactly that distance is refused too.
    if (l.IsMsoType() && !l.IsRstType() && StartTimeConfigFrame->DateTime() >= Now() + 45) {
        ThreadSafeMessageBox(QStringLiteral("Invalid Start Date"),
                             QStringLiteral("The maximum start delay for this recorder is 45 days"),
                             MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void TNmsBaseForm::CancelSettings() {}

void TNmsBaseForm::TemplateBtnClick()
{
    // Without a selected template the entries stay as they are.
    if (SelectTemplate())
        LoadDefaults(true);
}

void TNmsBaseForm::DefaultBtnClick()
{
    // No template has this name: every value takes its built-in default.
    TemplateName() = QStringLiteral("--------");
    LoadDefaults(false);
}

// Brings back the start alone; the other entries keep the values of the template or the defaults.
void TNmsBaseForm::PreviousBtnClick() { RestoreLastValues(); }

void TNmsBaseForm::OKBtn2Click()
{
    // Old marks go first, so those left after the check belong to the present entries. A failed
    // check leaves the dialog open.
    clearCorrectionMarks();
    if (ValidateSettings())
        accept();
}

bool TNmsBaseForm::CheckWizardSettings() { return true; }

// Returns true once the sequence is stored. AShowUserDialog is just passed on to StoreSettings,
// which ignores it in this form.
bool TNmsBaseForm::RunDialog(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    LoadSettings();
    bool confirmed = false;
    if (AConnectionWizard) {
        // The wizard path shows no window: it takes the defaults and lets CheckWizardSettings
        // stand in for the user's OK. The given start has to be set after the defaults, which
        // write their own start into the frame.
        DefaultBtnClick();
        StartTimeConfigFrame->SetDateTime(AStartTime);
        confirmed = CheckWizardSettings();
    } else {
        // Gives Previous a start to return to even before a template or the defaults were used.
        SaveLastValues();
        confirmed = ShowModal() == QDialog::Accepted;
    }
    if (!confirmed) {
        CancelSettings();
        return false;
    }
    TDateTime start = 0;
    StoreSettings(AShowUserDialog, start);
    // Saving comes after StoreSettings because it needs the start returned there. If
    // PrepareTemplateSave declines, just the template file is skipped: the sequence stays stored
    // and the result is still true.
    if (SaveAsTemplateChk->isChecked()) {
        InstallTemplateDescriptionAsker();
        if (PrepareTemplateSave())
            SaveSequenceAsTemplate(start);
    }
    return true;
}

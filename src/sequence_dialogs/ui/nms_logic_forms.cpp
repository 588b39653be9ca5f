/*
 * Adds a choice of depth limit and saltwater switch to the single- and multi-interval sequence
 * dialogs. One frame widget holds the choice: LoadLogicFrame fills it from the working sequence
 * record and the recorder's image, and StoreLogicFrame writes it back to that record. Both dialogs
 * create the frame in their constructor, load it after their base class has loaded and store it
 * before their base class stores. Inside the frame the type box decides whether the depth group
 * can be used, and the code, not Qt, keeps the four radio buttons exclusive.
 */
#include "sequence_dialogs/ui/nms_logic_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <stdexcept>

#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/recorder_state.h"
#include "foundation/global_variables.h"
#include "foundation/register_image.h"

bool TConductivityLogicLimit::Supported(const TCurrentLogger& ALogger)
{
    return ALogger.TypeNr() == TavikLogicCTDNr && ALogger.RecVersion() >= 7;
}

// The bit is only ever added: an inactive switch or an unsupported recorder leaves AFlag as it
// came in. With AActive set on a supported recorder, 0x05 becomes 0x85.
void TConductivityLogicLimit::SetFlag(const TCurrentLogger& ALogger, uint8_t& AFlag, bool AActive)
{
    if (AActive && Supported(ALogger))
        AFlag |= LogicLimitFlagBit;
}

// --- TLogicConductivityFrame

TLogicConductivityFrame::TLogicConductivityFrame(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("LogicConductivityFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LogicTypeCbo = new QComboBox(this);
    LogicTypeCbo->setObjectName(QStringLiteral("LogicTypeCbo"));
    // GetValues casts the position of an item to TLogicType and SetValues sets it from that type,
    // so the order of the items must follow the values of the enum.
    LogicTypeCbo->addItems({QStringLiteral("Depth limit only"), QStringLiteral("Saltwater switch + depth limit"),
                            QStringLiteral("Saltwater switch only")});
    LogicTypeCbo->setCurrentIndex(2);
    layout->addWidget(LogicTypeCbo);

    LogicLevelGrp = new QGroupBox(QStringLiteral("Start/stop depth limit"), this);
    LogicLevelGrp->setObjectName(QStringLiteral("LogicLevelGrp"));
    auto* grid = new QGridLayout(LogicLevelGrp);
    auto radio = [this](const char* AName, const QString& ACaption) {
        auto* r = new QRadioButton(ACaption, LogicLevelGrp);
        r->setObjectName(QLatin1String(AName));
        // Each button sits on a panel of its own in the form: no automatic
        // exclusivity, the frame keeps it.
        r->setAutoExclusive(false);
        return r;
    };
    auto text = [this](const char* AName) {
        auto* t = new QLineEdit(LogicLevelGrp);
        t->setObjectName(QLatin1String(AName));
        t->setReadOnly(true);
        return t;
    };
    LogicFactoryRdo = radio("LogicFactoryRdo", QStringLiteral("Factory limit (meters)"));
    LogicFactoryTxt = text("LogicFactoryTxt");
    LogicLastRdo = radio("LogicLastRdo", QStringLiteral("Same as in last measurement sequence (meters)"));
    LogicLastTxt = text("LogicLastTxt");
    LogicUserRdo = radio("LogicUserRdo", QStringLiteral("New depth limit (meters)"));
    LogicUserSpn = new QSpinBox(LogicLevelGrp);
    LogicUserSpn->setObjectName(QStringLiteral("LogicUserSpn"));
    // QSpinBox clamps to this range, so a stored level of 1200 would show, and be read back, as
    // 999.
    LogicUserSpn->setRange(-50, 999);
    LogicDisabledRdo = radio("LogicDisabledRdo", QStringLiteral("Disable depth limit"));
    LogicDisabledRdo->setChecked(true);
    grid->addWidget(LogicFactoryRdo, 0, 0);
    grid->addWidget(LogicFactoryTxt, 0, 1);
    grid->addWidget(LogicLastRdo, 1, 0);
    grid->addWidget(LogicLastTxt, 1, 1);
    grid->addWidget(LogicUserRdo, 2, 0);
    grid->addWidget(LogicUserSpn, 2, 1);
    grid->addWidget(LogicDisabledRdo, 3, 0);
    layout->addWidget(LogicLevelGrp);

    FRadioButtons = {LogicDisabledRdo, LogicFactoryRdo, LogicLastRdo, LogicUserRdo};
    // The clicked signal does not come from setChecked, so the handlers can switch buttons without
    // calling themselves again.
    for (QRadioButton* r : FRadioButtons)
        connect(r, &QRadioButton::clicked, this, [this, r] { LogicUserRdoClick(r); });
    // The activated signal comes only from a choice by the user. The setCurrentIndex in SetValues
    // does not run the handler, so SetValues has to set the state of the group itself.
    connect(LogicTypeCbo, qOverload<int>(&QComboBox::activated), this, [this] { LogicTypeCboClick(); });
}

// This relies on automatic exclusivity being off: with it on, Qt refuses to uncheck the checked
// button of a group.
void TLogicConductivityFrame::checkOnly(QRadioButton* AButton)
{
    for (QRadioButton* r : FRadioButtons)
        r->setChecked(r == AButton);
}

void TLogicConductivityFrame::LogicUserRdoClick(QRadioButton* ASender)
{
    for (QRadioButton* r : FRadioButtons)
        if (r != ASender)
            r->setChecked(false);
}

void TLogicConductivityFrame::LogicTypeCboClick()
{
    if (LogicTypeCbo->currentIndex() == ltCl) {
        LogicLevelGrp->setEnabled(false);
        // The switch alone has no depth limit, so the level goes to 0 and the disabled choice is
        // taken. Going back to another type only enables the group again; the earlier source and
        // level do not return.
        LogicUserSpn->setValue(0);
        checkOnly(LogicDisabledRdo);
    } else {
        LogicLevelGrp->setEnabled(true);
    }
}

void TLogicConductivityFrame::SetValues(bool ASupported, TLogicType AType, TLogicSource ASource, bool AOnline,
                                        int ALast, int AFactory, int AUser)
{
    LogicTypeCbo->setVisible(ASupported);
    if (ASupported) {
        LogicTypeCbo->setCurrentIndex(AType);
        if (AType == ltCl) {
            LogicLevelGrp->setEnabled(false);
            checkOnly(LogicDisabledRdo);
        } else {
            LogicLevelGrp->setEnabled(true);
        }
    } else {
        LogicLevelGrp->setEnabled(true);
    }
    // On a recorder with the switch, ltCl ignores the source passed in, so the disabled choice
    // made above stands.
    if (AType != ltCl) {
        switch (ASource) {
        case lsFactory: checkOnly(LogicFactoryRdo); break;
        case lsLast: checkOnly(LogicLastRdo); break;
        case lsUser: checkOnly(LogicUserRdo); break;
        default: checkOnly(LogicDisabledRdo); break;
        }
    }
    // Offline the two limits are hidden but still filled, and the radio buttons beside them stay
    // available.
    LogicFactoryTxt->setVisible(AOnline);
    LogicLastTxt->setVisible(AOnline);
    LogicFactoryTxt->setText(QString::number(AFactory));
    LogicLastTxt->setText(QString::number(ALast));
    LogicUserSpn->setValue(AUser);
}

void TLogicConductivityFrame::GetValues(TLogicType& AType, TLogicSource& ASource, int32_t& AUser)
{
    // isHidden tests the box's own hide flag, as SetValues left it. isVisible would also be false
    // while the dialog is not on screen, and the type would then be read as ltDl.
    if (!LogicTypeCbo->isHidden()) {
        // A box with no selection has index -1, which is read as 0.
        AType = static_cast<TLogicType>(std::max(LogicTypeCbo->currentIndex(), 0));
        if (AType == ltCl)
            checkOnly(LogicDisabledRdo);
    } else {
        AType = ltDl;
    }
    // No checked button at all counts as disabled.
    if (LogicFactoryRdo->isChecked())
        ASource = lsFactory;
    else if (LogicLastRdo->isChecked())
        ASource = lsLast;
    else if (LogicUserRdo->isChecked())
        ASource = lsUser;
    else
        ASource = lsDisabled;
    // For the factory and last sources AUser is left alone, so the caller keeps the level it had.
    if (ASource == lsUser)
        AUser = LogicUserSpn->value();
    else if (ASource == lsDisabled)
        AUser = TFeatureLogicLevel::BinToMeters(0);
}

void LoadLogicFrame(TLogicConductivityFrame& AFrame)
{
    const TNewSequenceRecord& r = NewSequenceRecord();
    const TCurrentLogger& l = CurrentLogger();
    // A logger with a serial number counts as online even without a live connection.
    const bool online = RecorderConnected() || l.SerialNumber() != 0;
    // The limits of the recorder's image are shown only with a recorder at
    // hand; an image too short to hold them shows 0.
    int last = 0, factory = 0;
    if (online) {
        try {
            last = TFeatureLogicLevel::GetWorkingSettingMeters(RIDImage());
            factory = TFeatureLogicLevel::GetFactorySettingMeters(l, RIDImage());
        } catch (const std::exception&) {
            // If the second read throws, the first value is dropped too, so the frame does not
            // show one real limit beside a failed one.
            last = factory = 0;
        }
    }
    AFrame.SetValues(TConductivityLogicLimit::Supported(l), r.LogicType, r.LogicSource, online, last, factory,
                     r.LogicUserLevel);
}

void StoreLogicFrame(TLogicConductivityFrame& AFrame)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    // The record's own fields are passed by reference, so a level from an earlier user choice
    // survives while the source is factory or last.
    AFrame.GetValues(r.LogicType, r.LogicSource, r.LogicUserLevel);
}

// --- TDefNMSLForm

TDefNMSLForm::TDefNMSLForm(QWidget* AParent) : TDefNMSForm(AParent)
{
    setObjectName(QStringLiteral("DefNMSLForm"));
    LogicConductivityFrame = new TLogicConductivityFrame(this);
    // Puts the frame directly below IBox. For a widget outside the layout indexOf gives -1, and
    // the frame would come first.
    FamilyArea->insertWidget(FamilyArea->indexOf(IBox) + 1, LogicConductivityFrame);
}

bool TDefNMSLForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    TDefNMSLForm form;
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

void TDefNMSLForm::LoadSettings()
{
    // The base class loads first, so the hiding below has the last word.
    TDefNMSForm::LoadSettings();
    // The logic recorders have none of the single-interval options.
    for (int i = 0; i < OtherLayout->count(); ++i)
        if (QWidget* w = OtherLayout->itemAt(i)->widget())
            w->setVisible(false);
    OtherSettingsGrp->setVisible(false);
    LoadLogicFrame(*LogicConductivityFrame);
}

void TDefNMSLForm::showEvent(QShowEvent* AEvent)
{
    TDefNMSForm::showEvent(AEvent);
    // Repeats the hide from LoadSettings after the base class has handled the event, so the group
    // stays hidden whatever that handler does to it.
    OtherSettingsGrp->setVisible(false);
}

void TDefNMSLForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    StoreLogicFrame(*LogicConductivityFrame);
    TDefNMSForm::StoreSettings(AShowUserDialog, AStartTime);
}

// --- TDefDNMSLForm

TDefDNMSLForm::TDefDNMSLForm(QWidget* AParent) : TDefDMNForm(AParent)
{
    setObjectName(QStringLiteral("DefDNMSLForm"));
    LogicConductivityFrame = new TLogicConductivityFrame(this);
    // The base constructor put TypesBox at index 0, so the frame lands at index 1, above the
    // interval sequence.
    FamilyArea->insertWidget(FamilyArea->indexOf(TypesBox) + 1, LogicConductivityFrame);
}

bool TDefDNMSLForm::Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    TDefDNMSLForm form;
    return form.RunDialog(AShowUserDialog, AConnectionWizard, AStartTime);
}

void TDefDNMSLForm::LoadSettings()
{
    // This must come first: the base class sets the visibility of these same controls from the
    // recorder's features and would undo the changes below.
    TDefDMNForm::LoadSettings();
    // Hours, minutes, seconds and number only: no burst, blink or save
    // columns, and the seconds are always read.
    for (QWidget* w : {BurstPnl, BlinkPnl, SaveAccPnl, static_cast<QWidget*>(OrientationBox),
                       static_cast<QWidget*>(FullyChargedCheckBox)})
        w->setVisible(false);
    // This affects the data as well as the look: the base class passes the column's visibility to
    // its validation and stores 0 seconds while the column is hidden.
    SecondsPnl->setVisible(true);
    LoadLogicFrame(*LogicConductivityFrame);
}

void TDefDNMSLForm::StoreSettings(bool AShowUserDialog, TDateTime& AStartTime)
{
    StoreLogicFrame(*LogicConductivityFrame);
    TDefDMNForm::StoreSettings(AShowUserDialog, AStartTime);
}

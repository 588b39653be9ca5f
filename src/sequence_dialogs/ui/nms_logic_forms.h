#pragma once
#include <QWidget>
#include <vector>

#include "programming/sequence_record.h"
#include "sequence_dialogs/ui/nms_multi_forms.h"
#include "sequence_dialogs/ui/nms_single_forms.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// Whether the logic recorder has the saltwater switch, and its flag bit in
// the settings image.
class TConductivityLogicLimit {
public:
    static constexpr uint8_t LogicLimitFlagBit = 0x80;
    // The conductivity logic recorder (type 8) from firmware 7.
    static bool Supported(const class TCurrentLogger& ALogger);
    static void SetFlag(const class TCurrentLogger& ALogger, uint8_t& AFlag, bool AActive);
};

// The depth limit and saltwater switch of the logic recorders.
class TLogicConductivityFrame : public QWidget {
    Q_OBJECT
public:
    explicit TLogicConductivityFrame(QWidget* AParent = nullptr);

    void SetValues(bool ASupported, TLogicType AType, TLogicSource ASource, bool AOnline, int ALast, int AFactory,
                   int AUser);
    void GetValues(TLogicType& AType, TLogicSource& ASource, int32_t& AUser);

    QGroupBox* LogicLevelGrp;
    QRadioButton* LogicFactoryRdo;
    QLineEdit* LogicFactoryTxt;
    QRadioButton* LogicLastRdo;
    QLineEdit* LogicLastTxt;
    QRadioButton* LogicUserRdo;
    QSpinBox* LogicUserSpn;
    QRadioButton* LogicDisabledRdo;
    QComboBox* LogicTypeCbo;

    void LogicTypeCboClick();
    void LogicUserRdoClick(QRadioButton* ASender);

private:
    // Disabled, factory, last, user: they sit on panels of their own, so the
    // frame keeps them exclusive itself.
    std::vector<QRadioButton*> FRadioButtons;
    void checkOnly(QRadioButton* AButton);
};

// Loads the frame from the working definition and the recorder's image.
void LoadLogicFrame(TLogicConductivityFrame& AFrame);
// Stores the frame's choice into the working definition.
void StoreLogicFrame(TLogicConductivityFrame& AFrame);

// The single-interval dialog of the logic recorders.
class TDefNMSLForm : public TDefNMSForm {
    Q_OBJECT
public:
    explicit TDefNMSLForm(QWidget* AParent = nullptr);
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);
    TLogicConductivityFrame* LogicConductivityFrame;

protected:
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void showEvent(QShowEvent* AEvent) override;
};

// The multi-interval dialog of the logic recorders.
class TDefDNMSLForm : public TDefDMNForm {
    Q_OBJECT
public:
    explicit TDefDNMSLForm(QWidget* AParent = nullptr);
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);
    TLogicConductivityFrame* LogicConductivityFrame;

protected:
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
};

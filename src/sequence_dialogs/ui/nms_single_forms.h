#pragma once
#include <QComboBox>
#include <QVector>
#include <vector>

#include "foundation/sequence_settings.h"
#include "sequence_dialogs/ui/nms_base_form.h"

class QCheckBox;
class QLabel;
class QSpinBox;
class QWidget;

// Fills each box with one item per burst count of the recorder. The
// multi-interval dialog's first tilt name has two blanks ("TD-tilt  5Hz").
void FillBurstList(const QVector<QComboBox*>& ABoxes, const std::vector<uint8_t>& ACounts, bool AMulti);

// The single-interval dialog: one interval (hours, minutes, seconds) with
// the recorder's other options.
class TDefNMSForm : public TNmsBaseForm {
    Q_OBJECT
public:
    explicit TDefNMSForm(QWidget* AParent = nullptr);
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    QGroupBox* IBox;
    QSpinBox* HSpin;
    QSpinBox* MSpin;
    QSpinBox* SSpin;
    QLabel* Label5;  // "Seconds"
    QGroupBox* OtherSettingsGrp;
    QWidget* BurstPnl;
    QLabel* StarLabel1;
    QComboBox* BurstCbo;
    QCheckBox* SaveActChk;
    QCheckBox* BlinkChk;
    QSpinBox* QuelpMeasShftSpn;
    TRadioGroup* OrientationBox;
    QCheckBox* FullyChargedCheckBox;

protected:
    void SaveLastValues() override;
    void RestoreLastValues() override;
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void LoadDefaults(bool AFromTemplate) override;
    bool ValidateSettings() override;
    void showEvent(QShowEvent* AEvent) override;

    // Shown when the form is shown, whether or not it is on screen yet.
    bool Shown(const QWidget* AControl) const;
    // Where the family forms add rows to the interval group and to the other
    // settings.
    QVBoxLayout* IBoxLayout;
    QVBoxLayout* OtherLayout;
    uint16_t FHlast = 0, FMlast = 0, FSlast = 0;
};

// The two-interval dialog: two alternating intervals with their counts.
class TDefNMS2Form : public TNmsBaseForm {
    Q_OBJECT
public:
    explicit TDefNMS2Form(QWidget* AParent = nullptr);
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    QGroupBox* IBox;
    QSpinBox *HSpin, *MSpin, *SSpin, *Nspin;
    QSpinBox *HSpin2, *MSpin2, *SSpin2, *NSpin2;

protected:
    void SaveLastValues() override;
    void RestoreLastValues() override;
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void LoadDefaults(bool AFromTemplate) override;
    bool ValidateSettings() override;

private:
    TTwoIntervalDefinition entries() const;
    void setEntries(const TTwoIntervalDefinition& A);
    TTwoIntervalDefinition FLast;
    TTwoIntervalDefinition FValidated;
};

// Warns when the template in use was made for another recorder type.
void WarnTemplateRecorderType();

// A spin box with the range and object name given.
QSpinBox* MakeSpin(QWidget* AParent, const char* AName, int AMin, int AMax, int AStep = 1);

#pragma once
#include <array>
#include <memory>

#include <QLabel>

#include "sequence_dialogs/nms_interval.h"
#include "sequence_dialogs/ui/nms_multi_forms.h"
#include "sequence_dialogs/ui/nms_single_forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

// Heart filter list of the heart-rate recorders: twelve captions by
// firmware; row 12 names an imported filter. A filter whose bytes are not
// installed can be chosen, and says why it cannot be programmed.
void FillHeartFilterList(QComboBox* ABox);
// The filter chosen in ABox can be programmed; otherwise shows "Filter
// selection error" naming it and returns false.
bool CheckHeartFilterChoice(const QComboBox* ABox);

// The line under a heart filter list that tells, as soon as a filter that
// cannot be programmed is shown or chosen, why and what to do. It follows
// the list's choice and its being shown or hidden.
class THeartFilterNote : public QLabel {
public:
    THeartFilterNote(QComboBox* AList, QWidget* AParent);
    void Refresh();

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    QComboBox* FList;
};

// The single-interval dialog of the recorders whose interval can alternate
// a primary and a secondary measurement (depth, tilt, light, RF, heart-rate,
// ECG and activity recorders).
class TDefNMSTDPSForm : public TDefNMSForm, public IIntervalSettingsView {
    Q_OBJECT
public:
    explicit TDefNMSTDPSForm(QWidget* AParent = nullptr);
    ~TDefNMSTDPSForm() override;
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    void SetFeatureChecked(int AIndex, TFeatureSetting AFeatureSetting, bool AActive) override;
    void SetFeatureEnabled(int AIndex, TFeatureSetting AFeatureSetting, bool AEnabled) override;

    TRadioGroup* PrimSecDef;
    QWidget* SecondaryCounterPnl;
    QLabel* Label7;
    QLabel* Label8;
    QSpinBox* TdSpin;
    QGroupBox* RFOptions;
    QCheckBox* minCross;
    QCheckBox* HeartRF;
    QCheckBox* BlinkRfChk;
    QLabel* HeartFiltLb;
    QComboBox* HeartFiltVal;
    QPushButton* ImportFilterBtn;
    THeartFilterNote* HeartFilterNote;
    QCheckBox* SaveHrtBufferChk;
    QWidget* ContinuousHeartMeasPnl;
    QCheckBox* ContinuousHeartMeasChk;
    QComboBox* ContinuousCbo;
    QCheckBox* BlinkHeartChk;
    QCheckBox* AccChk;
    QCheckBox* LongECGchk;
    QGroupBox* ATGroupBox;
    QCheckBox* AcousticOptionChk;
    QSpinBox* AtOffsetSpin;
    QSpinBox* ReTransIntSpin;
    QLabel* lblPasturisation;
    QSpinBox* editPasturisation;
    QCheckBox* ExtraMeasChbox;

    // The selection rules (also run when the form is activated).
    void PrimSecDefClick();

protected:
    void SaveLastValues() override;
    void RestoreLastValues() override;
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void LoadDefaults(bool AFromTemplate) override;
    bool ValidateSettings() override;
    bool CheckWizardSettings() override;
    void showEvent(QShowEvent* AEvent) override;

private:
    void CheckActivityMinutes();
    void UpdateBurstEnabled();
    void SetSecondsVisible(bool AVisible);
    void ShowContinuousIntervals();
    void setSelectionItems(const QStringList& AItems);
    uint16_t FPsDefLast = 0;
    uint16_t FTdCLast = 0;
    bool FPSTDType = false;
    uint16_t FNinInt = 65520;
    bool FLoaded = false;
    std::unique_ptr<TNmsInterval> FSettings;
};

// The multi-interval twin: per interval type a primary/secondary choice, a
// secondary counter, Save ECG, continuous measurement, unfiltered Acc,
// blink on HR and Long ECG.
class TDefDNMSTdPsForm : public TDefDMNForm, public IIntervalSettingsView {
    Q_OBJECT
public:
    explicit TDefDNMSTdPsForm(QWidget* AParent = nullptr);
    ~TDefDNMSTdPsForm() override;
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    void SetFeatureChecked(int AIndex, TFeatureSetting AFeatureSetting, bool AActive) override;
    void SetFeatureEnabled(int AIndex, TFeatureSetting AFeatureSetting, bool AEnabled) override;

    QWidget *PrimarySecondaryPnl, *SecondaryCounterPnl, *SaveBufferPnl, *ContinuousMeasurementsPnl, *AccPnl,
        *BlinkOnHrPnl;
    QLabel* Label32;
    QLabel* BlinkOnHrLbl;
    std::array<QComboBox*, 7> PS{};
    std::array<QSpinBox*, 7> SC{};
    std::array<QCheckBox*, 7> Sb{}, CMChk{}, AccChk{}, BlinkOnHrChk{};
    QLabel* HeartFiltLb;
    QComboBox* HeartFiltVal;
    QPushButton* ImportFilterBtn;
    THeartFilterNote* HeartFilterNote;
    QCheckBox* minCross;
    QLabel* ContinuousLbl;
    QComboBox* ContinuousCbo;
    QLabel* lblPasturisation;
    QSpinBox* editPasturisation;
    QCheckBox* ExtraMeasChbox;

    void ApplyPrimarySecondary(int AType);

protected:
    void SaveLastValues() override;
    void RestoreLastValues() override;
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void LoadDefaults(bool AFromTemplate) override;
    bool ValidateSettings() override;
    bool CheckWizardSettings() override;
    void CancelSettings() override;
    void OKBtn2Click() override;

private:
    void ApplyHeartActivitySelection(int i);
    void SetSecondsVisible(bool AVisible);
    void CheckActivityMinutes(bool AUsedOnly);
    bool TypeInSequence(int AType) const;
    bool FPSTDType = false;
    bool HRTType = false;
    std::array<uint16_t, 7> FLTdPri{};
    std::array<uint16_t, 7> FOTDP{};
    std::array<std::unique_ptr<TNmsInterval>, 7> FSettings;
};

/*
 * Declares the single and multi-interval GPS dialogs and the group of controls they share. Each
 * form holds that group as a member and adds its own interval controls, and its overrides plug
 * into the run procedure of the base form. The private members are working copies of two kinds:
 * snapshots of the controls for going back to the last values and, in the multi-interval form, the
 * loaded settings for a cancel.
 */
#pragma once
#include <array>

#include "foundation/register_image_ops.h"
#include "programming/sequence_record.h"
#include "sequence_dialogs/gps_rules.h"
#include "sequence_dialogs/ui/nms_multi_forms.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;

// The STDI entries, the good-fix definition and the receive code format with
// the initial position: the part both GPS dialogs share.
struct TGpsCommonControls {
    // The pointers stay null until the form's constructor has built the controls, and the
    // functions below use them without a check.
    TRadioGroup* RbGood = nullptr;
    QGroupBox* GB2 = nullptr;
    QSpinBox *SIHSpin = nullptr, *SIMSpin = nullptr, *SISSpin = nullptr, *SINSpin = nullptr;
    TRadioGroup* Tmode = nullptr;
    QGroupBox* GB1 = nullptr;
    TRadioGroup* NS = nullptr;
    TRadioGroup* EW = nullptr;
    QSpinBox* BK = nullptr;
    QSpinBox* LK = nullptr;

    TStdiEntry Stdi() const;
    void SetStdi(const std::array<uint16_t, 4>& AWords);
    void SetStdi(const TStdiEntry& AStdi);
    TFPS Fps() const;
    void SetFps(const TFPS& AFps);
};

// The GPS recorder's single-interval dialog.
class TDefGPSForm : public TNmsBaseForm {
    Q_OBJECT
public:
    explicit TDefGPSForm(QWidget* AParent = nullptr);
    // Creates the form, runs it and returns whether it was confirmed.
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    QGroupBox* IBox;
    QSpinBox *HSpin, *MSpin, *SSpin, *GSpin;
    QCheckBox* CbGPSPry;
    TRadioGroup* RbAG;
    TRadioGroup* RGSI;
    TGpsCommonControls C;

protected:
    void SaveLastValues() override;
    void RestoreLastValues() override;
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void LoadDefaults(bool AFromTemplate) override;
    bool ValidateSettings() override;

private:
    TGpsSingleEntry entry() const;
    void setEntry(const TGpsSingleEntry& AEntry);
    // The controls as SaveLastValues found them, for RestoreLastValues.
    TGpsSingleEntry FLast;
    int FLGood = 0, FLAG = 0;
    TFPS FLFPS;
    // The correction of the last validation.
    uint8_t FCorSIH = 0, FCorSIM = 0, FCorSIN1 = 0, FCorSIN0 = 0;
};

// The GPS recorder's multi-interval dialog.
class TDefMGPSForm : public TNmsMultipleInterval {
    Q_OBJECT
public:
    explicit TDefMGPSForm(QWidget* AParent = nullptr);
    static bool Execute(bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

    QGroupBox* IBox;
    // Index k belongs to interval type k + 1, so HS[0] is the control named HS1.
    std::array<QSpinBox*, 7> HS{}, MS{}, SS{}, NS{}, GS{};
    std::array<QCheckBox*, 7> CbGP{};
    std::array<QComboBox*, 7> CombSI{}, CombAG{};
    TGpsCommonControls C;

protected:
    void SaveLastValues() override;
    void RestoreLastValues() override;
    void LoadSettings() override;
    void StoreSettings(bool AShowUserDialog, TDateTime& AStartTime) override;
    void LoadDefaults(bool AFromTemplate) override;
    bool ValidateSettings() override;
    void CancelSettings() override;

private:
    TGpsRowEntries rows() const;
    void setRows(const TGpsRowEntries& ARows);
    std::array<int, 7> afterGood() const;
    void setAfterGood(const std::array<uint8_t, 7>& AValues);
    // Snapshot of the controls, independent of the settings copies below.
    TGpsRowEntries FLMIT{};
    std::array<int, 7> FLMGAGDef{};
    int FLGood = 0;
    TStdiEntry FLStdi;
    TFPS FLFPS;
    // The shared settings as LoadSettings found them; CancelSettings writes them back because
    // validation changes the originals.
    TMeasITs FOMIT{};
    TIntSeq FOMIS{};
    std::array<TGpsCorrection, 7> FOMGCorSI{};
};

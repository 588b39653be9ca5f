#pragma once
#include <QGroupBox>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "conversion/conversion_utils.h"
#include "conversion/reconversion_rules.h"
#include "conversion/spike_correction.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// Frames shared by the reconversion definition dialogs.

// The offset of one quantity: none, or a value in thousandths of the unit to
// subtract or add, with its at-retrieval companion and, where the quantity
// has one, the first measurement it applies to.
class TOffSetFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit TOffSetFrame(const QString& ACaption, const QString& AValueCaption, QWidget* AParent = nullptr);
    void SetValues(const TSettingsOffset& AValues, bool AShowFromPoint);
    TSettingsOffset GetValues() const;

    QRadioButton* NoOffset = nullptr;     // "No offset adjustment"
    QRadioButton* OffsetOn = nullptr;     // "Offset adjustment value"
    QGroupBox* SignGroup = nullptr;
    QRadioButton* Subtract = nullptr;     // "Subtract the value"
    QRadioButton* Add = nullptr;          // "Add the value"
    QSpinBox* Magnitude = nullptr;
    QCheckBox* AtRetrieve = nullptr;      // "Use at next data retrieval for this recorder"
    QLabel* FromPointLabel = nullptr;
    QSpinBox* FromPoint = nullptr;

private:
    void Enable(bool AOn, bool ATick);
};

// "Linear estimation outside calibration range".
class TLinearEstimationFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit TLinearEstimationFrame(QWidget* AParent = nullptr);
    void SetValues(const TSettingsLinearEstimation& AValues);
    TSettingsLinearEstimation GetValues() const;
    QCheckBox* On = nullptr;
    QCheckBox* AtRetrieve = nullptr;
};

// The single-spike correction of one channel record. Entries that are no
// number turn maroon; committing them switches the correction off.
class TSingleSpikeFrame : public QGroupBox {
    Q_OBJECT
public:
    explicit TSingleSpikeFrame(QWidget* AParent = nullptr);
    void SetRecord(PSpikeRecord ARecord);
    void CommitChanges();
    void NumberFieldChange(QLineEdit* ASender);

    PSpikeRecord FRecord = nullptr;
    std::array<bool, 2> FInvalid{};
    QCheckBox* ActiveChk = nullptr;
    QCheckBox* SlopeChk = nullptr;
    QComboBox* UnitCbo = nullptr;
    QLineEdit* TimeTxt = nullptr;   // Tag 0
    QLineEdit* LimitTxt = nullptr;  // Tag 1
};

// The linear drift adjustment several definition dialogs share: none, or a
// value to take away or add over a span of days. The dialogs inherit the
// controls, so that they carry the same names in each.
struct TLinearAdjustmentLook {
    QString Title;      // the group's caption
    QString NoneText;   // LadRbt
    QString ValueText;  // LdRbt
    QString SubText;    // LMSub
    QString AddText;    // LMAdd
    int ValueMax = 99999;
    int SpanMin = 1;
    int SpanMax = 9999;
    // Which sign button stores the value negative: LMSub, or LMAdd where
    // the quantity counts its drift the other way round.
    bool AddStoresNegative = false;
    // Off hides the value, sign and span as well as disabling them.
    bool HideWhenOff = false;
};

// One quantity's stored drift; the rate follows from value and span.
struct TLinearDriftSettings {
    bool& On;
    int32_t& Value;
    int32_t& SpanDays;
    double& Rate;
    double (*RateOf)(double AValue, int ASpanDays);
};

class TLinearAdjustmentFields {
public:
    QRadioButton* LadRbt = nullptr;
    QRadioButton* LdRbt = nullptr;
    QGroupBox* LMGBox = nullptr;
    QRadioButton* LMSub = nullptr;
    QRadioButton* LMAdd = nullptr;
    QSpinBox* LAV = nullptr;
    QSpinBox* LAT = nullptr;

protected:
    // The group box owned by AOwner; rows 0 to 3 of its grid are taken.
    QGroupBox* BuildLinearAdjustment(QWidget* AOwner, const TLinearAdjustmentLook& ALook);
    void ShowLinearAdjustment(bool AOn, int32_t AValue, int32_t ASpanDays);
    // The value with the sign the chosen button stands for.
    int32_t SignedLinearValue() const;
    void LoadLinearDrift(const TLinearDriftSettings& ADrift);
    // Stores the entries when the adjustment is chosen (true), else only
    // switches it off.
    bool StoreLinearDrift(const TLinearDriftSettings& ADrift) const;

private:
    void LinearAdjustmentControls(bool AOn);
    bool FAddStoresNegative = false;
    bool FHideWhenOff = false;
};

// Marks an edit that OK corrected or rejected (maroon, white text), or
// clears the mark.
void MarkEdit(QWidget* AEdit, bool AMarked);
bool EditMarked(const QWidget* AEdit);

// The two-step OK of the definition dialogs: the first OK that finds
// corrections puts the corrected values into the controls (found by object
// name under AForm), marks them and keeps the dialog open; the next OK
// accepts. True when the dialog may close now.
class TCorrectiveOk {
public:
    bool Confirm(QWidget* AForm, const std::vector<TFieldCorrection>& ACorrections);
    void Reset() { FPending = false; }
    bool Pending() const { return FPending; }

private:
    bool FPending = false;
};

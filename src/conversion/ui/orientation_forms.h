#pragma once
#include <array>
#include <functional>

#include "conversion/ui/reconversion_frames.h"
#include "foundation/ui/master_form.h"

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QSpinBox;

// The angle offset and the new range the orientation dialogs share, each
// switched off by a check box that hides its group, each with its
// at-retrieval companion.
class TOffsetRangeFields {
public:
    QCheckBox* Aadj = nullptr;        // "No angle offset adjustment"
    QGroupBox* OffsetGroup = nullptr;
    QCheckBox* CB2 = nullptr;
    QCheckBox* NewOr = nullptr;       // "No New Range"
    QGroupBox* RangeGroup = nullptr;
    QCheckBox* CB3 = nullptr;

protected:
    // The switches and their groups, added to ALayout; the form fills the
    // groups and ends the offset group with CB2 (AtRetrieveCheck) and the
    // range group with AddRangeButtons. While ARangeOffered says no, the
    // range group stays hidden.
    void BuildOffsetSwitch(QWidget* AOwner, QBoxLayout* ALayout, const QString& ATitle);
    void BuildRangeSwitch(QWidget* AOwner, QBoxLayout* ALayout, const QString& ATitle,
                          std::function<bool()> ARangeOffered = {});
    // "Calibration values from recorder ", "Last defined values" and, with
    // ALastStatistics, "Use Last Conversion Statistic values" in row ARow
    // from AColumn; CB3 below them.
    void AddRangeButtons(QGridLayout* AGrid, int ARow, int AColumn, const std::function<void()>& ARecorder,
                         const std::function<void()>& ALastDefined, const std::function<void()>& ALastStatistics = {});
    void ShowOffsetSwitch(bool AOn, bool AAtRetrieve);
    // On shows the stored range (AShowStored), off the recorder's
    // (AShowRecorder).
    void ShowRangeSwitch(bool AOn, bool AAtRetrieve, const std::function<void()>& AShowStored,
                         const std::function<void()>& AShowRecorder);
    // The switch into AOn and the companion, which holds only while on;
    // returns AOn.
    bool StoreOffsetSwitch(bool& AOn, bool& AAtRetrieve) const;
    bool StoreRangeSwitch(bool& AOn, bool& AAtRetrieve) const;

private:
    bool RangeOffered() const { return !FRangeOffered || FRangeOffered(); }
    std::function<bool()> FRangeOffered;
};

// "Tilt Definition" ("3D-Tilt Definition" for type 39): the external
// acceleration limit, the spike correction of the tilt channels, angle
// offsets per axis, a new range per axis (from which centre and span follow)
// and the tilt options. OK stores; Cancel changes nothing.
class TTiltForm : public TMasterForm, public TOffsetRangeFields {
    Q_OBJECT
public:
    explicit TTiltForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    // "Calibration values from recorder ": the recorder's own axis ranges.
    void RIDbtnClick();
    // "Last defined values": the stored range.
    void CURbtnClick();

    QGroupBox* EalGroup = nullptr;
    QSpinBox* TiltBoundarySpn = nullptr;
    TSingleSpikeFrame* Spike = nullptr;
    std::array<QSpinBox*, 3> Offset{};    // XOV, YOV, ZOV
    std::array<QComboBox*, 3> OffsetSign{};  // Xad, Yad, Zad: "Add", "Subtract"
    std::array<QSpinBox*, 3> Min{};
    std::array<QSpinBox*, 3> Max{};
    QCheckBox* K90Option = nullptr;
    QCheckBox* QuiescentOptionChb = nullptr;
    QCheckBox* SwapXZ = nullptr;
    QCheckBox* DisablePitchLimitChk = nullptr;
};
bool ExecuteTiltForm(QWidget* AParent = nullptr);

class QLabel;

// "Compass Reconvert Definition": the heading offset (the declination), a
// new range per compass axis, the rounding boundary, the heading options of
// the magnetometers, the fixed pitch and roll that correct the older compass
// and the spike correction of the heading. OK stores; Cancel changes nothing.
class TDCompassForm : public TMasterForm, public TOffsetRangeFields {
    Q_OBJECT
public:
    explicit TDCompassForm(QWidget* AParent = nullptr);
    void Load();
    void Store();
    void RIDbtnClick();
    void CURbtnClick();
    void LPbtnClick();

    QGroupBox* BoundaryGroup = nullptr;
    QSpinBox* CompBoundarySpn = nullptr;
    TSingleSpikeFrame* Spike = nullptr;
    QSpinBox* XOV = nullptr;
    QComboBox* Xad = nullptr;             // "Add", "Subtract"
    std::array<QLabel*, 3> AxisLabel{};
    std::array<QSpinBox*, 3> Min{};       // X (U), Y (V), W
    std::array<QSpinBox*, 3> Max{};
    QCheckBox* CorComp = nullptr;
    QCheckBox* BigTiltLast = nullptr;
    QCheckBox* BigGvectorLast = nullptr;
    QGroupBox* PositionGroup = nullptr;   // "Correct for recorder position "
    QCheckBox* UPR2CC = nullptr;
    QSpinBox* PCorr = nullptr;
    QSpinBox* RCorr = nullptr;

private:
    void ShowRange(const std::array<uint16_t, 6>& AMinMax);
    TCompassDialogLayout FLayout;
};
bool ExecuteDCompassForm(QWidget* AParent = nullptr);

// "2D Reconvert Definition": the pitch and roll offsets of the two-axis
// recorders (types 9 and 11; other types the compass heading offset only)
// and a new X and Y range. OK stores; Cancel changes nothing.
class TD2DRForm : public TMasterForm, public TOffsetRangeFields {
    Q_OBJECT
public:
    explicit TD2DRForm(QWidget* AParent = nullptr);
    static bool Execute(QWidget* AParent = nullptr);
    void Load();
    void Store();
    void RIDbtnClick();
    void CURbtnClick();
    void LPbtnClick();

    std::array<QGroupBox*, 2> AxisGroup{};  // "Pitch", "Roll-angle "
    std::array<QSpinBox*, 2> Offset{};
    std::array<QComboBox*, 2> OffsetSign{};  // "Add", "Subtract"
    QSpinBox* X_min = nullptr;
    QSpinBox* Y_min = nullptr;
    QSpinBox* X_max = nullptr;
    QSpinBox* Y_max = nullptr;
};

class QDateEdit;

// "Magnetic field definition" of the magnetometers (types 15-17): where and
// when the recorder was deployed and retrieved, the field vector at both
// ends, the temperature correction and the user's field reference. OK
// stores the entries and the gravity and field changes they give.
class TPosForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TPosForm(QWidget* AParent = nullptr);
    // False without showing anything for other types.
    static bool Execute(QWidget* AParent = nullptr);
    void Load();
    void Store();

    QGroupBox* LocationGroup = nullptr;   // "Deployment and Retrieval Location"
    QGroupBox* FieldGroup = nullptr;      // "Magnetic filed"
    QDateEdit* DDate = nullptr;
    QSpinBox* DH = nullptr;
    QSpinBox* DM = nullptr;
    QSpinBox* DLatD = nullptr;
    QSpinBox* DLatM = nullptr;
    QSpinBox* DLatS = nullptr;
    QDateEdit* RDate = nullptr;
    QSpinBox* RH = nullptr;
    QSpinBox* RM = nullptr;
    QSpinBox* RLatD = nullptr;
    QSpinBox* RLatM = nullptr;
    QSpinBox* RLatS = nullptr;
    QCheckBox* UsePOS = nullptr;
    QCheckBox* TcorrMag = nullptr;
    QLabel* recValLabel = nullptr;
    QSpinBox* MagReference = nullptr;
    QCheckBox* UserOn = nullptr;
    QSpinBox* DHVL = nullptr;
    QSpinBox* RHVL = nullptr;

private:
    bool TemperatureCorrectionOffered() const;
};

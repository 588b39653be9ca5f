#pragma once
#include <array>

#include "conversion/ui/reconversion_frames.h"
#include "foundation/ui/master_form.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;

// "Tilt Definition" ("3D-Tilt Definition" for type 39): the external
// acceleration limit, the spike correction of the tilt channels, angle
// offsets per axis, a new range per axis (from which centre and span follow)
// and the tilt options. OK stores; Cancel changes nothing.
class TTiltForm : public TMasterForm {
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
    QCheckBox* Aadj = nullptr;            // "No angle offset adjustment"
    QGroupBox* OffsetGroup = nullptr;
    std::array<QSpinBox*, 3> Offset{};    // XOV, YOV, ZOV
    std::array<QComboBox*, 3> OffsetSign{};  // Xad, Yad, Zad: "Add", "Subtract"
    QCheckBox* CB2 = nullptr;
    QCheckBox* NewOr = nullptr;           // "No New Range"
    QGroupBox* RangeGroup = nullptr;
    std::array<QSpinBox*, 3> Min{};
    std::array<QSpinBox*, 3> Max{};
    QCheckBox* CB3 = nullptr;
    QCheckBox* K90Option = nullptr;
    QCheckBox* QuiescentOptionChb = nullptr;
    QCheckBox* SwapXZ = nullptr;
    QCheckBox* DisablePitchLimitChk = nullptr;
};
bool ExecuteTiltForm(QWidget* AParent = nullptr);

#pragma once
#include <cstdint>
#include <functional>

#include "foundation/ui/master_form.h"
#include "programming/battery_life.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Set Battery Life": the battery life a recorder is to store, as a direct
// percentage or calculated from the sleep since calibration and the weekly
// use of a sequence the user defines ("Calculate NMS"). Created on first
// use and kept, so a calculation stays shown for the next opening.
class TBatteryLifeForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TBatteryLifeForm(QWidget* parent = nullptr);

    // Prepares and shows the form; on OK pBattery := the value to store
    // (65535 = full) and true.
    static bool Execute(uint16_t& pBattery);
    // The kept form (made on first use).
    static TBatteryLifeForm& Instance();
    // Frees the kept form (tests, program end).
    static void ReleaseInstance();

    // The sequence definition of the main window: the user defines a
    // sequence and its estimate sets NmsWeeklyBatteryUse; true on success.
    static std::function<bool()>& DefineSequenceHandler();

    void Prepare();
    uint16_t ResultWord() const;

    QRadioButton* UserDefRb = nullptr;
    QSpinBox* UserTotBattLeft = nullptr;
    QRadioButton* CalcFromNMSRb = nullptr;
    QSpinBox* Weeks = nullptr;
    QPushButton* UseNmsBtn = nullptr;
    QLabel* RecorderDefBattLeftlb = nullptr;
    QLabel* CalcTotSleepWeeksLb = nullptr;
    QLabel* CalcSleepUsedLb = nullptr;
    QLabel* NmsPerWeekLb = nullptr;
    QLabel* WeeksUseageLb = nullptr;
    QLabel* CalcbattleftLb = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

    void UserDefRbClick();
    void CalcFromNMSRbClick();
    void WeeksChange();
    void UseNmsBtnClick();
    void OkBtnClick();

    // Every way of closing ends the form's use.
    void done(int r) override;

private:
    void CalculateSleepPart();
    void CalculateMeasurementPart();

    TBatterySleepPart FSleep;
    TBatteryMeasurementPart FMeasurement;
};

#pragma once
#include <cstdint>

#include "foundation/date_time.h"

class TRegisterImage;

// The battery life a recorder stores (registers 16-17, 65535 = full) when it
// gets a new battery or its state must be corrected: either a direct
// percentage, or the sleep since calibration plus the use per week of a
// sequence the user defines for the purpose. The form "Set Battery Life"
// gathers the input; these routines make the figures.

// The form is in use: the battery set-up of the estimates then treats the
// recorder as not connected. Cleared whenever the form closes.
bool& BatteryDialogActive();
// The form supplied a new battery life (set on its OK); the wizard runner
// clears it when a wizard ends.
bool& BatteryLifeEntered();

// The sleep since the recorder's calibration.
struct TBatterySleepPart {
    int32_t Days = 0;          // whole days since calibration (0 when it lies ahead)
    double Weeks = 0;          // Days / 7
    double SleepUse = 0;       // charge used by sleep
    double WeeklySleepUse = 0; // charge one week of sleep uses
    int32_t SleepPercent = 0;  // SleepUse in per cent of the battery life
};
// From the calibration date of ARid (registers 12 day, 13 month, 14 year -
// 2000), ANow and the current type's drain per hour and battery life.
TBatterySleepPart BatterySleepPart(const TRegisterImage& ARid, TDateTime ANow);

// The measuring weeks on top of the sleep part.
struct TBatteryMeasurementPart {
    double WeeklyFraction = 0;  // battery fraction one measuring week uses
    int32_t UsedPercent = 0;    // at most 100
    int32_t LeftPercent = 0;
    uint16_t ResultWord = 0;    // left, scaled to 0..65535
};
// AWeeks of measuring at AWeeklyUse (charge per week of the defined
// sequence); the sleep of the measuring weeks is not counted twice.
TBatteryMeasurementPart BatteryMeasurementPart(const TBatterySleepPart& ASleep, int32_t AWeeks, double AWeeklyUse);

// The stored value for a direct percentage: 100 % gives 65535, 1 % 655.
uint16_t BatteryWordFromPercent(int32_t APercent);

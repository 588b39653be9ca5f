/*
 * Works out how much battery charge is gone, as percentages and as a 16-bit word. BatterySleepPart
 * takes a calibration date from the register image and turns the days since then into standby use.
 * Its result goes into BatteryMeasurementPart, which combines it with the use of a number of
 * measuring weeks. Two dialog flags sit apart from this arithmetic and return to false on the
 * "programming" reset.
 */
#include "programming/battery_life.h"

#include <algorithm>
#include <cmath>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/logger_type.h"
#include "foundation/memory_capacity.h"
#include "foundation/register_image.h"

namespace {

struct TBatteryLifeState {
    bool DialogActive = false;
    bool LifeEntered = false;
};

TBatteryLifeState& state()
{
    static TBatteryLifeState s;
    return s;
}

const GlobalsRegistrar batteryLifeReset("programming", [] { state() = TBatteryLifeState(); });

// Halves to even.
int32_t RoundEven(double AValue)
{
    // nearbyint follows the current rounding mode, so this needs the default one: 2.5 gives 2.
    return static_cast<int32_t>(std::nearbyint(AValue));
}

// Both percentage calculations divide by this, so a life of zero must not reach them.
double LifeOrOne()
{
    const double life = GetBatteryLife();
    return life == 0 ? 1.0 : life;
}

}  // namespace

bool& BatteryDialogActive() { return state().DialogActive; }
bool& BatteryLifeEntered() { return state().LifeEntered; }

TBatterySleepPart BatterySleepPart(const TRegisterImage& ARid, TDateTime ANow)
{
    const int registerYear = ImageByteOrZero(ARid, 14);
    const int year = registerYear > 99 ? 2000 : 2000 + registerYear;
    int month = ImageByteOrZero(ARid, 13);
    if (month == 0 || month > 12)
        month = 1;
    int day = ImageByteOrZero(ARid, 12);
    if (day == 0 || day > 31)
        day = 1;
    TDateTime calibration = 0;
    // A day the month does not have (31 April) counts as its last day.
    while (!TryEncodeDate(year, month, day, calibration) && day > 28)
        --day;

    const TRec& row = LoggerTypeTable[CurrentLogger().TypeNr()];
    const double drain = static_cast<double>(row.ADecay) + static_cast<double>(row.ASleep);
    TBatterySleepPart part;
    // A calibration date not before ANow gives zero days, never a negative sleep use.
    part.Days = calibration < ANow ? RoundEven(ANow - calibration) : 0;
    part.Weeks = part.Days / 7.0;
    part.SleepUse = part.Days * drain * 24;
    part.WeeklySleepUse = drain * 168;
    part.SleepPercent = RoundEven(part.SleepUse / LifeOrOne() * 100);
    return part;
}

TBatteryMeasurementPart BatteryMeasurementPart(const TBatterySleepPart& ASleep, int32_t AWeeks, double AWeeklyUse)
{
    const double life = LifeOrOne();
    TBatteryMeasurementPart part;
    part.WeeklyFraction = AWeeklyUse / life;
    const double m = AWeeks * part.WeeklyFraction;
    int32_t used = 0;
    // Sleep for AWeeks comes off the elapsed sleep share. With life 1000, weekly use 50, weekly
    // sleep 10, 10 weeks elapsed and AWeeks 4: 20 + 10 - 4 = 26 percent.
    if (ASleep.Weeks >= AWeeks)
        used = RoundEven(m * 100 + ASleep.SleepPercent - AWeeks * (ASleep.WeeklySleepUse / life) * 100);
    else
        used = RoundEven(m * 100);
    part.UsedPercent = std::min(used, 100);
    part.LeftPercent = 100 - part.UsedPercent;
    // Scales 0..100 percent to the full word: 74 gives 48495.9, stored as 48496.
    part.ResultWord = static_cast<uint16_t>(std::clamp(RoundEven(part.LeftPercent * 65535 / 100.0), 0, 65535));
    return part;
}

uint16_t BatteryWordFromPercent(int32_t APercent)
{
    return static_cast<uint16_t>(std::clamp(RoundEven(APercent * 655.35), 0, 65535));
}

/*
 * Keeps a reading interval within the range of its unit and derives the timer period and rescale
 * pace from it. SetValue also stores the clamped value as the unit's last one, which SetUnit
 * brings back.
 */
#include "online/online_interval.h"

#include <algorithm>

TOnlineIntervalRange OnlineIntervalRange(TOnlineTimeUnit AUnit)
{
    switch (AUnit) {
    case otuMinutes:
        return {1, 10, 1, QStringLiteral("Interval (Min)")};
    case otuSeconds:
        return {1, 59, 1, QStringLiteral("Interval (Sec)")};
    case otuMilliseconds:
        break;
    }
    return {200, 2000, 10, QStringLiteral("Interval (mSec)")};
}

int TOnlineInterval::TimerMs() const
{
    switch (FUnit) {
    case otuMinutes:
        return FValue * 60000;
    case otuSeconds:
        return FValue * 1000;
    case otuMilliseconds:
        break;
    }
    return FValue;
}

int TOnlineInterval::RescaleRows() const
{
    switch (FUnit) {
    case otuMinutes:
        return 2;
    case otuSeconds:
        return 20;
    case otuMilliseconds:
        break;
    }
    // At 990 ms, 100 rows take 99 seconds; from 1000 ms on, 20 rows take 20 seconds or more.
    return FValue < 1000 ? 100 : 20;
}

void TOnlineInterval::SetUnit(TOnlineTimeUnit AUnit)
{
    FUnit = AUnit;
    // The unit must already be switched, because SetValue takes its range from FUnit.
    SetValue(AUnit == otuMinutes ? FLastMin : AUnit == otuSeconds ? FLastSec : FLastMSec);
}

void TOnlineInterval::SetValue(int AValue)
{
    const TOnlineIntervalRange r = OnlineIntervalRange(FUnit);
    FValue = std::clamp(AValue, r.Min, r.Max);
    const auto v = static_cast<uint16_t>(FValue);
    if (FUnit == otuMinutes)
        FLastMin = v;
    else if (FUnit == otuSeconds)
        FLastSec = v;
    else
        FLastMSec = v;
}

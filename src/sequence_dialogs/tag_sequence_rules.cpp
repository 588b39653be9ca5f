/*
 * Plain arithmetic on angles, storage counts and day-based times, with no shared state.
 */
#include "sequence_dialogs/tag_sequence_rules.h"

#include <algorithm>
#include <cmath>

double DmsToDegrees(int ADegrees, int AMinutes, int ASeconds)
{
    const double v = std::abs(ADegrees) + AMinutes / 60.0 + ASeconds / 3600.0;
    return ADegrees < 0 ? -v : v;
}

void DegreesToDms(double AValue, int& ADegrees, int& AMinutes, int& ASeconds)
{
    ADegrees = static_cast<int>(std::trunc(AValue));
    // The sign stays with the degrees: -10.505 gives -10, 30, 18.
    const double frac = std::abs(AValue) - std::trunc(std::abs(AValue));
    const int s = static_cast<int>(std::lround(frac * 3600));
    AMinutes = s / 60;
    ASeconds = s % 60;
}

uint16_t BulkStorageCount(int ABulkMinutes, int AHours, int AMinutes, int ASeconds)
{
    // Summed in 64 bits so large entries cannot overflow. 1440 bulk minutes at a 10 min interval
    // give 86400 / 600 = 144; a zero interval gives 0, which the clamp lifts to 1.
    const int64_t period = int64_t(ASeconds) + int64_t(AMinutes) * 60 + int64_t(AHours) * 3600;
    const int64_t count = period > 0 ? int64_t(ABulkMinutes) * 60 / period : 0;
    return static_cast<uint16_t>(std::clamp<int64_t>(count, 1, 65535));
}

TDateTime ProposedReleaseTime(TDateTime AStored, TDateTime ANow) { return std::max(AStored, ANow + 30); }

int DaysToRelease(TDateTime AReleaseUtc, TDateTime AStartUtc)
{
    // Each time is cut to its day first, so 23:00 to 01:00 the next day counts as 1.
    return static_cast<int>(std::trunc(AReleaseUtc)) - static_cast<int>(std::trunc(AStartUtc));
}

TDateTime NextTransmissionTime(TDateTime ALastShown, TDateTime AStart)
{
    return std::max(ALastShown, AStart) + 10;
}

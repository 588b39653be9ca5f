/*
 * Collects the activity values of one minute and, once a value of another minute arrives, works
 * out their sample variance and category. Add compares the minutes, has EmitMinute process the
 * collected values, then starts the new minute with the value in hand. All of it works on one
 * shared state that the output accessors expose by reference, so a caller reads them after an Add
 * that returned true and before the next one.
 */
#include "decoders/activity_aggregation.h"

#include <cmath>
#include <optional>

#include "conversion/activity_levels.h"
#include "conversion/reconversion_settings.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration_ranges.h"
#include "foundation/globals_registry.h"

namespace {

struct TActivityState {
    int ActLastIndexDAT = -1;
    int ActLastIndexACT = -1;
    std::vector<double> ActMinuteValues;
    int ActMinuteCount = 0;
    int ActCurrentMinute = 0;
    double ActOutVariance = 0;
    int ActOutCategory = 0;
    int ActOutIndexDAT = 0;
    int ActOutIndexACT = 0;
    std::optional<int> FirstRowMeasurement;
};

TActivityState& state()
{
    static TActivityState s;
    return s;
}

// Replaces the whole state, value store and outputs included, whereas Reset below keeps both.
const GlobalsRegistrar activityReset("conversion", [] { state() = TActivityState(); });

bool EmitMinute()
{
    TActivityState& s = state();
    // With one value the divisor n - 1 would be 0. A false return leaves the variance, category
    // and ACT row of an earlier minute in place.
    if (s.ActLastIndexDAT <= -1 || s.ActLastIndexACT <= -1 || s.ActMinuteCount <= 1)
        return false;
    s.ActOutIndexACT = s.ActLastIndexACT;
    const int n = s.ActMinuteCount;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += s.ActMinuteValues[static_cast<size_t>(i)];
    const double mean = sum / n;
    double squares = 0;
    for (int i = 0; i < n; ++i) {
        const double d = s.ActMinuteValues[static_cast<size_t>(i)] - mean;
        squares += d * d;
    }
    // Values 1, 2 and 3 have mean 2 and squares 2, so the variance is 2 / 2 = 1.
    s.ActOutVariance = squares / (n - 1);
    s.ActOutCategory = ActivityLevels().Category(s.ActOutVariance);
    return true;
}

}  // namespace

void ResetActivityPass()
{
    ResetTiltConversion();
    TActivityConvertion::Reset();
    const TAxisWords& spans = TiltAxisScale();
    if (spans[0] == 0 || spans[1] == 0 || spans[2] == 0)
        ComputeAxisCentersAndSpans();
}

void TActivityConvertion::Reset()
{
    TActivityState& s = state();
    s.ActLastIndexDAT = -1;
    s.ActLastIndexACT = -1;
    s.ActMinuteCount = 0;
    s.ActCurrentMinute = 0;
    s.FirstRowMeasurement.reset();
}

void TActivityConvertion::SetFirstRowMeasurement(int AMeasNr)
{
    state().FirstRowMeasurement = AMeasNr;
}

int TActivityConvertion::MinuteOf(TDateTime ADate)
{
    const long double t = static_cast<long double>(ADate);
    // 00:01:00 gives 59 / 60 + 0.0001, hence minute 0; 00:01:01 gives minute 1, and the 0.0001
    // keeps a rounding error from dropping it to 0.
    return static_cast<int>(std::trunc((t - 1.0L / 86400.0L) * 1440.0L + 0.0001L));
}

bool TActivityConvertion::Add(int AIndexDAT, int AIndexACT, TDateTime ADate, double AValue)
{
    TActivityState& s = state();
    bool result = false;
    const int m = MinuteOf(ADate);
    if (m != s.ActCurrentMinute) {
        s.ActLastIndexDAT = AIndexDAT;
        s.ActLastIndexACT = AIndexACT;
        // Must run before the count is cleared and the new value stored, since it reads the
        // finished minute's values.
        result = EmitMinute();
        s.ActOutIndexDAT = AIndexDAT - s.FirstRowMeasurement.value_or(ConvertFromMeasurement());
        s.ActCurrentMinute = m;
        s.ActMinuteCount = 0;
    }
    // The store grows in steps and is kept from minute to minute.
    if (static_cast<int>(s.ActMinuteValues.size()) - 1 < s.ActMinuteCount)
        s.ActMinuteValues.resize(static_cast<size_t>(s.ActMinuteCount) + 128);
    s.ActMinuteValues[static_cast<size_t>(s.ActMinuteCount)] = AValue;
    ++s.ActMinuteCount;
    return result;
}

double& ActOutVariance() { return state().ActOutVariance; }
int& ActOutCategory() { return state().ActOutCategory; }
int& ActOutIndexDAT() { return state().ActOutIndexDAT; }
int& ActOutIndexACT() { return state().ActOutIndexACT; }

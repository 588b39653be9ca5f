/*
 * Each heart rate is kept, replaced by the last good one or blanked. First and Other share one
 * routine, Filter, which copies the raw values to the outputs, updates the state and then changes
 * the outputs as the settings ask. The state is one static struct, restarted by First and by a
 * registered reset.
 */
#include "decoders/heart_quality_filter.h"

#include "conversion/heart_rate_filter_settings.h"
#include "foundation/globals_registry.h"

namespace {

struct TQIFilterState {
    bool QIGoodSeen = false;
    uint16_t LastQIGoodHR = 0;
    bool RangeGoodSeen = false;
    uint16_t LastRangeGoodHR = 0;
};

TQIFilterState& state()
{
    static TQIFilterState s;
    return s;
}

const GlobalsRegistrar qiFilterReset("conversion", [] { state() = TQIFilterState(); });

// A higher index is worse: level 0 rejects only 3, level 1 rejects 2 and 3, level 2 rejects 1 to
// 3.
bool BadByQualityIndex(uint16_t ALevel, uint16_t AQI)
{
    switch (ALevel) {
    case 0:
        return AQI == 3;
    case 1:
        return AQI >= 2;
    case 2:
        return AQI >= 1;
    default:
        return false;
    }
}

void Filter(bool AFirst, bool ADoReconvert, uint16_t AHeartRate, uint16_t AQI, TRowValue& AHR, TRowValue& AQIOut)
{
    TQIFilterState& s = state();
    AHR = AHeartRate;
    AQIOut = AQI;
    // Done before the early return below, so First restarts the state even with the filter off.
    if (AFirst) {
        s.QIGoodSeen = false;
        s.RangeGoodSeen = false;
        s.LastQIGoodHR = AHeartRate;
        s.LastRangeGoodHR = AHeartRate;
    }
    if (!HRFilterOn() || !ADoReconvert)
        return;

    const bool inRange = HRFilterLow() <= AHeartRate && AHeartRate <= HRFilterHigh();
    const bool remove = HRFilterOutput() == 1;
    const uint16_t level = HRFilterQILevel();
    const auto removeValue = [&] {
        AHR.reset();
        AQIOut.reset();
    };

    // Limits only: the quality index plays no part (the dialog offers no
    // level above 3; any other level is taken the same way).
    if (level > 2) {
        if (remove) {
            if (!inRange)
                removeValue();
        } else if (inRange) {
            s.RangeGoodSeen = true;
            if (!AFirst)
                s.LastRangeGoodHR = AHeartRate;
        } else if (!AFirst && s.RangeGoodSeen) {
            AHR = s.LastRangeGoodHR;
        }
        return;
    }

    const bool bad = BadByQualityIndex(level, AQI);
    const uint16_t mode = HRFilterLimitMode();
    if (remove) {
        // Mode 1 removes a value only when both tests fail, mode 2 when either fails; other modes
        // go by the quality index alone.
        if ((bad && mode != 1) || (bad && mode == 1 && !inRange) || (!bad && mode == 2 && !inRange))
            removeValue();
        return;
    }
    // As the last good heart rate; the quality index stays the value's own.
    if (!bad && (mode == 0 || inRange)) {
        s.QIGoodSeen = true;
        if (!AFirst)
            s.LastQIGoodHR = AHeartRate;
    }
    if (AFirst)
        return;
    if (bad && s.QIGoodSeen && (mode != 1 || !inRange))
        AHR = s.LastQIGoodHR;
    // With limits 40 to 200 and good indexes, 70 followed by 250 is stored as 70 and 70 in mode 2;
    // in mode 0 the 250 stays and becomes the last good rate.
    if (mode == 2 && s.QIGoodSeen && !inRange)
        AHR = s.LastQIGoodHR;
}

}  // namespace

void TQIFilter::First(bool ADoReconvert, uint16_t AHeartRate, uint16_t AQualityIndex, TRowValue& AHR,
                      TRowValue& AQI)
{
    Filter(true, ADoReconvert, AHeartRate, AQualityIndex, AHR, AQI);
}

void TQIFilter::Other(bool ADoReconvert, uint16_t AHeartRate, uint16_t AQualityIndex, TRowValue& AHR,
                      TRowValue& AQI)
{
    Filter(false, ADoReconvert, AHeartRate, AQualityIndex, AHR, AQI);
}

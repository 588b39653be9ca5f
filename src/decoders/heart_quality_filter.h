#pragma once
#include <cstdint>

#include "data/data_set.h"

// The quality filter of the heart-rate decoders: value by value, whether a
// heart rate is stored as read, replaced by the last good heart rate, or
// removed (both outputs null), by the heart-rate filter settings
// (conversion/heart_rate_filter_settings.h). It acts only on a reconversion
// (ADoReconvert), so the conversion after a retrieval keeps every value.
//
// The state (the last good values) runs from one First call to the next:
// each decoder calls First for the first heart value of a pass and Other
// for every later one. One conversion runs at a time.
class TQIFilter {
public:
    // Resets the state, then filters like Other except that it never
    // replaces a value (there is no earlier good value yet).
    static void First(bool ADoReconvert, uint16_t AHeartRate, uint16_t AQualityIndex, TRowValue& AHR, TRowValue& AQI);
    static void Other(bool ADoReconvert, uint16_t AHeartRate, uint16_t AQualityIndex, TRowValue& AHR, TRowValue& AQI);
};

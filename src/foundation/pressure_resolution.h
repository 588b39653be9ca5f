#pragma once
#include <cstdint>

// Millimetres per pressure bin of the current recorder: 33 until the
// calibration report works it out from the pressure calibration range
// (PressureRangeBins, calibration.h). The logic-level conversion scales by
// it. One owner object; ResetGlobals("foundation") restores 33.
int32_t& PressureResolutionMm();

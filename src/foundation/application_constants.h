#pragma once
#include <array>

#include "foundation/general_type.h"
#include "foundation/logger_type.h"

// Per-type constants that depend on the application the code base runs as,
// and the start-up step that sets them.

// Eight charge figures per type read by the battery estimate, in thousandths
// of the battery unit (every user divides by 1000). A global: the start-up
// changes some for its application; ResetGlobals("foundation") restores
// the start values.
using TBatteryFigures = std::array<float, 8>;
std::array<TBatteryFigures, LoggerTypeCount>& BatteryEstimateFigures();
extern const std::array<TBatteryFigures, LoggerTypeCount> DefaultBatteryEstimateFigures;

// The start-up's application-dependent constants: atGastrel renames the
// Tarvo and Fenno rows; atOrbanel stores 1.5 bytes per measurement for types
// 2, 3, 4, 12, 13 and 20 and 23.0 as the first three battery figures of
// type 13; every other application keeps the start values.
void ApplyApplicationTypeConstants(TApplicationType AApplication);

#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "conversion/activity_levels.h"

// Conversion options that the per-type and per-recorder settings files keep
// and the conversion reads: the zeroing of negative or out-of-range values
// (the activity levels are in activity_levels.h). ResetGlobals("conversion")
// restores them.

// Negative conductivity values become zero (start value: on).
bool& ZeroNegativeConductivity();
// Out-of-range salinity values become zero (types 5 and 8; start value: off).
bool& ZeroOorSalinity();

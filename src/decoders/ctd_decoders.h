#pragma once
#include <cstdint>

#include "conversion/conversion_utils.h"

class TConversionPass;

// The conductivity-temperature-depth tags: kind 4 (type 5, and the logic CTD
// type 8) takes records of three 12-bit pair frames holding two
// measurements; kind 3 (type 5 with its temperature-conductivity sub-type)
// one measurement per frame. Each measurement yields the temperature-
// corrected conductivity, the salinity and the speed of sound, and a line of
// the .BCD file.

// The conductivity chain of one measurement: the raw conductivity bin
// compensated at the measured temperature (degrees Celsius), the conductivity
// and the salinity at APressureDbar (decibar). ATempOutside: that
// temperature failed its raw-value test.
TTemperatureCorrectConductivity CorrectConductivity(TConversionPass& APass, uint16_t ARawCond, double ATempCelsius,
                                                    bool ATempOutside, double APressureDbar);
// The conductivity and salinity written for a measurement: both 0 when the
// user zeroes them at a corrected bin beyond the raw-value limit (AHighEnd:
// at or above the maximum of the RID-values set; else at or below its
// minimum) or, for the stationary CTD (ALowRaw), at a raw bin below 200.
struct TWrittenConductivity {
    double Conductivity = 0;
    double Salinity = 0;
};
TWrittenConductivity ZeroedConductivity(const TTemperatureCorrectConductivity& AResult, bool AHighEnd,
                                        bool ALowRaw);
// The .BCD line of the current measurement.
void WriteBcdLine(TConversionPass& APass, const TTemperatureCorrectConductivity& AResult);

bool DecodeCTDRecord(TConversionPass& APass);
bool DecodeCTRecordKind3(TConversionPass& APass);

void InstallCtdDecoders();

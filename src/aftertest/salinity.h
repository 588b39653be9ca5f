#pragma once
#include "aftertest/curve_fit.h"

// Practical salinity (PSS-78) at zero pressure and its inverse, for turning
// the reference readings of a conductivity calibration (twice a conductivity
// ratio at T1) into conductivities at the calibration temperature T3.
// Long double throughout.

// Conductivity of standard seawater (S 35, 15 °C, 0 dbar), mS/cm.
constexpr long double StandardSeawaterConductivity = 42.914L;

// Salinity of a reading that is twice the conductivity ratio, at AT °C, cut
// to 0..100. Raises EMathError for a negative reading (no square root).
long double SalinityFromRatio(long double AReading, long double AT);

// Salinity of the ratio AR at AT (reference temperature ATref); with
// ADivideByRT the ratio is first divided by rT(AT). No limits applied.
long double PracticalSalinity(bool ADivideByRT, long double AR, long double AT, long double ATref);

// Conductivity (mS/cm) of water of salinity AS at AT, by Newton iteration on
// the ratio (at most 1001 steps, tolerance 1e-7 in salinity). Raises
// EMathError for a salinity of 0 or less, where the ratio's derivative is
// not defined, and when an iteration step leaves the formula's domain.
long double ConductivityFromSalinity(long double AS, long double AT, long double ATref);

// ADest[i] = ConductivityFromSalinity(SalinityFromRatio(ASource[i], AT1), AT3, 15).
void ConvertReferenceConductivities(const TExtendeds& ASource, TExtendeds& ADest, long double AT1,
                                    long double AT3);

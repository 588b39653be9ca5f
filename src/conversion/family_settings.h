#pragma once
#include <array>
#include <cstdint>

#include "conversion/tilt_settings.h"

// The parts of the salinity and orientation reconversion definitions that the
// conductivity, two-axis and compass conversions read: the switches of the
// conductivity chain, the user's compass range, the switch of the pitch-roll
// offsets, the fixed pitch and roll that correct an older compass, the
// declination and the load-cell offset unit. The definition dialogs edit
// them, the per-recorder settings file keeps them. One owner object;
// ResetGlobals("conversion") restores the start values below.

// "Disable temperature correction in conductivity calculation".
bool& NoConductivityTempCorrection();
// "Set Conductivity to zero when DV is OOR (low end) ".
bool& ConductivityZeroOnLowDvOor();

// The tilt definition's AngleOffsetX and AngleOffsetY added to pitch and
// roll of the two-axis recorders.
bool& AngleOffset2DOn();

// The user's compass range: X and Y of the two-axis compass, U, V, W of the
// magnetometers.
bool& CompassRangeOn();
std::array<TAxisRange, 3>& CompassRange();
// "Use Pitch & Roll  to correct Compass ": whole degrees.
bool& PitchRollCorrectsCompass();
int32_t& CompassPitchCorrection();
int32_t& CompassRollCorrection();
// Declination in degrees (east positive), added to every heading when on.
bool& DeclinationOn();
double& Declination();
// The compass dialog's heading offset is the declination: one setting under
// both names, so what the dialog stores is what the headings get.
bool& CompassOffsetOn();
double& CompassHeadingOffset();
// "Boundary Round Off" in degrees (0..45).
int32_t& CompassBoundary();
// "Use Tilt to correct Compass values " and the two heading fall-backs of
// the magnetometers (pitch or roll above 45°, acceleration outside 0.8..1.2 g).
bool& TiltCorrectsCompass();
bool& BigTiltUsesLastHeading();
bool& BigGUsesLastHeading();

// The magnetic field definition: field vector at deployment changing by
// FieldVectorRate nT per second from FieldTimeBase (seconds since the date
// origin); the magnetometers' temperature correction and the user's field
// reference instead of the recorder's (RecorderMagReference, start 52379 nT).
double& FieldVectorStart();
double& FieldVectorRate();
double& FieldTimeBase();
bool& MagTempCorrectionOn();
bool& UserMagReferenceOn();
int32_t& UserMagReference();
int32_t& RecorderMagReference();

// The light definition: circuit temperature correction off, a linear drift
// (mLux per millisecond, signed) and linear estimation outside calibration.
bool& NoLightTempCorrection();
bool& LightLinearCorrectionOn();
double& LightLinearRate();
bool& LightLinearEstimationOn();

#pragma once
#include <array>
#include <cstdint>

#include "foundation/global_types.h"

class TConversionPass;

// The older two-axis tags: the pitch-roll recorder (type 9) and the logic
// pitch-roll recorder (type 11) convert the angle sensor's X and Y words into
// pitch and roll (kind 6), the compass recorder (type 10) into a heading and
// its compass point (kind 7). Their frames are 12-bit pairs: a temperature-
// pressure frame, an angle frame, or both in one record.

// Pitch (from X) and roll (from Y) in degrees of the pass's raw axis words,
// with their raw- and unit-value tests.
void CalcPitchRoll(TConversionPass& APass, std::array<double, 2>& AResult);

struct THeading {
    int64_t Heading = 0;  // whole degrees 0..360; 1000: no direction
    int CompassPoint = 0;
};
void CalcCompass(TConversionPass& APass, THeading& AResult);

// The heading of a horizontal field (Xh, Yh) in whole degrees, before the
// declination: the quadrant rules of the compass recorders.
int64_t HeadingOfHorizontalField(double AXh, double AYh);
// A heading brought into 0..360 by one addition or subtraction of 360.
int64_t WrapHeading(int64_t AHeading);
// The heading plus the declination (rounded to whole degrees) when its
// switch is on, into 0..360.
int64_t WithDeclination(int64_t AHeading);
// Pitch and roll of a two-axis sample from its raw words (no tests, no
// conversion state): for the cases the angle rules name.
double AxisAngle(double ARaw, double ACentre, uint16_t ASpan);

bool DecodePitchRollRecord(TConversionPass& APass);
bool DecodeCompassRecord(TConversionPass& APass);

void InstallPitchRollDecoders();

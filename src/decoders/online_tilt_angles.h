#pragma once
#include <cstdint>

#include "decoders/tilt_conversion.h"

// The tilt angles of one live accelerometer sample, as the online windows of
// the tilt and stationary tilt and compass recorders show them: the formulas
// of the conversion's tilt step without its .A90 row, gravity position
// correction, pitch limit of the roll and quiescent correction. AResult's
// MgX, MgY, MgZ receive the centred raw values (AxisX, AxisY, AxisZ); the mg
// values, the raw vector length and the last vector length go to the tilt
// state (TiltLastState). The angles AResult holds on entry feed the channel
// statistics. The current recorder's type decides the axis signs.
void CalcTiltAngles(uint16_t AX, uint16_t AY, uint16_t AZ, TTiltResult& AResult);

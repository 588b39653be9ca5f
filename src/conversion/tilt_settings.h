#pragma once
#include <array>
#include <cstdint>

// The tilt reconversion definition and the magnetic field definition as the
// tilt conversion reads them: the user's own axis ranges, the external
// acceleration limit, the angle corrections and offsets, the output of
// accelerations in m/s² and the gravity change between deployment and
// retrieval. The orientation dialogs edit them; the per-type settings file
// keeps them. One owner object; ResetGlobals("conversion") restores the
// start values below.

// One axis of a user range: Mid = (Min + Max) div 2, Span = |Max - Min|.
struct TAxisRange {
    uint16_t Mid = 0;
    uint16_t Span = 0;
    uint16_t Min = 0;
    uint16_t Max = 0;
    bool operator==(const TAxisRange&) const = default;
};
// The range with Mid and Span worked out from AMin and AMax.
TAxisRange MakeAxisRange(uint16_t AMin, uint16_t AMax);

// "New Tilt Range Values": the user's axis centres replace the calibration's.
bool& TiltRangeOn();
// X, Y, Z.
std::array<TAxisRange, 3>& TiltRange();
// "External Acceleration Limit (EAL)" in mg (start: 30).
int32_t& TiltBoundary();
// "Use 90° sum correction".
bool& K90CorrectionOn();
// "Use Quiescent 2° level correction".
bool& QuiescentCorrectionOn();
// "Disable Pitch-Limit in Roll calculation".
bool& DisablePitchLimit();
// Angle offsets in degrees, added to the final angles when on.
bool& TiltOffsetOn();
double& AngleOffsetX();
double& AngleOffsetY();
double& AngleOffsetZ();
// Accelerations and the vector length in m/s² (times AccelerationGravity)
// instead of g. Start: off, 9.80665.
bool& AccelerationInMs2();
double& AccelerationGravity();
// "Use Position to correct/improve Magnetic Field calculations": the tilt
// gains follow the gravity from DeploymentGravity (m/s²) at GravityTimeBase
// (seconds since the date origin) changing by GravityRate per second.
bool& UsePositionCorrection();
double& DeploymentGravity();
double& GravityRate();
double& GravityTimeBase();

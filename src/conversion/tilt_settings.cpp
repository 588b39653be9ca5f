/*
 * Keeps the tilt and magnetic field settings in one object and gives access to its members by
 * reference. Reading and writing go through the same accessor, so a change shows in later calls at
 * once. A "conversion" reset assigns start values over the existing object: references taken
 * earlier stay valid, but the values behind them change.
 */
#include "conversion/tilt_settings.h"

#include <cstdlib>

#include "foundation/globals_registry.h"

namespace {

struct TTiltSettings {
    bool TiltRangeOn = false;
    std::array<TAxisRange, 3> TiltRange{};
    int32_t TiltBoundary = 30;
    bool K90CorrectionOn = false;
    bool QuiescentCorrectionOn = false;
    bool DisablePitchLimit = false;
    bool TiltOffsetOn = false;
    double AngleOffsetX = 0;
    double AngleOffsetY = 0;
    double AngleOffsetZ = 0;
    bool AccelerationInMs2 = false;
    double AccelerationGravity = 9.80665;
    bool UsePositionCorrection = false;
    double DeploymentGravity = 9.80665;
    double GravityRate = 0;
    double GravityTimeBase = 0;
};

TTiltSettings& settings()
{
    static TTiltSettings s;
    return s;
}

const GlobalsRegistrar tiltSettingsReset("conversion", [] { settings() = TTiltSettings(); });

}  // namespace

TAxisRange MakeAxisRange(uint16_t AMin, uint16_t AMax)
{
    TAxisRange r;
    r.Min = AMin;
    r.Max = AMax;
    // The sum is formed in int because 60000 + 65000 does not fit 16 bits, while its half, 62500,
    // does. An odd sum rounds down.
    r.Mid = static_cast<uint16_t>((static_cast<int>(AMin) + AMax) / 2);
    // Limits given in reverse order yield the same span: 500 and 200 give 300, as 200 and 500 do.
    // Min and Max themselves are not swapped.
    r.Span = static_cast<uint16_t>(std::abs(static_cast<int>(AMax) - AMin));
    return r;
}

bool& TiltRangeOn() { return settings().TiltRangeOn; }
std::array<TAxisRange, 3>& TiltRange() { return settings().TiltRange; }
int32_t& TiltBoundary() { return settings().TiltBoundary; }
bool& K90CorrectionOn() { return settings().K90CorrectionOn; }
bool& QuiescentCorrectionOn() { return settings().QuiescentCorrectionOn; }
bool& DisablePitchLimit() { return settings().DisablePitchLimit; }
bool& TiltOffsetOn() { return settings().TiltOffsetOn; }
double& AngleOffsetX() { return settings().AngleOffsetX; }
double& AngleOffsetY() { return settings().AngleOffsetY; }
double& AngleOffsetZ() { return settings().AngleOffsetZ; }
bool& AccelerationInMs2() { return settings().AccelerationInMs2; }
double& AccelerationGravity() { return settings().AccelerationGravity; }
bool& UsePositionCorrection() { return settings().UsePositionCorrection; }
double& DeploymentGravity() { return settings().DeploymentGravity; }
double& GravityRate() { return settings().GravityRate; }
double& GravityTimeBase() { return settings().GravityTimeBase; }

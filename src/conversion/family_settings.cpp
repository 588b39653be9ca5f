/*
 * Keeps the conversion settings in one object and hands out references to its fields, so a caller
 * reads and writes a setting through the same function. A registered callback puts the start
 * values back by assigning over that object. A reference kept across a reset therefore still
 * points to the live field, but its value has changed.
 */
#include "conversion/family_settings.h"

#include "foundation/globals_registry.h"

namespace {

// The initialisers here are also the reset values, since the reset copies a freshly built object.
// A field added without one would have no defined start value.
struct TFamilySettings {
    bool NoConductivityTempCorrection = false;
    bool ConductivityZeroOnLowDvOor = false;
    bool AngleOffset2DOn = false;
    bool CompassRangeOn = false;
    std::array<TAxisRange, 3> CompassRange{};
    bool PitchRollCorrectsCompass = false;
    int32_t CompassPitchCorrection = 0;
    int32_t CompassRollCorrection = 0;
    bool DeclinationOn = false;
    double Declination = 0;
    int32_t CompassBoundary = 0;
    bool TiltCorrectsCompass = false;
    bool BigTiltUsesLastHeading = false;
    bool BigGUsesLastHeading = false;
    double FieldVectorStart = 0;
    double FieldVectorRate = 0;
    double FieldTimeBase = 0;
    bool MagTempCorrectionOn = false;
    bool UserMagReferenceOn = false;
    int32_t UserMagReference = 52379;
    int32_t RecorderMagReference = 52379;
    bool NoLightTempCorrection = false;
    bool LightLinearCorrectionOn = false;
    double LightLinearRate = 0;
    bool LightLinearEstimationOn = false;
};

// The object is built on the first call, so code that runs during static initialisation can
// already use it, whatever the order of the source files.
TFamilySettings& settings()
{
    static TFamilySettings s;
    return s;
}

// Assigns into the existing object and doesn't replace it; references handed out earlier depend on
// that.
const GlobalsRegistrar familySettingsReset("conversion", [] { settings() = TFamilySettings(); });

}  // namespace

bool& NoConductivityTempCorrection() { return settings().NoConductivityTempCorrection; }
bool& ConductivityZeroOnLowDvOor() { return settings().ConductivityZeroOnLowDvOor; }
bool& AngleOffset2DOn() { return settings().AngleOffset2DOn; }
bool& CompassRangeOn() { return settings().CompassRangeOn; }
std::array<TAxisRange, 3>& CompassRange() { return settings().CompassRange; }
bool& PitchRollCorrectsCompass() { return settings().PitchRollCorrectsCompass; }
int32_t& CompassPitchCorrection() { return settings().CompassPitchCorrection; }
int32_t& CompassRollCorrection() { return settings().CompassRollCorrection; }
bool& DeclinationOn() { return settings().DeclinationOn; }
double& Declination() { return settings().Declination; }
bool& CompassOffsetOn() { return settings().DeclinationOn; }
double& CompassHeadingOffset() { return settings().Declination; }
int32_t& CompassBoundary() { return settings().CompassBoundary; }
bool& TiltCorrectsCompass() { return settings().TiltCorrectsCompass; }
bool& BigTiltUsesLastHeading() { return settings().BigTiltUsesLastHeading; }
bool& BigGUsesLastHeading() { return settings().BigGUsesLastHeading; }
double& FieldVectorStart() { return settings().FieldVectorStart; }
double& FieldVectorRate() { return settings().FieldVectorRate; }
double& FieldTimeBase() { return settings().FieldTimeBase; }
bool& MagTempCorrectionOn() { return settings().MagTempCorrectionOn; }
bool& UserMagReferenceOn() { return settings().UserMagReferenceOn; }
int32_t& UserMagReference() { return settings().UserMagReference; }
int32_t& RecorderMagReference() { return settings().RecorderMagReference; }
bool& NoLightTempCorrection() { return settings().NoLightTempCorrection; }
bool& LightLinearCorrectionOn() { return settings().LightLinearCorrectionOn; }
double& LightLinearRate() { return settings().LightLinearRate; }
bool& LightLinearEstimationOn() { return settings().LightLinearEstimationOn; }

#include "conversion/family_settings.h"

#include "foundation/globals_registry.h"

namespace {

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
};

TFamilySettings& settings()
{
    static TFamilySettings s;
    return s;
}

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

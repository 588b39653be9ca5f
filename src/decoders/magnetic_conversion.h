#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/out_of_range.h"

// The magnetometer samples of the compass-tilt and magnetic tags: axis words
// into offsets from the axis centres, normalized field components, the
// tilt-compensated horizontal field, heading, compass point and
// inclination, and the integers the .MNR, .MHN and .BMD lines carry.

// A heading near north snaps to 0 or 360, whichever side the previous
// heading was on, so a track drifting across north does not flip between
// 1 and 359. The result is also stored into ALastHeading.
int64_t SnapNorth(int64_t& ALastHeading, uint16_t ABoundary, int64_t AHeading);

// The signed axis words of the newer magnetic tags as the offset-binary
// values the calibration centres are given in: 0xF000 (the sensor's
// overflow mark) is 0, any other word abs(s + 2048) of its signed value s.
uint16_t SignedAxisToOffsetBinary(uint16_t AWord);

// One sample's axes after the centres: dX, dY, dZ with the sign rules of the
// firmware, the gains 2 / span and the centre corrections (Round(corrected
// centre) - centre; 0 without temperature correction).
struct TMagneticAxes {
    std::array<double, 3> D{};
    std::array<double, 3> Gain{};
    std::array<int, 3> CentreCorrection{};
};

// AWords: MX, MY, MZ as read. ASignedAxes: type 17 and type 16 above
// firmware 4 (their words go through SignedAxisToOffsetBinary below
// firmware 8). ACentres: the centres in use (user range or calibration);
// ACorrectedCentres: the same corrected to the sample's temperature, or the
// centres themselves without that correction. A span of 0 counts as 1.
TMagneticAxes MagneticAxes(const std::array<uint16_t, 3>& AWords, bool ASignedAxes, int AFirmware,
                           const std::array<uint16_t, 3>& ACentres, const std::array<double, 3>& ACorrectedCentres,
                           const std::array<uint16_t, 3>& ASpans);

// The settings one heading reads.
struct TMagneticHeadingSettings {
    bool TiltCorrectsCompass = false;
    bool BigTiltUsesLastHeading = false;  // pitch or roll beyond 45°
    bool BigGUsesLastHeading = false;     // vector length outside 0.8 g .. 1.2 g
    bool HoldsApply = false;              // types 16 and 17 only
    uint16_t CompassBoundary = 0;         // 0..45°
    double Gravity = 1;                   // g in the unit of the vector length
};

struct TMagneticResult {
    double Hx = 0, Hy = 0, Hz = 0;  // normalized components (after the tilt sign rules)
    double Xh = 0, Yh = 0;          // horizontal components
    double Total = 0;               // total field
    std::array<double, 3> Field{};  // X, Y, Z field
    int64_t Heading = 0;            // whole degrees; -1: none known yet
    int CompassPoint = 0;
    int Inclination = 0;            // whole degrees, negative when Hz < 0
    QString InclinationText;
    // The integers of the output lines.
    int64_t Gn = 0, Gr = 0;
    std::array<int64_t, 3> Normalized{};  // Xn, Yn, Zn
    std::array<int64_t, 3> Raw{};         // Xr, Yr, Zr
    int64_t Horizontal = 0, Xhn = 0, Yhn = 0;
};

// The tilt-compensated field and heading of one sample.
// AAxes: the offsets and gains; AHz: when set (the two-axis tag), the Z
// component to use instead of dZ x gainZ. AFactor: the position factor
// (1 without position correction); AReference: the field vector reference
// in nT. AMg: the last accelerometer sample's X, Y, Z in mg;
// AVectorLength: its vector length (the unit of ASettings.Gravity).
// ALastHeading: the last heading of the pass (-1: none), updated.
// The declination and the compass points come from their settings.
TMagneticResult MagneticHeading(const TMagneticAxes& AAxes, const double* AHz, double AFactor, double AReference,
                                const std::array<double, 3>& AMg, double AVectorLength,
                                const TMagneticHeadingSettings& ASettings, int64_t& ALastHeading);

// ---- The conversion of one magnetometer sample inside a pass

class TConversionPass;
struct TTiltResult;

// One converted sample with the words as used (signed words already turned
// into offset binary), the offsets and the result the rows and lines take.
struct TMagneticSample {
    std::array<uint16_t, 3> Words{};
    TMagneticAxes Axes;
    TMagneticResult Result;
};

// The position factor of the field: 1 while the field definition has no
// deployment time, else the field vector at the measurement's time over the
// recorder's reference.
double MagneticFieldFactor();

// A magnetometer centre moved to the measurement's temperature AT (°C)
// with the set's coefficients (degree 5) and reference temperature
// ATref; limited to 0..65535.
double TemperatureCorrectAxis(double ABin, const THC& ACoefficients, double ATref, double AT);

// The three-axis sample of the magnetic tags (types 16 and 17).
const TMagneticSample& ConvertMagneticRecord(TConversionPass& APass, uint16_t AMX, uint16_t AMY, uint16_t AMZ);
// The two-axis sample of the compass-tilt tag (type 15); ATilt: the
// accelerometer sample of the same record (its Z angle decides the sign
// of the vertical component).
const TMagneticSample& ConvertCompassTiltRecord(TConversionPass& APass, uint16_t AMX, uint16_t AMY,
                                                const TTiltResult& ATilt);
// The last sample of the pass (line values a temperature-only record of
// type 15 writes again).
const TMagneticSample& LastMagneticSample();
// The start of a pass: no heading known, no sample yet.
void ResetMagneticConversion();

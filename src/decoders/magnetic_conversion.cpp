#include "decoders/magnetic_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "conversion/formulas.h"
#include "decoders/pitch_roll_decoders.h"
#include "foundation/global_variables.h"

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;

// Round as the data files always have: halves to even.
int64_t RoundHalfEven(double AValue)
{
    return static_cast<int64_t>(std::nearbyint(AValue));
}

}  // namespace

int64_t SnapNorth(int64_t& ALastHeading, uint16_t ABoundary, int64_t AHeading)
{
    int64_t w = AHeading;
    if (w > 360)
        w -= 360;
    else if (w < 0)
        w += 360;
    if (!(w > ABoundary && w < 360 - static_cast<int64_t>(ABoundary)))
        w = ALastHeading >= 180 ? 360 : 0;
    ALastHeading = w;
    return w;
}

uint16_t SignedAxisToOffsetBinary(uint16_t AWord)
{
    if (AWord == 0xF000)
        return 0;
    const int s = static_cast<int16_t>(AWord);
    return static_cast<uint16_t>(std::abs(s + 2048));
}

TMagneticAxes MagneticAxes(const std::array<uint16_t, 3>& AWords, bool ASignedAxes, int AFirmware,
                           const std::array<uint16_t, 3>& ACentres, const std::array<double, 3>& ACorrectedCentres,
                           const std::array<uint16_t, 3>& ASpans)
{
    TMagneticAxes r;
    for (size_t k = 0; k < 3; ++k) {
        const uint16_t word = ASignedAxes && AFirmware < 8 ? SignedAxisToOffsetBinary(AWords[k]) : AWords[k];
        r.D[k] = word - ACorrectedCentres[k];
        r.CentreCorrection[k] = static_cast<int>(RoundHalfEven(ACorrectedCentres[k]) - ACentres[k]);
        r.Gain[k] = 2.0 / std::max<uint16_t>(ASpans[k], 1);
    }
    if (AFirmware < 8)
        r.D[2] = -r.D[2];
    r.D[1] = -r.D[1];
    return r;
}

TMagneticResult MagneticHeading(const TMagneticAxes& AAxes, const double* AHz, double AFactor, double AReference,
                                const std::array<double, 3>& AMg, double AVectorLength,
                                const TMagneticHeadingSettings& ASettings, int64_t& ALastHeading)
{
    TMagneticResult m;
    double hx = AAxes.D[0] * AAxes.Gain[0];
    double hy = AAxes.D[1] * AAxes.Gain[1];
    double hz = AHz ? *AHz : AAxes.D[2] * AAxes.Gain[2];
    const double h = std::sqrt(hx * hx + hy * hy + hz * hz);
    m.Gn = RoundHalfEven(1000 * h);
    m.Gr = RoundHalfEven(std::sqrt(AAxes.D[0] * AAxes.D[0] + AAxes.D[1] * AAxes.D[1] + AAxes.D[2] * AAxes.D[2]));
    m.Normalized = {RoundHalfEven(1000 * hx), RoundHalfEven(1000 * hy), RoundHalfEven(1000 * hz)};
    m.Raw = {RoundHalfEven(AAxes.D[0]), RoundHalfEven(AAxes.D[1]), RoundHalfEven(AAxes.D[2])};
    const double scale = AFactor * AReference;
    m.Total = scale * h;
    m.Field = {scale * hx, scale * hy, scale * hz};

    // Tilt of the last accelerometer sample; upside down the Y and Z axes
    // of the magnetometer point the other way.
    const double xmg = AMg[0], ymg = AMg[1], zmg = AMg[2];
    double r = std::atan2(-ymg, zmg);
    double p = std::atan2(-xmg, std::sqrt(ymg * ymg + zmg * zmg));
    if (zmg < 0) {
        hz = -hz;
        hy = -hy;
    }
    double xh = hx, yh = hy;
    if (ASettings.TiltCorrectsCompass) {
        if (zmg < 0) {
            r = -r;
            p = -p;
            hz = -hz;
        }
        xh = hx * std::cos(p) + hy * std::sin(r) * std::sin(p) - hz * std::cos(r) * std::sin(p);
        yh = hy * std::cos(r) + hz * std::sin(r);
    }
    m.Hx = hx;
    m.Hy = hy;
    m.Hz = hz;
    m.Xh = xh;
    m.Yh = yh;
    const double horizontal = std::sqrt(xh * xh + yh * yh);
    m.Horizontal = RoundHalfEven(1000 * horizontal);
    m.Xhn = RoundHalfEven(1000 * xh);
    m.Yhn = RoundHalfEven(1000 * yh);
    double inclination = 0;
    if (h != 0 && h >= horizontal)
        inclination = std::acos(horizontal / h) * DegreesPerRadian;
    m.Inclination = static_cast<int>(RoundHalfEven(inclination));
    if (hz < 0)
        m.Inclination = -m.Inclination;
    m.InclinationText = QString::number(m.Inclination);

    int64_t heading = WithDeclination(HeadingOfHorizontalField(xh, yh));
    if (ASettings.HoldsApply && ASettings.TiltCorrectsCompass) {
        const double limit = 45 / DegreesPerRadian;
        if (ASettings.BigTiltUsesLastHeading && (std::abs(p) > limit || std::abs(r) > limit) && ALastHeading != -1)
            heading = ALastHeading;
        if (ASettings.BigGUsesLastHeading) {
            // Above 1.2 g the last heading holds even before there is one:
            // a sample that far off gravity gives no direction at all.
            if (AVectorLength > 1.2 * ASettings.Gravity)
                heading = ALastHeading;
            else if (AVectorLength < 0.8 * ASettings.Gravity && ALastHeading != -1)
                heading = ALastHeading;
        }
    }
    if (ALastHeading != -1)
        heading = SnapNorth(ALastHeading, ASettings.CompassBoundary, heading);
    else
        ALastHeading = heading;
    m.Heading = heading;
    m.CompassPoint = RoundToCompassPoint(CompassUnits().FType, heading);
    return m;
}

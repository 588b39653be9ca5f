/*
 * Turns magnetometer axis words into a tilt-compensated heading, an inclination and field
 * components. A pass starts with ResetMagneticConversion; then ConvertMagneticRecord or
 * ConvertCompassTiltRecord picks centres and spans, lets MagneticAxes form offsets and gains, and
 * hands these to MagneticHeading. The last sample and last heading live in one static state, and
 * snapping and holding use that heading, so records have to be converted in recorded order. The
 * tilt is read from TiltLast, so a record's accelerometer words must be converted before its
 * magnetometer words.
 */
#include "decoders/magnetic_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/conversion_utils.h"
#include "conversion/family_settings.h"
#include "conversion/formulas.h"
#include "conversion/pass_state.h"
#include "conversion/tilt_settings.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "link/identity_flags.h"
#include "decoders/pitch_roll_decoders.h"
#include "foundation/global_variables.h"

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;

// Round as the data files always have: halves to even.
int64_t RoundHalfEven(double AValue)
{
    // nearbyint follows the current rounding mode, by default half to even: 2.5 gives 2, 3.5 gives
    // 4.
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
    // Inside the boundary the previous heading picks the side. With boundary 5 and heading 358, a
    // last heading of 350 gives 360 and one of 3 gives 0. Even with boundary 0, an exact 0 or 360
    // moves to the previous side.
    if (!(w > ABoundary && w < 360 - static_cast<int64_t>(ABoundary)))
        w = ALastHeading >= 180 ? 360 : 0;
    ALastHeading = w;
    return w;
}

uint16_t SignedAxisToOffsetBinary(uint16_t AWord)
{
    // As a signed number 0xF000 is -4096, which the formula below would turn into 2048, the same
    // result as word 0, so it has to be caught first.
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
        // The offset uses the fractional centre and only CentreCorrection is rounded: a centre of
        // 2048 corrected to 2051.6 is subtracted as 2051.6 and reported as 4.
        r.D[k] = word - ACorrectedCentres[k];
        r.CentreCorrection[k] = static_cast<int>(RoundHalfEven(ACorrectedCentres[k]) - ACentres[k]);
        r.Gain[k] = 2.0 / std::max<uint16_t>(ASpans[k], 1);
    }
    // The signs change after the centres are subtracted, so the offset is mirrored about its
    // centre. Y is turned for every firmware.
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
    // The integers and Field are taken before the tilt block changes the signs of hy and hz; Hx,
    // Hy and Hz are stored after it, so the two sets can differ in sign.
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
    // Roll covers ±180°, while pitch stays within ±90° because its second argument is a root.
    // Level, with X and Y at 0 and Z at 1000, both are 0 and hx and hy pass through unchanged.
    double r = std::atan2(-ymg, zmg);
    double p = std::atan2(-xmg, std::sqrt(ymg * ymg + zmg * zmg));
    if (zmg < 0) {
        hz = -hz;
        hy = -hy;
    }
    double xh = hx, yh = hy;
    if (ASettings.TiltCorrectsCompass) {
        // This second turn of hz undoes the first, so with tilt correction only hy stays turned;
        // without it both stay turned. The sign of hz left here also becomes the sign of the
        // inclination.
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
    // The first test prevents a division by zero, the second a ratio that rounding pushed above 1,
    // for which acos gives NaN; the inclination is then 0. With h 1 and horizontal 0.5 the angle
    // is 60°, or -60° for negative hz.
    if (h != 0 && h >= horizontal)
        inclination = std::acos(horizontal / h) * DegreesPerRadian;
    m.Inclination = static_cast<int>(RoundHalfEven(inclination));
    if (hz < 0)
        m.Inclination = -m.Inclination;
    m.InclinationText = QString::number(m.Inclination);

    int64_t heading = WithDeclination(HeadingOfHorizontalField(xh, yh));
    if (ASettings.HoldsApply && ASettings.TiltCorrectsCompass) {
        // r and p are in radians, so the limit is about 0.785. An upside-down sample has a roll
        // beyond 90° and so counts as a big tilt.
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
    // The first heading is stored unsnapped, since there is no previous side to choose. If the
    // hold above 1.2 g has returned -1, this stores -1 again and the next sample is still treated
    // as the first.
    if (ALastHeading != -1)
        heading = SnapNorth(ALastHeading, ASettings.CompassBoundary, heading);
    else
        ALastHeading = heading;
    m.Heading = heading;
    m.CompassPoint = RoundToCompassPoint(CompassUnits().FType, heading);
    return m;
}

// ---- Inside a pass

namespace {

struct TMagnetometerState {
    int64_t LastHeading = -1;
    TMagneticSample Last;
};

// One instance serves all passes, so a sample reference handed out earlier shows the new values
// after the next conversion.
TMagnetometerState& magnetometer()
{
    static TMagnetometerState s;
    return s;
}

// The centres and spans in use: the user's compass range or the
// calibration's.
void CentresAndSpans(std::array<uint16_t, 3>& ACentres, std::array<uint16_t, 3>& ASpans)
{
    for (size_t k = 0; k < 3; ++k) {
        if (CompassRangeOn()) {
            ACentres[k] = CompassRange()[k].Mid;
            ASpans[k] = CompassRange()[k].Span;
        } else {
            ACentres[k] = MagAxisCentre()[k];
            ASpans[k] = MagAxisSpan()[k];
        }
    }
}

// The centres at the measurement's temperature, when that correction is on
// and applies to the recorder (type 17, type 16 of the new format); left
// as they are when the temperature is outside its calibration range and
// the user wants no correction there.
std::array<double, 3> CorrectedCentres(TConversionPass& P, const std::array<uint16_t, 3>& ACentres)
{
    std::array<double, 3> corrected{double(ACentres[0]), double(ACentres[1]), double(ACentres[2])};
    const bool applies = P.Type == TavikGeoMagNr || (P.Type == TavikMagneticNr && MagneticNewFormat());
    if (!MagTempCorrectionOn() || !applies)
        return corrected;
    if (P.S.TempDvFlag && NoTempCorrectionOutsideCalRange())
        return corrected;
    // TempCelsiusCopy has to hold this record's temperature by now, or the centres are moved for
    // another one.
    for (size_t k = 0; k < 3; ++k)
        corrected[k] = TemperatureCorrectAxis(ACentres[k], MagneticConstants()[k], MagneticTref()[k],
                                              P.S.TempCelsiusCopy);
    return corrected;
}

TMagneticHeadingSettings HeadingSettings(TConversionPass& P)
{
    TMagneticHeadingSettings s;
    s.TiltCorrectsCompass = TiltCorrectsCompass();
    s.BigTiltUsesLastHeading = BigTiltUsesLastHeading();
    s.BigGUsesLastHeading = BigGUsesLastHeading();
    s.HoldsApply = P.Type == TavikMagneticNr || P.Type == TavikGeoMagNr;
    // The clamp comes before the cast, because a negative setting would wrap to a large unsigned
    // number. At 45, SnapNorth still lets 46..314 through.
    s.CompassBoundary = static_cast<uint16_t>(std::clamp(CompassBoundary(), 0, 45));
    // The vector length is in m/s² with that output option, in g otherwise.
    s.Gravity = AccelerationInMs2() ? AccelerationGravity() : 1.0;
    return s;
}

double FieldReference()
{
    return UserMagReferenceOn() ? UserMagReference() : RecorderMagReference();
}

const TMagneticSample& FinishSample(TMagneticSample& ASample)
{
    const TMagneticResult& m = ASample.Result;
    AddChannelStatistics(5, ASample.Words[2], m.Inclination);
    AddChannelStatistics(6, ASample.Words[0], static_cast<double>(m.Heading));
    AddChannelStatistics(7, ASample.Words[1], m.CompassPoint);
    return ASample;
}

}  // namespace

double MagneticFieldFactor()
{
    // A field definition never saved leaves the deployment time at its
    // start value (1.0, or 0 in a settings file without the key): no
    // correction then, rather than a field scaled to nothing.
    const double t0 = FieldTimeBase();
    if (t0 == 1.0 || t0 == 0.0)
        return 1.0;
    const double reference = RecorderMagReference() != 0 ? RecorderMagReference() : 1.0;
    // The measurement time is in days and becomes seconds to match t0. One day after t0, a rate of
    // 0.001 and a start of 49000 give 49086.4; over a reference of 50000 that is about 0.98.
    return ((CurMeasDateTime() * 86400.0 - t0) * FieldVectorRate() + FieldVectorStart()) / reference;
}

double TemperatureCorrectAxis(double ABin, const THC& ACoefficients, double ATref, double AT)
{
    return std::clamp(TUtilConv::TemperatureCorrectRawValue(ATref, ABin, AT, ACoefficients, 5), 0.0, 65535.0);
}

const TMagneticSample& ConvertMagneticRecord(TConversionPass& P, uint16_t AMX, uint16_t AMY, uint16_t AMZ)
{
    TMagnetometerState& st = magnetometer();
    TMagneticSample& sample = st.Last;
    const bool signedAxes = P.Type == TavikGeoMagNr || (P.Type == TavikMagneticNr && P.Firmware > 4);
    sample.Words = {AMX, AMY, AMZ};
    if (signedAxes && P.Firmware < 8)
        for (uint16_t& w : sample.Words)
            w = SignedAxisToOffsetBinary(w);
    std::array<uint16_t, 3> centres{}, spans{};
    CentresAndSpans(centres, spans);
    const std::array<double, 3> corrected = CorrectedCentres(P, centres);
    // The words are already offset binary: no second conversion.
    sample.Axes = MagneticAxes(sample.Words, false, P.Firmware, centres, corrected, spans);
    const double f = UsePositionCorrection() ? MagneticFieldFactor() : 1.0;
    const TTiltLast& tilt = TiltLast();
    const std::array<double, 3> mg{double(tilt.XMg), double(tilt.YMg), double(tilt.ZMg)};
    sample.Result =
        MagneticHeading(sample.Axes, nullptr, f, FieldReference(), mg, tilt.VectorLength, HeadingSettings(P),
                        st.LastHeading);
    // The VorAvi's own axis polynomials give the field components, unless
    // the user's reference replaces the recorder's calibration.
    if (P.Type == TavikGeoMagNr && !UserMagReferenceOn()) {
        double sum = 0;
        for (size_t k = 0; k < 3; ++k) {
            // The centre's shift is taken off the word instead: a centre of 2048 corrected to
            // 2051.5 turns word 2100 into 2096.5.
            const double bin = sample.Words[k] - (corrected[k] - centres[k]);
            const double v = EvaluatePolynomial(GeoMagConstants()[k], 5, bin);
            sample.Result.Field[k] = v;
            sum += v * v;
        }
        // Only Field and Total are replaced; heading, inclination and the normalized values still
        // come from the gains.
        sample.Result.Total = std::sqrt(sum);
    }
    return FinishSample(sample);
}

const TMagneticSample& ConvertCompassTiltRecord(TConversionPass& P, uint16_t AMX, uint16_t AMY,
                                                const TTiltResult& ATilt)
{
    TMagnetometerState& st = magnetometer();
    TMagneticSample& sample = st.Last;
    // No third axis: the vertical component follows from a unit field.
    sample.Words = {AMX, AMY, 1};
    std::array<uint16_t, 3> centres{}, spans{};
    CentresAndSpans(centres, spans);
    const std::array<double, 3> corrected{double(centres[0]), double(centres[1]), double(centres[2])};
    sample.Axes = MagneticAxes(sample.Words, false, P.Firmware, centres, corrected, spans);
    const double f = UsePositionCorrection() ? MagneticFieldFactor() : 1.0;
    const double hx = sample.Axes.D[0] * sample.Axes.Gain[0];
    const double hy = sample.Axes.D[1] * sample.Axes.Gain[1];
    // With f at 1, hx 0.6 and hy 0 give hz 0.8. When the horizontal part alone exceeds f the
    // difference is negative, and abs keeps the root from becoming NaN.
    double hz = std::sqrt(std::abs(f - (hx * hx + hy * hy)));
    if (ATilt.AngleZ < -15)
        hz = -hz;
    const TTiltLast& tilt = TiltLast();
    const std::array<double, 3> mg{double(tilt.XMg), double(tilt.YMg), double(tilt.ZMg)};
    sample.Result = MagneticHeading(sample.Axes, &hz, f, FieldReference(), mg, tilt.VectorLength, HeadingSettings(P),
                                    st.LastHeading);
    return FinishSample(sample);
}

const TMagneticSample& LastMagneticSample()
{
    return magnetometer().Last;
}

void ResetMagneticConversion()
{
    // A heading left from an earlier pass would otherwise decide the first snap or be held as the
    // current one.
    magnetometer() = TMagnetometerState();
}

/*
 * Turns raw recorder readings into temperature, pressure, depth and salinity, and formats the
 * results as text. A reading is first tested as a raw value, then goes through calibration
 * polynomials and the optional offset, is tested again in its physical unit and only then
 * converted to the display unit. Constants, units and switches come from shared global settings,
 * so they must be loaded before a conversion. The pass object carries the estimation lines, the
 * elapsed time and the counts of estimated values. For recorders with an inner temperature, that
 * value is worked out first because it corrects the other two raw readings.
 */
#include "conversion/formulas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "conversion/calibration_loading.h"
#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/text_util.h"

namespace {

// In psi, so it has to be subtracted before the division by PsiPerBar.
constexpr double AtmospherePsi = 14.69595;

// In the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int64_t RoundHalfEven(double x)
{
    return static_cast<int64_t>(std::nearbyint(x));
}

uint8_t DecimalMode()
{
    return DatFormatOptions().DecimalPointMode;
}

// Both "disable" switches of the inner temperature correction only exist for
// type 26; every other type works as if they were on.
bool InnerTempCorrectionOff(bool ASetting)
{
    return ASetting || CurrentLogger().TypeNr() != PelluneESnr;
}

// Temperature of the Pt1000 element: raw T through ohms to degrees Celsius.
// Returns degrees Celsius; AUnitValue gets the output unit.
double ConvertPt1000Temperature(double ACorrectedRawT, double& AT2ohm, TOOR& AOOR, bool AOffsetAdjust,
                                uint8_t& AUvCode, double& AUnitValue)
{
    AT2ohm = EvaluatePolynomial(T2ohmConstants(), 3, ACorrectedRawT);
    double t = EvaluatePolynomial(TempConstants(), 3, AT2ohm);
    if (AOffsetAdjust)
        t -= TemperatureOffset().FValue;
    // The limits are tested in degrees Celsius, before the unit conversion. During an online
    // measurement the test is skipped and the code is set to in range.
    AUvCode = OnlineMeasurementActive() ? OorInRange : TestTemperatureUvOOR(t, AOOR.UV);
    AUnitValue = TempUnits().FType == eFahrenheit ? CelsiusToFahrenheit(t) : t;
    return t;
}

// Pressure of the Paine sensor from its voltage V at temperature F (degrees
// Fahrenheit), through bar to the output unit.
void ConvertPaineDepth(TFormulaPass& APass, double F, double V, bool AIsReconvert, bool AOffsetAdjust, TOOR& AOOR,
                       TTDTiResult& AResult)
{
    // The nine constants form three groups, each with its highest power of F first. The groups
    // give the factors of V squared, V and 1, so the sensor curve is rebuilt for each temperature.
    const THC& c = PressConstants();
    const double a = c[2] + c[1] * F + c[0] * F * F;
    const double b = c[5] + c[4] * F + c[3] * F * F;
    const double cc = c[8] + c[7] * F + c[6] * F * F;
    double psi = cc + b * V + a * V * V;
    if (AtmCorrectionOn())
        psi -= AtmospherePsi;
    double p = psi / PsiPerBar;

    const int32_t serial = CurrentLogger().SerialNumber();
    double correction = 0;
    // Serial numbers 1 to 3 and 5 get no unit correction. The polynomial is evaluated at the
    // uncorrected pressure and its result is then added.
    if ((serial == 4 || serial >= 6) && UnitBarCorrectionOn()) {
        correction = EvaluateDoublePolynomial(PcorConstants(), 1, p);
        p += correction;
    }
    // Both values are stored before the user's offset and the linear drift are applied, so they
    // hold the unit correction alone.
    AResult.UnitBarCorrection = correction;
    AResult.CorrectedPressure = p;

    if (AOffsetAdjust)
        p -= PressureOffset().FValue;
    // The drift grows with the time since the start of the pass: a rate of 0.00001 bar per second
    // gives 0.036 bar after 3600 seconds.
    if (PressureLinearCorrectionOn())
        p += static_cast<double>(APass.ElapsedSeconds) * PressureLinearRate();

    TTemperatureCorrectPressure& r = AResult.Pressure;
    r.PECo2 = p;
    // One bar is ten decibars.
    r.Pd = p * 10;

    const bool online = OnlineMeasurementActive();
    const TPressure unit = PressureUnits().FType;
    double value;
    if (unit == eMeter || unit == eFthm) {
        double depth;
        // The user's gravity takes precedence over the latitude, and both count only on
        // reconversion. The latitude formula works without the seawater factor, which belongs to
        // the two linear branches.
        if (AIsReconvert && UserGravityOn()) {
            depth = p * UserMetresPerBar();
            if (SeawaterDensityOn())
                depth *= SeawaterDensityFactor;
        } else if (AIsReconvert && LatitudeDepthOn()) {
            depth = TUtilConv::PressureToDepthUnesco(p, DepthLatitude());
        } else {
            depth = p * MetresPerBar;
            if (SeawaterDensityOn())
                depth *= SeawaterDensityFactor;
        }
        // The limits are tested in metres even when the output is in fathoms; the pressure branch
        // likewise tests in bar even for psi output.
        r.POOR_UV = online ? OorInRange : TestDepthUvOOR(depth, AOOR.UV);
        r.meters = depth;
        value = unit == eFthm ? depth / MetresPerFathom : depth;
    } else {
        r.POOR_UV = online ? OorInRange : TestPressureUvOOR(p, AOOR.UV);
        value = unit == ePSI ? psi : p;
    }
    // Only the output value is raised to zero. PECo2, Pd and meters keep their sign, and the range
    // code has already been set.
    if (NegativeToZero() && value < 0)
        value = 0;
    r.PR = value;
    r.PressureUnit = value;
}

}  // namespace

bool FixedReferenceApplies(bool AIsReconvert)
{
    return AIsReconvert && PressureSensorTypes[CurrentLogger().TypeNr()] && FixedCorrectionTemperatureOn();
}

// Tests the raw value, converts it to degrees Celsius and fills the result in both Celsius and the
// display unit. AOOR is updated by the caller's reference, so a caller that must keep its own
// state has to pass a copy.
TTempResult ConvertRawTemperature(TFormulaPass& APass, uint16_t ARaw, bool AFixedReference, TOOR& AOOR,
                                  bool AOffsetAdjust, bool ALinearEstimation)
{
    TTempResult r;
    const bool online = OnlineMeasurementActive();
    const bool freeze = CurrentLogger().IsPelluneRoderFreeze();

    r.DvCode = online ? OorInRange : TestTemperatureDvOOR(ARaw, APass.DvOORDetectionMethod, AOOR.DV);
    r.DvOutside = r.DvCode != 0;

    double t;
    // Only a reading with a positive range code is estimated. The line takes the raw value
    // directly: slope 0.02 and intercept -40 turn 4095 into 41.9 degrees. The count tells how many
    // values of the pass were estimated.
    if (ALinearEstimation && r.DvCode > 0) {
        r.Raw = ARaw;
        r.Bin = ARaw;
        t = ARaw * APass.TempEstimationSlope + APass.TempEstimationIntercept;
        ++APass.TempEstimationCount;
    } else {
        r.Raw = r.DvCode > 0 ? AOOR.DV.TC : ARaw;
        r.Bin = r.Raw;
        // For this recorder the raw value first passes through the pressure constants, and the
        // result feeds the temperature polynomial. Its unit-value test is skipped below.
        if (freeze)
            r.Bin = EvaluatePolynomial(PressConstants(), 2, r.Bin);
        t = EvaluatePolynomial(TempConstants(), 5, r.Bin);
    }

    if (AOffsetAdjust)
        t -= TemperatureOffset().FValue;

    r.UvCode = online || freeze ? OorInRange : TestTemperatureUvOOR(t, AOOR.UV);

    // Taken before the Fahrenheit conversion, because the compensation works in Celsius. A fixed
    // reference replaces only this value; the measured temperature is still reported.
    r.CompensationT = AFixedReference ? FixedCorrectionTemperature() : t;
    r.Celsius = t;
    r.CelsiusCopy = t;
    r.CelsiusDouble = t;
    if (TempUnits().FType == eFahrenheit)
        t = CelsiusToFahrenheit(t);
    r.UnitValue = t;
    r.Value = t;
    return r;
}

// Returns the display unit, while ACompensationT is always in Celsius. Callers must use the latter
// for further corrections.
double ConvertInnerTemperature(TFormulaPass& APass, uint16_t ARaw, double& ACompensationT, const THC& AConstants,
                               bool AFixedReference, TOOR& AOOR, uint8_t& ADvCode, uint8_t& AUvCode,
                               bool AOffsetAdjust, bool ALinearEstimation)
{
    const bool online = OnlineMeasurementActive();
    ADvCode = online ? OorInRange : TestTiDvOOR(ARaw, APass.DvOORDetectionMethod, AOOR.DV);

    double ti;
    if (ALinearEstimation && ADvCode > 0) {
        // The line is fitted through (bin, temperature) points: it gives the
        // temperature itself.
        ti = ARaw * APass.TiEstimationSlope + APass.TiEstimationIntercept;
        ++APass.TiEstimationCount;
    } else {
        const double x = ADvCode > 0 ? AOOR.DV.TC : ARaw;
        ti = EvaluatePolynomial(AConstants, 5, x);
    }
    if (AOffsetAdjust)
        ti -= InnerTempOffset().FValue;
    ACompensationT = AFixedReference ? FixedCorrectionTemperature() : ti;
    // Tests the measured temperature, even when a fixed reference has replaced the compensation
    // value.
    AUvCode = online ? OorInRange : TestTiUvOOR(ti, AOOR.UV);
    return InnerTempUnits().FType == eFahrenheit ? CelsiusToFahrenheit(ti) : ti;
}

// Temperature has to come first: its compensation value and its raw range result both go into the
// pressure correction.
TTempPressResult ConvertTemperaturePressure(TFormulaPass& APass, uint16_t ARawT, uint16_t ARawP, bool AFixedReference,
                                            int AIndex, bool AIsReconvert, TOOR& AOORTemp, TOOR& AOORPress,
                                            bool AOffsetAdjustTemp, bool AOffsetAdjustPress, bool ALinearEstimation)
{
    TTempPressResult r;
    r.Temperature = ConvertRawTemperature(APass, ARawT, AFixedReference, AOORTemp, AOffsetAdjustTemp, ALinearEstimation);
    // The raw reference value of the pressure calibration goes through the same polynomial as a
    // reading, so both temperatures compared below are in Celsius. The user's offset is not
    // applied to it.
    const double calibrationT = EvaluatePolynomial(TempConstants(), 5, PressTrefConstants()[0]);
    const double measuredT = TUtilConv::GetTemperatureReference(r.Temperature.CompensationT, AIndex, FreezeStepOn());
    r.Pressure = TUtilConv::TemperatureCorrectPressure(APass, ARawP, calibrationT, measuredT, r.Temperature.DvOutside,
                                                       PressTrefConstants(), PressConstants(), AIsReconvert,
                                                       AOffsetAdjustPress, AOORPress);
    // The sign is dropped before rounding, and the clamp keeps the cast from wrapping: -12.6 is
    // stored as 13 and 70000 as 65535.
    r.TempBin = static_cast<uint16_t>(std::clamp<int64_t>(RoundHalfEven(std::fabs(r.Temperature.Bin)), 0, 65535));
    r.RawTemp = ARawT;
    r.RawPress = ARawP;
    r.Ptc = r.Pressure.Ptc;
    r.PCorDiff = r.Pressure.PCorDiff;
    r.POOR_DV = r.Pressure.POOR_DV;
    return r;
}

// The order is fixed by the data: the inner temperature and the reference correct both raw values,
// the corrected temperature then gives the Pt1000 result, and that normally sets the temperature
// for the pressure curve.
TTDTiResult ConvertTDTiMeasurement(TFormulaPass& APass, uint16_t ARawTi, uint16_t ARawT, uint16_t ARawP,
                                   TOOR& AOORTemp, TOOR& AOORPress, TOOR& AOORTi, bool AIsReconvert,
                                   bool AOffsetAdjustTemp, bool AOffsetAdjustPress, bool AOffsetAdjustTi,
                                   bool ALinearEstimationTi)
{
    TTDTiResult r;
    const bool gt = CurrentLogger().TypeNr() == PelluneGTnr;

    r.Ti = ConvertInnerTemperature(APass, ARawTi, r.TiCompensation, StationaryTempConstants(),
                                   FixedReferenceApplies(AIsReconvert), AOORTi, r.TiDvCode, r.TiUvCode, AOffsetAdjustTi,
                                   ALinearEstimationTi);

    // The reference of the raw corrections. Its raw-value test is the
    // temperature's; its unit value is not the measured temperature (that
    // comes from the Pt1000 chain below), so it must not be counted as one.
    TOOR referenceOOR = AOORTemp;
    // Runs without fixed reference and without estimation, so it leaves the pass's estimation
    // count alone.
    const TTempResult reference = ConvertRawTemperature(APass, ARawT, false, referenceOOR, AOffsetAdjustTemp, false);
    AOORTemp.DV = referenceOOR.DV;
    r.TempDvCode = reference.DvCode;
    const double tRef = reference.Celsius;

    r.RawT = ARawT;
    r.CorrectedRawT = InnerTempCorrectionOff(NoInnerTempCorrection())
                          ? ARawT
                          : TUtilConv::TemperatureCorrectRawValue(tRef, ARawT, r.TiCompensation, TticConstants(), 4);
    // The rounded value and the difference are for reporting; the conversion below uses the
    // unrounded one. A raw 30000 corrected to 30012.6 gives 30013 and a difference of 13.
    r.CorrectedRawTRounded = RoundHalfEven(r.CorrectedRawT);
    r.CorrectedRawTDiff = r.CorrectedRawTRounded - ARawT;

    r.CorrectedRawP = InnerTempCorrectionOff(NoInnerTempPressureCorrection())
                          ? ARawP
                          : TUtilConv::TemperatureCorrectRawValue(tRef, ARawP, r.TiCompensation, PticConstants(), 4);
    // Clamped before narrowing to 32 bits, and the difference is taken in 64 bits so that it can't
    // overflow at the limits.
    r.Pressure.Ptc = static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(r.CorrectedRawP), std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    r.Pressure.PCorDiff = r.Pressure.Ptc - static_cast<int64_t>(ARawP);

    r.TemperatureCelsius =
        ConvertPt1000Temperature(r.CorrectedRawT, r.T2ohm, AOORTemp, AOffsetAdjustTemp, r.TempUvCode, r.Temperature);

    r.P2volt = EvaluatePolynomial(P2voltConstants(), 1, r.CorrectedRawP);
    // The GT type uses the inner temperature here, which may be the fixed reference; other types
    // use the Pt1000 temperature. The pressure constants expect Fahrenheit.
    const double f = CelsiusToFahrenheit(gt ? r.TiCompensation : r.TemperatureCelsius);
    ConvertPaineDepth(APass, f, r.P2volt, AIsReconvert, AOffsetAdjustPress, AOORPress, r);
    return r;
}

// Sectors are inclusive whole degrees without gaps between them. North has no entry because it
// wraps around zero, so a heading that matches nothing gives 0: with four points, 45 gives 0, 46
// gives 90 and 316 gives 0. Headings outside 0 to 359 also end up as 0.
int RoundToCompassPoint(TCompassPoints APoints, int64_t AHeading)
{
    struct TRange {
        int Low;
        int High;
        int Result;
    };
    static const TRange four[] = {{46, 135, 90}, {136, 225, 180}, {226, 315, 270}};
    static const TRange eight[] = {{24, 66, 45},    {67, 113, 90},   {114, 156, 135}, {157, 203, 180},
                                   {204, 246, 225}, {247, 293, 270}, {294, 336, 315}};
    static const TRange sixteen[] = {{12, 33, 23},    {34, 56, 45},    {57, 78, 68},    {79, 101, 90},
                                     {102, 123, 113}, {124, 146, 135}, {147, 168, 157}, {169, 191, 180},
                                     {192, 213, 203}, {214, 236, 225}, {237, 258, 248}, {259, 281, 270},
                                     {282, 303, 293}, {304, 326, 315}, {327, 348, 338}};
    auto find = [AHeading](const auto& ranges) {
        for (const TRange& range : ranges)
            if (AHeading >= range.Low && AHeading <= range.High)
                return range.Result;
        return 0;
    };
    switch (APoints) {
    case e4Points:
        return find(four);
    case e8Points:
        return find(eight);
    case e16Points:
        return find(sixteen);
    }
    return 0;
}

// The ratio has no unit, so C must be in the unit of the divisor: 42.914 gives 1 and 21.457 gives
// 0.5.
double ConductivityRatio(double C)
{
    return C / 42.914;
}

// Practical salinity from the conductivity ratio AR at temperature AT, with AT15 as the reference
// temperature of the scale. With AR 1, both temperatures 15 and no pressure term, rt is about 1,
// the a coefficients add up to 35 and the result is about 35.
double SalinityPSS78(bool APressureTerm, double AP, double AT15, double AT, double AR)
{
    static const double a[6] = {0.0080, -0.1692, 25.3851, 14.0941, -7.0261, 2.7081};
    static const double b[6] = {0.0005, -0.0056, -0.0066, -0.0375, 0.0636, -0.0144};
    constexpr double k = 0.0162;
    constexpr double c0 = 0.6766097, c1 = 2.00564e-2, c2 = 1.104259e-4, c3 = -6.9698e-7, c4 = 1.0031e-9;
    constexpr double d1 = 3.426e-2, d2 = 4.464e-4, d3 = 4.215e-1, d4 = -3.107e-3;
    constexpr double e1 = 2.070e-5, e2 = -6.370e-10, e3 = 3.989e-15;

    // The sign of the pressure is ignored. The e coefficients are those for decibars.
    const double p = std::fabs(AP);
    const double t = AT;
    const double r = AR;

    double rt;
    double rT = c0 + c1 * t + c2 * t * t + c3 * t * t * t + c4 * t * t * t * t;
    if (rT == 0)
        rT = 1e-4;
    if (APressureTerm) {
        double rp = 1 + p * (e1 + e2 * p + e3 * p * p) / (1 + d1 * t + d2 * t * t + (d3 + d4 * t) * r);
        if (rp == 0)
            rp = 1e-4;
        rt = r / (rp * rT);
    } else {
        rt = r / rT;
    }
    // Written as a negated comparison so that NaN is caught along with negative ratios before the
    // square root.
    if (!(rt >= 0))
        return 0;

    // The coefficients belong to rising half powers of rt, so the loop multiplies by the root each
    // time.
    const double root = std::sqrt(rt);
    double sumA = 0, sumB = 0, power = 1;
    for (int i = 0; i < 6; ++i) {
        sumA += a[i] * power;
        sumB += b[i] * power;
        power *= root;
    }
    const double dT = t - AT15;
    const double s = sumA + (dT / (1 + k * dT)) * sumB;
    // A dT of -1/k would divide by zero; such a result is returned as 0.
    return std::isfinite(s) ? s : 0.0;
}

double EvaluateDoublePolynomial(const std::array<double, 6>& AC, uint8_t ADegree, double X)
{
    const int degree = std::min<int>(ADegree, 5);
    double result = AC[0];
    double power = 1;
    for (int i = 1; i <= degree; ++i) {
        power *= X;
        result += AC[static_cast<size_t>(i)] * power;
    }
    return result;
}

// For temperatures only, not for differences: the added 32 would turn a difference of 10 into 50.
double CelsiusToFahrenheit(double x)
{
    return x * 1.8 + 32;
}

// The formatters take the number of decimals from the unit settings but convert nothing, so the
// value must already be in the display unit.
QString FormatTemperature(double AValue)
{
    return FloatToStrWidth(0, TempUnits().FDecimals, DecimalMode(), AValue);
}

QString FormatInnerTemp(double AValue)
{
    return FloatToStrWidth(0, InnerTempUnits().FDecimals, DecimalMode(), AValue);
}

QString FormatPressure(double AValue)
{
    return FloatToStrWidth(0, PressureUnits().FDecimals, DecimalMode(), AValue);
}

// Salinity and conductivity share one unit record but have separate decimals.
QString FormatSalinity(double AValue)
{
    return FloatToStrWidth(0, SalinityUnits().FSalDecimals, DecimalMode(), AValue);
}

QString FormatConductivity(double AValue)
{
    return FloatToStrWidth(0, SalinityUnits().FConDecimals, DecimalMode(), AValue);
}

QString FormatLight(double AValue)
{
    return FloatToStrWidth(0, LightUnits().FDecimals, DecimalMode(), AValue);
}

// NaN becomes AMin. It needs its own test because it fails both comparisons and would otherwise
// pass through unchanged.
void ClampDouble(double& AValue, double AMin, double AMax)
{
    if (std::isnan(AValue) || AValue < AMin)
        AValue = AMin;
    else if (AValue > AMax)
        AValue = AMax;
}

// Values beyond the limits become 0, not the nearest limit: 3e9 gives 0, and so do NaN and the
// infinities.
void ZeroInvalidSingle(float& AValue)
{
    if (std::isnan(AValue) || AValue < -2147483648.0f || AValue > 2147483647.0f)
        AValue = 0;
}

// Both limits count as inside. If ALow is greater than AHigh, no value is inside and
// IsOutsideLimits is true for all.
bool IsWithinLimits(uint16_t AValue, uint16_t ALow, uint16_t AHigh)
{
    return ALow <= AValue && AValue <= AHigh;
}

bool IsOutsideLimits(uint16_t AValue, uint16_t ALow, uint16_t AHigh)
{
    return !IsWithinLimits(AValue, ALow, AHigh);
}

// A value equal to the limit still passes.
bool NotAboveLimit(uint16_t AValue, uint16_t ALimit)
{
    return AValue <= ALimit;
}

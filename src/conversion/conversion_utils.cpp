/*
 * Turns raw pressure and conductivity readings into corrected physical values, using settings held
 * in one shared state object. A raw value is first compensated for temperature, limited to 16 bits
 * and tested for out-of-range. The calibration polynomial then gives a physical value, to which
 * offset and linear drift are applied. Pressure goes on to depth or the chosen unit, conductivity
 * to salinity, which also needs a pressure in decibar from the caller. Smaller helpers pack bytes,
 * keep the load coefficient in a register image and compute depth and sound velocity.
 */
#include "conversion/conversion_utils.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "conversion/calibration_loading.h"
#include "conversion/formulas.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_types.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"

namespace {

// The initialisers are the defaults a reset restores, so a new setting needs its default here.
// Flags starting with "No" switch a correction off when true.
struct TConversionSettingsState {
    TSettingsOffset TemperatureOffset;
    TSettingsOffset InnerTempOffset;
    TSettingsOffset PressureOffset;
    TSettingsOffset ConductivityOffset;
    TSettingsOffset LightOffset;
    TSettingsOffset LoadCellOffset;
    bool NoPressureTemperatureCorrection = false;
    bool NoTempCorrectionOutsideCalRange = false;
    bool NoInnerTempCorrection = true;
    bool NoInnerTempPressureCorrection = true;
    bool FixedCorrectionTemperatureOn = false;
    double FixedCorrectionTemperature = 20.0;
    // GetTemperatureReference does not read this flag; it goes by its AUseFreeze argument.
    bool FreezeStepOn = false;
    int32_t FreezeFromMeasurement = 5211;
    int32_t FreezeToMeasurement = 5365;
    double FrozenTemperature = 19.49;
    bool AtmCorrectionOn = false;
    bool UnitBarCorrectionOn = false;
    bool PressureLinearCorrectionOn = false;
    double PressureLinearRate = 0;
    bool PressureLinearEstimationOn = false;
    bool ConductivityLinearCorrectionOn = false;
    int32_t ConductivityLinearFromPoint = 1;
    double ConductivityLinearRate = 0;
    bool UserPressureReferenceOn = false;
    double PressureReference = 0;
    bool TemperatureLoadCorrectionOn = true;
    bool OverrideSensorTypeTlc = false;
    double UserTlc = 0.0023;
    // Counts from 1; the lookup in TlcFactors subtracts 1.
    uint8_t TlcSensorIndex = 1;
    float TlcDefinition = 0;
    bool SeawaterDensityOn = true;
    bool UserGravityOn = false;
    double UserMetresPerBar = MetresPerBar;
    bool LatitudeDepthOn = false;
    double DepthLatitude = 0;
    bool NegativeToZero = true;
};

// A function-local static is built on first use, so static initialisers may call this whatever
// their order.
TConversionSettingsState& settings()
{
    static TConversionSettingsState s;
    return s;
}

// The reset assigns into the existing object, so references handed out by the accessors stay valid
// and then show the defaults.
const GlobalsRegistrar conversionSettingsReset("conversion", [] { settings() = TConversionSettingsState(); });

// Delphi's Round: halves go to the even neighbour.
int64_t RoundHalfEven(double x)
{
    // nearbyint follows the current rounding mode; the default one gives 2.5 -> 2 and 3.5 -> 4.
    return static_cast<int64_t>(std::nearbyint(x));
}

// The types whose pressure gets the temperature load correction in TemperatureCorrectPressure.
bool IsStationaryLoadType(TLoggerType AType)
{
    return AType == PelluneCTDnr || AType == PelluneTDNr || AType == PelluneTiltNr || AType == PelluneCompassNr;
}

// Brings TlcSensorIndex into 1..the type's largest sensor index.
uint8_t CheckedTlcSensorIndex(TLoggerType AType)
{
    // A reference, so a repaired index is also stored in the settings. With a largest index of 3,
    // a stored 5 becomes 1; with a largest index of 0, any stored value becomes 1. The result
    // minus 1 is thus a valid position in TlcFactors.
    uint8_t& index = settings().TlcSensorIndex;
    if (index == 0 || index > TlcSensorIndexMax(AType) || index > TlcFactors.size())
        index = 1;
    return index;
}

// First of four consecutive registers that hold the coefficient as a 32-bit float, low byte first.
constexpr int TlcAddress = 24;

}  // namespace

// ---- Out-of-range records

void ResetOOR(TOOR& AOOR)
{
    AOOR = TOOR();
}

void ResetOOR(TOORArray& AOOR)
{
    for (TOOR& record : AOOR)
        ResetOOR(record);
}

// ---- Settings

TSettingsOffset& TemperatureOffset() { return settings().TemperatureOffset; }
// These accessors return the stored field itself: assigning through one changes the setting for
// all users until it is assigned again or reset.
TSettingsOffset& InnerTempOffset() { return settings().InnerTempOffset; }
TSettingsOffset& PressureOffset() { return settings().PressureOffset; }
TSettingsOffset& ConductivityOffset() { return settings().ConductivityOffset; }
TSettingsOffset& LightOffset() { return settings().LightOffset; }
TSettingsOffset& LoadCellOffset() { return settings().LoadCellOffset; }
bool& NoPressureTemperatureCorrection() { return settings().NoPressureTemperatureCorrection; }
bool& NoTempCorrectionOutsideCalRange() { return settings().NoTempCorrectionOutsideCalRange; }
bool& NoInnerTempCorrection() { return settings().NoInnerTempCorrection; }
bool& NoInnerTempPressureCorrection() { return settings().NoInnerTempPressureCorrection; }
bool& FixedCorrectionTemperatureOn() { return settings().FixedCorrectionTemperatureOn; }
double& FixedCorrectionTemperature() { return settings().FixedCorrectionTemperature; }
bool& FreezeStepOn() { return settings().FreezeStepOn; }
int32_t& FreezeFromMeasurement() { return settings().FreezeFromMeasurement; }
int32_t& FreezeToMeasurement() { return settings().FreezeToMeasurement; }
double& FrozenTemperature() { return settings().FrozenTemperature; }
bool& AtmCorrectionOn() { return settings().AtmCorrectionOn; }
bool& UnitBarCorrectionOn() { return settings().UnitBarCorrectionOn; }
bool& PressureLinearCorrectionOn() { return settings().PressureLinearCorrectionOn; }
double& PressureLinearRate() { return settings().PressureLinearRate; }
bool& PressureLinearEstimationOn() { return settings().PressureLinearEstimationOn; }
bool& ConductivityLinearCorrectionOn() { return settings().ConductivityLinearCorrectionOn; }
int32_t& ConductivityLinearFromPoint() { return settings().ConductivityLinearFromPoint; }
double& ConductivityLinearRate() { return settings().ConductivityLinearRate; }
bool& UserPressureReferenceOn() { return settings().UserPressureReferenceOn; }
double& PressureReference() { return settings().PressureReference; }
bool& TemperatureLoadCorrectionOn() { return settings().TemperatureLoadCorrectionOn; }
bool& OverrideSensorTypeTlc() { return settings().OverrideSensorTypeTlc; }
double& UserTlc() { return settings().UserTlc; }
uint8_t& TlcSensorIndex() { return settings().TlcSensorIndex; }
float& TlcDefinition() { return settings().TlcDefinition; }
bool& SeawaterDensityOn() { return settings().SeawaterDensityOn; }
bool& UserGravityOn() { return settings().UserGravityOn; }
double& UserMetresPerBar() { return settings().UserMetresPerBar; }
bool& LatitudeDepthOn() { return settings().LatitudeDepthOn; }
double& DepthLatitude() { return settings().DepthLatitude; }
bool& NegativeToZero() { return settings().NegativeToZero; }

// Relative pressure change per degree between calibration and measured temperature. With the first
// factor and a difference of 10 degrees, pressure is multiplied by 1 - 0.022125 = 0.977875.
const std::array<double, 7> TlcFactors = {0.0022125, 0.0022393, 0.0022589, 0.00235, 0.0024, 0.0026109, 0.0033932};

// The ordinal is checked before it indexes the table; the 0 for an unknown type makes
// CheckedTlcSensorIndex settle on 1.
uint8_t TlcSensorIndexMax(TLoggerType AType)
{
    return IsLoggerTypeOrdinal(AType) ? MaxPressureSensorIndex[AType] : 0;
}

// ---- TUtilConv

double TUtilConv::EvaluatePolynomialFrom(const THC& AHC, uint8_t ADegree, double X, double A)
{
    // The constant term is A, and AHC[0] is not read, so callers who want it pass it as A. With A
    // = 5, coefficients 2 and 3 for the first and second power and X = 2, the result is 5 + 4 + 12
    // = 21.
    const int degree = std::min<int>(ADegree, static_cast<int>(AHC.size()) - 1);
    double result = A;
    double power = 1.0;
    for (int i = 1; i <= degree; ++i) {
        power *= X;
        result += AHC[static_cast<size_t>(i)] * power;
    }
    return result;
}

// Shifts Bin by the difference of the polynomial at TRef and at T, so Bin returns unchanged when
// both are equal. With only a linear coefficient of 2, TRef 20, T 15 and Bin 1000, the result is
// 1040 - 30 = 1010.
double TUtilConv::TemperatureCorrectRawValue(double TRef, double Bin, double T, const THC& AHC, int ADegree)
{
    // Clamped before the narrowing: a degree of -1 would otherwise turn into 255.
    const uint8_t degree = static_cast<uint8_t>(std::clamp(ADegree, 0, 11));
    return EvaluatePolynomialFrom(AHC, degree, TRef, Bin) - EvaluatePolynomialFrom(AHC, degree, T, 0);
}

void TUtilConv::CheckLimit(double& AValue, int AMin, int AMax)
{
    // NaN fails both comparisons and would pass through to the integer conversions that follow in
    // the callers, so it is sent to AMin explicitly.
    if (std::isnan(AValue) || AValue < AMin)
        AValue = AMin;
    else if (AValue > AMax)
        AValue = AMax;
}

bool TUtilConv::ShouldPerformTemperatureCorrection(bool ACorrectWithTemperature)
{
    if (NoPressureTemperatureCorrection())
        return false;
    // ACorrectWithTemperature = false does not stop the correction; it is skipped here only when
    // the argument and the setting are both true.
    return !(ACorrectWithTemperature && NoTempCorrectionOutsideCalRange());
}

double TUtilConv::GetTemperatureReference(double ATcPc, int ALineNumber, bool AUseFreeze)
{
    // Both ends belong to the range, and the frozen value is returned without going through the
    // clamp.
    if (AUseFreeze && FreezeFromMeasurement() <= ALineNumber && ALineNumber <= FreezeToMeasurement())
        return FrozenTemperature();
    if (ClampTemperatureReference(ATcPc))
        return TemperatureReference();
    return ATcPc;
}

// Works in bar until the final unit switch. The intermediate results in r are taken at different
// stages, so moving an assignment changes which corrections it contains.
TTemperatureCorrectPressure TUtilConv::TemperatureCorrectPressure(TFormulaPass& APass, double PE, double ACalibrationT,
                                                                  double AMeasuredT, bool ACorrectWithTemperature,
                                                                  const THC& AConstants, const THC& APressureConstants,
                                                                  bool DoReConvert, bool AOffsetAdjustPress,
                                                                  TOOR& OOR_Press)
{
    TTemperatureCorrectPressure r;
    const bool online = OnlineMeasurementActive();
    const TLoggerType type = CurrentLogger().TypeNr();

    double v = ShouldPerformTemperatureCorrection(ACorrectWithTemperature)
                   ? TemperatureCorrectRawValue(ACalibrationT, PE, AMeasuredT, AConstants, 5)
                   : PE;
    // The limit makes the later cast to 16 bits lossless. Only Ptc is rounded; the polynomial gets
    // the fractional v. A PE of 1000 corrected to 1010.4 gives Ptc 1010 and PCorDiff 10, while v
    // stays 1010.4.
    CheckLimit(v, 0, 65535);
    r.Ptc = static_cast<int32_t>(RoundHalfEven(v));
    r.PCorDiff = RoundHalfEven(r.Ptc - PE);

    r.POOR_DV = online ? OorInRange
                       : TestPressureDvOOR(static_cast<uint16_t>(r.Ptc), APass.DvOORDetectionMethod, OOR_Press.DV);

    double pr;
    if (PressureLinearEstimationOn() && r.POOR_DV > 0) {
        // The line continues the calibration outside its range; the raw-value
        // replacement is not used.
        pr = APass.LinearEstimationSlope * v + APass.LinearEstimationIntercept;
        ++APass.LinearEstimationCount;
    } else {
        // The calibration then runs on the replacement value from the out-of-range record, while
        // r.Ptc keeps the measured one.
        if (r.POOR_DV > 0)
            v = OOR_Press.DV.TC;
        pr = EvaluatePolynomialFrom(APressureConstants, 5, v, APressureConstants[0]);
    }

    if (AOffsetAdjustPress)
        pr -= PressureOffset().FValue;
    // The rate is in bar per second: 1e-6 over 86400 seconds adds 0.0864 bar.
    if (PressureLinearCorrectionOn())
        pr += static_cast<double>(APass.ElapsedSeconds) * PressureLinearRate();
    // Stored here, PECo2 contains offset and drift but not the load correction or the unit
    // conversion below.
    r.PECo2 = pr;

    // Pd is in decibar, hence the factor 10; the user's reference is taken as entered, without
    // scaling. The load correction below does not reach Pd either.
    if ((type == TavikCTDNr || type == PelluneCTDnr) && UserPressureReferenceOn())
        r.Pd = PressureReference();
    else
        r.Pd = pr * 10;

    if (IsStationaryLoadType(type)) {
        const double dT = ACalibrationT - AMeasuredT;
        // Only a reconversion heeds the user's load settings; otherwise the table factor is
        // applied regardless of TemperatureLoadCorrectionOn.
        if (DoReConvert) {
            if (TemperatureLoadCorrectionOn()) {
                double f;
                if (ProductionMode() && OverrideSensorTypeTlc())
                    f = 1 - dT * UserTlc();
                else
                    f = 1 - dT * TlcFactors[CheckedTlcSensorIndex(type) - 1];
                // Written as a negation so that NaN is caught along with negative factors; a
                // factor of 1 leaves the pressure as it was.
                if (!(f >= 0))
                    f = 1;
                pr *= f;
            }
        } else {
            pr *= 1 - dT * TlcFactors[CheckedTlcSensorIndex(type) - 1];
        }
    }

    double meters;
    // The user's metres per bar take precedence over the latitude formula, and both apply only to
    // a reconversion.
    if (DoReConvert && UserGravityOn()) {
        meters = pr * UserMetresPerBar();
        if (SeawaterDensityOn())
            meters *= SeawaterDensityFactor;
    } else if (DoReConvert && LatitudeDepthOn()) {
        // SeawaterDensityOn has no effect in this branch: the formula accounts for seawater
        // itself.
        meters = PressureToDepthUnesco(pr, DepthLatitude());
    } else {
        meters = pr * MetresPerBar;
        if (SeawaterDensityOn())
            meters *= SeawaterDensityFactor;
    }
    // The negated test also turns a NaN depth into 0.
    if (NegativeToZero() && !(meters >= 0))
        meters = 0;
    r.meters = meters;

    switch (PressureUnits().FType) {
    case eMeter:
    case eFthm:
        pr = meters;
        // The test gets metres for both depth units; the division into fathoms must come after it.
        r.POOR_UV = online ? OorInRange : TestDepthUvOOR(pr, OOR_Press.UV);
        if (PressureUnits().FType == eFthm)
            pr /= MetresPerFathom;
        break;
    case eBar:
    case ePSI:
        if (NegativeToZero() && pr < 0)
            pr = 0;
        // As with depth, the test gets the base unit, bar, before the conversion to PSI.
        r.POOR_UV = online ? OorInRange : TestPressureUvOOR(pr, OOR_Press.UV);
        if (PressureUnits().FType == ePSI)
            pr *= PsiPerBar;
        break;
    }
    r.PR = pr;
    r.PressureUnit = pr;
    return r;
}

// Here the parameter ConductivityRatio is the raw reading, not a ratio; it hides the function of
// the same name. Salinity is derived last, from the conductivity with offset and drift applied.
TTemperatureCorrectConductivity TUtilConv::TemperatureCorrectConductivity(
    TFormulaPass& APass, double ARef, double ConductivityRatio, double ATempCorrecA, double ATempCorrecB,
    bool ATavikCtdOldIndON, uint16_t ALowOhmBinHigh, uint16_t AHighOhmBinLow, bool ADoNotPerformTemperatureCorrection,
    uint8_t OORNr, uint8_t Sdeg, int Lt, double Pd, bool AOffsetAdjustCond, TOOR& OOR_Cond)
{
    TTemperatureCorrectConductivity r;
    const bool online = OnlineMeasurementActive();

    const double vA = TemperatureCorrectRawValue(ARef, ConductivityRatio, ATempCorrecA, LowOhmTempCorrConstants(), 5);
    double v;
    if (ATavikCtdOldIndON) {
        v = vA;
    } else {
        // Interpolates between the low-ohm and the high-ohm compensation
        // across the calibration range of the cell.
        const double vB =
            TemperatureCorrectRawValue(ARef, ConductivityRatio, ATempCorrecB, HighOhmTempCorrConstants(), 5);
        // The line gives vA at ALowOhmBinHigh and vB at AHighOhmBinLow. With bounds 10000 and
        // 50000, a reading of 30000, vA 30100 and vB 30300, the slope is 0.005 and v is 150 +
        // 30050 = 30200, halfway. Equal bounds would divide by zero, so the slope is then 1.
        const double slope = AHighOhmBinLow == ALowOhmBinHigh
                                 ? 1.0
                                 : (vB - vA) / (static_cast<double>(AHighOhmBinLow) - ALowOhmBinHigh);
        v = slope * ConductivityRatio + (vA - ALowOhmBinHigh * slope);
    }

    CheckLimit(v, 0, 65535);
    r.BinTempCorrected = static_cast<int32_t>(RoundHalfEven(v));
    r.BinTempCorrectedDiff = static_cast<int32_t>(RoundHalfEven(v - ConductivityRatio));

    // Comes after the two fields above, so they report the compensated value even when the
    // conversion goes on with the raw one.
    if (ADoNotPerformTemperatureCorrection)
        v = ConductivityRatio;

    if (online) {
        r.COOR_DV = OorInRange;
    } else {
        // A copy is limited for the 16-bit test, so v itself reaches the polynomial unlimited
        // unless the test replaces it.
        double tested = v;
        CheckLimit(tested, 0, 65535);
        r.COOR_DV = TestConductivityDvOOR(static_cast<uint16_t>(RoundHalfEven(tested)), OORNr, OOR_Cond.DV);
        if (r.COOR_DV > 0)
            v = OOR_Cond.DV.TC;
    }

    const THC& constants = ConductivityConstants();
    double coe = EvaluatePolynomialFrom(constants, Sdeg, v, constants[0]);
    // Sets negative and NaN results to 0 before offset and drift are applied.
    if (!(coe >= 0))
        coe = 0;
    if (AOffsetAdjustCond && Lt >= ConductivityOffset().FStartFromPointNr)
        coe -= ConductivityOffset().FValue;
    if (ConductivityLinearCorrectionOn() && Lt >= ConductivityLinearFromPoint())
        coe += static_cast<double>(APass.ElapsedSeconds) * ConductivityLinearRate();
    r.COOR_UV = online ? OorInRange : TestConductivityUvOOR(coe, OOR_Cond.UV);
    r.CoE = coe;

    // The leading :: is needed to reach the function behind the parameter of that name.
    double se = SalinityPSS78(true, Pd, 15.0, ATempCorrecA, ::ConductivityRatio(coe));
    // The salinity test keeps no state between measurements: its last
    // in-range value is 0, which a "last value" correction then writes.
    TTestOORE salinityTest;
    r.SOOR_UV = online ? OorInRange : TestSalinityUvOOR(se, salinityTest);
    // Limited after the test, so the test gets the unlimited salinity.
    CheckLimit(se, 0, 100);
    r.SE = se;
    return r;
}

// Keeps two whole bytes and joins the low halves of the other two. 12 0A 34 05 (hex) becomes 34 12
// A5. Src[3] must be below 16 or its upper bits mix with those of Src[1]. The buffers must not
// overlap, since Dst is written while Src is still being read.
void TUtilConv::Pack4To3(const uint8_t* Src, uint8_t* Dst)
{
    Dst[0] = Src[2];
    Dst[1] = Src[0];
    Dst[2] = static_cast<uint8_t>((Src[1] << 4) | Src[3]);
}

// Same packing in another order: 12 0A 34 05 (hex) becomes 12 34 5A. Here Src[1] must be below 16,
// and again the buffers must not overlap.
void TUtilConv::Pack4To3_2(const uint8_t* Src, uint8_t* Dst)
{
    Dst[0] = Src[0];
    Dst[1] = Src[2];
    Dst[2] = static_cast<uint8_t>((Src[3] << 4) | Src[1]);
}

bool TUtilConv::ReadTlcDefinition(const TRegisterImage& AImage)
{
    if (!AImage.Contains(TlcAddress) || !AImage.Contains(TlcAddress + 3))
        return false;
    uint32_t bits = 0;
    // Starts at the highest address because the low byte is stored first: 00 00 80 3E (hex) gives
    // 3E800000, which is 0.25.
    for (int i = 3; i >= 0; --i)
        bits = (bits << 8) | AImage[TlcAddress + i];
    // Four zero bytes count as no definition, and the current TlcDefinition is kept.
    if (bits == 0)
        return false;
    float value = std::bit_cast<float>(bits);
    if (!std::isfinite(value))
        value = 0;
    // Stored even when the result is false: a value of 0.5 or more stays in the setting, and
    // infinity or NaN leaves 0 there.
    TlcDefinition() = value;
    return value < 0.5f && value != 0;
}

bool TUtilConv::WriteTlcDefinition()
{
    TRegisterImage& image = ParameterImage();
    if (!image.Contains(TlcAddress) || !image.Contains(TlcAddress + 3))
        return false;
    const uint32_t bits = std::bit_cast<uint32_t>(TlcDefinition());
    // Low byte first, the order ReadTlcDefinition expects. A definition of 0 writes four zero
    // bytes, which that method reports as absent.
    for (int i = 0; i < 4; ++i)
        image[TlcAddress + i] = static_cast<uint8_t>(bits >> (8 * i));
    return true;
}

double TUtilConv::PressureToDepthUnesco(double APressureBar, double ALatitudeDeg)
{
    const double p = APressureBar * 10;  // decibar
    // 57.29578 converts degrees to radians. Only the square of the sine is used, so north and
    // south give the same depth.
    const double s = std::sin(ALatitudeDeg / 57.29578);
    const double x = s * s;
    const double g = 9.780318 * (1 + (5.2788e-3 + 2.36e-5 * x) * x) + 1.092e-6 * p;
    // Divides by the gravity g, which grows with latitude and pressure. 10 bar at the equator give
    // about 99.43 m.
    return ((((-1.82e-15 * p + 2.279e-10) * p - 2.2512e-5) * p + 9.72659) * p) / g;
}

double TUtilConv::KilogramsToPounds(double x)
{
    return x / KilogramsPerPound;
}

double TUtilConv::FloatMod(int ADivisor, double x)
{
    // Besides a zero divisor this returns NaN and values too large for a 64-bit integer unchanged,
    // as the cast below could not represent them.
    if (ADivisor == 0 || !(std::fabs(x) < 9e18))
        return x;
    const double whole = std::trunc(x);
    int64_t rest = static_cast<int64_t>(whole) % ADivisor;
    // The remainder takes the sign of x in C++, so it is moved up by one divisor: -10.25 with
    // divisor 360 gives 350 - 0.25 = 349.75.
    if (rest < 0)
        rest += ADivisor;
    return (x - whole) + static_cast<double>(rest);
}

// Sound velocity in seawater in m/s from degrees Celsius, salinity in parts per thousand and depth
// in metres. T = 10, S = 35, z = 0 gives about 1489.80.
double TConvVelocity::Mackenzie(double T, double S, double z)
{
    return 1448.96 + 4.591 * T - 5.304e-2 * T * T + 2.374e-4 * T * T * T + 1.340 * (S - 35) + 1.630e-2 * z
           + 1.675e-7 * z * z - 1.025e-2 * T * (S - 35) - 7.139e-13 * T * z * z * z;
}

#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "conversion/conversion_utils.h"
#include "foundation/global_types.h"
#include "foundation/out_of_range.h"

// Unit-level formulas of the conversion: a raw temperature or inner
// temperature bin to degrees, the combined temperature and pressure of the
// depth recorders, one measurement of the stationary temperature-depth-
// inner-temperature recorders, compass points, the conductivity ratio and
// the PSS-78 salinity, and the small formatting and range helpers of the
// decoders. Temperatures are computed in degrees Celsius and turned into
// Fahrenheit last; pressures in bar, turned into depth or the output unit
// last. The formulas never fail: out-of-range values are reported through
// the TOOR records.

// One raw temperature conversion.
struct TTempResult {
    uint8_t DvCode = 0;        // raw-value test: 0 inside, 1 below, 2 above
    uint8_t UvCode = 0;        // unit-value test
    bool DvOutside = false;    // DvCode <> 0
    uint16_t Raw = 0;          // raw bin used (the replacement after a raw-value correction)
    double Bin = 0;            // value fed to the temperature polynomial
    double UnitValue = 0;      // in the output unit
    double Value = 0;          // the same
    double CompensationT = 0;  // for the pressure compensation: the fixed temperature or degrees Celsius
    double Celsius = 0;
    double CelsiusCopy = 0;
    double CelsiusDouble = 0;
    bool operator==(const TTempResult&) const = default;
};

// One temperature and one pressure sample.
struct TTempPressResult {
    uint16_t TempBin = 0;      // rounded |Bin| of the temperature
    double RawTemp = 0;
    double RawPress = 0;
    int64_t Ptc = 0;           // compensated raw pressure
    int64_t PCorDiff = 0;      // its difference from the raw pressure
    uint8_t POOR_DV = 0;       // its raw-value test code
    TTempResult Temperature;
    TTemperatureCorrectPressure Pressure;
    bool operator==(const TTempPressResult&) const = default;
};

// One measurement of the stationary T-D-Ti recorders (types 26 and 1).
struct TTDTiResult {
    double Ti = 0;                       // in its output unit
    double TiCompensation = 0;           // the fixed temperature or Ti in degrees Celsius
    double RawT = 0;
    double CorrectedRawT = 0;            // raw T moved to the inner temperature
    int64_t CorrectedRawTRounded = 0;
    int64_t CorrectedRawTDiff = 0;       // rounded minus raw
    double CorrectedRawP = 0;
    // Ptc: rounded corrected raw P; PCorDiff: rounded minus raw; PR and
    // PressureUnit: the pressure value; POOR_UV; PECo2: bar; Pd: decibar;
    // meters: depth (depth units only).
    TTemperatureCorrectPressure Pressure;
    double T2ohm = 0;
    double Temperature = 0;              // in its output unit
    double TemperatureCelsius = 0;
    uint8_t TempDvCode = 0;
    uint8_t TempUvCode = 0;
    double P2volt = 0;
    double UnitBarCorrection = 0;        // bar
    double CorrectedPressure = 0;        // bar, after the unit bar correction
    uint8_t TiDvCode = 0;
    uint8_t TiUvCode = 0;
    bool operator==(const TTDTiResult&) const = default;
};

// The temperature used for pressure compensation is the fixed one on a
// reconversion of a pressure recorder when the user asks for it.
bool FixedReferenceApplies(bool AIsReconvert);

TTempResult ConvertRawTemperature(TFormulaPass& APass, uint16_t ARaw, bool AFixedReference, TOOR& AOOR,
                                  bool AOffsetAdjust, bool ALinearEstimation);

// Ti in its output unit; ACompensationT gets the fixed temperature or Ti in
// degrees Celsius.
double ConvertInnerTemperature(TFormulaPass& APass, uint16_t ARaw, double& ACompensationT, const THC& AConstants,
                               bool AFixedReference, TOOR& AOOR, uint8_t& ADvCode, uint8_t& AUvCode,
                               bool AOffsetAdjust, bool ALinearEstimation);

// AIndex: the measurement number (freeze step of the compensation).
TTempPressResult ConvertTemperaturePressure(TFormulaPass& APass, uint16_t ARawT, uint16_t ARawP, bool AFixedReference,
                                            int AIndex, bool AIsReconvert, TOOR& AOORTemp, TOOR& AOORPress,
                                            bool AOffsetAdjustTemp, bool AOffsetAdjustPress, bool ALinearEstimation);

TTDTiResult ConvertTDTiMeasurement(TFormulaPass& APass, uint16_t ARawTi, uint16_t ARawT, uint16_t ARawP,
                                   TOOR& AOORTemp, TOOR& AOORPress, TOOR& AOORTi, bool AIsReconvert,
                                   bool AOffsetAdjustTemp, bool AOffsetAdjustPress, bool AOffsetAdjustTi,
                                   bool ALinearEstimationTi);

// A whole-degree heading rounded to 4, 8 or 16 compass points; 0 outside the
// listed ranges (negative headings included).
int RoundToCompassPoint(TCompassPoints APoints, int64_t AHeading);

// Conductivity ratio to the standard seawater conductivity.
double ConductivityRatio(double C);
// Practical salinity 1978 (UNESCO 1983). AP pressure in decibar (its
// magnitude is used), AT15 the 15 degrees of the (T - 15) terms, AT the
// temperature, AR the conductivity ratio. 0 on any arithmetic fault.
double SalinityPSS78(bool APressureTerm, double AP, double AT15, double AT, double AR);

double EvaluateDoublePolynomial(const std::array<double, 6>& AC, uint8_t ADegree, double X);
double CelsiusToFahrenheit(double x);

// Values as the data files write them: the quantity's decimals and the data
// file format's decimal separator, no padding.
QString FormatTemperature(double AValue);
QString FormatInnerTemp(double AValue);
QString FormatPressure(double AValue);
QString FormatSalinity(double AValue);
QString FormatConductivity(double AValue);
QString FormatLight(double AValue);

// AMin below AMin or for a value that is not a number; AMax above AMax.
void ClampDouble(double& AValue, double AMin, double AMax);
// 0 for a value that is not a number or lies outside the 32-bit integers.
void ZeroInvalidSingle(float& AValue);
bool IsWithinLimits(uint16_t AValue, uint16_t ALow, uint16_t AHigh);
bool IsOutsideLimits(uint16_t AValue, uint16_t ALow, uint16_t AHigh);
bool NotAboveLimit(uint16_t AValue, uint16_t ALimit);

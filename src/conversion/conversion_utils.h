#pragma once
#include <array>
#include <cstdint>

#include "foundation/logger_type.h"
#include "foundation/out_of_range.h"

class TRegisterImage;
class TIniStore;
class QString;

// Numeric routines every decoder shares: temperature compensation of raw
// sensor values, the pressure chain (raw bin to bar, depth and the output
// unit) and the conductivity chain (raw bin to conductivity and salinity)
// with their out-of-range bookkeeping, the UNESCO depth, the sound speed in
// seawater and small unit and byte helpers. No routine raises for bad
// numbers: values are clamped, zeroed or replaced and counted in the
// caller's TOOR records.

// ---- Out-of-range records of one conversion

// Puts a record back to its start state: counters, last in-range values,
// tested value and its text. Every pass starts from here, so a value kept
// from an earlier conversion can never stand in for a bad first value.
void ResetOOR(TOOR& AOOR);
void ResetOOR(TOORArray& AOOR);

// ---- Values of the running conversion that the formulas read and count

// The pass sets these up; online windows and tests pass a default record.
struct TFormulaPass {
    uint8_t DvOORDetectionMethod = 0;  // raw-value limit set 0..3
    // Whole seconds from the first converted measurement of a reconversion
    // to the current one (drift corrections).
    int64_t ElapsedSeconds = 0;
    // Straight lines used outside the calibration range, and how often they
    // were used: temperature, inner temperature, pressure.
    double TempEstimationSlope = 1.0;
    double TempEstimationIntercept = 0.0;
    int32_t TempEstimationCount = 0;
    double TiEstimationSlope = 1.0;
    double TiEstimationIntercept = 0.0;
    int32_t TiEstimationCount = 0;
    double LinearEstimationSlope = 1.0;
    double LinearEstimationIntercept = 0.0;
    int32_t LinearEstimationCount = 0;
    // Light: the line gives the light itself, in lux.
    double LightEstimationSlope = 1.0;
    double LightEstimationIntercept = 0.0;
    int32_t LightEstimationCount = 0;
};

// ---- Conversion settings (edited by the reconversion dialogs, stored in
// the recorder's settings file; ResetGlobals("conversion") restores them)

// An offset the conversion subtracts from a quantity (a negative value adds),
// optionally only from a measurement number on.
struct TSettingsOffset {
    double FValue = 0;
    bool FOn = false;
    bool FOnRetrieveData = false;  // also in the conversion after a retrieval
    int32_t FStartFromPointNr = 1;
    bool operator==(const TSettingsOffset&) const = default;

    // Keys in section "Measurments": AText + "AdjustOffsetOn", "Adjust"
    // (read default -1.0), "AdjusAtRetrieve" and, with AUseFromPoint,
    // "OffsetFromPoint" (default 1); without it the start point is neither
    // read nor written.
    void ReadFromIni(const TIniStore& AIni, const QString& AText, bool AUseFromPoint);
    void WriteToIni(TIniStore& AIni, const QString& AText, bool AUseFromPoint) const;
};

// Linear estimation of values outside the calibration range.
struct TSettingsLinearEstimation {
    bool FOn = false;
    bool FOnRetrieveData = false;  // also in the conversion after a retrieval
    bool operator==(const TSettingsLinearEstimation&) const = default;
    // Keys AText + "OCRLinCalcOn" and AText + "OCRLinCalcAtRetrieve" in
    // "Measurments", default False.
    void ReadFromIni(const TIniStore& AIni, const QString& AText);
    void WriteToIni(TIniStore& AIni, const QString& AText) const;
};
TSettingsLinearEstimation& TemperatureLinearEstimation();

TSettingsOffset& TemperatureOffset();
TSettingsOffset& InnerTempOffset();
TSettingsOffset& PressureOffset();
TSettingsOffset& ConductivityOffset();
TSettingsOffset& LightOffset();
TSettingsOffset& LoadCellOffset();

// Pressure and temperature compensation.
bool& NoPressureTemperatureCorrection();     // "Disable temperature correction in pressure calculation"
bool& NoTempCorrectionOutsideCalRange();     // "No Temp. Corr. OTCR"
bool& NoInnerTempCorrection();               // stationary T-D-Ti: on by default
bool& NoInnerTempPressureCorrection();       // stationary T-D-Ti: on by default
bool& FixedCorrectionTemperatureOn();
double& FixedCorrectionTemperature();        // degrees Celsius, 20.0
bool& FreezeStepOn();
int32_t& FreezeFromMeasurement();            // 5211
int32_t& FreezeToMeasurement();              // 5365
double& FrozenTemperature();                 // 19.49
bool& AtmCorrectionOn();                     // "1 ATM correction"
bool& UnitBarCorrectionOn();                 // "Unit Bar Correction"

// Drift and estimation.
bool& PressureLinearCorrectionOn();
double& PressureLinearRate();                // bar per second
bool& PressureLinearEstimationOn();
bool& ConductivityLinearCorrectionOn();
int32_t& ConductivityLinearFromPoint();      // 1
double& ConductivityLinearRate();

// Salinity with a fixed pressure (decibar) instead of the measured one.
bool& UserPressureReferenceOn();
double& PressureReference();

// Temperature load correction of the stationary recorders.
bool& TemperatureLoadCorrectionOn();         // on
bool& OverrideSensorTypeTlc();
double& UserTlc();                           // factor per degree, 0.0023
uint8_t& TlcSensorIndex();                   // 1..7
float& TlcDefinition();                      // factor read from a calibration image
// Factor per degree of sensor type 1..7 (element k - 1).
extern const std::array<double, 7> TlcFactors;
// Largest sensor type of a recorder type: the recorder's pressure sensor codes.
uint8_t TlcSensorIndexMax(TLoggerType AType);

// Depth.
bool& SeawaterDensityOn();                   // on: depth x 1 / 1.026
bool& UserGravityOn();
double& UserMetresPerBar();                  // 10.197162129779283
bool& LatitudeDepthOn();
double& DepthLatitude();                     // degrees, negative south
bool& NegativeToZero();                      // on: negative depth or pressure becomes 0

// ---- Constants

constexpr double MetresPerFathom = 1.8287999879299202;
constexpr double PsiPerBar = 14.5037744;
constexpr double SeawaterDensityFactor = 0.9746588693957114;  // 1 / 1.026
constexpr double KilogramsPerPound = 0.45359237;

// ---- Results

struct TTemperatureCorrectPressure {
    int32_t Ptc = 0;          // compensated raw pressure, clamped to 0..65535, rounded
    int64_t PCorDiff = 0;     // Ptc - raw pressure
    uint8_t POOR_DV = 0;      // raw-value test code of Ptc
    double PR = 0;            // working pressure; on return equal to PressureUnit
    double PressureUnit = 0;  // pressure or depth in the unit of PressureUnits
    double PECo2 = 0;         // bar after offset and drift, before load correction and unit
    uint8_t POOR_UV = 0;      // unit-value test code of the pressure or depth
    double Pd = 0;            // decibar for the salinity (or the user reference)
    double meters = 0;        // depth in metres
    bool operator==(const TTemperatureCorrectPressure&) const = default;
};

struct TTemperatureCorrectConductivity {
    double CoE = 0;                    // conductivity, mS/cm
    double SE = 0;                     // salinity PSU, 0..100
    uint8_t COOR_DV = 0;
    uint8_t COOR_UV = 0;
    uint8_t SOOR_UV = 0;
    int32_t BinTempCorrected = 0;      // compensated conductivity bin, rounded
    int32_t BinTempCorrectedDiff = 0;  // compensated bin - raw bin
    bool operator==(const TTemperatureCorrectConductivity&) const = default;
};

// ---- Routines

class TUtilConv {
public:
    TUtilConv() = delete;

    // Bin moved from temperature T to TRef: Bin + sum over i = 1..ADegree of
    // AHC[i] (TRef^i - T^i). AHC[0] is not used.
    static double TemperatureCorrectRawValue(double TRef, double Bin, double T, const THC& AHC, int ADegree);
    // AMin for a value below AMin or not a number, AMax above AMax.
    static void CheckLimit(double& AValue, int AMin, int AMax);
    // False when the user disabled the correction, or when the temperature lies
    // outside its calibration range (ACorrectWithTemperature) and the user
    // disabled the correction there.
    static bool ShouldPerformTemperatureCorrection(bool ACorrectWithTemperature);
    // The frozen temperature inside the freeze step, else ATcPc clamped to the
    // temperature calibration range when the clamp is on.
    static double GetTemperatureReference(double ATcPc, int ALineNumber, bool AUseFreeze);

    // PE raw pressure bin; ACalibrationT the calibration reference and
    // AMeasuredT the measured temperature; AConstants the compensation set,
    // APressureConstants the pressure polynomial.
    static TTemperatureCorrectPressure TemperatureCorrectPressure(
        TFormulaPass& APass, double PE, double ACalibrationT, double AMeasuredT, bool ACorrectWithTemperature,
        const THC& AConstants, const THC& APressureConstants, bool DoReConvert, bool AOffsetAdjustPress,
        TOOR& OOR_Press);

    // ConductivityRatio is the raw conductivity bin; ARef the reference
    // temperature; ATempCorrecA and ATempCorrecB the temperatures for the
    // low- and high-ohm compensation sets; Lt the measurement number; Pd the
    // pressure in decibar; OORNr the raw-value limit set; Sdeg the degree of
    // the conductivity polynomial.
    static TTemperatureCorrectConductivity TemperatureCorrectConductivity(
        TFormulaPass& APass, double ARef, double ConductivityRatio, double ATempCorrecA, double ATempCorrecB,
        bool ATavikCtdOldIndON, uint16_t ALowOhmBinHigh, uint16_t AHighOhmBinLow,
        bool ADoNotPerformTemperatureCorrection, uint8_t OORNr, uint8_t Sdeg, int Lt, double Pd,
        bool AOffsetAdjustCond, TOOR& OOR_Cond);

    // Four bytes of an online reply (two 12-bit values as low byte and high
    // nibble) into the three-byte frame layout of the decoders.
    static void Pack4To3(const uint8_t* Src, uint8_t* Dst);
    static void Pack4To3_2(const uint8_t* Src, uint8_t* Dst);

    // A + sum over i = 1..ADegree of AHC[i] X^i (ADegree above 11 counts as 11).
    static double EvaluatePolynomialFrom(const THC& AHC, uint8_t ADegree, double X, double A);

    // The load correction factor: the float at image address 24. False, and
    // TlcDefinition untouched, when the four bytes are 0 (absent) or lie
    // outside the image; otherwise TlcDefinition takes the float and the
    // result says whether it is plausible (not 0 and below 0.5).
    static bool ReadTlcDefinition(const TRegisterImage& AImage);
    // Stores TlcDefinition at address 24 of ParameterImage; False when the
    // image is too short.
    static bool WriteTlcDefinition();

    // UNESCO 1983 depth in metres of a pressure in bar at a latitude.
    static double PressureToDepthUnesco(double APressureBar, double ALatitudeDeg);
    static double KilogramsToPounds(double x);
    // Wraps x into 0..ADivisor (angles); keeps the fraction.
    static double FloatMod(int ADivisor, double x);
};

class TConvVelocity {
public:
    TConvVelocity() = delete;
    // Sound speed in seawater, m/s, after Mackenzie (1981): T in degrees
    // Celsius, S in PSU, z in metres.
    static double Mackenzie(double T, double S, double z);
};

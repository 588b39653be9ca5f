#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"

// Out-of-range tests of measured values, the calibration polynomial and the
// date-time field record, shared by the conversion, the online windows, the
// reports and the settings files.
//
// A test checks one value against its channel's limits, counts a violation
// and, by the user's correction mode, replaces the value by the last good one
// or by the violated limit. Raw converter bins ("DV") and values in physical
// units ("UV") have separate limits and modes.

// State of one raw-value test of a channel.
struct TTestOOR {
    uint16_t L = 0;        // last value that was in range
    int32_t Sum = 0;       // values found out of range
    int32_t CorrSum = 0;   // values corrected
    uint16_t TC = 0;       // the tested value, or the corrected one
    QString TcSt;          // the corrected value as decimal text; empty when not corrected
    bool operator==(const TTestOOR&) const = default;
};

// State of one unit-value test of a channel.
struct TTestOORE {
    double L = 0;          // last value that was in range
    int32_t Sum = 0;
    int32_t CorrSum = 0;
    double Ori = 0;        // the value before any correction
    bool operator==(const TTestOORE&) const = default;
};

// The out-of-range state of one channel as the conversion counts it.
struct TOOR {
    TTestOOR DV;
    TTestOORE UV;
    bool operator==(const TOOR&) const = default;
};
// The three angle channels.
using TOORArray = std::array<TOOR, 3>;

// Results of the tests.
constexpr uint8_t OorInRange = 0;
constexpr uint8_t OorBelow = 1;
constexpr uint8_t OorAbove = 2;

// Correction modes: 0 none, 1 the last in-range value, 2 the violated limit.
// A mode above 2 counts the correction without changing the value.
uint8_t& DvCorrectionMode();
uint8_t& UvCorrectionMode();

// A raw limit set: one minimum and one maximum per out-of-range mode 0..3.
struct TDvLimits {
    std::array<uint16_t, 4> Min{};
    std::array<uint16_t, 4> Max{};
    bool operator==(const TDvLimits&) const = default;
};

TDvLimits& TemperatureDvLimits();
TDvLimits& PressureDvLimits();
TDvLimits& TiDvLimits();
TDvLimits& ConductivityDvLimits();
// Entry 0 the light channel, entries 1..3 the angle channels.
std::array<TDvLimits, 4>& LightAngleDvLimits();

// A unit limit pair.
struct TUvLimits {
    int32_t Min = 0;
    int32_t Max = 0;
    bool operator==(const TUvLimits&) const = default;
};

TUvLimits& TemperatureUvLimits();   // degrees Celsius
TUvLimits& PressureUvLimits();      // depth limits in metres
TUvLimits& TiUvLimits();
TUvLimits& ConductivityUvLimits();
TUvLimits& SalinityUvLimits();
// Entry 0 light, entries 1..3 the angle channels (degrees).
std::array<TUvLimits, 4>& LightUvLimits();

// Measurements a conversion found outside the calibration range and outside
// the unit-value range; read by the out-of-range summary.
int32_t& OORCalibrationCount();
int32_t& OORUnitValueCount();

// Metres of water per bar; turns the depth limits into pressure limits.
constexpr double MetresPerBar = 10.197162129779283;

// Raw tests. AIndex is the out-of-range mode 0..3 that picks the limit pair;
// another index or channel is a programming error (std::out_of_range).
uint8_t TestDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest, const TDvLimits& ALimits);
uint8_t TestTemperatureDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest);
uint8_t TestTiDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest);
uint8_t TestPressureDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest);
uint8_t TestConductivityDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest);
uint8_t TestLightDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest);
// AChannel 1..3 an angle channel (0 is the light set).
uint8_t TestAngleDvOOR(uint16_t AValue, int AChannel, uint8_t AIndex, TTestOOR& ATest);

// Unit tests; AValue may be corrected. A value that does not compare (NaN)
// counts as below the minimum.
uint8_t TestUvOOR(double& AValue, TTestOORE& ATest, const TUvLimits& ALimits);
uint8_t TestUvOORRange(double& AValue, TTestOORE& ATest, double AMin, double AMax);
uint8_t TestTemperatureUvOOR(double& AValue, TTestOORE& ATest);
uint8_t TestTiUvOOR(double& AValue, TTestOORE& ATest);
// Pressure shown as depth.
uint8_t TestDepthUvOOR(double& AValue, TTestOORE& ATest);
// Pressure in bar: the depth limits divided by MetresPerBar.
uint8_t TestPressureUvOOR(double& AValue, TTestOORE& ATest);
uint8_t TestConductivityUvOOR(double& AValue, TTestOORE& ATest);
uint8_t TestSalinityUvOOR(double& AValue, TTestOORE& ATest);
uint8_t TestLightUvOOR(double& AValue, TTestOORE& ATest);
uint8_t TestAngleUvOOR(double& AValue, TTestOORE& ATest, uint8_t AChannel);

// A calibration coefficient set C0..C11.
using THC = std::array<double, 12>;

// C0 + C1 X + ... + CN X^N. N above 11 counts as 11.
double EvaluatePolynomial(const THC& C, uint8_t N, double X);

// A date and time kept both as its parts and as one value. Writing a part
// through its setter marks Value stale; it is encoded again when next read.
struct TDateTimeFields {
    uint16_t Year = 0;
    uint16_t Month = 0;
    uint16_t Day = 0;
    uint16_t MilliSecond = 0;
    uint16_t Second = 0;
    uint16_t Minute = 0;
    uint16_t Hour = 0;
    TDateTime Value = 0;
    bool Changed = false;

    void SetYear(uint16_t v) { Year = v; Changed = true; }
    void SetMonth(uint16_t v) { Month = v; Changed = true; }
    void SetDay(uint16_t v) { Day = v; Changed = true; }
    void SetMilliSecond(uint16_t v) { MilliSecond = v; Changed = true; }
    void SetSecond(uint16_t v) { Second = v; Changed = true; }
    void SetMinute(uint16_t v) { Minute = v; Changed = true; }
    void SetHour(uint16_t v) { Hour = v; Changed = true; }
};

// Encodes when stale, then returns Value.
TDateTime DateTimeFieldsGetValue(TDateTimeFields& AFields);
// Value := AValue, split into the parts; no longer stale.
void DateTimeFieldsSetValue(TDateTimeFields& AFields, TDateTime AValue);
// When stale: Value := the parts encoded. Parts that make no valid date or
// time raise EConvertError and leave the record as it was.
void DateTimeFieldsEncode(TDateTimeFields& AFields);
// Splits Value into the parts.
void DateTimeFieldsDecode(TDateTimeFields& AFields);

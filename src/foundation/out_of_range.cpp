/*
 * Tests measured values against per-channel limits, counts violations and optionally corrects
 * them; it also evaluates the calibration polynomial and keeps a date record's parts and value in
 * step. The channel tests pick a limit set from one shared state and pass it on to TestDvOOR or
 * TestUvOORRange, which do the comparing, counting and correcting. The accessors return references
 * into that same state, so a changed limit or mode applies from the next test on. The running
 * counts and last good value live in the caller's test record, which must be kept from one value
 * to the next.
 */
#include "foundation/out_of_range.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"

namespace {

// Column i of Min and Max belongs to out-of-range mode i, and both bounds are inclusive: 4060
// passes in mode 0 but lies above 4050 in mode 1.
constexpr TDvLimits FullScaleLimits = {{0, 50, 50, 0}, {4095, 4050, 4050, 4095}};
constexpr TDvLimits ConductivityLimits = {{0, 50, 50, 0}, {4090, 4050, 4050, 4090}};
// Here 0 and 4095 are out of range in every mode, and mode 3 keeps the narrow 50..4050 range.
constexpr TDvLimits AngleLimits = {{1, 50, 50, 50}, {4094, 4050, 4050, 4050}};

// The initializers are the defaults that a reset restores; with both correction modes 0,
// violations are counted but values stay unchanged.
struct TOutOfRangeState {
    uint8_t DvCorrectionMode = 0;
    uint8_t UvCorrectionMode = 0;
    TDvLimits TemperatureDv = FullScaleLimits;
    TDvLimits PressureDv = FullScaleLimits;
    TDvLimits TiDv = FullScaleLimits;
    TDvLimits ConductivityDv = ConductivityLimits;
    std::array<TDvLimits, 4> LightAngleDv = {FullScaleLimits, AngleLimits, AngleLimits, AngleLimits};
    TUvLimits TemperatureUv = {-5, 55};
    TUvLimits PressureUv = {0, 900};
    TUvLimits TiUv = {-5, 55};
    TUvLimits ConductivityUv = {0, 70};
    TUvLimits SalinityUv = {0, 50};
    std::array<TUvLimits, 4> LightUv = {TUvLimits{0, 900}, TUvLimits{0, 180}, TUvLimits{0, 180}, TUvLimits{0, 180}};
    int32_t OORCalibrationCount = 0;
    int32_t OORUnitValueCount = 0;
};

// Built on first call, so static initializers elsewhere can use it whatever their order.
TOutOfRangeState& state()
{
    static TOutOfRangeState s;
    return s;
}

// Assigns over the existing object, so references obtained from the accessors stay valid and show
// the defaults.
const GlobalsRegistrar outOfRangeReset("foundation", [] { state() = TOutOfRangeState(); });

}  // namespace

uint8_t& DvCorrectionMode() { return state().DvCorrectionMode; }
uint8_t& UvCorrectionMode() { return state().UvCorrectionMode; }
TDvLimits& TemperatureDvLimits() { return state().TemperatureDv; }
TDvLimits& PressureDvLimits() { return state().PressureDv; }
TDvLimits& TiDvLimits() { return state().TiDv; }
TDvLimits& ConductivityDvLimits() { return state().ConductivityDv; }
std::array<TDvLimits, 4>& LightAngleDvLimits() { return state().LightAngleDv; }
TUvLimits& TemperatureUvLimits() { return state().TemperatureUv; }
TUvLimits& PressureUvLimits() { return state().PressureUv; }
TUvLimits& TiUvLimits() { return state().TiUv; }
TUvLimits& ConductivityUvLimits() { return state().ConductivityUv; }
TUvLimits& SalinityUvLimits() { return state().SalinityUv; }
std::array<TUvLimits, 4>& LightUvLimits() { return state().LightUv; }
int32_t& OORCalibrationCount() { return state().OORCalibrationCount; }
int32_t& OORUnitValueCount() { return state().OORUnitValueCount; }

// With limits 50..4050, L = 1200 and AValue = 4060, the result is OorAbove in every mode; TC
// becomes 4060 in mode 0, 1200 in mode 1 and 4050 in mode 2.
uint8_t TestDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest, const TDvLimits& ALimits)
{
    // An index above 3 throws here, before ATest is changed.
    const uint16_t minimum = ALimits.Min.at(AIndex);
    const uint16_t maximum = ALimits.Max.at(AIndex);
    ATest.TC = AValue;
    ATest.TcSt.clear();

    uint8_t result;
    uint16_t limit;
    if (AValue < minimum) {
        result = OorBelow;
        limit = minimum;
    } else if (AValue > maximum) {
        result = OorAbove;
        limit = maximum;
    } else {
        // Only an in-range value reaches L, so a corrected one never becomes the last good value.
        // Until the first good value, mode 1 yields the L the caller started with, 0 by default.
        ATest.L = AValue;
        return OorInRange;
    }

    ++ATest.Sum;
    const uint8_t mode = DvCorrectionMode();
    if (mode != 0) {
        if (mode == 1)
            ATest.TC = ATest.L;
        else if (mode == 2)
            ATest.TC = limit;
        ATest.TcSt = QString::number(ATest.TC);
        ++ATest.CorrSum;
    }
    return result;
}

uint8_t TestTemperatureDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest)
{
    return TestDvOOR(AValue, AIndex, ATest, state().TemperatureDv);
}

uint8_t TestTiDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest)
{
    return TestDvOOR(AValue, AIndex, ATest, state().TiDv);
}

uint8_t TestPressureDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest)
{
    return TestDvOOR(AValue, AIndex, ATest, state().PressureDv);
}

uint8_t TestConductivityDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest)
{
    return TestDvOOR(AValue, AIndex, ATest, state().ConductivityDv);
}

uint8_t TestLightDvOOR(uint16_t AValue, uint8_t AIndex, TTestOOR& ATest)
{
    return TestDvOOR(AValue, AIndex, ATest, state().LightAngleDv[0]);
}

uint8_t TestAngleDvOOR(uint16_t AValue, int AChannel, uint8_t AIndex, TTestOOR& ATest)
{
    // Checked before the cast, which would turn a negative channel into a huge index.
    if (AChannel < 0 || AChannel > 3)
        throw std::out_of_range("TestAngleDvOOR: channel outside 0..3");
    return TestDvOOR(AValue, AIndex, ATest, state().LightAngleDv[static_cast<size_t>(AChannel)]);
}

// Corrects AValue in place, while Ori keeps the input and the result still reports the original
// violation.
uint8_t TestUvOORRange(double& AValue, TTestOORE& ATest, double AMin, double AMax)
{
    ATest.Ori = AValue;

    uint8_t result;
    double limit;
    // Written as AValue < AMin, the test would let NaN through both comparisons and store it in L
    // as the last good value.
    if (!(AValue >= AMin)) {  // NaN included
        result = OorBelow;
        limit = AMin;
    } else if (AValue > AMax) {
        result = OorAbove;
        limit = AMax;
    } else {
        ATest.L = AValue;
        return OorInRange;
    }

    ++ATest.Sum;
    const uint8_t mode = UvCorrectionMode();
    if (mode != 0) {
        if (mode == 1)
            AValue = ATest.L;
        else if (mode == 2)
            AValue = limit;
        ++ATest.CorrSum;
    }
    return result;
}

uint8_t TestUvOOR(double& AValue, TTestOORE& ATest, const TUvLimits& ALimits)
{
    return TestUvOORRange(AValue, ATest, ALimits.Min, ALimits.Max);
}

uint8_t TestTemperatureUvOOR(double& AValue, TTestOORE& ATest)
{
    return TestUvOOR(AValue, ATest, state().TemperatureUv);
}

uint8_t TestTiUvOOR(double& AValue, TTestOORE& ATest)
{
    return TestUvOOR(AValue, ATest, state().TiUv);
}

uint8_t TestDepthUvOOR(double& AValue, TTestOORE& ATest)
{
    return TestUvOOR(AValue, ATest, state().PressureUv);
}

uint8_t TestPressureUvOOR(double& AValue, TTestOORE& ATest)
{
    // The limits are stored in metres: 0..900 becomes 0 to about 88.26 bar. They are passed as
    // doubles because TUvLimits holds whole numbers and would cut this to 88.
    const TUvLimits& depth = state().PressureUv;
    return TestUvOORRange(AValue, ATest, depth.Min / MetresPerBar, depth.Max / MetresPerBar);
}

uint8_t TestConductivityUvOOR(double& AValue, TTestOORE& ATest)
{
    return TestUvOOR(AValue, ATest, state().ConductivityUv);
}

uint8_t TestSalinityUvOOR(double& AValue, TTestOORE& ATest)
{
    return TestUvOOR(AValue, ATest, state().SalinityUv);
}

uint8_t TestLightUvOOR(double& AValue, TTestOORE& ATest)
{
    return TestUvOOR(AValue, ATest, state().LightUv[0]);
}

uint8_t TestAngleUvOOR(double& AValue, TTestOORE& ATest, uint8_t AChannel)
{
    // Channel 0 selects the light pair; a channel above 3 throws std::out_of_range.
    return TestUvOOR(AValue, ATest, state().LightUv.at(AChannel));
}

// Adds terms from the lowest power up: C = {1, 2, 3}, N = 2 and X = 2 give 1 + 4 + 12 = 17. N = 0
// gives C[0] alone.
double EvaluatePolynomial(const THC& C, uint8_t N, double X)
{
    const int n = std::min<int>(N, static_cast<int>(C.size()) - 1);
    double result = C[0];
    double power = 1.0;
    for (int i = 1; i <= n; ++i) {
        power *= X;
        result += C[static_cast<size_t>(i)] * power;
    }
    return result;
}

// Takes the record by non-const reference because reading may encode pending parts and clear
// Changed; invalid parts make the read throw.
TDateTime DateTimeFieldsGetValue(TDateTimeFields& AFields)
{
    DateTimeFieldsEncode(AFields);
    return AFields.Value;
}

// Discards part edits not yet encoded, since the decoded parts overwrite them.
void DateTimeFieldsSetValue(TDateTimeFields& AFields, TDateTime AValue)
{
    AFields.Value = AValue;
    DateTimeFieldsDecode(AFields);
    AFields.Changed = false;
}

void DateTimeFieldsEncode(TDateTimeFields& AFields)
{
    // Parts assigned directly, without a setter, leave Changed false and so do not reach Value.
    if (!AFields.Changed)
        return;
    // Encoded into a local first, so on failure Value and Changed keep their state and the next
    // read tries again.
    TDateTime value = 0;
    if (!TryEncodeDateTime(AFields.Year, AFields.Month, AFields.Day, AFields.Hour, AFields.Minute,
                           AFields.Second, AFields.MilliSecond, value))
        throw EConvertError(QStringLiteral("Invalid argument to date encode: %1-%2-%3 %4:%5:%6.%7")
                                .arg(AFields.Year)
                                .arg(AFields.Month)
                                .arg(AFields.Day)
                                .arg(AFields.Hour)
                                .arg(AFields.Minute)
                                .arg(AFields.Second)
                                .arg(AFields.MilliSecond));
    AFields.Value = value;
    AFields.Changed = false;
}

// Leaves Changed as it is; DateTimeFieldsSetValue clears it afterwards.
void DateTimeFieldsDecode(TDateTimeFields& AFields)
{
    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(AFields.Value, year, month, day, hour, minute, second, msec);
    AFields.Year = static_cast<uint16_t>(year);
    AFields.Month = static_cast<uint16_t>(month);
    AFields.Day = static_cast<uint16_t>(day);
    AFields.Hour = static_cast<uint16_t>(hour);
    AFields.Minute = static_cast<uint16_t>(minute);
    AFields.Second = static_cast<uint16_t>(second);
    AFields.MilliSecond = static_cast<uint16_t>(msec);
}

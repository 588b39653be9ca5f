/*
 * Checks the range tests for raw values (DV) and for converted values (UV), then the polynomial
 * and the date record. A range test returns 0 inside the limits, 1 below and 2 above, and updates
 * the record passed to it. Whether an outlier is also replaced depends on a global correction
 * mode, which has to be set before the call. Limits and modes are globals, so the fixture resets
 * them before and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "foundation/text_codec.h"

namespace {

class OutOfRangeTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals("foundation"); }
    void TearDown() override { ResetGlobals("foundation"); }
};

using DvTest = std::function<uint8_t(uint16_t, uint8_t, TTestOOR&)>;

// Fixes the channel so that the angle test, which takes one more argument, fits the same table
// column as the others. The channel is copied because the returned function outlives this call.
DvTest Angle(int channel)
{
    return [channel](uint16_t v, uint8_t i, TTestOOR& t) { return TestAngleDvOOR(v, channel, i, t); };
}

}  // namespace

// In each raw table the first braces hold the minima and the second the maxima, one per index 0 to
// 3. Conductivity stops at 4090 for index 0 and 3. Light channels 1 to 3, the angles, use 1 to
// 4094 for index 0 and the narrow 50 to 4050 for index 3 as well.
TEST_F(OutOfRangeTest, InitialLimits)
{
    const TDvLimits full{{0, 50, 50, 0}, {4095, 4050, 4050, 4095}};
    EXPECT_EQ(TemperatureDvLimits(), full);
    EXPECT_EQ(PressureDvLimits(), full);
    EXPECT_EQ(TiDvLimits(), full);
    EXPECT_EQ(ConductivityDvLimits(), (TDvLimits{{0, 50, 50, 0}, {4090, 4050, 4050, 4090}}));
    EXPECT_EQ(LightAngleDvLimits()[0], full);
    for (int ch = 1; ch <= 3; ++ch)
        EXPECT_EQ(LightAngleDvLimits()[ch], (TDvLimits{{1, 50, 50, 50}, {4094, 4050, 4050, 4050}})) << ch;

    EXPECT_EQ(TemperatureUvLimits(), (TUvLimits{-5, 55}));
    EXPECT_EQ(PressureUvLimits(), (TUvLimits{0, 900}));
    EXPECT_EQ(TiUvLimits(), (TUvLimits{-5, 55}));
    EXPECT_EQ(ConductivityUvLimits(), (TUvLimits{0, 70}));
    EXPECT_EQ(SalinityUvLimits(), (TUvLimits{0, 50}));
    EXPECT_EQ(LightUvLimits()[0], (TUvLimits{0, 900}));
    EXPECT_EQ(LightUvLimits()[3], (TUvLimits{0, 180}));
    EXPECT_EQ(DvCorrectionMode(), 0);
    EXPECT_EQ(UvCorrectionMode(), 0);
}

// Mode 0 leaves an outlier alone, mode 1 puts in the last good value L, mode 2 the limit it
// crossed, and mode 3 keeps the value but counts it and writes its text. An outlier never becomes
// the new L.
TEST_F(OutOfRangeTest, RawTestsAndCorrections)
{
    struct Case {
        const char* name;
        DvTest test;
        uint16_t value;
        uint8_t index;
        uint8_t mode;
        uint8_t result;
        uint16_t tc;
        const char* tcSt;
        int32_t corrSum;
        uint16_t l;  // L before is 2000
    };
    // First row: 4096 at index 0 exceeds 4095, so the result is 2, mode 2 sets TC to 4095 with its
    // text, CorrSum becomes 1 and L stays 2000. In "below mode-1 minimum" and "angle mode 3
    // minimum" the word mode means the index column, not the correction mode.
    const Case cases[] = {
        {"above, limit", TestTemperatureDvOOR, 4096, 0, 2, 2, 4095, "4095", 1, 2000},
        {"above, no correction", TestTemperatureDvOOR, 4096, 0, 0, 2, 4096, "", 0, 2000},
        {"above, last good", TestTemperatureDvOOR, 4096, 0, 1, 2, 2000, "2000", 1, 2000},
        {"above, mode 3 counts only", TestTemperatureDvOOR, 4096, 0, 3, 2, 4096, "4096", 1, 2000},
        {"below mode-1 minimum", TestTemperatureDvOOR, 30, 1, 2, 1, 50, "50", 1, 2000},
        {"in range keeps L", TestTemperatureDvOOR, 2500, 1, 2, 0, 2500, "", 0, 2500},
        {"at maximum", TestPressureDvOOR, 4050, 2, 2, 0, 4050, "", 0, 4050},
        {"one above maximum", TestTiDvOOR, 4051, 2, 2, 2, 4050, "4050", 1, 2000},
        {"conductivity max 4090", TestConductivityDvOOR, 4091, 0, 0, 2, 4091, "", 0, 2000},
        {"light min 0", TestLightDvOOR, 0, 0, 0, 0, 0, "", 0, 0},
        {"angle min 1", Angle(1), 0, 0, 0, 1, 0, "", 0, 2000},
        {"angle max 4094", Angle(3), 4095, 0, 2, 2, 4094, "4094", 1, 2000},
        {"angle mode 3 minimum", Angle(2), 49, 3, 2, 1, 50, "50", 1, 2000},
    };
    for (const Case& c : cases) {
        DvCorrectionMode() = c.mode;
        TTestOOR t;
        t.L = 2000;
        // Old text from an earlier call has to be cleared when nothing is corrected, which the
        // rows with an empty text check.
        t.TcSt = QStringLiteral("stale");
        EXPECT_EQ(c.test(c.value, c.index, t), c.result) << c.name;
        EXPECT_EQ(t.TC, c.tc) << c.name;
        EXPECT_EQ(t.TcSt, QString::fromLatin1(c.tcSt)) << c.name;
        EXPECT_EQ(t.Sum, c.result == 0 ? 0 : 1) << c.name;
        EXPECT_EQ(t.CorrSum, c.corrSum) << c.name;
        EXPECT_EQ(t.L, c.l) << c.name;
    }
}

// One record gathers a whole series. 100 and 200 are good and each becomes L, the three values of
// 5000 are replaced by the latest L, so both sums reach 3 and TC ends at 200.
TEST_F(OutOfRangeTest, RawTestCountsAcrossCalls)
{
    DvCorrectionMode() = 1;
    TTestOOR t;
    const uint16_t values[] = {100, 5000, 200, 5000, 5000};
    for (uint16_t v : values)
        TestTemperatureDvOOR(v, 0, t);
    EXPECT_EQ(t.Sum, 3);
    EXPECT_EQ(t.CorrSum, 3);
    EXPECT_EQ(t.L, 200);
    EXPECT_EQ(t.TC, 200);  // replaced by the last good value
}

// Indexes and channels run from 0 to 3. A 4 throws and is not reported as an outlier, since the
// fault lies in the call and not in the measurement.
TEST_F(OutOfRangeTest, BadIndexOrChannelIsAProgrammingError)
{
    TTestOOR t;
    EXPECT_THROW(TestTemperatureDvOOR(1, 4, t), std::out_of_range);
    EXPECT_THROW(TestAngleDvOOR(1, 4, 0, t), std::out_of_range);
    TTestOORE u;
    double v = 1;
    EXPECT_THROW(TestAngleUvOOR(v, u, 4), std::out_of_range);
}

// The unit tests write the correction straight into the value passed in and keep the original in
// Ori. The limits themselves count as inside, as -5 and 55 show.
TEST_F(OutOfRangeTest, UnitTestsAndCorrections)
{
    using UvTest = std::function<uint8_t(double&, TTestOORE&)>;
    // NaN is neither below nor above any limit when compared, so two plain comparisons would let
    // it pass as inside. It is expected as below, and mode 2 then replaces it by the minimum.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto angle2 = [](double& v, TTestOORE& t) { return TestAngleUvOOR(v, t, 2); };
    struct Case {
        const char* name;
        UvTest test;
        double value;
        uint8_t mode;
        uint8_t result;
        double after;  // L before is 10
    };
    // Pressure comes in bar but its limits are metres, so 900 m lies between 88.25 and 88.26 bar
    // and the corrected value is given in bar again. Depth uses the same limits directly in
    // metres.
    const Case cases[] = {
        {"at minimum", TestTemperatureUvOOR, -5, 2, 0, -5},
        {"at maximum", TestTemperatureUvOOR, 55, 2, 0, 55},
        {"above, limit", TestTemperatureUvOOR, 55.01, 2, 2, 55},
        {"below, last good", TestTiUvOOR, -5.01, 1, 1, 10},
        {"below, no correction", TestTiUvOOR, -7, 0, 1, -7},
        {"mode 3 keeps value", TestTemperatureUvOOR, 60, 3, 2, 60},
        {"NaN counts as below", TestTemperatureUvOOR, nan, 2, 1, -5},
        {"pressure 90 bar above 900 m", TestPressureUvOOR, 90, 2, 2, 900 / MetresPerBar},
        {"pressure 88.25 bar inside", TestPressureUvOOR, 88.25, 2, 0, 88.25},
        {"pressure 88.26 bar above", TestPressureUvOOR, 88.26, 0, 2, 88.26},
        {"depth 900 m inside", TestDepthUvOOR, 900, 2, 0, 900},
        {"depth below 0", TestDepthUvOOR, -0.5, 2, 1, 0},
        {"conductivity 70", TestConductivityUvOOR, 70, 2, 0, 70},
        {"salinity 51", TestSalinityUvOOR, 51, 2, 2, 50},
        {"light 901", TestLightUvOOR, 901, 2, 2, 900},
        {"angle 181", angle2, 181, 2, 2, 180},
    };
    for (const Case& c : cases) {
        UvCorrectionMode() = c.mode;
        TTestOORE t;
        t.L = 10;
        // A copy, because the test may overwrite its argument and the case still needs the
        // original for the checks.
        double v = c.value;
        EXPECT_EQ(c.test(v, t), c.result) << c.name;
        if (std::isnan(c.after))
            EXPECT_TRUE(std::isnan(v)) << c.name;
        else
            EXPECT_DOUBLE_EQ(v, c.after) << c.name;
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(t.Ori)) << c.name;
        else
            EXPECT_DOUBLE_EQ(t.Ori, c.value) << c.name;
        EXPECT_EQ(t.Sum, c.result == 0 ? 0 : 1) << c.name;
        // Mode 3 counts as a correction too, although it leaves the value as it was.
        EXPECT_EQ(t.CorrSum, (c.result != 0 && c.mode != 0) ? 1 : 0) << c.name;
        EXPECT_DOUBLE_EQ(t.L, c.result == 0 ? c.value : 10.0) << c.name;
    }
}

TEST_F(OutOfRangeTest, EvaluatePolynomial)
{
    // The empty braces set all coefficients to zero, so a higher degree such as 5 must give the
    // same 17 as degree 2.
    THC c{};
    c[0] = 1;
    c[1] = 2;
    c[2] = 3;
    struct Case {
        uint8_t n;
        double x;
        double expected;
    };
    const Case cases[] = {
        {2, 2, 17},   // 1 + 4 + 12
        {2, -1, 2},   // 1 - 2 + 3
        {0, 5, 1},    // C0 alone
        {1, 2, 5},
        {5, 2, 17},   // zero coefficients add nothing
    };
    for (const Case& k : cases)
        EXPECT_DOUBLE_EQ(EvaluatePolynomial(c, k.n, k.x), k.expected) << int(k.n) << " at " << k.x;

    // With just the last coefficient set, the result is 2 to the power of 11, 2048. Degree 200
    // gives the same, so nothing is read beyond index 11.
    THC top{};
    top[11] = 1;
    EXPECT_DOUBLE_EQ(EvaluatePolynomial(top, 11, 2), 2048);
    EXPECT_DOUBLE_EQ(EvaluatePolynomial(top, 200, 2), 2048);  // degree beyond 11 counts as 11
}

// The record holds a date twice, as Value and as separate parts, and Changed tells that a part was
// written after Value. Reading the value encodes the parts again and clears the flag.
TEST_F(OutOfRangeTest, DateTimeFields)
{
    TDateTimeFields f;
    const TDateTime value = EncodeDateTime(2023, 7, 14, 13, 45, 30, 250);
    DateTimeFieldsSetValue(f, value);
    EXPECT_EQ(f.Year, 2023);
    EXPECT_EQ(f.Month, 7);
    EXPECT_EQ(f.Day, 14);
    EXPECT_EQ(f.Hour, 13);
    EXPECT_EQ(f.Minute, 45);
    EXPECT_EQ(f.Second, 30);
    EXPECT_EQ(f.MilliSecond, 250);
    EXPECT_FALSE(f.Changed);
    EXPECT_EQ(DateTimeFieldsGetValue(f), value);

    // A written part makes the value stale until it is read again.
    f.SetHour(1);
    f.SetDay(1);
    EXPECT_TRUE(f.Changed);
    EXPECT_EQ(f.Value, value);
    EXPECT_EQ(DateTimeFieldsGetValue(f), EncodeDateTime(2023, 7, 1, 1, 45, 30, 250));
    EXPECT_FALSE(f.Changed);

    // Parts that make no date: an error, and the record stays as it was.
    const TDateTime before = f.Value;
    // Changed has to stay set after the error, or the old Value would pass for the date that the
    // parts describe.
    f.SetMonth(13);
    EXPECT_THROW(DateTimeFieldsEncode(f), EConvertError);
    EXPECT_EQ(f.Value, before);
    EXPECT_TRUE(f.Changed);

    // The other direction: Value is written directly, and Decode must be called for the parts to
    // follow it.
    f.Value = EncodeDateTime(1999, 12, 31, 23, 59, 59, 999);
    DateTimeFieldsDecode(f);
    EXPECT_EQ(f.Year, 1999);
    EXPECT_EQ(f.Month, 12);
    EXPECT_EQ(f.MilliSecond, 999);
}

// The calibration ranges of every sensor from the RID, the RBD or the
// defaults, and the check of the RID's calibration constants with its
// messages. Expected values are worked out by hand from the stored pairs and
// simple (mostly linear) polynomials.
#include <QList>
#include <QPair>
#include <limits>
#include <gtest/gtest.h>

#include "conversion/calibration_loading.h"
#include "conversion/calibration_range_loading.h"
#include "foundation/current_logger.h"
#include "foundation/extended_float.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/recorder_state.h"
#include "test_support.h"

namespace {

using TMessageList = QList<QPair<QString, QString>>;

// Written over a stored constant, this makes the set holding it count as corrupted in the
// validation tests.
const double NotANumber = std::numeric_limits<double>::quiet_NaN();

// A converter that scales the raw value, standing in for a satellite tag set.
class TScaleConstants : public IConstants {
public:
    explicit TScaleConstants(double AFactor) : FFactor(AFactor) {}
    // A pure factor through zero, so an expected value is the raw value times the factor: with
    // 0.001, 40000 gives 40. It differs from whatever constants a test has loaded, which shows
    // which of the two a loader used.
    double Convert(double AValue) const override { return AValue * FFactor; }
    double ConvertTCorrect(double AValue, double) const override { return AValue; }
    bool IsOK() const override { return true; }
    int Count() const override { return 2; }
    double Constant(int AIndex) const override { return AIndex == 1 ? FFactor : 0; }
    THC GetHC() const override { return {0, FFactor}; }
    void SetTReference(double) override {}

private:
    double FFactor;
};

// The loaders work on global state, so the fixture resets it on both sides of a test. Tests fill
// the images by hand, call a loader and then read the result back through the global accessors.
class RangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("foundation");
        ResetGlobals("conversion");
        // Has to follow the reset; the tests that reset "foundation" again inside a loop repeat
        // this call for the same reason.
        UseAllRecorderTypes();
        SetApplicationType(atOrbanel);
    }
    void TearDown() override
    {
        ResetGlobals("foundation");
        ResetGlobals("conversion");
    }

    // Recorder of AType at AVersion with zeroed RID and RBD images, no RBD read.
    static void Use(TLoggerType AType, uint8_t AVersion)
    {
        // Both images are replaced here, so anything a test writes into them, and RbdPresent, must
        // be set after this call. Constants, limits and unit ranges are left as they were.
        CurrentLogger().SetTypeNr(AType);
        CurrentLogger().SetRecVersion(AVersion);
        const int size = LoggerTypeTable[AType].MaxInd;
        RIDImage() = TRegisterImage(size);
        RBDImage() = TRegisterImage(size);
        RbdPresent() = false;
    }

    // Three bytes: max low byte, min high nibble and max high nibble, min low byte.
    static void PutPacked(TRegisterImage& AImage, int AAddress, int AMax, int AMin)
    {
        // Both values must lie in 0 to 4095, since a larger maximum would spill into the nibble of
        // the minimum. For 3000 (0xBB8) and 1000 (0x3E8) the bytes are B8, 3B, E8.
        AImage[AAddress] = static_cast<uint8_t>(AMax & 0xFF);
        AImage[AAddress + 1] = static_cast<uint8_t>(((AMin >> 8) << 4) | (AMax >> 8));
        AImage[AAddress + 2] = static_cast<uint8_t>(AMin & 0xFF);
    }
    // The words are named by position and not as maximum and minimum, because the recorder type
    // decides which of them is the upper one.
    static void PutWords(TRegisterImage& AImage, int AAddress, int AW0, int AW1)
    {
        AImage.SetWord(AAddress, static_cast<uint16_t>(AW0));
        AImage.SetWord(AAddress + 2, static_cast<uint16_t>(AW1));
    }
    // Writes only as many constants as are given; those behind them keep their earlier content,
    // which is zero in a fresh image.
    static void PutConstants(TRegisterImage& AImage, int AAddress, std::initializer_list<double> AValues)
    {
        int address = AAddress;
        for (double v : AValues) {
            WriteImageExtended(AImage, address, v);
            address += ExtendedSize;
        }
    }

    // Keeps caption and text in the order they are reported, so comparing the list also checks the
    // number and the sequence of the messages.
    TMessageList Validate()
    {
        TMessageList messages;
        ValidateRidCalibration([&](const QString& c, const QString& t) { messages.append({c, t}); });
        return messages;
    }
};

// --- Pairs

TEST_F(RangeTest, PairsAreUnpackedAsStored)
{
    Use(TavikTarvoNr, 14);
    TRegisterImage& rid = RIDImage();
    // The middle byte 0x12 is shared: its low nibble 2 tops the maximum (0x2, 0x34) and its high
    // nibble 1 tops the minimum (0x1, 0x56).
    rid[100] = 0x34;
    rid[101] = 0x12;
    rid[102] = 0x56;
    uint16_t max = 0, min = 0;
    ASSERT_TRUE(ReadPackedRangePair(rid, 100, max, min));
    EXPECT_EQ(max, 0x234);
    EXPECT_EQ(min, 0x156);

    PutWords(rid, 200, 10000, 5000);
    ASSERT_TRUE(ReadWordRangePair(rid, 200, max, min));  // type 2: lower bin first
    EXPECT_EQ(min, 10000);
    EXPECT_EQ(max, 5000);
    // The same four bytes are read again; only the recorder type has changed, and the two results
    // swap.
    CurrentLogger().SetTypeNr(TavikQuelpNr);  // upper bin first
    ASSERT_TRUE(ReadWordRangePair(rid, 200, max, min));
    EXPECT_EQ(max, 10000);
    EXPECT_EQ(min, 5000);

    // A packed pair needs three bytes and a word pair four, so neither fits at these addresses.
    // The readers must report false instead of reading past the end of the image.
    EXPECT_FALSE(ReadPackedRangePair(rid, rid.Size() - 1, max, min));
    EXPECT_FALSE(ReadWordRangePair(rid, rid.Size() - 2, max, min));

    // Bounds are exclusive; the order of the pair is not tested.
    EXPECT_TRUE(IsInsideRange(1, 4094, 0, 4095));
    EXPECT_FALSE(IsInsideRange(0, 100, 0, 4096));
    EXPECT_FALSE(IsInsideRange(10, 4095, 1, 4095));
    EXPECT_TRUE(IsInsideRange(3000, 1000, 0, 4096));
    // To let the full word 65535 through, the upper bound must be 65536, so the bounds need a type
    // wider than 16 bits.
    EXPECT_TRUE(IsInsideRange(1, 65535, 0, 65536));
}

// Which image the range comes from, and which limit entry it sets. Type 2
// stores a usable range from firmware 14 on.
TEST_F(RangeTest, RangeComesFromTheRidTheRbdOrTheDefaults)
{
    // The raw range is written as minimum, maximum and source, where source 0 is the defaults, 1
    // the RID and 2 the RBD.
    const struct {
        const char* name;
        uint8_t version;
        // Matters below firmware 14 only: with 13, a count of 2 makes the RID pair usable, while 0
        // or 1 sends the loader on to the RBD or the defaults.
        uint8_t count;     // register 15
        int ridMax, ridMin;
        bool rbd;
        int rbdMax, rbdMin;
        TRawCalRange raw;
        // The default {5, 45} is a fixed pair and not the converted default raw range: 2 and 4093
        // would give about 50.5 and 9.6 with the constants below.
        TUnitRange units;
    } cases[] = {
        {"rid", 14, 0, 3000, 1000, false, 0, 0, {1000, 3000, 1}, {20, 40}},
        {"old firmware", 13, 1, 3000, 1000, false, 0, 0, {2, 4093, 0}, {5, 45}},
        {"recalibrated", 13, 2, 3000, 1000, false, 0, 0, {1000, 3000, 1}, {20, 40}},
        {"old firmware, rbd", 13, 0, 3000, 1000, true, 2800, 1200, {1200, 2800, 2}, {22, 38}},
        {"rid on the bound", 14, 0, 4095, 1000, true, 2800, 1200, {1200, 2800, 2}, {22, 38}},
        {"both invalid", 14, 0, 4095, 1000, true, 2800, 1, {2, 4093, 0}, {5, 45}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a reset for each case, limit entries set by an earlier case would still be there
        // when 50 and 4050 are expected.
        ResetGlobals("foundation");
        UseAllRecorderTypes();
        Use(TavikTarvoNr, c.version);
        // The line falls, so the unit minimum comes from the raw maximum: 3000 gives 20.5 and
        // becomes 20, 1000 gives 40.5 and becomes 40. The halves are chosen so that rounding up,
        // to 21 and 41, would fail the test.
        TempConstants() = {50.5, -0.01};  // 1000 -> 40.5, 1200 -> 38.5, 2800 -> 22.5, 3000 -> 20.5
        RIDImage()[15] = c.count;
        PutPacked(RIDImage(), 136, c.ridMax, c.ridMin);
        PutPacked(RBDImage(), 136, c.rbdMax, c.rbdMin);
        RbdPresent() = c.rbd;

        // True for a range from the RID or from the RBD; false only when the defaults had to be
        // used.
        EXPECT_EQ(LoadPackedTemperatureRange(), c.raw.Source != RawRangeDefault);
        EXPECT_EQ(TempRawRange(), c.raw);
        EXPECT_EQ(TempUnitRange(), c.units);  // rounded halves to even
        const TDvLimits& limits = TemperatureDvLimits();
        // Entry 2 belongs to the RID range and entry 1 to the RBD range. The entry of the source
        // that was not used must keep 50 and 4050.
        EXPECT_EQ(limits.Min[2], c.raw.Source == RawRangeRid ? 1000 : 50);
        EXPECT_EQ(limits.Max[2], c.raw.Source == RawRangeRid ? 3000 : 4050);
        EXPECT_EQ(limits.Min[1], c.raw.Source == RawRangeRbd ? 1200 : 50);
        EXPECT_EQ(limits.Max[1], c.raw.Source == RawRangeRbd ? 2800 : 4050);
    }
}

// A descending pair is put in order before the conversion, after the limit
// set took it as stored; not so for type 37 and the freeze variant.
TEST_F(RangeTest, DescendingTemperaturePairIsOrderedExceptForSomeTypes)
{
    // All three types get the same descending pair and constants, so the expected ranges differ
    // only by whether the loader swaps the pair.
    const struct {
        TLoggerType type;
        uint8_t variant;  // register 1
        int address;
        TRawCalRange raw;
        // The unit minimum is taken from the raw maximum in each case. Unswapped, that maximum is
        // 1000, which converts to 40.5, so the unit range descends as {40, 20}.
        TUnitRange units;
    } cases[] = {
        {TavikTarvoNr, 0, 136, {1000, 3000, 1}, {20, 40}},
        {TavikFennoNr, 0, 166, {3000, 1000, 1}, {40, 20}},
        {PelluneRoderNr, 16, 85, {3000, 1000, 1}, {40, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        ResetGlobals("foundation");
        UseAllRecorderTypes();
        Use(c.type, 16);
        TempConstants() = {50.5, -0.01};
        RIDImage()[1] = c.variant;
        PutPacked(RIDImage(), c.address, 1000, 3000);  // Max 1000, Min 3000
        ASSERT_TRUE(LoadPackedTemperatureRange());
        EXPECT_EQ(TempRawRange(), c.raw);
        EXPECT_EQ(TempUnitRange(), c.units);
        // The limits hold the stored order even for the first case, whose raw range was swapped.
        // Swapping before the limits are set would break this.
        EXPECT_EQ(TemperatureDvLimits().Min[2], 3000);
        EXPECT_EQ(TemperatureDvLimits().Max[2], 1000);
    }
}

TEST_F(RangeTest, WordTemperatureRangeTakesTheGivenConverter)
{
    Use(PelluneRoderNr, 22);  // type 0: words at 84, lower bin first
    TempConstants() = {50.5, -0.001};
    // With the lower bin first, this stores minimum 40000 and maximum 20000. Without a converter
    // the loader swaps them: 40000 gives 10.5 and 20000 gives 30.5.
    PutWords(RIDImage(), 84, 40000, 20000);
    ASSERT_TRUE(LoadTemperatureRange());
    EXPECT_EQ(TempRawRange(), (TRawCalRange{20000, 40000, 1}));
    EXPECT_EQ(TempUnitRange(), (TUnitRange{10, 30}));  // 10.5 and 30.5, halves to even

    const TScaleConstants milli(0.001);
    // With a converter the pair is not swapped. The unit minimum still comes from the raw maximum,
    // 20000 * 0.001 = 20, and the unit maximum from 40000, so the units ascend although the raw
    // range does not.
    ASSERT_TRUE(LoadTemperatureRange(&milli));  // as stored: Min 40000, Max 20000
    EXPECT_EQ(TempRawRange(), (TRawCalRange{40000, 20000, 1}));
    EXPECT_EQ(TempUnitRange(), (TUnitRange{20, 40}));

    // A minimum of 0 lies on the exclusive bound, so the pair is refused. The default units apply
    // as they are, and the given converter has no part in them.
    PutWords(RIDImage(), 84, 0, 20000);
    EXPECT_FALSE(LoadTemperatureRange(&milli));
    EXPECT_EQ(TempRawRange(), (TRawCalRange{1, 65534, 0}));
    EXPECT_EQ(TempUnitRange(), (TUnitRange{5, 45}));
}

TEST_F(RangeTest, PressureRangeInBarAndMetres)
{
    Use(PTHverixNr, 1);  // words at 433, upper bin first
    // A rising line, 0.5 + 0.001 x: 1000 gives 1.5 and 9000 gives 9.5. Unlike the temperature, the
    // unit minimum comes from the raw minimum and nothing is rounded.
    PressConstants() = {0.5, 0.001};
    PutWords(RIDImage(), 433, 9000, 1000);
    ASSERT_TRUE(LoadPressureRange());
    EXPECT_EQ(PressRawRange(), (TRawCalRange{1000, 9000, 1}));
    EXPECT_DOUBLE_EQ(PressUnitRange().Min, 1.5);
    EXPECT_DOUBLE_EQ(PressUnitRange().Max, 9.5);
    // The depth range is the pressure range times a fixed factor, so 1.5 bar becomes about 15.3 m
    // and 9.5 bar about 96.9 m.
    EXPECT_DOUBLE_EQ(PressDepthRange().Min, 1.5 * 10.197162129779283);
    EXPECT_DOUBLE_EQ(PressDepthRange().Max, 9.5 * 10.197162129779283);
    EXPECT_EQ(PressureDvLimits().Min[2], 1000);
    EXPECT_EQ(PressureDvLimits().Max[2], 9000);

    const TScaleConstants twice(2);
    // The given converter takes the place of PressConstants, so the upper bin 9000 becomes 18000
    // instead of 9.5.
    ASSERT_TRUE(LoadPressureRange(&twice));
    EXPECT_DOUBLE_EQ(PressUnitRange().Max, 18000);

    PutWords(RIDImage(), 433, 0, 0);
    EXPECT_FALSE(LoadPressureRange());
    EXPECT_EQ(PressUnitRange(), (TFloatUnitRange{0, 100}));
    // The default depth range has its own values and is not computed from the default pressure:
    // 100 bar would give about 1020 m and not 1000.
    EXPECT_EQ(PressDepthRange(), (TFloatUnitRange{1, 1000}));
}

TEST_F(RangeTest, InnerTemperatureIsClampedToZeroToThousand)
{
    Use(PelluneCTDnr, 1);  // packed at 770
    // Both results fall outside the permitted span on purpose: -500 is raised to 0 and 1500 is
    // lowered to 1000.
    StationaryTempConstants() = {2500, -1};  // 1000 -> 1500, 3000 -> -500
    PutPacked(RIDImage(), 770, 3000, 1000);
    ASSERT_TRUE(LoadPackedInnerTempRange());
    EXPECT_EQ(TiRawRange(), (TRawCalRange{1000, 3000, 1}));
    EXPECT_EQ(TiUnitRange(), (TUnitRange{0, 1000}));
    EXPECT_EQ(TiDvLimits().Max[2], 3000);

    // The image is unchanged; only the constants differ. Both results now lie inside the clamp and
    // pass through as they are.
    StationaryTempConstants() = {60, -0.01};  // 1000 -> 50, 3000 -> 30
    ASSERT_TRUE(LoadPackedInnerTempRange());
    EXPECT_EQ(TiUnitRange(), (TUnitRange{30, 50}));

    PutPacked(RIDImage(), 770, 0, 0);
    EXPECT_FALSE(LoadPackedInnerTempRange());
    // The clamp applies to converted values only, as the default minimum of -5 lies below 0.
    EXPECT_EQ(TiUnitRange(), (TUnitRange{-5, 100}));
    EXPECT_EQ(TiRawRange(), (TRawCalRange{1, 4094, 0}));
}

// Type 5 converts with degree 11 above firmware 8, else 5.
TEST_F(RangeTest, ConductivityRangeUsesTheRecordersPolynomialDegree)
{
    // The sixth-power term tells the degrees apart. Firmware 9 includes it: 3000 gives 60 - 30 +
    // 1458 = 1488. Firmware 8 stops at degree 5 and gives 30.
    const struct {
        uint8_t version;
        // The minimum is the converted upper bin even when it is the larger number; the pair
        // {1488, 52} is not sorted after the conversion.
        TUnitRange units;
    } cases[] = {{9, {1488, 52}}, {8, {30, 50}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.version));
        Use(TavikCTDNr, c.version);
        // 60 - 0.01 x + 2e-18 x^6: 1000 -> 52 (50 at degree 5), 3000 -> 1488 (30).
        ConductivityConstants() = {60, -0.01, 0, 0, 0, 0, 2e-18};
        PutPacked(RIDImage(), 446, 3000, 1000);
        ASSERT_TRUE(LoadPackedConductivityRange());
        EXPECT_EQ(CondRawRange(), (TRawCalRange{1000, 3000, 1}));
        EXPECT_EQ(CondUnitRange(), c.units);
    }
    // The minimum of 0 is enough to have the pair refused, so the fixed default units are used
    // whatever the constants are.
    PutPacked(RIDImage(), 446, 4096 - 1, 0);
    EXPECT_FALSE(LoadPackedConductivityRange());
    EXPECT_EQ(CondUnitRange(), (TUnitRange{1, 100}));
}

TEST_F(RangeTest, LightRangeIsNotRounded)
{
    Use(TavikBirdNr, 1);  // packed at 133, bounds 0..1024
    // 0.25 + 2 x gives 200.25 for 100 and 2000.25 for 1000; the quarter would be lost if the
    // loader rounded.
    LightConstants() = {0.25, 2};
    PutPacked(RIDImage(), 133, 1000, 100);
    ASSERT_TRUE(LoadPackedLightRange());
    EXPECT_EQ(LightUnitRange(), (TFloatUnitRange{200.25, 2000.25}));
    // Index 0 of this array holds the light limits; the axis limits follow from index 1.
    EXPECT_EQ(LightAngleDvLimits()[0].Max[2], 1000);
    // 1024 is the exclusive upper bound itself, so this pair is one step too high and the defaults
    // are used.
    PutPacked(RIDImage(), 133, 1024, 100);
    EXPECT_FALSE(LoadPackedLightRange());
    EXPECT_EQ(LightRawRange(), (TRawCalRange{1, 1022, 0}));
    EXPECT_EQ(LightUnitRange(), (TFloatUnitRange{0, 10000}));

    Use(PTHverixNr, 1);  // words at 533, upper bin first
    PutWords(RIDImage(), 533, 5000, 500);
    // The upper bin 5000 becomes 10000 and is stored as the minimum, so the unit range descends
    // here, whereas the packed load above gave an ascending one.
    const TScaleConstants twice(2);
    ASSERT_TRUE(LoadLightRange(&twice));
    EXPECT_EQ(LightUnitRange(), (TFloatUnitRange{10000, 1000}));  // Min from the upper bin
}

TEST_F(RangeTest, AngleRangesKeepHalfCircleUnits)
{
    Use(TavikPRNr, 1);
    // Only axis 1 gets a pair. Axis 2 still holds zeros, which are refused, so the test covers a
    // loaded and a default range side by side.
    PutPacked(RIDImage(), 324, 3000, 1000);
    // Preset to the tilt units, to show that both loaders overwrite them with 0 to 180, the
    // failing one included.
    Axis1UnitRange() = {-90, 90};
    Axis2UnitRange() = {-90, 90};
    EXPECT_TRUE(LoadAngle1Range());
    EXPECT_FALSE(LoadAngle2Range());
    EXPECT_EQ(Axis1RawRange(), (TRawCalRange{1000, 3000, 1}));
    EXPECT_EQ(Axis2RawRange(), (TRawCalRange{1, 4094, 0}));
    EXPECT_EQ(Axis1UnitRange(), (TUnitRange{0, 180}));
    EXPECT_EQ(Axis2UnitRange(), (TUnitRange{0, 180}));
    EXPECT_EQ(LightAngleDvLimits()[1].Min[2], 1000);
    EXPECT_EQ(LightAngleDvLimits()[2].Min[2], 50);
}

// Tilt axes: axes 1 and 2 keep their centres when the pair is not ascending,
// axis 3 takes it crosswise; a zero span scales by 1.
TEST_F(RangeTest, TiltAxisCentresAndSpans)
{
    Use(TavikTiltNr, 1);  // word pairs at 326, 330, 334, upper bin first
    // With the upper bin first, this stores maximum 1000 and minimum 3000. Axis 3 swaps them, so
    // its low is 1000 and its high 3000.
    PutWords(RIDImage(), 326, 3000, 1000);
    PutWords(RIDImage(), 330, 2000, 2000);
    PutWords(RIDImage(), 334, 1000, 3000);
    ReadTiltAxisRanges();
    EXPECT_EQ(Axis1UnitRange(), (TUnitRange{-90, 90}));
    EXPECT_EQ(Axis3UnitRange(), (TUnitRange{-90, 90}));
    // Works on the raw ranges read just before, so the reading has to come first.
    ComputeAxisCentersAndSpans();
    EXPECT_EQ(TiltAxisLow(), (TAxisWords{1000, 1260, 1000}));
    EXPECT_EQ(TiltAxisHigh(), (TAxisWords{3000, 2721, 3000}));
    // Axis 2 kept 1260 and 2721 because its pair is equal; their mean 1990.5 is cut to 1990, while
    // the span stays exact at 1461.
    EXPECT_EQ(TiltAxisCentre(), (TAxisWords{2000, 1990, 2000}));
    EXPECT_EQ(TiltAxisSpan(), (TAxisWords{2000, 1461, 2000}));
    EXPECT_EQ(TiltAxisScale(), (TAxisWords{2000, 1461, 2000}));

    PutWords(RIDImage(), 334, 2500, 2500);
    ReadTiltAxisRanges();
    ComputeAxisCentersAndSpans();
    EXPECT_EQ(TiltAxisSpan()[2], 0);
    EXPECT_EQ(TiltAxisScale()[2], 1);
    // The user spans replace the computed ones as scale, and a zero among them also becomes 1.
    UserAxisCalibration() = true;
    UserAxisSpan() = {900, 0, 1100};
    ComputeAxisCentersAndSpans();
    EXPECT_EQ(TiltAxisScale(), (TAxisWords{900, 1, 1100}));

    Use(PTHverixNr, 5);  // pairs two bytes further on firmware 5
    PutWords(RIDImage(), 635, 3100, 900);
    ReadTiltAxisRanges();
    EXPECT_EQ(Axis1RawRange().Min, 900);
    EXPECT_EQ(Axis1RawRange().Max, 3100);
}

TEST_F(RangeTest, MagneticAxisCentresAreSigned)
{
    Use(TavikMagneticNr, 5);  // word pairs at 344, 348, 352, upper bin first
    // With the upper bin first, the high is 16000 and the low 17000. They are kept in that order,
    // yet the centre is 16500 and the span comes out as a positive 1000.
    PutWords(RIDImage(), 344, 16000, 17000);
    PutWords(RIDImage(), 348, 16800, 16000);
    ReadMagneticAxisRanges();
    ComputeMagneticAxisCentres();
    EXPECT_EQ(MagAxisLow(), (TAxisWords{17000, 16000, 0}));
    EXPECT_EQ(MagAxisHigh(), (TAxisWords{16000, 16800, 0}));
    EXPECT_EQ(MagAxisCentre(), (TAxisWords{16500, 16400, 0}));
    EXPECT_EQ(MagAxisSpan(), (TAxisWords{1000, 800, 0}));
}

TEST_F(RangeTest, StationaryPressureSensorKindComesWithTheWordPair)
{
    const struct {
        int rid;
        bool rbd;
        int rbdKind;
        // A RID kind from 1 to 6 wins, even over a present RBD. Otherwise the RBD kind is tried
        // under the same limits, and 1 is the last resort: RID 0 with RBD 5 gives 5, but with RBD
        // 9 gives 1.
        uint8_t expected;
    } cases[] = {{3, false, 0, 3}, {7, false, 0, 1}, {0, true, 5, 5}, {0, true, 9, 1}, {6, true, 2, 6}};
    for (const auto& c : cases) {
        Use(PelluneCTDnr, 1);  // kind byte at 139, highest kind 6
        RIDImage()[139] = static_cast<uint8_t>(c.rid);
        RBDImage()[139] = static_cast<uint8_t>(c.rbdKind);
        RbdPresent() = c.rbd;
        uint16_t max = 0, min = 0;
        // The pair itself is all zeros and its result is ignored; the call is made for its side
        // effect of setting PressureSensorType.
        ReadWordRangePair(RIDImage(), 654, max, min);
        EXPECT_EQ(PressureSensorType(), c.expected) << c.rid << " " << c.rbdKind;
    }
}

TEST_F(RangeTest, DefaultLimitsWidenForWiderConverters)
{
    const struct {
        TLoggerType type;
        // Widest value for each sensor group. Only entries 0 and 3 of a limit set take it; entries
        // 1 and 2 stay at 4050.
        uint16_t temperature, pressure, angle;
    } cases[] = {{TavikTarvoNr, 4095, 4095, 4095},
                 {PelluneCTDnr, 32767, 32767, 4095},
                 {TavikTiltNr, 4095, 4095, 16383},
                 {PelluneRoderUsbNr, 65535, 4095, 4095}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.type));
        ResetGlobals("foundation");
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(c.type);
        SetDefaultDVLimits();
        EXPECT_EQ(TemperatureDvLimits().Max, (std::array<uint16_t, 4>{c.temperature, 4050, 4050, c.temperature}));
        EXPECT_EQ(PressureDvLimits().Max, (std::array<uint16_t, 4>{c.pressure, 4050, 4050, c.pressure}));
        EXPECT_EQ(LightAngleDvLimits()[3].Max, (std::array<uint16_t, 4>{c.angle, 4050, 4050, c.angle}));
        EXPECT_EQ(ConductivityDvLimits().Max[0], 4095);
    }
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    // For this type the wide temperature limit hangs on the flag and not on the type number alone,
    // so the flag must be set before the defaults are computed.
    RoderFirmware22Up() = true;
    SetDefaultDVLimits();
    EXPECT_EQ(TemperatureDvLimits().Max[0], 65535);
}

// --- Validation of the RID's constants

TEST_F(RangeTest, CorruptTemperatureConstantsAreReportedAndTheRangeStillRead)
{
    Use(TavikTarvoNr, 14);
    // Only the third constant is bad. It is replaced by 0 while its neighbours survive, so the
    // range still converts to {20, 40}.
    PutConstants(RIDImage(), 140, {50.5, -0.01, NotANumber, 0, 0, 0});
    PutPacked(RIDImage(), 136, 3000, 1000);
    EXPECT_EQ(Validate(), (TMessageList{{"Error in RID",
                                         "The Temperature calibration constants\rin the RID-file are corrupted"}}));
    EXPECT_EQ(TempConstants()[0], 50.5);
    EXPECT_EQ(TempConstants()[2], 0);
    EXPECT_EQ(TempRawRange(), (TRawCalRange{1000, 3000, 1}));
    EXPECT_EQ(TempUnitRange(), (TUnitRange{20, 40}));
    EXPECT_TRUE(UseRidCalibration());

    // Overwrites the first three constants, and with them the NaN at index 2; the rest are still
    // zero from before, so the set is valid again.
    PutConstants(RIDImage(), 140, {50.5, -0.01, 0});
    EXPECT_TRUE(Validate().isEmpty());
}

TEST_F(RangeTest, EachTypeReportsItsCorruptSets)
{
    const QString rid = QStringLiteral("Error in RID");
    const QString cond = QStringLiteral("The Conductivity calibration constants\rin the RID-file are corrupted");
    const QString tref = QStringLiteral("The Conductivity Temp. Ref. calib. constants\rin the RID-file are corrupted");
    const QString missing = QStringLiteral("Missing Conduct. Temp.Ref. Range Constants in RID");
    // Each message list is compared in full and in order. Several corrupt addresses may share one
    // message, as in the VorAvi case, and a text may be expected twice, as the conductivity one in
    // the first CTD case.
    const struct {
        const char* name;
        TLoggerType type;
        uint8_t version;
        std::vector<int> corrupt;  // addresses of a NaN constant
        // Every case leaves the RID's reference range pairs at zero. This flag thus decides
        // whether the types that check them announce the RBD values or the defaults.
        bool rbdRanges;            // an RBD with valid conductivity reference ranges
        TMessageList expected;
    } cases[] = {
        {"GT inner temperature", PelluneGTnr, 1, {270}, false,
         {{"Conversion Error", "The calibration constants in the MID file are corrupted\rPlease use your RBD file "
                               "to\rrestore the original constants"}}},
        {"CTD, no RBD", TavikCTDNr, 9, {530, 380}, false,
         {{rid, cond}, {rid, tref}, {rid, missing + " and RBD\rUsing Default Range values instead"}, {rid, cond}}},
        {"CTD, old layout", TavikCTDNr, 7, {320, 460}, false, {{rid, cond}}},
        {"logic CTD, RBD ranges", TavikLogicCTDNr, 5, {}, true,
         {{rid, missing + "\rUsing Range values from RBD-file"}}},
        {"VorAvi", TavikGeoMagNr, 1, {750, 810}, false,
         {{rid, "The VorAvi U,V or W calibration constants\rin the RID-file are corrupted"}}},
        {"bird", TavikBirdNr, 1, {200, 260}, false,
         {{rid, "The Light calibration constants\rin the RID-file are corrupted"},
          {rid, "The Ligth Temp. Ref. cal. constants\rin the RID-file are corrupted"}}},
        {"Pellune CTD", PelluneCTDnr, 1, {700, 460}, false,
         {{"Conversion Error", "The calibration constants in the MID file are corrupted\rPlease use your RBD file "
                               "to\rrestore the original constants"},
          {rid, tref},
          {rid, missing + " and RBD\rUsing Default Range values instead"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals("foundation");
        UseAllRecorderTypes();
        Use(c.type, c.version);
        // Use does not set this flag, so the test derives it from type and firmware; the old
        // layout case depends on it.
        TavikCtdOldIndON() = c.type == TavikCTDNr && c.version < 8;
        for (int address : c.corrupt)
            PutConstants(RIDImage(), address, {NotANumber});
        if (c.rbdRanges) {
            // Has to come after Use, which clears the flag and empties the RBD image.
            RbdPresent() = true;
            PutPacked(RBDImage(), 457, 3000, 1000);
            PutPacked(RBDImage(), 520, 3500, 2500);
        }
        EXPECT_EQ(Validate(), c.expected);
        if (c.rbdRanges) {
            EXPECT_EQ(ConductivityRangeSource(), CalibrationSourceRbd);
        }
    }
}

// The conversion's constant loaders read the ranges of their recorder.
TEST_F(RangeTest, ConversionLoadersReadTheRanges)
{
    Use(PelluneESnr, 1);  // inner temperature pair at 452
    // The only pair stored. Finding it in TiRawRange shows that the constant loader also called
    // the range loader.
    PutPacked(RIDImage(), 452, 3000, 1000);
    // Discards the messages, since this test looks at the range alone.
    const TCalibrationMessageSink quiet = [](const QString&, const QString&) {};
    LoadCalibrationConstantsES(RIDImage(), QStringLiteral("RID"), quiet);
    EXPECT_EQ(TiRawRange(), (TRawCalRange{1000, 3000, 1}));
}

}  // namespace

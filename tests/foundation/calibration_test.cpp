/*
 * Checks how calibration constants and raw ranges are read from the three register images, and how
 * the source choice, temperature clamp, straight-line fit and channel statistics behave at their
 * limits. The tests encode known values into an image or set global settings, call the function,
 * then compare its return value and what it left behind. Much of that result sits in globals
 * reached through accessors, so the state has to be reset between tests. Rejected input matters as
 * much as good input here: depending on the function it yields zeros, defaults or the previous
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/extended_float.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image.h"
#include "test_support.h"

namespace {

// The images, the current logger and the calibration results are globals, so the reset runs both
// before and after a test; otherwise a clamp count or a resized image could leak into the next
// one.
class CalibrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("foundation");
        // Every type, so the stationary and CTD types can be chosen too.
        UseAllRecorderTypes();
    }
    void TearDown() override { ResetGlobals("foundation"); }
};

// Two 12-bit values in three bytes: b0 = low byte of the maximum, b1 = high
// nibbles (minimum's above, maximum's below), b2 = low byte of the minimum.
void PutPackedPair(TRegisterImage& image, int address, int maximum, int minimum)
{
    // For 3000 (0xBB8) and 1000 (0x3E8) the bytes are B8, 3B, E8. Both values must stay within
    // 0..4095: a larger maximum would run into the minimum's nibble in the middle byte.
    image[address] = static_cast<uint8_t>(maximum & 0xFF);
    image[address + 1] = static_cast<uint8_t>(((minimum >> 8) << 4) | (maximum >> 8));
    image[address + 2] = static_cast<uint8_t>(minimum & 0xFF);
}

// Returns the global image itself, not a copy, so what a test writes here is what the loader
// reads. A number other than MID or RID ends up at RBD, so pass only the three known sources.
TRegisterImage& SourceImage(uint8_t source)
{
    return source == CalibrationSourceMid ? MIDImage() : source == CalibrationSourceRid ? RIDImage() : RBDImage();
}

void PutDouble(TRegisterImage& image, int address, double value)
{
    // The bit pattern is copied unchanged, which also carries a NaN, and is then written lowest
    // byte first by shifting, so the layout does not depend on the host's byte order. It takes
    // eight registers from the address on.
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        image[address + i] = static_cast<uint8_t>(bits >> (8 * i));
}

}  // namespace

// The return value reports corruption only. A constant outside the accepted magnitudes, infinity
// included, is stored as 0 and the set still passes; only NaN makes the read fail.
TEST_F(CalibrationTest, ExtendedConstantAcceptance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double written;
        double stored;
        bool ok;
    };
    const Case cases[] = {
        {1.5, 1.5, true},
        {-2.25e-3, -2.25e-3, true},
        {1e50, 1e50, true},          // exactly at the limit: kept
        {-1e50, -1e50, true},
        {1.0000001e50, 0, true},     // absurdly large: unset
        {1e-50, 1e-50, true},
        {-9.9e-51, 0, true},         // absurdly small: unset
        {0.0, 0, true},
        {inf, 0, true},
        {nan, 0, false},             // corrupt
    };
    for (const Case& c : cases) {
        TRegisterImage image(100);
        WriteImageExtended(image, 11, c.written);
        std::array<double, 12> values;
        // The 7s are a marker: the zeros expected below must have been written by the reader and
        // cannot be left over from initialisation.
        values.fill(7);
        EXPECT_EQ(ReadExtendedConstants(image, 11, 1, values), c.ok) << c.written;
        EXPECT_EQ(values[0], c.stored) << c.written;
        // One constant was asked for, yet the remaining eleven entries must be cleared too, so no
        // values of an earlier, longer set survive.
        for (size_t j = 1; j < values.size(); ++j)
            EXPECT_EQ(values[j], 0) << "entry " << j + 1 << " after " << c.written;
    }
}

TEST_F(CalibrationTest, ExtendedConstantsOfAnAllZeroSetAndBeyondTheImage)
{
    std::array<double, 12> values;
    values.fill(7);
    const TRegisterImage zero(700);
    // Twelve constants of ten bytes take 530..649, well inside the 700 registers, so this passes
    // on content alone: zero is a valid constant.
    EXPECT_TRUE(ReadExtendedConstants(zero, 530, 12, values));
    for (double v : values)
        EXPECT_EQ(v, 0);

    // The set runs past the end of the image: the missing constants are 0 and
    // the set counts as corrupt, the readable ones are kept.
    TRegisterImage shortImage(548);
    // The first constant takes 530..539 and fits. The second would need 540..549, and the image
    // ends one register short of that; the third lies wholly outside.
    WriteImageExtended(shortImage, 530, 4.5);
    values.fill(7);
    EXPECT_FALSE(ReadExtendedConstants(shortImage, 530, 3, values));
    EXPECT_EQ(values[0], 4.5);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 0);
}

TEST_F(CalibrationTest, CalibrationConstantsFromTheChosenImage)
{
    TRegisterImage& rid = RIDImage();
    rid.Resize(649);  // just holds 530..649
    // The values run from -1.75 to 12 in steps of 1.25. They are exact in binary, so they can be
    // compared without a tolerance. The first one is read again below through the RID source
    // number.
    for (int k = 1; k <= 12; ++k)
        WriteImageExtended(rid, CalibrationConstantsOffset + 10 * (k - 1), k * 1.25 - 3);
    EXPECT_TRUE(ReadCalibrationConstants(rid));
    for (int k = 1; k <= 12; ++k)
        EXPECT_EQ(CalibrationConstants()[k - 1], k * 1.25 - 3) << k;

    // The image of a source number: 0 MID, 1 RID, 2 RBD.
    MIDImage().Resize(200);
    RBDImage().Resize(200);
    WriteImageExtended(MIDImage(), 100, 10.0);
    WriteImageExtended(RBDImage(), 100, 20.0);
    WriteImageExtended(RBDImage(), 110, 21.0);
    WriteImageExtended(RBDImage(), 120, 22.0);
    std::array<double, 12> values{};
    // The third argument is not a plain count: 0 still reads the first constant, and 2 reads
    // three, from 100, 110 and 120.
    EXPECT_TRUE(ReadImageConstants(CalibrationSourceMid, 100, 0, values));
    EXPECT_EQ(values[0], 10.0);
    EXPECT_TRUE(ReadImageConstants(CalibrationSourceRbd, 100, 2, values));
    EXPECT_EQ(values[0], 20.0);
    EXPECT_EQ(values[1], 21.0);
    EXPECT_EQ(values[2], 22.0);
    EXPECT_EQ(values[3], 0);
    EXPECT_TRUE(ReadImageConstants(CalibrationSourceRid, 530, 0, values));
    EXPECT_EQ(values[0], -1.75);

    // An unknown source differs from a corrupt set: the array is left as it was, not cleared, so a
    // caller that ignores the false result goes on with old values.
    values.fill(7);
    EXPECT_FALSE(ReadImageConstants(3, 100, 0, values));
    EXPECT_EQ(values[0], 7);  // nothing read
}

TEST_F(CalibrationTest, DoubleConstants)
{
    TRegisterImage image(100);
    // Doubles are eight registers apart, so the three constants start at 1, 9 and 17.
    PutDouble(image, 1, 3.5);
    PutDouble(image, 9, std::numeric_limits<double>::quiet_NaN());
    PutDouble(image, 17, 2e50);
    std::array<double, 6> values;
    values.fill(7);
    // The NaN fails the set, but reading goes on around it: 3.5 is kept, while the NaN and the too
    // large 2e50 become 0. Entries past the requested three are cleared as well.
    EXPECT_FALSE(ReadDoubleConstants(image, 1, 3, values));
    EXPECT_EQ(values[0], 3.5);
    EXPECT_EQ(values[1], 0);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[5], 0);
    // With a count of 1 the read stops before the NaN, so the same image now passes.
    EXPECT_TRUE(ReadDoubleConstants(image, 1, 1, values));
}

TEST_F(CalibrationTest, CalibrationRangePackedPairs)
{
    // The recorder type decides the layout: this one has its ranges as packed 12-bit pairs, the
    // stationary CTD further down as 16-bit words.
    CurrentLogger().SetTypeNr(TavikCTDNr);
    struct Case {
        const char* name;
        int p1, p2, q1, q2;  // first pair max, min; second pair max, min
        bool accepted;
    };
    // A pair counts when its minimum is above 10, its maximum above 20 and the maximum exceeds the
    // minimum. The pairs 21/11 and 4095/12 pass; 20/11 and 3000/10 fail by one.
    const Case cases[] = {
        {"both plausible", 3000, 1000, 3600, 2400, true},
        {"smallest accepted", 21, 11, 21, 11, true},
        {"widest accepted", 4095, 11, 4095, 12, true},
        {"zero span", 2000, 2000, 3500, 2500, false},
        {"minimum 10", 3000, 10, 3500, 2500, false},
        {"maximum 20", 20, 11, 3500, 2500, false},
        {"reversed", 1000, 3000, 3500, 2500, false},
        {"second pair bad", 3000, 1000, 2500, 3500, false},
        {"all zero", 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        for (uint8_t source : {CalibrationSourceMid, CalibrationSourceRid, CalibrationSourceRbd}) {
            TRegisterImage& image = SourceImage(source);
            // Compares addresses, so the helper above and the tested lookup must agree on the same
            // image object before its contents mean anything.
            ASSERT_EQ(CalibrationSourceImage(source), &image);
            image.Resize(1000);
            PutPackedPair(image, CalibrationRangeFirstAddress, c.p1, c.p2);
            PutPackedPair(image, CalibrationRangeSecondAddress, c.q1, c.q2);
            const uint8_t result = LoadCalibrationRange(source);
            if (c.accepted) {
                EXPECT_EQ(result, source) << c.name;
                EXPECT_EQ(CalibrationRangeRaw(), (std::array<uint16_t, 4>{uint16_t(c.p1), uint16_t(c.p2),
                                                                         uint16_t(c.q1), uint16_t(c.q2)}))
                    << c.name;
            } else {
                // One bad pair rejects both. In the row with a bad second pair, the plausible
                // 3000/1000 is replaced by 1500/500 too, so ranges from two origins are never
                // mixed.
                EXPECT_EQ(result, CalibrationDefaultSource) << c.name;
                EXPECT_EQ(CalibrationRangeRaw(), (std::array<uint16_t, 4>{1500, 500, 3500, 2500})) << c.name;
            }
        }
    }
}

TEST_F(CalibrationTest, CalibrationRangeDefaultsForUnknownSourceOrShortImage)
{
    CurrentLogger().SetTypeNr(TavikCTDNr);
    RIDImage().Resize(1000);
    PutPackedPair(RIDImage(), CalibrationRangeFirstAddress, 3000, 1000);
    PutPackedPair(RIDImage(), CalibrationRangeSecondAddress, 3600, 2400);
    // The RID image holds valid pairs at this point, so the defaults show that an unknown source
    // does not fall back to another image.
    EXPECT_EQ(LoadCalibrationRange(7), CalibrationDefaultSource);
    EXPECT_EQ(CalibrationRangeRaw(), (std::array<uint16_t, 4>{1500, 500, 3500, 2500}));

    RIDImage().Resize(521);  // second pair cut off
    EXPECT_EQ(LoadCalibrationRange(CalibrationSourceRid), CalibrationDefaultSource);
}

TEST_F(CalibrationTest, CalibrationRangeStationaryCtdWords)
{
    CurrentLogger().SetTypeNr(PelluneCTDnr);
    ASSERT_EQ(CurrentLogger().TypeNr(), PelluneCTDnr);
    TRegisterImage& rid = RIDImage();
    rid.Resize(1000);
    // These values exceed 4095 and so need whole words. The result lists the pair from the second
    // address first: 14000, 10000, then 9000, 12000.
    rid.SetWord(CalibrationRangeFirstAddressCtd, 9000);
    rid.SetWord(CalibrationRangeFirstAddressCtd + 2, 12000);
    rid.SetWord(CalibrationRangeSecondAddressCtd, 14000);
    rid.SetWord(CalibrationRangeSecondAddressCtd + 2, 10000);
    EXPECT_EQ(LoadCalibrationRange(CalibrationSourceRid), CalibrationSourceRid);
    EXPECT_EQ(CalibrationRangeRaw(), (std::array<uint16_t, 4>{14000, 10000, 9000, 12000}));

    // No first value: the defaults, even though the second pair is valid.
    rid.SetWord(CalibrationRangeFirstAddressCtd, 0);
    // This type has its own set of defaults, different from those of the packed layout.
    EXPECT_EQ(LoadCalibrationRange(CalibrationSourceRid), CalibrationDefaultSource);
    EXPECT_EQ(CalibrationRangeRaw(), (std::array<uint16_t, 4>{14200, 10200, 8300, 12800}));
}

TEST_F(CalibrationTest, SelectCalibrationSource)
{
    constexpr uint8_t D = RawRangeDefault, R = RawRangeRid, B = RawRangeRbd;
    struct Case {
        const char* name;
        TApplicationType application;
        TLoggerType type;
        bool subType;
        uint8_t temp, press, cond, light;
        bool useRid, useRbd;
    };
    // An image is chosen only when the channels that count for the type all name it; a default or
    // a mixture selects neither. Channels that do not count are mostly given another source, to
    // show that they are ignored.
    const Case cases[] = {
        {"CTD: temperature, pressure, conductivity", atOrbanel, TavikCTDNr, false, B, B, B, R, false, true},
        {"CTD: one default", atOrbanel, TavikCTDNr, false, B, B, D, B, false, false},
        {"CTD sub-type skips pressure", atOrbanel, TavikCTDNr, true, R, B, R, B, true, false},
        {"stationary CTD", atOrbanel, PelluneCTDnr, false, R, R, R, D, true, false},
        {"this application: temperature only", atOrbanel, TavikKestoNr, false, R, B, D, D, true, false},
        {"type 0 elsewhere: temperature only", atGastrel, PelluneRoderNr, false, B, R, R, R, false, true},
        {"type 18: temperature and light", atGastrel, TavikBirdNr, false, R, B, B, R, true, false},
        {"type 28: temperature, pressure, light", atGastrel, PTHverixNr, false, R, R, B, R, true, false},
        {"type 28: light from RBD", atGastrel, PTHverixNr, false, R, R, R, B, false, false},
        {"others: temperature and pressure", atGastrel, TavikTarvoNr, false, B, B, R, R, false, true},
    };
    for (const Case& c : cases) {
        SetApplicationType(c.application);
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetSubTypeActive(c.subType);
        ASSERT_EQ(CurrentLogger().SubTypeActive(), c.subType) << c.name;
        TempRawRange().Source = c.temp;
        PressRawRange().Source = c.press;
        CondRawRange().Source = c.cond;
        LightRawRange().Source = c.light;
        // The return value only tells whether RBD was chosen. False covers both RID and no image
        // at all, so the two flags are needed to tell those apart.
        EXPECT_EQ(SelectCalibrationSource(), c.useRbd) << c.name;
        EXPECT_EQ(UseRidCalibration(), c.useRid) << c.name;
        EXPECT_EQ(UseRbdCalibration(), c.useRbd) << c.name;
    }
    // Both accessors must give the same object, so that a change made through one is seen through
    // the other.
    EXPECT_EQ(&PressureRangeBins(), &PressRawRange());
}

TEST_F(CalibrationTest, ClampTemperatureReference)
{
    struct Case {
        bool clampOn;
        double value;
        bool clamped;
        double stored;
    };
    // The limits here are -5 and 100. A value exactly on a limit is stored unchanged but still
    // reported as clamped; with clamping off, 150 passes through and is not counted.
    const Case cases[] = {
        {false, 150, false, 150}, {true, 20, false, 20},  {true, 99.9, false, 99.9},
        {true, 100, true, 100},   {true, 150, true, 100}, {true, -5, true, -5},
        {true, -40, true, -5},
    };
    // The count adds up over successive calls and ends at 4 here, from the rows 100, 150, -5 and
    // -40.
    int clamps = 0;
    for (const Case& c : cases) {
        TemperatureClampOn() = c.clampOn;
        EXPECT_EQ(ClampTemperatureReference(c.value), c.clamped) << c.value;
        EXPECT_EQ(TemperatureReference(), c.stored) << c.value;
        clamps += c.clamped ? 1 : 0;
        EXPECT_EQ(TemperatureClampCount(), clamps) << c.value;
    }
    TemperatureRangeLimits() = {0, 30};
    EXPECT_TRUE(ClampTemperatureReference(31));
    EXPECT_EQ(TemperatureReference(), 30);
}

TEST_F(CalibrationTest, LinearEstimation)
{
    struct Case {
        std::array<TCalibrationPoint, 3> points;
        double slope, intercept;
    };
    // The second row does not lie on one line, so it tests the least-squares fit: the means are 1
    // and 4/3, the slope is 3 / 2 = 1.5 and the intercept 4/3 - 1.5 = -1/6.
    const Case cases[] = {
        {{{{1, 3}, {2, 5}, {3, 7}}}, 2, 1},
        {{{{0, 0}, {1, 1}, {2, 3}}}, 1.5, -1.0 / 6},
        {{{{100, -5}, {2000, 20}, {3900, 45}}}, 50.0 / 3800, -5 - 100 * 50.0 / 3800},
    };
    for (const Case& c : cases) {
        CalibrationPoints() = c.points;
        EXPECT_TRUE(CalcLinearEstimation());
        EXPECT_NEAR(EstimationSlope(), c.slope, 1e-12);
        EXPECT_NEAR(EstimationIntercept(), c.intercept, 1e-12);
    }

    // All points on one X: no line; the previous one stays.
    CalibrationPoints() = {{{5, 1}, {5, 2}, {5, 3}}};
    // Equal X values leave no spread to divide by. The slope still readable afterwards belongs to
    // the last row above, so the return value has to be checked before using it.
    EXPECT_FALSE(CalcLinearEstimation());
    EXPECT_NEAR(EstimationSlope(), 50.0 / 3800, 1e-12);
}

TEST_F(CalibrationTest, ChannelStatistics)
{
    DatHeader().NrOfChannels = 3;
    // A marker in a slot past the three active channels: the reset must leave it alone.
    ChannelStatistics()[3].Count = 99;  // channel 4, beyond the conversion's channels
    EXPECT_EQ(ResetChannelStatistics(), 3);
    EXPECT_EQ(ChannelStatistics()[3].Count, 99);

    const struct {
        uint8_t channel;
        uint16_t bin;
        double value;
    } adds[] = {
        {1, 100, 1.0}, {1, 201, 2.5}, {1, 300, 3.0},  // mean bin 200.33
        {2, 1, -1.0},  {2, 2, 4.0},                    // mean bin 1.5 -> 2
        {13, 5, 5.0},  {0, 5, 5.0},                    // no such channel: ignored
    };
    // Channel numbers start at 1 while the statistics array starts at 0, so channel 1 lands in
    // entry 0.
    for (const auto& a : adds)
        AddChannelStatistics(a.channel, a.bin, a.value);
    ChannelNames().Value[0] = QStringLiteral("Temp(C)");
    ChannelNames().Raw[1] = QStringLiteral("A name longer than twenty");
    // Means and mid values are worked out from the sums and extremes here, so this has to follow
    // the last added measurement. It also pads the active channels' names to twenty characters,
    // without cutting longer ones.
    FinishChannelStatistics();

    const TChannelStatistic& c1 = ChannelStatistics()[0];
    EXPECT_EQ(c1.Count, 3);
    EXPECT_EQ(c1.MinBin, 100);
    EXPECT_EQ(c1.MaxBin, 300);
    EXPECT_DOUBLE_EQ(c1.MinValue, 1.0);
    EXPECT_DOUBLE_EQ(c1.MaxValue, 3.0);
    EXPECT_DOUBLE_EQ(c1.MeanValue, 6.5 / 3);
    // Mid is halfway between the extremes, (1 + 3) / 2, and differs from the mean 6.5 / 3.
    EXPECT_DOUBLE_EQ(c1.MidValue, 2.0);
    EXPECT_EQ(c1.MeanBin, 200);
    EXPECT_EQ(c1.MidBin, 200);
    EXPECT_EQ(c1.Result2, 4);  // 3 x 15 div 10

    const TChannelStatistic& c2 = ChannelStatistics()[1];
    EXPECT_EQ(c2.MeanBin, 2);  // 1.5 rounds to even
    // The middle of bins 1 and 2 is cut to 1, whereas the mean of the same 1.5 is rounded to 2.
    EXPECT_EQ(c2.MidBin, 1);
    EXPECT_DOUBLE_EQ(c2.MidValue, 1.5);

    const TChannelStatistic& c3 = ChannelStatistics()[2];  // nothing added
    EXPECT_EQ(c3.Count, 0);
    // The extremes start at opposite ends so that the first measurement replaces both. A channel
    // without measurements keeps them, and its mean stays 0 instead of being divided by a zero
    // count.
    EXPECT_EQ(c3.MinBin, 65535);
    EXPECT_EQ(c3.MinValue, 2e7);
    EXPECT_EQ(c3.MaxValue, -2e7);
    EXPECT_EQ(c3.MeanValue, 0);

    EXPECT_EQ(ChannelNames().Value[0], QStringLiteral("Temp(C)             "));
    EXPECT_EQ(ChannelNames().Raw[1], QStringLiteral("A name longer than twenty"));
    EXPECT_EQ(ChannelNames().Value[2], QString(20, QLatin1Char(' ')));
    EXPECT_TRUE(ChannelNames().Value[3].isEmpty());  // beyond N: untouched

    DatHeader().NrOfChannels = 0;
    EXPECT_EQ(ResetChannelStatistics(), 0);
    DatHeader().NrOfChannels = 20;
    // The channel count from the header is capped at 12, so a header claiming 20 cannot reset more
    // than that.
    EXPECT_EQ(ResetChannelStatistics(), 12);
}

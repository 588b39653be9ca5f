// The worked examples of the tilt angles and of the per-minute activity
// aggregation, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>

#include "conversion/activity_levels.h"
#include "conversion/reconversion_settings.h"
#include "decoders/activity_aggregation.h"
#include "decoders/tilt_conversion.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"

namespace {

class ActivityTiltTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }
};

TEST_F(ActivityTiltTest, TiltAnglesOfSimpleVectors)
{
    struct {
        double Ax, Ay, Az;
        double X, Y, Z;
    } cases[] = {
        {1, 0, 0, -90, 0, 0},          // on the X axis: the arc sine branch
        {0, 0, 1, 0, 0, 90},           // level
        {0, 0, 0.9, 0, 0, 64.158},     // arc sine of the component itself
        {0, 0, 1.5, 0, 0, 90},         // clamped to 1
        {0.6, 0, 0.8, -36.870, 0, 53.130},
        {0, -0.6, 0.8, 0, 36.870, 53.130},
    };
    for (const auto& c : cases) {
        const TTiltAngles a = TiltAngles(c.Ax, c.Ay, c.Az);
        EXPECT_NEAR(a.X, c.X, 1e-3) << c.Ax << " " << c.Ay << " " << c.Az;
        EXPECT_NEAR(a.Y, c.Y, 1e-3) << c.Ax << " " << c.Ay << " " << c.Az;
        EXPECT_NEAR(a.Z, c.Z, 1e-3) << c.Ax << " " << c.Ay << " " << c.Az;
    }
}

TEST_F(ActivityTiltTest, NinetyDegreeSumCorrection)
{
    // 30, 30, 20 sum to 80: scaled towards 90 in their ratio.
    double sum = 0;
    TTiltAngles a = Corrected90({30, 30, 20}, false, sum);
    EXPECT_NEAR(std::abs(a.X) + std::abs(a.Y) + std::abs(a.Z), 90, 0.5);
    EXPECT_NEAR(a.X / a.Z, 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(a.X, a.Y);
    EXPECT_DOUBLE_EQ(sum, std::abs(a.X) + std::abs(a.Y) + std::abs(a.Z));

    // Four steps do not reach 90 from 1, 1, 1: the rest goes to the largest
    // angle, to Z on a tie.
    a = Corrected90({1, 1, 1}, false, sum);
    EXPECT_DOUBLE_EQ(a.X, a.Y);
    EXPECT_GT(a.Z, a.X);
    EXPECT_NEAR(sum, 90, 1e-9);
    // A negative largest angle takes the difference away.
    a = Corrected90({-2, 1, 1}, false, sum);
    EXPECT_LT(a.X, -2);
    EXPECT_NEAR(sum, 90, 1e-9);

    // The quiescent snap: near level, and near the X axis.
    a = Corrected90({1, 1.5, 87.5}, true, sum);
    EXPECT_EQ(a.X, 0);
    EXPECT_EQ(a.Y, 0);
    EXPECT_EQ(a.Z, 90);
    a = Corrected90({-89, 1, 0}, true, sum);
    EXPECT_EQ(a.X, -90);
    EXPECT_EQ(a.Y, 0);
    EXPECT_EQ(a.Z, 0);
}

TEST_F(ActivityTiltTest, AngleOffsetNeverPassesNinety)
{
    EXPECT_EQ(WithAngleOffset(85, 10), 75);
    EXPECT_EQ(WithAngleOffset(20, 10), 30);
    EXPECT_EQ(WithAngleOffset(-85, -10), -75);
    EXPECT_EQ(WithAngleOffset(80, 10), 90);
}

TEST_F(ActivityTiltTest, RoundingTakesHalvesToTheEvenNeighbour)
{
    // 2^52: from there on every double is whole.
    const double big = 4503599627370496.0;
    struct {
        double Value, Rounded;
    } cases[] = {
        {0.5, 0},       {1.5, 2},       {2.5, 2},   {-2.5, -2}, {-3.5, -4},
        {1000.5, 1000}, {1001.5, 1002}, {-0.4, 0},  {-0.6, -1}, {131070.5, 131070},
        {2.4999999999999996, 2},  // just below a half
        {0.49999999999999994, 0}, // adding a half first would give 1
        {2.5000000000000004, 3},
        {big - 0.5, big},         // a tie whose lower neighbour is odd
        {big - 1.5, big - 2},
        {big + 1, big + 1},       // whole: unchanged
        {1e300, 1e300},
        {-1e300, -1e300},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundHalfToEven(c.Value), c.Rounded) << std::hexfloat << c.Value;
        if (std::abs(c.Value) < 1e9) {
            EXPECT_EQ(RoundHalfToEvenInt(c.Value), static_cast<int>(c.Rounded)) << std::hexfloat << c.Value;
        }
    }
    // The sign is kept, also on a zero, and what is not a number stays so.
    EXPECT_TRUE(std::signbit(RoundHalfToEven(-0.4)));
    EXPECT_TRUE(std::signbit(RoundHalfToEven(-0.0)));
    EXPECT_FALSE(std::signbit(RoundHalfToEven(0.4)));
    EXPECT_TRUE(std::isinf(RoundHalfToEven(-HUGE_VAL)));
    EXPECT_TRUE(std::isnan(RoundHalfToEven(std::nan(""))));
}

TDateTime At(int AHour, int AMinute, int ASecond, int AMs = 0)
{
    return EncodeDateTime(2026, 3, 1, AHour, AMinute, ASecond, AMs);
}

TEST_F(ActivityTiltTest, MinuteOfAValueIsTheMinuteOneSecondEarlier)
{
    const int m = TActivityConvertion::MinuteOf(At(10, 0, 1));
    EXPECT_EQ(TActivityConvertion::MinuteOf(At(10, 1, 0)), m);
    EXPECT_EQ(TActivityConvertion::MinuteOf(At(10, 1, 1)), m + 1);
    EXPECT_EQ(TActivityConvertion::MinuteOf(At(10, 0, 0)), m - 1);
    // Within 6 ms before 10:00:01 a value already belongs to its minute.
    EXPECT_EQ(TActivityConvertion::MinuteOf(At(10, 0, 0, 997)), m);
}

TEST_F(ActivityTiltTest, MinutesCloseWithTheFirstValueOfAnother)
{
    TActivityConvertion::Reset();
    // The first call opens a minute; an empty ACT set (-1) emits nothing.
    EXPECT_FALSE(TActivityConvertion::Add(0, -1, At(10, 0, 5), 1));
    EXPECT_FALSE(TActivityConvertion::Add(1, 0, At(10, 0, 35), 2));
    EXPECT_FALSE(TActivityConvertion::Add(2, 1, At(10, 1, 0), 6));
    ASSERT_TRUE(TActivityConvertion::Add(3, 2, At(10, 1, 5), 10));
    EXPECT_DOUBLE_EQ(ActOutVariance(), 7.0);  // mean 3: (4 + 1 + 9) / 2
    EXPECT_EQ(ActOutCategory(), 1);           // above 5, below 1000
    EXPECT_EQ(ActOutIndexACT(), 2);
    EXPECT_EQ(ActOutIndexDAT(), 2);  // 3 - ConvertFromMeasurement (1)

    // 10 and 12 in the next minute: variance 2; a value of an earlier
    // minute closes it too.
    EXPECT_FALSE(TActivityConvertion::Add(4, 3, At(10, 1, 30), 12));
    ASSERT_TRUE(TActivityConvertion::Add(60, 4, At(9, 0, 30), 0));
    EXPECT_DOUBLE_EQ(ActOutVariance(), 2.0);
    EXPECT_EQ(ActOutIndexDAT(), 59);

    // A minute of one value has no variance; a closing call with AIndexACT
    // -1 emits nothing.
    EXPECT_FALSE(TActivityConvertion::Add(61, 5, At(11, 0, 30), 5));
    EXPECT_FALSE(TActivityConvertion::Add(62, 6, At(11, 0, 40), 5));
    EXPECT_FALSE(TActivityConvertion::Add(63, -1, At(11, 1, 30), 5));
}

TEST_F(ActivityTiltTest, RowsCountFromTheFirstWrittenMeasurement)
{
    ConvertFromMeasurement() = 50;  // left over from a reconversion range
    TActivityConvertion::Reset();
    TActivityConvertion::SetFirstRowMeasurement(1);
    TActivityConvertion::Add(0, 0, At(10, 0, 5), 1);
    TActivityConvertion::Add(1, 1, At(10, 0, 10), 3);
    ASSERT_TRUE(TActivityConvertion::Add(2, 2, At(10, 1, 5), 1));
    EXPECT_EQ(ActOutIndexDAT(), 1);
    EXPECT_DOUBLE_EQ(ActOutVariance(), 2.0);
}

}  // namespace

#include <gtest/gtest.h>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image.h"
#include "programming/battery_life.h"
#include "test_support.h"

namespace {

class BatteryLifeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikPRNr);  // 0.411 + 1.0 per hour, life 153000
        SetFixedClock(EncodeDateTime(2026, 3, 15, 10, 0, 0, 0));
        RIDImage() = TRegisterImage(575);
    }
    void TearDown() override
    {
        SetClockOverride({});
        ResetGlobals();
    }
    static void Calibrated(int day, int month, int year)
    {
        RIDImage()[12] = static_cast<uint8_t>(day);
        RIDImage()[13] = static_cast<uint8_t>(month);
        RIDImage()[14] = static_cast<uint8_t>(year);
    }
};

// The stored word of a direct percentage: 655.35 a per cent, halves to even.
TEST_F(BatteryLifeTest, DirectPercentages)
{
    struct Case {
        int percent;
        uint16_t word;
    } cases[] = {{100, 65535}, {1, 655}, {0, 0}, {50, 32768}};
    for (const Case& c : cases)
        EXPECT_EQ(BatteryWordFromPercent(c.percent), c.word) << c.percent;
}

// Days of sleep since calibration; a calibration ahead of today counts
// none, a year register above 99 is the year 2000.
TEST_F(BatteryLifeTest, SleepSinceCalibration)
{
    struct Case {
        int day, month, year;
        int32_t days;
    } cases[] = {
        {15, 3, 25, 365},
        {16, 3, 26, 0},      // tomorrow
        {1, 1, 150, 9570},   // 1.1.2000
        {0, 0, 26, 73},      // day and month 0 become 1.1.2026
    };
    for (const Case& c : cases) {
        Calibrated(c.day, c.month, c.year);
        const TBatterySleepPart part = BatterySleepPart(RIDImage(), Now());
        EXPECT_EQ(part.Days, c.days) << c.day << "." << c.month << "." << c.year;
        EXPECT_NEAR(part.SleepUse, c.days * (double(0.411f) + 1.0) * 24, 1e-9);
    }
}

// 3 % a week for 10 weeks after 30 weeks of sleep: 30 % plus the sleep part
// (210 days: 4.65 %, shown 5) less the sleep of the 10 weeks (1.55 %).
// More measuring weeks than sleep weeks count the measuring alone; totals
// above 100 % leave nothing.
TEST_F(BatteryLifeTest, MeasuringWeeks)
{
    struct Case {
        double weeklyPercent;
        int weeks;
        int32_t used;
        int32_t left;
        uint16_t word;
    } cases[] = {
        {3, 10, 33, 67, 43908},
        {1, 40, 40, 60, 39321},
        {20, 10, 100, 0, 0},
    };
    Calibrated(17, 8, 25);  // 210 days before 15.3.2026
    const TBatterySleepPart sleep = BatterySleepPart(RIDImage(), Now());
    ASSERT_EQ(sleep.Days, 210);
    for (const Case& c : cases) {
        const TBatteryMeasurementPart part = BatteryMeasurementPart(sleep, c.weeks, c.weeklyPercent / 100 * 153000);
        EXPECT_EQ(part.UsedPercent, c.used) << c.weeklyPercent << " x " << c.weeks;
        EXPECT_EQ(part.LeftPercent, c.left);
        EXPECT_EQ(part.ResultWord, c.word);
    }
}

}  // namespace

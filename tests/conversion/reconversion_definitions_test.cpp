// The raw axis extremes a conversion leaves for the orientation definitions'
// "Use Last Conversion Statistic values": which channels give which axis, by
// recorder type.
#include <gtest/gtest.h>

#include "conversion/reconversion_definitions.h"
#include "foundation/calibration.h"
#include "foundation/globals_registry.h"

namespace {

using TStatistics = std::array<TChannelStatistic, MaxStatisticsChannels>;
using TSix = std::array<uint16_t, 6>;

// Channel c (1..12) with the raw extremes AMin..AMax.
void Channel(TStatistics& AStatistics, int AChannel, uint16_t AMin, uint16_t AMax)
{
    TChannelStatistic& c = AStatistics[static_cast<size_t>(AChannel - 1)];
    c.Count = 3;
    c.MinBin = AMin;
    c.MaxBin = AMax;
}

class LastAxisStatisticsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }
};

TEST_F(LastAxisStatisticsTest, AxisChannelsByType)
{
    // Channels 3..8 hold 100/200, 300/400, ... 1100/1200; channel 5 (Z) has
    // no values where AZ is false.
    const auto statistics = [](bool AZ) {
        TStatistics s{};
        for (int c = 3; c <= 8; ++c)
            if (c != 5 || AZ)
                Channel(s, c, static_cast<uint16_t>((c - 3) * 200 + 100), static_cast<uint16_t>((c - 3) * 200 + 200));
        return s;
    };
    const TSix before = {1, 2, 3, 4, 5, 6};
    struct TCase {
        int Type;
        bool Z;
        TSix Tilt;     // X min, Y min, X max, Y max, Z min, Z max
        TSix Compass;  // X min, X max, Y min, Y max, W min, W max
    } cases[] = {
        {9, false, {100, 300, 200, 400, 5, 6}, before},       // two axes; Z has no values and stays
        {11, false, {100, 300, 200, 400, 5, 6}, before},
        {10, false, {100, 300, 200, 400, 5, 6}, {100, 200, 300, 400, 5, 6}},  // the older compass's X and Y
        {14, true, {100, 300, 200, 400, 500, 600}, {700, 800, 900, 1000, 1100, 1200}},
        {16, true, {100, 300, 200, 400, 500, 600}, {700, 800, 900, 1000, 1100, 1200}},
        {17, true, {100, 300, 200, 400, 500, 600}, {700, 800, 900, 1000, 1100, 1200}},
        {12, true, before, before},                            // no axes
        {35, true, before, before},
        {39, true, before, before},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Type);
        LastTiltStatistics() = before;
        LastCompassStatistics() = before;
        KeepLastAxisStatistics(static_cast<TLoggerType>(c.Type), statistics(c.Z));
        EXPECT_EQ(LastTiltStatistics(), c.Tilt);
        EXPECT_EQ(LastCompassStatistics(), c.Compass);
    }
}

}  // namespace

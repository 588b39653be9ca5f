// The pop-up tag's block of a new sequence's settings image, checked byte by
// byte against values worked out by hand from the tag's register layout.
// The orbit record bytes were packed from the delivered bulletin's numbers
// with a few lines of Python's struct ('<H' words, '<f' floats).
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "programming/argos_orbital.h"
#include "programming/popup_tag_sequence.h"
#include "programming/settings_image.h"
#include "test_support.h"

namespace {

constexpr uint8_t Untouched = 0xAA;
using Bytes = std::vector<uint8_t>;

class PopUpTagImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(PTHverixNr);
        CurrentLogger().SetRecVersion(22);
        ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), Untouched);
        RIDImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0);
        MultipleIntervals() = false;
        SingleInterval().Hours = 0;
        SingleInterval().Minutes = 0;
        SingleInterval().Seconds = 20;

        TPopUpTagSequence& seq = PopUpTagSequence();
        seq.TransmitMode = 1;
        seq.TimeSlot = 2;
        seq.BulkStorageCount = 300;  // 0x012C
        seq.Latitude = 64.0917f;     // 64° 5' 30"
        seq.Longitude = -21.9383f;   // 21° 56' 18" west
        seq.GoodPass = 7;
        TPopUpTagSettings& tag = PopUpTagSettings();
        DateTimeFieldsSetValue(tag.ReleaseTime, EncodeDateTime(2026, 3, 15, 14, 7, 0, 0));
        tag.TiltLimit = 1500;
        tag.ConstDepthMargin = 30;
        tag.ConstDepthTimeLimit = 200;
        tag.SurfaceDepthMargin = 25;
        tag.SurfaceDepthTimeLimit = 999;
    }

    static Bytes Range(int AFirst, int ALast)
    {
        Bytes b;
        for (int a = AFirst; a <= ALast; ++a)
            b.push_back(ParameterImage()[a]);
        return b;
    }
};

struct TTagCase {
    const char* Name;
    bool Production;
    uint8_t RunMode;
    uint8_t Register1;
    bool Saltwater;
    std::map<int, uint8_t> Expected;  // address -> byte
};

// Tag mode, the flag byte at 142 and the limit words under each setting.
TEST_F(PopUpTagImageTest, ModesFlagsAndLimits)
{
    // Normal mode limits: 1000, 3000, 20, 100, 20 at 175..184.
    const std::map<int, uint8_t> normalLimits = {{175, 0xE8}, {176, 0x03}, {177, 0xB8}, {178, 0x0B}, {179, 0x14},
                                                 {180, 0x00}, {181, 0x64}, {182, 0x00}, {183, 0x14}, {184, 0x00}};
    auto with = [](std::map<int, uint8_t> AMap, std::map<int, uint8_t> AMore) {
        AMap.insert(AMore.begin(), AMore.end());
        return AMap;
    };
    const TTagCase cases[] = {
        // Normal run on a tag whose register 1 is 8: the Tout flag.
        {"normal, reg 1 = 8", false, 0, 8, false, with(normalLimits, {{37, 0x01}, {142, 0x01}})},
        {"normal, reg 1 = 5, saltwater", false, 0, 5, true, with(normalLimits, {{37, 0x01}, {142, 0x02}})},
        {"normal, reg 1 = 8, saltwater", false, 0, 8, true, with(normalLimits, {{37, 0x01}, {142, 0x03}})},
        // The flag needs tag mode 1, whatever register 1 holds.
        {"calibration, reg 1 = 8", false, 1, 8, true, with(normalLimits, {{37, 0x10}, {142, 0x02}})},
        {"simulation", false, 2, 8, false, with(normalLimits, {{37, 0x20}, {142, 0x00}})},
        // Production: the dialog's tilt limit, depth margin, depth time limit
        // and surface margin; the wet-dry limit at 177 stays.
        {"production",
         true,
         0,
         0,
         false,
         {{37, 0x01},
          {142, 0x00},
          {175, 0xDC},
          {176, 0x05},
          {177, Untouched},
          {178, Untouched},
          {179, 0x1E},
          {180, 0x00},
          {181, 0xC8},
          {182, 0x00},
          {183, 0x19},
          {184, 0x00}}},
    };
    for (const TTagCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), Untouched);
        ParameterImage()[1] = c.Register1;
        ProductionMode() = c.Production;
        PopUpTagSettings().RunMode = c.RunMode;
        PopUpTagSettings().SaltwaterStart = c.Saltwater;
        ASSERT_TRUE(EncodeNmsSettings());
        for (const auto& [address, value] : c.Expected)
            EXPECT_EQ(ParameterImage()[address], value) << "address " << address;
        // The surface-depth time limit is never written from the dialog.
        EXPECT_EQ(Range(185, 186), (Bytes{0x40, 0x38})) << "14400";
    }
}

// Everything else of the block: transmit settings, release time in BCD,
// cleared counters, position, the orbit records and the pass settings.
TEST_F(PopUpTagImageTest, FixedPartsPositionAndOrbit)
{
    ASSERT_TRUE(EncodeNmsSettings());
    EXPECT_EQ(Range(133, 136), (Bytes{1, 2, 0x2C, 0x01}));
    EXPECT_EQ(Range(137, 141), (Bytes{0x26, 0x03, 0x15, 0x14, 0x07}));
    EXPECT_EQ(Range(143, 174), Bytes(32, 0));
    EXPECT_EQ(Range(187, 190), (Bytes{64, 0, 0, 0}));
    EXPECT_EQ(Range(191, 194), (Bytes{0xEA, 0xFF, 0xFF, 0xFF}));  // -22
    const Bytes sr = {0x53, 0x52, 0xE3, 0x07, 0x06, 0x00, 0x1E, 0x00, 0x16, 0x00, 0x36, 0x00, 0x27,
                      0x00, 0x91, 0xC2, 0xDF, 0x45, 0xB6, 0x13, 0xC5, 0x42, 0x5A, 0x24, 0xD3, 0x42,
                      0x64, 0x3B, 0xC9, 0xC1, 0x99, 0x3B, 0xC9, 0x42, 0x00, 0x00, 0x00, 0x00};
    const Bytes ma = {0x4D, 0x41, 0xE3, 0x07, 0x06, 0x00, 0x1E, 0x00, 0x16, 0x00, 0x03, 0x00, 0x1A,
                      0x00, 0xEE, 0xDC, 0xE0, 0x45, 0xAF, 0x25, 0xC5, 0x42, 0x29, 0x9C, 0xAC, 0x43,
                      0x5E, 0xBA, 0xCA, 0xC1, 0x52, 0xB8, 0xCA, 0x42, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(Range(195, 232), sr);
    EXPECT_EQ(Range(233, 270), ma);
    EXPECT_EQ(Range(271, 276), (Bytes{0x19, 0x12, 0x30, 0x22, 0x03, 0x26}));
    EXPECT_EQ(Range(300, 304), (Bytes{5, 5, 10, 7, 7}));
    EXPECT_EQ(Range(305, 316), Bytes(12, 0));
    // The chip program's header, checksums and version come later, from the
    // program itself; the block leaves them alone.
    EXPECT_EQ(Range(285, 299), Bytes(15, Untouched));
    EXPECT_EQ(Range(317, 318), Bytes(2, Untouched));
}

// Whole degrees, rounded to nearest with halves to even, two's complement.
TEST_F(PopUpTagImageTest, PositionRounding)
{
    struct {
        float Degrees;
        Bytes Expected;
    } const cases[] = {
        {0.5f, {0, 0, 0, 0}},          {-0.5f, {0, 0, 0, 0}},         {1.5f, {2, 0, 0, 0}},
        {89.6f, {90, 0, 0, 0}},        {-0.6f, {0xFF, 0xFF, 0xFF, 0xFF}}, {-179.5f, {0x4C, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Degrees);
        PopUpTagSequence().Latitude = c.Degrees;
        PopUpTagSequence().Longitude = c.Degrees;
        EncodeHverixTagBlock();
        EXPECT_EQ(Range(187, 190), c.Expected);
        EXPECT_EQ(Range(191, 194), c.Expected);
    }
}

}  // namespace

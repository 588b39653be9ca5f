/*
 * Checks how recorder features are tied to bits of a settings value, to recorder types and
 * firmware, and to the texts and registers derived from them. The feature objects are shared
 * instances obtained through FeatureClass; what varies is global state, namely the current
 * recorder, production mode, the continuous measurement settings and the pressure scale. A test
 * therefore sets the type and version through the fixture's helper, sets any other global it
 * needs, and then queries a feature. The last part decodes whole settings values into
 * TCustomSettings, where the same bit can mean different things on different recorders.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <typeinfo>

#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/globals_registry.h"
#include "foundation/pressure_resolution.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "test_support.h"

namespace {

class FeatureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting here as well as in TearDown protects these tests from state left by other
        // suites in the same process.
        ResetGlobals("foundation");
        UseAllRecorderTypes();
    }
    void TearDown() override { ResetGlobals("foundation"); }

    // Changes the one global recorder and returns a reference to it, not a copy. A reference kept
    // from an earlier call therefore shows the new type and version after the next call. The
    // version is narrowed to a byte, so 255 is the largest that can be passed unchanged.
    static TCurrentLogger& Use(int type, int version)
    {
        CurrentLogger().SetTypeNr(static_cast<TLoggerType>(type));
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
        return CurrentLogger();
    }
};

TEST_F(FeatureTest, BitsAndHeaders)
{
    // Three features share bit 128 and two share bit 32, so a bit alone does not identify a
    // feature; the recorder type has to settle it. The continuous feature's 5 is a pair of bits, 4
    // and 1.
    struct Case {
        const TFeatureITCV* feature;
        uint16_t bits;
        const char* header;
    } cases[] = {
        {&FeatureClass<TFeatureSaveBuffer>(), 16, " Save-ECG "},
        {&FeatureClass<TFeatureNoAccelerationFilter>(), 32, " NoAccFilter"},
        {&FeatureClass<TFeatureBlink>(), 128, " Blink"},
        {&FeatureClass<TFeatureBlinkOnTx>(), 128, " Blink on TX"},
        {&FeatureClass<TFeatureBlinkOnHrt>(), 128, " Blink on HR"},
        {&FeatureClass<TFeatureRF>(), 32, " RF"},
        {&FeatureClass<TFeatureBigHrBuffer>(), 64, " Long-ECG"},
        {&FeatureClass<TFeatureContinuous>(), 5, " Cont.-Meas."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.feature->GetItcv(), c.bits) << c.header;
        EXPECT_EQ(c.feature->Header(), c.header);
        // The sub-header is as wide as the header so that table columns stay aligned. The
        // continuous feature also gives blanks here, as it shows its period only while
        // ContinuousSingle is set.
        EXPECT_EQ(c.feature->SubHeader(), QString(c.feature->Header().size(), QLatin1Char(' '))) << c.header;
    }
}

// Which types and firmware support each feature; production mode where the
// feature needs it.
TEST_F(FeatureTest, SupportedTypesAndFirmware)
{
    // Rows come in pairs around a limit where there is one: firmware 4 and 5 for the acceleration
    // filter, 29 and 30 for the long buffer on type 19, 5 and 6 for continuous measurement on type
    // 32. Keep both sides when a limit changes.
    struct Case {
        const TFeature* feature;
        int type;
        int version;
        bool production;
        bool expected;
    } cases[] = {
        {&FeatureClass<TFeatureSaveBuffer>(), 19, 1, false, true},
        {&FeatureClass<TFeatureSaveBuffer>(), 44, 1, false, true},
        {&FeatureClass<TFeatureSaveBuffer>(), 20, 1, false, false},
        {&FeatureClass<TFeatureNoAccelerationFilter>(), 14, 5, false, true},
        {&FeatureClass<TFeatureNoAccelerationFilter>(), 14, 4, false, false},
        {&FeatureClass<TFeatureNoAccelerationFilter>(), 15, 9, false, false},
        {&FeatureClass<TFeatureBlink>(), 36, 1, true, true},
        {&FeatureClass<TFeatureBlink>(), 36, 1, false, false},
        {&FeatureClass<TFeatureBlink>(), 3, 18, true, true},
        {&FeatureClass<TFeatureBlink>(), 3, 17, true, false},  // passes RST, not the type rule
        {&FeatureClass<TFeatureBlink>(), 3, 18, false, false},
        {&FeatureClass<TFeatureBlink>(), 13, 9, true, false},
        {&FeatureClass<TFeatureBlinkOnTx>(), 20, 1, false, true},
        {&FeatureClass<TFeatureBlinkOnTx>(), 22, 1, false, true},
        {&FeatureClass<TFeatureBlinkOnTx>(), 19, 1, true, false},
        {&FeatureClass<TFeatureBlinkOnHrt>(), 19, 1, true, true},
        {&FeatureClass<TFeatureBlinkOnHrt>(), 19, 1, false, false},
        {&FeatureClass<TFeatureBlinkOnHrt>(), 22, 1, true, false},
        {&FeatureClass<TFeatureRF>(), 22, 1, false, true},
        {&FeatureClass<TFeatureRF>(), 20, 1, false, false},
        {&FeatureClass<TFeatureBigHrBuffer>(), 19, 30, false, true},
        {&FeatureClass<TFeatureBigHrBuffer>(), 19, 29, false, false},
        {&FeatureClass<TFeatureBigHrBuffer>(), 44, 1, false, true},
        {&FeatureClass<TFeatureBigHrBuffer>(), 13, 254, false, false},
        {&FeatureClass<TFeatureBigHrBuffer>(), 13, 255, false, false},  // 255 marks "never"
        {&FeatureClass<TFeatureContinuous>(), 25, 8, true, true},
        {&FeatureClass<TFeatureContinuous>(), 25, 7, true, false},
        {&FeatureClass<TFeatureContinuous>(), 25, 31, true, false},  // burst activity firmware
        {&FeatureClass<TFeatureContinuous>(), 33, 1, true, true},
        {&FeatureClass<TFeatureContinuous>(), 33, 1, false, false},
        {&FeatureClass<TFeatureContinuous>(), 32, 6, true, true},
        {&FeatureClass<TFeatureContinuous>(), 32, 5, true, false},
        {&FeatureClass<TFeatureBurstACT>(), 36, 1, false, true},
        {&FeatureClass<TFeatureBurstACT>(), 32, 30, false, false},
        {&FeatureClass<TFeatureBurstACT>(), 32, 31, false, true},
        {&FeatureClass<TFeatureBurstACT>(), 33, 31, false, false},
        {&FeatureClass<TFeatureLogicLevel>(), 7, 1, false, true},
        {&FeatureClass<TFeatureLogicLevel>(), 11, 1, false, true},
        {&FeatureClass<TFeatureLogicLevel>(), 9, 1, false, false},
    };
    for (const Case& c : cases) {
        // Set for each row, because the flag is global and would otherwise carry over from the row
        // before.
        ProductionMode() = c.production;
        Use(c.type, c.version);
        // The pointer has the base type, so typeid on the object itself is what puts the actual
        // feature class into the failure message.
        EXPECT_EQ(c.feature->Supported(CurrentLogger()), c.expected)
            << typeid(*c.feature).name() << " type " << c.type << " v" << c.version << " production " << c.production;
    }
}

// Two features read CurrentLogger, whatever recorder they are asked about.
TEST_F(FeatureTest, FeaturesThatAskCurrentLogger)
{
    TCurrentLogger other(RArrayOfLoggerType{TavikTiltNr, TavikLogicNr});
    other.SetTypeNr(TavikTiltNr);
    other.SetRecVersion(9);
    // The recorder passed in has firmware 9, which would qualify, but the current one has 4, below
    // the required 5, and the answer is false. The next check swaps the roles and gets true.
    Use(TavikTiltNr, 4);
    EXPECT_FALSE(FeatureClass<TFeatureNoAccelerationFilter>().Supported(other));
    Use(TavikTiltNr, 5);
    other.SetRecVersion(1);
    EXPECT_TRUE(FeatureClass<TFeatureNoAccelerationFilter>().Supported(other));

    // The recorder passed in is now of the logic type, yet the answer stays false because the
    // current one is a tilt type.
    other.SetTypeNr(TavikLogicNr);
    Use(TavikTiltNr, 5);
    EXPECT_FALSE(FeatureClass<TFeatureLogicLevel>().Supported(other));
}

TEST_F(FeatureTest, ActiveBitsAndCellText)
{
    const auto& continuous = FeatureClass<TFeatureContinuous>();
    ProductionMode() = true;
    const TCurrentLogger& logger = Use(33, 1);
    // Both bits of the mask 5 must be set: 4 and 1 each fail alone, while 7 passes because 7 & 5
    // is 5. Extra bits do no harm.
    EXPECT_FALSE(continuous.IsSupportedAndActive(logger, 4));
    EXPECT_FALSE(continuous.IsSupportedAndActive(logger, 1));
    EXPECT_TRUE(continuous.IsSupportedAndActive(logger, 5));
    EXPECT_TRUE(continuous.IsSupportedAndActive(logger, 7));
    EXPECT_EQ(continuous.GetItcvIfSupportedAndActive(logger, true), 5);
    EXPECT_EQ(continuous.GetItcvIfSupportedAndActive(logger, false), 0);
    // Asking for the feature to be on is not enough; type 33 does not support RF, so no bit is
    // returned.
    EXPECT_EQ(FeatureClass<TFeatureRF>().GetItcvIfSupportedAndActive(logger, true), 0);

    const auto& save = FeatureClass<TFeatureSaveBuffer>();
    // The mark stands at half the header's length, rounded down, and blanks fill the rest: index 5
    // of 10 here, index 1 of 3 for " RF".
    EXPECT_EQ(save.IsActiveString(logger, 16), "     x    ");
    EXPECT_EQ(save.IsActiveString(logger, 0), "          ");
    Use(22, 1);
    EXPECT_EQ(FeatureClass<TFeatureRF>().IsActiveString(CurrentLogger(), 32), " x ");
    EXPECT_EQ(FeatureClass<TFeatureRF>().IsActiveString(CurrentLogger(), 16), "   ");
    // Supported but not active, and active but not supported: blanks.
    Use(20, 1);
    EXPECT_EQ(FeatureClass<TFeatureRF>().IsActiveString(CurrentLogger(), 32), "   ");
}

TEST_F(FeatureTest, ContinuousPeriod)
{
    const auto& continuous = FeatureClass<TFeatureContinuous>();
    ContinuousSingle() = true;
    // The interval is in seconds: 300 is shown as 5 min, while 30 is shown as 30 sec. Both texts
    // are padded to the header's 12 characters.
    ContinuousInterval() = 300;
    EXPECT_EQ(continuous.SubHeader(), "     5 min  ");
    ContinuousInterval() = 30;
    EXPECT_EQ(continuous.SubHeader(), "    30 sec  ");
    EXPECT_EQ(continuous.SubHeader().size(), continuous.Header().size());
    ContinuousSingle() = false;
    EXPECT_EQ(continuous.SubHeader(), "            ");

    // The index selects from a fixed set of intervals, here 4 for 60 seconds and 6 for 5 seconds.
    // With -1 the interval remains 5.
    TFeatureContinuous::SetContinuousIndex(4);
    EXPECT_EQ(ContinuousInterval(), 60);
    EXPECT_EQ(TFeatureContinuous::GetContinuousIndex(), 4);
    TFeatureContinuous::SetContinuousIndex(6);
    EXPECT_EQ(ContinuousInterval(), 5);
    TFeatureContinuous::SetContinuousIndex(-1);
    EXPECT_EQ(ContinuousInterval(), 5);
    // No index stands for 45 seconds, and the lookup then falls back to 0.
    ContinuousInterval() = 45;  // as a settings file may leave it
    EXPECT_EQ(TFeatureContinuous::GetContinuousIndex(), 0);
}

TEST_F(FeatureTest, RateToSetting)
{
    // The two arrays run in parallel. The last three rates are not offered and give 0; 90 lies
    // between the valid 80 and 100, which shows that the setting is not interpolated.
    const int rates[] = {80, 100, 125, 150, 200, 300, 400, 500, 600, 700, 800, 1000, 0, 90, 1001};
    const int settings[] = {1240, 988, 789, 656, 488, 323, 239, 189, 156, 132, 115, 90, 0, 0, 0};
    for (size_t i = 0; i < std::size(rates); ++i)
        EXPECT_EQ(TFeatureContinuous::SamplingFrequencyToContinuousSetting(static_cast<uint16_t>(rates[i])),
                  settings[i])
            << rates[i];
}

TEST_F(FeatureTest, BinsAndMeters)
{
    // The minimum bin is the zero level for metres, and one bin is 33 mm. Bin 130 is thus 30 *
    // 0.033 = 0.99 m. Half is added before truncation toward zero, so negative depths are not
    // rounded symmetrically: bin 70 is -0.99 m but gives 0.
    PressureRangeBins().Min = 100;
    EXPECT_EQ(PressureResolutionMm(), 33);
    EXPECT_EQ(TFeatureLogicLevel::BinToMeters(130), 1);   // 0.99 + 0.5 truncated
    EXPECT_EQ(TFeatureLogicLevel::BinToMeters(70), 0);    // Trunc(-0.49)
    EXPECT_EQ(TFeatureLogicLevel::BinToMeters(40), -1);   // Trunc(-1.48)
    EXPECT_EQ(TFeatureLogicLevel::BinToMeters(100), 0);
    EXPECT_EQ(TFeatureLogicLevel::MetersToBin(0), 100);
    EXPECT_EQ(TFeatureLogicLevel::MetersToBin(1), 130);   // 100 + Trunc(30.30 + 0.5)
    EXPECT_EQ(TFeatureLogicLevel::MetersToBin(-10), 0);   // 100 - 302 is negative
    // The result is held within 16 bits: 100000 m would need about three million bins.
    EXPECT_EQ(TFeatureLogicLevel::MetersToBin(100000), 65535);
    PressureResolutionMm() = 0;  // no resolution: no division
    EXPECT_EQ(TFeatureLogicLevel::MetersToBin(5), 100);
}

TEST_F(FeatureTest, LogicLevelRegisters)
{
    PressureRangeBins().Min = 100;
    // Large enough for the highest pair used, 654 and 655.
    TRegisterImage image(700);
    struct Case {
        int type;
        int address;
    } cases[] = {{7, 324}, {8, 654}, {11, 334}};
    for (const Case& c : cases) {
        const TCurrentLogger& logger = Use(c.type, 1);
        int index = 0;
        EXPECT_TRUE(TFeatureLogicLevel::GetFactoryIndex(logger, index));
        EXPECT_EQ(index, c.address);
        // 0x0182 is 1 * 256 + 130 = 386. In metres that is 286 * 0.033 = 9.438, and with the half
        // added it truncates to 9.
        TFeatureLogicLevel::SetFactory(logger, 0x0182, image);  // 386: 9.4 m above 100
        EXPECT_EQ(image[c.address], 0x01);  // high byte first
        EXPECT_EQ(image[c.address + 1], 0x82);
        EXPECT_EQ(TFeatureLogicLevel::GetFactorySettingBin(logger, image), 386);
        EXPECT_EQ(TFeatureLogicLevel::GetFactorySettingMeters(logger, image), 9);
        // The factory address depends on the type, but the working level is at 59 and 60 for all
        // three types, with the same byte order.
        TFeatureLogicLevel::SetFactoryToWorking(logger, image);
        EXPECT_EQ(image[59], 0x01);
        EXPECT_EQ(image[60], 0x82);
        EXPECT_EQ(TFeatureLogicLevel::GetWorkingSettingBin(image), 386);
    }

    TFeatureLogicLevel::SetWorking(50, image);
    EXPECT_EQ(TFeatureLogicLevel::GetWorkingSettingMeters(image), -1);  // Trunc(-1.15), no clamping

    // Factory below the minimum bin: 0 metres.
    const TCurrentLogger& logger = Use(7, 1);
    // Bin 10 would come to Trunc(-2.97 + 0.5) = -2 by the plain conversion, so the 0 below shows a
    // lower limit that the working level does not have.
    TFeatureLogicLevel::SetFactory(logger, 10, image);
    EXPECT_EQ(TFeatureLogicLevel::GetFactorySettingMeters(logger, image), 0);

    // Other types have no factory level and leave the image alone.
    const TRegisterImage before = image;
    // The reference logger above now describes type 9 too, since both name the same global
    // recorder.
    const TCurrentLogger& other = Use(9, 1);
    int index = -1;
    EXPECT_FALSE(TFeatureLogicLevel::GetFactoryIndex(other, index));
    EXPECT_EQ(TFeatureLogicLevel::GetFactorySettingBin(other, image), 0);
    TFeatureLogicLevel::SetFactory(other, 7, image);
    TFeatureLogicLevel::SetFactoryToWorking(other, image);
    EXPECT_EQ(image, before);
}

TEST_F(FeatureTest, DecodeItcv)
{
    TCustomSettings s;
    Use(22, 1);  // radio heart type: bit 32 is RF, bit 128 blink on TX
    // 160 is 128 + 32. The current recorder decides which flags these bits set.
    DecodeItcv(s, 160);
    EXPECT_TRUE(s.RF);
    EXPECT_TRUE(s.Blink);
    EXPECT_FALSE(s.AccON);
    EXPECT_FALSE(s.SaveBuff);

    Use(14, 5);  // tilt from firmware 5: bit 32 is the unfiltered acceleration
    // The same record is reused, so this also shows that decoding clears RF and Blink from the
    // previous call.
    DecodeItcv(s, 32);
    EXPECT_TRUE(s.AccON);
    EXPECT_FALSE(s.RF);
    EXPECT_FALSE(s.Blink);

    Use(4, 14);  // burst factor in bit 5
    DecodeItcv(s, 32);
    EXPECT_EQ(s.BurstIndex, 1);

    // The table above shows continuous measurement and blink on heart rate rejected outside
    // production mode, so their bits need this flag to be decoded.
    ProductionMode() = true;
    Use(25, 8);
    DecodeItcv(s, 16 | 5 | 128);
    EXPECT_TRUE(s.SaveBuff);
    EXPECT_TRUE(s.ContinuousMeasurement);
    EXPECT_TRUE(s.Blink);  // blink on heart rate
    EXPECT_FALSE(s.BigHrBufferOn);
    EXPECT_FALSE(s.SaveActBuffer);

    // Set by hand, as none of the decodes above turned it on; decoding 0 then has to clear it for
    // the comparison with a default record to hold.
    s.SaveActBuffer = true;
    DecodeItcv(s, 0);
    EXPECT_EQ(s, TCustomSettings());

    s.RF = true;
    // The top bit is SaveActBuffer and the lower seven are the burst index: 0x85 is 0x80 + 5. The
    // largest index is therefore 127, as in 0x7F below.
    DecodeActivityBurst(s, 0x85);
    EXPECT_EQ(s.BurstIndex, 5);
    EXPECT_TRUE(s.SaveActBuffer);
    EXPECT_TRUE(s.RF);  // left as it was
    DecodeActivityBurst(s, 0x7F);
    EXPECT_EQ(s.BurstIndex, 127);
    EXPECT_FALSE(s.SaveActBuffer);

    ClearCustomSettings(s);
    EXPECT_EQ(s, TCustomSettings());
}

}  // namespace

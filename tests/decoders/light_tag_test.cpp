// The light tag (type 18) and the satellite pop-up tag (type 28): whole
// conversions of generated dumps through the conversion entry, compared
// with rows worked out from the record and conversion rules
// (tests/fixtures/conversion/e2e/make_light_goldens.py), and the worked
// cases of the rules as tables.
#include <gtest/gtest.h>

#include <QStringList>
#include <cstring>
#include <functional>
#include <vector>

#include "conversion/calibration_loading.h"
#include "conversion/calibration_sets.h"
#include "conversion/conversion_utils.h"
#include "conversion/family_settings.h"
#include "conversion_run.h"
#include "decoders/light_tag_decoders.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "foundation/register_image.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

class LightTagTest : public ConversionRunTest {
protected:
    void SetUp() override
    {
        ConversionRunTest::SetUp();
        LightUnits().FDecimals = 1;
    }

    // The light tag: temperature -5 + 0.01 x bin; light 2 x value - 20 lux,
    // the value moved to the reference (temperature at bin 1000, 5 degC)
    // by 0.5 x (5 - T).
    static TGenDumpSpec LightSpec()
    {
        TGenDumpSpec spec = BaseSpec(TavikBirdNr, 1);
        spec.Calibration.Blocks = {{200, {-20, 2, 0, 0, 0, 0}}, {260, {1000, 0.5, 0, 0, 0, 0}}};
        return spec;
    }

    static void PutFloats(std::vector<std::pair<int, std::vector<float>>>& ABlocks, int AAddress,
                          std::vector<float> AValues)
    {
        ABlocks.emplace_back(AAddress, std::move(AValues));
    }

    // The pop-up tag (firmware 4): T = Ti = -10 + bin / 512; pressure
    // bin / 1024 bar, compensated by 4 x (5 - T); light bin corrected by
    // 2 x (5 - T), lux = 10 ^ (-1 + bin / 256).
    static TGenDumpSpec SatSpec()
    {
        TGenDumpSpec spec = BaseSpec(PTHverixNr, 4);
        auto& f = spec.Calibration.FloatBlocks;
        PutFloats(f, 401, {-10, 1.0f / 512, 0, 0, 0, 0});  // T5
        PutFloats(f, 329, {-10, 1.0f / 512, 0, 0, 0, 0});  // Ti5
        PutFloats(f, 501, {0, 1.0f / 1024, 0, 0, 0, 0});   // P5
        PutFloats(f, 469, {7680, 4, 0, 0, 0, 0});          // P5TCor: reference at bin 7680, 5 degC
        PutFloats(f, 601, {-1, 1.0f / 256, 0, 0, 0, 0});   // L5
        PutFloats(f, 569, {5, 2, 0, 0, 0, 0});             // L5TCor
        return spec;
    }

    static void ExpectGoldens(const TConversionRun& ARun, const QString& AName, const QStringList& AExtensions)
    {
        for (const QString& extension : AExtensions) {
            SCOPED_TRACE(extension.toStdString());
            const QString difference = CompareWithGolden(ARun.Rows(extension).join(QStringLiteral("\r\n")),
                                                         GoldenText(AName + QLatin1Char('.') + extension));
            EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
        }
    }

    // Whole files (the echo, the out-of-range report) against their goldens.
    static void ExpectFileGoldens(const TConversionRun& ARun, const QString& AName, const QStringList& AExtensions)
    {
        for (const QString& extension : AExtensions) {
            SCOPED_TRACE(extension.toStdString());
            const QString difference =
                CompareWithGolden(ARun.Text(extension), GoldenText(AName + QLatin1Char('.') + extension));
            EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
        }
    }

    static void ExpectConverted(const TConversionRun& ARun)
    {
        ASSERT_TRUE(ARun.Converted) << ARun.Errors.join('\n').toStdString();
        EXPECT_TRUE(ARun.Errors.isEmpty()) << ARun.Errors.join('\n').toStdString();
    }

    // The values of every row of AExtension (the fields after the date).
    static std::vector<QStringList> RowValues(const TConversionRun& ARun, const QString& AExtension)
    {
        std::vector<QStringList> rows;
        for (int i = 0; i < ARun.Rows(AExtension).size(); ++i)
            rows.push_back(ARun.Fields(AExtension, i).mid(2));
        return rows;
    }
};

// ---------------------------------------------------------------- light tag

TEST_F(LightTagTest, FiveByteRecordHoldsFourTenBitSamples)
{
    struct TCase {
        std::array<uint8_t, 5> Bytes;
        std::array<uint16_t, 4> Samples;
    };
    const std::vector<TCase> cases = {
        {{0x01, 0x02, 0x03, 0x04, 0xE4}, {0x301, 0x202, 0x103, 0x004}},
        {{0x00, 0x00, 0x00, 0x00, 0xFF}, {0x300, 0x300, 0x300, 0x300}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x00}, {0x0FF, 0x0FF, 0x0FF, 0x0FF}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {1023, 1023, 1023, 1023}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(UnpackLightSamples(c.Bytes), c.Samples);
        // The test generator packs the samples the same way.
        const TGenRecord r = gendump::LightRecord(c.Samples[0], c.Samples[1], c.Samples[2], c.Samples[3]);
        EXPECT_EQ(gendump::FrameBytes(r), std::vector<uint8_t>(c.Bytes.begin(), c.Bytes.end()));
    }
    EXPECT_THROW(gendump::LightRecord(1024, 0, 0, 0), gendump::EGenDumpError);
}

// 6600 records: the first memory page ends exactly after the first pair and
// 6489 records, and the conversion goes on into the second page. Two
// lights come out below 0 lux: written as 0 with their out-of-range lines.
TEST_F(LightTagTest, LightTagConvertsOverAPageBoundary)
{
    TGenDumpSpec spec = LightSpec();
    spec.Records.push_back(TGenRecord::Pair(900, 300));
    spec.Records.push_back(gendump::LightRecord(600, 2, 700, 3));
    for (int i = 1; i < 6600; ++i)
        spec.Records.push_back(gendump::LightRecord(
            static_cast<uint16_t>(500 + (i * 7) % 524), static_cast<uint16_t>(20 + (i * 13) % 430),
            static_cast<uint16_t>(500 + (i * 11) % 524), static_cast<uint16_t>(20 + (i * 17) % 430)));
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ExpectGoldens(run, QStringLiteral("light_18"), {"DAB", "DAT"});
    ExpectFileGoldens(run, QStringLiteral("light_18"), {"DAC", "OOR"});
    EXPECT_EQ(run.Light.UV.Sum, 2);
}

// The interval's secondary features decide what the four samples of a
// record are. The record after the first pair: 900, 950, 1000, 400.
TEST_F(LightTagTest, RecordFlagsDecideTheSamples)
{
    struct TCase {
        const char* Name;
        bool SecondaryOn;
        bool LightFirst;  // the secondary sensor (light) is primary
        uint8_t SecondaryCount;
        std::vector<QStringList> Dab;  // the rows after the first pair's
    };
    const QString N = QStringLiteral("____");
    const std::vector<TCase> cases = {
        {"two pairs", false, false, 0, {{"900", "950"}, {"1000", "400"}}},
        {"temperatures only", true, false, 0, {{"900"}, {"950"}, {"1000"}, {"400"}}},
        {"lights only", true, true, 0, {{N, "900"}, {N, "950"}, {N, "1000"}, {N, "400"}}},
        {"two temperatures and a pair", true, false, 1, {{"900"}, {"950"}, {"1000", "400"}}},
        {"two lights and a pair", true, true, 1, {{N, "900"}, {N, "950"}, {"400", "1000"}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGenDumpSpec spec = LightSpec();
        spec.Intervals[0].SecondaryOn = c.SecondaryOn;
        spec.Intervals[0].SecondaryPrimary = c.LightFirst;
        spec.Intervals[0].SecondaryCount = c.SecondaryCount;
        spec.Records = {TGenRecord::Pair(900, 300), gendump::LightRecord(900, 950, 1000, 400)};
        TConversionRun run;
        run.Run(spec);
        ExpectConverted(run);
        std::vector<QStringList> expected = {{"900", "300"}};
        expected.insert(expected.end(), c.Dab.begin(), c.Dab.end());
        EXPECT_EQ(RowValues(run, QStringLiteral("DAB")), expected);
        EXPECT_EQ(run.Rows(QStringLiteral("DAT")).size(), static_cast<qsizetype>(expected.size()));
    }
}

// The light of one pair (temperature bin 900: 4 degC; light bin 300)
// under the light settings.
TEST_F(LightTagTest, LightSettingsOfOnePair)
{
    struct TCase {
        const char* Name;
        uint16_t TempBin;
        std::function<void()> Settings;
        bool Offset;
        QString Light;     // the DAT light
        QString OorLine;   // a line the out-of-range report holds; empty: none of light
    };
    const std::vector<TCase> cases = {
        // 300 + 0.5 x (5 - 4) = 300.5; 2 x 300.5 - 20.
        {"corrected to the reference", 900, [] {}, false, "581.0", ""},
        {"correction off", 900, [] { NoLightTempCorrection() = true; }, false, "580.0", ""},
        // The temperature bin 50 fails its raw test (limits from 100): with
        // the correction off outside the calibration range the light takes
        // the raw bin; else 300 + 0.5 x (5 - (-4.5)).
        {"temperature outside its range", 50,
         [] {
             TemperatureDvLimits().Min[0] = 100;
             NoTempCorrectionOutsideCalRange() = true;
         },
         false, "580.0", ""},
        {"temperature outside its range, correction kept", 50, [] { TemperatureDvLimits().Min[0] = 100; }, false,
         "589.5", ""},
        // 581 - 600 lux is below 0: written as 0.
        {"below 0 after the offset", 900,
         [] {
             LightOffset().FOn = true;
             LightOffset().FValue = 600;
         },
         true, "0.0", "\t1\t01.03.26 12:00:00\tLight\t-19.0\tUV-min  \t"},
        // The light's raw limits from 400: the tested bin 300 fails. Its
        // replacement (no correction: the tested bin) goes through the
        // polynomial; the estimation line gives the light itself. It is
        // fitted over the light range the conversion takes for this image
        // (1..1022, none stored) through (1022, 0 lux), (512, 1004 lux) and
        // (1, 10000 lux): slope -9.79687, intercept 8680.73; at 300.5,
        // 5736.8 lux.
        {"light outside its raw limits", 900, [] { LightAngleDvLimits()[0].Min.fill(400); }, false, "580.0",
         "\t1\t01.03.26 12:00:00\tLight\t300\tDV-min  \t"},
        {"light outside its raw limits, estimated", 900,
         [] {
             LightAngleDvLimits()[0].Min.fill(400);
             LightLinearEstimationOn() = true;
         },
         false, "5736.8", "\t1\t01.03.26 12:00:00\tLight\t300\tDV-min  \t"},
        {"offset not passed", 900, [] { LightOffset().FValue = 600; }, false, "581.0", ""},
        // 581 lux x 0.09290304.
        {"foot-candles", 900, [] { LightUnits().FType = eFootCandle; }, false, "54.0", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        LightUnits().FDecimals = 1;
        c.Settings();
        TGenDumpSpec spec = LightSpec();
        spec.Records = {TGenRecord::Pair(c.TempBin, 300)};
        TConversionRun run;
        run.OffsetAdjustLight = c.Offset;
        run.Run(spec);
        ExpectConverted(run);
        ASSERT_EQ(run.Rows(QStringLiteral("DAT")).size(), 1);
        EXPECT_EQ(run.Fields(QStringLiteral("DAT"), 0).value(3), c.Light);
        if (c.OorLine.isEmpty())
            EXPECT_FALSE(run.Text(QStringLiteral("OOR")).contains(QStringLiteral("\tLight\t")));
        else
            EXPECT_TRUE(run.Text(QStringLiteral("OOR")).contains(c.OorLine + QStringLiteral("\r\n")))
                << run.Text(QStringLiteral("OOR")).toStdString();
    }
}

// The light drift: the user's 240000 mLux over one day is stored per
// millisecond, and the light drifts by 10 lux an hour (581 lux without it).
// A light is computed before its measurement's time step, as the pressure
// is, so it drifts by the time reached at the measurement before.
TEST_F(LightTagTest, LightDriftsByTheUsersRate)
{
    ResetGlobals();
    UseAllRecorderTypes();
    ResetConversionSettings();
    LightUnits().FDecimals = 1;
    LightLinearCorrectionOn() = true;
    LightLinearRate() = 240000.0 / (24.0 * 60 * 60 * 1000);
    TGenDumpSpec spec = LightSpec();
    spec.Intervals = {gendump::TGenInterval{3600, 1000}};
    spec.Records = {TGenRecord::Pair(900, 300), gendump::LightRecord(900, 300, 900, 300),
                    gendump::LightRecord(900, 300, 900, 300)};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    const QString dat = run.Text(QStringLiteral("DAT"));
    ASSERT_EQ(run.Rows(QStringLiteral("DAT")).size(), 5) << dat.toStdString();
    const char* expected[] = {"581.0", "581.0", "591.0", "601.0", "611.0"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(run.Fields(QStringLiteral("DAT"), i).value(3), QLatin1String(expected[i])) << dat.toStdString();
}

// A record cut short by the end of the dump ends the pass: the records
// before it are converted, the user is told, nothing is made up.
TEST_F(LightTagTest, RecordCutByTheEndOfTheDump)
{
    TGenDumpSpec spec = LightSpec();
    spec.Records = {TGenRecord::Pair(900, 300), gendump::LightRecord(900, 950, 1000, 400),
                    TGenRecord::Raw({1, 2, 3})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    EXPECT_EQ(run.Rows(QStringLiteral("DAB")).size(), 3);
    EXPECT_EQ(run.Rows(QStringLiteral("DAT")).size(), 3);
    EXPECT_FALSE(run.Messages.isEmpty());
}

// ---------------------------------------------------------------- pop-up tag

TEST_F(LightTagTest, SatTagShortRecordsConvert)
{
    TGenDumpSpec spec = SatSpec();
    for (int i = 0; i < 4100; ++i)
        spec.Records.push_back(gendump::SatTagRecord({static_cast<uint16_t>(6000 + (i * 11) % 3000),
                                                      static_cast<uint16_t>(5120 + (i * 7) % 7680),
                                                      static_cast<uint16_t>(100 + (i * 5) % 3900),
                                                      static_cast<uint16_t>((i * 3) % 1024)}));
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ExpectGoldens(run, QStringLiteral("sattag_28"), {"DAB", "DAT", "BPD", "CBT"});
    ExpectFileGoldens(run, QStringLiteral("sattag_28"), {"DAC", "OOR"});
    // The tag's temperature is its own: no temperature of the older
    // recorders is tested or counted.
    EXPECT_EQ(run.Temp.DV.Sum, 0);
    EXPECT_EQ(run.Press.DV.Sum, 0);
}

// The coded values the tag transmits, from the calibration of SatSpec.
TEST_F(LightTagTest, SatTagCodedValues)
{
    TConversionRun setup;  // loads the tag's calibration the way a conversion does
    TGenDumpSpec spec = SatSpec();
    spec.Records = {gendump::SatTagRecord({6000, 7680, 0, 0})};
    setup.Run(spec);
    ExpectConverted(setup);

    // The temperature code (T + 3) x 10, limited to 0..511.
    struct TTempCase {
        uint16_t Bin;
        double Tc;
    };
    const std::vector<TTempCase> temps = {
        {3584, 0},      // -3 degC
        {3072, 0},      // -4 degC: below the range
        {29696, 510},   // 48 degC
        {29748, 511},   // 48.1015625 degC: 511.02 limited
        {40000, 511},
    };
    for (const TTempCase& c : temps)
        EXPECT_DOUBLE_EQ(SatTagCodes({6000, c.Bin, 1024, 256}).Tc, c.Tc) << c.Bin;

    // At 5 degC (Tc 80): no pressure or light compensation.
    struct TCase {
        const char* Name;
        uint16_t Press, Light;
        int Pc;
        int Depth;
        double Lc;
    };
    const std::vector<TCase> cases = {
        // 0 bar: Pc 10, depth 0; light bin 256: log light 0, Lc 100.
        {"depth 0 m", 0, 256, 10, 0, 100},
        // 1 bar x 10.1972 / 1.026 = 9.94 m.
        {"one bar", 1024, 256, 19, 9, 100},
        // log light -1 + 128 / 256 = -0.5.
        {"dim light", 0, 128, 10, 0, 90},
        // log light 8.375: limited to 255.
        {"bright light", 0, 2400, 10, 0, 255},
        // bin 0: log light -1.
        {"no light", 0, 0, 10, 0, 80},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSatTagCodes codes = SatTagCodes({6000, 7680, c.Press, c.Light});
        EXPECT_DOUBLE_EQ(codes.Tc, 80);
        EXPECT_EQ(codes.Pc, c.Pc);
        EXPECT_EQ(codes.Depth, c.Depth);
        EXPECT_DOUBLE_EQ(codes.Lc, c.Lc);
    }

    // A logarithmic light that cannot be worked out gives Lc 0; the other
    // values stay.
    SatTagConstants().L5.reset();
    const TSatTagCodes codes = SatTagCodes({6000, 7680, 1024, 256});
    EXPECT_EQ(codes.Lc, 0);
    EXPECT_EQ(codes.Pc, 19);
}

// Mode 1 stores 16-byte records: conductivity and the three axes follow.
// A record cut short at the end ends the pass.
TEST_F(LightTagTest, SatTagLongRecords)
{
    TGenDumpSpec spec = SatSpec();
    spec.MidRegisters = {{37, 16}};
    spec.RidRegisters = {{37, 16}};
    for (int i = 0; i < 5; ++i)
        spec.Records.push_back(gendump::SatTagRecord({6000, 7680, 1024, 256, static_cast<uint16_t>(3000 + i),
                                                      2048, 2048, 3000}));
    spec.Records.push_back(TGenRecord::Raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ASSERT_EQ(run.Rows(QStringLiteral("DAB")).size(), 5);
    EXPECT_EQ(RowValues(run, QStringLiteral("DAB"))[2],
              QStringList({"7680", "1024", "6000", "256", "3002", "2048", "2048", "3000"}));
    EXPECT_EQ(RowValues(run, QStringLiteral("DAT"))[0].size(), 8);
    EXPECT_EQ(RowValues(run, QStringLiteral("DAT"))[2].value(4), QStringLiteral("3002"));
    EXPECT_EQ(run.Rows(QStringLiteral("TNR")).size(), 5);
    EXPECT_EQ(run.Rows(QStringLiteral("ACC")).size(), 5);
    EXPECT_EQ(run.Rows(QStringLiteral("CBT")).size(), 5);
    EXPECT_FALSE(run.Messages.isEmpty());
}

}  // namespace

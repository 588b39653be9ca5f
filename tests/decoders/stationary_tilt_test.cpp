// The stationary tilt recorder (type 35): whole conversions of generated
// dumps through the conversion entry. Its records are chosen per record by
// the interval's burst and selection byte and by the firmware; the golden
// rows are worked out by hand from the record and tilt rules
// (tests/fixtures/conversion/e2e/make_family_goldens.py).
#include <gtest/gtest.h>

#include <QStringList>

#include "conversion_run.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

class StationaryTiltTest : public ConversionRunTest {
protected:
    void SetUp() override
    {
        ConversionRunTest::SetUp();
        CompassUnits().FDecimals = 2;
    }

    // One interval of a minute from 01.03.2026 12:00; the image's axis
    // ranges are 15000..25000 (centre 20000, span 10000).
    static TGenDumpSpec Spec(uint8_t AVersion, uint8_t ABurstIndex, uint8_t ASelection)
    {
        TGenDumpSpec spec = BaseSpec(PelluneTiltNr, AVersion);
        spec.Intervals[0].Seconds = 60;
        spec.Intervals[0].BurstIndex = ABurstIndex;
        spec.Intervals[0].Selection = ASelection;
        for (int axis = 0; axis < 3; ++axis)
            for (const auto& [offset, value] : {std::pair{0, 25000}, std::pair{2, 15000}}) {
                const int address = 450 + 4 * axis + offset;
                for (auto* registers : {&spec.RidRegisters, &spec.MidRegisters}) {
                    registers->emplace_back(address, static_cast<uint8_t>(value & 0xFF));
                    registers->emplace_back(address + 1, static_cast<uint8_t>(value >> 8));
                }
            }
        return spec;
    }

    static void ExpectConverted(const TConversionRun& ARun)
    {
        ASSERT_TRUE(ARun.Converted) << ARun.Errors.join('\n').toStdString();
        EXPECT_TRUE(ARun.Errors.isEmpty()) << ARun.Errors.join('\n').toStdString();
    }
};

// The record that follows is chosen by the interval's burst, its selection
// byte (4: tilt only, 6: pressure and tilt) and the firmware (tilt-only
// bursts up to firmware 22, pressure-tilt bursts from 23). The first record
// of a dump is always temperature, pressure and tilt. Bursts of index 1 take
// 5 samples a second.
TEST_F(StationaryTiltTest, RecordKindsOfTheInterval)
{
    using gendump::PressureTiltRecord;
    using gendump::TiltOnlyRecord;
    using gendump::TiltTPRecord;
    struct TCase {
        const char* Name;
        uint8_t Version, Burst, Selection;
        std::vector<TGenRecord> Records;
        QStringList Dab;  // rows after the first
    };
    const TGenRecord first = TiltTPRecord(3000, 2000, 10, 20, 30);
    const std::vector<TCase> cases = {
        {"temperature, pressure and tilt", 23, 0, 0, {first, TiltTPRecord(3010, 2010, 11, 21, 31)},
         {"2\t01.03.2026 12:01:00.000\t3010\t2010\t11\t21\t31"}},
        {"tilt only, one a minute", 23, 0, 4, {first, TiltOnlyRecord(11, 21, 31), TiltOnlyRecord(12, 22, 32)},
         {"2\t01.03.2026 12:01:00.000\t____\t____\t11\t21\t31", "3\t01.03.2026 12:02:00.000\t____\t____\t12\t22\t32"}},
        {"firmware 22: a burst of tilt records", 22, 1, 4,
         {first, TiltOnlyRecord(11, 21, 31), TiltOnlyRecord(12, 22, 32), TiltOnlyRecord(13, 23, 33),
          TiltOnlyRecord(14, 24, 34), TiltOnlyRecord(15, 25, 35), TiltOnlyRecord(16, 26, 36)},
         {"2\t01.03.2026 12:01:00.000\t____\t____\t11\t21\t31", "3\t01.03.2026 12:01:00.200\t____\t____\t12\t22\t32",
          "4\t01.03.2026 12:01:00.400\t____\t____\t13\t23\t33", "5\t01.03.2026 12:01:00.600\t____\t____\t14\t24\t34",
          "6\t01.03.2026 12:01:00.800\t____\t____\t15\t25\t35", "7\t01.03.2026 12:02:00.000\t____\t____\t16\t26\t36"}},
        {"firmware 23: no tilt-only burst", 23, 1, 4, {first, TiltTPRecord(3010, 2010, 11, 21, 31),
                                                       TiltTPRecord(3020, 2020, 12, 22, 32)},
         {"2\t01.03.2026 12:01:00.000\t3010\t2010\t11\t21\t31", "3\t01.03.2026 12:01:00.200\t3020\t2020\t12\t22\t32"}},
        {"firmware 23: a burst of pressure-tilt records", 23, 1, 6,
         {first, PressureTiltRecord(2010, 11, 21, 31), PressureTiltRecord(2020, 12, 22, 32)},
         {"2\t01.03.2026 12:01:00.000\t____\t2010\t11\t21\t31", "3\t01.03.2026 12:01:00.200\t____\t2020\t12\t22\t32"}},
        {"firmware 22: no pressure-tilt burst", 22, 1, 6, {first, TiltTPRecord(3010, 2010, 11, 21, 31)},
         {"2\t01.03.2026 12:01:00.000\t3010\t2010\t11\t21\t31"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TGenDumpSpec spec = Spec(c.Version, c.Burst, c.Selection);
        spec.Records = c.Records;
        TConversionRun run;
        run.Run(spec);
        ExpectConverted(run);
        const QStringList dab = run.Rows("DAB");
        ASSERT_EQ(dab.size(), c.Dab.size() + 1);
        EXPECT_EQ(dab.at(0), QStringLiteral("1\t01.03.2026 12:00:00.000\t3000\t2000\t10\t20\t30"));
        EXPECT_EQ(dab.mid(1), c.Dab);
        EXPECT_EQ(run.Rows("DAT").size(), dab.size());
    }
}

// A record whose bytes 4 to 9 are 01 00 02 00 03 00 holds Y = 1, X = 2,
// Z = 3; the raw-bin row lists them X, Y, Z. A pressure-tilt record carries
// no temperature: its pressure (2010 x 0.05 bar) takes the temperature load
// correction at the last temperature, 25 degC: x (1 + 20 x 0.0022125).
TEST_F(StationaryTiltTest, AxisGroupIsStoredYXZ)
{
    TGenDumpSpec spec = Spec(23, 1, 6);
    spec.Records = {TGenRecord::Raw({0xB8, 0x0B, 0xD0, 0x07, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00}),
                    TGenRecord::Raw({0xDA, 0x07, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ASSERT_EQ(run.Rows("DAB").size(), 2);
    EXPECT_EQ(run.Fields("DAB", 0).mid(2), QStringList({"3000", "2000", "2", "1", "3"}));
    EXPECT_EQ(run.Fields("DAB", 1).mid(2), QStringList({"____", "2010", "5", "4", "6"}));
    const QStringList dat = run.Fields("DAT", 1);
    ASSERT_EQ(dat.size(), 9);  // number, time, T, P, three angles, EA, roll
    EXPECT_EQ(dat.mid(2, 2), QStringList({"____", "104.95"}));
}

// 2100 bursts of five pressure-tilt records after the first record: 10501
// rows, written out and emptied after 10001 and appended after that.
TEST_F(StationaryTiltTest, PressureTiltBurstsConvertOverTheDataSetChunks)
{
    TGenDumpSpec spec = Spec(23, 1, 6);
    spec.Records.push_back(gendump::TiltTPRecord(1500, 200, 19000, 20500, 24800));
    for (int k = 0; k < 2100 * 5; ++k) {
        const bool steep = k % 50 == 49;
        const auto p = static_cast<uint16_t>(200 + k % 300);
        const auto x = static_cast<uint16_t>(steep ? 24800 : 19500 + (37 * k) % 1000);
        const auto y = static_cast<uint16_t>(steep ? 20100 : 19500 + (53 * k) % 1000);
        const auto z = static_cast<uint16_t>(steep ? 21000 : 24800 + k % 200);
        spec.Records.push_back(gendump::PressureTiltRecord(p, x, y, z));
    }
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    for (const char* extension : {"DAB", "DAT", "TNR", "BPD", "DAC"}) {
        SCOPED_TRACE(extension);
        const QString name = QStringLiteral("stationary_tilt.") + QLatin1String(extension);
        const QString difference =
            CompareWithGolden(run.Rows(QLatin1String(extension)).join(QStringLiteral("\r\n")), GoldenText(name));
        EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    }
}

// A dump that ends inside a pressure-tilt record: the records before it
// stay, the message names the dump line where it ends.
TEST_F(StationaryTiltTest, RecordCutShortNamesTheLine)
{
    TGenDumpSpec spec = Spec(23, 1, 6);
    spec.Records = {gendump::TiltTPRecord(3000, 2000, 10, 20, 30), gendump::PressureTiltRecord(2010, 11, 21, 31),
                    TGenRecord::Raw({1, 2, 3, 4, 5})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    EXPECT_EQ(run.Rows("DAB").size(), 2);
    EXPECT_EQ(run.Rows("DAT").size(), 2);
    EXPECT_TRUE(run.Messages.join('\n').contains(QLatin1String("line 23"))) << run.Messages.join('\n').toStdString();
}

}  // namespace

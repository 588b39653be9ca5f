// The decoders of the CTD, stationary and two-axis recorder families and the
// tilt angles of the online windows: whole conversions of generated dumps
// through the conversion entry, compared with rows worked out by hand from
// the record and conversion rules (tests/fixtures/conversion/e2e/
// make_family_goldens.py), and the worked cases of the rules as tables.
#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>

#include "conversion/conversion_clock.h"
#include "conversion/family_settings.h"
#include "conversion/oor_report.h"
#include "conversion/reconversion_settings.h"
#include "conversion/tilt_settings.h"
#include "conversion_run.h"
#include "decoders/online_tilt_angles.h"
#include "decoders/pitch_roll_decoders.h"
#include "decoders/stationary_decoders.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "link/ram_tail.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

class FamilyDecodersTest : public ConversionRunTest {
protected:
    void SetUp() override
    {
        ConversionRunTest::SetUp();
        SalinityUnits() = {3, 3};
        SoundVelocityUnits().FDecimals = 2;
        AngleDecimals() = 2;
        LoadCellUnits().FDecimals = 2;
    }

    // A CTD tag (type 5, firmware 8): conductivity 0.012 x bin mS/cm, the
    // conductivity reference at bin 1500 (10 degC) without temperature terms.
    static TGenDumpSpec CtdSpec()
    {
        TGenDumpSpec spec = BaseSpec(TavikCTDNr, 8);
        spec.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}};
        // The reference ranges of the two compensation sets.
        spec.Calibration.PackedRanges = {{457, 1500, 500}, {520, 3500, 2500}};
        return spec;
    }

    static void AddRecords(TGenDumpSpec& ASpec, const std::vector<TGenRecord>& ARecords)
    {
        ASpec.Records.insert(ASpec.Records.end(), ARecords.begin(), ARecords.end());
    }

    // The data rows of every result AExtensions against the golden AName.<ext>.
    static void ExpectRowGoldens(const TConversionRun& ARun, const QString& AName, const QStringList& AExtensions)
    {
        for (const QString& extension : AExtensions) {
            SCOPED_TRACE(extension.toStdString());
            const QString difference = CompareWithGolden(ARun.Rows(extension).join(QStringLiteral("\r\n")),
                                                         GoldenText(AName + QLatin1Char('.') + extension));
            EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
        }
    }

    static void ExpectConverted(const TConversionRun& ARun)
    {
        ASSERT_TRUE(ARun.Converted) << ARun.Errors.join('\n').toStdString();
        EXPECT_TRUE(ARun.Errors.isEmpty()) << ARun.Errors.join('\n').toStdString();
    }
};

// ---------------------------------------------------------------- CTD

// 3600 records of two measurements fill the first memory page (32034
// values) and go on into the second.
TEST_F(FamilyDecodersTest, CtdRecordsConvertOverAPageBoundary)
{
    TGenDumpSpec spec = CtdSpec();
    for (int i = 0; i < 3600; ++i) {
        const auto t1 = static_cast<uint16_t>(1500 + i % 500);
        const auto p1 = static_cast<uint16_t>(200 + i % 300);
        const auto c1 = static_cast<uint16_t>(3000 + i % 700);
        AddRecords(spec, gendump::CtdRecord(t1, p1, static_cast<uint16_t>(t1 + 3), static_cast<uint16_t>(p1 + 1), c1,
                                            static_cast<uint16_t>(c1 + 5)));
    }
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ExpectRowGoldens(run, QStringLiteral("ctd"), {"DAB", "DAT", "BCD"});
    EXPECT_EQ(run.Cond.DV.Sum, 0);
}

// The worked cases of the CTD record: the conductivity frame's crossed
// nibbles, and the zeroing of conductivity and salinity at the raw-value
// limit, which leaves the speed of sound as computed from the salinity.
TEST_F(FamilyDecodersTest, CtdWorkedCases)
{
    struct TCase {
        const char* Name;
        std::vector<TGenRecord> Record;
        bool ZeroAtLimit;
        QStringList Dab1, Dab2;  // the conductivity bins of both measurements
        QStringList Dat1;        // salinity, conductivity, sound velocity of the first
    };
    const std::vector<TCase> cases = {
        // 0x12 0x34 0xA5: conductivity 1 = 0x534, conductivity 2 = 0xA12.
        {"crossed nibbles",
         {TGenRecord::Primary(1500, 200), TGenRecord::Primary(1500, 200), TGenRecord::Raw({0x12, 0x34, 0xA5})},
         false, {"1332"}, {"2578"}, {"13.471", "15.984", "1464.78"}},
        // Bin 4050 at the limit of the recorder image's set: written as 0,
        // the sound velocity from the salinity of 48.6 mS/cm at 10 degC, 10 bar.
        {"zeroed at the limit", gendump::CtdRecord(1500, 200, 1500, 200, 4050, 3000), true, {"4050"}, {"3000"},
         {"0.000", "0.000", "1504.99"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        SalinityUnits() = {3, 3};
        SoundVelocityUnits().FDecimals = 2;
        ConductivityZeroOnLowDvOor() = c.ZeroAtLimit;
        TGenDumpSpec spec = CtdSpec();
        AddRecords(spec, c.Record);
        TConversionRun run;
        run.Run(spec);
        ExpectConverted(run);
        EXPECT_EQ(run.Fields("DAB", 0).mid(4), c.Dab1);
        EXPECT_EQ(run.Fields("DAB", 1).mid(4), c.Dab2);
        EXPECT_EQ(run.Fields("DAT", 0).mid(4), c.Dat1);
    }
}

// The CTD tag with its temperature-conductivity sub-type (type 5, sub-type
// 3): every 12-bit pair frame is one measurement, the temperature low, the
// conductivity high; no pressure, so the salinity and the speed of sound
// take the fixed depth (0). At the raw-value limit (4050) the user's zeroing
// writes conductivity and salinity as 0, the speed of sound keeps the
// salinity it was computed from. (Values by the rules of
// make_family_goldens.py: PSS-78 and Mackenzie.)
TEST_F(FamilyDecodersTest, CtSubTypeFramesAreOneMeasurementEach)
{
    struct TCase {
        const char* Name;
        bool ZeroAtLimit;
        uint16_t Temp, Cond;
        QStringList Dab, Dat;
    };
    const TCase cases[] = {
        {"10 degC, 36 mS/cm", false, 1500, 3000, {"1500", "3000"}, {"10.000", "32.871", "36.000", "1487.17"}},
        {"zeroed at the limit", true, 1500, 4050, {"1500", "4050"}, {"10.000", "0.000", "0.000", "1503.44"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        ConductivityZeroOnLowDvOor() = c.ZeroAtLimit;
        TGenDumpSpec spec = CtdSpec();
        spec.SubTypeIndex = 3;
        spec.Records = {TGenRecord::Pair(c.Temp, c.Cond), TGenRecord::Pair(1750, 2000)};
        TConversionRun run;
        run.Run(spec);
        ExpectConverted(run);
        ASSERT_EQ(run.Rows("DAB").size(), 2);
        EXPECT_EQ(run.Fields("DAB", 0).mid(2), c.Dab);
        EXPECT_EQ(run.Fields("DAT", 0).mid(2), c.Dat);
        // 12.5 degC, 24 mS/cm, a minute later.
        EXPECT_EQ(run.Fields("DAT", 1).mid(1), QStringList({"01.03.26 12:01:00", "12.500", "19.643", "24.000", "1479.91"}));
        EXPECT_EQ(run.Rows("BCD").size(), 2);
    }
}

// The logic CTD (type 8): a record's first frame and its other two may lie
// in different slots; the first measurement keeps the number and time of
// its frame, the second takes the number after the slots passed.
TEST_F(FamilyDecodersTest, LogicCtdMeasurementsFollowTheirSlots)
{
    TGenDumpSpec spec = BaseSpec(TavikLogicCTDNr, 5);
    spec.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}, {530, {0, 0.012, 0, 0, 0, 0}}};
    spec.Calibration.PackedRanges = {{457, 1500, 500}, {520, 3500, 2500}};
    const auto record = [](uint16_t t) { return gendump::CtdRecord(t, 200, t + 1, 201, 3000, 3001); };
    const std::vector<TGenRecord> a = record(1500), b = record(1600);
    spec.Records = {a[0], TGenRecord::LogicFlags(0x01), a[1], a[2],
                    TGenRecord::LogicFlags(0x03), b[0], b[1], b[2]};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    QStringList heads;
    for (const QString& line : run.Rows("DAB"))
        heads << line.section(QLatin1Char('\t'), 0, 2);
    EXPECT_EQ(heads, QStringList({"1\t01.03.26 12:00:00\t1500", "2\t01.03.26 12:01:00\t1501",
                                  "10\t01.03.26 12:09:00\t1600", "11\t01.03.26 12:10:00\t1601"}));
}

// The dump ends after a record's first frame while the recorder still held
// that record's conductivity in its RAM: the measurement is completed with it.
TEST_F(FamilyDecodersTest, CtdRecordCompletedByTheConductivityInRam)
{
    RamTailCond() = {3100, true};
    TGenDumpSpec spec = CtdSpec();
    AddRecords(spec, gendump::CtdRecord(1500, 200, 1510, 210, 3000, 3010));
    spec.Records.push_back(TGenRecord::Primary(1520, 220));
    TConversionRun run;
    // The retrieval names the dump its RAM values belong to.
    run.BeforeConvert = [&run] { RamTailDump() = run.Path(QStringLiteral("DAD")); };
    run.Run(spec);
    ExpectConverted(run);
    const QStringList rows = run.Rows("DAB");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(2), QStringLiteral("3\t01.03.26 12:02:00\t1520\t220\t3100"));
    EXPECT_EQ(run.Fields("DAT", 2).at(5), QStringLiteral("37.200"));
    EXPECT_EQ(run.Rows("BCD").size(), 3);
}

// A dump that ends inside a CTD record: the records before it stay, the
// message names the dump and the line where it ends.
TEST_F(FamilyDecodersTest, CtdDumpEndingInsideARecordKeepsEarlierRows)
{
    TGenDumpSpec spec = CtdSpec();
    AddRecords(spec, gendump::CtdRecord(1500, 200, 1510, 210, 3000, 3010));
    AddRecords(spec, gendump::CtdRecord(1520, 220, 1530, 230, 3020, 3030));
    spec.Records.pop_back();
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    EXPECT_EQ(run.Rows("DAT").size(), 2);
}

// ---------------------------------------------------------------- two-axis

// Combined records of the pitch-roll tag (type 9): a temperature-pressure
// frame and an angle frame; 5500 records pass the first page's end (32190
// values).
TEST_F(FamilyDecodersTest, PitchRollRecordsConvertOverAPageBoundary)
{
    TGenDumpSpec spec = BaseSpec(TavikPRNr, 3);
    for (int i = 0; i < 5500; ++i) {
        spec.Records.push_back(TGenRecord::Pair(static_cast<uint16_t>(1500 + i % 400), static_cast<uint16_t>(100 + i % 500)));
        spec.Records.push_back(
            TGenRecord::Pair(static_cast<uint16_t>(1300 + i % 700), static_cast<uint16_t>(1300 + (7 * i) % 690)));
    }
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ExpectRowGoldens(run, QStringLiteral("pitch_roll"), {"DAB", "DAT"});
}

// The logic pitch-roll tag (type 11): the first record stands alone, then
// blocks open with a flags byte; a slot whose bit is clear only takes up a
// measurement number.
TEST_F(FamilyDecodersTest, LogicBlocksSkipTheSlotsWithoutFrames)
{
    TGenDumpSpec spec = BaseSpec(TavikLogicPRNr, 1);
    const auto record = [&spec](uint16_t t) {
        spec.Records.push_back(TGenRecord::Pair(t, 200));
        spec.Records.push_back(TGenRecord::Pair(1800, 1800));
    };
    record(1500);                                    // 1
    spec.Records.push_back(TGenRecord::LogicFlags(0x05));
    record(1510);                                    // 2 (slot 1)
    record(1530);                                    // 4 (slot 3)
    spec.Records.push_back(TGenRecord::LogicFlags(0x81));
    record(1600);                                    // 10 (slot 1 of the next block)
    record(1680);                                    // 17 (slot 8)
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    QStringList numbers, temps;
    for (const QString& line : run.Rows("DAB")) {
        numbers << line.section(QLatin1Char('\t'), 0, 0);
        temps << line.section(QLatin1Char('\t'), 2, 2);
    }
    EXPECT_EQ(numbers, QStringList({"1", "2", "4", "10", "17"}));
    EXPECT_EQ(temps, QStringList({"1500", "1510", "1530", "1600", "1680"}));
    // Measurement 4 lies three minutes after measurement 1.
    EXPECT_EQ(run.Fields("DAB", 2).at(1), QStringLiteral("01.03.26 12:03:00"));

    // The .DAC echo: the values of a frame right-aligned in three, four
    // blanks before each frame; a flags byte ends the line, stands on a line
    // of its own and begins the next one with the measurement number and
    // the count of values read so far, which the block's frames follow.
    const QStringList dac = run.Lines("DAC");
    qsizetype first = 0;
    while (first < dac.size() && !dac.at(first).startsWith(QLatin1String("\t    1 ")))
        ++first;
    EXPECT_EQ(dac.mid(first),
              QStringList({"\t    1       6    220 200   5      8   8 119", "\t      5",
                           "\t    1       7    230 200   5      8   8 119    250 200   5      8   8 119", "\t    129",
                           "\t    9      20     64 200   6      8   8 119    144 200   6      8   8 119"}));
}

// The compass tag (type 10): an old firmware's axis words at the centres
// give no direction (1000); the newer firmware's quadrant rules otherwise.
// Without axis ranges in the image both axes span 1..4094 (centre 2047).
TEST_F(FamilyDecodersTest, CompassHeadingsOfTheAxisWords)
{
    struct TCase {
        uint8_t Version;
        uint16_t X, Y;
        const char* Heading;
    };
    const TCase cases[] = {
        {1, 2047, 2047, "1000"},
        {2, 2047 + 400, 2047, "0"},    // Xh > 0, Yh = 0
        {2, 2047 - 400, 2047, "180"},  // Xh < 0, Yh = 0
        {2, 2047, 2047 + 400, "270"},
        {2, 2047, 2047 - 400, "90"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Version) << ": " << c.X << " " << c.Y);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        TGenDumpSpec spec = BaseSpec(TavikCompassNr, c.Version);
        spec.Records = {TGenRecord::Pair(1500, 200), TGenRecord::Pair(c.X, c.Y)};
        TConversionRun run;
        run.Run(spec);
        ExpectConverted(run);
        const QStringList fields = run.Fields("DAT", 0);
        ASSERT_EQ(fields.size(), 6);
        EXPECT_EQ(fields.at(4), QString::fromLatin1(c.Heading));
    }
}

// ---------------------------------------------------------------- stationary

// The load cell (type 31): two loads per 12-bit pair frame, H first;
// 11000 frames pass the first page's end (32292 values).
TEST_F(FamilyDecodersTest, LoadCellFramesConvertOverAPageBoundary)
{
    TGenDumpSpec spec = BaseSpec(PelluneLCnr, 2);
    spec.Calibration.Blocks = {{LoggerTypeTable[PelluneLCnr].PCA, {-10, 0.5, 0, 0, 0, 0}}};
    for (int i = 0; i < 11000; ++i)
        spec.Records.push_back(
            TGenRecord::Pair(static_cast<uint16_t>(100 + i % 3000), static_cast<uint16_t>(200 + (3 * i) % 3000)));
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ExpectRowGoldens(run, QStringLiteral("load_cell"), {"DAB", "DAT"});
}

// The stationary temperature-depth recorder (type 27): 16-bit words, rows
// only in the data sets; with the binary zero correction a pressure word of
// 0 repeats the last good one.
TEST_F(FamilyDecodersTest, StationaryWordsWithTheZeroCorrection)
{
    BinZeroCorrectionOn() = true;
    TGenDumpSpec spec = BaseSpec(PelluneTDNr, 1);
    spec.Records = {TGenRecord::Words({3000, 2000}), TGenRecord::Words({3010, 0}), TGenRecord::Words({3020, 2020})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    EXPECT_TRUE(run.Text("DAB").contains(QLatin1String("#")));
    const QStringList rows = run.Rows("DAB");
    ASSERT_EQ(rows.size(), 3);
    const auto bins = [&rows](int ARow) { return rows.at(ARow).split(QLatin1Char('\t')).mid(2); };
    EXPECT_EQ(bins(0), QStringList({"3000", "2000"}));
    EXPECT_EQ(bins(1), QStringList({"3010", "2000"}));
    EXPECT_EQ(bins(2), QStringList({"3020", "2020"}));
    EXPECT_EQ(run.Rows("DAT").size(), 3);
    EXPECT_EQ(run.Rows("BPD").size(), 3);
}

// Bursts of the stationary temperature-depth recorder: burst index 1 takes
// 5 samples a second, so the samples of each minute's burst lie 200 ms
// apart; the first measurement of the dump is no burst sample. (The data
// sets write four-digit years and milliseconds.)
TEST_F(FamilyDecodersTest, StationaryBurstSamplesTakeMilliseconds)
{
    TGenDumpSpec spec = BaseSpec(PelluneTDNr, 1);
    spec.Intervals[0].Seconds = 60;
    spec.Intervals[0].BurstIndex = 1;
    for (int i = 0; i < 11; ++i)
        spec.Records.push_back(TGenRecord::Words({static_cast<uint16_t>(3000 + i), 2000}));
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    const QStringList rows = run.Rows("DAB");
    ASSERT_EQ(rows.size(), 11);
    const QStringList expected = {
        "1\t01.03.2026 12:00:00.000",  "2\t01.03.2026 12:01:00.000",  "3\t01.03.2026 12:01:00.200",
        "4\t01.03.2026 12:01:00.400",  "5\t01.03.2026 12:01:00.600",  "6\t01.03.2026 12:01:00.800",
        "7\t01.03.2026 12:02:00.000",  "8\t01.03.2026 12:02:00.200",  "9\t01.03.2026 12:02:00.400",
        "10\t01.03.2026 12:02:00.600", "11\t01.03.2026 12:02:00.800"};
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(rows.at(i).section(QLatin1Char('\t'), 0, 1), expected.at(i));
}

// The stationary temperature recorder (type 42): one 16-bit word a
// measurement, no zero correction.
TEST_F(FamilyDecodersTest, StationaryTemperatureWords)
{
    BinZeroCorrectionOn() = true;
    TGenDumpSpec spec = BaseSpec(PelluneRoderUsbNr, 1);
    spec.Records = {TGenRecord::Words({1500}), TGenRecord::Words({0}), TGenRecord::Words({2500})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    const QStringList rows = run.Rows("DAT");
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).section(QLatin1Char('\t'), 2), QStringLiteral("10.000"));
    EXPECT_EQ(rows.at(1).section(QLatin1Char('\t'), 2), QStringLiteral("-5.000"));
    EXPECT_EQ(rows.at(2).section(QLatin1Char('\t'), 2), QStringLiteral("20.000"));
}

// A dump that ends inside a stationary record: the message names the dump
// line, the records before stay.
TEST_F(FamilyDecodersTest, StationaryRecordCutShortNamesTheLine)
{
    TGenDumpSpec spec = BaseSpec(PelluneTDNr, 1);
    spec.Records = {TGenRecord::Words({3000, 2000}), TGenRecord::Words({3010, 2010}), TGenRecord::Raw({1, 2, 3})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    EXPECT_EQ(run.Rows("DAB").size(), 2);
    EXPECT_TRUE(run.Messages.join('\n').contains(QLatin1String("line 11"))) << run.Messages.join('\n').toStdString();
}

// The stationary CT (type 21 with its sub-type): a conductivity word of
// 0x7FFF is raw conductivity 0, below 200: conductivity and salinity are
// written as 0.
TEST_F(FamilyDecodersTest, StationaryCtZeroesAConductivityBelow200)
{
    TGenDumpSpec spec = BaseSpec(PelluneCTDnr, 1);
    spec.SubTypeIndex = 4;
    spec.Calibration.Blocks = {{530, {0, 0.01, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}, {700, {-5, 0.01, 0, 0, 0, 0}}};
    // The reference ranges of the compensation sets: word pairs at 452 and 524.
    const auto word = [&spec](int AAddress, uint16_t AValue) {
        spec.RidRegisters.emplace_back(AAddress, static_cast<uint8_t>(AValue & 0xFF));
        spec.RidRegisters.emplace_back(AAddress + 1, static_cast<uint8_t>(AValue >> 8));
        spec.MidRegisters.emplace_back(AAddress, static_cast<uint8_t>(AValue & 0xFF));
        spec.MidRegisters.emplace_back(AAddress + 1, static_cast<uint8_t>(AValue >> 8));
    };
    word(452, 3000);
    word(454, 2000);
    word(524, 1000);
    word(526, 500);
    spec.Records = {TGenRecord::Words({1500, 0x7FFF, 1500}), TGenRecord::Words({1500, 0x7FFF - 3000, 1500})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    const QStringList rows = run.Rows("DAT");
    ASSERT_EQ(rows.size(), 2);
    const QStringList first = rows.at(0).split(QLatin1Char('\t'));
    const QStringList second = rows.at(1).split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), 7);
    EXPECT_EQ(first.mid(3, 2), QStringList({"0.000", "0.000"}));  // salinity, conductivity
    EXPECT_EQ(second.at(4), QStringLiteral("30.000"));
    EXPECT_EQ(run.Rows("DAB").at(0).split(QLatin1Char('\t')).mid(2), QStringList({"1500", "0", "1500"}));
    EXPECT_EQ(run.Rows("BCD").size(), 2);
}

// The tilt tag (type 14) over its first page's end (64960 values): combined
// records, every fiftieth one so steep that its roll stays the remembered
// one. The image's axis ranges are 1500..2500 (Max word, then Min word).
TEST_F(FamilyDecodersTest, TiltTagRecordsConvertOverAPageBoundary)
{
    TGenDumpSpec spec = BaseSpec(TavikTiltNr, 5);
    for (int axis = 0; axis < 3; ++axis)
        for (const auto& [offset, value] : {std::pair{0, 2500}, std::pair{2, 1500}}) {
            const int address = 326 + 4 * axis + offset;
            for (auto* registers : {&spec.RidRegisters, &spec.MidRegisters}) {
                registers->emplace_back(address, static_cast<uint8_t>(value & 0xFF));
                registers->emplace_back(address + 1, static_cast<uint8_t>(value >> 8));
            }
        }
    for (int i = 0; i < 7300; ++i) {
        const bool steep = i % 50 == 49;
        const auto x = static_cast<uint16_t>(steep ? 2480 : 1800 + (37 * i) % 400);
        const auto y = static_cast<uint16_t>(steep ? 2010 : 1800 + (53 * i) % 400);
        const auto z = static_cast<uint16_t>(steep ? 2100 : 2400 + i % 100);
        spec.Records.push_back(TGenRecord::Primary(static_cast<uint16_t>(1500 + i % 300), static_cast<uint16_t>(200 + i % 100)));
        // The axis frame as two three-value halves: the reader checks the
        // page's end between them.
        spec.Records.push_back(TGenRecord::Raw({static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(x >> 8),
                                                static_cast<uint8_t>(y & 0xFF)}));
        spec.Records.push_back(TGenRecord::Raw({static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(z & 0xFF),
                                                static_cast<uint8_t>(z >> 8)}));
    }
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ExpectRowGoldens(run, QStringLiteral("tilt"), {"DAB", "DAT"});
}

// The tilt tag (type 14): a combined record of a temperature-pressure frame
// and an axis frame of X, Y, Z words; a dump that ends inside the axis frame
// keeps the records before it and names the line.
TEST_F(FamilyDecodersTest, TiltTagCombinedRecords)
{
    TGenDumpSpec spec = BaseSpec(TavikTiltNr, 5);
    const auto axis = [&spec](uint16_t x, uint16_t y, uint16_t z) {
        spec.Records.push_back(TGenRecord::Raw({static_cast<uint8_t>(x & 0xFF), static_cast<uint8_t>(x >> 8),
                                                static_cast<uint8_t>(y & 0xFF)}));
        spec.Records.push_back(TGenRecord::Raw({static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(z & 0xFF),
                                                static_cast<uint8_t>(z >> 8)}));
    };
    spec.Records.push_back(TGenRecord::Primary(1500, 200));
    axis(2000, 2100, 2200);
    spec.Records.push_back(TGenRecord::Primary(1510, 210));
    axis(2010, 2110, 2210);
    spec.Records.push_back(TGenRecord::Primary(1520, 220));
    spec.Records.push_back(TGenRecord::Raw({1, 2}));
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    const QStringList dab = run.Rows("DAB");
    ASSERT_EQ(dab.size(), 2);
    EXPECT_EQ(dab.at(0).split(QLatin1Char('\t')).mid(2), QStringList({"1500", "200", "2000", "2100", "2200"}));
    EXPECT_EQ(dab.at(1).split(QLatin1Char('\t')).mid(2), QStringList({"1510", "210", "2010", "2110", "2210"}));
    EXPECT_EQ(run.Fields("DAT", 0).size(), 9);  // T, P, three angles, EA, roll
    EXPECT_TRUE(run.Messages.join('\n').contains(QLatin1String("line 23"))) << run.Messages.join('\n').toStdString();
}

// The compass module's heading word: tenths of a degree, the declination
// rounded to whole degrees, one turn back into 0..360.
TEST(CompassModule, HeadingOfTheHeadingWord)
{
    ResetGlobals();
    const struct {
        int16_t Word;
        bool On;
        double Declination;
        double Heading;
    } cases[] = {{3595, true, 2, 1.5}, {900, false, 5, 90}, {10, true, -2, 359}, {1800, true, 2.4, 182}};
    for (const auto& c : cases) {
        DeclinationOn() = c.On;
        Declination() = c.Declination;
        EXPECT_DOUBLE_EQ(CompassModuleHeading(c.Word), c.Heading) << c.Word;
    }
    ResetGlobals();
}

// The stationary compass (type 39): the first record and every record
// outside a burst carry the compass module's record; the axis group is
// stored Y, X, Z. (The data set writes angles with its template's one
// decimal.)
TEST_F(FamilyDecodersTest, StationaryCompassRecords)
{
    TGenDumpSpec spec = BaseSpec(PelluneCompassNr, 1);
    const TGenRecord module = TGenRecord::Words({100, 200, 300, 1024, static_cast<uint16_t>(-512), 0, 3595,
                                                 static_cast<uint16_t>(-15), 25, 2000});
    spec.Records = {TGenRecord::Words({3000, 2000, 1, 2, 3}), module, TGenRecord::Words({3010, 2010, 4, 5, 6}), module};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    const QStringList dab = run.Rows("DAB");
    ASSERT_EQ(dab.size(), 2);
    EXPECT_EQ(dab.at(0).split(QLatin1Char('\t')).mid(2),
              QStringList({"3000", "2000", "2", "1", "3", "100", "200", "300", "1000", "-500", "0", "3595", "-15", "25",
                           "2000"}));
    const QStringList dat = run.Rows("DAT");
    ASSERT_EQ(dat.size(), 2);
    EXPECT_EQ(dat.at(1).split(QLatin1Char('\t')).mid(4, 3), QStringList({"-1.5", "2.5", "359.5"}));
    EXPECT_EQ(run.Rows("DAX").size(), 2);
}

// With burst byte 3 the records after the first are tilt records, run as a
// burst; the temperature and pressure are not repeated.
TEST_F(FamilyDecodersTest, StationaryCompassTiltBurst)
{
    TGenDumpSpec spec = BaseSpec(PelluneCompassNr, 1);
    spec.Intervals[0].BurstIndex = 3;
    const TGenRecord module = TGenRecord::Words({0, 0, 0, 0, 0, 0, 900, 0, 0, 0});
    spec.Records = {TGenRecord::Words({3000, 2000, 1, 2, 3}), module, TGenRecord::Words({11, 12, 13}),
                    TGenRecord::Words({21, 22, 23})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    const QStringList dab = run.Rows("DAB");
    ASSERT_EQ(dab.size(), 3);
    const QStringList second = dab.at(1).split(QLatin1Char('\t'));
    EXPECT_EQ(second.mid(4, 3), QStringList({"12", "11", "13"}));
    EXPECT_EQ(second.at(0), QStringLiteral("2"));
    EXPECT_EQ(dab.at(2).split(QLatin1Char('\t')).at(0), QStringLiteral("3"));
    EXPECT_EQ(run.Rows("DAT").size(), 1);
}

// 0x10 0x20 0x53: the loads 0x520 (1312), then 0x310 (784).
TEST_F(FamilyDecodersTest, LoadCellFrameTakesHighThenLow)
{
    TGenDumpSpec spec = BaseSpec(PelluneLCnr, 2);
    spec.Calibration.Blocks = {{LoggerTypeTable[PelluneLCnr].PCA, {0, 1, 0, 0, 0, 0}}};
    spec.Records = {TGenRecord::Raw({0x10, 0x20, 0x53})};
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    ASSERT_EQ(run.Rows("DAB").size(), 2);
    EXPECT_EQ(run.Fields("DAB", 0).at(2), QStringLiteral("1312"));
    EXPECT_EQ(run.Fields("DAB", 1).at(2), QStringLiteral("784"));
}

// The heading rules of the two-axis compass and the magnetic tags.
TEST(HeadingRules, QuadrantsOfTheHorizontalField)
{
    struct TCase {
        double Xh, Yh;
        int64_t Heading;
    };
    const TCase cases[] = {
        {1, 0, 0}, {-1, 0, 180}, {0, 1, 270}, {0, -1, 90}, {1, 1, 315}, {1, -1, 45}, {-1, 1, 225}, {-1, -1, 135},
        {0, 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Xh << ", " << c.Yh);
        EXPECT_EQ(HeadingOfHorizontalField(c.Xh, c.Yh), c.Heading);
    }
}

TEST(HeadingRules, AngleOfATwoAxisWord)
{
    struct TCase {
        double Raw, Centre;
        uint16_t Span;
        double Angle;
    };
    const TCase cases[] = {
        {2000, 2000, 1000, 0},     // at the centre
        {2500, 2000, 1000, -90},   // at the end of the span
        {3000, 2000, 1000, -90},   // beyond it: limited
        {1000, 2000, 1000, 90},
        {2250, 2000, 1000, -30},   // half-way: -asin(0.5)
        {2000, 2000, 0, 0},        // a span of 0 counts as 1
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Raw);
        EXPECT_NEAR(AxisAngle(c.Raw, c.Centre, c.Span), c.Angle, 1e-9);
    }
}

TEST(HeadingRules, DeclinationWrapsIntoAFullCircle)
{
    ResetGlobals();
    DeclinationOn() = true;
    const struct {
        double Declination;
        int64_t Heading, Result;
    } cases[] = {{2, 359, 1}, {-3, 1, 358}, {2.5, 10, 12}, {0, 360, 360}};
    for (const auto& c : cases) {
        Declination() = c.Declination;
        EXPECT_EQ(WithDeclination(c.Heading), c.Result) << c.Declination << " " << c.Heading;
    }
    DeclinationOn() = false;
    EXPECT_EQ(WithDeclination(359), 359);
    ResetGlobals();
}

// ---------------------------------------------------------------- online tilt angles

TEST(OnlineTiltAngles, SingleReadings)
{
    struct TCase {
        TLoggerType Type;
        uint16_t X, Y, Z;
        double AngleX, AngleY, AngleZ, Activity;
    };
    // Centres 2000 each, spans 1000: a word 500 above the centre is 1 g.
    const TCase cases[] = {
        {PelluneTiltNr, 2000, 2000, 2500, 0, 0, 90, 0},
        {PelluneCompassNr, 2000, 2000, 1500, 0, 0, 90, 0},   // Z negated
        {PelluneTiltNr, 2000, 1500, 2000, 0, -90, 0, 0},     // Y negated
        {TavikTiltNr, 2000, 2500, 2000, 0, -90, 0, 0},
        {TavikTiltNr, 2500, 2000, 2000, -90, 0, 0, 0},
        {TavikTarvoHrtActNr, 2500, 2000, 2000, 90, 0, 0, 0},  // X negated
        {TavikTiltNr, 2250, 2000, 2000 + 433, -30, 0, 60, 0},  // 0.5 g and 0.866 g
        {TavikTiltNr, 2000, 2000, 3000, 0, 0, 90, 1000},         // 2 g: 1000 mg above 1 g
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Type << ": " << c.X << " " << c.Y << " " << c.Z);
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(c.Type);
        TiltAxisCentre() = {2000, 2000, 2000};
        TiltAxisSpan() = {1000, 1000, 1000};
        TTiltResult r;
        CalcTiltAngles(c.X, c.Y, c.Z, r);
        EXPECT_NEAR(r.AngleX, c.AngleX, 0.05);
        EXPECT_NEAR(r.AngleY, c.AngleY, 0.05);
        EXPECT_NEAR(r.AngleZ, c.AngleZ, 0.05);
        EXPECT_NEAR(r.Activity, c.Activity, 1.5);
    }
    ResetGlobals();
}

// No pitch limit and no remembered roll: a second sample with a steep pitch
// keeps its own roll.
TEST(OnlineTiltAngles, SteepPitchKeepsItsRoll)
{
    ResetGlobals();
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(TavikTiltNr);
    TiltAxisCentre() = {2000, 2000, 2000};
    TiltAxisSpan() = {1000, 1000, 1000};
    TTiltResult r;
    CalcTiltAngles(2000, 2250, 2433, r);
    EXPECT_NEAR(r.Roll, -30, 0.05);
    CalcTiltAngles(2490, 2040, 2040, r);
    EXPECT_NEAR(r.Roll, -45, 0.05);
    EXPECT_LT(r.Pitch, -80);
    ResetGlobals();
}

}  // namespace

// The temperature and temperature-depth decoders through the conversion:
// each case generates a small dump with the independent dump generator,
// converts it as a retrieval does and reads the rows back.
#include <gtest/gtest.h>

#include <QStringList>

#include "conversion/reconversion_settings.h"
#include "conversion_run.h"
#include "decoders/temperature_decoders.h"
#include "foundation/calibration.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenInterval;
using gendump::TGenRecord;

namespace {

class TemperatureDecodersTest : public ConversionRunTest {
protected:

    static TGenDumpSpec Spec(TLoggerType AType, uint8_t AVersion, std::vector<TGenRecord> ARecords)
    {
        TGenDumpSpec spec;
        spec.Type = AType;
        spec.Version = AVersion;
        spec.Serial = 1;
        spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        spec.Records = std::move(ARecords);
        return spec;
    }

    // Column AColumn (0 number, 1 date-time, 2.. channels) of every row.
    static QStringList Column(const TConversionRun& ARun, const QString& AExtension, int AColumn)
    {
        QStringList values;
        for (const QString& row : ARun.Rows(AExtension))
            values << row.split(QLatin1Char('\t')).value(AColumn);
        return values;
    }
};

TEST_F(TemperatureDecodersTest, Kind1FrameGivesTheHighValueFirst)
{
    // Type 20 measures temperature only: 0x34 0x12 0xAB holds 0xA12, then 0xB34.
    TConversionRun run;
    run.Run(Spec(TavikQuelpRFNr, 5, {TGenRecord::Raw({0x34, 0x12, 0xAB})}));
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAB"), QStringList({"1\t01.03.2026 12:00:00\t2578", "2\t01.03.2026 12:01:00\t2868"}));
    // T = -5 + 0.01 x bin.
    EXPECT_EQ(Column(run, "DAT", 2), QStringList({"20.780", "23.680"}));
}

TEST_F(TemperatureDecodersTest, PrimaryKind20FrameHoldsTemperatureLowAndPressureHigh)
{
    // 0x10 0x20 0x53: temperature 0x310, pressure 0x520.
    TConversionRun run;
    run.Run(Spec(TavikZibboNr, 9, {TGenRecord::Raw({0x10, 0x20, 0x53})}));
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAB"), QStringList({"1\t01.03.2026 12:00:00\t784\t1312"}));
    // P = 0.05 x bin bar, no temperature compensation in the default calibration.
    EXPECT_EQ(run.Rows("DAT"), QStringList({"1\t01.03.2026 12:00:00\t2.840\t65.60"}));
    EXPECT_EQ(run.Rows("BPD"), QStringList({"1\t01.03.2026 12:00:00\t1312\t0"}));
}

TEST_F(TemperatureDecodersTest, TextRowsOfTheSubTypes)
{
    // Without DAT and DAB data sets the rows go to the text files, stamped
    // with the conversion clock's texts (two-digit years).
    struct Case {
        uint8_t SubType;
        TGenRecord Record;
        QStringList Dab;
        QStringList Dat;
    };
    const Case cases[] = {
        // Temperature only: two temperatures per frame, H first.
        {1, TGenRecord::TempPair(1500, 1600),
         {"1\t01.03.26 12:00:00\t1500", "2\t01.03.26 12:01:00\t1600"},
         {"1\t01.03.26 12:00:00\t10.000", "2\t01.03.26 12:01:00\t11.000"}},
        // Pressure only: two pressures per frame, L first, at the calibration temperature.
        {2, TGenRecord::PressPair(400, 500),
         {"1\t01.03.26 12:00:00\t400", "2\t01.03.26 12:01:00\t500"},
         {"1\t01.03.26 12:00:00\t20.00", "2\t01.03.26 12:01:00\t25.00"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SubType);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        TGenDumpSpec spec = Spec(TavikZibboNr, 9, {c.Record});
        spec.SubTypeIndex = c.SubType;
        TConversionRun run;
        run.Run(spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
        EXPECT_EQ(run.Rows("DAB"), c.Dab);
        EXPECT_EQ(run.Rows("DAT"), c.Dat);
    }
}

TEST_F(TemperatureDecodersTest, BurstSamplesCarryMillisecondsAndANewBurstTakesANewTimeStep)
{
    // Type 4 from firmware 14: burst index 1 takes 10 samples per second.
    // The first measurement is an ordinary one; then two bursts of ten.
    for (const uint8_t mode : {uint8_t(1), uint8_t(0)}) {
        SCOPED_TRACE(mode);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        DatFormatOptions().DecimalPointMode = mode;
        std::vector<TGenRecord> records;
        for (int i = 0; i < 21; ++i)
            records.push_back(TGenRecord::Primary(static_cast<uint16_t>(1000 + i), 200));
        TGenDumpSpec spec = Spec(TavikKestoNr, 14, records);
        spec.Intervals[0].BurstIndex = 1;
        TConversionRun run;
        run.Run(spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();

        const QString sep = mode ? "." : ",";
        QStringList expected{"01.03.2026 12:00:00" + sep + "000"};
        for (const QString minute : {"01", "02"})
            for (int k = 0; k < 10; ++k)
                expected << "01.03.2026 12:" + minute + ":00" + sep + QString::number(k * 100).rightJustified(3, '0');
        EXPECT_EQ(Column(run, "DAB", 1), expected);
        EXPECT_EQ(Column(run, "DAB", 0).last(), "21");
        EXPECT_EQ(Column(run, "DAB", 2).last(), "1020");
    }
}

TEST_F(TemperatureDecodersTest, RunningBurstTakesItsFramesAsPrimaryWhereTheIntervalWantsPairs)
{
    // Pressure pairs after each primary frame, and bursts: the burst's
    // samples are temperature-pressure frames although the interval marks
    // the frames after a primary one as pressure pairs.
    std::vector<TGenRecord> records{TGenRecord::Primary(1500, 100), TGenRecord::PressPair(110, 120),
                                    TGenRecord::PressPair(130, 140)};
    for (int i = 0; i < 10; ++i)
        records.push_back(TGenRecord::Primary(static_cast<uint16_t>(1510 + i), static_cast<uint16_t>(150 + i)));
    records.push_back(TGenRecord::PressPair(160, 170));
    TGenDumpSpec spec = Spec(TavikKestoNr, 14, records);
    spec.Intervals[0].BurstIndex = 1;
    spec.Intervals[0].SecondaryOn = true;
    spec.Intervals[0].SecondaryPrimary = true;
    spec.Intervals[0].SecondaryCount = 4;
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    QStringList expected{"1\t01.03.2026 12:00:00.000\t1500\t100", "2\t01.03.2026 12:01:00.000\t____\t110",
                         "3\t01.03.2026 12:02:00.000\t____\t120", "4\t01.03.2026 12:03:00.000\t____\t130",
                         "5\t01.03.2026 12:04:00.000\t____\t140"};
    for (int i = 0; i < 10; ++i)
        expected << QStringLiteral("%1\t01.03.2026 12:05:00.%2\t%3\t%4")
                        .arg(6 + i)
                        .arg(i * 100, 3, 10, QLatin1Char('0'))
                        .arg(1510 + i)
                        .arg(150 + i);
    expected << "16\t01.03.2026 12:06:00.000\t____\t160"
             << "17\t01.03.2026 12:07:00.000\t____\t170";
    EXPECT_EQ(run.Rows("DAB"), expected);
}

TEST_F(TemperatureDecodersTest, BurstIndexWithoutSampleCountStampsEverySample)
{
    // Type 12's third burst setting has no sample count: its samples are
    // ordinary measurements, one interval apart (never one shared time, never
    // a division by zero).
    std::vector<TGenRecord> records;
    for (int i = 0; i < 5; ++i)
        records.push_back(TGenRecord::Primary(1000, 300));
    TGenDumpSpec spec = Spec(TavikTarvoFNr, 15, records);
    spec.Intervals[0].BurstIndex = 2;
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(Column(run, "DAB", 1),
              QStringList({"01.03.2026 12:00:00", "01.03.2026 12:01:00", "01.03.2026 12:02:00",
                           "01.03.2026 12:03:00", "01.03.2026 12:04:00"}));
    EXPECT_EQ(Column(run, "DAB", 0), QStringList({"1", "2", "3", "4", "5"}));
}

TEST_F(TemperatureDecodersTest, SecondaryPressurePairsFollowEachPrimaryFrame)
{
    struct Case {
        uint8_t SecondaryCount;
        std::vector<TGenRecord> Records;
        QStringList Dab;
    };
    const Case cases[] = {
        // Four secondary measurements (two pressure pairs) per primary frame.
        {4,
         {TGenRecord::Primary(1500, 100), TGenRecord::PressPair(101, 102), TGenRecord::PressPair(103, 104),
          TGenRecord::Primary(1510, 110), TGenRecord::PressPair(111, 112)},
         {"1\t1500\t100", "2\t____\t101", "3\t____\t102", "4\t____\t103", "5\t____\t104", "6\t1510\t110",
          "7\t____\t111", "8\t____\t112"}},
        // Count 0: every frame after the first measurement is a pressure pair.
        {0,
         {TGenRecord::Primary(1500, 100), TGenRecord::PressPair(101, 102), TGenRecord::PressPair(103, 104),
          TGenRecord::PressPair(105, 106)},
         {"1\t1500\t100", "2\t____\t101", "3\t____\t102", "4\t____\t103", "5\t____\t104", "6\t____\t105",
          "7\t____\t106"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SecondaryCount);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        TGenDumpSpec spec = Spec(TavikZibboNr, 9, c.Records);
        spec.Intervals[0].SecondaryOn = true;
        spec.Intervals[0].SecondaryPrimary = true;  // the secondary measures pressure
        spec.Intervals[0].SecondaryCount = c.SecondaryCount;
        TConversionRun run;
        run.Run(spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
        QStringList rows;
        for (const QString& row : run.Rows("DAB")) {
            QStringList f = row.split('\t');
            f.removeAt(1);
            rows << f.join('\t');
        }
        EXPECT_EQ(rows, c.Dab);
    }
}

TEST_F(TemperatureDecodersTest, SecondaryTemperaturePairsCarryNoPressure)
{
    TGenDumpSpec spec = Spec(TavikZibboNr, 9,
                             {TGenRecord::Primary(1500, 100), TGenRecord::TempPair(1600, 1700),
                              TGenRecord::Primary(1510, 110)});
    spec.Intervals[0].SecondaryOn = true;
    spec.Intervals[0].SecondaryCount = 2;
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAT"), QStringList({"1\t01.03.2026 12:00:00\t10.000\t5.00",
                                            "2\t01.03.2026 12:01:00\t11.000\t____",
                                            "3\t01.03.2026 12:02:00\t12.000\t____",
                                            "4\t01.03.2026 12:03:00\t10.100\t5.50"}));
}

TEST_F(TemperatureDecodersTest, FrameWithoutDataIsStampedButNotWritten)
{
    SkipInvalidMeasurements() = true;
    TConversionRun run;
    run.Run(Spec(TavikZibboNr, 9,
                 {TGenRecord::Primary(1500, 100), TGenRecord::Raw({255, 255, 255}),
                  TGenRecord::Primary(1520, 120)}));
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAB"), QStringList({"1\t01.03.2026 12:00:00\t1500\t100", "3\t01.03.2026 12:02:00\t1520\t120"}));
    EXPECT_EQ(ChannelStatistics()[0].Count, 3);
}

TEST_F(TemperatureDecodersTest, MeasurementOutsideTheConversionRangeCountsButWritesNothing)
{
    // A reconversion of measurements 2 to 3: measurement 1 (its pressure out
    // of range) is stamped and counted in the statistics, but has no row and
    // no out-of-range line; the pass stops after measurement 3.
    ReconvertStartDate() = EncodeDate(2026, 3, 1);
    ReconvertStartTime() = EncodeDateTime(1899, 12, 30, 12, 0, 0, 0);
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 2;
    ConvertToMeasurement() = 3;
    TConversionRun run;
    run.Reconvert = true;
    run.Run(Spec(TavikZibboNr, 9,
                 {TGenRecord::Primary(1500, 4000), TGenRecord::Primary(1510, 110), TGenRecord::Primary(1520, 120),
                  TGenRecord::Primary(1530, 130)}));
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAB"), QStringList({"2\t01.03.2026 12:01:00\t1510\t110", "3\t01.03.2026 12:02:00\t1520\t120"}));
    EXPECT_EQ(ChannelStatistics()[0].Count, 3);
    EXPECT_EQ(ChannelStatistics()[1].MaxBin, 4000);
    EXPECT_FALSE(run.Text("OOR").contains("\t1\t01.03.26 12:00:00"));
    EXPECT_EQ(run.Press.UV.Sum, 1);
}

TEST_F(TemperatureDecodersTest, Kind15HoldsOneWordTemperaturePerFrame)
{
    // Type 0 from firmware 22 stores one 16-bit temperature per frame.
    TConversionRun run;
    run.Run(Spec(PelluneRoderNr, 22, {TGenRecord::Word(1234), TGenRecord::Word(1300)}));
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(Column(run, "DAB", 2), QStringList({"1234", "1300"}));
    EXPECT_EQ(Column(run, "DAB", 0), QStringList({"1", "2"}));
}

TEST(BurstMillisecondText, PadsToThreeDigits)
{
    EXPECT_EQ(BurstMillisecondText(0), "000");
    EXPECT_EQ(BurstMillisecondText(50), "050");
    EXPECT_EQ(BurstMillisecondText(999), "999");
}

}  // namespace

namespace {

// A dump that ends inside its first frame holds no measurement: the
// conversion stops with an error that says so, for every frame layout
// (the 16-bit pair of type 3 with its sub-type, the 12-bit pairs).
TEST_F(TemperatureDecodersTest, ADumpShorterThanOneFrameIsAnError)
{
    struct Case {
        const char* name;
        TLoggerType type;
        uint8_t version;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"type 3, sub-type 1", TavikQuelpNr, 17, {0x34}},
        {"type 20", TavikQuelpRFNr, 5, {0x34, 0x12}},
        {"type 12", TavikTarvoFNr, 15, {0x34, 0x12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TConversionRun run;
        run.Run(Spec(c.type, c.version, {TGenRecord::Raw(c.bytes)}));
        EXPECT_FALSE(run.Converted);
        ASSERT_EQ(run.Errors.size(), 1) << run.Errors.join('\n').toStdString();
        EXPECT_TRUE(run.Errors[0].contains(QStringLiteral("ends before its first measurement is complete (%1 values)")
                                               .arg(c.bytes.size())))
            << run.Errors[0].toStdString();
        EXPECT_TRUE(run.Rows("DAT").isEmpty());
    }
}

}  // namespace

namespace {

// The raw-value limits by method: the recorder image's range after a
// retrieval, and on a reconversion by the user's definition the user's own
// limits, which the conversion's image check leaves as they are.
TEST_F(TemperatureDecodersTest, RawLimitsComeFromTheImageRangeOrTheUsersDefinition)
{
    TGenDumpSpec spec = Spec(TavikQuelpRFNr, 5,
                             {TGenRecord::TempPair(1000, 400), TGenRecord::TempPair(3100, 2000),
                              TGenRecord::TempPair(3500, 600)});
    spec.Calibration.TempRangeMax = 3000;
    spec.Calibration.TempRangeMin = 500;
    TConversionRun retrieval;
    retrieval.Run(spec);
    ASSERT_TRUE(retrieval.Converted) << retrieval.Errors.join('\n').toStdString();
    EXPECT_EQ(retrieval.Temp.DV.Sum, 3);  // 400, 3100 and 3500 outside 500..3000
    EXPECT_TRUE(retrieval.Text("OOR").contains("\tDV OOR detection method: RID values\r\n"));

    TemperatureDvLimits().Min[3] = 700;
    TemperatureDvLimits().Max[3] = 3200;
    ReconvertOorMode() = 3;
    ReconvertStartDate() = EncodeDate(2026, 3, 1);
    ReconvertStartTime() = EncodeDateTime(1899, 12, 30, 12, 0, 0, 0);
    TConversionRun reconversion;
    reconversion.Reconvert = true;
    reconversion.Run(spec);
    ASSERT_TRUE(reconversion.Converted) << reconversion.Errors.join('\n').toStdString();
    EXPECT_EQ(reconversion.Temp.DV.Sum, 3);  // 400, 3500 and 600 outside 700..3200
    EXPECT_EQ(TemperatureDvLimits().Max[3], 3200);
    EXPECT_TRUE(reconversion.Text("OOR").contains("\t5\t01.03.26 12:04:00\tTemp\t3500\tDV-max"))
        << reconversion.Text("OOR").toStdString();
    EXPECT_TRUE(reconversion.Text("OOR").contains("\t6\t01.03.26 12:05:00\tTemp\t600\tDV-min"))
        << reconversion.Text("OOR").toStdString();
}

}  // namespace

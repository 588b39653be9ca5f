// The heart-rate decoders through the conversion entry: dumps made by the
// independent dump generator are converted as a retrieval (or a
// reconversion) converts them, and the result files are compared with
// golden files written by hand from the record and file rules
// (tests/fixtures/conversion/e2e/make_heart_goldens.py).
#include <gtest/gtest.h>

#include <QStringList>

#include "conversion/activity_levels.h"
#include "conversion/conversion_clock.h"
#include "conversion/heart_rate_filter_settings.h"
#include "conversion/reconversion_settings.h"
#include "conversion_run.h"
#include "decoders/heart_activity_decoders.h"
#include "decoders/heart_quality_filter.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/register_image.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/recorder_state.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenInterval;
using gendump::TGenRecord;

namespace {

class HeartDecodersTest : public ConversionRunTest {
protected:

    // A type 33 recorder (firmware 20) with an ECG rate of 100 Hz.
    static TGenDumpSpec HeartSpec()
    {
        TGenDumpSpec spec = BaseSpec(TavikKestoHrtNr, 20);
        spec.Intervals[0].Seconds = 60;
        spec.MidRegisters = {{201, 100}, {202, 0}};
        spec.RidRegisters = spec.MidRegisters;
        return spec;
    }

    static void ExpectGoldens(const TConversionRun& ARun, const QString& AName, const QStringList& AExtensions)
    {
        for (const QString& extension : AExtensions) {
            SCOPED_TRACE(extension.toStdString());
            const QString difference =
                CompareWithGolden(ARun.Text(extension), GoldenText(AName + QLatin1Char('.') + extension));
            EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
        }
    }

    static QStringList Column(const TConversionRun& ARun, const QString& AExtension, int AColumn)
    {
        QStringList values;
        for (const QString& row : ARun.Rows(AExtension))
            values << row.split(QLatin1Char('\t')).value(AColumn);
        return values;
    }
};

// The ECG samples of burst ABurst: 150 frames of four samples.
std::vector<uint16_t> BurstSamples(int ABurst)
{
    std::vector<uint16_t> samples;
    for (int j = 0; j < 600; ++j)
        samples.push_back(static_cast<uint16_t>((ABurst * 100 + j) % 1024));
    return samples;
}

// Heart groups alternating with temperature pairs (secondary count 3: a
// pair, then a heart group), 33003 bytes: past the first 32767-byte page of
// the memory, which these recorders fill without page fillers.
TEST_F(HeartDecodersTest, HeartRateAndTemperatureOverTwoMemoryPages)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Intervals[0].SecondaryOn = true;
    spec.Intervals[0].SecondaryCount = 3;
    spec.Records.push_back(TGenRecord::Heart(1000, 60, 0));
    for (int j = 1; j <= 5500; ++j) {
        spec.Records.push_back(TGenRecord::TempPair(static_cast<uint16_t>(1500 + j % 500),
                                                    static_cast<uint16_t>(1600 + j % 400)));
        spec.Records.push_back(TGenRecord::Heart(static_cast<uint16_t>(1000 + j % 1000),
                                                 static_cast<uint16_t>(60 + j % 100), static_cast<uint16_t>(j % 4)));
    }
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    ExpectGoldens(run, "heart_two_pages", {"DAT", "DAB", "DAC", "RQI"});
}

// A heart group after an ECG burst (the interval saves the ECG buffer): the
// burst's samples go to the .HAT file at the sample rate's spacing, the raw
// heart values to the .RQI file; the first record never has a burst.
TEST_F(HeartDecodersTest, EcgBurstsGoToTheHatFile)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Intervals[0].Control = 16;  // save the ECG buffer
    spec.Records = {TGenRecord::Heart(1500, 70, 0), TGenRecord::Ecg(BurstSamples(1)),
                    TGenRecord::Heart(1510, 72, 1), TGenRecord::Ecg(BurstSamples(2)),
                    TGenRecord::Heart(1520, 74, 3)};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    ExpectGoldens(run, "heart_ecg", {"DAT", "DAB", "DAC", "HAT", "RQI"});
}

// After a retrieval every heart rate stays as read; a reconversion with the
// filter on ("Remove", QI 3 bad) leaves the QI 3 values' heart rate and
// quality index empty.
TEST_F(HeartDecodersTest, QualityFilterRemovesBadValuesOnReconversion)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Records = {TGenRecord::Heart(1500, 80, 0), TGenRecord::Heart(1500, 95, 3), TGenRecord::Heart(1500, 90, 1),
                    TGenRecord::Heart(1500, 200, 3), TGenRecord::Heart(1500, 85, 2)};
    HRFilterOn() = true;
    HRFilterQILevel() = 0;
    HRFilterOutput() = 1;
    HRFilterLimitMode() = 0;

    TConversionRun retrieval;
    retrieval.Run(spec);
    ASSERT_TRUE(retrieval.Converted) << retrieval.Errors.join('\n').toStdString();
    EXPECT_EQ(Column(retrieval, "DAT", 3), (QStringList{"80", "95", "90", "200", "85"}));

    ReconvertStartDate() = EncodeDate(2026, 3, 1);
    ReconvertStartTime() = EncodeTime(12, 0, 0, 0);
    TConversionRun reconversion;
    reconversion.Reconvert = true;
    reconversion.Run(spec);
    ASSERT_TRUE(reconversion.Converted) << reconversion.Errors.join('\n').toStdString();
    EXPECT_TRUE(reconversion.Errors.isEmpty()) << reconversion.Errors.join('\n').toStdString();
    ExpectGoldens(reconversion, "heart_filter", {"DAT", "DAB"});
}

// A dump that ends inside an ECG burst: the measurements before it stay and
// the user is told at which dump line the burst was cut.
TEST_F(HeartDecodersTest, DumpEndingInsideABurstKeepsEarlierMeasurements)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Intervals[0].Control = 16;
    std::vector<uint16_t> cut = BurstSamples(1);
    cut.resize(80 * 4);  // 80 of the 150 frames
    spec.Records = {TGenRecord::Heart(1500, 70, 0), TGenRecord::Ecg(BurstSamples(1)), TGenRecord::Heart(1510, 72, 1),
                    TGenRecord::Ecg(cut)};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(Column(run, "DAT", 3), (QStringList{"70", "72"}));
    // 3 + 750 + 3 values, then 80 frames of the cut burst.
    ASSERT_EQ(run.Messages.size(), 1) << run.Messages.join('\n').toStdString();
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral("line 1156"))) << run.Messages[0].toStdString();
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral("measurement 3"))) << run.Messages[0].toStdString();
    EXPECT_EQ(run.Lines("RQI").size(), 3);  // head and measurement 2
}

// The filter's rules, value after value within one pass.
struct TFilterCase {
    const char* Name;
    uint16_t Level, Output, Mode, Low, High;
    bool Reconvert;
    std::vector<std::pair<uint16_t, uint16_t>> In;  // heart rate, QI
    std::vector<int> HR;                            // -1: removed
    std::vector<int> QI;
};

class QualityFilterCases : public ::testing::TestWithParam<TFilterCase> {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }
};

TEST_P(QualityFilterCases, StoresReplacesOrRemoves)
{
    const TFilterCase& c = GetParam();
    HRFilterOn() = true;
    HRFilterQILevel() = c.Level;
    HRFilterOutput() = c.Output;
    HRFilterLimitMode() = c.Mode;
    HRFilterLow() = c.Low;
    HRFilterHigh() = c.High;
    for (size_t i = 0; i < c.In.size(); ++i) {
        TRowValue hr, qi;
        if (i == 0)
            TQIFilter::First(c.Reconvert, c.In[i].first, c.In[i].second, hr, qi);
        else
            TQIFilter::Other(c.Reconvert, c.In[i].first, c.In[i].second, hr, qi);
        SCOPED_TRACE(i);
        EXPECT_EQ(hr ? static_cast<int>(*hr) : -1, c.HR[i]);
        EXPECT_EQ(qi ? static_cast<int>(*qi) : -1, c.QI[i]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    HeartRate, QualityFilterCases,
    ::testing::Values(
        TFilterCase{"AfterRetrievalNothingChanges", 0, 1, 0, 0, 1000, false, {{80, 3}, {90, 0}}, {80, 90}, {3, 0}},
        TFilterCase{"RemoveQi3", 0, 1, 0, 0, 1000, true, {{80, 0}, {81, 3}, {82, 2}, {83, 1}}, {80, -1, 82, 83},
                    {0, -1, 2, 1}},
        TFilterCase{"RemoveBadAndOutsideLimits", 1, 1, 1, 40, 180, true, {{120, 2}, {200, 2}, {200, 0}},
                    {120, -1, 200}, {2, -1, 0}},
        TFilterCase{"RemoveBadOrOutsideLimits", 2, 1, 2, 40, 180, true, {{30, 0}, {100, 1}, {100, 0}},
                    {-1, -1, 100}, {-1, -1, 0}},
        TFilterCase{"LastGoodValue", 0, 0, 0, 0, 1000, true, {{80, 0}, {95, 3}, {90, 1}}, {80, 80, 90}, {0, 3, 1}},
        TFilterCase{"BadValuesBeforeTheFirstGoodOneStay", 0, 0, 0, 0, 1000, true, {{70, 3}, {75, 3}, {80, 0}, {95, 3}},
                    {70, 75, 80, 80}, {3, 3, 0, 3}},
        TFilterCase{"LimitsOnlyLastGood", 3, 0, 0, 40, 180, true, {{100, 3}, {250, 0}, {60, 1}}, {100, 100, 60},
                    {3, 0, 1}},
        TFilterCase{"LimitsAreInclusive", 3, 1, 0, 40, 180, true, {{40, 0}, {180, 0}, {39, 0}, {181, 0}},
                    {40, 180, -1, -1}, {0, 0, -1, -1}},
        TFilterCase{"LimitModeTwoReplacesOutsideValues", 0, 0, 2, 40, 180, true, {{100, 0}, {190, 0}, {120, 3}},
                    {100, 100, 100}, {0, 0, 3}}),
    [](const ::testing::TestParamInfo<TFilterCase>& AInfo) { return std::string(AInfo.param.Name); });

}  // namespace

namespace {

// The heart-rate and activity recorder (type 32, firmware 20): an interval
// of 20 s with the secondary selection and secondary count 3, so each
// record after the first holds two acceleration-only samples and a heart
// block (sample and heart group). Axis ranges 3096..5096 put every axis
// centre at 4096 and 1 g at 1000 bins; the stored words are the axis values
// themselves (the recorder stores them 4096 lower). The activity levels
// come from the "ActivityCategory" setting.
TEST_F(HeartDecodersTest, HeartRateActivityAndTiltOfType32)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Type = TavikKestoHrtActivityNr;
    spec.MidRegisters = {{141, 100}, {142, 0}};
    // Axis ranges (maximum word, minimum word) of X, Y, Z at 201.
    for (int axis = 0; axis < 3; ++axis) {
        const int at = 201 + 4 * axis;
        spec.MidRegisters.push_back({at, 5096 & 0xFF});
        spec.MidRegisters.push_back({at + 1, 5096 >> 8});
        spec.MidRegisters.push_back({at + 2, 3096 & 0xFF});
        spec.MidRegisters.push_back({at + 3, 3096 >> 8});
    }
    spec.RidRegisters = spec.MidRegisters;
    spec.Intervals[0].Seconds = 20;
    spec.Intervals[0].SecondaryOn = true;
    spec.Intervals[0].Selection = 4;  // secondary only
    spec.Intervals[0].SecondaryCount = 3;
    const std::array<std::array<uint16_t, 3>, 13> axes = {{{0, 0, 1000},
                                                           {600, 0, 800},
                                                           {0, 0, 1200},
                                                           {0, 600, 800},
                                                           {0, 0, 900},
                                                           {0, 0, 1000},
                                                           {0, 0, 1100},
                                                           {800, 0, 600},
                                                           {0, 0, 1000},
                                                           {0, 0, 1000},
                                                           {0, 0, 1500},
                                                           {0, 0, 1000},
                                                           {0, 0, 1000}}};
    for (int m = 0; m < 13; ++m) {
        const auto& a = axes[static_cast<size_t>(m)];
        spec.Records.push_back(TGenRecord::Axis(a[0], a[1], a[2]));
        if (m % 3 == 0)  // measurements 1, 4, 7, 10, 13 end their records
            spec.Records.push_back(TGenRecord::Heart(static_cast<uint16_t>(1500 + 10 * m),
                                                     static_cast<uint16_t>(70 + m), static_cast<uint16_t>(m % 4)));
    }
    for (int axis = 0; axis < 3; ++axis) {
        TRawCalRange* ranges[] = {&Axis1RawRange(), &Axis2RawRange(), &Axis3RawRange()};
        ranges[axis]->Min = 3096;
        ranges[axis]->Max = 5096;
    }
    ComputeAxisCentersAndSpans();
    TIniStore settings;
    settings.LoadFromText(QStringLiteral("[Conversion]\r\nActivityCategory=5000;1000;10;\r\n"));
    ReadActivityLevels(settings);

    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    ExpectGoldens(run, "heart_activity", {"DAT", "DAB", "TNR", "ACC", "ACT", "A90", "DAC"});
}

// An interval with alternation that selects neither measurement has no
// record layout: the conversion keeps what came before and says where it
// stopped.
TEST_F(HeartDecodersTest, IntervalWithoutRecordLayoutStopsWithAMessage)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Type = TavikKestoHrtActivityNr;
    spec.MidRegisters = {{141, 100}, {142, 0}};
    spec.RidRegisters = spec.MidRegisters;
    spec.Intervals[0].SecondaryOn = true;
    spec.Intervals[0].Selection = 0;
    spec.Intervals[0].SecondaryCount = 3;
    spec.Records = {TGenRecord::Axis(0, 0, 1000), TGenRecord::Heart(1500, 70, 0), TGenRecord::Axis(0, 0, 1000),
                    TGenRecord::Axis(0, 0, 1000)};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAT").size(), 1);
    ASSERT_EQ(run.Messages.size(), 1) << run.Messages.join('\n').toStdString();
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral("line 10"))) << run.Messages[0].toStdString();
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral(
        "which selects neither of its measurements; the conversion ends after measurement")))
        << run.Messages[0].toStdString();
}

}  // namespace

namespace {

// Kind 13 (type 19 below firmware 5): the ECG burst follows its heart group,
// from the second heart group on, when the first interval saves the buffer;
// the heart rate is stored as read.
TEST_F(HeartDecodersTest, OlderHeartRecorderBurstFollowsItsHeartGroup)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Type = TavikQuelpHRTNr;
    spec.Version = 4;
    // This firmware's 200-byte image holds no ECG rate: the samples are 1 s apart.
    spec.MidRegisters.clear();
    spec.RidRegisters.clear();
    spec.Intervals[0].Control = 16;
    spec.Records = {TGenRecord::Heart(1500, 70, 0), TGenRecord::Heart(1510, 72, 1), TGenRecord::Ecg(BurstSamples(1)),
                    TGenRecord::Heart(1520, 74, 3), TGenRecord::Ecg(BurstSamples(2))};
    HRFilterOn() = true;  // not used by this kind
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    EXPECT_EQ(Column(run, "DAT", 3), (QStringList{"70", "72", "74"}));
    EXPECT_EQ(Column(run, "DAT", 4), (QStringList{"0", "1", "3"}));
    EXPECT_EQ(Column(run, "DAB", 3), (QStringList{"70", "1096", "3146"}));
    EXPECT_EQ(run.Lines("RQI").mid(2), (QStringList{"2\t72\t1", "3\t74\t3"}));
    const QStringList hat = run.Rows("HAT");
    ASSERT_EQ(hat.size(), 1200);
    // The first burst belongs to measurement 2: its first frame's fourth
    // sample first (samples 100..103 of burst 1).
    EXPECT_EQ(hat[0], QStringLiteral("2\t01.03.26 12:01:00.000\t103"));
    EXPECT_EQ(hat[1], QStringLiteral("2\t01.03.26 12:01:01.000\t102"));
    EXPECT_EQ(hat[600], QStringLiteral("3\t01.03.26 12:02:00.000\t203"));
}

// The record layouts of kind 21 by interval: which measurements carry a
// temperature (T), heart values (H) and acceleration (E), in the DAT rows.
struct TLayoutCase {
    const char* Name;
    bool Alternation;
    uint8_t Selection;
    uint8_t SecondaryCount;
    uint8_t Control;
    std::vector<TGenRecord> Records;  // after the first record
    QStringList Rows;                 // after the first row
    int RqiLines;
};

class HeartActivityLayouts : public HeartDecodersTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(HeartActivityLayouts, RowsFollowTheRecordLayout)
{
    const TLayoutCase& c = GetParam();
    TGenDumpSpec spec = HeartSpec();
    spec.Type = TavikKestoHrtActivityNr;
    spec.MidRegisters = {{141, 100}, {142, 0}};
    spec.RidRegisters = spec.MidRegisters;
    spec.Intervals[0].SecondaryOn = c.Alternation;
    spec.Intervals[0].Selection = c.Selection;
    spec.Intervals[0].SecondaryCount = c.SecondaryCount;
    spec.Intervals[0].Control = c.Control;
    spec.Records = {TGenRecord::Axis(0, 0, 1000), TGenRecord::Heart(1500, 70, 0)};
    spec.Records.insert(spec.Records.end(), c.Records.begin(), c.Records.end());
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    QStringList shapes;
    for (const QString& row : run.Rows("DAT")) {
        const QStringList f = row.split(QLatin1Char('\t'));
        const auto has = [&f](int i, const char* mark) { return f.value(i) != QLatin1String("____") ? mark : "-"; };
        shapes << QString::fromLatin1(has(2, "T")) + has(3, "H") + has(7, "E");
    }
    EXPECT_EQ(shapes, QStringList{"THE"} + c.Rows);
    EXPECT_EQ(run.Lines("RQI").size() - 2, c.RqiLines);
}

TGenRecord AxisRec(uint16_t z = 1000)
{
    return TGenRecord::Axis(0, 0, z);
}

INSTANTIATE_TEST_SUITE_P(
    Kind21, HeartActivityLayouts,
    ::testing::Values(
        // Without alternation every record is a heart block.
        TLayoutCase{"Plain", false, 0, 0, 0, {AxisRec(), TGenRecord::Heart(1510, 71, 1)}, {"THE"}, 0},
        // With the ECG buffer saved: axis frame, burst, heart group.
        TLayoutCase{"PlainWithBurst", false, 0, 0, 16,
                    {AxisRec(), TGenRecord::Ecg(BurstSamples(1)), TGenRecord::Heart(1510, 71, 1)}, {"THE"}, 1},
        // Primary, count 3: one temperature pair and a heart group (6 bytes).
        TLayoutCase{"PrimaryCount3", true, 1, 3, 0,
                    {TGenRecord::TempPair(1600, 1610), TGenRecord::Heart(1510, 71, 1),
                     TGenRecord::TempPair(1620, 1630), TGenRecord::Heart(1520, 72, 2)},
                    {"T--", "T--", "TH-", "T--", "T--", "TH-"}, 0},
        // Primary, count 0: every record one pair.
        TLayoutCase{"PrimaryCount0", true, 1, 0, 0, {TGenRecord::TempPair(1600, 1610)}, {"T--", "T--"}, 0},
        // Secondary, count 4: three acceleration samples, then a heart block.
        TLayoutCase{"SecondaryCount4", true, 4, 4, 0,
                    {AxisRec(), AxisRec(1100), AxisRec(), AxisRec(), TGenRecord::Heart(1510, 71, 1)},
                    {"--E", "--E", "--E", "THE"}, 0},
        // Both, count 5: two double blocks, then a heart block.
        TLayoutCase{"BothCount5", true, 5, 5, 0,
                    {AxisRec(), AxisRec(), TGenRecord::TempPair(1600, 1610), AxisRec(), AxisRec(),
                     TGenRecord::TempPair(1620, 1630), AxisRec(), TGenRecord::Heart(1510, 71, 1)},
                    {"T-E", "T-E", "T-E", "T-E", "THE"}, 0},
        // Selection byte 65: blocks of an acceleration sample and a pair.
        TLayoutCase{"Selection65", true, 65, 0, 0, {AxisRec(), TGenRecord::TempPair(1600, 1610)}, {"T--", "T-E"},
                    0}),
    [](const ::testing::TestParamInfo<TLayoutCase>& AInfo) { return std::string(AInfo.param.Name); });

// The activity byte of an interval in the calibration image: bit 7 saves
// the activity buffer, bits 0..6 index the burst list (x10 from 8, x100
// from 15; 0 beyond the list).
TEST_F(HeartDecodersTest, ActivityByteOfAnInterval)
{
    CurrentLogger().SetTypeNr(TavikKestoHrtActG2Nr);  // burst list 2, 4, 6, 12, 30, 60, 120, 240, 30, 60
    MIDImage() = TRegisterImage(400, 0);
    CalibrationSource() = 0;
    ConvIntervalIndex() = 1;
    struct {
        uint8_t Byte;
        bool Saved;
        uint16_t Count;
    } cases[] = {{0x85, true, 60}, {0x05, false, 60}, {0x09, false, 600}, {0x0C, false, 2}, {0x00, false, 2}};
    for (const auto& k : cases) {
        MIDImage()[172] = k.Byte;
        EXPECT_EQ(IsActBufferSaved(), k.Saved) << int(k.Byte);
        EXPECT_EQ(GetActBurstSampleCount(), k.Count) << int(k.Byte);
    }
    CalibrationSource() = 5;
    EXPECT_FALSE(IsActBufferSaved());
}

}  // namespace

namespace {

// A type 32 record cut after its acceleration sample: the measurement
// before it stays, and the message names the line where the dump ends.
TEST_F(HeartDecodersTest, HeartActivityRecordCutShort)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Type = TavikKestoHrtActivityNr;
    spec.MidRegisters = {{141, 100}, {142, 0}};
    spec.RidRegisters = spec.MidRegisters;
    spec.Records = {TGenRecord::Axis(0, 0, 1000), TGenRecord::Heart(1500, 70, 0), TGenRecord::Axis(0, 0, 1000),
                    TGenRecord::Raw({1})};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAT").size(), 1);
    ASSERT_GE(run.Messages.size(), 1);
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral("line 16"))) << run.Messages[0].toStdString();
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral("heart group of measurement 2")))
        << run.Messages[0].toStdString();
}

}  // namespace

namespace {

// With "skip invalid measurements" an erased heart group (three bytes 255)
// adds no rows; its measurement number and time still pass.
TEST_F(HeartDecodersTest, ErasedHeartGroupAddsNoRows)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Records = {TGenRecord::Heart(1500, 70, 0), TGenRecord::Raw({255, 255, 255}), TGenRecord::Heart(1520, 74, 1)};
    SkipInvalidMeasurements() = true;
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(Column(run, "DAT", 0), (QStringList{"1", "3"}));
    EXPECT_EQ(Column(run, "DAT", 3), (QStringList{"70", "74"}));
}

}  // namespace

namespace {

// Continuous ECG (a production-mode interval feature): after the first
// heart group every record is an ECG record up to its "-ECG-" mark, spread
// over the image's duration, and one measurement.
TEST_F(HeartDecodersTest, ContinuousEcgRecordsGoToTheHatFile)
{
    ProductionMode() = true;
    TGenDumpSpec spec = HeartSpec();
    spec.Intervals[0].Control = 4;                     // with the seconds bit: continuous
    spec.MidRegisters.push_back({129, 8});             // 8 s per record
    spec.MidRegisters.push_back({130, 0});
    spec.RidRegisters = spec.MidRegisters;
    std::vector<uint8_t> first(20, 0), second(10, 0);
    for (size_t i = 0; i < first.size(); ++i)
        first[i] = static_cast<uint8_t>(i % 5 == 4 ? 0 : 10 + i);
    const std::vector<uint8_t> mark = {45, 69, 67, 71, 45};
    first.insert(first.end(), mark.begin(), mark.end());
    second.insert(second.end(), mark.begin(), mark.end());
    spec.Records = {TGenRecord::Heart(1500, 70, 0), TGenRecord::Raw(first), TGenRecord::Raw(second)};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAT").size(), 1);
    const QStringList hat = run.Rows("HAT");
    // Four groups of four samples over 8 s (0.5 s apart), then two groups
    // over 8 s (1 s apart).
    ASSERT_EQ(hat.size(), 16 + 8);
    EXPECT_EQ(hat[0], QStringLiteral("2\t01.03.26 12:01:00.000\t13"));
    EXPECT_EQ(hat[1], QStringLiteral("2\t01.03.26 12:01:00.500\t12"));
    EXPECT_EQ(hat[16], QStringLiteral("3\t01.03.26 12:02:00.000\t0"));
    EXPECT_EQ(hat[17], QStringLiteral("3\t01.03.26 12:02:01.000\t0"));
}

}  // namespace

namespace {

// From firmware 31 an interval may save the big heart-rate buffer: 375
// ECG frames before the heart group.
TEST_F(HeartDecodersTest, BigHeartRateBufferHas375Frames)
{
    TGenDumpSpec spec = HeartSpec();
    spec.Version = 31;
    spec.Intervals[0].Control = 16 | 64;
    std::vector<uint16_t> samples;
    for (int j = 0; j < 1500; ++j)
        samples.push_back(static_cast<uint16_t>(j % 1024));
    spec.Records = {TGenRecord::Heart(1500, 70, 0), TGenRecord::Ecg(samples), TGenRecord::Heart(1510, 72, 1)};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    EXPECT_EQ(Column(run, "DAT", 3), (QStringList{"70", "72"}));
    const QStringList hat = run.Rows("HAT");
    ASSERT_EQ(hat.size(), 1500);
    // The last frame's first sample (1496) comes last, 14.99 s after the stamp.
    EXPECT_EQ(hat.last(), QStringLiteral("2\t01.03.26 12:01:14.990\t472"));
    EXPECT_EQ(run.Lines("RQI").mid(2), QStringList{"2\t72\t1"});
}

}  // namespace

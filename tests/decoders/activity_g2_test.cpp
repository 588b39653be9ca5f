// The activity recorder (type 34) and the second-generation activity and
// heart-rate-and-activity decoders: the summary and sample-time rules and
// the record layouts as tables, and whole conversions of
// generated dumps through the conversion entry compared with rows worked
// out by hand from the record rules
// (tests/fixtures/conversion/e2e/make_activity_goldens.py).
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <cstring>

#include "conversion/activity_levels.h"
#include "conversion/conversion_clock.h"
#include "conversion/reconversion_settings.h"
#include "conversion_run.h"
#include "decoders/activity_decoders.h"
#include "decoders/activity_g2_decoders.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/recorder_state.h"
#include "test_support.h"

using gendump::TGenActivitySummary;
using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

class ActivityG2Test : public ConversionRunTest {
protected:

    // One record a minute; axis ranges 3096..5096 (centre 4096, 1 g = 1000
    // bins), so a stored word w reads w / 1000 g. AActivityByte: the
    // interval's activity byte (bit 7 saves the buffer, bits 0..6 index the
    // samples-per-minute list 2, 4, 6, 12, 30, 60, 120, 240, 30, 60).
    static TGenDumpSpec Spec(TLoggerType AType, uint8_t AActivityByte)
    {
        TGenDumpSpec spec = BaseSpec(AType, 20);
        spec.Intervals[0].Seconds = 60;
        for (int axis = 0; axis < 3; ++axis) {
            const int at = 201 + 4 * axis;
            spec.MidRegisters.push_back({at, 5096 & 0xFF});
            spec.MidRegisters.push_back({at + 1, 5096 >> 8});
            spec.MidRegisters.push_back({at + 2, 3096 & 0xFF});
            spec.MidRegisters.push_back({at + 3, 3096 >> 8});
        }
        spec.MidRegisters.push_back({172, AActivityByte});
        spec.RidRegisters = spec.MidRegisters;
        for (TRawCalRange* range : {&Axis1RawRange(), &Axis2RawRange(), &Axis3RawRange()}) {
            range->Min = 3096;
            range->Max = 5096;
        }
        ComputeAxisCentersAndSpans();
        TIniStore settings;
        settings.LoadFromText(QStringLiteral("[Conversion]\r\nActivityCategory=5000;1000;10;\r\n"));
        ReadActivityLevels(settings);
        return spec;
    }

    static void ExpectRows(const TConversionRun& ARun, const QString& AGolden, const QStringList& AExtensions)
    {
        for (const QString& extension : AExtensions) {
            SCOPED_TRACE(extension.toStdString());
            // The .DAC is a plain echo: its empty lines (before each burst) count.
            const QStringList lines =
                extension == QLatin1String("DAC") ? ARun.Lines(extension) : ARun.Rows(extension);
            const QString actual = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
            const QString difference =
                CompareWithGolden(actual, GoldenText(AGolden + QLatin1Char('.') + extension));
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

// The formulas of make_activity_goldens.py.
std::vector<uint16_t> Samples(int ARecord, int ACount)
{
    std::vector<uint16_t> words;
    for (int j = 0; j < ACount; ++j) {
        words.push_back(static_cast<uint16_t>((ARecord * 7 + j * 13) % 200));
        words.push_back(static_cast<uint16_t>((ARecord * 3 + j * 5) % 150));
        words.push_back(static_cast<uint16_t>(900 + (ARecord * 11 + j * 17) % 250));
    }
    return words;
}

TGenActivitySummary Summary(int ARecord)
{
    TGenActivitySummary s;
    s.Var = static_cast<float>(ARecord * 37.125);
    s.MinEA = static_cast<uint16_t>((ARecord * 3) % 40);
    s.MaxEA = static_cast<uint16_t>(300 + ARecord);
    s.AvgEA = static_cast<uint16_t>(100 + 2 * ARecord);
    s.Skew = static_cast<float>(-1.5 + ARecord * 0.25);
    s.Kurt = static_cast<float>(2.75 + ARecord * 0.5);
    return s;
}

// ---------------------------------------------------------------- rules

std::array<uint8_t, 18> SummaryBytes(float AVar, uint16_t AMin, uint16_t AMax, uint16_t AAvg, float ASkew,
                                      float AKurt)
{
    std::array<uint8_t, 18> b{};
    std::memcpy(b.data(), &AVar, 4);
    b[4] = AMin & 0xFF, b[5] = AMin >> 8;
    b[6] = AMax & 0xFF, b[7] = AMax >> 8;
    b[8] = AAvg & 0xFF, b[9] = AAvg >> 8;
    std::memcpy(b.data() + 10, &ASkew, 4);
    std::memcpy(b.data() + 14, &AKurt, 4);
    return b;
}

TEST(ActivityG2Rules, SummaryValuesOutsideTheIntegerRangeBecomeZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct {
        float In;
        float Out;
    } cases[] = {{12.5f, 12.5f}, {-3.25f, -3.25f}, {nan, 0}, {3e9f, 0}, {-3e9f, 0},
                 {std::numeric_limits<float>::infinity(), 0}};
    for (const auto& c : cases) {
        const auto b = SummaryBytes(c.In, 1, 2, 3, c.In, c.In);
        const TActivitySummary s = ReadActivitySummary(b.data());
        EXPECT_EQ(s.Var, c.Out) << c.In;
        EXPECT_EQ(s.Skew, c.Out) << c.In;
        EXPECT_EQ(s.Kurt, c.Out) << c.In;
        EXPECT_EQ(s.MinEA, 1);
        EXPECT_EQ(s.MaxEA, 2);
        EXPECT_EQ(s.AvgEA, 3);
    }
}

// The offset removed is the minute's minimum, at most 20 mg, and only from
// 30 samples a minute (0.5 Hz) with the option on.
TEST(ActivityG2Rules, ExternalAccelerationCorrection)
{
    struct {
        uint16_t Min, Max, Avg, Samples;
        bool On;
        uint16_t MaxOut, AvgOut;
    } cases[] = {
        {50, 400, 300, 30, true, 380, 280},   // offset capped at 20
        {8, 400, 300, 60, true, 392, 292},    // offset the minimum
        {8, 400, 300, 12, true, 400, 300},    // below 0.5 Hz: unchanged
        {8, 400, 300, 30, false, 400, 300},   // option off
        {30, 20, 15, 120, true, 20, 15},      // not above the offset: unchanged
        {0, 400, 300, 30, true, 400, 300},    // no offset
    };
    for (const auto& c : cases) {
        TActivitySummary s;
        s.MinEA = c.Min;
        s.MaxEA = c.Max;
        s.AvgEA = c.Avg;
        CorrectExternalAcceleration(s, c.Samples, c.On);
        EXPECT_EQ(s.MinEA, c.Min);
        EXPECT_EQ(s.MaxEA, c.MaxOut) << c.Min << " " << c.Samples;
        EXPECT_EQ(s.AvgEA, c.AvgOut) << c.Min << " " << c.Samples;
    }
}

// Whole seconds up to 60 samples a minute, milliseconds above.
TEST(ActivityG2Rules, SampleSecondsTexts)
{
    struct {
        int Index, Samples;
        QChar Point;
        const char* Text;
    } cases[] = {
        {1, 12, '.', "05"},       {11, 12, '.', "55"},      {1, 60, '.', "01"},       {59, 60, ',', "59"},
        {1, 30, '.', "02"},       {29, 30, '.', "58"},      {1, 120, ',', "00,500"},  {119, 120, ',', "59,500"},
        {1, 61, '.', "00.983"},   {959, 960, ',', "59,458"}, {3, 2400, '.', "00.075"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SampleSecondsText(c.Index, c.Samples, c.Point), QString::fromLatin1(c.Text))
            << c.Index << "/" << c.Samples;
}

// ---------------------------------------------------------------- type 36

// A first record and 170 buffer records of 30 samples (34044 bytes: past
// the dump's byte 32768), one a minute.
TEST_F(ActivityG2Test, BufferRecordsOfType36OverTheFirstMemoryPage)
{
    TGenDumpSpec spec = Spec(TavikTarvoActNr, 0x80 | 4);
    spec.Records.push_back(TGenRecord::ActivityG2(Samples(0, 4), Summary(0), 1500));
    for (int r = 1; r <= 170; ++r)
        spec.Records.push_back(TGenRecord::ActivityG2(Samples(r, 30), Summary(r), 1500 + r));
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    ExpectRows(run, "activity_g2", {"DAT", "DAB", "TNR", "ACC", "ACT", "A90", "DAC"});
}

// 120 samples a minute: each later sample's time has its milliseconds
// (sample k of a minute at 500 k ms). Ten records of 120 samples fill more
// than a batch of the worker's operations, so some record's samples are
// split between two batches.
TEST_F(ActivityG2Test, SampleTimesWithMillisecondsOverManyRecords)
{
    constexpr int kRecords = 10;
    constexpr int kSamples = 120;
    TGenDumpSpec spec = Spec(TavikTarvoActNr, 0x80 | 6);
    spec.Records.push_back(TGenRecord::ActivityG2(Samples(0, 4), Summary(0), 1500));
    for (int r = 1; r <= kRecords; ++r)
        spec.Records.push_back(TGenRecord::ActivityG2(Samples(r, kSamples), Summary(r), 1500 + r));
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();

    // The .A90 row: the measurement and the sample's time as the record's
    // date and time texts give it; the TNR row: its date-time column.
    QStringList angles, tilts;
    const auto add = [&](int AMeasNr, int AMinute, const QString& ASeconds) {
        angles << QStringLiteral("%1\t01.03.26 12:%2:%3").arg(AMeasNr).arg(AMinute, 2, 10, QLatin1Char('0')).arg(ASeconds);
        tilts << QStringLiteral("01.03.2026 12:%1:%2").arg(AMinute, 2, 10, QLatin1Char('0')).arg(ASeconds);
    };
    add(1, 0, QStringLiteral("00"));
    add(1, 0, QStringLiteral("15"));
    add(1, 0, QStringLiteral("30"));
    add(1, 0, QStringLiteral("45"));
    for (int r = 1; r <= kRecords; ++r) {
        add(r + 1, r, QStringLiteral("00"));
        for (int k = 1; k < kSamples; ++k)
            add(r + 1, r, QStringLiteral("%1.%2")
                              .arg(500 * k / 1000, 2, 10, QLatin1Char('0'))
                              .arg(500 * k % 1000, 3, 10, QLatin1Char('0')));
    }
    QStringList angleHeads;
    for (const QString& row : run.Rows("A90"))
        angleHeads << row.section(QLatin1Char('\t'), 0, 1);
    EXPECT_EQ(angleHeads, angles);
    // The TNR rows show the milliseconds of every time, the whole seconds too.
    QStringList tiltTimes = Column(run, "TNR", 1);
    for (QString& time : tilts)
        if (time.size() == 19)
            time += QStringLiteral(".000");
    EXPECT_EQ(tiltTimes, tilts);
}

// ---------------------------------------------------------------- type 38

std::vector<uint16_t> BurstSamples(int ABurst)
{
    std::vector<uint16_t> samples;
    for (int j = 0; j < 600; ++j)
        samples.push_back(static_cast<uint16_t>((ABurst * 100 + j) % 1024));
    return samples;
}

// Channel code 7 with the heart buffer and the activity buffer saved: each
// record after the first holds 30 samples and the summary, an ECG burst and
// the temperature and heart group (951 bytes; 36 records pass the dump's
// byte 32768). The rows keep the record's own time across the burst; the
// .DAC shows each burst block with the record's bytes on its first line and
// the heart group as the measurement's line.
TEST_F(ActivityG2Test, HeartBurstAndActivityBufferRecordsOfType38)
{
    TGenDumpSpec spec = Spec(TavikTarvoHrtActNr, 0x80 | 4);
    spec.MidRegisters.push_back({141, 100});  // ECG at 100 Hz
    spec.MidRegisters.push_back({142, 0});
    spec.RidRegisters = spec.MidRegisters;
    spec.Intervals[0].Selection = 7;
    spec.Intervals[0].Control = 16;  // saves the heart buffer
    spec.Records.push_back(TGenRecord::ActivityG2(Samples(0, 4), Summary(0), -1));
    spec.Records.push_back(TGenRecord::Heart(1500, 60, 0));
    for (int r = 1; r <= 36; ++r) {
        spec.Records.push_back(TGenRecord::ActivityG2(Samples(r, 30), Summary(r), -1));
        spec.Records.push_back(TGenRecord::Ecg(BurstSamples(r)));
        spec.Records.push_back(TGenRecord::Heart(static_cast<uint16_t>(1500 + r), static_cast<uint16_t>(60 + r),
                                                 static_cast<uint16_t>(r % 4)));
    }
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    ExpectRows(run, "heart_activity_g2", {"DAT", "DAB", "TNR", "ACC", "ACT", "A90", "HAT", "RQI", "DAC"});
}

// ---------------------------------------------------------------- record choice

// What the rows of a record show: T temperature, V the summary, H a heart
// rate ("-" for a Null).
QString Shape(const QString& ADatRow, bool AHeart)
{
    const QStringList f = ADatRow.split(QLatin1Char('\t'));
    const auto has = [&f](int i, char c) { return f.value(i) != QLatin1String("____") ? QChar::fromLatin1(c) : QLatin1Char('-'); };
    QString shape;
    shape += has(2, 'T');
    shape += has(3, 'V');
    if (AHeart)
        shape += has(10, 'H');
    return shape;
}

struct TChoiceCase {
    const char* Name;
    TLoggerType Type;
    uint8_t Selection;      // channel code (types 38, 41)
    bool SecondaryOn;
    uint8_t SecondaryCount;
    uint8_t Control;        // 16: saves the heart buffer (types 38, 41)
    uint8_t ActivityByte;   // 0x80: the activity buffer with 2 samples a minute
    std::vector<TGenRecord> Records;  // after the first record
    QStringList Shapes;     // of the DAT rows after the first
    int ActRows;            // after the first record's four
    int RqiLines;
};

class RecordChoice : public ActivityG2Test, public ::testing::WithParamInterface<TChoiceCase> {};

TEST_P(RecordChoice, RowsFollowTheRecordKind)
{
    const TChoiceCase& c = GetParam();
    TGenDumpSpec spec = Spec(c.Type, c.ActivityByte);
    spec.Intervals[0].Selection = c.Selection;
    spec.Intervals[0].SecondaryOn = c.SecondaryOn;
    spec.Intervals[0].SecondaryCount = c.SecondaryCount;
    spec.Intervals[0].Control = c.Control;
    const bool heart = c.Type == TavikTarvoHrtActNr || c.Type == TavikKestoHrtActG2Nr;
    spec.Records.push_back(TGenRecord::ActivityG2(Samples(0, 4), Summary(0), heart ? -1 : 1500));
    if (heart)
        spec.Records.push_back(TGenRecord::Heart(1500, 60, 0));
    spec.Records.insert(spec.Records.end(), c.Records.begin(), c.Records.end());
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    QStringList shapes;
    for (const QString& row : run.Rows("DAT").mid(1))
        shapes << Shape(row, heart);
    EXPECT_EQ(shapes, c.Shapes);
    EXPECT_EQ(run.Rows("ACT").size() - 4, c.ActRows);
    if (heart) {
        EXPECT_EQ(run.Rows("RQI").size() - 2, c.RqiLines);
    }
}

TGenRecord Plain(int ATemperature) { return TGenRecord::ActivityG2({}, Summary(1), ATemperature); }
TGenRecord Buffer(int ATemperature) { return TGenRecord::ActivityG2(Samples(1, 2), Summary(1), ATemperature); }
TGenRecord HeartGroup() { return TGenRecord::Heart(1510, 71, 1); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, RecordChoice,
    ::testing::Values(
        TChoiceCase{"Type36Plain", TavikTarvoActNr, 0, false, 0, 0, 0, {Plain(1510), Plain(1520)}, {"TV", "TV"}, 2, 0},
        TChoiceCase{"Type43Buffer", TavikKestoActG2Nr, 0, false, 0, 0, 0x80, {Buffer(1510)}, {"TV"}, 2, 0},
        // Secondary count 3: two temperature records, then an activity record.
        TChoiceCase{"Type40Secondary3", TavikQuelpActNr, 0, true, 3, 0, 0,
                    {TGenRecord::TemperatureG2(1510), TGenRecord::TemperatureG2(1520), Plain(1530),
                     TGenRecord::TemperatureG2(1540)},
                    {"T-", "T-", "TV", "T-"}, 4, 0},
        // Secondary count 0: temperature records only.
        TChoiceCase{"Type36Secondary0", TavikTarvoActNr, 0, true, 0, 0, 0x80,
                    {TGenRecord::TemperatureG2(1510), TGenRecord::TemperatureG2(1520)}, {"T-", "T-"}, 2, 0},
        TChoiceCase{"Code3", TavikTarvoHrtActNr, 3, false, 0, 0, 0, {HeartGroup()}, {"T-H"}, 0, 0},
        TChoiceCase{"Code3Burst", TavikKestoHrtActG2Nr, 3, false, 0, 16, 0,
                    {TGenRecord::Ecg(BurstSamples(1)), HeartGroup()}, {"T-H"}, 0, 1},
        TChoiceCase{"Code5", TavikTarvoHrtActNr, 5, false, 0, 0, 0, {Plain(1510)}, {"TV-"}, 1, 0},
        TChoiceCase{"Code5Buffer", TavikTarvoHrtActNr, 5, false, 0, 0, 0x80, {Buffer(1510)}, {"TV-"}, 2, 0},
        TChoiceCase{"Code7", TavikTarvoHrtActNr, 7, false, 0, 0, 0, {Plain(-1), HeartGroup()}, {"TVH"}, 1, 0},
        TChoiceCase{"Code7Buffer", TavikTarvoHrtActNr, 7, false, 0, 0, 0x80, {Buffer(-1), HeartGroup()}, {"TVH"}, 2,
                    0},
        // The summary burst record adds no ACT row.
        TChoiceCase{"Code7Burst", TavikTarvoHrtActNr, 7, false, 0, 16, 0,
                    {Plain(-1), TGenRecord::Ecg(BurstSamples(1)), HeartGroup()}, {"TVH"}, 0, 1},
        TChoiceCase{"Code65", TavikTarvoHrtActNr, 65, false, 0, 0, 0, {TGenRecord::TemperatureG2(1510)}, {"T--"}, 0,
                    0}),
    [](const ::testing::TestParamInfo<TChoiceCase>& AInfo) { return std::string(AInfo.param.Name); });

// The temperature and heart group 0xD0, 0x48, 0x47: raw temperature
// 0x7D0 = 2000, heart word 0x448: 72 bpm, quality index 1.
TEST_F(ActivityG2Test, TemperatureAndHeartGroupSplit)
{
    TGenDumpSpec spec = Spec(TavikKestoHrtActG2Nr, 0);
    spec.Intervals[0].Selection = 3;
    spec.Records = {TGenRecord::ActivityG2(Samples(0, 4), Summary(0), -1), TGenRecord::Raw({0xD0, 0x48, 0x47})};
    spec.Records.push_back(TGenRecord::Raw({0xD0, 0x48, 0x47}));
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    const QStringList dab = run.Rows("DAB");
    const QStringList dat = run.Rows("DAT");
    ASSERT_EQ(dat.size(), 2);
    const QStringList raw = dab.last().split(QLatin1Char('\t'));
    EXPECT_EQ(raw.value(2), QStringLiteral("2000"));
    EXPECT_EQ(raw.value(12), QStringLiteral("1096"));
    const QStringList unit = dat.last().split(QLatin1Char('\t'));
    EXPECT_EQ(unit.value(2), QStringLiteral("15.000"));
    EXPECT_EQ(unit.value(10), QStringLiteral("72"));
    EXPECT_EQ(unit.value(11), QStringLiteral("1"));
    // The first record's group went through the same split.
    EXPECT_EQ(dab.first().split(QLatin1Char('\t')).value(12), QStringLiteral("1096"));
}

// Type 40 below firmware 4 stores X and Y exchanged; from 4 it does not.
TEST_F(ActivityG2Test, Type40BeforeFirmware4ExchangesXAndY)
{
    for (const int version : {3, 4}) {
        SCOPED_TRACE(version);
        TGenDumpSpec spec = Spec(TavikQuelpActNr, 0);
        spec.Version = static_cast<uint8_t>(version);
        spec.Records.push_back(TGenRecord::ActivityG2({100, 200, 1000, 0, 0, 1000, 0, 0, 1000, 0, 0, 1000},
                                                      Summary(0), 1500));
        TConversionRun run;
        run.Run(spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
        const QStringList f = run.Fields("DAB", 0);
        EXPECT_EQ(f.value(9), version < 4 ? QStringLiteral("4296") : QStringLiteral("4196"));
        EXPECT_EQ(f.value(10), version < 4 ? QStringLiteral("4196") : QStringLiteral("4296"));
    }
}

// With "skip invalid measurements" a summary record whose temperature word
// is above 4095 adds no rows (its number still passes); a temperature
// record is written whatever its value.
TEST_F(ActivityG2Test, InvalidTemperatureSuppressesOnlySummaryRecords)
{
    TGenDumpSpec spec = Spec(TavikTarvoActNr, 0);
    spec.Intervals[0].SecondaryOn = true;
    spec.Intervals[0].SecondaryCount = 2;
    spec.Records = {TGenRecord::ActivityG2(Samples(0, 4), Summary(0), 1500), TGenRecord::TemperatureG2(5000),
                    Plain(5000), TGenRecord::TemperatureG2(1510), Plain(1520)};
    SkipInvalidMeasurements() = true;
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(Column(run, "DAT", 0), (QStringList{"1", "2", "4", "5"}));
    EXPECT_EQ(Column(run, "DAB", 2).mid(4), (QStringList{"5000", "1510", "1520"}));
}

// ---------------------------------------------------------------- damaged records

// A record cut short by the end of the dump: the measurements before it
// stay, and the message names the dump line where it ends and the
// measurement cut, the one after the last row.
TEST_F(ActivityG2Test, RecordsCutShortKeepEarlierMeasurements)
{
    struct {
        const char* Name;
        TLoggerType Type;
        uint8_t Selection, Control, ActivityByte;
        std::vector<TGenRecord> Records;
        const char* Record;
        int DatRows;
    } cases[] = {
        {"buffer record", TavikTarvoActNr, 0, 0, 0x80 | 4,
         {TGenRecord::ActivityG2(Samples(0, 4), Summary(0), 1500), TGenRecord::Raw({1, 2, 3})},
         "activity buffer record of measurement 2", 1},
        {"burst", TavikTarvoHrtActNr, 3, 16, 0,
         {TGenRecord::ActivityG2(Samples(0, 4), Summary(0), -1), HeartGroup(), TGenRecord::Raw({1, 2, 3, 4, 5})},
         "ECG burst of measurement 2", 1},
        {"heart group", TavikKestoHrtActG2Nr, 7, 0, 0,
         {TGenRecord::ActivityG2(Samples(0, 4), Summary(0), -1), HeartGroup(), Plain(-1), TGenRecord::Raw({1})},
         "activity summary record of measurement 2", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGenDumpSpec spec = Spec(c.Type, c.ActivityByte);
        spec.Intervals[0].Selection = c.Selection;
        spec.Intervals[0].Control = c.Control;
        spec.Records = c.Records;
        TConversionRun run;
        run.Run(spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
        EXPECT_EQ(run.Rows("DAT").size(), c.DatRows);
        ASSERT_GE(run.Messages.size(), 1) << run.Messages.join('\n').toStdString();
        EXPECT_TRUE(run.Messages[0].contains(QString::fromLatin1(c.Record))) << run.Messages[0].toStdString();
        EXPECT_TRUE(run.Messages[0].contains(QStringLiteral(" ends at line "))) << run.Messages[0].toStdString();
    }
}

// A summary burst record (type 38, channel code 7, heart buffer saved) cut
// inside its burst or its heart group: the .DAC keeps what the burst wrote
// and nothing after it, the message names the dump line where it ends, and
// the record adds no row and no .RQI line.
TEST_F(ActivityG2Test, SummaryBurstRecordCutShortEndsTheEcho)
{
    std::vector<uint16_t> sevenFrames = BurstSamples(1);
    sevenFrames.resize(28);
    const struct {
        const char* Golden;
        std::vector<TGenRecord> Tail;  // after the summary
        const char* Message;
        int HatRows;
    } cases[] = {
        // 45 + 18 + 7 x 5 + 2 lines.
        {"heart_g2_cut_burst", {TGenRecord::Ecg(sevenFrames), TGenRecord::Raw({1, 2})},
         "ends at line 100 inside the ECG burst of measurement 2", 28},
        // 45 + 18 + 150 x 5 + 1 lines.
        {"heart_g2_cut_group", {TGenRecord::Ecg(BurstSamples(1)), TGenRecord::Raw({1})},
         "ends at line 814 inside the heart group of measurement 2", 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Golden);
        TGenDumpSpec spec = Spec(TavikTarvoHrtActNr, 0);
        spec.Intervals[0].Selection = 7;
        spec.Intervals[0].Control = 16;
        spec.Records = {TGenRecord::ActivityG2(Samples(0, 4), Summary(0), -1), HeartGroup(), Plain(-1)};
        spec.Records.insert(spec.Records.end(), c.Tail.begin(), c.Tail.end());
        TConversionRun run;
        run.Run(spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
        ExpectRows(run, QString::fromLatin1(c.Golden), {"DAC"});
        EXPECT_EQ(run.Rows("DAT").size(), 1);
        EXPECT_EQ(run.Rows("RQI").size(), 2);  // the head only
        EXPECT_EQ(run.Rows("HAT").size(), c.HatRows);
        // The pass may add its own note of the cut frame after this one.
        ASSERT_GE(run.Messages.size(), 1);
        EXPECT_TRUE(run.Messages[0].contains(QString::fromLatin1(c.Message))) << run.Messages[0].toStdString();
    }
}

// A dump shorter than its first record is refused as a whole.
TEST_F(ActivityG2Test, DumpShorterThanTheFirstRecordIsAnError)
{
    TGenDumpSpec spec = Spec(TavikKestoActG2Nr, 0);
    spec.Records = {TGenRecord::Raw(std::vector<uint8_t>(40, 7))};
    TConversionRun run;
    run.Run(spec);
    EXPECT_FALSE(run.Converted);
    ASSERT_EQ(run.Errors.size(), 1);
    EXPECT_TRUE(run.Errors[0].contains(QStringLiteral("before its first measurement is complete")))
        << run.Errors[0].toStdString();
}

// A channel code without a record layout ends the conversion with a
// message; the measurements before stay.
TEST_F(ActivityG2Test, ChannelCodeWithoutLayoutStopsWithAMessage)
{
    TGenDumpSpec spec = Spec(TavikTarvoHrtActNr, 0);
    spec.Intervals[0].Selection = 9;
    spec.Records = {TGenRecord::ActivityG2(Samples(0, 4), Summary(0), -1), HeartGroup(), HeartGroup()};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAT").size(), 1);
    ASSERT_EQ(run.Messages.size(), 1);
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral("from line 46 on"))) << run.Messages[0].toStdString();
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral("channel code 9"))) << run.Messages[0].toStdString();
    EXPECT_TRUE(run.Messages[0].contains(
        QStringLiteral("whose channel code 9 has no record layout; the conversion ends after measurement")))
        << run.Messages[0].toStdString();
}

// ---------------------------------------------------------------- type 34

std::array<uint16_t, 3> Axis34(int AMeas)
{
    return {static_cast<uint16_t>((AMeas * 7) % 300), static_cast<uint16_t>((AMeas * 5) % 200),
            static_cast<uint16_t>(800 + (AMeas * 13) % 400)};
}
uint16_t Temp34(int AMeas) { return static_cast<uint16_t>(1000 + (AMeas * 3) % 2000); }

// The activity recorder (type 34), 20 s interval with the secondary
// selection and secondary count 3: short records of three axis frames and
// long records of two frames and a block alternate; the 2186th secondary
// record is a full record with 15 more frames. 42999 bytes, 6616
// measurements: past the dump's byte 32768.
TEST_F(ActivityG2Test, SecondaryAndFullRecordsOfType34)
{
    TGenDumpSpec spec = Spec(TavikKestoActivityNr, 0);
    spec.Intervals[0].Seconds = 20;
    spec.Intervals[0].SecondaryOn = true;
    spec.Intervals[0].Selection = 4;  // secondary only
    spec.Intervals[0].SecondaryCount = 3;
    int meas = 1;
    const auto axis = [](int m) {
        const auto a = Axis34(m);
        return TGenRecord::Axis(a[0], a[1], a[2]);
    };
    spec.Records = {axis(1), TGenRecord::TempPair(Temp34(1), 0)};
    for (int cycle = 1; cycle <= 1100; ++cycle) {
        const int shortLast = meas + 3;
        for (int k = 0; k < 3; ++k)
            spec.Records.push_back(axis(++meas));
        const bool full = cycle == 1093;
        std::vector<std::array<uint16_t, 3>> frames;
        for (int k = 0; k < (full ? 17 : 2); ++k)
            frames.push_back(Axis34(++meas));
        const int block = ++meas;
        const int owner = full ? shortLast + 15 : shortLast;
        for (const TGenRecord& r :
             gendump::ActivitySecondaryRecord(frames, Axis34(block), Temp34(owner), Temp34(block)))
            spec.Records.push_back(r);
    }
    ASSERT_EQ(meas, 6616);
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    ExpectRows(run, "activity_34", {"DAT", "DAB", "TNR", "ACC", "ACT", "A90", "DAC"});
}

// The record layouts of type 34 by interval: which measurements carry a
// temperature (T) and which an acceleration sample (E).
struct TLayout34Case {
    const char* Name;
    bool SecondaryOn;
    uint8_t Selection;
    uint8_t SecondaryCount;
    std::vector<TGenRecord> Records;  // after the first record
    QStringList Shapes;               // of the DAT rows after the first
};

class Layouts34 : public ActivityG2Test, public ::testing::WithParamInterface<TLayout34Case> {};

TEST_P(Layouts34, RowsFollowTheRecordLayout)
{
    const TLayout34Case& c = GetParam();
    TGenDumpSpec spec = Spec(TavikKestoActivityNr, 0);
    spec.Intervals[0].SecondaryOn = c.SecondaryOn;
    spec.Intervals[0].Selection = c.Selection;
    spec.Intervals[0].SecondaryCount = c.SecondaryCount;
    spec.Records = {TGenRecord::Axis(0, 0, 1000), TGenRecord::TempPair(1500, 0)};
    spec.Records.insert(spec.Records.end(), c.Records.begin(), c.Records.end());
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    QStringList shapes;
    for (const QString& row : run.Rows("DAT").mid(1)) {
        const QStringList f = row.split(QLatin1Char('\t'));
        shapes << QString::fromLatin1(f.value(2) != QLatin1String("____") ? "T" : "-") +
                      QString::fromLatin1(f.size() > 5 && f.value(5) != QLatin1String("____") ? "E" : "-");
    }
    EXPECT_EQ(shapes, c.Shapes);
}

TGenRecord A() { return TGenRecord::Axis(10, 20, 990); }
TGenRecord Pair() { return TGenRecord::TempPair(1600, 1610); }

INSTANTIATE_TEST_SUITE_P(
    Kind22, Layouts34,
    ::testing::Values(
        // Without alternation: double blocks, two measurements each.
        TLayout34Case{"DoubleBlocks", false, 0, 0, {A(), A(), Pair(), A(), A(), Pair()}, {"TE", "TE", "TE", "TE"}},
        // Primary, count 5: two pairs and a block (15 bytes).
        TLayout34Case{"PrimaryCount5", true, 1, 5, {Pair(), Pair(), A(), Pair()}, {"T-", "T-", "T-", "T-", "T-", "TE"}},
        // Primary, count 4: one pair and a block (12 bytes).
        TLayout34Case{"PrimaryCount4", true, 1, 4, {Pair(), A(), Pair()}, {"T-", "T-", "T-", "TE"}},
        // Primary, count 0: pairs only.
        TLayout34Case{"PrimaryCount0", true, 1, 0, {Pair()}, {"T-", "T-"}},
        // Secondary, count 3: a short record and a long one whose T1 goes
        // to the short record's last measurement.
        TLayout34Case{"SecondaryCount3", true, 4, 3, {A(), A(), A(), A(), A(), A(), Pair()},
                      {"-E", "-E", "TE", "-E", "-E", "TE"}},
        // Secondary, count 0: one axis frame per record, no temperature.
        TLayout34Case{"SecondaryCount0", true, 4, 0, {A(), A()}, {"-E", "-E"}}),
    [](const ::testing::TestParamInfo<TLayout34Case>& AInfo) { return std::string(AInfo.param.Name); });

// An interval whose records hold two halves of n samples (here 2): one time
// stamp for the four frames, the pair's temperatures on each half's last
// sample.
TEST_F(ActivityG2Test, Type34MultiSampleRecord)
{
    ActSampleCounts()[0] = 2;
    TGenDumpSpec spec = Spec(TavikKestoActivityNr, 0);
    spec.Records = {TGenRecord::Axis(0, 0, 1000), TGenRecord::TempPair(1500, 0), A(), A(), A(), A(), Pair()};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
    const QStringList dab = run.Rows("DAB");
    ASSERT_EQ(dab.size(), 5);
    const QStringList expected = {
        QStringLiteral("2\t01.03.2026 12:01:00\t____\t4106\t4116\t5086"),
        QStringLiteral("3\t01.03.2026 12:01:00\t1600\t4106\t4116\t5086"),
        QStringLiteral("4\t01.03.2026 12:01:00\t____\t4106\t4116\t5086"),
        QStringLiteral("5\t01.03.2026 12:01:00\t1610\t4106\t4116\t5086"),
    };
    EXPECT_EQ(dab.mid(1), expected);
}

// A type-34 record cut short keeps the measurements before it and says
// where the dump ends.
TEST_F(ActivityG2Test, Type34RecordCutShort)
{
    TGenDumpSpec spec = Spec(TavikKestoActivityNr, 0);
    spec.Records = {TGenRecord::Axis(0, 0, 1000), TGenRecord::TempPair(1500, 0), A(), A(), TGenRecord::Raw({1, 2})};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Rows("DAT").size(), 1);
    ASSERT_GE(run.Messages.size(), 1);
    EXPECT_TRUE(run.Messages[0].contains(QStringLiteral("ends at line 23 inside the double block of measurement 2")))
        << run.Messages[0].toStdString();
}

}  // namespace

// ---------------------------------------------------------------- the pass's worker

// The samples are converted and the rows added on threads of the pass while
// the records are read. A failure there still stops the conversion with its
// message and keeps nothing; a cancel ends it without leftovers.
TEST_F(ActivityG2Test, AFailureOrCancelWhileSamplesAreConvertedKeepsNothing)
{
    TGenDumpSpec spec = Spec(TavikTarvoActNr, 0x80 | 4);
    spec.Records.push_back(TGenRecord::ActivityG2(Samples(0, 4), Summary(0), 1500));
    for (int r = 1; r <= 1200; ++r)
        spec.Records.push_back(TGenRecord::ActivityG2(Samples(r, 30), Summary(r), 1500 + r % 100));
    struct {
        const char* Name;
        bool AngleFileBlocked;
        int CancelAt;
    } const cases[] = {
        {"the .A90 file cannot be made", true, 0},
        {"cancelled at measurement 1000", false, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TConversionRun run;
        run.ExpectRaise = c.AngleFileBlocked;
        run.CancelAtProgress = c.CancelAt;
        // A folder where the angle file's temporary file would go.
        if (c.AngleFileBlocked)
            run.BeforeConvert = [&run] { ASSERT_TRUE(QDir().mkpath(run.Path(QStringLiteral("A90")) + ".part")); };
        run.Run(spec);
        EXPECT_FALSE(run.Converted);
        if (c.AngleFileBlocked)
            EXPECT_TRUE(run.Raised.contains(QStringLiteral("tilt angle file"))) << run.Raised.toStdString();
        else
            EXPECT_TRUE(run.Raised.isEmpty()) << run.Raised.toStdString();
        const QStringList left = QDir(run.Dir).entryList(QDir::Files);
        for (const QString& name : left)
            EXPECT_TRUE(name.endsWith(QStringLiteral(".DAD")) || name.endsWith(QStringLiteral(".MID")) ||
                        name.endsWith(QStringLiteral(".RID")))
                << name.toStdString();
    }
}

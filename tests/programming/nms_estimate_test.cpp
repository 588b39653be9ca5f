#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"
#include "foundation/text_codec.h"
#include "link/identity_flags.h"
#include "programming/battery_estimate.h"
#include "programming/nms_estimate.h"
#include "programming/settings_report.h"
#include "recorded_boxes.h"
#include "test_support.h"

namespace {

// Golden lines: "{block}" stands for the measurement-settings block (its
// own tests check it) and matches every line up to the two golden lines
// that follow it.
void ExpectLines(const QStringList& actual, const char* golden, const QString& dir = QString())
{
    QString text = DecodeWindows1252(ReadAll(FixturePath(QStringLiteral("programming/") + QLatin1String(golden))));
    QStringList expected = text.split(QStringLiteral("\r\n"));
    if (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    QStringList a = actual;
    if (!dir.isEmpty())
        for (QString& line : a)
            line.replace(dir, QStringLiteral("@DIR@"));
    qsizetype i = 0;
    qsizetype j = 0;
    for (; j < expected.size(); ++j) {
        if (expected[j] == QStringLiteral("{block}")) {
            ASSERT_LT(j + 2, expected.size());
            while (i + 1 < a.size() && !(a[i] == expected[j + 1] && a[i + 1] == expected[j + 2]))
                ++i;
            continue;
        }
        ASSERT_LT(i, a.size()) << golden << ": missing line " << j + 1 << ": " << expected[j].toStdString();
        EXPECT_EQ(a[i].toStdString(), expected[j].toStdString()) << golden << " line " << j + 1;
        ++i;
    }
    EXPECT_EQ(i, a.size()) << golden << ": extra lines";
}

QStringList FileLines(const QString& path)
{
    QStringList lines = DecodeWindows1252(ReadAll(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TCalcInterval Row(uint8_t kind, int32_t count, uint8_t secCount, int32_t seconds, uint16_t hmsSum)
{
    TCalcInterval r;
    r.Kind = kind;
    r.Count = count;
    r.SecCount = secCount;
    r.Seconds = seconds;
    r.HmsSum = hmsSum;
    return r;
}

constexpr double Second = 1.0 / 86400.0;

class NmsEstimateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        SetMessageBoxPresenter(&presenter);
        savedName = QCoreApplication::applicationName();
        savedVersion = QCoreApplication::applicationVersion();
        savedFolder = ProgramFolder();
        QCoreApplication::setApplicationName(QStringLiteral("Orbanel"));
        QCoreApplication::setApplicationVersion(QStringLiteral("6.41"));
        dir = MakeTempDir(QStringLiteral("nms"));
        SetProgramFolder(dir);
        QDir(dir).mkpath(QStringLiteral("NMS"));
        DatFormatOptions().DecimalPointMode = 1;  // "." in the reports
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationName(savedName);
        QCoreApplication::setApplicationVersion(savedVersion);
        SetProgramFolder(savedFolder);
        SetMessageBoxPresenter(nullptr);
        SetClockOverride({});
        ResetGlobals();
    }

    // A type chosen without a recorder, the memory size of the calculation
    // parameters, a sequence of ARow in all 14 slots from AStart.
    static void Define(TLoggerType type, uint8_t version, const TCalcInterval& ARow, int32_t memory, TDateTime start)
    {
        TCurrentLogger& logger = CurrentLogger();
        logger.SetTypeNr(type);
        SetRecordVersion(version);
        RIDImage() = TRegisterImage(LoggerTypeTable[type].MaxInd);
        logger.RecorderNotSelected = true;
        logger.RecorderName.clear();
        SelectedMemorySize() = memory;
        TCalcIntervalTable& table = CalcIntervalTable();
        table.Sequence.fill(1);
        table.Rows[0] = ARow;
        SetupBatteryCalcForRecorder(start, TBatteryCalcConditions{});
    }
    // A recorder that is selected but not connected, estimated with a full
    // battery ("use 100% Batt.").
    static void DefineRecorder(TLoggerType type, uint8_t version, const TCalcInterval& ARow)
    {
        TCurrentLogger& logger = CurrentLogger();
        logger.SetTypeNr(type);
        SetRecordVersion(version);
        RIDImage() = TRegisterImage(LoggerTypeTable[type].MaxInd);
        logger.RecorderNotSelected = false;
        logger.RecorderName = QStringLiteral("R0001");
        TCalcIntervalTable& table = CalcIntervalTable();
        table.Sequence.fill(1);
        table.Rows[0] = ARow;
        TBatteryCalcConditions conditions;
        conditions.Batt100 = true;
        SetupBatteryCalcForRecorder(Now(), conditions);
    }
    static void Run() { CalculateNmsUsage(CalcIntervalTable().Rows); }

    // Type 9, one-minute interval of 5 measurements in every slot, 600
    // bytes of memory: 6 bytes per measurement fill it after 99 steps.
    static void PitchAndRoll(double ADaysAhead)
    {
        NewSequenceRecord().CalculatorDays = 0;
        Define(TavikPRNr, 1, Row(0, 5, 0, 60, 1), 600, Now() + ADaysAhead);
        Run();
    }

    TRecordedBoxes presenter;
    QString dir;
    QString savedName;
    QString savedVersion;
    QString savedFolder;
};

// The charge from now to the start (sleep and a wake-up a minute) comes off
// the battery before the first step, in the past as in the future:
// type 9 draws (0.411 + 1.0) per hour and 0.002 per wake-up (single
// precision): 36.744 a day.
TEST_F(NmsEstimateTest, ChargeBeforeTheStart)
{
    struct Case {
        double days;
        int32_t bel;
    } cases[] = {{0, 153000}, {1, 152963}, {-1, 152963}, {100, 149326}, {3400, 28070}};
    for (const Case& c : cases) {
        PitchAndRoll(c.days);
        EXPECT_EQ(BatteryCalcSettings().BEL, c.bel) << c.days;
        EXPECT_EQ(BatteryCalcSettings().BEL_Ini, 153000) << c.days;
    }
}

// A two-channel Tarvo row of kind 1 takes pairs of primary measurements and
// one step with both kinds when the counter meets SecCount; an even SecCount
// is passed over and no secondary is taken. The first interval end shows
// where the counters stand.
TEST_F(NmsEstimateTest, TarvoPrimarySecondarySteps)
{
    struct Case {
        uint8_t kind;
        uint8_t secCount;
        int measurements;  // time of the interval end, in periods
        int32_t total;
        int32_t part1;
        int32_t part2;
    } cases[] = {
        {1, 3, 11, 12, 12, 4},  // steps end at 2, 3, 5, 6, 8, 9, 11
        {1, 2, 10, 11, 11, 1},  // 2, 4, 6, 8, 10: never a secondary
        {2, 3, 11, 12, 4, 12},
        {0, 0, 10, 11, 11, 11},
    };
    for (const Case& c : cases) {
        DefineRecorder(TavikTarvoNr, 12, Row(c.kind, 10, c.secCount, 60, 1));
        const TDateTime start = BatteryCalcSettings().SDT;
        Run();
        const TNmsCalcRow& row = NmsCalcResult().Rows[0];
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " sec " << int(c.secCount));
        EXPECT_NEAR(row.Time, start + c.measurements * 60 * Second, 0.5 * Second);
        EXPECT_EQ(row.Total, c.total);
        EXPECT_EQ(row.Part1, c.part1);
        EXPECT_EQ(row.Part2, c.part2);
        EXPECT_EQ(row.Slot, 1);
        EXPECT_EQ(row.Interval, 1);
    }
}

// Continuous heart rate at 100 Hz for 60 s: 6000 records of 1.25 bytes
// and 5 bytes more; the charge of the block is 60 x 0.3777... plus
// 6000 / 256 x 0.0017944... plus 0.006 and the interval charge. The memory
// is sized so that it is full after the first continuous step.
TEST_F(NmsEstimateTest, ContinuousHeartBlock)
{
    NewSequenceRecord().HeartFilterNumber = 2;  // 100 Hz in the first table
    ContinuousInterval() = 60;
    TCalcInterval row = Row(0, 1000, 0, 60, 1);
    row.Settings.ContinuousMeasurement = true;
    const int32_t memory = 3 + 6000 * 5 / 4 + 5;  // first block B0 + B1, then the block
    Define(TavikQuelpHRTNr, 1, row, memory, Now());
    Run();

    const TRec& r = LoggerTypeTable[TavikQuelpHRTNr];
    const double u = (double(r.ADecay) + double(r.ASleep)) * 60 / 3600 + double(r.AWake) * 1;
    const double q0 = double(9.0f) / 1000;
    const double q1 = double(182.0f) / 1000 * 8;  // 800 / 100 Hz
    const double q4 = double(119.0f) / 1000;
    const double q7 = double(1573.0f) / 1000;
    const double first = u + q0 + q1 + q7 + q4;
    const double block = 60 * 0.377777777777778 + 6000.0 / 256 * 0.00179444444444444 + 0.006 + u;

    const TNmsCalcResult& result = NmsCalcResult();
    ASSERT_TRUE(result.MemoryFull);
    EXPECT_FALSE(result.BatteryOut);
    EXPECT_EQ(result.MemoryFullCounts.Part4, 6000);
    EXPECT_EQ(result.MemoryFullCounts.Total, 2);
    EXPECT_NEAR(result.MemoryFullCounts.ChargeUsed, first + block, 1e-9);
    EXPECT_NEAR(result.MemoryFullTime, BatteryCalcSettings().SDT + 60 * Second, 0.5 * Second);
    // The weekly use comes from the memory-full event (0 days 0 hours).
    EXPECT_NEAR(NmsWeeklyBatteryUse(), first + block, 1e-9);
}

// Bursts and activity buffers, each run until a memory sized for a few
// steps is full. Type 27 with a 5-measurement burst: each step stores
// 5 x 4 bytes, counts 5 and costs u + Q2, and (no page count: SAR 0) Q6.
// Type 36 with activity index 8 (300 samples) and its buffer saved: 20
// bytes of records and 300 x 6 bytes of buffer, the activity charge
// 10.8333..., and 7 pages of the 1864 bytes counted since the start.
TEST_F(NmsEstimateTest, BurstAndActivitySteps)
{
    auto u = [](TLoggerType type) {
        const TRec& r = LoggerTypeTable[type];
        return (double(r.ADecay) + double(r.ASleep)) * 60 / 3600 + double(r.AWake);
    };
    auto q = [](float value) { return double(value) / 1000; };
    struct Case {
        TLoggerType type;
        uint8_t burstIndex;
        bool saveActBuffer;
        int32_t memory;
        int32_t total;
        int32_t part3;
        double charge;
    } cases[] = {
        {PelluneTDNr, 1, false, 104, 26, 0,
         u(PelluneTDNr) + q(45) + 5 * (u(PelluneTDNr) + q(992) + q(160))},
        {TavikTarvoActNr, 8, true, 1864, 2, 2,
         u(TavikTarvoActNr) + q(13) + 0.75 * q(1515) + q(720) + u(TavikTarvoActNr) + q(13) + q(720)
             + 10.833333333333334 + 7 * q(130)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        TCalcInterval row = Row(0, 1000, 0, 60, 1);
        row.Settings.BurstIndex = c.burstIndex;
        row.Settings.SaveActBuffer = c.saveActBuffer;
        Define(c.type, 2, row, c.memory, Now());
        Run();
        const TNmsCalcResult& result = NmsCalcResult();
        ASSERT_TRUE(result.MemoryFull);
        EXPECT_EQ(result.MemoryFullCounts.Total, c.total);
        EXPECT_EQ(result.MemoryFullCounts.Part3, c.part3);
        EXPECT_NEAR(result.MemoryFullCounts.ChargeUsed, c.charge, 1e-9);
    }
}

// One measurement an interval: every step ends an interval, and the table
// keeps the first four cycles of 14 slots (56 rows), the last one slot 14.
TEST_F(NmsEstimateTest, RowsOfTheFirstFourCycles)
{
    Define(TavikPRNr, 1, Row(0, 1, 0, 60, 1), 6000, Now());
    Run();
    const TNmsCalcResult& result = NmsCalcResult();
    ASSERT_TRUE(result.MemoryFull);
    EXPECT_EQ(result.MemoryFullCycle, 72);  // 999 steps: 71 cycles and 5 slots
    EXPECT_EQ(result.RowCount, 56);
    EXPECT_EQ(result.Rows[55].Slot, 14);
    EXPECT_EQ(result.Rows[55].Total, 57);
    EXPECT_EQ(result.Rows[14].Slot, 1);
}

// The satellite tag's experiment period is its release: after 30 days it
// has made 60 light, 180 status and 2160 bulk packages, and the charge left
// says how many it can send.
TEST_F(NmsEstimateTest, SatelliteTagRelease)
{
    NewSequenceRecord().CalculatorDays = 30;
    Define(PTHverixNr, 1, Row(0, 1000, 0, 3600, 1), 1000000, Now());
    Run();
    const TNmsExperimentPeriod& release = NmsExperimentPeriod();
    ASSERT_TRUE(release.Ended);
    EXPECT_NEAR(release.Time, BatteryCalcSettings().SDT + 30, 0.5 * Second);
    const QStringList lines = FileLines(NmsReportFileName());
    const qsizetype at = lines.indexOf(QStringLiteral("            Light packages created : 60"));
    ASSERT_GE(at, 0) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.value(at + 1), QStringLiteral("            Stat packages created  : 180"));
    EXPECT_EQ(lines.value(at + 2), QStringLiteral("            Bulk packages created  : 2160"));
    const qint64 transmittable = qRound64(release.Counts.ChargeLeft / 803.468);
    EXPECT_EQ(lines.value(at + 3), QStringLiteral("            Transmittable packages : ") + QString::number(transmittable));
    // The heading, then total, battery used and remaining, memory left.
    EXPECT_TRUE(lines.value(at - 5).startsWith(QStringLiteral("\tTag popped up after 30 days. Date : ")));
}

// The Fenno recorder's sleep charge per hour grows with its temperature.
TEST_F(NmsEstimateTest, FennoTemperatureRanges)
{
    CurrentLogger().SetTypeNr(TavikFennoNr);
    const TRec& r = LoggerTypeTable[TavikFennoNr];
    const double decay = double(r.ADecay);
    const double wake = double(r.AWake) * 3;
    struct Case {
        int32_t t;
        double perHour;
    } cases[] = {{24, decay + double(r.ASleep)}, {25, decay + 10.0}, {100, decay + 14.8}, {101, decay + 16.444}};
    for (const Case& c : cases) {
        FennoTemperature() = c.t;
        EXPECT_NEAR(NmsIntervalCharge(Row(0, 1, 0, 7200, 3)), c.perHour * 2 + wake, 1e-9) << c.t;
    }
}

// The Rimolog monitor is refused with the estimate's error box; its report
// file is left empty.
TEST_F(NmsEstimateTest, UnsupportedTypeLeavesAnEmptyReport)
{
    NewSequenceRecord().CalculatorDays = 0;
    Define(ltRimolog, 1, Row(0, 5, 0, 60, 1), 600, Now());
    Run();
    ASSERT_EQ(presenter.Shown.size(), 1);
    EXPECT_EQ(presenter.Shown[0], QStringLiteral("Batt. calc. Error|This is not supported in battery "
                                                 "calculation\rTerminating battery calculation"));
    const QString file = NmsReportFileName();
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

// Activity rows the recorder cannot run (a burst index outside the list, a
// kind that takes no measurement) end the estimate with a message instead
// of dividing by zero or turning for ever.
TEST_F(NmsEstimateTest, ActivityRowsThatCannotRun)
{
    struct Case {
        uint8_t kind;
        uint8_t burstIndex;
    } cases[] = {{0, 200}, {2, 1}};
    for (const Case& c : cases) {
        presenter.Shown.clear();
        TCalcInterval row = Row(c.kind, 10, 0, 60, 1);
        row.Settings.BurstIndex = c.burstIndex;
        Define(TavikTarvoActNr, 2, row, 100000, Now());
        Run();
        ASSERT_EQ(presenter.Shown.size(), 1) << int(c.kind);
        EXPECT_TRUE(presenter.Shown[0].startsWith(QStringLiteral("Batt. calc. Error|"))) << int(c.kind);
        EXPECT_FALSE(NmsCalcResult().MemoryFull);
    }
}

// The whole report: cycle table over two cycles, the memory-full block and
// the experiment period (0 days: after the first step). The settings image
// the program keeps is not touched by the report's encoding.
TEST_F(NmsEstimateTest, ReportGolden)
{
    TRegisterImage& image = ParameterImage();
    image = TRegisterImage(575);
    image[100] = 0x5A;
    const TRegisterImage before = image;

    PitchAndRoll(100);

    EXPECT_EQ(ParameterImage(), before);
    EXPECT_TRUE(presenter.Shown.isEmpty()) << presenter.Shown.join(QLatin1Char('\n')).toStdString();
    const TNmsCalcResult& result = NmsCalcResult();
    EXPECT_TRUE(result.MemoryFull);
    EXPECT_FALSE(result.BatteryOut);
    EXPECT_EQ(result.RowCount, 19);
    EXPECT_NEAR(NmsWeeklyBatteryUse(), result.MemoryFullCounts.ChargeUsed * 168, 1e-9);
    ExpectLines(FileLines(NmsReportFileName()), "nms_tavik_pr.NMS", dir);
}

// The definition report body of the same estimate; the battery warnings
// come only while the recorder's report (not the ".MDT") is written.
TEST_F(NmsEstimateTest, DefinitionReportBody)
{
    SnmsSequenceNumber() = 17;
    MultipleIntervals() = true;
    TRegisterImage image(575);
    image[18] = 23;  // start 23.06.2026 14:05:09
    image[19] = 6;
    image[20] = 26;
    image[21] = 9;
    image[22] = 5;
    image[23] = 14;

    struct Case {
        double days;
        const char* file;
        const char* box;
    } cases[] = {
        {100, "17X.RDT", "Battery warning|This logger is more than 5 years old and battery estimation has become unreliable"},
        {100, "17x.mdt", nullptr},
        {3400, "17X.RDT", "Low battery|Warning the logger has  18.3% battery life left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PitchAndRoll(c.days);
        presenter.Shown.clear();
        QStringList lines;
        WriteSettingsReportBody(lines, QLatin1String(c.file), CalcIntervalTable().Rows, image, image.Size());
        if (c.box) {
            ASSERT_EQ(presenter.Shown.size(), 1);
            EXPECT_EQ(presenter.Shown[0], QLatin1String(c.box));
        } else {
            EXPECT_TRUE(presenter.Shown.isEmpty());
        }
        if (c.days == 100 && QLatin1String(c.file) == QLatin1String("17X.RDT"))
            ExpectLines(lines, "rdt_tavik_pr.RDT");
    }
}

}  // namespace

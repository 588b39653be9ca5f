// The GPS recorder's converter: its schedule (GPS rows, every N-th reading,
// the extra minute of an LG series), its clock, its .DAC echo and page
// ends, its unit handling, its error boxes, and one dump end to end through
// the retrieval's entry against golden files worked out by
// tests/fixtures/conversion/e2e/make_gps_goldens.py.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "conversion/conversion_reporter.h"
#include "conversion/conversion_utils.h"
#include "conversion/reconversion_settings.h"
#include "conversion_run.h"
#include "decoders/gps/gps_converter.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/out_of_range.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenInterval;
using gendump::TGenRecord;

namespace {

class TRecordingReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString& ACaption, const QString& AText) override { Messages << ACaption + ": " + AText; }
    void Error(const QString& ACaption, const QString& AText) override { Errors << ACaption + ": " + AText; }
    QStringList Messages, Errors;
};

class GpsConverterTest : public ConversionRunTest {
protected:

    // A GPS recorder of firmware 12 (small memory pages, no measurement of
    // its own after a receive code) whose first measurement is at 12:00:00
    // on 1 March 2026.
    static TGenDumpSpec Spec(std::vector<TGenInterval> AIntervals, std::vector<uint8_t> ASequence = {})
    {
        TGenDumpSpec spec = BaseSpec(TavikGPSNr, 12);
        spec.Intervals = std::move(AIntervals);
        spec.Sequence = std::move(ASequence);
        return spec;
    }
    static TGenInterval Row(uint32_t ASeconds, uint16_t ACount, uint8_t AGpsCount = 0, bool AGpsRow = false)
    {
        TGenInterval r;
        r.Seconds = ASeconds;
        r.Count = ACount;
        r.SecondaryCount = AGpsCount;
        r.SecondaryOn = AGpsRow;
        return r;
    }
    static TGenRecord Group(uint16_t ATemp = 1000, uint16_t APress = 200) { return TGenRecord::Primary(ATemp, APress); }
    static TGenRecord Codes(std::vector<uint8_t> AMarkers) { return TGenRecord::Raw(std::move(AMarkers)); }

    // Before the conversion the run's dump keeps its first ALines lines and
    // then APart, a last line without its line end.
    static void CutDump(TConversionRun& ARun, int ALines, const QByteArray& APart)
    {
        ARun.BeforeConvert = [&ARun, ALines, APart] {
            QFile dump(ARun.Path(QStringLiteral("DAD")));
            ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = dump.readAll().split('\n');
            dump.close();
            ASSERT_TRUE(dump.open(QIODevice::WriteOnly | QIODevice::Truncate));
            for (int i = 0; i < ALines; ++i)
                dump.write(lines[i] + '\n');
            dump.write(APart);
        };
    }

    // The date-time column of the .DAT rows.
    static QStringList Times(const TConversionRun& ARun)
    {
        QStringList times;
        for (const QString& row : ARun.Rows(QStringLiteral("DAT")))
            times << row.section(QLatin1Char('\t'), 0, 1);
        return times;
    }
};

TEST(GpsConverterChoice, OnlyTheGpsRecorderFromFirmware10HasItsOwnConverter)
{
    const struct {
        int Type, Version;
        TRecorderConverter Expected;
    } cases[] = {
        {TavikGPSNr, 9, TRecorderConverter::Engine},
        {TavikGPSNr, 10, TRecorderConverter::Gps},
        {TavikGPSNr, 17, TRecorderConverter::Gps},
        {TavikKestoNr, 12, TRecorderConverter::Engine},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConverterForRecorder(c.Type, c.Version), c.Expected) << c.Type << " fw " << c.Version;
}

TEST(GpsClock, CarriesThroughMinutesDaysMonthsAndYears)
{
    const struct {
        TGpsClock From;
        double Seconds;
        const char* Date;
        const char* Time;
    } cases[] = {
        {{0, 0, 0, 28, 2, 24}, 86400, "29.02.24", "00:00:00"},       // leap year
        {{0, 0, 0, 28, 2, 26}, 86400, "01.03.26", "00:00:00"},
        {{30, 59, 23, 31, 12, 26}, 86400, "01.01.27", "23:59:30"},  // year end
        {{30, 59, 23, 31, 12, 26}, 30, "01.01.27", "00:00:00"},     // every carry at once
        {{0, 0, 12, 31, 12, 99}, 86400, "01.01.00", "12:00:00"},    // the two-digit year wraps
        {{0, 0, 0, 30, 1, 26}, 3 * 86400 + 3661.9, "02.02.26", "01:01:01"},
    };
    for (const auto& c : cases) {
        TGpsClock clock = c.From;
        clock.Advance(c.Seconds);
        EXPECT_EQ(clock.DateText(QLatin1Char('.'), false), QLatin1String(c.Date)) << c.Date;
        EXPECT_EQ(clock.TimeText(QLatin1Char(':')), QLatin1String(c.Time)) << c.Date;
    }
    TGpsClock clock{5, 4, 3, 2, 1, 26};
    EXPECT_EQ(clock.DateText(QLatin1Char('/'), true), QStringLiteral("01/02/26"));
}

TEST_F(GpsConverterTest, OneGroupIsOneRowAtTheStartAfterTheDelay)
{
    TGenDumpSpec spec = Spec({Row(60, 100)});
    spec.StartDelaySeconds = 5400;
    spec.Records = {Group(1000, 200)};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(run.Rows(QStringLiteral("DAT")), QStringList{QStringLiteral("1\t01.03.26 12:00:00\t5.000\t10.00")});
    EXPECT_EQ(run.Rows(QStringLiteral("DAB")), QStringList{QStringLiteral("1\t01.03.26 12:00:00\t1000\t200")});
    EXPECT_EQ(GpsCounters().GpsTdMeasurementCount, 1);
    EXPECT_FALSE(QFileInfo::exists(run.Path(QStringLiteral("DAT.part"))));
}

TEST_F(GpsConverterTest, AReconversionRangeWritesItsRowsAndCountsEveryMeasurement)
{
    TGenDumpSpec spec = Spec({Row(60, 1000)});
    for (int k = 0; k < 300; ++k)
        spec.Records.push_back(Group(1000 + k, 200));
    UseMidIntervals() = true;
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 100;
    ConvertToMeasurement() = 200;
    ReconvertStartDate() = EncodeDateTime(2026, 3, 1, 0, 0, 0, 0);
    ReconvertStartTime() = 0.5;
    TConversionRun run;
    run.Reconvert = true;
    run.Run(spec);
    ASSERT_TRUE(run.Converted);
    const QStringList rows = run.Rows(QStringLiteral("DAT"));
    ASSERT_EQ(rows.size(), 101);
    EXPECT_EQ(rows.first(), QStringLiteral("100\t01.03.26 13:39:00\t5.990\t10.00"));
    EXPECT_EQ(rows.last(), QStringLiteral("200\t01.03.26 15:19:00\t6.990\t10.00"));
    EXPECT_EQ(GpsCounters().GpsTdMeasurementCount, 200);
    EXPECT_TRUE(run.Lines(QStringLiteral("DAT")).contains(QStringLiteral("#11\tReconvertion:\t1")));
}

TEST_F(GpsConverterTest, TheDacHoldsNineGroupsOrTwentySevenSinglesALine)
{
    const QString group = QStringLiteral("    232 200   3");  // temperature 1000, pressure 200
    const QString zero = QStringLiteral("   0");
    const QString three = zero + zero + zero + QStringLiteral("    ");
    const struct {
        const char* Name;
        TGenDumpSpec Spec;
        QStringList Lines;
    } cases[] = {
        {"groups", [&] {
             TGenDumpSpec s = Spec({Row(60, 100)});
             s.Records.assign(10, Group());
             return s;
         }(),
         {QStringLiteral("     1") + group.repeated(9), QStringLiteral("    10") + group}},
        // A GPS row: every slot reads a line code; 0 is no reading at all.
        {"singles", [&] {
             TGenDumpSpec s = Spec({Row(60, 100, 0, true)});
             s.Records = {Group()};
             for (int k = 0; k < 30; ++k)
                 s.Records.push_back(Codes({0}));
             return s;
         }(),
         {QStringLiteral("     1") + group + zero + zero + QStringLiteral("    ") + three.repeated(7) + zero + zero + zero,
          QStringLiteral("    28") + zero + zero + zero + QStringLiteral("    ") + zero}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TConversionRun run;
        run.Run(c.Spec);
        ASSERT_TRUE(run.Converted);
        QStringList expected{QStringLiteral("------------  1  -----------------------------------")};
        expected << c.Lines;
        EXPECT_EQ(run.Lines(QStringLiteral("DAC")), expected);
    }
}

TEST_F(GpsConverterTest, ARowWithGpsCountThreeReadsARecordAfterItsThirdAndEveryLaterMeasurement)
{
    TGenDumpSpec spec = Spec({Row(60, 100, 3)});
    spec.Records = {Group(), Group(), Group(), Group(), Codes({0}), Group(), Codes({1}), Group(), Codes({0})};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted);
    EXPECT_EQ(GpsCounters().GpsAttemptCount, 3);
    EXPECT_EQ(GpsCounters().GpsSoundDetectionCount, 1);
    EXPECT_EQ(GpsCounters().GpsTdMeasurementCount, 6);
    // The first measurement does not count against the row: measurements
    // 2, 3 and 4 are its first three.
    QStringList recordLines;
    for (const QString& line : run.Lines(QStringLiteral("GPS")))
        if (line.startsWith(QStringLiteral("    ")))
            recordLines << line.left(11);
    EXPECT_EQ(recordLines, (QStringList{QStringLiteral("    4\t    1"), QStringLiteral("    5\t    2"),
                                        QStringLiteral("    6\t    3")}));
}

TEST_F(GpsConverterTest, AnLgSeriesInAOneMinuteRowTakesAMinuteAndAMeasurementOfTheRow)
{
    // Row 1: four one-minute measurements, a record after each; row 2 follows.
    TGenDumpSpec spec = Spec({Row(60, 4, 1), Row(10, 100)}, {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2});
    spec.Records = {Group(), Group(), Codes({2, 12}), Group(), Codes({0}), Group(), Codes({0}), Group()};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted);
    EXPECT_EQ(Times(run), (QStringList{QStringLiteral("1\t01.03.26 12:00:00"), QStringLiteral("2\t01.03.26 12:01:00"),
                                       QStringLiteral("3\t01.03.26 12:03:00"), QStringLiteral("4\t01.03.26 12:04:00"),
                                       QStringLiteral("5\t01.03.26 12:04:10")}));
}

// A GPS row with a secondary series: a good receive code is followed by the
// slot's half-minute measurement and the series, after which the clock goes
// back to the slot.
TEST_F(GpsConverterTest, AGoodCodeInAGpsRowRunsTheSecondarySeries)
{
    TGenInterval gpsRow = Row(600, 100, 1, true);
    gpsRow.SecondaryPrimary = true;  // the secondary series bit
    TGenDumpSpec spec = Spec({gpsRow});
    // Two measurements 30 s apart.
    spec.MidRegisters = {{170, 2}, {171, 0}, {166, 0}, {168, 0}, {169, 30}};
    spec.Records = {Group(1000), Codes({21, 200, 100, 0x81, 0x03, 0x81, 0x05, 0, 10, 105}),
                    Group(1010), Group(1020), Group(1030), Codes({0}), Group(1040)};
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted);
    EXPECT_EQ(Times(run), (QStringList{QStringLiteral("1\t01.03.26 12:00:00"), QStringLiteral("2\t01.03.26 12:10:30"),
                                       QStringLiteral("3\t01.03.26 12:10:30"), QStringLiteral("4\t01.03.26 12:11:00"),
                                       QStringLiteral("5\t01.03.26 12:20:00")}));
    EXPECT_EQ(GpsCounters().GpsHgCodeCount, 1);
    EXPECT_EQ(GpsCounters().GpsGoodLcCount, 1);
    EXPECT_EQ(GpsCounters().GpsReadPositionCount, 1);
    EXPECT_EQ(run.Rows(QStringLiteral("POS")).size(), 2);  // the head and the record's line
}

TEST_F(GpsConverterTest, FathomsAreTestedAsMetresBeforeTheyAreDivided)
{
    PressureUnits().FType = eFthm;
    PressureUnits().FDecimals = 3;
    PressureUvLimits() = {0, 10};
    UvCorrectionMode() = 2;
    SeawaterDensityOn() = false;
    TGenDumpSpec spec = Spec({Row(60, 100)});
    spec.Records = {Group(1000, 30)};  // 1.5 bar, 15.296 m, 8.364 fathoms
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted);
    EXPECT_EQ(run.Rows(QStringLiteral("DAT")), QStringList{QStringLiteral("1\t01.03.26 12:00:00\t5.000\t5.468")});
    EXPECT_TRUE(run.Lines(QStringLiteral("OOR"))
                    .contains(QStringLiteral("\t1\t01.03.26 12:00:00\tPress\t15.296\tUV-max  \t5.468")));
    EXPECT_EQ(GpsPressureOOR().UV.Sum, 1);
    EXPECT_TRUE(run.Lines(QStringLiteral("DAT")).contains(QStringLiteral("#10\tChannel 2:\tDepth(fthm)\tDepth(fthm)\t3\t2")));
}

TEST_F(GpsConverterTest, CorruptCalibrationStopsWithTheBoxOfItsImage)
{
    const TRec& rec = LoggerTypeTable[TavikGPSNr];
    const QString restore = QStringLiteral(
        "The Pressure or Temp.Ref. calibration constants are corrupted\rPlease use your RBD file to\rrestore the "
        "original constants");
    const struct {
        uint8_t Source;
        int Address;
        QString Error;
    } cases[] = {
        {0, rec.TCA, QStringLiteral("Conversion Error: The calibration constants in the MID file\rare erronous. "
                                    "Terminating conversion")},
        {0, rec.PCA, QStringLiteral("Error in MID: ") + restore},
        {1, rec.TCA, QStringLiteral("Conversion Error: The calibration constants in the RID file\rare erronous. "
                                    "Terminating conversion")},
        {1, rec.PTCA, QStringLiteral("Error in RID: ") + restore},
        {2, rec.PCA, QStringLiteral("Conversion Error: The calibration constants in the RBD file\rare erronous. "
                                    "Terminating conversion")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Error.toStdString());
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        TGenDumpSpec spec = Spec({Row(60, 100)});
        spec.Records = {Group()};
        // The first constant made a NaN: exponent all ones, mantissa not zero.
        const std::vector<std::pair<int, uint8_t>> nan = {{c.Address + 7, 0xC0}, {c.Address + 8, 0xFF}, {c.Address + 9, 0x7F}};
        if (c.Source == 0)
            spec.MidRegisters = nan;
        else if (c.Source == 1)
            spec.RidRegisters = nan;
        if (c.Source == 2) {
            TGenDumpSpec backup = spec;
            backup.MidRegisters = nan;
            RBDImage() = gendump::BuildImage(backup, false);
        }
        CalibrationSource() = c.Source;
        TConversionRun run;
        run.Run(spec);
        EXPECT_FALSE(run.Converted);
        // An image read from a file is named; the backup here was built in memory.
        const QString file = c.Source == 2 ? QString()
                                           : QStringLiteral("\rFile: ") +
                                                 run.Path(c.Source == 0 ? QStringLiteral("MID") : QStringLiteral("RID"));
        EXPECT_EQ(run.Errors, QStringList{c.Error + file});
        EXPECT_FALSE(QFileInfo::exists(run.Path(QStringLiteral("DAT"))));
    }
}

// Refused before a file is made, on the first conversion as on a
// reconversion: a dump without one whole measurement (one value; two values
// and a last line "1" of the third, 19, without its line end), and another
// recorder's image (serial 2). Temperature 1000 and pressure 300 are 232,
// 44, 19 (the high nibbles 3 and 1).
TEST_F(GpsConverterTest, ADumpWithoutAWholeMeasurementOrAnotherRecordersImageIsRefused)
{
    const struct {
        const char* Name;
        std::vector<TGenRecord> Records;
        std::vector<std::pair<int, uint8_t>> RidRegisters;
        int KeptLines;  // -1: the whole dump
        const char* CutLine;
        const char* Told;
    } cases[] = {
        {"a dump of one value", {Codes({236})}, {}, -1, "", "ends before its first measurement is complete (1 values)"},
        {"the first group's last value cut inside its number", {Group(1000, 300)}, {}, 2, "1",
         "ends before its first measurement is complete (2 values)"},
        {"another recorder's image", {Group(), Group()}, {{4, 2}}, -1, "", "different serial numbers (1 against 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        TGenDumpSpec spec = Spec({Row(60, 100)});
        spec.Records = c.Records;
        spec.RidRegisters = c.RidRegisters;
        TConversionRun run;
        if (c.KeptLines >= 0)
            CutDump(run, c.KeptLines, c.CutLine);
        run.Run(spec);
        EXPECT_FALSE(run.Converted);
        EXPECT_TRUE(run.Messages.isEmpty()) << run.Messages.join('\n').toStdString();
        ASSERT_EQ(run.Errors.size(), 1);
        EXPECT_TRUE(run.Errors[0].contains(QLatin1String(c.Told))) << run.Errors[0].toStdString();
        for (const QString& extension : {QStringLiteral("DAT"), QStringLiteral("DAB"), QStringLiteral("GPS")})
            EXPECT_FALSE(QFileInfo::exists(run.Path(extension))) << extension.toStdString();
    }
}

// The dump's end is never read as values: a group or record it cuts short
// is dropped with the notice, and so is the one whose value its last line
// without a line end cuts inside its number. The groups are
// Primary(temperature, pressure) in the dump's order: low byte of the
// temperature, low byte of the pressure, the two high nibbles (pressure's
// above the temperature's); 1004 and 200 are 236, 200, 3. In the GPS row
// every slot after the first measurement reads a record: line code 1 (no
// block), then 21, which opens an HG block of eight values.
TEST_F(GpsConverterTest, TheEndOfTheDumpInsideAGroupOrRecordIsNotConverted)
{
    const QStringList fourRows{QStringLiteral("1\t01.03.26 12:00:00\t5.000\t10.00"),
                               QStringLiteral("2\t01.03.26 12:01:00\t5.010\t10.00"),
                               QStringLiteral("3\t01.03.26 12:02:00\t5.020\t10.00"),
                               QStringLiteral("4\t01.03.26 12:03:00\t5.030\t10.00")};
    const QStringList oneRow{fourRows[0]};
    const std::vector<TGenRecord> groups{Group(1000, 200), Group(1001, 200), Group(1002, 200), Group(1003, 200),
                                         Codes({236, 200})};
    const std::vector<TGenRecord> records{Group(1000, 200), Codes({1}), Codes({21, 40, 50, 60, 70, 80, 90, 0, 9})};
    const QString groupCut = QStringLiteral("Conversion: The dump 1A0001.DAD ends at line %1 inside the "
                                            "temperature-pressure group of measurement 5; that measurement was not "
                                            "converted, the ones before it were.");
    const QString recordCut = QStringLiteral("Conversion: The dump 1A0001.DAD ends at line %1 inside the GPS record "
                                             "read at measurement 3; that record was not converted, the ones before "
                                             "it were.");
    const QString lineCut = QStringLiteral(" Its last line \"%1\" has no line end: the value was cut short.");
    const struct {
        const char* Name;
        bool GpsRow;
        std::vector<TGenRecord> Records;
        int KeptLines;  // -1: the whole dump
        const char* CutLine;
        QStringList Rows;
        int Attempts;
        QString Message;
    } cases[] = {
        {"two values of the fifth group", false, groups, -1, "", fourRows, 0, groupCut.arg(14)},
        {"the fifth group's first value cut inside its number", false, groups, 12, "23", fourRows, 0,
         groupCut.arg(13) + lineCut.arg(QStringLiteral("23"))},
        // The dump keeps three of the block's values (its first eight lines).
        {"a GPS record cut inside its block", true, records, 8, "", oneRow, 1, recordCut.arg(8)},
        {"a record's line code cut inside its number", true, records, 4, "2", oneRow, 1,
         recordCut.arg(5) + lineCut.arg(QStringLiteral("2"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals();
        UseAllRecorderTypes();
        ResetConversionSettings();
        TGenDumpSpec spec = Spec({Row(60, 100, 0, c.GpsRow)});
        spec.Records = c.Records;
        TConversionRun run;
        if (c.KeptLines >= 0)
            CutDump(run, c.KeptLines, c.CutLine);
        run.Run(spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(run.Errors.isEmpty());
        EXPECT_EQ(run.Rows(QStringLiteral("DAT")), c.Rows);
        EXPECT_EQ(GpsCounters().GpsTdMeasurementCount, c.Rows.size());
        // Only the whole record of slot 2 counts; the cut one of slot 3
        // leaves no line.
        EXPECT_EQ(GpsCounters().GpsAttemptCount, c.Attempts);
        EXPECT_EQ(GpsCounters().GpsHgCodeCount, 0);
        const QStringList gps = run.Lines(QStringLiteral("GPS"));
        EXPECT_TRUE(gps.filter(QRegularExpression(QStringLiteral("^ +3\t"))).isEmpty()) << gps.join('\n').toStdString();
        EXPECT_EQ(gps.filter(QRegularExpression(QStringLiteral("^ +2\t"))).size(), c.Attempts) << gps.join('\n').toStdString();
        EXPECT_EQ(run.Messages, QStringList{c.Message});
    }
}

TEST_F(GpsConverterTest, AMissingDumpIsReportedAndNothingIsWritten)
{
    TGenDumpSpec spec = Spec({Row(60, 100)});
    spec.Records = {Group()};
    CurrentLogger().SetTypeNr(TavikGPSNr);
    MIDImage() = gendump::BuildImage(spec, false);
    const QString dir = MakeTempDir(QStringLiteral("gps"));
    const QString dump = dir + QStringLiteral("/1G0001.DAD");
    TRecordingReporter reporter;
    EXPECT_FALSE(ConvertGPS(false, false, false, QString(), dir + QStringLiteral("/1G0001.DAT"), &reporter));
    EXPECT_EQ(reporter.Errors,
              QStringList{QStringLiteral("DAD File Not Found: Not found: ") + dump + QStringLiteral("\rTerminating conversion!")});
    EXPECT_TRUE(QDir(dir).entryList(QDir::Files).isEmpty());
}

// The retrieval converts a GPS dump without out-of-range corrections,
// whatever the user chose for reconversions; a reconversion keeps the choice.
TEST_F(GpsConverterTest, ARetrievalClearsTheOutOfRangeCorrectionMethodsFirst)
{
    for (const bool retrieval : {true, false}) {
        SCOPED_TRACE(retrieval ? "retrieval" : "reconversion");
        TConversionRun run;
        run.ThroughRetrieval = retrieval;
        run.BeforeConvert = [] {
            DvCorrectionMode() = 2;
            UvCorrectionMode() = 1;
        };
        TGenDumpSpec spec = Spec({Row(60, 100)});
        spec.Records = {Group(1000, 200)};
        run.Run(spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join(QLatin1Char('\n')).toStdString();
        const QStringList head = run.Lines(QStringLiteral("OOR")).mid(3, 2);
        if (retrieval) {
            EXPECT_EQ(DvCorrectionMode(), 0);
            EXPECT_EQ(UvCorrectionMode(), 0);
            EXPECT_EQ(head, (QStringList{QStringLiteral("\tDV correction method   : No correction"),
                                         QStringLiteral("\tUV correction method   : No correction")}));
        } else {
            EXPECT_EQ(DvCorrectionMode(), 2);
            EXPECT_EQ(head, (QStringList{QStringLiteral("\tDV correction method   : Max/Min DV-limits"),
                                         QStringLiteral("\tUV correction method   : Last value before")}));
        }
    }
}

// A dump of three rows: a one-minute row with a GPS record after every
// second measurement and an LG series, a GPS row with every second slot
// measured, then 20-s measurements over the end of the first memory page
// (firmware below 17: 32366 values, then two fillers).
TEST_F(GpsConverterTest, ARetrievedDumpConvertsIntoItsFilesOverAPageEnd)
{
    TGenDumpSpec spec = Spec({Row(60, 4, 2), Row(600, 4, 2, true), Row(20, 65000)},
                             {1, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    spec.StartDelaySeconds = 120;
    spec.Records = {Group(1000, 200), Group(1010, 210), Group(1020, 220), Codes({0}), Group(1030, 230),
                    Codes({2, 12}),
                    // the GPS row
                    Codes({4, 10}), Codes({0}), Group(1060, 260), Codes({1}), Codes({0}), Group(1080, 280)};
    for (int k = 0; k < 10800; ++k)
        spec.Records.push_back(Group(1000 + k % 700, k == 0 ? 2000 : 200 + k % 900));
    TConversionRun run;
    run.BaseName = QStringLiteral("1G0001");
    run.ThroughRetrieval = true;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(run.ReportWritten);
    for (const QString& extension : {QStringLiteral("DAT"), QStringLiteral("DAB"), QStringLiteral("DAC"),
                                     QStringLiteral("OOR"), QStringLiteral("GPS"), QStringLiteral("POS"),
                                     QStringLiteral("AGF")}) {
        SCOPED_TRACE(extension.toStdString());
        const QString difference =
            CompareWithGolden(run.Text(extension), GoldenText(QStringLiteral("gps.") + extension));
        EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    }
    const QStringList report = run.Lines(QStringLiteral("CIT"));
    // Measurements 5 and 7 were GPS slots without a measurement.
    EXPECT_TRUE(report.contains(QStringLiteral("\tMeasurements read from DAD     : 10808")));
    EXPECT_TRUE(report.contains(QStringLiteral("\tNumber of TD measurements      : 10806")));
    EXPECT_TRUE(report.contains(QStringLiteral("\tNumber of GPS meas. attempts   : 6")));
    EXPECT_TRUE(report.contains(QStringLiteral("\tNumber of GPS sound detection  : 3")));
}

}  // namespace

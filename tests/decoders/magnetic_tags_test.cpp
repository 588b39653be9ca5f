// The compass-tilt and magnetic tags (types 15 and 17) through the
// conversion entry: generated dumps of combined records over the first
// memory page's end, compared with rows worked out from the tilt and
// magnetometer rules by tests/fixtures/conversion/e2e/make_family_goldens.py,
// and records cut short by the dump's end.
#include <gtest/gtest.h>

#include <QStringList>

#include "conversion/conversion_clock.h"
#include "conversion/family_settings.h"
#include "conversion/oor_report.h"
#include "conversion_run.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

class MagneticTagsTest : public ConversionRunTest {
protected:
    void SetUp() override
    {
        ConversionRunTest::SetUp();
        AngleDecimals() = 2;
        CompassUnits().FType = e8Points;
        TiltCorrectsCompass() = true;
        BigTiltUsesLastHeading() = true;
        BigGUsesLastHeading() = true;
        CompassBoundary() = 5;
    }

    static void SetWord(TGenDumpSpec& ASpec, int AAddress, uint16_t AValue)
    {
        for (auto* registers : {&ASpec.RidRegisters, &ASpec.MidRegisters}) {
            registers->emplace_back(AAddress, static_cast<uint8_t>(AValue & 0xFF));
            registers->emplace_back(AAddress + 1, static_cast<uint8_t>(AValue >> 8));
        }
    }

    // One measurement a minute from 01.03.2026 12:00. Accelerometer axes
    // 1500..2500 (centre 2000, span 1000); magnetometer axes U 1000..3000,
    // V 1200..2800, W 1500..2500 (each range: maximum word, then minimum).
    static TGenDumpSpec Spec(TLoggerType AType, uint8_t AVersion)
    {
        TGenDumpSpec spec = BaseSpec(AType, AVersion);
        for (int axis = 0; axis < 3; ++axis) {
            SetWord(spec, 326 + 4 * axis, 2500);
            SetWord(spec, 328 + 4 * axis, 1500);
        }
        const uint16_t magnetic[3][2] = {{3000, 1000}, {2800, 1200}, {2500, 1500}};
        for (int axis = 0; axis < 3; ++axis) {
            SetWord(spec, 344 + 4 * axis, magnetic[axis][0]);
            SetWord(spec, 346 + 4 * axis, magnetic[axis][1]);
        }
        if (AType == TavikGeoMagNr)  // the VorAvi's axis polynomials, nT
            spec.Calibration.Blocks = {{690, {-50000, 25, 0, 0, 0, 0}},
                                       {750, {-40000, 20, 0, 0, 0, 0}},
                                       {810, {-30000, 15, 0, 0, 0, 0}}};
        return spec;
    }

    // The accelerometer words of record i: upside down every 40th, steep
    // every 50th, 1.4 g every 70th.
    static std::array<uint16_t, 3> Axes(int i)
    {
        auto x = static_cast<uint16_t>(1800 + (37 * i) % 400);
        auto y = static_cast<uint16_t>(1800 + (53 * i) % 400);
        auto z = static_cast<uint16_t>(2410 + i % 90);
        if (i % 40 == 39)
            z = static_cast<uint16_t>(1510 + i % 90);
        if (i % 50 == 49) {
            x = 2480;
            y = 2010;
            z = 2100;
        }
        if (i % 70 == 69)
            z = 2700;
        return {x, y, z};
    }

    static void AddRecords(TGenDumpSpec& ASpec, const std::vector<TGenRecord>& ARecords)
    {
        ASpec.Records.insert(ASpec.Records.end(), ARecords.begin(), ARecords.end());
    }

    static std::vector<uint16_t> Magnetometer(TLoggerType AType, int i)
    {
        const auto u = static_cast<uint16_t>(1100 + (41 * i) % 1800);
        const auto v = static_cast<uint16_t>(1250 + (29 * i) % 1500);
        if (AType == TavikCompTiltNr)
            return {u, v};
        return {u, v, static_cast<uint16_t>(1550 + (17 * i) % 900)};
    }

    static TGenDumpSpec Records(TLoggerType AType, uint8_t AVersion, int ACount)
    {
        TGenDumpSpec spec = Spec(AType, AVersion);
        for (int i = 0; i < ACount; ++i)
            AddRecords(spec, gendump::TiltTagRecord(static_cast<uint16_t>(1500 + i % 300),
                                                    static_cast<uint16_t>(200 + i % 100), Axes(i),
                                                    Magnetometer(AType, i)));
        return spec;
    }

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

// The compass-tilt tag (firmware 5): two magnetometer words, the vertical
// component from a unit field, turned round when the tag is upside down.
TEST_F(MagneticTagsTest, CompassTiltRecordsConvertOverAPageBoundary)
{
    TConversionRun run;
    run.Run(Records(TavikCompTiltNr, 5, 5100));
    ExpectConverted(run);
    ExpectRowGoldens(run, QStringLiteral("comp_tilt"), {"DAB", "DAT", "MNR", "MHN", "MAG"});
}

// The VorAvi (firmware 8): three words, the field from its axis
// polynomials, the last heading held through steep and 1.4 g samples.
TEST_F(MagneticTagsTest, GeoMagRecordsConvertOverAPageBoundary)
{
    TConversionRun run;
    run.Run(Records(TavikGeoMagNr, 8, 4400));
    ExpectConverted(run);
    ExpectRowGoldens(run, QStringLiteral("geomag"), {"DAB", "DAT", "MNR", "MHN", "MAG", "BMD"});
}

// A record cut inside its magnetometer frame: the records before it keep
// their rows and lines, the message names the dump's last line.
TEST_F(MagneticTagsTest, RecordCutByTheDumpsEnd)
{
    struct TCase {
        TLoggerType Type;
        uint8_t Version;
        std::vector<uint8_t> Cut;  // the cut record's magnetometer values
        const char* Line;
    };
    const TCase cases[] = {
        {TavikCompTiltNr, 5, {10, 7, 20}, "line 51"},        // 3 records of 13, then 3 + 6 + 3
        {TavikGeoMagNr, 8, {10, 7, 20, 7}, "line 58"},       // 3 records of 15, then 3 + 6 + 4
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        TGenDumpSpec spec = Records(c.Type, c.Version, 3);
        AddRecords(spec, {TGenRecord::Primary(1500, 200)});
        AddRecords(spec, gendump::TiltAxisFrame(2000, 2000, 2500));
        AddRecords(spec, {TGenRecord::Raw(c.Cut)});
        TConversionRun run;
        run.Run(spec);
        ExpectConverted(run);
        for (const char* extension : {"DAB", "DAT", "MNR", "MHN", "MAG"})
            EXPECT_EQ(run.Rows(QString::fromLatin1(extension)).size(), 3) << extension;
        EXPECT_TRUE(run.Messages.join('\n').contains(QLatin1String(c.Line))) << run.Messages.join('\n').toStdString();
    }
}

// The tilt tag (type 14, firmware 5) with the secondary axis sensor on
// every second record and a burst of five samples a second. The first
// record is a combined one with a lone sample (no burst before the second
// measurement); every later record starts a burst whose further samples
// follow its axis frame, each its own measurement at 200 ms steps.
TEST_F(MagneticTagsTest, TiltTagBurstSamples)
{
    TGenDumpSpec spec = Spec(TavikTiltNr, 5);
    spec.Intervals[0].SecondaryOn = true;
    spec.Intervals[0].SecondaryPrimary = true;  // the secondary records are the axis records
    spec.Intervals[0].SecondaryCount = 2;
    spec.Intervals[0].BurstIndex = 1;
    uint16_t word = 2000;
    const auto samples = [&spec, &word](int ACount) {
        for (int k = 0; k < ACount; ++k, word += 10)
            AddRecords(spec, gendump::TiltAxisFrame(word, 2000, 2400));
    };
    spec.Records.push_back(TGenRecord::Primary(1500, 200));  // record 1: combined
    samples(1);
    samples(5);                                              // record 2: axis record, a burst
    spec.Records.push_back(TGenRecord::Primary(1510, 210));  // record 3: combined, a burst
    samples(5);
    TConversionRun run;
    run.Run(spec);
    ExpectConverted(run);
    const QStringList dab = run.Rows("DAB");
    ASSERT_EQ(dab.size(), 11) << dab.join(QLatin1Char('\n')).toStdString();
    const QString null = QStringLiteral("____");
    struct TRow {
        const char* Time;
        const char* T;  // null: an axis-only sample
        const char* P;
    };
    const TRow rows[] = {{"12:00:00", "1500", "200"},     {"12:01:00.000", nullptr, nullptr},
                         {"12:01:00.200", nullptr, nullptr}, {"12:01:00.400", nullptr, nullptr},
                         {"12:01:00.600", nullptr, nullptr}, {"12:01:00.800", nullptr, nullptr},
                         {"12:02:00.000", "1510", "210"},  {"12:02:00.200", nullptr, nullptr},
                         {"12:02:00.400", nullptr, nullptr}, {"12:02:00.600", nullptr, nullptr},
                         {"12:02:00.800", nullptr, nullptr}};
    for (int r = 0; r < 11; ++r) {
        SCOPED_TRACE(r);
        const QStringList f = dab.at(r).split(QLatin1Char('\t'));
        ASSERT_EQ(f.size(), 7);
        EXPECT_EQ(f.at(0), QString::number(r + 1));
        EXPECT_EQ(f.at(1), QStringLiteral("01.03.26 ") + QLatin1String(rows[r].Time));
        EXPECT_EQ(f.mid(2, 2), rows[r].T ? QStringList({rows[r].T, rows[r].P}) : QStringList({null, null}));
        EXPECT_EQ(f.mid(4), QStringList({QString::number(2000 + 10 * r), "2000", "2400"}));
    }
    // The DAT rows: T, P, three angles, EA, roll; the first sample lies
    // along Z (words 2000, 2000, 2400: 0.8 g), so the Z angle takes the
    // arc sine branch: asin(0.8) = 53.13 degrees; EA 1.
    const QStringList first = run.Fields("DAT", 0);
    ASSERT_EQ(first.size(), 9);
    EXPECT_EQ(first.mid(2), QStringList({"10.000", "10.00", "0.00", "0.00", "53.13", "1", "0.00"}));
    EXPECT_EQ(run.Fields("DAT", 1).mid(2, 2), QStringList({null, null}));
}

// Secondary records with the sensor on every second record: the
// compass-tilt tag's temperature-pressure records keep the row width with
// nulls and repeat the last sample's .MNR and .MHN values; the VorAvi's
// axis records carry the magnetometer frame with null temperature and
// pressure, and every record has its magnetic lines.
TEST_F(MagneticTagsTest, SecondaryRecords)
{
    const QString null = QStringLiteral("____");
    {
        SCOPED_TRACE("type 15, temperature-pressure records");
        TGenDumpSpec spec = Spec(TavikCompTiltNr, 5);
        spec.Intervals[0].SecondaryOn = true;
        spec.Intervals[0].SecondaryCount = 2;
        AddRecords(spec, gendump::TiltTagRecord(1500, 200, {2000, 2000, 2450}, {2300, 1900}));
        spec.Records.push_back(TGenRecord::Primary(1510, 210));
        AddRecords(spec, gendump::TiltTagRecord(1520, 220, {2000, 2000, 2450}, {1700, 2100}));
        TConversionRun run;
        run.Run(spec);
        ExpectConverted(run);
        ASSERT_EQ(run.Rows("DAB").size(), 3);
        EXPECT_EQ(run.Fields("DAB", 1).mid(2), QStringList({"1510", "210", null, null, null, null, null}));
        EXPECT_EQ(run.Fields("DAT", 1).mid(2), QStringList({"10.100", "10.50", null, null, null, null, null, null}));
        EXPECT_EQ(run.Fields("DAT", 0).size(), run.Fields("DAT", 1).size());
        for (const char* extension : {"MNR", "MHN"}) {
            SCOPED_TRACE(extension);
            const QString ext = QString::fromLatin1(extension);
            ASSERT_EQ(run.Rows(ext).size(), 3);
            EXPECT_EQ(run.Fields(ext, 1).mid(0, 2), QStringList({"2", "01.03.26 12:01:00"}));
            EXPECT_EQ(run.Fields(ext, 1).mid(2), run.Fields(ext, 0).mid(2));
            EXPECT_NE(run.Fields(ext, 2).mid(2), run.Fields(ext, 0).mid(2));
        }
        EXPECT_EQ(run.Rows("MAG").size(), 2);
    }
    {
        SCOPED_TRACE("type 17, axis records");
        TGenDumpSpec spec = Spec(TavikGeoMagNr, 8);
        spec.Intervals[0].SecondaryOn = true;
        spec.Intervals[0].SecondaryPrimary = true;
        spec.Intervals[0].SecondaryCount = 2;
        AddRecords(spec, gendump::TiltTagRecord(1500, 200, {2000, 2000, 2450}, {2300, 1900, 2100}));
        AddRecords(spec, gendump::TiltAxisFrame(2010, 2000, 2450));
        AddRecords(spec, gendump::MagnetometerFrame(2310, 1910, 2110));
        AddRecords(spec, gendump::TiltTagRecord(1520, 220, {2020, 2000, 2450}, {2320, 1920, 2120}));
        TConversionRun run;
        run.Run(spec);
        ExpectConverted(run);
        ASSERT_EQ(run.Rows("DAB").size(), 3);
        EXPECT_EQ(run.Fields("DAB", 1).mid(2), QStringList({null, null, "2010", "2000", "2450", "2310", "1910", "2110"}));
        const QStringList dat = run.Fields("DAT", 1);
        ASSERT_EQ(dat.size(), 13);
        EXPECT_EQ(dat.mid(2, 2), QStringList({null, null}));
        for (const char* extension : {"MNR", "MHN", "MAG", "BMD"})
            EXPECT_EQ(run.Rows(QString::fromLatin1(extension)).size(), 3) << extension;
        // dX = 2310 - 2000, dY = -(1910 - 2000), dZ = 2110 - 2000; no correction.
        EXPECT_EQ(run.Fields("BMD", 1).mid(2), QStringList({"310", "90", "110", "0", "0", "0"}));
    }
}

// The magnetometer centres moved to the measurement's temperature: axis U's
// set has c1 = 10 per degree around its reference of 10 °C (word 1500 at
// 512); at 11 °C (bin 1600) its centre 2000 becomes 2000 + 10 x (10 - 11)
// = 1990, a correction of -10 in the .BMD line. The newer type 16 reads
// signed words (52 is 2100 in offset binary, 0 is 2048) and turns dZ round
// below firmware 8; it writes the .BMD file only with the correction on.
TEST_F(MagneticTagsTest, TemperatureCorrectedCentres)
{
    struct TCase {
        TLoggerType Type;
        uint8_t Version;
        std::vector<uint16_t> Words;
        QStringList Bmd;
    };
    const TCase cases[] = {
        {TavikGeoMagNr, 8, {2100, 2000, 2000}, {"110", "0", "0", "-10", "0", "0"}},
        {TavikMagneticNr, 5, {52, 0, 0}, {"110", "-48", "-48", "-10", "0", "0"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        for (const bool on : {true, false}) {
            SCOPED_TRACE(on);
            MagTempCorrectionOn() = on;
            TGenDumpSpec spec = Spec(c.Type, c.Version);
            spec.Calibration.Blocks.push_back({360, {10, 0, 0, 0, 0, 0}});
            SetWord(spec, 512, 1500);
            AddRecords(spec, gendump::TiltTagRecord(1600, 200, {2000, 2000, 2450}, c.Words));
            TConversionRun run;
            run.Run(spec);
            ExpectConverted(run);
            if (on) {
                ASSERT_EQ(run.Rows("BMD").size(), 1);
                EXPECT_EQ(run.Fields("BMD", 0).mid(2), c.Bmd);
            } else if (c.Type == TavikMagneticNr) {
                EXPECT_TRUE(run.Text("BMD").isEmpty());
            } else {
                EXPECT_EQ(run.Fields("BMD", 0).mid(5), QStringList({"0", "0", "0"}));
            }
            if (c.Type == TavikGeoMagNr && on)  // the axis polynomial of the corrected bin 2110
                EXPECT_EQ(run.Fields("MAG", 0).at(3), QStringLiteral("2750.00"));
        }
    }
}

// The tilt tag's activity per minute, converted as a retrieval converts:
// one record every 20 s, the Z axis at 1.0, 1.0, 1.1, 1.2 and 1.0 g
// (activities 0, 0, 100, 200 and 0 mg). A value belongs to the minute of the
// second before it, so 12:00:20, 12:00:40 and 12:01:00 form one minute,
// closed by 12:01:20: its variance (10000) and category (2 with the default
// levels 5, 1000, 20000) go to the first two values of its last ACT row.
// The first minute holds one value and gets nothing; the last is never
// closed.
TEST_F(MagneticTagsTest, TiltTagActivityPerMinute)
{
    TGenDumpSpec spec = Spec(TavikTiltNr, 5);
    spec.Intervals[0].Seconds = 20;
    for (const uint16_t z : {2500, 2500, 2550, 2600, 2500})
        AddRecords(spec, gendump::TiltTagRecord(1500, 200, {2000, 2000, z}, {}));
    TConversionRun run;
    run.ThroughRetrieval = true;
    run.Run(spec);
    ExpectConverted(run);
    const QString null = QStringLiteral("____");
    const QStringList expected[] = {
        {"1", "01.03.2026 12:00:00.000", null, null, "0", "0"},
        {"2", "01.03.2026 12:00:20.000", null, null, "0", "0"},
        {"3", "01.03.2026 12:00:40.000", null, null, "100", "1"},
        {"4", "01.03.2026 12:01:00.000", "10000.000", "2", "200", "1"},
        {"5", "01.03.2026 12:01:20.000", null, null, "0", "0"},
    };
    ASSERT_EQ(run.Rows("ACT").size(), 5) << run.Text("ACT").toStdString();
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(run.Fields("ACT", r), expected[r]) << r;
}

}  // namespace

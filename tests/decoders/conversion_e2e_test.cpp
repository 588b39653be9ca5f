// End to end: a dump made by the independent dump generator is converted
// as a retrieval converts it, and every result file is compared with a
// golden file written by hand from the file rules (tests/fixtures/
// conversion/e2e, see the README there). The PC clock is fixed; the lines
// that still vary between runs (the program version, the paths of the
// temporary folder) are matched with "{*}" in the goldens.
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

#include "conversion/conversion_clock.h"
#include "conversion_run.h"
#include "foundation/calibration.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "link/ram_tail.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenInterval;
using gendump::TGenRecord;

namespace {

class ConversionEndToEndTest : public ConversionRunTest {
protected:

    // Every result file AExtensions of the run against its golden AName.<ext>.
    static void ExpectGoldens(const TConversionRun& ARun, const QString& AName, const QStringList& AExtensions)
    {
        for (const QString& extension : AExtensions) {
            SCOPED_TRACE(extension.toStdString());
            const QString difference =
                CompareWithGolden(ARun.Text(extension), GoldenText(AName + QLatin1Char('.') + extension));
            EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
        }
    }
};

// Every run of these tests reads its results back (TConversionRun::Run):
// each file of the converted data text format opens with all its rows and
// nothing said. These runs make sure the forms that only the end of a dump
// or a recorder without ECG give are among them: the row of the temperature
// the recorder still held in RAM, written by the pass as number, date-time
// and that value alone into a .DAT of four channels; the CTD measurement
// completed with the conductivity held in RAM; the .HAT of a heart recorder
// whose dump holds no ECG, its header alone.
TEST_F(ConversionEndToEndTest, RamRowsAndHeadersWithoutRowsReadBackWhole)
{
    struct TCase {
        const char* Name;
        std::function<TGenDumpSpec()> Spec;
        TRamTailValue Temp, Cond;
        const char* Extension;  // the file of the form
        int Rows;
        int LastRowFields;      // the last row's fields as written (0: no row)
    };
    const TCase cases[] = {
        {"temperature held in RAM", [] {
             TGenDumpSpec spec = BaseSpec(TavikPRNr, 3);
             for (int i = 0; i < 3; ++i) {
                 spec.Records.push_back(TGenRecord::Pair(static_cast<uint16_t>(1500 + i), 200));
                 spec.Records.push_back(TGenRecord::Pair(1300, 1400));
             }
             return spec;
         }, {2000, true}, {}, "DAT", 4, 3},
        {"conductivity held in RAM", [] {
             TGenDumpSpec spec = BaseSpec(TavikCTDNr, 8);
             spec.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}};
             spec.Calibration.PackedRanges = {{457, 1500, 500}, {520, 3500, 2500}};
             for (const TGenRecord& r : gendump::CtdRecord(1500, 200, 1510, 210, 3000, 3010))
                 spec.Records.push_back(r);
             spec.Records.push_back(TGenRecord::Primary(1520, 220));
             return spec;
         }, {}, {3100, true}, "DAT", 3, 7},
        {"heart recorder without ECG", [] {
             TGenDumpSpec spec = BaseSpec(TavikKestoHrtNr, 20);
             spec.Intervals[0].Seconds = 60;
             spec.MidRegisters = {{201, 100}, {202, 0}};
             spec.RidRegisters = spec.MidRegisters;
             spec.Records = {TGenRecord::Heart(1500, 70, 0), TGenRecord::Heart(1510, 72, 1)};
             return spec;
         }, {}, {}, "HAT", 0, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetGlobals();
        ResetConversionSettings();
        UseAllRecorderTypes();
        RamTailTemp() = c.Temp;
        RamTailCond() = c.Cond;
        TConversionRun run;
        // The retrieval names the dump its RAM values belong to.
        run.BeforeConvert = [&run] { RamTailDump() = run.Path(QStringLiteral("DAD")); };
        run.Run(c.Spec());
        ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
        EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
        const QString file = run.Path(QLatin1String(c.Extension));
        EXPECT_TRUE(run.DataFiles().contains(file)) << run.DataFiles().join(' ').toStdString();
        const QStringList rows = run.Rows(QLatin1String(c.Extension));
        ASSERT_EQ(rows.size(), c.Rows);
        if (c.Rows > 0)
            EXPECT_EQ(rows.last().split(QLatin1Char('\t')).size(), c.LastRowFields) << rows.last().toStdString();
        else
            EXPECT_FALSE(run.Lines(QLatin1String(c.Extension)).isEmpty());
    }
}

// A temperature-only recorder (type 20) whose dump fills its first memory
// page (32448 values) and goes on into the second: 10819 frames of two
// temperatures.
TEST_F(ConversionEndToEndTest, TemperatureRecorderOverTwoMemoryPages)
{
    TGenDumpSpec spec = BaseSpec(TavikQuelpRFNr, 5);
    for (int k = 0; k < 10819; ++k)
        spec.Records.push_back(TGenRecord::TempPair(static_cast<uint16_t>(1000 + k % 1000),
                                                    static_cast<uint16_t>(2000 + k % 1000)));
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    ExpectGoldens(run, "two_pages", {"DAT", "DAB", "DAC", "OOR", "CIT"});
}

// A temperature-depth recorder (type 13) with primary and secondary frames:
// interval row 1 (60 s, 6 steps) takes two pressure pairs after each
// primary frame, row 2 (30 s) one temperature pair. The sequence moves to
// row 2 at the first sample of a pressure pair, which then counts as both
// secondaries of row 2's first cycle.
TEST_F(ConversionEndToEndTest, TemperatureDepthRecorderWithSecondaryFrames)
{
    TGenDumpSpec spec = BaseSpec(TavikZibboNr, 9);
    TGenInterval row1;
    row1.Seconds = 60;
    row1.Count = 6;
    row1.SecondaryOn = true;
    row1.SecondaryPrimary = true;  // pressure pairs
    row1.SecondaryCount = 4;
    TGenInterval row2;
    row2.Seconds = 30;
    row2.Count = 65520;
    row2.SecondaryOn = true;
    row2.SecondaryCount = 2;  // temperature pairs
    spec.Intervals = {row1, row2};
    spec.Sequence = {1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    spec.Records = {
        TGenRecord::Primary(1500, 200),    // 1
        TGenRecord::PressPair(210, 220),   // 2, 3
        TGenRecord::PressPair(230, 240),   // 4, 5
        TGenRecord::Primary(1510, 250),    // 6
        TGenRecord::PressPair(260, 270),   // 7 (row 2 from here), 8
        TGenRecord::Primary(1520, 280),    // 9
        TGenRecord::TempPair(1600, 1640),  // 10, 11
        TGenRecord::Primary(1530, 290),    // 12
        TGenRecord::TempPair(1620, 1660),  // 13, 14
        TGenRecord::Primary(1540, 300),    // 15
    };
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    // The clock stands at measurement 16: 6 steps of 60 s and 9 of 30 s.
    EXPECT_EQ(ElapsedTotal().Seconds, 630);
    ExpectGoldens(run, "secondary", {"DAT", "DAB", "DAC", "OOR", "CIT"});
}

// Bursts of ten samples a second (type 4, firmware 14, burst index 1): an
// ordinary first measurement, then two bursts.
TEST_F(ConversionEndToEndTest, BurstMeasurementsWithMillisecondTimes)
{
    TGenDumpSpec spec = BaseSpec(TavikKestoNr, 14);
    spec.Intervals[0].Seconds = 60;
    spec.Intervals[0].BurstIndex = 1;
    for (int i = 0; i < 21; ++i)
        spec.Records.push_back(TGenRecord::Primary(static_cast<uint16_t>(1500 + i), static_cast<uint16_t>(300 + 2 * i)));
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    ExpectGoldens(run, "burst", {"DAT", "DAB", "DAC", "OOR", "CIT"});
}

// Out-of-range raw and unit values (type 12): the recorder image holds the
// temperature calibration range 100..4000, so the conversion tests raw
// values against it ("RID values") and corrects them to the violated limit;
// temperatures outside 0..30 °C and pressures deeper than 900 m (88.26 bar)
// are replaced by the last value in range. Measurement 2's raw value is
// also below its limit; measurement 4 fails both tests.
TEST_F(ConversionEndToEndTest, OutOfRangeValuesAreListedAndCounted)
{
    TemperatureUvLimits() = {0, 30};
    DvCorrectionMode() = 2;
    UvCorrectionMode() = 1;
    TGenDumpSpec spec = BaseSpec(TavikTarvoFNr, 15);
    spec.Calibration.TempRangeMax = 4000;
    spec.Calibration.TempRangeMin = 100;
    spec.Records = {
        TGenRecord::Primary(1500, 100),   // 1: in range
        TGenRecord::Primary(50, 120),     // 2: raw temperature below 100
        TGenRecord::Primary(1600, 1800),  // 3: 90 bar
        TGenRecord::Primary(4050, 140),   // 4: raw above 4000, and 35 °C above 30
        TGenRecord::Primary(3600, 1900),  // 5: 31 °C and 95 bar
        TGenRecord::Primary(1700, 160),   // 6: in range
    };
    TConversionRun run;
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    EXPECT_TRUE(run.Errors.isEmpty()) << run.Errors.join('\n').toStdString();
    EXPECT_EQ(run.Temp.DV.Sum, 2);
    EXPECT_EQ(run.Temp.UV.Sum, 3);
    EXPECT_EQ(run.Press.UV.Sum, 2);
    ExpectGoldens(run, "out_of_range", {"DAT", "DAB", "DAC", "OOR", "CIT"});
}

}  // namespace

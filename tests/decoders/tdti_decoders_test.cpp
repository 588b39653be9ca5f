// The stationary temperature-depth-inner-temperature recorders (types 1 and
// 26): records of three 12-bit pair frames converted through the
// retrieval's conversion entry, compared with goldens worked out by hand
// (tests/fixtures/conversion/e2e/tdti_*.*, see the notes below).
#include <gtest/gtest.h>

#include <QStringList>
#include <array>
#include <utility>

#include "conversion_run.h"
#include "foundation/global_variables.h"
#include "foundation/logger_type.h"

using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

class TDTiDecodersTest : public ConversionRunTest {
protected:
    void SetUp() override
    {
        ConversionRunTest::SetUp();
        InnerTempUnits().FDecimals = 2;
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

    // One record: frame 1 carries AT1 high and AT2 low, frame 2 AP1 high
    // and AP2 low, frame 3 ATi1 high and ATi2 low.
    static void AddRecord(TGenDumpSpec& ASpec, uint16_t AT1, uint16_t AT2, uint16_t AP1, uint16_t AP2, uint16_t ATi1,
                          uint16_t ATi2)
    {
        ASpec.Records.push_back(TGenRecord::Pair(AT2, AT1));
        ASpec.Records.push_back(TGenRecord::Pair(AP2, AP1));
        ASpec.Records.push_back(TGenRecord::Pair(ATi2, ATi1));
    }

    static void Run(TConversionRun& ARun, const TGenDumpSpec& ASpec)
    {
        ARun.ThroughRetrieval = true;
        ARun.Run(ASpec);
        ASSERT_TRUE(ARun.Converted) << ARun.Errors.join('\n').toStdString();
        EXPECT_TRUE(ARun.Errors.isEmpty()) << ARun.Errors.join('\n').toStdString();
    }
};

// Type 1 with firmware 1: two measurements per record. Temperature
// -5 + 0.01 bin, pressure 0.05 bar per bin, inner temperature -10 + 0.02 bin
// (its set at register 270). The pressure sensor was calibrated at the inner
// temperature of bin 1000 (10 degrees) and moves 2 bins per degree: a
// pressure measured at inner temperature Ti is taken as raw + 2 (10 - Ti).
// The dump ends inside a third record, which is not converted.
TEST_F(TDTiDecodersTest, OlderRecorderTwoMeasurementsPerRecord)
{
    TGenDumpSpec spec = BaseSpec(PelluneGTnr, 1);
    spec.Calibration.PressTref = {1000, 2, 0, 0, 0, 0};
    spec.Calibration.Blocks.push_back({270, {-10, 0.02, 0, 0, 0, 0}});
    AddRecord(spec, 1500, 1510, 2000, 2100, 1500, 1000);
    AddRecord(spec, 1520, 1530, 400, 500, 1250, 750);
    spec.Records.push_back(TGenRecord::Pair(1540, 1550));
    spec.Records.push_back(TGenRecord::Raw({1}));
    TConversionRun run;
    Run(run, spec);
    ExpectRowGoldens(run, QStringLiteral("tdti_older"), {"DAT", "DAB", "BPD"});
}

// Type 1 from firmware 2 and type 26: one measurement per record through the
// Pt1000 and Paine chain (inner temperature corrections off, as they always
// are for type 1 and by default for type 26). Inner temperature
// -10 + 0.02 bin; ohms 1000 + 0.1 raw T, degrees -250 + 0.25 ohms (so
// 0.025 raw T); volts 0.001 raw P; Paine terms B = 145.037744 and
// C = 0.145037744 F, so P = 10 V + 0.01 F bar, where F is the inner
// temperature in Fahrenheit for type 1 and the temperature for type 26.
// The second words of frames 2 and 3 and the low value of frame 1 are not
// measurements.
TEST_F(TDTiDecodersTest, Pt1000RecorderOneMeasurementPerRecord)
{
    const std::pair<TLoggerType, const char*> cases[] = {{PelluneGTnr, "tdti_gt"}, {PelluneESnr, "tdti_es"}};
    for (const auto& [type, golden] : cases) {
        SCOPED_TRACE(golden);
        TGenDumpSpec spec = BaseSpec(type, 2);
        // Later sets overwrite the unused tails of earlier ones.
        const std::array<double, 6> none{};
        spec.Calibration.Blocks = {
            {90, none},                                            // Ttic
            {140, none},                                           // Ptic
            {190, {-10, 0.02, 0, 0, 0, 0}},                        // Ti
            {250, {0, 0, 0, 0, 0, 145.037744}},                    // Paine c0..c5
            {310, {0, 0.145037744, 0, 0, 0, 0}},                   // Paine c6..c8
            {340, {1000, 0.1, 0, 0, 0, 0}},                        // T2ohm
            {380, {0, 0.001, 0, 0, 0, 0}},                         // P2volt
            {400, {-250, 0.25, 0, 0, 0, 0}},                       // Pt1000
        };
        AddRecord(spec, 1000, 4095, 2000, 7, 1500, 9);
        AddRecord(spec, 800, 0, 1500, 7, 1000, 9);
        TConversionRun run;
        Run(run, spec);
        ExpectRowGoldens(run, QString::fromLatin1(golden), {"DAT", "DAB", "BTD"});
    }
}

}  // namespace

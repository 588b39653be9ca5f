// The simple online windows' run: the .ONL header and lines of the
// temperature recorder and the light tag against the simulated recorder,
// fault lines, and the raw bins with "View Online data as BIN".
#include <QFile>
#include <gtest/gtest.h>

#include "conversion/calibration_loading.h"
#include "conversion/reconversion_settings.h"
#include "conversion/settings_rules.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "link/link_test_support.h"
#include "online_test_support.h"
#include "online/online_text_run.h"

using namespace recsim;

namespace {

class OnlineTextRunTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        dir = MakeTempDir(QStringLiteral("onl"));
    }
    void TearDown() override
    {
        SimLinkTest::TearDown();
        ResetGlobals();
    }
    void ConnectType(TLoggerType AType, std::vector<std::vector<uint16_t>> ASamples)
    {
        RecorderConfig c = Config(AType);
        c.liveSamples[2] = std::move(ASamples);
        Connect(c, 1000);
        // Constants as the calibration image would give them.
        CalibrationSource() = 3;  // none: the sets below stay
        TempConstants() = THC{-5.0, 0.01};
        LightConstants() = THC{0.0, 2.0};
        LightTrefConstants() = THC{1500.0, 0.5};
        TempUnits().FDecimals = 2;
        LightUnits().FDecimals = 1;
        DatFormatOptions().DecimalPointMode = 0;
    }
    QString dir;
};

// Temperature: the header, readings numbered right-aligned, a comma as the
// decimal point; two failed readings and a good one.
TEST_F(OnlineTextRunTest, TemperatureLinesAndFaults)
{
    ConnectType(PelluneRoderNr, {{1734}, {2000}});
    TOnlineTextRun run(false);
    QString error;
    ASSERT_TRUE(run.Start(dir + QStringLiteral("/R1_1"), error)) << error.toStdString();
    QStringList window;
    EXPECT_TRUE(run.Step(window));
    Fault silent;
    silent.kind = FaultKind::NoEcho;
    silent.command = 2;
    silent.times = 2;
    sim->addFault(silent);
    EXPECT_FALSE(run.Step(window));
    EXPECT_FALSE(run.Step(window));
    EXPECT_TRUE(run.Step(window));
    run.Finish();
    EXPECT_TRUE(run.LastOk());
    EXPECT_EQ(window, (QStringList{"    1\t\t  12,34", "1\tCom. Fault.", "2\tCom. Fault.", "    2\t\t  15,00"}));
    const QStringList lines = RunFileLines(dir + QStringLiteral("/R1_1.ONL"));
    ASSERT_EQ(lines.size(), 14);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("#0\tDate-time:\t")));
    EXPECT_EQ(lines.mid(2, 10),
              (QStringList{"#2\tFile type:\t1", "#3\tColumns:\t3",
                           QStringLiteral("#4\tChannels:\t%1").arg(LoggerTypeTable[PelluneRoderNr].NrCh),
                           "#5\tField separation:\t0", "#6\tDecimal point:\t0", "#7\tDate def.:\t0\t0",
                           "#8\tTime def.:\t0", QStringLiteral("#9\tChannel 1:\tTemperature(°C)\tTemp(°C)\t2\t1"),
                           "#11\tReconvertion:\t0", "#30\tTrend Type Number:\t1"}));
    EXPECT_TRUE(lines[12].startsWith(QStringLiteral("    1\t"))) << lines[12].toStdString();
    EXPECT_TRUE(lines[12].endsWith(QStringLiteral("\t  12,34")));
    EXPECT_TRUE(lines[13].endsWith(QStringLiteral("\t  15,00")));
    ExpectReadsBackWhole(dir + QStringLiteral("/R1_1.ONL"), 2);

    // A run stopped before its first reading leaves the header alone: an
    // empty set to the reader.
    TOnlineTextRun stopped(false);
    ASSERT_TRUE(stopped.Start(dir + QStringLiteral("/R1_2"), error)) << error.toStdString();
    stopped.Finish();
    ExpectReadsBackWhole(dir + QStringLiteral("/R1_2.ONL"), 0);
}

// The light tag: temperature, then light corrected for the temperature;
// with "View Online data as BIN" the raw bins instead.
TEST_F(OnlineTextRunTest, LightTagLinesAndBins)
{
    // T bin 2000: 15 degrees. Light: reference 10 degrees (bin 1500);
    // U = 100 + 0.5 x 10 = 105, W = 0.5 x 15 = 7.5, light = 2 x 97.5 = 195.
    ConnectType(TavikBirdNr, {{2000, 100}});
    for (bool asBin : {false, true}) {
        OnlineBinary() = asBin;
        TOnlineTextRun run(true);
        QString error;
        ASSERT_TRUE(run.Start(dir + QStringLiteral("/B1_1"), error));
        QStringList window;
        ASSERT_TRUE(run.Step(window));
        run.Finish();
        const QStringList lines = RunFileLines(dir + QStringLiteral("/B1_1.ONL"));
        EXPECT_TRUE(lines.contains(QStringLiteral("#10\tChannel 2:\tLight(Lux)\tLight(lx)\t1\t1")));
        EXPECT_TRUE(lines.last().endsWith(asBin ? QStringLiteral("\t2000\t100") : QStringLiteral("\t  15,00\t195,0")))
            << lines.last().toStdString();
        ASSERT_EQ(window.size(), 1);
        EXPECT_TRUE(window[0].startsWith(QStringLiteral("    1\t\t")));
        ExpectReadsBackWhole(dir + QStringLiteral("/B1_1.ONL"), 1);
    }
}

}  // namespace

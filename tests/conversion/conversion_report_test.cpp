/*
 * Checks the text report written beside a converted data file by comparing it with stored fixture
 * reports or by searching it for expected lines. The report draws most of its input from
 * process-wide state, so the fixture first resets that state and fills in one complete recorder,
 * pass and settings scenario, and a test then changes what it needs before calling Write. Report
 * reads the result back as decoded text, and Expected loads the matching fixture. One test runs
 * the real conversion driver with a tiny decoder, to show that the report follows the outcome of
 * the latest conversion. TearDown undoes the global changes for the next test.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_driver.h"
#include "conversion/conversion_report.h"
#include "conversion/conversion_reporter.h"
#include "conversion/conversion_utils.h"
#include "conversion/decoder_table.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "test_support.h"

namespace {

// Lets Convert run without a display. Progress values are dropped, while messages and errors go
// into one list in the order they arrive, without their first argument.
class SilentReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString&, const QString& AText) override { Texts << AText; }
    void Error(const QString&, const QString& AText) override { Texts << AText; }
    QStringList Texts;
};

// One channel's statistics as the pass leaves them: the values added, then
// FinishChannelStatistics.
void SetChannel(int AChannel, const QString& AName, const QString& ARawName, int ACount, double AMin, double AMax,
                double AMean, uint16_t AMinBin, uint16_t AMaxBin, uint16_t AMeanBin)
{
    // Channels count from 1 and the arrays from 0, so AChannel must be at least 1; 0 would turn
    // into a huge index through the cast to size_t.
    TChannelStatistic& st = ChannelStatistics()[static_cast<size_t>(AChannel - 1)];
    // Starting from a fresh entry keeps fields that are not set here from carrying over an earlier
    // scenario.
    st = TChannelStatistic();
    st.Count = ACount;
    // The sums are worked back from the wanted means, as if the values had been added one by one:
    // a mean of 12.48 over 1500 measurements gives 18720, and a raw mean of 1187 gives 1780500.
    st.SumValue = AMean * ACount;
    st.SumBin = static_cast<double>(AMeanBin) * ACount;
    st.MinValue = AMin;
    st.MaxValue = AMax;
    st.MinBin = AMinBin;
    st.MaxBin = AMaxBin;
    ChannelNames().Value[static_cast<size_t>(AChannel - 1)] = AName;
    ChannelNames().Raw[static_cast<size_t>(AChannel - 1)] = ARawName;
}

// Holds one complete scenario in globals plus the out-of-range counters that are passed as
// arguments. Because the globals outlive a test, SetUp and TearDown must stay a matching pair, and
// both must bear repeated calls: the table-driven test runs them again for its cases.
class ConversionReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The resets come before any assignment below; run later, they would wipe the scenario
        // again.
        ResetGlobals();
        UseAllRecorderTypes();
        ResetPassState();
        SetConversionReportFactsSource({});
        Dir = MakeTempDir();
        Path = Dir + "/rec.DAT";
        // A fixed clock and program version keep the generated text the same from run to run,
        // which the comparison with stored reports depends on.
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        TExeVersionData version;
        version.FileVersion = "6.5.0.0";
        SetExeVersionData(version);

        // A temperature-depth tag, firmware 12, as identified at the connection.
        CurrentLogger().SetTypeNr(TavikTarvoNr);
        CurrentLogger().SetRecVersion(12);
        CurrentLogger().RecorderName = "M1234";
        TarvoFirmware9Up() = true;
        BaudRate() = 4800;
        ImageSequenceText() = "7";
        BatteryCalcResult().MF10St = "21738";
        // Initiated 15.05.2021 09:30:00, start delay 2 hours.
        MIDImage() = TRegisterImage(360);
        // Bytes 18 to 20 hold day, month and two-digit year, and the minute (22) comes before the
        // hour (23). The new image has to be assigned first, since it replaces whatever bytes were
        // set before.
        MIDImage()[18] = 15;
        MIDImage()[19] = 5;
        MIDImage()[20] = 21;
        MIDImage()[22] = 30;
        MIDImage()[23] = 9;
        MIDImage().SetWord(62, 2);

        // What the conversion left.
        TPassState& S = PassState();
        // Marks the results as put in place. The failure test resets the pass state, which drops
        // this mark, and expects a different report.
        S.ResultsCommitted = true;
        S.LastRowMeasNr = 1500;
        S.LastRowCount = 1500;
        S.Formula.DvOORDetectionMethod = 2;
        // The same span in whole seconds, minutes, hours and days: 90061 / 60 gives 1501, / 3600
        // gives 25 and / 86400 gives 1, the remainders being dropped. The report shows it split up
        // as 1:1:1:1.
        MeasurementTimeTotal() = {90061, 1501, 25, 1};  // 1 day, 1 hour, 1 minute, 1 second
        DatHeader().NrOfChannels = 2;
        SetChannel(1, "Temperature(°C)", "Temp(DV)", 1500, 10.0, 15.26, 12.48, 1000, 1400, 1187);
        SetChannel(2, "Pressure(bar)", "Press(DV)", 1500, 0.12, 10.44, 5.21, 210, 3050, 1640);
        // Has to follow both SetChannel calls, because SetChannel replaces the whole entry and
        // would discard anything finished earlier.
        FinishChannelStatistics();
        Temp.DV.Sum = 3;
        Temp.DV.CorrSum = 3;
        Temp.UV.Sum = 1;
        Press.UV.Sum = 2;

        // Settings.
        DatFormatOptions() = TDatFormatOptions();
        DatFormatOptions().DecimalPointMode = 1;
        TempUnits() = {eCelsius, 3};
        PressureUnits() = {eBar, 2};
        PressureLinearCorrectionOn() = false;
        PressureLinearEstimationOn() = false;
        TemperatureClampOn() = false;
        NoPressureTemperatureCorrection() = false;
        FixedCorrectionTemperatureOn() = false;
        UseRidCalibration() = true;
        TempRawRange().Source = RawRangeRid;
        PressRawRange().Source = RawRangeRid;
        TemperatureDvLimits().Min[2] = 120;
        TemperatureDvLimits().Max[2] = 3950;
        PressureDvLimits().Min[2] = 80;
        PressureDvLimits().Max[2] = 4010;
        TemperatureUvLimits() = {-5, 40};
        PressureUvLimits() = {0, 100};
        DvCorrectionMode() = 1;
        UvCorrectionMode() = 0;
    }
    void TearDown() override
    {
        // Decoders, facts source, version and clock are process-wide, so leaving them set would
        // carry this scenario into later tests of the same program.
        ClearRecordDecoders();
        SetConversionReportFactsSource({});
        SetExeVersionData(TExeVersionData());
        SetClockOverride({});
        ResetGlobals();
    }

    // Writes the report for Path from the current globals and the fixture's counters. The result
    // tells whether the report was written, not whether the conversion succeeded: a failed
    // conversion still gives true.
    bool Write(bool AReconvert, bool ATempOffset = false, bool APressOffset = false, bool ATempLinear = false)
    {
        return WriteConversionReport(Path, AReconvert, Temp, Press, Cond, Angle, ATempOffset, APressOffset, false,
                                     ATempLinear, false, 0);
    }
    // The report shares the data file's base name, with the extension CIT. The placeholder
    // returned when it cannot be opened makes a comparison fail readably, but it would satisfy a
    // check that some text is absent, so Write is asserted first.
    QString Report() const
    {
        QFile file(Dir + "/rec.CIT");
        if (!file.open(QIODevice::ReadOnly))
            return "<no report>";
        return DecodeTextFileBytes(file.readAll());
    }
    QStringList Lines(bool AReconvert = false)
    {
        return ConversionReportLines(Path, AReconvert, Temp, Press, Cond, Angle, false, false, false, false, false);
    }
    // The working folder differs between runs, so the stored report carries @DIR@ wherever the
    // path belongs, and it is filled in here.
    QString Expected(const QString& AFixture) const
    {
        QString text = DecodeTextFileBytes(ReadAll(FixturePath("conversion/reports/" + AFixture)));
        return text.replace("@DIR@", Dir);
    }

    QString Dir;
    QString Path;
    TOOR Temp, Press, Ti, Cond, Light;
    TOORArray Angle;
};

TEST_F(ConversionReportTest, UploadConversionOfATemperatureDepthRecorder)
{
    ASSERT_TRUE(Write(false));
    EXPECT_EQ(Report(), Expected("td_upload.CIT"));
    // Looks at the raw bytes, since Report has already decoded them and would hide the encoding.
    // The literal is split after \xB0 because C is also a hex digit and would be taken into the
    // escape.
    EXPECT_TRUE(ReadAll(Dir + "/rec.CIT").contains("(\xB0" "C) Celcius")) << "Windows-1252 degree sign";
}

TEST_F(ConversionReportTest, ReconversionOverAMeasurementRange)
{
    ReconvertComment() = "Second look";
    TConversionReportFacts facts;
    facts.ReconversionCounter = 2;
    facts.UserGravity = 9.81;
    facts.PressureLinearValue = -20;
    facts.PressureLinearSpanDays = 30;
    // The lambda holds its own copy of the facts, so the source does not depend on the local
    // variable.
    SetConversionReportFactsSource([facts] { return facts; });

    TPassState& S = PassState();
    S.LastRowMeasNr = 200;
    // Both ends of the range count: measurements 100 to 200 are 200 - 100 + 1 = 101 rows.
    S.LastRowCount = 101;
    S.Formula.DvOORDetectionMethod = 3;
    S.Formula.TempEstimationCount = 4;
    S.Formula.LinearEstimationCount = 7;
    UseMidIntervals() = false;
    CalibrationSource() = 1;
    LinearTimeAdjust() = true;
    LinearTimeMinutes() = -3;
    LinearTimeSpanDays() = 30;
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 100;
    ConvertToMeasurement() = 200;
    // 101 rows span 100 intervals; 6000 seconds is 100 minutes, 1 whole hour and 0 whole days.
    ConversionTimeTotal() = {6000, 100, 1, 0};

    TempUnits() = {eFahrenheit, 2};
    TemperatureOffset().FValue = 0.125;
    PressureUnits() = {eMeter, 1};
    UserGravityOn() = true;
    SeawaterDensityOn() = true;
    PressureOffset().FValue = 0.05;
    PressureLinearCorrectionOn() = true;
    PressureLinearEstimationOn() = true;
    TemperatureClampOn() = true;
    TemperatureClampCount() = 3;
    NoPressureTemperatureCorrection() = true;
    DatFormatOptions() = {0, 1, 2, 1, 1, 1};
    FixedCorrectionTemperatureOn() = true;
    FixedCorrectionTemperature() = 20.0;

    UseRidCalibration() = false;
    UseRbdCalibration() = true;
    TempRawRange().Source = RawRangeRbd;
    PressRawRange().Source = RawRangeRbd;
    // Entries 1 and 3 get other minimums than entry 2 from SetUp, so a report that picks the wrong
    // entry differs from the stored one.
    TemperatureDvLimits().Min[1] = 300;
    TemperatureDvLimits().Max[1] = 3800;
    PressureDvLimits().Min[1] = 150;
    PressureDvLimits().Max[1] = 3900;
    TemperatureDvLimits().Min[3] = 50;
    TemperatureDvLimits().Max[3] = 4000;
    PressureDvLimits().Min[3] = 100;
    PressureDvLimits().Max[3] = 3900;
    TemperatureUvLimits() = {-2, 30};
    PressureUvLimits() = {0, 250};
    DvCorrectionMode() = 2;
    UvCorrectionMode() = 2;
    // Clears the counts left by SetUp, so that a single pressure event remains.
    Temp = TOOR();
    Press = TOOR();
    Press.DV.Sum = 1;
    Press.DV.CorrSum = 1;

    DatHeader().NrOfChannels = 1;
    SetChannel(1, "Temperature(°F)", "Temp(DV)", 101, 28.4, 71.06, 50.52, 900, 2900, 1900);
    FinishChannelStatistics();

    ASSERT_TRUE(Write(true, true, true, true));
    EXPECT_EQ(Report(), Expected("td_reconvert.CIT"));
    EXPECT_TRUE(ReconvertComment().isEmpty()) << "the comment belongs to one report";
}

TEST_F(ConversionReportTest, AFailedConversionWritesAFailureNoteInsteadOfFigures)
{
    // A conversion that failed left a fresh pass state: nothing was put in place.
    ResetPassState();
    // Channel statistics and time totals from SetUp are still in the globals, so the report must
    // go by the pass state to leave them out.
    ASSERT_TRUE(Write(false));
    EXPECT_EQ(Report(), Expected("td_failed.CIT"));
}

// One dump value is one measurement of channel 1.
bool OneValueDecoder(TConversionPass& P)
{
    // A failed read ends the pass by returning false. Otherwise the raw value and a tenth of it
    // are added as statistics, 120 giving 12.0, and the row counters are copied after
    // NextMeasurement so that they include this measurement.
    uint16_t value = 0;
    if (!P.S.Dump.ReadDadWord(value))
        return false;
    NextMeasurement(P.S.MeasNr, true, true);
    AddChannelStatistics(1, value, value / 10.0);
    P.S.LastRowCount = P.S.ConvertedCount;
    P.S.LastRowMeasNr = P.S.MeasNr;
    return true;
}

TEST_F(ConversionReportTest, ReportsFollowTheOutcomeOfTheConversionJustRun)
{
    CurrentLogger().SetTypeNr(TavikKestoHrtActivityNr);
    CurrentLogger().SetRecVersion(10);
    MIDImage()[24] = 21;  // start 1 June 2021 10:00, 60 s intervals
    MIDImage()[25] = 6;
    MIDImage()[26] = 1;
    MIDImage()[27] = 10;
    MIDImage()[67] = 60;
    MIDImage().SetWord(71, 1000);
    MIDImage()[115] = 1;
    RIDImage() = TRegisterImage(360);
    HeartMsInterval() = 100;
    ClearRecordDecoders();
    SetRecordDecoder(21, &OneValueDecoder);
    // Opening for writing truncates the file, so an empty text leaves an empty dump, not the
    // previous one. The file closes when the lambda returns, before Convert reads it. A failed
    // ASSERT here leaves the lambda, not the test.
    const auto writeDump = [this](const QByteArray& AText) {
        QFile dump(Dir + "/rec.DAD");
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
        dump.write(AText);
    };
    const auto convert = [this] {
        TConvertParameters parameters;
        parameters.APath = Path;
        SilentReporter reporter;
        return Convert(parameters, {Temp, Press, Ti, Cond, Light, Angle}, &reporter);
    };

    writeDump("100\r\n120\r\n140\r\n");
    ASSERT_TRUE(convert());
    ASSERT_TRUE(Write(false));
    EXPECT_TRUE(Report().contains("\tMeasurements read from DAD     : 3\r\n"));
    EXPECT_TRUE(Report().contains("\t    Statistical Data"));

    writeDump("");
    // The second run follows a successful one on purpose: its three measurements and their
    // statistics must not show up in the report of the failure.
    EXPECT_FALSE(convert());
    ASSERT_TRUE(Write(false));
    EXPECT_TRUE(Report().contains("\tConversion result              : Failed\r\n"));
    EXPECT_FALSE(Report().contains("Measurements read from DAD")) << "no figures of the earlier conversion";
    EXPECT_FALSE(Report().contains("Statistical Data"));
}

TEST_F(ConversionReportTest, SectionsFollowTheRecorderAndTheConversion)
{
    // Describes a deviation from the SetUp scenario, with texts the report must and must not
    // contain. A trailing \r in an expected text pins the end of the line, so an additional
    // capability after the last one would be noticed.
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool reconvert;
        QStringList present;
        QStringList absent;
    };
    const std::vector<Case> cases = {
        {"a temperature-only recorder after a retrieval",
         [] {
             // The range and time adjustment are switched on although the report is not for a
             // reconversion, so their lines are expected to be absent.
             CurrentLogger().SetTypeNr(PelluneRoderNr);
             ConvertAllMeasurements() = false;
             LinearTimeAdjust() = true;
         },
         false,
         {"\tRecorder measures              : Temperature", "\tTemperature OORS", "\tTotal mesurement time          : 1:1:1:1"},
         {"Pressure unit", "Pressure OORS", "User def. convert", "Converted measurement time",
          "Time correction was performed", "Pressure Calibration limits"}},
        {"firmware 255 shows every capability below 255 (type 4)",
         [] {
             CurrentLogger().SetTypeNr(TavikKestoNr);
             CurrentLogger().SetRecVersion(255);
         },
         false, {"\tRecorder version               : 255  DM/CRC16/4800\r"}, {"/MSO", "/RST"}},
        {"firmware 255 of a stationary recorder (type 21)",
         [] {
             CurrentLogger().SetTypeNr(PelluneCTDnr);
             CurrentLogger().SetRecVersion(255);
         },
         false, {"\tRecorder version               : 255  CRC16/4800/MSO/RST\r"}, {"DM/"}},
        {"the two-bank variant of type 3",
         [] {
             CurrentLogger().SetTypeNr(TavikQuelpNr);
             CurrentLogger().SetRecVersion(30);
             QuelpSubType2() = true;
         },
         false, {"  CRC16/4800/MSO/RST/16bit\r"}, {}},
        {"the pressure-only sub-type",
         [] {
             CurrentLogger().SetSubTypeActive(true);
             SubTypeIndex() = 2;
             TConversionReportFacts facts;
             facts.SubTypeCorrectionOn = true;
             facts.SubTypeCorrectionTemperature = 4.5;
             SetConversionReportFactsSource([facts] { return facts; });
             PassState().Formula.DvOORDetectionMethod = 0;
         },
         false,
         {"\tRecorder measures              : Pressure only\r", "\tTemperature Referance (°C)   : 4.500\r",
          "\tPressure Default def. DV-limits  : ", "\tPressure/depth limits (m): 0 - 100\r", "\tPressure OORS"},
         {"Temperature Default def. DV-limits", "Temperature limits", "Temperature OORS"}},
        {"no channel: both statistics headings without rows",
         [] { DatHeader().NrOfChannels = 0; },
         false,
         {"\tUnit value statistics\r\n\tParameter             Nr.Meas.       Mem.used(%)      Min        Max    "
          "Average     Middle\r\n\t" + QString(90, '-') + "\r\n\r\n\tDecimal value statistics\r\n",
          "Middle\r\n\t" + QString(90, '-') + "\r\n"},
         {"Temperature(", "Temp(DV)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once, but each case needs a full fresh scenario, or
        // the changes of the case before would remain. If the ASSERT below ends the test early,
        // the framework's own TearDown still cleans up.
        SetUp();
        c.setUp();
        ASSERT_TRUE(Write(c.reconvert));
        const QString report = Report();
        for (const QString& line : c.present)
            EXPECT_TRUE(report.contains(line)) << line.toStdString() << "\n" << report.toStdString();
        for (const QString& text : c.absent)
            EXPECT_FALSE(report.contains(text)) << text.toStdString();
        TearDown();
    }
}

TEST_F(ConversionReportTest, AReportThatCannotBeWrittenGivesFalseAndKeepsTheEarlierOne)
{
    // Something that is not a file stands where the report goes.
    ASSERT_TRUE(QDir(Dir).mkdir("rec.CIT"));
    EXPECT_FALSE(Write(false));
    EXPECT_TRUE(QFileInfo(Dir + "/rec.CIT").isDir());
    // A missing folder.
    Path = Dir + "/missing/rec.DAT";
    EXPECT_FALSE(Write(false));
    // The trailing star also catches leftover files whose names extend the report's name, while
    // the files-only filter skips the folder made above.
    EXPECT_TRUE(QDir(Dir).entryList({"*.CIT*"}, QDir::Files).isEmpty());
}

}  // namespace

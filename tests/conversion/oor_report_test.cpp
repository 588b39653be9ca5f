/*
 * Checks the report of out-of-range values at three levels: single detail lines and closing counts
 * written straight from a prepared pass state, the filter that decides which measurements count,
 * and whole conversions compared with stored reports. The line writers take their codes and values
 * as arguments but their units, decimals and correction modes from globals, so each test starts
 * from a full reset. A report has to be opened before anything is written, and reading it back
 * closes it. For the whole runs a small decoder is registered that passes dump values through the
 * same tests and writers.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "conversion/decoder_table.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

// Keeps the text of messages and errors alike, so an empty list means that a run had nothing to
// report.
class SilentReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString&, const QString& AText) override { Texts << AText; }
    void Error(const QString&, const QString& AText) override { Texts << AText; }
    QStringList Texts;
};

// The text of a committed or temporary output, CR LF kept.
QString FileText(const QString& APath)
{
    QFile file(APath);
    // A missing file yields a marker and not an empty text, so it can't be mistaken for an empty
    // report.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(APath);
    return DecodeTextFileBytes(file.readAll());
}

// The number of decimals differs between most quantities, so a line formatted with the settings of
// another one usually fails its comparison. Tests that loop over cases call SetUp and TearDown
// themselves for each case, in addition to the calls by the framework, so both must stand being
// run repeatedly.
class OORReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ResetPassState();
        Dir = MakeTempDir();
        // 1 writes a decimal point, 0 a comma.
        DatFormatOptions().DecimalPointMode = 1;
        TempUnits() = {eCelsius, 3};
        InnerTempUnits() = {eCelsius, 2};
        PressureUnits() = {eMeter, 2};
        SalinityUnits() = {3, 1};  // salinity 3 decimals, conductivity 1
        LightUnits() = {eLux, 0};
        AngleDecimals() = 1;
        CurDateText() = QStringLiteral("01.06.21");
        CurTimeText() = QStringLiteral("10:00:00");
        PassState().MeasNr = 12;
    }
    void TearDown() override
    {
        // Drops a report that was opened but not committed, while the pass state still knows it.
        // The decoders and the clock override are global too and would otherwise reach the next
        // test.
        PassState().Files.OorFile.Discard();
        ClearRecordDecoders();
        SetClockOverride({});
        ResetGlobals();
    }

    // Opens the pass's .OOR file empty.
    void OpenOor()
    {
        // A failed assertion leaves only this helper; the calling test goes on and fails at its
        // own comparison.
        ASSERT_TRUE(PassState().Files.OorFile.Create(Dir + "/rec.OOR"));
    }
    // What was written to it so far.
    QString Written()
    {
        // Closing writes out what is still buffered. The report is not committed, so its text is
        // read from the temporary path. Nothing more can be written to it afterwards, so a test
        // calls this once, at its end.
        TConversionTextFile& f = PassState().Files.OorFile;
        f.Close();
        return FileText(TConversionTextFile::TemporaryPathOf(f.TargetPath()));
    }

    QString Dir;
};

// ---------------------------------------------------------------- detail lines

TEST_F(OORReportTest, DetailLinesFollowCodesCorrectionMethodsUnitsAndSeparators)
{
    // The start shared by all detail lines: the measurement number and the current date and time,
    // as SetUp left them.
    const QString at = QStringLiteral("\t12\t01.06.21 10:00:00\t");
    struct Case {
        const char* name;
        uint8_t dvMode, uvMode;
        std::function<void(TPassState&)> write;
        QString expected;
    };
    // Code 1 is below the minimum, 2 above the maximum, and 0 writes no line. The DV line shows
    // the raw value, the UV line the value that was tested. The last column is filled only if the
    // correction mode of that kind is not 0, so with both modes at 0 the corrected values passed
    // in do not appear.
    const std::vector<Case> cases = {
        {"temperature below its DV minimum and above its UV maximum: DV line first", 0, 0,
         [](TPassState& S) { WriteTemperatureOOR(S, 1, 2, "10", 41.25, 5, 40.0); },
         at + "Temp\t5\tDV-min  \t\r\n" + at + "Temp\t41.250\tUV-max  \t\r\n"},
        {"correction methods on: the corrected raw text and the formatted corrected value", 2, 1,
         [](TPassState& S) { WriteTemperatureOOR(S, 1, 2, "10", 41.25, 5, 40.0); },
         at + "Temp\t5\tDV-min  \t10\r\n" + at + "Temp\t41.250\tUV-max  \t40.000\r\n"},
        {"no line for values inside their limits", 1, 1,
         [](TPassState& S) { WriteTemperatureOOR(S, 0, 0, "", 12.0, 1000, 12.0); }, ""},
        {"Fahrenheit: the tested Celsius value is shown in Fahrenheit", 0, 2,
         [](TPassState& S) {
             TempUnits() = {eFahrenheit, 2};
             // Only the tested value is converted: 41.25 * 1.8 + 32 = 106.25. The corrected value
             // has to be passed in the output unit already, so 104.0 is printed as it stands.
             WriteTemperatureOOR(S, 0, 2, "", 41.25, 3000, 104.0);
         },
         at + "Temp\t106.25\tUV-max  \t104.00\r\n"},
        {"inner temperature in Fahrenheit with its own decimals", 0, 1,
         [](TPassState& S) {
             InnerTempUnits() = {eFahrenheit, 1};
             WriteInnerTempOOR(S, 2, 1, "4000", -10.0, 4090, 14.0);
         },
         at + "Ti\t4090\tDV-max  \t\r\n" + at + "Ti\t14.0\tUV-min  \t14.0\r\n"},
        {"pressure: a raw value beyond 16 bits and the depth value", 1, 0,
         [](TPassState& S) { WritePressureOOR(S, 2, 2, "65535", 512.345, 70000, 500.0); },
         at + "Press\t70000\tDV-max  \t65535\r\n" + at + "Press\t512.35\tUV-max  \t\r\n"},
        {"conductivity with the conductivity decimals", 0, 2,
         [](TPassState& S) { WriteConductivityOOR(S, 0, 1, "", -0.44, 12, 0.0); },
         at + "Conduc\t-0.4\tUV-min  \t0.0\r\n"},
        {"salinity never writes a DV line, even with a DV code", 1, 1,
         [](TPassState& S) { WriteSalinityOOR(S, 2, 2, "99", 45.5, 42.0); },
         at + "Salinty\t45.500\tUV-max  \t42.000\r\n"},
        {"light", 1, 0, [](TPassState& S) { WriteLightOOR(S, 1, 1, "50", -3.0, 1, 0.0); },
         at + "Light\t1\tDV-min  \t50\r\n" + at + "Light\t-3\tUV-min  \t\r\n"},
        {"angle: the caller's word and corrected text, angle decimals", 1, 1,
         [](TPassState& S) { WriteAngleOOR(S, "Compass-X", 1, 2, "7", 181.25, 3, "180.0"); },
         at + "Compass-X\t3\tDV-min  \t7\r\n" + at + "Compass-X\t181.3\tUV-max  \t180.0\r\n"},
        {"decimal comma", 0, 0,
         [](TPassState& S) {
             DatFormatOptions().DecimalPointMode = 0;
             WriteTemperatureOOR(S, 0, 1, "", -2.5, 100, -2.0);
         },
         at + "Temp\t-2,500\tUV-min  \t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state and directory for each case. SetUp resets the globals, so the correction
        // modes are set after it, and the cases that need another unit or separator change it
        // inside their own function.
        SetUp();
        OpenOor();
        DvCorrectionMode() = c.dvMode;
        UvCorrectionMode() = c.uvMode;
        c.write(PassState());
        EXPECT_EQ(Written(), c.expected);
        TearDown();
    }
}

TEST_F(OORReportTest, WritersDoNothingWithoutAnOpenReport)
{
    // The codes would give two lines if a report were open. Here the writer must neither fail nor
    // create a file.
    WriteTemperatureOOR(PassState(), 1, 2, "10", 41.25, 5, 40.0);
    EXPECT_FALSE(PassState().Files.OorFile.Pending());
}

TEST_F(OORReportTest, TDTiSampleLinesUseThatSamplesCodesAndValues)
{
    CurrentLogger().SetTypeNr(PelluneESnr);
    TOOR temp, press, ti, cond, light;
    TOORArray angle;
    TConvertParameters parameters;
    TDataSets sets;
    SilentReporter reporter;
    // The records are filled only after the pass is built, and the writer finds the new values
    // through the pass; they must therefore live as long as it does.
    TConversionPass pass(parameters, {temp, press, ti, cond, light, angle}, sets, reporter);
    OpenOor();
    TPassState& S = PassState();
    S.RawTemp2 = 4095;
    S.Temp2DvCode = 2;
    S.Temp2UvCode = 2;
    S.Temp2 = 35.0;
    S.RawTi2 = 1234;
    S.RawPress2 = 999;
    // This corrected text does not appear in the expected line, because the DV correction mode is
    // left as the reset set it.
    temp.DV.TcSt = "4094";
    temp.UV.Ori = 36.5;
    ti.UV.Ori = -6.0;
    press.UV.Ori = -1.5;
    // Samples are numbered from 1 for the writer but from 0 in this array. The temperature of the
    // second sample is taken from the pass state, its inner temperature and pressure codes from
    // here.
    TSampleResults& second = NestedSteps().Sample[1];
    second.TiUvCode = 1;
    second.Ti = -5.0;
    second.Ptc = 1001;
    // With code 0 the pressure gets no DV line, although a raw value is set; its UV line comes
    // from the code in PressRecord.
    second.PressDvCode = 0;
    second.PressRecord.POOR_UV = 1;
    second.PressRecord.PressureUnit = 0.0;
    // Fills the last column of the UV lines with the corrected values of the second sample:
    // 35.000, -5.00 and 0.00.
    UvCorrectionMode() = 2;
    WriteTDTiSampleOOR(pass, 2);
    const QString at = QStringLiteral("\t12\t01.06.21 10:00:00\t");
    EXPECT_EQ(Written(), at + "Temp\t4095\tDV-max  \t\r\n" + at + "Temp\t36.500\tUV-max  \t35.000\r\n" + at +
                             "Ti\t-6.00\tUV-min  \t-5.00\r\n" + at + "Press\t-1.50\tUV-min  \t0.00\r\n");
}

// ---------------------------------------------------------------- closing counts

TEST_F(OORReportTest, ClosingCountsFollowTypeAndDecoderKind)
{
    const QString sep = QStringLiteral("\t------------------------------------------------------------\r\n");
    // Builds one block of counts. With the last argument false the two UV lines are left out, as
    // for the compass angles, which have DV counts only.
    const auto block = [](const QString& ATitle, int ADv, int ADvCorr, int AUv, int AUvCorr, bool AUv_ = true) {
        QString s = ATitle + "\r\n\tDV-OORS detected :  " + QString::number(ADv) + "\r\n\tDV-OORS corrected:  " +
                    QString::number(ADvCorr) + "\r\n";
        if (AUv_)
            s += "\tUV-OORS detected :  " + QString::number(AUv) + "\r\n\tUV-OORS corrected:  " +
                 QString::number(AUvCorr) + "\r\n";
        return s;
    };
    struct Case {
        TLoggerType type;
        uint8_t kind;
        QString expected;
        int dvTotal, uvTotal;
    };
    const QString temp = block("\tTemperature OORS", 1, 2, 3, 4);
    // The empty line belongs to this block and is written even when no temperature block precedes
    // it. The Y-angle block, in contrast, follows the X-angle block directly.
    const QString press = "\r\n" + block("\tPressure OORS", 5, 6, 7, 8);
    const QString cond = "\r\n" + block("\tConductivity OORS", 9, 10, 11, 12);
    // The type and the decoder kind decide which blocks appear, but not the totals: these are 66
    // and 78 in every case, since they add up all six records, also those without a block of their
    // own.
    const std::vector<Case> cases = {
        {TavikTarvoNr, 20, sep + temp + press, 1 + 5 + 9 + 13 + 17 + 21, 3 + 7 + 11 + 15 + 19 + 23},
        {TavikTarvoNr, 2, sep + press, 66, 78},
        {PelluneRoderNr, 1, sep + temp, 66, 78},
        {TavikCTDNr, 3, sep + temp + cond, 66, 78},
        {TavikCTDNr, 4, sep + temp + press + cond, 66, 78},
        {TavikCompassNr, 7,
         sep + temp + press + "\r\n" + block("\tX-angle OORS", 13, 14, 0, 0, false) +
             block("\tY-angle OORS", 17, 18, 0, 0, false),
         66, 78},
        {TavikPRNr, 6,
         sep + temp + press + "\r\n" + block("\tX-angle OORS", 13, 14, 15, 16) + block("\tY-angle OORS", 17, 18, 19, 20),
         66, 78},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        SetUp();
        CurrentLogger().SetTypeNr(c.type);
        TOOR temp, press, ti, cond, light;
        TOORArray angle;
        int n = 1;
        // Numbers the counters from 1 to 24 in this order, four to a record, so that each printed
        // count can be traced to its source. The third angle gets 21 to 24; it has no block but
        // enters the totals.
        for (TOOR* r : {&temp, &press, &cond, &angle[0], &angle[1], &angle[2]}) {
            r->DV.Sum = n++;
            r->DV.CorrSum = n++;
            r->UV.Sum = n++;
            r->UV.CorrSum = n++;
        }
        ti.DV.Sum = light.DV.Sum = 1000;  // no closing block and no part of the totals
        TConvertParameters parameters;
        TDataSets sets;
        SilentReporter reporter;
        TConversionPass pass(parameters, {temp, press, ti, cond, light, angle}, sets, reporter);
        PassState().DecoderKind = c.kind;
        OpenOor();
        WriteClosingOORCounts(pass);
        EXPECT_EQ(Written(), c.expected);
        // The totals are kept twice, in the pass state and in the globals, and both must agree.
        EXPECT_EQ(PassState().OorDvTotal, c.dvTotal);
        EXPECT_EQ(PassState().OorUvTotal, c.uvTotal);
        EXPECT_EQ(OORCalibrationCount(), c.dvTotal);
        EXPECT_EQ(OORUnitValueCount(), c.uvTotal);
        TearDown();
    }
}

// ---------------------------------------------------------------- range filter

TEST_F(OORReportTest, ReconversionKeepsToItsMeasurementRange)
{
    // Both ends belong to the range: 100 and 200 are inside, 99 and 201 outside.
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 100;
    ConvertToMeasurement() = 200;
    for (const auto& [nr, inside] : std::vector<std::pair<int, bool>>{{99, false}, {100, true}, {200, true}, {201, false}})
        EXPECT_EQ(IsInConvertRange(true, nr), inside) << nr;
    // The range belongs to reconversions only, and only when it is chosen.
    EXPECT_TRUE(IsInConvertRange(false, 99));
    ConvertAllMeasurements() = true;
    EXPECT_TRUE(IsInConvertRange(true, 201));
}

TEST_F(OORReportTest, FutureTimeStampsAreLeftOutFromTheConnectionTimeOn)
{
    TConvClock& c = ConvClock();
    c.Year = 21;
    c.Month = 6;
    c.Day = 1;
    c.Hour = 10;
    c.Minute = 0;
    c.Second = 0;
    // With this option a measurement is kept only if its time stamp lies before the connection
    // time. A stamp equal to it is left out, one second earlier is kept, and without a connection
    // time nothing is filtered.
    RemoveFutureTimestamps() = true;
    EXPECT_TRUE(IsInConvertRange(false, 5)) << "no connection time known";
    ConnectionTime() = EncodeDateTime(2021, 6, 1, 10, 0, 0, 0);
    EXPECT_FALSE(IsInConvertRange(false, 5)) << "stamped exactly at the connection";
    ConnectionTime() = EncodeDateTime(2021, 6, 1, 10, 0, 1, 0);
    EXPECT_TRUE(IsInConvertRange(false, 5));
    RemoveFutureTimestamps() = false;
    // An hour before the stamp, so the measurement would be left out if the option were still on.
    ConnectionTime() = EncodeDateTime(2021, 6, 1, 9, 0, 0, 0);
    EXPECT_TRUE(IsInConvertRange(false, 5)) << "option off";
    RemoveFutureTimestamps() = true;
    // A month of 13 can't be made into a date, so the filter throws instead of giving an answer.
    c.Month = 13;
    EXPECT_THROW(IsInConvertRange(false, 5), EConvertError);
}

// ---------------------------------------------------------------- whole report of a conversion

// One dump value is one temperature in tenths of a degree; the decoder
// follows the pattern of the real ones: step, range test, tests, lines, row.
bool TemperatureTenthsDecoder(TConversionPass& P)
{
    uint16_t value = 0;
    // The end of the dump is reported by returning false, before anything is stepped or written.
    if (!P.S.Dump.ReadDadWord(value))
        return false;
    // The step comes first because the range test needs the number and time of this measurement,
    // not of the one before.
    NextMeasurement(P.S.MeasNr, true, true);
    if (IsInConvertRange(P)) {
        const uint8_t dv = TestTemperatureDvOOR(value, P.S.Formula.DvOORDetectionMethod, P.OOR_Temp.DV);
        // TC is what the DV test left in the record, so this line has to follow that test.
        // Dividing the raw value instead would bypass the correction.
        double celsius = P.OOR_Temp.DV.TC / 10.0;
        const uint8_t uv = TestTemperatureUvOOR(celsius, P.OOR_Temp.UV);
        // After the UV test, Ori holds the value that was tested and celsius the one that goes
        // into the data set; the report line needs both.
        WriteTemperatureOOR(P.S, dv, uv, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, value, celsius);
        // The data set is optional; without one the report lines are still written.
        if (TData* dat = P.DataSet(dkDAT))
            dat->Add(P.S.MeasNr, CurMeasDateTime(), {celsius});
        P.S.LastRowCount = P.S.ConvertedCount;
    }
    // Set for measurements outside the range as well, whereas LastRowCount only moves on with
    // those inside it.
    P.S.LastRowMeasNr = P.S.MeasNr;
    return true;
}

class OORReportPassTest : public OORReportTest {
protected:
    void SetUp() override
    {
        OORReportTest::SetUp();
        // A fixed time keeps the output independent of when the test runs. The base TearDown
        // removes it again.
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        CurrentLogger().SetTypeNr(TavikKestoHrtActivityNr);
        CurrentLogger().SetRecVersion(10);
        CurrentLogger().SetSerialNumber(123);
        MIDImage() = TRegisterImage(360);
        RIDImage() = TRegisterImage(360);
        // Year without century, month, day, hour and minute, stored in five consecutive bytes from
        // 24 on.
        const int start[] = {21, 6, 1, 10, 0};  // 1 June 2021 10:00
        for (int i = 0; i < 5; ++i)
            MIDImage()[24 + i] = static_cast<uint8_t>(start[i]);
        MIDImage()[67] = 60;  // interval row 1: 60 s, 1000 times; slot 1: row 1
        MIDImage().SetWord(71, 1000);
        MIDImage()[115] = 1;
        HeartMsInterval() = 100;
        // The recorder's image holds the temperature range 10..240 (packed):
        // the conversion detects out-of-range values by the RID's limits.
        RIDImage()[136] = 0xF0;
        RIDImage()[137] = 0x00;
        RIDImage()[138] = 0x0A;
        TemperatureUvLimits() = {-2, 20};
        DvCorrectionMode() = 1;
        UvCorrectionMode() = 2;
        ClearRecordDecoders();
        // 21 is the decoder kind that the recorder type and version set above have to lead to;
        // otherwise this decoder would not be called.
        SetRecordDecoder(21, &TemperatureTenthsDecoder);
        QFile dump(Dir + "/rec.DAD");
        ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
        // The raw limits are 10 to 240, so 5 and 250 give two DV counts. In tenths of a degree 230
        // is 23.0, above the limit of 20, and gives the only UV count; the value put in for 250
        // passes the UV test.
        dump.write("50\r\n5\r\n250\r\n230\r\n100\r\n");
    }

    // Runs a complete conversion over the dump from SetUp and expects no message or error. The
    // path names the .DAT file, and the dump and the report lie beside it under the same base
    // name.
    bool Run(bool AReconvert)
    {
        TConvertParameters parameters;
        parameters.APath = Dir + "/rec.DAT";
        parameters.AIsReconvert = AReconvert;
        SilentReporter reporter;
        const bool ok = Convert(parameters, {Temp, Press, Ti, Cond, Light, Angle}, &reporter);
        EXPECT_TRUE(reporter.Texts.isEmpty()) << reporter.Texts.join("\n").toStdString();
        return ok;
    }
    QString Expected(const QString& AFixture) const
    {
        QString text = DecodeTextFileBytes(ReadAll(FixturePath("conversion/reports/" + AFixture)));
        // The stored report has a placeholder for the directory, which differs from run to run.
        return text.replace("@DIR@", Dir);
    }

    TOOR Temp, Press, Ti, Cond, Light;
    TOORArray Angle;
};

TEST_F(OORReportPassTest, AConversionWritesHeadLinesAndClosingCounts)
{
    ASSERT_TRUE(Run(false));
    EXPECT_EQ(FileText(Dir + "/rec.OOR"), Expected("temperature_upload.OOR"));
    EXPECT_EQ(OORCalibrationCount(), 2);
    EXPECT_EQ(OORUnitValueCount(), 1);
}

TEST_F(OORReportPassTest, AReconversionListsOnlyItsRange)
{
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 3;
    ConvertToMeasurement() = 4;
    ReconvertOorMode() = 2;
    // The same start as in the register image, 1 June 2021 at 10:00.
    ReconvertStartDate() = EncodeDate(2021, 6, 1);
    ReconvertStartTime() = EncodeTime(10, 0, 0, 0);
    ASSERT_TRUE(Run(true));
    EXPECT_EQ(FileText(Dir + "/rec.OOR"), Expected("temperature_range.OOR"));
    // The last measurement after the range is never converted; the first is stepped over.
    EXPECT_EQ(PassState().LastRowMeasNr, 4);
    // The count includes measurements 1 and 2, which were only stepped over; counting written rows
    // would give 2.
    EXPECT_EQ(PassState().LastRowCount, 4);
}

TEST_F(OORReportPassTest, AFailedConversionKeepsTheEarlierReport)
{
    ASSERT_TRUE(Run(false));
    const QString before = FileText(Dir + "/rec.OOR");
    QFile::remove(Dir + "/rec.DAD");
    // An empty dump holds no measurement, which makes the conversion fail. It is closed before
    // Convert opens it.
    QFile dump(Dir + "/rec.DAD");
    ASSERT_TRUE(dump.open(QIODevice::WriteOnly));
    dump.close();
    TConvertParameters parameters;
    parameters.APath = Dir + "/rec.DAT";
    // Run is not used here because it demands that nothing is reported, which a failing conversion
    // need not meet.
    SilentReporter reporter;
    EXPECT_FALSE(Convert(parameters, {Temp, Press, Ti, Cond, Light, Angle}, &reporter));
    // The first run has committed its report; the failed one must not put its own in that place.
    EXPECT_EQ(FileText(Dir + "/rec.OOR"), before);
    EXPECT_EQ(OORCalibrationCount(), 0) << "no earlier totals are shown after a failure";
}

}  // namespace

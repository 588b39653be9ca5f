/*
 * Checks the rules that turn what a user enters for a reconversion into stored settings:
 * measurement range, start time, time adjustment, spikes, offsets, pressure, orientation and
 * position. The entries go as plain values, texts or small structs into functions that return the
 * corrected values, often with an error text or a list of fields to correct, so no dialog is
 * needed. Settings that are kept are written to a TIniStore and read back. The recorder types are
 * given as bare numbers cast to TLoggerType. The first tests share a fixture that resets the
 * globals; the suites at the end do without it.
 */
#include <gtest/gtest.h>

#include "conversion/conversion_utils.h"
#include "conversion/reconversion_rules.h"
#include "conversion/tilt_settings.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"

namespace {

// Resets the globals on both sides, so that no setting from an earlier test reaches these and none
// of theirs reaches a later one.
class ReconversionRulesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }
};

// From has to lie below To, and To wins: 500..400 becomes 399..400. At the lower end both stop at
// 1, so 7..1 gives 1..1. For type 5 From moves down to an odd and To down to an even number:
// 10..101 becomes 9..100. Type 8 keeps 34..35, which the rule of type 5 would turn into 33..34.
TEST_F(ReconversionRulesTest, MeasurementRangeIsCorrectedOnOk)
{
    struct TCase {
        int Type, From, To;
        TMeasurementRange Expected;
    } cases[] = {
        {20, 5, 0, {1, 1}},        // To 0 is stored as 1 with From 1
        {20, 500, 400, {399, 400}},
        {20, 400, 400, {399, 400}},
        {20, 7, 1, {1, 1}},
        {20, 3, 90, {3, 90}},
        {5, 10, 101, {9, 100}},    // CTD: whole frame pairs
        {8, 1, 2, {1, 2}},
        {8, 34, 35, {34, 35}},     // the logic CTD's pairs follow its slots
        {5, 2, 3, {1, 2}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Type << " " << c.From << ".." << c.To);
        EXPECT_EQ(CorrectMeasurementRange(static_cast<TLoggerType>(c.Type), c.From, c.To), c.Expected);
    }
    // A From of 0 opens as 1 and the To of 50 stands. A From of 60 lies above 50, so the third
    // argument, 1000, becomes the upper end.
    EXPECT_EQ(OpeningMeasurementRange(0, 50, 1000), (TMeasurementRange{1, 50}));
    EXPECT_EQ(OpeningMeasurementRange(60, 50, 1000), (TMeasurementRange{60, 1000}));
}

// A range is held to the dump's last measurement only where it is known,
// and judged as corrected (a CTD range moves back to its frame pair).
TEST_F(ReconversionRulesTest, ARangeBeyondTheDumpIsNotTaken)
{
    // Only the start decides: 2500 lies behind the last measurement 2000 and is refused, while
    // 2000..3000 is accepted because it still contains one measurement. A last measurement of 0
    // means that the end is not known, and with All set the range is not looked at.
    TDataDefinitionEntries e;
    e.Type = static_cast<TLoggerType>(20);
    e.All = false;
    e.From = 2500;
    e.To = 3000;
    EXPECT_EQ(RangeBeyondDumpText(e, 2000),
              QStringLiteral("The range 2500 to 3000 lies beyond the dump, which ends at measurement 2000."));
    EXPECT_TRUE(RangeBeyondDumpText(e, 0).isEmpty());
    e.From = 2000;
    EXPECT_TRUE(RangeBeyondDumpText(e, 2000).isEmpty());
    e.All = true;
    e.From = 2500;
    EXPECT_TRUE(RangeBeyondDumpText(e, 2000).isEmpty());
    // Starts from fresh entries, so nothing from the cases above carries over. Judged as entered,
    // 12 would lie beyond 11; after the move to the frame pair it no longer does.
    e = TDataDefinitionEntries{};
    e.Type = static_cast<TLoggerType>(5);
    e.All = false;
    e.From = 12;
    e.To = 13;
    EXPECT_TRUE(RangeBeyondDumpText(e, 11).isEmpty());  // moved to 11..12
}

TEST_F(ReconversionRulesTest, StartLaterTodayBecomesNowMinusTwoMinutes)
{
    // The function returns the time of day alone, as a fraction of a day, hence the comparison
    // with EncodeTime. At 10:30 an entered 11:00 today gives 10:28. The tolerance of 1e-9 day is
    // less than a tenth of a millisecond.
    const TDateTime now = EncodeDateTime(2026, 12, 14, 10, 30, 0, 0);
    bool corrected = false;
    const TDateTime later = CorrectReconversionStartTime(EncodeDate(2026, 12, 14), 11, 0, now, corrected);
    EXPECT_TRUE(corrected);
    EXPECT_NEAR(later, EncodeTime(10, 28, 0, 0), 1e-9);
    // The flag is still true from the call before, so this also shows that it is written when
    // nothing is corrected.
    EXPECT_NEAR(CorrectReconversionStartTime(EncodeDate(2026, 12, 14), 9, 15, now, corrected), EncodeTime(9, 15, 0, 0),
                1e-9);
    EXPECT_FALSE(corrected);
    // Another day is never corrected.
    EXPECT_NEAR(CorrectReconversionStartTime(EncodeDate(2026, 12, 13), 23, 59, now, corrected),
                EncodeTime(23, 59, 0, 0), 1e-9);
    EXPECT_FALSE(corrected);
}

TEST_F(ReconversionRulesTest, TimeLinearAdjustmentKeepsValuesOutsideItsMargins)
{
    // The last three arguments are the earlier minutes, span and period, returned where an entry
    // is refused. The flag makes the minutes negative, but the period is worked out from their
    // size and stays positive.
    TLinearTimeResult r = ApplyLinearTimeInput({30, true, 10}, 5, 2, 99);
    EXPECT_EQ(r.Minutes, -30);
    EXPECT_EQ(r.SpanDays, 10);
    EXPECT_EQ(r.Period, 28800);  // 10 days x 86400 / 30 minutes
    EXPECT_TRUE(r.ErrorText.isEmpty() && r.SpanErrorText.isEmpty());

    // Minutes and span are judged separately, each with its own caption and text. Here both are
    // refused, so the earlier period of 99 stays as well instead of being worked out again.
    r = ApplyLinearTimeInput({1441, false, 3651}, 5, 2, 99);
    EXPECT_EQ(r.Minutes, 5);
    EXPECT_EQ(r.SpanDays, 2);
    EXPECT_EQ(r.Period, 99);
    EXPECT_EQ(r.ErrorCaption, QStringLiteral("Time Linear Input Fault"));
    EXPECT_EQ(r.ErrorText, QStringLiteral("User Time Linear def. outside margins"));
    EXPECT_EQ(r.SpanErrorCaption, QStringLiteral("Linear TimeSpan Input Fault"));
    EXPECT_EQ(r.SpanErrorText, QStringLiteral("User Linear Pressure TimeSpan outside margins"));

    // Bad minutes with a good span: the span is taken with the kept minutes.
    r = ApplyLinearTimeInput({0, false, 1}, 60, 2, 99);
    EXPECT_EQ(r.Minutes, 60);
    EXPECT_EQ(r.Period, 1440);
}

// The unit multiplies the time into seconds: 5 with unit 1 gives 300, 2 with unit 2 gives 7200. A
// text that cannot be read switches the correction off and keeps the earlier value of that field,
// while the other field is still taken: "1.5" leaves the time at 1 but stores the limit 3.
TEST_F(ReconversionRulesTest, SpikeFrameEntries)
{
    struct TCase {
        const char* Time;
        int Unit;
        const char* Limit;
        bool On;
        int Seconds;
        double LimitValue;
    } cases[] = {
        {"5", 1, "2.5", true, 300, 2.5},    // minutes
        {"2", 2, "10", true, 7200, 10},     // hours
        {"5", 0, "abc", false, 5, 45},      // a limit that is no number: off
        {"1.5", 0, "3", false, 1, 3},       // a time that is no integer: off
        {"", 0, "", true, 1, 45},           // empty texts are valid, values kept
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Time);
        // The earlier values 1 and 45 differ from what the readable entries give, so a kept value
        // can be told from a stored one.
        TSpikeRecord r;
        r.FTime = 1;
        r.FLimit = 45;
        // Both switches are passed as on. A bad entry clears the correction only; the slope
        // setting must survive it.
        CommitSpikeEntries(r, true, true, QString::fromLatin1(c.Time), c.Unit, QString::fromLatin1(c.Limit));
        EXPECT_EQ(r.FDoCorrection, c.On);
        EXPECT_TRUE(r.FSlope);
        EXPECT_EQ(r.FTime, c.Seconds);
        EXPECT_DOUBLE_EQ(r.FLimit, c.LimitValue);
    }
}

// The frame shows a magnitude in thousandths and a choice of direction, while the setting holds
// one signed number in which "Add" is negative. Adding 250 is thus stored as -0.25, and a stored
// -1 shows as 1000 with "Add". Reversing the sign on one side only would turn every offset round
// when it is shown and stored again.
TEST_F(ReconversionRulesTest, OffsetFrameShowsAndStoresTheSignedValue)
{
    // What the file's defaults show: no adjustment, magnitude 1000, "Add".
    TSettingsOffset missing;
    // An empty store makes ReadFromIni fall back to its defaults, which is the state checked here.
    TIniStore empty;
    missing.ReadFromIni(empty, QStringLiteral("T"), false);
    EXPECT_FALSE(missing.FOn);
    EXPECT_EQ(missing.FValue, -1.0);
    TOffsetFrameView v = OffsetFrameView(missing);
    EXPECT_EQ(v.Magnitude, 1000);
    EXPECT_TRUE(v.Add);

    const TSettingsOffset add = OffsetFromFrame(true, 250, true, true, 7);
    EXPECT_DOUBLE_EQ(add.FValue, -0.25);
    EXPECT_TRUE(add.FOn && add.FOnRetrieveData);
    EXPECT_EQ(add.FStartFromPointNr, 7);
    // The retrieve flag is passed as true and still comes back false: it cannot be on while the
    // adjustment itself is off.
    const TSettingsOffset off = OffsetFromFrame(false, 250, false, true, 1);
    EXPECT_FALSE(off.FOn || off.FOnRetrieveData);
    EXPECT_DOUBLE_EQ(off.FValue, 0.25);

    // 0.0005 is half a thousandth and shows as 0, not 1. Being positive, it is not an "Add"
    // either.
    TSettingsOffset tiny;
    tiny.FValue = 0.0005;
    EXPECT_EQ(OffsetFrameView(tiny).Magnitude, 0);
    EXPECT_FALSE(OffsetFrameView(tiny).Add);
}

// The prefix, such as "Sal" or "Temp", is put before each key, so several settings share one
// section. The keys are checked in exactly the spelling they are stored with; with another
// spelling, values already stored would no longer be found.
TEST_F(ReconversionRulesTest, OffsetAndEstimationKeysRoundTrip)
{
    TIniStore ini;
    // A start point that differs from the 9 set below, so that an unwanted write would be noticed.
    ini.WriteInteger(QStringLiteral("Measurments"), QStringLiteral("SalOffsetFromPoint"), 42);
    TSettingsOffset sal;
    sal.FValue = -0.125;
    sal.FOn = true;
    sal.FOnRetrieveData = true;
    sal.FStartFromPointNr = 9;
    // Without the start point its key stays as it was.
    sal.WriteToIni(ini, QStringLiteral("Sal"), false);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Measurments"), QStringLiteral("SalOffsetFromPoint")), 42);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Measurments"), QStringLiteral("SalAdjust")), QStringLiteral("-0.125"));
    // Read with other letter case on purpose: section and key are found regardless of it.
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("MEASURMENTS"), QStringLiteral("saladjustoffseton")));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Measurments"), QStringLiteral("SalAdjusAtRetrieve")));
    sal.WriteToIni(ini, QStringLiteral("Sal"), true);
    TSettingsOffset back;
    back.ReadFromIni(ini, QStringLiteral("Sal"), true);
    EXPECT_EQ(back, sal);
    // The store holds 9 by now. Reading without the start point must leave the 3 set here
    // untouched.
    TSettingsOffset noPoint;
    noPoint.FStartFromPointNr = 3;
    noPoint.ReadFromIni(ini, QStringLiteral("Sal"), false);
    EXPECT_EQ(noPoint.FStartFromPointNr, 3);

    TSettingsLinearEstimation e{true, false};
    e.WriteToIni(ini, QStringLiteral("Temp"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("Measurments"), QStringLiteral("TempOCRLinCalcOn")));
    // The second flag is false, and its key has to exist all the same: a switched-off setting is
    // written, not left out.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("Measurments"), QStringLiteral("TempOCRLinCalcAtRetrieve")));
    // Starts with both flags reversed, so the comparison succeeds only if both are really read.
    TSettingsLinearEstimation eb{false, true};
    eb.ReadFromIni(ini, QStringLiteral("Temp"));
    EXPECT_EQ(eb, e);
}

TEST_F(ReconversionRulesTest, PressureDefinitionEntries)
{
    // A decimal comma is accepted like a point. 9.79 and 9.832 pass, while 9.75 and 9.9 fall
    // outside the range and give an empty result, as does a text that is no number.
    EXPECT_NEAR(*ParseUserGravity(QStringLiteral("9,79")), 9.79, 1e-6);
    EXPECT_FALSE(ParseUserGravity(QStringLiteral("9.75")));
    EXPECT_FALSE(ParseUserGravity(QStringLiteral("9.9")));
    EXPECT_FALSE(ParseUserGravity(QStringLiteral("g")));
    EXPECT_TRUE(ParseUserGravity(QStringLiteral("9.832")));

    // The sign of the degrees holds for the whole angle: -64, 5, 30 is -(64 + 5/60 + 30/3600). The
    // way back is compared exactly, so the split must not lose a second to the binary fraction.
    EXPECT_NEAR(LatitudeFromDms(-64, 5, 30), -64.0916666667, 1e-9);
    EXPECT_EQ(DmsFromLatitude(LatitudeFromDms(-64, 5, 30)), (TDms{-64, 5, 30}));
    EXPECT_EQ(DmsFromLatitude(12.5), (TDms{12, 30, 0}));

    // Both limits belong to the range: -3 and 40 pass, 40.1 does not.
    EXPECT_TRUE(CorrectionTemperatureInRange(-3));
    EXPECT_TRUE(CorrectionTemperatureInRange(40));
    EXPECT_FALSE(CorrectionTemperatureInRange(40.1));

    // 5 mbar over one day, negative slope; 10 mLux over 2 days.
    EXPECT_DOUBLE_EQ(PerMillisecondRateOf(-5, 1), -5.0 / 86400000.0);
    EXPECT_DOUBLE_EQ(PerMillisecondRateOf(10, 2), 10.0 / 172800000.0);
    // 10 days are 864000 seconds, so 864 gives 0.001 per second; the further division by 1000
    // makes it 0.000001 per millisecond.
    EXPECT_DOUBLE_EQ(ConductivityLinearRateOf(864, 10), 864.0 / 864000.0 / 1000.0);
    // A span of 0 days gives a rate of 0 instead of a division by zero.
    EXPECT_EQ(PerMillisecondRateOf(10, 0), 0.0);
}

TEST_F(ReconversionRulesTest, OrientationAndPositionEntries)
{
    // The fields are centre, span, minimum and maximum: (1000 + 2500) / 2 = 1750 and 2500 - 1000 =
    // 1500.
    EXPECT_EQ(MakeAxisRange(1000, 2500), (TAxisRange{1750, 1500, 1000, 2500}));
    EXPECT_EQ(MakeAxisRange(2500, 1000).Span, 1500);  // Max below Min: the absolute difference
    EXPECT_EQ(SignedOffset(5, true), -5.0);
    EXPECT_EQ(SignedOffset(5, false), 5.0);
    EXPECT_NEAR(NormalGravity(64.5), 9.8225, 5e-4);
    EXPECT_NEAR(NormalGravity(0), 9.7803267714, 1e-10);
    const TDateTime t = EncodeDateTime(2026, 1, 1, 0, 0, 0, 0);
    // Equal times give a rate of 0 although the values differ, which avoids dividing by zero.
    EXPECT_EQ(RatePerSecond(9.8, 9.9, t, t), 0.0);
    // Times count in days, so t + 1 is 86400 seconds later, and 864 / 86400 = 0.01.
    EXPECT_DOUBLE_EQ(RatePerSecond(50000, 50864, t, t + 1), 0.01);
}

// Type and firmware decide together. Type 16 reaches 65535 with firmware 8 but not with 7, and
// type 17 stays at 32767 even with 9. Type 10 gets the position correction with firmware 2, not
// yet with 1.
TEST_F(ReconversionRulesTest, CompassDialogFollowsTypeAndFirmware)
{
    struct TCase {
        int Type, Firmware;
        TCompassDialogLayout Expected;  // Full, Magnetometer, WAxis, PositionCorrection, RangeMax
    };
    const TCase cases[] = {
        {10, 1, {true, false, false, false, 4095}},
        {10, 2, {true, false, false, true, 4095}},
        {14, 9, {true, true, false, false, 32767}},
        {15, 3, {true, true, false, false, 32767}},
        {16, 7, {true, true, true, false, 32767}},
        {16, 8, {true, true, true, false, 65535}},
        {17, 9, {true, true, true, false, 32767}},
        {39, 5, {false, false, false, false, 4095}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CompassDialogLayout(static_cast<TLoggerType>(c.Type), c.Firmware), c.Expected)
            << "type " << c.Type << " firmware " << c.Firmware;
    // Opening without a user range: compass channels for 15-17 only; the
    // recorder button: tilt axes for type 10 only.
    for (int t : {10, 14, 15, 16, 17, 39}) {
        EXPECT_EQ(CompassOpensWithChannelRanges(static_cast<TLoggerType>(t)), t >= 15 && t <= 17) << t;
        EXPECT_EQ(CompassRecorderButtonUsesChannelRanges(static_cast<TLoggerType>(t)), t != 10) << t;
    }
}

// Latitude gives the gravity at both ends, and gravity and field then change evenly from
// deployment to retrieval. The rates are per second, so the time bases are the deployment time in
// seconds, days x 86400; a base left in days would not fit them.
TEST_F(ReconversionRulesTest, PositionGivesGravityAndFieldChangePerSecond)
{
    TPositionEntries e;
    e.DeploymentLatitude = 64.5;
    e.DeploymentTime = EncodeDateTime(2026, 6, 1, 12, 0, 0, 0);
    e.RetrievalLatitude = 0;
    e.RetrievalTime = e.DeploymentTime + 1;  // one day: 86 400 s
    e.DeploymentField = 50000;
    e.RetrievalField = 50864;
    TPositionCorrections c = PositionCorrections(e);
    EXPECT_NEAR(c.DeploymentGravity, 9.82254, 1e-5);
    // The expected gravity is rounded to five decimals. An error of up to 1e-5 over 86400 seconds
    // is about 1.2e-10, which the tolerance of 2e-10 covers.
    EXPECT_NEAR(c.GravityRate, (9.7803267714 - 9.82254) / 86400.0, 2e-10);
    EXPECT_DOUBLE_EQ(c.GravityTimeBase, e.DeploymentTime * 86400.0);
    EXPECT_EQ(c.FieldVectorStart, 50000.0);
    EXPECT_DOUBLE_EQ(c.FieldVectorRate, 0.01);
    EXPECT_DOUBLE_EQ(c.FieldTimeBase, e.DeploymentTime * 86400.0);

    // Deployment and retrieval at one time: no change at all.
    e.RetrievalTime = e.DeploymentTime;
    c = PositionCorrections(e);
    EXPECT_EQ(c.GravityRate, 0.0);
    EXPECT_EQ(c.FieldVectorRate, 0.0);

    // The clock time is replaced, not added: 23:59 becomes 6:30 on the same date.
    EXPECT_DOUBLE_EQ(DateWithHourMinute(EncodeDateTime(2026, 6, 1, 23, 59, 0, 0), 6, 30),
                     EncodeDateTime(2026, 6, 1, 6, 30, 0, 0));
}

}  // namespace

namespace {

// Applies the range, start time and time adjustment rules to one set of entries and lists only the
// fields that have to change. A number is the value to put in; an empty one marks a field that is
// wrong but has no replacement. The list is compared in order.
TEST(DefinitionCorrectionsTest, DataDefinition)
{
    const TDateTime now = EncodeDateTime(2026, 12, 14, 10, 30, 0, 0);
    TDataDefinitionEntries e;
    e.Type = static_cast<TLoggerType>(20);
    e.All = false;
    e.From = 500;
    e.To = 400;
    e.Date = EncodeDate(2026, 12, 14);
    e.Hour = 11;
    e.Minute = 5;
    e.LinearTime = true;
    e.Minutes = 0;
    e.SpanDays = 10;
    // 500..400 needs From 399, while To stays and is not listed. 11:05 lies after 10:30, so hour
    // and minute become 10 and 28. 0 minutes are refused without a replacement, and the span of 10
    // days is fine.
    const std::vector<TFieldCorrection> expected = {{QStringLiteral("ReConSD"), 399},
                                                    {QStringLiteral("SHSpin"), 10},
                                                    {QStringLiteral("SMSpin"), 28},
                                                    {QStringLiteral("LAV"), std::nullopt}};
    EXPECT_EQ(DataDefinitionCorrections(e, now), expected);
    // The whole dump and a past start: nothing to correct.
    e.All = true;
    // From is still above To, but with All set the range is no longer checked. 9:05 lies before
    // now, and 30 minutes are accepted.
    e.Hour = 9;
    e.Minutes = 30;
    EXPECT_TRUE(DataDefinitionCorrections(e, now).empty());
}

// Each text follows the switch that decides whether it is checked: gravity, then temperature, then
// the load-correction factor. Bad texts are reported without a replacement value. Entries given
// with four values leave the factor's switch and text at their defaults.
TEST(DefinitionCorrectionsTest, PressureDefinition)
{
    EXPECT_TRUE(PressureDefinitionCorrections({true, QStringLiteral("9,79"), true, QStringLiteral("20.0")}).empty());
    const std::vector<TFieldCorrection> both = {{QStringLiteral("ReDepthG"), std::nullopt},
                                                {QStringLiteral("T"), std::nullopt}};
    EXPECT_EQ(PressureDefinitionCorrections({true, QStringLiteral("9.75"), true, QStringLiteral("41")}), both);
    // Switched off: not checked.
    EXPECT_TRUE(PressureDefinitionCorrections({false, QStringLiteral("x"), false, QStringLiteral("x")}).empty());
    // The user's load-correction factor is checked only while it is used.
    const std::vector<TFieldCorrection> tlc = {{QStringLiteral("TLC"), std::nullopt}};
    EXPECT_EQ(PressureDefinitionCorrections({false, {}, false, {}, true, QStringLiteral("0.2x")}), tlc);
    EXPECT_TRUE(PressureDefinitionCorrections({false, {}, false, {}, true, QStringLiteral("0,25")}).empty());
    EXPECT_TRUE(PressureDefinitionCorrections({false, {}, false, {}, false, QStringLiteral("x")}).empty());
}

// The pressure sensor's temperature compensation in the pressure definition,
// by type, production mode, pressure-only sub-type and pressure sensor.
TEST(PressureCompensationTest, LayoutByRecorder)
{
    using enum TCompensationTemperature;
    // The first six results are switches for parts of the frame and the last says which
    // temperature applies. Type 21 gains the user's factor only in production mode. Sub-type 2
    // changes the temperature to SubTypeReference, and without a pressure sensor it is None,
    // although the switches are the same as for type 13.
    struct TCase {
        int Type;
        bool Production, SubType2, Pressure;
        TPressureCompensationLayout Expected;  // inner/temp visible, loads inner/temp, load corr., user TLC, temp.
    } cases[] = {
        {13, false, false, true, {false, true, false, true, false, false, Fixed}},
        {2, false, false, true, {false, true, false, false, false, false, Fixed}},   // neither loaded nor stored
        {26, true, false, true, {true, false, true, false, false, false, Fixed}},
        {21, false, false, true, {false, true, true, true, true, false, Fixed}},
        {21, true, false, true, {false, true, true, true, true, true, Fixed}},
        {39, true, false, true, {false, true, true, true, true, true, Fixed}},
        {27, true, false, true, {false, true, true, true, true, true, Fixed}},
        {35, false, false, true, {false, true, true, true, true, false, Fixed}},
        {13, true, true, true, {false, true, false, true, false, false, SubTypeReference}},  // production alone adds nothing
        {20, false, false, false, {false, true, false, true, false, false, None}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Type << " production " << c.Production << " sub-type 2 " << c.SubType2);
        EXPECT_EQ(PressureCompensationLayout(static_cast<TLoggerType>(c.Type), c.Production, c.SubType2, c.Pressure),
                  c.Expected);
    }
}

TEST(PressureCompensationTest, LoadCorrectionFactor)
{
    // Enabling: the override follows the load correction, the factor both.
    EXPECT_EQ(TlcEnabling(true, true), (TTlcEnabling{true, true}));
    EXPECT_EQ(TlcEnabling(true, false), (TTlcEnabling{true, false}));
    EXPECT_EQ(TlcEnabling(false, true), (TTlcEnabling{false, false}));
    // Shown in percent with three decimals.
    EXPECT_EQ(TlcText(0.0023), QStringLiteral("0.230"));
    EXPECT_EQ(TlcText(0.01234), QStringLiteral("1.234"));
    // Stored per degree; without the override the sensor type's default.
    struct TCase {
        bool Override;
        const char* Text;
        double Expected;
    } cases[] = {
        {true, "0.5", 0.005},
        {true, "0,25", 0.0025},   // a decimal comma
        {true, "-0.1", -0.001},
        {true, "", 0.0042},       // no number: the earlier factor stays
        {true, "0.2x", 0.0042},
        {false, "0.5", DefaultTlc},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        // 0.0042 is the earlier factor and matches none of the readable texts, so it appears only
        // where the entry is refused. With the override off, neither it nor the text counts.
        EXPECT_DOUBLE_EQ(StoredUserTlc(c.Override, QString::fromLatin1(c.Text), 0.0042), c.Expected);
    }
}

// A number outside the range is returned together with the message: 41 stays 41. A text that is no
// number gives the same message but no value. The kind selects the caption and text, and with None
// the entry is ignored, so 99 gives neither value nor message.
TEST(PressureCompensationTest, CompensationTemperatureIsReportedOutsideItsRangeButKept)
{
    using enum TCompensationTemperature;
    const QString subCaption = QStringLiteral("Pressure Correction Temperatur");
    const QString subText = QStringLiteral("Pressure Correction Temp. Ref. value outside range: (-3°C or 40°C)");
    const QString fixedCaption = QStringLiteral("Fixed Pressure Correction Temperatur");
    const QString fixedText = QStringLiteral("Fixed Pressure Correction Temp. Ref. value outside range: (-3°C or 40°C)");
    struct TCase {
        TCompensationTemperature Kind;
        const char* Text;
        TCompensationTemperatureResult Expected;
    } cases[] = {
        {SubTypeReference, "4,5", {4.5, {}, {}}},
        {SubTypeReference, "-3", {-3.0, {}, {}}},
        {SubTypeReference, "40.0", {40.0, {}, {}}},
        {SubTypeReference, "41", {41.0, subCaption, subText}},
        {SubTypeReference, "abc", {std::nullopt, subCaption, subText}},
        {Fixed, "-3.5", {-3.5, fixedCaption, fixedText}},
        {Fixed, "12", {12.0, {}, {}}},
        {None, "99", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(CompensationTemperatureOf(c.Kind, QString::fromLatin1(c.Text)), c.Expected);
    }
}

}  // namespace

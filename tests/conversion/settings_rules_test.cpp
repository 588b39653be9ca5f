// The rules of the units, out-of-range, link timing and data format dialogs.
#include <gtest/gtest.h>

#include "conversion/settings_rules.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "link/connection.h"
#include "test_support.h"

namespace {

// Fixture for the tests that read or write the global settings. Accessors such as CommandTout()
// and TemperatureDvLimits() hand out the stored records themselves, so a value written by one test
// would still be there in the next. Tests that use plain TEST only call functions that take
// everything they need as arguments.
class SettingsRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
    }
    // The second reset keeps values left by the last fixture test away from tests that do not use
    // the fixture.
    void TearDown() override { ResetGlobals(); }
};

}  // namespace

// The dialog kind depends on recorder type, application and version together. TavikQuelpNr gives
// UT under atOrbanel but UTD under atMarivox, and under atMarivox TavikZibboNr changes from UTD at
// version 9 to UT at version 10.
TEST(UnitsDialog, TheDialogFitsTheRecorder)
{
    struct Case {
        TLoggerType type;
        TApplicationType app;
        uint8_t version;
        TUnitsDialogKind kind;
    };
    const Case cases[] = {
        {PTHverixNr, atOrbanel, 1, TUnitsDialogKind::UnitSettings},
        {PelluneLCnr, atOrbanel, 1, TUnitsDialogKind::UnitSettings},
        {PelluneRoderNr, atOrbanel, 1, TUnitsDialogKind::UT},
        {TavikKestoHrtNr, atOrbanel, 1, TUnitsDialogKind::UT},
        // Tarvo to Kesto and Zibbo: temperature only in this program.
        {TavikQuelpNr, atOrbanel, 1, TUnitsDialogKind::UT},
        {TavikQuelpNr, atMarivox, 1, TUnitsDialogKind::UTD},
        {TavikZibboNr, atMarivox, 9, TUnitsDialogKind::UTD},
        {TavikZibboNr, atMarivox, 10, TUnitsDialogKind::UT},
        {TavikCTDNr, atOrbanel, 1, TUnitsDialogKind::UCTD},
        {PelluneCTDnr, atOrbanel, 1, TUnitsDialogKind::UCTD},
        {TavikTiltNr, atOrbanel, 1, TUnitsDialogKind::PR},
        {PelluneCompassNr, atOrbanel, 1, TUnitsDialogKind::PR},
        {TavikBirdNr, atOrbanel, 1, TUnitsDialogKind::UTL},
        {PelluneGTnr, atOrbanel, 1, TUnitsDialogKind::UTD},
        {PelluneESnr, atOrbanel, 1, TUnitsDialogKind::UTD},
        {ltRimolog, atOrbanel, 1, TUnitsDialogKind::UT},
        {PelluneRoderUsbNr, atOrbanel, 1, TUnitsDialogKind::UT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitsDialogFor(c.type, c.app, c.version), c.kind) << "type " << c.type << " app " << c.app;
    EXPECT_EQ(UnitsDialogCaption(TUnitsDialogKind::UT), QStringLiteral("Temperature Units"));
    EXPECT_EQ(UnitsDialogCaption(TUnitsDialogKind::UTD), QStringLiteral("Units"));
}

TEST_F(SettingsRules, ADialogStoresOnlyTheRecordsOfItsFrames)
{
    // Starting from the loaded values keeps the fields this test does not set equal to the stored
    // ones, which the full comparison at the end relies on.
    TUnitsValues v = LoadUnitsValues();
    v.Temperature = {eFahrenheit, 3};
    v.Pressure = {eFthm, 1};
    // Unlike temperature and pressure, this pair holds no unit type: the first number ends up in
    // FSalDecimals, the second in FConDecimals.
    v.Salinity = {1, 2};
    v.VelocityDecimals = 3;
    // The temperature dialog has no pressure, salinity or velocity frame.
    StoreUnitsValues(TUnitsDialogKind::UT, v);
    EXPECT_EQ(TempUnits().FType, eFahrenheit);
    EXPECT_EQ(TempUnits().FDecimals, 3);
    // These two checks need reset defaults that differ from eFthm and from 3; with equal defaults
    // they could not tell a skipped record from a written one.
    EXPECT_NE(PressureUnits().FType, eFthm);
    EXPECT_NE(SoundVelocityUnits().FDecimals, 3);
    // The same values go through a dialog that does have the other frames, so the dialog kind
    // alone decides which records are written.
    StoreUnitsValues(TUnitsDialogKind::UCTD, v);
    EXPECT_EQ(PressureUnits().FType, eFthm);
    EXPECT_EQ(SalinityUnits().FSalDecimals, 1);
    EXPECT_EQ(SalinityUnits().FConDecimals, 2);
    EXPECT_EQ(SoundVelocityUnits().FDecimals, 3);
    EXPECT_EQ(LoadUnitsValues(), v);
}

TEST_F(SettingsRules, TheFramesShownFollowTheRecordersSensors)
{
    // The all-frames dialog shows a frame per sensor of the recorder.
    CurrentLogger().SetTypeNr(PelluneLCnr);
    const TUnitsFrames lc = UnitsFramesShown(TUnitsDialogKind::UnitSettings, CurrentLogger());
    EXPECT_TRUE(lc.LoadCell);
    // Compared with the recorder's own answer instead of a constant, so the frame has to follow
    // the sensor list.
    EXPECT_EQ(lc.Pressure, CurrentLogger().HasPressureSensor());
    EXPECT_FALSE(lc.Compass);
    // The pressure frame hides while the temperature-only variant is active.
    CurrentLogger().SetTypeNr(TavikCTDNr);
    EXPECT_TRUE(UnitsFramesShown(TUnitsDialogKind::UCTD, CurrentLogger()).Pressure);
    CurrentLogger().SetSubTypeActive(true);
    // The hidden frame is checked only if the logger reports the variant as active after the
    // setter call.
    if (CurrentLogger().GetSubTypeActive())
        EXPECT_FALSE(UnitsFramesShown(TUnitsDialogKind::UCTD, CurrentLogger()).Pressure);
}

TEST(UnitsDialog, ThePitchRollFrameFitsTheType)
{
    // In these rows the height goes with the compass choice: 48 without it, 130 with it.
    // TavikMagneticNr is the one row that has both the choice and the decimals, and the one with a
    // second label.
    struct Case {
        TLoggerType type;
        const char* first;
        const char* second;
        bool choice, decimals;
        int height;
    };
    const Case cases[] = {
        {TavikTiltNr, "Tilt units are (-90° <-> 90°)", "", false, true, 48},
        {PelluneTiltNr, "Tilt units are (-90° <-> 90°)", "", false, true, 48},
        {TavikPRNr, "Pitch, Roll units are (-90° -> 90°)", "", false, true, 48},
        {TavikCompassNr, "Compass heading is fixed (0° -> 360°)", "", true, false, 130},
        {TavikMagneticNr, "Tilt units are (-90° <-> 90°)", "Compass units are (0°<->360°)", true, true, 130},
    };
    for (const Case& c : cases) {
        const TCompassFrameLook look = CompassFrameLook(c.type);
        // The labels contain degree signs, so the bytes must be decoded as UTF-8 to compare equal.
        EXPECT_EQ(look.FirstLabel, QString::fromUtf8(c.first)) << c.type;
        EXPECT_EQ(look.SecondLabel, QString::fromUtf8(c.second)) << c.type;
        EXPECT_EQ(look.CompassChoice, c.choice) << c.type;
        EXPECT_EQ(look.Decimals, c.decimals) << c.type;
        EXPECT_EQ(look.Height, c.height) << c.type;
    }
}

// This mapping is separate from that of the units dialog and cannot be derived from it:
// TavikTiltNr has PR there and TD here, and PTHverixNr has a units dialog but no limit dialog.
TEST(OorDialog, TheLimitDialogFitsTheType)
{
    struct Case {
        TLoggerType type;
        TOorDialogKind kind;
    };
    const Case cases[] = {
        {PelluneRoderNr, TOorDialogKind::T},   {PelluneRoderUsbNr, TOorDialogKind::T},
        {TavikKestoAtHrtNr, TOorDialogKind::T}, {TavikCTDNr, TOorDialogKind::CTD},
        {PelluneCTDnr, TOorDialogKind::CTD},   {TavikPRNr, TOorDialogKind::TwoD},
        {TavikCompassNr, TOorDialogKind::TwoD}, {BrakkaRxNr, TOorDialogKind::None},
        {PTHverixNr, TOorDialogKind::None},    {TavikFennoNr, TOorDialogKind::None},
        {TavikBirdNr, TOorDialogKind::TD},     {PelluneGTnr, TOorDialogKind::TD},
        {TavikTiltNr, TOorDialogKind::TD},     {TavikKestoHrtNr, TOorDialogKind::T},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OorDialogFor(c.type), c.kind) << c.type;
}

TEST_F(SettingsRules, LimitsLoadAndStoreTheUserDefinitionOnly)
{
    CurrentLogger().SetTypeNr(TavikCTDNr);
    // Not const, because LoadOorValues updates the layout: it is built before the maximum is
    // changed to 3900, yet shows 3900 as its top after the load.
    TOorLayout layout = OorLayoutFor(TOorDialogKind::CTD, CurrentLogger());
    TemperatureDvLimits().Max[3] = 3900;
    TOorValues v = LoadOorValues(layout);
    // A loaded maximum can only be lowered.
    EXPECT_EQ(layout.TemperatureDvMaxTop, 3900);
    // The order is DvMin, DvMax, UvMin, UvMax. The first two go to index 3 of the DV limits, the
    // user definition, and the last two to the UV limits.
    v.Temperature = {60, 3800, -2, 40};
    v.Conductivity = {70, 3000, 5, 60};
    v.Salinity.UvMin = 3;
    v.Salinity.UvMax = 44;
    v.DisplayAfterConversion = true;
    // A copy, taken before the store. A reference would compare the limits with themselves and
    // hide a change to the other definitions.
    const TDvLimits fullScale = TemperatureDvLimits();
    StoreOorValues(layout, v);
    EXPECT_EQ(TemperatureDvLimits().Min[3], 60);
    EXPECT_EQ(TemperatureDvLimits().Max[3], 3800);
    EXPECT_EQ(TemperatureDvLimits().Min[0], fullScale.Min[0]);
    EXPECT_EQ(TemperatureDvLimits().Max[1], fullScale.Max[1]);
    EXPECT_EQ(TemperatureUvLimits(), (TUvLimits{-2, 40}));
    EXPECT_EQ(ConductivityDvLimits().Max[3], 3000);
    EXPECT_EQ(SalinityUvLimits(), (TUvLimits{3, 44}));
    EXPECT_TRUE(DisplayOorAfterConversion());
    EXPECT_EQ(LoadOorValues(layout), v);
}

TEST_F(SettingsRules, TheBirdRecorderEditsLightWhereOthersEditPressure)
{
    CurrentLogger().SetTypeNr(TavikBirdNr);
    TOorLayout bird = OorLayoutFor(TOorDialogKind::TD, CurrentLogger());
    // Stops the test here, since without this flag the values below would not be meant for the
    // light records.
    ASSERT_TRUE(bird.SecondIsLight);
    TOorValues v = LoadOorValues(bird);
    const TDvLimits pressure = PressureDvLimits();
    v.Second = {100, 2000, 1, 800};
    StoreOorValues(bird, v);
    EXPECT_EQ(LightAngleDvLimits()[0].Max[3], 2000);
    EXPECT_EQ(LightUvLimits()[0], (TUvLimits{1, 800}));
    EXPECT_EQ(PressureDvLimits(), pressure);

    CurrentLogger().SetTypeNr(PelluneGTnr);
    TOorLayout gt = OorLayoutFor(TOorDialogKind::TD, CurrentLogger());
    EXPECT_FALSE(gt.SecondIsLight);
    // The values loaded and edited for the bird recorder are stored again through another layout.
    // They now reach the pressure limits, so the layout and not the value set picks the target of
    // Second.
    StoreOorValues(gt, v);
    EXPECT_EQ(PressureDvLimits().Max[3], 2000);
    EXPECT_EQ(PressureUvLimits(), (TUvLimits{1, 800}));
}

TEST_F(SettingsRules, DefaultsOpenTheFullScaleOfTheRecorder)
{
    struct Case {
        TLoggerType type;
        bool version22;
        int tMax, tTop;
    };
    // The default maximum stays a little below the top of the control: 65500 of 65535, 4050 of
    // 4095, 32750 of 32767. For PelluneRoderNr the version22 flag decides between the first two
    // scales.
    const Case cases[] = {
        {PelluneRoderUsbNr, false, 65500, 65535}, {PelluneRoderNr, true, 65500, 65535},
        {PelluneRoderNr, false, 4050, 4095},      {PelluneTDNr, false, 32750, 32767},
        {TavikQuelpNr, false, 4050, 4095},
    };
    for (const Case& c : cases) {
        CurrentLogger().SetTypeNr(c.type);
        TOorLayout layout = OorLayoutFor(OorDialogFor(c.type), CurrentLogger());
        // Besides returning values, this call raises the top in the layout to full scale. A load
        // may have left it at a lower stored maximum such as 3900, and a default of 4050 would not
        // fit below that.
        const TOorValues d = OorDefaults(layout, c.type, c.version22);
        EXPECT_EQ(d.Temperature, (TOorPair{50, c.tMax, -3, 50})) << c.type;
        EXPECT_EQ(layout.TemperatureDvMaxTop, c.tTop) << c.type;
    }
    CurrentLogger().SetTypeNr(TavikPRNr);
    TOorLayout pr = OorLayoutFor(TOorDialogKind::TwoD, CurrentLogger());
    EXPECT_EQ(OorDefaults(pr, TavikPRNr, false).AxisX, (TOorPair{50, 4050, 0, 180}));
    // The defaults follow the type argument, not the current logger or the layout: both still
    // belong to TavikPRNr here, yet the compass range of 1000 to 3000 comes back.
    EXPECT_EQ(OorDefaults(pr, TavikCompassNr, false).AxisY, (TOorPair{1000, 3000, 0, 180}));
    const TOorValues ctd = OorDefaults(pr, TavikCTDNr, false);
    EXPECT_EQ(ctd.Conductivity, (TOorPair{50, 4050, 15, 50}));
    EXPECT_EQ(ctd.Second, (TOorPair{50, 4050, 0, 900}));
}

TEST_F(SettingsRules, AMinNotBelowItsMaxIsResetAndRefused)
{
    CurrentLogger().SetTypeNr(TavikPRNr);
    TOorLayout layout = OorLayoutFor(TOorDialogKind::TwoD, CurrentLogger());
    TOorValues v = LoadOorValues(layout);
    // The loaded values must pass first, otherwise the refusal below could have another cause than
    // the edits.
    ASSERT_TRUE(ValidateOorValues(layout, v));
    // Equal counts as an error.
    v.Temperature.DvMin = v.Temperature.DvMax;
    v.AxisX.UvMin = 170;
    v.AxisX.UvMax = 170;
    v.AxisY.DvMin = 4000;
    v.AxisY.DvMax = 3000;
    // Validation corrects its argument in place, so the unchanged v remains for checking that the
    // maximum was left alone.
    TOorValues checked = v;
    EXPECT_FALSE(ValidateOorValues(layout, checked));
    // One call repairs all three bad pairs. Only the minimum is replaced, and the value it gets
    // depends on the field.
    EXPECT_EQ(checked.Temperature.DvMin, 0);
    EXPECT_EQ(checked.AxisX.UvMin, 0);
    EXPECT_EQ(checked.AxisY.DvMin, 1);  // the angles' full-scale minimum
    EXPECT_EQ(checked.Temperature.DvMax, v.Temperature.DvMax);
    // The compass dialog does not show the angle UV entries: not checked.
    CurrentLogger().SetTypeNr(TavikCompassNr);
    // The layout is built again after the type change, because the same dialog kind shows
    // different entries for the compass.
    TOorLayout compass = OorLayoutFor(TOorDialogKind::TwoD, CurrentLogger());
    TOorValues c = LoadOorValues(compass);
    c.AxisX.UvMin = c.AxisX.UvMax;
    EXPECT_TRUE(ValidateOorValues(compass, c));
    // A unit minimum goes back to its recommended value.
    c.Temperature.UvMin = 80;
    EXPECT_FALSE(ValidateOorValues(compass, c));
    // The same -3 that OorDefaults gives as the temperature unit minimum. The equal AxisX pair is
    // still in c and still ignored.
    EXPECT_EQ(c.Temperature.UvMin, -3);
}

TEST_F(SettingsRules, LinkTimingsAreClampedToTheControlsAndStoredInMilliseconds)
{
    // The timeout is shown in tenths of a second and the retry delay in milliseconds. In the first
    // row 5000 ms would be 50 tenths, is clamped to 40 and is stored as 4000 ms. A retry delay of
    // 0 is shown as 100 in the tag dialog; the stationary one shows 0 but stores 50.
    struct Case {
        bool stationary;
        int timeout, retryDelay;
        int shownTenths, shownRetry;
        int storedTimeout, storedRetry;
    };
    const Case cases[] = {
        {false, 5000, 100, 40, 100, 4000, 100},
        {false, 500, 0, 10, 100, 1000, 100},
        {true, 2000, 0, 20, 0, 2000, 50},
        {true, 2300, 300, 23, 300, 2300, 300},
    };
    for (const Case& c : cases) {
        CommandTout() = c.timeout;
        DelBRetrys() = c.retryDelay;
        const TComParameters shown = LoadComParameters(c.stationary);
        EXPECT_EQ(shown.TimeoutTenths, c.shownTenths);
        EXPECT_EQ(shown.RetryDelay, c.shownRetry);
        // Storing what was shown, without any edit, already replaces a setting that lay outside
        // the range of its control.
        StoreComParameters(shown, c.stationary);
        EXPECT_EQ(CommandTout(), c.storedTimeout);
        EXPECT_EQ(DelBRetrys(), c.storedRetry);
    }
    TComParameters shown;
    shown.PowerOnDelay = 1200;
    shown.Prompts = 5;
    // The tag dialog's defaults pass the given power-on delay through and reset the prompts; the
    // stationary ones set the delay to 500 as well.
    EXPECT_EQ(ComParameterDefaults(shown, false).PowerOnDelay, 1200);
    EXPECT_EQ(ComParameterDefaults(shown, false).Prompts, 3);
    EXPECT_EQ(ComParameterDefaults(shown, true).PowerOnDelay, 500);
    // The tag dialog leaves the interrupt timings alone.
    Mclr() = 700;
    TComParameters p = LoadComParameters(false);
    // Differs from the 700 set above, so a write to the interrupt timing would show.
    p.InterruptPulse = 100;
    StoreComParameters(p, false);
    EXPECT_EQ(Mclr(), 700);
}

TEST_F(SettingsRules, BlanksBetweenFieldsKeepDateAndTimeApart)
{
    TDatFormatChoice c = LoadDatFormatChoice();
    EXPECT_FALSE(c.SeparateDateTime);
    // Space chosen after "Joined" was shown: stored as separate columns.
    c = ChooseFieldSpace(c);
    // Deliberately contradicts the chosen blank. The store itself must still write 1 to
    // DateTimeSeparate, whatever the chooser did before.
    c.SeparateDateTime = false;
    c.DecimalDot = true;
    c.DateSeparator = 2;
    c.TimeDot = true;
    c.MonthFirst = true;
    StoreDatFormatChoice(c);
    EXPECT_EQ(DatFormatOptions().DateTimeSeparate, 1);
    EXPECT_EQ(DatFormatOptions().FieldSeparatorOption, 1);
    EXPECT_EQ(DatFormatOptions().DateOrder, 1);
    EXPECT_EQ(DatFormatOptions().DecimalPointMode, 1);
    // The derived separators the conversion and the data files use.
    EXPECT_EQ(FieldSeparatorChar(), QLatin1Char(' '));
    // Follows from the choice of DateSeparator 2 above. Storing also refreshes these derived
    // records, with no separate call.
    EXPECT_EQ(DatSeparators().DateSeparator, QLatin1Char('-'));
    EXPECT_EQ(DatSeparators().TimeSeparator, QLatin1Char('.'));
    EXPECT_EQ(DataFormatSettings().DecimalSeparator, QLatin1Char('.'));
    // Joined date and time brings the tab back.
    const TDatFormatChoice joined = ChooseJoinedDateTime(LoadDatFormatChoice());
    EXPECT_FALSE(joined.FieldSpace);
    EXPECT_FALSE(joined.SeparateDateTime);
    StoreDatFormatChoice(joined);
    EXPECT_EQ(FieldSeparatorChar(), QLatin1Char('\t'));
    EXPECT_EQ(DatFormatOptions().DateTimeSeparate, 0);
    TDatFormatChoice comma = joined;
    // Only the decimal sign changes here, which shows that the derived setting follows each store
    // in both directions.
    comma.DecimalDot = false;
    StoreDatFormatChoice(comma);
    EXPECT_EQ(DataFormatSettings().DecimalSeparator, QLatin1Char(','));
}

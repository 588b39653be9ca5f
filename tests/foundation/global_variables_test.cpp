/*
 * Checks that resetting the "foundation" group brings its global variables back to their start
 * values. The accessors return references, so the test writes straight into the shared state,
 * resets, and repeats the same checks.
 */
#include <gtest/gtest.h>

#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"

TEST(GlobalVariables, StartValuesAndReset)
{
    ResetGlobals("foundation");
    // Kept as a lambda because it runs twice: once on freshly reset globals and again after they
    // have been changed.
    auto expectStartValues = [] {
        EXPECT_EQ(TempUnits(), (TUnitsT{eCelsius, 3}));
        EXPECT_EQ(PressureUnits(), (TUnitsP{eBar, 2}));
        EXPECT_EQ(SalinityUnits(), (TUnitsS{0, 0}));
        EXPECT_EQ(LoadCellUnits(), (TUnitsLC{eKilogram, 2}));
        EXPECT_EQ(InnerTempUnits(), (TUnitsTi{eCelsius, 0}));
        EXPECT_EQ(SoundVelocityUnits().FDecimals, 0);
        EXPECT_EQ(LightUnits(), (TUnitsL{eLux, 0}));
        EXPECT_EQ(PuUnits(), (TUnitsPu{0, 0}));
        EXPECT_EQ(CompassUnits(), (TUnitsPR{e4Points, 0}));
        EXPECT_EQ(DatHeader(), TDatHeader());
        EXPECT_EQ(DatHeader().NrOfChannels, 0);
        EXPECT_TRUE(DatHeader().ExtraHeader.isEmpty());
        EXPECT_EQ(ChannelTable(), TChTType());
        EXPECT_EQ(BatteryCalcSettings(), TCD_SET());
        EXPECT_EQ(BatteryCalcResult(), TMBC_RES());
        for (const QString& name : SubTypeNames())
            EXPECT_TRUE(name.isEmpty());
        EXPECT_TRUE(TypePath().isEmpty());
        // The list holds addresses because an initializer list can't hold references, and copies
        // would not test the globals themselves.
        for (TRegisterImage* image : {&RIDImage(), &MIDImage(), &RIDCompareImage(), &ParameterImage(),
                                      &MEDImage(), &RBDImage(), &RAMImage()})
            EXPECT_TRUE(image->IsEmpty());
    };
    expectStartValues();

    // The new values differ from the start values, otherwise the second pass could succeed without
    // a reset.
    TempUnits() = {eFahrenheit, 1};
    PressureUnits() = {ePSI, 4};
    SalinityUnits() = {2, 3};
    LoadCellUnits() = {ePound, 0};
    CompassUnits().FType = e16Points;
    DatHeader().FieldSeparator = QLatin1Char(';');
    DatHeader().GraphTypeNr = PTHverixNr;
    ChannelTable()[8].C = QStringLiteral("Temp");
    BatteryCalcSettings().TLife = 12.5;
    BatteryCalcResult().BatteryFullyCharged = true;
    SubTypeNames()[4] = QStringLiteral("-T");
    TypePath() = QStringLiteral("/tmp/x");
    RIDImage().Resize(512);
    RAMImage().Resize(64);

    ResetGlobals("foundation");
    expectStartValues();
}

// The units and out-of-range dialogs: what they show for a recorder and
// what their buttons do to the entries.
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

#include "conversion/settings_rules.h"
#include "conversion/ui/settings_forms.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "test_support.h"

namespace {

// Each test starts and ends with reset globals, because the dialogs load from and store to global
// entries such as PressureUnits(), and a leftover value would reach the next test. The recorder
// type is set before LoadSettings, since it decides what the dialog shows.
class SettingsForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
    }
    void TearDown() override { ResetGlobals(); }
};

}  // namespace

TEST_F(SettingsForms, TheAllUnitsDialogShowsTheRecordersSensorsAndStoresEveryRecord)
{
    CurrentLogger().SetTypeNr(PelluneLCnr);
    ASSERT_FALSE(CurrentLogger().HasPressureSensor());
    PressureUnits() = {eMeter, 2};
    TUnitsForm form(TUnitsDialogKind::UnitSettings);
    form.LoadSettings();
    ASSERT_NE(form.Pressure.Box, nullptr);
    EXPECT_FALSE(form.Pressure.Box->isVisibleTo(&form));
    EXPECT_TRUE(form.LoadCell.Box->isVisibleTo(&form));
    form.LoadCell.Choice->button(1)->click();
    form.LoadCell.Decimals->setValue(3);
    form.StoreSettings();
    EXPECT_EQ(LoadCellUnits().FType, ePound);
    EXPECT_EQ(LoadCellUnits().FDecimals, 3);
    // The pressure group is hidden for this recorder, yet storing has to leave its entry at eMeter
    // with 2 decimals.
    EXPECT_EQ(PressureUnits(), (TUnitsP{eMeter, 2}));
}

TEST_F(SettingsForms, ThePressureChoiceMapsItsItemsToTheUnits)
{
    CurrentLogger().SetTypeNr(PelluneGTnr);
    PressureUnits() = {eFthm, 1};
    TUnitsForm form(TUnitsDialogKind::UTD);
    form.LoadSettings();
    EXPECT_EQ(form.Pressure.Choice->checkedButton()->text(), QStringLiteral("Depth (fthm)"));
    // The button with id 3 has to end up as ePSI in the entry, so the test fails if items and ids
    // fall out of step.
    form.Pressure.Choice->button(3)->click();
    form.StoreSettings();
    EXPECT_EQ(PressureUnits().FType, ePSI);
}

TEST_F(SettingsForms, DefaultRaisesTheRawMaximumPreviousRestoresTheLoadedValues)
{
    CurrentLogger().SetTypeNr(PelluneRoderUsbNr);
    TemperatureDvLimits().Max[3] = 40000;
    TDefOorForm form(TOorDialogKind::T);
    form.LoadSettings();
    EXPECT_EQ(form.Temperature.DvMax->maximum(), 40000);
    form.Temperature.DvMax->setValue(60000);
    // QSpinBox clamps to its maximum, which is 40000 after loading, so 60000 comes out as 40000.
    EXPECT_EQ(form.Temperature.DvMax->value(), 40000);
    form.SetDefaults();
    EXPECT_EQ(form.Temperature.DvMax->value(), 65500);
    // This value gets through only if SetDefaults raised the maximum as well as the value; under
    // the old maximum it would be cut to 40000.
    form.Temperature.DvMax->setValue(65535);
    EXPECT_EQ(form.Temperature.DvMax->value(), 65535);
    EXPECT_EQ(form.Temperature.UvMin->value(), -3);
    form.SetPrevious();
    EXPECT_EQ(form.Temperature.DvMax->value(), 40000);
    EXPECT_FALSE(form.DisplayOor->isEnabled());
}

TEST_F(SettingsForms, TheCompassDialogHidesTheAngleUnitValues)
{
    CurrentLogger().SetTypeNr(TavikCompassNr);
    TDefOorForm compass(TOorDialogKind::TwoD);
    compass.LoadSettings();
    EXPECT_EQ(compass.windowTitle(), QStringLiteral("Compass OOR´s"));
    EXPECT_EQ(compass.AxisX.Label->text(), QStringLiteral("Compass-X"));
    EXPECT_FALSE(compass.AxisX.UvMin->isEnabled());
    // Disabling a spin box stops the user but not setValue, so the copy taken here shows whether
    // StoreSettings carries a disabled box into the entry.
    const TUvLimits before = LightUvLimits()[1];
    compass.AxisX.UvMin->setValue(100);
    compass.StoreSettings();
    EXPECT_EQ(LightUvLimits()[1], before);

    CurrentLogger().SetTypeNr(TavikPRNr);
    TDefOorForm pr(TOorDialogKind::TwoD);
    pr.LoadSettings();
    EXPECT_EQ(pr.windowTitle(), QStringLiteral("Pitch & Roll OOR´s"));
    EXPECT_EQ(pr.AxisY.Label->text(), QStringLiteral("Roll"));
    pr.AxisY.UvMax->setValue(170);
    pr.StoreSettings();
    // The Y axis is stored at index 2, the X axis at index 1.
    EXPECT_EQ(LightUvLimits()[2].Max, 170);
}

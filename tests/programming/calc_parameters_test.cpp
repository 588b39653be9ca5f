#include <gtest/gtest.h>

#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "link/identity_flags.h"
#include "programming/calc_parameters.h"
#include "programming/nms_estimate.h"
#include "programming/nms_report.h"
#include "test_support.h"

namespace {

class CalcParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        CurrentLogger().RecorderNotSelected = true;
    }
    void TearDown() override { ResetGlobals(); }
};

// The choice of memory item and option box sets memory size, firmware and
// variant; a later assignment of a row overrides an earlier one.
TEST_F(CalcParametersTest, StoredChoices)
{
    struct Case {
        TLoggerType type;
        int item;
        bool box;
        int32_t size;
        uint8_t version;
    } cases[] = {
        {PelluneRoderNr, 2, true, 524063, 23},
        {PelluneRoderNr, 0, true, 130859, 11},  // item 0 sets the firmware after the box
        {TavikKestoNr, 3, true, 786101, 14},    // the box sets it after the item
        {TavikKestoHrtActG2Nr, 1, false, 16777216, 37},
        {TavikKestoHrtActG2Nr, 0, false, LoggerTypeTable[TavikKestoHrtActG2Nr].MaxData, 36},
        {PelluneTDNr, 1, false, 67108864, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.type) << " item " << c.item);
        CurrentLogger().SetTypeNr(c.type);
        SetRecordVersion(1);
        TDefCalcView view = DefCalcView(false);
        view.Selected = c.item;
        view.OptionChecked = c.box;
        StoreDefCalcChoice(view, false);
        EXPECT_EQ(SelectedMemorySize(), c.size);
        EXPECT_EQ(CurrentLogger().RecVersion(), c.version);
        EXPECT_EQ(MemorySizeChoice(), c.item);
    }
    // The high resolution of type 0 follows the box except on items 0 and 1.
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    TDefCalcView view = DefCalcView(false);
    view.Selected = 2;
    view.OptionChecked = true;
    StoreDefCalcChoice(view, false);
    EXPECT_TRUE(RoderFirmware22Up());
    view.Selected = 1;
    StoreDefCalcChoice(view, false);
    EXPECT_FALSE(RoderFirmware22Up());
    // Type 41 on its larger memory is the Fenno variant of the reports.
    CurrentLogger().SetTypeNr(TavikKestoHrtActG2Nr);
    view = DefCalcView(false);
    view.Selected = 1;
    StoreDefCalcChoice(view, false);
    EXPECT_EQ(EstimateTypeSuffix(), QStringLiteral(" (Fenno)"));
}

// Items and the chosen one: the type-0 option shows the temperature-only
// capacities; a first opening takes the row's default, a kept index beyond
// the items the last one, an index below -1 none.
TEST_F(CalcParametersTest, MemoryItems)
{
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    TDefCalcView view = DefCalcView(false);
    EXPECT_EQ(view.Selected, 2);
    EXPECT_EQ(view.OptionCaption, QStringLiteral("High Res type"));
    view.OptionChecked = true;
    EXPECT_EQ(DefCalcMemoryItems(view),
              (QStringList{"130 kB / 87 kmeas", "260 kB / 175 kmeas", "525 kB / 260 kmeas", "790 kB / 393 kmeas",
                           "1050 kB / 525 kmeas"}));

    struct Case {
        TLoggerType type;
        int32_t choice;
        int selected;
    } cases[] = {
        {TavikTarvoHRTnr, -1, 2},  // default 3 lies beyond the three items
        {TavikGPSNr, 5, 1},
        {TavikGPSNr, -2, -1},
        {TavikGPSNr, -1, 1},
    };
    for (const Case& c : cases) {
        CurrentLogger().SetTypeNr(c.type);
        MemorySizeChoice() = c.choice;
        EXPECT_EQ(DefCalcView(false).Selected, c.selected) << int(c.type) << " " << c.choice;
    }
    CurrentLogger().SetTypeNr(TavikTarvoHRTnr);
    MemorySizeChoice() = -1;
    EXPECT_FALSE(DefCalcView(false).OptionChecked);
    CurrentLogger().SetTypeNr(TavikQuelpHRTNr);
    EXPECT_EQ(DefCalcMemoryItems(DefCalcView(false)).value(2), QStringLiteral("262 kB / 87 kmeas (G2)"));
}

// With a recorder only the deployment values are asked and stored: time on
// land of the logic recorders, GPS fixes of the GPS recorder.
TEST_F(CalcParametersTest, DeploymentValuesOnly)
{
    CurrentLogger().SetTypeNr(TavikLogicNr);
    SelectedMemorySize() = 1234;
    TDefCalcView view = DefCalcView(true);
    EXPECT_FALSE(view.MemoryPanel);
    EXPECT_TRUE(view.LogicPair);
    EXPECT_FALSE(view.GpsPair);
    view.Logic = 30;
    StoreDefCalcChoice(view, true);
    EXPECT_EQ(BatteryCalcSettings().LTP, 30);
    EXPECT_EQ(SelectedMemorySize(), 1234);
    EXPECT_EQ(MemorySizeChoice(), -1);

    CurrentLogger().SetTypeNr(TavikGPSNr);
    view = DefCalcView(true);
    EXPECT_TRUE(view.GpsPair);
    view.Gps = 12;
    StoreDefCalcChoice(view, true);
    EXPECT_EQ(BatteryCalcSettings().NGPS, 12);
}

}  // namespace

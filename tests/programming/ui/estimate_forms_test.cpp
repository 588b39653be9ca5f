// The battery life and calculation parameter forms, driven as the user
// drives them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image.h"
#include "link/identity_flags.h"
#include "programming/battery_life.h"
#include "programming/nms_estimate.h"
#include "programming/ui/battery_life_form.h"
#include "programming/ui/def_calc_form.h"
#include "test_support.h"

namespace {

class EstimateFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        CurrentLogger().SetTypeNr(TavikPRNr);
        RIDImage() = TRegisterImage(575);
        SetFixedClock(EncodeDateTime(2026, 3, 15, 10, 0, 0, 0));
        DatFormatOptions().DecimalPointMode = 1;
    }
    void TearDown() override
    {
        TBatteryLifeForm::DefineSequenceHandler() = nullptr;
        TBatteryLifeForm::ReleaseInstance();
        TDefCalcForm::ReleaseInstance();
        SetClockOverride({});
        ResetGlobals();
    }
    // Runs AAction on the modal form once it is shown.
    static void WhenShown(std::function<void()> AAction)
    {
        QTimer::singleShot(0, [AAction] { AAction(); });
    }
};

// The direct percentage gives the stored word; closing the form any way
// ends its use, so the estimates see the recorder as connected again.
TEST_F(EstimateFormsTest, BatteryLifeDirectAndClosing)
{
    uint16_t battery = 1;
    WhenShown([] {
        TBatteryLifeForm& f = TBatteryLifeForm::Instance();
        EXPECT_TRUE(BatteryDialogActive());
        QTest::mouseClick(f.UserDefRb, Qt::LeftButton);
        f.UserTotBattLeft->setValue(100);
        QTest::mouseClick(f.OkBtn, Qt::LeftButton);
    });
    ASSERT_TRUE(TBatteryLifeForm::Execute(battery));
    EXPECT_EQ(battery, 65535);
    EXPECT_FALSE(BatteryDialogActive());

    WhenShown([] { QTest::mouseClick(TBatteryLifeForm::Instance().CancelBtn, Qt::LeftButton); });
    EXPECT_FALSE(TBatteryLifeForm::Execute(battery));
    EXPECT_EQ(battery, 65535);
    EXPECT_FALSE(BatteryDialogActive());

    WhenShown([] { TBatteryLifeForm::Instance().close(); });
    EXPECT_FALSE(TBatteryLifeForm::Execute(battery));
    EXPECT_FALSE(BatteryDialogActive());
}

// In the calculation mode OK waits for "Calculate NMS" and a number of
// weeks; the calculation then gives the word of the battery left.
TEST_F(EstimateFormsTest, BatteryLifeCalculatedFromASequence)
{
    RIDImage()[12] = 17;  // calibrated 17.8.2025: 210 days, 30 weeks of sleep
    RIDImage()[13] = 8;
    RIDImage()[14] = 25;
    int defined = 0;
    TBatteryLifeForm::DefineSequenceHandler() = [&defined] {
        ++defined;
        NmsWeeklyBatteryUse() = 0.03 * 153000;  // 3 % a week
        return true;
    };
    TBatteryLifeForm& f = TBatteryLifeForm::Instance();
    f.Prepare();
    f.show();
    EXPECT_EQ(f.CalcTotSleepWeeksLb->text(), QStringLiteral("30"));
    EXPECT_EQ(f.CalcbattleftLb->text(), QStringLiteral("xxx"));
    QTest::mouseClick(f.CalcFromNMSRb, Qt::LeftButton);
    f.Weeks->setValue(10);
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
    EXPECT_TRUE(f.isVisible());  // nothing calculated yet
    QTest::mouseClick(f.UseNmsBtn, Qt::LeftButton);
    EXPECT_EQ(defined, 1);
    EXPECT_EQ(f.NmsPerWeekLb->text(), QStringLiteral(" 3.00"));
    EXPECT_EQ(f.WeeksUseageLb->text(), QStringLiteral("33"));
    EXPECT_EQ(f.CalcbattleftLb->text(), QStringLiteral("67"));
    f.Weeks->setValue(0);
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
    EXPECT_TRUE(f.isVisible());  // no weeks
    f.Weeks->setValue(10);
    QTest::mouseClick(f.OkBtn, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_EQ(f.ResultWord(), 43908);
}

// Without a recorder the whole form: memory items of the type and its
// option; OK stores the choice, Cancel nothing.
TEST_F(EstimateFormsTest, CalculationParametersOfAType)
{
    // The option boxes of type 0 are out of sight in the Orbanel application.
    SetApplicationType(atGastrel);
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    CurrentLogger().RecorderNotSelected = true;
    WhenShown([] {
        TDefCalcForm& f = TDefCalcForm::Instance();
        EXPECT_TRUE(f.BurstChk->isVisible());
        EXPECT_EQ(f.BurstChk->text(), QStringLiteral("High Res type"));
        ASSERT_EQ(f.MemoryButtons().size(), 5);
        EXPECT_TRUE(f.MemoryButtons()[2]->isChecked());
        QTest::mouseClick(f.BurstChk, Qt::LeftButton);
        EXPECT_EQ(f.MemoryButtons()[4]->text(), QStringLiteral("1050 kB / 525 kmeas"));
        QTest::mouseClick(f.MemoryButtons()[3], Qt::LeftButton);
        QTest::mouseClick(f.OKBtn, Qt::LeftButton);
    });
    TDefCalcForm::Execute(false);
    EXPECT_EQ(SelectedMemorySize(), 786199);
    EXPECT_EQ(MemorySizeChoice(), 3);
    EXPECT_EQ(CurrentLogger().RecVersion(), 23);

    WhenShown([] {
        TDefCalcForm& f = TDefCalcForm::Instance();
        EXPECT_TRUE(f.MemoryButtons()[3]->isChecked());
        QTest::mouseClick(f.MemoryButtons()[0], Qt::LeftButton);
        QTest::mouseClick(f.CancelBtn, Qt::LeftButton);
    });
    TDefCalcForm::Execute(false);
    EXPECT_EQ(SelectedMemorySize(), 786199);
}

}  // namespace

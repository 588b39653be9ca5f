// A new sequence defined in the dialog of the logic recorder and of the GPS
// recorder and programmed into the simulated recorder through the run's
// entry: the registers the recorder then holds are the interval blocks the
// dialog defined, byte by byte as the settings image lays them out.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "dialog_test_support.h"
#include "foundation/sequence_settings.h"
#include "programming/sequence_sim_test_support.h"
#include "sequence_dialogs/ui/nms_base_form.h"
#include "sequence_dialogs/ui/nms_definition_forms.h"

namespace {

class FamilySequenceRun : public NewSequenceSimTest {
protected:
    FamilySequenceRun() : NewSequenceSimTest("family_run_home") {}

    // The recorder of AType (not among this program's own types) connected
    // as for a program that serves it.
    void ConnectTo(TLoggerType AType, uint8_t AVersion)
    {
        recsim::RecorderConfig c = Config(AType, recsim::RecorderMode::Asleep);
        c.version = AVersion;
        c.serial = 1234;
        RArrayOfLoggerType types = SupportedRecorderTypes();
        types.push_back(AType);
        ConnectForSequence(c, types, AType);
    }

    // Defines the sequence in the dialog of AKind, with AFill acting on it
    // before OK, starting ten minutes from now.
    void Define(int AKind, const std::function<void(QDialog*)>& AFill)
    {
        MultipleIntervals() = false;
        OnModal([&](QDialog* d) {
            AFill(d);
            d->findChild<QPushButton*>(QStringLiteral("OKBtn2"))->click();
        });
        ASSERT_TRUE(ExecuteNmsDefinitionForm(AKind, false, false, Now()));
        StartSequenceIn(10 * 60);
    }

    // Register ATo (1-based) of the recorder's image.
    uint8_t Reg(int AAddress) const { return static_cast<uint8_t>(sim->image().at(AAddress - 1)); }

    void ExpectBlocks(const std::array<uint8_t, 7>& ABlock)
    {
        for (int k = 0; k < 7; ++k)
            for (int i = 0; i < 7; ++i)
                EXPECT_EQ(Reg(66 + 7 * k + i), ABlock[i]) << "block " << k + 1 << " +" << i;
        for (int a = 115; a <= 128; ++a)
            EXPECT_EQ(Reg(a), 1) << a;
    }
};

void spinTo(QDialog* d, const char* AName, int AValue)
{
    d->findChild<QSpinBox*>(QLatin1String(AName))->setValue(AValue);
}

}  // namespace

// The logic recorder (type 7, firmware below the minute-total layout):
// 0:05:00 gives the minutes unit (0x02) with hours at +1 and minutes at +3,
// the count 65520 as F0 FF; a disabled depth limit clears 59 and 60.
TEST_F(FamilySequenceRun, LogicRecorder)
{
    ConnectTo(TavikLogicNr, 10);
    Define(2, [](QDialog* d) {
        spinTo(d, "HSpin", 0);
        spinTo(d, "MSpin", 5);
        spinTo(d, "SSpin", 0);
        d->findChild<QRadioButton*>(QStringLiteral("LogicDisabledRdo"))->click();
    });
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sim->state().sequencesStarted, 1);
    ExpectBlocks({0x02, 0, 0, 5, 0, 0xF0, 0xFF});
    EXPECT_EQ(Reg(59), 0);
    EXPECT_EQ(Reg(60), 0);
    EXPECT_EQ(Reg(32), 0);
}

// The GPS recorder: 3:00:00 with GPS primary and the STDI "Always" of
// 1:30:00 x 1 gives the hours unit with the GPS bits (0x04 | 0x08 | 0x10),
// the correction of one hour at 133 and the STDI at 165-171.
TEST_F(FamilySequenceRun, GpsRecorder)
{
    ConnectTo(TavikGPSNr, 10);
    Define(0, [](QDialog* d) {
        spinTo(d, "HSpin", 3);
        spinTo(d, "MSpin", 0);
        spinTo(d, "SSpin", 0);
        spinTo(d, "GSpin", 0);
        d->findChild<QCheckBox*>(QStringLiteral("CbGPSPry"))->setChecked(true);
        d->findChild<TRadioGroup*>(QStringLiteral("RGSI"))->SetItemIndex(2);
        d->findChild<TRadioGroup*>(QStringLiteral("RbGood"))->SetItemIndex(1);
        spinTo(d, "SIHSpin", 1);
        spinTo(d, "SIMSpin", 30);
        spinTo(d, "SISSpin", 0);
        spinTo(d, "SINSpin", 1);
    });
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sim->state().sequencesStarted, 1);
    ExpectBlocks({0x1C, 3, 0, 0, 0, 0xF0, 0xFF});
    const uint8_t gps[] = {1, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Reg(133 + i), gps[i]) << 133 + i;
    const uint8_t stdi[] = {6, 1, 0, 30, 0, 1, 0};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Reg(165 + i), stdi[i]) << 165 + i;
    EXPECT_EQ(Reg(59), 1);   // two equal codes
    EXPECT_EQ(Reg(60), 10);  // the digital filter
}

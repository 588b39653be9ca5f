// A new sequence defined in the dialog of the logic recorder, the GPS
// recorder, the satellite pop-up tag and the acoustic transmitter and
// programmed into the simulated recorder through the run's entry: the registers the recorder then holds are the interval blocks the
// dialog defined, byte by byte as the settings image lays them out.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTime>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "sequence_dialogs/ui/dialog_test_support.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "recorder_workflows/sequence_sim_test_support.h"
#include "sequence_dialogs/ui/nms_base_form.h"
#include "sequence_dialogs/ui/nms_definition_forms.h"

namespace {

class FamilySequenceRun : public NewSequenceSimTest {
protected:
    FamilySequenceRun() : NewSequenceSimTest("family_run_home") {}

    // The recorder of AType (not among this program's own types) connected
    // as for a program that serves it.
    // AImage edits the registers the recorder holds before it is connected.
    void ConnectTo(TLoggerType AType, uint8_t AVersion, const std::function<void(QByteArray&)>& AImage = {})
    {
        recsim::RecorderConfig c = Config(AType, recsim::RecorderMode::Asleep);
        c.version = AVersion;
        c.serial = 1234;
        if (AImage) {
            c.image = recsim::RecorderSim::BuildImage(c);
            AImage(c.image);
            c.fixImageCrc = true;
        }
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

    // Registers AFrom, AFrom + 1 ... hold ABytes.
    void ExpectRegisters(int AFrom, const std::vector<uint8_t>& ABytes)
    {
        for (size_t i = 0; i < ABytes.size(); ++i)
            EXPECT_EQ(Reg(AFrom + static_cast<int>(i)), ABytes[i]) << AFrom + static_cast<int>(i);
    }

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

// Two-digit BCD of a date and time: year, month, day, hour, minute.
std::vector<uint8_t> BcdOf(const QDateTime& AWhen)
{
    const QDate d = AWhen.date();
    const QTime t = AWhen.time();
    std::vector<uint8_t> bcd;
    for (int v : {d.year() % 100, d.month(), d.day(), t.hour(), t.minute()})
        bcd.push_back(static_cast<uint8_t>((v / 10) << 4 | (v % 10)));
    return bcd;
}

void setFrame(QDialog* d, const char* AName, const QDateTime& AWhen)
{
    const QDate day = AWhen.date();
    const QTime time = AWhen.time();
    d->findChild<TDateTimeConfigFrame*>(QLatin1String(AName))
        ->SetDateTime(EncodeDateTime(day.year(), day.month(), day.day(), time.hour(), time.minute(), 0, 0));
}

// The satellite pop-up tag outside production mode (type 28, firmware 22,
// connected in calibration mode, so no transceiver program goes up): the
// fixed 0:00:20 gives the seconds unit and a period of 20 with primary code
// 0; the tag block holds run mode Normal at 37, Shark mode, the bulk count
// 2 x 60 div 20 = 6, the release in UTC as BCD, the saltwater start (register
// 1 holds 16, so 142 is 2 alone), the fixed limits, 14400, the position in
// whole degrees (45 deg 45' = 45.75 -> 46; -21 deg 56' 18" -> -22) and the
// fixed pass bytes with the good pass of 5.
TEST_F(FamilySequenceRun, SatelliteTag)
{
    ConnectTo(PTHverixNr, 22, [](QByteArray& AImage) { AImage[36] = 16; });
    ProductionMode() = false;
    const QDateTime release(QDate(2027, 6, 15), QTime(10, 30), Qt::LocalTime);
    Define(5, [&](QDialog* d) {
        d->findChild<TRadioGroup*>(QStringLiteral("TransmitMode"))->SetItemIndex(1);
        d->findChild<QCheckBox*>(QStringLiteral("SaltWaterSwitchOptionChk"))->setChecked(true);
        spinTo(d, "DLatD", 45);
        spinTo(d, "DLatM", 45);
        spinTo(d, "DLatS", 0);
        setFrame(d, "ReleaseTimeCfg", release);
    });
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sim->state().sequencesStarted, 1);
    ExpectBlocks({0x01, 20, 0, 0, 0, 0xF0, 0xFF});
    EXPECT_EQ(Reg(60), 0);
    EXPECT_EQ(Reg(37), 1);
    ExpectRegisters(133, {1, 0, 6, 0});
    ExpectRegisters(137, BcdOf(release.toUTC()));
    EXPECT_EQ(Reg(142), 2);
    ExpectRegisters(143, std::vector<uint8_t>(32, 0));
    ExpectRegisters(175, {0xE8, 0x03, 0xB8, 0x0B, 20, 0, 100, 0, 20, 0, 0x40, 0x38});
    ExpectRegisters(187, {46, 0, 0, 0, 0xEA, 0xFF, 0xFF, 0xFF});
    ExpectRegisters(300, {5, 5, 10, 7, 5});
    ExpectRegisters(305, std::vector<uint8_t>(12, 0));
}

// The acoustic transmitter in production mode (type 29, firmware 10):
// 0:05:00 gives the minutes unit, period 5 and the single-interval primary
// code 0x21 with the secondary counter cleared; 59 := 10, 60 := 1 (no open
// group); pulse 800 (20 03), pulse interval 1700 (A4 06), package interval
// 60, the test option, the transmission time as local BCD and the fixed
// tail 00 AB 00 00 AB 00 00 00 00 00.
TEST_F(FamilySequenceRun, AcousticTransmitter)
{
    ConnectTo(BrakkaTxNr, 10);
    ProductionMode() = true;
    IntervalSecondaryCounter() = 3;
    const QDateTime transmission(QDate(2027, 2, 3), QTime(4, 5), Qt::LocalTime);
    Define(6, [&](QDialog* d) {
        spinTo(d, "HSpin", 0);
        spinTo(d, "MSpin", 5);
        spinTo(d, "SSpin", 0);
        spinTo(d, "PulseSpn", 800);
        spinTo(d, "PulseIntervalSpn", 1700);
        spinTo(d, "PackageIntervalSpn", 60);
        d->findChild<QCheckBox*>(QStringLiteral("TestTPChk"))->setChecked(true);
        setFrame(d, "TransmissionTimeConfig", transmission);
    });
    ProductionMode() = false;
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sim->state().sequencesStarted, 1);
    ExpectBlocks({0x02, 5, 0, 0x21, 0, 0xF0, 0xFF});
    EXPECT_EQ(Reg(59), 10);
    EXPECT_EQ(Reg(60), 1);
    ExpectRegisters(133, {0x20, 0x03, 0xA4, 0x06, 60, 1});
    ExpectRegisters(139, BcdOf(transmission));
    ExpectRegisters(144, {0, 0xAB, 0, 0, 0xAB, 0, 0, 0, 0, 0});
}

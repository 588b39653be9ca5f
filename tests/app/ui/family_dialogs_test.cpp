// The sequence dialogs of the logic recorders, the GPS recorder, the
// satellite tag and the acoustic transmitter, and the interval-mode choice,
// driven through their controls as the main window opens them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/ini_store.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "nms_dialog_fixture.h"
#include "programming/popup_tag_sequence.h"
#include "sequence_dialogs/nms_templates.h"
#include "sequence_dialogs/ui/interval_mode_form.h"
#include "sequence_dialogs/ui/nms_definition_forms.h"
#include "sequence_dialogs/ui/nms_tag_forms.h"

namespace {

TRadioGroup* group(QDialog* d, const char* name) { return child<TRadioGroup>(d, name); }

}  // namespace

class FamilyDialogs : public NmsDialogs {};

TEST_F(FamilyDialogs, IntervalModeChoice)
{
    MultipleIntervals() = false;
    OnModal([](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Measurement intervals "));
        EXPECT_TRUE(child<QRadioButton>(d, "SRbtn")->isChecked());
        child<QRadioButton>(d, "MRbtn")->setChecked(true);
        click(d, "OkBtn");
    });
    EXPECT_TRUE(SelectIntervalMode());
    EXPECT_TRUE(MultipleIntervals());
    OnModal([](QDialog* d) {
        EXPECT_TRUE(child<QRadioButton>(d, "MRbtn")->isChecked());
        child<QRadioButton>(d, "SRbtn")->setChecked(true);
        click(d, "CBtn");
    });
    EXPECT_FALSE(SelectIntervalMode());
    EXPECT_TRUE(MultipleIntervals());
}

// The logic recorders' depth limit: the saltwater switch only on a type 8
// from firmware 7; "Saltwater switch only" disables the limits.
TEST_F(FamilyDialogs, LogicFrameChoices)
{
    struct Case {
        const char* name;
        TLoggerType type;
        uint8_t version;
        std::function<void(QDialog*)> act;
        TLogicType type_;
        TLogicSource source;
        int user;
    };
    // The cases run in turn: what one stores is what the next one loads.
    const Case cases[] = {
        {"never stored: saltwater only", TavikLogicCTDNr, 7,
         [](QDialog* d) {
             auto* cbo = child<QComboBox>(d, "LogicTypeCbo");
             EXPECT_FALSE(cbo->isHidden());
             EXPECT_EQ(cbo->currentIndex(), 2);
             EXPECT_FALSE(child<QGroupBox>(d, "LogicLevelGrp")->isEnabled());
             EXPECT_TRUE(child<QRadioButton>(d, "LogicDisabledRdo")->isChecked());
         },
         ltCl, lsDisabled, TFeatureLogicLevel::BinToMeters(0)},
        {"no switch on firmware 6", TavikLogicCTDNr, 6,
         [](QDialog* d) {
             EXPECT_TRUE(child<QComboBox>(d, "LogicTypeCbo")->isHidden());
             EXPECT_TRUE(child<QGroupBox>(d, "LogicLevelGrp")->isEnabled());
             child<QRadioButton>(d, "LogicUserRdo")->click();
             setSpin(d, "LogicUserSpn", 25);
         },
         ltDl, lsUser, 25},
        {"factory afterwards keeps the user value", TavikLogicCTDNr, 7,
         [](QDialog* d) {
             auto* cbo = child<QComboBox>(d, "LogicTypeCbo");
             EXPECT_EQ(cbo->currentIndex(), 0);
             EXPECT_TRUE(child<QRadioButton>(d, "LogicUserRdo")->isChecked());
             child<QRadioButton>(d, "LogicFactoryRdo")->click();
             EXPECT_FALSE(child<QRadioButton>(d, "LogicUserRdo")->isChecked());
         },
         ltDl, lsFactory, 25},
        {"saltwater switch only", TavikLogicCTDNr, 7,
         [](QDialog* d) {
             auto* cbo = child<QComboBox>(d, "LogicTypeCbo");
             cbo->setCurrentIndex(2);
             emit cbo->activated(2);
             EXPECT_EQ(spin(d, "LogicUserSpn"), 0);
             EXPECT_FALSE(child<QGroupBox>(d, "LogicLevelGrp")->isEnabled());
         },
         ltCl, lsDisabled, TFeatureLogicLevel::BinToMeters(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder(c.type, c.version);
        MultipleIntervals() = false;
        OnModal([&](QDialog* d) {
            EXPECT_EQ(d->objectName(), QStringLiteral("DefNMSLForm"));
            // No recorder connected or selected: the limits' texts are hidden.
            EXPECT_TRUE(child<QLineEdit>(d, "LogicFactoryTxt")->isHidden());
            setSpin(d, "MSpin", 5);
            c.act(d);
            click(d, "OKBtn2");
        });
        ASSERT_TRUE(ExecuteNmsDefinitionForm(2, false, false, Now()));
        const TNewSequenceRecord& r = NewSequenceRecord();
        EXPECT_EQ(r.LogicType, c.type_);
        EXPECT_EQ(r.LogicSource, c.source);
        EXPECT_EQ(r.LogicUserLevel, c.user);
    }
}

// The logic dialogs' interval corrections: 0:00:00 becomes 0:00:10, 0:05:30
// becomes 0:05:00; in the multi-interval dialog 7 s x 100 becomes 7 s x 120
// without the even-count rule.
TEST_F(FamilyDialogs, LogicIntervalCorrections)
{
    Recorder(TavikLogicNr, 10);
    struct Case {
        int h, m, s;
        const char* text;
        const char* line;
    } const cases[] = {{0, 0, 0, "00:00:10", "Sec. was changed to 10"}, {0, 5, 30, "00:05:00", "Sec. was cleared"}};
    for (const Case& c : cases) {
        boxes.Shown.clear();
        OnModal([&](QDialog* d) {
            setSpin(d, "HSpin", c.h);
            setSpin(d, "MSpin", c.m);
            setSpin(d, "SSpin", c.s);
            click(d, "OKBtn2");
            EXPECT_TRUE(d->isVisible());
            click(d, "OKBtn2");
        });
        ASSERT_TRUE(ExecuteNmsDefinitionForm(2, false, false, Now()));
        EXPECT_EQ(SingleInterval().Text, QLatin1String(c.text));
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_TRUE(boxes.Shown[0].contains(QLatin1String(c.line))) << boxes.Shown[0].toStdString();
    }

    MultipleIntervals() = true;
    IntervalSequence().fill(1);
    boxes.Shown.clear();
    OnModal([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("DefDNMSLForm"));
        EXPECT_TRUE(d->findChild<QWidget*>(QStringLiteral("BurstPnl"))->isHidden());
        setSpin(d, "HS1", 0);
        setSpin(d, "MS1", 0);
        setSpin(d, "SS1", 7);
        setSpin(d, "NS1", 100);
        click(d, "OKBtn2");
        EXPECT_EQ(spin(d, "NS1"), 120);
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(2, false, false, Now()));
    EXPECT_EQ(MeasurementIntervals()[0].S, 7);
    EXPECT_EQ(MeasurementIntervals()[0].N, 120);
    EXPECT_EQ(CalcIntervalTable().Rows[0].Count, 120);
    EXPECT_EQ(CalcIntervalTable().Rows[0].Kind, 0);
}

// Outside production mode the tag's dialog stores 0:00:20 with a bulk
// storage count of 6, proposes the release 30 days ahead at the soonest and
// counts the calculator days to it.
TEST_F(FamilyDialogs, SatelliteTagDialog)
{
    Recorder(PTHverixNr, 22);
    ProductionMode() = false;
    MultipleIntervals() = false;
    TDateTime shown = 0;
    OnModal([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Set New Measurement Sequence for PT Hverix"));
        EXPECT_TRUE(child<QGroupBox>(d, "IBox")->isHidden());
        EXPECT_TRUE(child<QGroupBox>(d, "GroupBox2")->isHidden());
        EXPECT_TRUE(child<QWidget>(d, "TimeSlot")->isHidden());
        EXPECT_FALSE(child<QLabel>(d, "UtcLbl")->isHidden());
        auto* f = d->findChild<TDateTimeConfigFrame*>(QStringLiteral("ReleaseTimeCfg"));
        shown = f->DateTime();
        group(d, "TransmitMode")->SetItemIndex(1);
        child<QCheckBox>(d, "SaltWaterSwitchOptionChk")->setChecked(true);
        // 0° 30' entered: degrees 0 carry no sign.
        setSpin(d, "DLatD", 0);
        setSpin(d, "DLatM", 30);
        setSpin(d, "DLatS", 0);
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(5, false, false, Now()));
    EXPECT_GE(shown, Now() + 30 - 1.0 / 24 / 60 - 1.0 / 24);  // the minute and the hour's rounding
    EXPECT_EQ(SingleInterval().Text, QStringLiteral("00:00:20"));
    const TPopUpTagSequence& seq = PopUpTagSequence();
    EXPECT_EQ(seq.BulkStorageCount, 6);
    EXPECT_EQ(seq.TransmitMode, 1);
    EXPECT_FLOAT_EQ(seq.Latitude, 0.5f);
    const TPopUpTagSettings& tag = PopUpTagSettings();
    EXPECT_TRUE(tag.SaltwaterStart);
    EXPECT_EQ(tag.TiltLimit, 1000);
    EXPECT_EQ(tag.SurfaceDepthTimeLimit, 100);
    TDateTimeFields release = tag.ReleaseTime;
    const TNewSequenceRecord& r = NewSequenceRecord();
    EXPECT_EQ(r.CalculatorDays,
              static_cast<int>(std::trunc(DateTimeFieldsGetValue(release))) - static_cast<int>(std::trunc(r.SequenceStartDate)));
    // The form is kept: its transmit mode is not loaded again.
    OnModal([](QDialog* d) {
        EXPECT_EQ(group(d, "TransmitMode")->ItemIndex(), 1);
        click(d, "CancelBtn2");
    });
    EXPECT_FALSE(ExecuteNmsDefinitionForm(5, false, false, Now()));
}

// The tag counts the calculator days in UTC: a start just after midnight
// in Berlin's winter lies on the day before in UTC, a release at 10:00 in
// its summer on the same day, so the period is one day longer than the
// local dates say.
TEST_F(FamilyDialogs, SatelliteTagCountsCalculatorDaysInUtc)
{
    const ScopedTimeZone zone("Europe/Berlin");
    Recorder(PTHverixNr, 22);
    ProductionMode() = false;
    MultipleIntervals() = false;
    TNewSequenceRecord& r = NewSequenceRecord();
    r.ProposedStartDate = EncodeDate(2027, 1, 10);  // 00:00 local, 09.01.2027 23:00 UTC
    r.ProposedStartTime = 0;
    OnModal([](QDialog* d) {
        // 20.07.2027 10:00 local is 08:00 UTC.
        d->findChild<TDateTimeConfigFrame*>(QStringLiteral("ReleaseTimeCfg"))
            ->SetDateTime(EncodeDate(2027, 7, 20) + EncodeTime(10, 0, 0, 0));
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(5, false, false, Now()));
    // The tag keeps its start in UTC too.
    EXPECT_EQ(r.SequenceStartDate, EncodeDate(2027, 1, 9));
    EXPECT_NEAR(r.SequenceStartTime, EncodeTime(23, 0, 0, 0), 1.0 / 86400);
    EXPECT_EQ(DateTimeFieldsGetValue(PopUpTagSettings().ReleaseTime), EncodeDate(2027, 7, 20) + EncodeTime(8, 0, 0, 0));
    // 09.01. to 20.07.2027: 22 + 28 + 31 + 30 + 31 + 30 + 20 days.
    EXPECT_EQ(r.CalculatorDays, 192);
}

// The transmitter dialog, opened twice in one run, proposes a transmission
// 10 and then 20 days after the start; the pulse configuration and the test
// option are stored.
TEST_F(FamilyDialogs, AcousticTransmitterDialog)
{
    Recorder(BrakkaTxNr, 10);
    ProductionMode() = true;
    TDateTime start = 0, first = 0, second = 0;
    OnModal([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("DefNMSBrakkaForm"));
        start = d->findChild<TDateTimeConfigFrame*>(QStringLiteral("StartTimeConfigFrame"))->DateTime();
        first = d->findChild<TDateTimeConfigFrame*>(QStringLiteral("TransmissionTimeConfig"))->DateTime();
        click(d, "CancelBtn2");
    });
    EXPECT_FALSE(ExecuteNmsDefinitionForm(6, false, false, Now()));
    OnModal([&](QDialog* d) {
        second = d->findChild<TDateTimeConfigFrame*>(QStringLiteral("TransmissionTimeConfig"))->DateTime();
        setSpin(d, "PulseSpn", 800);
        setSpin(d, "PackageIntervalSpn", 60);
        child<QCheckBox>(d, "TestTPChk")->setChecked(true);
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(6, false, false, Now()));
    EXPECT_NEAR(first - start, 10, 1e-6);
    EXPECT_NEAR(second - start, 20, 1e-6);
    const TNewSequenceRecord& r = NewSequenceRecord();
    EXPECT_EQ(r.TxPulseConfig, (TBrakkaTxPulseConfig{800, 1700, 60}));
    EXPECT_TRUE(r.TxTestTP);
    EXPECT_NEAR(TransmissionTime(), second, 1e-6);
    ProductionMode() = false;
}

// The GPS single-interval dialog corrects through its controls and stores
// the GPS settings, the template copies and the estimate's STDI settings; a
// template saved from it gives the same entries back.
TEST_F(FamilyDialogs, GpsSingleIntervalDialog)
{
    Recorder(TavikGPSNr, 10);
    MultipleIntervals() = false;
    OnModal([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("DefGPSForm"));
        setSpin(d, "HSpin", 0);
        setSpin(d, "MSpin", 0);
        setSpin(d, "SSpin", 30);
        child<QCheckBox>(d, "CbGPSPry")->setChecked(true);
        click(d, "OKBtn2");
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(child<QCheckBox>(d, "CbGPSPry")->isChecked());
        // Now an interval of 3 h with the STDI "Always" of 90 minutes.
        setSpin(d, "HSpin", 3);
        setSpin(d, "SSpin", 0);
        child<QCheckBox>(d, "CbGPSPry")->setChecked(true);
        group(d, "RGSI")->SetItemIndex(2);
        setSpin(d, "SIHSpin", 1);
        setSpin(d, "SIMSpin", 30);
        setSpin(d, "SISSpin", 0);
        setSpin(d, "SINSpin", 1);
        group(d, "RbGood")->SetItemIndex(2);
        group(d, "NS")->SetItemIndex(1);
        setSpin(d, "BK", 40);
        child<QCheckBox>(d, "SaveAsTemplateChk")->setChecked(true);
        OnModal([](QDialog* ask) {
            child<QLineEdit>(ask, "PL")->setText(QStringLiteral("GPS three hours"));
            click(ask, "OKBtn");
        }, d);
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(0, false, false, Now()));
    ASSERT_GE(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("GPS primary meas. def. correction|")));
    const TGpsSettings& g = NewSequenceRecord().Gps;
    EXPECT_TRUE(g.GpsPrimary);
    EXPECT_EQ(g.GpsExecuteSI, 2);
    EXPECT_EQ(g.GpsGood, 2);
    EXPECT_EQ(g.GpsSICorrection, (TGpsCorrection{1, 0, 0, 0}));
    EXPECT_EQ(g.GpsSpecialInterval, (std::array<uint16_t, 4>{1, 30, 0, 1}));
    // The working format starts all zero ("S", "W", 0, 0, "Global").
    EXPECT_EQ(GpsCodeFormat(), (TFPS{1, 0, 40, 0, 0}));
    EXPECT_EQ(SingleInterval().Text, QStringLiteral("03:00:00"));
    EXPECT_EQ(TemplateInterval().Primary, 1);
    EXPECT_EQ(CalcIntervalTable().Rows[3].Kind, 1);
    EXPECT_EQ(CalcIntervalTable().Rows[3].Seconds, 3 * 3600);
    EXPECT_EQ(BatteryCalcSettings().SITTS, 5400);
    EXPECT_EQ(BatteryCalcSettings().SINTDM, 1);

    // The template read back gives the same dialog entries.
    NewSequenceRecord().Gps = {};
    GpsCodeFormat() = {};
    bool same = false;
    OnModal([&](QDialog* d) {
        OnModal([](QDialog* select) { click(select, "OKBtn"); }, d);
        click(d, "TemplateBtn");
        same = spin(d, "HSpin") == 3 && spin(d, "SIMSpin") == 30 && group(d, "RGSI")->ItemIndex() == 2
               && group(d, "RbGood")->ItemIndex() == 2 && spin(d, "BK") == 40 && group(d, "NS")->ItemIndex() == 1
               && child<QCheckBox>(d, "CbGPSPry")->isChecked();
        click(d, "CancelBtn2");
    });
    EXPECT_FALSE(ExecuteNmsDefinitionForm(0, false, false, Now()));
    EXPECT_TRUE(same);
}

// The GPS multi-interval dialog: a row corrected in its own controls, the
// sequence finding with its two positions, and Cancel putting the working
// rows and corrections back.
TEST_F(FamilyDialogs, GpsMultiIntervalDialog)
{
    Recorder(TavikGPSNr, 10);
    MultipleIntervals() = true;
    for (int i = 0; i < 14; ++i)
        IntervalSequence()[i] = static_cast<uint8_t>(i % 2 + 1);
    TMeasITs& rows = MeasurementIntervals();
    for (TMeasIT& r : rows)
        r = {1, 30, 0, 10, 0, {}};
    const TWorkingGlobals before;
    OnModal([](QDialog* d) {
        EXPECT_EQ(d->objectName(), QStringLiteral("DefMGPSForm"));
        QStringList heads;
        for (const QLabel* l : child<QGroupBox>(d, "IBox")->findChildren<QLabel*>())
            heads << l->text();
        EXPECT_TRUE(heads.contains(QStringLiteral("Primary Interval")));
        EXPECT_TRUE(heads.contains(QStringLiteral("After a GOOD GPS code performe\nChange interval settings")));
        // Row 6 with 2:01:00 and GPS: its hours are cleared in its own spin.
        for (const char* box : {"CbGP1", "CbGP2", "cbGP6"})
            child<QCheckBox>(d, box)->setChecked(true);
        setSpin(d, "HS6", 2);
        setSpin(d, "MS6", 1);
        click(d, "OKBtn2");
        EXPECT_EQ(spin(d, "HS6"), 0);
        // Types 1 and 2: "Only Once" followed by "Always".
        setSpin(d, "HS6", 1);
        setSpin(d, "MS6", 30);
        child<QComboBox>(d, "CombSI1")->setCurrentIndex(1);
        child<QComboBox>(d, "CombSI2")->setCurrentIndex(2);
        setSpin(d, "SIHSpin", 0);
        setSpin(d, "SIMSpin", 1);
        setSpin(d, "SISSpin", 0);
        setSpin(d, "SINSpin", 5);
        click(d, "OKBtn2");
        EXPECT_TRUE(d->isVisible());
        click(d, "CancelBtn2");
    });
    EXPECT_FALSE(ExecuteNmsDefinitionForm(0, false, false, Now()));
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("Hour meas. def. correction|")));
    EXPECT_TRUE(boxes.Shown[1].startsWith(
        QStringLiteral("Time correction error due to Sequence def./ Interval def.|Not allowed to have \"SI=Only Once\" in "
                       "sequence.nr/interval.nr: 1/1\rand followed by \"SI=Always\" in sequence.nr/interval.nr: 2/2")))
        << boxes.Shown[1].toStdString();
    EXPECT_TRUE(TWorkingGlobals() == before);
}

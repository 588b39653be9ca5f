// The reconversion definition dialogs: entries reach the settings on OK
// only; an entry OK has to correct is corrected and marked first, and the
// next OK accepts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "conversion/conversion_utils.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "conversion/spike_correction.h"
#include "conversion/ui/data_definition_form.h"
#include "conversion/ui/orientation_forms.h"
#include "conversion/ui/quantity_definition_forms.h"
#include "conversion/tilt_settings.h"
#include "foundation/calibration_ranges.h"
#include "conversion/ui/tsd_roc_forms.h"
#include "conversion/tsd_roc_files.h"
#include <QButtonGroup>
#include <QLabel>
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "test_support.h"

namespace {

class BoxRecorder : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int) override
    {
        Boxes << caption + QStringLiteral(": ") + text;
        return IDOK;
    }
    void ShowTimedNotice(const QString&, int) override {}
    QStringList Boxes;
};

class ReconversionFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikQuelpRFNr);
        SetMessageBoxPresenter(&Boxes);
        SetClockOverride([] { return EncodeDateTime(2026, 12, 14, 10, 30, 0, 0); });
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        SetClockOverride({});
        ResetGlobals();
    }
    BoxRecorder Boxes;
};

TEST_F(ReconversionFormsTest, DataDefinitionCorrectsMarksAndAcceptsOnTheSecondOk)
{
    TDRForm form;
    form.Load();
    form.show();
    form.UBtn->setChecked(true);
    form.ReConSD->setValue(500);
    form.ReConND->setValue(400);
    form.DatePicker->setDate(QDate(2026, 12, 14));
    form.SHSpin->setValue(11);
    form.SMSpin->setValue(0);

    form.OKBtnClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.ReConSD->value(), 399);
    EXPECT_TRUE(EditMarked(form.ReConSD));
    EXPECT_FALSE(EditMarked(form.ReConND));
    EXPECT_EQ(form.SHSpin->value(), 10);
    EXPECT_EQ(form.SMSpin->value(), 28);
    EXPECT_TRUE(EditMarked(form.SHSpin));
    // Nothing is stored yet.
    EXPECT_TRUE(ConvertAllMeasurements());

    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(ConvertAllMeasurements());
    EXPECT_FALSE(KeptConvertAll());
    EXPECT_EQ(ConvertFromMeasurement(), 399);
    EXPECT_EQ(ConvertToMeasurement(), 400);
    EXPECT_EQ(KeptRangeFrom(), 399);
    EXPECT_NEAR(ReconvertStartTime(), EncodeTime(10, 28, 0, 0), 1e-9);
    EXPECT_NEAR(PrevReconvertStartTime(), EncodeTime(10, 28, 0, 0), 1e-9);
    EXPECT_NEAR(ReconvertStartDate(), EncodeDate(2026, 12, 14), 1e-9);
}

TEST_F(ReconversionFormsTest, DataDefinitionStoresItsChoicesAndReportsTimeMargins)
{
    TDRForm form;
    form.Load();
    // The earlier start is shown; "Previous" loads the last accepted one.
    PrevReconvertStartDate() = EncodeDate(2026, 1, 2);
    PrevReconvertStartTime() = EncodeTime(3, 4, 0, 0);
    form.PrevBtClick();
    EXPECT_EQ(form.DatePicker->date(), QDate(2026, 1, 2));
    EXPECT_EQ(form.SHSpin->value(), 3);
    EXPECT_EQ(form.SMSpin->value(), 4);
    form.CCRID->setChecked(true);
    form.OorRb1->setChecked(true);
    form.UNIbtn->setChecked(true);
    form.CommentBox->setText(QStringLiteral("second look"));
    form.LdRbt->setChecked(true);
    form.LMSub->setChecked(true);
    form.LAV->setValue(2000);  // outside 1..1440
    form.LAT->setValue(10);
    form.OKBtnClick();
    EXPECT_TRUE(EditMarked(form.LAV));
    EXPECT_FALSE(EditMarked(form.LAT));
    EXPECT_TRUE(Boxes.Boxes.isEmpty());
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes.Boxes, QStringList{QStringLiteral("Time Linear Input Fault: User Time Linear def. outside margins")});
    EXPECT_TRUE(LinearTimeAdjust());
    EXPECT_EQ(LinearTimeMinutes(), 0);
    EXPECT_EQ(LinearTimeSpanDays(), 10);
    EXPECT_EQ(CalibrationSource(), 1);
    EXPECT_EQ(ReconvertOorMode(), 3);
    EXPECT_FALSE(UseMidIntervals());
    EXPECT_EQ(ReconvertComment(), QStringLiteral("second look"));
    EXPECT_TRUE(ConvertAllMeasurements());
    EXPECT_EQ(ConvertFromMeasurement(), 1);
}

TEST_F(ReconversionFormsTest, UnavailableOorLimitsOpenAsFullScale)
{
    ReconvertOorMode() = 1;  // RBD values, but no backup limits
    TDRForm form;
    form.Load();
    EXPECT_TRUE(form.OorRb0->isChecked());
    EXPECT_TRUE(form.OorRb2->isHidden());
    EXPECT_EQ(ReconvertOorMode(), 0);
}

TEST_F(ReconversionFormsTest, TemperatureDefinitionStoresOnOkOnly)
{
    TemperatureOffset().FValue = -1.0;  // as read from a file without the keys
    TDRTForm form;
    form.Load();
    EXPECT_TRUE(form.Offset->NoOffset->isChecked());
    EXPECT_EQ(form.Offset->Magnitude->value(), 1000);
    EXPECT_TRUE(form.Offset->Add->isChecked());
    EXPECT_FALSE(form.CorrectionInnerTemperatureChk->isVisibleTo(&form));

    form.Offset->OffsetOn->click();
    EXPECT_TRUE(form.Offset->AtRetrieve->isChecked());
    form.Offset->Magnitude->setValue(250);
    form.Offset->Add->setChecked(true);
    form.Estimation->On->setChecked(true);
    form.Estimation->AtRetrieve->setChecked(false);
    form.Spike->ActiveChk->setChecked(true);
    form.Spike->UnitCbo->setCurrentIndex(1);
    form.Spike->TimeTxt->setText(QStringLiteral("5"));
    form.Spike->LimitTxt->setText(QStringLiteral("x"));
    EXPECT_TRUE(EditMarked(form.Spike->LimitTxt));
    form.Spike->LimitTxt->setText(QStringLiteral("0.75"));
    EXPECT_FALSE(EditMarked(form.Spike->LimitTxt));
    EXPECT_EQ(TemperatureOffset().FValue, -1.0);  // not before OK

    form.Store();
    EXPECT_TRUE(TemperatureOffset().FOn);
    EXPECT_DOUBLE_EQ(TemperatureOffset().FValue, -0.25);
    EXPECT_EQ(TemperatureLinearEstimation(), (TSettingsLinearEstimation{true, false}));
    const PSpikeRecord temp = TSingleSpikeCorrection::GetRecord(QStringLiteral("Temp"));
    EXPECT_TRUE(temp->FDoCorrection);
    EXPECT_EQ(temp->FTime, 300);
    EXPECT_DOUBLE_EQ(temp->FLimit, 0.75);
}

TEST_F(ReconversionFormsTest, PressureDefinitionRejectsGOnTheSecondOk)
{
    CurrentLogger().SetTypeNr(TavikZibboNr);
    PressureUnits().FType = eMeter;
    TDRPForm form;
    form.Load();
    form.show();
    form.DUBtn->click();
    form.ReDepthG->setText(QStringLiteral("9.75"));
    form.OKBtnClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(EditMarked(form.ReDepthG));
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes.Boxes, QStringList{QStringLiteral("g -input fault: User g outside margins")});
    EXPECT_TRUE(UserGravityOn());
    EXPECT_DOUBLE_EQ(UserGravity(), 9.80665);
    EXPECT_DOUBLE_EQ(UserMetresPerBar(), 100 / 9.80665);

    // A decimal comma is read as a point; accepted at once.
    TDRPForm again;
    again.Load();
    again.show();
    again.ReDepthG->setText(QStringLiteral("9,79"));
    again.OKBtnClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    EXPECT_EQ(again.ReDepthG->text(), QStringLiteral("9.79"));
    EXPECT_NEAR(UserGravity(), 9.79, 1e-6);
    EXPECT_NEAR(UserMetresPerBar(), 100 / 9.79, 1e-6);
}

TEST_F(ReconversionFormsTest, PressureDefinitionLatitudeAndDrift)
{
    CurrentLogger().SetTypeNr(TavikZibboNr);
    PressureUnits().FType = eMeter;
    SeawaterDensityOn() = true;
    TDRPForm form;
    form.Load();
    form.DLatBtn->click();
    form.DLatD->setValue(-64);
    form.DLatM->setValue(5);
    form.DLatS->setValue(30);
    form.LdRbt->setChecked(true);
    form.LMSub->setChecked(true);
    form.LAV->setValue(5);
    form.LAT->setValue(1);
    form.Store();
    EXPECT_TRUE(LatitudeDepthOn());
    EXPECT_NEAR(DepthLatitude(), -64.0916666667, 1e-9);
    EXPECT_EQ(PressureLinearValue(), -5);
    EXPECT_DOUBLE_EQ(PressureLinearRate(), -5.0 / 86400000.0);

    TDRPForm next;
    next.Load();
    EXPECT_TRUE(next.DLatBtn->isChecked());
    EXPECT_EQ(next.DLatD->value(), -64);
    EXPECT_EQ(next.DLatM->value(), 5);
    EXPECT_EQ(next.DLatS->value(), 30);
    // Not in seawater: the latitude formula gives way to the standard g.
    next.USWD->setChecked(false);
    EXPECT_TRUE(next.DSBtn->isChecked());

    // Bar: no depth settings are stored.
    PressureUnits().FType = eBar;
    LatitudeDepthOn() = false;
    TDRPForm bar;
    bar.Load();
    EXPECT_TRUE(bar.DepthBox->isHidden());
    bar.DLatBtn->setChecked(true);
    bar.Store();
    EXPECT_FALSE(LatitudeDepthOn());
}

TEST_F(ReconversionFormsTest, RateOfChangeSettingsTakeTheMilliPrefixWithoutDecimals)
{
    RocDecimals() = 3;
    TROCForm form;
    form.Load();
    EXPECT_TRUE(form.TimeUnit->button(1)->isChecked());  // minute
    EXPECT_TRUE(form.Decimals->isEnabled());
    EXPECT_EQ(form.Decimals->value(), 3);
    form.Milli->setChecked(true);
    EXPECT_FALSE(form.Decimals->isEnabled());
    EXPECT_FALSE(form.DecimalsLabel->isEnabled());
    form.TimeUnit->button(0)->setChecked(true);
    form.MakeRoc->setChecked(true);
    EXPECT_FALSE(MakeRocFile());  // not before OK
    form.Store();
    EXPECT_TRUE(MakeRocFile());
    EXPECT_TRUE(RocMilli());
    EXPECT_EQ(RocDecimals(), 0);
    EXPECT_EQ(RocMultiplier(), 1000.0);
    EXPECT_EQ(RocTimeUnit(), 0);

    TTSDForm tsd;
    tsd.Load();
    EXPECT_TRUE(tsd.Interval->button(0)->isChecked());
    tsd.Interval->button(2)->setChecked(true);
    tsd.EmptyCells->setChecked(true);
    tsd.Store();
    EXPECT_EQ(TsdInterval(), 2);
    EXPECT_TRUE(TsdIncludeEmptyCells());
}

TEST_F(ReconversionFormsTest, TiltDefinitionStoresSignedOffsetsAndRanges)
{
    CurrentLogger().SetTypeNr(TavikCompTiltNr);
    TTiltForm form;
    form.Load();
    // No range of the user's yet: the recorder's own ranges are shown.
    EXPECT_TRUE(form.NewOr->isChecked());
    EXPECT_EQ(form.Min[0]->value(), TiltAxisLow()[0]);
    EXPECT_EQ(form.Max[2]->value(), TiltAxisHigh()[2]);
    EXPECT_TRUE(form.Aadj->isChecked());
    form.Aadj->setChecked(false);
    form.Offset[0]->setValue(5);
    form.OffsetSign[0]->setCurrentIndex(1);  // Subtract
    form.Offset[1]->setValue(7);
    form.NewOr->setChecked(false);
    form.Min[0]->setValue(1000);
    form.Max[0]->setValue(2500);
    form.Min[1]->setValue(2500);
    form.Max[1]->setValue(1000);
    form.Store();
    EXPECT_TRUE(TiltOffsetOn());
    EXPECT_EQ(AngleOffsetX(), -5.0);
    EXPECT_EQ(AngleOffsetY(), 7.0);
    EXPECT_TRUE(TiltRangeOn());
    EXPECT_EQ(TiltRange()[0], (TAxisRange{1750, 1500, 1000, 2500}));
    EXPECT_EQ(TiltRange()[1].Span, 1500);

    // The next call shows 5 with "Subtract".
    TTiltForm next;
    next.Load();
    EXPECT_EQ(next.Offset[0]->value(), 5);
    EXPECT_EQ(next.OffsetSign[0]->currentIndex(), 1);
    EXPECT_EQ(next.Min[0]->value(), 1000);
    // Switching the groups off stores their settings off.
    next.Aadj->setChecked(true);
    next.NewOr->setChecked(true);
    next.Store();
    EXPECT_FALSE(TiltOffsetOn());
    EXPECT_FALSE(TiltOffsetAtRetrieve());
    EXPECT_FALSE(TiltRangeOn());
}

TEST_F(ReconversionFormsTest, ConductivityDefinitionDriftAndFixedDepth)
{
    CurrentLogger().SetTypeNr(TavikCTDNr);
    TDRSForm form;
    form.Load();
    EXPECT_TRUE(form.UserDefPressCor->isVisibleTo(&form));
    EXPECT_TRUE(form.Offset->FromPoint->isVisibleTo(&form));
    form.UserDefPressCor->setChecked(true);
    form.CTP->setValue(25);
    form.LdRbt->setChecked(true);
    form.LMAdd->setChecked(true);  // "Positive slope correction" is stored negative
    form.LAV->setValue(864);
    form.LAT->setValue(10);
    form.CondLinearFromPoint->setValue(50);
    form.Store();
    EXPECT_TRUE(UserPressureReferenceOn());
    EXPECT_EQ(PressureReference(), 25.0);
    EXPECT_TRUE(ConductivityLinearCorrectionOn());
    EXPECT_EQ(ConductivityLinearValue(), -864);
    EXPECT_EQ(ConductivityLinearFromPoint(), 50);
    EXPECT_DOUBLE_EQ(ConductivityLinearRate(), -864.0 / (10 * 86400.0) / 1000.0);

    // Another type: the fixed depth is stored off.
    CurrentLogger().SetTypeNr(TavikLogicCTDNr);
    TDRSForm other;
    other.Load();
    EXPECT_TRUE(other.LMAdd->isChecked());
    EXPECT_TRUE(other.UserDefPressCor->isChecked());
    other.Store();
    EXPECT_FALSE(UserPressureReferenceOn());
}

}  // namespace

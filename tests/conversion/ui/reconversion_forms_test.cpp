// The reconversion definition dialogs: entries reach the settings on OK
// only; an entry OK has to correct is corrected and marked first, and the
// next OK accepts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "conversion/conversion_utils.h"
#include "conversion/heart_rate_filter_settings.h"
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
#include "recorded_boxes.h"
#include "test_support.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "conversion/family_settings.h"
#include "link/identity_flags.h"
#include "foundation/register_image_ops.h"
#include "foundation/format_helpers.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"

namespace {

// Opens a dialog the way the menu does, lets AEdit change its controls and
// answers it with OK or Cancel. The result is the dialog's own.
template <class TForm>
bool AnswerDialog(const std::function<bool()>& AExecute, const std::function<void(TForm&)>& AEdit, bool AOk)
{
    // AExecute blocks in the dialog's own event loop, so the answer has to be queued beforehand;
    // the zero timer fires once that loop runs. The captures by reference hold because AExecute is
    // still on the stack then.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TForm*>(QApplication::activeModalWidget());
        if (!form) {
            // A failure is recorded but the function goes on to close whatever modal window is
            // open; left open, it would keep AExecute from returning and the test would hang.
            ADD_FAILURE() << "the dialog did not open";
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
            return;
        }
        AEdit(*form);
        // The real button is clicked, so the answer takes the dialog's own accept or reject path.
        // The word "template" is needed because the type of form depends on TForm.
        form->template findChild<QDialogButtonBox*>()
            ->button(AOk ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
            ->click();
    });
    return AExecute();
}

// Each test starts from reset settings, with message boxes caught in Boxes and the clock held
// still. A test sets the recorder type it needs before it loads a dialog, since Load arranges the
// controls by type.
class ReconversionFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikQuelpRFNr);
        SetMessageBoxPresenter(&Boxes);
        // A fixed "now" of 14 December 2026, 10:30, makes the check of a start time against the
        // present repeatable.
        SetClockOverride([] { return EncodeDateTime(2026, 12, 14, 10, 30, 0, 0); });
    }
    void TearDown() override
    {
        // The presenter is a pointer to a member of this fixture, so it is taken back before the
        // fixture goes away.
        SetMessageBoxPresenter(nullptr);
        SetClockOverride({});
        ResetGlobals();
    }
    // The separator joins the title and the text of a box, which is why the expected strings read
    // "Title: text".
    TRecordedBoxes Boxes{QStringLiteral(": ")};
};

TEST_F(ReconversionFormsTest, DataDefinitionCorrectsMarksAndAcceptsOnTheSecondOk)
{
    TDRForm form;
    form.Load();
    form.show();
    form.UBtn->setChecked(true);
    // The range is entered the wrong way round: 500 to 400. OK keeps the end and moves the start
    // to one below it, 399.
    form.ReConSD->setValue(500);
    form.ReConND->setValue(400);
    form.DatePicker->setDate(QDate(2026, 12, 14));
    // 11:00 lies after the fixed clock's 10:30 on the same day, so OK replaces it by 10:28, two
    // minutes before now.
    form.SHSpin->setValue(11);
    form.SMSpin->setValue(0);

    form.OKBtnClick();
    EXPECT_TRUE(form.isVisible());
    // The result is still 0 because the first OK only corrected and marked; accept has not been
    // reached.
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(form.ReConSD->value(), 399);
    EXPECT_TRUE(EditMarked(form.ReConSD));
    EXPECT_FALSE(EditMarked(form.ReConND));
    EXPECT_EQ(form.SHSpin->value(), 10);
    EXPECT_EQ(form.SMSpin->value(), 28);
    EXPECT_TRUE(EditMarked(form.SHSpin));
    // Nothing is stored yet.
    EXPECT_TRUE(ConvertAllMeasurements());

    // The entries now pass the checks as they stand, so the same call stores them and closes the
    // dialog.
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(ConvertAllMeasurements());
    EXPECT_FALSE(KeptConvertAll());
    EXPECT_EQ(ConvertFromMeasurement(), 399);
    EXPECT_EQ(ConvertToMeasurement(), 400);
    EXPECT_EQ(KeptRangeFrom(), 399);
    EXPECT_NEAR(ReconvertStartTime(), EncodeTime(10, 28, 0, 0), 1e-9);
    // The accepted start is also kept as the previous one, which is what the "Previous" button
    // loads later.
    EXPECT_NEAR(PrevReconvertStartTime(), EncodeTime(10, 28, 0, 0), 1e-9);
    EXPECT_NEAR(ReconvertStartDate(), EncodeDate(2026, 12, 14), 1e-9);
}

// The range the data definition offers ends at the dump's own last
// measurement (the one a conversion kept), not at the most the memory
// holds; OK refuses a range beyond it and keeps the dialog open. A data
// file's last row never stands for it: a range reconversion may have cut
// the file.
TEST_F(ReconversionFormsTest, DataDefinitionOffersTheDumpsLastMeasurementAndRefusesARangeBeyondIt)
{
    const QString dir = MakeTempDir(QStringLiteral("recon"));
    const QString dump = dir + QStringLiteral("/1A0001.DAD");
    // The dump's path comes from a replaceable function that outlives the test. The lambda holds
    // its own copy of the path.
    TDRForm::ReconversionDump() = [dump] { return dump; };
    struct TRestore {
        // A destructor does the reset so that it also happens when an ASSERT leaves the test
        // early.
        ~TRestore() { TDRForm::ReconversionDump() = {}; }
    } restore;

    // No conversion kept it and the dump cannot be read: the data file's
    // last row is not taken, the most the memory holds is offered.
    QFile dat(dir + QStringLiteral("/1A0001.DAT"));
    ASSERT_TRUE(dat.open(QIODevice::WriteOnly));
    // The last row is numbered 1999, a number that would be easy to take for the dump's end.
    dat.write("#D\tData:\t2\r\n1\t01.03.2026 12:00:00\t1.0\r\n1999\t01.03.2026 12:01:00\t2.0\r\n");
    dat.close();
    {
        int32_t memoryMeasurements = 0, memoryBytes = 0;
        // The expected end is asked from the same settings the dialog uses, so it follows the
        // recorder type chosen in SetUp.
        GetMemoryCapacity(memoryMeasurements, memoryBytes);
        TDRForm form;
        form.Load();
        EXPECT_EQ(form.ReConND->value(), memoryMeasurements);
    }

    QFile dad(dump);
    ASSERT_TRUE(dad.open(QIODevice::WriteOnly));
    dad.write("1\r\n2\r\n3\r\n");
    dad.close();
    // The number is kept for this path. The dump written above has just three short lines, so the
    // 2000 offered below can come only from the kept value.
    KeepDumpLastMeasurement(dump, 2000);
    KeptRangeTo() = 1;  // no range kept from before
    TDRForm form;
    form.Load();
    form.show();
    EXPECT_EQ(form.ReConSD->value(), 1);
    EXPECT_EQ(form.ReConND->value(), 2000);
    form.UBtn->setChecked(true);
    // 2500 is already past 2000, so nothing of the range lies in the dump. Unlike the corrected
    // entries of the other tests, this one is refused with a message on the first OK.
    form.ReConSD->setValue(2500);
    form.ReConND->setValue(3000);
    form.OKBtnClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);
    EXPECT_EQ(Boxes.Shown, QStringList{QStringLiteral(
                               "Data Reconvert Definition: The range 2500 to 3000 lies beyond the dump, which ends at "
                               "measurement 2000.")});
    EXPECT_TRUE(EditMarked(form.ReConSD));
    EXPECT_TRUE(ConvertAllMeasurements());

    // A range that reaches into the dump is taken.
    form.ReConSD->setValue(1500);
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_FALSE(ConvertAllMeasurements());
    EXPECT_EQ(ConvertFromMeasurement(), 1500);
    // The end is stored as entered and not cut to 2000.
    EXPECT_EQ(ConvertToMeasurement(), 3000);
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
    // The first OK marks the field and says nothing; the message comes with the second one, when
    // the entry is given up.
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes.Shown, QStringList{QStringLiteral("Time Linear Input Fault: User Time Linear def. outside margins")});
    EXPECT_TRUE(LinearTimeAdjust());
    // The refused 2000 is stored as 0 minutes while the span of 10 days, which was in range, is
    // kept.
    EXPECT_EQ(LinearTimeMinutes(), 0);
    EXPECT_EQ(LinearTimeSpanDays(), 10);
    EXPECT_EQ(CalibrationSource(), 1);
    // The stored mode is not the number in the button's name: OorRb1 stands for mode 3.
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
    // Load itself writes the fallback to the setting. No Store has run here, so this is one change
    // that does not wait for OK.
    EXPECT_EQ(ReconvertOorMode(), 0);
}

TEST_F(ReconversionFormsTest, TemperatureDefinitionStoresOnOkOnly)
{
    TemperatureOffset().FValue = -1.0;  // as read from a file without the keys
    TDRTForm form;
    form.Load();
    // The stored -1.0 opens as magnitude 1000 under "Add": the frame shows thousandths, and a
    // value to be added is stored negative.
    EXPECT_TRUE(form.Offset->NoOffset->isChecked());
    EXPECT_EQ(form.Offset->Magnitude->value(), 1000);
    EXPECT_TRUE(form.Offset->Add->isChecked());
    // The form is not shown in this test, so isVisible would be false for every control;
    // isVisibleTo tells whether this one would appear with the form.
    EXPECT_FALSE(form.CorrectionInnerTemperatureChk->isVisibleTo(&form));

    // click is used and not setChecked because it also emits the clicked signal; switching the
    // offset on selects the at-retrieval option along with it.
    form.Offset->OffsetOn->click();
    EXPECT_TRUE(form.Offset->AtRetrieve->isChecked());
    form.Offset->Magnitude->setValue(250);
    form.Offset->Add->setChecked(true);
    form.Estimation->On->setChecked(true);
    form.Estimation->AtRetrieve->setChecked(false);
    form.Spike->ActiveChk->setChecked(true);
    form.Spike->UnitCbo->setCurrentIndex(1);
    form.Spike->TimeTxt->setText(QStringLiteral("5"));
    // The limit is checked while it is typed: text that is no number is marked at once, and the
    // mark goes when a number replaces it.
    form.Spike->LimitTxt->setText(QStringLiteral("x"));
    EXPECT_TRUE(EditMarked(form.Spike->LimitTxt));
    form.Spike->LimitTxt->setText(QStringLiteral("0.75"));
    EXPECT_FALSE(EditMarked(form.Spike->LimitTxt));
    EXPECT_EQ(TemperatureOffset().FValue, -1.0);  // not before OK

    form.Store();
    EXPECT_TRUE(TemperatureOffset().FOn);
    // 250 thousandths under "Add" give -0.25.
    EXPECT_DOUBLE_EQ(TemperatureOffset().FValue, -0.25);
    EXPECT_EQ(TemperatureLinearEstimation(), (TSettingsLinearEstimation{true, false}));
    const PSpikeRecord temp = TSingleSpikeCorrection::GetRecord(QStringLiteral("Temp"));
    EXPECT_TRUE(temp->FDoCorrection);
    // Unit index 1 is minutes, and the record holds seconds: 5 * 60 = 300.
    EXPECT_EQ(temp->FTime, 300);
    EXPECT_DOUBLE_EQ(temp->FLimit, 0.75);
}

TEST_F(ReconversionFormsTest, PressureDefinitionRejectsGOnTheSecondOk)
{
    CurrentLogger().SetTypeNr(TavikZibboNr);
    // The gravity and depth settings belong to metres; with bar as the unit the dialog hides them.
    PressureUnits().FType = eMeter;
    TDRPForm form;
    form.Load();
    form.show();
    form.DUBtn->click();
    // 9.75 lies outside the accepted margins for g. The first OK marks it; the second falls back
    // to the standard 9.80665 and reports that.
    form.ReDepthG->setText(QStringLiteral("9.75"));
    form.OKBtnClick();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(EditMarked(form.ReDepthG));
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes.Shown, QStringList{QStringLiteral("g -input fault: User g outside margins")});
    EXPECT_TRUE(UserGravityOn());
    EXPECT_DOUBLE_EQ(UserGravity(), 9.80665);
    // The metres per bar are derived from g as 100 / g, about 10.197 here, and must be stored
    // together with it or depths would use two different values of g.
    EXPECT_DOUBLE_EQ(UserMetresPerBar(), 100 / 9.80665);

    // A decimal comma is read as a point; accepted at once.
    TDRPForm again;
    again.Load();
    again.show();
    // User gravity is still chosen from the first dialog, so the new text alone is enough.
    again.ReDepthG->setText(QStringLiteral("9,79"));
    again.OKBtnClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // The field itself is rewritten with the point, so what is shown is what was read.
    EXPECT_EQ(again.ReDepthG->text(), QStringLiteral("9.79"));
    EXPECT_NEAR(UserGravity(), 9.79, 1e-6);
    EXPECT_NEAR(UserMetresPerBar(), 100 / 9.79, 1e-6);
}

TEST_F(ReconversionFormsTest, PressureDefinitionLatitudeAndDrift)
{
    CurrentLogger().SetTypeNr(TavikZibboNr);
    PressureUnits().FType = eMeter;
    // The latitude formula is offered for seawater only; the end of the second dialog shows it
    // giving way when this is switched off.
    SeawaterDensityOn() = true;
    TDRPForm form;
    form.Load();
    form.DLatBtn->click();
    // The sign of the degrees counts for the whole angle: -(64 + 5/60 + 30/3600) = -64.09167.
    // Adding the minutes and seconds to -64 would give -63.908.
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
    // A drift of 5 under "Subtract" over one day is stored as a rate of -5 / 86400 / 1000, about
    // -5.79e-8.
    EXPECT_DOUBLE_EQ(PressureLinearRate(), -5.0 / 86400000.0);

    TDRPForm next;
    next.Load();
    EXPECT_TRUE(next.DLatBtn->isChecked());
    // The stored angle is split again into -64, 5 and 30. The seconds come from a division that is
    // not exact in binary, so a plain cut could show 29.
    EXPECT_EQ(next.DLatD->value(), -64);
    EXPECT_EQ(next.DLatM->value(), 5);
    EXPECT_EQ(next.DLatS->value(), 30);
    // Not in seawater: the latitude formula gives way to the standard g.
    next.USWD->setChecked(false);
    EXPECT_TRUE(next.DSBtn->isChecked());

    // Bar: no depth settings are stored.
    PressureUnits().FType = eBar;
    // Cleared first, so that the last check can tell whether Store wrote the setting; the button
    // is checked below although its box is hidden.
    LatitudeDepthOn() = false;
    TDRPForm bar;
    bar.Load();
    EXPECT_TRUE(bar.DepthBox->isHidden());
    bar.DLatBtn->setChecked(true);
    bar.Store();
    EXPECT_FALSE(LatitudeDepthOn());
}

// A stationary recorder in production mode: the temperature load correction
// with the user's factor, enabled as the two check boxes are; a factor that
// is no number is marked and, accepted on the second OK, keeps the earlier one.
TEST_F(ReconversionFormsTest, PressureDefinitionLoadCorrectionOfTheStationaryRecorders)
{
    CurrentLogger().SetTypeNr(PelluneCTDnr);
    ProductionMode() = true;
    TemperatureLoadCorrectionOn() = true;
    OverrideSensorTypeTlc() = false;
    // The setting is a fraction and the field shows a hundred times that: 0.0023 appears as 0.230.
    UserTlc() = 0.0023;
    TDRPForm form;
    form.Load();
    form.show();
    EXPECT_TRUE(form.TempCorrWithPress->isVisible());
    EXPECT_TRUE(form.TempCorrWithPress->isChecked());
    EXPECT_TRUE(form.Override_Type_TLC->isVisible());
    EXPECT_TRUE(form.Override_Type_TLC->isEnabled());
    EXPECT_EQ(form.TLC->text(), QStringLiteral("0.230"));
    // The factor can be edited only while both check boxes are on: the correction itself and the
    // override.
    EXPECT_FALSE(form.TLC->isEnabled());
    form.Override_Type_TLC->setChecked(true);
    EXPECT_TRUE(form.TLC->isEnabled());
    // The override box stays checked here but is disabled with its field, so switching the
    // correction on again brings the field back without another click.
    form.TempCorrWithPress->setChecked(false);
    EXPECT_FALSE(form.Override_Type_TLC->isEnabled());
    EXPECT_FALSE(form.TLC->isEnabled());
    form.TempCorrWithPress->setChecked(true);
    form.TLC->setText(QStringLiteral("0,5"));
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.TLC->text(), QStringLiteral("0.5"));
    EXPECT_TRUE(OverrideSensorTypeTlc());
    // "0,5" is read with its comma as a point and divided by 100.
    EXPECT_DOUBLE_EQ(UserTlc(), 0.005);

    TDRPForm again;
    again.Load();
    again.show();
    EXPECT_EQ(again.TLC->text(), QStringLiteral("0.500"));
    EXPECT_TRUE(again.TLC->isEnabled());
    again.TLC->setText(QStringLiteral("x"));
    again.OKBtnClick();
    EXPECT_TRUE(again.isVisible());
    EXPECT_TRUE(EditMarked(again.TLC));
    again.OKBtnClick();
    EXPECT_EQ(again.result(), QDialog::Accepted);
    // The bad text neither blocks the dialog for good nor changes the factor: 0.005 from the first
    // dialog remains.
    EXPECT_DOUBLE_EQ(UserTlc(), 0.005);

    // Without the override the sensor type's factor applies again.
    TDRPForm third;
    third.Load();
    third.Override_Type_TLC->setChecked(false);
    third.Store();
    EXPECT_FALSE(OverrideSensorTypeTlc());
    EXPECT_DOUBLE_EQ(UserTlc(), DefaultTlc);

    // Outside production mode only the switch is offered; the factor stays.
    ProductionMode() = false;
    // A value unlike the 0.005 used above shows whether Store writes the factor although its field
    // is hidden.
    UserTlc() = 0.004;
    TDRPForm user;
    user.Load();
    // The form was only loaded, so the test looks at isHidden, which tells what the dialog itself
    // has hidden.
    EXPECT_FALSE(user.TempCorrWithPress->isHidden());
    EXPECT_TRUE(user.TLC->isHidden());
    EXPECT_TRUE(user.Override_Type_TLC->isHidden());
    user.TempCorrWithPress->setChecked(false);
    user.Store();
    EXPECT_FALSE(TemperatureLoadCorrectionOn());
    EXPECT_DOUBLE_EQ(UserTlc(), 0.004);

    // Other recorders have no load correction.
    CurrentLogger().SetTypeNr(TavikZibboNr);
    TDRPForm other;
    other.Load();
    EXPECT_TRUE(other.TempCorrWithPress->isHidden());
}

// The pressure-only sub-type: its reference temperature is always used (the
// check box locked on) and is kept even when it lies outside -3..40 degrees.
TEST_F(ReconversionFormsTest, PressureDefinitionSubTypeReferenceTemperature)
{
    CurrentLogger().SetTypeNr(TavikZibboNr);
    CurrentLogger().SetSubTypeActive(true);
    SubTypeIndex() = 2;
    // Stored off on purpose: Load has to switch it on for the sub-type, before any OK.
    SubTypeCorrectionOn() = false;
    SubTypeCorrectionTemperature() = 4.5;
    FixedCorrectionTemperature() = 12;
    DatFormatOptions().DecimalPointMode = 1;  // the temperatures shown with a point
    TDRPForm form;
    form.Load();
    form.show();
    EXPECT_TRUE(SubTypeCorrectionOn());
    EXPECT_TRUE(form.TP->isChecked());
    EXPECT_FALSE(form.TP->isEnabled());
    EXPECT_TRUE(form.T->isEnabled());
    EXPECT_EQ(form.T->text(), QStringLiteral("4.5"));
    // 45 is above the 40 degrees allowed. The second OK reports it yet keeps it, unlike the
    // out-of-range g, which is replaced by the standard value.
    form.T->setText(QStringLiteral("45"));
    form.OKBtnClick();
    EXPECT_TRUE(EditMarked(form.T));
    form.OKBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(Boxes.Shown, QStringList{QStringLiteral("Pressure Correction Temperatur: Pressure Correction Temp. Ref. "
                                                      "value outside range: (-3°C or 40°C)")});
    EXPECT_DOUBLE_EQ(SubTypeCorrectionTemperature(), 45);
    EXPECT_FALSE(FixedCorrectionTemperatureOn());
    // Both temperatures share one text field. The sub-type must write only its own setting, so the
    // 12 set for the full recorder is untouched.
    EXPECT_DOUBLE_EQ(FixedCorrectionTemperature(), 12);

    // The full recorder: the fixed temperature, switched by its check box.
    CurrentLogger().SetSubTypeActive(false);
    TDRPForm full;
    full.Load();
    EXPECT_TRUE(full.TP->isEnabled());
    EXPECT_FALSE(full.T->isEnabled());
    // The shared field now shows the full recorder's 12 and not the 45 just stored for the
    // sub-type.
    EXPECT_EQ(full.T->text(), QStringLiteral("12.0"));
    full.TP->setChecked(true);
    EXPECT_TRUE(full.T->isEnabled());
    full.T->setText(QStringLiteral("-2,5"));
    full.Store();
    EXPECT_TRUE(FixedCorrectionTemperatureOn());
    EXPECT_DOUBLE_EQ(FixedCorrectionTemperature(), -2.5);
    // The same separation the other way round: storing -2.5 leaves the sub-type's 45 alone.
    EXPECT_DOUBLE_EQ(SubTypeCorrectionTemperature(), 45);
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
    // The milli prefix and decimals exclude each other, so checking one disables the entry of the
    // other and its label.
    EXPECT_FALSE(form.Decimals->isEnabled());
    EXPECT_FALSE(form.DecimalsLabel->isEnabled());
    form.TimeUnit->button(0)->setChecked(true);
    form.MakeRoc->setChecked(true);
    EXPECT_FALSE(MakeRocFile());  // not before OK
    form.Store();
    EXPECT_TRUE(MakeRocFile());
    EXPECT_TRUE(RocMilli());
    // The field still held 3; with the milli prefix Store writes 0 decimals and a multiplier of
    // 1000 instead.
    EXPECT_EQ(RocDecimals(), 0);
    EXPECT_EQ(RocMultiplier(), 1000.0);
    EXPECT_EQ(RocTimeUnit(), 0);

    TTSDForm tsd;
    tsd.Load();
    EXPECT_TRUE(tsd.Interval->button(0)->isChecked());
    // The button's number is the stored interval itself, 2 here.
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
    // The two switches work in the inverse sense: checked means no offset, or the recorder's own
    // range. Unchecking one switches the user's setting on.
    EXPECT_TRUE(form.Aadj->isChecked());
    form.Aadj->setChecked(false);
    form.Offset[0]->setValue(5);
    // The fields hold a magnitude and the list beside it the sign: 5 with "Subtract" is stored as
    // -5, 7 with the default entry as +7.
    form.OffsetSign[0]->setCurrentIndex(1);  // Subtract
    form.Offset[1]->setValue(7);
    form.NewOr->setChecked(false);
    form.Min[0]->setValue(1000);
    form.Max[0]->setValue(2500);
    // The Y range is entered from high to low, which an axis mounted the other way round needs; it
    // is accepted as it stands.
    form.Min[1]->setValue(2500);
    form.Max[1]->setValue(1000);
    form.Store();
    EXPECT_TRUE(TiltOffsetOn());
    EXPECT_EQ(AngleOffsetX(), -5.0);
    EXPECT_EQ(AngleOffsetY(), 7.0);
    EXPECT_TRUE(TiltRangeOn());
    // The middle and the span are derived from the limits: (1000 + 2500) / 2 = 1750 and 2500 -
    // 1000 = 1500, followed by the limits themselves.
    EXPECT_EQ(TiltRange()[0], (TAxisRange{1750, 1500, 1000, 2500}));
    // For 2500 to 1000 the span stays positive.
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
    // The at-retrieval flag has to go off with its setting; left on, it would still call for an
    // offset that is switched off.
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
    // The fixed depth's value, stored as the pressure reference when its check box is on.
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
    // 864 over 10 days is 0.001 per second; the further division by 1000 gives -0.000001, with the
    // sign that "Add" has in this dialog.
    EXPECT_DOUBLE_EQ(ConductivityLinearRate(), -864.0 / (10 * 86400.0) / 1000.0);

    // Another type: the fixed depth is stored off.
    CurrentLogger().SetTypeNr(TavikLogicCTDNr);
    TDRSForm other;
    other.Load();
    // The stored -864 opens under "Add", the reverse of the pressure and light dialogs.
    EXPECT_TRUE(other.LMAdd->isChecked());
    // The box shows the stored setting even for this type; it is Store that decides by type and
    // writes the setting off.
    EXPECT_TRUE(other.UserDefPressCor->isChecked());
    other.Store();
    EXPECT_FALSE(UserPressureReferenceOn());
}

TEST_F(ReconversionFormsTest, CompassDefinitionStoresHeadingOffsetRangeAndOptionsOnOkOnly)
{
    CurrentLogger().SetTypeNr(TavikMagneticNr);
    CurrentLogger().SetRecVersion(8);
    // The same edits run twice, first with Cancel and then with OK. The expectations at the top
    // therefore also show, in the second run, that Cancel left the settings as they were.
    auto edit = [](TDCompassForm& f) {
        // No user range yet: the compass channels' calibration, W shown, up to 65535.
        EXPECT_TRUE(f.NewOr->isChecked());
        EXPECT_EQ(f.Min[0]->value(), MagAxisLow()[0]);
        EXPECT_EQ(f.Max[2]->value(), MagAxisHigh()[2]);
        EXPECT_FALSE(f.Max[2]->isHidden());  // inside the range group, hidden until asked for
        EXPECT_EQ(f.Max[0]->maximum(), 65535);
        EXPECT_EQ(f.AxisLabel[0]->text(), QStringLiteral("U: (1-65535)"));
        EXPECT_TRUE(f.CorComp->isVisibleTo(&f));
        EXPECT_FALSE(f.PositionGroup->isVisibleTo(&f));
        f.Aadj->setChecked(false);
        f.XOV->setValue(5);
        f.Xad->setCurrentIndex(1);  // Subtract
        f.CB2->setChecked(true);
        f.NewOr->setChecked(false);
        f.Min[0]->setValue(1000);
        f.Max[0]->setValue(2500);
        // The W range runs downwards. Its middle is 30000 and its span 20000, again positive,
        // while the limits keep their order.
        f.Min[2]->setValue(40000);
        f.Max[2]->setValue(20000);
        f.CompBoundarySpn->setValue(12);
        f.CorComp->setChecked(true);
        f.BigGvectorLast->setChecked(true);
    };
    // Cancel changes nothing.
    EXPECT_FALSE(AnswerDialog<TDCompassForm>([] { return ExecuteDCompassForm(); }, edit, false));
    EXPECT_FALSE(CompassOffsetOn());
    EXPECT_FALSE(CompassRangeOn());
    EXPECT_EQ(CompassBoundary(), 0);

    EXPECT_TRUE(AnswerDialog<TDCompassForm>([] { return ExecuteDCompassForm(); }, edit, true));
    EXPECT_TRUE(CompassOffsetOn());
    EXPECT_TRUE(CompassOffsetAtRetrieve());
    EXPECT_EQ(CompassHeadingOffset(), -5.0);
    EXPECT_TRUE(DeclinationOn());  // the headings get what the dialog stored
    EXPECT_EQ(Declination(), -5.0);
    EXPECT_TRUE(CompassRangeOn());
    EXPECT_EQ(CompassRange()[0], (TAxisRange{1750, 1500, 1000, 2500}));
    EXPECT_EQ(CompassRange()[2], (TAxisRange{30000, 20000, 40000, 20000}));
    EXPECT_EQ(CompassBoundary(), 12);
    EXPECT_TRUE(TiltCorrectsCompass());
    // Two separate options with similar names: only the one for the big G vector was checked, so
    // the one for big tilt must stay off.
    EXPECT_FALSE(BigTiltUsesLastHeading());
    EXPECT_TRUE(BigGUsesLastHeading());

    // The next call shows 5 with "Subtract" and the stored range.
    TDCompassForm next;
    next.Load();
    EXPECT_EQ(next.XOV->value(), 5);
    EXPECT_EQ(next.Xad->currentIndex(), 1);
    EXPECT_EQ(next.Min[2]->value(), 40000);
    EXPECT_FALSE(next.NewOr->isChecked());
}

TEST_F(ReconversionFormsTest, CompassDefinitionPerType)
{
    // Type 39: heading offset only; its range settings are not stored.
    CurrentLogger().SetTypeNr(PelluneCompassNr);
    // A range that Store must leave alone; it is compared again after the dialog has run.
    CompassRange()[0] = MakeAxisRange(100, 200);
    TDCompassForm pellune;
    pellune.Load();
    // Each of these would be offered to some other compass recorder; for this type the heading
    // offset is all that remains.
    for (QWidget* w : std::initializer_list<QWidget*>{pellune.RangeGroup, pellune.NewOr, pellune.CorComp,
                                                       pellune.BigTiltLast, pellune.PositionGroup, pellune.Spike,
                                                       pellune.BoundaryGroup})
        EXPECT_FALSE(w->isVisibleTo(&pellune));
    EXPECT_EQ(pellune.OffsetGroup->title(), QStringLiteral("Heading offset adjustment"));
    // The hidden switch is unchecked by hand, which in another type would store a range. Store has
    // to go by the type and not by the control.
    pellune.NewOr->setChecked(false);
    pellune.Store();
    EXPECT_FALSE(CompassRangeOn());
    EXPECT_EQ(CompassRange()[0], MakeAxisRange(100, 200));

    // Type 10 from firmware 2: X and Y up to 4095, the position correction;
    // the recorder button takes the tilt axes.
    CurrentLogger().SetTypeNr(TavikCompassNr);
    // The firmware version decides together with the type which groups appear, so both are set
    // before Load.
    CurrentLogger().SetRecVersion(2);
    TDCompassForm compass;
    compass.Load();
    EXPECT_TRUE(compass.Max[2]->isHidden());
    EXPECT_FALSE(compass.CorComp->isVisibleTo(&compass));
    EXPECT_EQ(compass.AxisLabel[1]->text(), QStringLiteral("Y: (1-4095)"));
    EXPECT_EQ(compass.Max[0]->maximum(), 4095);
    EXPECT_TRUE(compass.PositionGroup->isVisibleTo(&compass));
    // Load showed the compass settings; this button's handler is called directly and fills the
    // limits from the tilt axes.
    compass.RIDbtnClick();
    EXPECT_EQ(compass.Min[1]->value(), TiltAxisLow()[1]);
    compass.UPR2CC->setChecked(true);
    compass.PCorr->setValue(-30);
    compass.RCorr->setValue(15);
    compass.Store();
    EXPECT_TRUE(PitchRollCorrectsCompass());
    EXPECT_EQ(CompassPitchCorrection(), -30);
    EXPECT_EQ(CompassRollCorrection(), 15);

    // Type 15: the compass channels, without W.
    CurrentLogger().SetTypeNr(TavikCompTiltNr);
    TDCompassForm compTilt;
    compTilt.Load();
    // The upper limit differs by type: 4095 for type 10, 32767 here and 65535 for the magnetic
    // recorder.
    EXPECT_EQ(compTilt.Max[0]->maximum(), 32767);
    EXPECT_TRUE(compTilt.Max[2]->isHidden());
    EXPECT_FALSE(compTilt.PositionGroup->isVisibleTo(&compTilt));
}

TEST_F(ReconversionFormsTest, TwoAxisDefinitionStoresPitchRollOffsetsAndXYRange)
{
    CurrentLogger().SetTypeNr(TavikPRNr);
    // The two-axis dialog shares the array of three ranges with the tilt dialog but shows X and Y
    // only. This entry for Z must come through Store unchanged.
    TiltRange()[2] = MakeAxisRange(10, 20);
    auto edit = [](TD2DRForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Pitch & Roll Reconvert Definition"));
        EXPECT_EQ(f.AxisGroup[0]->title(), QStringLiteral("Pitch"));
        EXPECT_FALSE(f.AxisGroup[1]->isHidden());
        EXPECT_EQ(f.X_min->value(), TiltAxisLow()[0]);
        EXPECT_EQ(f.Y_max->value(), TiltAxisHigh()[1]);
        f.Aadj->setChecked(false);
        f.Offset[0]->setValue(5);
        f.OffsetSign[0]->setCurrentIndex(1);  // Subtract
        f.Offset[1]->setValue(3);
        f.NewOr->setChecked(false);
        f.X_min->setValue(1000);
        f.X_max->setValue(2500);
        // Y is entered from high to low; the stored range keeps that order with middle 1750 and
        // span 1500, the same as for X.
        f.Y_min->setValue(2500);
        f.Y_max->setValue(1000);
        f.CB3->setChecked(true);
    };
    EXPECT_FALSE(AnswerDialog<TD2DRForm>([] { return TD2DRForm::Execute(); }, edit, false));
    EXPECT_FALSE(AngleOffset2DOn());
    EXPECT_FALSE(TiltRangeOn());
    // The offset is one of the settings the tilt dialog uses too, so a cancelled edit here must
    // not reach it.
    EXPECT_EQ(AngleOffsetX(), 0.0);

    EXPECT_TRUE(AnswerDialog<TD2DRForm>([] { return TD2DRForm::Execute(); }, edit, true));
    EXPECT_TRUE(AngleOffset2DOn());
    EXPECT_EQ(AngleOffsetX(), -5.0);
    EXPECT_EQ(AngleOffsetY(), 3.0);
    EXPECT_TRUE(TiltRangeOn());
    EXPECT_TRUE(TiltRangeAtRetrieve());
    EXPECT_EQ(TiltRange()[0], (TAxisRange{1750, 1500, 1000, 2500}));
    EXPECT_EQ(TiltRange()[1], (TAxisRange{1750, 1500, 2500, 1000}));
    EXPECT_EQ(TiltRange()[2], MakeAxisRange(10, 20));  // Z is not the two-axis recorder's

    // The compass recorder: heading only; the last conversion's extremes.
    CurrentLogger().SetTypeNr(TavikCompassNr);
    // The order is lowest X, lowest Y, highest X, highest Y, as the four fields show after the
    // button.
    LastTiltStatistics() = {1100, 1200, 2100, 2200, 0, 0};
    TD2DRForm compass;
    compass.Load();
    EXPECT_EQ(compass.windowTitle(), QStringLiteral("Compass Reconvert Definition"));
    EXPECT_EQ(compass.AxisGroup[0]->title(), QStringLiteral("Compass heading angle"));
    EXPECT_TRUE(compass.AxisGroup[1]->isHidden());
    // The heading offset is read from the same setting as the pitch, so the -5 stored above opens
    // as 5 with "Subtract".
    EXPECT_EQ(compass.Offset[0]->value(), 5);
    EXPECT_EQ(compass.OffsetSign[0]->currentIndex(), 1);
    compass.LPbtnClick();
    EXPECT_EQ(compass.X_min->value(), 1100);
    EXPECT_EQ(compass.Y_min->value(), 1200);
    EXPECT_EQ(compass.X_max->value(), 2100);
    EXPECT_EQ(compass.Y_max->value(), 2200);
    compass.Aadj->setChecked(true);
    compass.Store();
    EXPECT_FALSE(AngleOffset2DOn());
    EXPECT_FALSE(AngleOffset2DAtRetrieve());
}

TEST_F(ReconversionFormsTest, MagneticFieldDefinitionStoresPositionAndRates)
{
    CurrentLogger().SetTypeNr(TavikMagneticNr);
    MagneticNewFormat() = true;
    // The field takes whole numbers: 49999.6 is rounded to 50000 and not cut to 49999.
    DeploymentFieldVector() = 49999.6;
    auto edit = [](TPosForm& f) {
        EXPECT_TRUE(f.FieldGroup->isVisibleTo(&f));
        EXPECT_TRUE(f.TcorrMag->isVisibleTo(&f));
        EXPECT_EQ(f.UsePOS->text(), QStringLiteral("Use Position to correct absolute magnetic field vector F(nT)"));
        EXPECT_EQ(f.recValLabel->text(), QStringLiteral("Recorder value:52379"));
        EXPECT_EQ(f.DHVL->value(), 50000);
        f.DDate->setDate(QDate(2026, 6, 1));
        f.DH->setValue(12);
        f.DM->setValue(30);
        f.DLatD->setValue(64);
        f.DLatM->setValue(30);
        // Retrieval is exactly one day after deployment, so each rate below is the plain
        // difference divided by 86400 seconds.
        f.RDate->setDate(QDate(2026, 6, 2));
        f.RH->setValue(12);
        f.RM->setValue(30);
        // At latitude 0 the gravity formula gives its equator value, 9.7803267714, which the
        // expected rate uses.
        f.RLatD->setValue(0);
        f.DHVL->setValue(50000);
        f.RHVL->setValue(50864);
        f.UsePOS->setChecked(true);
        f.TcorrMag->setChecked(true);
        f.UserOn->setChecked(true);
        f.MagReference->setValue(48000);
    };
    EXPECT_FALSE(AnswerDialog<TPosForm>([] { return TPosForm::Execute(); }, edit, false));
    EXPECT_EQ(DeploymentLatitude(), 0.0);
    EXPECT_FALSE(UsePositionCorrection());
    EXPECT_EQ(FieldVectorRate(), 0.0);

    EXPECT_TRUE(AnswerDialog<TPosForm>([] { return TPosForm::Execute(); }, edit, true));
    const TDateTime deployed = EncodeDateTime(2026, 6, 1, 12, 30, 0, 0);
    EXPECT_DOUBLE_EQ(DeploymentLatitude(), 64.5);
    EXPECT_DOUBLE_EQ(DeploymentTime(), deployed);
    EXPECT_DOUBLE_EQ(RetrievalTime(), deployed + 1);
    EXPECT_TRUE(UsePositionCorrection());
    EXPECT_NEAR(DeploymentGravity(), 9.82254, 1e-5);
    // Gravity falls from 9.82254 to 9.78033 within the day, a rate of about -4.89e-7 per second.
    // The tolerance is tiny because the rate is.
    EXPECT_NEAR(GravityRate(), (9.7803267714 - 9.82254) / 86400.0, 2e-10);
    // The start of a rate is kept in seconds, so the day number is multiplied by 86400 to match
    // the unit of the rate.
    EXPECT_NEAR(GravityTimeBase(), deployed * 86400.0, 1e-3);
    EXPECT_EQ(FieldVectorStart(), 50000.0);
    // (50864 - 50000) / 86400 = 0.01 per second.
    EXPECT_NEAR(FieldVectorRate(), 0.01, 1e-9);
    EXPECT_NEAR(FieldTimeBase(), deployed * 86400.0, 1e-3);
    EXPECT_TRUE(MagTempCorrectionOn());
    EXPECT_TRUE(UserMagReferenceOn());
    EXPECT_EQ(UserMagReference(), 48000);

    // The next call shows what was stored.
    TPosForm next;
    next.Load();
    EXPECT_EQ(next.DLatD->value(), 64);
    EXPECT_EQ(next.DLatM->value(), 30);
    EXPECT_EQ(next.DM->value(), 30);
    EXPECT_EQ(next.RDate->date(), QDate(2026, 6, 2));
    // The retrieval field is not lost in the rate: the next dialog shows 50864 again.
    EXPECT_EQ(next.RHVL->value(), 50864);
}

TEST_F(ReconversionFormsTest, MagneticFieldDefinitionPerType)
{
    // Only the magnetometers have it.
    CurrentLogger().SetTypeNr(TavikPRNr);
    // Called without AnswerDialog because no dialog may open for this type; Execute answers false
    // at once. An opened one would wait for an answer here.
    EXPECT_FALSE(TPosForm::Execute());

    CurrentLogger().SetTypeNr(TavikCompTiltNr);
    TPosForm compTilt;
    compTilt.Load();
    EXPECT_TRUE(compTilt.LocationGroup->isVisibleTo(&compTilt));
    EXPECT_FALSE(compTilt.FieldGroup->isVisibleTo(&compTilt));
    EXPECT_FALSE(compTilt.TcorrMag->isVisibleTo(&compTilt));
    EXPECT_EQ(compTilt.UsePOS->text(), QStringLiteral("Use Position to correct/improve Magnetic Field calculations"));

    // Type 16 of the old format has no temperature correction to offer: it stays.
    CurrentLogger().SetTypeNr(TavikMagneticNr);
    MagneticNewFormat() = false;
    MagTempCorrectionOn() = true;
    TPosForm oldMagnetic;
    oldMagnetic.Load();
    EXPECT_FALSE(oldMagnetic.TcorrMag->isVisibleTo(&oldMagnetic));
    // Unchecked by hand while hidden, so that a Store which went by the control alone would switch
    // the setting off.
    oldMagnetic.TcorrMag->setChecked(false);
    oldMagnetic.Store();
    EXPECT_TRUE(MagTempCorrectionOn());

    CurrentLogger().SetTypeNr(TavikGeoMagNr);
    TPosForm geo;
    geo.Load();
    EXPECT_FALSE(geo.LocationGroup->isVisibleTo(&geo));
    EXPECT_FALSE(geo.FieldGroup->isVisibleTo(&geo));
    EXPECT_TRUE(geo.TcorrMag->isVisibleTo(&geo));
    EXPECT_EQ(geo.TcorrMag->text(),
              QStringLiteral("Use Temperature to correct Magnetic values, on all three axis U,V and W"));
}

TEST_F(ReconversionFormsTest, LightDefinitionDriftEstimationAndOffset)
{
    CurrentLogger().SetTypeNr(TavikBirdNr);
    // Value, sign and span are disabled until the drift is chosen, so LdRbt is checked before they
    // are filled in. Because the edits run twice, the first two checks also confirm that Cancel
    // stored no drift.
    auto edit = [](TDRLForm& f) {
        EXPECT_TRUE(f.LadRbt->isChecked());
        EXPECT_FALSE(f.LAV->isEnabled());
        f.TempcorCb->setChecked(true);
        f.LdRbt->setChecked(true);
        EXPECT_TRUE(f.LAV->isEnabled());
        f.LMSub->setChecked(true);  // "Negative slope correction" is stored negative
        f.LAV->setValue(10);
        f.LAT->setValue(2);
        f.COCR->setChecked(true);
        // A click and not setChecked, so that the frame also runs what it attaches to the user
        // switching the offset on.
        f.Offset->OffsetOn->click();
        f.Offset->Magnitude->setValue(500);
        f.Offset->Add->setChecked(true);
        f.Spike->ActiveChk->setChecked(true);
    };
    EXPECT_FALSE(AnswerDialog<TDRLForm>([] { return ExecuteDRLForm(); }, edit, false));
    EXPECT_FALSE(NoLightTempCorrection());
    EXPECT_FALSE(LightLinearCorrectionOn());
    EXPECT_FALSE(LightOffset().FOn);

    EXPECT_TRUE(AnswerDialog<TDRLForm>([] { return ExecuteDRLForm(); }, edit, true));
    EXPECT_TRUE(NoLightTempCorrection());
    EXPECT_TRUE(LightLinearCorrectionOn());
    EXPECT_EQ(LightLinearValue(), -10);
    EXPECT_EQ(LightLinearSpanDays(), 2);
    // Two days are 172800 seconds; with the further factor of 1000 the rate is -10 / 172800000,
    // about -5.79e-8.
    EXPECT_DOUBLE_EQ(LightLinearRate(), -10.0 / 172800000.0);
    EXPECT_TRUE(LightLinearEstimationOn());
    EXPECT_TRUE(LightOffset().FOn);
    EXPECT_DOUBLE_EQ(LightOffset().FValue, -0.5);  // the offset frame stores "Add the value" negative
    EXPECT_TRUE(TSingleSpikeCorrection::GetRecord(QStringLiteral("Light"))->FDoCorrection);

    // The next call shows the stored sign; "No linear adjustment" switches it off.
    TDRLForm next;
    next.Load();
    EXPECT_TRUE(next.LMSub->isChecked());
    EXPECT_EQ(next.LAV->value(), 10);
    next.LMAdd->setChecked(true);
    next.LAV->setValue(20);
    // Store can be called again on the same dialog: each call writes the settings from what the
    // controls hold at that moment.
    next.Store();
    EXPECT_EQ(LightLinearValue(), 20);
    EXPECT_DOUBLE_EQ(LightLinearRate(), 20.0 / 172800000.0);
    next.LadRbt->setChecked(true);
    next.Store();
    EXPECT_FALSE(LightLinearCorrectionOn());
}

// The heart-rate dialog shows the filter settings under their captions,
// stores them on OK only, and always stores the output "Remove".
TEST_F(ReconversionFormsTest, HeartRateDefinitionCaptionsAndStore)
{
    CurrentLogger().SetTypeNr(TavikKestoHrtNr);
    // Preset to 0, so that the 1 found after OK must have been written by the dialog and the 0
    // after Cancel was left alone.
    HRFilterOutput() = 0;
    // Collects the captions in the order of the group's buttons, so the comparisons below check
    // their order along with the wording.
    auto captions = [](const QButtonGroup* AGroup) {
        QStringList texts;
        for (const QAbstractButton* b : AGroup->buttons())
            texts << b->text();
        return texts;
    };
    auto edit = [&](TDRHForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Heart Rate Reconvert Definition "));
        EXPECT_EQ(f.HRQIon->text(), QStringLiteral("Use HR correction"));
        EXPECT_EQ(f.findChild<QGroupBox*>(QStringLiteral("QIdefBox"))->title(), QStringLiteral("1. Remove HR with"));
        EXPECT_EQ(captions(f.QIdef), (QStringList{"QI=3", "QI=3 and 2", "QI=3, 2 and 1", "Only use limits"}));
        EXPECT_EQ(f.findChild<QGroupBox*>(QStringLiteral("AndOrLimitsBox"))->title(),
                  QStringLiteral("2. Use limits with combination in 1. "));
        EXPECT_EQ(captions(f.AndOrLimits),
                  (QStringList{"Remove HR with selection QI",
                               "Remove HR with selected QI AND HR above/below limits in bpm ",
                               "Remove HR with selected QI OR HR above/below limits in (bpm)"}));
        auto* output = f.findChild<QGroupBox*>(QStringLiteral("OUTboxBox"));
        EXPECT_EQ(output->title(), QStringLiteral("HR filter output"));
        // The output choice is hidden but still present, set to button 1 "Remove" whatever the
        // setting says; Store then takes it from there.
        EXPECT_TRUE(output->isHidden());
        EXPECT_EQ(captions(f.OUTbox), (QStringList{"As last good HR value", "Remove"}));
        EXPECT_EQ(f.OUTbox->checkedId(), 1);
        EXPECT_EQ(f.QIdef->checkedId(), 0);
        EXPECT_EQ(f.AndOrLimits->checkedId(), 0);
        QStringList labels;
        for (const QLabel* l : f.findChildren<QLabel*>())
            labels << l->text();
        EXPECT_TRUE(labels.contains(QStringLiteral("Upper limit (bpm)")));
        EXPECT_TRUE(labels.contains(QStringLiteral("Lower limit (bpm)")));
        EXPECT_EQ(f.HighLim->value(), 1000);
        f.HRQIon->setChecked(true);
        // The number of the button is what is stored: 3 as the QI level and, below, 2 as the limit
        // mode.
        f.QIdef->button(3)->setChecked(true);
        f.AndOrLimits->button(2)->setChecked(true);
        f.HighLim->setValue(180);
        f.LowLim->setValue(40);
    };
    EXPECT_FALSE(AnswerDialog<TDRHForm>([] { return ExecuteDRHForm(); }, edit, false));
    EXPECT_FALSE(HRFilterOn());
    EXPECT_EQ(HRFilterQILevel(), 0);
    EXPECT_EQ(HRFilterOutput(), 0);

    EXPECT_TRUE(AnswerDialog<TDRHForm>([] { return ExecuteDRHForm(); }, edit, true));
    EXPECT_TRUE(HRFilterOn());
    EXPECT_EQ(HRFilterQILevel(), 3);
    EXPECT_EQ(HRFilterLimitMode(), 2);
    EXPECT_EQ(HRFilterOutput(), 1);
    EXPECT_EQ(HRFilterHigh(), 180);
    EXPECT_EQ(HRFilterLow(), 40);
}

TEST_F(ReconversionFormsTest, GpsReceiveCodeFormatStoresOnOkAndAnswersFalse)
{
    CurrentLogger().SetTypeNr(TavikGPSNr);
    // The fields are the N/S entry, the E/W entry, the two numbers and the time mode, in that
    // order. Entry 1 is N and entry 0 is W, as the dialog's lists show.
    GpsReceiveFormat() = TFPS{1, 0, 60, 20, 0};
    auto edit = [](TDefRGpsCForm& f) {
        EXPECT_EQ(f.NS->currentText(), QStringLiteral("N"));
        EXPECT_EQ(f.EW->currentText(), QStringLiteral("W"));
        EXPECT_EQ(f.BK->value(), 60);
        EXPECT_EQ(f.LK->value(), 20);
        // Every field gets a value other than its preset one, so a field that Store missed would
        // show in the comparison.
        f.NS->setCurrentIndex(0);
        f.EW->setCurrentIndex(1);
        f.BK->setValue(30);
        f.LK->setValue(170);
        f.Tmode->setCurrentIndex(2);
    };
    EXPECT_FALSE(AnswerDialog<TDefRGpsCForm>([] { return ExecuteDefRGpsCForm(); }, edit, false));
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{1, 0, 60, 20, 0}));
    // OK stores, yet the answer stays false: nothing for the recorder's file.
    EXPECT_FALSE(AnswerDialog<TDefRGpsCForm>([] { return ExecuteDefRGpsCForm(); }, edit, true));
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{0, 1, 30, 170, 2}));
}

}  // namespace

namespace {

// Holds a dialog of any type together with its Store, which QDialog does not have. Store keeps a
// plain pointer to the dialog, so it may be called only while Form is alive.
struct OpenedForm {
    std::unique_ptr<QDialog> Form;
    std::function<void()> Store;
};

// TFields is deduced from the argument and TForm is named by the caller. The form must derive from
// both QDialog and TFields, since it is returned as the one and handed out as the other.
template <class TForm, class TFields>
OpenedForm OpenLoaded(TFields*& AFields)
{
    auto form = std::make_unique<TForm>();
    form->Load();
    AFields = form.get();
    // The plain pointer is taken before the unique_ptr is moved away. Moving hands over ownership
    // but leaves the dialog at its address, so both pointers stay good.
    TForm* f = form.get();
    return {std::move(form), [f] { f->Store(); }};
}

}  // namespace

// The linear adjustment block of the definition dialogs: a stored drift
// opens with its magnitude under the sign button it stands for, no
// adjustment disables value, sign and span (the data definition also hides
// them), and a chosen drift is stored with its sign, span and rate.
TEST_F(ReconversionFormsTest, LinearAdjustmentBlockBehavesAlikeInEachDialog)
{
    // Points at the live settings, so one loop can preset and check them for each dialog without
    // knowing their names.
    struct Stored {
        bool* On;
        int32_t* Value;
        int32_t* SpanDays;
        double* Rate;  // none for the time adjustment: it stores through its own rules
    };
    struct Case {
        const char* Name;
        Stored Settings;
        std::function<OpenedForm(TLinearAdjustmentFields*&)> Open;
        bool NegativeUnderAdd;  // which sign button a negative stored value shows
        // A stored span of 0 opens as 1 day in the dialogs that divide by it, and as 0 for the
        // time adjustment.
        int SpanShownForZero;
        bool OffHides;
        // Pressure, light and conductivity write the formula differently but arrive at the same
        // number, 12 / 259200000, about 4.63e-8.
        double RateOf12Over3Days;
    };
    const Case cases[] = {
        {"pressure",
         {&PressureLinearCorrectionOn(), &PressureLinearValue(), &PressureLinearSpanDays(), &PressureLinearRate()},
         [](TLinearAdjustmentFields*& f) { return OpenLoaded<TDRPForm>(f); }, false, 1, false,
         12.0 / (3 * 86400000.0)},
        {"light", {&LightLinearCorrectionOn(), &LightLinearValue(), &LightLinearSpanDays(), &LightLinearRate()},
         [](TLinearAdjustmentFields*& f) { return OpenLoaded<TDRLForm>(f); }, false, 1, false,
         12.0 / (3 * 86400000.0)},
        // Conductivity counts its drift the other way round.
        {"conductivity",
         {&ConductivityLinearCorrectionOn(), &ConductivityLinearValue(), &ConductivityLinearSpanDays(),
          &ConductivityLinearRate()},
         [](TLinearAdjustmentFields*& f) { return OpenLoaded<TDRSForm>(f); }, true, 1, false,
         12.0 / (3 * 86400.0) / 1000.0},
        {"time", {&LinearTimeAdjust(), &LinearTimeMinutes(), &LinearTimeSpanDays(), nullptr},
         [](TLinearAdjustmentFields*& f) { return OpenLoaded<TDRForm>(f); }, false, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        *c.Settings.On = true;
        *c.Settings.Value = -7;
        *c.Settings.SpanDays = 0;
        // Filled in by Open and pointing into the dialog that opened owns; it must not be used
        // after opened is gone.
        TLinearAdjustmentFields* f = nullptr;
        OpenedForm opened = c.Open(f);
        EXPECT_TRUE(f->LdRbt->isChecked());
        EXPECT_EQ(f->LAV->value(), 7);
        EXPECT_EQ(f->LAT->value(), c.SpanShownForZero);
        // The stored -7 shows as 7, and the sign moves to a button: "Add" for conductivity and
        // "Subtract" for the others.
        EXPECT_TRUE((c.NegativeUnderAdd ? f->LMAdd : f->LMSub)->isChecked());

        f->LadRbt->setChecked(true);
        for (QWidget* w : std::initializer_list<QWidget*>{f->LMGBox, f->LAV, f->LAT}) {
            EXPECT_FALSE(w->isEnabled());
            // Disabled in all four dialogs, but hidden only where OffHides is set; the loop below
            // checks that both are undone.
            EXPECT_EQ(w->isHidden(), c.OffHides);
        }
        f->LdRbt->setChecked(true);
        for (QWidget* w : std::initializer_list<QWidget*>{f->LMGBox, f->LAV, f->LAT}) {
            EXPECT_TRUE(w->isEnabled());
            EXPECT_FALSE(w->isHidden());
        }
        // The time adjustment has no rate to compare, so its case ends after the check of the
        // controls.
        if (!c.Settings.Rate)
            continue;
        // The positive choice, 12 over 3 days.
        (c.NegativeUnderAdd ? f->LMSub : f->LMAdd)->setChecked(true);
        f->LAV->setValue(12);
        f->LAT->setValue(3);
        opened.Store();
        EXPECT_TRUE(*c.Settings.On);
        EXPECT_EQ(*c.Settings.Value, 12);
        EXPECT_EQ(*c.Settings.SpanDays, 3);
        EXPECT_DOUBLE_EQ(*c.Settings.Rate, c.RateOf12Over3Days);
        // No adjustment keeps the entries but switches the drift off.
        f->LadRbt->setChecked(true);
        opened.Store();
        EXPECT_FALSE(*c.Settings.On);
        // Keeping 12 lets the next dialog offer the old entries again, so the switch and not the
        // value tells whether a drift applies.
        EXPECT_EQ(*c.Settings.Value, 12);
    }
}

// The offset and range switches of the orientation dialogs: each hides its
// group, and a group switched off stores its setting and its at-retrieval
// companion off.
TEST_F(ReconversionFormsTest, OffsetAndRangeSwitchesBehaveAlikeInEachOrientationDialog)
{
    // One row per dialog with its recorder type and the four settings it stores. The tilt and the
    // two-axis dialogs point at the same range settings.
    struct Case {
        const char* Name;
        TLoggerType Type;
        bool* OffsetOn;
        bool* OffsetAtRetrieve;
        bool* RangeOn;
        bool* RangeAtRetrieve;
        std::function<OpenedForm(TOffsetRangeFields*&)> Open;
    };
    const Case cases[] = {
        {"tilt", TavikCompTiltNr, &TiltOffsetOn(), &TiltOffsetAtRetrieve(), &TiltRangeOn(), &TiltRangeAtRetrieve(),
         [](TOffsetRangeFields*& f) { return OpenLoaded<TTiltForm>(f); }},
        {"compass", TavikMagneticNr, &CompassOffsetOn(), &CompassOffsetAtRetrieve(), &CompassRangeOn(),
         &CompassRangeAtRetrieve(), [](TOffsetRangeFields*& f) { return OpenLoaded<TDCompassForm>(f); }},
        {"two axes", TavikPRNr, &AngleOffset2DOn(), &AngleOffset2DAtRetrieve(), &TiltRangeOn(),
         &TiltRangeAtRetrieve(), [](TOffsetRangeFields*& f) { return OpenLoaded<TD2DRForm>(f); }},
    };
    // The new range is offered in production mode.
    ProductionMode() = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CurrentLogger().SetTypeNr(c.Type);
        CurrentLogger().SetRecVersion(8);
        // Everything is switched on again for each case, because the case before has just stored
        // it off and two of the dialogs share the range flags.
        for (bool* b : {c.OffsetOn, c.OffsetAtRetrieve, c.RangeOn, c.RangeAtRetrieve})
            *b = true;
        TOffsetRangeFields* f = nullptr;
        OpenedForm opened = c.Open(f);
        // Checked means "no adjustment", so settings that are on must open with both switches
        // unchecked and their groups shown.
        EXPECT_FALSE(f->Aadj->isChecked());
        EXPECT_FALSE(f->OffsetGroup->isHidden());
        EXPECT_TRUE(f->CB2->isChecked());
        EXPECT_FALSE(f->NewOr->isChecked());
        EXPECT_FALSE(f->RangeGroup->isHidden());
        EXPECT_TRUE(f->CB3->isChecked());

        f->Aadj->setChecked(true);
        f->NewOr->setChecked(true);
        EXPECT_TRUE(f->OffsetGroup->isHidden());
        EXPECT_TRUE(f->RangeGroup->isHidden());
        opened.Store();
        // The at-retrieval boxes were never unchecked; Store has to clear their settings because
        // the groups they belong to are off.
        for (bool* b : {c.OffsetOn, c.OffsetAtRetrieve, c.RangeOn, c.RangeAtRetrieve})
            EXPECT_FALSE(*b);
    }
}

namespace {

// Outside production mode the compass and tilt dialogs offer no new range:
// the switch and its group stay hidden and the stored range is kept.
TEST_F(ReconversionFormsTest, NewRangeOnlyInProductionMode)
{
    ProductionMode() = false;
    CurrentLogger().SetTypeNr(TavikMagneticNr);
    // Switched on beforehand, so that a Store which took the hidden switch into account could be
    // seen to change it.
    CompassRangeOn() = true;
    TDCompassForm compass;
    compass.Load();
    EXPECT_TRUE(compass.NewOr->isHidden());
    // Hidden and disabled as well, so the switch cannot be reached in any way outside production
    // mode.
    EXPECT_FALSE(compass.NewOr->isEnabled());
    EXPECT_TRUE(compass.RangeGroup->isHidden());
    compass.Store();
    EXPECT_TRUE(CompassRangeOn());
    CurrentLogger().SetTypeNr(TavikCompTiltNr);
    TTiltForm tilt;
    tilt.Load();
    EXPECT_TRUE(tilt.NewOr->isHidden());
    EXPECT_TRUE(tilt.RangeGroup->isHidden());
}

}  // namespace

// The sequence dialogs as the main window runs them: opened and closed
// with their defaults, corrective validation that keeps the dialog open
// with the corrected values marked until a second OK, what a store writes,
// Cancel, the wizard path and saving and using templates.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "app/main_form_state.h"
#include "app/ui/nms_template_list_binding.h"
#include "sequence_dialogs/ui/dialog_test_support.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/ini_store.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "sequence_dialogs/ui/nms_base_form.h"
#include "sequence_dialogs/ui/nms_definition_forms.h"
#include "test_support.h"

#include "nms_dialog_fixture.h"

// Each dialog opens with its defaults and closes; Cancel leaves every
// working global as it was, also after a validation changed rows.
TEST_F(NmsDialogs, CancelLeavesTheWorkingDefinition)
{
    struct Case {
        int kind;
        bool multi;
        TLoggerType type;
        uint8_t version;
        const char* form;
    };
    const Case cases[] = {
        {3, false, TavikZibboNr, 10, "DefNMSForm"},        {3, true, TavikZibboNr, 10, "DefDMNForm"},
        {1, false, TavikTarvoNr, 10, "DefNMSTDPSForm"},    {1, true, TavikTarvoNr, 10, "DefDNMSTdPsForm"},
        {1, false, TavikTarvoHRTnr, 5, "DefNMSTDPSForm"},  {1, true, TavikTarvoHRTnr, 5, "DefDNMSTdPsForm"},
        {1, false, TavikTarvoHrtActNr, 30, "DefNMSTDPSForm"}, {1, true, TavikKestoActG2Nr, 30, "DefDNMSTdPsForm"},
        {4, true, PelluneRoderNr, 20, "DefNMS2Form"},
        {0, false, TavikGPSNr, 10, "DefGPSForm"},          {0, true, TavikGPSNr, 10, "DefMGPSForm"},
        {2, false, TavikLogicNr, 10, "DefNMSLForm"},       {2, true, TavikLogicCTDNr, 7, "DefDNMSLForm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        Recorder(c.type, c.version);
        MultipleIntervals() = c.multi;
        const TWorkingGlobals before;
        QString shown;
        OnModal([&](QDialog* d) {
            shown = d->objectName();
            EXPECT_EQ(d->windowTitle(), QStringLiteral("Set New Measurement Sequence"));
            // A validation that corrects rows, then Cancel.
            if (QSpinBox* s = d->findChild<QSpinBox*>(QStringLiteral("SS1"))) {
                setSpin(d, "HS1", 1);
                s->setValue(30);
                click(d, "OKBtn2");
                EXPECT_TRUE(d->isVisible());
            }
            click(d, "CancelBtn2");
        });
        EXPECT_FALSE(ExecuteNmsDefinitionForm(c.kind, false, false, Now()));
        EXPECT_EQ(shown, QLatin1String(c.form));
        EXPECT_TRUE(TWorkingGlobals() == before);
    }
    // The kinds and modes without a dialog: nothing is shown.
    MultipleIntervals() = true;
    EXPECT_FALSE(ExecuteNmsDefinitionForm(5, false, false, Now()));
    MultipleIntervals() = false;
    EXPECT_FALSE(ExecuteNmsDefinitionForm(4, false, false, Now()));
    EXPECT_FALSE(ExecuteNmsDefinitionForm(7, false, false, Now()));
}

// Enter cancels: Cancel is the default button.
TEST_F(NmsDialogs, EnterCancels)
{
    Recorder(TavikZibboNr, 10);
    OnModal([](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); });
    EXPECT_FALSE(ExecuteNmsDefinitionForm(3, false, false, Now()));
}

TEST_F(NmsDialogs, SingleIntervalStore)
{
    Recorder(TavikZibboNr, 10);
    OnModal([](QDialog* d) {
        setSpin(d, "HSpin", 0);
        setSpin(d, "MSpin", 0);
        setSpin(d, "SSpin", 30);
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(3, false, false, Now()));
    EXPECT_EQ(SingleInterval().Text, QStringLiteral("00:00:30"));
    EXPECT_EQ(IntervalCount(), 65520);
    for (int i = 0; i < 7; ++i) {
        const TMeasIT& row = TemplateMeasurementIntervals()[i];
        EXPECT_EQ(row.H, 0);
        EXPECT_EQ(row.M, 0);
        EXPECT_EQ(row.S, 30);
        EXPECT_EQ(row.N, 65520);
        EXPECT_EQ(row.G, 0);
        EXPECT_EQ(CalcIntervalTable().Rows[i].Seconds, 30);
        EXPECT_EQ(CalcIntervalTable().Rows[i].Count, 65520);
    }
    for (int s = 0; s < 14; ++s) {
        EXPECT_EQ(TemplateSequence()[s], 1);
        EXPECT_EQ(CalcIntervalTable().Sequence[s], 1);
    }
    const TNewSequenceRecord& r = NewSequenceRecord();
    EXPECT_EQ(r.ProposedStartDate + r.ProposedStartTime, r.SequenceStartDate + r.SequenceStartTime);
}

// Seconds beside hours are cleared and marked; the dialog stays open and a
// second OK stores the corrected interval.
TEST_F(NmsDialogs, SingleIntervalCorrectionNeedsASecondOk)
{
    Recorder(TavikZibboNr, 10);
    bool stayedOpen = false;
    OnModal([&](QDialog* d) {
        setSpin(d, "HSpin", 1);
        setSpin(d, "MSpin", 0);
        setSpin(d, "SSpin", 30);
        click(d, "OKBtn2");
        stayedOpen = d->isVisible();
        EXPECT_EQ(spin(d, "SSpin"), 0);
        EXPECT_TRUE(marked(d, "SSpin"));
        EXPECT_FALSE(marked(d, "HSpin"));
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(3, false, false, Now()));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(
        QStringLiteral("Interval correction|Only the combinations hour, min, sec or hour-min is allowed\rSec. was cleared")));
    EXPECT_EQ(SingleInterval().Text, QStringLiteral("01:00:00"));
}

TEST_F(NmsDialogs, TwoIntervalsAlternate)
{
    Recorder(PelluneRoderNr, 20);
    MultipleIntervals() = true;
    bool refused = false;
    OnModal([&](QDialog* d) {
        setSpin(d, "HSpin", 0);
        setSpin(d, "MSpin", 0);
        setSpin(d, "SSpin", 7);
        setSpin(d, "Nspin", 100);
        setSpin(d, "HSpin2", 0);
        setSpin(d, "MSpin2", 5);
        setSpin(d, "SSpin2", 0);
        setSpin(d, "NSpin2", 3);
        click(d, "OKBtn2");
        refused = d->isVisible();
        setSpin(d, "SSpin", 6);
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(4, false, false, Now()));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(boxes.Contains(QStringLiteral("Sec times number must be multiples of 60")));
    EXPECT_EQ(TwoIntervalDefinition()[0], (TTwoIntervalRow{0, 0, 6, 100}));
    EXPECT_EQ(TwoIntervalDefinition()[1], (TTwoIntervalRow{0, 5, 0, 3}));
    for (int i = 0; i < 7; ++i) {
        const TMeasIT& row = TemplateMeasurementIntervals()[i];
        EXPECT_EQ(row.S, i == 1 ? 0 : 6);
        EXPECT_EQ(row.N, i == 1 ? 3 : 100);
    }
    for (int s = 0; s < 14; ++s) {
        EXPECT_EQ(TemplateSequence()[s], s % 2 == 0 ? 1 : 2);
        EXPECT_EQ(CalcIntervalTable().Sequence[s], s % 2 == 0 ? 1 : 2);
    }
}

// The general multi-interval dialog rounds a count to whole minutes and
// shows it marked; the second OK stores it.
TEST_F(NmsDialogs, MultiIntervalCorrection)
{
    Recorder(TavikZibboNr, 10);
    MultipleIntervals() = true;
    OnModal([](QDialog* d) {
        for (int s = 1; s <= 14; ++s)
            setSpin(d, QStringLiteral("Interval%1Spn").arg(s).toLatin1().constData(), s % 2 ? 1 : 2);
        setSpin(d, "HS1", 0);
        setSpin(d, "MS1", 0);
        setSpin(d, "SS1", 7);
        setSpin(d, "NS1", 61);
        setSpin(d, "HS2", 0);
        setSpin(d, "MS2", 5);
        setSpin(d, "SS2", 0);
        click(d, "OKBtn2");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(spin(d, "NS1"), 120);
        EXPECT_TRUE(marked(d, "NS1"));
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(3, false, false, Now()));
    EXPECT_TRUE(boxes.Contains(QStringLiteral("Interval correction|\rSec times number must be multiples of 60")));
    EXPECT_EQ(MeasurementIntervals()[0].N, 120);
    EXPECT_EQ(MeasurementIntervals()[0].S, 7);
    EXPECT_EQ(TemplateMeasurementIntervals()[0].N, 120);
    EXPECT_EQ(IntervalSequence()[1], 2);
    EXPECT_EQ(CalcIntervalTable().Rows[1].Seconds, 300);
}

// The burst column of the activity recorders carries the balloon with its
// title and its text; other recorders' burst columns carry none.
TEST_F(NmsDialogs, ActivityBurstColumnBalloon)
{
    const QString balloon =
        QStringLiteral("<b>Define number of samples per minute (spm)</b><br>for the 1 minute Activity recording");
    struct Case {
        TLoggerType type;
        int kind;
        bool shown;
    };
    for (const Case c : {Case{TavikTarvoActNr, 3, true}, Case{TavikTarvoHrtActNr, 1, true}, Case{TavikZibboNr, 3, false}}) {
        Recorder(c.type, 10);
        MultipleIntervals() = true;
        QString hint;
        OnModal([&hint](QDialog* d) {
            hint = child<QWidget>(d, "BurstPnl")->toolTip();
            click(d, "CancelBtn2");
        });
        ExecuteNmsDefinitionForm(c.kind, false, false, Now());
        EXPECT_EQ(hint, c.shown ? balloon : QString()) << c.type;
    }
}

// The heart-rate and depth dialog corrects the secondary counter and keeps
// the dialog open; the second OK stores the choice and its count.
TEST_F(NmsDialogs, SecondaryCounterCorrection)
{
    Recorder(TavikTarvoNr, 10);
    OnModal([](QDialog* d) {
        const QList<QRadioButton*> items = d->findChild<QWidget*>(QStringLiteral("PrimSecDef"))->findChildren<QRadioButton*>();
        ASSERT_EQ(items.size(), 3);
        items[1]->click();
        setSpin(d, "TdSpin", 4);
        click(d, "OKBtn2");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(spin(d, "TdSpin"), 5);
        EXPECT_TRUE(marked(d, "TdSpin"));
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(1, false, false, Now()));
    EXPECT_TRUE(boxes.Contains(
        QStringLiteral("Secondary counter error|Only values 0,3,5,7,9 -> 255 are allowed \rSecondary counter was changed")));
    EXPECT_EQ(IntervalPrimary(), 1);
    EXPECT_EQ(IntervalSecondaryCounter(), 5);
    EXPECT_EQ(IntervalCount(), 65520);
    EXPECT_EQ(TemplateInterval().Secondary, 5);
    EXPECT_EQ(CalcIntervalTable().Rows[0].Kind, 1);
    EXPECT_EQ(CalcIntervalTable().Rows[0].SecCount, 5);
}

// Without the heart filter table file the default row 10 has no filter
// bytes: both heart dialogs say so under the list as soon as they show it,
// before OK, and follow the choice; OK refuses the row by name. An
// imported filter is chosen and stored.
TEST_F(NmsDialogs, HeartFilterWithoutBytesSaysWhyBeforeOk)
{
    Recorder(TavikTarvoHRTnr, 5);
    const QString file = QDir::toNativeSeparators(HeartFilterTableFileName());
    const QString row10 = QStringLiteral("The filter bytes of \"700Hz  Rodents > 300g [0.85s]\" are not installed: "
                                         "import a filter file, or install the heart filter table file ")
                          + file + QStringLiteral(" or the correction filter file ")
                          + QDir::toNativeSeparators(QDir(HeartFilterFolder()).filePath(QStringLiteral("65_5_700.HRF")))
                          + QStringLiteral(".");
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multiple intervals" : "single interval");
        MultipleIntervals() = multi;
        NewSequenceRecord().HeartFilterNumber = 10;
        boxes.Shown.clear();
        OnModal([&](QDialog* d) {
            auto* list = child<QComboBox>(d, "HeartFiltVal");
            auto* note = child<QLabel>(d, "HeartFilterNote");
            EXPECT_EQ(list->currentIndex(), 9);
            EXPECT_TRUE(note->isVisible());
            EXPECT_EQ(note->text(), row10);
            EXPECT_TRUE(boxes.Shown.isEmpty());
            // Every row can be chosen; the built-in 80 Hz row has its bytes.
            list->setCurrentIndex(0);
            EXPECT_FALSE(note->isVisible());
            list->setCurrentIndex(10);
            EXPECT_TRUE(note->isVisible());
            EXPECT_TRUE(note->text().startsWith(QStringLiteral("The filter bytes of \"800Hz")));
            click(d, "CancelBtn2");
        });
        EXPECT_FALSE(ExecuteNmsDefinitionForm(1, false, false, Now()));
    }

    MultipleIntervals() = false;
    NewSequenceRecord().HeartFilterNumber = 10;
    boxes.Shown.clear();
    OnModal([&](QDialog* d) {
        auto* list = child<QComboBox>(d, "HeartFiltVal");
        auto* note = child<QLabel>(d, "HeartFilterNote");
        click(d, "OKBtn2");
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(boxes.Contains(QStringLiteral("Filter selection error|") + row10
                                   + QStringLiteral("\rPlease select another filter or import a filter")))
            << boxes.Shown.join(QLatin1Char('\n')).toStdString();
        list->setCurrentIndex(11);
        EXPECT_EQ(note->text(), QStringLiteral("No filter has been imported into \"----  Default Import Filter "
                                               "[----]\": import a filter file (*.FLT) first."));
        click(d, "OKBtn2");
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(boxes.Contains(QStringLiteral("Filter selection error|Please select another filter or import a filter")));
        // Import Filter: the hand-written filter file is picked.
        OnModal(
            [](QDialog* picker) {
                auto* files = qobject_cast<QFileDialog*>(picker);
                ASSERT_NE(files, nullptr);
                files->selectFile(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT"));
                static_cast<QDialog*>(files)->accept();
            },
            d);
        click(d, "ImportFilterBtn");
        EXPECT_TRUE(boxes.Contains(QStringLiteral("Import Heart Filter|The Heart Filter has been added to the list")));
        EXPECT_EQ(list->itemText(11), QStringLiteral("400Hz  Test filter"));
        EXPECT_EQ(list->currentIndex(), 11);
        EXPECT_FALSE(note->isVisible());
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(1, false, false, Now()));
    EXPECT_EQ(NewSequenceRecord().HeartFilterNumber, 12);
}

// Each recorder's rows are judged for that recorder: a correction filter
// file for its code, firmware and the row's target makes the row
// programmable (said nothing about under the list, taken at OK), and OK
// selects the row with its correction filter. A second recorder, after the
// first one's filter was loaded, judges its own rows: without files of its
// own its row 7 is refused.
TEST_F(NmsDialogs, HeartFilterRowsAreJudgedForEachRecorder)
{
    ASSERT_TRUE(QDir().mkpath(HeartFilterFolder()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT"),
                            QDir(HeartFilterFolder()).filePath(QStringLiteral("80_30_400.HRF"))));
    MultipleIntervals() = false;
    Recorder(TavikKestoHrtNr, 30);
    NewSequenceRecord().HeartFilterNumber = 10;
    boxes.Shown.clear();
    OnModal([&](QDialog* d) {
        auto* list = child<QComboBox>(d, "HeartFiltVal");
        auto* note = child<QLabel>(d, "HeartFilterNote");
        EXPECT_TRUE(note->isVisible());  // row 10: no bytes, no file
        list->setCurrentIndex(6);        // row 7, 400 Hz
        EXPECT_FALSE(note->isVisible()) << note->text().toStdString();
        setSpin(d, "HSpin", 1);
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(1, false, false, Now())) << boxes.Shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(NewSequenceRecord().HeartFilterNumber, 7);
    EXPECT_EQ(HeartFilterIndex(), 7);
    EXPECT_TRUE(CorrectionFilterLoaded());
    EXPECT_EQ(CorrectionHeartFilter().FileName, QStringLiteral("80_30_400.HRF"));

    // The next recorder.
    Recorder(TavikTarvoHRTnr, 5);
    boxes.Shown.clear();
    OnModal([&](QDialog* d) {
        auto* list = child<QComboBox>(d, "HeartFiltVal");
        auto* note = child<QLabel>(d, "HeartFilterNote");
        EXPECT_EQ(list->currentIndex(), 6);
        EXPECT_TRUE(note->isVisible());
        EXPECT_TRUE(note->text().startsWith(QStringLiteral("The filter bytes of \"400Hz"))) << note->text().toStdString();
        setSpin(d, "HSpin", 1);
        click(d, "OKBtn2");
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(boxes.Contains(QStringLiteral("Filter selection error|The filter bytes of \"400Hz")))
            << boxes.Shown.join(QLatin1Char('\n')).toStdString();
        click(d, "CancelBtn2");
    });
    EXPECT_FALSE(ExecuteNmsDefinitionForm(1, false, false, Now()));
}

// The connection wizard's restart stores the dialog's defaults without
// showing it: a heart-rate recorder whose row 10 cannot be programmed is
// refused there as the new-sequence run refuses it: the reason (no list to
// choose from is named, the wizard shows none), the recorder not started,
// the failed start in the event log; its row is not selected. A row that
// can is stored and selected.
TEST_F(NmsDialogs, WizardRestartChecksTheFilterRow)
{
    const QString failedStart = QStringLiteral("Failed to start recorder (%1) in measurement mode");
    const auto logged = [] {
        QFile log(EventLog::LogFileName());
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    };
    for (const bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multiple intervals" : "single interval");
        Recorder(TavikKestoHrtNr, 30);
        CurrentLogger().RecorderName = QStringLiteral("K77");
        MultipleIntervals() = multi;
        NewSequenceRecord().HeartFilterNumber = 10;
        HeartFilterIndex() = 1;
        boxes.Shown.clear();
        const int failuresBefore = static_cast<int>(logged().count(failedStart.arg(QStringLiteral("K77"))));
        EXPECT_FALSE(ExecuteNmsDefinitionForm(1, false, true, Now() + 0.01));
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("Filter selection error|The filter bytes of \"700Hz")))
            << boxes.Shown[0].toStdString();
        EXPECT_TRUE(boxes.Shown[0].endsWith(QStringLiteral(".\rPlease note that the recorder was NOT started !")))
            << boxes.Shown[0].toStdString();
        EXPECT_FALSE(boxes.Shown[0].contains(QStringLiteral("select another filter"))) << boxes.Shown[0].toStdString();
        EXPECT_EQ(logged().count(failedStart.arg(QStringLiteral("K77"))), failuresBefore + 1) << logged().toStdString();
        EXPECT_EQ(NewSequenceRecord().HeartFilterNumber, 10);
        EXPECT_EQ(HeartFilterIndex(), 1);

        NewSequenceRecord().HeartFilterNumber = 1;
        boxes.Shown.clear();
        EXPECT_TRUE(ExecuteNmsDefinitionForm(1, false, true, Now() + 0.01));
        EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(HeartFilterIndex(), 1);
        EXPECT_EQ(logged().count(failedStart.arg(QStringLiteral("K77"))), failuresBefore + 1);
    }
}

// A continuous ECG interval is stored as seconds; one longer than 65520 s
// is stored as 65520 s and the user is told.
TEST_F(NmsDialogs, ContinuousIntervalLimit)
{
    ProductionMode() = true;
    Recorder(TavikTarvoHRTnr, 8);
    NewSequenceRecord().HeartFilterNumber = 1;
    struct Case {
        int hours, minutes, seconds;
        uint16_t stored;
        bool told;
    };
    for (const Case c : {Case{0, 0, 10, 10, false}, Case{0, 20, 0, 1200, false}, Case{20, 0, 0, 65520, true}}) {
        boxes.Shown.clear();
        OnModal([&](QDialog* d) {
            auto* continuous = child<QCheckBox>(d, "ContinuousHeartMeasChk");
            if (!continuous->isChecked())
                continuous->click();
            EXPECT_TRUE(continuous->isChecked());
            setSpin(d, "HSpin", c.hours);
            setSpin(d, "MSpin", c.minutes);
            setSpin(d, "SSpin", c.seconds);
            click(d, "OKBtn2");
        });
        ASSERT_TRUE(ExecuteNmsDefinitionForm(1, false, false, Now()));
        SCOPED_TRACE(c.stored);
        EXPECT_TRUE(NewSequenceRecord().ContinuousMeasurementSingle);
        EXPECT_EQ(SingleInterval().Hours, 0);
        EXPECT_EQ(SingleInterval().Minutes, 0);
        EXPECT_EQ(SingleInterval().Seconds, c.stored);
        EXPECT_EQ(boxes.Contains(QStringLiteral("It was stored as 65520 seconds.")), c.told);
    }
}

// The multi-interval heart-rate and depth dialog corrects the rows the
// sequence uses and leaves the others alone.
TEST_F(NmsDialogs, MultiIntervalHeartRateAndDepthCorrection)
{
    Recorder(TavikTarvoNr, 10);
    MultipleIntervals() = true;
    MeasurementIntervals()[2].N = 61;  // type 3: not in the sequence
    OnModal([](QDialog* d) {
        for (int s = 1; s <= 14; ++s)
            setSpin(d, QStringLiteral("Interval%1Spn").arg(s).toLatin1().constData(), 1);
        auto* ps = child<QComboBox>(d, "PS1");
        ps->setCurrentIndex(1);
        QMetaObject::invokeMethod(ps, "activated", Q_ARG(int, 1));
        setSpin(d, "SC1", 4);
        setSpin(d, "NS1", 60);
        click(d, "OKBtn2");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(spin(d, "SC1"), 5);
        EXPECT_TRUE(marked(d, "SC1"));
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(1, false, false, Now()));
    EXPECT_TRUE(boxes.Contains(QStringLiteral(
        "Interval correction|Only the 0,3,5,7,9..255 secondary counter values are allowed\rSecondary counter was corrected")));
    EXPECT_EQ(MeasurementIntervals()[0].G, 5);
    EXPECT_EQ(IntervalTypePrimary()[0], 1);
    EXPECT_EQ(MeasurementIntervals()[2].N, 61);
    EXPECT_EQ(CalcIntervalTable().Rows[0].Kind, 1);
    EXPECT_EQ(CalcIntervalTable().Rows[0].SecCount, 5);
}

// The connection wizard stores the built-in defaults with its start and
// never shows the form.
TEST_F(NmsDialogs, WizardPathStoresTheDefaults)
{
    Recorder(TavikZibboNr, 10);
    SingleInterval().Hours = 3;
    const TDateTime start = std::trunc(Now()) + 2 + EncodeTime(9, 30, 0, 0);
    EXPECT_TRUE(ExecuteNmsDefinitionForm(3, true, true, start));
    EXPECT_EQ(SingleInterval().Text, QStringLiteral("00:02:00"));
    const TNewSequenceRecord& r = NewSequenceRecord();
    EXPECT_DOUBLE_EQ(r.SequenceStartDate, std::trunc(start));
    EXPECT_TRUE(QDir(folder + QStringLiteral("/NMS")).entryList(QDir::Files).isEmpty());
}

// "Save as template" names the template from the date and time, asks for
// its description, writes it and lists it; "Use Template" loads it back.
TEST_F(NmsDialogs, SaveAndUseTemplate)
{
    Recorder(TavikTarvoNr, 10);
    SetFixedClock(EncodeDateTime(2005, 10, 17, 14, 30, 0, 0));
    ProposeStart(1);
    OnModal([](QDialog* d) {
        setSpin(d, "HSpin", 0);
        setSpin(d, "MSpin", 7);
        child<QCheckBox>(d, "SaveAsTemplateChk")->setChecked(true);
        OnModal(
            [](QDialog* ask) {
                EXPECT_EQ(ask->windowTitle(), QStringLiteral("Save NMS as Template"));
                child<QLineEdit>(ask, "PL")->setText(QStringLiteral("Seven minutes"));
                click(ask, "OKBtn");
            },
            d);
        click(d, "OKBtn2");
    });
    ASSERT_TRUE(ExecuteNmsDefinitionForm(3, false, false, Now()));
    const QString name = QStringLiteral("MST17102005M143000SI");
    ASSERT_TRUE(QFile::exists(folder + QStringLiteral("/NMS/") + name + QStringLiteral(".INI")));
    TIniStore list(folder + QStringLiteral("/Templets.INI"));
    EXPECT_EQ(list.ReadString(QStringLiteral("Templates"), QStringLiteral("0 Name")), name);
    EXPECT_EQ(list.ReadString(QStringLiteral("Templates"), QStringLiteral("0 Desc")), QStringLiteral("Seven minutes"));
    EXPECT_EQ(list.ReadString(QStringLiteral("Templates"), QStringLiteral("0 IT")), QStringLiteral("Single Interval"));
    EXPECT_EQ(list.ReadInteger(QStringLiteral("Count"), QStringLiteral("Number")), 1);

    SingleInterval().Minutes = 2;
    bool loaded = false;
    OnModal([&](QDialog* d) {
        OnModal([](QDialog* select) { click(select, "OKBtn"); }, d);
        click(d, "TemplateBtn");
        loaded = spin(d, "MSpin") == 7;
        click(d, "CancelBtn2");
    });
    EXPECT_FALSE(ExecuteNmsDefinitionForm(3, false, false, Now()));
    EXPECT_TRUE(loaded);
}

// A listed name that is not a plain template name is refused.
TEST_F(NmsDialogs, ListedNameWithAFolderIsRefused)
{
    Recorder(TavikZibboNr, 10);
    TIniStore list;
    list.WriteString(QStringLiteral("Templates"), QStringLiteral("0 Name"), QStringLiteral("../../etc/passwd"));
    list.WriteString(QStringLiteral("Templates"), QStringLiteral("0 Desc"), QStringLiteral("bad"));
    list.WriteInteger(QStringLiteral("Count"), QStringLiteral("Number"), 1);
    list.SaveToFile(folder + QStringLiteral("/Templets.INI"));
    OnModal([](QDialog* d) {
        OnModal([](QDialog* select) { click(select, "OKBtn"); }, d);
        click(d, "TemplateBtn");
        click(d, "CancelBtn2");
    });
    EXPECT_FALSE(ExecuteNmsDefinitionForm(3, false, false, Now()));
    EXPECT_TRUE(boxes.Contains(QStringLiteral("\"../../etc/passwd\" is not a valid template name.")));
}

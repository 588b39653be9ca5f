// File > Reconvert Data through the main window's menu: a measurement
// retrieved from the simulated recorder is converted again, its earlier
// results stay, the numbered copy and its report appear; a definition
// edited through Edit > Reconvert Definitions reaches the next one.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "conversion/reconversion_settings.h"
#include "conversion/ui/data_definition_form.h"
#include "conversion/ui/small_setting_forms.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/veltara_utils.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_state.h"
#include "gen_dump_lib.h"
#include "link/data_retrieval.h"
#include "recorder_workflows/ui/connect_window.h"
#include "recorder_sim.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "test_support.h"

namespace {

// Answers the program's modal windows while it runs: message boxes with OK
// (Yes), and a definition dialog with what Fill does to it.
class ModalDriver {
public:
    std::function<void(QDialog&)> Fill;
    QStringList Seen;
    QStringList WaitingUnderBox;
    ModalDriver()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start(20);
    }

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == FLast)
            return;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            FLast = box;
            Seen << box->windowTitle() + QStringLiteral(": ") + box->text();
            // A wait or progress window still up behind the box.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w != box && w->isVisible() && w->windowTitle().startsWith(QStringLiteral("Please wait"), Qt::CaseInsensitive))
                    WaitingUnderBox << w->windowTitle() + QStringLiteral(" under ") + box->text();
            QAbstractButton* b = box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->button(QMessageBox::Ok);
            if (b)
                b->click();
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && Fill) {
            if (dialog->windowTitle() == QStringLiteral("Please Wait!"))
                return;
            FLast = dialog;
            Seen << dialog->windowTitle();
            Fill(*dialog);
        }
    }
    QTimer FTimer;
    QPointer<QWidget> FLast;
};

QByteArray FileContent(const QString& APath)
{
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class ReconversionCommandsTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.clear();
        s.setValue(QStringLiteral("Connection Wizard/Startup"), 3);
        s.setValue(QStringLiteral("Recorder/Nr"), int(TavikTarvoNr) + 1);
        s.sync();
    }

    // A temperature tag measuring since 02.11.2026 08:00, 80 measurements in
    // its memory, served on a pseudo-terminal; the program's type settings
    // name its port and ask for no retrieval question.
    void Serve()
    {
        Spec = TarvoSpec();
        gendump::TGenDumpSpec& spec = Spec;
        for (int k = 0; k < 40; ++k)
            spec.Records.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1500 + 3 * k),
                                                                 static_cast<uint16_t>(1501 + 3 * k)));
        const recsim::RecorderConfig config = MeasuringWithDump(spec);
        ServeOnPty(config, 0);
    }
    gendump::TGenDumpSpec Spec;
};

TEST_F(ReconversionCommandsTest, AMeasurementIsReconvertedThroughTheMenu)
{
    Serve();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    RetrievalTiming().AfterConversionMs = 0;
    ModalDriver driver;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << driver.Seen.join('\n').toStdString();

    const QString dataPath = MainFormState().DataPath;
    const QString measurement = QStringLiteral("1") + CurrentLogger().RecorderName;
    const QString dat = dataPath + measurement + QStringLiteral(".DAT");
    ASSERT_TRUE(QFileInfo(dat).isFile()) << driver.Seen.join('\n').toStdString();
    const QByteArray dumpBefore = FileContent(dataPath + measurement + QStringLiteral(".DAD"));
    const QByteArray retrievedCopy = FileContent(dataPath + QStringLiteral("1/0-") + measurement + QStringLiteral(".DAT"));
    ASSERT_FALSE(retrievedCopy.isEmpty());

    // Edit > Reconvert Definitions > Data Definition: measurements 5 to 10.
    driver.Fill = [](QDialog& ADialog) {
        auto* form = qobject_cast<TDRForm*>(&ADialog);
        if (!form)
            return;
        form->UBtn->setChecked(true);
        form->ReConSD->setValue(5);
        form->ReConND->setValue(10);
        form->OKBtnClick();
    };
    Run(form, QStringLiteral("ReconvertData1"), QStringLiteral("Datadefinition1"));
    EXPECT_FALSE(ConvertAllMeasurements()) << driver.Seen.join('\n').toStdString();
    EXPECT_EQ(ConvertFromMeasurement(), 5);
    EXPECT_EQ(ConvertToMeasurement(), 10);

    // File > Reconvert Data > Current.
    Run(form, QStringLiteral("ExportData1"), QStringLiteral("Current16"));
    const QString copy = dataPath + QStringLiteral("1/1-") + measurement;
    ASSERT_TRUE(QFileInfo(copy + QStringLiteral(".DAT")).isFile()) << driver.Seen.join('\n').toStdString();
    EXPECT_EQ(FileContent(copy + QStringLiteral(".DAT")), FileContent(dat));
    const QByteArray cit = FileContent(copy + QStringLiteral(".CIT"));
    EXPECT_TRUE(cit.contains("\tConversion type                : ReConversion\r\n")) << cit.constData();
    EXPECT_TRUE(cit.contains("\tUser def. convert meas. from/to: 5 - 10\r\n")) << cit.constData();
    // Rows 5 to 10 only.
    QStringList rows;
    for (const QByteArray& line : FileContent(dat).split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            rows << QString::fromLatin1(line.trimmed());
    ASSERT_EQ(rows.size(), 6) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.first().startsWith(QStringLiteral("5\t")));
    // The retrieval's copy and the dump are as they were.
    EXPECT_EQ(FileContent(dataPath + QStringLiteral("1/0-") + measurement + QStringLiteral(".DAT")), retrievedCopy);
    EXPECT_EQ(FileContent(dataPath + measurement + QStringLiteral(".DAD")), dumpBefore);
    EXPECT_EQ(ReconversionCounter(), 1);
    EXPECT_TRUE(ShownFiles(form).contains(QStringLiteral("1-") + measurement + QStringLiteral(".CIT")))
        << ShownFiles(form).join(' ').toStdString();
    EXPECT_TRUE(form->isEnabled());
}

// A reconversion one of whose steps after the conversion cannot write its
// file is refused whole: one box names the step and its file, and the
// measurement's files, the numbered copies and the reports shown stay as
// they were. The .ROC file's name taken by a folder; then the .CIT's.
TEST_F(ReconversionCommandsTest, AStepThatCannotWriteItsFileRefusesTheRunInOneBox)
{
    Serve();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    RetrievalTiming().AfterConversionMs = 0;
    ModalDriver driver;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << driver.Seen.join('\n').toStdString();
    const QString dataPath = MainFormState().DataPath;
    const QString measurement = dataPath + QStringLiteral("1") + CurrentLogger().RecorderName;
    ASSERT_TRUE(QFileInfo(measurement + QStringLiteral(".DAT")).isFile()) << driver.Seen.join('\n').toStdString();
    const auto boxes = [&driver] {
        QStringList seen;
        for (const QString& s : driver.Seen)
            if (s.startsWith(QStringLiteral("Reconvert Data: ")))
                seen << s;
        return seen;
    };
    const QString copy1 = QFileInfo(measurement).fileName();
    const QByteArray dat = FileContent(measurement + QStringLiteral(".DAT"));
    const auto reports = [&] { return ShownFiles(form).filter(QStringLiteral(".CIT"), Qt::CaseInsensitive); };
    const QStringList reportsBefore = reports();

    const struct {
        const char* Extension;
        bool Roc;
        const char* Step;
    } cases[] = {{".ROC", true, "ROC file"}, {".CIT", false, "Conversion report"}};
    int told = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Step);
        TypeIniOptions().RocMake = c.Roc;
        const QString taken = measurement + QLatin1String(c.Extension);
        QFile::remove(taken);
        ASSERT_TRUE(QDir().mkpath(taken));
        Run(form, QStringLiteral("ExportData1"), QStringLiteral("Current16"));
        // The command ran to its end, its one box answered.
        const QStringList said = boxes();
        ASSERT_EQ(said.size(), ++told) << driver.Seen.join('\n').toStdString();
        EXPECT_TRUE(said.last().contains(QLatin1String(c.Step)) && said.last().contains(taken))
            << said.last().toStdString();
        EXPECT_EQ(FileContent(measurement + QStringLiteral(".DAT")), dat);
        EXPECT_FALSE(QFileInfo::exists(dataPath + QStringLiteral("1/1-") + copy1 + QStringLiteral(".DAT")));
        EXPECT_EQ(reports(), reportsBefore) << reports().join(' ').toStdString();
        EXPECT_TRUE(form->isEnabled());
        ASSERT_TRUE(QDir().rmdir(taken));
    }
}

// A reconversion the conversion refuses is told in one box, after the
// progress and wait windows are gone, saying why and that the earlier
// results are kept; the event log has it on one line, and the data folder
// (numbered copies included) and the recorder's settings file keep their
// bytes. A range beyond the dump, corrupted calibration constants in the
// recorder image, the image of another recorder.
TEST_F(ReconversionCommandsTest, ARefusedReconversionIsToldInOneBoxAndLogged)
{
    Serve();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    RetrievalTiming().AfterConversionMs = 0;
    ModalDriver driver;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << driver.Seen.join('\n').toStdString();
    const QString dataPath = MainFormState().DataPath;
    const QString measurement = MainFormState().DataFileName;
    ASSERT_TRUE(QFileInfo(ChangeFileExt(measurement, QStringLiteral(".DAT"))).isFile())
        << driver.Seen.join('\n').toStdString();
    // A first reconversion: the numbered copy and the counter are there.
    Run(form, QStringLiteral("ExportData1"), QStringLiteral("Current16"));
    ASSERT_EQ(ReconversionCounter(), 1) << driver.Seen.join('\n').toStdString();
    const TRegisterImage recorderImage = RIDImage();
    const auto logLines = [&measurement] {
        QStringList lines;
        for (const QString& l : QString::fromLatin1(FileContent(EventLog::LogFileName())).split(QLatin1Char('\n')))
            if (l.contains(measurement))
                lines << l;
        return lines;
    };

    const auto spoiled = [this](const std::function<void(gendump::TGenDumpSpec&)>& AChange) {
        gendump::TGenDumpSpec spec = Spec;
        AChange(spec);
        RIDImage() = gendump::BuildImage(spec, true);
    };
    const struct {
        const char* Name;
        std::function<void()> Fault;
        const char* Told;
    } cases[] = {
        {"a range beyond the dump",
         [] {
             ConvertAllMeasurements() = false;
             ConvertFromMeasurement() = 500;
             ConvertToMeasurement() = 600;
         },
         "lies beyond the dump"},
        {"corrupted constants in the recorder image",
         [&] {
             spoiled([](gendump::TGenDumpSpec& ASpec) {
                 // The third temperature constant made a NaN (x87 extended).
                 const int at = LoggerTypeTable[ASpec.Type].TCA + 20;
                 const QByteArray nan = QByteArray::fromHex("00000000000000c0ff7f");
                 for (int i = 0; i < nan.size(); ++i)
                     ASpec.RidRegisters.push_back({at + i, static_cast<uint8_t>(nan[i])});
             });
         },
         "holds corrupted calibration constants"},
        {"the image of another recorder", [&] { spoiled([](gendump::TGenDumpSpec& ASpec) { ASpec.Serial = 2; }); },
         "different serial numbers (1234 against 2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ConvertAllMeasurements() = true;
        RIDImage() = recorderImage;
        c.Fault();
        const std::map<QString, QByteArray> before = FolderBytes(dataPath);
        const QByteArray settings = FileContent(CurrentLogger().RecIniFileName());
        const qsizetype seen = driver.Seen.size();
        const QStringList logged = logLines();

        Run(form, QStringLiteral("ExportData1"), QStringLiteral("Current16"));
        const QStringList said = driver.Seen.mid(seen);
        ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
        EXPECT_TRUE(said.first().startsWith(QStringLiteral("Reconvert Data: ")) &&
                    said.first().contains(QLatin1String(c.Told)) &&
                    said.first().contains(QStringLiteral("the earlier results are kept")))
            << said.first().toStdString();
        EXPECT_TRUE(driver.WaitingUnderBox.isEmpty()) << driver.WaitingUnderBox.join('\n').toStdString();
        const QStringList added = logLines().mid(logged.size());
        ASSERT_EQ(added.size(), 1) << added.join('\n').toStdString();
        EXPECT_TRUE(added.first().contains(QLatin1String(c.Told))) << added.first().toStdString();
        const QStringList differences = Differences(before, FolderBytes(dataPath));
        EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
        EXPECT_EQ(FileContent(CurrentLogger().RecIniFileName()), settings);
        EXPECT_EQ(ReconversionCounter(), 1);
        EXPECT_TRUE(form->isEnabled());
    }
}

// File > Reconvert Data > Previous refused (a range beyond the earlier
// dump): the measurement's .MIT keeps its bytes with the rest of the data
// folder, since the earlier dump's report goes in with the run; one box
// says the earlier results are kept, and no report is shown.
TEST_F(ReconversionCommandsTest, ARefusedPreviousKeepsTheMeasurementsReport)
{
    Serve();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    RetrievalTiming().AfterConversionMs = 0;
    ModalDriver driver;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << driver.Seen.join('\n').toStdString();
    const QString dataPath = MainFormState().DataPath;
    const QString measurement = dataPath + QStringLiteral("1") + CurrentLogger().RecorderName;
    const QString earlier = dataPath + QStringLiteral("1#1") + CurrentLogger().RecorderName;
    ASSERT_TRUE(QFileInfo(measurement + QStringLiteral(".MIT")).isFile()) << driver.Seen.join('\n').toStdString();
    ASSERT_TRUE(QFile::copy(measurement + QStringLiteral(".DAD"), earlier + QStringLiteral(".DAD")));
    {
        QFile report(earlier + QStringLiteral(".MIT"));
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("the earlier dump's report");
    }
    driver.Fill = [](QDialog& ADialog) {
        if (auto* select = qobject_cast<TSelectPreviousDatForm*>(&ADialog))
            select->accept();
    };
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 500;
    ConvertToMeasurement() = 600;
    const std::map<QString, QByteArray> before = FolderBytes(dataPath);
    const QByteArray mit = FileContent(measurement + QStringLiteral(".MIT"));
    const QStringList shownBefore = ShownFiles(form);
    const qsizetype seen = driver.Seen.size();

    Run(form, QStringLiteral("ExportData1"), QStringLiteral("Previous16"));
    const QStringList boxes = driver.Seen.mid(seen).filter(QStringLiteral("Reconvert Data: "));
    ASSERT_EQ(boxes.size(), 1) << driver.Seen.mid(seen).join('\n').toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("lies beyond the dump")) &&
                boxes.first().contains(QStringLiteral("the earlier results are kept")))
        << boxes.first().toStdString();
    EXPECT_EQ(FileContent(measurement + QStringLiteral(".MIT")), mit);
    const QStringList differences = Differences(before, FolderBytes(dataPath));
    EXPECT_TRUE(differences.isEmpty()) << differences.join('\n').toStdString();
    EXPECT_EQ(ShownFiles(form), shownBefore);
    EXPECT_TRUE(form->isEnabled());
}

}  // namespace

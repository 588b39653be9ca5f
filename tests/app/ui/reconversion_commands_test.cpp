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
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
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
        gendump::TGenDumpSpec spec;
        spec.Type = TavikTarvoNr;
        spec.Version = 21;
        spec.Serial = 1234;
        spec.SequenceNumber = 1;
        spec.SubTypeIndex = 1;
        spec.Start = EncodeDateTime(2026, 11, 2, 8, 0, 0, 0);
        for (int k = 0; k < 40; ++k)
            spec.Records.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1500 + 3 * k),
                                                                 static_cast<uint16_t>(1501 + 3 * k)));
        const recsim::RecorderConfig config = MeasuringWithDump(spec);
        ServeOnPty(config, 0);
    }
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

}  // namespace

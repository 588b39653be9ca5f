// The user's main road through the main window, against the simulated
// recorder on a pseudo-terminal: the program is started as main() starts it,
// its serial port is the one of its per-type settings file, and every step
// goes through the menu: Recorder > Connect, Retrieve Data, the reports and
// the chart, File > Open and the recent lists.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "recorder_workflows/ui/connect_window.h"
#include "gen_dump_lib.h"
#include "link/data_retrieval.h"
#include "recorder_sim.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "test_support.h"

namespace {

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

class MainFormRoadTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }

    // A recorder of the type, asleep on the cable, measuring since its
    // start and not yet connected, with AMemory bytes of data.
    static recsim::RecorderConfig Measuring(TLoggerType type, int memoryBytes)
    {
        recsim::RecorderConfig c;
        c.type = type;
        c.initialMode = recsim::RecorderMode::Asleep;
        c.pacing = false;
        c.serial = 1234;
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        image[45 - 1] = 0;  // measuring, not yet connected
        image[47 - 1] = 7;  // run status: measuring
        c.image = image;
        c.fixImageCrc = true;
        QByteArray ram(LoggerTypeTable[type].MaxRam, '\0');
        ram[48 - 1] = static_cast<char>(memoryBytes & 0xFF);  // memory pointer E, P, A
        ram[49 - 1] = static_cast<char>((memoryBytes >> 8) & 0xFF);
        ram[50 - 1] = static_cast<char>((memoryBytes >> 16) & 0xFF);
        c.ram = ram;
        return c;
    }

    // The recorder on its pty, and the program's settings pointing at it:
    // the type in the per-user settings, the port in the type's settings
    // file, as the user sets them.
    void Serve(const recsim::RecorderConfig& config, int autoDataRetrieve = 2)
    {
        ASSERT_NO_FATAL_FAILURE(ServeOnPty(config, autoDataRetrieve));
        QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        s.setValue(QStringLiteral("Recorder/Nr"), config.type + 1);
        s.sync();
    }

    QString EventLogText() const { return ReadText(EventLog::LogFileName()); }
};

TEST_F(MainFormRoadTest, ConnectThroughTheMenuBringsTheWindowUpToDate)
{
    Serve(Measuring(TavikTarvoNr, 512));
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(CurrentLogger().TypeNr(), TavikTarvoNr);
    EXPECT_EQ(ComPortNumber(), sim->slavePath());

    BoxAnswerer boxes;
    // Not now: the data stays in the recorder.
    boxes.Policy = [](const BoxAnswerer::Box& b) {
        return b.Text == QLatin1String("Retrieve recorder data?") ? QMessageBox::No : QMessageBox::NoButton;
    };
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));

    const QString name = QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + QStringLiteral("1234");
    ASSERT_TRUE(RecorderConnected()) << boxes.All().toStdString();
    EXPECT_EQ(CurrentLogger().RecorderName, name);
    EXPECT_TRUE(EventLogText().contains(QStringLiteral("Connected to recorder (") + name +
                                        QStringLiteral(") Mode: measurement")))
        << EventLogText().toStdString();
    EXPECT_TRUE(boxes.SawText(QStringLiteral("Retrieve recorder data?"))) << boxes.All().toStdString();
    EXPECT_EQ(sim->commandCount(7), 0);  // nothing downloaded

    // The recorder's files in its own folder below the type's, and the
    // window's current recorder and measurement there.
    const QString dataPath = TypePath() + QLatin1Char('/') + name + QLatin1Char('/');
    const QString rid = dataPath + name + QStringLiteral(".RID");
    EXPECT_EQ(MainFormState().RecorderFileName, rid);
    EXPECT_EQ(MainFormState().DataFileName, dataPath + QStringLiteral("1") + name + QStringLiteral(".MID"));
    EXPECT_EQ(form->DataPath(), dataPath);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Orbanel 2.03 - ") + CurrentLogger().LoggerTypeName() +
                                       QStringLiteral(" - ") + name + QStringLiteral(" - ") + dataPath);

    // The recorder information and calibration reports are open.
    const QStringList shown = ShownFiles(form, true);
    EXPECT_TRUE(shown.contains(name + QStringLiteral(".RIT:Text"))) << shown.join(' ').toStdString();
    EXPECT_TRUE(shown.contains(name + QStringLiteral(".RCI:Text"))) << shown.join(' ').toStdString();

    // First in the recent recorders, kept in the type's settings file; the
    // type and the open commands wait for the disconnect.
    QAction* lf1 = form->Action(QStringLiteral("LF1"));
    EXPECT_TRUE(lf1->isVisible());
    EXPECT_TRUE(lf1->isEnabled());
    EXPECT_EQ(lf1->text(), QStringLiteral("&1 ") + rid);
    EXPECT_FALSE(form->Action(QStringLiteral("LF2"))->isVisible());
    EXPECT_TRUE(ReadText(TypeIniFilePath(home, TavikTarvoNr)).contains(QStringLiteral("LastRecorder1=") + rid));
    EXPECT_FALSE(form->Action(QStringLiteral("NewType1"))->isEnabled());
    EXPECT_FALSE(form->Action(QStringLiteral("RID1"))->isEnabled());
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    EXPECT_TRUE(form->Action(QStringLiteral("RetrieveData1"))->isEnabled());
}

TEST_F(MainFormRoadTest, ARefusedConnectIsAMessageAndTheWindowStaysUsable)
{
    recsim::RecorderConfig config = Measuring(TavikTarvoNr, 512);
    // The recorder wakes but refuses to say who it is.
    config.faults.push_back(recsim::Fault{recsim::FaultKind::Refuse, 10, recsim::Always, -1});
    Serve(config);
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const QString before = form->windowTitle();

    BoxAnswerer boxes;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    EXPECT_FALSE(RecorderConnected());
    // The link's own box, once, says what went wrong.
    ASSERT_EQ(boxes.Seen.size(), 1) << boxes.All().toStdString();
    EXPECT_EQ(boxes.Seen[0].Title, QStringLiteral("Communication Fault!"));
    EXPECT_EQ(form->windowTitle(), before);
    EXPECT_FALSE(form->Action(QStringLiteral("LF1"))->isVisible());
    EXPECT_TRUE(form->Action(QStringLiteral("Connect1"))->isEnabled());
    EXPECT_TRUE(form->Action(QStringLiteral("NewType1"))->isEnabled());
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    EXPECT_FALSE(form->Action(QStringLiteral("RetrieveData1"))->isEnabled());
    EXPECT_FALSE(EventLogText().contains(QStringLiteral("Connected to recorder")));
}

// A recorder of each family the program serves, with data to retrieve:
// records laid out by the recorder's own memory rules.
struct RetrieveCase {
    const char* label;
    TLoggerType type;
    uint8_t version;
    uint8_t subType;  // this program serves the temperature-only tag of type 2
    std::vector<gendump::TGenRecord> records;
};

// Recorder 1234 at its first sequence, started 2 November 2026 08:00.
gendump::TGenDumpSpec DumpSpec(TLoggerType type, uint8_t version, uint8_t subType,
                               const std::vector<gendump::TGenRecord>& records)
{
    gendump::TGenDumpSpec spec;
    spec.Type = type;
    spec.Version = version;
    spec.Serial = 1234;
    spec.SequenceNumber = 1;
    spec.SubTypeIndex = subType;
    spec.Start = EncodeDateTime(2026, 11, 2, 8, 0, 0, 0);
    spec.Records = records;
    return spec;
}

class MainFormRetrieveTest : public MainFormRoadTest, public ::testing::WithParamInterface<RetrieveCase> {
protected:
    // The recorder measuring since its start, not yet connected, its memory
    // holding the case's records.
    recsim::RecorderConfig Recorder(const RetrieveCase& c)
    {
        const recsim::RecorderConfig config = MeasuringWithDump(DumpSpec(c.type, c.version, c.subType, c.records));
        memory = config.memory;
        return config;
    }
    QByteArray memory;
};

QByteArray DumpValues(const QString& path)
{
    QByteArray values;
    for (const QString& line : ReadText(path).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            values.append(static_cast<char>(line.trimmed().toInt()));
    return values;
}

TEST_P(MainFormRetrieveTest, ConnectRetrievesAndTheMenuRetrievesAgainLosingNothing)
{
    const RetrieveCase& c = GetParam();
    Serve(Recorder(c));
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(CurrentLogger().TypeNr(), c.type);
    RetrievalTiming().AfterConversionMs = 0;  // the "Finished" notice need not stay up

    BoxAnswerer boxes;
    // Yes to the automatic retrieval of a connect.
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << boxes.All().toStdString();
    EXPECT_TRUE(boxes.SawText(QStringLiteral("Retrieve recorder data?"))) << boxes.All().toStdString();

    const QString name = CurrentLogger().RecorderName;
    const QString dataPath = MainFormState().DataPath;
    const QString measurement = QStringLiteral("1") + name;
    const QString mid = dataPath + measurement + QStringLiteral(".MID");
    EXPECT_EQ(MainFormState().DataFileName, mid);
    const int n = static_cast<int>(memory.size());
    EXPECT_TRUE(EventLogText().contains(QStringLiteral("Recorder data retrieved: %1 of %1 bytes").arg(n)))
        << EventLogText().toStdString() << boxes.All().toStdString();
    // The dump is the recorder's memory; the data was converted.
    EXPECT_EQ(DumpValues(dataPath + measurement + QStringLiteral(".DAD")), memory);
    EXPECT_TRUE(QFileInfo(dataPath + measurement + QStringLiteral(".DAT")).isFile()) << boxes.All().toStdString();

    // The measurement's files copied into the sequence's conversion folder.
    const QString conv = dataPath + QStringLiteral("1/");
    for (const char* ext : {".DAT", ".CIT", ".DAD", ".MID"})
        EXPECT_TRUE(QFileInfo(conv + QStringLiteral("0-") + measurement + QLatin1String(ext)).isFile()) << ext;
    EXPECT_EQ(ReadText(conv + QStringLiteral("0-") + measurement + QStringLiteral(".DAT")),
              ReadText(dataPath + measurement + QStringLiteral(".DAT")));

    // The reports and the chart of the data are open; the measurement is
    // first in the recent list.
    const QStringList shown = ShownFiles(form, true);
    for (const QString& f : {measurement + QStringLiteral(".MIT:Text"), measurement + QStringLiteral(".CIT:Text"),
                             measurement + QStringLiteral(".DAT:Chart")})
        EXPECT_TRUE(shown.contains(f)) << f.toStdString() << " in " << shown.join(' ').toStdString();
    EXPECT_EQ(form->Action(QStringLiteral("LM1"))->text(), QStringLiteral("&1 ") + mid);
    EXPECT_TRUE(form->Action(QStringLiteral("LM1"))->isVisible());

    // Recorder > Retrieve Data once more: asked first, then the earlier dump
    // and group are kept under numbered names.
    boxes.Seen.clear();
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveData1"));
    EXPECT_TRUE(boxes.SawText(QStringLiteral("Data is already retrieved"))) << boxes.All().toStdString();
    EXPECT_EQ(EventLogText().count(QStringLiteral("Recorder data retrieved: %1 of %1 bytes").arg(n)), 2);
    EXPECT_EQ(DumpValues(dataPath + QStringLiteral("1#") + measurement + QStringLiteral(".DAD")), memory);
    EXPECT_EQ(DumpValues(dataPath + measurement + QStringLiteral(".DAD")), memory);
    EXPECT_TRUE(QFileInfo(conv + QStringLiteral("1-0-") + measurement + QStringLiteral(".DAT")).isFile());
    EXPECT_TRUE(QFileInfo(conv + QStringLiteral("0-") + measurement + QStringLiteral(".DAT")).isFile());
    EXPECT_TRUE(form->isEnabled());
}

std::vector<gendump::TGenRecord> TemperatureRecords()
{
    std::vector<gendump::TGenRecord> r;
    for (int k = 0; k < 40; ++k)
        r.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(1500 + 3 * k), static_cast<uint16_t>(1501 + 3 * k)));
    return r;
}

std::vector<gendump::TGenRecord> HeartRecords()
{
    std::vector<gendump::TGenRecord> r;
    for (int k = 0; k < 40; ++k)
        r.push_back(gendump::TGenRecord::Heart(static_cast<uint16_t>(1800 + k), static_cast<uint16_t>(60 + k % 30), 2));
    return r;
}

// The user chose another type than the recorder's: the connect switches the
// program to the recorder's type, and every file of the recorder, the
// retrieved dump included, lies in the folder of that type.
TEST_F(MainFormRoadTest, ARecorderOfAnotherTypeKeepsAllItsFilesInItsTypesFolder)
{
    const recsim::RecorderConfig config = MeasuringWithDump(DumpSpec(TavikKestoHrtNr, 32, 0, HeartRecords()));
    ServeOnPty(config, 2, TavikQuelpNr);
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    s.setValue(QStringLiteral("Recorder/Nr"), TavikQuelpNr + 1);
    s.sync();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(CurrentLogger().TypeNr(), TavikQuelpNr);
    RetrievalTiming().AfterConversionMs = 0;

    BoxAnswerer boxes;
    boxes.Policy = [](const BoxAnswerer::Box& b) {
        return b.Text == QLatin1String("Retrieve recorder data?") ? QMessageBox::No : QMessageBox::NoButton;
    };
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << boxes.All().toStdString();
    ASSERT_EQ(CurrentLogger().TypeNr(), TavikKestoHrtNr);

    const QString name = CurrentLogger().RecorderName;
    ASSERT_FALSE(name.isEmpty());
    const QString typeFolder = home + QStringLiteral("/Tavik Kesto-HRT");
    const QString dataPath = typeFolder + QLatin1Char('/') + name + QLatin1Char('/');
    const QString rid = dataPath + name + QStringLiteral(".RID");
    EXPECT_EQ(TypePath(), typeFolder);
    EXPECT_EQ(form->DataPath(), dataPath);
    EXPECT_EQ(MainFormState().RecorderFileName, rid);
    EXPECT_EQ(MainFormState().DataFileName, dataPath + QStringLiteral("1") + name + QStringLiteral(".MID"));
    for (const QString& file : {name + QStringLiteral(".RID"), name + QStringLiteral(".RIT"),
                                name + QStringLiteral(".RCI"), QStringLiteral("1") + name + QStringLiteral(".MED"),
                                QStringLiteral("1") + name + QStringLiteral(".MID")})
        EXPECT_TRUE(QFileInfo(dataPath + file).isFile()) << file.toStdString();
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" - ") + dataPath)) << form->windowTitle().toStdString();
    // The recent recorders and the settings file are the new type's.
    EXPECT_EQ(form->Action(QStringLiteral("LF1"))->text(), QStringLiteral("&1 ") + rid);
    EXPECT_TRUE(ReadText(TypeIniFilePath(home, TavikKestoHrtNr)).contains(QStringLiteral("LastRecorder1=") + rid));

    // Retrieved later through the menu: the dump lies beside the rest.
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveData1"));
    EXPECT_EQ(DumpValues(dataPath + QStringLiteral("1") + name + QStringLiteral(".DAD")), config.memory)
        << boxes.All().toStdString();
    // Nothing of the recorder's went to the type chosen before.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Tavik Quelp/") + name));
}

// The measurement image the connect could not write (a folder has its
// name): the connect's closing box names it instead of saying the
// connection is OK, and the automatic retrieval keeps the data without
// converting it, saying once that a new connect is needed first; no box
// follows for each file the conversion did not make.
TEST_F(MainFormRoadTest, AnImageNotWrittenIsToldOnceAndTheRetrievedDataIsKept)
{
    const recsim::RecorderConfig config = MeasuringWithDump(DumpSpec(TavikTarvoNr, 21, 1, TemperatureRecords()));
    Serve(config);
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(CurrentLogger().TypeNr(), TavikTarvoNr);
    RetrievalTiming().AfterConversionMs = 0;
    const QString dataPath = TypePath() + QStringLiteral("/M1234/");
    const QString mid = dataPath + QStringLiteral("1M1234.MID");
    ASSERT_TRUE(QDir().mkpath(mid));

    BoxAnswerer boxes;  // yes to the automatic retrieval
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << boxes.All().toStdString();
    ASSERT_EQ(MainFormState().DataPath, dataPath);
    QStringList titles;
    int notConverted = 0;
    for (const BoxAnswerer::Box& b : boxes.Seen) {
        titles << b.Title;
        if (b.Text.contains(QStringLiteral("could not be converted")))
            ++notConverted;
    }
    EXPECT_FALSE(titles.contains(QStringLiteral("Connection OK"))) << boxes.All().toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Connection made, files not written"))) << boxes.All().toStdString();
    EXPECT_TRUE(boxes.SawText(QDir::toNativeSeparators(mid) + QStringLiteral(": "))) << boxes.All().toStdString();
    EXPECT_EQ(notConverted, 1) << boxes.All().toStdString();
    EXPECT_TRUE(boxes.SawText(QStringLiteral("The retrieved data is kept in ") + dataPath + QStringLiteral("1M1234.DAD")))
        << boxes.All().toStdString();
    EXPECT_TRUE(boxes.SawText(
        QStringLiteral("Connect to the recorder again first, so that its register images are written; then it can be "
                       "converted again.")))
        << boxes.All().toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("File not found"))) << boxes.All().toStdString();
    EXPECT_EQ(DumpValues(dataPath + QStringLiteral("1M1234.DAD")), config.memory);
    EXPECT_FALSE(QFileInfo::exists(dataPath + QStringLiteral("1M1234.DAT")));
    EXPECT_TRUE(QFileInfo(mid).isDir());
}

// The recorder's reports the connect could not write (folders have their
// names): the closing box names them, and it is the one box; no "does not
// exist" follows for the reports the connect would then open.
TEST_F(MainFormRoadTest, ReportsNotWrittenByAConnectAreToldInItsOneBox)
{
    Serve(Measuring(TavikTarvoNr, 512), 1);  // no retrieval after the connect
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(CurrentLogger().TypeNr(), TavikTarvoNr);
    const QString name = QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + QStringLiteral("1234");
    const QString dataPath = TypePath() + QLatin1Char('/') + name + QLatin1Char('/');
    const QString rit = dataPath + name + QStringLiteral(".RIT");
    const QString rci = dataPath + name + QStringLiteral(".RCI");
    ASSERT_TRUE(QDir().mkpath(rit));
    ASSERT_TRUE(QDir().mkpath(rci));

    BoxAnswerer boxes;
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
    ASSERT_TRUE(RecorderConnected()) << boxes.All().toStdString();
    ASSERT_EQ(boxes.Seen.size(), 1) << boxes.All().toStdString();
    EXPECT_EQ(boxes.Seen[0].Title, QStringLiteral("Connection made, files not written"));
    for (const QString& file : {rit, rci})
        EXPECT_TRUE(boxes.SawText(QDir::toNativeSeparators(file) + QStringLiteral(": "))) << boxes.All().toStdString();
    EXPECT_FALSE(boxes.SawText(QStringLiteral("does not exist"))) << boxes.All().toStdString();
    EXPECT_TRUE(QFileInfo(rit).isDir());
    EXPECT_TRUE(QFileInfo(rci).isDir());
}

INSTANTIATE_TEST_SUITE_P(Families, MainFormRetrieveTest,
                         ::testing::Values(RetrieveCase{"Temperature", TavikTarvoNr, 21, 1, TemperatureRecords()},
                                           RetrieveCase{"HeartRate", TavikKestoHrtNr, 32, 0, HeartRecords()}),
                         [](const ::testing::TestParamInfo<RetrieveCase>& i) { return std::string(i.param.label); });

}  // namespace

// The satellite tag's commands from the running program's menus: Recorder >
// Retrieve Section against the simulated tag (each section's data set as
// worked out by hand from the bytes put into the tag), File > Import Argos
// data and the BootLoader's question.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "link/link_test_support.h"
#include "main_form_test_support.h"
#include "modal_steps.h"
#include "program_road_test_support.h"
#include "recorded_boxes.h"
#include "satellite/argos_import.h"
#include "satellite/pthverix_buffers.h"
#include "satellite/tag_user_values.h"
#include "tag_values_steps.h"
#include "test_support.h"

namespace {

ModalSteps::TStep TypeTag(const QString& AId)
{
    return TypeText(QStringLiteral("Argos data"), QStringLiteral("Please type in tag ID"), AId);
}

QByteArray Hex(const char* AText) { return QByteArray::fromHex(AText); }

// An export of one light message for program number 123456 and platform ID
// 1A2B3C4D (its frame check worked out apart), after a header line.
void WriteLightExport(const QString& AFile)
{
    QStringList f(63, QStringLiteral("x"));
    f[0] = QStringLiteral("123456");
    f[4] = QStringLiteral("2014-03-05 09:00:00");
    f[5] = QStringLiteral("SR");
    f[6] = QStringLiteral("N");
    f[32] = QStringLiteral("1E");
    f[33] = QStringLiteral("C5");
    const QStringList bytes = QStringList{"71", "FF", "9C", "02"} + QStringList(25, QStringLiteral("00"));
    for (int i = 0; i < 29; ++i)
        f[34 + i] = bytes[i];
    WriteTextFileLines(AFile, {QStringLiteral("header"), f.join(QLatin1Char(';'))});
}

class SatelliteCommandsTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    void TearDown() override
    {
        DisconnectLinkForTest();
        SetMessageBoxPresenter(nullptr);
        ProgramRoadTest::TearDown();
    }
    TMainForm* StartTag()
    {
        TMainForm* form = Start();
        if (!form)
            return nullptr;
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(PTHverixNr);
        form->ApplyTypeMenuRules(TTypeRuleMoment::NewTypeCommand);
        SetMessageBoxPresenter(&boxes);
        dir = MakeTempDir(QStringLiteral("data")) + QLatin1Char('/');
        MainFormState().DataPath = dir;
        MainFormState().DataFileName = dir + QStringLiteral("1Z1234");
        return form;
    }
    // Runs a menu item until every modal step was taken (AAllSteps false:
    // the last one is a guard against dialogs that must not come).
    void RunWith(TMainForm* form, const QString& menu, const QString& item, std::deque<ModalSteps::TStep> steps,
                 bool AAllSteps = true)
    {
        ModalSteps driver(std::move(steps));
        Run(form, menu, item);
        EXPECT_EQ(driver.Done(), AAllSteps) << item.toStdString();
    }
    // The program with the simulated tag connected, its sections filled by
    // AFill and their sizes taken from ARam (the tag's RAM from byte 0).
    TMainForm* StartTagOnSim(const std::function<void(recsim::RecorderState&)>& AFill, const QByteArray& ARam)
    {
        recsim::RecorderConfig c;
        c.type = PTHverixNr;
        c.initialMode = recsim::RecorderMode::PcMode;
        c.pacing = false;
        sim = std::make_unique<recsim::RecorderSim>(c);
        EXPECT_TRUE(sim->start());
        sim->editState(AFill);
        TMainForm* form = StartTag();
        if (!form)
            return nullptr;
        ResetLinkForTest(PTHverixNr);
        ComPortNumber() = sim->slavePath();
        EXPECT_TRUE(ConnectLinkForTest(PTHverixNr));
        RecorderConnected() = true;
        PtHverixSectionSizes().TakeFromRam(reinterpret_cast<const uint8_t*>(ARam.constData()),
                                           static_cast<int>(ARam.size()));
        return form;
    }
    TRecordedBoxes boxes;
    QString dir;
};

struct TRow {
    double Offset;  // seconds after the first row
    std::vector<std::optional<double>> Values;
};

void ExpectFile(const QString& APath, const std::vector<TRow>& ARows)
{
    SCOPED_TRACE(APath.toStdString());
    std::unique_ptr<TData> d = TData::CreateFromFile(APath);
    ASSERT_EQ(d->DataCount2(), static_cast<int>(ARows.size()));
    for (size_t i = 0; i < ARows.size(); ++i) {
        const int r = static_cast<int>(i);
        EXPECT_NEAR((d->ReadDate(r) - d->ReadDate(0)) * 86400, ARows[i].Offset, 0.5) << "row " << i;
        for (size_t s = 0; s < ARows[i].Values.size(); ++s) {
            const auto& v = ARows[i].Values[s];
            EXPECT_EQ(d->IsNull(static_cast<int>(s), r), !v.has_value()) << "row " << i << " series " << s;
            if (v) {
                EXPECT_NEAR(d->ReadMeas(static_cast<int>(s), r), *v, 1e-6) << "row " << i << " series " << s;
            }
        }
    }
}

TEST_F(SatelliteCommandsTest, RetrieveSectionsFromTheMenu)
{
    // Bulk: time word 2 s, temperatures 230 and 30, six more of 0.
    const QByteArray bulk = Hex("10000000E63C00000000000000");
    // Convert: (depth 110, temp 230, light 140), (10, 30, 100), all ones.
    const QByteArray convert = Hex("6E30C7A8000F64FFFFFF0F");
    const QByteArray tilt = Hex("100E0000341201000200FFFF");
    // Light: type 2 at 2014-03-05 10:20:30, step code 0, light 0 = 0x12.
    const QByteArray light = Hex("72FF9C022001") + QByteArray(23, '\0');
    // Statistics: a histogram record, D1 = 1 and T1 = 1.
    const QByteArray stats = Hex("74FF9C0201000000000002") + QByteArray(18, '\0');
    QByteArray log;
    for (int i = 0; i < 300; ++i)
        log.append(static_cast<char>(i * 3));
    // The tag's RAM as its file gives it: 2 log records, the section sizes.
    QByteArray ram(64, '\0');
    ram[38] = 2;
    ram[44] = static_cast<char>(convert.size());
    ram[48] = static_cast<char>(tilt.size());
    ram[52] = static_cast<char>(bulk.size());
    ram[56] = static_cast<char>(stats.size());
    ram[60] = static_cast<char>(light.size());
    TMainForm* form = StartTagOnSim(
        [&](recsim::RecorderState& s) {
            s.bulkSection = bulk;
            s.convertSection = convert;
            s.testSurfaceSection = tilt;
            s.lightSection = light;
            s.statisticsSection = stats;
            s.logSection = log;
        },
        ram);
    ASSERT_NE(form, nullptr);

    const QString base = dir + QStringLiteral("1Z1234");
    for (const char* item : {"RetrieveBulkSection", "RetrieveConvertSection", "RetrieveCTiltSection",
                             "RetrieveLightSection", "RetrieveStatisticsSection", "RetrieveLogSection1"})
        Run(form, QStringLiteral("Recorder1"), QString::fromLatin1(item));
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('\n').toStdString();

    std::vector<TRow> but = {{0, {20.0, {}}}, {120, {0.0, {}}}};
    for (int i = 2; i < 8; ++i)
        but.push_back({120.0 * i, {-3.0, {}}});
    ExpectFile(base + QStringLiteral(".BUT"), but);
    ExpectFile(base + QStringLiteral(".COT"), {{0, {20.0, 100.0, 2.0}}, {20, {0.0, 0.0, 0.0}}, {40, {48.1, 2037.0, 7.75}}});
    ExpectFile(base + QStringLiteral(".COT.DAB"),
               {{0, {230.0, 110.0, 140.0}}, {20, {30.0, 10.0, 100.0}}, {40, {511.0, 2047.0, 255.0}}});
    ExpectFile(base + QStringLiteral(".CTT"), {{0, {4660.0, 1.0, 2.0, 65535.0}}});
    std::vector<TRow> lit = {{0, {2.0, -3.0, -10.0, -10.0, {}, 18.0}}};
    for (int i = 1; i < 20; ++i)
        lit.push_back({80.0 * i, {2.0, {}, {}, {}, {}, 0.0}});
    ExpectFile(base + QStringLiteral(".LIT"), lit);
    ExpectFile(base + QStringLiteral(".STT"), {});
    ExpectFile(base + QStringLiteral(".STB"), {{0, {1.0, 0, 0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 0, 0}},
                                               {21600, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}});
    QByteArray dump;
    ASSERT_TRUE(ReadByteListFile(base + QStringLiteral(".LOG.DAD"), dump));
    EXPECT_EQ(dump, log.left(72));
    // Each data set is shown as it is written.
    const QStringList shown = ShownFiles(form);
    for (const char* name : {"1Z1234.BUT", "1Z1234.COT", "1Z1234.COT.DAB", "1Z1234.CTT", "1Z1234.LIT", "1Z1234.STT",
                             "1Z1234.STB"})
        EXPECT_TRUE(shown.contains(QLatin1String(name))) << name << " in " << shown.join(' ').toStdString();

    // "Retrieve Light Section 1024" asks for 1024 bytes; the table keeps 29.
    sim->clearLog();
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveLightSection1024"));
    QByteArray again;
    ASSERT_TRUE(ReadByteListFile(base + QStringLiteral(".LIT.DAD"), again));
    EXPECT_EQ(again.size(), 1024);
    EXPECT_EQ(again.left(29), light);
    EXPECT_EQ(PtHverixSectionSizes().Light(), 29u);
    // The earlier light files are kept in the sequence's folder.
    EXPECT_TRUE(QFileInfo::exists(dir + QString::number(CurrentLogger().SequenceNumber()) + QStringLiteral("/1-1Z1234.LIT")))
        << QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// A statistics record from the menu (the record above holds histograms
// only), and the "1024" items asking the tag for their fixed sizes.
TEST_F(SatelliteCommandsTest, StatisticsAndFixedSizeItemsFromTheMenu)
{
    // Type 3 at 2014-03-05 10:20:30; Dmin 110 (bits 32-42), DminTmin 230
    // (bits 43-51: 6 << 3 in byte 5, 7 in byte 6), D3Tmax 511 (bits 206-214:
    // 0xC0 in byte 25, 0x7F in byte 26); every other field 0.
    const QByteArray stats = Hex("73FF9C026E3007") + QByteArray(18, '\0') + Hex("C07F0000");
    ASSERT_EQ(stats.size(), 29);
    QByteArray ram(64, '\0');
    ram[52] = 29;
    ram[56] = 29;
    ram[44] = 11;
    TMainForm* form = StartTagOnSim([&](recsim::RecorderState& s) { s.statisticsSection = stats; }, ram);
    ASSERT_NE(form, nullptr);

    const QString base = dir + QStringLiteral("1Z1234");
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveStatisticsSection"));
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('\n').toStdString();
    // Depths raw - 10, temperatures raw / 10 - 3, in record order.
    std::vector<std::optional<double>> row = {100.0, 20.0};
    for (int f = 2; f < 19; ++f)
        row.push_back(f == 3 || f == 4 || f == 10 || f == 13 || f == 16 ? -10.0 : -3.0);
    row[18] = 48.1;
    ExpectFile(base + QStringLiteral(".STT"), {{0, row}});
    ExpectFile(base + QStringLiteral(".STB"), {});
    EXPECT_TRUE(ShownFiles(form).contains(QStringLiteral("1Z1234.STT")));

    struct {
        const char* Item;
        const char* Dump;
        int Size;
    } const fixed[] = {{"RetrieveBulkSection1024", ".BUT.DAD", 10240},
                       {"RetrieveConvertSection1024", ".COT.DAD", 40960},
                       {"RetrieveStatisticsSection1024", ".STT.DAD", 1024}};
    for (const auto& f : fixed) {
        SCOPED_TRACE(f.Item);
        Run(form, QStringLiteral("Recorder1"), QString::fromLatin1(f.Item));
        QByteArray dump;
        ASSERT_TRUE(ReadByteListFile(base + QString::fromLatin1(f.Dump), dump));
        EXPECT_EQ(dump.size(), f.Size);
    }
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('\n').toStdString();
    // The table's own sizes are back.
    EXPECT_EQ(PtHverixSectionSizes().Bulk(), 29u);
    EXPECT_EQ(PtHverixSectionSizes().Convert(), 11u);
    EXPECT_EQ(PtHverixSectionSizes().Statistics(), 29u);
}

// Without the Argos identifiers the import asks for them. Cancel: nothing
// stored, the import does not start; answered: a wrong entry is named and
// the dialog stays, the corrected ones are stored and the import runs.
TEST_F(SatelliteCommandsTest, ImportArgosAsksForItsIdentifiers)
{
    using V = TTagUserValue;
    TMainForm* form = StartTag();
    ASSERT_NE(form, nullptr);
    SetTagUserValueText(V::ArgosProgramNumber, QStringLiteral("654321"));
    SetTagUserValueText(V::ArgosPlatformId, QStringLiteral("1A2B3C4G"));
    QStringList further;
    RunWith(form, QStringLiteral("File1"), QStringLiteral("ImportArgosdata1"),
            {CancelTagValues({V::ArgosPlatformId}, {QStringLiteral("1A2B3C4G")}), NoFurtherDialog(&further)}, false);
    EXPECT_EQ(further, QStringList{});
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('\n').toStdString();
    EXPECT_EQ(ArgosProgramNumber(), QStringLiteral("654321"));
    EXPECT_EQ(ArgosPlatformId(), QStringLiteral("1A2B3C4G"));
    EXPECT_FALSE(QFileInfo::exists(PtHverixFolder()));

    SetTagUserValueText(V::ArgosProgramNumber, QString());
    SetTagUserValueText(V::ArgosPlatformId, QString());
    const QString file = dir + QStringLiteral("ArgosData_2014.csv");
    WriteLightExport(file);
    const std::vector<V> ids = {V::ArgosProgramNumber, V::ArgosPlatformId};
    RunWith(form, QStringLiteral("File1"), QStringLiteral("ImportArgosdata1"),
            {AnswerTagValues(ids, {QStringLiteral("12345"), QStringLiteral("1A2B3C4D")}, true),
             AnswerTagValues(ids, {QStringLiteral("123456"), QStringLiteral(" 1A2B3C4D ")}),
             TypeTag(QStringLiteral("t1")), ChooseFiles({file})});
    EXPECT_EQ(boxes.Shown, QStringList{QStringLiteral(
                               "Argos data|Argos program number: \"12345\" is not valid (six decimal digits).")});
    EXPECT_EQ(ArgosProgramNumber(), QStringLiteral("123456"));
    EXPECT_EQ(ArgosPlatformId(), QStringLiteral("1A2B3C4D"));
    // The one sunrise message gives 20 light rows.
    const QString lit = PtHverixFolder() + QStringLiteral("/T1/T1_123456_LID.LIT");
    ASSERT_TRUE(QFileInfo::exists(lit));
    EXPECT_EQ(TData::CreateFromFile(lit)->DataCount2(), 20);
    // Set now: not asked again.
    RunWith(form, QStringLiteral("File1"), QStringLiteral("ImportArgosdata1"),
            {TypeTag(QStringLiteral("t2")), ChooseFiles({file})});
    EXPECT_TRUE(QFileInfo::exists(PtHverixFolder() + QStringLiteral("/T2/T2_123456_LID.LIT")));
    SetTagUserValueText(V::ArgosProgramNumber, QString());
    SetTagUserValueText(V::ArgosPlatformId, QString());
}

TEST_F(SatelliteCommandsTest, ImportArgosDataFromTheMenu)
{
    TMainForm* form = StartTag();
    ASSERT_NE(form, nullptr);
    SetArgosProgramNumber(QStringLiteral("123456"));
    SetArgosPlatformId(QStringLiteral("1A2B3C4D"));
    const QString file = dir + QStringLiteral("ArgosData_2014.csv");
    WriteLightExport(file);

    boxes.Shown.clear();
    RunWith(form, QStringLiteral("File1"), QStringLiteral("ImportArgosdata1"), {TypeTag(QStringLiteral("../x"))});
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].contains(QStringLiteral("not a valid tag ID"))) << boxes.Shown[0].toStdString();
    EXPECT_FALSE(ArgosImportMode());

    boxes.Shown.clear();
    RunWith(form, QStringLiteral("File1"), QStringLiteral("ImportArgosdata1"),
            {TypeTag(QStringLiteral("t1")), ChooseFiles({file})});
    EXPECT_TRUE(boxes.Shown.isEmpty()) << boxes.Shown.join('\n').toStdString();
    EXPECT_FALSE(ArgosImportMode());
    const QString base = PtHverixFolder() + QStringLiteral("/T1/T1_123456");
    // 20 light rows from the one sunrise message; no statistics.
    std::unique_ptr<TData> lit = TData::CreateFromFile(base + QStringLiteral("_LID.LIT"));
    EXPECT_EQ(lit->DataCount2(), 20);
    EXPECT_EQ(TData::CreateFromFile(base + QStringLiteral("_STD.STT"))->DataCount2(), 0);
    const QStringList shown = ShownFiles(form);
    EXPECT_TRUE(shown.contains(QStringLiteral("T1_123456_LID.LIT"))) << shown.join(' ').toStdString();
}

// The BootLoader is a destructive production command: it asks first, and
// No leaves the tag alone.
TEST_F(SatelliteCommandsTest, BootLoaderAsksFirst)
{
    TMainForm* form = StartTag();
    ASSERT_NE(form, nullptr);
    ProductionMode() = true;
    boxes.Answer = IDNO;
    Run(form, QStringLiteral("Wizards1"), QStringLiteral("Wizard_BootLoader"));
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("Run BootLoader|"))) << boxes.Shown[0].toStdString();
}

}  // namespace

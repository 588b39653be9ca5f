// The smaller commands of the main window, used as a user uses them, on
// files the program's own retrieval made from the simulated recorder: the
// "Previous" items, the register listings, the data-file import, the restore
// of a recorder backup, and the road back to one's data after a restart.
#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QFileInfo>
#include <QListWidget>
#include <QSettings>
#include <QPrintPreviewDialog>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "data/data_set.h"
#include "data/ui/data_chart_frame.h"
#include "foundation/event_log.h"
#include "app/type_ini_file.h"
#include "app/ui/backup_restore_form.h"
#include "app/ui/import_backup_commands.h"
#include "app/ui/main_form.h"
#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_features.h"
#include "foundation/logger_type.h"
#include "foundation/progress.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"
#include "foundation/register_image.h"
#include "foundation/veltara_utils.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/data_retrieval.h"
#include "link/ui/list_usb_devices.h"
#include "link/usb_library.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "recorder_sim.h"
#include "usb_recorder_sim.h"
#include "test_support.h"

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The dialogs of these commands, answered as a user would.
bool ChooseFile(QWidget* AModal, const QString& AFile)
{
    auto* dialog = qobject_cast<QFileDialog*>(AModal);
    if (!dialog)
        return false;
    // The name typed as a user would: selectFile waits for the dialog's file
    // model, which a loaded machine may not have filled yet.
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(QFileInfo(AFile).absoluteFilePath());
    else
        dialog->selectFile(QFileInfo(AFile).absoluteFilePath());
    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
    return true;
}

// The recorder type the next start selects (as the last session left it).
void SetStartType(int AType)
{
    QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    s.setValue(QStringLiteral("Recorder/Nr"), AType + 1);
    s.sync();
}

bool ChoosePrevious(QWidget* AModal, const QString& APart)
{
    auto* files = AModal->findChild<QComboBox*>();
    if (!files || AModal->objectName() != QLatin1String("SelectPreviousDatForm"))
        return false;
    for (int i = 0; i < files->count(); ++i)
        if (files->itemText(i).startsWith(APart))
            files->setCurrentIndex(i);
    QMetaObject::invokeMethod(AModal, "accept", Qt::QueuedConnection);
    return true;
}

class MenuItemsRoadTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }

    static std::vector<gendump::TGenRecord> Temperatures(int AFrom)
    {
        std::vector<gendump::TGenRecord> r;
        for (int k = 0; k < 30; ++k)
            r.push_back(gendump::TGenRecord::TempPair(static_cast<uint16_t>(AFrom + 3 * k),
                                                       static_cast<uint16_t>(AFrom + 1 + 3 * k)));
        return r;
    }

    // A type-2 temperature recorder, measuring, its memory holding records
    // from AFrom on.
    void Serve(int AFrom)
    {
        gendump::TGenDumpSpec spec = TarvoSpec();
        spec.Records = Temperatures(AFrom);
        ASSERT_NO_FATAL_FAILURE(ServeOnPty(MeasuringWithDump(spec), 0));
        SetStartType(TavikTarvoNr);
    }

    // Started, connected and retrieved through the menu.
    TMainForm* StartRetrieved(BoxAnswerer& boxes)
    {
        TMainForm* form = Start();
        if (!form)
            return nullptr;
        RetrievalTiming().AfterConversionMs = 0;
        Run(form, QStringLiteral("Recorder1"), QStringLiteral("Connect1"));
        EXPECT_TRUE(QFileInfo(Measurement(QStringLiteral(".DAT"))).isFile()) << boxes.All().toStdString();
        return form;
    }

    // The program ends; a new one starts on the same folder.
    TMainForm* Restart()
    {
        program.reset();
        DestroyF10Form();
        ResetGlobals();
        return Start();
    }

    QString Name() const { return QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + QStringLiteral("1234"); }
    QString Folder() const { return TypePath() + QLatin1Char('/') + Name() + QLatin1Char('/'); }
    QString Measurement(const QString& AExt) const { return Folder() + QStringLiteral("1") + Name() + AExt; }
};

TEST_F(MenuItemsRoadTest, PreviousItemsShowTheEarlierRetrievalAndRegistersTheListing)
{
    Serve(1500);
    BoxAnswerer boxes;
    TMainForm* form = StartRetrieved(boxes);
    ASSERT_NE(form, nullptr);
    const QByteArray first = ReadBytes(Measurement(QStringLiteral(".DAT")));

    // The recorder has measured on; retrieved again, the earlier data is kept.
    QByteArray memory = sim->memory();
    for (qsizetype i = 0; i < memory.size(); i += 7)
        memory[i] = static_cast<char>(memory[i] ^ 0x01);
    sim->setMemory(memory);
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveData1"));
    const QString conv = Folder() + QStringLiteral("1/");
    const QString earlier = QStringLiteral("1-0-1") + Name() + QStringLiteral(".DAT");
    ASSERT_EQ(ReadBytes(conv + earlier), first) << boxes.All().toStdString();
    ASSERT_NE(ReadBytes(Measurement(QStringLiteral(".DAT"))), first);

    // View > Data Trend and Table > DAT > Previous, and Measurement Data >
    // Converted Data > Previous: the earlier conversion, as chart and as text.
    boxes.OtherModal = [](QWidget* w) { return ChoosePrevious(w, QStringLiteral("1-0-")); };
    Run(form, QStringLiteral("View1"), QStringLiteral("ViewDATPrevious"));
    Run(form, QStringLiteral("View1"), QStringLiteral("ConvertedData1Previous"));
    const QStringList shown = ShownFiles(form, true);
    EXPECT_TRUE(shown.contains(earlier + QStringLiteral(":Chart"))) << shown.join(' ').toStdString();
    EXPECT_TRUE(shown.contains(earlier + QStringLiteral(":Text"))) << shown.join(' ').toStdString();

    // Registers > Current: the listing of the measurement's RAM, made on demand.
    Run(form, QStringLiteral("View1"), QStringLiteral("ViewMETCurrent"));
    const QString mrt = Measurement(QStringLiteral(".MRT"));
    EXPECT_TRUE(QFileInfo(mrt).isFile()) << boxes.All().toStdString();
    EXPECT_TRUE(ShownFiles(form).contains(QFileInfo(mrt).fileName())) << ShownFiles(form).join(' ').toStdString();

    // A third retrieval keeps the second's dump too.
    for (qsizetype i = 3; i < memory.size(); i += 11)
        memory[i] = static_cast<char>(memory[i] ^ 0x02);
    sim->setMemory(memory);
    Run(form, QStringLiteral("Recorder1"), QStringLiteral("RetrieveData1"));
    ASSERT_TRUE(QFileInfo(Folder() + QStringLiteral("2#1") + Name() + QStringLiteral(".DAD")).isFile())
        << boxes.All().toStdString();

    // File > Reconvert Data > Previous: the dumps in their numbered order,
    // the oldest chosen to begin with; its report becomes the measurement's
    // before its data is converted again.
    QStringList offered;
    int preselected = -1;
    boxes.OtherModal = [&](QWidget* w) {
        auto* files = w->findChild<QComboBox*>();
        if (!files || w->objectName() != QLatin1String("SelectPreviousDatForm"))
            return false;
        for (int i = 0; i < files->count(); ++i)
            offered << files->itemText(i);
        preselected = files->currentIndex();
        QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        return true;
    };
    const QByteArray earlierMit = ReadBytes(Folder() + QStringLiteral("1#1") + Name() + QStringLiteral(".MIT"));
    ASSERT_FALSE(earlierMit.isEmpty());
    Run(form, QStringLiteral("File1"), QStringLiteral("Previous16"));
    EXPECT_EQ(offered, (QStringList{QStringLiteral("1#1") + Name() + QStringLiteral(".DAD"),
                                    QStringLiteral("2#1") + Name() + QStringLiteral(".DAD")}));
    EXPECT_EQ(preselected, 0);
    EXPECT_EQ(ReadBytes(Measurement(QStringLiteral(".MIT"))), earlierMit) << boxes.All().toStdString();
    // Its numbered copy reads back: one row a minute from the start, 08:00
    // on 2 November 2026.
    std::unique_ptr<TData> again = TData::CreateFromFile(conv + QStringLiteral("1-1") + Name() + QStringLiteral(".DAT"));
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->DataCount2(), 60);
    for (int k : {0, 1, 59})
        EXPECT_TRUE(SameDateTime(again->ReadDate(k), EncodeDateTime(2026, 11, 2, 8, k, 0, 0))) << k;
}

// In production mode View > MDT and View > RDT of a recorder never
// programmed by this program (no settings report, no listing and no
// register file to make one from) say once that no sequence has been
// programmed for it yet, instead of a "File not found" box per file.
TEST_F(MenuItemsRoadTest, ProductionViewsOfAnUnprogrammedRecorderSayItOnce)
{
    Serve(1500);
    BoxAnswerer boxes;
    TMainForm* form = StartRetrieved(boxes);
    ASSERT_NE(form, nullptr);
    ProductionMode() = true;
    for (const char* item : {"DownloadDefinitionMDT1", "Lastmeasurementsettings1"}) {
        SCOPED_TRACE(item);
        boxes.Seen.clear();
        Run(form, QStringLiteral("View1"), QLatin1String(item));
        ASSERT_EQ(boxes.Seen.size(), 1) << boxes.All().toStdString();
        EXPECT_EQ(boxes.Seen[0].Title, QStringLiteral("File not found"));
        EXPECT_TRUE(boxes.Seen[0].Text.startsWith(
            QStringLiteral("No measurement sequence has been programmed for this recorder yet:")))
            << boxes.All().toStdString();
    }
    ProductionMode() = false;
}

// In production mode the register listings of the last download definition
// are written the first time they are viewed; a report prints without the
// tab that indents each of its lines.
TEST_F(MenuItemsRoadTest, ProductionListingsAreWrittenWhenViewedAndReportsPrintWithoutTheirMargin)
{
    Serve(1500);
    BoxAnswerer boxes;
    TMainForm* form = StartRetrieved(boxes);
    ASSERT_NE(form, nullptr);
    // The register files a sequence start leaves: the definition written
    // (.MDD) and the recorder's registers read before it (.RDD).
    const QString recorder = MainFormState().RecorderFileName;
    ASSERT_TRUE(QFile::copy(Measurement(QStringLiteral(".MID")), Measurement(QStringLiteral(".MDD"))));
    ASSERT_TRUE(QFile::copy(recorder, ChangeFileExt(recorder, QStringLiteral(".RDD"))));
    const QString mdr = Measurement(QStringLiteral(".MDR"));
    const QString rdr = ChangeFileExt(recorder, QStringLiteral(".RDR"));

    ProductionMode() = false;
    Run(form, QStringLiteral("View1"), QStringLiteral("DownloadDefinitionMDT1"));
    Run(form, QStringLiteral("View1"), QStringLiteral("Lastmeasurementsettings1"));
    EXPECT_FALSE(QFileInfo::exists(mdr));
    EXPECT_FALSE(QFileInfo::exists(rdr));

    ProductionMode() = true;
    Run(form, QStringLiteral("View1"), QStringLiteral("DownloadDefinitionMDT1"));
    Run(form, QStringLiteral("View1"), QStringLiteral("Lastmeasurementsettings1"));
    ProductionMode() = false;
    const QStringList shown = ShownFiles(form);
    EXPECT_TRUE(shown.contains(QFileInfo(mdr).fileName())) << shown.join(' ').toStdString() << boxes.All().toStdString();
    EXPECT_TRUE(shown.contains(QFileInfo(rdr).fileName())) << shown.join(' ').toStdString();
    ASSERT_GT(MainFormState().LastUplMeasNr, 0);
    const QStringList listing = QString::fromLatin1(ReadBytes(rdr)).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(listing.contains(QStringLiteral("   Filename: ") + rdr)) << listing.join('\n').toStdString();
    EXPECT_TRUE(listing.contains(QStringLiteral("   Last known sequence number: ") +
                                 QString::number(MainFormState().LastUplMeasNr)))
        << listing.join('\n').toStdString();
    EXPECT_TRUE(QString::fromLatin1(ReadBytes(mdr)).contains(QStringLiteral("Reg."))) << ReadBytes(mdr).toStdString();

    // View > Measurement Information, then File > Print: the report's
    // caption, the program and the text without the leading tabs.
    const QString mit = Measurement(QStringLiteral(".MIT"));
    ASSERT_TRUE(QFile::remove(mit));
    ASSERT_TRUE(WriteBytes(mit, "\tMeasurement information\r\n\tStart\t: 08:00\r\n\r\nEnd"));
    Run(form, QStringLiteral("View1"), QStringLiteral("IDO1"));
    TTabularTextForm::TPrintFields printed;
    bool previewed = false;
    boxes.OtherModal = [&](QWidget* w) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(w);
        if (!preview)
            return false;
        previewed = true;
        if (QMdiSubWindow* active = form->MdiArea()->activeSubWindow())
            if (auto* text = qobject_cast<TTabularTextForm*>(active->widget()))
                printed = text->PrintFields();
        QMetaObject::invokeMethod(preview, "reject", Qt::QueuedConnection);
        return true;
    };
    Run(form, QStringLiteral("File1"), QStringLiteral("Print1"));
    EXPECT_TRUE(previewed);
    EXPECT_EQ(printed.Title, QFileInfo(mit).fileName());
    EXPECT_EQ(printed.AppTitle, QStringLiteral("Orbanel"));
    EXPECT_EQ(printed.Text, QStringLiteral("Measurement information\nStart\t: 08:00\n\nEnd"));
}

TEST_F(MenuItemsRoadTest, ImportOpensADataFileAndRefusesOneThatIsNot)
{
    Serve(1500);
    BoxAnswerer boxes;
    TMainForm* form = StartRetrieved(boxes);
    ASSERT_NE(form, nullptr);
    // The retrieved file, taken elsewhere.
    const QString outside = MakeTempDir(QStringLiteral("import"));
    const QString data = outside + QStringLiteral("/field.DAT");
    ASSERT_TRUE(QFile::copy(Measurement(QStringLiteral(".DAT")), data));
    const QString bad = outside + QStringLiteral("/notes.DAT");
    ASSERT_TRUE(WriteBytes(bad, "#1\tDate def.:\tdd.mm.yyyy\r\nthis is a shopping list\r\n"));

    // What File > Import Data File does with each file the user picked.
    EXPECT_TRUE(form->Action(QStringLiteral("BrowseforImport"))->isEnabled());
    EXPECT_FALSE(ImportDataFile(*form, bad));
    ASSERT_EQ(boxes.Seen.size() > 0, true);
    const QString refusal = boxes.Seen.last().Text;
    EXPECT_TRUE(refusal.contains(bad)) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("line"))) << refusal.toStdString();
    EXPECT_FALSE(form->Action(QStringLiteral("LI1"))->isVisible());
    EXPECT_FALSE(ShownFiles(form).contains(QStringLiteral("notes.DAT")));

    EXPECT_TRUE(ImportDataFile(*form, data));
    EXPECT_TRUE(ShownFiles(form, true).contains(QStringLiteral("field.DAT:Chart"))) << boxes.All().toStdString();
    QAction* li1 = form->Action(QStringLiteral("LI1"));
    EXPECT_TRUE(li1->isVisible());
    EXPECT_EQ(li1->text(), QStringLiteral("&1 ") + data);
    EXPECT_TRUE(ReadBytes(MainFormState().TypeIniFileName).contains(("Importfiles1=" + data).toUtf8()));

    // The recent item opens it again; a file since moved is named.
    for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
        w->close();
    Run(form, QStringLiteral("File1"), QStringLiteral("LI1"));
    EXPECT_TRUE(ShownFiles(form, true).contains(QStringLiteral("field.DAT:Chart")));
    ASSERT_TRUE(QFile::rename(data, data + QStringLiteral(".moved")));
    Run(form, QStringLiteral("File1"), QStringLiteral("LI1"));
    EXPECT_EQ(boxes.Seen.last().Title, QStringLiteral("File not found"));
    EXPECT_TRUE(boxes.Seen.last().Text.startsWith(data));

    // A heart recorder's .HAT of a dump without ECG is its header alone: it
    // opens as an empty chart, and nothing is said.
    const QString hat = outside + QStringLiteral("/7UHL1234.HAT");
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/as_written/no_ecg.HAT")), hat));
    const qsizetype seen = boxes.Seen.size();
    EXPECT_TRUE(ImportDataFile(*form, hat));
    EXPECT_TRUE(ShownFiles(form, true).contains(QStringLiteral("7UHL1234.HAT:Chart"))) << boxes.All().toStdString();
    EXPECT_EQ(boxes.Seen.size(), seen) << boxes.All().toStdString();
}

// A backup as the factory keeps it: the recorder's image with its own
// calibration, beside the program in RBD.
class BackupRestoreTest : public MenuItemsRoadTest {
protected:
    recsim::RecorderConfig Recorder() const
    {
        recsim::RecorderConfig c;
        c.type = type;
        c.version = version;
        c.serial = 1234;
        c.initialMode = recsim::RecorderMode::Asleep;
        c.pacing = false;
        c.usb = usb;
        return c;
    }
    // The backup of serial ASerial, its calibration bytes marked, its
    // memory pointer and measurement shift where a restore must set them.
    QByteArray Backup(uint16_t ASerial) const
    {
        recsim::RecorderConfig c = Recorder();
        c.serial = ASerial;
        QByteArray image = recsim::RecorderSim::BuildImage(c);
        for (int a = 100; a < 110; ++a)
            image[a - 1] = static_cast<char>(0x50 + a);
        image[43 - 1] = 5;  // the backup's sequence number
        for (int a = 48; a <= 50; ++a)
            image[a - 1] = static_cast<char>(a);
        image[40 - 1] = 9;
        recsim::RecorderSim::StoreImageCrc(image, c.type, c.version);
        return image;
    }
    QString BackupName() const { return QString::fromLatin1(LoggerTypeTable[type].Letter) + QStringLiteral("1234"); }
    QString BackupFile(const QString& AName) const { return home + QStringLiteral("/RBD/") + AName + QStringLiteral(".RBD"); }

    TMainForm* StartWith(const QByteArray& ABackup, const QString& AName)
    {
        const recsim::RecorderConfig c = Recorder();
        EXPECT_NO_FATAL_FAILURE(ServeOnPty(c, 1));
        const bool served = std::ranges::count(SupportedRecorderTypes(), type) > 0;
        SetStartType(served ? type : TavikTarvoNr);
        TMainForm* form = Start();
        if (form && !served) {
            // A type this program does not offer, made the current one.
            UseAllRecorderTypes();
            form->SwitchRecorderType(type, true);
        }
        EXPECT_TRUE(WriteBytes(BackupFile(AName), ABackup));
        return form;
    }

    TLoggerType type = TavikTarvoNr;
    uint8_t version = 21;
    bool usb = false;  // the recorder read over USB
};

struct RestoreCase {
    const char* label;
    TLoggerType type;
    uint8_t version;
    bool logic;       // the pressure-limit change is offered (and taken: 730)
    bool longMemory;  // the 16-bit Quelp
};

class RestoreTest : public BackupRestoreTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, TheBackupIsWrittenIntoTheRecorderWithTheNewSequenceAndBattery)
{
    const RestoreCase& c = GetParam();
    type = c.type;
    version = c.version;
    const QByteArray backup = Backup(1234);
    TMainForm* form = StartWith(backup, BackupName());
    ASSERT_NE(form, nullptr);
    const QByteArray before = sim->image();
    ASSERT_NE(before.mid(99, 10), backup.mid(99, 10));
    // The firmware's waits, short: the tag types wait before every byte.
    LinkTiming().CommandDelay = 5;
    LinkTiming().EchoDelay = 2;
    LinkTiming().ByteDelay = 1;

    BoxAnswerer boxes;
    const QString file = BackupFile(BackupName());
    bool offered = false;
    boxes.OtherModal = [&](QWidget* w) {
        if (ChooseFile(w, file))
            return true;
        if (w->objectName() != QLatin1String("DefSeqNrForm"))
            return false;
        // Preset with the backup's number, a full battery and the factory
        // pressure limit, left unchanged.
        auto* snr = w->findChild<QSpinBox*>(QStringLiteral("Snr"));
        auto* limit = w->findChild<QSpinBox*>(QStringLiteral("PLimit"));
        auto* change = w->findChild<QCheckBox*>(QStringLiteral("ChangePLRef"));
        EXPECT_EQ(snr->value(), 5);
        EXPECT_EQ(w->findChild<QSpinBox*>(QStringLiteral("Bl"))->value(), 100);
        EXPECT_EQ(limit->value(), 500);
        EXPECT_FALSE(limit->isEnabled());
        offered = change->isVisible();
        snr->setValue(7);
        w->findChild<QSpinBox*>(QStringLiteral("Bl"))->setValue(50);
        if (offered) {
            change->setChecked(true);
            EXPECT_TRUE(limit->isEnabled());
            limit->setValue(730);
        }
        QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        return true;
    };
    Run(form, QStringLiteral("File1"), QStringLiteral("RecorderBackup1"));
    ASSERT_TRUE(boxes.SawText(QStringLiteral("Ready to restore backup file to recorder?"))) << boxes.All().toStdString();
    ASSERT_TRUE(boxes.SawText(QStringLiteral("The backup data are in the recorder"))) << boxes.All().toStdString();
    EXPECT_EQ(offered, c.logic);
    // The recorder counts a command once it has answered it, which may be
    // after the program has read the answer.
    EXPECT_TRUE(sim->waitForCommandCount(8, 1, 30000));
    EXPECT_EQ(sim->commandCount(13), 1);
    EXPECT_EQ(sim->commandCount(8), 1);

    // The recorder's image is the backup with the registers a restore sets.
    QByteArray expected = backup;
    const QByteArray image = sim->image();
    ASSERT_EQ(image.size(), expected.size());
    auto set = [&](int a, int v) { expected[a - 1] = static_cast<char>(v); };
    set(16, 255);  // 50 %: 32767.5 = 127 * 256 + 255.5
    set(17, 127);
    for (int a = 18; a <= 29; ++a)  // the initiation date: now
        expected[a - 1] = image[a - 1];
    for (int a : {39, 47, 48, 57, 58})
        set(a, 0);
    set(43, 7);
    set(44, 0);
    set(45, 1);
    const TRec& row = LoggerTypeTable[c.type];
    set(49, row.SVP);
    set(50, row.SVA);
    if (c.longMemory) {
        // Its measurement shift (none defined) and memory pointer at word 1.
        set(40, 0);
        set(49, 0);
        set(50, 1);
    }
    if (row.FlagA > 0)
        set(row.FlagA, 0);
    if (row.RSACA > 0)
        set(row.RSACA, row.RSACN);
    if (c.logic) {
        // 730 = 0x02DA, high byte first: working at 59, factory at 324,
        // after the count register (59 too on these recorders).
        for (int a : {59, 324}) {
            set(a, 0x02);
            set(a + 1, 0xDA);
        }
        set(32, 0);
    }
    if (c.longMemory) {
        // The 16-bit Quelp's own register range.
        TRegisterImage img = TRegisterImage::FromByteArray(expected);
        StoreImageWord(img, CalcRidCrc(img, c.type, CurrentRidCrcContext(c.type, true)), row.CRCA);
        expected = img.ToByteArray();
    } else {
        recsim::RecorderSim::StoreImageCrc(expected, c.type, c.version);
    }
    EXPECT_EQ(image.toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    const QDate today = QDate::currentDate();
    EXPECT_EQ(static_cast<uint8_t>(image[20 - 1]), today.year() - 2000);
    EXPECT_EQ(static_cast<uint8_t>(image[24 - 1]), today.year() - 2000);
    EXPECT_EQ(static_cast<uint8_t>(image[21 - 1]), 0);
    EXPECT_EQ(static_cast<uint8_t>(image[29 - 1]), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, RestoreTest,
                         ::testing::Values(RestoreCase{"Tarvo", TavikTarvoNr, 21, false, false},
                                           RestoreCase{"Logic", TavikLogicNr, 12, true, false},
                                           RestoreCase{"Quelp16bit", TavikQuelpNr, 31, false, true}),
                         [](const ::testing::TestParamInfo<RestoreCase>& i) { return std::string(i.param.label); });

struct BadBackupCase {
    const char* label;
    int truncate;        // bytes cut from the end
    uint16_t imageSerial;  // serial the image holds
    const char* message;
};

class BadBackupTest : public BackupRestoreTest, public ::testing::WithParamInterface<BadBackupCase> {};

TEST_P(BadBackupTest, IsRefusedBeforeAnythingIsSent)
{
    const BadBackupCase& c = GetParam();
    QByteArray backup = Backup(c.imageSerial);
    backup.chop(c.truncate);
    TMainForm* form = StartWith(backup, Name());
    ASSERT_NE(form, nullptr);
    const QByteArray before = sim->image();
    BoxAnswerer boxes;
    const QString file = BackupFile(Name());
    RestoreBackupFile(*form, file);  // as File > Recorder Backup does with the chosen file
    ASSERT_EQ(boxes.Seen.size(), 1) << boxes.All().toStdString();
    EXPECT_TRUE(boxes.Seen[0].Text.contains(QLatin1String(c.message))) << boxes.All().toStdString();
    EXPECT_TRUE(boxes.Seen[0].Text.contains(file)) << boxes.All().toStdString();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
    EXPECT_EQ(sim->image(), before);
}

INSTANTIATE_TEST_SUITE_P(Files, BadBackupTest,
                         ::testing::Values(BadBackupCase{"Short", 10, 1234, "Unable to load file"},
                                           BadBackupCase{"OtherSerial", 0, 999, "serial number 999"}),
                         [](const ::testing::TestParamInfo<BadBackupCase>& i) { return std::string(i.param.label); });

TEST_F(BackupRestoreTest, AnotherRecordersBackupStopsAtTheIdentityWithNothingWritten)
{
    // The backup of T999, well formed, offered to recorder 1234.
    const QString other = QString::fromLatin1(LoggerTypeTable[TavikTarvoNr].Letter) + QStringLiteral("999");
    TMainForm* form = StartWith(Backup(999), other);
    ASSERT_NE(form, nullptr);
    const QByteArray before = sim->image();
    BoxAnswerer boxes;
    boxes.Policy = [](const BoxAnswerer::Box& b) {
        return b.Title == QLatin1String("Recorder ID error") ? QMessageBox::Cancel : QMessageBox::NoButton;
    };
    RestoreBackupFile(*form, BackupFile(other));  // as File > Recorder Backup does with the chosen file
    EXPECT_TRUE(boxes.SawText(QStringLiteral("The ID does not match"))) << boxes.All().toStdString();
    EXPECT_EQ(sim->commandCount(13), 0);
    EXPECT_EQ(sim->commandCount(8), 0);
    EXPECT_EQ(sim->image(), before);
}

// The stationary USB recorders are restored over the USB link the user
// picks from the device list, as their connect does.
TEST_F(BackupRestoreTest, AUsbRecordersBackupGoesOverTheUsbLinkTheUserPicks)
{
    type = PelluneCTDnr;
    version = 10;
    usb = true;
    const QByteArray backup = Backup(1234);
    TMainForm* form = StartWith(backup, BackupName());
    ASSERT_NE(form, nullptr);
    auto bus = std::make_shared<recsim::SimUsbLibrary>();
    SetUsbLibrary(bus);
    struct TUnplug {
        ~TUnplug()
        {
            const TLinkTeardown teardown;  // the harness lets the device go
            Form2().USB_DisconnectPellune();
            SetUsbLibrary(nullptr);
        }
    } unplug;
    recsim::SimUsbDeviceSpec device;
    device.recorder = sim.get();
    device.bcdDevice = 1234;
    bus->plug(device);
    const QByteArray before = sim->image();

    BoxAnswerer boxes;
    const QString file = BackupFile(BackupName());
    QStringList listed;
    boxes.OtherModal = [&](QWidget* w) {
        if (ChooseFile(w, file))
            return true;
        if (auto* devices = qobject_cast<TListUsbDevicesForm*>(w)) {
            for (int i = 0; i < devices->ListBox1->count(); ++i)
                listed << devices->ListBox1->item(i)->text();
            devices->ListBox1->setCurrentRow(0);
            QMetaObject::invokeMethod(devices->OkBtn, "click", Qt::QueuedConnection);
            return true;
        }
        if (w->objectName() != QLatin1String("DefSeqNrForm"))
            return false;
        w->findChild<QSpinBox*>(QStringLiteral("Snr"))->setValue(7);
        QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        return true;
    };
    Run(form, QStringLiteral("File1"), QStringLiteral("RecorderBackup1"));
    ASSERT_EQ(listed.size(), 1) << boxes.All().toStdString();
    EXPECT_TRUE(listed.first().contains(QStringLiteral("1234"))) << listed.first().toStdString();
    ASSERT_TRUE(boxes.SawText(QStringLiteral("The backup data are in the recorder"))) << boxes.All().toStdString();
    EXPECT_GT(bus->transferCount(), 0);
    // Counted by the recorder once answered, maybe after the program read it.
    EXPECT_TRUE(sim->waitForCommandCount(8, 1, 30000));
    EXPECT_EQ(sim->commandCount(13), 1);
    EXPECT_EQ(sim->commandCount(8), 1);
    // The backup's calibration and the new sequence number are in the recorder.
    const QByteArray image = sim->image();
    EXPECT_NE(image, before);
    EXPECT_EQ(image.mid(99, 10), backup.mid(99, 10));
    EXPECT_EQ(static_cast<uint8_t>(image[43 - 1]), 7);
    EXPECT_EQ(static_cast<uint8_t>(image[45 - 1]), 1);
}

// A USB recorder not picked: the restore ends after "Connecting to recorder"
// with nothing sent.
TEST_F(BackupRestoreTest, AUsbRecorderNotPickedEndsTheRestoreWithNothingSent)
{
    type = PelluneCTDnr;
    version = 10;
    usb = true;
    TMainForm* form = StartWith(Backup(1234), BackupName());
    ASSERT_NE(form, nullptr);
    auto bus = std::make_shared<recsim::SimUsbLibrary>();
    SetUsbLibrary(bus);
    struct TUnplug {
        ~TUnplug() { SetUsbLibrary(nullptr); }
    } unplug;
    recsim::SimUsbDeviceSpec device;
    device.recorder = sim.get();
    bus->plug(device);
    const QByteArray before = sim->image();
    BoxAnswerer boxes;
    bool offered = false;
    boxes.OtherModal = [&](QWidget* w) {
        auto* devices = qobject_cast<TListUsbDevicesForm*>(w);
        if (!devices)
            return false;
        offered = true;
        QMetaObject::invokeMethod(devices->CancelBtn, "click", Qt::QueuedConnection);
        return true;
    };
    RestoreBackupFile(*form, BackupFile(BackupName()));  // as File > Recorder Backup does with the chosen file
    EXPECT_TRUE(offered);
    EXPECT_EQ(bus->transferCount(), 0);
    EXPECT_EQ(sim->commandCount(13), 0);
    EXPECT_EQ(sim->image(), before);
    EXPECT_FALSE(boxes.SawText(QStringLiteral("The backup data are in the recorder"))) << boxes.All().toStdString();
}

// A type-0 backup of the old identity generation offered to a recorder of
// the new one: both warnings come; Cancel at the second ends the restore
// with nothing written and the main window's link panel emptied.
TEST_F(BackupRestoreTest, CancelAtTheIdentityGenerationWarningEmptiesTheLinkPanel)
{
    type = PelluneRoderNr;
    version = 1;
    const QString old = QString::fromLatin1(LoggerTypeTable[PelluneRoderNr].Letter) +
                        TCurrentLogger::GetRecorderSerial(300);
    TMainForm* form = StartWith(Backup(300), old);
    ASSERT_NE(form, nullptr);
    const QByteArray before = sim->image();
    form->SetStatusPanel(spLinkState, QStringLiteral("On-line"));
    BoxAnswerer boxes;
    boxes.Policy = [](const BoxAnswerer::Box& b) {
        return b.Title == QLatin1String("V1 V.S. V2 type errror") ? QMessageBox::Cancel : QMessageBox::NoButton;
    };
    RestoreBackupFile(*form, BackupFile(old));  // as File > Recorder Backup does with the chosen file
    EXPECT_TRUE(boxes.SawText(QStringLiteral("The ID does not match"))) << boxes.All().toStdString();
    EXPECT_TRUE(boxes.SawText(QStringLiteral("The RBD-ID/Recorder-ID are Old/New types"))) << boxes.All().toStdString();
    QTest::qWait(0);
    EXPECT_EQ(form->StatusPanelText(spLinkState), QString());
    EXPECT_EQ(sim->commandCount(13), 0);
    EXPECT_EQ(sim->commandCount(8), 0);
    EXPECT_EQ(sim->image(), before);
}

// A restore cancelled while the recorder does not answer, then one with the
// recorder answering, without a Connect between: the second tries and
// writes the backup.
TEST_F(BackupRestoreTest, ARestoreAfterACancelledOneWakesTheRecorder)
{
    const QByteArray backup = Backup(1234);
    TMainForm* form = StartWith(backup, BackupName());
    ASSERT_NE(form, nullptr);
    sim->addFault(recsim::Fault{recsim::FaultKind::Silence, recsim::AnyCommand, recsim::Always, -1});
    const QString file = BackupFile(BackupName());

    // Cancel in the restore window while it is waking the recorder.
    QStringList cancelledAt;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* window = qobject_cast<TRbdf*>(w);
            if (!window || !window->isVisible() || !cancelledAt.isEmpty())
                continue;
            if (window->Lines().value(0) != QLatin1String("Connecting to recorder"))
                continue;
            cancelledAt = window->Lines();
            window->CancelBtn->click();
        }
    });
    cancel.start(10);
    {
        BoxAnswerer boxes;
        boxes.OtherModal = [&](QWidget* w) { return ChooseFile(w, file); };
        Run(form, QStringLiteral("File1"), QStringLiteral("RecorderBackup1"));
        ASSERT_EQ(cancelledAt, QStringList{QStringLiteral("Connecting to recorder")}) << boxes.All().toStdString();
        EXPECT_TRUE(boxes.All().contains(QStringLiteral("Communication Fault!: "))) << boxes.All().toStdString();
        EXPECT_FALSE(boxes.SawText(QStringLiteral("The backup data are in the recorder"))) << boxes.All().toStdString();
    }
    cancel.stop();
    EXPECT_EQ(sim->commandCount(8), 0);

    sim->clearFaults();
    BoxAnswerer boxes;
    boxes.OtherModal = [&](QWidget* w) {
        if (ChooseFile(w, file))
            return true;
        if (w->objectName() != QLatin1String("DefSeqNrForm"))
            return false;
        QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection);
        return true;
    };
    Run(form, QStringLiteral("File1"), QStringLiteral("RecorderBackup1"));
    EXPECT_TRUE(boxes.SawText(QStringLiteral("The backup data are in the recorder"))) << boxes.All().toStdString();
    EXPECT_TRUE(sim->waitForCommandCount(8, 1, 30000));
    EXPECT_EQ(sim->commandCount(13), 1);
    EXPECT_EQ(sim->commandCount(8), 1);
}

// File > Import Data File on a data set file: zoomed, saved with Save
// Window Data and imported again, the copy shows the rows of the window and
// no box. A file holding fewer rows than its header counts (a window copy
// of an earlier version), or cut inside its last row, opens with the whole
// rows it holds and says so once, in a box and in the event log.
TEST_F(MenuItemsRoadTest, AWindowCopyOpensAgainAndAFileCutShortSaysSo)
{
    SetStartType(TavikTarvoNr);
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    BoxAnswerer boxes;
    const QString outside = QFileInfo(MakeTempDir(QStringLiteral("window"))).absoluteFilePath();
    const QByteArray whole = ReadBytes(FixturePath(QStringLiteral("data/cut_dataset.DAT")));
    ASSERT_FALSE(whole.isEmpty());
    const QString source = outside + QStringLiteral("/field.DAT");
    ASSERT_TRUE(WriteBytes(source, whole));
    auto frameOf = [&](const QString& AName) -> TDataChartFrame* {
        for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
            if (auto* t = qobject_cast<TTabularGraphForm*>(w->widget()))
                for (int i = 0; i < t->TabCount(); ++i)
                    if (QFileInfo(t->FilePath(i)).fileName() == AName)
                        return t->Frame(i);
        return nullptr;
    };

    boxes.OtherModal = [&](QWidget* w) { return ChooseFile(w, source); };
    Run(form, QStringLiteral("File1"), QStringLiteral("BrowseforImport"));
    TDataChartFrame* frame = frameOf(QStringLiteral("field.DAT"));
    ASSERT_NE(frame, nullptr) << boxes.All().toStdString();
    ASSERT_EQ(frame->Data().DataCount2(), 3);
    EXPECT_TRUE(boxes.Seen.isEmpty()) << boxes.All().toStdString();

    // Zoomed to the last two rows; the copy is saved under the name proposed.
    frame->SetBottomRange(EncodeDateTime(2026, 3, 1, 12, 5, 0, 0), EncodeDateTime(2026, 3, 1, 12, 25, 0, 0));
    const QString copy = outside + QStringLiteral("/1$field.DAT");
    boxes.OtherModal = [&](QWidget* w) { return ChooseFile(w, copy); };
    frame->Action(QStringLiteral("SaveWindowData"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(copy); }, 10000)) << boxes.All().toStdString();
    EXPECT_TRUE(ReadBytes(copy).contains("\r\n#D\tData:\t2\t01/03/2026 12:10:00\t01/03/2026 12:20:00\r\n2\t"));
    const qsizetype seen = boxes.Seen.size();

    boxes.OtherModal = [&](QWidget* w) { return ChooseFile(w, copy); };
    Run(form, QStringLiteral("File1"), QStringLiteral("BrowseforImport"));
    TDataChartFrame* copied = frameOf(QStringLiteral("1$field.DAT"));
    ASSERT_NE(copied, nullptr) << boxes.All().toStdString();
    ASSERT_EQ(copied->Data().DataCount2(), 2);
    EXPECT_EQ(copied->Data().MeasurementNumber(0), 2u);
    EXPECT_EQ(copied->Data().ReadMeas(0, 1), 5.6);
    EXPECT_EQ(boxes.Seen.size(), seen) << boxes.All().toStdString();

    // Files the user picked that hold less than they should.
    const qsizetype lastRow = whole.indexOf("\r\n3\t") + 2;
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        int Rows;
        const char* Says;
    };
    const TCase cases[] = {
        {"short.DAT", QByteArray(whole).replace("#D\tData:\t3\t", "#D\tData:\t10\t"), 3,
         ": the header counts 10 rows, the file holds 3"},
        {"cut.DAT", whole.left(lastRow + 3), 2, " ends inside its last row (line 13)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = outside + QLatin1Char('/') + QString::fromLatin1(c.Name);
        ASSERT_TRUE(WriteBytes(path, c.Bytes));
        const qsizetype before = boxes.Seen.size();
        EXPECT_TRUE(ImportDataFile(*form, path));
        TDataChartFrame* f = frameOf(QString::fromLatin1(c.Name));
        ASSERT_NE(f, nullptr) << boxes.All().toStdString();
        EXPECT_EQ(f->Data().DataCount2(), c.Rows);
        const QString notice = path + QString::fromLatin1(c.Says);
        ASSERT_EQ(boxes.Seen.size(), before + 1) << boxes.All().toStdString();
        EXPECT_EQ(boxes.Seen.last().Title, QStringLiteral("Data file"));
        EXPECT_TRUE(boxes.Seen.last().Text.startsWith(notice)) << boxes.Seen.last().Text.toStdString();
        EXPECT_EQ(QString::fromUtf8(ReadBytes(EventLog::LogFileName())).count(notice), 1);
    }
}

TEST_F(MenuItemsRoadTest, TheImportFolderIsKeptAcrossARestart)
{
    Serve(1500);
    const QString outside = QFileInfo(MakeTempDir(QStringLiteral("import"))).absoluteFilePath();
    {
        BoxAnswerer boxes;
        TMainForm* form = StartRetrieved(boxes);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(QFile::copy(Measurement(QStringLiteral(".DAT")), outside + QStringLiteral("/field.DAT")));
        boxes.OtherModal = [&](QWidget* w) { return ChooseFile(w, outside + QStringLiteral("/field.DAT")); };
        Run(form, QStringLiteral("File1"), QStringLiteral("BrowseforImport"));
        ASSERT_TRUE(ShownFiles(form, true).contains(QStringLiteral("field.DAT:Chart"))) << boxes.All().toStdString();
    }
    // The program ends; a new one starts on the same folder and browses
    // from where the last import came.
    TMainForm* form = Restart();
    ASSERT_NE(form, nullptr);
    BoxAnswerer boxes;
    QString offered;
    boxes.OtherModal = [&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog)
            return false;
        offered = dialog->directory().absolutePath();
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        return true;
    };
    Run(form, QStringLiteral("File1"), QStringLiteral("BrowseforImport"));
    EXPECT_EQ(offered, outside);
}

TEST_F(MenuItemsRoadTest, OpeningAnAcousticHeartTagTakesItsTransmitterSettings)
{
    SetStartType(TavikKestoAtHrtNr);
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    recsim::RecorderConfig c;
    c.type = TavikKestoAtHrtNr;
    c.version = 2;
    c.serial = 1234;
    QByteArray image = recsim::RecorderSim::BuildImage(c);
    image[196 - 1] = 12;  // transmit offset, seconds
    image[197 - 1] = 30;  // retransmission interval, minutes
    const QString name = QString::fromLatin1(LoggerTypeTable[TavikKestoAtHrtNr].Letter) + QStringLiteral("1234");
    const QString rid = TypePath() + QLatin1Char('/') + name + QLatin1Char('/') + name + QStringLiteral(".RID");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(rid).absolutePath()));
    ASSERT_TRUE(WriteBytes(rid, image));

    BoxAnswerer boxes;
    boxes.OtherModal = [&](QWidget* w) { return ChooseFile(w, rid); };
    Run(form, QStringLiteral("File1"), QStringLiteral("BrowseforrecorderinformationfileRID1"));
    ASSERT_EQ(CurrentLogger().RecorderName, name) << boxes.All().toStdString();
    EXPECT_EQ(HrTxRecorderSettings().TransmitOffset, 12);
    EXPECT_EQ(HrTxRecorderSettings().RetransmitInterval, 30);
}

TEST_F(MenuItemsRoadTest, AfterARestartFileOpenLeadsBackToTheChart)
{
    Serve(1500);
    {
        BoxAnswerer boxes;
        ASSERT_NE(StartRetrieved(boxes), nullptr);
    }
    const QString rid = Folder() + Name() + QStringLiteral(".RID");
    const QString mid = Measurement(QStringLiteral(".MID"));
    // The program ends; a new one starts on the same folder.
    TMainForm* form = Restart();
    ASSERT_NE(form, nullptr);

    BoxAnswerer boxes;
    ASSERT_TRUE(form->Action(QStringLiteral("LF1"))->isVisible());
    ASSERT_EQ(form->Action(QStringLiteral("LF1"))->text(), QStringLiteral("&1 ") + rid);
    Run(form, QStringLiteral("File1"), QStringLiteral("LF1"));
    EXPECT_FALSE(boxes.SawText(QStringLiteral("different type"))) << boxes.All().toStdString();
    EXPECT_EQ(CurrentLogger().RecorderName, Name());
    EXPECT_EQ(MainFormState().RecorderFileName, rid);
    // The recorder's reports are there again.
    const QStringList reports = ShownFiles(form);
    EXPECT_TRUE(reports.contains(Name() + QStringLiteral(".RIT"))) << reports.join(' ').toStdString();
    EXPECT_TRUE(reports.contains(Name() + QStringLiteral(".RCI"))) << reports.join(' ').toStdString();

    // Each window opens at a size one can read, inside the work area.
    const QSize area = form->MdiArea()->viewport()->size();
    for (QMdiSubWindow* w : form->MdiArea()->subWindowList()) {
        EXPECT_GE(w->width(), std::min(640, area.width()));
        EXPECT_GE(w->height(), std::min(420, area.height()));
        EXPECT_LE(w->width(), area.width());
        EXPECT_LE(w->height(), area.height());
    }
    Run(form, QStringLiteral("mmWin"), QStringLiteral("WindowCascadeItem"));
    for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(w->geometry())) << w->geometry().width();

    ASSERT_TRUE(form->Action(QStringLiteral("LM1"))->isVisible());
    Run(form, QStringLiteral("File1"), QStringLiteral("LM1"));
    EXPECT_EQ(MainFormState().DataFileName, mid) << boxes.All().toStdString();
    EXPECT_EQ(CurrentLogger().SequenceNumber(), 1);
    // While the file loads, the Please Wait window says so with the file's
    // number of measurements, and closes once the chart is open.
    struct TRecordingProgress : TNullProgressWindow {
        QStringList Calls;
        void ExecuteShowConMes(const QString& ACaption) override
        {
            Calls << ACaption + QStringLiteral(": ") + QString::number(NumberOfMeasurements());
        }
        void ExecuteClose() override { Calls << QStringLiteral("close"); }
    } progress;
    IProgressWindow* const programWindow = &MF();
    SetProgressWindow(&progress);
    Run(form, QStringLiteral("View1"), QStringLiteral("ViewDATCurrent"));
    SetProgressWindow(programWindow);
    EXPECT_TRUE(ShownFiles(form, true).contains(QStringLiteral("1") + Name() + QStringLiteral(".DAT:Chart")))
        << ShownFiles(form, true).join(' ').toStdString() << boxes.All().toStdString();
    // The count is estimated from the file's tail: a measurement number of
    // its last rows.
    int last = 0;
    for (const QString& line : ReadTextFileLines(ChangeFileExt(mid, QStringLiteral(".DAT"))))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            last = line.section(QLatin1Char('\t'), 0, 0).trimmed().toInt();
    ASSERT_EQ(progress.Calls.size(), 2) << progress.Calls.join('|').toStdString();
    const QString shown = progress.Calls.at(0);
    ASSERT_TRUE(shown.startsWith(QStringLiteral("Moving data to graph: "))) << shown.toStdString();
    const int count = shown.section(QStringLiteral(": "), 1).toInt();
    EXPECT_GT(count, last - 10);
    EXPECT_LE(count, last);
    EXPECT_EQ(progress.Calls.at(1), QStringLiteral("close"));
}

}  // namespace

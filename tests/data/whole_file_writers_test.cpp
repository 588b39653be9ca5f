#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QXmlStreamReader>
#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <zip.h>
#include <optional>

#include "data/chart_export.h"
#include "data/colors.h"
#include "data/data_set.h"
#include "data/excel_workbook.h"
#include "data/logger_group.h"
#include "foundation/date_time.h"
#include "foundation/format_settings.h"
#include "foundation/globals_registry.h"
#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "test_support.h"

namespace {

// One writer of the program: writes its file at APath over what is there.
// Returns the error it reports ("" when it says it succeeded).
using TWriter = std::function<QString(const QString& APath)>;

QString Caught(const std::function<void()>& AWrite)
{
    try {
        AWrite();
    } catch (const EFileError& e) {
        return e.Message();
    }
    return QString();
}

// Text of about ABytes bytes, different from any earlier file's.
QByteArray NewText(int ABytes)
{
    QByteArray text;
    for (int i = 0; text.size() < ABytes; ++i)
        text += "new line " + QByteArray::number(i) + "\r\n";
    return text;
}

struct TWriterCase {
    const char* Name;
    // The earlier file the writer replaces (written before the disk fills).
    std::function<QByteArray(const QString& ADir)> Earlier;
    TWriter Write;
    // For a writer that spools its data to temporary files first, larger
    // than the file it writes: the limits (found from a file it wrote
    // whole) that cut the spool while the file itself would fit, and
    // whether a file it wrote holds all it was given.
    std::function<std::vector<qint64>(const QString& APath)> SpoolCuts = {};
    std::function<bool(const QString& APath)> Whole = {};
};

constexpr int kWorkbookRows = 400;

// The uncompressed size of the workbook's sheet, -1 when the package does
// not read back (every byte, checksum checked); ACells, when given, is told
// the cells the sheet holds, -1 when it is no whole document.
qint64 WorkbookSheet(const QString& APath, int* ACells = nullptr)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip)
        return -1;
    zip_stat_t st;
    zip_file_t* f = zip_stat(zip, "xl/worksheets/sheet1.xml", 0, &st) == 0
                        ? zip_fopen(zip, "xl/worksheets/sheet1.xml", 0)
                        : nullptr;
    QByteArray xml;
    char buffer[65536];
    zip_int64_t n = -1;
    while (f && (n = zip_fread(f, buffer, sizeof buffer)) > 0)
        xml.append(buffer, static_cast<qsizetype>(n));
    if (f)
        zip_fclose(f);
    zip_discard(zip);
    if (!f || n < 0 || static_cast<zip_uint64_t>(xml.size()) != st.size)
        return -1;
    if (ACells) {
        QXmlStreamReader reader(xml);
        int cells = 0;
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1StringView("c"))
                ++cells;
        *ACells = reader.hasError() ? -1 : cells;
    }
    return xml.size();
}

std::vector<TWriterCase> Writers()
{
    const QByteArray earlierText(2104, 'e');
    const auto plain = [earlierText](const QString&) { return earlierText; };
    const auto fixture = [](const QString& AName) {
        return [AName](const QString&) { return ReadAll(FixturePath(AName)); };
    };
    return {
        {"text file", plain,
         [](const QString& APath) {
             return Caught([&] { WriteTextFile(APath, QString::fromLatin1(NewText(1555))); });
         }},
        {"settings file", plain,
         [](const QString& APath) { return Caught([&] { WriteFileThroughPart(APath, NewText(1555)); }); }},
        {"register image", plain,
         [](const QString& APath) {
             TRegisterImage image(1400);
             QString error;
             return image.WriteFile(APath, &error) ? QString() : error;
         }},
        {"copied file",
         [earlierText](const QString& ADir) {
             WriteTestBytes(ADir + QStringLiteral("/Copy.SRC"), NewText(1555));
             return earlierText;
         },
         [](const QString& APath) {
             return Caught([&] { CopyFileForceDir(QFileInfo(APath).absolutePath() + QStringLiteral("/Copy.SRC"), APath); });
         }},
        {"data file", fixture(QStringLiteral("data/export/7abc.DAT")),
         [](const QString& APath) {
             return Caught([&] {
                 std::unique_ptr<TData> data = TData::CreateFromFile(APath);
                 data->WriteToFile(QStringLiteral("\t"), SystemFormatSettings());
             });
         }},
        {"window data", plain,
         [](const QString& APath) {
             const QString source = QFileInfo(APath).absolutePath() + QStringLiteral("/7abc.DAT");
             return Caught([&] {
                 std::unique_ptr<TData> data = TData::CreateFromFile(source);
                 SaveWindowData(source, *data, 0, 1e9, APath, 0);
             });
         }},
        {"logger group", [](const QString&) { return HexFixture(QStringLiteral("groups/two_members.grp.hex")); },
         [](const QString& APath) {
             return Caught([&] {
                 std::unique_ptr<TLoggerGroup> group(TLoggerGroup::LoadFromFile(APath, {}, false));
                 group->Save();
             });
         }},
        {"workbook", plain,
         [](const QString& APath) {
             QString error;
             const auto fill = [](TExcelWorkBook& ABook, QString&) {
                 TExcelSheet* sheet = ABook.CreateSheet(QStringLiteral("Data"));
                 for (int row = 0; sheet && row < kWorkbookRows; ++row)
                     sheet->SetValue(QStringLiteral("row %1 of the workbook").arg(row), row, 0);
                 return true;
             };
             return WriteWorkbook(APath, fill, error) ? QString() : error;
         },
         // The sheet's text compresses well: its spool is several times the
         // workbook. Cut amid its rows, and cut only at its end (the sheet's
         // closing tags, written when the workbook is closed).
         [](const QString& APath) {
             const qint64 sheet = WorkbookSheet(APath);
             return std::vector<qint64>{(QFileInfo(APath).size() + sheet) / 2, sheet - 50};
         },
         [](const QString& APath) {
             int cells = 0;
             return WorkbookSheet(APath, &cells) > 0 && cells == kWorkbookRows;
         }},
    };
}

// Every writer keeps the earlier file byte for byte when the disk fills
// under it (here a limit of the file size, as a full disk gives), leaves
// no temporary, and names the file and the system's reason. Without the
// limit each writer writes a file larger than the limit, so each is cut.
TEST(WholeFileWriters, AFullDiskKeepsTheEarlierFileAndNamesTheReason)
{
    ResetGlobals();
    for (const TWriterCase& c : Writers()) {
        SCOPED_TRACE(c.Name);
        const QString dir = MakeTempDir(QStringLiteral("whole"));
        // The data file the window copy reads.
        WriteTestBytes(dir + QStringLiteral("/7abc.DAT"), ReadAll(FixturePath(QStringLiteral("data/export/7abc.DAT"))));
        const QString file = dir + QStringLiteral("/Target.OUT");
        const QByteArray earlier = c.Earlier(dir);
        ASSERT_FALSE(earlier.isEmpty());

        // Unlimited, the writer writes the file whole.
        WriteTestBytes(file, earlier);
        ASSERT_EQ(c.Write(file), QString());
        const qint64 written = QFileInfo(file).size();
        ASSERT_GT(written, 64);

        WriteTestBytes(file, earlier);
        const QStringList before = QDir(dir).entryList(QDir::Files | QDir::Hidden);
        QString error;
        {
            const FileSizeLimit full(written / 2);
            error = c.Write(file);
        }
        EXPECT_EQ(ReadAll(file), earlier);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), before);
        EXPECT_TRUE(error.contains(QFileInfo(file).fileName())) << error.toStdString();
        EXPECT_TRUE(error.contains(ErrnoText(EFBIG))) << error.toStdString();
    }
    ResetGlobals();
}

// A writer that spools its data to temporary files of its own first: when
// the place it spools to is full (here a limit of the file size that cuts
// the spool but not the file written) it never reports success over a cut
// spool. It refuses with the file and the system's reason, the earlier
// file kept byte for byte and nothing left beside it, or writes the file
// whole.
TEST(WholeFileWriters, AFullSpoolNeverGivesAWrittenFile)
{
    ResetGlobals();
    for (const TWriterCase& c : Writers()) {
        if (!c.SpoolCuts)
            continue;
        SCOPED_TRACE(c.Name);
        const QString dir = MakeTempDir(QStringLiteral("spool"));
        const QString file = dir + QStringLiteral("/Target.OUT");
        const QByteArray earlier = c.Earlier(dir);
        WriteTestBytes(file, earlier);
        ASSERT_EQ(c.Write(file), QString());
        ASSERT_TRUE(c.Whole(file));
        const qint64 written = QFileInfo(file).size();
        for (const qint64 cut : c.SpoolCuts(file)) {
            SCOPED_TRACE(cut);
            ASSERT_GT(cut, written + 512);
            WriteTestBytes(file, earlier);
            const QStringList before = QDir(dir).entryList(QDir::Files | QDir::Hidden);
            QString error;
            {
                const FileSizeLimit full(cut);
                error = c.Write(file);
            }
            if (error.isEmpty()) {
                EXPECT_TRUE(c.Whole(file));
            } else {
                EXPECT_EQ(ReadAll(file), earlier);
                EXPECT_TRUE(error.contains(QFileInfo(file).fileName())) << error.toStdString();
                EXPECT_TRUE(error.contains(ErrnoText(EFBIG))) << error.toStdString();
            }
            EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), before);
        }
    }
    ResetGlobals();
}

// A link in the file's place is followed: the file it leads to is written
// (a new file there, or new bytes), and the link stays a link to it.
TEST(WholeFileWriters, ALinkInTheFilesPlaceIsFollowed)
{
    ResetGlobals();
    for (const TWriterCase& c : Writers()) {
        SCOPED_TRACE(c.Name);
        const QString dir = MakeTempDir(QStringLiteral("link"));
        WriteTestBytes(dir + QStringLiteral("/7abc.DAT"), ReadAll(FixturePath(QStringLiteral("data/export/7abc.DAT"))));
        const QString real = dir + QStringLiteral("/elsewhere/Real.OUT");
        const QString link = dir + QStringLiteral("/Target.OUT");
        const QByteArray earlier = c.Earlier(dir);
        WriteTestBytes(real, earlier);
        ASSERT_TRUE(QFile::link(real, link));
        struct stat was {};
        ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &was), 0);
        const QStringList before = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);

        EXPECT_EQ(c.Write(link), QString());
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
        struct stat now {};
        ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &now), 0);
        EXPECT_TRUE(now.st_ino != was.st_ino || ReadAll(real) != earlier);
        EXPECT_GT(QFileInfo(real).size(), 64);
        if (c.Whole) {
            EXPECT_TRUE(c.Whole(real));
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System), before);
        EXPECT_EQ(QDir(dir + QStringLiteral("/elsewhere")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Real.OUT")});
    }
    ResetGlobals();
}

struct TAppenderCase {
    const char* Name;
    // Appends to the file at APath; returns the error it reports ("" when
    // it says it succeeded).
    TWriter Append;
    // The error for the system's reason AReason.
    std::function<QString(const QString& APath, const QString& AReason)> Told;
    // What the error goes on with when the cut part stays.
    const char* Kept;
};

std::vector<TAppenderCase> Appenders()
{
    return {
        {"log line",
         [](const QString& APath) {
             QString reason;
             return AppendWhole(APath, NewText(200), &reason) ? QString() : reason;
         },
         [](const QString&, const QString& AReason) { return AReason; },
         ". The part written could not be taken back: "},
        {"data file rows",
         [](const QString& APath) {
             TData d;
             d.AddAxis(QStringLiteral("A"), clRed, false);
             d.AddSeries(0, QStringLiteral("S"), QStringLiteral("S"), clRed, 1);
             d.SetFullPath(APath);
             for (int i = 1; i <= 20; ++i)
                 d.Add(i, EncodeDateTime(2026, 1, 1, 0, i, 0, 0), {double(i)});
             DataAppendMode() = true;
             const QString error = Caught([&] { d.WriteToFile(QStringLiteral("\t"), SystemFormatSettings()); });
             DataAppendMode() = false;
             return error;
         },
         [](const QString& APath, const QString& AReason) {
             return QStringLiteral("%1 cannot be written: %2").arg(APath, AReason);
         },
         ". The cut row could not be taken back: "},
    };
}

// Appended lines and rows (the event log, the production and sequence logs,
// a data file written in chunks): bytes the disk takes only in part are
// taken back, so the file keeps its lines whole, and the failure carries
// the system's reason. Only the append's own bytes go: a line another
// writer (one that does not lock, as the program's appenders do) appended
// before them stays; one appended after them keeps them too, as they
// could not be cut alone, and that is told.
TEST(WholeFileWriters, AnAppendCutByAFullDiskIsTakenBack)
{
    ResetGlobals();
    const QByteArray earlier = "[1] first\r\n[2] second\r\n";
    const QByteArray other = "[x] another writer\r\n";
    constexpr qint64 room = 10;  // for the append below the limit
    enum TOther { Nobody, BeforeOurs, AfterOurs };
    for (const TAppenderCase& a : Appenders()) {
        for (const TOther when : {Nobody, BeforeOurs, AfterOurs}) {
            static const char* const whenNames[] = {"nobody else", "another before ours", "another after ours"};
            SCOPED_TRACE(std::string(a.Name) + ", " + whenNames[when]);
            const QString dir = MakeTempDir(QStringLiteral("append"));
            const QString file = dir + QStringLiteral("/orbanel.log");
            // Unlimited, what the appender appends.
            WriteTestBytes(file, earlier);
            ASSERT_EQ(a.Append(file), QString());
            const QByteArray appended = ReadAll(file).mid(earlier.size());
            ASSERT_GT(appended.size(), 4 * room);

            WriteTestBytes(file, earlier);
            std::optional<FileSizeLimit> full;
            full.emplace(earlier.size() + (when == BeforeOurs ? other.size() : 0) + room);
            int others = 0;
            AppendStepHook() = [&](const char* AStep, const QString& APath) {
                const QByteArray step(AStep);
                const bool now = (when == BeforeOurs && step == "opened") || (when == AfterOurs && step == "take back");
                if (APath != file || !now)
                    return;
                if (when == AfterOurs)
                    full.reset();  // room again, as another program freed some
                QFile writer(file);
                ASSERT_TRUE(writer.open(QIODevice::WriteOnly | QIODevice::Append));
                ASSERT_EQ(writer.write(other), other.size());
                writer.close();
                ++others;
            };
            const QString error = a.Append(file);
            AppendStepHook() = nullptr;
            full.reset();
            EXPECT_EQ(others, when == Nobody ? 0 : 1);
            const QString told = a.Told(file, ErrnoText(EFBIG));
            switch (when) {
            case Nobody:
                EXPECT_EQ(ReadAll(file), earlier);
                EXPECT_EQ(error, told);
                break;
            case BeforeOurs:
                EXPECT_EQ(ReadAll(file), earlier + other);
                EXPECT_EQ(error, told);
                break;
            case AfterOurs:
                EXPECT_EQ(ReadAll(file), earlier + appended.left(room) + other);
                EXPECT_EQ(error, told + QLatin1String(a.Kept) +
                                     QStringLiteral("another writer appended to the file after it"));
                break;
            }
            // With room again, the next append follows whole.
            const QByteArray before = ReadAll(file);
            EXPECT_EQ(a.Append(file), QString());
            EXPECT_EQ(ReadAll(file), before + appended);
        }
    }
    ResetGlobals();
}

// The per-user settings: Qt's own write reports success with the file cut
// short on a full disk. The checked sync reads the file back and puts the
// earlier one back when it does not hold what was written.
TEST(WholeFileWriters, PerUserSettingsThatCannotBeWrittenLeaveTheEarlierFile)
{
    const QString dir = MakeTempDir(QStringLiteral("settings"));
    const QString path = dir + QStringLiteral("/Orbanel.conf");
    {
        QSettings first(path, QSettings::IniFormat);
        ASSERT_TRUE(ChangeSettingsWhole(first, [](QSettings& AChanged) {
            AChanged.setValue(QStringLiteral("Port/Name"), QStringLiteral("/dev/ttyUSB0"));
        }));
    }
    const QByteArray earlier = ReadAll(path);
    ASSERT_FALSE(earlier.isEmpty());
    QSettings settings(path, QSettings::IniFormat);
    const auto recent = [](QSettings& AChanged) {
        for (int i = 0; i < 40; ++i)
            AChanged.setValue(QStringLiteral("Recent/File%1").arg(i), QStringLiteral("/data/measurement%1.DAT").arg(i));
    };
    QString reason;
    {
        const FileSizeLimit full(earlier.size() + 100);
        EXPECT_FALSE(ChangeSettingsWhole(settings, recent, &reason));
    }
    EXPECT_EQ(ReadAll(path), earlier);
    EXPECT_TRUE(reason.contains(path)) << reason.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Orbanel.conf")});
    // Once there is room, settings are written whole again.
    EXPECT_TRUE(ChangeSettingsWhole(settings, recent, &reason)) << reason.toStdString();
    EXPECT_TRUE(ReadAll(path).contains("measurement0.DAT"));
    EXPECT_TRUE(ReadAll(path).contains("ttyUSB0"));
}

}  // namespace

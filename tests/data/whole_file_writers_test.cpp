#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cerrno>
#include <functional>
#include <memory>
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
};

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
             TExcelWorkBook book(APath);
             TExcelSheet* sheet = book.CreateSheet(QStringLiteral("Data"));
             for (int row = 0; sheet && row < 400; ++row)
                 sheet->SetValue(QStringLiteral("row %1 of the workbook").arg(row), row, 0);
             return book.SaveAs() ? QString() : book.Error();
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
        first.setValue(QStringLiteral("Port/Name"), QStringLiteral("/dev/ttyUSB0"));
        ASSERT_TRUE(SyncSettingsWhole(first));
    }
    const QByteArray earlier = ReadAll(path);
    ASSERT_FALSE(earlier.isEmpty());
    QSettings settings(path, QSettings::IniFormat);
    for (int i = 0; i < 40; ++i)
        settings.setValue(QStringLiteral("Recent/File%1").arg(i), QStringLiteral("/data/measurement%1.DAT").arg(i));
    QString reason;
    {
        const FileSizeLimit full(earlier.size() + 100);
        EXPECT_FALSE(SyncSettingsWhole(settings, &reason));
    }
    EXPECT_EQ(ReadAll(path), earlier);
    EXPECT_TRUE(reason.contains(path)) << reason.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Orbanel.conf")});
    // Once there is room, settings are written whole again.
    settings.setValue(QStringLiteral("Recent/File0"), QStringLiteral("/data/measurement0.DAT"));
    EXPECT_TRUE(SyncSettingsWhole(settings, &reason)) << reason.toStdString();
    EXPECT_TRUE(ReadAll(path).contains("measurement0.DAT"));
    EXPECT_TRUE(ReadAll(path).contains("ttyUSB0"));
}

}  // namespace

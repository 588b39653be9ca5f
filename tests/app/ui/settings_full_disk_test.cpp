// The per-user settings file on a disk that is full, through the running
// program: a change the program was refused, and told so, must leave
// nothing behind for Qt to write later unchecked (when another settings
// object of the file is made, when one ends, or at Qt's own posted save).
// Such a write is cut where the disk is full, after the user was told the
// earlier file is kept. The file stays byte for byte until a change the
// program keeps writes it.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <ostream>
#include <unistd.h>

#include "app/ui/main_form.h"
#include "foundation/globals_registry.h"
#include "main_form_test_support.h"
#include "program_road_test_support.h"
#include "test_support.h"

namespace {

// A settings file of a user who has worked with the program for a while,
// as bytes of its own (not Qt's writing): 93 keys, more than two blocks of
// the disk, the start-up wizard answered so that nothing is asked at the
// start. It names neither the program folder nor the recorder type: the
// start and the close each have a change of their own to write.
QByteArray FullDiskEarlierSettings()
{
    QByteArray bytes = "[Connection%20Wizard]\nStartup=3\n\n[Recent]\n";
    for (int i = 0; i < 90; ++i)
        bytes += "File" + QByteArray::number(i) + "=/srv/surveys/2026/lake-basin-station-" + QByteArray::number(i % 7) +
                 "/retrieved records/measurement " + QByteArray::number(1000 + i) + " of the season.DAD\n";
    bytes += "\n[Update]\nCheck=0\nDays=30\n";
    return bytes;
}

// The keys and values a settings file holds, as Qt reads them, from a copy
// under a name of its own: no settings object of the program's file is made.
std::map<QString, QString> FullDiskKeysOf(const QByteArray& ABytes)
{
    const QString copy = MakeTempDir(QStringLiteral("settings-copy")) + QStringLiteral("/read.conf");
    WriteTestBytes(copy, ABytes);
    const QSettings read(copy, QSettings::IniFormat);
    std::map<QString, QString> keys;
    for (const QString& key : read.allKeys())
        keys[key] = read.value(key).toString();
    return keys;
}

// The keys of AEarlier that AFile lacks or holds with another value.
std::string FullDiskLostKeys(const std::map<QString, QString>& AEarlier, const std::map<QString, QString>& AFile)
{
    QStringList lost;
    for (const auto& [key, value] : AEarlier)
        if (const auto it = AFile.find(key); it == AFile.end() || it->second != value)
            lost << key;
    return lost.join(QLatin1Char(' ')).toStdString();
}

// Empty when ANow is AEarlier byte for byte; else how it differs.
QString FullDiskUnlike(const QByteArray& ANow, const QByteArray& AEarlier)
{
    if (ANow == AEarlier)
        return {};
    qsizetype at = 0;
    while (at < ANow.size() && at < AEarlier.size() && ANow[at] == AEarlier[at])
        ++at;
    return QStringLiteral("%1 bytes, not the earlier %2 (they part at byte %3)")
        .arg(ANow.size())
        .arg(AEarlier.size())
        .arg(at);
}

// The event loop run for at least AMs after what came before: Qt's posted
// save of a settings object comes with the first rounds.
void FullDiskRunEventsFor(int AMs)
{
    SettleEvents();
    QTest::qWait(AMs);
    SettleEvents();
}

class SettingsOnAFullDiskTest : public ProgramRoadTest {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        {
            QSettings named(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
            file = named.fileName();
        }
        WriteTestBytes(file, FullDiskEarlierSettings());
    }
    void TearDown() override
    {
        // The close asks first: the box is answered.
        dialogs.Policy = nullptr;
        dialogs.OtherModal = nullptr;
        if (program && program->MainForm())
            program->MainForm()->close();
        ProgramRoadTest::TearDown();
    }

    // The Options dialog (Settings > Update) opened from the menu; AHands
    // get it once it is up and end it. False when it never came up.
    bool RunOptions(TMainForm* AForm, const std::function<void(QDialog*)>& AHands)
    {
        bool handled = false;
        dialogs.OtherModal = [&](QWidget* AModal) {
            auto* dialog = qobject_cast<QDialog*>(AModal);
            if (!dialog || dialog->objectName() != QLatin1String("SettingsGUI"))
                return false;
            // Outside the poll's slot, so that a box the hands raise is answered.
            QTimer::singleShot(0, dialog, [&, target = QPointer<QDialog>(dialog)] {
                if (target) {
                    handled = true;
                    AHands(target);
                }
            });
            return true;
        };
        Run(AForm, QStringLiteral("Settings1"), QStringLiteral("Update1"));
        dialogs.OtherModal = nullptr;
        return handled;
    }

    static void SetUpdateServer(QDialog* ADialog, const QString& AServer)
    {
        auto* server = ADialog->findChild<QLineEdit*>(QStringLiteral("UpdateServerEdt"));
        ASSERT_NE(server, nullptr);
        server->clear();
        QTest::keyClicks(server, AServer);
    }
    static void ClickOk(QDialog* ADialog)
    {
        auto* ok = ADialog->findChild<QPushButton*>(QStringLiteral("OKBtn"));
        ASSERT_NE(ok, nullptr);
        ok->click();
    }

    QString file;
    // Answers the program's boxes (OK) and hands the Options dialog to the test.
    BoxAnswerer dialogs;
};

// The room the disk has while the program starts; one block is free once
// the window is up.
struct TFullDiskStart {
    const char* Name;
    qint64 RoomAtStart;
};

void PrintTo(const TFullDiskStart& AStart, std::ostream* AOut)
{
    *AOut << AStart.Name;
}

class SettingsOnAFullDiskWithoutLocksTest : public SettingsOnAFullDiskTest,
                                            public ::testing::WithParamInterface<TFullDiskStart> {};

// The program started with its settings file reached through a link.
class SettingsThroughALinkTest : public SettingsOnAFullDiskTest {};

// Names the settings folder of the program's run in a process of its own.
constexpr const char* FullDiskOwnProcessVariable = "ORBANEL_FULL_DISK_SETTINGS";

}  // namespace

// Started as main() starts it on a folder that gives no locks, on a disk
// with one block free (or none, one freed once the window is up): the
// program folder setting the start writes and the recorder type the close
// writes are refused, and told; neither is written later. The file stays
// byte for byte the earlier one while the program runs, when Options opens
// again (another settings object of the file), after the close, after the
// program's end and after its process's end.
// The locks cannot be given back, so the program runs in a process of its
// own: this test program started again for InAProcessOfItsOwn alone (a
// fork of this one would inherit Qt's drawing threads as dead ones).
TEST_P(SettingsOnAFullDiskWithoutLocksTest, TheStartAndTheCloseLeaveTheFileAsItWas)
{
    const QByteArray earlier = FullDiskEarlierSettings();
    ASSERT_GT(earlier.size(), 2 * 4096);
    ASSERT_EQ(FullDiskKeysOf(earlier).size(), 93u);
    const QString folder = MakeTempDir(QStringLiteral("settings-without-locks"));
    const QString own = folder + QStringLiteral("/Veltara/Orbanel.conf");
    WriteTestBytes(own, earlier);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The run's own options (an XML report, a repeat) are not the child's.
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("GTEST_")))
            environment.remove(name);
    environment.insert(QLatin1String(FullDiskOwnProcessVariable), folder);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") +
                 QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_suite()->name()) +
                 QStringLiteral(".InAProcessOfItsOwn/") + QLatin1String(GetParam().Name)});
    ASSERT_TRUE(child.waitForFinished(100000)) << "the child did not end";
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    if (out.contains(QStringLiteral("[  SKIPPED ]")))
        GTEST_SKIP() << out.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test."))) << out.toStdString() << err.toStdString();
    // Told on standard error (the event log may not be written either).
    for (const QString& refused : {QStringLiteral("The program folder setting could not be kept: "),
                                   QStringLiteral("The program's settings could not be kept: ")})
        EXPECT_TRUE(err.contains(refused)) << refused.toStdString() << " is not told: " << err.toStdString();
    EXPECT_EQ(FullDiskUnlike(ReadAll(own), earlier).toStdString(), "") << "after the child's end";
}

// The program's run of TheStartAndTheCloseLeaveTheFileAsItWas, in the
// process that test starts: skipped anywhere else.
TEST_P(SettingsOnAFullDiskWithoutLocksTest, InAProcessOfItsOwn)
{
    const QString folder = qEnvironmentVariable(FullDiskOwnProcessVariable);
    if (folder.isEmpty())
        GTEST_SKIP() << "the part of TheStartAndTheCloseLeaveTheFileAsItWas run in a process of its own";
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder);
    file = folder + QStringLiteral("/Veltara/Orbanel.conf");
    const QByteArray earlier = ReadAll(file);
    ASSERT_EQ(earlier, FullDiskEarlierSettings());
    if (const QString unfiltered = GiveNoLocks(); !unfiltered.isEmpty())
        GTEST_SKIP() << unfiltered.toStdString();
    const auto unlike = [&] { return FullDiskUnlike(ReadAll(file), earlier).toStdString(); };

    std::optional<FileSizeLimit> room(std::in_place, GetParam().RoomAtStart);
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(unlike(), "") << "at the start";
    FullDiskRunEventsFor(600);
    EXPECT_EQ(unlike(), "") << "while the program runs";

    room.reset();
    room.emplace(4096);
    FullDiskRunEventsFor(300);
    EXPECT_EQ(unlike(), "") << "with a block free";
    EXPECT_TRUE(RunOptions(form, [](QDialog* ADialog) { ADialog->reject(); }));
    FullDiskRunEventsFor(600);
    EXPECT_EQ(unlike(), "") << "after Options was opened and cancelled";

    form->close();
    EXPECT_FALSE(form->isVisible()) << dialogs.All().toStdString();
    EXPECT_EQ(unlike(), "") << "after the close";
    FullDiskRunEventsFor(600);
    EXPECT_EQ(unlike(), "") << "after the close's events";
    program.reset();
    FullDiskRunEventsFor(300);
    EXPECT_EQ(unlike(), "") << "after the program's end";
}

INSTANTIATE_TEST_SUITE_P(Rooms, SettingsOnAFullDiskWithoutLocksTest,
                         ::testing::Values(TFullDiskStart{"OneBlockFree", 4096},
                                           TFullDiskStart{"NoneFreeUntilTheWindowIsUp", 0}),
                         [](const ::testing::TestParamInfo<TFullDiskStart>& AInfo) {
                             return std::string(AInfo.param.Name);
                         });

// Options OK on a full disk: refused and told. With a block free again the
// refused change is not written after all, neither when the box is done nor
// when Options opens again (and is cancelled): the file stays byte for
// byte. With room enough, OK keeps its change beside every earlier key.
TEST_F(SettingsOnAFullDiskTest, OptionsRefusedLeaveTheFileUntilAChangeIsKept)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    FullDiskRunEventsFor(100);
    // The start has added the program folder setting.
    const QByteArray started = ReadAll(file);
    const std::map<QString, QString> startedKeys = FullDiskKeysOf(started);
    EXPECT_EQ(FullDiskLostKeys(FullDiskKeysOf(FullDiskEarlierSettings()), startedKeys), "");
    ASSERT_EQ(startedKeys.count(QStringLiteral("Directory")), 1u);
    ASSERT_GT(started.size(), 4096);

    std::optional<FileSizeLimit> room;
    dialogs.Policy = [&](const BoxAnswerer::Box& ABox) {
        // The refusal is told: from here on one block is free.
        if (ABox.Text.contains(QStringLiteral("could not be kept"))) {
            room.reset();
            room.emplace(4096);
        }
        return QMessageBox::NoButton;
    };
    ASSERT_TRUE(RunOptions(form, [&](QDialog* ADialog) {
        SetUpdateServer(ADialog, QStringLiteral("https://refused.example.com"));
        room.emplace(0);
        ClickOk(ADialog);
    }));
    ASSERT_EQ(dialogs.Seen.size(), 1) << dialogs.All().toStdString();
    EXPECT_EQ(dialogs.Seen[0].Title, QStringLiteral("Settings"));
    EXPECT_TRUE(dialogs.Seen[0].Text.contains(QStringLiteral("could not be kept")) &&
                dialogs.Seen[0].Text.endsWith(QStringLiteral("The earlier settings file is kept as it was.")))
        << dialogs.Seen[0].Text.toStdString();
    FullDiskRunEventsFor(500);
    EXPECT_EQ(FullDiskUnlike(ReadAll(file), started).toStdString(), "") << "after the refusal";

    ASSERT_TRUE(RunOptions(form, [](QDialog* ADialog) { ADialog->reject(); }));
    FullDiskRunEventsFor(500);
    EXPECT_EQ(FullDiskUnlike(ReadAll(file), started).toStdString(), "") << "after Options was opened again";
    EXPECT_EQ(dialogs.Seen.size(), 1) << dialogs.All().toStdString();

    room.reset();
    ASSERT_TRUE(RunOptions(form, [](QDialog* ADialog) {
        SetUpdateServer(ADialog, QStringLiteral("https://kept.example.com"));
        ClickOk(ADialog);
    }));
    EXPECT_EQ(dialogs.Seen.size(), 1) << dialogs.All().toStdString();
    const std::map<QString, QString> kept = FullDiskKeysOf(ReadAll(file));
    EXPECT_EQ(FullDiskLostKeys(startedKeys, kept), "");
    const auto server = kept.find(QStringLiteral("Updates/Server"));
    ASSERT_NE(server, kept.end());
    EXPECT_EQ(server->second, QStringLiteral("https://kept.example.com"));
}

// The settings file a relative link into a folder of the user's own, as
// dotfile managers lay it out: the program folder setting the start writes
// is kept in the file the link leads to, beside every earlier key, nothing
// is told refused, and the link stays a link.
TEST_F(SettingsThroughALinkTest, TheStartKeepsTheProgramFolderWhereTheLinkLeads)
{
    const QByteArray earlier = ReadAll(file);
    const QByteArray text = "../../dotfiles/veltara/.config/Veltara/Orbanel.conf";
    const QString target = QFileInfo(QFileInfo(file).absolutePath() + QStringLiteral("/../../dotfiles/veltara/"
                                                                                          ".config/Veltara/Orbanel.conf"))
                               .absoluteFilePath();
    WriteTestBytes(target, earlier);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_EQ(::symlink(text.constData(), QFile::encodeName(file).constData()), 0);
    ASSERT_EQ(ReadAll(file), earlier);

    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    FullDiskRunEventsFor(100);
    EXPECT_EQ(dialogs.Seen.size(), 0) << dialogs.All().toStdString();
    const std::map<QString, QString> kept = FullDiskKeysOf(ReadAll(target));
    EXPECT_EQ(FullDiskLostKeys(FullDiskKeysOf(earlier), kept), "");
    EXPECT_EQ(kept.count(QStringLiteral("Directory")), 1u);
    EXPECT_TRUE(QFileInfo(file).isSymLink());
    EXPECT_EQ(QFile::symLinkTarget(file), target);
    char now[4096];
    const ssize_t n = ::readlink(QFile::encodeName(file).constData(), now, sizeof now);
    EXPECT_EQ(QByteArray(now, n > 0 ? n : 0), text);
}

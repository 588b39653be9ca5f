// The per-user settings file on a disk that is full, through the running
// program: a change the program was refused, and told so, must leave
// nothing behind for Qt to write later unchecked (when another settings
// object of the file is made, when one ends, or at Qt's own posted save).
// Such a write is cut where the disk is full, and the user was told the
// earlier file is kept. The file stays byte for byte until a change the
// program keeps writes it.
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>

#include "app/ui/main_form.h"
#include "foundation/event_log.h"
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
QStringList FullDiskLostKeys(const std::map<QString, QString>& AEarlier, const std::map<QString, QString>& AFile)
{
    QStringList lost;
    for (const auto& [key, value] : AEarlier)
        if (const auto it = AFile.find(key); it == AFile.end() || it->second != value)
            lost << key;
    return lost;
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
    // get it once it is up and end it.
    void RunOptions(TMainForm* AForm, const std::function<void(QDialog*)>& AHands)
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
        EXPECT_TRUE(handled) << "the Options dialog never came up";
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

}  // namespace

// Started as main() starts it on a folder that gives no locks, with room
// for one block only: the program folder setting the start writes and the
// recorder type the close writes are refused, and told; none of them is
// written later. The file stays byte for byte the earlier one while the
// program runs, after its close and after its end. Run in a child process:
// the locks cannot be given back.
TEST_F(SettingsOnAFullDiskTest, AStartAndACloseWithoutLocksOnAFullDiskLeaveTheFileAsItWas)
{
    const QByteArray earlier = FullDiskEarlierSettings();
    ASSERT_GT(earlier.size(), 2 * 4096);
    ASSERT_EQ(FullDiskKeysOf(earlier).size(), 93u);

    QString unfiltered;
    fprintf(stderr, "DEBUGX threads=%d dispatcher=%s\n", int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs|QDir::NoDotAndDotDot).size()), QAbstractEventDispatcher::instance()->metaObject()->className());
    const QString said = InChildWithoutLocks(
        [&]() -> QString {
            QStringList faults;
            const auto unlike = [&](const char* AWhen) {
                const QByteArray now = ReadAll(file);
                if (now != earlier)
                    faults << QStringLiteral("%1: the settings file holds %2 bytes, not the earlier %3")
                                  .arg(QLatin1String(AWhen))
                                  .arg(now.size())
                                  .arg(earlier.size());
            };
            const FileSizeLimit full(4096);
            TMainForm* form = Start();
            if (!form)
                return QStringLiteral("the program did not start");
            if (!form->isVisible())
                faults << QStringLiteral("the main window is not up");
            unlike("at the start");
            FullDiskRunEventsFor(600);
            unlike("while the program runs");
            const QString log = QString::fromLocal8Bit(ReadAll(EventLog::LogFileName()));
            if (!log.contains(QStringLiteral("The program folder setting could not be kept: ")) ||
                !log.contains(QStringLiteral("The earlier settings file is kept as it was.")))
                faults << QStringLiteral("the refused program folder setting is not told: ") + log;

            form->close();
            if (form->isVisible())
                faults << QStringLiteral("the window did not close; boxes: ") + dialogs.All();
            unlike("after the close");
            FullDiskRunEventsFor(600);
            unlike("after the close's events");
            if (!QString::fromLocal8Bit(ReadAll(EventLog::LogFileName()))
                     .contains(QStringLiteral("The program's settings could not be kept: ")))
                faults << QStringLiteral("the refused close setting is not told");
            program.reset();
            FullDiskRunEventsFor(300);
            unlike("after the program's end");
            return QStringLiteral("ran\n") + faults.join(QLatin1Char('\n'));
        },
        &unfiltered);
    if (said.isEmpty() && !unfiltered.isEmpty())
        GTEST_SKIP() << unfiltered.toStdString();
    EXPECT_EQ(said.toStdString(), "ran\n");
    // And nothing was left for the child's end.
    EXPECT_EQ(ReadAll(file), earlier);
}

// Options OK on a full disk: refused and told. With a block free again the
// refused change is not written after all, neither when the box is done nor
// when Options opens again (and is cancelled): the file stays byte for
// byte. With room enough, OK keeps its change beside every earlier key.
TEST_F(SettingsOnAFullDiskTest, OptionsRefusedOnAFullDiskLeaveTheFileUntilAChangeIsKept)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    FullDiskRunEventsFor(100);
    // The start has added the program folder setting.
    const QByteArray started = ReadAll(file);
    const std::map<QString, QString> startedKeys = FullDiskKeysOf(started);
    EXPECT_EQ(FullDiskLostKeys(FullDiskKeysOf(FullDiskEarlierSettings()), startedKeys), QStringList());
    ASSERT_EQ(startedKeys.count(QStringLiteral("Directory")), 1u);
    ASSERT_GT(started.size(), 4096);

    std::optional<FileSizeLimit> limit;
    dialogs.Policy = [&](const BoxAnswerer::Box& ABox) {
        // The refusal is told: from here on one block is free.
        if (ABox.Text.contains(QStringLiteral("could not be kept"))) {
            limit.reset();
            limit.emplace(4096);
        }
        return QMessageBox::NoButton;
    };
    RunOptions(form, [&](QDialog* ADialog) {
        SetUpdateServer(ADialog, QStringLiteral("https://refused.example.com"));
        limit.emplace(0);
        ClickOk(ADialog);
    });
    ASSERT_EQ(dialogs.Seen.size(), 1) << dialogs.All().toStdString();
    EXPECT_EQ(dialogs.Seen[0].Title, QStringLiteral("Settings"));
    EXPECT_TRUE(dialogs.Seen[0].Text.contains(QStringLiteral("could not be kept")) &&
                dialogs.Seen[0].Text.endsWith(QStringLiteral("The earlier settings file is kept as it was.")))
        << dialogs.Seen[0].Text.toStdString();
    FullDiskRunEventsFor(500);
    EXPECT_EQ(ReadAll(file), started);

    RunOptions(form, [](QDialog* ADialog) { ADialog->reject(); });
    FullDiskRunEventsFor(500);
    EXPECT_EQ(ReadAll(file), started);
    EXPECT_EQ(dialogs.Seen.size(), 1) << dialogs.All().toStdString();

    limit.reset();
    RunOptions(form, [](QDialog* ADialog) {
        SetUpdateServer(ADialog, QStringLiteral("https://kept.example.com"));
        ClickOk(ADialog);
    });
    EXPECT_EQ(dialogs.Seen.size(), 1) << dialogs.All().toStdString();
    const std::map<QString, QString> kept = FullDiskKeysOf(ReadAll(file));
    EXPECT_EQ(FullDiskLostKeys(startedKeys, kept), QStringList());
    const auto server = kept.find(QStringLiteral("Updates/Server"));
    ASSERT_NE(server, kept.end());
    EXPECT_EQ(server->second, QStringLiteral("https://kept.example.com"));
}

/*
 * Checks the update check from the inside out: first the reading of the server's version file, the
 * version comparison and the due rule as plain functions fed from tables, then whole checks
 * against a local HTTP stub. In the whole runs a fixture does the application start-up as version
 * 6.41, records the message boxes and keeps the update settings clean. CheckForUpdates hands back
 * a running check, or null when nothing is started, and its Finished signal is waited for. The
 * outcome is then read from the recorded boxes, the requests the stub saw and the event log. The
 * settings and the box presenter are shared by the whole process, so they are put back after each
 * test.
 */
#include "app/update_check.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <gtest/gtest.h>

#include "app/application_startup.h"
#include "app/online_downloads.h"
#include "foundation/event_log.h"
#include "foundation/logger_type.h"
#include "foundation/message_box.h"
#include "http_stub.h"
#include "recorded_boxes.h"
#include "test_support.h"

namespace {

// Also keeps the self-closing notices ("Update").
class TRecordedNotices : public TRecordedBoxes {
public:
    TRecordedNotices() : TRecordedBoxes(QStringLiteral(": ")) {}
    // Goes into the same list as the boxes, so a count of Shown covers both. The second argument
    // is ignored, and nothing waits for a notice to close.
    void ShowTimedNotice(const QString& text, int) override { Shown << text; }
};

// The sizes are fixed. lts is put in without quotes, so the caller passes the complete array text,
// such as [["6.30.2"]]; null leaves the line out altogether.
QByteArray VersionFile(const char* version, const char* lts = nullptr)
{
    QByteArray text = QByteArray("var OrbanelVersion = \"") + version + "\";\r\n"
                      "var OrbanelSize = \"123456\";\r\nvar OrbanelSize2 = \"234567\";\r\n";
    if (lts)
        text += QByteArray("var OrbanelLts = ") + lts + ";\r\n";
    return text;
}

TAppInfo Info(int major, int minor, const QStringList& lts = {})
{
    TAppInfo info;
    info.Version = {major, minor};
    // Both sizes are the same in all cases, so only the versions decide the comparison.
    info.SizeOnline = info.SizeOffline = 1;
    info.Lts = lts;
    return info;
}

}  // namespace

TEST(UpdateCheck, VersionFileLines)
{
    TAppInfo info;
    QString error;
    // The appended lines must not disturb the result: one has too many tokens, the other assigns
    // OrbanelVersion without "var" and would turn 6.05 into 9.99 if it were taken.
    ASSERT_TRUE(ReadAppInfo(VersionFile("6.05", "[[\"6.30.2\"],[\"6.20.5\"]]") +
                                "a line with more than four tokens\r\nOrbanelVersion = \"9.99\";\r\n",
                            QStringLiteral("Orbanel"), &info, &error));
    EXPECT_EQ(info.Version.Major, 6);
    EXPECT_EQ(info.Version.Minor, 5);
    // The minor number is read as 5 but written with two digits, so the text, and the file names
    // built from it, say 6.05 and not 6.5.
    EXPECT_EQ(info.Version.ToString(), QStringLiteral("6.05"));
    EXPECT_EQ(info.SizeOnline, 123456);
    EXPECT_EQ(info.SizeOffline, 234567);
    EXPECT_EQ(info.Lts, QStringList({"6.30.2", "6.20.5"}));
    EXPECT_TRUE(info.IsValid());

    // Another application's lines, or none: not a valid file.
    ASSERT_TRUE(ReadAppInfo("var MarivoxVersion = \"6.50\";\r\n", QStringLiteral("Orbanel"), &info, &error));
    // The same info was valid after the read above, so this also shows that values of an earlier
    // file do not survive a new read.
    EXPECT_FALSE(info.IsValid());
    // A value that is not a number is an error, not a crash.
    EXPECT_FALSE(ReadAppInfo("var OrbanelVersion = \"6.x\";\r\n", QStringLiteral("Orbanel"), &info, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("OrbanelVersion")));
}

TEST(UpdateCheck, ComparisonWithTheServersOffer)
{
    const QStringList lts2 = {"6.30.1", "6.20.5"};
    // Without Lts an older offer is no update, never a downgrade. With Lts the state depends on
    // the first two numbers: 6.30.1 to 6.30.2 is an update, 6.20.3 to 6.30.2 an upgrade, 6.41 to
    // 6.30.2 a downgrade. Fixed prefers the entry of the installed line, so 6.20.3 gets 6.20.5
    // although 6.30.1 is listed first; where that line is not offered, as for 6.31.0, the 6.30.1
    // entry is used.
    struct {
        const char* Installed;
        TAppInfo Online;
        bool Lts, Fixed;
        TUpdateStatus State;
        // Empty means that the case does not check the name, not that the name must be empty.
        const char* FileName;
    } cases[] = {
        {"6.41", Info(6, 5), false, false, usNoUpdate, "Orbanel.Installer.Offline-6.05.exe"},
        {"6.41", Info(6, 50), false, false, usUpdate, "Orbanel.Installer.Offline-6.50.exe"},
        {"6.41", Info(6, 41), false, false, usNoUpdate, ""},
        {"2.0", Info(1, 9), false, false, usNoUpdate, ""},  // an older major with a higher minor
        {"1.9", Info(2, 0), false, false, usUpdate, ""},
        {"6.41", Info(6, 50, {}), true, false, usNoUpdate, ""},
        {"6.41", Info(6, 50, {"6.30.2"}), true, false, usDowngrade, "Orbanel-LTS.Installer-6.30.2.exe"},
        {"6.30.1", Info(6, 50, {"6.30.2"}), true, false, usUpdate, "Orbanel-LTS.Installer-6.30.2.exe"},
        {"6.30.2", Info(6, 50, {"6.30.2"}), true, false, usNoUpdate, ""},
        {"6.20.3", Info(6, 50, {"6.30.2"}), true, false, usUpgrade, ""},
        {"6.10.0", Info(6, 50, {"5.50.0"}), true, false, usDowngrade, ""},  // a lower major with a higher minor
        {"6.20.3", Info(6, 50, lts2), true, true, usUpdate, "Orbanel-LTS.Installer-6.20.5.exe"},
        {"6.20.5", Info(6, 50, lts2), true, true, usNoUpdate, ""},
        {"6.20.3", Info(6, 50, {"6.30.1"}), true, true, usUpgrade, "Orbanel-LTS.Installer-6.30.1.exe"},
        {"6.31.0", Info(6, 50, lts2), true, true, usDowngrade, "Orbanel-LTS.Installer-6.30.1.exe"},
    };
    for (const auto& c : cases) {
        const TUpdateComparison r =
            CompareWithOnline(QString::fromLatin1(c.Installed), c.Online, c.Lts, c.Fixed, QStringLiteral("Orbanel"));
        EXPECT_EQ(r.State, c.State) << c.Installed << " lts " << c.Lts << c.Fixed;
        if (*c.FileName)
            EXPECT_EQ(r.FileName, QString::fromLatin1(c.FileName)) << c.Installed;
    }
}

TEST(UpdateCheck, WhenTheCheckIsDue)
{
    // The day number is passed in, so the result does not depend on the clock.
    const int today = 46000;
    // With Check 1 the interval counts and its last day is included: 30 days after the last check
    // it is due, after 10 it is not. Check 0 is not due by itself, Check 2 is due even on the day
    // of the last check, and Force overrides both the setting and the date.
    struct {
        bool Force;
        int Check, Last, Days;
        bool Due;
    } cases[] = {
        {false, 1, today - 10, 30, false}, {false, 1, today - 30, 30, true}, {false, 0, 0, 30, false},
        {true, 0, today, 30, true},        {false, 2, today, 30, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUpdateDue(c.Force, c.Check, c.Last, c.Days, today), c.Due) << c.Check << " " << c.Last;
}

class UpdateCheckRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the start-up, so that a box shown there is recorded too instead of
        // waiting for a click.
        SetMessageBoxPresenter(&Boxes);
        TBuildVersion build;
        build.Major = 6;
        build.Minor = 41;
        build.FileVersion = QStringLiteral("6.41.0.0");
        // 6.41 is the installed version that the versions served by the tests are measured
        // against.
        ASSERT_TRUE(ApplicationStartup(SupportedRecorderTypes(), atOrbanel, build).Ok);
        // Removes the whole group, so values left by an earlier run cannot decide whether a check
        // is due.
        Settings().remove(QStringLiteral("Update"));
    }
    void TearDown() override
    {
        Settings().remove(QLatin1String(UpdateServerSettingKey));
        Settings().remove(QStringLiteral("Update"));
        // Boxes dies with the fixture, so the global presenter must not keep pointing to it.
        SetMessageBoxPresenter(nullptr);
    }
    // A new object for each call is enough: within one process QSettings objects of the same
    // organization and application see each other's changes at once.
    static QSettings Settings() { return QSettings(QStringLiteral("Veltara"), QStringLiteral("Orbanel")); }

    // A forced check, as the menu runs it, waited for.
    void Check()
    {
        TUpdateCheck* check = CheckForUpdates(true, &FOwner);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(check, nullptr);
        EXPECT_TRUE(IsUpdateRunning());
        // The spy is attached after the check has started, so Finished must not be emitted within
        // CheckForUpdates itself but from the event loop that wait() runs.
        QSignalSpy done(check, &TUpdateCheck::Finished);
        ASSERT_TRUE(done.wait(30000));
        EXPECT_FALSE(IsUpdateRunning());
    }

    TRecordedNotices Boxes;

private:
    QObject FOwner;
};

TEST_F(UpdateCheckRun, TellsWhichVersionIsNewerAndWhereToGetIt)
{
    THttpStub stub;
    Settings().setValue(QLatin1String(UpdateServerSettingKey), stub.Base());
    const QString path = QStringLiteral("/updates/Orbanel/Orbanel.js");
    struct {
        const char* Online;
        // Only the beginning is compared; what follows "Get it from " is left open.
        const char* Shown;
    } cases[] = {
        {"6.50", "New version available: Orbanel 6.50 is available.\rGet it from "},
        {"6.41", "Update: No update available"},
        {"6.05", "Update: No update available"},
    };
    for (const auto& c : cases) {
        Boxes.Shown.clear();
        stub.Files[path] = VersionFile(c.Online);
        Check();
        ASSERT_EQ(Boxes.Shown.size(), 1) << c.Online;
        EXPECT_TRUE(Boxes.Shown[0].startsWith(QString::fromLatin1(c.Shown))) << Boxes.Shown[0].toStdString();
    }
    // One request for each of the three checks: nothing is fetched beyond the version file.
    EXPECT_EQ(stub.Requests.size(), 3);
    EXPECT_EQ(stub.Requests.last(), path);
    // A forced check also records its day, which the interval is later counted from.
    EXPECT_EQ(Settings().value(QStringLiteral("Update/Last")).toInt(), TodayAsDays());
}

// A check that could not read the server's answer says it failed and where
// the server is set; the event log keeps why. "No update available" is said
// only of an answer that was read. The check of the start-up is run.
TEST_F(UpdateCheckRun, AnAnswerThatCannotBeReadIsAFailedCheck)
{
    const QString path = QStringLiteral("/updates/Orbanel/Orbanel.js");
    const QString failed = QStringLiteral("Update check failed: ") + UpdateCheckFailedText();
    ASSERT_TRUE(failed.contains(QStringLiteral("Settings > Options, page Update, \"Update server\"")));
    struct {
        const char* Name;
        QByteArray File;      // the version file served (empty: none, 404)
        bool Elsewhere;       // redirected to another server
        bool Gone;            // no server listens
        const char* Logged;   // what the event log says
        bool Read;
    } cases[] = {
        {"a version file", VersionFile("6.41"), false, false, nullptr, true},
        {"a page that is no version file", "<html><body>Moved</body></html>\r\n", false, false,
         "not a valid version file", false},
        {"a version that is no number", "var OrbanelVersion = \"6.x\";\r\n", false, false, "OrbanelVersion", false},
        {"a long-term version that is no version", VersionFile("6.41", "[[\"six\"]]"), false, false,
         "not a valid version", false},
        {"no version file", {}, false, false, "Update check: ", false},
        {"a redirect to another server", {}, true, false, "Update check: ", false},
        {"no server", {}, false, true, "Update check: ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Only with this setting does the long-term list matter; without it 6.41 against 6.41
        // would simply be no update. Comparing with a std::string compares the text, not the
        // pointers.
        if (c.Name == std::string("a long-term version that is no version"))
            Settings().setValue(QStringLiteral("Update/LTS"), true);
        THttpStub stub;
        if (!c.File.isEmpty())
            stub.Files[path] = c.File;
        if (c.Elsewhere) {
            // 9.00 is newer than the installed 6.41, so following the redirect would show an offer
            // instead of the failure.
            stub.Files[QStringLiteral("/elsewhere.js")] = VersionFile("9.00");
            // localhost reaches the same stub on the same port, but as a different host name it
            // counts as another server.
            stub.Redirects[path] = stub.Base().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")).toLatin1() +
                                   "/elsewhere.js";
        }
        QString base = stub.Base();
        if (c.Gone) {
            // Listens just long enough to get a free port number. The socket closes at the end of
            // this block, so nothing answers there when the check runs.
            QTcpServer gone;
            ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
            base = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
        }
        Settings().setValue(QLatin1String(UpdateServerSettingKey), base);
        // Makes an unforced check due whatever day an earlier round may have recorded.
        Settings().setValue(QStringLiteral("Update/Check"), 2);
        Boxes.Shown.clear();
        TUpdateCheck* check = CheckForUpdates(false, nullptr);
        ASSERT_NE(check, nullptr);
        QSignalSpy done(check, &TUpdateCheck::Finished);
        ASSERT_TRUE(done.wait(30000));
        EXPECT_EQ(Boxes.Shown, QStringList({c.Read ? QStringLiteral("Update: No update available") : failed}));
        if (c.Logged)
            EXPECT_TRUE(QString::fromLatin1(ReadAll(EventLog::LogFileName())).contains(QString::fromLatin1(c.Logged)));
        // The target is served by this same stub, so a followed redirect would appear here as a
        // second request.
        if (c.Elsewhere)
            EXPECT_EQ(stub.Requests, QStringList({path}));
        // Later rounds have to compare the normal version again.
        Settings().remove(QStringLiteral("Update/LTS"));
    }
}

TEST_F(UpdateCheckRun, NoServerOrNotDueFetchesNothing)
{
    // No server is set at this point either, yet an unforced check that is not due stays silent
    // about it.
    Settings().setValue(QStringLiteral("Update/Check"), 0);
    EXPECT_EQ(CheckForUpdates(false, nullptr), nullptr);
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    // Asked for, without a server: told so.
    EXPECT_EQ(CheckForUpdates(true, nullptr), nullptr);
    // Told where the server is set.
    EXPECT_EQ(Boxes.Shown, QStringList({"Check for Updates: No update server is set.\r"
                                        "The update server is set under Settings > Options, page Update."}));
    Boxes.Shown.clear();
    Settings().setValue(QLatin1String(UpdateServerSettingKey), QStringLiteral("updates.example.com"));
    EXPECT_EQ(CheckForUpdates(true, nullptr), nullptr);
    EXPECT_EQ(Boxes.Shown, QStringList({"Check for Updates: The update server \"updates.example.com\" is not an "
                                        "http or https address.\r"
                                        "The update server is set under Settings > Options, page Update."}));
    EXPECT_FALSE(IsUpdateRunning());
}

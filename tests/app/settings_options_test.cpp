// The rules of the main window's settings dialogs, and the round trip of
// the dialogs' settings through the files that keep them.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>

#include "app/main_form_state.h"
#include "app/recorder_ini_file.h"
#include "app/recorder_type_switching.h"
#include "app/settings_options.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_options.h"
#include "conversion/conversion_utils.h"
#include "conversion/data_headers.h"
#include "conversion/settings_rules.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/settings_sync.h"
#include "foundation/recorder_state.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "memory_reports/information_report.h"
#include "settings_test_support.h"
#include "test_support.h"

namespace {

// Checks that choices made in the settings dialogs reach the program's globals, files and
// QSettings store, and come back from there. SetUp resets the globals, makes a fresh folder and
// switches to TavikKestoNr; if that fails, the test body does not run. The usual path is to load a
// struct, change it, store it, and compare the globals or a newly loaded struct. Restart goes
// further: it clears the globals and reads the type's settings again, so WriteTypeIniFile must run
// before it. The globals are shared between tests, hence the reset in TearDown.
class SettingsOptions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        SetApplicationType(atOrbanel);
        dir = MakeTempDir(QStringLiteral("settings"));
        MainFormState().Dir = dir;
        QString error;
        ASSERT_TRUE(SwitchRecorderType(TavikKestoNr, false, &error)) << error.toStdString();
    }
    void TearDown() override { ResetGlobals(); }

    // What the next start of the program reads: the globals at their start
    // values, then the type's settings file.
    void Restart()
    {
        // Copied before the reset, so the last check can prove that the restart arrived at the
        // same settings file.
        const QString file = MainFormState().TypeIniFileName;
        ResetGlobals();
        MainFormState().Dir = dir;
        QString error;
        ASSERT_TRUE(SwitchRecorderType(TavikKestoNr, false, &error)) << error.toStdString();
        ASSERT_EQ(MainFormState().TypeIniFileName, file);
    }
    // A member of the fixture and not a global, so it outlasts ResetGlobals and Restart can put it
    // back.
    QString dir;
};

}  // namespace

// The values go in through the dialogs' store functions and are read back after a restart. They
// have to differ from the start values, or the comparisons would hold even if nothing had been
// saved.
TEST_F(SettingsOptions, UnitsLimitsTimingsAndFormatSurviveTheSettingsFile)
{
    TUnitsValues units = LoadUnitsValues();
    units.Temperature = {eFahrenheit, 1};
    units.InnerTemperature = {eFahrenheit, 3};
    units.Pressure = {ePSI, 0};
    units.Salinity = {4, 1};
    units.VelocityDecimals = 4;
    StoreUnitsValues(TUnitsDialogKind::UCTD, units);

    TComParameters timing = LoadComParameters(false);
    // Seven different numbers, so two fields swapped on the way through the file would be noticed.
    timing = {5, 2500, 35, 450, 1500, 500, 50};
    StoreComParameters(timing, false);

    TDatFormatChoice format = LoadDatFormatChoice();
    format.MonthFirst = true;
    format.DateSeparator = 1;
    format.DecimalDot = true;
    // What is stored is the result of ChooseFieldSpace and not format itself, so the check after
    // the restart applies the same function before comparing.
    StoreDatFormatChoice(ChooseFieldSpace(format));

    TViewDataOptions view = LoadViewDataOptions(TavikCTDNr);
    view.DatAfterRetrieval = false;
    view.RocAfterReconversion = true;
    StoreViewDataOptions(view, TavikCTDNr);

    TConnectionOptionsView connection = LoadConnectionOptions(TavikKestoNr, false, false, false);
    connection.AutoRetrieveItem = 1;  // automatic retrieval upon connection
    StoreConnectionOptions(connection, TavikKestoNr, false, connection.CableShown);

    // Up to here the changes live in the globals alone; without this write the restart would lose
    // them.
    ASSERT_TRUE(WriteTypeIniFile());
    Restart();

    EXPECT_EQ(LoadConnectionOptions(TavikKestoNr, false, false, false).AutoRetrieveItem, 1);
    // The dialog's item 1 is kept as 0, which is why this number differs from the one in the line
    // before.
    EXPECT_EQ(AutoDataRetrieve(), 0);
    EXPECT_EQ(LoadUnitsValues().Temperature, units.Temperature);
    EXPECT_EQ(LoadUnitsValues().InnerTemperature, units.InnerTemperature);
    EXPECT_EQ(LoadUnitsValues().Pressure, units.Pressure);
    EXPECT_EQ(LoadUnitsValues().Salinity, units.Salinity);
    EXPECT_EQ(LoadUnitsValues().VelocityDecimals, 4);
    EXPECT_EQ(LoadComParameters(false), timing);
    EXPECT_EQ(LoadDatFormatChoice(), ChooseFieldSpace(format));
    TViewDataOptions back = LoadViewDataOptions(TavikCTDNr);
    EXPECT_FALSE(back.DatAfterRetrieval);
    EXPECT_TRUE(back.RocAfterReconversion);

    // The next conversion writes its headers and rows with them.
    const TDataHeaderSettings headers = CurrentDataHeaderSettings();
    EXPECT_EQ(headers.Format, DatFormatOptions());
    EXPECT_EQ(headers.TempUnits, units.Temperature);
    EXPECT_EQ(headers.PressureUnits, units.Pressure);
    // These checks look past the dialog structs at what a conversion uses: the field space has
    // become a blank, DateSeparator 1 a slash and DecimalDot a point.
    EXPECT_EQ(FieldSeparatorChar(), QLatin1Char(' '));
    EXPECT_EQ(DatSeparators().DateSeparator, QLatin1Char('/'));
    EXPECT_EQ(DataFormatSettings().DecimalSeparator, QLatin1Char('.'));
}

// The boxes offered depend on the type and three flags together. TavikKestoNr loses the cable box
// once a recorder is connected, while TavikQuelpNr has it in the production row and gets the flash
// box in the smart erase row.
TEST_F(SettingsOptions, ConnectionOptionsFollowTheTypeAndState)
{
    struct Case {
        TLoggerType type;
        bool connected, production, smartErase;
        bool echoShown, cableShown, flashShown;
    };
    const Case cases[] = {
        {TavikKestoNr, false, false, false, true, true, false},
        {TavikKestoNr, true, false, false, true, false, false},
        {TavikQuelpNr, false, false, true, true, false, true},
        {TavikQuelpNr, false, true, false, true, true, false},
        {PelluneCTDnr, false, true, false, false, false, false},  // on a cable: no box options
        {TavikGeoMagNr, false, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        const TConnectionOptionsView v = LoadConnectionOptions(c.type, c.connected, c.production, c.smartErase);
        EXPECT_EQ(v.EchoShown, c.echoShown) << c.type;
        EXPECT_EQ(v.CableShown, c.cableShown) << c.type << " connected " << c.connected;
        EXPECT_EQ(v.FlashEraseShown, c.flashShown) << c.type;
    }
}

// The radio position and the stored number follow different orders, so storing and loading must
// convert in opposite directions. The second half is about the return value, which tells the
// caller that the interface needs a power cycle.
TEST_F(SettingsOptions, ConnectionOptionsStoreTheRetrievalChoiceAndTellWhenToCyclePower)
{
    // Radio items: 0 don't retrieve (1), 1 automatic (0), 2 ask (2).
    const int stored[3] = {1, 0, 2};
    // Both directions are checked for an item: 0 is stored as 1 and must load as 0 again.
    for (int item = 0; item < 3; ++item) {
        TConnectionOptionsView v = LoadConnectionOptions(TavikKestoNr, false, false, false);
        v.AutoRetrieveItem = item;
        StoreConnectionOptions(v, TavikKestoNr, false, v.CableShown);
        EXPECT_EQ(AutoDataRetrieve(), stored[item]);
        EXPECT_EQ(LoadConnectionOptions(TavikKestoNr, false, false, false).AutoRetrieveItem, item);
    }
    TConnectionOptionsView v = LoadConnectionOptions(TavikKestoNr, false, false, false);
    v.Cable = true;
    v.EchoCheck = false;
    v.CrcTest = false;
    PortLinesOn() = false;
    // The cable box is newly offered here, but the port lines are off, so there is no power to
    // cycle and the result is false.
    EXPECT_FALSE(StoreConnectionOptions(v, TavikKestoNr, false, false));
    EXPECT_TRUE(TestBoardMode());
    // The single EchoCheck box stands for two flags, and clearing it must clear both.
    EXPECT_FALSE(DataEchoCheck());
    EXPECT_FALSE(SecondEchoCheck());
    EXPECT_FALSE(RitConnectionFacts().CrcTestOnRid);
    // The cable option became available while the interface is powered.
    PortLinesOn() = true;
    EXPECT_TRUE(StoreConnectionOptions(v, TavikKestoNr, false, false));
    // The last argument says whether the cable box was offered before. From not offered to offered
    // gave true above; offered both times is no change and gives false.
    EXPECT_FALSE(StoreConnectionOptions(v, TavikKestoNr, false, true));
    // No cable while a recorder is connected.
    v.CableShown = false;
    // Cable is still true in v, but with the box hidden and a recorder connected the test board
    // mode has to go off.
    StoreConnectionOptions(v, TavikKestoNr, true, false);
    EXPECT_FALSE(TestBoardMode());
    PortLinesOn() = false;
}

// A hidden option must not overwrite the stored one. The second store passes false for a type that
// does not offer the binary view, and OnlineBinary stays true.
TEST_F(SettingsOptions, TheBinaryOnlineViewIsStoredOnlyWhereOffered)
{
    TViewDataOptions v = LoadViewDataOptions(TavikCTDNr);
    ASSERT_TRUE(v.OnlineAsBinaryShown);
    v.OnlineAsBinary = true;
    StoreViewDataOptions(v, TavikCTDNr);
    EXPECT_TRUE(OnlineBinary());
    TViewDataOptions other = LoadViewDataOptions(TavikKestoHrtNr);
    EXPECT_FALSE(other.OnlineAsBinaryShown);
    other.OnlineAsBinary = false;
    StoreViewDataOptions(other, TavikKestoHrtNr);
    EXPECT_TRUE(OnlineBinary());
}

TEST_F(SettingsOptions, UserPathsListTheFileAndTheCurrentFolder)
{
    const QString ini = dir + QStringLiteral("/UserPath.INI");
    // Passed by reference and trimmed by the load, so the blanks around /data/b are gone from this
    // variable afterwards.
    QString path = QStringLiteral(" /data/b ");
    QString ident = QStringLiteral("Boat ");
    // Without the file: the current folder alone, selected.
    TUserPathList missing = LoadUserPaths(ini, path, ident);
    EXPECT_EQ(missing.Paths, QStringList{QStringLiteral("/data/b")});
    EXPECT_EQ(missing.Descriptions, QStringList{QStringLiteral("Boat")});
    EXPECT_EQ(missing.Index, 0);
    EXPECT_EQ(path, QStringLiteral("/data/b"));

    WriteText(ini, "[Count]\r\nNumber=4\r\n[Last]\r\nLastPath=/data/z\r\nLastIdent=Zed\r\n"
                   "[UserPaths]\r\n1 Path=/data/a\r\n1 DeSc=Shore\r\n2 Path=/data/b\r\n2 DeSc=old name\r\n"
                   "3 Path=\r\n3 DeSc=gone\r\n4 Path=/data/c\r\n");
    // Entry 3 has an empty path and is dropped. Entry 4 has no description and is named Path-4
    // after its number in the file, not its place in the list. The last path is not among the
    // entries and is added at the end. Entry 2 equals the current path, so it is selected at index
    // 1 and its old name gives way to Boat.
    const TUserPathList list = LoadUserPaths(ini, path, ident);
    EXPECT_EQ(list.Paths, (QStringList{"/data/a", "/data/b", "/data/c", "/data/z"}));
    EXPECT_EQ(list.Descriptions, (QStringList{"Shore", "Boat", "Path-4", "Zed"}));
    EXPECT_EQ(list.Index, 1);
}

TEST_F(SettingsOptions, UserPathsAreWrittenAsTheFileKeepsThem)
{
    const QString ini = dir + QStringLiteral("/UserPath.INI");
    // An earlier, longer list: its third entry must not come back.
    WriteText(ini, "[UserPaths]\r\n3 Path=/old\r\n3 DeSc=Old\r\n");
    TUserPathList list;
    list.Paths = QStringList{QStringLiteral("/data/a"), QStringLiteral("/data/b")};
    list.Descriptions = QStringList{QStringLiteral("Shore"), QStringLiteral("Boat")};
    list.Index = 1;
    // The current path and description are passed beside the list; here they repeat the selected
    // entry.
    ASSERT_TRUE(SaveUserPaths(ini, list, QStringLiteral("/data/b"), QStringLiteral("Boat")));
    ExpectSameLines(GoldenLines(QStringLiteral("UserPath.INI"), dir), WrittenLines(ini));

    QString path = QStringLiteral("/data/b");
    QString ident = QStringLiteral("Boat");
    // Loading selects the entry that equals path, here /data/b, so Index comes back as 1 like in
    // the saved list.
    EXPECT_EQ(LoadUserPaths(ini, path, ident), list);
}

// A list with a single entry is left as it is, so there is still an entry to select. Otherwise the
// selected entry goes and the selection moves to the one before it.
TEST(UserPathList, DeleteKeepsTheLastEntryAndSelectsThePrevious)
{
    TUserPathList one;
    one.Paths = QStringList{QStringLiteral("/a")};
    one.Descriptions = QStringList{QStringLiteral("A")};
    DeleteUserPath(one);
    EXPECT_EQ(one.Paths.size(), 1);

    TUserPathList three;
    three.Paths = QStringList{"/a", "/b", "/c"};
    three.Descriptions = QStringList{"A", "B", "C"};
    // There is no entry before index 0, so after the deletion the selection stays at 0 and now
    // means /b. Deleting /c at index 1 then moves it back to 0.
    three.Index = 0;
    DeleteUserPath(three);
    EXPECT_EQ(three.Paths, (QStringList{"/b", "/c"}));
    EXPECT_EQ(three.Index, 0);
    three.Index = 1;
    DeleteUserPath(three);
    EXPECT_EQ(three.Paths, QStringList{"/b"});
    EXPECT_EQ(three.Index, 0);
    AddUserPath(three, QStringLiteral("/d"), QStringLiteral("D"));
    // A new entry goes to the end and becomes the selected one: /b was alone at 0, so /d gets 1.
    EXPECT_EQ(three.Index, 1);
    EXPECT_EQ(three.Descriptions.last(), QStringLiteral("D"));
}

// DataFolderProblem answers with a text that is empty when the folder can be used and otherwise
// contains its path, so the user can tell which folder is meant.
TEST_F(SettingsOptions, AFolderThatIsMissingOrCannotBeWrittenIsRefusedByName)
{
    EXPECT_TRUE(DataFolderProblem(dir).isEmpty());
    const QString missing = dir + QStringLiteral("/nowhere");
    EXPECT_TRUE(DataFolderProblem(missing).contains(missing));

    // The directories dialog's choice of such a folder changes nothing.
    TDirectoriesChoice choice;
    choice.UserDefined = true;
    choice.List.Paths = QStringList{missing};
    choice.List.Descriptions = QStringList{QStringLiteral("Gone")};
    // A copy and not a reference, so the later comparisons can see a change. The folder has to be
    // checked before any path, flag or file is touched.
    const TMainFormState before = MainFormState();
    QString error;
    EXPECT_FALSE(ApplyDirectoriesChoice(choice, &error));
    EXPECT_TRUE(error.contains(missing));
    EXPECT_FALSE(CurrentLogger().UserDefOn());
    EXPECT_EQ(MainFormState().DataPath, before.DataPath);
    EXPECT_EQ(MainFormState().UserDataPath, before.UserDataPath);
    EXPECT_FALSE(QFile::exists(UserPathIniFile()));

    const QString locked = dir + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Tries a real write instead of trusting the permission bits, because a user such as root can
    // write in spite of them.
    const bool enforced = !QFile(locked + QStringLiteral("/x")).open(QIODevice::WriteOnly);
    if (enforced)
        EXPECT_TRUE(DataFolderProblem(locked).contains(locked));
    // Write permission is given back before GTEST_SKIP leaves the test, so the temporary folder
    // can be cleaned up.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!enforced)
        GTEST_SKIP() << "folder permissions are not enforced for this user";
}

// Follows a chosen folder through the apply, the settings file and a restart. The list itself is
// kept in a file of its own, which is why it is loaded separately at the end.
TEST_F(SettingsOptions, AChosenUserFolderBecomesTheDataFolderAndIsKept)
{
    const QString folder = MakeTempDir(QStringLiteral("userdata"));
    TDirectoriesChoice choice;
    choice.UserDefined = true;
    choice.CreateRecorderDirs = false;
    // The wanted folder is second on purpose, so a choice by Index can be told from one that takes
    // the first path.
    choice.List.Paths = QStringList{QStringLiteral("/elsewhere"), folder};
    choice.List.Descriptions = QStringList{QStringLiteral("Other"), QStringLiteral("Survey")};
    choice.List.Index = 1;
    QString error;
    ASSERT_TRUE(ApplyDirectoriesChoice(choice, &error)) << error.toStdString();
    EXPECT_TRUE(CurrentLogger().UserDefOn());
    // DataPath ends with a slash, while UserDataPath, checked after the restart, is kept without
    // one. Code that joins file names must not mix up the two forms.
    EXPECT_EQ(MainFormState().DataPath, folder + QLatin1Char('/'));
    EXPECT_EQ(MainFormState().UserPathIdentity, QStringLiteral("Survey"));
    EXPECT_FALSE(TypeIniOptions().UserSubDir);
    ASSERT_TRUE(WriteTypeIniFile());
    Restart();
    EXPECT_TRUE(CurrentLogger().UserDefOn());
    EXPECT_EQ(MainFormState().UserDataPath, folder);
    EXPECT_EQ(MainFormState().DataPath, folder + QLatin1Char('/'));
    // Copies, because LoadUserPaths may change the strings it is given and these belong to the
    // main form's state.
    QString path = MainFormState().UserDataPath;
    QString ident = MainFormState().UserPathIdentity;
    const TUserPathList back = LoadUserPaths(UserPathIniFile(), path, ident);
    EXPECT_EQ(back.Paths, choice.List.Paths);
    EXPECT_EQ(back.Index, 1);
}

// The four flags given to ApplySettingsPages mark the touched pages, the first being the Update
// page and the last the estimate page. Changed values of an unmarked page must stay out of the
// globals and the store.
TEST_F(SettingsOptions, OnlyTheTouchedPagesOfTheOptionsDialogAreWritten)
{
    // This store is addressed by two names and not through dir, so the fresh folder does not
    // separate it from other tests. It is therefore emptied before and after use.
    QSettings ini(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    // Written as the program writes its settings: its objects hold no change.
    ASSERT_TRUE(ChangeSettingsWhole(ini, [](QSettings& AChanged) {
        AChanged.clear();
        AChanged.setValue(QStringLiteral("Update/Check"), 0);
    }));
    TSettingsPagesView v = LoadSettingsPages(ini, TavikCTDNr, false, 0, true);
    EXPECT_EQ(v.UpdateCheck, 0);
    // Update/Check is the sole key in the store, so the 30 days and the start-up value 0 are the
    // defaults for missing keys.
    EXPECT_EQ(v.UpdateDays, 30);
    EXPECT_EQ(v.StartupWizard, 0);
    EXPECT_TRUE(v.ZeroPressureShown);
    EXPECT_TRUE(v.ZeroConductivityShown);
    EXPECT_EQ(UpdateLastText(v.UpdateLast, 46000), QStringLiteral("Never checked for update"));
    // Both arguments are day numbers: 46000 - 45990 gives 10 days.
    EXPECT_EQ(UpdateLastText(45990, 46000), QStringLiteral("Last check was 10 days ago"));

    // Every control changed, only the estimate page marked as touched.
    v.UpdateCheck = 1;
    v.StartupWizard = 2;
    // Set to the opposite of the global, so it shows whether the value was stored or left alone.
    v.ZeroPressure = !NegativeToZero();
    v.ShortPresentation = true;
    int writes = 0;
    ApplySettingsPages(v, {false, false, false, true}, ini, [&writes] { ++writes; });
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(TypeIniOptions().Simple);
    EXPECT_NE(NegativeToZero(), v.ZeroPressure);
    EXPECT_EQ(ini.value(QStringLiteral("Update/Check")).toInt(), 0);
    EXPECT_FALSE(ini.contains(QStringLiteral("Connection Wizard/Startup")));

    ApplySettingsPages(v, {true, true, true, false}, ini, [&writes] { ++writes; });
    // The callback runs once for an apply and not once for a page: three touched pages raise the
    // count from 1 to 2.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(ini.value(QStringLiteral("Update/Check")).toInt(), 1);
    EXPECT_EQ(ini.value(QStringLiteral("Connection Wizard/Startup")).toInt(), 2);
    EXPECT_EQ(NegativeToZero(), v.ZeroPressure);
    // A grayed start-up box writes nothing.
    v.StartupWizard = 0;
    // The page is marked as touched, yet the 2 stored before must remain. The callback is empty
    // here, so this path has to manage without one.
    ApplySettingsPages(v, {false, true, false, false}, ini, {});
    EXPECT_EQ(ini.value(QStringLiteral("Connection Wizard/Startup")).toInt(), 2);

    // Temperature recorders have no pressure box; a hidden sub-type page.
    EXPECT_FALSE(LoadSettingsPages(ini, TavikQuelpHRTNr, false, 0, true).ZeroPressureShown);
    EXPECT_FALSE(LoadSettingsPages(ini, TavikCTDNr, true, 2, true).ConversionPageShown);
    EXPECT_FALSE(LoadSettingsPages(ini, TavikQuelpNr, false, 0, true).ZeroConductivityShown);
    ASSERT_TRUE(ChangeSettingsWhole(ini, [](QSettings& AChanged) { AChanged.clear(); }));
}

// The servers live on the Update page, under the keys the update check,
// the downloads and the ticket read.
TEST_F(SettingsOptions, TheServersAreSetOnTheUpdatePage)
{
    QSettings ini(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
    ASSERT_TRUE(ChangeSettingsWhole(ini, [](QSettings& AChanged) { AChanged.clear(); }));
    // With the store emptied, the load shows the defaults: no servers and port 9060.
    TSettingsPagesView v = LoadSettingsPages(ini, TavikTarvoNr, false, 0, true);
    EXPECT_EQ(v.UpdateServer, QString());
    EXPECT_EQ(v.TicketServer, QString());
    EXPECT_EQ(v.TicketPort, 9060);

    // Problem is looked for as part of the message, so a row can give the full text or just a
    // piece of it. The update server needs an http or https scheme, while the ticket server is a
    // bare host name or address with its port kept apart.
    const struct {
        const char* Update;
        const char* Ticket;
        int Port;
        const char* Problem;  // empty: can be stored
    } cases[] = {
        {"", "", 9060, ""},
        {"https://updates.example.com", "tickets.example.com", 9061, ""},
        {"http://10.0.0.5:8080/base", "10.0.0.6", 1, ""},
        {"updates.example.com", "", 9060, "The update server \"updates.example.com\" is not an http or https address"},
        {"ftp://updates.example.com", "", 9060, "is not an http or https address"},
        {"", "https://tickets.example.com", 9060, "The ticket server \"https://tickets.example.com\" is not a host"},
        {"", "tickets example", 9060, "is not a host name or address"},
        {"", "tickets.example.com", 0, "port 0 is not between 1 and 65535"},
    };
    for (const auto& c : cases) {
        v.UpdateServer = QString::fromLatin1(c.Update);
        v.TicketServer = QString::fromLatin1(c.Ticket);
        v.TicketPort = c.Port;
        const QString problem = SettingsPagesProblem(v);
        // Looks at the first character: an empty Problem means that the row has to be accepted.
        // Port 1 passes as the lower limit and port 0 is refused.
        if (*c.Problem == 0)
            EXPECT_TRUE(problem.isEmpty()) << c.Update << " " << c.Ticket << ": " << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromLatin1(c.Problem))) << problem.toStdString();
    }

    // Stored with the Update page, trimmed; other pages leave them.
    v.UpdateServer = QStringLiteral(" https://updates.example.com ");
    v.TicketServer = QStringLiteral("tickets.example.com");
    v.TicketPort = 9061;
    // The second page is marked and not the Update page, so the changed servers must not reach the
    // store.
    ApplySettingsPages(v, {false, true, false, false}, ini, {});
    EXPECT_FALSE(ini.contains(QStringLiteral("Updates/Server")));
    ApplySettingsPages(v, {true, false, false, false}, ini, {});
    EXPECT_EQ(ini.value(QStringLiteral("Updates/Server")).toString(), QStringLiteral("https://updates.example.com"));
    EXPECT_EQ(ini.value(QStringLiteral("Support/Server")).toString(), QStringLiteral("tickets.example.com"));
    EXPECT_EQ(ini.value(QStringLiteral("Support/Port")).toInt(), 9061);
    const TSettingsPagesView back = LoadSettingsPages(ini, TavikTarvoNr, false, 0, true);
    EXPECT_EQ(back.UpdateServer, QStringLiteral("https://updates.example.com"));
    EXPECT_EQ(back.TicketServer, QStringLiteral("tickets.example.com"));
    EXPECT_EQ(back.TicketPort, 9061);

    // Emptied: no server any more.
    v.UpdateServer.clear();
    // Blanks alone count as empty after trimming. The key is then removed, not kept with an empty
    // value.
    v.TicketServer = QStringLiteral("  ");
    ApplySettingsPages(v, {true, false, false, false}, ini, {});
    EXPECT_FALSE(ini.contains(QStringLiteral("Updates/Server")));
    EXPECT_FALSE(ini.contains(QStringLiteral("Support/Server")));
    // A stored port that is no port reads as the default.
    ASSERT_TRUE(ChangeSettingsWhole(ini, [](QSettings& AChanged) {
        // This text does not convert to a port number, so the load has to fall back to 9060
        // instead of returning 0.
        AChanged.setValue(QStringLiteral("Support/Port"), QStringLiteral("none"));
    }));
    EXPECT_EQ(LoadSettingsPages(ini, TavikTarvoNr, false, 0, true).TicketPort, 9060);
    ASSERT_TRUE(ChangeSettingsWhole(ini, [](QSettings& AChanged) { AChanged.clear(); }));
}

// The rate is typeBaud + (step - 3) * 100, which makes step 3 the untrimmed middle. For 38400,
// step 0 gives 38400 - 300 = 38100 and step 6 gives 38700.
TEST(BaudTrim, StepsMoveTheCatalogueRateInHundreds)
{
    struct Case {
        int step, typeBaud, current;
        TBaudTrim expected;
    };
    // The expected value holds the step, whether a trim is on, and two rates that are equal in
    // every row. In the third row 38100 is current and step 3 still gives 38400, so a listed step
    // starts from the type's rate and not from the current one.
    const Case cases[] = {
        {0, 38400, 4800, {0, true, 38100, 38100}},
        {6, 38400, 4800, {6, true, 38700, 38700}},
        {3, 38400, 38100, {3, false, 38400, 38400}},
        {1, 4800, 4800, {1, true, 4600, 4600}},
        {4, 4800, 4600, {4, true, 4900, 4900}},
        // A step outside the list keeps the trimmed rate.
        {9, 4800, 4700, {9, true, 4700, 4700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BaudTrimFor(c.step, c.typeBaud, c.current), c.expected) << "step " << c.step;
}

// A connected TavikQuelpHRTNr needs version 30, but without a connection 29 is no obstacle. Other
// types follow their own limits: TavikTarvoActNr has the item at version 1, while PelluneRoderNr
// lacks it at 40.
TEST(BaudTrim, TheMenuItemNeedsTheTypesFirmware)
{
    struct Case {
        TLoggerType type;
        bool connected;
        uint8_t version;
        bool visible;
    };
    const Case cases[] = {
        {TavikQuelpHRTNr, true, 29, false}, {TavikQuelpHRTNr, false, 29, true},
        {TavikQuelpHRTNr, true, 30, true},  {TavikTarvoHRTnr, true, 31, true},
        {TavikKestoHrtNr, true, 30, false}, {TavikTarvoActNr, true, 1, true},
        {TavikKestoAtHrtNr, false, 1, true}, {TavikQuelpNr, false, 1, false},
        {PelluneRoderNr, true, 40, false},
    };
    // The version is a uint8_t, which a stream would print as a character, hence the cast to int
    // in the message.
    for (const Case& c : cases)
        EXPECT_EQ(BaudTrimItemVisible(c.type, c.connected, c.version), c.visible)
            << c.type << " connected " << c.connected << " version " << int(c.version);
}

// The power cycle of the connection options drops and raises the port
// lines of a free link only, holding it for its second; a job's link keeps
// its lines.
TEST_F(SettingsOptions, ThePowerCycleLeavesTheLinesOfALinkInUse)
{
    QList<bool> holds;
    const auto listener = LinkHolderListener();
    // This listener refers to the local list, so the saved one must be put back before the test
    // ends and the list is destroyed.
    LinkHolderListener() = [&holds](bool AHeld) { holds << AHeld; };
    PortLinesOn() = true;
    ASSERT_TRUE(HoldLink(TLinkJob::OnlineRun));
    // Drops what the hold just made has logged, so an entry found after the loop must come from a
    // power cycle.
    holds.clear();
    // Five tries: a cycle's second taken by any of them would add up far
    // beyond the bound.
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < 5; ++i)
        CycleInterfacePower(TavikKestoNr);
    // At the 900 ms minimum checked further down, five real cycles would take at least 4500 ms,
    // well past this bound.
    EXPECT_LT(t.elapsed(), 2500);
    EXPECT_TRUE(PortLinesOn());
    EXPECT_EQ(LinkHolder(), TLinkJob::OnlineRun);
    EXPECT_TRUE(holds.isEmpty());
    ReleaseLink(TLinkJob::OnlineRun);

    // The release before this also notifies the listener, so its entry is dropped before the free
    // link is tried.
    holds.clear();
    t.restart();
    CycleInterfacePower(TavikKestoNr);
    // Slightly less than the full second, which leaves room for timer tolerance.
    EXPECT_GE(t.elapsed(), 900);
    // One hold and one release: the cycle takes the free link for itself while the lines are down
    // and gives it back.
    EXPECT_EQ(holds, (QList<bool>{true, false}));
    EXPECT_TRUE(PortLinesOn());
    EXPECT_FALSE(LinkHeld());
    LinkHolderListener() = listener;
    PortLinesOn() = false;
}

// Follows a trim step to the rate the link uses. Step 0 means (0 - 3) * 100, so the rate is 300
// below the type's; step 3 returns to the type's rate and turns the trim flag off.
TEST_F(SettingsOptions, AConfirmedTrimStepIsTheRateTheLinkUses)
{
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(TavikQuelpHRTNr);
    // Taken from the type table, so the checks hold for whatever rate is listed there.
    const int baud = static_cast<int>(LoggerTypeTable[TavikQuelpHRTNr].Baud);
    ApplyBaudTrim(0);
    EXPECT_EQ(BaudTrimIndex(), 0);
    EXPECT_TRUE(BaudTrimOn());
    EXPECT_EQ(TrimmedBaud(), baud - 300);
    EXPECT_EQ(BaudRate(), baud - 300);
    ApplyBaudTrim(3);
    EXPECT_FALSE(BaudTrimOn());
    EXPECT_EQ(BaudRate(), baud);
    // A type switch forgets the trim.
    ApplyBaudTrim(5);
    ResetRecorderVariantState();
    // The neutral index is 3 and not 0, since 0 would mean a trim of -300.
    EXPECT_EQ(BaudTrimIndex(), 3);
    EXPECT_FALSE(BaudTrimOn());
}

// Stores the limits through the layout of the type's dialog, writes the recorder's file, spoils
// the globals and reads the file again.
TEST_F(SettingsOptions, LimitsSurviveTheRecordersSettingsFile)
{
    CurrentLogger().SetSerialNumber(815);
    CurrentLogger().SetRecorderName();
    // The recorder gets its number, its name and the selected state before the write, because this
    // file belongs to one recorder and not to the type.
    CurrentLogger().RecorderNotSelected = false;
    TOorLayout layout = OorLayoutFor(OorDialogFor(TavikKestoNr), CurrentLogger());
    TOorValues v = LoadOorValues(layout);
    v.Temperature = {120, 3900, -4, 38};
    v.Second = {80, 3700, 2, 450};
    StoreOorValues(layout, v);
    QString error;
    ASSERT_TRUE(WriteRecIniFile(&error)) << error.toStdString();

    // The globals get values other than the stored ones, such as 4095 against 3900 and -5 to 55
    // against -4 to 38, so the comparison depends on the file really being read.
    TemperatureDvLimits().Max[3] = 4095;
    TemperatureUvLimits() = {-5, 55};
    PressureDvLimits().Min[3] = 0;
    PressureUvLimits() = {0, 900};
    ASSERT_TRUE(ReadRecIniFile(&error)) << error.toStdString();
    const TOorValues back = LoadOorValues(layout);
    EXPECT_EQ(back.Temperature, v.Temperature);
    // Second was filled above whatever the layout, but it has a place in the dialog only where the
    // layout has a second group, so it is compared just there.
    if (layout.Second)
        EXPECT_EQ(back.Second, v.Second);
}

/*
 * Pins down the decisions behind the main window that need no window to test: the question asked
 * on closing, the screenshot file name, the panel texts, the command line and the recorder type
 * list. Most tests walk a table whose rows hold the inputs first and the expected results after
 * them, and pass each row to one rule function. Only the recorder type list works on global state,
 * so that test resets the globals before and after.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/main_form_messages.h"
#include "app/main_form_rules.h"
#include "app/recorder_type_list.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"

TEST(CloseQuery, QuestionsByRecorderAndLink)
{
    struct Case {
        int type;
        bool connected, oldIdentity, portLines;
        TCloseQueryKind kind;
        const char* caption;
        const char* text;
        int boxType;
    };
    // The rows show which condition wins. Type 0, connected and with the old identity, is refused,
    // while type 3 with the same two flags is merely asked. Type 0 without a connection gets the
    // unplug warning even though portLines is set; for type 3 portLines turns AskQuit into
    // AskPortLines, with the same text and buttons.
    const Case cases[] = {
        {0, true, true, true, TCloseQueryKind::Refuse, "Sorry!",
         "The recorder is on-line!\rPlease put the recorder to sleep or start a new measurement sequence",
         MB_OK | MB_ICONWARNING},
        // The old identity matters only for type 0.
        {3, true, true, false, TCloseQueryKind::AskQuit, "Exit Orbanel", "Quit Orbanel?", MB_OKCANCEL | MB_ICONQUESTION},
        {0, false, false, true, TCloseQueryKind::AskUnplug, "Exit Orbanel",
         "Quit Orbanel?\rIMPORTANT!\rUnplug cable from recorder before quitting!", MB_OKCANCEL | MB_ICONWARNING},
        {3, true, false, true, TCloseQueryKind::AskPortLines, "Exit Orbanel", "Quit Orbanel?",
         MB_OKCANCEL | MB_ICONQUESTION},
        {13, false, false, false, TCloseQueryKind::AskQuit, "Exit Orbanel", "Quit Orbanel?",
         MB_OKCANCEL | MB_ICONQUESTION},
    };
    for (const Case& c : cases) {
        const TCloseQuery q = CloseQueryFor(QStringLiteral("Orbanel"), static_cast<TLoggerType>(c.type), c.connected,
                                            c.oldIdentity, c.portLines);
        EXPECT_EQ(q.Kind, c.kind) << c.type;
        EXPECT_EQ(q.Caption.toStdString(), c.caption);
        EXPECT_EQ(q.Text.toStdString(), c.text);
        EXPECT_EQ(q.BoxType, c.boxType);
        // The link is released on OK just when the port lines are in use and the close may go on:
        // true for the AskUnplug and AskPortLines rows, false for the first row, which has
        // portLines set but is refused.
        EXPECT_EQ(q.ReleaseLinkOnOk, c.portLines && c.kind != TCloseQueryKind::Refuse);
    }
}

// A job holding the link refuses the close, named as the refusals of the
// entries name it; only the online runs and the test controllers are the
// close's to end.
TEST(CloseQuery, ARunningJobRefusesTheCloseNamingIt)
{
    struct Case {
        TLinkJob job;
        bool ended;
        const char* text;
    };
    const Case cases[] = {
        {TLinkJob::Restore, false,
         "The restore of a recorder backup is running; wait until it has finished, or cancel it"},
        {TLinkJob::Download, false, "A data retrieval is running; wait until it has finished, or cancel it"},
        {TLinkJob::Sleep, false, "The disconnect of the recorder is running; wait until it has finished, or cancel it"},
        {TLinkJob::OnlineRun, true, "An online measurement is running; wait until it has finished, or cancel it"},
        {TLinkJob::TestController, true, "The test controller is running; wait until it has finished, or cancel it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CloseEndsLinkJob(c.job), c.ended);
        // The refusal is built for all five jobs, including the two that the close ends itself, so
        // a caller has to ask CloseEndsLinkJob first to know whether to show it.
        const TCloseQuery q = CloseRefusedWhileJobRuns(QStringLiteral("Orbanel"), c.job);
        EXPECT_EQ(q.Kind, TCloseQueryKind::Refuse);
        EXPECT_EQ(q.Caption, QStringLiteral("Exit Orbanel"));
        EXPECT_EQ(q.Text.toStdString(), c.text);
        EXPECT_EQ(q.BoxType, MB_OK | MB_ICONWARNING);
        EXPECT_FALSE(q.ReleaseLinkOnOk);
    }
}

TEST(ScreenshotName, OnlyPlainBaseNamesBecomeJpegs)
{
    struct Case {
        const char* answer;
        bool ok;
        bool empty;
        const char* fileName;
    };
    // Outer blanks are trimmed and the extension is replaced, so "  field day 3.jpeg " gives
    // "field day 3.JPG". An answer of blanks alone counts as empty and not as an error. Separators
    // of either kind, a drive colon, ".." and a name with nothing before its extension are
    // refused, with both Ok and Empty false.
    const Case cases[] = {
        {"shot.png", true, false, "shot.JPG"},
        {"shot", true, false, "shot.JPG"},
        {"  field day 3.jpeg ", true, false, "field day 3.JPG"},
        {"", false, true, ""},
        {"   ", false, true, ""},
        {"../evil", false, false, ""},
        {"..", false, false, ""},
        {"a/b", false, false, ""},
        {"a\\b", false, false, ""},
        {"C:shot", false, false, ""},
        {"/etc/passwd", false, false, ""},
        {".png", false, false, ""},
    };
    for (const Case& c : cases) {
        const TScreenshotName n = CheckScreenshotName(QString::fromUtf8(c.answer));
        EXPECT_EQ(n.Ok, c.ok) << c.answer;
        EXPECT_EQ(n.Empty, c.empty) << c.answer;
        EXPECT_EQ(n.FileName.toStdString(), c.fileName) << c.answer;
        // Ok and Empty both false is the one outcome that must carry an error text for the user.
        if (!c.ok && !c.empty)
            EXPECT_FALSE(n.Error.isEmpty()) << c.answer;
    }
}

TEST(MainFormRules, CaptionDefaultTypeAndPanels)
{
    EXPECT_EQ(MainFormCaption(QStringLiteral("Orbanel 1.02"), QStringLiteral("Tavik Quelp"), QStringLiteral("/p/Tavik Quelp/"))
                  .toStdString(),
              "Orbanel 1.02 - Tavik Quelp - /p/Tavik Quelp/");
    EXPECT_EQ(DefaultRecorderNr(atOrbanel), 4);
    EXPECT_EQ(DefaultRecorderNr(atMarivox), 6);
    EXPECT_EQ(DefaultRecorderNr(atGastrel), 3);

    // The port setting "1", which a serial type shows as ttyS0, does not appear for the USB type.
    EXPECT_EQ(ConnectionPanelText(PelluneRoderUsbNr, false, true, QStringLiteral("1")).toStdString(), "USB");
    EXPECT_EQ(ConnectionPanelText(PelluneRoderUsbNr, true, false, QStringLiteral("1")).toStdString(), "---");
    // An open serial port by the name the system gives it.
    const struct {
        const char* Setting;
        const char* Shown;
    } ports[] = {{"1", "ttyS0"},           {"COM3", "ttyS2"},           {"ttyS0", "ttyS0"},
                 {"ttyUSB1", "ttyUSB1"},   {"/dev/ttyACM0", "ttyACM0"}, {"/dev/pts/7", "/dev/pts/7"},
                 {"/tmp/sim/pty", "/tmp/sim/pty"}};
    // A bare number and a COM name count from one, ttyS names from zero: "1" becomes ttyS0 and
    // "COM3" becomes ttyS2. The /dev/ prefix is dropped from /dev/ttyACM0, but /dev/pts/7 and
    // paths elsewhere stay whole.
    for (const auto& p : ports)
        EXPECT_EQ(ConnectionPanelText(TavikQuelpNr, false, true, QString::fromLatin1(p.Setting)).toStdString(), p.Shown)
            << p.Setting;
    EXPECT_EQ(ConnectionPanelText(TavikQuelpNr, false, false, QStringLiteral("1")).toStdString(), "---");
    EXPECT_EQ(ConnectionPanelText(TavikQuelpNr, false, true, QString()).toStdString(), "---");
    // The charge comes in tenths of a percent and is cut, not rounded: 805 gives 80. With either
    // flag false the text is empty.
    EXPECT_EQ(BatteryPanelText(true, true, 805).toStdString(), "Battery Remaining: 80%");
    EXPECT_EQ(BatteryPanelText(false, true, 805).toStdString(), "");
    EXPECT_EQ(BatteryPanelText(true, false, 805).toStdString(), "");
}

TEST(MainFormRules, BatteryTimerPanels)
{
    struct Case {
        bool connected, busy, usb;
        int tenths;
        const char* battery;
        bool setsConnection;
    };
    // Without a connection, or while the recorder is busy, the battery text is empty whatever the
    // charge. The USB flag works apart from that: the last row sets the connection panel although
    // nothing is connected.
    const Case cases[] = {
        {true, false, false, 805, "Battery Remaining: 80%", false},
        {true, false, false, 1000, "Battery Remaining: 100%", false},
        {true, false, false, 9, "Battery Remaining: 0%", false},  // div, not rounding
        {false, false, false, 805, "", false},
        {true, true, false, 805, "", false},  // a recorder operation is talking to it
        {true, false, true, 500, "Battery Remaining: 50%", true},
        {false, false, true, 500, "", true},
    };
    for (const Case& c : cases) {
        const TBatteryTimerPanels p = BatteryTimerPanels(c.connected, c.busy, c.usb, c.tenths);
        SCOPED_TRACE(c.tenths);
        EXPECT_EQ(p.Battery.toStdString(), c.battery);
        EXPECT_EQ(p.SetConnection, c.setsConnection);
        // Connection has a meaning only when SetConnection is true, so its text is not checked for
        // the other rows.
        if (c.setsConnection) {
            EXPECT_EQ(p.Connection.toStdString(), "USB");
        }
    }
}

TEST(CommandLine, OptionsAndErrors)
{
    struct Case {
        QStringList args;
        bool ok, help, production;
        const char* home;
    };
    // The home directory may follow as its own word or after an equals sign. --home as the last
    // word lacks its value and is an error, as is an unknown option, whereas an unknown plain word
    // is accepted without effect.
    const Case cases[] = {
        {{}, true, false, false, ""},
        {{QStringLiteral("--production")}, true, false, true, ""},
        {{QStringLiteral("--home"), QStringLiteral("/tmp/x"), QStringLiteral("--production")}, true, false, true, "/tmp/x"},
        {{QStringLiteral("--home=/tmp/y")}, true, false, false, "/tmp/y"},
        {{QStringLiteral("-h")}, true, true, false, ""},
        {{QStringLiteral("--help")}, true, true, false, ""},
        {{QStringLiteral("--home")}, false, false, false, ""},
        {{QStringLiteral("--frobnicate")}, false, false, false, ""},
        // The production word, in any letter case; another plain word does nothing.
        {{QStringLiteral("quibze")}, true, false, true, ""},
        {{QStringLiteral("QuiBZE"), QStringLiteral("--home"), QStringLiteral("/tmp/z")}, true, false, true, "/tmp/z"},
        {{QStringLiteral("quibzee")}, true, false, false, ""},
    };
    for (const Case& c : cases) {
        const TCommandLineOptions o = ParseCommandLine(c.args);
        const std::string at = c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(o.Ok, c.ok) << at;
        EXPECT_EQ(o.Help, c.help) << at;
        EXPECT_EQ(o.Production, c.production) << at;
        EXPECT_EQ(o.Home.toStdString(), c.home) << at;
        EXPECT_EQ(o.Error.isEmpty(), c.ok) << at;
    }
    // The help has to name each way into production mode that is tested here: the option, the two
    // Mode settings and the plain word.
    const QString help = CommandLineHelpText(QStringLiteral("orbanel"));
    EXPECT_TRUE(help.contains(QStringLiteral("--production")));
    EXPECT_TRUE(help.contains(QStringLiteral("--home DIR")));
    EXPECT_TRUE(help.contains(QStringLiteral("Mode/Production")));
    EXPECT_TRUE(help.contains(QStringLiteral("Mode/M=93")));
    EXPECT_TRUE(help.contains(QStringLiteral("QUIBZE")));
    EXPECT_TRUE(ResolveProductionMode(true, false));
    EXPECT_TRUE(ResolveProductionMode(false, true));
    EXPECT_FALSE(ResolveProductionMode(false, false));
    // With both flags false the third argument decides, and 93 alone turns production on; its
    // neighbour 92 does not.
    EXPECT_TRUE(ResolveProductionMode(false, false, 93));
    EXPECT_FALSE(ResolveProductionMode(false, false, 99));
    EXPECT_FALSE(ResolveProductionMode(false, false, 92));
}

TEST(RecorderTypeList, EntriesAndPreselection)
{
    ResetGlobals();
    SetApplicationType(atOrbanel);
    const RArrayOfLoggerType types = {TavikZibboNr, TavikTarvoNr, TavikCTDNr, TavikMagneticNr, TavikQuelpRFNr};
    const QStringList entries = RecorderTypeEntries(types);
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[1].toStdString(), "Tavik Tarvo-T");
    EXPECT_TRUE(entries[2].endsWith(QStringLiteral(" & Tavik CT"))) << entries[2].toStdString();
    EXPECT_TRUE(entries[3].endsWith(QStringLiteral(" compass"))) << entries[3].toStdString();
    // The RF variant keeps its name without the temperature-only suffix.
    EXPECT_FALSE(entries[4].endsWith(QStringLiteral("-T"))) << entries[4].toStdString();
    EXPECT_EQ(RecorderTypeEntryIndex(types, TavikTarvoNr), 1);
    // A type that is not in the list gives 0, the same as the first entry, so the result can
    // preselect a row but cannot tell whether the type was found.
    EXPECT_EQ(RecorderTypeEntryIndex(types, PelluneRoderNr), 0);
    ResetGlobals();
}

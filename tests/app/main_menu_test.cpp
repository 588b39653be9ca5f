/*
 * Checks the main menu as data: the tree of items, the rules that show, enable or rename them, and
 * the entries that must wait while a job holds the recorder link. A test fills a TMainMenuState,
 * asks a rule function for the changes that belong to a moment or to an opening menu, and reads
 * single items from the result through the small helpers below. A rule may leave a property unset,
 * which means that the item stays as it is. The last tests join the two sides: what IsLinkEntry
 * and JobsEntryWaitsFor say about an entry must agree with what the menus grey.
 */
#include <QSet>
#include <gtest/gtest.h>

#include "app/main_menu.h"
#include "foundation/globals_registry.h"

namespace {

// The result has three values: true, false, or nothing when the item has no rule or its rule does
// not touch visibility. Comparing it with a plain bool therefore fails for a missing rule even
// when false is expected, so a test for false also proves that the rule exists.
std::optional<bool> VisibleOf(const TMenuRules& rules, const char* name)
{
    const TMenuItemRule* r = FindRule(rules, QString::fromLatin1(name));
    return r ? r->Visible : std::nullopt;
}
// Works as VisibleOf does. EXPECT_NE with false is the looser check: it accepts both true and a
// rule that says nothing about enabling.
std::optional<bool> EnabledOf(const TMenuRules& rules, const char* name)
{
    const TMenuItemRule* r = FindRule(rules, QString::fromLatin1(name));
    return r ? r->Enabled : std::nullopt;
}
// An item without a rule and a rule without a caption both give an empty string, so an expected ""
// in a table means that the caption is left alone.
QString CaptionOf(const TMenuRules& rules, const char* name)
{
    const TMenuItemRule* r = FindRule(rules, QString::fromLatin1(name));
    return r && r->Caption ? *r->Caption : QString();
}

// Takes the type as a number so that tables can list it directly. The other fields keep the
// defaults of TMainMenuState, and a test sets just those it is about.
TMainMenuState State(int type)
{
    TMainMenuState s;
    s.Type = static_cast<TLoggerType>(type);
    return s;
}

}  // namespace

TEST(MainMenuTree, NamesAreUniqueAndParentsComeFirst)
{
    // One set serves both checks. As it holds only the items already passed, finding the parent in
    // it proves that the parent stands earlier in the list, so that a single pass from the top can
    // build the menus.
    QSet<QString> seen;
    for (const TMenuItemDef& d : MainMenuTree()) {
        EXPECT_FALSE(seen.contains(d.Name)) << d.Name.toStdString();
        // An empty parent marks an entry of the menu bar, and a parent starting with # is not the
        // name of an item, so neither is looked up.
        if (!d.Parent.isEmpty() && !d.Parent.startsWith(QLatin1Char('#'))) {
            EXPECT_TRUE(seen.contains(d.Parent)) << d.Name.toStdString() << " after " << d.Parent.toStdString();
        }
        seen.insert(d.Name);
    }
    QStringList bar;
    for (const TMenuItemDef& d : MainMenuTree())
        if (d.Parent.isEmpty())
            bar << d.Name;
    // Joining the names compares the order of the bar and the absence of further entries in one
    // step.
    EXPECT_EQ(bar.join(QLatin1Char(',')).toStdString(),
              "File1,Edit1,Recorder1,Settings1,View1,Wizards1,mmWin,Help1,ProductionMenu,Test1,Script1");
}

TEST(MainMenuTree, CaptionsShortcutsAndDesignVisibility)
{
    struct Case {
        const char* name;
        const char* parent;
        const char* caption;
        bool hidden;
    };
    // HiddenAtDesign is the state before any rule has run. OnlineMeasure is hidden here and shown
    // later by the rules of Recorder1 once a recorder is connected; ReconSaltDef is hidden here
    // and shown by the type rules for type 5.
    const Case cases[] = {
        {"NewType1", "File1", "&New Recorder Type", false},
        {"BrowseforImport", "Importdata1", "Browse for Datafile to Import ()", false},
        {"LM10", "MID1", "1&0", true},
        {"LF10", "RID1", "10", true},
        {"LI3", "Importdata1", "&3", true},
        {"ReconSaltDef", "ReconvertData1", "Conductivity/Salinity Def.", true},
        {"Connect1", "Recorder1", "&Connect", false},
        {"OnlineMeasure", "Recorder1", "&Online Measurements", true},
        {"RetrieveLogSection1", "RetrieveSection1", "Retrieve Log Section", false},
        {"ViewBADPrevious", "ViewBAD", "Privious", false},
        {"ProductionMenu", "", "Production", true},
        {"UsingHelp1", "Help1", "&Release Notes", true},
        {"PUCalc1", "Help1", "PU-Calc", true},
        {"QAData", "PopupMenu1", "Work with Data", false},
        {"SimpleWizard1", "Wizards1", "Connection Wizard", false},
        {"CloseAll1", "mmWin", "Close &All", false},
    };
    for (const Case& c : cases) {
        const TMenuItemDef* d = FindMenuItem(QString::fromLatin1(c.name));
        // The lines after this one read through the pointer, so a missing item has to end the test
        // here.
        ASSERT_NE(d, nullptr) << c.name;
        EXPECT_EQ(d->Parent.toStdString(), c.parent) << c.name;
        EXPECT_EQ(d->Caption.toStdString(), c.caption) << c.name;
        EXPECT_EQ(d->HiddenAtDesign, c.hidden) << c.name;
    }
    // The item name does not tell the key: RecorderF12Test is started with F9.
    EXPECT_EQ(FindMenuItem(QStringLiteral("RecorderF12Test"))->Shortcut.toStdString(), "F9");
    EXPECT_EQ(FindMenuItem(QStringLiteral("RecorderF8"))->Shortcut.toStdString(), "F8");
    EXPECT_TRUE(FindMenuItem(QStringLiteral("ShowBADCurrent"))->NoOperation);
    // An unknown name gives a null pointer and no placeholder, so a caller with an unchecked name
    // must test the result.
    EXPECT_EQ(FindMenuItem(QStringLiteral("NoSuchItem")), nullptr);
}

TEST(MainMenuRules, TypeRulesPerTypeAndMoment)
{
    struct Case {
        int type;
        TTypeRuleMoment moment;
        bool light, salt, threeD, twoD, gps, position;
        const char* twoDCaption;
        const char* threeDCaption;
    };
    using M = TTypeRuleMoment;
    // The same type can give different results at different moments, so the moment is part of each
    // row. Type 39 names its 2D item "Compass definition" at creation but "Compass" after a type
    // change. Types 39 and 40 both show the 3D item, yet only 39 renames it. Rows without a 2D
    // item expect an empty caption, as no caption is set for it.
    const Case cases[] = {
        {3, M::Creation, false, false, false, false, false, false, "", "Tilt Definition"},
        {18, M::TypeChange, true, false, false, false, false, false, "", "Tilt Definition"},
        {28, M::Creation, true, false, false, false, false, false, "", "Tilt Definition"},
        {5, M::TypeChange, false, true, false, false, false, false, "", "Tilt Definition"},
        // Type 21 shows the salinity item at creation but not after a type change.
        {21, M::Creation, false, true, false, false, false, false, "", "Tilt Definition"},
        {21, M::TypeChange, false, false, false, false, false, false, "", "Tilt Definition"},
        {9, M::TypeChange, false, false, false, true, false, false, "Pitch & Roll", "Tilt Definition"},
        {10, M::TypeChange, false, false, false, true, false, false, "Compass-X,Y", "Tilt Definition"},
        {16, M::TypeChange, false, false, false, true, false, true, "Compass-U,V,W", "Tilt Definition"},
        {39, M::Creation, false, false, true, true, false, false, "Compass definition", "3D-Tilt Definition"},
        {39, M::TypeChange, false, false, true, true, false, false, "Compass", "3D-Tilt Definition"},
        {40, M::TypeChange, false, false, true, false, false, false, "", "Tilt Definition"},
        {6, M::TypeChange, false, false, false, false, true, false, "", "Tilt Definition"},
    };
    // Each row checks all items, also those that must be hidden. That matters after a type change:
    // an item shown for the former type stays visible unless the rules for the new type say false
    // for it.
    for (const Case& c : cases) {
        const TMenuRules r = TypeMenuRules(State(c.type), c.moment);
        const std::string at = "type " + std::to_string(c.type) + " moment " + std::to_string(int(c.moment));
        EXPECT_EQ(VisibleOf(r, "ReconLightDef"), c.light) << at;
        EXPECT_EQ(VisibleOf(r, "ReconSaltDef"), c.salt) << at;
        EXPECT_EQ(VisibleOf(r, "EditRecon3D"), c.threeD) << at;
        EXPECT_EQ(EnabledOf(r, "EditRecon3D"), c.threeD) << at;
        EXPECT_EQ(VisibleOf(r, "EditRecon2D"), c.twoD) << at;
        EXPECT_EQ(VisibleOf(r, "EditReconGPS"), c.gps) << at;
        EXPECT_EQ(VisibleOf(r, "Position"), c.position) << at;
        EXPECT_EQ(CaptionOf(r, "EditRecon2D").toStdString(), c.twoDCaption) << at;
        EXPECT_EQ(CaptionOf(r, "EditRecon3D").toStdString(), c.threeDCaption) << at;
    }

    // Heart and tilt/compass come from the recorder's capabilities.
    TMainMenuState heart = State(19);
    heart.HeartType = true;
    EXPECT_EQ(VisibleOf(TypeMenuRules(heart, M::TypeChange), "ReconHeartDef"), true);
    // The flag alone is enough to show EditRecon3D, beside the types 39 and 40 of the table above.
    TMainMenuState tilt = State(14);
    tilt.TiltCompType = true;
    EXPECT_EQ(VisibleOf(TypeMenuRules(tilt, M::TypeChange), "EditRecon3D"), true);

    // The Argos import follows the type at creation and on File > New
    // Recorder Type only; the production menus are set at creation only.
    EXPECT_EQ(VisibleOf(TypeMenuRules(State(28), M::NewTypeCommand), "ImportArgosdata1"), true);
    EXPECT_EQ(VisibleOf(TypeMenuRules(State(3), M::Creation), "ImportArgosdata1"), false);
    // No value differs from false here: a type change leaves the Argos import as it was set
    // before, while false would hide it.
    EXPECT_EQ(VisibleOf(TypeMenuRules(State(28), M::TypeChange), "ImportArgosdata1"), std::nullopt);
    TMainMenuState production = State(3);
    production.ProductionMode = true;
    EXPECT_EQ(VisibleOf(TypeMenuRules(production, M::Creation), "ProductionMenu"), true);
    EXPECT_EQ(VisibleOf(TypeMenuRules(production, M::Creation), "Script1"), true);
    EXPECT_EQ(VisibleOf(TypeMenuRules(State(3), M::Creation), "Script1"), false);
    // Production mode is on in this state, and still a type change says nothing about the menu, so
    // what was set at creation stays in force.
    EXPECT_EQ(VisibleOf(TypeMenuRules(production, M::TypeChange), "ProductionMenu"), std::nullopt);
}

TEST(MainMenuRules, WizardsMenuByTypeProductionAndConnection)
{
    struct Case {
        int type;
        bool production;
        bool connected;
        bool heart;
        bool harnelVisible;
        const char* harnelCaption;
        bool hrTest;
        bool telemetry;
        bool convertDir;
        const char* firstCaption;
    };
    // Type 42 gets the cable entry in production mode only, while the other types in the table
    // show theirs in either mode. The heart rate test needs both a heart type and production, as
    // the two rows for type 19 show. The conversion of a directory follows production alone, and
    // the first wizard is called "Recorder Wizard" in the row with a connected recorder.
    const Case cases[] = {
        {42, false, false, false, false, "Cable Connection", false, false, false, "Connection Wizard"},
        {42, true, false, false, true, "Cable Connection", false, false, true, "Connection Wizard"},
        {3, false, false, false, true, "Harnel Connection", false, false, false, "Connection Wizard"},
        {19, false, false, true, true, "Harnel Connection", false, false, false, "Connection Wizard"},
        {19, true, false, true, true, "Harnel Connection", true, false, true, "Connection Wizard"},
        {20, false, true, false, true, "Harnel Connection", false, true, false, "Recorder Wizard"},
        {0, false, false, false, true, "Cable Connection", false, false, false, "Connection Wizard"},
    };
    for (const Case& c : cases) {
        TMainMenuState s = State(c.type);
        s.ProductionMode = c.production;
        s.RecorderConnected = c.connected;
        s.HeartType = c.heart;
        const TMenuRules r = MenuOpenRules(QStringLiteral("Wizards1"), s);
        const std::string at = "type " + std::to_string(c.type) + (c.production ? " production" : "");
        EXPECT_EQ(VisibleOf(r, "Wizard_HarnelConnection"), c.harnelVisible) << at;
        EXPECT_EQ(CaptionOf(r, "Wizard_HarnelConnection").toStdString(), c.harnelCaption) << at;
        EXPECT_EQ(VisibleOf(r, "Wizard_TestHRcalculations"), c.hrTest) << at;
        EXPECT_EQ(VisibleOf(r, "WizardTelemetry"), c.telemetry) << at;
        EXPECT_EQ(VisibleOf(r, "Wizard_ConvertAllFilesInDirectory"), c.convertDir) << at;
        EXPECT_EQ(CaptionOf(r, "SimpleWizard1").toStdString(), c.firstCaption) << at;
        // This item has no column of its own, as it depends on the type alone: of the types
        // listed, type 0 shows it.
        EXPECT_EQ(VisibleOf(r, "InsertNewConstants"), c.type == 0) << at;
    }
}

TEST(MainMenuRules, MenusOpeningByState)
{
    struct Case {
        bool selected, sequence, connected, children;
        bool mid, reconvert, print, directories, info, trend;
    };
    // The results follow from the four inputs. MID1 needs a selected recorder that is not
    // connected, so the second row allows it and the third does not. ExportData1 needs both a
    // recorder and a sequence selected. Print1 needs an open child window, Directories1 needs the
    // recorder to be disconnected, IDI1 needs a selected recorder, and for DataTrend1 either
    // selection will do, as the last row shows with a sequence alone.
    const Case cases[] = {
        {false, false, false, false, false, false, false, true, false, false},
        {true, false, false, true, true, false, true, true, true, true},
        {true, true, true, false, false, true, false, false, true, true},
        {false, true, false, false, false, false, false, true, false, true},
    };
    for (const Case& c : cases) {
        TMainMenuState s = State(3);
        s.RecorderSelected = c.selected;
        s.SequenceSelected = c.sequence;
        s.RecorderConnected = c.connected;
        s.ChildWindowsOpen = c.children;
        const TMenuRules file = MenuOpenRules(QStringLiteral("File1"), s);
        EXPECT_EQ(EnabledOf(file, "MID1"), c.mid);
        // "Work with Data" of the pop-up menu selects a measurement as MID1 does.
        EXPECT_EQ(EnabledOf(MenuOpenRules(QStringLiteral("PopupMenu1"), s), "QAData"), c.mid);
        EXPECT_EQ(EnabledOf(file, "ExportData1"), c.reconvert);
        EXPECT_EQ(EnabledOf(file, "Print1"), c.print);
        EXPECT_EQ(EnabledOf(MenuOpenRules(QStringLiteral("Settings1"), s), "Directories1"), c.directories);
        const TMenuRules view = MenuOpenRules(QStringLiteral("View1"), s);
        EXPECT_EQ(EnabledOf(view, "IDI1"), c.info);
        EXPECT_EQ(EnabledOf(view, "DataTrend1"), c.trend);
        EXPECT_EQ(EnabledOf(MenuOpenRules(QStringLiteral("mmWin"), s), "CloseAll1"), c.children);
    }

    // Communication settings are hidden for the USB stationary recorders
    // outside production mode; online views only for online types.
    EXPECT_EQ(VisibleOf(MenuOpenRules(QStringLiteral("Settings1"), State(42)), "Communication1"), false);
    EXPECT_EQ(VisibleOf(MenuOpenRules(QStringLiteral("Settings1"), State(3)), "Communication1"), true);
    EXPECT_EQ(VisibleOf(MenuOpenRules(QStringLiteral("View1"), State(3)), "ViewOnline"), true);
    EXPECT_EQ(VisibleOf(MenuOpenRules(QStringLiteral("View1"), State(19)), "ViewOnline"), false);
    // An empty result is valid: opening this menu changes none of its items.
    EXPECT_TRUE(MenuOpenRules(QStringLiteral("Help1"), State(3)).isEmpty());
}

TEST(MainMenuRules, RecorderMenuFollowsConnectionAndType)
{
    // Without a connection the two kinds of entry behave differently: RetrieveData1 stays in the
    // menu but is greyed, while the online measurement and the magnetic calibration disappear.
    TMainMenuState off = State(39);
    TMenuRules r = MenuOpenRules(QStringLiteral("Recorder1"), off);
    EXPECT_EQ(EnabledOf(r, "RetrieveData1"), false);
    EXPECT_EQ(VisibleOf(r, "OnlineMeasure"), false);
    EXPECT_EQ(VisibleOf(r, "MagUserCal"), false);

    TMainMenuState on = off;
    on.RecorderConnected = true;
    // The rules are a result for one state and do not follow later changes to it, so they have to
    // be asked for again after each change.
    r = MenuOpenRules(QStringLiteral("Recorder1"), on);
    EXPECT_EQ(EnabledOf(r, "RetrieveData1"), true);
    EXPECT_EQ(VisibleOf(r, "OnlineMeasure"), true);
    EXPECT_EQ(CaptionOf(r, "OnlineMeasure").toStdString(), "TD+3D-Tilt Online Measurements");
    EXPECT_EQ(VisibleOf(r, "MagUserCal"), true);
    EXPECT_EQ(VisibleOf(r, "RetrieveSection1"), false);

    // A running recorder operation keeps the online items closed.
    on.ShowComErrors = true;
    r = MenuOpenRules(QStringLiteral("Recorder1"), on);
    EXPECT_EQ(VisibleOf(r, "OnlineMeasure"), false);

    // Type 28 is the counterpart to type 39 above: with a recorder connected it offers the
    // retrieval by section, which type 39 hides, and the test controller, but not Command1.
    TMainMenuState tag = State(28);
    tag.RecorderConnected = true;
    r = MenuOpenRules(QStringLiteral("Recorder1"), tag);
    EXPECT_EQ(VisibleOf(r, "RetrieveSection1"), true);
    EXPECT_EQ(VisibleOf(r, "TestControler"), true);
    EXPECT_EQ(VisibleOf(r, "Command1"), false);
}

TEST(MainMenuRules, ApplicationTypeItems)
{
    TMenuRules r = ApplicationMenuRules(atOrbanel);
    EXPECT_EQ(VisibleOf(r, "VLtelemetry"), true);
    EXPECT_EQ(VisibleOf(r, "PUCalc1"), false);
    // For this application the rules say nothing about File1, whereas atMarivoxCP hides it
    // explicitly.
    EXPECT_EQ(VisibleOf(r, "File1"), std::nullopt);

    r = ApplicationMenuRules(atMarivoxCP);
    EXPECT_EQ(VisibleOf(r, "File1"), false);
    EXPECT_EQ(VisibleOf(r, "Wizard_BootLoader"), false);
    EXPECT_EQ(CaptionOf(r, "Wizards1").toStdString(), "Run");
    EXPECT_EQ(VisibleOf(ApplicationMenuRules(atGastrel), "PUCalc1"), true);
}

TEST(MainMenu, DestructiveProductionCommandsAreNamed)
{
    for (const char* name : {"RecorderF12Test", "RecorderF8", "ARCNewRBD1", "Script1"})
        EXPECT_TRUE(IsDestructiveProductionCommand(QString::fromLatin1(name))) << name;
    for (const char* name : {"AfterTest", "Connect1", "FileExitItem"})
        EXPECT_FALSE(IsDestructiveProductionCommand(QString::fromLatin1(name))) << name;
    // The menu path comes in with its & shortcut marks, and the question shows it without them:
    // "ARC > &New RBD" becomes "ARC > New RBD". The lines of the text are separated by \r.
    EXPECT_EQ(ProductionCommandConfirmation(QStringLiteral("ARC > &New RBD")).toStdString(),
              "Production command \"ARC > New RBD\"\rThis command changes the recorder or its backup files.\rRun it now?");
}

// The entries that open or drive the recorder link, and the items the menus
// grey while a job holds it.
TEST(MainMenu, LinkEntriesWaitWhileTheLinkIsHeld)
{
    for (const char* name : {"Connect1", "RetrieveData1", "RetrieveLogSection1", "Horizontal", "SimpleWizard1",
                             "Wizard_StartRecorder", "QAConnect", "RecorderBackup1", "RecorderF12Test", "RecorderF8",
                             "SimpleWizardKey", "SerialPorts1", "BaudTrim1", "ConnectDefinition1", "Parameters1",
                             "Script1", "NewType1", "BrowseforrecorderinformationfileRID1", "LF1"})
        EXPECT_TRUE(IsLinkEntry(QString::fromLatin1(name))) << name;
    // A submenu is not itself a link entry: Recorder1 can open although Connect1 inside it has to
    // wait. An unknown name is simply no link entry.
    for (const char* name : {"Recorder1", "QAData", "Print1", "Directories1", "OlderMeasurementMID1", "NoSuchItem"})
        EXPECT_FALSE(IsLinkEntry(QString::fromLatin1(name))) << name;
    EXPECT_EQ(FindMenuItem(QStringLiteral("SimpleWizardKey"))->Shortcut.toStdString(), "F11");

    TMainMenuState s = State(3);
    // OnlineMeasure is offered only with a recorder connected. Without this line it would be
    // hidden in both rounds, and the round with a free link would fail.
    s.RecorderConnected = true;
    // Only LinkHeld changes between the rounds and Holder keeps its default, so these three items
    // react to the link being held at all and not to which job holds it. Two of them are greyed,
    // the online measurement is hidden.
    for (bool held : {false, true}) {
        s.LinkHeld = held;
        EXPECT_EQ(EnabledOf(MenuOpenRules(QStringLiteral("File1"), s), "RecorderBackup1"), !held);
        EXPECT_EQ(EnabledOf(MenuOpenRules(QStringLiteral("PopupMenu1"), s), "QAConnect"), !held);
        EXPECT_EQ(VisibleOf(MenuOpenRules(QStringLiteral("Recorder1"), s), "OnlineMeasure"), !held);
    }
}

// The entries that change what a running job reads: each waits for the
// jobs that read it (an item of a listed submenu as its submenu), and the
// menus grey it while one of them holds the link.
TEST(MainMenu, EntriesWaitForTheJobsThatReadWhatTheyChange)
{
    // Compares lists of jobs as sets, so neither their order nor a repeated job makes a
    // difference.
    const auto jobSet = [](const QList<TLinkJob>& AJobs) {
        QSet<int> set;
        for (TLinkJob j : AJobs)
            set << static_cast<int>(j);
        return set;
    };
    const QList<TLinkJob> conversion{TLinkJob::Reconversion, TLinkJob::DirectoryConversion, TLinkJob::Download,
                                     TLinkJob::Connect,      TLinkJob::ProductionTest,      TLinkJob::SectionRetrieval};
    // The sequence entries wait for the six conversion jobs and for two more, a restore and a new
    // sequence run, which makes eight.
    const QList<TLinkJob> sequence = QList<TLinkJob>{TLinkJob::Restore, TLinkJob::NewSequenceRun} + conversion;
    QList<TLinkJob> every;
    // Collects the jobs by counting up from 1 until a number has no text. This relies on the enum
    // values following each other without a gap: a job without a text would end the list early and
    // hide those after it. The assertion below makes sure that at least two known jobs were
    // reached.
    for (int j = 1; !LinkJobText(static_cast<TLinkJob>(j)).isEmpty(); ++j)
        every << static_cast<TLinkJob>(j);
    ASSERT_TRUE(every.contains(TLinkJob::OnlineRun) && every.contains(TLinkJob::DirectoryConversion));
    const struct {
        const char* name;
        QList<TLinkJob> jobs;
    } entries[] = {
        {"Current16", every},         {"Previous16", every},    {"ExportData1", every},
        {"SetStartTime1", sequence},  {"QAPlan", sequence},     {"QAData", sequence},
        {"OlderMeasurementMID1", sequence}, {"LM20", sequence}, {"ReconTempDef", conversion},
        {"BrowseforImport", conversion}, {"Print1", {}},        {"Connect1", {}},
    };
    // An entry inside a submenu takes over the jobs of that submenu, so Current16 and Previous16
    // expect the same as ExportData1. Connect1 waits for no particular job because it is a link
    // entry, which is refused while any job holds the link.
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(jobSet(JobsEntryWaitsFor(QString::fromLatin1(e.name))), jobSet(e.jobs));
        EXPECT_FALSE(EntryWaitsFor(QString::fromLatin1(e.name), TLinkJob::None));
        // A command script changes nothing a conversion reads: only the
        // entries that convert themselves wait for it.
        EXPECT_EQ(EntryWaitsFor(QString::fromLatin1(e.name), TLinkJob::CommandScript), e.jobs == every);
    }

    // With a recorder and a sequence selected and nothing connected, the items checked below are
    // enabled by their own rules. What turns them off in the loop is then the job alone.
    TMainMenuState s = State(3);
    s.RecorderSelected = true;
    s.SequenceSelected = true;
    const struct {
        TLinkJob holder;
        bool reconvert, sequence;
    } cases[] = {
        {TLinkJob::None, true, true},
        {TLinkJob::OnlineRun, false, true},
        {TLinkJob::CommandScript, false, true},
        {TLinkJob::Restore, false, false},
        {TLinkJob::NewSequenceRun, false, false},
        {TLinkJob::Download, false, false},
        {TLinkJob::Reconversion, false, false},
    };
    // The first expected value is false for every job but None, as ExportData1 waits for all of
    // them. The second is false only for jobs that the sequence entries wait for: an online run
    // and a command script leave MID1 enabled, a download does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.holder));
        s.Holder = c.holder;
        // Holder and LinkHeld are separate fields, and the rules read both, so they are set
        // together: the link counts as held exactly when a job is named.
        s.LinkHeld = c.holder != TLinkJob::None;
        const TMenuRules file = MenuOpenRules(QStringLiteral("File1"), s);
        EXPECT_EQ(EnabledOf(file, "ExportData1"), c.reconvert);
        // Select Measurement keeps its own rule: a connected recorder greys it.
        EXPECT_EQ(EnabledOf(file, "MID1"), c.sequence);
        EXPECT_EQ(EnabledOf(MenuOpenRules(QStringLiteral("Edit1"), s), "SetStartTime1"), c.sequence);
        const TMenuRules popup = MenuOpenRules(QStringLiteral("PopupMenu1"), s);
        EXPECT_EQ(EnabledOf(popup, "QAPlan"), c.sequence);
        EXPECT_EQ(EnabledOf(popup, "QAData"), c.sequence);
    }
    s.Holder = TLinkJob::None;
    s.RecorderConnected = true;
    EXPECT_EQ(EnabledOf(MenuOpenRules(QStringLiteral("File1"), s), "MID1"), false);
}

// While a conversion runs (a reconversion, a folder's conversion, a
// retrieval's, the satellite tag's convert section) no entry that converts,
// retrieves, starts an online run or tool, opens, selects or imports a
// measurement, changes the recorder type or changes what the conversion
// reads can start: it is a link entry (refused while any job holds the
// link) or it waits for the job, and its menu greys it. Viewing and the
// window's own commands stay free.
TEST(MainMenu, EveryEntryThatCouldDisturbAConversionWaitsForIt)
{
    // The four jobs that convert data. Each entry in the table below has to be held back during
    // each of them.
    const TLinkJob jobs[] = {TLinkJob::Reconversion, TLinkJob::DirectoryConversion, TLinkJob::Download,
                             TLinkJob::SectionRetrieval};
    const struct {
        const char* kind;
        QStringList names;
    } kinds[] = {
        {"converts", {"Current16", "Previous16", "Wizard_ConvertAllFilesInDirectory", "RetrieveConvertSection"}},
        {"retrieves", {"RetrieveData1", "Wizard_RetrieveandViewData", "RetrieveBulkSection", "RetrieveMESData"}},
        {"online run or tool", {"OnlineMeasure", "ContinuousHeartMeasurements", "TestControler", "MagUserCal", "Script1"}},
        {"opens", {"BrowseforrecorderinformationfileRID1", "LF1", "RecorderBackup1", "QAConnect"}},
        {"selects", {"OlderMeasurementMID1", "LM1", "QAData"}},
        {"imports", {"BrowseforImport", "LI3", "ImportArgosdata1"}},
        {"changes the type", {"NewType1", "WizardTelemetry"}},
        {"changes what the conversion reads",
         {"SetStartTime1", "QAPlan", "Datadefinition1", "ReconPressuredef", "TemperatureFormat1", "DataFileFormat1",
          "OORUserDef", "CorrDef", "TSDSettings", "SettingsROC", "UploadDefinition1", "Directories1", "ARCNewRBD1",
          "ConductivityOptimizationNewCons1", "InsertNewConstants", "SerialPorts1", "Update1"}},
    };
    for (const auto& k : kinds)
        for (const QString& name : k.names) {
            SCOPED_TRACE(std::string(k.kind) + " " + name.toStdString());
            // A name that is not in the menu tree ends the test here with the name in the trace,
            // and is not mistaken for an entry that nothing holds back.
            ASSERT_NE(FindMenuItem(name), nullptr);
            // Either way of holding an entry back is enough. SerialPorts1 is a link entry and so
            // is refused during any job, while QAPlan is no matter of the link itself and must
            // list each of these four jobs.
            for (TLinkJob job : jobs)
                EXPECT_TRUE(IsLinkEntry(name) || EntryWaitsFor(name, job)) << static_cast<int>(job);
        }
    // The opposite case: these are not link entries and list no job, so a running conversion does
    // not hold them back.
    for (const char* name : {"ViewDATCurrent", "IDI1", "ConversionInformationCIT1Current", "Print1", "CloseAll1",
                             "WindowCascadeItem", "SeeManual", "Screenshots1"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(IsLinkEntry(QString::fromLatin1(name)));
        EXPECT_TRUE(JobsEntryWaitsFor(QString::fromLatin1(name)).isEmpty());
    }

    // The menus grey the waiting entries while a reconversion runs, and
    // give them back after it.
    TMainMenuState s = State(3);
    // Both selections are needed for the second half of the loop: without them ExportData1 and
    // MID1 would stay greyed by their own rules after the job has ended.
    s.RecorderSelected = true;
    s.SequenceSelected = true;
    // Each item is paired with the menu whose opening sets it, as MenuOpenRules answers for one
    // menu at a time. Preferences1 appears in both places: as an item greyed when Settings1 opens,
    // and as a menu that greys TSDSettings when it opens itself.
    const struct {
        const char* menu;
        const char* item;
    } greyed[] = {{"File1", "ExportData1"},      {"File1", "MID1"},          {"File1", "Importdata1"},
                  {"File1", "ImportArgosdata1"}, {"Edit1", "SetStartTime1"}, {"Edit1", "ReconvertData1"},
                  {"Settings1", "Preferences1"}, {"Settings1", "Directories1"}, {"Settings1", "Update1"},
                  {"Preferences1", "TSDSettings"},
                  {"ProductionMenu", "ARCNewRBD1"}, {"PopupMenu1", "QAData"}};
    for (const auto& g : greyed) {
        SCOPED_TRACE(std::string(g.menu) + " " + g.item);
        s.Holder = TLinkJob::Reconversion;
        s.LinkHeld = true;
        EXPECT_EQ(EnabledOf(MenuOpenRules(QString::fromLatin1(g.menu), s), g.item), false);
        s.Holder = TLinkJob::None;
        s.LinkHeld = false;
        // Once the link is free the check is just that the item is not switched off, since a menu
        // may have no rule that enables the item outright.
        EXPECT_NE(EnabledOf(MenuOpenRules(QString::fromLatin1(g.menu), s), g.item), false);
    }
}

TEST(MainMenuRules, DefinitionsAndPreferencesBySensorsAndType)
{
    struct Case {
        int type;
        bool temperature, pressure, subType, loadCell;
        bool connected, selected;
        bool temp, press, inner, load, activity, battCalc;
    };
    // The temperature and load cell definitions follow their sensor flags. The pressure definition
    // needs the pressure flag without an active sub type, which is the difference between the two
    // rows for type 3. The inner temperature appears for type 26 and the activity for type 36.
    // SetBattCalc is shown in the two rows with a recorder neither connected nor selected, and for
    // type 7 in spite of both.
    const Case cases[] = {
        {3, true, true, false, false, false, false, true, true, false, false, false, true},
        // A temperature-only variant has no pressure definition.
        {3, true, true, true, false, false, true, true, false, false, false, false, false},
        {26, true, false, false, false, true, true, true, false, true, false, false, false},
        {31, false, false, false, true, false, false, false, false, false, true, false, true},
        {36, true, false, false, false, true, false, true, false, false, false, true, false},
        {7, true, false, false, false, true, true, true, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        TMainMenuState s = State(c.type);
        s.TemperatureSensor = c.temperature;
        s.PressureType = c.pressure;
        s.SubTypeActive = c.subType;
        s.LoadCellSensor = c.loadCell;
        s.RecorderConnected = c.connected;
        s.RecorderSelected = c.selected;
        const TMenuRules recon = MenuOpenRules(QStringLiteral("ReconvertData1"), s);
        EXPECT_EQ(VisibleOf(recon, "ReconTempDef"), c.temp) << c.type;
        EXPECT_EQ(VisibleOf(recon, "ReconPressuredef"), c.press) << c.type;
        EXPECT_EQ(VisibleOf(recon, "InnerTemperatureDefinition1"), c.inner) << c.type;
        EXPECT_EQ(VisibleOf(recon, "LoadCellDefinition1"), c.load) << c.type;
        EXPECT_EQ(VisibleOf(recon, "ActivityDefinition1"), c.activity) << c.type;
        const TMenuRules pref = MenuOpenRules(QStringLiteral("Preferences1"), s);
        EXPECT_EQ(VisibleOf(pref, "SetBattCalc"), c.battCalc) << c.type;
        // None of the rows sets an application, and the item stays hidden in all of them.
        EXPECT_EQ(VisibleOf(pref, "Pasteurisation1"), false) << c.type;
    }
    TMainMenuState gastrel = State(2);
    // The application decides here: the same menu that hides Pasteurisation1 in the rows above
    // shows it for atGastrel.
    gastrel.Application = atGastrel;
    EXPECT_EQ(VisibleOf(MenuOpenRules(QStringLiteral("Preferences1"), gastrel), "Pasteurisation1"), true);
}

/*
 * Starts the whole program against an empty temporary home folder and drives its main window as a
 * user does: menu actions, keys, modal dialogs and closing. The fixture resets the process-wide
 * globals and the stored settings, starts the program and hands out its window; the tests then
 * read back the window, the globals, the settings and the files on disk. Because a modal dialog
 * blocks the call that opens it, its answer is armed beforehand through a polling timer, which
 * fires inside the dialog's own event loop. Work posted by timers or worker threads shows up only
 * after the test has processed events.
 */
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <QFileDialog>
#include <gtest/gtest.h>

#include "app/main_form_messages.h"
#include "app/main_form_state.h"
#include "app/type_ini_file.h"
#include "app/ui/about_box.h"
#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "app/ui/new_rec_form.h"
#include "app/ui/program_startup.h"
#include "app/ui/wizard_handler_form.h"
#include "app/view_commands.h"
#include "data/data_set.h"
#include "data/ui/chart_page_navigator.h"
#include "data/ui/data_chart.h"
#include "data/ui/data_chart_frame.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/event_log.h"
#include "foundation/format_settings.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/ini_store.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "online/ui/online_frame.h"
#include "../http_stub.h"
#include "main_form_test_support.h"
#include "test_support.h"

namespace {

// Returns nothing, so a caller checks the condition itself afterwards; running out of time looks
// the same as success here. The condition is tested before the first pass, so if it already holds
// no events are processed, which is why some tests add a pass of their own.
void ProcessUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Waits for the next modal dialog of the given kind and lets answer handle it.
template <class TDialog>
void WhenModal(std::function<void(TDialog*)> answer)
{
    // The timer has no parent and deletes itself once a matching dialog has been handed over.
    // Until then it keeps polling, so a helper armed for a dialog that does not come would answer
    // the next one of that kind.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer] {
        auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Stopped before the answer runs: the answer may enter another event loop, and a further
        // tick there would handle the same dialog twice. Deletion is deferred because the timer is
        // still delivering its signal.
        poll->stop();
        poll->deleteLater();
        answer(dialog);
    });
    // This returns at once. The ticks come later, from whichever event loop is running, including
    // the nested one of a dialog's exec().
    poll->start(10);
}

// What a message box showed when it was answered. The count tells a box that did not appear, 0,
// from one with empty texts. The polling timer holds a plain pointer to it, so it must live until
// the box has been answered.
struct SeenBox {
    QString title;
    QString text;
    int count = 0;
};

// Answers one message box per call and must be called before the step that opens the box. The box
// has to offer the given button, because button() returns null for one it does not have.
void AnswerBox(QMessageBox::StandardButton button, SeenBox* seen = nullptr)
{
    // Button and pointer are captured by value, since this function has long returned when the box
    // shows.
    WhenModal<QMessageBox>([button, seen](QMessageBox* box) {
        if (seen) {
            seen->title = box->windowTitle();
            seen->text = box->text();
            ++seen->count;
        }
        // The texts are copied before this click, because the click ends the box and its owner may
        // then destroy it.
        box->button(button)->click();
    });
}

// Picks a type in the recorder type dialog once it shows, and confirms.
void ChooseRecorderType(TLoggerType type)
{
    // Arms the answer only; the caller triggers the command that opens the dialog next. This poll
    // looks for the type dialog and AnswerBox for a message box, so both can be armed together, in
    // either order.
    WhenModal<TNewRecForm>([type](TNewRecForm* dlg) {
        // The entry is looked up by the name the program itself builds for the type, so it does
        // not depend on the order of the list. A type that is not listed gives index -1, which
        // clears the selection.
        dlg->RecorderCombo->setCurrentIndex(
            dlg->RecorderCombo->findText(TCurrentLogger::ApplicationTypeName(type, true)));
        dlg->Button1->click();
    });
}

// Each test gets its own home folder, but the globals and the stored user settings are shared by
// the whole process. They are therefore put back around every test, and the program object is
// owned here so that it ends even when a test stops early.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        // The settings outlast a test, so whatever the previous one stored, such as the recorder
        // type or the mode, is dropped. Without this the first-start test would not see the
        // default type.
        settings().clear();
        // No start-up question unless a test asks for it.
        settings().setValue(QStringLiteral("Connection Wizard/Startup"), 3);
        settings().sync();
    }
    void TearDown() override
    {
        // The program goes first, while the globals its window works with still hold their state;
        // only then are they reset for the next test.
        program.reset();
        ResetGlobals();
    }

    // One settings object for all tests, opened under the names the program uses. That shared
    // store is how a test prepares a start and later reads what the program saved.
    static QSettings& settings()
    {
        static QSettings s(QStringLiteral("Veltara"), QStringLiteral("Orbanel"));
        return s;
    }

    // Starts the program on the test's home folder with any extra arguments and returns its
    // window, or null on failure, so callers assert on the result. A test that starts twice calls
    // program.reset() first: the assignment below would otherwise build the new program while the
    // old one still exists.
    TMainForm* Start(QStringList extra = {})
    {
        QString error;
        program = StartProgram(QStringList{QStringLiteral("--home"), home} + extra, TestBuildVersion(), &error);
        // An expectation and not an assertion, because a fatal gtest assertion can only be used in
        // a function returning void.
        EXPECT_TRUE(program) << error.toStdString();
        return program ? program->MainForm() : nullptr;
    }

    // Closes the window answering the close question with OK.
    void CloseWithOk(TMainForm* form, SeenBox* seen = nullptr)
    {
        // Armed before close(), which does not return until the question has been answered.
        AnswerBox(QMessageBox::Ok, seen);
        form->close();
    }

    // The folder passed as --home. Type folders, type settings files and screenshots of the test
    // are found below it.
    QString home;
    // Owns the running program and, through it, the main window; pointers returned by Start() are
    // not to be used after a reset.
    std::unique_ptr<TProgram> program;
};

}  // namespace

// With no stored type the program takes TavikQuelpNr, and the checks follow what that choice sets
// up: folders, settings file names, title, event log, status panels and menu visibility.
TEST_F(MainFormTest, FirstStartCreatesFoldersAndSelectsTheDefaultType)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(MainForm(), form);
    EXPECT_EQ(ApplicationType(), atOrbanel);
    EXPECT_EQ(CurrentLogger().ValidTypeCount(), 19);
    EXPECT_EQ(CurrentLogger().TypeNr(), TavikQuelpNr);
    EXPECT_TRUE(form->isVisible());

    // The second argument of ApplicationTypeName selects the form of the name: false gives the one
    // used for folders, true the one listed in the type dialog.
    const QString typeDir = home + QLatin1Char('/') + TCurrentLogger::ApplicationTypeName(TavikQuelpNr, false);
    for (const QString& dir : {home + QStringLiteral("/NMS"), home + QStringLiteral("/RBD"),
                               home + QStringLiteral("/Filters"), typeDir})
        EXPECT_TRUE(QDir(dir).exists()) << dir.toStdString();
    // With no recorder selected the data path is the type's folder itself, ending in a slash. The
    // title repeats it after the type name, with no recorder name between them.
    EXPECT_EQ(form->DataPath().toStdString(), (typeDir + QLatin1Char('/')).toStdString());
    EXPECT_EQ(MainFormState().TypeIniFileName.toStdString(), (home + QStringLiteral("/TavikU.ini")).toStdString());
    EXPECT_EQ(MainFormState().TemplateListFileName.toStdString(),
              (home + QStringLiteral("/Templets.INI")).toStdString());
    EXPECT_EQ(form->windowTitle().toStdString(),
              ("Orbanel 2.03 - " + CurrentLogger().LoggerTypeName() + " - " + form->DataPath()).toStdString());

    // The start line of the event log.
    QFile log(EventLog::LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(log.readAll()).contains(QStringLiteral("Started Orbanel 2.03")));

    // Status bar: no link yet.
    EXPECT_EQ(form->StatusPanelText(spConnection).toStdString(), "---");
    EXPECT_EQ(form->StatusPanelText(spLinkState).toStdString(), "");

    // The splash shows the version and closes by itself; About... stays in Help.
    TAboutForm* about = program->AboutBox();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->Version->text().toStdString(), "Version 2.03");
    const QList<QAction*> help = form->Menu(QStringLiteral("Help1"))->actions();
    EXPECT_EQ(help.last()->text().toStdString(), "About...");
    // The real interval is checked first and then cut to 10 ms, so that the test does not wait
    // three seconds for the window to close by itself.
    EXPECT_EQ(about->Timer1.interval(), 3000);
    about->Timer1.setInterval(10);
    about->Timer1.start();
    ProcessUntil([&] { return !about->isVisible(); });
    EXPECT_FALSE(about->isVisible());

    // Production items stay hidden; this application shows VL-telemetry.
    EXPECT_FALSE(ProductionMode());
    EXPECT_FALSE(form->Action(QStringLiteral("ProductionMenu"))->isVisible());
    EXPECT_FALSE(form->Action(QStringLiteral("Script1"))->isVisible());
    EXPECT_TRUE(form->Action(QStringLiteral("VLtelemetry"))->isVisible());
    EXPECT_FALSE(form->Action(QStringLiteral("PUCalc1"))->isVisible());
    // Unlike the items above, which exist but are hidden, this action is not created at all
    // outside production mode, so the lookup returns null.
    EXPECT_EQ(form->findChild<QAction*>(QStringLiteral("F9LogFile")), nullptr);

    CloseWithOk(form);
    EXPECT_FALSE(form->isVisible());
    // The setting holds the type number plus one: TavikQuelpNr is 3 and is stored as 4.
    EXPECT_EQ(settings().value(QStringLiteral("Recorder/Nr")).toInt(), 4);
}

// A plain file occupies the name of the type's folder, so creating the folder must fail. The start
// then returns no program, the error names the path, and no main window is left registered.
TEST_F(MainFormTest, AFolderThatCannotBeCreatedStopsTheStart)
{
    // A file where the type's folder belongs.
    QFile blocker(home + QLatin1Char('/') + TCurrentLogger::ApplicationTypeName(TavikQuelpNr, false));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    // Called directly and not through Start(), which would count the expected failure as a test
    // failure.
    program = StartProgram({QStringLiteral("--home"), home}, TestBuildVersion(), &error);
    EXPECT_FALSE(program);
    EXPECT_EQ(error.toStdString(), ("Cannot create " + blocker.fileName()).toStdString());
    EXPECT_EQ(MainForm(), nullptr);
}

// Two starts in one test: the first reads a stored type that is supported, the second one that is
// not. Between them the program is destroyed and the globals are reset, so the second type can
// only come from the settings.
TEST_F(MainFormTest, TheLastTypeIsRestoredAndAnUnsupportedOneFallsBack)
{
    settings().setValue(QStringLiteral("Recorder/Nr"), int(TavikKestoHrtNr) + 1);
    settings().sync();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(CurrentLogger().TypeNr(), TavikKestoHrtNr);
    CloseWithOk(form);
    program.reset();

    // Type 0 is not one of this application's types: the first one is taken.
    ResetGlobals();
    // The stored value is the type number plus one, so 1 asks for type 0.
    settings().setValue(QStringLiteral("Recorder/Nr"), 1);
    settings().sync();
    form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(CurrentLogger().TypeNr(), TavikZibboNr);
    CloseWithOk(form);
    // Closing stores the type in use, so the setting that was not supported is replaced by the
    // fallback.
    EXPECT_EQ(settings().value(QStringLiteral("Recorder/Nr")).toInt(), int(TavikZibboNr) + 1);
}

// Production mode: --production, the production word in any letter case,
// Mode/Production or Mode/M = 93; off with Mode/M = 99 (its default) and no
// parameter.
TEST_F(MainFormTest, ProductionModeByFlagWordOrSetting)
{
    // One start of the program: its arguments, the Mode/Production and Mode/M settings, and
    // whether production mode must be on afterwards.
    struct Case {
        QStringList args;
        bool setting;
        QVariant mode;  // Mode/M; invalid: not set
        bool production;
    };
    // A single source is enough to switch the mode on, and the value 99 does not veto it: the word
    // in lower case together with M=99 still gives production mode. An unknown word changes
    // nothing.
    const Case cases[] = {
        {{}, false, {}, false},
        {{}, false, 99, false},
        {{QStringLiteral("OTHER")}, false, 99, false},
        {{}, false, 93, true},
        {{QStringLiteral("quibze")}, false, 99, true},
        {{QStringLiteral("QUIBZE")}, false, {}, true},
        {{QStringLiteral("--production")}, false, {}, true},
        {{}, true, {}, true},
    };
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so each case resets the globals itself. The settings
        // are overwritten or removed below for the same reason: a 93 left by one case would turn
        // production mode on in the next.
        ResetGlobals();
        settings().setValue(QStringLiteral("Mode/Production"), c.setting);
        if (c.mode.isValid())
            settings().setValue(QStringLiteral("Mode/M"), c.mode);
        else
            settings().remove(QStringLiteral("Mode/M"));
        settings().sync();
        TMainForm* form = Start(c.args);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(ProductionMode(), c.production)
            << c.args.join(QLatin1Char(' ')).toStdString() << " M=" << c.mode.toString().toStdString();
        EXPECT_EQ(form->Action(QStringLiteral("ProductionMenu"))->isVisible(), c.production);
        EXPECT_EQ(form->Action(QStringLiteral("Script1"))->isVisible(), c.production);
        // This action's existence follows the mode, while the two items above it only change their
        // visibility.
        EXPECT_EQ(form->findChild<QAction*>(QStringLiteral("F9LogFile")) != nullptr, c.production);
        CloseWithOk(form);
        // Destroyed before the next round resets the globals and starts another program.
        program.reset();
    }
}

// Walks the menu definition and compares it with the window's actions, then shows how an item
// becomes usable: it needs both a handler bound by name and a menu rule that allows it at that
// moment.
TEST_F(MainFormTest, EveryMenuItemExistsAndOnlyBoundItemsAreEnabled)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    for (const TMenuItemDef& d : MainMenuTree()) {
        // Looked up by object name as well as through Action(), so an item missing from the
        // window, or two ways of finding it that disagree, are both noticed.
        QAction* a = form->findChild<QAction*>(d.Name);
        ASSERT_NE(a, nullptr) << d.Name.toStdString();
        EXPECT_EQ(a, form->Action(d.Name));
        // A hidden item (an unused recent entry) is never enabled.
        if (!d.Submenu && !d.NoOperation && a->isVisible()) {
            // A visible command is enabled exactly when something is bound to it, so a command
            // without a handler cannot be chosen. Submenus and items marked as having no operation
            // are left out; the latter are checked to be disabled below.
            EXPECT_EQ(a->isEnabled(), form->IsBound(d.Name)) << d.Name.toStdString();
        }
        if (d.NoOperation) {
            EXPECT_FALSE(a->isEnabled()) << d.Name.toStdString();
        }
    }
    EXPECT_EQ(form->menuBar()->actions().first()->text().toStdString(), "&File");
    // Hints: the short part is the tool tip, the long part the status bar text.
    const QAction* disconnect = form->Action(QStringLiteral("Disconnect1"));
    EXPECT_EQ(disconnect->toolTip().toStdString(), "Put Recorder in Sleep Mode");
    EXPECT_EQ(disconnect->statusTip().toStdString(), "Disconnect communication and turn recorder off.");
    EXPECT_EQ(form->Action(QStringLiteral("InsertNewConstants"))->statusTip().toStdString(), "RID+NCT -> RBN -> Recorder");
    // The recorder workflows are bound at start-up.
    EXPECT_TRUE(form->Action(QStringLiteral("Connect1"))->isEnabled());
    EXPECT_TRUE(form->Action(QStringLiteral("NewType1"))->isEnabled());

    // A later operation binds itself by name.
    int starts = 0;
    // (The start is bound at start-up; its rule keeps it off while no
    // recorder is connected.)
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    EXPECT_FALSE(form->Action(QStringLiteral("DownloadNewIND1"))->isEnabled());
    // Binding adds a handler and returns true for a known name. The program's own handler stays
    // connected, so triggering the item later runs both, and the counter shows that this one ran
    // once.
    EXPECT_TRUE(form->BindAction(QStringLiteral("DownloadNewIND1"), [&] { ++starts; }));
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    EXPECT_FALSE(form->Action(QStringLiteral("DownloadNewIND1"))->isEnabled());
    // Sets the global state alone, with no recorder or port behind it. The menu rules read it the
    // next time they are applied, which is why ApplyMenuOpenRules follows each change.
    RecorderConnected() = true;
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    EXPECT_TRUE(form->Action(QStringLiteral("DownloadNewIND1"))->isEnabled());
    {
        // The program binds the start itself too; its first question (the
        // data is not retrieved) is answered No.
        QTimer no;
        // A repeating timer and not AnswerBox, since the program's handler may ask more than one
        // question. It lives only in this block, so it cannot answer the close question at the end
        // of the test.
        QObject::connect(&no, &QTimer::timeout, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The first button the box offers is clicked, in this order, so a question is declined
            // where that is possible and a plain notice is confirmed.
            for (auto b : {QMessageBox::No, QMessageBox::Cancel, QMessageBox::Ok})
                if (QAbstractButton* button = box->button(b)) {
                    button->click();
                    return;
                }
        });
        no.start(10);
        // The handlers run inside this call, and it returns only after the timer above has
        // answered their boxes.
        form->Action(QStringLiteral("DownloadNewIND1"))->trigger();
    }
    EXPECT_EQ(starts, 1);
    RecorderConnected() = false;
    // A name that is not in the menu is reported by the return value and binds nothing.
    EXPECT_FALSE(form->BindAction(QStringLiteral("NoSuchItem"), [] {}));

    // Rules keep a bound item disabled while they say so.
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    EXPECT_FALSE(form->Action(QStringLiteral("Disconnect1"))->isEnabled());
    // Binding does not override the rule: without a connected recorder the item stays disabled,
    // and it turns enabled only when the rules are applied again with the state changed.
    EXPECT_TRUE(form->BindAction(QStringLiteral("Disconnect1"), [] {}));
    EXPECT_FALSE(form->Action(QStringLiteral("Disconnect1"))->isEnabled());
    RecorderConnected() = true;
    form->ApplyMenuOpenRules(QStringLiteral("Recorder1"));
    EXPECT_TRUE(form->Action(QStringLiteral("Disconnect1"))->isEnabled());
    RecorderConnected() = false;
    CloseWithOk(form);
}

// The command's own file dialog stands for its having run. Answering No must keep that dialog from
// opening, and Yes must open it once.
TEST_F(MainFormTest, DestructiveProductionCommandsAskFirst)
{
    TMainForm* form = Start({QStringLiteral("--production")});
    ASSERT_NE(form, nullptr);
    // The command runs when its list dialog shows (cancelled here).
    int runs = 0;
    // This timer polls during both attempts and reacts to file dialogs only, so the confirmation,
    // a message box, is left to AnswerBox. Each dialog is rejected in the tick that finds it, so
    // it is counted once.
    QTimer listDialog;
    QObject::connect(&listDialog, &QTimer::timeout, [&runs] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            ++runs;
            QMetaObject::invokeMethod(d, "reject", Qt::DirectConnection);
        }
    });
    listDialog.start(10);
    SeenBox seen;
    AnswerBox(QMessageBox::No, &seen);
    form->Action(QStringLiteral("ARCNewRBD1"))->trigger();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(seen.title.toStdString(), "Production");
    AnswerBox(QMessageBox::Yes);
    form->Action(QStringLiteral("ARCNewRBD1"))->trigger();
    EXPECT_EQ(runs, 1);
    CloseWithOk(form);
}

// Cancel must leave the window open and usable: the same window is then closed for real, which
// asks the question again.
TEST_F(MainFormTest, CloseAsksAndCancelKeepsTheWindow)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    SeenBox seen;
    AnswerBox(QMessageBox::Cancel, &seen);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(seen.title.toStdString(), "Exit Orbanel");
    EXPECT_EQ(seen.text.toStdString(), "Quit Orbanel?");
    CloseWithOk(form);
    EXPECT_FALSE(form->isVisible());
}

// The refusal depends on state set by hand here: the recorder type, a connection and the old
// identity flag. Even OK in the box must not close the window.
TEST_F(MainFormTest, CloseIsRefusedWithAnOldIdentityRecorderOnLine)
{
    UseAllRecorderTypes();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    RecorderConnected() = true;
    OldIdentity() = true;
    SeenBox seen;
    AnswerBox(QMessageBox::Ok, &seen);
    form->close();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(seen.title.toStdString(), "Sorry!");
    // The state is withdrawn before the real close, which would otherwise be refused again.
    RecorderConnected() = false;
    OldIdentity() = false;
    CloseWithOk(form);
}

// Closing has two outcomes for the link: Cancel must leave the lines on, and only OK may release
// them and write the closing line to the event log.
TEST_F(MainFormTest, ClosingWithTheCableLinesOnWarnsToUnplug)
{
    UseAllRecorderTypes();
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    // Marks the cable lines as on without opening a port; this is what adds the unplug warning to
    // the plain close question.
    PortLinesOn() = true;
    SeenBox seen;
    AnswerBox(QMessageBox::Cancel, &seen);
    form->close();
    // Cancel keeps the program running and the link open.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(PortLinesOn());
    EXPECT_EQ(seen.text.toStdString(), "Quit Orbanel?\nIMPORTANT!\nUnplug cable from recorder before quitting!");
    // OK releases the link and writes the closing line.
    CloseWithOk(form);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(PortLinesOn());
    QFile log(EventLog::LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromLatin1(log.readAll()).contains(QStringLiteral("Closed Orbanel 2.03")));
}

// The worker sits in a 60 second wait, so closing in under 10 seconds is possible only if the
// close cancels that wait and lets the thread finish.
TEST_F(MainFormTest, ClosingStopsARunningWorker)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    // Atomic because the worker writes it and the main thread reads it.
    std::atomic<bool> ended{false};
    QThread* worker = QThread::create([&] {
        // A long protocol wait: returns early when cancelled.
        GlobalDelay().Delay(60000);
        ended = true;
    });
    // Registered before it starts, so that the form knows of the worker for as long as it runs.
    form->TrackWorker(worker);
    worker->start();
    ProcessUntil([&] { return worker->isRunning(); });
    EXPECT_TRUE(form->WorkerRunning());
    QElapsedTimer t;
    t.start();
    CloseWithOk(form);
    // Set by the last statement of the worker, so it shows that the thread got past its wait
    // before close() returned.
    EXPECT_TRUE(ended);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(form->WorkerRunning());
    // A QThread must have finished before it is deleted; the test created this one and deletes it
    // itself.
    worker->wait();
    delete worker;
}

// Follows one window through several types: a cancelled dialog, a type with heart rate, one
// without, and a cable recorder. After each switch the title, menu, status panels, settings and
// folder must belong to the new type.
TEST_F(MainFormTest, RecorderTypeDialogSwitchesTitleMenusAndStatus)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);

    // Cancel leaves everything as it was.
    WhenModal<TNewRecForm>([](TNewRecForm* dlg) { dlg->Button2->click(); });
    form->Action(QStringLiteral("NewType1"))->trigger();
    EXPECT_EQ(CurrentLogger().TypeNr(), TavikQuelpNr);

    QString dialogCaption;
    QString preselected;
    int entries = 0;
    // Filled beforehand so that the empty panel after the switch shows that the old recorder's
    // text was cleared.
    form->SetStatusPanel(spSequence, QStringLiteral("Meas.seq.no: 4"));
    // Capturing by reference works because trigger() below does not return before the dialog has
    // been answered, so the locals are still alive.
    WhenModal<TNewRecForm>([&](TNewRecForm* dlg) {
        dialogCaption = dlg->windowTitle();
        preselected = dlg->RecorderCombo->currentText();
        entries = dlg->RecorderCombo->count();
        // Pick the heart-rate Quelp.
        const int i = dlg->RecorderCombo->findText(TCurrentLogger::ApplicationTypeName(TavikQuelpHRTNr, true));
        dlg->RecorderCombo->setCurrentIndex(i);
        dlg->Button1->click();
    });
    form->Action(QStringLiteral("NewType1"))->trigger();
    EXPECT_EQ(dialogCaption.toStdString(), "Orbanel - Select Recorder Type");
    EXPECT_EQ(preselected.toStdString(), TCurrentLogger::ApplicationTypeName(TavikQuelpNr, true).toStdString());
    EXPECT_EQ(entries, 19);
    EXPECT_EQ(CurrentLogger().TypeNr(), TavikQuelpHRTNr);
    EXPECT_TRUE(form->windowTitle().contains(CurrentLogger().LoggerTypeName()));
    EXPECT_TRUE(form->Action(QStringLiteral("ReconHeartDef"))->isVisible());
    EXPECT_EQ(form->StatusPanelText(spSequence).toStdString(), "");
    EXPECT_EQ(MainFormState().TypeIniFileName.toStdString(), (home + QStringLiteral("/TavikUHL.ini")).toStdString());
    EXPECT_EQ(settings().value(QStringLiteral("Recorder/Nr")).toInt(), int(TavikQuelpHRTNr) + 1);
    EXPECT_TRUE(QDir(form->DataPath()).exists());

    // And back to a type without heart rate; the link is dropped first.
    PortLinesOn() = true;
    // Switches without the dialog, the same call that serves the cable recorder further down. The
    // lines were marked as on just before, so that their release can be seen.
    form->SwitchRecorderType(TavikTarvoActNr, true);
    EXPECT_FALSE(PortLinesOn());
    // The panel now holds five blanks, not the empty text it has after a start, so the two states
    // can be told apart.
    EXPECT_EQ(form->StatusPanelText(spLinkState).toStdString(), "     ");
    EXPECT_FALSE(form->Action(QStringLiteral("ReconHeartDef"))->isVisible());
    EXPECT_TRUE(form->Action(QStringLiteral("EditRecon3D"))->isVisible());

    // A stationary cable recorder: the child windows close, the connection
    // wizard and the port panel follow the type, and the salt definition
    // (shown when the program starts with this type) stays hidden.
    UseAllRecorderTypes();
    // A plain child window, there only to be closed by the switch that follows.
    form->MdiArea()->addSubWindow(new QWidget)->show();
    form->SwitchRecorderType(PelluneCTDnr, true);
    // Gives the closed window a pass of the event loop before the list of child windows is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->MdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(form->Action(QStringLiteral("Wizard_HarnelConnection"))->text().toStdString(), "Cable Connection");
    EXPECT_EQ(form->StatusPanelText(spConnection).toStdString(), "USB");
    EXPECT_FALSE(form->Action(QStringLiteral("ReconSaltDef"))->isVisible());
    EXPECT_EQ(form->DataPath().toStdString(),
              (home + QLatin1Char('/') + TCurrentLogger::ApplicationTypeName(PelluneCTDnr, false) + QLatin1Char('/'))
                  .toStdString());
    EXPECT_EQ(form->windowTitle().toStdString(),
              ("Orbanel 2.03 - " + CurrentLogger().LoggerTypeName() + " - " + form->DataPath()).toStdString());
    CloseWithOk(form);
}

// A full round trip: values changed in one run are written when the window closes, checked in the
// file, and read by a second run after the globals have been reset.
TEST_F(MainFormTest, TheTypeSettingsFileIsWrittenOnCloseAndReadAtTheNextStart)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const QString iniPath = home + QStringLiteral("/TavikU.ini");
    const QString typeDir = home + QLatin1Char('/') + TCurrentLogger::ApplicationTypeName(TavikQuelpNr, false);
    // A changed link setting and a recent recorder whose path holds an "&".
    Retrys() = 7;
    const QString recent = typeDir + QStringLiteral("/R&D/3U0042.RID");
    // The path contains "R&D" on purpose, because an ampersand has a meaning of its own in a menu
    // text.
    MainFormState().RecentRecorders = QStringList{recent};
    CloseWithOk(form);
    program.reset();

    ASSERT_TRUE(QFile::exists(iniPath));
    const TIniStore ini(iniPath);
    // Only the retry count and the recent recorder were changed by the test; the other rows are
    // the values an untouched start writes. The port, for example, is stored as 1.
    const struct {
        const char* section;
        const char* key;
        QString value;
    } expected[] = {
        {"Communication", "Retrys", QStringLiteral("7")},
        {"Communication", "Port", QStringLiteral("1")},
        {"Communication", "CommandTout", QStringLiteral("2000")},
        {"Conversion", "ZeroNegativePressure", QStringLiteral("0")},
        {"Conversion", "ZeroNegativeConductivity", QStringLiteral("1")},
        {"Def", "UserDef", QStringLiteral("0")},
        {"Def", "AutoDataRetrieve", QStringLiteral("2")},
        {"Def", "After DR View", QStringLiteral("1")},
        {"Formats", "PU", QStringLiteral("1")},
        // A missing key reads as the data path of that moment.
        {"Path", "UserDataDirectory", typeDir + QLatin1Char('/')},
        {"Path", "UserDataDirIndentity", QStringLiteral("Current user def.")},
        {"History", "LastRecorder1", recent},
    };
    for (const auto& e : expected) {
        // The default text makes a key that was not written differ from one written with an empty
        // value.
        const QString value =
            ini.ReadString(QLatin1String(e.section), QLatin1String(e.key), QStringLiteral("(missing)"));
        EXPECT_EQ(value.toStdString(), e.value.toStdString()) << e.section << "/" << e.key;
    }
    // The start of this run, not the zero date.
    const QString startDate = ini.ReadString(QStringLiteral("NMS"), QStringLiteral("LSdate"));
    EXPECT_FALSE(startDate.isEmpty());
    EXPECT_NE(startDate, DateToStr(0, DefaultFormatSettings()));

    // The next start reads it back.
    ResetGlobals();
    // With the globals reset, the 7 retries and the recent recorder can come only from the
    // settings file.
    form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Retrys(), 7);
    EXPECT_EQ(MainFormState().RecentRecorders, QStringList{recent});
    EXPECT_TRUE(form->Action(QStringLiteral("LF1"))->isVisible());
    // The first "&" marks the digit 1 as the shortcut key. The one inside the path is doubled, so
    // "R&D" becomes "R&&D" and the menu shows a single ampersand.
    EXPECT_EQ(form->Action(QStringLiteral("LF1"))->text().toStdString(),
              ("&1 " + typeDir + "/R&&D/3U0042.RID").toStdString());
    EXPECT_FALSE(form->Action(QStringLiteral("LF2"))->isVisible());
    CloseWithOk(form);
}

// Switching types must bring in the new type's settings and drop what belonged to the old
// recorder. It is tried with a file left by an earlier run and then with one that cannot be read.
TEST_F(MainFormTest, AChosenTypeGetsItsSettingsFileAndItsStartValues)
{
    // The Zibbo's settings file of an earlier run.
    WriteTestBytes(home + QStringLiteral("/TavikN.ini"),
               "[Communication]\r\nRetrys=5\r\n[History]\r\nLastRecorder1=/data/13N0007.RID\r\n");
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    // What the previous type's recorder left behind.
    CurrentLogger().RecorderNotSelected = false;
    MainFormState().DataFileName = home + QStringLiteral("/3U0042.MID");
    // Together with the two assignments above, this puts non-default state in place, so that the
    // later checks show it being reset and not merely untouched.
    TestBoardMode() = true;

    ChooseRecorderType(TavikZibboNr);
    form->Action(QStringLiteral("NewType1"))->trigger();
    // A reference to the one logger object, which changes in place: the same reference is used
    // again below after the second switch.
    const TCurrentLogger& logger = CurrentLogger();
    EXPECT_EQ(logger.TypeNr(), TavikZibboNr);
    EXPECT_EQ(logger.RecVersion(), 10);
    EXPECT_TRUE(logger.TempOnly);
    // 5 is the value in the prepared file, so the file was read at the switch and not only at
    // program start.
    EXPECT_EQ(Retrys(), 5);
    EXPECT_EQ(MainFormState().TypeIniFileName.toStdString(), (home + QStringLiteral("/TavikN.ini")).toStdString());
    EXPECT_TRUE(logger.RecorderNotSelected);
    EXPECT_TRUE(MainFormState().DataFileName.isEmpty());
    EXPECT_FALSE(TestBoardMode()) << "the connection options return to their defaults";
    EXPECT_EQ(form->Action(QStringLiteral("LF1"))->text().toStdString(), "&1 /data/13N0007.RID");

    // A settings file that cannot be read is shown to the user; the type is
    // switched all the same, with the defaults.
    const QString unreadable = home + QStringLiteral("/TavikM.ini");
    // A folder takes the name of the settings file, so the file cannot be opened for reading.
    ASSERT_TRUE(QDir().mkpath(unreadable));
    SeenBox seen;
    // Two polls are armed at once: the type dialog is confirmed first, and the error box that
    // follows is answered by this one.
    AnswerBox(QMessageBox::Ok, &seen);
    ChooseRecorderType(TavikTarvoNr);
    form->Action(QStringLiteral("NewType1"))->trigger();
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.title.toStdString(), "Orbanel");
    EXPECT_TRUE(seen.text.contains(unreadable)) << seen.text.toStdString();
    EXPECT_EQ(logger.TypeNr(), TavikTarvoNr);
    // Back to 3, the default, and not the 5 of the type before: a failed read must not leave the
    // previous type's values in force.
    EXPECT_EQ(Retrys(), 3);
    EXPECT_FALSE(form->Action(QStringLiteral("LF1"))->isVisible());

    // Closing writes the current type's file, which that one cannot take.
    form->SwitchRecorderType(TavikZibboNr, true);
    CloseWithOk(form);
}

// Status texts come from a worker thread and reach the panels through the main thread's event
// loop, so the test keeps that loop running while it waits.
TEST_F(MainFormTest, WorkersPostStatusTextsWhileTheMainThreadRuns)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    // A wrong text to start from: once the panel reads "---" again, the worker's last request must
    // have been handled.
    form->SetStatusPanel(spConnection, QStringLiteral("stale"));
    std::atomic<bool> done{false};
    QThread* worker = QThread::create([&] {
        for (int i = 1; i <= 50; ++i)
            MainForm_SetStatusBar(spWorkflow, QStringLiteral("Reading block %1").arg(i));
        // The link reports through its hooks, which post the same way.
        LinkUiHooks().SetStatusPanel(spLinkState, QStringLiteral("On-line"));
        // For the connection panel the call only asks for a refresh; the panel shows its own text,
        // "---" without a link, and not the one passed.
        MainForm_SetStatusBar(spConnection, QStringLiteral("text is ignored"));
        done = true;
    });
    worker->start();
    // Waits for the effect of the last request as well as for the flag, since the flag only says
    // that the requests were made, not that the main thread has handled them.
    ProcessUntil([&] { return done && form->StatusPanelText(spConnection) == QLatin1String("---"); });
    worker->wait();
    delete worker;
    QCoreApplication::processEvents();
    EXPECT_EQ(form->StatusPanelText(spWorkflow).toStdString(), "Reading block 50");
    EXPECT_EQ(form->StatusPanelText(spLinkState).toStdString(), "On-line");
    EXPECT_EQ(form->StatusPanelText(spConnection).toStdString(), "---");

    // A recorder of another type found by the link switches the window's type.
    std::atomic<bool> switched{false};
    // The type is checked without a further pass of events once the call has returned, so the
    // switch has to be complete by then.
    QThread* connectWorker = QThread::create([&] {
        MainForm_OtherTypeDetected(TavikZibboNr);
        switched = true;
    });
    connectWorker->start();
    // The main thread must process events here. Waiting for the thread straight away would hold up
    // the very work the worker needs done on the main thread.
    ProcessUntil([&] { return switched.load(); });
    connectWorker->wait();
    delete connectWorker;
    EXPECT_EQ(CurrentLogger().TypeNr(), TavikZibboNr);
    CloseWithOk(form);
}

// The panel must show a value only while a recorder is connected and no operation is talking to
// it. The test changes just the global state and leaves the update to the window's timer.
TEST_F(MainFormTest, BatteryTimerFollowsTheConnectedRecorder)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->BatteryRemainingTimer(), nullptr);
    EXPECT_TRUE(form->BatteryRemainingTimer()->isActive());
    // The value is in tenths of a percent: 734 is shown as 73%.
    form->SetBatteryRemaining(734);

    // The timer's own ticks, not a direct call: the panel follows the state.
    RecorderConnected() = true;
    ProcessUntil([&] { return !form->StatusPanelText(spBattery).isEmpty(); }, 3000);
    EXPECT_EQ(form->StatusPanelText(spBattery).toStdString(), "Battery Remaining: 73%");
    ShowComErrors() = true;  // a recorder operation is talking to it
    // Waits for the panel to empty by itself; a tick must clear the old text and not just stop
    // renewing it.
    ProcessUntil([&] { return form->StatusPanelText(spBattery).isEmpty(); }, 3000);
    EXPECT_EQ(form->StatusPanelText(spBattery).toStdString(), "");
    ShowComErrors() = false;
    RecorderConnected() = false;
    CloseWithOk(form);
}

// Run() carries out a wizard's steps in turn and returns at its end. The first wizard shows what
// the panel displays meanwhile, and the second that no step labels of the first remain.
TEST_F(MainFormTest, WizardPanelListsTheStepsWhileAWizardRuns)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    TWizardHandlerForm* panel = WizardHandlerForm();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->WizardPnl->isVisible());
    QStringList boldSteps;
    bool shown = false;
    int repeats = 0;
    // Records the panel as it looks during the step. The first call asks for a repeat and the
    // second reports success, so the step runs twice and the bold label "Connect" is recorded
    // twice.
    auto step = [&]() -> TWizardActionResult {
        shown = panel->WizardPnl->isVisible();
        for (QLabel* l : panel->StepLabels())
            if (l->font().bold())
                boldSteps << l->text();
        return repeats++ < 1 ? wrRepeatStep : wrOK;
    };
    const TWizardHandler first(QStringLiteral("SimpleWizard1"), {step, [] { return wrOK; }},
                               {QStringLiteral("Connect"), QStringLiteral("Retrieve")}, QStringLiteral("First"));
    panel->Run(first);
    EXPECT_TRUE(shown);
    EXPECT_EQ(boldSteps, (QStringList{QStringLiteral("Connect"), QStringLiteral("Connect")}));
    EXPECT_EQ(panel->TitleLbl->text().toStdString(), "First");
    EXPECT_FALSE(panel->WizardPnl->isVisible());

    // A second wizard lists its own steps only.
    const TWizardHandler second(QStringLiteral("SimpleWizard1"), {[] { return wrAbort; }},
                                {QStringLiteral("Only step")}, QStringLiteral("Second"));
    panel->Run(second);
    ASSERT_EQ(panel->StepLabels().size(), 1);
    EXPECT_EQ(panel->StepLabels()[0]->text().toStdString(), "Only step");
    CloseWithOk(form);
}

// The two questions the program remembers, "Remember this setting" ticked:
// Yes or No is kept, while Escape and the window's close box keep nothing
// and start nothing, as an unremembered No. What is kept: Connection
// Wizard/Startup, or the type's AutoDataRetrieve. What is started: the port
// (the start-up's remembered No opens it; this one does not exist, so the
// link shows "-Off-"), or the retrieval.
TEST_F(MainFormTest, ARememberedQuestionKeepsOnlyAYesOrNo)
{
    enum TAnswer { aYes, aNo, aEscape, aCloseBox };
    // One row for each question and answer. The kept value equals the starting one, 0 for the
    // start-up question and 2 for the retrieval, where nothing may be remembered.
    const struct {
        const char* name;
        bool startup;  // "Run recorder connection wizard?", else "Retrieve recorder data?"
        TAnswer answer;
        int kept;
        bool started;
    } cases[] = {
        {"start-up No", true, aNo, 1, true},
        {"start-up Escape", true, aEscape, 0, false},
        {"start-up close box", true, aCloseBox, 0, false},
        {"retrieve Yes", false, aYes, 0, true},
        {"retrieve No", false, aNo, 1, false},
        {"retrieve Escape", false, aEscape, 2, false},
        {"retrieve close box", false, aCloseBox, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetGlobals();
        // A new folder for each case, because closing writes the type's settings file and the next
        // case would read the answer kept there.
        home = MakeTempDir(QStringLiteral("home"));
        // 0 makes the program ask at start-up; 3 keeps that question away, so that the retrieval
        // question is the first box of its cases.
        settings().setValue(QStringLiteral("Connection Wizard/Startup"), c.startup ? 0 : 3);
        settings().sync();
        SeenBox seen;
        // Armed before the start, as the start-up question comes from the program itself. The
        // captured case and texts belong to this round of the loop, in which the box has to be
        // answered.
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            seen.text = box->text();
            if (!box->checkBox()) {  // not the question: the test fails on its text
                box->close();
                return;
            }
            // Ticked in every case, so when nothing is kept the reason is the way the box was left
            // and not an empty check box.
            box->checkBox()->setChecked(true);
            switch (c.answer) {
            case aYes:
                box->button(QMessageBox::Yes)->click();
                break;
            case aNo:
                box->button(QMessageBox::No)->click();
                break;
            case aEscape: {
                // The key goes to the focused widget inside the box, as a user's key would, or to
                // the box itself if the focus lies elsewhere.
                QWidget* focus = QApplication::focusWidget();
                QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, Qt::Key_Escape);
                break;
            }
            case aCloseBox:
                box->close();
                break;
            }
        });
        TMainForm* form = Start();
        ASSERT_NE(form, nullptr);
        if (c.startup) {
            // The start-up question has not been answered yet when Start() returns; events are
            // processed only below. The port can therefore still be replaced by one that does not
            // exist before an answer opens it.
            ComPortNumber() = home + QStringLiteral("/no-such-port");
            ProcessUntil([&] { return !seen.text.isEmpty(); });
            // One more pass for what follows the answer, such as the attempt to open the port.
            QCoreApplication::processEvents();
            EXPECT_EQ(seen.text.toStdString(), "Run recorder connection wizard?");
            EXPECT_EQ(settings().value(QStringLiteral("Connection Wizard/Startup")).toInt(), c.kept);
            // A port that cannot be opened stays the stored port, without a box.
            EXPECT_EQ(ComPortNumber(), home + QStringLiteral("/no-such-port"));
            EXPECT_EQ(form->StatusPanelText(spLinkState).toStdString(), c.started ? "-Off-" : "");
            EXPECT_EQ(form->StatusPanelText(spConnection).toStdString(), "---");
        } else {
            TMainFormWorkflows* workflows = MainFormWorkflows();
            ASSERT_NE(workflows, nullptr);
            // A reference to the program's own setting: the call below changes it in place, and it
            // is compared with the kept value afterwards.
            int& setting = workflows->Files().AutoDataRetrieve;
            ASSERT_EQ(setting, 2);
            // Asks the question through the program's own seams, without a recorder. The result
            // says whether to retrieve; remembering the answer happens separately, in the setting
            // and the type's file.
            const bool retrieve =
                AskRetrieveRecorderData(setting, workflows->Seams().AskRetrieve, workflows->Seams().WriteTypeIniFile);
            EXPECT_EQ(seen.text.toStdString(), "Retrieve recorder data?");
            EXPECT_EQ(retrieve, c.started);
            EXPECT_EQ(setting, c.kept);
            const TIniStore ini(TypeIniFilePath(home, CurrentLogger().TypeNr()));
            // The default of 2 equals the untouched setting, so the Escape and close box cases
            // hold whether or not the key has been written.
            EXPECT_EQ(ini.ReadInteger(QStringLiteral("Def"), QStringLiteral("AutoDataRetrieve"), 2), c.kept);
        }
        CloseWithOk(form);
        program.reset();
    }
}

// With an update server that offers a newer version and newer manuals, the
// three questions the program asks by itself at start-up come one at a
// time, each on top with the keyboard: Escape answers each in turn.
TEST_F(MainFormTest, StartupQuestionsComeOneAtATimeEachWithTheKeyboard)
{
    THttpStub stub;
    // The local stub offers 9.50 against the running 2.03, which brings up the update question.
    // The two paths differ in letter case, as the requests do.
    stub.Files[QStringLiteral("/updates/Orbanel/Orbanel.js")] =
        "var OrbanelVersion = \"9.50\";\r\nvar OrbanelSize = \"1000\";\r\nvar OrbanelSize2 = \"2000\";\r\n";
    stub.Files[QStringLiteral("/updates/orbanel/NewHelpFiles/LastHelpFileUpdate.txt")] = "1.4.0\r\n";
    settings().setValue(QStringLiteral("Connection Wizard/Startup"), 0);
    settings().setValue(QStringLiteral("Updates/Server"), stub.Base());
    settings().sync();

    QStringList seen;        // the boxes, "title: text", in the order they came
    QStringList stacked;     // a box that opened while another was open
    QStringList noKeyboard;  // a box the keyboard did not reach
    // Becomes null when the box is destroyed, which is how the wait below knows that the last box
    // is gone. It also tells a new box from the one already being handled.
    QPointer<QMessageBox> current;
    int waited = 0;
    QTimer poll;
    // Looks at every visible message box and not just the active modal one, since a box opened on
    // top of another is exactly what has to be noticed.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QList<QMessageBox*> open;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                open << box;
        if (open.size() > 1)
            for (QMessageBox* box : open)
                if (!stacked.contains(box->text()))
                    stacked << box->text();
        if (open.isEmpty())
            return;
        QMessageBox* box = open.first();
        // A box is recorded once, on the first tick that sees it, and gets its own waiting time.
        if (box != current) {
            current = box;
            waited = 0;
            seen << box->windowTitle() + QStringLiteral(": ") + box->text();
        }
        // The keyboard is the box's once it is the active window and holds
        // the focus; Escape then goes where the user's key goes.
        QWidget* focus = QApplication::focusWidget();
        if (QApplication::activeWindow() == box && focus && (focus == box || box->isAncestorOf(focus))) {
            QTest::keyClick(focus, Qt::Key_Escape);
            return;
        }
        // At 20 ms a tick, 100 ticks are two seconds. A box without the keyboard is noted and then
        // rejected, so that the remaining questions can still come and the test ends with a full
        // report.
        if (++waited > 100) {  // two seconds
            noKeyboard << box->text();
            box->reject();
        }
    });
    poll.start(20);

    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    // Ends when three boxes have been seen and the last one is gone. The limit is generous because
    // the questions depend on answers from the HTTP stub.
    ProcessUntil([&] { return seen.size() >= 3 && !current; }, 60000);
    poll.stop();

    ASSERT_EQ(seen.size(), 3) << seen.join(QLatin1Char('\n')).toStdString();
    // Only the first place is fixed. The two update questions are looked up by their text and may
    // come in either order.
    EXPECT_EQ(seen.first(), QStringLiteral("Orbanel: Run recorder connection wizard?"));
    EXPECT_EQ(seen.filter(QStringLiteral("New version available: Orbanel 9.50 is available.")).size(), 1)
        << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(seen.filter(QStringLiteral("Manual Update: There are new help manuals available.")).size(), 1)
        << seen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(stacked.isEmpty()) << stacked.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(noKeyboard.isEmpty()) << noKeyboard.join(QLatin1Char('\n')).toStdString();
    // Escape answered each as its Cancel or No: nothing remembered, no manuals fetched.
    EXPECT_EQ(settings().value(QStringLiteral("Connection Wizard/Startup")).toInt(), 0);
    EXPECT_FALSE(stub.Requests.contains(QStringLiteral("/updates/orbanel/NewHelpFiles/hlp.zip")));
    settings().remove(QStringLiteral("Updates/Server"));
    CloseWithOk(form);
}

TEST_F(MainFormTest, PrintScreenSavesAPlainNamedScreenshotWithoutOverwriting)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    const QString folder = home + QStringLiteral("/Screenshots");

    // Arms the name dialog with a text and accepts it; called before each screenshot, because
    // saving asks for the name every time.
    auto typeName = [](const QString& name) {
        WhenModal<QInputDialog>([name](QInputDialog* dlg) {
            dlg->setTextValue(name);
            dlg->accept();
        });
    };

    // A name with a folder is refused and nothing is written.
    typeName(QStringLiteral("../evil"));
    SeenBox refused;
    // The refusal comes in a message box after the name dialog, so both answers are armed before
    // the call.
    AnswerBox(QMessageBox::Ok, &refused);
    form->SaveScreenshotToFile();
    EXPECT_EQ(refused.count, 1);
    // Seen from the screenshot folder, "../evil" would land in the home folder, so that is where a
    // stray file is looked for.
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/evil.JPG")));

    // Print Screen, released, asks for the name; the picture is a JPEG.
    typeName(QStringLiteral("shot.png"));
    // Sent to the native window handle, so the key travels the way a real one does. The name
    // dialog is already provided for, as saving starts on the release.
    QTest::keyPress(form->windowHandle(), Qt::Key_Print);
    QTest::keyRelease(form->windowHandle(), Qt::Key_Print);
    // The typed extension is replaced: "shot.png" is saved as "shot.JPG".
    const QString shot = folder + QStringLiteral("/shot.JPG");
    ProcessUntil([&] { return QFile::exists(shot); });
    ASSERT_TRUE(QFile::exists(shot));
    QFile f(shot);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray jpeg = f.readAll();
    f.close();
    ASSERT_GE(jpeg.size(), 2);
    // A JPEG stream starts with the bytes FF D8, so the content is checked and not just the file
    // name.
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);

    // The same name again: the user is asked, and No keeps the old file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A recognisable content takes the place of the picture, so that any overwriting would show.
    // The name "shot" typed next leads to the same file.
    f.write("old");
    f.close();
    typeName(QStringLiteral("shot"));
    SeenBox replace;
    AnswerBox(QMessageBox::No, &replace);
    form->SaveScreenshotToFile();
    EXPECT_EQ(replace.count, 1);
    EXPECT_EQ(ReadAll(shot), QByteArray("old"));

    // An empty name writes nothing.
    typeName(QString());
    form->SaveScreenshotToFile();
    // Over all four attempts only the second wrote a new file, so one file is left in the folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    CloseWithOk(form);
}

// The action must come from the release of the key, once, and not from the press as well.
TEST_F(MainFormTest, F1OpensTheTicketOnceOnRelease)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    int tickets = 0;
    // The key is under test here, not the ticket dialog it opens.
    QObject::disconnect(form->Action(QStringLiteral("ZipSend1")), &QAction::triggered, form, nullptr);
    // Bound after the window's own handler has been disconnected; binding alone would add to it
    // and the ticket dialog would open too.
    ASSERT_TRUE(form->BindAction(QStringLiteral("ZipSend1"), [&] { ++tickets; }));
    QTest::keyPress(form->windowHandle(), Qt::Key_F1);
    QCoreApplication::processEvents();
    EXPECT_EQ(tickets, 0);
    QTest::keyRelease(form->windowHandle(), Qt::Key_F1);
    ProcessUntil([&] { return tickets > 0; }, 1000);
    // The wait above stops at the first ticket, so this extra pass gives a second, unwanted one
    // the chance to be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(tickets, 1);
    CloseWithOk(form);
}

// The commands for child windows are enabled by the rule applied when the menu opens, so the rule
// is applied again after the windows have been added.
TEST_F(MainFormTest, WindowMenuArrangesChildWindows)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->ApplyMenuOpenRules(QStringLiteral("mmWin"));
    EXPECT_FALSE(form->Action(QStringLiteral("CloseAll1"))->isEnabled());
    for (int i = 0; i < 2; ++i) {
        auto* w = form->MdiArea()->addSubWindow(new QWidget);
        w->show();
    }
    form->ApplyMenuOpenRules(QStringLiteral("mmWin"));
    EXPECT_TRUE(form->Action(QStringLiteral("CloseAll1"))->isEnabled());
    form->Action(QStringLiteral("WindowTileItem2"))->trigger();
    const QList<QMdiSubWindow*> windows = form->MdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    // right() is the last column inside the window. With a first window over columns 0 to 399 and
    // a second starting at 400, 399 < 401 holds; side by side passes, a real overlap does not.
    EXPECT_LT(windows[0]->geometry().right(), windows[1]->geometry().left() + 1);
    form->Action(QStringLiteral("CloseAll1"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->MdiArea()->subWindowList().isEmpty());
    CloseWithOk(form);
}

// The same menu item can lead to different dialogs depending on the recorder type: EditRecon2D
// opens TD2DRForm for some types and TDCompassForm for others.
TEST_F(MainFormTest, ReconversionDefinitionItemsOpenTheRecordersOwnDialog)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    UseAllRecorderTypes();
    // A recorder type, the menu item to trigger and the class name of the dialog it must open.
    struct TCase {
        TLoggerType Type;
        const char* Item;
        const char* Dialog;
    };
    const TCase cases[] = {
        {TavikPRNr, "EditRecon2D", "TD2DRForm"},
        {TavikLogicPRNr, "EditRecon2D", "TD2DRForm"},
        {TavikCompassNr, "EditRecon2D", "TDCompassForm"},
        {TavikMagneticNr, "EditRecon2D", "TDCompassForm"},
        {PelluneCompassNr, "EditRecon2D", "TDCompassForm"},
        {TavikMagneticNr, "Position", "TPosForm"},
        {TavikBirdNr, "ReconLightDef", "TDRLForm"},
        {TavikGPSNr, "EditReconGPS", "TDefRGpsCForm"},
    };
    for (const TCase& c : cases) {
        form->SwitchRecorderType(c.Type, true);
        QAction* action = form->Action(QLatin1String(c.Item));
        ASSERT_NE(action, nullptr) << c.Item;
        EXPECT_TRUE(action->isEnabled()) << c.Item << " type " << int(c.Type);
        QString opened;
        // Accepts any dialog, so that a wrong one is reported by its class name and does not block
        // the test waiting for an answer.
        WhenModal<QDialog>([&opened](QDialog* dlg) {
            opened = QLatin1String(dlg->metaObject()->className());
            dlg->reject();
        });
        action->trigger();
        EXPECT_EQ(opened.toStdString(), c.Dialog) << c.Item << " type " << int(c.Type);
    }
}

// Opens three reports in a large and in a small main window. In each, the child windows must be of
// a readable size where there is room and must not be larger than the work area.
TEST_F(MainFormTest, ChildWindowsOpenAtAReadableSizeAndCascadeInsideTheWorkArea)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->show();
    QStringList files;
    for (const char* name : {"T1111.RIT", "T2222.RIT", "T3333.RIT"}) {
        files << home + QLatin1Char('/') + QLatin1String(name);
        QFile f(files.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Recorder\r\n");
    }
    // A roomy main window and one smaller than a readable window.
    for (const QSize size : {QSize(1280, 900), QSize(700, 480)}) {
        for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
            w->close();
        // The next round counts its windows, so those of the round before have to be gone first.
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->MdiArea()->subWindowList().isEmpty(); }, 10000));
        // The window may keep a minimum of its own: the checks take the
        // work area it got.
        form->resize(size);
        (void)QTest::qWaitFor([&] { return form->size() == size; }, 2000);
        for (const QString& file : files)
            MainFormWorkflows()->LoadTableText(file);
        ASSERT_EQ(form->MdiArea()->subWindowList().size(), files.size());
        const QSize area = form->MdiArea()->viewport()->size();
        for (QMdiSubWindow* w : form->MdiArea()->subWindowList()) {
            // 640 by 420 is the readable minimum, but the work area comes first: in an area 600
            // wide, for instance, the lower limit is 600.
            EXPECT_GE(w->width(), std::min(640, area.width())) << size.width();
            EXPECT_GE(w->height(), std::min(420, area.height())) << size.width();
            EXPECT_LE(w->width(), area.width()) << size.width();
            EXPECT_LE(w->height(), area.height()) << size.width();
        }
        form->ApplyMenuOpenRules(QStringLiteral("mmWin"));
        form->Action(QStringLiteral("WindowCascadeItem"))->trigger();
        for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
            EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(w->geometry())) << size.width();
    }
}

// Four ways of opening a window, each with its own code path, are run one after the other without
// closing anything. A later window must not push an earlier one out of the work area either.
TEST_F(MainFormTest, ChartAndTableWindowsThatOpenOnTheirOwnLieInsideTheWorkArea)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->show();
    form->resize(QSize(760, 520));
    (void)QTest::qWaitFor([&] { return form->size() == QSize(760, 520); }, 2000);
    for (const char* name : {"5T1234.DAT", "5T9999.DAT", "6T1234.DAT", "5T1234.RDT"})
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/chart/") + QLatin1String(name)),
                                home + QLatin1Char('/') + QLatin1String(name)));
    const auto path = [this](const char* AName) { return home + QLatin1Char('/') + QLatin1String(AName); };
    // A label for the failure message and the action that opens the window; the actions run in the
    // loop below, not when the table is built.
    struct TCase {
        const char* Name;
        std::function<void()> Open;
    };
    const TCase cases[] = {
        {"text report", [&] { MainFormWorkflows()->LoadTableText(path("5T1234.RDT")); }},
        {"retrieved data file", [&] { TTabularGraphForm::OpenDataFile(path("5T1234.DAT"), false); }},
        {"imported data set", [&] { TTabularGraphForm::OpenGraphFile(TData::CreateFromFile(path("5T9999.DAT")), false); }},
        {"online chart", [&] {
             ASSERT_TRUE(OnlineChartPresenter());
             // The online chart reaches the main window through a presenter function that has been
             // set by then, and not through a call to the window's own opening commands.
             OnlineChartPresenter()(new TDataChart(TData::CreateFromFile(path("6T1234.DAT")), false));
         }},
    };
    int opened = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Open();
        QCoreApplication::processEvents();
        // Each case must add exactly one window, so the running count goes up by one with every
        // round.
        ASSERT_EQ(form->MdiArea()->subWindowList().size(), ++opened);
        const QRect area = form->MdiArea()->viewport()->rect();
        // The newest window, and every one before it, lies in the work area.
        for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
            EXPECT_TRUE(area.contains(w->geometry()))
                << w->windowTitle().toStdString() << " at " << w->x() << "," << w->y() << " " << w->width() << "x"
                << w->height() << " in " << area.width() << "x" << area.height();
    }
    for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
        w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->MdiArea()->subWindowList().isEmpty(); }, 10000));
    CloseWithOk(form);
}

// A paged chart in the main window at its start size (1024 pixels wide):
// the page navigator is in sight, in the chart window as it opens and at the
// narrowest width that window allows, and Next shows page 2. The table's
// record buttons rest while the chart is paged, whatever set the pages.
TEST_F(MainFormTest, APagedChartKeepsItsPageNavigatorInSight)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->show();
    ASSERT_EQ(form->width(), 1024);
    const QString file = home + QStringLiteral("/5T1234.DAT");
    ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/chart/5T1234.DAT")), file));
    TTabularGraphForm* window = TTabularGraphForm::OpenDataFile(file, false);
    ASSERT_NE(window, nullptr);
    TDataChartFrame* frame = window->Frame(0);
    ASSERT_NE(frame, nullptr);
    // The child window is found through the chart frame it contains, as reports or other windows
    // may be open beside it.
    QMdiSubWindow* sub = nullptr;
    for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
        if (w->isAncestorOf(frame))
            sub = w;
    ASSERT_NE(sub, nullptr);
    // Ten rows, four on a page (as a template or the chart editor sets it).
    TChartDesign design = frame->ChartDesign();
    // Ten rows at four a page make pages of 4, 4 and 2 rows, hence the three pages expected below.
    design.MaxPointsPerPage = 4;
    frame->ApplyChartDesign(design);
    ASSERT_EQ(frame->PageCount(), 3);
    EXPECT_FALSE(frame->findChild<QWidget*>(QStringLiteral("GridNavigator"))->isEnabled());

    TChartPageNavigator* nav = frame->PageNavigator();
    // Visible alone is not enough: a widget can be shown and yet be clipped. Some of it must be
    // painted and its whole rectangle must lie inside the chart frame.
    auto inSight = [frame](QWidget* AWidget) {
        return AWidget->isVisible() && !AWidget->visibleRegion().isEmpty() &&
               frame->rect().contains(QRect(AWidget->mapTo(frame, QPoint(0, 0)), AWidget->size()));
    };
    // Both widths are taken before the loop starts, so resizing in the first round does not change
    // the second. The height stays as it was.
    for (const int width : {sub->width(), sub->minimumSizeHint().width()}) {
        SCOPED_TRACE(width);
        sub->resize(width, sub->height());
        QCoreApplication::processEvents();
        EXPECT_TRUE(inSight(nav)) << frame->width();
        for (TPageStep step : {psFirst, psPrior, psNext, psLast})
            EXPECT_TRUE(inSight(nav->Button(step))) << step;
        EXPECT_EQ(nav->Text(), QStringLiteral("Page 1 of 3"));
    }
    // Pages count from 1, so one click on Next leads from page 1 to page 2.
    QTest::mouseClick(nav->Button(psNext), Qt::LeftButton);
    EXPECT_EQ(frame->Page(), 2);
    EXPECT_EQ(nav->Text(), QStringLiteral("Page 2 of 3"));
    EXPECT_FALSE(frame->findChild<QWidget*>(QStringLiteral("GridNavigator"))->isEnabled());
    for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
        w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->MdiArea()->subWindowList().isEmpty(); }, 10000));
    CloseWithOk(form);
}

// A data file cut before or inside the line that counts its rows is refused
// where the window opens it: a box names the file and no chart opens.
TEST_F(MainFormTest, ViewingACutDataFileShowsTheRefusal)
{
    TMainForm* form = Start();
    ASSERT_NE(form, nullptr);
    form->show();
    const QByteArray whole = ReadAll(FixturePath(QStringLiteral("data/chart/5T1234.DAT")));
    const qsizetype countLine = whole.indexOf("#D\tData:\t");
    ASSERT_GT(countLine, 0);
    // The first cut ends just before the counting line, the second leaves its first five
    // characters, "#D", a tab and "Da". In both cases the number of rows is gone.
    for (const qsizetype cut : {countLine, countLine + 5}) {
        SCOPED_TRACE(cut);
        // The position of the cut is part of the name, so the two rounds use different files and
        // the message can be matched to its own.
        const QString file = home + QStringLiteral("/cut%1.DAT").arg(cut);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(whole.left(cut));
        f.close();
        SeenBox seen;
        AnswerBox(QMessageBox::Ok, &seen);
        MainFormWorkflows()->ViewData(file, 1);
        ProcessUntil([&] { return seen.count > 0; });
        ASSERT_EQ(seen.count, 1);
        EXPECT_EQ(seen.title, QStringLiteral("View Data"));
        EXPECT_TRUE(seen.text.contains(file) && seen.text.contains(QStringLiteral("holds no row count")))
            << seen.text.toStdString();
        // Other child windows would be allowed; only one holding a chart form fails the check.
        for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
            EXPECT_EQ(qobject_cast<TTabularGraphForm*>(w->widget()), nullptr) << w->windowTitle().toStdString();
    }
    for (QMdiSubWindow* w : form->MdiArea()->subWindowList())
        w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->MdiArea()->subWindowList().isEmpty(); }, 10000));
    CloseWithOk(form);
}


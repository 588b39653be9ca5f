// The group viewer and the new-group dialog, driven as the user does: the
// Group actions, the dialog's fields and buttons, the tree's editor.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

#include "data/group_operations.h"
#include "data/logger_group.h"
#include "data/ui/group_viewer.h"
#include "data/group_sending.h"
#include "data/ui/new_group_input_form.h"
#include "data/ui/open_ts_form.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "test_support.h"

namespace {

// Notes every box and answers from a script (OK when the script is empty).
class ScriptedPresenter : public IMessageBoxPresenter {
public:
    // Boxes are kept as "caption: text", timed notices as bare text. Both land in this one list,
    // so a test that checks its size counts notices too.
    QStringList Seen;
    // One answer is used up per box, front to back, so the order must match the order in which the
    // code asks.
    std::deque<int> Answers;
    int ShowMessageBox(const QString& ACaption, const QString& AText, int) override
    {
        Seen << ACaption + QStringLiteral(": ") + AText;
        // The box is noted before this point, so a box no test expected still shows in Seen
        // instead of blocking the run.
        if (Answers.empty())
            return IDOK;
        const int a = Answers.front();
        Answers.pop_front();
        return a;
    }
    void ShowTimedNotice(const QString& AText, int) override { Seen << AText; }
};

// Runs the steps, one per showing of the dialog, while the dialog is modal.
void DriveDialog(std::vector<std::function<void(TNewGroupInputForm&)>> ASteps)
{
    // The queue is shared with the timer's closure because this function returns before the dialog
    // opens, and the steps have to outlive it.
    auto steps = std::make_shared<std::deque<std::function<void(TNewGroupInputForm&)>>>(ASteps.begin(), ASteps.end());
    // The timer has no parent and deletes itself on the first tick that finds the queue empty.
    // Until then it keeps polling, so an unused step waits for the next dialog.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [steps, timer] {
        // The cast yields null when no modal window is up or when it is of another type. The tick
        // then does nothing and the step stays queued.
        auto* form = qobject_cast<TNewGroupInputForm*>(QApplication::activeModalWidget());
        if (!form || steps->empty()) {
            if (steps->empty())
                timer->deleteLater();
            return;
        }
        // The step is copied out and popped before it runs. A tick that arrives from an event loop
        // nested inside the step therefore cannot run it a second time.
        auto step = steps->front();
        steps->pop_front();
        step(*form);
    });
    timer->start(10);
}

// Gives each test a visible viewer with no group open, an emptied Groups folder and scripted
// message boxes.
class GroupViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        // Group files sit under the program folder and would survive from one test to the next. A
        // leftover Fjord.GRP, for instance, would bring up the overwrite question.
        QDir(ProgramFolder() + QStringLiteral("/Groups")).removeRecursively();
        TypePath() = MakeTempDir(QStringLiteral("type"));
        // Installed before the viewer exists, so that a box raised while it is built or shown is
        // caught as well.
        SetMessageBoxPresenter(&presenter);
        viewer = std::make_unique<TGroupViewerForm>();
        viewer->show();
    }
    void TearDown() override
    {
        // The viewer goes first, while the presenter and the globals it may use are still in
        // place. The presenter is then unhooked before the fixture that owns it is destroyed.
        viewer.reset();
        SetMessageBoxPresenter(nullptr);
        ResetGlobals();
    }
    void NewGroup(const QString& AName, const QString& ADescription)
    {
        // The driver has to be armed before the action is triggered: the dialog is modal, so the
        // step can only run from inside the dialog's own event loop.
        DriveDialog({[=](TNewGroupInputForm& f) {
            // The name is typed key by key, as a user would enter it. The description is set
            // whole, so that it can carry mixed line breaks.
            QTest::keyClicks(f.GroupNameTxt, AName);
            f.GroupDescriptionTxt->setPlainText(ADescription);
            f.OkBtn->click();
        }});
        viewer->Action(QStringLiteral("NewGrp"))->trigger();
        SettleEvents();
    }
    ScriptedPresenter presenter;
    std::unique_ptr<TGroupViewerForm> viewer;
};

TEST_F(GroupViewerTest, NewGroupShowsItsTreeAndPanel)
{
    EXPECT_FALSE(viewer->Panel()->isVisible());
    EXPECT_FALSE(viewer->Action(QStringLiteral("SendGrp"))->isEnabled());
    // The description mixes a blank line with a CR LF break. Each run of breaks must come out as a
    // single sign, giving three words with two signs between them.
    NewGroup(QStringLiteral("Fjord"), QStringLiteral("North\n\nshore\r\nline"));

    ASSERT_NE(ActiveGroup(), nullptr);
    EXPECT_EQ(ActiveGroup()->GetPath(), ProgramFolder() + QStringLiteral("/Groups/Fjord.GRP"));
    EXPECT_TRUE(QFileInfo::exists(ActiveGroup()->GetPath()));
    // A group without members gives exactly four lines. Member lines follow from index 4 on, which
    // the later tests count from.
    const QStringList lines = viewer->TreeLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Name: Fjord"));
    EXPECT_EQ(lines[1], QStringLiteral("Description: North\u00ACshore\u00ACline"));
    // The creation time differs on each run, so only its shape is checked.
    EXPECT_TRUE(lines[2].contains(QRegularExpression(QStringLiteral("^Created: \\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d$"))))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("Members"));
    EXPECT_TRUE(viewer->Panel()->isVisible());
    EXPECT_TRUE(viewer->Action(QStringLiteral("SendGrp"))->isEnabled());
    EXPECT_FALSE(viewer->Action(QStringLiteral("ShowGrp"))->isEnabled());

    // Close: the panel goes, the tree empties, nothing to send.
    viewer->Action(QStringLiteral("CloseGrp"))->trigger();
    SettleEvents();
    EXPECT_EQ(ActiveGroup(), nullptr);
    EXPECT_TRUE(viewer->TreeLines().isEmpty());
    EXPECT_FALSE(viewer->Panel()->isVisible());
    EXPECT_FALSE(viewer->Action(QStringLiteral("SendGrp"))->isEnabled());
    EXPECT_TRUE(viewer->Action(QStringLiteral("ShowGrp"))->isEnabled());
}

TEST_F(GroupViewerTest, ForbiddenNameAndExistingGroupKeepTheDialogOpen)
{
    QDir().mkpath(ProgramFolder() + QStringLiteral("/Groups"));
    // An empty file is enough: the question depends on the file being there, not on what it holds.
    QFile old(ProgramFolder() + QStringLiteral("/Groups/Reef.GRP"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    int shown = 0;
    // In order: OK for the forbidden character, No to the first overwrite question, Yes to the
    // second.
    presenter.Answers = {IDOK, IDNO, IDYES};
    // A single step plays all three attempts, so the dialog must stay open between them. Capturing
    // by reference works because CreateNewGroup returns only after the dialog has closed.
    DriveDialog({[&](TNewGroupInputForm& f) {
        ++shown;
        EXPECT_FALSE(f.OkBtn->isEnabled());  // no name yet
        QTest::keyClicks(f.GroupNameTxt, QStringLiteral("Reef:1"));
        f.OkBtn->click();  // forbidden ':'
        EXPECT_TRUE(f.isVisible());
        // setText replaces the refused name, where more key clicks would have been appended to it
        // as "Reef:1Reef".
        f.GroupNameTxt->setText(QStringLiteral("Reef"));
        f.OkBtn->click();  // exists: No
        EXPECT_TRUE(f.isVisible());
        f.OkBtn->click();  // exists: Yes
    }});
    EXPECT_TRUE(viewer->CreateNewGroup());
    EXPECT_EQ(shown, 1);
    // One box for the refused name and two overwrite questions. The third is checked only through
    // this count.
    ASSERT_EQ(presenter.Seen.size(), 3);
    EXPECT_EQ(presenter.Seen[0],
              QStringLiteral("New Group: The Name field cannot contain the following characters: \" * / : < > ? \\ | "));
    EXPECT_EQ(presenter.Seen[1], QStringLiteral("Group exists: Overwrite existing group?"));
    EXPECT_EQ(ActiveGroup()->GetName(), QStringLiteral("Reef"));
    // The file was created empty, so this size shows that the group was really written over it.
    EXPECT_EQ(QFileInfo(old.fileName()).size(), 27 + 3);  // rewritten as the new group

    // Cancelled: no group, false.
    DriveDialog({[](TNewGroupInputForm& f) { f.CancelBtn->click(); }});
    EXPECT_FALSE(viewer->CreateNewGroup());
    EXPECT_EQ(ActiveGroup()->GetName(), QStringLiteral("Reef"));
}

TEST_F(GroupViewerTest, MembersAreAskedForWithoutTheOverwriteQuestionAndShownWithTheirFiles)
{
    NewGroup(QStringLiteral("Bay"), QString());
    // A group file named like the proposed alias must not matter here.
    QFile clash(ProgramFolder() + QStringLiteral("/Groups/4R1234.GRP"));
    ASSERT_TRUE(clash.open(QIODevice::WriteOnly));
    clash.close();
    QString proposed;
    QString caption;
    // Adding a member uses the same dialog as a new group, with another caption and the name
    // already filled in. Both are read before OK closes it.
    DriveDialog({[&](TNewGroupInputForm& f) {
        proposed = f.GroupNameTxt->text();
        caption = f.windowTitle();
        f.GroupDescriptionTxt->setPlainText(QStringLiteral("buoy"));
        f.OkBtn->click();
    }});
    // Sequence 4 of recorder 1234 gives the proposed alias "4R1234". The call returns after the
    // dialog is done, so the captured strings are set by then.
    rLogger* m = AddLoggerToActiveGroup(0, 4, 1234, TavikQuelpRFNr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(caption, QStringLiteral("Add Sequence To Group"));
    EXPECT_EQ(proposed, QStringLiteral("4R1234"));
    EXPECT_TRUE(presenter.Seen.isEmpty()) << presenter.Seen.join(QLatin1Char('|')).toStdString();
    SettleEvents();
    QStringList expected{QStringLiteral("  4R1234"),           QStringLiteral("    Recorder: R1234"),
                         QStringLiteral("    Sequence: 4"),    QStringLiteral("    Description: buoy"),
                         QStringLiteral("    Started: N/A"),   QStringLiteral("    Retrieved: N/A"),
                         QStringLiteral("    DAB: N/A"),       QStringLiteral("    DAT: N/A"),
                         QStringLiteral("    MDD: N/A")};
    // mid(4) skips the group's own lines. Joining the rest makes a failure print the whole member
    // at once.
    EXPECT_EQ(viewer->TreeLines().mid(4).join(QLatin1Char('|')).toStdString(),
              expected.join(QLatin1Char('|')).toStdString());

    // The start of the sequence copies the settings image.
    const QString mdd = MakeTempDir(QStringLiteral("d")) + QStringLiteral("/4R1234.MDD");
    QFile f(mdd);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mdd");
    f.close();
    CopyMddFileToGroup(*m, mdd);
    SettleEvents();
    const QStringList after = viewer->TreeLines();
    // Index 8 is the four group lines plus alias, recorder, sequence and description. The copy
    // therefore sets the start time as well as the MDD line at index 12.
    EXPECT_TRUE(after.value(8).startsWith(QStringLiteral("    Started: 20"))) << after.value(8).toStdString();
    EXPECT_EQ(after.value(12), QStringLiteral("    MDD: OK"));
}

TEST_F(GroupViewerTest, EditsShowWhenTheChangeIsAnnounced)
{
    NewGroup(QStringLiteral("Edit"), QStringLiteral("old"));
    ActiveGroup()->AddLogger(QStringLiteral("m"), QStringLiteral("d"), 0, 1, 5, TavikQuelpNr);
    SettleEvents();
    QTreeWidget* tree = viewer->Tree();
    // Row 3 is "Members" and its children are the members. This pointer is used after every edit
    // below, so the test relies on edits updating the items in place and not rebuilding the tree.
    QTreeWidgetItem* member = tree->topLevelItem(3)->child(0);

    // Through the tree's editor, as F2 does.
    auto edit = [&](QTreeWidgetItem* node, const QString& text, bool commit) {
        tree->setCurrentItem(node);
        tree->editItem(node);
        QLineEdit* line = nullptr;
        // The open editor is a line edit somewhere below the tree. An earlier one may still be
        // waiting for deletion, so only a visible one counts.
        for (QLineEdit* e : tree->findChildren<QLineEdit*>())
            if (e->isVisible())
                line = e;
        ASSERT_NE(line, nullptr);
        if (node == tree->topLevelItem(1)) {
            EXPECT_EQ(line->text(), QStringLiteral("old"));  // the value, without its label
        }
        line->setText(text);
        QTest::keyClick(line, commit ? Qt::Key_Return : Qt::Key_Escape);
        SettleEvents();
    };
    // Thirty characters go in and twenty remain, both in the tree and in the member's alias.
    edit(member, QString(30, QLatin1Char('a')), true);
    EXPECT_EQ(member->text(0), QString(20, QLatin1Char('a')));
    EXPECT_EQ(ActiveGroup()->GetLogger(0)->FAlias, QString(20, QLatin1Char('a')));

    edit(tree->topLevelItem(1), QStringLiteral("changed"), false);  // cancelled
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Description: old"));
    edit(tree->topLevelItem(1), QStringLiteral("new"), true);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Description: new"));
    // A member's children start with recorder and sequence, so its description is child 2. Child
    // 0, the recorder, is checked below as not editable.
    edit(member->child(2), QStringLiteral("reef"), true);
    EXPECT_EQ(member->child(2)->text(0), QStringLiteral("Description: reef"));

    // Saved as it went.
    std::unique_ptr<TLoggerGroup> back(TLoggerGroup::LoadFromFile(ActiveGroup()->GetPath(), {}, false));
    EXPECT_EQ(back->Description(), QStringLiteral("new"));
    EXPECT_EQ(back->GetLogger(0)->FDescription, QStringLiteral("reef"));
    EXPECT_FALSE(viewer->IsEditable(member->child(0)));
}

TEST_F(GroupViewerTest, ACorruptGroupFileIsReportedAndTheOpenGroupStays)
{
    NewGroup(QStringLiteral("Keep"), QString());
    TLoggerGroup* open = ActiveGroup();
    const QString bad = ProgramFolder() + QStringLiteral("/Groups/Bad.GRP");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xFF\xFF\x7F", 4);
    f.close();
    viewer->OpenGroupFile(bad);
    SettleEvents();
    // The same pointer shows that the failed load neither closed nor replaced the open group.
    EXPECT_EQ(ActiveGroup(), open);
    ASSERT_EQ(presenter.Seen.size(), 1);
    EXPECT_TRUE(presenter.Seen[0].contains(QStringLiteral("Invalid or corrupt data file!")));
    EXPECT_TRUE(presenter.Seen[0].contains(QStringLiteral("Bad.GRP")));
    EXPECT_EQ(viewer->TreeLines().value(0), QStringLiteral("Name: Keep"));

    // A good file opens and replaces it in the tree.
    viewer->OpenGroupFile(open->GetPath());
    SettleEvents();
    // Only presence is checked, since a newly loaded group could happen to get the old one's
    // address.
    EXPECT_NE(ActiveGroup(), nullptr);
    EXPECT_EQ(viewer->TreeLines().value(0), QStringLiteral("Name: Keep"));
}

TEST_F(GroupViewerTest, SendingWithoutAGroupSaysSo)
{
    viewer->Action(QStringLiteral("Send2Orvik"))->trigger();
    ASSERT_EQ(presenter.Seen.size(), 1);
    EXPECT_TRUE(presenter.Seen[0].endsWith(QStringLiteral("No active group")));
}

}  // namespace

namespace {

// Trendsift that is not running: the user browses for it once, it is kept
// in the user's settings and started with the file as its one argument.
TEST(OpenTSForm, BrowsedExecutableIsKeptAndGetsTheFileAsItsArgument)
{
    ResetGlobals();
    const QString runtime = MakeTempDir(QStringLiteral("run"));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    // With a path already stored, Execute would start the program at once and the window this test
    // drives would not appear.
    QSettings(QStringLiteral("Veltara"), QStringLiteral("Trendsift")).clear();
    const QString dir = MakeTempDir(QStringLiteral("ts"));
    const QString seen = dir + QStringLiteral("/args.txt");
    const QString exe = dir + QStringLiteral("/Trendsift");
    QFile script(exe);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1'\n").arg(seen).toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The space, semicolon and $(x) would be split or expanded if the name passed through a shell
    // command line. A result starting with "1|" and the full path shows that it did not.
    const QString file = dir + QStringLiteral("/my group; $(x).GRP");

    bool rejected = false;
    // Queued before Execute and fired from the modal window's event loop. The references stay
    // valid because Execute has not returned by then.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TOpenTSForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Buy Trendsift"));
        // The script has not run yet, so args.txt does not exist and the choice must be refused.
        // The window stays usable for the second one.
        rejected = !form->ChooseExecutable(dir + QStringLiteral("/args.txt"));
        EXPECT_TRUE(form->ChooseExecutable(exe));
    });
    EXPECT_TRUE(TOpenTSForm::Execute(file));
    EXPECT_TRUE(rejected);
    EXPECT_EQ(TrendsiftExecutablePath(), exe);
    // The program runs on its own: wait for what it wrote.
    const QString expected = QStringLiteral("1|") + file;
    // ReadAll reports a file it cannot open: look only once it is there.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo::exists(seen) && QString::fromUtf8(ReadAll(seen)) == expected; }, 30000));
    // Compared once more so that a timeout shows the text actually found, not just a false
    // condition.
    EXPECT_EQ(QString::fromUtf8(ReadAll(seen)), expected);

    // Known now: no window the next time.
    QFile::remove(seen);
    // Nothing is armed to answer a window here, so one that opened would block the call.
    EXPECT_TRUE(TOpenTSForm::Execute(file));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(seen); }, 30000));
    QSettings(QStringLiteral("Veltara"), QStringLiteral("Trendsift")).clear();
    ResetGlobals();
}

}  // namespace

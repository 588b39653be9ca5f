// The group viewer of the running program: made at start-up, its menu the
// second of the menu bar, its panel docked in the main window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/main_form.h"
#include "app/ui/program_startup.h"
#include "data/group_operations.h"
#include "data/logger_group.h"
#include "data/ui/group_viewer.h"
#include "data/ui/new_group_input_form.h"
#include "foundation/globals_registry.h"
#include "main_form_test_support.h"
#include "test_support.h"

namespace {

// Starts the real program on a temporary home directory and drives the group viewer through its
// menu: its place in the menu bar, its dock, and the making of a group, first confirmed and then
// cancelled. The fixture owns the program but the test body starts it, so TearDown copes with a
// start that failed. The input dialog blocks the call that opens it, so each answer is queued on a
// timer before that call. Send follows the active group and is read after the menu's aboutToShow
// signal.
class GroupCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        home = MakeTempDir(QStringLiteral("home"));
        ResetProgramSettings(3);
    }
    void TearDown() override
    {
        if (program && program->MainForm()) {
            // Answer the closing questions, if any.
            QTimer t;
            // Must tick before close(): a message box opened there blocks in its own event loop,
            // where this timer still fires and presses the box's first button.
            QObject::connect(&t, &QTimer::timeout, [] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                    box->buttons().first()->click();
            });
            t.start(10);
            program->MainForm()->close();
        }
        program.reset();
        ResetGlobals();
    }
    QString home;
    std::unique_ptr<TProgram> program;
};

TEST_F(GroupCommandsTest, TheGroupMenuIsTheSecondMenuAndCreatesAGroupInTheProgramFolder)
{
    QString error;
    program = StartProgram({QStringLiteral("--home"), home}, TestBuildVersion(), &error);
    ASSERT_TRUE(program) << error.toStdString();
    TMainForm* form = program->MainForm();
    TGroupViewerForm* viewer = TGroupViewerForm::Instance();
    ASSERT_NE(viewer, nullptr);
    const QList<QAction*> menus = form->menuBar()->actions();
    ASSERT_GT(menus.size(), 2);
    EXPECT_EQ(menus[1]->menu(), viewer->GroupMenu());
    EXPECT_EQ(menus[1]->text(), QStringLiteral("Group"));
    auto* dock = form->findChild<QDockWidget*>(QStringLiteral("GroupViewDock"));
    ASSERT_NE(dock, nullptr);
    EXPECT_FALSE(dock->isVisible());

    // Opening the menu with no group: nothing to send.
    emit viewer->GroupMenu()->aboutToShow();
    EXPECT_FALSE(viewer->Action(QStringLiteral("SendGrp"))->isEnabled());

    // Fires inside the dialog's event loop, once trigger() below has opened it. A failed ASSERT
    // here leaves just the lambda, not the test.
    QTimer::singleShot(0, [] {
        auto* f = qobject_cast<TNewGroupInputForm*>(QApplication::activeModalWidget());
        ASSERT_NE(f, nullptr);
        QTest::keyClicks(f->GroupNameTxt, QStringLiteral("Release"));
        f->OkBtn->click();
    });
    viewer->Action(QStringLiteral("NewGrp"))->trigger();
    QCoreApplication::processEvents();
    // The second pass takes up what the first one queued.
    QCoreApplication::processEvents();
    ASSERT_NE(ActiveGroup(), nullptr);
    EXPECT_EQ(ActiveGroup()->GetPath(), home + QStringLiteral("/Groups/Release.GRP"));
    EXPECT_TRUE(QFileInfo::exists(ActiveGroup()->GetPath()));
    EXPECT_TRUE(dock->isVisible());
    emit viewer->GroupMenu()->aboutToShow();
    EXPECT_TRUE(viewer->Action(QStringLiteral("SendGrp"))->isEnabled());

    // The start of a sequence asks the viewer for a new group the same way.
    QTimer::singleShot(0, [] {
        if (auto* f = qobject_cast<TNewGroupInputForm*>(QApplication::activeModalWidget()))
            f->CancelBtn->click();
    });
    // Cancel yields false and leaves the earlier group active.
    EXPECT_FALSE(CreateNewGroup());
    EXPECT_EQ(ActiveGroup()->GetName(), QStringLiteral("Release"));
}

}  // namespace

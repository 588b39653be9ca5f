/*
 * Checks how a form runs as a modal dialog and how the window helpers act on a tree of widgets.
 * The dialog tests arm a zero-delay timer before the blocking call, and the timer then ends the
 * dialog from inside its modal loop. The helper tests build small widget trees and look at their
 * state after each call.
 */
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "foundation/ui/master_form.h"
#include "foundation/ui/windows_utils_ui.h"

namespace {
// A minimal dialog with one line edit. The form is the parent of the edit and the layout, so both
// are deleted with it.
class TNameForm : public TMasterForm {
public:
    explicit TNameForm(QWidget* parent) : TMasterForm(parent)
    {
        Edit = new QLineEdit(this);
        (new QVBoxLayout(this))->addWidget(Edit);
    }
    // The class-level Execute of a dialog.
    static bool Execute(QString& name)
    {
        // The first callback fills the form from name before it is shown; the second copies the
        // edit back. After a cancel name must be unchanged, so the copying back belongs to the
        // confirmed case alone.
        return ExecuteForm<TNameForm>(
            nullptr, [&](TNameForm& f) { f.Edit->setText(name); }, [&](TNameForm& f) { name = f.Edit->text(); });
    }
    QLineEdit* Edit;
};

// Ends the next modal dialog once it is shown, after typing into its line edit.
void EndNextDialog(bool accept, const QString& typed)
{
    // Must be called before the dialog is opened, because the code after a modal call doesn't run
    // until the dialog has ended.
    QTimer::singleShot(0, [accept, typed] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        if (auto* edit = dialog->findChild<QLineEdit*>())
            edit->setText(typed);
        accept ? dialog->accept() : dialog->reject();
    });
}
}  // namespace

TEST(MasterForm, ExecuteReturnsTrueOnlyOnConfirm)
{
    QString name = QStringLiteral("A100");
    EndNextDialog(true, QStringLiteral("B200"));
    EXPECT_TRUE(TNameForm::Execute(name));
    EXPECT_EQ(name, QStringLiteral("B200"));

    EndNextDialog(false, QStringLiteral("C300"));
    // C300 was typed before the cancel, so name still being B200 shows that the edit was not
    // copied back.
    EXPECT_FALSE(TNameForm::Execute(name));
    EXPECT_EQ(name, QStringLiteral("B200"));
}

TEST(MasterForm, ShowModalReturnsTheModalResult)
{
    TMasterForm form;
    // done(7) ends the modal loop with a result that is neither Accepted nor Rejected, so a plain
    // yes or no would not pass.
    QTimer::singleShot(0, &form, [&form] { form.done(7); });
    EXPECT_EQ(form.ShowModal(), 7);
}

TEST(WindowsUtilsUI, EnablingReachesChildrenDisabledOnTheirOwn)
{
    QWidget parent;
    auto* inner = new QWidget(&parent);
    auto* box = new QCheckBox(inner);
    // Qt leaves a widget that was disabled explicitly as it is when its parent is enabled again.
    // The box is also two levels down, so the helper has to go through the whole tree and not just
    // the direct children.
    box->setEnabled(false);
    TWindowsUtilsUI::SetEnabledAndChildControls(&parent, false);
    EXPECT_FALSE(inner->isEnabled());
    TWindowsUtilsUI::SetEnabledAndChildControls(&parent, true);
    EXPECT_TRUE(inner->isEnabled());
    EXPECT_TRUE(box->isEnabled());
}

TEST(WindowsUtilsUI, CloseAllMDIWindowsClosesEverySubWindow)
{
    QWidget form;
    auto* area = new QMdiArea(&form);
    for (int i = 0; i < 3; ++i)
        area->addSubWindow(new QWidget)->show();
    form.show();
    ASSERT_EQ(area->subWindowList().size(), 3);
    TWindowsUtilsUI::CloseAllMDIWindows(&form);
    QTest::qWait(0);
    // Closed sub-windows may be waiting for a deferred deletion. Delivering those events here
    // makes sure that the list is read after they are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

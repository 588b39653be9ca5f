// The small shared dialogs: the earlier conversion to choose, the
// remembered Yes/No question and a frame in an OK/Cancel dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "conversion/ui/small_setting_forms.h"
#include "test_support.h"

namespace {

// Runs AAction on the dialog that is about to be shown modally.
void WhenShown(const std::function<void(QWidget*)>& AAction)
{
    // Must be called before the dialog is executed: Execute blocks in its own event loop, and that
    // loop is what fires the zero timer once the dialog is up. The action has to close the dialog,
    // or Execute doesn't return.
    QTimer::singleShot(0, [AAction] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failed ASSERT leaves only this lambda, not the test that called WhenShown.
        ASSERT_NE(modal, nullptr);
        AAction(modal);
    });
}

}  // namespace

TEST(SmallSettingForms, PreviousConversionsAreListedByTheirNumber)
{
    const QString dir = MakeTempDir(QStringLiteral("previous"));
    // Plain text order would put "10-" before "2-", so these names tell a numeric sort from a
    // textual one. The .DAB file has to be dropped by the mask, which leaves three.
    for (const char* name : {"10-0-1A0001.DAT", "2-0-1A0001.DAT", "1-0-1A0001.DAT", "1-0-1A0001.DAB"}) {
        QFile f(QDir(dir).filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TSelectPreviousDatForm form;
    form.Fill(dir, QStringLiteral("*.DAT"));
    ASSERT_EQ(form.Files->count(), 3);
    EXPECT_EQ(form.Files->itemText(0), QStringLiteral("1-0-1A0001.DAT"));
    EXPECT_EQ(form.Files->itemText(2), QStringLiteral("10-0-1A0001.DAT"));
    EXPECT_EQ(form.Chosen(), QStringLiteral("1-0-1A0001.DAT"));
    EXPECT_TRUE(form.OkButton->isEnabled());

    // Nothing to choose: OK stays off.
    form.Fill(dir, QStringLiteral("*.TSD"));
    EXPECT_EQ(form.Files->count(), 0);
    EXPECT_FALSE(form.OkButton->isEnabled());
    EXPECT_TRUE(form.Chosen().isEmpty());
}

TEST(SmallSettingForms, TheRememberedQuestion)
{
    struct Case {
        const char* Name;
        bool Tick;
        const char* Button;  // nullptr: the window is closed
        bool Yes;
        bool Remembered;
    };
    const Case cases[] = {
        {"yes, remembered", true, "Yes", true, true},
        {"no, remembered", true, "No", false, true},
        {"yes, not ticked", false, "Yes", true, false},
        {"closed", true, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WhenShown([c](QWidget* AModal) {
            auto* form = qobject_cast<TAskUserRememberSetting*>(AModal);
            ASSERT_NE(form, nullptr);
            EXPECT_FALSE(form->Remember->isChecked());
            form->Remember->setChecked(c.Tick);
            // Closing with the box ticked has to count as No and must not be remembered.
            if (!c.Button)
                form->reject();
            else
                (QString::fromLatin1(c.Button) == QLatin1String("Yes") ? form->YesButton : form->NoButton)->click();
        });
        // Starts as the opposite of the expected result, so the check below passes only if Execute
        // writes the flag in both directions.
        bool remember = !c.Remembered;
        EXPECT_EQ(TAskUserRememberSetting::Execute(QStringLiteral("Run recorder connection wizard?"), remember), c.Yes);
        EXPECT_EQ(remember, c.Remembered);
    }
}

TEST(SmallSettingForms, AFrameOutlivesTheDialogItWasShownIn)
{
    QWidget owner;
    auto* frame = new QWidget(&owner);
    frame->resize(120, 80);
    // The dialog takes its size from the frame: 120 by 80 inside gives 230 by 143 outside.
    WhenShown([](QWidget* AModal) {
        EXPECT_EQ(AModal->windowTitle(), QStringLiteral("Frame"));
        EXPECT_EQ(AModal->width(), 230);
        EXPECT_EQ(AModal->height(), 143);
        qobject_cast<QDialog*>(AModal)->accept();
    });
    EXPECT_TRUE(TDisplayFrameForm::Execute(frame, QStringLiteral("Frame")));
    // Qt deletes children along with their parent, so the frame must be back under its owner
    // before the dialog is destroyed.
    EXPECT_EQ(frame->parentWidget(), &owner);

    // Cancelling has to hand the frame back too, and the second run shows that the same frame can
    // be used again.
    WhenShown([](QWidget* AModal) { qobject_cast<QDialog*>(AModal)->reject(); });
    EXPECT_FALSE(TDisplayFrameForm::Execute(frame, QStringLiteral("Frame")));
    EXPECT_EQ(frame->parentWidget(), &owner);
}

/*
 * Builds small modal dialogs in code and turns the way each one closes into a plain answer for the
 * caller. The file chooser is filled first, then shown, and its choice is read afterwards. The two
 * Yes/No questions share one rule: the tick counts only together with a real answer, so both must
 * tell a No from a window that was merely closed. The frame dialog borrows a widget from its
 * caller and has to return it before the dialog itself is destroyed.
 */
#include "conversion/ui/small_setting_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "conversion/ui/dialog_parts.h"
#include "foundation/veltara_utils.h"

// ---- Select previous conversion

TSelectPreviousDatForm::TSelectPreviousDatForm(QWidget* parent) : TMasterForm(parent)
{
    setWindowTitle(QStringLiteral("Select previous conversion"));
    auto* layout = new QVBoxLayout(this);
    Files = new QComboBox(this);
    Files->setEditable(false);
    layout->addWidget(Files);
    OkButton = AddOkCancel(this, layout)->button(QDialogButtonBox::Ok);
    connect(Files, &QComboBox::currentIndexChanged, this,
            [this](int AIndex) { OkButton->setEnabled(AIndex >= 0); });
    // A new combo box already stands at index -1, so no change signal arrives to switch OK off;
    // the first state is set by hand.
    OkButton->setEnabled(false);
}

void TSelectPreviousDatForm::Fill(const QString& APath, const QString& AExt)
{
    FillNames(GetFileNamesSortedByNumber(APath, AExt, true));
}

void TSelectPreviousDatForm::FillNames(const QStringList& ANames)
{
    Files->clear();
    Files->addItems(ANames);
    // An empty list gives index -1, which leaves OK disabled and makes Chosen return an empty
    // string. With three names the index is 0 and OK is enabled.
    Files->setCurrentIndex(Files->count() > 0 ? 0 : -1);
    OkButton->setEnabled(Files->currentIndex() >= 0);
}

int TSelectPreviousDatForm::Execute(const QString& APath, const QString& AExt)
{
    Fill(APath, AExt);
    return ShowModal();
}

QString TSelectPreviousDatForm::Chosen() const
{
    return Files->currentIndex() >= 0 ? Files->currentText() : QString();
}

// ---- Remembered Yes/No question

namespace {

// Closing the window answers neither Yes nor No, and remembers nothing.
bool RememberedAnswer(bool AAnswered, const QCheckBox* ARemember)
{
    return AAnswered && ARemember->isChecked();
}

}  // namespace

TAskUserRememberSetting::TAskUserRememberSetting(QWidget* parent) : TMasterForm(parent)
{
    auto* layout = new QVBoxLayout(this);
    Text = new QLabel(this);
    Text->setWordWrap(true);
    layout->addWidget(Text);
    Remember = new QCheckBox(QStringLiteral("Remember this setting "), this);
    layout->addWidget(Remember);
    auto* row = new QHBoxLayout;
    YesButton = new QPushButton(QStringLiteral("Yes"), this);
    NoButton = new QPushButton(QStringLiteral("No"), this);
    row->addStretch();
    row->addWidget(YesButton);
    row->addWidget(NoButton);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // the dialog fits its text
    connect(YesButton, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    // QDialog uses 1 for Accepted and 0 for Rejected, the result of a plain close. The 2 keeps No
    // apart from both, and Execute tests for the same number.
    connect(NoButton, &QPushButton::clicked, this, [this] { done(2); });
}

bool TAskUserRememberSetting::Execute(const QString& AText, bool& ARemember, QWidget* parent)
{
    TAskUserRememberSetting form(parent);
    form.Text->setText(AText);
    form.Remember->setChecked(false);
    const int result = form.ShowModal();
    // ARemember is written on each path. Ticking the box and then closing the window gives result
    // 0, so it becomes false; the same tick with No gives 2, so it becomes true while the function
    // returns false.
    ARemember = RememberedAnswer(result == QDialog::Accepted || result == 2, form.Remember);
    return result == QDialog::Accepted;
}

TRememberedQuestionBox::TRememberedQuestionBox(const QString& ACaption, const QString& AText, QWidget* parent)
    : QMessageBox(QMessageBox::Question, ACaption, AText, QMessageBox::Yes | QMessageBox::No, parent)
{
    Remember = new QCheckBox(QStringLiteral("Remember this setting "), this);
    setCheckBox(Remember);
}

bool TRememberedQuestionBox::Ask(bool& ARemember)
{
    Remember->setChecked(false);
    exec();
    // A close leaves no button clicked.
    const QAbstractButton* answer = clickedButton();
    // Both buttons exist from the constructor on, so a null answer matches neither of them and the
    // question counts as unanswered.
    const bool yes = answer == button(QMessageBox::Yes);
    ARemember = RememberedAnswer(yes || answer == button(QMessageBox::No), Remember);
    return yes;
}

void TRememberedQuestionBox::keyPressEvent(QKeyEvent* AEvent)
{
    // The message box would click No.
    if (AEvent->matches(QKeySequence::Cancel)) {
        reject();
        return;
    }
    QMessageBox::keyPressEvent(AEvent);
}

void TRememberedQuestionBox::closeEvent(QCloseEvent* AEvent)
{
    // The dialog's own close rejects it; the message box's would report No.
    QDialog::closeEvent(AEvent);
}

// ---- A frame in a dialog

TDisplayFrameForm::TDisplayFrameForm(QWidget* parent) : TMasterForm(parent) {}

bool TDisplayFrameForm::Execute(QWidget* AFrame, const QString& ACaption, QWidget* parent)
{
    if (!AFrame)
        return false;
    // Becomes null by itself if the frame is deleted while the dialog is open, and the return step
    // below is then skipped.
    QPointer<QWidget> frame(AFrame);
    // Parent, window flags and size are noted before the layout takes the frame, because that
    // makes it a child of the dialog and may resize it.
    QWidget* const owner = AFrame->parentWidget();
    const Qt::WindowFlags flags = AFrame->windowFlags();
    const QSize frameSize = AFrame->size();

    TDisplayFrameForm form(parent);
    form.setWindowTitle(ACaption);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(AFrame, 0, Qt::AlignTop);
    AFrame->show();
    layout->addStretch();
    AddOkCancel(&form, layout);
    // The additions leave room around the frame, and the width has a floor: a frame of 200 by 100
    // opens a dialog of 230 by 163.
    form.resize(std::max(frameSize.width() + 6, 230), frameSize.height() + 63);
    const bool ok = form.ShowModal() == QDialog::Accepted;
    // The frame goes back where it came from before the dialog is freed.
    if (frame) {
        layout->removeWidget(frame);
        // Still a child of the form, the frame would be deleted with it at the end of this
        // function. Changing the parent also hides the frame, so a caller that wants it visible
        // must show it again.
        frame->setParent(owner, flags);
    }
    return ok;
}

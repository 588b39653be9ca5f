/*
 * Shows the steps of a programming run and lets the user cancel it. The signals of NmsProgress()
 * arrive queued and change the text or the Close button. Whether that button is enabled is the one
 * gate for closing, tested by both closeEvent and reject. The cancel state lives outside the form,
 * so a further run on the same form needs BeginRun first.
 */
#include "programming/ui/nms_form.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "link/connection.h"
#include "programming/nms_progress.h"

TNMSForm::TNMSForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Start New Measurement Sequence"));
    setModal(true);
    nmsw_ = new QPlainTextEdit(this);
    nmsw_->setReadOnly(true);
    nmsw_->setObjectName(QStringLiteral("NMSW"));
    stopBtn_ = new QPushButton(QStringLiteral("Close"), this);
    stopBtn_->setObjectName(QStringLiteral("StopBtn"));
    cancelBtn_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(stopBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(nmsw_);
    layout->addLayout(buttons);
    resize(520, 360);

    connect(stopBtn_, &QPushButton::clicked, this, [this] { close(); });
    connect(cancelBtn_, &QPushButton::clicked, this, &TNMSForm::CancelBtnClick);
    // The worker emits from its own thread; these run on the form's.
    connect(&NmsProgress(), &TNmsProgress::lineAdded, this, &TNMSForm::AddLine, Qt::QueuedConnection);
    connect(&NmsProgress(), &TNmsProgress::lastLineReplaced, this, &TNMSForm::LastLine, Qt::QueuedConnection);
    connect(&NmsProgress(), &TNmsProgress::stopEnabled, this, &TNMSForm::SetStopEnabled, Qt::QueuedConnection);
    connect(&NmsProgress(), &TNmsProgress::runEnded, this, &TNMSForm::RunEnded, Qt::QueuedConnection);
    BeginRun();
}

void TNMSForm::BeginRun()
{
    nmsw_->clear();
    stopBtn_->setEnabled(false);
    NmsUserCancelled() = false;
    GlobalDelay().Reset();
    GlobalDelay().SetCanceled(false);
}

QStringList TNMSForm::Lines() const
{
    // Splitting an empty text would give one empty line instead of none.
    const QString text = nmsw_->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

bool TNMSForm::UserCancelled() const { return NmsUserCancelled(); }

void TNMSForm::AddLine(const QString& ALine) { nmsw_->appendPlainText(ALine); }

void TNMSForm::LastLine(const QString& ALine)
{
    // There is no line to replace yet, so the text becomes the first one.
    if (nmsw_->document()->isEmpty()) {
        nmsw_->appendPlainText(ALine);
        return;
    }
    QTextCursor cursor(nmsw_->document()->lastBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    // BlockUnderCursor can also take in the break before the line, and replacing that would join
    // it to the line above. The two moves narrow the selection to the line's own text.
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(ALine);
}

void TNMSForm::SetStopEnabled(bool AEnabled) { stopBtn_->setEnabled(AEnabled); }

void TNMSForm::RunEnded(bool ASuccess)
{
    // A failed run leaves its lines to be read; the user closes the form.
    stopBtn_->setEnabled(true);
    // After a Cancel the user may have closed the form already; a hidden form is not accepted
    // again.
    if (ASuccess && isVisible())
        accept();
}

void TNMSForm::CancelBtnClick()
{
    // Set before the waits end: the worker tells the user's cancel from the
    // program's end by it.
    NmsUserCancelled() = true;
    GlobalDelay().Cancel();
    stopBtn_->setEnabled(true);
}

// Reached by the Close button, through close(), as well as by the window's own close control.
void TNMSForm::closeEvent(QCloseEvent* event)
{
    if (stopBtn_->isEnabled())
        event->accept();
    else
        event->ignore();
}

void TNMSForm::reject()
{
    // Escape closes only when closing is allowed.
    if (stopBtn_->isEnabled())
        QDialog::reject();
}

// The QPointer turns null when the parent deletes the form, so a later call with a parent builds a
// new one. Once the form exists AParent is ignored.
TNMSForm* NMSForm(QWidget* AParent)
{
    static QPointer<TNMSForm> form;
    if (!form && AParent)
        form = new TNMSForm(AParent);
    return form;
}

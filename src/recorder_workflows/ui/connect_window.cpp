/*
 * Runs connect-and-identify on a worker thread while a modal window shows its progress.
 * RunConnectDialog clears the one shared form, starts the worker and stays in the modal loop; the
 * worker's lines go through a sink of static functions that queue each change on the form's
 * thread. Cancel only cancels the shared delay: the form stays open until the worker posts a modal
 * result. The worker fills the caller's result object by reference, so it is returned only after
 * the wait for the worker.
 */
#include "recorder_workflows/ui/connect_window.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <exception>
#include <memory>
#include <thread>

#include "data/data_set.h"
#include "foundation/message_box.h"
#include "link/connection.h"
#include "link/program_workers.h"

namespace {

std::unique_ptr<TF10Form>& formOwner()
{
    static std::unique_ptr<TF10Form> form;
    return form;
}

// A QPointer turns null by itself when the form is deleted, so a late post finds no form instead
// of a dangling pointer.
QPointer<TF10Form>& formPointer()
{
    static QPointer<TF10Form> form;
    return form;
}

// Queues the call on the form's thread and returns without waiting for it; with no form the call
// is dropped. The callables capture their arguments by value because they run after the caller has
// moved on.
template <class F>
void Post(F&& call)
{
    TF10Form* form = formPointer().data();
    if (form)
        QMetaObject::invokeMethod(form, std::forward<F>(call), Qt::QueuedConnection);
}

}  // namespace

TF10Form::TF10Form(QWidget* parent)
    : TMasterForm(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Connecting and Retrieving ID"));
    setObjectName(QStringLiteral("F10Form"));
    F10W = new QPlainTextEdit(this);
    F10W->setObjectName(QStringLiteral("F10W"));
    F10W->setReadOnly(true);
    F10W->setTabStopDistance(F10W->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 24);
    F10W->setMinimumSize(380, 260);
    STbtn = new QPushButton(QStringLiteral("Cancel"), this);
    STbtn->setObjectName(QStringLiteral("STbtn"));
    STbtn->setDefault(true);
    connect(STbtn, &QPushButton::clicked, this, &TF10Form::STbtnClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(STbtn);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(F10W);
    layout->addLayout(buttons);
}

QStringList TF10Form::Lines() const
{
    const QString text = F10W->toPlainText();
    // Splitting an empty text would give one empty string, so an empty window is reported as no
    // lines.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TF10Form::AddLine(const QString& ALine) { F10W->appendPlainText(ALine); }

void TF10Form::ReplaceLastLine(const QString& ALine)
{
    if (F10W->document()->isEmpty()) {
        F10W->appendPlainText(ALine);
        return;
    }
    QTextCursor cursor(F10W->document()->lastBlock());
    cursor.select(QTextCursor::BlockUnderCursor);
    // BlockUnderCursor also takes in the separator before the block, which would join the new text
    // to the line above. Selecting again from the block's start to its end keeps it: with lines
    // "a" and "b", replacing by "c" leaves "a" and "c".
    cursor.movePosition(QTextCursor::StartOfBlock);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(ALine);
}

void TF10Form::SetStopEnabled(bool AEnabled) { STbtn->setEnabled(AEnabled); }

void TF10Form::SetModalResult(int AResult) { done(AResult); }

void TF10Form::ClearLines() { F10W->clear(); }

void TF10Form::STbtnClick() { GlobalDelay().Cancel(); }

void TF10Form::reject()
{
    // The base reject() is not called, so Esc cannot end the modal loop while the worker still
    // runs; with the button disabled Esc does nothing.
    if (STbtn->isEnabled())
        STbtnClick();
}

TF10Form* F10Form()
{
    if (!formOwner()) {
        formOwner() = std::make_unique<TF10Form>();
        formPointer() = formOwner().get();
        // A widget must go before the application object does.
        qAddPostRoutine(&DestroyF10Form);
    }
    return formOwner().get();
}

void DestroyF10Form()
{
    formOwner().reset();
    formPointer() = nullptr;
}

void TF10GuiUpdate::F10Form_AddLine(const QString& ALine)
{
    Post([ALine] { if (TF10Form* f = formPointer().data()) f->AddLine(ALine); });
}

void TF10GuiUpdate::F10Form_LastLine(const QString& ALine)
{
    Post([ALine] { if (TF10Form* f = formPointer().data()) f->ReplaceLastLine(ALine); });
}

void TF10GuiUpdate::F10Form_StopEnabled(bool pEnabled)
{
    Post([pEnabled] { if (TF10Form* f = formPointer().data()) f->SetStopEnabled(pEnabled); });
}

void TF10GuiUpdate::F10Form_ModalResult(int pModal)
{
    Post([pModal] { if (TF10Form* f = formPointer().data()) f->SetModalResult(pModal); });
}

void TF10GuiUpdate::MainForm_SetStatusBar(const QString& AValue, int pIndex)
{
    // The program's hook posts to the main window itself.
    if (LinkUiHooks().SetStatusPanel)
        LinkUiHooks().SetStatusPanel(pIndex, AValue);
}

TConnectProgressSink TF10GuiUpdate::ProgressSink()
{
    TConnectProgressSink sink;
    sink.AddLine = &TF10GuiUpdate::F10Form_AddLine;
    sink.LastLine = &TF10GuiUpdate::F10Form_LastLine;
    sink.StopEnabled = &TF10GuiUpdate::F10Form_StopEnabled;
    return sink;
}

namespace {

// The worker's body: the procedure inside a guard, then the window's result
// posted last, after every line.
void ConnectThreadProc(const TConnectRequest& ARequest, TConnectResult& AResult)
{
    GlobalDelay().SetCanceled(false);
    const auto unhandled = [&AResult](const QString& message) {
        AResult.Outcome = TConnectOutcome::Failed;
        AResult.ErrorText = QStringLiteral("Unhandled error occured: ") + message;
        // After a cancel the user gets no box, but the outcome and the error text are set all the
        // same.
        if (!GlobalDelay().Canceled())
            ThreadSafeMessageBox(QStringLiteral("Unhandled error occured"), message, MB_ICONERROR | MB_SETFOREGROUND, true);
        OnlineMeasurementActive() = false;
    };
    try {
        AResult = ConnectAndIdentify(ARequest, TF10GuiUpdate::ProgressSink());
    } catch (const std::exception& e) {
        unhandled(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // An escaping exception would end the program from a worker thread.
        unhandled(QStringLiteral("Unknown exception"));
    }
    // Cleared only after the handlers above, which still read the flag to decide on the message
    // box.
    GlobalDelay().SetCanceled(false);
    OnlineMeasurementActive() = false;
    if (AResult.Success()) {
        if (LinkUiHooks().UpdateConnectionInfo)
            LinkUiHooks().UpdateConnectionInfo();
        // Posted calls reach the form in the order they were queued, so the lines sent before this
        // one appear before the window closes.
        TF10GuiUpdate::F10Form_ModalResult(ConnectModalOK);
    } else {
        TF10GuiUpdate::F10Form_ModalResult(ConnectModalFailed);
    }
}

}  // namespace

TConnectResult RunConnectDialog(const TConnectRequest& ARequest)
{
    TF10Form* form = F10Form();
    form->ClearLines();
    form->SetStopEnabled(true);
    TConnectResult result;
    std::unique_ptr<QThread> worker(QThread::create([&ARequest, &result] { ConnectThreadProc(ARequest, result); }));
    TrackProgramWorker(worker.get());
    // The form is cleared before the start, so no line of this run is wiped. A worker that ends
    // before ShowModal() loses nothing: its posts stay queued until this thread handles events.
    worker->start();
    form->ShowModal();
    // The modal result is posted from inside the worker, so the thread may still be running when
    // the window closes, and it holds references to ARequest and result.
    WaitForWorker(worker.get());
    return result;
}

/*
 * Runs a recorder command script on a worker thread and shows its progress in a window.
 * RunBtnClick takes the link and starts the worker; log lines and status changes come back as
 * queued calls, and Ended winds the run up on the window's thread. FRunning marks the time from
 * the start to Ended and belongs to the window's thread, while FWorkerDone and FAwaitingAnswer are
 * shared under FWorkerLock. Whichever path ends a run, the worker is joined before the link is
 * released.
 */
#include "link/ui/recorder_command_form.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <utility>

#include "foundation/message_box.h"
#include "foundation/text_codec.h"
#include "link/link_owner.h"

namespace {

const QString LateAnswerText = QStringLiteral("Waiting for the answer to the stopped command\u2026");

}  // namespace

TRecorderCommandForm::TRecorderCommandForm(QWidget* parent) : QWidget(parent, Qt::Window), FCommand(this)
{
    setObjectName(QStringLiteral("RecorderCommandForm"));
    setWindowTitle(QStringLiteral("RecorderCommandForm"));
    // Closing deletes the window, so it must be created with new and not on the stack.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* commandPnl = new QWidget(this);
    commandPnl->setObjectName(QStringLiteral("CommandPnl"));
    auto* buttons = new QHBoxLayout(commandPnl);
    // Takes the pointer by reference to fill in the member; the order of the calls is the order of
    // the buttons.
    auto button = [&](QPushButton*& b, const char* name, const QString& caption) {
        b = new QPushButton(caption, commandPnl);
        b->setObjectName(QString::fromLatin1(name));
        buttons->addWidget(b);
    };
    button(RunBtn, "RunBtn", QStringLiteral("Run"));
    button(StopBtn, "StopBtn", QStringLiteral("Stop"));
    button(LoadBtn, "LoadBtn", QStringLiteral("Load"));
    button(SaveBtn, "SaveBtn", QStringLiteral("Save"));
    StatusLbl = new QLabel(commandPnl);
    StatusLbl->setObjectName(QStringLiteral("StatusLbl"));
    StatusLbl->hide();
    buttons->addWidget(StatusLbl);
    buttons->addStretch();
    StopBtn->setEnabled(false);

    auto* inputPnl = new QGroupBox(QStringLiteral("Input"), this);
    inputPnl->setObjectName(QStringLiteral("InputPnl"));
    auto* input = new QVBoxLayout(inputPnl);
    auto* nameRow = new QHBoxLayout;
    auto* nameLbl = new QLabel(QStringLiteral("FileName (.VL)"), inputPnl);
    nameLbl->setObjectName(QStringLiteral("FileNameLbl"));
    FileNameTxt = new QLineEdit(inputPnl);
    FileNameTxt->setObjectName(QStringLiteral("FileNameTxt"));
    nameRow->addWidget(nameLbl);
    nameRow->addWidget(FileNameTxt);
    input->addLayout(nameRow);
    InputMemo = new QPlainTextEdit(inputPnl);
    InputMemo->setObjectName(QStringLiteral("InputMemo"));
    InputMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    input->addWidget(InputMemo);

    auto* outputPnl = new QGroupBox(QStringLiteral("Output"), this);
    outputPnl->setObjectName(QStringLiteral("OutputPnl"));
    auto* output = new QVBoxLayout(outputPnl);
    OutputMemo = new QPlainTextEdit(outputPnl);
    OutputMemo->setObjectName(QStringLiteral("OutputMemo"));
    OutputMemo->setReadOnly(true);
    output->addWidget(OutputMemo);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(commandPnl);
    layout->addWidget(inputPnl, 1);
    layout->addWidget(outputPnl, 1);
    resize(520, 560);

    // Escape closes the window, but never ends a running script: Stop does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (!FRunning)
            close();
    });

    connect(RunBtn, &QPushButton::clicked, this, &TRecorderCommandForm::RunBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &TRecorderCommandForm::StopBtnClick);
    connect(LoadBtn, &QPushButton::clicked, this, &TRecorderCommandForm::LoadBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TRecorderCommandForm::SaveBtnClick);
}

TRecorderCommandForm::~TRecorderCommandForm()
{
    // The worker uses this object's members, so it must be finished before they are destroyed.
    // Destroying a std::thread that is still joinable would also terminate the program.
    StopAndWait();
}

void TRecorderCommandForm::StopAndWait()
{
    if (!FRunning)
        return;
    FCommand.Stop();
    JoinWorker();
    // Called directly, because the call queued by the worker would be dropped with the window.
    Ended(QString());
}

void TRecorderCommandForm::JoinWorker()
{
    // Not joinable before the first run or after an earlier join, so calling this repeatedly is
    // harmless.
    if (!FWorker.joinable())
        return;
    // A line error box the worker asks for meanwhile cannot be shown.
    const TMainThreadWaitsOnWorker waiting;
    // The caller must not hold FWorkerLock here: the worker takes it once more before it finishes,
    // and both would wait forever.
    FWorker.join();
}

void TRecorderCommandForm::EndForProgramEnd()
{
    // Differs from StopAndWait in the kind of stop, which also cuts short the wait for a late
    // answer.
    FCommand.StopForProgramEnd();
    JoinWorker();
    Ended(QString());
}

void TRecorderCommandForm::Stopped()
{
    StopBtn->setEnabled(false);
    // Stop followed by a close comes here twice; the first registration is kept until Ended resets
    // it.
    if (!FStopped)
        FStopped.emplace([this] { EndForProgramEnd(); });
}

void TRecorderCommandForm::AddLogLine(const QString& AText)
{
    // The call runs later on the window's thread, so the memo is checked again then. Queued calls
    // keep the order in which the worker posted them.
    QPointer<QPlainTextEdit> memo(OutputMemo);
    QMetaObject::invokeMethod(
        this,
        [memo, AText] {
            if (memo)
                memo->appendPlainText(AText);
        },
        Qt::QueuedConnection);
}

void TRecorderCommandForm::LateAnswerWait(bool AWaiting)
{
    {
        // Set under the lock, so that closeEvent cannot miss the change between testing its
        // condition and going to sleep.
        std::lock_guard<std::mutex> g(FWorkerLock);
        FAwaitingAnswer = AWaiting;
    }
    FWorkerChanged.notify_all();
    QPointer<QLabel> label(StatusLbl);
    QMetaObject::invokeMethod(
        this,
        [label, AWaiting] {
            if (!label)
                return;
            label->setText(AWaiting ? LateAnswerText : QString());
            label->setVisible(AWaiting);
        },
        Qt::QueuedConnection);
}

QStringList TRecorderCommandForm::OutputLines() const
{
    const QString text = OutputMemo->toPlainText();
    // Splitting an empty text would give one empty line instead of none.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TRecorderCommandForm::RunBtnClick()
{
    if (FRunning)
        return;
    // Assigning a new thread to a std::thread that is still joinable terminates the program, so an
    // earlier worker is joined first.
    JoinWorker();
    // Checked before anything changes, so a refused run leaves the previous output in place.
    if (RefuseWhileLinkHeld(windowTitle()))
        return;
    // Given back in Ended, which every later end of the run has to reach.
    HoldLink(TLinkJob::CommandScript);
    OutputMemo->clear();
    FRunning = true;
    emit ScriptStarted();
    RunBtn->setEnabled(false);
    StopBtn->setEnabled(true);
    // Widgets are read here, on their own thread; the worker gets a copy of the text.
    const QString text = InputMemo->toPlainText();
    FCommand.SetTopName(FileNameTxt->text().trimmed());
    {
        // Reset before the worker starts, or a close during this run would take the previous run's
        // end for its own.
        std::lock_guard<std::mutex> g(FWorkerLock);
        FWorkerDone = false;
        FAwaitingAnswer = false;
    }
    FWorker = std::thread([this, text] {
        QString error;
        // An exception leaving the thread function would terminate the program, so it is carried
        // to Ended as text. An empty text stands for a run without an error.
        try {
            FCommand.ProcessText(text);
        } catch (const EScriptFileError& e) {
            error = e.Text;
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
        {
            // Set before Ended is queued: a close may now join and call Ended itself, and a queued
            // call that still arrives finds FRunning false.
            std::lock_guard<std::mutex> g(FWorkerLock);
            FWorkerDone = true;
        }
        FWorkerChanged.notify_all();
        // Queued after the last log line.
        QMetaObject::invokeMethod(this, [this, error] { Ended(error); }, Qt::QueuedConnection);
    });
}

void TRecorderCommandForm::Ended(const QString& AError)
{
    // The window may have waited for the run already (Stop on close).
    if (!FRunning)
        return;
    // The worker queues Ended as its last step, so this join is short when that call brought us
    // here.
    JoinWorker();
    // The run is wound up before the error box, so the link is not held while the user reads it.
    FRunning = false;
    FStopped.reset();
    StatusLbl->clear();
    StatusLbl->hide();
    ReleaseLink(TLinkJob::CommandScript);
    RunBtn->setEnabled(true);
    StopBtn->setEnabled(false);
    if (!AError.isEmpty())
        ThreadSafeMessageBox(windowTitle(), AError, MB_OK | MB_ICONERROR);
    emit ScriptEnded();
    // The close that came during the wait for the recorder's answer.
    if (std::exchange(FCloseWhenEnded, false))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TRecorderCommandForm::StopBtnClick()
{
    if (!FRunning)
        return;
    // Asks for the end without waiting; Run becomes available again in Ended.
    FCommand.Stop();
    // A second Stop could not end the wait for the recorder's answer to what
    // was cut short; the status line tells that wait.
    Stopped();
}

bool TRecorderCommandForm::EnsureScriptFolder()
{
    // mkpath also succeeds when the folder is already there.
    if (QDir().mkpath(TRecorderCommand::ScriptFolder()))
        return true;
    ThreadSafeMessageBox(windowTitle(), QStringLiteral("Unable to created script directory"), MB_OK | MB_ICONERROR);
    return false;
}

bool TRecorderCommandForm::LoadScript(const QString& AFileName)
{
    try {
        // If reading throws, the memo keeps its old text and the name field is not changed.
        InputMemo->setPlainText(ReadTextFile(AFileName));
    } catch (const std::exception& e) {
        ThreadSafeMessageBox(windowTitle(), QString::fromLocal8Bit(e.what()), MB_OK | MB_ICONERROR);
        return false;
    }
    // Drops the last suffix alone: "deck.test.vl" becomes "deck.test".
    FileNameTxt->setText(QFileInfo(AFileName).completeBaseName());
    return true;
}

void TRecorderCommandForm::LoadBtnClick()
{
    if (!EnsureScriptFolder())
        return;
    const QString file = QFileDialog::getOpenFileName(this, QString(), TRecorderCommand::ScriptFolder(),
                                                      QStringLiteral("Veltara Script (*.VL *.vl)"));
    // Empty when the user cancelled the file dialog.
    if (!file.isEmpty())
        LoadScript(file);
}

void TRecorderCommandForm::SaveBtnClick()
{
    if (!EnsureScriptFolder())
        return;
    const QString target = TRecorderCommand::ScriptFileName(FileNameTxt->text().trimmed());
    // An empty path means that the name was not accepted; nothing is written then.
    if (target.isEmpty()) {
        ThreadSafeMessageBox(windowTitle(), QStringLiteral("Script name refused: ") + FileNameTxt->text(),
                             MB_OK | MB_ICONERROR);
        return;
    }
    // Any answer but OK leaves the existing file as it is.
    if (QFileInfo::exists(target)
        && ThreadSafeMessageBox(QStringLiteral("File exists"), QStringLiteral("Override file?"),
                                MB_OKCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND)
               != IDOK)
        return;
    try {
        WriteTextFile(target, InputMemo->toPlainText());
    } catch (const std::exception& e) {
        ThreadSafeMessageBox(windowTitle(), QString::fromLocal8Bit(e.what()), MB_OK | MB_ICONERROR);
    }
}

void TRecorderCommandForm::closeEvent(QCloseEvent* event)
{
    // A running script ends before the window goes; with none running the
    // link belongs to whoever uses it, and nothing is cancelled.
    if (FRunning) {
        FCommand.Stop();
        Stopped();
        bool done = false;
        {
            // A line error box the worker asks for meanwhile cannot be shown.
            const TMainThreadWaitsOnWorker waiting;
            std::unique_lock<std::mutex> g(FWorkerLock);
            // Blocks the window's thread until the worker has finished or reports that it waits
            // for a late answer. Without the second condition the window would freeze for that
            // whole wait.
            FWorkerChanged.wait(g, [this] { return FWorkerDone || FAwaitingAnswer; });
            // Read while the lock is still held. A finished worker counts first, even if the
            // waiting flag is still set.
            done = FWorkerDone;
        }
        if (!done) {
            // The recorder may still answer what the script wrote: the link
            // is not handed on before that answer can no longer come, and
            // the window stays, saying so, until then.
            FCloseWhenEnded = true;
            event->ignore();
            return;
        }
        // The lock's scope has ended, and the worker has little left to do, so the window can go
        // in this same event.
        JoinWorker();
        Ended(QString());
    }
    QWidget::closeEvent(event);
}

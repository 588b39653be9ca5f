#pragma once
#include <QWidget>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "link/link_owner.h"
#include "link/recorder_command.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The recorder command script window (production tool): a script typed or
// loaded into the input memo runs over the open link; every step shows as a
// line of the output memo. The script runs on a worker so the window stays
// responsive; Stop ends it, once the recorder's answer to what the script
// wrote can no longer come (TRecorderCommand::Stop). The status line says
// what the run waits for meanwhile.
//
// A running script holds the link as every other recorder job does
// (link/link_owner.h): Run is refused, naming the holder, while another job
// has the link; the end of the run gives it back. Stop and closing the
// window end this script only; a window closed while the run waits for that
// answer stays until the wait is over, then goes. Once stopped, the run has
// nothing left to cancel: the program's close ends that wait (the port
// closes next) rather than refuse (TStoppedLinkJob). Escape closes the
// window while no script runs.
class TRecorderCommandForm : public QWidget, public IRecorderCommandListener {
    Q_OBJECT
public:
    explicit TRecorderCommandForm(QWidget* parent = nullptr);
    ~TRecorderCommandForm() override;

    QPushButton* RunBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QPushButton* LoadBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QLineEdit* FileNameTxt = nullptr;
    QPlainTextEdit* InputMemo = nullptr;
    QPlainTextEdit* OutputMemo = nullptr;
    QLabel* StatusLbl = nullptr;

    // IRecorderCommandListener: from the worker, posted to the memo.
    void AddLogLine(const QString& AText) override;
    // IRecorderCommandListener: from the worker, posted to the status line.
    void LateAnswerWait(bool AWaiting) override;

    bool Running() const { return FRunning; }
    QStringList OutputLines() const;

    void RunBtnClick();
    void StopBtnClick();
    // Load: a script file into the memo (the button asks for it).
    bool LoadScript(const QString& AFileName);
    void LoadBtnClick();
    void SaveBtnClick();

signals:
    // A run began (the link is held).
    void ScriptStarted();
    // The run ended (completed, failed or stopped).
    void ScriptEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool EnsureScriptFolder();
    void Ended(const QString& AError);
    void JoinWorker();
    // A running script is stopped and waited for; its end is reported.
    void StopAndWait();
    // The run was stopped: Stop greys, and the program's close may end it.
    void Stopped();
    // The program's end: the stopped run ends now, its wait for the answer
    // too; its end is reported.
    void EndForProgramEnd();

    TRecorderCommand FCommand;
    std::thread FWorker;
    bool FRunning = false;
    bool FCloseWhenEnded = false;
    // The worker's progress after a Stop, for the close (under FWorkerLock).
    std::mutex FWorkerLock;
    std::condition_variable FWorkerChanged;
    bool FWorkerDone = false;
    bool FAwaitingAnswer = false;
    // From the Stop to the end of the run.
    std::optional<TStoppedLinkJob> FStopped;
};

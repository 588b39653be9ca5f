#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>

// Recorder command scripts: a service tool that talks to a recorder byte by
// byte over the open link of Form2. A script is lines of raw transfers:
//   Write b1, b2, ...   Read n   Verify b1, b2, ...   Delay ms   Clear
//   File name, p1, p2 ...  (runs Scripts/<name>.VL; "%k" in it is pk)
// Every step is reported as a text line to the listener. Once the run is
// stopped, its job cancelled (CancelLinkJob) or the program's end under way
// (ProgramEndUnderWay), it sends nothing more: the line it is cut at is
// logged as stopped.

class IRecorderCommandListener {
public:
    virtual ~IRecorderCommandListener() = default;
    // Called on the thread that runs the script.
    virtual void AddLogLine(const QString& AText) = 0;
    // Called on the thread that runs the script: a Stop cut the run short
    // and it now waits out the recorder's answer to what it wrote (true),
    // or that wait is over (false).
    virtual void LateAnswerWait(bool AWaiting) { (void)AWaiting; }
};

// A script file that cannot be read.
class EScriptFileError : public std::runtime_error {
public:
    explicit EScriptFileError(const QString& AText) : std::runtime_error(AText.toStdString()), Text(AText) {}
    QString Text;
};

// Deepest chain of File commands a script may run.
inline constexpr int MaxScriptNesting = 16;

class TRecorderCommand {
public:
    explicit TRecorderCommand(IRecorderCommandListener* AListener);

    // Runs the script: 0 when every line ran, else the 0-based index of the
    // line at which it stopped. The index of a stop at the first line is 0
    // too; Completed() tells the two apart. Throws EScriptFileError when an
    // included script cannot be read. An included script that is no plain
    // file (a pipe, a device, a folder) is refused as a failed line, never
    // waited on.
    int ProcessText(const QString& AText);
    bool Completed() const { return FCompleted; }

    // The transfer steps. Write sends nothing once the run is stopped.
    bool Write(const QByteArray& ABytes, int* AWritten = nullptr);
    bool Read(QByteArray& ABuffer);  // ABuffer's size: bytes asked; cut to those that arrived
    void Delay(int AMSec);

    // From any thread: a running Delay or Read ends at once and the script
    // stops before its next line (also when the run has not begun yet).
    // Only a running script cancels the link's wait: with no script running
    // another job may own the link, and it goes on. When the recorder may
    // still answer what the script wrote, the run ends once that answer can
    // no longer come (DiscardLateAnswer: the answer the cut Read waited for
    // has come whole, or none came within the read time-out after the last
    // write or the cut Read's start, or the line fell quiet after it),
    // throwing it away. A second Stop does not end that wait: the link is
    // not handed on while the answer may still come.
    void Stop();
    // The program's end, which closes the port next: as Stop, and the wait
    // for the answer to what was cut short ends at once (or is not begun):
    // that answer can reach no later command. Any thread.
    void StopForProgramEnd();

    // The folder of the script files (the program folder's "Scripts").
    static QString ScriptFolder();
    // The file of a script name, or empty when the name is refused (empty,
    // a path separator, "..").
    static QString ScriptFileName(const QString& AName);
    // The name the window's text came from, so that it cannot include itself.
    void SetTopName(const QString& AName) { FTopName = AName; }

private:
    // Whether the run is to stop: its Stop, and the cancel of the link's job
    // or the program's end, which it takes as its Stop (or as
    // StopForProgramEnd) here. The worker's thread.
    bool Stopping();
    // nullopt: every line ran; else the index of the line it stopped at.
    std::optional<int> RunText(const QString& AText);
    void Log(const QString& AText, const QByteArray& ABytes = QByteArray());
    // A "%k" argument replaced by its parameter; false when it names one
    // that was not passed.
    bool Resolve(const QString& AArgument, QString& AValue) const;
    bool ByteList(const QStringList& AArgs, QByteArray& AList, QString& AMissing) const;
    bool Count(const QStringList& AArgs, uint16_t& ACount, QString& AMissing) const;

    IRecorderCommandListener* FLog = nullptr;
    QStringList FFileParameter;  // [0] the script name, [1..] its parameters
    QStringList FChain;          // the scripts running, outermost first
    QString FTopName;
    QByteArray FLastRead;
    // What was written may still be answered: no Read has taken all it
    // asked for since the last Write. The last Read's start and count.
    bool FAnswerOwed = false;
    std::chrono::steady_clock::time_point FReadStart;
    int FReadCount = 0;
    // The Stop cut the last Read short, after the last Write: it had FReadGot
    // bytes of the answer when it returned at FReadEnd.
    bool FReadCut = false;
    int FReadGot = 0;
    std::chrono::steady_clock::time_point FReadEnd;
    bool FCompleted = false;
    std::atomic<bool> FStop{false};  // until the end of the run
    bool FInRun = false;             // ProcessText is running (under FStopLock)
    bool FAwaitingAnswer = false;    // it waits out a late answer (under FStopLock)
    bool FProgramEnds = false;       // StopForProgramEnd came (under FStopLock)
    std::mutex FStopLock;
};

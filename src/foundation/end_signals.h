#pragma once
#include <QObject>
#include <QString>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// The signals by which the system ends the program: TERM (a shutdown, kill),
// HUP (its terminal or session gone) and INT (Ctrl+C). Their handler does
// nothing but write the signal's number into a pipe; the pipe is read on the
// thread that created this object, in its event loop, and each signal is
// reported there by Received. Whatever the program does about it happens
// there, never in the handler.
//
// A signal the program was started with ignored (nohup, a background job)
// stays ignored. One object at a time catches the signals; a second one
// catches none.
//
// The end cannot hang on that thread: a watchdog thread of the object's
// own hears of each signal from the handler too. A thread that has not
// taken the signal up (read it from the pipe) may be busy with the user's
// work (a long save, say), which then finishes or sees EndSignalArrived()
// and cuts itself short, and the signal is taken up after it; or it may be
// stuck (in a lock, a read that never returns). Only the stuck one is
// ended: the watchdog watches the processor time the thread uses, and when
// it has used next to none for TakeUpMs it is stuck. A thread busy past
// BusyMs after the signal is ended all the same. Once the signal is taken
// up, the program's end must be done within the bound set by EndWithin().
// A thread waiting for the disk to take its bytes (a sync) counts as busy.
// Either way the watchdog says why on standard error and, where it can
// without waiting, in the event log (from a thread each, waited for
// together LineWaitMs at most: either may lie on a folder that hangs, and
// neither keeps the line from the other), puts back the
// dispositions found and raises the signal again, so that the program ends
// by it as it would without this object. Restore() (the program's own end)
// disarms it.
class TEndSignals : public QObject {
    Q_OBJECT
public:
    static constexpr int TakeUpMs = 5000;
    static constexpr int BusyMs = 60000;
    static constexpr int LineWaitMs = 1000;

    explicit TEndSignals(QObject* parent = nullptr);
    // Restore(), then the watchdog ends and the pipes are closed.
    ~TEndSignals() override;

    // Puts back the dispositions found at the start (the default ones, as a
    // rule): from then on a signal acts as if the program did not catch it.
    void Restore();
    // Whether ASignal is caught now.
    bool Catching(int ASignal) const;
    // The program's end must be done within AMs of a signal's taking up;
    // 0 (at the start): no bound but TakeUpMs.
    void EndWithin(int AMs);
    // The bounds before the taking up (TakeUpMs and BusyMs at the start).
    void TakeUpWithin(int AStuckMs, int ABusyMs);

    // AText as a line on standard error, only when it takes the line at
    // once: a terminal or pipe nobody reads keeps no end waiting.
    static void TellStandardError(const QString& AText);

    // "TERM", "HUP", "INT" (else the number).
    static QString SignalName(int ASignal);

signals:
    void Received(int ASignal);

private:
    struct TWatchdog;

    void ReadPipe();
    // Restore(), under the lock the watchdog takes too.
    void RestoreLocked();
    void Watch();

    static constexpr int SignalCount = 3;
    static const int Signals[SignalCount];
    int FPipe[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
    bool FCaught[SignalCount] = {};
    struct sigaction FFound[SignalCount] = {};
    std::unique_ptr<TWatchdog> FWatchdog;
};

// Test seam: called by the watchdog's line on the thread of each
// destination, before the line goes there. Unset in the program.
enum class TEndLineTo { StandardError, EventLog };
using TEndLineHook = std::function<void(TEndLineTo ATo, const QString& ALine)>;
TEndLineHook& EndLineHook();

#pragma once
#include <QObject>
#include <QString>
#include <csignal>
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
// own hears of each signal from the handler too. When the thread has not
// taken the signal up (read it from the pipe) within TakeUpMs, it is stuck
// (in a lock, say); when the program has not ended within the bound set by
// EndWithin() after the signal, its end has hung. Either way the watchdog
// puts back the dispositions found and raises the signal again, so that
// the program ends by it as it would without this object. Restore() (the
// program's own end) disarms it.
class TEndSignals : public QObject {
    Q_OBJECT
public:
    static constexpr int TakeUpMs = 5000;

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

#pragma once
#include <QObject>
#include <QString>
#include <csignal>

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
class TEndSignals : public QObject {
    Q_OBJECT
public:
    explicit TEndSignals(QObject* parent = nullptr);
    // Restore(), then the pipe is closed.
    ~TEndSignals() override;

    // Puts back the dispositions found at the start (the default ones, as a
    // rule): from then on a signal acts as if the program did not catch it.
    void Restore();
    // Whether ASignal is caught now.
    bool Catching(int ASignal) const;

    // "TERM", "HUP", "INT" (else the number).
    static QString SignalName(int ASignal);

signals:
    void Received(int ASignal);

private:
    void ReadPipe();

    static constexpr int SignalCount = 3;
    static const int Signals[SignalCount];
    int FPipe[2] = {-1, -1};
    QSocketNotifier* FNotifier = nullptr;
    bool FCaught[SignalCount] = {};
    struct sigaction FFound[SignalCount] = {};
};

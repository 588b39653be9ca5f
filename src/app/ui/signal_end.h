#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "foundation/end_signals.h"

class TMainForm;

// The program's end when the system ends it by a signal (TERM at a
// shutdown or from kill, HUP, INT): the program ends whole, as at a desktop
// session's end that lets nothing be asked.
//
// At the signal nothing may be asked any more: every message box gets the
// answer that changes nothing, unseen, and a box already up is closed,
// which answers it so; the close's steps wait until no box or dialog is up
// (one that will not close, only for a few seconds), so that none runs on
// after them. A running job is cancelled as its Cancel button
// would (CancelLinkJob), a box or dialog it waits on is closed; once the job
// and the entry that started it (or the entry whose question was up) have
// wound down, back in the program's event loop, the close's steps are taken
// in their order (TMainForm::EndForSignal): online runs and test controllers ended,
// workers stopped, the recorder disconnected, the closing line logged, the
// settings written, the port and its lock released. The window then
// closes and Ended is signalled; the signals act as without this object
// from then on.
//
// A further signal while the program ends is ignored. A job that has not
// wound down after WindDownMs has hung: the program then ends at once by
// the signal, as it would without this object. The same happens, from
// outside the main thread (TEndSignals' watchdog), when that thread is
// stuck: it has not taken the signal up and done no work for
// TEndSignals::TakeUpMs, or is still busy TEndSignals::BusyMs after the
// signal, or the end is not done a margin after WindDownMs. Long work of
// the main thread that sees the signal has come (EndSignalArrived) cuts
// itself short, as its Cancel would, before the signal is taken up.
class TSignalEnd : public QObject {
    Q_OBJECT
public:
    explicit TSignalEnd(TMainForm* AForm, QObject* parent = nullptr);

    static constexpr int WindDownMs = 20000;
    // Beyond WindDownMs, for the main thread's own end at once (it logs why).
    static constexpr int StuckMarginMs = 5000;

    // A signal has come and the program is ending.
    bool Ending() const { return FSignal != 0; }
    const TEndSignals& Signals() const { return FSignals; }

signals:
    // The close's steps are taken and the window is closing (main() then
    // leaves its event loop, whatever window is still open).
    void Ended();

private:
    void Begin(int ASignal);
    void Step();
    void EndAtOnce();

    TEndSignals FSignals;
    QPointer<TMainForm> FForm;
    QTimer FTick;
    QElapsedTimer FSince;
    int FSignal = 0;
    bool FInStep = false;
};

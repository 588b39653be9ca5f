#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>

// The cancellable delay every wait of the recorder protocol goes through.
// A Cancel button calls Cancel from the main thread: every running and every
// later Delay returns at once, and the serial port's pending input and
// output are aborted, so a blocked read returns with what it has (and, while
// the delay stays signalled, later reads do not wait either). The job then
// reports the short read as "Esc activation".
class TDelay {
public:
    // Waits D milliseconds, or until Cancel. Returns at once when a USB
    // device is attached and AForceDelay is false: the type waits of the
    // protocol are only needed on the serial link.
    void Delay(int D, bool AForceDelay = false);
    // Canceled := True; signals the event; without a USB device, aborts the
    // serial port's pending I/O. Safe from any thread.
    void Cancel();
    // Returns the event to not signalled. Canceled stays as it is: the job
    // that starts clears it itself.
    void Reset();

    bool Canceled() const { return canceled_.load(); }
    void SetCanceled(bool value) { canceled_ = value; }
    // The event is signalled (between Cancel and Reset).
    bool Signalled() const { return signalled_.load(); }

private:
    std::mutex lock_;
    std::condition_variable event_;
    std::atomic<bool> signalled_{false};
    std::atomic<bool> canceled_{false};
};

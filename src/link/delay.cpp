/*
 * A condition variable carries the waits: Cancel raises its flag and Reset lowers it again.
 */
#include "link/delay.h"

#include <chrono>

#include "link/connection.h"

void TDelay::Delay(int D, bool AForceDelay)
{
    if (!AForceDelay && Form2().UsbActive())
        return;
    if (D <= 0)
        return;
    std::unique_lock<std::mutex> lock(lock_);
    // The flag is tested before sleeping, so a Cancel that came first still ends this wait.
    event_.wait_for(lock, std::chrono::milliseconds(D), [this] { return signalled_.load(); });
}

void TDelay::Cancel()
{
    canceled_ = true;
    {
        std::lock_guard<std::mutex> lock(lock_);
        signalled_ = true;
    }
    event_.notify_all();
    if (!Form2().UsbActive())
        Form2().ComPort().AbortPendingIo();
}

void TDelay::Reset()
{
    std::lock_guard<std::mutex> lock(lock_);
    signalled_ = false;
}

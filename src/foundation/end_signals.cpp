#include "foundation/end_signals.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The pipe's write end, for the handler: a handler can reach nothing but a
// global, and a lock-free atomic is safe to read there. -1 while no object
// catches the signals.
std::atomic<int> endSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Only async-signal-safe calls: write (the pipe never blocks: it is non-
// blocking, and a full pipe has a signal waiting to be read already).
extern "C" void OnEndSignal(int ASignal)
{
    const int savedErrno = errno;
    const int fd = endSignalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(ASignal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

}  // namespace

const int TEndSignals::Signals[TEndSignals::SignalCount] = {SIGTERM, SIGHUP, SIGINT};

TEndSignals::TEndSignals(QObject* parent) : QObject(parent)
{
    if (endSignalPipe.load() >= 0 || ::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        FPipe[0] = FPipe[1] = -1;
        return;
    }
    endSignalPipe = FPipe[1];
    FNotifier = new QSocketNotifier(FPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { ReadPipe(); });

    for (int i = 0; i < SignalCount; ++i) {
        if (::sigaction(Signals[i], nullptr, &FFound[i]) != 0 || FFound[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = OnEndSignal;
        sigemptyset(&action.sa_mask);
        // A read or write the signal interrupts goes on.
        action.sa_flags = SA_RESTART;
        FCaught[i] = ::sigaction(Signals[i], &action, nullptr) == 0;
    }
}

TEndSignals::~TEndSignals()
{
    Restore();
    delete FNotifier;
    FNotifier = nullptr;
    if (FPipe[1] >= 0) {
        endSignalPipe = -1;
        ::close(FPipe[1]);
        ::close(FPipe[0]);
    }
}

void TEndSignals::Restore()
{
    for (int i = 0; i < SignalCount; ++i)
        if (std::exchange(FCaught[i], false))
            ::sigaction(Signals[i], &FFound[i], nullptr);
}

bool TEndSignals::Catching(int ASignal) const
{
    for (int i = 0; i < SignalCount; ++i)
        if (Signals[i] == ASignal)
            return FCaught[i];
    return false;
}

QString TEndSignals::SignalName(int ASignal)
{
    switch (ASignal) {
    case SIGTERM:
        return QStringLiteral("TERM");
    case SIGHUP:
        return QStringLiteral("HUP");
    case SIGINT:
        return QStringLiteral("INT");
    default:
        return QString::number(ASignal);
    }
}

void TEndSignals::ReadPipe()
{
    // All that waits is read before anyone hears of it: what a receiver
    // does may run the event loop, and this again.
    std::vector<int> received;
    unsigned char numbers[16];
    for (;;) {
        const ssize_t n = ::read(FPipe[0], numbers, sizeof numbers);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        received.insert(received.end(), numbers, numbers + n);
    }
    for (const int number : received)
        emit Received(number);
}

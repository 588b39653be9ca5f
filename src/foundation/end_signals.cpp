#include "foundation/end_signals.h"

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <ctime>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/program_end.h"

namespace {

// The pipes' write ends, for the handler: a handler can reach nothing but a
// global, and a lock-free atomic is safe to read there. -1 while no object
// catches the signals.
std::atomic<int> endSignalPipe{-1};
std::atomic<int> watchdogPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// The watchdog's pipe carries the signals' numbers and these.
constexpr unsigned char TakenUp = 0xFE;
constexpr unsigned char StopWatching = 0xFF;

void WriteByte(int AFd, unsigned char AByte)
{
    if (AFd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(AFd, &AByte, 1);
    }
}

// Only async-signal-safe calls: write (the pipes never block: they are non-
// blocking, and a full pipe has a signal waiting to be read already).
extern "C" void OnEndSignal(int ASignal)
{
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(ASignal);
    // Long work on the thread that takes the signal up asks for this.
    NoteEndSignalArrived();
    // The watchdog first: the thread that takes the signal up tells the
    // watchdog so once it has read the other pipe, after this.
    WriteByte(watchdogPipe.load(std::memory_order_relaxed), number);
    WriteByte(endSignalPipe.load(std::memory_order_relaxed), number);
    errno = savedErrno;
}

}  // namespace

struct TEndSignals::TWatchdog {
    int Pipe[2] = {-1, -1};
    // The dispositions, put back by Restore() or by the watchdog.
    std::mutex Guard;
    std::atomic<int> EndWithinMs{0};
    std::atomic<int> StuckMs{TEndSignals::TakeUpMs};
    std::atomic<int> BusyMs{TEndSignals::BusyMs};
    // The processor time of the thread that takes the signals up.
    clockid_t TakerClock{};
    bool HasTakerClock = false;
    // That thread's own number, for what it waits in.
    pid_t Taker = 0;
    std::thread Thread;
};

namespace {

// The processor time a thread has used, in milliseconds; -1 when it cannot
// be had (the thread is gone).
qint64 ThreadCpuMs(clockid_t AClock)
{
    timespec used{};
    if (::clock_gettime(AClock, &used) != 0)
        return -1;
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

// Whether the thread ATid of this process waits for the disk to take bytes
// written (a sync): work of its own on a slow device, not a wait on
// another. The system call it is in is the first number the system gives.
bool WaitsInDiskSync(pid_t ATid)
{
    if (ATid <= 0)
        return false;
    QFile calls(QStringLiteral("/proc/self/task/%1/syscall").arg(ATid));
    if (!calls.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    bool number = false;
    const long call = calls.read(64).split(' ').value(0).trimmed().toLong(&number);
    if (!number)
        return false;
    for (const long sync : {long(SYS_fsync), long(SYS_fdatasync), long(SYS_sync), long(SYS_syncfs),
                            long(SYS_sync_file_range)})
        if (call == sync)
            return true;
    return false;
}

// The watchdog's line, told from a thread per destination: standard error
// and the event log may each lie on a folder whose file system hangs (a
// share whose server is gone), and neither must keep the line from the
// other, nor the end wait there. Both are waited for together, a moment at
// most; a thread still in its line then ends with the process.
void TellWithin(const QString& AWhy, int AMs)
{
    struct TTold {
        std::mutex Guard;
        std::condition_variable Done;
        int Left = 0;
    };
    const auto told = std::make_shared<TTold>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    for (const TEndLineTo to : {TEndLineTo::StandardError, TEndLineTo::EventLog}) {
        {
            const std::lock_guard<std::mutex> guard(told->Guard);
            ++told->Left;
        }
        try {
            // It blocks the end signals as the watchdog does: they are never
            // handled there.
            std::thread([AWhy, told, to] {
                if (const TEndLineHook& hook = EndLineHook())
                    hook(to, AWhy);
                if (to == TEndLineTo::StandardError)
                    TEndSignals::TellStandardError(AWhy);
                else
                    EventLog::RegisterEventAtOnce(AWhy);
                const std::lock_guard<std::mutex> guard(told->Guard);
                --told->Left;
                told->Done.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: that line goes unsaid.
            const std::lock_guard<std::mutex> guard(told->Guard);
            --told->Left;
        }
    }
    std::unique_lock<std::mutex> guard(told->Guard);
    told->Done.wait_until(guard, deadline, [&told] { return told->Left == 0; });
}

}  // namespace

namespace {
const GlobalsRegistrar endLineHookReset("foundation", [] { EndLineHook() = nullptr; });
}  // namespace

TEndLineHook& EndLineHook()
{
    static TEndLineHook hook;
    return hook;
}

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

    auto watchdog = std::make_unique<TWatchdog>();
    watchdog->HasTakerClock = ::pthread_getcpuclockid(::pthread_self(), &watchdog->TakerClock) == 0;
    watchdog->Taker = ::gettid();
    if (::pipe2(watchdog->Pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        FWatchdog = std::move(watchdog);
        try {
            FWatchdog->Thread = std::thread([this] { Watch(); });
            watchdogPipe = FWatchdog->Pipe[1];
        } catch (const std::system_error&) {
            ::close(FWatchdog->Pipe[0]);
            ::close(FWatchdog->Pipe[1]);
            FWatchdog.reset();
        }
    }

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
    if (FWatchdog) {
        watchdogPipe = -1;
        WriteByte(FWatchdog->Pipe[1], StopWatching);
        FWatchdog->Thread.join();
        ::close(FWatchdog->Pipe[1]);
        ::close(FWatchdog->Pipe[0]);
    }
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
    if (!FWatchdog) {
        RestoreLocked();
        return;
    }
    const std::lock_guard<std::mutex> guard(FWatchdog->Guard);
    RestoreLocked();
}

void TEndSignals::RestoreLocked()
{
    for (int i = 0; i < SignalCount; ++i)
        if (std::exchange(FCaught[i], false))
            ::sigaction(Signals[i], &FFound[i], nullptr);
}

bool TEndSignals::Catching(int ASignal) const
{
    std::unique_lock<std::mutex> guard;
    if (FWatchdog)
        guard = std::unique_lock<std::mutex>(FWatchdog->Guard);
    for (int i = 0; i < SignalCount; ++i)
        if (Signals[i] == ASignal)
            return FCaught[i];
    return false;
}

void TEndSignals::EndWithin(int AMs)
{
    if (FWatchdog)
        FWatchdog->EndWithinMs = AMs;
}

void TEndSignals::TakeUpWithin(int AStuckMs, int ABusyMs)
{
    if (FWatchdog) {
        FWatchdog->StuckMs = AStuckMs;
        FWatchdog->BusyMs = ABusyMs;
    }
}

void TEndSignals::TellStandardError(const QString& AText)
{
    const QByteArray line = AText.toLocal8Bit() + '\n';
    pollfd room{STDERR_FILENO, POLLOUT, 0};
    if (::poll(&room, 1, 0) == 1 && (room.revents & POLLOUT))
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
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
    if (!received.empty() && FWatchdog)
        WriteByte(FWatchdog->Pipe[1], TakenUp);
    for (const int number : received)
        emit Received(number);
}

void TEndSignals::Watch()
{
    // The signals are handled on the program's other threads, never here:
    // this thread only waits on its pipe, and raises the signal at the end.
    sigset_t ends;
    sigemptyset(&ends);
    for (const int signal : Signals)
        sigaddset(&ends, signal);
    ::pthread_sigmask(SIG_BLOCK, &ends, nullptr);

    using TClock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    // How often a thread that has not taken the signal up is looked at.
    constexpr int LookMs = 100;
    int signal = 0;
    bool takenUp = false;
    TClock::time_point arrived;
    // The last time the thread was seen at work, and its processor time then.
    TClock::time_point lastWork;
    qint64 cpuAtWork = 0;
    std::optional<TClock::time_point> endDeadline;
    QString why;
    while (why.isEmpty()) {
        int timeout = -1;
        if (signal != 0 && !takenUp)
            timeout = LookMs;
        else if (endDeadline) {
            const auto left = std::chrono::ceil<milliseconds>(*endDeadline - TClock::now()).count();
            timeout = static_cast<int>(std::max<decltype(left)>(left, 0));
        }
        pollfd wait{FWatchdog->Pipe[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, timeout);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0) {
            unsigned char bytes[64];
            const ssize_t n = ::read(FWatchdog->Pipe[0], bytes, sizeof bytes);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return;
            for (ssize_t i = 0; i < n; ++i) {
                if (bytes[i] == StopWatching)
                    return;
                if (bytes[i] == TakenUp) {
                    // Only the first signal's: a further one is ignored there.
                    if (signal != 0 && !std::exchange(takenUp, true)) {
                        const int endWithin = FWatchdog->EndWithinMs.load();
                        if (endWithin > 0)
                            endDeadline = TClock::now() + milliseconds(endWithin);
                    }
                } else if (signal == 0) {
                    signal = bytes[i];
                    arrived = lastWork = TClock::now();
                    cpuAtWork = FWatchdog->HasTakerClock ? ThreadCpuMs(FWatchdog->TakerClock) : -1;
                }
            }
        }
        const auto now = TClock::now();
        const QString name = SignalName(signal);
        if (signal != 0 && !takenUp) {
            // Work shows as processor time; a thread waiting in a lock or a
            // read uses next to none (a wait that wakes now and then to
            // look again, a few microseconds a time). A sync of its bytes
            // to a slow disk is work of its own too, up to the busy bound
            // (a share that hangs in one is ended there).
            const int stuckMs = FWatchdog->StuckMs.load();
            const qint64 cpu = FWatchdog->HasTakerClock ? ThreadCpuMs(FWatchdog->TakerClock) : -1;
            if ((cpu >= 0 && cpuAtWork >= 0 && cpu - cpuAtWork >= std::max(stuckMs / 100, 5)) ||
                WaitsInDiskSync(FWatchdog->Taker)) {
                lastWork = now;
                cpuAtWork = cpu;
            }
            if (now - lastWork >= milliseconds(stuckMs))
                why = QStringLiteral("Signal %1 not taken up for %2 s: the program is waiting in a call that does "
                                     "not return: it ends at once")
                          .arg(name)
                          .arg(stuckMs / 1000.0);
            else if (now - arrived >= milliseconds(FWatchdog->BusyMs.load()))
                why = QStringLiteral("Signal %1 not taken up: the program was still busy %2 s after it: it ends at once")
                          .arg(name)
                          .arg(FWatchdog->BusyMs.load() / 1000.0);
        } else if (endDeadline && now >= *endDeadline) {
            why = QStringLiteral("Signal %1: the program's end was not done within %2 s: it ends at once")
                      .arg(name)
                      .arg(FWatchdog->EndWithinMs.load() / 1000.0);
        }
    }

    // Not taken up in time, or the end not done in time: the program ends by
    // the signal, unless its own end put the dispositions back meanwhile.
    const std::lock_guard<std::mutex> guard(FWatchdog->Guard);
    bool caught = false;
    for (const bool c : FCaught)
        caught = caught || c;
    if (!caught)
        return;
    TellWithin(why, LineWaitMs);
    RestoreLocked();
    sigset_t raised;
    sigemptyset(&raised);
    sigaddset(&raised, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &raised, nullptr);
    ::raise(signal);
}

/*
 * Drives one serial port from a private thread, so that callers on different threads can share it.
 * Public operations check the open flag where needed, then pass their work through Run, which
 * carries it to the I/O thread and waits; the Do methods there are the ones that touch port_.
 * Settings and the last open result cross threads under settingsLock_, while the open state, line
 * states, abort counter and line error bits are atomics. Reads and writes wait in short slices, so
 * an abort is noticed between them.
 */
#include "link/serial_transport.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QObject>
#include <QSerialPort>
#include <algorithm>
#include <cerrno>
#include <type_traits>
#include <unistd.h>

#include "foundation/event_log.h"
#include "link/link_owner.h"

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

// For "COM3" the prefix is dropped and 3 gives "/dev/ttyS2", as port numbers count from 1 and ttyS
// devices from 0. "0" gives an empty string, which callers take as no port.
QString SerialPortDeviceName(const QString& comPortNumber)
{
    QString s = comPortNumber.trimmed();
    if (s.isEmpty())
        return QString();
    if (s.startsWith(QLatin1Char('/')))
        return s;
    if (s.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        s = s.mid(3);
    bool isNumber = false;
    const int n = s.toInt(&isNumber);
    if (isNumber)
        return n >= 1 ? QStringLiteral("/dev/ttyS") + QString::number(n - 1) : QString();
    // The prefix is already cut from s, so the original text is tested again: "COMx" names no port
    // and must not become "/dev/COMx".
    if (comPortNumber.trimmed().startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return QString();
    return QStringLiteral("/dev/") + comPortNumber.trimmed();
}

TSerialTransport::TSerialTransport()
    : context_(std::make_unique<QObject>())
{
    thread_.setObjectName(QStringLiteral("SerialIO"));
    // Calls queued to context_ run in the event loop of the thread it belongs to, so this move is
    // what brings them to the I/O thread.
    context_->moveToThread(&thread_);
}

TSerialTransport::~TSerialTransport()
{
    // The port is created by an open, which starts the thread first; a thread that never ran
    // therefore leaves nothing to close.
    if (thread_.isRunning()) {
        // The port is closed and deleted on its own thread, and before quit, because a blocking
        // call to a finished event loop would never be served.
        Run([this] {
            DoClose(nullptr);
            delete port_;
            port_ = nullptr;
        });
        thread_.quit();
        thread_.wait();
    }
}

void TSerialTransport::EnsureThread()
{
    // Two threads making the first call together still start the thread once; the second waits
    // until it has been started.
    std::call_once(threadStarted_, [this] { thread_.start(); });
}

// Carries f to the I/O thread and returns its result. The caller blocks until f has run, which is
// why f, the result and the callers' data buffers can be passed by reference or pointer.
template <typename F>
auto TSerialTransport::Run(F&& f) -> decltype(f())
{
    EnsureThread();
    using R = decltype(f());
    // A blocking queued call from the I/O thread to itself would deadlock, so f is called directly
    // there.
    if (QThread::currentThread() == &thread_)
        return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(context_.get(), [&f] { f(); }, Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(context_.get(), [&f, &result] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

template <typename F>
void TSerialTransport::NoteUse(F&& what) const
{
    // The text is built by what() only after both tests pass, so an unneeded note costs no string.
    if (recorderLink_ && LinkUseUnheld())
        NoteLinkUse(what());
}

void TSerialTransport::SetPortName(const QString& name)
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    portName_ = name;
}

QString TSerialTransport::PortName() const
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    return portName_;
}

bool TSerialTransport::SetBaudRate(int baud)
{
    {
        std::lock_guard<std::mutex> lock(settingsLock_);
        baud_ = baud;
    }
    // On a closed port storing the rate is enough, since DoOpen applies it.
    if (!IsOpen())
        return true;
    NoteUse([baud] { return QStringLiteral("baud %1").arg(baud); });
    return Run([this, baud] { return port_ && port_->setBaudRate(baud); });
}

int TSerialTransport::BaudRate() const
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    return baud_;
}

// DoRead, DoWrite and DoClear each take one copy when they start, so a change applies from the
// next operation and not to one already waiting.
void TSerialTransport::SetTimeouts(const TSerialTimeouts& timeouts)
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    timeouts_ = timeouts;
}

TSerialTimeouts TSerialTransport::Timeouts() const
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    return timeouts_;
}

void TSerialTransport::SetInterruptCheck(std::function<bool()> check)
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    interrupted_ = std::move(check);
}

// True when an abort came after the given generation was taken, or when the interrupt check says
// so.
bool TSerialTransport::Interrupted(uint64_t generation) const
{
    if (abortGeneration_.load() != generation)
        return true;
    // The check is copied and then called without the lock. settingsLock_ is not recursive, so a
    // check that used a getter of this class would otherwise deadlock.
    std::function<bool()> check;
    {
        std::lock_guard<std::mutex> lock(settingsLock_);
        check = interrupted_;
    }
    return check && check();
}

void TSerialTransport::AbortPendingIo()
{
    // A counter needs no reset, unlike a flag. A read that started at 4 ends when it sees 5, and
    // the next one starts from 5 and runs normally. An abort with nothing in progress has no later
    // effect.
    abortGeneration_.fetch_add(1);
}

int TSerialTransport::TakeLineErrors()
{
    // Reading and clearing are one atomic step, so a bit set by the I/O thread at the same moment
    // is kept for the next call.
    return lineErrors_.exchange(0);
}

bool TSerialTransport::Open(QString* errorText)
{
    NoteUse([this] { return QStringLiteral("open ") + PortName(); });
    return Run([this, errorText] { return DoOpen(errorText); });
}

QString TSerialTransport::LastOpenError() const
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    return lastOpenError_;
}

bool TSerialTransport::LastOpenDenied() const
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    return lastOpenDenied_;
}

TPortHolder TSerialTransport::LastOpenHolder() const
{
    std::lock_guard<std::mutex> lock(settingsLock_);
    return lastOpenHolder_;
}

bool TSerialTransport::Close(QString* errorText)
{
    // A closed port returns here without starting the I/O thread.
    if (!IsOpen())
        return true;
    NoteUse([this] { return QStringLiteral("close ") + PortName(); });
    return Run([this, errorText] { return DoClose(errorText); });
}

bool TSerialTransport::DoOpen(QString* errorText)
{
    // The settings are copied so that the lock is free during the open; the failure path below
    // takes it again and would deadlock otherwise.
    QString name;
    int baud;
    {
        std::lock_guard<std::mutex> lock(settingsLock_);
        name = portName_;
        baud = baud_;
    }
    if (port_ && port_->isOpen()) {
        // The same device stays open and just gets the current baud rate, so its lines do not
        // drop. Another name closes the old device first.
        if (name == openName_) {
            port_->setBaudRate(baud);
            return true;
        }
        DoClose(nullptr);
    }
    // Records a failure for the LastOpen getters and returns false, so each exit below can return
    // its result directly.
    const auto failed = [this, errorText](const QString& AText, bool ADenied, const TPortHolder& AHolder = {}) {
        if (errorText)
            *errorText = AText;
        std::lock_guard<std::mutex> lock(settingsLock_);
        lastOpenError_ = AText;
        lastOpenDenied_ = ADenied;
        lastOpenHolder_ = AHolder;
        return false;
    };
    if (name.isEmpty())
        return failed(QStringLiteral("No serial port is set"), false);
    // Another program's lock is checked before Qt's locking sees it: Qt
    // takes a lock of the bare process number as stale and overwrites it.
    if (const TPortHolder holder = CheckPortLock(name); holder.Held)
        return failed(QStringLiteral("Locked by process %1").arg(holder.Pid), false, holder);
    if (!port_)
        port_ = new QSerialPort;
    port_->setPortName(name);
    port_->setBaudRate(baud);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        // Text and error code are both read before clearError resets the error.
        const QString reason = port_->errorString();
        // Qt reports a port another process holds (its lock file, or the
        // device busy) as a permission error too: tell the two apart, so
        // only a device the user truly may not open gets the advice on rights.
        const bool permission = port_->error() == QSerialPort::PermissionError;
        port_->clearError();
        TPortHolder holder;
        bool denied = false;
        if (permission) {
            // Qt's error code does not tell a busy device from missing rights, so the reason is
            // compared with the system's text for EBUSY.
            holder = FindPortHolder(name, reason == qt_error_string(EBUSY));
            // Rights count as missing only when no holder was found and the system confirms that
            // read and write access is refused.
            denied = !holder.Held && ::access(name.toLocal8Bit().constData(), R_OK | W_OK) != 0;
        }
        return failed(reason, denied, holder);
    }
    {
        std::lock_guard<std::mutex> lock(settingsLock_);
        lastOpenError_.clear();
        lastOpenDenied_ = false;
        lastOpenHolder_ = TPortHolder();
    }
    openName_ = name;
    // IsOpen now answers true on other threads, but their operations queue behind this one and so
    // find the counters below already set up.
    open_ = true;
    // Line error counters: absent on pseudo-terminals and some adapters.
    countersValid_ = false;
#ifdef Q_OS_LINUX
    // The driver's counts are running totals. The values at opening are kept as a baseline, so
    // earlier errors are not reported for this session.
    serial_icounter_struct counters{};
    if (::ioctl(port_->handle(), TIOCGICOUNT, &counters) == 0) {
        countersValid_ = true;
        lastOverrun_ = counters.overrun;
        lastBufOverrun_ = counters.buf_overrun;
    }
#endif
    return true;
}

bool TSerialTransport::DoClose(QString* errorText)
{
    // Cleared first, so callers on other threads turn back early instead of queueing work for a
    // port that is closing.
    open_ = false;
    openName_.clear();
    if (!port_ || !port_->isOpen())
        return true;
    port_->close();
    // error() keeps the last error until it is cleared, so a time-out or an unsupported operation
    // left there does not count as a failed close.
    const bool ok = port_->error() == QSerialPort::NoError || port_->error() == QSerialPort::TimeoutError ||
                    port_->error() == QSerialPort::UnsupportedOperationError;
    if (!ok && errorText)
        *errorText = port_->errorString();
    port_->clearError();
    return ok;
}

bool TSerialTransport::SetDtr(bool high)
{
    // The request is kept even when the port is closed and the method returns false.
    dtr_ = high;
    if (!IsOpen())
        return false;
    NoteUse([high] { return high ? QStringLiteral("DTR high") : QStringLiteral("DTR low"); });
    if (EventLog::DebugEnabled())
        EventLog::RegisterEvent(high ? QStringLiteral("DTR high") : QStringLiteral("DTR low"));
    return Run([this, high] {
        // The port may have been closed between the IsOpen test on the caller's thread and this
        // call on the I/O thread, so it is tested again.
        if (!port_ || !port_->isOpen())
            return false;
        const bool ok = port_->setDataTerminalReady(high);
        // The result is already in ok; clearing keeps a refused line change from showing up in the
        // error test of a later operation.
        port_->clearError();
        return ok;
    });
}

bool TSerialTransport::SetRts(bool high)
{
    rts_ = high;
    if (!IsOpen())
        return false;
    NoteUse([high] { return high ? QStringLiteral("RTS high") : QStringLiteral("RTS low"); });
    if (EventLog::DebugEnabled())
        EventLog::RegisterEvent(high ? QStringLiteral("RTS high") : QStringLiteral("RTS low"));
    return Run([this, high] {
        if (!port_ || !port_->isOpen())
            return false;
        const bool ok = port_->setRequestToSend(high);
        port_->clearError();
        return ok;
    });
}

// Adds what Qt has already buffered to what still waits in the driver: 12 and 5 bytes give 17. It
// touches port_ directly and so must run on the I/O thread.
int TSerialTransport::PendingInput() const
{
    if (!port_ || !port_->isOpen())
        return 0;
    int queued = 0;
#ifdef Q_OS_LINUX
    if (::ioctl(port_->handle(), FIONREAD, &queued) != 0)
        queued = 0;
#endif
    return static_cast<int>(port_->bytesAvailable()) + queued;
}

int TSerialTransport::InputCount()
{
    if (!IsOpen())
        return 0;
    return Run([this] { return PendingInput(); });
}

// Compares the driver's totals with those of the last look and turns changes into flags, which add
// up until TakeLineErrors fetches them.
void TSerialTransport::CheckLineErrors()
{
#ifdef Q_OS_LINUX
    if (!countersValid_ || !port_)
        return;
    serial_icounter_struct counters{};
    if (::ioctl(port_->handle(), TIOCGICOUNT, &counters) != 0)
        return;
    int errors = 0;
    // Testing for a difference, not for a larger value, still works when a counter wraps around.
    if (counters.overrun != lastOverrun_)
        errors |= cpeOverrun;
    if (counters.buf_overrun != lastBufOverrun_)
        errors |= cpeInputOverflow;
    // The baseline moves on, so one lost byte is not reported again after the next read.
    lastOverrun_ = counters.overrun;
    lastBufOverrun_ = counters.buf_overrun;
    if (errors)
        lineErrors_.fetch_or(errors);
#endif
}

int TSerialTransport::Read(uint8_t* data, int length)
{
    if (length <= 0 || !IsOpen())
        return 0;
    return Run([this, data, length] { return DoRead(data, length); });
}

// Collects bytes until length is reached, a time limit passes, the read is interrupted or the
// device fails, and returns the number received, which may be 0.
int TSerialTransport::DoRead(uint8_t* data, int length)
{
    if (!port_ || !port_->isOpen())
        return 0;
    const uint64_t generation = abortGeneration_.load();
    const TSerialTimeouts t = Timeouts();
    // With the default time-outs, 100 bytes may take 2000 + 20 * 100 = 4000 ms. A total of 0 means
    // no overall limit.
    const qint64 total = static_cast<qint64>(t.ReadConstantMs) + static_cast<qint64>(t.ReadMultiplierMs) * length;
    QElapsedTimer clock;
    clock.start();
    qint64 lastByteAt = 0;
    int got = 0;
    for (;;) {
        // Arrived bytes are taken before the interrupt test, so an interrupted read still returns
        // what was there.
        const qint64 available = port_->bytesAvailable();
        if (available > 0) {
            const qint64 n =
                port_->read(reinterpret_cast<char*>(data) + got, std::min<qint64>(available, length - got));
            if (n > 0) {
                got += static_cast<int>(n);
                lastByteAt = clock.elapsed();
            }
        }
        if (got >= length || Interrupted(generation))
            break;
        const qint64 elapsed = clock.elapsed();
        qint64 remaining = total > 0 ? total - elapsed : WaitSliceMs;
        // The gap limit starts with the first byte. With an interval of 50 ms, a last byte at 120
        // and 150 ms elapsed, 20 ms remain, even if the overall limit allows more.
        if (got > 0 && t.ReadIntervalMs > 0)
            remaining = std::min(remaining, t.ReadIntervalMs - (elapsed - lastByteAt));
        if (remaining <= 0)
            break;
        // Clearing first makes the error tested after the wait belong to this wait. A time-out
        // there just means an empty slice, and the loop goes on.
        port_->clearError();
        if (!port_->waitForReadyRead(static_cast<int>(std::min<qint64>(remaining, WaitSliceMs)))) {
            const QSerialPort::SerialPortError error = port_->error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError) {
                // The device went away: return what came.
                port_->clearError();
                break;
            }
        }
    }
    CheckLineErrors();
    if (got > 0 && EventLog::DebugEnabled())
        EventLog::LogHex(QStringLiteral("RX"), QByteArray(reinterpret_cast<const char*>(data), got));
    return got;
}

int TSerialTransport::Write(const uint8_t* data, int count)
{
    if (count <= 0 || !IsOpen())
        return 0;
    NoteUse([count] { return QStringLiteral("write of %1 bytes").arg(count); });
    return Run([this, data, count] { return DoWrite(data, count); });
}

// Hands the bytes to Qt's buffer, then waits until they have gone to the driver, and returns how
// many did.
int TSerialTransport::DoWrite(const uint8_t* data, int count)
{
    if (!port_ || !port_->isOpen())
        return 0;
    const uint64_t generation = abortGeneration_.load();
    const TSerialTimeouts t = Timeouts();
    // With the default time-outs, 10 bytes may take 2000 + 20 * 10 = 2200 ms; a total of 0 sets no
    // limit.
    const qint64 total = static_cast<qint64>(t.WriteConstantMs) + static_cast<qint64>(t.WriteMultiplierMs) * count;
    // Logged before sending, so the trace shows what was requested even when the write ends short.
    if (EventLog::DebugEnabled())
        EventLog::LogHex(QStringLiteral("TX"), QByteArray(reinterpret_cast<const char*>(data), count));
    port_->clearError();
    if (port_->write(reinterpret_cast<const char*>(data), count) != count) {
        port_->clearError();
        port_->clear(QSerialPort::Output);
        return 0;
    }
    // Writes are complete when they return, like those of the recorder
    // firmware's counterpart: the bytes have gone to the driver.
    QElapsedTimer clock;
    clock.start();
    while (port_->bytesToWrite() > 0) {
        // Only an explicit abort drops output; a cancelled job still sends.
        const qint64 remaining = total > 0 ? total - clock.elapsed() : WaitSliceMs;
        if (abortGeneration_.load() != generation || remaining <= 0)
            break;
        port_->clearError();
        if (!port_->waitForBytesWritten(static_cast<int>(std::min<qint64>(remaining, WaitSliceMs)))) {
            const QSerialPort::SerialPortError error = port_->error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
                break;
        }
    }
    // What is left in Qt's buffer was not sent: of 20 bytes with 5 left, 15 were written. The cap
    // at count keeps the result from going below 0.
    const int written = count - static_cast<int>(std::min<qint64>(port_->bytesToWrite(), count));
    // Leftover bytes are dropped so that they do not go out ahead of the next write.
    if (port_->bytesToWrite() > 0)
        port_->clear(QSerialPort::Output);
    port_->clearError();
    return written;
}

int TSerialTransport::ClearBuffer()
{
    if (!IsOpen())
        return 0;
    return Run([this] { return DoClear(); });
}

int TSerialTransport::DoClear()
{
    if (!port_ || !port_->isOpen())
        return 0;
    // A clear also drops output the driver has not sent yet: let written
    // bytes leave first, or the recorder never sees the last acknowledge.
    const uint64_t generation = abortGeneration_.load();
    QElapsedTimer clock;
    clock.start();
    // This wait is bounded by WriteConstantMs alone, as no byte count applies; a value of 0 skips
    // it.
    const TSerialTimeouts t = Timeouts();
    while (port_->bytesToWrite() > 0 && abortGeneration_.load() == generation &&
           clock.elapsed() < t.WriteConstantMs) {
        port_->clearError();
        // An empty slice continues the wait, while any error other than a time-out ends it.
        if (!port_->waitForBytesWritten(WaitSliceMs) && port_->error() != QSerialPort::TimeoutError)
            break;
    }
#ifdef Q_OS_LINUX
    ::tcdrain(port_->handle());
#endif
    // Output that has left the port is not flushed: on a pseudo-terminal
    // that would also throw away what the far end has not read yet.
    if (port_->bytesToWrite() > 0)
        port_->clear(QSerialPort::Output);
    // Counted before the clear, which empties the input and would leave nothing to report.
    const int discarded = PendingInput();
    port_->clear(QSerialPort::Input);
    port_->clearError();
    return discarded;
}

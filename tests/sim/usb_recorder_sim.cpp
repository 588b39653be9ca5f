/*
 * Answers the USB library interface from an in-memory device list and carries bulk transfers over
 * a recorder's pseudo-terminal. A plugged device is listed, opened into a handle with its own
 * descriptor, and then read or written through it. The mutex guards the device, handle and watcher
 * lists, but transfers use their handle without it, so a handle must not be closed while a
 * transfer runs.
 */
#include "usb_recorder_sim.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "recorder_sim.h"

namespace recsim {

struct SimUsbLibrary::Device {
    int number = 0;
    SimUsbDeviceSpec spec;
    // Atomic because transfers read it without the lock while unplug clears it.
    std::atomic<bool> plugged{true};
};

struct SimUsbLibrary::Handle {
    Device* device = nullptr;
    int fd = -1;  // the recorder's pseudo-terminal, opened like a serial port
    bool claimed = false;
};

namespace {
// Longest single wait in a transfer, so an unplug is noticed within about 5 ms and not only at the
// time limit.
constexpr int SliceMs = 5;
constexpr int ErrorPipe = -9;
}  // namespace

SimUsbLibrary::SimUsbLibrary() = default;

SimUsbLibrary::~SimUsbLibrary()
{
    for (auto& h : handles_)
        if (h->fd >= 0)
            ::close(h->fd);
}

int SimUsbLibrary::plug(const SimUsbDeviceSpec& spec)
{
    int number = 0;
    {
        std::lock_guard g(mutex_);
        auto d = std::make_unique<Device>();
        // Devices are never removed from the list, so numbers start at 1 and do not repeat: after
        // two plugs the next is 3, even if both were pulled.
        d->number = static_cast<int>(devices_.size()) + 1;
        d->spec = spec;
        devices_.push_back(std::move(d));
        number = devices_.back()->number;
    }
    // Must follow the block above, as notify locks the same non-recursive mutex.
    notify();
    return number;
}

void SimUsbLibrary::unplug(int number)
{
    {
        std::lock_guard g(mutex_);
        // Only marks the device: open handles and listed references still point to it. An unknown
        // number changes nothing, yet the watchers are told.
        for (auto& d : devices_)
            if (d->number == number)
                d->plugged = false;
    }
    notify();
}

void SimUsbLibrary::notify()
{
    // Calls a copy with the lock released, so a watcher may list devices or stop watching without
    // deadlock. A watcher removed after the copy can still get this one call.
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard g(mutex_);
        for (const auto& w : watches_)
            calls.push_back(w.second);
    }
    for (const auto& call : calls)
        call();
}

int SimUsbLibrary::WatchDevices(std::function<void()> AChanged)
{
    // 0 means no watch; real watch numbers start at 1.
    if (!hotplug)
        return 0;
    std::lock_guard g(mutex_);
    watches_[++lastWatch_] = std::move(AChanged);
    return lastWatch_;
}

void SimUsbLibrary::StopWatching(int watch)
{
    std::lock_guard g(mutex_);
    watches_.erase(watch);
}

int SimUsbLibrary::openHandles() const
{
    std::lock_guard g(mutex_);
    return static_cast<int>(handles_.size());
}

// The caller holds the mutex. The reference is only compared, never followed, and unplugged
// devices are found too.
SimUsbLibrary::Device* SimUsbLibrary::device(TUsbDeviceRef ref) const
{
    for (auto& d : devices_)
        if (d.get() == ref)
            return d.get();
    return nullptr;
}

int SimUsbLibrary::GetDeviceList(std::vector<TUsbDeviceRef>& devices)
{
    std::lock_guard g(mutex_);
    devices.clear();
    for (auto& d : devices_)
        if (d->plugged)
            devices.push_back(d.get());
    return static_cast<int>(devices.size());
}

int SimUsbLibrary::GetDeviceDescriptor(TUsbDeviceRef ref, TUsbDeviceDescriptor& descriptor)
{
    std::lock_guard g(mutex_);
    Device* d = device(ref);
    if (!d)
        return UsbErrorNotFound;
    descriptor = {d->spec.idVendor, d->spec.idProduct, d->spec.bcdDevice};
    return 0;
}

int SimUsbLibrary::Open(TUsbDeviceRef ref, TUsbHandle& handle)
{
    std::lock_guard g(mutex_);
    // Cleared first, so every failure below leaves a null handle.
    handle = nullptr;
    Device* d = device(ref);
    if (!d || !d->plugged)
        return UsbErrorNoDevice;
    if (d->spec.openError != 0)
        return d->spec.openError;
    auto h = std::make_unique<Handle>();
    h->device = d;
    // Without a recorder the handle still opens, but its descriptor stays -1 and transfers of data
    // fail with an I/O error.
    if (d->spec.recorder) {
        const QByteArray path = d->spec.recorder->slavePath().toLocal8Bit();
        // Non-blocking, so that waiting happens in poll, where the time limit and the unplug check
        // apply.
        h->fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (h->fd < 0)
            return UsbErrorIo;
        termios t{};
        if (tcgetattr(h->fd, &t) == 0) {
            // Without raw mode the terminal would echo, translate line ends and hold input back
            // until a newline, which spoils binary data.
            cfmakeraw(&t);  // keeps the line rate the recorder set
            tcsetattr(h->fd, TCSANOW, &t);
        }
    }
    handle = h.get();
    handles_.push_back(std::move(h));
    return 0;
}

void SimUsbLibrary::Close(TUsbHandle handle)
{
    std::lock_guard g(mutex_);
    auto it = std::find_if(handles_.begin(), handles_.end(), [handle](auto& h) { return h.get() == handle; });
    // A null or already closed handle is ignored.
    if (it == handles_.end())
        return;
    if ((*it)->fd >= 0)
        ::close((*it)->fd);
    handles_.erase(it);
}

int SimUsbLibrary::GetConfiguration(TUsbHandle handle, int& value)
{
    auto* h = static_cast<Handle*>(handle);
    if (!h->device->plugged)
        return UsbErrorNoDevice;
    value = 1;
    return 0;
}

int SimUsbLibrary::GetConfigDescriptor(TUsbDeviceRef ref, int index, TUsbConfigDescriptor& config)
{
    std::lock_guard g(mutex_);
    Device* d = device(ref);
    if (!d || index != 0)
        return UsbErrorNotFound;
    config.interfaces.clear();
    if (!d->spec.noInterface)
        config.interfaces.push_back({0, d->spec.endpoints});
    return 0;
}

int SimUsbLibrary::ClaimInterface(TUsbHandle handle, int number)
{
    auto* h = static_cast<Handle*>(handle);
    if (number != 0)
        return UsbErrorNotFound;
    h->claimed = true;
    return 0;
}

int SimUsbLibrary::ReleaseInterface(TUsbHandle handle, int)
{
    static_cast<Handle*>(handle)->claimed = false;
    return 0;
}

int SimUsbLibrary::ResetDevice(TUsbHandle handle)
{
    return static_cast<Handle*>(handle)->device->plugged ? 0 : UsbErrorNoDevice;
}

int SimUsbLibrary::BulkTransfer(TUsbHandle handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                                unsigned timeoutMs)
{
    // Counted before any check, so failed transfers count too.
    ++transfers_;
    transferred = 0;
    auto* h = static_cast<Handle*>(handle);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool in = (endpoint & UsbEndpointDirIn) != 0;
    // Runs until the full length has moved; a short read does not end it. If 3 of 8 bytes arrive
    // in time, the result is a timeout with transferred at 3.
    while (transferred < length) {
        if (!h->device->plugged)
            return UsbErrorNoDevice;
        if (h->fd < 0)
            return UsbErrorIo;
        const ssize_t n = in ? ::read(h->fd, data + transferred, static_cast<size_t>(length - transferred))
                             : ::write(h->fd, data + transferred, static_cast<size_t>(length - transferred));
        if (n > 0) {
            transferred += static_cast<int>(n);
            continue;
        }
        // Checked only when no byte moved, so a limit of 0 still allows a first try. Less than a
        // whole millisecond left rounds down to 0 and ends the wait.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return UsbErrorTimeout;
        pollfd p{h->fd, static_cast<short>(in ? POLLIN : POLLOUT), 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), SliceMs)));
    }
    return 0;
}

int SimUsbLibrary::GetStringDescriptorAscii(TUsbHandle handle, uint8_t index, uint8_t* data, int length)
{
    auto* h = static_cast<Handle*>(handle);
    const auto& product = h->device->spec.product;
    if (index != 2 || !product)
        return ErrorPipe;
    // Cut to the caller's buffer and written without a terminating zero; the returned size marks
    // the end.
    const QByteArray text = product->toLatin1().left(length);
    std::memcpy(data, text.constData(), static_cast<size_t>(text.size()));
    return static_cast<int>(text.size());
}

}  // namespace recsim

/*
 * Keeps two error counts per terminal and replaces the process's ioctl so that a counter request
 * on a registered terminal reads them. Every lookup goes by device number, taken from a path or an
 * open descriptor, so the two meet at the same entry. One mutex guards the map. Unregister a line
 * while its path still exists, or its device can no longer be found.
 */
#include "uart_counters.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdarg>
#include <map>
#include <mutex>

namespace {

struct TLineCounts {
    int overrun = 0;
    int bufOverrun = 0;
};

std::mutex& linesLock()
{
    // Built on first use, so it is ready even if ioctl is called during static initialisation.
    static std::mutex m;
    return m;
}

std::map<dev_t, TLineCounts>& lines()
{
    static std::map<dev_t, TLineCounts> m;
    return m;
}

bool DeviceOf(const QString& APath, dev_t& ADevice)
{
    struct stat st{};
    if (::stat(APath.toLocal8Bit().constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    ADevice = st.st_rdev;
    return true;
}

}  // namespace

void RegisterSimulatedLine(const QString& ASlavePath)
{
    dev_t device{};
    if (!DeviceOf(ASlavePath, device))
        return;
    std::lock_guard g(linesLock());
    // Registering again sets the counts back to zero.
    lines()[device] = TLineCounts();
}

void UnregisterSimulatedLine(const QString& ASlavePath)
{
    dev_t device{};
    if (!DeviceOf(ASlavePath, device))
        return;
    std::lock_guard g(linesLock());
    lines().erase(device);
}

void CountSimulatedLineError(const QString& ASlavePath, bool AOverrun)
{
    dev_t device{};
    if (!DeviceOf(ASlavePath, device))
        return;
    std::lock_guard g(linesLock());
    auto it = lines().find(device);
    // Inserting here would make ioctl answer for an unregistered terminal.
    if (it == lines().end())
        return;
    ++(AOverrun ? it->second.overrun : it->second.bufOverrun);
}

// The process's ioctl: TIOCGICOUNT on a registered terminal is answered
// here; every other request goes to the kernel unchanged.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (request == TIOCGICOUNT && argument) {
        struct stat st{};
        if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) {
            std::lock_guard g(linesLock());
            auto it = lines().find(st.st_rdev);
            if (it != lines().end()) {
                // Counters not set below stay zero.
                serial_icounter_struct counts{};
                counts.overrun = it->second.overrun;
                counts.buf_overrun = it->second.bufOverrun;
                *static_cast<serial_icounter_struct*>(argument) = counts;
                return 0;
            }
        }
    }
    // Calling ioctl here would recurse; syscall also sets errno and returns -1 on failure.
    return static_cast<int>(::syscall(SYS_ioctl, fd, request, argument));
}

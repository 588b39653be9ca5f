/*
 * Puts libusb behind the TUsbLibrary interface and keeps the one library object the program
 * shares. UsbLibraryPtr creates and initialises the system library on first use, and SetUsbLibrary
 * swaps it under the same lock. Device references are counted: GetDeviceList takes one for each
 * device and FreeDeviceList gives it back, which TUsbDeviceList ties to its lifetime. While at
 * least one watch exists, an event thread runs libusb's event loop, and HotplugEvent passes
 * arrivals and departures on to the watchers.
 */
#include "link/usb_library.h"

#include <libusb.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "foundation/globals_registry.h"

namespace {

// The system's libusb, on its default context.
class TSystemUsbLibrary final : public TUsbLibrary {
public:
    ~TSystemUsbLibrary() override { Exit(); }

    int WatchDevices(std::function<void()> AChanged) override
    {
        // Returning 0 tells the caller to look for changes itself.
        if (!FContext || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
            return 0;
        std::lock_guard<std::mutex> guard(FWatchLock);
        // Numbers start at 1, so a valid watch is never confused with the 0 for failure.
        const int watch = ++FLastWatch;
        libusb_hotplug_callback_handle handle = 0;
        if (libusb_hotplug_register_callback(
                FContext,
                static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                                  LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
                LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                LIBUSB_HOTPLUG_MATCH_ANY, &TSystemUsbLibrary::HotplugEvent, this, &handle) != LIBUSB_SUCCESS)
            return 0;
        FWatches[watch] = {handle, std::move(AChanged)};
        // The events are delivered by a thread of ours while anyone watches.
        if (!FEvents.joinable()) {
            // The last StopWatching left this true; without the reset a new thread would end at
            // once.
            FStopEvents = false;
            FEvents = std::thread([this] {
                while (!FStopEvents) {
                    // 200000 microseconds, so the loop looks at FStopEvents about every 0.2 s even
                    // when no device changes.
                    timeval slice{0, 200000};
                    libusb_handle_events_timeout_completed(FContext, &slice, nullptr);
                }
            });
        }
        return watch;
    }
    void StopWatching(int watch) override
    {
        std::thread events;
        libusb_hotplug_callback_handle handle = 0;
        {
            std::lock_guard<std::mutex> guard(FWatchLock);
            auto it = FWatches.find(watch);
            if (it == FWatches.end())
                return;
            handle = it->second.Handle;
            FWatches.erase(it);
            if (FWatches.empty() && FEvents.joinable()) {
                FStopEvents = true;
                // Moving the thread out lets it be joined without FWatchLock, which HotplugEvent
                // needs on that very thread. FEvents is then not joinable, so a later WatchDevices
                // starts a new one. The last watch must not be stopped from inside its own
                // AChanged, as the thread would join itself.
                events = std::move(FEvents);
            }
        }
        // Outside our lock: libusb holds its own while it calls back, so
        // this also waits for a call in progress.
        libusb_hotplug_deregister_callback(FContext, handle);
        // Ends within one slice of the event loop.
        if (events.joinable())
            events.join();
    }

    int Init() override
    {
        if (FContext)
            return 0;
        return libusb_init(&FContext);
    }
    void Exit() override
    {
        // The numbers are copied first because StopWatching takes FWatchLock itself and erases
        // from FWatches.
        std::vector<int> watches;
        {
            std::lock_guard<std::mutex> guard(FWatchLock);
            for (const auto& w : FWatches)
                watches.push_back(w.first);
        }
        // The watches go before the context, since the event thread and the callback handles use
        // it.
        for (int w : watches)
            StopWatching(w);
        if (FContext)
            libusb_exit(FContext);
        // Makes a second Exit, such as the destructor's, do nothing, and lets Init start afresh.
        FContext = nullptr;
    }
    int GetDeviceList(std::vector<TUsbDeviceRef>& devices) override
    {
        devices.clear();
        // libusb would take a null context as its default one, so this case is answered here;
        // TUsbDeviceList turns the error into an empty list.
        if (!FContext)
            return LIBUSB_ERROR_NOT_SUPPORTED;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(FContext, &list);
        if (n < 0)
            return static_cast<int>(n);
        // Our own reference keeps the device alive when the list is freed below, which drops the
        // list's reference to each one.
        for (ssize_t i = 0; i < n; ++i)
            devices.push_back(libusb_ref_device(list[i]));
        libusb_free_device_list(list, 1);
        return static_cast<int>(n);
    }
    void FreeDeviceList(std::vector<TUsbDeviceRef>& devices) override
    {
        for (TUsbDeviceRef d : devices)
            libusb_unref_device(static_cast<libusb_device*>(d));
        // Emptied so that a second call cannot drop the references twice.
        devices.clear();
    }
    int GetDeviceDescriptor(TUsbDeviceRef device, TUsbDeviceDescriptor& descriptor) override
    {
        libusb_device_descriptor d{};
        const int rc = libusb_get_device_descriptor(static_cast<libusb_device*>(device), &d);
        if (rc == 0) {
            descriptor.idVendor = d.idVendor;
            descriptor.idProduct = d.idProduct;
            descriptor.bcdDevice = d.bcdDevice;
        }
        return rc;
    }
    int Open(TUsbDeviceRef device, TUsbHandle& handle) override
    {
        libusb_device_handle* h = nullptr;
        const int rc = libusb_open(static_cast<libusb_device*>(device), &h);
        // Still null when the open failed, so the caller can test the handle as well as the code.
        handle = h;
        return rc;
    }
    void Close(TUsbHandle handle) override
    {
        if (handle)
            libusb_close(static_cast<libusb_device_handle*>(handle));
    }
    int GetConfiguration(TUsbHandle handle, int& value) override
    {
        return libusb_get_configuration(static_cast<libusb_device_handle*>(handle), &value);
    }
    int GetConfigDescriptor(TUsbDeviceRef device, int index, TUsbConfigDescriptor& config) override
    {
        // Checked before the cast to uint8_t, which would turn -1 into 255.
        if (index < 0 || index > 255)
            return LIBUSB_ERROR_NOT_FOUND;
        libusb_config_descriptor* c = nullptr;
        const int rc =
            libusb_get_config_descriptor(static_cast<libusb_device*>(device), static_cast<uint8_t>(index), &c);
        if (rc != 0)
            return rc;
        config.interfaces.clear();
        for (int i = 0; i < c->bNumInterfaces; ++i) {
            const libusb_interface& itf = c->interface[i];
            if (itf.num_altsetting < 1)
                continue;
            // Only the first alternate setting is read; endpoints that exist just in later ones do
            // not appear.
            const libusb_interface_descriptor& alt = itf.altsetting[0];
            TUsbInterface out;
            out.number = alt.bInterfaceNumber;
            // The endpoint values are copied, because the descriptor they come from is freed
            // before returning.
            for (int e = 0; e < alt.bNumEndpoints; ++e)
                out.endpoints.push_back(
                    {alt.endpoint[e].bEndpointAddress, alt.endpoint[e].bmAttributes, alt.endpoint[e].wMaxPacketSize});
            config.interfaces.push_back(std::move(out));
        }
        libusb_free_config_descriptor(c);
        return 0;
    }
    int ClaimInterface(TUsbHandle handle, int number) override
    {
        return libusb_claim_interface(static_cast<libusb_device_handle*>(handle), number);
    }
    int ReleaseInterface(TUsbHandle handle, int number) override
    {
        return libusb_release_interface(static_cast<libusb_device_handle*>(handle), number);
    }
    int ResetDevice(TUsbHandle handle) override
    {
        return libusb_reset_device(static_cast<libusb_device_handle*>(handle));
    }
    int BulkTransfer(TUsbHandle handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                     unsigned timeoutMs) override
    {
        // Gives 0 bytes for a transfer that fails before libusb writes the count.
        transferred = 0;
        return libusb_bulk_transfer(static_cast<libusb_device_handle*>(handle), endpoint, data, length,
                                    &transferred, timeoutMs);
    }
    int GetStringDescriptorAscii(TUsbHandle handle, uint8_t index, uint8_t* data, int length) override
    {
        return libusb_get_string_descriptor_ascii(static_cast<libusb_device_handle*>(handle), index, data, length);
    }

private:
    static int LIBUSB_CALL HotplugEvent(libusb_context*, libusb_device*, libusb_hotplug_event, void* user)
    {
        auto* self = static_cast<TSystemUsbLibrary*>(user);
        // Called from the event thread inside libusb; the watchers only post.
        std::vector<std::function<void()>> calls;
        {
            // The callbacks are copied under the lock and called after it is released, so a
            // watcher may use the watch functions' lock without blocking on this thread.
            std::lock_guard<std::mutex> guard(self->FWatchLock);
            for (const auto& w : self->FWatches)
                calls.push_back(w.second.Changed);
        }
        for (const auto& call : calls)
            call();
        return 0;  // stay registered
    }

    struct TWatch {
        libusb_hotplug_callback_handle Handle = 0;
        std::function<void()> Changed;
    };
    // Null means not initialised or already closed; the methods that need the context test it
    // first.
    libusb_context* FContext = nullptr;
    // Guards FWatches, FLastWatch and FEvents. FStopEvents is atomic because the event thread
    // reads it without this lock.
    std::mutex FWatchLock;
    std::map<int, TWatch> FWatches;
    int FLastWatch = 0;
    std::thread FEvents;
    std::atomic<bool> FStopEvents{false};
};

struct TUsbLibraryOwner {
    std::mutex lock;
    std::shared_ptr<TUsbLibrary> library;
};

TUsbLibraryOwner& owner()
{
    // Built on the first call, so it is ready even for static objects of other source files that
    // ask for the library during start-up.
    static TUsbLibraryOwner o;
    return o;
}

// Setting null empties the owner; the next UsbLibraryPtr then creates a fresh system library.
const GlobalsRegistrar usbLibraryReset("link", [] { SetUsbLibrary(nullptr); });

}  // namespace

std::shared_ptr<TUsbLibrary> UsbLibraryPtr()
{
    TUsbLibraryOwner& o = owner();
    // Held across creation and Init, so two threads asking first get the same, already initialised
    // object.
    std::lock_guard<std::mutex> guard(o.lock);
    if (!o.library) {
        o.library = std::make_shared<TSystemUsbLibrary>();
        // Without a usable USB system the list is simply empty.
        o.library->Init();
    }
    return o.library;
}

TUsbLibrary& UsbLibrary()
{
    // The reference stays valid because the owner still holds the library, but only until
    // SetUsbLibrary replaces it. Objects that keep the library, such as TUsbDevice and
    // TUsbDeviceList, hold UsbLibraryPtr instead.
    return *UsbLibraryPtr();
}

void SetUsbLibrary(std::shared_ptr<TUsbLibrary> library)
{
    TUsbLibraryOwner& o = owner();
    std::lock_guard<std::mutex> guard(o.lock);
    // Initialised before it is stored, so no caller can fetch it too early.
    if (library)
        library->Init();
    // The former library lives on while a device or list still shares it.
    o.library = std::move(library);
}

TUsbDeviceList::TUsbDeviceList() : FLibrary(UsbLibraryPtr())
{
    if (FLibrary->GetDeviceList(FDevices) < 0)
        FDevices.clear();
}

TUsbDeviceList::~TUsbDeviceList()
{
    // Uses the library that produced the references, even if another has been set since.
    FLibrary->FreeDeviceList(FDevices);
}

QString UsbErrorText(int code)
{
    return QString::number(code) + QStringLiteral(" (") + QString::fromLatin1(libusb_strerror(code)) +
           QLatin1Char(')');
}

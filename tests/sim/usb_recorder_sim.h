#pragma once
// A simulated USB bus in place of the system's libusb. Each plugged device
// is a USB recorder whose byte and block endpoints lead to a RecorderSim's
// pseudo-terminal, so the recorder's side of every command is the same one
// the serial tests meet. Devices can be plugged, unplugged and made to fail
// opening (no permission) or to describe themselves wrongly.
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "link/usb_library.h"

namespace recsim {

class RecorderSim;

struct SimUsbDeviceSpec {
    std::optional<QString> product = QStringLiteral("Pellune CTD");  // none: the string cannot be read
    uint16_t idVendor = 0x04D8;
    uint16_t idProduct = 0xF647;
    uint16_t bcdDevice = 42;  // the recorder's serial number
    int openError = 0;        // e.g. UsbErrorAccess: opening is refused
    // Bulk endpoints of the first interface: byte channel, then block channel.
    std::vector<TUsbEndpoint> endpoints = {
        {0x81, UsbTransferTypeBulk, 8}, {0x01, UsbTransferTypeBulk, 8},
        {0x82, UsbTransferTypeBulk, 64}, {0x02, UsbTransferTypeBulk, 64}};
    bool noInterface = false;
    RecorderSim* recorder = nullptr;  // the recorder behind the endpoints
};

class SimUsbLibrary final : public TUsbLibrary {
public:
    SimUsbLibrary();
    ~SimUsbLibrary() override;

    // Plugs a device in; returns its number for unplug.
    int plug(const SimUsbDeviceSpec& spec);
    // Pulls a device out: it leaves the list, transfers in progress end
    // with "no device".
    void unplug(int number);
    // Bulk transfers made so far, and handles open now.
    int transferCount() const { return transfers_; }
    int openHandles() const;

    int Init() override { return 0; }
    void Exit() override {}
    int GetDeviceList(std::vector<TUsbDeviceRef>& devices) override;
    void FreeDeviceList(std::vector<TUsbDeviceRef>& devices) override { devices.clear(); }
    int GetDeviceDescriptor(TUsbDeviceRef device, TUsbDeviceDescriptor& descriptor) override;
    int Open(TUsbDeviceRef device, TUsbHandle& handle) override;
    void Close(TUsbHandle handle) override;
    int GetConfiguration(TUsbHandle handle, int& value) override;
    int GetConfigDescriptor(TUsbDeviceRef device, int index, TUsbConfigDescriptor& config) override;
    int ClaimInterface(TUsbHandle handle, int number) override;
    int ReleaseInterface(TUsbHandle handle, int number) override;
    int ResetDevice(TUsbHandle handle) override;
    int BulkTransfer(TUsbHandle handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                     unsigned timeoutMs) override;
    int GetStringDescriptorAscii(TUsbHandle handle, uint8_t index, uint8_t* data, int length) override;
    // Plugging and unplugging tell the watchers at once, unless the bus is
    // made one without hot-plug.
    int WatchDevices(std::function<void()> AChanged) override;
    void StopWatching(int watch) override;
    bool hotplug = true;

private:
    struct Device;
    struct Handle;
    Device* device(TUsbDeviceRef ref) const;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Device>> devices_;  // kept until the library goes
    std::vector<std::unique_ptr<Handle>> handles_;
    std::atomic<int> transfers_{0};
    std::map<int, std::function<void()>> watches_;
    int lastWatch_ = 0;
    void notify();
};

}  // namespace recsim

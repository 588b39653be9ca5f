#pragma once
#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "link/communication_device.h"
#include "link/usb_library.h"

// The USB link of the stationary recorders: one device class with a fixed
// vendor and product id and two pairs of bulk endpoints, a byte channel
// (packet size 1 or 8) and a block channel (packet size 64).
constexpr uint16_t UsbVendorId = 0x04D8;
constexpr uint16_t UsbProductId = 0xF647;
constexpr int UsbReadTimeout = 100;   // ms
// A read gives up when no byte has come for this long.
constexpr int UsbReadIdleLimitMs = 3000;
constexpr int UsbWriteTimeout = 100;  // ms
constexpr int UsbClearTimeout = 10;   // ms

// A failure to open a USB recorder; Code is the library's error code when
// one caused it (UsbErrorAccess: the user may not open the device).
class TUsbDeviceError : public std::runtime_error {
public:
    TUsbDeviceError(const QString& AText, int ACode = 0);
    int Code;
};

// A USB recorder as a byte link. Creating it opens the device and claims its
// interface; it is released and closed with the object. Transfers never
// throw: a write returns 0 and a read returns what arrived when the device
// fails or is gone.
class TUsbDevice final : public ICommunicationDevice {
public:
    // Throws TUsbDeviceError.
    explicit TUsbDevice(TUsbDeviceRef ADevice);
    ~TUsbDevice() override;
    TUsbDevice(const TUsbDevice&) = delete;
    TUsbDevice& operator=(const TUsbDevice&) = delete;

    int Write(const uint8_t* data, int count) override;
    // A 259-byte read is a flash block (256 bytes, flag, CRC) by one block
    // read; any other length is read byte by byte until 3 s pass without one.
    int Read(uint8_t* data, int length) override;
    void ResetDevice() override;
    int ClearBuffer() override;
    // One block read of a 256-byte packet; other lengths read nothing.
    int ReadByte(uint8_t* data, int length) override;

    // The device went away (unplugged) during a transfer.
    bool Gone() const { return FGone; }

private:
    int Bulk(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs);
    int Drain(uint8_t endpoint, int unit);

    std::mutex FCritical;
    std::shared_ptr<TUsbLibrary> FLibrary;
    TUsbHandle FDeviceHandle = nullptr;
    bool FInterfaceClaimed = false;
    int FInterfaceId = 0;
    uint8_t FEndpointInput_1b = 0;
    uint8_t FEndpointOutput_1b = 0;
    uint8_t FEndpointInput_64b = 0;
    uint8_t FEndpointOutput_64b = 0;
    bool FGone = false;
};

std::shared_ptr<ICommunicationDevice> CreateUsbDevice(TUsbDeviceRef ADevice);

// The list entry's name and serial prefix of a USB recorder, from its product
// string (none: the string could not be read).
struct TUsbRecorderKind {
    int Kind = 0;  // 0 TD, 1 Tilt, 2 CTD, 3 Compass, 4 Roder
    QString ListName;
    QString TileName;
    QString Prefix;
};
TUsbRecorderKind UsbRecorderKind(const std::optional<QString>& AProduct);
// "Pellune CTD  A0042": the entry of the "Select USB device" list.
QString UsbDeviceListEntry(const std::optional<QString>& AProduct, uint16_t ASerial);

// One matching device of a list: its product string (none when the device
// could not be opened or the string read) and serial (bcdDevice).
struct TUsbRecorderInfo {
    TUsbDeviceRef Device = nullptr;
    std::optional<QString> Product;
    uint16_t Serial = 0;
};
// The devices of AList with the vendor and product id whose device
// descriptor can be read, in list order.
std::vector<TUsbRecorderInfo> ListUsbRecorders(const TUsbDeviceList& AList, uint16_t AVendorId = UsbVendorId,
                                               uint16_t AProductId = UsbProductId);

// The matching devices plugged in now, by device and serial (sorted),
// read from their descriptors without opening them: what tells whether a
// recorder came or went.
using TUsbRecorderIdentities = std::vector<std::pair<TUsbDeviceRef, uint16_t>>;
TUsbRecorderIdentities UsbRecorderIdentities(uint16_t AVendorId = UsbVendorId, uint16_t AProductId = UsbProductId);

// The words for a USB recorder that cannot be opened, with what a Linux user
// can do about it when the system refused access.
QString UsbOpenFailureText(const TUsbDeviceError& AError);

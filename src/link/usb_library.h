#pragma once
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The few USB library calls the program makes, behind one small interface:
// the system's libusb in the program, a simulated USB recorder in tests.
// Return codes follow libusb (0 or a count on success, a negative
// LIBUSB_ERROR_* code on failure); no call blocks longer than its time-out.
//
// Devices and handles are opaque. A device stays valid while the list that
// produced it lives; an open handle keeps its device by itself.
using TUsbDeviceRef = void*;
using TUsbHandle = void*;

// Error codes the program tells apart (the values of libusb).
constexpr int UsbErrorIo = -1;
constexpr int UsbErrorAccess = -3;
constexpr int UsbErrorNoDevice = -4;
constexpr int UsbErrorNotFound = -5;
constexpr int UsbErrorTimeout = -7;

struct TUsbDeviceDescriptor {
    uint16_t idVendor = 0;
    uint16_t idProduct = 0;
    uint16_t bcdDevice = 0;
};

// Endpoint attributes and address bits as the USB standard gives them.
constexpr uint8_t UsbEndpointDirIn = 0x80;
constexpr uint8_t UsbTransferTypeMask = 0x03;
constexpr uint8_t UsbTransferTypeBulk = 0x02;

struct TUsbEndpoint {
    uint8_t address = 0;     // bit 7 set: IN
    uint8_t attributes = 0;  // bits 0-1: transfer type
    uint16_t maxPacketSize = 0;
};

// An interface as its first alternate setting describes it.
struct TUsbInterface {
    int number = 0;
    std::vector<TUsbEndpoint> endpoints;
};

struct TUsbConfigDescriptor {
    std::vector<TUsbInterface> interfaces;
};

class TUsbLibrary {
public:
    virtual ~TUsbLibrary() = default;

    virtual int Init() = 0;
    virtual void Exit() = 0;
    // Every device on the system; each stays valid until FreeDeviceList.
    virtual int GetDeviceList(std::vector<TUsbDeviceRef>& devices) = 0;
    virtual void FreeDeviceList(std::vector<TUsbDeviceRef>& devices) = 0;
    virtual int GetDeviceDescriptor(TUsbDeviceRef device, TUsbDeviceDescriptor& descriptor) = 0;
    virtual int Open(TUsbDeviceRef device, TUsbHandle& handle) = 0;
    virtual void Close(TUsbHandle handle) = 0;
    virtual int GetConfiguration(TUsbHandle handle, int& value) = 0;
    virtual int GetConfigDescriptor(TUsbDeviceRef device, int index, TUsbConfigDescriptor& config) = 0;
    virtual int ClaimInterface(TUsbHandle handle, int number) = 0;
    virtual int ReleaseInterface(TUsbHandle handle, int number) = 0;
    virtual int ResetDevice(TUsbHandle handle) = 0;
    // One bulk transfer; transferred holds the bytes moved also on a time-out.
    virtual int BulkTransfer(TUsbHandle handle, uint8_t endpoint, uint8_t* data, int length, int& transferred,
                             unsigned timeoutMs) = 0;
    // A string descriptor as ASCII; the number of characters or an error.
    virtual int GetStringDescriptorAscii(TUsbHandle handle, uint8_t index, uint8_t* data, int length) = 0;

    // Hot-plug: AChanged is called (on a thread of the library) whenever a
    // device is plugged in or pulled out. Returns a watch number, or 0 when
    // the system cannot tell: the caller then looks now and then.
    virtual int WatchDevices(std::function<void()> AChanged) = 0;
    // Ends a watch; no call of its AChanged follows.
    virtual void StopWatching(int watch) = 0;
};

// The library in use: the system's libusb unless SetUsbLibrary gave another.
// Init is called once, on first use.
TUsbLibrary& UsbLibrary();
std::shared_ptr<TUsbLibrary> UsbLibraryPtr();
// Puts a library in place of the current one (null: the system's libusb
// again). Only while no USB device is open.
void SetUsbLibrary(std::shared_ptr<TUsbLibrary> library);

// The device list of one moment, freed with the object.
class TUsbDeviceList {
public:
    TUsbDeviceList();
    ~TUsbDeviceList();
    TUsbDeviceList(const TUsbDeviceList&) = delete;
    TUsbDeviceList& operator=(const TUsbDeviceList&) = delete;
    const std::vector<TUsbDeviceRef>& Devices() const { return FDevices; }

private:
    std::shared_ptr<TUsbLibrary> FLibrary;
    std::vector<TUsbDeviceRef> FDevices;
};

// A text for a libusb error code, e.g. "-3 (access denied)".
QString UsbErrorText(int code);

/*
 * Finds, names and opens USB recorders and moves bytes over their bulk endpoints, all through
 * TUsbLibrary. The TUsbDevice constructor picks the endpoints and claims the interface; after that
 * each public transfer, reset or clear holds FCritical for its whole run. Input goes through Bulk,
 * which sets FGone once the library reports the device missing, and from then on no transfer
 * reaches the library. ListUsbRecorders opens each matching device for its product string, while
 * UsbRecorderIdentities reads descriptors only.
 */
#include "link/usb_device.h"

#include <QFile>
#include <algorithm>

#include "foundation/event_log.h"
#include "link/connection.h"

TUsbDeviceError::TUsbDeviceError(const QString& AText, int ACode)
    : std::runtime_error(AText.toStdString()), Code(ACode)
{
}

// FLibrary is a shared pointer, so the library that opened the handle lives at least until the
// destructor has closed it.
TUsbDevice::TUsbDevice(TUsbDeviceRef ADevice) : FLibrary(UsbLibraryPtr())
{
    if (!ADevice)
        throw TUsbDeviceError(QStringLiteral("USB device not found"));
    TUsbLibrary& lib = *FLibrary;
    int rc = lib.Open(ADevice, FDeviceHandle);
    if (rc != 0 || !FDeviceHandle) {
        FDeviceHandle = nullptr;
        throw TUsbDeviceError(QStringLiteral("Unable to open USB device: ") + QString::number(rc), rc);
    }
    // From here a failure closes the handle again.
    try {
        int value = 0;
        if (lib.GetConfiguration(FDeviceHandle, value) != 0)
            throw TUsbDeviceError(QStringLiteral("Unable to get USB configuration ID"));
        TUsbConfigDescriptor config;
        // GetConfiguration gives the configuration's value, but the descriptor is asked for by
        // zero-based index: value 1 reads index 0. An unconfigured device reports 0, and the
        // resulting index -1 is refused by the system library, so the constructor throws.
        if (lib.GetConfigDescriptor(ADevice, value - 1, config) != 0)
            throw TUsbDeviceError(QStringLiteral("Unable to get USB configuration descriptor"));
        if (config.interfaces.empty())
            throw TUsbDeviceError(QStringLiteral("No USB interface available"));
        const TUsbInterface& itf = config.interfaces.front();
        FInterfaceId = itf.number;
        for (const TUsbEndpoint& e : itf.endpoints) {
            if ((e.attributes & UsbTransferTypeMask) != UsbTransferTypeBulk)
                continue;
            const bool in = (e.address & UsbEndpointDirIn) != 0;
            // The packet size selects the channel and the address bit the direction: a bulk
            // endpoint 0x82 with size 64 becomes FEndpointInput_64b, 0x01 with size 8 becomes
            // FEndpointOutput_1b. If two endpoints fit the same field, the later one stays.
            if (e.maxPacketSize == 1 || e.maxPacketSize == 8)
                (in ? FEndpointInput_1b : FEndpointOutput_1b) = e.address;
            else if (e.maxPacketSize == 64)
                (in ? FEndpointInput_64b : FEndpointOutput_64b) = e.address;
        }
        // Only the byte channel is required. A missing block endpoint stays 0, and Bulk and Drain
        // answer 0 for it.
        if (FEndpointInput_1b == 0 || FEndpointOutput_1b == 0)
            throw TUsbDeviceError(QStringLiteral("Unable to find endpoints"));
        if (lib.ClaimInterface(FDeviceHandle, FInterfaceId) != 0)
            throw TUsbDeviceError(QStringLiteral("Unable to claim USB interface"));
        FInterfaceClaimed = true;
    } catch (...) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        // Claiming is the last step that can fail, so there is no interface to release.
        lib.Close(FDeviceHandle);
        FDeviceHandle = nullptr;
        throw;
    }
}

TUsbDevice::~TUsbDevice()
{
    if (FInterfaceClaimed)
        FLibrary->ReleaseInterface(FDeviceHandle, FInterfaceId);
    FLibrary->Close(FDeviceHandle);
}

// The caller must hold FCritical. Errors show only as a smaller count: bytes that arrived before a
// time-out are still returned.
int TUsbDevice::Bulk(uint8_t endpoint, uint8_t* data, int length, unsigned timeoutMs)
{
    if (FGone || endpoint == 0 || length <= 0)
        return 0;
    int transferred = 0;
    const int rc = FLibrary->BulkTransfer(FDeviceHandle, endpoint, data, length, transferred, timeoutMs);
    if (rc == UsbErrorNoDevice && !FGone) {
        FGone = true;
        EventLog::RegisterEvent(QStringLiteral("USB recorder removed during a transfer"));
    }
    // Callers add the result to offsets and totals, so it must stay within 0 to length.
    transferred = std::clamp(transferred, 0, length);
    if (transferred > 0 && EventLog::DebugEnabled())
        EventLog::LogHex(QStringLiteral("USB in"), QByteArray(reinterpret_cast<const char*>(data), transferred));
    return transferred;
}

int TUsbDevice::Write(const uint8_t* data, int count)
{
    std::lock_guard<std::mutex> guard(FCritical);
    if (FGone || count <= 0)
        return 0;
    // BulkTransfer takes a non-const buffer for both directions, hence the copy.
    std::vector<uint8_t> copy(data, data + count);
    int transferred = 0;
    const int rc = FLibrary->BulkTransfer(FDeviceHandle, FEndpointOutput_1b, copy.data(), count, transferred,
                                          UsbWriteTimeout);
    if (rc == UsbErrorNoDevice)
        FGone = true;
    if (EventLog::DebugEnabled())
        EventLog::LogHex(QStringLiteral("USB out"), QByteArray(reinterpret_cast<const char*>(data), count));
    // A partial write counts as none: 40 of 64 bytes sent before a time-out gives 0.
    return rc == 0 ? transferred : 0;
}

int TUsbDevice::Read(uint8_t* data, int length)
{
    std::lock_guard<std::mutex> guard(FCritical);
    if (length <= 0)
        return 0;
    if (length == 259) {
        // Only 256 bytes are requested from the block channel, so the last three stay 0; a full
        // block returns 256 + 3 = 259.
        std::fill_n(data, length, uint8_t{0});
        return Bulk(FEndpointInput_64b, data, 256, 4 * UsbReadTimeout) + 3;
    }
    int stored = 0;
    // Counts empty reads in a row; a byte sets it back to 0. With 3000 / 100 = 30 the 31st empty
    // read ends the loop, and the bytes stored so far are returned.
    int idle = 0;
    // A cancel ends the wait within one step, as it does on the serial port.
    while (stored < length && !FGone && !GlobalDelay().Signalled()) {
        if (Bulk(FEndpointInput_1b, data + stored, 1, UsbReadTimeout) == 1) {
            ++stored;
            idle = 0;
        } else if (++idle > UsbReadIdleLimitMs / UsbReadTimeout) {
            break;
        }
    }
    return stored;
}

void TUsbDevice::ResetDevice()
{
    std::lock_guard<std::mutex> guard(FCritical);
    if (FLibrary->ResetDevice(FDeviceHandle) != 0)
        throw TUsbDeviceError(QStringLiteral("Unable to reset USB device"));
}

// Reads and discards until a read brings nothing within UsbClearTimeout, and returns the bytes
// dropped. The caller must hold FCritical.
int TUsbDevice::Drain(uint8_t endpoint, int unit)
{
    if (endpoint == 0)
        return 0;
    int total = 0;
    // Whole packets per read: unit 64 gives 512 bytes, unit 1 gives 8, which fits byte channel
    // packets of size 1 and 8.
    std::vector<uint8_t> buffer(static_cast<size_t>(8 * unit));
    for (;;) {
        const int n = Bulk(endpoint, buffer.data(), 8 * unit, UsbClearTimeout);
        if (n <= 0)
            return total;
        total += n;
    }
}

int TUsbDevice::ClearBuffer()
{
    // std::mutex is not recursive, so the lock is taken here once and not in Drain or Bulk.
    std::lock_guard<std::mutex> guard(FCritical);
    return Drain(FEndpointInput_1b, 1) + Drain(FEndpointInput_64b, 64);
}

int TUsbDevice::ReadByte(uint8_t* data, int length)
{
    if (length != 256)
        return 0;
    std::lock_guard<std::mutex> guard(FCritical);
    return Bulk(FEndpointInput_64b, data, 256, 10 * UsbReadTimeout);
}

std::shared_ptr<ICommunicationDevice> CreateUsbDevice(TUsbDeviceRef ADevice)
{
    return std::make_shared<TUsbDevice>(ADevice);
}

TUsbRecorderKind UsbRecorderKind(const std::optional<QString>& AProduct)
{
    struct Row {
        const char* contains;
        const char* list;
        const char* tile;
        const char* prefix;
    };
    // The row index is the Kind number, so the order must match the list at TUsbRecorderKind.
    static const Row rows[] = {
        {"Pellune TD", "Pellune TD", "Pellune TD", "D"},
        {"Pellune Tilt", "Pellune Tilt", "Pellune Tilt", "SXL"},
        {"Pellune CTD", "Pellune CTD", "Pellune CTD", "A"},
        {"Pellune Compass", "Pellune compass", "Pellune Compass", "SCL"},
        {"Pellune Roder", "Pellune Roder USB", "Pellune Roder USB", "LTL"},
    };
    auto kind = [](int k) {
        const Row& r = rows[k];
        return TUsbRecorderKind{k, QString::fromLatin1(r.list), QString::fromLatin1(r.tile),
                                QString::fromLatin1(r.prefix)};
    };
    // An unread product string keeps Kind 0 and its tile name, but the list shows a neutral name
    // and prefix.
    if (!AProduct) {
        TUsbRecorderKind k = kind(0);
        k.ListName = QStringLiteral("Device");
        k.Prefix = QStringLiteral("xxx");
        return k;
    }
    // The match is case-sensitive and the first row wins. "Pellune CTD" does not hit row 0,
    // because "Pellune TD" is not part of it. The bound must grow with the table.
    for (int k = 0; k < 5; ++k)
        if (AProduct->contains(QLatin1String(rows[k].contains)))
            return kind(k);
    return kind(0);
}

QString UsbDeviceListEntry(const std::optional<QString>& AProduct, uint16_t ASerial)
{
    const TUsbRecorderKind k = UsbRecorderKind(AProduct);
    // Serial 7 of a Tilt gives "Pellune Tilt  SXL0007"; a serial above 9999 is shown with all its
    // digits.
    return k.ListName + QStringLiteral("  ") + k.Prefix + QStringLiteral("%1").arg(ASerial, 4, 10, QLatin1Char('0'));
}

std::vector<TUsbRecorderInfo> ListUsbRecorders(const TUsbDeviceList& AList, uint16_t AVendorId, uint16_t AProductId)
{
    TUsbLibrary& lib = UsbLibrary();
    std::vector<TUsbRecorderInfo> result;
    for (TUsbDeviceRef device : AList.Devices()) {
        TUsbDeviceDescriptor d;
        if (lib.GetDeviceDescriptor(device, d) != 0 || d.idVendor != AVendorId || d.idProduct != AProductId)
            continue;
        TUsbRecorderInfo info;
        // The reference is borrowed from AList, so the list must outlive the use of this entry.
        info.Device = device;
        info.Serial = d.bcdDevice;
        TUsbHandle handle = nullptr;
        // A device that cannot be opened stays in the result, just without Product.
        if (lib.Open(device, handle) == 0 && handle) {
            uint8_t text[24] = {};
            const int n = lib.GetStringDescriptorAscii(handle, 2, text, 23);
            if (n >= 0)
                info.Product = QString::fromLatin1(reinterpret_cast<const char*>(text), std::min(n, 23));
            lib.Close(handle);
        }
        result.push_back(std::move(info));
    }
    return result;
}

TUsbRecorderIdentities UsbRecorderIdentities(uint16_t AVendorId, uint16_t AProductId)
{
    TUsbDeviceList list;
    TUsbRecorderIdentities ids;
    for (TUsbDeviceRef device : list.Devices()) {
        TUsbDeviceDescriptor d;
        if (UsbLibrary().GetDeviceDescriptor(device, d) == 0 && d.idVendor == AVendorId && d.idProduct == AProductId)
            ids.emplace_back(device, d.bcdDevice);
    }
    // Sorting makes two snapshots comparable whatever order the system lists the devices in. The
    // list is freed on return, so the references serve for comparison only.
    std::sort(ids.begin(), ids.end());
    return ids;
}

QString UsbOpenFailureText(const TUsbDeviceError& AError)
{
    QString text = QString::fromStdString(AError.what());
    // The rule text spells out the values of UsbVendorId and UsbProductId by hand; change them
    // together.
    if (AError.Code == UsbErrorAccess)
        text += QStringLiteral(
            "\rThis user may not open the USB recorder. Add a udev rule for it, for example a file "
            "/etc/udev/rules.d/70-orbanel.rules with the line\r"
            "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"04d8\", ATTR{idProduct}==\"f647\", MODE=\"0660\", "
            "TAG+=\"uaccess\"\r"
            "then run \"sudo udevadm control --reload-rules\" and plug the recorder in again.");
    return text;
}

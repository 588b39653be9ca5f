#pragma once
#include <memory>
#include <vector>

#include "foundation/ui/master_form.h"
#include "link/usb_device.h"

class QListWidget;
class QPushButton;
class QTimer;

// "Select USB device": the USB recorders plugged in now, one line each
// ("Pellune CTD  A0042"); the list follows recorders coming and going while
// the dialog is open.
class TListUsbDevicesForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TListUsbDevicesForm(QWidget* parent = nullptr);
    ~TListUsbDevicesForm() override;

    // Lets the user pick a device and opens it; none on Cancel or without a
    // device. A device that cannot be opened throws TUsbDeviceError.
    static std::shared_ptr<ICommunicationDevice> Execute(uint16_t AVendorID, uint16_t AProductID,
                                                         QWidget* parent = nullptr);
    std::shared_ptr<ICommunicationDevice> SelectDevice(uint16_t AVendorID, uint16_t AProductID);
    void FillDeviceList();

    // How often the list looks for recorders plugged in or pulled out where
    // the system offers no hot-plug.
    static constexpr int RefreshIntervalMs = 1000;

    QListWidget* ListBox1 = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    void RefreshIfChanged();

    uint16_t FVendorID = UsbVendorId;
    uint16_t FProductID = UsbProductId;
    std::unique_ptr<TUsbDeviceList> FDeviceListHandle;
    std::vector<TUsbRecorderInfo> FDeviceList;
    QTimer* FRefresh = nullptr;
    std::shared_ptr<TUsbLibrary> FWatchLibrary;
    int FWatch = 0;
};

// Lets the user pick a USB recorder and attaches it to the connection
// object (an earlier device is released). Throws TUsbDeviceError when the
// chosen device cannot be opened.
void USB_ConnectPellune(QWidget* parent = nullptr);
// The same for the program's workflows: a device that cannot be opened is
// told in a message box. True when a device is attached afterwards.
bool UsbConnectPelluneWithMessage(QWidget* parent = nullptr);

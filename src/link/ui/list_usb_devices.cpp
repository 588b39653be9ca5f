/*
 * Offers the attached USB recorders in a modal list and opens the chosen one. SelectDevice stores
 * the ids, fills the list, starts a hot-plug watch or a polling timer, runs the dialog and turns
 * the current row into a device. List rows and FDeviceList share their indexes, so FillDeviceList
 * rebuilds both together. The free functions below hand the opened device to the connection
 * object.
 */
#include "link/ui/list_usb_devices.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/message_box.h"
#include "link/connection.h"

TListUsbDevicesForm::TListUsbDevicesForm(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("ListUsbDevicesForm"));
    setWindowTitle(QStringLiteral("Select USB device"));
    auto* lay = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    lay->addWidget(ListBox1);
    auto* buttons = new QDialogButtonBox(this);
    OkBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    CancelBtn = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ListBox1->currentItem())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Clearing the list reports row -1, which greys OK until an entry is current again.
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) { OkBtn->setEnabled(row >= 0); });
    // A double click or Enter on an entry acts as OK.
    connect(ListBox1, &QListWidget::itemActivated, this, [this] {
        if (ListBox1->currentItem())
            accept();
    });
    OkBtn->setEnabled(false);
    FRefresh = new QTimer(this);
    connect(FRefresh, &QTimer::timeout, this, [this] { RefreshIfChanged(); });
}

TListUsbDevicesForm::~TListUsbDevicesForm() = default;

void TListUsbDevicesForm::FillDeviceList()
{
    ListBox1->clear();
    // The entries go before the handle they were read from is replaced, so none of them outlives
    // its TUsbDeviceList.
    FDeviceList.clear();
    FDeviceListHandle = std::make_unique<TUsbDeviceList>();
    FDeviceList = ListUsbRecorders(*FDeviceListHandle, FVendorID, FProductID);
    for (const TUsbRecorderInfo& info : FDeviceList)
        ListBox1->addItem(UsbDeviceListEntry(info.Product, info.Serial));
    // A rebuilt list starts again at its first entry; an empty one keeps row -1 and OK stays
    // disabled.
    if (ListBox1->count() > 0)
        ListBox1->setCurrentRow(0);
    OkBtn->setEnabled(ListBox1->currentRow() >= 0);
}

void TListUsbDevicesForm::RefreshIfChanged()
{
    // The list (and the user's choice) is built again only when a recorder
    // came or went.
    TUsbRecorderIdentities shown;
    for (const TUsbRecorderInfo& i : FDeviceList)
        shown.emplace_back(i.Device, i.Serial);
    // Vectors compare position by position, so the pairs need a fixed order. Sorting this copy
    // leaves the rows as displayed.
    std::sort(shown.begin(), shown.end());
    if (UsbRecorderIdentities(FVendorID, FProductID) != shown)
        FillDeviceList();
}

std::shared_ptr<ICommunicationDevice> TListUsbDevicesForm::SelectDevice(uint16_t AVendorID, uint16_t AProductID)
{
    FVendorID = AVendorID;
    FProductID = AProductID;
    FillDeviceList();
    FWatchLibrary = UsbLibraryPtr();
    // The callback just posts the refresh, so the widgets are touched on the form's own thread.
    FWatch = FWatchLibrary->WatchDevices(
        [this] { QMetaObject::invokeMethod(this, [this] { RefreshIfChanged(); }, Qt::QueuedConnection); });
    // 0 means that no watch could be set up; the timer then polls instead.
    if (!FWatch)
        FRefresh->start(RefreshIntervalMs);
    const bool ok = ShowModal() == QDialog::Accepted;
    FRefresh->stop();
    // The callback captures this form, so the watch has to end before the form goes.
    if (FWatch)
        FWatchLibrary->StopWatching(FWatch);
    FWatch = 0;
    const int row = ListBox1->currentRow();
    // Cancel, no current row (-1) and a row past the entries all yield no device.
    if (!ok || row < 0 || row >= static_cast<int>(FDeviceList.size()))
        return nullptr;
    return CreateUsbDevice(FDeviceList[static_cast<size_t>(row)].Device);
}

std::shared_ptr<ICommunicationDevice> TListUsbDevicesForm::Execute(uint16_t AVendorID, uint16_t AProductID,
                                                                   QWidget* parent)
{
    TListUsbDevicesForm form(parent);
    return form.SelectDevice(AVendorID, AProductID);
}

void USB_ConnectPellune(QWidget* parent)
{
    // The device in use is let go first: the same recorder may be picked again.
    Form2().USB_DisconnectPellune();
    if (auto device = TListUsbDevicesForm::Execute(UsbVendorId, UsbProductId, parent))
        Form2().AttachDevice(std::move(device));
}

bool UsbConnectPelluneWithMessage(QWidget* parent)
{
    try {
        USB_ConnectPellune(parent);
    } catch (const TUsbDeviceError& e) {
        ThreadSafeMessageBox(QStringLiteral("USB device"), UsbOpenFailureText(e), MB_OK | MB_ICONERROR);
    }
    // Asked of the connection itself, so a cancelled choice and a failed open are both covered.
    return Form2().UsbActive();
}

/*
 * Lets the user pick a recorder on a serial port or USB, connects to it and offers what can be
 * done with it. Tiles on the Connect page listen on the ports; UseSelectedDevice hands the chosen
 * one to the link, frees the tiles and connects, after which the recorder page calls the hooks in
 * ConnectionWizardActions. RecorderConnected() decides which page is shown and is cleared when a
 * job fails. The tiles must release their ports before the link opens one, which sets the order in
 * UseSelectedDevice, reject and Execute. Two small dialogs ask for the start time and the interval
 * mode.
 */
#include "link/ui/connection_wizard.h"

#include <QDateTimeEdit>
#include <algorithm>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/program_end.h"
#include "foundation/recorder_state.h"
#include "foundation/utc.h"
#include "foundation/windows_utils.h"
#include "link/com_scanner.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/connection_wizard_rules.h"
#include "link/memory_pointer.h"
#include "link/serial_transport.h"
#include "link/usb_device.h"
#include "foundation/message_box.h"

namespace {

// Returned by reference so that the form can set the pointer when it is built and clear it when it
// goes.
TForm1*& currentWizard()
{
    static TForm1* form = nullptr;
    return form;
}

// Texts of the system use "\r" between lines; a label wants "\n".
QString LabelText(QString text)
{
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

const char* const GreenStyle = "background-color: green; color: white;";
const char* const MaroonStyle = "background-color: maroon; color: white;";

}  // namespace

// One set of hooks for the whole program. A hook may be empty, so test it before the call; the
// wizard mostly treats a missing one like one that returned false.
TConnectionWizardActions& ConnectionWizardActions()
{
    static TConnectionWizardActions actions;
    return actions;
}

// The list is flat, a port name followed by its device text, and AddComPorts relies on that
// pairing. A ComPorts hook replaces the system's list entirely.
QStringList SystemSerialPorts()
{
    return ConnectionWizardActions().ComPorts ? ConnectionWizardActions().ComPorts() : TWindowsUtils::GetComPorts();
}

// Assigning a fresh object drops the hooks set so far and brings the default values back.
static const GlobalsRegistrar connectionWizardReset("link_ui",
                                                    [] { ConnectionWizardActions() = TConnectionWizardActions(); });

// --- Tiles ---------------------------------------------------------------------------

TWizSimpleDevice::TWizSimpleDevice(QWidget* AOwner) : QFrame(AOwner)
{
    setFrameShape(QFrame::Box);
    setLineWidth(2);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(Label1);
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setMinimumSize(120, 48);
    auto* panel = new QVBoxLayout(Panel1);
    TypeLbl = new QLabel(Panel1);
    TypeLbl->setObjectName(QStringLiteral("TypeLbl"));
    SerialLbl = new QLabel(Panel1);
    SerialLbl->setObjectName(QStringLiteral("SerialLbl"));
    panel->addWidget(TypeLbl);
    panel->addWidget(SerialLbl);
    // Hidden until a recorder is known: Refresh shows them on a serial tile, the constructor on a
    // USB tile.
    TypeLbl->hide();
    SerialLbl->hide();
    layout->addWidget(Panel1);
    SetPanelGreen(false);
    SetSelected(false);
}

// The derived tiles first prepare the link and call this last, so the hook hears of a choice only
// when the device is ready to be used.
void TWizSimpleDevice::UseDevice()
{
    if (ConnectionWizardActions().SetWizardDeviceChosen)
        ConnectionWizardActions().SetWizardDeviceChosen(true);
}

// OnSelect runs only when the tile goes from unselected to selected. DeviceSelected clears the
// former tile through this same method, and that call must not report back. Both styles have a 2
// px border, so the contents do not shift when the frame appears.
void TWizSimpleDevice::SetSelected(bool AValue)
{
    const bool becomes = AValue && !FSelected;
    FSelected = AValue;
    // The selection frame.
    setStyleSheet(AValue ? QStringLiteral("TWizSimpleDevice { border: 2px solid navy; }")
                         : QStringLiteral("TWizSimpleDevice { border: 2px solid transparent; }"));
    if (becomes && OnSelect)
        OnSelect(this);
}

void TWizSimpleDevice::SetPanelGreen(bool AGreen)
{
    Panel1->setStyleSheet(QString::fromLatin1(AGreen ? GreenStyle : MaroonStyle));
    Panel1->setProperty("green", AGreen);
}

void TWizSimpleDevice::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        SetSelected(true);
    QFrame::mousePressEvent(event);
}

void TWizSimpleDevice::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Selecting first makes this tile the wizard's FSelected, which UseSelectedDevice will look
    // up. The queued call is posted to the parent and not to the tile, because the tile is deleted
    // while that call runs.
    SetSelected(true);
    // Used after the click's own handling has ended: the tile goes away.
    if (OnUse)
        QMetaObject::invokeMethod(parentWidget() ? parentWidget() : this, OnUse, Qt::QueuedConnection);
    QFrame::mouseDoubleClickEvent(event);
}

TWizSimpleDeviceCOM::TWizSimpleDeviceCOM(QWidget* AOwner, const QString& APort, bool AUsbConnector)
    : TWizSimpleDevice(AOwner), FPort(APort)
{
    setObjectName(QStringLiteral("ComTile_") + APort);
    // The scanner works on this port object by reference, so the port is created first and must
    // outlive it.
    FComport = TComScanner::CreateCom2(APort);
    FScanner = std::make_unique<TComScanner>(*FComport, TComScanner::ScanBaudRates(BaudTrimOn(), TrimmedBaud()));
    Label1->setText(AUsbConnector ? APort + QStringLiteral(" (USB)") : APort);
}

TWizSimpleDeviceCOM::~TWizSimpleDeviceCOM()
{
    // The scanner stops first, then its port closes: the link may open the
    // same port next.
    FScanner.reset();
    FComport.reset();
}

// Called on each tick of the wizard's timer; it copies the scanner's latest findings into the
// labels. The result tells whether the tile is green, which Timer1Timer needs for the status line.
bool TWizSimpleDeviceCOM::Refresh()
{
    const TComTileView v = ComTileView(FScanner->Status(), FScanner->LoggerTypeNr(), FScanner->LoggerSerialNr());
    SetPanelGreen(v.Green);
    TypeLbl->setVisible(v.TypeVisible);
    TypeLbl->setText(v.TypeText);
    SerialLbl->setVisible(v.Green);
    SerialLbl->setText(v.SerialText);
    return v.Green;
}

void TWizSimpleDeviceCOM::UseDevice()
{
    // Port and rate go into the global settings, from which the link is opened later. This has to
    // happen while the tile lives, since its scanner holds the rate; if none was heard, BaudRate()
    // stays as it was.
    ComPortNumber() = ComPortSettingForPort(FPort);
    // The rate at which the scanner heard the recorder.
    if (FScanner->FoundBaudRate() > 0)
        BaudRate() = FScanner->FoundBaudRate();
    TWizSimpleDevice::UseDevice();
}

// Type and serial number are known from the USB list, so the tile is green from the start and
// needs no Refresh. DevicePointer belongs to the current listing and is replaced by AddUsbDevice
// after a new one.
TWizSimpleDeviceUSB::TWizSimpleDeviceUSB(QWidget* AOwner, const TUsbRecorderKind& AKind, TUsbDeviceRef ADevice,
                                         uint16_t ASerial)
    : TWizSimpleDevice(AOwner), Kind(AKind.Kind), DevicePointer(ADevice), Serial(ASerial)
{
    setObjectName(QStringLiteral("UsbTile_") + QString::number(ASerial));
    Label1->setText(QStringLiteral("USB"));
    TypeLbl->setText(AKind.TileName);
    SerialLbl->setText(AKind.Prefix + QString::number(ASerial));
    TypeLbl->show();
    SerialLbl->show();
    SetPanelGreen(true);
}

void TWizSimpleDeviceUSB::UseDevice()
{
    // On failure the base method is not reached, so the device is not reported as chosen.
    // UseSelectedDevice notices the failure by UsbActive() being false.
    try {
        Form2().AttachDevice(CreateUsbDevice(DevicePointer));
    } catch (const TUsbDeviceError& e) {
        ThreadSafeMessageBox(QStringLiteral("USB device"), UsbOpenFailureText(e), MB_OK | MB_ICONERROR);
        return;
    }
    TWizSimpleDevice::UseDevice();
}

// --- The wizard -------------------------------------------------------------------------

TForm1::TForm1(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("ConnectionWizard"));
    setWindowTitle(QStringLiteral("Connection Wizard"));
    resize(640, 460);
    auto* root = new QVBoxLayout(this);
    PageControl1 = new QStackedWidget(this);
    root->addWidget(PageControl1, 1);

    // Connect page.
    ConnectSht = new QWidget;
    ConnectSht->setObjectName(QStringLiteral("ConnectSht"));
    auto* connect = new QVBoxLayout(ConnectSht);
    ConnectStatusLbl = new QLabel(ConnectSht);
    ConnectStatusLbl->setObjectName(QStringLiteral("ConnectStatusLbl"));
    ConnectStatusLbl->setWordWrap(true);
    connect->addWidget(ConnectStatusLbl);
    auto* scroll = new QScrollArea(ConnectSht);
    scroll->setWidgetResizable(true);
    Devices = new QWidget;
    Devices->setObjectName(QStringLiteral("Devices"));
    FDevicesLayout = new QVBoxLayout(Devices);
    // The stretch stays the last item and pushes the tiles to the top. New tiles go in at count()
    // - 1: with three tiles and the stretch the count is 4, so the next tile gets index 3, just
    // before the stretch.
    FDevicesLayout->addStretch(1);
    scroll->setWidget(Devices);
    connect->addWidget(scroll, 1);
    PageControl1->addWidget(ConnectSht);

    // Recorder page.
    ActionsSht = new QWidget;
    ActionsSht->setObjectName(QStringLiteral("ActionsSht"));
    auto* actions = new QHBoxLayout(ActionsSht);
    auto* info = new QGridLayout;
    // The row moves on only with the last widget of a line. BatteryLbl takes row 2, column 0
    // without a step; BatteryBar takes row 2, column 1 and makes it 3.
    int row = 0;
    auto label = [this](const char* name) {
        auto* l = new QLabel(ActionsSht);
        l->setObjectName(QString::fromLatin1(name));
        l->setWordWrap(true);
        return l;
    };
    RecorderTypeLbl = label("RecorderTypeLbl");
    RecorderSerialLbl = label("RecorderSerialLbl");
    info->addWidget(RecorderTypeLbl, row++, 0, 1, 2);
    info->addWidget(RecorderSerialLbl, row++, 0, 1, 2);
    BatteryLbl = label("BatteryLbl");
    BatteryBar = new QProgressBar(ActionsSht);
    BatteryBar->setRange(0, 100);
    info->addWidget(BatteryLbl, row, 0);
    info->addWidget(BatteryBar, row++, 1);
    MemoryLbl = label("MemoryLbl");
    MemoryBar = new QProgressBar(ActionsSht);
    MemoryBar->setRange(0, 100);
    info->addWidget(MemoryLbl, row, 0);
    info->addWidget(MemoryBar, row++, 1);
    RecorderMode_Slumber = label("RecorderMode_Slumber");
    RecorderMode_Slumber->setText(QStringLiteral("Sleep mode"));
    RecorderMode_Measuring = label("RecorderMode_Measuring");
    RecorderMode_Measuring->setText(QStringLiteral("Measurement mode"));
    info->addWidget(RecorderMode_Slumber, row, 0);
    info->addWidget(RecorderMode_Measuring, row++, 1);
    StatusOkImg = label("StatusOkImg");
    StatusOkImg->setText(QStringLiteral("Status OK"));
    StatusErrorImg = label("StatusErrorImg");
    StatusErrorImg->setText(QStringLiteral("Status error"));
    StatusErrorImg->setStyleSheet(QStringLiteral("color: red;"));
    info->addWidget(StatusOkImg, row, 0);
    info->addWidget(StatusErrorImg, row++, 1);
    WarningLbl = label("WarningLbl");
    WarningLbl->setText(QStringLiteral("Warning"));
    WarningLbl->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    RecInPCmodeLbl = label("RecInPCmodeLbl");
    RecInPCmodeLbl->setText(QStringLiteral("The recorder has been REMOVED  from  measurement mode."));
    DisconLbl = label("DisconLbl");
    SleepLbl = label("SleepLbl");
    SleepLbl->setText(QStringLiteral("the recorder will go to sleep mode"));
    for (QLabel* l : {WarningLbl, RecInPCmodeLbl, DisconLbl, SleepLbl})
        info->addWidget(l, row++, 0, 1, 2);
    LogMemo = new QPlainTextEdit(ActionsSht);
    LogMemo->setObjectName(QStringLiteral("LogMemo"));
    LogMemo->setReadOnly(true);
    info->addWidget(LogMemo, row++, 0, 1, 2);
    actions->addLayout(info, 3);

    auto* buttons = new QVBoxLayout;
    auto button = [this, buttons](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), ActionsSht);
        b->setObjectName(QString::fromLatin1(name));
        // In a dialog an auto-default button can be triggered by Enter. These buttons act on the
        // recorder, so they need a deliberate click.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    DataBtn = button("DataBtn", "Retrieve recorder data");
    StartRecorder_Single = button("StartRecorder_Single", "Program and start recorder");
    StartRecorder_3Minutes = button("StartRecorder_3Minutes", "Restart recorder with the same sampling interval");
    DisconnectRecorder = button("DisconnectRecorder", "Disconnect recorder");
    buttons->addStretch(1);
    actions->addLayout(buttons, 2);
    PageControl1->addWidget(ActionsSht);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    NextBtn = new QPushButton(QStringLiteral("Next"), this);
    NextBtn->setObjectName(QStringLiteral("NextBtn"));
    // Next has nothing to work on until a tile is selected; DeviceSelected enables it.
    NextBtn->setEnabled(false);
    CloseBtn = new QPushButton(QStringLiteral("Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    bottom->addWidget(NextBtn);
    bottom->addWidget(CloseBtn);
    root->addLayout(bottom);

    Timer1 = new QTimer(this);
    Timer1->setInterval(100);
    // In place of the system's device-change notice: the USB list is looked
    // at now and then while the Connect page lists devices.
    FUsbRefresh = new QTimer(this);
    FUsbRefresh->setInterval(UsbRefreshMs);
    QObject::connect(FUsbRefresh, &QTimer::timeout, this, [this] { UsbRefreshTimer(); });
    QObject::connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    QObject::connect(NextBtn, &QPushButton::clicked, this, [this] { UseSelectedDevice(); });
    QObject::connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
    QObject::connect(DataBtn, &QPushButton::clicked, this, [this] { DataBtnClick(); });
    QObject::connect(StartRecorder_Single, &QPushButton::clicked, this, [this] { StartRecorder_SingleClick(); });
    QObject::connect(StartRecorder_3Minutes, &QPushButton::clicked, this, [this] { StartRecorder_3MinutesClick(); });
    QObject::connect(DisconnectRecorder, &QPushButton::clicked, this, [this] { DisconnectRecorderClick(); });

    StartRecorder_Single->setVisible(ApplicationType() != atMarivoxCP);
    // Must come after the buttons and timers are built: both pages touch the buttons, and the
    // Connect page also starts the timers.
    if (RecorderConnected())
        ShowRecorderPage();
    else
        ShowConnectPage();
    currentWizard() = this;
}

TForm1::~TForm1()
{
    // The timer and the USB watch both lead to code that walks the tile lists, so they end before
    // the tiles are deleted. All three steps may be repeated, as the wizard has often done them on
    // closing.
    Timer1->stop();
    StopUsbWatch();
    FreeAllDevices();
    // A form built later may have taken the pointer over; then it is left alone.
    if (currentWizard() == this)
        currentWizard() = nullptr;
}

TForm1* TForm1::Current()
{
    return currentWizard();
}

void TForm1::Execute(QWidget* AParent)
{
    // Another job on the link keeps its port: the wizard would close it.
    if (RefuseWhileLinkHeld(QStringLiteral("Connection Wizard")))
        return;
    // Put back after the wizard, whatever value the connection attempts leave behind.
    const bool testBoardMode = TestBoardMode();
    // With a recorder connected the link stays open, as the recorder page works over it. The hold
    // ends with this block, before the form is built, because ShowConnectPage lists no devices
    // while LinkHeld() is true.
    if (!RecorderConnected()) {
        // The tiles' scanners need the ports to themselves.
        const TLinkHold linkHold(TLinkJob::ConnectionWizard);
        QString ignored;
        Form2().ComPort().Close(&ignored);
        Form2().USB_DisconnectPellune();
    }
    {
        // The form has its own block so that its destructor has freed the tiles and their ports
        // before the code below looks at the link's port.
        TForm1 form(AParent);
        form.ShowModal();
    }
    TestBoardMode() = testBoardMode;
    if (!Form2().ComPort().IsOpen()) {
        BaudRate() = BaudRateAfterWizard(BaudRate(), BaudTrimOn(), TrimmedBaud(),
                                         LoggerTypeTable[CurrentLogger().TypeNr()].Baud);
        // A wizard closed by the program's end opens no port.
        if (ConnectionWizardActions().ActivateComPort && !ProgramEndUnderWay()) {
            const TLinkHold linkHold(TLinkJob::ConnectionWizard);
            ConnectionWizardActions().ActivateComPort();
        }
    }
}

// Waits while timers and queued calls go on running. User input is held back during the wait, not
// thrown away, so a click can still arrive afterwards. Zero or less returns at once.
void TForm1::Pause(int AMs)
{
    if (AMs <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(AMs, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::ShowConnectPage()
{
    setWindowTitle(QStringLiteral("Connection Wizard"));
    PageControl1->setCurrentWidget(ConnectSht);
    NextBtn->setVisible(true);
    // The page can be shown again after a failed connection, when the tiles and the selection are
    // gone.
    NextBtn->setEnabled(FSelected != nullptr);
    if (!RecorderConnected() && !ShowComErrors() && !LinkHeld()) {
        RefreshDevices();
        // Called once by hand so that the status text is there at once and not only after the
        // first 100 ms.
        Timer1Timer();
        Timer1->start();
        StartUsbWatch();
    }
}

void TForm1::ShowRecorderPage()
{
    setWindowTitle(QStringLiteral("Recorder Wizard"));
    PageControl1->setCurrentWidget(ActionsSht);
    // A restart takes over the sampling interval of an earlier sequence, so the button is hidden
    // while the sequence number is 0.
    StartRecorder_3Minutes->setVisible(CurrentLogger().SequenceNumber() > 0);
    NextBtn->setVisible(false);
    CloseBtn->setVisible(true);
    ShowRecorderInfo();
}

void TForm1::RefreshDevices()
{
    RefreshUsbDevices();
    AddComPorts();
}

// Marks every USB tile as gone, lets AddUsbDevice clear the mark on those listed again, then
// removes the rest. With tiles 101 and 102 and a new list of 102 and 103, tile 102 stays, 103 is
// added and 101 goes. A tile that stays keeps its place and its selection.
void TForm1::RefreshUsbDevices()
{
    for (TWizSimpleDeviceUSB* d : FUsbDevices)
        d->Disabled = true;
    // The tiles still hold references from the former list here. Each must get a new one below or
    // be removed before anyone uses it.
    FUsbDeviceList = std::make_unique<TUsbDeviceList>();
    for (const TUsbRecorderInfo& info : ListUsbRecorders(*FUsbDeviceList))
        AddUsbDevice(info.Device, info.Serial, UsbRecorderKind(info.Product));
    // A copy, because RemoveDevice takes tiles out of FUsbDevices during the loop.
    const QList<TWizSimpleDeviceUSB*> tiles = FUsbDevices;
    for (auto it = tiles.rbegin(); it != tiles.rend(); ++it)
        if ((*it)->Disabled)
            RemoveDevice(*it);
}

void TForm1::AddUsbDevice(TUsbDeviceRef ADevice, uint16_t ASerial, const TUsbRecorderKind& AKind)
{
    // The serial number identifies a tile. The device reference is renewed even for a known
    // recorder, since it comes from the new listing.
    for (TWizSimpleDeviceUSB* d : FUsbDevices) {
        if (d->Serial == ASerial) {
            d->DevicePointer = ADevice;
            d->Disabled = false;
            return;
        }
    }
    auto* tile = new TWizSimpleDeviceUSB(Devices, AKind, ADevice, ASerial);
    tile->OnSelect = [this](TWizSimpleDevice* d) { DeviceSelected(d); };
    tile->OnUse = [this] { UseSelectedDevice(); };
    FDevicesLayout->insertWidget(FDevicesLayout->count() - 1, tile);
    FUsbDevices << tile;
}

void TForm1::StartUsbWatch()
{
    // Either the library's watch or the polling timer runs, not both, and a second start changes
    // nothing.
    if (FUsbWatch || FUsbRefresh->isActive())
        return;
    // Kept so that StopUsbWatch ends the watch on the same library object that began it.
    FUsbWatchLibrary = UsbLibraryPtr();
    // Called on the library's thread: the refresh runs on the window's.
    FUsbWatch = FUsbWatchLibrary->WatchDevices(
        [this] { QMetaObject::invokeMethod(this, [this] { UsbRefreshTimer(); }, Qt::QueuedConnection); });
    // A handle of 0 means that the library gave no watch; the timer then looks every UsbRefreshMs.
    if (!FUsbWatch)
        FUsbRefresh->start();
}

// May be called when nothing is running. The watch is stopped before the library pointer is let
// go, as stopping needs it.
void TForm1::StopUsbWatch()
{
    FUsbRefresh->stop();
    if (FUsbWatch)
        FUsbWatchLibrary->StopWatching(FUsbWatch);
    FUsbWatch = 0;
    FUsbWatchLibrary.reset();
}

void TForm1::UsbRefreshTimer()
{
    // The call may come from a queued notice, so the state is tested anew: the list must not be
    // touched once a recorder is connected, another job holds the link or the other page is shown.
    if (RecorderConnected() || ShowComErrors() || LinkHeld() || PageControl1->currentWidget() != ConnectSht)
        return;
    // Built again only when a recorder came or went.
    TUsbRecorderIdentities shown;
    for (TWizSimpleDeviceUSB* d : FUsbDevices)
        shown.emplace_back(d->DevicePointer, d->Serial);
    // Tiles stand in order of arrival, so they are sorted before the comparison. The device
    // reference is compared too, so a recorder that comes back under the same serial number but as
    // another device also leads to a refresh.
    std::sort(shown.begin(), shown.end());
    const TUsbRecorderIdentities seen = UsbRecorderIdentities();
    if (seen != shown)
        RefreshUsbDevices();
}

void TForm1::AddComPorts()
{
    const QStringList ports = SystemSerialPorts();
    // Steps through the pairs of port and device text. The test on i + 1 drops an unpaired last
    // entry: four entries give two tiles, and so do five.
    for (int i = 0; i + 1 < ports.size(); i += 2)
        AddComDevice(ports[i], ports[i + 1]);
}

void TForm1::AddComDevice(const QString& APort, const QString& ADevice)
{
    // A port that has a tile keeps it; a second tile would put another scanner on the same port.
    for (TWizSimpleDeviceCOM* d : FComDevices)
        if (d->Port() == APort)
            return;
    // The caption is used only as a test: if it differs from the bare port name, the tile is
    // marked as a USB connector.
    auto* tile = new TWizSimpleDeviceCOM(Devices, APort, ComTileCaption(APort, ADevice) != APort);
    tile->OnSelect = [this](TWizSimpleDevice* d) { DeviceSelected(d); };
    tile->OnUse = [this] { UseSelectedDevice(); };
    FDevicesLayout->insertWidget(FDevicesLayout->count() - 1, tile);
    FComDevices << tile;
}

void TForm1::DeviceSelected(TWizSimpleDevice* ADevice)
{
    // Keeps at most one tile selected. A click on the tile already selected must not clear it,
    // hence the second condition.
    if (FSelected && FSelected != ADevice)
        FSelected->SetSelected(false);
    FSelected = ADevice;
    NextBtn->setEnabled(FSelected != nullptr);
}

// Deletes the tile at once, so it must not be called from one of the tile's own event handlers.
// The selection is cleared first, or FSelected would point to a deleted tile.
void TForm1::RemoveDevice(TWizSimpleDevice* ADevice)
{
    if (FSelected == ADevice) {
        FSelected = nullptr;
        NextBtn->setEnabled(false);
    }
    // Each list holds its own kind: a tile is cast to the kind it is.
    if (auto* com = qobject_cast<TWizSimpleDeviceCOM*>(ADevice))
        FComDevices.removeOne(com);
    else if (auto* usb = qobject_cast<TWizSimpleDeviceUSB*>(ADevice))
        FUsbDevices.removeOne(usb);
    delete ADevice;
}

void TForm1::FreeAllDevices()
{
    FSelected = nullptr;
    if (NextBtn)
        NextBtn->setEnabled(false);
    // The lists are emptied before the tiles are deleted, so anything that looks at them meanwhile
    // finds no half-destroyed tile. FUsbDeviceList is not touched here; it is released after this
    // call.
    const QList<TWizSimpleDeviceCOM*> tiles = FComDevices;
    FComDevices.clear();
    qDeleteAll(tiles);
    const QList<TWizSimpleDeviceUSB*> usbTiles = FUsbDevices;
    FUsbDevices.clear();
    qDeleteAll(usbTiles);
}

void TForm1::Timer1Timer()
{
    bool anyGreen = false;
    // Refresh stands on the left of the || on purpose: the other way round, tiles after the first
    // green one would no longer be refreshed.
    for (TWizSimpleDeviceCOM* d : FComDevices)
        anyGreen = d->Refresh() || anyGreen;
    ConnectStatusLbl->setText(LabelText(ConnectStatusText(anyGreen)));
}

void TForm1::UseSelectedDevice()
{
    // Reached from Next and, queued, from a double click. By then the selection or the page may
    // have changed, so both are tested again.
    TWizSimpleDevice* selected = FSelected;
    if (!selected || PageControl1->currentWidget() != ConnectSht || RefuseWhileLinkHeld(windowTitle()))
        return;
    {
        // The chosen device becomes the link's; the connect below takes the link itself.
        const TLinkHold linkHold(TLinkJob::ConnectionWizard);
        // Any earlier USB device is dropped first, so that UsbActive() below speaks for the device
        // chosen now.
        Form2().USB_DisconnectPellune();
        selected->UseDevice();
    }
    // A USB recorder that could not be opened was told; the tiles stay.
    if (qobject_cast<TWizSimpleDeviceUSB*>(selected) && !Form2().UsbActive())
        return;
    // Its scanner stops and its port closes before the link opens the port.
    RemoveDevice(selected);
    // From here on the Connect page is shut down: no more refreshes, no tiles and then no device
    // list, which the USB tiles referred to. Only after that does the link try to connect.
    Timer1->stop();
    StopUsbWatch();
    FreeAllDevices();
    FUsbDeviceList.reset();

    TConnectionWizardActions& a = ConnectionWizardActions();
    Pause(a.SettleMs);
    // A missing hook counts as a failed connection.
    const bool ok = a.ConnectToRecorder && a.ConnectToRecorder();
    // A failure closes the wizard, and so does the multi-start mode even after a good connection;
    // the recorder page is then not shown.
    if ((a.MultiStartMode && a.MultiStartMode()) || !ok) {
        accept();
        return;
    }
    ShowRecorderPage();
    // The hook may report success without a connected recorder; the user then returns to the
    // Connect page, which builds its tiles anew.
    if (!RecorderConnected())
        ShowConnectPage();
}

void TForm1::ShowRecorderInfo()
{
    // The page can be filled more than once, and the lines below are appended.
    LogMemo->clear();
    const TRegisterImage& rid = RIDImage();
    TRecorderWizardFacts f;
    f.TypeName = CurrentLogger().LoggerTypeName();
    f.RecorderName = CurrentLogger().RecorderName;
    f.BatteryTenthsOfPercent = BatteryCalcResult().BNP;
    f.MemoryUsedPercent = BatteryCalcResult().Total_MUP;
    // A register missing from the image counts as 0. RecorderWizardInfo turns these facts into
    // texts and flags; the rest of this method only shows them.
    f.PcConnectionState = rid.Contains(45) ? rid[45] : 0;
    f.RunStatus = rid.Contains(47) ? rid[47] : 0;
    f.BoxConnected = IsBoxConnected(CurrentLogger().TypeNr());
    f.PowerOnResetFault = PowerDownDetected();
    const TRecorderWizardInfo i = RecorderWizardInfo(f);

    RecorderTypeLbl->setText(i.TypeText);
    RecorderSerialLbl->setText(i.SerialText);
    // QProgressBar ignores a value outside its range and would keep the old one. Clamping shows
    // 104 as a full bar, while the label carries the text as calculated.
    BatteryBar->setValue(std::clamp(i.BatteryPercent, 0, 100));
    BatteryBar->setToolTip(i.BatteryText);
    BatteryLbl->setText(i.BatteryText);
    MemoryBar->setValue(std::clamp(i.MemoryPercent, 0, 100));
    MemoryBar->setToolTip(i.MemoryText);
    MemoryLbl->setText(i.MemoryText);
    RecorderMode_Slumber->setVisible(i.SleepMode);
    RecorderMode_Slumber->setToolTip(QStringLiteral("Recorder was in sleep mode"));
    RecorderMode_Measuring->setVisible(!i.SleepMode);
    RecorderMode_Measuring->setToolTip(QStringLiteral("Recorder was in measurement mode"));
    // One flag governs all four warning labels, so they appear and vanish together.
    WarningLbl->setVisible(i.WarningVisible);
    RecInPCmodeLbl->setVisible(i.WarningVisible);
    DisconLbl->setText(i.DisconnectText);
    DisconLbl->setVisible(i.WarningVisible);
    SleepLbl->setVisible(i.WarningVisible);
    StatusOkImg->setVisible(i.StatusOk);
    StatusErrorImg->setVisible(!i.StatusOk);
    StatusOkImg->setToolTip(i.StatusHint);
    StatusErrorImg->setToolTip(i.StatusHint);
    for (const QString& line : i.Log)
        LogMemo->appendPlainText(line);
}

void TForm1::CloseBtnClick()
{
    reject();
}

void TForm1::reject()
{
    // Pause below runs an event loop, in which a second request to close can arrive. It is
    // dropped, so the clean-up and the base reject run once.
    if (FClosing)
        return;
    FClosing = true;
    if (PageControl1->currentWidget() == ConnectSht) {
        Timer1->stop();
        StopUsbWatch();
        // Noted before the tiles are freed; without serial tiles no port was in use and the wait
        // is skipped.
        const bool hadTiles = !FComDevices.isEmpty();
        FreeAllDevices();
        FUsbDeviceList.reset();
        // Lets the scanners' ports settle before the link takes one.
        if (hadTiles)
            Pause(ConnectionWizardActions().SettleMs);
    }
    TMasterForm::reject();
    FClosing = false;
}

void TForm1::DataBtnClick()
{
    if (RefuseWhileLinkHeld(windowTitle()))
        return;
    TConnectionWizardActions& a = ConnectionWizardActions();
    // The wizard closes in either case. On failure the recorder counts as no longer connected, so
    // the next wizard begins with the Connect page.
    if (!(a.RetrieveRecorderData && a.RetrieveRecorderData()))
        RecorderConnected() = false;
    accept();
}

void TForm1::StartRecorder_SingleClick()
{
    if (RefuseWhileLinkHeld(windowTitle()))
        return;
    TConnectionWizardActions& a = ConnectionWizardActions();
    // Cancelling here or in the definition leaves the wizard open and the recorder connected. Only
    // a failed start further down clears RecorderConnected().
    const TNMSInterval mode = TSingleOrMultipleInterval::Execute(CurrentLogger().TypeNr());
    if (mode == nmsAbort)
        return;
    if (!(a.DefineMeasurementSequence && a.DefineMeasurementSequence(mode == nmsMultiple ? 1 : 0)))
        return;
    if (!(a.ConfirmAndStartSequence && a.ConfirmAndStartSequence()))
        RecorderConnected() = false;
    accept();
}

void TForm1::StartRecorder_3MinutesClick()
{
    if (RefuseWhileLinkHeld(windowTitle()))
        return;
    TConnectionWizardActions& a = ConnectionWizardActions();
    if (!(a.HasNmsDefinitionForm && a.HasNmsDefinitionForm()))
        return;
    TDateTime start = RestartStartTime(Now());
    // The && chain fixes the order: ask for the time, define the sequence with it, then start. The
    // first step that fails or has no hook stops the rest, so nothing is started with an undefined
    // sequence.
    const bool started = TNMSDateTime::Execute(start) && a.DefineSequenceFromWizard
                         && a.DefineSequenceFromWizard(start) && a.ConfirmAndStartSequence
                         && a.ConfirmAndStartSequence();
    if (!started)
        RecorderConnected() = false;
    accept();
}

void TForm1::DisconnectRecorderClick()
{
    if (RefuseWhileLinkHeld(windowTitle()))
        return;
    TConnectionWizardActions& a = ConnectionWizardActions();
    if (a.SleepAndDisconnectRecorder)
        a.SleepAndDisconnectRecorder();
    // Goes straight to the base class, since the clean-up in this form's own reject concerns only
    // the Connect page.
    TMasterForm::reject();
}

// --- Start time -----------------------------------------------------------------------

TNMSDateTime::TNMSDateTime(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("NMSDateTime"));
    setWindowTitle(QStringLiteral("Recorder Start Date & Time"));
    auto* layout = new QVBoxLayout(this);
    StartTimeConfigFrame = new QDateTimeEdit(this);
    StartTimeConfigFrame->setObjectName(QStringLiteral("StartTimeConfigFrame"));
    StartTimeConfigFrame->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    StartTimeConfigFrame->setCalendarPopup(true);
    StartTimeConfigFrame->setTimeSpec(Qt::UTC);  // naive local times, no zone shifts
    layout->addWidget(StartTimeConfigFrame);
    UtcLbl = new QLabel(this);
    UtcLbl->setObjectName(QStringLiteral("UtcLbl"));
    layout->addWidget(UtcLbl);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

// AStartTime goes in as the suggestion and comes out as the choice; on Cancel it keeps its value
// and the result is false.
bool TNMSDateTime::Execute(TDateTime& AStartTime)
{
    TNMSDateTime dialog;
    return dialog.ShowDialog(AStartTime);
}

bool TNMSDateTime::ShowDialog(TDateTime& AStartTime)
{
    // For recorders that support UTC the caller's time is UTC on the way in and out, and only the
    // display is local. For the others the time passes through unconverted.
    const bool utc = TUtc::Supported(CurrentLogger());
    const TDateTime shown = utc ? TUtc::UtcTimeToLocalTime(AStartTime) : AStartTime;
    StartTimeConfigFrame->setDateTime(DateTimeToQDateTime(shown));
    UtcLbl->setVisible(utc);
    if (utc)
        UtcLbl->setText(TUtc::GetText());
    if (ShowModal() != QDialog::Accepted)
        return false;
    QDateTime chosen = StartTimeConfigFrame->dateTime();
    // The field shows no seconds but still carries those of the suggestion: 14:05:37 becomes
    // 14:05:00.
    chosen.setTime(QTime(chosen.time().hour(), chosen.time().minute()));
    const TDateTime local = QDateTimeToDateTime(chosen);
    AStartTime = utc ? TUtc::LocalTimeToUtcTime(local) : local;
    return true;
}

// --- Interval mode ---------------------------------------------------------------------

TSingleOrMultipleInterval::TSingleOrMultipleInterval(QWidget* parent) : TMasterForm(parent)
{
    setObjectName(QStringLiteral("SingleOrMultipleInterval"));
    setWindowTitle(QStringLiteral("Interval Definition"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(this);
    auto* radios = new QVBoxLayout(group);
    SingleBtn = new QRadioButton(QStringLiteral("Single recording interval (default)"), group);
    SingleBtn->setObjectName(QStringLiteral("SingleBtn"));
    MultipleBtn = new QRadioButton(QStringLiteral("Multiple recording intervals"), group);
    MultipleBtn->setObjectName(QStringLiteral("MultipleBtn"));
    radios->addWidget(SingleBtn);
    radios->addWidget(MultipleBtn);
    layout->addWidget(group);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QObject::connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

// Types limited to a single interval get their answer without a dialog.
TNMSInterval TSingleOrMultipleInterval::Execute(TLoggerType AType)
{
    if (SingleIntervalOnlyType(AType))
        return nmsSingle;
    TSingleOrMultipleInterval dialog;
    return dialog.AskInterval();
}

TNMSInterval TSingleOrMultipleInterval::AskInterval()
{
    // Single is preselected at each call. The two radio buttons share a parent and exclude each
    // other, so asking MultipleBtn alone is enough.
    SingleBtn->setChecked(true);
    if (ShowModal() != QDialog::Accepted)
        return nmsAbort;
    return MultipleBtn->isChecked() ? nmsMultiple : nmsSingle;
}

#pragma once
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

#include "foundation/date_time.h"
#include "foundation/logger_type.h"
#include "foundation/ui/master_form.h"
#include "link/usb_library.h"

class QDateTimeEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QPlainTextEdit;
class QTimer;
class QVBoxLayout;
class TComScanner;
class TUsbDeviceList;
struct TUsbRecorderKind;
class TSerialTransport;

// The recorder workflows the connection wizard runs. They live above the
// link: the main window binds them before the wizard is first used. Each
// returns true on success.
struct TConnectionWizardActions {
    std::function<bool()> ConnectToRecorder;             // the wizard has set up the link
    std::function<bool()> RetrieveRecorderData;
    std::function<bool(int AMultiple)> DefineMeasurementSequence;  // 1 multiple intervals, 0 single
    std::function<bool()> ConfirmAndStartSequence;
    // The sequence dialog of the current type run without showing it, with
    // a start time; false when the type has no such dialog.
    std::function<bool()> HasNmsDefinitionForm;
    std::function<bool(TDateTime AStartTime)> DefineSequenceFromWizard;
    std::function<bool()> SleepAndDisconnectRecorder;
    std::function<void(bool)> SetWizardDeviceChosen;
    std::function<bool()> MultiStartMode;
    // Opens the link again for the current type (after the wizard).
    std::function<void()> ActivateComPort;
    // Serial ports: pairs of port name and driver device name.
    std::function<QStringList()> ComPorts;
    // The pause before a connect and after the tiles were freed.
    int SettleMs = 1000;
};
TConnectionWizardActions& ConnectionWizardActions();
// The serial ports every port list offers: pairs of name and description,
// from the ComPorts seam when it is set, else from the system.
QStringList SystemSerialPorts();

// One tile of the wizard: a serial port (or a USB recorder) that the user
// can pick. Clicking selects it; a double click uses it at once.
class TWizSimpleDevice : public QFrame {
    Q_OBJECT
public:
    explicit TWizSimpleDevice(QWidget* AOwner);

    // True while a recorder is there.
    virtual bool Refresh() { return true; }
    // Sets the link up for this device.
    virtual void UseDevice();

    bool Selected() const { return FSelected; }
    void SetSelected(bool AValue);

    std::function<void(TWizSimpleDevice*)> OnSelect;
    std::function<void()> OnUse;

    QLabel* Label1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* TypeLbl = nullptr;
    QLabel* SerialLbl = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void SetPanelGreen(bool AGreen);

private:
    bool FSelected = false;
};

// A serial port tile with its own port and scanner.
class TWizSimpleDeviceCOM : public TWizSimpleDevice {
    Q_OBJECT
public:
    TWizSimpleDeviceCOM(QWidget* AOwner, const QString& APort, bool AUsbConnector);
    ~TWizSimpleDeviceCOM() override;

    bool Refresh() override;
    void UseDevice() override;
    QString Port() const { return FPort; }

private:
    QString FPort;
    std::unique_ptr<TSerialTransport> FComport;
    std::unique_ptr<TComScanner> FScanner;
};

// A USB recorder tile: always green, with the recorder's kind and serial.
class TWizSimpleDeviceUSB : public TWizSimpleDevice {
    Q_OBJECT
public:
    TWizSimpleDeviceUSB(QWidget* AOwner, const TUsbRecorderKind& AKind, TUsbDeviceRef ADevice, uint16_t ASerial);
    int Kind = 0;
    // Opens the device and attaches it to the link; a device that cannot be
    // opened is told in a message box and nothing is attached.
    void UseDevice() override;

    TUsbDeviceRef DevicePointer = nullptr;
    uint16_t Serial = 0;
    bool Disabled = false;
};

// The connection wizard: a page of tiles, one per serial port, that turn
// green when a recorder answers; after a connect, the "Recorder Wizard" page
// with the recorder's state and four actions.
class TForm1 : public TMasterForm {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Runs the wizard modally, then reopens the link for the current type
    // when the wizard left the port closed.
    static void Execute(QWidget* AParent = nullptr);
    // The wizard while it runs (tests), else null.
    static TForm1* Current();

    QStackedWidget* PageControl1 = nullptr;
    QWidget* ConnectSht = nullptr;
    QWidget* ActionsSht = nullptr;
    QLabel* ConnectStatusLbl = nullptr;
    QWidget* Devices = nullptr;
    QPushButton* NextBtn = nullptr;
    QPushButton* CloseBtn = nullptr;
    QTimer* Timer1 = nullptr;

    // Recorder page.
    QLabel* RecorderTypeLbl = nullptr;
    QLabel* RecorderSerialLbl = nullptr;
    QProgressBar* BatteryBar = nullptr;
    QLabel* BatteryLbl = nullptr;
    QProgressBar* MemoryBar = nullptr;
    QLabel* MemoryLbl = nullptr;
    QLabel* RecorderMode_Slumber = nullptr;
    QLabel* RecorderMode_Measuring = nullptr;
    QLabel* WarningLbl = nullptr;
    QLabel* RecInPCmodeLbl = nullptr;
    QLabel* DisconLbl = nullptr;
    QLabel* SleepLbl = nullptr;
    QLabel* StatusOkImg = nullptr;
    QLabel* StatusErrorImg = nullptr;
    QPlainTextEdit* LogMemo = nullptr;
    QPushButton* DataBtn = nullptr;
    QPushButton* StartRecorder_Single = nullptr;
    QPushButton* StartRecorder_3Minutes = nullptr;
    QPushButton* DisconnectRecorder = nullptr;

    QList<TWizSimpleDeviceCOM*> ComDevices() const { return FComDevices; }
    QList<TWizSimpleDeviceUSB*> UsbDevices() const { return FUsbDevices; }
    TWizSimpleDevice* SelectedDevice() const { return FSelected; }

    void RefreshDevices();
    void UseSelectedDevice();
    // The USB tiles follow the recorders plugged in now.
    void RefreshUsbDevices();
    // How often the wizard looks for USB recorders coming and going.
    static constexpr int UsbRefreshMs = 1000;

protected:
    void reject() override;

private:
    void ShowConnectPage();
    void ShowRecorderPage();
    void AddComPorts();
    void AddComDevice(const QString& APort, const QString& ADevice);
    void DeviceSelected(TWizSimpleDevice* ADevice);
    void RemoveDevice(TWizSimpleDevice* ADevice);
    void FreeAllDevices();
    void Timer1Timer();
    void ShowRecorderInfo();
    void CloseBtnClick();
    void DataBtnClick();
    void StartRecorder_SingleClick();
    void StartRecorder_3MinutesClick();
    void DisconnectRecorderClick();
    void Pause(int AMs);

    QVBoxLayout* FDevicesLayout = nullptr;
    TWizSimpleDevice* FSelected = nullptr;
    QList<TWizSimpleDeviceCOM*> FComDevices;
    QList<TWizSimpleDeviceUSB*> FUsbDevices;
    std::unique_ptr<TUsbDeviceList> FUsbDeviceList;
    QTimer* FUsbRefresh = nullptr;
    std::shared_ptr<TUsbLibrary> FUsbWatchLibrary;
    int FUsbWatch = 0;
    // Follows USB recorders coming and going: by hot-plug where the system
    // offers it, else by looking every UsbRefreshMs.
    void StartUsbWatch();
    void StopUsbWatch();
    void AddUsbDevice(TUsbDeviceRef ADevice, uint16_t ASerial, const TUsbRecorderKind& AKind);
    void UsbRefreshTimer();
    bool FClosing = false;
};

// "Recorder Start Date & Time": the start time of a restarted recorder, in
// local time (converted from and to UTC for recorders that keep UTC).
class TNMSDateTime : public TMasterForm {
    Q_OBJECT
public:
    explicit TNMSDateTime(QWidget* parent = nullptr);
    // True on OK, with AStartTime the chosen time; unchanged on Cancel.
    static bool Execute(TDateTime& AStartTime);
    bool ShowDialog(TDateTime& AStartTime);

    QDateTimeEdit* StartTimeConfigFrame = nullptr;
    QLabel* UtcLbl = nullptr;
};

enum TNMSInterval { nmsAbort, nmsSingle, nmsMultiple };

// "Interval Definition": a single or multiple recording intervals.
class TSingleOrMultipleInterval : public TMasterForm {
    Q_OBJECT
public:
    explicit TSingleOrMultipleInterval(QWidget* parent = nullptr);
    // Types with a single interval only get nmsSingle without a question.
    static TNMSInterval Execute(TLoggerType AType);
    TNMSInterval AskInterval();

    QRadioButton* SingleBtn = nullptr;
    QRadioButton* MultipleBtn = nullptr;
};

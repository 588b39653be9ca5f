/*
 * Holds the state of the recorder link and carries its bytes. One lazily built object owns the
 * port, the delay, the last error, the reply buffer and the settings, and the accessor functions
 * hand out references into it. Reads and writes go to the attached USB device if there is one,
 * otherwise to the serial port, and each one updates the record of when the PC last wrote and
 * whether a read has since come back full. The port functions copy the settings into the port,
 * open it, then raise DTR and RTS as the recorder type needs. A registered reset brings all this
 * back to its rest state.
 */
#include "link/connection.h"
#include "link/usb_device.h"

#include <QSerialPort>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "link/link_owner.h"
#include "link/serial_port_list.h"

namespace {

// The defaults of the stored link settings; a reset assigns a fresh object, so a default changed
// here changes both the start value and the reset value.
struct TLinkSettings {
    QString ComPortNumber = QStringLiteral("1");
    int BaudRate = 9600;
    int Retrys = 3;
    int DelBRetrys = 100;
    int CommandTout = 2000;
    int PowOn = 500;
    int Mclr = 500;
    int AMclr = 50;
    int AF0D = 100;
    bool BaudTrimOn = false;
    int TrimmedBaud = 4800;
};

// Owner of the link's globals. The connection object and the delay live for
// the whole run (the port's I/O thread belongs to the former); everything
// else goes back to its start value on reset.
struct TComState {
    // Declared before form2 and so destroyed after it: the interrupt check that TForm2 gives its
    // port asks this delay.
    TDelay delay;
    TForm2 form2;
    TLinkErrorCode lastComError = lecOK;
    std::vector<uint8_t> dataBuffer;
    TLinkSettings settings;
    TLinkTiming timing;
    // DropPortLines acts only while this is set, so code that raises the lines has to set it as
    // well.
    std::atomic<bool> portLinesOn{false};
    std::atomic<bool> showComErrors{false};
    bool testBoardMode = false;
    // SendCommandWriteAcked obeys these two flags. It sets them itself for types that are not
    // box-connected; for the box-connected ones it uses them as it finds them.
    bool dataEchoCheck = true;
    bool secondEchoCheck = true;
    TLinkUiHooks hooks;
};

// Built on the first call, so static initialisers in other source files can use the accessors
// whatever order they run in.
TComState& comState()
{
    static TComState s;
    return s;
}

void ResetLinkGlobals()
{
    // The link's rest state between runs, not a job's use of it.
    const TLinkTeardown teardown;
    TComState& s = comState();
    // form2 and the delay are put back piece by piece because they outlive the reset. Detaching
    // the USB device first sends later reads, writes and clears to the serial port again.
    s.form2.USB_DisconnectPellune();
    s.form2.ComPort().Close();
    s.form2.ComPort().SetTimeouts(TSerialTimeouts());
    s.form2.ComPort().SetDtr(false);
    s.form2.ComPort().SetRts(false);
    s.form2.ComPort().TakeLineErrors();
    s.delay.Reset();
    s.delay.SetCanceled(false);
    s.lastComError = lecOK;
    // Zeroed without a resize, so references and pointers into the buffer stay valid.
    if (!s.dataBuffer.empty())
        std::fill(s.dataBuffer.begin(), s.dataBuffer.end(), uint8_t(0));
    // Assigned in place: a reference obtained earlier from BaudRate() or its neighbours stays
    // valid and now reads the default.
    s.settings = TLinkSettings();
    s.timing = TLinkTiming();
    s.portLinesOn = false;
    s.showComErrors = false;
    s.testBoardMode = false;
    s.dataEchoCheck = true;
    s.secondEchoCheck = true;
    s.hooks = TLinkUiHooks();
}

const GlobalsRegistrar linkReset("link", &ResetLinkGlobals);

// Turns a list of type ordinals into a lookup table: {2, 3} sets entries 2 and 3 and leaves the
// others false. Nothing checks the index, so each ordinal must be from 0 to LoggerTypeCount - 1.
constexpr std::array<bool, LoggerTypeCount> MakeTypeSet(std::initializer_list<int> types)
{
    std::array<bool, LoggerTypeCount> set{};
    for (int t : types)
        set[static_cast<size_t>(t)] = true;
    return set;
}

void UpdateConnectionInfo()
{
    if (LinkUiHooks().UpdateConnectionInfo)
        LinkUiHooks().UpdateConnectionInfo();
}

}  // namespace

// --- Globals

TForm2& Form2() { return comState().form2; }
TDelay& GlobalDelay() { return comState().delay; }
TLinkErrorCode& LastComError() { return comState().lastComError; }

// Allocated on first use and then kept at DataBufferSize bytes. The command routines put reply
// bytes in from index 1, so a reply of n bytes needs n + 1 entries.
std::vector<uint8_t>& DataBuffer()
{
    std::vector<uint8_t>& b = comState().dataBuffer;
    if (b.empty())
        b.assign(DataBufferSize, 0);
    return b;
}

QString& ComPortNumber() { return comState().settings.ComPortNumber; }
int& BaudRate() { return comState().settings.BaudRate; }
int& Retrys() { return comState().settings.Retrys; }
int& DelBRetrys() { return comState().settings.DelBRetrys; }
int& CommandTout() { return comState().settings.CommandTout; }
int& PowOn() { return comState().settings.PowOn; }
int& Mclr() { return comState().settings.Mclr; }
int& AMclr() { return comState().settings.AMclr; }
int& AF0D() { return comState().settings.AF0D; }
bool& BaudTrimOn() { return comState().settings.BaudTrimOn; }
int& TrimmedBaud() { return comState().settings.TrimmedBaud; }
TLinkTiming& LinkTiming() { return comState().timing; }
std::atomic<bool>& PortLinesOn() { return comState().portLinesOn; }
bool& TestBoardMode() { return comState().testBoardMode; }
std::atomic<bool>& ShowComErrors() { return comState().showComErrors; }
bool& DataEchoCheck() { return comState().dataEchoCheck; }
bool& SecondEchoCheck() { return comState().secondEchoCheck; }
TLinkUiHooks& LinkUiHooks() { return comState().hooks; }

const std::array<bool, LoggerTypeCount> BoxConnected =
    MakeTypeSet({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                 22, 23, 25, 29, 32, 33, 34, 36, 37, 38, 40, 41, 43, 44});

// Shares no type with BoxConnected but is not its complement: type 24 is in neither list, so test
// the set that is meant rather than negating the other.
const std::array<bool, LoggerTypeCount> NeedsResetPulse =
    MakeTypeSet({0, 1, 21, 26, 27, 28, 30, 31, 35, 39, 42});

// The range test comes first, so an ordinal outside the table gives false instead of an
// out-of-bounds read.
bool IsBoxConnected(int type)
{
    return IsLoggerTypeOrdinal(type) && BoxConnected[static_cast<size_t>(type)];
}

bool IsResetPulseType(int type)
{
    return IsLoggerTypeOrdinal(type) && NeedsResetPulse[static_cast<size_t>(type)];
}

// --- TForm2

TForm2::TForm2()
{
    // comState() is still being constructed while this runs, so calling CommandTout() or
    // GlobalDelay() directly here would re-enter its initialisation. Hence the literal time-out,
    // and the lambda below that looks the delay up only when the port asks.
    TSerialTimeouts t;
    t.ReadConstantMs = 2000;  // CommandTout's default; ConnectRecorder puts in the setting
    comPort_.SetTimeouts(t);
    // A cancelled delay also ends the port's waits, until the delay is reset.
    comPort_.SetInterruptCheck([] { return GlobalDelay().Signalled(); });
    comPort_.SetRecorderLink(true);
}

TForm2::~TForm2() = default;

bool TForm2::UsbActive() const
{
    std::lock_guard<std::mutex> lock(deviceLock_);
    return device_ != nullptr;
}

// Replaces the current device; a null pointer detaches it and puts the link back on the serial
// port. Both pointers move under one lock, so another thread sees either the old device or the new
// one.
void TForm2::AttachDevice(std::shared_ptr<ICommunicationDevice> device)
{
    if (device)
        NoteLinkUse(QStringLiteral("attach of a USB device"));
    const bool detach = !device;
    std::shared_ptr<ICommunicationDevice> old;
    {
        std::lock_guard<std::mutex> lock(deviceLock_);
        old = std::move(device_);
        device_ = std::move(device);
    }
    if (old && detach)
        NoteLinkUse(QStringLiteral("detach of the USB device"));
    // old is released here, outside the lock.
}

// Returns a shared pointer by value: a caller in the middle of a read keeps the device alive even
// if another thread detaches it meanwhile.
std::shared_ptr<ICommunicationDevice> TForm2::CommunicationDevice() const
{
    std::lock_guard<std::mutex> lock(deviceLock_);
    return device_;
}

void TForm2::USB_DisconnectPellune()
{
    AttachDevice(nullptr);
}

int TForm2::ClearBuffer()
{
    if (auto device = CommunicationDevice())
        return device->ClearBuffer();
    return comPort_.ClearBuffer();
}

void TForm2::ComportWriteStr(const QByteArray& s)
{
    ComportWriteBuffer(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.constData()),
                                                static_cast<size_t>(s.size())));
}

// Sizes the string for the full request, then cuts it to what came: asked for 2 with 1 received,
// it ends with size 1. Callers detect a time-out by that size.
int TForm2::ComportReadStr(QByteArray& Str, int Count)
{
    if (Count <= 0) {
        Str.clear();
        return 0;
    }
    Str.resize(Count);
    const int n = ComportReadBuffer(std::span<uint8_t>(reinterpret_cast<uint8_t*>(Str.data()),
                                                       static_cast<size_t>(Count)));
    Str.truncate(n);
    return n;
}

int TForm2::ComportWriteBuffer(std::span<const uint8_t> ABuffer)
{
    if (ABuffer.empty())
        return 0;
    int written;
    if (auto device = CommunicationDevice()) {
        // The serial port notes its own writes.
        if (LinkUseUnheld())
            NoteLinkUse(QStringLiteral("write of %1 bytes to the USB device").arg(ABuffer.size()));
        written = device->Write(ABuffer.data(), static_cast<int>(ABuffer.size()));
    } else {
        written = comPort_.Write(ABuffer.data(), static_cast<int>(ABuffer.size()));
    }
    // Once the write returns: the recorder cannot have answered before.
    lastWrite_ = std::chrono::steady_clock::now().time_since_epoch().count();
    // A new write opens a new exchange. Only a read that fills its whole buffer marks it answered,
    // so 1 byte received out of 3 leaves this false.
    lastWriteAnswered_ = false;
    return written;
}

std::chrono::steady_clock::time_point TForm2::LastWriteTime() const
{
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastWrite_.load()));
}

// The longest a read of ACount bytes may wait: with a constant of 2000 ms and 2 ms per byte, 10
// bytes give 2020 ms. A negative count is taken as 0.
int TForm2::ReadTimeoutMs(int ACount) const
{
    if (UsbActive())
        return UsbReadIdleLimitMs;
    const TSerialTimeouts t = comPort_.Timeouts();
    return t.ReadConstantMs + t.ReadMultiplierMs * std::max(ACount, 0);
}

int TForm2::ReadIntervalMs() const
{
    // The device's read gives up after the same idle time, bytes or not.
    if (UsbActive())
        return UsbReadIdleLimitMs;
    // DiscardLateAnswer takes 0 as no quiet interval to go by and then waits for the first-byte
    // deadline alone.
    return std::max(comPort_.Timeouts().ReadIntervalMs, 0);
}

int TForm2::ComportReadBuffer(std::span<uint8_t> ABuffer)
{
    if (ABuffer.empty())
        return 0;
    int n;
    if (auto device = CommunicationDevice()) {
        n = device->Read(ABuffer.data(), static_cast<int>(ABuffer.size()));
    } else {
        n = comPort_.Read(ABuffer.data(), static_cast<int>(ABuffer.size()));
        ReportLineErrors();
    }
    // ComportReadStr truncates to this number and callers index by it, so it is kept within the
    // buffer whatever the device returned.
    n = std::clamp(n, 0, static_cast<int>(ABuffer.size()));
    lastWriteAnswered_ = n == static_cast<int>(ABuffer.size());
    return n;
}

int TForm2::USBReadData(std::vector<uint8_t>& _Data, int Count)
{
    auto device = CommunicationDevice();
    if (Count <= 0 || !device)
        return 0;
    // The vector keeps size Count even after a short read; only the returned number says how many
    // bytes at its start are valid.
    _Data.resize(static_cast<size_t>(Count));
    const int n = device->ReadByte(_Data.data(), Count);
    lastWriteAnswered_ = n >= Count;
    return n;
}

void TForm2::ComErrorInfo(const QString& AErrorText)
{
    // A USB recorder pulled out during the exchange is the reason to give.
    QString text = AErrorText;
    // The cast gives null both with no device attached and with a device of another class, and
    // then the caller's text stands unchanged.
    if (auto usb = std::dynamic_pointer_cast<TUsbDevice>(CommunicationDevice()); usb && usb->Gone()) {
        const QString gone = QStringLiteral("The USB recorder was unplugged.");
        text = text.isEmpty() ? gone : text + QLatin1Char('\r') + gone;
    }
    ThreadSafeMessageBox(ComErrorCaption(), ComErrorText(LastComError(), text),
                         MB_ICONSTOP | MB_SETFOREGROUND, true);
}

// The errors are a bit mask, so one call can show both messages; other bits give none.
void TForm2::ComPortError(int errors)
{
    if (!ShowComErrors())
        return;
    const QString caption = QStringLiteral("Communication device error");
    if (errors & cpeOverrun)
        ThreadSafeMessageBox(caption, QStringLiteral("An overrun has occured"), MB_ICONSTOP | MB_SETFOREGROUND,
                             true);
    if (errors & cpeInputOverflow)
        ThreadSafeMessageBox(caption, QStringLiteral("An Input buffer overflow has occured"),
                             MB_ICONSTOP | MB_SETFOREGROUND, true);
}

void TForm2::ReportLineErrors()
{
    // Reported on the reading thread, never on the port's I/O thread, which
    // the main thread may be waiting for.
    if (const int errors = comPort_.TakeLineErrors())
        ComPortError(errors);
}

// --- Port and line operations

bool ConnectRecorder(TLoggerType AType)
{
    // A USB link has no port to open or lines to raise, so it counts as connected at once.
    if (Form2().UsbActive())
        return true;
    TSerialTransport& port = Form2().ComPort();
    port.SetBaudRate(BaudRate());
    port.SetPortName(SerialPortDeviceName(ComPortNumber()));
    // Only the read constant is replaced; the other time-outs keep the values the port already
    // has.
    TSerialTimeouts timeouts = port.Timeouts();
    timeouts.ReadConstantMs = CommandTout();
    port.SetTimeouts(timeouts);
    bool ok = port.Open();
    if (ok) {
        Form2().ClearBuffer();
        // Ports without modem lines (pseudo-terminals, some adapters) refuse
        // line control; the link still works.
        port.SetDtr(!IsBoxConnected(AType) || TestBoardMode());
        port.SetRts(true);
        // Waits PowOn() ms, 500 by default, after the lines are raised and before the caller sends
        // its first command.
        GlobalDelay().Delay(PowOn());
        PortLinesOn() = true;
    } else {
        LastComError() = lecDeviceError;
        PortLinesOn() = false;
        TLogger::Disconnect();
        GlobalDelay().Reset();
    }
    UpdateConnectionInfo();
    return ok;
}

// Combines the port's record of its last open with the port name as stored now, so call it before
// ComPortNumber() changes or another open is tried.
QString StoredPortOpenFailureText()
{
    const QString device = SerialPortDeviceName(ComPortNumber());
    const TSerialTransport& port = Form2().ComPort();
    return PortOpenFailureText(device.isEmpty() ? ComPortNumber() : device, port.LastOpenError(),
                               port.LastOpenDenied(), DeviceGroup(device), port.LastOpenHolder());
}

void DisconnectRecorder()
{
    PortLinesOn() = false;
    TLogger::Disconnect();
    // Only a failed close writes the error code; after a good one LastComError() still holds the
    // earlier result.
    if (!Form2().ComPort().Close())
        LastComError() = lecDeviceError;
    GlobalDelay().Reset();
}

// Sets the same levels as ConnectRecorder but neither opens the port nor waits PowOn(), so a
// caller that needs the wait must do it.
void SetPortLines(TLoggerType AType)
{
    TSerialTransport& port = Form2().ComPort();
    port.SetDtr(!IsBoxConnected(AType) || TestBoardMode());
    port.SetRts(true);
    PortLinesOn() = true;
}

void DropPortLines()
{
    if (!PortLinesOn())
        return;
    TSerialTransport& port = Form2().ComPort();
    port.SetDtr(false);
    port.SetRts(false);
    PortLinesOn() = false;
}

bool ProbeComPort(const QString& APortName, int ABaud)
{
    // A port that is already held is reported as unusable without being opened, which keeps the
    // probe from disturbing its holder.
    if (APortName.isEmpty() || CheckPortLock(APortName).Held)
        return false;
    // A port object of this thread only, created and destroyed here.
    QSerialPort probe;
    probe.setPortName(APortName);
    probe.setBaudRate(ABaud);
    probe.setDataBits(QSerialPort::Data8);
    probe.setParity(QSerialPort::NoParity);
    probe.setStopBits(QSerialPort::OneStop);
    probe.setFlowControl(QSerialPort::NoFlowControl);
    if (!probe.open(QIODevice::ReadWrite))
        return false;
    probe.close();
    // An unsupported setting is tolerated because the port did open; any other error makes the
    // probe fail.
    return probe.error() == QSerialPort::NoError || probe.error() == QSerialPort::UnsupportedOperationError;
}

// The rate has 16 bits here: 9600 or 38400 fits, but 115200 would wrap to 49664. Rates above 65535
// need the overload that takes a port name.
bool ProbeComPort(uint16_t APort, uint16_t ABaud)
{
    return ProbeComPort(SerialPortDeviceName(QString::number(APort)), ABaud);
}

// Gives 1 ms at 9600, 2 ms at 4850, and 4 ms at 4800 itself. Every rate outside 4500 to 5100
// except 9600 also gets 4 ms, so 38400 does too.
int PostAckDelayMs(int baudRate)
{
    // Trimmed rates near 4800 need a shorter wait than 4800 itself.
    if (baudRate == 9600)
        return 1;
    if (baudRate != 4800 && baudRate >= 4500 && baudRate <= 5100)
        return 2;
    return 4;
}

// Goes by the stored setting, not by the rate the port is set to, so BaudRate() has to match the
// open port for the wait to fit.
void PostAckDelay()
{
    GlobalDelay().Delay(PostAckDelayMs(BaudRate()));
}

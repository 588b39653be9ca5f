#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "foundation/logger_type.h"
#include "link/communication_device.h"
#include "link/delay.h"
#include "link/link_error.h"
#include "link/serial_transport.h"

// The connection object: every byte the program exchanges with a recorder
// passes through Form2, over its serial port or, while one is attached, over
// a USB device. Around it live the state all recorder commands share: the
// cancellable delay GlobalDelay, the last link error LastComError, the
// command buffer DataBuffer, the link settings and the port-line state.
//
// One recorder job at a time uses them (a worker thread, or the main thread
// for the short commands of dialogs); the main thread only cancels through
// GlobalDelay while a worker runs.
class TForm2 {
public:
    TForm2();
    ~TForm2();
    TForm2(const TForm2&) = delete;
    TForm2& operator=(const TForm2&) = delete;

    // The serial port of the recorder link.
    TSerialTransport& ComPort() { return comPort_; }

    // --- The attached device (USB). While one is attached, every read,
    // write and clear goes to it.
    bool UsbActive() const;
    // Attaches a device; an earlier one is released (which closes it).
    void AttachDevice(std::shared_ptr<ICommunicationDevice> device);
    std::shared_ptr<ICommunicationDevice> CommunicationDevice() const;
    // Detaches the device.
    void USB_DisconnectPellune();

    // --- Byte I/O
    // Number of input bytes discarded. On the serial port, bytes already
    // written are sent first and both directions are then cleared.
    int ClearBuffer();
    void ComportWriteStr(const QByteArray& s);
    // Reads up to Count bytes into Str (cut to the number read); returns it.
    int ComportReadStr(QByteArray& Str, int Count);
    int ComportWriteBuffer(std::span<const uint8_t> ABuffer);
    // Reads up to ABuffer.size() bytes into ABuffer; returns the number read.
    int ComportReadBuffer(std::span<uint8_t> ABuffer);
    // When bytes last went out to the recorder: its answer to them may come
    // until the read time-out after it.
    std::chrono::steady_clock::time_point LastWriteTime() const;
    // A read since then took all it asked for: the answer to those bytes is
    // in. False while none has, or the last came back short (cut, say).
    bool LastWriteAnswered() const { return lastWriteAnswered_.load(); }
    // How long a read of ACount bytes waits for them on the link in use.
    int ReadTimeoutMs(int ACount) const;
    // How long a read on the link in use waits for the next byte once bytes
    // have come: a quiet line that long ends the answer. 0: no such limit.
    int ReadIntervalMs() const;
    // The device's block read of Count bytes into _Data (resized to Count);
    // 0 without a device.
    int USBReadData(std::vector<uint8_t>& _Data, int Count);

    // --- Message boxes (from any thread)
    // "Communication Fault!" box for LastComError, with AErrorText as the
    // third line; waits for OK.
    void ComErrorInfo(const QString& AErrorText = QString());
    // The serial port's line errors (TComPortErrorFlag bits): a box for each,
    // only while ShowComErrors.
    void ComPortError(int errors);

private:
    void ReportLineErrors();

    TSerialTransport comPort_;
    std::atomic<std::chrono::steady_clock::rep> lastWrite_{0};
    std::atomic<bool> lastWriteAnswered_{true};
    mutable std::mutex deviceLock_;
    std::shared_ptr<ICommunicationDevice> device_;
};

// The one connection object.
TForm2& Form2();
// The cancellable delay of every protocol wait.
TDelay& GlobalDelay();
// Code of the last link error.
TLinkErrorCode& LastComError();

// The command buffer shared by all commands: DataBufferSize bytes, used from
// index 1 (a reply of N bytes lies at 1..N, data to write likewise).
constexpr int DataBufferSize = 1048576;
std::vector<uint8_t>& DataBuffer();

// --- Link settings (section Communication of the per-type settings file)
QString& ComPortNumber();  // "1"; device name: SerialPortDeviceName
int& BaudRate();           // 9600
int& Retrys();             // 3 wake-up attempts
int& DelBRetrys();         // 100 ms between them
int& CommandTout();        // 2000 ms, constant part of the read time-out
int& PowOn();              // 500 ms after the port lines are raised
int& Mclr();               // 500 ms RTS low phase of the reset pulse
int& AMclr();              // 50 ms after RTS is raised again
int& AF0D();               // 100 ms after each NUL byte of the wake-up
bool& BaudTrimOn();        // "Tune Baud": 4800-baud types use TrimmedBaud
int& TrimmedBaud();        // 4800

// Fixed waits of the protocol (the recorders' firmware needs them). Kept in
// one record so that tests can shorten them; the program never changes them.
struct TLinkTiming {
    int CommandDelay = 100;      // before the command byte, CommandDelayTypes
    int EchoDelay = 50;          // between a good echo and 'U', EchoDelayTypes
    int ByteDelay = 30;          // between data bytes of the byte-by-byte writes
    int StatusCommandWait = 1000;  // before SendCommandAck and SendCommandNoStatus
    int SlowEchoStep = 200;      // pause before each read of a slow data echo
    int SlowEchoAttempts = 20;
    int WakeSettle = 500;        // after the wake-up's NUL bytes were answered
};
TLinkTiming& LinkTiming();

// --- Link flags
// The DTR/RTS lines are raised (the interface is powered).
std::atomic<bool>& PortLinesOn();
// A box recorder is connected through the Quillor cable: DTR is raised for it too.
bool& TestBoardMode();
// A recorder operation of the main window runs: line error boxes show only then.
std::atomic<bool>& ShowComErrors();
// Data echo checks of the byte writes (Connection Options).
bool& DataEchoCheck();
bool& SecondEchoCheck();

// --- Per-type wiring
// The recorder is read in the interface box: DTR stays low (unless
// TestBoardMode), the end of a connection leaves the lines raised, and a
// short wait follows each 'U'.
extern const std::array<bool, LoggerTypeCount> BoxConnected;
// The link start gives an RTS reset pulse.
extern const std::array<bool, LoggerTypeCount> NeedsResetPulse;
bool IsBoxConnected(int type);
bool IsResetPulseType(int type);

// --- Notices to the main window. Set by the program; they may be called on
// a worker thread and must post to the window themselves. Empty by default.
struct TLinkUiHooks {
    // Refresh the connection text of the status bar.
    std::function<void()> UpdateConnectionInfo;
    // Put a text in a status-bar panel.
    std::function<void(int panel, const QString& text)> SetStatusPanel;
};
TLinkUiHooks& LinkUiHooks();

// --- Port and line operations
// Opens the serial link for a recorder type: port at BaudRate, DTR by
// BoxConnected and TestBoardMode, RTS raised, PowOn waited. True at once
// while a device is attached. Failure: code 8, lines down, recorder
// disconnected.
bool ConnectRecorder(TLoggerType AType);
// Why ConnectRecorder could not open the stored serial port, in words a
// user can act on: the device, the system's reason and, when access was
// refused, the group to join; a port another process holds is named as in
// use, with that process where the system tells.
QString StoredPortOpenFailureText();
// Lines down, recorder disconnected, port closed (code 8 when that fails).
void DisconnectRecorder();
// DTR := not BoxConnected or TestBoardMode; RTS high; PortLinesOn.
void SetPortLines(TLoggerType AType);
// DTR and RTS low when they are up.
void DropPortLines();
// True when the port exists and is free: opened and closed at ABaud,
// without touching the recorder link's port.
bool ProbeComPort(uint16_t APort, uint16_t ABaud);
bool ProbeComPort(const QString& APortName, int ABaud);
// The short wait after 'U': 1 ms at 9600 baud, 2 ms at the trimmed rates of
// 4500..5100 other than 4800 itself, else 4 ms.
void PostAckDelay();
int PostAckDelayMs(int baudRate);

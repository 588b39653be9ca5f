#pragma once
#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "link/communication_device.h"
#include "link/port_holder.h"

class QObject;
class QSerialPort;

// Read and write time-outs of the serial link, as a recorder port needs them:
// a read of N bytes returns what arrived within ReadConstantMs +
// ReadMultiplierMs * N, or earlier when, once bytes have come, no further
// byte follows within ReadIntervalMs. A write of N bytes gives up after
// WriteConstantMs + WriteMultiplierMs * N. A value of 0 switches a part off.
struct TSerialTimeouts {
    int ReadIntervalMs = 4000;
    int ReadMultiplierMs = 20;
    int ReadConstantMs = 2000;
    int WriteMultiplierMs = 20;
    int WriteConstantMs = 2000;
};

// Line errors the port reports (TSerialTransport::TakeLineErrors).
enum TComPortErrorFlag : int {
    cpeOverrun = 1,        // the UART lost bytes
    cpeInputOverflow = 2,  // the driver's input buffer overflowed
};

// Device path of a serial port setting. The setting keeps the settings files' form
// (a port number, "1" = first port) or names a device: "3" and "COM3" give
// "/dev/ttyS2", "ttyUSB0" gives "/dev/ttyUSB0", and a path beginning with
// "/" (a USB adapter, a pseudo-terminal) is used as it is. Empty when the
// setting names no port (empty, "0", not a number).
QString SerialPortDeviceName(const QString& comPortNumber);

// The serial port of the recorder link: 8 data bits, no parity, one stop bit,
// no flow control, any baud rate, DTR and RTS set by the program.
//
// QSerialPort belongs to the thread that created it. Recorder jobs run on a
// worker thread and short commands of dialogs on the main thread, one at a
// time, and they share one open port whose lines must stay up between them.
// So the port lives on a private I/O thread and every operation is carried
// there and waited for: any thread may call any operation. Blocking reads and
// writes wait in short slices and look at the interrupt check (set by the
// connection object: the cancellable delay is signalled) and at
// AbortPendingIo between slices, so a cancel from another thread ends them
// within one slice, and a read returns with the bytes it has. Every byte in
// and out, and every change of the lines, is traced to the event log at its
// Debug level.
class TSerialTransport final : public ICommunicationDevice {
public:
    TSerialTransport();
    ~TSerialTransport() override;
    TSerialTransport(const TSerialTransport&) = delete;
    TSerialTransport& operator=(const TSerialTransport&) = delete;

    // This port is the recorder link (the connection object's): its opens,
    // closes, writes, line and baud changes are noted with the link's holder
    // (NoteLinkUse). Set before the port is first used.
    void SetRecorderLink(bool on) { recorderLink_ = on; }

    // Length of one wait slice: the longest a cancel may go unnoticed.
    static constexpr int WaitSliceMs = 10;

    // Device path (see SerialPortDeviceName). Takes effect at the next Open,
    // which first closes the port when it is open on another device.
    void SetPortName(const QString& name);
    QString PortName() const;
    // Applied at once when the port is open, else at the next Open.
    bool SetBaudRate(int baud);
    int BaudRate() const;

    void SetTimeouts(const TSerialTimeouts& timeouts);
    TSerialTimeouts Timeouts() const;

    // While check() is true, reads do not wait: they take what has arrived
    // and return. Writes still go out (a cancelled job still sends its end
    // byte). Called from the I/O thread; must be thread-safe.
    void SetInterruptCheck(std::function<bool()> check);

    // Opens the port (nothing happens when it is already open); false with
    // the reason in errorText when it cannot.
    bool Open(QString* errorText = nullptr);
    // Closes the port; closing a closed port succeeds.
    bool Close(QString* errorText = nullptr);
    bool IsOpen() const { return open_.load(); }
    // Why the last Open failed, as the system said (empty after a success),
    // whether the user may not use the device, and, when another process
    // holds the port, which.
    QString LastOpenError() const;
    bool LastOpenDenied() const;
    TPortHolder LastOpenHolder() const;

    // Line control. False when the port has no modem lines (a pseudo-
    // terminal) or is closed; the requested state is kept either way.
    bool SetDtr(bool high);
    bool SetRts(bool high);
    bool Dtr() const { return dtr_.load(); }
    bool Rts() const { return rts_.load(); }

    // Bytes received and not yet read.
    int InputCount();

    // Ends the read or write in progress (from any thread); it returns what
    // it has, and output not yet sent is discarded.
    void AbortPendingIo();

    // Line errors seen since the last call (TComPortErrorFlag bits).
    int TakeLineErrors();

    // ICommunicationDevice.
    int Write(const uint8_t* data, int count) override;
    // Reads up to length bytes within the read time-out.
    int Read(uint8_t* data, int length) override;
    void ResetDevice() override {}
    // Lets bytes already written leave the port, then discards input and
    // output; returns the number of input bytes discarded.
    int ClearBuffer() override;
    int ReadByte(uint8_t* data, int length) override { return Read(data, length); }

private:
    template <typename F>
    auto Run(F&& f) -> decltype(f());
    void EnsureThread();
    bool Interrupted(uint64_t generation) const;
    bool DoOpen(QString* errorText);
    bool DoClose(QString* errorText);
    int DoRead(uint8_t* data, int length);
    int DoWrite(const uint8_t* data, int count);
    int DoClear();
    int PendingInput() const;
    void CheckLineErrors();
    template <typename F>
    void NoteUse(F&& what) const;

    QThread thread_;
    std::once_flag threadStarted_;
    std::unique_ptr<QObject> context_;  // lives on thread_; target of the calls
    QSerialPort* port_ = nullptr;       // created and deleted on thread_

    mutable std::mutex settingsLock_;
    QString portName_;
    QString openName_;
    QString lastOpenError_;
    bool lastOpenDenied_ = false;
    TPortHolder lastOpenHolder_;
    int baud_ = 9600;
    TSerialTimeouts timeouts_;
    std::function<bool()> interrupted_;

    bool recorderLink_ = false;
    std::atomic<bool> open_{false};
    std::atomic<bool> dtr_{false};
    std::atomic<bool> rts_{false};
    std::atomic<uint64_t> abortGeneration_{0};
    std::atomic<int> lineErrors_{0};
    bool countersValid_ = false;
    int lastOverrun_ = 0;
    int lastBufOverrun_ = 0;
};

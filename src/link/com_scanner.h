#pragma once
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TSerialTransport;

// What one scan of a serial port found.
enum TScanResult : int {
    rUnknown,          // not scanned yet
    rOK,               // a recorder answered
    rError,            // the port could not be used
    rFailed,           // no recorder at any baud rate, or it never took PC mode
    r12Ok10Error,      // PC mode reached, the identity command failed
    r1210Ok4Error,     // the version command failed
    r12104Ok6Error,    // the register image read failed
    r121046Ok11Error,  // command 11 failed
};

// RID lengths of the old firmware that the scanner reads instead of the
// type's full image.
constexpr int ScanRidSizeCtdOld = 475;
constexpr int ScanRidSizeMagneticOld = 575;
constexpr int ScanRidSizeQuelpHrtOld = 200;

// A background probe of one serial port for the connection wizard: it keeps
// trying the port at a list of baud rates, wakes whatever recorder may be
// there and reads its identity with the commands a connect uses, until a
// recorder answers. It owns no port: the caller creates the port with
// CreateCom2, keeps it while the scanner lives and frees it afterwards. The
// scanner never touches the recorder link (Form2).
//
// Status, LoggerTypeNr, LoggerSerialNr and FoundBaudRate may be read from
// any thread while it runs.
class TComScanner {
public:
    // A port for a scanner: the read and write time-outs of a probe.
    // APort is a port name as the port list gives it ("COM3", "ttyUSB0",
    // or a device path).
    static std::unique_ptr<TSerialTransport> CreateCom2(const QString& APort);

    // The baud rates tried, in order: 4800, 38400, 2400, 19200, 9600; the
    // trimmed rate in place of 4800 while the baud trim is in force.
    static std::vector<int> ScanBaudRates(bool ABaudTrimOn, int ATrimmedBaud);

    // Starts scanning at once, trying ABaudrates (ScanBaudRates with the
    // baud trim as it is now).
    TComScanner(TSerialTransport& AComport, std::vector<int> ABaudrates);
    // Stops every wait and probe at once and waits for the thread.
    ~TComScanner();
    TComScanner(const TComScanner&) = delete;
    TComScanner& operator=(const TComScanner&) = delete;

    TScanResult Status() const { return static_cast<TScanResult>(FStatus.load()); }
    // The type code as the recorder sends it in its identity (not the
    // type's ordinal), and its serial number; 0 until read.
    uint8_t LoggerTypeNr() const { return static_cast<uint8_t>(FLoggerTypeNr.load()); }
    uint16_t LoggerSerialNr() const { return static_cast<uint16_t>(FLoggerSerialNr.load()); }
    // The rate the port was last set to: where the recorder answered once
    // Status is rOK.
    int FoundBaudRate() const { return FBaud.load(); }
    // The scan has ended (a recorder found) and the thread is done.
    bool Finished() const { return FFinished.load(); }

private:
    void Execute();
    TScanResult Scan();
    // Waits AMs on the scanner's event; true when it was signalled (the
    // scanner is being destroyed).
    bool Wait(int AMs);
    bool Probe(uint8_t ACommand, int ACount, int AFlags, uint8_t& AAnswer);
    bool TestProbe(uint8_t& AAnswer);
    uint8_t ProbeIdentity(bool AFirst);
    void TakeIdentity();

    TSerialTransport& FComPort;
    std::vector<int> FBaudrates;
    std::mutex FLock;
    std::condition_variable FEvent;
    bool FSignalled = false;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<int> FStatus{rUnknown};
    std::atomic<int> FLoggerTypeNr{0};
    std::atomic<int> FLoggerSerialNr{0};
    std::atomic<int> FBaud{0};
    bool FPortError = false;
    std::vector<uint8_t> FReply;
    std::thread FThread;
};

/*
 * Searches a serial port for a recorder on a background thread: it tries line speeds in turn,
 * tests for presence, then reads the type and serial number and checks further commands. The
 * thread repeats Scan until it returns rOK or the destructor stops it, leaving the results in
 * fields. The exchanges go through Probe, which leaves the reply in FReply, to be used before the
 * next probe overwrites it. A failed write sets FPortError, which stays set until the next Scan
 * starts.
 */
#include "link/com_scanner.h"

#include <chrono>

#include "foundation/logger_type.h"
#include "link/serial_transport.h"

namespace {

constexpr uint8_t Refused = 51;    // '3'
constexpr uint8_t Ack = 85;        // 'U'
constexpr uint8_t NoAnswer = 204;  // neither: the identity never came

// Probe flags.
constexpr int PfPlain = 1;
constexpr int PfAck = 2;       // write 'U' after the echo
constexpr int PfCompare = 4;   // read twice, both replies must agree

// The serial numbers of the old identity (type code 0) end here.
constexpr int OldIdentityLastSerial = 549;

}  // namespace

std::unique_ptr<TSerialTransport> TComScanner::CreateCom2(const QString& APort)
{
    auto port = std::make_unique<TSerialTransport>();
    port->SetPortName(SerialPortDeviceName(APort));
    TSerialTimeouts t;
    t.ReadIntervalMs = 4000;
    t.ReadConstantMs = 200;
    t.ReadMultiplierMs = 20;
    t.WriteConstantMs = 2000;
    t.WriteMultiplierMs = 20;
    port->SetTimeouts(t);
    return port;
}

std::vector<int> TComScanner::ScanBaudRates(bool ABaudTrimOn, int ATrimmedBaud)
{
    // Speeds are tried in this order. A trimmed speed replaces only the 4800 entry, and Scan picks
    // its line-control sequence by the value: 4750, for example, is handled like 4800.
    return {ABaudTrimOn ? ATrimmedBaud : 4800, 38400, 2400, 19200, 9600};
}

TComScanner::TComScanner(TSerialTransport& AComport, std::vector<int> ABaudrates)
    : FComPort(AComport), FBaudrates(std::move(ABaudrates))
{
    // A probe in progress returns as soon as the scanner is told to stop.
    FComPort.SetInterruptCheck([this] { return FTerminated.load(); });
    FThread = std::thread([this] { Execute(); });
}

TComScanner::~TComScanner()
{
    // The flag goes first, so that a thread woken from a wait or an aborted read already sees it.
    // The interrupt check captures this object and is removed only after the join, when no probe
    // can still call it.
    FTerminated = true;
    {
        std::lock_guard g(FLock);
        FSignalled = true;
    }
    FEvent.notify_all();
    FComPort.AbortPendingIo();
    if (FThread.joinable())
        FThread.join();
    FComPort.SetInterruptCheck(nullptr);
}

// True means stop was signalled, false that the time ran out. FSignalled is never reset here, so
// after a stop every later wait returns at once.
bool TComScanner::Wait(int AMs)
{
    std::unique_lock g(FLock);
    return FEvent.wait_for(g, std::chrono::milliseconds(AMs), [this] { return FSignalled; });
}

void TComScanner::Execute()
{
    while (!FTerminated) {
        const TScanResult result = Scan();
        FStatus = result;
        if (result == rOK)
            break;
        if (Wait(50))
            break;
    }
    FFinished = true;
}

// Sends one command byte, expects it echoed, then reads ACount reply bytes. AAnswer tells why a
// probe failed: Refused for a refusal of command 10 or a failed write, 0 for no echo, otherwise
// the wrong echo or the first reply byte. After a failed write only FPortError tells it from a
// real refusal.
bool TComScanner::Probe(uint8_t ACommand, int ACount, int AFlags, uint8_t& AAnswer)
{
    AAnswer = Refused;
    FComPort.ClearBuffer();
    if (FComPort.Write(&ACommand, 1) != 1) {
        FPortError = true;
        return false;
    }
    uint8_t byte = 0;
    const int got = FComPort.Read(&byte, 1);
    if (ACommand == 10 && got == 1 && byte == Refused)
        return false;
    AAnswer = got == 1 ? byte : 0;
    if (got != 1 || byte != ACommand)
        return false;
    if (AFlags & PfAck) {
        const uint8_t ack = Ack;
        if (FComPort.Write(&ack, 1) != 1) {
            FPortError = true;
            return false;
        }
    }
    if (ACount > 0) {
        FReply.assign(static_cast<size_t>(ACount), 0);
        const int n = FComPort.Read(FReply.data(), ACount);
        if (n > 0)
            AAnswer = FReply[0];
        if (n < ACount)
            return false;
    }
    if (AFlags & PfCompare) {
        // A reply read twice alike is no line noise.
        const std::vector<uint8_t> first = FReply;
        uint8_t again = 0;
        // The repeat runs without PfCompare, which limits the recursion to one level. It
        // overwrites FReply, hence the copy, and its answer goes to a separate variable so that
        // AAnswer keeps the first run's value.
        return Probe(ACommand, ACount, AFlags & ~PfCompare, again) && FReply == first;
    }
    return true;
}

bool TComScanner::TestProbe(uint8_t& AAnswer)
{
    return Probe(0, 1, PfPlain, AAnswer);
}

// Tries command 10 in up to three ways: plain, acknowledged and read twice, then the same with DTR
// low. AFirst lets a refusal of the second try end the sequence early; without it the DTR try
// still follows. A stop during a wait also gives Refused, so callers must check FTerminated.
uint8_t TComScanner::ProbeIdentity(bool AFirst)
{
    uint8_t answer = 0;
    if (Probe(10, 4, PfPlain, answer))
        return Ack;
    if (answer == Refused)
        return Refused;
    if (Wait(500))
        return Refused;
    if (Probe(10, 4, PfAck | PfCompare, answer))
        return Ack;
    if (AFirst && answer == Refused)
        return Refused;
    FComPort.SetDtr(false);
    if (Wait(75))
        return Refused;
    if (Probe(10, 4, PfAck | PfCompare, answer))
        return Ack;
    return answer == Refused ? Refused : NoAnswer;
}

void TComScanner::TakeIdentity()
{
    FLoggerTypeNr = FReply.size() >= 4 ? FReply[0] : 0;
    // The serial number has its low byte first: 37 and 2 give 37 + 2 * 256 = 549.
    FLoggerSerialNr = FReply.size() >= 4 ? FReply[2] | (FReply[3] << 8) : 0;
}

TScanResult TComScanner::Scan()
{
    TScanResult result = rUnknown;
    FPortError = false;
    auto portFailed = [this] {
        QString ignored;
        FComPort.Close(&ignored);
        return rError;
    };
    if (!FComPort.IsOpen()) {
        FComPort.SetRts(true);
        if (!FComPort.Open())
            return portFailed();
    }

    for (const int baud : FBaudrates) {
        if (FTerminated)
            break;
        if (!FComPort.SetBaudRate(baud))
            return portFailed();
        FBaud = baud;
        // Ports without modem lines refuse line control; the probe still works.
        FComPort.SetDtr(true);
        if (Wait(75))
            return result;
        FComPort.SetRts(true);
        if (Wait(75))
            return result;

        uint8_t answer = 0;
        bool present = false;
        // Below 9600 the test is made with DTR high and, if that fails, once more with DTR low.
        if (baud < 9600) {
            present = TestProbe(answer);
            if (!present) {
                FComPort.SetDtr(false);
                if (Wait(75))
                    return result;
                present = TestProbe(answer);
            }
        } else {
            // A reset pulse for the recorders on the faster cables.
            FComPort.SetRts(false);
            if (Wait(200))
                return result;
            FComPort.SetRts(true);
            if (Wait(200))
                return result;
            present = TestProbe(answer);
        }
        if (FPortError)
            return portFailed();
        // An echo alone is not enough: the byte after it must be Ack, otherwise the next speed is
        // tried.
        if (!present || answer != Ack)
            continue;

        // A recorder is there.
        if (Wait(150))
            return result;
        // From here on a stop returns rOK, as a recorder has answered, even if its type and serial
        // number are still 0.
        result = rOK;
        FLoggerTypeNr = 0;
        FLoggerSerialNr = 0;

        uint8_t identity = NoAnswer;
        // Only NoAnswer is worth repeating; a refusal leads to the PC mode request below.
        for (int i = 0; i < 5 && !FTerminated; ++i) {
            identity = ProbeIdentity(true);
            if (identity == Refused || identity == Ack)
                break;
        }
        if (FPortError)
            return portFailed();
        if (FTerminated)
            return result;
        if (identity == NoAnswer)
            return rOK;
        if (identity == Ack) {
            TakeIdentity();
            return rOK;
        }

        // Refused: not in PC mode yet.
        bool pcMode = false;
        // Command 12 counts as accepted only when the byte after its echo is 2.
        for (int i = 0; i < 5 && !pcMode && !FTerminated; ++i)
            pcMode = Probe(12, 1, PfPlain, answer) && answer == 2;
        if (FPortError)
            return portFailed();
        if (!pcMode)
            return FTerminated ? result : rFailed;
        identity = NoAnswer;
        for (int i = 0; i < 5 && identity != Ack && !FTerminated; ++i)
            identity = ProbeIdentity(false);
        if (FPortError)
            return portFailed();
        if (identity != Ack)
            return FTerminated ? result : r12Ok10Error;
        TakeIdentity();

        TLoggerType type = static_cast<TLoggerType>(0);
        // An unknown type code is handled as type 0, while FLoggerTypeNr keeps the code as
        // received.
        if (!FindLoggerTypeByCode(static_cast<uint8_t>(FLoggerTypeNr.load()), type))
            type = static_cast<TLoggerType>(0);
        // Type 0 with serial number 549 is still the old identity, with 550 the new one. The old
        // one skips command 4 and reads command 6 without an acknowledge.
        const bool newIdentity = type != 0 || FLoggerSerialNr > OldIdentityLastSerial;
        int ridSize = LoggerTypeTable[0].MaxInd;
        if (newIdentity) {
            if (!Probe(4, 2, PfAck, answer))
                return FPortError ? portFailed() : r1210Ok4Error;
            const uint8_t version = FReply[1];
            ridSize = LoggerTypeTable[type].MaxInd;
            if (type == TavikCTDNr && version < 8)
                ridSize = ScanRidSizeCtdOld;
            else if (type == TavikMagneticNr && version < 5)
                ridSize = ScanRidSizeMagneticOld;
            else if (type == TavikQuelpHRTNr && version <= 6)
                ridSize = ScanRidSizeQuelpHrtOld;
        }
        // The size must match what the recorder sends, since a reply shorter than ridSize fails
        // the probe. Register n ends up in FReply[n - 1].
        if (!Probe(6, ridSize, newIdentity ? PfAck : PfPlain, answer))
            return FPortError ? portFailed() : r12104Ok6Error;
        // Register 45 (the PC-connection state) 0 marks a recorder never
        // connected since its start: it must answer command 11 as well.
        if (FReply.size() <= 44 || FReply[44] != 0)
            return rOK;
        bool done = false;
        for (int i = 0; i < 3 && !done && !FTerminated; ++i)
            done = Probe(11, 1, PfAck, answer) && answer == 1;
        if (FPortError)
            return portFailed();
        return done ? rOK : r121046Ok11Error;
    }
    // Reached when no speed found a recorder or a stop ended the loop; the port stays open for the
    // next pass.
    return FTerminated ? result : rFailed;
}

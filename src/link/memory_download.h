#pragma once
#include <QString>
#include <cstdint>
#include <vector>

#include "foundation/logger_type.h"
#include "foundation/memory_capacity.h"

// Download of a recorder's measurement memory into the raw dump (.DAD).
//
// The recorder sends its memory in numbered packets, each protected by a
// check byte (older firmware) or a CRC-16; the PC answers every packet with
// 'U' (accepted), '3' (send it again) or 0xCC (end or abort) and appends
// the data of each accepted packet to the dump as it arrives. The oldest
// stationary recorders stream their memory without packets (the bulk read).
//
// The raw dump: one line per memory byte in the order received, the byte's
// value in decimal ("0" to "255"), CR LF; no header or trailer. Only data
// bytes are written: packet numbers and check bytes never reach the file.
// A download that fails or is cancelled leaves the bytes it accepted in the
// file, so the conversion can still read them.

// --- Progress of a download (and of a retrieval around it). Every setter
// may be called on the worker; an implementation forwards to its window.
class IDataStatus {
public:
    virtual ~IDataStatus() = default;
    virtual void SetTByte(const QString& Value) = 0;   // total bytes to receive
    virtual void SetRByte(const QString& Value) = 0;   // bytes received so far
    virtual void SetTPacks(const QString& Value) = 0;  // total packets
    virtual void SetErrors(const QString& Value) = 0;  // receive errors
    virtual void SetResent(const QString& Value) = 0;  // resent packets
    virtual void SetRPacks(const QString& Value) = 0;  // packets received
    virtual void SetRTime(const QString& Value) = 0;   // elapsed time (min:sec)
    virtual void SetTTime(const QString& Value) = 0;   // estimated total time (min:sec)
    virtual int GetMaxValue() = 0;                     // progress maximum
    virtual void SetMaxValue(int Value) = 0;
    virtual void SetProgress(int Value) = 0;           // progress position (bytes)
    virtual int GetProgress() = 0;
};

// A status that shows nothing: for downloads without a progress window. A
// status that shows only some of it derives from TIgnoreDataStatsOf<its
// interface> and overrides those.
template <class TInterface = IDataStatus>
class TIgnoreDataStatsOf : public TInterface {
public:
    void SetTByte(const QString&) override {}
    void SetRByte(const QString&) override {}
    void SetTPacks(const QString&) override {}
    void SetErrors(const QString&) override {}
    void SetResent(const QString&) override {}
    void SetRPacks(const QString&) override {}
    void SetRTime(const QString&) override {}
    void SetTTime(const QString&) override {}
    int GetMaxValue() override { return 0; }
    void SetMaxValue(int) override {}
    void SetProgress(int) override {}
    int GetProgress() override { return 0; }
};
using TIgnoreDataStats = TIgnoreDataStatsOf<>;

// --- Limits of one download
constexpr int MaxEmptyPackets = 2;    // reads that brought fewer than 2 bytes
constexpr int MaxShortPackets = 20;   // short reads in all
constexpr int MaxPacketRetries = 30;  // resends of one packet
constexpr int BulkChunkSize = 257;    // chunk of the bulk read

// Start commands: from the first packet, or from a given packet on (the
// four address bytes follow the acknowledge).
constexpr uint8_t DownloadFromStartCommand = 7;
constexpr uint8_t DownloadContinueCommand = 0x31;  // '1'

// First firmware that protects its packets with a CRC-16; 255 = never.
extern const TPerTypeBytes PacketCrc16MinVersion;
// First firmware with the 64 KiB memory banks (the memory-pointer decoding
// reads the same table).
inline const TPerTypeBytes& Bank64kMinVersion = LargeMemoryMinVersion;

// Check byte of a packet: c := first byte, then c := Crc8Step(b, c) for
// every further byte. Crc8Step(b, c) = c XOR (CRC-8, polynomial 0x07, of b).
uint8_t Crc8Step(uint8_t AByte, uint8_t ACrc);
uint8_t PacketCheckByte(const uint8_t* AData, int ACount);

// --- Packet plan of a download, fixed from the recorder type, its firmware
// version and the identity flags (HeartNewLayout, QuelpSubType2, QuelpV14,
// QuelpHrtV30, TavikCtdOldIndON, TavikMagneticOldIndON).
enum class TPacketLayoutKind { Uniform, Type12, Heart, Banked32k, Banked64k };

struct TPacketLayout {
    TPacketLayoutKind Kind = TPacketLayoutKind::Uniform;
    int FirstSize = 256;      // u: data bytes of packet 1
    int FirstNumber = 0;      // v: packet number of packet 1
    int64_t Packets = 0;      // P
    int LastSize = 0;         // L: data bytes kept of the last packet
    int64_t BankPacket = 0;   // heart: W; banked: W_1 (0: none)
    int64_t BankStride = 0;   // banked: packets per bank after the first (128 or 256)
    int BankStartNumber = 0;  // banked: packet number of a bank-start packet (1 or 0)
    int64_t FirstBankEnd = 0; // banked: E1, the bytes of the first bank
    int64_t BankBytes = 0;    // banked: bytes of every later bank (32767 or 65535)

    // Packet G (1-based) starts a bank: 255 data bytes, number BankStartNumber.
    bool IsBankStart(int64_t G) const;
    // Heart layout: packet G carries a leading byte that is not data.
    bool HasLeadingByte(int64_t G) const;
    // Data bytes packet G carries (without a leading byte).
    int DataSize(int64_t G) const;
};

// The plan for ACount bytes of a recorder of type AType with firmware
// AVersion. False, with the reason in AError, when the request lies beyond
// what the layout can address (more than 32 banks, or more than 256
// packets after the bank point of the heart layout).
bool MakePacketLayout(int64_t ACount, TLoggerType AType, uint8_t AVersion, TPacketLayout& ALayout,
                      QString* AError = nullptr);

// The type-23 firmware sends packet 128 with a check that does not match
// its data. Such a packet is asked for once more and kept when the second
// copy is byte for byte the first (a line fault would not repeat itself).
constexpr int64_t UncheckedPacketOfType23 = 128;

// Whether the firmware of AType needs EchoDelay between an accepted packet
// and its 'U' (every type waits it before the closing 0xCC).
bool WaitsBeforePacketAck(int AType);

// --- Counters of the last download (one owner; ResetGlobals("link")).
// Data bytes received so far; the retrieval reads it after a failure.
int32_t& ReceivedByteCount();
struct TPacketStatistics {
    int64_t PacketsRequested = 0;  // P
    int64_t PacketsReceived = 0;   // packets accepted
    int PacketsResent = 0;         // '3' answers in all
    int EmptyPackets = 0;          // reads with fewer than 2 bytes
    int PacketErrors = 0;          // short reads
    // Packets kept although their check failed: two copies in a row came
    // byte for byte the same (the type-23 firmware's packet 128).
    std::vector<int64_t> AcceptedOnIdenticalCopies;
};
TPacketStatistics& PacketStatistics();
// Why the last download could not write its dump: the file and the
// system's own reason (a full disk, a missing folder). Empty when it could.
QString& DumpFileError();

// Downloads ACount bytes of the recorder's memory into AFileName. AStartCommand 7 with
// AStart = 1: from the first packet (the file is created; an existing dump
// is first kept under a numbered name, never overwritten); '1' with AStart:
// from packet AStart (1-based) on, appended to the file. True when the last
// packet arrived and was answered 0xCC. False with LastComError: 6 the file
// (or a write to it) failed (DumpFileError says why; the dump then ends with
// the last packet written whole), 2/1 no or a wrong echo of the start command, 7
// too many short or empty packets, 9 a packet failed its check more than 30
// times, 5 cancelled (the recorder is told 0xCC in the last three cases).
bool DownloadMemoryToFile(int ACount, const QString& AFileName, TLoggerType AType, IDataStatus& AStatus,
                          uint8_t AStartCommand, int64_t AStart);

// The bulk read of the oldest stationary recorders (type 0 of the old
// identity): start byte 7, no acknowledge, then ACount bytes in chunks of
// BulkChunkSize. An existing dump is kept under a numbered name first.
// False with LastComError: 6, 2/1 (start byte), 3 a short chunk, 5 cancelled
// (a cancelled read is a failure; its bytes stay in the file).
bool ReadMemoryToFile(int ACount, const QString& AFileName, IDataStatus& AStatus);

// Keeps an existing file under the first free name "<n>#<its name>" in its
// folder, n counting from 1 (no name is ever reused or replaced). Returns
// the new path, or an empty string when there was no file. Throws
// std::runtime_error (with a message naming the file) when it cannot move.
QString KeepNumberedCopy(const QString& AFileName, int* ANumber = nullptr);

// Elapsed and estimated times of the progress: minutes ":" seconds, the
// seconds as two digits.
QString MinutesSecondsText(int64_t ASeconds);

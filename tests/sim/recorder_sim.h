#pragma once
// Simulated recorder: one recorder that answers the recorder's serial byte
// protocol on a pseudo-terminal. The PC side opens slavePath() like any
// serial port; the simulator serves on its own thread from the master side.
//
// It is written from the recorder's side: it knows nothing of how the PC
// code is built, only what a recorder receives and answers. It never sends
// a byte that was not asked for, except in the acoustic receiver's
// streaming mode (recorder_sim_acoustic.cpp).
#include <QByteArray>
#include <QString>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace recsim {

// Protocol bytes.
constexpr uint8_t AckByte = 0x55;     // 'U'
constexpr uint8_t RefuseByte = 0x33;  // '3'
constexpr uint8_t StopByte = 0xCC;    // end or abort of a transfer
constexpr uint8_t WakeByte = 0x00;    // NUL of the wake-up
constexpr uint8_t PcModeCommand = 12; // answered with PcModeReply
constexpr uint8_t PcModeReply = 2;
constexpr uint8_t IdentityCommand = 10;  // refused with '3' out of PC mode

enum class RecorderMode {
    Asleep,  // only NUL bytes are heard; the first answered one wakes it
    Awake,   // answers NUL, waits for command 12
    PcMode,  // serves every command of its table
};

enum class FaultKind {
    NoEcho,         // a command is swallowed: no echo, not served
    WrongEcho,      // the echo differs from the command; not served
    Refuse,         // status '3' instead of 'U' (a reply command sends one '3')
    ShortReply,     // the reply or packet lacks its last `arg` bytes (default 1)
    Silence,        // incoming bytes are ignored altogether (NULs too)
    SlowEcho,       // command and data echoes come `arg` ms late (default 500)
    CorruptByte,    // one byte of a reply or packet is flipped (arg: its index, default the first)
    WrongDataEcho,  // the echo of data byte `arg` (1-based, default 1) of a write is wrong
    RepeatPacket,   // download: the packet before is sent once more in place of the asked one
    SkipPacket,     // download: the packet after is sent in place of the asked one
    Overrun,        // the answer to the command overruns the PC's UART: its driver counts an overrun
    InputOverflow,  // the answer fills the PC driver's input buffer: it counts an input overflow
};

constexpr int AnyCommand = -1;
constexpr int Always = -1;

// One fault switch. It fires on `command` (AnyCommand: every command; for
// Silence: every byte) and is used up after `times` firings (Always: never).
struct Fault {
    FaultKind kind = FaultKind::NoEcho;
    int command = AnyCommand;
    int times = 1;
    int arg = -1;  // meaning depends on the kind; -1 = the kind's default
    int packet = -1;  // packet download: fires only from this packet (1-based) on; -1 any
};

// Text form used by recsim: NAME[=CMD[,TIMES[,ARG[,PACKET]]]], CMD "*" for
// any, TIMES "*" for always. Names: no-echo, wrong-echo, refuse, short-reply,
// silence, slow-echo, corrupt, wrong-data-echo, repeat-packet, skip-packet,
// overrun, input-overflow.
std::optional<Fault> ParseFault(const QString& text, QString* error = nullptr);
QString FaultName(FaultKind kind);

// Recorder clock registers as the recorder keeps them (packed BCD, 12-hour
// form with the afternoon flag on old firmware is the caller's business).
struct RecorderClock {
    std::array<uint8_t, 6> bcd{0x17, 0x05, 0x24, 0x56, 0x34, 0x12};  // day month year second minute hour
    uint8_t control1 = 0;
    uint8_t control2 = 0x20;
    uint8_t trim = 31;
};

struct RecorderConfig {
    int type = 13;              // TLoggerType ordinal
    uint8_t version = 1;        // firmware (record) version
    uint16_t serial = 1000;
    std::optional<uint8_t> typeCode;  // reported type code; default TypeCodes[type]

    QByteArray image;   // register image, byte k = address k + 1; empty: built for the type
    QByteArray ram;     // RAM image; empty: MaxRam zero bytes
    QByteArray memory;  // data memory served by the packet download
    QByteArray mes;     // acoustic transmitter (29): message memory served by '*' (recorder_sim_mes.cpp)
    bool fixImageCrc = false;  // recompute the image CRC of a given image (a built one always has a valid CRC)
    RecorderClock clock;

    int recorderBaud = 0;       // the recorder's own rate; 0: the type's baud
    int baudTolerancePercent = 5;  // a line rate further off is heard as noise
    bool pacing = true;         // 10 bit times per byte at the line rate, both ways
    bool usb = false;           // read over USB: download packets are the 256 data bytes alone
    // Download: the packet in which the served store ends carries only the
    // store's last bytes (the satellite tag's short last packet) instead of
    // being filled up to 256 with erased flash.
    bool shortLastPacket = false;
    // Download, type 23: packet 128 goes out with a wrong check every time
    // it is sent (its data and number right), as that firmware sends it.
    bool badCheckPacket128 = false;

    RecorderMode initialMode = RecorderMode::Asleep;
    int nulsIgnoredAsleep = 0;  // NUL bytes heard but not answered before waking

    // Commands answered right after the echo, without waiting for 'U'.
    // Default: command 12, and command 10 for types that identify without it.
    std::optional<std::set<uint8_t>> noAckCommands;

    int handshakeTimeoutMs = 3000;  // wait for 'U', a data byte or an answer
    std::vector<Fault> faults;

    // Live readings (recorder_sim_online.cpp). Per online command (1, 2, 3,
    // 59) the samples served in turn, cycling: each a list of 16-bit words
    // sent low byte first, cut or padded with zeros to the type's reply length.
    std::map<uint8_t, std::vector<std::vector<uint16_t>>> liveSamples;
    // Heart types: the 2-byte reply of command 40, computed from the record
    // the last command 21 stored. Unset: two zero bytes.
    std::function<QByteArray(const QByteArray&)> heartRateReply;
    // Heart types with continuous measurement: what the recorder measures
    // once 43 started it; it becomes the data memory, and its size is the
    // count the recorder reports.
    QByteArray continuousBytes;
    // The acoustic transmitter (29) and receiver (30): recorder_sim_acoustic.cpp.
    struct AcousticPackage {
        QByteArray bytes;  // sent as they are: 6 (or 2) bytes, fewer for a short one
        int delayMs = 0;   // extra wait before this package
    };
    struct Acoustic {
        uint16_t temperature = 0;  // bins in the reply of 40 (type 29)
        uint16_t pressure = 0;
        uint8_t recordId = 1;      // record id of the packages of 40
        uint16_t firstNumber = 1;  // 14-bit measurement number of the first package of 40
        QByteArray package;        // given: 40 serves these 6 bytes as its package instead
        // The receiver's streaming mode (after 1 or 2): packages sent one
        // interval apart, then silence, until the PC sends 0x00.
        std::vector<AcousticPackage> stream;
        int streamIntervalMs = 100;
    } acoustic;
};

// What the recorder does once it is taken off the link, as the state register
// (45) says when the PC last wrote it or took the image to RAM (command 9):
// measure (0) or sleep. Unchanged until then.
enum class OffLinkMode { Unchanged, Measuring, Sleeping };

// The compass recorder's magnetometer (recorder_sim_compass.cpp).
struct CompassState {
    std::vector<std::pair<int, int>> settings;  // (52 or 56, parameter), in order
    std::vector<QByteArray> messages;           // texts of command 50, in order
    bool on = false;                            // 52 "d" .. 52 0
    bool calibrating = false;                   // "w71" .. "w7E"
    int calibrationsKept = 0;                   // "w7E" after "w71"
};

// The acoustic transmitter's message memory transfer (recorder_sim_mes.cpp).
struct MesState {
    int pagesSent = 0;      // sends, resends included
    int pagesAccepted = 0;  // answered 'U'
    int resends = 0;        // answered '3'
    bool ended = false;     // 0xCC closed the transfer
};

// The satellite tag's sky, as a test scripts it (recorder_sim_argos.cpp):
// after an event, interrupt line 1 rises at the N-th poll of the lines
// (0x61); -1: never.
struct ArgosSky {
    int startPolls = 1;     // after a software reset of a flashed transceiver
    int detectPolls = 1;    // after a satellite detection (0x48)
    int transmitPolls = 1;  // after a transmission (0x45, 0x4F, 0x67)
    int receivePolls = 1;   // after a reception is armed (0x42, 0x41) with a message queued
    std::deque<QByteArray> downlink;  // messages heard, 27 bytes each, served by 0x3F in turn
};

// The satellite tag's transceiver, as its commands leave it.
struct ArticTagState {
    std::array<uint8_t, 3> register1{};
    std::array<uint8_t, 3> intReg{};
    std::array<uint8_t, 3> rxFilter{0x01, 0x02, 0x03};
    std::array<uint8_t, 2> burn{};
    uint8_t lines = 0;     // bit 0: line 1, bit 1: line 2
    int countdown = -1;    // polls until line 1 rises; -1: none pending
    int polls = 0;         // 0x61 served
    bool powered = false;  // 0x2F .. 0x30
    bool flashed = false;  // 0x5B took the stored program
    bool receiving = false;  // armed (0x42) or continuous (0x41)
    bool interactive = false;  // 0x82: deaf until the PC wakes it again
    uint8_t mode = 0;      // last mode command (0x47 idle, 0x4A, 0x4B, 0x5A, 0x41, 0x5E)
    QByteArray crc = QByteArray(9, '\0');  // what 0x69 reports once flashed
    QByteArray version = "ART3v104";
    QByteArray txBuffer = QByteArray(39, '\0');
    QByteArray rxBuffer = QByteArray(27, '\0');
    QByteArray do82, do87;  // data of the last 0x52, 0x57
    std::vector<uint8_t> standardTx;  // message counters of 0x67, in order
    std::vector<int> erasedBlocks;    // 0x12, in order
    int transmissions = 0;            // 0x45 served
    int flashStartDelayMs = 0;  // 0x5B answers this long after the PC's 'U'
    int chipStartDelayMs = 0;   // 0x75 likewise
    ArgosSky sky;
};

// The acoustic pair (recorder_sim_acoustic.cpp).
struct AcousticState {
    std::vector<uint8_t> modeCommands;        // mode commands answered 'U', in order
    QByteArray config;                        // data of the last pulse configuration (20)
    std::vector<uint16_t> transmitCounts;     // counts of the MES transmissions (41, type 29)
    int polls = 0;                            // 40 served
    int packagesStreamed = 0;                 // packages sent in the streaming mode
    bool streaming = false;                   // in the streaming mode now
    int streamsEnded = 0;                     // streaming modes ended by 0x00
};

// State the recorder keeps; tests read it through RecorderSim's accessors.
struct RecorderState {
    RecorderMode mode = RecorderMode::Asleep;
    QByteArray image;
    QByteArray ram;
    QByteArray memory;
    RecorderClock clock;
    uint8_t settingsByte = 0;  // last value of the one-byte settings write
    bool sleepRequested = false;  // command 28 was served (sleep, or start of a sequence)
    int sequencesStarted = 0;     // 28 served with the state register at 0: measuring
    int interruptTests = 0;       // command 19 (type 13)
    OffLinkMode offLink = OffLinkMode::Unchanged;
    QByteArray upload;         // data of the last complete block upload
    std::vector<int> erasedBlocks;  // flash blocks erased, in order
    int totalErases = 0;            // completed total erases
    std::vector<int> erasedPages;   // Tarvo-F page and sector erases, in order
    std::vector<int> erasedSectors;
    // Satellite pop-up tag (type 28): its transceiver program store.
    QByteArray articHeader;   // last header written (0x65)
    QByteArray articProgram;  // program stored by the block write (0x31)
    int articBlockResends = 0;  // blocks the PC sent again after a CRC mismatch
    ArticTagState artic;        // its transceiver (recorder_sim_argos.cpp)
    // Memory download: every answer to a packet, with the time from the
    // packet's last byte on the line to the answer's first.
    struct PacketAnswer {
        qint64 packet = 0;
        uint8_t answer = 0;
        double gapMs = 0;
    };
    std::vector<PacketAnswer> packetAnswers;
    // Live readings: readings served per command, the parameter bytes of
    // 52, 56 and 59 in order, and the commands that ended the online mode
    // (21, 35) with the bytes a 21 wrote.
    std::map<uint8_t, int> liveReadings;
    std::vector<std::pair<uint8_t, uint8_t>> parameterBytes;
    std::vector<uint8_t> leaveOnlineCommands;
    QByteArray leaveOnlineBytes;
    // Heart types: the 750-byte records written by command 21, in order.
    std::vector<QByteArray> heartRecords;
    int continuousStarts = 0;  // continuous heart measurements started (43, then 0x16)
    CompassState compass;
    MesState mes;
    AcousticState acoustic;
    // Satellite pop-up tag: its memory sections and its bootloader
    // (recorder_sim_hverix_sections.cpp).
    QByteArray convertSection, bulkSection, statisticsSection, lightSection, testSurfaceSection, logSection;
    int bootRequests = 0;        // command 139 served since the last 205
    bool bootloader = false;     // 200 answered: the bootloader serves 202 .. 206
    bool flashErased = false;    // 206 with the erase pattern
    std::vector<QByteArray> flash;  // records stored by 203, in order
    int recordRefusals = 0;      // records answered '3' by 203
    int readBackResends = 0;     // records of 202 the PC asked for again
};

class RecorderSim;

// What a command handler sees while it serves one command, on the
// simulator thread, after the echo has been sent.
class Session {
public:
    uint8_t command() const { return command_; }
    const RecorderConfig& config() const;

    // Lock before touching state(); never hold it across I/O.
    std::unique_lock<std::mutex> lock();
    RecorderState& state();

    // Waits for 'U' unless the command is answered without it. False: the
    // PC sent something else or nothing; the command is dropped.
    bool handshake();

    // Reads from the PC. False on time-out (timeoutMs < 0: the handshake time-out) or stop.
    bool readByte(uint8_t& byte, int timeoutMs = -1);
    bool readBytes(int count, QByteArray& out, int timeoutMs = -1);

    // Writes to the PC as they are (paced).
    void send(uint8_t byte);
    void send(const QByteArray& bytes);

    // Writes a reply with the reply faults applied (refusal, short, corrupt).
    void sendReply(const QByteArray& reply);
    // Writes a status byte: 'U', or '3' under a refusal fault, or nothing under a short-reply fault.
    void sendStatus(uint8_t ok = AckByte);
    // Echo of a data byte (1-based index) with the data-echo faults applied.
    void sendDataEcho(uint8_t byte, int index);
    // One fault switch of this command, or none. Fires (uses it up) when found.
    std::optional<Fault> takeFault(FaultKind kind);
    // The same for packet `packet` (1-based) of a download: switches that
    // name a later packet do not fire yet.
    std::optional<Fault> takePacketFault(FaultKind kind, qint64 packet);
    // sendReply with the faults of packet `packet`.
    void sendPacket(const QByteArray& packet, qint64 index);

    bool stopping() const;

    // Milliseconds from the end of the last byte sent to the start of the
    // last byte read: how long the PC took to answer.
    double lastAnswerGapMs() const;

    // The recorder changes its own line rate (0: back to the configured one).
    void setOwnBaud(int baud);

private:
    friend class RecorderSim;
    Session(RecorderSim& sim, uint8_t command) : sim_(sim), command_(command) {}
    void echoDelay();
    RecorderSim& sim_;
    uint8_t command_;
    int slowEchoMs_ = 0;  // a slow-echo fault of this command also delays its data echoes
};

using CommandHandler = std::function<void(Session&)>;

// The memory download (command 7, and '1' with a start address):
// recorder_sim_download.cpp.
// `source` is what the packets carry: the data memory, or another store
// of the recorder read the same way.
CommandHandler MemoryDownloadHandler(bool withAddress, QByteArray RecorderState::*source = &RecorderState::memory);
// Trim write, flash block erase and total erase for a type:
// recorder_sim_programming.cpp.
void InstallProgrammingCommands(std::map<uint8_t, CommandHandler>& table, int type);
// The satellite pop-up tag's transceiver program commands (type 28 only):
// recorder_sim_hverix.cpp.
void InstallHverixCommands(std::map<uint8_t, CommandHandler>& table, int type);
// Its transceiver, burn wire and measurements: recorder_sim_argos.cpp.
void InstallArgosCommands(std::map<uint8_t, CommandHandler>& table);
// Live readings and the heart-rate calculation test: recorder_sim_online.cpp.
void InstallOnlineCommands(std::map<uint8_t, CommandHandler>& table, int type);
// The magnetometer commands 50, 52, 56 (type 39): recorder_sim_compass.cpp.
void InstallCompassCommands(std::map<uint8_t, CommandHandler>& table, int type);
// The message memory transfer '*' (type 29 with `mes`): recorder_sim_mes.cpp.
void InstallMesCommands(std::map<uint8_t, CommandHandler>& table, const RecorderConfig& config);
// The satellite pop-up tag's memory sections and bootloader (type 28 only):
// recorder_sim_hverix_sections.cpp.
void InstallHverixSectionCommands(std::map<uint8_t, CommandHandler>& table, int type);

// The acoustic pair's modes, configuration, polls and streaming mode
// (types 29 and 30): recorder_sim_acoustic.cpp.
void InstallAcousticCommands(std::map<uint8_t, CommandHandler>& table, const RecorderConfig& config);

class RecorderSim {
public:
    explicit RecorderSim(RecorderConfig config = {});
    ~RecorderSim();
    RecorderSim(const RecorderSim&) = delete;
    RecorderSim& operator=(const RecorderSim&) = delete;

    // Opens the pseudo-terminal pair and starts serving.
    bool start(QString* error = nullptr);
    void stop();
    bool running() const;
    QString slavePath() const;

    // Line rate used for pacing: the rate set here, else the rate the PC set
    // on the port. 0 returns to the port's rate.
    void setBaud(int baud);
    int lineBaud() const;  // as the PC set it on the port, 0 when unknown
    void setPacing(bool on);

    // Fault switches.
    void addFault(const Fault& fault);
    void clearFaults();
    std::vector<Fault> faults() const;

    // Hold switch: the next time `command` is heard the recorder keeps it
    // unanswered (no echo yet) until releaseHold(), then serves it as usual.
    // The PC waits as for a slow recorder, so its read time-out must outlast
    // the hold. A test holds a job of the PC mid-way with it.
    void holdCommand(uint8_t command);
    // The same for a packet of a packet transfer (the memory download, the
    // message memory): packet `packet` (1-based, as the packet faults count)
    // is kept back, the packets before it served, until releaseHold().
    void holdPacket(qint64 packet);
    // Waits until the held command has been heard, or the held packet is
    // due (and is being held).
    bool waitForHold(int timeoutMs = 2000) const;
    bool holding() const;
    void releaseHold();

    // Command table: one entry per command byte. Replaces an entry.
    void setCommand(uint8_t command, CommandHandler handler);
    void removeCommand(uint8_t command);

    // State, copied under the lock.
    const RecorderConfig& config() const { return config_; }
    RecorderMode mode() const;
    void setMode(RecorderMode mode);
    QByteArray image() const;  // register image, byte k = address k + 1
    void setImage(const QByteArray& image, bool fixCrc = true);
    QByteArray ram() const;
    void setRam(const QByteArray& ram);
    QByteArray memory() const;
    void setMemory(const QByteArray& memory);
    RecorderClock clock() const;
    void setClock(const RecorderClock& clock);
    RecorderState state() const;
    // Changes the state under the lock (a test scripting what comes next).
    void editState(const std::function<void(RecorderState&)>& edit);

    // Traffic and counters.
    QByteArray receivedBytes() const;    // every byte heard, in order
    QByteArray sentBytes() const;        // every byte sent, in order
    std::vector<uint8_t> servedCommands() const;  // commands echoed correctly and handed to their handler
    int commandCount(uint8_t command) const;      // of servedCommands
    int nulCount() const;                // NUL bytes heard
    void clearLog();

    // Waits until the PC's bytes are all consumed and no command is being served.
    bool waitForIdle(int timeoutMs = 2000) const;
    // Waits until `command` has been served `count` times in all.
    bool waitForCommandCount(uint8_t command, int count, int timeoutMs = 2000) const;

    // Image CRC of a register image for a type and version (CRC-16/XMODEM
    // over the type's address ranges), and storing it at the type's CRC address.
    static uint16_t ImageCrc(const QByteArray& image, int type, uint8_t version);
    static void StoreImageCrc(QByteArray& image, int type, uint8_t version);
    // A register image for the config: zeros with sub-type, serial, version,
    // sequence number 1 and a valid CRC.
    static QByteArray BuildImage(const RecorderConfig& config);
    // Block CRC of the link (CRC-16/UMTS).
    static uint16_t BlockCrc(const uint8_t* data, int count);

private:
    friend class Session;
    using Clock = std::chrono::steady_clock;

    void serve();
    void installDefaultCommands();
    void handleByte(uint8_t byte);
    bool readByteInternal(uint8_t& byte, int timeoutMs);
    void unreadByte(uint8_t byte);
    bool pumpInput(int timeoutMs);
    void writeBytes(const uint8_t* data, int count);
    std::chrono::nanoseconds byteTime() const;
    bool baudMismatch() const;
    bool isNoAck(uint8_t command) const;
    std::optional<Fault> takeFaultFor(FaultKind kind, int command, int index, qint64 packet = -1);
    void sleepFor(std::chrono::nanoseconds d);
    // Holds the exchange until releaseHold(); lock holds mutex_.
    void holdHere(std::unique_lock<std::mutex>& lock);

    RecorderConfig config_;
    std::set<uint8_t> noAck_;

    mutable std::mutex mutex_;  // guards state_, faults_, logs and the table
    mutable std::condition_variable changed_;
    RecorderState state_;
    std::vector<Fault> faults_;
    std::map<uint8_t, CommandHandler> table_;
    QByteArray received_;
    QByteArray sent_;
    std::vector<uint8_t> served_;
    int nuls_ = 0;
    int nulsIgnored_ = 0;
    std::atomic<bool> busy_{false};
    int holdCommand_ = -1;  // the command to hold when next heard; -1 none
    qint64 holdPacket_ = -1;  // the packet to keep back when its turn comes; -1 none
    bool holding_ = false;  // it has been heard and waits for releaseHold()

    int masterFd_ = -1;
    int slaveFd_ = -1;
    QString slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> baudOverride_{0};
    std::atomic<int> ownBaud_{0};  // the recorder's rate as it changed it; 0: config_.recorderBaud
    std::atomic<bool> pacing_{true};

    // Input heard but not yet consumed, with the time each byte has fully arrived.
    std::deque<std::pair<uint8_t, Clock::time_point>> input_;
    std::atomic<int> pendingInput_{0};
    Clock::time_point rxFreeAt_{};
    Clock::time_point txFreeAt_{};
    Clock::time_point lastSentAt_{};   // the last byte of the last write was handed to the pty
    Clock::time_point lastHeardAt_{};  // the last byte read began to arrive
};

}  // namespace recsim

// The memory download into the raw dump, against the simulated recorder:
// every packet layout, resends of bad packets, the limits, cancel, continue
// and the bulk read of the oldest recorders.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

#include "foundation/identity_flags.h"
#include "foundation/part_file_write.h"
#include "foundation/recorder_state.h"
#include "link/command_primitives.h"
#include "link/data_retrieval.h"
#include "link/identity_flags.h"
#include "link/memory_download.h"
#include "foundation/out_of_range.h"
#include "link/memory_pointer.h"
#include "link/ram_tail.h"
#include "link_test_support.h"
#include "recorded_boxes.h"

using recsim::Fault;
using recsim::FaultKind;
using recsim::RecorderConfig;
using recsim::RecorderMode;
using recsim::Always;

namespace {

QByteArray Memory(int size, int seed = 0)
{
    QByteArray m(size, '\0');
    uint32_t x = 2463534242u + static_cast<uint32_t>(seed);
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        m[i] = static_cast<char>(x & 0xFF);
    }
    return m;
}

// The dump file's values; fails the test on a line that is not a byte.
QByteArray ReadDump(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.readAll();
    QByteArray values;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.endsWith('\r')) << "line without CR LF";
        bool ok = false;
        const int v = line.trimmed().toInt(&ok);
        EXPECT_TRUE(ok && v >= 0 && v <= 255 && QByteArray::number(v) == line.trimmed()) << line.constData();
        values.append(static_cast<char>(v));
    }
    return values;
}

class MemoryDownloadTest : public SimLinkTest {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A recorder of type/version in PC mode serving memory, link opened,
    // CurrentLogger that recorder with its identity flags.
    void Open(TLoggerType type, uint8_t version, const QByteArray& memory, std::vector<Fault> faults = {},
              int readConstantMs = TestReplyTimeoutMs)
    {
        RecorderConfig c = Config(type);
        c.version = version;
        c.memory = memory;
        c.faults = std::move(faults);
        c.shortLastPacket = shortLastPacket;
        c.badCheckPacket128 = badCheckPacket128;
        // The PC answers a short packet after its read time-out.
        c.handshakeTimeoutMs = readConstantMs + 5000;
        Connect(c, readConstantMs);
        SetRecordVersion(version);
        CurrentLogger().SetSerialNumber(c.serial);
        SetSubTypeMode(TRegisterImage::FromByteArray(sim->image()));
        SetVariantFlags(TRegisterImage::FromByteArray(sim->image()));
    }

    bool Download(int count, int64_t start = 1)
    {
        TIgnoreDataStats status;
        return DownloadMemoryToFile(count, dump(), CurrentLogger().TypeNr(), status,
                                    start == 1 ? DownloadFromStartCommand : DownloadContinueCommand, start);
    }

    QString dump() const { return dir.filePath(QStringLiteral("7T1000.DAD")); }

    // The PC's answers to the packets: what it sent after the start handshake.
    QByteArray Answers(int skip = 2)
    {
        sim->waitForIdle();
        return sim->receivedBytes().mid(skip);
    }

    QTemporaryDir dir;
    bool shortLastPacket = false;  // the recorder cuts its last packet where its memory ends
    bool badCheckPacket128 = false;  // type 23 sends packet 128 with a wrong check every time
};

TEST(PacketChecks, CheckByteAndCrc8Table)
{
    EXPECT_EQ(Crc8Step(1, 0), 0x07);
    EXPECT_EQ(Crc8Step(7, 0), 0x15);
    const uint8_t data[] = {0x10, 0x20};
    // 0x10 XOR CRC-8(0x20): 0x20 -> 0x40 -> 0x80 -> 0x07 ... = 0xE0.
    EXPECT_EQ(PacketCheckByte(data, 2), 0x10 ^ Crc8Step(0x20, 0));
    EXPECT_EQ(Crc8Step(0x20, 0), 0xE0);
}

// Packet plans worked out from the layout rules: P and the bytes kept of
// the last packet.
TEST(PacketLayout, PlansOfTheLayouts)
{
    ResetGlobals();
    UseAllRecorderTypes();
    struct Case {
        const char* name;
        TLoggerType type;
        uint8_t version;
        int64_t count;
        TPacketLayoutKind kind;
        int64_t packets;
        int last;
        int firstNumber;
    };
    const Case cases[] = {
        {"uniform 1000", TavikKestoHrtNr, 1, 1000, TPacketLayoutKind::Uniform, 4, 232, 0},
        {"uniform 1024", TavikKestoActG2Nr, 1, 1024, TPacketLayoutKind::Uniform, 4, 256, 0},
        {"type 12", TavikTarvoFNr, 1, 300, TPacketLayoutKind::Type12, 2, 44, 2},
        {"heart", TavikQuelpHRTNr, 5, 129 * 256, TPacketLayoutKind::Heart, 129, 256, 0},
        // Tarvo below firmware 16: 32 KiB banks, u 192, first bank 32448 bytes, W1 = 128.
        {"32k in packet 1", TavikTarvoNr, 10, 100, TPacketLayoutKind::Banked32k, 1, 100, 2},
        {"32k first bank", TavikTarvoNr, 10, 32448, TPacketLayoutKind::Banked32k, 127, 256, 2},
        {"32k bank start", TavikTarvoNr, 10, 32448 + 100, TPacketLayoutKind::Banked32k, 128, 100, 2},
        {"32k after bank start", TavikTarvoNr, 10, 32448 + 255 + 10, TPacketLayoutKind::Banked32k, 129, 10, 2},
        {"32k third bank", TavikTarvoNr, 10, 32448 + 32767 + 1, TPacketLayoutKind::Banked32k, 256, 1, 2},
        // From firmware 16: 64 KiB banks, v 1, W1 = 256; every asked byte is planned.
        {"64k bank start", TavikTarvoNr, 16, 65216 + 255 + 10, TPacketLayoutKind::Banked64k, 257, 10, 1},
        {"64k third bank", TavikTarvoNr, 16, 65216 + 65535 + 1, TPacketLayoutKind::Banked64k, 512, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentLogger().SetTypeNr(c.type);
        SetRecordVersion(c.version);
        TPacketLayout layout;
        ASSERT_TRUE(MakePacketLayout(c.count, c.type, c.version, layout));
        EXPECT_EQ(layout.Kind, c.kind);
        EXPECT_EQ(layout.Packets, c.packets);
        EXPECT_EQ(layout.LastSize, c.last);
        EXPECT_EQ(layout.FirstNumber, c.firstNumber);
    }
    // Type 33: the heart recorder of the newer register layout is uniform.
    CurrentLogger().SetTypeNr(TavikKestoHrtNr);
    HeartNewLayout() = true;
    TPacketLayout layout;
    ASSERT_TRUE(MakePacketLayout(1000, TavikKestoHrtNr, 1, layout));
    EXPECT_EQ(layout.Kind, TPacketLayoutKind::Uniform);
    ResetGlobals();
}

// Every layout: the dump holds exactly the recorder's memory, in order,
// across the last packet kept in part, packet numbers wrapping at 255 and
// bank starts.
TEST_F(MemoryDownloadTest, DumpIsTheRecordersMemoryForEveryLayout)
{
    struct Case {
        const char* name;
        TLoggerType type;
        uint8_t version;
        int count;
        int dataBytes;  // bytes that reach the dump (heart pages keep their page byte)
    };
    const Case cases[] = {
        {"uniform, CRC-16, last packet in part", TavikKestoHrtNr, 1, 1000, 1000},
        {"uniform, numbers wrap at 255", TavikKestoActG2Nr, 1, 257 * 256 + 17, 257 * 256 + 17},
        {"type 12, check byte", TavikTarvoFNr, 3, 2000, 2000},
        {"heart, page bytes at 1 and 129", TavikQuelpHRTNr, 5, 129 * 256 + 300, 129 * 256 + 300 - 2},
        {"heart, second page at 257", TavikQuelpHRTNr, 11, 3000, 3000 - 1},
        {"banked 32 KiB, check byte, bank start", TavikTarvoNr, 10, 32448 + 255 + 300, 32448 + 255 + 300},
        {"banked 64 KiB, two bank starts", TavikTarvoNr, 16, 65216 + 65535 + 700, 65216 + 65535 + 700},
        {"banked with numbers from 1 (MSO)", TavikZibboNr, 9, 65000, 65000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray memory = Memory(c.dataBytes + 600, c.count);
        Open(c.type, c.version, memory);
        ASSERT_TRUE(Download(c.count)) << "code " << int(LastComError());
        EXPECT_EQ(LastComError(), lecOK);
        EXPECT_EQ(ReadDump(dump()), memory.left(c.dataBytes));
        EXPECT_EQ(ReceivedByteCount(), c.count);
        const QByteArray answers = Answers();
        ASSERT_FALSE(answers.isEmpty());
        EXPECT_EQ(static_cast<uint8_t>(answers.back()), StopByte);
        EXPECT_EQ(answers.count(static_cast<char>(RefuseByte)), 0);
        EXPECT_EQ(PacketStatistics().PacketsReceived, PacketStatistics().PacketsRequested);
        TearDown();
        QFile::remove(dump());
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("*#*")}))
            QFile::remove(dir.filePath(f));
    }
}

// A corrupted, short, repeated or missing packet is answered '3' and the
// recorder sends it again; the dump is whole.
TEST_F(MemoryDownloadTest, BadPacketsAreAskedForAgain)
{
    struct Case {
        const char* name;
        Fault fault;
        int resends;
    };
    const Case cases[] = {
        {"corrupted twice", Fault{FaultKind::CorruptByte, 7, 2, 40, 3}, 2},
        {"corrupted check byte", Fault{FaultKind::CorruptByte, 7, 1, 257, 2}, 1},
        {"short", Fault{FaultKind::ShortReply, 7, 1, 30, 2}, 1},
        {"repeated", Fault{FaultKind::RepeatPacket, 7, 1, -1, 3}, 1},
        {"missing", Fault{FaultKind::SkipPacket, 7, 1, -1, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray memory = Memory(1200, 5);
        Open(TavikTarvoFNr, 3, memory, {c.fault});  // check-byte packets, numbers from 2
        ASSERT_TRUE(Download(1200)) << "code " << int(LastComError());
        EXPECT_EQ(ReadDump(dump()), memory);
        EXPECT_EQ(Answers().count(static_cast<char>(RefuseByte)), c.resends);
        EXPECT_EQ(PacketStatistics().PacketsResent, c.resends);
        TearDown();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

// The recorder's own waits: the types whose firmware needs it get EchoDelay
// between a packet and its 'U'; the types that wait for their echoes get it
// before a '3'; every type gets it before the closing 0xCC. The simulated
// recorder notes how long after a packet's last byte each answer came, so
// a lower bound is exact, and a missing wait shows as answers quicker than
// the wait, whatever the machine's speed.
TEST_F(MemoryDownloadTest, AnswersKeepTheRecordersWaits)
{
    struct Case {
        const char* name;
        TLoggerType type;
        uint8_t version;
        bool ackWait;     // 'U' after EchoDelay
        bool refuseWait;  // '3' after EchoDelay
    };
    const Case cases[] = {
        {"heart-rate tag", TavikKestoHrtNr, 1, true, true},
        {"radio tag", TavikZibboRFnr, 3, true, true},
        {"tag without the waits", TavikZibboNr, 9, false, false},
    };
    constexpr int count = 2600;  // 10 or 11 packets
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray memory = Memory(count + 600, 11);
        Open(c.type, c.version, memory, {Fault{FaultKind::CorruptByte, 7, 1, 3, 4}});
        LinkTiming().EchoDelay = 50;
        ASSERT_TRUE(Download(count)) << "code " << int(LastComError());
        EXPECT_EQ(ReadDump(dump()), memory.left(count));
        ASSERT_TRUE(sim->waitForIdle(10000));
        const auto answers = sim->state().packetAnswers;
        ASSERT_GE(answers.size(), 10u);
        double quickestAck = 1e9;
        for (const auto& a : answers) {
            SCOPED_TRACE(testing::Message() << "packet " << a.packet << " answer " << int(a.answer));
            // A wait of 50 ms is never shorter; 1 ms for the clocks' grain.
            if (a.answer == StopByte || (a.answer == AckByte && c.ackWait) || (a.answer == RefuseByte && c.refuseWait))
                EXPECT_GE(a.gapMs, 49.0);
            if (a.answer == AckByte)
                quickestAck = std::min(quickestAck, a.gapMs);
        }
        EXPECT_EQ(answers.back().answer, StopByte);
        EXPECT_EQ(std::count_if(answers.begin(), answers.end(), [](const auto& a) { return a.answer == RefuseByte; }),
                  1);
        // Without the wait some 'U' of ten comes sooner than it, however
        // loaded the machine.
        if (!c.ackWait)
            EXPECT_LT(quickestAck, 49.0);
        TearDown();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

// The limits end the download with their codes and 0xCC; what arrived
// before stays in the dump.
TEST_F(MemoryDownloadTest, LimitsEndTheDownloadWithTheirCodes)
{
    struct Case {
        const char* name;
        Fault fault;
        TLinkErrorCode code;
        int refusals;
    };
    const Case cases[] = {
        {"three empty reads", Fault{FaultKind::ShortReply, 7, Always, 258, 2}, lecReceiveError, 2},
        {"21 short reads", Fault{FaultKind::ShortReply, 7, Always, 5, 2}, lecReceiveError, 20},
        {"31 failed checks", Fault{FaultKind::CorruptByte, 7, Always, 10, 2}, lecCrcErrors, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray memory = Memory(1000, 9);
        // The first byte of a packet may take the protocol's whole time-out
        // to come, however loaded the machine; a packet's bytes come in one
        // write, so a short one is over soon after its last byte.
        Open(TavikKestoHrtNr, 1, memory, {c.fault}, 2000);
        TSerialTimeouts t = Form2().ComPort().Timeouts();
        t.ReadMultiplierMs = 0;
        t.ReadIntervalMs = 250;
        Form2().ComPort().SetTimeouts(t);
        EXPECT_FALSE(Download(1000));
        EXPECT_EQ(LastComError(), c.code);
        const QByteArray answers = Answers();
        ASSERT_FALSE(answers.isEmpty());
        EXPECT_EQ(static_cast<uint8_t>(answers.back()), StopByte);
        EXPECT_EQ(answers.count(static_cast<char>(RefuseByte)), c.refusals);
        EXPECT_EQ(ReadDump(dump()), memory.left(256));  // packet 1 only
        TearDown();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

// The satellite tag may send its last packet with only the bytes left; the
// PC takes it as it comes, and a full last packet as before. A spoilt short
// packet is asked for again.
TEST_F(MemoryDownloadTest, SatelliteTagsShortLastPacket)
{
    struct Case {
        const char* name;
        bool shortLast;
        int count;
        std::vector<Fault> faults;
        int resends;
    };
    const Case cases[] = {
        {"short, 1000 bytes: 232 in the last", true, 1000, {}, 0},
        {"short, one packet of 29 bytes", true, 29, {}, 0},
        {"short last packet spoilt once", true, 1000, {Fault{FaultKind::CorruptByte, 7, 1, 5, 4}}, 1},
        {"full last packet", false, 1000, {}, 0},
        {"a whole number of packets", true, 512, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray memory = Memory(c.count, c.count);
        shortLastPacket = c.shortLast;
        Open(PTHverixNr, 1, memory, c.faults);
        ASSERT_TRUE(Download(c.count)) << "code " << int(LastComError());
        EXPECT_EQ(ReadDump(dump()), memory);
        EXPECT_EQ(ReceivedByteCount(), c.count);
        const QByteArray answers = Answers();
        ASSERT_FALSE(answers.isEmpty());
        EXPECT_EQ(static_cast<uint8_t>(answers.back()), StopByte);
        EXPECT_EQ(answers.count(static_cast<char>(RefuseByte)), c.resends);
        EXPECT_EQ(PacketStatistics().PacketErrors, 0);
        TearDown();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

// Packet 128 of type 23: its firmware sends it with a wrong check. It is
// asked for once more and kept when the second copy is byte for byte the
// first; a copy that differs is a bad packet like any other. 200 packets
// (64 KiB banks: packet 1 holds 192 bytes).
TEST_F(MemoryDownloadTest, Type23Packet128KeptOnTwoIdenticalCopies)
{
    constexpr int count = 192 + 199 * 256;
    struct Case {
        const char* name;
        bool badCheck;
        std::vector<Fault> faults;
        bool ok;
        int resends;
        std::vector<int64_t> kept;
    };
    const Case cases[] = {
        {"wrong check every time", true, {}, true, 1, {128}},
        {"corrupted once", false, {Fault{FaultKind::CorruptByte, 7, 1, 0, 128}}, true, 1, {}},
        // The first copy's data differ from the second's: no copy is kept
        // unchecked, the 31st failure ends the download.
        {"wrong check, first copy corrupted", true, {Fault{FaultKind::CorruptByte, 7, 1, 5, 128}}, false, 30, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray memory = Memory(count, 3);
        badCheckPacket128 = c.badCheck;
        Open(TavikZibboRFnr, 3, memory, c.faults);
        EXPECT_EQ(Download(count), c.ok) << "code " << int(LastComError());
        EXPECT_EQ(PacketStatistics().PacketsRequested, 200);
        EXPECT_EQ(Answers().count(static_cast<char>(RefuseByte)), c.resends);
        EXPECT_EQ(PacketStatistics().AcceptedOnIdenticalCopies, c.kept);
        if (c.ok) {
            // The dump is what the recorder served.
            EXPECT_EQ(ReadDump(dump()), memory);
            EXPECT_EQ(PacketStatistics().PacketsResent, c.resends);
        } else {
            EXPECT_EQ(LastComError(), lecCrcErrors);
            EXPECT_EQ(ReadDump(dump()), memory.left(192 + 126 * 256));
        }
        TearDown();
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }
}

// Continuing at packet 5 sends the address of its first byte and appends.
TEST_F(MemoryDownloadTest, ContinueAtAPacketAppends)
{
    const QByteArray memory = Memory(3000, 1);
    Open(TavikKestoHrtNr, 1, memory);
    {
        QFile f(dump());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\r\n2\r\n");
    }
    ASSERT_TRUE(Download(1500, 5));
    const QByteArray received = Answers(0);
    EXPECT_EQ(received.left(6), Bytes({0x31, AckByte, 0x00, 0x04, 0x00, 0x00}));
    EXPECT_EQ(ReadDump(dump()), Bytes({1, 2}) + memory.mid(1024, 1500 - 1024));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*#*")}).isEmpty());
}

// A new download never overwrites an earlier dump: it is kept as 1#, 2#, ...
TEST_F(MemoryDownloadTest, EarlierDumpIsKeptUnderTheFirstFreeNumber)
{
    const QByteArray memory = Memory(600, 2);
    Open(TavikKestoHrtNr, 1, memory);
    for (int n : {1, 2, 3, 5}) {
        QFile f(dir.filePath(QString::number(n) + QStringLiteral("#7T1000.DAD")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    {
        QFile f(dump());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("9\r\n");
    }
    ASSERT_TRUE(Download(600));
    EXPECT_EQ(ReadDump(dir.filePath(QStringLiteral("4#7T1000.DAD"))), Bytes({9}));
    EXPECT_EQ(ReadDump(dump()), memory);
}

// Cancel stops the download within 100 ms, answers 0xCC and leaves the
// recorder in PC mode, ready for the next command. The read it cut short is
// neither a resent packet nor a receive error.
TEST_F(MemoryDownloadTest, CancelStopsPromptlyWithStopByte)
{
    const QByteArray memory = Memory(20000, 4);
    RecorderConfig c = Config(TavikKestoHrtNr);
    c.memory = memory;
    c.pacing = true;
    Connect(c, 2000);
    TSerialTimeouts t = Form2().ComPort().Timeouts();
    t.ReadMultiplierMs = 20;
    Form2().ComPort().SetTimeouts(t);
    std::atomic<bool> result{true};
    QElapsedTimer stopped;
    std::thread worker([&] {
        result = Download(20000);
        stopped.start();
    });
    // Cancelled while the third packet is on its way.
    ASSERT_TRUE(WaitFor([&] { return sim->state().packetAnswers.size() >= 2; }, 60000));
    QElapsedTimer clock;
    clock.start();
    GlobalDelay().Cancel();
    worker.join();
    const qint64 latency = clock.elapsed() - stopped.elapsed();
    EXPECT_FALSE(result);
    EXPECT_EQ(LastComError(), lecEscActivation);
    EXPECT_LT(latency, 100);
    EXPECT_GT(ReceivedByteCount(), 0);
    EXPECT_EQ(PacketStatistics().PacketsResent, 0);
    EXPECT_EQ(PacketStatistics().PacketErrors, 0);

    // The recorder ends the download and serves the next command.
    ASSERT_TRUE(WaitFor([&] {
        const auto answers = sim->state().packetAnswers;
        return !answers.empty() && answers.back().answer == StopByte;
    }, 30000));
    ASSERT_TRUE(sim->waitForIdle(30000));
    const QByteArray received = sim->receivedBytes();
    EXPECT_EQ(static_cast<uint8_t>(received.back()), StopByte);
    EXPECT_EQ(received.count(static_cast<char>(RefuseByte)), 0);
    EXPECT_EQ(sim->mode(), RecorderMode::PcMode);
    GlobalDelay().Reset();
    GlobalDelay().SetCanceled(false);
    ASSERT_TRUE(SendCommandReadReply(10, 4));
    EXPECT_EQ(DataBuffer()[1], TypeCodes[TavikKestoHrtNr]);
    EXPECT_EQ(ReadDump(dump()), memory.left(ReceivedByteCount()));
}

// The bulk read of the oldest stationary recorders, and its cancel.
TEST_F(MemoryDownloadTest, BulkReadOfTheOldestRecorders)
{
    const QByteArray memory = Memory(600, 6);
    RecorderConfig c = Config(PelluneRoderNr);
    c.serial = 500;
    c.memory = memory;
    Connect(c);
    // The old identity talks at 9600 baud.
    BaudRate() = 9600;
    Form2().ComPort().SetBaudRate(9600);
    CurrentLogger().SetSerialNumber(500);
    TIgnoreDataStats status;
    ASSERT_TRUE(ReadMemoryToFile(600, dump(), status));
    EXPECT_EQ(ReadDump(dump()), memory);
    EXPECT_EQ(ReceivedByteCount(), 600);

    // Cancelled: a failure, the bytes so far kept.
    GlobalDelay().Cancel();
    EXPECT_FALSE(ReadMemoryToFile(600, dump(), status));
    EXPECT_EQ(LastComError(), lecEscActivation);
    EXPECT_EQ(ReadDump(dir.filePath(QStringLiteral("1#7T1000.DAD"))), memory);
}

}  // namespace

namespace {

class TLines : public TIgnoreDataStatsOf<IRetrieveStatus> {
public:
    void AddLine(const QString& l) override { lines.append(l); }
    void LastLine(const QString& l) override
    {
        if (lines.isEmpty())
            lines.append(l);
        else
            lines.last() = l;
    }
    void EnablePacketTexts(bool) override {}
    QStringList lines;
};

// An error raised anywhere in the retrieval is its failure, with its text;
// it never passes for a retrieval.
TEST_F(MemoryDownloadTest, ErrorRaisedInTheRetrievalIsItsFailure)
{
    const QByteArray memory = Memory(700, 8);
    Open(TavikKestoHrtNr, 3, memory);
    CurrentLogger().SetRecorderName();
    RecorderConnected() = true;
    MeasBytesUsed() = 700;
    RetrievalTiming() = TRetrievalTiming{0, 0, 0};
    RetrievalServices().WriteMITFile = [](const QString&, QString&) -> bool { throw std::runtime_error("The disk is gone"); };
    RRetrieveData data;
    data.DataFileName = dir.filePath(QStringLiteral("7T1000.MID"));
    TLines status;
    EXPECT_EQ(RetrieveData(data, status), 0);
    EXPECT_EQ(data.ErrorText, QStringLiteral("The disk is gone"));
    EXPECT_EQ(data.ReceivedBytes, 700);
    EXPECT_TRUE(status.lines.contains(QStringLiteral("Retrieving data..\t\tOK")));
    EXPECT_EQ(RetrievalLogLine(data), QStringLiteral("Failed to retrieve recorder data: The disk is gone (700 of 700 bytes)"));
    EXPECT_FALSE(GlobalDelay().Canceled());
}

// A disk that fills while the dump is written (here a limit of the file's
// size) fails the retrieval with the system's reason, in the box and in the
// log; the failed download never says its data was retrieved. The dump ends
// with the last whole packet, and the earlier dump stays as it was.
TEST_F(MemoryDownloadTest, AFullDiskFailsTheRetrievalWithItsReason)
{
    const QByteArray memory = Memory(2000, 14);
    Open(TavikKestoHrtNr, 3, memory);
    CurrentLogger().SetRecorderName();
    RecorderConnected() = true;
    MeasBytesUsed() = 2000;
    RetrievalTiming() = TRetrievalTiming{0, 0, 0};
    {
        QFile f(dump());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("9\r\n");
    }
    TRecordedBoxes boxes;
    SetMessageBoxPresenter(&boxes);
    RRetrieveData data;
    data.DataFileName = dir.filePath(QStringLiteral("7T1000.MID"));
    TLines status;
    {
        const FileSizeLimit full(2000);
        EXPECT_EQ(RetrieveData(data, status), 0);
    }
    SetMessageBoxPresenter(nullptr);

    ASSERT_GT(data.ReceivedBytes, 0);
    ASSERT_LT(data.ReceivedBytes, 2000);
    const QString count = QStringLiteral("Number of Data Retrieved: ") + QString::number(data.ReceivedBytes);
    const QString reason = QStringLiteral("The dump %1 could not be written: %2")
                               .arg(QDir::toNativeSeparators(dump()), ErrnoText(EFBIG));
    EXPECT_EQ(boxes.Shown, QStringList{QStringLiteral("Communication Fault!|File creation error\rCheck the path "
                                                      "definition\r") + count + QLatin1Char('\r') + reason});
    EXPECT_EQ(RetrievalLogLine(data), QStringLiteral("Failed to retrieve recorder data: File creation error ") + count +
                                          QLatin1Char(' ') + reason + QStringLiteral(" (%1 of 2000 bytes)").arg(data.ReceivedBytes));
    EXPECT_TRUE(status.lines.contains(QStringLiteral("Retrieving data..\t\tFault")));
    EXPECT_FALSE(status.lines.contains(QStringLiteral("Data Retrieved OK.")));
    EXPECT_TRUE(data.ConversionError.isEmpty());
    EXPECT_FALSE(DataRetrieved());
    EXPECT_EQ(ReadDump(dump()), memory.left(data.ReceivedBytes));
    EXPECT_EQ(ReadDump(dir.filePath(QStringLiteral("1#7T1000.DAD"))), Bytes({9}));
}

}  // namespace

namespace {

// The production quick test asks for 1200 bytes and stops after the dump.
TEST_F(MemoryDownloadTest, QuickTestRetrievalStopsAfterTheDump)
{
    const QByteArray memory = Memory(3000, 12);
    Open(TavikKestoHrtNr, 3, memory);
    CurrentLogger().SetRecorderName();
    RecorderConnected() = true;
    MeasBytesUsed() = 3000;
    int reports = 0;
    RetrievalServices().WriteMITFile = [&](const QString&, QString&) { return ++reports > 0; };
    RRetrieveData data;
    data.F9ON = true;
    data.DataFileName = dir.filePath(QStringLiteral("7T1000.MID"));
    TLines status;
    EXPECT_EQ(RetrieveData(data, status), 1200);
    EXPECT_EQ(data.ResultMax, 1200);
    EXPECT_EQ(ReadDump(dump()), memory.left(1200));
    EXPECT_EQ(reports, 0);
    EXPECT_FALSE(status.lines.contains(QStringLiteral("Converting the data")));
    EXPECT_EQ(RetrievalLogLine(data), QStringLiteral("Recorder data retrieved: 1200 of 1200 bytes"));
}

}  // namespace

namespace {

// What the recorder still held in RAM at the connect is handed to the
// conversion, a tail of an earlier retrieval never is; the out-of-range
// corrections of a reconversion are not applied.
TEST_F(MemoryDownloadTest, ConversionGetsTheRamTailAndNoCorrections)
{
    const QByteArray memory = Memory(700, 13);
    Open(TavikKestoHrtNr, 3, memory);
    CurrentLogger().SetRecorderName();
    RecorderConnected() = true;
    MeasBytesUsed() = 700;
    RetrievalTiming() = TRetrievalTiming{0, 0, 0};
    RetrievalServices().WriteMITFile = [](const QString&, QString&) { return true; };
    TRamTailValue temp, cond;
    uint8_t dvMode = 9, uvMode = 9;
    RetrievalServices().Convert = [&](const QString&, QString&) {
        temp = RamTailTemp();
        cond = RamTailCond();
        dvMode = DvCorrectionMode();
        uvMode = UvCorrectionMode();
        return true;
    };
    struct Case {
        TReferenceValue A, Conductivity;
        TRamTailValue Temp, Cond;
    };
    const Case cases[] = {
        {{2100, true}, {}, {2100, true}, {}},
        {{}, {3100, true}, {}, {3100, true}},
        {{}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        DvCorrectionMode() = 2;  // chosen for an earlier reconversion
        UvCorrectionMode() = 1;
        ReferenceValueA() = c.A;
        ConductivityReference() = c.Conductivity;
        RamTailTemp() = {1500, true};  // left from an earlier retrieval
        RamTailCond() = {1600, true};
        RRetrieveData data;
        data.DataFileName = dir.filePath(QStringLiteral("7T1000.MID"));
        TLines status;
        EXPECT_EQ(RetrieveData(data, status), 700);
        EXPECT_EQ(temp, c.Temp);
        EXPECT_EQ(cond, c.Cond);
        // The retrieval converts without out-of-range corrections.
        EXPECT_EQ(dvMode, 0);
        EXPECT_EQ(uvMode, 0);
    }

    // A new connect or an opened measurement starts without a tail.
    ClearImageReferenceValues();
    EXPECT_FALSE(RamTailTemp().Present);
    EXPECT_FALSE(RamTailCond().Present);
}

}  // namespace

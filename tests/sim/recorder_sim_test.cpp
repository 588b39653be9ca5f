// Tests of the simulated recorder itself, from a plain POSIX terminal: what
// the PC side may rely on when it talks to it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

#include <chrono>
#include <thread>
#include <gtest/gtest.h>

#include "foundation/crc.h"
#include "foundation/logger_type.h"
#include "foundation/register_image.h"
#include "recorder_sim.h"

using namespace recsim;

namespace {

// The PC end of the line: the slave device opened raw at a baud rate.
class Port {
public:
    Port(const QString& path, speed_t speed)
    {
        fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd_ < 0)
            return;
        termios t{};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(fd_, TCSANOW, &t);
    }
    ~Port()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

    void write(const QByteArray& bytes) { ASSERT_EQ(::write(fd_, bytes.constData(), bytes.size()), bytes.size()); }
    void write(uint8_t b) { write(QByteArray(1, static_cast<char>(b))); }

    // Up to count bytes, waiting at most timeoutMs for each.
    QByteArray read(int count, int timeoutMs = 2000)
    {
        QByteArray out;
        while (out.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::read(fd_, buf, std::min<size_t>(sizeof buf, static_cast<size_t>(count - out.size())));
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

private:
    int fd_ = -1;
};

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

RecorderConfig PcModeConfig(int type = TavikKestoHrtNr)
{
    RecorderConfig c;
    c.type = type;
    c.version = 20;
    c.serial = 1234;
    c.initialMode = RecorderMode::PcMode;
    c.pacing = false;
    return c;
}

}  // namespace

TEST(RecorderSim, WakesOnNulAndEntersPcModeWithCommand12)
{
    RecorderConfig c = PcModeConfig();
    c.initialMode = RecorderMode::Asleep;
    c.nulsIgnoredAsleep = 1;  // answers the second NUL
    RecorderSim sim(c);
    ASSERT_TRUE(sim.start());
    Port port(sim.slavePath(), B4800);
    ASSERT_TRUE(port.ok());

    // Asleep, a command is not heard.
    port.write(10);
    EXPECT_TRUE(port.read(1, 200).isEmpty());
    port.write(0x00);
    EXPECT_TRUE(port.read(1, 200).isEmpty());
    port.write(0x00);
    EXPECT_EQ(port.read(1).size(), 1);
    EXPECT_EQ(sim.mode(), RecorderMode::Awake);
    EXPECT_EQ(sim.nulCount(), 2);
    EXPECT_TRUE(port.read(1, 100).isEmpty());  // the waking NUL gets one byte only

    // Awake, a NUL is answered with NUL and 'U' (the presence test), the
    // identity command is refused, other commands are not heard; command
    // 12 is answered without 'U'.
    port.write(0x00);
    EXPECT_EQ(port.read(2), Bytes({0x00, AckByte}));
    port.write(10);
    EXPECT_EQ(port.read(1, 200), Bytes({RefuseByte}));
    port.write(6);
    EXPECT_TRUE(port.read(1, 200).isEmpty());
    port.write(PcModeCommand);
    EXPECT_EQ(port.read(2), Bytes({12, 2}));
    EXPECT_EQ(sim.mode(), RecorderMode::PcMode);
    // A command is counted once its reply is out, so the reply can arrive first.
    EXPECT_TRUE(sim.waitForCommandCount(12, 1));
    EXPECT_EQ(sim.commandCount(12), 1);
}

TEST(RecorderSim, EchoThenAcknowledgeThenReply)
{
    RecorderSim sim(PcModeConfig());
    ASSERT_TRUE(sim.start());
    Port port(sim.slavePath(), B4800);

    // Identity: the reply waits for 'U'.
    port.write(10);
    EXPECT_EQ(port.read(1), Bytes({10}));
    EXPECT_TRUE(port.read(1, 200).isEmpty());
    port.write(AckByte);
    EXPECT_EQ(port.read(4), Bytes({TypeCodes[TavikKestoHrtNr], 20, 1234 & 0xFF, 1234 >> 8}));

    // Register image with a valid image CRC, as the foundation computes it.
    port.write(6);
    EXPECT_EQ(port.read(1), Bytes({6}));
    port.write(AckByte);
    const TRec& row = LoggerTypeTable[TavikKestoHrtNr];
    const QByteArray image = port.read(row.MaxInd);
    ASSERT_EQ(image.size(), row.MaxInd);
    EXPECT_EQ(image, sim.image());
    TRegisterImage rid(row.MaxInd);
    for (int a = 1; a <= row.MaxInd; ++a)
        rid[a] = static_cast<uint8_t>(image[a - 1]);
    TRidCrcContext ctx;
    ctx.RecVersion = 20;
    ctx.NewRegisterLayout = DefaultNewRegisterLayout(TavikKestoHrtNr);
    ctx.MaxIndSize = row.MaxInd;
    EXPECT_EQ(CalcRidCrc(rid, TavikKestoHrtNr, ctx), rid.Word(row.CRCA));

    // A status command answers 'U' after 'U'.
    port.write(9);
    EXPECT_EQ(port.read(1), Bytes({9}));
    port.write(AckByte);
    EXPECT_EQ(port.read(1), Bytes({AckByte}));
    EXPECT_TRUE(sim.waitForCommandCount(9, 1));
    EXPECT_EQ(sim.servedCommands(), (std::vector<uint8_t>{10, 6, 9}));
}

// The hold switch keeps the next arrival of its command unanswered until it
// is released; the command is then served as usual, and only once held.
TEST(RecorderSim, HoldKeepsACommandUnansweredUntilReleased)
{
    RecorderSim sim(PcModeConfig());
    ASSERT_TRUE(sim.start());
    Port port(sim.slavePath(), B4800);
    sim.holdCommand(9);
    EXPECT_FALSE(sim.holding());
    port.write(9);
    ASSERT_TRUE(sim.waitForHold());
    EXPECT_TRUE(port.read(1, 200).isEmpty());
    sim.releaseHold();
    EXPECT_EQ(port.read(1), Bytes({9}));
    port.write(AckByte);
    EXPECT_EQ(port.read(1), Bytes({AckByte}));
    EXPECT_FALSE(sim.holding());
    port.write(9);
    EXPECT_EQ(port.read(1), Bytes({9}));
    port.write(AckByte);
    EXPECT_EQ(port.read(1), Bytes({AckByte}));
    EXPECT_TRUE(sim.waitForCommandCount(9, 2));
}

// The image CRC of the simulator agrees with the foundation's for every
// type whose ranges do not depend on identity flags.
TEST(RecorderSim, ImageCrcAgreesWithFoundation)
{
    for (int type = 0; type < LoggerTypeCount; ++type) {
        const int size = LoggerTypeTable[static_cast<size_t>(type)].MaxInd;
        if (size == 0)
            continue;
        for (uint8_t version : {uint8_t(1), uint8_t(20)}) {
            QByteArray bytes(size, '\0');
            TRegisterImage rid(size);
            for (int a = 1; a <= size; ++a) {
                const auto v = static_cast<uint8_t>(QRandomGenerator::global()->bounded(256));
                bytes[a - 1] = static_cast<char>(v);
                rid[a] = v;
            }
            TRidCrcContext ctx;
            ctx.RecVersion = version;
            ctx.MaxIndSize = size;
            ctx.NewRegisterLayout = DefaultNewRegisterLayout(static_cast<TLoggerType>(type));
            if (type == 0 || type == 2)
                ctx.NewRegisterLayout = version > 13;
            if (type == 4)
                ctx.NewRegisterLayout = version > 6;
            if (type == 5)
                ctx.NewRegisterLayout = version > 7;
            EXPECT_EQ(RecorderSim::ImageCrc(bytes, type, version),
                      CalcRidCrc(rid, static_cast<TLoggerType>(type), ctx))
                << "type " << type << " version " << int(version);
        }
    }
    const QByteArray digits("123456789");
    EXPECT_EQ(RecorderSim::BlockCrc(reinterpret_cast<const uint8_t*>(digits.constData()), 9), 0xFEE8);
}

TEST(RecorderSim, FaultSwitches)
{
    struct Case {
        const char* fault;
        uint8_t command;
        QByteArray afterEcho;  // what the PC sees: echo, then after 'U'
    };
    const uint8_t code = TypeCodes[TavikKestoHrtNr];
    const std::vector<Case> cases{
        {"no-echo=10", 10, {}},
        {"wrong-echo=10", 10, Bytes({11})},
        {"wrong-echo=10,1,0x99", 10, Bytes({0x99})},
        {"refuse=9", 9, Bytes({9, '3'})},
        {"refuse=10", 10, Bytes({10, '3'})},
        {"short-reply=10", 10, Bytes({10, code, 20, 1234 & 0xFF})},
        {"short-reply=10,1,4", 10, Bytes({10})},
        {"corrupt=10,1,1", 10, Bytes({10, code, 20 ^ 0xFF, 1234 & 0xFF, 1234 >> 8})},
        {"silence=*,2", 10, {}},  // the command and the 'U' are not heard
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault);
        auto fault = ParseFault(QString::fromLatin1(k.fault));
        ASSERT_TRUE(fault.has_value());
        RecorderSim sim(PcModeConfig());
        sim.addFault(*fault);
        ASSERT_TRUE(sim.start());
        Port port(sim.slavePath(), B4800);
        port.write(k.command);
        QByteArray seen = port.read(1, 300);
        if (!seen.isEmpty() && static_cast<uint8_t>(seen[0]) == k.command) {
            port.write(AckByte);
            seen += port.read(k.afterEcho.size() - 1 + 1, 300);
        } else {
            port.write(AckByte);
        }
        EXPECT_EQ(seen, k.afterEcho);
        ASSERT_TRUE(sim.waitForIdle());
        // Used up: the next identity exchange is whole.
        port.write(10);
        EXPECT_EQ(port.read(1), Bytes({10}));
        port.write(AckByte);
        EXPECT_EQ(port.read(4), Bytes({code, 20, 1234 & 0xFF, 1234 >> 8}));
        EXPECT_TRUE(sim.faults().empty());
    }
    EXPECT_FALSE(ParseFault(QStringLiteral("bogus")).has_value());
    EXPECT_FALSE(ParseFault(QStringLiteral("refuse=300")).has_value());
    auto always = ParseFault(QStringLiteral("slow-echo=*,*,250"));
    ASSERT_TRUE(always.has_value());
    EXPECT_EQ(always->command, AnyCommand);
    EXPECT_EQ(always->times, Always);
    EXPECT_EQ(always->arg, 250);
}

TEST(RecorderSim, AckedWriteStoresEchoedBytesAndStopsOnStopByte)
{
    // Settings upload of a tag below its settings-byte firmware: each byte
    // echoed, answered 'U', echoed again; a wrong echo is answered 0xCC.
    RecorderConfig c = PcModeConfig(TavikQuelpNr);
    c.version = 12;  // below the settings-byte firmware (20): second echo
    c.faults.push_back(Fault{FaultKind::WrongDataEcho, 15, 1, 3});
    RecorderSim sim(c);
    ASSERT_TRUE(sim.start());
    Port port(sim.slavePath(), B4800);
    port.write(15);
    ASSERT_EQ(port.read(1), Bytes({15}));
    port.write(AckByte);
    for (uint8_t v : {0x41, 0x42}) {
        port.write(v);
        EXPECT_EQ(port.read(1), Bytes({v}));
        port.write(AckByte);
        EXPECT_EQ(port.read(1), Bytes({v}));
    }
    port.write(0x43);
    EXPECT_EQ(port.read(1), Bytes({0x43 ^ 0xFF}));
    port.write(StopByte);
    ASSERT_TRUE(sim.waitForCommandCount(15, 1));
    const QByteArray image = sim.image();
    EXPECT_EQ(static_cast<uint8_t>(image[15]), 0x41);  // address 16
    EXPECT_EQ(static_cast<uint8_t>(image[16]), 0x42);
    EXPECT_EQ(static_cast<uint8_t>(image[17]), 0);     // abandoned
}

TEST(RecorderSim, PacketDownloadAndBlockUpload)
{
    RecorderConfig c = PcModeConfig(TavikKestoActG2Nr);
    for (int i = 0; i < 1000; ++i)
        c.memory.append(static_cast<char>(i * 7));
    c.faults.push_back(Fault{FaultKind::CorruptByte, 7, 1, 5});
    RecorderSim sim(c);
    ASSERT_TRUE(sim.start());
    Port port(sim.slavePath(), B4800);

    port.write(7);
    ASSERT_EQ(port.read(1), Bytes({7}));
    port.write(AckByte);
    QByteArray dump;
    int resent = 0;
    for (int packet = 0; packet < 4;) {
        const QByteArray p = port.read(259);
        ASSERT_EQ(p.size(), 259);
        const auto* d = reinterpret_cast<const uint8_t*>(p.constData());
        const uint16_t crc = static_cast<uint16_t>(d[257] << 8 | d[258]);
        EXPECT_EQ(d[256], packet);
        if (CalcCrc16Block(d, 256) != crc) {
            ++resent;
            port.write(RefuseByte);
            continue;
        }
        dump += p.left(256);
        ++packet;
        port.write(packet == 4 ? StopByte : AckByte);
    }
    EXPECT_EQ(resent, 1);
    EXPECT_EQ(dump.left(1000), c.memory);
    EXPECT_EQ(dump.mid(1000), QByteArray(24, static_cast<char>(0xFF)));

    // Continue at packet 3 with '1' and the address of its first byte.
    port.write(0x31);
    ASSERT_EQ(port.read(1), Bytes({0x31}));
    port.write(Bytes({AckByte, 0x00, 0x02, 0x00, 0x00}));
    const QByteArray p3 = port.read(259);
    ASSERT_EQ(p3.size(), 259);
    EXPECT_EQ(static_cast<uint8_t>(p3[256]), 2);
    EXPECT_EQ(p3.left(256), c.memory.mid(512, 256));
    port.write(StopByte);

    // Block upload of 300 bytes: one CRC exchange after 256 bytes.
    QByteArray block;
    for (int i = 0; i < 300; ++i)
        block.append(static_cast<char>(i));
    port.write(95);
    ASSERT_EQ(port.read(1), Bytes({95}));
    port.write(AckByte);
    port.write(Bytes({0x2C, 0x01, 0x00, 0x00}));
    port.write(block.left(256));
    const QByteArray crc = port.read(2);
    ASSERT_EQ(crc.size(), 2);
    EXPECT_EQ(static_cast<uint16_t>(static_cast<uint8_t>(crc[0]) | static_cast<uint8_t>(crc[1]) << 8),
              CalcCrc16Block(reinterpret_cast<const uint8_t*>(block.constData()), 256));
    port.write(AckByte);
    EXPECT_EQ(port.read(1), Bytes({AckByte}));
    port.write(block.mid(256));
    port.write(StopByte);
    ASSERT_TRUE(sim.waitForCommandCount(95, 1));
    EXPECT_EQ(sim.state().upload, block);
}

TEST(RecorderSim, WrongLineRateIsNotHeard)
{
    RecorderConfig c = PcModeConfig();
    c.initialMode = RecorderMode::Asleep;
    RecorderSim sim(c);
    ASSERT_TRUE(sim.start());
    {
        Port port(sim.slavePath(), B9600);
        port.write(0x00);
        EXPECT_TRUE(port.read(1, 300).isEmpty());
        EXPECT_EQ(sim.lineBaud(), 9600);
    }
    Port port(sim.slavePath(), B4800);
    port.write(0x00);
    EXPECT_EQ(port.read(1).size(), 1);
}

TEST(RecorderSim, PacingFollowsTheLineRate)
{
    // 2400 baud: 10 bit times per byte, so the RID of a Zibbo tag (319 bytes)
    // needs over 1.3 s; a generous lower bound only.
    RecorderConfig c = PcModeConfig(TavikZibboNr);
    c.pacing = true;
    RecorderSim sim(c);
    ASSERT_TRUE(sim.start());
    Port port(sim.slavePath(), B2400);
    EXPECT_EQ(sim.lineBaud(), 2400);
    port.write(6);
    ASSERT_EQ(port.read(1), Bytes({6}));
    const auto t0 = std::chrono::steady_clock::now();
    port.write(AckByte);
    // Shortly after the reply started, only a part of it has arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QByteArray first = port.read(319, 0);
    EXPECT_LT(first.size(), 319);
    const QByteArray rest = port.read(319 - first.size(), 3000);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(first.size() + rest.size(), 319);
    EXPECT_GE(ms, 319 * 10 * 1000 / 2400 * 8 / 10);
}

TEST(RecorderSim, RecsimPrintsTheDevicePathFirst)
{
    QProcess recsim;
    recsim.start(QStringLiteral(RECSIM_PROGRAM),
                 {QStringLiteral("--type"), QString::number(TavikKestoHrtNr), QStringLiteral("--version"),
                  QStringLiteral("20"), QStringLiteral("--serial"), QStringLiteral("777"), QStringLiteral("--pc-mode"),
                  QStringLiteral("--no-pacing"), QStringLiteral("--fault"), QStringLiteral("refuse=9")});
    ASSERT_TRUE(recsim.waitForStarted());
    ASSERT_TRUE(recsim.waitForReadyRead(5000));
    while (!recsim.canReadLine())
        ASSERT_TRUE(recsim.waitForReadyRead(5000));
    const QString path = QString::fromLocal8Bit(recsim.readLine()).trimmed();
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    {
        Port port(path, B4800);
        port.write(10);
        EXPECT_EQ(port.read(1), Bytes({10}));
        port.write(AckByte);
        EXPECT_EQ(port.read(4), Bytes({TypeCodes[TavikKestoHrtNr], 20, 777 & 0xFF, 777 >> 8}));
        port.write(9);
        EXPECT_EQ(port.read(1), Bytes({9}));
        port.write(AckByte);
        EXPECT_EQ(port.read(1), Bytes({RefuseByte}));
    }
    recsim.closeWriteChannel();
    EXPECT_TRUE(recsim.waitForFinished(5000));
    EXPECT_EQ(recsim.exitCode(), 0);

    QProcess bad;
    bad.start(QStringLiteral(RECSIM_PROGRAM), {QStringLiteral("--fault"), QStringLiteral("bogus")});
    EXPECT_TRUE(bad.waitForFinished(5000));
    EXPECT_NE(bad.exitCode(), 0);
}

/*
 * Plays a recorder on the master end of a pseudo-terminal, so that PC software can talk to it
 * through the slave path as through a serial port. start() opens the pair and runs serve() in its
 * own thread. Bytes go from pumpInput() through the queue input_ and readByteInternal() to
 * handleByte(), which picks a handler from table_ and lets it talk through a Session; answers
 * leave by writeBytes(). Faults armed by the test are taken from one list at fixed points on this
 * path. mutex_ guards the state, faults, logs and command table, which the test's threads share.
 */
#include "recorder_sim.h"
#include "uart_counters.h"

#include <QStringList>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/logger_type.h"
#include "pty_baud.h"

namespace recsim {

namespace {

using namespace std::chrono_literals;

constexpr int PollSliceMs = 20;  // longest blocking step, so stop() is prompt

bool InSet(int value, std::initializer_list<int> set)
{
    return std::find(set.begin(), set.end(), value) != set.end();
}

// Indexes the table without a check. Callers must have passed the type through IsLoggerTypeOrdinal
// first, since a negative one would turn into a huge index here.
const TRec& Row(int type)
{
    return LoggerTypeTable[static_cast<size_t>(type)];
}

// Types that identify themselves without the 'U' handshake.
bool IdentityWithoutAck(int type)
{
    return InSet(type, {0, 1, 24, 26, 31});
}

// Register layout with the long settings range (the firmware decides it).
bool NewRegisterLayout(int type, uint8_t version)
{
    // Types 2, 4 and 5 also lie in the range 2 to 20 tested at the end, so they have to return
    // from the switch. Type 2 gives false at version 13 and true at version 14.
    switch (type) {
    case 0:
    case 2: return version > 13;
    case 4: return version > 6;
    case 5: return version > 7;
    default: break;
    }
    return (type >= 2 && type <= 20) || InSet(type, {22, 23, 25, 29, 32, 33, 34, 36, 37, 38, 40, 41, 43, 44});
}

// One byte step of a CRC-16 with polynomial 0x1021, high bit first. The caller carries crc from
// call to call, which lets ImageCrc run one checksum over separate address ranges. Starting from
// 0, the byte 0x01 gives 0x1021.
uint16_t Xmodem(uint16_t crc, uint8_t byte)
{
    crc ^= static_cast<uint16_t>(byte) << 8;
    for (int i = 0; i < 8; ++i)
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : (crc << 1));
    return crc;
}

// Gives the rate the slave line is opened with. A rate outside the list, 0 included, falls back to
// B9600.
speed_t SpeedConstant(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B9600;
    }
}

}  // namespace

// ---------------------------------------------------------------- faults

QString FaultName(FaultKind kind)
{
    // ParseFault finds a kind by comparing its lower-cased input with these names, so they must
    // stay lower case and distinct. A new kind needs an entry here and one in the list that
    // ParseFault walks.
    switch (kind) {
    case FaultKind::NoEcho: return QStringLiteral("no-echo");
    case FaultKind::WrongEcho: return QStringLiteral("wrong-echo");
    case FaultKind::Refuse: return QStringLiteral("refuse");
    case FaultKind::ShortReply: return QStringLiteral("short-reply");
    case FaultKind::Silence: return QStringLiteral("silence");
    case FaultKind::SlowEcho: return QStringLiteral("slow-echo");
    case FaultKind::CorruptByte: return QStringLiteral("corrupt");
    case FaultKind::WrongDataEcho: return QStringLiteral("wrong-data-echo");
    case FaultKind::RepeatPacket: return QStringLiteral("repeat-packet");
    case FaultKind::SkipPacket: return QStringLiteral("skip-packet");
    case FaultKind::Overrun: return QStringLiteral("overrun");
    case FaultKind::InputOverflow: return QStringLiteral("input-overflow");
    }
    return {};
}

// Reads name[=command[,count[,argument[,packet]]]], where fields left off at the end keep the
// defaults of Fault. "corrupt=6,*,3" inverts the byte at offset 3 in the reply to command 6, with
// no limit on how often. error is written on failure alone and may be null.
std::optional<Fault> ParseFault(const QString& text, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<Fault> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const int eq = text.indexOf(QLatin1Char('='));
    const QString name = (eq < 0 ? text : text.left(eq)).trimmed().toLower();
    Fault f;
    bool known = false;
    for (FaultKind k : {FaultKind::NoEcho, FaultKind::WrongEcho, FaultKind::Refuse, FaultKind::ShortReply,
                        FaultKind::Silence, FaultKind::SlowEcho, FaultKind::CorruptByte, FaultKind::WrongDataEcho,
                        FaultKind::RepeatPacket, FaultKind::SkipPacket, FaultKind::Overrun,
                        FaultKind::InputOverflow}) {
        if (FaultName(k) == name) {
            f.kind = k;
            known = true;
        }
    }
    if (!known)
        return fail(QStringLiteral("unknown fault \"%1\"").arg(name));
    if (eq < 0)
        return f;
    const QStringList parts = text.mid(eq + 1).split(QLatin1Char(','));
    if (parts.size() > 4)
        return fail(QStringLiteral("too many fault arguments in \"%1\"").arg(text));
    // The star stands for a different value in each field: AnyCommand, Always, or -1 for argument
    // and packet. Numbers are decimal unless they start with 0x, so "0x0A" and "10" are the same
    // command; empty text leaves ok false.
    auto number = [](const QString& s, int star, bool& ok) {
        const QString t = s.trimmed();
        if (t == QLatin1String("*")) {
            ok = true;
            return star;
        }
        return t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toInt(&ok, 16) : t.toInt(&ok, 10);
    };
    bool ok = true;
    // The command is the one field that may be empty: "overrun=,3" leaves it at its default and
    // sets the count to 3, while an empty count is reported as bad.
    if (parts.size() > 0 && !parts[0].trimmed().isEmpty()) {
        f.command = number(parts[0], AnyCommand, ok);
        if (!ok || f.command < AnyCommand || f.command > 255)
            return fail(QStringLiteral("bad command in \"%1\"").arg(text));
    }
    if (parts.size() > 1) {
        f.times = number(parts[1], Always, ok);
        // A count of 0 is refused because takeFaultFor lowers the count after a match: a fault
        // with 0 would still strike once.
        if (!ok || f.times == 0 || f.times < Always)
            return fail(QStringLiteral("bad count in \"%1\"").arg(text));
    }
    if (parts.size() > 2) {
        f.arg = number(parts[2], -1, ok);
        if (!ok)
            return fail(QStringLiteral("bad argument in \"%1\"").arg(text));
    }
    if (parts.size() > 3) {
        f.packet = number(parts[3], -1, ok);
        // Packet numbers start at 1. The value -1, which the star gives, means no packet
        // condition, as takeFaultFor looks at numbers above 0 alone.
        if (!ok || f.packet == 0 || f.packet < -1)
            return fail(QStringLiteral("bad packet in \"%1\"").arg(text));
    }
    return f;
}

// ---------------------------------------------------------------- session

const RecorderConfig& Session::config() const
{
    return sim_.config_;
}

// Hold this for as long as the reference from state() is in use, since the test's threads read and
// replace the same fields. Let it go before send(), readByte() or takeFault(): they lock the same
// mutex, which is not recursive, and the thread would block on itself.
std::unique_lock<std::mutex> Session::lock()
{
    return std::unique_lock<std::mutex>(sim_.mutex_);
}

RecorderState& Session::state()
{
    return sim_.state_;
}

bool Session::stopping() const
{
    return sim_.stop_.load();
}

// A negative timeout stands for the configured handshake timeout. With 0 a byte that is already
// queued is still delivered, even if pacing makes it wait for its arrival time.
bool Session::readByte(uint8_t& byte, int timeoutMs)
{
    return sim_.readByteInternal(byte, timeoutMs < 0 ? sim_.config_.handshakeTimeoutMs : timeoutMs);
}

// The timeout applies to each byte anew, so the whole call may take up to count times as long. On
// failure out keeps the bytes that did come.
bool Session::readBytes(int count, QByteArray& out, int timeoutMs)
{
    out.clear();
    for (int i = 0; i < count; ++i) {
        uint8_t b = 0;
        if (!readByte(b, timeoutMs))
            return false;
        out.append(static_cast<char>(b));
    }
    return true;
}

// Called by a handler once the command has been echoed. For a command in noAck_ it returns true
// without reading, so the next byte on the line is left for the handler; in the other cases false
// tells the handler to give up the exchange.
bool Session::handshake()
{
    if (sim_.isNoAck(command_))
        return true;
    uint8_t b = 0;
    if (!readByte(b))
        return false;
    if (b == AckByte)
        return true;
    // Not an acknowledge: the PC has moved on; let the byte start the next exchange.
    sim_.unreadByte(b);
    return false;
}

// Has a meaning only when a byte was read after the last send; before that the result can be
// negative. With pacing on, the heard time is the start of the byte, so the byte's own time on the
// line is not counted as answer time.
double Session::lastAnswerGapMs() const
{
    return std::chrono::duration<double, std::milli>(sim_.lastHeardAt_ - sim_.lastSentAt_).count();
}

// Changes the rate the recorder listens at, which baudMismatch() compares with the line. A value
// of 0 or less brings back the configured recorderBaud.
void Session::setOwnBaud(int baud) { sim_.ownBaud_ = baud; }

void Session::send(uint8_t byte)
{
    sim_.writeBytes(&byte, 1);
}

void Session::send(const QByteArray& bytes)
{
    sim_.writeBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<int>(bytes.size()));
}

// Passes no data index, so WrongDataEcho can never match through here; sendDataEcho asks for that
// kind itself.
std::optional<Fault> Session::takeFault(FaultKind kind)
{
    return sim_.takeFaultFor(kind, command_, -1);
}

// Refuse comes first and leaves the other faults armed for a later reply. Corruption and
// shortening may both hit one reply: with four bytes, corrupt argument 2 and short argument 1, the
// third byte is inverted (0x10 becomes 0xEF) and the fourth is dropped.
void Session::sendReply(const QByteArray& reply)
{
    if (takeFault(FaultKind::Refuse)) {
        send(RefuseByte);
        return;
    }
    QByteArray out = reply;
    if (auto f = takeFault(FaultKind::CorruptByte)) {
        // The argument is an offset from 0. One beyond the end changes nothing, yet the fault has
        // been used up.
        const int at = f->arg < 0 ? 0 : f->arg;
        if (at < out.size())
            out[at] = static_cast<char>(static_cast<uint8_t>(out[at]) ^ 0xFF);
    }
    if (auto f = takeFault(FaultKind::ShortReply)) {
        const int cut = f->arg < 0 ? 1 : f->arg;
        // The cut is limited to the reply's length, so a large argument sends nothing at all.
        out.chop(std::min<qsizetype>(cut, out.size()));
    }
    send(out);
}

// ShortReply is asked for before Refuse, so with both armed the first status goes missing and the
// refusal waits for a later one.
void Session::sendStatus(uint8_t ok)
{
    if (takeFault(FaultKind::ShortReply))
        return;  // a status is one byte: short means missing
    send(takeFault(FaultKind::Refuse) ? RefuseByte : ok);
}

// slowEchoMs_ is set by handleByte before the command's echo and stays for the whole session, so
// the same delay also precedes each echoed data byte.
void Session::echoDelay()
{
    if (slowEchoMs_ > 0)
        sim_.sleepFor(std::chrono::milliseconds(slowEchoMs_));
}

// index counts data bytes from 1 and is matched against the fault's argument. Just the echo is
// inverted; the write handlers store the byte as the PC sent it. Where a byte is echoed twice this
// runs twice, so a fault with count 1 spoils the first echo and leaves the second right.
void Session::sendDataEcho(uint8_t byte, int index)
{
    echoDelay();
    if (sim_.takeFaultFor(FaultKind::WrongDataEcho, command_, index))
        byte ^= 0xFF;
    send(byte);
}

// ---------------------------------------------------------------- CRCs and images

uint16_t RecorderSim::BlockCrc(const uint8_t* data, int count)
{
    // Same bit order and start value as the image checksum but with polynomial 0x8005, so the two
    // cannot stand in for each other: the single byte 0x01 gives 0x8005 here and 0x1021 there.
    uint16_t crc = 0;
    for (int i = 0; i < count; ++i) {
        crc ^= static_cast<uint16_t>(data[i]) << 8;
        for (int b = 0; b < 8; ++b)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : (crc << 1));
    }
    return crc;
}

// Feeds several address ranges into one running checksum, so the order of the ranges counts as
// much as their limits. For type 1 at version 1 these are 1 to 15, 54 to 56, 61 to 80 and 90 to
// 397.
uint16_t RecorderSim::ImageCrc(const QByteArray& image, int type, uint8_t version)
{
    uint16_t crc = 0;
    const int size = static_cast<int>(image.size());
    // Addresses are 1-based and both ends belong to the range, hence the a - 1. A range running
    // past the image stops at its end, so a short image still gives a checksum, over the bytes it
    // has.
    auto range = [&](int from, int to, std::initializer_list<int> skip = {}) {
        for (int a = from; a <= to && a <= size; ++a)
            if (!InSet(a, skip))
                crc = Xmodem(crc, static_cast<uint8_t>(image[a - 1]));
    };
    range(1, 15);
    if (InSet(type, {0, 1, 26, 31}))
        range(54, 56);
    if (type == 28) {
        range(66, 142, {135, 136});
    } else {
        // 80 is the end for the short layout. The long one starts from 132 and some types then
        // replace that: type 18 keeps 132, type 6 gets 160, type 19 gets 128 and type 29 gets 143.
        int end = 80;
        if (NewRegisterLayout(type, version) || InSet(type, {18, 21, 27, 29, 35, 39, 42})) {
            end = 132;
            if (type == 6)
                end = 160;
            if (InSet(type, {21, 27, 35, 39, 42}))
                end = 139;
            if (InSet(type, {19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44}))
                end = 128;
            if (InSet(type, {29, 37}))
                end = 143;
        }
        range(61, end);
    }
    if (type == 6)
        range(165, 171);
    // The limits for a type that no branch below names, such as 24.
    int start2 = 90;
    int end2 = 149;
    // Row() must not be indexed with a type outside the table, so such a type takes the image's
    // own size instead.
    const int maxInd = IsLoggerTypeOrdinal(type) ? Row(type).MaxInd : size;
    if (type == 0) {
        end2 = 149;
    } else if (type == 1) {
        end2 = version == 1 ? 397 : 475;
    } else if (InSet(type, {26, 31})) {
        end2 = 475;
    } else if (InSet(type, {2, 3, 4, 12, 13, 18, 20, 23})) {
        start2 = 140, end2 = 319;
    } else if (InSet(type, {19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44})) {
        start2 = 140, end2 = maxInd;
    } else if (type == 5 || type == 8) {
        start2 = 140, end2 = 731;
    } else if (type == 6) {
        start2 = 194, end2 = 399;
    } else if (InSet(type, {7, 11})) {
        start2 = 140, end2 = 349;
    } else if (InSet(type, {9, 10, 14, 15})) {
        start2 = 140, end2 = 575;
    } else if (type == 16) {
        start2 = 140, end2 = 831;
    } else if (type == 17) {
        start2 = 140, end2 = 1022;
    } else if (InSet(type, {21, 27, 35, 39, 42})) {
        start2 = 140, end2 = 1156;
    } else if (type == 28) {
        start2 = 321, end2 = 1024;
    } else if (InSet(type, {29, 37})) {
        start2 = 161, end2 = 352;
    }
    range(start2, end2);
    return crc;
}

// Writes the checksum low byte first at the 1-based address CRCA: 0x1234 puts 0x34 there and 0x12
// in the byte after it. The image stays untouched when the type is unknown, has no such address,
// or the image is too short for both bytes. Call it after the other changes to the image.
void RecorderSim::StoreImageCrc(QByteArray& image, int type, uint8_t version)
{
    if (!IsLoggerTypeOrdinal(type))
        return;
    const int at = Row(type).CRCA;
    if (at < 1 || at + 1 > image.size())
        return;
    const uint16_t crc = ImageCrc(image, type, version);
    image[at - 1] = static_cast<char>(crc & 0xFF);
    image[at] = static_cast<char>(crc >> 8);
}

// Makes an image of MaxInd bytes, zero except for the fields set below, or an empty one for a type
// outside the table.
QByteArray RecorderSim::BuildImage(const RecorderConfig& config)
{
    if (!IsLoggerTypeOrdinal(config.type))
        return {};
    QByteArray image(Row(config.type).MaxInd, '\0');
    // Takes 1-based addresses like the rest of the image code and drops those beyond a small
    // type's image.
    auto put = [&](int address, uint8_t value) {
        if (address <= image.size())
            image[address - 1] = static_cast<char>(value);
    };
    put(1, 16);  // sub-type: the full variant
    // Identity as the factory writes it: the type code (PTN), the
    // production and calibration dates.
    put(2, config.typeCode ? *config.typeCode : TypeCodes[static_cast<size_t>(config.type)]);
    put(6, 14);
    put(7, 3);
    put(8, 24);
    put(12, 20);
    put(13, 3);
    put(14, 24);
    // Low byte first: serial 1000 is 0x03E8, so address 4 gets 0xE8 and address 5 gets 0x03.
    put(4, static_cast<uint8_t>(config.serial & 0xFF));
    put(5, static_cast<uint8_t>(config.serial >> 8));
    put(9, config.version);
    put(43, 1);  // sequence number 1
    put(45, 2);  // PC-connection state: data retrieved, nothing to write back
    // Has to stay last: the checksum covers addresses 1 to 15, which the lines above fill.
    StoreImageCrc(image, config.type, config.version);
    return image;
}

// ---------------------------------------------------------------- simulator

RecorderSim::RecorderSim(RecorderConfig config)
    : config_(std::move(config))
{
    // An unknown type is not reported here. The command table then stays empty and start() returns
    // the error, so a simulator object can be built from any configuration.
    const bool validType = IsLoggerTypeOrdinal(config_.type);
    const bool oldIdentity = config_.type == 0 && config_.serial <= 549;
    // A set given in the configuration replaces the derived one entirely, the PC-mode command
    // included. Otherwise the set says for which commands handshake() must not wait for the PC's
    // 'U', depending on type, serial and version.
    if (config_.noAckCommands) {
        noAck_ = *config_.noAckCommands;
    } else {
        noAck_.insert(PcModeCommand);
        if (validType && IdentityWithoutAck(config_.type))
            noAck_.insert(10);
        if (oldIdentity)
            noAck_.insert({2, 5, 6, 7, 8, 10, 13, 22, 23, 24, 25, 26, 27, 28});
        // Old type-2 firmware answers the image-to-RAM command at once.
        if (config_.type == 2 && config_.serial < 1000 && config_.version < 8)
            noAck_.insert(9);
    }
    // 0 asks for the type's usual rate: type 0 with a serial up to 549 gets 9600, others the rate
    // in their table row. byteTime() and baudMismatch() later rely on the value filled in here.
    if (config_.recorderBaud == 0 && validType)
        config_.recorderBaud = oldIdentity ? 9600 : Row(config_.type).Baud;

    state_.mode = config_.initialMode;
    // A supplied image is kept byte for byte unless fixImageCrc is set, which lets a test present
    // a wrong checksum. An image from BuildImage already carries its own.
    state_.image = config_.image.isEmpty() ? BuildImage(config_) : config_.image;
    if (!config_.image.isEmpty() && config_.fixImageCrc)
        StoreImageCrc(state_.image, config_.type, config_.version);
    state_.ram = config_.ram.isEmpty() && validType ? QByteArray(Row(config_.type).MaxRam, '\0') : config_.ram;
    state_.memory = config_.memory;
    state_.clock = config_.clock;
    faults_ = config_.faults;
    pacing_ = config_.pacing;
    if (validType)
        installDefaultCommands();
}

RecorderSim::~RecorderSim()
{
    // The serving thread works on this object and must be joined before the members go away;
    // destroying a std::thread that is still joinable would also end the program.
    stop();
}

// A call while the thread exists returns true and changes nothing. After stop() it may be called
// again: it opens a new terminal, whose path can differ, while the recorder's state, faults and
// logs carry on from before.
bool RecorderSim::start(QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (thread_.joinable())
        return true;
    if (!IsLoggerTypeOrdinal(config_.type))
        return fail(QStringLiteral("no recorder type %1").arg(config_.type));
    char name[256] = {};
    if (openpty(&masterFd_, &slaveFd_, name, nullptr, nullptr) != 0)
        return fail(QStringLiteral("openpty: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // The slave stays open here: the line settings then live as long as the
    // simulator, and the master never sees a hang-up between two PC sessions.
    termios t{};
    tcgetattr(slaveFd_, &t);
    cfmakeraw(&t);
    // The line begins at the recorder's own rate. Once the PC sets another rate on the slave,
    // lineBaud() sees it and baudMismatch() compares the two.
    cfsetispeed(&t, SpeedConstant(config_.recorderBaud));
    cfsetospeed(&t, SpeedConstant(config_.recorderBaud));
    tcsetattr(slaveFd_, TCSANOW, &t);
    // Non-blocking, so that a write to a full terminal buffer returns to writeBytes, which can
    // then notice stop_, instead of blocking the thread and with it stop().
    fcntl(masterFd_, F_SETFL, fcntl(masterFd_, F_GETFL) | O_NONBLOCK);
    // Keeps programs started by the test from inheriting the two ends and holding the terminal
    // open after stop().
    fcntl(masterFd_, F_SETFD, FD_CLOEXEC);
    fcntl(slaveFd_, F_SETFD, FD_CLOEXEC);
    slavePath_ = QString::fromLocal8Bit(name);
    RegisterSimulatedLine(slavePath_);
    // Done before start() returns, so the caller can open the path at once. The result is not
    // looked at: when the wait runs out, start() goes on all the same.
    WaitUntilPortUnlocked(slavePath_);
    // Must be cleared before the thread starts, since serve() would otherwise leave its loop at
    // once after an earlier stop().
    stop_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

// The thread is joined before the descriptors are closed, because it polls, reads and writes
// masterFd_ until it ends. Setting both to -1 keeps the later call from the destructor from
// closing numbers that may by then belong to something else.
void RecorderSim::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (!slavePath_.isEmpty())
        UnregisterSimulatedLine(slavePath_);
    if (masterFd_ >= 0)
        ::close(masterFd_);
    if (slaveFd_ >= 0)
        ::close(slaveFd_);
    masterFd_ = slaveFd_ = -1;
}

bool RecorderSim::running() const
{
    return thread_.joinable() && !stop_;
}

QString RecorderSim::slavePath() const
{
    return slavePath_;
}

// Overrides the rate used for pacing alone; baudMismatch() still goes by the real line. A value of
// 0 or less returns to the line's rate.
void RecorderSim::setBaud(int baud)
{
    baudOverride_ = baud;
}

// Read through the slave end kept open here, so it shows the rate the PC set last. It is 0 while
// no terminal is open.
int RecorderSim::lineBaud() const
{
    return slaveFd_ >= 0 ? detail::ReadPortBaud(slaveFd_) : 0;
}

void RecorderSim::setPacing(bool on)
{
    pacing_ = on;
}

// Faults are searched from the front, so of two that match the same moment the one added first is
// used first.
void RecorderSim::addFault(const Fault& fault)
{
    std::lock_guard g(mutex_);
    faults_.push_back(fault);
}

void RecorderSim::clearFaults()
{
    std::lock_guard g(mutex_);
    faults_.clear();
}

std::vector<Fault> RecorderSim::faults() const
{
    std::lock_guard g(mutex_);
    return faults_;
}

// handleByte runs a copy of the handler, so a replacement made during an exchange takes effect
// with the next one.
void RecorderSim::setCommand(uint8_t command, CommandHandler handler)
{
    std::lock_guard g(mutex_);
    table_[command] = std::move(handler);
}

void RecorderSim::removeCommand(uint8_t command)
{
    std::lock_guard g(mutex_);
    table_.erase(command);
}

RecorderMode RecorderSim::mode() const
{
    std::lock_guard g(mutex_);
    return state_.mode;
}

void RecorderSim::setMode(RecorderMode mode)
{
    std::lock_guard g(mutex_);
    state_.mode = mode;
}

QByteArray RecorderSim::image() const
{
    std::lock_guard g(mutex_);
    return state_.image;
}

void RecorderSim::setImage(const QByteArray& image, bool fixCrc)
{
    std::lock_guard g(mutex_);
    state_.image = image;
    if (fixCrc)
        StoreImageCrc(state_.image, config_.type, config_.version);
}

QByteArray RecorderSim::ram() const
{
    std::lock_guard g(mutex_);
    return state_.ram;
}

void RecorderSim::setRam(const QByteArray& ram)
{
    std::lock_guard g(mutex_);
    state_.ram = ram;
}

QByteArray RecorderSim::memory() const
{
    std::lock_guard g(mutex_);
    return state_.memory;
}

void RecorderSim::setMemory(const QByteArray& memory)
{
    std::lock_guard g(mutex_);
    state_.memory = memory;
}

RecorderClock RecorderSim::clock() const
{
    std::lock_guard g(mutex_);
    return state_.clock;
}

void RecorderSim::setClock(const RecorderClock& clock)
{
    std::lock_guard g(mutex_);
    state_.clock = clock;
}

RecorderState RecorderSim::state() const
{
    std::lock_guard g(mutex_);
    return state_;
}

QByteArray RecorderSim::receivedBytes() const
{
    std::lock_guard g(mutex_);
    return received_;
}

QByteArray RecorderSim::sentBytes() const
{
    std::lock_guard g(mutex_);
    return sent_;
}

std::vector<uint8_t> RecorderSim::servedCommands() const
{
    std::lock_guard g(mutex_);
    return served_;
}

int RecorderSim::commandCount(uint8_t command) const
{
    std::lock_guard g(mutex_);
    return static_cast<int>(std::count(served_.begin(), served_.end(), command));
}

int RecorderSim::nulCount() const
{
    std::lock_guard g(mutex_);
    return nuls_;
}

void RecorderSim::clearLog()
{
    std::lock_guard g(mutex_);
    received_.clear();
    sent_.clear();
    served_.clear();
    nuls_ = 0;
}

// A byte may be in one of three places: in the terminal's buffer (FIONREAD), in the queue
// (pendingInput_) or with a running handler (busy_). All must be empty at two looks 5 ms apart, so
// a timeout of 5 ms or less gives false even on a quiet line.
bool RecorderSim::waitForIdle(int timeoutMs) const
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    int quiet = 0;
    while (Clock::now() < until) {
        int waiting = 0;
        if (masterFd_ >= 0 && ioctl(masterFd_, FIONREAD, &waiting) != 0)
            waiting = 0;
        // Seen idle twice in a row, so a byte on its way through the pty is not missed.
        if (!busy_ && pendingInput_ == 0 && waiting == 0) {
            if (++quiet >= 2)
                return true;
        } else {
            quiet = 0;
        }
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

// Counts commands whose handler has returned, from the start or the last clearLog(). The predicate
// is checked first, so a count already reached returns true without waiting.
bool RecorderSim::waitForCommandCount(uint8_t command, int count, int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::count(served_.begin(), served_.end(), command) >= count;
    });
}

// Works once: handleByte disarms it when the command arrives. The exchange then stops before the
// echo until releaseHold() or stop().
void RecorderSim::holdCommand(uint8_t command)
{
    std::lock_guard g(mutex_);
    holdCommand_ = command;
}

void RecorderSim::holdPacket(qint64 packet)
{
    std::lock_guard g(mutex_);
    holdPacket_ = packet;
}

// The caller passes mutex_ locked; wait_for gives it up during each wait, so the test can look at
// the state while the recorder is held. The 10 ms slices are needed because stop() sets stop_
// without notifying changed_.
void RecorderSim::holdHere(std::unique_lock<std::mutex>& lock)
{
    holding_ = true;
    changed_.notify_all();
    while (holding_ && !stop_)
        changed_.wait_for(lock, std::chrono::milliseconds(10));
    holding_ = false;
}

bool RecorderSim::waitForHold(int timeoutMs) const
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return holding_; });
}

bool RecorderSim::holding() const
{
    std::lock_guard g(mutex_);
    return holding_;
}

// Also disarms a hold that has not been reached yet, so a later command is not caught by a
// leftover switch.
void RecorderSim::releaseHold()
{
    {
        std::lock_guard g(mutex_);
        holdCommand_ = -1;
        holdPacket_ = -1;
        holding_ = false;
    }
    changed_.notify_all();
}

bool RecorderSim::isNoAck(uint8_t command) const
{
    return noAck_.count(command) != 0;
}

// Returns the first armed fault that fits and uses up one of its strikes. Because asking consumes,
// callers ask only at the moment they will act on the answer.
std::optional<Fault> RecorderSim::takeFaultFor(FaultKind kind, int command, int index, qint64 packet)
{
    std::lock_guard g(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind != kind)
            continue;
        // A wake-up NUL is matched only by a switch that names it.
        if (it->command == AnyCommand ? (command == WakeByte && kind != FaultKind::Silence) : it->command != command)
            continue;
        // index is the 1-based data byte about to be echoed; a fault without an argument means the
        // first one.
        if (kind == FaultKind::WrongDataEcho && (it->arg < 0 ? 1 : it->arg) != index)
            continue;
        // The packet is a lower limit, not an exact match: with packet 3 and count 2, asked once
        // per packet, the fault passes 1 and 2 and strikes at 3 and 4. A caller that gives no
        // packet, that is a negative one, never gets such a fault.
        if (it->packet > 0 && (packet < 0 || packet < it->packet))
            continue;
        // Copied first, because erase() makes the iterator invalid.
        const Fault f = *it;
        if (it->times != Always && --it->times <= 0)
            faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

// Takes the first known rate from the override, the line, the rate set by a handler and the
// configuration. A byte counts as 10 bits (start, eight data, stop), so 9600 baud gives 1041666
// ns. 0 means no rate is known, and writeBytes then does not pace.
std::chrono::nanoseconds RecorderSim::byteTime() const
{
    int baud = baudOverride_;
    if (baud <= 0)
        baud = lineBaud();
    if (baud <= 0)
        baud = ownBaud_ > 0 ? ownBaud_.load() : config_.recorderBaud;
    if (baud <= 0)
        return 0ns;
    return std::chrono::nanoseconds(10'000'000'000LL / baud);
}

// An unknown rate counts as a match. The comparison avoids a division: with 3 percent allowed and
// an own rate of 9600 the limit is 28800, so a line at 9800 (20000) is heard and one at 10000
// (40000) is noise.
bool RecorderSim::baudMismatch() const
{
    const int line = lineBaud();
    const int own = ownBaud_ > 0 ? ownBaud_.load() : config_.recorderBaud;
    if (line <= 0 || own <= 0)
        return false;
    return std::abs(line - own) * 100 > own * config_.baudTolerancePercent;
}

// Sleeps in slices of at most PollSliceMs and returns early once stop_ is set, so a caller that
// goes on to write has to check stop_ afterwards.
void RecorderSim::sleepFor(std::chrono::nanoseconds d)
{
    const auto until = Clock::now() + d;
    while (!stop_) {
        const auto now = Clock::now();
        if (now >= until)
            return;
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(until - now, std::chrono::milliseconds(PollSliceMs)));
    }
}

// Moves what the terminal holds into input_, unless the queue still has bytes. Bytes heard at the
// wrong rate are logged in received_ but never queued, so the recorder stays silent while a test
// can still see what the PC sent.
bool RecorderSim::pumpInput(int timeoutMs)
{
    if (!input_.empty())
        return true;
    pollfd p{masterFd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return false;
    uint8_t buf[4096];
    const ssize_t n = ::read(masterFd_, buf, sizeof buf);
    if (n <= 0)
        return false;
    const bool garbled = baudMismatch();
    const bool paced = pacing_;
    const auto bt = byteTime();
    auto now = Clock::now();
    {
        std::lock_guard g(mutex_);
        received_.append(reinterpret_cast<const char*>(buf), n);
    }
    changed_.notify_all();
    if (garbled)
        return false;  // heard at the wrong rate: noise, not bytes
    for (ssize_t i = 0; i < n; ++i) {
        // The terminal hands over a burst at once, so each byte gets the time at which a real line
        // would have completed it. Three bytes read together at 9600 baud fall due about 1.04,
        // 2.08 and 3.12 ms later; rxFreeAt_ carries the spacing over to the next read.
        if (paced) {
            rxFreeAt_ = std::max(rxFreeAt_, now) + bt;
            input_.emplace_back(buf[i], rxFreeAt_);
        } else {
            input_.emplace_back(buf[i], now);
        }
    }
    pendingInput_ = static_cast<int>(input_.size());
    return true;
}

bool RecorderSim::readByteInternal(uint8_t& byte, int timeoutMs)
{
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stop_) {
        // The deadline counts only while the queue is empty. A byte already queued is waited for
        // until its due time, even past the deadline, since it is on the line already.
        if (input_.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0)
                return false;
            pumpInput(static_cast<int>(std::min<long long>(left, PollSliceMs)));
            continue;
        }
        const auto [b, at] = input_.front();
        if (at > Clock::now()) {
            sleepFor(at - Clock::now());
            continue;
        }
        input_.pop_front();
        pendingInput_ = static_cast<int>(input_.size());
        // With pacing the stored time is the byte's end, so one byte time is taken off to get its
        // start, which lastAnswerGapMs() needs.
        lastHeardAt_ = pacing_ ? at - byteTime() : at;
        // A silenced byte is dropped as if it had never come, and the wait goes on to the same
        // deadline. The byte's own value is matched as the command, for data bytes too.
        if (takeFaultFor(FaultKind::Silence, b, -1))
            continue;
        byte = b;
        return true;
    }
    return false;
}

// Puts the byte at the front and due at once. pumpInput() then reports input without polling, and
// serve() takes the byte as the next command.
void RecorderSim::unreadByte(uint8_t byte)
{
    input_.emplace_front(byte, Clock::now());
    pendingInput_ = static_cast<int>(input_.size());
}

// With pacing on, waits for each byte's time and writes in chunks those whose time has come;
// without it the whole buffer is one chunk. It returns when all is written, on a write error or on
// stop, and takes mutex_ for the log, so it must not be called with the lock held.
void RecorderSim::writeBytes(const uint8_t* data, int count)
{
    const bool paced = pacing_;
    const auto bt = byteTime();
    int done = 0;
    // The line is free from here; within one write the bytes keep the line
    // rate, however late each wake-up comes.
    auto at = std::max(txFreeAt_, Clock::now());
    while (done < count && !stop_) {
        int chunk = count - done;
        if (paced && bt > 0ns) {
            // A byte leaves when its last bit has been clocked out.
            const auto now = Clock::now();
            if (at + bt > now) {
                sleepFor(at + bt - now);
                if (stop_)
                    return;
            }
            // Send every byte whose time has come, keeping the average rate.
            const auto after = Clock::now();
            // Catches up after a late wake-up. At 115200 baud a byte takes about 87 microseconds,
            // so waking 1 ms after the first byte was due releases 12 bytes together, and at moves
            // on by 12 byte times instead of jumping to the present.
            chunk = 0;
            while (done + chunk < count && at + bt <= after) {
                at += bt;
                ++chunk;
            }
            chunk = std::max(chunk, 1);
            txFreeAt_ = at;
        }
        int written = 0;
        // The PC may have the last byte as soon as it is written: the time
        // is taken before, so an answer time is never too long.
        if (done + chunk == count)
            lastSentAt_ = Clock::now();
        while (written < chunk && !stop_) {
            const ssize_t n = ::write(masterFd_, data + done + written, static_cast<size_t>(chunk - written));
            if (n > 0) {
                written += static_cast<int>(n);
                continue;
            }
            // EAGAIN means the terminal's buffer is full. It, EINTR and EIO are tried again after
            // a poll of at most PollSliceMs, for as long as the simulator runs; another error
            // drops the rest of the write.
            if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
                return;
            pollfd p{masterFd_, POLLOUT, 0};
            ::poll(&p, 1, PollSliceMs);
        }
        {
            std::lock_guard g(mutex_);
            sent_.append(reinterpret_cast<const char*>(data + done), written);
        }
        done += written;
    }
}

// The handler runs in this same thread and reads its data bytes itself, so a whole exchange is
// over before the next command is looked at. The timeout 0 suffices because pumpInput() has just
// queued a byte; false then means that the byte was silenced.
void RecorderSim::serve()
{
    while (!stop_) {
        if (!pumpInput(PollSliceMs))
            continue;
        busy_ = true;
        uint8_t b = 0;
        if (readByteInternal(b, 0))
            handleByte(b);
        busy_ = false;
    }
}

// Decides in a fixed order: wake-up NUL, mode, known command, echo faults, hold, line errors, and
// then echo and handler. A command that is dropped on the way is neither run nor entered in
// served_.
void RecorderSim::handleByte(uint8_t byte)
{
    RecorderMode mode;
    {
        std::lock_guard g(mutex_);
        mode = state_.mode;
        if (byte == WakeByte)
            ++nuls_;
    }
    if (byte == WakeByte) {
        if (takeFaultFor(FaultKind::NoEcho, WakeByte, -1))
            return;
        if (mode == RecorderMode::Asleep) {
            // With nulsIgnoredAsleep 2 the first two NULs get no answer and the third wakes the
            // recorder. The counter is then cleared, so the next sleep takes as many again.
            if (nulsIgnored_ < config_.nulsIgnoredAsleep) {
                ++nulsIgnored_;
                return;
            }
            nulsIgnored_ = 0;
            setMode(RecorderMode::Awake);
            // The waking NUL is echoed alone, without the 'U' that an awake recorder adds, so the
            // PC can tell the two cases apart.
            writeBytes(&byte, 1);
            return;
        }
        // Awake, a NUL is the presence test: echoed, then 'U'.
        const uint8_t reply[2] = {WakeByte, AckByte};
        writeBytes(reply, 2);
        return;
    }
    if (mode == RecorderMode::Asleep)
        return;
    if (mode == RecorderMode::Awake && byte != PcModeCommand) {
        // Out of PC mode the identity command is refused.
        if (byte == IdentityCommand)
            writeBytes(&RefuseByte, 1);
        return;
    }
    CommandHandler handler;
    {
        std::lock_guard g(mutex_);
        auto it = table_.find(byte);
        if (it == table_.end())
            return;  // a command this recorder does not know: no answer
        // Copied so that it can run without mutex_, which the handler itself takes for the state
        // and the sends.
        handler = it->second;
    }
    if (takeFaultFor(FaultKind::NoEcho, byte, -1))
        return;
    if (auto f = takeFaultFor(FaultKind::WrongEcho, byte, -1)) {
        // Without an argument the lowest bit is flipped, so command 0x0A is echoed as 0x0B.
        const uint8_t wrong = f->arg < 0 ? static_cast<uint8_t>(byte ^ 0x01) : static_cast<uint8_t>(f->arg);
        writeBytes(&wrong, 1);
        return;
    }
    {
        // The hold switch: kept unanswered until the test releases it.
        std::unique_lock lock(mutex_);
        // Disarmed before the wait, so the same command passes freely the next time. The echo
        // comes after this block: while held, the PC sees a recorder that has not answered.
        if (holdCommand_ == byte) {
            holdCommand_ = -1;
            holdHere(lock);
        }
    }
    // A line fault the PC's driver counts while the answer comes in.
    for (FaultKind k : {FaultKind::Overrun, FaultKind::InputOverflow})
        if (takeFaultFor(k, byte, -1))
            CountSimulatedLineError(slavePath_, k == FaultKind::Overrun);
    Session session(*this, byte);
    if (auto f = takeFaultFor(FaultKind::SlowEcho, byte, -1))
        session.slowEchoMs_ = f->arg < 0 ? 500 : f->arg;
    session.echoDelay();
    writeBytes(&byte, 1);
    handler(session);
    {
        // Entered after the handler has returned, whether the exchange succeeded or was given up,
        // so waitForCommandCount() wakes when the command is over and its effect on the state is
        // in place.
        std::lock_guard g(mutex_);
        served_.push_back(byte);
    }
    changed_.notify_all();
}

// ---------------------------------------------------------------- command table

namespace {

// cmd -> echo, ['U'] -> reply bytes
CommandHandler ReadCommand(std::function<QByteArray(const RecorderState&, const RecorderConfig&)> reply)
{
    // The reply is built under the lock, as one consistent snapshot, and sent after the inner
    // block has released it, because sending locks the mutex again.
    return [reply](Session& s) {
        if (!s.handshake())
            return;
        QByteArray bytes;
        {
            auto g = s.lock();
            bytes = reply(s.state(), s.config());
        }
        s.sendReply(bytes);
    };
}

// cmd -> echo, ['U'] -> status
CommandHandler StatusCommand(std::function<void(RecorderState&)> action)
{
    return [action](Session& s) {
        if (!s.handshake())
            return;
        // The action is done before the status goes out, so a PC that has the status finds the
        // state changed. An armed Refuse alters only the answer here, not the action. An empty
        // function is allowed and makes a command that just answers.
        if (action) {
            auto g = s.lock();
            action(s.state());
        }
        s.sendStatus();
    };
}

// Where data byte i (1-based) of a write goes.
using ByteSink = std::function<void(RecorderState&, int index, uint8_t value)>;

// cmd -> echo, ['U'], then per data byte: byte -> echo, 'U' or 0xCC [-> second echo].
// 0xCC on the last byte ends the write; before it, it aborts the rest.
CommandHandler AckedWrite(std::function<int(const RecorderConfig&)> count,
                          std::function<int(const RecorderConfig&)> echoMode, ByteSink sink)
{
    // A byte reaches the sink only after the PC has confirmed its echo, and the sink runs with the
    // lock held. Bytes confirmed before an abort or a timeout stay stored, so a broken write
    // leaves the front part new and the rest old.
    return [=](Session& s) {
        if (!s.handshake())
            return;
        const int n = count(s.config());
        const int mode = echoMode(s.config());
        for (int i = 1; i <= n; ++i) {
            uint8_t b = 0;
            if (!s.readByte(b))
                return;
            s.sendDataEcho(b, i);
            uint8_t answer = 0;
            if (!s.readByte(answer))
                return;
            if (answer == AckByte || (answer == StopByte && i == n)) {
                {
                    auto g = s.lock();
                    sink(s.state(), i, b);
                }
                if (mode == 2)
                    s.sendDataEcho(b, i);
                if (answer == StopByte)
                    return;
                continue;
            }
            return;  // 0xCC before the end, or garbage: the write is abandoned
        }
    };
}

// cmd -> echo, ['U'], then per data byte: byte -> echo (once or twice).
CommandHandler EchoedWrite(std::function<int(const RecorderConfig&)> count, int echoes, ByteSink sink)
{
    // No confirmation follows an echo, so each byte is stored as soon as it arrives. A PC that
    // sees a wrong echo can stop sending, but that byte is already in the state.
    return [=](Session& s) {
        if (!s.handshake())
            return;
        const int n = count(s.config());
        for (int i = 1; i <= n; ++i) {
            uint8_t b = 0;
            if (!s.readByte(b))
                return;
            {
                auto g = s.lock();
                sink(s.state(), i, b);
            }
            for (int e = 0; e < echoes; ++e)
                s.sendDataEcho(b, i);
        }
    };
}

// Once the PC has written the state register (45), the recorder leaves the
// link as it says: measuring from a fresh start (0), else asleep.
void NoteOffLinkMode(RecorderState& st)
{
    const uint8_t pssm = st.image.size() >= 45 ? static_cast<uint8_t>(st.image[44]) : 0;
    st.offLink = pssm == 0 ? OffLinkMode::Measuring : OffLinkMode::Sleeping;
}

// Addresses outside the image are dropped, so a sink may offer more bytes than a type's image
// holds. Writing 45 also updates what the recorder does off the link, so image writes should go
// through here. The caller holds the lock.
void PutImage(RecorderState& st, int address, uint8_t value)
{
    if (address >= 1 && address <= st.image.size())
        st.image[address - 1] = static_cast<char>(value);
    if (address == 45)
        NoteOffLinkMode(st);
}

// The settings upload writes the front part of the image from address B + 1;
// heart recorders take their first 117 bytes there and the rest from 201.
ByteSink SettingsSink(int type)
{
    // Data byte 1 goes to address 15 for type 28 and to 16 for the others. For type 19 byte 117
    // goes to 132 and byte 118 jumps to 201.
    const int base = type == 28 ? 14 : 15;
    const bool heart = InSet(type, {19, 22, 25, 33});
    return [=](RecorderState& st, int i, uint8_t v) {
        constexpr int heartFront = 117;
        if (heart && i > heartFront)
            PutImage(st, 200 + i - heartFront, v);
        else
            PutImage(st, base + i, v);
    };
}

// Block upload: cmd -> echo, 'U', 4 length bytes, data; after every 256 bytes
// the recorder answers the block's CRC-16 (low byte first) and the PC says
// 'U' (go on, answered 'U') or 0xCC (stop). 0xCC ends the upload.
void BlockUpload(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray a;
    if (!s.readBytes(4, a))
        return;
    quint32 length = 0;
    // The length comes low byte first, so the loop runs from the last byte down: 00 01 00 00 means
    // 256.
    for (int i = 3; i >= 0; --i)
        length = (length << 8) | static_cast<uint8_t>(a[i]);
    QByteArray data;
    for (quint32 p = 0; p < length; ++p) {
        uint8_t b = 0;
        if (!s.readByte(b))
            return;
        data.append(static_cast<char>(b));
        // True at p 255, 511 and so on, where p - 255 is the start of the block just filled. A
        // shorter last block gets no checksum: a length of 300 brings one after 256 bytes, then 44
        // bytes and the end mark.
        if (p % 256 == 255) {
            const uint16_t crc = RecorderSim::BlockCrc(reinterpret_cast<const uint8_t*>(data.constData()) + p - 255, 256);
            QByteArray reply;
            reply.append(static_cast<char>(crc & 0xFF));
            reply.append(static_cast<char>(crc >> 8));
            s.sendReply(reply);
            uint8_t answer = 0;
            if (!s.readByte(answer))
                return;
            if (answer == StopByte)
                break;  // the PC stops early; the data so far stand
            if (answer != AckByte)
                return;
            s.send(AckByte);
        }
    }
    // The end mark (after a stop the 0xCC above was the end).
    if (data.size() == static_cast<qsizetype>(length)) {
        uint8_t end = 0;
        if (!s.readByte(end) || end != StopByte)
            return;
    }
    // The data go into the state in one piece at the end. The returns above, on a timeout or an
    // unexpected answer, leave the earlier upload as it was.
    auto g = s.lock();
    s.state().upload = data;
}

}  // namespace

// Needs a valid type, since the table row is read at once; the constructor checks that. Later
// entries replace earlier ones under the same code, so the order of the assignments matters.
void RecorderSim::installDefaultCommands()
{
    const int type = config_.type;
    const TRec& row = Row(type);
    auto code = [](const RecorderConfig& c) {
        return c.typeCode ? *c.typeCode : TypeCodes[static_cast<size_t>(c.type)];
    };

    // PC mode: answered 2, after which every command is served.
    table_[PcModeCommand] = [this](Session& s) {
        if (!s.handshake())
            return;
        // The mode changes before the reply is sent, so a PC that sends its next command right
        // after the reply finds it served. setMode() locks by itself, so no lock may be held here.
        setMode(RecorderMode::PcMode);
        s.sendReply(QByteArray(1, static_cast<char>(PcModeReply)));
    };
    // Identity: type code, version, serial number low byte first.
    table_[10] = ReadCommand([code](const RecorderState&, const RecorderConfig& c) {
        QByteArray r;
        r.append(static_cast<char>(code(c)));
        r.append(static_cast<char>(c.version));
        r.append(static_cast<char>(c.serial & 0xFF));
        r.append(static_cast<char>(c.serial >> 8));
        return r;
    });
    // Type code and firmware version.
    if (row.CmVNr != 0)
        table_[row.CmVNr] = ReadCommand([code](const RecorderState&, const RecorderConfig& c) {
            QByteArray r;
            r.append(static_cast<char>(code(c)));
            r.append(static_cast<char>(c.version));
            return r;
        });
    table_[6] = ReadCommand([](const RecorderState& st, const RecorderConfig&) { return st.image; });
    table_[5] = ReadCommand([](const RecorderState& st, const RecorderConfig&) { return st.ram; });
    // Clock: BCD day, month, year, second, minute, hour; control bytes; trim.
    table_[23] = ReadCommand([](const RecorderState& st, const RecorderConfig&) {
        return QByteArray(reinterpret_cast<const char*>(st.clock.bcd.data()), 6);
    });
    table_[25] = ReadCommand([](const RecorderState& st, const RecorderConfig&) {
        QByteArray r;
        r.append(static_cast<char>(st.clock.control1));
        r.append(static_cast<char>(st.clock.control2));
        return r;
    });
    table_[27] = ReadCommand([](const RecorderState& st, const RecorderConfig&) {
        return QByteArray(1, static_cast<char>(st.clock.trim));
    });

    // Status commands: image to RAM, clear RAM, sleep.
    // Image to RAM: the recorder runs from its image from now on, so what it
    // does once it is off the link follows the state register there.
    table_[9] = StatusCommand(NoteOffLinkMode);
    // Overwrites the contents and keeps the size, so a later read of the RAM is as long as before.
    table_[13] = StatusCommand([](RecorderState& st) { st.ram.fill('\0'); });
    // Leaves PC mode: with its state register 0 the recorder starts the
    // sequence of its image, otherwise it sleeps.
    // A refusal leaves it in PC mode, as it was.
    table_[28] = [](Session& s) {
        if (!s.handshake())
            return;
        if (s.takeFault(FaultKind::Refuse)) {
            s.send(RefuseByte);
            return;
        }
        {
            auto g = s.lock();
            RecorderState& st = s.state();
            st.sleepRequested = true;
            st.mode = RecorderMode::Asleep;
            NoteOffLinkMode(st);
            if (st.offLink == OffLinkMode::Measuring)
                ++st.sequencesStarted;
        }
        s.sendStatus();
    };
    // The MCU interrupt test of the Zibbo firmware that has it.
    if (type == 13)
        table_[19] = StatusCommand([](RecorderState& st) { ++st.interruptTests; });
    // Command 18 just gives a status and changes nothing. It is left out where the type's row uses
    // 18 for the settings upload, and for the types listed.
    if (row.CmHNr != 18 && !InSet(type, {21, 27, 28, 35, 39, 42}))
        table_[18] = StatusCommand({});

    // Settings upload: HInd bytes; echoed twice below the settings-byte firmware.
    table_[row.CmHNr] = AckedWrite(
        [](const RecorderConfig& c) { return static_cast<int>(Row(c.type).HInd); },
        [](const RecorderConfig& c) { return c.version < SettingsByteMinVersion[static_cast<size_t>(c.type)] ? 2 : 1; },
        SettingsSink(type));
    // Old type-2 firmware (serial below 1000, version below 8) takes its
    // settings as an echoed write, two echoes per byte.
    if (type == 2 && config_.serial < 1000 && config_.version < 8)
        table_[row.CmHNr] = EchoedWrite([](const RecorderConfig& c) { return static_cast<int>(Row(c.type).HInd); }, 2,
                                        SettingsSink(type));
    // State write: the settings byte (PC-connection state) on firmware that has
    // it, which then renews its own image CRC; else CRC low, CRC high, state.
    table_[14] = AckedWrite(
        [](const RecorderConfig& c) { return c.version >= SettingsByteMinVersion[static_cast<size_t>(c.type)] ? 1 : 3; },
        [](const RecorderConfig& c) { return c.version >= SettingsByteMinVersion[static_cast<size_t>(c.type)] ? 1 : 2; },
        [this](RecorderState& st, int i, uint8_t v) {
            // Runs with the lock held by AckedWrite, so it works on st directly; setMode() or
            // setImage() would block here. On older firmware the PC supplies the checksum itself:
            // bytes 1 and 2 go to CRCA and the address after it, byte 3 to 45.
            const int crca = Row(config_.type).CRCA;
            if (config_.version >= SettingsByteMinVersion[static_cast<size_t>(config_.type)]) {
                st.settingsByte = v;
                PutImage(st, 45, v);
                StoreImageCrc(st.image, config_.type, config_.version);
                return;
            }
            PutImage(st, i == 1 ? crca : i == 2 ? crca + 1 : 45, v);
        });
    // Clock control bytes and clock registers.
    table_[24] = EchoedWrite([](const RecorderConfig&) { return 2; }, 1, [](RecorderState& st, int i, uint8_t v) {
        (i == 1 ? st.clock.control1 : st.clock.control2) = v;
    });
    // Clock trim, one echoed byte; read back by 27.
    table_[26] = EchoedWrite([](const RecorderConfig&) { return 1; }, 1,
                             [](RecorderState& st, int, uint8_t v) { st.clock.trim = v; });
    table_[22] = EchoedWrite([](const RecorderConfig&) { return 6; }, 1, [](RecorderState& st, int i, uint8_t v) {
        // The index runs from 1 to 6, as the count above allows, so it stays inside the six clock
        // registers that command 23 reads back in the same order.
        st.clock.bcd[static_cast<size_t>(i - 1)] = v;
    });
    // Whole image write (a backup restored): the oldest generation and the
    // old type-2 firmware echo each byte twice, the others take it as an
    // acknowledged write, echoed twice below the settings-byte firmware.
    const bool oldIdentity = type == 0 && config_.serial <= 549;
    // The same condition chooses the settings upload above and, in the constructor, frees command
    // 9 from the handshake. The three have to change together.
    const bool oldTarvo = type == 2 && config_.serial < 1000 && config_.version < 8;
    // Data byte i goes to address i, so the checksum bytes are the PC's own and are not worked out
    // anew. Passing address 45 also sets the off-link mode.
    auto imageSink = [](RecorderState& st, int i, uint8_t v) { PutImage(st, i, v); };
    auto imageSize = [](const RecorderConfig& c) { return static_cast<int>(Row(c.type).MaxInd); };
    if (oldIdentity || oldTarvo)
        table_[8] = EchoedWrite(imageSize, 2, imageSink);
    else
        table_[8] = AckedWrite(imageSize, [](const RecorderConfig& c) {
            return c.version < SettingsByteMinVersion[static_cast<size_t>(c.type)] ? 2 : 1;
        }, imageSink);

    table_[7] = MemoryDownloadHandler(false);
    table_[0x31] = MemoryDownloadHandler(true);
    table_[95] = BlockUpload;
    // These calls come after the defaults, so what they enter under a code used above takes the
    // place of the default handler. Moving them up would reverse that.
    InstallProgrammingCommands(table_, config_.type);
    InstallHverixCommands(table_, config_.type);
    InstallOnlineCommands(table_, config_.type);
    InstallCompassCommands(table_, config_.type);
    InstallMesCommands(table_, config_);
    InstallAcousticCommands(table_, config_);
    InstallHverixSectionCommands(table_, config_.type);
}

}  // namespace recsim

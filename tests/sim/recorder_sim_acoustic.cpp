// The acoustic pair on the bench, as the recorders serve the PC:
// - mode commands, answered 'U' after the handshake: 2, 3 and 31..38 on the
//   transmitter (29), 1 and 2 on the receiver (30);
// - 20: the pulse configuration, an acknowledged write (5 bytes on the
//   transmitter, 7 on the receiver), kept in `state().acoustic.config`;
// - 41 (transmitter only; its own command, not the flash block erase):
//   the number of MES packages to transmit, an acknowledged write of 2
//   bytes, low byte first, listed in `state().acoustic.transmitCounts`;
// - 40: the transmitter replies its temperature and pressure words and the
//   6-byte package of its latest measurement, whose 14-bit number advances
//   from `acoustic.firstNumber` with every poll (after 16383 comes 0); the
//   receiver replies the 6-byte package alone (`acoustic.package`, when
//   given, is served instead of the built one);
// - 1 (transmitter, and the receiver when `liveSamples` holds command 1):
//   the 8-byte online reading of the command's samples.
// The receiver's streaming mode is the one case where a recorder sends
// unasked: after 'U' to 1 (6-byte packages) or 2 (2-byte packages) it sends
// the packages of `acoustic.stream` in turn, each `streamIntervalMs` plus
// its own delay after the one before, then stays silent, until it hears
// 0x00 (any other byte is ignored). The packages are sent as given, so a
// test spoils one by giving other bytes or fewer of them.
#include <QByteArray>
#include <chrono>

#include "foundation/logger_type.h"
#include "recorder_sim.h"

namespace recsim {

namespace {

// The package of one measurement: record id, 14-bit number, and the two
// bins halved into 11 bits each.
QByteArray Package(uint8_t id, uint16_t number, uint16_t temperature, uint16_t pressure)
{
    const unsigned n = number & 0x3FFF;
    const unsigned t = (temperature >> 1) & 0x7FF;
    const unsigned p = (pressure >> 1) & 0x7FF;
    QByteArray b(6, '\0');
    b[0] = static_cast<char>((id & 0x0F) | ((n & 0x07) << 4));
    b[1] = static_cast<char>((n >> 3) & 0x7F);
    b[2] = static_cast<char>(((n >> 10) & 0x0F) | ((t & 0x07) << 4));
    b[3] = static_cast<char>((t >> 3) & 0x7F);
    b[4] = static_cast<char>(((t >> 10) & 0x01) | ((p & 0x3F) << 1));
    b[5] = static_cast<char>((p >> 6) & 0x1F);
    return b;
}

bool EnterMode(Session& s)
{
    if (!s.handshake())
        return false;
    {
        auto g = s.lock();
        s.state().acoustic.modeCommands.push_back(s.command());
    }
    s.sendReply(QByteArray(1, static_cast<char>(AckByte)));
    return true;
}

void Mode(Session& s)
{
    EnterMode(s);
}

// Waits up to AMs for the PC's 0x00; other bytes are not heard.
bool HeardStop(Session& s, int AMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0 || s.stopping())
            return s.stopping();
        uint8_t b = 0xFF;
        if (s.readByte(b, static_cast<int>(left)) && b == WakeByte)
            return true;
    }
}

void Stream(Session& s)
{
    if (!EnterMode(s))
        return;
    const RecorderConfig::Acoustic& a = s.config().acoustic;
    {
        auto g = s.lock();
        s.state().acoustic.streaming = true;
    }
    bool stopped = false;
    for (const RecorderConfig::AcousticPackage& p : a.stream) {
        if ((stopped = HeardStop(s, a.streamIntervalMs + p.delayMs)))
            break;
        s.send(p.bytes);
        auto g = s.lock();
        ++s.state().acoustic.packagesStreamed;
    }
    while (!stopped)
        stopped = HeardStop(s, 1000);
    auto g = s.lock();
    s.state().acoustic.streaming = false;
    ++s.state().acoustic.streamsEnded;
}

// Words of the next sample of command 1, low byte first, in 8 bytes.
void OnlineReading(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray reply(8, '\0');
    const auto it = s.config().liveSamples.find(1);
    {
        auto g = s.lock();
        const int index = s.state().liveReadings[1]++;
        if (it != s.config().liveSamples.end() && !it->second.empty()) {
            const std::vector<uint16_t>& words = it->second[static_cast<size_t>(index) % it->second.size()];
            for (size_t w = 0; w < words.size() && w < 4; ++w) {
                reply[static_cast<qsizetype>(2 * w)] = static_cast<char>(words[w] & 0xFF);
                reply[static_cast<qsizetype>(2 * w + 1)] = static_cast<char>(words[w] >> 8);
            }
        }
    }
    s.sendReply(reply);
}

void Poll(Session& s)
{
    if (!s.handshake())
        return;
    const RecorderConfig::Acoustic& a = s.config().acoustic;
    int poll = 0;
    {
        auto g = s.lock();
        poll = s.state().acoustic.polls++;
    }
    const auto number = static_cast<uint16_t>((a.firstNumber + poll) & 0x3FFF);
    QByteArray reply;
    if (s.config().type == BrakkaTxNr) {
        for (uint16_t w : {a.temperature, a.pressure}) {
            reply.append(static_cast<char>(w & 0xFF));
            reply.append(static_cast<char>(w >> 8));
        }
    }
    reply.append(a.package.size() == 6 ? a.package : Package(a.recordId, number, a.temperature, a.pressure));
    s.sendReply(reply);
}

// cmd -> echo, 'U', then per data byte: byte -> echo, 'U'.
CommandHandler Write(int ACount, std::function<void(AcousticState&, const QByteArray&)> AStore)
{
    return [=](Session& s) {
        if (!s.handshake())
            return;
        QByteArray data;
        for (int i = 1; i <= ACount; ++i) {
            uint8_t b = 0, answer = 0;
            if (!s.readByte(b))
                return;
            s.sendDataEcho(b, i);
            if (!s.readByte(answer) || answer != AckByte)
                return;
            data.append(static_cast<char>(b));
        }
        auto g = s.lock();
        AStore(s.state().acoustic, data);
    };
}

}  // namespace

void InstallAcousticCommands(std::map<uint8_t, CommandHandler>& table, const RecorderConfig& config)
{
    const int type = config.type;
    if (type != BrakkaTxNr && type != BrakkaRxNr)
        return;
    table[40] = Poll;
    auto storeConfig = [](AcousticState& st, const QByteArray& d) { st.config = d; };
    if (type == BrakkaTxNr) {
        for (uint8_t c : {2, 3, 31, 32, 33, 34, 35, 36, 37, 38})
            table[c] = Mode;
        table[1] = OnlineReading;
        table[20] = Write(5, storeConfig);
        table[41] = Write(2, [](AcousticState& st, const QByteArray& d) {
            st.transmitCounts.push_back(
                static_cast<uint16_t>(static_cast<uint8_t>(d[0]) | (static_cast<uint8_t>(d[1]) << 8)));
        });
        return;
    }
    table[1] = config.liveSamples.count(1) ? CommandHandler(OnlineReading) : CommandHandler(Stream);
    table[2] = Stream;
    table[20] = Write(7, storeConfig);
}

}  // namespace recsim

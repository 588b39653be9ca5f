// The satellite pop-up tag's transceiver, burn wire and measurements, as the
// tag serves them (type 28). Every command is echoed, then waits for 'U':
// - replies: 0x01, 0x2B (8 bytes), 0x2F power on, 0x3D software reset, 0x40
//   interrupt register, 0x5D Rx filter mode (3), 0x3F Rx buffer (27), 0x54
//   test 84 (33), 0x5C burn status (2), 0x61 interrupt lines (1), 0x63 Tx
//   buffer (39), 0x64 version (8), 0x69 program checksums (9);
// - status 'U': 0x23, 0x2A, 0x2D, 0x2E, 0x30, 0x3E, 0x41, 0x42, 0x45, 0x47,
//   0x48, 0x4A, 0x4B, 0x4F, 0x5A, 0x5E, 0x60, 0x82;
// - acknowledged writes (byte -> echo, 'U'): 0x52 (15 bytes), 0x57 (76), 0x62
//   (39), 0x67 (1, then one more byte), 0x12 (1, slow echo, then the echo
//   again: erases one block of the program store);
// - own: 0x5B flash start (one byte, 'U', then after flashStartDelayMs the
//   three bytes of register 1), 0x75 chip start (echo, 'U', then 'U' after
//   chipStartDelayMs).
// The sky is scripted: line 1 rises a set number of polls after a start,
// detection, transmission or armed reception; queued downlink messages are
// served by 0x3F in turn. After 0x82 the tag hears nothing until the PC
// wakes it again.
#include <QByteArray>

#include <thread>

#include "recorder_sim.h"

namespace recsim {

namespace {

constexpr int FlashBlock = 65536;
constexpr uint8_t IdleState = 0x02;  // interrupt register byte 1, bit 1

ArticTagState& Tag(Session& s) { return s.state().artic; }

void Arm(ArticTagState& t, int APolls) { t.countdown = APolls; }

// A command with a reply computed (and the state changed) under the lock.
CommandHandler Reply(std::function<QByteArray(ArticTagState&)> AReply)
{
    return [AReply](Session& s) {
        if (!s.handshake())
            return;
        QByteArray out;
        {
            auto g = s.lock();
            out = AReply(Tag(s));
        }
        s.sendReply(out);
    };
}

// A status command: 'U' after the state change.
CommandHandler Status(std::function<void(ArticTagState&)> AChange)
{
    return [AChange](Session& s) {
        if (!s.handshake())
            return;
        {
            auto g = s.lock();
            AChange(Tag(s));
        }
        s.sendStatus();
    };
}

QByteArray Bytes(const uint8_t* AData, int ACount) { return QByteArray(reinterpret_cast<const char*>(AData), ACount); }

// An acknowledged write of ACount bytes: each byte echoed, answered 'U'
// (the stop byte on the last when AStopOnLast). False when it broke off.
bool ReadAckedData(Session& s, int ACount, QByteArray& AData, bool ASecondEcho = false)
{
    AData.clear();
    for (int i = 1; i <= ACount; ++i) {
        uint8_t b = 0;
        if (!s.readByte(b))
            return false;
        s.sendDataEcho(b, i);
        uint8_t answer = 0;
        if (!s.readByte(answer) || (answer != AckByte && answer != StopByte))
            return false;
        if (ASecondEcho)
            s.send(b);
        AData.append(static_cast<char>(b));
    }
    return true;
}

CommandHandler Write(int ACount, std::function<void(ArticTagState&, const QByteArray&)> AStore)
{
    return [ACount, AStore](Session& s) {
        if (!s.handshake())
            return;
        QByteArray data;
        if (!ReadAckedData(s, ACount, data))
            return;
        auto g = s.lock();
        AStore(Tag(s), data);
    };
}

void EraseBlock(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray data;
    if (!ReadAckedData(s, 1, data, true))
        return;
    const int block = static_cast<uint8_t>(data[0]);
    auto g = s.lock();
    RecorderState& st = s.state();
    const qsizetype from = qsizetype(block) * FlashBlock;
    for (qsizetype i = from; i < from + FlashBlock && i < st.articProgram.size(); ++i)
        st.articProgram[i] = char(0xFF);
    if (block == 0)
        st.articHeader.clear();
    st.artic.flashed = false;
    st.artic.erasedBlocks.push_back(block);
}

void Pause(Session& s, int AMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (!s.stopping() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void FlashStart(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray reply;
    int delay = 0;
    {
        auto g = s.lock();
        RecorderState& st = s.state();
        ArticTagState& t = st.artic;
        // The transceiver takes the program when powered and one is stored.
        t.flashed = t.powered && !st.articHeader.isEmpty() && !st.articProgram.isEmpty();
        t.register1 = {static_cast<uint8_t>(t.flashed ? AckByte : RefuseByte), 0x02, 0x00};
        reply = Bytes(t.register1.data(), 3);
        delay = t.flashStartDelayMs;
    }
    Pause(s, delay);
    s.sendReply(reply);
}

void ChipStart(Session& s)
{
    if (!s.handshake())
        return;
    int delay = 0;
    {
        auto g = s.lock();
        delay = Tag(s).chipStartDelayMs;
    }
    Pause(s, delay);
    s.sendStatus();
}

// Interactive test mode: 'U', then deaf until the PC wakes the tag again
// (its first NUL), which finds it asleep.
void Interactive(Session& s)
{
    if (!s.handshake())
        return;
    {
        auto g = s.lock();
        Tag(s).interactive = true;
    }
    s.sendStatus();
    while (!s.stopping()) {
        uint8_t b = 0;
        if (!s.readByte(b, 100) || b != WakeByte)
            continue;
        auto g = s.lock();
        Tag(s).interactive = false;
        s.state().mode = RecorderMode::Asleep;
        return;
    }
}

void StandardTx(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray data;
    if (!ReadAckedData(s, 1, data))
        return;
    {
        auto g = s.lock();
        ArticTagState& t = Tag(s);
        t.standardTx.push_back(static_cast<uint8_t>(data[0]));
        t.txBuffer[0] = data[0];
        Arm(t, t.sky.transmitPolls);
    }
    s.send(AckByte);
}

// A reception armed: line 1 rises when a message is on its way.
void Receive(ArticTagState& t)
{
    t.receiving = true;
    if (!t.sky.downlink.empty())
        Arm(t, t.sky.receivePolls);
}

}  // namespace

void RecorderSim::editState(const std::function<void(RecorderState&)>& edit)
{
    std::lock_guard g(mutex_);
    edit(state_);
}

void InstallArgosCommands(std::map<uint8_t, CommandHandler>& table)
{
    const auto mode = [](uint8_t ACommand) { return Status([ACommand](ArticTagState& t) { t.mode = ACommand; }); };
    const auto nothing = [] { return Status([](ArticTagState&) {}); };

    table[0x01] = Reply([](ArticTagState&) { return QByteArray::fromHex("2001400160018001"); });
    table[0x2B] = Reply([](ArticTagState&) { return QByteArray::fromHex("1000200030004000"); });
    table[0x2F] = Reply([](ArticTagState& t) {
        t.powered = true;
        t.register1 = {AckByte, 0x01, 0x00};
        return Bytes(t.register1.data(), 3);
    });
    table[0x30] = Status([](ArticTagState& t) {
        t.powered = t.flashed = t.receiving = false;
        t.register1 = {};
        t.intReg = {};
        t.lines = 0;
        t.countdown = -1;
    });
    table[0x3D] = Reply([](ArticTagState& t) {
        // A flashed transceiver comes up idle and raises line 1.
        t.register1 = {static_cast<uint8_t>(t.flashed ? 0x00 : RefuseByte), 0x00, 0x00};
        if (t.flashed) {
            t.intReg[1] |= IdleState;
            Arm(t, t.sky.startPolls);
        }
        return Bytes(t.register1.data(), 3);
    });
    table[0x40] = Reply([](ArticTagState& t) { return Bytes(t.intReg.data(), 3); });
    table[0x5D] = Reply([](ArticTagState& t) { return Bytes(t.rxFilter.data(), 3); });
    table[0x61] = Reply([](ArticTagState& t) {
        ++t.polls;
        if (t.countdown > 0 && --t.countdown == 0) {
            t.lines |= 0x01;
            t.countdown = -1;
        } else if (t.countdown == 0) {
            t.lines |= 0x01;
            t.countdown = -1;
        }
        return QByteArray(1, static_cast<char>(t.lines));
    });
    table[0x60] = Status([](ArticTagState& t) {
        t.lines = 0;
        // Continuous reception goes on with the next message.
        if (t.receiving && t.mode == 0x41 && !t.sky.downlink.empty())
            Arm(t, t.sky.receivePolls);
    });
    table[0x3F] = Reply([](ArticTagState& t) {
        if (!t.sky.downlink.empty()) {
            t.rxBuffer = t.sky.downlink.front().leftJustified(27, '\0', true);
            t.sky.downlink.pop_front();
        }
        return t.rxBuffer;
    });
    table[0x63] = Reply([](ArticTagState& t) { return t.txBuffer; });
    table[0x64] = Reply([](ArticTagState& t) { return t.version.leftJustified(8, ' ', true); });
    table[0x69] = Reply([](ArticTagState& t) { return t.flashed ? t.crc : QByteArray(9, '\0'); });
    table[0x54] = Reply([](ArticTagState&) {
        QByteArray b;
        for (int i = 0; i < 33; ++i)
            b.append(static_cast<char>(i + 1));
        return b;
    });
    table[0x5C] = Reply([](ArticTagState& t) { return Bytes(t.burn.data(), 2); });
    table[0x2D] = Status([](ArticTagState& t) { t.burn = {0x01, 0x55}; });
    table[0x2E] = Status([](ArticTagState& t) { t.burn = {0x00, 0x55}; });
    table[0x23] = nothing();
    table[0x2A] = nothing();
    table[0x3E] = nothing();
    table[0x47] = Status([](ArticTagState& t) {
        t.mode = 0x47;
        t.receiving = false;
    });
    for (uint8_t c : {uint8_t(0x4A), uint8_t(0x4B), uint8_t(0x5A), uint8_t(0x5E)})
        table[c] = mode(c);
    table[0x41] = Status([](ArticTagState& t) {
        t.mode = 0x41;
        Receive(t);
    });
    table[0x42] = Status([](ArticTagState& t) { Receive(t); });
    table[0x48] = Status([](ArticTagState& t) { Arm(t, t.sky.detectPolls); });
    table[0x45] = Status([](ArticTagState& t) {
        ++t.transmissions;
        Arm(t, t.sky.transmitPolls);
    });
    table[0x4F] = Status([](ArticTagState& t) { Arm(t, t.sky.transmitPolls); });
    table[0x82] = Interactive;
    table[0x52] = Write(15, [](ArticTagState& t, const QByteArray& d) { t.do82 = d; });
    table[0x57] = Write(76, [](ArticTagState& t, const QByteArray& d) { t.do87 = d; });
    table[0x62] = Write(39, [](ArticTagState& t, const QByteArray& d) { t.txBuffer = d; });
    table[0x67] = StandardTx;
    table[0x12] = EraseBlock;
    table[0x5B] = FlashStart;
    table[0x75] = ChipStart;
}

}  // namespace recsim

// The memory download as the recorder serves it: command 7 from the first
// packet, '1' from the packet at a 4-byte address. Each packet is its data,
// its packet number, then a check byte (older firmware) or a CRC-16, high
// byte first. The PC answers 'U' (next), '3' (again) or 0xCC (end).
//
// The recorder's memory here is the data stream the PC should end up with;
// how it is cut into packets depends on the firmware:
// - uniform: 256 bytes per packet, numbers from 0, wrapping at 255;
// - type 12: the same, numbers from 2;
// - heart: packet 1 and the packet at the second page carry a page byte
//   first (not data) and 255 data bytes; numbers from 0, and from 0 again
//   at the second page;
// - banked: packet 1 holds what is left of the first bank after the
//   registers; every later bank starts with a packet of 255 bytes whose
//   number is 1 (32 KiB banks of the older firmware) or 0.
// Past the end of the memory a packet is filled up with erased flash, or
// (`shortLastPacket`) the packet in which the memory ends is cut there.
// `badCheckPacket128` makes a type-23 recorder send packet 128 with a wrong
// check, every time, as its firmware does.
#include <QByteArray>
#include <algorithm>

#include "foundation/logger_type.h"
#include "foundation/memory_capacity.h"
#include "foundation/type_sets.h"
#include "recorder_sim.h"

namespace recsim {

namespace {

constexpr uint8_t PageByte = 0xA5;  // first byte of a heart recorder's memory page

uint8_t Crc16MinVersion(int type)
{
    static constexpr std::array<uint8_t, LoggerTypeCount> table{
        255, 255, 16, 11, 11, 11, 255, 2, 5, 4, 3, 3, 8,  // 0..12
        1,   1,   1,  1,  1,  1,  1,   1, 1, 1, 1,       // 13..23
        255, 1,   255, 1, 1,  1,  1,   255,             // 24..31
        1,   1,   1,  1,  1,  1,  1,   1, 1, 1, 1, 1, 1}; // 32..44
    return table[static_cast<size_t>(type)];
}

uint8_t CheckByte(const uint8_t* data, int count)
{
    auto crc8 = [](uint8_t i) {
        uint8_t c = i;
        for (int b = 0; b < 8; ++b)
            c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : (c << 1));
        return c;
    };
    if (count <= 0)
        return 0;
    uint8_t c = data[0];
    for (int i = 1; i < count; ++i)
        c ^= crc8(data[i]);
    return c;
}

struct Plan {
    int first = 256;             // data bytes of packet 1
    int firstNumber = 0;
    qint64 secondPage = 0;       // heart: packet of the second page
    bool heart = false;
    qint64 bankPacket = 0;       // banked: first bank-start packet
    qint64 stride = 0;           // banked: packets per later bank
    int bankNumber = 0;          // banked: number of a bank-start packet
    bool crc16 = true;

    bool lead(qint64 g) const { return heart && (g == 1 || g == secondPage); }
    bool bankStart(qint64 g) const { return bankPacket > 1 && g >= bankPacket && (g - bankPacket) % stride == 0; }
    int dataBytes(qint64 g) const
    {
        if (lead(g) || bankStart(g))
            return 255;
        return g == 1 ? first : 256;
    }
};

Plan MakePlan(const RecorderConfig& c, const QByteArray& image)
{
    const int t = c.type;
    const int ver = c.version;
    Plan p;
    p.crc16 = ver >= Crc16MinVersion(t);
    const uint8_t subType = image.isEmpty() ? 0 : static_cast<uint8_t>(image[0]);
    const bool quelp16 = t == 3 && ver > 29;
    const bool quelpV14 = t == 3 && ver == 14 && !In(subType, {16, 32, 64});
    const bool uniform = In(t, {21, 27, 28, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44}) ||
                         (t == 25 && ver > 5) || quelp16 || (t == 19 && ver > 29);
    if (uniform)
        return p;
    if (t == 12) {
        p.firstNumber = 2;
        return p;
    }
    if (In(t, {19, 22, 25, 29, 37})) {
        p.heart = true;
        const bool late = (t == 25 && ver == 5) || ((t == 19 || t == 22) && ver > 10) || (t == 29 && ver < 3) || t == 37;
        p.secondPage = late ? 257 : 129;
        return p;
    }
    const bool big = ver >= LargeMemoryMinVersion[static_cast<size_t>(t)] || (t == 13 && (ver == 6 || ver == 8)) ||
                     quelpV14;
    const bool mso = ver >= MsoMinVersion[static_cast<size_t>(t)];
    // Bytes of the first bank's first packet and its number, by firmware.
    int u = 46, v = big ? 0 : 1;
    switch (t) {
    case 1: u = big || ver == 1 ? 114 : 36; v = 2; break;
    case 26: case 31: u = big ? 46 : 36; v = big ? 0 : 2; break;
    case 2: case 4: u = 192; v = big ? 1 : 2; break;
    case 3: case 20: case 23: case 13: case 14: u = 192; v = 2; break;
    case 5: case 8: u = 36; v = big ? 2 : 3; break;
    case 6: u = 112; v = big ? 1 : 2; break;
    case 7: case 11: u = 162; v = big ? 1 : 2; break;
    case 9: case 10: case 15: u = 192; v = big ? 2 : 3; break;
    case 12: u = 192; v = 1; break;
    case 16: u = 192; v = 3; break;
    case 17: u = 256; v = 4; break;
    case 18: u = big ? 46 : 192; v = big ? 0 : 2; break;
    default: break;
    }
    const int vBefore = v;
    if (mso && v != 0)
        --v;
    p.first = u;
    p.firstNumber = v;
    p.stride = big ? 256 : 128;
    p.bankPacket = big ? 257 - v : 130 - vBefore;
    p.bankNumber = (ver < LargeMemoryMinVersion[static_cast<size_t>(t)] && !mso) ? 1 : 0;
    return p;
}

}  // namespace

std::optional<Fault> Session::takePacketFault(FaultKind kind, qint64 packet)
{
    return sim_.takeFaultFor(kind, command_, -1, packet);
}

void Session::sendPacket(const QByteArray& packet, qint64 index)
{
    {
        std::unique_lock lock(sim_.mutex_);
        if (sim_.holdPacket_ == index) {
            sim_.holdPacket_ = -1;
            sim_.holdHere(lock);
        }
    }
    QByteArray out = packet;
    if (auto f = takePacketFault(FaultKind::CorruptByte, index)) {
        const int at = f->arg < 0 ? 0 : f->arg;
        if (at < out.size())
            out[at] = static_cast<char>(static_cast<uint8_t>(out[at]) ^ 0xFF);
    }
    if (auto f = takePacketFault(FaultKind::ShortReply, index)) {
        const int cut = f->arg < 0 ? 1 : f->arg;
        out.chop(std::min<qsizetype>(cut, out.size()));
    }
    send(out);
}

namespace {

// Over USB the packets are the 256 memory bytes alone: the bus checks them.
void ServeUsbPackets(Session& s, qint64 start, QByteArray RecorderState::*source)
{
    QByteArray memory;
    {
        auto g = s.lock();
        memory = s.state().*source;
    }
    for (qint64 g = start;;) {
        QByteArray packet(256, static_cast<char>(0xFF));
        const qint64 from = (g - 1) * 256;
        if (from < memory.size())
            std::copy_n(memory.constData() + from, std::min<qint64>(256, memory.size() - from), packet.data());
        s.sendPacket(packet, g);
        uint8_t answer = 0;
        if (!s.readByte(answer))
            return;
        if (answer == AckByte)
            ++g;
        else if (answer != RefuseByte)
            return;
    }
}

}  // namespace

CommandHandler MemoryDownloadHandler(bool withAddress, QByteArray RecorderState::*source)
{
    return [withAddress, source](Session& s) {
        if (!s.handshake())
            return;
        // The oldest stationary recorders stream their whole memory at once.
        if (!withAddress && s.config().type == 0 && s.config().serial <= 549) {
            QByteArray memory;
            {
                auto g = s.lock();
                memory = s.state().memory;
            }
            s.sendReply(memory);
            return;
        }
        qint64 start = 1;
        if (withAddress) {
            QByteArray a;
            if (!s.readBytes(4, a))
                return;
            quint32 address = 0;
            for (int i = 3; i >= 0; --i)
                address = (address << 8) | static_cast<uint8_t>(a[i]);
            start = address / 256 + 1;
        }
        if (s.config().usb) {
            ServeUsbPackets(s, start, source);
            return;
        }
        Plan plan;
        QByteArray memory;
        {
            auto g = s.lock();
            plan = MakePlan(s.config(), s.state().image);
            memory = s.state().*source;
        }
        // Offset and number of every packet, up to the one asked for.
        qint64 offset = 0;
        int number = plan.firstNumber;
        auto numberAfter = [&](qint64 g, int previous) {
            if (plan.bankStart(g))
                return plan.bankNumber;
            if (plan.heart && g == plan.secondPage)
                return 0;
            return (previous + 1) & 0xFF;
        };
        for (qint64 g = 1; g < start; ++g) {
            offset += plan.dataBytes(g);
            number = numberAfter(g + 1, number);
        }
        const bool shortLast = s.config().shortLastPacket;
        const bool badCheck128 = s.config().badCheckPacket128 && s.config().type == 23;
        auto build = [&](qint64 g, qint64 from, int num) {
            int n = plan.dataBytes(g);
            if (shortLast && from < memory.size() && from + n > memory.size())
                n = static_cast<int>(memory.size() - from);
            QByteArray data;
            if (plan.lead(g))
                data.append(static_cast<char>(PageByte));
            QByteArray part(n, static_cast<char>(0xFF));  // erased flash past the data
            if (from < memory.size())
                std::copy_n(memory.constData() + from, std::min<qint64>(n, memory.size() - from), part.data());
            data.append(part);
            const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
            QByteArray packet = data;
            packet.append(static_cast<char>(num));
            if (plan.crc16) {
                const uint16_t crc = RecorderSim::BlockCrc(d, static_cast<int>(data.size()));
                packet.append(static_cast<char>(crc >> 8));
                packet.append(static_cast<char>(crc & 0xFF));
            } else {
                packet.append(static_cast<char>(CheckByte(d, static_cast<int>(data.size()))));
            }
            if (badCheck128 && g == 128)
                packet[packet.size() - 1] = static_cast<char>(~static_cast<uint8_t>(packet[packet.size() - 1]));
            return packet;
        };
        qint64 g = start;
        qint64 previousOffset = offset;
        int previousNumber = number;
        for (;;) {
            QByteArray packet;
            if (g > 1 && s.takePacketFault(FaultKind::RepeatPacket, g))
                packet = build(g - 1, previousOffset, previousNumber);
            else if (s.takePacketFault(FaultKind::SkipPacket, g))
                packet = build(g + 1, offset + plan.dataBytes(g), numberAfter(g + 1, number));
            else
                packet = build(g, offset, number);
            s.sendPacket(packet, g);
            uint8_t answer = 0;
            if (!s.readByte(answer))
                return;
            {
                auto lock = s.lock();
                s.state().packetAnswers.push_back({g, answer, s.lastAnswerGapMs()});
            }
            if (answer == AckByte) {
                previousOffset = offset;
                previousNumber = number;
                offset += plan.dataBytes(g);
                ++g;
                number = numberAfter(g, number);
            } else if (answer != RefuseByte) {
                return;  // 0xCC ends the download; anything else aborts it
            }
        }
    };
}

}  // namespace recsim

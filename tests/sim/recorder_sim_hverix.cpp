// The satellite pop-up tag's transceiver program store, as the tag serves it:
// - 0x65: the 6-byte program header (lengths of P, X, Y, 16 bits each, low
//   byte first), an acknowledged write: byte -> echo, 'U';
// - 0x66: the stored header and 4 zero bytes;
// - 0x31: the program in 256-byte blocks, as many as the stored header
//   says (the three lengths, rounded up to 256). After each block the tag
//   sends its CRC-16 (low byte first); 'U' from the PC stores the block and
//   is answered 'U', '3' means the block comes again, anything else ends
//   the write. `corrupt=0x31,N` spoils the next N blocks on the line, so the
//   tag's CRC does not match;
// - 0x32: the stored program by the packet download, as command 7 serves
//   the memory.
#include <QByteArray>

#include "recorder_sim.h"

namespace recsim {

namespace {

constexpr int ArticBlock = 256;

void HeaderWrite(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray header;
    for (int i = 1; i <= 6; ++i) {
        uint8_t b = 0;
        if (!s.readByte(b))
            return;
        s.sendDataEcho(b, i);
        uint8_t answer = 0;
        if (!s.readByte(answer) || (answer != AckByte && !(answer == StopByte && i == 6)))
            return;
        header.append(static_cast<char>(b));
    }
    auto g = s.lock();
    s.state().articHeader = header;
}

void HeaderRead(Session& s)
{
    if (!s.handshake())
        return;
    QByteArray reply;
    {
        auto g = s.lock();
        reply = s.state().articHeader.leftJustified(6, '\0', true);
    }
    reply.append(QByteArray(4, '\0'));
    s.sendReply(reply);
}

int ProgramSize(const QByteArray& AHeader)
{
    if (AHeader.size() < 6)
        return 0;
    int n = 0;
    for (int i = 0; i < 3; ++i)
        n += static_cast<uint8_t>(AHeader[2 * i]) | (static_cast<uint8_t>(AHeader[2 * i + 1]) << 8);
    return (n + ArticBlock - 1) / ArticBlock * ArticBlock;
}

void ProgramWrite(Session& s)
{
    if (!s.handshake())
        return;
    int size = 0;
    {
        auto g = s.lock();
        size = ProgramSize(s.state().articHeader);
    }
    QByteArray program;
    while (program.size() < size) {
        QByteArray block;
        if (!s.readBytes(ArticBlock, block))
            return;
        if (s.takeFault(FaultKind::CorruptByte))
            block[0] = static_cast<char>(static_cast<uint8_t>(block[0]) ^ 0xFF);
        const uint16_t crc =
            RecorderSim::BlockCrc(reinterpret_cast<const uint8_t*>(block.constData()), ArticBlock);
        s.send(static_cast<uint8_t>(crc & 0xFF));
        s.send(static_cast<uint8_t>(crc >> 8));
        uint8_t answer = 0;
        if (!s.readByte(answer))
            return;
        if (answer == RefuseByte) {
            auto g = s.lock();
            ++s.state().articBlockResends;
            continue;
        }
        if (answer != AckByte)
            return;
        program.append(block);
        s.send(AckByte);
    }
    auto g = s.lock();
    s.state().articProgram = program;
}

}  // namespace

void InstallHverixCommands(std::map<uint8_t, CommandHandler>& table, int type)
{
    if (type != 28)
        return;
    table[0x65] = HeaderWrite;
    table[0x66] = HeaderRead;
    // On the tag 0x31 is the program write, not the addressed download.
    table[0x31] = ProgramWrite;
    table[0x32] = MemoryDownloadHandler(false, &RecorderState::articProgram);
    InstallArgosCommands(table);
}

}  // namespace recsim

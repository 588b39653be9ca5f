// The acoustic transmitter's message memory (type 29, served when the
// config holds `mes`): '*' is echoed and, after 'U', the memory follows in
// pages of 259 bytes: 256 data bytes (0xFF past the end of `mes`), the
// page check byte (page + 171) mod 256 with pages counted from 0, and the
// CRC-16 of the data, high byte first. The PC answers 'U' (next page), '3'
// (the page again, counted in `state().mes.resends`) or 0xCC (end); any
// other byte or silence ends the transfer too. Page faults name the page
// from 1: `corrupt=42,1,256,4` spoils the check byte of page 3 once.
#include <QByteArray>

#include "foundation/logger_type.h"
#include "recorder_sim.h"

namespace recsim {

namespace {

constexpr uint8_t MesStart = '*';
constexpr int PageData = 256;

QByteArray Page(const QByteArray& mes, int page)
{
    QByteArray out = mes.mid(qsizetype(page) * PageData, PageData);
    out = out.leftJustified(PageData, static_cast<char>(0xFF), true);
    out.append(static_cast<char>((page + 171) % 256));
    const uint16_t crc = RecorderSim::BlockCrc(reinterpret_cast<const uint8_t*>(out.constData()), PageData);
    out.append(static_cast<char>(crc >> 8));
    out.append(static_cast<char>(crc & 0xFF));
    return out;
}

void MesTransfer(Session& s)
{
    if (!s.handshake())
        return;
    const QByteArray mes = s.config().mes;
    int page = 0;
    for (;;) {
        s.sendPacket(Page(mes, page), page + 1);
        {
            auto g = s.lock();
            ++s.state().mes.pagesSent;
        }
        uint8_t answer = 0;
        if (!s.readByte(answer))
            return;
        auto g = s.lock();
        if (answer == AckByte) {
            ++page;
            s.state().mes.pagesAccepted = page;
        } else if (answer == RefuseByte) {
            ++s.state().mes.resends;
        } else {
            s.state().mes.ended = answer == StopByte;
            return;
        }
    }
}

}  // namespace

void InstallMesCommands(std::map<uint8_t, CommandHandler>& table, const RecorderConfig& config)
{
    if (config.type == BrakkaTxNr && !config.mes.isEmpty())
        table[MesStart] = MesTransfer;
}

}  // namespace recsim

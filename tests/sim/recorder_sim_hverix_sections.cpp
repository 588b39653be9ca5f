// The satellite pop-up tag's memory sections and its bootloader, as the tag
// serves them:
// - 0x34 convert, 0x35 bulk, 0x36 statistics, 0x37 light, 0x38 test-surface
//   and 0x8C log section: the packet download of command 7 over that
//   section's store (the PC asks for the count its RAM's section table
//   gives; packets past the store carry erased flash);
// - 139: switch towards the bootloader ('U'); after the second one the tag
//   talks at 38400 baud;
// - 200: the boot connection, 'U' once switched, else '3';
// - 206: the erase: 85 data bytes, each echoed; the pattern 0, 1, ..., 84
//   erases the program flash;
// - 203: the firmware: records (count N, address, type, N data bytes,
//   checksum) one after the other, each answered 'U' (stored) or '3' (a
//   wrong checksum, or a `refuse=203,K` switch for K answers); the end
//   record (type 1) closes the transfer; `short-reply=203` leaves the next
//   record unanswered;
// - 202: the stored records streamed back, each acknowledged 'U' or asked
//   for again with '3' (`corrupt=202,K` spoils the next K records sent);
// - 205: leaves the bootloader, back at the configured line rate.
#include <QByteArray>

#include "recorder_sim.h"

namespace recsim {

namespace {

constexpr int BootBaud = 38400;
constexpr int ErasePattern = 85;

uint8_t Sum(const QByteArray& ARecord)
{
    uint8_t s = 0;
    for (char c : ARecord)
        s = static_cast<uint8_t>(s + static_cast<uint8_t>(c));
    return s;
}

void BootRequest(Session& s)
{
    if (!s.handshake())
        return;
    bool switched = false;
    {
        auto g = s.lock();
        switched = ++s.state().bootRequests == 2;
    }
    s.sendStatus();
    if (switched)
        s.setOwnBaud(BootBaud);
}

void BootConnect(Session& s)
{
    if (!s.handshake())
        return;
    bool ready = false;
    {
        auto g = s.lock();
        ready = s.state().bootRequests >= 2;
        s.state().bootloader = ready;
    }
    if (ready)
        s.sendStatus();
    else
        s.send(RefuseByte);
}

void Erase(Session& s)
{
    if (!s.handshake())
        return;
    bool pattern = true;
    for (int i = 1; i <= ErasePattern; ++i) {
        uint8_t b = 0;
        if (!s.readByte(b))
            return;
        pattern = pattern && b == i - 1;
        s.sendDataEcho(b, i);
    }
    auto g = s.lock();
    if (pattern && s.state().bootloader) {
        s.state().flash.clear();
        s.state().flashErased = true;
    }
}

void Flash(Session& s)
{
    if (!s.handshake())
        return;
    for (;;) {
        uint8_t count = 0;
        if (!s.readByte(count))
            return;
        QByteArray rest;
        if (!s.readBytes(count + 4, rest))
            return;
        const QByteArray record = QByteArray(1, static_cast<char>(count)) + rest;
        if (s.takeFault(FaultKind::ShortReply))
            return;  // the record is left unanswered
        if (Sum(record) != 0 || s.takeFault(FaultKind::Refuse)) {
            {
                auto g = s.lock();
                ++s.state().recordRefusals;
            }
            s.send(RefuseByte);
            continue;
        }
        {
            auto g = s.lock();
            s.state().flash.push_back(record);
        }
        s.send(AckByte);
        if (static_cast<uint8_t>(record[3]) == 1)
            return;
    }
}

void ReadBack(Session& s)
{
    if (!s.handshake())
        return;
    std::vector<QByteArray> flash;
    {
        auto g = s.lock();
        flash = s.state().flash;
    }
    for (size_t i = 0; i < flash.size();) {
        QByteArray record = flash[i];
        if (s.takeFault(FaultKind::CorruptByte))
            record[record.size() - 1] = static_cast<char>(static_cast<uint8_t>(record.back()) ^ 0xFF);
        s.send(record);
        uint8_t answer = 0;
        if (!s.readByte(answer))
            return;
        if (answer == AckByte) {
            ++i;
        } else {
            auto g = s.lock();
            ++s.state().readBackResends;
        }
    }
}

void LeaveBoot(Session& s)
{
    if (!s.handshake())
        return;
    {
        auto g = s.lock();
        s.state().bootloader = false;
        s.state().bootRequests = 0;
    }
    s.setOwnBaud(0);
}

}  // namespace

void InstallHverixSectionCommands(std::map<uint8_t, CommandHandler>& table, int type)
{
    if (type != 28)
        return;
    table[0x34] = MemoryDownloadHandler(false, &RecorderState::convertSection);
    table[0x35] = MemoryDownloadHandler(false, &RecorderState::bulkSection);
    table[0x36] = MemoryDownloadHandler(false, &RecorderState::statisticsSection);
    table[0x37] = MemoryDownloadHandler(false, &RecorderState::lightSection);
    table[0x38] = MemoryDownloadHandler(false, &RecorderState::testSurfaceSection);
    table[0x8C] = MemoryDownloadHandler(false, &RecorderState::logSection);
    table[139] = BootRequest;
    table[200] = BootConnect;
    table[202] = ReadBack;
    table[203] = Flash;
    table[205] = LeaveBoot;
    table[206] = Erase;
}

}  // namespace recsim

// What a recorder serves for a new sequence besides the settings write: the
// clock trim write, the flash block erase and the total erase with its
// progress bytes. (The block probe of the smart erase is the packet read
// '1' of recorder_sim_download.cpp at the block's address.)
#include <QThread>

#include "recorder_sim.h"

namespace recsim {

namespace {

constexpr int FlashBlockSize = 65536;
constexpr uint8_t ProgressByte = 0x01;

bool StationaryType(int type)
{
    for (int t : {21, 27, 28, 35, 39, 42})
        if (t == type)
            return true;
    return false;
}

// cmd -> echo, 'U', block -> echo, 'U' or 0xCC: the block reads 0xFF again.
void BlockErase(Session& s)
{
    if (!s.handshake())
        return;
    uint8_t block = 0;
    if (!s.readByte(block))
        return;
    s.sendDataEcho(block, 1);
    uint8_t answer = 0;
    if (!s.readByte(answer) || (answer != AckByte && answer != StopByte))
        return;
    auto g = s.lock();
    RecorderState& st = s.state();
    const qsizetype from = qsizetype(block) * FlashBlockSize;
    for (qsizetype i = from; i < from + FlashBlockSize && i < st.memory.size(); ++i)
        st.memory[i] = char(0xFF);
    st.erasedBlocks.push_back(block);
}

// Tarvo-F: cmd -> echo, 'U', page or sector -> echo, 'U' -> echo again.
void PageOrSectorErase(Session& s)
{
    if (!s.handshake())
        return;
    uint8_t unit = 0;
    if (!s.readByte(unit))
        return;
    s.sendDataEcho(unit, 1);
    uint8_t answer = 0;
    if (!s.readByte(answer) || answer != AckByte)
        return;
    {
        auto g = s.lock();
        (s.command() == 14 ? s.state().erasedPages : s.state().erasedSectors).push_back(unit);
    }
    s.sendDataEcho(unit, 1);
}

// cmd -> echo, 'U', then one progress byte per erased unit and a final 'U'.
// A refusal fault answers '3' instead of the progress.
CommandHandler TotalErase(int units)
{
    return [units](Session& s) {
        if (!s.handshake())
            return;
        if (s.takeFault(FaultKind::Refuse)) {
            s.send(RefuseByte);
            return;
        }
        const bool silent = s.takeFault(FaultKind::ShortReply).has_value();
        for (int i = 0; i < units && !silent; ++i) {
            QThread::msleep(5);
            s.send(ProgressByte);
        }
        if (silent)
            return;  // the erase hangs: no progress, no end
        {
            auto g = s.lock();
            s.state().memory.clear();
            ++s.state().totalErases;
        }
        s.send(AckByte);
    };
}

}  // namespace

void InstallProgrammingCommands(std::map<uint8_t, CommandHandler>& table, int type)
{
    if (type == 12) {
        // Pages and sectors instead of blocks; this type writes its
        // settings with its own command, never with 14.
        table[14] = PageOrSectorErase;
        table[18] = PageOrSectorErase;
        return;
    }
    if (StationaryType(type)) {
        table[18] = BlockErase;
        table[33] = TotalErase(44);
        table[34] = TotalErase(44);
    } else {
        table[41] = BlockErase;
        table[42] = TotalErase(13);
    }
}

}  // namespace recsim

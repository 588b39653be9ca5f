#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/feature.h"

class TCurrentLogger;

// Flash recorders must have their used flash erased before a new sequence.
// Erasing a whole chip takes long, so the smart erase first finds how far
// the last sequence wrote: memory is written from the start, so the used
// 64 KiB blocks form one run. It probes the middle block; used: the whole
// chip is erased at once; unused: a halving search finds the last used
// block and the blocks are erased one by one, downward. The iterator does
// one step per Next so that its driver can show progress and cancel.

// The recorder can tell whether a flash block is used.
class TFeatureBlocksUsed : public TFeature {
public:
    bool Supported(const TCurrentLogger& ALogger) const override;

    // Blocks of the type's flash: 185..511 for the satellite tag, else
    // 0..(memory bytes div 65536) - 1, ending at 511 for types 21, 35, 39.
    static void GetFirstLastBlocks(const TCurrentLogger& ALogger, int& AFirst, int& ALast);

    // Reads the first 256 bytes of ABlock. True when a reply was accepted;
    // AUsed when a data byte differs from 0xFF. AError: 0 none, 1 no echo
    // (two tries), 2 short reply, 3 short reply after the resend request,
    // 4 status or CRC still wrong after the resend, 5 the block is used.
    // ARawData holds what came (also on errors 2 to 4). Every probe ends
    // with the stop byte so that the recorder leaves its read mode.
    static bool IsBlockUsed(const TCurrentLogger& ALogger, int ABlock, uint8_t& AError, QByteArray& ARawData,
                            bool& AUsed);
};

class TFeatureSmartErase : public TFeatureBlocksUsed {
public:
    // Erases one block (command 18 on the stationary types, else 41). The
    // commands carry the block as one byte: a block outside 0..255 is
    // refused before anything is sent. Always pauses 100 ms afterwards.
    static bool BlockErase(const TCurrentLogger& ALogger, int ABlock);
};

// A total erase of one flash chip: (chip 1 or 2, command, unit text) ->
// 0 cancelled or wrong data echo, 1 failed, 2 done.
using TTotalEraseFunction = std::function<uint8_t(uint8_t AFlashNr, uint8_t ACommand, const QString& AUnitText)>;

// The link's total erase: command, then progress bytes (0x01) until the
// recorder's 'U'; '3' or the stop byte fail, and so does 5 s without a
// byte. AProgress gets the count after each progress byte. The link's
// data-echo switches are restored whatever the ending. ACommandFailed
// tells a failed command (echo, refusal) from a failed erase.
uint8_t TotalEraseFlashLink(uint8_t ACommand, const std::function<void(int ACount)>& AProgress = {},
                            bool* ACommandFailed = nullptr);

enum TSmartEraseIteratorStatus : uint8_t { seInit, seDone, seError, seAnalysis, seTotalErase, seBlockErase };

class TSmartEraseIterator {
public:
    // ANrOfFlash: register 11 of the recorder's registers (2: two chips).
    // ATotalErase: the total erase to use (progress lines and reports are
    // its business); empty: TotalEraseFlashLink.
    TSmartEraseIterator(const TCurrentLogger& ALogger, uint8_t ANrOfFlash, TTotalEraseFunction ATotalErase = {});

    // One step; true while neither done nor failed.
    bool Next();

    TSmartEraseIteratorStatus Status() const { return FStatus; }
    QString TextStatus() const { return FTextStatus; }
    int First() const { return FFirst; }
    int Last() const { return FLast; }
    int Start() const { return FStart; }

private:
    bool TotalErase();

    const TCurrentLogger& FLogger;
    TSmartEraseIteratorStatus FStatus = seInit;
    int FStart = 0;
    int FFirst = 0;
    int FLast = 0;
    uint8_t FNrOfFlash = 1;
    QString FTextStatus = QStringLiteral("Init");
    TTotalEraseFunction FTotalErase;
};

/*
 * Finds out over the recorder link how much flash is in use and erases it. Next drives the work:
 * IsBlockUsed answers for one block at a time, and the answers lead either to TotalErase, which
 * goes through FTotalErase, or to repeated BlockErase calls. Requests and replies share Form2's
 * one port with timed pauses between them, so nothing else may use the link meanwhile. The erase
 * functions also share the echo switches with the command primitives and put them back on leaving.
 */
#include "link/smart_erase.h"

#include <QElapsedTimer>
#include <QThread>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/memory_capacity.h"
#include "foundation/type_sets.h"
#include "link/command_primitives.h"
#include "link/connection.h"

namespace {

constexpr int ProbeDataSize = 256;
constexpr int ProbeReplySize = ProbeDataSize + 3;  // data, status, CRC-16 high first
constexpr int TotalEraseQuietMs = 5000;
constexpr uint8_t ProbeCommand = 0x31;  // '1'
constexpr uint8_t ProgressByte = 0x01;

// These types take other commands: 18 instead of 41 for a block, 33 and 34 instead of 42 for a
// chip. BlockErase and TotalErase both ask here, so a change affects both.
bool Stationary(int t) { return In(t, {21, 27, 28, 35, 39, 42}); }

void Send(uint8_t AByte) { Form2().ComportWriteStr(QByteArray(1, static_cast<char>(AByte))); }
void Send(const QByteArray& ABytes) { Form2().ComportWriteStr(ABytes); }
void ForcedWait(int AMs) { GlobalDelay().Delay(AMs, true); }

// Needs a full reply of 259 bytes, as the length is not checked here. The CRC covers the data
// alone, so the status byte is tested by itself. Final bytes 0x12 and 0x34 make the CRC 0x1234.
bool ReplyGood(const QByteArray& AReply)
{
    const auto* d = reinterpret_cast<const uint8_t*>(AReply.constData());
    if (d[ProbeDataSize] != 0)
        return false;
    const uint16_t crc = static_cast<uint16_t>((d[ProbeDataSize + 1] << 8) | d[ProbeDataSize + 2]);
    return CalcCrc16Block(d, ProbeDataSize) == crc;
}

// Saves the link's data-echo switches and puts them back on every ending.
class TEchoSwitchGuard {
public:
    TEchoSwitchGuard() : check_(DataEchoCheck()), second_(SecondEchoCheck()) {}
    ~TEchoSwitchGuard()
    {
        DataEchoCheck() = check_;
        SecondEchoCheck() = second_;
    }
    TEchoSwitchGuard(const TEchoSwitchGuard&) = delete;
    TEchoSwitchGuard& operator=(const TEchoSwitchGuard&) = delete;

private:
    bool check_;
    bool second_;
};

}  // namespace

bool TFeatureBlocksUsed::Supported(const TCurrentLogger& ALogger) const
{
    const int t = ALogger.TypeNr();
    const int v = ALogger.RecVersion();
    if (t == 25)
        return v > 6;
    if (In(t, {32, 33, 44}))
        return true;
    if (t == 27)
        return v > 8;
    if (t == 34)
        return v > 4;
    if (In(t, {21, 35, 36, 38, 39, 41, 42, 43}))
        return v != 0;
    return false;
}

void TFeatureBlocksUsed::GetFirstLastBlocks(const TCurrentLogger& ALogger, int& AFirst, int& ALast)
{
    const int t = ALogger.TypeNr();
    if (t == PTHverixNr) {
        AFirst = 185;
        ALast = 511;
        return;
    }
    int32_t measurements = 0;
    int32_t bytes = 0;
    GetMemoryCapacity(measurements, bytes);
    AFirst = 0;
    // The capacity in whole 64 KiB blocks, counted from 0: 4194304 bytes give 64 blocks, so the
    // last one is 63.
    ALast = bytes / 65536 - 1;
    if (In(t, {21, 35, 39}))
        ALast = 511;
}

// The return value tells whether the probe worked, AUsed what it found. A used block returns true
// with AError 5, so callers must not take a nonzero AError for a failure.
bool TFeatureBlocksUsed::IsBlockUsed(const TCurrentLogger&, int ABlock, uint8_t& AError, QByteArray& ARawData,
                                     bool& AUsed)
{
    ARawData.clear();
    AError = 0;
    AUsed = false;
    // Bytes left over from an earlier exchange would be taken for the echo.
    Form2().ClearBuffer();
    ForcedWait(10);

    QByteArray echo;
    Send(ProbeCommand);
    ForcedWait(20);
    if (Form2().ComportReadStr(echo, 1) < 1) {
        ForcedWait(20);
        Send(ProbeCommand);
        ForcedWait(20);
        if (Form2().ComportReadStr(echo, 1) < 1) {
            AError = 1;
            return false;
        }
    }
    ForcedWait(20);
    QByteArray request;
    request.append(static_cast<char>(AckByte));
    request.append('\0');
    request.append('\0');
    // Low byte first: block 300 (0x012C) goes out as 0x2C, 0x01. With the two zeros before it, the
    // four bytes form the little-endian number 300 * 65536, where the block starts.
    request.append(static_cast<char>(ABlock & 0xFF));
    request.append(static_cast<char>((ABlock >> 8) & 0xFF));
    Send(request);
    ForcedWait(30);

    QByteArray reply;
    if (Form2().ComportReadStr(reply, ProbeReplySize) < ProbeReplySize) {
        ARawData = reply;
        Send(StopByte);
        AError = 2;
        return false;
    }
    // USB carries its own checks; the serial link asks for one resend.
    if (!Form2().UsbActive() && !ReplyGood(reply)) {
        ForcedWait(10);
        Send(RefuseByte);
        ForcedWait(10);
        if (Form2().ComportReadStr(reply, ProbeReplySize) < ProbeReplySize) {
            ARawData = reply;
            Send(StopByte);
            AError = 3;
            return false;
        }
        if (!ReplyGood(reply)) {
            ARawData = reply;
            Send(StopByte);
            AError = 4;
            return false;
        }
    }
    ARawData = reply;
    Send(StopByte);
    for (int i = 0; i < ProbeDataSize; ++i)
        if (static_cast<uint8_t>(reply[i]) != 0xFF) {
            AUsed = true;
            AError = 5;
            break;
        }
    return true;
}

bool TFeatureSmartErase::BlockErase(const TCurrentLogger& ALogger, int ABlock)
{
    bool ok = false;
    // One byte carries the block: a larger one would erase block n mod 256.
    if (ABlock >= 0 && ABlock <= 255) {
        TEchoSwitchGuard guard;
        DataBuffer()[1] = static_cast<uint8_t>(ABlock);
        ok = SendCommandWriteAcked(Stationary(ALogger.TypeNr()) ? 18 : 41, 1, 1) && DataBuffer()[1] == ABlock;
    }
    QThread::msleep(100);
    return ok;
}

uint8_t TotalEraseFlashLink(uint8_t ACommand, const std::function<void(int ACount)>& AProgress,
                            bool* ACommandFailed)
{
    TEchoSwitchGuard guard;
    DataEchoCheck() = true;
    SecondEchoCheck() = false;
    if (ACommandFailed)
        *ACommandFailed = false;
    if (!SendCommandWriteAcked(ACommand, 0, 1)) {
        if (ACommandFailed)
            *ACommandFailed = true;
        return LastComError() == lecWrongData ? 0 : 1;
    }
    int count = 0;
    QElapsedTimer quiet;
    quiet.start();
    const bool tag = CurrentLogger().TypeNr() == PTHverixNr;
    // Only a progress byte restarts the quiet time, so a long erase goes on as long as they keep
    // coming. Unknown values are skipped and do not extend the wait.
    while (quiet.elapsed() < TotalEraseQuietMs) {
        if (GlobalDelay().Canceled())
            return 0;
        QByteArray b;
        if (Form2().ComportReadStr(b, 1) < 1)
            continue;
        const auto v = static_cast<uint8_t>(b[0]);
        if (v == ProgressByte) {
            ++count;
            if (AProgress)
                AProgress(count);
            quiet.restart();
        } else if (v == RefuseByte || v == StopByte) {
            return 1;
        } else if (v == AckByte) {
            // The satellite tag acknowledges the command before it starts.
            if (!tag || count > 0)
                return 2;
        }
    }
    return 1;
}

// FLogger is a reference, so the logger must outlive the iterator. The default eraser drops the
// chip number and the unit text, as the command alone tells the chips apart: 33 for the first, 34
// for the second.
TSmartEraseIterator::TSmartEraseIterator(const TCurrentLogger& ALogger, uint8_t ANrOfFlash,
                                         TTotalEraseFunction ATotalErase)
    : FLogger(ALogger), FNrOfFlash(ANrOfFlash), FTotalErase(std::move(ATotalErase))
{
    if (!FTotalErase)
        FTotalErase = [](uint8_t, uint8_t ACommand, const QString&) { return TotalEraseFlashLink(ACommand); };
}

bool TSmartEraseIterator::TotalErase()
{
    const int t = FLogger.TypeNr();
    if (Stationary(t)) {
        ForcedWait(10);
        if (FTotalErase(1, 33, QStringLiteral("44")) != 2)
            return false;
        if (FNrOfFlash == 2 && t != PTHverixNr) {
            ForcedWait(10);
            return FTotalErase(2, 34, QStringLiteral("44")) == 2;
        }
        return true;
    }
    if (In(t, {25, 32, 33, 34, 36, 38, 41, 43, 44})) {
        ForcedWait(10);
        return FTotalErase(1, 42, QStringLiteral("13")) == 2;
    }
    return false;
}

// FTextStatus names the step just run, while FStatus already names the next one. Calls after
// seDone or seError change nothing and return false.
bool TSmartEraseIterator::Next()
{
    uint8_t error = 0;
    QByteArray raw;
    bool used = false;
    switch (FStatus) {
    case seInit:
        TFeatureBlocksUsed::GetFirstLastBlocks(FLogger, FFirst, FLast);
        // FFirst moves up during the search, so FStart keeps the lower end for the block erase.
        FStart = FFirst;
        // With blocks 0..63 the first probe goes to 31. If that is unused, 32..63 are unused too,
        // and the search starts with 0..31.
        FLast = FFirst + (FLast - FFirst) / 2;
        if (!TFeatureBlocksUsed::IsBlockUsed(FLogger, FLast, error, raw, used))
            FStatus = seError;
        else
            FStatus = used ? seTotalErase : seAnalysis;
        break;
    case seAnalysis: {
        FTextStatus = QStringLiteral("Analysis");
        if (FLast < 0) {
            FStatus = seDone;  // nothing was written
            break;
        }
        if (FLast < FFirst) {
            FStatus = seBlockErase;
            break;
        }
        // Blocks below FFirst are known to be used, those above FLast to be unused. With 0..9 used
        // and a range of 0..31 the probes are 15, 7, 11, 9, 10; FFirst ends at 10 and FLast at 9,
        // the last used block.
        const int mid = FFirst + (FLast - FFirst) / 2;
        GlobalDelay().Delay(10);
        if (!TFeatureBlocksUsed::IsBlockUsed(FLogger, mid, error, raw, used))
            FStatus = seError;
        else if (used)
            FFirst = mid + 1;
        else
            FLast = mid - 1;
        break;
    }
    case seTotalErase:
        FTextStatus = QStringLiteral("Total Erase");
        FStatus = TotalErase() ? seDone : seError;
        break;
    case seBlockErase:
        FTextStatus = QStringLiteral("Block Erase");
        if (FLast < FStart) {
            FStatus = seDone;
            break;
        }
        // Going down keeps the blocks still in use one run from the start, so after a break-off a
        // new search finds the right end again.
        if (TFeatureSmartErase::BlockErase(FLogger, FLast))
            --FLast;
        else
            FStatus = seError;
        break;
    case seDone:
    case seError:
        break;
    }
    return FStatus != seDone && FStatus != seError;
}

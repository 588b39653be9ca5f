// Transceiver start-up, program store and the test sequences of the
// satellite pop-up tag. Every pause is a wait on the tag's cancel event, so
// Kill ends the endless sequences at their next pause.
#include <QElapsedTimer>

#include <algorithm>
#include <climits>

#include "foundation/crc.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/link_error.h"
#include "satellite/artic_program.h"
#include "satellite/pthverix_commands.h"

namespace {

constexpr uint8_t CmdProgramWrite = 0x31;
constexpr uint8_t CmdTxToTag = 0x62;
constexpr uint8_t CmdTxFromTag = 0x63;
constexpr uint8_t CmdRxBuffer = 0x3F;
// Counts the first transmission too, so a block is sent again at most twice.
constexpr int ArticBlockTries = 3;
constexpr uint8_t Line1 = 1;
constexpr uint8_t Line2 = 2;

// True only when the full count arrived. Callers index the bytes without a further check, so they
// may do so only after true.
bool ReadExactly(QByteArray& AOut, int ACount)
{
    AOut.clear();
    return Form2().ComportReadStr(AOut, ACount) == ACount;
}

void Send(const QByteArray& ABytes) { Form2().ComportWriteStr(ABytes); }
void Send(uint8_t AByte) { Send(QByteArray(1, static_cast<char>(AByte))); }

// Narrows to the int that the waits take without wrapping: a delay of 4294967295 ms becomes
// 2147483647, and a negative rest becomes 0.
int ClampMs(int64_t AMs) { return static_cast<int>(std::clamp<int64_t>(AMs, 0, INT_MAX)); }

}  // namespace

// --- TDownlinkMessage ------------------------------------------------------------

TDownlinkMessage TDownlinkMessage::Create(const QByteArray& AData)
{
    // Bytes past the end of what was received read as 0.
    auto at = [&AData](int i) -> uint32_t { return i < AData.size() ? static_cast<uint8_t>(AData[i]) : 0u; };
    const int size = static_cast<int>(std::min<qsizetype>(AData.size(), PtHverixRxBufferSize));
    TDownlinkMessage m;
    m.FLength = (at(0) << 16) | (at(1) << 8) | at(2);
    // The address has 28 bits, from bytes 3 to 5 and the upper half of byte 6. Bytes 12 34 56 78
    // give 0x1234567, and the lower half, 8, goes to FSC.
    m.FAddress = (at(3) << 20) | (at(4) << 12) | (at(5) << 4) | (at(6) >> 4);
    m.FSC = static_cast<uint8_t>(at(6) & 0x0F);
    m.FService = static_cast<uint8_t>(at(7));
    // The length counts address to FCS (7 bytes besides the data); the data
    // and its FCS must fit what the buffer holds.
    const int claimed = static_cast<int>(m.FLength / 8) - 7;
    // Eight bytes stand before the data and two after it, so 15 received bytes allow at most 5
    // data bytes whatever the length claims. The inner max keeps the upper limit from going below
    // 0 on short input, which std::clamp does not permit.
    const int n = std::clamp(claimed, 0, std::max(0, size - 8 - 2));
    m.FData = AData.mid(8, n);
    // The check value follows directly after the data, high byte first. It is only stored here,
    // not compared.
    m.FFCS = static_cast<uint16_t>((at(8 + n) << 8) | at(9 + n));
    return m;
}

// Addresses below 256 are accepted by every tag. A higher one must equal the tag's own address, so
// without an own address only the low ones match.
bool TDownlinkMessage::IsForMe(std::optional<uint32_t> AOwnAddress) const
{
    return FAddress < 256 || (AOwnAddress && FAddress == *AOwnAddress);
}

// --- TPtHverixAdvanced -----------------------------------------------------------

QString TPtHverixAdvanced::ArticFolderPath() const { return FArticFolder.isEmpty() ? ArticFolder() : FArticFolder; }

// Writes the header and reads it back. The tag may return more bytes than were written; only the
// leading ones have to match.
bool TPtHverixAdvanced::WriteArticProgramHeaderToLoggerAndVerify(const QByteArray& AHeader)
{
    if (!WriteArticProgramHeaderToLogger(AHeader))
        return false;
    QByteArray back;
    return ReadArticProgramHeaderFromLogger(back) && back.left(AHeader.size()) == AHeader &&
           AHeader.size() <= back.size();
}

void TPtHverixAdvanced::LoadArticProgramToBuffer(TArticProgramBuffers& ABuffers)
{
    // The leading :: selects the free function; without it the name would resolve to this method.
    ABuffers = ::LoadArticProgramToBuffer(ArticFolderPath());
}

// Register 0 serves as the handshake between the steps: it must hold AckByte after power-on and
// after flashing, and 0 after the reset. The header goes to the tag before the chip is powered,
// and a failed step returns at once without powering the chip off again.
bool TPtHverixAdvanced::StartArtic(bool AR1)
{
    TArticProgramBuffers b;
    LoadArticProgramToBuffer(b);
    // R1 proves the start by the release note's checksums: without them it
    // is refused before the tag is touched.
    if (AR1)
        RequireArticChecksums(b, ArticFolderPath());
    if (!WriteArticProgramHeaderToLoggerAndVerify(b.Header))
        return false;
    if (!ArticChipPowerOn())
        return false;
    WaitOrAbort(1000);
    if (GetRegister1(0) != AckByte)
        return false;
    if (!FlashArticProgramToArtic())
        return false;
    WaitOrAbort(1000);
    if (GetRegister1(0) != AckByte)
        return false;
    if (!ClearArticInterruptLines())
        return false;
    if (!SWReset())
        return false;
    WaitOrAbort(1000);
    if (GetRegister1(0) != 0)
        return false;
    if (!ReadIntLines(10, true))
        return false;
    if (AR1)
        return CheckArticProgramCrc(b.Crc);
    // R2 has no checksum comparison; a fresh register read with bit 0x02 set in register 1 counts
    // as started.
    return ReadINTReg() && (GetRegisterINT(1) & 0x02) != 0;
}

bool TPtHverixAdvanced::StartArticR1() { return StartArtic(true); }
bool TPtHverixAdvanced::StartArticR2() { return StartArtic(false); }

// Never returns normally. The wait at the top of each turn gives every continue path a cancel
// point and keeps failing commands from spinning.
bool TPtHverixAdvanced::DoSatelliteDetection()
{
    bool detected = false;
    for (;;) {
        WaitOrAbort(1);
        // The modes are set again only when the last turn detected nothing; after a detection the
        // chip is asked again straight away.
        if (!detected && (!SetTransparentMode() || !SetRxMode()))
            continue;
        // Cleared before the next commands, so that if one of them fails the following turn sets
        // the modes afresh.
        detected = false;
        if (!ClearArticInterruptLines() || !SatelliteDetection())
            continue;
        detected = ReadIntLines(70, true);
    }
}

bool TPtHverixAdvanced::RestartArticChip() { return ArticChipPowerOff() && StartArticR1(); }

// ATimeout is a number of polls, one per scaled second, so 0 returns false without asking the tag.
// On success it returns before reading the interrupt register, even with AReadRegister set, so
// callers that need the register read it themselves.
bool TPtHverixAdvanced::ReadIntLines(int ATimeout, bool AReadRegister)
{
    QElapsedTimer clock;
    clock.start();
    const int period = Scaled(1000);
    for (int i = 0; i < ATimeout; ++i) {
        AbortPoint();
        // A failed read counts like a line that is off: polling goes on until the count is used
        // up.
        if (ReadInterruptLines() && IsInterruptLineOn(Line1))
            return true;
        if (AReadRegister)
            ReadINTReg();
        // Poll i + 1 is due i + 1 periods after the start, however long this one took.
        if (i + 1 < ATimeout) {
            // With a period of 1000 and i = 2, the next poll is due at 3000 ms; if 2300 have
            // passed, it waits 700. A poll that overran gives a negative rest and the next one
            // follows without a pause.
            const int64_t left = static_cast<int64_t>(i + 1) * period - clock.elapsed();
            if (left > 0 && FEventWait(ClampMs(left)))
                throw EPtHverixAbort();
        }
    }
    return false;
}

bool TPtHverixAdvanced::SetRxMode() { return SetMode(false); }
bool TPtHverixAdvanced::SetTxMode() { return SetMode(true); }

// Through idle into the Argos-3 receive or transmit mode.
bool TPtHverixAdvanced::SetMode(bool ATransmit)
{
    if (!ArticChipIdleMode())
        return false;
    WaitOrAbort(100);
    if (!(ATransmit ? Argos3TxMode() : Argos3RxMode()))
        return false;
    WaitOrAbort(1);
    return true;
}

// The secondary measurement is taken only after the primary succeeded, so on false APrimary may
// already be filled.
bool TPtHverixAdvanced::OnlineTakeMeasurement(TPtHverixPrimaryMeasurement& APrimary,
                                              TPtHverixSecondaryMeasurement& ASecondary)
{
    return TakePrimaryMeasurement(APrimary) && TakeSecondaryMeasurement(ASecondary);
}

// --- TPtHverix -------------------------------------------------------------------

void TPtHverix::SetTxBuffer(const QByteArray& ABuffer)
{
    // Pads with zero bytes or cuts, so the buffer has exactly the package size.
    // TxPackageToPtHverix indexes it over that full length without a check.
    FTxBuffer = ABuffer.leftJustified(PtHverixTxBufferSize, '\0', true);
}

bool TPtHverix::IsRegister1Active() const { return GetRegister1(0) == 0; }

bool TPtHverix::OnlineSetup() { return AdcOffsetCorrect() && AdcGainCorrect(); }

bool TPtHverix::TxPackageToPtHverix()
{
    std::vector<uint8_t>& buffer = DataBuffer();
    // The package starts at index 1 of the shared data buffer, which must therefore hold at least
    // one byte more than the package.
    for (int i = 0; i < PtHverixTxBufferSize; ++i)
        buffer[static_cast<size_t>(i + 1)] = static_cast<uint8_t>(FTxBuffer[i]);
    return SendCommandWriteAcked(CmdTxToTag, PtHverixTxBufferSize, 1);
}

// Replaces FTxBuffer with the tag's package, but only after a complete reply; any package set
// earlier with SetTxBuffer is then gone.
bool TPtHverix::TxPackageToPC()
{
    if (!SendCommandReadReply(CmdTxFromTag, PtHverixTxBufferSize))
        return false;
    FTxBuffer = Reply(PtHverixTxBufferSize);
    return true;
}

bool TPtHverix::ReadRxBuffer()
{
    if (!SendCommandReadReply(CmdRxBuffer, PtHverixRxBufferSize))
        return false;
    FRxBuffer = Reply(PtHverixRxBufferSize);
    return true;
}

// The tag echoes the command and gets an acknowledgement, then each block is sent and answered
// with the tag's own CRC. A matching CRC is acknowledged and confirmed by the tag; a mismatch is
// refused and the block is sent again. Only a CRC mismatch is retried, while a timeout ends the
// transfer.
bool TPtHverix::WriteArticProgramToLogger(const QByteArray& AProgram)
{
    // Only whole blocks can be sent, and the check comes before the first byte so a bad size does
    // not start the command on the tag.
    if (AProgram.isEmpty() || AProgram.size() % ArticBlockSize != 0)
        return false;
    // Drops old input, since a leftover byte would otherwise be taken for the command echo.
    Form2().ClearBuffer();
    LastComError() = lecOK;
    Send(CmdProgramWrite);
    QByteArray in;
    if (!ReadExactly(in, 1))
        return Fail(lecEchoTimeout);
    if (static_cast<uint8_t>(in[0]) != CmdProgramWrite)
        return Fail(lecWrongCommandEcho);
    Send(AckByte);

    for (qsizetype at = 0; at < AProgram.size(); at += ArticBlockSize) {
        const QByteArray block = AProgram.mid(at, ArticBlockSize);
        const uint16_t crc =
            CalcCrc16Block(reinterpret_cast<const uint8_t*>(block.constData()), static_cast<uint16_t>(ArticBlockSize));
        for (int attempt = 1;; ++attempt) {
            AbortPoint();
            // The tag takes the block a byte at a time.
            for (char c : block)
                Send(static_cast<uint8_t>(c));
            if (!ReadExactly(in, 2))
                return Fail(lecDataTimeout);
            // The two CRC bytes are already in the local buffer; anything behind them is discarded
            // so it cannot pass for the acknowledgement read next.
            Form2().ClearBuffer();
            // The tag sends its CRC low byte first: 34 12 is 0x1234.
            const uint16_t theirs =
                static_cast<uint16_t>(static_cast<uint8_t>(in[0]) | (static_cast<uint8_t>(in[1]) << 8));
            if (theirs == crc) {
                Send(AckByte);
                if (!ReadExactly(in, 1))
                    return Fail(lecDataTimeout);
                if (static_cast<uint8_t>(in[0]) != AckByte)
                    return Fail(lecWrongData);
                break;
            }
            // Tested before the refusal is sent, so after the third mismatch the tag is not asked
            // to expect another copy.
            if (attempt == ArticBlockTries)
                return Fail(lecWrongData);
            Send(RefuseByte);
        }
    }
    WaitOrAbort(500);
    return true;
}

// Reads back as many bytes as were written and compares everything, length included.
bool TPtHverix::WriteArticProgramToLoggerAndVerify(const QByteArray& AProgram)
{
    if (!WriteArticProgramToLogger(AProgram))
        return false;
    QByteArray back;
    return ReadArticProgramFromLogger(static_cast<int>(AProgram.size()), back) && back == AProgram;
}

bool TPtHverix::EraseArticFlashMemory() { return EraseFlashBlock(0) && EraseFlashBlock(1); }

bool TPtHverix::StoreArticProgramInPtHverix()
{
    // The files are read before the tag's flash is erased: a missing or bad
    // file must not leave the tag without its program.
    TArticProgramBuffers b;
    LoadArticProgramToBuffer(b);
    // Erasing must come first, then the header and the program, each read back. A failure after
    // the erase returns false and leaves the flash without a complete program.
    return EraseArticFlashMemory() && WriteArticProgramHeaderToLoggerAndVerify(b.Header) &&
           WriteArticProgramToLoggerAndVerify(b.Program);
}

bool TPtHverix::ProgramArticChip() { return StoreArticProgramInPtHverix(); }

// Starts the chip afresh, sends the open session request and then listens. The listening callback
// accepts nothing, so PollMessages cannot return 1: 0 after all 240 polls counts as success and -1
// as failure.
bool TPtHverix::OpenSessionRequestToArgos3()
{
    if (!RestartArticChip())
        return false;
    WaitOrAbort(1000);
    if (!SetTransparentMode())
        return false;
    WaitOrAbort(1);
    if (!ReadArticRxFilterMode() || !SetTxMode() || !OpenSessionRequest())
        return false;
    ReadINTReg();
    if (!TxPackageToPC() || !ReadIntLines(20, false))
        return false;
    ClearArticInterruptLines();
    if (!TxPackageToPC() || !ArticChipIdleMode())
        return false;
    WaitOrAbort(1000);
    if (!WorkAround() || !SetRxMode() || !Argos3ContinuousRxMode() || !TxPackageToPC() || !ReadINTReg())
        return false;
    // Listens for a minute; the packages only go to the log.
    return PollMessages(240, [] { return false; }) >= 0;
}

// Returns 1 when AAccept takes a message, 0 when the polls run out and -1 when a command fails.
// 240 polls with 250 ms pauses make 60 s plus the time of the commands.
int TPtHverix::PollMessages(int APolls, const std::function<bool()>& AAccept)
{
    for (int i = 0; i < APolls; ++i) {
        WaitOrAbort(250);
        if (!ReadInterruptLines())
            return -1;
        if (IsInterruptLineOn(Line1)) {
            // The message is fetched before the lines are cleared, and they are cleared before
            // AAccept runs, so the next poll does not find the same message again. AAccept works
            // on the copy in FRxBuffer.
            if (!ReadINTReg() || !ReadRxBuffer() || !ClearArticInterruptLines())
                return -1;
            if (AAccept())
                return 1;
        } else if (IsInterruptLineOn(Line2) && !ClearArticInterruptLines()) {
            return -1;
        }
    }
    return 0;
}

// True only when a matching message arrived; running out of polls and a failed command both give
// false. The open session variant listens for 160 polls, about 40 s, the standard one for 240,
// about 60 s.
bool TPtHverix::DownlinkTest(bool AOpenSession)
{
    // Only messages for this tag count: without its address there is nothing to wait for.
    if (!FSettings.DownlinkAddress) {
        Notice(QStringLiteral("The tag's downlink address is not set (Settings, satellite tag): no downlink test."));
        return false;
    }
    if (!SetTransparentMode())
        return false;
    WaitOrAbort(1);
    if (!ReadArticRxFilterMode() || !SetTxMode())
        return false;
    if (AOpenSession) {
        // The lines are cleared before the request, so the wait sees only what the request causes,
        // and again afterwards, so polling starts clean.
        if (!ClearArticInterruptLines() || !OpenSessionRequest() || !ReadIntLines(20, true) ||
            !ClearArticInterruptLines())
            return false;
    } else if (!ClearArticInterruptLines() || !SendStandardTxPackageToArticTxBuffer() || !TxPackageToPC() ||
               !ReadIntLines(20, false) || !ClearArticInterruptLines()) {
        return false;
    }
    if (!SetRxMode() || !Argos3ContinuousRxMode() || !ReadINTReg())
        return false;
    // A message for another tag or of the other service is skipped.
    return PollMessages(AOpenSession ? 160 : 240, [this, AOpenSession] {
               // PollMessages has refilled FRxBuffer just before this runs, so each call decodes
               // the newest message.
               const TDownlinkMessage m = TDownlinkMessage::Create(FRxBuffer);
               return m.IsForMe(FSettings.DownlinkAddress) && (AOpenSession ? m.IsGoAhead() : m.IsAcknowledgement());
           }) == 1;
}

bool TPtHverix::OpenSessionDownlinkTest() { return DownlinkTest(true); }
bool TPtHverix::StandardTxDownlinkTest() { return DownlinkTest(false); }

// Returns false if the set-up fails; after that it loops until cancelled.
bool TPtHverix::ReceiveDataFromSatellite_(int ADelay)
{
    if (!ClearArticInterruptLines())
        return false;
    WaitOrAbort(100);
    if (!SetRxMode() || !SetTransparentMode())
        return false;
    WaitOrAbort(100);
    if (!ReadArticRxFilterMode())
        return false;
    WaitOrAbort(100);
    for (;;) {
        ReadINTReg();
        WaitOrAbort(100);
        // A failed command starts the turn over; the pause before it keeps that path cancellable.
        if (!Set1MesRx())
            continue;
        WaitOrAbort(100);
        ReadINTReg();
        WaitOrAbort(100);
        // The result is ignored: a turn without a message simply leads to the next one.
        ReceiveDataFromSatellite_loop(ADelay);
    }
}

bool TPtHverix::ReceiveDataFromSatellite_loop(int ADelay)
{
    bool r = ReadIntLines(ADelay, false);
    ReadINTReg();
    WaitOrAbort(100);
    if (r) {
        if (IsInterruptLineOn(Line1))
            ReadRxBuffer();
        else
            r = false;
    }
    // The five-second rest is taken only once the lines are cleared; otherwise the caller goes on
    // at once.
    if (ClearArticInterruptLines())
        WaitOrAbort(5000);
    return r;
}

bool TPtHverix::TransmitLoop(bool AArgos3, uint32_t ADelay)
{
    // A delay of 0 selects the default repetition time.
    const int64_t delay = ADelay == 0 ? PtHverixDefaultTxDelayMs : ADelay;
    if (AArgos3) {
        if (!SetTxMode() || !ReadINTReg())
            return false;
    } else {
        if (!Argos2TxMode())
            return false;
        // SetTxMode has pauses of its own between its steps; this route sends a single command and
        // therefore waits here.
        WaitOrAbort(100);
        if (!ReadINTReg())
            return false;
    }
    WaitOrAbort(100);
    if (!TxPackageToArticTxBuffer())
        return false;
    WaitOrAbort(100);
    if (!ReadINTReg())
        return false;
    for (;;) {
        QElapsedTimer clock;
        clock.start();
        // Gives the turn a cancel point even when a command below fails and continues. Such a turn
        // starts again without waiting for the repetition time.
        WaitOrAbort(1);
        if (!ClearArticInterruptLines())
            continue;
        WaitOrAbort(100);
        if (!ReadINTReg())
            continue;
        WaitOrAbort(100);
        if (!ArticTransmitTxBufferAndSleep())
            continue;
        // Neither result is checked: a failed transmission still keeps to the repetition time
        // instead of ending the loop.
        TransmitDataToArgos_helper();
        TxPackageToPC();
        // The repetition is counted from the start of the turn, after the time scale.
        const int64_t left = Scaled(ClampMs(delay)) - clock.elapsed();
        // With a delay of 60000 ms at normal time scale and a turn that took 8000, it waits 52000.
        // A turn longer than the delay is followed by the next at once.
        if (left > 0 && FEventWait(ClampMs(left)))
            throw EPtHverixAbort();
    }
}

bool TPtHverix::TransmitDataToArgos2_(uint32_t ADelay) { return TransmitLoop(false, ADelay); }
bool TPtHverix::TransmitDataToArgos3_(uint32_t ADelay) { return TransmitLoop(true, ADelay); }

bool TPtHverix::TransmitDataToArgos_helper()
{
    const bool r = ReadIntLines(35, true);
    ReadINTReg();
    return r && IsInterruptLineOn(Line1);
}

// Watches for messages until a command fails, which returns false, or until the pause at the end
// of a turn is cancelled. It has no path that returns true.
bool TPtHverix::AnsemMode()
{
    SetRxMode();
    if (!SetTransparentMode() || !ReadArticRxFilterMode() || !Argos3ContinuousRxMode())
        return false;
    for (;;) {
        if (!ReadINTReg() || !ReadInterruptLines())
            return false;
        if (IsInterruptLineOn(Line1)) {
            if (!ReadINTReg())
                return false;
            // A message the transceiver flags as timed out is not read.
            if ((GetRegisterINT(1) & 0x20) == 0 && !ReadRxBuffer())
                return false;
            // Clears the lines even when the message was flagged as timed out and left unread, as
            // the next turn would otherwise see it again.
            if (!ClearArticInterruptLines())
                return false;
        }
        WaitOrAbort(250);
    }
}

bool TPtHverix::WorkAround()
{
    if (!SetRxMode() || !ReadINTReg() || !Set1MesRx())
        return false;
    WaitOrAbort(1);
    if (!ReadINTReg())
        return false;
    WaitOrAbort(2000);
    if (!ArticChipIdleMode())
        return false;
    WaitOrAbort(1000);
    // Only refreshes the register; its result does not change the outcome of the sequence.
    ReadINTReg();
    return true;
}

void TPtHverix::FunctionalTest4()
{
    for (;;) {
        // A failed run does not stop the test. The wait after it gives a cancel point even if the
        // run ended early.
        OpenSessionRequestToArgos3();
        WaitOrAbort(1);
    }
}

void TPtHverix::FunctionalTest4_5()
{
    for (;;) {
        OpenSessionDownlinkTest();
        WaitOrAbort(1);
    }
}

// Declared bool but never returns a value: the loop runs until a wait inside the test or the pause
// between runs throws on cancel.
bool TPtHverix::FunctionalTest5()
{
    for (;;) {
        StandardTxDownlinkTest();
        WaitOrAbort(1000);
    }
}

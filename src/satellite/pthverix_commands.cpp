/*
 * Talks to the satellite tag one command byte at a time and keeps what comes back in small local
 * mirrors. A command method picks a helper for a plain acknowledge, a fixed-length reply or a
 * block of data, and the link primitives leave the answer in the shared DataBuffer from index 1.
 * That buffer serves the next exchange too, so replies have to be taken out before another command
 * is sent. The flash and chip starts run their handshakes directly on the port. Failures come back
 * as false, while a cancel signalled through Kill leaves as EPtHverixAbort from the next wait or
 * abort point.
 */
#include "satellite/pthverix_commands.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "foundation/bcd.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/text_util.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/link_error.h"
#include "link/memory_download.h"
#include "satellite/tag_user_values.h"

namespace {

using X = TPtHverixExchange;

// Length sets the reply size for the Read rows, through ReplyLength. The writes here send as many
// bytes as they are handed, so a Write row's number has to be kept in step with its method by
// hand: Do82 builds 15 bytes, for instance.
constexpr TPtHverixCommandSpec CommandSpecs[] = {
    {0x01, X::Read, 8},      // primary measurement
    {0x12, X::Write, 1},     // erase a flash block (second echo)
    {0x23, X::Simple, 1},    // ADC offset correction
    {0x2A, X::Simple, 1},    // ADC gain correction
    {0x2B, X::Read, 8},      // secondary measurement
    {0x2D, X::Simple, 1},    // burn wire on
    {0x2E, X::Simple, 1},    // burn wire off
    {0x2F, X::Read, 3},      // transceiver power on: register 1
    {0x30, X::Simple, 1},    // transceiver power off
    {0x31, X::Own, 0},       // program store, 256-byte blocks
    {0x32, X::Download, 0},  // program read-back
    {0x34, X::Download, 0},  // test buffers
    {0x35, X::Download, 0},
    {0x36, X::Download, 0},
    {0x37, X::Download, 0},
    {0x38, X::Download, 0},
    {0x8C, X::Download, 0},  // log section
    {0x3D, X::Read, 3},      // software reset: register 1
    {0x3E, X::Simple, 1},    // Tx package to the transceiver's Tx buffer
    {0x3F, X::Read, 27},     // Rx buffer
    {0x40, X::Read, 3},      // interrupt register
    {0x41, X::Simple, 1},    // Argos-3 continuous receive
    {0x42, X::Simple, 1},    // arm one reception
    {0x45, X::Simple, 1},    // transmit the Tx buffer and sleep
    {0x47, X::Simple, 1},    // idle
    {0x48, X::Simple, 1},    // satellite detection
    {0x4A, X::Simple, 1},    // Argos-2 transmit mode
    {0x4B, X::Simple, 1},    // Argos-3 transmit mode
    {0x4F, X::Simple, 1},    // open-session request
    {0x52, X::Write, 15},    // reference position and time
    {0x54, X::Read, 33},     // test 84
    {0x57, X::Write, 76},    // orbit parameters
    {0x5A, X::Simple, 1},    // Argos-3 receive mode
    {0x5B, X::Own, 3},       // flash start: register 1
    {0x5C, X::Read, 2},      // burn status
    {0x5D, X::Read, 3},      // Rx filter mode
    {0x5E, X::Simple, 1},    // transparent mode
    {0x60, X::Simple, 1},    // clear the interrupt lines
    {0x61, X::Read, 1},      // interrupt lines
    {0x62, X::Write, 39},    // Tx package to the tag
    {0x63, X::Read, 39},     // Tx package from the tag
    {0x64, X::Read, 8},      // program version
    {0x65, X::Write, 6},     // program header store
    {0x66, X::Read, 10},     // program header read
    {0x67, X::Write, 1},     // standard Tx package (then one more byte)
    {0x69, X::Read, 9},      // the transceiver's program checksums
    {0x75, X::Own, 1},       // chip start: 'U' when started
    {0x82, X::Simple, 1},    // interactive test mode
};
// Compares the number of entries only. A command added here needs its byte in the header's table
// as well, and a wrong byte or a different order would still compile.
static_assert(std::size(CommandSpecs) == TPtHverixCommandTable.size());

// A byte used with ReadCommand must also have a row in CommandSpecs, since its reply length is
// looked up there.
constexpr uint8_t CmdPrimary = 0x01, CmdErase = 0x12, CmdAdcOffset = 0x23, CmdAdcGain = 0x2A, CmdSecondary = 0x2B,
                  CmdBurnOn = 0x2D, CmdBurnOff = 0x2E, CmdPowerOn = 0x2F, CmdPowerOff = 0x30, CmdProgramRead = 0x32,
                  CmdSWReset = 0x3D, CmdTxToArtic = 0x3E, CmdINTReg = 0x40, CmdContRx = 0x41, CmdSet1MesRx = 0x42,
                  CmdTransmit = 0x45, CmdIdle = 0x47, CmdDetect = 0x48, CmdArgos2Tx = 0x4A, CmdArgos3Tx = 0x4B,
                  CmdOpenSession = 0x4F, CmdDo82 = 0x52, CmdDo84 = 0x54, CmdDo87 = 0x57, CmdArgos3Rx = 0x5A,
                  CmdFlashStart = 0x5B, CmdBurnStatus = 0x5C, CmdRxFilter = 0x5D, CmdTransparent = 0x5E,
                  CmdClearLines = 0x60, CmdLines = 0x61, CmdVersion = 0x64, CmdHeaderWrite = 0x65,
                  CmdHeaderRead = 0x66, CmdStandardTx = 0x67, CmdCrc = 0x69, CmdStartChip = 0x75,
                  CmdInteractive = 0x82;

// Only for bytes in the table: the lookup gives null for others and the result is dereferenced
// unchecked.
int ReplyLength(uint8_t ACommand) { return PtHverixCommandSpec(ACommand)->Length; }

bool ReadCommand(uint8_t ACommand) { return SendCommandReadReply(ACommand, static_cast<uint16_t>(ReplyLength(ACommand))); }

// The data go in from index 1, the same place replies are read from, so whatever the last exchange
// left there is overwritten. AData must be at least one byte shorter than DataBuffer; the copy
// does not check this itself.
bool WriteCommand(uint8_t ACommand, const QByteArray& AData, int AEchoMode = 1)
{
    std::vector<uint8_t>& buffer = DataBuffer();
    for (qsizetype i = 0; i < AData.size(); ++i)
        buffer[static_cast<size_t>(i + 1)] = static_cast<uint8_t>(AData[i]);
    return SendCommandWriteAcked(ACommand, static_cast<uint16_t>(AData.size()), AEchoMode);
}

// Sends the float's bit pattern with the low byte first, whatever the byte order of the PC: 1.0 is
// 0x3F800000 and goes out as 00 00 80 3F. The memcpy gets at the bits without breaking the
// aliasing rules.
void PutFloat(QByteArray& AOut, float AValue)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &AValue, sizeof bits);
    for (int i = 0; i < 4; ++i)
        AOut.append(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// Low byte first: the year 2019 is 0x07E3 and goes out as E3 07.
void PutWord(QByteArray& AOut, uint16_t AValue)
{
    AOut.append(static_cast<char>(AValue & 0xFF));
    AOut.append(static_cast<char>(AValue >> 8));
}

// ACode must have two characters, as exactly two are taken. With six date words and six values a
// record is 2 + 12 + 24 = 38 bytes.
void OrbitRecord(QByteArray& AOut, const char* ACode, std::initializer_list<uint16_t> ADate,
                 std::initializer_list<float> AValues)
{
    AOut.append(ACode, 2);
    for (uint16_t w : ADate)
        PutWord(AOut, w);
    for (float v : AValues)
        PutFloat(AOut, v);
}


// A local static is built on first use, so the registrar below and code in other units can reach
// it whatever the order of static initialisation.
TPtHverixTiming& timingState()
{
    static TPtHverixTiming t;
    return t;
}
// Gives the globals registry a reset that puts the waits back to their nominal 100 percent.
const GlobalsRegistrar timingReset("satellite", [] { timingState() = TPtHverixTiming(); });

}  // namespace

// The pointer leads into a static table, so it stays valid and must not be freed.
const TPtHverixCommandSpec* PtHverixCommandSpec(uint8_t ACommand)
{
    for (const TPtHverixCommandSpec& s : CommandSpecs)
        if (s.Command == ACommand)
            return &s;
    return nullptr;
}

TPtHverixTiming& PtHverixTiming() { return timingState(); }

TPtHverixSettings ReadPtHverixSettings()
{
    using V = TTagUserValue;
    TPtHverixSettings s;
    s.DownlinkAddress = ParseDownlinkAddress(TagUserValueText(V::DownlinkAddress));
    // Older entries give the longitude as 0..360 east.
    const std::optional<double> la = ParseDegrees(TagUserValueText(V::ReferenceLatitude), -90, 90);
    // Both -180..180 and 0..360 are accepted, and negative values are shifted to the tag's 0..360
    // form below: -25 becomes 335.
    const std::optional<double> lo = ParseDegrees(TagUserValueText(V::ReferenceLongitude), -180, 360);
    // The position is taken as a pair. If either text is missing or out of range both stay unset,
    // and Do82 then refuses to send; the downlink address does not depend on this.
    if (la && lo) {
        s.ReferenceLatitude = static_cast<float>(*la);
        s.ReferenceLongitude = static_cast<float>(*lo < 0 ? *lo + 360 : *lo);
    }
    return s;
}

void WritePtHverixSettings(const TPtHverixSettings& ASettings)
{
    using V = TTagUserValue;
    SetTagUserValueText(V::DownlinkAddress,
                        ASettings.DownlinkAddress ? QString::number(*ASettings.DownlinkAddress) : QString());
    // Nine significant digits are enough to bring a float back to exactly the same value when the
    // text is read again. An unset value is stored as an empty text.
    SetTagUserValueText(V::ReferenceLatitude,
                        ASettings.ReferenceLatitude ? QString::number(*ASettings.ReferenceLatitude, 'g', 9) : QString());
    SetTagUserValueText(V::ReferenceLongitude, ASettings.ReferenceLongitude
                                                   ? QString::number(*ASettings.ReferenceLongitude, 'g', 9)
                                                   : QString());
}

// Two records of 38 bytes and the 6 bytes at the end make 82. Do87 sends the first 76, so the
// records must stay in front and keep their length.
QByteArray ArgosOrbitalParameters()
{
    QByteArray p;
    OrbitRecord(p, "SR", {2019, 6, 30, 22, 54, 39}, {7160.3208f, 98.5385f, 105.5710f, -25.1540f, 100.6164f, 0.0f});
    OrbitRecord(p, "MA", {2019, 6, 30, 22, 3, 26}, {7195.6162f, 98.5736f, 345.2200f, -25.3410f, 101.3600f, 0.0f});
    p.append(QByteArray::fromHex("191230220326"));
    return p;
}

// --- TPtHverixEvent --------------------------------------------------------------

void TPtHverixEvent::Set()
{
    {
        // The flag changes under the lock, so a waiter cannot miss it between testing the flag and
        // going to sleep.
        std::lock_guard<std::mutex> g(lock_);
        signalled_ = true;
    }
    changed_.notify_all();
}

bool TPtHverixEvent::Wait(int AMs)
{
    std::unique_lock<std::mutex> g(lock_);
    // The predicate covers a Set made before the wait, which then returns at once, and wake-ups
    // without a signal, which go on waiting for the rest of the time.
    if (AMs > 0)
        changed_.wait_for(g, std::chrono::milliseconds(AMs), [this] { return signalled_; });
    const bool was = signalled_;
    // Taking the signal clears it, so one Set ends one wait and the object can run further
    // operations after an abort.
    signalled_ = false;
    return was;
}

// --- TPtHverixBasic --------------------------------------------------------------

TPtHverixBasic::TPtHverixBasic() : FOrbitalParameters(ArgosOrbitalParameters()), FSettings(ReadPtHverixSettings()) {}

TPtHverixBasic::~TPtHverixBasic() = default;

void TPtHverixBasic::Kill()
{
    // The event is set before the pending input and output is aborted, so an operation whose read
    // is cut short already finds the signal at its next wait. Over USB only the event is used.
    FEvent.Set();
    if (!Form2().UsbActive())
        Form2().ComPort().AbortPendingIo();
}

int TPtHverixBasic::Scaled(int AMs)
{
    if (AMs <= 0)
        return AMs;
    // A percentage below 1 counts as 1, and a positive wait never shrinks to nothing: 50 ms at 1
    // percent would be 0 and becomes 1. The product is formed in 64 bits, as a long wait times the
    // percentage could overflow an int.
    const int percent = std::max(1, PtHverixTiming().WaitPercent);
    return std::max(1, static_cast<int>(static_cast<int64_t>(AMs) * percent / 100));
}

void TPtHverixBasic::WaitOrAbort(int AMs)
{
    // Returns without looking at the event, so a loop whose wait may be 0 needs AbortPoint to
    // remain cancellable.
    if (AMs <= 0)
        return;
    if (FEvent.Wait(Scaled(AMs)))
        throw EPtHverixAbort();
}

void TPtHverixBasic::AbortPoint()
{
    // A wait of 0 still takes the signal, so the exception is thrown once for each Kill that was
    // noticed.
    if (FEvent.Wait(0))
        throw EPtHverixAbort();
}

QByteArray TPtHverixBasic::Reply(int ACount)
{
    // Makes a copy, so the result survives the next exchange. ACount must not reach past the end
    // of DataBuffer, which starts one byte earlier.
    return QByteArray(reinterpret_cast<const char*>(DataBuffer().data() + 1), ACount);
}

void TPtHverixBasic::Notice(const QString&) {}

bool TPtHverixBasic::Fail(TLinkErrorCode ACode)
{
    // A cancelled delay replaces the given reason, so the caller sees the user's cancel and not
    // the time-out it caused. The constant false lets callers write "return Fail(...)".
    if (GlobalDelay().Canceled())
        ACode = lecEscActivation;
    LastComError() = ACode;
    return false;
}

bool TPtHverixBasic::IsReplyU() const { return DataBuffer()[1] == AckByte; }

// The answer byte is looked at only after a successful exchange; otherwise a 'U' left over from an
// earlier command could pass for this one's.
bool TPtHverixBasic::SimpleCommand(uint8_t ACommand) { return SendCommandReadReply(ACommand, 1) && IsReplyU(); }

// The setters are virtual and a call through a member pointer still reaches the override, so a
// derived class sees each of the three bytes. A failed read leaves the mirror as it was.
bool TPtHverixBasic::ReadRegister(uint8_t ACommand, void (TPtHverixBasic::*ASetter)(int, uint8_t))
{
    if (!ReadCommand(ACommand))
        return false;
    for (int i = 0; i < 3; ++i)
        (this->*ASetter)(i, DataBuffer()[static_cast<size_t>(i + 1)]);
    return true;
}

// An index outside the mirror throws std::out_of_range from at(); the other indexed setters behave
// the same way.
void TPtHverixBasic::SetRegister1(int AIndex, uint8_t AValue) { FRegister1.at(static_cast<size_t>(AIndex)) = AValue; }
void TPtHverixBasic::SetRegisterINT(int AIndex, uint8_t AValue) { FRegisterINT.at(static_cast<size_t>(AIndex)) = AValue; }
void TPtHverixBasic::SetBurnStatus(int AIndex, uint8_t AValue) { FBurnStatus.at(static_cast<size_t>(AIndex)) = AValue; }
void TPtHverixBasic::SetInterruptLines(uint8_t AValue) { FInterruptLines = AValue; }
void TPtHverixBasic::SetRegister_RxFilterMode(int AIndex, uint8_t AValue)
{
    FRegister_RxFilterMode.at(static_cast<size_t>(AIndex)) = AValue;
}

bool TPtHverixBasic::IsInterruptLineOn(uint8_t ALine) const { return (FInterruptLines & ALine) == ALine; }

bool TPtHverixBasic::SWReset() { return ReadRegister(CmdSWReset, &TPtHverixBasic::SetRegister1); }

bool TPtHverixBasic::InteractiveTest() { return SimpleCommand(CmdInteractive); }

bool TPtHverixBasic::ArticChipPowerOn() { return ReadRegister(CmdPowerOn, &TPtHverixBasic::SetRegister1); }

bool TPtHverixBasic::ArticChipPowerOff()
{
    if (!SimpleCommand(CmdPowerOff))
        return false;
    // The mirrors are zeroed only once the tag has acknowledged, and through the setters, so that
    // a derived class hears of the change.
    for (int i = 0; i < 3; ++i)
        SetRegister1(i, 0);
    for (int i = 0; i < 3; ++i)
        SetRegisterINT(i, 0);
    return true;
}

bool TPtHverixBasic::Do82()
{
    // The reference position is the maker's, per installation: nothing is
    // sent until it is set.
    if (!FSettings.ReferenceLatitude || !FSettings.ReferenceLongitude) {
        Notice(QStringLiteral("The tag's reference position is not set (Settings, satellite tag): nothing sent."));
        LastComError() = lecWrongData;
        return false;
    }
    // Two floats (8 bytes), six BCD bytes and one plain byte give the 15 bytes the command table
    // lists.
    QByteArray data;
    PutFloat(data, *FSettings.ReferenceLatitude);
    PutFloat(data, *FSettings.ReferenceLongitude);
    for (int v : {15, 5, 7, 19, 0, 0})
        data.append(static_cast<char>(ByteToBcd(v)));
    data.append(static_cast<char>(25));
    return WriteCommand(CmdDo82, data);
}

bool TPtHverixBasic::Do84()
{
    const bool ok = ReadCommand(CmdDo84);
    // The copy is made whether or not the read succeeded, so Buffer84 counts only when the result
    // is true.
    std::copy_n(DataBuffer().begin() + 1, PtHverixBuffer84Size, FBuffer84.begin());
    return ok;
}

bool TPtHverixBasic::Do87() { return WriteCommand(CmdDo87, FOrbitalParameters.left(PtHverixOrbitalSent)); }

bool TPtHverixBasic::Argos2TxMode() { return SimpleCommand(CmdArgos2Tx); }
bool TPtHverixBasic::Argos3ContinuousRxMode() { return SimpleCommand(CmdContRx); }
bool TPtHverixBasic::Argos3RxMode() { return SimpleCommand(CmdArgos3Rx); }
bool TPtHverixBasic::Argos3TxMode() { return SimpleCommand(CmdArgos3Tx); }
bool TPtHverixBasic::SetTransparentMode() { return SimpleCommand(CmdTransparent); }
bool TPtHverixBasic::ArticChipIdleMode() { return SimpleCommand(CmdIdle); }
bool TPtHverixBasic::SatelliteDetection() { return SimpleCommand(CmdDetect); }
bool TPtHverixBasic::ClearArticInterruptLines() { return SimpleCommand(CmdClearLines); }

bool TPtHverixBasic::ReadINTReg() { return ReadRegister(CmdINTReg, &TPtHverixBasic::SetRegisterINT); }

bool TPtHverixBasic::CheckArticProgramCrc(const QByteArray& ACrc)
{
    if (!ReadCommand(CmdCrc))
        return false;
    // A checksum longer than 9 bytes is refused; a shorter one is compared over its own length
    // only. Limiting n keeps Reply within the bytes that were read.
    const int n = static_cast<int>(std::min<qsizetype>(ACrc.size(), PtHverixCrcSize));
    return ACrc.size() <= PtHverixCrcSize && Reply(n) == ACrc.left(n);
}

bool TPtHverixBasic::TxPackageToArticTxBuffer() { return SimpleCommand(CmdTxToArtic); }
bool TPtHverixBasic::ArticTransmitTxBufferAndSleep() { return SimpleCommand(CmdTransmit); }
bool TPtHverixBasic::Set1MesRx() { return SimpleCommand(CmdSet1MesRx); }
bool TPtHverixBasic::OpenSessionRequest() { return SimpleCommand(CmdOpenSession); }
bool TPtHverixBasic::BurnOn() { return SimpleCommand(CmdBurnOn); }
bool TPtHverixBasic::BurnOff() { return SimpleCommand(CmdBurnOff); }

bool TPtHverixBasic::RequestBurnStatus()
{
    if (!ReadCommand(CmdBurnStatus))
        return false;
    SetBurnStatus(0, DataBuffer()[1]);
    SetBurnStatus(1, DataBuffer()[2]);
    return true;
}

bool TPtHverixBasic::AdcOffsetCorrect() { return SimpleCommand(CmdAdcOffset); }
bool TPtHverixBasic::AdcGainCorrect() { return SimpleCommand(CmdAdcGain); }

bool TPtHverixBasic::TakePrimaryMeasurement(TPtHverixPrimaryMeasurement& APrimary)
{
    const bool ok = ReadCommand(CmdPrimary);
    const std::vector<uint8_t>& b = DataBuffer();
    auto word = [&b](int i) { return static_cast<uint16_t>(b[static_cast<size_t>(i)] | (b[static_cast<size_t>(i + 1)] << 8)); };
    // The four words follow the order of the struct's fields, so the two must change together. Low
    // byte first: 0x34 then 0x12 gives 0x1234. The struct is filled on failure as well, so check
    // the result before using it.
    APrimary = {word(1), word(3), word(5), word(7)};
    return ok;
}

bool TPtHverixBasic::TakeSecondaryMeasurement(TPtHverixSecondaryMeasurement& ASecondary)
{
    const bool ok = ReadCommand(CmdSecondary);
    const std::vector<uint8_t>& b = DataBuffer();
    auto word = [&b](int i) { return static_cast<uint16_t>(b[static_cast<size_t>(i)] | (b[static_cast<size_t>(i + 1)] << 8)); };
    // Same layout and same rule as the primary measurement: the values mean something only when
    // true is returned.
    ASecondary = {word(1), word(3), word(5), word(7)};
    return ok;
}

bool TPtHverixBasic::EraseFlashBlock(uint8_t ABlock)
{
    const bool ok = WriteCommand(CmdErase, QByteArray(1, static_cast<char>(ABlock)), 2) && DataBuffer()[1] == ABlock;
    // The pause follows a failed erase too. A cancel during it throws, and the caller then never
    // gets the result.
    WaitOrAbort(100);
    return ok;
}

bool TPtHverixBasic::FlashArticProgramToArtic()
{
    // Drops input still waiting, so that an old byte is not taken for the echo.
    Form2().ClearBuffer();
    LastComError() = lecOK;
    Form2().ComportWriteStr(QByteArray(1, static_cast<char>(CmdFlashStart)));
    QByteArray in;
    if (Form2().ComportReadStr(in, 1) != 1)
        return Fail(lecEchoTimeout);
    Form2().ComportWriteStr(QByteArray(1, static_cast<char>(AckByte)));
    // The tag answers once the transceiver has taken the program.
    bool answered = false;
    // Up to five read time-outs are allowed for the first answer byte, with a chance to cancel
    // before each.
    for (int i = 0; i < 5 && !answered; ++i) {
        AbortPoint();
        answered = Form2().ComportReadStr(in, 1) == 1;
    }
    if (!answered)
        return Fail(lecDataTimeout);
    // Saved now because the next read reuses the same array. The mirror is written only when all
    // three bytes are in, so a time-out leaves the old register values.
    const uint8_t first = static_cast<uint8_t>(in[0]);
    if (Form2().ComportReadStr(in, 2) != 2)
        return Fail(lecDataTimeout);
    SetRegister1(0, first);
    SetRegister1(1, static_cast<uint8_t>(in[0]));
    SetRegister1(2, static_cast<uint8_t>(in[1]));
    return true;
}

bool TPtHverixBasic::ReadBufferDataFromLogger(const QString& AFilePath, uint8_t ACommand, int ANumberOfBytes)
{
    TIgnoreDataStats status;
    return DownloadMemoryToFile(ANumberOfBytes, AFilePath, CurrentLogger().TypeNr(), status, ACommand, 1);
}

bool TPtHverixBasic::ReadArticProgramFromLogger(int ACount, QByteArray& AProgram)
{
    AProgram.clear();
    // The download writes a file; a private folder keeps it away from the
    // user's files and is removed afterwards.
    QTemporaryDir dir;
    if (!dir.isValid())
        return Fail(lecFileCreation);
    const QString file = dir.filePath(QStringLiteral("a.tmp"));
    if (!ReadBufferDataFromLogger(file, CmdProgramRead, ACount))
        return false;
    if (!ReadByteListFile(file, AProgram))
        return Fail(lecFileCreation);
    // A dump with more or fewer bytes than asked for counts as a failure, though AProgram keeps
    // what was read.
    return AProgram.size() == ACount;
}

bool TPtHverixBasic::ReadInterruptLines()
{
    if (!ReadCommand(CmdLines))
        return false;
    SetInterruptLines(DataBuffer()[1]);
    return true;
}

bool TPtHverixBasic::ReadArticRxFilterMode() { return ReadRegister(CmdRxFilter, &TPtHverixBasic::SetRegister_RxFilterMode); }

bool TPtHverixBasic::ReadArticProgramVersion()
{
    if (!ReadCommand(CmdVersion))
        return false;
    // Replaced only after a good read; until then the last known version stays.
    FArticVersion = Reply(8);
    return true;
}

bool TPtHverixBasic::ReadArticProgramHeaderFromLogger(QByteArray& AHeader)
{
    const bool ok = ReadCommand(CmdHeaderRead);
    // Only the first 6 of the 10 reply bytes are the header. AHeader is set on failure too, so the
    // result has to be checked first.
    AHeader = Reply(PtHverixHeaderSize);
    return ok;
}

bool TPtHverixBasic::SendStandardTxPackageToArticTxBuffer()
{
    // The number moves on before sending, so a failed attempt uses one up as well. After 255 it
    // starts again at 0.
    const uint8_t message = FTxMessage++;
    if (!WriteCommand(CmdStandardTx, QByteArray(1, static_cast<char>(message))))
        return false;
    QByteArray in;
    // The tag sends one more byte after the acknowledged write. It has to be read here, or it
    // would be the first byte the next command receives.
    if (Form2().ComportReadStr(in, 1) != 1)
        return Fail(lecDataTimeout);
    return true;
}

bool TPtHverixBasic::WriteArticProgramHeaderToLogger(const QByteArray& AHeader)
{
    // The extra 1 is for index 0, which WriteCommand leaves free. The check stands here because
    // the header comes from the caller and WriteCommand copies without a limit.
    if (AHeader.size() + 1 > static_cast<qsizetype>(DataBuffer().size()))
        return Fail(lecWrongData);
    return WriteCommand(CmdHeaderWrite, AHeader);
}

bool TPtHverixBasic::StartChip()
{
    LastComError() = lecOK;
    Form2().ComportWriteStr(QByteArray(1, static_cast<char>(CmdStartChip)));
    QByteArray in;
    if (Form2().ComportReadStr(in, 1) != 1)
        return Fail(lecEchoTimeout);
    if (static_cast<uint8_t>(in[0]) != CmdStartChip)
        return Fail(lecWrongCommandEcho);
    Form2().ComportWriteStr(QByteArray(1, static_cast<char>(AckByte)));
    // The chip may take a while to come up: up to 102 reads for the answer.
    for (int i = 0; i < 102; ++i) {
        AbortPoint();
        // The first byte to arrive decides: 'U' means started, while anything else ends the loop
        // at once with lecWrongData, since Fail runs only when the comparison is false.
        if (Form2().ComportReadStr(in, 1) == 1)
            return static_cast<uint8_t>(in[0]) == AckByte || Fail(lecWrongData);
    }
    return Fail(lecDataTimeout);
}

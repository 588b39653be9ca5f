/*
 * Turns a recorder's memory write pointer into bytes used and a number of measurements, and picks
 * out the reference values stored beside it. Either DecodeMemoryCounts copies a stored image into
 * DataBuffer or ReadRecorderRam fills the buffer from the live recorder, after which
 * DecodeRamMemoryCounts chooses the decoder. Each decoder reads only that buffer and the current
 * recorder's type, version and flags, and leaves its results in shared state reached through the
 * accessors. The power-down flag and the reference values must be settled before a decoder runs,
 * because some decoders add one measurement for a reference that is present.
 */
#include "link/memory_pointer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/type_sets.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/ram_tail.h"

namespace {

// The results of the last decoding together with two inputs of the next: the power-down flag and
// the references. A decoder writes only the fields it knows about, so the others keep what an
// earlier one left.
struct TMemoryPointerState {
    int32_t MeasurementsTaken = 0;
    QString MeasCountText;
    int32_t MeasBytesUsedCopy = 0;
    uint16_t MesRecordCount = 0;
    int32_t MesByteCount = 0;
    TMemoryPointerBytes PointerBytes;
    bool PowerDownDetected = false;
    TReferenceValue ReferenceA;
    TReferenceValue ReferenceB;
    TReferenceValue Conductivity;
};

TMemoryPointerState& state()
{
    // Built on first use, so the accessors work even during static initialisation. A reset assigns
    // a fresh value into the same object, so references handed out earlier stay valid.
    static TMemoryPointerState s;
    return s;
}

const GlobalsRegistrar memoryPointerReset("link", [] { state() = TMemoryPointerState(); });

// Pointer registers.
constexpr int RegE = 48;
// Register numbers are used directly as indexes into DataBuffer; index 0 holds no register.
constexpr int RegP = 49;
constexpr int RegA = 50;
constexpr int RegD = 51;
constexpr int RegRunStat = 47;
constexpr int RegOptionBits = 39;
constexpr int RunStatMemoryFull = 2;

// The index is not checked, so it must lie inside the buffer.
uint8_t Buf(int index)
{
    return DataBuffer()[static_cast<size_t>(index)];
}

// Low byte first: 0x34 followed by 0x12 gives 0x1234.
uint16_t BufWord(int index)
{
    return static_cast<uint16_t>(Buf(index) | (Buf(index + 1) << 8));
}

uint32_t BufLong(int index)
{
    // Each byte is widened to unsigned before its shift; a plain int would have the top byte
    // shifted into its sign bit.
    return static_cast<uint32_t>(Buf(index)) | (static_cast<uint32_t>(Buf(index + 1)) << 8)
           | (static_cast<uint32_t>(Buf(index + 2)) << 16) | (static_cast<uint32_t>(Buf(index + 3)) << 24);
}

// An address outside the image reads as 0, so a short image can be decoded like a full one.
uint8_t ImageByte(const TRegisterImage& image, int address)
{
    return image.Contains(address) ? image[address] : 0;
}

int Type()
{
    return CurrentLogger().TypeNr();
}

int Version()
{
    return CurrentLogger().RecVersion();
}

bool SubTypeOn()
{
    return CurrentLogger().SubTypeActive();
}

// The pointer registers E, P, A, D from DataBuffer, kept for the reports.
TMemoryPointerBytes ReadPointer(int e = RegE, int p = RegP, int a = RegA, int d = RegD)
{
    // The bytes are stored in the shared state for MemoryPointerBytes and also returned as a copy
    // for the calculation.
    TMemoryPointerBytes& bytes = state().PointerBytes;
    bytes.E = Buf(e);
    bytes.P = Buf(p);
    bytes.A = Buf(a);
    bytes.D = Buf(d);
    return bytes;
}

// Whole measurements only: 100 bytes at 1.5 bytes each give 66. A size of zero or less gives 0
// instead of a division by zero.
int32_t CountOf(int64_t bytes, double bytesPerMeasurement)
{
    if (bytesPerMeasurement <= 0)
        return 0;
    return static_cast<int32_t>(std::trunc(static_cast<double>(bytes) / bytesPerMeasurement));
}

double TypeBytesPerMeasurement()
{
    return BytesPerMeasurement()[static_cast<size_t>(Type())];
}

// Only references A and B add to a count; the conductivity reference is not looked at here.
bool ReferencePresent()
{
    return state().ReferenceA.Present || state().ReferenceB.Present;
}

// The sub-type stores half as many bytes per measurement, except in its
// third variant and in this application.
bool SubTypeDoublesCount()
{
    // The byte count was divided by the full size of the type, so the result is half the real
    // number: 300 bytes at 3 bytes give 100, which the caller doubles to 200.
    return SubTypeSupported[static_cast<size_t>(Type())] && SubTypeOn() && SubTypeIndex() != 3
           && ApplicationType() != atOrbanel;
}

// Without withText the decimal text keeps its earlier value, so a caller showing MeasCountText
// cannot take it as matching the count after every decoder.
void SetResults(int32_t bytes, int32_t count, bool withText)
{
    MeasBytesUsed() = bytes;
    state().MeasurementsTaken = count;
    if (withText)
        state().MeasCountText = QString::number(count);
}

// The box of a corrupt pointer on a recorder that lost power.
void ShowCorruptPointerBox()
{
    const QString text = QStringLiteral("The data file size registers\rin the RID-file are corrupted\r");
    // Only a connected recorder can still be read out in full, so that advice is left out for a
    // stored file.
    if (RecorderConnected())
        ThreadSafeMessageBox(QStringLiteral("Error in RID"),
                             text + QStringLiteral("There may be data in the recorder\rPlease try to retreive the whole eeprom file"),
                             MB_ICONERROR);
    else
        ThreadSafeMessageBox(QStringLiteral("Error in MID"), text, MB_ICONERROR);
}

// Bytes of a 64 KB-banked pointer of the Quelp and Zibbo firmware that
// reports a full memory with a fixed count; -1 for a corrupt pointer.
int64_t TwoBankBytes(int32_t memoryFullBytes)
{
    constexpr int64_t L = 65535;
    const int64_t maxInd = CurrentLogger().GetMaxIndSize();
    // The first bank also holds the register area, so it has that much less room for data.
    const int64_t F = L - maxInd;
    const TMemoryPointerBytes ptr = ReadPointer();
    // A pointer that still stands within the register area is taken as corrupt only when a
    // power-down was registered; otherwise it simply means that no data was stored.
    if (maxInd >= ptr.E * L + ptr.P * 256 + ptr.A && PowerDownDetected())
        return -1;
    const int64_t G = (Type() == TavikQuelpNr && ptr.P == 128 && ptr.A == 0) ? 32767 : ptr.P * 256 + ptr.A - 1;
    int64_t bytes = 0;
    switch (ptr.E) {
    case 0:
        bytes = G < maxInd ? 0 : G - maxInd;
        break;
    case 1:
        // Once the run status says the memory is full, the pointer is ignored and the caller's
        // fixed count is used. Otherwise the whole first bank is added: with a register area of
        // 512, E = 1, P = 1, A = 0 gives G = 255 and 65023 + 255 = 65278 bytes.
        bytes = Buf(RegRunStat) == RunStatMemoryFull ? memoryFullBytes : F + G;
        break;
    default:
        bytes = 0;
        break;
    }
    // Clamped at 0 so that -1 can only mean a corrupt pointer to the callers.
    return std::max<int64_t>(bytes, 0);
}

// Bytes 48-51 read as one 32-bit word, lowest first; the top bit marks an
// empty memory.
void DecodeStationaryWord(uint32_t word, bool subTypeDivSix)
{
    // With this bit ruled out, the word fits a signed 32-bit integer, so the cast below cannot
    // turn negative.
    if (word & 0x80000000u) {
        SetResults(0, 0, false);
        return;
    }
    const int32_t bytes = static_cast<int32_t>(word);
    const int32_t count = subTypeDivSix && SubTypeOn() ? bytes / 6 : CountOf(bytes, TypeBytesPerMeasurement());
    SetResults(bytes, count, true);
}

// The transmitter and receiver tags: a 16-bit pointer in the first two banks.
int32_t SmallTagBytes()
{
    // E only decides whether the pointer counts and adds nothing to it: P = 2, A = 16 gives 528 in
    // bank 0 or 1, and a higher E gives 0. Fewer than 4 bytes are treated as an empty memory.
    const TMemoryPointerBytes ptr = ReadPointer();
    int32_t bytes = (ptr.E == 0 || ptr.E == 1) ? ptr.P * 256 + ptr.A : 0;
    if (bytes < 4)
        bytes = 0;
    return bytes;
}

}  // namespace

// These accessors return references into the shared state, so callers can write through them as
// well as read.
int32_t& MeasurementsTaken() { return state().MeasurementsTaken; }
QString& MeasCountText() { return state().MeasCountText; }
int32_t& MeasBytesUsedCopy() { return state().MeasBytesUsedCopy; }
uint16_t& MesRecordCount() { return state().MesRecordCount; }
int32_t& MesByteCount() { return state().MesByteCount; }
TMemoryPointerBytes& MemoryPointerBytes() { return state().PointerBytes; }
// The decoders only read this flag; it has to be set before they run, since it decides whether a
// low pointer counts as corrupt and whether references are accepted.
bool& PowerDownDetected() { return state().PowerDownDetected; }
TReferenceValue& ReferenceValueA() { return state().ReferenceA; }
TReferenceValue& ReferenceValueB() { return state().ReferenceB; }
TReferenceValue& ConductivityReference() { return state().Conductivity; }

// --- Decoders ------------------------------------------------------------------

void DecodeCountsBanked()
{
    const int type = Type();
    const int version = Version();
    // The highest offset in a bank: 32 KiB banks before the type's large-memory firmware, 64 KiB
    // banks from it on.
    const int64_t L = version < LargeMemoryMinVersion[static_cast<size_t>(type)] ? 32767 : 65535;
    const int64_t maxInd = CurrentLogger().GetMaxIndSize();
    // Before the settings byte the first bank also holds the register area.
    const bool registersInFirstBank = version < SettingsByteMinVersion[static_cast<size_t>(type)];
    const int64_t F = registersInFirstBank ? L - maxInd : L;
    const TMemoryPointerBytes ptr = ReadPointer();

    // Leaves before the count text and MeasBytesUsedCopy are written, so both keep their previous
    // values.
    if (registersInFirstBank && maxInd >= ptr.P * 256 + ptr.A + L * ptr.E && PowerDownDetected()) {
        MeasBytesUsed() = 0;
        state().MeasurementsTaken = 0;
        ShowCorruptPointerBox();
        return;
    }

    const int64_t G = (type == TavikQuelpNr && ptr.P == 128 && ptr.A == 0) ? 32767 : ptr.P * 256 + ptr.A - 1;
    const bool oldMap = IsOldPelluneType(static_cast<TLoggerType>(type));
    int64_t bytes = 0;
    // Full banks before the current one are added to G, less one byte for each bank after the
    // second. With L = 32767, a register area of 512 in the first bank and E = 2, P = 1, A = 0: F
    // = 32255, G = 255, so 32767 + 32255 + 255 - 1 = 65276. The old memory map takes two bytes
    // more off in banks 1 to 3. The general formula for banks 4 to 31 continues the same series,
    // and a higher bank number gives 0.
    if (ptr.E == 0)
        bytes = G < maxInd ? 0 : G - maxInd;
    else if (ptr.E == 1)
        bytes = F + G - (oldMap ? 2 : 0);
    else if (ptr.E == 2)
        bytes = L + F + G - (oldMap ? 3 : 1);
    else if (ptr.E == 3)
        bytes = F + G + 2 * L - (oldMap ? 4 : 2);
    else if (ptr.E <= 31)
        bytes = F + G + L * (ptr.E - 1) + 1 - ptr.E;
    else
        bytes = 0;
    bytes = std::max<int64_t>(bytes, 0);
    MeasBytesUsed() = static_cast<int32_t>(bytes);
    state().MeasBytesUsedCopy = static_cast<int32_t>(bytes);

    // The order matters from here on: the two special cases below replace the count, doubling
    // included, and the reference is added last so that none of them can discard it.
    int32_t count = CountOf(bytes, TypeBytesPerMeasurement());
    if (SubTypeDoublesCount())
        count *= 2;
    if (type == TavikCTDNr && SubTypeOn())
        count = static_cast<int32_t>(bytes / 3);
    if (type == PelluneRoderNr && RoderFirmware22Up())
        count = static_cast<int32_t>(bytes / 2);
    if (ReferencePresent())
        ++count;
    state().MeasurementsTaken = count;
    state().MeasCountText = QString::number(count);
}

// Uses a fixed 3 bytes per measurement instead of the type's table. A full memory gives 130750 /
// 3, cut to 43583, before any doubling and the reference.
void DecodeCountsQuelpV14()
{
    const int64_t bytes = TwoBankBytes(130750);
    if (bytes < 0) {
        SetResults(0, 0, false);
        ShowCorruptPointerBox();
        return;
    }
    int32_t count = CountOf(bytes, 3.0);
    if (SubTypeDoublesCount())
        count *= 2;
    if (ReferencePresent())
        ++count;
    SetResults(static_cast<int32_t>(bytes), count, true);
}

// Fixed at 1.5 bytes per measurement, with no sub-type or reference correction: a full memory of
// 130749 bytes gives exactly 87166.
void DecodeCountsZibboV11()
{
    const int64_t bytes = TwoBankBytes(130749);
    if (bytes < 0) {
        SetResults(0, 0, false);
        ShowCorruptPointerBox();
        return;
    }
    SetResults(static_cast<int32_t>(bytes), CountOf(bytes, 1.5), true);
}

void DecodeCountsTarvoF()
{
    const TMemoryPointerBytes ptr = ReadPointer();
    // The first 512 bytes of the memory are not measurement data.
    const int32_t bytes = ptr.E * 65536 + ptr.P * 256 + ptr.A - 512;
    // A pointer inside those first 512 bytes means an empty memory. E = 0, P = 2, A = 0 is the
    // first position past them and gives 0 bytes; E = 1, P = 0, A = 0 gives 65024.
    if ((ptr.E == 0 && ptr.P <= 1) || bytes < 0) {
        SetResults(0, 0, false);
        return;
    }
    int32_t count = CountOf(bytes, TypeBytesPerMeasurement());
    if (SubTypeOn() && SubTypeIndex() != 3)
        count *= 2;
    if (ReferencePresent())
        ++count;
    SetResults(bytes, count, true);
}

void DecodeCountsPelluneOld()
{
    // Called only to keep the four bytes for the reports; the count comes from the same registers
    // read as one word. This generation has its pointer at 293 to 296, not at 48.
    ReadPointer(293, 294, 295, 296);
    DecodeStationaryWord(BufLong(293), false);
}

// Here register 48 is the lowest byte and 51 the highest, and an active sub-type takes 6 bytes per
// measurement.
void DecodeCountsPellune()
{
    ReadPointer();
    DecodeStationaryWord(BufLong(RegE), true);
}

void DecodeCountsHeartActivity()
{
    // One type keeps the pointer in registers 42 to 44, lowest byte first: 16, 2, 1 there give
    // 65536 + 512 + 16 = 66064 bytes.
    const TMemoryPointerBytes ptr =
        Type() == TavikKestoHrtActG2Nr ? ReadPointer(44, 43, 42, RegD) : ReadPointer();
    const int32_t bytes = ptr.E * 65536 + ptr.P * 256 + ptr.A;
    SetResults(bytes, CountOf(bytes, TypeBytesPerMeasurement()), true);
}

void DecodeCountsHeart()
{
    const TMemoryPointerBytes ptr = ReadPointer();
    // The bank size depends on the firmware: E = 1, P = 0, A = 10 is 65546 bytes from version 5 on
    // and 32778 before it.
    const int32_t bankBytes = Version() >= 5 ? 65536 : 32768;
    int32_t bytes = bankBytes * ptr.E + ptr.P * 256 + ptr.A;
    if (bytes < 3)
        bytes = 0;
    SetResults(bytes, CountOf(bytes, TypeBytesPerMeasurement()), false);
}

// Two bytes per measurement are fixed here; neither the type's table nor a reference changes the
// count.
void DecodeCountsQuelpSub()
{
    const TMemoryPointerBytes ptr = ReadPointer();
    int32_t bytes = ptr.E * 65536 + ptr.P * 256 + ptr.A;
    const int32_t count = bytes / 2;
    if (bytes < 3)
        bytes = 0;
    SetResults(bytes, count, true);
}

void DecodeCountsBrakkaTx()
{
    const int32_t bytes = SmallTagBytes();
    SetResults(bytes, CountOf(bytes, TypeBytesPerMeasurement()), false);
    // The record count is a separate word in registers 108 and 109, independent of the pointer. At
    // 6 bytes a record, 10 records make 60 bytes, and even 65535 records fit the 32-bit total.
    state().MesRecordCount = BufWord(108);
    state().MesByteCount = state().MesRecordCount * 6;
}

void DecodeCountsFenno()
{
    const int32_t bytes = SmallTagBytes();
    SetResults(bytes, CountOf(bytes, TypeBytesPerMeasurement()), false);
}

// --- Decoder choice --------------------------------------------------------------

bool DecodeMemoryCounts(const TRegisterImage& AImage, bool AShowMessage, bool AFromRid)
{
    // Some decoders read registers besides the pointer (status, record
    // counts). They must see this image's bytes, never bytes left in the
    // buffer by an earlier command: the whole register area of the buffer is
    // taken from the image (zero beyond its end).
    std::vector<uint8_t>& buffer = DataBuffer();
    constexpr int RegisterArea = 2048;
    // Register numbers start at 1, so the buffer needs at least 2049 entries for this loop.
    for (int a = 1; a <= RegisterArea; ++a)
        buffer[static_cast<size_t>(a)] = ImageByte(AImage, a);

    const int type = Type();
    const int version = Version();
    // The first match wins, so the order is part of the rule: the new-layout and activity tests
    // stand before the heart types, and the sub-type 2 test before the V14 one. The banked decoder
    // takes whatever is left.
    if (type == TavikTarvoFNr) {
        DecodeCountsTarvoF();
    } else if ((type == PelluneTiltNr && version < 8) || (type == PelluneTDNr && version < 13)) {
        // A stored image has this pointer at 48 to 51, while the decoder reads it at 293 to 296 as
        // in live RAM, so it is copied there first.
        for (int i = 0; i < 4; ++i)
            buffer[static_cast<size_t>(293 + i)] = ImageByte(AImage, RegE + i);
        DecodeCountsPelluneOld();
    } else if (In(type, {21, 27, 35, 39, 42})) {
        buffer[RegD] = ImageByte(AImage, RegD);
        DecodeCountsPellune();
    } else if (type == PTHverixNr) {
        // The byte order is the reverse of the banked types: register 48 is lowest and 50 highest.
        // The count text and the kept pointer bytes are not updated on this path.
        const int32_t bytes =
            ImageByte(AImage, RegE) + 256 * ImageByte(AImage, RegP) + 65536 * ImageByte(AImage, RegA);
        MeasBytesUsed() = bytes;
        state().MeasurementsTaken = CountOf(bytes, BytesPerMeasurement()[PTHverixNr]);
    } else if (HeartNewLayout() || ActivityType()) {
        DecodeCountsHeartActivity();
    } else if (In(type, {19, 22, 25})) {
        DecodeCountsHeart();
    } else if (type == BrakkaTxNr) {
        DecodeCountsBrakkaTx();
    } else if (type == TavikFennoNr) {
        DecodeCountsFenno();
    } else if (type == TavikQuelpNr && QuelpSubType2()) {
        DecodeCountsQuelpSub();
    } else if (type == TavikQuelpNr && QuelpV14()) {
        DecodeCountsQuelpV14();
    } else {
        DecodeCountsBanked();
    }
    // The decoder's figures are not final until this check has run, and its answer is the result
    // of the whole decoding.
    return CheckMeasBytesUsed(true, AShowMessage, AFromRid);
}

// Works on whatever DataBuffer holds, so it must follow ReadRecorderRam before another command
// refills the buffer. Unlike the image path, it clears and moves nothing, and its choice of
// decoders is not the same: the Zibbo V11 decoder is chosen only here and the Quelp V14 decoder
// only there.
void DecodeRamMemoryCounts()
{
    const int type = Type();
    const int version = Version();
    if (type == TavikTarvoFNr) {
        DecodeCountsTarvoF();
    } else if ((type == PelluneTiltNr && version < 8) || (type == PelluneTDNr && version < 13)) {
        DecodeCountsPelluneOld();
    } else if (In(type, {21, 27, 35, 39, 42})) {
        DecodeCountsPellune();
    } else if (HeartNewLayout() || ActivityType()) {
        DecodeCountsHeartActivity();
    } else if (In(type, {19, 22, 25})) {
        DecodeCountsHeart();
    } else if (type == PTHverixNr) {
        // The satellite tag keeps a 32-bit byte count in its RAM.
        const uint32_t word = BufLong(41);
        // A word above the signed range is taken as an empty memory, which keeps the byte count
        // from turning negative.
        const int32_t bytes = word > 0x7FFFFFFFu ? 0 : static_cast<int32_t>(word);
        MeasBytesUsed() = bytes;
        state().MeasurementsTaken = CountOf(bytes, BytesPerMeasurement()[PTHverixNr]);
    } else if (type == BrakkaTxNr) {
        DecodeCountsBrakkaTx();
    } else if (type == TavikFennoNr) {
        DecodeCountsFenno();
    } else if (type == TavikQuelpNr && QuelpSubType2()) {
        DecodeCountsQuelpSub();
    } else if (type == TavikZibboNr && ZibboV11Sub()) {
        DecodeCountsZibboV11();
    } else {
        DecodeCountsBanked();
    }
}

bool ReadRecorderRam()
{
    const uint16_t size = CurrentLogger().GetRAMSize();
    const bool ok = (Type() == PelluneRoderNr && OldIdentity()) ? SendCommandReadReplyNoAck(5, size)
                                                                 : SendCommandReadReply(5, size);
    // On a failed read the RAM image is left as it was.
    if (!ok)
        return false;
    TRegisterImage& ram = RAMImage();
    // The image only grows; in a larger one, the bytes beyond the size just read keep their
    // earlier content.
    if (ram.Size() < size)
        ram.Resize(size);
    ram.SetBytes(1, DataBuffer().data() + 1, size);
    return true;
}

// --- Reference values ------------------------------------------------------------

namespace {

// The word at AIndex becomes the value when the option register says that
// reference values are stored, no power-down was detected and the word lies
// strictly inside (ALow, AHigh).
void ReadReference(TReferenceValue& AValue, int AIndex, int ALow, int AHigh)
{
    // Cleared before any test, so every early return leaves the value marked as not present.
    AValue = TReferenceValue();
    const int flagAddress = LoggerTypeTable[static_cast<size_t>(Type())].FlagA;
    if ((Buf(flagAddress) & 0x40) == 0 || PowerDownDetected())
        return;
    const uint16_t word = BufWord(AIndex);
    // Both limits are excluded: with 100 and 4000, a word of 101 to 3999 is accepted.
    if (word > ALow && word < AHigh) {
        AValue.Value = word;
        AValue.Present = true;
    }
}

}  // namespace

// Selecting a reference fills at most one of the three, so without this a value from an earlier
// image would survive in another and could still be counted as a measurement.
void ClearImageReferenceValues()
{
    // A tail taken at an earlier retrieval belongs to that dump only.
    ClearRamTail();
    state().ReferenceA = TReferenceValue();
    state().ReferenceB = TReferenceValue();
    state().Conductivity = TReferenceValue();
}

// The three words lie side by side: A in registers 80 and 81, conductivity in 82 and 83, B in 84
// and 85.
void ReadTempReferenceA() { ReadReference(state().ReferenceA, 80, 100, 4000); }
void ReadTempReferenceB() { ReadReference(state().ReferenceB, 84, 40, 4050); }
void ReadConductivityReference() { ReadReference(state().Conductivity, 82, 100, 4000); }

void SelectReferenceByOptionBits()
{
    // Bit 0x08 says whether a reference is to be read at all, and bit 0x10 picks B, but only for
    // this application and these types without a sub-type. There 0x18 reads B and 0x08 reads A,
    // while 0x10 alone reads nothing.
    const uint8_t options = Buf(RegOptionBits);
    if ((options & 0x08) == 0)
        return;
    if (ApplicationType() == atMarivox && In(Type(), {2, 3, 4, 12, 13}) && !SubTypeOn() && (options & 0x10) != 0)
        ReadTempReferenceB();
    else
        ReadTempReferenceA();
}

void SelectImageReferenceValue()
{
    const int type = Type();
    const bool subType = SubTypeOn();
    const bool powerDown = PowerDownDetected();
    // The recorder type or its sub-type settles the choice first; the option bits decide only for
    // recorders not settled that way. Conductivity is left for the logic CTD type and for a plain
    // CTD without sub-type or power-down. After a power-down whichever reader is reached clears
    // its value and stores none.
    if ((type == PelluneRoderNr || (subType && SubTypeIndex() == 1)) && !powerDown)
        ReadTempReferenceA();
    else if (subType && SubTypeIndex() == 2 && !powerDown)
        ReadTempReferenceB();
    else if (type != TavikLogicCTDNr && (type != TavikCTDNr || subType || powerDown))
        SelectReferenceByOptionBits();
    else
        ReadConductivityReference();
}

/*
 * Computes two table-driven CRC-16s, one over plain byte blocks and one over selected address
 * ranges of a register image. Both feed bytes through the same step function and differ only in
 * the table built from their polynomial. For an image, the caller gathers the recorder's context,
 * the range list is derived from type and context, and one running CRC goes through those ranges
 * in order. The per-type layout flags are shared state that influences the range list, so they
 * must be up to date before the context is taken.
 */
#include "foundation/crc.h"

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"

#include <stdexcept>
#include <string>

namespace {

// MSB-first CRC-16 table of a polynomial.
constexpr std::array<uint16_t, 256> MakeTable(uint16_t poly)
{
    // Entry i is the register after byte i, placed in the high half, has been shifted out bit by
    // bit. For 0x8005, i = 2 reaches 0x8000 after six shifts, the seventh yields 0x8005 and the
    // eighth 0x000A ^ 0x8005 = 0x800F.
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ poly) : static_cast<uint16_t>(crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> BlockTable = MakeTable(0x8005);
constexpr std::array<uint16_t, 256> ImageTable = MakeTable(0x1021);
// Checked while compiling, so a mistake in the generator stops the build. Entry 3 is the XOR of
// entries 1 and 2, as the table is linear.
static_assert(BlockTable[1] == 0x8005 && BlockTable[2] == 0x800F && BlockTable[3] == 0x000A);
static_assert(ImageTable[1] == 0x1021);

// Consumes one byte: the high byte of the CRC XOR the input picks the entry, and the low byte
// moves up. With ImageTable, CRC 0x1021 and byte 0x10 select entry 0 and give 0x2100.
inline uint16_t Step(const std::array<uint16_t, 256>& table, uint16_t crc, uint8_t byte)
{
    return static_cast<uint16_t>((crc << 8) ^ table[((crc >> 8) ^ byte) & 0xFF]);
}

template <size_t N>
constexpr bool InSet(int type, const int (&set)[N])
{
    for (int t : set)
        if (t == type)
            return true;
    return false;
}

// Used for the first construction and for each reset, so both start from the same predicate.
std::array<bool, LoggerTypeCount> DefaultNewRegisterLayouts()
{
    std::array<bool, LoggerTypeCount> flags{};
    for (int t = 0; t < LoggerTypeCount; ++t)
        flags[t] = DefaultNewRegisterLayout(static_cast<TLoggerType>(t));
    return flags;
}

struct TCrcState {
    std::array<bool, LoggerTypeCount> NewRegisterLayout = DefaultNewRegisterLayouts();
};

TCrcState& crcState()
{
    static TCrcState s;
    return s;
}

// A reset drops layout flags that were changed after identification; they have to be set again
// before the next image CRC.
const GlobalsRegistrar crcReset("foundation", [] { crcState() = TCrcState(); });

}  // namespace

uint16_t CalcCrc16Block(const uint8_t* data, uint16_t count)
{
    // Table-driven form of the augmented shift register: same result for
    // two bytes or more, and still CRC-16/UMTS below that.
    uint16_t crc = 0;
    // A count of 0 returns 0 without touching data. As the CRC starts at 0, leading zero bytes do
    // not change it, so a block of zeros also gives 0.
    for (uint16_t i = 0; i < count; ++i)
        crc = Step(BlockTable, crc, data[i]);
    return crc;
}

uint16_t CalcCrc16(std::span<const uint8_t> buffer, uint16_t count, int start)
{
    // The negative test must come first, because the cast would turn a negative start into a huge
    // number. With 10 bytes, start 8 and count 2 pass, while count 3 throws; start 10 with count 0
    // is accepted and gives 0.
    if (start < 0 || static_cast<size_t>(start) + count > buffer.size())
        throw std::out_of_range("CalcCrc16: bytes " + std::to_string(start) + "+" + std::to_string(count) +
                                " outside a buffer of " + std::to_string(buffer.size()));
    return CalcCrc16Block(buffer.data() + start, count);
}

uint16_t CalcCrc16(const TRegisterImage& image, uint16_t count, int address)
{
    // Has to precede the range check: with no bytes the last address would be address - 1, and an
    // empty request at address 1 would throw.
    if (count == 0)
        return 0;
    if (!image.Contains(address) || !image.Contains(address + count - 1))
        throw std::out_of_range("CalcCrc16: addresses " + std::to_string(address) + ".." +
                                std::to_string(address + count - 1) + " outside 1.." +
                                std::to_string(image.Size()));
    // Image addresses count from 1, so address 1 is Data()[0].
    return CalcCrc16Block(image.Data() + address - 1, count);
}

// Passing the result of one call as crc of the next gives the same value as one call over the
// joined bytes, so data can be processed in pieces.
uint16_t CalcCrc16Xmodem(const uint8_t* data, size_t count, uint16_t crc)
{
    for (size_t i = 0; i < count; ++i)
        crc = Step(ImageTable, crc, data[i]);
    return crc;
}

// RidCrcRanges spells out the same four types for its 54..56 range; a change here has to be made
// there too.
bool IsOldPelluneType(TLoggerType type)
{
    return InSet(type, {0, 1, 26, 31});
}

bool DefaultNewRegisterLayout(TLoggerType type)
{
    return (type >= 2 && type <= 20) ||
           InSet(type, {22, 23, 25, 29, 32, 33, 34, 36, 37, 38, 40, 41, 43, 44});
}

// Returns the live array, so a write affects contexts taken later but not those already built.
std::array<bool, LoggerTypeCount>& NewRegisterLayout()
{
    return crcState().NewRegisterLayout;
}

// The order of the pushes is part of the result, since a CRC depends on byte order. Type 5 with
// the new layout and without TavikCtdOldIndON gets 1..15, 61..132 and 140..731; with that flag the
// last range ends at 475.
std::vector<TAddressRange> RidCrcRanges(int type, const TRidCrcContext& context)
{
    std::vector<TAddressRange> ranges;
    ranges.push_back({1, 15});
    if (InSet(type, {0, 1, 26, 31}))
        ranges.push_back({54, 56});

    // Settings and status registers.
    if (type == 28) {
        ranges.push_back({66, 134});  // 135 and 136 change without a new CRC
        ranges.push_back({137, 142});
    } else {
        int last;
        // The listed types take the longer range whatever their layout flag says. Type 37 is not
        // among them, so it reaches 143 only while its flag is on.
        if (!context.NewRegisterLayout && !InSet(type, {18, 21, 27, 29, 35, 39, 42})) {
            last = 80;
        } else {
            last = 132;
            if (type == 6)
                last = 160;
            if (InSet(type, {21, 27, 35, 39, 42}))
                last = 139;
            if (InSet(type, {19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44}) ||
                (type == 3 && context.QuelpSubType2))
                last = 128;
            if (InSet(type, {29, 37}))
                last = 143;
        }
        ranges.push_back({61, last});
    }
    if (type == 6)
        ranges.push_back({165, 171});

    // Calibration registers.
    TAddressRange cal{90, 149};
    // Types without a branch here, such as 24 and 30, keep the initial 90..149.
    if (type == 0)
        cal = {90, 149};
    else if (type == 1)
        cal = {90, context.RecVersion == 1 ? 397 : 475};
    else if (InSet(type, {26, 31}))
        cal = {90, 475};
    else if (InSet(type, {2, 3, 4, 12, 13, 18, 20, 23}))
        cal = {140, 319};
    else if (InSet(type, {19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44}))
        cal = {140, context.MaxIndSize};
    else if (type == 5)
        cal = {140, context.TavikCtdOldIndON ? 475 : 731};
    else if (type == 6)
        cal = {194, 399};
    else if (InSet(type, {7, 11}))
        cal = {140, 349};
    else if (type == 8)
        cal = {140, 731};
    else if (InSet(type, {9, 10, 14, 15}))
        cal = {140, 575};
    else if (type == 16)
        cal = {140, context.TavikMagneticOldIndON ? 575 : 831};
    else if (type == 17)
        cal = {140, 1022};
    else if (InSet(type, {21, 27, 35, 39, 42}))
        cal = {140, 1156};
    else if (type == 28)
        cal = {321, 1024};
    else if (InSet(type, {29, 37}))
        cal = {161, 352};
    // An end taken from MaxIndSize can lie below the start: a context left at 0 would give 140..0,
    // which is left out.
    if (cal.First <= cal.Last)
        ranges.push_back(cal);
    return ranges;
}

TRidCrcContext CurrentRidCrcContext(TLoggerType type, bool quelpSubType2)
{
    TRidCrcContext context;
    context.RecVersion = CurrentLogger().RecVersion();
    // The bound is tested before indexing, so a type outside the table counts as old layout.
    // Firmware version and image size come from the current logger, not from type, so the two
    // should describe the same recorder.
    context.NewRegisterLayout = type < LoggerTypeCount && NewRegisterLayout()[type];
    context.QuelpSubType2 = quelpSubType2;
    context.TavikCtdOldIndON = TavikCtdOldIndON();
    context.TavikMagneticOldIndON = TavikMagneticOldIndON();
    context.MaxIndSize = CurrentLogger().GetMaxIndSize();
    return context;
}

uint16_t CalcRidCrc(const TRegisterImage& image, TLoggerType type, const TRidCrcContext& context)
{
    // The CRC is not restarted between ranges, so the result equals that of all range bytes joined
    // together, and the gaps leave no trace.
    uint16_t crc = 0;
    const int size = image.Size();
    const uint8_t* data = image.Data();
    for (const TAddressRange& r : RidCrcRanges(type, context)) {
        // Addresses past the image are still stepped as zeros rather than skipped, because a zero
        // byte changes a non-zero CRC. Shortening the loop to the image size would therefore give
        // another result.
        for (int a = r.First; a <= r.Last; ++a)
            crc = Step(ImageTable, crc, a >= 1 && a <= size ? data[a - 1] : 0);
    }
    return crc;
}

// The value comes before the index here, the reverse of SetWord. Both are uint16_t, so swapped
// arguments would compile unnoticed.
void StoreImageWord(TRegisterImage& image, uint16_t value, uint16_t index)
{
    image.SetWord(index, value);
}

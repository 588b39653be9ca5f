/*
 * Checks two CRC-16 calculations, the choice of register addresses that enter a recorder's image
 * CRC, BCD packing and the unpacking of six-byte transmit records. The plain CRCs are compared
 * with known check values and with a bitwise reference kept here, so an error in a lookup table
 * cannot confirm itself. The image CRC is driven by a hand-written table of address ranges and by
 * images built to react when a range is off by one. Image addresses start at 1, buffer indexes at
 * 0. Tests that change process-wide globals put them back with ResetGlobals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/bcd.h"
#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/recorder_state.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image.h"
#include "foundation/transmit_record.h"

namespace {

// The customary nine-digit input for CRC check values: 0xFEE8 for polynomial 0x8005 and 0x31C3 for
// 0x1021, both MSB first from initial 0.
const uint8_t CheckString[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// Bit-by-bit CRC-16 (MSB first, initial 0, no final XOR), independent of the tables.
uint16_t BitwiseCrc16(const uint8_t* data, size_t count, uint16_t poly)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        // The byte enters at the top of the register, so the 0x8000 test below meets its highest
        // bit first.
        crc ^= static_cast<uint16_t>(data[i] << 8);
        // For a single byte 0x01 and polynomial 0x1021 the register starts at 0x0100, seven shifts
        // bring it to 0x8000, and the eighth drops that bit and leaves 0x1021.
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ poly) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

}  // namespace

TEST(Crc16Block, CheckValueAndShortBlocks)
{
    EXPECT_EQ(CalcCrc16Block(CheckString, 9), 0xFEE8);
    const uint8_t two[] = {0x12, 0x34};
    EXPECT_EQ(CalcCrc16Block(two, 2), BitwiseCrc16(two, 2, 0x8005));
    EXPECT_EQ(CalcCrc16Block(two, 1), BitwiseCrc16(two, 1, 0x8005));
    // An empty block returns the initial value, 0.
    EXPECT_EQ(CalcCrc16Block(two, 0), 0);
}

TEST(Crc16Block, FromBufferStartAndImageAddress)
{
    // The filler is nonzero so that a start or count that is off by one changes the CRC.
    std::vector<uint8_t> buffer(20, 0xAA);
    std::memcpy(buffer.data() + 5, CheckString, 9);
    EXPECT_EQ(CalcCrc16(buffer, 9, 5), 0xFEE8);
    // Nine bytes from index 12 would end at index 20, one past the last valid index 19.
    EXPECT_THROW(CalcCrc16(buffer, 9, 12), std::out_of_range);

    TRegisterImage image(20, 0xAA);
    image.SetBytes(6, CheckString, 9);  // buffer index 5 is address 6
    EXPECT_EQ(CalcCrc16(image, 9, 6), 0xFEE8);
    // Addresses 13 to 21 pass the end of a 20-byte image; a start of 12 would still fit, unlike
    // index 12 in the buffer above.
    EXPECT_THROW(CalcCrc16(image, 9, 13), std::out_of_range);
}

TEST(RidCrc, XmodemCheckValue)
{
    EXPECT_EQ(CalcCrc16Xmodem(CheckString, 9), 0x31C3);
    EXPECT_EQ(CalcCrc16Xmodem(CheckString, 9), BitwiseCrc16(CheckString, 9, 0x1021));
}

// From initial 0, zero bytes leave the CRC at 0 whichever addresses are chosen, so one expected
// value serves all types.
TEST(RidCrc, AllZeroImageGivesZeroForEveryType)
{
    TRidCrcContext context;
    // Some types take the end of their last range from MaxIndSize, so it is given the size of the
    // image.
    context.MaxIndSize = 1200;
    const TRegisterImage image(1200);
    for (int t = 0; t < LoggerTypeCount; ++t)
        EXPECT_EQ(CalcRidCrc(image, static_cast<TLoggerType>(t), context), 0) << "type " << t;
}

namespace {

// One logger type in one context, with the ranges it must yield. A type appears more than once
// where firmware version, sub-type or an old-layout flag moves a range end.
struct RangeCase {
    const char* name;
    TLoggerType type;
    TRidCrcContext context;
    std::vector<TAddressRange> ranges;  // by hand from the register map
};

TRidCrcContext Ctx(bool newLayout, uint8_t version = 1, bool quelpSub2 = false, bool ctdOld = false,
                   bool magOld = false, int maxInd = 0)
{
    TRidCrcContext c;
    c.NewRegisterLayout = newLayout;
    c.RecVersion = version;
    c.QuelpSubType2 = quelpSub2;
    c.TavikCtdOldIndON = ctdOld;
    c.TavikMagneticOldIndON = magOld;
    c.MaxIndSize = maxInd;
    return c;
}

// The table is built on the first call and shared afterwards. Neighbouring rows show what a switch
// does: type1v1 ends at 397 and type1v2 at 475, while type19 and type44 end at the MaxIndSize
// passed in, 512 and 700.
const std::vector<RangeCase>& RangeCases()
{
    static const std::vector<RangeCase> cases = {
        {"type0", PelluneRoderNr, Ctx(false), {{1, 15}, {54, 56}, {61, 80}, {90, 149}}},
        {"type1v1", PelluneGTnr, Ctx(false, 1), {{1, 15}, {54, 56}, {61, 80}, {90, 397}}},
        {"type1v2", PelluneGTnr, Ctx(false, 2), {{1, 15}, {54, 56}, {61, 80}, {90, 475}}},
        {"type2", TavikTarvoNr, Ctx(true), {{1, 15}, {61, 132}, {140, 319}}},
        {"type3", TavikQuelpNr, Ctx(true), {{1, 15}, {61, 132}, {140, 319}}},
        {"type3sub2", TavikQuelpNr, Ctx(true, 30, true), {{1, 15}, {61, 128}, {140, 319}}},
        {"type4old", TavikKestoNr, Ctx(false), {{1, 15}, {61, 80}, {140, 319}}},
        {"type5old", TavikCTDNr, Ctx(true, 7, false, true), {{1, 15}, {61, 132}, {140, 475}}},
        {"type5", TavikCTDNr, Ctx(true, 8), {{1, 15}, {61, 132}, {140, 731}}},
        {"type6", TavikGPSNr, Ctx(true), {{1, 15}, {61, 160}, {165, 171}, {194, 399}}},
        {"type11", TavikLogicPRNr, Ctx(true), {{1, 15}, {61, 132}, {140, 349}}},
        {"type16old", TavikMagneticNr, Ctx(true, 4, false, false, true), {{1, 15}, {61, 132}, {140, 575}}},
        {"type16", TavikMagneticNr, Ctx(true, 5), {{1, 15}, {61, 132}, {140, 831}}},
        {"type17", TavikGeoMagNr, Ctx(true), {{1, 15}, {61, 132}, {140, 1022}}},
        {"type18flat", TavikBirdNr, Ctx(false), {{1, 15}, {61, 132}, {140, 319}}},
        {"type19", TavikQuelpHRTNr, Ctx(true, 1, false, false, false, 512), {{1, 15}, {61, 128}, {140, 512}}},
        {"type21", PelluneCTDnr, Ctx(false), {{1, 15}, {61, 139}, {140, 1156}}},
        {"type24", ltRimolog, Ctx(false), {{1, 15}, {61, 80}, {90, 149}}},
        {"type26", PelluneESnr, Ctx(false), {{1, 15}, {54, 56}, {61, 80}, {90, 475}}},
        {"type28", PTHverixNr, Ctx(false), {{1, 15}, {66, 134}, {137, 142}, {321, 1024}}},
        {"type29", BrakkaTxNr, Ctx(false), {{1, 15}, {61, 143}, {161, 352}}},
        {"type37", TavikFennoNr, Ctx(true), {{1, 15}, {61, 143}, {161, 352}}},
        {"type44", TavikKestoAtHrtNr, Ctx(true, 1, false, false, false, 700), {{1, 15}, {61, 128}, {140, 700}}},
    };
    return cases;
}

// Both ends are inclusive: with {1, 15} and {54, 56}, address 15 is covered and 16 is not.
bool Covered(const std::vector<TAddressRange>& ranges, int address)
{
    for (const TAddressRange& r : ranges)
        if (address >= r.First && address <= r.Last)
            return true;
    return false;
}

}  // namespace

// With the check string in the last nine covered addresses, zeros in every
// other covered address and noise everywhere else, the image CRC is the
// XMODEM check value exactly when the ranges end where they should and
// leave out what they should (leading zeros do not change an XMODEM CRC).
// Touching the first or last address of any range must change it.
TEST(RidCrc, RangesByType)
{
    // Larger than the highest range end in the table, 1156, so noise follows the last range in
    // every case.
    constexpr int Size = 1200;
    for (const RangeCase& c : RangeCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RidCrcRanges(c.type, c.context), c.ranges);

        TRegisterImage image(Size);
        for (int a = 1; a <= Size; ++a)
            image[a] = Covered(c.ranges, a) ? 0 : static_cast<uint8_t>(0x5A + a);
        // The last range has room for the nine digits in every case; for an end of 149 they occupy
        // addresses 141 to 149.
        const int end = c.ranges.back().Last;
        image.SetBytes(end - 8, CheckString, 9);
        EXPECT_EQ(CalcRidCrc(image, c.type, c.context), 0x31C3);

        for (const TAddressRange& r : c.ranges) {
            for (int a : {r.First, r.Last}) {
                // A fresh copy each time keeps the change to a single bit, which a CRC with this
                // polynomial is certain to notice.
                TRegisterImage touched = image;
                touched[a] ^= 0x01;
                EXPECT_NE(CalcRidCrc(touched, c.type, c.context), 0x31C3) << "address " << a;
            }
        }
    }
}

TEST(RidCrc, Type28SkipsAddresses135And136)
{
    TRegisterImage image(1024);
    for (int a = 1; a <= 1024; ++a)
        image[a] = static_cast<uint8_t>(a * 7);
    const TRidCrcContext context;
    const uint16_t crc = CalcRidCrc(image, PTHverixNr, context);
    TRegisterImage changed = image;
    // These two addresses lie in the gap between the ranges {66, 134} and {137, 142}.
    changed[135] ^= 0xFF;
    changed[136] ^= 0xFF;
    EXPECT_EQ(CalcRidCrc(changed, PTHverixNr, context), crc);
    // Address 137 opens the next range, so the gap must end exactly here.
    changed[137] ^= 0xFF;
    EXPECT_NE(CalcRidCrc(changed, PTHverixNr, context), crc);
}

TEST(RidCrc, AddressesBeyondTheImageCountAsZero)
{
    TRegisterImage shortImage(100);
    for (int a = 1; a <= 100; ++a)
        shortImage[a] = static_cast<uint8_t>(a);
    TRegisterImage padded = shortImage;
    // The last range of this type runs from 90 to 149, so the short image lacks addresses 101 to
    // 149. The comparison needs Resize to keep the first 100 bytes and add zeros.
    padded.Resize(200);
    const TRidCrcContext context;
    EXPECT_EQ(CalcRidCrc(shortImage, PelluneRoderNr, context), CalcRidCrc(padded, PelluneRoderNr, context));
    EXPECT_EQ(CalcRidCrc(TRegisterImage(), PelluneRoderNr, context), 0);
}

TEST(RidCrc, NewRegisterLayoutStartValuesAndReset)
{
    for (int t = 0; t < LoggerTypeCount; ++t) {
        // Spelled out by type number, so a new logger type or a changed start value has to be
        // entered here too.
        const bool expected = (t >= 2 && t <= 20) || t == 22 || t == 23 || t == 25 || t == 29 ||
                              (t >= 32 && t <= 34) || (t >= 36 && t <= 38) || t == 40 || t == 41 ||
                              t == 43 || t == 44;
        EXPECT_EQ(NewRegisterLayout()[t], expected) << "type " << t;
    }
    EXPECT_TRUE(IsOldPelluneType(PelluneLCnr));
    EXPECT_FALSE(IsOldPelluneType(TavikTarvoNr));
    // Entry 0 starts as false, so seeing false again after the reset proves that the write was
    // undone.
    NewRegisterLayout()[0] = true;
    ResetGlobals("foundation");
    EXPECT_FALSE(NewRegisterLayout()[0]);
}

TEST(RidCrc, ContextOfTheCurrentRecorder)
{
    ResetGlobals("foundation");
    CurrentLogger().SetRecVersion(7);
    TavikCtdOldIndON() = true;
    // Only this entry is cleared. The Tarvo entry read further down is still true, which shows
    // that the flag is looked up by the type passed in.
    NewRegisterLayout()[TavikCTDNr] = false;
    const TRidCrcContext context = CurrentRidCrcContext(TavikCTDNr, true);
    EXPECT_EQ(context.RecVersion, 7);
    EXPECT_FALSE(context.NewRegisterLayout);
    EXPECT_TRUE(context.QuelpSubType2);
    EXPECT_TRUE(context.TavikCtdOldIndON);
    EXPECT_FALSE(context.TavikMagneticOldIndON);
    // The size comes from the current logger object, not from an argument.
    EXPECT_EQ(context.MaxIndSize, CurrentLogger().GetMaxIndSize());
    EXPECT_TRUE(CurrentRidCrcContext(TavikTarvoNr, false).NewRegisterLayout);
    ResetGlobals("foundation");
}

TEST(RidCrc, StoreImageWordLowByteFirst)
{
    TRegisterImage image(10);
    StoreImageWord(image, 0x31C3, 4);
    EXPECT_EQ(image[4], 0xC3);
    EXPECT_EQ(image[5], 0x31);
    EXPECT_EQ(image.Word(4), 0x31C3);
}

TEST(Bcd, Conversions)
{
    EXPECT_EQ(ByteToBcd(59), 0x59);
    EXPECT_EQ(ByteToBcd(7), 0x07);
    // Only the last two decimal digits are kept, so 2023 becomes 0x23 and 100 becomes 0x00.
    EXPECT_EQ(ByteToBcd(2023), 0x23);
    EXPECT_EQ(ByteToBcd(100), 0x00);
    EXPECT_EQ(BcdToByte(0x59), 59);
    EXPECT_EQ(BcdToByte(0x07), 7);
    for (int v = 0; v < 100; ++v)
        EXPECT_EQ(BcdToByte(ByteToBcd(static_cast<uint16_t>(v))), v);

    std::array<uint8_t, 5> bytes{};
    // The bytes are year, month, day, hour and minute. Seconds are cut off, not rounded:
    // 09:05:59.999 still gives minute 0x05.
    DateTimeToBcd(bytes, EncodeDateTime(2023, 7, 14, 9, 5, 59, 999));
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{0x23, 0x07, 0x14, 0x09, 0x05}));
    DateTimeToBcd(bytes, EncodeDateTime(1999, 12, 31, 23, 59, 0, 0));
    EXPECT_EQ(bytes, (std::array<uint8_t, 5>{0x99, 0x12, 0x31, 0x23, 0x59}));
}

TEST(TransmitRecord, Unpack)
{
    // Expected result of unpacking one record; an empty flags list means all six are false.
    struct Case {
        std::array<uint8_t, 6> bytes;
        uint8_t nibble;
        uint16_t v1, v2, v3;
        std::array<bool, 6> flags;
        const char* hex;
    };
    // Value1 has 14 bits. Value2 and Value3 hold 11 bits shifted left by one, so they are even and
    // reach at most 0x0FFE. In the first row b1 bits 0..6 and b2 bits 0..3 fill Value1 bits 3..13,
    // giving 0x3FF8, and b0 bit 7 is Flag0.
    const Case cases[] = {
        {{0x80, 0x7F, 0x0F, 0x00, 0x00, 0x00}, 0, 0x3FF8, 0, 0, {true, false, false, false, false, false},
         "0000000F7F80"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x0F, 0x3FFF, 0x0FFE, 0x0FFE, {true, true, true, true, true, true},
         "FFFFFFFFFFFF"},
        // Value1 low bits from b0 bits 4..6, Value2 low bits from b2 bits 4..6.
        {{0x7A, 0x00, 0x70, 0x00, 0x00, 0x00}, 0x0A, 0x0007, 0x000E, 0, {}, "00000070007A"},
        // Value2 bit 10 from b4 bit 0, Value3 from b4 bits 1..6 and b5 bits 0..4.
        {{0x00, 0x00, 0x00, 0x00, 0x01, 0x00}, 0, 0, 0x0800, 0, {}, "000100000000"},
        {{0x00, 0x00, 0x00, 0x00, 0x7E, 0x1F}, 0, 0, 0, 0x0FFE, {}, "1F7E00000000"},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x20}, 0, 0, 0, 0, {false, false, false, false, false, true},
         "200000000000"},
    };
    for (const Case& c : cases) {
        TTransmitRecord r;
        UnpackTransmitRecord(r, c.bytes);
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(r.Nibble, c.nibble);
        EXPECT_EQ(r.Value1, c.v1);
        EXPECT_EQ(r.Value2, c.v2);
        EXPECT_EQ(r.Value3, c.v3);
        EXPECT_EQ((std::array<bool, 6>{r.Flag0, r.Flag1, r.Flag2, r.Flag3, r.Flag4, r.Flag5}), c.flags);
        EXPECT_EQ(r.Raw, c.bytes);
        // The hex text runs from the last byte to the first, so 0x80 in byte 0 appears at the end.
        EXPECT_EQ(TransmitRecordToHex(r), QString::fromLatin1(c.hex));
        EXPECT_EQ(UnpackTransmitRecord(c.bytes.data()).Value1, c.v1);
    }
}

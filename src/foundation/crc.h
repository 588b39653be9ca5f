#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/logger_type.h"

class TRegisterImage;

// The two CRC-16s that protect recorder data: the block CRC over link
// packets and program blocks, and the image CRC over fixed address ranges
// of a register image, stored in the image at the type's CRCA address.

// CRC-16/UMTS (polynomial 0x8005, initial 0, no reflection, no final XOR)
// of count bytes. The link only checks blocks of two bytes or more; shorter
// counts still give the CRC-16/UMTS of those bytes.
uint16_t CalcCrc16Block(const uint8_t* data, uint16_t count);

// CalcCrc16Block of count bytes from buffer[start]. Throws std::out_of_range
// when the bytes do not lie inside buffer.
uint16_t CalcCrc16(std::span<const uint8_t> buffer, uint16_t count, int start);
// The same over image addresses address..address + count - 1.
uint16_t CalcCrc16(const TRegisterImage& image, uint16_t count, int address);

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final XOR)
// of count bytes, continuing from crc.
uint16_t CalcCrc16Xmodem(const uint8_t* data, size_t count, uint16_t crc = 0);

// What the image CRC's address ranges depend on besides the type: the
// current recorder's firmware version, register layout and identity flags.
struct TRidCrcContext {
    uint8_t RecVersion = 0;
    bool NewRegisterLayout = false;      // NewRegisterLayout[type]
    bool QuelpSubType2 = false;
    bool TavikCtdOldIndON = false;
    bool TavikMagneticOldIndON = false;
    int MaxIndSize = 0;                  // TCurrentLogger.GetMaxIndSize
};

// Inclusive image address range.
struct TAddressRange {
    int First;
    int Last;
    bool operator==(const TAddressRange&) const = default;
};

// The types with the older stationary register map (0, 1, 26, 31).
bool IsOldPelluneType(TLoggerType type);

// Start value of a type's NewRegisterLayout flag; connect-and-identify
// updates the entries of types 0, 2, 4 and 5 from the firmware version.
bool DefaultNewRegisterLayout(TLoggerType type);

// Per-type NewRegisterLayout flags, read by the image CRC. A foundation
// global: reset restores DefaultNewRegisterLayout for every type.
std::array<bool, LoggerTypeCount>& NewRegisterLayout();

// The address ranges the image CRC runs over, in order. type is a
// TLoggerType ordinal; values above 44 use the default ranges.
std::vector<TAddressRange> RidCrcRanges(int type, const TRidCrcContext& context);

// The context of CurrentLogger for an image of type: its firmware version
// and image size, the type's NewRegisterLayout flag and the older-layout
// flags. QuelpSubType2 is an identity flag of the link, so the caller passes it.
TRidCrcContext CurrentRidCrcContext(TLoggerType type, bool quelpSubType2);

// The image CRC of a register image. Addresses of the ranges that lie beyond
// the image count as zero bytes, as in an image sized larger than the file.
uint16_t CalcRidCrc(const TRegisterImage& image, TLoggerType type, const TRidCrcContext& context);

// image[index] := low byte of value, image[index + 1] := high byte.
void StoreImageWord(TRegisterImage& image, uint16_t value, uint16_t index);

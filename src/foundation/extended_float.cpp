#include "foundation/extended_float.h"

#include "foundation/register_image.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int ExtBias = 16383;
constexpr int DblBias = 1023;
constexpr uint64_t IntegerBit = uint64_t(1) << 63;

void Store(uint8_t* dest, bool negative, uint16_t exponent, uint64_t significand)
{
    for (int i = 0; i < 8; ++i)
        dest[i] = static_cast<uint8_t>(significand >> (8 * i));
    const uint16_t top = static_cast<uint16_t>((negative ? 0x8000 : 0) | (exponent & 0x7FFF));
    dest[8] = static_cast<uint8_t>(top & 0xFF);
    dest[9] = static_cast<uint8_t>(top >> 8);
}

// The fields of the 10 bytes at src.
void Load(const uint8_t* src, uint64_t& significand, bool& negative, int& exponent)
{
    significand = 0;
    for (int i = 7; i >= 0; --i)
        significand = (significand << 8) | src[i];
    const uint16_t top = static_cast<uint16_t>(src[8] | (src[9] << 8));
    negative = (top & 0x8000) != 0;
    exponent = top & 0x7FFF;
}

double FromBits(uint64_t bits)
{
    return std::bit_cast<double>(bits);
}

}  // namespace

void EncodeExtended(double value, uint8_t* dest)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & ((uint64_t(1) << 52) - 1);

    if (exponent == 0x7FF) {
        if (fraction == 0)
            Store(dest, negative, 0x7FFF, IntegerBit);
        else  // quiet NaN, payload kept in the top fraction bits
            Store(dest, negative, 0x7FFF, IntegerBit | (uint64_t(1) << 62) | (fraction << 11));
        return;
    }
    if (exponent == 0) {
        if (fraction == 0) {
            Store(dest, negative, 0, 0);
            return;
        }
        // A double denormal is a normal number in the wider format.
        const int top = 63 - std::countl_zero(fraction);  // highest set bit, 0..51
        const int unbiased = top - 1074;
        Store(dest, negative, static_cast<uint16_t>(unbiased + ExtBias), fraction << (63 - top));
        return;
    }
    Store(dest, negative, static_cast<uint16_t>(exponent - DblBias + ExtBias),
          IntegerBit | (fraction << 11));
}

TExtendedBytes EncodeExtended(double value)
{
    TExtendedBytes bytes{};
    EncodeExtended(value, bytes.data());
    return bytes;
}

double DecodeExtended(const uint8_t* src)
{
    uint64_t significand = 0;
    bool negative = false;
    int exponent = 0;
    Load(src, significand, negative, exponent);
    const uint64_t sign = negative ? (uint64_t(1) << 63) : 0;

    if (exponent == 0x7FFF) {
        if (significand == IntegerBit)
            return FromBits(sign | (uint64_t(0x7FF) << 52));
        return negative ? -std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::quiet_NaN();
    }
    if (significand == 0)
        return FromBits(sign);  // zero (or an unnormal zero, which is still zero)
    if (exponent != 0 && (significand & IntegerBit) == 0)
        return std::numeric_limits<double>::quiet_NaN();

    // value = significand * 2^(e - 63), e the unbiased exponent of the integer
    // bit; denormals (and pseudo-denormals) of the format use exponent 1.
    int e = (exponent == 0 ? 1 : exponent) - ExtBias;
    const int lead = std::countl_zero(significand);
    significand <<= lead;
    e -= lead;

    if (e > DblBias)
        return FromBits(sign | (uint64_t(0x7FF) << 52));

    // Keep 53 bits for a normal result, fewer for a denormal one, rounding
    // the dropped bits to nearest, ties to even.
    const int shift = e >= -1022 ? 11 : 11 + (-1022 - e);
    if (shift > 64)
        return FromBits(sign);
    uint64_t kept = shift == 64 ? 0 : significand >> shift;
    const uint64_t dropped = shift == 64 ? significand : significand & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    if (dropped > half || (dropped == half && (kept & 1)))
        ++kept;

    if (e < -1022)  // denormal; a carry into bit 52 yields the least normal, as it should
        return FromBits(sign | kept);

    if (kept == (uint64_t(1) << 53)) {  // rounding carried into a new bit
        kept >>= 1;
        ++e;
        if (e > DblBias)
            return FromBits(sign | (uint64_t(0x7FF) << 52));
    }
    return FromBits(sign | (uint64_t(e + DblBias) << 52) | (kept & ((uint64_t(1) << 52) - 1)));
}

double DecodeExtended(const TExtendedBytes& bytes)
{
    return DecodeExtended(bytes.data());
}

void EncodeExtendedLong(long double value, uint8_t* dest)
{
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        Store(dest, negative, 0x7FFF, IntegerBit | (uint64_t(1) << 62));
        return;
    }
    if (std::isinf(value)) {
        Store(dest, negative, 0x7FFF, IntegerBit);
        return;
    }
    if (value == 0) {
        Store(dest, negative, 0, 0);
        return;
    }
    // |value| = m * 2^e with m in [0.5, 1): the 64-bit significand is m * 2^64
    // (exact where long double has 64 significand bits), its integer bit at
    // unbiased exponent e - 1.
    int e = 0;
    const long double m = std::frexp(std::fabs(value), &e);
    long double scaled = std::nearbyint(std::ldexp(m, 64));
    if (scaled >= std::ldexp(1.0L, 64)) {  // rounding carried into a new bit
        scaled = std::ldexp(1.0L, 63);
        ++e;
    }
    uint64_t significand = static_cast<uint64_t>(scaled);
    int biased = e - 1 + ExtBias;
    if (biased >= 0x7FFF) {
        Store(dest, negative, 0x7FFF, IntegerBit);
        return;
    }
    if (biased <= 0) {  // denormal of the format: exponent field 0 stands for 1
        const int shift = 1 - biased;
        significand = shift >= 64 ? 0 : significand >> shift;
        biased = 0;
    }
    Store(dest, negative, static_cast<uint16_t>(biased), significand);
}

TExtendedBytes EncodeExtendedLong(long double value)
{
    TExtendedBytes bytes{};
    EncodeExtendedLong(value, bytes.data());
    return bytes;
}

long double DecodeExtendedLong(const uint8_t* src)
{
    uint64_t significand = 0;
    bool negative = false;
    int exponent = 0;
    Load(src, significand, negative, exponent);
    if (exponent == 0x7FFF) {
        if (significand == IntegerBit)
            return negative ? -std::numeric_limits<long double>::infinity()
                            : std::numeric_limits<long double>::infinity();
        return negative ? -std::numeric_limits<long double>::quiet_NaN()
                        : std::numeric_limits<long double>::quiet_NaN();
    }
    if (significand == 0)
        return negative ? -0.0L : 0.0L;
    if (exponent != 0 && (significand & IntegerBit) == 0)
        return std::numeric_limits<long double>::quiet_NaN();
    // significand * 2^(e - 63); denormals use exponent 1.
    const int e = (exponent == 0 ? 1 : exponent) - ExtBias;
    const long double magnitude = std::ldexp(static_cast<long double>(significand), e - 63);
    return negative ? -magnitude : magnitude;
}

double ReadImageExtended(const TRegisterImage& image, int address)
{
    uint8_t bytes[ExtendedSize];
    const QByteArray raw = image.Bytes(address, ExtendedSize);
    std::memcpy(bytes, raw.constData(), ExtendedSize);
    return DecodeExtended(bytes);
}

void WriteImageExtended(TRegisterImage& image, int address, double value)
{
    const TExtendedBytes bytes = EncodeExtended(value);
    image.SetBytes(address, bytes.data(), ExtendedSize);
}

#pragma once
#include <array>
#include <cstdint>

class TRegisterImage;

// The 10-byte extended-precision float of the x87 FPU, as stored in register
// images and calibration files: 64-bit significand with an explicit integer
// bit (bytes 0..7, little-endian), then sign and 15-bit exponent biased by
// 16383 (bytes 8..9). Encoded and decoded bit by bit so the result does not
// depend on the host's long double.
constexpr int ExtendedSize = 10;
using TExtendedBytes = std::array<uint8_t, ExtendedSize>;

// Exact for every double (the format is wider). NaN becomes the quiet NaN
// pattern with the sign and the top payload bits kept.
TExtendedBytes EncodeExtended(double value);
void EncodeExtended(double value, uint8_t* dest);

// Rounds to the nearest double (ties to even); values beyond the double
// range become +-infinity or +-0. With exponent 0x7FFF the pattern decodes as
// +-infinity when the significand is exactly the integer bit and as NaN
// otherwise, so readers can reject it with std::isfinite. Unnormals (exponent
// non-zero, integer bit clear), which the FPU refuses as invalid operands,
// decode as NaN too.
double DecodeExtended(const uint8_t* src);
double DecodeExtended(const TExtendedBytes& bytes);

// The same with long double, for the calibration tools that compute in the
// format's own precision: bit-exact both ways where long double is the x87
// format (x86-64 with GCC); elsewhere rounded to the nearest long double.
// Unnormals and the patterns with exponent 0x7FFF decode as DecodeExtended
// does (NaN, or +-infinity).
TExtendedBytes EncodeExtendedLong(long double value);
void EncodeExtendedLong(long double value, uint8_t* dest);
long double DecodeExtendedLong(const uint8_t* src);

// The extended float at image addresses address..address + 9.
double ReadImageExtended(const TRegisterImage& image, int address);
void WriteImageExtended(TRegisterImage& image, int address, double value);

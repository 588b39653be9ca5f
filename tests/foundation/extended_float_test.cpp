#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/extended_float.h"
#include "foundation/register_image.h"

namespace {

TExtendedBytes Ext(std::initializer_list<int> bytes)
{
    TExtendedBytes out{};
    int i = 0;
    for (int b : bytes)
        out[i++] = static_cast<uint8_t>(b);
    return out;
}

}  // namespace

TEST(ExtendedFloat, KnownPatterns)
{
    struct Case {
        double value;
        TExtendedBytes bytes;
    };
    const Case cases[] = {
        {1.0, Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})},
        {-5.0, Ext({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x01, 0xC0})},       // -1.25 * 2^2
        {std::ldexp(1.0, -6), Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xF9, 0x3F})},
        {0.0, Ext({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {-0.0, Ext({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        {0.1, Ext({0x00, 0xD0, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F})},
        // Smallest double denormal, 2^-1074: a normal number here (exponent 16383 - 1074).
        {std::numeric_limits<double>::denorm_min(), Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xCD, 0x3B})},
        {std::numeric_limits<double>::infinity(), Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F})},
        {-std::numeric_limits<double>::infinity(), Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(EncodeExtended(c.value), c.bytes);
        const double back = DecodeExtended(c.bytes);
        EXPECT_EQ(back, c.value);
        EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    }
}

TEST(ExtendedFloat, RoundTrips)
{
    const double values[] = {1.0,    -5.0,     std::ldexp(1.0, -6), 1e50,  -1e-300, 0.0,
                             3.14159265358979, 123456.789, std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(), std::ldexp(3.0, -1070)};
    for (double v : values)
        EXPECT_EQ(DecodeExtended(EncodeExtended(v)), v) << v;
}

TEST(ExtendedFloat, NanAndInfinityPatternsDecodeAsNonFinite)
{
    // Quiet NaN, pseudo-infinity (integer bit clear), an unnormal (exponent
    // set, integer bit clear): all rejected as NaN.
    EXPECT_TRUE(std::isnan(DecodeExtended(Ext({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x7F}))));
    EXPECT_TRUE(std::isnan(DecodeExtended(Ext({0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0x7F}))));
    EXPECT_TRUE(std::isnan(DecodeExtended(Ext({1, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}))));
    EXPECT_TRUE(std::isnan(DecodeExtended(Ext({0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F}))));
    EXPECT_TRUE(std::isinf(DecodeExtended(Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x7F}))));
    EXPECT_TRUE(std::isnan(DecodeExtended(EncodeExtended(std::numeric_limits<double>::quiet_NaN()))));
}

TEST(ExtendedFloat, DecodeRoundsToNearestEven)
{
    // 1 + 2^-53: exactly half an ulp above 1.0, ties to the even 1.0.
    EXPECT_EQ(DecodeExtended(Ext({0x00, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})), 1.0);
    // 1 + 2^-52 + 2^-53: half an ulp above an odd significand, rounds up.
    EXPECT_EQ(DecodeExtended(Ext({0x00, 0x0C, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})), 1.0 + std::ldexp(1.0, -51));
    // Just above the half: rounds up.
    EXPECT_EQ(DecodeExtended(Ext({0x01, 0x04, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F})), 1.0 + std::ldexp(1.0, -52));
    // All significand bits set rounds up to the next power of two.
    EXPECT_EQ(DecodeExtended(Ext({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x3F})), 2.0);
}

TEST(ExtendedFloat, BeyondDoubleRange)
{
    // 2^1024 overflows, 2^-1076 underflows to zero, 2^-1075 * 1.5 rounds to
    // the smallest denormal, an extended denormal is far below double range.
    EXPECT_TRUE(std::isinf(DecodeExtended(Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x43}))));
    EXPECT_EQ(DecodeExtended(Ext({0, 0, 0, 0, 0, 0, 0, 0x80, 0xCB, 0x3B})), 0.0);
    EXPECT_EQ(DecodeExtended(Ext({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xCC, 0x3B})),
              std::numeric_limits<double>::denorm_min());
    const double tiny = DecodeExtended(Ext({0, 0, 0, 0, 0, 0, 0, 0x40, 0x00, 0x80}));
    EXPECT_EQ(tiny, 0.0);
    EXPECT_TRUE(std::signbit(tiny));
}

TEST(ExtendedFloat, ImageHelpers)
{
    TRegisterImage image(20);
    WriteImageExtended(image, 11, 1.0);
    EXPECT_EQ(image[18], 0x80);
    EXPECT_EQ(image[19], 0xFF);
    EXPECT_EQ(image[20], 0x3F);
    EXPECT_EQ(ReadImageExtended(image, 11), 1.0);
    EXPECT_THROW(ReadImageExtended(image, 12), std::out_of_range);
}

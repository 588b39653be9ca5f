/*
 * Exercises coefficient sets that are read as four-byte floats from a register image. A test
 * places its floats with ImageWith, which calls PutFloat for each one, then builds a set from the
 * same image, address and count. The set is asked for single coefficients, for a polynomial in
 * plain or power-of-ten form, and for a correction towards a reference temperature. Unreadable
 * coefficients and overflowing results are expected to come back as 0, not as an exception.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "conversion/calibration_sets.h"
#include "foundation/register_image.h"

namespace {

// Shifting the bit pattern stores the low byte first whatever the host's byte order: 1.0f,
// 0x3F800000, becomes 00 00 80 3F.
void PutFloat(TRegisterImage& image, int address, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        image[address + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Value i starts at address + 4 i, so three values from address 9 occupy bytes 9 to 20. The caller
// picks a size that holds them all.
TRegisterImage ImageWith(int address, const std::vector<float>& values, int size = 64)
{
    TRegisterImage image(size);
    for (size_t i = 0; i < values.size(); ++i)
        PutFloat(image, address + 4 * static_cast<int>(i), values[i]);
    return image;
}

}  // namespace

TEST(CalibrationSetsTest, ReadsFloatsFromTheImageAddress)
{
    // Address 9 is no multiple of four, so the set cannot rely on aligned floats.
    const TRegisterImage image = ImageWith(9, {20.0f, 0.5f, -0.25f});
    TConstantsSingle set(image, 9, 3);
    EXPECT_TRUE(set.IsOK());
    EXPECT_EQ(set.Count(), 3);
    EXPECT_DOUBLE_EQ(set.Constant(0), 20.0);
    EXPECT_DOUBLE_EQ(set.Constant(1), 0.5);
    EXPECT_DOUBLE_EQ(set.Constant(2), -0.25);
    EXPECT_DOUBLE_EQ(set.Constant(3), 0.0);   // outside the set
    EXPECT_DOUBLE_EQ(set.Constant(-1), 0.0);

    // The first coefficient is the reference until one is set.
    EXPECT_DOUBLE_EQ(set.TReference(), 20.0);
    set.SetTReference(12.5);
    EXPECT_DOUBLE_EQ(set.TReference(), 12.5);
}

TEST(CalibrationSetsTest, BadCoefficientsReadAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float second;
        bool ok;
    };
    // Only the NaN clears IsOK. An infinity also reads as 0 but leaves the set OK, and the
    // neighbours at index 0 and 2 keep their values in each case.
    const Case cases[] = {
        {"not a number", nan, false},
        {"infinite", inf, true},
        {"negative infinite", -inf, true},
        {"zero", 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRegisterImage image = ImageWith(1, {1.5f, c.second, 3.0f});
        TConstantsSingle set(image, 1, 3);
        EXPECT_EQ(set.IsOK(), c.ok);
        EXPECT_DOUBLE_EQ(set.Constant(0), 1.5);
        EXPECT_DOUBLE_EQ(set.Constant(1), 0.0);
        EXPECT_DOUBLE_EQ(set.Constant(2), 3.0);
    }

    // Floats beyond the end of the image are unreadable, never padded.
    const TRegisterImage shortImage = ImageWith(1, {1.0f, 2.0f}, 10);
    // The second float ends at byte 8; the third would need bytes 9 to 12 of an image of 10.
    TConstantsSingle cut(shortImage, 1, 3);
    EXPECT_FALSE(cut.IsOK());
    EXPECT_DOUBLE_EQ(cut.Constant(1), 2.0);
    EXPECT_DOUBLE_EQ(cut.Constant(2), 0.0);
}

TEST(CalibrationSetsTest, ConvertEvaluatesThePolynomial)
{
    struct Case {
        const char* name;
        std::vector<float> constants;
        double x;
        double plain;
        double logarithmic;
    };
    // The logarithmic form is ten to the power of the plain result: the quadratic at 2 gives 1 + 4
    // + 12 = 17, hence 1e17.
    const Case cases[] = {
        {"empty", {}, 7.0, 0.0, 1.0},
        {"one coefficient", {4.0f}, 123.0, 4.0, 10000.0},
        {"quadratic", {1.0f, 2.0f, 3.0f}, 2.0, 1 + 4 + 12, 1e17},
        {"linear at zero", {2.0f, 0.0f}, 5.0, 2.0, 100.0},
        {"negative x", {0.0f, 1.0f, 1.0f}, -3.0, -3 + 9, 1e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TRegisterImage image = ImageWith(1, c.constants);
        TConstantsSingle plain(image, 1, static_cast<int>(c.constants.size()));
        TConstantsSingleLogarithm logarithmic(image, 1, static_cast<int>(c.constants.size()));
        EXPECT_DOUBLE_EQ(plain.Convert(c.x), c.plain);
        if (c.constants.empty())
            continue;
        // The expected values run from 100 to 1e17, so the ratio is compared; one absolute
        // tolerance could not suit them all.
        EXPECT_NEAR(logarithmic.Convert(c.x) / c.logarithmic, 1.0, 1e-12);
    }

    // A result beyond the double range is a fault: 0.
    const TRegisterImage huge = ImageWith(1, {0.0f, 1e30f, 1e30f});
    // Here the polynomial itself overflows, since 1e30 times 1e300 is already too large. At x = 1
    // below it is a finite 2e30, and only the power of ten overflows.
    EXPECT_DOUBLE_EQ(TConstantsSingle(huge, 1, 3).Convert(1e300), 0.0);
    EXPECT_DOUBLE_EQ(TConstantsSingleLogarithm(huge, 1, 3).Convert(1.0), 0.0);
}

TEST(CalibrationSetsTest, GetHCAndTemperatureCorrection)
{
    const TRegisterImage image = ImageWith(5, {20.0f, 0.5f, 0.01f, 0.0f, 0.0f, 1e-3f});
    TConstantsSingle set(image, 5, 6);
    const THC hc = set.GetHC();
    EXPECT_DOUBLE_EQ(hc[0], 20.0);
    EXPECT_DOUBLE_EQ(hc[1], 0.5);
    // 0.01f widened to double is not the double 0.01, so the expected value has to pass through
    // float as well.
    EXPECT_DOUBLE_EQ(hc[2], static_cast<double>(0.01f));
    EXPECT_DOUBLE_EQ(hc[5], static_cast<double>(1e-3f));
    for (size_t i = 6; i < hc.size(); ++i)
        EXPECT_EQ(hc[i], 0.0) << i;

    // A bin measured at 10 degrees moved to the 20-degree reference:
    // 1000 + 0.5 (20 - 10) + 0.01 (400 - 100) + 0.001 (20^5 - 10^5).
    const double c2 = 0.01f, c5 = 1e-3f;
    // The terms add up to about 1000 + 5 + 3 + 3100 = 4108. Coefficients 3 and 4 are zero and
    // contribute nothing.
    const double expected = 1000 + 0.5 * 10 + c2 * 300 + c5 * (3200000.0 - 100000.0);
    EXPECT_NEAR(set.ConvertTCorrect(1000, 10), expected, 1e-9);
    EXPECT_DOUBLE_EQ(set.ConvertTCorrect(1000, 20), 1000.0);  // at the reference: unchanged

    // With the reference moved to 10, the bin that was shifted by 3108 above stays as it is, so
    // the set reference replaces coefficient 0.
    set.SetTReference(10);
    EXPECT_DOUBLE_EQ(set.ConvertTCorrect(1000, 10), 1000.0);
}

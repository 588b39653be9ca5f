// Least-squares polynomials and the Gauss-Jordan elimination under them,
// and the 10-byte extended values their coefficients are kept in.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "aftertest/curve_fit.h"
#include "foundation/extended_float.h"

namespace {

long double Poly(const TExtendeds& c, long double x)
{
    long double y = 0, p = 1;
    for (long double ci : c) {
        y += ci * p;
        p *= x;
    }
    return y;
}

std::string Message(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EMathError& e) {
        return e.Message().toStdString();
    }
    return "no error";
}

}  // namespace

// Points on a polynomial of the fitted degree give its coefficients back
// and r = 1; two points and two terms give the line through them.
TEST(PolyFitTest, KnownPolynomialsComeBack)
{
    struct Case {
        TExtendeds coefs;
        long double from, to;
        int points;
        long double tolerance;  // relative, per coefficient
    } cases[] = {
        {{1.5L, -2.0L}, 3, 7, 2, 1e-15L},
        {{-3.25L, 0.5L, 0.125L, -0.01L, 0.002L, -0.0001L}, -2, 3, 12, 1e-12L},               // degree 5
        {{2.0L, -1.0L, 0.5L, 0.25L, -0.125L, 0.0625L, -0.03125L, 0.015625L}, -1.5L, 2, 20, 1e-10L},  // degree 7
    };
    for (const Case& c : cases) {
        TExtendeds x, y;
        for (int k = 0; k < c.points; ++k) {
            const long double xk = c.from + (c.to - c.from) * k / (c.points - 1);
            x.push_back(xk);
            y.push_back(Poly(c.coefs, xk));
        }
        TExtendeds fit;
        long double r = 0;
        PolyFit(x, y, static_cast<int>(c.coefs.size()), c.points, fit, r);
        ASSERT_EQ(fit.size(), c.coefs.size());
        for (size_t i = 0; i < c.coefs.size(); ++i)
            EXPECT_NEAR(static_cast<double>(fit[i]), static_cast<double>(c.coefs[i]),
                        static_cast<double>(c.tolerance * std::max(1.0L, std::fabs(c.coefs[i]))))
                << c.coefs.size() << " terms, c" << i;
        EXPECT_NEAR(static_cast<double>(r), 1.0, 1e-9);
    }
}

// A straight-line fit of scattered points, worked out by hand:
// x 0 1 2 3, y 1 3 2 5: slope 1.1, intercept 1.1, SSE 2.7, SST 8.75.
TEST(PolyFitTest, CorrelationOfAScatteredLine)
{
    TExtendeds c(12, 7.0L);  // places beyond the fit keep their values
    long double r = 0;
    PolyFit({0, 1, 2, 3}, {1, 3, 2, 5}, 2, 4, c, r);
    EXPECT_NEAR(static_cast<double>(c[0]), 1.1, 1e-15);
    EXPECT_NEAR(static_cast<double>(c[1]), 1.1, 1e-15);
    EXPECT_NEAR(static_cast<double>(r), std::sqrt(1 - 2.7 / 8.75), 1e-15);
    for (size_t i = 2; i < 12; ++i)
        EXPECT_EQ(c[i], 7.0L);

    // All y equal: SST 0, q 0, r 1.
    PolyFit({0, 1, 2}, {4, 4, 4}, 1, 3, c, r);
    EXPECT_EQ(c[0], 4.0L);
    EXPECT_EQ(r, 1.0L);
}

TEST(PolyFitTest, FailuresAndTheirMessages)
{
    TExtendeds c;
    long double r = 0;
    struct Case {
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {[&] { PolyFit({1}, {1}, 0, 1, c, r); }, "PolyFit called with less than one term"},
        {[&] { PolyFit({1}, {1}, 2, 1, c, r); }, "PolyFit called with less than two points"},
        // Every x 0: only the constant term is fixed.
        {[&] { PolyFit({0, 0, 0}, {1, 2, 3}, 2, 3, c, r); }, "Error in GaussJordan: matrix is singular"},
        {[&] {
             TExtendedMatrix a{{1, 2, 3}, {4, 5, 6}, {0, 0, 0}};
             TExtendeds x;
             bool error = false;
             GaussJordan(a, {1, 2, 3}, x, 3, error);
         },
         "Error in GaussJordan: matrix is singular"},
        {[&] {
             TExtendedMatrix a{{0, 0}, {0, 0}};
             TExtendeds x;
             bool error = false;
             GaussJordan(a, {1, 2}, x, 2, error);
         },
         "Error in GaussJordan2: matrix is singular"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Message(k.run), k.message);
}

// [[0, 1], [1, 0]]: the first of two equal magnitudes (row 0, column 1) is
// the first pivot; the solution is (b1, b0) and A becomes its own inverse.
TEST(GaussJordanTest, PermutationAndInverse)
{
    TExtendedMatrix a{{0, 1}, {1, 0}};
    TExtendeds x(4, 9.0L);
    bool error = true;
    GaussJordan(a, {5, 7}, x, 2, error);
    EXPECT_FALSE(error);
    EXPECT_EQ(x[0], 7.0L);
    EXPECT_EQ(x[1], 5.0L);
    EXPECT_EQ(x[2], 9.0L);  // beyond n: kept
    EXPECT_EQ(a, (TExtendedMatrix{{0, 1}, {1, 0}}));

    // A general 3 x 3 system, solution and inverse checked by hand:
    // [[2,1,1],[1,3,2],[1,0,0]] x = [4,5,6] has x = (6, 15, -23).
    TExtendedMatrix m{{2, 1, 1}, {1, 3, 2}, {1, 0, 0}};
    GaussJordan(m, {4, 5, 6}, x, 3, error);
    EXPECT_NEAR(static_cast<double>(x[0]), 6, 1e-15);
    EXPECT_NEAR(static_cast<double>(x[1]), 15, 1e-14);
    EXPECT_NEAR(static_cast<double>(x[2]), -23, 1e-14);
    const TExtendedMatrix inverse{{0, 0, 1}, {-2, 1, 3}, {3, -1, -5}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(static_cast<double>(m[i][j]), static_cast<double>(inverse[i][j]), 1e-15) << i << j;
}

// The coefficient files hold the values in full extended precision: what is
// read is written back bit for bit, and matches the machine's own format.
TEST(ExtendedLongCodecTest, BitExactBothWays)
{
    std::mt19937_64 rng(46);
    int checked = 0;
    for (int i = 0; i < 2000; ++i) {
        uint8_t bytes[10];
        const uint64_t sig = rng() | (uint64_t(1) << 63);  // normal: integer bit set
        const uint16_t top = static_cast<uint16_t>((rng() & 0x8000) | (1 + rng() % 0x7FFE));
        std::memcpy(bytes, &sig, 8);
        bytes[8] = static_cast<uint8_t>(top);
        bytes[9] = static_cast<uint8_t>(top >> 8);
        const long double v = DecodeExtendedLong(bytes);
        const TExtendedBytes back = EncodeExtendedLong(v);
        ASSERT_EQ(std::memcmp(back.data(), bytes, 10), 0) << i;
        if constexpr (sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64) {
            long double native = 0;
            std::memcpy(&native, bytes, 10);
            ASSERT_EQ(native, v);
            ++checked;
        }
    }
    // Denormals, zeros, infinities; doubles agree with the double codec.
    const long double special[] = {0.0L, -0.0L, std::numeric_limits<long double>::denorm_min(),
                                   -std::numeric_limits<long double>::min() / 8, 1.5L, -0.1L,
                                   std::numeric_limits<long double>::infinity()};
    for (long double v : special) {
        const TExtendedBytes b = EncodeExtendedLong(v);
        const long double back = DecodeExtendedLong(b.data());
        EXPECT_TRUE(back == v && std::signbit(back) == std::signbit(v)) << static_cast<double>(v);
    }
    EXPECT_EQ(EncodeExtendedLong(1.5L), EncodeExtended(1.5));
    EXPECT_EQ(EncodeExtendedLong(-0.1), EncodeExtended(-0.1));
    EXPECT_TRUE(std::isnan(DecodeExtendedLong(EncodeExtendedLong(std::nanl("")).data())));
    EXPECT_GT(checked, 0);
}

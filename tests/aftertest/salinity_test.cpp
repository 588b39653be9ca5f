// Practical salinity and its inverse at zero pressure.
#include <gtest/gtest.h>

#include <cmath>

#include "aftertest/salinity.h"

// Values worked out by hand from the published coefficients: the a's sum to
// 35.0000 and the b's to 0; f(15) = 0; rT(15) = 1 to within 1e-8.
TEST(SalinityTest, ReferencePoints)
{
    struct Case {
        long double reading, t, salinity, tolerance;
    } cases[] = {
        {2.0L, 15, 35.0L, 1e-3L},  // ratio 1 at 15 °C
        {0.0L, 15, 0.008L, 1e-12L},  // a0
        {20.0L, 15, 100.0L, 0},      // cut to 100
        {2.0L, 25, 35.0L, 1e-3L},    // ratio 1: the b's add nothing
    };
    for (const Case& c : cases)
        EXPECT_NEAR(static_cast<double>(SalinityFromRatio(c.reading, c.t)), static_cast<double>(c.salinity),
                    static_cast<double>(c.tolerance))
            << static_cast<double>(c.reading) << " at " << static_cast<double>(c.t);

    for (long double t : {0.0L, 10.0L, 25.0L}) {
        const long double rt = 0.6766097L + 0.0200564L * t + 1.104259e-4L * t * t - 6.9698e-7L * t * t * t
            + 1.0031e-9L * t * t * t * t;
        EXPECT_NEAR(static_cast<double>(PracticalSalinity(true, rt, t, 15)), 35.0, 1e-12);
    }
}

TEST(SalinityTest, ConductivityFromSalinityInverts)
{
    EXPECT_NEAR(static_cast<double>(ConductivityFromSalinity(35, 15, 15)), 42.914, 1e-6);
    EXPECT_NEAR(static_cast<double>(ConductivityFromSalinity(35, 25, 15)), 53.065, 1e-3);
    // Back and forth: the salinity of the ratio found is the one asked for.
    for (long double s : {2.0L, 12.5L, 30.0L, 40.0L})
        for (long double t : {2.0L, 15.0L, 28.0L}) {
            const long double c = ConductivityFromSalinity(s, t, 15);
            EXPECT_NEAR(static_cast<double>(PracticalSalinity(true, c / StandardSeawaterConductivity, t, 15)),
                        static_cast<double>(s), 1e-7);
        }
    TExtendeds out{1, 2, 3};
    ConvertReferenceConductivities({}, out, 20, 15);
    EXPECT_TRUE(out.empty());
    ConvertReferenceConductivities({2.0L}, out, 15, 15);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(static_cast<double>(out[0]), 42.914, 1e-3);
}

// Outside the formulas' domain nothing comes back that a constants file
// could store as NaN.
TEST(SalinityTest, DomainErrorsAreRejected)
{
    EXPECT_THROW(SalinityFromRatio(-0.5L, 15), EMathError);
    EXPECT_THROW(ConductivityFromSalinity(0, 15, 15), EMathError);
    EXPECT_THROW(ConductivityFromSalinity(-1, 15, 15), EMathError);
    TExtendeds out;
    EXPECT_THROW(ConvertReferenceConductivities({1.0L, -2.0L}, out, 15, 15), EMathError);
}

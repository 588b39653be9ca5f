/*
 * Converts between conductivity ratio and salinity with polynomials in the square root of the
 * ratio. The way to salinity is a direct evaluation; the way back has no closed form here and is
 * iterated until the salinity agrees. A reference reading passes through both: to salinity at the
 * first temperature, then to conductivity at the second.
 */
#include "aftertest/salinity.h"

#include <cmath>

namespace {

constexpr long double a[6] = {0.0080L, -0.1692L, 25.3851L, 14.0941L, -7.0261L, 2.7081L};
constexpr long double b[6] = {0.0005L, -0.0056L, -0.0066L, -0.0375L, 0.0636L, -0.0144L};
constexpr long double k = 0.0162L;
constexpr long double c[5] = {0.6766097L, 0.0200564L, 1.104259e-4L, -6.9698e-7L, 1.0031e-9L};

long double Sum(const long double (&p)[6], long double x)
{
    // Place n of the table belongs to x^(n/2), so one square root serves all the odd places.
    const long double r = std::sqrt(x);
    return p[0] + p[1] * r + p[2] * x + p[3] * x * r + p[4] * x * x + p[5] * x * x * r;
}

long double F(long double T, long double Tref)
{
    return (T - Tref) / (1 + k * (T - Tref));
}

long double RT(long double T)
{
    return c[0] + c[1] * T + c[2] * T * T + c[3] * T * T * T + c[4] * T * T * T * T;
}

QString Number(long double v)
{
    return QString::number(static_cast<double>(v), 'g', 10);
}

}  // namespace

long double SalinityFromRatio(long double AReading, long double AT)
{
    // Written as a negation so that NaN is refused as well.
    if (!(AReading >= 0))
        throw EMathError(QStringLiteral("Salinity of a negative conductivity reading (%1)").arg(Number(AReading)));
    // A reading of 2 is a ratio of 1; at 15 °C the second sum drops out and the first table adds
    // up to a salinity of 35.
    const long double x = AReading / 2.0L;
    long double d = 1 + k * (AT - 15);
    if (d == 0)
        d = 1;
    const long double S = Sum(a, x) + ((AT - 15) / d) * Sum(b, x);
    if (S < 0)
        return 0;
    if (S > 100)
        return 100;
    return S;
}

long double PracticalSalinity(bool ADivideByRT, long double AR, long double AT, long double ATref)
{
    long double r = RT(AT);
    if (r == 0)
        r = 0.0001L;
    const long double x = ADivideByRT ? AR / r : AR;
    return Sum(a, x) + F(AT, ATref) * Sum(b, x);
}

long double ConductivityFromSalinity(long double AS, long double AT, long double ATref)
{
    if (!(AS > 0))
        throw EMathError(QStringLiteral("Conductivity of a salinity of %1: the salinity must be above 0")
                             .arg(Number(AS)));
    // The start value takes salinity as proportional to the ratio: 35 starts at 1.
    long double R = AS / 35;
    long double S = PracticalSalinity(true, R, AT, ATref);
    const long double f = F(AT, ATref);
    int count = 0;
    do {
        const long double q = std::sqrt(R);
        // Slope of the two salinity sums, term by term: 14.0941 R^1.5 gives 21.14115 q, and
        // -7.0261 R^2 gives -14.0522 R.
        const long double g = -0.0846L / q + 25.3851L + 21.14115L * q - 14.0522L * R + 6.77025L * R * q
            + f * (-0.0028L / q - 0.0066L - 0.05625L * q + 0.1272L * R - 0.036L * R * q);
        R = R + (AS - S) / g;
        // The next pass takes the root of R and divides by it, so R has to stay finite and above
        // 0.
        if (!(R > 0) || !std::isfinite(R))
            throw EMathError(QStringLiteral("Conductivity of salinity %1 at %2 °C: the iteration left the "
                                            "range of the salinity formula")
                                 .arg(Number(AS), Number(AT)));
        S = PracticalSalinity(true, R, AT, ATref);
        ++count;
    } while (!(std::fabs(S - AS) < 1e-7L) && count <= 1000);
    return R * StandardSeawaterConductivity;
}

void ConvertReferenceConductivities(const TExtendeds& ASource, TExtendeds& ADest, long double AT1, long double AT3)
{
    ADest.resize(ASource.size());
    // Element i is read before it is written, so source and destination may be the same vector.
    for (size_t i = 0; i < ASource.size(); ++i)
        ADest[i] = ConductivityFromSalinity(SalinityFromRatio(ASource[i], AT1), AT3, 15);
}

/*
 * Decodes float coefficients from a register image and evaluates them as a polynomial, plain or as
 * a power of ten. Bad input is settled in the constructor, so the evaluating methods meet finite
 * coefficients only and have just overflow left to catch.
 */
#include "conversion/calibration_sets.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "conversion/conversion_utils.h"
#include "foundation/register_image.h"

TConstantsSingle::TConstantsSingle(const TRegisterImage& ABuffer, int AIndex, int ACount)
{
    FConstants.resize(static_cast<size_t>(std::max(ACount, 0)));
    for (size_t i = 0; i < FConstants.size(); ++i) {
        const int address = AIndex + 4 * static_cast<int>(i);
        if (!ABuffer.Contains(address) || !ABuffer.Contains(address + 3)) {
            FConstants[i] = 0;
            FOK = false;
            continue;
        }
        uint32_t bits = 0;
        // Starts at the highest address because the lowest byte comes first: bytes 00 00 80 3F
        // become 0x3F800000, which is 1.0.
        for (int b = 3; b >= 0; --b)
            bits = (bits << 8) | ABuffer[address + b];
        const float value = std::bit_cast<float>(bits);
        if (std::isnan(value)) {
            FConstants[i] = 0;
            FOK = false;
        } else {
            // Only an infinity or a zero falls outside 1e-50..1e50 for a float.
            const double magnitude = std::fabs(static_cast<double>(value));
            FConstants[i] = (magnitude > 1e50 || magnitude < 1e-50) ? 0.0f : value;
        }
    }
    FTReference = FConstants.empty() ? 0.0 : FConstants[0];
}

double TConstantsSingle::Convert(double AValue) const
{
    // Without this, an empty set would be read at element 0, and its size minus one would wrap
    // around.
    if (FConstants.empty())
        return 0;
    double result = FConstants[0];
    // The degree counter is 8 bits wide.
    const int n = static_cast<uint8_t>(FConstants.size() - 1);
    for (int i = 1; i <= n; ++i)
        result += FConstants[static_cast<size_t>(i)] * std::pow(AValue, i);
    return std::isfinite(result) ? result : 0.0;
}

double TConstantsSingle::ConvertTCorrect(double AValue, double T) const
{
    // Degree 5 uses the first six coefficients only.
    return TUtilConv::TemperatureCorrectRawValue(FTReference, AValue, T, GetHC(), 5);
}

double TConstantsSingle::Constant(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return 0;
    return FConstants[static_cast<size_t>(AIndex)];
}

THC TConstantsSingle::GetHC() const
{
    THC result{};
    const size_t n = std::min(FConstants.size(), result.size());
    for (size_t i = 0; i < n; ++i)
        result[i] = FConstants[i];
    return result;
}

double TConstantsSingleLogarithm::Convert(double AValue) const
{
    // A polynomial value of 2 gives 100; a value of 400 overflows to infinity and gives 0.
    const double result = std::pow(10.0, TConstantsSingle::Convert(AValue));
    return std::isfinite(result) ? result : 0.0;
}

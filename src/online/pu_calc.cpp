#include "online/pu_calc.h"

#include <cmath>

namespace {

constexpr double PuBase = 1.393;
constexpr int FieldMin = 1;
constexpr int FieldMax = 99999;

// A result outside the fields' range (an overflow to infinity or a
// logarithm of a non-positive value included) is clamped before it becomes
// an integer: converting a non-finite double is undefined.
int Truncated(double AValue)
{
    if (std::isnan(AValue))
        return FieldMin;
    if (AValue >= FieldMax)
        return FieldMax;
    if (AValue <= FieldMin)
        return FieldMin;
    return static_cast<int>(std::trunc(AValue));
}

}  // namespace

TPuValues CalcPasteurisation(TPuValues AValues, TPuResult AResult)
{
    const double t = AValues.Time;
    const double T = AValues.Temperature;
    const double P = AValues.Units;
    switch (AResult) {
    case puTime:
        AValues.Time = Truncated(P / std::pow(PuBase, T - 60));
        break;
    case puTemperature:
        AValues.Temperature = Truncated((std::log10(P) - std::log10(t)) / std::log10(PuBase) + 60);
        break;
    case puUnits:
        AValues.Units = Truncated(t * std::pow(PuBase, T - 60));
        break;
    }
    return AValues;
}

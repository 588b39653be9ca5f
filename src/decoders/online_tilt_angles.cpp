/*
 * Turns one accelerometer sample into axis angles, roll, pitch, acceleration and vector length.
 * CalcTiltAngles subtracts the centres, scales by the gains and fills AResult; optional steps then
 * bring the angles to a 90° sum and add the user's offsets. It also writes the shared state behind
 * TiltLastState, so each call replaces the lengths and mg values of the sample before.
 */
#include "decoders/online_tilt_angles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "conversion/tilt_settings.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/type_sets.h"

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;
constexpr double StandardGravity = 9.80665;

double ClampUnit(double AValue)
{
    return std::clamp(AValue, -1.0, 1.0);
}

double AxisGain(uint16_t ASpan)
{
    return 2.0 / (ASpan == 0 ? 1 : ASpan);
}

// One step of the 90° sum correction: each angle takes its share of the
// difference; ASum becomes the new sum of the magnitudes.
void Normalize90(double& AX, double& AY, double& AZ, double& ASum)
{
    // All three lines use the old sum, so it is renewed only afterwards. Angles of 30, 30 and 40
    // sum to 100, lose a ninth each and then sum to about 88.9; the next step gives about 89.99.
    AX += (90 - ASum) * AX / 90;
    AY += (90 - ASum) * AY / 90;
    AZ += (90 - ASum) * AZ / 90;
    ASum = std::abs(AX) + std::abs(AY) + std::abs(AZ);
}

// -ArcTan(a / √(b² + c²)), or -ArcSin of the clamped component when the root is 0.
double AngleOf(double AComponent, double AOther1, double AOther2)
{
    const double root = AOther1 * AOther1 + AOther2 * AOther2;
    // With both other axes at 0 the quotient below would divide by zero. A component of 1.02 is
    // clamped to 1 and gives 90°, since asin beyond 1 is NaN.
    if (root == 0)
        return std::asin(ClampUnit(AComponent)) * DegreesPerRadian;
    return std::atan(AComponent / std::sqrt(root)) * DegreesPerRadian;
}

}  // namespace

void CalcTiltAngles(uint16_t AX, uint16_t AY, uint16_t AZ, TTiltResult& AResult)
{
    const int type = CurrentLogger().TypeNr();
    const bool user = TiltRangeOn();
    const double gainX = AxisGain(TiltAxisSpan()[0]);
    const double gainY = AxisGain(TiltAxisSpan()[1]);
    const double gainZ = AxisGain(TiltAxisSpan()[2]);
    const double cx = user ? TiltRange()[0].Mid : TiltAxisCentre()[0];
    const double cy = user ? TiltRange()[1].Mid : TiltAxisCentre()[1];
    const double cz = user ? TiltRange()[2].Mid : TiltAxisCentre()[2];

    const double axisX = AX - cx;
    double axisY = AY - cy;
    double axisZ = AZ - cz;
    if (type == PelluneTiltNr)
        axisY = -axisY;
    if (type == PelluneCompassNr)
        axisZ = -axisZ;
    const double ax = axisX * gainX, ay = axisY * gainY, az = axisZ * gainZ;

    TTiltLast& last = TiltLastState();
    last.RawLength = static_cast<int>(std::nearbyint(std::sqrt(axisX * axisX + axisY * axisY + axisZ * axisZ)));
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    AResult.Length = length;
    AResult.LengthMg = std::nearbyint(length * 1000);
    // A length of 1.03 gives 1030 mg and an activity of 30; 970 mg gives 30 as well.
    AResult.Activity = std::abs(AResult.LengthMg - 1000);
    AResult.ExternalAcceleration = AResult.Activity < TiltBoundary() ? 0 : 1;

    AResult.MgX = axisX;
    AResult.MgY = axisY;
    AResult.MgZ = axisZ;
    AResult.AxisX = axisX;
    AResult.AxisY = axisY;
    AResult.AxisZ = axisZ;
    AResult.AxisXInt = static_cast<int>(std::nearbyint(axisX));
    AResult.AxisYInt = static_cast<int>(std::nearbyint(axisY));
    AResult.AxisZInt = static_cast<int>(std::nearbyint(axisZ));
    last.XMg = static_cast<int>(std::nearbyint(1000 * ax));
    last.YMg = static_cast<int>(std::nearbyint(1000 * ay));
    last.ZMg = static_cast<int>(std::nearbyint(1000 * az));

    AddChannelStatistics(3, AX, AResult.AngleX);
    AddChannelStatistics(4, AY, AResult.AngleY);
    AddChannelStatistics(5, AZ, AResult.AngleZ);

    const double factor = AccelerationInMs2() ? StandardGravity : 1.0;
    AResult.AccX = ax * factor;
    AResult.AccY = ay * factor;
    AResult.AccZ = az * factor;
    AResult.LengthOut = length * factor;
    last.VectorLength = AResult.LengthOut;

    AResult.Roll = std::atan2(-ay, az) * DegreesPerRadian;
    AResult.Pitch = std::atan2(-ax, std::sqrt(ay * ay + az * az)) * DegreesPerRadian;

    double x = -AngleOf(ax, ay, az);
    double y = -AngleOf(ay, ax, az);
    // Level, with ax and ay 0 and az 1, z is 90 while x and y are 0.
    double z = AngleOf(az, ax, ay);
    if (In(type, {32, 34, 38, 40, 41}))
        x = -x;

    if (K90CorrectionOn()) {
        double sum = std::abs(x) + std::abs(y) + std::abs(z);
        Normalize90(x, y, z, sum);
        for (int i = 0; i < 3 && sum != 90; ++i)
            Normalize90(x, y, z, sum);
        const double rounded = std::nearbyint(sum);
        // A zero vector has angles of 0, which no scaling can move, so the missing 90 is added to
        // z here. A tie for the largest also goes to z. The sign test makes the magnitude, not the
        // signed angle, change by d.
        if (rounded != 90) {
            const double d = 90 - sum;
            double* largest = &z;
            if (std::abs(x) > std::abs(y) && std::abs(x) > std::abs(z))
                largest = &x;
            else if (std::abs(y) > std::abs(x) && std::abs(y) > std::abs(z))
                largest = &y;
            *largest += *largest < 0 ? -d : d;
        }
    }
    if (TiltOffsetOn()) {
        // An offset that would push the angle past 90° is taken off instead: 88 with offset 5
        // gives 83, not 93. The final angles therefore need not sum to 90.
        const auto offset = [](double a, double o) { return std::abs(a + o) > 90 ? a - o : a + o; };
        x = offset(x, AngleOffsetX());
        y = offset(y, AngleOffsetY());
        z = offset(z, AngleOffsetZ());
    }
    AResult.AngleX = x;
    AResult.AngleY = y;
    AResult.AngleZ = z;
}

/*
 * Holds one shared set of calibration ranges and derives axis geometry and raw-value limits from
 * it. The accessors hand out references into a single state object, so callers fill the raw ranges
 * first and then run a Compute function, which writes low, high, centre and span back into the
 * same object. Nothing is recomputed on its own when a raw range changes. The limit defaults are
 * separate: they go into limit sets kept elsewhere and depend on the current logger's type and
 * identity flags.
 */
#include "foundation/calibration_ranges.h"

#include <cstdlib>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/out_of_range.h"

// Entry t belongs to logger type t, so type 0 needs version 16, type 2 needs 14 and type 24 needs
// 0. Inserting a value in the middle would shift every later type. Constant initialization makes
// the table readable from static initializers in other source files.
constinit const TPerTypeBytes CalRangeMinVersion = std::to_array<uint8_t>({
    16, 1, 14, 1, 7, 8, 15, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
});

namespace {

// The member initializers are also the reset values, because a reset assigns a fresh object. The
// raw ranges start as 0..0, which the tilt computation for axes 1 and 2 treats as not filled, so
// the start lows and highs survive there. TiltAxisScale is 0 until a tilt computation has run, and
// at least 1 for the computed axes afterwards.
struct TCalibrationRangesState {
    TRawCalRange TiRawRange;
    std::array<TRawCalRange, 3> AxisRawRange{};
    std::array<TRawCalRange, 3> MagAxisRawRange{};
    TUnitRange TiUnitRange{-5, 100};
    TUnitRange CondUnitRange{0, 100};
    std::array<TUnitRange, 3> AxisUnitRange{TUnitRange{0, 180}, TUnitRange{0, 180}, TUnitRange{0, 180}};
    TFloatUnitRange PressUnitRange{0, 500};
    TFloatUnitRange PressDepthRange{1, 1000};
    TFloatUnitRange LightUnitRange{0, 10000};
    TAxisWords TiltAxisLow{1263, 1260, 1260};
    TAxisWords TiltAxisHigh{2738, 2721, 2721};
    TAxisWords TiltAxisCentre{2000, 1990, 2000};
    TAxisWords TiltAxisSpan{1475, 1461, 721};
    TAxisWords TiltAxisScale{0, 0, 0};
    TAxisWords MagAxisLow{16000, 16000, 16000};
    TAxisWords MagAxisHigh{16768, 16768, 16768};
    TAxisWords MagAxisCentre{16384, 16384, 16384};
    TAxisWords MagAxisSpan{768, 768, 768};
    bool UserAxisCalibration = false;
    TAxisWords UserAxisSpan{1000, 1000, 1000};
    uint8_t PressureSensorType = 0;
};

TCalibrationRangesState& state()
{
    // Built on first use, so the reset registrar and other static initializers can reach it in any
    // order.
    static TCalibrationRangesState s;
    return s;
}

// Assigns into the existing object, so references obtained from the accessors stay valid across a
// reset and then show the start values.
const GlobalsRegistrar calibrationRangesReset("foundation", [] { state() = TCalibrationRangesState(); });

// The default and user maximums of a limit set.
void SetOuterMaximums(TDvLimits& ALimits, uint16_t ADefault, uint16_t AUser)
{
    // Only elements 0 and 3 are written; elements 1 and 2 of the set keep what they had.
    ALimits.Max[0] = ADefault;
    ALimits.Max[3] = AUser;
}

// Low, high, centre, span and scale of tilt axis AAxis (0-based).
void SetTiltAxis(int AAxis, uint16_t ALow, uint16_t AHigh)
{
    // Works in int and narrows at the end. Low 1263 and high 2738 give span 1475 and centre 737 +
    // 1263 = 2000. The centre is counted upwards from ALow, so callers should pass the lower bin
    // first.
    TCalibrationRangesState& s = state();
    s.TiltAxisLow[AAxis] = ALow;
    s.TiltAxisHigh[AAxis] = AHigh;
    const int span = std::abs(static_cast<int>(AHigh) - static_cast<int>(ALow));
    s.TiltAxisCentre[AAxis] = static_cast<uint16_t>(span / 2 + ALow);
    s.TiltAxisSpan[AAxis] = static_cast<uint16_t>(span);
    // The user's span replaces only the scale; centre and span still describe the raw range.
    const uint16_t scale = s.UserAxisCalibration ? s.UserAxisSpan[AAxis] : s.TiltAxisSpan[AAxis];
    // Keeps the scale non-zero, so it can serve as a divisor even for an empty range or a user
    // span of 0.
    s.TiltAxisScale[AAxis] = scale == 0 ? 1 : scale;
}

}  // namespace

TRawCalRange& TiRawRange() { return state().TiRawRange; }
TRawCalRange& Axis1RawRange() { return state().AxisRawRange[0]; }
TRawCalRange& Axis2RawRange() { return state().AxisRawRange[1]; }
TRawCalRange& Axis3RawRange() { return state().AxisRawRange[2]; }
TRawCalRange& MagAxis1RawRange() { return state().MagAxisRawRange[0]; }
TRawCalRange& MagAxis2RawRange() { return state().MagAxisRawRange[1]; }
TRawCalRange& MagAxis3RawRange() { return state().MagAxisRawRange[2]; }
TUnitRange& TiUnitRange() { return state().TiUnitRange; }
TUnitRange& CondUnitRange() { return state().CondUnitRange; }
TUnitRange& Axis1UnitRange() { return state().AxisUnitRange[0]; }
TUnitRange& Axis2UnitRange() { return state().AxisUnitRange[1]; }
TUnitRange& Axis3UnitRange() { return state().AxisUnitRange[2]; }
TFloatUnitRange& PressUnitRange() { return state().PressUnitRange; }
TFloatUnitRange& PressDepthRange() { return state().PressDepthRange; }
TFloatUnitRange& LightUnitRange() { return state().LightUnitRange; }
TAxisWords& TiltAxisLow() { return state().TiltAxisLow; }
TAxisWords& TiltAxisHigh() { return state().TiltAxisHigh; }
TAxisWords& TiltAxisCentre() { return state().TiltAxisCentre; }
TAxisWords& TiltAxisSpan() { return state().TiltAxisSpan; }
TAxisWords& TiltAxisScale() { return state().TiltAxisScale; }
TAxisWords& MagAxisLow() { return state().MagAxisLow; }
TAxisWords& MagAxisHigh() { return state().MagAxisHigh; }
TAxisWords& MagAxisCentre() { return state().MagAxisCentre; }
TAxisWords& MagAxisSpan() { return state().MagAxisSpan; }
// Switching this, or changing UserAxisSpan, reaches TiltAxisScale only at the next tilt
// computation.
bool& UserAxisCalibration() { return state().UserAxisCalibration; }
TAxisWords& UserAxisSpan() { return state().UserAxisSpan; }
uint8_t& PressureSensorType() { return state().PressureSensorType; }

uint8_t PressureSensorTypeMax(TLoggerType AType)
{
    // For the types under default, 0 leaves kind 0, the start value of PressureSensorType, as the
    // only one in range.
    switch (AType) {
    case PelluneCTDnr:
        return 6;
    case PelluneTDNr:
    case PelluneTiltNr:
    case PelluneCompassNr:
        return 7;
    default:
        return 0;
    }
}

void SetDefaultDVLimits()
{
    // The narrow default comes first and the type-specific branches then overwrite it, so the
    // order matters. A call also replaces user maximums set earlier.
    for (TDvLimits* limits : {&TemperatureDvLimits(), &PressureDvLimits(), &TiDvLimits(), &ConductivityDvLimits()})
        SetOuterMaximums(*limits, 4095, 4095);
    for (TDvLimits& limits : LightAngleDvLimits())
        SetOuterMaximums(limits, 4095, 4095);

    // The logger type and the identity flags are read at the time of the call, so they must be
    // settled before it. A type 21 recorder, for example, ends with 32767 for temperature and
    // pressure but 4095 for Ti and conductivity.
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    if ((type == PelluneRoderNr && RoderFirmware22Up()) || (type == TavikQuelpNr && QuelpSubType2()) ||
        type == PelluneRoderUsbNr)
        SetOuterMaximums(TemperatureDvLimits(), 65535, 65535);
    if (type == PelluneCTDnr || type == PelluneTDNr || type == PelluneTiltNr || type == PelluneCompassNr) {
        SetOuterMaximums(TemperatureDvLimits(), 32767, 32767);
        SetOuterMaximums(PressureDvLimits(), 32767, 32767);
    }
    // Starts at element 1, so element 0 of the light and angle sets keeps 4095.
    if (type == TavikTiltNr)
        for (int axis = 1; axis <= 3; ++axis)
            SetOuterMaximums(LightAngleDvLimits()[axis], 16383, 16383);
}

// Stops after two axes because the third treats a descending pair differently. A pair that is not
// ascending, including the unfilled 0..0, leaves low and high alone but still recomputes centre,
// span and scale, so a changed user calibration takes effect.
void ComputeTiltAxisCentres()
{
    TCalibrationRangesState& s = state();
    for (int axis = 0; axis < 2; ++axis) {
        const TRawCalRange& raw = s.AxisRawRange[axis];
        if (raw.Min < raw.Max)
            SetTiltAxis(axis, raw.Min, raw.Max);
        else
            SetTiltAxis(axis, s.TiltAxisLow[axis], s.TiltAxisHigh[axis]);
    }
}

// A descending third pair is swapped: Min 3000 and Max 1000 give low 1000, high 3000, span 2000
// and centre 2000. An equal pair, such as the unfilled 0..0, also comes here and gives span 0,
// unlike axes 1 and 2, which would keep their stored bounds.
void ComputeAxisCentersAndSpans()
{
    ComputeTiltAxisCentres();
    const TRawCalRange& raw = state().AxisRawRange[2];
    if (raw.Min < raw.Max)
        SetTiltAxis(2, raw.Min, raw.Max);
    else
        SetTiltAxis(2, raw.Max, raw.Min);
}

// Takes the raw pairs without a plausibility test, so they must be filled beforehand; an unfilled
// 0..0 replaces the start values with zeros. The signed half difference keeps the centre right for
// a descending pair: low 16768 and high 16000 give -384 + 16768 = 16384, with span 768.
void ComputeMagneticAxisCentres()
{
    TCalibrationRangesState& s = state();
    for (int axis = 0; axis < 3; ++axis) {
        const int low = s.MagAxisRawRange[axis].Min;
        const int high = s.MagAxisRawRange[axis].Max;
        s.MagAxisLow[axis] = static_cast<uint16_t>(low);
        s.MagAxisHigh[axis] = static_cast<uint16_t>(high);
        s.MagAxisCentre[axis] = static_cast<uint16_t>((high - low) / 2 + low);
        s.MagAxisSpan[axis] = static_cast<uint16_t>(std::abs(high - low));
    }
}

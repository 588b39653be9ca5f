#pragma once
#include <array>
#include <cstdint>

#include "foundation/calibration.h"
#include "foundation/logger_type.h"

// The calibration ranges of every sensor beyond the four raw ranges of
// calibration.h: raw ranges of the further sensors, the ranges in
// engineering units, the tilt and magnetic axis centres and spans, and the
// pressure sensor kind of the stationary recorders. The range readers of
// the recorder reports fill them from the register images; the conversion,
// the decoders and the calibration reports read them. One owner object;
// ResetGlobals("foundation") restores the start values.

// The RID's calibration range is used only from this firmware version on
// (or when the calibration count, register 15, is above 1). By type.
extern const TPerTypeBytes CalRangeMinVersion;

// --- Raw ranges (see TRawCalRange; TempRawRange, PressRawRange, CondRawRange
// and LightRawRange are in calibration.h)
TRawCalRange& TiRawRange();
TRawCalRange& Axis1RawRange();
TRawCalRange& Axis2RawRange();
TRawCalRange& Axis3RawRange();
TRawCalRange& MagAxis1RawRange();
TRawCalRange& MagAxis2RawRange();
TRawCalRange& MagAxis3RawRange();

// --- Ranges in engineering units
// Whole-number ranges (degrees Celsius, mS/cm, degrees of angle).
using TUnitRange = TTemperatureRangeLimits;
// The temperature range is the one the temperature reference clamp uses.
inline TUnitRange& TempUnitRange() { return TemperatureRangeLimits(); }
TUnitRange& TiUnitRange();      // -5 .. 100 at start
TUnitRange& CondUnitRange();    // 0 .. 100
TUnitRange& Axis1UnitRange();   // 0 .. 180
TUnitRange& Axis2UnitRange();
TUnitRange& Axis3UnitRange();

struct TFloatUnitRange {
    double Min = 0;
    double Max = 0;
    bool operator==(const TFloatUnitRange&) const = default;
};
TFloatUnitRange& PressUnitRange();   // bar, 0 .. 500 at start
TFloatUnitRange& PressDepthRange();  // metres, 1 .. 1000
TFloatUnitRange& LightUnitRange();   // 0 .. 10000

// --- Axis centres and spans; element k is axis k + 1
using TAxisWords = std::array<uint16_t, 3>;
TAxisWords& TiltAxisLow();      // 1263, 1260, 1260 at start
TAxisWords& TiltAxisHigh();     // 2738, 2721, 2721
TAxisWords& TiltAxisCentre();   // 2000, 1990, 2000
TAxisWords& TiltAxisSpan();     // 1475, 1461, 721
TAxisWords& TiltAxisScale();    // 0
TAxisWords& MagAxisLow();       // 16000 each
TAxisWords& MagAxisHigh();      // 16768
TAxisWords& MagAxisCentre();    // 16384
TAxisWords& MagAxisSpan();      // 768

// The user's own tilt and compass calibration: when on, the user's spans
// scale the tilt axes instead of the factory spans.
bool& UserAxisCalibration();
TAxisWords& UserAxisSpan();     // 1000 each

// --- Pressure sensor of the stationary recorders (types 21, 27, 35, 39)
uint8_t& PressureSensorType();
// Highest valid sensor kind of a type: 6 for type 21, 7 for 27, 35, 39,
// 0 for the others.
uint8_t PressureSensorTypeMax(TLoggerType AType);

// Sets the default (index 0) and user (index 3) maximums of every raw-value
// limit set to the 12-bit full scale 4095, then widens them for the recorders
// with wider converters: the temperature set to 65535 for type 0 from
// firmware 22, type 3 with 16-bit records and type 42; the temperature and
// pressure sets to 32767 for types 21, 27, 35, 39; the three angle sets to
// 16383 for type 14. CurrentLogger's type.
void SetDefaultDVLimits();

// Tilt axes 1 and 2 from Axis1RawRange and Axis2RawRange: a pair whose Min is
// below its Max becomes the axis' low and high (otherwise they are kept);
// centre := low + trunc(|high - low| / 2), span := |high - low|, scale := the
// user's span when UserAxisCalibration, else the span; a scale of 0 becomes 1.
void ComputeTiltAxisCentres();
// ComputeTiltAxisCentres, then axis 3 from Axis3RawRange the same way, except
// that a pair that is not ascending is taken crosswise.
void ComputeAxisCentersAndSpans();
// Each magnetic axis from its raw range as it stands: low := Min, high :=
// Max, centre := low + (high - low) / 2 (signed, truncated), span := |high - low|.
void ComputeMagneticAxisCentres();

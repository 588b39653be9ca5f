#pragma once
#include <QString>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "foundation/date_time.h"

class TConversionPass;
struct TChannelStatistic;

// The conversion of one three-axis accelerometer sample, shared by every
// recorder with an accelerometer: acceleration components, the vector length
// and its deviation from 1 g (the activity), tilt angles with the 90° sum
// and quiescent corrections and the user's offsets, pitch and roll; and the
// .A90 angle file, made at the first sample of a pass.
struct TTiltResult {
    double AngleX = 0, AngleY = 0, AngleZ = 0;  // final angles, degrees
    double AxisX = 0, AxisY = 0, AxisZ = 0;     // raw word minus the axis centre, bins
    int AxisXInt = 0, AxisYInt = 0, AxisZInt = 0;
    double Length = 0;        // vector length, g
    double LengthMg = 0;      // Round(Length x 1000)
    double Activity = 0;      // |LengthMg - 1000|, mg
    int ExternalAcceleration = 0;  // 1 when Activity reaches the EAL
    double MgX = 0, MgY = 0, MgZ = 0;  // components in mg, rounded
    double LengthOut = 0;     // Length, or in m/s² with that option
    double AccX = 0, AccY = 0, AccZ = 0;
    double Pitch = 0;
    double Roll = 0;
};

// The integers of the last sample for the callers' TNR rows.
struct TTiltLast {
    int RawLength = 0;  // Round(|axis vector|) in bins
    int XMg = 0, YMg = 0, ZMg = 0;
    double VectorLength = 0;
};
const TTiltLast& TiltLast();
// The same, for the online windows' conversion of single samples.
TTiltLast& TiltLastState();

// Converts one sample (raw axis words AX, AY, AZ) into AResult and writes
// its .A90 row when the measurement is in the conversion range.
// ADateTimeText: date text, one blank, time text.
void ConvertTiltRecord(TConversionPass& APass, uint16_t AX, uint16_t AY, uint16_t AZ, TTiltResult& AResult,
                       const QString& ADateTimeText);

// What a sample's conversion takes of the measurement the pass stands at,
// so that it can run apart from the pass's clock (on a decoder's worker).
struct TTiltSampleContext {
    int MeasNr = 0;
    bool InRange = false;        // in the conversion range: the .A90 row is written
    double GravityFactor = 1.0;  // the position correction's factor, when it is on
    // Pitch and roll worked out (and the roll remembered); a decoder whose
    // rows show neither leaves them out.
    bool PitchAndRoll = true;
};
TTiltSampleContext TiltSampleContext(TConversionPass& APass);
// What a sample's conversion takes of the recorder's type, its axis
// calibration and the user's tilt settings: the same for every sample of a
// pass, so a caller converting many samples works it out once for them.
struct TTiltSampleSetup {
    double GainX = 1, GainY = 1, GainZ = 1;        // 2 / span, before the position correction
    double CentreX = 0, CentreY = 0, CentreZ = 0;  // the axes' centres, bins
    bool NegateY = false, NegateZ = false;         // axes mounted the other way round
    bool NegateAngleX = false;                     // the activity tags' X angle sign
    bool PositionCorrection = false;
    int32_t Boundary = 0;  // the external acceleration limit, mg
    bool InMs2 = false;
    double Gravity = 1;
    bool K90 = false, Quiescent = false, PitchLimitOff = false;
    bool Offsets = false;
    double OffsetX = 0, OffsetY = 0, OffsetZ = 0;
    TChannelStatistic* Statistics = nullptr;  // channels 3, 4 and 5: the axes
};
TTiltSampleSetup TiltSampleSetup(const TConversionPass& APass);
// The numbers of a sample's .A90 row: the three angles, the three corrected
// angles, the sum of the angles and the corrected sum.
struct TA90Angles {
    double Values[8];
};
// ConvertTiltRecord for the measurement AContext describes, with ASetup
// worked out for the pass (TiltSampleSetup); the date-time text as Latin-1
// bytes. Touches only the tilt state, the roll the pass
// remembers, the axis statistics and the .A90 file (made at the first
// sample). With AAnglesOut the row's numbers go there and the caller
// writes the row (WriteA90Row), in the order of the samples.
void ConvertTiltSample(TConversionPass& APass, const TTiltSampleSetup& ASetup, const TTiltSampleContext& AContext,
                       uint16_t AX, uint16_t AY, uint16_t AZ, TTiltResult& AResult, std::string_view ADateTimeText,
                       TA90Angles* AAnglesOut = nullptr);
// Writes the .A90 row of a sample of measurement AMeasNr; ALine is the
// caller's room for it.
void WriteA90Row(TConversionPass& APass, std::string& ALine, int AMeasNr, std::string_view ADateTimeText,
                 const TA90Angles& AAngles);

// The TNR row (vector length, the last sample's integers) and the ACC row
// (output units) of a sample converted for the measurement the pass stands
// at, timed AWhen.
void AddTiltMotionRows(TConversionPass& APass, TDateTime AWhen, const TTiltResult& AResult);

// Angles of a unit vector component set (for tests and the online windows):
// the three tilt angles in degrees, before the type's sign rules.
struct TTiltAngles {
    double X = 0, Y = 0, Z = 0;
};
TTiltAngles TiltAngles(double AAx, double AAy, double AAz);
// The 90° sum correction of three angles; ASum receives the corrected sum.
// AQuiescent adds the 2° level snap.
TTiltAngles Corrected90(TTiltAngles AAngles, bool AQuiescent, double& ASum);
// An angle with the user's offset: a + offset, or a - offset when that
// would pass 90°.
double WithAngleOffset(double AAngle, double AOffset);

// Rounding of the conversion's values: halves to the even neighbour, as
// nearbyint rounds in the default rounding mode, the sign kept (-0.4 gives
// -0). In line, as a sample rounds eight of its values: below 2^52 adding
// 2^52 leaves no room for fraction bits, so the sum is rounded to the
// nearest integer with ties to even (2^52 is even) and taking 2^52 away
// again is exact; larger magnitudes are whole already.
inline double RoundHalfToEven(double AValue)
{
    constexpr double TwoTo52 = 4503599627370496.0;
    const double magnitude = std::fabs(AValue);
    if (!(magnitude < TwoTo52))
        return AValue;  // whole, infinite or not a number
    return std::copysign(magnitude + TwoTo52 - TwoTo52, AValue);
}
// RoundHalfToEven of a value well inside the int range, as an int. The
// processor's conversion rounds so in the default rounding mode: one
// instruction where it is there.
inline int RoundHalfToEvenInt(double AValue)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(AValue));
#else
    return static_cast<int>(RoundHalfToEven(AValue));
#endif
}

// Clears the tilt state of a pass (the .A90 file is made again).
void ResetTiltConversion();

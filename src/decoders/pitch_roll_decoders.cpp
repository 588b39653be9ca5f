/*
 * Turns the raw X and Y words of two-axis records into pitch and roll or into a compass heading,
 * and writes the rows, out-of-range lines and channel statistics. Both record kinds run through
 * DecodeTwoAxisRecord, which picks one of three frame layouts and calls ConvertAxes for the angle
 * part. The conversion leaves its test results in the static record behind lastAngles(), and
 * WriteAngleLines reads them back, so a record has to be converted before its lines are written.
 * The pass reset installed at the end clears that shared record.
 */
#include "decoders/pitch_roll_decoders.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/decoder_table.h"
#include "conversion/family_settings.h"
#include "conversion/formulas.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/tilt_settings.h"
#include "data/data_set.h"
#include "decoders/family_rows.h"
#include "foundation/calibration_ranges.h"
#include "foundation/global_variables.h"
#include "foundation/interval_features.h"
#include "foundation/out_of_range.h"

namespace {

constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;

// Ties go to the even neighbour under the default floating-point rounding mode: 2.5 gives 2 and
// 7.5 gives 8. Headings and the declination are both rounded this way.
int64_t RoundHalfEven(double AValue)
{
    return static_cast<int64_t>(std::nearbyint(AValue));
}

// The raw word of an angle channel (1 X, 2 Y) after its raw-value test.
struct TTestedAxis {
    uint16_t Raw = 0;   // as read
    double Used = 0;    // the replacement when the test failed
    uint8_t DvCode = 0;
};

// Keeps the word as read beside the value to calculate with, so that the out-of-range line can
// show the one while the angle uses the other. AChannel counts from 1, because it is lowered by
// one to index OOR_Angle.
TTestedAxis TestAxis(TConversionPass& P, uint16_t ARaw, int AChannel)
{
    TTestedAxis t;
    t.Raw = ARaw;
    t.Used = ARaw;
    TTestOOR& dv = P.OOR_Angle[static_cast<size_t>(AChannel - 1)].DV;
    // An online measurement skips the raw-value test and counts as in range, so its word is used
    // unchanged.
    t.DvCode = OnlineMeasurementActive() ? OorInRange
                                         : TestAngleDvOOR(ARaw, AChannel, P.S.Formula.DvOORDetectionMethod, dv);
    if (t.DvCode != OorInRange)
        t.Used = dv.TC;
    return t;
}

// The last tests of the record, for its out-of-range lines.
struct TAngleRecord {
    TTestedAxis X, Y;
    std::array<uint8_t, 2> UvCode{};
};

// One record shared by the calculation and the line writing; it holds the last converted sample,
// and the next conversion overwrites it.
TAngleRecord& lastAngles()
{
    static TAngleRecord r;
    return r;
}

void ResetTwoAxisState()
{
    lastAngles() = TAngleRecord();
}

// Takes the codes and raw words from lastAngles() but the angles from AValues, so both must belong
// to the same record. With AUnitTests false, as for the compass, the unit-value code is reported
// as in range.
void WriteAngleLines(TConversionPass& P, const QString& AX, const QString& AY, const std::array<double, 2>& AValues,
                     bool AUnitTests)
{
    const TAngleRecord& r = lastAngles();
    const QString names[2] = {AX, AY};
    const TTestedAxis* axes[2] = {&r.X, &r.Y};
    for (size_t k = 0; k < 2; ++k) {
        const TOOR& oor = P.OOR_Angle[k];
        WriteAngleOOR(P.S, names[k], axes[k]->DvCode, AUnitTests ? r.UvCode[k] : OorInRange, oor.DV.TcSt,
                      oor.UV.Ori, axes[k]->Raw, FormatAngle(AValues[k]));
    }
}

// Axis 0 is X and 1 is Y. With the user range off, AUser is ignored and the tilt axis centre is
// used, for the compass too.
uint16_t CentreOf(int AAxis, bool AUserRange, const std::array<TAxisRange, 3>& AUser)
{
    return AUserRange ? AUser[static_cast<size_t>(AAxis)].Mid : TiltAxisCentre()[static_cast<size_t>(AAxis)];
}

uint16_t SpanOf(int AAxis, bool AUserRange, const std::array<TAxisRange, 3>& AUser)
{
    return AUserRange ? AUser[static_cast<size_t>(AAxis)].Span : TiltAxisSpan()[static_cast<size_t>(AAxis)];
}

// The temperature-pressure half of a record: the pressure of the frame's H
// value at the temperature the pass converted from its L value.
TTemperatureCorrectPressure FramePressure(TConversionPass& P)
{
    TPassState& S = P.S;
    const double measuredT = TUtilConv::GetTemperatureReference(S.TempRef, S.MeasNr, FreezeStepOn());
    return CompensatedPressure(P, S.RawValue2, measuredT, S.TempDvFlag);
}

// Relies on the temperature codes and values still standing in the pass state from this record's
// temperature conversion.
void WriteTempPressLines(TConversionPass& P, const TTemperatureCorrectPressure& R)
{
    TPassState& S = P.S;
    WriteTemperatureOOR(S, S.TempDvCode, S.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, S.RawTemp, S.Temp);
    WritePressureOOR(S, R.POOR_DV, R.POOR_UV, P.OOR_Press.DV.TcSt, P.OOR_Press.UV.Ori, R.Ptc, R.PressureUnit);
}

// The two values a record's angle frame gives: pitch and roll, or heading
// and compass point.
std::array<double, 2> ConvertAxes(TConversionPass& P, bool ACompass)
{
    // Heading and compass point are widened to double so that both kinds return the same pair,
    // which the caller formats as two angles.
    if (ACompass) {
        THeading h;
        CalcCompass(P, h);
        return {static_cast<double>(h.Heading), static_cast<double>(h.CompassPoint)};
    }
    std::array<double, 2> angles{};
    CalcPitchRoll(P, angles);
    return angles;
}

// Handles three layouts: angle frame alone, temperature-pressure frame alone, or both in one
// record. The first two return early, and what remains is the combined record, which has to read a
// second group of three bytes.
bool DecodeTwoAxisRecord(TConversionPass& P, bool ACompass)
{
    TPassState& S = P.S;
    const QString nameX = ACompass ? QStringLiteral("Compass-X") : QStringLiteral("Pitch");
    const QString nameY = ACompass ? QStringLiteral("Compass-Y") : QStringLiteral("Roll");
    // With both flags cleared, neither early branch below can take the record, and it falls
    // through to the combined part.
    if (P.Type == TavikLogicPRNr) {
        // Every frame of the logic recorder is a combined record.
        S.PrPressFrame = false;
        S.PrAxisFrame = false;
    }
    // The compass steps the clock before converting, pitch and roll after it. FramePressure passes
    // S.MeasNr to the temperature reference, so moving this call changes the number that lookup
    // gets.
    if (ACompass)
        NextMeasurement(S.MeasNr, true, true);

    if (S.PrAxisFrame) {
        const std::array<double, 2> v = ConvertAxes(P, ACompass);
        if (!ACompass)
            NextMeasurement(S.MeasNr, true, true);
        if (!IntervalJustChanged())
            ++S.SecondaryCount;
        if (IsInConvertRange(P)) {
            WriteAngleLines(P, nameX, nameY, v, !ACompass);
            const TDateTime when = CurMeasDateTime();
            AddFamilyRow(P, dkDAB, when, {NullCell(), NullCell(), IntCell(S.RawAxisX), IntCell(S.RawAxisY)});
            AddFamilyRow(P, dkDAT, when,
                         {NullCell(), NullCell(), UnitCell(v[0], &FormatAngle), UnitCell(v[1], &FormatAngle)});
        }
        // The statistics stand outside the range test, so they also take records that write no
        // row.
        AddChannelStatistics(3, S.RawAxisX, v[0]);
        AddChannelStatistics(4, S.RawAxisY, v[1]);
        FinishRow(S);
        return true;
    }

    // Both remaining layouts begin with the temperature-pressure frame, so its pressure is worked
    // out here, before the combined branch reads further bytes.
    const TTemperatureCorrectPressure pressure = FramePressure(P);
    if (S.PrPressFrame) {
        if (!ACompass)
            NextMeasurement(S.MeasNr, true, true);
        if (IsInConvertRange(P)) {
            WriteTempPressLines(P, pressure);
            const TDateTime when = CurMeasDateTime();
            AddPressureBinRow(P, when, pressure);
            AddFamilyRow(P, dkDAB, when, {IntCell(S.RawTemp), IntCell(S.RawValue2)});
            AddFamilyRow(P, dkDAT, when,
                         {UnitCell(S.Temp, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure)});
        }
        AddChannelStatistics(1, S.RawTemp, S.Temp);
        AddChannelStatistics(2, S.RawValue2, pressure.PressureUnit);
        if (!IntervalJustChanged())
            ++S.SecondaryCount;
        FinishRow(S);
        return true;
    }

    // Combined record: the angle frame follows the temperature-pressure one.
    S.Dump.CheckPageEnd(P.PageEndCheck());
    if (!S.Dump.ReadDadGroup3(true))
        return StopAtDamagedRecord(P, QStringLiteral("angle frame"));
    const auto& b = S.Dump.RawB;
    // Two 12-bit words share three bytes, with the high nibbles in the third. Bytes 0x34, 0x56,
    // 0x21 give X = 0x134 = 308 and Y = 0x256 = 598.
    S.RawAxisX = static_cast<uint16_t>((b[2] & 0x0F) * 256 + b[0]);
    S.RawAxisY = static_cast<uint16_t>((b[2] >> 4 & 0x0F) * 256 + b[1]);
    const std::array<double, 2> v = ConvertAxes(P, ACompass);
    if (!ACompass)
        NextMeasurement(S.MeasNr, true, true);
    if (IsInConvertRange(P)) {
        WriteTempPressLines(P, pressure);
        WriteAngleLines(P, nameX, nameY, v, !ACompass);
        const TDateTime when = CurMeasDateTime();
        AddPressureBinRow(P, when, pressure);
        AddFamilyRow(P, dkDAB, when,
                     {IntCell(S.RawTemp), IntCell(S.RawValue2), IntCell(S.RawAxisX), IntCell(S.RawAxisY)});
        AddFamilyRow(P, dkDAT, when,
                     {UnitCell(S.Temp, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure),
                      UnitCell(v[0], &FormatAngle), UnitCell(v[1], &FormatAngle)});
    }
    AddChannelStatistics(1, S.RawTemp, S.Temp);
    AddChannelStatistics(2, S.RawValue2, pressure.PressureUnit);
    AddChannelStatistics(3, S.RawAxisX, v[0]);
    AddChannelStatistics(4, S.RawAxisY, v[1]);
    S.SecondaryCount = 0;
    FinishRow(S);
    return true;
}

}  // namespace

// Scales the distance from the centre so that half a span equals 1, then takes the negative
// arcsine. With centre 2048 and span 2000, raw 2548 gives 500 * 2 / 2000 = 0.5 and so -30 degrees.
// The clamp keeps asin inside its domain for words beyond the span, which end at -90 or 90; a span
// of 0 counts as 1 to avoid dividing by zero.
double AxisAngle(double ARaw, double ACentre, uint16_t ASpan)
{
    const double gain = 2.0 / (ASpan == 0 ? 1 : ASpan);
    const double s = std::clamp((ARaw - ACentre) * gain, -1.0, 1.0);
    return -std::asin(s) * DegreesPerRadian;
}

// Tests both raw words first, then converts each axis from its tested value. The results and codes
// stay in lastAngles() for WriteAngleLines.
void CalcPitchRoll(TConversionPass& P, std::array<double, 2>& AResult)
{
    TPassState& S = P.S;
    TAngleRecord& rec = lastAngles();
    rec.X = TestAxis(P, S.RawAxisX, 1);
    rec.Y = TestAxis(P, S.RawAxisY, 2);
    const bool user = TiltRangeOn();
    const TTestedAxis* axes[2] = {&rec.X, &rec.Y};
    const double offsets[2] = {AngleOffsetX(), AngleOffsetY()};
    for (int k = 0; k < 2; ++k) {
        double angle = AxisAngle(axes[k]->Used, CentreOf(k, user, TiltRange()), SpanOf(k, user, TiltRange()));
        // The offset is added before the unit-value test, so the limits apply to the corrected
        // angle.
        if (AngleOffset2DOn())
            angle += offsets[k];
        TOOR& oor = P.OOR_Angle[static_cast<size_t>(k)];
        rec.UvCode[static_cast<size_t>(k)] =
            OnlineMeasurementActive() ? OorInRange : TestAngleUvOOR(angle, oor.UV, static_cast<uint8_t>(k + 1));
        AResult[static_cast<size_t>(k)] = angle;
    }
}

// 370 becomes 10 and -10 becomes 350, while 360 stays 360. One step is made at most, so 725 would
// come out as 365.
int64_t WrapHeading(int64_t AHeading)
{
    if (AHeading > 360)
        return AHeading - 360;
    if (AHeading < 0)
        return AHeading + 360;
    return AHeading;
}

// The declination is rounded before it is added: heading 355 with declination 7.5 gives 355 + 8 =
// 363, wrapped to 3.
int64_t WithDeclination(int64_t AHeading)
{
    if (!DeclinationOn())
        return AHeading;
    return WrapHeading(AHeading + RoundHalfEven(Declination()));
}

// The arctangent covers half a circle, so the signs of the two parts choose the quadrant: (1, 1)
// gives 360 - 45 = 315 and (-1, 1) gives 180 + 45 = 225. The cases with AXh equal to 0 come first
// to keep the division defined. A zero field, or AYh equal to 0 with AXh positive, matches no case
// and stays 0.
int64_t HeadingOfHorizontalField(double AXh, double AYh)
{
    double h = 0;
    if (AXh == 0 && AYh > 0)
        h = 270;
    else if (AXh == 0 && AYh < 0)
        h = 90;
    else if (AXh < 0)
        h = 180 - std::atan(AYh / AXh) * DegreesPerRadian;
    else if (AXh > 0 && AYh > 0)
        h = 360 - std::atan(AYh / AXh) * DegreesPerRadian;
    else if (AXh > 0 && AYh < 0)
        h = -std::atan(AYh / AXh) * DegreesPerRadian;
    return WrapHeading(RoundHalfEven(h));
}

void CalcCompass(TConversionPass& P, THeading& AResult)
{
    TPassState& S = P.S;
    TAngleRecord& rec = lastAngles();
    rec.X = TestAxis(P, S.RawAxisX, 1);
    rec.Y = TestAxis(P, S.RawAxisY, 2);
    // The compass makes no unit-value test, so codes left by an earlier record are cleared.
    rec.UvCode = {};
    const bool user = CompassRangeOn();
    const double cx = CentreOf(0, user, CompassRange());
    const double cy = CentreOf(1, user, CompassRange());
    // At least 1, because both spans are divisors below.
    const double spanX = std::max<uint16_t>(SpanOf(0, user, CompassRange()), 1);
    const double spanY = std::max<uint16_t>(SpanOf(1, user, CompassRange()), 1);
    const double dX = rec.X.Used - cx;
    const double dY = rec.Y.Used - cy;
    int64_t heading = 0;
    if (P.Firmware >= 2) {
        const double hx = dX * 2 / spanX;
        const double hy = dY * 2 / spanY;
        double xh = hx, yh = hy;
        if (PitchRollCorrectsCompass()) {
            // The vertical part is derived from the other two on the assumption of a field of
            // length 1. If these already reach length 1, it is taken as 0 instead of the root of a
            // negative number.
            const double hz = hx * hx + hy * hy < 1 ? std::sqrt(1 - hx * hx - hy * hy) : 0;
            const double p = CompassPitchCorrection() / DegreesPerRadian;
            const double r = CompassRollCorrection() / DegreesPerRadian;
            xh = hx * std::cos(p) - hy * std::sin(p) * std::sin(r) - hz * std::cos(r) * std::sin(p);
            yh = hy * std::cos(r) - hz * std::sin(r);
        }
        heading = HeadingOfHorizontalField(xh, yh);
    } else {
        const double ratio = spanX / spanY;
        if (dX == 0)
            heading = dY < 0 ? 180 : dY > 0 ? 0 : 1000;
        else
            heading = WrapHeading(RoundHalfEven((dX > 0 ? 90 : 270) - std::atan(dY / dX * ratio) * DegreesPerRadian) +
                                  90);
    }
    // The marker 1000 must bypass the declination: with 5 degrees it would become 1005 - 360 = 645
    // and no longer be recognisable.
    if (heading != 1000)
        heading = WithDeclination(heading);
    AResult.Heading = heading;
    AResult.CompassPoint = RoundToCompassPoint(CompassUnits().FType, heading);
}

bool DecodePitchRollRecord(TConversionPass& P)
{
    return DecodeTwoAxisRecord(P, false);
}

bool DecodeCompassRecord(TConversionPass& P)
{
    return DecodeTwoAxisRecord(P, true);
}

// Both kinds share one angle record, so a single reset serves them.
void InstallPitchRollDecoders()
{
    SetRecordDecoder(6, &DecodePitchRollRecord);
    SetRecordDecoder(7, &DecodeCompassRecord);
    AddDecoderPassReset(&ResetTwoAxisState);
}

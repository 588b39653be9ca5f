#include "decoders/tilt_conversion.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <numbers>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "data/data_set.h"
#include "conversion/channel_file.h"
#include "conversion/oor_report.h"
#include "conversion/output_setup.h"
#include "conversion/pass_state.h"
#include "conversion/tilt_settings.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"

namespace {

constexpr double StandardGravity = 9.80665;
constexpr double DegreesPerRadian = 180.0 / std::numbers::pi;

struct TTiltState {
    bool A90Made = false;
    TTiltLast Last;
    std::string A90Line;  // the row being made, its room kept
};

TTiltState& state()
{
    static TTiltState s;
    return s;
}

const GlobalsRegistrar tiltReset("conversion", [] { state() = TTiltState(); });

double ClampUnit(double AValue)
{
    return std::clamp(AValue, -1.0, 1.0);
}

double GravityFactor()
{
    const double t = CurMeasDateTime() * 86400.0;
    const double t0 = GravityTimeBase();
    if (t < t0)
        return 1.0;
    return (DeploymentGravity() + (t - t0) * GravityRate()) / StandardGravity;
}

// 2 / span: a span is the bins between -1 g and +1 g. The spans are worked
// out from the calibration ranges (never 0 then); a pass before that uses 1.
double AxisGain(uint16_t ASpan)
{
    return 2.0 / (ASpan == 0 ? 1 : ASpan);
}

void Normalize90(TTiltAngles& A, double& s)
{
    A.X += (90 - s) * A.X / 90;
    A.Y += (90 - s) * A.Y / 90;
    A.Z += (90 - s) * A.Z / 90;
    s = std::abs(A.X) + std::abs(A.Y) + std::abs(A.Z);
}

QString AngleText(double AValue)
{
    QString text = FloatToStrWidth(0, 0, DatFormatOptions().DecimalPointMode, AValue);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

// Appends the angle as AngleText writes it. The angles are shown to whole
// degrees, rounded half away from zero as the number formatting does, and
// never as "-0"; only what is not a finite number of a sane size takes the
// text route.
void AppendAngle(std::string& ALine, double AValue)
{
    if (!std::isfinite(AValue) || std::abs(AValue) >= 1e15) {
        ALine += AngleText(AValue).toStdString();
        return;
    }
    char digits[24];
    const auto whole = static_cast<long long>(std::round(AValue));
    ALine.append(digits, std::to_chars(digits, digits + sizeof digits, whole).ptr);
}

// The date and time of an .A90 row: apart, the blank between them becomes
// the field separator (a tab) as in the data files.
void AppendA90DateTime(std::string& ALine, std::string_view ADateTimeText)
{
    const size_t start = ALine.size();
    ALine += ADateTimeText;
    if (DatHeader().DateAndTimeTogether)
        return;
    const size_t blank = ALine.find(' ', start);
    if (blank != std::string::npos)
        ALine[blank] = '\t';
}

void MakeA90File(TConversionPass& P)
{
    TConversionTextFile& file = P.S.Files.A90File;
    const QString path = OutputFileName(P.Parameters.APath, QStringLiteral("A90"));
    if (!file.Create(path))
        throw EFileError(QStringLiteral("The tilt angle file %1 cannot be made.").arg(path));
    const TA90File header(QString::number(P.Logger.SequenceNumber()) + P.Logger.RecorderName, path);
    header.WriteHeader(file);
}

}  // namespace

const TTiltLast& TiltLast()
{
    return state().Last;
}

TTiltLast& TiltLastState()
{
    return state().Last;
}

void ResetTiltConversion()
{
    state() = TTiltState();
}

TTiltAngles TiltAngles(double Ax, double Ay, double Az)
{
    TTiltAngles a;
    const double yz = Ay * Ay + Az * Az;
    const double xz = Ax * Ax + Az * Az;
    const double xy = Ax * Ax + Ay * Ay;
    a.X = (yz == 0 ? -std::asin(ClampUnit(Ax)) : -std::atan(Ax / std::sqrt(yz))) * DegreesPerRadian;
    a.Y = (xz == 0 ? -std::asin(ClampUnit(Ay)) : -std::atan(Ay / std::sqrt(xz))) * DegreesPerRadian;
    a.Z = (xy == 0 ? std::asin(ClampUnit(Az)) : std::atan(Az / std::sqrt(xy))) * DegreesPerRadian;
    return a;
}

TTiltAngles Corrected90(TTiltAngles A, bool AQuiescent, double& ASum)
{
    double s = std::abs(A.X) + std::abs(A.Y) + std::abs(A.Z);
    Normalize90(A, s);
    for (int k = 0; k < 3 && s != 90; ++k)
        Normalize90(A, s);
    if (RoundHalfToEven(s) != 90) {
        const double d = 90 - s;
        const auto adjust = [d](double& a) { a += a < 0 ? -d : d; };
        const double ax = std::abs(A.X), ay = std::abs(A.Y), az = std::abs(A.Z);
        if (ax > ay && ax > az)
            adjust(A.X);
        else if (ay > ax && ay > az)
            adjust(A.Y);
        else
            adjust(A.Z);
        s = std::abs(A.X) + std::abs(A.Y) + std::abs(A.Z);
    }
    ASum = s;
    if (AQuiescent) {
        if (A.X <= -88)
            A = {-90, 0, 0};
        if (A.X >= 88)
            A = {90, 0, 0};
        if (A.X >= -2 && A.X <= 2 && A.Y >= -2 && A.Y <= 2) {
            A.Z = A.Z > 0 ? 90 : -90;
            A.X = 0;
            A.Y = 0;
        }
    }
    return A;
}

double WithAngleOffset(double AAngle, double AOffset)
{
    return std::abs(AAngle + AOffset) > 90 ? AAngle - AOffset : AAngle + AOffset;
}

TTiltSampleSetup TiltSampleSetup(const TConversionPass& P)
{
    TTiltSampleSetup s;
    const TAxisWords& spans = TiltAxisScale();
    s.GainX = AxisGain(spans[0]);
    s.GainY = AxisGain(spans[1]);
    s.GainZ = AxisGain(spans[2]);
    s.PositionCorrection = UsePositionCorrection();
    const bool user = TiltRangeOn();
    s.CentreX = user ? TiltRange()[0].Mid : TiltAxisCentre()[0];
    s.CentreY = user ? TiltRange()[1].Mid : TiltAxisCentre()[1];
    s.CentreZ = user ? TiltRange()[2].Mid : TiltAxisCentre()[2];
    s.NegateY = P.Type == PelluneTiltNr;
    s.NegateZ = P.Type == PelluneCompassNr;
    s.NegateAngleX = P.Type == TavikKestoHrtActivityNr || P.Type == TavikKestoActivityNr;
    s.Boundary = TiltBoundary();
    s.InMs2 = AccelerationInMs2();
    s.Gravity = AccelerationGravity();
    s.K90 = K90CorrectionOn();
    s.Quiescent = QuiescentCorrectionOn();
    s.PitchLimitOff = DisablePitchLimit();
    s.Offsets = TiltOffsetOn();
    s.OffsetX = AngleOffsetX();
    s.OffsetY = AngleOffsetY();
    s.OffsetZ = AngleOffsetZ();
    s.Statistics = &ChannelStatistics()[2];
    return s;
}

TTiltSampleContext TiltSampleContext(TConversionPass& P)
{
    TTiltSampleContext c;
    c.MeasNr = P.S.MeasNr;
    c.InRange = IsInConvertRange(P);
    if (UsePositionCorrection())
        c.GravityFactor = GravityFactor();
    return c;
}

void ConvertTiltRecord(TConversionPass& P, uint16_t AX, uint16_t AY, uint16_t AZ, TTiltResult& R,
                       const QString& ADateTimeText)
{
    const QByteArray text = ADateTimeText.toLatin1();
    ConvertTiltSample(P, TiltSampleSetup(P), TiltSampleContext(P), AX, AY, AZ, R,
                      std::string_view(text.constData(), text.size()));
}

// An angle no row can show as whole degrees of a sane size takes the text route.
bool PlainAngle(double AValue)
{
    return std::isfinite(AValue) && std::abs(AValue) < 1e15;
}

// The angle as AppendAngle writes a plain one: whole degrees, halves away
// from zero (as std::round, worked out on the integer part: exact below 1e15).
char* PutPlainAngle(char* AOut, double AValue)
{
    long long whole = static_cast<long long>(AValue);
    const double fraction = AValue - static_cast<double>(whole);
    if (fraction >= 0.5)
        ++whole;
    else if (fraction <= -0.5)
        --whole;
    return std::to_chars(AOut, AOut + 24, whole).ptr;
}

void WriteA90Row(TConversionPass& P, std::string& ALine, int AMeasNr, std::string_view ADateTimeText,
                 const TA90Angles& AAngles)
{
    bool plain = true;
    for (const double v : AAngles.Values)
        plain = plain && PlainAngle(v);
    if (!plain) {
        // A row for every axis sample: built as bytes (numbers, the date and
        // time, tabs), not through a text per field.
        ALine.clear();
        char digits[16];
        ALine.append(digits, std::to_chars(digits, digits + sizeof digits, AMeasNr).ptr);
        ALine += '\t';
        AppendA90DateTime(ALine, ADateTimeText);
        for (const double v : AAngles.Values) {
            ALine += '\t';
            AppendAngle(ALine, v);
        }
        ALine += "\r\n";
        P.S.Files.A90File.WriteLatin1(ALine.data(), static_cast<qsizetype>(ALine.size()));
        return;
    }
    // The usual row, written straight into the room kept in ALine: the
    // number, the text, eight angles of at most 20 characters, tabs, CR LF.
    const size_t room = 16 + ADateTimeText.size() + 8 * 24 + 2;
    if (ALine.size() < room)
        ALine.resize(room);
    char* const start = ALine.data();
    char* p = std::to_chars(start, start + 16, AMeasNr).ptr;
    *p++ = '\t';
    std::memcpy(p, ADateTimeText.data(), ADateTimeText.size());
    if (!DatHeader().DateAndTimeTogether)
        if (void* blank = std::memchr(p, ' ', ADateTimeText.size()))
            *static_cast<char*>(blank) = '\t';
    p += ADateTimeText.size();
    for (const double v : AAngles.Values) {
        *p++ = '\t';
        p = PutPlainAngle(p, v);
    }
    *p++ = '\r';
    *p++ = '\n';
    P.S.Files.A90File.WriteLatin1(start, static_cast<qsizetype>(p - start));
}

// The arithmetic of a sample, touching no state of the pass: AResult (pitch
// and roll as computed, before the remembered roll), ALast and the .A90
// row's numbers.
static void TiltSampleValues(const TTiltSampleSetup& U, const TTiltSampleContext& AContext, uint16_t AX,
                             uint16_t AY, uint16_t AZ, TTiltResult& R, TTiltLast& ALast, TA90Angles& AAngles)
{
    // 2, 3. Gains.
    double gx = U.GainX, gy = U.GainY, gz = U.GainZ;
    if (U.PositionCorrection) {
        const double f = AContext.GravityFactor;
        gx *= f;
        gy *= f;
        gz *= f;
    }
    // 4. Centres and components.
    R.AxisX = AX - U.CentreX;
    R.AxisY = AY - U.CentreY;
    R.AxisZ = AZ - U.CentreZ;
    if (U.NegateY)
        R.AxisY = -R.AxisY;
    if (U.NegateZ)
        R.AxisZ = -R.AxisZ;
    const double Ax = R.AxisX * gx, Ay = R.AxisY * gy, Az = R.AxisZ * gz;
    // 5. Length and activity.
    ALast.RawLength = RoundHalfToEvenInt(std::sqrt(R.AxisX * R.AxisX + R.AxisY * R.AxisY + R.AxisZ * R.AxisZ));
    R.Length = std::sqrt(Ax * Ax + Ay * Ay + Az * Az);
    R.LengthMg = RoundHalfToEven(R.Length * 1000);
    R.Activity = std::abs(R.LengthMg - 1000);
    R.ExternalAcceleration = R.Activity >= U.Boundary ? 1 : 0;
    R.AxisXInt = RoundHalfToEvenInt(R.AxisX);
    R.AxisYInt = RoundHalfToEvenInt(R.AxisY);
    R.AxisZInt = RoundHalfToEvenInt(R.AxisZ);
    ALast.XMg = RoundHalfToEvenInt(1000 * Ax);
    ALast.YMg = RoundHalfToEvenInt(1000 * Ay);
    ALast.ZMg = RoundHalfToEvenInt(1000 * Az);
    R.MgX = ALast.XMg;
    R.MgY = ALast.YMg;
    R.MgZ = ALast.ZMg;
    // 6. Output units.
    R.AccX = Ax;
    R.AccY = Ay;
    R.AccZ = Az;
    R.LengthOut = R.Length;
    if (U.InMs2) {
        const double g = U.Gravity;
        R.AccX *= g;
        R.AccY *= g;
        R.AccZ *= g;
        R.LengthOut *= g;
    }
    ALast.VectorLength = R.LengthOut;
    // 7. Pitch and roll (the caller keeps the roll of a steep pitch).
    if (AContext.PitchAndRoll) {
        R.Roll = std::atan2(-Ay, Az) * DegreesPerRadian;
        R.Pitch = std::atan2(-Ax, std::sqrt(Ay * Ay + Az * Az)) * DegreesPerRadian;
    }
    // 8. Tilt angles.
    TTiltAngles a = TiltAngles(Ax, Ay, Az);
    if (U.NegateAngleX)
        a.X = -a.X;
    const double sum = std::abs(a.X) + std::abs(a.Y) + std::abs(a.Z);
    // 9. Corrected angles.
    TTiltAngles c = a;
    double sumCor = sum;
    if (U.K90)
        c = Corrected90(a, U.Quiescent, sumCor);
    AAngles = TA90Angles{{a.X, a.Y, a.Z, c.X, c.Y, c.Z, sum, sumCor}};
    // 11. Final angles.
    R.AngleX = c.X;
    R.AngleY = c.Y;
    R.AngleZ = c.Z;
    if (U.Offsets) {
        R.AngleX = WithAngleOffset(R.AngleX, U.OffsetX);
        R.AngleY = WithAngleOffset(R.AngleY, U.OffsetY);
        R.AngleZ = WithAngleOffset(R.AngleZ, U.OffsetZ);
    }
}

static void MakeA90FileOnce(TConversionPass& P, TTiltState& st)
{
    if (!st.A90Made) {
        MakeA90File(P);
        st.A90Made = true;
    }
}

static void AddTiltStatistics(const TTiltSampleSetup& ASetup, uint16_t AX, uint16_t AY, uint16_t AZ,
                              const TTiltResult& AResult)
{
    ASetup.Statistics[0].Add(AX, AResult.AngleX);
    ASetup.Statistics[1].Add(AY, AResult.AngleY);
    ASetup.Statistics[2].Add(AZ, AResult.AngleZ);
}

void ConvertTiltSample(TConversionPass& P, const TTiltSampleSetup& ASetup, const TTiltSampleContext& AContext,
                       uint16_t AX, uint16_t AY, uint16_t AZ, TTiltResult& R, std::string_view ADateTimeText,
                       TA90Angles* AAnglesOut)
{
    TTiltState& st = state();
    TPassState& S = P.S;
    // 1. The angle file, at the first sample of the pass.
    MakeA90FileOnce(P, st);
    // 2.-9., 11.
    TA90Angles angles;
    TiltSampleValues(ASetup, AContext, AX, AY, AZ, R, st.Last, angles);
    // 7. A steep pitch keeps the last roll.
    if (AContext.PitchAndRoll) {
        if (std::abs(R.Pitch) <= 65 || S.RememberedRoll == 1000.0 || ASetup.PitchLimitOff)
            S.RememberedRoll = R.Roll;
        else
            R.Roll = S.RememberedRoll;
    }
    // 10. The .A90 row.
    if (AContext.InRange) {
        if (AAnglesOut)
            *AAnglesOut = angles;
        else
            WriteA90Row(P, st.A90Line, AContext.MeasNr, ADateTimeText, angles);
    }
    // 12. Statistics.
    AddTiltStatistics(ASetup, AX, AY, AZ, R);
}

void AddTiltMotionRows(TConversionPass& P, TDateTime AWhen, const TTiltResult& R)
{
    const TTiltLast& last = TiltLast();
    if (TData* tnr = P.DataSet(dkTNR))
        tnr->Add(P.S.MeasNr, AWhen,
                 {R.LengthMg, static_cast<double>(last.RawLength), static_cast<double>(last.XMg),
                  static_cast<double>(last.YMg), static_cast<double>(last.ZMg), static_cast<double>(R.AxisXInt),
                  static_cast<double>(R.AxisYInt), static_cast<double>(R.AxisZInt)});
    if (TData* acc = P.DataSet(dkACC))
        acc->Add(P.S.MeasNr, AWhen, {R.LengthOut, R.AccX, R.AccY, R.AccZ});
}

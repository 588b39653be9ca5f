#include "decoders/tilt_tag_decoders.h"

#include <array>
#include <cmath>
#include <optional>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/conversion_reporter.h"
#include "conversion/decoder_table.h"
#include "conversion/formulas.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_definitions.h"
#include "data/data_set.h"
#include "decoders/activity_aggregation.h"
#include "decoders/family_rows.h"
#include "decoders/magnetic_conversion.h"
#include "decoders/temperature_decoders.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/interval_features.h"
#include "foundation/text_util.h"

namespace {

TTiltResult& tiltResult()
{
    static TTiltResult r;
    return r;
}

void ResetTiltTagState()
{
    tiltResult() = TTiltResult();
    ResetMagneticConversion();
    TActivityConvertion::Reset();
}

QString MillisecondSeparator()
{
    return DatFormatOptions().DecimalPointMode != 0 ? QStringLiteral(".") : QStringLiteral(",");
}

// Round as the data files always have: halves to even.
double RoundEven(double AValue)
{
    return std::nearbyint(AValue);
}

bool IsMagneticTag(TLoggerType AType)
{
    return AType == TavikCompTiltNr || AType == TavikMagneticNr || AType == TavikGeoMagNr;
}

// The samples per second of a burst index; 0: no burst.
int BurstSamples(TConversionPass& P, int AIndex)
{
    return P.Logger.GetBurstIndexToMeasurements(static_cast<uint8_t>(AIndex));
}

// The angle rows of an axis sample of the tilt tag without temperature and
// pressure.
void AddAxisRows(TConversionPass& P, TDateTime AWhen, const TTiltResult& R)
{
    TPassState& S = P.S;
    AddFamilyRow(P, dkDAB, AWhen, {NullCell(), NullCell(), IntCell(S.RawAxisX), IntCell(S.RawAxisY), IntCell(S.RawAxisZ)});
    AddFamilyRow(P, dkDAT, AWhen,
                 {NullCell(), NullCell(), UnitCell(R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle),
                  UnitCell(R.AngleZ, &FormatAngle), IntCell(R.ExternalAcceleration), UnitCell(R.Roll, &FormatAngle)});
}

// The vector rows of an axis sample and its activity; a minute the
// sample closes gets its variance and category in its last ACT row.
void AddMotionRows(TConversionPass& P, TDateTime AWhen, const TTiltResult& R)
{
    AddTiltMotionRows(P, AWhen, R);
    TData* act = P.DataSet(dkACT);
    const int actLast = act ? act->DataCount2() - 1 : -1;
    // The tag keeps its minutes in ACT only; its DAT row is the measurement's.
    if (TActivityConvertion::Add(P.S.MeasNr - 1, actLast, AWhen, R.Activity) && act && ActOutIndexACT() >= 0 &&
        ActOutIndexACT() < act->DataCount2()) {
        act->SetValue(0, ActOutIndexACT(), ActOutVariance());
        act->SetValue(1, ActOutIndexACT(), ActOutCategory());
    }
    if (act)
        act->Add(P.S.MeasNr, AWhen,
                 {std::nullopt, std::nullopt, R.Activity, static_cast<double>(R.ExternalAcceleration)});
}

bool ReadAxisFrame(TConversionPass& P, bool AAppend)
{
    TPassState& S = P.S;
    if (!S.Dump.ReadDadWordTriple(AAppend, S.RawAxisX, S.RawAxisY, S.RawAxisZ))
        return StopAtDamagedRecord(P, QStringLiteral("axis frame"));
    return true;
}

// The magnetometer frame that follows the axis frame: two words on the
// compass-tilt tag, three on the magnetic tags.
bool ReadMagnetometerFrame(TConversionPass& P, std::array<uint16_t, 3>& AWords)
{
    TPassState& S = P.S;
    if (P.Type == TavikCompTiltNr) {
        if (!S.Dump.ReadDadGroup4(true))
            return StopAtDamagedRecord(P, QStringLiteral("magnetometer frame"));
        const auto& b = S.Dump.RawB;
        AWords = {static_cast<uint16_t>(b[0] + 256 * b[1]), static_cast<uint16_t>(b[2] + 256 * b[3]), 1};
        return true;
    }
    if (!S.Dump.ReadDadWordTriple(true, AWords[0], AWords[1], AWords[2]))
        return StopAtDamagedRecord(P, QStringLiteral("magnetometer frame"));
    return true;
}

QString FieldText(double AValue)
{
    return FloatToStrWidth(0, 2, DatFormatOptions().DecimalPointMode, AValue);
}

void WriteLine(TConversionTextFile& AFile, TPassState& S, std::initializer_list<QString> AFields)
{
    if (!AFile.IsOpen())
        return;
    const QChar sep = FieldSeparatorChar();
    QString line = QString::number(S.MeasNr) + sep + CurDateTimeText();
    for (const QString& f : AFields)
        line += sep + f;
    AFile.WriteLn(line);
}

QString N(int64_t AValue)
{
    return QString::number(AValue);
}

// The .MNR and .MHN lines of a sample; AAll adds the .MAG and .BMD lines.
void WriteMagneticLines(TConversionPass& P, const TMagneticSample& AS, bool AAll)
{
    TPassState& S = P.S;
    TConversionFiles& F = S.Files;
    const TMagneticResult& m = AS.Result;
    WriteLine(F.MnrFile, S,
              {N(m.Gn), N(m.Gr), N(m.Normalized[0]), N(m.Normalized[1]), N(m.Normalized[2]), N(m.Raw[0]),
               N(m.Raw[1]), N(m.Raw[2])});
    WriteLine(F.MhnFile, S, {N(m.Horizontal), N(m.Xhn), N(m.Yhn)});
    if (!AAll)
        return;
    WriteLine(F.MagFile, S, {FieldText(m.Total), FieldText(m.Field[0]), FieldText(m.Field[1]), FieldText(m.Field[2])});
    const auto& c = AS.Axes.CentreCorrection;
    WriteLine(F.BmdFile, S, {N(m.Raw[0]), N(m.Raw[1]), N(m.Raw[2]), N(c[0]), N(c[1]), N(c[2])});
}

// The temperature and pressure cells of a row, or two nulls.
struct TTempPressCells {
    TRowCell RawT = NullCell(), RawP = NullCell(), T = NullCell(), P = NullCell();
};

// The rows of a record with a magnetometer sample: one DAB and one DAT row
// carrying every channel of the type.
void AddMagneticRows(TConversionPass& P, TDateTime AWhen, const TTempPressCells& C, const TTiltResult& R,
                     const TMagneticSample& AS)
{
    const TPassState& S = P.S;
    const TMagneticResult& m = AS.Result;
    const auto& w = AS.Words;
    const TRowCell x = IntCell(S.RawAxisX), y = IntCell(S.RawAxisY), z = IntCell(S.RawAxisZ);
    const TRowCell ea = IntCell(R.ExternalAcceleration);
    const TRowCell heading = IntCell(static_cast<double>(m.Heading));
    const TRowCell point = IntCell(m.CompassPoint);
    if (P.Type == TavikCompTiltNr) {
        AddFamilyRow(P, dkDAB, AWhen, {C.RawT, C.RawP, x, y, z, IntCell(w[0]), IntCell(w[1])});
        AddFamilyRow(P, dkDAT, AWhen,
                     {C.T, C.P, UnitCell(R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle),
                      UnitCell(R.AngleZ, &FormatAngle), ea, heading, point});
        return;
    }
    const bool swap = SwapTiltXZ();
    AddFamilyRow(P, dkDAB, AWhen, {C.RawT, C.RawP, x, y, z, IntCell(w[0]), IntCell(w[1]), IntCell(w[2])});
    AddFamilyRow(P, dkDAT, AWhen,
                 {C.T, C.P, UnitCell(swap ? R.AngleZ : R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle),
                  UnitCell(swap ? R.AngleX : R.AngleZ, &FormatAngle), ea, heading, point, IntCell(m.Inclination),
                  IntCell(RoundEven(m.Total)), UnitCell(R.Roll, &FormatAngle)});
}

// The magnetometer frame of a record after its axis frame: converted, its
// rows and lines written when the measurement is in range.
bool DecodeMagnetometerFrame(TConversionPass& P, TDateTime AWhen, const TTempPressCells& C, const TTiltResult& R)
{
    std::array<uint16_t, 3> words{};
    if (!ReadMagnetometerFrame(P, words))
        return false;
    const TMagneticSample& sample = P.Type == TavikCompTiltNr
                                        ? ConvertCompassTiltRecord(P, words[0], words[1], R)
                                        : ConvertMagneticRecord(P, words[0], words[1], words[2]);
    if (IsInConvertRange(P)) {
        AddMagneticRows(P, AWhen, C, R, sample);
        WriteMagneticLines(P, sample, true);
    }
    return true;
}

// The further samples of a running burst: each its own measurement number,
// the burst's time stamp plus its milliseconds.
bool DecodeTiltFrame(TConversionPass& P)
{
    TPassState& S = P.S;
    TTiltResult& R = tiltResult();
    const QString prefix = CurTimeText().left(8);
    const int n = BurstSamples(P, S.BurstIndex);
    while (S.InBurst) {
        if (!ReadAxisFrame(P, true))
            return false;
        ++S.MeasNr;
        ++S.ConvertedCount;
        const auto ms = static_cast<uint16_t>(std::trunc(S.BurstSample * 1000.0 / n + 0.5));
        S.BurstMsText = BurstMillisecondText(ms);
        const QString time = prefix + MillisecondSeparator() + S.BurstMsText;
        BuildDateTimeText(CurDateText(), time);
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateText() + QLatin1Char(' ') + time);
        if (IsInConvertRange(P)) {
            const TDateTime when = CurMeasDateTime() + ms / 86400000.0;
            AddMotionRows(P, CurMeasDateTime(), R);
            AddAxisRows(P, when, R);
        }
        if (++S.BurstSample >= n) {
            S.BurstSample = 0;
            S.InBurst = false;
        }
    }
    return true;
}

}  // namespace

bool DecodeTiltTagRecord(TConversionPass& P)
{
    TPassState& S = P.S;
    const bool magnetic = IsMagneticTag(P.Type);
    TTiltResult& R = tiltResult();

    // 1. The record's one time step; a burst starts with its first sample.
    const TIntervalFeatures row = CurrentIntervalRow();
    S.BurstIndex = 0;
    NextMeasurement(S.MeasNr, true, false);
    const int n = row.BurstOn ? BurstSamples(P, row.BurstIndex) : 0;
    if (row.BurstOn && S.MeasNr > 1 && P.Type == TavikTiltNr && P.Firmware >= 5 &&
        (S.TiltAxisFrame || !S.TiltSecondFrame) && n > 0) {
        S.BurstIndex = row.BurstIndex;
        S.InBurst = true;
        S.BurstSample = 1;  // this record's sample is the burst's first
        S.BurstMsText = BurstMillisecondText(0);
        CurTimeText() = CurTimeText().left(8) + MillisecondSeparator() + S.BurstMsText;
        if (n <= 1) {
            S.InBurst = false;
            S.BurstSample = 0;
        }
    } else {
        S.InBurst = false;
        S.BurstSample = 0;
    }
    UpdateDateTimeText();
    const TDateTime when = CurMeasDateTime();

    // 2. A secondary axis record, with its magnetometer frame on the
    // compass-tilt and magnetic tags.
    if (S.TiltAxisFrame) {
        if (!ReadAxisFrame(P, false))
            return false;
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateTimeText());
        if (IsInConvertRange(P)) {
            AddMotionRows(P, when, R);
            if (!magnetic)
                AddAxisRows(P, when, R);
        }
        if (S.InBurst && !DecodeTiltFrame(P))
            return false;
        if (magnetic && !DecodeMagnetometerFrame(P, when, TTempPressCells(), R))
            return false;
        if (!IntervalJustChanged())
            ++S.SecondaryCount;
        FinishRow(S);
        return true;
    }

    // 3. Temperature and pressure of the pass's frame.
    const double measuredT = TUtilConv::GetTemperatureReference(S.TempRef, S.MeasNr, FreezeStepOn());
    const TTemperatureCorrectPressure pressure = CompensatedPressure(P, S.RawValue2, measuredT, S.TempDvFlag);
    const bool inRange = IsInConvertRange(P);
    if (inRange) {
        WriteTemperatureOOR(S, S.TempDvCode, S.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, S.RawTemp, S.Temp);
        WritePressureOOR(S, pressure.POOR_DV, pressure.POOR_UV, P.OOR_Press.DV.TcSt, P.OOR_Press.UV.Ori,
                         pressure.Ptc, pressure.PressureUnit);
    }
    AddChannelStatistics(1, S.RawTemp, S.Temp);
    AddChannelStatistics(2, S.RawValue2, pressure.PressureUnit);
    TTempPressCells cells;
    cells.RawT = IntCell(S.RawTemp);
    cells.RawP = IntCell(S.RawValue2);
    cells.T = UnitCell(S.Temp, &FormatTemperature);
    cells.P = UnitCell(pressure.PressureUnit, &FormatPressure);

    // 4. A secondary temperature-pressure record; the rows keep the type's
    // width, its other channels null.
    if (S.TiltSecondFrame) {
        if (inRange) {
            AddPressureBinRow(P, when, pressure);
            const TRowCell n0 = NullCell();
            if (P.Type == TavikCompTiltNr) {
                AddFamilyRow(P, dkDAB, when, {cells.RawT, cells.RawP, n0, n0, n0, n0, n0});
                AddFamilyRow(P, dkDAT, when, {cells.T, cells.P, n0, n0, n0, n0, n0, n0});
                // The magnetic lines repeat the last sample's values.
                WriteMagneticLines(P, LastMagneticSample(), false);
            } else if (magnetic) {
                AddFamilyRow(P, dkDAB, when, {cells.RawT, cells.RawP, n0, n0, n0, n0, n0, n0});
                AddFamilyRow(P, dkDAT, when, {cells.T, cells.P, n0, n0, n0, n0, n0, n0, n0, n0, n0});
            } else {
                AddFamilyRow(P, dkDAB, when, {cells.RawT, cells.RawP, n0, n0, n0});
                AddFamilyRow(P, dkDAT, when, {cells.T, cells.P, n0, n0, n0, n0, n0});
            }
        }
        if (!IntervalJustChanged())
            ++S.SecondaryCount;
        FinishRow(S);
        return true;
    }

    // 5. A combined record: the axis frame follows, then the magnetometer
    // frame on the compass-tilt and magnetic tags.
    S.Dump.CheckPageEnd(P.PageEndCheck());
    if (!ReadAxisFrame(P, true))
        return false;
    ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateTimeText());
    if (inRange) {
        AddPressureBinRow(P, when, pressure);
        AddMotionRows(P, when, R);
        if (!magnetic) {
            AddFamilyRow(P, dkDAB, when, {cells.RawT, cells.RawP, IntCell(S.RawAxisX), IntCell(S.RawAxisY), IntCell(S.RawAxisZ)});
            AddFamilyRow(P, dkDAT, when,
                         {cells.T, cells.P, UnitCell(R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle),
                          UnitCell(R.AngleZ, &FormatAngle), IntCell(R.ExternalAcceleration),
                          UnitCell(R.Roll, &FormatAngle)});
        }
    }
    if (S.InBurst && !DecodeTiltFrame(P))
        return false;
    if (magnetic && !DecodeMagnetometerFrame(P, when, cells, R))
        return false;
    S.SecondaryCount = 0;
    FinishRow(S);
    return true;
}

void InstallTiltTagDecoders()
{
    SetRecordDecoder(9, &DecodeTiltTagRecord);
    AddDecoderPassReset(&ResetTiltTagState);
}

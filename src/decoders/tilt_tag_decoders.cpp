#include "decoders/tilt_tag_decoders.h"

#include <cmath>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/conversion_reporter.h"
#include "conversion/decoder_table.h"
#include "conversion/formulas.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "decoders/family_rows.h"
#include "decoders/temperature_decoders.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/interval_features.h"

namespace {

TTiltResult& tiltResult()
{
    static TTiltResult r;
    return r;
}

void ResetTiltTagState()
{
    tiltResult() = TTiltResult();
}

QString MillisecondSeparator()
{
    return DatFormatOptions().DecimalPointMode != 0 ? QStringLiteral(".") : QStringLiteral(",");
}

// The samples per second of a burst index; 0: no burst.
int BurstSamples(TConversionPass& P, int AIndex)
{
    return P.Logger.GetBurstIndexToMeasurements(static_cast<uint8_t>(AIndex));
}

// The angle rows of an axis sample without temperature and pressure.
void AddAxisRows(TConversionPass& P, TDateTime AWhen, const TTiltResult& R)
{
    TPassState& S = P.S;
    AddFamilyRow(P, dkDAB, AWhen, {NullCell(), NullCell(), IntCell(S.RawAxisX), IntCell(S.RawAxisY), IntCell(S.RawAxisZ)});
    AddFamilyRow(P, dkDAT, AWhen,
                 {NullCell(), NullCell(), UnitCell(R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle),
                  UnitCell(R.AngleZ, &FormatAngle), IntCell(R.ExternalAcceleration), UnitCell(R.Roll, &FormatAngle)});
}

void AddMotionRows(TConversionPass& P, TDateTime AWhen, const TTiltResult& R)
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

bool ReadAxisFrame(TConversionPass& P, bool AAppend)
{
    TPassState& S = P.S;
    if (!S.Dump.ReadDadWordTriple(AAppend, S.RawAxisX, S.RawAxisY, S.RawAxisZ))
        return StopAtDamagedRecord(P, QStringLiteral("axis frame"));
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
    if (P.Type != TavikTiltNr) {
        P.Reporter.Error(QStringLiteral("Conversion Error"),
                         QStringLiteral("The magnetometer records of %1 recorders cannot be converted by this "
                                        "version.\rTerminating conversion!")
                             .arg(P.Logger.LoggerTypeName()));
        S.EndOfDump = true;
        return false;
    }
    TTiltResult& R = tiltResult();

    // 1. The record's one time step; a burst starts with its first sample.
    const TIntervalFeatures row = CurrentIntervalRow();
    S.BurstIndex = 0;
    NextMeasurement(S.MeasNr, true, false);
    const int n = row.BurstOn ? BurstSamples(P, row.BurstIndex) : 0;
    if (row.BurstOn && S.MeasNr > 1 && P.Firmware >= 5 && (S.TiltAxisFrame || !S.TiltSecondFrame) && n > 0) {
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

    // 2. A secondary axis record.
    if (S.TiltAxisFrame) {
        if (!ReadAxisFrame(P, false))
            return false;
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateTimeText());
        if (IsInConvertRange(P)) {
            AddMotionRows(P, when, R);
            AddAxisRows(P, when, R);
        }
        if (S.InBurst && !DecodeTiltFrame(P))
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

    // 4. A secondary temperature-pressure record.
    if (S.TiltSecondFrame) {
        if (inRange) {
            AddPressureBinRow(P, when, pressure);
            AddFamilyRow(P, dkDAB, when, {IntCell(S.RawTemp), IntCell(S.RawValue2), NullCell(), NullCell(), NullCell()});
            AddFamilyRow(P, dkDAT, when,
                         {UnitCell(S.Temp, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure),
                          NullCell(), NullCell(), NullCell(), NullCell(), NullCell()});
        }
        if (!IntervalJustChanged())
            ++S.SecondaryCount;
        FinishRow(S);
        return true;
    }

    // 5. A combined record: the axis frame follows.
    S.Dump.CheckPageEnd(P.PageEndCheck());
    if (!ReadAxisFrame(P, true))
        return false;
    ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateTimeText());
    if (inRange) {
        AddPressureBinRow(P, when, pressure);
        AddMotionRows(P, when, R);
        AddFamilyRow(P, dkDAB, when,
                     {IntCell(S.RawTemp), IntCell(S.RawValue2), IntCell(S.RawAxisX), IntCell(S.RawAxisY),
                      IntCell(S.RawAxisZ)});
        AddFamilyRow(P, dkDAT, when,
                     {UnitCell(S.Temp, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure),
                      UnitCell(R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle),
                      UnitCell(R.AngleZ, &FormatAngle), IntCell(R.ExternalAcceleration),
                      UnitCell(R.Roll, &FormatAngle)});
    }
    if (S.InBurst && !DecodeTiltFrame(P))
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

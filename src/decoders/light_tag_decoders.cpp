/*
 * Turns the records of two tag types into rows of raw and converted values. The light tag's frames
 * are unpacked into 10-bit samples, and the frame flags choose whether each sample is a
 * measurement of its own or half of a temperature and light pair. The pop-up tag's records hold
 * 16-bit words, are read here directly from the dump and yield one measurement each, with an extra
 * row of coded values. Both paths pass raw and converted values through the shared pass state, so
 * conversion must come before the rows that use them.
 */
#include "decoders/light_tag_decoders.h"

#include <array>
#include <cmath>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/conversion_utils.h"
#include "conversion/decoder_table.h"
#include "conversion/family_settings.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "decoders/family_rows.h"
#include "decoders/temperature_decoders.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration.h"
#include "foundation/global_variables.h"
#include "foundation/register_image_ops.h"

namespace {

constexpr uint16_t LightBinMax = 1023;

// The tilt result of the pop-up tag's long records.
TTiltResult& tiltResult()
{
    // Static, so it outlives a record; ResetLightTagState, registered below as a pass reset,
    // empties it.
    static TTiltResult r;
    return r;
}

void ResetLightTagState()
{
    tiltResult() = TTiltResult();
}

// ---------------------------------------------------------------- light tag

void WriteTemperatureLines(TConversionPass& P, uint16_t ARead)
{
    TPassState& S = P.S;
    WriteTemperatureOOR(S, S.TempDvCode, S.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, ARead, S.Temp);
}

// Reads the codes and the value that CalcLight leaves in the pass state, so CalcLight must have
// run for this sample first.
void WriteLightLines(TConversionPass& P)
{
    TPassState& S = P.S;
    WriteLightOOR(S, S.LightDvCode, S.LightUvCode, P.OOR_Light.DV.TcSt, P.OOR_Light.UV.Ori, S.RawLight,
                  S.LightValue);
}

// Rows only inside the conversion range, and none for a frame the reader
// found erased (all 255, skipped by the user's choice).
bool RowDue(TConversionPass& P)
{
    return IsInConvertRange(P) && P.S.Dump.FrameHasData;
}

// A temperature sample of its own: converted, its rows, one more record of
// the secondary cycle.
void TemperatureMeasurement(TConversionPass& P, uint16_t ASample)
{
    TPassState& S = P.S;
    S.RawTemp = ASample;
    ConvertFirstTemperature(P);
    NextMeasurement(S.MeasNr, true, true);
    if (RowDue(P)) {
        WriteTemperatureLines(P, ASample);
        AddFamilyRow(P, dkDAB, CurMeasDateTime(), {IntCell(ASample)});
        AddFamilyRow(P, dkDAT, CurMeasDateTime(), {UnitCell(S.Temp, &FormatTemperature)});
    }
    // Outside the row test, so a sample that gets no row is still handed to the statistics
    // (channel 1 temperature, channel 2 light).
    AddChannelStatistics(1, ASample, S.Temp);
    FinishRow(S);
    // Counts the single samples since the last pair; PairMeasurement sets it back to 0.
    ++S.SecondaryCount;
}

void LightMeasurement(TConversionPass& P, uint16_t ASample)
{
    TPassState& S = P.S;
    S.RawLight = ASample;
    // A lone light sample brings no temperature, so the correction uses the S.TempRef already in
    // the pass state. The call comes before NextMeasurement and so works with the previous
    // measurement number.
    CalcLight(P);
    NextMeasurement(S.MeasNr, true, true);
    if (RowDue(P)) {
        WriteLightLines(P);
        // The null cell holds the temperature column, so that the light lands in the second column
        // as it does for a pair.
        AddFamilyRow(P, dkDAB, CurMeasDateTime(), {NullCell(), IntCell(ASample)});
        AddFamilyRow(P, dkDAT, CurMeasDateTime(), {NullCell(), UnitCell(S.LightValue, &FormatLight)});
    }
    AddChannelStatistics(2, ASample, S.LightValue);
    FinishRow(S);
    ++S.SecondaryCount;
}

// A temperature and a light taken together.
void PairMeasurement(TConversionPass& P, uint16_t ATemp, uint16_t ALight)
{
    TPassState& S = P.S;
    S.RawTemp = ATemp;
    // Converted before the light, because CalcLight reads the temperature state of the pass.
    ConvertFirstTemperature(P);
    S.RawLight = ALight;
    CalcLight(P);
    NextMeasurement(S.MeasNr, true, true);
    if (RowDue(P)) {
        WriteTemperatureLines(P, ATemp);
        WriteLightLines(P);
        AddFamilyRow(P, dkDAB, CurMeasDateTime(), {IntCell(ATemp), IntCell(ALight)});
        AddFamilyRow(P, dkDAT, CurMeasDateTime(),
                     {UnitCell(S.Temp, &FormatTemperature), UnitCell(S.LightValue, &FormatLight)});
    }
    AddChannelStatistics(1, ATemp, S.Temp);
    AddChannelStatistics(2, ALight, S.LightValue);
    FinishRow(S);
    S.SecondaryCount = 0;
}

// ---------------------------------------------------------------- pop-up tag

// The pop-up tag's measurement mode, decoded from its image when it was
// loaded: mode 1 stores the long records.
bool SatTagLongRecords()
{
    return PopUpTagSettings().RunMode == 1;
}

// A missing set gives 0 here, whereas in TCorrectWith it gives the value back unchanged: without
// correction constants the raw value is simply used uncorrected.
double ConvertWith(const IConstantsPtr& ASet, double AValue)
{
    return ASet ? ASet->Convert(AValue) : 0.0;
}

double TCorrectWith(const IConstantsPtr& ASet, double AValue, double T)
{
    return ASet ? ASet->ConvertTCorrect(AValue, T) : AValue;
}

// The plain polynomial of a set, with its fault made known: Convert answers
// 0 for a value it cannot compute, which would pass for a real light.
bool TryPolynomial(const IConstantsPtr& ASet, double AValue, double& AResult)
{
    if (!ASet || ASet->Count() == 0 || !std::isfinite(AValue))
        return false;
    double result = ASet->Constant(0);
    // Constant i belongs to power i, so a set of 5 constants runs up to the fourth power. The
    // empty set was turned away above, so this cannot fall below 0.
    const int n = static_cast<uint8_t>(ASet->Count() - 1);
    for (int i = 1; i <= n; ++i)
        result += ASet->Constant(i) * std::pow(AValue, i);
    // Tested before AResult is written, so the caller's variable is untouched whenever the answer
    // is false.
    if (!std::isfinite(result))
        return false;
    AResult = result;
    return true;
}

}  // namespace

// The fifth byte holds the two high bits of all four samples, the first sample's in its top bits.
// For example 10, 20, 30, 40 and 0x1B (bit pairs 0, 1, 2, 3) give 10, 276, 542 and 808.
std::array<uint16_t, 4> UnpackLightSamples(const std::array<uint8_t, 5>& b)
{
    return {static_cast<uint16_t>(((b[4] & 0xC0) >> 6) * 256 + b[0]),
            static_cast<uint16_t>(((b[4] & 0x30) >> 4) * 256 + b[1]),
            static_cast<uint16_t>(((b[4] & 0x0C) >> 2) * 256 + b[2]),
            static_cast<uint16_t>((b[4] & 0x03) * 256 + b[3])};
}

// Works from S.RawLight and leaves its results in S.LightValue, S.LightDvCode and S.LightUvCode.
// The order of the steps matters: the raw-value test sees the temperature-corrected bin, and the
// unit-value test sees the light after offset and drift.
void CalcLight(TConversionPass& P)
{
    TPassState& S = P.S;
    TFormulaPass& F = S.Formula;
    const double raw = S.RawLight;

    // 1. The bin moved to the calibration's reference temperature.
    const double T = TUtilConv::GetTemperatureReference(S.TempRef, S.MeasNr, FreezeStepOn());
    double value = TUtilConv::TemperatureCorrectRawValue(TrefValue(), raw, T, LightTrefConstants(), 5);
    // The correction can carry a bin past either end of the 10-bit scale.
    TUtilConv::CheckLimit(value, 0, LightBinMax);
    // 2. Unless the user turned the correction off, or the temperature is
    // outside its calibration range and the correction is off there.
    if (NoLightTempCorrection() || (S.TempDvFlag && NoTempCorrectionOutsideCalRange()))
        value = raw;

    // 3. Raw-value test; 4. the light polynomial. The estimation line runs
    // through (bin, lux) points: it gives the light itself.
    S.LightDvCode = TestLightDvOOR(static_cast<uint16_t>(std::trunc(value)), F.DvOORDetectionMethod, P.OOR_Light.DV);
    double light;
    if (S.LightDvCode != OorInRange && LightLinearEstimationOn()) {
        light = value * F.LightEstimationSlope + F.LightEstimationIntercept;
        ++F.LightEstimationCount;
    } else {
        // Without the estimation line, an out-of-range bin does not reach the polynomial; the
        // DV.TC value takes its place.
        if (S.LightDvCode != OorInRange)
            value = P.OOR_Light.DV.TC;
        light = EvaluatePolynomial(LightConstants(), 5, value);
    }

    // 5. Offset and drift.
    if (P.Parameters.AOffsetAdjustLight)
        light -= LightOffset().FValue;
    // The rate is the user's mLux per millisecond, so elapsed seconds times
    // the rate is the drift in lux (as the pressure's mbar rate gives bar).
    if (LightLinearCorrectionOn())
        light += static_cast<double>(ElapsedTotal().Seconds) * LightLinearRate();

    // 6. Unit-value test; 7. no negative light, the unit.
    S.LightUvCode = TestLightUvOOR(light, P.OOR_Light.UV);
    // Only after the unit-value test, which therefore still sees a negative light: -3 is tested as
    // -3 and stored as 0.
    if (light < 0)
        light = 0;
    // Last of all, since the steps above, the unit-value test included, work in lux.
    if (LightUnits().FType == eFootCandle)
        light *= FootCandlesPerLux;
    S.LightValue = light;
}

bool DecodeLightTagRecord(TConversionPass& P)
{
    TPassState& S = P.S;
    const auto& b = S.Dump.RawB;

    // The first record: one pair frame, temperature low, light high.
    if (S.MeasNr == 0) {
        // The densest frame holds four single samples in five bytes; frames with pairs yield fewer
        // measurements.
        PrepareDataSetRows(P, 4.0 / 5);
        // This frame has 12 bits per value, up to 4095, so both are limited to the 10-bit scale.
        // Bytes 44, 5 and 0x21 give temperature 1 * 256 + 44 = 300 and light 2 * 256 + 5 = 517.
        const auto limited = [](int v) { return static_cast<uint16_t>(v > LightBinMax ? LightBinMax : v); };
        const uint16_t temp = limited((b[2] & 0x0F) * 256 + b[0]);
        const uint16_t light = limited((b[2] >> 4 & 0x0F) * 256 + b[1]);
        PairMeasurement(P, temp, light);
        return true;
    }

    std::array<uint8_t, 5> bytes{};
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(b[i]);
    const std::array<uint16_t, 4> s = UnpackLightSamples(bytes);
    const auto& flag = S.LightFrameFlags;  // flag k at k - 1
    // The first flag found set in this order decides the layout: four temperatures, four lights,
    // two temperatures and a pair, two lights and a pair, or with none set two pairs. A frame thus
    // counts as four, three or two measurements.
    if (flag[1]) {
        for (uint16_t v : s)
            TemperatureMeasurement(P, v);
    } else if (flag[3]) {
        for (uint16_t v : s)
            LightMeasurement(P, v);
    } else if (flag[0]) {
        TemperatureMeasurement(P, s[0]);
        TemperatureMeasurement(P, s[1]);
        PairMeasurement(P, s[2], s[3]);
    } else if (flag[2]) {
        LightMeasurement(P, s[0]);
        LightMeasurement(P, s[1]);
        // In this layout the light comes before the temperature, so the last two samples change
        // places.
        PairMeasurement(P, s[3], s[2]);
    } else {
        PairMeasurement(P, s[0], s[1]);
        PairMeasurement(P, s[2], s[3]);
    }
    return true;
}

TSatTagCodes SatTagCodes(const TSatTagRecord& ARecord)
{
    const TSatTagConstants& C = SatTagConstants();
    TSatTagCodes c;
    c.T = ConvertWith(C.T5, ARecord.Temp);

    // Tenths of a degree counted from -3: 21.5 gives 245. The limits 0 and 511 stand for -3.0 and
    // 48.1 degrees.
    c.Tc = (c.T + 3.0) * 10.0;
    TUtilConv::CheckLimit(c.Tc, 0, 511);

    const double bar = ConvertWith(C.P5, TCorrectWith(C.P5TCor, ARecord.Press, c.T));
    // The depth is cut to a whole number and shifted by 10, so small negative depths still have a
    // code. 10 bar gives 99.39, cut to 99, hence code 109 and depth 99.
    double pc = std::trunc(bar * 10.1972 / 1.026) + 10.0;
    TUtilConv::CheckLimit(pc, 0, 2047);
    c.Pc = static_cast<int>(pc);
    c.Depth = c.Pc - 10;

    double lightBin = ARecord.Light;
    // Corrects with the temperature taken back from the limited code, not with c.T, so a reading
    // of 60 degrees counts as 48.1 here.
    if (!NoLightTempCorrection())
        lightBin = TCorrectWith(C.L5TCor, ARecord.Light, c.Tc / 10.0 - 3.0);
    double lg = 0;
    if (TryPolynomial(C.L5, lightBin, lg)) {
        c.Lc = 20.0 * lg + 100.0;
        TUtilConv::CheckLimit(c.Lc, 0, 255);
    } else {
        // A logarithm of 0 has code 100, so a failed polynomial gets code 0 to stay distinct from
        // it.
        c.Lc = 0;
    }
    // Taken back from the rounded code, which gives steps of 0.05: a logarithm of 1.234 has code
    // 124.68, rounded to 125, and comes back as 1.25. c.Lc itself stays unrounded.
    c.LightLog = (std::trunc(c.Lc + 0.5) - 100.0) / 20.0;
    // This value and the next take the bin as read, without the temperature correction.
    c.RawLog = ConvertWith(C.L5, ARecord.Light);
    c.RawLux = ConvertWith(C.L5Log, ARecord.Light);
    return c;
}

void AddSatTagCodedRow(TConversionPass& P, const TSatTagRecord& ARecord)
{
    TData* cbt = P.DataSet(dkCBT);
    if (!cbt)
        return;
    const TSatTagCodes c = SatTagCodes(ARecord);
    cbt->Add(P.S.MeasNr, CurMeasDateTime(),
             {c.Tc, static_cast<double>(c.Pc), c.Lc, c.T, static_cast<double>(c.Depth), c.LightLog, c.RawLog,
              c.RawLux});
}

bool DecodeSatTagRecord(TConversionPass& P)
{
    TPassState& S = P.S;
    const bool longRecord = SatTagLongRecords();
    const int size = longRecord ? 16 : 8;
    PrepareDataSetRows(P, 1.0 / size);

    // The record is read whole before it is counted: a record cut short by
    // the end of the dump is no measurement.
    std::array<uint8_t, 16> bytes{};
    // The call takes the size less one, 15 or 7, while a whole record returns the full 16 or 8.
    if (S.Dump.ReadDadFrame(bytes.data(), size - 1, false) != size)
        return StopAtDamagedRecord(P, longRecord ? QStringLiteral("16-byte record") : QStringLiteral("8-byte record"));
    // Word k has its low byte first: 0x34 followed by 0x12 is 4660.
    const auto word = [&bytes](int k) {
        return static_cast<uint16_t>(bytes[static_cast<size_t>(2 * k)] + 256 * bytes[static_cast<size_t>(2 * k + 1)]);
    };
    TSatTagRecord record;
    record.InnerTemp = word(0);
    record.Temp = word(1);
    record.Press = word(2);
    record.Light = word(3);
    S.RawTi = record.InnerTemp;
    S.RawTemp = record.Temp;
    S.RawPress = record.Press;
    S.RawLight = record.Light;
    if (longRecord) {
        // A short record leaves these four fields as they were, so the code below uses them only
        // for a long one.
        S.RawCond = word(4);
        S.RawAxisX = word(5);
        S.RawAxisY = word(6);
        S.RawAxisZ = word(7);
    }

    NextMeasurement(S.MeasNr, true, true);
    if (IsInConvertRange(P)) {
        const TSatTagConstants& C = SatTagConstants();
        // Taken after NextMeasurement and shared by the rows below, so that one record has the
        // same time in every data set.
        const TDateTime when = CurMeasDateTime();
        TTiltResult& R = tiltResult();
        if (longRecord)
            ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateText() + QLatin1Char(' ') + CurTimeText());

        if (longRecord)
            AddFamilyRow(P, dkDAB, when,
                         {IntCell(record.Temp), IntCell(record.Press), IntCell(record.InnerTemp), IntCell(record.Light),
                          IntCell(S.RawCond), IntCell(S.RawAxisX), IntCell(S.RawAxisY), IntCell(S.RawAxisZ)});
        else
            AddFamilyRow(P, dkDAB, when,
                         {IntCell(record.Temp), IntCell(record.Press), IntCell(record.InnerTemp), IntCell(record.Light)});

        const double T = ConvertWith(C.T5, record.Temp);
        const double Ti = ConvertWith(C.Ti5, record.InnerTemp);
        const double compensationT = TUtilConv::GetTemperatureReference(T, S.MeasNr, FreezeStepOn());
        // A missing constant set goes in as a default THC, since the call needs a value in either
        // case.
        const TTemperatureCorrectPressure pressure = TUtilConv::TemperatureCorrectPressure(
            S.Formula, record.Press, TrefValue(), compensationT, false, C.P5TCor ? C.P5TCor->GetHC() : THC{},
            C.P5 ? C.P5->GetHC() : THC{}, P.AIsReconvert, P.Parameters.AOffsetAdjustPress, P.OOR_Press);
        AddPressureBinRow(P, when, pressure);

        // Uses T directly, neither the compensationT of the pressure nor the limited temperature
        // of SatTagCodes, so this light can differ from the one in the coded row.
        const double lightBin =
            NoLightTempCorrection() ? static_cast<double>(record.Light) : TCorrectWith(C.L5TCor, record.Light, T);
        const double light = ConvertWith(C.L5Log, lightBin);
        // The data file shows the temperatures in the user's unit.
        const bool fahrenheit = TempUnits().FType == eFahrenheit;
        // Separate variables, because the pressure and light corrections work with T in Celsius.
        const double tShown = fahrenheit ? CelsiusToFahrenheit(T) : T;
        const double tiShown = fahrenheit ? CelsiusToFahrenheit(Ti) : Ti;

        if (longRecord) {
            AddFamilyRow(P, dkDAT, when,
                         {UnitCell(tShown, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure),
                          UnitCell(tiShown, &FormatTemperature), UnitCell(light, &FormatLight), IntCell(S.RawCond),
                          UnitCell(R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle),
                          UnitCell(R.AngleZ, &FormatAngle)});
            AddTiltMotionRows(P, when, R);
        } else {
            AddFamilyRow(P, dkDAT, when,
                         {UnitCell(tShown, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure),
                          UnitCell(tiShown, &FormatTemperature), UnitCell(light, &FormatLight)});
        }
        // Works from the raw record again, so its temperature stays in Celsius whatever unit the
        // user chose.
        AddSatTagCodedRow(P, record);
    }
    // Reached by every record read whole, also one outside the conversion range that got no rows.
    FinishRow(S);
    S.Dump.WriteDacLine(S.MeasNr);
    return true;
}

void InstallLightTagDecoders()
{
    SetRecordDecoder(10, &DecodeLightTagRecord);
    SetRecordDecoder(18, &DecodeSatTagRecord);
    // Without this, a pass could start with the tilt result of the one before.
    AddDecoderPassReset(&ResetLightTagState);
}

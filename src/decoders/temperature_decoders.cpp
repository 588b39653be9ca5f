#include "decoders/temperature_decoders.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <optional>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/conversion_utils.h"
#include "conversion/decoder_table.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "data/data_file_format.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/interval_features.h"
#include "foundation/memory_capacity.h"
#include "foundation/text_util.h"

namespace {

// One value of a unit row and the formatter of its quantity.
using TFormatter = QString (*)(double);
struct TUnitCell {
    std::optional<double> Value;
    TFormatter Format = nullptr;
};

uint16_t LowValue(const TPassState& S)
{
    const auto& b = S.Dump.RawB;
    return static_cast<uint16_t>((b[2] & 0x0F) * 256 + (b[0] & 0xFF));
}

uint16_t HighValue(const TPassState& S)
{
    const auto& b = S.Dump.RawB;
    return static_cast<uint16_t>((b[2] >> 4 & 0x0F) * 256 + (b[1] & 0xFF));
}

// The little-endian word of the first two values of the frame.
uint16_t FirstWord(const TPassState& S)
{
    const auto& b = S.Dump.RawB;
    return static_cast<uint16_t>((b[0] & 0xFF) + 256 * (b[1] & 0xFF));
}

// Head of a text row: measurement number, separator, date-time text.
QString RowHead(int AMeasNr)
{
    return QString::number(AMeasNr) + FieldSeparatorChar() + CurDateTimeText();
}

// The raw row of the current measurement: to the DAB data set when there is
// one, else a line of the .DAB file.
void AddRawRow(TConversionPass& P, TDateTime AWhen, std::initializer_list<std::optional<int>> AValues,
               bool AUseDataSet = true)
{
    TPassState& S = P.S;
    if (TData* dab = AUseDataSet ? P.DataSet(dkDAB) : nullptr) {
        std::array<TRowValue, 4> values{};
        size_t n = 0;
        for (const std::optional<int>& v : AValues)
            values[n++] = v ? TRowValue(static_cast<double>(*v)) : TRowValue();
        dab->Add(S.MeasNr, AWhen, std::span<const TRowValue>(values.data(), n));
        return;
    }
    if (!S.Files.DabFile.IsOpen())
        return;
    QString line = RowHead(S.MeasNr);
    for (const std::optional<int>& v : AValues) {
        line += FieldSeparatorChar();
        line += v ? QString::number(*v) : NullText();
    }
    S.Files.DabFile.WriteLn(line);
}

// The unit row of the current measurement: to the DAT data set when there
// is one, else a line of the .DAT file with each value in its quantity's
// decimals.
void AddUnitRow(TConversionPass& P, TDateTime AWhen, std::initializer_list<TUnitCell> ACells,
                bool AUseDataSet = true)
{
    TPassState& S = P.S;
    if (TData* dat = AUseDataSet ? P.DataSet(dkDAT) : nullptr) {
        std::array<TRowValue, 4> values{};
        size_t n = 0;
        for (const TUnitCell& c : ACells)
            values[n++] = c.Value;
        dat->Add(S.MeasNr, AWhen, std::span<const TRowValue>(values.data(), n));
        return;
    }
    if (!S.Files.DatFile.IsOpen())
        return;
    QString line = RowHead(S.MeasNr);
    for (const TUnitCell& c : ACells) {
        line += FieldSeparatorChar();
        line += c.Value ? c.Format(*c.Value) : NullText();
    }
    S.Files.DatFile.WriteLn(line);
}

// The BPD row of a pressure: the temperature-compensated bin and the
// compensation, without milliseconds. Rows take the clock's own time stamp
// where the texts of the stamp would be parsed back: the same value, but a
// two-digit year read back through the PC's century window would put late
// years into the previous century, and parsing every row is slow.
void AddBpdRow(TConversionPass& P, const TTemperatureCorrectPressure& R)
{
    if (TData* bpd = P.DataSet(dkBPD))
        bpd->Add(P.S.MeasNr, CurMeasDateTime(),
                 {static_cast<double>(R.Ptc), static_cast<double>(R.PCorDiff)});
}

void FinishMeasurement(TPassState& S)
{
    S.LastRowMeasNr = S.MeasNr;
    S.LastRowCount = S.ConvertedCount;
}

// The temperature the pressure sensor was calibrated at, as the combined
// temperature-pressure conversion uses it: the same for the whole pass.
double PressureCalibrationTemperature(TPassState& S)
{
    if (!S.PressureCalibrationT)
        S.PressureCalibrationT = EvaluatePolynomial(TempConstants(), 5, PressTrefConstants()[0]);
    return *S.PressureCalibrationT;
}

// A raw pressure of a depth recorder moved to the calibration temperature
// from AMeasuredT (the last converted temperature) and converted to the
// pressure unit.
TTemperatureCorrectPressure CorrectPressure(TConversionPass& P, uint16_t ARaw, double ACalibrationT,
                                            double AMeasuredT, bool ATempOutside)
{
    return TUtilConv::TemperatureCorrectPressure(P.S.Formula, ARaw, ACalibrationT, AMeasuredT, ATempOutside,
                                                 PressTrefConstants(), PressConstants(), P.AIsReconvert,
                                                 P.Parameters.AOffsetAdjustPress, P.OOR_Press);
}

void WritePressureLines(TConversionPass& P, const TTemperatureCorrectPressure& R)
{
    WritePressureOOR(P.S, R.POOR_DV, R.POOR_UV, P.OOR_Press.DV.TcSt, P.OOR_Press.UV.Ori, R.Ptc, R.PressureUnit);
}

// The out-of-range lines of a temperature. ARead is the bin as read: the
// raw row carries the bin converted, which a raw-value correction replaced.
void WriteTemperatureLines(TConversionPass& P, uint16_t ARead, double ATemp, uint8_t ADvCode, uint8_t AUvCode)
{
    WriteTemperatureOOR(P.S, ADvCode, AUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, ARead, ATemp);
}

// The temperature sample of the kind-1 and kind-15 frames: out-of-range
// lines, the raw and unit rows, the statistics.
void WriteTemperatureSample(TConversionPass& P, uint16_t ARead, uint16_t ARaw, double ATemp, uint8_t ADvCode,
                            uint8_t AUvCode)
{
    TPassState& S = P.S;
    if (IsInConvertRange(P)) {
        WriteTemperatureLines(P, ARead, ATemp, ADvCode, AUvCode);
        AddRawRow(P, CurMeasDateTime(), {ARaw});
        AddUnitRow(P, CurMeasDateTime(), {{ATemp, &FormatTemperature}});
    }
    AddChannelStatistics(1, ARaw, ATemp);
    FinishMeasurement(S);
}

// One temperature of a secondary frame of kind 20 (no pressure).
void WritePairTemperature(TConversionPass& P, uint16_t ARead, uint16_t ARaw, double ATemp, uint8_t ADvCode,
                          uint8_t AUvCode)
{
    TPassState& S = P.S;
    if (IsInConvertRange(P)) {
        WriteTemperatureLines(P, ARead, ATemp, ADvCode, AUvCode);
        AddRawRow(P, CurMeasDateTime(), {ARaw, std::nullopt});
        AddUnitRow(P, CurMeasDateTime(), {{ATemp, &FormatTemperature}, {std::nullopt, nullptr}});
    }
    AddChannelStatistics(1, ARaw, ATemp);
    FinishMeasurement(S);
}

}  // namespace

// Room in the data sets for every measurement the dump can hold, made at
// the first frame of a pass: a full memory then fills them without a
// single regrowth (each would copy every row so far). The bound is the
// values the recorder's memory holds, or fewer when the dump file is too
// small for them (a value takes at least two characters of dump text), times
// the measurements each value makes.
void PrepareDataSetRows(TConversionPass& P, double AMeasurementsPerValue)
{
    if (P.S.MeasNr != 0)
        return;
    const double fileValues = static_cast<double>(QFileInfo(P.S.Dump.DadFile.FileName()).size()) / 2;
    const double memoryValues = GetMemorySize() > 0 ? GetMemorySize() : LoggerTypeTable[P.Type].MaxData;
    const double rows = std::ceil(std::min(fileValues, memoryValues) * AMeasurementsPerValue);
    if (rows <= 0 || rows > 1e8)
        return;
    for (auto& set : P.DataSets)
        if (set && set->DataCount2() == 0 && set->Capacity() < rows)
            set->SetArrays(static_cast<int>(rows));
}

QString BurstMillisecondText(uint16_t AMs)
{
    QString text = QString::number(AMs);
    PadLeftZeros(3, text);
    return text;
}

// ---------------------------------------------------------------- kind 1

bool DecodeTemperaturePairKind1(TConversionPass& P)
{
    TPassState& S = P.S;
    PrepareDataSetRows(P, DoubleMemoryOption() ? 0.5 : 2.0 / 3);
    NextMeasurement(S.MeasNr, true, true);
    // The two-bank memory holds one temperature per frame.
    if (DoubleMemoryOption()) {
        WriteTemperatureSample(P, FirstWord(S), S.RawTemp, S.Temp, S.TempDvCode, S.TempUvCode);
        return true;
    }
    WriteTemperatureSample(P, HighValue(S), S.RawTemp, S.Temp, S.TempDvCode, S.TempUvCode);
    NextMeasurement(S.MeasNr, true, true);
    ConvertSecondTemperature(P);
    WriteTemperatureSample(P, LowValue(S), S.RawTemp2, S.Temp2, S.Temp2DvCode, S.Temp2UvCode);
    return true;
}

// ---------------------------------------------------------------- kind 2

bool DecodePressurePairKind2(TConversionPass& P)
{
    TPassState& S = P.S;
    // No temperature is measured: the pressure is compensated to the fixed
    // temperature when asked, else it stays at its calibration temperature.
    const double calibrationT = TrefValue();
    const double usedT = FixedCorrectionTemperatureOn() ? FixedCorrectionTemperature() : TrefValue();
    for (const uint16_t raw : {S.RawPress, S.RawPress2}) {
        const double measuredT = TUtilConv::GetTemperatureReference(usedT, S.MeasNr + 1, FreezeStepOn());
        const TTemperatureCorrectPressure r = CorrectPressure(P, raw, calibrationT, measuredT, false);
        NextMeasurement(S.MeasNr, true, true);
        if (IsInConvertRange(P)) {
            WritePressureLines(P, r);
            AddBpdRow(P, r);
            // This kind keeps its rows in the text files.
            AddRawRow(P, 0, {raw}, false);
            AddUnitRow(P, 0, {{r.PressureUnit, &FormatPressure}}, false);
        }
        AddChannelStatistics(1, raw, r.PressureUnit);
        FinishMeasurement(S);
    }
    return true;
}

// ---------------------------------------------------------------- kind 15

bool DecodeTemperatureWordKind15(TConversionPass& P)
{
    TPassState& S = P.S;
    PrepareDataSetRows(P, 0.5);
    NextMeasurement(S.MeasNr, true, true);
    WriteTemperatureSample(P, FirstWord(S), S.RawTemp, S.Temp, S.TempDvCode, S.TempUvCode);
    return true;
}

// ---------------------------------------------------------------- kind 20

void DecodeTemperaturePair(TConversionPass& P)
{
    TPassState& S = P.S;
    NextMeasurement(S.MeasNr, true, true);
    const bool intervalChanged = IntervalJustChanged();
    if (!intervalChanged)
        ++S.SecondaryCount;
    WritePairTemperature(P, HighValue(S), S.RawTemp, S.Temp, S.TempDvCode, S.TempUvCode);

    NextMeasurement(S.MeasNr, true, true);
    ConvertSecondTemperature(P);
    CountPairSamples(S, intervalChanged);
    WritePairTemperature(P, LowValue(S), S.RawTemp2, S.Temp2, S.Temp2DvCode, S.Temp2UvCode);
}

void DecodeTDPair(TConversionPass& P)
{
    TPassState& S = P.S;
    const double calibrationT = PressureCalibrationTemperature(S);
    bool intervalChanged = false;
    bool first = true;
    for (const uint16_t raw : {S.RawPress, S.RawPress2}) {
        const double measuredT = TUtilConv::GetTemperatureReference(S.TempRef, S.MeasNr + 1, FreezeStepOn());
        const TTemperatureCorrectPressure r = CorrectPressure(P, raw, calibrationT, measuredT, S.TempDvFlag);
        NextMeasurement(S.MeasNr, true, true);
        if (first) {
            intervalChanged = IntervalJustChanged();
            if (!intervalChanged)
                ++S.SecondaryCount;
        } else {
            CountPairSamples(S, intervalChanged);
        }
        if (IsInConvertRange(P)) {
            WritePressureLines(P, r);
            AddBpdRow(P, r);
            AddRawRow(P, CurMeasDateTime(), {std::nullopt, raw});
            AddUnitRow(P, CurMeasDateTime(), {{std::nullopt, nullptr}, {r.PressureUnit, &FormatPressure}});
        }
        AddChannelStatistics(2, raw, r.PressureUnit);
        FinishMeasurement(S);
        first = false;
    }
}

void AddTDRow(TConversionPass& P, const TBurstStep& AStep)
{
    TPassState& S = P.S;
    const double measuredT = TUtilConv::GetTemperatureReference(S.TempRef, S.MeasNr, FreezeStepOn());
    const TTemperatureCorrectPressure r =
        CorrectPressure(P, S.RawValue2, PressureCalibrationTemperature(S), measuredT, S.TempDvFlag);
    if (IsInConvertRange(P) && S.Dump.FrameHasData) {
        WriteTemperatureLines(P, LowValue(S), S.Temp, S.TempDvCode, S.TempUvCode);
        WritePressureLines(P, r);
        AddBpdRow(P, r);
        // The date-time text only serves the text rows.
        if (!P.DataSet(dkDAB) || !P.DataSet(dkDAT))
            BuildDateTimeText(CurDateText(), AStep.Burst ? AStep.TimeText : CurTimeText());
        const TDateTime when = CurMeasDateTime() + AStep.BurstMs / 86400000.0;
        AddRawRow(P, when, {S.RawTemp, S.RawValue2});
        AddUnitRow(P, when, {{S.Temp, &FormatTemperature}, {r.PressureUnit, &FormatPressure}});
    }
    AddChannelStatistics(1, S.RawTemp, S.Temp);
    AddChannelStatistics(2, S.RawValue2, r.PressureUnit);
    FinishMeasurement(S);
    S.SecondaryCount = 0;
}

TBurstStep NextBurstSample(TConversionPass& P)
{
    TPassState& S = P.S;
    const TIntervalFeatures row = CurrentIntervalRow();
    const bool burst = S.InBurst || (row.BurstOn && S.MeasNr > 0);
    const int index = S.InBurst ? S.BurstIndex : row.BurstIndex;
    const int n = burst ? P.Logger.GetBurstIndexToMeasurements(static_cast<uint8_t>(index)) : 0;
    TBurstStep step;
    if (n <= 0) {
        // An ordinary measurement, and so is a sample of a burst index
        // without a sample count: it gets its own time stamp.
        NextMeasurement(S.MeasNr, true, false);
        S.InBurst = false;
        S.BurstSample = 0;
        S.BurstMsText.clear();
        return step;
    }
    S.InBurst = true;
    if (S.BurstSample == 0) {
        S.BurstIndex = index;
        NextMeasurement(S.MeasNr, true, false);
    } else {
        ++S.MeasNr;
        ++S.ConvertedCount;
    }
    step.Burst = true;
    step.BurstMs = static_cast<uint16_t>(std::trunc(S.BurstSample * 1000.0 / n + 0.5));
    S.BurstMsText = BurstMillisecondText(step.BurstMs);
    step.TimeText = CurTimeText() + (DatFormatOptions().DecimalPointMode != 0 ? QLatin1Char('.') : QLatin1Char(','))
                    + S.BurstMsText;
    if (++S.BurstSample >= n) {
        S.BurstSample = 0;
        S.InBurst = false;
    }
    return step;
}

bool DecodeDefaultRecord(TConversionPass& P)
{
    TPassState& S = P.S;
    // Secondary frames hold two measurements in three values.
    PrepareDataSetRows(P, P.S.UsesSecondary ? 2.0 / 3 : 1.0 / 3);
    if (S.TempPairFrame && !S.InBurst) {
        DecodeTemperaturePair(P);
        return true;
    }
    if (S.PressPairFrame && !S.InBurst) {
        DecodeTDPair(P);
        return true;
    }
    // A primary frame: temperature L, pressure H. A running burst takes its
    // frames as primary ones even where the interval's features mark a
    // secondary frame; the pass unpacked such a frame as a pair, so its
    // values are taken again here.
    if (S.TempPairFrame || S.PressPairFrame) {
        S.RawTemp = LowValue(S);
        S.RawValue2 = HighValue(S);
        ConvertFirstTemperature(P);
    }
    AddTDRow(P, NextBurstSample(P));
    return true;
}

void InstallTemperatureDecoders()
{
    SetRecordDecoder(1, &DecodeTemperaturePairKind1);
    SetRecordDecoder(2, &DecodePressurePairKind2);
    SetRecordDecoder(15, &DecodeTemperatureWordKind15);
    SetRecordDecoder(20, &DecodeDefaultRecord);
}

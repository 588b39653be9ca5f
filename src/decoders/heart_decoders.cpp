#include "decoders/heart_decoders.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <optional>

#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/conversion_reporter.h"
#include "conversion/decoder_table.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "data/data_file_format.h"
#include "data/data_set.h"
#include "decoders/heart_quality_filter.h"
#include "decoders/temperature_decoders.h"
#include "foundation/format_helpers.h"
#include "foundation/interval_features.h"

namespace {

struct THeartValues {
    uint16_t Word = 0;
    uint16_t Rate = 0;
    uint16_t QI = 0;
    TRowValue FilteredHR;
    TRowValue FilteredQI;
};

// The interval row in force; a row outside 1..7 has no features.
TIntervalFeatures CurrentRow()
{
    const uint8_t index = ConvIntervalIndex();
    if (index < 1 || index > 7)
        return TIntervalFeatures();
    return IntervalFeatures()[static_cast<size_t>(index - 1)];
}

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

void FinishMeasurement(TPassState& S)
{
    S.LastRowMeasNr = S.MeasNr;
    S.LastRowCount = S.ConvertedCount;
}

QString RowHead(int AMeasNr)
{
    return QString::number(AMeasNr) + FieldSeparatorChar() + CurDateTimeText();
}

// A heart group read into the pass: raw temperature (low nibble) converted,
// the heart word (high nibble) split.
void TakeHeartGroup(TConversionPass& P, THeartValues& H)
{
    TPassState& S = P.S;
    S.RawTemp = LowValue(S);
    ConvertFirstTemperature(P);
    H.Word = HighValue(S);
    H.Rate = HeartRateOf(H.Word);
    H.QI = HeartQualityOf(H.Word);
}

// ---- Rows of kind 14 (data sets DAB and DAT)

void AddHeartRows(TConversionPass& P, const THeartValues& H)
{
    TPassState& S = P.S;
    if (TData* dab = P.DataSet(dkDAB))
        dab->Add(S.MeasNr, CurMeasDateTime(), {static_cast<double>(S.RawTemp), static_cast<double>(H.Word)});
    if (TData* dat = P.DataSet(dkDAT))
        dat->Add(S.MeasNr, CurMeasDateTime(), {S.Temp, H.FilteredHR, H.FilteredQI});
}

void AddTemperatureRows(TConversionPass& P, uint16_t ARaw, double ATemp)
{
    TPassState& S = P.S;
    if (TData* dab = P.DataSet(dkDAB))
        dab->Add(S.MeasNr, CurMeasDateTime(), {static_cast<double>(ARaw), std::nullopt});
    if (TData* dat = P.DataSet(dkDAT))
        dat->Add(S.MeasNr, CurMeasDateTime(), {ATemp, std::nullopt, std::nullopt});
}

// ---- Lines of kind 13: to the data sets when the type has them (a data
// set replaces the text file of its name when it is saved, so lines
// written beside it would be lost), else to the .DAB and .DAT files.

void WriteHeartLines13(TConversionPass& P, const THeartValues& H)
{
    TPassState& S = P.S;
    if (TData* dab = P.DataSet(dkDAB))
        dab->Add(S.MeasNr, CurMeasDateTime(), {static_cast<double>(S.RawTemp), static_cast<double>(H.Word)});
    else if (S.Files.DabFile.IsOpen())
        S.Files.DabFile.WriteLn(RowHead(S.MeasNr) + FieldSeparatorChar() + QString::number(S.RawTemp) +
                                FieldSeparatorChar() + QString::number(H.Word));
    if (TData* dat = P.DataSet(dkDAT))
        dat->Add(S.MeasNr, CurMeasDateTime(),
                 {S.Temp, static_cast<double>(H.Rate), static_cast<double>(H.QI)});
    else if (S.Files.DatFile.IsOpen())
        S.Files.DatFile.WriteLn(RowHead(S.MeasNr) + FieldSeparatorChar() + FormatTemperature(S.Temp) +
                                FieldSeparatorChar() + QString::number(H.Rate) + FieldSeparatorChar() +
                                QString::number(H.QI));
}

void WriteTemperatureLines13(TConversionPass& P, uint16_t ARaw, double ATemp)
{
    TPassState& S = P.S;
    if (TData* dab = P.DataSet(dkDAB))
        dab->Add(S.MeasNr, CurMeasDateTime(), {static_cast<double>(ARaw), std::nullopt});
    else if (S.Files.DabFile.IsOpen())
        S.Files.DabFile.WriteLn(RowHead(S.MeasNr) + FieldSeparatorChar() + QString::number(ARaw) +
                                FieldSeparatorChar() + NullText());
    if (TData* dat = P.DataSet(dkDAT))
        dat->Add(S.MeasNr, CurMeasDateTime(), {ATemp, std::nullopt});
    else if (S.Files.DatFile.IsOpen())
        S.Files.DatFile.WriteLn(RowHead(S.MeasNr) + FieldSeparatorChar() + FormatTemperature(ATemp) +
                                FieldSeparatorChar() + NullText());
}

// A heart group is due: alternation off, or the cycle's last record.
bool HeartGroupDue(const TPassState& S, const TIntervalFeatures& ARow)
{
    return !ARow.SecondaryOn || S.HrCycleEndFrame;
}

// The last pair of a dump may end with the all-ones mark instead of a value.
bool IsEndMark(TPassState& S, uint16_t ARaw)
{
    return ARaw == 0xFFF && S.Dump.DumpAtEnd();
}

// The pass runs a decoder only while a value is left, so a record that
// cannot be read whole was cut short by the end of the dump.
bool ReadRecordFrame(TConversionPass& P, const char* ARecord)
{
    if (P.S.Dump.ReadDadGroup3(false))
        return true;
    ReportRecordCutShort(P, QString::fromLatin1(ARecord));
    return false;
}

bool ConvertBurst(TConversionPass& P, bool ALong, bool AInRange)
{
    TPassState& S = P.S;
    if (S.Dump.ConvertHeartBurst(ALong, AInRange, S.MeasNr))
        return true;
    ReportRecordCutShort(P, ALong ? QStringLiteral("long ECG burst") : QStringLiteral("ECG burst"));
    return false;
}

// The most measurements a dump value can carry in the intervals of the
// sequence, for the room made in the data sets: a heart group is one
// measurement in three values, a temperature pair two; with alternation
// and secondary count c a cycle is c - 2 pairs and a heart group (c above
// 2), only heart groups (c 1 or 2) or only pairs (c 0).
double MeasurementsPerValue14()
{
    double most = 1.0 / 3;
    for (const uint8_t entry : ConvIntervalSequence()) {
        if (entry < 1 || entry > 7)
            continue;
        const TIntervalFeatures& row = IntervalFeatures()[static_cast<size_t>(entry - 1)];
        if (!row.SecondaryOn)
            continue;
        const int c = row.SecondaryCount;
        const double perValue = c == 0 ? 2.0 / 3 : c <= 2 ? 1.0 / 3 : (2.0 * c - 3) / (3.0 * c - 3);
        most = std::max(most, perValue);
    }
    return most;
}

}  // namespace

void WriteRqiLine(TConversionPass& P, int AMeasNr, uint16_t AHeartRate, uint16_t AQualityIndex)
{
    TConversionTextFile& rqi = P.S.Files.RqiFile;
    if (!rqi.IsOpen())
        return;
    const QChar sep = FieldSeparatorChar();
    rqi.WriteLn(QString::number(AMeasNr) + sep + QString::number(AHeartRate) + sep + QString::number(AQualityIndex));
}

void ReportRecordCutShort(TConversionPass& P, const QString& ARecord)
{
    NoteDumpEnds(P.S, ARecord);
}

// ---------------------------------------------------------------- kind 13

bool DecodeHeartRecordKind13(TConversionPass& P)
{
    TPassState& S = P.S;
    const TIntervalFeatures row = CurrentRow();
    if (!ReadRecordFrame(P, "heart record"))
        return false;
    if (S.MeasNr == 0 || HeartGroupDue(S, row)) {
        THeartValues h;
        NextMeasurement(S.MeasNr, true, true);
        TakeHeartGroup(P, h);
        S.Dump.WriteDacLine(S.MeasNr);
        const bool inRange = IsInConvertRange(P);
        // The burst after the group belongs to its measurement: the rows
        // are written once the burst was read whole.
        const bool burst = S.MeasNr > 1 && FirstRowSaveBuffer();
        if (burst && !ConvertBurst(P, false, inRange))
            return false;
        if (inRange) {
            if (burst)
                WriteRqiLine(P, S.MeasNr, h.Rate, h.QI);
            WriteHeartLines13(P, h);
        }
        FinishMeasurement(S);
        return true;
    }
    // Temperature pair: the first temperature is the high-nibble value.
    const uint16_t first = HighValue(S);
    const uint16_t second = LowValue(S);
    NextMeasurement(S.MeasNr, true, true);
    S.RawTemp = first;
    ConvertFirstTemperature(P);
    if (IsInConvertRange(P))
        WriteTemperatureLines13(P, S.RawTemp, S.Temp);
    FinishMeasurement(S);
    NextMeasurement(S.MeasNr, true, true);
    S.RawTemp2 = second;
    ConvertSecondTemperature(P);
    if (!IsEndMark(S, second)) {
        if (IsInConvertRange(P))
            WriteTemperatureLines13(P, S.RawTemp2, S.Temp2);
        FinishMeasurement(S);
    }
    return true;
}

// ---------------------------------------------------------------- kind 14

bool DecodeHeartRecordKind14(TConversionPass& P)
{
    TPassState& S = P.S;
    const TIntervalFeatures row = CurrentRow();
    THeartValues h;

    // The first record is always a heart group; its stamp is the start.
    if (S.MeasNr == 0) {
        PrepareDataSetRows(P, MeasurementsPerValue14());
        if (!ReadRecordFrame(P, "heart record"))
            return false;
        ++S.MeasNr;
        ++S.ConvertedCount;
        TakeHeartGroup(P, h);
        TQIFilter::First(P.AIsReconvert, h.Rate, h.QI, h.FilteredHR, h.FilteredQI);
        CalcTimeStamp(S.MeasNr);
        UpdateDateTimeText();
        if (IsInConvertRange(P) && S.Dump.FrameHasData) {
            AddHeartRows(P, h);
            FinishMeasurement(S);
        }
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    if (row.Continuous) {
        NextMeasurement(S.MeasNr, true, true);
        S.Dump.ConvertContinuousEcg(IsInConvertRange(P), S.MeasNr);
        return true;
    }

    if (HeartGroupDue(S, row)) {
        bool burst = false;
        NextMeasurement(S.MeasNr, true, true);
        if (row.SaveBuffer) {
            burst = true;
            if (!ConvertBurst(P, row.BigHrBuffer != 0, IsInConvertRange(P)))
                return false;
        }
        if (!ReadRecordFrame(P, "heart group"))
            return false;
        TakeHeartGroup(P, h);
        TQIFilter::Other(P.AIsReconvert, h.Rate, h.QI, h.FilteredHR, h.FilteredQI);
        if (IsInConvertRange(P) && S.Dump.FrameHasData) {
            if (burst)
                WriteRqiLine(P, S.MeasNr, h.Rate, h.QI);
            AddHeartRows(P, h);
            FinishMeasurement(S);
        }
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    // Temperature pair: the first temperature is the high-nibble value.
    if (!ReadRecordFrame(P, "temperature pair"))
        return false;
    const uint16_t first = HighValue(S);
    const uint16_t second = LowValue(S);
    NextMeasurement(S.MeasNr, true, true);
    S.RawTemp = first;
    ConvertFirstTemperature(P);
    if (IsInConvertRange(P) && S.Dump.FrameHasData) {
        AddTemperatureRows(P, S.RawTemp, S.Temp);
        FinishMeasurement(S);
    }
    NextMeasurement(S.MeasNr, true, true);
    S.RawTemp2 = second;
    ConvertSecondTemperature(P);
    if (IsInConvertRange(P) && S.Dump.FrameHasData && !IsEndMark(S, second)) {
        AddTemperatureRows(P, S.RawTemp2, S.Temp2);
        FinishMeasurement(S);
    }
    S.Dump.WriteDacLine(S.MeasNr);
    return true;
}

void InstallHeartDecoders()
{
    SetRecordDecoder(13, &DecodeHeartRecordKind13);
    SetRecordDecoder(14, &DecodeHeartRecordKind14);
}

/*
 * Turns the frames of CTD and CT records into numbered measurements and writes their raw, unit,
 * pressure-bin and .BCD rows. The kind-4 decoder waits for three frames and then sends two samples
 * through one shared writer; the kind-3 decoder writes one measurement per call. Both run the
 * conductivity chain first and zero its results last, so statistics and range reports see the
 * unzeroed values. A logic CTD keeps the stamp of its first frame in a static between calls, which
 * the registered pass reset clears.
 */
#include "decoders/ctd_decoders.h"

#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/decoder_table.h"
#include "conversion/family_settings.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "decoders/family_rows.h"
#include "foundation/calibration.h"
#include "foundation/format_helpers.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"

namespace {

// The measurement number, date and time of a logic CTD record's first
// measurement, kept from its first frame to its last.
struct TLogicCtdFirst {
    int MeasNr = 0;
    QString DateText, TimeText;
    TDateTime When = 0;
};

TLogicCtdFirst& logicFirst()
{
    static TLogicCtdFirst s;
    return s;
}

// Registered by InstallCtdDecoders as a pass reset, so a record begun in one pass cannot lend its
// number and time to the next.
void ResetCtdState()
{
    logicFirst() = TLogicCtdFirst();
}

// One measurement of a kind-4 record: the sample's raw values and
// temperature results.
struct TCtdSample {
    uint16_t RawTemp = 0;
    uint16_t RawPress = 0;
    uint16_t RawCond = 0;
    double Temp = 0;        // output unit
    double TempCelsius = 0;
    double TempRef = 0;     // compensation temperature of the pressure
    bool TempDvFlag = false;
    uint8_t TempDvCode = 0, TempUvCode = 0;
};

// The order is fixed by the data: the compensated pressure gives Pd to the conductivity correction
// and the depth in metres to the speed of sound, which also needs the salinity. S.MeasNr and the
// current date and time must already be those of the sample.
void WriteCtdMeasurement(TConversionPass& P, const TCtdSample& A)
{
    TPassState& S = P.S;
    const double measuredT = TUtilConv::GetTemperatureReference(A.TempRef, S.MeasNr, FreezeStepOn());
    const TTemperatureCorrectPressure pressure = CompensatedPressure(P, A.RawPress, measuredT, A.TempDvFlag);
    const TTemperatureCorrectConductivity c =
        CorrectConductivity(P, A.RawCond, A.TempCelsius, A.TempDvFlag, pressure.Pd);
    // The speed of sound takes the salinity before any zeroing.
    const double velocity = TConvVelocity::Mackenzie(A.TempCelsius, c.SE, pressure.meters);

    // Statistics take measurements outside the convert range too. Channels 3 and 4 share the raw
    // conductivity bin, one paired with the salinity, the other with the conductivity.
    AddChannelStatistics(1, A.RawTemp, A.TempCelsius);
    AddChannelStatistics(2, A.RawPress, pressure.PressureUnit);
    AddChannelStatistics(3, A.RawCond, c.SE);
    AddChannelStatistics(4, A.RawCond, c.CoE);

    if (IsInConvertRange(P)) {
        // The limit texts come from P.OOR_Temp, not from the sample, so this has to run before
        // another temperature is tested.
        WriteTemperatureOOR(S, A.TempDvCode, A.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, A.RawTemp, A.Temp);
        WritePressureOOR(S, pressure.POOR_DV, pressure.POOR_UV, P.OOR_Press.DV.TcSt, P.OOR_Press.UV.Ori,
                         pressure.Ptc, pressure.PressureUnit);
        WriteConductivityOOR(S, c.COOR_DV, c.COOR_UV, P.OOR_Cond.DV.TcSt, P.OOR_Cond.UV.Ori, A.RawCond, c.CoE);
        WriteSalinityOOR(S, 0, c.SOOR_UV, QString(), c.SE, c.SE);
        const TWrittenConductivity w = ZeroedConductivity(c, true, false);
        const TDateTime when = CurMeasDateTime();
        AddPressureBinRow(P, when, pressure);
        AddFamilyRow(P, dkDAB, when, {IntCell(A.RawTemp), IntCell(A.RawPress), IntCell(A.RawCond)});
        AddFamilyRow(P, dkDAT, when,
                     {UnitCell(A.Temp, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure),
                      UnitCell(w.Salinity, &FormatSalinity), UnitCell(w.Conductivity, &FormatConductivity),
                      UnitCell(velocity, &FormatSoundVelocity)});
        WriteBcdLine(P, c);
    }
}

// The braces fill TCtdSample by position, so its fields and this list must keep the same order;
// swapped neighbours of one type would still compile.
TCtdSample FirstSample(const TPassState& S)
{
    return {S.RawTemp, S.RawPress, S.RawCond, S.Temp, S.TempComp, S.TempRef, S.TempDvFlag, S.TempDvCode,
            S.TempUvCode};
}

TCtdSample SecondSample(const TPassState& S)
{
    return {S.RawTemp2, S.RawPress2, S.RawCond2, S.Temp2, S.Temp2Comp, S.TempRef, S.Temp2DvFlag, S.Temp2DvCode,
            S.Temp2UvCode};
}

// Cycles through 0 to 8: 7 becomes 8, and 8 becomes 0.
void AdvanceLogicIndex(TPassState& S)
{
    S.LogicIndex = S.LogicIndex >= 8 ? 0 : static_cast<uint8_t>(S.LogicIndex + 1);
}

}  // namespace

TTemperatureCorrectConductivity CorrectConductivity(TConversionPass& P, uint16_t ARawCond, double ATempCelsius,
                                                    bool ATempOutside, double APressureDbar)
{
    TPassState& S = P.S;
    // Compensation is left out when the user turned it off, or when the temperature failed its
    // test and the option for that case is set.
    const bool noCorrection = NoConductivityTempCorrection() || (ATempOutside && NoTempCorrectionOutsideCalRange());
    return TUtilConv::TemperatureCorrectConductivity(
        S.Formula, ConductivityTref(), ARawCond, ATempCelsius, ATempCelsius, TavikCtdOldIndON(), LowOhmBinHigh(),
        HighOhmBinLow(), noCorrection, S.Formula.DvOORDetectionMethod, GetConductivityPolyDegree(), S.MeasNr,
        APressureDbar, P.Parameters.AOffsetAdjustCond, P.OOR_Cond);
}

TWrittenConductivity ZeroedConductivity(const TTemperatureCorrectConductivity& AResult, bool AHighEnd, bool ALowRaw)
{
    const TDvLimits& limits = ConductivityDvLimits();
    // Entry 2: the limits of the recorder image ("RID values").
    const bool beyond = AHighEnd ? AResult.BinTempCorrected >= limits.Max[2]
                                 : AResult.BinTempCorrected <= limits.Min[2];
    // ALowRaw zeroes whatever the user setting says; the limit test needs the setting. Both
    // decoders here pass AHighEnd true and ALowRaw false, so for them a bin equal to Max[2]
    // already gives 0 and one just below it keeps its values.
    if ((ConductivityZeroOnLowDvOor() && beyond) || ALowRaw)
        return {0, 0};
    return {AResult.CoE, AResult.SE};
}

void WriteBcdLine(TConversionPass& P, const TTemperatureCorrectConductivity& AResult)
{
    TConversionTextFile& bcd = P.S.Files.BcdFile;
    if (!bcd.IsOpen())
        return;
    const QChar sep = FieldSeparatorChar();
    bcd.WriteLn(QString::number(P.S.MeasNr) + sep + CurDateTimeText() + sep +
                QString::number(AResult.BinTempCorrected) + sep + QString::number(AResult.BinTempCorrectedDiff));
}

// Called once per frame, with CtdFrameIndex telling which. Frames below 3 return early; at 3 both
// measurements of the record are written.
bool DecodeCTDRecord(TConversionPass& P)
{
    TPassState& S = P.S;
    const bool logic = P.Type == TavikLogicCTDNr;
    const uint8_t k = S.CtdFrameIndex;
    TLogicCtdFirst& first = logicFirst();
    if (logic) {
        if (k != 2)
            AdvanceLogicIndex(S);
        if (k == 1) {
            NextMeasurement(S.MeasNr, true, false);
            first = {S.MeasNr, CurDateText(), CurTimeText(), CurMeasDateTime()};
        }
    }
    if (k < 3)
        return true;

    // First measurement.
    int slotMeasNr = S.MeasNr;
    // Slots read between the first and third frame may have moved the number and the clock, so
    // those of the first frame are put back. With 5 remembered and 7 reached, the first row is
    // numbered 5, and slotMeasNr brings 7 back before the second.
    if (logic) {
        S.MeasNr = first.MeasNr;
        CurDateText() = first.DateText;
        CurTimeText() = first.TimeText;
        CurMeasDateTime() = first.When;
        UpdateDateTimeText();
    } else {
        ++S.MeasNr;
        ++S.ConvertedCount;
        CalcTimeStamp(S.MeasNr);
        UpdateDateTimeText();
        slotMeasNr = S.MeasNr;
    }
    WriteCtdMeasurement(P, FirstSample(S));

    // Second measurement: after the number the logic slots reached.
    S.MeasNr = slotMeasNr;
    NextMeasurement(S.MeasNr, true, true);
    ConvertSecondTemperature(P);
    WriteCtdMeasurement(P, SecondSample(S));

    // Lets the next frame start a new record.
    S.CtdFrameIndex = 0;
    FinishRow(S);
    return true;
}

// No pressure is measured here: PressureReference() takes its place in both the conductivity chain
// and the speed of sound, and the rows and statistics leave the pressure out.
bool DecodeCTRecordKind3(TConversionPass& P)
{
    TPassState& S = P.S;
    const TTemperatureCorrectConductivity c =
        CorrectConductivity(P, S.RawCondCT, S.TempComp, S.TempDvFlag, PressureReference());
    const double velocity = TConvVelocity::Mackenzie(S.TempComp, c.SE, PressureReference());
    NextMeasurement(S.MeasNr, true, true);
    AddChannelStatistics(1, S.RawTemp, S.TempComp);
    AddChannelStatistics(3, S.RawCondCT, c.SE);
    AddChannelStatistics(4, S.RawCondCT, c.CoE);
    if (IsInConvertRange(P)) {
        WriteTemperatureOOR(S, S.TempDvCode, S.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, S.RawTemp, S.Temp);
        WriteConductivityOOR(S, c.COOR_DV, c.COOR_UV, P.OOR_Cond.DV.TcSt, P.OOR_Cond.UV.Ori, S.RawCondCT, c.CoE);
        WriteSalinityOOR(S, 0, c.SOOR_UV, QString(), c.SE, c.SE);
        const TWrittenConductivity w = ZeroedConductivity(c, true, false);
        const TDateTime when = CurMeasDateTime();
        AddFamilyRow(P, dkDAB, when, {IntCell(S.RawTemp), IntCell(S.RawCondCT)});
        AddFamilyRow(P, dkDAT, when,
                     {UnitCell(S.Temp, &FormatTemperature), UnitCell(w.Salinity, &FormatSalinity),
                      UnitCell(w.Conductivity, &FormatConductivity), UnitCell(velocity, &FormatSoundVelocity)});
        WriteBcdLine(P, c);
    }
    FinishRow(S);
    return true;
}

// The dump ended after the first frame of a record: its measurement is
// completed with the conductivity the recorder held in RAM.
static void AppendRamTailConductivity(TConversionPass& P, uint16_t ARawCond)
{
    TPassState& S = P.S;
    NextMeasurement(S.MeasNr, true, true);
    // Temperature and raw pressure are those of the first frame, already in the pass state; just
    // the conductivity bin is replaced.
    TCtdSample sample = FirstSample(S);
    sample.RawCond = ARawCond;
    WriteCtdMeasurement(P, sample);
}

void InstallCtdDecoders()
{
    SetRamTailConductivityStep(&AppendRamTailConductivity);
    SetRecordDecoder(3, &DecodeCTRecordKind3);
    SetRecordDecoder(4, &DecodeCTDRecord);
    AddDecoderPassReset(&ResetCtdState);
}

/*
 * Joins the byte values of a frame into raw words, converts raw words held in the pass state, and
 * decides which layout the next frame has. The unpackers return their words, while the conversion
 * steps read theirs from the pass state and leave results partly there and partly in
 * NestedSteps(). A T-D-Ti measurement must be stored before it is written, because the row writer
 * reads those results back. The layout flags depend on the secondary count in the pass state: the
 * cycle flags and CountPairSamples advance it, the other flag setters only read or clear it.
 */
#include "conversion/frame_unpacking.h"

#include <cmath>

#include "conversion/conversion_clock.h"
#include "conversion/reconversion_settings.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_features.h"

namespace {

// The step results belong to one pass state: a new state (a new conversion)
// finds them cleared.
struct TNestedStepsOwner {
    // Serves only as an identity to compare with the current pass state and is not dereferenced.
    // Null matches no state, so the next NestedSteps() call clears the steps.
    const TPassState* For = nullptr;
    TNestedSteps Steps;
};

// A function-local static is built on first use, so the registrar below and code in other files
// can reach it whatever the order of static initialisation.
TNestedStepsOwner& stepsOwner()
{
    static TNestedStepsOwner s;
    return s;
}

// The reset assigns a fresh owner in place: references obtained earlier from NestedSteps() stay
// valid but then show cleared results.
const GlobalsRegistrar nestedStepsReset("conversion", [] { stepsOwner() = TNestedStepsOwner(); });

// Installed code, not conversion state: ResetGlobals leaves it alone.
struct TTDTiRowChecks {
    TInConvertRangeTest InRange = nullptr;
    TSampleOORWriter WriteOOR = nullptr;
};

TTDTiRowChecks& rowChecks()
{
    static TTDTiRowChecks c;
    return c;
}

uint8_t Byte(uint16_t AValue)
{
    return static_cast<uint8_t>(AValue & 0xFF);
}

// Low byte first: values 0x34, 0x12 at ALow and ALow + 1 give 0x1234 = 4660. Only the low eight
// bits of each value count. The index is not checked, so ALow must lie in 0..18.
uint16_t Word(const std::array<uint16_t, 20>& AValues, int ALow)
{
    return static_cast<uint16_t>(Byte(AValues[static_cast<size_t>(ALow + 1)]) * 256 +
                                 Byte(AValues[static_cast<size_t>(ALow)]));
}

// A further secondary frame is due in the current cycle.
bool MoreDue(const TIntervalFeatures& ARow, const TPassState& S)
{
    // A configured count of 0 means no limit. With a count of 4 the answer is true at 0, 1 and 2
    // frames counted and false at 3 (4 > 4 fails), so the last frame of the cycle is left to the
    // other layout.
    return ARow.SecondaryCount == 0 || ARow.SecondaryCount > S.SecondaryCount + 1;
}

// The rule of the paired frame families: AFirst takes the role of the
// temperature pair (primary selection set), ASecond that of the pressure pair.
void SetPairedFlags(TPassState& S, bool& AFirst, bool& ASecond)
{
    const TIntervalFeatures row = CurrentIntervalRow();
    // With the secondary channel off the count is cleared too, so a later interval that switches
    // it on starts its cycle from 0.
    if (!row.SecondaryOn) {
        AFirst = false;
        ASecond = false;
        S.SecondaryCount = 0;
    } else if (row.SelectFirst) {
        // At most one flag of a pair is set. When no further frame is due both are false, and the
        // count is left as it is here.
        ASecond = false;
        AFirst = MoreDue(row, S);
    } else {
        AFirst = false;
        ASecond = MoreDue(row, S);
    }
}

// TempC receives the output-unit value despite its name; code that needs degrees Celsius must read
// TempComp or TempCelsius. RawTemp is overwritten with the bin actually used, so the bin as
// recorded is gone from this variable afterwards.
void CopyFirstTemperature(TPassState& S, const TTempResult& R)
{
    S.RawTemp = R.Raw;
    S.TempDvCode = R.DvCode;
    S.TempUvCode = R.UvCode;
    S.TempDvFlag = R.DvOutside;
    S.TempRawExt = R.Bin;
    S.Temp = R.UnitValue;
    S.TempC = R.Value;
    S.TempRef = R.CompensationT;
    S.TempComp = R.Celsius;
    S.TempCelsius = R.Celsius;
    S.TempCelsiusCopy = R.CelsiusCopy;
    S.TempCDouble = R.CelsiusDouble;
}

void StoreTDTi(TConversionPass& APass, int ASample, const TTDTiResult& R)
{
    TPassState& S = APass.S;
    // Sample numbers are 1 and 2, array slots 0 and 1; a sample number of 0 would index outside
    // the array.
    TSampleResults& out = NestedSteps().Sample[static_cast<size_t>(ASample - 1)];
    out.Ti = R.Ti;
    out.TiCompensation = R.TiCompensation;
    out.TiDvCode = R.TiDvCode;
    out.TiUvCode = R.TiUvCode;
    out.CorrectedRawT = R.CorrectedRawT;
    out.CorrectedRawTRounded = R.CorrectedRawTRounded;
    out.CorrectedRawTDiff = R.CorrectedRawTDiff;
    out.CorrectedRawP = R.CorrectedRawP;
    out.T2ohm = R.T2ohm;
    out.P2volt = R.P2volt;
    out.UnitBarCorrection = R.UnitBarCorrection;
    out.CorrectedPressure = R.CorrectedPressure;
    out.PressRecord = R.Pressure;
    out.Ptc = R.Pressure.Ptc;
    out.PCorDiff = R.Pressure.PCorDiff;
    out.PressDvCode = R.Pressure.POOR_DV;
    // The temperature goes to the pass variables of its own sample, while everything above sits in
    // the sample's slot. The second sample has no counterpart of TempCelsius here, so that
    // variable keeps the first sample's value.
    if (ASample == 1) {
        S.Temp = R.Temperature;
        S.TempC = R.Temperature;
        S.TempComp = R.TemperatureCelsius;
        S.TempCelsius = R.TemperatureCelsius;
        S.TempDvCode = R.TempDvCode;
        S.TempUvCode = R.TempUvCode;
    } else {
        S.Temp2 = R.Temperature;
        S.Temp2C = R.Temperature;
        S.Temp2Comp = R.TemperatureCelsius;
        S.Temp2DvCode = R.TempDvCode;
        S.Temp2UvCode = R.TempUvCode;
    }
}

TTDTiResult ConvertTDTiSample(TConversionPass& APass, uint16_t ARawTi, uint16_t ARawT, uint16_t ARawP)
{
    const TConvertParameters& P = APass.Parameters;
    return ConvertTDTiMeasurement(APass.S.Formula, ARawTi, ARawT, ARawP, APass.OOR_Temp, APass.OOR_Press,
                                  APass.OOR_Ti, APass.AIsReconvert, P.AOffsetAdjustTemp, P.AOffsetAdjustPress,
                                  P.AOffsetAdjustTi, P.ALinearCorrectionTi);
}

// Pressure and correction come from the arguments, but Ti, T2ohm, P2volt and the corrected raw T
// come from the stored sample, and the temperatures from the pass state. All of these must belong
// to the same measurement, so StoreTDTi has to run first.
void WriteTDTiSample(TConversionPass& APass, int ASample, bool AWriteOOR, bool AWriteVoh,
                     const TTemperatureCorrectPressure& APressure, double ACorrection, double ACorrectedPressure)
{
    TPassState& S = APass.S;
    const bool first = ASample == 1;
    const TSampleResults& R = NestedSteps().Sample[static_cast<size_t>(ASample - 1)];
    const uint16_t rawTemp = first ? S.RawTemp : S.RawTemp2;
    const uint16_t rawPress = first ? S.RawPress : S.RawPress2;
    const uint16_t rawTi = first ? S.RawTi : S.RawTi2;
    const double temp = first ? S.Temp : S.Temp2;
    const double tempComp = first ? S.TempComp : S.Temp2Comp;

    // This step comes before the range test and before the number and time are read, so that both
    // belong to the measurement being written. It also runs for measurements the range test
    // rejects, which keeps the numbering continuous.
    NextMeasurement(S.MeasNr, true, true);
    const TInConvertRangeTest inRange = rowChecks().InRange;
    if (!inRange || inRange(APass)) {
        const TDateTime when = StrToDateTime(CurDateText() + QLatin1Char(' ') + CurTimeText(), DataFormatSettings());
        const TRowNumber number = S.MeasNr;
        // A data set that is null is skipped on its own, without affecting the other rows.
        if (TData* bpd = APass.DataSet(dkBPD))
            bpd->Add(number, when, {static_cast<double>(APressure.Ptc), static_cast<double>(APressure.PCorDiff)});
        if (AWriteOOR && rowChecks().WriteOOR)
            rowChecks().WriteOOR(APass, ASample);
        if (TData* dab = APass.DataSet(dkDAB))
            dab->Add(number, when, {static_cast<double>(rawTemp), static_cast<double>(rawPress),
                                    static_cast<double>(rawTi)});
        if (TData* dat = APass.DataSet(dkDAT))
            dat->Add(number, when, {temp, APressure.PressureUnit, R.Ti});
        if (AWriteVoh) {
            if (TData* voh = APass.DataSet(dkVOH))
                voh->Add(number, when, {R.T2ohm, R.P2volt});
            if (S.Files.BtdFile.IsOpen()) {
                const QString separator(FieldSeparatorChar());
                S.Files.BtdFile.WriteLn(QString::number(S.MeasNr) + separator + CurDateTimeText() + separator +
                                        QString::number(R.CorrectedRawTRounded) + separator +
                                        QString::number(R.CorrectedRawTDiff));
            }
        }
        if (APass.Logger.SerialNumber() > 5 && UnitBarCorrectionOn()) {
            // The row holds the corrected pressure first and the correction second, the reverse of
            // the parameter order. Both are doubles, so a swap would compile unnoticed.
            if (TData* upd = APass.DataSet(dkUPD))
                upd->Add(number, when, {ACorrectedPressure, ACorrection});
        }
    }
    // The statistics stand outside the range test, so measurements that get no rows still count.
    // Temperature enters in degrees Celsius and pressure in its output unit; the third channel
    // takes the compensation temperature, which may be the fixed one, instead of R.Ti.
    AddChannelStatistics(1, rawTemp, tempComp);
    AddChannelStatistics(2, rawPress, APressure.PressureUnit);
    AddChannelStatistics(3, rawTi, R.TiCompensation);
}

}  // namespace

TNestedSteps& NestedSteps()
{
    TNestedStepsOwner& owner = stepsOwner();
    const TPassState* current = &PassState();
    // The clearing happens lazily, at the first access after the pass state has become a different
    // object. Later calls in the same pass return the same results, which lets one step read what
    // another stored.
    if (owner.For != current) {
        owner.Steps = TNestedSteps();
        owner.For = current;
    }
    return owner.Steps;
}

// ---------------------------------------------------------------- temperature steps

void ConvertFirstTemperature(TConversionPass& APass)
{
    TPassState& S = APass.S;
    const TTempResult r =
        ConvertRawTemperature(S.Formula, S.RawTemp, FixedReferenceApplies(APass.AIsReconvert), APass.OOR_Temp,
                              APass.Parameters.AOffsetAdjustTemp, APass.Parameters.ALinearCorrectionT);
    CopyFirstTemperature(S, r);
}

void ConvertSecondTemperature(TConversionPass& APass)
{
    TPassState& S = APass.S;
    const TTempResult r =
        ConvertRawTemperature(S.Formula, S.RawTemp2, FixedReferenceApplies(APass.AIsReconvert), APass.OOR_Temp,
                              APass.Parameters.AOffsetAdjustTemp, APass.Parameters.ALinearCorrectionT);
    S.RawTemp2 = r.Raw;
    S.Temp2DvCode = r.DvCode;
    S.Temp2UvCode = r.UvCode;
    S.Temp2DvFlag = r.DvOutside;
    S.Temp2RawExt = r.Bin;
    S.Temp2 = r.UnitValue;
    S.Temp2C = r.Value;
    // Calling this after ConvertFirstTemperature replaces the reference that call left, so the
    // order of the two calls decides which sample's value remains.
    S.TempRef = r.CompensationT;
    S.Temp2Comp = r.Celsius;
    S.Temp2CDouble = r.CelsiusDouble;
}

void ConvertTempPressStep(TConversionPass& APass)
{
    TPassState& S = APass.S;
    const TConvertParameters& P = APass.Parameters;
    const TTempPressResult r = ConvertTemperaturePressure(
        S.Formula, S.RawTemp, S.RawPress, FixedReferenceApplies(APass.AIsReconvert), S.MeasNr, APass.AIsReconvert,
        APass.OOR_Temp, APass.OOR_Press, P.AOffsetAdjustTemp, P.AOffsetAdjustPress, P.ALinearCorrectionT);
    CopyFirstTemperature(S, r.Temperature);
    // Must follow CopyFirstTemperature, which also sets RawTemp; in the other order the rounded
    // bin would be lost.
    S.RawTemp = r.TempBin;
    TSampleResults& first = NestedSteps().Sample[0];
    first.Ptc = r.Ptc;
    first.PCorDiff = r.PCorDiff;
    first.PressDvCode = r.POOR_DV;
    first.PressRecord = r.Pressure;
}

// ---------------------------------------------------------------- T-D-Ti frames

void ConvertTDTiStep(TConversionPass& APass, int ASample)
{
    TPassState& S = APass.S;
    const bool first = ASample == 1;
    // Any ASample other than 1 is treated as the second sample, and the calls below pass on 1 or 2
    // accordingly, so the slot index stays in range.
    const TTDTiResult r = first ? ConvertTDTiSample(APass, S.RawTi, S.RawTemp, S.RawPress)
                                : ConvertTDTiSample(APass, S.RawTi2, S.RawTemp2, S.RawPress2);
    StoreTDTi(APass, first ? 1 : 2, r);
    WriteTDTiSample(APass, first ? 1 : 2, false, true, r.Pressure, r.UnitBarCorrection, r.CorrectedPressure);
}

void ConvertTDTiPair(TConversionPass& APass)
{
    // Each step advances the measurement number and the clock, so the order of the calls decides
    // which sample gets the earlier time.
    ConvertTDTiStep(APass, 1);
    ConvertTDTiStep(APass, 2);
}

void WriteTDTiRows(TConversionPass& APass, bool AWriteOOR, bool AWriteVoh, const TTemperatureCorrectPressure& APressure,
                   double ACorrection, double ACorrectedPressure)
{
    WriteTDTiSample(APass, 1, AWriteOOR, AWriteVoh, APressure, ACorrection, ACorrectedPressure);
}

void WriteTDTiRows2(TConversionPass& APass, bool AWriteOOR, bool AWriteVoh,
                    const TTemperatureCorrectPressure& APressure, double ACorrection, double ACorrectedPressure)
{
    WriteTDTiSample(APass, 2, AWriteOOR, AWriteVoh, APressure, ACorrection, ACorrectedPressure);
}

void SetTDTiRowChecks(TInConvertRangeTest AInRange, TSampleOORWriter AWriteOOR)
{
    rowChecks().InRange = AInRange;
    rowChecks().WriteOOR = AWriteOOR;
}

// ---------------------------------------------------------------- frame-layout flags

void SetPairFrameFlags(TPassState& S)
{
    SetPairedFlags(S, S.TempPairFrame, S.PressPairFrame);
}

void SetPrFrameFlags(TPassState& S)
{
    SetPairedFlags(S, S.PrPressFrame, S.PrAxisFrame);
}

void SetTiltFrameFlags(TPassState& S)
{
    SetPairedFlags(S, S.TiltSecondFrame, S.TiltAxisFrame);
}

void SetLightFrameFlags(TPassState& S)
{
    const TIntervalFeatures row = CurrentIntervalRow();
    auto& f = S.LightFrameFlags;  // flag k at k - 1
    if (!row.SecondaryOn || S.MeasNr == 0) {
        f = {};
        S.SecondaryCount = 0;
        return;
    }
    // With a count of 8, c is true while fewer than 5 are counted (4 + 3 < 8) and false from 5 on
    // (8 < 8 fails). Exactly one of the four flags is then set: SelectFirst picks the pair f[0],
    // f[1] or f[2], f[3], and c picks within it.
    const bool c = row.SecondaryCount == 0 || S.SecondaryCount + 3 < row.SecondaryCount;
    if (row.SelectFirst) {
        f[2] = false;
        f[3] = false;
        f[1] = c;
        f[0] = !c;
    } else {
        f[0] = false;
        f[1] = false;
        f[3] = c;
        f[2] = !c;
    }
}

namespace {

// The heart-rate and activity cycles: the record that completes the
// interval's secondary count closes the cycle. AOffset 1 closes it one record
// earlier (heart rate).
void SetCycleFlag(TPassState& S, bool& AEndFrame, int AOffset)
{
    const TIntervalFeatures row = CurrentIntervalRow();
    if (row.SecondaryOn && S.MeasNr != 0) {
        // Unlike the other flag setters this one counts by itself, so it must run once per record;
        // an extra call would close the cycle early.
        ++S.SecondaryCount;
        // With a count of 5, offset 0 ends the cycle on the fifth record and offset 1 on the
        // fourth (4 + 1 >= 5). A count of 0 never ends it.
        AEndFrame = row.SecondaryCount != 0 && S.SecondaryCount + AOffset >= row.SecondaryCount;
        if (AEndFrame)
            S.SecondaryCount = 0;
    } else {
        AEndFrame = false;
        S.SecondaryCount = 0;
    }
}

}  // namespace

void SetHrCycleFlag(TPassState& S)
{
    SetCycleFlag(S, S.HrCycleEndFrame, 1);
}

void SetActCycleFlag(TPassState& S)
{
    SetCycleFlag(S, S.ActCycleEndFrame, 0);
}

void SetFrameLayoutFlags(TPassState& S, TLoggerType AType, bool AHeartType)
{
    // The first match wins: the fixed type numbers up to 18 are tested before AHeartType, and
    // AHeartType before types 36, 40 and 43. Types not listed fall through to the temperature and
    // pressure pair.
    if (AType == 9 || AType == 10)
        SetPrFrameFlags(S);
    else if (AType >= 14 && AType <= 17)
        SetTiltFrameFlags(S);
    else if (AType == 18)
        SetLightFrameFlags(S);
    else if (AHeartType)
        SetHrCycleFlag(S);
    else if (AType == 36 || AType == 40 || AType == 43)
        SetActCycleFlag(S);
    else
        SetPairFrameFlags(S);
}

void CountPairSamples(TPassState& S, bool AIntervalChanged)
{
    if (AIntervalChanged) {
        ConvCountInInterval() = 2;
        S.SecondaryCount += 2;
    } else if (!IntervalJustChanged()) {
        // When IntervalJustChanged() is true without AIntervalChanged, nothing is counted.
        S.SecondaryCount += 1;
    }
}

// ---------------------------------------------------------------- unpacking

uint16_t BinZeroCorrected(uint16_t AWord, uint16_t& ALastGood)
{
    if (BinZeroCorrectionOn() && AWord == 0 && ALastGood != 0)
        return ALastGood;
    // With the option on, the words 812, 0, 815 come out as 812, 812, 815. A stored 0 doubles as
    // "no good word yet", so leading zeros pass through unchanged.
    ALastGood = AWord;
    return AWord;
}

TTempPressWords UnpackTempPressWords(TPassState& S, const std::array<uint16_t, 20>& AValues, int AFirst)
{
    TTempPressWords w;
    // Each channel has its own last good word in the pass state, which carries over from frame to
    // frame; sharing one would put a temperature into the pressure.
    w.Temp = BinZeroCorrected(Word(AValues, AFirst), S.BinZeroLastWords[0]);
    w.Press = BinZeroCorrected(Word(AValues, AFirst + 2), S.BinZeroLastWords[1]);
    return w;
}

namespace {

std::array<uint16_t, 3> AxisOrder(TLoggerType AType, uint16_t W1, uint16_t W2, uint16_t W3)
{
    // Words 10, 20, 30 become 30, 10, 20 for types 35 and 39 and 30, 20, 10 for the others.
    if (AType == 35 || AType == 39)
        return {W3, W1, W2};
    return {W3, W2, W1};
}

}  // namespace

TStationaryWords UnpackStationaryFrame(TPassState& S, TLoggerType AType, const std::array<uint16_t, 20>& AValues,
                                       int AFirst)
{
    const TTempPressWords tp = UnpackTempPressWords(S, AValues, AFirst);
    TStationaryWords w;
    w.Temp = tp.Temp;
    w.Press = tp.Press;
    // The axis words bypass the zero correction, so an axis value of 0 is kept as a real reading.
    // Ten values are read, so AFirst may be at most 10.
    w.Axis = AxisOrder(AType, Word(AValues, AFirst + 4), Word(AValues, AFirst + 6), Word(AValues, AFirst + 8));
    return w;
}

std::array<uint16_t, 3> UnpackAxisWords(TLoggerType AType, const std::array<uint16_t, 20>& AValues, int AFirst)
{
    return AxisOrder(AType, Word(AValues, AFirst), Word(AValues, AFirst + 2), Word(AValues, AFirst + 4));
}

int16_t WordFromBytes(uint8_t ALow, uint8_t AHigh)
{
    // The bytes are joined unsigned and then reinterpreted as signed: low 0xFE with high 0xFF
    // gives 0xFFFE, which is -2.
    return static_cast<int16_t>(static_cast<uint16_t>(AHigh << 8 | ALow));
}

void DecodeCompassFrame(const std::array<uint16_t, 20>& AValues, TCompassFrame& AFrame)
{
    // ALow counts values, not words: word n starts at value 2n, so word(18) reads the last two of
    // the twenty values.
    const auto word = [&AValues](int ALow) {
        return WordFromBytes(Byte(AValues[static_cast<size_t>(ALow)]), Byte(AValues[static_cast<size_t>(ALow + 1)]));
    };
    // Halves round to the even neighbour.
    const auto mg = [](int16_t AWord) {
        // A raw 1024 becomes 1000 mg. Under the default rounding mode 64 gives 62.5 and so 62, and
        // 192 gives 187.5 and so 188. Even -32768 yields only -32000, so the result fits 16 bits.
        return static_cast<int16_t>(std::nearbyint(static_cast<double>(AWord) / 1024.0 * 1000.0));
    };
    AFrame.XComp = mg(word(6));
    AFrame.YComp = mg(word(8));
    AFrame.ZComp = mg(word(10));
    AFrame.UMag = word(0);
    AFrame.VMag = word(2);
    AFrame.WMag = word(4);
    AFrame.Heading = word(12);
    // The double copies hold the same unscaled number as the integer fields, still in tenths of a
    // degree.
    AFrame.HeadingDouble = AFrame.Heading;
    AFrame.Pitch = word(14);
    AFrame.PitchDouble = AFrame.Pitch;
    AFrame.Roll = word(16);
    AFrame.RollDouble = AFrame.Roll;
    AFrame.Ti = word(18);
}

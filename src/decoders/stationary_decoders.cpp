/*
 * Decodes the records of the stationary recorders: bytes are read from the dump, joined into raw
 * words in the pass state, converted, and written as raw (dkDAB) and converted (dkDAT) rows when
 * the record is due. Decoders whose samples may come in bursts take their time from
 * NextStationarySample, which keeps the burst position in the pass state. The compass and tilt
 * recorders have further bursts of their own in static states, cleared by the pass resets. Later
 * steps use the raw words and temperature results left by earlier ones, so the order of calls
 * within a decoder matters.
 */
#include "decoders/stationary_decoders.h"

#include <array>
#include <cmath>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/decoder_table.h"
#include "conversion/family_settings.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "decoders/ctd_decoders.h"
#include "decoders/family_rows.h"
#include "decoders/temperature_decoders.h"
#include "decoders/pitch_roll_decoders.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/interval_features.h"

namespace {

// Reads ACount values of a record into AValues; false (and the pass ends
// with a message naming the dump line) when the dump ends inside it.
bool ReadRecord(TConversionPass& P, std::array<uint16_t, 20>& AValues, int ACount, const char* AWhat)
{
    // ReadDadFrame is given the index of the last byte and returns the number read, hence ACount -
    // 1 against ACount. ACount may not exceed the 20 bytes of the buffer.
    std::array<uint8_t, 20> bytes{};
    if (P.S.Dump.ReadDadFrame(bytes.data(), ACount - 1, false) != ACount)
        return StopAtDamagedRecord(P, QString::fromLatin1(AWhat));
    // The bytes are widened because the unpacking functions take 16-bit elements; each element
    // still holds one byte. Elements from ACount on keep what the caller put there.
    for (int i = 0; i < ACount; ++i)
        AValues[static_cast<size_t>(i)] = bytes[static_cast<size_t>(i)];
    return true;
}

// Low byte first: 0x34 followed by 0x12 gives 52 + 256 * 18 = 4660.
uint16_t WordAt(const std::array<uint16_t, 20>& AValues, int AIndex)
{
    return static_cast<uint16_t>(AValues[static_cast<size_t>(AIndex)] + 256 * AValues[static_cast<size_t>(AIndex + 1)]);
}

// The data-set stamp of a row: the clock's, plus the burst milliseconds.
TDateTime RowTime(const TStationaryStep& AStep)
{
    // The stamp counts in days, and a day has 86400000 milliseconds.
    return CurMeasDateTime() + AStep.BurstMs / 86400000.0;
}

// Decides about output alone. The decoders step the clock and the counters outside this test, so
// skipped records still take their place in time.
bool RowDue(TConversionPass& P)
{
    return IsInConvertRange(P) && P.S.Dump.FrameHasData;
}

// Called after the clock step, so that the line written to the dump's DAC output carries this
// record's number.
void EndRecord(TPassState& S)
{
    FinishRow(S);
    S.SecondaryCount = 0;
    S.Dump.WriteDacLine(S.MeasNr);
}

// The compass recorder's own burst of tilt records and its tilt result.
struct TCompassState {
    // True between the first and the last sample of a tilt burst; while it holds, the next record
    // is read as a tilt record whatever the interval's burst byte says.
    bool TiltBurst = false;
    // Number of the next sample, from 0, from which its milliseconds are derived.
    uint8_t TiltSample = 0;
    // The burst byte the running burst started with, kept so that its sample count stays the same
    // until it ends.
    uint8_t TiltIndex = 0;
    TTiltResult Tilt;
};

// One state for the whole program, kept between records and cleared by ResetStationaryState.
TCompassState& compassState()
{
    static TCompassState s;
    return s;
}

void ResetStationaryState()
{
    compassState() = TCompassState();
}

// Intervals count from 1 to 7 while the settings are indexed from 0. An interval index outside
// that range gives 0, which means no burst.
uint8_t BurstByte(const TPassState& S)
{
    const uint8_t i = ConvIntervalIndex();
    return i >= 1 && i <= 7 ? S.IntervalSettings[static_cast<size_t>(i - 1)].BurstIndex : 0;
}

// Axis words as the unpacking gives them: Z, Y, X.
void SetAxes(TPassState& S, const std::array<uint16_t, 3>& AAxis)
{
    S.RawAxisZ = AAxis[0];
    S.RawAxisY = AAxis[1];
    S.RawAxisX = AAxis[2];
}

// AReadTemp is handed over separately because S.RawTemp has been through the conversion by now,
// and the line is to show the word as read.
void WriteTempPressLines(TConversionPass& P, uint16_t AReadTemp, const TTemperatureCorrectPressure& R)
{
    TPassState& S = P.S;
    WriteTemperatureOOR(S, S.TempDvCode, S.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, AReadTemp, S.Temp);
    WritePressureOOR(S, R.POOR_DV, R.POOR_UV, P.OOR_Press.DV.TcSt, P.OOR_Press.UV.Ori, R.Ptc, R.PressureUnit);
}

}  // namespace

// The module gives tenths of a degree, and unlike WithDeclination the fraction is kept: 3594 is
// 359.4, a declination of 2.4 rounds to 2, and 361.4 wraps to 1.4. With the declination off the
// heading is returned without wrapping.
double CompassModuleHeading(int16_t AHeadingWord)
{
    double heading = AHeadingWord / 10.0;
    if (DeclinationOn()) {
        heading += std::nearbyint(Declination());
        if (heading > 360)
            heading -= 360;
        else if (heading < 0)
            heading += 360;
    }
    return heading;
}

// Gives one sample its time. Outside a burst the clock steps for the sample; in a burst it steps
// for the first sample, and the others share that time and differ by milliseconds. The date-time
// text is built on both paths, so callers that pass CurDateTimeText() on must call this first.
TStationaryStep NextStationarySample(TConversionPass& P)
{
    TPassState& S = P.S;
    const uint8_t index = ConvIntervalIndex() >= 1 && ConvIntervalIndex() <= 7
                              ? S.IntervalSettings[static_cast<size_t>(ConvIntervalIndex() - 1)].BurstIndex
                              : 0;
    // A burst cannot start on the first record of the dump, where MeasNr is still 0.
    const bool burst = S.InBurst || (index != 0 && S.MeasNr > 0);
    // A running burst keeps the index it began with, even if the interval's setting now differs.
    const int burstIndex = S.InBurst ? S.BurstIndex : index;
    const int n = burst ? P.Logger.GetBurstIndexToMeasurements(static_cast<uint8_t>(burstIndex)) : 0;
    TStationaryStep step;
    if (n <= 0) {
        // A burst index without a sample count is no burst: every sample
        // keeps a time of its own.
        NextMeasurement(S.MeasNr, true, false);
        // Clearing the position also ends a running burst whose index has no sample count.
        S.InBurst = false;
        S.BurstSample = 0;
        step.TimeText = CurTimeText();
        BuildDateTimeText(CurDateText(), step.TimeText);
        return step;
    }
    if (!S.InBurst || S.BurstSample == 0) {
        S.InBurst = true;
        S.BurstSample = 0;
        S.BurstIndex = burstIndex;
        NextMeasurement(S.MeasNr, true, false);
    } else {
        // Inside a burst the counters go on without NextMeasurement, because the sample belongs to
        // the time already set.
        ++S.MeasNr;
        ++S.ConvertedCount;
    }
    step.Burst = true;
    // Spreads the samples evenly over one second, rounded to whole milliseconds: n = 3 gives 0,
    // 333 and 667. The number is used before it is raised below, so the first sample gets 0.
    step.BurstMs = static_cast<uint16_t>(std::trunc(S.BurstSample * 1000.0 / n + 0.5));
    S.BurstMsText = BurstMillisecondText(step.BurstMs);
    step.TimeText = CurTimeText() + (DatFormatOptions().DecimalPointMode != 0 ? QLatin1Char('.') : QLatin1Char(',')) +
                    S.BurstMsText;
    BuildDateTimeText(CurDateText(), step.TimeText);
    // The last sample closes the burst, and the next call decides afresh from the interval's
    // setting. With n = 1 a burst opens and closes in the same call.
    if (++S.BurstSample >= n) {
        S.BurstSample = 0;
        S.InBurst = false;
    }
    return step;
}

// The offset is taken off before the change of unit, so it counts in kilograms: 10 kg with an
// offset of 0.5 gives 9.5 kg, or about 20.94 pounds.
double LoadOfBin(uint16_t ARaw, bool AOffsetAdjust)
{
    double load = EvaluatePolynomial(LoadCellConstants(), 1, ARaw);
    if (AOffsetAdjust)
        load -= LoadCellOffset().FValue;
    if (LoadCellUnits().FType == ePound)
        load /= KilogramsPerPound;
    return load;
}

// ---------------------------------------------------------------- kind 17

// The stationary kinds reserve no room for the whole memory: their data sets
// are written out and emptied every chunk of rows, so room for a full
// memory's rows (millions) would only be held, never used.

bool DecodeStationaryTDRecord(TConversionPass& P)
{
    // Reads four bytes and converts them before the clock steps, so the conversion runs with the
    // number of the previous sample. The row times need the step, which is why it stands between
    // conversion and output.
    TPassState& S = P.S;
    std::array<uint16_t, 20> v{};
    if (!ReadRecord(P, v, 4, "temperature-pressure record"))
        return false;
    const TTempPressWords w = UnpackTempPressWords(S, v);
    S.RawTemp = w.Temp;
    S.RawPress = w.Press;
    ConvertTempPressStep(P);
    // A reference into the shared nested steps, to be used up before another ConvertTempPressStep
    // can change the record.
    const TTemperatureCorrectPressure& pressure = NestedSteps().Sample[0].PressRecord;
    const TStationaryStep step = NextStationarySample(P);
    if (RowDue(P)) {
        WriteTemperatureOOR(S, S.TempDvCode, S.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, w.Temp, S.Temp);
        WritePressureOOR(S, pressure.POOR_DV, pressure.POOR_UV, P.OOR_Press.DV.TcSt, P.OOR_Press.UV.Ori,
                         pressure.Ptc, pressure.PressureUnit);
        // The pressure bin row takes the clock's time without the burst milliseconds, whereas the
        // data rows use RowTime.
        AddPressureBinRow(P, CurMeasDateTime(), pressure);
        AddFamilyRow(P, dkDAB, RowTime(step), {IntCell(S.RawTemp), IntCell(S.RawPress)});
        AddFamilyRow(P, dkDAT, RowTime(step),
                     {UnitCell(S.Temp, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure)});
        AddChannelStatistics(1, S.RawTemp, S.Temp);
        AddChannelStatistics(2, S.RawPress, pressure.PressureUnit);
    }
    EndRecord(S);
    return true;
}

// ---------------------------------------------------------------- kind 28

bool DecodeStationaryTRecord(TConversionPass& P)
{
    // The two-byte form of the record above, without pressure: same order of conversion, clock
    // step and output.
    TPassState& S = P.S;
    std::array<uint16_t, 20> v{};
    if (!ReadRecord(P, v, 2, "temperature record"))
        return false;
    // Kept apart from S.RawTemp so that the out-of-range line can show the word as read after the
    // conversion.
    const uint16_t read = WordAt(v, 0);
    S.RawTemp = read;
    ConvertFirstTemperature(P);
    const TStationaryStep step = NextStationarySample(P);
    if (RowDue(P)) {
        WriteTemperatureOOR(S, S.TempDvCode, S.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, read, S.Temp);
        AddFamilyRow(P, dkDAB, RowTime(step), {IntCell(S.RawTemp)});
        AddFamilyRow(P, dkDAT, RowTime(step), {UnitCell(S.Temp, &FormatTemperature)});
        AddChannelStatistics(1, S.RawTemp, S.Temp);
    }
    EndRecord(S);
    return true;
}

// ---------------------------------------------------------------- kind 12

bool DecodeStationaryCTDRecord(TConversionPass& P)
{
    // The active subtype selects the layout. A CT record has 6 bytes: temperature, conductivity,
    // inner temperature. A CTD record has 8, with the pressure as its second word, which moves the
    // other two back by one word.
    TPassState& S = P.S;
    const bool ct = P.Logger.GetSubTypeActive();
    std::array<uint16_t, 20> v{};
    if (!ReadRecord(P, v, ct ? 6 : 8, ct ? "CT record" : "CTD record"))
        return false;
    const uint16_t readCond = ct ? WordAt(v, 2) : WordAt(v, 4);
    S.RawTemp = WordAt(v, 0);
    // For example, a read word of 30000 becomes 32767 - 30000 = 2767; from here on both layouts
    // hold the conductivity in the same sense.
    if (ct) {
        // The CT stores its conductivity inverted.
        S.RawCond = static_cast<uint16_t>(0x7FFF - readCond);
        S.RawTi = WordAt(v, 4);
    } else {
        S.RawPress = WordAt(v, 2);
        S.RawCond = readCond;
        S.RawTi = WordAt(v, 6);
    }
    const uint16_t readTemp = S.RawTemp;

    // Here the clock steps before the conversion, so the temperature reference and the
    // conductivity correction get the number of this record.
    NextMeasurement(S.MeasNr, true, true);
    S.Dump.WriteDacLine(S.MeasNr);
    // Has to precede the pressure and conductivity steps, which use the temperature results in the
    // pass state (TempRef, TempComp, TempDvFlag).
    ConvertFirstTemperature(P);
    double tiCelsius = 0;
    uint8_t tiDv = 0, tiUv = 0;
    // Two results leave this call: ti goes to the data row, and tiCelsius feeds the conductivity
    // correction below.
    const double ti = ConvertInnerTemperature(S.Formula, S.RawTi, tiCelsius, StationaryTempConstants(),
                                              FixedReferenceApplies(P.AIsReconvert), P.OOR_Ti, tiDv, tiUv,
                                              P.Parameters.AOffsetAdjustTi, P.Parameters.ALinearCorrectionTi);
    TTemperatureCorrectPressure pressure;
    if (!ct) {
        const double measuredT = TUtilConv::GetTemperatureReference(S.TempRef, S.MeasNr, FreezeStepOn());
        pressure = CompensatedPressure(P, S.RawPress, measuredT, S.TempDvFlag);
    }
    // A CT measures no pressure, so the set reference pressure takes its place here, and further
    // down the same value serves as the depth for the sound velocity.
    const double pd = ct ? PressureReference() : pressure.Pd;
    // Needs both the user's switch and a temperature whose flag is set; either one alone leaves
    // the correction on.
    const bool noCorrection = NoTempCorrectionOutsideCalRange() && S.TempDvFlag;
    const TTemperatureCorrectConductivity c = TUtilConv::TemperatureCorrectConductivity(
        S.Formula, ConductivityTref(), S.RawCond, tiCelsius, S.TempComp, false, LowOhmBinHigh(), HighOhmBinLow(),
        noCorrection, S.Formula.DvOORDetectionMethod, GetConductivityPolyDegree(), S.MeasNr, pd,
        P.Parameters.AOffsetAdjustCond, P.OOR_Cond);

    if (IsInConvertRange(P)) {
        WriteTemperatureOOR(S, S.TempDvCode, S.TempUvCode, P.OOR_Temp.DV.TcSt, P.OOR_Temp.UV.Ori, readTemp, S.Temp);
        if (!ct)
            WritePressureOOR(S, pressure.POOR_DV, pressure.POOR_UV, P.OOR_Press.DV.TcSt, P.OOR_Press.UV.Ori,
                             pressure.Ptc, pressure.PressureUnit);
        WriteConductivityOOR(S, c.COOR_DV, c.COOR_UV, P.OOR_Cond.DV.TcSt, P.OOR_Cond.UV.Ori, S.RawCond, c.CoE);
        WriteSalinityOOR(S, 0, c.SOOR_UV, QString(), c.SE, c.SE);
        // The limit of 200 is applied to S.RawCond, which for a CT is the word after the
        // inversion. The zeroed values go into the row and the salinity into the velocity, while
        // the out-of-range lines above show the values before it.
        const TWrittenConductivity w = ZeroedConductivity(c, false, S.RawCond < 200);
        const double depth = ct ? PressureReference() : pressure.meters;
        const double velocity = TConvVelocity::Mackenzie(S.TempComp, w.Salinity, depth);
        const TDateTime when = CurMeasDateTime();
        if (ct) {
            AddFamilyRow(P, dkDAB, when, {IntCell(S.RawTemp), IntCell(S.RawCond), IntCell(S.RawTi)});
            AddFamilyRow(P, dkDAT, when,
                         {UnitCell(S.Temp, &FormatTemperature), UnitCell(w.Salinity, &FormatSalinity),
                          UnitCell(w.Conductivity, &FormatConductivity), UnitCell(velocity, &FormatSoundVelocity),
                          UnitCell(ti, &FormatInnerTemp)});
        } else {
            AddPressureBinRow(P, when, pressure);
            AddFamilyRow(P, dkDAB, when,
                         {IntCell(S.RawTemp), IntCell(S.RawPress), IntCell(S.RawCond), IntCell(S.RawTi)});
            AddFamilyRow(P, dkDAT, when,
                         {UnitCell(S.Temp, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure),
                          UnitCell(w.Salinity, &FormatSalinity), UnitCell(w.Conductivity, &FormatConductivity),
                          UnitCell(velocity, &FormatSoundVelocity), UnitCell(ti, &FormatInnerTemp)});
        }
        WriteBcdLine(P, c);
        AddChannelStatistics(1, S.RawTemp, S.Temp);
        if (!ct)
            AddChannelStatistics(2, S.RawPress, pressure.PressureUnit);
    }
    // EndRecord is not used, because the DAC line was already written right after the clock step
    // and would appear twice.
    FinishRow(S);
    S.SecondaryCount = 0;
    return true;
}

// ---------------------------------------------------------------- kind 19

bool DecodeLoadCellFrame(TConversionPass& P)
{
    // Reads nothing itself: the three bytes must already stand in RawB. They hold two 12-bit
    // loads, so 0x34, 0x56, 0x21 give high = 0x256 = 598 and low = 0x134 = 308.
    TPassState& S = P.S;
    const auto& b = S.Dump.RawB;
    const uint16_t high = static_cast<uint16_t>((b[2] >> 4 & 0x0F) * 256 + b[1]);
    const uint16_t low = static_cast<uint16_t>((b[2] & 0x0F) * 256 + b[0]);
    // The two words are separate measurements, each with its own clock step, range test and row.
    // The high word comes first in time, so the order of this list matters.
    for (const uint16_t raw : {high, low}) {
        NextMeasurement(S.MeasNr, true, true);
        const double load = LoadOfBin(raw, P.Parameters.AOffsetAdjustLoadCell);
        if (IsInConvertRange(P)) {
            AddFamilyRow(P, dkDAB, CurMeasDateTime(), {IntCell(raw)});
            AddFamilyRow(P, dkDAT, CurMeasDateTime(), {UnitCell(load, &FormatLoad)});
            AddChannelStatistics(1, raw, load);
        }
        FinishRow(S);
    }
    return true;
}

// ---------------------------------------------------------------- kind 26

namespace {

// A temperature-pressure-tilt record with the compass module's record.
void AddCompassTPHeadingRow(TConversionPass& P, uint16_t AReadTemp, const TTemperatureCorrectPressure& APressure,
                            const TTiltResult& R, const TCompassFrame& C, TDateTime AWhen)
{
    // Writes the fullest row of the compass recorder. The angles of the dkDAT row come from the
    // compass module, those of the dkDAX row from the recorder's own tilt conversion.
    TPassState& S = P.S;
    const double heading = CompassModuleHeading(C.Heading);
    // The compass point is chosen from the whole degrees, cut off and not rounded: 359.4 counts as
    // 359.
    const int point = RoundToCompassPoint(CompassUnits().FType, static_cast<int64_t>(std::trunc(heading)));
    WriteTempPressLines(P, AReadTemp, APressure);
    AddPressureBinRow(P, CurMeasDateTime(), APressure);
    // These 15 cells fix the columns of the raw row. The burst rows of this recorder fill the
    // cells they lack with NullCell, so a column added here must be added there too. The heading
    // cell holds the module's word without the declination.
    AddFamilyRow(P, dkDAB, AWhen,
                 {IntCell(S.RawTemp), IntCell(S.RawPress), IntCell(S.RawAxisX), IntCell(S.RawAxisY),
                  IntCell(S.RawAxisZ), IntCell(C.UMag), IntCell(C.VMag), IntCell(C.WMag), IntCell(C.XComp),
                  IntCell(C.YComp), IntCell(C.ZComp), IntCell(C.Heading), IntCell(C.Pitch), IntCell(C.Roll),
                  IntCell(C.Ti)});
    AddFamilyRow(P, dkDAT, AWhen,
                 {UnitCell(S.Temp, &FormatTemperature), UnitCell(APressure.PressureUnit, &FormatPressure),
                  UnitCell(C.Pitch / 10.0, &FormatAngle), UnitCell(C.Roll / 10.0, &FormatAngle),
                  UnitCell(heading, &FormatAngle), IntCell(point)});
    AddFamilyRow(P, dkDAX, AWhen,
                 {UnitCell(S.Temp, &FormatTemperature), UnitCell(APressure.PressureUnit, &FormatPressure),
                  UnitCell(R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle), UnitCell(R.AngleZ, &FormatAngle),
                  IntCell(R.ExternalAcceleration)});
    AddChannelStatistics(1, S.RawTemp, S.Temp);
    AddChannelStatistics(2, S.RawPress, APressure.PressureUnit);
}

// Reads its 20 bytes directly, because ReadRecord passes a different last argument to
// ReadDadFrame. A short read ends the record before a row is written.
bool ReadCompassModule(TConversionPass& P, TCompassFrame& AFrame)
{
    std::array<uint16_t, 20> v{};
    std::array<uint8_t, 20> bytes{};
    if (P.S.Dump.ReadDadFrame(bytes.data(), 19, true) != 20)
        return StopAtDamagedRecord(P, QStringLiteral("compass record"));
    for (size_t i = 0; i < 20; ++i)
        v[i] = bytes[i];
    DecodeCompassFrame(v, AFrame);
    return true;
}

}  // namespace

bool DecodeStationaryCompassRecord(TConversionPass& P)
{
    // A record takes one of four paths: the first of the dump, a sample of a tilt burst, a
    // temperature-pressure-tilt sample of a burst, or such a record followed by the compass
    // module's 20 bytes. The path fixes how many bytes are read, so a wrong choice would shift the
    // records that follow.
    TPassState& S = P.S;
    TCompassState& C = compassState();
    // Taken before the clock steps, so it belongs to the interval in force when the record begins.
    const uint8_t burstByte = BurstByte(S);
    std::array<uint16_t, 20> v{};

    // The first record sets its time stamp directly instead of going through NextMeasurement. It
    // has the compass module's record behind it whatever the burst byte is.
    if (S.MeasNr == 0) {
        ++S.MeasNr;
        ++S.ConvertedCount;
        CalcTimeStamp(S.MeasNr);
        UpdateDateTimeText();
        if (!ReadRecord(P, v, 10, "temperature-pressure-tilt record"))
            return false;
        const TStationaryWords w = UnpackStationaryFrame(S, P.Type, v);
        S.RawTemp = w.Temp;
        S.RawPress = w.Press;
        SetAxes(S, w.Axis);
        const uint16_t readTemp = S.RawTemp;
        ConvertTempPressStep(P);
        // No burst can be running at the start of a dump, so both burst positions begin empty.
        S.InBurst = false;
        S.BurstSample = 0;
        C.TiltBurst = false;
        C.TiltSample = 0;
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, C.Tilt, CurDateTimeText());
        TCompassFrame frame;
        if (!ReadCompassModule(P, frame))
            return false;
        if (RowDue(P)) {
            AddTiltMotionRows(P, CurMeasDateTime(), C.Tilt);
            AddCompassTPHeadingRow(P, readTemp, NestedSteps().Sample[0].PressRecord, C.Tilt, frame, CurMeasDateTime());
        }
        EndRecord(S);
        return true;
    }

    // A running tilt burst goes on regardless of the burst byte. A new one needs a byte above 2
    // and no temperature-pressure burst under way; the bytes 1 and 2 lead to the burst path
    // further down.
    if (C.TiltBurst || (!S.InBurst && burstByte > 2)) {
        // A burst of tilt records; the temperature and pressure are not repeated.
        if (!ReadRecord(P, v, 6, "tilt record"))
            return false;
        SetAxes(S, UnpackAxisWords(P.Type, v));
        // A running burst looks up its count with the stored index, a new one with the interval's
        // byte.
        const int n = P.Logger.GetBurstIndexToMeasurements(C.TiltBurst ? C.TiltIndex : burstByte);
        uint16_t ms = 0;
        if (n <= 0) {
            NextMeasurement(S.MeasNr, true, false);
            C.TiltBurst = false;
            C.TiltSample = 0;
        } else {
            if (!C.TiltBurst) {
                C.TiltBurst = true;
                C.TiltSample = 0;
                C.TiltIndex = burstByte;
                NextMeasurement(S.MeasNr, true, false);
            } else {
                ++S.MeasNr;
                ++S.ConvertedCount;
            }
            // With n = 8, sample 3 falls at 3 * 1000 / 8 = 375 ms.
            ms = static_cast<uint16_t>(std::trunc(C.TiltSample * 1000.0 / n + 0.5));
            if (++C.TiltSample >= n) {
                C.TiltSample = 0;
                C.TiltBurst = false;
            }
        }
        // Built before the tilt conversion, which is handed the text. A sample that is no burst
        // gets zero milliseconds here.
        BuildDateTimeText(CurDateText(), CurTimeText() + (DatFormatOptions().DecimalPointMode != 0 ? QLatin1Char('.')
                                                                                                     : QLatin1Char(',')) +
                                             BurstMillisecondText(ms));
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, C.Tilt, CurDateTimeText());
        if (RowDue(P)) {
            // The data row carries the milliseconds; the motion rows get the clock's time without
            // them.
            const TDateTime when = CurMeasDateTime() + ms / 86400000.0;
            AddTiltMotionRows(P, CurMeasDateTime(), C.Tilt);
            AddFamilyRow(P, dkDAB, when,
                         {NullCell(), NullCell(), IntCell(S.RawAxisX), IntCell(S.RawAxisY), IntCell(S.RawAxisZ),
                          NullCell(), NullCell(), NullCell(), NullCell(), NullCell(), NullCell(), NullCell(),
                          NullCell(), NullCell(), NullCell()});
        }
        EndRecord(S);
        return true;
    }

    // A temperature-pressure-tilt record.
    if (!ReadRecord(P, v, 10, "temperature-pressure-tilt record"))
        return false;
    const TStationaryWords w = UnpackStationaryFrame(S, P.Type, v);
    S.RawTemp = w.Temp;
    S.RawPress = w.Press;
    SetAxes(S, w.Axis);
    const uint16_t readTemp = S.RawTemp;
    ConvertTempPressStep(P);
    // Copied here, so later steps that touch the nested sample cannot change it.
    const TTemperatureCorrectPressure pressure = NestedSteps().Sample[0].PressRecord;
    // Records on this path carry no compass module data, so none is read and those cells stay
    // null. That also holds if the burst byte has no sample count and NextStationarySample treats
    // the record as a single sample.
    if (S.InBurst || burstByte != 0) {
        const TStationaryStep step = NextStationarySample(P);
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, C.Tilt, CurDateTimeText());
        if (RowDue(P)) {
            const TDateTime when = RowTime(step);
            WriteTempPressLines(P, readTemp, pressure);
            AddPressureBinRow(P, CurMeasDateTime(), pressure);
            AddFamilyRow(P, dkDAB, when,
                         {IntCell(S.RawTemp), IntCell(S.RawPress), IntCell(S.RawAxisX), IntCell(S.RawAxisY),
                          IntCell(S.RawAxisZ), NullCell(), NullCell(), NullCell(), NullCell(), NullCell(), NullCell(),
                          NullCell(), NullCell(), NullCell(), NullCell()});
            AddFamilyRow(P, dkDAT, when,
                         {UnitCell(S.Temp, &FormatTemperature), UnitCell(pressure.PressureUnit, &FormatPressure),
                          NullCell(), NullCell(), NullCell(), NullCell()});
            AddChannelStatistics(1, S.RawTemp, S.Temp);
            AddChannelStatistics(2, S.RawPress, pressure.PressureUnit);
            AddTiltMotionRows(P, CurMeasDateTime(), C.Tilt);
        }
        EndRecord(S);
        return true;
    }
    // Without a burst the module's record follows directly. The clock steps before it is read, so
    // a dump that ends there has already counted this measurement.
    NextMeasurement(S.MeasNr, true, false);
    UpdateDateTimeText();
    TCompassFrame frame;
    if (!ReadCompassModule(P, frame))
        return false;
    if (RowDue(P)) {
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, C.Tilt, CurDateTimeText());
        AddCompassTPHeadingRow(P, readTemp, pressure, C.Tilt, frame, CurMeasDateTime());
        AddTiltMotionRows(P, CurMeasDateTime(), C.Tilt);
    }
    EndRecord(S);
    return true;
}

// ---------------------------------------------------------------- kind 23

namespace {

// A burst of the stationary tilt recorder's own: the tilt records of the
// older firmware, the pressure-tilt records of the newer one. Each keeps its
// count and rate apart from the temperature-pressure burst.
struct TOwnBurst {
    // Set by the first sample and cleared by the last; a burst of one sample sets and clears it in
    // the same step.
    bool Running = false;
    // Number of the next sample, from 0 up to Rate - 1.
    uint8_t Sample = 0;
    int Rate = 1;  // samples a second, the burst's length
};

// Both bursts live beside the one in the pass state, and DecodeStationaryTiltRecord sees to it
// that a new one does not start while another is running.
struct TTiltRecorderState {
    TOwnBurst Tilt;
    TOwnBurst PressureTilt;
    TTiltResult Result;
};

// Kept between records, because a burst spreads over several calls; ResetTiltRecorderState clears
// it for a new pass.
TTiltRecorderState& tiltRecorderState()
{
    static TTiltRecorderState s;
    return s;
}

void ResetTiltRecorderState()
{
    tiltRecorderState() = TTiltRecorderState();
}

// Selection byte values that make an interval's records tilt-only or
// pressure-tilt records.
constexpr uint8_t TiltOnlyControl = 4;
constexpr uint8_t PressureTiltControl = 6;
// The last firmware whose bursts are tilt-only; the later ones measure
// the pressure with the tilt.
constexpr uint8_t LastTiltOnlyBurstFirmware = 22;

// Same bounds as BurstByte: outside the intervals 1 to 7 the result is 0, which matches neither
// control value.
uint8_t IntervalControlByte()
{
    const uint8_t i = ConvIntervalIndex();
    return i >= 1 && i <= 7 ? IntervalFeatures()[static_cast<size_t>(i - 1)].SelectionByte : 0;
}

// Steps the clock for one sample of ABurst, started by the burst byte
// AIndex when none runs; returns the sample's milliseconds. A burst index
// without a sample count is no burst: the sample takes the next time.
uint16_t StepOwnBurst(TConversionPass& P, TOwnBurst& ABurst, uint8_t AIndex)
{
    // AIndex counts for the first sample alone; afterwards the stored Rate applies.
    // NextMeasurement runs before the count is tested, so a start without a sample count still
    // takes its time and returns 0 ms with no burst running.
    TPassState& S = P.S;
    if (!ABurst.Running) {
        const int n = P.Logger.GetBurstIndexToMeasurements(AIndex);
        NextMeasurement(S.MeasNr, true, false);
        if (n <= 0)
            return 0;
        ABurst.Running = true;
        ABurst.Sample = 0;
        ABurst.Rate = n;
    } else {
        ++S.MeasNr;
        ++S.ConvertedCount;
    }
    // A rate of 4 gives 0, 250, 500 and 750 ms. The fourth sample then ends the burst, and the
    // next call starts with a clock step.
    const auto ms = static_cast<uint16_t>(std::trunc(ABurst.Sample * 1000.0 / ABurst.Rate + 0.5));
    if (++ABurst.Sample >= ABurst.Rate) {
        ABurst.Running = false;
        ABurst.Sample = 0;
    }
    return ms;
}

// Appends the milliseconds to the clock's time, with a point or a comma as the format options say.
QString BurstTimeText(uint16_t AMs)
{
    return CurTimeText() + (DatFormatOptions().DecimalPointMode != 0 ? QLatin1Char('.') : QLatin1Char(',')) +
           BurstMillisecondText(AMs);
}

// Fixes the seven columns of the converted row for the three record forms. Callers pass null cells
// for a temperature or pressure the record lacks, which keeps the angles in their columns.
void AddTiltAngleCells(TConversionPass& P, TDataKind AKind, TDateTime AWhen, TRowCell ATemp, TRowCell APress,
                       const TTiltResult& R)
{
    AddFamilyRow(P, AKind, AWhen,
                 {ATemp, APress, UnitCell(R.AngleX, &FormatAngle), UnitCell(R.AngleY, &FormatAngle),
                  UnitCell(R.AngleZ, &FormatAngle), IntCell(R.ExternalAcceleration), UnitCell(R.Roll, &FormatAngle)});
}

// The row of a temperature-pressure-tilt record.
void AddTiltTPRow(TConversionPass& P, uint16_t AReadTemp, const TTemperatureCorrectPressure& APressure,
                  const TTiltResult& R, TDateTime AWhen)
{
    // AWhen may include burst milliseconds, while the pressure bin row uses the clock's time
    // without them.
    TPassState& S = P.S;
    WriteTempPressLines(P, AReadTemp, APressure);
    AddPressureBinRow(P, CurMeasDateTime(), APressure);
    AddFamilyRow(P, dkDAB, AWhen,
                 {IntCell(S.RawTemp), IntCell(S.RawPress), IntCell(S.RawAxisX), IntCell(S.RawAxisY),
                  IntCell(S.RawAxisZ)});
    AddTiltAngleCells(P, dkDAT, AWhen, UnitCell(S.Temp, &FormatTemperature),
                      UnitCell(APressure.PressureUnit, &FormatPressure), R);
    AddChannelStatistics(1, S.RawTemp, S.Temp);
    AddChannelStatistics(2, S.RawPress, APressure.PressureUnit);
}

// The row of a tilt record: no temperature, no pressure.
void AddTiltRow(TConversionPass& P, const TTiltResult& R, TDateTime AWhen)
{
    TPassState& S = P.S;
    AddFamilyRow(P, dkDAB, AWhen,
                 {NullCell(), NullCell(), IntCell(S.RawAxisX), IntCell(S.RawAxisY), IntCell(S.RawAxisZ)});
    AddTiltAngleCells(P, dkDAT, AWhen, NullCell(), NullCell(), R);
}

// The row of a pressure-tilt record.
void AddTiltPRow(TConversionPass& P, const TTemperatureCorrectPressure& APressure, const TTiltResult& R,
                 TDateTime AWhen)
{
    // Writes a pressure line but no temperature line, and feeds channel 2 alone, since the
    // temperature used for the correction was not measured by this record.
    TPassState& S = P.S;
    WritePressureOOR(S, APressure.POOR_DV, APressure.POOR_UV, P.OOR_Press.DV.TcSt, P.OOR_Press.UV.Ori,
                     APressure.Ptc, APressure.PressureUnit);
    AddPressureBinRow(P, CurMeasDateTime(), APressure);
    AddFamilyRow(P, dkDAB, AWhen,
                 {NullCell(), IntCell(S.RawPress), IntCell(S.RawAxisX), IntCell(S.RawAxisY), IntCell(S.RawAxisZ)});
    AddTiltAngleCells(P, dkDAT, AWhen, NullCell(), UnitCell(APressure.PressureUnit, &FormatPressure), R);
    AddChannelStatistics(2, S.RawPress, APressure.PressureUnit);
}

// A temperature-pressure-tilt record read and converted into the pass
// variables; false when the dump ends inside it.
bool ReadTiltTPRecord(TConversionPass& P, uint16_t& AReadTemp, TTemperatureCorrectPressure& APressure)
{
    // AReadTemp is taken before the conversion, so it keeps the word as read. The caller steps the
    // clock afterwards, except for the first record, where it has already done so.
    TPassState& S = P.S;
    std::array<uint16_t, 20> v{};
    if (!ReadRecord(P, v, 10, "temperature-pressure-tilt record"))
        return false;
    const TStationaryWords w = UnpackStationaryFrame(S, P.Type, v);
    S.RawTemp = w.Temp;
    S.RawPress = w.Press;
    SetAxes(S, w.Axis);
    AReadTemp = S.RawTemp;
    ConvertTempPressStep(P);
    APressure = NestedSteps().Sample[0].PressRecord;
    return true;
}

// A tilt record (tilt-only, or the axis group after the pressure word of a
// pressure-tilt record): the group is stored Y, X, Z.
bool ReadTiltAxes(TConversionPass& P, int ACount, const char* AWhat, uint16_t* APressWord)
{
    TPassState& S = P.S;
    std::array<uint16_t, 20> v{};
    if (!ReadRecord(P, v, ACount, AWhat))
        return false;
    // The axis group fills the last six bytes: it starts at 0 in a 6-byte record and at 2 in an
    // 8-byte one. APressWord therefore goes with 8 bytes, as in a 6-byte record the first word
    // belongs to the axes.
    const int first = ACount - 6;
    if (APressWord)
        *APressWord = BinZeroCorrected(WordAt(v, 0), S.BinZeroLastWords[1]);
    SetAxes(S, UnpackAxisWords(P.Type, v, first));
    return true;
}

}  // namespace

bool DecodeStationaryTiltRecord(TConversionPass& P)
{
    // Chooses the record form from three things: whether a burst is running, the interval's burst
    // and control bytes, and the firmware. The tests run from the first record through the
    // recorder's own bursts and single tilt records down to the temperature-pressure-tilt record,
    // which takes whatever is left. The forms have 6, 8 or 10 bytes, so the choice also sets where
    // the next record begins.
    TPassState& S = P.S;
    TTiltRecorderState& T = tiltRecorderState();
    TTiltResult& R = T.Result;
    const uint8_t burstByte = BurstByte(S);
    const uint8_t control = IntervalControlByte();
    // Firmware 22 still counts as older, 23 as newer.
    const bool newerFirmware = P.Firmware > LastTiltOnlyBurstFirmware;
    uint16_t readTemp = 0;
    TTemperatureCorrectPressure pressure;

    // The time is set before the read here, with MeasNr raised by hand, and the three burst
    // positions start empty.
    if (S.MeasNr == 0) {
        // The first record of the dump: always temperature, pressure and tilt.
        ++S.MeasNr;
        ++S.ConvertedCount;
        CalcTimeStamp(S.MeasNr);
        UpdateDateTimeText();
        if (!ReadTiltTPRecord(P, readTemp, pressure))
            return false;
        S.InBurst = false;
        S.BurstSample = 0;
        T.Tilt = TOwnBurst();
        T.PressureTilt = TOwnBurst();
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateTimeText());
        if (RowDue(P)) {
            AddTiltMotionRows(P, CurMeasDateTime(), R);
            AddTiltTPRow(P, readTemp, pressure, R, CurMeasDateTime());
        }
        EndRecord(S);
        return true;
    }

    // A running burst continues whatever the bytes now say. A new one must wait until the
    // temperature-pressure burst in S.InBurst is over, and needs a burst byte, the tilt-only
    // control value and older firmware.
    const bool tiltBurst =
        T.Tilt.Running || (!S.InBurst && !newerFirmware && burstByte != 0 && control == TiltOnlyControl);
    // Excludes a tilt burst first, so at most one of the two flags is true and the choices below
    // can test tiltBurst alone.
    const bool pressureTiltBurst = !tiltBurst && (T.PressureTilt.Running || (!S.InBurst && newerFirmware &&
                                                                             burstByte != 0 &&
                                                                             control == PressureTiltControl));
    if (tiltBurst || pressureTiltBurst) {
        uint16_t pressWord = 0;
        if (tiltBurst ? !ReadTiltAxes(P, 6, "tilt record", nullptr)
                      : !ReadTiltAxes(P, 8, "pressure-tilt record", &pressWord))
            return false;
        if (pressureTiltBurst) {
            // The record carries no temperature: the last one corrects it.
            S.RawPress = pressWord;
            // Both the temperature reference and its flag stem from the last temperature
            // converted. The call stands before StepOwnBurst, so it uses the number of the
            // previous sample.
            pressure = CompensatedPressure(P, pressWord,
                                           TUtilConv::GetTemperatureReference(S.TempRef, S.MeasNr, FreezeStepOn()),
                                           S.TempDvFlag);
        }
        // Steps the burst the record belongs to. The text built from its milliseconds must be
        // ready before the tilt conversion, which receives it.
        const uint16_t ms = StepOwnBurst(P, tiltBurst ? T.Tilt : T.PressureTilt, burstByte);
        BuildDateTimeText(CurDateText(), BurstTimeText(ms));
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateTimeText());
        if (RowDue(P)) {
            const TDateTime when = CurMeasDateTime() + ms / 86400000.0;
            AddTiltMotionRows(P, CurMeasDateTime(), R);
            if (tiltBurst)
                AddTiltRow(P, R, when);
            else
                AddTiltPRow(P, pressure, R, when);
        }
        EndRecord(S);
        return true;
    }

    // Applies to older and newer firmware alike. The 6 bytes hold the axes alone, and the burst
    // positions are cleared because this interval has no burst.
    if (burstByte == 0 && control == TiltOnlyControl) {
        // Tilt only, one record an interval.
        if (!ReadTiltAxes(P, 6, "tilt record", nullptr))
            return false;
        NextMeasurement(S.MeasNr, true, false);
        S.InBurst = false;
        S.BurstSample = 0;
        T.Tilt = TOwnBurst();
        T.PressureTilt = TOwnBurst();
        UpdateDateTimeText();
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateTimeText());
        if (RowDue(P)) {
            AddTiltMotionRows(P, CurMeasDateTime(), R);
            AddTiltRow(P, R, CurMeasDateTime());
        }
        EndRecord(S);
        return true;
    }

    if (!ReadTiltTPRecord(P, readTemp, pressure))
        return false;
    // Handles single records and temperature-pressure bursts alike: step.BurstMs remains 0 outside
    // a burst, and RowTime then equals the clock's time.
    const TStationaryStep step = NextStationarySample(P);
    ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, R, CurDateTimeText());
    if (RowDue(P)) {
        AddTiltMotionRows(P, CurMeasDateTime(), R);
        AddTiltTPRow(P, readTemp, pressure, R, RowTime(step));
    }
    EndRecord(S);
    return true;
}

// The kinds 23 and 26 bring resets for their static states. The other four keep nothing between
// records in this code beyond the pass state, so they register none.
void InstallStationaryDecoders()
{
    SetRecordDecoder(23, &DecodeStationaryTiltRecord);
    AddDecoderPassReset(&ResetTiltRecorderState);
    SetRecordDecoder(26, &DecodeStationaryCompassRecord);
    AddDecoderPassReset(&ResetStationaryState);
    SetRecordDecoder(12, &DecodeStationaryCTDRecord);
    SetRecordDecoder(17, &DecodeStationaryTDRecord);
    SetRecordDecoder(19, &DecodeLoadCellFrame);
    SetRecordDecoder(28, &DecodeStationaryTRecord);
}

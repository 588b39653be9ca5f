#include "decoders/tdti_decoders.h"

#include <cstdint>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_pass.h"
#include "conversion/conversion_utils.h"
#include "conversion/decoder_table.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/pass_state.h"
#include "decoders/family_rows.h"
#include "decoders/temperature_decoders.h"

namespace {

// The two 12-bit values of the frame just read.
struct TPairValues {
    uint16_t Low = 0;
    uint16_t High = 0;
};

TPairValues PairValues(const TPassState& S)
{
    const auto& b = S.Dump.RawB;
    return {static_cast<uint16_t>((b[2] & 0x0F) * 256 + (b[0] & 0xFF)),
            static_cast<uint16_t>((b[2] >> 4 & 0x0F) * 256 + (b[1] & 0xFF))};
}

// The next frame of the record, on the record's .DAC line unless it opens
// the record. A record the dump ends inside ends the pass, named.
bool ReadFrame(TConversionPass& P, bool AAppend, const char* AWhat, TPairValues& AValues)
{
    if (!P.S.Dump.ReadDadGroup3(AAppend))
        return StopAtDamagedRecord(P, QString::fromLatin1(AWhat));
    AValues = PairValues(P.S);
    return true;
}

// Frames 2 and 3 of a record: the pressures and the inner temperatures.
bool ReadPressureAndInnerFrames(TConversionPass& P)
{
    TPassState& S = P.S;
    TPairValues press, ti;
    if (!ReadFrame(P, true, "pressure frame", press) || !ReadFrame(P, true, "inner temperature frame", ti))
        return false;
    S.RawPress = press.High;
    S.RawPress2 = press.Low;
    S.RawTi = ti.High;
    S.RawTi2 = ti.Low;
    return true;
}

// One measurement of the older recorder: the temperature is converted; its
// inner temperature and its pressure, moved from that inner temperature to
// the pressure sensor's calibration temperature, are converted here; then
// the rows and out-of-range lines of the sample.
void WriteOlderSample(TConversionPass& P, int ASample)
{
    TPassState& S = P.S;
    const bool first = ASample == 1;
    TSampleResults& out = NestedSteps().Sample[first ? 0 : 1];
    out.Ti = ConvertInnerTemperature(S.Formula, first ? S.RawTi : S.RawTi2, out.TiCompensation,
                                     StationaryTempConstants(), FixedReferenceApplies(P.AIsReconvert), P.OOR_Ti,
                                     out.TiDvCode, out.TiUvCode, P.Parameters.AOffsetAdjustTi,
                                     P.Parameters.ALinearCorrectionTi);
    const double measuredT = TUtilConv::GetTemperatureReference(out.TiCompensation, S.MeasNr + 1, FreezeStepOn());
    const TTemperatureCorrectPressure r = TUtilConv::TemperatureCorrectPressure(
        S.Formula, first ? S.RawPress : S.RawPress2, TrefValue(), measuredT, out.TiDvCode != 0,
        PressTrefConstants(), PressConstants(), P.AIsReconvert, P.Parameters.AOffsetAdjustPress, P.OOR_Press);
    out.PressRecord = r;
    out.Ptc = r.Ptc;
    out.PCorDiff = r.PCorDiff;
    out.PressDvCode = r.POOR_DV;
    out.UnitBarCorrection = 0;
    out.CorrectedPressure = r.PressureUnit;
    if (first)
        WriteTDTiRows(P, true, false, r, 0, r.PressureUnit);
    else
        WriteTDTiRows2(P, true, false, r, 0, r.PressureUnit);
    FinishRow(S);
}

}  // namespace

bool DecodeTDTiRecordKind11(TConversionPass& P)
{
    // Nine values make two measurements.
    PrepareDataSetRows(P, 2.0 / 9);
    if (!ReadPressureAndInnerFrames(P))
        return false;
    WriteOlderSample(P, 1);
    ConvertSecondTemperature(P);
    WriteOlderSample(P, 2);
    return true;
}

bool DecodeTDTiRecordKind16(TConversionPass& P)
{
    TPassState& S = P.S;
    PrepareDataSetRows(P, 1.0 / 9);
    TPairValues temperature;
    if (!ReadFrame(P, false, "temperature frame", temperature))
        return false;
    S.RawTemp = temperature.High;
    if (!ReadPressureAndInnerFrames(P))
        return false;
    ConvertTDTiStep(P, 1);
    FinishRow(S);
    return true;
}

void InstallTDTiDecoders()
{
    SetRecordDecoder(11, &DecodeTDTiRecordKind11);
    SetRecordDecoder(16, &DecodeTDTiRecordKind16);
}

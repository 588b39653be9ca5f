#pragma once
#include <array>
#include <cstdint>

#include "conversion/conversion_pass.h"
#include "conversion/formulas.h"

// The small steps the conversion pass and the record decoders share: the
// conversion of the frame's first and second temperature into the pass
// variables, the combined temperature-pressure step, the two measurements of
// a frame of the stationary temperature-depth-inner-temperature recorders
// (types 26 and 1) with their rows, the frame-layout flags of the next frame
// from the features of the interval in force, the counting of two-sample
// frames, and the unpacking of the words of stationary and compass frames.

// ---- Results the combined steps leave for the decoders

// One sample's results besides the pass variables.
struct TSampleResults {
    // Pressure record: the temperature-corrected pressure of
    // ConvertTemperaturePressure or the pressure block of a T-D-Ti measurement.
    TTemperatureCorrectPressure PressRecord;
    int64_t Ptc = 0;          // compensated raw pressure
    int64_t PCorDiff = 0;     // its difference from the raw pressure
    uint8_t PressDvCode = 0;  // its raw-value test code
    // T-D-Ti measurement.
    double Ti = 0;                 // inner temperature in its output unit
    double TiCompensation = 0;     // the fixed temperature or Ti in degrees Celsius
    uint8_t TiDvCode = 0;
    uint8_t TiUvCode = 0;
    double CorrectedRawT = 0;      // raw T moved to the inner temperature
    int64_t CorrectedRawTRounded = 0;
    int64_t CorrectedRawTDiff = 0; // rounded minus raw
    double CorrectedRawP = 0;
    double T2ohm = 0;
    double P2volt = 0;
    double UnitBarCorrection = 0;  // bar
    double CorrectedPressure = 0;  // bar, after the unit bar correction
};

// A type 39 compass record: ten little-endian signed words.
struct TCompassFrame {
    int16_t XComp = 0, YComp = 0, ZComp = 0;  // acceleration, mg (words 3 to 5)
    int16_t UMag = 0, VMag = 0, WMag = 0;     // magnetometer (words 0 to 2)
    int16_t Heading = 0;                       // tenths of a degree (word 6)
    double HeadingDouble = 0;
    int16_t Pitch = 0, Roll = 0;               // tenths of a degree (words 7, 8)
    double PitchDouble = 0, RollDouble = 0;
    int16_t Ti = 0;                            // word 9
    bool operator==(const TCompassFrame&) const = default;
};

struct TNestedSteps {
    std::array<TSampleResults, 2> Sample;  // first and second sample
    TCompassFrame CompassFrame;
};

// The results of the current conversion. They start afresh with every new
// pass state (ResetPassState), so nothing of an earlier conversion is seen.
TNestedSteps& NestedSteps();

// ---- Temperature steps

// RawTemp through ConvertRawTemperature into the first sample's variables
// (RawTemp becomes the bin actually converted). The fixed compensation
// temperature applies on a reconversion of a pressure recorder when the user
// asks for it.
void ConvertFirstTemperature(TConversionPass& APass);
// RawTemp2 into the second sample's variables; the compensation temperature
// goes to TempRef, the one reference of both samples.
void ConvertSecondTemperature(TConversionPass& APass);
// RawTemp and RawPress through ConvertTemperaturePressure: the temperature
// as in ConvertFirstTemperature (RawTemp the rounded bin converted), the
// pressure into the first sample's pressure record.
void ConvertTempPressStep(TConversionPass& APass);

// ---- Stationary temperature-depth-inner-temperature recorders (26, and 1 from firmware 2)

// One measurement converted and written (its VOH and .BTD rows, no
// out-of-range lines): ASample 1 from RawTi, RawTemp, RawPress, 2 from
// RawTi2, RawTemp2, RawPress2.
void ConvertTDTiStep(TConversionPass& APass, int ASample);
// Both measurements of a frame, the first, then the second.
void ConvertTDTiPair(TConversionPass& APass);
// Steps the clock to the next measurement and, when it is in the
// conversion range, adds its rows (BPD, DAB, DAT; VOH and a .BTD line when
// AWriteVoh; UPD with the unit bar correction) and, when AWriteOOR, its
// out-of-range lines; then its statistics. WriteTDTiRows2 does the same with
// the second sample's values.
void WriteTDTiRows(TConversionPass& APass, bool AWriteOOR, bool AWriteVoh, const TTemperatureCorrectPressure& APressure,
                   double ACorrection, double ACorrectedPressure);
void WriteTDTiRows2(TConversionPass& APass, bool AWriteOOR, bool AWriteVoh,
                    const TTemperatureCorrectPressure& APressure, double ACorrection, double ACorrectedPressure);

// The reconversion-range filter and the out-of-range lines of a sample
// (ASample 1 or 2) belong to the out-of-range report, which installs them
// here. Until then every measurement is in range and no line is written.
using TInConvertRangeTest = bool (*)(TConversionPass& APass);
using TSampleOORWriter = void (*)(TConversionPass& APass, int ASample);
void SetTDTiRowChecks(TInConvertRangeTest AInRange, TSampleOORWriter AWriteOOR);

// ---- Frame-layout flags of the next frame (from the interval in force)

// Default decoders: TempPairFrame / PressPairFrame.
void SetPairFrameFlags(TPassState& S);
// Types 9, 10: PrPressFrame / PrAxisFrame.
void SetPrFrameFlags(TPassState& S);
// Types 14 to 17: TiltSecondFrame / TiltAxisFrame.
void SetTiltFrameFlags(TPassState& S);
// Type 18: LightFrameFlags.
void SetLightFrameFlags(TPassState& S);
// Heart-rate types: HrCycleEndFrame.
void SetHrCycleFlag(TPassState& S);
// Types 36, 40, 43: ActCycleEndFrame.
void SetActCycleFlag(TPassState& S);
// The flags of the family of AType (AHeartType: a heart-rate recorder).
void SetFrameLayoutFlags(TPassState& S, TLoggerType AType, bool AHeartType);

// Interval counting after a two-sample frame.
void CountPairSamples(TPassState& S, bool AIntervalChanged);

// ---- Unpacking stationary and compass frames

// The binary zero correction of one channel: with the option on, a word of 0
// is replaced by the channel's last good word (when there is one); any other
// word is used and becomes the last good word.
uint16_t BinZeroCorrected(uint16_t AWord, uint16_t& ALastGood);

struct TTempPressWords {
    uint16_t Temp = 0;
    uint16_t Press = 0;
};
// Values AFirst..AFirst + 3 of a frame: temperature word, pressure word, each
// with the zero correction (type 27 frames).
TTempPressWords UnpackTempPressWords(TPassState& S, const std::array<uint16_t, 20>& AValues, int AFirst = 0);

struct TStationaryWords {
    uint16_t Temp = 0;
    uint16_t Press = 0;
    std::array<uint16_t, 3> Axis{};
};
// Ten values: temperature and pressure words with the zero correction, then
// three words W1, W2, W3, given as (W3, W1, W2) for types 35 and 39 and as
// (W3, W2, W1) for the other types.
TStationaryWords UnpackStationaryFrame(TPassState& S, TLoggerType AType, const std::array<uint16_t, 20>& AValues,
                                       int AFirst = 0);
// Six values: three words in the order rule above.
std::array<uint16_t, 3> UnpackAxisWords(TLoggerType AType, const std::array<uint16_t, 20>& AValues, int AFirst = 0);

// The signed 16-bit word of two bytes.
int16_t WordFromBytes(uint8_t ALow, uint8_t AHigh);
// Twenty values of a type 39 record into AFrame.
void DecodeCompassFrame(const std::array<uint16_t, 20>& AValues, TCompassFrame& AFrame);

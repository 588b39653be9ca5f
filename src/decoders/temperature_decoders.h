#pragma once
#include <QString>
#include <cstdint>

class TConversionPass;

// The record decoders of the plain temperature recorders and of the
// temperature-depth recorders. Each runs once per frame inside the
// conversion pass, after the pass has read and unpacked the frame and
// converted its first temperature, and follows the one pattern of every
// decoder: step the measurement number and its time stamp, convert, test
// the conversion range, write the out-of-range lines, then a raw row and a
// unit row (to the DAB and DAT data sets when the recorder type has them,
// else to the .DAB and .DAT text files; a channel the frame does not carry
// is a null value), then the channel statistics.
//
// Decoder kinds:
//   1  two temperatures per frame (temperature-only recorders), or one
//      16-bit temperature on the two-bank memory;
//   2  two pressures per frame (pressure-only sub-type);
//   15 one 16-bit temperature per frame;
//   20 the temperature-depth recorders: primary frames of one temperature
//      and one pressure, secondary frames of two temperatures or two
//      pressures, and bursts of samples taken at a fixed rate whose times
//      carry milliseconds.
// Every decoder returns true (the pass then echoes the frame and checks the
// page end).

bool DecodeTemperaturePairKind1(TConversionPass& APass);
bool DecodePressurePairKind2(TConversionPass& APass);
bool DecodeTemperatureWordKind15(TConversionPass& APass);
bool DecodeDefaultRecord(TConversionPass& APass);

// Parts of kind 20, also used on their own by decoders of other families.
// A secondary frame of two temperatures (first H, then L).
void DecodeTemperaturePair(TConversionPass& APass);
// A secondary frame of two pressures (first L, then H).
void DecodeTDPair(TConversionPass& APass);
// The time of one sample of a burst or of an ordinary measurement.
struct TBurstStep {
    bool Burst = false;   // a burst sample; else an ordinary measurement
    uint16_t BurstMs = 0; // milliseconds after the burst's time stamp
    QString TimeText;     // a burst sample's time text with its milliseconds
};

// One primary temperature-pressure measurement whose time stamp is already
// set by AStep: its rows take the step's time text inside a burst (the
// clock's otherwise), the data-set stamp the step's milliseconds.
void AddTDRow(TConversionPass& APass, const TBurstStep& AStep);
// Steps the measurement number and the clock for the next sample under the
// burst rule (the current interval's burst feature, the running burst):
// the first sample of a burst takes a new time stamp, the others keep it and
// add BurstSample x 1000 / n milliseconds (n samples per second of the
// burst's index). A burst index whose sample count is 0 (no entry in the
// recorder type's burst list) is no burst: every sample gets its own time
// stamp, so no sample time is ever lost or divided by zero.
TBurstStep NextBurstSample(TConversionPass& APass);

// Room in the data sets for every measurement the dump can hold, made at the
// first measurement of a pass (AMeasurementsPerValue: measurements per dump
// value at most), so a full memory fills them without regrowth.
void PrepareDataSetRows(TConversionPass& APass, double AMeasurementsPerValue);

// The millisecond text of a burst sample: at least three digits.
QString BurstMillisecondText(uint16_t AMs);

// Installs the decoders above into the conversion's decoder table.
void InstallTemperatureDecoders();

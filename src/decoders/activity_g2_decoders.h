#pragma once
#include <QString>
#include <cstdint>

class TConversionPass;

// The second-generation activity tags (types 36, 40, 43: decoder kinds 24
// and 27) and heart-rate and activity tags (types 38, 41: kind 25). These
// recorders work out the minute's activity statistics themselves; a record
// carries the minute's summary (variance, minimum, maximum and average
// external acceleration, skewness, kurtosis), the raw axis samples of the
// minute when the interval saves its activity buffer, and a temperature
// word or a temperature and heart group. Rows go to the DAB, DAT, TNR, ACC
// and ACT data sets; the heart tags add ECG bursts and .RQI lines.
bool DecodeActivityG2Kind24(TConversionPass& APass);
bool DecodeHeartActivityG2Kind25(TConversionPass& APass);

// The summary stored behind a record's axis samples (18 bytes, little-endian).
struct TActivitySummary {
    float Var = 0;
    uint16_t MinEA = 0, MaxEA = 0, AvgEA = 0;
    float Skew = 0, Kurt = 0;
};
TActivitySummary ReadActivitySummary(const uint8_t* ABytes);

// The offset of the external acceleration is removed from the average and
// the maximum when the correction is on and the minute holds at least 30
// samples (0.5 Hz); it is the minute's minimum, at most 20 mg.
void CorrectExternalAcceleration(TActivitySummary& ASummary, uint16_t ASamplesPerMinute, bool ACorrectionOn);

// The seconds text of axis sample AIndex (1..n-1) of a minute with
// ASamples samples: whole seconds "ss" up to 60 samples a minute, else
// "ss" + the decimal point + "zzz".
QString SampleSecondsText(int AIndex, int ASamples, QChar ADecimalPoint);
// Milliseconds of that sample after the start of the minute.
int SampleMilliseconds(int AIndex, int ASamples);

void InstallActivityG2Decoders();

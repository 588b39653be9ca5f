#pragma once
#include <cstdint>

class TConversionPass;

// Decoder kind 21: the heart-rate and activity recorder (type 32). Its
// records depend on the interval in which they were measured: the first
// record and the records of an interval without alternation are one heart
// block (an acceleration sample, an ECG burst when the interval saves the
// ECG buffer, a heart group); an interval with alternation stores, by its
// primary and secondary selection and secondary count, temperature pairs,
// axis-only samples or double blocks before the cycle's heart block; the
// selection byte 65 stores two-sample blocks. Every acceleration sample goes
// through the tilt conversion and the per-minute activity aggregation.
// Rows go to the DAB, DAT, TNR, ACC and ACT data sets.
bool DecodeHeartActivityKind21(TConversionPass& APass);

// The activity byte of the current interval in the image the calibration
// comes from (offset 171 + interval): bit 7 says the activity buffer is
// saved, bits 0..6 index the recorder's burst list.
bool IsActBufferSaved();
// Activity burst samples of the current interval: the burst list entry,
// times 10 for indexes 8..14, times 100 from 15 (index 0 beyond the list).
uint16_t GetActBurstSampleCount();

void InstallHeartActivityDecoders();

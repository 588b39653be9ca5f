#pragma once
#include <QString>
#include <cstdint>

class TConversionPass;

// The stationary recorders: 16-bit little-endian words instead of 12-bit
// pairs (the load cell excepted), bursts at a rate set per interval, and rows
// that go only to the data sets (the CTD and the load cell excepted, which
// also have text files). Kinds 17 (temperature-depth, type 27), 28
// (temperature, type 42), 12 (CTD and CT, type 21), 19 (load cell,
// type 31), 23 (tilt, type 35) and 26 (compass, type 39).

// The time of one sample under the stationary burst rule: the burst byte of
// the interval in force (or a running burst) makes it a burst sample; the
// first sample of a burst takes the next time stamp, the others its time
// plus BurstSample x 1000 / n milliseconds.
struct TStationaryStep {
    bool Burst = false;
    uint16_t BurstMs = 0;
    QString TimeText;  // the row's time text, with milliseconds in a burst
};
TStationaryStep NextStationarySample(TConversionPass& APass);

// One load of a type 31 frame in its unit (kilograms or pounds).
double LoadOfBin(uint16_t ARaw, bool AOffsetAdjust);

bool DecodeStationaryTDRecord(TConversionPass& APass);
bool DecodeStationaryTRecord(TConversionPass& APass);
bool DecodeStationaryCTDRecord(TConversionPass& APass);
bool DecodeLoadCellFrame(TConversionPass& APass);
// Kind 23 (the stationary tilt recorder, type 35): temperature-pressure-tilt
// records, and by the interval's selection byte tilt-only records (4) or,
// from firmware 23, pressure-tilt records (6), in bursts when the interval
// has a burst. The first record of a dump is always a full one.
bool DecodeStationaryTiltRecord(TConversionPass& APass);
// Kind 26 (the stationary compass, type 39): temperature-pressure-tilt
// records, with the compass module's record when no burst runs, and bursts
// of tilt records when the interval's burst byte is above 2.
bool DecodeStationaryCompassRecord(TConversionPass& APass);

// The compass module's heading word (tenths of a degree) in degrees, with the
// declination (rounded to whole degrees) when it is on, into 0..360.
double CompassModuleHeading(int16_t AHeadingWord);

void InstallStationaryDecoders();

#pragma once
#include <vector>

#include "foundation/date_time.h"

// Per-minute activity of the recorders that deliver one activity value per
// acceleration sample: the values of a minute are collected, and when the
// first value of another minute arrives the finished minute's sample
// variance and its activity category (the conversion's activity levels)
// are handed back with the DAT and ACT rows its caller stores them in.
// The last minute of a pass is never handed back (nothing closes it); a
// minute of one value has no variance and is dropped.
//
// The state is the conversion's (one at a time); the pass resets it at its
// start. The value store grows in steps of 128 and is reused.
// The start of a conversion pass of the activity recorders: the tilt and
// per-minute activity state cleared. The axis spans come from the
// calibration ranges; a conversion that runs before they were worked out
// takes them from the ranges at hand.
void ResetActivityPass();

class TActivityConvertion {
public:
    static void Reset();
    // The measurement number of the first DAT row (ActOutIndexDAT counts
    // from it). Unset after Reset: ConvertFromMeasurement, the first
    // measurement of a reconversion range. A conversion that writes every
    // measurement sets 1, so a range left over from an earlier
    // reconversion cannot move the minute's values to other rows.
    static void SetFirstRowMeasurement(int AMeasNr);
    // Adds one value. True when this call closed a minute that could be
    // emitted; the outputs below are then set. AIndexDAT and AIndexACT are
    // the caller's row indices; a negative one suppresses the emission.
    static bool Add(int AIndexDAT, int AIndexACT, TDateTime ADate, double AValue);

    // The minute of a date-time: whole minutes since the date origin of the
    // instant one second before it (plus 6 ms of rounding room).
    static int MinuteOf(TDateTime ADate);
};

// Outputs of the last minute emitted.
double& ActOutVariance();
int& ActOutCategory();
int& ActOutIndexDAT();  // the closing call's AIndexDAT minus ConvertFromMeasurement
int& ActOutIndexACT();

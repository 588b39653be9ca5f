#pragma once
#include <cstdint>

#include "foundation/date_time.h"

// Small rules of the satellite tag's and the acoustic transmitter's
// sequence dialogs, kept apart from the widgets.

// Degrees from degrees, minutes and seconds: |D| + M / 60 + S / 3600,
// negative when D is. Degrees of 0 carry no sign, so 0° 30' is +0.5.
double DmsToDegrees(int ADegrees, int AMinutes, int ASeconds);
// The reverse: whole degrees toward zero, then the fraction's seconds
// rounded to the nearest whole second (a fraction that rounds up to a whole
// degree gives minutes 60).
void DegreesToDms(double AValue, int& ADegrees, int& AMinutes, int& ASeconds);

// The tag's bulk storage count: the bulk storage interval (minutes) in
// measurement intervals, at least 1.
uint16_t BulkStorageCount(int ABulkMinutes, int AHours, int AMinutes, int ASeconds);

// The release time the dialog proposes: the stored one, but never sooner
// than 30 days from now.
TDateTime ProposedReleaseTime(TDateTime AStored, TDateTime ANow);

// Whole days from the start to the release.
int DaysToRelease(TDateTime AReleaseUtc, TDateTime AStartUtc);

// The transmitter's next proposed transmission: 10 days after the later of
// the last shown transmission and the start.
TDateTime NextTransmissionTime(TDateTime ALastShown, TDateTime AStart);

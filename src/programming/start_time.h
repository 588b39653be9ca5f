#pragma once
#include <cstdint>

#include "foundation/date_time.h"

class TCurrentLogger;

// A recorder learns its start either as a delay counted from the moment it
// is started (older firmware: hours/minutes/seconds bytes; minutes-word
// firmware: minutes + 1 as a word) or as an absolute BCD start (from the
// type's RstMinVersion). The delay is computed for the moment the recorder
// will actually get its start command: now plus the learned comm delay.
// Some old recorders count whole minutes only; for them the PC waits out
// the seconds before the upload (the synchronised start).

// Seconds the settings upload takes, as learned by earlier runs.
double& NmsCommDelay();
// Synchronised start: the moment (local) at which the upload may begin.
TDateTime& SyncStartMoment();

// 5 minutes for types 27, 28, 35, 39, 42; 3 for the others.
uint16_t GetStartDelayMinutes(const TCurrentLogger& ALogger);

class TNMSUtil {
public:
    // The start lies before now + AMinutes cut to the whole minute (in UTC
    // for a recorder that keeps UTC). A start equal to that is valid.
    static bool IsInvalidStartTime(int AMinutes, TDateTime AStartDateTime);
    // The same; when invalid the start is moved to that earliest moment and
    // the user told so. True when it corrected.
    static bool InvalidStartTime(TDateTime& pMeasurementDateTime, int AMinutes);
};

// Types 0, 2, 4, 5, 24 count whole minutes and use the synchronised start.
bool UsesSynchronizedStart();

// The synchronised delay into ParameterImage (61-65, 18-23) and the moment
// the upload must wait for. False: too soon (under 2 minutes, or under a
// minute left after the comm delay) or 45 days or more on firmware that
// cannot count further (then the user has been told).
bool EncodeSyncStartDelay();

enum TStartDelayResult : uint8_t { sdEncoded = 0, sdTooSoon = 1, sdTooFar = 2 };
// The relative delay or absolute start into ParameterImage (61-65, 18-28).
TStartDelayResult EncodeStartDelay();

// EncodeStartDelay with the user's boxes and the refusal report. On the
// minutes-word firmware whose delay seconds lie near a minute boundary the
// worker waits until they do not (10 - s or 70 - s seconds) and, when
// ARepeat, encodes again. 0 refused, 2 ready.
uint8_t PrepareStartTime(bool ARepeat);
// Set when the start was refused: the recorder is still on-line.
bool& SnmsStartTimeRejected();

// Start of an RF group member, AShiftMinutes after AStart, as an absolute
// BCD start; returns that moment.
TDateTime EncodeGroupStartTime(uint16_t AShiftMinutes, TDateTime AStart);

#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/global_types.h"

// The validation rules of the GPS recorder's sequence dialogs. The GPS
// recorder takes a GPS fix as the primary measurement of an interval or as a
// secondary one every G-th interval, and it can run a special temperature and
// depth interval (STDI, "SI" in the messages) after a good fix. The STDI
// eats into the interval that follows it, so the dialogs work out a time
// correction the recorder subtracts. The dialogs read their entries into
// the records below, call these rules and put the corrected values back.

// The kinds of finding, in the order their notices are shown.
enum TGpsReport : int {
    grIntervalZero,      // all of H, M, S were 0: seconds became 10
    grIntervalCleared,   // seconds with hours or minutes (or the count was rounded)
    grStdi,              // the STDI entries were corrected
    grGpsSecondary,      // secondary GPS with seconds: seconds cleared
    grGpsPrimary,        // primary GPS with seconds: GPS primary cleared
    grHour,              // GPS with H > 0 and M = 1: hours cleared
    grStdiTooBig,        // STDI "Always" does not fit the interval
    grHourMinuteMismatch,
    grNoGps,             // STDI set without any GPS: STDI became "Never"
    grSequence,          // a neighbouring pair of sequence slots does not fit
    grReportCount
};

struct TGpsNotice {
    TGpsReport Report = grIntervalZero;
    QString Caption;
    QString Line1;
    QString Line2;
    bool operator==(const TGpsNotice&) const = default;
};

// The STDI as entered: hours, minutes, seconds and number of measurements.
struct TStdiEntry {
    int H = 0;
    int M = 0;
    int S = 0;
    int N = 1;
    bool operator==(const TStdiEntry&) const = default;
};

// The STDI's duration in whole minutes: seconds x count div 60 when the
// seconds are above 0, else (minutes + 60 x hours) x count.
int64_t StdiMinutes(const TStdiEntry& AStdi);

// The STDI rules shared by both dialogs: seconds with hours or minutes are
// cleared; an all-zero STDI gets 10 seconds (and, with AZeroCount, the
// count 6: one minute); otherwise seconds whose product with the count is
// not whole minutes get a count that is. True when something was corrected.
bool CorrectStdi(TStdiEntry& AStdi, bool AZeroCount);

// --- Single interval

struct TGpsSingleEntry {
    int H = 0;
    int M = 0;
    int S = 0;
    int G = 0;               // secondary counter
    bool Primary = true;     // "GPS is the primary measurement"
    int ExecuteSI = 0;       // 0 never, 1 only once, 2 always
    TStdiEntry Stdi;
    bool operator==(const TGpsSingleEntry&) const = default;
};

struct TGpsSingleCheck {
    TGpsSingleEntry Entry;   // the corrected entries
    // The STDI correction: hours and minutes (the count bytes stay 0 here).
    uint8_t CorrectionHours = 0;
    uint8_t CorrectionMinutes = 0;
    std::vector<TGpsNotice> Notices;  // in the order they are shown
    bool Ok() const { return Notices.empty(); }
};

TGpsSingleCheck CheckGpsSingle(const TGpsSingleEntry& AEntry);

// --- Multiple intervals

struct TGpsRowEntry {
    int H = 0;
    int M = 0;
    int S = 1;
    int N = 60;
    int G = 0;
    bool Primary = true;
    int ExecuteSI = 0;
    bool operator==(const TGpsRowEntry&) const = default;
};
using TGpsRowEntries = std::array<TGpsRowEntry, 7>;
// Hours, minutes, count low byte, count high byte.
using TGpsCorrectionWords = std::array<uint16_t, 4>;

struct TGpsMultiCheck {
    TGpsRowEntries Rows{};         // the rows as they go back into the controls
    TStdiEntry Stdi;
    // Rows whose check passed, in the order checked, with their values
    // (stored into the working interval types even when a later check fails).
    std::vector<int> StoredRows;
    std::array<TGpsCorrectionWords, 7> Corrections{};
    std::vector<TGpsNotice> Notices;
    // The row whose check failed (1..7), 0 when none.
    int FailedRow = 0;
    bool Ok() const { return Notices.empty(); }
};

// Checks the STDI, then the interval types 1..7 and then the 14 sequence
// slots, each stopping at the first that raises a finding. ACorrections are
// the correction words as they stand before the check (a type in no slot
// keeps what its type check left).
TGpsMultiCheck CheckGpsMulti(const TGpsRowEntries& ARows, const TStdiEntry& AStdi, const TIntSeq& ASequence,
                             const std::array<TGpsCorrectionWords, 7>& ACorrections);

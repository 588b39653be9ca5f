#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/global_types.h"
#include "foundation/logger_type.h"
#include "foundation/sequence_settings.h"
// The heart filter rules (HeartFilterRowProgrammable ...) are the
// programming's: the dialogs and the run judge a row alike.
#include "programming/settings_image.h"

// The validation and correction rules of the sequence dialogs. The dialogs
// read their entries into the small records below, call these rules and
// put the corrected values back into their controls; nothing here touches
// a widget. A rule that finds a bad entry corrects it and names the finding
// in two notice lines; the dialog then stays open so the user sees the
// corrected values and confirms with a second OK.

// --- Per-type tables of the sequence definition

// Types that keep the seven-type interval definition.
bool IsMultiIntervalType(TLoggerType AType);
// The two-interval types (0, 1, 26, 31) are IsTwoIntervalType of the
// conversion clock.

// Largest count of an interval row entry.
constexpr int MaxRowCount = 65535;
// Largest secondary counter.
constexpr int MaxSecondaryCounter = 255;

// --- Start time

// Moves the proposed start (NewSequenceRecord) to now + 4 minutes when
// AForce is set or when the proposed start lies before that.
void EnsureStartAhead(bool AForce);

// --- Single interval

struct TIntervalEntry {
    uint16_t H = 0;
    uint16_t M = 0;
    uint16_t S = 0;
    bool operator==(const TIntervalEntry&) const = default;
};

struct TNoticeLines {
    QString Line1;
    QString Line2;
    bool Any() const { return !Line1.isEmpty() || !Line2.isEmpty(); }
};

// Seconds with hours or minutes are cleared; an all-zero interval becomes
// 10 s when the seconds entry is shown, else 1 min. AEntry is corrected in
// place; the lines are empty when nothing was wrong.
TNoticeLines CorrectSingleInterval(TIntervalEntry& AEntry, bool ASecondsShown);

// --- Two intervals

// True when an interval has seconds with hours or minutes, is all zero, or
// has seconds whose product with its count is not whole minutes.
bool TwoIntervalHasFinding(const TTwoIntervalDefinition& ADefinition);

// --- Multi-interval rows (general multi-interval dialog)

struct TRowEntry {
    uint16_t H = 0;
    uint16_t M = 0;
    uint16_t S = 0;
    int N = 0;
    bool operator==(const TRowEntry&) const = default;
};
using TRowEntries = std::array<TRowEntry, 7>;

// The interval types the sequence uses, in the order of their first slot
// (0 and 8 and above are never checked).
std::vector<int> UsedIntervalTypes(const TIntSeq& ASequence);

struct TMultiIntervalCheck {
    bool Combination = false;
    bool Count = false;
    bool Zero = false;
    bool Even = false;
    std::vector<int> Checked;  // the types examined, in order
    TNoticeLines Lines;
    bool Ok() const { return !Combination && !Count && !Zero && !Even; }
};

// Checks the rows the sequence uses and corrects them in AEntries:
// seconds with hours or minutes are cleared, a count whose product with the
// seconds is not whole minutes is rounded to one that is, and with
// AEvenCounts an odd count becomes even. The corrected H, M, S, N of every
// checked type are also written to ARows (the working interval types).
// AShowSeconds false reads the seconds as 0.
TMultiIntervalCheck CheckMultiIntervals(TRowEntries& AEntries, TMeasITs& ARows, const TIntSeq& ASequence,
                                        bool AShowSeconds, bool AEvenCounts);
// The current recorder keeps temperature-only counts even (sub-typed
// recorder with a sub-type below 3 and no measurement shift).
bool EvenCountRuleApplies();

// --- Burst

// The Tarvo activity recorder (type 36) below firmware 8 has no item 10;
// it becomes item 11. True when it changed.
bool CorrectActivityBurstItem(uint8_t& AItem);

// --- Heart-rate and depth recorders, single interval

struct TTdpsSingleInput {
    TLoggerType Type = TavikTarvoNr;
    int Selection = 0;       // 0 normal, 1, 2
    int Counter = 0;         // secondary counter 0..255
    bool PstdType = false;   // the odd-counter rule applies
    TIntervalEntry Interval;
    bool LongEcg = false;
    int BurstItem = 0;
    bool ContinuousOn = false;     // continuous supported and ticked
    int ContinuousSeconds = 5;     // the continuous length
    bool ProductionMode = false;
};

// One information box: caption and text (lines joined by a carriage return).
struct TMessage {
    QString Caption;
    QString Text;
    bool operator==(const TMessage&) const = default;
};

struct TTdpsSingleCheck {
    bool Ok = true;
    // Types 38 and 41 with the normal selection: minutes below 2 became 2
    // (an information only; the check goes on).
    bool MinutesRaised = false;
    // The corrected entries.
    TIntervalEntry Interval;
    int Counter = 0;
    int BurstItem = 0;
    // The boxes to show, in order.
    std::vector<TMessage> Messages;
    // The heart filter choice is still to be checked (filter row 12 not
    // imported, or a filter whose bytes are not known).
    bool FilterCheckDue = false;
};

// ECG minimum intervals in seconds: 15 and 30, in production mode 4 and 8.
int EcgMinimumSeconds(bool AProductionMode);
int LongEcgMinimumSeconds(bool AProductionMode);

// The counter and interval rules of the single heart-rate and depth dialog.
TTdpsSingleCheck CheckTdpsSingle(const TTdpsSingleInput& AInput);

// Measurements of the single interval for primary/secondary choice AP and
// counter AC: the largest multiple of AC up to 65520 (65532 for the light
// recorder without a counter).
uint16_t TdpsSingleCount(TLoggerType AType, int AP, int AC);

// A continuous interval is stored as seconds, at most 65520. True when
// the entry was longer and was limited.
bool ContinuousSeconds(const TIntervalEntry& AEntry, uint16_t& ASeconds);

// --- Heart-rate and depth recorders, multi-interval rows

struct TTdpsRow {
    int H = 0, M = 0, S = 0, N = 0;
    int C = 0;  // secondary counter
    int P = 0;  // choice, 0 normal
    bool Continuous = false;
    bool LongEcg = false;
    bool operator==(const TTdpsRow&) const = default;
};

struct TTdpsRules {
    TLoggerType Type = TavikTarvoNr;
    bool PstdType = false;
    bool HrtType = false;
    bool ContinuousSupported = false;
    int ContinuousSeconds = 5;
    int EcgMinimum = 15;
    int LongEcgMinimum = 30;
};

// Findings F1..F17 of one validation (element k is Fk; element 0 unused).
using TTdpsFindings = std::array<bool, 18>;

// Examines one used interval type and corrects it in place.
void CheckTdpsIntervalType(TTdpsRow& ARow, TTdpsFindings& AFindings, const TTdpsRules& ARules);
// The two notice lines of the findings (the first case that applies).
TNoticeLines TdpsNoticeLines(const TTdpsFindings& AFindings, const TTdpsRules& ARules);

// --- OK-time corrections of the multi-interval heart-rate and depth dialog

struct TActivityRowEntry {
    int H = 0, M = 0;
    int Choice = 0;   // primary/secondary choice, 0 normal
    int Counter = 0;  // secondary counter
    int Burst = 0;    // burst item (activity: 5 is 1 Hz, above is faster)
    bool operator==(const TActivityRowEntry&) const = default;
};
using TActivityRowEntries = std::array<TActivityRowEntry, 7>;

// Before the validation: the first type with "temperature as primary",
// counter 0 and burst item 1 gets counter 2 (later types wait for the next
// OK); on the activity recorders 36, 40 and 43, for the types AUsed marks,
// minutes below 2 with a fast burst become 2, a fast burst with a counter
// becomes 1 Hz and a burst without a counter becomes 0. Returns the plain
// messages to show, in order.
QStringList CorrectActivityRowsAtOk(TActivityRowEntries& ARows, const std::array<bool, 7>& AUsed, TLoggerType AType);

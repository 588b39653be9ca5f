#pragma once
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/sequence_settings.h"
#include "sequence_dialogs/sequence_rules.h"

// What a confirmed sequence dialog writes: the working definition the
// programming reads (NewSequenceRecord, SingleInterval, TwoIntervalDefinition,
// MeasurementIntervals as the working interval types, IntervalSequence), the
// interval table of the estimates (CalcIntervalTable) and the template set,
// kept consistent with each other. The dialogs gather their entries into
// the records below.

// Start mode, start and calculator days. The start is taken as local time
// and converted to UTC for a recorder that keeps UTC; a start too early is
// moved to the earliest allowed one (the user is told).
void StoreBaseSettings(bool AMultiStart, TDateTime& AStartTime, uint16_t ACalculatorDays);

// The estimate set-up and the next proposed start, the last steps of every
// store.
void FinishStore(TDateTime AStartTime);

// --- Single interval

struct TSingleStore {
    TIntervalEntry Interval;
    uint8_t MeasurementShift = 0;
    bool BurstShown = false;
    uint8_t BurstItem = 0;
    bool SaveActShown = false;
    bool SaveAct = false;
    bool BlinkShown = false;
    bool Blink = false;
    bool FullyChargedShown = false;
    bool FullyCharged = false;
    bool OrientationVertical = false;  // Pellune compass only
};
// The single interval with the count 65520 in every row and the sequence
// all 1. True when the burst item had to be changed (item 10 does not
// exist on the older Tarvo activity recorder; 11 is stored).
bool StoreSingleInterval(const TSingleStore& AStore, TDateTime AStartTime);

// --- Two intervals

// Interval 1 in rows 1 and 3 to 7, interval 2 in row 2, sequence 1, 2, 1, 2 ...
void StoreTwoIntervals(const TTwoIntervalDefinition& ADefinition, TDateTime AStartTime);

// --- Multi-interval

struct TMultiRowOptions {
    bool BurstStored = false;  // the burst column is shown and the box enabled with a selection
    uint8_t BurstItem = 0;
    bool Blink = false;
    bool SaveAct = false;
};
struct TMultiStore {
    std::array<TMultiRowOptions, 7> Rows{};
    bool BlinkSupported = false;
    bool SaveActShown = false;
    bool FullyChargedShown = false;
    bool FullyCharged = false;
    bool OrientationVertical = false;
};
// The working rows (H, M, S, N already stored by the validation) with their
// options, the template rows and the table. True when a burst item was
// changed (see StoreSingleInterval).
bool StoreMultiIntervals(const TMultiStore& AStore, TDateTime AStartTime);

// --- Heart-rate and depth recorders, single interval (after
// StoreSingleInterval)

struct TTdpsSingleStore {
    int Selection = 0;
    int Counter = 0;
    TIntervalEntry Interval;      // as entered (for a continuous interval)
    bool HeartRf = false;         // "RF transmission ON"
    bool TimeShift = false;       // "Use time shift ..."
    bool SaveEcg = false;
    bool LongEcg = false;
    int FilterItem = 0;           // 0-based
    bool UnfilteredAcc = false;
    bool ContinuousTicked = false;
    int ContinuousIndex = 0;
    bool AcousticOn = false;
    uint8_t AcousticOffset = 0;
    uint8_t RetransmitMinutes = 0;
};
// True when a continuous interval was longer than 65520 s and was limited.
bool StoreTdpsSingle(const TTdpsSingleStore& AStore);

// --- Heart-rate and depth recorders, multi-interval (after
// StoreMultiIntervals)

struct TTdpsMultiRow {
    bool Acc = false;
    bool BlinkOnHr = false;
    bool Continuous = false;
    bool LongEcg = false;
    bool SaveEcg = false;
};
struct TTdpsMultiStore {
    std::array<TTdpsMultiRow, 7> Rows{};
    int FilterItem = 0;
    bool TimeShift = false;
    bool BlinkOnHrShown = false;
    bool ContinuousShown = false;
    int ContinuousIndex = 0;
    bool LongEcgShown = false;
    bool SaveEcgShown = false;
};
// The per-type options of the working rows, their template copies and the
// table. True when a continuous interval was limited to 65520 s.
bool StoreTdpsMulti(const TTdpsMultiStore& AStore);

// The notice of a continuous interval limited to 65520 s.
void ShowContinuousLimitNotice();

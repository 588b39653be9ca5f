#pragma once
#include "foundation/date_time.h"
#include "foundation/register_image_ops.h"
#include "sequence_dialogs/gps_rules.h"

// What a confirmed GPS sequence dialog writes: the working GPS settings of
// the next sequence, the single interval or the seven interval types, the
// template copies, the interval table and the estimate settings.

struct TGpsSingleStore {
    TGpsSingleEntry Entry;
    int AfterGood = 0;
    int Good = 0;
    TFPS Fps;
    // The correction of the last validation: hours, minutes, count bytes.
    TGpsCorrectionWords Correction{};
};
void StoreGpsSingle(const TGpsSingleStore& AStore, TDateTime AStartTime);

// What a multi-interval validation leaves in the working definition, even
// when it failed: the rows whose check passed, the correction words and the
// sequence it checked.
void StoreGpsMultiCheck(const TGpsMultiCheck& ACheck, const TIntSeq& ASequence);

struct TGpsMultiStore {
    TGpsRowEntries Rows{};  // the per-row GPS choices (H, M, S, N, G are in the working rows)
    std::array<int, 7> AfterGood{};
    TStdiEntry Stdi;
    int Good = 0;
    TFPS Fps;
};
// The rows (MeasurementIntervals) and the sequence (IntervalSequence) are
// already stored; the correction words are those of the last validation.
void StoreGpsMulti(const TGpsMultiStore& AStore, TDateTime AStartTime);

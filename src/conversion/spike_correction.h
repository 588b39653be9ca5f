#pragma once
#include <QString>
#include <QStringList>

class TData;

// Single-spike removal after a (re)conversion: one value that jumps away
// from both neighbours and back within a short time is replaced by the
// straight line through the neighbours. One record per channel group; the
// reconversion definition dialogs edit them, the per-recorder settings keep
// them for the program's life. ResetGlobals("conversion") restores the
// defaults.
struct TSpikeRecord {
    QStringList FIdentifier;  // channel names (caption before the unit)
    bool FDoCorrection = false;
    int FTime = 0;            // half the largest span of the two neighbours, seconds
    double FLimit = 0;        // smallest jump that counts, channel unit
    bool FSlope = false;      // the neighbours need not agree
};
using PSpikeRecord = TSpikeRecord*;

class TSingleSpikeCorrection {
public:
    TSingleSpikeCorrection() = delete;
    // Rewrites the eight records with their defaults (identifiers replaced).
    static void DefaultValues();
    // First record one of whose identifiers equals AIdentifier exactly; null
    // when none.
    static PSpikeRecord GetRecord(const QString& AIdentifier);
    // True when any record is switched on.
    static bool DoCorrection();
    // Corrects every series of AData in place. Null rows are skipped; the
    // first and the last non-null row of a series are never changed.
    static void Execute(TData& AData);
    // The spike rule for one triple of values and times (days): the
    // replacement of V1 (V1 itself when it is no spike).
    static double Corrected(const TSpikeRecord& ARecord, double V0, double T0, double V1, double T1, double V2,
                            double T2);
    static constexpr int RecordCount = 8;
    static PSpikeRecord Record(int AIndex);
};

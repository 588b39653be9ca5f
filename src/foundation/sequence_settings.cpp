/*
 * Keeps the definition of the next sequence in one object whose members are handed out by
 * reference, so a change through an accessor is seen by later callers. The start values come from
 * member initialisers and two helper functions. A full reset and InitMultiIntervalDefaults both
 * draw on those helpers, which keeps the two in step.
 */
#include "foundation/sequence_settings.h"

#include "foundation/globals_registry.h"

namespace {

TMeasITs DefaultMeasurementIntervals()
{
    TMeasITs rows{};
    // Counts grow with the row: row 3 gets 1800 measurements one second apart, which is 30
    // minutes.
    for (int r = 1; r <= 6; ++r)
        rows[r - 1] = TMeasIT{0, 0, 1, static_cast<uint16_t>(600 * r), 0, {}};
    rows[6] = TMeasIT{24, 0, 0, 700, 0, {}};
    return rows;
}

TIntSeq DefaultIntervalSequence()
{
    TIntSeq sequence;
    // Slots hold row numbers counted from 1, so a zero-filled array would name no row.
    sequence.fill(1);
    return sequence;
}

struct TSequenceSettings {
    TSingleInterval SingleInterval;
    uint16_t IntervalCount = MaxIntervalCount;
    uint16_t IntervalPrimary = 0;
    uint16_t IntervalSecondaryCounter = 0;
    std::array<uint16_t, 7> IntervalTypePrimary{};
    TTwoIntervalDefinition TwoIntervalDefinition{};
    TMeasITs MeasurementIntervals = DefaultMeasurementIntervals();
    TIntSeq IntervalSequence = DefaultIntervalSequence();
    bool MultipleIntervals = false;
    TDateTime TransmissionTime = 0;
    THrTxSequenceSettings HrTxSequenceSettings;
};

TSequenceSettings& state()
{
    static TSequenceSettings s;
    return s;
}

const GlobalsRegistrar sequenceSettingsReset("foundation", [] { state() = TSequenceSettings(); });

}  // namespace

TSingleInterval& SingleInterval() { return state().SingleInterval; }
uint16_t& IntervalCount() { return state().IntervalCount; }
uint16_t& IntervalPrimary() { return state().IntervalPrimary; }
uint16_t& IntervalSecondaryCounter() { return state().IntervalSecondaryCounter; }
std::array<uint16_t, 7>& IntervalTypePrimary() { return state().IntervalTypePrimary; }
TTwoIntervalDefinition& TwoIntervalDefinition() { return state().TwoIntervalDefinition; }
TMeasITs& MeasurementIntervals() { return state().MeasurementIntervals; }
TIntSeq& IntervalSequence() { return state().IntervalSequence; }
bool& MultipleIntervals() { return state().MultipleIntervals; }
TDateTime& TransmissionTime() { return state().TransmissionTime; }
THrTxSequenceSettings& HrTxSequenceSettings() { return state().HrTxSequenceSettings; }

void InitMultiIntervalDefaults()
{
    // Touches only the rows and their order; MultipleIntervals and IntervalTypePrimary keep their
    // values.
    state().MeasurementIntervals = DefaultMeasurementIntervals();
    state().IntervalSequence = DefaultIntervalSequence();
}

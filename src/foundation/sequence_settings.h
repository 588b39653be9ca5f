#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/feature.h"
#include "foundation/global_types.h"

// The definition of the next measurement sequence as the sequence dialogs
// leave it: the single interval, the two alternating intervals of the
// two-interval recorders, the seven interval rows with their 14-slot order,
// and the transmitter settings of the acoustic heart-rate tag. The interval
// decoding, the settings texts and the estimates read them. They live in one
// owner object; ResetGlobals("foundation") restores the start values below.

// Constant count of a single-interval sequence: 0xFFF0, not 0xFFFF.
constexpr uint16_t MaxIntervalCount = 65520;

// The single measurement interval (start 0 h 2 min 0 s, "00:02:00").
struct TSingleInterval {
    uint16_t Hours = 0;
    uint16_t Minutes = 2;
    uint16_t Seconds = 0;
    QString Text = QStringLiteral("00:02:00");
    bool operator==(const TSingleInterval&) const = default;
};
TSingleInterval& SingleInterval();

// What the single interval measures besides its period: its count, its
// primary/secondary selection (0 none, 1 or 2) and the secondary counter
// that goes with it. The reconversion from the definition reads them as the
// settings image does.
uint16_t& IntervalCount();
uint16_t& IntervalPrimary();
uint16_t& IntervalSecondaryCounter();

// One row of the two-interval definition (start 0 h 2 min 0 s, 60 times).
struct TTwoIntervalRow {
    uint16_t Hours = 0;
    uint16_t Minutes = 2;
    uint16_t Seconds = 0;
    uint16_t Count = 60;
    bool operator==(const TTwoIntervalRow&) const = default;
};
// Rows 1 and 2; row n is element n - 1.
using TTwoIntervalDefinition = std::array<TTwoIntervalRow, 2>;
TTwoIntervalDefinition& TwoIntervalDefinition();

// The seven interval rows of the multi-interval definition (row r is element
// r - 1) and the 14-slot order in which the recorder uses them. Start values
// as InitMultiIntervalDefaults leaves them.
TMeasITs& MeasurementIntervals();
TIntSeq& IntervalSequence();
// The primary/secondary selection of each of the seven rows (0 none, 1 or
// 2); the secondary counter of a row is its G.
std::array<uint16_t, 7>& IntervalTypePrimary();

// The sequence uses the seven rows and the 14-slot order.
bool& MultipleIntervals();

// Rows 1..6: 0 h 0 min 1 s, 600 x row number measurements; row 7: 24 h with
// 700; G 0 and every option off; all 14 slots row 1.
void InitMultiIntervalDefaults();

// First transmission of the acoustic transmitter (type 29).
TDateTime& TransmissionTime();

// Transmitter settings of the acoustic heart-rate tag (type 44) for the new
// sequence.
struct THrTxSequenceSettings {
    uint8_t TransmitOffset = 0;      // seconds
    uint8_t RetransmitInterval = 0;  // minutes
    int32_t RetransmitCount = 0;     // transmissions per measurement
    bool operator==(const THrTxSequenceSettings&) const = default;
};
THrTxSequenceSettings& HrTxSequenceSettings();

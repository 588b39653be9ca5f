#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/date_time.h"

// The sequence a recorder stored in its measurement image (MID) becomes the
// program's new-sequence settings again, so that the sequence found in the
// recorder is offered as the last one used, and is saved as a sequence
// template. The connect and the opening of a measurement call it after
// reading the MID file.

// The GPS options of a GPS recorder's MID image (type 6), moved as they are.
struct TMidGpsOptions {
    uint8_t Mode = 0;                           // register 59
    std::array<std::array<uint8_t, 3>, 7> Rows{};  // per interval row
    std::array<uint16_t, 4> Settings{};          // registers 166, 168, 169, 170-171
    bool operator==(const TMidGpsOptions&) const = default;
};
TMidGpsOptions& MidGpsOptions();
// 1 when the stored intervals (two-interval types) or the sequence slots
// (the others) are not all the same.
uint8_t& MidIntervalsDiffer();

// Writes the sequence template of kind AKind with its start (the sequence
// templates own it; empty: no template is written).
std::function<void(int AKind, TDateTime AStart)>& NmsTemplateWriter();

// Decodes MIDImage into the sequence settings (start date and time,
// intervals, rows, slot order, GPS options) and, unless the application
// type is 10, writes the template of kind Nr. Invalid dates and times fall
// back to defaults; their boxes appear only with ShowMessage. Returns the
// decoded start.
TDateTime Mid2NtNms(int Nr, bool ShowMessage);

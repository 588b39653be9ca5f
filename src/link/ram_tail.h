#pragma once
#include <cstdint>

// Values a recorder still held in its RAM when its memory was retrieved: a
// measurement begun but not yet written to the memory. The retrieval takes
// them from the RAM image; the conversion appends them after the dump.
struct TRamTailValue {
    uint16_t Value = 0;   // raw bin
    bool Present = false;
    bool operator==(const TRamTailValue&) const = default;
};

// Temperature and conductivity held in RAM. One owner object;
// ResetGlobals("link") clears them.
TRamTailValue& RamTailTemp();
TRamTailValue& RamTailCond();
void ClearRamTail();

#pragma once
#include <QString>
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
// The dump they belong to (the retrieval's, which it names once it took
// them); empty when it is not known. A conversion of another dump leaves
// them out.
QString& RamTailDump();
void ClearRamTail();

// The retrieval's tail before it converts: the temperature reference and the
// conductivity reference that the connect read from the RAM image (bit 0x40
// of the status byte set, no power-down, value inside its range). A CTD's
// RAM temperature is already in the dump's first frame, so only its
// conductivity is a tail.
void TakeRamTailFromReferences();

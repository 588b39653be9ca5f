#pragma once
#include <cstdint>

// Where an erase of the recorder memory stands. The error report prints
// the page, sector or block at which an erase failed; a retry continues at
// the page or sector where the failed command stopped.
struct TEraseProgress {
    uint16_t TotalPages = 255;
    uint16_t CurrentPage = 0;
    bool PagesDone = false;
    uint16_t TotalSectors = 15;
    uint16_t CurrentSector = 0;
    bool SectorsDone = false;
    // Flash chips 1 and 2 (element 0 and 1).
    uint16_t CurrentBlock[2]{};
    uint16_t BlockCount[2]{};
    bool FlashDone[2]{};
    bool TwoChips = false;
};
TEraseProgress& EraseProgress();

// Pages 255, sectors 31 for the Tarvo-F from firmware 14 (else 15), none done.
void ResetPageSectorErase();
// Block counters of both chips cleared; two chips when RID register 11 is 2.
void ResetBlockErase();

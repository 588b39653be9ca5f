#include "programming/memory_erase.h"

#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image.h"

namespace {
TEraseProgress& state()
{
    static TEraseProgress s;
    return s;
}
const GlobalsRegistrar eraseReset("programming", [] { state() = TEraseProgress(); });
}  // namespace

TEraseProgress& EraseProgress() { return state(); }

void ResetPageSectorErase()
{
    TEraseProgress& e = state();
    const TCurrentLogger& l = CurrentLogger();
    e.TotalPages = 255;
    e.CurrentPage = 0;
    e.PagesDone = false;
    e.TotalSectors = (l.TypeNr() == TavikTarvoFNr && l.RecVersion() >= 14) ? 31 : 15;
    e.CurrentSector = 0;
    e.SectorsDone = false;
}

void ResetBlockErase()
{
    TEraseProgress& e = state();
    for (int i = 0; i < 2; ++i) {
        e.CurrentBlock[i] = 0;
        e.BlockCount[i] = 0;
        e.FlashDone[i] = false;
    }
    e.TwoChips = RIDImage().Contains(11) && RIDImage()[11] == 2;
}

#include "foundation/heap_tuning.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void UseHeapForWorkBuffers()
{
#if defined(__GLIBC__)
    // Up to this size a block comes from the heap (the default threshold
    // starts at 128 KiB and only learns larger sizes as blocks are freed).
    constexpr int kLargestHeapBlock = 8 << 20;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    // A heap grows and shrinks by this much more than it needs at once: a
    // conversion's threads then extend their heaps a few times instead of
    // once for every block, and the memory freed at the end of one
    // conversion is there for the next instead of being returned and asked
    // for again.
    constexpr int kHeapPad = 32 << 20;
    mallopt(M_TOP_PAD, kHeapPad);
#endif
}

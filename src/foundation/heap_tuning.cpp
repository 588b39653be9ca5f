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
#endif
}

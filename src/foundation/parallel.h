#pragma once
#include <cstddef>
#include <functional>

// The threads a piece of work may spread over: the machine's cores, at
// least one.
unsigned WorkerThreadCount();

// Runs AWork(0) .. AWork(ACount - 1), spread over up to AThreads threads
// (0: WorkerThreadCount()), the calling thread among them. Items are taken
// in order but finish in any order; each item must only touch what is its
// own. Returns when every item has run. The first exception an item raises
// is raised again here once the others have stopped (items not yet started
// are skipped).
void ParallelFor(size_t ACount, const std::function<void(size_t)>& AWork, unsigned AThreads = 0);

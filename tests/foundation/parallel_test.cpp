/*
 * Checks that ParallelFor hands out each index exactly once, and that an exception thrown by one
 * item leaves the call and cuts the run short.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "foundation/parallel.h"

TEST(ParallelForTest, EveryItemRunsOnceWhateverTheThreads)
{
    for (const unsigned threads : {0u, 1u, 3u, 64u}) {
        // 257 leaves a remainder of 2 over 3 threads and 1 over 64, so a tail dropped or run twice
        // would show.
        for (const size_t count : {size_t{0}, size_t{1}, size_t{257}}) {
            std::vector<std::atomic<int>> runs(count);
            ParallelFor(count, [&](size_t i) { runs[i].fetch_add(1); }, threads);
            for (size_t i = 0; i < count; ++i)
                EXPECT_EQ(runs[i].load(), 1) << "item " << i << " of " << count << ", threads " << threads;
        }
    }
}

TEST(ParallelForTest, AnItemsErrorReachesTheCaller)
{
    std::atomic<int> ran{0};
    EXPECT_THROW(ParallelFor(
                     1000,
                     [&](size_t i) {
                         ran.fetch_add(1);
                         if (i == 10)
                             throw std::runtime_error("item 10");
                         // Slows the other items: without it they could all finish before item 10
                         // throws, and the count below would reach 1000.
                         std::this_thread::sleep_for(std::chrono::milliseconds(1));
                     },
                     4),
                 std::runtime_error);
    // The others stop taking items once one failed.
    EXPECT_LT(ran.load(), 1000);
    EXPECT_GE(WorkerThreadCount(), 1u);
}

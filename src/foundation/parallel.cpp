/*
 * Spreads indexed work over threads through a shared counter: the caller starts helpers, runs the
 * same loop itself, joins them and rethrows the first stored exception.
 */
#include "foundation/parallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

unsigned WorkerThreadCount()
{
    // The standard lets hardware_concurrency return 0 when the count is unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

void ParallelFor(size_t ACount, const std::function<void(size_t)>& AWork, unsigned AThreads)
{
    if (ACount == 0)
        return;
    // Three items with eight threads allowed give three: the caller and two helpers.
    const size_t threads = std::min<size_t>(ACount, AThreads == 0 ? WorkerThreadCount() : AThreads);
    if (threads <= 1) {
        for (size_t i = 0; i < ACount; ++i)
            AWork(i);
        return;
    }

    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    auto run = [&] {
        for (;;) {
            if (failed.load(std::memory_order_relaxed))
                return;
            // Each index goes to exactly one thread; relaxed order suffices because the joins make
            // the results visible to the caller.
            const size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= ACount)
                return;
            try {
                AWork(i);
            } catch (...) {
                // An exception leaving a helper's function would end the program, so it is stored
                // here.
                const std::lock_guard<std::mutex> lock(errorLock);
                if (!error)
                    error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    };

    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    try {
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back(run);
    } catch (const std::system_error&) {
        // No more threads to be had: those that started share the work.
    }
    run();
    // Helpers use this call's locals by reference, so they must end before it returns or throws.
    for (std::thread& h : helpers)
        h.join();
    if (error)
        std::rethrow_exception(error);
}

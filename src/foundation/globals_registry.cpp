/*
 * Collects reset routines from registrar objects and runs those whose subsystem matches; a mutex
 * guards the shared list.
 */
#include "foundation/globals_registry.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace {
struct Entry {
    const char* subsystem;
    GlobalResetFn reset;
};

std::vector<Entry>& entries()
{
    static std::vector<Entry> list;
    return list;
}

std::mutex& entriesLock()
{
    static std::mutex m;
    return m;
}
}  // namespace

GlobalsRegistrar::GlobalsRegistrar(const char* subsystem, GlobalResetFn reset)
{
    std::lock_guard<std::mutex> lock(entriesLock());
    entries().push_back({subsystem, reset});
}

void ResetGlobals(const char* subsystem)
{
    // Running from a copy, with the lock released, lets a reset routine register or call
    // ResetGlobals without deadlocking.
    std::vector<Entry> copy;
    {
        std::lock_guard<std::mutex> lock(entriesLock());
        copy = entries();
    }
    for (const Entry& e : copy)
        if (!subsystem || std::strcmp(subsystem, e.subsystem) == 0)
            e.reset();
}

/*
 * Holds one pressure resolution for the whole program and hands it out by reference, so an
 * assignment through the accessor changes what later callers read.
 */
#include "foundation/pressure_resolution.h"

#include "foundation/globals_registry.h"

namespace {

struct TPressureResolution {
    int32_t PressureResolutionMm = 33;
};

TPressureResolution& state()
{
    static TPressureResolution s;
    return s;
}

const GlobalsRegistrar pressureResolutionReset("foundation", [] { state() = TPressureResolution(); });

}  // namespace

int32_t& PressureResolutionMm() { return state().PressureResolutionMm; }

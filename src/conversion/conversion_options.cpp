/*
 * Holds two zeroing switches in one shared state and returns references, so callers read and write
 * the same values.
 */
#include "conversion/conversion_options.h"

#include "foundation/globals_registry.h"

namespace {
struct TConversionOptionsState {
    bool ZeroNegativeConductivity = true;
    bool ZeroOorSalinity = false;
};

TConversionOptionsState& state()
{
    // Built on first call, so it is ready even during another file's static initialisation.
    static TConversionOptionsState s;
    return s;
}

// Assigning a fresh struct restores the member initialisers; references already handed out stay
// valid.
const GlobalsRegistrar conversionOptionsReset("conversion", [] { state() = TConversionOptionsState(); });
}  // namespace

bool& ZeroNegativeConductivity() { return state().ZeroNegativeConductivity; }
bool& ZeroOorSalinity() { return state().ZeroOorSalinity; }

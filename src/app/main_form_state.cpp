/*
 * Holds the program's one TMainFormState, created at first use and restored by
 * ResetGlobals("app").
 */
#include "app/main_form_state.h"

#include "foundation/globals_registry.h"

namespace {
TMainFormState& state()
{
    static TMainFormState s;
    return s;
}
const GlobalsRegistrar mainFormStateReset("app", [] { state() = TMainFormState(); });
}  // namespace

TMainFormState& MainFormState() { return state(); }

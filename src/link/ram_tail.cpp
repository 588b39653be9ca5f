/*
 * Keeps one shared record of the values left in RAM: the accessors hand out references into it,
 * and a clear, the "link" reset or a new take replaces it whole.
 */
#include "link/ram_tail.h"

#include "foundation/globals_registry.h"
#include "link/memory_pointer.h"

namespace {

struct TRamTail {
    TRamTailValue Temp;
    TRamTailValue Cond;
    QString Dump;
};

TRamTail& state()
{
    static TRamTail s;
    return s;
}

const GlobalsRegistrar ramTailReset("link", [] { state() = TRamTail(); });

}  // namespace

TRamTailValue& RamTailTemp() { return state().Temp; }
TRamTailValue& RamTailCond() { return state().Cond; }
QString& RamTailDump() { return state().Dump; }

void ClearRamTail()
{
    state() = TRamTail();
}

void TakeRamTailFromReferences()
{
    // Clearing first drops an earlier retrieval's values and dump name, since an absent reference
    // writes nothing below.
    ClearRamTail();
    if (ReferenceValueA().Present)
        RamTailTemp() = {ReferenceValueA().Value, true};
    if (ConductivityReference().Present)
        RamTailCond() = {ConductivityReference().Value, true};
}

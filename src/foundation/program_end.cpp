/*
 * Two atomic flags tell that the program is ending: one set by ordinary code, one by the signal's
 * handler. Asking for the signal reads both, while asking for the end under way reads only its
 * own. The registrar's function clears the two together.
 */
#include "foundation/program_end.h"

#include <atomic>

#include "foundation/globals_registry.h"

namespace {

std::atomic<bool>& endUnderWay()
{
    static std::atomic<bool> underWay{false};
    return underWay;
}

// A global, not a function's static: the signal's handler reads nothing
// that may still be being made.
std::atomic<bool> endSignalArrived{false};
// An atomic built on a lock could hang a handler that interrupted the lock's holder; such a
// platform fails to build instead.
static_assert(std::atomic<bool>::is_always_lock_free);

const GlobalsRegistrar resetProgramEnd("foundation", [] {
    endUnderWay() = false;
    endSignalArrived = false;
});

}  // namespace

void SetProgramEndUnderWay()
{
    endUnderWay() = true;
}

bool ProgramEndUnderWay()
{
    return endUnderWay();
}

void NoteEndSignalArrived()
{
    endSignalArrived.store(true, std::memory_order_relaxed);
}

bool EndSignalArrived()
{
    return endSignalArrived.load(std::memory_order_relaxed) || endUnderWay();
}

QString ProgramEndCutText(const QString& AFile, bool AEarlier)
{
    return AFile + QStringLiteral(" was not written: the program's end cut the work short. ") +
           (AEarlier ? QStringLiteral("The earlier file is kept as it was.")
                     : QStringLiteral("There was no earlier file."));
}

EProgramEndCut::EProgramEndCut(const QString& AFile, bool AEarlier) : EFileError(ProgramEndCutText(AFile, AEarlier))
{
}

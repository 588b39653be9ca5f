#include "foundation/program_end.h"

#include <atomic>

#include "foundation/globals_registry.h"

namespace {

std::atomic<bool>& endUnderWay()
{
    static std::atomic<bool> underWay{false};
    return underWay;
}

const GlobalsRegistrar resetProgramEnd("foundation", [] { endUnderWay() = false; });

}  // namespace

void SetProgramEndUnderWay()
{
    endUnderWay() = true;
}

bool ProgramEndUnderWay()
{
    return endUnderWay();
}

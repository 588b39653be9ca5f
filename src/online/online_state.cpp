/*
 * Keeps the live-measurement flags in one function-local object and answers from fixed type
 * numbers which recorders measure, need set-up or stream. The accessors return references, so a
 * caller's write stays in force until the "online" reset assigns fresh defaults. The display of
 * line errors follows ownership of the link: on once a job has it, off when that job frees it.
 */
#include "online/online_state.h"

#include <initializer_list>

#include "foundation/globals_registry.h"
#include "foundation/type_sets.h"
#include "link/connection.h"

namespace {

struct TOnlineState {
    bool tiltMode = true;
    bool compassHorizontal = true;
    int continuousHeartWaitMs = 22000;
};

TOnlineState& state()
{
    static TOnlineState s;
    return s;
}

const GlobalsRegistrar onlineReset("online", [] { state() = TOnlineState(); });

}  // namespace

bool OnlineTypes(TLoggerType AType)
{
    return In(AType, {0, 1, 2, 3, 4, 5, 12, 13, 14, 18, 21, 26, 27, 28, 29, 30, 31, 35, 37, 39, 42});
}

bool OnlineSetupTypes(TLoggerType AType)
{
    const int t = static_cast<int>(AType);
    return t == 1 || t == 2 || (t >= 4 && t <= 17) || t == 21 || (t >= 26 && t <= 29) || t == 31 || t == 35 ||
           t == 37 || t == 39;
}

bool PressureTypes(TLoggerType AType)
{
    const int t = static_cast<int>(AType);
    return (t >= 1 && t <= 17) || t == 21 || (t >= 26 && t <= 29) || t == 35 || t == 37 || t == 39;
}

bool& OnlineTiltMode()
{
    return state().tiltMode;
}

bool& CompassHorizontal()
{
    return state().compassHorizontal;
}

int& ContinuousHeartWaitMs()
{
    return state().continuousHeartWaitMs;
}

bool IsStreamingOnlineType(TLoggerType AType, bool ATiltMode)
{
    return In(AType, {5, 27, 35, 42}) || (AType == PelluneCompassNr && ATiltMode);
}

bool TakeOnlineLink(TLinkJob AJob)
{
    if (!HoldLink(AJob))
        return false;
    ShowComErrors() = true;
    return true;
}

void FreeOnlineLink(TLinkJob AJob)
{
    // A late or repeated free by a job without the link must not silence the current holder's
    // errors.
    if (LinkHolder() != AJob)
        return;
    ShowComErrors() = false;
    ReleaseLink(AJob);
}

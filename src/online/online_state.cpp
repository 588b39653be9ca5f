#include "online/online_state.h"

#include <initializer_list>

#include "foundation/globals_registry.h"
#include "foundation/type_sets.h"

namespace {

struct TOnlineState {
    bool recorderBusy = false;
    bool tiltMode = true;
    bool compassHorizontal = true;
    int continuousHeartWaitMs = 22000;
    std::function<void(bool)> menuEnabler;
};

TOnlineState& state()
{
    static TOnlineState s;
    return s;
}

// The menu enabler is the window's binding, not a value to reset.
const GlobalsRegistrar onlineReset("online", [] {
    auto enabler = std::move(state().menuEnabler);
    state() = TOnlineState();
    state().menuEnabler = std::move(enabler);
});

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

bool& RecorderBusy()
{
    return state().recorderBusy;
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

std::function<void(bool)>& OnlineRecorderMenuEnabler()
{
    return state().menuEnabler;
}

void SetRecorderBusy(bool ABusy)
{
    RecorderBusy() = ABusy;
    if (state().menuEnabler)
        state().menuEnabler(!ABusy);
}

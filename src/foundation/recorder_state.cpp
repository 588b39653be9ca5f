/*
 * Holds the recorder workflow's flags in one shared object and hands out each as a writable
 * reference, so what one part of the program sets another reads from the same memory, with the
 * range of SubTypeIndex left to its writer.
 */
#include "foundation/recorder_state.h"

#include "foundation/globals_registry.h"

namespace {

struct TRecorderState {
    bool ProductionMode = false;
    bool RecorderConnected = false;
    uint8_t SubTypeIndex = 0;
    bool KestoVariant11 = false;
    bool TarvoVariant11 = false;
    bool PelluneCtdVariant2 = false;
    bool PelluneVariant2 = false;
    bool RoderEepromSize2 = false;
    bool RoderEepromSize3 = false;
    bool TavikCtdOldIndON = false;
    bool TavikMagneticOldIndON = false;
    bool TavikQuelpHrtOldIndON = false;
    bool PelluneGtOldIndON = false;
};

// Built on the first call, so code run during static initialisation can already use it.
TRecorderState& state()
{
    static TRecorderState s;
    return s;
}

// Assigns over the object instead of replacing it, so references already handed out stay valid and
// then read the start values from the member initialisers.
const GlobalsRegistrar recorderStateReset("foundation", [] { state() = TRecorderState(); });

}  // namespace

bool& ProductionMode() { return state().ProductionMode; }
bool& RecorderConnected() { return state().RecorderConnected; }
uint8_t& SubTypeIndex() { return state().SubTypeIndex; }
bool& KestoVariant11() { return state().KestoVariant11; }
bool& TarvoVariant11() { return state().TarvoVariant11; }
bool& PelluneCtdVariant2() { return state().PelluneCtdVariant2; }
bool& PelluneVariant2() { return state().PelluneVariant2; }
bool& RoderEepromSize2() { return state().RoderEepromSize2; }
bool& RoderEepromSize3() { return state().RoderEepromSize3; }
bool& TavikCtdOldIndON() { return state().TavikCtdOldIndON; }
bool& TavikMagneticOldIndON() { return state().TavikMagneticOldIndON; }
bool& TavikQuelpHrtOldIndON() { return state().TavikQuelpHrtOldIndON; }
bool& PelluneGtOldIndON() { return state().PelluneGtOldIndON; }

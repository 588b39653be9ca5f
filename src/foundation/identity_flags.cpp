/*
 * Keeps the recorder classification flags in one shared object and hands out a mutable reference
 * to each, so reading and setting go through the same call. Nothing here derives a flag or checks
 * one against another; the code that identifies the recorder assigns them through these
 * references.
 */
#include "foundation/identity_flags.h"

#include "foundation/globals_registry.h"

namespace {

struct TIdentityFlags {
    bool OldIdentity = false;
    bool TiltSerialVariant = false;
    bool RbdPresent = false;
    bool RoderFirmware12To14 = false;
    bool RoderFirmware15To17 = false;
    bool RoderFirmware22Up = false;
    bool TarvoFirmware9Up = false;
    bool HeartNewLayout = false;
    bool QuelpSubType2 = false;
    bool QuelpV14 = false;
    bool QuelpHrtV30 = false;
    bool QuelpRfHrtV30 = false;
    bool ZibboV11Sub = false;
};

TIdentityFlags& flags()
{
    static TIdentityFlags f;
    return f;
}

// Assigns a fresh object into the existing one, so references taken earlier stay valid and read
// false after the reset.
const GlobalsRegistrar identityFlagsReset("foundation", [] { flags() = TIdentityFlags(); });

}  // namespace

bool& OldIdentity() { return flags().OldIdentity; }
bool& TiltSerialVariant() { return flags().TiltSerialVariant; }
bool& RbdPresent() { return flags().RbdPresent; }
bool& RoderFirmware12To14() { return flags().RoderFirmware12To14; }
bool& RoderFirmware15To17() { return flags().RoderFirmware15To17; }
bool& RoderFirmware22Up() { return flags().RoderFirmware22Up; }
bool& TarvoFirmware9Up() { return flags().TarvoFirmware9Up; }
bool& HeartNewLayout() { return flags().HeartNewLayout; }
bool& QuelpSubType2() { return flags().QuelpSubType2; }
bool& QuelpV14() { return flags().QuelpV14; }
bool& QuelpHrtV30() { return flags().QuelpHrtV30; }
bool& QuelpRfHrtV30() { return flags().QuelpRfHrtV30; }
bool& ZibboV11Sub() { return flags().ZibboV11Sub; }

#pragma once
#include <cstdint>

// Flags that classify the recorder beyond its type: derived from its
// firmware version, serial number and register bytes when it is identified
// (live or from a stored image), cleared when the type changes. The image
// operations and the memory capacity rules read them. They live in one owner
// object; ResetGlobals("foundation") clears them.

// Type 0 with serial number 549 or below: the old identity generation.
bool& OldIdentity();
// Rechargeable type whose register 1 has bit 7 set, or type 35 with serial
// 215..220: the sequence registers keep all but address 32.
bool& TiltSerialVariant();
// A factory backup image (RBD) of the connected recorder was found.
bool& RbdPresent();

// Type 0 firmware bands: versions 12..14, 15..17, 22 and above.
bool& RoderFirmware12To14();
bool& RoderFirmware15To17();
bool& RoderFirmware22Up();

// Type 2 whose identity answer (firmware byte) was 9 or more; cleared for
// other types.
bool& TarvoFirmware9Up();

// Heart recorders with the newer register layout: type 25 above version 5,
// types 33 and 44.
bool& HeartNewLayout();
// Type 3 above version 29 in sub-type mode 1.
bool& QuelpSubType2();
// Type 3 at version 14 without sub-type.
bool& QuelpV14();
// Type 19 above version 29.
bool& QuelpHrtV30();
// Type 22 above version 29.
bool& QuelpRfHrtV30();
// Type 13 at version 11 with the sub-type active.
bool& ZibboV11Sub();

#pragma once
#include <cstdint>

// State flags of the recorder workflow that the recorder model reads and the
// main form, connect-and-identify and the image readers set. They live in one
// owner object; ResetGlobals("foundation") clears them all.

// Production (factory) mode: extra menus, settings and checks.
bool& ProductionMode();
// A recorder is on-line.
bool& RecorderConnected();
// The chosen sub-type, 0..4 (index into SubTypeNames).
uint8_t& SubTypeIndex();

// Memory variants, set from the recorder's identity.
bool& KestoVariant11();
bool& TarvoVariant11();
bool& PelluneCtdVariant2();
bool& PelluneVariant2();
bool& RoderEepromSize2();
bool& RoderEepromSize3();

// Older register-image layouts, set by the image-file reader from the
// length of the image file it reads.
bool& TavikCtdOldIndON();
bool& TavikMagneticOldIndON();
bool& TavikQuelpHrtOldIndON();
bool& PelluneGtOldIndON();

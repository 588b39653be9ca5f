#pragma once
#include <QString>
#include <cstdint>
#include <functional>

#include "foundation/identity_flags.h"
#include "foundation/logger_type.h"

class TRegisterImage;

// Besides its type, a recorder is classified by flags derived from its
// firmware (record) version, its serial number and two bytes of its register
// image (byte 1 SubTYPE and byte 11 EEP_TYPE). Connect-and-identify sets them
// from the live recorder, the main window from a stored RID or MID file. They
// keep their values until the next identification or a type switch.
//
// The flags the recorder model itself reads are foundation globals: the
// memory variants (KestoVariant11 ... RoderEepromSize3), the older-layout
// flags (TavikCtdOldIndON ...) and SubTypeIndex in foundation/recorder_state.h,
// OldIdentity, TiltSerialVariant, the type-0 bands, HeartNewLayout and the
// Quelp, Quelp-HRT and Zibbo variants in foundation/identity_flags.h. The
// routines below set those too.

// --- Older firmware
// A type-2 recorder with serial below 1000 and version below 8 takes its
// settings as an echoed write.
bool& TarvoEchoedSettings();

// --- Variants read by the views, reports and conversion
bool& ActivityType();         // the activity tags
bool& KestoHrtActG2V37();     // type 41 at version 37
bool& CtdNewCond();           // type 5 from version 20, or serial 10620
bool& MagneticAbove7();       // type 16 above version 7
bool& PelluneTiltAbove22();   // type 35 above version 22
bool& MagneticNewFormat();    // type 16: version 5 up, or version 4 with serial above 534
bool& MagneticVersion2();     // type 16: version 5 up
// The stationary compass (type 39) whose register 38 holds 70; set when
// such a recorder is connected.
bool& CompassVariant();
// 1 when the satellite tag records acceleration (its data views offer ACC
// and TNR then); 0 until its sequence says so.
int& SatTagAccOn();

// --- Identity texts
// Decimal text of CurrentLogger's record version.
QString& RecVersionText();
// Sequence number of the current measurement's image (bytes 43-44) and its text.
uint16_t& ImageSequenceNumber();
QString& ImageSequenceText();

// CurrentLogger's record version := AVersion, RecVersionText its text.
void SetRecordVersion(uint8_t AVersion);
// ImageSequenceNumber := ANumber, ImageSequenceText its text.
void SetImageSequenceNumber(uint16_t ANumber);

// Older-firmware flags for the detected type AType, from CurrentLogger's
// version and serial number. Returns TarvoEchoedSettings.
bool SetOldFirmwareFlags(TLoggerType AType);
// Sub-type switch of CurrentLogger and SubTypeIndex, from the firmware
// version and the image's SubTYPE byte (address 1).
void SetSubTypeMode(const TRegisterImage& AImage);
// Variant flags of CurrentLogger's type from its version, serial number and
// the image's bytes 1 and 11; also the type-0 bands and the bytes per
// measurement of type 3. Run after SetSubTypeMode. Returns TiltSerialVariant.
bool SetVariantFlags(const TRegisterImage& AImage);
// Type-0 firmware bands of CurrentLogger's version (all cleared first).
void SetRoderEepromFlags();
// Type-16 magnetic format flags of CurrentLogger's version and serial.
void SetMagneticVersionFlags();

// The identity of a stored recorder image (RIDImage): version (byte 9),
// serial (bytes 4-5), buffers for the type, sub-type, variants, old firmware.
void ApplyRidIdentity();
// The identity of a stored measurement image (MIDImage): version (byte 9),
// sub-type, variants, old firmware, then the sequence number (bytes 43-44).
void ApplyMidIdentity();

// The main window sizes its recorder buffers for the current type when a
// recorder is identified from a file; it installs that routine here.
// Empty by default (nothing to size).
std::function<void()>& AllocateRecorderBuffersHandler();

// Memory-pointer registers 48..51 of AImage back to the start of the memory
// (a new sequence and the sleep image of the current recorder).
void SetMemoryPointerStart(TRegisterImage& AImage);

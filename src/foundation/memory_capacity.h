#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/logger_type.h"
#include "foundation/register_image.h"

// How much memory the current recorder has, how many measurements fit, how
// many were stored, and whether a count read from a register image is
// plausible. Everything is answered for CurrentLogger(): its type row, its
// firmware version and the memory-variant flags its identity set
// (recorder_state.h, identity_flags.h). GetMemoryCapacity and GetMemorySize
// are the only source of a recorder's capacity; nothing else reads MaxMeas
// or MaxData for that.

// Bytes of one memory page of the banked tag memories.
constexpr int32_t MemoryPageSize = 32767;

// First firmware version with the larger memory; NeverVersion = never.
extern const TPerTypeBytes LargeMemoryMinVersion;
// Capacity from that version on (and for the stationary types with memory
// code 2). Rows of types without a larger memory are 0 and never read.
extern const std::array<int32_t, LoggerTypeCount> LargeMemoryMaxMeas;
extern const std::array<int32_t, LoggerTypeCount> LargeMemoryMaxData;
// Types with the two-interval register map (0, 1, 26, 31).
extern const std::array<bool, LoggerTypeCount> TwoIntervalType;

// Memory bytes of one stored measurement, per type. A global: the start-up
// changes some entries for its application, the identity of a type 3
// recorder changes that entry. ResetGlobals("foundation") restores the
// start values.
std::array<float, LoggerTypeCount>& BytesPerMeasurement();
// The start values of BytesPerMeasurement.
extern const std::array<float, LoggerTypeCount> DefaultBytesPerMeasurement;

// Memory bytes the recorder reports as used, and whether the last
// CheckMeasBytesUsed corrected it.
int32_t& MeasBytesUsed();
bool& MeasBytesUsedChanged();

// Maximum measurements and memory bytes of CurrentLogger.
void GetMemoryCapacity(int32_t& AMaxMeasurements, int32_t& AMemoryBytes);
// Memory bytes of CurrentLogger (of its type's catalogue row when no
// recorder is selected).
int32_t GetMemorySize();

// False when MeasBytesUsed lies more than 10 bytes above the memory bytes.
// Then AFix sets MeasBytesUsedChanged and MeasBytesUsed := the memory
// bytes, and AShowMessage shows what was (or was not) changed in an error
// box captioned for the RID (AFromRid) or the MID. True, nothing changed,
// otherwise.
bool CheckMeasBytesUsed(bool AFix, bool AShowMessage, bool AFromRid);

// The measurement count at a memory pointer of a register image, as text:
// image RIDImage (AImageKind 1) or MIDImage (other), pointer register 33
// (APointer 1) or 36 (other). "1" when the count is 0.
void StoredMeasurementsText(uint8_t AImageKind, uint8_t APointer, QString& AText);

// The measurement count of the last memory and battery estimate
// (BatteryCalcResult().MF10St); 0 when that holds no whole number.
int32_t GetMeasurementsTaken();

// 3 recorder connected, 2 measurement sequence selected, 1 recorder
// selected, 0 none.
uint8_t GetRecorderState();

// A recorder with the placeholder serial 1000 (addresses 16-17) and
// sequence number below 2 (addresses 43-44) gets 255, 255 at 16-17 and a new
// image CRC at its type's CRCA. ASize: the bytes of the image in use.
void PatchSerial1000Image(TRegisterImage& AImage, int ASize);

// Bit 7 of the type's option register FlagA; false when that register lies
// beyond ASize.
bool IsSalinitySwitchOn(const TRegisterImage& ARegisters, int ASize);

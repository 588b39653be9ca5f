#pragma once
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/date_time.h"
#include "foundation/out_of_range.h"
#include "foundation/register_image.h"

// Steps of the connect, sleep, retrieval and programming sequences that work
// on the global register images alone: copies into the parameter image, the
// comparison of a written image with its read-back, the recorder clock's
// 12-hour hour coding, the PC time stamp, BCD date decoding, clearing the
// sequence registers, and the values read from a loaded image besides its
// registers. The steps that fill or read the link's DataBuffer live in
// link/image_transfer.h.
//
// Every copy and compare runs over addresses 1..CurrentLogger().GetMaxIndSize().
// A destination image smaller than that grows; source addresses beyond a
// source image count as zero bytes.

// Settings bytes from address 16 that the heart types write before their
// block from address 201.
constexpr uint16_t HeartSettingsLength = 117;

// A GPS receive-code format: hemispheres, sector and receive code.
struct TFPS {
    uint8_t NS = 0;
    uint8_t EW = 0;
    uint8_t BK = 0;
    uint8_t LK = 0;
    uint8_t PRC = 0;
    bool operator==(const TFPS&) const = default;
};

// Package counts of one message kind of the satellite pop-up tag.
struct TPopUpPackageCount {
    uint16_t Measurements = 0;   // packages written (W_..._Cnt)
    uint16_t Transmissions = 0;  // packages transmitted (T_..._Cnt)
    bool operator==(const TPopUpPackageCount&) const = default;
};

// The satellite pop-up tag's settings: the part a register image fills
// (ReadImageExtras). The sequence dialog and the tag's tools add their fields.
struct TPopUpTagSettings {
    uint8_t RunMode = 0;                 // 0 normal, 1 calibration, 2 simulation (from register 37)
    TDateTimeFields ReleaseTime;         // UTC, BCD at 137..141
    uint8_t PackageCountNumber = 0;      // counts in use: 6 once read from an image
    uint16_t TiltLimit = 0;              // 175
    uint16_t ConstDepthMargin = 0;       // 179
    uint16_t ConstDepthTimeLimit = 0;    // 181
    uint16_t SurfaceDepthMargin = 0;     // 183
    uint16_t SurfaceDepthTimeLimit = 0;  // 185
    TPopUpPackageCount BulkPackages;     // 305 written, 311 transmitted
    TPopUpPackageCount StatusPackages;   // 307, 313
    TPopUpPackageCount LightPackages;    // 309, 315
    uint8_t ArticMajorVersion = 0;       // 317
    uint8_t ArticMinorVersion = 0;       // 318
    bool SaltwaterStart = false;         // bit 1 of 142
    bool Surfaced = false;               // transmit mode at 133 is 1: Tx on surfacing (Shark mode)
};

// --- Globals of this unit (ResetGlobals("foundation") clears them)

// First address at which CompareParameterImage found a difference; 0 when none.
uint16_t& ImageDifferenceAddress();
// The GPS receive-code format the next sequence is programmed with.
TFPS& GpsCodeFormat();
// The format a recorder image says its GPS receives with (the recorder
// information loaders fill it), kept apart from GpsCodeFormat so that
// reading a recorder never changes what the user set for the next sequence.
TFPS& GpsReceiveFormat();
// Set: the GPS conversion takes the hemispheres from GpsReceiveFormat
// instead of the data. The loaders and SetDefaultFPS clear it.
bool& GpsFormatFromRecord();
// The heart recorder's millisecond interval, from its image.
uint16_t& HeartMsInterval();
// Continuous-measurement setting word of a recorder with continuous measurement.
uint16_t& ContinuousSettingWord();
TPopUpTagSettings& PopUpTagSettings();
// The satellite tag's bulk storage count: measurements (20 s apart) per
// value of its bulk buffer, from the register image (addresses 135-136);
// 6 (two minutes) before an image was read or when the image holds 0.
uint16_t& PtHverixIntervalFactor();
constexpr uint16_t DefaultPtHverixIntervalFactor = 6;
// Temperature load correction of pressure is on (pressure reconversion).
bool& TlcOn();

// --- Copies into the parameter image

void CopyRidToParameterImage();
void CopyRidCompareToParameterImage();
void CopyRbdToParameterImage();

// ParameterImage against RIDCompareImage, from address 1 upward. Address 9
// (the firmware version) and each type's self-changing registers are not
// compared. On the first difference ImageDifferenceAddress := that address
// and the result is false; true (ImageDifferenceAddress 0) when they agree.
bool CompareParameterImage();

// --- Recorder clock hour coding of old firmware (12-hour form)

// 0 -> 12, 12 -> 32, 13..23 -> 21..31, 1..11 unchanged: after BCD coding
// the 12-hour clock with the afternoon flag 0x20.
void HourTo12HourClock(uint16_t& AHour);
// The inverse on decoded register values: 12 -> 0, 21..31 -> 13..23,
// 32 -> 12, others unchanged.
void HourFrom12HourClock(uint8_t& AHour);

// The PC's local date and time in binary at addresses 18 day, 19 month,
// 20 year mod 100, 21 second, 22 minute, 23 hour.
void StampPcTimeInImage(TRegisterImage& AImage);

// Five BCD bytes from AIndex: year - 2000, month, day, hour, minute. A field
// out of range takes its lowest value (month 1..12, day 1..31, hour 0..23,
// minute 0..59); a date that still does not exist becomes 2000-01-01.
// Never fails; bytes beyond the image count as zero.
TDateTime DecodeBcdDateTime(const TRegisterImage& AImage, uint16_t AIndex);

// AValue := AMin when it lies outside AMin..AMax; true when it was inside.
bool ClampOrDefault(uint16_t& AValue, uint16_t AMin, uint16_t AMax);

// Clears the sequence registers of ParameterImage before a new sequence.
void ClearSequenceRegisters();

// Copies the temperature load correction coefficient from RBDImage into
// ParameterImage; true when the backup held one. Installed by the pressure
// reconversion settings; without it the backup is taken to hold none.
using TTlcDefinitionTransfer = std::function<bool()>;
void SetTlcDefinitionTransfer(TTlcDefinitionTransfer ATransfer);

// ParameterImage 25..29 := GpsCodeFormat NS, EW, BK, LK, PRC.
void CopyGpsSettingsToImage();

// After a register image (RID or MID) was loaded: the pop-up tag settings
// (type 28), the heart millisecond interval (heart types) and the
// continuous-measurement setting word (recorders with continuous measurement).
void ReadImageExtras(const TRegisterImage& AImage);

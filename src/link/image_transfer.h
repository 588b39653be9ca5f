#pragma once
#include <QString>
#include <cstdint>

#include "foundation/register_image.h"

// The register-image steps of the connect, sleep, retrieval and programming
// sequences that meet the link's command buffer DataBuffer (data from index
// 1): copies between DataBuffer and the images, the identity and generation
// checks of a recorder's identity reply, the PC clock for the clock-setting
// command, and the one-byte settings write. Copies run over addresses
// 1..CurrentLogger().GetMaxIndSize(); a destination image smaller than that
// grows, source addresses beyond a source image count as zero bytes.

// AImage[a] := DataBuffer[a].
void CopyBufferToImage(TRegisterImage& AImage);
// DataBuffer[a] := ParameterImage[a].
void CopyParameterImageToBuffer();

// Fills DataBuffer with the writable settings part of ParameterImage for the
// settings upload (the type's CmHNr): from address 16 (15 for type 28) on,
// GetHIndSize bytes; the heart types (but the older Quelp-HRT layout) write
// HeartSettingsLength bytes from there and then their block from 201.
// Returns the number of bytes filled.
int CopySettingsToBuffer();

// Is the identity reply in DataBuffer (type code at 1, serial low byte first
// at 3 and 4) the current recorder? Connected: by the recorder name;
// otherwise by the serial stored in ParameterImage 4-5.
bool CheckRecorderIdentity();

// Compares the identity generation (serial below 550: old) of ParameterImage
// (serial at 4-5) with the recorder's (DataBuffer 3-4). A mismatch sets
// AMessage and OldIdentity and returns false; AMessage is empty otherwise.
inline constexpr const char* IdGenerationNewOldMessage = "The RBD-ID/Recorder-ID are New/Old types";
inline constexpr const char* IdGenerationOldNewMessage = "The RBD-ID/Recorder-ID are Old/New types";
bool CheckIdGeneration(QString& AMessage);

// The PC clock (UTC for a recorder that keeps UTC) as packed BCD in
// DataBuffer 1..6: day, month, year, second, minute, hour, in the forms the
// recorder's firmware expects (12-hour hour byte on old firmware).
void PutPcTimeInBuffer();

// Writes one settings byte (command 14, acknowledged). False without sending
// below the type's SettingsByteMinVersion.
bool SendSettingsByte(uint8_t AValue);

#pragma once
#include <QString>
#include <cstdint>

class TRegisterImage;

// A recorder does not report how many measurements it holds, only where its
// memory write pointer stands (registers 48-51: E bank or high byte, P, A,
// and D the top byte of the stationary types' 32-bit pointer). Each recorder
// generation keeps that pointer differently; one decoder per generation
// turns it into MeasBytesUsed (foundation/memory_capacity.h) and
// MeasurementsTaken. The decoders read the pointer from DataBuffer.
//
// Some recorders also keep up to three reference values beside the pointer;
// a present one counts as one measurement.

// --- Results
int32_t& MeasurementsTaken();
// Decimal text of the count; not every decoder updates it.
QString& MeasCountText();
// Bytes used as the banked decoder last computed them.
int32_t& MeasBytesUsedCopy();
// Records and bytes of the acoustic transmitter's MES memory (type 29).
uint16_t& MesRecordCount();
int32_t& MesByteCount();

// The pointer registers as the last decoder read them, for the reports.
struct TMemoryPointerBytes {
    uint8_t E = 0;
    uint8_t P = 0;
    uint8_t A = 0;
    uint8_t D = 0;
};
TMemoryPointerBytes& MemoryPointerBytes();

// A power-down was registered by the recorder: its pointer registers may be
// corrupt and its reference values are not read.
bool& PowerDownDetected();

// Reference values stored beside the pointer (words, low byte first).
struct TReferenceValue {
    uint16_t Value = 0;
    bool Present = false;
};
TReferenceValue& ReferenceValueA();
TReferenceValue& ReferenceValueB();
TReferenceValue& ConductivityReference();

// --- Decoding
// The counts of a stored RID or MID image: its register bytes go to
// DataBuffer (nothing of an earlier reply stays there), the type's decoder runs, and CheckMeasBytesUsed(fix,
// AShowMessage, AFromRid) gives the result.
bool DecodeMemoryCounts(const TRegisterImage& AImage, bool AShowMessage, bool AFromRid);
// The counts of the live recorder, from the RAM just read into DataBuffer
// (the decoder choice of the connection; the caller runs CheckMeasBytesUsed).
void DecodeRamMemoryCounts();

// Reads the recorder's RAM (command 5, MaxRam bytes of CurrentLogger's type)
// into DataBuffer and RAMImage; without the acknowledge for a type-0
// recorder of the old identity. False, LastComError set, on a link fault.
bool ReadRecorderRam();

// The decoders: read DataBuffer, write the results.
void DecodeCountsBanked();
void DecodeCountsQuelpV14();
void DecodeCountsZibboV11();
void DecodeCountsTarvoF();
void DecodeCountsPelluneOld();
void DecodeCountsPellune();
void DecodeCountsHeartActivity();
void DecodeCountsHeart();
void DecodeCountsQuelpSub();
void DecodeCountsBrakkaTx();
void DecodeCountsFenno();

// --- Reference values (read DataBuffer)
void ClearImageReferenceValues();
void ReadTempReferenceA();
void ReadTempReferenceB();
void ReadConductivityReference();
void SelectReferenceByOptionBits();
void SelectImageReferenceValue();

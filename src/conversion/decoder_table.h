#pragma once
#include <cstdint>

class TConversionPass;

// The record decoders of the conversion, one per decoder kind (1..28). The
// decoders live above the conversion (src/decoders), so the pass reaches
// them through this table, which InstallRecordDecoders() of the decoders
// fills; whoever runs a conversion calls that once. A conversion whose kind
// has no decoder installed fails with an error; it never converts silently.
//
// A decoder handles one turn of the frame loop after the pass has read and
// unpacked the frame: it stamps the measurement (NextMeasurement), converts
// it and writes its rows. It returns false when its reader met the end of
// the dump or a value it cannot take (the turn then ends without the pass's
// after-decoder steps), true otherwise.
using TRecordDecoder = bool (*)(TConversionPass& APass);
// Run at the start of every pass: clears a decoder family's own state.
using TDecoderPassReset = void (*)();

constexpr uint8_t MinDecoderKind = 1;
constexpr uint8_t MaxDecoderKind = 28;

// Installs ADecoder for AKind (1..28; others are ignored); null removes it.
void SetRecordDecoder(uint8_t AKind, TRecordDecoder ADecoder);
// The decoder that runs for AKind: kinds 0, 5 and 8 run kind 20's, kind 27
// runs kind 24's. Null when none is installed.
TRecordDecoder RecordDecoder(uint8_t AKind);
// Adds a reset routine (each routine once).
void AddDecoderPassReset(TDecoderPassReset AReset);
// Runs every reset routine, in the order they were added.
void RunDecoderPassResets();
// Removes every decoder and reset routine.
void ClearRecordDecoders();

// The end of a CTD record whose conductivity the recorder still held in its
// RAM (the dump ended after the record's first frame): the CTD decoders
// install it; ARawCond is the conductivity bin from the RAM.
using TRamTailConductivityStep = void (*)(TConversionPass& APass, uint16_t ARawCond);
void SetRamTailConductivityStep(TRamTailConductivityStep AStep);
TRamTailConductivityStep RamTailConductivityStep();

#pragma once

class TConversionPass;

// The record decoders of the stationary temperature-depth-inner-temperature
// recorders (type 1, and type 26). A record is three 12-bit pair frames, one
// after the other (L the low-nibble value, H the high-nibble one); a record
// the dump ends inside is not converted (the pass reports where it ended).
// The pass echoes each record on one .DAC line.
//
// Decoder kinds:
//   11  type 1 with firmware 1: frame 1 temperatures (H first, then L; read
//       and the first converted by the pass), frame 2 pressures (H, L),
//       frame 3 inner temperatures (H, L): two measurements, each its
//       temperature, its pressure moved from its own inner temperature to
//       the calibration temperature, and its inner temperature, with their
//       out-of-range lines.
//   16  type 1 from firmware 2, and type 26: frame 1 temperature (H; L is
//       not used), frame 2 pressure (H; the L word is kept as the second
//       pressure word), frame 3 inner temperature (H; L kept likewise): one
//       measurement through the Pt1000 and Paine chain, with its VOH and
//       .BTD rows.
// Both return false when the dump ends inside a record.
bool DecodeTDTiRecordKind11(TConversionPass& APass);
bool DecodeTDTiRecordKind16(TConversionPass& APass);

// Installs the decoders above into the conversion's decoder table.
void InstallTDTiDecoders();

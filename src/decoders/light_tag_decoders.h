#pragma once
#include <array>
#include <cstdint>

class TConversionPass;

// The light tag (type 18, decoder kind 10) and the satellite pop-up tag
// (type 28, decoder kind 18).
//
// The light tag's first record is one 12-bit pair frame (temperature,
// light); every later record is five bytes of four 10-bit samples whose use
// (temperatures, lights or pairs) the interval's secondary features decide.
// The pop-up tag's records are 8 bytes (inner temperature, temperature,
// pressure, light words) or, in its measurement mode 1, 16 bytes (then the
// conductivity and the three tilt axes); they are converted with the tag's
// float coefficient sets, and the values the tag transmits are derived from
// each record as its coded (CBT) row.

// The four 10-bit samples of a five-byte light record: bytes 0..3 the low
// bytes of samples 1..4, byte 4 their high bits (sample 1 in bits 7..6
// down to sample 4 in bits 1..0).
std::array<uint16_t, 4> UnpackLightSamples(const std::array<uint8_t, 5>& ABytes);

// The raw light word of the pass state (RawLight) converted into LightValue
// and its out-of-range codes (LightDvCode, LightUvCode): temperature
// correction of the bin, raw-value test, light polynomial, offset and drift,
// unit-value test, negative light as 0, the light unit.
void CalcLight(TConversionPass& APass);

// One light tag record (kind 10).
bool DecodeLightTagRecord(TConversionPass& APass);

// One pop-up tag record (kind 18); false when the dump ends inside it.
bool DecodeSatTagRecord(TConversionPass& APass);

// The values the pop-up tag transmits for one record, worked out from its
// raw words: temperature code Tc (0..511), pressure code Pc (0..2047), light
// code Lc (0..255, 0 when the light's conversion fails).
struct TSatTagCodes {
    double Tc = 0;
    int Pc = 0;
    double Lc = 0;
    double T = 0;         // degrees Celsius
    int Depth = 0;        // Pc - 10
    double LightLog = 0;  // the light as decoded from Lc
    double RawLog = 0;    // logarithmic light of the raw bin
    double RawLux = 0;    // light in lux of the raw bin
};
struct TSatTagRecord {
    uint16_t InnerTemp = 0, Temp = 0, Press = 0, Light = 0;
};
// Uses the tag's coefficient sets (SatTagConstants) and NoLightTempCorrection.
TSatTagCodes SatTagCodes(const TSatTagRecord& ARecord);

// Computes the coded values of a record and adds its CBT row.
void AddSatTagCodedRow(TConversionPass& APass, const TSatTagRecord& ARecord);

// Light unit factor: foot-candles per lux.
constexpr double FootCandlesPerLux = 0.09290304;

void InstallLightTagDecoders();

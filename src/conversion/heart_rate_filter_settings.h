#pragma once
#include <cstdint>

// The heart-rate filter of a reconversion: which heart rates count as bad
// (by their quality index and/or by limits in bpm) and what becomes of
// them. The heart rate reconversion definition edits them; the per-type
// settings file keeps them; the heart-rate decoders read them on every
// value. One owner object; ResetGlobals("conversion") restores the start
// values below.

// The filter is on (start: off). It only acts on a reconversion.
bool& HRFilterOn();
// Quality indexes that make a value bad: 0 QI 3, 1 QI 3 and 2, 2 QI 3, 2
// and 1, 3 none (limits only). Start: 0.
uint16_t& HRFilterQILevel();
// 1: a bad value is removed; anything else: it is replaced by the last good
// heart rate. Start: 0.
uint16_t& HRFilterOutput();
// How the limits combine with the quality index (levels 0..2): 0 not used,
// 1 bad AND outside the limits, 2 bad OR outside the limits. Start: 0.
uint16_t& HRFilterLimitMode();
// Limits in bpm, both included. Start: 0 .. 1000.
uint16_t& HRFilterHigh();
uint16_t& HRFilterLow();

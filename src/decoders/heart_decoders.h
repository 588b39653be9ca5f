#pragma once
#include <QString>
#include <cstdint>

class TConversionPass;

// The record decoders of the heart-rate recorders without acceleration.
// These recorders' records are read by the decoders themselves (the pass
// reads no frame for them). A record is a heart group (three bytes: the raw
// temperature as the low-nibble 12-bit value, the heart word as the
// high-nibble one; heart rate = bits 0..9, quality index = bits 10..11) or,
// in an interval with alternation, a temperature pair; an ECG burst of
// five-byte frames (150, or 375 with the big heart-rate buffer) may
// accompany a heart group when the interval saves the ECG buffer.
//
//   13  the heart-rate recorder (type 19) below firmware 5: rows unfiltered,
//       the burst follows its heart group (always the short one);
//   14  types 19 (firmware 5 on), 22, 25, 33 and 44: the heart rate through
//       the quality filter, the burst before its heart group, continuous
//       ECG records.
//
// Each returns false when the dump ended inside its record (rows already
// added stay; the pass then ends at the end of the dump).
bool DecodeHeartRecordKind13(TConversionPass& APass);
bool DecodeHeartRecordKind14(TConversionPass& APass);

// Heart word parts.
inline uint16_t HeartRateOf(uint16_t AHeartWord) { return AHeartWord & 0x3FF; }
inline uint16_t HeartQualityOf(uint16_t AHeartWord) { return (AHeartWord >> 10) & 3; }

// The .RQI line of a measurement whose record carried an ECG burst: the raw
// heart rate and quality index (before the filter).
void WriteRqiLine(TConversionPass& APass, int AMeasNr, uint16_t AHeartRate, uint16_t AQualityIndex);

// The dump ends inside a record (ARecord names the part): the pass tells
// the user which measurement was not converted; everything before stays.
void ReportRecordCutShort(TConversionPass& APass, const QString& ARecord);

void InstallHeartDecoders();

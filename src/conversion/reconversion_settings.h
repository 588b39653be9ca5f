#pragma once
#include <QString>
#include <cstdint>

#include "foundation/date_time.h"

// What the data reconversion definition asks of the next reconversion: its
// start, where its intervals and calibration come from, which measurements
// it converts, how out-of-range raw values are detected, and the time
// corrections. The definition dialog edits them, the per-recorder settings
// file keeps them, the conversion reads them. One owner object;
// ResetGlobals("conversion") restores the start values below.

// Start of the sequence used by a reconversion (date, and time of day).
TDateTime& ReconvertStartDate();
TDateTime& ReconvertStartTime();

// True (start): the interval table comes from the measurement image; false:
// from the current new-sequence definition.
bool& UseMidIntervals();

// True (start): the whole dump; false: measurements ConvertFromMeasurement
// to ConvertToMeasurement, both included.
bool& ConvertAllMeasurements();
int32_t& ConvertFromMeasurement();
int32_t& ConvertToMeasurement();

// Why a reconversion of ConvertFromMeasurement..ConvertToMeasurement converts
// nothing of the dump ADumpPath, whose last measurement is ALastMeasNr
// (ARangeHadRows false: no row of the range was written). Empty when the
// whole dump is converted or the range holds a measurement of the dump.
QString ReconversionRangeFault(const QString& ADumpPath, int ALastMeasNr, bool ARangeHadRows = true);

// Image the calibration constants are read from: 0 MID (start), 1 RID, 2 RBD.
uint8_t& CalibrationSource();

// The raw-value out-of-range limit set chosen for reconversions: 0 full
// scale, 1 RBD values, 2 RID values, 3 user limits. A conversion after a
// retrieval stores the set it used here.
uint8_t& ReconvertOorMode();

// Comment printed in the conversion report of a reconversion.
QString& ReconvertComment();

// Linear time adjustment: one minute per LinearTimePeriod seconds of
// measurement time, taken away when LinearTimeMinutes is negative ("Subtract
// the value"), added otherwise. LinearTimePeriod = |round(LinearTimeSpanDays
// x 86400 / LinearTimeMinutes)|.
bool& LinearTimeAdjust();
int32_t& LinearTimeMinutes();
int32_t& LinearTimeSpanDays();
int64_t& LinearTimePeriod();

// Frames that are all bytes 255 are not measurements.
bool& SkipInvalidMeasurements();
// A raw word of 0 is replaced by the channel's last non-zero word.
bool& BinZeroCorrectionOn();
// Type 32 up to firmware 9: steps that are not whole minutes are corrected by
// the sampling rate's time shift.
bool& TimeShiftCorrectionOn();
// Measurements stamped after the connection time are not written.
bool& RemoveFutureTimestamps();

// The pressure-only sub-type (sub-type 2): the pressure is compensated at a
// fixed reference temperature, as the pressure definition sets it.
bool& SubTypeCorrectionOn();
double& SubTypeCorrectionTemperature();  // degrees Celsius, 20.0

#pragma once
#include "conversion/family_settings.h"
#include <cstdint>

#include "foundation/date_time.h"

// What the reconversion definition dialogs keep besides the settings the
// conversion reads: the range and start the data definition last accepted,
// and the entries of the pressure definition the conversion reads through
// derived values (metres per bar, bar per second). One owner object;
// ResetGlobals("conversion") restores the start values.

bool& KeptConvertAll();          // start: true
int32_t& KeptRangeFrom();        // start: 1
int32_t& KeptRangeTo();          // start: 1
TDateTime& PrevReconvertStartDate();
TDateTime& PrevReconvertStartTime();
// Measurement time of the last conversion in days (shown, not edited).
double& LastMeasurementDays();

double& UserGravity();                       // 9.80665
int32_t& PressureLinearValue();              // mbar, signed
int32_t& PressureLinearSpanDays();
bool& PressureLinearEstimationAtRetrieve();
bool& SeawaterDensityAtRetrieve();

// A definitions file for a reconversion without the dialogs (an INI file):
//   [Reconversion] All (0/1), From, To, Comment, CalibrationSource (0..2),
//                  OorMode (0..3)
//   [Measurments]  the offset and estimation keys of the recorder's settings
//                  file (T..., P..., Sal... with OffsetFromPoint, L..., LC...,
//                  TempOCRLinCalcOn)
//   [Spike]        channel=on,time s,limit,slope (e.g. Temp=1,60,2.5,0)
// Keys that are missing keep the current settings. False, with AError naming
// the file and the line, when it cannot be read or a value is no number.
bool ReadReconversionDefinitionsFile(const QString& AFileName, QString* AError = nullptr);

// The tilt definition's at-retrieval companions and its X-Z swap (type 16).
bool& TiltOffsetAtRetrieve();
bool& TiltRangeAtRetrieve();
bool& SwapTiltXZ();

// The conductivity switches of the salinity definition are kept with the
// settings the conductivity conversion reads (conversion/family_settings.h).
int32_t& ConductivityLinearValue();     // µS/cm, signed
int32_t& ConductivityLinearSpanDays();

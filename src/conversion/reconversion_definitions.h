#pragma once
#include "conversion/family_settings.h"
#include <cstdint>

#include "foundation/calibration.h"
#include "foundation/date_time.h"
#include "foundation/logger_type.h"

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
// The last whole measurement of the dump ADumpPath, as a pass that read the
// dump to its end found it; kept for the dump as it is now (a dump written
// again is counted again).
void KeepDumpLastMeasurement(const QString& ADumpPath, int ALastMeasNr);
// The one kept for the dump as it is now; 0 when none is.
int KeptDumpLastMeasurement(const QString& ADumpPath);
// The dump's own last measurement, which the data definition offers and
// holds a range to: the one a pass kept, else counted from the dump
// (CountDumpMeasurements); never taken from a data file, which a range
// reconversion may have cut. 0 when the dump cannot be read.
int DumpLastMeasurement(const QString& ADumpPath);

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

// The two-axis and compass definitions' at-retrieval companions.
bool& AngleOffset2DAtRetrieve();
bool& CompassOffsetAtRetrieve();
bool& CompassRangeAtRetrieve();
// Raw extremes of the last conversion, offered as a new range: tilt X min,
// Y min, X max, Y max, Z min, Z max; compass X min, X max, Y min, Y max,
// W min, W max. The conversion keeps them.
std::array<uint16_t, 6>& LastTiltStatistics();
std::array<uint16_t, 6>& LastCompassStatistics();
// Takes them from the statistics of a conversion just finished: the tilt
// axes X, Y, Z are channels 3, 4, 5 of the two-axis (9-11) and tilt and
// compass (14-17) recorders; the compass axes are channels 3 and 4 of the
// older compass (10) and the magnetometer channels 6, 7, 8 (U, V, W) of
// 14-17. A channel without values leaves its axis as it was; other types
// change nothing.
void KeepLastAxisStatistics(TLoggerType AType,
                            const std::array<TChannelStatistic, MaxStatisticsChannels>& AStatistics);

// The magnetic field definition's entries: latitudes in degrees, times as
// date-times, field vectors in nT.
double& DeploymentLatitude();
TDateTime& DeploymentTime();
double& RetrievalLatitude();
TDateTime& RetrievalTime();
double& DeploymentFieldVector();
double& RetrievalFieldVector();

// The light definition's drift as entered (mLux, signed; days) and the
// estimation's at-retrieval companion.
int32_t& LightLinearValue();
int32_t& LightLinearSpanDays();
bool& LightLinearEstimationAtRetrieve();

// The conductivity definition's entries besides the settings the conversion
// reads (its two switches are in conversion/family_settings.h): the rate,
// and the span it is given over.
int32_t& ConductivityLinearValue();     // µS/cm, signed
int32_t& ConductivityLinearSpanDays();

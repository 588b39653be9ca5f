#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/date_time.h"
#include "foundation/out_of_range.h"

class TConversionPass;
struct TPassState;

// The out-of-range report (.OOR) of a conversion pass: its head, one line
// per raw value (DV) or unit value (UV) found outside its limits, and the
// closing counts per quantity. The file is the pass's checked text output
// (TPassState::Files.OorFile, made by the output set-up): a failed write
// raises and ends the conversion. Also here: the filter that decides whether
// a measurement is written at all (IsInConvertRange).
//
// A detail line is TAB, measurement number, TAB, date text, blank, time text
// (the conversion clock's CurDateText and CurTimeText), TAB, quantity word,
// TAB, value, TAB, "DV-" or "UV-" with "min  " or "max  ", TAB, the corrected
// value (empty when that correction method is 0), CR LF. A value that fails
// both tests gives two lines, the DV line first. A writer does nothing while
// the .OOR file is not open (no pass running).

// Texts of the detection and correction methods and of the test result codes.
extern const std::array<const char*, 4> DvOORDetectionMethodText;  // 0..3
extern const std::array<const char*, 3> DvOORCorrectionMethodText;  // 0..2
extern const std::array<const char*, 3> UvOORCorrectionMethodText;  // 0..2
// Code 1 "min  ", code 2 "max  "; any other code gives an empty text.
QString OORWord(uint8_t ACode);
// The method texts; an index outside the table gives an empty text.
QString DvOORDetectionText(uint8_t AMethod);
QString DvOORCorrectionText(uint8_t AMethod);
QString UvOORCorrectionText(uint8_t AMethod);

// Number of decimals of tilt and compass angles (per-type settings file,
// section Formats, key AD; start 0).
int32_t& AngleDecimals();

// The PC time of the connection to the recorder whose data is converted; 0
// when unknown. Measurements stamped at or after it can be left out
// (RemoveFutureTimestamps).
TDateTime& ConnectionTime();

// The nine head lines: the .OOR path, the time of conversion (Now(),
// "ddddd tt" with SystemFormatSettings), the DV detection method of the pass
// (S.Formula.DvOORDetectionMethod), the two correction methods, an empty line
// and the column heads.
void WriteOORReportHead(TPassState& S);

// ---- Line writers, called after the value's tests. ADvCode and AUvCode
// are the test results (0 inside, 1 below, 2 above); ACorrectedDvText is the
// corrected raw value the DV test left (TTestOOR::TcSt); ARaw the raw value
// shown in the DV line; AUnitValue the unit value that was tested (shown in
// the UV line with the quantity's decimals, no padding, the data file
// format's decimal separator); ACorrectedUnitValue the value after the UV
// correction, written by the quantity's formatter (FormatTemperature ...).

// "Temp". AUnitValue in degrees Celsius (the UV test's value, TTestOORE::Ori);
// the line shows it in Fahrenheit when that is the temperature unit.
// ACorrectedUnitValue in the output unit.
void WriteTemperatureOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                         double AUnitValue, uint16_t ARaw, double ACorrectedUnitValue);
// "Ti", the same rule with the inner-temperature unit.
void WriteInnerTempOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                       double AUnitValue, uint16_t ARaw, double ACorrectedUnitValue);
// "Press". ARaw: the raw value that was tested (the compensated pressure bin
// where the test ran on it). AUnitValue as tested (bar or depth).
void WritePressureOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                      double AUnitValue, int32_t ARaw, double ACorrectedUnitValue);
// "Conduc", conductivity decimals.
void WriteConductivityOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                          double AUnitValue, uint16_t ARaw, double ACorrectedUnitValue);
// "Salinty" (so spelled), salinity decimals. Salinity has no raw value: the
// DV code is ignored and no DV line is written.
void WriteSalinityOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                      double AUnitValue, double ACorrectedUnitValue);
// "Light", light decimals.
void WriteLightOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                   double AUnitValue, uint16_t ARaw, double ACorrectedUnitValue);
// AQuantity "Pitch", "Roll", "Compass-X" or "Compass-Y"; AngleDecimals; the
// corrected UV text comes formatted from the caller.
void WriteAngleOOR(TPassState& S, const QString& AQuantity, uint8_t ADvCode, uint8_t AUvCode,
                   const QString& ACorrectedDvText, double AUnitValue, uint16_t ARaw,
                   const QString& ACorrectedUnitText);

// The out-of-range lines of sample ASample (1 or 2) of a stationary
// temperature-depth-inner-temperature measurement (the nested T-D-Ti steps):
// temperature, inner temperature and pressure with that sample's codes,
// raw values and converted values.
void WriteTDTiSampleOOR(TConversionPass& APass, int ASample);

// After the last measurement: the separator line and the count blocks of
// the pass's recorder type and decoder kind (temperature unless kind 2;
// pressure for pressure types unless kind 3; conductivity for kinds 3 and 4;
// X- and Y-angle for types 9 to 11, without UV counts for type 10). Then
// S.OorDvTotal and S.OorUvTotal (DV and UV sums of temperature, pressure,
// conductivity and the three angles) and the summary counts
// OORCalibrationCount and OORUnitValueCount. The caller closes the file.
void WriteClosingOORCounts(TConversionPass& APass);

// The four count lines of a record ("\tDV-OORS detected :  " ...), each
// without its line break; shared with the conversion report.
std::array<QString, 4> OORCountLines(const TOOR& AOOR);

// Whether the current measurement is written: on a reconversion of a range
// (ConvertAllMeasurements off) only measurements ConvertFromMeasurement to
// ConvertToMeasurement (both included); with RemoveFutureTimestamps and a
// known ConnectionTime only measurements stamped before the connection. A
// stamp that is no valid date or time raises EConvertError. A measurement
// that passes is noted in the pass state (RecordRowPassed).
bool IsInConvertRange(TConversionPass& APass);
// The same for the measurement number AMeasNr of a conversion (AIsReconvert)
// whose clock stands at that measurement.
bool IsInConvertRange(bool AIsReconvert, int AMeasNr);

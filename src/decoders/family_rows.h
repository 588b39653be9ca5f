#pragma once
#include <QString>
#include <initializer_list>
#include <optional>

#include "conversion/conversion_pass.h"
#include "conversion/conversion_utils.h"
#include "foundation/date_time.h"

// Rows of the decoders of the CTD, stationary, two-axis and tilt families.
// A row goes to the data set of its kind when the recorder type has one;
// the raw and unit rows go to the .DAB and .DAT text files otherwise (the
// stationary recorders have no text files: their rows exist only in data
// sets). A cell without a value is written as the null text.

using TCellFormat = QString (*)(double);
struct TRowCell {
    std::optional<double> Value;
    TCellFormat Format = nullptr;  // text rows; null: a decimal integer
};

// A value written as a whole number (raw bins, counts).
TRowCell IntCell(double AValue);
// A value with the quantity's formatter.
TRowCell UnitCell(double AValue, TCellFormat AFormat);
// No value.
TRowCell NullCell();

// The row of AKind for the current measurement (MeasNr), stamped AWhen in
// the data set; a text row (DAB, DAT only) takes CurDateTimeText.
void AddFamilyRow(TConversionPass& APass, TDataKind AKind, TDateTime AWhen, std::initializer_list<TRowCell> ACells);
// The BPD row of a pressure: compensated bin and correction.
void AddPressureBinRow(TConversionPass& APass, TDateTime AWhen, const TTemperatureCorrectPressure& APressure);

// A raw pressure of the current measurement compensated from AMeasuredT (the
// reference of the measurement's temperature) to the pressure sensor's
// calibration temperature, into the pressure unit.
TTemperatureCorrectPressure CompensatedPressure(TConversionPass& APass, uint16_t ARaw, double AMeasuredT,
                                                bool ATempOutside);

// Ends a measurement's rows: LastRowMeasNr and LastRowCount.
void FinishRow(TPassState& S);

// A record cut short, or a value the record cannot take: noted for the
// pass, which names the measurement not converted; then the pass ends and
// the measurements before stay.
bool StopAtDamagedRecord(TConversionPass& APass, const QString& AWhat);

// The speed of sound as the data files write it (its unit's decimals).
QString FormatSoundVelocity(double AValue);
// An angle, a heading, a load: the decimals of their unit settings.
QString FormatAngle(double AValue);
QString FormatLoad(double AValue);

#pragma once
#include <QString>
#include <QStringList>

// The calibration report of a recorder: <RecorderFileBase>.RCI lists the
// identity, every calibration constant set, the calibration ranges with
// their average resolution and some sensor facts; <RecorderFileBase>.CAT
// holds a selection of the same constants as bare numbers, one a line, in an
// order fixed per writer (the satellite pop-up tag's stays empty).
//
// The constant sets, ranges and identity texts are taken as already loaded
// (the type's constant loader or ValidateRidCalibration ran). Each writer
// returns true when both files were written; a failure leaves the files as
// they were and is not shown (the caller reports the step): "<file>: <reason>"
// of each file not written is added to AFailures when given.

// Stationary recorders with a Pt1000 sensor and a Paine pressure sensor
// (type 26, and type 1 from firmware 2).
bool WritePt1000CalibrationReport(QStringList* AFailures = nullptr);
// The load-cell recorder (type 31).
bool WriteLoadCellCalibrationReport(QStringList* AFailures = nullptr);
// Every other type, the satellite pop-up tag included.
bool WriteCalibrationReport(QStringList* AFailures = nullptr);

// The writer of the current recorder, chosen in the fixed order: type 26 or
// type 1 from firmware 2, then type 31, else the general writer.
bool WriteRecorderCalibrationReport(QStringList* AFailures = nullptr);

// Number texts of the reports.
// The general text: 15 significant digits, trailing zeros dropped, fixed
// notation from 0.0001 up to (not including) 1E15 and for 0, otherwise
// scientific ("1.5E-5", "1E20"); the decimal separator of the PC's format
// settings.
QString CalibrationValueText(double AValue);
// Ten characters: sign or blank, one digit, the point, one digit, "E", the
// exponent's sign and four digits (" 7.2E+0003"); "  Nan", " +Inf", " -Inf".
QString ShortScientificText(double AValue);

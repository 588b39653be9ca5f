#pragma once
#include <QString>
#include <QStringList>

// The steps opening a recorder or a measurement from its files takes once
// its register image is read, besides the window's: what the program knows
// of the recorder (calibration constants, firmware, estimate, reports) and
// of the measurement (sequence settings, counts, reference values, its
// reconversion counter). They work on the global images and write only the
// files they name.

// AMessage shows a box (caption, text) about the calibration constants.
using TOpenStepMessage = void (*)(const QString& ACaption, const QString& AText);

// The RID image just read and checked: a recorder with the placeholder
// serial 1000 is patched and its RID file (AFileName) written back; the MID
// image starts as a copy of it and the sequence settings are taken from it;
// the reconversion definitions, the measurement time totals and the
// out-of-range limits start from their defaults; the acoustic heart tag's
// transmitter settings are taken from it. False, with AError, when
// the patched image could not be written.
bool AdoptRidImage(const QString& AFileName, QString* AError = nullptr);

// The rest of opening a recorder: reference values cleared, calibration
// constants loaded (or checked), the record version from register 9, the
// memory and battery estimate, the calibration report (.RCI) and, when the
// recorder's clock file reads, the clock report. ADataPath and ARecorderName
// place the reports. True when the .RCI was written.
bool AdoptRecorderFiles(const QString& ADataPath, const QString& ARecorderName, TOpenStepMessage AMessage);

// The MID image just read for sequence ASequence (AFileName): identity,
// memory counts, start time and intervals (with messages), the
// reconversion start, the serial-1000 patch written back, the sequence
// settings; then, unless its power-down counter (register 57) is set, the
// reference values from the measurement's RAM file (.MRD); last the
// sequence's reconversion counter.
void AdoptMidImage(const QString& AFileName, int ASequence);

// The reports shown once a measurement is open: its .MIT and, for the GPS
// recorder, its GPS codes (.GPS) and positions (.POS).
QStringList MeasurementOpenedReports(const QString& AFileName);

// After a measurement was opened: the previous connection time is cleared
// when the sequence's clock file does not read; the image reference value
// is chosen for firmware before the start-time registers; in production
// mode the missing register listings (.MET, .MRT, .MDR) are written.
void AfterMeasurementFilesOpened(const QString& AFileName, bool AFromOpenMeasurement);

#pragma once
#include <QString>

#include "conversion/conversion_report.h"
#include "foundation/logger_type.h"

// What the program adds to the engine's services at start-up: the facts the
// conversion report prints from the user's settings, and the main window's
// steps of a retrieval (the axis statistics after the conversion, the
// reconversion start after the state was written back), and what the
// data-file templates are chosen by.

// The report facts from the settings in force: reconversion counter,
// pressure, salinity and orientation definitions, calibration ranges of the
// compass channels, and the GPS converter's counters.
TConversionReportFacts ProgramConversionReportFacts();

// After a retrieval's conversion, for the two-axis, tilt and compass types
// (9, 10, 11, 14 to 17): the raw extremes of channels 3 to 8 become the axis
// statistics X, Y, Z, U, V, W of the recorder's settings file. A channel
// without values keeps the earlier figures. False with AError when the file
// could not be written; true for the other types.
bool KeepRetrievalAxisStatistics(TLoggerType AType, QString* AError = nullptr);

// The stationary compass recorder's online measurement runs in the tilt
// (pitch and roll) mode: its data files take the tilt template. The online
// launch sets and clears it.
bool& CompassPitchRollOn();

// Installs the above (called once by the application start-up, after the
// engine's retrieval services).
void InstallProgramServices();

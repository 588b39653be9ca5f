#pragma once
#include <QString>
#include <QStringList>

// The measurement information report (.MIT): written beside the raw dump
// after every download, so that the user finds with the data what recorder
// and firmware produced it, how the transfer went, what the recorder's
// status and mode registers said, and the memory and battery figures of the
// sequence. Sources: CurrentLogger, MIDImage (RIDImage for the power-down
// positions), the retrieval's counters and the last download's packet
// statistics, BatteryCalcResult and the connection facts.

// The report's lines (without line breaks) for the file AFileName.
QStringList MeasurementReportLines(const QString& AFileName);

// Writes the report to AFileName (created or replaced, atomically); true
// when it was written. Else the earlier file stays, and "<file>: <reason>"
// is added to AFailures when given.
bool WriteMITFile(const QString& AFileName, QStringList* AFailures = nullptr);

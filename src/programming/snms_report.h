#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "foundation/logger_type.h"

// Every programming run leaves a trace: a failed run its error report
// (<sequence base>.MDT, copied to <recorder base>.RDT), and every ending a
// line in the type's programming LOG in the program folder's "log" folder.

// Data path + sequence number + recorder name: the sequence's files.
QString& SnmsBaseName();
// Data path + recorder name: the recorder's files.
QString& RecorderBaseName();

// The lines of the error report for ACode (the report's own frame
// included, without line ends); ANow is the attempted moment.
QStringList SnmsErrorReportLines(uint8_t ACode, double ANow);
// Writes the report (replacing an earlier one; when that cannot be deleted
// nothing is written), appends the LOG line and copies the report to the
// recorder's .RDT. False when the report could not be written.
bool WriteSnmsErrorReport(uint8_t ACode);
// Set when WriteSnmsErrorReport wrote the report; the run clears it when
// it begins, so the main window shows the report only of a run that
// wrote one.
bool& SnmsErrorReportWritten();

// Said when a start ends without an accepted start, whatever stopped it.
QString RecorderNotStartedText();
// The event-log line of a start of CurrentLogger that failed.
void LogRecorderStartFailure();

// The code of a start the program's end cut (the close or a signal during
// the synchronised start's wait): no start time was refused, and the
// report and the LOG say what happened.
constexpr uint8_t SnmsCutByProgramEnd = 26;
// What the progress, the report and the LOG say of it.
QString SnmsCutByProgramEndText();

// Result column of the LOG for ACode.
QString SnmsLogResultText(uint8_t ACode);
// One LOG line: tab, name (8, right), 5 blanks, sequence (4, right), 2
// blanks, "ddddd tt" (19, right), 3 blanks, result text.
QString SnmsLogLine(const QString& ARecorderName, uint16_t ASequence, const QString& ADateTime, uint8_t ACode);
// The LOG file's stem for a recorder type (all recorders of a type share one).
QString SnmsLogStem(TLoggerType AType);
// Program folder + "/log/" + stem + ".LOG".
QString SnmsLogFileName(TLoggerType AType);
// Appends the LOG line of ACode for CurrentLogger (creating the file with
// its header, or moving one left in the program folder into the log
// folder). False when it could not be written: that is told (naming the
// file and the system's reason) in the event log and on standard error,
// and given as AFailure; the run goes on.
bool AppendSnmsLogLine(uint8_t ACode, QString* AFailure = nullptr);

// The bytes of ParameterImage at addresses 1..GetMaxIndSize, nothing else,
// written whole; false with AReason (the system's) when they cannot be.
bool WriteImageFile(const QString& AFileName, QString* AReason = nullptr);

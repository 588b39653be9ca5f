#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/date_time.h"

#include "conversion/conversion_pass.h"
#include "foundation/out_of_range.h"

class IConversionReporter;

// File > Reconvert Data: the stored dump of the current measurement
// converted again with the definitions as they are now, then the derived
// files (.TSD, .ROC), the spike removal, the conversion report and a
// numbered copy of the file group in the sequence's conversion folder.
// Nothing here needs a window: the program binds the seams to its progress
// window and views, the headless tool and the tests to plain calls.

// The out-of-range records of one reconversion.
struct TReconversionOOR {
    TOOR Temp, Press, Ti, Cond, Light;
    TOORArray Angle;
};

// How the conversion ran.
struct TReconversionRun {
    bool Ok = false;
    bool Cancelled = false;
    QString Error;  // an error the conversion raised
};

struct TReconversionSeams {
    // Runs the conversion; the program runs it on its thread behind the
    // progress window. Unset: Convert on the calling thread. The
    // conversion's messages and errors go to AMessages, which holds them
    // until the whole run stood (a refusal tells them in its one box).
    std::function<TReconversionRun(const TConvertParameters&, TReconversionOOR&, IConversionReporter& AMessages)>
        RunConversion;
    // An information box (caption, text); unset: ThreadSafeMessageBox.
    std::function<void(const QString&, const QString&)> Information;
    // The "Please Wait !" window's text while a file is made (empty: close).
    std::function<void(const QString&)> Wait;
    // The modeless "Please wait" window while the files are made (true
    // shows it, false closes it).
    std::function<void(bool)> CreatingFiles;
    // Shows a text file (the .CIT report, the .MIT of a previous dump).
    std::function<void(const QString&)> ShowText;
    // Opens a data view of a file: kind 1 .DAT, 2 .TSD, 3 .ROC.
    std::function<void(const QString&, int)> ViewData;
};

struct TReconversionRequest {
    QString DataFileName;      // the measurement (any extension; .MID as the main window keeps it)
    QString RecorderFileName;  // the recorder's file (its .RBD is the second place for the backup)
    QString RBDFileName;
    QString DataPath;          // data folder of the recorder
    QString TestFile;          // another dump to convert (Previous); empty: the measurement's
    // Previous: the earlier dump's .MIT, copied over the measurement's .MIT
    // as a file of the run (a refused or failed run puts the .MIT back) and
    // shown once the run stood. Empty: the .MIT is left alone.
    QString PreviousReport;
    bool SuppressMessages = false;
};

// The run stands whole or not at all: a refusal or a failure at any step
// leaves every file as it was before (the measurement's files, the numbered
// copies and the counter in the recorder's settings file). A run refused or
// undone is told once: Error holds the whole account (the conversion's own
// words included, none of them shown before), the caller shows it, and it
// is in the event log.
struct TReconversionResult {
    bool Ok = false;
    bool Cancelled = false;
    // Why it stopped (conversion, a step after it, the copy).
    QString Error;
    // The step after the conversion that failed (axis statistics, convert
    // section, TSD and ROC files, spike correction, conversion report,
    // numbered copy, reconversion counter), naming the step and its file.
    // The run was undone (not Ok); Error says so.
    QStringList StepErrors;
    bool FileGroupCopied = false;
    QString FileGroupTarget;   // the numbered copy's .DAT (when copied)
    QString ReportFile;        // the .CIT shown; empty when this run's report could not be written
    QStringList Copied;
    // The recorder's settings file (axis statistics, counter) could not be
    // written after the run stood; the results stand. Empty when it was.
    QString SettingsError;
    // The numbered copy made after the run stood (its folder is not a
    // numbered folder beside the measurement) failed, naming it; the
    // results stand and the counter keeps its number. Empty when it was made.
    QString CopyError;
};

// One failed step as the user reads it: "<step>: <error>", with the file
// added when the error does not name it.
QString ReconversionStepError(const QString& AStep, const QString& AFile, const QString& AError);
// The box text of a reconversion undone for a failed step. APartial: the
// put-back of a run that did not end, just before, could not bring every
// earlier result back (the earlier results are then not said to be kept;
// EarlierResultsFate).
// AUndone: the reconversion's run, undone (where its undo left the earlier
// results).
QString ReconversionStepErrorsText(const QStringList& AStepErrors, bool APartial = false,
                                   const TResultRun* AUndone = nullptr);
// The box text of a reconversion whose conversion refused or failed, with
// what the conversion said (APartial and AUndone as above).
QString ReconversionRefusalText(const QStringList& AReasons, bool APartial = false,
                                const TResultRun* AUndone = nullptr);

// The conversion parameters of a reconversion: the reconversion switch, the
// test file and the offset and estimation switches as the definitions have
// them ("on", not the at-retrieval companions).
TConvertParameters ReconversionParameters(const QString& ADataFileName, const QString& ATestFile);

// The whole command (the main window's _FileReconvertDataExecute).
TReconversionResult FileReconvertDataExecute(const TReconversionRequest& ARequest, TReconversionSeams& ASeams);

// The decoder of the satellite tag's convert section: the section's bytes
// into the measurement's .COT files (AFilePath: the measurement), rows from
// AStartTime. The satellite subsystem sets it; unset, the section is left
// as it is. Its files are written through the current TResultRun, so a
// reconversion that fails later puts them back. ResetGlobals("app") clears it.
using TConvertCotSection = std::function<void(const QString& AFilePath, TDateTime AStartTime, const QByteArray& ABuffer)>;
TConvertCotSection& ConvertCOTHook();

// The satellite tag's convert section, when its dump is kept beside the
// measurement (the measurement with ".COT.DAD"): read as one byte value a
// line and decoded with ConvertCOTHook from the sequence start
// (StartTimeFields). True when there is nothing to do; false, with AError
// naming the file, when the dump cannot be read.
bool ConvertCotSection(const QString& ADataFileName, QString* AError = nullptr);

// Removes single spikes from the .DAT (when any channel has the correction
// on) and rewrites the compass-point series from the heading. False, with
// AError, when the file cannot be read or written (it then stays as it was).
bool ApplySpikeCorrectionAndCompassPoints(const QString& ADatFile, QString* AError = nullptr);

// The type settings' TSD and ROC options as the derived files read them,
// and back (after their dialogs).
void ApplyTsdRocOptions();
void StoreTsdRocOptions();

// ---- Previous

// The dumps of earlier retrievals of the measurement in its data folder:
// "<n>#" + the measurement's name with ".DAD", in ascending order of n.
QStringList PreviousDumps(const QString& ADataFileName);

// The .MIT report of a previous dump (beside it, its own name).
QString PreviousDumpReport(const QString& ADumpFile);

// The start of the sequence for a reconversion, from the measurement image
// just read (MIDImage of CurrentLogger's type and version).
void StoreReconversionStartFromMid();

// After a connect: the whole dump, started as the measurement image says.
void ResetReconversionToMeasurement();

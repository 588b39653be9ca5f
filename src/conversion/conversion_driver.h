#pragma once
#include <QString>

#include "conversion/conversion_pass.h"

class IConversionReporter;
class TCurrentLogger;

// The conversion entry: turns the retrieved dump of the current recorder
// (CurrentLogger) into its data files and data sets in one conversion pass.
// Called after a retrieval (AIsReconvert false) and by the reconversion
// (AIsReconvert true). The record decoders must be installed
// (InstallRecordDecoders) before.
//
// Every result file is written under a temporary name and put in place
// only when the pass succeeded, all of them through one run (TResultRun):
// a conversion that is refused, fails or raises leaves the previous results
// as they were, and one the program did not finish is put back by the next
// conversion into the folder; inside a reconversion (AParameters.Run) they
// stand or fall with it. A conversion of its own while another runs is
// refused (reported) before it touches anything. Images of
// two recorders and damaged calibration constants are refused before a
// file is made. The raw dump is only read.
//
// Result: true when the pass completed its frame loop; false when it stopped
// in its set-up (its message was reported). File and dump errors raise
// (EFileError and its kin) after the outputs were cleaned up. The
// out-of-range records hold this conversion's counts afterwards, also after
// a failure; the pass state (PassState) is this conversion's from its start,
// so a failed conversion never shows an earlier one's counts.
bool Convert(const TConvertParameters& AParameters, const TConvertOOR& AOOR,
             IConversionReporter* AReporter = nullptr);

// The same with the parameters one by one. Without a reporter, progress
// goes to the reconversion progress form (AShowWorkingForm) or to the wait
// window, messages to message boxes.
bool Convert(const QString& APath, bool AIsReconvert, TOOR& OOR_Temp, TOOR& OOR_Press, TOOR& OOR_Ti,
             TOOR& OOR_Cond, TOOR& OOR_Light, TOORArray& OOR_Angle, bool AOffsetAdjustTemp,
             bool AOffsetAdjustPress, bool AOffsetAdjustTi, bool AOffsetAdjustLight, bool AOffsetAdjustLoadCell,
             bool AOffsetAdjustCond, bool ALinearCorrectionT, bool ALinearCorrectionTi, const QString& ATestFile,
             bool AShowWorkingForm, IConversionReporter* AReporter = nullptr);

// The measurement's image (MIDImage) and the recorder's (RIDImage) must be
// of one recorder: its type code, serial number and length, whatever the
// calibration source; on a first conversion (AIsReconvert false) the
// interval rows the frame layout is taken from (a reconversion takes them
// from the measurement's image), and the activity bytes when the recorder's
// image is the calibration source. Empty when they agree or no recorder
// image is loaded; else the error, naming both files.
QString RecorderImagePairFault(bool AIsReconvert);

// The last whole measurement of the dump ADumpPath, by a pass of the
// current recorder over the whole dump in the layout the image gives (its
// files are dropped, nothing is told, the settings and what the last
// conversion left for its reports stay as they were); the pass keeps it
// for the dump (KeepDumpLastMeasurement). 0 when the dump cannot be
// converted by this pass (the GPS recorder's from firmware 10 neither).
int CountDumpMeasurements(const QString& ADumpPath);

// Rows a stationary recorder's data set holds before the pass flushes it.
constexpr int ConversionChunkLimit = 10000;

// One data set for each data kind the recorder type's section of the
// recorder-files set-up lists (the sub-type's section while it is active),
// prepared from its template with the file path APath with the kind's
// extension; a kind without a template stays null. AFreeOld frees the sets
// held first.
void CreateDataSets(const TCurrentLogger& ALogger, const QString& APath, TDataSets& ADataSets, bool AFreeOld);

// Where a data set is written while its conversion runs.
QString DataSetTemporaryPath(const QString& ATargetPath);

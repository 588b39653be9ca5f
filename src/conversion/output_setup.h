#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "conversion/conversion_pass.h"

class TConversionTextFile;

// The output files of a conversion pass: the check of the dump, the text
// outputs every recorder type gets (.DAB, .DAT, .DAC, .OOR, and .HAT and
// .RQI for the heart-rate types), the per-type extra files (.BTD, .BCD and
// the magnetic files) with the heads of .BTD, .BCD and .RQI.
//
// Every output is written under a temporary name beside its target and put
// in place only when the conversion succeeds (TConversionTextFile), so the
// earlier results stay as they are until the new ones are complete. Before
// the first temporary file is made, every target the conversion will write
// is checked: the set-up's files, the type's extra files and the files of
// the data sets. A target that cannot be replaced (a folder in its way, a
// file that may not be written, a folder without write access, the dump
// itself) ends the set-up with the "is in use" message and nothing made.

// The main window's current data file. The .HAT and .RQI files take their
// names from it (the main window keeps it current); empty (no main window:
// the command-line tool, tests) means the conversion's own data file.
QString& MainFormDataFileName();

// AFileName with its extension replaced by AExtension (given without dot).
QString OutputFileName(const QString& AFileName, const QString& AExtension);

// One text output of the pass and the path it is put at.
struct TOutputTarget {
    TConversionTextFile* File = nullptr;
    QString Path;
};

// The text outputs SetupDataFiles makes for the pass's recorder type, in the
// order it makes them.
std::vector<TOutputTarget> SetupFileTargets(TConversionPass& APass, const QString& AFileName);
// The extra files the pass makes for its type after the headers. The
// magnetic .BMD and .BAD files depend on options the pass reads; they are
// listed whenever the type may write them, so their targets are checked too.
std::vector<TOutputTarget> ExtraFileTargets(TConversionPass& APass, const QString& AFileName);
// The files the conversion's data sets are saved to (the kind's extension).
QStringList DataSetTargets(const TDataSets& ADataSets, const QString& AFileName);

// True when a new file can be put at ATarget: nothing is in the way (a
// folder), an existing file may be written, and the folder exists and may
// be written (the temporary file is made there).
bool OutputTargetReplaceable(const QString& ATarget);

// Opens the dump ADadName and makes the output files of AFileName. False,
// after the message, when the dump is missing, cannot be opened or holds no
// value, or when a target cannot be replaced; nothing is left open or made
// then. The .DAC file starts with the separator of memory page 1, the .RQI
// file with its head.
bool SetupDataFiles(TConversionPass& APass, const QString& AFileName, const QString& ADadName);

// The extra files: made under their temporary names (the heads of .BTD and
// .BCD written). False, after the message, when the file cannot be made;
// everything the set-up opened is then closed and dropped.
bool CreateMnrFile(TConversionPass& APass, const QString& AFileName);
bool CreateMhnFile(TConversionPass& APass, const QString& AFileName);
bool CreateMagFile(TConversionPass& APass, const QString& AFileName);
bool CreateBmdFile(TConversionPass& APass, const QString& AFileName);
bool CreateBadFile(TConversionPass& APass, const QString& AFileName);
bool CreateBtdFile(TConversionPass& APass, const QString& AFileName);
bool CreateBcdFile(TConversionPass& APass, const QString& AFileName);

// The head lines of the .BTD and .BCD files (each written with a line
// break): created now, recorder, the data file format, the two channels and
// the trend type.
QStringList BtdHeadLines(const TCurrentLogger& ALogger);
QStringList BcdHeadLines(const TCurrentLogger& ALogger);

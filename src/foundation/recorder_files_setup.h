#pragma once
#include <QString>

#include "foundation/ini_store.h"
#include "foundation/logger_type.h"

// The built-in recorder-files set-up: an INI text compiled into the program
// (resource "RecorderFilesSetup") and held in an in-memory INI store.
//
//  - "[File Types]": one key per converted data-file kind, the extension
//    without dot; the value is the kind's trend type number (the chart kind
//    of the chart and table window), as FileExtToTrendTypeNr gives it.
//  - One section per recorder type, named by the type's catalogue Name, and
//    one per sub-type variant (SubTypeSectionNames), used while the sub-type
//    is active. Its keys are the extensions of the result files the type
//    produces besides the fixed ones; the value of each key is the chart
//    template of that file kind: "##" meta lines, each ended by a backslash,
//    with the unit placeholders of the data sets. The conversion creates one
//    data set per data kind (BPD, VOH, DAT, DAB, UPD, CBT, TNR, ACC, ACT, DAX)
//    that the section lists; the online windows take their "ONB" and "ONL"
//    templates from it.
//
// The store is read-only after it is built: any thread may read it.

// Section and key of the file-kind list.
inline constexpr const char* FileTypesSection = "File Types";

// The store, built from the resource on first use. When the resource cannot
// be read or parsed the store stays empty; nothing is reported.
const TIniStore& RecorderFilesSetup();

// The start-up's load: builds the store now. True when it holds sections.
bool LoadRecorderFilesSetup();

// The built-in text as compiled in (empty when the resource is missing).
QString RecorderFilesSetupText();

// Section of a recorder type: the sub-type's section name while a sub-type
// is active and the type has one, else the catalogue Name.
QString RecorderFilesSection(TLoggerType AType, bool ASubTypeActive);

// Data-file kinds. FileExtToTrendTypeNr takes an upper-case extension with
// its dot (".DAT"); an unknown one gives 1. TrendTypeNrToFileExt gives the
// extension without dot; an unknown number gives "DAT", 57 and 60 "CBT".
int FileExtToTrendTypeNr(const QString& AExt);
QString TrendTypeNrToFileExt(int ATrendTypeNr);

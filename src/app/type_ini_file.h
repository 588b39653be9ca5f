#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/logger_type.h"

// What became of an earlier settings file (foundation/part_file_write.h).
enum class TEarlierSettingsFile;

// The per-type settings file: one INI file per recorder type in the program
// folder, holding what belongs to a recorder family rather than one
// recorder (conversion options, link timings, data-path choices, what to
// show after a retrieval, units and number formats of the data files,
// derived-file options, the last sequence definition, recent lists).
//
// The main form reads it whenever the recorder type is set and writes it
// after a setting changed and when the program closes.

// Base name of each type's file; types 34 and 43 share one.
extern const std::array<const char*, LoggerTypeCount> TypeFileStems;

// Program folder + "/" + stem + ".ini".
QString TypeIniFilePath(const QString& AProgramFolder, TLoggerType AType);

// GPS settings of the GPS recorder's sequence (type 6).
struct TGpsSequenceSettings {
    int Igps = 0;  // GPS interval setting
    int Good = 0;
    int AG = 0;
    int DoSI = 0;
    bool Prim = false;
    int CorH = 0;
    int CorM = 0;
    int CorN0 = 0;
    int CorN1 = 0;
    // The GPS single interval.
    int SiH = 0;
    int SiM = 0;
    int SiS = 1;
    int SiN = 60;
    // The same per interval row (row r is element r - 1).
    std::array<bool, 7> RowPrim{true, true, true, true, true, true, true};
    std::array<int, 7> RowSIDef{};
    std::array<int, 7> RowAG{};
    std::array<int, 7> RowCorH{};
    std::array<int, 7> RowCorM{};
    std::array<int, 7> RowCorN0{};
    std::array<int, 7> RowCorN1{};
    // The further GPS sequence value a new definition starts with.
    int SequenceValue = 10;
    bool operator==(const TGpsSequenceSettings&) const = default;
};

// The rest of a new sequence's definition that only the per-type file and
// the sequence dialogs share.
struct TNewSequenceExtras {
    uint16_t SingleG = 0;
    bool SinglePrimary = false;
    uint16_t SingleCount = 65520;
    // Primary flag of each of the seven interval rows.
    std::array<bool, 7> RowPrimary{};
    bool operator==(const TNewSequenceExtras&) const = default;
};

// The per-type options that have no other owner. Start values are the
// file's defaults.
struct TTypeIniOptions {
    bool Batt100 = false;        // Nms: full battery in the estimate of a selected recorder
    bool Simple = false;         // Nms: short presentation in the NMS and RDT files
    bool UserSubDir = true;      // a sub-folder per recorder below the user folder
    bool AfterDR = false;        // kept, not used
    bool AfterDRView = true;     // chart and table window after a retrieval
    bool AfterReconViewDAT = true;
    bool AfterReconViewTSD = false;
    bool AfterReconViewROC = false;
    bool AfterSSView = true;     // chart and table window when a measurement is selected
    bool TsdMake = false;        // time-synchronous file
    bool TsdIES = false;
    int TsdIS = 0;
    bool RocMake = false;        // rate-of-change file
    bool RocM = true;
    int RocUnit = 1;
    int RocTU = 0;
    int RocRateFactor = 1000;    // 1000 with m, else 1
    int PuLimit = 60;            // pasteurisation limit (application type 2)
    QString PuLimitText = QStringLiteral("60");
    TGpsSequenceSettings Gps;
    TNewSequenceExtras Sequence;
    bool operator==(const TTypeIniOptions&) const = default;
};
TTypeIniOptions& TypeIniOptions();

// What to do after connecting: 0 retrieve at once, 1 never, 2 ask.
int& AutoDataRetrieve();
// The data views use the conversion-folder copy of a retrieval.
bool& ReconvCopy();
// Measured programming delay in milliseconds (0: none measured since the
// program started), and the delay a new sequence uses, in seconds.
int& NmsMeasDD();
uint8_t& NmsDelay();

// The programming delay for a measured value: 0 gives the type's DT;
// 1000..50000 gives AMeasDD div 1000; other values give 5 for a type-0
// recorder of the old identity, 1 for a type-0 recorder above version 12,
// else the type's DT. CurrentLogger's type and version.
uint8_t NmsDelayFromMeasDD(int AMeasDD);

// Reads MainFormState().TypeIniFileName into the globals. A missing file or
// key gives the defaults; the new-sequence settings are reset (the stored
// sequence definition is not read back); the recent lists are refilled; the
// data-file format is derived. The file is never written. False, with
// AError naming the file, when it exists but cannot be read; the defaults
// then apply.
bool ReadTypeIniFile(QString* AError = nullptr);

// Writes the globals into MainFormState().TypeIniFileName, keeping keys of
// other writers. The file is written only when its content changes, and
// atomically. False, with AError naming the file and AEarlier what became of
// the earlier file, when the file cannot be read or written (the file on
// disk is then left as it was).
bool WriteTypeIniFile(QString* AError = nullptr, TEarlierSettingsFile* AEarlier = nullptr);

#pragma once
#include <QString>
#include <array>
#include <cstdint>

#include "foundation/logger_type.h"

// Heart-rate recorders sample the ECG through a filter chosen for a target
// sampling frequency: eleven built-in filters, and a twelfth slot the user
// fills by importing a filter file (.FLT). A correction filter for the
// recorder's firmware can also be loaded from the "Filters" folder (.HRF).

// One filter row as programmed into the recorder: bytes 1-2 the actual
// sampling frequency in Hz (low byte first), bytes 3..29 the filter bytes.
// Byte k is element k - 1.
constexpr int HeartFilterRowSize = 29;
using THeartFilterRow = std::array<uint8_t, HeartFilterRowSize>;

// Rows 1..12 of one table (row r is element r - 1); row 12 is the import slot.
constexpr int HeartFilterRowCount = 12;
constexpr int HeartFilterImportRow = 12;
using THeartFilterTable = std::array<THeartFilterRow, HeartFilterRowCount>;

// The three tables (table t is element t - 1), chosen by firmware and type
// (GetHeartFilterFrequency). Mutable: an import replaces row 12 of each.
constexpr int HeartFilterTableCount = 3;
std::array<THeartFilterTable, HeartFilterTableCount>& HeartFilterTables();

// Table 4 is the own table of the oldest heart firmware (type 19 up to
// firmware 10, type 25 up to firmware 2): rows 1..10, no import slot.
constexpr int HeartFilterOldTable = 4;
constexpr int HeartFilterOldRowCount = 10;
// Rows of table ATable (1..4); 0 for any other table.
int HeartFilterTableRows(int ATable);
// Row ARow of table ATable (1..4); nullptr when there is no such row.
const THeartFilterRow* HeartFilterRowBytes(int ATable, int ARow);
// Actual frequency of row ARow of table ATable as built in; 0 for no row.
uint16_t BuiltInHeartFilterFrequency(int ATable, int ARow);

// True when the 27 filter bytes of a row are known to the program. Only
// table 1 row 1 is built in; the other rows hold just their actual
// frequency until the heart filter table file supplies them
// (LoadHeartFilterTableFile), and a row 12 becomes known once a filter file
// was applied. Programming must not send a row that is not known.
bool HeartFilterRowKnown(int ATable, int ARow);

// The heart filter table file: the filter bytes of the built-in rows, which
// are firmware data the program is not built with. A text file, one row per
// line: table, row, actual frequency (Hz) and the 27 filter bytes, 30
// whole numbers separated by commas (blanks allowed). Empty lines and lines
// beginning with "#" or ";" are skipped. A row is taken only when its table
// and row exist (row 12 is the import slot, never given here), its
// frequency is the built-in actual frequency of that row, every byte is
// 0..255 and the row was not given before; a built-in row may be repeated
// only with its own bytes.
QString HeartFilterTableFileName();  // "HeartFilterTables.txt" in HeartFilterFolder()

struct THeartFilterTableLoad {
    bool FileFound = false;
    int RowsLoaded = 0;
    // One text per refused line (or one for a file that cannot be read),
    // naming the file and the line.
    QStringList Refused;
};
// Reads AFileName row by row: the good rows become known, the bad ones are
// refused; a missing file loads nothing and refuses nothing.
THeartFilterTableLoad LoadHeartFilterTableFile(const QString& AFileName);
// The table file of the program folder (HeartFilterTableFileName); called at
// start-up, where the refusals go to the event log and the user.
THeartFilterTableLoad LoadInstalledHeartFilterTable();

// Target frequency of rows 1..12 (element r - 1).
extern const std::array<uint16_t, HeartFilterRowCount> HeartFilterTargets;
// Target frequency of row ARow (1..12); 0 for any other row.
uint16_t HeartFilterTarget(int ARow);

// Names of the rows: entries 0..11 are rows 1..12 for firmware below the
// type's BigHrBufferMinVersion, entries 12..23 rows 1..12 from that version on.
extern const std::array<const char*, 2 * HeartFilterRowCount> HeartFilterNames;
// Name of row ARow (1..12) in the set for the big heart-rate buffer or not;
// empty for any other row.
QString HeartFilterName(int ARow, bool ABigHrBuffer);

// The selected row 1..12 (initially 10).
uint8_t& HeartFilterIndex();

// A filter read from a filter file.
struct TImportHeartFilter {
    QString FileName;
    QString FilterType;
    uint8_t Version = 0;
    QString ID;
    uint16_t TargetFrequency = 0;
    QString Title;
    uint16_t ActFreq = 0;
    // Filter[1..31] (element k - 1); bytes 1..29 form a THeartFilterRow.
    std::array<uint8_t, 31> Filter{};
    bool operator==(const TImportHeartFilter&) const = default;
};

// The filter of the import slot, the correction filter, and whether the
// sequence dialog loaded a correction filter for the new sequence.
TImportHeartFilter& ImportedHeartFilter();
TImportHeartFilter& CorrectionHeartFilter();
bool& CorrectionFilterLoaded();

// Number that begins a correction filter file name, per type; 0 for the
// types without a heart-rate channel.
extern const TPerTypeBytes HrfTypeCode;

// 800 / AFrequency; 800 when AFrequency is 0.
double HeartFrequencyFactor(uint16_t AFrequency);

// Actual frequency of row AFilter (1..12) of the table that serves
// CurrentLogger: table 1 below the type's BurstActMinVersion, else table 3
// for types 38 and 41, else table 2. 0 for a row outside 1..12.
uint16_t GetHeartFilterFrequency(uint8_t AFilter);

// Reads a filter file: lines "Version=", "ID=", "TargetFrequency=",
// "Title=" and the number lists "Frequency=", "Delay=", "Period=",
// "Filters=", which together must give exactly 31 integers (each kept as its
// low 8 bits in Filter[1..31]). Fields the file does not name keep their
// values. On success ActFreq is Filter[1..2]. False, with the reason in
// *AError, when the file cannot be read, a number is not an integer, or the
// lists do not give exactly 31 numbers; the numbers read so far then stay.
bool ReadHeartFilterFile(const QString& AFileName, TImportHeartFilter& AFilter,
                         QString* AError = nullptr);

// Copies Filter[1..29] of ImportedHeartFilter into row 12 of all tables.
void ApplyImportedHeartFilter();

// The import slot's filter before any import ("Corvane_Quelp_V18_800Hz.FLT",
// row 12 of table 1). Called once at start-up.
void SetDefaultImportHeartFilter();

// The work of the import after the user picked AFileName: only a ".FLT"
// file (any case) is taken; FileName and FilterType are replaced, the file
// is read and, when good, applied. False, with the reason in *AError, for
// any other outcome; the previous filter then stays in use.
bool ImportHeartFilterFile(const QString& AFileName, QString* AError = nullptr);

// Name of the correction filter file of CurrentLogger for firmware AVersion
// and the target of HeartFilterIndex, e.g. "72_30_700.HRF".
QString CorrectionFilterFileName(uint8_t AVersion);
// The same for the target of row ARow (1..12).
QString CorrectionFilterFileName(uint8_t AVersion, int ARow);

// Folder of the filter files: "Filters" in the program folder.
QString HeartFilterFolder();

// Looks for a correction filter from the recorder's firmware version down to
// version 1 and reads the first good one into CorrectionHeartFilter.
// A missing or malformed file moves on to the next lower version.
bool LoadCorrectionHeartFilter();
// The same search for the target of row ARow, into AFilter: whether a
// correction filter serves that row of CurrentLogger. Touches no global.
bool FindCorrectionHeartFilter(int ARow, TImportHeartFilter& AFilter);

// The row a new sequence of CurrentLogger uses: HeartFilterIndex := ARow,
// and CorrectionFilterLoaded := the correction filter of that row was
// loaded (heart-rate recorders, rows other than the import slot 12). The
// heart sequence dialogs call it when they store the sequence, and the
// new-sequence run again from the stored sequence, so that whatever
// defined the sequence, the row it names is the one programmed and printed.
void SelectHeartFilterRow(int ARow);

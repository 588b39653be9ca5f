/*
 * Holds the heart filter tables and the filters read from files, and decides which row and which
 * correction filter a recorder gets. The tables start with the built-in frequencies; the table
 * file then supplies filter bytes, and an imported filter overwrites row 12 of tables 1 to 3. All
 * of it lives in one state object, together with flags for the rows whose bytes are known.
 * Selecting a row stores its index first and then searches the filter folder for a matching
 * correction file, from the recorder's firmware version downwards.
 */
#include "foundation/heart_filter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"

namespace {

// Actual frequency of rows 1..12 in tables 1..3.
constexpr std::array<std::array<uint16_t, HeartFilterRowCount>, HeartFilterTableCount> BuiltInFrequencies = {{
    {80, 100, 125, 150, 201, 304, 402, 499, 593, 692, 778, 778},
    {80, 100, 125, 150, 201, 298, 398, 502, 600, 711, 783, 785},
    {80, 100, 125, 150, 201, 301, 404, 495, 590, 701, 807, 785},
}};

// Actual frequency of rows 1..10 of the oldest firmware's own table.
constexpr std::array<uint16_t, HeartFilterOldRowCount> OldTableFrequencies = {
    100, 125, 150, 200, 800, 800, 500, 600, 700, 800,
};

// Filter bytes 3..29 of table 1, row 1 (80 Hz). The bytes of the other
// built-in rows are firmware data the program is not built with; those rows
// carry only their frequency until the table file supplies them.
constexpr std::array<uint8_t, HeartFilterRowSize - 2> Table1Row1Bytes = {
    146, 0, 135, 75, 60, 34, 1, 8, 0, 1, 0, 3, 251, 8, 25, 32, 234, 43, 192, 220, 26, 64, 236, 58, 191, 1, 3,
};

// Stores the frequency low byte first: 304 is 0x0130, so the row begins with 48 and 1.
// GetHeartFilterFrequency puts the two bytes together again in the same order.
void SetFrequency(THeartFilterRow& ARow, uint16_t AFrequency)
{
    ARow[0] = static_cast<uint8_t>(AFrequency & 0xFF);
    ARow[1] = static_cast<uint8_t>(AFrequency >> 8);
}

// Builds a fresh copy on each call, independent of the state. Value initialisation leaves filter
// bytes 3..29 at zero, and only table 1 row 1 gets real ones, so zeros in another row mean "not
// supplied" and BuiltInKnownRows must agree with what is filled here.
std::array<THeartFilterTable, HeartFilterTableCount> BuiltInTables()
{
    std::array<THeartFilterTable, HeartFilterTableCount> tables{};
    for (int t = 0; t < HeartFilterTableCount; ++t)
        for (int r = 0; r < HeartFilterRowCount; ++r)
            SetFrequency(tables[t][r], BuiltInFrequencies[t][r]);
    std::copy(Table1Row1Bytes.begin(), Table1Row1Bytes.end(), tables[0][0].begin() + 2);
    return tables;
}

std::array<THeartFilterRow, HeartFilterOldRowCount> BuiltInOldTable()
{
    std::array<THeartFilterRow, HeartFilterOldRowCount> rows{};
    for (int r = 0; r < HeartFilterOldRowCount; ++r)
        SetFrequency(rows[r], OldTableFrequencies[r]);
    return rows;
}

// Which rows of tables 1..4 hold their filter bytes (row r of table t is
// [t - 1][r - 1]); the import slot is tracked by ImportApplied instead.
using TKnownRows = std::array<std::array<bool, HeartFilterRowCount>, HeartFilterOldTable>;

TKnownRows BuiltInKnownRows()
{
    TKnownRows known{};
    known[0][0] = true;
    return known;
}

// Everything a reset restores. HeartFilterIndex counts rows from 1, so the initial 10 selects
// element 9 of the targets, 700 Hz. CorrectionFilterLoaded tells whether CorrectionHeartFilter
// belongs to the selected row.
struct THeartFilterState {
    std::array<THeartFilterTable, HeartFilterTableCount> Tables = BuiltInTables();
    std::array<THeartFilterRow, HeartFilterOldRowCount> OldTable = BuiltInOldTable();
    TKnownRows Known = BuiltInKnownRows();
    bool ImportApplied = false;
    uint8_t HeartFilterIndex = 10;
    TImportHeartFilter ImportedHeartFilter;
    TImportHeartFilter CorrectionHeartFilter;
    bool CorrectionFilterLoaded = false;
};

THeartFilterState& state()
{
    static THeartFilterState s;
    return s;
}

// A reset also drops the rows taken from the table file and the applied import, so they are
// unknown again until they are loaded anew.
const GlobalsRegistrar heartFilterReset("foundation", [] { state() = THeartFilterState(); });

// Range check for both kinds of table. HeartFilterTableRows gives 0 for an unknown table, so every
// row number fails there and the index arithmetic below sees valid numbers only. Table 4 with row
// 11 gives nullptr, while table 3 with row 11 is element [2][10].
THeartFilterRow* MutableRow(int ATable, int ARow)
{
    if (ARow < 1 || ARow > HeartFilterTableRows(ATable))
        return nullptr;
    if (ATable == HeartFilterOldTable)
        return &state().OldTable[static_cast<size_t>(ARow - 1)];
    return &state().Tables[static_cast<size_t>(ATable - 1)][static_cast<size_t>(ARow - 1)];
}

bool ValidRow(int ARow)
{
    return ARow >= 1 && ARow <= HeartFilterRowCount;
}

QString NotAnInteger(const QString& AText)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(AText);
}

}  // namespace

// Writing through this reference changes the bytes only; HeartFilterRowKnown goes by separate
// flags and does not notice.
std::array<THeartFilterTable, HeartFilterTableCount>& HeartFilterTables()
{
    return state().Tables;
}

int HeartFilterTableRows(int ATable)
{
    if (ATable >= 1 && ATable <= HeartFilterTableCount)
        return HeartFilterRowCount;
    return ATable == HeartFilterOldTable ? HeartFilterOldRowCount : 0;
}

const THeartFilterRow* HeartFilterRowBytes(int ATable, int ARow)
{
    return MutableRow(ATable, ARow);
}

// Reads the constant arrays and not the state, so an import leaves the answer unchanged: table 1
// row 12 stays 778 here, whatever frequency the imported filter has.
uint16_t BuiltInHeartFilterFrequency(int ATable, int ARow)
{
    if (ARow < 1 || ARow > HeartFilterTableRows(ATable))
        return 0;
    if (ATable == HeartFilterOldTable)
        return OldTableFrequencies[static_cast<size_t>(ARow - 1)];
    return BuiltInFrequencies[static_cast<size_t>(ATable - 1)][static_cast<size_t>(ARow - 1)];
}

bool HeartFilterRowKnown(int ATable, int ARow)
{
    if (ARow < 1 || ARow > HeartFilterTableRows(ATable))
        return false;
    // Row 12 of tables 1 to 3 is filled by one import at once, so a single flag answers for all
    // three. Table 4 ends at row 10 and never gets here with row 12.
    if (ATable != HeartFilterOldTable && ARow == HeartFilterImportRow)
        return state().ImportApplied;
    return state().Known[static_cast<size_t>(ATable - 1)][static_cast<size_t>(ARow - 1)];
}

QString HeartFilterTableFileName()
{
    return QDir(HeartFilterFolder()).filePath(QStringLiteral("HeartFilterTables.txt"));
}

// Each line is judged on its own: a refused line is reported and skipped, and rows accepted before
// or after it still count. The state is written only after the last check of a line, so a refused
// line leaves its row as it was.
THeartFilterTableLoad LoadHeartFilterTableFile(const QString& AFileName)
{
    THeartFilterTableLoad result;
    if (!QFileInfo(AFileName).isFile())
        return result;
    result.FileFound = true;
    const QString file = QDir::toNativeSeparators(AFileName);
    QStringList lines;
    try {
        lines = ReadTextFileLines(AFileName);
    } catch (const EFileError& e) {
        // An unreadable file returns with FileFound set and no rows loaded, which tells it apart
        // from a missing one.
        result.Refused << e.Message();
        return result;
    }

    // 3 + 29 - 2 = 30: a row of 29 bytes spends two on the frequency, which the file gives as one
    // number next to table and row.
    constexpr int numbersPerRow = 3 + HeartFilterRowSize - 2;
    // The line each row was given on, so that a repeat can name it.
    std::array<std::array<int, HeartFilterRowCount>, HeartFilterOldTable> givenOn{};
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        auto refuse = [&](const QString& why) {
            result.Refused << QStringLiteral("%1, line %2: %3; the row is not used").arg(file).arg(lineNumber).arg(why);
        };
        const QStringList items = line.split(QLatin1Char(','));
        if (items.size() != numbersPerRow) {
            refuse(QStringLiteral("expected %1 numbers (table, row, actual frequency and 27 filter bytes), found %2")
                       .arg(numbersPerRow)
                       .arg(items.size()));
            continue;
        }
        std::array<int, numbersPerRow> n{};
        bool numbers = true;
        // Stops at the first item that is not a number, so a line gets one refusal however many
        // bad items it has.
        for (int k = 0; k < numbersPerRow && numbers; ++k) {
            if (!TryStrToInt(items[k].trimmed(), n[static_cast<size_t>(k)])) {
                refuse(QStringLiteral("'%1' is not a whole number").arg(items[k].trimmed()));
                numbers = false;
            }
        }
        if (!numbers)
            continue;
        const int table = n[0];
        const int row = n[1];
        // The table is checked before the row, and both before any lookup, because the array
        // indexes further down are computed from them unchecked.
        const int rows = HeartFilterTableRows(table);
        if (rows == 0) {
            refuse(QStringLiteral("there is no table %1 (tables 1 to %2)").arg(table).arg(HeartFilterOldTable));
            continue;
        }
        if (table != HeartFilterOldTable && row == HeartFilterImportRow) {
            refuse(QStringLiteral("row 12 is the import slot, filled by importing a filter file"));
            continue;
        }
        if (row < 1 || row > rows) {
            refuse(QStringLiteral("table %1 has no row %2").arg(table).arg(row));
            continue;
        }
        // The file must give the actual frequency, not the target: row 6 of table 2 needs 298, and
        // the nominal 300 is refused. This catches lines whose bytes were listed under the wrong
        // table or row.
        const uint16_t frequency = BuiltInHeartFilterFrequency(table, row);
        if (n[2] != frequency) {
            refuse(QStringLiteral("row %1 of table %2 samples at %3 Hz, not %4 Hz").arg(row).arg(table).arg(frequency).arg(n[2]));
            continue;
        }
        // Item k of the line is also byte k of the row, so the index can be shown to the user as
        // the byte number. Counting starts at 3, which leaves 0 free to mean that no bad byte was
        // found.
        int badByte = 0;
        for (int k = 3; k < numbersPerRow && badByte == 0; ++k)
            if (n[static_cast<size_t>(k)] < 0 || n[static_cast<size_t>(k)] > 255)
                badByte = k;
        if (badByte != 0) {
            refuse(QStringLiteral("filter byte %1 is %2, not 0..255").arg(badByte).arg(n[static_cast<size_t>(badByte)]));
            continue;
        }
        // A reference into givenOn, filled in only when the row is accepted. A line refused by a
        // later check therefore does not block a good line for the same row further down.
        int& earlier = givenOn[static_cast<size_t>(table - 1)][static_cast<size_t>(row - 1)];
        if (earlier != 0) {
            refuse(QStringLiteral("row %1 of table %2 was already given on line %3").arg(row).arg(table).arg(earlier));
            continue;
        }
        THeartFilterRow bytes{};
        SetFrequency(bytes, frequency);
        // Item 3 goes to element 2 and item 29 to element 28; elements 0 and 1 already hold the
        // frequency.
        for (int k = 3; k < numbersPerRow; ++k)
            bytes[static_cast<size_t>(k - 1)] = static_cast<uint8_t>(n[static_cast<size_t>(k)]);
        // MutableRow cannot return nullptr here, since table and row passed the same range test
        // above.
        THeartFilterRow& target = *MutableRow(table, row);
        // The row the program is built with is never replaced by other bytes.
        if (table == 1 && row == 1 && bytes != target) {
            refuse(QStringLiteral("row 1 of table 1 is built in and holds other bytes"));
            continue;
        }
        earlier = lineNumber;
        target = bytes;
        state().Known[static_cast<size_t>(table - 1)][static_cast<size_t>(row - 1)] = true;
        ++result.RowsLoaded;
    }
    return result;
}

THeartFilterTableLoad LoadInstalledHeartFilterTable()
{
    return LoadHeartFilterTableFile(HeartFilterTableFileName());
}

const std::array<uint16_t, HeartFilterRowCount> HeartFilterTargets = {
    80, 100, 125, 150, 200, 300, 400, 500, 600, 700, 800, 800,
};

// Rows 11 and 12 both give 800, so a target does not identify a row.
uint16_t HeartFilterTarget(int ARow)
{
    return ValidRow(ARow) ? HeartFilterTargets[ARow - 1] : 0;
}

const std::array<const char*, 2 * HeartFilterRowCount> HeartFilterNames = {
    " 80Hz  Fish [7.5s]",
    "100Hz  Fish [6s]",
    "125Hz  Fish [5s]",
    "150Hz  Large animals [4s]",
    "200Hz  Large animals [3s]",
    "300Hz  Large Animals [2s]",
    "400Hz  Ferrets/Rabbits > 1kg [1.5s]",
    "500Hz  Ferrets/Rabbits < 1kg [1.2s]",
    "600Hz  Rodents > 500g [1s]",
    "700Hz  Rodents > 300g [0.85s]",
    "800Hz  Rodents < 300g [0.75s]",
    "----  Default Import Filter [----]",
    " 80Hz  Fish [7.5s / 18.8s]",
    "100Hz  Fish [6s / 15s]",
    "125Hz  Fish [5s / 12s]",
    "150Hz  Large animals [4s / 10s]",
    "200Hz  Large animals [3s / 7.5s]",
    "300Hz  Large Animals [2s / 5.0s]",
    "400Hz  Ferrets/Rabbits > 1kg [1.5s / 3.8s]",
    "500Hz  Ferrets/Rabbits < 1kg [1.2s / 3.0s]",
    "600Hz  Rodents > 500g [1s / 2.5s]",
    "700Hz  Rodents > 300g [0.85s / 2.1s]",
    "800Hz  Rodents < 300g [0.75s / 1.9s]",
    "----  Default Import Filter [----]",
};

QString HeartFilterName(int ARow, bool ABigHrBuffer)
{
    if (!ValidRow(ARow))
        return QString();
    // The second set starts 12 entries in: row 3 is entry 2 for the small buffer and entry 12 + 3
    // - 1 = 14 for the big one.
    return QString::fromLatin1(HeartFilterNames[(ABigHrBuffer ? HeartFilterRowCount : 0) + ARow - 1]);
}

uint8_t& HeartFilterIndex() { return state().HeartFilterIndex; }
TImportHeartFilter& ImportedHeartFilter() { return state().ImportedHeartFilter; }
TImportHeartFilter& CorrectionHeartFilter() { return state().CorrectionHeartFilter; }
bool& CorrectionFilterLoaded() { return state().CorrectionFilterLoaded; }

// Evaluated at compile time, so static initialisers elsewhere can read it whatever the order of
// construction. Types not assigned here keep 0.
constinit const TPerTypeBytes HrfTypeCode = [] {
    TPerTypeBytes codes{};
    codes[TavikQuelpHRTNr] = 72;
    codes[TavikQuelpRfHrtNr] = 74;
    codes[TavikTarvoHRTnr] = 65;
    codes[TavikKestoHrtActivityNr] = 95;
    codes[TavikKestoHrtNr] = 80;
    codes[TavikTarvoHrtActNr] = 20;
    codes[TavikKestoHrtActG2Nr] = 96;
    codes[TavikKestoAtHrtNr] = 98;
    return codes;
}();

// A row at 200 Hz gives 4.0. Zero, which GetHeartFilterFrequency returns for an invalid row, is
// handled apart to avoid dividing by it.
double HeartFrequencyFactor(uint16_t AFrequency)
{
    return AFrequency == 0 ? 800.0 : 800.0 / AFrequency;
}

uint16_t GetHeartFilterFrequency(uint8_t AFilter)
{
    if (!ValidRow(AFilter))
        return 0;
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    // The firmware test comes first, so old firmware of the two table 3 types is still served by
    // table 1.
    int table = 2;
    if (logger.RecVersion() < BurstActMinVersion[type])
        table = 1;
    else if (type == TavikTarvoHrtActNr || type == TavikKestoHrtActG2Nr)
        table = 3;
    // Takes the frequency from the live table, so after an import row 12 reports the imported
    // filter's own frequency.
    const THeartFilterRow& row = state().Tables[table - 1][AFilter - 1];
    return static_cast<uint16_t>(row[0] | (row[1] << 8));
}

// Works in two passes: the lines are scanned for keys and the list values gathered as text, then
// the joined lists are parsed into Filter. Fields are written into AFilter as they are found, so
// it may be partly changed when the result is false.
bool ReadHeartFilterFile(const QString& AFileName, TImportHeartFilter& AFilter, QString* AError)
{
    auto fail = [&](const QString& why) {
        if (AError)
            *AError = QStringLiteral("Heart filter file %1: %2").arg(QDir::toNativeSeparators(AFileName), why);
        return false;
    };

    QStringList lines;
    try {
        lines = ReadTextFileLines(AFileName);
    } catch (const EFileError& e) {
        if (AError)
            *AError = e.Message();
        return false;
    }

    // Keys in the order they are tested: "TargetFrequency=" before
    // "Frequency=", so the longer key wins.
    enum Key { kVersion, kID, kTargetFrequency, kTitle, kList };
    static const struct {
        const char* text;
        Key key;
    } keys[] = {
        {"Version=", kVersion},     {"ID=", kID},           {"TargetFrequency=", kTargetFrequency},
        {"Title=", kTitle},         {"Frequency=", kList},  {"Delay=", kList},
        {"Period=", kList},         {"Filters=", kList},
    };

    QStringList lists;
    for (const QString& line : lines) {
        for (const auto& k : keys) {
            // The key may stand anywhere in the line, and the first match in the table ends the
            // search. "TargetFrequency=100" also contains "Frequency=", so with the order reversed
            // its 100 would land in the number lists.
            if (!line.contains(QLatin1String(k.text)))
                continue;
            const QString value = line.mid(line.indexOf(QLatin1Char('=')) + 1);
            int number = 0;
            switch (k.key) {
            case kVersion:
                if (!TryStrToInt(value, number))
                    return fail(NotAnInteger(value));
                AFilter.Version = static_cast<uint8_t>(number);
                break;
            case kID:
                AFilter.ID = value;
                break;
            case kTargetFrequency:
                if (!TryStrToInt(value, number))
                    return fail(NotAnInteger(value));
                AFilter.TargetFrequency = static_cast<uint16_t>(number);
                break;
            case kTitle:
                AFilter.Title = value;
                break;
            case kList:
                // An empty list line adds no numbers.
                if (!value.trimmed().isEmpty())
                    lists.append(value);
                break;
            }
            break;
        }
    }

    // The lists run on from line to line as one list.
    const QStringList numbers =
        lists.isEmpty() ? QStringList() : lists.join(QStringLiteral(", ")).split(QLatin1Char(','));
    // Counts on past the end of Filter while the write is bounded, so the message below can give
    // the true number of values.
    int count = 0;
    for (const QString& item : numbers) {
        int number = 0;
        if (!TryStrToInt(item, number))
            return fail(NotAnInteger(item.trimmed()));
        if (count < static_cast<int>(AFilter.Filter.size()))
            AFilter.Filter[count] = static_cast<uint8_t>(number & 0xFF);
        ++count;
    }
    if (count != static_cast<int>(AFilter.Filter.size()))
        return fail(QStringLiteral("the filter lists hold %1 numbers; a filter file must hold exactly 31").arg(count));

    // Same byte order as a table row: a filter beginning with 10 and 3 gives 10 + 3 * 256 = 778.
    AFilter.ActFreq = static_cast<uint16_t>(AFilter.Filter[0] | (AFilter.Filter[1] << 8));
    return true;
}

// Needs ImportedHeartFilter to be filled already. Of its 31 numbers the first 29 make up the row;
// the last two stay in the filter only. Setting ImportApplied is what makes row 12 count as known.
void ApplyImportedHeartFilter()
{
    const TImportHeartFilter& f = state().ImportedHeartFilter;
    for (THeartFilterTable& table : state().Tables)
        std::copy(f.Filter.begin(), f.Filter.begin() + HeartFilterRowSize, table[HeartFilterImportRow - 1].begin());
    state().ImportApplied = true;
}

void SetDefaultImportHeartFilter()
{
    TImportHeartFilter& f = state().ImportedHeartFilter;
    f.FileName = QStringLiteral("Corvane_Quelp_V18_800Hz.FLT");
    f.FilterType = QStringLiteral("FLT");
    f.Version = 1;
    f.ID = QStringLiteral("10000");
    f.TargetFrequency = 800;
    f.Title = QStringLiteral("----  Default Import Filter [----]");
    f.ActFreq = 778;
    // Taken from a new built-in copy, because row 12 of the live tables may already hold an
    // import. Its frequency bytes give the 778 set as ActFreq, and its filter bytes are zero.
    // ImportApplied is left alone, so the default does not make row 12 known.
    const THeartFilterRow row = BuiltInTables()[0][HeartFilterImportRow - 1];
    std::copy(row.begin(), row.end(), f.Filter.begin());
    f.Filter[29] = 0;
    f.Filter[30] = 0;
}

bool ImportHeartFilterFile(const QString& AFileName, QString* AError)
{
    if (QFileInfo(AFileName).suffix().toUpper() != QLatin1String("FLT")) {
        if (AError)
            *AError = QStringLiteral("%1 is not a heart filter file (*.FLT)").arg(QDir::toNativeSeparators(AFileName));
        return false;
    }
    TImportHeartFilter& f = state().ImportedHeartFilter;
    f.FileName = QFileInfo(AFileName).absoluteFilePath();
    f.FilterType = QStringLiteral(".FLT");
    // Row 12 of the tables is written only after the whole file was read and its count checked; a
    // failed read returns before that.
    if (!ReadHeartFilterFile(AFileName, f, AError))
        return false;
    ApplyImportedHeartFilter();
    return true;
}

QString CorrectionFilterFileName(uint8_t AVersion)
{
    return CorrectionFilterFileName(AVersion, HeartFilterIndex());
}

// Row 12 yields the same name as row 11, since both have the target 800. Callers that must keep
// the import slot apart have to test the row themselves, as SelectHeartFilterRow does.
QString CorrectionFilterFileName(uint8_t AVersion, int ARow)
{
    return QStringLiteral("%1_%2_%3.HRF")
        .arg(HrfTypeCode[CurrentLogger().TypeNr()])
        .arg(AVersion)
        .arg(HeartFilterTarget(ARow));
}

QString HeartFilterFolder()
{
    return ProgramFile(QStringLiteral("Filters"));
}

// Uses the selected row, so HeartFilterIndex must be set before the call.
bool LoadCorrectionHeartFilter()
{
    return FindCorrectionHeartFilter(HeartFilterIndex(), state().CorrectionHeartFilter);
}

// The folder is listed once and the names are then tried from memory. For firmware 3 the search
// tries versions 3, 2 and 1 and stops at the first file that reads well; firmware 0 finds nothing.
bool FindCorrectionHeartFilter(int ARow, TImportHeartFilter& AFilter)
{
    if (!ValidRow(ARow))
        return false;
    // Downloaded archives may spell the names in another case: look them
    // up without regard to case.
    const QDir folder(HeartFilterFolder());
    // Maps the upper-case name to the spelling on disk. The lookup uses the first and the opening
    // uses the second, which matters on a case-sensitive file system.
    QHash<QString, QString> present;
    for (const QString& name : folder.entryList(QDir::Files))
        present.insert(name.toUpper(), name);

    for (int v = CurrentLogger().RecVersion(); v >= 1; --v) {
        const QString name = CorrectionFilterFileName(static_cast<uint8_t>(v), ARow);
        const auto it = present.constFind(name.toUpper());
        if (it == present.constEnd())
            continue;
        // Keeps the constructed name, not the spelling found in the folder.
        AFilter.FileName = name;
        AFilter.FilterType = QStringLiteral("HRF");
        // No error text is requested, because a bad file only sends the search on to the next
        // lower version.
        if (ReadHeartFilterFile(folder.filePath(it.value()), AFilter))
            return true;
    }
    return false;
}

// The index is stored first because LoadCorrectionHeartFilter reads it from the state. The flag is
// cleared before the test, so a recorder without a heart channel, or row 12, cannot keep the
// result of an earlier selection.
void SelectHeartFilterRow(int ARow)
{
    THeartFilterState& s = state();
    s.HeartFilterIndex = static_cast<uint8_t>(ARow);
    s.CorrectionFilterLoaded = false;
    // The import slot is programmed with the imported filter, never with a
    // correction filter.
    if (CurrentLogger().IsHeartType() && ARow != HeartFilterImportRow)
        s.CorrectionFilterLoaded = LoadCorrectionHeartFilter();
}

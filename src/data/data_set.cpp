/*
 * Holds a measurement set column by column: numbers and times, then for each series a column of
 * values and one of null flags, with one index meaning the same row in them all. Column length
 * (capacity) and row count are separate: an added row is written at the count, which then rises,
 * and full columns grow first. Before columns move or rows are replaced, the row observer is told
 * to stop reading. Meta data is kept as tab-separated text; ApplyMeta parses it into listener
 * calls, and a set that listens creates missing series columns and fills its captions, axes and
 * recorder from them.
 */
#include "data/data_set.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {
// State behind the four accessors that return references below; the initial values here are also
// what a reset brings back.
struct TDataSetGlobals {
    int chunkRows = 10000;
    bool chunkFull = false;
    bool appendMode = false;
    bool onlineActive = false;
};

// A local static is built on first use, so code that runs during static initialisation already
// finds it ready.
TDataSetGlobals& globals()
{
    static TDataSetGlobals g;
    return g;
}

// The reset assigns over the same object, so references handed out earlier by the accessors stay
// valid and see the defaults.
const GlobalsRegistrar dataSetReset("data", [] { globals() = TDataSetGlobals(); });

constexpr int kDefaultCapacity = 1024;

const QString kTab = QStringLiteral("\t");

// Adding rows to the data set of a stationary recorder during a conversion.
bool ChunkedConversion()
{
    // Depends on the recorder current at the moment of the call, so the answer may differ between
    // two rows; TRowRun asks once and keeps it.
    return IsChunkedRecorderType(CurrentLogger().TypeNr()) && !OnlineMeasurementActive();
}

int MetaInt(const QString& AText)
{
    int v = 0;
    if (!TryStrToInt(AText, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(AText));
    return v;
}

int MetaId(const QString& AText)
{
    const int v = MetaInt(AText);
    // Checked before the id becomes an index: Series and Axis size their arrays to id + 1, so the
    // highest id, 999, makes at most 1000 entries.
    if (v < 0 || v > MaxMetaId)
        throw EConvertError(QStringLiteral("'%1' is not a valid series or axis number").arg(AText));
    return v;
}

// Takes True or False in any letter case with blanks around it, otherwise an integer where
// anything but 0 is true. Other text throws.
bool MetaBool(const QString& AText)
{
    const QString t = AText.trimmed();
    if (t.compare(QLatin1StringView("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1StringView("False"), Qt::CaseInsensitive) == 0)
        return false;
    qint64 v = 0;
    if (!TryStrToInt64(t, v))
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(AText));
    return v != 0;
}

// Writes the words that MetaBool reads back.
QString BoolText(bool AValue)
{
    return AValue ? QStringLiteral("True") : QStringLiteral("False");
}
}  // namespace

int& DataChunkRows()
{
    return globals().chunkRows;
}

bool& DataChunkFull()
{
    return globals().chunkFull;
}

bool& DataAppendMode()
{
    return globals().appendMode;
}

bool& OnlineMeasurementActive()
{
    return globals().onlineActive;
}

bool IsChunkedRecorderType(TLoggerType AType)
{
    switch (AType) {
    case PelluneCTDnr:
    case PelluneTDNr:
    case PelluneTiltNr:
    case PelluneCompassNr:
    case PelluneRoderUsbNr:
        return true;
    default:
        return false;
    }
}

// ---- Row storage

namespace {
constexpr size_t kHugePageBytes = size_t{2} << 20;

// The mapping ends with the storage (to the system page): only the whole
// 2 MB ranges inside it get huge pages, so a column that fills part of its
// last 2 MB never has a whole huge page made for that part.
size_t RoundToSystemPages(size_t ABytes)
{
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become (5000 + 4095) / 4096 = 2
    // pages, 8192 bytes.
    return (ABytes + page - 1) / page * page;
}
}  // namespace

void* AllocateRowStorage(size_t ABytes)
{
#if defined(__unix__) && defined(MADV_HUGEPAGE)
    // FreeRowStorage repeats this size test to tell mapped blocks from heap blocks, so the two
    // conditions must stay the same.
    if (ABytes >= kHugePageBytes) {
        // Huge pages need a 2 MB aligned range: map one huge page more and
        // cut the slack off both ends.
        const size_t length = RoundToSystemPages(ABytes);
        void* mapped = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        const uintptr_t base = reinterpret_cast<uintptr_t>(mapped);
        // The next 2 MB boundary at or above base. With base 0x301000 it is 0x400000: 0xFF000
        // bytes are cut off in front and 0x101000 behind, together the extra 2 MB, which leaves
        // exactly length bytes.
        const uintptr_t aligned = (base + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        if (aligned > base)
            munmap(mapped, aligned - base);
        const uintptr_t end = base + length + kHugePageBytes;
        if (end > aligned + length)
            munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
        void* storage = reinterpret_cast<void*>(aligned);
        // Only advice, so the result is not looked at: if the system declines, the mapping still
        // works with ordinary pages.
        madvise(storage, length, MADV_HUGEPAGE);
        return storage;
    }
#endif
    return ::operator new(ABytes);
}

// ABytes must be the size that was allocated, because it decides both how the block is released
// and how much is unmapped. A vector meets this by handing back its capacity.
void FreeRowStorage(void* AStorage, size_t ABytes) noexcept
{
    if (!AStorage)
        return;
#if defined(__unix__) && defined(MADV_HUGEPAGE)
    if (ABytes >= kHugePageBytes) {
        munmap(AStorage, RoundToSystemPages(ABytes));
        return;
    }
#endif
    ::operator delete(AStorage);
}

void PrefaultRowStorage(const void* AStart, size_t ABytes) noexcept
{
#if defined(__linux__)
#ifndef MADV_POPULATE_WRITE
// For system headers that lack the name. A kernel that does not know the request returns an error,
// which is ignored, and the pages then come in at the first write.
#define MADV_POPULATE_WRITE 23
#endif
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    if (ABytes == 0 || page == 0)
        return;
    // madvise needs a page-aligned start, while the kernel rounds the length up itself. With
    // 4096-byte pages, 5000 bytes from address 10000 give start 8192 and length 6808, so the two
    // pages up to 16383 are backed.
    const uintptr_t start = reinterpret_cast<uintptr_t>(AStart) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(AStart) + ABytes;
    madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)AStart;
    (void)ABytes;
#endif
}

// ---- TDataOld: capacity

namespace {
// Sizes a column to ARows rows. Rows it gains below the row count ACounted
// read as zero (a column that was shorter than the count); the others are
// left for the rows added to write.
template <typename T>
void ResizeColumn(TRowColumn<T>& AColumn, size_t ARows, size_t ACounted)
{
    // resize leaves new elements uninitialised (TRowAllocator), so rows that already count must be
    // zeroed here. Going from 100 to 2048 rows with 150 counted zeroes rows 100 to 149 and leaves
    // the rest unwritten.
    const size_t before = AColumn.size();
    AColumn.resize(ARows);
    if (ARows > before && ACounted > before)
        std::fill(AColumn.begin() + static_cast<ptrdiff_t>(before),
                  AColumn.begin() + static_cast<ptrdiff_t>(std::min(ACounted, ARows)), T{});
}
}  // namespace

TDataOld::~TDataOld()
{
    // Done in the body, while every member still exists, so that the order of the members in the
    // class does not matter for it.
    FRowObserver.reset();
}

void TDataOld::SetArrays(int ALength)
{
    // Resizing can move the columns to new memory, so a reader on another thread has to be
    // finished first. It is not counted as an edit, because the rows that remain keep their
    // values.
    RowsChanging();
    const size_t n = static_cast<size_t>(ALength <= 0 ? kDefaultCapacity : ALength);
    const size_t counted = static_cast<size_t>(std::max(FDataCount, 0));
    ResizeColumn(FNumber, n, counted);
    ResizeColumn(FDate, n, counted);
    for (int j = 0; j < FSeriesCount; ++j) {
        ResizeColumn(FMeasurement[j], n, counted);
        ResizeColumn(FIsNull[j], n, counted);
    }
    // Every column has just been given the same length, so adding rows can skip the check.
    FStorageChecked = true;
    // Rows cut off are gone: the count must not point past the arrays.
    if (FDataCount > static_cast<int>(n)) {
        // Example: 5000 rows counted and a new length of 3000 leave a count of 3000. This does
        // count as an edit, since rows are lost.
        FDataCount = static_cast<int>(n);
        ++FRowEdits;
    }
}

// Columns beyond the new count are dropped with their values; added ones start empty. Clearing
// FStorageChecked makes the next added row give them storage before it writes.
void TDataOld::SetSeriesCount(int Value)
{
    RowsEdited();
    Value = std::max(Value, 0);
    FSeriesCount = Value;
    FMeasurement.resize(static_cast<size_t>(Value));
    FIsNull.resize(static_cast<size_t>(Value));
    FDecimals.resize(static_cast<size_t>(Value));
    FStorageChecked = false;
}

void TDataOld::SetDataCount(int ACount)
{
    RowsEdited();
    const size_t before = FNumber.size();
    // Set before SetArrays, which cuts the count down to the new length and would otherwise record
    // a cut when the set shrinks. A count of 0 still leaves 1024 rows of capacity.
    FDataCount = ACount;
    SetArrays(ACount);
    // The rows now counted exist: new ones start at zero.
    const size_t n = FNumber.size();
    if (n > before) {
        std::fill(FNumber.begin() + before, FNumber.end(), 0);
        std::fill(FDate.begin() + before, FDate.end(), 0.0);
        for (int j = 0; j < FSeriesCount; ++j) {
            std::fill(FMeasurement[j].begin() + before, FMeasurement[j].end(), 0.0);
            std::fill(FIsNull[j].begin() + before, FIsNull[j].end(), uint8_t{0});
        }
    }
}

void TDataOld::GrowForNextRow()
{
    const int capacity = Capacity();
    // Capacity 0 becomes 1024, 500 becomes 1524 and 10000 becomes 20000. Doubling keeps the total
    // copying in proportion to the number of rows.
    SetArrays(std::max(capacity + kDefaultCapacity, capacity * 2));
}

void TDataOld::EnsureSeriesStorage()
{
    // The number column sets the length the others must reach; longer columns are left alone. The
    // observer is disturbed only if a column really has to grow.
    const size_t n = FNumber.size();
    const size_t counted = static_cast<size_t>(std::max(FDataCount, 0));
    const auto ensure = [&](auto& AColumn) {
        if (AColumn.size() < n) {
            RowsChanging();
            // Rows already counted read as zero in a series added late.
            ResizeColumn(AColumn, n, counted);
        }
    };
    ensure(FDate);
    for (int j = 0; j < FSeriesCount; ++j) {
        ensure(FMeasurement[j]);
        ensure(FIsNull[j]);
    }
    FStorageChecked = true;
}

// ---- TDataOld: rows

template <typename TValueOf>
void TDataOld::AppendRow(uint32_t ANumber, TDateTime ADate, int ACount, TValueOf AValueOf, bool AChunked)
{
    // A stationary recorder's data set keeps its 11000 rows while the
    // conversion flushes it; should a record still overrun them, the arrays
    // grow rather than being written past.
    if (FDataCount >= Capacity())
        GrowForNextRow();
    // One flag test for each row instead of comparing the length of every column.
    if (!FStorageChecked)
        EnsureSeriesStorage();
    const size_t i = static_cast<size_t>(FDataCount);
    FNumber[i] = ANumber;
    FDate[i] = ADate;
    // With 3 series and 2 values, series 0 and 1 are stored and series 2 is flagged null; values
    // beyond the series count are dropped.
    const int given = std::min(FSeriesCount, ACount);
    TRowColumn<double>* values = FMeasurement.data();
    TRowColumn<uint8_t>* nulls = FIsNull.data();
    for (int j = 0; j < given; ++j) {
        values[j][i] = AValueOf(j);
        // A row reused after ClearDataCount must not keep an old flag.
        nulls[j][i] = 0;
    }
    // Only the flag is written. The value cell keeps whatever it held, possibly never initialised,
    // so IsNull has to be asked before the value is used.
    for (int j = given; j < FSeriesCount; ++j)
        nulls[j][i] = 1;
    ++FDataCount;
    // Strictly greater: with the default of 10000 it is row 10001 that raises the flag, and that
    // row is already stored. Nothing in this class lowers the flag again.
    if (AChunked && FDataCount > DataChunkRows())
        DataChunkFull() = true;
    // Comes after the count has risen, so the observer finds the new row complete. The threshold
    // it returns spares a virtual call for every row.
    if (FRowObserver && FDataCount >= FObserverAt)
        FObserverAt = FRowObserver->RowsAdded(*this);
}

// A missing number is stored as 0 and a missing value as NullSentinel with its flag clear, so
// later code recognises it by NullThreshold, not by IsNull.
void TDataOld::Add(TRowNumber ANumber, TDateTime ADate, std::span<const TRowValue> AValues)
{
    AppendRow(
        static_cast<uint32_t>(ANumber.value_or(0)), ADate, static_cast<int>(AValues.size()),
        [&](int j) {
            const TRowValue& v = AValues[static_cast<size_t>(j)];
            return v ? *v : NullSentinel;
        },
        ChunkedConversion());
}

void TDataOld::AddValues(uint32_t ANumber, TDateTime ADate, const double* AValues, int ACount, uint32_t ANulls,
                         bool AChunked)
{
    // The null mask has 32 bits and a shift by 32 or more is undefined, so further values are not
    // taken and their series are flagged null. A mask of 5 (binary 101) makes values 0 and 2 Null
    // and keeps value 1.
    const int count = std::min(ACount, 32);
    // Most rows have no Null: they copy their values as they are.
    if (ANulls == 0)
        AppendRow(ANumber, ADate, count, [&](int j) { return AValues[j]; }, AChunked);
    else
        AppendRow(
            ANumber, ADate, count, [&](int j) { return ANulls >> j & 1u ? NullSentinel : AValues[j]; },
            AChunked);
}

// The set is tested first, so a run without one does not look up the recorder. Add uses FSet
// unchecked; a run must therefore test true before rows go to it.
TDataOld::TRowRun::TRowRun(TDataOld* ASet) : FSet(ASet), FChunked(ASet && ChunkedConversion()) {}

// Differs from Add in that a Null sets the flag instead of storing NullSentinel, and that it
// neither raises DataChunkFull nor calls the observer.
void TDataOld::Add2Graph(TRowNumber ANumber, TDateTime ADate, std::span<const TRowValue> AValues)
{
    if (FDataCount >= Capacity())
        GrowForNextRow();
    if (!FStorageChecked)
        EnsureSeriesStorage();
    const size_t i = static_cast<size_t>(FDataCount);
    FNumber[i] = static_cast<uint32_t>(ANumber.value_or(0));
    FDate[i] = ADate;
    const int given = std::min(FSeriesCount, static_cast<int>(AValues.size()));
    for (int j = 0; j < given; ++j) {
        const TRowValue& v = AValues[static_cast<size_t>(j)];
        if (v) {
            FMeasurement[j][i] = *v;
            FIsNull[j][i] = 0;
        } else {
            // The value cell is not written and may hold anything.
            FIsNull[j][i] = 1;
        }
    }
    for (int j = given; j < FSeriesCount; ++j)
        FIsNull[j][i] = 1;
    ++FDataCount;
}

void TDataOld::SetValue(int ASeries, int AIndex, double AValue)
{
    RowsEdited();
    auto& values = FMeasurement[ASeries];
    auto& nulls = FIsNull[ASeries];
    const size_t index = static_cast<size_t>(AIndex);
    // Both columns are tested because SetYValues and SetNulls can leave them with different
    // lengths.
    if (index >= values.size() || index >= nulls.size()) {
        // std::vector grows its reserve geometrically, so repeated calls stay linear.
        // The rows it gains read as zero, not null.
        const auto grow = [index](auto& AColumn) {
            using T = typename std::decay_t<decltype(AColumn)>::value_type;
            const size_t before = AColumn.size();
            // Index 1024 in a column of 1024 rows gives 2024 rows; a column that is already longer
            // is not cut. FStorageChecked may stay as it is, because columns only get longer here.
            AColumn.resize(std::max(before, index + 1000));
            std::fill(AColumn.begin() + static_cast<ptrdiff_t>(before), AColumn.end(), T{});
        };
        grow(values);
        grow(nulls);
    }
    values[index] = AValue;
    nulls[index] = 0;
}

// AIndex is the series. Its column takes the length of AValues, which may be less than the row
// count, so FStorageChecked is cleared and the next added row fills the gap with zeros.
void TDataOld::SetYValues(int AIndex, std::vector<double> AValues)
{
    RowsEdited();
    FMeasurement[AIndex].assign(AValues.begin(), AValues.end());
    FStorageChecked = false;
}

// As with SetYValues, the flag column takes the length given; counted rows it lacks become 0, not
// null, when storage is next completed.
void TDataOld::SetNulls(int AIndex, std::span<const uint8_t> ANulls)
{
    RowsEdited();
    FIsNull[AIndex].assign(ANulls.begin(), ANulls.end());
    FStorageChecked = false;
}

std::vector<uint8_t> TDataOld::GetNulls(int AIndex) const
{
    const auto& nulls = FIsNull[AIndex];
    return std::vector<uint8_t>(nulls.begin(), nulls.end());
}

// Takes the other set's whole column, so its length is that set's and not this one's row count.
void TDataOld::SetDates(const TDataOld& AData)
{
    RowsEdited();
    FDate = AData.FDate;
    FStorageChecked = false;
}

void TDataOld::SetMeasurementNumbers(const TDataOld& AData)
{
    RowsEdited();
    FStorageChecked = false;
    // This column's length is the capacity, so capacity now equals the row count and the next
    // added row grows the arrays. With 5 rows here and 3 numbers in AData, the last two stay 0.
    FNumber.assign(static_cast<size_t>(std::max(FDataCount, 0)), 0);
    const size_t n = std::min(FNumber.size(), AData.FNumber.size());
    std::copy_n(AData.FNumber.begin(), n, FNumber.begin());
}

// ---- TDataOld: meta

void TDataOld::AddMeta_Axis(int AID, const QString& ACaption, TColor AColor, bool AInverted)
{
    // Six fields, the exact number ApplyMeta expects for an axis. A caption must not contain a
    // tab: the extra field would make ApplyMeta pass over the line.
    AddMeta(QStringLiteral("##\tAxis\t") + QString::number(AID) + kTab + ACaption + kTab + ColorToString(AColor) +
            kTab + BoolText(AInverted));
}

void TDataOld::AddMeta_Series(int AID, const QString& ACaption, TColor AColor, int AAxisID,
                              const QString& AColumnCaption, int ADecimals)
{
    AddMeta_Series2(AID, ACaption, AColor, AAxisID, AColumnCaption, QString::number(ADecimals));
}

void TDataOld::AddMeta_Series2(int AID, const QString& ACaption, TColor AColor, int AAxisID,
                               const QString& AColumnCaption, const QString& ADecimals)
{
    // Eight fields. ADecimals is written as given, but ApplyMeta reads it as an integer and throws
    // if it is not one.
    AddMeta(QStringLiteral("##\tSeries\t") + QString::number(AID) + kTab + ACaption + kTab + ColorToString(AColor) +
            kTab + QString::number(AAxisID) + kTab + AColumnCaption + kTab + ADecimals);
}

void TDataOld::AddMeta_Chart(const QString& ACaption, const QString& ASubTitle)
{
    AddMeta(QStringLiteral("##\tChart\t") + ACaption + kTab + ASubTitle);
}

void TDataOld::AddMeta_Recorder(int ARecorderSequence, TLoggerType AType, int ARecorderSerial)
{
    // The type is stored by name, not by number; ApplyMeta finds it again by comparing names.
    AddMeta(QStringLiteral("##\tRecorder\t") + QString::number(ARecorderSequence) + kTab + TypeName(AType) + kTab +
            QString::number(ARecorderSerial));
}

void TDataOld::AddMeta_HistogramSetting(int ASetting)
{
    AddMeta(QStringLiteral("##\tHistogram Setting\t") + QString::number(ASetting));
}

void TDataOld::AddMeta_PuSettings(const QString& ATempLimit, const QString& APU, const QString& APUTime,
                                  const QString& AMaxCO2)
{
    AddMeta(QStringLiteral("##\tPU Settings\t") + ATempLimit + kTab + APU + kTab + APUTime + kTab + AMaxCO2);
}

// A line of unknown kind or with the wrong number of fields is skipped silently, whereas a field
// that cannot be read throws and ends the run.
void TDataOld::ApplyMeta(IMetaListener& AMetaListener)
{
    // Copied: a listener may add meta lines of its own.
    const QStringList lines = FMetaData;
    for (const QString& line : lines) {
        const QStringList f = SplitByChar(line, QLatin1Char('\t'));
        if (f.size() < 2 || f[0] != QLatin1StringView("##"))
            continue;
        const QString& kind = f[1];
        const qsizetype n = f.size();
        if (kind == QLatin1StringView("Axis")) {
            if (n == 6)
                AMetaListener.Axis(MetaId(f[2]), f[3], StringToColor(f[4]), MetaBool(f[5]));
        } else if (kind == QLatin1StringView("Series")) {
            if (n == 8)
                AMetaListener.Series(MetaId(f[2]), f[3], StringToColor(f[4]), MetaInt(f[5]), f[6], MetaInt(f[7]));
        } else if (kind == QLatin1StringView("Chart")) {
            if (n == 3)
                AMetaListener.Chart(f[2], QString());
            else if (n == 4)
                AMetaListener.Chart(f[2], f[3]);
        } else if (kind == QLatin1StringView("Recorder")) {
            if (n == 5) {
                // Searches all types for the name. If none matches, the listener is not called and
                // the two numbers are not even parsed.
                for (int t = 0; t < LoggerTypeCount; ++t) {
                    if (TypeName(static_cast<TLoggerType>(t)) == f[3]) {
                        AMetaListener.Recorder(MetaInt(f[2]), static_cast<TLoggerType>(t), MetaInt(f[4]));
                        break;
                    }
                }
            }
        } else if (kind == QLatin1StringView("Histogram Setting")) {
            if (n == 3)
                AMetaListener.HistogramSetting(MetaInt(f[2]));
        } else if (kind == QLatin1StringView("PU Settings")) {
            // The shorter form has no CO2 text; the listener gets an empty one.
            if (n == 5)
                AMetaListener.PuSettings(f[2], f[3], f[4], QString());
            else if (n == 6)
                AMetaListener.PuSettings(f[2], f[3], f[4], f[5]);
        }
    }
}

void TDataOld::Series(int AID, const QString&, TColor, int, const QString&, int ADecimals)
{
    RowsEdited();
    // Ids may come in any order. With 1 series, id 3 creates series 1 to 3 at once; only series 3
    // gets its decimals here, the others keep 0 until their own line.
    if (FSeriesCount < AID + 1) {
        const int before = FSeriesCount;
        SetSeriesCount(AID + 1);
        // A series the meta adds after the rows has storage for them at
        // once, every row null: whatever reads the set finds its rows.
        const size_t n = FNumber.size();
        const size_t counted = static_cast<size_t>(std::max(FDataCount, 0));
        for (int j = before; j <= AID; ++j) {
            ResizeColumn(FMeasurement[j], n, counted);
            // resize leaves the flags undefined, so the counted rows are set to null explicitly;
            // rows above the count get their flags when they are added.
            FIsNull[j].resize(n);
            std::fill_n(FIsNull[j].begin(), std::min(counted, n), uint8_t{1});
        }
    }
    FDecimals[AID] = ADecimals;
}

// ---- TData

void TData::SetMsInterval(int Value)
{
    FMsInterval = Value;
    // Tells a value of 0 that was set from one that was never given.
    FMsIntervalSet = true;
}

void TData::SetFrequencyHz(int Value)
{
    FFrequencyHz = Value;
    FFrequencyHzSet = true;
}

// Changes only the parsed axes. No raw meta line is added; that takes AddMeta_Axis.
int TData::AddAxis(const QString& ACaption, TColor AColor, bool AInverted)
{
    const int id = static_cast<int>(FAxes.size());
    FAxes.push_back(TAxis{id, ACaption, AColor, AInverted});
    return id;
}

int TData::AddSeries(int AAxisID, const QString& ACaption, const QString& AColumnCaption, TColor AColor,
                     int ADecimals)
{
    // The id comes from the number of columns, not of descriptions: SetSeriesCount can create
    // columns without a description, and the resize below fills that gap with default entries.
    const int id = FSeriesCount;
    SetSeriesCount(FSeriesCount + 1);
    FDecimals[id] = ADecimals;
    if (static_cast<int>(FSeries.size()) < id + 1)
        FSeries.resize(static_cast<size_t>(id + 1));
    FSeries[id] = TSeries{id, ACaption, AColor, AAxisID, AColumnCaption, ADecimals};
    return id;
}

void TData::Axis(int AID, const QString& ACaption, TColor AColor, bool AInverted)
{
    TDataOld::Axis(AID, ACaption, AColor, AInverted);
    if (static_cast<int>(FAxes.size()) < AID + 1) {
        const int old = static_cast<int>(FAxes.size());
        FAxes.resize(static_cast<size_t>(AID + 1));
        // An axis line may name id 2 first; entries 0 and 1 then exist with their ids and are
        // overwritten when their own lines come.
        for (int k = old; k < AID; ++k)
            FAxes[k].FID = k;
    }
    FAxes[AID] = TAxis{AID, ACaption, AColor, AInverted};
}

void TData::Series(int AID, const QString& ACaption, TColor AColor, int AAxisID, const QString& AColumnCaption,
                   int ADecimals)
{
    // The base class goes first, so the columns and decimals for this id exist before its
    // description is stored.
    TDataOld::Series(AID, ACaption, AColor, AAxisID, AColumnCaption, ADecimals);
    if (static_cast<int>(FSeries.size()) < AID + 1) {
        const int old = static_cast<int>(FSeries.size());
        FSeries.resize(static_cast<size_t>(AID + 1));
        for (int k = old; k < AID; ++k)
            FSeries[k].FID = k;
    }
    FSeries[AID] = TSeries{AID, ACaption, AColor, AAxisID, AColumnCaption, ADecimals};
}

void TData::Chart(const QString& ACaption, const QString& ASubTitle)
{
    TDataOld::Chart(ACaption, ASubTitle);
    FChartCaption = ACaption;
    FChartSubTitle = ASubTitle;
}

void TData::Recorder(int ASequence, TLoggerType AType, int ASerial)
{
    TDataOld::Recorder(ASequence, AType, ASerial);
    FRecorder.FType = AType;
    FRecorder.FSerial = static_cast<uint16_t>(ASerial);
    FRecorder.FSequence = ASequence;
}

void TData::HistogramSetting(int ASetting)
{
    TDataOld::HistogramSetting(ASetting);
    FHistogramSetting = ASetting;
    FHistogramSet = true;
}

void TData::PuSettings(const QString& ATempLimit, const QString& APu, const QString& APuTime,
                       const QString& AMaxCO2)
{
    TDataOld::PuSettings(ATempLimit, APu, APuTime, AMaxCO2);
    // The presence of a settings line is what switches FActive on; the texts are stored unparsed.
    FPu = TPu{true, ATempLimit, APu, APuTime, AMaxCO2};
}

// ---- Iterator

bool TDataIteratorSkipNulls::Next()
{
    const int count = FData.DataCount2();
    // FIndex starts at -1, so the first call looks at row 0. Flags 1, 0, 1, 0 stop at rows 1 and
    // 3, then the answer is false. Rows where Add stored NullSentinel have a clear flag and are
    // visited too.
    while (++FIndex < count) {
        if (!FData.IsNull(FSeries, FIndex))
            return true;
    }
    // Put back to the count, so that repeated calls after the end do not push the index further
    // up.
    FIndex = count;
    return false;
}

#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "data/colors.h"
#include "foundation/date_time.h"
#include "foundation/format_settings.h"
#include "foundation/global_types.h"
#include "foundation/logger_type.h"

// The data set: one converted measurement file in memory. One row per
// measurement (number and time stamp), one value per series and row with a
// null flag, the decimals of each series, and the meta data that tells
// charts and tables how to show the series.
//
// TDataOld holds rows, values, null flags, decimals and the raw meta lines;
// TData adds the parsed meta (series, axes, captions, recorder, settings).
// Only TData is ever created. The file reader and writers are defined with
// the converted data text format (data_file_format.cpp), the default meta
// with the meta templates (meta_template.cpp).

// A row value as the conversion hands it over: a number, or Null.
using TRowValue = std::optional<double>;
// A measurement number; Null when a file row held none (stored as 0).
using TRowNumber = std::optional<int64_t>;

// Add stores this for a Null value without setting the null flag; every
// value above NullThreshold is written as the null text.
constexpr double NullSentinel = 1e11;
constexpr double NullThreshold = 9e10;

// Series and axis ids that meta lines may name (a larger id in a damaged
// file would allocate storage for that many series).
constexpr int MaxMetaId = 999;

// Row storage whose growth leaves new elements uninitialised: a conversion
// sizes its arrays once for the whole memory and then writes every row, so
// zero-filling them first only costs time and touches pages early.
// Large row arrays come from their own mapping with transparent huge pages
// requested: a full memory's rows then fault in a few big pages instead of
// one page fault per 4 KB.
void* AllocateRowStorage(size_t ABytes);
void FreeRowStorage(void* AStorage, size_t ABytes) noexcept;
// Has the system back the pages of ABytes from AStart with memory now, as a
// first write would, without writing: rows about to be added then do not
// wait for it. Harmless for memory that is no longer the arrays' (nothing is
// written); does nothing where the system cannot.
void PrefaultRowStorage(const void* AStart, size_t ABytes) noexcept;

template <typename T>
struct TRowAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = TRowAllocator<U>;
    };
    TRowAllocator() = default;
    template <typename U>
    TRowAllocator(const TRowAllocator<U>&) noexcept
    {
    }
    T* allocate(size_t ACount)
    {
        if (ACount > static_cast<size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(AllocateRowStorage(ACount * sizeof(T)));
    }
    void deallocate(T* AStorage, size_t ACount) noexcept { FreeRowStorage(AStorage, ACount * sizeof(T)); }
    template <typename U>
    void construct(U* APtr) noexcept
    {
        ::new (static_cast<void*>(APtr)) U;
    }
    template <typename U, typename... Args>
    void construct(U* APtr, Args&&... AArgs)
    {
        ::new (static_cast<void*>(APtr)) U(std::forward<Args>(AArgs)...);
    }
};
template <typename T>
using TRowColumn = std::vector<T, TRowAllocator<T>>;

// Receives the parsed meta lines (ApplyMeta).
class IMetaListener {
public:
    virtual ~IMetaListener() = default;
    virtual void Axis(int AID, const QString& ACaption, TColor AColor, bool AInverted) = 0;
    virtual void Series(int AID, const QString& ACaption, TColor AColor, int AAxisID,
                        const QString& AColumnCaption, int ADecimals) = 0;
    virtual void Chart(const QString& ACaption, const QString& ASubTitle) = 0;
    virtual void Recorder(int ASequence, TLoggerType AType, int ASerial) = 0;
    virtual void HistogramSetting(int ASetting) = 0;
    virtual void PuSettings(const QString& ATempLimit, const QString& APu, const QString& APuTime,
                            const QString& AMaxCO2) = 0;
};

struct TSeries {
    int FID = 0;               // its index
    QString FCaption;          // legend caption
    TColor FColor = 0;
    int FAxisID = 0;           // the axis it is drawn against
    QString FColumnCaption;    // table column header
    int FDecimals = 0;
    bool operator==(const TSeries&) const = default;
};

struct TAxis {
    int FID = 0;  // its index
    QString FCaption;
    TColor FColor = 0;
    bool FInverted = false;  // values grow downwards (depth)
    bool operator==(const TAxis&) const = default;
};

struct TRecorder {
    TLoggerType FType = PelluneRoderNr;
    uint16_t FSerial = 0;
    int FSequence = 0;
    bool operator==(const TRecorder&) const = default;
};

// Pasteurisation settings, texts as they stand in the meta line.
struct TPu {
    bool FActive = false;
    QString FTempLimit;
    QString FPu;
    QString FPuTime;
    QString FMaxCO2;
    bool operator==(const TPu&) const = default;
};

class TDataOld;

// Follows the rows of a data set as they are added (TData's row streaming):
// called by Add once the row count reaches the threshold it last returned.
// An observer may go on reading the rows it was told of from the set's own
// arrays, on another thread, until RowsChanging.
class IRowObserver {
public:
    virtual ~IRowObserver() = default;
    // The next row count to be told of.
    virtual int RowsAdded(const TDataOld& AData) = 0;
    // The rows told of are about to be changed, moved or freed: returns once
    // nothing reads them any more.
    virtual void RowsChanging() = 0;
};

class TDataOld : public IMetaListener {
public:
    TDataOld() = default;
    // Ends the row streaming before the rows it reads are freed.
    ~TDataOld() override;
    TDataOld(const TDataOld&) = delete;
    TDataOld& operator=(const TDataOld&) = delete;

    // ---- Capacity
    // Sets the row capacity of the numbers, times and every series to
    // ALength (0 or less: 1024). Shrinking cuts rows off (and the row count
    // with them); the row count is otherwise unchanged.
    void SetArrays(int ALength);
    // Resizes the per-series arrays; new series get row storage at the next
    // SetArrays (or when a row is added).
    void SetSeriesCount(int Value);
    int SeriesCount() const { return FSeriesCount; }
    // Row count := ACount, then SetArrays(ACount).
    void SetDataCount(int ACount);
    int DataCount2() const { return FDataCount; }
    void SetDataCount2(int Value)
    {
        RowsChanging();
        FDataCount = Value;
        ++FRowEdits;
    }
    // Row count 0; capacity and contents kept.
    void ClearDataCount()
    {
        RowsChanging();
        FDataCount = 0;
        ++FRowEdits;
    }
    int Capacity() const { return static_cast<int>(FNumber.size()); }
    const QString& FullPath() const { return FFilePath; }
    void SetFullPath(const QString& Value) { FFilePath = Value; }
    // What the reader found missing in its file, to be said once where the
    // set is shown: a last row cut short (not read), or fewer rows than the
    // header counts. Empty when the file was whole.
    const QString& ReadWarning() const { return FReadWarning; }
    void SetReadWarning(const QString& Value) { FReadWarning = Value; }

    // ---- Rows and values
    // Appends a row for the conversion: the first min(series, values) values
    // in order (a Null value stores NullSentinel, flag clear), the remaining
    // series flagged null. For the stationary recorder types outside online
    // measuring it raises DataChunkFull once the row count exceeds
    // DataChunkRows.
    void Add(TRowNumber ANumber, TDateTime ADate, std::span<const TRowValue> AValues);
    void Add(TRowNumber ANumber, TDateTime ADate, std::initializer_list<TRowValue> AValues)
    {
        Add(ANumber, ADate, std::span<const TRowValue>(AValues.begin(), AValues.size()));
    }
    // Adds a run of rows to one set for a conversion thread, with Add's
    // rules: the values as plain numbers, value j Null when bit j of ANulls
    // is set (at most 32 values). Whether the chunk rule holds is looked up
    // once for the run rather than for every row, so the run must not
    // outlive a change of the current recorder or of online measuring. A
    // run of no set (null) is false and adds nothing.
    class TRowRun {
    public:
        TRowRun() = default;
        explicit TRowRun(TDataOld* ASet);
        explicit operator bool() const { return FSet != nullptr; }
        void Add(uint32_t ANumber, TDateTime ADate, const double* AValues, int ACount, uint32_t ANulls)
        {
            FSet->AddValues(ANumber, ADate, AValues, ACount, ANulls, FChunked);
        }

    private:
        TDataOld* FSet = nullptr;
        bool FChunked = false;
    };
    // Appends a row for the reader and the online windows: a Null value
    // sets the null flag.
    void Add2Graph(TRowNumber ANumber, TDateTime ADate, std::span<const TRowValue> AValues);
    void Add2Graph(TRowNumber ANumber, TDateTime ADate, std::initializer_list<TRowValue> AValues)
    {
        Add2Graph(ANumber, ADate, std::span<const TRowValue>(AValues.begin(), AValues.size()));
    }
    // Stores a value and clears its flag; a row at or beyond the end of that
    // series' arrays grows them (that series only) to AIndex + 1000 first.
    // The row count is not changed.
    void SetValue(int ASeries, int AIndex, double AValue);

    bool IsNull(int ASeries, int AIndex) const { return FIsNull[ASeries][AIndex] != 0; }
    uint32_t MeasurementNumber(int AIndex) const { return FNumber[AIndex]; }
    double ReadMeas(int j, int i) const { return FMeasurement[j][i]; }
    int GetDecimals(int j) const { return FDecimals[j]; }
    TDateTime ReadDate(int AIndex) const { return FDate[AIndex]; }

    // The arrays themselves (charts bind them with DataCount2, no copy).
    // The writable ones count as a change of the rows (they may be written
    // through): read through a const set.
    TRowColumn<double>& XValue()
    {
        RowsEdited();
        return FDate;
    }
    const TRowColumn<double>& XValue() const { return FDate; }
    TRowColumn<double>& YValue(int AIndex)
    {
        RowsEdited();
        return FMeasurement[AIndex];
    }
    const TRowColumn<double>& YValue(int AIndex) const { return FMeasurement[AIndex]; }
    const TRowColumn<uint32_t>& Numbers() const { return FNumber; }
    // Rows at or above the row count may hold anything.
    const TRowColumn<uint8_t>& Nulls(int AIndex) const { return FIsNull[AIndex]; }
    // Counts the changes that can alter rows already added (row count set,
    // values, flags, times or numbers replaced, series changed, the arrays
    // handed out for writing).
    int RowEdits() const { return FRowEdits; }

    void SetYValues(int AIndex, std::vector<double> AValues);
    // Null flags in and out (one byte per row, non-zero = null).
    void SetNulls(int AIndex, std::span<const uint8_t> ANulls);
    std::vector<uint8_t> GetNulls(int AIndex) const;
    // Takes over (copies) the time stamps of another data set.
    void SetDates(const TDataOld& AData);
    // Numbers of length DataCount2, as many copied from AData as both hold.
    void SetMeasurementNumbers(const TDataOld& AData);

    // ---- Raw meta lines
    void AddMeta(const QString& ALine) { FMetaData.append(ALine); }
    int MetaCount() const { return static_cast<int>(FMetaData.size()); }
    QString GetMeta(int AIndex) const { return FMetaData.at(AIndex); }
    const QStringList& MetaLines() const { return FMetaData; }
    void MetaClear() { FMetaData.clear(); }

    // Builders: one meta line each, appended.
    void AddMeta_Axis(int AID, const QString& ACaption, TColor AColor, bool AInverted);
    void AddMeta_Series(int AID, const QString& ACaption, TColor AColor, int AAxisID,
                        const QString& AColumnCaption, int ADecimals);
    void AddMeta_Series2(int AID, const QString& ACaption, TColor AColor, int AAxisID,
                         const QString& AColumnCaption, const QString& ADecimals);
    void AddMeta_Chart(const QString& ACaption, const QString& ASubTitle);
    void AddMeta_Recorder(int ARecorderSequence, TLoggerType AType, int ARecorderSerial);
    void AddMeta_HistogramSetting(int ASetting);
    void AddMeta_PuSettings(const QString& ATempLimit, const QString& APU, const QString& APUTime,
                            const QString& AMaxCO2);

    // Feeds every meta line to the listener. Throws EConvertError for a
    // number, colour or Boolean it cannot read; lines before stay applied.
    void ApplyMeta(IMetaListener& AMetaListener);

    // Appends the default meta lines of a file without any (the caller
    // applies them). Defined with the meta templates.
    void Legacy(const QString& AChartCaption, const QString& AChartSubTitle, TLoggerType AType,
                int ASequence, int ASerial, int ATrendNr, const TChTType& AChartTitles, int AChannels,
                int AHistogramSetting, bool AGMTChart, bool AShowPU, bool AShowCO2,
                const QString& ATempLimit, const QString& APU, const QString& APUTime,
                const QString& AMaxCO2);

    // ---- IMetaListener: only Series does something here (series count and decimals).
    void Axis(int, const QString&, TColor, bool) override {}
    void Series(int AID, const QString& ACaption, TColor AColor, int AAxisID, const QString& AColumnCaption,
                int ADecimals) override;
    void Chart(const QString&, const QString&) override {}
    void Recorder(int, TLoggerType, int) override {}
    void HistogramSetting(int) override {}
    void PuSettings(const QString&, const QString&, const QString&, const QString&) override {}

    virtual void WriteToFile(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings) = 0;

protected:
    // Add's work for a row of ACount values, value j given by AValueOf(j)
    // (NullSentinel for a Null). AChunked: the chunk rule holds.
    template <typename TValueOf>
    void AppendRow(uint32_t ANumber, TDateTime ADate, int ACount, TValueOf AValueOf, bool AChunked);
    void AddValues(uint32_t ANumber, TDateTime ADate, const double* AValues, int ACount, uint32_t ANulls,
                   bool AChunked);
    // Capacity for one more row: doubles (at least 1024 rows more).
    void GrowForNextRow();
    // Gives the times and every series the row storage of the numbers.
    void EnsureSeriesStorage();
    // Before rows already added are changed, moved or freed: the row
    // streaming stops reading them.
    void RowsChanging()
    {
        if (FRowObserver)
            FRowObserver->RowsChanging();
    }
    void RowsEdited()
    {
        RowsChanging();
        ++FRowEdits;
    }

    // Rows below FDataCount are always initialised; rows above it only once
    // written (or zeroed by SetDataCount / SetValue).
    TRowColumn<uint32_t> FNumber;
    TRowColumn<double> FDate;
    std::vector<TRowColumn<double>> FMeasurement;
    std::vector<TRowColumn<uint8_t>> FIsNull;
    std::vector<int> FDecimals;
    int FSeriesCount = 0;
    int FDataCount = 0;
    int FRowEdits = 0;
    // Every column is known to hold the rows of the numbers (Add then needs
    // no check); cleared whenever a column or the series count changes size.
    bool FStorageChecked = false;
    // Told of the rows as they are added, from row count FObserverAt on.
    std::unique_ptr<IRowObserver> FRowObserver;
    int FObserverAt = 0;
    QStringList FMetaData;
    QString FFilePath;
    QString FReadWarning;
};

class TData : public TDataOld {
public:
    TData() = default;

    // ---- File operations (converted data text format)
    // Reads a converted data file into a new data set. Throws EFileError
    // ("File does not exist" CR path; "Data-file/PC settings mismatch" CR
    // path; read errors) or EConvertError (a value, date or count it cannot
    // read, with the line number; a header cut inside a line, or a data set
    // header without its count; a file whose only row is cut). A whole header
    // without a row is an empty set. A file whose last line lacks its line
    // end, or that holds fewer rows than its count, opens with a ReadWarning.
    static std::unique_ptr<TData> CreateFromFile(const QString& AFilePath);
    // Writes header and rows to FullPath (atomically), or appends the rows
    // only while DataAppendMode is set.
    void WriteToFile(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings) override;
    // As WriteToFile, to a staging name that its caller renames into place:
    // a plain write that does not wait for the disk (the caller's rename
    // makes the replacement atomic).
    void WriteToStagingFile(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings);
    // The same to APath, a temporary that its caller named and renames over
    // FullPath (which the set keeps). Rows are appended to FullPath while
    // DataAppendMode is set.
    void WriteToStagingFile(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings,
                            const QString& APath);
    // Formats the rows on a thread of their own as they are added (Add),
    // in the layout these settings give, so that the next WriteToFile or
    // WriteToStagingFile finds most of its text made. That text is used
    // only if the rows were not changed after they were added and the
    // settings and series are those given here; otherwise the rows are
    // formatted again. Rows must not be changed through XValue or YValue
    // meanwhile. The text is kept in a file beside FullPath while it is
    // made (RowSpillFilePath), where such a file can be made.
    void BeginRowStreaming(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings);
    // The file the streamed text of a set of AFilePath is kept in while it
    // is made: ".<file name>.spill" beside it. Named before it is made, so
    // that whoever writes the set can account for it.
    static QString RowSpillFilePath(const QString& AFilePath);
    // Creates or overwrites FullPath with the header alone, ending with a
    // row count of 65535; the online windows append the rows themselves.
    void AssignAndHeader(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings);

    // ---- Parsed meta
    int AxesCount() const { return static_cast<int>(FAxes.size()); }
    const QString& Caption() const { return FChartCaption; }
    const QString& SubTitle() const { return FChartSubTitle; }
    const TPu& Pu() const { return FPu; }
    int HistogramSetting2() const { return FHistogramSetting; }
    bool HistogramSet() const { return FHistogramSet; }
    const TRecorder& Recorder2() const { return FRecorder; }
    int MsInterval() const { return FMsInterval; }
    bool MsIntervalSet() const { return FMsIntervalSet; }
    void SetMsInterval(int Value);
    int FrequencyHz() const { return FFrequencyHz; }
    bool FrequencyHzSet() const { return FFrequencyHzSet; }
    void SetFrequencyHz(int Value);

    // Appends an axis / a series (id = index); returns the index. A new
    // series gets row storage at the next SetArrays (or row).
    int AddAxis(const QString& ACaption, TColor AColor, bool AInverted);
    int AddSeries(int AAxisID, const QString& ACaption, const QString& AColumnCaption, TColor AColor,
                  int ADecimals);
    TSeries GetSeries(int AIndex) const { return FSeries.at(AIndex); }
    TAxis GetAxis(int AIndex) const { return FAxes.at(AIndex); }
    int SeriesInfoCount() const { return static_cast<int>(FSeries.size()); }

    void SetChart(const QString& ACaption, const QString& ASubTitle) { Chart(ACaption, ASubTitle); }
    void SetRecorder(int ARecorderSequence, TLoggerType ARecorderType, int ARecorderSerial)
    {
        Recorder(ARecorderSequence, ARecorderType, ARecorderSerial);
    }
    void SetRecorder(const TRecorder& ARecorder) { FRecorder = ARecorder; }

    // ---- IMetaListener
    void Axis(int AID, const QString& ACaption, TColor AColor, bool AInverted) override;
    void Series(int AID, const QString& ACaption, TColor AColor, int AAxisID, const QString& AColumnCaption,
                int ADecimals) override;
    void Chart(const QString& ACaption, const QString& ASubTitle) override;
    void Recorder(int ASequence, TLoggerType AType, int ASerial) override;
    void HistogramSetting(int ASetting) override;
    void PuSettings(const QString& ATempLimit, const QString& APu, const QString& APuTime,
                    const QString& AMaxCO2) override;

private:
    void Write(const QString& AFieldSeperator, const TFormatSettings& AFormatSettings, bool AAtomic,
               const QString& APath);

    std::vector<TSeries> FSeries;
    std::vector<TAxis> FAxes;
    QString FChartCaption;
    QString FChartSubTitle;
    TRecorder FRecorder;
    TPu FPu;
    int FHistogramSetting = 0;
    bool FHistogramSet = false;
    int FMsInterval = 0;
    bool FMsIntervalSet = false;
    int FFrequencyHz = 0;
    bool FFrequencyHzSet = false;
};

// Walks one series, visiting only rows whose null flag is clear.
class TDataIteratorSkipNulls {
public:
    TDataIteratorSkipNulls(TDataOld& AData, int ASeries) : FData(AData), FSeries(ASeries) {}
    // Moves to the next non-null row; false once past the row count.
    bool Next();
    TDateTime GetTime() const { return FData.ReadDate(FIndex); }
    double GetValue() const { return FData.ReadMeas(FSeries, FIndex); }
    // Overwrites the current row's value (null flag unchanged).
    void SetValue(double AValue) { FData.YValue(FSeries)[static_cast<size_t>(FIndex)] = AValue; }

    TDataOld& FData;
    int FSeries;
    int FIndex = -1;
};

// ---- Shared flags of the conversion (one conversion at a time).
// Row count after which a stationary recorder's data sets are flushed.
int& DataChunkRows();
// Set by Add when that count is exceeded; the conversion flushes and clears it.
bool& DataChunkFull();
// WriteToFile appends rows without a header while set.
bool& DataAppendMode();
// Set while an online measurement runs; Add then ignores the chunk rules.
bool& OnlineMeasurementActive();

// The stationary recorder types whose conversion writes in chunks (21, 27,
// 35, 39, 42) and whose data sets hold 11000 rows.
bool IsChunkedRecorderType(TLoggerType AType);

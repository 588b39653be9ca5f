#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/date_time.h"
#include "foundation/register_image_ops.h"

class TData;

// The satellite pop-up tag's summary buffers: the bulk buffer of two-minute
// temperatures and depths, the convert buffer of three-value samples, the
// tilt test-surface buffer, the light buffer and the statistics buffer. Each
// is read from the tag as a raw dump (one decimal byte a line), decoded from
// its bit-packed records and written as data sets of the tag's file kinds,
// which are then shown in the chart window.

// ---- The section table: 26 bytes of the tag's RAM (its bytes 38 to 63,
// from 0) as the RAM file gives them. Numbers are little-endian.
struct TPtHverixSectionSizes {
    static constexpr int FirstRamByte = 38;
    std::array<uint8_t, 26> Bytes{};

    uint16_t LogRecords() const { return static_cast<uint16_t>(Bytes[0] | (Bytes[1] << 8)); }
    uint32_t Convert() const { return Dword(6); }
    uint32_t TestSurface() const { return Dword(10); }
    uint32_t Bulk() const { return Dword(14); }
    uint32_t Statistics() const { return Dword(18); }
    uint32_t Light() const { return Dword(22); }
    void SetConvert(uint32_t v) { SetDword(6, v); }
    void SetBulk(uint32_t v) { SetDword(14, v); }
    void SetStatistics(uint32_t v) { SetDword(18, v); }
    void SetLight(uint32_t v) { SetDword(22, v); }
    // Takes bytes 38..63 of a RAM image given from its byte 0.
    void TakeFromRam(const uint8_t* ARam, int ASize);

private:
    uint32_t Dword(int AOffset) const;
    void SetDword(int AOffset, uint32_t AValue);
};
TPtHverixSectionSizes& PtHverixSectionSizes();

// PtHverixIntervalFactor (foundation/register_image_ops.h): bulk values are
// 20 x this factor seconds apart, as the tag's register image says.

// Set while the Argos import converts its message files: the light and
// statistics readers then decode the file they are given and read nothing
// from the tag.
bool& ArgosImportMode();

// The largest section each reader asks for, whatever the table says.
constexpr uint32_t MaxConvertSection = 0x910000;
constexpr uint32_t MaxTestSurfaceSection = 0x20000;
constexpr uint32_t MaxBulkSection = 0x150000;
constexpr uint32_t MaxStatisticsSection = 0x30000;
constexpr uint32_t MaxLightSection = 0x20000;

// Read commands of the sections.
constexpr uint8_t ConvertSectionCommand = 0x34;
constexpr uint8_t BulkSectionCommand = 0x35;
constexpr uint8_t StatisticsSectionCommand = 0x36;
constexpr uint8_t LightSectionCommand = 0x37;
constexpr uint8_t TestSurfaceSectionCommand = 0x38;
constexpr uint8_t LogSectionCommand = 0x8C;

// ---- Decoding
// Times of the records count from 2014-01-01 00:00:00.
TDateTime PtHverixEpoch();
// Field of AWidth bits (at most 32) at bit ABit of the record at ARecord;
// record bits are numbered from the least significant bit of the first byte.
uint32_t RecordBits(const uint8_t* ARecord, int ABit, int AWidth);
// The values a short last bulk record holds, from its bytes after the time
// word.
int BulkTemperatureCount(int ABytesAfterTime);
int BulkDepthCount(int ABytesAfterTime);

// The decoders fill data sets made for their kinds (series in the order of
// the kind's template); rows are appended.
void DecodeBulk(const QByteArray& ABytes, TData& ABut);
void DecodeLight(const QByteArray& ABytes, TData& ALit);
void DecodeStatistics(const QByteArray& ABytes, TData& AStt, TData& AStb);
void DecodeTestSurface(const QByteArray& ABytes, TData& ACtt);
void DecodeConvert(const QByteArray& ABytes, TDateTime AStartTime, TData& ACot, TData& ACotRaw);

// A new data set of the current recorder for a kind ("BUT", "COT.DAB" ...),
// its file AFilePath with the kind as extension.
std::unique_ptr<TData> NewBufferDataSet(const QString& AFilePath, const QString& AKind);

// Shows a written data set in the chart window; the program installs it.
// Unset: the set is only written.
using TOpenBufferGraph = std::function<void(std::unique_ptr<TData>)>;
TOpenBufferGraph& PtHverixOpenGraph();

// ---- Readers
// The packet download of ACount bytes after the start command ACommand into
// the dump AFilePath (one decimal byte a line).
using TSectionDownload = std::function<bool(const QString& AFilePath, uint8_t ACommand, int ACount)>;

class TPtHverixBuffers {
public:
    // ADownload: how a section is read; unset, the tag command object's
    // packet download (TPtHverixBasic::ReadBufferDataFromLogger).
    explicit TPtHverixBuffers(TSectionDownload ADownload = {});

    bool ReadBufferDataFromLogger(const QString& AFilePath, uint8_t ACommand, int ANumberOfBytes);
    // Each reads its section into AFilePath + ".DAD", decodes it and writes
    // and shows the data sets named after AFilePath. False when the download
    // failed (no data set then). Files that cannot be written throw.
    bool ReadBufferCalc2Min(const QString& AFilePath);
    // In import mode the two below decode AFilePath itself and read nothing.
    bool ReadBufferCalcLight(const QString& AFilePath);
    bool ReadBufferCalcStat(const QString& AFilePath);
    bool ReadBufferConvertData(const QString& AFilePath, TDateTime AStartTime);
    bool ReadBufferTestSurface(const QString& AFilePath);

    // The convert buffer into the data sets "COT" and "COT.DAB" named after
    // AFilePath, the first sample 20 s before AStartTime.
    static void ConvertCOT(const QString& AFilePath, TDateTime AStartTime, const QByteArray& ABuffer);

private:
    // Downloads ACount bytes (when not importing) and reads the dump back.
    bool Fetch(const QString& ADump, uint8_t ACommand, uint32_t ASize, uint32_t AMax, QByteArray& ABytes);
    TSectionDownload FDownload;
};

// Writes a data set with the program's data-file settings and shows it.
// Inside a conversion run (TResultRun) the file is one of the run's results:
// undone with it, and shown only once the run stood.
void WriteAndShowBufferSet(std::unique_ptr<TData> AData);

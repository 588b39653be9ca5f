#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <cstdint>
#include <vector>

class TData;

// Retrieval of the acoustic transmitter's message memory (MES records, 6
// bytes each). After the start byte '*' the recorder sends its memory in
// pages of 259 bytes: 256 data bytes, a page check byte (page + 171) mod 256
// and the CRC-16 of the data, high byte first. The PC answers each page with
// 'U' (next) or '3' (again) and ends with 0xCC.

inline constexpr int MesPageSize = 259;
inline constexpr int MesPageData = 256;
inline constexpr int MesMaxPages = 341;
inline constexpr int MesReadsPerPage = 5;  // a bad page is asked again 4 times
inline constexpr int MesSkippedPage = 85;  // its first data byte is not part of the records

// The comparison tool, while it runs, takes every record as the bench
// panels' packages (online/compare_tool.h): message 85, the six bytes. A
// record not taken within the tool's limit is not sent again.

// A page is good: all 259 bytes, the check byte of its number and the CRC.
bool CheckMesPage(const uint8_t* APage, int ACount, int APageNumber);
// Pages to read for a byte count: (bytes + 255) div 256, at most 341.
int MesPagesFor(int32_t AByteCount);

// How a retrieval ended.
struct TMesTransferResult {
    bool Started = false;  // the recorder echoed the start byte
    int PagesAsked = 0;
    int PagesRead = 0;     // good pages, from page 0 on
    int Resends = 0;       // pages asked again
    bool Complete() const { return Started && PagesRead == PagesAsked; }
};

class TRetrieveMESData {
public:
    // Reads through Form2's link (the serial port, or the attached device).
    TRetrieveMESData() : FBuffer(static_cast<size_t>(MesMaxPages) * MesPageSize, 0) {}

    // The page transfer for MesByteCount.
    TMesTransferResult Execute();
    const TMesTransferResult& Result() const { return FResult; }

    // Record k (0-based) of the record stream: consecutive pages' data bytes
    // without the first byte of page 85. False when it reaches past the
    // pages that arrived.
    bool Record(int AIndex, std::array<uint8_t, 6>& ARecord) const;
    // Records that lie wholly within the pages that arrived (at most
    // MesRecordCount).
    int RecordsAvailable() const;

    // The records as the .DAM (six decimal lines each) and .MES (hex, last
    // byte first) files and the data set of kind "DMT" (written to its file),
    // all beside ADataFileName. Returns the data set; throws EFileError
    // naming a file that cannot be written.
    std::unique_ptr<TData> Dump2Compare(const QString& ADataFileName);

    // For tests: the page buffer as received.
    const std::vector<uint8_t>& Buffer() const { return FBuffer; }

private:
    uint16_t FPage = 0;
    uint16_t FBufferUsed = 0;
    std::vector<uint8_t> FBuffer;
    TMesTransferResult FResult;
};

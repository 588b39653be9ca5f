/*
 * Fetches the transmitter's memory page by page into one buffer and turns it into six-byte records
 * and result files. Execute must run first: it stores whole received pages, check bytes included,
 * and counts the good ones from page 0. Record then maps a position in the record stream to that
 * buffer and refuses anything beyond the good pages. Dump2Compare builds the files from the
 * records available, so a transfer that broke off still yields its intact part.
 */
#include "recorder_workflows/mes_retrieval.h"

#include <algorithm>
#include <QFileInfo>
#include <QLocalSocket>
#include <memory>
#include <span>

#include "data/data_set.h"
#include "data/meta_template.h"
#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/part_file_write.h"
#include "foundation/text_codec.h"
#include "foundation/transmit_record.h"
#include "link/connection.h"
#include "online/compare_tool.h"
#include "link/memory_pointer.h"

namespace {

constexpr char StartByte = '*';
constexpr char PageOk = 'U';
constexpr char PageAgain = '3';
constexpr char EndByte = static_cast<char>(0xCC);

void Send(char AByte) { Form2().ComportWriteStr(QByteArray(1, AByte)); }

// Position in the page buffer of record-stream byte k.
qsizetype StreamOffset(qsizetype k)
{
    // Page 85 gives up its first byte: from there on the stream is one on.
    const qsizetype skipAt = qsizetype(MesSkippedPage) * MesPageData;
    // The skip starts at stream byte 85 * 256 = 21760. Byte 21759 is still page 84, data byte 255;
    // byte 21760 becomes 21761, which is page 85, data byte 1.
    if (k >= skipAt)
        ++k;
    // Data pages are 256 bytes but lie 259 apart in the buffer, so the three check bytes are
    // stepped over: stream byte 256 is found at offset 259.
    return (k / MesPageData) * MesPageSize + k % MesPageData;
}

// Whole or not at all, the earlier file kept; the failure names the file
// and the system's reason.
void Save(const QString& AFileName, const QByteArray& ABytes)
{
    TWholeFile f(AFileName);
    if (!f.Open() || !f.Write(ABytes) || !f.Commit())
        throw EFileError(QStringLiteral("Cannot write ") + f.FailureText());
}

}  // namespace

bool CheckMesPage(const uint8_t* APage, int ACount, int APageNumber)
{
    if (ACount != MesPageSize)
        return false;
    // The check byte wraps: page 84 carries 255 and page 85 carries 0. A repeated or lost page is
    // thus noticed even when its CRC is right.
    if (APage[256] != static_cast<uint8_t>((APageNumber + 171) % 256))
        return false;
    const uint16_t crc = CalcCrc16Block(APage, MesPageData);
    return crc == static_cast<uint16_t>(APage[257] * 256 + APage[258]);
}

int MesPagesFor(int32_t AByteCount)
{
    if (AByteCount <= 0)
        return 0;
    // Rounds up to whole pages: 256 bytes need one page, 257 need two. The limit matches the size
    // of the buffer, so a larger count cannot write past its end.
    return std::min<int>((AByteCount + 255) / 256, MesMaxPages);
}

TMesTransferResult TRetrieveMESData::Execute()
{
    FResult = TMesTransferResult();
    Form2().ClearBuffer();
    Send(StartByte);
    QByteArray echo;
    if (Form2().ComportReadStr(echo, 1) != 1 || echo[0] != StartByte)
        return FResult;  // not the acoustic transmitter, or asleep
    FResult.Started = true;
    Send(PageOk);

    // With a byte count of zero or less the loop is skipped, and the result counts as complete
    // with no pages.
    FResult.PagesAsked = MesPagesFor(MesByteCount());
    for (FPage = 0; FPage < FResult.PagesAsked; ++FPage) {
        uint8_t* page = FBuffer.data() + size_t(FPage) * MesPageSize;
        bool good = false;
        for (int read = 1; read <= MesReadsPerPage && !good; ++read) {
            std::fill(page, page + MesPageSize, uint8_t(0));
            // A short read leaves a count below 259, which CheckMesPage rejects before it looks at
            // the contents.
            FBufferUsed = static_cast<uint16_t>(Form2().ComportReadBuffer(std::span<uint8_t>(page, MesPageSize)));
            good = CheckMesPage(page, FBufferUsed, FPage);
            if (good) {
                Send(PageOk);
            } else if (read < MesReadsPerPage) {
                // Late bytes of the bad page must not start the next read.
                Form2().ClearBuffer();
                Send(PageAgain);
                ++FResult.Resends;
            }
        }
        if (!good) {
            // A page that never arrived holds zeros, not a half page.
            std::fill(page, page + MesPageSize, uint8_t(0));
            Send(EndByte);
            return FResult;
        }
        // Reached only after a good page, so the count also marks the end of an unbroken run from
        // page 0.
        ++FResult.PagesRead;
    }
    Send(EndByte);
    return FResult;
}

bool TRetrieveMESData::Record(int AIndex, std::array<uint8_t, 6>& ARecord) const
{
    for (int i = 0; i < 6; ++i) {
        const qsizetype at = StreamOffset(qsizetype(AIndex) * 6 + i);
        // Checked for each byte because a record can cross pages: record 42 covers stream bytes
        // 252 to 257 and needs pages 0 and 1. On false, ARecord may already be partly filled.
        if (at / MesPageSize >= FResult.PagesRead)
            return false;
        ARecord[static_cast<size_t>(i)] = FBuffer[static_cast<size_t>(at)];
    }
    return true;
}

int TRetrieveMESData::RecordsAvailable() const
{
    std::array<uint8_t, 6> r{};
    int n = 0;
    // Offsets grow with the index, so the first record that fails ends the count. One good page
    // gives 42 records, the last ending at byte 251.
    while (n < MesRecordCount() && Record(n, r))
        ++n;
    return n;
}

std::unique_ptr<TData> TRetrieveMESData::Dump2Compare(const QString& ADataFileName)
{
    const QFileInfo info(ADataFileName);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    auto set = std::make_unique<TData>();
    TData& data = *set;
    InitDataFromTemplate(data, CurrentLogger(), QStringLiteral("DMT"), ADataFileName);

    // The comparison tool, when it runs, gets the records as they are read.
    QLocalSocket compare;
    compare.connectToServer(CompareToolServerName());
    const bool toCompare = compare.waitForConnected(CompareToolLimitMs);

    QByteArray dam;
    QStringList mes;
    const int records = RecordsAvailable();
    for (int k = 0; k < records; ++k) {
        std::array<uint8_t, 6> bytes{};
        Record(k, bytes);
        // The state is asked again for each record: if the tool closes midway, the remaining
        // records still reach the files.
        if (toCompare && compare.state() == QLocalSocket::ConnectedState) {
            compare.write(CompareToolMessage(CompareToolTxId, bytes.data()));
            compare.waitForBytesWritten(CompareToolLimitMs);
        }
        TTransmitRecord r;
        UnpackTransmitRecord(r, bytes);
        // The running number serves as both row number and time value, so the rows lie one time
        // unit apart.
        const int number = data.DataCount2() + 1;
        data.Add(static_cast<TRowNumber>(number), static_cast<TDateTime>(number),
                 {double(r.Value1), double(r.Value2), double(r.Value3)});
        for (uint8_t b : bytes)
            dam += QByteArray::number(b) + "\r\n";
        mes << TransmitRecordToHex(r);
    }
    if (toCompare)
        compare.disconnectFromServer();
    // The files are written in turn, so a failure here leaves the .MES and data files of this call
    // unwritten.
    Save(base + QStringLiteral(".DAM"), dam);
    WriteTextFileLines(base + QStringLiteral(".MES"), mes);
    data.WriteToFile(QStringLiteral("\t"), DataFormatSettings());
    return set;
}

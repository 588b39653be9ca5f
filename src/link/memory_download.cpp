/*
 * Fetches a recorder's memory over the serial or USB link and writes each byte as a decimal text
 * line into a dump file. DownloadMemoryToFile opens the dump and runs a TPacketDownload, which
 * first has MakePacketLayout plan the packet count, sizes and numbers from type and version, then
 * reads, checks, stores and acknowledges packet by packet. ReadMemoryToFile instead takes the
 * memory as one unnumbered stream in chunks. Both report through the shared counters, LastComError
 * and DumpFileError, which the next transfer overwrites, so callers must read them before starting
 * another. A dump counts as good once it has been synced and closed without error.
 */
#include "link/memory_download.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/part_file_write.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"
#include "link/command_primitives.h"
#include "link/connection.h"

// Indexed by logger type: from this firmware version on, a packet ends in a CRC-16, below it in a
// single check byte. For type 2 the entry is 16, so version 15 has 2 trailing bytes (number,
// check) and version 16 has 3. An entry of 255 keeps versions up to 254 on the check byte.
constinit const TPerTypeBytes PacketCrc16MinVersion = {
    //0   1    2   3   4   5   6    7  8  9
    255, 255, 16, 11, 11, 11, 255, 2, 5, 4,
    3,   3,   8,  1,  1,  1,  1,   1, 1, 1,   // 10..19
    1,   1,   1,  1,  255, 1, 255, 1, 1, 1,   // 20..29
    1,   255, 1,  1,  1,  1,  1,   1, 1, 1,   // 30..39
    1,   1,   1,  1,  1,                      // 40..44
};

namespace {

// Results of the latest transfer, handed out by reference through the accessors further down and
// put back to defaults by the registered reset.
struct TDownloadState {
    int32_t ReceivedByteCount = 0;
    TPacketStatistics Statistics;
    QString DumpFileError;
};

TDownloadState& state()
{
    // A function-local static is built on first use, so the state exists whenever the reset or an
    // accessor asks for it, whatever the order of static initialisation.
    static TDownloadState s;
    return s;
}

const GlobalsRegistrar downloadReset("link", [] { state() = TDownloadState(); });

constexpr std::array<uint8_t, 256> MakeCrc8Table()
{
    // Each entry is its index shifted through eight steps of the polynomial 0x07. Entry 1 reaches
    // 0x80 after seven shifts, and the eighth drops that bit and leaves 0x07; entry 2 gets there
    // one step earlier and ends as 0x0E.
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint8_t c = static_cast<uint8_t>(i);
        for (int b = 0; b < 8; ++b)
            c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : (c << 1));
        table[static_cast<size_t>(i)] = c;
    }
    return table;
}
constexpr std::array<uint8_t, 256> Crc8Table = MakeCrc8Table();

// Types that wait EchoDelay before the '3' or 0xCC of a cancelled read.
bool CancelWaitType(int type)
{
    return In(type, {3, 18, 19, 20, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44});
}


int64_t CeilDiv(int64_t a, int64_t b)
{
    // Rounds up for positive counts: 257 bytes in packets of 256 give 2. Zero or a negative count
    // gives 0.
    return a <= 0 ? 0 : (a + b - 1) / b;
}

// Size of the last packet when packets hold 256 bytes: 300 gives 44, 512 gives 256. A count of 0
// would also give 256, so callers must deal with 0 first.
int RemainderOr256(int64_t count)
{
    const int r = static_cast<int>(count % 256);
    return r == 0 ? 256 : r;
}

// u is the data size of packet 1 and v the base of its packet number; both shape the plan. e1 is
// merely passed on as FirstBankEnd and takes no part in counting packets.
struct TBankRow {
    int u;
    int v;
    int64_t e1;
};

// u, v and E1 of the banked layouts, by variant.
TBankRow BankRow(int type, uint8_t version, bool bank64k)
{
    // The same type can have different rows in the two bank sizes, so the caller must settle the
    // bank size first. Type 0 has v = 1 with 32k banks and v = 0 with 64k banks. Types not listed
    // fall to the same row as type 0.
    if (!bank64k) {
        switch (type) {
        case 0: return {46, 1, 32558};
        case 1: return version == 1 ? TBankRow{114, 2, 32370} : TBankRow{36, 2, 32292};
        case 26: case 31: return {36, 2, 32292};
        case 2: case 3: case 4: case 18: case 20: return {192, 2, 32448};
        case 5: return TavikCtdOldIndON() ? TBankRow{36, 2, 32292} : TBankRow{36, 3, 32036};
        case 6: return {112, 2, 32368};
        case 7: case 11: return {162, 2, 32418};
        case 8: return {36, 3, 32036};
        case 9: case 10: case 15: return {192, 3, 32192};
        case 12: return {192, 1, 65217};
        case 13: return {192, 2, version < 9 ? 7872 : 65216};
        case 14: return {192, 2, 64960};
        case 16: return TavikMagneticOldIndON() ? TBankRow{192, 2, 32192} : TBankRow{192, 3, 64704};
        case 17: return {256, 4, 31936};
        case 23: return {192, 2, version < 2 ? 32448 : 65216};
        default: return {46, 1, 32558};
        }
    }
    switch (type) {
    case 0: case 18: case 26: case 31: return {46, 0, 65326};
    case 1: return {114, 2, 65426};
    case 2: case 4: return {192, 1, 65216};
    case 3: return QuelpSubType2() ? TBankRow{256, 0, 65216} : TBankRow{192, 2, 65216};
    case 5: case 8: return {36, 2, 64804};
    case 6: return {112, 1, 65136};
    case 7: case 11: return {162, 1, 65186};
    case 9: case 10: case 14: case 15: return {192, 2, 64960};
    case 12: return {192, 1, 65217};
    case 13: return {192, 2, 16064};
    case 16: return TavikMagneticOldIndON() ? TBankRow{192, 2, 64960} : TBankRow{192, 3, 64704};
    case 17: return {256, 4, 64511};
    case 20: case 23: return {192, 2, 32448};
    default: return {46, 0, 65326};
    }
}

// Text lines "0\r\n" .. "255\r\n" of the dump.
struct TDumpLines {
    // Five characters hold the longest line, "255\r\n". There is no terminator, so the length
    // array must be used to know where a line ends.
    std::array<std::array<char, 5>, 256> text{};
    std::array<uint8_t, 256> length{};
    TDumpLines()
    {
        for (int i = 0; i < 256; ++i) {
            const QByteArray s = QByteArray::number(i) + "\r\n";
            std::copy(s.begin(), s.end(), text[static_cast<size_t>(i)].begin());
            length[static_cast<size_t>(i)] = static_cast<uint8_t>(s.size());
        }
    }
};

const TDumpLines& DumpLines()
{
    static const TDumpLines lines;
    return lines;
}

void NoteDumpFileError(const QFile& AFile, const QString& AReason)
{
    state().DumpFileError =
        QStringLiteral("The dump %1 could not be written: %2").arg(QDir::toNativeSeparators(AFile.fileName()), AReason);
}

// Appends the dump lines of ACount bytes to the file; false on a write
// error, the file then cut back to where these lines began: the dump ends
// with the last packet kept whole, never with part of a line the conversion
// would take for a value.
bool WriteDumpBytes(QFile& AFile, const uint8_t* AData, int ACount, QByteArray& AScratch)
{
    if (ACount <= 0)
        return true;
    const TDumpLines& lines = DumpLines();
    // Room for the longest case, five characters per byte; the size really used is measured
    // afterwards. Bytes 7 and 255 become "7\r\n255\r\n", 8 of the 10 characters reserved.
    AScratch.resize(static_cast<qsizetype>(ACount) * 5);
    char* out = AScratch.data();
    for (int i = 0; i < ACount; ++i) {
        const auto& line = lines.text[AData[i]];
        const int n = lines.length[AData[i]];
        std::copy_n(line.data(), n, out);
        out += n;
    }
    const qint64 size = out - AScratch.data();
    // Must be read before the write, since it is the point the file is cut back to when only part
    // of the data goes out.
    const qint64 before = AFile.size();
    if (WriteWhole(AFile, AScratch.constData(), size))
        return true;
    // The cut below clears the file's error: its reason is taken first.
    NoteDumpFileError(AFile, AFile.errorString());
    AFile.resize(before);
    return false;
}

// The dump is on the disk before the recorder is told its data was
// retrieved (its memory may then be used again): a sync that fails is a
// failed write, with the system's reason.
bool SyncDump(QFile& AFile)
{
    // A file without a descriptor has nothing to sync and counts as a success.
    const int error = AFile.handle() < 0 ? 0 : SyncDescriptor(AFile.handle());
    if (error == 0)
        return true;
    NoteDumpFileError(AFile, ErrnoText(error));
    return false;
}

void WriteByte(uint8_t AByte)
{
    Form2().ComportWriteStr(QByteArray(1, static_cast<char>(AByte)));
}

void WaitIf(bool ACondition)
{
    if (ACondition)
        GlobalDelay().Delay(LinkTiming().EchoDelay);
}

// Opens the dump: a new file (an earlier one kept under a numbered name) or
// the existing one for appending. Unbuffered: a write that fails fails at
// once, with the system's reason, and the file's size is what was written.
bool OpenDump(QFile& AFile, const QString& AFileName, bool AAppend)
{
    AFile.setFileName(AFileName);
    // Appending leaves the existing file in place under its name, as its lines are the packets
    // fetched earlier. For a new dump the old file must be renamed before the open below, which
    // would truncate it.
    if (!AAppend) {
        try {
            KeepNumberedCopy(AFileName);
        } catch (const std::exception& e) {
            // The rename reports failure by exception; it is turned into the error text and a
            // false result here, so callers have one way of failing to handle.
            state().DumpFileError = QString::fromLocal8Bit(e.what());
            return false;
        }
    }
    if (AFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered |
                   (AAppend ? QIODevice::Append : QIODevice::Truncate)))
        return true;
    NoteDumpFileError(AFile, AFile.errorString());
    return false;
}

}  // namespace

// The firmware of these types is still busy with a packet when its last
// byte has left.
bool WaitsBeforePacketAck(int AType)
{
    // Close to CancelWaitType but not the same list: type 23 stands only here, types 38 and 41
    // only there. The two cannot be merged.
    return In(AType, {3, 18, 19, 20, 22, 23, 25, 32, 33, 34, 36, 40, 43, 44});
}

// --- Checks

uint8_t Crc8Step(uint8_t AByte, uint8_t ACrc)
{
    // The table is indexed by the data byte and not by the byte XORed with the running value, as
    // the usual CRC-8 does. An ordinary CRC-8 routine gives other results and cannot replace it.
    return static_cast<uint8_t>(ACrc ^ Crc8Table[AByte]);
}

uint8_t PacketCheckByte(const uint8_t* AData, int ACount)
{
    if (ACount <= 0)
        return 0;
    // The first byte enters as it is and the later ones through the table: the data 5, 1 gives 5 ^
    // 0x07 = 2. A single byte is its own check value.
    uint8_t c = AData[0];
    for (int i = 1; i < ACount; ++i)
        c = Crc8Step(AData[i], c);
    return c;
}

// A serial packet of N bytes: its data, number E, then a check byte (Q = 2)
// or a CRC-16, high byte first (Q = 3).
static bool PacketGood(const uint8_t* APacket, int N, int Q, uint8_t E)
{
    // With N = 259 and Q = 3 the data fill indexes 0 to 255, the number is at 256 and the CRC at
    // 257 and 258. The check covers the data alone, so the number has to be compared separately.
    const int dataCount = N - Q;
    if (dataCount < 0)
        return false;
    const bool check = Q == 2 ? APacket[N - 1] == PacketCheckByte(APacket, dataCount)
                              : CalcCrc16Block(APacket, static_cast<uint16_t>(dataCount)) ==
                                    ((APacket[N - 2] << 8) | APacket[N - 1]);
    return check && APacket[dataCount] == E;
}

// --- Layout

bool TPacketLayout::IsBankStart(int64_t G) const
{
    if (Kind != TPacketLayoutKind::Banked32k && Kind != TPacketLayoutKind::Banked64k)
        return false;
    // With BankPacket 129 and a stride of 128 the bank starts are packets 129, 257, 385 and so on.
    // A BankPacket of 0 or 1 means there are none.
    return BankPacket > 1 && G >= BankPacket && (G - BankPacket) % BankStride == 0;
}

bool TPacketLayout::HasLeadingByte(int64_t G) const
{
    // The leading byte is sent as part of the packet's 256 bytes but is not memory data, so it is
    // left out of the dump.
    return Kind == TPacketLayoutKind::Heart && (G == 1 || G == BankPacket);
}

int TPacketLayout::DataSize(int64_t G) const
{
    // Gives the size of a full packet at position G. The last packet may hold fewer wanted bytes,
    // and that number is LastSize.
    if (G == 1)
        return HasLeadingByte(G) ? FirstSize - 1 : FirstSize;
    if (IsBankStart(G) || HasLeadingByte(G))
        return 255;
    return 256;
}

bool MakePacketLayout(int64_t ACount, TLoggerType AType, uint8_t AVersion, TPacketLayout& L, QString* AError)
{
    // The plan is cleared before the count is tested, so after a false result it holds defaults
    // and no values of an earlier call.
    L = TPacketLayout();
    const int t = AType;
    if (ACount < 0 || ACount > int64_t(1) << 31) {
        if (AError)
            *AError = QStringLiteral("No packet plan for %1 bytes").arg(ACount);
        return false;
    }
    // These conditions are tested before the banked ones and win over them: a type with a banked
    // row, such as 3, gets the uniform plan when its subtype check applies.
    const bool uniform = In(t, {21, 27, 28, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44}) ||
                         HeartNewLayout() || (t == 3 && QuelpSubType2()) || (t == 19 && QuelpHrtV30());
    if (uniform || t == 12 || In(t, {19, 22, 25, 29, 37})) {
        L.Kind = uniform ? TPacketLayoutKind::Uniform : t == 12 ? TPacketLayoutKind::Type12 : TPacketLayoutKind::Heart;
        L.FirstSize = 256;
        L.FirstNumber = L.Kind == TPacketLayoutKind::Type12 ? 2 : 0;
        // In these layouts the count is simply cut into blocks of 256: 600 bytes make 3 packets,
        // the last with 88. For Heart the leading bytes are part of that count.
        L.Packets = CeilDiv(ACount, 256);
        L.LastSize = ACount == 0 ? 0 : RemainderOr256(ACount);
        if (L.Kind == TPacketLayoutKind::Heart) {
            const uint8_t v = AVersion;
            const bool late = (t == 25 && v == 5) || ((t == 19 || t == 22) && v > 10) || (t == 29 && v < 3) || t == 37;
            // The packet at which a Heart recorder restarts its numbering at 0 and sends its
            // second leading byte.
            L.BankPacket = late ? 257 : 129;
        }
        return true;
    }

    const bool bank64k = AVersion >= Bank64kMinVersion[static_cast<size_t>(t)] ||
                         (t == 13 && (AVersion == 6 || AVersion == 8)) || QuelpV14() || QuelpSubType2();
    const TBankRow row = BankRow(t, AVersion, bank64k);
    const bool mso = AVersion >= MsoMinVersion[static_cast<size_t>(t)];
    int v = row.v;
    const int vBefore = v;
    // These versions number the packets from one lower, but v must not drop below 0. The value
    // before the change is kept because the 32k formula below needs it.
    if (mso && v != 0)
        --v;
    L.Kind = bank64k ? TPacketLayoutKind::Banked64k : TPacketLayoutKind::Banked32k;
    L.FirstSize = row.u;
    L.FirstNumber = v;
    L.FirstBankEnd = row.e1;
    L.BankStride = bank64k ? 256 : 128;
    // One byte less than the bank's packets times 256, because the bank-start packet carries 255:
    // 32767 for 32k banks, 65535 for 64k banks.
    L.BankBytes = L.BankStride * 256 - 1;
    // The 64k formula takes v after the reduction, the 32k one the v before it. A 64k layout with
    // v = 1 starts its next bank at packet 256, the point where the running number would pass 255;
    // a 32k layout with v = 2 starts it at packet 128.
    L.BankPacket = bank64k ? 257 - v : 130 - vBefore;
    // Tests the version itself and not bank64k: a recorder put into the 64k layout by one of the
    // other conditions still starts its banks with number 1 if its version is below both limits.
    L.BankStartNumber = (AVersion < Bank64kMinVersion[static_cast<size_t>(t)] && !mso) ? 1 : 0;

    // The plan walks the packets as the recorder sends them: packet 1 with
    // u bytes, 256 per packet, 255 in each bank-start packet. Every byte
    // asked for is in the plan, also where a request crosses banks.
    const int64_t u = row.u;
    // For u = 192 and BankPacket 128, packet 1 brings 192 bytes and packets 2 to 127 bring 126 *
    // 256, together 32448.
    const int64_t beforeBank = u + (L.BankPacket - 2) * 256;  // bytes before packet W_1
    if (ACount == 0) {
        L.Packets = 0;
        L.LastSize = 0;
    } else if (ACount <= u) {
        L.Packets = 1;
        L.LastSize = static_cast<int>(ACount);
    } else if (ACount <= beforeBank) {
        L.Packets = 1 + CeilDiv(ACount - u, 256);
        L.LastSize = RemainderOr256(ACount - u);
    } else {
        const int64_t r = ACount - beforeBank;
        // Subtracting 1 keeps a bank that is exactly full in its own bank. Continuing with 32448
        // bytes before the first bank start: a count of 65216 gives r = 32768, so bank = 1, rr = 1
        // and start = 128 + 128 = 256. The plan is then 256 packets, the last with 1 byte.
        const int64_t bank = (r - 1) / L.BankBytes;  // 0: the bank that starts at W_1
        const int64_t rr = r - bank * L.BankBytes;   // 1..BankBytes
        const int64_t start = L.BankPacket + bank * L.BankStride;
        // Up to 255 bytes fit in the bank-start packet itself; anything beyond goes into the
        // 256-byte packets that follow it.
        if (rr <= 255) {
            L.Packets = start;
            L.LastSize = static_cast<int>(rr);
        } else {
            L.Packets = start + CeilDiv(rr - 255, 256);
            L.LastSize = RemainderOr256(rr - 255);
        }
    }
    return true;
}

// --- Counters

int32_t& ReceivedByteCount() { return state().ReceivedByteCount; }
TPacketStatistics& PacketStatistics() { return state().Statistics; }
QString& DumpFileError() { return state().DumpFileError; }

QString MinutesSecondsText(int64_t ASeconds)
{
    // The sign is dropped and minutes are not carried into hours: 125 gives "2:05" and 3700 gives
    // "61:40".
    ASeconds = std::llabs(ASeconds);
    return QString::number(ASeconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(ASeconds % 60, 2, 10, QLatin1Char('0'));
}

// Renames an existing file to the first free name of the form 1#name, 2#name and so on, in the
// same folder. Returns the new name, or an empty string and number 0 when there was no file to
// keep. Throws when the rename fails, and the original is then still expected under its old name
// by the caller's error text.
QString KeepNumberedCopy(const QString& AFileName, int* ANumber)
{
    if (ANumber)
        *ANumber = 0;
    const QFileInfo info(AFileName);
    if (!info.exists())
        return QString();
    const QDir dir = info.dir();
    for (int n = 1;; ++n) {
        const QString target = dir.filePath(QString::number(n) + QLatin1Char('#') + info.fileName());
        if (QFileInfo::exists(target))
            continue;
        if (!QFile::rename(AFileName, target))
            throw std::runtime_error(QStringLiteral("The file %1 could not be renamed to %2")
                                         .arg(QDir::toNativeSeparators(AFileName), QDir::toNativeSeparators(target))
                                         .toStdString());
        if (ANumber)
            *ANumber = n;
        return target;
    }
}

// --- Packet download

namespace {

// Serves one transfer. It holds the file and the status display by reference, so both must outlive
// it, and it neither opens nor closes the file.
class TPacketDownload {
public:
    TPacketDownload(int ACount, QFile& AFile, TLoggerType AType, IDataStatus& AStatus, uint8_t AStartCommand,
                    int64_t AStart)
        : count_(ACount), file_(AFile), type_(AType), status_(AStatus), startCommand_(AStartCommand), start_(AStart)
    {
    }

    bool Run();

private:
    bool Fail(TLinkErrorCode ACode, bool ASendStop)
    {
        // The stop byte is sent once the recorder is in the middle of sending packets; failures
        // before that point pass false.
        if (ASendStop)
            WriteByte(StopByte);
        LastComError() = ACode;
        return false;
    }
    TLinkErrorCode CancelOr(TLinkErrorCode ACode) const { return GlobalDelay().Canceled() ? lecEscActivation : ACode; }
    // APackets: the packets kept so far (a packet not accepted is not counted).
    void Report(int64_t APackets);

    int count_;
    QFile& file_;
    TLoggerType type_;
    IDataStatus& status_;
    uint8_t startCommand_;
    int64_t start_;

    TPacketLayout layout_;
    QElapsedTimer clock_;
    int retries_ = 0;       // of the current packet
    int totalRetries_ = 0;  // of accepted packets
    int shortPackets_ = 0;
    int emptyPackets_ = 0;
};

void TPacketDownload::Report(int64_t APackets)
{
    const int64_t G = APackets;
    TPacketStatistics& s = PacketStatistics();
    // The resends of the current packet are still in retries_ and join totalRetries_ on
    // acceptance, so the sum counts each of them once.
    s.PacketsResent = totalRetries_ + retries_;
    s.PacketErrors = shortPackets_;
    s.EmptyPackets = emptyPackets_;
    status_.SetRPacks(QString::number(G));
    status_.SetRByte(QString::number(ReceivedByteCount()));
    status_.SetResent(QString::number(totalRetries_ + retries_));
    status_.SetErrors(QString::number(shortPackets_));
    const int64_t T = clock_.elapsed();
    const int64_t S = (T + 500) / 1000;
    QString estimate;
    if (G <= 1) {
        // With at most one packet kept there is no speed to measure, so 2.35 seconds per packet
        // are assumed and only whole minutes shown: 100 packets give 235 seconds and "3:00".
        const int64_t seconds = std::llround(static_cast<double>(layout_.Packets) * 2.35);
        estimate = QString::number(seconds / 60) + QStringLiteral(":00");
    } else {
        // Average time per packet so far, scaled to the whole plan: 11 packets kept after 5000 ms
        // give 500 ms each, and with 99 planned packets 500 * 100 / 1000 = 50 seconds.
        estimate = MinutesSecondsText((T / (G - 1) * (layout_.Packets + 1)) / 1000);
    }
    status_.SetTTime(estimate);
    status_.SetRTime(MinutesSecondsText(S));
    status_.SetProgress(ReceivedByteCount());
}

bool TPacketDownload::Run()
{
    const int t = type_;
    const uint8_t version = CurrentLogger().RecVersion();
    const bool usb = Form2().UsbActive();
    // Number of bytes after the data in a serial packet. It sets the read length, the place of the
    // packet number and the choice of check, so all three must use this one value.
    const int Q = version < PacketCrc16MinVersion[static_cast<size_t>(t)] ? 2 : 3;
    // Bytes left over from earlier traffic would otherwise be taken for the command echo.
    Form2().ClearBuffer();
    QString planError;
    if (!MakePacketLayout(count_, type_, version, layout_, &planError))
        return Fail(lecReceiveError, false);
    // Over USB the data come in plain blocks of 256 without number or check byte, so the serial
    // plan is replaced by a uniform one. Leaving the banked or Heart kind in place would make the
    // packet count wrong.
    if (usb) {
        layout_.Kind = TPacketLayoutKind::Uniform;
        layout_.FirstSize = 256;
        layout_.Packets = CeilDiv(count_, 256);
        layout_.LastSize = count_ == 0 ? 0 : RemainderOr256(count_);
        layout_.BankPacket = 0;
    }
    const int64_t P = layout_.Packets;
    status_.SetTPacks(QString::number(P));
    LastComError() = lecOK;
    PacketStatistics() = TPacketStatistics();
    PacketStatistics().PacketsRequested = P;
    ReceivedByteCount() = 0;
    // The counters are already reset here, so a transfer with nothing to fetch reports zeros and
    // success. It also guarantees that the loop below, which ends at P + 1, starts at or before P.
    if (P == 0 || start_ > P)
        return true;  // nothing (more) to fetch: the recorder is not started

    // Start: command, echo, acknowledge [, address of the first packet].
    if (IsCommandDelayType(t))
        GlobalDelay().Delay(LinkTiming().CommandDelay);
    WriteByte(startCommand_);
    QByteArray echo;
    if (Form2().ComportReadStr(echo, 1) < 1)
        return Fail(CancelOr(lecEchoTimeout), false);
    if (static_cast<uint8_t>(echo[0]) != startCommand_)
        return Fail(lecWrongCommandEcho, false);
    WaitIf(IsEchoDelayType(t));
    QByteArray ack(1, static_cast<char>(AckByte));
    if (startCommand_ == DownloadContinueCommand) {
        // The address is a byte offset, sent low byte first in the same write as the acknowledge.
        // Packet 3 gives 512, sent as 0, 2, 0, 0.
        const uint32_t address = static_cast<uint32_t>((start_ - 1) * 256);
        for (int i = 0; i < 4; ++i)
            ack.append(static_cast<char>((address >> (8 * i)) & 0xFF));
    }
    Form2().ComportWriteStr(ack);

    retries_ = totalRetries_ = shortPackets_ = emptyPackets_ = 0;
    GlobalDelay().Reset();
    clock_.start();
    uint8_t E = static_cast<uint8_t>((start_ - 1) & 0xFF);
    // A continued download of a banked layout starts with the number the
    // recorder gives that packet.
    if (start_ > 1 && !usb) {
        E = static_cast<uint8_t>(layout_.FirstNumber);
        // Replays the numbering from packet 2 up to the start packet, with the same restarts as
        // the loop below. In a uniform layout a start at 258 passes 257, which sets 0, and arrives
        // at 1.
        for (int64_t g = 2; g <= start_; ++g) {
            if (layout_.IsBankStart(g))
                E = static_cast<uint8_t>(layout_.BankStartNumber);
            else if ((layout_.Kind == TPacketLayoutKind::Heart && g == layout_.BankPacket) ||
                     (layout_.Kind == TPacketLayoutKind::Uniform && (g - 1) % 256 == 0) ||
                     (layout_.Kind == TPacketLayoutKind::Type12 && (g + 1) % 256 == 0))
                E = 0;
            else
                ++E;
        }
    }

    // Larger than the longest serial packet, 256 + 3 bytes; the USB copy is cut to this size.
    std::vector<uint8_t> packet(512);
    QByteArray scratch;
    std::vector<uint8_t> uncheckedFirstCopy;  // type 23, packet 128
    bool uncheckedCompared = false;
    int64_t G = start_;
    // One pass is one attempt. A refused packet continues with G and E unchanged, so the length
    // and number worked out at the top come out the same for the resend.
    while (G != P + 1) {
        // a. Expected length and packet number.
        int N;
        bool skipLead = false;
        if (usb) {
            N = 256;
        } else {
            if (G == 1) {
                N = layout_.FirstSize + 2;
                E = static_cast<uint8_t>(layout_.FirstNumber);
                skipLead = layout_.HasLeadingByte(1);
            } else if (layout_.IsBankStart(G)) {
                // 255 data bytes plus number and check byte; a bank-start packet is one byte
                // shorter than the others. Asking for 258 would wait for a byte that is not sent
                // and count the packet as short.
                N = 257;
                E = static_cast<uint8_t>(layout_.BankStartNumber);
            } else {
                N = 258;
                if ((layout_.Kind == TPacketLayoutKind::Uniform && (G - 1) % 256 == 0) ||
                    (layout_.Kind == TPacketLayoutKind::Type12 && (G + 1) % 256 == 0))
                    E = 0;
                if (layout_.Kind == TPacketLayoutKind::Heart && G == layout_.BankPacket) {
                    // Unlike a bank start, this packet keeps its full length; its first byte is
                    // dropped when the data are written.
                    E = 0;
                    skipLead = true;
                }
            }
            if (Q == 3)
                ++N;
        }

        // b. One read of the whole packet. The satellite tag may end with a
        // packet that holds only the bytes left: its short form is read and
        // checked first, the rest of a full packet read only when it fails.
        int got;
        bool shortLast = false;
        if (usb) {
            std::vector<uint8_t> data;
            got = Form2().USBReadData(data, N);
            std::copy_n(data.begin(), std::min<size_t>(data.size(), packet.size()), packet.begin());
        } else if (const int shortN = layout_.LastSize + (skipLead ? 1 : 0) + Q;
                   t == PTHverixNr && G == P && shortN < N) {
            got = Form2().ComportReadBuffer(std::span<uint8_t>(packet.data(), static_cast<size_t>(shortN)));
            shortLast = got == shortN && PacketGood(packet.data(), shortN, Q, E);
            if (got == shortN && !shortLast) {
                const int rest = Form2().ComportReadBuffer(
                    std::span<uint8_t>(packet.data() + shortN, static_cast<size_t>(N - shortN)));
                // Nothing more: a short packet that failed its check.
                if (rest == 0)
                    N = shortN;
                got += rest;
            }
            if (shortLast)
                N = shortN;
        } else {
            got = Form2().ComportReadBuffer(std::span<uint8_t>(packet.data(), static_cast<size_t>(N)));
        }

        if (got < N && GlobalDelay().Canceled()) {
            // The user's cancel cut the read short: not a receive error, and
            // a '3' now would only start the packet again. End at once.
            WaitIf(CancelWaitType(t));
            Report(G - 1);
            return Fail(lecEscActivation, true);
        }
        if (got < N) {
            // c. Short packet: ask again, within the limits.
            ++retries_;
            // Short and empty packets add up over the whole download, while retries_ starts again
            // with each accepted packet. A line that loses a little of many packets therefore ends
            // the transfer even if each resend succeeds.
            ++shortPackets_;
            // A single byte also counts as empty.
            if (got < 2)
                ++emptyPackets_;
            if (emptyPackets_ > MaxEmptyPackets || shortPackets_ > MaxShortPackets || retries_ > MaxPacketRetries) {
                WaitIf(IsEchoDelayType(t));
                Report(G - 1);
                return Fail(lecReceiveError, true);
            }
            // The rest of a late packet must not run into its resend.
            Form2().ClearBuffer();
            WaitIf(IsEchoDelayType(t));
            WriteByte(RefuseByte);
            Report(G - 1);
            continue;
        }

        // d. Check.
        bool good = usb || shortLast || PacketGood(packet.data(), N, Q, E);
        // Applies only if the packet number is right and just the check failed. The first copy is
        // stored and refused like any bad packet, which brings the second; if the two are
        // identical the data are accepted and the packet is listed in the statistics. After that
        // one comparison only a correct check helps.
        if (!good && t == TavikZibboRFnr && G == UncheckedPacketOfType23 && packet[N - Q] == E &&
            !uncheckedCompared) {
            // The firmware's packet 128: the first copy is kept for the
            // comparison, the second decides once.
            if (uncheckedFirstCopy.empty()) {
                uncheckedFirstCopy.assign(packet.begin(), packet.begin() + N);
            } else {
                uncheckedCompared = true;
                good = std::equal(uncheckedFirstCopy.begin(), uncheckedFirstCopy.end(), packet.begin(),
                                  packet.begin() + N);
                if (good)
                    PacketStatistics().AcceptedOnIdenticalCopies.push_back(G);
            }
        }
        if (!good) {
            // e. Wrong check or packet number: ask again.
            ++retries_;
            if (retries_ > MaxPacketRetries) {
                WaitIf(IsEchoDelayType(t));
                Report(G - 1);
                return Fail(lecCrcErrors, true);
            }
            Form2().ClearBuffer();
            WaitIf(IsEchoDelayType(t));
            WriteByte(RefuseByte);
            Report(G - 1);
            continue;
        }

        // f. Accepted.
        ++E;
        totalRetries_ += retries_;
        retries_ = 0;
        ++PacketStatistics().PacketsReceived;
        const int lead = skipLead ? 1 : 0;
        const int dataBytes = usb ? N : N - Q;
        if (G != P) {
            // Written before the acknowledge, because that lets the recorder go on to the next
            // packet. If the write fails the recorder is stopped and this packet is not reported
            // as kept.
            if (!WriteDumpBytes(file_, packet.data() + lead, dataBytes - lead, scratch)) {
                Report(G - 1);
                return Fail(lecFileCreation, true);
            }
            // Counts a dropped leading byte as well, in keeping with the requested count, so a
            // Heart dump has fewer lines than this number.
            ReceivedByteCount() += dataBytes;
            if (GlobalDelay().Canceled()) {
                // The wait is cut short by the cancel itself.
                WaitIf(IsEchoDelayType(t));
                Report(G);
                return Fail(lecEscActivation, true);
            }
            WaitIf(WaitsBeforePacketAck(t));
            WriteByte(AckByte);
        } else {
            // The last packet normally arrives at full length with only its first LastSize bytes
            // wanted: for 600 bytes in uniform packets, 88 of 256 are kept. The clamp keeps the
            // write inside the data received.
            const int keep = std::clamp(layout_.LastSize, 0, dataBytes - lead);
            if (!WriteDumpBytes(file_, packet.data() + lead, keep, scratch)) {
                Report(G - 1);
                return Fail(lecFileCreation, true);
            }
            ReceivedByteCount() += layout_.LastSize;
            // The last packet is answered with the stop byte in place of an acknowledge. A cancel
            // is not looked at here, since the data are complete by now.
            GlobalDelay().Delay(LinkTiming().EchoDelay);
            WriteByte(StopByte);
        }
        Report(G);
        ++G;
    }
    Report(P);
    return true;
}

}  // namespace

bool DownloadMemoryToFile(int ACount, const QString& AFileName, TLoggerType AType, IDataStatus& AStatus,
                          uint8_t AStartCommand, int64_t AStart)
{
    // Cleared before anything can fail, so a text found afterwards belongs to this call.
    DumpFileError().clear();
    QFile file;
    // A start packet above 1 appends to the dump of an earlier, broken-off download. Failed
    // transfers leave their file on the disk, which makes this possible.
    if (AStart < 1 || !OpenDump(file, AFileName, AStart > 1)) {
        LastComError() = lecFileCreation;
        return false;
    }
    TPacketDownload download(ACount, file, AType, AStatus, AStartCommand, AStart);
    bool ok = false;
    try {
        ok = download.Run();
    } catch (...) {
        // Whatever went wrong, the recorder is told to stop and the caller
        // sees a failure.
        WriteByte(StopByte);
        // A more exact code set before the exception is kept.
        if (LastComError() == lecOK)
            LastComError() = lecReceiveError;
        ok = false;
    }
    if (ok && !SyncDump(file)) {
        LastComError() = lecFileCreation;
        ok = false;
    }
    file.close();
    // Closing can itself raise a file error, so the result is settled only after it.
    if (ok && file.error() != QFileDevice::NoError) {
        NoteDumpFileError(file, file.errorString());
        LastComError() = lecFileCreation;
        ok = false;
    }
    return ok;
}

// Takes the memory as raw bytes after the command echo, without packet numbers, checks or resends;
// a lost byte shows only as a short read at the end. PacketStatistics stays at its defaults.
bool ReadMemoryToFile(int ACount, const QString& AFileName, IDataStatus& AStatus)
{
    Form2().ClearBuffer();
    DumpFileError().clear();
    QFile file;
    if (!OpenDump(file, AFileName, false)) {
        LastComError() = lecFileCreation;
        return false;
    }
    LastComError() = lecOK;
    ReceivedByteCount() = 0;
    PacketStatistics() = TPacketStatistics();
    QByteArray scratch;
    // Closes the file but leaves it on the disk with whatever was written.
    auto fail = [&](TLinkErrorCode ACode) {
        file.close();
        LastComError() = ACode;
        return false;
    };
    // A request for nothing succeeds and leaves a new, empty dump; an earlier file has been
    // renamed by then.
    if (ACount <= 0) {
        file.close();
        return true;
    }
    if (In(CurrentLogger().TypeNr(), {3, 20, 23}))
        GlobalDelay().Delay(LinkTiming().CommandDelay);
    WriteByte(DownloadFromStartCommand);
    QByteArray echo;
    if (Form2().ComportReadStr(echo, 1) < 1)
        return fail(GlobalDelay().Canceled() ? lecEscActivation : lecEchoTimeout);
    if (static_cast<uint8_t>(echo[0]) != DownloadFromStartCommand)
        return fail(lecWrongCommandEcho);

    std::vector<uint8_t> chunk(BulkChunkSize);
    while (ReceivedByteCount() < ACount) {
        // The last chunk is cut to the bytes still missing, as asking for more would run into the
        // timeout.
        const int size = std::min(BulkChunkSize, ACount - ReceivedByteCount());
        const int got = Form2().ComportReadBuffer(std::span<uint8_t>(chunk.data(), static_cast<size_t>(size)));
        // Bytes of an incomplete chunk are stored too, before the cancel and length tests below
        // decide on failure.
        if (got > 0 && !WriteDumpBytes(file, chunk.data(), got, scratch))
            return fail(lecFileCreation);
        ReceivedByteCount() += got;
        AStatus.SetRByte(QString::number(ReceivedByteCount()));
        AStatus.SetProgress(ReceivedByteCount());
        // A cancelled read is a failure: the dump is not complete.
        if (GlobalDelay().Canceled())
            return fail(lecEscActivation);
        // The cancel test has to come first, because a cancelled read is short as well. If not one
        // byte has arrived since the echo, the failure is reported as an echo timeout, otherwise
        // as a data timeout.
        if (got < size)
            return fail(got > 0 || ReceivedByteCount() > 0 ? lecDataTimeout : lecEchoTimeout);
    }
    if (!SyncDump(file))
        return fail(lecFileCreation);
    file.close();
    if (file.error() != QFileDevice::NoError) {
        NoteDumpFileError(file, file.errorString());
        return fail(lecFileCreation);
    }
    return true;
}

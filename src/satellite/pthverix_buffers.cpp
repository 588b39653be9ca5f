/*
 * Fetches the tag's measurement sections, unpacks their bit-packed records and writes them as data
 * sets. A section's reader takes its size from the shared TPtHverixSectionSizes, so those must be
 * filled first. Fetch downloads the bytes into a dump file and reads them back, a Decode function
 * turns them into rows, and WriteAndShowBufferSet writes the set and hands it to the graph opener.
 * In ArgosImportMode, light and statistics skip the download and read the given file itself.
 * ConvertCOT also works on bytes already at hand.
 */
#include "satellite/pthverix_buffers.h"

#include <QFileInfo>
#include <algorithm>
#include <memory>

#include "conversion/result_files.h"
#include "conversion/result_run.h"
#include "data/data_set.h"
#include "data/meta_template.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/text_util.h"
#include "satellite/pthverix_commands.h"

namespace {

// Shared by the TPtHverixBuffers objects, which keep no sizes or mode of their own.
struct TBufferGlobals {
    TPtHverixSectionSizes Sizes;
    bool ImportMode = false;
    TOpenBufferGraph OpenGraph;
};

TBufferGlobals& globals()
{
    static TBufferGlobals g;
    return g;
}
// The lambda empties sizes, import mode and graph opener together by assigning a fresh object.
const GlobalsRegistrar buffersReset("satellite", [] { globals() = TBufferGlobals(); });

constexpr int RecordSize = 29;      // bulk, light and statistics records
constexpr int SurfaceRecordSize = 12;
constexpr int ConvertGroupSize = 7;
constexpr int TimeWordSize = 4;
constexpr double SecondsPerDay = 86400.0;

const uint8_t* At(const QByteArray& ABytes, qsizetype APos)
{
    return reinterpret_cast<const uint8_t*>(ABytes.constData()) + APos;
}

uint32_t TimeWord(const uint8_t* ARecord) { return RecordBits(ARecord, 0, 32); }

// Date values count in days, so seconds are divided by 86400 before they are added.
TDateTime AfterEpoch(double ASeconds) { return PtHverixEpoch() + ASeconds / SecondsPerDay; }

// 29-byte records: message type in bits 0-2, seconds in bits 3-31.
uint32_t MessageType(const uint8_t* ARecord) { return TimeWord(ARecord) & 7u; }
// A time word of 691203 is type 3 and 86400 seconds, which is 2 January 2014. The 29 bits of
// seconds reach into January 2031.
TDateTime MessageTime(const uint8_t* ARecord) { return AfterEpoch(TimeWord(ARecord) >> 3); }

// Tenths of a degree with an offset of 3: raw 280 is 25.0, and the nine bits cover -3.0 to 48.1.
double Temperature(uint32_t ARaw) { return ARaw / 10.0 - 3.0; }
// Whole units with an offset of 10: raw 0 is -10, and the eleven bits reach 2037.
double Depth(uint32_t ARaw) { return static_cast<double>(ARaw) - 10.0; }

void AddRow(TData& AData, TDateTime ATime, std::initializer_list<TRowValue> AValues)
{
    // Row numbers run on from the rows already in the set, starting at 1 in an empty one.
    AData.Add(static_cast<TRowNumber>(AData.DataCount2() + 1), ATime, AValues);
}

}  // namespace

void TPtHverixSectionSizes::TakeFromRam(const uint8_t* ARam, int ASize)
{
    for (size_t i = 0; i < Bytes.size(); ++i) {
        const int at = FirstRamByte + static_cast<int>(i);
        // Bytes beyond the end of a short RAM image become 0, so stale sizes from an earlier
        // reading do not survive.
        Bytes[i] = at < ASize ? ARam[at] : 0;
    }
}

// Low byte first, the reverse of SetDword. AOffset + 3 must lie inside Bytes; nothing checks it
// here.
uint32_t TPtHverixSectionSizes::Dword(int AOffset) const
{
    return static_cast<uint32_t>(Bytes[AOffset]) | (static_cast<uint32_t>(Bytes[AOffset + 1]) << 8) |
           (static_cast<uint32_t>(Bytes[AOffset + 2]) << 16) | (static_cast<uint32_t>(Bytes[AOffset + 3]) << 24);
}

void TPtHverixSectionSizes::SetDword(int AOffset, uint32_t AValue)
{
    for (int i = 0; i < 4; ++i)
        Bytes[AOffset + i] = static_cast<uint8_t>(AValue >> (8 * i));
}

TPtHverixSectionSizes& PtHverixSectionSizes() { return globals().Sizes; }
bool& ArgosImportMode() { return globals().ImportMode; }
TOpenBufferGraph& PtHverixOpenGraph() { return globals().OpenGraph; }

TDateTime PtHverixEpoch() { return EncodeDate(2014, 1, 1); }

// Bits are counted from the lowest bit of the first byte, and the first bit read becomes the
// lowest of the result. Bit 9 is thus bit 1 of the second byte, and a field may cross bytes.
// AWidth must not exceed 32, and the caller must make sure that the record holds the last bit
// asked for.
uint32_t RecordBits(const uint8_t* ARecord, int ABit, int AWidth)
{
    uint32_t value = 0;
    for (int j = 0; j < AWidth; ++j) {
        const int k = ABit + j;
        if ((ARecord[k / 8] >> (k % 8)) & 1)
            value |= 1u << j;
    }
    return value;
}

int BulkTemperatureCount(int ABytesAfterTime)
{
    // 9 bits each: value i needs 9 (i + 1) bits after the time word.
    return std::clamp(8 * ABytesAfterTime / 9, 0, 10);
}

int BulkDepthCount(int ABytesAfterTime)
{
    // 11 bits each, after the 90 bits of the ten temperatures.
    const int bits = 8 * ABytesAfterTime - 90;
    // With 14 bytes after the time, 112 - 90 leaves 22 bits, enough for two depths. The test for a
    // negative number covers records cut within the temperatures.
    return bits < 0 ? 0 : std::min(bits / 11, 10);
}

void DecodeBulk(const QByteArray& ABytes, TData& ABut)
{
    // In seconds, unlike the step in DecodeConvert, because it is added to the record's seconds
    // before the conversion to a date.
    const double step = 20.0 * PtHverixIntervalFactor();
    // A record cut off at the end of the section still gives the values that arrived whole, so a
    // complete time word is enough to enter.
    for (qsizetype pos = 0; ABytes.size() - pos >= TimeWordSize; pos += RecordSize) {
        const int after = static_cast<int>(std::min<qsizetype>(RecordSize, ABytes.size() - pos)) - TimeWordSize;
        const uint8_t* r = At(ABytes, pos);
        const double t = TimeWord(r) >> 3;
        const int temps = BulkTemperatureCount(after);
        const int depths = BulkDepthCount(after);
        for (int i = 0; i < temps; ++i) {
            // Ten temperatures fill bits 32 to 121 and ten depths bits 122 to 231, which ends the
            // 29 bytes exactly.
            const double temp = Temperature(RecordBits(r, 32 + 9 * i, 9));
            // A cut record can hold more temperatures than depths; those rows keep their
            // temperature and leave the depth empty.
            const TRowValue depth =
                i < depths ? TRowValue(Depth(RecordBits(r, 122 + 11 * i, 11))) : TRowValue(std::nullopt);
            AddRow(ABut, AfterEpoch(t + i * step), {temp, depth});
        }
    }
}

void DecodeLight(const QByteArray& ABytes, TData& ALit)
{
    // Unlike the bulk section, an incomplete last record is dropped whole.
    for (qsizetype pos = 0; ABytes.size() - pos >= RecordSize; pos += RecordSize) {
        const uint8_t* r = At(ABytes, pos);
        const uint32_t type = MessageType(r);
        const TDateTime time = MessageTime(r);
        // Stored less one, so the factor is 1 to 16 and the samples lie 80 to 1280 seconds apart.
        // A stored 2 gives 240 seconds, and the twentieth sample comes 76 minutes after the first.
        const int factor = static_cast<int>(RecordBits(r, 32, 4)) + 1;
        // Type 1 puts the light into the fifth column; the other types put it into the sixth.
        const bool sunrise = type == 1;
        for (int i = 0; i < 20; ++i) {
            const double light = RecordBits(r, 36 + 8 * i, 8);
            const TRowValue rise = sunrise ? TRowValue(light) : TRowValue();
            const TRowValue set = sunrise ? TRowValue() : TRowValue(light);
            // Temperature and the two depths occur once per record, in bits 196 to 226 behind the
            // samples, so the first row alone carries them.
            if (i == 0)
                AddRow(ALit, time,
                       {double(type), Temperature(RecordBits(r, 196, 9)), Depth(RecordBits(r, 205, 11)),
                        Depth(RecordBits(r, 216, 11)), rise, set});
            else
                AddRow(ALit, time + i * factor * 80.0 / SecondsPerDay, {double(type), {}, {}, {}, rise, set});
        }
    }
}

void DecodeStatistics(const QByteArray& ABytes, TData& AStt, TData& AStb)
{
    struct TField {
        int Bit;
        int Width;
    };
    // The fields follow each other without a gap from bit 32 to bit 214. The width also picks the
    // conversion below: 11 bits are a depth, 9 bits a temperature.
    static constexpr TField Fields[19] = {{32, 11},  {43, 9},   {52, 9},   {61, 11},  {72, 11},
                                          {83, 9},   {92, 9},   {101, 9},  {110, 9},  {119, 9},
                                          {128, 11}, {139, 9},  {148, 9},  {157, 11}, {168, 9},
                                          {177, 9},  {186, 11}, {197, 9},  {206, 9}};
    // Types 3 and 4 share the section and go to different sets, each numbered on its own; other
    // types are passed over.
    for (qsizetype pos = 0; ABytes.size() - pos >= RecordSize; pos += RecordSize) {
        const uint8_t* r = At(ABytes, pos);
        if (MessageType(r) != 3)
            continue;
        std::array<TRowValue, 19> row;
        for (int f = 0; f < 19; ++f) {
            const uint32_t raw = RecordBits(r, Fields[f].Bit, Fields[f].Width);
            row[static_cast<size_t>(f)] = Fields[f].Width == 11 ? Depth(raw) : Temperature(raw);
        }
        AStt.Add(static_cast<TRowNumber>(AStt.DataCount2() + 1), MessageTime(r), row);
    }
    for (qsizetype pos = 0; ABytes.size() - pos >= RecordSize; pos += RecordSize) {
        const uint8_t* r = At(ABytes, pos);
        if (MessageType(r) != 4)
            continue;
        // Two periods six hours apart; each: depth histogram D1-D7, then
        // temperature histogram T1-T7. The rows hold T1-T7 first.
        for (int period = 0; period < 2; ++period) {
            std::array<TRowValue, 14> row;
            const int first = 14 * period;
            for (int i = 0; i < 7; ++i) {
                // Counted in 7-bit fields from bit 32. In the second period the fields start at
                // 14, so its depths begin at bit 130 and its temperatures at bit 179.
                row[static_cast<size_t>(i)] = double(RecordBits(r, 32 + 7 * (first + 7 + i), 7));
                row[static_cast<size_t>(7 + i)] = double(RecordBits(r, 32 + 7 * (first + i), 7));
            }
            // A quarter of a day is the six hours between the periods.
            AStb.Add(static_cast<TRowNumber>(AStb.DataCount2() + 1), MessageTime(r) + period * 0.25, row);
        }
    }
}

void DecodeTestSurface(const QByteArray& ABytes, TData& ACtt)
{
    for (qsizetype pos = 0; ABytes.size() - pos >= SurfaceRecordSize; pos += SurfaceRecordSize) {
        const uint8_t* r = At(ABytes, pos);
        // The time word is whole seconds here, without a message type in the low bits, so it is
        // not shifted.
        AddRow(ACtt, AfterEpoch(TimeWord(r)),
               {double(RecordBits(r, 32, 16)), double(RecordBits(r, 48, 16)), double(RecordBits(r, 64, 16)),
                double(RecordBits(r, 80, 16))});
    }
}

void DecodeConvert(const QByteArray& ABytes, TDateTime AStartTime, TData& ACot, TData& ACotRaw)
{
    const double step = 20.0 / SecondsPerDay;
    // Two samples of 28 bits fill a group of seven bytes. Four bytes already hold the first
    // sample, so a cut group of four to six bytes gives one row in each set.
    for (qsizetype pos = 0; ABytes.size() - pos >= 4; pos += ConvertGroupSize) {
        const qsizetype present = ABytes.size() - pos;
        const uint8_t* g = At(ABytes, pos);
        for (int sample = 0; sample < 2; ++sample) {
            // The second sample ends at bit 55, in the seventh byte; reading it from a shorter
            // group would run past the data.
            if (sample == 1 && present < ConvertGroupSize)
                break;
            const int bit = 28 * sample;
            const uint32_t depth = RecordBits(g, bit, 11);
            const uint32_t temp = RecordBits(g, bit + 11, 9);
            const uint32_t light = RecordBits(g, bit + 20, 8);
            // The converted row at the rows held before it (less one) x 20 s,
            // the raw row at the rows held after it: 20 s later.
            const int before = ACot.DataCount2();
            // The light value is scaled as well: raw 100 gives 0.0, raw 0 gives -5.0 and raw 255
            // gives 7.75.
            AddRow(ACot, AStartTime + (before - 1) * step,
                   {Temperature(temp), Depth(depth), (static_cast<double>(light) - 100.0) / 20.0});
            AddRow(ACotRaw, AStartTime + (ACot.DataCount2() - 1) * step,
                   {double(temp), double(depth), double(light)});
        }
    }
}

// The set comes back without rows, laid out by the current recorder's template for AKind; the
// caller owns it.
std::unique_ptr<TData> NewBufferDataSet(const QString& AFilePath, const QString& AKind)
{
    auto data = std::make_unique<TData>();
    InitDataFromTemplate(*data, CurrentLogger(), AKind, AFilePath);
    return data;
}

// Takes over the set. Without a graph opener it is written and then released.
void WriteAndShowBufferSet(std::unique_ptr<TData> AData)
{
    // Inside a run (a reconversion decoding the convert section again) the
    // set stands or falls with the run's other results.
    // Its temporary is named to the run before it is made.
    TResultRun* run = TResultRun::Open();
    if (run)
        run->KeepFolder(QFileInfo(AData->FullPath()).path());
    WriteResultDataSet(*AData, QString(FieldSeparatorChar()), DataFormatSettings());
    if (!PtHverixOpenGraph())
        return;
    if (!run) {
        // Outside a run the file is already final, so the set can be shown at once.
        PtHverixOpenGraph()(std::move(AData));
        return;
    }
    // A lambda holding a unique_ptr cannot be copied, as a std::function requires; the shared
    // holder makes it copyable while the set keeps one owner.
    auto shown = std::make_shared<std::unique_ptr<TData>>(std::move(AData));
    run->AfterStand([shown] {
        // The opener is looked up again when the run calls back, as it may have been cleared
        // since. The set is moved out, so a second call would show nothing.
        if (PtHverixOpenGraph() && *shown)
            PtHverixOpenGraph()(std::move(*shown));
    });
}

TPtHverixBuffers::TPtHverixBuffers(TSectionDownload ADownload) : FDownload(std::move(ADownload)) {}

bool TPtHverixBuffers::ReadBufferDataFromLogger(const QString& AFilePath, uint8_t ACommand, int ANumberOfBytes)
{
    // A download function given to the constructor replaces the tag entirely, so the readers can
    // work without a link.
    if (FDownload)
        return FDownload(AFilePath, ACommand, ANumberOfBytes);
    TPtHverixBasic tag;
    return tag.ReadBufferDataFromLogger(AFilePath, ACommand, ANumberOfBytes);
}

// The size reported by the tag is cut to AMax, which limits the download when the size bytes hold
// nonsense. False means that the download failed, not that the section was empty.
bool TPtHverixBuffers::Fetch(const QString& ADump, uint8_t ACommand, uint32_t ASize, uint32_t AMax,
                             QByteArray& ABytes)
{
    ABytes.clear();
    if (!ReadBufferDataFromLogger(ADump, ACommand, static_cast<int>(std::min(ASize, AMax))))
        return false;
    ReadByteListFile(ADump, ABytes);  // a missing dump gives no rows
    return true;
}

bool TPtHverixBuffers::ReadBufferCalc2Min(const QString& AFilePath)
{
    QByteArray bytes;
    if (!Fetch(AFilePath + QStringLiteral(".DAD"), BulkSectionCommand, PtHverixSectionSizes().Bulk(),
               MaxBulkSection, bytes))
        return false;
    auto but = NewBufferDataSet(AFilePath, QStringLiteral("BUT"));
    DecodeBulk(bytes, *but);
    WriteAndShowBufferSet(std::move(but));
    return true;
}

bool TPtHverixBuffers::ReadBufferCalcLight(const QString& AFilePath)
{
    QByteArray bytes;
    // On import AFilePath is the byte list to read, and the section size and the tag play no part.
    if (ArgosImportMode())
        ReadByteListFile(AFilePath, bytes);
    else if (!Fetch(AFilePath + QStringLiteral(".DAD"), LightSectionCommand, PtHverixSectionSizes().Light(),
                    MaxLightSection, bytes))
        return false;
    auto lit = NewBufferDataSet(AFilePath, QStringLiteral("LIT"));
    DecodeLight(bytes, *lit);
    WriteAndShowBufferSet(std::move(lit));
    return true;
}

bool TPtHverixBuffers::ReadBufferCalcStat(const QString& AFilePath)
{
    QByteArray bytes;
    // The dump goes beside the data sets (the statistics data set itself
    // bears the section's own extension).
    if (ArgosImportMode())
        ReadByteListFile(AFilePath, bytes);
    else if (!Fetch(AFilePath + QStringLiteral(".DAD"), StatisticsSectionCommand,
                    PtHverixSectionSizes().Statistics(), MaxStatisticsSection, bytes))
        return false;
    // One section feeds two sets, so it is downloaded once and both sets are decoded before the
    // first is written.
    auto stt = NewBufferDataSet(AFilePath, QStringLiteral("STT"));
    auto stb = NewBufferDataSet(AFilePath, QStringLiteral("STB"));
    DecodeStatistics(bytes, *stt, *stb);
    WriteAndShowBufferSet(std::move(stt));
    WriteAndShowBufferSet(std::move(stb));
    return true;
}

bool TPtHverixBuffers::ReadBufferConvertData(const QString& AFilePath, TDateTime AStartTime)
{
    QByteArray bytes;
    if (!Fetch(AFilePath + QStringLiteral(".DAD"), ConvertSectionCommand, PtHverixSectionSizes().Convert(),
               MaxConvertSection, bytes))
        return false;
    // The convert groups carry no time of their own; the row times come from AStartTime and the
    // row count.
    ConvertCOT(AFilePath, AStartTime, bytes);
    return true;
}

bool TPtHverixBuffers::ReadBufferTestSurface(const QString& AFilePath)
{
    QByteArray bytes;
    if (!Fetch(AFilePath + QStringLiteral(".DAD"), TestSurfaceSectionCommand, PtHverixSectionSizes().TestSurface(),
               MaxTestSurfaceSection, bytes))
        return false;
    auto ctt = NewBufferDataSet(AFilePath, QStringLiteral("CTT"));
    DecodeTestSurface(bytes, *ctt);
    WriteAndShowBufferSet(std::move(ctt));
    return true;
}

void TPtHverixBuffers::ConvertCOT(const QString& AFilePath, TDateTime AStartTime, const QByteArray& ABuffer)
{
    auto cot = NewBufferDataSet(AFilePath, QStringLiteral("COT"));
    auto raw = NewBufferDataSet(AFilePath, QStringLiteral("COT.DAB"));
    // Both sets are filled in one pass, and must start empty because the times are derived from
    // the number of converted rows.
    DecodeConvert(ABuffer, AStartTime, *cot, *raw);
    WriteAndShowBufferSet(std::move(cot));
    WriteAndShowBufferSet(std::move(raw));
}

// The satellite tag's summary buffers: records built bit by bit here (or
// written out by hand) and the values the decoders must give, worked out
// from the record layouts; then the readers through the simulated tag.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

#include "conversion/result_run.h"
#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "link/link_test_support.h"
#include "satellite/pthverix_buffers.h"
#include "test_support.h"

namespace {

// Sets AWidth bits of AValue at bit ABit, least significant bit first.
void PutBits(QByteArray& ARecord, int ABit, int AWidth, uint32_t AValue)
{
    for (int j = 0; j < AWidth; ++j) {
        const int k = ABit + j;
        char& b = ARecord[k / 8];
        if ((AValue >> j) & 1)
            b = static_cast<char>(static_cast<uint8_t>(b) | (1u << (k % 8)));
        else
            b = static_cast<char>(static_cast<uint8_t>(b) & ~(1u << (k % 8)));
    }
}

// A 29-byte record with its time word: seconds after 2014-01-01, type.
QByteArray Record29(uint32_t ASeconds, int AType)
{
    QByteArray r(29, '\0');
    PutBits(r, 0, 32, (ASeconds << 3) | static_cast<uint32_t>(AType));
    return r;
}

TDateTime At(int AMonth, int ADay, int AHour, int AMinute, int ASecond)
{
    return EncodeDateTime(2014, AMonth, ADay, AHour, AMinute, ASecond, 0);
}

// 2014-03-05 10:20:30 is 5480430 s after the epoch.
constexpr uint32_t March5 = 5480430;

struct TRow {
    TDateTime Time;
    std::vector<std::optional<double>> Values;
};

void ExpectRows(const TData& AData, const std::vector<TRow>& ARows)
{
    ASSERT_EQ(AData.DataCount2(), static_cast<int>(ARows.size()));
    for (size_t i = 0; i < ARows.size(); ++i) {
        SCOPED_TRACE(i);
        const int row = static_cast<int>(i);
        EXPECT_EQ(AData.MeasurementNumber(row), i + 1);
        EXPECT_NEAR(AData.ReadDate(row), ARows[i].Time, 0.1 / 86400);
        ASSERT_EQ(AData.SeriesCount(), static_cast<int>(ARows[i].Values.size()));
        for (size_t s = 0; s < ARows[i].Values.size(); ++s) {
            const std::optional<double>& v = ARows[i].Values[s];
            // An empty value of a conversion row is the null value (written as one).
            const bool null = AData.IsNull(static_cast<int>(s), row) ||
                              AData.ReadMeas(static_cast<int>(s), row) >= NullSentinel;
            EXPECT_EQ(null, !v.has_value()) << "series " << s;
            if (v)
                EXPECT_NEAR(AData.ReadMeas(static_cast<int>(s), row), *v, 1e-9) << "series " << s;
        }
    }
}

class BufferDecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(PTHverixNr);
        dir = MakeTempDir(QStringLiteral("buffers"));
    }
    std::unique_ptr<TData> Set(const char* AKind)
    {
        return NewBufferDataSet(dir + QStringLiteral("/1Z1234.X"), QString::fromLatin1(AKind));
    }
    QString dir;
};

TEST_F(BufferDecoderTest, RecordBitsAreLsbFirst)
{
    const uint8_t bytes[] = {0x73, 0xFF, 0x9C, 0x02, 0xA5};
    EXPECT_EQ(RecordBits(bytes, 0, 32), 0x029CFF73u);
    EXPECT_EQ(RecordBits(bytes, 0, 3), 3u);
    EXPECT_EQ(RecordBits(bytes, 3, 29), March5);
    EXPECT_EQ(RecordBits(bytes, 28, 8), 0x50u);  // high nibble of 0x02, low nibble of 0xA5
}

// A full record and a short last one: 9 bytes after its time word hold
// eight temperatures and no depth.
TEST_F(BufferDecoderTest, BulkRecordsAndShortLastRecord)
{
    QByteArray full = Record29(March5, 0);
    for (int i = 0; i < 10; ++i) {
        PutBits(full, 32 + 9 * i, 9, 30 + 10 * i);    // 0.0, 1.0, ... 9.0 C
        PutBits(full, 122 + 11 * i, 11, 110 + i);     // 100 .. 109 m
    }
    // Hand-packed: temperatures 230 (20.0 C) and 30 (0.0 C), then zeros.
    const QByteArray shortRecord = QByteArray::fromHex("10000000" "E63C00000000000000");
    auto but = Set("BUT");
    DecodeBulk(full + shortRecord, *but);
    std::vector<TRow> rows;
    for (int i = 0; i < 10; ++i)
        rows.push_back({At(3, 5, 10, 20 + 2 * i, 30), {i * 1.0, 100.0 + i}});
    // Time word 0x10: type 0, 2 s after the epoch; values 120 s apart.
    const TDateTime t0 = EncodeDateTime(2014, 1, 1, 0, 0, 2, 0);
    rows.push_back({t0, {20.0, std::nullopt}});
    rows.push_back({t0 + 120.0 / 86400, {0.0, std::nullopt}});
    for (int i = 2; i < 8; ++i)
        rows.push_back({t0 + i * 120.0 / 86400, {-3.0, std::nullopt}});
    ExpectRows(*but, rows);
}

TEST_F(BufferDecoderTest, BulkValueCountsOfAShortRecord)
{
    struct {
        int After, Temps, Depths;
    } const cases[] = {{0, 0, 0}, {9, 8, 0}, {12, 10, 0}, {13, 10, 1}, {25, 10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.After);
        EXPECT_EQ(BulkTemperatureCount(c.After), c.Temps);
        EXPECT_EQ(BulkDepthCount(c.After), c.Depths);
    }
}

// Type 1 fills Sunrise(lx), any other type Sunset(lx); light values follow
// (step code + 1) x 80 s apart.
TEST_F(BufferDecoderTest, LightRecords)
{
    QByteArray sunrise = Record29(March5, 1);
    QByteArray sunset = Record29(March5 + 3600, 2);
    for (QByteArray* r : {&sunrise, &sunset}) {
        PutBits(*r, 32, 4, 2);  // step factor 3: 240 s
        for (int i = 0; i < 20; ++i)
            PutBits(*r, 36 + 8 * i, 8, 10 * i + 5);
        PutBits(*r, 196, 9, 185);   // 15.5 C
        PutBits(*r, 205, 11, 12);   // 2 m
        PutBits(*r, 216, 11, 260);  // 250 m
    }
    auto lit = Set("LIT");
    DecodeLight(sunrise + sunset + QByteArray(28, '\x7F'), *lit);
    std::vector<TRow> rows;
    for (int type = 1; type <= 2; ++type) {
        const TDateTime t = At(3, 5, 10 + type - 1, 20, 30);
        for (int i = 0; i < 20; ++i) {
            const std::optional<double> light = 10.0 * i + 5;
            TRow row{t + i * 240.0 / 86400,
                     {double(type), std::nullopt, std::nullopt, std::nullopt, type == 1 ? light : std::nullopt,
                      type == 1 ? std::nullopt : light}};
            if (i == 0) {
                row.Values[1] = 15.5;
                row.Values[2] = 2.0;
                row.Values[3] = 250.0;
            }
            rows.push_back(row);
        }
    }
    ExpectRows(*lit, rows);
}

TEST_F(BufferDecoderTest, StatisticsAndHistograms)
{
    QByteArray stats = Record29(March5, 3);
    const int bits[19] = {32, 43, 52, 61, 72, 83, 92, 101, 110, 119, 128, 139, 148, 157, 168, 177, 186, 197, 206};
    std::vector<std::optional<double>> expected;
    for (int f = 0; f < 19; ++f) {
        const bool depth = f == 0 || f == 3 || f == 4 || f == 10 || f == 13 || f == 16;
        PutBits(stats, bits[f], depth ? 11 : 9, 40 + f);
        expected.push_back(depth ? 30.0 + f : (40.0 + f) / 10 - 3);
    }
    QByteArray histogram = Record29(March5 + 60, 4);
    for (int i = 0; i < 28; ++i)
        PutBits(histogram, 32 + 7 * i, 7, i + 1);
    auto stt = Set("STT");
    auto stb = Set("STB");
    DecodeStatistics(histogram + stats + histogram, *stt, *stb);
    ExpectRows(*stt, {{At(3, 5, 10, 20, 30), expected}});
    // T1-T7 (values 8-14, 22-28), then D1-D7 (values 1-7, 15-21).
    auto period = [](int first) {
        std::vector<std::optional<double>> v;
        for (int i = 0; i < 7; ++i)
            v.push_back(first + 7 + i + 1.0);
        for (int i = 0; i < 7; ++i)
            v.push_back(first + i + 1.0);
        return v;
    };
    const TDateTime t = At(3, 5, 10, 21, 30);
    ExpectRows(*stb, {{t, period(0)}, {t + 0.25, period(14)}, {t, period(0)}, {t + 0.25, period(14)}});

    // Histograms only: no statistics rows.
    auto stt2 = Set("STT");
    auto stb2 = Set("STB");
    DecodeStatistics(histogram, *stt2, *stb2);
    EXPECT_EQ(stt2->DataCount2(), 0);
    EXPECT_EQ(stb2->DataCount2(), 2);
}

TEST_F(BufferDecoderTest, TestSurfaceRecords)
{
    auto ctt = Set("CTT");
    // 3600 s after the epoch; 0x1234, 1, 2, 0xFFFF; then 11 bytes that make no record.
    DecodeTestSurface(QByteArray::fromHex("100E0000" "3412" "0100" "0200" "FFFF") + QByteArray(11, '\1'), *ctt);
    ExpectRows(*ctt, {{At(1, 1, 1, 0, 0), {4660.0, 1.0, 2.0, 65535.0}}});
}

// Group 1 (hand-packed): depth 110, temperature 230, light 140, then
// depth 10, temperature 30, light 100; group 2 all ones.
TEST_F(BufferDecoderTest, ConvertGroupsAndTheirTimes)
{
    const QByteArray bytes = QByteArray::fromHex("6E30C7A8000F64" "FFFFFF0F");
    const TDateTime start = At(6, 1, 12, 0, 0);
    const double s20 = 20.0 / 86400;
    const std::vector<TRow> cot = {{start - s20, {20.0, 100.0, 2.0}},
                                   {start, {0.0, 0.0, 0.0}},
                                   {start + s20, {48.1, 2037.0, 7.75}}};
    const std::vector<TRow> raw = {{start, {230.0, 110.0, 140.0}},
                                   {start + s20, {30.0, 10.0, 100.0}},
                                   {start + 2 * s20, {511.0, 2047.0, 255.0}}};
    struct {
        int Bytes;
        size_t Rows;
    } const cases[] = {{11, 3}, {10, 2}, {3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Bytes);
        auto a = Set("COT");
        auto b = Set("COT.DAB");
        DecodeConvert(bytes.left(c.Bytes), start, *a, *b);
        ExpectRows(*a, std::vector<TRow>(cot.begin(), cot.begin() + c.Rows));
        ExpectRows(*b, std::vector<TRow>(raw.begin(), raw.begin() + c.Rows));
    }
}

// The kinds' templates name the series of the data sets.
TEST_F(BufferDecoderTest, TemplatesOfTheKinds)
{
    struct {
        const char* Kind;
        int Series;
        const char* First;
    } const cases[] = {{"BUT", 2, "Temp(\u00B0C)"}, {"LIT", 6, "HID"},      {"STT", 19, "Dmin(m)"},
                       {"STB", 14, "T1"},            {"COT", 3, "Temp(\u00B0C)"}, {"COT.DAB", 3, "Temp"},
                       {"CTT", 4, "Conductivity"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        auto d = Set(c.Kind);
        ASSERT_EQ(d->SeriesCount(), c.Series);
        EXPECT_EQ(d->GetSeries(0).FCaption, QString::fromUtf8(c.First));
        EXPECT_EQ(d->FullPath(), dir + QStringLiteral("/1Z1234.") + QLatin1String(c.Kind));
    }
}

// Decoded inside a run (a reconversion), the convert section's files are
// results of the run: a run that does not stand leaves the earlier .COT and
// no .COT.DAB, and nothing is shown; a run that stands shows both sets,
// "COT" first, once it stood.
TEST_F(BufferDecoderTest, TheConvertSectionStandsOrFallsWithTheRun)
{
    const QString base = dir + QStringLiteral("/1Z1234");
    const QString cot = base + QStringLiteral(".COT");
    const QString raw = base + QStringLiteral(".COT.DAB");
    const auto FileBytes = [](const QString& APath) {
        QFile f(APath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    WriteTextFileLines(cot, {QStringLiteral("earlier")});
    const QByteArray earlier = FileBytes(cot);
    std::vector<QString> shown;
    PtHverixOpenGraph() = [&](std::unique_ptr<TData> d) { shown.push_back(d->FullPath()); };
    const QByteArray groups = QByteArray::fromHex("0102030405060708090A0B0C0D0E");
    {
        TResultRun run;
        TPtHverixBuffers::ConvertCOT(base, 0, groups);
        EXPECT_NE(FileBytes(cot), earlier);
        EXPECT_TRUE(QFileInfo::exists(raw));
    }
    EXPECT_EQ(FileBytes(cot), earlier);
    EXPECT_FALSE(QFileInfo::exists(raw));
    EXPECT_TRUE(shown.empty());

    {
        TResultRun run;
        TPtHverixBuffers::ConvertCOT(base, 0, groups);
        EXPECT_TRUE(shown.empty());
        run.Stand();
    }
    EXPECT_EQ(shown, (std::vector<QString>{cot, raw}));
    EXPECT_EQ(TData::CreateFromFile(cot)->DataCount2(), 4);
    EXPECT_EQ(TData::CreateFromFile(raw)->DataCount2(), 4);
}

// The readers through the simulated tag: sizes from the section table,
// clamped to each section's maximum, the dump beside the data sets.
class BufferReaderTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals("satellite");
        Connect(Config(PTHverixNr));
        dir = MakeTempDir(QStringLiteral("readers"));
        base = dir + QStringLiteral("/1Z1234");
    }
    QString dir, base;
};

TEST_F(BufferReaderTest, SectionsReadAndDecoded)
{
    QByteArray surface;
    for (int i = 0; i < 25; ++i)  // 300 bytes: the last packet carries 44
        surface += QByteArray::fromHex("100E0000") + QByteArray(8, static_cast<char>(i));
    sim->editState([&](recsim::RecorderState& s) { s.testSurfaceSection = surface; });
    PtHverixSectionSizes().Bytes[10] = 300 & 0xFF;
    PtHverixSectionSizes().Bytes[11] = 300 >> 8;
    std::vector<std::unique_ptr<TData>> shown;
    PtHverixOpenGraph() = [&](std::unique_ptr<TData> d) { shown.push_back(std::move(d)); };

    TPtHverixBuffers tag;
    ASSERT_TRUE(tag.ReadBufferTestSurface(base + QStringLiteral(".CTT")));
    QByteArray dump;
    ASSERT_TRUE(ReadByteListFile(base + QStringLiteral(".CTT.DAD"), dump));
    EXPECT_EQ(dump, surface);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->DataCount2(), 25);
    EXPECT_DOUBLE_EQ(shown[0]->ReadMeas(2, 24), 24 * 257.0);
    auto written = TData::CreateFromFile(base + QStringLiteral(".CTT"));
    EXPECT_EQ(written->DataCount2(), 25);
}

TEST_F(BufferReaderTest, SizesClampedAndImportModeReadsTheFile)
{
    std::vector<std::pair<int, int>> asked;
    TPtHverixBuffers tag([&](const QString&, uint8_t ACommand, int ACount) {
        asked.push_back({ACommand, ACount});
        return false;
    });
    PtHverixSectionSizes().Bytes.fill(0xFF);
    EXPECT_FALSE(tag.ReadBufferCalc2Min(base + QStringLiteral(".BUT")));
    EXPECT_FALSE(tag.ReadBufferConvertData(base + QStringLiteral(".COT"), 0));
    EXPECT_FALSE(tag.ReadBufferCalcLight(base + QStringLiteral(".LIT")));
    EXPECT_FALSE(tag.ReadBufferCalcStat(base + QStringLiteral(".STT")));
    EXPECT_FALSE(tag.ReadBufferTestSurface(base + QStringLiteral(".CTT")));
    const std::vector<std::pair<int, int>> expected = {
        {0x35, 0x150000}, {0x34, 0x910000}, {0x37, 0x20000}, {0x36, 0x30000}, {0x38, 0x20000}};
    EXPECT_EQ(asked, expected);
    // A failed download leaves no data set.
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".BUT")));

    asked.clear();
    ArgosImportMode() = true;
    WriteTextFileLines(dir + QStringLiteral("/light"), {});
    EXPECT_TRUE(tag.ReadBufferCalcLight(dir + QStringLiteral("/light")));
    EXPECT_TRUE(tag.ReadBufferCalcStat(dir + QStringLiteral("/stat")));
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/light.LIT")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/stat.STT")));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/stat.STB")));
}

}  // namespace

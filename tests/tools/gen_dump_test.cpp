#include <QFileInfo>
#include <algorithm>
#include <QProcess>
#include <gtest/gtest.h>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/extended_float.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "gen_dump_lib.h"
#include "test_support.h"

using namespace gendump;

namespace {

class GenDumpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
    }
    void TearDown() override { ResetGlobals(); }
};

TGenDumpSpec Spec(TLoggerType type, uint8_t version)
{
    TGenDumpSpec spec;
    spec.Type = type;
    spec.Version = version;
    spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
    return spec;
}

}  // namespace

TEST_F(GenDumpTest, FramesPackTwelveBitValuesAndWords)
{
    // Primary: temperature in the low-nibble value, pressure in the high one.
    EXPECT_EQ(FrameBytes(TGenRecord::Primary(0x310, 0x520)), (std::vector<uint8_t>{0x10, 0x20, 0x53}));
    // Temperature pair: first value high-nibble, second low-nibble.
    EXPECT_EQ(FrameBytes(TGenRecord::TempPair(0xA12, 0xB34)), (std::vector<uint8_t>{0x34, 0x12, 0xAB}));
    // Pressure pair: first low-nibble, second high-nibble.
    EXPECT_EQ(FrameBytes(TGenRecord::PressPair(0xB34, 0xA12)), (std::vector<uint8_t>{0x34, 0x12, 0xAB}));
    EXPECT_EQ(FrameBytes(TGenRecord::Word(0x1234)), (std::vector<uint8_t>{0x34, 0x12}));
    EXPECT_THROW(FrameBytes(TGenRecord::Primary(4096, 0)), EGenDumpError);
}

// The heart-rate and activity records, worked out from their layouts.
TEST_F(GenDumpTest, HeartEcgAndAxisRecordsPackTheirFields)
{
    // Heart group: temperature 0x310 low nibble; heart word QI 2, 75 bpm =
    // 0x84B high nibble.
    EXPECT_EQ(FrameBytes(TGenRecord::Heart(0x310, 75, 2)), (std::vector<uint8_t>{0x10, 0x4B, 0x83}));
    // ECG frame: samples 769, 514, 259, 4 -> low bytes 1, 2, 3, 4 and high
    // bits 3, 2, 1, 0 = 0xE4.
    EXPECT_EQ(FrameBytes(TGenRecord::Ecg({769, 514, 259, 4})), (std::vector<uint8_t>{1, 2, 3, 4, 0xE4}));
    // Axis frame: Y, X, Z words, low byte first.
    EXPECT_EQ(FrameBytes(TGenRecord::Axis(0x0102, 0x0304, 0xFC18)),
              (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01, 0x18, 0xFC}));
    EXPECT_THROW(FrameBytes(TGenRecord::Heart(0, 1024, 0)), EGenDumpError);
    EXPECT_THROW(FrameBytes(TGenRecord::Heart(0, 60, 4)), EGenDumpError);
    EXPECT_THROW(FrameBytes(TGenRecord::Ecg({1, 2, 3})), EGenDumpError);
    EXPECT_THROW(FrameBytes(TGenRecord::Ecg({1024, 0, 0, 0})), EGenDumpError);
    EXPECT_EQ(FrameBytes(ParseRecord(QStringLiteral("H:784:75:2"))), FrameBytes(TGenRecord::Heart(784, 75, 2)));
    EXPECT_EQ(FrameBytes(ParseRecord(QStringLiteral("E:769 514 259 4"))), (std::vector<uint8_t>{1, 2, 3, 4, 0xE4}));
    EXPECT_EQ(FrameBytes(ParseRecord(QStringLiteral("A:1:2:3"))), (std::vector<uint8_t>{2, 0, 1, 0, 3, 0}));
}

// The records of the CTD, stationary and logic recorders, and the further
// coefficient blocks and ranges of their images.
TEST_F(GenDumpTest, FamilyRecordsAndCalibrationBlocks)
{
    // Conductivity 1 = (b2 and 0x0F) x 256 + b1, conductivity 2 = (b2 shr 4) x 256 + b0.
    EXPECT_EQ(FrameBytes(TGenRecord::Conductivity(0x534, 0xA12)), (std::vector<uint8_t>{0x12, 0x34, 0xA5}));
    EXPECT_EQ(FrameBytes(TGenRecord::Words({0x0201, 0xFF03})), (std::vector<uint8_t>{1, 2, 3, 0xFF}));
    EXPECT_EQ(FrameBytes(TGenRecord::LogicFlags(0x05)), (std::vector<uint8_t>{5}));
    EXPECT_EQ(FrameBytes(ParseRecord(QStringLiteral("C:1332:2578"))), (std::vector<uint8_t>{0x12, 0x34, 0xA5}));
    EXPECT_EQ(FrameBytes(ParseRecord(QStringLiteral("WS:513 1"))), (std::vector<uint8_t>{1, 2, 1, 0}));
    EXPECT_THROW(FrameBytes(TGenRecord::Conductivity(4096, 0)), EGenDumpError);
    EXPECT_THROW(FrameBytes(TGenRecord::Words({})), EGenDumpError);
    const std::vector<TGenRecord> ctd = gendump::CtdRecord(1, 2, 3, 4, 5, 6);
    ASSERT_EQ(ctd.size(), 3u);
    EXPECT_EQ(FrameBytes(ctd[1]), FrameBytes(TGenRecord::Primary(3, 4)));
    EXPECT_EQ(FrameBytes(ctd[2]), FrameBytes(TGenRecord::Conductivity(5, 6)));

    TGenDumpSpec spec = Spec(TavikCTDNr, 8);
    spec.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}};
    spec.Calibration.PackedRanges = {{457, 1500, 500}};
    const TRegisterImage rid = BuildImage(spec, true);
    EXPECT_EQ(ReadImageExtended(rid, 330), 0.012);
    EXPECT_EQ(rid[457] + (rid[458] & 15) * 256, 1500);
    EXPECT_EQ(rid[459] + (rid[458] >> 4) * 256, 500);
    spec.Calibration.Blocks = {{1200, {1, 0, 0, 0, 0, 0}}};
    EXPECT_THROW(BuildImage(spec, true), EGenDumpError);
}

TEST_F(GenDumpTest, PagesEndWithTheirFillers)
{
    struct Case {
        TLoggerType type;
        uint8_t version;
        uint8_t subType;
        TPageLayout layout;
        int frames;
        int bytes;
        std::vector<int> fillers;
    };
    // Type 2 below firmware 16: first page FEEnd (32448) without filler,
    // later pages 32766 values and one filler. From 16: 65214 values and
    // two fillers. Type 3 firmware 14: the bank end "not used" pair.
    // Type 12: flat memory. Type 3 from firmware 30 (two banks): a
    // bank-start byte before the first word.
    const Case cases[] = {
        {TavikTarvoNr, 10, 0, TPageLayout::ByType, 21738, 65215, {65215}},
        {TavikTarvoNr, 10, 0, TPageLayout::ByType, 10817, 32451, {}},
        {TavikTarvoNr, 16, 0, TPageLayout::Large, 21738, 65216, {65215, 65216}},
        {TavikQuelpNr, 14, 0, TPageLayout::BankEndNotUsed, 21739, 65219, {65215, 65216}},
        {TavikTarvoFNr, 15, 0, TPageLayout::None, 30000, 90000, {}},
        {TavikQuelpNr, 30, 1, TPageLayout::None, 5, 11, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " version " << int(c.version));
        TGenDumpSpec spec = Spec(c.type, c.version);
        spec.SubTypeIndex = c.subType;
        spec.MemorySize = 1 << 20;
        const bool words = LayoutInfo(spec).DoubleMemory;
        for (int i = 0; i < c.frames; ++i)
            spec.Records.push_back(words ? TGenRecord::Word(static_cast<uint16_t>(i))
                                         : TGenRecord::Primary(static_cast<uint16_t>(i % 4096), 7));
        EXPECT_EQ(LayoutInfo(spec).Pages, c.layout);
        const TGenDump dump = BuildDump(spec);
        EXPECT_EQ(static_cast<int>(dump.Values.size()), c.bytes);
        EXPECT_EQ(dump.FillerLines, c.fillers);
        for (int line : dump.FillerLines)
            EXPECT_EQ(dump.Values[static_cast<size_t>(line - 1)], 255);
        // The frame after a page end starts right behind its fillers.
        if (!c.fillers.empty() && c.fillers.back() < c.bytes) {
            const auto next = std::upper_bound(dump.FrameStartLines.begin(), dump.FrameStartLines.end(),
                                               c.fillers.back());
            ASSERT_NE(next, dump.FrameStartLines.end());
            EXPECT_EQ(*next, c.fillers.back() + 1);
        }
    }
}

TEST_F(GenDumpTest, DumpLargerThanTheMemoryIsRefused)
{
    TGenDumpSpec spec = Spec(TavikZibboNr, 5);  // 7872 bytes of memory
    spec.Records.assign(2625, TGenRecord::Primary(1, 1));
    EXPECT_THROW(BuildDump(spec), EGenDumpError);
    spec.MemorySize = 10000;
    EXPECT_EQ(BuildDump(spec).Values.size(), 7875u);
}

TEST_F(GenDumpTest, ImageCarriesStartAndIntervalsInEachLayout)
{
    struct Case {
        TLoggerType type;
        uint8_t version;
        uint32_t delay;
        std::vector<std::pair<int, int>> registers;  // address, value
    };
    // Interval 1: 1 h 2 min 5 s x 100, secondary on, 4 secondary measurements.
    const Case cases[] = {
        // Hours layout: initiation 10:30, delay 1 h 30 min in the hours word
        // and minutes byte; row: hours, secondary count, minutes, seconds.
        {TavikTarvoNr, 10, 5400,
         {{18, 1}, {19, 3}, {20, 26}, {21, 0}, {22, 30}, {23, 10}, {62, 1}, {63, 0}, {64, 30},
          {66, 8}, {67, 1}, {68, 4}, {69, 2}, {70, 5}, {71, 100}, {72, 0}}},
        // Minute layout: delay word = minutes + 1; row: minutes word,
        // secondary count, seconds.
        {TavikZibboNr, 5, 5400,
         {{22, 30}, {23, 10}, {62, 91}, {63, 0}, {66, 8}, {67, 62}, {68, 0}, {69, 4}, {70, 5}}},
        // Stored start time and settings byte: seconds word with bit 0.
        {TavikQuelpNr, 20, 0,
         {{24, 26}, {25, 3}, {26, 1}, {27, 12}, {28, 0}, {66, 9}, {67, 0x8D}, {68, 0x0E}, {70, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " version " << int(c.version));
        TGenDumpSpec spec = Spec(c.type, c.version);
        spec.StartDelaySeconds = c.delay;
        TGenInterval iv;
        iv.Seconds = 3725;
        iv.Count = 100;
        iv.SecondaryOn = true;
        iv.SecondaryCount = 4;
        spec.Intervals = {iv};
        const TRegisterImage image = BuildImage(spec, false);
        EXPECT_EQ(image.Size(), LoggerTypeTable[c.type].MaxInd);
        EXPECT_EQ(image[9], c.version);
        for (const auto& [address, value] : c.registers)
            EXPECT_EQ(image[address], value) << "register " << address;
        for (int slot = 1; slot <= 14; ++slot)
            EXPECT_EQ(image[114 + slot], 1);

        // The register decoders find the start and the secondary count.
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetRecVersion(c.version);
        MIDImage() = image;
        DecodeStartTimeAndIntervals(false);
        const TDateTime start = EncodeStartDateTime(StartTimeFields()) + StartDelaySeconds() / 86400.0;
        EXPECT_EQ(DateTimeToMSecs(start), DateTimeToMSecs(spec.Start));
        DecodeIntervalFeatures(image);
        EXPECT_EQ(IntervalFeatures()[0].SecondaryOn, 1);
        EXPECT_EQ(IntervalFeatures()[0].SecondaryCount, 4);
    }
}

TEST_F(GenDumpTest, ImageCrcIsValidAndCalibrationIsStored)
{
    for (const auto& [type, version] : {std::pair{TavikTarvoNr, 10}, {TavikQuelpNr, 20}, {TavikTarvoFNr, 15}}) {
        SCOPED_TRACE(testing::Message() << "type " << int(type));
        TGenDumpSpec spec = Spec(type, static_cast<uint8_t>(version));
        spec.Calibration.Temp = {-5.0, 0.01, 1e-7, 0, 0, 0};
        spec.Calibration.TempRangeMax = 4000;
        spec.Calibration.TempRangeMin = 300;
        spec.RidRegisters = {{45, 3}};
        const TRegisterImage mid = BuildImage(spec, false);
        const TRegisterImage rid = BuildImage(spec, true);
        EXPECT_EQ(rid[45], 3);
        EXPECT_EQ(mid[45], 0);

        // As connect-and-identify sets the layout flag for this firmware.
        NewRegisterLayout()[type] = type != TavikTarvoNr || version > 13;
        CurrentLogger().SetTypeNr(type);
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
        const TRidCrcContext context = CurrentRidCrcContext(type, false);
        const int crcAddress = LoggerTypeTable[type].CRCA;
        EXPECT_EQ(rid.Word(crcAddress), CalcRidCrc(rid, type, context));
        EXPECT_EQ(mid.Word(crcAddress), CalcRidCrc(mid, type, context));

        const TRec& rec = LoggerTypeTable[type];
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(ReadImageExtended(rid, rec.TCA + 10 * i), spec.Calibration.Temp[static_cast<size_t>(i)]);
            EXPECT_EQ(ReadImageExtended(rid, rec.PCA + 10 * i), spec.Calibration.Press[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(ReadImageExtended(rid, rec.PTCA), 1000.0);
        // Packed range: maximum in the low nibble, minimum in the high one.
        EXPECT_EQ(rid[rec.TMMBVA] + (rid[rec.TMMBVA + 1] & 15) * 256, 4000);
        EXPECT_EQ(rid[rec.TMMBVA + 2] + (rid[rec.TMMBVA + 1] >> 4) * 256, 300);
    }
}

TEST_F(GenDumpTest, BinsForEngineeringValues)
{
    TGenCalibration cal;
    EXPECT_EQ(TemperatureBin(cal, 5.0), 1000);
    EXPECT_DOUBLE_EQ(TemperatureOfBin(cal, 1500), 10.0);
    EXPECT_DOUBLE_EQ(PressureReferenceTemperature(cal), 5.0);
    // Pressure moved from 15 deg C to the 5 deg C reference: bin - 5.
    cal.PressTref = {1000, 0.5, 0, 0, 0, 0};
    EXPECT_EQ(PressureBin(cal, 50.0, 15.0), 1005);
    EXPECT_DOUBLE_EQ(PressureOfBin(cal, 1005, 15.0), 50.0);
}

TEST_F(GenDumpTest, SpecTextAndProgramWriteTheFiles)
{
    TGenDumpSpec spec;
    ApplySpecIniText(QStringLiteral("[Recorder]\nType=20\nVersion=1\n"
                                    "[Start]\nTime=2026-03-01 12:00:00\n"
                                    "[Interval1]\nSeconds=60\nCount=10\n"
                                    "[Interval2]\nSeconds=120\n"
                                    "[Sequence]\nSlots=1,2\n"
                                    "[Records]\nTemps=2578,2868\n1=R 255 255 255\n"
                                    "[RID]\n45=3\n"),
                     spec);
    ASSERT_EQ(spec.Intervals.size(), 2u);
    EXPECT_EQ(spec.Intervals[0].Count, 10);
    EXPECT_EQ(spec.Intervals[1].Seconds, 120u);
    ASSERT_EQ(spec.Records.size(), 2u);
    EXPECT_EQ(spec.Records[0].Kind, TFrameKind::Raw);
    EXPECT_EQ(spec.Records[1].Kind, TFrameKind::TempPair);

    const QString dir = MakeTempDir();
    const TGenDumpResult result = GenerateDump(spec, dir, QStringLiteral("1R0001"));
    EXPECT_EQ(ReadAll(result.DadPath), QByteArray("255\r\n255\r\n255\r\n52\r\n18\r\n171\r\n"));
    EXPECT_EQ(ReadAll(result.MidPath).size(), LoggerTypeTable[TavikQuelpRFNr].MaxInd);
    EXPECT_EQ(static_cast<uint8_t>(ReadAll(result.RidPath)[44]), 3);

    // The program: command line over a spec file; exit 1 with a message on a bad spec.
    QProcess run;
    run.start(QStringLiteral(GEN_DUMP_PROGRAM),
              {QStringLiteral("--type"), QStringLiteral("12"), QStringLiteral("--version"), QStringLiteral("15"),
               QStringLiteral("--interval"), QStringLiteral("60:100"), QStringLiteral("--temps"),
               QStringLiteral("784,1000"), QStringLiteral("--press"), QStringLiteral("1312,1400"),
               QStringLiteral("--out"), dir, QStringLiteral("--name"), QStringLiteral("1B0001")});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
    EXPECT_TRUE(ReadAll(dir + QStringLiteral("/1B0001.DAD")).startsWith("16\r\n32\r\n83\r\n"));
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("/1B0001.RID")));

    run.start(QStringLiteral(GEN_DUMP_PROGRAM), {QStringLiteral("--type"), QStringLiteral("12"),
                                                 QStringLiteral("--start"), QStringLiteral("2026-03-01 12:00:30"),
                                                 QStringLiteral("--out"), dir});
    ASSERT_TRUE(run.waitForFinished(30000));
    EXPECT_EQ(run.exitCode(), 1);
    EXPECT_TRUE(run.readAllStandardError().contains("whole minute"));
}

// The second-generation activity records: X, Y, Z words per sample, the
// 18-byte summary (singles and words, low byte first), the temperature word.
TEST_F(GenDumpTest, SecondGenerationActivityRecordsPackTheirFields)
{
    gendump::TGenActivitySummary s;
    s.Var = 1.0f;       // 0x3F800000
    s.MinEA = 0x0102;
    s.MaxEA = 0x0304;
    s.AvgEA = 0x0506;
    s.Skew = -2.0f;     // 0xC0000000
    s.Kurt = 0.5f;      // 0x3F000000
    const std::vector<uint8_t> summary = {0x00, 0x00, 0x80, 0x3F, 0x02, 0x01, 0x04, 0x03, 0x06,
                                          0x05, 0x00, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x3F};
    // Plain record: summary and temperature word.
    std::vector<uint8_t> plain = summary;
    plain.insert(plain.end(), {0xD0, 0x07});
    EXPECT_EQ(FrameBytes(TGenRecord::ActivityG2({}, s, 2000)), plain);
    // Buffer record of one sample, without the word (a heart group follows).
    std::vector<uint8_t> buffer = {0x34, 0x12, 0x00, 0xF0, 0xE8, 0x03};
    buffer.insert(buffer.end(), summary.begin(), summary.end());
    EXPECT_EQ(FrameBytes(TGenRecord::ActivityG2({0x1234, 0xF000, 1000}, s, -1)), buffer);
    EXPECT_EQ(FrameBytes(TGenRecord::TemperatureG2(0xABCD)), (std::vector<uint8_t>{0xCD, 0xAB}));
    EXPECT_THROW(FrameBytes(TGenRecord::ActivityG2({1, 2}, s, 0)), EGenDumpError);
    // A type-34 long secondary record: axis frames (Y, X, Z), the block's frame, the pair.
    const auto records = gendump::ActivitySecondaryRecord({{1, 2, 3}}, {4, 5, 6}, 0xA12, 0xB34);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(FrameBytes(records[0]), (std::vector<uint8_t>{2, 0, 1, 0, 3, 0}));
    EXPECT_EQ(FrameBytes(records[2]), (std::vector<uint8_t>{0x34, 0x12, 0xAB}));
}

// The GPS recorder from firmware 10 ends its first small page once 32366
// values are written, with fillers up to position 0x7E70 (low bytes
// compared): a measurement that runs into the page's last values leaves
// fewer. Its GPS records are line codes, each block marker followed by
// eight values.
TEST(GenDumpGps, PagesEndAfterTheUnitThatReachesTheirLength)
{
    const struct {
        std::vector<uint8_t> Prefix;  // a GPS record before the measurements
        int Groups;
        int Bytes;
        std::vector<int> Fillers;
    } cases[] = {
        {{}, 10788, 32364, {}},
        {{}, 10789, 32368, {32368}},                    // 32367 written: one filler
        {{0}, 10789, 32368, {}},                         // 32368 written: none
        {{21, 1, 2, 3, 4, 5, 6, 7, 8, 5, 0}, 10785, 32368, {32367, 32368}},  // 32366 written: two
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Prefix.size() << " + " << c.Groups);
        TGenDumpSpec spec;
        spec.Type = TavikGPSNr;
        spec.Version = 12;
        if (!c.Prefix.empty())
            spec.Records.push_back(TGenRecord::Raw(c.Prefix));
        for (int i = 0; i < c.Groups; ++i)
            spec.Records.push_back(TGenRecord::Primary(100, 200));
        const TGenDump dump = BuildDump(spec);
        EXPECT_EQ(static_cast<int>(dump.Values.size()), c.Bytes);
        EXPECT_EQ(dump.FillerLines, c.Fillers);
        EXPECT_TRUE(std::equal(c.Prefix.begin(), c.Prefix.end(), dump.Values.begin()));
    }
}

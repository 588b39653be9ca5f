// Damaged dumps of the recorders whose decoders read their own records: a
// dump cut short before its first measurement is complete, and one longer
// than the recorder's memory, get the same words as the other types'.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "conversion/oor_report.h"
#include "conversion/reconversion_rules.h"
#include "conversion/reconversion_settings.h"
#include "conversion/result_run.h"

#include "conversion_run.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "test_support.h"

using gendump::TGenDumpSpec;
using gendump::TGenRecord;

namespace {

// One recorder of each family: the records of its first measurement and of
// a whole measurement after it.
struct TFamily {
    const char* Name;
    TGenDumpSpec Spec;
    std::vector<TGenRecord> First;  // the first measurement's records
    std::vector<TGenRecord> Rest;   // a whole measurement after it
};

class DamagedDumpTest : public ConversionRunTest {
protected:
    static std::vector<TFamily> CutFamilies();
    // Converts the family's first measurement and the one after it in ARun;
    // the values of the first measurement.
    static int ConvertWhole(const TFamily& AFamily, TConversionRun& ARun)
    {
        TGenDumpSpec whole = AFamily.Spec;
        whole.Records = AFamily.First;
        const int firstValues = static_cast<int>(gendump::BuildDump(whole).Values.size());
        whole.Records.insert(whole.Records.end(), AFamily.Rest.begin(), AFamily.Rest.end());
        ARun.Run(whole);
        return firstValues;
    }

    // Keeps the first ACount values of the run's dump.
    static void CutDump(const TConversionRun& ARun, int ACount)
    {
        const QList<QByteArray> lines = ReadAll(ARun.Path(QStringLiteral("DAD"))).split('\n');
        QFile dad(ARun.Path(QStringLiteral("DAD")));
        ASSERT_TRUE(dad.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (int i = 0; i < ACount && i < lines.size(); ++i)
            dad.write(lines[i] + '\n');
    }

    // Appends ACount values to the run's dump.
    static void GrowDump(const TConversionRun& ARun, int ACount, const QByteArray& AValue)
    {
        QFile dad(ARun.Path(QStringLiteral("DAD")));
        ASSERT_TRUE(dad.open(QIODevice::WriteOnly | QIODevice::Append));
        QByteArray lines;
        lines.reserve(ACount * (AValue.size() + 2));
        for (int i = 0; i < ACount; ++i)
            lines += AValue + "\r\n";
        dad.write(lines);
    }
};

TEST_F(DamagedDumpTest, ADumpShorterThanItsFirstMeasurementIsAnError)
{
    struct TCase {
        const char* Name;
        TLoggerType Type;
        uint8_t Version;
        std::vector<TGenRecord> Records;
    };
    const std::vector<TCase> cases = {
        {"temperature pairs", TavikQuelpRFNr, 5, {TGenRecord::TempPair(1000, 1010), TGenRecord::TempPair(1020, 1030)}},
        {"heart rate and activity", TavikKestoHrtActivityNr, 20,
         {TGenRecord::Axis(0, 0, 1000), TGenRecord::Heart(1500, 70, 1), TGenRecord::Axis(0, 0, 1000)}},
        {"heart rate", TavikKestoHrtNr, 20, {TGenRecord::Heart(1500, 70, 1), TGenRecord::Heart(1510, 71, 1)}},
        {"activity", TavikTarvoActNr, 20,
         {TGenRecord::ActivityG2({1, 2, 1000, 3, 4, 1000, 5, 6, 1000, 7, 8, 1000}, {}, 1500)}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGenDumpSpec spec = BaseSpec(c.Type, c.Version);
        spec.Records = c.Records;
        TConversionRun run;
        run.BeforeConvert = [&run] { CutDump(run, 2); };
        run.Run(spec);
        EXPECT_FALSE(run.Converted);
        ASSERT_EQ(run.Errors.size(), 1) << run.Errors.join('\n').toStdString();
        EXPECT_TRUE(run.Errors[0].contains(run.Path(QStringLiteral("DAD")) +
                                           QStringLiteral(" ends before its first measurement is complete (2 values)")))
            << run.Errors[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(run.Path(QStringLiteral("DAT"))));
    }
}

// Messages of a conversion run again in a run's folder.
class TCollectingReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString& ACaption, const QString& AText) override { Messages << ACaption + QStringLiteral(": ") + AText; }
    void Error(const QString& ACaption, const QString& AText) override { Errors << ACaption + QStringLiteral(": ") + AText; }
    QStringList Errors, Messages;
};

// Every file of a folder but the dump, with its bytes.
std::map<QString, QByteArray> FolderWithoutDump(const QString& ADir)
{
    std::map<QString, QByteArray> files;
    for (const QFileInfo& f : QDir(ADir).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
        if (f.suffix().compare(QStringLiteral("DAD"), Qt::CaseInsensitive) != 0)
            files[f.fileName()] = ReadAll(f.absoluteFilePath());
    return files;
}

// The measurement numbers that open the rows of a data file.
QStringList RowNumbers(const QString& APath)
{
    QStringList numbers;
    for (const QByteArray& line : ReadAll(APath).split('\n')) {
        const QByteArray row = line.trimmed();
        if (!row.isEmpty() && !row.startsWith('#'))
            numbers << QString::fromLatin1(row.left(row.indexOf('\t')));
    }
    return numbers;
}

// The dump text of the first ACount values, then, with APartial, the first
// digits of the next value without its line end (the transfer stopped
// inside it).
QByteArray DumpText(const QList<QByteArray>& AValues, int ACount, bool APartial)
{
    QByteArray text;
    for (int i = 0; i < ACount; ++i)
        text += AValues[i] + '\n';
    if (APartial) {
        const QByteArray value = AValues[ACount].trimmed();
        text += value.left(std::max<qsizetype>(1, value.size() - 1));
    }
    return text;
}

// Converts ADump in the folder of ARun: the first conversion, or (AFrom
// above 0) a reconversion of the measurements AFrom..ATo.
bool ConvertDumpText(const TConversionRun& ARun, const QByteArray& ADump, TCollectingReporter& AReporter, int AFrom = 0,
                     int ATo = 0)
{
    QFile dad(ARun.Path(QStringLiteral("DAD")));
    EXPECT_TRUE(dad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dad.write(ADump);
    dad.close();
    ConvertAllMeasurements() = AFrom == 0;
    ConvertFromMeasurement() = AFrom;
    ConvertToMeasurement() = ATo;
    TOOR temp, press, ti, cond, light;
    TOORArray angle;
    TConvertParameters parameters;
    parameters.APath = ARun.Path(QStringLiteral("DAT"));
    parameters.AIsReconvert = AFrom > 0;
    return Convert(parameters, {temp, press, ti, cond, light, angle}, &AReporter);
}

std::vector<TFamily> DamagedDumpTest::CutFamilies()
{
    const auto spec = [](TLoggerType AType, uint8_t AVersion, const std::function<void(TGenDumpSpec&)>& AAdjust = {}) {
        TGenDumpSpec s = BaseSpec(AType, AVersion);
        if (AAdjust)
            AAdjust(s);
        return s;
    };
    const auto floats = [](TGenDumpSpec& s, int AAddress, std::vector<float> AValues) {
        s.Calibration.FloatBlocks.emplace_back(AAddress, std::move(AValues));
    };
    // Two words at an address of both images.
    const auto words = [](TGenDumpSpec& s, int AAddress, uint16_t AValue) {
        for (auto* registers : {&s.RidRegisters, &s.MidRegisters}) {
            registers->emplace_back(AAddress, static_cast<uint8_t>(AValue & 0xFF));
            registers->emplace_back(AAddress + 1, static_cast<uint8_t>(AValue >> 8));
        }
    };
    // The tilt tags' axis ranges (maximum, minimum words).
    const auto tiltRanges = [words](TGenDumpSpec& s) {
        for (int axis = 0; axis < 3; ++axis) {
            words(s, 326 + 4 * axis, 2500);
            words(s, 328 + 4 * axis, 1500);
            words(s, 344 + 4 * axis, 3000);
            words(s, 346 + 4 * axis, 1000);
        }
    };
    const auto logicCtd = [](uint16_t t) { return gendump::CtdRecord(t, 200, t + 1, 201, 3000, 3001); };
    const std::vector<TGenRecord> logicCtdA = logicCtd(1500), logicCtdB = logicCtd(1600);
    // A burst of ten samples (type 4 from firmware 14, burst index 1) after
    // the first, ordinary measurement: a cut between two samples cuts it.
    std::vector<TGenRecord> burst;
    for (uint16_t i = 0; i < 10; ++i)
        burst.push_back(TGenRecord::Primary(static_cast<uint16_t>(1510 + i), static_cast<uint16_t>(210 + i)));
    const TGenRecord compassModule = TGenRecord::Words({100, 200, 300, 1024, static_cast<uint16_t>(-512), 0, 3595,
                                                        static_cast<uint16_t>(-15), 25, 2000});
    return {
        {"temperature pairs", spec(TavikQuelpRFNr, 5), {TGenRecord::TempPair(1000, 1010)}, {TGenRecord::TempPair(1020, 1030)}},
        {"temperature and pressure", spec(TavikTarvoFNr, 1), {TGenRecord::Primary(1500, 200)}, {TGenRecord::Primary(1510, 210)}},
        {"temperature and pressure bursts", spec(TavikKestoNr, 14, [](TGenDumpSpec& s) { s.Intervals[0].BurstIndex = 1; }),
         {TGenRecord::Primary(1500, 200)}, burst},
        {"CTD",
         spec(TavikCTDNr, 8,
              [](TGenDumpSpec& s) {
                  s.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}};
                  s.Calibration.PackedRanges = {{457, 1500, 500}, {520, 3500, 2500}};
              }),
         gendump::CtdRecord(1500, 200, 1510, 210, 3000, 3010), gendump::CtdRecord(1520, 220, 1530, 230, 3020, 3030)},
        {"pitch and roll", spec(TavikPRNr, 3), {TGenRecord::Pair(1500, 200), TGenRecord::Pair(2047, 2047)},
         {TGenRecord::Pair(1510, 210), TGenRecord::Pair(2000, 2000)}},
        {"tilt", spec(TavikTiltNr, 5),
         {TGenRecord::Pair(1500, 200), TGenRecord::Raw({0xD0, 0x07, 0xD0}), TGenRecord::Raw({0x07, 0xD0, 0x07})},
         {TGenRecord::Pair(1510, 210), TGenRecord::Raw({0xD0, 0x07, 0xD0}), TGenRecord::Raw({0x07, 0xD0, 0x07})}},
        {"light",
         spec(TavikBirdNr, 1,
              [](TGenDumpSpec& s) { s.Calibration.Blocks = {{200, {-20, 2, 0, 0, 0, 0}}, {260, {1000, 0.5, 0, 0, 0, 0}}}; }),
         {TGenRecord::Pair(900, 300)}, {gendump::LightRecord(600, 2, 700, 3)}},
        {"pop-up tag",
         spec(PTHverixNr, 4,
              [&floats](TGenDumpSpec& s) {
                  floats(s, 401, {-10, 1.0f / 512, 0, 0, 0, 0});
                  floats(s, 329, {-10, 1.0f / 512, 0, 0, 0, 0});
                  floats(s, 501, {0, 1.0f / 1024, 0, 0, 0, 0});
                  floats(s, 469, {7680, 4, 0, 0, 0, 0});
                  floats(s, 601, {-1, 1.0f / 256, 0, 0, 0, 0});
                  floats(s, 569, {5, 2, 0, 0, 0, 0});
              }),
         {gendump::SatTagRecord({6000, 7680, 1024, 256})}, {gendump::SatTagRecord({6010, 7690, 1030, 260})}},
        {"temperature, depth and inner temperature",
         spec(PelluneGTnr, 1,
              [](TGenDumpSpec& s) {
                  s.Calibration.PressTref = {1000, 2, 0, 0, 0, 0};
                  s.Calibration.Blocks.push_back({270, {-10, 0.02, 0, 0, 0, 0}});
              }),
         {TGenRecord::Pair(1500, 1510), TGenRecord::Pair(200, 210), TGenRecord::Pair(1540, 1550)},
         {TGenRecord::Pair(1520, 1530), TGenRecord::Pair(220, 230), TGenRecord::Pair(1560, 1570)}},
        {"stationary temperature and depth", spec(PelluneTDNr, 1), {TGenRecord::Words({3000, 2000})},
         {TGenRecord::Words({3010, 2010})}},
        {"load cell",
         spec(PelluneLCnr, 2,
              [](TGenDumpSpec& s) { s.Calibration.Blocks = {{LoggerTypeTable[PelluneLCnr].PCA, {0, 1, 0, 0, 0, 0}}}; }),
         {TGenRecord::Pair(0x310, 0x520)}, {TGenRecord::Pair(0x311, 0x521)}},
        {"stationary compass", spec(PelluneCompassNr, 1), {TGenRecord::Words({3000, 2000, 1, 2, 3}), compassModule},
         {TGenRecord::Words({3010, 2010, 4, 5, 6}), compassModule}},
        {"heart rate", spec(TavikKestoHrtNr, 20), {TGenRecord::Heart(1500, 70, 1)}, {TGenRecord::Heart(1510, 71, 1)}},
        {"heart rate and activity", spec(TavikKestoHrtActivityNr, 20),
         {TGenRecord::Axis(0, 0, 1000), TGenRecord::Heart(1500, 70, 1)},
         {TGenRecord::Axis(0, 0, 1000), TGenRecord::Heart(1510, 71, 1)}},
        {"temperature pairs of a sub-type", spec(TavikTarvoNr, 21, [](TGenDumpSpec& s) { s.SubTypeIndex = 1; }),
         {TGenRecord::TempPair(1500, 1501)}, {TGenRecord::TempPair(1510, 1511)}},
        {"pressure pairs of a sub-type", spec(TavikTarvoNr, 21, [](TGenDumpSpec& s) { s.SubTypeIndex = 2; }),
         {TGenRecord::PressPair(200, 210)}, {TGenRecord::PressPair(220, 230)}},
        {"compass", spec(TavikCompassNr, 2), {TGenRecord::Pair(1500, 200), TGenRecord::Pair(2447, 2047)},
         {TGenRecord::Pair(1510, 210), TGenRecord::Pair(2047, 2447)}},
        {"logic pitch and roll", spec(TavikLogicPRNr, 1), {TGenRecord::Pair(1500, 200), TGenRecord::Pair(1800, 1800)},
         {TGenRecord::LogicFlags(0x01), TGenRecord::Pair(1510, 200), TGenRecord::Pair(1800, 1800)}},
        {"logic CTD",
         spec(TavikLogicCTDNr, 5,
              [](TGenDumpSpec& s) {
                  s.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}, {530, {0, 0.012, 0, 0, 0, 0}}};
                  s.Calibration.PackedRanges = {{457, 1500, 500}, {520, 3500, 2500}};
              }),
         {logicCtdA[0], TGenRecord::LogicFlags(0x01), logicCtdA[1], logicCtdA[2]},
         {TGenRecord::LogicFlags(0x03), logicCtdB[0], logicCtdB[1], logicCtdB[2]}},
        {"compass and tilt", spec(TavikCompTiltNr, 5, tiltRanges),
         gendump::TiltTagRecord(1500, 200, {2000, 2000, 2450}, {2300, 1900}),
         gendump::TiltTagRecord(1520, 220, {2000, 2000, 2450}, {1700, 2100})},
        {"magnetic",
         spec(TavikGeoMagNr, 8,
              [tiltRanges](TGenDumpSpec& s) {
                  tiltRanges(s);
                  s.Calibration.Blocks = {{690, {-50000, 25, 0, 0, 0, 0}}, {750, {-40000, 20, 0, 0, 0, 0}},
                                          {810, {-30000, 15, 0, 0, 0, 0}}};
              }),
         gendump::TiltTagRecord(1500, 200, {2000, 2000, 2450}, {2300, 1900, 2000}),
         gendump::TiltTagRecord(1520, 220, {2000, 2000, 2450}, {1700, 2100, 2000})},
        {"stationary tilt",
         spec(PelluneTiltNr, 23,
              [words](TGenDumpSpec& s) {
                  s.Intervals[0].BurstIndex = 1;
                  s.Intervals[0].Selection = 6;
                  for (int axis = 0; axis < 3; ++axis) {
                      words(s, 450 + 4 * axis, 25000);
                      words(s, 452 + 4 * axis, 15000);
                  }
              }),
         {TGenRecord::Raw({0xB8, 0x0B, 0xD0, 0x07, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00})},
         {TGenRecord::Raw({0xDA, 0x07, 0x04, 0x00, 0x05, 0x00, 0x06, 0x00})}},
        {"stationary temperature", spec(PelluneRoderUsbNr, 1), {TGenRecord::Words({1500})}, {TGenRecord::Words({2500})}},
        {"activity", spec(TavikTarvoActNr, 20),
         {TGenRecord::ActivityG2({1, 2, 1000, 3, 4, 1000, 5, 6, 1000, 7, 8, 1000}, {}, 1500)},
         {TGenRecord::ActivityG2({}, {}, 1510)}},
        {"activity with temperature pairs", spec(TavikKestoActivityNr, 20),
         {TGenRecord::Axis(0, 0, 1000), TGenRecord::TempPair(1500, 0)},
         {TGenRecord::Axis(10, 20, 990), TGenRecord::Axis(10, 20, 990), TGenRecord::TempPair(1600, 1610)}},
        {"heart rate and activity, second generation",
         spec(TavikTarvoHrtActNr, 20, [](TGenDumpSpec& s) { s.Intervals[0].Selection = 3; }),
         {TGenRecord::ActivityG2({1, 2, 1000, 3, 4, 1000, 5, 6, 1000, 7, 8, 1000}, {}, -1), TGenRecord::Heart(1500, 70, 1)},
         {TGenRecord::Heart(1510, 71, 1)}},
        {"activity of the depth tag", spec(TavikQuelpActNr, 20),
         {TGenRecord::ActivityG2({1, 2, 1000, 3, 4, 1000, 5, 6, 1000, 7, 8, 1000}, {}, 1500)},
         {TGenRecord::ActivityG2({}, {}, 1510)}},
    };
}

// The tests below for each family apart: all the families in one test come
// near its time limit on a busy machine.
class DamagedDumpFamily : public DamagedDumpTest, public ::testing::WithParamInterface<TFamily> {
public:
    static std::vector<TFamily> Families() { return CutFamilies(); }
};

void PrintTo(const TFamily& AFamily, std::ostream* AOut) { *AOut << AFamily.Name; }

// The family's name as a test's: its words capitalised and joined.
std::string FamilyTestName(const ::testing::TestParamInfo<TFamily>& AInfo)
{
    std::string name;
    bool wordStart = true;
    for (const char* c = AInfo.param.Name; *c; ++c) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(*c)) != 0;
        if (alnum)
            name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(*c))) : *c;
        wordStart = !alnum;
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, DamagedDumpFamily, ::testing::ValuesIn(DamagedDumpFamily::Families()),
                         FamilyTestName);

// A dump cut anywhere inside its first measurement, at every value of it
// (inside a value of its last line, a frame or between the frames of a
// record), is refused in each
// recorder family: its refusal alone is said, and the results of an earlier
// conversion of the whole dump in the same folder stay byte for byte. The
// first measurement whole converts.
TEST_P(DamagedDumpFamily, EveryCutOfTheFirstMeasurementIsRefused)
{
    const TFamily& family = GetParam();
    TConversionRun run;
    const int firstValues = ConvertWhole(family, run);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    const std::map<QString, QByteArray> earlier = FolderWithoutDump(run.Dir);
    const QList<QByteArray> values = ReadAll(run.Path(QStringLiteral("DAD"))).split('\n');
    ASSERT_GT(values.size(), firstValues);

    for (int cut = 1; cut < firstValues; ++cut) {
        // The values before the cut, and then also a part of the next
        // value without its line end.
        for (const bool partial : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 values%2").arg(cut).arg(partial ? QStringLiteral(" and a part") : QString()).toStdString());
            TCollectingReporter reporter;
            EXPECT_FALSE(ConvertDumpText(run, DumpText(values, cut, partial), reporter));
            EXPECT_EQ(reporter.Errors.size(), 1) << reporter.Errors.join('\n').toStdString();
            EXPECT_TRUE(reporter.Errors.value(0).contains(QStringLiteral(" ends before its first measurement is complete (%1 values)").arg(cut)))
                << reporter.Errors.value(0).toStdString();
            EXPECT_TRUE(reporter.Messages.isEmpty()) << reporter.Messages.join('\n').toStdString();
            EXPECT_TRUE(FolderWithoutDump(run.Dir) == earlier);
        }
    }
    TCollectingReporter reporter;
    EXPECT_TRUE(ConvertDumpText(run, DumpText(values, firstValues, false), reporter))
        << reporter.Errors.join('\n').toStdString();
}

// The last measurement of a dump cut short, in every family: cut inside a
// value of its last line (no line end), inside a frame or between the
// frames of its record. The rows written are those of the whole
// measurements, and the one notice names the whole dump's measurement
// after the last row. A reconversion of the cut dump whose range starts at the cut
// measurement is refused, saying where the dump ends, and leaves the folder
// as it was; a range inside the whole measurements converts exactly those;
// one over the cut converts them with the notice. A dump cut inside its
// first measurement is refused by the reconversion too.
TEST_P(DamagedDumpFamily, TheCutMeasurementIsNamedAndRangesAtTheCutAreRefused)
{
    const QString notConverted = QStringLiteral("of measurement %1; that measurement was not converted");
    const TFamily& family = GetParam();
    TConversionRun run;
    const int firstValues = ConvertWhole(family, run);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    const QStringList wholeRows = RowNumbers(run.Path(QStringLiteral("DAT")));
    QList<QByteArray> values = ReadAll(run.Path(QStringLiteral("DAD"))).split('\n');
    while (!values.isEmpty() && values.last().trimmed().isEmpty())
        values.removeLast();
    const int total = static_cast<int>(values.size());
    ASSERT_GT(total, firstValues);

    for (int count = firstValues; count < total; ++count) {
        for (const bool partial : {false, true}) {
            if (count == firstValues && !partial)
                continue;  // the first measurement whole: no cut
            SCOPED_TRACE(QStringLiteral("%1 values%2").arg(count).arg(partial ? QStringLiteral(" and a part") : QString()).toStdString());
            const QByteArray dump = DumpText(values, count, partial);
            TCollectingReporter reporter;
            ASSERT_TRUE(ConvertDumpText(run, dump, reporter)) << reporter.Errors.join('\n').toStdString();
            const QStringList rows = RowNumbers(run.Path(QStringLiteral("DAT")));
            ASSERT_FALSE(rows.isEmpty());
            ASSERT_LT(rows.size(), wholeRows.size());
            EXPECT_EQ(rows, wholeRows.mid(0, rows.size()));
            // The whole dump's next measurement (logic recorders skip the
            // numbers of their empty slots).
            const int cut = wholeRows[rows.size()].toInt();
            const int lastWhole = rows.last().toInt();
            ASSERT_EQ(reporter.Messages.size(), 1) << reporter.Messages.join('\n').toStdString();
            EXPECT_TRUE(reporter.Messages[0].contains(notConverted.arg(cut))) << reporter.Messages[0].toStdString();
            // The dump ends on its last line, whole or not; one without
            // its line end is said so wherever in the record it fell.
            EXPECT_TRUE(reporter.Messages[0].contains(QStringLiteral(" ends at line %1 inside ").arg(partial ? count + 1 : count)))
                << reporter.Messages[0].toStdString();
            EXPECT_EQ(reporter.Messages[0].endsWith(QStringLiteral("\" has no line end: the value was cut short.")), partial)
                << reporter.Messages[0].toStdString();

            // The ranges, at the first and the last place of the cut.
            if (!(count == firstValues || count == total - 1))
                continue;
            const std::map<QString, QByteArray> before = FolderWithoutDump(run.Dir);
            TCollectingReporter atCut;
            EXPECT_FALSE(ConvertDumpText(run, dump, atCut, cut, cut + 3));
            EXPECT_EQ(atCut.Errors.size(), 1);
            EXPECT_TRUE(atCut.Errors.value(0).contains(
                QStringLiteral("The range %1 to %2 to be reconverted lies beyond the dump %3, which ends at "
                               "measurement %4.")
                    .arg(cut)
                    .arg(cut + 3)
                    .arg(run.Path(QStringLiteral("DAD")))
                    .arg(lastWhole)))
                << atCut.Errors.join('\n').toStdString();
            EXPECT_TRUE(atCut.Messages.isEmpty()) << atCut.Messages.join('\n').toStdString();
            EXPECT_TRUE(FolderWithoutDump(run.Dir) == before);

            TCollectingReporter inside;
            ASSERT_TRUE(ConvertDumpText(run, dump, inside, 1, lastWhole)) << inside.Errors.join('\n').toStdString();
            EXPECT_EQ(RowNumbers(run.Path(QStringLiteral("DAT"))), rows);
            EXPECT_TRUE(inside.Messages.isEmpty()) << inside.Messages.join('\n').toStdString();

            TCollectingReporter over;
            ASSERT_TRUE(ConvertDumpText(run, dump, over, 1, cut + 3)) << over.Errors.join('\n').toStdString();
            EXPECT_EQ(RowNumbers(run.Path(QStringLiteral("DAT"))), rows);
            ASSERT_EQ(over.Messages.size(), 1) << over.Messages.join('\n').toStdString();
            EXPECT_TRUE(over.Messages[0].contains(notConverted.arg(cut))) << over.Messages[0].toStdString();
        }
    }

    // A dump cut inside its first measurement, reconverted from 1 on.
    TCollectingReporter reporter;
    ASSERT_TRUE(ConvertDumpText(run, DumpText(values, total, false), reporter)) << reporter.Errors.join('\n').toStdString();
    const std::map<QString, QByteArray> earlier = FolderWithoutDump(run.Dir);
    for (const auto& [count, partial] : {std::pair{firstValues - 1, false}, std::pair{firstValues - 1, true}}) {
        SCOPED_TRACE(QStringLiteral("first measurement cut after %1 values%2").arg(count).arg(partial ? QStringLiteral(" and a part") : QString()).toStdString());
        TCollectingReporter first;
        EXPECT_FALSE(ConvertDumpText(run, DumpText(values, count, partial), first, 1, 4));
        EXPECT_EQ(first.Errors.size(), 1);
        EXPECT_TRUE(first.Errors.value(0).contains(QStringLiteral(" ends before its first measurement is complete")))
            << first.Errors.join('\n').toStdString();
        EXPECT_TRUE(FolderWithoutDump(run.Dir) == earlier);
    }
}

// A reconversion range converts exactly the dump's measurements it holds, as
// the definition stores it: the logic recorders number their empty slots,
// so a range between two records holds no measurement and is refused, the
// earlier results kept; the logic CTD's pair keeps the numbers its slots
// gave it; the early heart rate recorder starts at From.
TEST_F(DamagedDumpTest, ARangeConvertsExactlyTheMeasurementsItHolds)
{
    const std::vector<TGenRecord> logicCtdA = gendump::CtdRecord(1500, 200, 1501, 201, 3000, 3001);
    const std::vector<TGenRecord> logicCtdB = gendump::CtdRecord(1600, 210, 1601, 211, 3100, 3101);
    TGenDumpSpec logicPR = BaseSpec(TavikLogicPRNr, 1);
    logicPR.Records = {TGenRecord::Pair(1500, 200), TGenRecord::Pair(1800, 1800)};
    for (int block = 0; block < 4; ++block)
        logicPR.Records.insert(logicPR.Records.end(), {TGenRecord::LogicFlags(0x01), TGenRecord::Pair(1510, 200),
                                                       TGenRecord::Pair(1800, 1800)});
    TGenDumpSpec logicCtd = BaseSpec(TavikLogicCTDNr, 5);
    logicCtd.Calibration.Blocks = {{320, {0, 0.012, 0, 0, 0, 0}}, {380, {1500, 0, 0, 0, 0, 0}}, {530, {0, 0.012, 0, 0, 0, 0}}};
    logicCtd.Calibration.PackedRanges = {{457, 1500, 500}, {520, 3500, 2500}};
    logicCtd.Records = {logicCtdA[0], TGenRecord::LogicFlags(0x01), logicCtdA[1], logicCtdA[2],
                        TGenRecord::LogicFlags(0x03), logicCtdB[0], logicCtdB[1], logicCtdB[2]};
    TGenDumpSpec heart = BaseSpec(TavikQuelpHRTNr, 4);
    for (int k = 0; k < 5; ++k)
        heart.Records.push_back(TGenRecord::Heart(static_cast<uint16_t>(1500 + k), 70, 1));

    struct TCase {
        const char* Name;
        const TGenDumpSpec& Spec;
        QStringList WholeRows;
        int From, To;
        QStringList Rows;  // empty: refused
        // Rows stamped from this time on are left out (0: all kept).
        TDateTime Connection = 0;
    };
    // The dumps start on 01.03.2026 at 12:00.
    const TDateTime beforeTheDump = EncodeDateTime(2026, 3, 1, 11, 0, 0, 0);
    const TDateTime afterTheDump = EncodeDateTime(2027, 1, 1, 0, 0, 0, 0);
    const std::vector<TCase> cases = {
        {"logic pitch and roll, between two records", logicPR, {"1", "2", "10", "18", "26"}, 3, 9, {}},
        {"logic pitch and roll, over two records", logicPR, {"1", "2", "10", "18", "26"}, 2, 10, {"2", "10"}},
        {"logic pitch and roll, every row after the connection", logicPR, {"1", "2", "10", "18", "26"}, 2, 10, {},
         beforeTheDump},
        {"logic pitch and roll, the rows before the connection", logicPR, {"1", "2", "10", "18", "26"}, 2, 10,
         {"2", "10"}, afterTheDump},
        {"logic CTD, the second pair", logicCtd, {"1", "2", "10", "11"}, 10, 11, {"10", "11"}},
        {"logic CTD, between its pairs", logicCtd, {"1", "2", "10", "11"}, 3, 9, {}},
        {"heart rate, firmware 4", heart, {"1", "2", "3", "4", "5"}, 3, 4, {"3", "4"}},
        {"heart rate, every row after the connection", heart, {"1", "2", "3", "4", "5"}, 3, 4, {}, beforeTheDump},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RemoveFutureTimestamps() = false;
        ConnectionTime() = 0;
        TConversionRun run;
        run.Run(c.Spec);
        ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
        ASSERT_EQ(RowNumbers(run.Path(QStringLiteral("DAT"))), c.WholeRows);
        const std::map<QString, QByteArray> earlier = FolderWithoutDump(run.Dir);
        const TMeasurementRange range = CorrectMeasurementRange(c.Spec.Type, c.From, c.To);
        ASSERT_EQ(range, (TMeasurementRange{c.From, c.To}));
        RemoveFutureTimestamps() = c.Connection != 0;
        ConnectionTime() = c.Connection;
        TCollectingReporter reporter;
        const bool converted =
            ConvertDumpText(run, ReadAll(run.Path(QStringLiteral("DAD"))), reporter, range.From, range.To);
        if (c.Rows.isEmpty()) {
            EXPECT_FALSE(converted);
            EXPECT_EQ(reporter.Errors.size(), 1);
            EXPECT_TRUE(reporter.Errors.value(0).contains(
                QStringLiteral("The range %1 to %2 to be reconverted holds no measurement of the dump").arg(c.From).arg(c.To)))
                << reporter.Errors.join('\n').toStdString();
            EXPECT_TRUE(FolderWithoutDump(run.Dir) == earlier);
        } else {
            ASSERT_TRUE(converted) << reporter.Errors.join('\n').toStdString();
            EXPECT_EQ(RowNumbers(run.Path(QStringLiteral("DAT"))), c.Rows);
            EXPECT_TRUE(reporter.Messages.isEmpty()) << reporter.Messages.join('\n').toStdString();
        }
    }
}

// A type 36 dump holding more values than the recorder's 2 MiB of memory:
// converted, and said, as for the other types.
TEST_F(DamagedDumpTest, AnActivityDumpLongerThanTheMemoryIsNamed)
{
    TGenDumpSpec spec = BaseSpec(TavikTarvoActNr, 20);
    spec.Intervals[0].Seconds = 60;
    spec.MidRegisters = {{172, 0x80 | 4}};  // the activity buffer saved, 30 samples a minute
    spec.RidRegisters = spec.MidRegisters;
    std::vector<uint16_t> samples;
    for (int j = 0; j < 30; ++j)
        samples.insert(samples.end(), {uint16_t(j), uint16_t(2 * j), uint16_t(1000 + j)});
    spec.Records.push_back(TGenRecord::ActivityG2({1, 2, 1000, 3, 4, 1000, 5, 6, 1000, 7, 8, 1000}, {}, 1500));
    spec.Records.push_back(TGenRecord::ActivityG2(samples, {}, 1510));
    TConversionRun run;
    int memory = 0;
    run.BeforeConvert = [&run, &memory] {
        memory = GetMemorySize();
        GrowDump(run, memory + memory / 16, "0");
    };
    run.Run(spec);
    ASSERT_TRUE(run.Converted) << run.Errors.join('\n').toStdString();
    ASSERT_EQ(memory, 2097152);
    EXPECT_TRUE(run.Messages.join('\n').contains(QStringLiteral("more than the %1 bytes of the recorder's memory").arg(memory)))
        << run.Messages.join('\n').left(2000).toStdString();
}

// What the retrieval's conversion says is shown once its run is over: its
// results stood, or (refused) nothing of them is left, so the folder is
// already as the conversion leaves it when a box shows. A dump longer than
// the memory (converted, said, its last frame cut too), and one cut before
// its first measurement (refused).
TEST_F(DamagedDumpTest, TheRetrievalsConversionSpeaksOnlyOnceItsRunIsOver)
{
    class TBoxesAtTheRun : public IMessageBoxPresenter {
    public:
        int ShowMessageBox(const QString& ACaption, const QString& AText, int) override
        {
            Shown << ACaption + QStringLiteral(": ") + AText;
            RunOpen.push_back(TResultRun::Current() != nullptr);
            Folder.push_back(FolderBytes(Dir));
            return IDOK;
        }
        void ShowTimedNotice(const QString&, int) override {}
        QString Dir;
        QStringList Shown;
        std::vector<bool> RunOpen;
        std::vector<std::map<QString, QByteArray>> Folder;
    };
    const struct {
        const char* Name;
        bool Longer;  // else cut before the first measurement
        const char* Said;
    } cases[] = {
        {"longer than the memory", true, "bytes of the recorder's memory"},
        {"cut before its first measurement", false, "ends before its first measurement is complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGenDumpSpec spec = BaseSpec(TavikQuelpRFNr, 5);
        spec.Records = {TGenRecord::TempPair(1000, 1010), TGenRecord::TempPair(1020, 1030)};
        TBoxesAtTheRun boxes;
        TConversionRun run;
        run.ThroughRetrieval = true;
        run.WriteReport = false;
        run.BeforeConvert = [&] {
            boxes.Dir = run.Dir;
            if (c.Longer)
                GrowDump(run, GetMemorySize() + GetMemorySize() / 16, "0");
            else
                CutDump(run, 2);
        };
        SetMessageBoxPresenter(&boxes);
        run.Run(spec);
        SetMessageBoxPresenter(nullptr);
        EXPECT_EQ(run.Converted, c.Longer) << run.Errors.join('\n').toStdString();
        EXPECT_EQ(QFileInfo::exists(run.Path(QStringLiteral("DAT"))), c.Longer);
        const std::map<QString, QByteArray> after = FolderBytes(run.Dir);
        EXPECT_FALSE(boxes.Shown.filter(QLatin1String(c.Said)).isEmpty()) << boxes.Shown.join('\n').toStdString();
        for (qsizetype i = 0; i < boxes.Shown.size(); ++i) {
            SCOPED_TRACE(boxes.Shown[i].toStdString());
            EXPECT_FALSE(boxes.RunOpen[static_cast<size_t>(i)]);
            const QStringList changedLater = Differences(boxes.Folder[static_cast<size_t>(i)], after);
            EXPECT_TRUE(changedLater.isEmpty()) << changedLater.join('\n').toStdString();
        }
    }
}

}  // namespace

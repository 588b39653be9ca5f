// Reconversions one after another in one program, as a user makes them:
// each run finds nothing that an earlier one left behind. A run made after
// other runs gives the files the same run gives when it is the first; the
// chunked saving of a stationary recorder ends with its conversion, and a
// reconversion with the image's intervals takes them from the image.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/reconversion_workflow.h"
#include "app/recorder_ini_file.h"
#include "app/recorder_type_switching.h"
#include "app/type_ini_file.h"
#include "conversion/reconversion_settings.h"
#include "conversion/spike_correction.h"
#include "decoders/record_decoders.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "foundation/veltara_utils.h"
#include "gen_dump_lib.h"
#include "link/identity_flags.h"
#include "test_support.h"

namespace {

using gendump::TGenDumpSpec;
using gendump::TGenInterval;
using gendump::TGenRecord;

// What the user defined for one reconversion. Every run states all of it,
// so that a difference can only come from what an earlier run left.
struct TDefinition {
    bool All = true;
    int From = 1, To = 1;
    // The measurement intervals: the image's, else the sequence
    // definition's single interval of DefinitionMinutes.
    bool MidIntervals = true;
    int DefinitionMinutes = 10;
    bool Spike = false;  // single-spike correction of the temperature
    bool Roc = false;    // the .ROC file (per minute)
};

TGenDumpSpec BaseSpec(TLoggerType AType, uint8_t AVersion)
{
    TGenDumpSpec spec;
    spec.Type = AType;
    spec.Version = AVersion;
    spec.Serial = 1;
    spec.SequenceNumber = 7;
    spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
    return spec;
}

// The stationary temperature-depth recorder with ACount measurements, one
// minute apart; every 50th temperature a spike.
TGenDumpSpec StationarySpec(int ACount)
{
    TGenDumpSpec spec = BaseSpec(PelluneTDNr, 1);
    for (int k = 0; k < ACount; ++k)
        spec.Records.push_back(TGenRecord::Words(
            {static_cast<uint16_t>(k % 50 == 25 ? 3900 : 2000 + k % 7), static_cast<uint16_t>(2000 + k % 300)}));
    return spec;
}

// The older temperature-depth recorder with inner temperature (type 1,
// firmware 1): two measurements a record; the image's two intervals are
// both one minute.
TGenDumpSpec TwoIntervalSpec()
{
    TGenDumpSpec spec = BaseSpec(PelluneGTnr, 1);
    spec.Intervals = {TGenInterval{60, 100}, TGenInterval{60, 100}};
    spec.Calibration.PressTref = {1000, 2, 0, 0, 0, 0};
    spec.Calibration.Blocks.push_back({270, {-10, 0.02, 0, 0, 0, 0}});  // inner temperature
    for (int k = 0; k < 6; ++k) {
        const auto v = static_cast<uint16_t>(10 * k);
        spec.Records.push_back(TGenRecord::Pair(1510 + v, 1500 + v));
        spec.Records.push_back(TGenRecord::Pair(2100 + v, 2000 + v));
        spec.Records.push_back(TGenRecord::Pair(1000 + v, 1500 + v));
    }
    return spec;
}

// A temperature recorder of the older family with ten pair frames.
TGenDumpSpec TemperatureSpec()
{
    TGenDumpSpec spec = BaseSpec(TavikQuelpRFNr, 5);
    for (int k = 0; k < 10; ++k)
        spec.Records.push_back(
            TGenRecord::TempPair(static_cast<uint16_t>(1000 + 7 * k), static_cast<uint16_t>(2000 + k)));
    return spec;
}

// A heart-rate recorder (type 33, ECG at 100 Hz) saving its ECG bursts.
TGenDumpSpec HeartSpec()
{
    TGenDumpSpec spec = BaseSpec(TavikKestoHrtNr, 20);
    spec.Intervals[0].Seconds = 60;
    spec.Intervals[0].Control = 16;
    spec.MidRegisters = {{201, 100}, {202, 0}};
    spec.RidRegisters = spec.MidRegisters;
    std::vector<uint16_t> burst;  // the 600 samples of one burst
    for (int i = 0; i < 600; ++i)
        burst.push_back(static_cast<uint16_t>((300 + i) % 1024));
    for (int k = 0; k < 5; ++k) {
        spec.Records.push_back(TGenRecord::Heart(static_cast<uint16_t>(1500 + 10 * k), static_cast<uint16_t>(70 + k),
                                                 static_cast<uint16_t>(k % 4)));
        if (k < 4)
            spec.Records.push_back(TGenRecord::Ecg(burst));
    }
    return spec;
}

// The GPS recorder of firmware 12: temperature-pressure groups on a
// one-minute row.
TGenDumpSpec GpsSpec()
{
    TGenDumpSpec spec = BaseSpec(TavikGPSNr, 12);
    spec.Intervals = {TGenInterval{60, 1000}};
    for (int k = 0; k < 20; ++k)
        spec.Records.push_back(TGenRecord::Primary(static_cast<uint16_t>(1000 + k), 200));
    return spec;
}

bool ReadImage(const QString& APath, TRegisterImage& AImage)
{
    AImage.Clear();
    int count = 0;
    return TVLFile::ReadBinaryFileToBufferStartingFromIndex1(APath, AImage, count) && count > 0;
}

QStringList FileLines(const QString& APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The data rows of a data file: its lines that are not part of its header.
QStringList Rows(const QString& APath)
{
    QStringList rows;
    for (const QString& line : FileLines(APath))
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            rows << line;
    return rows;
}

class ReconversionAfterRunsTest : public ::testing::Test {
protected:
    void SetUp() override { FreshProgram(); }
    void TearDown() override
    {
        SetClockOverride({});
        ResetGlobals();
    }

    static void FreshProgram()
    {
        ResetGlobals();
        UseAllRecorderTypes();
        DatFormatOptions().DecimalPointMode = 1;
        // Every run writes the same "now" into its headers and report.
        SetClockOverride([] { return EncodeDateTime(2026, 3, 20, 9, 15, 30, 0); });
    }

    // ASpec's measurement 7R0001 in a folder of its own, opened as the main
    // window opens it; the folder.
    QString Open(const TGenDumpSpec& ASpec)
    {
        Dir = MakeTempDir(QStringLiteral("recon_runs"));
        gendump::GenerateDump(ASpec, Dir, QStringLiteral("7R0001"));
        CurrentLogger().SetTypeNr(ASpec.Type);
        EXPECT_TRUE(ReadImage(Path(QStringLiteral("7R0001.MID")), MIDImage()));
        EXPECT_TRUE(ReadImage(Path(QStringLiteral("7R0001.RID")), RIDImage()));
        ApplyRidIdentity();
        CurrentLogger().SetRecorderName();
        ApplyMidIdentity();
        CurrentLogger().SetSequenceNumber(ImageSequenceNumber());
        ReadImageExtras(MIDImage());
        StoreReconversionStartFromMid();
        InstallRecordDecoders();
        TypePath() = Dir;
        // The sequence's reconversion counter, from the recorder's settings file.
        ReadSeqRecIniFile(ImageSequenceNumber());
        Request = TReconversionRequest();
        Request.DataFileName = Path(QStringLiteral("7R0001.MID"));
        Request.RecorderFileName = Path(QStringLiteral("R0001.RID"));
        Request.DataPath = Dir;
        Request.SuppressMessages = true;
        return Dir;
    }

    // File > Reconvert Data with the definition ADefinition.
    TReconversionResult Reconvert(const TDefinition& ADefinition)
    {
        ConvertAllMeasurements() = ADefinition.All;
        ConvertFromMeasurement() = ADefinition.From;
        ConvertToMeasurement() = ADefinition.To;
        UseMidIntervals() = ADefinition.MidIntervals;
        MultipleIntervals() = false;
        SingleInterval().Hours = 0;
        SingleInterval().Minutes = static_cast<uint16_t>(ADefinition.DefinitionMinutes);
        SingleInterval().Seconds = 0;
        TSpikeRecord& spike = *TSingleSpikeCorrection::GetRecord(QStringLiteral("Temp"));
        spike.FDoCorrection = ADefinition.Spike;
        spike.FTime = 120;
        spike.FLimit = 5;
        spike.FSlope = false;
        TTypeIniOptions& options = TypeIniOptions();
        options.TsdMake = false;
        options.RocMake = ADefinition.Roc;
        options.RocM = false;
        options.RocTU = 3;
        options.RocUnit = 1;
        TReconversionSeams seams;
        return FileReconvertDataExecute(Request, seams);
    }

    QString Path(const QString& AName) const { return Dir + QLatin1Char('/') + AName; }

    QString Dir;
    TReconversionRequest Request;
};

// Every file under ADir with its text; the folder's own name made neutral.
std::map<QString, QByteArray> FolderFiles(const QString& ADir)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(ADir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        QByteArray bytes = f.readAll();
        bytes.replace(ADir.toLocal8Bit(), "{dir}");
        bytes.replace(QDir::toNativeSeparators(ADir).toLocal8Bit(), "{dir}");
        files[QDir(ADir).relativeFilePath(path)] = bytes;
    }
    return files;
}

// The first line where AActual and AExpected differ, both shown; empty
// when they are the same.
QString FirstDifference(const QByteArray& AActual, const QByteArray& AExpected)
{
    if (AActual == AExpected)
        return QString();
    const QList<QByteArray> actual = AActual.split('\n');
    const QList<QByteArray> expected = AExpected.split('\n');
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const QByteArray a = actual.value(i, "(none)");
        const QByteArray e = expected.value(i, "(none)");
        if (a != e)
            return QStringLiteral("line %1: \"%2\" where the first run has \"%3\"")
                .arg(i + 1)
                .arg(QString::fromLatin1(a.trimmed()), QString::fromLatin1(e.trimmed()));
    }
    return QString();
}

// A run: the measurement of Spec reconverted with each definition in turn.
struct TRunCase {
    const char* Name;
    std::function<TGenDumpSpec()> Spec;
    std::vector<TDefinition> Steps;
};

std::vector<TRunCase> RunCases()
{
    TDefinition stationary;
    stationary.Spike = true;
    stationary.Roc = true;
    TDefinition definitionIntervals;
    definitionIntervals.MidIntervals = false;
    TDefinition range;
    range.All = false;
    range.From = 1;
    range.To = 3;
    return {
        {"a stationary recorder over one chunk, spike correction and .ROC", [] { return StationarySpec(10500); },
         {stationary}},
        {"a two-interval recorder with the image's intervals", TwoIntervalSpec, {TDefinition()}},
        {"a two-interval recorder with the definition's intervals", TwoIntervalSpec, {definitionIntervals}},
        {"a range reconversion, then all", TemperatureSpec, {range, TDefinition()}},
        {"a heart-rate recorder", HeartSpec, {TDefinition()}},
        {"a GPS recorder", GpsSpec, {TDefinition()}},
    };
}

// Each run of the table, made after the others in one program (in both
// orders, so that each one follows every other), leaves the files it
// leaves when it is the program's first.
TEST_F(ReconversionAfterRunsTest, ARunAfterOtherRunsLeavesTheFilesOfTheSameRunMadeFirst)
{
    const std::vector<TRunCase> cases = RunCases();
    const auto run = [this](const TRunCase& ACase) {
        Open(ACase.Spec());
        for (const TDefinition& step : ACase.Steps) {
            const TReconversionResult r = Reconvert(step);
            EXPECT_TRUE(r.Ok) << ACase.Name << ": " << r.Error.toStdString();
        }
        return FolderFiles(Dir);
    };

    std::vector<std::map<QString, QByteArray>> first;
    for (const TRunCase& c : cases) {
        FreshProgram();
        first.push_back(run(c));
        ASSERT_FALSE(first.back().empty()) << c.Name;
    }

    for (const bool reverse : {false, true}) {
        FreshProgram();
        for (size_t n = 0; n < cases.size(); ++n) {
            const size_t i = reverse ? cases.size() - 1 - n : n;
            SCOPED_TRACE(std::string(cases[i].Name) + (reverse ? " (backwards)" : ""));
            const std::map<QString, QByteArray> after = run(cases[i]);
            std::vector<std::string> names, firstNames;
            for (const auto& [name, bytes] : after)
                names.push_back(name.toStdString());
            for (const auto& [name, bytes] : first[i])
                firstNames.push_back(name.toStdString());
            EXPECT_EQ(names, firstNames);
            for (const auto& [name, bytes] : first[i]) {
                const auto found = after.find(name);
                if (found == after.end())
                    continue;
                EXPECT_EQ(FirstDifference(found->second, bytes).toStdString(), "") << name.toStdString();
            }
        }
    }
}

// A stationary recorder over one chunk, then a range of 20 000 rows with
// spike correction and the .ROC file, twice: the .DAT and its numbered copy
// hold the range's rows once, the .ROC begins with its header, and the
// second run changes no row count.
TEST_F(ReconversionAfterRunsTest, AStationaryRangeAfterAChunkedConversionIsWrittenOnce)
{
    Open(StationarySpec(20500));
    ASSERT_TRUE(Reconvert(TDefinition()).Ok);
    ASSERT_EQ(Rows(Path(QStringLiteral("7R0001.DAT"))).size(), 20500);

    TDefinition range;
    range.All = false;
    range.From = 1;
    range.To = 20000;
    range.Spike = true;
    range.Roc = true;
    qsizetype rocRows = -1;
    for (int pass = 2; pass <= 3; ++pass) {
        SCOPED_TRACE(pass);
        const TReconversionResult r = Reconvert(range);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        const QStringList dat = Rows(Path(QStringLiteral("7R0001.DAT")));
        ASSERT_EQ(dat.size(), 20000);
        EXPECT_TRUE(dat.first().startsWith(QStringLiteral("1\t")));
        EXPECT_TRUE(dat.last().startsWith(QStringLiteral("20000\t")));
        EXPECT_EQ(Rows(r.FileGroupTarget).size(), 20000);
        const QStringList roc = FileLines(Path(QStringLiteral("7R0001.ROC")));
        ASSERT_FALSE(roc.isEmpty());
        EXPECT_TRUE(roc.first().startsWith(QLatin1Char('#'))) << roc.first().toStdString();
        const qsizetype rows = Rows(Path(QStringLiteral("7R0001.ROC"))).size();
        EXPECT_GT(rows, 0);
        EXPECT_LE(rows, 20000);
        if (rocRows >= 0) {
            EXPECT_EQ(rows, rocRows);
        }
        rocRows = rows;
    }
}

// A two-interval recorder whose image says one minute: a reconversion with
// the image's intervals stamps its rows one minute apart whatever ran
// before it (nothing, or a reconversion with the definition's ten minutes),
// and its report says where the intervals came from.
TEST_F(ReconversionAfterRunsTest, TheImagesIntervalsAreTakenFromTheImage)
{
    Open(TwoIntervalSpec());
    TDefinition definition;
    definition.MidIntervals = false;
    const struct {
        bool Mid;
        const char* SecondRow;
        const char* Source;
    } steps[] = {{true, "12:01:00", "MID-file"},
                 {false, "12:10:00", "New Meas. Seq. Def."},
                 {true, "12:01:00", "MID-file"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Source);
        const TReconversionResult r = Reconvert(s.Mid ? TDefinition() : definition);
        ASSERT_TRUE(r.Ok) << r.Error.toStdString();
        const QStringList rows = Rows(Path(QStringLiteral("7R0001.DAT")));
        ASSERT_GE(rows.size(), 2);
        EXPECT_TRUE(rows.at(0).contains(QStringLiteral("12:00:00"))) << rows.at(0).toStdString();
        EXPECT_TRUE(rows.at(1).contains(QLatin1String(s.SecondRow))) << rows.at(1).toStdString();
        bool named = false;
        for (const QString& line : FileLines(r.ReportFile))
            if (line.contains(QStringLiteral("Measurement intervals used")))
                named = line.contains(QLatin1String(s.Source));
        EXPECT_TRUE(named);
    }
}

}  // namespace

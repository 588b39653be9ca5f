// reconvert_dump as a program: File > Reconvert Data without a display,
// from a definitions file, against files worked out by hand
// (fixtures conversion/recon).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>
#include <map>

#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"
#include "dump_tool_test_support.h"
#include "gen_dump_lib.h"
#include "test_support.h"

using namespace gendump;

namespace {

TToolRun Reconvert(const TGenDumpResult& AFiles, const TGenDumpSpec& ASpec, const QString& AOut,
                   const QStringList& AExtra)
{
    return RunDumpTool(QStringLiteral(RECONVERT_DUMP_PROGRAM), AFiles, ASpec, AOut, AExtra);
}

QStringList Lines(const QString& APath)
{
    QFile f(APath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = DecodeTextFileBytes(f.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A golden line: "{*}" matches any text.
bool LineMatches(const QString& AGolden, const QString& AActual)
{
    QString pattern;
    const QStringList parts = AGolden.split(QStringLiteral("{*}"));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0)
            pattern += QStringLiteral(".*");
        pattern += QRegularExpression::escape(parts[i]);
    }
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(AActual).hasMatch();
}

// Every line of the golden matches the actual line at its place (AWhole) or
// the lines of the golden appear in that order (not AWhole). Empty when
// they match, else the first difference.
QString Compare(const QStringList& AActual, const QStringList& AGolden, bool AWhole)
{
    if (AWhole && AActual.size() != AGolden.size())
        return QStringLiteral("%1 lines, the golden file has %2").arg(AActual.size()).arg(AGolden.size());
    int at = 0;
    for (int g = 0; g < AGolden.size(); ++g) {
        if (AWhole) {
            if (!LineMatches(AGolden[g], AActual[g]))
                return QStringLiteral("line %1: \"%2\", expected \"%3\"").arg(g + 1).arg(AActual[g], AGolden[g]);
            continue;
        }
        while (at < AActual.size() && !LineMatches(AGolden[g], AActual[at]))
            ++at;
        if (at == AActual.size())
            return QStringLiteral("no line \"%1\" (in order)").arg(AGolden[g]);
        ++at;
    }
    return QString();
}

class ReconvertDumpTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        Dir = MakeTempDir(QStringLiteral("reconvert_dump"));
        Spec.Type = TavikQuelpRFNr;
        Spec.Version = 5;
        Spec.Serial = 1;
        Spec.SequenceNumber = 7;
        Spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        for (int k = 0; k < 10; ++k)
            Spec.Records.push_back(TGenRecord::TempPair(static_cast<uint16_t>(1000 + k), static_cast<uint16_t>(2000 + k)));
    }
    void TearDown() override { ResetGlobals(); }

    QString Dir;
    TGenDumpSpec Spec;
};

TEST_F(ReconvertDumpTool, ARangeWithAnOffsetMatchesTheHandWorkedFiles)
{
    const TGenDumpResult files = GenerateDump(Spec, Dir, QStringLiteral("dump"));
    const QString out = Dir + QStringLiteral("/data");
    const TToolRun run = Reconvert(files, Spec, out,
                                   {QStringLiteral("--definitions"), FixturePath(QStringLiteral("conversion/recon/range.INI"))});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    const QString dat = Compare(Lines(out + QStringLiteral("/dump.DAT")),
                                Lines(FixturePath(QStringLiteral("conversion/recon/range.DAT"))), true);
    EXPECT_TRUE(dat.isEmpty()) << dat.toStdString();
    const QString cit = Compare(Lines(out + QStringLiteral("/dump.CIT")),
                                Lines(FixturePath(QStringLiteral("conversion/recon/range.CIT"))), false);
    EXPECT_TRUE(cit.isEmpty()) << cit.toStdString();

    // The numbered copy of the group.
    EXPECT_EQ(run.Out.trimmed(), out + QStringLiteral("/7/1-dump.DAT"));
    EXPECT_EQ(Lines(out + QStringLiteral("/7/1-dump.DAT")), Lines(out + QStringLiteral("/dump.DAT")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/7/1-dump.CIT")));

    // Again: the next number.
    const TToolRun again = Reconvert(files, Spec, out,
                                     {QStringLiteral("--definitions"), FixturePath(QStringLiteral("conversion/recon/range.INI"))});
    ASSERT_EQ(again.ExitCode, 0) << again.Err.toStdString();
    EXPECT_EQ(again.Out.trimmed(), out + QStringLiteral("/7/2-dump.DAT"));
    const QString cit2 = Compare(Lines(out + QStringLiteral("/7/2-dump.CIT")),
                                 {QStringLiteral("\tConvertion number              : 2")}, false);
    EXPECT_TRUE(cit2.isEmpty()) << cit2.toStdString();
}

// A two-interval recorder (type 1, firmware 1: two measurements a record)
// whose image says one minute: the tool, a program of its own, takes the
// intervals from the image, so its rows lie one minute apart.
TEST_F(ReconvertDumpTool, ATwoIntervalRecorderTakesItsIntervalsFromTheImage)
{
    TGenDumpSpec spec = Spec;
    spec.Type = PelluneGTnr;
    spec.Version = 1;
    spec.Intervals = {TGenInterval{60, 100}, TGenInterval{60, 100}};
    spec.Calibration.PressTref = {1000, 2, 0, 0, 0, 0};
    spec.Calibration.Blocks.push_back({270, {-10, 0.02, 0, 0, 0, 0}});  // inner temperature
    spec.Records.clear();
    for (int k = 0; k < 2; ++k) {
        spec.Records.push_back(TGenRecord::Pair(1510, 1500));
        spec.Records.push_back(TGenRecord::Pair(2100, 2000));
        spec.Records.push_back(TGenRecord::Pair(1000, 1500));
    }
    const TGenDumpResult files = GenerateDump(spec, Dir, QStringLiteral("dump"));
    const QString out = Dir + QStringLiteral("/data");
    const TToolRun run = Reconvert(files, spec, out, {});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QStringList times;
    const QRegularExpression time(QStringLiteral("\\d\\d:\\d\\d:\\d\\d"));
    for (const QString& line : Lines(out + QStringLiteral("/dump.DAT")))
        if (!line.startsWith(QLatin1Char('#')))
            times << time.match(line).captured(0);
    EXPECT_EQ(times, (QStringList{"12:00:00", "12:01:00", "12:02:00", "12:03:00"}));
}

TEST_F(ReconvertDumpTool, DerivedFilesAreMadeAndCopied)
{
    const TGenDumpResult files = GenerateDump(Spec, Dir, QStringLiteral("dump"));
    const QString out = Dir + QStringLiteral("/data");
    // One-minute grid; rate per minute.
    const TToolRun run = Reconvert(files, Spec, out, {QStringLiteral("--tsd"), QStringLiteral("3"),
                                                      QStringLiteral("--roc"), QStringLiteral("1")});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    for (const char* ext : {".TSD", ".ROC"}) {
        EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/dump") + QLatin1String(ext))) << ext;
        EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/7/1-dump") + QLatin1String(ext))) << ext;
    }
    // Every row lies on the one-minute grid: the .TSD holds them all.
    QStringList rows;
    for (const QString& l : Lines(out + QStringLiteral("/dump.TSD")))
        if (!l.startsWith(QLatin1Char('#')))
            rows << l;
    EXPECT_EQ(rows.size(), 20);
    EXPECT_EQ(rows.value(1), QStringLiteral("2\t01.03.2026 12:01:00\t15,000"));
}

// A range that holds none of the dump's measurements converts nothing: an
// error naming the dump and the range, and the earlier results (data file,
// report, numbered copies) stay as they were. The temperature pair recorder
// goes through the conversion engine, the GPS recorder through its own
// converter: measurements 1, 4, 7, 10 and 13 of a GPS row that reads a
// record in every slot and measures after every third (slots 2, 3, 5, 6 ...
// hold no measurement).
TEST_F(ReconvertDumpTool, ARangeOutsideTheDumpIsAnErrorAndTheEarlierResultsStay)
{
    TGenDumpSpec gps = Spec;
    gps.Type = TavikGPSNr;
    gps.Version = 12;
    TGenInterval gpsRow;
    gpsRow.Seconds = 600;
    gpsRow.Count = 100;
    gpsRow.SecondaryOn = true;  // a GPS record in every slot
    gpsRow.SecondaryCount = 3;  // a measurement after every third
    gps.Intervals = {gpsRow};
    gps.Records = {TGenRecord::Primary(1000, 200)};
    for (int k = 1; k <= 4; ++k) {
        for (int slot = 0; slot < 3; ++slot)
            gps.Records.push_back(TGenRecord::Raw({0}));
        gps.Records.push_back(TGenRecord::Primary(static_cast<uint16_t>(1000 + k), 200));
    }

    struct TCase {
        int From, To;
        const char* Said;
    };
    const struct {
        const char* Name;
        TGenDumpSpec Spec;
        std::vector<TCase> Cases;
    } recorders[] = {
        {"pairs", Spec,
         {{25, 30, "range 25 to 30 to be reconverted lies beyond the dump {dad}, which ends at measurement 20"},
          {-5, -1, "range -5 to -1 to be reconverted holds no measurement of the dump {dad}"}}},
        {"gps", gps,
         {{25, 30, "range 25 to 30 to be reconverted lies beyond the dump {dad}, which ends at measurement 13"},
          {-5, -1, "range -5 to -1 to be reconverted holds no measurement of the dump {dad}"},
          {5, 6, "range 5 to 6 to be reconverted holds no measurement of the dump {dad}"}}},
    };
    for (const auto& r : recorders) {
        SCOPED_TRACE(r.Name);
        const QString at = Dir + QLatin1Char('/') + QLatin1String(r.Name);
        ASSERT_TRUE(QDir().mkpath(at));
        const TGenDumpResult files = GenerateDump(r.Spec, at, QStringLiteral("dump"));
        const QString out = at + QStringLiteral("/data");
        const TToolRun first = Reconvert(files, r.Spec, out,
                                         {QStringLiteral("--definitions"), FixturePath(QStringLiteral("conversion/recon/range.INI"))});
        ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
        const QByteArray dat = ReadAll(out + QStringLiteral("/dump.DAT"));
        const QByteArray cit = ReadAll(out + QStringLiteral("/dump.CIT"));
        const QStringList copies = QDir(out + QStringLiteral("/7")).entryList(QDir::Files);
        ASSERT_FALSE(dat.isEmpty());
        ASSERT_FALSE(cit.isEmpty());
        ASSERT_FALSE(copies.isEmpty());

        for (const TCase& c : r.Cases) {
            SCOPED_TRACE(c.Said);
            const QString ini = at + QStringLiteral("/outside.INI");
            QFile f(ini);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("[Reconversion]\r\nAll=0\r\nFrom=%1\r\nTo=%2\r\n").arg(c.From).arg(c.To).toLatin1());
            f.close();
            const TToolRun run = Reconvert(files, r.Spec, out, {QStringLiteral("--definitions"), ini});
            EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
            const QString said = QString::fromLatin1(c.Said).replace(QStringLiteral("{dad}"), files.DadPath);
            EXPECT_TRUE(run.Err.contains(said)) << run.Err.toStdString();
            EXPECT_EQ(ReadAll(out + QStringLiteral("/dump.DAT")), dat);
            EXPECT_EQ(ReadAll(out + QStringLiteral("/dump.CIT")), cit);
            EXPECT_EQ(QDir(out + QStringLiteral("/7")).entryList(QDir::Files), copies);
        }
    }
}

// The conversion's error, here for damaged constants in the recorder image
// it checks, makes the tool fail and is told with the refusal; the
// reconversion stops before it writes anything.
TEST_F(ReconvertDumpTool, AnErrorBoxIsNoSuccess)
{
    const TGenDumpResult files = GenerateDump(Spec, Dir, QStringLiteral("dump"));
    ASSERT_TRUE(SpoilTemperatureConstant(files.RidPath, Spec.Type));
    const TToolRun run = Reconvert(files, Spec, Dir + QStringLiteral("/data"), {});
    EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("in the RID-file are corrupted")) && run.Err.contains(files.RidPath))
        << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("the dump is not converted"))) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir + QStringLiteral("/data/dump.DAT")));
}

// Every file under a folder (paths relative to it) with its bytes.
std::map<QString, QByteArray> FolderContent(const QString& ADir)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(ADir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[QDir(ADir).relativeFilePath(path)] = ReadAll(path);
    }
    return files;
}

void WriteDefinitions(const QString& APath, int AFrom, int ATo)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QStringLiteral("[Reconversion]\r\nAll=0\r\nFrom=%1\r\nTo=%2\r\n").arg(AFrom).arg(ATo).toLatin1());
}

// A reconversion refused for its inputs changes nothing: after a first
// conversion into the folder, every file there stays byte for byte, and no
// numbered copy and no counter file appear. The recorder image is checked
// against the measurement's whatever the calibration source; a range
// starting at the measurement the dump cuts short (a heart rate and
// activity tag whose dump ends after the acceleration sample of its third
// measurement, before its heart group) is a range beyond the dump; a dump
// cut inside its first measurement is refused with any range, and a range
// between a logic recorder's records holds none of its measurements.
TEST_F(ReconvertDumpTool, ARefusedReconversionLeavesTheFolderAsItWas)
{
    TGenDumpSpec heart = Spec;
    heart.Type = TavikKestoHrtActivityNr;
    heart.Version = 20;
    heart.Records = {TGenRecord::Axis(0, 0, 1000), TGenRecord::Heart(1500, 70, 1), TGenRecord::Axis(1, 1, 1000),
                     TGenRecord::Heart(1510, 71, 1), TGenRecord::Axis(2, 2, 1000)};
    TGenDumpSpec otherRecorder = Spec;
    otherRecorder.Serial = 2;
    // A logic recorder's rows 1, 2, 10 and 18: its empty slots have numbers.
    TGenDumpSpec logic = Spec;
    logic.Type = TavikLogicPRNr;
    logic.Version = 1;
    logic.Records = {TGenRecord::Pair(1500, 200), TGenRecord::Pair(1800, 1800)};
    for (int block = 0; block < 3; ++block)
        logic.Records.insert(logic.Records.end(),
                             {TGenRecord::LogicFlags(0x01), TGenRecord::Pair(1510, 200), TGenRecord::Pair(1800, 1800)});

    struct TCase {
        const char* Name;
        TGenDumpSpec Spec;
        // Spoils the inputs; returns the reconversion's further arguments.
        std::function<QStringList(const TGenDumpResult&, const QString&)> Damage;
        const char* Says;
    };
    const std::vector<TCase> cases = {
        {"recorder image of another recorder", Spec,
         [&](const TGenDumpResult& f, const QString& ADir) {
             const TGenDumpResult other = GenerateDump(otherRecorder, ADir + QStringLiteral("/other"), QStringLiteral("other"));
             QFile::remove(f.RidPath);
             EXPECT_TRUE(QFile::copy(other.RidPath, f.RidPath));
             return QStringList();
         },
         "different serial numbers (1 against 2)"},
        {"recorder image with corrupted constants", Spec,
         [](const TGenDumpResult& f, const QString&) {
             EXPECT_TRUE(SpoilTemperatureConstant(f.RidPath, TavikQuelpRFNr));
             return QStringList();
         },
         "holds corrupted calibration constants"},
        {"recorder image cut short", Spec,
         [](const TGenDumpResult& f, const QString&) {
             EXPECT_TRUE(QFile::resize(f.RidPath, 64));
             return QStringList();
         },
         "the recorder image holds 64 bytes"},
        {"range starting at the measurement the dump cuts short", heart,
         [](const TGenDumpResult&, const QString& ADir) {
             const QString ini = ADir + QStringLiteral("/range.INI");
             WriteDefinitions(ini, 3, 5);
             return QStringList{QStringLiteral("--definitions"), ini};
         },
         "range 3 to 5 to be reconverted lies beyond the dump {dad}, which ends at measurement 2"},
        {"dump cut inside its first measurement", Spec,
         [](const TGenDumpResult& f, const QString& ADir) {
             // Two values of its first frame and a part of the third.
             const QList<QByteArray> lines = ReadAll(f.DadPath).split('\n');
             QFile dad(f.DadPath);
             EXPECT_TRUE(dad.open(QIODevice::WriteOnly | QIODevice::Truncate));
             dad.write(lines[0] + '\n' + lines[1] + '\n' + lines[2].trimmed().left(1));
             dad.close();
             const QString ini = ADir + QStringLiteral("/range.INI");
             WriteDefinitions(ini, 1, 4);
             return QStringList{QStringLiteral("--definitions"), ini};
         },
         "{dad} ends before its first measurement is complete"},
        {"range between a logic recorder's records", logic,
         [](const TGenDumpResult&, const QString& ADir) {
             const QString ini = ADir + QStringLiteral("/range.INI");
             WriteDefinitions(ini, 3, 9);
             return QStringList{QStringLiteral("--definitions"), ini};
         },
         "range 3 to 9 to be reconverted holds no measurement of the dump {dad}"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString dir = Dir + QLatin1Char('/') + QString::fromLatin1(c.Name).replace(QLatin1Char(' '), QLatin1Char('_'));
        ASSERT_TRUE(QDir().mkpath(dir));
        const TGenDumpResult files = GenerateDump(c.Spec, dir, QStringLiteral("dump"));
        const QString out = dir + QStringLiteral("/data");
        const TToolRun first = RunDumpTool(QStringLiteral(CONVERT_DUMP_PROGRAM), files, c.Spec, out);
        ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
        const std::map<QString, QByteArray> before = FolderContent(out);
        ASSERT_TRUE(before.count(QStringLiteral("dump.DAT")));

        const QStringList extra = c.Damage(files, dir);
        const TToolRun run = Reconvert(files, c.Spec, out, extra);
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        const QString said = QString::fromLatin1(c.Says).replace(QStringLiteral("{dad}"), files.DadPath);
        EXPECT_TRUE(run.Err.contains(said)) << run.Err.toStdString();
        const std::map<QString, QByteArray> after = FolderContent(out);
        EXPECT_TRUE(after == before);
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.count(name)) << "new file " << name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/7")));
    }
}

// A step after the conversion that cannot write its file refuses the whole
// run: the tool fails naming the step and its file, and nothing is written
// (no results, no numbered copy). The .TSD, .ROC and .CIT names taken by
// folders.
TEST_F(ReconvertDumpTool, AFailedStepAfterTheRunIsNoSuccess)
{
    struct TCase {
        const char* Extension;
        QStringList Arguments;
        const char* Step;
    };
    const std::vector<TCase> cases = {
        {"TSD", {QStringLiteral("--tsd"), QStringLiteral("3")}, "TSD file"},
        {"ROC", {QStringLiteral("--roc"), QStringLiteral("1")}, "ROC file"},
        {"CIT", {}, "Conversion report"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Extension);
        const QString dir = Dir + QLatin1Char('/') + QLatin1String(c.Extension);
        ASSERT_TRUE(QDir().mkpath(dir));
        const TGenDumpResult files = GenerateDump(Spec, dir, QStringLiteral("dump"));
        const QString out = dir + QStringLiteral("/data");
        const QString taken = out + QStringLiteral("/dump.") + QLatin1String(c.Extension);
        ASSERT_TRUE(QDir().mkpath(taken));
        const TToolRun run = Reconvert(files, Spec, out, c.Arguments);
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QLatin1String(c.Step)) && run.Err.contains(taken)) << run.Err.toStdString();
        EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("dump.") + QLatin1String(c.Extension)});
    }
}

TEST_F(ReconvertDumpTool, ABadDefinitionsFileIsAnErrorThatNamesIt)
{
    const TGenDumpResult files = GenerateDump(Spec, Dir, QStringLiteral("dump"));
    const QString bad = Dir + QStringLiteral("/bad.INI");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Reconversion]\r\nFrom=three\r\n");
    f.close();
    const TToolRun run = Reconvert(files, Spec, Dir + QStringLiteral("/data"), {QStringLiteral("--definitions"), bad});
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_TRUE(run.Err.contains(bad)) << run.Err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dir + QStringLiteral("/data/dump.DAT")));
}

}  // namespace

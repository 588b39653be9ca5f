// A conversion and a reconversion whose program ends inside their result
// run: the tool is ended (as a killed program, nothing cleaned up) at each
// step of its run that changes the disk: before and between the moves of
// each replacement, in the later steps (.TSD, .ROC, spike correction,
// report, numbered copy, counter) and while the run stands. The next run
// into the folder, here a refused one, finds the folder as the earlier set,
// byte for byte, without any set-aside or partial file, and says once in
// the event log that it put them back; a good run after it leaves one
// consistent set.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <QRegularExpression>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <sys/stat.h>

#include "conversion/run_record.h"
#include "dump_tool_test_support.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "gen_dump_lib.h"
#include "test_support.h"

using namespace gendump;

namespace {

struct TCutTool {
    int ExitCode = -1;
    QString Err;
    QString Said;  // what it told on the console
    QStringList Steps;  // the run's steps the tool passed, "<step> <file>"
};

// The tool with its program folder AHome, ended at the ACutAt-th step of
// its run (0: not ended; its steps are listed all the same).
TCutTool RunTool(const QString& AProgram, const TGenDumpResult& AFiles, const TGenDumpSpec& ASpec, const QString& AOut,
                 const QStringList& AExtra, int ACutAt, const QString& AHome)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORBANEL_RUN_CUT_AT"), QString::number(ACutAt));
    env.insert(QStringLiteral("ORBANEL_HOME"), AHome);
    run.setProcessEnvironment(env);
    run.start(AProgram, QStringList{QStringLiteral("--type"), QString::number(int(ASpec.Type)),
                                    QStringLiteral("--version"), QString::number(ASpec.Version),
                                    QStringLiteral("--mid"), AFiles.MidPath, QStringLiteral("--rid"), AFiles.RidPath,
                                    QStringLiteral("--dad"), AFiles.DadPath, QStringLiteral("--out"), AOut} +
                            AExtra);
    TCutTool result;
    if (!run.waitForFinished(60000)) {
        run.kill();
        run.waitForFinished(5000);
        return result;
    }
    result.ExitCode = run.exitCode();
    result.Err = QString::fromLocal8Bit(run.readAllStandardError());
    result.Said = QString::fromLocal8Bit(run.readAllStandardOutput());
    for (const QString& line : result.Err.split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("run step ")))
            result.Steps << line.mid(line.indexOf(QStringLiteral(": ")) + 2);
    return result;
}

// The folder as AFiles has it, and nothing else.
void Restore(const QString& AFolder, const std::map<QString, QByteArray>& AFiles)
{
    ASSERT_TRUE(QDir(AFolder).removeRecursively());
    for (const auto& [name, bytes] : AFiles)
        WriteTestBytes(AFolder + QLatin1Char('/') + name, bytes);
}

// Files a run sets aside or leaves half made.
QStringList Leftovers(const std::map<QString, QByteArray>& AFiles)
{
    QStringList left;
    for (const auto& [name, bytes] : AFiles)
        if (name.contains(QStringLiteral(".kept")) || name.endsWith(QStringLiteral(".part")) ||
            name.endsWith(QStringLiteral(".run")) || name.contains(QStringLiteral(".run.")))
            left << name;
    return left;
}

qsizetype PutBackLines(const QString& AHome, const QString& AMeasurement)
{
    QDir logs(AHome + QStringLiteral("/log"));
    qsizetype n = 0;
    const QByteArray line = QStringLiteral("The earlier results of %1 were put back").arg(AMeasurement).toUtf8();
    for (const QString& f : logs.entryList(QDir::Files)) {
        QFile file(logs.filePath(f));
        if (file.open(QIODevice::ReadOnly))
            n += file.readAll().count(line);
    }
    return n;
}

// A file or folder of a result folder as a put-back must leave it: a file
// by its bytes and modification time (ns), a folder by its name.
struct TEntryState {
    bool Folder = false;
    QByteArray Bytes;
    qint64 Modified = 0;
};
using TFolderState = std::map<QString, TEntryState>;

// Everything under AFolder, hidden names too, by path relative to it.
TFolderState FolderState(const QString& AFolder)
{
    TFolderState state;
    QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        TEntryState e;
        e.Folder = S_ISDIR(info.st_mode);
        if (!e.Folder) {
            e.Modified = qint64{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                e.Bytes = f.readAll();
        }
        state[QDir(AFolder).relativeFilePath(path)] = e;
    }
    return state;
}

// AFolder as AState has it, modification times included, and nothing else.
void RestoreState(const QString& AFolder, const TFolderState& AState)
{
    ASSERT_TRUE(QDir(AFolder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(AFolder));
    for (const auto& [name, e] : AState) {
        const QString path = AFolder + QLatin1Char('/') + name;
        if (e.Folder) {
            ASSERT_TRUE(QDir().mkpath(path));
            continue;
        }
        WriteTestBytes(path, e.Bytes);
        const timespec times[2] = {{0, UTIME_OMIT}, {e.Modified / 1000000000, e.Modified % 1000000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
}

// AState made an earlier set: the measurement's results of their own
// bytes, each file of its own old time (from 2021-06-01, an hour and
// AStep ns apart, the first at ANanoseconds past the second).
void AsAnEarlierSet(TFolderState& AState, qint64 ANanoseconds, qint64 AStep)
{
    qint64 time = qint64{1622541600} * 1000000000 + ANanoseconds;
    for (auto& [name, e] : AState) {
        if (e.Folder)
            continue;
        if (name.startsWith(QStringLiteral("dump.")))
            e.Bytes = "earlier " + name.toLatin1() + "\r\n";
        e.Modified = time += qint64{3600} * 1000000000 + AStep;
    }
}

// What differs between the state AExpected and AActual, one line each.
QStringList StateDifferences(const TFolderState& AExpected, const TFolderState& AActual)
{
    QStringList differences;
    for (const auto& [name, e] : AExpected) {
        const auto at = AActual.find(name);
        if (at == AActual.end())
            differences << QStringLiteral("missing ") + name;
        else if (at->second.Folder != e.Folder)
            differences << QStringLiteral("another kind of file ") + name;
        else if (at->second.Bytes != e.Bytes)
            differences << QStringLiteral("changed ") + name;
        else if (at->second.Modified != e.Modified)
            differences << QStringLiteral("modification time changed ") + name;
    }
    for (const auto& [name, e] : AActual)
        if (!AExpected.count(name))
            differences << QStringLiteral("new ") + name;
    return differences;
}

// The steps of a run a test cuts at: the odd ones or the even ones. The
// tools sync their every write, and a test cutting at every step, several
// runs of the tools for each, comes near its time limit on a busy machine:
// each half is a test of its own.
enum class TSteps { Odd, Even };
bool OfHalf(qsizetype AStep, TSteps AHalf)
{
    return (AStep % 2 == 1) == (AHalf == TSteps::Odd);
}
const char* HalfName(TSteps AHalf)
{
    return AHalf == TSteps::Odd ? "OddSteps" : "EvenSteps";
}

class CutRunTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        Dir = MakeTempDir(QStringLiteral("cut_run"));
        Spec.Type = TavikQuelpRFNr;
        Spec.Version = 5;
        Spec.Serial = 1;
        Spec.SequenceNumber = 7;
        Spec.Start = EncodeDateTime(2026, 3, 1, 12, 0, 0, 0);
        for (int k = 0; k < 10; ++k)
            Spec.Records.push_back(TGenRecord::TempPair(static_cast<uint16_t>(1000 + k), static_cast<uint16_t>(2000 + k)));
        Files = GenerateDump(Spec, Dir, QStringLiteral("dump"));
        Out = Dir + QStringLiteral("/data");
    }
    void TearDown() override { ResetGlobals(); }

    // Cuts the tool at each of its steps of AHalf from AFirst on; after each,
    // ARefused runs into the folder (it must refuse), and after every
    // AGoodEvery-th cut, the last ones and those while the run stands, AGood:
    // AGoodSet checks what it left, with the number of good runs after the
    // earlier set.
    void CutAtEachStep(const QString& AProgram, const QStringList& AGood, const QStringList& ARefused,
                       const std::map<QString, QByteArray>& AEarlier, const QStringList& ASteps, int AFirst,
                       int AGoodEvery, TSteps AHalf,
                       const std::function<void(const std::map<QString, QByteArray>&, int)>& AGoodSet)
    {
        for (int k = AFirst; k <= ASteps.size(); ++k) {
            if (!OfHalf(k, AHalf))
                continue;
            SCOPED_TRACE(QStringLiteral("ended at step %1: %2").arg(k).arg(ASteps[k - 1]).toStdString());
            ASSERT_NO_FATAL_FAILURE(Restore(Out, AEarlier));
            const QString home = MakeTempDir(QStringLiteral("cut_run_home"));
            const TCutTool cut = RunTool(AProgram, Files, Spec, Out, AGood, k, home);
            ASSERT_EQ(cut.ExitCode, 9) << cut.Err.toStdString();

            const TCutTool refused = RunTool(AProgram, Files, Spec, Out, ARefused, 0, home);
            EXPECT_EQ(refused.ExitCode, 1) << refused.Err.toStdString();
            const std::map<QString, QByteArray> after = FolderBytes(Out);
            EXPECT_TRUE(Leftovers(after).isEmpty()) << Leftovers(after).join(QLatin1Char(' ')).toStdString();
            if (ASteps[k - 1].startsWith(QStringLiteral("stood "))) {
                // Cut once it stood: the new set is whole, nothing to put back.
                AGoodSet(after, 1);
                EXPECT_EQ(PutBackLines(home, Out + QStringLiteral("/dump")), 0);
            } else {
                const QStringList differences = Differences(AEarlier, after);
                EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
                EXPECT_EQ(PutBackLines(home, Out + QStringLiteral("/dump")), 1);
            }

            if ((k - AFirst) % AGoodEvery != 0 && k < ASteps.size() - 2)
                continue;
            const TCutTool good = RunTool(AProgram, Files, Spec, Out, AGood, 0, home);
            ASSERT_EQ(good.ExitCode, 0) << good.Err.toStdString();
            const std::map<QString, QByteArray> set = FolderBytes(Out);
            EXPECT_TRUE(Leftovers(set).isEmpty()) << Leftovers(set).join(QLatin1Char(' ')).toStdString();
            AGoodSet(set, cut.Steps.last().startsWith(QStringLiteral("stood ")) ? 2 : 1);
        }
    }

    // A reconversion with its derived files and numbered copy over an
    // earlier set of its own bytes and old times (in Earlier), the steps of
    // its uncut run (in Standing: the step at which it stands), and the
    // refused run that puts it back.
    void PrepareStandingReconversion()
    {
        Program = QStringLiteral(RECONVERT_DUMP_PROGRAM);
        Derived = {QStringLiteral("--tsd"), QStringLiteral("3"), QStringLiteral("--roc"), QStringLiteral("1")};
        const QString outside = Dir + QStringLiteral("/outside.INI");
        WriteTestBytes(outside, "[Reconversion]\r\nAll=0\r\nFrom=25\r\nTo=30\r\n");
        Refused = {QStringLiteral("--definitions"), outside};
        Home = MakeTempDir(QStringLiteral("cut_run_home"));
        ASSERT_TRUE(QDir(Out).removeRecursively());
        ASSERT_EQ(RunTool(Program, Files, Spec, Out, Derived, 0, Home).ExitCode, 0);
        Earlier = FolderState(Out);
        AsAnEarlierSet(Earlier, 987654321, 7);
        ASSERT_NO_FATAL_FAILURE(RestoreState(Out, Earlier));
        const TCutTool listed = RunTool(Program, Files, Spec, Out, Derived, 0, Home);
        ASSERT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
        Standing = static_cast<int>(listed.Steps.indexOf(QRegularExpression(QStringLiteral("stand .*")))) + 1;
        ASSERT_GT(Standing, 0);
    }
    // The earlier set, the reconversion cut as it stands (every earlier
    // result set aside, its numbered copy made).
    void CutAsItStands()
    {
        ASSERT_NO_FATAL_FAILURE(RestoreState(Out, Earlier));
        ASSERT_EQ(RunTool(Program, Files, Spec, Out, Derived, Standing, Home).ExitCode, 9);
    }
    void ExpectTheEarlierSet(const QString& AFolder)
    {
        const QStringList differences = StateDifferences(Earlier, FolderState(AFolder));
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    }

    QString Dir;
    QString Out;
    TGenDumpSpec Spec;
    TGenDumpResult Files;
    QString Program;
    QStringList Derived;
    QStringList Refused;
    QString Home;
    TFolderState Earlier;
    int Standing = 0;
};

class CutRunToolAtSteps : public CutRunTool, public ::testing::WithParamInterface<TSteps> {};

void PrintTo(TSteps AHalf, std::ostream* AOut) { *AOut << HalfName(AHalf); }

INSTANTIATE_TEST_SUITE_P(Halves, CutRunToolAtSteps, ::testing::Values(TSteps::Odd, TSteps::Even),
                         [](const ::testing::TestParamInfo<TSteps>& AInfo) { return std::string(HalfName(AInfo.param)); });

TEST_P(CutRunToolAtSteps, AConversionEndedAtAnyStepIsPutBackByTheNextRun)
{
    const QString home = MakeTempDir(QStringLiteral("cut_run_home"));
    const TCutTool first = RunTool(QStringLiteral(CONVERT_DUMP_PROGRAM), Files, Spec, Out, {}, 0, home);
    ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    const std::map<QString, QByteArray> made = FolderBytes(Out);
    ASSERT_TRUE(made.count(QStringLiteral("dump.DAT")) && made.count(QStringLiteral("dump.DAC")));
    ASSERT_TRUE(first.Steps.filter(QStringLiteral("set aside ")).isEmpty());  // nothing there before

    // The earlier set: results of their own bytes, one of them (.DAC) never
    // made, so the next run makes it new.
    std::map<QString, QByteArray> earlier;
    for (const auto& [name, bytes] : made)
        if (name != QStringLiteral("dump.DAC"))
            earlier[name] = "earlier " + name.toLatin1() + "\r\n";
    ASSERT_NO_FATAL_FAILURE(Restore(Out, earlier));
    const TCutTool listed = RunTool(QStringLiteral(CONVERT_DUMP_PROGRAM), Files, Spec, Out, {}, 0, home);
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
    EXPECT_FALSE(listed.Steps.filter(QStringLiteral("set aside ")).isEmpty());

    // Refused: the recorder image's constants are damaged.
    const QString spoiled = Dir + QStringLiteral("/spoiled.RID");
    ASSERT_TRUE(QFile::copy(Files.RidPath, spoiled));
    ASSERT_TRUE(SpoilTemperatureConstant(spoiled, Spec.Type));
    CutAtEachStep(QStringLiteral(CONVERT_DUMP_PROGRAM), {}, {QStringLiteral("--rid"), spoiled}, earlier, listed.Steps,
                  1, 1, GetParam(), [&](const std::map<QString, QByteArray>& ASet, int) {
                      QStringList names, expected;
                      for (const auto& [name, bytes] : ASet) {
                          names << name;
                          EXPECT_FALSE(bytes.startsWith("earlier ")) << name.toStdString();
                      }
                      for (const auto& [name, bytes] : made)
                          expected << name;
                      EXPECT_EQ(names, expected);
                  });
}

TEST_P(CutRunToolAtSteps, AReconversionEndedAtAnyStepIsPutBackByTheNextRun)
{
    const QStringList derived = {QStringLiteral("--tsd"), QStringLiteral("3"), QStringLiteral("--roc"),
                                 QStringLiteral("1")};
    const QString home = MakeTempDir(QStringLiteral("cut_run_home"));
    const TCutTool first = RunTool(QStringLiteral(RECONVERT_DUMP_PROGRAM), Files, Spec, Out, derived, 0, home);
    ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(Out + QStringLiteral("/7/1-dump.DAT")));

    // The earlier set: the first run's numbered copy and counter, the
    // measurement's results of their own bytes.
    std::map<QString, QByteArray> earlier = FolderBytes(Out);
    for (auto& [name, bytes] : earlier)
        if (name.startsWith(QStringLiteral("dump.")))
            bytes = "earlier " + name.toLatin1() + "\r\n";
    ASSERT_NO_FATAL_FAILURE(Restore(Out, earlier));
    const TCutTool listed = RunTool(QStringLiteral(RECONVERT_DUMP_PROGRAM), Files, Spec, Out, derived, 0, home);
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
    // Earlier files are moved aside, none copied: the run makes each result
    // under a temporary it named first.
    for (const char* step : {"set aside ", "keep ", "temporary ", "stand ", "stood "})
        EXPECT_FALSE(listed.Steps.filter(QLatin1String(step)).isEmpty()) << step;
    for (const char* later : {".TSD", ".ROC", ".CIT", "/7/2-dump.DAT"})
        EXPECT_FALSE(listed.Steps.filter(QLatin1String(later)).isEmpty()) << later;

    // Refused: a range beyond the dump. The conversion's own steps are the
    // other test's; here from its last replacement on.
    const QString outside = Dir + QStringLiteral("/outside.INI");
    WriteTestBytes(outside, "[Reconversion]\r\nAll=0\r\nFrom=25\r\nTo=30\r\n");
    int lastReplacement = 1;
    for (int k = 1; k <= listed.Steps.size(); ++k)
        if (listed.Steps[k - 1].startsWith(QStringLiteral("set aside ")))
            lastReplacement = k;
    CutAtEachStep(QStringLiteral(RECONVERT_DUMP_PROGRAM), derived, {QStringLiteral("--definitions"), outside}, earlier,
                  listed.Steps, lastReplacement, 4, GetParam(), [&](const std::map<QString, QByteArray>& ASet, int AGoodRuns) {
                      QStringList names;
                      for (const auto& [name, bytes] : ASet) {
                          names << name;
                          EXPECT_FALSE(bytes.startsWith("earlier ")) << name.toStdString();
                      }
                      for (const char* ext : {"DAT", "CIT", "TSD", "ROC", "OOR"})
                          EXPECT_TRUE(names.contains(QStringLiteral("dump.") + QLatin1String(ext))) << ext;
                      // One numbered copy for each run that stood, the last
                      // one of the results beside the measurement.
                      const QString last = QStringLiteral("7/%1-dump.").arg(1 + AGoodRuns);
                      EXPECT_FALSE(names.contains(QStringLiteral("7/%1-dump.DAT").arg(2 + AGoodRuns)))
                          << names.join(' ').toStdString();
                      for (const char* ext : {"DAT", "CIT", "TSD", "ROC"}) {
                          ASSERT_TRUE(ASet.count(last + QLatin1String(ext))) << names.join(' ').toStdString();
                          EXPECT_EQ(ASet.at(last + QLatin1String(ext)), ASet.at(QStringLiteral("dump.") + QLatin1String(ext)))
                              << ext;
                      }
                  });
}

struct TProgramHalf {
    bool Reconversion;
    TSteps Steps;
};
class CutRunToolEveryCut : public CutRunTool, public ::testing::WithParamInterface<TProgramHalf> {};

std::string ProgramHalfName(const TProgramHalf& ACase)
{
    return std::string(ACase.Reconversion ? "Reconversion" : "Conversion") + HalfName(ACase.Steps);
}
void PrintTo(const TProgramHalf& ACase, std::ostream* AOut) { *AOut << ProgramHalfName(ACase); }

INSTANTIATE_TEST_SUITE_P(ProgramsAndHalves, CutRunToolEveryCut,
                         ::testing::Values(TProgramHalf{false, TSteps::Odd}, TProgramHalf{false, TSteps::Even},
                                           TProgramHalf{true, TSteps::Odd}, TProgramHalf{true, TSteps::Even}),
                         [](const ::testing::TestParamInfo<TProgramHalf>& AInfo) { return ProgramHalfName(AInfo.param); });

// A conversion and a reconversion ended at each step of their run in turn
// (before every rename of a result, and while the run stands), until the
// work ends uncut: once the next run put it back, the folder holds the
// earlier set with the same names, bytes and modification times, and
// nothing else (no temporary of the run or of a writer's own, no set-aside
// copy, no record). Ended once the run stood, the new set is whole.
TEST_P(CutRunToolEveryCut, EveryCutLeavesTheEarlierSetWithItsTimesAndNothingElse)
{
    // The next runs are refused, after their put-back: a damaged recorder
    // image, a range beyond the dump.
    const QString spoiled = Dir + QStringLiteral("/spoiled.RID");
    ASSERT_TRUE(QFile::copy(Files.RidPath, spoiled));
    ASSERT_TRUE(SpoilTemperatureConstant(spoiled, Spec.Type));
    const QString outside = Dir + QStringLiteral("/outside.INI");
    WriteTestBytes(outside, "[Reconversion]\r\nAll=0\r\nFrom=25\r\nTo=30\r\n");
    const struct {
        const char* Program;
        QStringList Good;
        QStringList Refused;
    } cases[] = {
        // a conversion
        {CONVERT_DUMP_PROGRAM, {}, {QStringLiteral("--rid"), spoiled}},
        // a reconversion with its derived files and numbered copy
        {RECONVERT_DUMP_PROGRAM,
         {QStringLiteral("--tsd"), QStringLiteral("3"), QStringLiteral("--roc"), QStringLiteral("1")},
         {QStringLiteral("--definitions"), outside}},
    };
    const auto& c = cases[GetParam().Reconversion ? 1 : 0];
    const QString program = QLatin1String(c.Program);
    const QString home = MakeTempDir(QStringLiteral("cut_run_home"));
    ASSERT_TRUE(QDir(Out).removeRecursively());
    const TCutTool first = RunTool(program, Files, Spec, Out, c.Good, 0, home);
    ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();

    // The earlier set: the first run's files (its numbered copy and
    // counter too), the results of their own bytes, each file of its own
    // old time; the .DAC not there, so that the run makes it new.
    TFolderState earlier = FolderState(Out);
    ASSERT_EQ(earlier.erase(QStringLiteral("dump.DAC")), 1U);
    AsAnEarlierSet(earlier, 123456789, 1001);
    ASSERT_NO_FATAL_FAILURE(RestoreState(Out, earlier));
    const TCutTool listed = RunTool(program, Files, Spec, Out, c.Good, 0, home);
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
    ASSERT_FALSE(listed.Steps.filter(QStringLiteral("set aside ")).isEmpty());
    const TFolderState whole = FolderState(Out);

    // Each step of the half, and the one after the last if it is of the
    // half (the work ends uncut there).
    for (int k = GetParam().Steps == TSteps::Odd ? 1 : 2; k <= listed.Steps.size() + 1; k += 2) {
        ASSERT_NO_FATAL_FAILURE(RestoreState(Out, earlier));
        const TCutTool cut = RunTool(program, Files, Spec, Out, c.Good, k, home);
        if (cut.ExitCode == 0) {
            // The work ended before this step: every step was cut.
            EXPECT_EQ(k, listed.Steps.size() + 1);
            break;
        }
        ASSERT_LE(k, listed.Steps.size());
        ASSERT_EQ(cut.ExitCode, 9) << cut.Err.toStdString();
        ASSERT_FALSE(cut.Steps.isEmpty());
        SCOPED_TRACE(QStringLiteral("ended at step %1: %2").arg(k).arg(cut.Steps.last()).toStdString());
        const TCutTool next = RunTool(program, Files, Spec, Out, c.Refused, 0, home);
        EXPECT_EQ(next.ExitCode, 1) << next.Err.toStdString();
        const TFolderState after = FolderState(Out);
        if (cut.Steps.last().startsWith(QStringLiteral("stood "))) {
            QStringList names, wholeNames;
            for (const auto& [name, e] : after)
                names << name;
            for (const auto& [name, e] : whole)
                wholeNames << name;
            EXPECT_EQ(names, wholeNames);
            continue;
        }
        const QStringList differences = StateDifferences(earlier, after);
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    }
}

// A put-back is itself cut, or stopped, and tried again. A reconversion is
// cut as it stands (every earlier result set aside, its numbered copy
// made); the next run's put-back is then ended before each of its own steps
// in turn, or stopped by a numbered copy it cannot remove (the cause then
// lifted). The try after that finishes what the first began: the folder
// holds the earlier set, names, bytes and modification times, and nothing
// else; what the first try put back is never taken for the run's own.
// The stop is tried with the even steps.
TEST_P(CutRunToolAtSteps, APutBackCutOrStoppedIsFinishedByTheNextTry)
{
    ASSERT_NO_FATAL_FAILURE(PrepareStandingReconversion());
    // The put-back's own steps, as a try that is not ended passes them.
    ASSERT_NO_FATAL_FAILURE(CutAsItStands());
    const TCutTool whole = RunTool(Program, Files, Spec, Out, Refused, 0, Home);
    EXPECT_EQ(whole.ExitCode, 1);
    ExpectTheEarlierSet(Out);
    const QStringList putBack = whole.Steps;
    ASSERT_GE(putBack.filter(QRegularExpression(QStringLiteral("^restore "))).size(), 7)
        << putBack.join(QLatin1Char('\n')).toStdString();

    for (int j = GetParam() == TSteps::Odd ? 1 : 2; j <= putBack.size(); j += 2) {
        SCOPED_TRACE(QStringLiteral("put-back ended at its step %1: %2").arg(j).arg(putBack[j - 1]).toStdString());
        ASSERT_NO_FATAL_FAILURE(CutAsItStands());
        ASSERT_EQ(RunTool(Program, Files, Spec, Out, Refused, j, Home).ExitCode, 9);
        const TCutTool again = RunTool(Program, Files, Spec, Out, Refused, 0, Home);
        EXPECT_EQ(again.ExitCode, 1);
        EXPECT_FALSE((again.Said + again.Err).contains(QStringLiteral("could not all"))) << again.Said.toStdString();
        ExpectTheEarlierSet(Out);
    }
    if (GetParam() != TSteps::Even)
        return;

    // Stopped by the run's numbered copies, which it cannot remove: every
    // earlier result back, the record left for the next try, and the user
    // told which file and why.
    ASSERT_NO_FATAL_FAILURE(CutAsItStands());
    const QString numbered = Out + QStringLiteral("/7");
    ASSERT_TRUE(QFileInfo::exists(numbered + QStringLiteral("/2-dump.DAT")));
    if (!SetUnremovable(numbered, true))
        GTEST_SKIP() << "this file system keeps no file from being removed";
    const TCutTool stopped = RunTool(Program, Files, Spec, Out, Refused, 0, Home);
    ASSERT_TRUE(SetUnremovable(numbered, false));
    EXPECT_EQ(stopped.ExitCode, 1);
    const QString reason = QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? EPERM : EACCES));
    const QString told = stopped.Said + stopped.Err;
    EXPECT_TRUE(told.contains(QStringLiteral("stays for the next try")) && told.contains(numbered + QStringLiteral("/2-dump.")) &&
                told.contains(reason))
        << told.toStdString();
    EXPECT_TRUE(QFileInfo::exists(Out + QStringLiteral("/dump.run")));
    const TCutTool lifted = RunTool(Program, Files, Spec, Out, Refused, 0, Home);
    EXPECT_EQ(lifted.ExitCode, 1);
    EXPECT_FALSE((lifted.Said + lifted.Err).contains(QStringLiteral("could not all"))) << lifted.Said.toStdString();
    ExpectTheEarlierSet(Out);
}

// A file by file copy of AFrom as ATo (new files, so new device and node
// numbers, as a copy, a move to another disk or a disk attached again
// leaves them), the modification times as ATimes says.
enum class TTimes { Kept, WholeSeconds, NotKept };
void CopyFolder(const QString& AFrom, const QString& ATo, TTimes ATimes)
{
    TFolderState state = FolderState(AFrom);
    for (auto& [name, e] : state)
        if (ATimes == TTimes::WholeSeconds)
            e.Modified -= e.Modified % 1000000000;
    ASSERT_NO_FATAL_FAILURE(RestoreState(ATo, state));
    if (ATimes != TTimes::NotKept)
        return;
    for (const auto& [name, e] : state)
        if (!e.Folder)
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(ATo + QLatin1Char('/') + name).constData(), nullptr, 0), 0);
}

// The record of the run in AFolder as the previous version wrote it (its
// set-aside files known by two numbers of the disk before their size and
// time), or with what a put-back of that version did, which it never wrote
// down (AForget: "comingBack" dropped).
void AsPreviousVersion(const QString& AFolder, bool AForget)
{
    const QString record = AFolder + QStringLiteral("/dump.run");
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject fields = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    if (AForget) {
        ASSERT_TRUE(fields.contains(QStringLiteral("comingBack")));
        fields.remove(QStringLiteral("comingBack"));
    } else {
        ASSERT_EQ(fields.value(QStringLiteral("version")).toInt(), 4);
        fields[QStringLiteral("version")] = 3;
        QJsonArray entries = fields.value(QStringLiteral("entries")).toArray();
        for (QJsonValueRef v : entries) {
            QJsonObject o = v.toObject();
            if (o.contains(QStringLiteral("keptAs")))
                o[QStringLiteral("keptAs")] = QStringLiteral("2049:5318008:") + o.value(QStringLiteral("keptAs")).toString();
            v = o;
        }
        fields[QStringLiteral("entries")] = entries;
    }
    QFile::remove(record);
    WriteTestBytes(record, RunRecordText(fields));
}

// Each record version, way of copying and half of the put-back's steps
// (the stops go with the even ones) is a test of its own.
struct TCopyCase {
    bool Previous;  // the record as the previous version wrote it
    TTimes Times;
    TSteps Steps;
};
class CutRunToolCopy : public CutRunTool, public ::testing::WithParamInterface<TCopyCase> {};

std::string CopyCaseName(const TCopyCase& ACase)
{
    const char* timesName[] = {"TimesKept", "WholeSeconds", "TimesNotKept"};
    return std::string(ACase.Previous ? "PreviousVersionsRecord" : "Record") + timesName[int(ACase.Times)] +
           HalfName(ACase.Steps);
}
void PrintTo(const TCopyCase& ACase, std::ostream* AOut) { *AOut << CopyCaseName(ACase); }

std::vector<TCopyCase> CopyCases()
{
    std::vector<TCopyCase> cases;
    for (const bool previous : {false, true})
        for (const TTimes times : {TTimes::Kept, TTimes::WholeSeconds, TTimes::NotKept})
            for (const TSteps half : {TSteps::Odd, TSteps::Even})
                cases.push_back({previous, times, half});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(RecordTimesAndHalves, CutRunToolCopy, ::testing::ValuesIn(CopyCases()),
                         [](const ::testing::TestParamInfo<TCopyCase>& AInfo) { return CopyCaseName(AInfo.param); });

// A put-back cut at any of its steps, or stopped by a numbered copy it
// cannot remove, and its folder then copied file by file into another one:
// times kept to the nanosecond (a copy keeping them, a move to another
// disk, the disk under another number), to the whole second (tar), or not
// at all (a plain copy). The try there knows from the record what came
// back: with the times, the earlier set and nothing else; without them,
// every earlier file with its bytes and nothing else. The same for a record
// of the previous version, and for one whose put-back by that version (which
// wrote nothing of it) was cut after two restores.
TEST_P(CutRunToolCopy, APutBackFinishedInACopyOfItsFolderLosesNothing)
{
    const bool previous = GetParam().Previous;
    const TTimes times = GetParam().Times;
    ASSERT_NO_FATAL_FAILURE(PrepareStandingReconversion());
    ASSERT_NO_FATAL_FAILURE(CutAsItStands());
    const TCutTool whole = RunTool(Program, Files, Spec, Out, Refused, 0, Home);
    ASSERT_EQ(whole.ExitCode, 1);
    const QStringList putBack = whole.Steps;
    ASSERT_TRUE(putBack.filter(QStringLiteral("bring back ")).size() == 1) << putBack.join(QLatin1Char('\n')).toStdString();
    const int thirdRestore = [&] {
        for (int j = 0, restores = 0; j < putBack.size(); ++j)
            if (putBack[j].startsWith(QStringLiteral("restore ")) && ++restores == 3)
                return j + 1;
        return 0;
    }();
    ASSERT_GT(thirdRestore, 0);
    const QString copy = Dir + QStringLiteral("/elsewhere");
    const QString numbered = Out + QStringLiteral("/7");
    enum TStop { Cut, CutByThePreviousVersion, Stopped };
    struct TCase {
        TStop Stop;
        int Step;  // Cut: the put-back's step it is ended before
    };
    std::vector<TCase> cases;
    for (int j = 1; j <= putBack.size(); ++j)
        if (OfHalf(j, GetParam().Steps))
            cases.push_back({Cut, j});
    if (GetParam().Steps == TSteps::Even) {
        if (previous)
            cases.push_back({CutByThePreviousVersion, thirdRestore});
        cases.push_back({Stopped, 0});  // last: it may skip the rest
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 at %2")
                         .arg(c.Stop == Stopped ? QStringLiteral("stopped") : QStringLiteral("cut"))
                         .arg(c.Step ? putBack[c.Step - 1] : QStringLiteral("a numbered copy"))
                         .toStdString());
        ASSERT_NO_FATAL_FAILURE(CutAsItStands());
        if (previous)
            ASSERT_NO_FATAL_FAILURE(AsPreviousVersion(Out, false));
        if (c.Stop == Stopped) {
            if (!SetUnremovable(numbered, true))
                GTEST_SKIP() << "this file system keeps no file from being removed";
            const TCutTool stopped = RunTool(Program, Files, Spec, Out, Refused, 0, Home);
            EXPECT_EQ(stopped.ExitCode, 1);
            EXPECT_TRUE((stopped.Said + stopped.Err).contains(QStringLiteral("stays for the next try")))
                << stopped.Said.toStdString();
        } else {
            ASSERT_EQ(RunTool(Program, Files, Spec, Out, Refused, c.Step, Home).ExitCode, 9);
            if (c.Stop == CutByThePreviousVersion)
                ASSERT_NO_FATAL_FAILURE(AsPreviousVersion(Out, true));
        }
        ASSERT_NO_FATAL_FAILURE(CopyFolder(Out, copy, times));
        ASSERT_TRUE(c.Stop != Stopped || SetUnremovable(numbered, false));

        const TCutTool there = RunTool(Program, Files, Spec, copy, Refused, 0, Home);
        EXPECT_EQ(there.ExitCode, 1) << there.Err.toStdString();
        // Only where the previous version wrote nothing and the times are
        // gone is a file left unjudged, and said to be.
        const bool unjudged = c.Stop == CutByThePreviousVersion && times == TTimes::NotKept;
        EXPECT_EQ((there.Said + there.Err).contains(QStringLiteral("could not all")), unjudged)
            << (there.Said + there.Err).toStdString();
        if (times == TTimes::Kept) {
            ExpectTheEarlierSet(copy);
            continue;
        }
        TFolderState expected = Earlier;
        TFolderState found = FolderState(copy);
        for (auto* state : {&expected, &found})
            for (auto& [name, e] : *state)
                e.Modified = 0;
        const QStringList differences = StateDifferences(expected, found);
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();
    }
}

// A record beside the measurement that this computer may not act on (one
// written on another computer, one naming a file outside its folder): the
// conversion and the reconversion are refused before they write, saying
// which record and why; every file, inside the folder and outside it, stays.
TEST_F(CutRunTool, ARecordThisComputerMayNotActOnRefusesTheRunAndChangesNothing)
{
    const QString home = MakeTempDir(QStringLiteral("cut_run_home"));
    const TCutTool first = RunTool(QStringLiteral(CONVERT_DUMP_PROGRAM), Files, Spec, Out, {}, 0, home);
    ASSERT_EQ(first.ExitCode, 0) << first.Err.toStdString();
    const QString victim = Dir + QStringLiteral("/notes.txt");
    WriteTestBytes(victim, "the user's notes");
    const QString record = Out + QStringLiteral("/dump.run");
    const struct {
        const char* Name;
        QByteArray Record;
        const char* Told;
    } cases[] = {
        {"another computer",
         "{\"record\": \"orbanel result run\", \"version\": 2, \"host\": \"field-laptop\", \"machine\": "
         "\"0123456789abcdef\", \"pid\": 4242, \"start\": \"7\", \"measurement\": \"dump\", \"begun\": 1, "
         "\"stood\": false, \"entries\": [{\"kind\": \"file\", \"path\": \"dump.DAT\"}]}",
         "Finish it on field-laptop"},
        {"a file outside its folder",
         QStringLiteral("{\"record\": \"orbanel result run\", \"host\": \"%1\", \"machine\": \"%2\", \"pid\": 4242, "
                        "\"start\": \"7\", \"measurement\": \"dump\", \"begun\": 1, \"stood\": false, \"entries\": "
                        "[{\"kind\": \"file\", \"path\": \"../notes.txt\"}]}")
             .arg(QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId()))
             .toUtf8(),
         "lies outside"},
        {"a record that names no computer",
         "{\"record\": \"orbanel result run\", \"pid\": 4242, \"start\": \"7\", \"measurement\": \"dump\", "
         "\"begun\": 1, \"stood\": false, \"entries\": [{\"kind\": \"file\", \"path\": \"dump.DAT\"}]}",
         "does not name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteTestBytes(record, c.Record);
        const auto before = FolderBytes(Dir);
        for (const char* program : {CONVERT_DUMP_PROGRAM, RECONVERT_DUMP_PROGRAM}) {
            const TCutTool refused = RunTool(QLatin1String(program), Files, Spec, Out, {}, 0, home);
            EXPECT_EQ(refused.ExitCode, 1) << program;
            EXPECT_TRUE(refused.Err.contains(record) && refused.Err.contains(QLatin1String(c.Told)))
                << program << ": " << refused.Err.toStdString();
            const QStringList differences = Differences(before, FolderBytes(Dir));
            EXPECT_TRUE(differences.isEmpty()) << program << ": " << differences.join(QLatin1Char('\n')).toStdString();
        }
    }
}

// A put-back that cannot bring every result back does all the rest: after a
// cut whose set-aside copies the user removed (or with every result and
// copy gone), the next run names the results that could not come back,
// removes the cut run's unfinished files of them and the record, and a good
// run then leaves the set a conversion leaves on an untouched folder. A cut
// made while the computer had another name is put back on this local disk
// (the run's lock is free).
TEST_F(CutRunTool, APutBackDoesAllItCanAndNoRecordIsLeftToBlock)
{
    const QString home = MakeTempDir(QStringLiteral("cut_run_home"));
    const QString program = QStringLiteral(CONVERT_DUMP_PROGRAM);
    ASSERT_EQ(RunTool(program, Files, Spec, Out, {}, 0, home).ExitCode, 0);
    std::map<QString, QByteArray> earlier;
    for (const auto& [name, bytes] : FolderBytes(Out))
        earlier[name] = "earlier " + name.toLatin1() + "\r\n";
    ASSERT_NO_FATAL_FAILURE(Restore(Out, earlier));
    const TCutTool listed = RunTool(program, Files, Spec, Out, {}, 0, home);
    ASSERT_EQ(listed.ExitCode, 0) << listed.Err.toStdString();
    const std::map<QString, QByteArray> untouched = FolderBytes(Out);
    // Cut as the run stands: every new result in place, the earlier ones set aside.
    const int standing = static_cast<int>(listed.Steps.indexOf(QRegularExpression(QStringLiteral("stand .*")))) + 1;
    ASSERT_GT(standing, 0);
    const QString spoiled = Dir + QStringLiteral("/spoiled.RID");
    ASSERT_TRUE(QFile::copy(Files.RidPath, spoiled));
    ASSERT_TRUE(SpoilTemperatureConstant(spoiled, Spec.Type));
    const QString record = Out + QStringLiteral("/dump.run");

    const struct {
        const char* Name;
        std::function<void()> After;  // what befell the folder after the cut
        QStringList Gone;             // results whose copies are gone
        bool Partial;                 // some results cannot come back
    } cases[] = {
        {"the two set-aside copies removed",
         [&] {
             QFile::remove(Out + QStringLiteral("/dump.DAT.kept"));
             QFile::remove(Out + QStringLiteral("/dump.DAB.kept"));
         },
         {QStringLiteral("dump.DAT"), QStringLiteral("dump.DAB")},
         true},
        {"every result and copy removed",
         [&] {
             for (const QString& name : QDir(Out).entryList(QDir::Files))
                 if (!name.startsWith(QStringLiteral("dump.run")))
                     QFile::remove(Out + QLatin1Char('/') + name);
         },
         {},
         true},
        {"made under another computer name",
         [&] {
             QFile file(record);
             ASSERT_TRUE(file.open(QIODevice::ReadOnly));
             QJsonObject fields = QJsonDocument::fromJson(file.readAll()).object();
             file.close();
             fields[QStringLiteral("host")] = QStringLiteral("laptop-old");
             QFile::remove(record);
             WriteTestBytes(record, RunRecordText(fields));
         },
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_NO_FATAL_FAILURE(Restore(Out, earlier));
        ASSERT_EQ(RunTool(program, Files, Spec, Out, {}, standing, home).ExitCode, 9);
        ASSERT_NO_FATAL_FAILURE(c.After());
        std::map<QString, QByteArray> expected;
        for (const auto& [name, bytes] : FolderBytes(Out))
            if (!name.contains(QStringLiteral(".run")) && !name.contains(QStringLiteral(".kept")))
                expected[name] = bytes;
        for (const auto& [name, bytes] : FolderBytes(Out))
            if (name.endsWith(QStringLiteral(".kept")))
                expected[name.chopped(5)] = bytes;
        for (const QString& gone : c.Gone)
            expected.erase(gone);

        // Refused (damaged constants) after the put-back it did.
        const TCutTool next = RunTool(program, Files, Spec, Out, {QStringLiteral("--rid"), spoiled}, 0, home);
        EXPECT_EQ(next.ExitCode, 1);
        for (const QString& gone : c.Gone)
            EXPECT_TRUE(next.Said.contains(QStringLiteral("%1/%2 (its earlier copy %1/%2.kept is gone").arg(Out, gone)))
                << next.Said.toStdString();
        EXPECT_EQ(next.Said.contains(QStringLiteral("could not all come back")), c.Partial) << next.Said.toStdString();
        if (!c.Partial)
            EXPECT_EQ(PutBackLines(home, Out + QStringLiteral("/dump")), 1);
        const std::map<QString, QByteArray> after = FolderBytes(Out);
        EXPECT_TRUE(Leftovers(after).isEmpty()) << Leftovers(after).join(QLatin1Char(' ')).toStdString();
        const QStringList differences = Differences(expected, after);
        EXPECT_TRUE(differences.isEmpty()) << differences.join(QLatin1Char('\n')).toStdString();

        const TCutTool good = RunTool(program, Files, Spec, Out, {}, 0, home);
        ASSERT_EQ(good.ExitCode, 0) << good.Err.toStdString();
        QStringList names, wanted;
        for (const auto& [name, bytes] : FolderBytes(Out))
            names << name;
        for (const auto& [name, bytes] : untouched)
            wanted << name;
        EXPECT_EQ(names, wanted);
        // Of the run's own making (its text may bear the time of conversion).
        for (const auto& [name, bytes] : FolderBytes(Out)) {
            EXPECT_FALSE(bytes.startsWith("earlier ")) << name.toStdString();
            EXPECT_EQ(bytes.size(), untouched.count(name) ? untouched.at(name).size() : -1) << name.toStdString();
        }
    }
}

}  // namespace

// The run object the result writers go through: what it put in place, wrote
// in place or made is undone unless the whole run stood, also when the
// program ended inside it (put back at the next chance from the run's
// record); only a nested step that names the current run joins it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTemporaryDir>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <map>
#include <poll.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "conversion/conversion_text_file.h"
#include "conversion/result_run.h"
#include "cut_run.h"
#include "foundation/event_log.h"
#include "foundation/process_identity.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

void Write(const QString& APath, const QByteArray& ABytes)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(ABytes);
}

std::map<QString, QByteArray> Content(const QString& ADir)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(ADir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files[QDir(ADir).relativeFilePath(path)] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<dir>");
    }
    return files;
}

class ResultRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Dir = MakeTempDir(QStringLiteral("result_run"));
        Write(Dir + QStringLiteral("/a.DAT"), "earlier a");
        Write(Dir + QStringLiteral("/a.CIT"), "earlier b");
        Write(Dir + QStringLiteral("/a.OOR"), "earlier e");
    }
    // The writes of one run of the measurement "a": a result put over an
    // earlier one, a new one, a file written in place, a new folder with a
    // numbered copy in it. Every temporary is named to the run before it is
    // made, as the program's writers do.
    void Writes(TResultRun& ARun)
    {
        ARun.Temporary(Dir + QStringLiteral("/a.DAT.part"));
        Write(Dir + QStringLiteral("/a.DAT.part"), "new a");
        ARun.Replace(Dir + QStringLiteral("/a.DAT.part"), Dir + QStringLiteral("/a.DAT"));
        ARun.Temporary(Dir + QStringLiteral("/a.DAB.part"));
        Write(Dir + QStringLiteral("/a.DAB.part"), "new c");
        ARun.Replace(Dir + QStringLiteral("/a.DAB.part"), Dir + QStringLiteral("/a.DAB"));
        ARun.Keep(Dir + QStringLiteral("/a.CIT"));
        // Written in place through a temporary of its own.
        ARun.Temporary(Dir + QStringLiteral("/a.CIT.part"));
        Write(Dir + QStringLiteral("/a.CIT.part"), "half b");
        ARun.Temporary(Dir + QStringLiteral("/a.HAT.part"));
        Write(Dir + QStringLiteral("/a.HAT.part"), "new d");
        ARun.KeepFolder(Dir + QStringLiteral("/7"));
        ReplaceFile(Dir + QStringLiteral("/a.CIT.part"), Dir + QStringLiteral("/a.CIT"));
        Write(Dir + QStringLiteral("/a.CIT"), "new b");
        ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/7")));
        ARun.Keep(Dir + QStringLiteral("/7/1-a.DAT"));
        Write(Dir + QStringLiteral("/7/1-a.DAT"), "copy");
        // Written twice: the first earlier bytes come back.
        ARun.Keep(Dir + QStringLiteral("/a.DAT"));
        Write(Dir + QStringLiteral("/a.DAT"), "newer a");
        ARun.Replace(Dir + QStringLiteral("/a.HAT.part"), Dir + QStringLiteral("/a.HAT"));
        // Announced together, then put in place one by one.
        ARun.WillReplace({Dir + QStringLiteral("/a.OOR"), Dir + QStringLiteral("/a.DAC")});
        ARun.Temporary(Dir + QStringLiteral("/a.OOR.part"));
        ARun.Temporary(Dir + QStringLiteral("/a.DAC.part"));
        Write(Dir + QStringLiteral("/a.OOR.part"), "new e");
        Write(Dir + QStringLiteral("/a.DAC.part"), "new f");
        ARun.Replace(Dir + QStringLiteral("/a.OOR.part"), Dir + QStringLiteral("/a.OOR"));
        ARun.Replace(Dir + QStringLiteral("/a.DAC.part"), Dir + QStringLiteral("/a.DAC"));
    }
    QString Dir;
};

TEST_F(ResultRunTest, ARunThatDoesNotStandLeavesEveryFileAsItWas)
{
    const auto before = Content(Dir);
    {
        TResultRun run;
        EXPECT_EQ(TResultRun::Current(), &run);
        Writes(run);
    }
    EXPECT_EQ(Content(Dir), before);
    EXPECT_EQ(TResultRun::Current(), nullptr);
}

// A run's undo that cannot remove a file (its numbered copy in a folder
// that keeps its files) puts back all the rest and leaves its record; the
// put-back that finds the record once the cause is gone takes back nothing
// the undo restored, and the folder is as before the run.
TEST_F(ResultRunTest, AnUndoStoppedByAFileIsFinishedByThePutBack)
{
    const auto before = Content(Dir);
    ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/7")));
    {
        TResultRun run(Dir + QStringLiteral("/a.DAT"));
        Writes(run);
        if (!SetUnremovable(Dir + QStringLiteral("/7"), true))
            GTEST_SKIP() << "this file system keeps no file from being removed";
    }
    ASSERT_TRUE(SetUnremovable(Dir + QStringLiteral("/7"), false));
    auto stopped = before;
    stopped[QStringLiteral("7")] = "<dir>";
    stopped[QStringLiteral("7/1-a.DAT")] = "copy";
    stopped[QStringLiteral("a.run")] = Content(Dir)[QStringLiteral("a.run")];
    EXPECT_EQ(Content(Dir), stopped);
    const QString stays = PutBackCutRunsOf(Dir + QStringLiteral("/a.DAT"));
    EXPECT_TRUE(stays.isEmpty()) << stays.toStdString();
    auto expected = before;
    expected[QStringLiteral("7")] = "<dir>";
    EXPECT_EQ(Content(Dir), expected);
}

TEST_F(ResultRunTest, ARunThatStoodKeepsItsFilesAndDropsTheEarlierOnes)
{
    bool after = false;
    {
        TResultRun run;
        Writes(run);
        run.AfterStand([&after] { after = true; });
        EXPECT_FALSE(after);
        run.Stand();
    }
    EXPECT_TRUE(after);
    const auto content = Content(Dir);
    std::map<QString, QByteArray> expected;
    for (const auto& [name, bytes] : {std::pair<const char*, const char*>{"a.DAT", "newer a"},
                                      {"a.CIT", "new b"},
                                      {"a.DAB", "new c"},
                                      {"a.HAT", "new d"},
                                      {"a.OOR", "new e"},
                                      {"a.DAC", "new f"},
                                      {"7", "<dir>"},
                                      {"7/1-a.DAT", "copy"}})
        expected[QString::fromLatin1(name)] = QByteArray(bytes);
    EXPECT_EQ(content, expected);
}

TEST_F(ResultRunTest, ARunInsideAnotherStandsOrFallsWithIt)
{
    const auto before = Content(Dir);
    bool after = false;
    {
        TResultRun outer;
        {
            TResultRun inner(&outer, QString());
            EXPECT_FALSE(inner.Owner());
            Writes(inner);
            inner.AfterStand([&after] { after = true; });
            inner.Stand();  // not the inner run's to decide
        }
        EXPECT_FALSE(after);
        EXPECT_EQ(Content(Dir).at(QStringLiteral("a.DAB")), QByteArray("new c"));
    }
    EXPECT_FALSE(after);
    EXPECT_EQ(Content(Dir), before);
}

// The program ends at each step of a run that changes the disk (a child
// process ends there): the next chance finds the run's record and puts the
// earlier files back byte for byte, removes the run's new and partial files
// and its set-aside copies, and says so once in the event log. A run cut
// after it was marked as standing is finished instead: its results stay.
TEST_F(ResultRunTest, ARunCutAtAnyStepIsPutBackAtTheNextChance)
{
    // The steps of the whole run, in order.
    QStringList steps;
    {
        const QString scratch = Dir;
        Dir = MakeTempDir(QStringLiteral("result_run_steps"));
        Write(Dir + QStringLiteral("/a.DAT"), "earlier a");
        Write(Dir + QStringLiteral("/a.CIT"), "earlier b");
        Write(Dir + QStringLiteral("/a.OOR"), "earlier e");
        ResultRunStepHook() = [&steps](const char* AStep, const QString&) { steps << QLatin1String(AStep); };
        TResultRun run(Dir + QStringLiteral("/a.DAT"));
        Writes(run);
        run.Stand();
        ResultRunStepHook() = nullptr;
        Dir = scratch;
    }
    for (const char* expected : {"replace", "set aside", "keep", "kept", "temporary", "folder", "stand", "stood"})
        EXPECT_TRUE(steps.contains(QLatin1String(expected))) << expected;

    for (int k = 1; k <= steps.size(); ++k) {
        SCOPED_TRACE(QStringLiteral("cut at step %1 (%2)").arg(k).arg(steps[k - 1]).toStdString());
        Dir = MakeTempDir(QStringLiteral("result_run_cut"));
        Write(Dir + QStringLiteral("/a.DAT"), "earlier a");
        Write(Dir + QStringLiteral("/a.CIT"), "earlier b");
        Write(Dir + QStringLiteral("/a.OOR"), "earlier e");
        // The user's file of a name like a writer's temporary, from before.
        Write(Dir + QStringLiteral("/a.CIT.backup"), "the user's");
        {
            QFile old(Dir + QStringLiteral("/a.CIT.backup"));
            ASSERT_TRUE(old.open(QIODevice::ReadWrite));
            ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        }
        const auto before = Content(Dir);
        ASSERT_TRUE(RunCutAt(k, [this] {
            TResultRun run(Dir + QStringLiteral("/a.DAT"));
            Writes(run);
            run.Stand();
        }));
        EXPECT_TRUE(QFileInfo::exists(Dir + QStringLiteral("/a.run")));
        const QByteArray told = QStringLiteral("The earlier results of %1/a were put back").arg(Dir).toUtf8();
        const qsizetype toldBefore = QFile::exists(EventLog::LogFileName()) ? ReadAll(EventLog::LogFileName()).count(told) : 0;

        EXPECT_TRUE(PutBackCutRuns(Dir).isEmpty());
        const bool stood = steps[k - 1] == QLatin1String("stood");
        if (stood) {
            EXPECT_EQ(Content(Dir).at(QStringLiteral("a.DAT")), QByteArray("newer a"));
            EXPECT_EQ(Content(Dir).at(QStringLiteral("a.HAT")), QByteArray("new d"));
            EXPECT_EQ(Content(Dir).at(QStringLiteral("a.OOR")), QByteArray("new e"));
            EXPECT_EQ(Content(Dir).at(QStringLiteral("a.CIT.backup")), QByteArray("the user's"));
            EXPECT_EQ(Content(Dir).size(), 9u);  // the results, their folder and the user's file
        } else {
            EXPECT_EQ(Content(Dir), before);
        }
        EXPECT_EQ(ReadAll(EventLog::LogFileName()).count(told) - toldBefore, stood ? 0 : 1);
        // Once is enough: a second look finds nothing more to do.
        const auto after = Content(Dir);
        EXPECT_TRUE(PutBackCutRuns(Dir).isEmpty());
        EXPECT_EQ(Content(Dir), after);
    }
}

// A run of its own begun while another is current is refused before it
// writes, naming both measurements; a nested step joins only the run it
// names, and only while that run is current.
TEST_F(ResultRunTest, OnlyANestedStepJoinsTheCurrentRun)
{
    const auto before = Content(Dir);
    {
        TResultRun outer(Dir + QStringLiteral("/a.DAT"));
        try {
            TResultRun second(Dir + QStringLiteral("/other.DAT"));
            ADD_FAILURE() << "a second run was begun";
        } catch (const EResultRunBusy& e) {
            EXPECT_TRUE(e.Message().contains(Dir + QStringLiteral("/a")) &&
                        e.Message().contains(Dir + QStringLiteral("/other")))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(TResultRun::Refusal(Dir + QStringLiteral("/other.DAT")).isEmpty());
        EXPECT_EQ(TResultRun::Current(), &outer);
        EXPECT_EQ(Content(Dir), before);

        TResultRun inner(&outer, Dir + QStringLiteral("/a.DAT"));
        EXPECT_FALSE(inner.Owner());
        Write(Dir + QStringLiteral("/a.DAT.part"), "new a");
        inner.Replace(Dir + QStringLiteral("/a.DAT.part"), Dir + QStringLiteral("/a.DAT"));
        EXPECT_EQ(outer.RecordFile(), Dir + QStringLiteral("/a.run"));
    }
    EXPECT_EQ(Content(Dir), before);
    EXPECT_TRUE(TResultRun::Refusal(Dir + QStringLiteral("/other.DAT")).isEmpty());
    // A run of its own once none is current.
    TResultRun next(nullptr, Dir + QStringLiteral("/other.DAT"));
    EXPECT_TRUE(next.Owner());
}

// Without a run a result is put in place at once.
TEST_F(ResultRunTest, WithoutARunAResultIsPutInPlaceAtOnce)
{
    Write(Dir + QStringLiteral("/a.DAT.part"), "new a");
    PutResultInPlace(Dir + QStringLiteral("/a.DAT.part"), Dir + QStringLiteral("/a.DAT"));
    EXPECT_EQ(Content(Dir).at(QStringLiteral("a.DAT")), QByteArray("new a"));
    EXPECT_THROW(PutResultInPlace(Dir + QStringLiteral("/missing.part"), Dir + QStringLiteral("/x.DAT")), EFileError);
}

// A number no process of this computer has now (a child that ended).
qint64 EndedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

void SetAge(const QString& APath, int ASeconds)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-ASeconds), QFileDevice::FileModificationTime));
}

// A record as a run of this program writes it, begun a minute ago, with
// AEntries (kind, path, earlier).
QByteArray Record(const QString& AMeasurement, const std::vector<std::array<QString, 3>>& AEntries, bool AStood = false)
{
    QJsonArray entries;
    for (const auto& [kind, path, earlier] : AEntries) {
        QJsonObject o{{QStringLiteral("kind"), kind}, {QStringLiteral("path"), path}};
        if (!earlier.isEmpty())
            o[QStringLiteral("earlier")] = earlier;
        entries.append(o);
    }
    const QJsonObject record{{QStringLiteral("record"), QStringLiteral("orbanel result run")},
                             {QStringLiteral("version"), 2},
                             {QStringLiteral("host"), QSysInfo::machineHostName()},
                             {QStringLiteral("machine"), QString::fromLatin1(QSysInfo::machineUniqueId())},
                             {QStringLiteral("pid"), EndedProcess()},
                             {QStringLiteral("start"), QStringLiteral("1")},
                             {QStringLiteral("measurement"), AMeasurement},
                             {QStringLiteral("begun"), QDateTime::currentMSecsSinceEpoch() - 60000},
                             {QStringLiteral("stood"), AStood},
                             {QStringLiteral("entries"), entries}};
    return QJsonDocument(record).toJson();
}

// Records a run of this program could not have written in their folder, or
// that this computer may not act on: the put-back (as the next run, the
// opening and the start call it) changes no file, neither in the folder nor
// outside it, and leaves the record where it is; what stays is said, naming
// the record, and a run of that measurement is refused before it writes.
TEST(RunRecordTest, ARecordThatIsNotItsRunsInItsFolderChangesNothing)
{
    const QString base = MakeTempDir(QStringLiteral("run_record"));
    const QString folder = base + QStringLiteral("/data");
    const QString outside = base + QStringLiteral("/elsewhere");
    const QString record = folder + QStringLiteral("/1B0001.run");
    const struct {
        const char* Name;
        std::vector<std::array<QString, 3>> Entries;
        bool Stood;
        const char* Told;  // a part of what the user is told
    } cases[] = {
        {"an absolute path outside", {{"file", outside + QStringLiteral("/1B0001.DAT"), ""}}, false, "lies outside"},
        {"a path up and out", {{"file", "../elsewhere/1B0001.DAT", ""}}, false, "lies outside"},
        {"a folder reached through a link", {{"file", "7/1-1B0001.DAT", ""}}, false, "symbolic link"},
        {"the dump", {{"file", "1B0001.DAD", ""}}, false, "dump"},
        {"the measurement image", {{"file", "1B0001.MID", ""}}, false, "dump or one of its images"},
        {"an older file of the user", {{"file", "1B0001.CIT", ""}}, false, "older than the run"},
        {"another measurement's file", {{"file", "2B0002.DAT", ""}}, false, "not a file of the measurement"},
        {"an earlier that is not set aside", {{"file", "1B0001.DAT", "1B0001.CIT"}}, false, "set-aside copy"},
        {"a stood record naming the same", {{"file", "1B0001.DAT", "../elsewhere/1B0001.DAT.kept"}}, true,
         "lies outside"},
        {"a temporary that is a result", {{"made", "1B0001.DAT", ""}}, false, "not a temporary"},
        {"an image that is no result", {{"file", "1B0001.MED", ""}}, false, "not one of the results"},
        {"an earlier that is a folder", {{"file", "1B0001.DAT", "1B0001.DAT.kept"}}, false, "not a plain file"},
        {"an older folder of the user", {{"folder", "2023", ""}}, false, "older than the run"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(QDir(base).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(QDir().mkpath(outside));
        for (const char* name :
             {"1B0001.DAD", "1B0001.MID", "1B0001.DAT", "1B0001.CIT", "1B0001.DAB", "1B0001.MED", "2B0002.DAT"})
            Write(folder + QLatin1Char('/') + QLatin1String(name), QByteArray("the user's ") + name);
        SetAge(folder + QStringLiteral("/1B0001.CIT"), 3600);
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/1B0001.DAT.kept")));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/2023")));
        const timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ASSERT_EQ(::utimes(QFile::encodeName(folder + QStringLiteral("/2023")).constData(), old), 0);
        for (const char* name : {"1B0001.DAT", "1B0001.DAT.kept", "1-1B0001.DAT"})
            Write(outside + QLatin1Char('/') + QLatin1String(name), QByteArray("another folder's ") + name);
        ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("/7")));
        // A new result of the run named first: not even that is acted on.
        std::vector<std::array<QString, 3>> entries{{QStringLiteral("file"), QStringLiteral("1B0001.DAB"), QString()}};
        entries.insert(entries.end(), c.Entries.begin(), c.Entries.end());
        Write(record, Record(QStringLiteral("1B0001"), entries, c.Stood));
        const auto before = Content(base);

        const QString told = PutBackCutRuns(folder);
        EXPECT_TRUE(told.contains(record) && told.contains(QLatin1String(c.Told))) << told.toStdString();
        EXPECT_EQ(Content(base), before);
        const QString notice = PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID"));
        EXPECT_TRUE(notice.contains(record) && notice.contains(QLatin1String(c.Told))) << notice.toStdString();
        try {
            TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
            run.Keep(folder + QStringLiteral("/1B0001.DAT"));
            ADD_FAILURE() << "the run wrote beside the record";
        } catch (const EFileError& e) {
            EXPECT_TRUE(e.Message().contains(record) && e.Message().contains(QLatin1String(c.Told)))
                << e.Message().toStdString();
        }
        EXPECT_EQ(Content(base), before);
    }
}

// Records that are the program's but that this computer does not act on,
// each with its own word: damaged, written on another computer, of a
// program still running here, or a file in the record's place that is no
// record at all.
TEST(RunRecordTest, ARecordThisComputerDoesNotActOnIsToldForWhatItIs)
{
    const QString folder = MakeTempDir(QStringLiteral("run_record_kinds"));
    const QString record = folder + QStringLiteral("/1B0001.run");
    Write(folder + QStringLiteral("/1B0001.DAT"), "result");
    QJsonObject elsewhere = QJsonDocument::fromJson(Record(QStringLiteral("1B0001"), {{"file", "1B0001.DAT", ""}})).object();
    elsewhere[QStringLiteral("host")] = QStringLiteral("field-laptop");
    elsewhere[QStringLiteral("machine")] = QStringLiteral("0123456789abcdef0123456789abcdef");
    // Computers made from one image share the system's identity: the name
    // tells them apart.
    QJsonObject twin = QJsonDocument::fromJson(Record(QStringLiteral("1B0001"), {{"file", "1B0001.DAT", ""}})).object();
    twin[QStringLiteral("host")] = QStringLiteral("other-pc");
    QJsonObject running = QJsonDocument::fromJson(Record(QStringLiteral("1B0001"), {{"file", "1B0001.DAT", ""}})).object();
    running[QStringLiteral("pid")] = static_cast<qint64>(::getppid());
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(::getppid()));
        ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
        const QByteArray text = stat.readAll();
        running[QStringLiteral("start")] = QString::fromLatin1(text.mid(text.lastIndexOf(')') + 2).split(' ').value(19));
    }
    const struct {
        const char* Name;
        QByteArray Bytes;
        QStringList Told;
        bool Logged;
    } cases[] = {
        {"damaged", QByteArray("{\"record\": \"orbanel result run\", \"entries\": [{\"kind\""),
         {QStringLiteral("is damaged"), QStringLiteral("remove ") + record}, true},
        {"another computer", QJsonDocument(elsewhere).toJson(),
         {QStringLiteral("field-laptop"), QStringLiteral("Finish it on field-laptop"), QStringLiteral("remove ") + record},
         true},
        {"a computer of the same image", QJsonDocument(twin).toJson(),
         {QStringLiteral("Finish it on other-pc")}, true},
        {"a program still running here", QJsonDocument(running).toJson(),
         {QStringLiteral("still writing the results"), QStringLiteral("process %1").arg(::getppid())}, false},
        {"not a record", QByteArray("the user's own notes"), {QStringLiteral("not such a record")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Write(record, c.Bytes);
        const auto before = Content(folder);
        const QString told = PutBackCutRuns(folder);
        EXPECT_EQ(told.contains(record), c.Logged) << told.toStdString();
        EXPECT_EQ(Content(folder), before);
        const QString notice = PutBackCutRunsOf(folder + QStringLiteral("/1B0001.DAT"));
        for (const QString& part : c.Told)
            EXPECT_TRUE(notice.contains(part) && notice.contains(record)) << notice.toStdString();
        EXPECT_FALSE(notice.contains(QStringLiteral("did not end (")));
        EXPECT_THROW(TResultRun(folder + QStringLiteral("/1B0001.DAT")).Keep(folder + QStringLiteral("/1B0001.DAT")),
                     EFileError);
        EXPECT_EQ(Content(folder), before);
    }
    // A pipe of the record's name is not read (that would wait for ever).
    ASSERT_TRUE(QFile::remove(record));
    ASSERT_EQ(::mkfifo(QFile::encodeName(record).constData(), 0600), 0);
    EXPECT_TRUE(PutBackCutRuns(folder).isEmpty());
    EXPECT_TRUE(PutBackCutRunsOf(folder + QStringLiteral("/1B0001.DAT")).contains(QStringLiteral("not such a record")));
    EXPECT_THROW(TResultRun(folder + QStringLiteral("/1B0001.DAT")).Keep(folder + QStringLiteral("/1B0001.DAT")),
                 EFileError);
}

// A record of this account's own naming a number that another account's
// process has now (the system refuses this account a signal to it) is a
// gone run's: its writer was of this account. It is put back, never told
// still writing. Another account's record naming that number tells nothing
// so: its run is taken for a live one.
TEST(RunRecordTest, ANumberAnotherAccountsProcessHasNowIsNoLiveRunOfThisAccounts)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another account's process and files need root";
    QFile stat(QStringLiteral("/proc/1/stat"));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    const QByteArray text = stat.readAll();
    QJsonObject record = QJsonDocument::fromJson(Record(QStringLiteral("1B0001"), {})).object();
    record[QStringLiteral("pid")] = qint64{1};
    record[QStringLiteral("start")] = QString::fromLatin1(text.mid(text.lastIndexOf(')') + 2).split(' ').value(19));
    const QByteArray bytes = QJsonDocument(record).toJson();
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "this account's record" : "another account's record");
        // Where both accounts may reach it.
        QTemporaryDir shared(QStringLiteral("/tmp/orbanel-run-number-XXXXXX"));
        ASSERT_TRUE(shared.isValid());
        const QString folder = shared.path();
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        const QString path = folder + QStringLiteral("/1B0001.run");
        Write(folder + QStringLiteral("/1B0001.DAT"), "result");
        if (!own)
            Write(path, bytes);
        const QString said = InChild([&] {
            if (::kill(1, 0) == 0 || errno != EPERM)
                return QStringLiteral("skipped: process 1 is this account's");
            if (own) {
                QFile made(path);
                if (!made.open(QIODevice::WriteOnly) || made.write(bytes) != bytes.size())
                    return QStringLiteral("the record could not be written");
            }
            return PutBackCutRunsOf(folder + QStringLiteral("/1B0001.DAT"));
        });
        if (said.startsWith(QLatin1String("skipped: ")))
            GTEST_SKIP() << said.toStdString();
        EXPECT_NE(said, QStringLiteral("the record could not be written"));
        EXPECT_EQ(said.contains(QStringLiteral("(process 1) is still writing")), !own) << said.toStdString();
        EXPECT_EQ(QFileInfo::exists(path), !own);
        EXPECT_EQ(ReadAll(folder + QStringLiteral("/1B0001.DAT")), "result");
    }
}

// A folder copied or moved while it held a cut run is put back where it
// lies now, and never reaches the folder it came from. Files of the user
// beside the cut run that the run did not name stay, whatever their names.
TEST(RunRecordTest, ACopiedOrMovedFolderIsPutBackWhereItLies)
{
    const QString base = MakeTempDir(QStringLiteral("run_record_copy"));
    const QString original = base + QStringLiteral("/original");
    const auto earlierSet = [&](const QString& AFolder) {
        ASSERT_TRUE(QDir().mkpath(AFolder));
        Write(AFolder + QStringLiteral("/1B0001.DAD"), "dump");
        Write(AFolder + QStringLiteral("/1B0001.DAT"), "earlier DAT");
        Write(AFolder + QStringLiteral("/1B0001.DAB"), "earlier DAB");
    };
    // Cut with a new .DAT in place, the earlier one set aside, a new .OOR.
    const auto cutRun = [&](const QString& AFolder) {
        return RunCutAt(6, [AFolder] {
            TResultRun run(AFolder + QStringLiteral("/1B0001.DAT"));
            for (const char* name : {"1B0001.OOR", "1B0001.DAT"}) {
                const QString target = AFolder + QLatin1Char('/') + QLatin1String(name);
                run.Temporary(target + QStringLiteral(".part"));
                Write(target + QStringLiteral(".part"), QByteArray("new ") + name);
                run.Replace(target + QStringLiteral(".part"), target);
            }
            run.Stand();
        });
    };
    // The user's own files beside the cut run, made after it began.
    const auto userFiles = [](const QString& AFolder) {
        for (const char* name : {"1B0001.DAT.backup", "1B0001.DAB.mycopy", "notes.run.2023", ".1B0001.OOR.notes"})
            Write(AFolder + QLatin1Char('/') + QLatin1String(name), QByteArray("the user's ") + name);
    };

    ASSERT_NO_FATAL_FAILURE(earlierSet(original));
    ASSERT_NO_FATAL_FAILURE(userFiles(original));
    const auto earlier = Content(original);
    ASSERT_TRUE(cutRun(original));
    ASSERT_TRUE(QFileInfo::exists(original + QStringLiteral("/1B0001.DAT.kept")));
    ASSERT_NO_FATAL_FAILURE(userFiles(original));

    // The user's backup of the folder as the cut run left it.
    const QString copy = base + QStringLiteral("/copy");
    ASSERT_TRUE(QDir().mkpath(copy));
    for (const QString& name : QDir(original).entryList(QDir::Files | QDir::Hidden))
        ASSERT_TRUE(QFile::copy(original + QLatin1Char('/') + name, copy + QLatin1Char('/') + name));

    // The original put back and converted again.
    EXPECT_TRUE(PutBackCutRuns(original).isEmpty());
    EXPECT_EQ(Content(original), earlier);
    {
        TResultRun run(original + QStringLiteral("/1B0001.DAT"));
        Write(original + QStringLiteral("/1B0001.DAT.part"), "second DAT");
        run.Replace(original + QStringLiteral("/1B0001.DAT.part"), original + QStringLiteral("/1B0001.DAT"));
        Write(original + QStringLiteral("/1B0001.OOR.part"), "second OOR");
        run.Replace(original + QStringLiteral("/1B0001.OOR.part"), original + QStringLiteral("/1B0001.OOR"));
        run.Stand();
    }
    const auto second = Content(original);

    // The copy: put back to its own earlier set; the original untouched.
    EXPECT_TRUE(PutBackCutRuns(copy).isEmpty());
    EXPECT_EQ(Content(copy), earlier);
    EXPECT_EQ(Content(original), second);

    // Moved: put back in its new place, nothing of the run left.
    const QString moved = base + QStringLiteral("/moved");
    ASSERT_TRUE(QDir(original).removeRecursively());
    ASSERT_NO_FATAL_FAILURE(earlierSet(original));
    ASSERT_NO_FATAL_FAILURE(userFiles(original));
    ASSERT_TRUE(cutRun(original));
    ASSERT_TRUE(QDir().rename(original, moved));
    const QByteArray told = QStringLiteral("The earlier results of %1/1B0001 were put back").arg(moved).toUtf8();
    const qsizetype toldBefore = QFile::exists(EventLog::LogFileName()) ? ReadAll(EventLog::LogFileName()).count(told) : 0;
    EXPECT_TRUE(PutBackCutRuns(moved).isEmpty());
    EXPECT_EQ(Content(moved), earlier);
    EXPECT_EQ(ReadAll(EventLog::LogFileName()).count(told) - toldBefore, 1);
}

// The program's own run under way is never put back under it, even when its
// folder is reached by another path; a temporary name or a result that is
// not a plain file of the run's is refused, not written over; a put-back
// that finds a result's earlier copy gone says so and keeps the record.
TEST(RunRecordTest, ARunLeavesWhatIsNotItsOwnAndAPutBackTellsTheTruth)
{
    const QString base = MakeTempDir(QStringLiteral("run_record_own"));
    const QString folder = base + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::link(folder, base + QStringLiteral("/alias")));
    Write(folder + QStringLiteral("/1B0001.DAT"), "earlier DAT");
    {
        TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
        run.Temporary(folder + QStringLiteral("/1B0001.DAT.part"));
        Write(folder + QStringLiteral("/1B0001.DAT.part"), "new DAT");
        run.Replace(folder + QStringLiteral("/1B0001.DAT.part"), folder + QStringLiteral("/1B0001.DAT"));
        const auto during = Content(folder);
        EXPECT_TRUE(PutBackCutRuns(base + QStringLiteral("/alias")).isEmpty());
        EXPECT_EQ(Content(folder), during);
        run.Stand();
    }
    EXPECT_EQ(Content(folder).at(QStringLiteral("1B0001.DAT")), QByteArray("new DAT"));

    // A file of the user's at a temporary's name, a pipe at a result's.
    Write(folder + QStringLiteral("/1B0001.DAB.part"), "the user's download");
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/1B0001.CIT")).constData(), 0600), 0);
    {
        TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
        EXPECT_THROW(run.Temporary(folder + QStringLiteral("/1B0001.DAB.part")), EFileError);
        EXPECT_THROW(run.Keep(folder + QStringLiteral("/1B0001.CIT")), EFileError);
    }
    EXPECT_EQ(Content(folder).at(QStringLiteral("1B0001.DAB.part")), QByteArray("the user's download"));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/1B0001.CIT")));

    // Cut with the new .DAT in place (steps: temporary, replace, set aside,
    // stand); the earlier copy then lost.
    ASSERT_TRUE(RunCutAt(4, [&] {
        TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
        run.Temporary(folder + QStringLiteral("/1B0001.DAT.part"));
        Write(folder + QStringLiteral("/1B0001.DAT.part"), "newer DAT");
        run.Replace(folder + QStringLiteral("/1B0001.DAT.part"), folder + QStringLiteral("/1B0001.DAT"));
        run.Stand();
    }));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/1B0001.DAT.kept")));
    // No try can bring it back: the run's own file goes with the record, and
    // the put-back says what could not come back.
    TPutBackAccount account;
    EXPECT_TRUE(PutBackCutRunsOf(folder + QStringLiteral("/1B0001.DAT"), &account).isEmpty());
    EXPECT_FALSE(account.Whole);
    const QStringList& told = account.Told;
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].contains(QStringLiteral("%1/1B0001.DAT (its earlier copy %1/1B0001.DAT.kept is gone").arg(folder)))
        << told[0].toStdString();
    EXPECT_FALSE(told[0].contains(QStringLiteral("were put back")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/1B0001.run")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/1B0001.DAT")));
    const QByteArray log = QFile::exists(EventLog::LogFileName()) ? ReadAll(EventLog::LogFileName()) : QByteArray();
    EXPECT_FALSE(log.contains(QStringLiteral("The earlier results of %1/1B0001 were put back").arg(folder).toUtf8()));
}

// The files of ADir but the lock a killed run leaves beside its record
// (whoever looks at the record next takes and removes it).
std::map<QString, QByteArray> Unlocked(const QString& ADir)
{
    std::map<QString, QByteArray> files = Content(ADir);
    std::erase_if(files, [](const auto& AFile) { return AFile.first.endsWith(QLatin1String(".run.lock")); });
    return files;
}

// The record a cut run left in AFolder, as read, changed by AChange and
// written back as the program writes records (sealed with its sum) or, with
// ASeal false, as a hand would leave it.
void EditRecord(const QString& ARecord, const std::function<void(QJsonObject&)>& AChange, bool ASeal = true)
{
    QJsonObject record = QJsonDocument::fromJson(ReadAll(ARecord)).object();
    ASSERT_FALSE(record.isEmpty());
    AChange(record);
    QFile::remove(ARecord);
    Write(ARecord, ASeal ? RunRecordText(record) : QJsonDocument(record).toJson());
}

// A run of the measurement 1B0001 in AFolder over an earlier .DAT and .DAB,
// cut once both new files are in place (steps: temporary, replace, set
// aside, for each file; then stand). AStanding: the step it stands at (the
// fifth where there is no earlier file to set aside).
bool CutWithBothInPlace(const QString& AFolder, int AStanding = 7)
{
    return RunCutAt(AStanding, [AFolder] {
        TResultRun run(AFolder + QStringLiteral("/1B0001.DAT"));
        for (const char* name : {"1B0001.DAT", "1B0001.DAB"}) {
            const QString target = AFolder + QLatin1Char('/') + QLatin1String(name);
            run.Temporary(target + QStringLiteral(".part"));
            Write(target + QStringLiteral(".part"), QByteArray("cut run's ") + name);
            run.Replace(target + QStringLiteral(".part"), target);
        }
        run.Stand();
    });
}

void EarlierSet(const QString& AFolder)
{
    Write(AFolder + QStringLiteral("/1B0001.MID"), "image");
    Write(AFolder + QStringLiteral("/1B0001.DAT"), "earlier DAT");
    Write(AFolder + QStringLiteral("/1B0001.DAB"), "earlier DAB");
    Write(AFolder + QStringLiteral("/1B0001.OOR"), "earlier OOR");
}

// A record is taken as it was written or not at all: one whose text no
// longer matches its sum, or that says a result had no earlier file while
// the copy set aside in the run lies beside it, is damaged, and nothing it
// names is touched. A record that was the program's but whose computer has
// another name now is put back on a local disk (its lock is free); where
// the folder gives no lock, it stays until the user says that run ended.
// So do a record and a claim of another process name space of this
// computer (a container's): its number names no process here, whether or
// not one of that number runs; one of this name space, or of an earlier
// version that names none, is judged by its process as before.
TEST(RunRecordTest, ARecordIsReadWholeAndALocalOneIsPutBackWhateverTheComputersName)
{
    const QString folder = MakeTempDir(QStringLiteral("run_record_whole"));
    const QString record = folder + QStringLiteral("/1B0001.run");
    const struct {
        const char* Name;
        std::function<void(QJsonObject&)> Change;
        bool Seal;
        const char* Told;
    } damages[] = {
        {"a lost earlier, unsealed",
         [](QJsonObject& r) {
             QJsonArray e = r[QStringLiteral("entries")].toArray();
             QJsonObject first = e[1].toObject();
             first.remove(QStringLiteral("earlier"));
             e[1] = first;
             r[QStringLiteral("entries")] = e;
         },
         false, "check sum"},
        {"a lost earlier, sealed",
         [](QJsonObject& r) {
             QJsonArray e = r[QStringLiteral("entries")].toArray();
             for (int i = 0; i < e.size(); ++i) {
                 QJsonObject o = e[i].toObject();
                 if (o[QStringLiteral("path")] == QStringLiteral("1B0001.DAT"))
                     o.remove(QStringLiteral("earlier"));
                 e[i] = o;
             }
             r[QStringLiteral("entries")] = e;
         },
         true, "set-aside copy \"1B0001.DAT.kept\" lies beside it"},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.Name);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder));
        EarlierSet(folder);
        ASSERT_TRUE(CutWithBothInPlace(folder));
        ASSERT_NO_FATAL_FAILURE(EditRecord(record, d.Change, d.Seal));
        const auto before = Unlocked(folder);
        const QString notice = PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID"));
        EXPECT_TRUE(notice.contains(QStringLiteral("is damaged")) && notice.contains(QLatin1String(d.Told)))
            << notice.toStdString();
        EXPECT_TRUE(Unlocked(folder) == before);
    }

    // Cut while the computer had another name: on a local disk the free lock
    // says the run ended.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder));
    EarlierSet(folder);
    const auto earlier = Content(folder);
    ASSERT_TRUE(CutWithBothInPlace(folder));
    const auto renamed = [](QJsonObject& r) {
        r[QStringLiteral("host")] = QStringLiteral("laptop-old");
        r[QStringLiteral("machine")] = QStringLiteral("0123456789abcdef0123456789abcdef");
    };
    ASSERT_NO_FATAL_FAILURE(EditRecord(record, renamed));
    const auto cut = Unlocked(folder);
    {
        TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
        run.Temporary(folder + QStringLiteral("/1B0001.OOR.part"));
        EXPECT_EQ(Content(folder).count(QStringLiteral("1B0001.DAT.kept")), 0u);
        auto during = Content(folder);
        for (const char* name : {"1B0001.run", "1B0001.run.lock"})
            during.erase(QLatin1String(name));
        EXPECT_EQ(during, earlier);
    }
    EXPECT_EQ(Content(folder), earlier);

    // The same record where the folder gives no lock, and the claim such a
    // run makes before anything is written: one of another computer or
    // name space stays, named as such, until the user says that run has
    // ended; one of a live process of this name space stays as a live run's.
    RunLockAbsentHook() = [](const QString&) { return true; };
    const QString measurement = folder + QStringLiteral("/1B0001.MID");
    const QJsonObject written = QJsonDocument::fromJson(cut.at(QStringLiteral("1B0001.run"))).object();
    const QJsonValue none(QJsonValue::Undefined);
    const QString otherSpace = QStringLiteral("1");  // a number the system gives no name space
    const QString inOtherSpace =
        QStringLiteral("in another process name space of this computer (a container or sandbox) has not ended");
    const QString otherSpaceAsked =
        QStringLiteral("this computer in another process name space (a container or sandbox)");
    const QString live =
        QStringLiteral("Another program on this computer (process %1) is still writing").arg(::getppid());
    enum TJudged { Elsewhere, Live, Ended };
    const struct {
        const char* Name;
        bool OtherComputer;
        QJsonValue Space;
        bool Running;  // a process of its number runs here
        TJudged Judged;
        QString Told;
        QString Asked;  // AnotherComputersRun
    } writers[] = {
        {"another computer", true, written[QStringLiteral("space")], false, Elsewhere,
         QStringLiteral("Finish it on laptop-old"), QStringLiteral("laptop-old")},
        {"another name space, its number running here", false, otherSpace, true, Elsewhere, inOtherSpace,
         otherSpaceAsked},
        {"another name space, its number free here", false, otherSpace, false, Elsewhere, inOtherSpace,
         otherSpaceAsked},
        {"this name space, its number running here", false, ProcessSpace(), true, Live, live, QString()},
        {"no name space, its number running here", false, none, true, Live, live, QString()},
        {"no name space, its number free here", false, none, false, Ended, QString(), QString()},
    };
    for (const bool claim : {false, true}) {
        for (const auto& w : writers) {
            SCOPED_TRACE(std::string(w.Name) + (claim ? ", a claim" : ", a record"));
            QJsonObject fields = written;
            if (w.OtherComputer) {
                renamed(fields);
            } else {
                fields[QStringLiteral("host")] = QSysInfo::machineHostName();
                fields[QStringLiteral("machine")] = QString::fromLatin1(QSysInfo::machineUniqueId());
            }
            if (w.Running) {
                fields[QStringLiteral("pid")] = static_cast<qint64>(::getppid());
                fields[QStringLiteral("start")] = ProcessStart(::getppid());
            }
            fields.remove(QStringLiteral("space"));
            if (!w.Space.isUndefined())
                fields[QStringLiteral("space")] = w.Space;
            // A claim is made before the run writes anything.
            auto at = claim ? earlier : cut;
            if (claim) {
                QJsonObject made{{QStringLiteral("claim"), QStringLiteral("orbanel result run claim")}};
                for (const char* key : {"host", "machine", "pid", "space", "start"})
                    if (fields.contains(QLatin1String(key)))
                        made[QLatin1String(key)] = fields[QLatin1String(key)];
                at[QStringLiteral("1B0001.run")] = QJsonDocument(made).toJson(QJsonDocument::Compact) + '\n';
            } else {
                at[QStringLiteral("1B0001.run")] = RunRecordText(fields);
            }
            ASSERT_TRUE(QDir(folder).removeRecursively());
            ASSERT_TRUE(QDir().mkpath(folder));
            for (const auto& [name, bytes] : at)
                Write(folder + QLatin1Char('/') + name, bytes);

            const QString told = PutBackCutRunsOf(measurement);
            if (w.Judged == Ended) {
                EXPECT_TRUE(told.isEmpty()) << told.toStdString();
                EXPECT_TRUE(Content(folder) == earlier);
                continue;
            }
            EXPECT_TRUE(told.contains(w.Told) && told.contains(record)) << told.toStdString();
            EXPECT_EQ(AnotherComputersRun(measurement).toStdString(), w.Asked.toStdString());
            EXPECT_TRUE(Unlocked(folder) == at);
            // The user's word ends another's run, never a live one here.
            TPutBackAccount account;
            const QString after = PutBackRunOfAnotherComputer(measurement, &account);
            EXPECT_EQ(after.isEmpty(), w.Judged == Elsewhere) << after.toStdString();
            EXPECT_EQ(account.Told.size(), w.Judged == Elsewhere && !claim ? 1 : 0);
            EXPECT_TRUE(account.Whole);
            if (w.Judged == Elsewhere)
                EXPECT_TRUE(Content(folder) == earlier);
            else
                EXPECT_TRUE(Unlocked(folder) == at);
        }
    }
    RunLockAbsentHook() = nullptr;
}

// A run in a process name space of its own (a container's, sharing this
// computer's name and machine id) is its first process there, number 1: a
// number that always runs here. Cut short where the folder gives no lock,
// its record is neither taken for a live run of that number here nor put
// back by it: it stays as another name space's until the user says that
// run has ended.
TEST(RunRecordTest, ARunCutInAProcessNameSpaceOfItsOwnIsNotJudgedByItsNumber)
{
    const QString folder = MakeTempDir(QStringLiteral("run_record_pid_space"));
    EarlierSet(folder);
    const auto earlier = Content(folder);
    RunLockAbsentHook() = [](const QString&) { return true; };
    // Its next child is the first process of a new name space.
    const QString said = InChildAsIs([&] {
        if (::unshare(CLONE_NEWPID) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0)
            return QStringLiteral("refused: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return CutWithBothInPlace(folder) ? QStringLiteral("cut") : QStringLiteral("not cut");
    });
    if (said.startsWith(QLatin1String("refused")))
        GTEST_SKIP() << "no process name space of its own: " << said.toStdString();
    ASSERT_EQ(said.toStdString(), "cut");
    const QJsonObject record = QJsonDocument::fromJson(ReadAll(folder + QStringLiteral("/1B0001.run"))).object();
    EXPECT_EQ(record[QStringLiteral("pid")].toInteger(), 1);
    EXPECT_NE(record[QStringLiteral("space")].toString(), ProcessSpace());

    const auto cut = Unlocked(folder);
    const QString measurement = folder + QStringLiteral("/1B0001.MID");
    const QString told = PutBackCutRunsOf(measurement);
    EXPECT_TRUE(told.contains(QStringLiteral("in another process name space of this computer (a container or "
                                             "sandbox) has not ended")))
        << told.toStdString();
    EXPECT_EQ(AnotherComputersRun(measurement),
              QStringLiteral("this computer in another process name space (a container or sandbox)"));
    EXPECT_TRUE(Unlocked(folder) == cut);
    EXPECT_TRUE(PutBackRunOfAnotherComputer(measurement).isEmpty());
    EXPECT_TRUE(Content(folder) == earlier);
    RunLockAbsentHook() = nullptr;
}

// Two programs in step: a child forked by the test says where it is
// (Reached) and waits for the word to go on (Go).
class THandshake {
public:
    THandshake()
    {
        if (::pipe(FReached) != 0 || ::pipe(FGo) != 0)
            ADD_FAILURE() << "no pipe";
    }
    ~THandshake()
    {
        for (int fd : {FReached[0], FReached[1], FGo[0], FGo[1]})
            if (fd >= 0)
                ::close(fd);
    }
    THandshake(const THandshake&) = delete;
    THandshake& operator=(const THandshake&) = delete;
    // The child: says AWhat, then (AWait) waits for the word.
    void Reached(char AWhat, bool AWait = true)
    {
        (void)!::write(FReached[1], &AWhat, 1);
        if (AWait)
            (void)!::read(FGo[0], &AWhat, 1);
    }
    // The test: what the child said (0 when it said nothing within 30 s).
    char Said()
    {
        char c = 0;
        pollfd wait{FReached[0], POLLIN, 0};
        if (::poll(&wait, 1, 30000) != 1 || ::read(FReached[0], &c, 1) != 1)
            return 0;
        return c;
    }
    void Go()
    {
        const char c = 'g';
        EXPECT_EQ(::write(FGo[1], &c, 1), 1);
    }

private:
    int FReached[2] = {-1, -1};
    int FGo[2] = {-1, -1};
};

// A put-back and a run never act on one record together: a put-back that
// read a record holds its lock until the record is gone, so a run of that
// measurement begun meanwhile (here in this process, the put-back in
// another) is refused before it writes; and a run that lives holds the
// lock, so a put-back elsewhere leaves its record and files alone. Either
// way the folder ends with one whole set.
TEST(RunRecordTest, APutBackAndARunOfOneMeasurementNeverActTogether)
{
    const QString folder = MakeTempDir(QStringLiteral("run_record_two"));
    EarlierSet(folder);
    const auto earlier = Content(folder);
    ASSERT_TRUE(CutWithBothInPlace(folder));

    THandshake step;
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        // The other program: its put-back stops once it read the record.
        ResultRunStepHook() = [&](const char* AStep, const QString&) {
            if (std::strcmp(AStep, "put back") == 0)
                step.Reached('r');
        };
        PutBackCutRuns(folder);
        ::_exit(0);
    }
    ASSERT_EQ(step.Said(), 'r');
    // A run begun now is refused, and this program's own put-back waits too.
    try {
        TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
        run.Keep(folder + QStringLiteral("/1B0001.OOR"));
        ADD_FAILURE() << "a run began while the record was being put back";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("still writing"))) << e.Message().toStdString();
    }
    EXPECT_TRUE(PutBackCutRuns(folder).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/1B0001.DAT.kept")));
    step.Go();
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(Content(folder), earlier);

    // The other way round: a live run keeps its record from a put-back.
    {
        TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
        run.Temporary(folder + QStringLiteral("/1B0001.DAT.part"));
        Write(folder + QStringLiteral("/1B0001.DAT.part"), "live DAT");
        run.Replace(folder + QStringLiteral("/1B0001.DAT.part"), folder + QStringLiteral("/1B0001.DAT"));
        const auto during = Content(folder);
        const pid_t putBack = ::fork();
        ASSERT_GE(putBack, 0);
        if (putBack == 0) {
            PutBackCutRuns(folder);
            ::_exit(0);
        }
        ASSERT_EQ(::waitpid(putBack, &status, 0), putBack);
        EXPECT_EQ(Content(folder), during);
        run.Stand();
    }
    auto stood = earlier;
    stood[QStringLiteral("1B0001.DAT")] = "live DAT";
    EXPECT_EQ(Content(folder), stood);
}

// What a killed writer of a record leaves ("<record>.<process>", cut
// short) goes once the lock shows its run ended: the next put-back removes
// it with the cut run's record, and a run of this process, whose record is
// written through that very name, is not refused by one. A file of that
// form that does not begin as a record (an empty one proves nothing), or
// one of another measurement's name, is not the put-back's and stays.
TEST(RunRecordTest, ARecordsLeftoverTemporaryIsRemovedAndBlocksNoRun)
{
    const QString folder = MakeTempDir(QStringLiteral("run_record_partial"));
    EarlierSet(folder);
    const auto earlier = Content(folder);
    ASSERT_TRUE(CutWithBothInPlace(folder));
    const QString record = folder + QStringLiteral("/1B0001.run");
    const QByteArray text = ReadAll(record);
    ASSERT_GT(text.size(), 40);
    const struct {
        const char* Name;
        QByteArray Bytes;
    } leftovers[] = {{"cut short", text.left(40)}, {"cut inside its text", text.chopped(20)}};
    qint64 number = 900001;
    for (const auto& l : leftovers)
        Write(QStringLiteral("%1.%2").arg(record).arg(number++), l.Bytes);
    // Not a record's beginning, or not of this measurement: somebody
    // else's, left alone.
    Write(record + QStringLiteral(".900008"), QByteArray());
    Write(record + QStringLiteral(".900009"), "notes");
    Write(folder + QStringLiteral("/notes.run.900010"), text.left(40));
    Write(folder + QStringLiteral("/notes.run.lock"), QByteArray());
    EXPECT_TRUE(PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID")).isEmpty());
    auto expected = earlier;
    expected[QStringLiteral("1B0001.run.900008")] = QByteArray();
    expected[QStringLiteral("1B0001.run.900009")] = "notes";
    expected[QStringLiteral("notes.run.900010")] = text.left(40);
    expected[QStringLiteral("notes.run.lock")] = QByteArray();
    EXPECT_EQ(Content(folder), expected);
    EXPECT_TRUE(PutBackCutRuns(folder).isEmpty());
    EXPECT_EQ(Content(folder), expected);

    // This process's own name (its number and name space), as a killed
    // program of the same number would leave it, and the name an earlier
    // version of that number wrote through.
    for (const QString& writer : {RecordWriterTag(::getpid(), ProcessSpace()), QString::number(::getpid())})
        Write(QStringLiteral("%1.%2").arg(record, writer), text.left(25));
    {
        TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
        run.Temporary(folder + QStringLiteral("/1B0001.DAT.part"));
        Write(folder + QStringLiteral("/1B0001.DAT.part"), "new DAT");
        run.Replace(folder + QStringLiteral("/1B0001.DAT.part"), folder + QStringLiteral("/1B0001.DAT"));
        run.Stand();
    }
    expected[QStringLiteral("1B0001.DAT")] = "new DAT";
    EXPECT_EQ(Content(folder), expected);
}

// Two accounts share a folder (run as root: the other account is
// "nobody"). The lock a run takes holds whoever made its file: one an
// earlier version left, which the other account may only read, is locked
// through a reading open, so a put-back of the first account leaves the
// live run of the second alone; one it cannot open at all refuses its run
// before it writes, naming the lock. A lock file a run makes is writable by
// every account that may write the folder.
TEST(RunRecordTest, ARunOfAnotherAccountHoldsItsLockOrDoesNotBegin)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to change its user";
    const uid_t nobody = 65534;
    // The other account reaches the folders of this test run.
    ASSERT_EQ(::chmod(qgetenv("ORBANEL_TEST_TMP").constData(), 0711), 0);
    const struct {
        const char* Name;
        mode_t LockMode;
        bool Runs;
    } cases[] = {{"a lock file it may only read", 0644, true}, {"a lock file it may not open", 0600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = MakeTempDir(QStringLiteral("run_record_accounts"));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        EarlierSet(folder);
        const QString lock = folder + QStringLiteral("/1B0001.run.lock");
        Write(lock, "orbanel result run lock\n");
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), c.LockMode), 0);
        const auto earlier = Content(folder);

        THandshake step;
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            // The other account's program: a run that lives until told.
            char said = 'f';
            if (::setgid(nobody) == 0 && ::setuid(nobody) == 0) {
                try {
                    TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
                    run.Temporary(folder + QStringLiteral("/1B0001.DAT.part"));
                    QFile part(folder + QStringLiteral("/1B0001.DAT.part"));
                    if (part.open(QIODevice::WriteOnly) && part.write("other account's DAT") > 0) {
                        part.close();
                        run.Replace(folder + QStringLiteral("/1B0001.DAT.part"), folder + QStringLiteral("/1B0001.DAT"));
                        step.Reached('r');
                        run.Stand();
                        ::_exit(0);
                    }
                } catch (const EFileError& e) {
                    said = e.Message().contains(lock + QStringLiteral(" cannot be opened: ") +
                                                QString::fromLocal8Bit(std::strerror(EACCES))) &&
                                   e.Message().contains(QStringLiteral("Nothing was written"))
                               ? 'n'
                               : 'e';
                }
            }
            step.Reached(said, false);
            ::_exit(1);
        }
        const char said = step.Said();
        int status = 0;
        if (!c.Runs) {
            EXPECT_EQ(said, 'n');
            ASSERT_EQ(::waitpid(other, &status, 0), other);
            EXPECT_EQ(Content(folder), earlier);
        } else {
            ASSERT_EQ(said, 'r');
            // This account's put-back and run meet the other's lock.
            const auto during = Content(folder);
            EXPECT_TRUE(PutBackCutRuns(folder).isEmpty());
            EXPECT_EQ(Content(folder), during);
            try {
                TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
                run.Keep(folder + QStringLiteral("/1B0001.OOR"));
                ADD_FAILURE() << "a run began beside the other account's";
            } catch (const EFileError& e) {
                EXPECT_TRUE(e.Message().contains(QStringLiteral("(process %1) is still writing").arg(other)))
                    << e.Message().toStdString();
            }
            EXPECT_EQ(Content(folder), during);
            step.Go();
            ASSERT_EQ(::waitpid(other, &status, 0), other);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // The run's lock went with it.
            auto stood = earlier;
            stood[QStringLiteral("1B0001.DAT")] = "other account's DAT";
            stood.erase(QStringLiteral("1B0001.run.lock"));
            EXPECT_EQ(Content(folder), stood);
        }
    }

    // Made by a run: every account that may write the folder may lock it.
    const QString shared = MakeTempDir(QStringLiteral("run_record_accounts"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    TResultRun run(shared + QStringLiteral("/1B0001.DAT"));
    run.Keep(shared + QStringLiteral("/1B0001.DAT"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(shared + QStringLiteral("/1B0001.run.lock")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
    run.Stand();
}

}  // namespace

namespace {

QString RunRefusal(const QString& AFolder)
{
    try {
        TResultRun run(AFolder + QStringLiteral("/1B0001.DAT"));
        run.Keep(AFolder + QStringLiteral("/1B0001.OOR"));
    } catch (const EFileError& e) {
        return e.Message();
    }
    return QStringLiteral("the run began");
}

bool SetFileUnremovable(const QString& APath, bool AOn)
{
    if (::geteuid() != 0)
        return false;
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = AOn ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

}  // namespace

// A local folder whose file system gives no lock (flock and record locks
// fail with ENOLCK) takes a run's results as a share does: without the
// lock, the record's computer and process standing for it. The record,
// made new, keeps a second run out as the lock would: begun at the same
// moment, past its own check before the first made its record, it is
// refused as beside a held lock and changes nothing. An empty lock file a
// run killed as it made it left goes with the next run. Where the file
// system gives no link either (nor a rename that replaces nothing, nor a
// file without a name), a run claims the record's name first: beside a
// live claim a run is refused as beside a held lock, and a run killed
// between its claim and its record keeps no later run out; the earlier
// results stay untouched meanwhile.
TEST(RunRecordTest, AFolderWithoutLocksTakesARunsResults)
{
    const struct {
        const char* Name;
        bool EmptyLock;  // left by a run killed as it made its lock
        bool Second;     // a second run of the measurement at the same time
        bool Cut;        // no links: a run killed between its claim and its record
    } cases[] = {
        {"a run alone", false, false, false},
        {"a run beside an empty lock file", true, false, false},
        {"two runs at once", false, true, false},
        {"a run cut between its claim and its record", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = MakeTempDir(QStringLiteral("run_record_nolocks"));
        EarlierSet(folder);
        const auto earlier = Content(folder);
        auto expected = earlier;
        expected[QStringLiteral("1B0001.DAT")] = "first DAT";
        if (c.EmptyLock)
            Write(folder + QStringLiteral("/1B0001.run.lock"), QByteArray());
        const auto run = [&](const QByteArray& ADat) {
            try {
                TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
                run.Temporary(folder + QStringLiteral("/1B0001.DAT.part"));
                Write(folder + QStringLiteral("/1B0001.DAT.part"), ADat);
                run.Replace(folder + QStringLiteral("/1B0001.DAT.part"), folder + QStringLiteral("/1B0001.DAT"));
                run.Stand();
            } catch (const EFileError& e) {
                return e.Message();
            }
            return QStringLiteral("stood");
        };
        // The second run (in the child) lets the first begin once it is past
        // its check and about to make its record, and goes on once the
        // first made its record. Said: the first run's process and end, and
        // what the second said.
        QString unfiltered;
        const QString said = InChildWithoutLocks(
            [&] {
                if (c.Cut) {
                    // Cut once its claim names it; let go only once the
                    // run beside its live claim was refused.
                    UnnamedFilesAbsentHook() = [](const QString&) { return true; };
                    THandshake step;
                    const pid_t cut = ::fork();
                    if (cut == 0) {
                        ResultRunStepHook() = [&](const char* AStep, const QString&) {
                            if (std::strcmp(AStep, "claimed") == 0) {
                                step.Reached('c');
                                ::_exit(9);
                            }
                        };
                        run("cut DAT");
                        step.Reached('n', false);
                        ::_exit(1);
                    }
                    if (cut < 0 || step.Said() != 'c')
                        return QStringLiteral("the cut run made no claim");
                    const auto claimed = Content(folder);
                    const QString refused = run("refused DAT");
                    const bool unchanged = Content(folder) == claimed;
                    step.Go();
                    int status = 0;
                    const bool killed =
                        ::waitpid(cut, &status, 0) == cut && WIFEXITED(status) && WEXITSTATUS(status) == 9;
                    // Beside the earlier files: the claim and the record
                    // that was to take its place (named by the claim's
                    // process and name space), no more.
                    auto rest = Content(folder);
                    const QJsonObject claim =
                        QJsonDocument::fromJson(rest[QStringLiteral("1B0001.run")]).object();
                    const QString temporary = QStringLiteral("1B0001.run.") +
                                              RecordWriterTag(cut, claim[QStringLiteral("space")].toString());
                    const bool untouched = rest.erase(QStringLiteral("1B0001.run")) == 1 &&
                                           rest.erase(temporary) == 1 && rest == earlier;
                    const QString next = run("first DAT");
                    return QStringLiteral("%1 %2 %3 %4\n%5\n%6")
                        .arg(cut)
                        .arg(int(killed))
                        .arg(int(unchanged))
                        .arg(int(untouched))
                        .arg(refused, next);
                }
                if (!c.Second)
                    return run("first DAT");
                THandshake step;
                const pid_t first = ::fork();
                if (first == 0) {
                    step.Reached('s');
                    ResultRunStepHook() = [&](const char* AStep, const QString&) {
                        if (std::strcmp(AStep, "temporary") == 0)
                            step.Reached('r');
                    };
                    ::_exit(run("first DAT") == QLatin1String("stood") ? 0 : 1);
                }
                if (first < 0 || step.Said() != 's')
                    return QStringLiteral("the first run did not begin");
                // Asked as each record is about to be made: at the first,
                // this run is past its check.
                bool begun = false;
                bool recorded = false;
                UnnamedFilesAbsentHook() = [&](const QString&) {
                    if (!begun) {
                        begun = true;
                        step.Go();
                        recorded = step.Said() == 'r';
                    }
                    return false;
                };
                const QString second = run("second DAT");
                UnnamedFilesAbsentHook() = nullptr;
                step.Go();
                int status = 0;
                const bool stood = ::waitpid(first, &status, 0) == first && WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!recorded)
                    return QStringLiteral("the first run made no record");
                return QStringLiteral("%1 %2\n%3")
                    .arg(first)
                    .arg(stood ? QStringLiteral("stood") : QStringLiteral("failed"), second);
            },
            &unfiltered, c.Cut);
        if (!unfiltered.isEmpty())
            GTEST_SKIP() << unfiltered.toStdString();
        if (c.Cut) {
            // Cut, refused beside, unchanged by that, the earlier untouched.
            const QStringList cut = said.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
            EXPECT_EQ(cut.mid(1).join(QLatin1Char(' ')).toStdString(), "1 1 1") << said.toStdString();
            const QString refused = said.section(QLatin1Char('\n'), 1, 1);
            EXPECT_TRUE(refused.startsWith(QStringLiteral("Another program on this computer (process %1) is still "
                                                          "writing the results of %2/1B0001 (")
                                               .arg(cut.value(0), folder)) &&
                        refused.endsWith(QStringLiteral("Nothing was written.")))
                << said.toStdString();
            EXPECT_EQ(said.section(QLatin1Char('\n'), 2).toStdString(), "stood");
        } else if (c.Second) {
            const QStringList first = said.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char(' '));
            const QString second = said.section(QLatin1Char('\n'), 1);
            EXPECT_EQ(first.value(1), QStringLiteral("stood")) << said.toStdString();
            EXPECT_TRUE(second.startsWith(QStringLiteral("Another program on this computer (process %1) is still "
                                                         "writing the results of %2/1B0001 (")
                                              .arg(first.value(0), folder)) &&
                        second.endsWith(QStringLiteral("Nothing was written.")))
                << said.toStdString();
        } else {
            EXPECT_EQ(said.toStdString(), "stood");
        }
        EXPECT_EQ(Content(folder), expected);
    }
}

// What keeps a run or a put-back from its work is told with the file and
// the system's reason, and as what it is: a record lock of another program
// on the run's lock (as a file server's client takes it) is that program's,
// not this one's; a folder this account may not write is said to be that,
// with no lock file to read; a record is readable wherever its lock may be
// taken, whatever the umask, and one that is not is told as unreadable; a
// record the put-back cannot remove once all came back is named with why.
TEST(RunRecordTest, WhatKeepsARunOrAPutBackFromItsWorkIsNamedWithItsReason)
{
    if (::geteuid() == 0)
        ASSERT_EQ(::chmod(qgetenv("ORBANEL_TEST_TMP").constData(), 0711), 0);

    // Another program's lock only (a record lock, as a file server's client
    // takes it, or a plain flock), with no record: the lock is named, not a
    // record that is not there.
    for (const bool record : {true, false}) {
        SCOPED_TRACE(record ? "a record lock" : "a flock");
        const QString folder = MakeTempDir(QStringLiteral("run_record_told"));
        EarlierSet(folder);
        const QString lock = folder + QStringLiteral("/1B0001.run.lock");
        Write(lock, "orbanel result run lock\n");
        THandshake step;
        const pid_t other = ::fork();
        ASSERT_GE(other, 0);
        if (other == 0) {
            const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
            struct flock range {};
            range.l_type = F_WRLCK;
            range.l_whence = SEEK_SET;
            const bool locked = fd >= 0 && (record ? ::fcntl(fd, F_SETLK, &range) : ::flock(fd, LOCK_EX | LOCK_NB)) == 0;
            step.Reached(locked ? 'l' : 'f');
            ::_exit(0);
        }
        ASSERT_EQ(step.Said(), 'l');
        const auto before = Content(folder);
        const QString refusal = RunRefusal(folder);
        EXPECT_TRUE(refusal.contains(QStringLiteral("Another program on this computer (process %1)").arg(other)))
            << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("(it holds the lock %1)").arg(lock))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("its record"))) << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("A conversion of this program"))) << refusal.toStdString();
        EXPECT_EQ(Content(folder), before);
        step.Go();
        int status = 0;
        ASSERT_EQ(::waitpid(other, &status, 0), other);
    }

    // A folder this account may not write, without a lock file.
    {
        const QString folder = MakeTempDir(QStringLiteral("run_record_told"));
        EarlierSet(folder);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        const QString refusal = InChild([&] { return RunRefusal(folder); });
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        EXPECT_TRUE(refusal.contains(QStringLiteral("Check that you may write the folder %1;").arg(folder)))
            << refusal.toStdString();
        EXPECT_FALSE(refusal.contains(QStringLiteral("read that file"))) << refusal.toStdString();
    }

    // Written under a umask that keeps everything from the others.
    const QString folder = MakeTempDir(QStringLiteral("run_record_told"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    EarlierSet(folder);
    const mode_t mask = ::umask(077);
    const bool cut = CutWithBothInPlace(folder);
    ::umask(mask);
    ASSERT_TRUE(cut);
    const QString record = folder + QStringLiteral("/1B0001.run");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(record).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rest needs another account and a file that cannot be removed";
    ASSERT_EQ(::chmod(QFile::encodeName(record).constData(), 0600), 0);
    const auto cutState = Content(folder);
    const QString unreadable = InChild([&] { return PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID")); });
    EXPECT_TRUE(unreadable.contains(QStringLiteral("%1 cannot be read by this account").arg(record)) &&
                unreadable.contains(QStringLiteral("Check that this account may read it")))
        << unreadable.toStdString();
    EXPECT_FALSE(unreadable.contains(QStringLiteral("damaged"))) << unreadable.toStdString();
    EXPECT_EQ(Content(folder).at(QStringLiteral("1B0001.DAT")), cutState.at(QStringLiteral("1B0001.DAT")));

    // A put-back ended before it removes the record: all came back, and the
    // record, now unremovable, stays, named with the system's reason.
    const pid_t putBack = ::fork();
    ASSERT_GE(putBack, 0);
    if (putBack == 0) {
        ResultRunStepHook() = [](const char* AStep, const QString&) {
            if (std::strcmp(AStep, "retire") == 0)
                ::_exit(9);
        };
        PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID"));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(putBack, &status, 0), putBack);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
    ASSERT_TRUE(SetFileUnremovable(record, true));
    TPutBackAccount account;
    const QString stays = PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID"), &account);
    ASSERT_TRUE(SetFileUnremovable(record, false));
    EXPECT_TRUE(stays.contains(QStringLiteral("The record %1 of a run of %2/1B0001 that did not end cannot be "
                                              "removed: %3")
                                   .arg(record, folder, QString::fromLocal8Bit(std::strerror(EPERM)))))
        << stays.toStdString();
    EXPECT_EQ(account.Told.join(QString()).contains(QStringLiteral("were put back")), true);
    EXPECT_TRUE(PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID")).isEmpty());
    std::map<QString, QByteArray> earlier = {{QStringLiteral("1B0001.MID"), "image"},
                                             {QStringLiteral("1B0001.DAT"), "earlier DAT"},
                                             {QStringLiteral("1B0001.DAB"), "earlier DAB"},
                                             {QStringLiteral("1B0001.OOR"), "earlier OOR"}};
    EXPECT_EQ(Content(folder), earlier);
}

// Where files cannot be made without a name (FAT, network shares), a
// writer of a record cut as it made its temporary ("<record>.<writer>",
// the record's own process and its name space) leaves an empty file or the
// beginning of a record there. Whoever writes through that name next, a
// put-back writing which earlier files come back or a run of a process of
// that number writing its record, takes it for the program's own leftover,
// under the lock, on a local disk as on a share whose lock proves nothing;
// the same beside a record of the previous version (named by its number
// alone), and a put-back with nothing to bring back leaves none of it. A
// stranger's text at that name stays and is named. The temporary of a
// writer of another process name space with this process's number is
// another name, in nobody's way: it is left to that writer.
TEST(RunRecordTest, TheProgramsOwnLeftoverAtARecordsTemporaryBlocksNothing)
{
    UnnamedFilesAbsentHook() = [](const QString&) { return true; };
    enum TWriter { PutBack, Run };
    const struct {
        const char* Name;
        QByteArray Left;  // "begun": the beginning of the record
        TWriter Writer;
        bool Previous;
        bool NothingAside;  // the run made new results only
        bool Stays;
        bool OtherSpace = false;  // the writer's number is this process's, its name space another
    } cases[] = {
        {"a put-back cut as it made its temporary", "", PutBack, false, false, false},
        {"a put-back cut inside its text", "begun", PutBack, false, false, false},
        {"the previous version's writer cut as it made its temporary", "", PutBack, true, false, false},
        {"a run with nothing set aside cut as it made its temporary", "", PutBack, false, true, false},
        {"a run of a process of this number cut as it made its temporary", "", Run, false, false, false},
        {"a run of a process of this number cut inside its text", "begun", Run, false, false, false},
        {"a stranger's text", "the user's notes", PutBack, false, false, true},
        {"another name space's run of this number as it made its temporary", "", Run, false, false, false, true},
    };
    for (const bool shared : {false, true}) {
        RunLockAbsentHook() = [shared](const QString&) { return shared; };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (shared ? ", on a share" : ", on a local disk"));
            const QString folder = MakeTempDir(QStringLiteral("run_record_fat"));
            EarlierSet(folder);
            if (c.NothingAside)
                for (const char* name : {"/1B0001.DAT", "/1B0001.DAB"})
                    ASSERT_TRUE(QFile::remove(folder + QLatin1String(name)));
            const auto earlier = Content(folder);
            ASSERT_TRUE(CutWithBothInPlace(folder, c.NothingAside ? 5 : 7));
            const QString record = folder + QStringLiteral("/1B0001.run");
            if (c.Previous)
                ASSERT_NO_FATAL_FAILURE(EditRecord(record, [](QJsonObject& r) {
                    r[QStringLiteral("version")] = 3;
                    r.remove(QStringLiteral("space"));
                }));
            const QByteArray text = ReadAll(record);
            const QJsonObject fields = QJsonDocument::fromJson(text).object();
            const QString writer =
                c.Writer == Run ? RecordWriterTag(::getpid(), c.OtherSpace ? QStringLiteral("1") : ProcessSpace())
                                : RecordWriterTag(fields[QStringLiteral("pid")].toInteger(),
                                                  fields[QStringLiteral("space")].toString());
            const QString left = QStringLiteral("%1.%2").arg(record, writer);
            const QByteArray leftBytes = c.Left == "begun" ? text.left(40) : c.Left;
            if (c.Writer == PutBack || c.OtherSpace)
                Write(left, leftBytes);
            // What stays beside the earlier files.
            auto kept = earlier;
            if (c.OtherSpace)
                kept[QStringLiteral("1B0001.run.") + writer] = leftBytes;

            const QString told = PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID"));
            if (c.Stays) {
                EXPECT_TRUE(told.contains(left + QStringLiteral(" is in the place of its temporary; rename or move it. "
                                                                "Check that")))
                    << told.toStdString();
                EXPECT_FALSE(told.contains(QStringLiteral(".."))) << told.toStdString();
                EXPECT_EQ(ReadAll(left), c.Left);
                continue;
            }
            EXPECT_TRUE(told.isEmpty()) << told.toStdString();
            EXPECT_EQ(Unlocked(folder), kept);
            if (c.Writer == Run) {
                // As a killed program of this process's number leaves it.
                if (!c.OtherSpace)
                    Write(left, leftBytes);
                try {
                    TResultRun run(folder + QStringLiteral("/1B0001.DAT"));
                    run.Temporary(folder + QStringLiteral("/1B0001.DAT.part"));
                    Write(folder + QStringLiteral("/1B0001.DAT.part"), "new DAT");
                    run.Replace(folder + QStringLiteral("/1B0001.DAT.part"), folder + QStringLiteral("/1B0001.DAT"));
                    run.Stand();
                } catch (const EFileError& e) {
                    ADD_FAILURE() << e.Message().toStdString();
                }
                auto stood = kept;
                stood[QStringLiteral("1B0001.DAT")] = "new DAT";
                EXPECT_EQ(Content(folder), stood);
            }
        }
    }
    RunLockAbsentHook() = nullptr;
    UnnamedFilesAbsentHook() = nullptr;
}

// A run whose record can be neither marked as stood nor removed (here a
// record made immutable as the run stands) does not stand: it is undone as
// far as the record lets it, says which record and why, and keeps the
// earlier results in their set-aside copies; the put-back once the cause
// is gone brings every one of them back, and none is taken for the run's.
TEST_F(ResultRunTest, ARunWhoseRecordCannotSayItStoodKeepsTheEarlierResults)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs a file that cannot be removed";
    const auto before = Content(Dir);
    QString record;
    ResultRunStepHook() = [&record](const char* AStep, const QString& APath) {
        if (std::strcmp(AStep, "stand") == 0 && SetFileUnremovable(APath, true))
            record = APath;
    };
    bool after = false;
    {
        TResultRun run(Dir + QStringLiteral("/a.DAT"));
        Writes(run);
        run.AfterStand([&after] { after = true; });
        try {
            run.Stand();
            ADD_FAILURE() << "the run stood";
        } catch (const EFileError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("its record %1 can be neither marked as stood nor "
                                                            "removed: %2")
                                                 .arg(Dir + QStringLiteral("/a.run"),
                                                      QString::fromLocal8Bit(std::strerror(EPERM)))))
                << e.Message().toStdString();
        }
        EXPECT_FALSE(run.Standing());
        EXPECT_EQ(run.Earlier(), TResultRun::EarlierAside);
    }
    ResultRunStepHook() = nullptr;
    ASSERT_FALSE(record.isEmpty()) << "this file system keeps no file from being removed";
    EXPECT_FALSE(after);
    for (const char* kept : {"a.DAT.kept", "a.CIT.kept", "a.OOR.kept"})
        EXPECT_TRUE(QFileInfo::exists(Dir + QLatin1Char('/') + QLatin1String(kept))) << kept;
    // While the record stays as it is, a put-back changes none of them.
    const auto held = Content(Dir);
    EXPECT_FALSE(PutBackCutRunsOf(Dir + QStringLiteral("/a.DAT")).isEmpty());
    EXPECT_EQ(Content(Dir), held);
    ASSERT_TRUE(SetFileUnremovable(record, false));
    const QString stays = PutBackCutRunsOf(Dir + QStringLiteral("/a.DAT"));
    EXPECT_TRUE(stays.isEmpty()) << stays.toStdString();
    EXPECT_EQ(Content(Dir), before);
}

// A put-back that cannot tell whether a file in a result's place is the
// earlier one (a record of the previous version, its set-aside copy gone,
// the file of the earlier one's size) leaves it and says to check it
// before the measurement is converted again, which would replace it.
TEST(RunRecordTest, AFileLeftUnjudgedIsCheckedBeforeItIsMadeAnew)
{
    const QString folder = MakeTempDir(QStringLiteral("run_record_unjudged"));
    EarlierSet(folder);
    ASSERT_TRUE(CutWithBothInPlace(folder));
    const QString dat = folder + QStringLiteral("/1B0001.DAT");
    ASSERT_NO_FATAL_FAILURE(EditRecord(folder + QStringLiteral("/1B0001.run"), [&](QJsonObject& r) {
        r[QStringLiteral("version")] = 3;
        QJsonArray entries = r[QStringLiteral("entries")].toArray();
        for (QJsonValueRef v : entries) {
            QJsonObject o = v.toObject();
            if (o[QStringLiteral("path")] == QStringLiteral("1B0001.DAT"))
                o[QStringLiteral("keptAs")] = QStringLiteral("%1:1.000000000").arg(QFileInfo(dat).size());
            v = o;
        }
        r[QStringLiteral("entries")] = entries;
    }));
    ASSERT_TRUE(QFile::remove(dat + QStringLiteral(".kept")));
    TPutBackAccount account;
    EXPECT_TRUE(PutBackCutRunsOf(folder + QStringLiteral("/1B0001.MID"), &account).isEmpty());
    ASSERT_EQ(account.Told.size(), 1);
    const QString& told = account.Told[0];
    EXPECT_TRUE(told.contains(QStringLiteral("Left as they are, since nothing shows whether they are the earlier "
                                             "results or the run's unfinished ones: %1")
                                  .arg(dat)) &&
                told.endsWith(QStringLiteral(". Check them first; convert the measurement again to make them anew "
                                             "only if they are not the earlier results.")))
        << told.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dat));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/1B0001.DAB")), QByteArray("earlier DAB"));
}

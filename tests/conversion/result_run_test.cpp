// The run object the result writers go through: what it put in place, wrote
// in place or made is undone unless the whole run stood, also when the
// program ended inside it (put back at the next chance from the run's
// record); only a nested step that names the current run joins it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <map>

#include "conversion/conversion_text_file.h"
#include "conversion/result_run.h"
#include "cut_run.h"
#include "foundation/event_log.h"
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
        Write(Dir + QStringLiteral("/b.CIT"), "earlier b");
        Write(Dir + QStringLiteral("/e.OOR"), "earlier e");
    }
    // The writes of one run: a result put over an earlier one, a new one, a
    // file written in place, a new folder with a file in it.
    void Writes(TResultRun& ARun)
    {
        Write(Dir + QStringLiteral("/a.DAT.part"), "new a");
        ARun.Replace(Dir + QStringLiteral("/a.DAT.part"), Dir + QStringLiteral("/a.DAT"));
        Write(Dir + QStringLiteral("/c.DAB.part"), "new c");
        ARun.Replace(Dir + QStringLiteral("/c.DAB.part"), Dir + QStringLiteral("/c.DAB"));
        ARun.Keep(Dir + QStringLiteral("/b.CIT"));
        // A writer's temporary while it writes in place.
        Write(Dir + QStringLiteral("/b.CIT.Tq3x9Z"), "half b");
        ARun.Temporary(Dir + QStringLiteral("/d.DAT.part"));
        Write(Dir + QStringLiteral("/d.DAT.part"), "new d");
        ARun.KeepFolder(Dir + QStringLiteral("/7/copies"));
        ReplaceFile(Dir + QStringLiteral("/b.CIT.Tq3x9Z"), Dir + QStringLiteral("/b.CIT"));
        Write(Dir + QStringLiteral("/b.CIT"), "new b");
        ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/7/copies")));
        ARun.Keep(Dir + QStringLiteral("/7/copies/1-a.DAT"));
        Write(Dir + QStringLiteral("/7/copies/1-a.DAT"), "copy");
        // Written twice: the first earlier bytes come back.
        ARun.Keep(Dir + QStringLiteral("/a.DAT"));
        Write(Dir + QStringLiteral("/a.DAT"), "newer a");
        ARun.Replace(Dir + QStringLiteral("/d.DAT.part"), Dir + QStringLiteral("/d.DAT"));
        // Announced together, then put in place one by one.
        ARun.WillReplace({Dir + QStringLiteral("/e.OOR"), Dir + QStringLiteral("/f.DAC")});
        Write(Dir + QStringLiteral("/e.OOR.part"), "new e");
        Write(Dir + QStringLiteral("/f.DAC.part"), "new f");
        ARun.Replace(Dir + QStringLiteral("/e.OOR.part"), Dir + QStringLiteral("/e.OOR"));
        ARun.Replace(Dir + QStringLiteral("/f.DAC.part"), Dir + QStringLiteral("/f.DAC"));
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
                                      {"b.CIT", "new b"},
                                      {"c.DAB", "new c"},
                                      {"d.DAT", "new d"},
                                      {"e.OOR", "new e"},
                                      {"f.DAC", "new f"},
                                      {"7", "<dir>"},
                                      {"7/copies", "<dir>"},
                                      {"7/copies/1-a.DAT", "copy"}})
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
        EXPECT_EQ(Content(Dir).at(QStringLiteral("c.DAB")), QByteArray("new c"));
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
        Write(Dir + QStringLiteral("/b.CIT"), "earlier b");
        Write(Dir + QStringLiteral("/e.OOR"), "earlier e");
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
        Write(Dir + QStringLiteral("/b.CIT"), "earlier b");
        Write(Dir + QStringLiteral("/e.OOR"), "earlier e");
        // The user's file of a name like a writer's temporary, from before.
        Write(Dir + QStringLiteral("/b.CIT.backup"), "the user's");
        {
            QFile old(Dir + QStringLiteral("/b.CIT.backup"));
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
            EXPECT_EQ(Content(Dir).at(QStringLiteral("d.DAT")), QByteArray("new d"));
            EXPECT_EQ(Content(Dir).at(QStringLiteral("e.OOR")), QByteArray("new e"));
            EXPECT_EQ(Content(Dir).at(QStringLiteral("b.CIT.backup")), QByteArray("the user's"));
            EXPECT_EQ(Content(Dir).size(), 10u);  // the results, their two folders and the user's file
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

}  // namespace

// The run object the result writers go through: what it put in place, wrote
// in place or made is undone unless the whole run stood; a run made inside
// another joins it.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <map>

#include "conversion/result_run.h"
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
        Write(Dir + QStringLiteral("/b.CIT"), "new b");
        ARun.KeepFolder(Dir + QStringLiteral("/7/copies"));
        ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/7/copies")));
        ARun.Keep(Dir + QStringLiteral("/7/copies/1-a.DAT"));
        Write(Dir + QStringLiteral("/7/copies/1-a.DAT"), "copy");
        // Written twice: the first earlier bytes come back.
        ARun.Keep(Dir + QStringLiteral("/a.DAT"));
        Write(Dir + QStringLiteral("/a.DAT"), "newer a");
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
            TResultRun inner;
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

// Without a run a result is put in place at once.
TEST_F(ResultRunTest, WithoutARunAResultIsPutInPlaceAtOnce)
{
    Write(Dir + QStringLiteral("/a.DAT.part"), "new a");
    PutResultInPlace(Dir + QStringLiteral("/a.DAT.part"), Dir + QStringLiteral("/a.DAT"));
    EXPECT_EQ(Content(Dir).at(QStringLiteral("a.DAT")), QByteArray("new a"));
    EXPECT_THROW(PutResultInPlace(Dir + QStringLiteral("/missing.part"), Dir + QStringLiteral("/x.DAT")), EFileError);
}

}  // namespace

/*
 * Exercises text, number, date and file helpers, mostly with tables of input and expected result.
 * The file tests work on real files: they take a folder from MakeTempDir, fill it through touch,
 * and compare what is on disk afterwards as well as the return values. Further tests cover a
 * string list filled by one thread and shown by another, and the scaling of chart axes. The
 * version data is global, so its test resets it at the end.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <vector>

#include "foundation/globals_registry.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "test_support.h"

namespace {
// Replaces a file that is already there, since WriteOnly truncates. The QFile closes on return, so
// the content can be read back at once. A failed ASSERT leaves only this helper; the calling test
// goes on.
void touch(const QString& path, const QByteArray& content = QByteArray("x"))
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// A set, because the order of the directory listing does not matter to the callers. Folders are
// left out, which the tests that create subfolders rely on.
QSet<QString> namesIn(const QString& dir)
{
    const QStringList list = QDir(dir).entryList(QDir::Files);
    return QSet<QString>(list.begin(), list.end());
}

// Whole days plus the fraction of a day: at(45000, 12, 0, 0, 0) is 45000.5.
TDateTime at(int day, int h, int m, int s, int ms)
{
    return day + (h * 3600.0 + m * 60.0 + s + ms / 1000.0) / 86400.0;
}
}  // namespace

TEST(VeltaraUtils, SplitByChar)
{
    // An empty part between two delimiters is kept, but a delimiter at the end opens no further
    // part, and empty text gives no parts at all. When splitting at '\r', a '\n' right after it
    // goes too, so "x\r\ny" gives x and y.
    struct Case { const char* text; char delimiter; QStringList parts; };
    const Case cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"a,,b,", ',', {"a", "", "b"}},
        {",a", ',', {"", "a"}},
        {"", ',', {}},
        {"abc", ',', {"abc"}},
        {"x\r\ny", '\r', {"x", "y"}},
        {"x\r\r\ny\r\n", '\r', {"x", "", "y"}},
        {"x\\y\\z", '\\', {"x", "y", "z"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitByChar(QString::fromLatin1(c.text), QLatin1Char(c.delimiter)), c.parts) << c.text;
}

TEST(VeltaraUtils, SmallTextAndNumberHelpers)
{
    // The number of decimals is held to the range 0 to 6: 9 gives six places and -1 gives none.
    struct DecCase { int decimals; const char* format; };
    for (const DecCase& c : {DecCase{9, "0.000000"}, DecCase{-1, "0"}, DecCase{0, "0"}, DecCase{3, "0.000"},
                             DecCase{6, "0.000000"}})
        EXPECT_EQ(DecimalsToFormat(c.decimals).toStdString(), c.format) << c.decimals;

    // An empty path stays empty, as a lone slash would name the root folder. A separator already
    // present is not doubled.
    EXPECT_EQ(AddTrailingBackslash(QString()), QString());
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/a/")), QStringLiteral("/a/"));
    EXPECT_EQ(TVLDirectory::FormatPath(QString(), true), QString());
    EXPECT_EQ(TVLDirectory::FormatPath(QStringLiteral("/a"), true), QStringLiteral("/a/"));
    EXPECT_EQ(TVLDirectory::FormatPath(QStringLiteral("/a/"), false), QStringLiteral("/a"));
    EXPECT_EQ(TVLDirectory::FormatPath(QStringLiteral("/a"), false), QStringLiteral("/a"));

    // True becomes -1, not the 1 of a plain C++ conversion.
    EXPECT_EQ(BoolToInt(true), -1);
    EXPECT_EQ(BoolToInt(false), 0);
    EXPECT_TRUE(IntToBool(-1));
    EXPECT_FALSE(IntToBool(0));
    // The middle is 15.5 and is rounded down.
    EXPECT_EQ(RangeMiddle(10, 21), 15);
    uint16_t h, m, s;
    // 3725 is 1 * 3600 + 2 * 60 + 5.
    SecondsToHms(3725, h, m, s);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{1, 2, 5}));
    MinutesToHms(125, h, m, s);
    EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{2, 5, 0}));

    // The extension starts at the last dot of the file name, so the dot in the folder a.b does not
    // count. A name without an extension gets the new one appended, which may itself hold two
    // dots.
    EXPECT_EQ(ChangeFileExt(QStringLiteral("Rec.MID"), QStringLiteral(".DAT")), QStringLiteral("Rec.DAT"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("Rec"), QStringLiteral(".DAT.DAD")), QStringLiteral("Rec.DAT.DAD"));
    EXPECT_EQ(ChangeFileExt(QStringLiteral("a.b/Rec"), QStringLiteral(".X")), QStringLiteral("a.b/Rec.X"));
}

TEST(VeltaraUtils, FileNumberPrefix)
{
    // The prefix is the number before the first '-' or '$', so "7-1$x" gives 7. No number gives
    // -1, which keeps 0 free as a real prefix.
    struct Case { const char* name; int prefix; };
    const Case cases[] = {{"12-Rec.DAT", 12}, {"3$X", 3}, {"Rec.DAT", -1}, {"ab-1", -1},
                          {"-Rec.DAT", -1},   {"7-1$x", 7}, {"0-Rec.DAT", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FileNumberPrefix(QString::fromLatin1(c.name)), c.prefix) << c.name;
}

TEST(VeltaraUtils, FindValueIndex)
{
    const std::vector<double> v{1, 3, 5};
    // A value that is found gives its own index, any other the index of the last smaller element,
    // or -1 if there is none. For 4, that is index 1, where 3 stands.
    struct Case { double value; bool found; int index; };
    const Case cases[] = {{4, false, 1}, {0, false, -1}, {5, true, 2}, {1, true, 0}, {6, false, 2}};
    for (const Case& c : cases) {
        // 99 is not a possible result, so a call that leaves index unwritten fails the row.
        int index = 99;
        EXPECT_EQ(FindValueIndex(v, 3, index, c.value), c.found) << c.value;
        EXPECT_EQ(index, c.index) << c.value;
    }
    int index = 99;
    // A count of 0 makes the list empty whatever the vector holds.
    EXPECT_FALSE(FindValueIndex(v, 0, index, 3));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(FindValueIndex(v, 2, index, 5));  // only the first two count
    EXPECT_EQ(index, 1);
}

TEST(VeltaraUtils, SecondsBetweenDateTimes)
{
    // The result is b minus a, rounded to the nearest second and negative when b is earlier. The
    // first row is 0.4 s apart and gives 0 although the day changes in between.
    struct Case { TDateTime a, b; int64_t seconds; };
    const Case cases[] = {
        {at(45000, 23, 59, 59, 600), at(45001, 0, 0, 0, 0), 0},
        {at(45000, 10, 0, 0, 0), at(45000, 10, 0, 3, 400), 3},
        {at(45000, 10, 0, 3, 400), at(45000, 10, 0, 0, 0), -3},
        {at(45000, 12, 0, 0, 0), at(44999, 12, 0, 0, 0), -86400},
        {at(45000, 0, 0, 0, 0), at(45002, 1, 0, 0, 0), 2 * 86400 + 3600},
        // Exact halves (only near day 0 is the fraction exact) go to even.
        {0.0, 2.5 / 86400.0, 2},
        {0.0, 3.5 / 86400.0, 4},
        {0.0, -2.5 / 86400.0, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecondsBetweenDateTimes(c.a, c.b), c.seconds) << c.a << " " << c.b;
}

TEST(VeltaraUtils, FileListsSortedByNumber)
{
    const QString dir = MakeTempDir(QStringLiteral("lists"));
    for (const char* n : {"10-Rec.DAT", "2-Rec.DAT", "Rec.DAT", "1$Rec.DAT", "2-Rec.CIT", "x.txt", "[a].log", "b.log"})
        touch(dir + QLatin1Char('/') + QLatin1String(n));
    // The folder's name fits the *.dat mask, so the lists below also prove that folders are
    // skipped.
    QDir(dir).mkdir(QStringLiteral("9-Sub.DAT"));

    const QStringList all = GetFileNames(dir, QStringLiteral("*.dat"));  // mask without regard to case
    EXPECT_EQ(QSet<QString>(all.begin(), all.end()),
              (QSet<QString>{"10-Rec.DAT", "2-Rec.DAT", "Rec.DAT", "1$Rec.DAT"}));
    // Names without a number come first, then the numbers by value; sorting as text would put 10
    // before 2.
    EXPECT_EQ(GetFileNamesSortedByNumber(dir, QStringLiteral("*.DAT"), true),
              (QStringList{"Rec.DAT", "1$Rec.DAT", "2-Rec.DAT", "10-Rec.DAT"}));
    EXPECT_EQ(TVLDirectory::GetFilesInDirectory(dir, QStringLiteral("*.txt")), QStringList{"x.txt"});
    // Brackets in a mask are plain characters.
    EXPECT_EQ(GetFileNames(dir, QStringLiteral("[a]*")), QStringList{"[a].log"});
    // The question mark takes exactly one character, so [a].log does not fit.
    EXPECT_EQ(GetFileNames(dir, QStringLiteral("?.LOG")), QStringList{"b.log"});
    EXPECT_EQ(GetFileNames(dir, QStringLiteral("*.*")).size(), 8);
    // Only files with the given ending count. Without such a file the result is 0, not the -1 of
    // FileNumberPrefix.
    EXPECT_EQ(TVLFile::GetHighestOnlineNumber(dir, QStringLiteral("-Rec.DAT")), 10);
    EXPECT_EQ(TVLFile::GetHighestOnlineNumber(dir, QStringLiteral("-Other.DAT")), 0);
}

TEST(VeltaraUtils, NumberedCopiesOfAFileGroup)
{
    const QString dir = MakeTempDir(QStringLiteral("rotate"));
    const QStringList ext{QStringLiteral(".DAT"), QStringLiteral(".CIT"), QStringLiteral(".OOR")};

    // Nothing of the group there: nothing happens.
    touch(dir + QStringLiteral("/Other.DAT"));
    // Only the base name of "Rec.MID" is used; the endings to look for come from ext.
    EXPECT_EQ(TVLFile::RenamePreviousFilesToTheNextOnlineNumber(dir, QStringLiteral("Rec.MID"), ext), 0);
    EXPECT_EQ(namesIn(dir), QSet<QString>{"Other.DAT"});

    touch(dir + QStringLiteral("/Rec.DAT"), "new dat");
    touch(dir + QStringLiteral("/Rec.CIT"), "new cit");
    touch(dir + QStringLiteral("/1-Rec.DAT"), "old dat");
    // The whole group gets one number. 1 is taken by 1-Rec.DAT, so Rec.CIT also moves to 2
    // although 1-Rec.CIT would be free. The missing .OOR is passed over.
    EXPECT_EQ(TVLFile::RenamePreviousFilesToTheNextOnlineNumber(dir, QStringLiteral("Rec.MID"), ext), 2);
    EXPECT_EQ(namesIn(dir), (QSet<QString>{"Other.DAT", "1-Rec.DAT", "2-Rec.DAT", "2-Rec.CIT"}));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/2-Rec.DAT")), QByteArray("new dat"));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/1-Rec.DAT")), QByteArray("old dat"));

    // A target name that is taken although the numbering does not see it
    // (here "3-Rec.OOR" is a folder) is never replaced: the next free number serves.
    touch(dir + QStringLiteral("/Rec.DAT"), "third");
    QDir(dir).mkdir(QStringLiteral("3-Rec.OOR"));
    // Only Rec.DAT is there to move, yet the taken 3-Rec.OOR rules out 3, so a number must be free
    // for the other endings too. The folder may end in a slash and the name may lack an extension.
    EXPECT_EQ(TVLFile::RenamePreviousFilesToTheNextOnlineNumber(dir + QLatin1Char('/'), QStringLiteral("Rec"), ext), 4);
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/4-Rec.DAT")), QByteArray("third"));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/2-Rec.DAT")), QByteArray("new dat"));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Rec.DAT")));
}

TEST(VeltaraUtils, NumberedCopiesIntoTheSequenceFolder)
{
    const QString dir = MakeTempDir(QStringLiteral("rotateseq"));
    const QStringList ext{QStringLiteral(".ONL"), QStringLiteral(".ONL.DAD")};
    // With nothing to move, the folder named after the sequence number is not created either.
    EXPECT_EQ(TVLFile::RenamePreviousFilesToTheNextNumber(dir, QStringLiteral("3Rec.MID"), 3, ext), 0);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/3")));

    touch(dir + QStringLiteral("/3Rec.ONL"), "a");
    touch(dir + QStringLiteral("/3Rec.ONL.DAD"), "b");
    EXPECT_EQ(TVLFile::RenamePreviousFilesToTheNextNumber(dir, QStringLiteral("3Rec.MID"), 3, ext), 1);
    touch(dir + QStringLiteral("/3Rec.ONL"), "c");
    EXPECT_EQ(TVLFile::RenamePreviousFilesToTheNextNumber(dir, QStringLiteral("3Rec.MID"), 3, ext), 2);
    // The second call found only the .ONL file, so number 2 has no .DAD partner.
    EXPECT_EQ(namesIn(dir + QStringLiteral("/3")), (QSet<QString>{"1-3Rec.ONL", "1-3Rec.ONL.DAD", "2-3Rec.ONL"}));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/3/2-3Rec.ONL")), QByteArray("c"));
    EXPECT_TRUE(namesIn(dir).isEmpty());
}

TEST(VeltaraUtils, BinaryFilesFromIndex1)
{
    const QString dir = MakeTempDir(QStringLiteral("bin"));
    const QString path = dir + QStringLiteral("/R.RID");
    touch(path, QByteArray("\x01\x02\x03", 3));

    // Index 0 is not part of the file and keeps its value. A buffer that is too small grows to
    // count + 1, here 4 bytes for 3 read.
    QByteArray small("\xAA", 1);
    int count = 0;
    ASSERT_TRUE(TVLFile::ReadBinaryFileToBufferStartingFromIndex1(path, small, count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(small, QByteArray("\xAA\x01\x02\x03", 4));

    // A larger buffer is not shrunk, and the bytes behind the data keep their old values. So
    // count, not the size, tells how much was read.
    std::vector<uint8_t> large(6, 0xEE);
    ASSERT_TRUE(TVLFile::ReadBinaryFileToBufferStartingFromIndex1(path, large, count));
    EXPECT_EQ(large, (std::vector<uint8_t>{0xEE, 1, 2, 3, 0xEE, 0xEE}));

    TRegisterImage image;
    ASSERT_TRUE(TVLFile::ReadBinaryFileToBufferStartingFromIndex1(path, image, count));
    // Size leaves out index 0, unlike the size of the two buffers above.
    EXPECT_EQ(image.Size(), 3);
    EXPECT_EQ(image[1], 1);
    EXPECT_EQ(image[3], 3);

    EXPECT_FALSE(TVLFile::ReadBinaryFileToBufferStartingFromIndex1(dir + QStringLiteral("/none"), small, count));

    const QString out = dir + QStringLiteral("/out.MID");
    // Writes elements 1 to 4; the fourth is still the 0xEE the buffer was filled with.
    EXPECT_TRUE(TVLFile::WriteBufferStartingFromIndex1ToBinaryFile(out, large, 4));
    EXPECT_EQ(ReadAll(out), QByteArray("\x01\x02\x03\xEE", 4));
    // False does not mean that the file is untouched: the three bytes at hand have replaced its
    // former content.
    EXPECT_FALSE(TVLFile::WriteBufferStartingFromIndex1ToBinaryFile(out, small, 9));  // only 3 there
    EXPECT_EQ(ReadAll(out), QByteArray("\x01\x02\x03", 3));
    EXPECT_TRUE(TVLFile::WriteBufferStartingFromIndex1ToBinaryFile(out, image, 2));
    EXPECT_EQ(ReadAll(out), QByteArray("\x01\x02", 2));
}

TEST(VeltaraUtils, CopyFileForceDirAndCompare)
{
    const QString dir = MakeTempDir(QStringLiteral("copy"));
    // The odd 17 bytes make a copy in blocks of a power of two end with a partial block.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    touch(dir + QStringLiteral("/src.DAT"), big);
    QDir(dir).mkpath(QStringLiteral("a/b"));
    touch(dir + QStringLiteral("/a/b/dst.DAT"), "old");

    // A target that exists is replaced, which QFile::copy alone would refuse.
    EXPECT_TRUE(CopyFileForceDir(dir + QStringLiteral("/src.DAT"), dir + QStringLiteral("/a/b/dst.DAT")));
    EXPECT_TRUE(TCompare::CompareBuffers(ReadAll(dir + QStringLiteral("/a/b/dst.DAT")), big));
    EXPECT_TRUE(CopyFileForceDir(dir + QStringLiteral("/src.DAT"), dir + QStringLiteral("/new/dir/x.DAT")));
    EXPECT_EQ(QFileInfo(dir + QStringLiteral("/new/dir/x.DAT")).size(), big.size());
    // A missing source must fail before any target folder is made.
    EXPECT_FALSE(CopyFileForceDir(dir + QStringLiteral("/none.DAT"), dir + QStringLiteral("/y/none.DAT")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/y")));

    const char a[] = "abcd";
    const char b[] = "abXd";
    // The third argument is the number of bytes compared. The arrays differ at index 2, so 2 bytes
    // match and 3 do not; 0 bytes count as equal.
    EXPECT_TRUE(TCompare::CompareArrays(a, b, 2));
    EXPECT_FALSE(TCompare::CompareArrays(a, b, 3));
    EXPECT_TRUE(TCompare::CompareArrays(a, b, 0));
    // A common beginning is not enough; buffers of different size are unequal.
    EXPECT_FALSE(TCompare::CompareBuffers(QByteArray("ab"), QByteArray("abc")));
    EXPECT_TRUE(TCompare::CompareBuffers(std::vector<uint8_t>{1, 2}, std::vector<uint8_t>{1, 2}));
}

TEST(VeltaraUtils, ResourcesAndVersionData)
{
    // An unknown resource gives empty bytes, not an exception.
    EXPECT_TRUE(LoadResourceBytes(QStringLiteral("NoSuchResource"), QStringLiteral("TEXT")).isEmpty());

    TExeVersionData data;
    data.FileVersion = QStringLiteral("6.5.0.0");
    data.SpecialBuild = QStringLiteral("LTS");
    SetExeVersionData(data);
    EXPECT_EQ(GetFileVersionText(), QStringLiteral("6.05"));
    TExeVersionData got;
    // An empty file name returns the data set above.
    GetExeVersionData(QString(), got);
    EXPECT_EQ(got.SpecialBuild, QStringLiteral("LTS"));
    data.FileVersion = QStringLiteral("6.41.2.7");
    SetExeVersionData(data);
    EXPECT_EQ(GetFileVersionText(), QStringLiteral("6.41"));

    const QString missing = MakeTempDir(QStringLiteral("ver")) + QStringLiteral("/none.exe");
    try {
        // Naming a file that does not exist throws, and the message carries the path.
        GetFileVersionText(missing);
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File not found '%1'.").arg(missing));
    }
    ResetGlobals("foundation");
}

TEST(VeltaraUtils, SyncedStringListFeedsAView)
{
    TSyncedStringList list(4);
    QStringList view;
    list.Add(QStringLiteral("a"));
    list.Add(QStringLiteral("b"));
    // Update adds what the view lacks: the second call appends c without repeating a and b.
    list.Update(view);
    EXPECT_EQ(view, (QStringList{"a", "b"}));
    list.Add(QStringLiteral("c"));
    list.Update(view);
    EXPECT_EQ(view, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(list.Get(2), QStringLiteral("c"));
    // An index past the end gives an empty string.
    EXPECT_EQ(list.Get(3), QString());

    // Past 1024 held strings the shown ones are dropped and the view restarts.
    for (int i = 0; i < 1100; ++i)
        list.Add(QString::number(i));
    // The three strings already shown are gone afterwards, so 1100 of 1103 remain and index 0 is
    // now "0". An index into the list does not stay valid across such a restart.
    list.Update(view);
    EXPECT_EQ(list.Count(), 1100);
    EXPECT_EQ(view.size(), 1100);
    EXPECT_EQ(view.first(), QStringLiteral("0"));
    EXPECT_EQ(list.Get(0), QStringLiteral("0"));

    list.Clear2();
    EXPECT_EQ(list.Count(), 0);

    // A worker adds while the view is brought up to date: every line reaches
    // the view once, in order, across the restarts.
    struct TRecordingView : ILineSink {
        // Lines is what the view holds now and falls to 0 on Clear. Appended is kept across
        // restarts, so a lost or repeated line shows in the final comparison.
        int Lines = 0;
        QStringList Appended;
        int LineCount() const override { return Lines; }
        void Clear() override { Lines = 0; }
        void Append(const QString& line) override
        {
            ++Lines;
            Appended.append(line);
        }
    } recording;
    TSyncedStringList shared(0);
    QThread* worker = QThread::create([&shared] {
        for (int i = 0; i < 5000; ++i)
            shared.Add(QString::number(i));
    });
    worker->start();
    while (!worker->isFinished())
        shared.Update(recording);
    // A QThread must have ended before it is deleted.
    worker->wait();
    delete worker;
    // Picks up lines added after the loop's last Update but before the thread ended.
    shared.Update(recording);
    // The size must be right before the loop below indexes the list.
    ASSERT_EQ(recording.Appended.size(), 5000);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(recording.Appended.at(i), QString::number(i));
}

TEST(VeltaraUtils, AutoScaleVerticalAxes)
{
    const std::vector<double> x{0, 1, 2, 3, 4, 5};
    const std::vector<double> y1{50, 10, -3, 7, 99, 1};
    const std::vector<bool> null1{false, true, false, false, false, false};
    const std::vector<double> y2{5, 6, 20, 8, 9, -40};
    const std::vector<double> y3{100, 200, 300, 400, 500, 600};

    std::vector<TAutoScaleSeries> series(4);
    // The callback answers true for a point without a value. The bool conversion is needed because
    // vector<bool> returns a proxy object. The last member is the axis number.
    series[0] = {x, y1, [&](qsizetype i) { return bool(null1[i]); }, true, 1};
    series[1] = {x, y2, {}, true, 1};
    series[2] = {x, y3, {}, false, 1};  // inactive: ignored
    series[3] = {x, y3, {}, true, 2};

    // Window 1..3: series 0 starts at x=2 (x=1 is null), -3..7; series 1: 6..20.
    std::vector<TAxisMinMax> axes = AutoScaleVerticalAxes(series, 1, 3);
    // One entry for each axis with a usable point. Axis 1 joins -3..7 and 6..20 into -3..20; the
    // inactive series would have raised its maximum to 400.
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].Axis, 1);
    EXPECT_EQ(axes[0].Min, -3);
    EXPECT_EQ(axes[0].Max, 20);
    EXPECT_EQ(axes[1].Axis, 2);
    // Both ends of the window belong to it: x = 1 gives 200 and x = 3 gives 400.
    EXPECT_EQ(axes[1].Min, 200);
    EXPECT_EQ(axes[1].Max, 400);

    // A window between two points: no series has a point in it.
    EXPECT_TRUE(AutoScaleVerticalAxes(series, 2.2, 2.8).empty());
    // Window beyond the data.
    EXPECT_TRUE(AutoScaleVerticalAxes(series, 10, 20).empty());
}

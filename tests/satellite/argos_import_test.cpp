// The Argos message import: a small export written here (good rows, a bad
// frame check, an alarm, a duplicate, a quoted field holding the separator)
// and the files and counts it must give, worked out from the import's rules.
// The frame checks of the rows were computed apart, bit by bit, from the
// CRC's polynomial (and the routine is held to the CRC's standard check).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/globals_registry.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "satellite/argos_import.h"
#include "test_support.h"

namespace {

const QString Clsid = QStringLiteral("123456");
// Handed to the frame check together with each row, so the check values written into the rows
// below belong to this id and must be recomputed if it changes.
const QString HexId = QStringLiteral("1A2B3C4D");

QStringList Repeat(const char* AByte, int ACount)
{
    QStringList l;
    for (int i = 0; i < ACount; ++i)
        l << QString::fromLatin1(AByte);
    return l;
}

// One export line: the fields the import reads, "x" elsewhere.
QString Line(const QString& AId, const QString& ADate, const QString& ASat, const QString& AAlarm,
             const QString& AFcs, const QStringList& AData, const QString& AField2 = QStringLiteral("x"))
{
    // 34 leading fields plus the 29 message bytes make 63, so a full AData fills the line exactly
    // to its end; a longer list would index past it.
    QStringList f = Repeat("x", 63);
    f[0] = AId;
    f[2] = AField2;
    f[4] = ADate;
    f[5] = ASat;
    f[6] = AAlarm;
    // The check value takes two columns, one byte each: "4108" becomes "41" and "08".
    f[32] = AFcs.left(2);
    f[33] = AFcs.mid(2);
    for (int i = 0; i < AData.size(); ++i)
        f[34 + i] = AData[i];
    return f.join(QLatin1Char(';'));
}

// The first four bytes are a little-endian time word: 71 FF 9C 02 is 0x029CFF71. Its low three
// bits give the type, here 1, and the rest is 5480430 seconds after 2014-01-01, which is 5 March
// 2014, 10:20:30. The four messages differ in type but share this time.
const QStringList Light = QStringList{"71", "FF", "9C", "02"} + Repeat("00", 25);  // type 1
const QStringList Stats = QStringList{"73", "FF", "9C", "02"} + Repeat("0A", 25);  // type 3
// Lower-case digits on purpose: the output files must keep them as they came, and the decimal
// files must still read them as numbers.
const QStringList Histo = QStringList{"74", "ff", "9c", "02"} + Repeat("1f", 25);  // type 4
const QStringList Other = QStringList{"75", "FF", "9C", "02"} + Repeat("00", 25);  // type 5

class ArgosImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        dir = MakeTempDir(QStringLiteral("argos"));
        // The import writes below the program folder, not below dir, so results left by an earlier
        // test would satisfy the existence checks or break the one that expects no folder.
        QDir(PtHverixFolder()).removeRecursively();
    }
    QString Export(const QStringList& ALines)
    {
        // The name is fixed, so a second call in one test gives the same path; finish with the
        // first export before writing the next.
        const QString path = dir + QStringLiteral("/ArgosData_test.csv");
        WriteTextFileLines(path, QStringList{QStringLiteral("Platform;header;...")} + ALines);
        return path;
    }
    QString dir;
};

TEST(ArgosSplit, StrictFieldsAndQuotes)
{
    TSplitString s;
    QStringList l;
    // Spaces and empty fields are kept. Inside quotes the separator is plain text and a doubled
    // quote stands for one.
    s.Split(QLatin1Char(';'), QStringLiteral(" a ;;\"b;\"\"c\"\"\";d"), l);
    EXPECT_EQ(l, (QStringList{" a ", "", "b;\"c\"", "d"}));
    s.Split(QLatin1Char(';'), QString(), l);
    // An empty line still gives one field, not an empty list.
    EXPECT_EQ(l, QStringList{QString()});
}

TEST(ArgosFcs, StandardCheckAndRows)
{
    // The bytes are the ASCII digits 1 to 9, the customary CRC check input; 31C3 is the result for
    // polynomial 0x1021 starting from zero.
    EXPECT_EQ(ArgosFcs(QStringLiteral("313233343536373839")), QStringLiteral("31C3"));
    TFCSCheck check;
    // The row layout of the check: date, two check bytes, then the message from index 3.
    QStringList row = QStringList{"date\t", "1E", "C5"} + Light;
    EXPECT_TRUE(check.CheckFCS(row, HexId));
    row[1] = QStringLiteral("1e");  // compared as text
    EXPECT_FALSE(check.CheckFCS(row, HexId));
    // Index 5 is the third message byte; a byte that cannot be read throws instead of counting as
    // a failed check.
    row[5] = QStringLiteral("G1");
    EXPECT_THROW(check.CheckFCS(row, HexId), EConvertError);
}

TEST_F(ArgosImportTest, FilesAndCounts)
{
    // Of nine rows, four drop out in the first pass: foreign id, unlisted satellite, alarm and
    // empty column. The five left lose one to the frame check, and the four left after that lose
    // one as a duplicate, which leaves three.
    const QString path = Export({
        Line(Clsid, "2014-03-05 10:30:00", "MA", "N", "4108", Stats),
        Line(Clsid, "2014-03-05 09:00:00", "SR", "N", "1EC5", Light),
        Line(Clsid, "2014-03-05 10:31:00", "MA", "N", "4108", Stats),  // the same message again
        Line(Clsid, "2014-03-05 11:00:00", "MA", "N", "0000", Other),  // frame check fails
        Line(Clsid, "2014-03-05 11:10:00", "MA", "Y", "4108", Stats),  // alarm
        Line("654321", "2014-03-05 11:20:00", "MA", "N", "4108", Stats),
        Line(Clsid, "2014-03-05 11:30:00", "XX", "N", "4108", Stats),
        Line(Clsid, "2014-03-05 11:40:00", "MA", "N", "4108", Stats.mid(0, 28) << QString()),  // S31 empty
        Line(Clsid, "2014-03-05 12:00:00", "SR", "N", "4E23", Histo, "\"a;b\"\"c\""),
    });
    TParseArgosData importer(std::make_shared<TSplitString>());
    importer.ProcessArgosFile(path, Clsid, HexId, QStringLiteral("tag-7"), {"MA", "SR"});

    const TPackageStatistics& s = importer.Statistics();
    // The counts are those after the second pass: it saw the 5 rows the first pass accepted, while
    // the invalid count runs on from 4 to 5.
    EXPECT_EQ(s.Packages, 5);
    EXPECT_EQ(s.ValidPackages, 4);
    EXPECT_EQ(s.InvalidPackages, 5);
    EXPECT_EQ(s.WrongCLSID, 1);
    EXPECT_EQ(s.WrongSatelite, 1);
    EXPECT_EQ(s.Alarm, 1);
    EXPECT_EQ(s.EmptyColumns, 1);
    EXPECT_EQ(s.FailedFCS, 1);
    // The repeat was received a minute later, yet it counts as a duplicate because the compared
    // message has the same type, time and bytes.
    EXPECT_EQ(s.DroppedDuplicate, 1);
    EXPECT_EQ(s.PackageType.M1, 1);
    EXPECT_EQ(s.PackageType.M3, 1);
    EXPECT_EQ(s.PackageType.M4, 1);
    // The only type 5 row failed its frame check, so it never reaches the type counts.
    EXPECT_EQ(s.PackageType.M5, 0);

    // The tag is put in upper case for both the folder and the file names.
    const QString folder = PtHverixFolder() + QStringLiteral("/TAG-7/");
    EXPECT_EQ(importer.PtHverixDir(), folder);
    const QString base = folder + QStringLiteral("TAG-7_123456");
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("ArgosData_test.csv")));

    const QStringList at1 = ReadTextFileLines(base + QStringLiteral(".AT1"));
    ASSERT_EQ(at1.size(), 6);  // header and the accepted rows in file order
    // The date column carries a tab of its own, hence two tabs before the first check byte.
    EXPECT_EQ(at1[2], QStringLiteral("2014-03-05 09:00:00\t\t1E\tC5\t") + Light.join('\t') + '\t');

    const QStringList at2 = ReadTextFileLines(base + QStringLiteral(".AT2"));
    ASSERT_EQ(at2.size(), 5);  // sorted, the failed frame check left out
    // The time comes from the message's time word, not from the reception date, and is written
    // year-day-month. Two spaces precede the hour here, one in .AT3.
    EXPECT_EQ(at2[1], QStringLiteral("M1\t2014-05-03  10:20:30\t") + Light.join('\t') + '\t');
    EXPECT_EQ(at2[4], QStringLiteral("M4\t2014-05-03  10:20:30\t") + Histo.join('\t') + '\t');

    const QStringList at3 = ReadTextFileLines(base + QStringLiteral(".AT3"));
    ASSERT_EQ(at3.size(), 4);
    EXPECT_EQ(at3[0], at2[0]);
    EXPECT_EQ(at3[1], QStringLiteral("M1\t2014-05-03 10:20:30\t") + Light.join('\t') + '\t');
    EXPECT_EQ(at3[2], QStringLiteral("M3\t2014-05-03 10:20:30\t") + Stats.join('\t') + '\t');

    // One decimal number per line, 29 for each message: 0x71 is 113, 0x9C is 156.
    QStringList light = {"113", "255", "156", "2"};
    light += Repeat("0", 25);
    EXPECT_EQ(importer.LightFileName(), base + QStringLiteral("_LID"));
    EXPECT_EQ(ReadTextFileLines(importer.LightFileName()), light);
    QStringList stats = QStringList{"115", "255", "156", "2"} + Repeat("10", 25);
    // Types 3 and 4 share one file, in the sorted order of .AT3.
    stats += QStringList{"116", "255", "156", "2"} + Repeat("31", 25);
    EXPECT_EQ(ReadTextFileLines(importer.StatisticFileName()), stats);

    const QStringList log = ReadTextFileLines(base + QStringLiteral(".LOG"));
    // First and last package follow file order, not time: the 09:00 row comes second, so 10:30
    // remains the first.
    const QStringList expected = {
        "Argos-TAG-7 package statistics:", "",
        "Total packages       : 9", "Valid packages       : 5", "Invalid packages     : 4",
        "Wrong CLSID          : 1", "Empty sensor columns : 1", "Alarm                : 1",
        "Wrong satelite       : 1", "Time of first package: 2014-03-05 10:30:00\t",
        "Time of last package : 2014-03-05 12:00:00\t", "",
        "Argos-TAG-7 package statisticsAT2:", "",
        "Total packages       : 5", "Valid packages       : 4", "Failed FCS           : 1",
        "Invalid packages     : 5", "Wrong CLSID          : 1", "Empty sensor columns : 1",
        "Alarm                : 1", "Wrong satelite       : 1",
        "Time of first package: 2014-03-05 10:30:00\t", "Time of last package : 2014-03-05 12:00:00\t", "",
        "Argos-TAG-7 package statisticsAT3", "",
        "Total dropped duplicates : 1", "Total packages           : 3", "Total M1                 : 1",
        "Total M2                 : 0", "Total M3                 : 1", "Total M4                 : 1",
        "Total M5                 : 0", ""};
    EXPECT_EQ(log, expected);
}

TEST_F(ArgosImportTest, RefusedInput)
{
    const QString good = Export({Line(Clsid, "2014-03-05 10:30:00", "MA", "N", "4108", Stats)});
    TParseArgosData importer(std::make_shared<TSplitString>());
    // The tag becomes a folder and file name, so separators, spaces and an empty tag are refused.
    for (const char* tag : {"../x", "a/b", "", "tag 1"}) {
        SCOPED_TRACE(tag);
        EXPECT_THROW(importer.ProcessArgosFile(good, Clsid, HexId, QString::fromLatin1(tag), {"MA"}), EFileError);
    }
    // The refusal must come before any folder is made.
    EXPECT_FALSE(QFileInfo::exists(PtHverixFolder()));
    // The id is part of the file names too and is held to the same kind of check.
    EXPECT_THROW(importer.ProcessArgosFile(good, QStringLiteral("12/.."), HexId, QStringLiteral("T"), {"MA"}),
                 EFileError);

    // A message byte that is not hexadecimal stops the import at its line.
    const QString bad = Export({Line(Clsid, "2014-03-05 10:30:00", "MA", "N", "4108", Stats),
                                Line(Clsid, "2014-03-05 10:40:00", "MA", "N", "4108",
                                     QStringList{"73", "FF", "9C", "0Z"} + Repeat("0A", 25))});
    TParseArgosData second(std::make_shared<TSplitString>());
    try {
        second.ProcessArgosFile(bad, Clsid, HexId, QStringLiteral("T"), {"MA"});
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 3"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("0Z"))) << e.Message().toStdString();
    }
}

}  // namespace

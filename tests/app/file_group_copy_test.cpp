/*
 * Checks which files belong to a measurement's group and how they are copied into a folder named
 * after its sequence number. The type, sub-type and version give the list of extensions; the copy
 * goes through that list, takes the files that exist and puts 0- before their names. Copies from
 * an earlier retrieval are kept under a number, and the source files are left alone. The copy
 * tests work on real files in a temporary folder.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "app/file_group_copy.h"
#include "test_support.h"

namespace {

QStringList Split(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

}  // namespace

TEST(FileGroupCopy, ExtensionsFollowTheRecorderType)
{
    struct Case {
        TLoggerType type;
        bool subType;
        uint8_t version;
        const char* expected;
    };
    // The order is part of the result, because the lists are compared as they stand. The last two
    // rows differ in the version alone: PelluneGTnr gets .BTD at version 2 and not at 1.
    const Case cases[] = {
        // No set-up section: only the fixed files and the optional ones.
        {PelluneRoderNr, false, 23, ".DAT .CIT .DAB .OOR .DAD .MID .A90 .TNR .ACC .HAT"},
        // The set-up keys of Tavik Tarvo (DAT DAB BPD ONB ONL) after the fixed ones.
        {TavikTarvoNr, false, 21, ".DAT .CIT .DAB .OOR .DAD .MID .BPD .ONB .ONL .A90 .TNR .ACC .HAT"},
        // Its sub-type section lists only the online files, and no BPD is made.
        {TavikTarvoNr, true, 21, ".DAT .CIT .DAB .OOR .DAD .MID .ONB .ONL .A90 .TNR .ACC .HAT"},
        {TavikMagneticNr, false, 8, ".DAT .CIT .DAB .OOR .DAD .MID .BPD .A90 .TNR .ACC .MNR .MHN .MAG .HAT"},
        {PelluneCTDnr, false, 5, ".DAT .CIT .DAB .OOR .DAD .MID .BPD .BCD .A90 .TNR .ACC .HAT"},
        // Its set-up keys VOH and UPD after the fixed ones.
        {PelluneESnr, false, 2, ".DAT .CIT .DAB .OOR .DAD .MID .VOH .UPD .BPD .A90 .TNR .ACC .HAT .BTD"},
        {PelluneGTnr, false, 1, ".DAT .CIT .DAB .OOR .DAD .MID .BPD .A90 .TNR .ACC .HAT"},
        {PelluneGTnr, false, 2, ".DAT .CIT .DAB .OOR .DAD .MID .BPD .A90 .TNR .ACC .HAT .BTD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileGroupExtensions(c.type, c.subType, c.version), Split(c.expected))
            << int(c.type) << " sub-type " << c.subType << " version " << int(c.version);
}

TEST(FileGroupCopy, NamesOfTheGroupAndItsFolder)
{
    EXPECT_EQ(ConversionFolder(QStringLiteral("/data/T0125/"), 12), QStringLiteral("/data/T0125/12"));
    // A data path with or without a final slash gives the same folder, without a doubled slash.
    EXPECT_EQ(ConversionFolder(QStringLiteral("/data/T0125"), 12), QStringLiteral("/data/T0125/12"));
    EXPECT_EQ(FileGroupNameFor(QStringLiteral("/data/T0125/3T0125.MID")), QStringLiteral("0-3T0125.DAT"));
}

TEST(FileGroupCopy, CopiesTheMeasurementsFilesIntoTheSequenceFolder)
{
    const QString dataPath = MakeTempDir(QStringLiteral("group")) + QStringLiteral("/T0125/");
    const QString mid = dataPath + QStringLiteral("3T0125.MID");
    WriteTestBytes(dataPath + QStringLiteral("3T0125.DAT"), "dat 1");
    WriteTestBytes(dataPath + QStringLiteral("3T0125.CIT"), "cit 1");
    WriteTestBytes(dataPath + QStringLiteral("3T0125.DAD"), "12\r\n34\r\n");
    // Bytes that are not text show that the MID is copied as it is.
    WriteTestBytes(mid, QByteArray(64, '\x07'));
    // No .OOR: nothing was out of range; it is skipped without a word.

    const TFileGroupCopyResult r = CopyFileGroupToConversionFolder(dataPath, 3, mid, PelluneRoderNr, false, 23);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    const QString folder = dataPath + QStringLiteral("3");
    EXPECT_EQ(r.ConvDataPath, folder);
    EXPECT_EQ(r.FileGroupName, QStringLiteral("0-3T0125.DAT"));
    EXPECT_EQ(r.FileGroupTarget, folder + QStringLiteral("/0-3T0125.DAT"));
    // Zero means that no earlier copy was in the way and nothing had to be renamed.
    EXPECT_EQ(r.KeptAs, 0);
    // The copies are listed in the order of the extensions. DAB and OOR stand between CIT and DAD
    // there, but have no file and leave no gap.
    EXPECT_EQ(r.Copied, QStringList({folder + QStringLiteral("/0-3T0125.DAT"), folder + QStringLiteral("/0-3T0125.CIT"),
                                     folder + QStringLiteral("/0-3T0125.DAD"), folder + QStringLiteral("/0-3T0125.MID")}));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/0-3T0125.DAD")), QByteArray("12\r\n34\r\n"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/0-3T0125.MID")), QByteArray(64, '\x07'));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/0-3T0125.OOR")));
    // The retrieval's own files stay where and as they were.
    EXPECT_EQ(ReadAll(dataPath + QStringLiteral("3T0125.DAD")), QByteArray("12\r\n34\r\n"));
    EXPECT_EQ(ReadAll(dataPath + QStringLiteral("3T0125.DAT")), QByteArray("dat 1"));
}

// A number goes in front of the old copy's full name, so 0-3T0125.DAT becomes 1-0-3T0125.DAT and
// the plain 0- name is free for the newest copy.
TEST(FileGroupCopy, ASecondRetrievalKeepsTheFirstCopyUnderANumber)
{
    const QString dataPath = MakeTempDir(QStringLiteral("again")) + QStringLiteral("/T0125/");
    const QString mid = dataPath + QStringLiteral("3T0125.MID");
    const QString folder = dataPath + QStringLiteral("3/");
    WriteTestBytes(dataPath + QStringLiteral("3T0125.DAT"), "first");
    WriteTestBytes(dataPath + QStringLiteral("3T0125.DAD"), "1\r\n");
    ASSERT_TRUE(CopyFileGroupToConversionFolder(dataPath, 3, mid, PelluneRoderNr, false, 23).Ok);
    // A reconversion's numbered copy lies in the same folder.
    WriteTestBytes(folder + QStringLiteral("1-3T0125.DAT"), "reconverted");

    WriteTestBytes(dataPath + QStringLiteral("3T0125.DAT"), "second");
    WriteTestBytes(dataPath + QStringLiteral("3T0125.DAD"), "2\r\n");
    const TFileGroupCopyResult r = CopyFileGroupToConversionFolder(dataPath, 3, mid, PelluneRoderNr, false, 23);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    // One number serves the whole group, so the DAT and DAD of the same retrieval can still be
    // matched.
    EXPECT_EQ(r.KeptAs, 1);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("0-3T0125.DAT")), QByteArray("second"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("0-3T0125.DAD")), QByteArray("2\r\n"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("1-0-3T0125.DAT")), QByteArray("first"));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("1-0-3T0125.DAD")), QByteArray("1\r\n"));
    // The reconverted file also begins with 1-, but its name lacks the 0-, so it neither uses up
    // the number 1 nor gets overwritten.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("1-3T0125.DAT")), QByteArray("reconverted"));

    // A third one takes the next number.
    ASSERT_TRUE(CopyFileGroupToConversionFolder(dataPath, 3, mid, PelluneRoderNr, false, 23).Ok);
    // The source was not changed before the third copy, so the file kept under 2 and the new 0-
    // file both hold the second text.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("2-0-3T0125.DAT")), QByteArray("second"));
}

TEST(FileGroupCopy, AFolderThatCannotBeMadeIsAMessageAndNothingChanges)
{
    const QString dataPath = MakeTempDir(QStringLiteral("blocked")) + QStringLiteral("/T0125/");
    const QString mid = dataPath + QStringLiteral("3T0125.MID");
    WriteTestBytes(dataPath + QStringLiteral("3T0125.DAT"), "dat");
    // A plain file with the folder's name makes creating the folder fail on every platform,
    // without a need for access rights.
    WriteTestBytes(dataPath + QStringLiteral("3"), "a file where the folder should be");

    const TFileGroupCopyResult r = CopyFileGroupToConversionFolder(dataPath, 3, mid, PelluneRoderNr, false, 23);
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Error, QStringLiteral("Cannot create ") + dataPath + QStringLiteral("3"));
    // The copy stops before the first file, so there is nothing to undo. The checks below confirm
    // that the blocking file and the source are both intact.
    EXPECT_TRUE(r.Copied.isEmpty());
    EXPECT_EQ(ReadAll(dataPath + QStringLiteral("3")), QByteArray("a file where the folder should be"));
    EXPECT_EQ(ReadAll(dataPath + QStringLiteral("3T0125.DAT")), QByteArray("dat"));
}

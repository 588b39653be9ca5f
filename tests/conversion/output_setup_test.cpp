// The output files of a conversion pass: the dump checks, exactly the files
// and data sets a recorder type gets, the check of every target before any
// is made (earlier results stay when one is in the way), and the heads of
// the extra files.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <vector>

#include "../common/test_support.h"
#include "conversion/conversion_driver.h"
#include "conversion/conversion_reporter.h"
#include "conversion/conversion_text_file.h"
#include "conversion/output_setup.h"
#include "conversion/pass_state.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_files_setup.h"
#include "foundation/recorder_state.h"

namespace {

// A caption and text as the reporter received them, both kept whole because the tests compare the
// exact wording.
struct TMessage {
    QString Caption;
    QString Text;
};

// Keeps what a pass reports, in call order, instead of showing it. The fixture owns one reporter
// for all the passes of a test and Recorder() does not empty it, so a test that counts errors case
// by case clears Errors before each set-up.
class TRecordingReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString& ACaption, const QString& AText) override { Messages.push_back({ACaption, AText}); }
    void Error(const QString& ACaption, const QString& AText) override { Errors.push_back({ACaption, AText}); }
    std::vector<TMessage> Messages;
    std::vector<TMessage> Errors;
};

// Folders are listed too, because several tests put a folder where an output should go. The result
// holds names only: equal sets before and after show that nothing was added or removed, but a file
// with changed content needs ReadAll as well.
std::set<QString> FileNames(const QString& ADir)
{
    const QStringList names = QDir(ADir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    return {names.begin(), names.end()};
}

// A pass of the current recorder over TEST.DAD in a fresh folder.
class OutputSetupTest : public ::testing::Test {
protected:
    // Globals are reset before the recorder types are enabled, so the reset cannot undo that. Path
    // ends in .DAT and the dump in .DAD; the other outputs take their base name from Path. No pass
    // exists yet: a test calls Recorder() before it uses Pass.
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        Dir = MakeTempDir(QStringLiteral("outputs"));
        Path = Dir + QStringLiteral("/TEST.DAT");
        Dad = Dir + QStringLiteral("/TEST.DAD");
        Parameters.APath = Path;
    }
    void TearDown() override
    {
        // The pass is destroyed first, while the globals it worked with are still in place.
        // Removing the clock override keeps the fixed time of the head test from reaching later
        // tests.
        Pass.reset();
        ResetPassState();
        SetClockOverride(nullptr);
        ResetGlobals();
    }

    // Makes a recorder current and builds a new pass for it. The type is set and checked before
    // anything is built on it, since the data sets are created from the current logger. Path and
    // Parameters.APath are read as they stand at the call, so a test that moves to another folder
    // changes them first.
    void Recorder(TLoggerType AType, uint8_t AFirmware = 1, bool ASubType = false, uint8_t ASubIndex = 0)
    {
        CurrentLogger().SetTypeNr(AType);
        ASSERT_EQ(CurrentLogger().TypeNr(), AType);
        CurrentLogger().SetRecVersion(AFirmware);
        CurrentLogger().SetSubTypeActive(ASubType);
        SubTypeIndex() = ASubIndex;
        ResetPassState();
        CreateDataSets(CurrentLogger(), Path, Sets, true);
        // The new pass is complete before the assignment destroys the former one, so for a moment
        // both exist, built from the same Sets and Reporter.
        Pass = std::make_unique<TConversionPass>(Parameters, TConvertOOR{T, P, Ti, C, L, A}, Sets, Reporter);
    }

    // What a successful conversion does with the text outputs.
    void CommitAll()
    {
        // The dump is closed and its .DAC detached before the loop commits the text files. Until a
        // Commit the outputs do not stand under their final names, which the tests check just
        // before they call this.
        Pass->S.Dump.CloseDump();
        Pass->S.Dump.DetachDac();
        for (TConversionTextFile* file : Pass->S.Files.All())
            file->Commit();
    }

    // Names the outputs that are begun but not yet committed, by the name each will have in the
    // end. Files.All() also yields files the current type does not use, so the Pending() test
    // picks out the ones in use.
    std::set<QString> PendingNames()
    {
        std::set<QString> names;
        for (TConversionTextFile* file : Pass->S.Files.All())
            if (file->Pending())
                names.insert(QFileInfo(file->TargetPath()).fileName());
        return names;
    }

    // A slot of Sets and the name at the same index of DataKindNames belong to one kind; an empty
    // slot means that the recorder has no data set of that kind.
    std::set<QString> DataSetKinds()
    {
        std::set<QString> kinds;
        for (int i = 0; i < DataKindCount; ++i)
            if (Sets[static_cast<size_t>(i)])
                kinds.insert(QString::fromLatin1(DataKindNames[static_cast<size_t>(i)]));
        return kinds;
    }

    // The state a refused set-up has to leave: the dump closed again and no text output pending.
    // Files on disk are not looked at here, so the tests compare the folder's names themselves.
    void ExpectNothingLeftOpen()
    {
        EXPECT_FALSE(Pass->S.Dump.DadFile.IsOpen());
        EXPECT_TRUE(PendingNames().empty());
    }

    // Tests that work in several folders reassign Path and Dad and copy Path to Parameters.APath.
    QString Dir, Path, Dad;
    TConvertParameters Parameters;
    TOOR T, P, Ti, C, L;
    TOORArray A;
    TDataSets Sets;
    TRecordingReporter Reporter;
    // Declared last, so it would be destroyed before the sets, parameters and reporter it was
    // built with, even without the reset in TearDown.
    std::unique_ptr<TConversionPass> Pass;
};

// The data kinds a section of the recorder-files set-up lists.
std::set<QString> ListedKinds(const QString& ASection)
{
    // A section can hold other keys, so only these kinds are picked out, whatever their letter
    // case. They are returned in upper case to compare equal with DataSetKinds(); a section with
    // none of them gives an empty set.
    static const QStringList kinds = {"BPD", "VOH", "DAT", "DAB", "UPD", "CBT", "TNR", "ACC", "ACT", "DAX"};
    std::set<QString> listed;
    for (const QString& key : RecorderFilesSetup().ReadSection(ASection))
        if (kinds.contains(key.toUpper()))
            listed.insert(key.toUpper());
    return listed;
}

// Runs set-up and commit for each type and compares whole sets, so a surplus file fails the test
// just as a lacking one does. The data sets are checked twice: against the case's own list and
// against the section that RecorderFilesSection picks. For the Kesto type the list is itself read
// from a named section, so there the second check shows that the type leads to the same kinds.
TEST_F(OutputSetupTest, CreatesExactlyTheFilesAndDataSetsOfTheType)
{
    struct TCase {
        TLoggerType Type;
        bool SubType;
        uint8_t SubIndex;
        std::set<QString> Files;  // besides the dump
        std::set<QString> Kinds;  // data sets
    };
    // No main-window data file name is set in this test, so .HAT and .RQI are expected beside the
    // other files, named after Path. The next test covers the other case.
    const std::vector<TCase> cases = {
        {TavikZibboNr, false, 0, {"TEST.DAB", "TEST.DAT", "TEST.DAC", "TEST.OOR"}, {"BPD", "DAT", "DAB"}},
        // The temperature-only variant's section lists no data kind: rows go to the text files.
        {TavikZibboNr, true, 1, {"TEST.DAB", "TEST.DAT", "TEST.DAC", "TEST.OOR"}, {}},
        {TavikKestoHrtActivityNr, false, 0, {"TEST.DAB", "TEST.DAT", "TEST.DAC", "TEST.OOR", "TEST.HAT", "TEST.RQI"},
         ListedKinds(QStringLiteral("Tavik Kesto-HRT ACT"))},
        // A stationary recorder writes no .DAB and .DAT text files: its rows
        // go to its data sets.
        {PelluneTDNr, false, 0, {"TEST.DAC", "TEST.OOR"}, {"BPD", "DAT", "DAB"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << int(c.Type) << " sub-type " << c.SubType);
        // Each case gets its own folder, or the files committed for the type before would turn up
        // in the final comparison.
        const QString dir = MakeTempDir(QStringLiteral("type"));
        Path = dir + QStringLiteral("/TEST.DAT");
        Dad = dir + QStringLiteral("/TEST.DAD");
        Parameters.APath = Path;
        WriteTestBytes(Dad, "12\r\n34\r\n56\r\n");
        Recorder(c.Type, 1, c.SubType, c.SubIndex);

        EXPECT_EQ(DataSetKinds(), c.Kinds);
        EXPECT_EQ(DataSetKinds(), ListedKinds(RecorderFilesSection(c.Type, c.SubType)));
        ASSERT_TRUE(SetupDataFiles(*Pass, Path, Dad));
        EXPECT_TRUE(Reporter.Errors.empty());
        EXPECT_TRUE(Pass->S.Dump.DadFile.IsOpen());
        // The pending names are already the complete list; CommitAll() below adds no output to it.
        EXPECT_EQ(PendingNames(), c.Files);
        // Nothing is in place before the conversion succeeds.
        for (const QString& name : c.Files)
            EXPECT_FALSE(QFileInfo::exists(dir + QLatin1Char('/') + name)) << name.toStdString();

        CommitAll();
        std::set<QString> expected = c.Files;
        // The dump lies in the same folder and must still be there after the commit.
        expected.insert(QStringLiteral("TEST.DAD"));
        EXPECT_EQ(FileNames(dir), expected);
        // The .DAC already has its first line from the set-up, while the .OOR is committed without
        // a single byte: an output with no content is still put in place.
        EXPECT_EQ(ReadAll(dir + QStringLiteral("/TEST.DAC")),
                  QByteArray("------------  1  -----------------------------------\r\n"));
        EXPECT_EQ(ReadAll(dir + QStringLiteral("/TEST.OOR")), QByteArray());
    }
}

TEST_F(OutputSetupTest, HeartRateFilesTakeTheMainWindowsDataFileName)
{
    const QString mainDir = MakeTempDir(QStringLiteral("main"));
    MainFormDataFileName() = mainDir + QStringLiteral("/MAIN.DAT");
    // Set before the set-up, because the column heads are written there; the .RQI head below shows
    // the tab between its columns.
    FieldSeparatorChar() = QLatin1Char('\t');
    WriteTestBytes(Dad, "1\r\n");
    Recorder(TavikKestoHrtActivityNr);
    ASSERT_TRUE(SetupDataFiles(*Pass, Path, Dad));
    CommitAll();
    EXPECT_EQ(FileNames(mainDir), (std::set<QString>{"MAIN.HAT", "MAIN.RQI"}));
    EXPECT_EQ(ReadAll(mainDir + QStringLiteral("/MAIN.RQI")),
              QByteArray("Rnr\tHR\tQI\r\n---------------------------------\r\n"));
    EXPECT_FALSE(QFileInfo::exists(Dir + QStringLiteral("/TEST.HAT")));
}

// Each case fails on the dump itself, so no target may be touched. A dump with only line ends and
// blanks counts as empty, just like one of zero bytes. A folder under the dump's name does exist,
// so it gets the "in use" text and not "Not Found". The texts break their lines with a lone \r.
TEST_F(OutputSetupTest, DumpProblemsStopBeforeAnyOutput)
{
    struct TCase {
        const char* Name;
        QByteArray Content;  // empty name: no dump at all
        bool Folder;
        QString Caption;
        QString Text;
    };
    const QString missing = Dir + QStringLiteral("/NONE.DAD");
    const std::vector<TCase> cases = {
        {"", {}, false, QStringLiteral("DAD File Not Found"),
         QStringLiteral("Not found: ") + missing + QStringLiteral("\rTerminating conversion!")},
        {"EMPTY.DAD", {}, false, QStringLiteral("DAD File empty"),
         QStringLiteral("No data in ") + Dir + QStringLiteral("/EMPTY.DAD\rTerminating conversion!")},
        {"BLANK.DAD", "\r\n  \r\n\r\n", false, QStringLiteral("DAD File empty"),
         QStringLiteral("No data in ") + Dir + QStringLiteral("/BLANK.DAD\rTerminating conversion!")},
        {"FOLDER.DAD", {}, true, QStringLiteral("DADFile handle error"),
         Dir + QStringLiteral("/FOLDER.DAD is in use (by another program)\rTerminating conversion!")},
    };
    // One pass serves all the cases, which works because each refused set-up has to leave nothing
    // open.
    Recorder(TavikZibboNr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Caption.toStdString());
        QString dad = missing;
        if (*c.Name) {
            dad = Dir + QLatin1Char('/') + QLatin1String(c.Name);
            if (c.Folder)
                ASSERT_TRUE(QDir().mkpath(dad));
            else
                WriteTestBytes(dad, c.Content);
        }
        // Taken after the case's dump is written, so that the dump, and those of the cases before
        // it, stand on both sides of the comparison.
        const std::set<QString> before = FileNames(Dir);
        Reporter.Errors.clear();
        EXPECT_FALSE(SetupDataFiles(*Pass, Path, dad));
        ASSERT_EQ(Reporter.Errors.size(), 1u);
        EXPECT_EQ(Reporter.Errors[0].Caption, c.Caption);
        EXPECT_EQ(Reporter.Errors[0].Text, c.Text);
        EXPECT_EQ(FileNames(Dir), before);
        ExpectNothingLeftOpen();
    }
}

TEST_F(OutputSetupTest, ATargetInTheWayLeavesEveryEarlierResult)
{
    // Earlier results of the recorder, and in turn a folder in the way of a
    // later text output, of the .DAT, and of a data set's file.
    for (const char* blocked : {"TEST.OOR", "TEST.DAT", "TEST.BPD"}) {
        SCOPED_TRACE(blocked);
        const QString dir = MakeTempDir(QStringLiteral("blocked"));
        Path = dir + QStringLiteral("/TEST.DAT");
        Dad = dir + QStringLiteral("/TEST.DAD");
        Parameters.APath = Path;
        WriteTestBytes(Dad, "7\r\n8\r\n9\r\n");
        const std::vector<QString> earlier = {"TEST.DAB", "TEST.DAT", "TEST.DAC", "TEST.OOR", "TEST.BPD"};
        // Each earlier file holds its own name, such as "earlier TEST.DAC", so a file overwritten
        // with another's content would show up too. The blocked name is left out, as a folder
        // takes its place.
        for (const QString& name : earlier)
            if (name != QLatin1String(blocked))
                WriteTestBytes(dir + QLatin1Char('/') + name, "earlier " + name.toLatin1());
        const QString inTheWay = dir + QLatin1Char('/') + QLatin1String(blocked);
        ASSERT_TRUE(QDir().mkpath(inTheWay));
        const std::set<QString> before = FileNames(dir);

        Reporter.Errors.clear();
        Recorder(TavikZibboNr);
        // Without this data set TEST.BPD would be no target, and the last round would not test
        // what it is meant to.
        ASSERT_TRUE(Sets[dkBPD]);
        EXPECT_FALSE(SetupDataFiles(*Pass, Path, Dad));
        ASSERT_EQ(Reporter.Errors.size(), 1u);
        EXPECT_EQ(Reporter.Errors[0].Caption, QStringLiteral("File handle error"));
        EXPECT_EQ(Reporter.Errors[0].Text, inTheWay + QStringLiteral(" is in use (by another program)\rTerminating conversion!"));
        ExpectNothingLeftOpen();
        // Nothing was made, nothing replaced.
        EXPECT_EQ(FileNames(dir), before);
        for (const QString& name : earlier) {
            if (name != QLatin1String(blocked)) {
                EXPECT_EQ(ReadAll(dir + QLatin1Char('/') + name), "earlier " + name.toLatin1());
            }
        }
    }
}

// The dump passed in is TEST.DAC, the very name the .DAC output gets from Path. It has data and
// passes the dump checks, so the refusal comes from the check of the targets, and the bytes must
// be unchanged afterwards.
TEST_F(OutputSetupTest, TheDumpIsNeverATarget)
{
    // A reconversion of a test file whose name is one of the results.
    const QString dump = Dir + QStringLiteral("/TEST.DAC");
    WriteTestBytes(dump, "1\r\n2\r\n");
    Recorder(TavikZibboNr);
    EXPECT_FALSE(SetupDataFiles(*Pass, Path, dump));
    ASSERT_EQ(Reporter.Errors.size(), 1u);
    EXPECT_EQ(Reporter.Errors[0].Text, dump + QStringLiteral(" is in use (by another program)\rTerminating conversion!"));
    EXPECT_EQ(ReadAll(dump), QByteArray("1\r\n2\r\n"));
    ExpectNothingLeftOpen();
}

// Only asks for the targets; no dump is written and no file made. The firmware can decide:
// PelluneGTnr has no extra file with version 1 and a .BTD with version 2. Vectors are compared, so
// the order counts.
TEST_F(OutputSetupTest, ExtraFilesOfTheTypesThatHaveThem)
{
    struct TCase {
        TLoggerType Type;
        uint8_t Firmware;
        std::vector<QString> Extensions;
    };
    const std::vector<TCase> cases = {
        {PelluneESnr, 1, {"BTD"}},
        {PelluneGTnr, 1, {}},
        {PelluneGTnr, 2, {"BTD"}},
        {TavikCTDNr, 1, {"BCD"}},
        {TavikLogicCTDNr, 1, {"BCD"}},
        {PelluneCTDnr, 1, {"BCD"}},
        {TavikGeoMagNr, 1, {"MNR", "MHN", "MAG", "BMD", "BAD"}},
        {TavikZibboNr, 1, {}},
        {TavikKestoHrtActivityNr, 1, {"A90"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        Recorder(c.Type, c.Firmware);
        std::vector<QString> extensions;
        for (const TOutputTarget& t : ExtraFileTargets(*Pass, Path))
            extensions.push_back(QFileInfo(t.Path).suffix());
        EXPECT_EQ(extensions, c.Extensions);
    }
}

// SetupDataFiles does not make the .BTD itself, which is left to CreateBtdFile, but it already
// checks that target. A conflict therefore shows up while the earlier .DAT is still untouched.
TEST_F(OutputSetupTest, ATargetOfALaterExtraFileIsCheckedBeforeAnyIsMade)
{
    WriteTestBytes(Dad, "1\r\n");
    WriteTestBytes(Dir + QStringLiteral("/TEST.DAT"), "earlier dat");
    ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/TEST.BTD")));
    const std::set<QString> before = FileNames(Dir);
    Recorder(PelluneESnr);
    EXPECT_FALSE(SetupDataFiles(*Pass, Path, Dad));
    ASSERT_EQ(Reporter.Errors.size(), 1u);
    EXPECT_TRUE(Reporter.Errors[0].Text.startsWith(Dir + QStringLiteral("/TEST.BTD is in use")));
    EXPECT_EQ(FileNames(Dir), before);
    EXPECT_EQ(ReadAll(Dir + QStringLiteral("/TEST.DAT")), QByteArray("earlier dat"));
    ExpectNothingLeftOpen();
}

TEST_F(OutputSetupTest, BtdAndBcdHeads)
{
    // The head contains the current time, so the clock is fixed. In the date format "/" stands for
    // the separator set below: 5 March 2024 becomes 05.03.2024.
    SetFixedClock(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    TFormatSettings& system = SystemFormatSettings();
    system.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    system.DateSeparator = QLatin1Char('.');
    system.LongTimeFormat = QStringLiteral("hh:nn:ss");
    system.TimeSeparator = QLatin1Char(':');
    DatFormatOptions() = TDatFormatOptions{1, 0, 2, 0, 0, 1};
    WriteTestBytes(Dad, "1\r\n");

    // The part both heads share. "12R0042" is the sequence number 12 followed directly by the
    // recorder name R0042, both set in the loop below.
    const QByteArray common =
        "#B\tDate-time:\t05.03.2024 14:07:09\r\n"
        "#1\tRecorder:\t12R0042\r\n"
        "#2\tFile type:\t0\r\n"
        "#3\tColumns:\t5\r\n"
        "#4\tChannels:\t2\r\n"
        "#5\tField separation:\t0\r\n"
        "#6\tDecimal point:\t1\r\n"
        "#7\tDate def.:\t0\t2\r\n"
        "#8\tTime def.:\t0\r\n";
    struct TCase {
        TLoggerType Type;
        uint8_t Firmware;
        bool (*Create)(TConversionPass&, const QString&);
        const char* Name;
        QByteArray Channels;
    };
    const std::vector<TCase> cases = {
        {PelluneESnr, 1, &CreateBtdFile, "TEST.BTD",
         "#9\tChannel 1:\tTcorbin\tTcbin\t0\t1\r\n"
         "#10\tChannel 2:\tTcorbin-Tbin\tTdiff\t0\t1\r\n"
         "#30\tTrend Type Number:\t24\r\n"},
        {TavikCTDNr, 1, &CreateBcdFile, "TEST.BCD",
         "#9\tChannel 1:\tCcorbin\tCcor\t0\t1\r\n"
         "#10\tChannel 2:\tCcorbin-Cbin\tCdiff\t0\t1\r\n"
         "#30\tTrend Type Number:\t21\r\n"},
    };
    // Both cases use one folder, so the second set-up finds the files committed by the first.
    // Plain files from an earlier run are accepted as targets and replaced; only something that
    // cannot be replaced, such as a folder, stops the set-up.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Recorder(c.Type, c.Firmware);
        CurrentLogger().SetSequenceNumber(12);
        CurrentLogger().RecorderName = QStringLiteral("R0042");
        ASSERT_TRUE(SetupDataFiles(*Pass, Path, Dad));
        ASSERT_TRUE(c.Create(*Pass, Path));
        CommitAll();
        EXPECT_EQ(ReadAll(Dir + QLatin1Char('/') + QLatin1String(c.Name)), common + c.Channels);
    }
}

// TEST.MNR is a plain file when the set-up checks it and a folder when CreateMnrFile wants to
// write it. The late failure has to undo the whole set-up: the dump is closed and the pending
// texts are dropped, so only the dump and that folder remain.
TEST_F(OutputSetupTest, AnExtraFileThatCannotBeMadeDropsTheSetUp)
{
    WriteTestBytes(Dad, "1\r\n");
    WriteTestBytes(Dir + QStringLiteral("/TEST.MNR"), "earlier mnr");
    Recorder(TavikGeoMagNr);
    ASSERT_TRUE(SetupDataFiles(*Pass, Path, Dad));
    // Something takes the name after the set-up's check.
    ASSERT_TRUE(QFile::remove(Dir + QStringLiteral("/TEST.MNR")));
    ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/TEST.MNR")));
    EXPECT_FALSE(CreateMnrFile(*Pass, Path));
    ASSERT_EQ(Reporter.Errors.size(), 1u);
    EXPECT_EQ(Reporter.Errors[0].Caption, QStringLiteral("File handle error"));
    ExpectNothingLeftOpen();
    EXPECT_EQ(FileNames(Dir), (std::set<QString>{"TEST.DAD", "TEST.MNR"}));
}

}  // namespace

// The group block of a radio recorder's information report, with the group
// found the way the program finds it: the recorder's settings file names
// the group, whose file holds the member.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "data/group_operations.h"
#include "data/logger_group.h"
#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/information_report.h"
#include "memory_reports/retrieval_services.h"
#include "programming/sequence_record.h"
#include "programming/settings_report.h"
#include "test_support.h"

namespace {

// Drives the report writers through real files. A test saves a group with TLoggerGroup, has
// NameGroup enter its name in the recorder's ini file, makes that recorder current and searches
// the report text for the group block. The steps share the program's globals, so each test starts
// from reset globals, a fixed clock, an emptied Groups folder and new temporary folders. Group and
// ini entry must both be on disk before a report is written, because the lookup installed in SetUp
// finds the member through them.
class GroupReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        // This folder lies under the program folder, not in a temporary one, so groups saved by an
        // earlier test or run would otherwise still be there.
        QDir(ProgramFolder() + QStringLiteral("/Groups")).removeRecursively();
        TypePath() = MakeTempDir(QStringLiteral("type"));
        dir = MakeTempDir(QStringLiteral("rit"));
        // What the program installs at start-up.
        InstallRetrievalServices();
    }
    void TearDown() override
    {
        SetClockOverride({});
        ResetGlobals();
        SetRitGroupMemberFinder({});
    }
    // Type and serial number are set before SetRecorderName, and the resulting name gives the path
    // of the .RIT file. A failed write is reported with EXPECT_TRUE because ASSERT_TRUE cannot be
    // used in a function that returns a value.
    QString WriteReportFor(TLoggerType AType, uint16_t ASerial, int ASequence)
    {
        TCurrentLogger& logger = CurrentLogger();
        logger.SetTypeNr(AType);
        logger.SetSerialNumber(ASerial);
        logger.SetSequenceNumber(ASequence);
        logger.SetRecorderName();
        RecorderFileBase() = QDir(dir).filePath(logger.RecorderName);
        RIDImage() = TRegisterImage(LoggerTypeTable[AType].MaxInd);
        EXPECT_TRUE(WriteRITFile(false));
        return DecodeWindows1252(ReadAll(RecorderFileBase() + QStringLiteral(".RIT")));
    }
    // Type and serial number choose the ini file, the sequence number its section, so all three
    // must fit the report that is to find the group.
    void NameGroup(TLoggerType AType, uint16_t ASerial, int ASequence, const QString& AName)
    {
        TIniStore ini(TCurrentLogger::RecIniFileName(AType, ASerial));
        ini.WriteString(GroupIniSection(ASequence), QStringLiteral("Group"), AName);
        ini.UpdateFile();
    }
    QString dir;
};

TEST_F(GroupReportTest, RadioRecordersListTheirGroupMember)
{
    {
        std::unique_ptr<TLoggerGroup> g(
            TLoggerGroup::Create2(QStringLiteral("Reef"), QString(), {FileGroupListener()}, false, atOrbanel));
        g->FG_MscrON = true;
        g->AddLogger(QStringLiteral("first"), QString(), 0, 1, 500, TavikQuelpNr);
        // Added second, hence "Member: 2" in the report. The 0 and 77 are the sequence and serial
        // number that the lookup has to match.
        rLogger* m = g->AddLogger(QStringLiteral("North"), QString(), 0, 0, 77, TavikQuelpRfHrtNr);
        m->F_RFinterval = 15;
        m->F_Mshift = 3;
        m->F_Sshift = 20;
        g->Save();
    }
    NameGroup(TavikQuelpRfHrtNr, 77, 0, QStringLiteral("Reef"));
    const QString text = WriteReportFor(TavikQuelpRfHrtNr, 77, 0);
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\r\n\tIn Group : Reef\r\n\t   Member: 2\tAlias: North\r\n"
                                             "\tRF interval (min): 15\r\n\tMinutes int. ON: True\r\n"
                                             "\tMinutes shift: 3\r\n\tSeconds shift: 20\r\n")))
        << text.toStdString();

    // Another radio recorder in no group, and a group file gone corrupt:
    // the report is written without the block.
    EXPECT_FALSE(WriteReportFor(TavikZibboRFnr, 78, 0).contains(QStringLiteral("In Group")));
    // The ini file still names Reef, so the lookup reaches this file, now cut down to two bytes.
    // The explicit length 2 keeps the zero byte, and closing the file puts the bytes on disk
    // before the report reads them.
    QFile bad(GroupFilePath(QStringLiteral("Reef")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x01\x00", 2);
    bad.close();
    EXPECT_FALSE(WriteReportFor(TavikQuelpRfHrtNr, 77, 0).contains(QStringLiteral("In Group")));
}

// The settings report of a radio recorder's new sequence names the group
// member of that sequence: the one after the recorder's current sequence.
TEST_F(GroupReportTest, SettingsReportOfANewSequenceListsItsGroupMember)
{
    {
        std::unique_ptr<TLoggerGroup> g(
            TLoggerGroup::Create2(QStringLiteral("Lagoon"), QString(), {FileGroupListener()}, false, atOrbanel));
        rLogger* m = g->AddLogger(QStringLiteral("South"), QString(), 0, 5, 91, TavikZibboRFnr);
        m->F_RFinterval = 4;
        g->Save();
    }
    NameGroup(TavikZibboRFnr, 91, 5, QStringLiteral("Lagoon"));
    TCurrentLogger& logger = CurrentLogger();
    logger.SetTypeNr(TavikZibboRFnr);
    logger.SetSerialNumber(91);
    // The member and its ini section were stored under 5, which is 4 + 1; with 5 here the report
    // would look for sequence 6.
    logger.SetSequenceNumber(4);
    logger.SetRecorderName();
    const TRegisterImage image(LoggerTypeTable[TavikZibboRFnr].MaxInd);
    QStringList lines;
    WriteSettingsReportBody(lines, QStringLiteral("new.RDT"), CalcIntervalTable().Rows, image,
                            LoggerTypeTable[TavikZibboRFnr].MaxInd);
    // A missing line gives -1 and fails the check below, as does a block at the very top, index 0.
    const qsizetype at = lines.indexOf(QStringLiteral("\tIn Group : Lagoon"));
    ASSERT_GE(at, 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.value(at + 1), QStringLiteral("\t   Member: 1\tAlias: South"));
    EXPECT_EQ(lines.value(at + 2), QStringLiteral("\tRF interval (min): 4"));
}

}  // namespace

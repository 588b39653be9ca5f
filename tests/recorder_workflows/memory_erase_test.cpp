// The memory erase of a new sequence and the clock trim write against the
// simulated recorder, with the progress lines the form would show.
#include <gtest/gtest.h>

#include <QFile>

#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "foundation/global_variables.h"
#include "link/link_test_support.h"
#include "link/smart_erase.h"
#include "programming/memory_erase.h"
#include "programming/nms_progress.h"
#include "recorder_workflows/sequence_sim_test_support.h"
#include "programming/snms_report.h"

namespace {

// The tests size the used memory in blocks of 64 KB.
constexpr int Block = 65536;

// Each test picks a recorder with Start(), runs one erase or trim call, and compares the
// simulator's record of it with the progress lines, message boxes and report file. The erase calls
// return 2 for success and 1 for a fault.
class MemoryEraseTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals("programming");
        SetMessageBoxPresenter(&boxes);
        folder = MakeTempDir(QStringLiteral("erase"));
        SetProgramFolder(folder);
        SnmsBaseName() = folder + QStringLiteral("/1T0001");
        SnmsPostEraseTest() = false;
        RecordNmsLines(receiver, lines);
    }
    void TearDown() override
    {
        // The presenter points to a member of this fixture, so it is taken back before the fixture
        // goes.
        SetMessageBoxPresenter(nullptr);
        SimLinkTest::TearDown();
    }
    void Start(TLoggerType AType, uint8_t AVersion, int AUsedBytes)
    {
        recsim::RecorderConfig c = Config(AType);
        c.version = AVersion;
        // Zero bytes count as used memory, so AUsedBytes decides which blocks a smart erase has to
        // clear.
        c.memory = QByteArray(AUsedBytes, '\x00');
        Connect(c);
        CurrentLogger().SetRecVersion(AVersion);
        RIDImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0);
        RIDImage()[11] = 1;
        // The log then holds only what the tested call sends, which the checks for an empty log
        // rely on.
        sim->clearLog();
    }
    QObject receiver;
    QStringList lines;
    TRecordedBoxes boxes;
    QString folder;
};

TEST_F(MemoryEraseTest, SmartEraseOfUsedBlocks)
{
    Start(TavikKestoAtHrtNr, 1, Block + 10);
    EXPECT_EQ(EraseRecorderMemory(), 2);
    // Block + 10 bytes reach ten bytes into block 1, so two blocks are erased, the higher one
    // first.
    EXPECT_EQ(sim->state().erasedBlocks, (std::vector<int>{1, 0}));
    // The countdown replaces its own line, so only its last state and the result remain.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("Smart erase:\tBlock erase 0 blocks remaining"));
    EXPECT_EQ(lines[1], QStringLiteral("Smart erase:\tFinished OK"));
}

TEST_F(MemoryEraseTest, SmartEraseWithTotalEraseAndBlankTest)
{
    Start(TavikKestoAtHrtNr, 1, 0);
    int first = 0, last = 0;
    TFeatureBlocksUsed::GetFirstLastBlocks(CurrentLogger(), first, last);
    // The memory is filled only now because its size comes from the block range of the logger that
    // Start() set up. With a last block of 15, for example, 15 / 2 + 1 gives 8 used blocks; at
    // this fill the smart erase takes one total erase instead of single blocks.
    sim->setMemory(QByteArray((last / 2 + 1) * Block, '\x00'));
    SnmsPostEraseTest() = true;
    EXPECT_EQ(EraseRecorderMemory(), 2);
    EXPECT_EQ(sim->state().totalErases, 1);
    EXPECT_EQ(lines, (QStringList{"Smart erase:\tTotal erase", "Total Erasing Flash-1:     13 / 13",
                                  "Smart erase:\tFinished OK", "Flash post-erase test: \tOK"}));
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST_F(MemoryEraseTest, FailedTotalEraseCommandWritesReport)
{
    Start(TavikKestoHrtActivityNr, 1, 0);
    int first = 0, last = 0;
    TFeatureBlocksUsed::GetFirstLastBlocks(CurrentLogger(), first, last);
    sim->setMemory(QByteArray((last / 2 + 1) * Block, '\x00'));
    // The echo of command 42 stays away for good, so repeating the command cannot help.
    sim->addFault({recsim::FaultKind::NoEcho, 42, recsim::Always, -1, -1});
    EXPECT_EQ(EraseRecorderMemory(), 1);
    EXPECT_EQ(lines.last(), QStringLiteral("Smart erase:\tFault"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Total Erasing Flash-1:     Fault")));
    EXPECT_EQ(boxes.Shown, (QStringList{"Smart Erase fail in Total Erase|Can be an indication off a failing battery"}));
    // The report lies beside the sequence's base name in the temporary folder and has CRLF line
    // ends.
    const QStringList report = QString::fromLatin1(ReadAll(SnmsBaseName() + QStringLiteral(".MDT"))).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("\t   The Flash-1 Total Erase operation failed")));
}

TEST_F(MemoryEraseTest, TypesWithoutSmartErase)
{
    // The satellite tag: total erase of flash 1 with command 33.
    Start(PTHverixNr, 5, 1000);
    EXPECT_EQ(EraseRecorderMemory(), 2);
    EXPECT_EQ(sim->state().totalErases, 1);
    EXPECT_EQ(lines.value(0).left(30), QStringLiteral("Total Erasing Flash-1:     44 "));
    EXPECT_TRUE(lines.value(0).endsWith(QStringLiteral(" / 31")));
    // The first simulator is stopped before Start() brings up another type in the same test.
    sim->stop();

    // The Tarvo-HRT below firmware 6 is not erased at all.
    Start(TavikTarvoHRTnr, 5, 1000);
    // The result is 2 here too, so it does not prove that anything was erased; the empty log shows
    // that nothing was sent.
    EXPECT_EQ(EraseRecorderMemory(), 2);
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
}

// Tarvo-F: pages 2..255, then sectors 1..31 from firmware 14 (1..15
// below); run here over a shortened range (each page waits 100 ms).
TEST_F(MemoryEraseTest, PagesAndSectors)
{
    Start(TavikTarvoFNr, 14, 0);
    ResetPageSectorErase();
    EXPECT_EQ(EraseProgress().TotalPages, 255);
    EXPECT_EQ(EraseProgress().TotalSectors, 31);
    CurrentLogger().SetRecVersion(13);
    // The totals are worked out from the current firmware version at the reset, so a changed
    // version needs another reset.
    ResetPageSectorErase();
    EXPECT_EQ(EraseProgress().TotalSectors, 15);

    // Set after the reset, which would overwrite them. The totals are the last numbers, not
    // counts: 6 with a first page of 2 means five pages.
    EraseProgress().TotalPages = 6;
    EraseProgress().TotalSectors = 3;
    ASSERT_EQ(ErasePagesAndSectors(5, 5, 2, 1), 2);
    EXPECT_EQ(sim->state().erasedPages, (std::vector<int>{2, 3, 4, 5, 6}));
    EXPECT_EQ(sim->state().erasedSectors, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(lines, (QStringList{"Erasing page:\t6  Finished OK", "Erasing sector:\t3  Finished OK"}));
}

// A page that fails twice is tried again and the run goes on; one that
// fails more often than its retries ends the erase with report 19 naming it. The echo
// switches are the user's again afterwards.
TEST_F(MemoryEraseTest, PageRetriesAndFailure)
{
    Start(TavikTarvoFNr, 10, 0);
    // Both switches are off beforehand, so a value left behind by the erase would show.
    DataEchoCheck() = false;
    SecondEchoCheck() = false;
    ResetPageSectorErase();
    EraseProgress().PagesDone = false;
    // Two missing echoes are within the five retries: page 2 succeeds at the third attempt and is
    // listed once.
    sim->addFault({recsim::FaultKind::NoEcho, 14, 2, -1, -1});
    EraseProgress().TotalPages = 4;
    EraseProgress().TotalSectors = 2;
    ASSERT_EQ(ErasePagesAndSectors(5, 5, 2, 1), 2);
    EXPECT_EQ(sim->state().erasedPages, (std::vector<int>{2, 3, 4}));
    EXPECT_FALSE(DataEchoCheck());
    EXPECT_FALSE(SecondEchoCheck());

    // Here with one retry: the first attempt and the retry fail.
    ResetPageSectorErase();
    EraseProgress().TotalPages = 4;
    // The same two faults now use up the first attempt and the single retry, so the run ends at
    // page 2, the first one.
    sim->addFault({recsim::FaultKind::NoEcho, 14, 2, -1, -1});
    EXPECT_EQ(ErasePagesAndSectors(1, 5, 2, 1), 1);
    EXPECT_FALSE(DataEchoCheck());
    const QStringList report = QString::fromLatin1(ReadAll(SnmsBaseName() + QStringLiteral(".MDT"))).split(QStringLiteral("\r\n"));
    EXPECT_TRUE(report.contains(QStringLiteral("\t   on page 2 / 4")));
    EXPECT_EQ(lines.last(), QStringLiteral("Erasing page:\tFault"));
}

TEST_F(MemoryEraseTest, ClockTrimWrittenAndReadBack)
{
    Start(TavikKestoAtHrtNr, 1, 0);
    EXPECT_TRUE(WriteClockTrim(27, true));
    EXPECT_EQ(sim->clock().trim, 27);
    // One missing echo is enough for a false result.
    sim->addFault({recsim::FaultKind::NoEcho, 26, 1, -1, -1});
    EXPECT_FALSE(WriteClockTrim(28, true));
    sim->stop();

    // No trim register: nothing is sent.
    Start(TavikKestoHrtNr, 3, 0);
    // True means only that nothing failed; a caller cannot tell from it whether a trim was
    // written.
    EXPECT_TRUE(WriteClockTrim(27, true));
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
}

}  // namespace

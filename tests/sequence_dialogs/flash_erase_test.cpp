// The whole-flash erase of the Tarvo-F against the simulated recorder on
// the real serial path: every page and sector, retries, failure and cancel.
#include <gtest/gtest.h>

#include <QFile>
#include <thread>

#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "link/link_test_support.h"
#include "recorded_boxes.h"
#include "programming/snms_report.h"
#include "sequence_dialogs/flash_erase.h"

namespace {

// Runs the flash erase worker against a simulated recorder and compares what the simulator says
// was erased with the progress lines and message boxes a user would see. Start connects a
// simulator of the wanted firmware version and has to come before worker.Run, which returns 1 for
// a completed erase and 0 for a fault or a cancel. The worker's two signals build up lines, while
// boxes catches the message boxes through a global presenter that TearDown takes back.
class FlashErase : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals("programming");
        SetMessageBoxPresenter(&boxes);
        folder = MakeTempDir(QStringLiteral("flash"));
        SetProgramFolder(folder);
        SnmsBaseName() = folder + QStringLiteral("/1F0001");
        QObject::connect(&worker, &TFlashEraseWorker::lineAdded, &worker, [this](const QString& l) { lines << l; });
        // A replaced line overwrites the last one, so 254 page steps leave a single line. With no
        // line yet, last() would have nothing to refer to, and the text is appended.
        QObject::connect(&worker, &TFlashEraseWorker::lastLineReplaced, &worker, [this](const QString& l) {
            if (lines.isEmpty())
                lines << l;
            else
                lines.last() = l;
        });
    }
    void TearDown() override
    {
        // The global presenter points at the member boxes, so it must be cleared before the
        // fixture is destroyed.
        SetMessageBoxPresenter(nullptr);
        SimLinkTest::TearDown();
    }
    void Start(uint8_t AVersion)
    {
        recsim::RecorderConfig c = Config(TavikTarvoFNr);
        c.version = AVersion;
        Connect(c);
        CurrentLogger().SetRecVersion(AVersion);
        sim->clearLog();
    }
    static std::vector<int> Range(int AFrom, int ATo)
    {
        // Both ends are included: Range(2, 255) holds 254 numbers.
        std::vector<int> v;
        for (int i = AFrom; i <= ATo; ++i)
            v.push_back(i);
        return v;
    }
    TFlashEraseWorker worker;
    QStringList lines;
    TRecordedBoxes boxes;
    QString folder;
};

TEST_F(FlashErase, EveryPageThenEverySector)
{
    struct Case {
        uint8_t version;
        int sectors;
    };
    for (const Case c : {Case{13, 15}, Case{14, 31}}) {
        Start(c.version);
        lines.clear();
        EXPECT_EQ(worker.Run(), 1);
        EXPECT_EQ(sim->state().erasedPages, Range(2, 255));
        EXPECT_EQ(sim->state().erasedSectors, Range(1, c.sectors));
        EXPECT_EQ(lines, (QStringList{"Erasing page:\t255  Finished OK",
                                      QStringLiteral("Erasing sector:\t%1  Finished OK").arg(c.sectors)}));
        DisconnectRecorder();
        sim->stop();
    }
}

// A page that fails twice is tried again and the erase goes on; a sector
// that fails five times ends it with the sector's report.
TEST_F(FlashErase, RetriesThenFault)
{
    Start(10);
    sim->addFault({recsim::FaultKind::NoEcho, 14, 2, -1, -1});
    // The page fault clears after two tries, but five failures outlast the sector's retries, so
    // the pages are complete and no sector is.
    sim->addFault({recsim::FaultKind::NoEcho, 18, 5, -1, -1});
    EXPECT_EQ(worker.Run(), 0);
    EXPECT_EQ(sim->state().erasedPages, Range(2, 255));
    EXPECT_TRUE(sim->state().erasedSectors.empty());
    EXPECT_EQ(lines, (QStringList{"Erasing page:\t255  Finished OK", "Erasing sector:\tFault"}));
    EXPECT_TRUE(QFile::exists(SnmsBaseName() + QStringLiteral(".MDT")));
}

// A wrong reply names the failed step in its own box.
TEST_F(FlashErase, WrongDataIsReported)
{
    Start(10);
    sim->addFault({recsim::FaultKind::WrongDataEcho, 14, recsim::Always, -1, -1});
    EXPECT_EQ(worker.Run(), 0);
    EXPECT_EQ(lines, (QStringList{"Erasing page:\tFault"}));
    EXPECT_TRUE(boxes.Shown.contains(
        QStringLiteral("Page Erase: Replay error|Erasing Pages in the recorder failed !\rPlease retry the "
                       "\"Recorder\\Start new measurement sequence\" operation")));
}

TEST_F(FlashErase, CancelStopsAtTheNextCommand)
{
    Start(10);
    // Cancel once the recorder has erased its first page.
    std::thread canceller([this] {
        WaitFor([this] { return !sim->state().erasedPages.empty(); }, 30000);
        GlobalDelay().Cancel();
    });
    const int result = worker.Run();
    // Joined before any ASSERT can return, because destroying a joinable std::thread terminates
    // the program.
    canceller.join();
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("  Cancelled"))) << lines.last().toStdString();
    // Pages 2 to 255 make 254, so a smaller count shows the erase stopped among the pages.
    EXPECT_LT(sim->state().erasedPages.size(), 254u);
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

}  // namespace

// The smart erase against the simulated recorder: block probe, halving
// search, block erase of the used blocks only, total erase.
#include <gtest/gtest.h>

#include "foundation/memory_capacity.h"
#include "link/command_primitives.h"
#include "link/smart_erase.h"
#include "link_test_support.h"

namespace {

constexpr int Block = 65536;

class SmartEraseTest : public SimLinkTest {
protected:
    // A heart-rate activity tag whose memory holds AUsedBytes of data.
    void Start(int AUsedBytes, TLoggerType AType = TavikKestoAtHrtNr)
    {
        recsim::RecorderConfig c = Config(AType);
        c.memory = QByteArray(AUsedBytes, '\x00');
        Connect(c);
        TFeatureBlocksUsed::GetFirstLastBlocks(CurrentLogger(), first, last);
        sim->clearLog();
    }
    // Runs the iterator to its end; returns the number of probes.
    TSmartEraseIteratorStatus Run(TTotalEraseFunction ATotal = {})
    {
        TSmartEraseIterator it(CurrentLogger(), 1, std::move(ATotal));
        int steps = 0;
        while (it.Next() && ++steps < 1000) {
        }
        return it.Status();
    }
    int first = 0;
    int last = 0;
};

TEST_F(SmartEraseTest, UsedBlocksAreErasedTopDown)
{
    Start(2 * Block + 100);  // blocks 0, 1 and 2 hold data
    ASSERT_GT(last, 8);
    EXPECT_EQ(Run(), seDone);
    EXPECT_EQ(sim->state().erasedBlocks, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(sim->state().totalErases, 0);
    EXPECT_EQ(sim->commandCount(42), 0);
    // The first probe is the middle block: its address is block x 65536.
    const QByteArray heard = sim->receivedBytes();
    const int mid = first + (last - first) / 2;
    EXPECT_EQ(heard.mid(0, 6), Bytes({0x31, 0x55, 0, 0, mid & 0xFF, mid >> 8}));
    EXPECT_EQ(sim->memory().count(char(0xFF)), sim->memory().size());
}

TEST_F(SmartEraseTest, UsedMiddleBlockGivesTotalErase)
{
    int a = 0, b = 0;
    ResetLinkForTest(TavikKestoAtHrtNr);
    TFeatureBlocksUsed::GetFirstLastBlocks(CurrentLogger(), a, b);
    Start((a + (b - a) / 2 + 1) * Block);
    QStringList lines;
    const TSmartEraseIteratorStatus s = Run([&](uint8_t AFlash, uint8_t ACommand, const QString& AUnit) {
        return TotalEraseFlashLink(ACommand, [&](int n) {
            lines << QStringLiteral("Flash-%1 %2 / %3").arg(AFlash).arg(n).arg(AUnit);
        });
    });
    EXPECT_EQ(s, seDone);
    EXPECT_EQ(sim->state().totalErases, 1);
    EXPECT_TRUE(sim->state().erasedBlocks.empty());
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.front(), QStringLiteral("Flash-1 1 / 13"));
    EXPECT_EQ(lines.back(), QStringLiteral("Flash-1 13 / 13"));
}

TEST_F(SmartEraseTest, EmptyMemoryErasesNothing)
{
    Start(0);
    EXPECT_EQ(Run(), seDone);
    EXPECT_TRUE(sim->state().erasedBlocks.empty());
    EXPECT_EQ(sim->commandCount(41), 0);
    EXPECT_EQ(sim->commandCount(42), 0);
}

TEST_F(SmartEraseTest, ProbeFailures)
{
    Start(100);
    uint8_t error = 0;
    QByteArray raw;
    bool used = false;
    ASSERT_TRUE(TFeatureBlocksUsed::IsBlockUsed(CurrentLogger(), 0, error, raw, used));
    EXPECT_TRUE(used);
    EXPECT_EQ(error, 5);

    // A corrupted reply is asked for once more; twice corrupted fails.
    sim->addFault({recsim::FaultKind::CorruptByte, 0x31, 1, 10, -1});
    EXPECT_TRUE(TFeatureBlocksUsed::IsBlockUsed(CurrentLogger(), 1, error, raw, used));
    EXPECT_FALSE(used);
    sim->addFault({recsim::FaultKind::CorruptByte, 0x31, 2, 10, -1});
    EXPECT_FALSE(TFeatureBlocksUsed::IsBlockUsed(CurrentLogger(), 1, error, raw, used));
    EXPECT_EQ(error, 4);

    sim->addFault({recsim::FaultKind::NoEcho, 0x31, 2, -1, -1});
    EXPECT_FALSE(TFeatureBlocksUsed::IsBlockUsed(CurrentLogger(), 1, error, raw, used));
    EXPECT_EQ(error, 1);
    EXPECT_EQ(Run(), seDone);  // the recorder answers again afterwards
}

TEST_F(SmartEraseTest, BlockAbove255IsRefusedBeforeSending)
{
    Start(100);
    EXPECT_FALSE(TFeatureSmartErase::BlockErase(CurrentLogger(), 300));
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
    EXPECT_TRUE(sim->state().erasedBlocks.empty());
}

TEST_F(SmartEraseTest, EchoSwitchesRestoredAfterFailure)
{
    Start(100);
    // The total erase checks the echo but takes no second one; the user's
    // switches come back whatever the ending.
    DataEchoCheck() = false;
    SecondEchoCheck() = true;
    sim->addFault({recsim::FaultKind::Refuse, 42, 1, -1, -1});
    EXPECT_EQ(TotalEraseFlashLink(42), 1);
    EXPECT_FALSE(DataEchoCheck());
    EXPECT_TRUE(SecondEchoCheck());
    sim->addFault({recsim::FaultKind::WrongEcho, 42, 1, -1, -1});
    EXPECT_EQ(TotalEraseFlashLink(42), 1);
    EXPECT_FALSE(DataEchoCheck());
    EXPECT_TRUE(SecondEchoCheck());

    DataEchoCheck() = true;
    sim->addFault({recsim::FaultKind::WrongDataEcho, 41, 1, 1, -1});
    EXPECT_FALSE(TFeatureSmartErase::BlockErase(CurrentLogger(), 0));
    EXPECT_TRUE(DataEchoCheck());
    EXPECT_TRUE(SecondEchoCheck());
    // The recorder heard its block (only the echo back was spoiled).
    EXPECT_TRUE(TFeatureSmartErase::BlockErase(CurrentLogger(), 0));
    EXPECT_EQ(sim->state().erasedBlocks, (std::vector<int>{0, 0}));
}

}  // namespace

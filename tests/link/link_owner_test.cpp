// Who holds the recorder link: one job at a time, the others refused with
// the holder named; a job inside another job's run leaves the holder alone.
#include <QString>
#include <gtest/gtest.h>

#include "foundation/globals_registry.h"
#include "link/link_owner.h"

namespace {

class LinkOwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("link");
        LinkHolderListener() = [this](bool AHeld) { Changes << (AHeld ? QStringLiteral("held") : QStringLiteral("free")); };
    }
    void TearDown() override
    {
        LinkHolderListener() = nullptr;
        ResetGlobals("link");
    }
    QStringList Changes;
};

TEST_F(LinkOwnerTest, OneJobHoldsTheLinkAndTheOthersAreRefused)
{
    EXPECT_FALSE(LinkHeld());
    EXPECT_TRUE(LinkHeldText().isEmpty());
    ASSERT_TRUE(HoldLink(TLinkJob::CommandScript));
    EXPECT_TRUE(HoldLink(TLinkJob::CommandScript));  // already its own
    EXPECT_FALSE(HoldLink(TLinkJob::OnlineRun));
    EXPECT_EQ(LinkHolder(), TLinkJob::CommandScript);
    EXPECT_EQ(LinkHeldText(), QStringLiteral("The recorder link is in use by a command script.\r"
                                             "Try again when it has ended."));
    ReleaseLink(TLinkJob::OnlineRun);  // not the holder: nothing
    EXPECT_EQ(LinkHolder(), TLinkJob::CommandScript);
    ReleaseLink(TLinkJob::CommandScript);
    EXPECT_FALSE(LinkHeld());
    EXPECT_EQ(Changes, (QStringList{"held", "free"}));
}

TEST_F(LinkOwnerTest, AJobInsideAnotherJobsRunLeavesTheHolder)
{
    {
        const TLinkHold test(TLinkJob::ProductionTest);
        {
            const TLinkHold download(TLinkJob::Download);  // the test's own retrieval
            EXPECT_EQ(LinkHolder(), TLinkJob::ProductionTest);
        }
        EXPECT_EQ(LinkHolder(), TLinkJob::ProductionTest);
    }
    EXPECT_FALSE(LinkHeld());
    EXPECT_EQ(Changes, (QStringList{"held", "free"}));
}

}  // namespace

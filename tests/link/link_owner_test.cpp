// Who holds the recorder link: one job at a time, the others refused with
// the holder named; a job inside another job's run leaves the holder alone.
#include <QString>
#include <gtest/gtest.h>

#include "foundation/globals_registry.h"
#include "foundation/unheld_link_use.h"
#include "link/connection.h"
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

// A hold taken for a job while another job holds the link is reported, the
// holder staying as it is; the steps a job runs as its own are not.
TEST_F(LinkOwnerTest, AHoldForAnotherJobWhileOneHoldsIsReported)
{
    struct Case {
        TLinkJob outer;
        TLinkJob inner;
        const char* reported;  // empty: a step of the outer job
    };
    const Case cases[] = {
        {TLinkJob::ProductionTest, TLinkJob::Download, ""},
        {TLinkJob::ConnectionWizard, TLinkJob::Connect, ""},
        {TLinkJob::Connect, TLinkJob::Download, ""},
        {TLinkJob::Download, TLinkJob::Download, ""},
        {TLinkJob::Restore, TLinkJob::Sleep, "the disconnect of the recorder while the restore of a recorder backup held the link"},
        {TLinkJob::Download, TLinkJob::Restore, "the restore of a recorder backup while a data retrieval held the link"},
        {TLinkJob::Connect, TLinkJob::ProductionTest, "a production test while a connect held the link"},
    };
    TakeNestedLinkHolds();
    for (const Case& c : cases) {
        SCOPED_TRACE(LinkJobText(c.inner).toStdString() + " in " + LinkJobText(c.outer).toStdString());
        {
            const TLinkHold outer(c.outer);
            const TLinkHold inner(c.inner);
            EXPECT_EQ(LinkHolder(), c.outer);
        }
        EXPECT_FALSE(LinkHeld());
        const QStringList reported = TakeNestedLinkHolds();
        if (*c.reported)
            EXPECT_EQ(reported, QStringList{QString::fromLatin1(c.reported)});
        else
            EXPECT_TRUE(reported.isEmpty()) << reported.join('|').toStdString();
    }
    // A step of a step: the production test's connect opens the port again.
    {
        const TLinkHold test(TLinkJob::ProductionTest);
        {
            const TLinkHold connect(TLinkJob::Connect);
            const TLinkHold port(TLinkJob::PortSetup);
        }
        // Its connect has ended: the port is no step of the test itself.
        const TLinkHold port(TLinkJob::PortSetup);
    }
    EXPECT_EQ(TakeNestedLinkHolds(),
              QStringList{QStringLiteral("the setting up of the serial port while a production test held the link")});
}

// The running job is cancelled as its Cancel button would: the cancels its
// windows gave, innermost first and each once (the window of a step that
// opens later is asked at the next call); a job without such a window has
// its protocol waits cancelled, once per job; a free link, nothing.
TEST_F(LinkOwnerTest, CancellingTheJobAsksEachOfItsWindowsOnce)
{
    const auto clearDelay = [] {
        GlobalDelay().SetCanceled(false);
        GlobalDelay().Reset();
    };
    clearDelay();
    CancelLinkJob();
    EXPECT_FALSE(GlobalDelay().Canceled());

    QStringList asked;
    {
        const TLinkHold connect(TLinkJob::Connect);
        const TLinkJobCancel connectWindow([&] { asked << QStringLiteral("connect"); });
        const TLinkHold download(TLinkJob::Download);
        const TLinkJobCancel downloadWindow([&] { asked << QStringLiteral("download"); });
        CancelLinkJob();
        CancelLinkJob();
        EXPECT_EQ(asked, (QStringList{"download", "connect"}));
        const TLinkJobCancel conversionWindow([&] { asked << QStringLiteral("conversion"); });
        CancelLinkJob();
        EXPECT_EQ(asked, (QStringList{"download", "connect", "conversion"}));
        EXPECT_FALSE(GlobalDelay().Canceled());
    }
    for (int job = 0; job < 2; ++job) {
        SCOPED_TRACE(job);
        const TLinkHold sleep(TLinkJob::Sleep);
        CancelLinkJob();
        EXPECT_TRUE(GlobalDelay().Canceled());
        clearDelay();
        CancelLinkJob();
        EXPECT_FALSE(GlobalDelay().Canceled());
    }
    clearDelay();
}

}  // namespace

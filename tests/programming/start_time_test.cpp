// Start delay and absolute start as the recorder receives them, worked out
// by hand for a clock fixed at 14.12.2026 10:00:00.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <vector>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "recorded_boxes.h"
#include "programming/sequence_record.h"
#include "programming/snms_report.h"
#include "programming/start_time.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

class StartTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        SetFixedClock(now);
        SetMessageBoxPresenter(&boxes);
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        SetClockOverride(nullptr);
    }
    void Recorder(TLoggerType AType, uint8_t AVersion)
    {
        CurrentLogger().SetTypeNr(AType);
        CurrentLogger().SetRecVersion(AVersion);
        ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0xAA);
    }
    void StartAt(TDateTime AStart)
    {
        NewSequenceRecord().SequenceStartDate = DateOf(AStart);
        NewSequenceRecord().SequenceStartTime = AStart - DateOf(AStart);
    }
    Bytes Registers(int AFirst, int ALast) const
    {
        Bytes b;
        for (int a = AFirst; a <= ALast; ++a)
            b.push_back(ParameterImage()[a]);
        return b;
    }
    const TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0, 0);
    TRecordedBoxes boxes;
};

TDateTime Later(TDateTime AFrom, int h, int m, int s, int ms = 0) { return AFrom + EncodeTime(h, m, s, ms); }

TEST_F(StartTimeTest, MinimumDelays)
{
    for (int t = 0; t < LoggerTypeCount; ++t) {
        CurrentLogger().SetTypeNr(static_cast<TLoggerType>(t));
        const bool five = t == 27 || t == 28 || t == 35 || t == 39 || t == 42;
        EXPECT_EQ(GetStartDelayMinutes(CurrentLogger()), five ? 5 : 3) << t;
    }
}

TEST_F(StartTimeTest, EarliestStartIsCutToTheMinute)
{
    CurrentLogger().SetTypeNr(TavikQuelpNr);
    SetFixedClock(Later(now, 0, 0, 30));
    // now + 3 min cut to the minute: 10:03:00.
    EXPECT_FALSE(TNMSUtil::IsInvalidStartTime(3, Later(now, 0, 3, 0)));
    EXPECT_TRUE(TNMSUtil::IsInvalidStartTime(3, Later(now, 0, 2, 59)));

    TDateTime start = Later(now, 0, 1, 0);
    EXPECT_TRUE(TNMSUtil::InvalidStartTime(start, 3));
    EXPECT_NEAR(start, Later(now, 0, 3, 0), 1e-9);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("Start time correction|The Start time must be set to at least 3 minutes future value")));
}

struct TDelayCase {
    const char* Name;
    uint8_t Version;
    int H, M, S;
    double CommDelay;
    TStartDelayResult Result;
    Bytes R61to65;  // when encoded
    Bytes R18to23;
};

TEST_F(StartTimeTest, RelativeDelays)
{
    const TDelayCase cases[] = {
        // Minutes word: 2 h 10 min 30 s -> 131 minutes + 1, seconds 30.
        {"minutes word", 15, 2, 10, 30, 0, sdEncoded, {0x02, 131, 0, 0, 30}, {14, 12, 26, 0, 0, 10}},
        {"old firmware", 10, 2, 10, 30, 0, sdEncoded, {0x07, 2, 0, 10, 30}, {14, 12, 26, 0, 0, 10}},
        // The comm delay shortens the delay and moves the initiation moment.
        {"comm delay 4 s", 15, 2, 10, 30, 4, sdEncoded, {0x02, 131, 0, 0, 26}, {14, 12, 26, 4, 0, 10}},
        // 40 days: 960 h x 60 + 1 = 57601 = 0xE101.
        {"40 days", 15, 960, 0, 0, 0, sdEncoded, {0x02, 0x01, 0xE1, 0, 0}, {14, 12, 26, 0, 0, 10}},
        {"45 days", 15, 1080, 0, 0, 0, sdTooFar, {}, {}},
        {"1 minute ahead", 15, 0, 1, 0, 0, sdTooSoon, {}, {}},
        {"old firmware 3 min", 10, 0, 3, 0, 0, sdEncoded, {0x02, 0, 0, 3, 0}, {14, 12, 26, 0, 0, 10}},
    };
    for (const TDelayCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Recorder(TavikQuelpNr, c.Version);
        NmsCommDelay() = c.CommDelay;
        StartAt(now + (c.H * 3600.0 + c.M * 60.0 + c.S) / 86400.0);
        EXPECT_EQ(EncodeStartDelay(), c.Result);
        if (c.Result == sdEncoded) {
            EXPECT_EQ(Registers(61, 65), c.R61to65);
            EXPECT_EQ(Registers(18, 23), c.R18to23);
            EXPECT_EQ(ParameterImage()[24], 0xAA);
        }
    }
}

TEST_F(StartTimeTest, AbsoluteStart)
{
    // From the absolute-start firmware there is no upper limit.
    Recorder(TavikQuelpNr, 18);
    StartAt(EncodeDateTime(2027, 1, 28, 9, 45, 0, 0));
    ASSERT_EQ(EncodeStartDelay(), sdEncoded);
    EXPECT_EQ(Registers(61, 65), (Bytes{0x27, 0x01, 0x28, 0x09, 0x45}));
    EXPECT_EQ(Registers(24, 28), (Bytes{27, 1, 28, 9, 45}));
    EXPECT_EQ(Registers(18, 23), (Bytes{14, 12, 26, 0, 0, 10}));

    // Firmware that counts the year as this (2) or next (3).
    Recorder(TavikQuelpNr, 17);
    StartAt(EncodeDateTime(2027, 1, 28, 9, 45, 0, 0));
    ASSERT_EQ(EncodeStartDelay(), sdEncoded);
    EXPECT_EQ(ParameterImage()[61], 0x03);
    StartAt(EncodeDateTime(2026, 12, 28, 9, 45, 0, 0));
    ASSERT_EQ(EncodeStartDelay(), sdEncoded);
    EXPECT_EQ(ParameterImage()[61], 0x02);
}

TEST_F(StartTimeTest, SynchronisedStart)
{
    Recorder(TavikTarvoNr, 5);
    EXPECT_TRUE(UsesSynchronizedStart());
    // 1 h 5 min 30.5 s: whole minutes are sent, the upload waits 30.5 s.
    StartAt(Later(now, 1, 5, 30, 500));
    ASSERT_TRUE(EncodeSyncStartDelay());
    EXPECT_EQ(Registers(61, 65), (Bytes{0x06, 1, 0, 5, 0}));
    EXPECT_NEAR((SyncStartMoment() - now) * 86400.0, 30.5, 1e-3);
    EXPECT_EQ(Registers(18, 23), (Bytes{14, 12, 26, 0, 0, 10}));

    // Under 2 minutes, or under a minute left after the comm delay.
    StartAt(Later(now, 0, 1, 50));
    EXPECT_FALSE(EncodeSyncStartDelay());
    NmsCommDelay() = 70;
    StartAt(Later(now, 0, 2, 5));
    EXPECT_FALSE(EncodeSyncStartDelay());

    Recorder(TavikQuelpNr, 15);
    EXPECT_FALSE(UsesSynchronizedStart());
}

TEST_F(StartTimeTest, RefusedStartWritesReportAndStopsMultiStart)
{
    const QString folder = MakeTempDir(QStringLiteral("start"));
    SetProgramFolder(folder);
    Recorder(TavikQuelpNr, 15);
    CurrentLogger().RecorderName = QStringLiteral("Q1234");
    SnmsBaseName() = folder + QStringLiteral("/7Q1234");
    NewSequenceRecord().MultiStartMode = true;
    StartAt(Later(now, 0, 1, 0));
    EXPECT_EQ(PrepareStartTime(true), 0);
    EXPECT_FALSE(NewSequenceRecord().MultiStartMode);
    EXPECT_TRUE(SnmsStartTimeRejected());
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0],
              QStringLiteral("Start time error|Start time is invalid!\rPlease set the start time again, to at least 3min future time"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/7Q1234.MDT")));

    boxes.Shown.clear();
    StartAt(now + 50);
    EXPECT_EQ(PrepareStartTime(true), 0);
    EXPECT_EQ(boxes.Shown.value(0),
              QStringLiteral("Invalid Start Date|The maximum start delay for this recorder is 45 days"));
}

// Minutes-word firmware: seconds near a minute boundary are waited out
// (10 - s below 10), then encoded once more without a second wait.
TEST_F(StartTimeTest, SecondsNearTheMinuteAreWaitedOut)
{
    Recorder(TavikQuelpNr, 15);
    StartAt(Later(now, 0, 10, 9));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(PrepareStartTime(true), 2);
    EXPECT_GE(clock.elapsed(), 950);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(ParameterImage()[65], 9);  // the clock is fixed: the same seconds again
    // Seconds in the middle of the minute: no wait. Five calls, so that a
    // wait of a second in any of them would add up far beyond the bound.
    StartAt(Later(now, 0, 10, 30));
    clock.restart();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PrepareStartTime(true), 2);
    EXPECT_LT(clock.elapsed(), 2500);
}

}  // namespace

// Channel files: the .A90 header and the in-memory rows.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "conversion/channel_file.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

// The tests change the global header and format options, so the globals are reset on both sides of
// each test to keep one test's settings out of the next.
class ChannelFileTest : public ::testing::Test {
protected:
    void SetUp() override { ResetGlobals(); }
    void TearDown() override { ResetGlobals(); }
};

TEST_F(ChannelFileTest, A90HeaderCountsItsColumnsByDateTimeLayout)
{
    const TA90File file(QStringLiteral("7CAL0001"), QStringLiteral("x.A90"));
    for (const bool together : {false, true}) {
        // The flag is set before the lines are requested. Eight channels, a row number and one
        // joined date-time column make 10; separate date and time columns make 11.
        DatHeader().DateAndTimeTogether = together;
        const QStringList h = file.HeaderLines();
        ASSERT_EQ(h.size(), 19);
        EXPECT_EQ(h[1], QStringLiteral("#1\tRecorder:\t7CAL0001"));
        EXPECT_EQ(h[2], together ? QStringLiteral("#2\tFile type:\t1") : QStringLiteral("#2\tFile type:\t0"));
        EXPECT_EQ(h[3], together ? QStringLiteral("#3\tColumns:\t10") : QStringLiteral("#3\tColumns:\t11"));
        EXPECT_EQ(h[4], QStringLiteral("#4\tChannels:\t8"));
        EXPECT_EQ(h[9], QStringLiteral("#9\tChannel 1:\tXYZ(\u00b0)\tX(\u00b0)\t0\t1"));
        // The printed number is not the line's position: entry 16 carries #25 and entry 17 carries
        // #19.
        EXPECT_EQ(h[16], QStringLiteral("#25\tChannel 8:\tSum(\u00b0)\tSumCor(\u00b0)\t0\t1"));
        EXPECT_EQ(h[17], QStringLiteral("#19\tLine color:\t1\t2\t3\t4"));
        EXPECT_EQ(h[18], QStringLiteral("#30\tTrend Type Number:\t90"));
    }
}

TEST_F(ChannelFileTest, RowsLiveInBlocksAndAreWritten)
{
    const QString dir = MakeTempDir(QStringLiteral("channel"));
    TA90File file(QStringLiteral("7CAL0001"), dir + QStringLiteral("/a.A90"));
    // Row indices start at 0, so the last row is 1024. Reading it and row 3 back covers both
    // blocks.
    for (int i = 0; i < 1025; ++i) {
        file.NextRow(QStringLiteral("t%1").arg(i));
        file.SetValue(0, i);
    }
    EXPECT_EQ(file.BlockCount(), 2);
    EXPECT_EQ(file.GetValue(1024, 0), 1024.0);
    EXPECT_EQ(file.GetValue(3, 0), 3.0);
    // This changes the current row, the last one added, and overwrites its first value of 1024.
    file.SetValues({-0.2, 1.6});
    DatFormatOptions().DecimalPointMode = 1;
    file.Write2File();
    QFile f(dir + QStringLiteral("/a.A90"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = DecodeTextFileBytes(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The final line break leaves an empty piece, which SkipEmptyParts drops; otherwise the count
    // would be one higher.
    ASSERT_EQ(lines.size(), 19 + 1025);
    EXPECT_EQ(lines[19], QStringLiteral("1\tt0\t0\t0\t0\t0\t0\t0\t0\t0"));
    // Rounded without decimals; "-0" is written as "0".
    EXPECT_EQ(lines.last(), QStringLiteral("1025\tt1024\t0\t2\t0\t0\t0\t0\t0\t0"));
}

TEST_F(ChannelFileTest, LoadingAMissingFileNamesIt)
{
    // FAIL leaves the test if nothing is thrown; an exception of another type is not caught here
    // and fails the test too.
    try {
        TChannelFile::LoadFromFile(QStringLiteral("/nowhere/x.A90"));
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("File not found\r/nowhere/x.A90"));
    }
}

}  // namespace

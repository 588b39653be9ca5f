// The heart-rate calculation test: the 750-byte records of the .HAT's
// samples, the refused sample, and a run against the simulated heart tag
// with the .CQI it leaves.
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "foundation/format_helpers.h"
#include "foundation/message_box.h"
#include "link/link_test_support.h"
#include "online/heart_rate_test.h"
#include "recorded_boxes.h"

using namespace recsim;

namespace {

QString WriteHat(const QString& ADir, const QStringList& ASampleLines, const QString& AName = QStringLiteral("H1.HAT"))
{
    const QString path = ADir + QLatin1Char('/') + AName;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#0\tDate-time:\t17.05.2024 12:00:00\r\n#D\tData:\t600\r\n");
    for (const QString& l : ASampleLines)
        f.write((l + QStringLiteral("\r\n")).toLatin1());
    return path;
}

// Rows 1..n with samples AValue(i).
QStringList SampleLines(int ACount, const std::function<int(int)>& AValue)
{
    QStringList lines;
    for (int i = 1; i <= ACount; ++i)
        lines << QStringLiteral("%1\t17.05.2024 12:00:%2\t%3").arg(i).arg(i % 60, 2, 10, QLatin1Char('0')).arg(AValue(i));
    return lines;
}

// Five bytes per group: low bytes of s4, s3, s2, s1, then the high bits of
// s1, s2, s3, s4 from the lowest up.
TEST(HeartRateTest, GroupPackingAndDecoding)
{
    struct Case {
        std::array<int, 4> s;
        std::array<uint8_t, 5> bytes;
    } cases[] = {
        {{1, 2, 3, 4}, {4, 3, 2, 1, 0}},
        {{0x100, 0x200, 0x300, 0x000}, {0x00, 0x00, 0x00, 0x00, 0b00111001}},
        {{1023, 0, 0, 1023}, {0xFF, 0, 0, 0xFF, 0b11000011}},
        {{0x155, 0x2AA, 0x3FF, 0x100}, {0x00, 0xFF, 0xAA, 0x55, 0b01111001}},
    };
    for (const Case& c : cases) {
        std::array<int, HeartRecordSamples> samples{};
        for (int i = 0; i < 4; ++i)
            samples[static_cast<size_t>(596 + i)] = c.s[static_cast<size_t>(i)];
        const QByteArray record = PackHeartRecord(samples);
        ASSERT_EQ(record.size(), HeartRecordBytes);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(static_cast<uint8_t>(record[745 + i]), c.bytes[static_cast<size_t>(i)]) << i;
    }
    int hr = 0, qi = 0;
    DecodeHeartRate(0x2C, 0b10110110, hr, qi);  // 2 x 256 + 44, quality 45
    EXPECT_EQ(hr, 556);
    EXPECT_EQ(qi, 45);
}

// 601 samples: two records, the second the 601st sample as s1 and samples
// 598, 599 and 600 in every group, numbered 601.
TEST(HeartRateTest, RecordsRepeatTheLastValueOfEachPosition)
{
    std::vector<THatSample> samples;
    for (int i = 1; i <= 601; ++i)
        samples.push_back({i, i % 1000});
    const std::vector<THeartRecord> records = HeartRecords(samples);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Row, 600);
    EXPECT_EQ(records[0].Samples[0], 1);
    EXPECT_EQ(records[0].Samples[599], 600);
    EXPECT_EQ(records[1].Row, 601);
    for (int g = 0; g < 150; ++g) {
        EXPECT_EQ(records[1].Samples[static_cast<size_t>(4 * g)], 601);
        EXPECT_EQ(records[1].Samples[static_cast<size_t>(4 * g + 1)], 598);
        EXPECT_EQ(records[1].Samples[static_cast<size_t>(4 * g + 3)], 600);
    }
    EXPECT_TRUE(HeartRecords({}).empty());
}

// A sample of 1024 or more, or no number, refuses the file naming the line.
TEST(HeartRateTest, SamplesOutsideTenBitsRefuseTheFile)
{
    const QString dir = MakeTempDir(QStringLiteral("hat"));
    struct Case {
        QString line;
        bool ok;
    } cases[] = {{"3\t17.05.2024 12:00:03\t1023", true},
                 {"3\t17.05.2024 12:00:03\t1024", false},
                 {"3\t17.05.2024 12:00:03\t-1", false},
                 {"3\t17.05.2024 12:00:03\tx", false}};
    for (const Case& c : cases) {
        const QString path = WriteHat(dir, {QStringLiteral("1\t17.05.2024 12:00:01\t5"),
                                            QStringLiteral("2\t17.05.2024 12:00:02\t6"), c.line});
        std::vector<THatSample> samples;
        QString error;
        EXPECT_EQ(ReadHatSamples(path, samples, error), c.ok) << c.line.toStdString();
        if (!c.ok)
            EXPECT_TRUE(error.contains(path + QStringLiteral(", line 5:"))) << error.toStdString();
    }
}

class HeartRateRunTest : public SimLinkTest {};

// One record of a small .HAT into the heart tag: the tag stores the packed
// record, its calculation comes back into the .CQI; a refused upload stops
// the run after the header.
TEST_F(HeartRateRunTest, RecordIntoTheTagAndResultIntoTheCqi)
{
    RecorderConfig c = Config(TavikQuelpHRTNr);
    c.heartRateReply = [](const QByteArray& ARecord) {
        // Heart rate: low byte of the last group's s1 plus 256; quality 7.
        QByteArray r;
        r.append(ARecord.size() > 748 ? ARecord[748] : char(0));
        r.append(static_cast<char>((7 << 2) | 1));
        return r;
    };
    Connect(c, 1000);
    FieldSeparatorChar() = QLatin1Char('\t');
    const QString dir = MakeTempDir(QStringLiteral("hatrun"));
    const QString hat = WriteHat(dir, SampleLines(600, [](int i) { return i % 200; }));
    QStringList log;
    THeartRateTestSeams seams;
    seams.Log = [&](const QString& ALine) { log << ALine; };
    ASSERT_TRUE(RunHeartRateTest(hat, seams)) << log.join(QLatin1Char('|')).toStdString();
    const RecorderState st = sim->state();
    ASSERT_EQ(st.heartRecords.size(), 1u);
    // The last group: s1..s4 = samples 597..600 = 197, 198, 199, 0.
    EXPECT_EQ(st.heartRecords[0].right(5), Bytes({0, 199, 198, 197, 0}));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/H1.CQI")),
              QByteArray("Rnr\tHR\tQI\r\n---------------------------------\r\n  600\t 453\t   7\r\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("HR=  453 QI=    7")));

    Fault refuse;
    refuse.kind = FaultKind::WrongDataEcho;
    refuse.command = 21;
    refuse.arg = 10;
    sim->addFault(refuse);
    log.clear();
    EXPECT_FALSE(RunHeartRateTest(hat, seams));
    EXPECT_TRUE(log.contains(QStringLiteral("- Error Writing record   600 to Tavik"))) << log.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/H1.CQI")), QByteArray("Rnr\tHR\tQI\r\n---------------------------------\r\n"));
}

// A .CQI that stops taking lines, as on a full disk: the run stops with an
// "IO Error" box naming the file, and what was written before stays.
TEST_F(HeartRateRunTest, AResultTheCqiDoesNotTakeStopsTheRun)
{
    RecorderConfig c = Config(TavikQuelpHRTNr);
    c.heartRateReply = [](const QByteArray&) { return QByteArray("\x10\x1d", 2); };  // 272, quality 7
    Connect(c, 1000);
    FieldSeparatorChar() = QLatin1Char('\t');
    const QString dir = MakeTempDir(QStringLiteral("hatfull"));
    const QString hat = WriteHat(dir, SampleLines(600, [](int i) { return i % 200; }));
    const QString cqi = dir + QStringLiteral("/H1.CQI");
    const QByteArray header("Rnr\tHR\tQI\r\n---------------------------------\r\n");
    struct Case {
        const char* name;
        qint64 room;       // bytes the file may take
        QByteArray kept;   // what it holds after the run
        int records;       // sent to the tag
    };
    const Case cases[] = {
        {"the header refused", 0, QByteArray(), 0},
        {"the result refused", header.size(), header, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        sim->editState([](RecorderState& st) { st.heartRecords.clear(); });
        TRecordedBoxes boxes;
        SetMessageBoxPresenter(&boxes);
        QStringList log;
        THeartRateTestSeams seams;
        seams.Log = [&](const QString& ALine) { log << ALine; };
        bool ok = true;
        {
            const FileSizeLimit full(k.room);
            ok = RunHeartRateTest(hat, seams);
        }
        SetMessageBoxPresenter(nullptr);
        EXPECT_FALSE(ok);
        ASSERT_EQ(boxes.Shown.size(), 1) << log.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("IO Error|Could not write ") +
                                              QDir::toNativeSeparators(cqi) + QLatin1Char('\r')))
            << boxes.Shown[0].toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("- Error Writing CQI file --")));
        EXPECT_EQ(ReadAll(cqi), k.kept);
        EXPECT_EQ(static_cast<int>(sim->state().heartRecords.size()), k.records);
    }
}

}  // namespace

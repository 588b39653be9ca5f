// The acoustic transmitter's message memory read page by page from the
// simulated recorder over the real serial path.
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include "data/data_set.h"
#include "foundation/program_folder.h"
#include "foundation/text_codec.h"
#include "online/compare_tool.h"
#include "recorder_workflows/mes_retrieval.h"
#include "link/memory_pointer.h"
#include "link/link_test_support.h"

namespace {

using recsim::Fault;
using recsim::FaultKind;

// A memory whose every byte tells its place: no two neighbours alike.
QByteArray Memory(int bytes)
{
    QByteArray m(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        m[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return m;
}

class MesRetrievalTest : public SimLinkTest {
protected:
    void Serve(const QByteArray& mes, int records)
    {
        recsim::RecorderConfig c = Config(BrakkaTxNr);
        c.mes = mes;
        c.handshakeTimeoutMs = 3000;  // the PC answers a short page after its read time-out
        Connect(c);
        MesRecordCount() = static_cast<uint16_t>(records);
        MesByteCount() = records * 6;
    }
};

TEST(MesPagesTest, PagesForAByteCount)
{
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {256, 1}, {257, 2}, {87296, 341}, {87297, 341}, {400000, 341}};
    for (auto [bytes, pages] : cases)
        EXPECT_EQ(MesPagesFor(bytes), pages) << bytes;
}

// 87 pages: past page 85, whose first byte is not part of the records.
TEST_F(MesRetrievalTest, PagesAreReadAsServedAndSplitIntoRecords)
{
    const int records = 3700;  // 22200 bytes: 87 pages
    const QByteArray mes = Memory(87 * 256);
    Serve(mes, records);
    TRetrieveMESData r;
    const TMesTransferResult result = r.Execute();
    EXPECT_TRUE(result.Complete());
    EXPECT_EQ(result.PagesAsked, 87);
    EXPECT_EQ(result.Resends, 0);
    ASSERT_TRUE(sim->waitForIdle(5000));
    EXPECT_TRUE(sim->state().mes.ended);
    EXPECT_EQ(sim->state().mes.pagesAccepted, 87);
    for (int p = 0; p < 87; ++p)
        ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(r.Buffer().data()) + p * 259, 256), mes.mid(p * 256, 256))
            << "page " << p;

    // The record stream skips the first byte of page 85 only.
    QByteArray stream = mes;
    stream.remove(85 * 256, 1);
    EXPECT_EQ(r.RecordsAvailable(), records);
    for (int k : {0, 170, 3626, 3627, records - 1}) {
        std::array<uint8_t, 6> rec{};
        ASSERT_TRUE(r.Record(k, rec)) << k;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(rec.data()), 6), stream.mid(k * 6, 6)) << "record " << k;
    }
    // Record 170 straddles pages 3 and 4; 3626 ends with bytes 1 and 2 of page 85.
    std::array<uint8_t, 6> rec{};
    r.Record(3626, rec);
    EXPECT_EQ(rec[4], uint8_t(mes[85 * 256 + 1]));
    EXPECT_EQ(rec[5], uint8_t(mes[85 * 256 + 2]));
}

// A bad page is asked again; five bad reads end the transfer, and only the
// records of the pages read are offered.
TEST_F(MesRetrievalTest, BadPagesAreAskedAgainAtMostFourTimes)
{
    struct Case {
        Fault fault;
        bool complete;
        int pagesRead;
        int resends;
    };
    const Case cases[] = {
        {Fault{FaultKind::CorruptByte, '*', 1, 256, 4}, true, 5, 1},   // check byte of page 3, CRC right
        {Fault{FaultKind::CorruptByte, '*', 2, 17, 2}, true, 5, 2},    // a data byte: CRC wrong
        {Fault{FaultKind::ShortReply, '*', 1, 3, 5}, true, 5, 1},      // short page
        {Fault{FaultKind::CorruptByte, '*', 5, 256, 4}, false, 3, 4},  // five bad reads of page 3
    };
    const QByteArray mes = Memory(5 * 256);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pages read " << c.pagesRead << " resends " << c.resends);
        Serve(mes, 5 * 256 / 6);
        sim->addFault(c.fault);
        TRetrieveMESData r;
        const TMesTransferResult result = r.Execute();
        EXPECT_EQ(result.Complete(), c.complete);
        EXPECT_EQ(result.PagesRead, c.pagesRead);
        EXPECT_EQ(result.Resends, c.resends);
        ASSERT_TRUE(sim->waitForIdle(5000));
        EXPECT_TRUE(sim->state().mes.ended);
        EXPECT_EQ(sim->state().mes.resends, c.resends);
        EXPECT_EQ(r.RecordsAvailable(), c.pagesRead * 256 / 6);
        DisconnectRecorder();
        sim->stop();
    }
}

TEST_F(MesRetrievalTest, NothingToReadAndNoStartEcho)
{
    Serve(Memory(256), 0);
    TRetrieveMESData r;
    TMesTransferResult result = r.Execute();
    EXPECT_TRUE(result.Complete());
    EXPECT_EQ(result.PagesAsked, 0);
    ASSERT_TRUE(sim->waitForIdle(5000));
    EXPECT_EQ(sim->receivedBytes(), QByteArray("*U\xCC", 3));
    EXPECT_EQ(r.RecordsAvailable(), 0);

    sim->addFault(Fault{FaultKind::NoEcho, '*', 1});
    sim->clearLog();
    MesByteCount() = 600;
    result = r.Execute();
    EXPECT_FALSE(result.Started);
    EXPECT_FALSE(result.Complete());
    ASSERT_TRUE(sim->waitForIdle(5000));
    EXPECT_EQ(sim->receivedBytes(), QByteArray("*"));  // nothing after the start
}

// Two records by hand: six decimal lines each in .DAM, hex last byte first in .MES.
TEST_F(MesRetrievalTest, Dump2CompareWritesTheRecordFiles)
{
    QByteArray mes = QByteArray::fromHex("0102030405FF" "A0B1C2D3E4F5");
    Serve(mes, 2);
    const QString dir = MakeTempDir(QStringLiteral("mes"));
    const QString dataFile = QDir(dir).filePath(QStringLiteral("1B1000.MID"));
    TRetrieveMESData r;
    ASSERT_TRUE(r.Execute().Complete());
    std::unique_ptr<TData> set = r.Dump2Compare(dataFile);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->DataCount2(), 2);
    EXPECT_EQ(ReadTextFileLines(QDir(dir).filePath(QStringLiteral("1B1000.DAM"))),
              (QStringList{"1", "2", "3", "4", "5", "255", "160", "177", "194", "211", "228", "245"}));
    EXPECT_EQ(ReadTextFileLines(QDir(dir).filePath(QStringLiteral("1B1000.MES"))),
              (QStringList{"FF0504030201", "F5E4D3C2B1A0"}));
    EXPECT_TRUE(QFile::exists(set->FullPath()));
}

// A running comparison tool gets every record, in order, as one frame each.
TEST_F(MesRetrievalTest, ComparisonToolGetsEveryRecord)
{
    const QByteArray mes = QByteArray::fromHex("0102030405FF" "A0B1C2D3E4F5");
    Serve(mes, 2);
    const QString dir = MakeTempDir(QStringLiteral("mescompare"));
    // The tool listens where the program looks for it: the user's runtime
    // folder, here the test's own.
    struct TRuntimeFolder {
        QByteArray Old = qgetenv("XDG_RUNTIME_DIR");
        explicit TRuntimeFolder(const QString& ADir) { qputenv("XDG_RUNTIME_DIR", ADir.toLocal8Bit()); }
        ~TRuntimeFolder()
        {
            if (Old.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", Old);
        }
    } runtime(dir);
    QLocalServer tool;
    tool.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(tool.listen(CompareToolServerName()));
    TRetrieveMESData r;
    ASSERT_TRUE(r.Execute().Complete());
    ASSERT_TRUE(r.Dump2Compare(QDir(dir).filePath(QStringLiteral("1B1000.MID"))));

    ASSERT_TRUE(tool.waitForNewConnection(10000));
    QLocalSocket* peer = tool.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    QByteArray got = peer->readAll();
    while (got.size() < 28 && peer->waitForReadyRead(10000))
        got += peer->readAll();
    // Message 85, length 6, the record's bytes as read.
    EXPECT_EQ(got.toHex(), QByteArray("55000000" "06000000" "0102030405ff"
                                      "55000000" "06000000" "a0b1c2d3e4f5"));
}

}  // namespace

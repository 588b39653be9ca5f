// The satellite tag's firmware loading: the Intel HEX checks, then the
// bootloader steps against the simulated tag through the real serial path.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"
#include "link/link_test_support.h"
#include "recorded_boxes.h"
#include "satellite/pthverix_bootloader.h"
#include "test_support.h"

namespace {

// Two data records, an extended address record and the end record; the
// checksums worked out by hand (the byte sum of each record is 0).
const QByteArray GoodHex = ":0400100001020304E2\r\n"
                           ":02000004ABCD82\r\n"
                           ":03002000FF0010CE\r\n"
                           ":00000001FF\r\n";

QString WriteFirmware(const QString& ADir, const QByteArray& AText)
{
    const QString path = ADir + QStringLiteral("/PTH.hex");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(AText);
    return path;
}

TEST(IntelHex, RecordsAndFaults)
{
    const QString dir = MakeTempDir(QStringLiteral("hex"));
    const THexFile good = ReadIntelHexFile(WriteFirmware(dir, GoodHex));
    ASSERT_TRUE(good.Ok()) << good.Error.toStdString();
    ASSERT_EQ(good.Records.size(), 4u);
    EXPECT_EQ(good.Records[0], QByteArray::fromHex("0400100001020304E2"));
    EXPECT_EQ(good.Records[3], QByteArray::fromHex("00000001FF"));
    EXPECT_EQ(HxiLine(good.Records[1]), QStringLiteral("  2   0   0   4 171 205 130"));
    // Lower-case digits give the same bytes.
    EXPECT_EQ(ReadIntelHexFile(WriteFirmware(dir, GoodHex.toLower())).Records, good.Records);

    struct {
        const char* Name;
        QByteArray Text;
        const char* Error;
    } const cases[] = {
        {"checksum", ":0400100001020304E3\r\n:00000001FF\r\n", "line 1: wrong checksum"},
        {"start code", "0400100001020304E2\r\n:00000001FF\r\n", "line 1: the line does not begin"},
        {"digit", ":02000004ABCG82\r\n:00000001FF\r\n", "'G' is not a hexadecimal digit"},
        {"length", ":0500100001020304E1\r\n:00000001FF\r\n", "line 1: the record's length"},
        {"type", ":00000006FA\r\n:00000001FF\r\n", "unknown record type 6"},
        {"no end", ":0400100001020304E2\r\n", "the end record is missing"},
        {"after end", ":00000001FF\r\n:0400100001020304E2\r\n", "line 2: a record after the end record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const THexFile f = ReadIntelHexFile(WriteFirmware(dir, c.Text));
        EXPECT_FALSE(f.Ok());
        EXPECT_TRUE(f.Records.empty());
        EXPECT_TRUE(f.Error.contains(QLatin1String(c.Error))) << f.Error.toStdString();
    }
}

// The tag at 19200 baud; its bootloader talks at 38400.
class BootloaderTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals("satellite");
        linkJob = TLinkJob::Bootloader;  // the test runs the bootloader's steps
        recsim::RecorderConfig c = Config(PTHverixNr);
        c.recorderBaud = 19200;
        // Both ends wait long for each other: a flash is hundreds of
        // exchanges, and on a loaded machine any of them may be slow. A test
        // whose tag leaves an answer out shortens the PC's wait itself.
        c.handshakeTimeoutMs = PatientRecorderWaitMs;
        StartSim(c, PatientRecorderWaitMs);
        BaudRate() = 19200;
        ASSERT_TRUE(ConnectRecorder(PTHverixNr));
        // The step wait after 205 is all the tag has to hear the PC's 'U'
        // before the PC's port goes back to the tag's rate: as long as the
        // tests give a reply.
        BootloaderTiming() = {10, TestReplyTimeoutMs};
        RIDImage() = TRegisterImage::FromByteArray(sim->image());
        RIDImage()[20] = 0x5A;  // what the tag gets back at the end
        dir = MakeTempDir(QStringLiteral("boot"));
        FirmwareFileName() = WriteFirmware(dir, GoodHex);
        SetMessageBoxPresenter(&boxes);
        progress.ReadBack = [this](int n) { readBack = n; };
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        SimLinkTest::TearDown();
    }
    TRecordedBoxes boxes;
    TBootloaderProgress progress;
    int readBack = 0;
    QString dir;
};

TEST_F(BootloaderTest, FlashedAndReadBack)
{
    ASSERT_TRUE(StartBootloaderStep()) << boxes.Shown.join('\n').toStdString();
    EXPECT_EQ(BaudRate(), 38400);
    EXPECT_TRUE(sim->waitForCommandCount(139, 2, 30000));
    EXPECT_EQ(sim->commandCount(139), 2);
    ASSERT_TRUE(FlashFirmwareStep(dir, progress)) << boxes.Shown.join('\n').toStdString();
    const THexFile hex = ReadIntelHexFile(FirmwareFileName());
    const recsim::RecorderState s = sim->state();
    EXPECT_TRUE(s.flashErased);
    EXPECT_EQ(s.flash, hex.Records);
    QStringList lines;
    for (const QByteArray& r : hex.Records)
        lines << HxiLine(r);
    EXPECT_EQ(HxiFileName(), QDir(dir).filePath(QStringLiteral("PTH.HXI")));
    EXPECT_EQ(ReadTextFileLines(HxiFileName()), lines);
    // Back at the tag's own rate with its register image written back.
    EXPECT_EQ(BaudRate(), 19200);
    EXPECT_FALSE(s.bootloader);
    EXPECT_EQ(static_cast<uint8_t>(sim->image()[19]), 0x5A);
    EXPECT_EQ(boxes.Shown, QStringList{QStringLiteral("BootLoader|Ended")});
}

// A record whose read-back arrives spoiled is asked for again.
TEST_F(BootloaderTest, ReadBackRecordAskedAgain)
{
    sim->addFault({recsim::FaultKind::CorruptByte, 202, 2, -1, -1});
    ASSERT_TRUE(StartBootloaderStep());
    ASSERT_TRUE(FlashFirmwareStep(dir, progress)) << boxes.Shown.join('\n').toStdString();
    EXPECT_EQ(sim->state().readBackResends, 2);
    EXPECT_EQ(ReadTextFileLines(HxiFileName()).size(), 4);
}

// A bad file is refused before anything is erased.
TEST_F(BootloaderTest, BadFileRefusedBeforeTheErase)
{
    const QByteArray stored = QByteArray::fromHex("00000001FF");
    sim->editState([&](recsim::RecorderState& s) { s.flash = {stored}; });
    FirmwareFileName() = WriteFirmware(dir, QByteArray(GoodHex).replace("10CE", "10CF"));
    ASSERT_TRUE(StartBootloaderStep());
    sim->clearLog();
    EXPECT_FALSE(FlashFirmwareStep(dir, progress));
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
    EXPECT_FALSE(sim->state().flashErased);
    EXPECT_EQ(sim->state().flash, std::vector<QByteArray>{stored});
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("HEX file|"))) << boxes.Shown[0].toStdString();
    EXPECT_TRUE(boxes.Shown[0].contains(QStringLiteral("line 3"))) << boxes.Shown[0].toStdString();
}

// Ten sendings answered '3' end the transfer with a message; the tag is
// not told it ended well.
TEST_F(BootloaderTest, RecordRefusedElevenTimes)
{
    struct {
        int Refusals;
        bool Ok;
    } const cases[] = {{9, true}, {11, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Refusals);
        boxes.Shown.clear();
        sim->editState([](recsim::RecorderState& s) { s.recordRefusals = 0; });
        sim->clearFaults();
        sim->addFault({recsim::FaultKind::Refuse, 203, c.Refusals, -1, -1});
        ASSERT_TRUE(StartBootloaderStep());
        EXPECT_EQ(FlashFirmwareStep(dir, progress), c.Ok) << boxes.Shown.join('\n').toStdString();
        if (c.Ok) {
            EXPECT_EQ(sim->state().recordRefusals, 9);
            EXPECT_EQ(sim->state().flash.size(), 4u);
        } else {
            EXPECT_EQ(sim->state().recordRefusals, 10);
            EXPECT_EQ(boxes.Shown, QStringList{QStringLiteral("HEX-> Flash|Exit: N > 10")});
            EXPECT_FALSE(boxes.Contains(QStringLiteral("Ended")));
        }
    }
}

// A record the tag leaves unanswered ends the transfer at once.
TEST_F(BootloaderTest, UnansweredRecordAborts)
{
    sim->addFault({recsim::FaultKind::ShortReply, 203, 1, -1, -1});
    SetTestReplyTimeout(TestReplyTimeoutMs);
    ASSERT_TRUE(StartBootloaderStep());
    EXPECT_FALSE(FlashFirmwareStep(dir, progress));
    EXPECT_EQ(boxes.Shown, QStringList{QStringLiteral("HEX-> Flash|ABORT")});
    EXPECT_TRUE(sim->state().flash.empty());
    EXPECT_EQ(sim->state().recordRefusals, 0);
}

// Without the boot connection the link and the port are at 19200 again.
TEST_F(BootloaderTest, FailedBootConnection)
{
    sim->addFault({recsim::FaultKind::NoEcho, 200, 1, -1, -1});
    SetTestReplyTimeout(TestReplyTimeoutMs);
    EXPECT_FALSE(StartBootloaderStep());
    EXPECT_EQ(boxes.Shown, QStringList{QStringLiteral("Boot Connection Failed|Baud changed -> 19200")});
    EXPECT_EQ(BaudRate(), 19200);
    EXPECT_EQ(Form2().ComPort().BaudRate(), 19200);
}

}  // namespace

// The satellite pop-up tag's command layer against the simulated tag through
// the real serial port path: commands, register mirrors, the cancel event,
// transceiver start-up, test sequences and the logging variant.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"
#include "link/command_primitives.h"
#include "link/link_error.h"
#include "link/link_test_support.h"
#include "satellite/pthverix_commands.h"

namespace {

// What the logging variant hands its receivers.
struct RecordingLog : IPtHverixReportLog, IPtHverixStatus {
    void AddMessage(const QString& AText) override { messages << AText; }
    void BeginEntry(const QString& AText) override { entries << QString(2 * depth++, QLatin1Char(' ')) + AText; }
    void EndEntry(bool AResult) override
    {
        --depth;
        entries << QString(2 * depth, QLatin1Char(' ')) + (AResult ? "True" : "False");
    }
    void InterruptLinesChanged() override { status << "lines"; }
    void Register1Changed(int AIndex, bool AActive) override { status << QString("r1 %1 %2").arg(AIndex).arg(AActive); }
    void RegisterINTChanged(int AIndex, uint8_t AValue) override { status << QString("int %1 %2").arg(AIndex).arg(AValue); }
    void RxFilterModeChanged(int AIndex, uint8_t AValue) override { status << QString("rx %1 %2").arg(AIndex).arg(AValue); }
    QStringList messages, entries, status;
    int depth = 0;
};

QByteArray Downlink(uint32_t AAddress, uint8_t AService, int ADataBytes)
{
    QByteArray m(27, '\0');
    const uint32_t bits = static_cast<uint32_t>(7 + ADataBytes) * 8;
    m[0] = char(bits >> 16);
    m[1] = char(bits >> 8);
    m[2] = char(bits);
    m[3] = char(AAddress >> 20);
    m[4] = char(AAddress >> 12);
    m[5] = char(AAddress >> 4);
    m[6] = char(((AAddress & 0x0F) << 4) | 0x05);  // SC 5
    m[7] = char(AService);
    for (int i = 0; i < ADataBytes && 8 + i < 27; ++i)
        m[8 + i] = char(0xA0 + i);
    return m;
}

class PtHverixTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        Connect(Config(PTHverixNr));
        // The one-second polls and the pauses at a twentieth.
        PtHverixTiming().WaitPercent = 5;
    }
    void TearDown() override
    {
        ResetGlobals("satellite");
        SimLinkTest::TearDown();
    }
    void Sky(const std::function<void(recsim::ArticTagState&)>& AEdit)
    {
        sim->editState([&](recsim::RecorderState& st) { AEdit(st.artic); });
    }
    recsim::ArticTagState Tag() const { return sim->state().artic; }

    // The transceiver files: P 300, X 100, Y 112 bytes, checksums 0x010203,
    // 0x040506, 0x070809.
    QString ArticFiles()
    {
        EXPECT_TRUE(dir.isValid());
        auto image = [](int ACount) {
            QByteArray text;
            for (int at = 0; at < ACount; at += 16) {
                text += "00000000";
                for (int i = at; i < std::min(ACount, at + 16); ++i)
                    text += QByteArray::number(i & 0xFF, 16).rightJustified(2, '0');
                text += "\r\n";
            }
            return text;
        };
        const QString folder = dir.path() + QLatin1Char('/');
        WriteTestBytes(folder + "p1.c.x.PMEM", image(300));
        WriteTestBytes(folder + "p1.c.x.XMEM", image(100));
        WriteTestBytes(folder + "p1.c.x.YMEM", image(112));
        WriteTestBytes(folder + "Release_README.txt",
                  "ARTIC_0v104_x\r\nCRC checksum values:\r\n\r\n\r\nP: 0x010203\r\nX: 0x040506\r\nY: 0x070809\r\n\r\n");
        return folder;
    }
    QTemporaryDir dir;
};

const QByteArray ReleaseCrc = QByteArray::fromHex("010203040506070809");

// Every status command reaches the tag as its own byte and answers 'U'.
TEST_F(PtHverixTest, StatusCommands)
{
    TPtHverix tag;
    const std::pair<uint8_t, std::function<bool()>> cases[] = {
        {0x23, [&] { return tag.AdcOffsetCorrect(); }},      {0x2A, [&] { return tag.AdcGainCorrect(); }},
        {0x2D, [&] { return tag.BurnOn(); }},                {0x2E, [&] { return tag.BurnOff(); }},
        {0x3E, [&] { return tag.TxPackageToArticTxBuffer(); }}, {0x41, [&] { return tag.Argos3ContinuousRxMode(); }},
        {0x42, [&] { return tag.Set1MesRx(); }},             {0x45, [&] { return tag.ArticTransmitTxBufferAndSleep(); }},
        {0x47, [&] { return tag.ArticChipIdleMode(); }},     {0x48, [&] { return tag.SatelliteDetection(); }},
        {0x4A, [&] { return tag.Argos2TxMode(); }},          {0x4B, [&] { return tag.Argos3TxMode(); }},
        {0x4F, [&] { return tag.OpenSessionRequest(); }},    {0x5A, [&] { return tag.Argos3RxMode(); }},
        {0x5E, [&] { return tag.SetTransparentMode(); }},    {0x60, [&] { return tag.ClearArticInterruptLines(); }},
    };
    for (const auto& [command, call] : cases) {
        SCOPED_TRACE(command);
        const int before = sim->commandCount(command);
        EXPECT_TRUE(call());
        // The tag counts a command once it is done with it, which may be
        // after the PC has its reply.
        EXPECT_TRUE(sim->waitForCommandCount(command, before + 1, 30000));
        EXPECT_EQ(sim->commandCount(command), before + 1);
    }
    // A refusal is a failure.
    sim->addFault({recsim::FaultKind::Refuse, 0x47, 1, -1, -1});
    EXPECT_FALSE(tag.ArticChipIdleMode());
}

// The mirrors follow the replies; power off clears them, and the logging
// variant reports each change.
TEST_F(PtHverixTest, RegisterMirrors)
{
    RecordingLog log;
    TPtHverixReport tag(&log, &log);
    ASSERT_TRUE(tag.ArticChipPowerOn());
    EXPECT_EQ(tag.GetRegister1(0), 0x55);
    EXPECT_EQ(tag.GetRegister1(1), 0x01);
    Sky([](recsim::ArticTagState& t) {
        t.intReg = {0x81, 0x02, 0x40};
        t.lines = 0x03;
    });
    ASSERT_TRUE(tag.ReadINTReg());
    ASSERT_TRUE(tag.ReadInterruptLines());
    ASSERT_TRUE(tag.ReadArticRxFilterMode());
    ASSERT_TRUE(tag.RequestBurnStatus());
    EXPECT_EQ(tag.GetRegisterINT(0), 0x81);
    EXPECT_EQ(tag.GetRegisterINT(2), 0x40);
    EXPECT_EQ(tag.GetRegister_RxFilterMode(2), 0x03);
    const std::pair<uint8_t, bool> lines[] = {{1, true}, {2, true}, {3, true}};
    for (const auto& [line, on] : lines)
        EXPECT_EQ(tag.IsInterruptLineOn(line), on);

    log.status.clear();
    ASSERT_TRUE(tag.ArticChipPowerOff());
    EXPECT_EQ(log.status, QStringList({"r1 0 1", "r1 1 1", "r1 2 1", "int 0 0", "int 1 0", "int 2 0"}));
    EXPECT_TRUE(tag.IsRegister1Active());
    EXPECT_FALSE(Tag().powered);

    Sky([](recsim::ArticTagState& t) { t.lines = 0x02; });
    ASSERT_TRUE(tag.ReadInterruptLines());
    EXPECT_FALSE(tag.IsInterruptLineOn(3));
    EXPECT_TRUE(log.messages.contains("BurnStatus = 00:00"));
}

// One Kill aborts exactly one wait: the one pending or the next; a second
// Kill before it is absorbed.
TEST_F(PtHverixTest, KillAbortsOneWait)
{
    TPtHverix tag;
    tag.Kill();
    tag.Kill();
    EXPECT_THROW(tag.EraseFlashBlock(0), EPtHverixAbort);
    EXPECT_TRUE(tag.EraseFlashBlock(1));
    EXPECT_EQ(Tag().erasedBlocks, std::vector<int>({0, 1}));
}

// The fixed data of the position and orbit writes, derived by hand.
TEST_F(PtHverixTest, PositionAndOrbitWrites)
{
    TPtHverix tag;
    sim->clearLog();
    EXPECT_FALSE(tag.Do82());  // no reference position set: nothing sent
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());

    TPtHverixSettings s;
    s.ReferenceLatitude = 1.0f;     // 0x3F800000
    s.ReferenceLongitude = 360.0f;  // 0x43B40000
    tag.SetSettings(s);
    ASSERT_TRUE(tag.Do82());
    ASSERT_TRUE(tag.Do87());
    sim->waitForIdle();
    EXPECT_EQ(Tag().do82, QByteArray::fromHex("0000803F0000B443150507190000") + QByteArray(1, 25));
    const QByteArray orbit = Tag().do87;
    ASSERT_EQ(orbit.size(), 76);
    EXPECT_EQ(orbit.left(14), QByteArray("SR") + QByteArray::fromHex("E30706001E00160036002700"));
    float axis = 0;
    std::memcpy(&axis, orbit.constData() + 14, 4);
    EXPECT_FLOAT_EQ(axis, 7160.3208f);
    EXPECT_EQ(orbit.mid(38, 2), QByteArray("MA"));
}

// The standard Tx package carries a running counter, also after a failure.
TEST_F(PtHverixTest, StandardTxCounter)
{
    TPtHverix tag;
    ASSERT_TRUE(tag.SendStandardTxPackageToArticTxBuffer());
    sim->addFault({recsim::FaultKind::NoEcho, 0x67, 1, -1, -1});
    EXPECT_FALSE(tag.SendStandardTxPackageToArticTxBuffer());
    ASSERT_TRUE(tag.SendStandardTxPackageToArticTxBuffer());
    EXPECT_EQ(Tag().standardTx, std::vector<uint8_t>({0, 2}));
    EXPECT_EQ(tag.TxMessage(), 3);
}

// The transceiver start from the stored program, R1 by the checksums, R2 by
// the interrupt register; each failure ends it, the start polls bounded.
TEST_F(PtHverixTest, StartArtic)
{
    struct {
        const char* Name;
        bool R1;
        QByteArray ChipCrc;
        int StartPolls;
        bool Ok;
    } const cases[] = {
        {"R1", true, ReleaseCrc, 2, true},
        {"R2", false, QByteArray(9, '\0'), 1, true},
        {"R1 checksum mismatch", true, QByteArray::fromHex("010203040506070800"), 1, false},
        {"line 1 never rises", true, ReleaseCrc, -1, false},
    };
    const QString folder = ArticFiles();
    TPtHverix store;
    store.SetArticFolder(folder);
    ASSERT_TRUE(store.ProgramArticChip());
    EXPECT_EQ(Tag().erasedBlocks, std::vector<int>({0, 1}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Sky([&](recsim::ArticTagState& t) {
            t.crc = c.ChipCrc;
            t.sky.startPolls = c.StartPolls;
            t.flashStartDelayMs = 1200;  // beyond one read time-out of the link
            t.chipStartDelayMs = 300;
        });
        TPtHverix tag;
        tag.SetArticFolder(folder);
        const int polls = Tag().polls;
        EXPECT_EQ(c.R1 ? tag.StartArticR1() : tag.StartArticR2(), c.Ok);
        EXPECT_EQ(tag.GetRegister1(0), 0);
        if (c.StartPolls < 0) {
            EXPECT_EQ(Tag().polls - polls, 10);
        }
        ASSERT_TRUE(tag.ArticChipPowerOff());
    }
    TPtHverix tag;
    EXPECT_TRUE(tag.StartChip());
}

// A release note without checksums has nothing to check an R1 start by:
// the start is refused, naming the note, before the tag hears anything. R2
// checks the interrupt register instead and needs none.
TEST_F(PtHverixTest, StartR1RefusedWithoutReleaseNoteChecksums)
{
    const QString folder = ArticFiles();
    WriteTestBytes(folder + "Release_README.txt", "ARTIC_0v104_x\r\nno checksums here\r\n");
    TPtHverix tag;
    tag.SetArticFolder(folder);
    sim->clearLog();
    QString error;
    try {
        tag.StartArticR1();
    } catch (const EConvertError& e) {
        error = e.Message();
    }
    EXPECT_TRUE(error.contains(folder + "Release_README.txt") && error.contains("no checksums")) << error.toStdString();
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
}

TEST_F(PtHverixTest, StoreRefusedBeforeErasingWhenFilesAreMissing)
{
    TPtHverix tag;
    tag.SetArticFolder(dir.path() + "/none/");
    sim->clearLog();
    EXPECT_THROW(tag.StoreArticProgramInPtHverix(), EFileError);
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
}

// The endless detection ends at Kill, at once.
TEST_F(PtHverixTest, SatelliteDetectionEndsOnKill)
{
    PtHverixTiming().WaitPercent = 100;
    Sky([](recsim::ArticTagState& t) { t.sky.detectPolls = -1; });
    TPtHverix tag;
    std::atomic<bool> aborted{false};
    std::thread worker([&] {
        try {
            tag.DoSatelliteDetection();
        } catch (const EPtHverixAbort&) {
            aborted = true;
        }
    });
    EXPECT_TRUE(sim->waitForCommandCount(0x61, 2, 10000));
    const auto killed = std::chrono::steady_clock::now();
    tag.Kill();
    worker.join();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - killed);
    EXPECT_TRUE(aborted);
    EXPECT_LT(took.count(), 5000);  // the detection would go on for ever
}

// Downlink examples: whose message, which service; a length that claims
// more than the buffer holds is cut to it.
TEST(DownlinkMessage, Examples)
{
    constexpr uint32_t own = 0x0ABCDEF;
    struct {
        uint32_t Address;
        uint8_t Service;
        std::optional<uint32_t> Own;
        bool ForMe, GoAhead, Ack;
    } const cases[] = {
        {255, 2, own, true, true, false},        {256, 1, own, false, false, true},
        {own, 1, own, true, false, true},        {own, 2, std::nullopt, false, true, false},
        {0, 3, std::nullopt, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Address);
        const TDownlinkMessage m = TDownlinkMessage::Create(Downlink(c.Address, c.Service, 4));
        EXPECT_EQ(m.FAddress, c.Address);
        EXPECT_EQ(m.FSC, 5);
        EXPECT_EQ(m.IsForMe(c.Own), c.ForMe);
        EXPECT_EQ(m.IsGoAhead(), c.GoAhead);
        EXPECT_EQ(m.IsAcknowledgement(), c.Ack);
        EXPECT_EQ(m.FData, QByteArray::fromHex("A0A1A2A3"));
    }
    QByteArray tooLong = Downlink(1, 1, 17);
    tooLong[25] = char(0x12);
    tooLong[26] = char(0x34);
    tooLong[0] = char(0xFF);  // claims far more than 27 bytes
    const TDownlinkMessage m = TDownlinkMessage::Create(tooLong);
    EXPECT_EQ(m.FData.size(), 17);
    EXPECT_EQ(m.FFCS, 0x1234);
    EXPECT_TRUE(TDownlinkMessage::Create(QByteArray(3, '\0')).FData.isEmpty());
}

// The downlink tests skip messages for others or of the other service and
// end on the one they wait for; without the tag's address they refuse.
TEST_F(PtHverixTest, DownlinkTests)
{
    constexpr uint32_t own = 0x0123456;
    TPtHverixSettings s;
    s.DownlinkAddress = own;
    struct {
        bool OpenSession;
        uint8_t Wanted, Other;
    } const cases[] = {{true, 2, 1}, {false, 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OpenSession);
        Sky([&](recsim::ArticTagState& t) {
            t.sky.downlink = {Downlink(own + 1, c.Wanted, 2), Downlink(own, c.Other, 2), Downlink(own, c.Wanted, 2),
                              Downlink(7, c.Wanted, 2)};
        });
        TPtHverix tag;
        tag.SetSettings(s);
        EXPECT_TRUE(c.OpenSession ? tag.OpenSessionDownlinkTest() : tag.StandardTxDownlinkTest());
        EXPECT_EQ(Tag().sky.downlink.size(), 1u);
    }
    RecordingLog log;
    TPtHverixReport tag(&log, &log);
    sim->clearLog();
    EXPECT_FALSE(tag.OpenSessionDownlinkTest());
    ASSERT_EQ(log.messages.size(), 1);
    EXPECT_TRUE(log.messages[0].contains("downlink address is not set"));
    sim->waitForIdle();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
}

// One reception through the logging variant: nested entries with results,
// the received package as a hexadecimal line.
TEST_F(PtHverixTest, ReceptionLogged)
{
    Sky([](recsim::ArticTagState& t) {
        t.sky.downlink = {QByteArray::fromHex("000048") + QByteArray(24, '\x11')};
        t.intReg = {0x10, 0x00, 0xAB};
    });
    RecordingLog log;
    TPtHverixReport tag(&log, &log);
    ASSERT_TRUE(tag.Set1MesRx());
    EXPECT_TRUE(tag.ReceiveDataFromSatellite_loop(5));
    EXPECT_EQ(log.entries.mid(0, 6), QStringList({"Set1MesRx", "True", "ReceiveDataFromSatellite_loop",
                                                  "  ReadIntLines", "    ReadInterruptLines", "    True"}));
    EXPECT_EQ(log.entries.last(), "True");
    ASSERT_EQ(log.messages.size(), 1);
    const QStringList fields = log.messages[0].split('\t');
    ASSERT_EQ(fields.size(), 4);
    EXPECT_EQ(fields[1], "Packet Receive");
    EXPECT_EQ(fields[2], "1000AB");
    EXPECT_EQ(fields[3], "000048 111111 111111 111111 111111 111111 111111 111111 111111 ");
}

// After the interactive test the tag hears nothing more on this connection.
TEST_F(PtHverixTest, InteractiveTestLeavesTheTagDeaf)
{
    RecordingLog log;
    TPtHverixReport tag(&log, &log);
    ASSERT_TRUE(tag.InteractiveTest());
    EXPECT_TRUE(Tag().interactive);
    EXPECT_EQ(log.messages.size(), 2);
    EXPECT_FALSE(tag.ReadINTReg());
}

}  // namespace

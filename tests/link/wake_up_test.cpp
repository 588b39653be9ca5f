// Wake-up and end of a connection, for recorders in the interface box and on
// a cable, against the simulated recorder.
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include "foundation/event_log.h"
#include "link/wake_up.h"
#include "link_test_support.h"
#include "pty_pair.h"

using namespace recsim;

namespace {

// Fixture for tests that start from a sleeping recorder. It collects two records of what the link
// code did: the status panel texts, caught by a hook, and the event log, read back from its file.
class WakeUpTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        // The old log goes first, so LogLines returns lines of this test alone. The tests read
        // DTR, RTS, TX and RX entries, for which the level is raised to Debug; TearDown puts it
        // back to Events for later tests.
        QFile::remove(EventLog::LogFileName());
        EventLog::SetLevel(TEventLogLevel::Debug);
    }
    void TearDown() override
    {
        EventLog::SetLevel(TEventLogLevel::Events);
        SimLinkTest::TearDown();
    }

    // nulsIgnored is how many NULs the sleeping recorder swallows before it answers: with 1, the
    // second NUL is the first to get an echo.
    void StartAsleep(TLoggerType type, int nulsIgnored = 0)
    {
        RecorderConfig c = Config(type, RecorderMode::Asleep);
        c.pacing = true;
        c.nulsIgnoredAsleep = nulsIgnored;
        StartSim(c);
        // Each panel change becomes one string, number first: panel 2 with PowOn gives "2:PowOn",
        // and panel 2 cleared gives "2:". The hook captures this, so it may be called only while
        // the fixture lives.
        LinkUiHooks().SetStatusPanel = [this](int panel, const QString& text) {
            panels.append(QString::number(panel) + QLatin1Char(':') + text);
        };
    }

    // Event log lines without their time stamps.
    static QStringList LogLines()
    {
        QFile f(EventLog::LogFileName());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromLatin1(raw).trimmed();
            // The time stamp ends at the first closing bracket and the text follows it directly.
            // Lines without a bracket are dropped, among them the empty piece that split leaves
            // after the last newline.
            const int close = line.indexOf(QLatin1Char(']'));
            if (close >= 0)
                lines.append(line.mid(close + 1));
        }
        return lines;
    }
    // Keeps the order and the repeats of the control line entries, so a test that compares the
    // whole list also notices an extra or missing switch.
    static QStringList LineChanges()
    {
        QStringList changes;
        for (const QString& l : LogLines())
            if (l.startsWith(QLatin1String("DTR")) || l.startsWith(QLatin1String("RTS")))
                changes.append(l);
        return changes;
    }

    QStringList panels;
};

TEST_F(WakeUpTest, BoxRecorderWakesAndStaysPoweredAfterTheEnd)
{
    StartAsleep(TavikTarvoNr);
    ASSERT_TRUE(WakeRecorder(TavikTarvoNr));
    EXPECT_EQ(LastComError(), lecOK);
    EXPECT_TRUE(RecorderConnected());
    EXPECT_EQ(sim->mode(), RecorderMode::PcMode);
    // One NUL wakes the recorder, then command 12 follows; nothing else may reach it.
    ExpectReceived(Bytes({0x00, 12}));
    EXPECT_EQ(sim->nulCount(), 1);
    // In the box DTR stays low; no reset pulse.
    EXPECT_FALSE(Form2().ComPort().Dtr());
    EXPECT_TRUE(Form2().ComPort().Rts());
    EXPECT_TRUE(PortLinesOn());
    EXPECT_EQ(LineChanges(), QStringList({"DTR low", "RTS high"}));
    // Every byte in and out is traced.
    const QStringList log = LogLines();
    // The last entry holds the echo of command 12 and its reply 2, traced together.
    for (const char* line : {"TX: 00", "RX: 00", "TX: 0C", "RX: 0C 02"})
        EXPECT_TRUE(log.contains(QString::fromLatin1(line))) << line;

    EndConnection(TavikTarvoNr);
    // For a box recorder the end drops the connected flag but leaves the port open and its lines
    // on, which is what the PowOn text reports.
    EXPECT_EQ(panels, QStringList({"2:PowOn"}));
    EXPECT_TRUE(Form2().ComPort().IsOpen());
    EXPECT_TRUE(PortLinesOn());
    EXPECT_TRUE(Form2().ComPort().Rts());
    EXPECT_FALSE(RecorderConnected());
}

TEST_F(WakeUpTest, CableRecorderGetsTheResetPulseAndTheEndClosesThePort)
{
    StartAsleep(PelluneTDNr);
    // Whether a pulse is given depends on the current recorder's type as well as on the type
    // passed in, so both are set to the cable recorder.
    CurrentLogger().SetTypeNr(PelluneTDNr);
    ASSERT_TRUE(WakeRecorder(PelluneTDNr));
    EXPECT_TRUE(RecorderConnected());
    EXPECT_TRUE(Form2().ComPort().Dtr());
    EXPECT_TRUE(Form2().ComPort().Rts());
    // The first two entries are the opening of the port, "RTS low" is the pulse, and the last two
    // bring both lines up again.
    EXPECT_EQ(LineChanges(), QStringList({"DTR high", "RTS high", "RTS low", "DTR high", "RTS high"}));

    EndConnection(PelluneTDNr);
    EXPECT_EQ(panels, QStringList({"2:"}));
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_FALSE(PortLinesOn());
    EXPECT_FALSE(RecorderConnected());
}

TEST_F(WakeUpTest, ARecorderAnsweringTheSecondNulIsWokenWithoutAThird)
{
    StartAsleep(TavikTarvoNr, 1);
    ASSERT_TRUE(WakeRecorder(TavikTarvoNr));
    EXPECT_EQ(sim->nulCount(), 2);
    EXPECT_TRUE(RecorderConnected());
}

TEST_F(WakeUpTest, NoAnswerToThreeNulsIsCode2AndEndsTheConnection)
{
    StartAsleep(PelluneTDNr);
    Fault deaf;
    deaf.kind = FaultKind::NoEcho;
    deaf.command = 0x00;
    // The fault has to outlast every retry; if it ran out early, a later NUL would be echoed and
    // the wake-up would go on.
    deaf.times = Always;
    sim->addFault(deaf);
    EXPECT_FALSE(WakeRecorder(PelluneTDNr));
    EXPECT_EQ(LastComError(), lecEchoTimeout);
    EXPECT_EQ(sim->nulCount(), 3);
    // Command 12 is not tried when no NUL was echoed.
    EXPECT_EQ(sim->commandCount(12), 0);
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_FALSE(RecorderConnected());
}

TEST_F(WakeUpTest, FailedCommand12EndsTheConnectionWithTheCommandsCode)
{
    StartAsleep(TavikTarvoNr);
    Fault noEcho;
    noEcho.kind = FaultKind::NoEcho;
    noEcho.command = 12;
    sim->addFault(noEcho);
    EXPECT_FALSE(WakeRecorder(TavikTarvoNr));
    EXPECT_EQ(LastComError(), lecEchoTimeout);
    // The panel text shows that the failed wake-up went through the end of the connection; since
    // this is a box recorder, its lines stay on.
    EXPECT_EQ(panels, QStringList({"2:PowOn"}));
    EXPECT_TRUE(PortLinesOn());
    EXPECT_FALSE(RecorderConnected());
}

TEST_F(WakeUpTest, Command12AnsweredWithAnythingButTwoIsCode4AndKeepsTheLink)
{
    StartAsleep(PelluneTDNr);
    // The echo of command 12 still arrives, so the failure lies in the reply value alone. The
    // reply is found at index 1 of the data buffer.
    sim->setCommand(12, [](Session& s) { s.sendReply(Bytes({5})); });
    EXPECT_FALSE(WakeRecorder(PelluneTDNr));
    EXPECT_EQ(LastComError(), lecWrongData);
    EXPECT_EQ(DataBuffer()[1], 5);
    // No panel text means that the end of the connection was not run: the port stays open although
    // the recorder does not count as connected.
    EXPECT_TRUE(panels.isEmpty());
    EXPECT_TRUE(Form2().ComPort().IsOpen());
    EXPECT_TRUE(PortLinesOn());
    EXPECT_FALSE(RecorderConnected());
}

TEST_F(WakeUpTest, APortThatCannotBeOpenedIsCode8)
{
    ResetLinkForTest(TavikTarvoNr);
    HoldLinkForTest();
    ComPortNumber() = MissingSerialPort();
    EXPECT_FALSE(WakeRecorder(TavikTarvoNr));
    EXPECT_EQ(LastComError(), lecDeviceError);
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_FALSE(PortLinesOn());
}

TEST_F(WakeUpTest, OverUsbOnlyTheNulsAndCommand12Remain)
{
    ResetLinkForTest(PelluneTDNr);
    HoldLinkForTest();
    // The program's own waits, long enough that one of them shows: they
    // must all be skipped over USB.
    LinkTiming() = TLinkTiming();
    PowOn() = 20000;
    Mclr() = 20000;
    AF0D() = 20000;
    auto device = std::make_shared<FakeDevice>();
    // The fake device answers within the write itself: a NUL is echoed and 12 gets its echo and
    // the reply 2. Other bytes get no answer.
    device->respond = [](FakeDevice& d, const QByteArray& bytes) {
        if (bytes == Bytes({0x00}))
            d.input.append(bytes);
        else if (bytes == Bytes({12}))
            d.input.append(Bytes({12, 2}));
    };
    Form2().AttachDevice(device);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WakeRecorder(PelluneTDNr));
    EXPECT_LT(clock.elapsed(), 10000);  // far below any one of those waits
    // An exact comparison, so a repeated NUL or an additional command would fail here.
    EXPECT_EQ(device->written, Bytes({0x00, 12}));
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_TRUE(RecorderConnected());

    // It still wants the reply 2.
    device->respond = [](FakeDevice& d, const QByteArray& bytes) {
        d.input.append(bytes == Bytes({12}) ? Bytes({12, 3}) : bytes);
    };
    // The first wake-up left this flag true; it is cleared so that the second one starts
    // unconnected.
    RecorderConnected() = false;
    EXPECT_FALSE(WakeRecorder(PelluneTDNr));
    EXPECT_EQ(LastComError(), lecWrongData);
}

// Who gets the reset pulse and how DTR ends, by the type asked for, the
// current recorder's type and the cable flag.
TEST(OpenLinkWithResetTest, ResetPulseAndDtrByType)
{
    // The rows work in pairs. Rows two and four share the current type and differ in the type
    // asked for; rows three and four do the reverse; the last two differ in the cable flag only.
    const struct {
        TLoggerType current;
        TLoggerType type;
        bool testBoard;
        bool pulse;
        bool dtr;
    } cases[] = {
        {PelluneTDNr, PelluneTDNr, false, true, true},      // cable recorder
        {TavikTarvoNr, TavikTarvoNr, false, false, false},  // box recorder
        {PTHverixNr, PTHverixNr, false, false, true},       // the satellite tag itself: no pulse
        {TavikTarvoNr, PTHverixNr, false, true, true},      // a box recorder tried as type 28
        {TavikCTDNr, TavikCTDNr, true, true, true},         // CTD through the Quillor cable
        {TavikCTDNr, TavikCTDNr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.current) << " " << int(c.type) << " " << c.testBoard);
        // A new pseudo-terminal for each case stands in for the serial port, so no line state
        // carries over from the case before.
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        ResetLinkForTest(c.current);
        HoldLinkForTest();
        CurrentLogger().SetTypeNr(c.current);
        ComPortNumber() = pty.slavePath();
        TestBoardMode() = c.testBoard;
        QFile::remove(EventLog::LogFileName());
        EventLog::SetLevel(TEventLogLevel::Debug);
        EXPECT_TRUE(OpenLinkWithReset(c.type));
        EventLog::SetLevel(TEventLogLevel::Events);
        QFile f(EventLog::LogFileName());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The pulse has to be looked for in the log, because RTS is high again by the time the
        // port can be asked.
        EXPECT_EQ(f.readAll().contains("RTS low"), c.pulse);
        EXPECT_EQ(Form2().ComPort().Dtr(), c.dtr);
        EXPECT_TRUE(Form2().ComPort().Rts());
        // Disconnects while the pseudo-terminal still exists; it is destroyed at the end of each
        // turn.
        DisconnectRecorder();
    }
    ResetGlobals("link");
}

TEST(ClearDataBufferTest, ClearsFromIndexZeroToTheCount)
{
    ResetGlobals("link");
    std::fill_n(DataBuffer().begin(), 10, uint8_t(0xAA));
    ClearDataBuffer(4);
    // The count is an inclusive last index: 4 clears the five bytes 0 to 4, and bytes 5 and 6 keep
    // 0xAA.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(DataBuffer().data()), 7), Bytes({0, 0, 0, 0, 0, 0xAA, 0xAA}));
    EXPECT_EQ(DataBuffer().size(), static_cast<size_t>(DataBufferSize));
    ResetGlobals("link");
}

}  // namespace

// The connection object: opening and closing the link, the port lines, the
// port probe and the routing of all I/O to an attached device.
#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "foundation/unheld_link_use.h"

#include "link_test_support.h"
#include "pty_pair.h"

namespace {

// Runs the link against a pseudo-terminal pair: ConnectRecorder opens the slave end named by
// ComPortNumber, and the tests read back the port lines, the flags and the last error, or the
// bytes that come out at the far end. SetUp resets the link for a box type and then takes hold of
// it, because use of an unheld link is recorded and can fail a test. Tests that need an attached
// device put a FakeDevice in front of the port, which then stays closed. TearDown disconnects
// before it resets the globals, and the pty member outlives both steps, so the port's other end
// still exists when it is closed.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.ok());
        ResetLinkForTest(TavikQuelpNr);
        HoldLinkForTest();
        ComPortNumber() = pty.slavePath();
        // Counts requests to refresh the connection display, so a test can require exactly one per
        // connect, or none when a device is attached.
        LinkUiHooks().UpdateConnectionInfo = [this] { ++refreshes; };
    }
    void TearDown() override
    {
        DisconnectRecorder();
        ResetGlobals("link");
    }

    PtyPair pty;
    int refreshes = 0;
};

TEST(PostAckDelayTest, WaitDependsOnTheBaudRate)
{
    // The wait does not simply fall as the rate rises: 4500, 5000 and 5100 give 2 ms, with 4499
    // and 5101 just outside giving 4. The exact rate 4800 lies inside that band and still gives 4,
    // so it has to be told apart from its neighbours.
    const struct {
        int baud;
        int ms;
    } cases[] = {{9600, 1}, {4800, 4}, {5000, 2}, {4500, 2}, {5100, 2}, {4499, 4}, {5101, 4},
                 {19200, 4}, {2400, 4}, {38400, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(PostAckDelayMs(c.baud), c.ms) << c.baud;
}

TEST_F(ConnectionTest, BoxRecorderKeepsDtrLowUnlessOnTheCable)
{
    ASSERT_TRUE(ConnectRecorder(TavikQuelpNr));
    EXPECT_EQ(LastComError(), lecOK);
    EXPECT_TRUE(Form2().ComPort().IsOpen());
    EXPECT_FALSE(Form2().ComPort().Dtr());
    EXPECT_TRUE(Form2().ComPort().Rts());
    EXPECT_TRUE(PortLinesOn());
    EXPECT_EQ(refreshes, 1);

    // The second connect starts with the port still open and must set the lines afresh; with this
    // flag on, the same recorder type now gets DTR high.
    TestBoardMode() = true;
    ASSERT_TRUE(ConnectRecorder(TavikQuelpNr));
    EXPECT_TRUE(Form2().ComPort().Dtr());
}

TEST_F(ConnectionTest, CableRecorderRaisesDtr)
{
    ASSERT_TRUE(ConnectRecorder(PelluneTDNr));
    EXPECT_TRUE(Form2().ComPort().Dtr());
    EXPECT_TRUE(Form2().ComPort().Rts());
}

TEST_F(ConnectionTest, LinesGoDownAndUpAndDisconnectClosesThePort)
{
    ASSERT_TRUE(ConnectRecorder(PelluneTDNr));
    // Lowering the lines must not close the port, because SetPortLines raises them again below
    // without another open.
    DropPortLines();
    EXPECT_FALSE(PortLinesOn());
    EXPECT_FALSE(Form2().ComPort().Dtr());
    EXPECT_FALSE(Form2().ComPort().Rts());
    EXPECT_TRUE(Form2().ComPort().IsOpen());

    SetPortLines(PelluneTDNr);
    EXPECT_TRUE(PortLinesOn());
    EXPECT_TRUE(Form2().ComPort().Dtr());
    EXPECT_TRUE(Form2().ComPort().Rts());

    // Set by hand, together with the cancelled delay, so that the checks after the disconnect have
    // old state to see cleared.
    RecorderConnected() = true;
    GlobalDelay().Cancel();
    DisconnectRecorder();
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_FALSE(PortLinesOn());
    EXPECT_FALSE(RecorderConnected());
    EXPECT_FALSE(GlobalDelay().Signalled());
    EXPECT_EQ(LastComError(), lecOK);
}

TEST_F(ConnectionTest, APortThatCannotBeOpenedIsCode8)
{
    ComPortNumber() = MissingSerialPort();
    // State left over from an earlier connection: a failed open has to clear the flag, the lines
    // and the delay, and still refresh the display once.
    RecorderConnected() = true;
    PortLinesOn() = true;
    GlobalDelay().Cancel();
    EXPECT_FALSE(ConnectRecorder(PelluneTDNr));
    EXPECT_EQ(LastComError(), lecDeviceError);
    EXPECT_FALSE(PortLinesOn());
    EXPECT_FALSE(RecorderConnected());
    EXPECT_FALSE(GlobalDelay().Signalled());
    EXPECT_EQ(refreshes, 1);
}

// The words the window and link_session show for the stored port when
// another link holds it: in use, by that process; no advice on rights.
TEST_F(ConnectionTest, AStoredPortAnotherLinkHoldsIsNamedAsInUse)
{
    // The rival transport lives in this same process, which is why the message is expected to name
    // the test's own process id.
    TSerialTransport other;
    other.SetPortName(pty.slavePath());
    ASSERT_TRUE(other.Open());
    EXPECT_FALSE(ConnectRecorder(PelluneTDNr));
    EXPECT_EQ(LastComError(), lecDeviceError);
    const QString text = StoredPortOpenFailureText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("The serial port %1 cannot be opened: it is in use by process %2")
                                    .arg(pty.slavePath())
                                    .arg(QCoreApplication::applicationPid())))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("group"))) << text.toStdString();
    // Once the rival lets go, the same stored port must connect, so the failed attempt may leave
    // nothing behind that blocks it.
    other.Close();
    EXPECT_TRUE(ConnectRecorder(PelluneTDNr));
}

TEST_F(ConnectionTest, CommandTimeoutSettingIsTheReadTimeOutsConstantPart)
{
    CommandTout() = 1234;
    ASSERT_TRUE(ConnectRecorder(PelluneTDNr));
    // Read from the open port and not from the setting: 1234 must arrive unscaled, in
    // milliseconds.
    EXPECT_EQ(Form2().ComPort().Timeouts().ReadConstantMs, 1234);
}

TEST_F(ConnectionTest, ProbeFindsExistingPortsWithoutTouchingTheLink)
{
    EXPECT_TRUE(ProbeComPort(pty.slavePath(), 9600));
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_FALSE(ProbeComPort(MissingSerialPort(), 9600));
    // The probe also takes a port as a number; an absent number and an empty name both give false.
    EXPECT_FALSE(ProbeComPort(uint16_t(250), uint16_t(9600)));
    EXPECT_FALSE(ProbeComPort(QString(), 9600));

    // A port another program has locked (its number alone in the lock
    // file) is busy: the probe leaves it and its lock file alone.
    const QString lock =
        QStringLiteral("/var/lock/LCK..") + pty.slavePath().mid(5).replace(QLatin1Char('/'), QLatin1Char('_'));
    // The process id is padded on the left to ten characters, so 4321 becomes six spaces and 4321,
    // then a newline. Using this process's id means the lock names an owner that is certainly
    // running.
    const QByteArray text = QByteArray::number(QCoreApplication::applicationPid()).rightJustified(10, ' ') + '\n';
    // The lock name drops the five characters of "/dev/" and turns the remaining slashes into
    // underscores: /dev/pts/4 becomes LCK..pts_4.
    QFile file(lock);
    // NewOnly makes the open fail if the file already exists, so a lock held by someone else is
    // never overwritten; the test is skipped then, as it is without write rights.
    if (!file.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        GTEST_SKIP() << "cannot write the lock file " << lock.toStdString();
    file.write(text);
    file.close();
    EXPECT_FALSE(ProbeComPort(pty.slavePath(), 9600));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
    file.close();
    file.remove();
}

TEST_F(ConnectionTest, AnAttachedDeviceTakesAllTraffic)
{
    auto device = std::make_shared<FakeDevice>();
    Form2().AttachDevice(device);
    ASSERT_TRUE(ConnectRecorder(PelluneTDNr));
    EXPECT_FALSE(Form2().ComPort().IsOpen());
    EXPECT_EQ(refreshes, 0);

    Form2().ComportWriteStr(Bytes({1, 2, 3}));
    EXPECT_EQ(device->written, Bytes({1, 2, 3}));
    device->input = Bytes({9, 8, 7});
    QByteArray s;
    // Asks for two of the three waiting bytes, so the count limits the read; a count of zero
    // returns 0.
    EXPECT_EQ(Form2().ComportReadStr(s, 2), 2);
    EXPECT_EQ(s, Bytes({9, 8}));
    EXPECT_EQ(Form2().ComportReadStr(s, 0), 0);
    EXPECT_EQ(Form2().ClearBuffer(), 1);
    EXPECT_EQ(device->clears, 1);

    device->input = QByteArray(256, 'x');
    std::vector<uint8_t> block;
    EXPECT_EQ(Form2().USBReadData(block, 256), 256);
    EXPECT_EQ(block.size(), 256u);

    // A new device replaces the old one; detaching returns to the port.
    auto second = std::make_shared<FakeDevice>();
    // The test keeps its own shared pointer to the first device, so it can still check below that
    // the replaced one received nothing more.
    Form2().AttachDevice(second);
    Form2().ComportWriteStr(Bytes({4}));
    EXPECT_EQ(second->written, Bytes({4}));
    EXPECT_EQ(device->written, Bytes({1, 2, 3}));
    Form2().USB_DisconnectPellune();
    EXPECT_FALSE(Form2().UsbActive());
    EXPECT_EQ(Form2().USBReadData(block, 256), 0);
    ASSERT_TRUE(ConnectRecorder(PelluneTDNr));
    // Read back at the pty's other end, which shows that writes reach the serial port again after
    // the detach.
    Form2().ComportWriteStr(Bytes({0x42}));
    EXPECT_EQ(pty.read(1), Bytes({0x42}));
}

// The link keeps the one-job rule itself: every write, line change, baud
// change, open and close made while no job holds the link is reported, and
// the test during which it happened fails naming it.
TEST_F(ConnectionTest, AUseWhileNoJobHoldsTheLinkIsReportedAndFailsItsTest)
{
    ASSERT_TRUE(ConnectRecorder(PelluneTDNr));
    Form2().ComportWriteStr(Bytes({1, 2, 3}));
    EXPECT_TRUE(TakeUnheldLinkUses().isEmpty());

    // Ends the hold taken in SetUp; from here on each use of the link is recorded.
    ReleaseLink(TLinkJob::CommandScript);
    Form2().ComportWriteStr(Bytes({1, 2, 3}));
    // The macro catches the expected failure, so this test itself passes; it looks for the given
    // text as a part of the message.
    EXPECT_NONFATAL_FAILURE(FailOnUnheldLinkUses(), "used while no job held it: write of 3 bytes");

    DropPortLines();
    Form2().ComPort().SetBaudRate(19200);
    DisconnectRecorder();
    ASSERT_TRUE(ConnectRecorder(PelluneTDNr));
    // The list is in order of use and starts after the 3-byte write, which the previous check
    // already took out. The disconnect adds only the close, as the lines were low by then. The
    // reconnect succeeds although nobody holds the link: a use is reported, not refused.
    EXPECT_EQ(TakeUnheldLinkUses(),
              (QStringList{"DTR low", "RTS low", "baud 19200", "close " + pty.slavePath(), "open " + pty.slavePath(),
                           "DTR high", "RTS high"}));

    auto device = std::make_shared<FakeDevice>();
    Form2().AttachDevice(device);
    Form2().ComportWriteStr(Bytes({1, 2}));
    Form2().USB_DisconnectPellune();
    EXPECT_EQ(TakeUnheldLinkUses(), (QStringList{"attach of a USB device", "write of 2 bytes to the USB device",
                                                 "detach of the USB device"}));

    // Putting the link back at rest between tests is no job's use.
    ResetGlobals("link");
    EXPECT_TRUE(TakeUnheldLinkUses().isEmpty());
}

}  // namespace

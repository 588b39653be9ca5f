// A connect and download over USB leave the same dump as over the serial port.
#include <gtest/gtest.h>

#include "link/usb_sim_test_support.h"
#include "recorder_workflows/connect_and_identify.h"

namespace {

class UsbDeviceTest : public UsbSimTest {
protected:
    // Connects and identifies the recorder on the link in use, quietly.
    TConnectResult ConnectRecorder()
    {
        TConnectTiming& t = ConnectTiming();
        t.RamReadWait = 5;
        t.ClockCommandGap = 5;
        t.SettingsWriteWait = 5;
        DelBRetrys() = 5;
        Retrys() = 2;
        TConnectRequest request;
        request.DataRoot = dir.path();
        request.Quiet = 1;
        return ConnectAndIdentify(request, TConnectProgressSink());
    }
};

}  // namespace

// Connect and download over USB and over the serial port: the same dump.
TEST_F(UsbDeviceTest, ConnectAndDownloadOverUsbGiveTheSerialDump)
{
    const QByteArray memory = Memory(1000);
    const QString serialDump = dir.filePath(QStringLiteral("serial.DAD"));
    const QString usbDump = dir.filePath(QStringLiteral("usb.DAD"));

    recsim::RecorderConfig c = Stationary(memory);
    StartSim(c);
    TConnectResult r = ConnectRecorder();
    ASSERT_NE(r.Outcome, TConnectOutcome::Failed) << r.ErrorText.toStdString();
    ASSERT_TRUE(Download(1000, serialDump)) << "code " << int(LastComError());
    DisconnectRecorder();
    sim->stop();

    Form2().AttachDevice(CreateUsbDevice(PlugRecorder(c)));
    ASSERT_TRUE(Form2().UsbActive());
    r = ConnectRecorder();
    ASSERT_NE(r.Outcome, TConnectOutcome::Failed) << r.ErrorText.toStdString();
    EXPECT_TRUE(RecorderConnected());
    EXPECT_FALSE(Form2().ComPort().IsOpen());  // the serial port was not used
    EXPECT_EQ(CurrentLogger().RecorderName, QStringLiteral("D0042"));
    ASSERT_TRUE(Download(1000, usbDump)) << "code " << int(LastComError());
    EXPECT_EQ(ReceivedByteCount(), 1000);

    EXPECT_EQ(FileBytes(usbDump), FileBytes(serialDump));
    EXPECT_EQ(FileBytes(usbDump).count('\n'), 1000);
}

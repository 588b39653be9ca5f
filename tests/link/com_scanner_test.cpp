// The serial port scanner of the connection wizard against the simulated
// recorder, through the real serial port.
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "link/com_scanner.h"
#include "link/serial_transport.h"
#include "link_test_support.h"

using namespace recsim;

namespace {

// Waits until the scanner has a result other than "not scanned yet".
TScanResult AwaitResult(const TComScanner& s, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (s.Status() == rUnknown && t.elapsed() < ms)
        QThread::msleep(10);
    return s.Status();
}

class ComScannerTest : public SimLinkTest {};

}  // namespace

TEST(ComScannerRates, TrimReplacesTheFirstRate)
{
    EXPECT_EQ(TComScanner::ScanBaudRates(false, 4700), (std::vector<int>{4800, 38400, 2400, 19200, 9600}));
    EXPECT_EQ(TComScanner::ScanBaudRates(true, 4700), (std::vector<int>{4700, 38400, 2400, 19200, 9600}));
}

TEST_F(ComScannerTest, FindsTheRecorderAndItsIdentity)
{
    RecorderConfig base = Config(TavikQuelpNr);
    base.serial = 1234;
    QByteArray neverConnected = RecorderSim::BuildImage(base);
    neverConnected[44] = 0;  // register 45: measuring, never connected
    struct Case {
        const char* name;
        RecorderMode mode;
        int recorderBaud;  // 0: the type's 4800
        QByteArray image;
        TScanResult result;
        int foundBaud;
        bool identity;      // type code and serial read
        bool imageRead;     // commands 4 and 6 were used
    };
    const Case cases[] = {
        // Woken from sleep: refuses the identity out of PC mode, takes 12,
        // then identity, version and register image.
        {"asleep", RecorderMode::Asleep, 0, {}, rOK, 4800, true, true},
        // Already in PC mode: the identity alone.
        {"pc mode", RecorderMode::PcMode, 0, {}, rOK, 4800, true, false},
        // A recorder on a faster line is found at its own rate.
        {"19200 baud", RecorderMode::Awake, 19200, {}, rOK, 19200, true, true},
        // Never connected since its start and deaf to command 11.
        {"command 11 unanswered", RecorderMode::Asleep, 0, neverConnected, r121046Ok11Error, 4800, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderConfig config = Config(TavikQuelpNr, c.mode);
        config.pacing = true;
        config.recorderBaud = c.recorderBaud;
        config.serial = 1234;
        if (!c.image.isEmpty()) {
            config.image = c.image;
            config.fixImageCrc = true;
        }
        StartSim(config);
        std::unique_ptr<TSerialTransport> port = TComScanner::CreateCom2(sim->slavePath());
        {
            TComScanner scanner(*port, TComScanner::ScanBaudRates(false, 0));
            EXPECT_EQ(AwaitResult(scanner), c.result);
            EXPECT_EQ(scanner.FoundBaudRate(), c.foundBaud);
            if (c.identity) {
                EXPECT_EQ(scanner.LoggerTypeNr(), TypeCodes[TavikQuelpNr]);
                EXPECT_EQ(scanner.LoggerSerialNr(), 1234);
            }
        }
        EXPECT_EQ(sim->commandCount(6) > 0, c.imageRead);
        EXPECT_EQ(sim->commandCount(4) > 0, c.imageRead);
        // The scanner leaves the recorder link alone.
        EXPECT_FALSE(Form2().ComPort().IsOpen());
        port.reset();
        sim->stop();
        sim.reset();
    }
}

TEST_F(ComScannerTest, APortThatCannotBeOpenedIsAnError)
{
    std::unique_ptr<TSerialTransport> port = TComScanner::CreateCom2(MissingSerialPort());
    TComScanner scanner(*port, TComScanner::ScanBaudRates(false, 0));
    EXPECT_EQ(AwaitResult(scanner, 5000), rError);
    // It keeps trying: the thread has not ended.
    QThread::msleep(120);
    EXPECT_FALSE(scanner.Finished());
}

TEST_F(ComScannerTest, StoppingASilentScanReturnsAtOnce)
{
    RecorderConfig config = Config(TavikQuelpNr, RecorderMode::Asleep);
    config.faults.push_back(Fault{FaultKind::Silence, AnyCommand, -1});
    StartSim(config);
    std::unique_ptr<TSerialTransport> port = TComScanner::CreateCom2(sim->slavePath());
    auto scanner = std::make_unique<TComScanner>(*port, TComScanner::ScanBaudRates(false, 0));
    QThread::msleep(300);
    QElapsedTimer t;
    t.start();
    scanner.reset();
    EXPECT_LT(t.elapsed(), 3000);
}

// The smart erase of the stationary recorders against the simulated
// recorder: the total erase of both flash chips, and the block probe over
// the USB path, which takes the reply as it comes where the serial link
// checks it and asks once more.
#include <gtest/gtest.h>

#include "link/command_primitives.h"
#include "link/smart_erase.h"
#include "link_test_support.h"

namespace {

constexpr int Block = 65536;

class SmartEraseChipsTest : public SimLinkTest {
protected:
    // A stationary depth recorder (blocks 0..511, first probe 255) whose
    // memory reaches into block AUsedBlocks - 1.
    recsim::RecorderConfig Recorder(int AUsedBlocks)
    {
        recsim::RecorderConfig c = Config(PelluneTDNr);
        c.version = 9;
        c.memory = QByteArray(AUsedBlocks * Block - Block + 1, '\x00');
        return c;
    }
    TSmartEraseIteratorStatus Run(uint8_t ANrOfFlash)
    {
        TSmartEraseIterator it(CurrentLogger(), ANrOfFlash);
        int steps = 0;
        while (it.Next() && ++steps < 1000) {
        }
        return it.Status();
    }
    std::vector<uint8_t> Erases() const
    {
        std::vector<uint8_t> out;
        for (uint8_t c : sim->servedCommands())
            if (c == 33 || c == 34)
                out.push_back(c);
        return out;
    }
};

// A used middle block erases chip 1 (33) and, on a two-chip recorder,
// chip 2 (34); a chip that refuses ends the erase as failed.
TEST_F(SmartEraseChipsTest, TotalEraseOfBothChips)
{
    struct {
        const char* Name;
        uint8_t Chips;
        int Refused;  // command refused, 0 none
        TSmartEraseIteratorStatus Status;
        std::vector<uint8_t> Erases;
    } const cases[] = {
        {"two chips", 2, 0, seDone, {33, 34}},
        {"one chip", 1, 0, seDone, {33}},
        {"second chip refuses", 2, 34, seError, {33, 34}},
        {"first chip refuses", 2, 33, seError, {33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Connect(Recorder(256));
        CurrentLogger().SetRecVersion(9);
        ASSERT_TRUE(TFeatureBlocksUsed().Supported(CurrentLogger()));
        sim->clearLog();
        if (c.Refused)
            sim->addFault({recsim::FaultKind::Refuse, c.Refused, 1, -1, -1});
        EXPECT_EQ(Run(c.Chips), c.Status);
        sim->waitForIdle();
        EXPECT_EQ(Erases(), c.Erases);
        EXPECT_TRUE(sim->state().erasedBlocks.empty());
        // One probe (the middle block 255), then the erase.
        EXPECT_EQ(sim->receivedBytes().mid(0, 6), Bytes({0x31, 0x55, 0, 0, 255, 0}));
        TearDown();
    }
}

// A damaged reply: the serial link checks status and CRC and asks for it
// once more ('3'); over USB the reply is taken as it is, so a damaged data
// byte reads as a used block.
TEST_F(SmartEraseChipsTest, ProbeOverUsbTakesTheReplyAsItIs)
{
    struct {
        const char* Name;
        bool Usb;
        bool Used;
        bool Resent;
    } const cases[] = {
        {"serial", false, false, true},
        {"usb", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        recsim::RecorderConfig config = Recorder(1);
        StartSim(config);
        std::shared_ptr<TSerialTransport> usb;
        if (c.Usb) {
            // The USB device's byte pipe: a second port on the simulated
            // recorder, attached as the connection's device.
            usb = std::make_shared<TSerialTransport>();
            usb->SetPortName(sim->slavePath());
            usb->SetBaudRate(LoggerTypeTable[PelluneTDNr].Baud);
            usb->SetTimeouts(Form2().ComPort().Timeouts());
            ASSERT_TRUE(usb->Open());
            Form2().AttachDevice(usb);
            ASSERT_TRUE(Form2().UsbActive());
        } else {
            ASSERT_TRUE(ConnectRecorder(PelluneTDNr));
        }
        sim->clearLog();
        // Data byte 10 of the reply to block 3 inverted (0xFF -> 0x00).
        sim->addFault({recsim::FaultKind::CorruptByte, 0x31, 1, 10, -1});
        uint8_t error = 0;
        QByteArray raw;
        bool used = false;
        EXPECT_TRUE(TFeatureBlocksUsed::IsBlockUsed(CurrentLogger(), 3, error, raw, used));
        EXPECT_EQ(used, c.Used);
        EXPECT_EQ(error, c.Used ? 5 : 0);
        ASSERT_EQ(raw.size(), 259);
        sim->waitForIdle();
        const QByteArray heard = sim->receivedBytes();
        EXPECT_EQ(heard.mid(0, 6), Bytes({0x31, 0x55, 0, 0, 3, 0}));
        EXPECT_EQ(heard.contains(char(0x33)), c.Resent);
        EXPECT_TRUE(heard.endsWith(char(0xCC)));  // the recorder leaves its read mode
        if (c.Usb)
            Form2().USB_DisconnectPellune();
        TearDown();
    }
}

}  // namespace

// The USB link of the stationary recorders against a simulated USB bus whose
// recorders answer through the same simulated recorder as the serial tests:
// the device list's entries, the failures of opening a device, the reads'
// time-outs, and a download cut short by unplugging the recorder.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

#include "recorded_boxes.h"
#include "usb_sim_test_support.h"

using recsim::RecorderMode;
using recsim::SimUsbDeviceSpec;
using recsim::SimUsbLibrary;

namespace {

class UsbDeviceTest : public UsbSimTest {};

}  // namespace

// The list entry: name, two blanks, prefix and the serial with at least four
// digits; a device that cannot be opened is "Device" with "xxx".
TEST_F(UsbDeviceTest, DevicesAreListedByTheirProductStringAndSerial)
{
    struct Case {
        std::optional<QString> product;
        int openError;
        uint16_t serial;
        const char* entry;
    };
    const Case cases[] = {
        {QStringLiteral("Pellune CTD"), 0, 42, "Pellune CTD  A0042"},
        {QStringLiteral("USB Pellune Tilt v2"), 0, 7, "Pellune Tilt  SXL0007"},
        {QStringLiteral("Pellune Compass"), 0, 12345, "Pellune compass  SCL12345"},
        {QStringLiteral("Pellune Roder"), 0, 3, "Pellune Roder USB  LTL0003"},
        {QStringLiteral("Pellune TD"), 0, 9, "Pellune TD  D0009"},
        {QStringLiteral("Something else"), 0, 10, "Pellune TD  D0010"},
        {QStringLiteral("Pellune CTD"), UsbErrorAccess, 42, "Device  xxx0042"},
        {std::nullopt, 0, 5, "Device  xxx0005"},
    };
    QStringList expected;
    for (const Case& c : cases) {
        SimUsbDeviceSpec spec;
        spec.product = c.product;
        spec.openError = c.openError;
        spec.bcdDevice = c.serial;
        bus->plug(spec);
        expected << QString::fromLatin1(c.entry);
    }
    // Another vendor's device is not listed.
    SimUsbDeviceSpec other;
    other.idVendor = 0x1234;
    bus->plug(other);

    TUsbDeviceList devices;
    QStringList entries;
    for (const TUsbRecorderInfo& info : ListUsbRecorders(devices))
        entries << UsbDeviceListEntry(info.Product, info.Serial);
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(bus->openHandles(), 0);  // each was closed after its string was read
}

TEST_F(UsbDeviceTest, ADeviceThatCannotBeUsedSaysWhy)
{
    struct Case {
        const char* name;
        std::function<void(SimUsbDeviceSpec&)> setup;
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"no permission", [](SimUsbDeviceSpec& s) { s.openError = UsbErrorAccess; },
         "Unable to open USB device: -3", UsbErrorAccess},
        {"no interface", [](SimUsbDeviceSpec& s) { s.noInterface = true; }, "No USB interface available", 0},
        {"block channel only",
         [](SimUsbDeviceSpec& s) {
             s.endpoints = {{0x82, UsbTransferTypeBulk, 64}, {0x02, UsbTransferTypeBulk, 64}};
         },
         "Unable to find endpoints", 0},
        {"byte channel not bulk",
         [](SimUsbDeviceSpec& s) {
             s.endpoints = {{0x81, 0x03, 8}, {0x01, UsbTransferTypeBulk, 8}, {0x82, UsbTransferTypeBulk, 64}};
         },
         "Unable to find endpoints", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus = std::make_shared<SimUsbLibrary>();
        SetUsbLibrary(bus);
        SimUsbDeviceSpec spec;
        c.setup(spec);
        bus->plug(spec);
        try {
            CreateUsbDevice(FirstDevice());
            ADD_FAILURE() << "no error";
        } catch (const TUsbDeviceError& e) {
            EXPECT_STREQ(e.what(), c.text);
            EXPECT_EQ(e.Code, c.code);
        }
        EXPECT_EQ(bus->openHandles(), 0);
    }
    try {
        CreateUsbDevice(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const TUsbDeviceError& e) {
        EXPECT_STREQ(e.what(), "USB device not found");
    }
    // A refused open tells the Linux user what to set up.
    const QString words = UsbOpenFailureText(TUsbDeviceError(QStringLiteral("Unable to open USB device: -3"), -3));
    EXPECT_TRUE(words.startsWith(QStringLiteral("Unable to open USB device: -3\r"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("ATTR{idVendor}==\"04d8\", ATTR{idProduct}==\"f647\"")));
    EXPECT_EQ(UsbOpenFailureText(TUsbDeviceError(QStringLiteral("Unable to find endpoints"))),
              QStringLiteral("Unable to find endpoints"));
}

// The byte reads wait 3 s after the last byte; the block read of the packet
// download takes only 256-byte blocks.
TEST_F(UsbDeviceTest, ReadsEndAfterTheirSilenceAndTheBlockReadTakesOnlyPackets)
{
    recsim::RecorderConfig c = Stationary();
    c.initialMode = RecorderMode::PcMode;
    auto device = CreateUsbDevice(PlugRecorder(c));
    EXPECT_EQ(bus->openHandles(), 1);

    uint8_t block[100] = {};
    const int before = bus->transferCount();
    EXPECT_EQ(device->ReadByte(block, 100), 0);
    EXPECT_EQ(bus->transferCount(), before);  // the device was not touched

    // Two presence tests: each NUL is echoed and answered 'U', four bytes
    // of the ten asked for.
    const uint8_t nuls[2] = {0, 0};
    ASSERT_EQ(device->Write(nuls, 2), 2);
    uint8_t reply[10] = {};
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(device->Read(reply, 10), 4);
    EXPECT_GE(t.elapsed(), 3000);
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(reply), 4), Bytes({0, 'U', 0, 'U'}));

    device.reset();
    EXPECT_EQ(bus->openHandles(), 0);
}

// A recorder pulled out during a download: the download ends with an error
// and the dump keeps what came.
TEST_F(UsbDeviceTest, UnpluggingDuringADownloadEndsItAndKeepsThePartialDump)
{
    const int count = 256 * 2000;
    const QByteArray memory = Memory(count);
    recsim::RecorderConfig c = Stationary(memory);
    c.initialMode = RecorderMode::PcMode;
    Form2().AttachDevice(CreateUsbDevice(PlugRecorder(c)));
    const QString dump = dir.filePath(QStringLiteral("pulled.DAD"));

    bool ok = true;
    std::thread download([&] { ok = Download(count, dump); });
    // Pulled out once a few packets were accepted.
    for (int i = 0; i < 3000 && sim->receivedBytes().count('U') < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bus->unplug(usbNumber);
    download.join();

    EXPECT_FALSE(ok);
    EXPECT_NE(LastComError(), lecOK);
    // The error box says what happened.
    TRecordedBoxes boxes;
    SetMessageBoxPresenter(&boxes);
    Form2().ComErrorInfo();
    SetMessageBoxPresenter(nullptr);
    EXPECT_TRUE(boxes.Contains(QStringLiteral("The USB recorder was unplugged."))) << boxes.Shown.join('\n').toStdString();
    const QByteArray text = FileBytes(dump);
    const int lines = static_cast<int>(text.count('\n'));
    EXPECT_GE(lines, 256);
    EXPECT_LT(lines, count);
    // What was kept is the start of the memory.
    QByteArray kept;
    for (const QByteArray& line : text.split('\n'))
        if (!line.trimmed().isEmpty())
            kept.append(static_cast<char>(line.trimmed().toInt()));
    EXPECT_EQ(kept, memory.left(kept.size()));
}

// Choosing a USB recorder: the "Select USB device" list and the connection
// wizard's USB tiles, on a simulated USB bus whose recorders come and go.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include "link/connection.h"
#include "link/ui/connection_wizard.h"
#include "link/ui/list_usb_devices.h"
#include "link/usb_device.h"
#include "link/link_test_support.h"
#include "modal_test_support.h"
#include "recorded_boxes.h"
#include "usb_recorder_sim.h"

namespace {

using recsim::SimUsbDeviceSpec;
using recsim::SimUsbLibrary;

class UsbSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("link");
        ResetGlobals("link_ui");
        bus = std::make_shared<SimUsbLibrary>();
        SetUsbLibrary(bus);
        SetMessageBoxPresenter(&boxes);
        ConnectionWizardActions().SettleMs = 10;
        ConnectionWizardActions().ComPorts = [] { return QStringList(); };
    }
    void TearDown() override
    {
        {
            // The harness puts the link at rest; that is no job's use.
            const TLinkTeardown teardown;
            Form2().USB_DisconnectPellune();
        }
        SetMessageBoxPresenter(nullptr);
        ResetGlobals("link_ui");
        ResetGlobals("link");
    }

    static SimUsbDeviceSpec Spec(const QString& AProduct, uint16_t ASerial, int AOpenError = 0)
    {
        SimUsbDeviceSpec s;
        s.product = AProduct;
        s.bcdDevice = ASerial;
        s.openError = AOpenError;
        return s;
    }

    std::shared_ptr<SimUsbLibrary> bus;
    TRecordedBoxes boxes;
};

}  // namespace

TEST_F(UsbSelectionTest, TheUserPicksARecorderFromTheList)
{
    HoldLinkForTest(TLinkJob::Connect);  // the choice is a step of the connect
    bus->plug(Spec(QStringLiteral("Pellune CTD"), 42));
    bus->plug(Spec(QStringLiteral("Pellune Tilt"), 7));

    QStringList seen;
    WhenModal<TListUsbDevicesForm>([&](TListUsbDevicesForm* f) {
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Select USB device"));
        for (int i = 0; i < f->ListBox1->count(); ++i)
            seen << f->ListBox1->item(i)->text();
        EXPECT_EQ(f->ListBox1->currentRow(), 0);
        EXPECT_TRUE(f->OkBtn->isEnabled());
        f->ListBox1->setCurrentRow(1);
        f->OkBtn->click();
    });
    USB_ConnectPellune();
    EXPECT_EQ(seen, (QStringList{"Pellune CTD  A0042", "Pellune Tilt  SXL0007"}));
    ASSERT_TRUE(Form2().UsbActive());
    EXPECT_EQ(bus->openHandles(), 1);

    // Cancel leaves no device attached.
    WhenModal<TListUsbDevicesForm>([](TListUsbDevicesForm* f) { f->CancelBtn->click(); });
    USB_ConnectPellune();
    EXPECT_FALSE(Form2().UsbActive());
    EXPECT_EQ(bus->openHandles(), 0);
}

// A recorder plugged in while the list is open shows up in it; without any,
// OK stays disabled.
TEST_F(UsbSelectionTest, TheListFollowsRecordersPluggedIn)
{
    HoldLinkForTest(TLinkJob::Connect);  // the choice is a step of the connect
    bool sawEmpty = false;
    WhenModal<TListUsbDevicesForm>([&](TListUsbDevicesForm* f) {
        sawEmpty = f->ListBox1->count() == 0 && !f->OkBtn->isEnabled();
        bus->plug(Spec(QStringLiteral("Pellune TD"), 1234));
        ProcessUntil([f] { return f->ListBox1->count() == 1; });
        EXPECT_EQ(f->ListBox1->item(0)->text(), QStringLiteral("Pellune TD  D1234"));
        EXPECT_TRUE(f->OkBtn->isEnabled());
        // Enter on the entry acts as OK.
        QTest::keyClick(f->ListBox1, Qt::Key_Return);
    });
    USB_ConnectPellune();
    EXPECT_TRUE(sawEmpty);
    EXPECT_TRUE(Form2().UsbActive());
}

TEST_F(UsbSelectionTest, ARecorderThatMayNotBeOpenedIsToldInPlainWords)
{
    HoldLinkForTest(TLinkJob::Connect);  // the choice is a step of the connect
    bus->plug(Spec(QStringLiteral("Pellune CTD"), 42, UsbErrorAccess));
    WhenModal<TListUsbDevicesForm>([](TListUsbDevicesForm* f) {
        EXPECT_EQ(f->ListBox1->item(0)->text(), QStringLiteral("Device  xxx0042"));
        f->OkBtn->click();
    });
    EXPECT_FALSE(UsbConnectPelluneWithMessage());
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].startsWith(QStringLiteral("USB device|Unable to open USB device: -3\r")))
        << boxes.Shown[0].toStdString();
    EXPECT_TRUE(boxes.Contains(QStringLiteral("udev")));
}

// The wizard's USB tiles come and go with the recorders, by hot-plug or,
// where the system has none, by looking now and then; picking one attaches
// it to the link before the connect.
TEST_F(UsbSelectionTest, WizardTilesFollowTheUsbRecorders)
{
    for (const bool hotplug : {true, false}) {
        SCOPED_TRACE(hotplug ? "hot-plug" : "looking now and then");
        bus = std::make_shared<SimUsbLibrary>();
        bus->hotplug = hotplug;
        SetUsbLibrary(bus);
        bool usbAtConnect = false;
        ConnectionWizardActions().ConnectToRecorder = [&] {
            usbAtConnect = Form2().UsbActive();
            return false;
        };
        const int first = bus->plug(Spec(QStringLiteral("Pellune CTD"), 42));
        bool seen = false;
        QTimer::singleShot(0, [&] {
            TForm1* w = TForm1::Current();
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->UsbDevices().size(), 1);
            TWizSimpleDeviceUSB* tile = w->UsbDevices()[0];
            EXPECT_EQ(tile->Label1->text(), QStringLiteral("USB"));
            EXPECT_EQ(tile->TypeLbl->text(), QStringLiteral("Pellune CTD"));
            EXPECT_EQ(tile->SerialLbl->text(), QStringLiteral("A42"));
            EXPECT_TRUE(tile->Panel1->property("green").toBool());

            // Selected, then pulled out: the tile goes and Next with it.
            QTest::mouseClick(tile, Qt::LeftButton);
            EXPECT_TRUE(w->NextBtn->isEnabled());
            bus->unplug(first);
            EXPECT_TRUE(ProcessUntil([w] { return w->UsbDevices().isEmpty(); }));
            EXPECT_FALSE(w->NextBtn->isEnabled());
            EXPECT_EQ(w->SelectedDevice(), nullptr);

            // A recorder plugged in gets its tile, which is picked.
            bus->plug(Spec(QStringLiteral("Pellune Compass"), 5));
            ASSERT_TRUE(ProcessUntil([w] { return w->UsbDevices().size() == 1; }));
            TWizSimpleDeviceUSB* compass = w->UsbDevices()[0];
            EXPECT_EQ(compass->TypeLbl->text(), QStringLiteral("Pellune Compass"));
            EXPECT_EQ(compass->SerialLbl->text(), QStringLiteral("SCL5"));
            QTest::mouseClick(compass, Qt::LeftButton);
            seen = true;
            w->NextBtn->click();
        });
        TForm1::Execute();
        EXPECT_TRUE(seen);
        EXPECT_TRUE(usbAtConnect);
        const TLinkTeardown teardown;  // the harness lets the device go for the next round
        Form2().USB_DisconnectPellune();
    }
}

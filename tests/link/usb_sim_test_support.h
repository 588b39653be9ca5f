#pragma once
// A simulated USB bus whose recorders answer through the simulated recorder
// of the serial tests, with the helpers of the USB link tests.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/current_logger.h"
#include "link/memory_download.h"
#include "link/usb_device.h"
#include "link/link_test_support.h"
#include "usb_recorder_sim.h"

class UsbSimTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        bus = std::make_shared<recsim::SimUsbLibrary>();
        SetUsbLibrary(bus);
    }
    void TearDown() override
    {
        Form2().USB_DisconnectPellune();
        SimLinkTest::TearDown();
        SetUsbLibrary(nullptr);
        ResetGlobals("foundation");
    }

    // The recorder of AConfig behind a USB device of the simulated bus.
    TUsbDeviceRef PlugRecorder(recsim::RecorderConfig AConfig, recsim::SimUsbDeviceSpec ASpec = {})
    {
        AConfig.usb = true;
        StartSim(AConfig);
        SetUsbLibrary(bus);  // the link's reset put the system's library back
        ASpec.recorder = sim.get();
        usbNumber = bus->plug(ASpec);
        return FirstDevice();
    }
    TUsbDeviceRef FirstDevice()
    {
        list = std::make_unique<TUsbDeviceList>();
        const auto found = ListUsbRecorders(*list);
        return found.empty() ? nullptr : found.front().Device;
    }

    bool Download(int count, const QString& file)
    {
        TIgnoreDataStats status;
        return DownloadMemoryToFile(count, file, CurrentLogger().TypeNr(), status, DownloadFromStartCommand, 1);
    }

    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A stationary recorder asleep, with memory.
    static recsim::RecorderConfig Stationary(const QByteArray& memory = QByteArray())
    {
        recsim::RecorderConfig c = Config(PelluneTDNr, recsim::RecorderMode::Asleep);
        c.serial = 42;
        c.memory = memory;
        c.handshakeTimeoutMs = 3000;
        return c;
    }

    static QByteArray Memory(int size)
    {
        QByteArray m(size, '\0');
        for (int i = 0; i < size; ++i)
            m[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
        return m;
    }

    std::shared_ptr<recsim::SimUsbLibrary> bus;
    std::unique_ptr<TUsbDeviceList> list;
    int usbNumber = 0;
    QTemporaryDir dir;
};

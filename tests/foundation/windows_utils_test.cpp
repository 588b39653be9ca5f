/*
 * Compares the list of serial ports with Qt's own and reads the stored application path back from
 * the settings. The port test also passes on a machine without ports, since both lists are then
 * empty.
 */
#include <QCoreApplication>
#include <QSerialPortInfo>
#include <QSettings>
#include <gtest/gtest.h>

#include "foundation/windows_utils.h"

TEST(WindowsUtils, ComPortsComeInPairsPortNameFirst)
{
    const QStringList ports = TWindowsUtils::GetComPorts();
    ASSERT_EQ(ports.size() % 2, 0);
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    // Stops on a wrong size, as the loop reads two entries per port.
    ASSERT_EQ(ports.size(), infos.size() * 2);
    for (int i = 0; i < infos.size(); ++i) {
        EXPECT_EQ(ports.at(2 * i), infos.at(i).portName());
        EXPECT_FALSE(ports.at(2 * i + 1).isEmpty());
    }
}

TEST(WindowsUtils, ApplicationPathGoesIntoTheApplicationsSettings)
{
    ASSERT_TRUE(TWindowsUtils::AddApplicationPathToRegistry(atOrvik));
    EXPECT_EQ(QSettings(QStringLiteral("Veltara"), QStringLiteral("Orvik")).value(QStringLiteral("Directory")).toString(),
              QCoreApplication::applicationFilePath());
    // An invalid application is refused with false.
    EXPECT_FALSE(TWindowsUtils::AddApplicationPathToRegistry(atInvalid));
}

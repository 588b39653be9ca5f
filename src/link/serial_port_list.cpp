/*
 * Builds the list of serial ports to choose from, resolves the user's choice, and words the
 * message for a port that cannot be opened. Ports are compared by the device path
 * SerialPortDeviceName gives, so different spellings of one port count as the same. The functions
 * keep no state; DeviceGroup asks the system for the owning group that PortOpenFailureText can
 * name.
 */
#include "link/serial_port_list.h"

#include <grp.h>
#include <sys/stat.h>

#include "link/serial_transport.h"

QList<TSerialPortEntry> SerialPortChoices(const QString& ACurrentPort, const QStringList& ASystemPorts)
{
    QList<TSerialPortEntry> result;
    // Names sit at even indexes with their descriptions after them; a trailing name without a
    // description is left out.
    for (int i = 0; i + 1 < ASystemPorts.size(); i += 2)
        if (!ASystemPorts[i].isEmpty())
            result.append({ASystemPorts[i], ASystemPorts[i + 1]});
    if (!SerialPortDeviceName(ACurrentPort).isEmpty() && CurrentSerialPortIndex(result, ACurrentPort) < 0)
        result.append({ACurrentPort.trimmed(), QString()});
    return result;
}

int CurrentSerialPortIndex(const QList<TSerialPortEntry>& AChoices, const QString& ACurrentPort)
{
    // Comparing devices lets a stored "1" or "COM1" match a listed "ttyS0", since all three give
    // "/dev/ttyS0".
    const QString device = SerialPortDeviceName(ACurrentPort);
    if (device.isEmpty())
        return -1;
    for (int i = 0; i < AChoices.size(); ++i)
        if (SerialPortDeviceName(AChoices[i].Name) == device)
            return i;
    return -1;
}

QString SerialPortShownName(const QString& APort)
{
    const QString device = SerialPortDeviceName(APort);
    const QString dev = QStringLiteral("/dev/");
    // The prefix is cut only for a device directly in /dev: "/dev/ttyUSB0" becomes "ttyUSB0",
    // while "/dev/pts/3" has a further slash and stays whole.
    if (device.startsWith(dev) && !device.mid(dev.size()).contains(QLatin1Char('/')))
        return device.mid(dev.size());
    return device;
}

QString SerialPortItemText(const TSerialPortEntry& AEntry)
{
    if (AEntry.Description.isEmpty() || AEntry.Description == AEntry.Name)
        return AEntry.Name;
    return AEntry.Name + QStringLiteral(" - ") + AEntry.Description;
}

QString ChosenSerialPort(const QString& AOldPort, const QString& AChosenName, const QString& ATypedPath)
{
    // Order sets the priority. A typed "0" gives no device and is passed over, so the chosen name
    // is tried next.
    for (const QString& candidate : {ATypedPath.trimmed(), AChosenName.trimmed()})
        if (!SerialPortDeviceName(candidate).isEmpty())
            return candidate;
    return AOldPort;
}

QString PortOpenFailureText(const QString& ADevice, const QString& AReason, bool APermissionDenied,
                            const QString& AGroup, const TPortHolder& AHolder)
{
    QString text = QStringLiteral("The serial port ") + ADevice + QStringLiteral(" cannot be opened");
    if (AHolder.Held) {
        text += QStringLiteral(": it is in use by ");
        if (AHolder.Pid > 0)
            text += QStringLiteral("process ") + QString::number(AHolder.Pid) +
                    (AHolder.Program.isEmpty() ? QString() : QStringLiteral(" (") + AHolder.Program + QLatin1Char(')'));
        else
            text += QStringLiteral("another program");
        text += QStringLiteral(".\rWait until that program is done with the port, or end it, then try again.");
    } else {
        text += AReason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + AReason + QLatin1Char('.');
    }
    // A held port gets no advice on groups, because joining one would not free it.
    if (APermissionDenied && !AHolder.Held) {
        const QString group = AGroup.isEmpty() ? QStringLiteral("dialout") : AGroup;
        text += QStringLiteral("\rThis user may not use the port. Join the group \"") + group +
                QStringLiteral("\" that owns it (sudo usermod -aG ") + group +
                QStringLiteral(" $USER), then log out and in again.");
    }
    text += QStringLiteral("\rThe port is chosen under Settings > Preferences > Communication > Serial Ports.");
    return text;
}

QString DeviceGroup(const QString& ADevice)
{
    struct stat st {};
    if (ADevice.isEmpty() || ::stat(ADevice.toLocal8Bit().constData(), &st) != 0)
        return QString();
    // getgrgid returns a pointer to storage that later calls may overwrite, so the name is copied
    // into a QString at once.
    if (const group* g = ::getgrgid(st.st_gid))
        return QString::fromLocal8Bit(g->gr_name);
    return QString();
}

#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "link/port_holder.h"

// The serial ports a user can choose, as the system names them (ttyS0,
// ttyUSB0, ttyACM0, ...), each with its description.
struct TSerialPortEntry {
    QString Name;         // as stored in the settings: "ttyUSB0", a path, or an old "3"
    QString Description;  // the system's description; empty when unknown
};

// The system's ports (pairs of name and description, as
// TWindowsUtils::GetComPorts gives them), followed by the current port when
// the system does not list it (a pseudo-terminal, an unplugged adapter). An
// empty current port adds nothing.
QList<TSerialPortEntry> SerialPortChoices(const QString& ACurrentPort, const QStringList& ASystemPorts);
// The index of the entry that is the current port (by device), or -1.
int CurrentSerialPortIndex(const QList<TSerialPortEntry>& AChoices, const QString& ACurrentPort);
// The port as the system names it, for the status bar: "ttyS0" for an old
// "1" or "COM1", "ttyUSB0", and a typed path as it is ("/dev/pts/3"). Empty
// when the setting names no port.
QString SerialPortShownName(const QString& APort);
// "ttyUSB0 - FT232R USB UART", or the name alone.
QString SerialPortItemText(const TSerialPortEntry& AEntry);
// The port to store after the user's choice: a typed device path wins, then
// the chosen entry; with neither (or a choice that names no device) the old
// port stays. Never an empty or "0" port.
QString ChosenSerialPort(const QString& AOldPort, const QString& AChosenName, const QString& ATypedPath);

// Why a port could not be opened, in words a user can act on: the device,
// the system's reason and, when access was refused, the group to join.
// AGroup is the group owning the device (empty when unknown). A port that
// another process holds (AHolder) is named as in use, by that process where
// it is known, in place of the system's reason.
QString PortOpenFailureText(const QString& ADevice, const QString& AReason, bool APermissionDenied,
                            const QString& AGroup, const TPortHolder& AHolder = {});
// The group that owns a device file ("dialout"); empty when unknown.
QString DeviceGroup(const QString& ADevice);

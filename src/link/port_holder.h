#pragma once
#include <QString>
#include <QtGlobal>

// Who holds a serial port that could not be opened because another process
// has it: serial programs leave a lock file "LCK.." + the port's name in one
// of the system's lock folders while they use a port (Qt's serial port
// writes its process id there), and a port opened for exclusive use refuses
// every other open with "busy".
struct TPortHolder {
    bool Held = false;  // the port is in use by a process
    qint64 Pid = 0;     // that process; 0 when the system does not tell
    QString Program;    // its program's name, when known
};

// The holder of ADevice (a device path) after an open the system refused:
// the live process named in the port's lock file, else, when the open
// failed as busy (ABusy), the process that has the device open. Not held
// when neither shows one and the port is not locked.
TPortHolder FindPortHolder(const QString& ADevice, bool ABusy);

// The lock file a serial program keeps for ADevice while it holds it, in
// the first lock folder that has one; empty when there is none.
QString PortLockFile(const QString& ADevice);

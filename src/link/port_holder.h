#pragma once
#include <QString>
#include <QtGlobal>
#include <functional>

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

// Called before a port is opened: the live process a lock file of ADevice
// names, in any lock folder and in any of the forms serial programs write
// (the process number alone, padded, with a line end; Qt's lock: number,
// program and host a line each; "number program user" on one line). Qt's
// own locking would take the first form as stale and overwrite it, so a
// port such a lock names must not reach it. A lock file another process
// keeps locked (Qt's serial port holds a lock on it while the port is open)
// is held whatever its number names here: the number of a process in
// another process name space (a container, a sandbox) may name none here,
// or another process. Else a lock that names a process that has ended, or
// names a program other than the one its process number runs now, is stale
// and removed, so the port can be locked anew; a lock another program put
// there, or locked, meanwhile is kept. Not held when no live process locks
// the port.
TPortHolder CheckPortLock(const QString& ADevice);

// Called with the lock file's path between the reading of a stale lock and
// its removal; empty by default. Lets a test put a live lock there.
std::function<void(const QString&)>& BeforeStaleLockTaken();

// The holder of ADevice (a device path) after an open the system refused:
// the live process named in the port's lock file, else, when the open
// failed as busy (ABusy), the process that has the device open, else a
// process that keeps the lock file locked (as CheckPortLock). Not held
// when none shows one and the port is not locked.
TPortHolder FindPortHolder(const QString& ADevice, bool ABusy);

// The lock file a serial program keeps for ADevice while it holds it, in
// the first lock folder that has one; empty when there is none.
QString PortLockFile(const QString& ADevice);

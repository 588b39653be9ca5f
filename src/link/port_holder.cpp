#include "link/port_holder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

// The folders serial programs keep their port locks in, in the order Qt's
// serial port looks for them, and the temporary folder last.
QStringList LockFolders()
{
    return {QStringLiteral("/var/lock"),  QStringLiteral("/etc/locks"),         QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),        QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"), QDir::tempPath()};
}

// "LCK..ttyUSB0" for /dev/ttyUSB0, "LCK..pts_3" for /dev/pts/3; a path
// outside /dev gives its whole path with "_" for "/".
QString LockFileName(const QString& ADevice)
{
    QString name = ADevice.startsWith(QLatin1String("/dev/")) ? ADevice.mid(5) : ADevice;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool ProcessAlive(qint64 APid)
{
    // EPERM: the process exists but belongs to another user.
    return APid > 0 && (::kill(static_cast<pid_t>(APid), 0) == 0 || errno == EPERM);
}

QString ProgramOf(qint64 APid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(APid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

struct TLockFile {
    qint64 Pid = 0;   // 0 when the file names no process
    QString Program;  // the program the file names, if it does
};

// Qt's lock: the process id, its program's name and the host, a line each;
// the usual serial lock: the process id alone, padded with blanks; some
// programs write "id program user" on one line.
TLockFile ReadLockFile(const QString& APath)
{
    TLockFile lock;
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return lock;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    const QList<QByteArray> first = lines.value(0).simplified().split(' ');
    bool ok = false;
    const qint64 pid = first.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return lock;
    lock.Pid = pid;
    lock.Program = QString::fromUtf8(first.size() > 1 ? first.value(1) : lines.value(1).trimmed());
    return lock;
}

TPortHolder HolderOf(const TLockFile& ALock)
{
    TPortHolder holder;
    holder.Held = true;
    holder.Pid = ALock.Pid;
    holder.Program = ProgramOf(ALock.Pid);
    if (holder.Program.isEmpty())
        holder.Program = ALock.Program;
    return holder;
}

// The process that has ADevice open, as /proc shows it (only processes this
// user may look into); 0 when none is seen.
qint64 OpenedBy(const QString& ADevice)
{
    const QString device = QFileInfo(ADevice).canonicalFilePath();
    if (device.isEmpty())
        return 0;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds.filePath(fd)) == device)
                return pid;
    }
    return 0;
}

}  // namespace

QString PortLockFile(const QString& ADevice)
{
    if (ADevice.isEmpty())
        return QString();
    const QString name = LockFileName(ADevice);
    for (const QString& folder : LockFolders()) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

TPortHolder CheckPortLock(const QString& ADevice)
{
    if (ADevice.isEmpty())
        return TPortHolder();
    const QString name = LockFileName(ADevice);
    for (const QString& folder : LockFolders()) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo(path).isFile())
            continue;
        const TLockFile lock = ReadLockFile(path);
        // A file that names no process is left to Qt, which judges it by age.
        if (lock.Pid == 0)
            continue;
        if (ProcessAlive(lock.Pid))
            return HolderOf(lock);
        QFile::remove(path);
    }
    return TPortHolder();
}

TPortHolder FindPortHolder(const QString& ADevice, bool ABusy)
{
    TPortHolder holder;
    const QString lock = PortLockFile(ADevice);
    if (!lock.isEmpty()) {
        if (const TLockFile file = ReadLockFile(lock); ProcessAlive(file.Pid))
            return HolderOf(file);
    }
    if (ABusy) {
        holder.Held = true;
        holder.Pid = OpenedBy(ADevice);
        if (holder.Pid)
            holder.Program = ProgramOf(holder.Pid);
        return holder;
    }
    // Locked by a process this user cannot see, on a device the user may
    // open: still in use, not a question of rights.
    if (!lock.isEmpty() && ::access(ADevice.toLocal8Bit().constData(), R_OK | W_OK) == 0)
        holder.Held = true;
    return holder;
}

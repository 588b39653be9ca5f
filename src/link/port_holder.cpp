#include "link/port_holder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/globals_registry.h"
#include "foundation/process_identity.h"

namespace {

struct TPortHolderState {
    std::function<void(const QString&)> beforeTake;
};

TPortHolderState& holderState()
{
    static TPortHolderState s;
    return s;
}

const GlobalsRegistrar portHolderReset("link", [] { holderState() = TPortHolderState(); });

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
    return APid > 0 && !ProcessGone(APid);
}

QString ProgramOf(qint64 APid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(APid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// Whether the program a lock names may be the one APid runs now. The
// system cuts the short name at 15 characters, and a lock may name the
// executable's file or the name it was started under, so each is tried;
// when nothing of the process can be read, it may be.
bool RunsProgram(qint64 APid, const QString& AProgram)
{
    const QString name = QFileInfo(AProgram).fileName();
    if (name.isEmpty())
        return true;
    const QString proc = QStringLiteral("/proc/%1/").arg(APid);
    const QString comm = ProgramOf(APid);
    QString exe = QFileInfo(QFile::symLinkTarget(proc + QStringLiteral("exe"))).fileName();
    if (exe.endsWith(QLatin1String(" (deleted)")))
        exe.chop(10);
    QString started;
    QFile cmdline(proc + QStringLiteral("cmdline"));
    if (cmdline.open(QIODevice::ReadOnly))
        started = QFileInfo(QString::fromLocal8Bit(cmdline.read(4096).split('\0').value(0))).fileName();
    if (comm.isEmpty() && exe.isEmpty() && started.isEmpty())
        return true;
    return name == exe || name == started || name == comm || (comm.size() == 15 && name.startsWith(comm));
}

struct TLockFile {
    qint64 Pid = 0;   // 0 when the file names no process
    QString Program;  // the program the file names, if it does
    QByteArray Text;  // the file as read
};

// A lock is held while the process it names lives and, when it names its
// program, still runs that program: after a crash the number may have gone
// to an unrelated process.
bool LockHeld(const TLockFile& ALock)
{
    return ProcessAlive(ALock.Pid) && (ALock.Program.isEmpty() || RunsProgram(ALock.Pid, ALock.Program));
}

// Qt's lock: the process id, its program's name and the host, a line each;
// the usual serial lock: the process id alone, padded with blanks; some
// programs write "id program user" on one line.
TLockFile ReadLockFile(const QString& APath)
{
    TLockFile lock;
    // The lock folders are open to every account: a pipe put in a lock's
    // place is not waited on, only a plain file is read.
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return lock;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return lock;
    }
    char bytes[4096];
    qsizetype got = 0;
    while (got < qsizetype(sizeof bytes)) {
        const ssize_t n = ::read(fd, bytes + got, sizeof bytes - static_cast<size_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    lock.Text = QByteArray(bytes, got);
    const QList<QByteArray> lines = lock.Text.split('\n');
    const QList<QByteArray> first = lines.value(0).simplified().split(' ');
    bool ok = false;
    const qint64 pid = first.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return lock;
    lock.Pid = pid;
    lock.Program = QString::fromUtf8(first.size() > 1 ? first.value(1) : lines.value(1).trimmed());
    return lock;
}

// Whether another process keeps the lock file APath locked, as Qt's serial
// port does (flock on its descriptor) while the port is open. Every process
// name space sees that lock, where the number in the file may name no
// process, or another one. False where the file cannot be opened or its file
// system gives no locks: the lock is judged by its number then. A lock this
// takes is let go at once.
bool LockKept(const QString& APath)
{
    // As ReadLockFile: no pipe waited on, no link followed, a plain file only.
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat info {};
    bool kept = false;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        int taken = 0;
        do
            taken = ::flock(fd, LOCK_EX | LOCK_NB);
        while (taken != 0 && errno == EINTR);
        kept = taken != 0 && errno == EWOULDBLOCK;
    }
    ::close(fd);
    return kept;
}

// Removes the stale lock APath that was read as AStale, unless it has been
// replaced since: the file is first moved to a name of this process's own,
// so no other program's new lock can be removed by name; a file that then
// reads otherwise, or that a process has locked meanwhile, is put back.
// False when it was put back.
bool TakeStaleLock(const QString& APath, const TLockFile& AStale)
{
    if (holderState().beforeTake)
        holderState().beforeTake(APath);
    const QString aside = APath + QStringLiteral(".%1.%2.stale")
                                      .arg(::getpid())
                                      .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    const QByteArray from = QFile::encodeName(APath);
    const QByteArray to = QFile::encodeName(aside);
    if (::rename(from.constData(), to.constData()) != 0)
        return errno == ENOENT;  // gone already: nothing to take
    if (!LockKept(aside) && ReadLockFile(aside).Text == AStale.Text) {
        QFile::remove(aside);
        return true;
    }
    // A link, not a rename, so a lock made meanwhile under the name stays;
    // where the folder cannot link, a rename puts it back.
    if (::link(to.constData(), from.constData()) == 0 || errno == EEXIST)
        QFile::remove(aside);
    else
        ::rename(to.constData(), from.constData());
    return false;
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

// A port whose lock file another process keeps locked is held, whatever
// the number in it names here: by that process, where its number names it
// running the lock's program; else by one of another process name space,
// which the system does not tell.
TPortHolder KeptHolder(const TLockFile& ALock)
{
    if (LockHeld(ALock))
        return HolderOf(ALock);
    TPortHolder holder;
    holder.Held = true;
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
        // A lock put back because it changed under us is judged again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const TLockFile lock = ReadLockFile(path);
            if (LockKept(path))
                return KeptHolder(lock);
            // A file that names no process is left to Qt, which judges it by age.
            if (lock.Pid == 0)
                break;
            if (LockHeld(lock))
                return HolderOf(lock);
            if (TakeStaleLock(path, lock))
                break;
        }
    }
    return TPortHolder();
}

std::function<void(const QString&)>& BeforeStaleLockTaken() { return holderState().beforeTake; }

TPortHolder FindPortHolder(const QString& ADevice, bool ABusy)
{
    TPortHolder holder;
    const QString lock = PortLockFile(ADevice);
    const TLockFile file = lock.isEmpty() ? TLockFile() : ReadLockFile(lock);
    if (LockHeld(file))
        return HolderOf(file);
    if (ABusy) {
        holder.Held = true;
        holder.Pid = OpenedBy(ADevice);
        if (holder.Pid)
            holder.Program = ProgramOf(holder.Pid);
        return holder;
    }
    if (!lock.isEmpty() && LockKept(lock))
        return KeptHolder(file);
    // Locked by a process this user cannot see, on a device the user may
    // open: still in use, not a question of rights.
    if (!lock.isEmpty() && ::access(ADevice.toLocal8Bit().constData(), R_OK | W_OK) == 0)
        holder.Held = true;
    return holder;
}

#include "foundation/part_file_write.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/text_codec.h"

QString FollowLinks(const QString& AFileName)
{
    QFileInfo at(AFileName);
    for (int depth = 0; depth < 32 && at.isSymLink(); ++depth)
        at.setFile(at.symLinkTarget());
    return at.isSymLink() ? AFileName : at.filePath();
}

bool StillNamed(int AFd, const QByteArray& AName)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(AFd, &opened) == 0 && ::lstat(AName.constData(), &named) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

namespace {

bool WriteAll(int AFd, const QByteArray& ABytes)
{
    const char* at = ABytes.constData();
    qsizetype left = ABytes.size();
    while (left > 0) {
        const ssize_t n = ::write(AFd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

// How long a lock another process holds is waited for. The program's own
// instances hold these locks for one line or one sync; a holder that keeps
// one longer (an instance stopped in the middle, a script's flock, another
// account) holds nothing of ours up: its callers go on without the lock.
constexpr std::chrono::milliseconds LockWait{2000};

enum class TLocked {
    Had,   // the lock is ours
    Held,  // another process holds it past the wait
    None,  // the file system gives no lock (errno says why)
};

// The files (device, inode) found held past the wait. Tried again once,
// not waited for, until a lock on them is had again: a log held for
// minutes costs the wait once, not at every line. The log is written from
// several threads.
struct THeldFiles {
    std::mutex Guard;
    std::set<std::pair<dev_t, ino_t>> Files;
};

THeldFiles& heldFiles()
{
    static THeldFiles held;
    return held;
}

// How long the program's own instances are waited for, one after the
// other, for a folder's turn: each holds it for one sync.
constexpr std::chrono::milliseconds InstancesWait{30000};

// flock, waited for a short while at most (polled, so that no signal and no
// holder keeps it longer). While AOwnHolds says that the holder is one of
// the program's own instances at work, the wait goes on (up to
// InstancesWait), looked at often so that the turn is not missed between
// two of theirs; the short wait for another holder counts from then.
TLocked LockFile(int AFd, const std::function<bool()>& AOwnHolds = {})
{
    struct stat info {};
    const bool known = ::fstat(AFd, &info) == 0;
    const std::pair<dev_t, ino_t> file{info.st_dev, info.st_ino};
    THeldFiles& held = heldFiles();
    bool wait = true;
    if (known) {
        const std::lock_guard<std::mutex> guard(held.Guard);
        wait = held.Files.count(file) == 0;
    }
    const auto begun = std::chrono::steady_clock::now();
    auto deadline = begun + LockWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(AFd, LOCK_EX | LOCK_NB) == 0) {
            if (known) {
                const std::lock_guard<std::mutex> guard(held.Guard);
                held.Files.erase(file);
            }
            return TLocked::Had;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return TLocked::None;
        const auto now = std::chrono::steady_clock::now();
        if (AOwnHolds && now - begun < InstancesWait && AOwnHolds()) {
            deadline = std::max(deadline, std::min(now + LockWait, begun + InstancesWait));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (!wait || now >= deadline)
            break;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    if (known) {
        const std::lock_guard<std::mutex> guard(held.Guard);
        held.Files.insert(file);
    }
    errno = EWOULDBLOCK;
    return TLocked::Held;
}

// Unlinks AName: 0, or the error that kept it (none when it is gone already).
int Unlink(const QByteArray& AName)
{
    return ::unlink(AName.constData()) == 0 || errno == ENOENT ? 0 : errno;
}

// Takes away what was found at the temporary's name APart: 0, EISDIR for a
// folder (the user's, not ours to remove), EWOULDBLOCK for a file another
// process keeps locked, ENOLCK where the file system gives no lock, or the
// error that kept it. A plain file there may be a live writer's temporary:
// it is locked first, which waits for that writer to end, and removed only
// if the name still leads to it (the writer may have renamed it over the
// file meanwhile, or another taken it away). One whose lock is not let go
// within the wait is left alone: its writer (stopped, say) may still rename
// it over the file, which would carry away a temporary of ours made in its
// place.
int RemoveFoundPart(const QByteArray& APart)
{
    struct stat found {};
    if (::lstat(APart.constData(), &found) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(found.st_mode))
        return EISDIR;
    if (!S_ISREG(found.st_mode))
        return Unlink(APart);
    // Not blocking: the name may have become a pipe since. Open for writing
    // where it may be: an exclusive lock on some file systems (NFS) takes a
    // file open for writing.
    int fd = -1;
    for (const int mode : {O_RDWR, O_WRONLY, O_RDONLY}) {
        fd = ::open(APart.constData(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != EACCES)
            break;
    }
    if (fd < 0) {
        // Neither readable nor writable for us: a leftover, or a writer's
        // file about to be renamed, which checks the name again first.
        // Else the name changed since: looked at again.
        return errno == EACCES ? Unlink(APart) : 0;
    }
    int error = 0;
    struct stat opened {};
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        const TLocked locked = LockFile(fd);
        const int why = errno;
        switch (locked) {
        case TLocked::Had:
            if (StillNamed(fd, APart))
                error = Unlink(APart);
            break;
        case TLocked::Held:
            error = EWOULDBLOCK;
            break;
        case TLocked::None:
            // Without a lock nothing tells a live writer's temporary (an
            // earlier version's, or one on a computer that has locks) from
            // a cut one's: left to whoever made it. The writer writes
            // through a name of its own instead.
            error = NoLocksGiven(why) ? ENOLCK : why;
            break;
        }
    }
    ::close(fd);
    return error;
}

// The fields of the process APid's line in /proc/<pid>/stat after its
// command's name (which may hold any character): the state first; empty
// when it cannot be read (AErrno then says why).
QList<QByteArray> ProcessStatus(qint64 APid, int* AErrno = nullptr)
{
    const int fd = ::open(QByteArray("/proc/" + QByteArray::number(APid) + "/stat").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (AErrno)
            *AErrno = errno;
        return {};
    }
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    const QByteArray line(text, n > 0 ? n : 0);
    const qsizetype named = line.lastIndexOf(')');
    return named >= 0 ? line.mid(named + 2).split(' ') : QList<QByteArray>();
}

}  // namespace

bool NoLocksGiven(int AError)
{
    return AError == ENOLCK || AError == EOPNOTSUPP;
}

QString ProcessStart(qint64 APid)
{
    // Field 22 of the line, the 20th after the name.
    const QList<QByteArray> fields = ProcessStatus(APid);
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

const TComputer& ThisComputer()
{
    static const TComputer computer{QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId())};
    return computer;
}

QString ErrnoText(int AError)
{
    return QString::fromLocal8Bit(std::strerror(AError));
}

bool WriteWhole(QIODevice& ADevice, const char* AData, qint64 ALength)
{
    for (qint64 done = 0; done < ALength;) {
        const qint64 n = ADevice.write(AData + done, ALength - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void SyncFolder(const QString& AFolder)
{
    const int fd = ::open(QFile::encodeName(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

QString PartFileOf(const QString& AFileName)
{
    return AFileName + QStringLiteral(".part");
}

namespace {

int Failed(QString* AWhy, const QString& AReason)
{
    if (AWhy)
        *AWhy = AReason;
    return -1;
}

// This computer, as the names of its writers' own temporaries carry it:
// its machine id (its name where it has none), letters and digits only.
const QString& ComputerInNames()
{
    static const QString computer = [] {
        QString id = ThisComputer().Machine.left(16);
        if (id.isEmpty())
            id = ThisComputer().Host;
        QString kept;
        for (const QChar c : id)
            if (c.unicode() < 128 && std::isalnum(c.unicode()))
                kept += c;
        return kept.isEmpty() ? QStringLiteral("computer") : kept;
    }();
    return computer;
}

// The start of a writer's own temporary's name beside the file AFileName:
// "<file>.part-"; the computer, the process, its start and a count follow.
QString OwnPartPrefix(const QString& AFileName)
{
    return PartFileOf(AFileName) + QLatin1Char('-');
}

// Whether the writer that named its temporary AName (after its prefix) is
// proven gone: a process of this computer that runs no more (its number is
// free, or a process started since has it).
bool WriterGone(const QString& AName)
{
    static const QRegularExpression own(QStringLiteral("^([A-Za-z0-9]+)-([0-9]+)-([0-9]+)-[0-9]+$"));
    const QRegularExpressionMatch match = own.match(AName);
    if (!match.hasMatch() || match.captured(1) != ComputerInNames())
        return false;
    bool number = false;
    const qint64 pid = match.captured(2).toLongLong(&number);
    if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        return true;
    // A start of 0 was not known; one that cannot be read now proves nothing.
    const QString started = match.captured(3);
    const QString now = ProcessStart(pid);
    return started != QLatin1String("0") && !now.isEmpty() && now != started;
}

// Removes the temporaries of their own name that writers of AFileName
// proven gone left beside it (plain files only).
void RemoveGoneWritersParts(const QString& AFileName)
{
    const QFileInfo file(AFileName);
    const QString prefix = OwnPartPrefix(file.fileName());
    const QDir folder(file.absolutePath());
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.startsWith(prefix) || !WriterGone(entry.mid(prefix.size())))
            continue;
        const QByteArray name = QFile::encodeName(folder.filePath(entry));
        struct stat found {};
        if (::lstat(name.constData(), &found) == 0 && S_ISREG(found.st_mode))
            ::unlink(name.constData());
    }
}

// A temporary of this writer's own name beside AFileName, made here (O_EXCL,
// no link followed), where the file system gives no lock: no other writer
// takes its name, and none removes it while its process runs.
int MakeNamedOwnPartFile(const QString& AFileName, QString* APart, QString* AWhy)
{
    RemoveGoneWritersParts(AFileName);
    static std::atomic<quint64> made{0};
    const QString started = ProcessStart(::getpid());
    const QString ownStart = started.isEmpty() ? QStringLiteral("0") : started;
    QString part;
    for (int tries = 0; tries < 100; ++tries) {
        part = QStringLiteral("%1%2-%3-%4-%5")
                   .arg(OwnPartPrefix(AFileName), ComputerInNames())
                   .arg(::getpid())
                   .arg(ownStart)
                   .arg(++made);
        // A name taken is a user's, or a killed process's of this number.
        const int fd = ::open(QFile::encodeName(part).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *APart = part;
            return fd;
        }
        if (errno != EEXIST)
            return Failed(AWhy, QStringLiteral("%1: %2").arg(part, ErrnoText(errno)));
    }
    return Failed(AWhy, QStringLiteral("%1: %2").arg(part, ErrnoText(EEXIST)));
}

}  // namespace

int MakeOwnPartFile(const QString& AFileName, QString* APart, QString* AWhy, bool* AWithoutLocks)
{
    const QString part = PartFileOf(AFileName);
    const QByteArray partName = QFile::encodeName(part);
    const auto fail = [AWhy](const QString& AReason) { return Failed(AWhy, AReason); };
    const auto withoutLocks = [&] {
        QString own;
        const int fd = MakeNamedOwnPartFile(AFileName, &own, AWhy);
        if (fd >= 0 && APart)
            *APart = own;
        if (fd >= 0 && AWithoutLocks)
            *AWithoutLocks = true;
        return fd;
    };
    // Other writers may take the name from under us between our steps; each
    // round lost is one they won, so the rounds end long before this bound.
    for (int round = 0; round < 1000; ++round) {
        // Only a file this writer made itself is ever written: whatever
        // else has the name (a hard link to a file elsewhere, a symbolic
        // link, a pipe) would carry the bytes somewhere else.
        const int fd = ::open(partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            if (error != EEXIST)
                return fail(QStringLiteral("%1: %2").arg(part, ErrnoText(error)));
            const int removal = RemoveFoundPart(partName);
            if (removal == EISDIR)
                return fail(
                    QStringLiteral("%1 is a folder in the place of its temporary file; rename or move it.").arg(part));
            if (removal == EWOULDBLOCK)
                return fail(QStringLiteral("%1 is locked by another program.").arg(part));
            if (removal == ENOLCK)
                return withoutLocks();
            if (removal != 0)
                return fail(QStringLiteral("%1 cannot be removed: %2").arg(part, ErrnoText(removal)));
            continue;
        }
        // Another process may have opened and locked our file the moment
        // it was made, and keep it: written all the same, as the name is
        // checked again before the rename.
        if (LockFile(fd) == TLocked::None) {
            const int error = errno;
            // Ours, but nothing keeps another writer out of it: given up
            // for a name of this writer's own.
            if (StillNamed(fd, partName))
                ::unlink(partName.constData());
            ::close(fd);
            if (NoLocksGiven(error))
                return withoutLocks();
            return fail(QStringLiteral("%1 cannot be locked: %2").arg(part, ErrnoText(error)));
        }
        // A writer that found our file before we locked it may have taken it
        // away: not ours to write any more.
        if (StillNamed(fd, partName)) {
            if (APart)
                *APart = part;
            if (AWithoutLocks)
                *AWithoutLocks = false;
            return fd;
        }
        ::close(fd);
    }
    return fail(QStringLiteral("%1 was taken away by other writers again and again").arg(part));
}

void WriteFileThroughPart(const QString& AFileName, const QByteArray& ABytes)
{
    const QString target = FollowLinks(AFileName);
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw EFileError(QStringLiteral("Cannot create folder '%1' for file '%2'.").arg(folder, AFileName));
    QString part = PartFileOf(target);
    const QByteArray targetName = QFile::encodeName(target);
    const auto fail = [&](const QString& AWhy) {
        throw EFileError(QStringLiteral("Cannot write file '%1'. %2").arg(AFileName, AWhy));
    };

    // Other writers may take the name from under us between our steps; each
    // round lost is one they won, so the rounds end long before this bound.
    for (int round = 0; round < 1000; ++round) {
        QString why;
        const int fd = MakeOwnPartFile(target, &part, &why);
        if (fd < 0)
            fail(why);
        const QByteArray partName = QFile::encodeName(part);
        int error = 0;
        if (!WriteAll(fd, ABytes) || ::fsync(fd) != 0)
            error = errno != 0 ? errno : EIO;
        if (error == 0) {
            // The file keeps its permissions, as a replacement in place
            // would; given last, so that another writer can open and lock
            // our file until then whatever the permissions.
            struct stat earlier {};
            if (::stat(targetName.constData(), &earlier) == 0 && S_ISREG(earlier.st_mode))
                ::fchmod(fd, earlier.st_mode & 07777);
            if (!StillNamed(fd, partName)) {
                // Taken away meanwhile (by no writer of ours while we hold
                // the lock, or while we run where there is none: they take
                // away only what they have locked, or a gone writer's):
                // written again into a file of our own.
                ::close(fd);
                continue;
            }
            if (::rename(partName.constData(), targetName.constData()) != 0)
                error = errno;
        }
        if (error != 0) {
            // Still ours: nothing half written stays.
            if (StillNamed(fd, partName))
                ::unlink(partName.constData());
            ::close(fd);
            fail(ErrnoText(error));
        }
        ::close(fd);
        SyncFolder(folder);
        return;
    }
    fail(QStringLiteral("%1 was taken away by other writers again and again").arg(part));
}

TWholeFile::TWholeFile(const QString& AFileName) : QSaveFile(AFileName), FTarget(AFileName) {}

TWholeFile::~TWholeFile()
{
    if (isOpen() && !FFinished)
        Cancel();
}

void TWholeFile::Fail(const QString& AReason)
{
    if (FReason.isEmpty())
        FReason = AReason.isEmpty() ? ErrnoText(EIO) : AReason;
}

bool TWholeFile::Open()
{
    const QString folder = QFileInfo(FTarget).absolutePath();
    if (!QDir().mkpath(folder)) {
        Fail(QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    // Unbuffered: a write that the system refuses is known at once, never
    // only at a flush whose failure commit() would not report.
    if (!QSaveFile::open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        Fail(errorString());
        return false;
    }
    return true;
}

qint64 TWholeFile::writeData(const char* AData, qint64 ALength)
{
    if (!FReason.isEmpty())
        return -1;
    // A write the system takes short (a disk that fills) is carried on
    // until it refuses, so that the failure carries its own reason.
    qint64 done = 0;
    while (done < ALength) {
        errno = 0;
        const qint64 n = QSaveFile::writeData(AData + done, ALength - done);
        if (n <= 0 || error() != QFileDevice::NoError) {
            const int saved = errno;
            Fail(error() != QFileDevice::NoError ? errorString() : ErrnoText(saved != 0 ? saved : EIO));
            return done > 0 ? done : -1;
        }
        done += n;
    }
    return done;
}

bool TWholeFile::Write(const char* AData, qint64 ALength)
{
    if (!isOpen()) {
        Fail(QStringLiteral("the file is not open"));
        return false;
    }
    if (ALength > 0 && (write(AData, ALength) != ALength || !FReason.isEmpty())) {
        Fail(errorString());
        return false;
    }
    return FReason.isEmpty();
}

void TWholeFile::Cancel()
{
    if (!isOpen())
        return;
    FFinished = true;
    cancelWriting();
    QSaveFile::commit();  // with writing cancelled: removes the temporary
}

bool TWholeFile::Commit()
{
    if (!isOpen()) {
        Fail(QStringLiteral("the file is not open"));
        return false;
    }
    if (FReason.isEmpty() && error() != QFileDevice::NoError)
        Fail(errorString());
    // Nothing should be buffered; a flush that fails is a failed write.
    if (FReason.isEmpty() && !flush())
        Fail(errorString());
    if (FReason.isEmpty() && handle() >= 0) {
        if (const int error = SyncDescriptor(handle()); error != 0)
            Fail(ErrnoText(error));
    }
    if (!FReason.isEmpty()) {
        Cancel();
        return false;
    }
    FFinished = true;
    const bool renamed = QSaveFile::commit();
    if (!renamed || error() != QFileDevice::NoError) {
        Fail(errorString());
        return false;
    }
    return true;
}

QString TWholeFile::Reason() const
{
    return FReason;
}

QString TWholeFile::FailureText() const
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(FTarget), FReason);
}

bool WriteFileWhole(const QString& AFileName, const QByteArray& ABytes, QString* AReason)
{
    TWholeFile file(AFileName);
    if (file.Open() && file.Write(ABytes) && file.Commit())
        return true;
    if (AReason)
        *AReason = file.Reason();
    return false;
}

namespace {

const GlobalsRegistrar appendStepHookReset("foundation", [] { AppendStepHook() = nullptr; });

void AppendStep(const char* AStep, const QString& AFileName)
{
    if (const TAppendStepHook& hook = AppendStepHook())
        hook(AStep, AFileName);
}

}  // namespace

TAppendStepHook& AppendStepHook()
{
    static TAppendStepHook hook;
    return hook;
}

TWholeAppend::TWholeAppend(const QString& AFileName) : FFileName(AFileName) {}

TWholeAppend::~TWholeAppend()
{
    if (FFd >= 0) {
        Abandon(QStringLiteral("the append was not finished"));
        Finish();
    }
}

void TWholeAppend::Fail(const QString& AReason)
{
    if (FReason.isEmpty()) {
        FReason = AReason.isEmpty() ? ErrnoText(EIO) : AReason;
        setErrorString(FReason);
    }
}

bool TWholeAppend::Open()
{
    if (FFd >= 0 || !FReason.isEmpty())
        return FFd >= 0 && FReason.isEmpty();
    // Never waits on a pipe in the file's place (a plain file takes no
    // notice of O_NONBLOCK).
    FFd = ::open(QFile::encodeName(FFileName).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK,
                 0666);
    if (FFd < 0) {
        Fail(ErrnoText(errno));
        return false;
    }
    // Without the lock (a file system that has none, or another process
    // that keeps it) the line is appended all the same: the take-back
    // judges by where the bytes landed.
    LockFile(FFd);
    QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    AppendStep("opened", FFileName);
    return true;
}

qint64 TWholeAppend::readData(char*, qint64)
{
    return -1;
}

qint64 TWholeAppend::writeData(const char* AData, qint64 ALength)
{
    if (FFd < 0 || !FReason.isEmpty())
        return -1;
    if (ALength <= 0)
        return 0;
    ssize_t n;
    while ((n = ::write(FFd, AData, static_cast<size_t>(ALength))) < 0 && errno == EINTR) {
    }
    if (n <= 0) {
        Fail(ErrnoText(n < 0 ? errno : EIO));
        return -1;
    }
    // Appending, each write lands at the end of the file as it is at that
    // moment, and leaves our offset at the end of what it wrote.
    const off_t end = ::lseek(FFd, 0, SEEK_CUR);
    if (end < 0) {
        FScattered = true;
    } else {
        if (FEnd >= 0 && end - n != FEnd)
            FScattered = true;
        if (FEnd < 0)
            FStart = end - n;
        FEnd = end;
    }
    return n;
}

bool TWholeAppend::Write(const char* AData, qint64 ALength)
{
    if (FFd < 0) {
        Fail(QStringLiteral("the file is not open"));
        return false;
    }
    if (FReason.isEmpty() && ALength > 0 && !WriteWhole(*this, AData, ALength))
        Fail(errorString());
    return FReason.isEmpty();
}

void TWholeAppend::TakeBack()
{
    if (FEnd < 0 && !FScattered)
        return;  // nothing landed
    AppendStep("take back", FFileName);
    if (FScattered) {
        FKept = QStringLiteral("another writer's bytes lie within it");
        return;
    }
    struct stat now {};
    if (::fstat(FFd, &now) != 0) {
        FKept = ErrnoText(errno);
        return;
    }
    // Cut only while our bytes are still the file's last: a line another
    // writer appended after them would go with them. (A writer without the
    // lock could still append between this look and the cut; the
    // program's own appenders wait a while for ours.)
    if (now.st_size <= FStart)
        return;  // cut away already
    if (now.st_size != FEnd) {
        FKept = now.st_size > FEnd ? QStringLiteral("another writer appended to the file after it")
                                   : QStringLiteral("the file was cut short after it");
        return;
    }
    int cut;
    while ((cut = ::ftruncate(FFd, static_cast<off_t>(FStart))) != 0 && errno == EINTR) {
    }
    if (cut != 0)
        FKept = ErrnoText(errno);
}

bool TWholeAppend::Finish()
{
    if (FFd < 0) {
        Fail(QStringLiteral("the file is not open"));
        return false;
    }
    if (!FReason.isEmpty())
        TakeBack();
    // The lock goes with the descriptor, after the take-back.
    const int closed = ::close(FFd);
    const int error = errno;
    FFd = -1;
    QIODevice::close();
    if (closed != 0)
        Fail(ErrnoText(error));
    return FReason.isEmpty();
}

QString TWholeAppend::Reason() const
{
    return FReason;
}

QString TWholeAppend::TakeBackFailure() const
{
    return FKept;
}

bool AppendWhole(const QString& AFileName, const QByteArray& ABytes, QString* AReason)
{
    TWholeAppend file(AFileName);
    const bool written = file.Open() && file.Write(ABytes);
    if (file.Finish() && written)
        return true;
    if (AReason) {
        *AReason = file.Reason();
        if (!file.TakeBackFailure().isEmpty())
            *AReason += QStringLiteral(". The part written could not be taken back: ") + file.TakeBackFailure();
    }
    return false;
}

int SyncDescriptor(int AFd)
{
    int synced;
    while ((synced = ::fsync(AFd)) != 0 && errno == EINTR) {
    }
    return synced == 0 || errno == EINVAL || errno == ENOTSUP ? 0 : errno;
}

bool SyncWrittenFile(const QString& AFileName, QString* AReason)
{
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        error = SyncDescriptor(fd);
        ::close(fd);
    }
    if (error != 0 && AReason)
        *AReason = ErrnoText(error);
    return error == 0;
}

namespace {

using TSettingsMap = QMap<QString, QVariant>;

// The keys and values ASettings has for its own file, pending changes
// included: those of the files it falls back to are no part of that file.
TSettingsMap OwnFileSettings(QSettings& ASettings)
{
    const bool fallbacks = ASettings.fallbacksEnabled();
    ASettings.setFallbacksEnabled(false);
    TSettingsMap settings;
    for (const QString& key : ASettings.allKeys())
        settings.insert(key, ASettings.value(key));
    ASettings.setFallbacksEnabled(fallbacks);
    return settings;
}

bool SameSettingValue(const QVariant& AWritten, const QVariant& ARead)
{
    // The file keeps text: a number or a flag reads back as its text, a
    // list of one as that one.
    const auto isList = [](const QVariant& AValue) {
        return AValue.typeId() == QMetaType::QStringList || AValue.typeId() == QMetaType::QVariantList;
    };
    return isList(AWritten) || isList(ARead) ? AWritten.toStringList() == ARead.toStringList()
                                             : AWritten.toString() == ARead.toString();
}

bool SameSettings(const TSettingsMap& AWritten, const TSettingsMap& ARead)
{
    if (AWritten.keys() != ARead.keys())
        return false;
    for (auto it = AWritten.cbegin(); it != AWritten.cend(); ++it) {
        if (!SameSettingValue(it.value(), ARead.value(it.key())))
            return false;
    }
    return true;
}

// A name beside ABase that is this sync's own: this process's, never used
// before by it.
QByteArray OwnSyncName(const QString& ABase, const char* AWhat)
{
    static std::atomic<quint64> syncs{0};
    return QFile::encodeName(
        QStringLiteral("%1.%2-%3-%4").arg(ABase, QLatin1String(AWhat)).arg(::getpid()).arg(++syncs));
}

// Links AFile to a name of this sync's own beside it: that name, or empty
// with AError.
QByteArray LinkUnderOwnName(const QString& AFile, const char* AWhat, int* AError)
{
    const QByteArray file = QFile::encodeName(AFile);
    // A name taken already is one a killed process of the same number left.
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray name = OwnSyncName(AFile, AWhat);
        if (::link(file.constData(), name.constData()) == 0)
            return name;
        if (errno != EEXIST) {
            *AError = errno;
            return {};
        }
    }
    *AError = EEXIST;
    return {};
}

bool SameFile(const struct stat& A, const struct stat& B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

bool Unchanged(const struct stat& A, const struct stat& B)
{
    return SameFile(A, B) && A.st_size == B.st_size && A.st_mtim.tv_sec == B.st_mtim.tv_sec &&
           A.st_mtim.tv_nsec == B.st_mtim.tv_nsec;
}

// Writes ABytes to a file of a name of this sync's own beside AFile (made
// here, no link followed): that name, or empty with AError (nothing is left
// then).
QByteArray WriteUnderOwnName(const QString& AFile, const char* AWhat, const QByteArray& ABytes, int* AError)
{
    // A name taken already is one a killed process of the same number left.
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray name = OwnSyncName(AFile, AWhat);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            *AError = errno;
            return {};
        }
        errno = 0;
        if (!WriteAll(fd, ABytes)) {
            *AError = errno != 0 ? errno : EIO;
            ::close(fd);
            ::unlink(name.constData());
            return {};
        }
        ::close(fd);
        return name;
    }
    *AError = EEXIST;
    return {};
}

// The settings the file AFile holds on the disk. Read through a name never
// read before in this process: Qt answers a name it has read from memory
// while the file's size and time look the same, which two syncs within one
// tick of the clock give. The reason when it cannot be read; empty when read.
QString ReadSettingsFile(const QString& AFile, TSettingsMap* ASettings)
{
    int error = 0;
    QByteArray own = LinkUnderOwnName(AFile, "read-back", &error);
    if (own.isEmpty()) {
        // A folder that takes no links: the bytes read, written beside the
        // file under a name of the sync's own, on the file's own disk (a
        // full temporary folder elsewhere is no reason to undo the sync).
        QFile file(AFile);
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return file.errorString();
        own = WriteUnderOwnName(AFile, "read-back", bytes, &error);
        if (own.isEmpty())
            return ErrnoText(error);
    }
    QString reason;
    {
        const QSettings read(QFile::decodeName(own), QSettings::IniFormat);
        if (read.status() != QSettings::NoError) {
            reason = QStringLiteral("it cannot be read");
        } else {
            for (const QString& key : read.allKeys())
                ASettings->insert(key, read.value(key));
        }
    }
    ::unlink(own.constData());
    return reason;
}

// Whether the lock file open as AFd names no owner: Qt writes the owner's
// process number on its first line.
bool NamesNoOwner(int AFd)
{
    char head[64];
    const ssize_t n = ::pread(AFd, head, sizeof head, 0);
    if (n < 0)
        return false;
    const QByteArray first = QByteArray(head, n).split('\n').value(0).trimmed();
    bool number = false;
    return !(first.toLongLong(&number) > 0 && number);
}

// How old a lock file that names no owner is before it is nobody's. Qt
// writes the owner within microseconds of making the file.
constexpr std::chrono::milliseconds OwnerlessLockAge{1000};

// Removes Qt's lock file ALockFile when it names no owner: its maker was
// killed between making it and writing itself into it. Qt judges such a
// lock by its age alone, stale after 30 s, and every settings change would
// be refused until then. A live owner keeps a lock (flock) on its lock
// file: one that names nobody after a moment, and that nobody locks, is
// nobody's. Removed as Qt removes a stale lock: under "<lock>.rmlock",
// locked, and only while the name still leads to it. Whether it was.
bool RemoveOwnerlessQtLock(const QString& ALockFile)
{
    const QByteArray name = QFile::encodeName(ALockFile);
    // Read and written: an exclusive lock on some file systems (NFS) takes a
    // file open for writing.
    const int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat found {};
    if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && NamesNoOwner(fd)) {
        const auto made = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(found.st_mtim.tv_sec) + std::chrono::nanoseconds(found.st_mtim.tv_nsec)));
        const auto age = std::chrono::system_clock::now() - made;
        // A time ahead of the clock (another machine's) counts as an age too, as for Qt.
        if (age > OwnerlessLockAge || -age > OwnerlessLockAge) {
            QLockFile removal(ALockFile + QStringLiteral(".rmlock"));
            if (removal.tryLock(0) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesNoOwner(fd) &&
                StillNamed(fd, name))
                removed = ::unlink(name.constData()) == 0;
        }
    }
    ::close(fd);
    return removed;
}

// Whether another program keeps Qt's own lock of a settings file (its name
// ALockFile) past a short wait. Qt's sync waits for that lock without end:
// an instance stopped in the middle of its sync would hold this one there.
// Let go at once when had, before Qt takes it (the process would wait for
// itself otherwise).
bool QtLockKept(const QString& ALockFile)
{
    QLockFile lock(ALockFile);
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    auto pause = std::chrono::milliseconds(1);
    for (int removed = 0;;) {
        if (lock.tryLock(0)) {
            lock.unlock();
            return false;
        }
        // A folder that cannot hold the lock is Qt's own sync's to meet.
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        const auto now = std::chrono::steady_clock::now();
        // Each removal takes a lock file a moment old: a few at most.
        if (removed < 3 && RemoveOwnerlessQtLock(ALockFile)) {
            ++removed;
            continue;
        }
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Whether the process APid runs on: not stopped (by a signal or a
// debugger), nor ended. One this computer does not show is taken as gone.
bool ProcessRuns(pid_t APid)
{
    int error = 0;
    const QList<QByteArray> fields = ProcessStatus(APid, &error);
    if (fields.isEmpty())
        return error != 0 && error != ENOENT && error != ESRCH;
    const QByteArray state = fields.first();
    return state != "T" && state != "t" && state != "Z" && state != "X";
}

// Syncs of the program's instances on one folder take turns, so that one
// reads back its own write, not another's (a lock on the folder itself:
// nothing is made beside the file). The instance whose turn it is marks it
// as the program's: a read lock of the folder's open file (an open-file-
// description record lock, gone with it) on the byte at its process
// number. The others wait for such a turn as long as its holder runs, up
// to InstancesWait; a lock of another program's, or of an instance
// stopped in the middle, only for the short while any lock is waited for.
class TFolderTurn {
public:
    explicit TFolderTurn(const QString& AFolder)
        : FFd(::open(QFile::encodeName(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // A folder that takes no locks, or one another process keeps
        // locked: this sync does not take its turn, and removes nothing
        // another sync may have left.
        FHeld = FFd >= 0 && LockFile(FFd, [this] { return InstanceHolds(); }) == TLocked::Had;
        if (FHeld) {
            struct flock mark {};
            mark.l_type = F_RDLCK;
            mark.l_whence = SEEK_SET;
            mark.l_start = ::getpid();
            mark.l_len = 1;
            ::fcntl(FFd, F_OFD_SETLK, &mark);
        }
    }
    // Whether this sync has the folder to itself: no other sync of the
    // program's runs there meanwhile.
    bool Held() const { return FHeld; }
    ~TFolderTurn()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFolderTurn(const TFolderTurn&) = delete;
    TFolderTurn& operator=(const TFolderTurn&) = delete;

private:
    // Whether the turn is held by one of the program's instances that runs.
    bool InstanceHolds() const
    {
        struct flock asked {};
        asked.l_type = F_WRLCK;
        asked.l_whence = SEEK_SET;
        asked.l_start = 0;
        asked.l_len = 0;
        if (::fcntl(FFd, F_OFD_GETLK, &asked) != 0 || asked.l_type != F_RDLCK || asked.l_len != 1 ||
            asked.l_start <= 0 || asked.l_start > std::numeric_limits<pid_t>::max())
            return false;
        return ProcessRuns(static_cast<pid_t>(asked.l_start));
    }

    int FFd;
    bool FHeld = false;
};

// Removes what syncs killed before their end left beside AFile: names of
// the syncs' own making (a link kept aside, a link read back). Called only
// while the folder is this sync's, so none of them is a running sync's, and
// once this sync has held, so an earlier file kept aside is no longer needed.
void RemoveKilledSyncsLeftovers(const QString& AFile)
{
    const QFileInfo info(AFile);
    const QRegularExpression own(QStringLiteral("^%1\\.(before-sync|read-back)-[0-9]+-[0-9]+$")
                                     .arg(QRegularExpression::escape(info.fileName())));
    const QDir folder(info.absolutePath());
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!own.match(entry).hasMatch())
            continue;
        const QByteArray name = QFile::encodeName(folder.filePath(entry));
        struct stat found {};
        if (::lstat(name.constData(), &found) == 0 && S_ISREG(found.st_mode))
            ::unlink(name.constData());
    }
}

// Whether Qt's own lock of ASettings' file is kept by another program past
// a short wait: the reason then, and the earlier file (AHadFile) as it was.
bool RefusedForQtLock(const QSettings& ASettings, bool AHadFile, QString* AReason, TEarlierSettingsFile* AEarlier)
{
    const QString qtLock = ASettings.fileName() + QStringLiteral(".lock");
    if (!QtLockKept(qtLock))
        return false;
    if (AReason)
        *AReason = QStringLiteral("the settings file %1 is locked by another program (its lock file %2)")
                       .arg(FollowLinks(ASettings.fileName()), qtLock);
    if (AEarlier)
        *AEarlier = AHadFile ? TEarlierSettingsFile::KeptAsItWas : TEarlierSettingsFile::NoneWasThere;
    return true;
}

bool LoggedNotKept(const QString& AReason, TEarlierSettingsFile AEarlier, QString* ATold)
{
    const QString told = SettingsNotKeptText(QStringLiteral("The settings"), AReason, AEarlier);
    EventLog::RegisterEvent(told);
    if (ATold)
        *ATold = told;
    return false;
}

// The folder of ASettings' file, whose turn its syncs take.
QString SettingsFolder(const QSettings& ASettings)
{
    return QFileInfo(FollowLinks(ASettings.fileName())).absolutePath();
}

// SyncSettingsWhole, the folder's turn (ATurn) taken.
bool SyncSettingsInTurn(QSettings& ASettings, const TFolderTurn& ATurn, QString* AReason,
                        TEarlierSettingsFile* AEarlier)
{
    const QString file = FollowLinks(ASettings.fileName());
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray name = QFile::encodeName(file);

    struct stat before {};
    const bool hadFile = ::stat(name.constData(), &before) == 0;
    if (RefusedForQtLock(ASettings, hadFile, AReason, AEarlier)) {
        // Not synced: the file as it was, the changes pending (a later
        // sync writes them; Qt's own write of them at the object's end
        // still waits for its lock there: ChangeSettingsWhole).
        if (QCoreApplication::instance())
            QCoreApplication::removePostedEvents(&ASettings, QEvent::UpdateRequest);
        return false;
    }

    // The earlier file is kept aside until the new one is proven: a second
    // link to it, which takes no room on a full disk; where the folder takes
    // no links, its bytes.
    QByteArray aside;
    QByteArray earlierBytes;
    bool earlierRead = false;
    if (hadFile) {
        int error = 0;
        aside = LinkUnderOwnName(file, "before-sync", &error);
        if (aside.isEmpty()) {
            QFile earlier(file);
            if (earlier.open(QIODevice::ReadOnly)) {
                earlierBytes = earlier.readAll();
                earlierRead = earlier.error() == QFileDevice::NoError && earlierBytes.size() == before.st_size;
            }
        }
    }

    ASettings.sync();
    // Synced now: the sync Qt asked for at the change would only write
    // again, unchecked.
    if (QCoreApplication::instance())
        QCoreApplication::removePostedEvents(&ASettings, QEvent::UpdateRequest);
    // What Qt wrote (or did not manage to write) for this file.
    const TSettingsMap written = OwnFileSettings(ASettings);

    struct stat after {};
    const bool hasFile = ::stat(name.constData(), &after) == 0;
    const bool untouched = hadFile ? hasFile && Unchanged(before, after) : !hasFile;
    QString reason;
    if (hasFile) {
        TSettingsMap read;
        const QString unread = ReadSettingsFile(file, &read);
        if (!unread.isEmpty())
            reason = QStringLiteral("the settings file %1 cannot be read back: %2").arg(file, unread);
        else if (!SameSettings(written, read))
            reason = untouched ? QStringLiteral("the settings file %1 cannot be written").arg(file)
                               : QStringLiteral("the settings file %1 was not written whole").arg(file);
    } else if (!written.isEmpty()) {
        reason = QStringLiteral("the settings file %1 cannot be written").arg(file);
    }

    TEarlierSettingsFile earlier = hadFile ? TEarlierSettingsFile::KeptAsItWas : TEarlierSettingsFile::NoneWasThere;
    if (!reason.isEmpty() && !untouched) {
        struct stat kept {};
        if (!hadFile) {
            // None was there: none is left.
            if (::unlink(name.constData()) != 0 && errno != ENOENT)
                earlier = TEarlierSettingsFile::NotPutBack;
        } else if (!aside.isEmpty()) {
            if (::lstat(aside.constData(), &kept) == 0 && Unchanged(before, kept) &&
                ::rename(aside.constData(), name.constData()) == 0)
                aside.clear();
            else
                earlier = TEarlierSettingsFile::NotPutBack;
        } else if (earlierRead) {
            try {
                WriteFileThroughPart(file, earlierBytes);
            } catch (const EFileError&) {
                earlier = TEarlierSettingsFile::NotPutBack;
            }
        } else {
            earlier = TEarlierSettingsFile::NotPutBack;
        }
    }
    // Kept aside and not needed (the sync held, or the file was never
    // replaced: renaming a link onto its own file would leave it).
    if (!aside.isEmpty())
        ::unlink(aside.constData());
    if (reason.isEmpty() && ATurn.Held())
        RemoveKilledSyncsLeftovers(file);
    SyncFolder(folder);
    if (reason.isEmpty())
        return true;
    if (AReason)
        *AReason = reason;
    if (AEarlier)
        *AEarlier = earlier;
    return false;
}

// Makes ASettings' view of its own file the file's bytes on the disk, read
// now (in the folder's turn): the view Qt read at the object's making, or at
// an earlier sync, may be stale while the file's size and time look the
// same to Qt (another instance renamed its sync over it meanwhile), and
// Qt's save, which reads the file again only when they differ, would write
// the stale keys back over that instance's changes. Where the view differs,
// the disk's keys are set in it (the object holds no change of its own
// yet: ChangeSettingsWhole). Empty, or why the file cannot be read.
QString TakeFileAsItIs(QSettings& ASettings)
{
    const QString file = FollowLinks(ASettings.fileName());
    struct stat found {};
    TSettingsMap disk;
    if (::stat(QFile::encodeName(file).constData(), &found) == 0) {
        if (const QString unread = ReadSettingsFile(file, &disk); !unread.isEmpty())
            return QStringLiteral("the settings file %1 cannot be read: %2").arg(file, unread);
    } else if (errno != ENOENT) {
        // Not to be reached (a folder that is none, or may not be looked
        // in): Qt's view stays, and the sync tells why it cannot write.
        return {};
    }
    const TSettingsMap view = OwnFileSettings(ASettings);
    for (auto it = disk.cbegin(); it != disk.cend(); ++it) {
        const auto seen = view.constFind(it.key());
        if (seen == view.cend() || !SameSettingValue(seen.value(), it.value()))
            ASettings.setValue(it.key(), it.value());
    }
    for (auto it = view.cbegin(); it != view.cend(); ++it) {
        if (!disk.contains(it.key()))
            ASettings.remove(it.key());
    }
    return {};
}

}  // namespace

bool ChangeSettingsWhole(QSettings& ASettings, const std::function<void(QSettings&)>& AChange, QString* AReason,
                         TEarlierSettingsFile* AEarlier)
{
    // The folder's turn first: the program's own instances then wait for
    // each other's syncs there, and only another program keeps Qt's lock.
    const TFolderTurn turn(SettingsFolder(ASettings));
    // Checked before the change is made: refused after it, the change
    // would stay pending in the object.
    const bool hadFile = QFileInfo::exists(FollowLinks(ASettings.fileName()));
    if (RefusedForQtLock(ASettings, hadFile, AReason, AEarlier))
        return false;
    if (const QString unread = TakeFileAsItIs(ASettings); !unread.isEmpty()) {
        if (AReason)
            *AReason = unread;
        if (AEarlier)
            *AEarlier = hadFile ? TEarlierSettingsFile::KeptAsItWas : TEarlierSettingsFile::NoneWasThere;
        return false;
    }
    AChange(ASettings);
    return SyncSettingsInTurn(ASettings, turn, AReason, AEarlier);
}

bool ChangeSettingsLogged(QSettings& ASettings, const std::function<void(QSettings&)>& AChange, QString* ATold)
{
    QString reason;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::KeptAsItWas;
    return ChangeSettingsWhole(ASettings, AChange, &reason, &earlier) || LoggedNotKept(reason, earlier, ATold);
}

bool SyncSettingsWhole(QSettings& ASettings, QString* AReason, TEarlierSettingsFile* AEarlier)
{
    const TFolderTurn turn(SettingsFolder(ASettings));
    return SyncSettingsInTurn(ASettings, turn, AReason, AEarlier);
}

QString EarlierSettingsFileText(TEarlierSettingsFile AEarlier)
{
    switch (AEarlier) {
    case TEarlierSettingsFile::KeptAsItWas:
        return QStringLiteral("The earlier settings file is kept as it was.");
    case TEarlierSettingsFile::NotPutBack:
        return QStringLiteral("The earlier settings could not be put back.");
    case TEarlierSettingsFile::NoneWasThere:
        break;
    }
    return {};
}

QString SettingsNotKeptText(const QString& ASubject, const QString& AReason, TEarlierSettingsFile AEarlier)
{
    QString text = QStringLiteral("%1 could not be kept: %2.").arg(ASubject, AReason);
    if (const QString earlier = EarlierSettingsFileText(AEarlier); !earlier.isEmpty())
        text += QLatin1Char(' ') + earlier;
    return text;
}

bool SyncSettingsLogged(QSettings& ASettings, QString* ATold)
{
    QString reason;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::KeptAsItWas;
    return SyncSettingsWhole(ASettings, &reason, &earlier) || LoggedNotKept(reason, earlier, ATold);
}

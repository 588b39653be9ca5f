#include "foundation/part_file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/globals_registry.h"
#include "foundation/process_identity.h"
#include "foundation/text_codec.h"

QString FollowLinks(const QString& AFileName, bool* AStillALink)
{
    QFileInfo at(AFileName);
    if (AStillALink)
        *AStillALink = false;
    if (!at.isSymLink())
        return AFileName;
    // The system's own way along the chain: a relative link is read from
    // the folder it lies in as the system finds it (that folder itself
    // perhaps reached through a link), which a reading of its text as a
    // path need not match.
    if (char* real = ::realpath(QFile::encodeName(AFileName).constData(), nullptr)) {
        const QString followed = QFile::decodeName(real);
        std::free(real);
        return followed;
    }
    // A chain that ends in no file yet (the file to be made): its text.
    for (int depth = 0; depth < 32 && at.isSymLink(); ++depth)
        at.setFile(at.symLinkTarget());
    if (AStillALink)
        *AStillALink = at.isSymLink();
    return at.isSymLink() ? AFileName : at.filePath();
}

bool StillNamed(int AFd, const QByteArray& AName)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(AFd, &opened) == 0 && ::lstat(AName.constData(), &named) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

bool FolderEntries(int AFd, std::vector<QByteArray>& AEntries)
{
    // Read through a copy of its own: the folder may be open by path only
    // (O_PATH), and its reading position is shared with AFd.
    const int copy = ::openat(AFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0)
            ::close(copy);
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            AEntries.push_back(name);
    }
    ::closedir(dir);
    return true;
}

QByteArray ReadHead(int AFd, qsizetype AMost)
{
    QByteArray bytes;
    char block[512];
    ssize_t n = 0;
    while (bytes.size() < AMost &&
           ((n = ::pread(AFd, block, sizeof block, bytes.size())) > 0 || (n < 0 && errno == EINTR))) {
        if (n > 0)
            bytes.append(block, n);
    }
    return bytes.left(AMost);
}

std::chrono::milliseconds FileAge(const struct stat& AInfo)
{
    using namespace std::chrono;
    const auto made = system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(AInfo.st_mtim.tv_sec) + nanoseconds(AInfo.st_mtim.tv_nsec)));
    const auto age = duration_cast<milliseconds>(system_clock::now() - made);
    return age < milliseconds(0) ? -age : age;
}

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

namespace {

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

}  // namespace

TLocked LockFile(int AFd, const std::function<bool()>& AOwnHolds)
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
            // Looked at often at first, less so the longer it is held.
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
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

namespace {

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

}  // namespace

bool NoLocksGiven(int AError)
{
    return AError == ENOLCK || AError == EOPNOTSUPP;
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

}  // namespace

QString OwnProcessSpace()
{
    return ComputerInNames() + QLatin1Char('n') + ProcessSpace();
}

QString OwnWriterName()
{
    const QString started = ProcessStart(::getpid());
    return QStringLiteral("%1-%2-%3")
        .arg(OwnProcessSpace())
        .arg(::getpid())
        .arg(started.isEmpty() ? QStringLiteral("0") : started);
}

bool WriterGone(const QString& AWriter, uid_t AFileOwner)
{
    static const QRegularExpression own(QStringLiteral("^([A-Za-z0-9]+)-([0-9]+)-([0-9]+)$"));
    const QRegularExpressionMatch match = own.match(AWriter);
    if (!match.hasMatch() || match.captured(1) != OwnProcessSpace())
        return false;
    bool number = false;
    const qint64 pid = match.captured(2).toLongLong(&number);
    if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    // A start of 0 was not known; one that cannot be read now proves nothing.
    return ProcessGone(pid, match.captured(3), AFileOwner);
}

namespace {

// The start of a writer's own temporary's name beside the file AFileName:
// "<file>.part-"; the writer (OwnWriterName) and a count follow.
QString OwnPartPrefix(const QString& AFileName)
{
    return PartFileOf(AFileName) + QLatin1Char('-');
}

// Removes the temporaries of their own name that writers of AFileName
// proven gone left beside it (plain files only).
void RemoveGoneWritersParts(const QString& AFileName)
{
    static const QRegularExpression counted(QStringLiteral("^(.+)-[0-9]+$"));
    const QFileInfo file(AFileName);
    const QString prefix = OwnPartPrefix(file.fileName());
    const QDir folder(file.absolutePath());
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!entry.startsWith(prefix))
            continue;
        const QRegularExpressionMatch match = counted.match(entry.mid(prefix.size()));
        if (!match.hasMatch())
            continue;
        const QByteArray name = QFile::encodeName(folder.filePath(entry));
        struct stat found {};
        if (::lstat(name.constData(), &found) == 0 && S_ISREG(found.st_mode) &&
            WriterGone(match.captured(1), found.st_uid))
            ::unlink(name.constData());
    }
}

// Whether the folder of the file AFileName is on a file system that gives
// no locks: asked of the folder itself (a shared lock, let go at once), so
// that nothing is made beside the file to learn it.
bool FolderGivesNoLocks(const QString& AFileName)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(AFileName).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int locked;
    while ((locked = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const bool none = locked != 0 && NoLocksGiven(errno);
    ::close(fd);
    return none;
}

// A temporary of this writer's own name beside AFileName, made here (O_EXCL,
// no link followed), where the file system gives no lock: no other writer
// takes its name, and none removes it while its process runs.
int MakeNamedOwnPartFile(const QString& AFileName, QString* APart, QString* AWhy)
{
    RemoveGoneWritersParts(AFileName);
    static std::atomic<quint64> made{0};
    const QString writer = OwnWriterName();
    QString part;
    for (int tries = 0; tries < 100; ++tries) {
        part = QStringLiteral("%1%2-%3").arg(OwnPartPrefix(AFileName), writer).arg(++made);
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
    // Where the file system gives no locks the fixed name is not made at
    // all: a writer killed between its making and its removal would leave
    // it there for good, since nothing tells a cut writer's from a live one's.
    if (FolderGivesNoLocks(AFileName))
        return withoutLocks();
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


#include "foundation/settings_sync.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/part_file_write.h"
#include "foundation/process_identity.h"
#include "foundation/text_codec.h"
#include "foundation/turn_file.h"

namespace {

const GlobalsRegistrar settingsStepHookReset("foundation", [] { SettingsStepHook() = nullptr; });

}  // namespace

TSettingsStepHook& SettingsStepHook()
{
    static TSettingsStepHook hook;
    return hook;
}

namespace {

// The step hook's call at the step AStep of a sync of the file AFile.
void SettingsStepAt(const char* AStep, const QString& AFile)
{
    if (SettingsStepHook())
        SettingsStepHook()(AStep, AFile);
}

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

// A change made to a settings object: the keys it set, with their values,
// and the keys it removed.
struct TSettingsChange {
    TSettingsMap Set;
    QStringList Removed;
};

// The change that made AAfter of ABefore (the object's own keys before and
// after it). A key set to the value the object already had for it is no
// part of it: nothing tells it from a key left alone.
TSettingsChange ChangeBetween(const TSettingsMap& ABefore, const TSettingsMap& AAfter)
{
    TSettingsChange change;
    for (auto it = AAfter.cbegin(); it != AAfter.cend(); ++it) {
        const auto before = ABefore.constFind(it.key());
        if (before == ABefore.cend() || !SameSettingValue(before.value(), it.value()))
            change.Set.insert(it.key(), it.value());
    }
    for (auto it = ABefore.cbegin(); it != ABefore.cend(); ++it) {
        if (!AAfter.contains(it.key()))
            change.Removed.append(it.key());
    }
    return change;
}

// Whether ARead holds AChange: each key it set, with its value, and none of
// those it removed; whatever else it holds.
bool HoldsChange(const TSettingsMap& ARead, const TSettingsChange& AChange)
{
    for (auto it = AChange.Set.cbegin(); it != AChange.Set.cend(); ++it) {
        const auto read = ARead.constFind(it.key());
        if (read == ARead.cend() || !SameSettingValue(it.value(), read.value()))
            return false;
    }
    return std::none_of(AChange.Removed.cbegin(), AChange.Removed.cend(),
                        [&](const QString& AKey) { return ARead.contains(AKey); });
}

// A name beside ABase that is this sync's own: this process's (its
// writer's name, OwnWriterName, which carries its process space), never
// used before by it.
QByteArray OwnSyncName(const QString& ABase, const char* AWhat)
{
    static std::atomic<quint64> syncs{0};
    return QFile::encodeName(
        QStringLiteral("%1.%2-%3-%4").arg(ABase, QLatin1String(AWhat), OwnWriterName()).arg(++syncs));
}

// Links AFile to a name of this sync's own beside it: that name, or empty
// with AError.
QByteArray LinkUnderOwnName(const QString& AFile, const char* AWhat, int* AError)
{
    const QByteArray file = QFile::encodeName(AFile);
    // A name taken already is a killed process's of the same number and start.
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
    // A name taken already is a killed process's of the same number and start.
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

// The name /proc gives the file or folder open as AFd ("/proc/self/fd/<n>"),
// where it leads there (AOpened: that file, as fstat gives it); empty where
// /proc does not show this process's descriptors.
QString NameThroughProc(int AFd, const struct stat& AOpened)
{
    const QString name = QStringLiteral("/proc/self/fd/%1").arg(AFd);
    struct stat through {};
    return ::stat(QFile::encodeName(name).constData(), &through) == 0 && SameFile(AOpened, through) ? name
                                                                                                   : QString();
}

// Makes the descriptor AFd lead to no file or folder (/dev/null): a name
// through /proc of it then finds nothing to read or write. Whether it was.
bool LeadNowhere(int AFd)
{
    const int nowhere = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const bool led = nowhere >= 0 && ::dup3(nowhere, AFd, O_CLOEXEC) == AFd;
    if (nowhere >= 0)
        ::close(nowhere);
    return led;
}

// The settings Qt read for ASettings, of a file of its own (a line Qt
// cannot make out, such as a section without its "]", costs that line
// alone). Empty, or why Qt cannot read them.
QString SettingsRead(const QSettings& AFrom, TSettingsMap* ASettings)
{
    if (AFrom.status() == QSettings::AccessError)
        return QStringLiteral("it cannot be opened");
    for (const QString& key : AFrom.allKeys())
        ASettings->insert(key, AFrom.value(key));
    return {};
}

// The settings the file AFile holds on the disk, its bytes read once as
// the system gives them (Qt's reading of a file it cannot read says only
// that it could not). The system's reason when the file cannot be read at
// all (its permissions, an input/output error); empty when read.
// AIdentity, when given, gets the file read (device and inode); ABytes its
// bytes. AGone, when given, is set where no file has the name.
//
// Qt reads the file open here, named through /proc ("/proc/self/fd/<n>"):
// nothing is written for it, so a full disk does not keep the file from
// being read back. Qt answers a name it has read before from memory while
// the file's size and time look the same, and those names come back: once
// read, the name is made to lead to an empty file and Qt's entry of it read
// again, so that Qt forgets it. Where /proc does not show this process's
// descriptors, a copy is read, under a name of this sync's own beside the
// file, on the file's own disk.
QString ReadSettingsFile(const QString& AFile, TSettingsMap* ASettings, struct stat* AIdentity = nullptr,
                         QByteArray* ABytes = nullptr, bool* AGone = nullptr)
{
    const QByteArray name = QFile::encodeName(AFile);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (AGone) {
            struct stat named {};
            *AGone = ::lstat(name.constData(), &named) != 0 && errno == ENOENT;
        }
        return ErrnoText(error);
    }
    struct stat opened {};
    QByteArray bytes;
    bool read = ::fstat(fd, &opened) == 0;
    int error = read ? 0 : errno;
    if (read) {
        char block[8192];
        for (ssize_t n; (n = ::pread(fd, block, sizeof block, bytes.size())) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                read = false;
                break;
            }
            bytes.append(block, n);
        }
    }
    if (!read) {
        ::close(fd);
        return ErrnoText(error);
    }
    if (AIdentity)
        *AIdentity = opened;
    if (ABytes)
        *ABytes = bytes;
    QString reason;
    if (const QString through = NameThroughProc(fd, opened); !through.isEmpty()) {
        QSettings settings(through, QSettings::IniFormat);
        reason = SettingsRead(settings, ASettings);
        if (LeadNowhere(fd))
            settings.sync();
        ::close(fd);
        return reason;
    }
    ::close(fd);
    SettingsStepAt("write read-back", AFile);
    const QByteArray own = WriteUnderOwnName(AFile, "read-back", bytes, &error);
    if (own.isEmpty())
        return QStringLiteral("a copy of it to read cannot be written beside it: %1").arg(ErrnoText(error));
    reason = SettingsRead(QSettings(QFile::decodeName(own), QSettings::IniFormat), ASettings);
    SettingsStepAt("remove read-back", AFile);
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
// How old Qt's lock file is, by its time, before Qt takes it for stale
// where it cannot tell whether its owner runs (QLockFile's own age).
constexpr std::chrono::milliseconds QtStaleAge{30000};

// What the folder's turn tells the handling of Qt's lock of the file.
struct TTurnFacts {
    bool Held = false;  // no other sync of the program's runs on the folder
    bool WithoutLocks = false;  // had through the turn file: nothing can be locked
    // Numbers of this process space whose holders of the turn were proven
    // gone (TTurnFile::GoneProcesses).
    QList<qint64> Gone;
};

// Qt's lock file as Qt writes it: its owner's process number, program
// file, computer and (newer versions) the computer's and its boot's ids,
// a line each.
struct TQtLockOwner {
    qint64 Pid = 0;
    QString Program;
    QString Host;
    QByteArray HostId;
    QByteArray BootId;
};

// The owner the lock file's bytes ABytes name: false where they name none
// (its first line is not yet whole).
bool ReadQtLockOwner(const QByteArray& ABytes, TQtLockOwner* AOwner)
{
    const QList<QByteArray> lines = ABytes.split('\n');
    if (lines.size() < 2)
        return false;
    bool number = false;
    AOwner->Pid = lines[0].toLongLong(&number);
    if (!number || AOwner->Pid <= 0)
        return false;
    AOwner->Program = QString::fromUtf8(lines.value(1));
    AOwner->Host = QString::fromUtf8(lines.value(2));
    AOwner->HostId = lines.value(3);
    AOwner->BootId = lines.value(4);
    return true;
}

enum class TQtOwner {
    Runs,  // the program the lock names runs here under its number, as the system shows it
    GoneBoot,  // this computer's, of another boot: gone, whatever its name space
    NotShown,  // this computer's, and nothing here shows that program running under its number
    Elsewhere,  // another computer's
};

// AOwner judged by what this computer shows every account. Qt's lock file
// names no process name space: a number that means no process of the
// program here may be a live sync of another name space (a container's
// process 1 or 2 means init or a kernel thread here), and nothing but the
// lock's age tells then (NotShown). Runs only where the system shows the
// number's process running the program the lock names: its program file
// (readable for this account's processes only), else its short name
// (/proc/<n>/stat, shown to every account). Not this very process, which
// holds no Qt lock outside its own sync; nor a number above any process's,
// a process gone (only the system's word that there is none counts), one
// running another program (its number taken since, or another name space's
// number), or one the system hides from this account (another account's,
// whatever the lock's owner: Qt's lock names no name space, and only the
// turn's holder's file proves its number free).
TQtOwner JudgeQtLockOwner(const TQtLockOwner& AOwner)
{
    bool here = AOwner.Host.isEmpty() || AOwner.Host == QSysInfo::machineHostName();
    const QByteArray hostId = QSysInfo::machineUniqueId();
    if (!AOwner.HostId.isEmpty() && !hostId.isEmpty())
        here = AOwner.HostId == hostId;
    if (!here)
        return TQtOwner::Elsewhere;
    if (!AOwner.BootId.isEmpty() && AOwner.BootId != QSysInfo::bootUniqueId())
        return TQtOwner::GoneBoot;
    // A number above any process's is as one nothing here shows.
    if (AOwner.Pid > std::numeric_limits<pid_t>::max() || AOwner.Pid == ::getpid() || ProcessGone(AOwner.Pid))
        return TQtOwner::NotShown;
    // Qt names the program by its file's name; a program file replaced
    // since it started is still its own.
    const QString named = QFileInfo(AOwner.Program).fileName();
    QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(AOwner.Pid)).symLinkTarget();
    if (running.endsWith(QLatin1String(" (deleted)")))
        running.chop(10);
    if (!running.isEmpty())
        return QFileInfo(running).fileName() == named ? TQtOwner::Runs : TQtOwner::NotShown;
    return ShortNameOf(named, ProcessShortName(AOwner.Pid)) ? TQtOwner::Runs : TQtOwner::NotShown;
}

bool RemoveOwnerlessQtLock(const QString& ALockFile, const TTurnFacts& ATurn, TWatchedFiles* AWatched,
                           bool ARemoval = false);
bool RemoveGoneOwnersQtLock(const QString& ALockFile, const TTurnFacts& ATurn, TWatchedFiles* AWatched,
                            bool ARemoval = false, std::chrono::milliseconds* AWaitFor = nullptr);

// Takes the lock under which a lock file ALockFile is removed,
// "<lock>.rmlock", as Qt takes it to remove a stale lock. One that a
// remover cut short left, naming nobody or a gone owner, is removed first
// as a lock file of its own kind is. Whether it is held.
bool HoldRemovalLock(QLockFile& ARemoval, const QString& ALockFile, const TTurnFacts& ATurn,
                     TWatchedFiles* AWatched)
{
    if (ARemoval.tryLock(0))
        return true;
    if (ARemoval.error() != QLockFile::LockFailedError)
        return false;
    const QString removal = ALockFile + QStringLiteral(".rmlock");
    return (RemoveOwnerlessQtLock(removal, ATurn, AWatched, true) ||
            RemoveGoneOwnersQtLock(removal, ATurn, AWatched, true)) &&
           ARemoval.tryLock(0);
}

// Removes Qt's lock file ALockFile when it names no owner: its maker was
// killed between making it and writing itself into it. Qt judges such a
// lock by its age alone, stale after 30 s, and every settings change would
// be refused until then. A live owner keeps a lock (flock) on its lock
// file: one that names nobody after a moment, and that nobody locks, is
// nobody's. Removed as Qt removes a stale lock: under "<lock>.rmlock",
// locked (ARemoval: it is that removal lock, removed on its own), and only
// while the name still leads to it. In the folder's turn on a file system
// that gives no lock, where nothing can be locked, its naming nobody for a
// moment decides alone, as watched from here (AWatched, given only in the
// turn: its time is the file server's, whose clock may differ): no
// instance of the program makes one meanwhile. Whether it was.
bool RemoveOwnerlessQtLock(const QString& ALockFile, const TTurnFacts& ATurn, TWatchedFiles* AWatched, bool ARemoval)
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
        // A time ahead of the clock (another machine's) counts as an age too, as for Qt.
        const bool aged = FileAge(found) > OwnerlessLockAge;
        const bool watched = AWatched && AWatched->Watch(found, OwnerlessLockAge);
        if (aged || watched) {
            const auto remove = [&] {
                const bool nobodys =
                    ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? aged : watched && NoLocksGiven(errno);
                return nobodys && NamesNoOwner(fd) && StillNamed(fd, name) && ::unlink(name.constData()) == 0;
            };
            if (ARemoval) {
                removed = remove();
            } else {
                QLockFile removal(ALockFile + QStringLiteral(".rmlock"));
                if (HoldRemovalLock(removal, ALockFile, ATurn, AWatched))
                    removed = remove();
            }
        }
    }
    ::close(fd);
    return removed;
}

// Removes Qt's lock file ALockFile when its owner is gone (a sync killed
// while the lock stood), called in the folder's turn only (ATurn), so that
// no instance of the program makes or removes one meanwhile. Qt removes a
// stale lock itself only where it can lock it (flock), and elsewhere waits
// for it without end. Removed as Qt removes it:
// - where the file system gives locks, once it can be locked and nothing
//   here shows its owner's program running under its number
//   (JudgeQtLockOwner: a live owner keeps it locked, one of another
//   process name space too, whose number means another process here);
// - where it gives none (the turn had through the turn file), its owner
//   named by a number only, which may mean a live process of another name
//   space: at once only where the owner is of another boot, or its number
//   is one the turn proved gone here (the holder of the turn killed in its
//   sync); else, whoever owns it, once Qt would take it for stale by its
//   age, as long as nothing shows its program running here under its
//   number (AWaitFor: how long that is yet). A young lock of a live sync
//   of another name space is waited for so; an old one keeps nothing out
//   longer than the turn's wait.
// Under "<lock>.rmlock" (ARemoval: it is that removal lock, removed on its
// own), and only while the name still leads to the file read, its bytes
// unchanged. Whether it was.
bool RemoveGoneOwnersQtLock(const QString& ALockFile, const TTurnFacts& ATurn, TWatchedFiles* AWatched,
                            bool ARemoval, std::chrono::milliseconds* AWaitFor)
{
    const QByteArray name = QFile::encodeName(ALockFile);
    // Read and written where it may be: an exclusive lock on some file
    // systems (NFS) takes a file open for writing.
    int fd = ::open(name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat found {};
    TQtLockOwner owner;
    const QByteArray bytes = ReadHead(fd);
    const TQtOwner judged =
        ::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && ReadQtLockOwner(bytes, &owner) ? JudgeQtLockOwner(owner)
                                                                                                 : TQtOwner::Runs;
    bool gone = false;
    if (judged != TQtOwner::Runs) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            gone = judged == TQtOwner::GoneBoot || judged == TQtOwner::NotShown;
        } else if (NoLocksGiven(errno) && ATurn.WithoutLocks) {
            const auto age = FileAge(found);
            gone = judged == TQtOwner::GoneBoot || (judged == TQtOwner::NotShown && ATurn.Gone.contains(owner.Pid)) ||
                   age > QtStaleAge;
            if (!gone && AWaitFor)
                *AWaitFor = QtStaleAge - age;
        }
    }
    if (gone) {
        const auto unchanged = [&] { return StillNamed(fd, name) && ReadHead(fd) == bytes; };
        if (ARemoval) {
            removed = unchanged() && ::unlink(name.constData()) == 0;
        } else {
            QLockFile removal(ALockFile + QStringLiteral(".rmlock"));
            if (HoldRemovalLock(removal, ALockFile, ATurn, AWatched) && unchanged())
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
// itself otherwise). In the folder's turn (ATurn) a lock whose owner is
// gone is removed; where the turn is had without locks, one whose owner may
// be a live process of another name space is waited for until Qt would
// take it for stale, within the wait for the turn. ASettingsFile: for the
// step hook. AHeld, when given (a QLockFile of ALockFile), keeps the lock
// once had, for a sync whose own Qt locks another name (a linked file's).
bool QtLockKept(const QString& ALockFile, const TTurnFacts& ATurn, const QString& ASettingsFile,
                QLockFile* AHeld = nullptr)
{
    QLockFile own(ALockFile);
    QLockFile& lock = AHeld ? *AHeld : own;
    const auto begun = std::chrono::steady_clock::now();
    auto deadline = begun + LockWait;
    auto pause = std::chrono::milliseconds(1);
    // Lock files that name nobody, watched so (in the turn).
    TWatchedFiles ownerless;
    TWatchedFiles* watched = ATurn.Held ? &ownerless : nullptr;
    for (int removed = 0;;) {
        SettingsStepAt("look at qt lock", ASettingsFile);
        if (lock.tryLock(0)) {
            if (!AHeld) {
                SettingsStepAt("remove qt lock", ASettingsFile);
                lock.unlock();
            }
            return false;
        }
        // A folder that cannot hold the lock is Qt's own sync's to meet.
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        const auto now = std::chrono::steady_clock::now();
        std::chrono::milliseconds waitFor{0};
        // Each removal takes a lock file a moment old: a few at most.
        if (removed < 3 && (RemoveOwnerlessQtLock(ALockFile, ATurn, watched) ||
                            (ATurn.Held && RemoveGoneOwnersQtLock(ALockFile, ATurn, watched, false, &waitFor)))) {
            ++removed;
            continue;
        }
        if (waitFor > std::chrono::milliseconds(0))
            deadline = std::max(deadline, std::min(now + waitFor + pause, begun + InstancesWait));
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// The bits of a turn's mark below its process space's number: every
// process number fits.
constexpr int TurnMarkPidBits = 23;

// This process space's number in a turn's mark (never 0, which an earlier
// version's mark, a process number alone, has).
qint64 OwnTurnMarkSpace()
{
    const QByteArray hash = QCryptographicHash::hash(OwnProcessSpace().toUtf8(), QCryptographicHash::Sha1);
    quint64 space = 0;
    for (int i = 0; i < 8; ++i)
        space = space << 8 | static_cast<quint8>(hash[i]);
    return static_cast<qint64>(space % ((quint64{1} << (62 - TurnMarkPidBits)) - 1)) + 1;
}

// Syncs of the program's instances on one folder take turns, so that one
// reads back its own write, not another's (a lock on the folder itself:
// nothing is made beside the file). The instance whose turn it is marks it
// as the program's: a read lock of the folder's open file (an open-file-
// description record lock, gone with it) on the byte at its process
// number, and above it a number of its process space (OwnTurnMarkSpace). The
// others wait for such a turn as long as its holder runs, up to
// InstancesWait (one of another process space, whose number means nothing
// here, as long as it holds it: a lock goes with its holder); a lock of
// another program's, or of an instance stopped in the middle, only for the
// short while any lock is waited for.
//
// Where the folder gives no lock (ENOLCK, EOPNOTSUPP), the instances take
// the turn all the same, through a lock file of the program's own beside
// the settings file AFile, "<file>.turn" (TTurnFile: waited for while its
// holder runs, taken back once its holder is gone). On a folder that gives
// locks none is made.
class TFolderTurn {
public:
    explicit TFolderTurn(const QString& AFile)
        : FFd(::open(QFile::encodeName(QFileInfo(AFile).absolutePath()).constData(),
                     O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // One another process keeps locked past the wait, or a turn file a
        // holder keeps so: this sync does not take its turn, and removes
        // nothing another sync may have left.
        if (FFd < 0)
            return;
        const TLocked locked = LockFile(FFd, [this] { return InstanceHolds(); });
        const int why = errno;
        if (locked == TLocked::Had) {
            FHeld = true;
            struct flock mark {};
            mark.l_type = F_RDLCK;
            mark.l_whence = SEEK_SET;
            mark.l_start = OwnTurnMarkSpace() << TurnMarkPidBits | ::getpid();
            mark.l_len = 1;
            ::fcntl(FFd, F_OFD_SETLK, &mark);
        } else if (locked == TLocked::None && NoLocksGiven(why)) {
            FTurnFile = std::make_unique<TTurnFile>(AFile + QStringLiteral(".turn"),
                                                    [AFile](const char* AStep) { SettingsStepAt(AStep, AFile); });
            FHeld = FTurnFile->Held();
        }
    }
    // Whether this sync has the folder to itself: no other sync of the
    // program's runs there meanwhile.
    bool Held() const { return FHeld; }
    // What the turn tells the handling of Qt's lock.
    TTurnFacts Facts() const
    {
        TTurnFacts facts;
        facts.Held = FHeld;
        facts.WithoutLocks = FHeld && FTurnFile;
        if (facts.WithoutLocks)
            facts.Gone = FTurnFile->GoneProcesses();
        return facts;
    }
    ~TFolderTurn()
    {
        FTurnFile.reset();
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
            asked.l_start <= 0)
            return false;
        const qint64 space = asked.l_start >> TurnMarkPidBits;
        const qint64 pid = asked.l_start & ((qint64{1} << TurnMarkPidBits) - 1);
        if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
            return false;
        // Another process space's instance: it holds the turn while it
        // lives, and its number names no process here.
        if (space != 0 && space != OwnTurnMarkSpace())
            return true;
        return ProcessRuns(static_cast<pid_t>(pid));
    }

    int FFd;
    bool FHeld = false;
    std::unique_ptr<TTurnFile> FTurnFile;
};

// Removes what syncs killed before their end left beside AFile: names of
// the syncs' own making (a link kept aside; a link or copy read back, as
// earlier versions made them). Called only while the folder is this
// sync's, so none of them is a running sync's, and once this sync has
// held, so an earlier file kept aside is no longer needed. A name carries
// its writer (OwnWriterName): one of this process space is removed once its
// writer is gone, one of another computer or name space once it is older
// than any sync takes (its numbers mean nothing here); an earlier
// version's, which carries a process number alone, as ever. So are the
// scratch folders beside the file (their last place) that refusals of this
// account's gone writers left.
void RemoveGoneWritersScratch(int ABaseFd, const std::vector<QByteArray>& AEntries);

void RemoveKilledSyncsLeftovers(const QString& AFile)
{
    const QFileInfo info(AFile);
    const int folder = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    std::vector<QByteArray> entries;
    if (!FolderEntries(folder, entries)) {
        ::close(folder);
        return;
    }
    RemoveGoneWritersScratch(folder, entries);
    const QRegularExpression own(
        QStringLiteral("^%1\\.(?:before-sync|read-back)-(?:[0-9]+|(([A-Za-z0-9]+)-[0-9]+-[0-9]+))-[0-9]+$")
            .arg(QRegularExpression::escape(info.fileName())));
    for (const QByteArray& entry : entries) {
        const QRegularExpressionMatch match = own.match(QFile::decodeName(entry));
        if (!match.hasMatch())
            continue;
        struct stat found {};
        if (::fstatat(folder, entry.constData(), &found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode))
            continue;
        // A link's own age is its status's (its time is its file's).
        struct stat linked = found;
        linked.st_mtim = found.st_ctim;
        const QString writer = match.captured(1);
        const bool left = writer.isEmpty() || WriterGone(writer, found.st_uid) ||
                          (match.captured(2) != OwnProcessSpace() && FileAge(linked) > OtherSpaceAge);
        if (left) {
            SettingsStepAt("remove leftover", AFile);
            ::unlinkat(folder, entry.constData(), 0);
        }
    }
    ::close(folder);
}

// The names a settings change works with.
struct TSettingsNames {
    QString Named;  // as the settings object names the file: Qt alone locks it beside this name
    QString File;  // the file written and read back (a link in its place followed)
};

// Whether Qt's locks of the files AOne and AOther ("<file>.lock") are one
// file: they lie in one folder under one name. Qt waits without end for a
// lock this process holds itself.
bool SameLockFile(const QString& AOne, const QString& AOther)
{
    struct stat one {};
    struct stat other {};
    const QFileInfo a(AOne);
    const QFileInfo b(AOther);
    return a.fileName() == b.fileName() &&
           ::stat(QFile::encodeName(a.absolutePath()).constData(), &one) == 0 &&
           ::stat(QFile::encodeName(b.absolutePath()).constData(), &other) == 0 && SameFile(one, other);
}

// Whether Qt's own lock of the file ANames names is kept by another
// program past a short wait: the reason then, and the earlier file
// (AHadFile) as it was. ATurn: the folder's turn (a lock whose owner is
// gone goes in it). Where a link in the file's place leads elsewhere, Qt
// alone locks the file beside the link's name, and the change's own object
// beside the file it leads to: both are looked at, and ANamedHeld, when
// given (a QLockFile of the link's lock), keeps the link's once had, so
// that Qt alone elsewhere waits for this sync as it would for its own.
bool RefusedForQtLock(const TSettingsNames& ANames, bool AHadFile, const TTurnFacts& ATurn, QString* AReason,
                      TEarlierSettingsFile* AEarlier, QLockFile* ANamedHeld = nullptr)
{
    QStringList locks{ANames.Named + QStringLiteral(".lock")};
    if (ANames.File != ANames.Named)
        locks << ANames.File + QStringLiteral(".lock");
    for (const QString& qtLock : locks) {
        QLockFile* held = qtLock == locks.first() && locks.size() > 1 ? ANamedHeld : nullptr;
        if (!QtLockKept(qtLock, ATurn, ANames.Named, held))
            continue;
        if (AReason)
            *AReason = QStringLiteral("the settings file %1 is locked by another program (its lock file %2)")
                           .arg(ANames.File, qtLock);
        if (AEarlier)
            *AEarlier = AHadFile ? TEarlierSettingsFile::KeptAsItWas : TEarlierSettingsFile::NoneWasThere;
        return true;
    }
    return false;
}

bool LoggedNotKept(const QString& AReason, TEarlierSettingsFile AEarlier, QString* ATold)
{
    const QString told = SettingsNotKeptText(QStringLiteral("The settings"), AReason, AEarlier);
    EventLog::RegisterEvent(told);
    if (ATold)
        *ATold = told;
    return false;
}

// Why Qt's write of a settings file failed before it replaced the file, as
// the system told it at the step that failed (its lock file, its
// temporary): Qt keeps that to itself, and the error number it leaves is
// the last refusal it met. Only a reason a write fails for: any other is
// one of Qt's own tries on the way (a name taken, a call the folder does
// not give), and nothing is said then. (A file Qt replaced with one the
// disk cut tells no reason: Qt goes on past the failed write.)
QString QtWriteFailure(int AError)
{
    switch (AError) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EACCES:
    case EPERM:
    case EROFS:
    case EIO:
        return ErrnoText(AError);
    default:
        return {};
    }
}

// AText, with the system's reason AWhy after it where there is one.
QString WithReason(const QString& AText, const QString& AWhy)
{
    return AWhy.isEmpty() ? AText : AText + QStringLiteral(": ") + AWhy;
}

// The file as read back after a sync.
struct TReadBack {
    TSettingsMap Settings;
    QByteArray Bytes;
    QString Unread;  // why it could not be read; empty when read
    bool Gone = false;  // no file had the name
    struct stat Identity {};  // the file read (device and inode)
};

// The settings file after Qt's sync, as SyncSettingsChecked finds it.
struct TAfterSync {
    bool HadFile = false;  // a file was there before Qt's sync
    bool HasFile = false;  // one is there right after it
    bool Untouched = false;  // the file is as it was before Qt's sync: Qt wrote nothing
    struct stat After {};  // the file right after Qt's sync
    TReadBack Read;
    QString QtFailure;  // the system's reason Qt met, where it may have failed (QtWriteFailure)
};

// Whether ARead holds a key, or a value, that AWritten does not: the mark
// of another write (a write the disk cut only loses its end).
bool HoldsOthersKeys(const TSettingsMap& ARead, const TSettingsMap& AWritten)
{
    for (auto it = ARead.cbegin(); it != ARead.cend(); ++it) {
        const auto written = AWritten.constFind(it.key());
        if (written == AWritten.cend() || !SameSettingValue(written.value(), it.value()))
            return true;
    }
    return false;
}

// The sync of SyncSettingsChecked where the folder's turn could not be had
// (another program keeps the folder locked, a holder keeps its turn past
// the wait, or the turn file cannot be made or taken back): nothing proves
// the file found after Qt's sync this sync's
// (another instance's sync may have renamed its own over it since), nor
// the earlier one the latest (other instances' changes may have come
// since), so the file is never renamed, removed or written here: what
// stands there is left. Kept where the file read back holds AChange (each
// key it set, with its value; none it removed), whatever else another
// instance changed meanwhile; never where Qt wrote nothing while the
// object's values for its file (AWritten) differ from the file's (a change
// to a value the object's stale view had already is no part of AChange,
// yet it is in no file), nor where the file read back is empty while the
// object holds keys, or ends inside a line (a write the disk cut), nor
// where the file is gone. The reason names another write only where
// something shows one: the file read back is not the one found right after
// Qt's sync, or holds a key or a value that Qt did not write.
bool SyncedWithoutTurn(const QString& AFile, const TSettingsChange& AChange, const TSettingsMap& AWritten,
                       const TAfterSync& AFound, QString* AReason, TEarlierSettingsFile* AEarlier)
{
    const TReadBack& read = AFound.Read;
    QString reason;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::LeftAsItIs;
    if (!AFound.HadFile && !AFound.HasFile) {
        // None before, none after: kept only where there was nothing to write.
        if (AWritten.isEmpty() && HoldsChange({}, AChange))
            return true;
        reason = WithReason(QStringLiteral("the settings file %1 cannot be written").arg(AFile), AFound.QtFailure);
        earlier = TEarlierSettingsFile::NoneWasThere;
    } else if (!AFound.HasFile || read.Gone) {
        reason = QStringLiteral("the settings file %1 was removed meanwhile").arg(AFile);
        earlier = TEarlierSettingsFile::NoneWasThere;
    } else if (!read.Unread.isEmpty()) {
        reason = QStringLiteral("the settings file %1 cannot be read back: %2").arg(AFile, read.Unread);
        if (AFound.Untouched)
            earlier = TEarlierSettingsFile::KeptAsItWas;
    } else if (AFound.Untouched && !SameSettings(AWritten, read.Settings)) {
        reason = WithReason(QStringLiteral("the settings file %1 cannot be written").arg(AFile), AFound.QtFailure);
        earlier = TEarlierSettingsFile::KeptAsItWas;
    } else if (!AFound.Untouched && ((read.Bytes.isEmpty() && !AWritten.isEmpty()) ||
                                     (!read.Bytes.isEmpty() && !read.Bytes.endsWith('\n')))) {
        reason = QStringLiteral("the settings file %1 was not written whole").arg(AFile);
    } else if (HoldsChange(read.Settings, AChange)) {
        return true;
    } else if (!AFound.Untouched &&
               (!SameFile(AFound.After, read.Identity) || HoldsOthersKeys(read.Settings, AWritten))) {
        reason = QStringLiteral("another write replaced the settings file %1 meanwhile, without this change")
                     .arg(AFile);
        earlier = TEarlierSettingsFile::ReplacedMeanwhile;
    } else {
        reason = QStringLiteral("the settings file %1 read back does not hold this change").arg(AFile);
        if (AFound.Untouched)
            earlier = TEarlierSettingsFile::KeptAsItWas;
    }
    if (AReason)
        *AReason = reason;
    if (AEarlier)
        *AEarlier = earlier;
    return false;
}

// ASettings' change synced to its file, checked in the folder's turn
// (ATurn) where it could be had, and as far as can be without it where it
// could not. AChange: the change the sync is to keep, where it is known
// (without the turn only that is looked for in the file read back); else
// all the object has for its file. ANames: the file's (ASettings may reach
// it through a name of its own).
bool SyncSettingsChecked(QSettings& ASettings, const TSettingsNames& ANames, const TFolderTurn& ATurn,
                         const TSettingsChange* AChange, QString* AReason, TEarlierSettingsFile* AEarlier)
{
    const QString& file = ANames.File;
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray name = QFile::encodeName(file);
    const auto step = [&ANames](const char* AStep) { SettingsStepAt(AStep, ANames.Named); };

    TAfterSync found;
    struct stat before {};
    found.HadFile = ::stat(name.constData(), &before) == 0;
    const bool hadFile = found.HadFile;
    // Not synced then: the file as it was, the change made pending in an
    // object the caller disarms (ChangeSettingsWhole), and no update of Qt's
    // own to write it meanwhile (where the caller's object made the change).
    // A linked file's lock beside the link is kept to the end of the sync,
    // where the object that syncs locks another: never the lock its own
    // sync takes (ASettings named at the link, where the system shows no
    // /proc), which Qt would wait for without end.
    std::optional<QLockFile> namedLock;
    if (ANames.File != ANames.Named && !SameLockFile(ANames.Named, ANames.File) &&
        !SameLockFile(ANames.Named, ASettings.fileName()))
        namedLock.emplace(ANames.Named + QStringLiteral(".lock"));
    if (RefusedForQtLock(ANames, hadFile, ATurn.Facts(), AReason, AEarlier, namedLock ? &*namedLock : nullptr)) {
        if (QCoreApplication::instance())
            QCoreApplication::removePostedEvents(&ASettings, QEvent::UpdateRequest);
        return false;
    }

    // In the turn, the earlier file is kept aside until the new one is
    // proven: a second link to it, which takes no room on a full disk;
    // where the folder takes no links, its bytes. Without the turn nothing
    // is ever put back: nothing is kept.
    QByteArray aside;
    QByteArray earlierBytes;
    bool earlierRead = false;
    if (hadFile && ATurn.Held()) {
        int error = 0;
        step("link aside");
        aside = LinkUnderOwnName(file, "before-sync", &error);
        if (aside.isEmpty()) {
            QFile earlier(file);
            if (earlier.open(QIODevice::ReadOnly)) {
                earlierBytes = earlier.readAll();
                earlierRead = earlier.error() == QFileDevice::NoError && earlierBytes.size() == before.st_size;
            }
        }
    }
    step("aside");

    errno = 0;
    ASettings.sync();
    const int qtError = errno;
    step("synced");
    // Synced now: the sync Qt asked for at the change would only write
    // again, unchecked.
    if (QCoreApplication::instance())
        QCoreApplication::removePostedEvents(&ASettings, QEvent::UpdateRequest);
    // What Qt wrote (or did not manage to write) for this file.
    const TSettingsMap written = OwnFileSettings(ASettings);

    struct stat& after = found.After;
    found.HasFile = ::stat(name.constData(), &after) == 0;
    const bool hasFile = found.HasFile;
    found.Untouched = hadFile ? hasFile && Unchanged(before, after) : !hasFile;
    const bool untouched = found.Untouched;
    found.QtFailure = QtWriteFailure(qtError);
    if (hasFile)
        found.Read.Unread =
            ReadSettingsFile(file, &found.Read.Settings, &found.Read.Identity, &found.Read.Bytes, &found.Read.Gone);
    const TSettingsMap& read = found.Read.Settings;
    const QString& unread = found.Read.Unread;
    const struct stat& readBack = found.Read.Identity;

    if (!ATurn.Held()) {
        const TSettingsChange change = AChange ? *AChange : TSettingsChange{written, {}};
        const bool kept = SyncedWithoutTurn(file, change, written, found, AReason, AEarlier);
        SyncFolder(folder);
        return kept;
    }

    // In the turn no other instance's sync runs: the whole file read back
    // must be what this sync wrote, which a write the disk cut is not.
    // Whether the name still holds the file this sync left there: only
    // that file is ever put back or removed (another program may have put
    // its own there since).
    const auto stillThisSyncs = [&] {
        struct stat now {};
        return hasFile && ::stat(name.constData(), &now) == 0 && Unchanged(after, now);
    };
    QString reason;
    bool replaced = false;
    if (hasFile) {
        if (!unread.isEmpty()) {
            reason = QStringLiteral("the settings file %1 cannot be read back: %2").arg(file, unread);
        } else if (!SameSettings(written, read)) {
            replaced = !SameFile(after, readBack);
            reason = replaced ? QStringLiteral("the settings file %1 was replaced meanwhile").arg(file)
                     : untouched
                         ? WithReason(QStringLiteral("the settings file %1 cannot be written").arg(file),
                                      found.QtFailure)
                         : QStringLiteral("the settings file %1 was not written whole").arg(file);
        }
    } else if (!written.isEmpty()) {
        reason = WithReason(QStringLiteral("the settings file %1 cannot be written").arg(file), found.QtFailure);
    }

    TEarlierSettingsFile earlier = hadFile ? TEarlierSettingsFile::KeptAsItWas : TEarlierSettingsFile::NoneWasThere;
    if (!reason.isEmpty() && !untouched) {
        struct stat kept {};
        if (replaced || (hasFile && !stillThisSyncs())) {
            earlier = TEarlierSettingsFile::ReplacedMeanwhile;
        } else if (!hadFile) {
            // None was there: none is left.
            if (hasFile && ::unlink(name.constData()) != 0 && errno != ENOENT)
                earlier = TEarlierSettingsFile::NotPutBack;
        } else if (!aside.isEmpty()) {
            step("put back");
            if (::lstat(aside.constData(), &kept) == 0 && Unchanged(before, kept) && stillThisSyncs() &&
                ::rename(aside.constData(), name.constData()) == 0)
                aside.clear();
            else
                earlier = TEarlierSettingsFile::NotPutBack;
        } else if (earlierRead && stillThisSyncs()) {
            step("put back");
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
    if (!aside.isEmpty()) {
        step("remove aside");
        ::unlink(aside.constData());
    }
    if (reason.isEmpty())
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

// Makes ASettings' view of its file AFile the file's bytes on the disk,
// read now (in the folder's turn, and only there): the view Qt read at the
// object's making, or at an earlier sync, may be stale while the file's
// size and time look the same to Qt (another instance renamed its sync
// over it meanwhile), and Qt's save, which reads the file again only when
// they differ, would write the stale keys back over that instance's
// changes. Where the view differs, the disk's keys are set in it (the
// object holds no change of its own yet: ChangeSettingsWhole). Empty, or
// why the file cannot be read.
QString TakeFileAsItIs(QSettings& ASettings, const QString& AFile)
{
    struct stat found {};
    TSettingsMap disk;
    if (::stat(QFile::encodeName(AFile).constData(), &found) == 0) {
        if (const QString unread = ReadSettingsFile(AFile, &disk); !unread.isEmpty())
            return QStringLiteral("the settings file %1 cannot be read: %2").arg(AFile, unread);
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

// Names of settings objects of a change's own that may still hold a
// refused change: Qt keeps a change it could not write pending under the
// object's name, and writes it whenever an object of the name is made or
// synced. A name whose change could not be dropped (DropPendingUnder) is
// not used again until it has been.
QSet<QString>& RefusedChangeNames()
{
    static QSet<QString> names;
    return names;
}

QMutex& RefusedChangeNamesGuard()
{
    static QMutex guard;
    return guard;
}

bool RefusedChangeName(const QString& AName)
{
    const QMutexLocker locked(&RefusedChangeNamesGuard());
    return RefusedChangeNames().contains(AName);
}

void SetRefusedChangeName(const QString& AName, bool ARefused)
{
    const QMutexLocker locked(&RefusedChangeNamesGuard());
    if (ARefused)
        RefusedChangeNames().insert(AName);
    else
        RefusedChangeNames().remove(AName);
}

// The start of a scratch folder's name: the writer (OwnWriterName) and six
// random characters follow.
const QLatin1String ScratchPrefix("orbanel-refused-");

// Why the last try to drop a refused change failed (DropPendingUnder), as
// the system told it; empty after one that did not fail: the reason names
// are held out of use, once none is left.
class TLastDropFailure {
public:
    void Set(const QString& AWhy)
    {
        const QMutexLocker locked(&FGuard);
        FWhy = AWhy;
    }
    QString Why()
    {
        const QMutexLocker locked(&FGuard);
        return FWhy;
    }

private:
    QMutex FGuard;
    QString FWhy;
};

TLastDropFailure& LastDropFailure()
{
    static TLastDropFailure last;
    return last;
}

// Empties the folder open as AFolderFd (a scratch folder: this process's
// own, or a gone writer's of this account) of all but folders, through
// that descriptor, then removes it from the folder open as ABaseFd where
// AName there is still that very folder. Nothing is looked up by a path:
// a folder moved away or a link put in its place meanwhile leads nowhere
// else.
void RemoveScratch(int ABaseFd, const QByteArray& AName, int AFolderFd)
{
    std::vector<QByteArray> entries;
    FolderEntries(AFolderFd, entries);
    for (const QByteArray& entry : entries) {
        struct stat found {};
        if (::fstatat(AFolderFd, entry.constData(), &found, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(found.st_mode))
            ::unlinkat(AFolderFd, entry.constData(), 0);
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(AFolderFd, &opened) == 0 && ::fstatat(ABaseFd, AName.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(named.st_mode) && SameFile(opened, named))
        ::unlinkat(ABaseFd, AName.constData(), AT_REMOVEDIR);
}

// The folder AName in the folder open as ABaseFd, opened without following
// a link, where it is a folder of this account's alone; -1 else.
int OpenOwnFolder(int ABaseFd, const QByteArray& AName)
{
    const int fd = ::openat(ABaseFd, AName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_uid != ::geteuid() || (opened.st_mode & 077) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the scratch folders among AEntries, the names in the folder open
// as ABaseFd, that this account's writers proven gone left (a refusal cut
// short).
void RemoveGoneWritersScratch(int ABaseFd, const std::vector<QByteArray>& AEntries)
{
    static const QRegularExpression named(
        QStringLiteral("^%1([A-Za-z0-9]+-[0-9]+-[0-9]+)-[A-Za-z0-9]{6}$").arg(QString(ScratchPrefix)));
    for (const QByteArray& entry : AEntries) {
        if (!entry.startsWith(QByteArrayView(ScratchPrefix.data(), ScratchPrefix.size())))
            continue;
        const QRegularExpressionMatch match = named.match(QFile::decodeName(entry));
        if (!match.hasMatch())
            continue;
        const int folder = OpenOwnFolder(ABaseFd, entry);
        if (folder < 0)
            continue;
        struct stat opened {};
        if (::fstat(folder, &opened) == 0 && WriterGone(match.captured(1), opened.st_uid))
            RemoveScratch(ABaseFd, entry, folder);
        ::close(folder);
    }
}

// Whether the folder open as AFd may hold a scratch folder (ARuntime: the
// folder the environment names for this account's runtime files, which is
// used only where it is this account's and open to no other, as Qt's own
// runtime location is; else a folder of this account's or the system's
// where no other account may remove or rename what another made: sticky,
// or open to its owner's writes alone).
bool ScratchBaseFit(int AFd, bool ARuntime)
{
    struct stat found {};
    if (::fstat(AFd, &found) != 0 || !S_ISDIR(found.st_mode))
        return false;
    if (ARuntime)
        return found.st_uid == ::geteuid() && (found.st_mode & 077) == 0;
    return (found.st_uid == ::geteuid() || found.st_uid == 0) &&
           ((found.st_mode & S_ISVTX) != 0 || (found.st_mode & 022) == 0);
}

// A folder of this process's own where a refused change may be written and
// harm nothing: made new, for this account alone, in the first of the
// folders kept in memory or for temporary files that takes one, else
// beside the settings file (AFileFolderFd, the change's own folder: it
// serves once its disk has room again), and removed with the object,
// through descriptors only.
class TScratchFolder {
public:
    explicit TScratchFolder(int AFileFolderFd)
    {
        QList<std::pair<QByteArray, bool>> bases;
        if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); QDir::isAbsolutePath(runtime))
            bases.append({QFile::encodeName(runtime), true});
        bases.append({QByteArrayLiteral("/dev/shm"), false});
        bases.append({QFile::encodeName(QDir::tempPath()), false});
        for (const auto& [base, runtime] : bases) {
            FBaseFd = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (FBaseFd >= 0 && ScratchBaseFit(FBaseFd, runtime) && MakeIn())
                return;
            FError = FBaseFd >= 0 ? FError : errno;
            Close();
        }
        if (AFileFolderFd >= 0) {
            FBaseFd = ::openat(AFileFolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (FBaseFd >= 0 && MakeIn())
                return;
            FError = FBaseFd >= 0 ? FError : errno;
            Close();
        }
    }
    ~TScratchFolder()
    {
        if (FFd >= 0) {
            if (SettingsStepHook())
                SettingsStepAt("remove scratch", Path());
            RemoveScratch(FBaseFd, FName, FFd);
        }
        Close();
    }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    // The folder open; -1 where none could be made.
    int Fd() const { return FFd; }
    // Why none could be made, as the system told it.
    int Error() const { return FError; }

private:
    // Makes the folder in the base open as FBaseFd.
    bool MakeIn()
    {
        if (std::vector<QByteArray> entries; FolderEntries(FBaseFd, entries))
            RemoveGoneWritersScratch(FBaseFd, entries);
        static const QByteArray letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        const QByteArray start = QByteArray(ScratchPrefix.data(), ScratchPrefix.size()) +
                                 QFile::encodeName(OwnWriterName()) + '-';
        for (int tries = 0; tries < 100; ++tries) {
            QByteArray name = start;
            for (int i = 0; i < 6; ++i)
                name += letters.at(QRandomGenerator::global()->bounded(letters.size()));
            if (::mkdirat(FBaseFd, name.constData(), 0700) != 0) {
                FError = errno;
                if (errno == EEXIST)
                    continue;
                return false;
            }
            FFd = OpenOwnFolder(FBaseFd, name);
            if (FFd < 0) {
                // Not this process's own any more: left as it is.
                FError = EEXIST;
                return false;
            }
            FName = name;
            return true;
        }
        return false;
    }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        if (FBaseFd >= 0)
            ::close(FBaseFd);
        FFd = FBaseFd = -1;
    }
    // The folder's name as /proc shows its base's, for the step hook.
    QString Path() const
    {
        const QString base = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(FBaseFd));
        return base + QLatin1Char('/') + QFile::decodeName(FName);
    }

    int FBaseFd = -1;
    int FFd = -1;
    QByteArray FName;
    int FError = 0;
};

// Drops what Qt keeps pending under the name AName of a settings object of
// a change's own ("/proc/self/fd/<AFd>/<file>"), AFd this process's own:
// the name is led, for the moment, into a scratch folder where the change
// is written and harms nothing (Qt lets a change go once written), then
// nowhere, where Qt reads the name's entry again as empty, and Qt keeps no
// empty entry. AFolderFd: the settings file's folder, the last place for
// the scratch folder. Whether an object of the name, made then, holds
// nothing: it may serve again. Why a drop failed is kept
// (LastDropFailure). AFd leads nowhere after.
bool DropPendingUnder(int AFd, const QString& AName, int AFolderFd)
{
    QString why;
    {
        const TScratchFolder scratch(AFolderFd);
        if (scratch.Fd() < 0)
            why = QtWriteFailure(scratch.Error());
        // An object's making syncs its file: a change pending is written there.
        if (scratch.Fd() >= 0 && ::dup3(scratch.Fd(), AFd, O_CLOEXEC) == AFd) {
            errno = 0;
            const QSettings drained(AName, QSettings::IniFormat);
            why = QtWriteFailure(errno);
        }
        if (!LeadNowhere(AFd))
            return false;
    }
    const QSettings looked(AName, QSettings::IniFormat);
    const bool dropped = looked.status() == QSettings::NoError && looked.allKeys().isEmpty();
    LastDropFailure().Set(dropped ? QString() : why);
    return dropped;
}

// A settings object of a change's own, for the file AFile (a link in its
// place followed). Qt keeps one entry of a file's settings for all the
// objects of one name in a process, the changes made and not yet written
// with it: a change whose sync failed stays pending there, and Qt writes
// it, unchecked, whenever an object of that name is made, synced or ended,
// or at its own posted update. Here the change is made through a name of
// its own, the file's folder opened here and named through /proc
// ("/proc/self/fd/<n>/<file>"): Qt's entry under that name is the change's
// alone. The name is the file's own, not a link's: Qt reads a link's
// relative target as text against the name it is given, which through
// /proc leads elsewhere. Qt's lock and temporary lie beside the file, as
// Qt alone makes its temporary (Qt alone locks beside a link's name: the
// sync keeps that lock itself, RefusedForQtLock). A change refused dies
// with the object: the folder's descriptor is made to lead nowhere before
// the object's end syncs, so that the sync writes nothing, and what Qt
// still keeps under the name is dropped (DropPendingUnder); a name whose
// change could not be dropped is not used again until it has been.
//
// Where /proc does not show this process's descriptors, none is made and
// Why() is empty (the caller's object makes the change, as with Qt alone);
// where it does and none can be had, Why() tells why (the change is
// refused: never made where Qt would write it later).
class TChangeSettings {
public:
    // AMakeFolder: the file's folder is made where missing (the first
    // start), as Qt's sync makes it. AStillALink: a link is still in the
    // file's place (a chain that leads round, or too long to follow), which
    // Qt would read as text against the name: none is made then.
    TChangeSettings(const QString& AFile, bool AMakeFolder, bool AStillALink)
    {
        if (AStillALink) {
            FWhy = ErrnoText(ELOOP);
            return;
        }
        const QFileInfo file(AFile);
        const QByteArray folder = QFile::encodeName(file.absolutePath());
        int fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT && AMakeFolder && QDir().mkpath(file.absolutePath()))
            fd = ::open(folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            FWhy = ErrnoText(errno);
            return;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || NameThroughProc(fd, opened).isEmpty()) {
            ::close(fd);
            return;
        }
        const auto nameOf = [&file](int AFd) {
            return QStringLiteral("/proc/self/fd/%1/%2").arg(AFd).arg(file.fileName());
        };
        // A name that may still hold a refused change: its change is dropped
        // first (tried once a change: where it cannot be, others cannot
        // either), else a higher number's name is taken.
        bool tried = false;
        while (RefusedChangeName(nameOf(fd))) {
            if (!tried) {
                tried = true;
                const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
                const bool dropped = kept >= 0 && DropPendingUnder(fd, nameOf(fd), kept);
                if (kept >= 0) {
                    ::dup3(kept, fd, O_CLOEXEC);
                    ::close(kept);
                }
                if (dropped) {
                    SetRefusedChangeName(nameOf(fd), false);
                    break;
                }
            }
            const int next = ::fcntl(fd, F_DUPFD_CLOEXEC, fd + 1);
            const int error = errno;
            ::close(fd);
            fd = next;
            if (fd < 0) {
                // No number left below the limit of open files: held out of
                // use for changes that could not be dropped, whose reason
                // tells why.
                const QString dropFailure = LastDropFailure().Why();
                FWhy = (error == EINVAL || error == EMFILE) && !dropFailure.isEmpty()
                           ? dropFailure
                           : ErrnoText(error == EINVAL ? EMFILE : error);
                return;
            }
        }
        FFd = fd;
        FFile = AFile;
        FName = nameOf(fd);
        FSettings = std::make_unique<QSettings>(FName, QSettings::IniFormat);
    }
    ~TChangeSettings()
    {
        if (!FKept)
            Refused();
        FSettings.reset();
        if (FFd >= 0)
            ::close(FFd);
    }
    TChangeSettings(const TChangeSettings&) = delete;
    TChangeSettings& operator=(const TChangeSettings&) = delete;

    bool Made() const { return FSettings != nullptr; }
    // Why none could be had where /proc shows descriptors; empty else.
    const QString& Why() const { return FWhy; }
    QSettings& Settings() { return *FSettings; }
    // The change was synced and kept: nothing of it is pending.
    void Kept() { FKept = true; }

private:
    void Refused()
    {
        if (!FSettings)
            return;
        SettingsStepAt("refused", FFile);
        SetRefusedChangeName(FName, true);
        // The file's folder, kept for the scratch folder's last place.
        const int folder = ::fcntl(FFd, F_DUPFD_CLOEXEC, 0);
        // The folder's descriptor led nowhere: Qt's sync finds neither the
        // file nor a folder to make it in, and writes nothing.
        if (LeadNowhere(FFd)) {
            FSettings->sync();
            FSettings.reset();
            if (DropPendingUnder(FFd, FName, folder))
                SetRefusedChangeName(FName, false);
        } else {
            // Never ended, so never synced: its end would write the change.
            if (QCoreApplication::instance())
                QCoreApplication::removePostedEvents(FSettings.get(), QEvent::UpdateRequest);
            (void)FSettings.release();
        }
        if (folder >= 0)
            ::close(folder);
    }

    int FFd = -1;
    QString FFile;
    QString FName;
    QString FWhy;
    std::unique_ptr<QSettings> FSettings;
    bool FKept = false;
};

// Makes the settings object ASettings see a change (AChange) kept to its
// file AFile through an object of the change's own. ASettings holds no
// change of its own (ChangeSettingsWhole): its sync only reads the file
// again, and only where its size or time (to the millisecond) differ from
// those Qt read last. A file written within the same millisecond at the
// same size looks unchanged to Qt: its time is then moved on by a
// millisecond, and the file read again.
void SeeTheChange(QSettings& ASettings, const QString& AFile, const TSettingsChange& AChange)
{
    if (AChange.Set.isEmpty() && AChange.Removed.isEmpty())
        return;
    ASettings.sync();
    if (HoldsChange(OwnFileSettings(ASettings), AChange))
        return;
    const QByteArray name = QFile::encodeName(AFile);
    struct stat now {};
    if (::stat(name.constData(), &now) != 0)
        return;
    const qint64 ms = qint64(now.st_mtim.tv_sec) * 1000 + now.st_mtim.tv_nsec / 1000000 + 1;
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000}};
    if (::utimensat(AT_FDCWD, name.constData(), times, 0) == 0)
        ASettings.sync();
}

}  // namespace

bool ChangeSettingsWhole(QSettings& ASettings, const std::function<void(QSettings&)>& AChange, QString* AReason,
                         TEarlierSettingsFile* AEarlier)
{
    bool stillALink = false;
    const TSettingsNames names{ASettings.fileName(), FollowLinks(ASettings.fileName(), &stillALink)};
    // The folder's turn first: the program's own instances then wait for
    // each other's syncs there, and only another program keeps Qt's lock.
    const TFolderTurn turn(names.File);
    // Checked before the change is made: refused after it, the change
    // would stay pending in an object to disarm.
    const bool hadFile = QFileInfo::exists(names.File);
    if (RefusedForQtLock(names, hadFile, turn.Facts(), AReason, AEarlier))
        return false;
    TChangeSettings own(names.File, names.File == names.Named, stillALink);
    if (!own.Made() && !own.Why().isEmpty()) {
        if (AReason)
            *AReason = QStringLiteral("the settings file %1 cannot be written: %2").arg(names.File, own.Why());
        if (AEarlier)
            *AEarlier = hadFile ? TEarlierSettingsFile::KeptAsItWas : TEarlierSettingsFile::NoneWasThere;
        return false;
    }
    // Without /proc the caller's object makes the change, as Qt alone would.
    QSettings& changed = own.Made() ? own.Settings() : ASettings;
    // Only in the turn: without it another instance may sync between this
    // read and this sync, and the keys taken here would be written back
    // over its change. Qt's own save reads the file again then and merges.
    if (turn.Held()) {
        if (const QString unread = TakeFileAsItIs(changed, names.File); !unread.isEmpty()) {
            if (AReason)
                *AReason = unread;
            if (AEarlier)
                *AEarlier = hadFile ? TEarlierSettingsFile::KeptAsItWas : TEarlierSettingsFile::NoneWasThere;
            return false;
        }
    }
    // What the object had for the file before the change, and since:
    // without the turn the sync looks for this change alone in the file it
    // reads back.
    const TSettingsMap seen = OwnFileSettings(changed);
    AChange(changed);
    SettingsStepAt("changed", names.Named);
    const TSettingsChange change = ChangeBetween(seen, OwnFileSettings(changed));
    if (!SyncSettingsChecked(changed, names, turn, turn.Held() ? nullptr : &change, AReason, AEarlier))
        return false;
    own.Kept();
    if (own.Made())
        SeeTheChange(ASettings, names.File, change);
    return true;
}

bool ChangeSettingsLogged(QSettings& ASettings, const std::function<void(QSettings&)>& AChange, QString* ATold)
{
    QString reason;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::KeptAsItWas;
    return ChangeSettingsWhole(ASettings, AChange, &reason, &earlier) || LoggedNotKept(reason, earlier, ATold);
}

QString EarlierSettingsFileText(TEarlierSettingsFile AEarlier)
{
    switch (AEarlier) {
    case TEarlierSettingsFile::KeptAsItWas:
        return QStringLiteral("The earlier settings file is kept as it was.");
    case TEarlierSettingsFile::NotPutBack:
        return QStringLiteral("The earlier settings could not be put back.");
    case TEarlierSettingsFile::ReplacedMeanwhile:
        return QStringLiteral("The settings file may hold another write's settings since; it is left as it is.");
    case TEarlierSettingsFile::LeftAsItIs:
        return QStringLiteral("The settings file is left as it is.");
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

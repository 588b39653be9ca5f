#include "foundation/settings_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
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
// tick of the clock give. A line Qt cannot make out (a section without its
// "]") costs that line alone: the rest is taken as Qt takes it, and a save
// writes the file whole again. The system's reason when the file cannot be
// read at all (its permissions, an input/output error); empty when read.
// AIdentity, when given, gets the file read (device and inode); ABytes its
// bytes. AGone, when given, is set where no file has the name.
QString ReadSettingsFile(const QString& AFile, TSettingsMap* ASettings, struct stat* AIdentity = nullptr,
                         QByteArray* ABytes = nullptr, bool* AGone = nullptr)
{
    const auto removeOwn = [&AFile](const QByteArray& AOwn) {
        SettingsStepAt("remove read-back", AFile);
        ::unlink(AOwn.constData());
    };
    int error = 0;
    SettingsStepAt("link read-back", AFile);
    QByteArray own = LinkUnderOwnName(AFile, "read-back", &error);
    QFile file(own.isEmpty() ? AFile : QFile::decodeName(own));
    // Read once as the system gives it: Qt's reading of a file it cannot
    // read says only that it could not.
    if (!file.open(QIODevice::ReadOnly)) {
        if (AGone) {
            struct stat named {};
            *AGone = ::lstat(QFile::encodeName(AFile).constData(), &named) != 0 && errno == ENOENT;
        }
        if (!own.isEmpty())
            removeOwn(own);
        return file.errorString();
    }
    if (AIdentity && ::fstat(file.handle(), AIdentity) != 0)
        *AIdentity = {};
    const QByteArray bytes = file.readAll();
    const bool read = file.error() == QFileDevice::NoError;
    const QString unread = file.errorString();
    file.close();
    if (!read) {
        if (!own.isEmpty())
            removeOwn(own);
        return unread;
    }
    if (ABytes)
        *ABytes = bytes;
    if (own.isEmpty()) {
        // A folder that takes no links: the bytes read, written beside the
        // file under a name of the sync's own, on the file's own disk (a
        // full temporary folder elsewhere is no reason to undo the sync).
        SettingsStepAt("write read-back", AFile);
        own = WriteUnderOwnName(AFile, "read-back", bytes, &error);
        if (own.isEmpty())
            return ErrnoText(error);
    }
    QString reason;
    {
        const QSettings settings(QFile::decodeName(own), QSettings::IniFormat);
        if (settings.status() == QSettings::AccessError) {
            reason = QStringLiteral("it cannot be opened");
        } else {
            for (const QString& key : settings.allKeys())
                ASettings->insert(key, settings.value(key));
        }
    }
    removeOwn(own);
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
// locked, and only while the name still leads to it. In the folder's turn
// on a file system that gives no lock, where nothing can be locked, its
// naming nobody for a moment decides alone, as watched from here
// (AWatched, given only in the turn: its time is the file server's, whose
// clock may differ): no instance of the program makes one meanwhile.
// Whether it was.
bool RemoveOwnerlessQtLock(const QString& ALockFile, TWatchedFiles* AWatched)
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
            QLockFile removal(ALockFile + QStringLiteral(".rmlock"));
            if (removal.tryLock(0)) {
                const bool nobodys =
                    ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? aged : watched && NoLocksGiven(errno);
                if (nobodys && NamesNoOwner(fd) && StillNamed(fd, name))
                    removed = ::unlink(name.constData()) == 0;
            }
        }
    }
    ::close(fd);
    return removed;
}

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
    if (!number || AOwner->Pid <= 0 || AOwner->Pid > std::numeric_limits<pid_t>::max())
        return false;
    AOwner->Program = QString::fromUtf8(lines.value(1));
    AOwner->Host = QString::fromUtf8(lines.value(2));
    AOwner->HostId = lines.value(3);
    AOwner->BootId = lines.value(4);
    return true;
}

// Whether AOwner is a process of this computer that no longer runs, as Qt
// judges its own lock files: its number free (or a process ended and not
// yet reaped), another boot's, or taken since by another program. Another
// computer's owner is never.
bool QtLockOwnerGone(const TQtLockOwner& AOwner)
{
    bool here = AOwner.Host.isEmpty() || AOwner.Host == QSysInfo::machineHostName();
    const QByteArray hostId = QSysInfo::machineUniqueId();
    if (!AOwner.HostId.isEmpty() && !hostId.isEmpty())
        here = AOwner.HostId == hostId;
    if (!here)
        return false;
    if (!AOwner.BootId.isEmpty() && AOwner.BootId != QSysInfo::bootUniqueId())
        return true;
    const auto pid = static_cast<pid_t>(AOwner.Pid);
    if (ProcessEnded(pid))
        return true;
    // The program file of the process of that number now (unreadable for
    // another account's: nothing proven then); a program file replaced
    // since it started is still its own.
    QString running = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (running.endsWith(QLatin1String(" (deleted)")))
        running.chop(10);
    const QString named = QFileInfo(AOwner.Program).fileName();
    return !running.isEmpty() && !named.isEmpty() && QFileInfo(running).fileName() != named;
}

// Removes Qt's lock file ALockFile when its owner is a process of this
// computer that no longer runs (a sync killed while the lock stood). Qt
// removes such a lock itself only where it can lock it (flock), and
// elsewhere waits for it without end. Called in the folder's turn only, so
// that no instance of the program makes or removes one meanwhile. Removed
// as Qt removes it: where the file system gives locks, only once it can be
// locked (a live owner keeps it locked: one in another process name space
// of this computer, say, whose number means another process here); under
// "<lock>.rmlock", and only while the name still leads to the file read,
// its bytes unchanged. A removal's own lock that a gone owner left is
// removed so first. Whether it was.
bool RemoveGoneOwnersQtLock(const QString& ALockFile, bool ARemoval = false)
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
    if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && ReadQtLockOwner(bytes, &owner) &&
        QtLockOwnerGone(owner) && (::flock(fd, LOCK_EX | LOCK_NB) == 0 || NoLocksGiven(errno))) {
        if (ARemoval) {
            removed = StillNamed(fd, name) && ReadHead(fd) == bytes && ::unlink(name.constData()) == 0;
        } else {
            const QString removalLock = ALockFile + QStringLiteral(".rmlock");
            QLockFile removal(removalLock);
            bool held = removal.tryLock(0);
            if (!held && removal.error() == QLockFile::LockFailedError && RemoveGoneOwnersQtLock(removalLock, true))
                held = removal.tryLock(0);
            if (held && StillNamed(fd, name) && ReadHead(fd) == bytes)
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
// itself otherwise). In the folder's turn (AInTurn) a lock whose owner is
// gone is removed. ASettingsFile: for the step hook.
bool QtLockKept(const QString& ALockFile, bool AInTurn, const QString& ASettingsFile)
{
    QLockFile lock(ALockFile);
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    auto pause = std::chrono::milliseconds(1);
    // Lock files that name nobody, watched so (in the turn).
    TWatchedFiles ownerless;
    for (int removed = 0;;) {
        SettingsStepAt("look at qt lock", ASettingsFile);
        if (lock.tryLock(0)) {
            SettingsStepAt("remove qt lock", ASettingsFile);
            lock.unlock();
            return false;
        }
        // A folder that cannot hold the lock is Qt's own sync's to meet.
        if (lock.error() != QLockFile::LockFailedError)
            return false;
        const auto now = std::chrono::steady_clock::now();
        // Each removal takes a lock file a moment old: a few at most.
        if (removed < 3 && (RemoveOwnerlessQtLock(ALockFile, AInTurn ? &ownerless : nullptr) ||
                            (AInTurn && RemoveGoneOwnersQtLock(ALockFile)))) {
            ++removed;
            continue;
        }
        if (now >= deadline)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

// Syncs of the program's instances on one folder take turns, so that one
// reads back its own write, not another's (a lock on the folder itself:
// nothing is made beside the file). The instance whose turn it is marks it
// as the program's: a read lock of the folder's open file (an open-file-
// description record lock, gone with it) on the byte at its process
// number. The others wait for such a turn as long as its holder runs, up
// to InstancesWait; a lock of another program's, or of an instance
// stopped in the middle, only for the short while any lock is waited for.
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
            mark.l_start = ::getpid();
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
            asked.l_start <= 0 || asked.l_start > std::numeric_limits<pid_t>::max())
            return false;
        return ProcessRuns(static_cast<pid_t>(asked.l_start));
    }

    int FFd;
    bool FHeld = false;
    std::unique_ptr<TTurnFile> FTurnFile;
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
        if (::lstat(name.constData(), &found) == 0 && S_ISREG(found.st_mode)) {
            SettingsStepAt("remove leftover", AFile);
            ::unlink(name.constData());
        }
    }
}

// Whether Qt's own lock of ASettings' file is kept by another program past
// a short wait: the reason then, and the earlier file (AHadFile) as it was.
// AInTurn: the folder's turn is held (a lock whose owner is gone goes).
bool RefusedForQtLock(const QSettings& ASettings, bool AHadFile, bool AInTurn, QString* AReason,
                      TEarlierSettingsFile* AEarlier)
{
    const QString qtLock = ASettings.fileName() + QStringLiteral(".lock");
    if (!QtLockKept(qtLock, AInTurn, ASettings.fileName()))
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

void SettingsStep(const char* AStep, const QSettings& ASettings)
{
    SettingsStepAt(AStep, ASettings.fileName());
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
// (another program keeps the folder locked, or a holder keeps its turn past
// the wait): nothing proves the file found after Qt's sync this sync's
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
        reason = QStringLiteral("the settings file %1 cannot be written").arg(AFile);
        earlier = TEarlierSettingsFile::NoneWasThere;
    } else if (!AFound.HasFile || read.Gone) {
        reason = QStringLiteral("the settings file %1 was removed meanwhile").arg(AFile);
        earlier = TEarlierSettingsFile::NoneWasThere;
    } else if (!read.Unread.isEmpty()) {
        reason = QStringLiteral("the settings file %1 cannot be read back: %2").arg(AFile, read.Unread);
        if (AFound.Untouched)
            earlier = TEarlierSettingsFile::KeptAsItWas;
    } else if (AFound.Untouched && !SameSettings(AWritten, read.Settings)) {
        reason = QStringLiteral("the settings file %1 cannot be written").arg(AFile);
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

// SyncSettingsWhole, checked in the folder's turn (ATurn) where it could be
// had, and as far as can be without it where it could not. AChange: the
// change the sync is to keep, where it is known (without the turn only
// that is looked for in the file read back); else all the object has for
// its file.
bool SyncSettingsChecked(QSettings& ASettings, const TFolderTurn& ATurn, const TSettingsChange* AChange,
                         QString* AReason, TEarlierSettingsFile* AEarlier)
{
    const QString file = FollowLinks(ASettings.fileName());
    const QString folder = QFileInfo(file).absolutePath();
    const QByteArray name = QFile::encodeName(file);

    TAfterSync found;
    struct stat before {};
    found.HadFile = ::stat(name.constData(), &before) == 0;
    const bool hadFile = found.HadFile;
    if (RefusedForQtLock(ASettings, hadFile, ATurn.Held(), AReason, AEarlier)) {
        // Not synced: the file as it was, the changes pending (a later
        // sync writes them; Qt's own write of them at the object's end
        // still waits for its lock there: ChangeSettingsWhole).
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
        SettingsStep("link aside", ASettings);
        aside = LinkUnderOwnName(file, "before-sync", &error);
        if (aside.isEmpty()) {
            QFile earlier(file);
            if (earlier.open(QIODevice::ReadOnly)) {
                earlierBytes = earlier.readAll();
                earlierRead = earlier.error() == QFileDevice::NoError && earlierBytes.size() == before.st_size;
            }
        }
    }
    SettingsStep("aside", ASettings);

    ASettings.sync();
    SettingsStep("synced", ASettings);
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
                     : untouched ? QStringLiteral("the settings file %1 cannot be written").arg(file)
                                 : QStringLiteral("the settings file %1 was not written whole").arg(file);
        }
    } else if (!written.isEmpty()) {
        reason = QStringLiteral("the settings file %1 cannot be written").arg(file);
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
            SettingsStep("put back", ASettings);
            if (::lstat(aside.constData(), &kept) == 0 && Unchanged(before, kept) && stillThisSyncs() &&
                ::rename(aside.constData(), name.constData()) == 0)
                aside.clear();
            else
                earlier = TEarlierSettingsFile::NotPutBack;
        } else if (earlierRead && stillThisSyncs()) {
            SettingsStep("put back", ASettings);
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
        SettingsStep("remove aside", ASettings);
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

// Makes ASettings' view of its own file the file's bytes on the disk, read
// now (in the folder's turn, and only there): the view Qt read at the
// object's making, or at an earlier sync, may be stale while the file's
// size and time look the same to Qt (another instance renamed its sync
// over it meanwhile), and Qt's save, which reads the file again only when
// they differ, would write the stale keys back over that instance's
// changes. Where the view differs,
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
    const TFolderTurn turn(FollowLinks(ASettings.fileName()));
    // Checked before the change is made: refused after it, the change
    // would stay pending in the object.
    const bool hadFile = QFileInfo::exists(FollowLinks(ASettings.fileName()));
    if (RefusedForQtLock(ASettings, hadFile, turn.Held(), AReason, AEarlier))
        return false;
    // Only in the turn: without it another instance may sync between this
    // read and this sync, and the keys taken here would be written back
    // over its change. Qt's own save reads the file again then and merges.
    if (turn.Held()) {
        if (const QString unread = TakeFileAsItIs(ASettings); !unread.isEmpty()) {
            if (AReason)
                *AReason = unread;
            if (AEarlier)
                *AEarlier = hadFile ? TEarlierSettingsFile::KeptAsItWas : TEarlierSettingsFile::NoneWasThere;
            return false;
        }
    }
    // Without the turn the sync looks for this change alone in the file it
    // reads back: what the object had for it before, and since.
    std::optional<TSettingsMap> seen;
    if (!turn.Held())
        seen = OwnFileSettings(ASettings);
    AChange(ASettings);
    SettingsStep("changed", ASettings);
    if (!seen)
        return SyncSettingsChecked(ASettings, turn, nullptr, AReason, AEarlier);
    const TSettingsChange change = ChangeBetween(*seen, OwnFileSettings(ASettings));
    return SyncSettingsChecked(ASettings, turn, &change, AReason, AEarlier);
}

bool ChangeSettingsLogged(QSettings& ASettings, const std::function<void(QSettings&)>& AChange, QString* ATold)
{
    QString reason;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::KeptAsItWas;
    return ChangeSettingsWhole(ASettings, AChange, &reason, &earlier) || LoggedNotKept(reason, earlier, ATold);
}

bool SyncSettingsWhole(QSettings& ASettings, QString* AReason, TEarlierSettingsFile* AEarlier)
{
    const TFolderTurn turn(FollowLinks(ASettings.fileName()));
    return SyncSettingsChecked(ASettings, turn, nullptr, AReason, AEarlier);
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

bool SyncSettingsLogged(QSettings& ASettings, QString* ATold)
{
    QString reason;
    TEarlierSettingsFile earlier = TEarlierSettingsFile::KeptAsItWas;
    return SyncSettingsWhole(ASettings, &reason, &earlier) || LoggedNotKept(reason, earlier, ATold);
}

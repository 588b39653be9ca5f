#include "conversion/run_record.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <thread>
#include <unistd.h>

#include "foundation/globals_registry.h"
#include "foundation/part_file_write.h"
#include "foundation/process_identity.h"
#include "foundation/recorder_files_setup.h"

namespace {

const GlobalsRegistrar lockHookReset("conversion", [] { RunLockAbsentHook() = nullptr; });

const QLatin1String RecordMark("orbanel result run");
const QByteArray LockMark("orbanel result run lock\n");
// A claim's text begins so (RunClaimText: compact, its keys in order).
const QByteArray ClaimOpening("{\"claim\":\"orbanel result run claim\",");
// How long a claim that names nobody is given to name its maker: it does
// so the moment it is made, with one small write.
constexpr std::chrono::milliseconds ClaimNamingWait{2000};
// The clocks of file system and program may differ by a little.
constexpr qint64 ClockSlack = 2000;
// The most a record may weigh; a larger file of its name is not one.
constexpr qint64 MaxRecordSize = qint64{16} << 20;

// A process the system hides from this account (another account's, where
// /proc shows each its own) lives: only the system's word ends it, or, for
// a record of this account's own (AFileOwner), its word that the number is
// another account's process now.
bool ProcessLives(qint64 APid, const QString& AStart, uid_t AFileOwner)
{
    return APid > 0 && !AStart.isEmpty() && !ProcessGone(APid, AStart, AFileOwner);
}

// The run of the process APid of this computer and process name space
// (started at AStart) still lives: another program, or this one while a
// run of its own is under way. AFileOwner: the owner of the file that
// names it.
bool RunOfProcessLives(qint64 APid, const QString& AStart, const TRecordReading& AReading, uid_t AFileOwner)
{
    return APid == ::getpid() ? (AStart == ProcessStart(APid) && AReading.OwnRunCurrent)
                              : ProcessLives(APid, AStart, AFileOwner);
}

// A record's or a claim's computer is this one (computers made from one
// image share the system's identity: the name tells them apart).
bool OfThisComputer(const QString& AHost, const QString& AMachine)
{
    const TComputer& here = ThisComputer();
    return !AHost.isEmpty() && AHost == here.Host && (AMachine.isEmpty() || here.Machine.isEmpty() || AMachine == here.Machine);
}

bool AllDigits(QStringView AText)
{
    return !AText.isEmpty() && std::all_of(AText.begin(), AText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A process name space as the program names one: letters and digits.
bool IsSpaceName(QStringView AText)
{
    return !AText.isEmpty() && std::all_of(AText.begin(), AText.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

// Where the process a record or a claim names ran, as far as its number
// tells anything here.
enum class TWhere {
    ThisSpace,     // this computer, this process name space: judged by its number
    OtherSpace,    // this computer, another process name space
    OtherComputer
};

TWhere WhereOf(const QJsonObject& AFields)
{
    if (!OfThisComputer(AFields.value(QStringLiteral("host")).toString(),
                        AFields.value(QStringLiteral("machine")).toString()))
        return TWhere::OtherComputer;
    // Earlier versions named no name space; they ran in one, and what they
    // left is judged by its number as it was then.
    const QJsonValue space = AFields.value(QStringLiteral("space"));
    return space.isUndefined() || space.toString() == ProcessSpace() ? TWhere::ThisSpace : TWhere::OtherSpace;
}

// The program's own name for the earlier bytes of APath: "<file>.kept" or
// "<file>.kept<number>".
bool IsKeptNameOf(const QString& AEarlier, const QString& APath)
{
    const QString kept = APath + QStringLiteral(".kept");
    if (!AEarlier.startsWith(kept))
        return false;
    const QStringView number = QStringView(AEarlier).mid(kept.size());
    return number.isEmpty() || AllDigits(number);
}

bool HasKeptForm(const QString& AName)
{
    static const QRegularExpression kept(QStringLiteral("\\.kept\\d*$"));
    return kept.match(AName).hasMatch();
}

bool HasTemporaryForm(const QString& AName)
{
    return AName.endsWith(QStringLiteral(".part")) || AName.endsWith(QStringLiteral(".spill"));
}

// A result a run writes beside its measurement, by its extension (upper
// case, without the dot): a data-file kind, or one of the text files,
// reports and convert-section sets of the conversions. Numbered copies take
// whatever the copy of a group takes.
bool IsResultExtension(const QString& AExtension)
{
    if (AExtension == QLatin1String("DAT") || FileExtToTrendTypeNr(QLatin1Char('.') + AExtension) != 1)
        return true;
    for (const char* other : {"DAC", "OOR", "RQI", "CIT", "MIT", "GPS", "POS", "AGF", "COT.DAB", "STB", "CTT"})
        if (AExtension == QLatin1String(other))
            return true;
    return false;
}

// What a run may do to a file of its measurement.
enum class TRole { Result, Temporary, Folder };

// Why ARelative (a path below the measurement's folder) cannot be a file of
// the run of the measurement ABase in the role ARole; empty when it can. A
// run writes the results of its measurement beside it (its base name and an
// extension), their temporaries ("<result>.part", ".<result>.spill"), and
// numbered copies in a numbered folder beside it ("<n>/<m>-<result>"); the
// dump and the images it converts from are never its results.
QString NameFault(const QString& ABase, const QString& ARelative, TRole ARole)
{
    const QStringList parts = ARelative.split(QLatin1Char('/'));
    if (ARole == TRole::Folder)
        return parts.size() == 1 && AllDigits(parts[0]) ? QString()
                                                         : QStringLiteral("is not a folder of numbered copies");
    if (parts.size() > 2 || (parts.size() == 2 && !AllDigits(parts[0])))
        return QStringLiteral("is neither beside the measurement nor in a folder of its numbered copies");
    const QString name = parts.last();
    const bool copy = parts.size() == 2;
    QStringView own(name);
    if (ARole == TRole::Temporary && own.startsWith(u'.'))
        own = own.mid(1);
    if (copy) {
        const qsizetype dash = own.indexOf(u'-');
        if (dash <= 0 || !AllDigits(own.left(dash)))
            return QStringLiteral("is not a numbered copy of %1").arg(ABase);
        own = own.mid(dash + 1);
    }
    if (!own.startsWith(QString(ABase + QLatin1Char('.'))))
        return QStringLiteral("is not a file of the measurement %1").arg(ABase);
    if (ARole == TRole::Temporary)
        return HasTemporaryForm(name) ? QString() : QStringLiteral("is not a temporary file of a result");
    if (HasTemporaryForm(name) || HasKeptForm(name) || own.startsWith(QString(ABase + RunRecordSuffix())))
        return QStringLiteral("is a temporary, set-aside or record file, not a result");
    if (name.endsWith(u'.') || name.endsWith(u' '))
        return QStringLiteral("is not a name the program gives a result");
    if (!copy) {
        const QString extension = own.mid(ABase.size() + 1).toString().toUpper();
        for (const char* input : {"DAD", "MID", "RID", "RBD"})
            if (extension == QLatin1String(input))
                return QStringLiteral("is the measurement's dump or one of its images, never a result");
        if (!IsResultExtension(extension))
            return QStringLiteral("is not one of the results a conversion writes");
    }
    return QString();
}

// APath as a record names it (relative to AFolder, or absolute), resolved in
// AFolder: AAbsolute and ARelative (to AFolder). Why it cannot be a file of
// a run there (outside the folder, or reached through a symbolic link);
// empty when it can.
QString Locate(const QString& AFolder, const QString& APath, QString& AAbsolute, QString& ARelative)
{
    if (APath.isEmpty())
        return QStringLiteral("names no file");
    const QDir folder(AFolder);
    const QString absolute = QDir::cleanPath(folder.absoluteFilePath(APath));
    const QString relative = folder.relativeFilePath(absolute);
    if (relative.isEmpty() || relative == QLatin1String(".") || relative == QLatin1String("..") ||
        relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative))
        return QStringLiteral("lies outside the folder %1").arg(AFolder);
    QString at = AFolder;
    for (const QString& part : relative.split(QLatin1Char('/'))) {
        at += QLatin1Char('/') + part;
        if (QFileInfo(at).isSymLink())
            return QStringLiteral("is reached through a symbolic link (%1)").arg(at);
    }
    AAbsolute = absolute;
    ARelative = relative;
    return QString();
}

QString FaultOf(const QString& AFolder, const QString& ABase, const QString& APath, TRole ARole, QString& AAbsolute)
{
    QString relative;
    QString fault = Locate(AFolder, APath, AAbsolute, relative);
    if (fault.isEmpty())
        fault = NameFault(ABase, relative, ARole);
    return fault.isEmpty() ? QString() : QStringLiteral("\"%1\" %2").arg(APath, fault);
}

}  // namespace

// Why AEntry (paths as a record names them) cannot be a change of a run of
// ABase in AFolder; empty when it can. AResolved: the entry with its paths
// resolved there.
QString EntryFault(const QString& AFolder, const QString& ABase, const TRecordEntry& AEntry, TRecordEntry& AResolved)
{
    AResolved = TRecordEntry{AEntry.Kind, QString(), QString(), QString()};
    if (AEntry.Kind == QLatin1String("folder")) {
        if (!AEntry.Earlier.isEmpty() || !AEntry.Temporary.isEmpty())
            return QStringLiteral("the folder \"%1\" is named with files").arg(AEntry.Path);
        return FaultOf(AFolder, ABase, AEntry.Path, TRole::Folder, AResolved.Path);
    }
    if (AEntry.Kind == QLatin1String("made")) {
        if (!AEntry.Earlier.isEmpty() || !AEntry.Temporary.isEmpty())
            return QStringLiteral("the temporary \"%1\" is named with files").arg(AEntry.Path);
        return FaultOf(AFolder, ABase, AEntry.Path, TRole::Temporary, AResolved.Path);
    }
    if (AEntry.Kind != QLatin1String("file"))
        return QStringLiteral("an entry of the kind \"%1\"").arg(AEntry.Kind);
    if (QString fault = FaultOf(AFolder, ABase, AEntry.Path, TRole::Result, AResolved.Path); !fault.isEmpty())
        return fault;
    if (!AEntry.Earlier.isEmpty()) {
        QString relative;
        if (QString fault = Locate(AFolder, AEntry.Earlier, AResolved.Earlier, relative); !fault.isEmpty())
            return QStringLiteral("\"%1\" %2").arg(AEntry.Earlier, fault);
        if (!IsKeptNameOf(AResolved.Earlier, AResolved.Path))
            return QStringLiteral("\"%1\" is not the program's set-aside copy of \"%2\"").arg(AEntry.Earlier, AEntry.Path);
    }
    if (!AEntry.Temporary.isEmpty()) {
        if (QString fault = FaultOf(AFolder, ABase, AEntry.Temporary, TRole::Temporary, AResolved.Temporary);
            !fault.isEmpty())
            return fault;
        if (QFileInfo(AResolved.Temporary).path() != QFileInfo(AResolved.Path).path())
            return QStringLiteral("\"%1\" is not beside \"%2\"").arg(AEntry.Temporary, AEntry.Path);
    }
    return QString();
}


namespace {

// Up to AMost + 1 bytes of the plain file APath into ABytes; never waits on
// a pipe, never follows a link. False (with AWhy) when it is no plain file
// or cannot be read. AOwner, when given, gets the file's owner.
bool ReadPlainFile(const QString& APath, qint64 AMost, QByteArray& ABytes, QString& AWhy, uid_t* AOwner = nullptr)
{
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        AWhy = ErrnoText(error);
        errno = error;  // the caller tells a refused reading apart
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        AWhy = QStringLiteral("it is not a plain file");
        ::close(fd);
        return false;
    }
    if (AOwner)
        *AOwner = info.st_uid;
    ABytes.resize(static_cast<qsizetype>(std::min<qint64>(info.st_size, AMost) + 1));
    qsizetype got = 0;
    while (got < ABytes.size()) {
        const ssize_t n = ::read(fd, ABytes.data() + got, static_cast<size_t>(ABytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            AWhy = ErrnoText(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    ABytes.resize(got);
    return true;
}

// A file there before the run began is not one the run made.
bool OlderThan(const QString& APath, qint64 ABegun)
{
    const QFileInfo info(APath);
    return info.exists() && info.lastModified().toMSecsSinceEpoch() < ABegun - ClockSlack;
}



// The folder lies on a file system whose locks prove whether a run lives:
// a local one. On a network file system a lock may be lost with the link,
// or not be seen by another computer at all.
bool LocalFolder(const QString& AFolder)
{
    if (const TRunLockAbsentHook& hook = RunLockAbsentHook(); hook && hook(AFolder))
        return false;
    struct statfs info {};
    if (::statfs(QFile::encodeName(AFolder).constData(), &info) != 0)
        return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x6969UL:      // NFS
    case 0x517BUL:      // SMB
    case 0xFF534D42UL:  // CIFS
    case 0xFE534D42UL:  // SMB2
    case 0x65735546UL:  // FUSE (sshfs and the like)
    case 0x00C36400UL:  // Ceph
    case 0x01021997UL:  // 9P
    case 0x5346414FUL:  // AFS
    case 0x6B414653UL:  // AFS (kernel)
    case 0x73757245UL:  // Coda
    case 0x564CUL:      // NCP
    case 0x01161970UL:  // GFS2
    case 0x7461636FUL:  // OCFS2
        return false;
    default:
        return true;
    }
}

// The file system's time of the last change to APath's entry (a rename, a
// copy made), ms since the epoch; 0 when there is no such file.
qint64 ChangedAt(const QString& APath)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(APath).constData(), &info) != 0)
        return 0;
    return qint64{info.st_ctim.tv_sec} * 1000 + info.st_ctim.tv_nsec / 1000000;
}

// The check sum a record carries: of its text without the sum.
QString SumOf(QJsonObject AFields)
{
    AFields.remove(QStringLiteral("sum"));
    return QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(AFields).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256)
            .toHex());
}

// The process of this computer that holds a flock on the file AInfo (as
// the kernel's table of locks names it); 0 when none is named, as for a
// lock of another computer or of a process this one cannot see.
qint64 LockHolder(const struct stat& AInfo)
{
    // Where /proc shows another name space's numbers, its table names
    // processes by those.
    if (ProcessSpace().contains(QLatin1Char('x')))
        return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    const QByteArray node = ":" + QByteArray::number(quint64{AInfo.st_ino});
    qint64 holder = 0;
    int matches = 0;
    // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || !fields[5].endsWith(node))
            continue;
        const QList<QByteArray> device = fields[5].split(':');
        bool ok = false;
        const qint64 pid = fields[4].toLongLong(&ok);
        if (!ok || pid <= 0 || device.size() != 3)
            continue;
        // The device as the table has it; a file system that shows another
        // device number is matched by its node alone, when that is unique.
        if (device[0].toUInt(nullptr, 16) == major(AInfo.st_dev) && device[1].toUInt(nullptr, 16) == minor(AInfo.st_dev))
            return pid;
        holder = pid;
        ++matches;
    }
    return matches == 1 ? holder : 0;
}

}  // namespace

TRunLockAbsentHook& RunLockAbsentHook()
{
    static TRunLockAbsentHook hook;
    return hook;
}

const QString& RunRecordSuffix()
{
    static const QString suffix = QStringLiteral(".run");
    return suffix;
}

QString RunRecordOf(const QString& AMeasurement)
{
    return AMeasurement + RunRecordSuffix();
}

QString NormalPath(const QString& APath)
{
    return QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
}

QString MeasurementOf(const QString& APath, bool AWholeName)
{
    const QFileInfo info(APath);
    return info.path() + QLatin1Char('/') + (AWholeName ? info.completeBaseName() : info.baseName());
}

namespace {

// A file's size and modification time, as a record keeps them.
struct TMark {
    qint64 Size = -1;  // -1: none
    qint64 Seconds = 0;
    qint64 Nanoseconds = 0;
};

TMark MarkOf(const QString& APath)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(APath).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return TMark();
    return {qint64{info.st_size}, qint64{info.st_mtim.tv_sec}, qint64{info.st_mtim.tv_nsec}};
}

// A mark as recorded: "<size>:<seconds>.<nanoseconds>", or as the previous
// version wrote it, with two numbers of the disk in front (never read).
TMark ParseMark(const QString& AMark)
{
    const QStringList fields = AMark.split(QLatin1Char(':'));
    if (fields.size() != 2 && fields.size() != 4)
        return TMark();
    const QStringList time = fields.last().split(QLatin1Char('.'));
    bool sizeOk = false, secondsOk = false, nanosecondsOk = false;
    const qint64 size = fields[fields.size() - 2].toLongLong(&sizeOk);
    const qint64 seconds = time.value(0).toLongLong(&secondsOk);
    const qint64 nanoseconds = time.value(1).toLongLong(&nanosecondsOk);
    if (time.size() != 2 || !sizeOk || !secondsOk || !nanosecondsOk || size < 0)
        return TMark();
    return {size, seconds, nanoseconds};
}

}  // namespace

QString FileMark(const QString& APath)
{
    const TMark mark = MarkOf(APath);
    if (mark.Size < 0)
        return QString();
    return QStringLiteral("%1:%2.%3").arg(mark.Size).arg(mark.Seconds).arg(mark.Nanoseconds, 9, 10, QLatin1Char('0'));
}

qint64 MarkedSize(const QString& AMark)
{
    return ParseMark(AMark).Size;
}

bool HasFileMark(const QString& APath, const QString& AMark)
{
    const TMark recorded = ParseMark(AMark);
    const TMark found = MarkOf(APath);
    if (recorded.Size < 0 || found.Size != recorded.Size || found.Seconds != recorded.Seconds)
        return false;
    return found.Nanoseconds == recorded.Nanoseconds || found.Nanoseconds == 0;
}

bool IsPlainFile(const QString& APath)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(APath).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool NameTaken(const QString& APath)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(APath).constData(), &info) == 0;
}

QByteArray RunRecordText(QJsonObject AFields)
{
    AFields[QStringLiteral("record")] = RecordMark;
    if (!AFields.contains(QStringLiteral("version")))
        AFields[QStringLiteral("version")] = RunRecordVersion;
    AFields[QStringLiteral("sum")] = SumOf(AFields);
    return QJsonDocument(AFields).toJson(QJsonDocument::Indented);
}

QByteArray RunClaimText()
{
    QJsonObject claim;
    claim[QStringLiteral("claim")] = QStringLiteral("orbanel result run claim");
    claim[QStringLiteral("host")] = ThisComputer().Host;
    claim[QStringLiteral("machine")] = ThisComputer().Machine;
    claim[QStringLiteral("pid")] = static_cast<qint64>(::getpid());
    claim[QStringLiteral("space")] = ProcessSpace();
    claim[QStringLiteral("start")] = ProcessStart(::getpid());
    return QJsonDocument(claim).toJson(QJsonDocument::Compact) + '\n';
}

QString RecordWriterTag(qint64 APid, const QString& ASpace)
{
    return ASpace.isEmpty() ? QString::number(APid) : QStringLiteral("%1n%2").arg(APid).arg(ASpace);
}

QJsonObject RunRecordEntry(const TRecordEntry& AEntry)
{
    QJsonObject o;
    o[QStringLiteral("kind")] = AEntry.Kind;
    o[QStringLiteral("path")] = AEntry.Path;
    if (!AEntry.Earlier.isEmpty())
        o[QStringLiteral("earlier")] = AEntry.Earlier;
    if (!AEntry.Temporary.isEmpty())
        o[QStringLiteral("temporary")] = AEntry.Temporary;
    if (AEntry.Aside)
        o[QStringLiteral("aside")] = true;
    if (!AEntry.KeptAs.isEmpty())
        o[QStringLiteral("keptAs")] = AEntry.KeptAs;
    return o;
}

QString NumberedCopiesFolderFault(const QString& AMeasurement, const QString& AFolder)
{
    const QString measurement = MeasurementOf(NormalPath(AMeasurement), true);
    const QString folder = QFileInfo(measurement).path();
    QString absolute, relative;
    QString fault = Locate(folder, NormalPath(AFolder), absolute, relative);
    if (fault.isEmpty())
        fault = NameFault(QFileInfo(measurement).fileName(), relative, TRole::Folder);
    return fault.isEmpty() ? QString()
                           : QStringLiteral("The numbered copies of %1 are kept in a numbered folder beside it; %2 %3.")
                                 .arg(measurement, AFolder, fault);
}

// --- The lock ------------------------------------------------------------------------

TRunLock::TRunLock(const QString& ARecord) : FRecord(ARecord), FPath(ARecord + QStringLiteral(".lock"))
{
    const QString folder = QFileInfo(ARecord).path();
    FLocal = LocalFolder(folder);
    const QByteArray name = QFile::encodeName(FPath);
    // Every account that may write the folder may lock the file it makes:
    // its mode is the program's, not the umask's.
    struct stat folderInfo {};
    const mode_t mode =
        0644 | (::stat(QFile::encodeName(folder).constData(), &folderInfo) == 0 ? (folderInfo.st_mode & 0022) : 0);
    const auto inTheWay = [this](const QString& AWhy) {
        FState = InTheWay;
        FWhy = QStringLiteral("%1 is in the place of the lock of a run and is not such a lock (%2)").arg(FPath, AWhy);
    };
    // A run that ends removes the lock's file while it holds it: a lock
    // taken on a file no longer of that name is let go and taken again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        bool made = true;
        bool readOnly = false;
        // Never follows a link, never waits on a pipe.
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        if (fd < 0 && errno == EEXIST) {
            made = false;
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            // Another account's lock this one may not write (as an earlier
            // version made them): locked through a reading open.
            if (fd < 0 && errno == EACCES) {
                readOnly = true;
                fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            }
            if (fd < 0 && errno == ENOENT)
                continue;
        }
        if (fd < 0) {
            const int error = errno;
            if (error == ELOOP || error == EISDIR || error == ENXIO || error == ENOTDIR)
                inTheWay(ErrnoText(error));
            else
                FWhy = QStringLiteral("%1 cannot be %2: %3")
                           .arg(FPath, made ? QStringLiteral("made") : QStringLiteral("opened"), ErrnoText(error));
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            inTheWay(QStringLiteral("it is not a plain file"));
            return;
        }
        if (!made) {
            // The program's lock is empty or holds its mark, nothing else.
            char bytes[64] = {};
            const ssize_t got = ::pread(fd, bytes, sizeof bytes, 0);
            if (got < 0 || (got > 0 && QByteArray(bytes, static_cast<qsizetype>(got)) != LockMark)) {
                ::close(fd);
                inTheWay(QStringLiteral("it holds something else"));
                return;
            }
        }
        if (made)
            ::fchmod(fd, mode);
        const auto held = [&] {
            FHolder = LockHolder(info);
            ::close(fd);
            FState = Held;
        };
        const auto noLock = [&](int AError) {
            // A folder whose file system gives no lock at all is as a
            // share's: the record's computer and process stand for the lock.
            if (NoLocksGiven(AError))
                FLocal = false;
            // Only while it is still the file made here: another run may
            // have taken its name since (DropFound).
            if (made && StillNamed(fd, name))
                ::unlink(name.constData());
            if (!made) {
                FFound = true;
                FFoundDevice = info.st_dev;
                FFoundNode = info.st_ino;
            }
            ::close(fd);
            FWhy = QStringLiteral("%1 cannot be locked: %2").arg(FPath, ErrnoText(AError));
        };
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == EWOULDBLOCK)
                held();
            else
                noLock(error);
            return;
        }
        // The same file locked as a record lock, which reaches a file
        // server as its clients' locks do (flock does not meet those). A
        // reading open may take a shared one: it still keeps every writer's
        // lock out.
        struct flock range {};
        range.l_type = readOnly ? F_RDLCK : F_WRLCK;
        range.l_whence = SEEK_SET;
        if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
            const int error = errno;
            if (error == EAGAIN || error == EACCES) {
                // Another program holds a record lock only (as a file
                // server's client does): the flock just taken is this
                // object's own and names nobody. A process-bound lock of
                // this computer names its process; any other is told as
                // another program's.
                struct flock holder = range;
                holder.l_type = F_WRLCK;
                const bool known = ::fcntl(fd, F_OFD_GETLK, &holder) == 0 && holder.l_type != F_UNLCK &&
                                   holder.l_pid > 0 && holder.l_pid != ::getpid();
                ::close(fd);
                FHolder = known ? holder.l_pid : 0;
                FState = Held;
                return;
            }
            // A file system without record locks: flock alone decides.
        }
        struct stat now {};
        if (::lstat(name.constData(), &now) != 0 || now.st_ino != info.st_ino || now.st_dev != info.st_dev) {
            ::close(fd);
            continue;
        }
        // Left empty when this fails: an empty lock is the program's too.
        if (made)
            (void)!::pwrite(fd, LockMark.constData(), static_cast<size_t>(LockMark.size()), 0);
        FFd = fd;
        FState = Taken;
        return;
    }
    FState = Held;
}

TRunLock::~TRunLock()
{
    Release();
}

TRunLock::TRunLock(TRunLock&& AOther) noexcept
    : FRecord(std::move(AOther.FRecord)), FPath(std::move(AOther.FPath)), FFd(AOther.FFd), FState(AOther.FState),
      FLocal(AOther.FLocal), FHolder(AOther.FHolder), FWhy(std::move(AOther.FWhy)), FFound(AOther.FFound),
      FFoundDevice(AOther.FFoundDevice), FFoundNode(AOther.FFoundNode)
{
    AOther.FFd = -1;
    AOther.FState = NoLock;
}

TRunLock& TRunLock::operator=(TRunLock&& AOther) noexcept
{
    if (this != &AOther) {
        Release();
        FRecord = std::move(AOther.FRecord);
        FPath = std::move(AOther.FPath);
        FFd = AOther.FFd;
        FState = AOther.FState;
        FLocal = AOther.FLocal;
        FHolder = AOther.FHolder;
        FWhy = std::move(AOther.FWhy);
        FFound = AOther.FFound;
        FFoundDevice = AOther.FFoundDevice;
        FFoundNode = AOther.FFoundNode;
        AOther.FFd = -1;
        AOther.FState = NoLock;
    }
    return *this;
}

void TRunLock::Release()
{
    if (FFd < 0)
        return;
    // Removed while held, and only while it is still this file: whoever
    // waits on it finds it gone and takes a new one.
    const QByteArray name = QFile::encodeName(FPath);
    struct stat held {};
    struct stat named {};
    if (::fstat(FFd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev)
        ::unlink(name.constData());
    ::close(FFd);
    FFd = -1;
    FState = NoLock;
}

void TRunLock::DropFound()
{
    if (FState != NoLock || !FFound)
        return;
    FFound = false;
    const QByteArray name = QFile::encodeName(FPath);
    struct stat named {};
    if (::lstat(name.constData(), &named) != 0 || quint64{named.st_dev} != FFoundDevice ||
        quint64{named.st_ino} != FFoundNode)
        return;
    QByteArray bytes;
    QString why;
    if (ReadPlainFile(FPath, LockMark.size(), bytes, why) && (bytes.isEmpty() || bytes == LockMark))
        ::unlink(name.constData());
}

void DropLeftoverRunLock(const QString& ARecord)
{
    const QString path = ARecord + QStringLiteral(".lock");
    if (!IsPlainFile(path) || NameTaken(ARecord))
        return;
    // Only a file the program provably made: its mark, nothing else (an
    // empty one proves nothing, and costs nothing where it lies).
    const auto marked = [&] {
        QByteArray bytes;
        QString why;
        return ReadPlainFile(path, LockMark.size(), bytes, why) && bytes == LockMark;
    };
    if (!marked())
        return;
    TRunLock lock(ARecord);
    // Its record is gone and no run holds it: what is left of an ended run.
    if (lock.State() == TRunLock::Taken && marked() && !NameTaken(ARecord))
        lock.Release();
}

// --- Reading a record ---------------------------------------------------------------

TFoundRecord ReadRecord(const QString& AFolder, const QString& AName, const TRecordReading& AReading)
{
    TFoundRecord found;
    found.Path = AFolder + QLatin1Char('/') + AName;
    QByteArray bytes;
    uid_t owner = NoFileOwner;
    if (!ReadPlainFile(found.Path, MaxRecordSize, bytes, found.Why, &owner)) {
        const int error = errno;
        found.State = !IsPlainFile(found.Path)                  ? TFoundRecord::NotARecord
                      : error == EACCES || error == EPERM ? TFoundRecord::Unreadable
                                                          : TFoundRecord::Damaged;
        found.Why = QStringLiteral("it cannot be read: %1").arg(found.Why);
        return found;
    }
    // A held lock: its run lives, on whatever computer shares the folder.
    // Who holds it is said as the lock tells it (the record may be of an
    // earlier run that did not end).
    const TRunLock::TState lock = AReading.Lock ? AReading.Lock->State() : TRunLock::NoLock;
    const auto heldByLock = [&] {
        found.State = TFoundRecord::Running;
        found.LockHeld = true;
        found.LockFile = found.Path + QStringLiteral(".lock");
        found.Pid = AReading.Lock->Holder();
        found.Host = found.Pid > 0 ? ThisComputer().Host : QString();
        return found;
    };
    // A claim on the name, made before the record. One that names nobody
    // (empty, or the beginning of a claim) is taken for one only where runs
    // make claims: where the lock does not prove whether a run lives.
    QByteArray text = bytes;
    while (text.endsWith('\0'))
        text.chop(1);
    if (!AReading.Partial && (text.startsWith(ClaimOpening) ||
                              (ClaimOpening.startsWith(text) && !(AReading.Lock && AReading.Lock->Local())))) {
        found.Claim = true;
        found.ClaimText = bytes;
        if (AName.endsWith(RunRecordSuffix()))
            found.Measurement = AFolder + QLatin1Char('/') + AName.chopped(RunRecordSuffix().size());
        if (lock == TRunLock::Held)
            return heldByLock();
        const QJsonObject claim = QJsonDocument::fromJson(text).object();
        const qint64 pid = claim.value(QStringLiteral("pid")).toInteger();
        const QString start = claim.value(QStringLiteral("start")).toString();
        const QString host = claim.value(QStringLiteral("host")).toString();
        const QString space = claim.value(QStringLiteral("space")).toString();
        found.State = TFoundRecord::Claimed;
        // Its maker not named yet (Pid 0), or one the lock proves gone.
        if (pid <= 0 || host.isEmpty())
            return found;
        found.Pid = pid;
        found.Host = host;
        found.Space = IsSpaceName(space) ? space : QString();
        const TWhere where = WhereOf(claim);
        found.OtherSpace = where == TWhere::OtherSpace;
        if (AReading.Lock && AReading.Lock->Proves())
            return found;
        if (where != TWhere::ThisSpace && !AReading.OtherComputerEnded)
            found.State = TFoundRecord::Elsewhere;
        else if (where == TWhere::ThisSpace && RunOfProcessLives(pid, start, AReading, owner))
            found.State = TFoundRecord::Running;
        return found;
    }
    if (!bytes.contains(RecordMark.latin1()))
        return found;
    found.State = TFoundRecord::Damaged;
    if (bytes.size() > MaxRecordSize) {
        found.Why = QStringLiteral("it is larger than any record");
        return found;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    const QJsonObject record = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        record.value(QStringLiteral("record")).toString() != RecordMark) {
        found.Why = error.error != QJsonParseError::NoError ? QStringLiteral("it is not whole: %1").arg(error.errorString())
                                                            : QStringLiteral("it is not whole");
        return found;
    }
    found.Version = record.value(QStringLiteral("version")).toInt();
    // Since it carries a sum, a record is read only as it was written.
    if (found.Version >= LockedRecordVersion && record.value(QStringLiteral("sum")).toString() != SumOf(record)) {
        found.Why = QStringLiteral("it is not whole: its text does not match its check sum");
        return found;
    }
    // The measurement: its name (or, as older records have it, its path in
    // this folder).
    const QString measurement = record.value(QStringLiteral("measurement")).toString();
    const QString name = QFileInfo(measurement).fileName();
    const qint64 pid = record.value(QStringLiteral("pid")).toInteger();
    const qint64 begun = record.value(QStringLiteral("begun")).toInteger();
    const QJsonValue entries = record.value(QStringLiteral("entries"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || pid <= 0 || begun <= 0 ||
        !entries.isArray() || !record.value(QStringLiteral("stood")).isBool()) {
        found.Why = QStringLiteral("its measurement, process, time or entries are missing");
        return found;
    }
    // Its writer's temporaries carry the name space: only the program's.
    const QJsonValue space = record.value(QStringLiteral("space"));
    if (!space.isUndefined() && !IsSpaceName(space.toString())) {
        found.Why = QStringLiteral("its process name space is not one the program names");
        return found;
    }
    found.Measurement = AFolder + QLatin1Char('/') + name;
    found.Pid = pid;
    found.Space = space.toString();
    const QString expected = name + RunRecordSuffix() +
                             (AReading.Partial ? QLatin1Char('.') + RecordWriterTag(pid, found.Space) : QString());
    found.State = TFoundRecord::Untrusted;
    if (AName != expected) {
        found.Why = QStringLiteral("it names the measurement %1 but is named %2").arg(name, AName);
        return found;
    }
    if (measurement != name && NormalPath(QFileInfo(measurement).path()) != NormalPath(AFolder)) {
        found.Why = QStringLiteral("it names the measurement %1 of another folder").arg(measurement);
        return found;
    }
    const QString host = record.value(QStringLiteral("host")).toString();
    const QString machine = record.value(QStringLiteral("machine")).toString();
    found.Host = host.isEmpty() ? machine : host;
    const TWhere where = WhereOf(record);
    found.OtherSpace = where == TWhere::OtherSpace;
    found.Fields = record;
    if (lock == TRunLock::Held)
        return heldByLock();
    // A free lock on a local disk: its run ended, whatever name its
    // computer had then (the name and the process stay information). Older
    // records took no lock; nor does a folder without locks: there the
    // record's computer and process decide.
    const bool lockProves = found.Version >= LockedRecordVersion && AReading.Lock && AReading.Lock->Proves();
    if (!lockProves) {
        // Another process name space's number names no process here: its
        // run is as another computer's.
        if (where != TWhere::ThisSpace && !AReading.OtherComputerEnded) {
            found.State = TFoundRecord::Elsewhere;
            return found;
        }
        // A program of this computer still running: another one, or this
        // one while a run of its own is under way.
        if (where == TWhere::ThisSpace &&
            RunOfProcessLives(pid, record.value(QStringLiteral("start")).toString(), AReading, owner)) {
            found.State = TFoundRecord::Running;
            return found;
        }
    }
    // The age of the run's files is judged by the file system's clock where
    // the record has it (a shared folder's clock may differ from this one).
    const qint64 onDisk = record.value(QStringLiteral("begunOnDisk")).toInteger();
    const qint64 since = onDisk > 0 ? onDisk : begun;
    for (const QJsonValue& v : entries.toArray()) {
        const QJsonObject o = v.toObject();
        const TRecordEntry named{o.value(QStringLiteral("kind")).toString(), o.value(QStringLiteral("path")).toString(),
                                 o.value(QStringLiteral("earlier")).toString(),
                                 o.value(QStringLiteral("temporary")).toString(),
                                 o.value(QStringLiteral("aside")).toBool(),
                                 o.value(QStringLiteral("keptAs")).toString(), false};
        TRecordEntry resolved;
        found.Why = EntryFault(AFolder, name, named, resolved);
        resolved.Aside = named.Aside && !resolved.Earlier.isEmpty();
        resolved.KeptAs = resolved.Aside ? named.KeptAs : QString();
        // What the run made new (a result, a folder) is younger than the
        // run: an older one of that name is somebody else's.
        const bool made = resolved.Kind == QLatin1String("folder") ||
                          (resolved.Kind == QLatin1String("file") && resolved.Earlier.isEmpty());
        if (found.Why.isEmpty() && made && OlderThan(resolved.Path, since))
            found.Why = QStringLiteral("\"%1\" is older than the run").arg(named.Path);
        // The run's files are plain files, its folders folders.
        for (const QString& path : {resolved.Kind == QLatin1String("folder") ? QString() : resolved.Path,
                                    resolved.Earlier, resolved.Temporary})
            if (found.Why.isEmpty() && !path.isEmpty() && NameTaken(path) &&
                !IsPlainFile(path))
                found.Why = QStringLiteral("\"%1\" is not a plain file").arg(QDir(AFolder).relativeFilePath(path));
        if (found.Why.isEmpty() && resolved.Kind == QLatin1String("folder") && QFileInfo::exists(resolved.Path) &&
            (!QFileInfo(resolved.Path).isDir() || QFileInfo(resolved.Path).isSymLink()))
            found.Why = QStringLiteral("\"%1\" is not a folder").arg(named.Path);
        if (!found.Why.isEmpty())
            return found;
        // A result said to have had no earlier file while a copy set aside
        // during the run lies beside it: the record lost what it said.
        if (resolved.Kind == QLatin1String("file") && resolved.Earlier.isEmpty()) {
            const QString kept = resolved.Path + QStringLiteral(".kept");
            if (NameTaken(kept) && ChangedAt(kept) >= since - ClockSlack) {
                found.State = TFoundRecord::Damaged;
                found.Why = QStringLiteral("it says \"%1\" had no earlier file, but its set-aside copy \"%2\" lies "
                                           "beside it")
                                .arg(named.Path, QDir(AFolder).relativeFilePath(kept));
                return found;
            }
        }
        found.Entries.push_back(resolved);
    }
    // The earlier files a put-back began to bring back: each one a result of
    // the record with an earlier file.
    const QJsonValue comingBack = record.value(QStringLiteral("comingBack"));
    if (!comingBack.isUndefined() && !comingBack.isArray()) {
        found.State = TFoundRecord::Damaged;
        found.Why = QStringLiteral("what it says comes back is not a list");
        return found;
    }
    for (const QJsonValue& v : comingBack.toArray()) {
        QString absolute, relative;
        const QString named = v.toString();
        TRecordEntry* entry = nullptr;
        if (Locate(AFolder, named, absolute, relative).isEmpty())
            for (TRecordEntry& e : found.Entries)
                if (e.Kind == QLatin1String("file") && !e.Earlier.isEmpty() && e.Path == absolute)
                    entry = &e;
        if (!entry) {
            found.State = TFoundRecord::Damaged;
            found.Why = QStringLiteral("it says \"%1\" comes back, which is no result of it with an earlier file")
                            .arg(named);
            return found;
        }
        entry->ComingBack = true;
    }
    found.State = record.value(QStringLiteral("stood")).toBool() ? TFoundRecord::Stood : TFoundRecord::Cut;
    return found;
}

bool IsRecordLeftover(const QString& APath, bool AOwnName)
{
    QByteArray bytes;
    QString why;
    if (!ReadPlainFile(APath, MaxRecordSize, bytes, why) || bytes.size() > MaxRecordSize)
        return false;
    // A cut write may leave zeros where its last block was to be.
    while (bytes.endsWith('\0'))
        bytes.chop(1);
    // The writer's text begins with its first field, the run's beginning;
    // less than that could be anybody's, but at the record's own name.
    static const QByteArray opening("{\n    \"begun\": ");
    if (!bytes.startsWith(opening))
        return AOwnName && opening.startsWith(bytes);
    // A whole one is read as a record (ReadRecord) for what it names.
    QJsonParseError error{};
    QJsonDocument::fromJson(bytes, &error);
    return error.error != QJsonParseError::NoError;
}

bool TakeBackClaim(const TFoundRecord& AFound, QString& AWhy)
{
    const QByteArray name = QFile::encodeName(AFound.Path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return true;
    // Still the claim read: the same bytes, in the file the name leads to.
    const auto same = [&] {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != AFound.ClaimText.size())
            return false;
        QByteArray bytes(AFound.ClaimText.size(), '\0');
        return ::pread(fd, bytes.data(), static_cast<size_t>(bytes.size()), 0) == bytes.size() &&
               bytes == AFound.ClaimText;
    };
    bool gone = same();
    // One that names nobody may be a live maker's about to name itself.
    if (AFound.Pid <= 0) {
        const auto deadline = std::chrono::steady_clock::now() + ClaimNamingWait;
        auto pause = std::chrono::milliseconds(1);
        while (gone && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
            gone = same();
        }
    }
    bool removed = true;
    if (gone && StillNamed(fd, name) && ::unlink(name.constData()) != 0 && errno != ENOENT) {
        AWhy = ErrnoText(errno);
        removed = false;
    }
    ::close(fd);
    return removed;
}

// What the user is told of a record that stays in its place.
QString StayingRecordText(const TFoundRecord& AFound)
{
    const QString measurement =
        AFound.Measurement.isEmpty() ? QFileInfo(AFound.Path).path() + QLatin1Char('/') +
                                           QFileInfo(AFound.Path).fileName().section(RunRecordSuffix(), 0, 0)
                                     : AFound.Measurement;
    switch (AFound.State) {
    case TFoundRecord::NotARecord:
        return QStringLiteral("%1 is in the place of the record of a run of %2, but it is not such a record. "
                              "Rename or move it; then the results of %2 can be written.")
            .arg(AFound.Path, measurement);
    case TFoundRecord::Unreadable:
        return QStringLiteral("The record of a run %1 cannot be read by this account (%2); nothing it names was "
                              "changed. Check that this account may read it (its owner can make it readable, or "
                              "open the measurement %3 from the account that converted it); then try again.")
            .arg(AFound.Path, AFound.Why, measurement);
    case TFoundRecord::Damaged:
        return QStringLiteral("The record of a run %1 is damaged (%2); nothing it names was changed. Check the "
                              "results of %3 (earlier results may lie beside them in files ending in \".kept\"), "
                              "then remove %1.")
            .arg(AFound.Path, AFound.Why, measurement);
    case TFoundRecord::Untrusted:
        return QStringLiteral("The record of a run %1 was not written by a run of this program in its folder: %2. "
                              "Nothing it names was changed. Check the results of %3, then remove %1.")
            .arg(AFound.Path, AFound.Why, measurement);
    case TFoundRecord::Elsewhere:
        if (AFound.OtherSpace)
            return QStringLiteral("A run on %1 in another process name space of this computer (a container or "
                                  "sandbox) has not ended (its record %2). Finish it there, or remove %2 once no "
                                  "program converts that measurement.")
                .arg(measurement, AFound.Path);
        if (AFound.Host.isEmpty())
            return QStringLiteral("A run on %1 has not ended, on a computer its record %2 does not name. Finish it "
                                  "there, or remove %2 once no program converts that measurement.")
                .arg(measurement, AFound.Path);
        return QStringLiteral("A run of the computer %1 on %2 has not ended (its record %3). Finish it on %1, or "
                              "remove %3 once no program converts that measurement.")
            .arg(AFound.Host, measurement, AFound.Path);
    case TFoundRecord::Running: {
        if (AFound.LockHeld && AFound.Pid <= 0)
            return QStringLiteral("Another program, on this computer or on one that shares the folder, is still "
                                  "writing the results of %1 (it holds the lock %2). Try again when it has ended.")
                .arg(measurement, AFound.LockFile);
        // Whoever holds the lock may have written no record (any program
        // can lock that file): only one that is there is named.
        const QString whose = AFound.LockHeld && !NameTaken(AFound.Path)
                                  ? QStringLiteral("it holds the lock %1").arg(AFound.LockFile)
                                  : QStringLiteral("its record %1").arg(AFound.Path);
        if (AFound.Pid == ::getpid() && (AFound.Host.isEmpty() || AFound.Host == ThisComputer().Host))
            return QStringLiteral("A conversion of this program is still writing the results of %1 (%2). "
                                  "Try again when it has ended.")
                .arg(measurement, whose);
        if (AFound.Host.isEmpty() || AFound.Host == ThisComputer().Host)
            return QStringLiteral("Another program on this computer (process %1) is still writing the results of %2 "
                                  "(%3). Try again when it has ended.")
                .arg(AFound.Pid)
                .arg(measurement, whose);
        return QStringLiteral("A program on the computer %1 is still writing the results of %2 (%3). "
                              "Try again when it has ended.")
            .arg(AFound.Host, measurement, whose);
    }
    case TFoundRecord::Claimed:
        return QStringLiteral("%1 is the claim of a run of %2 that ended before it wrote its record; nothing of that "
                              "run was written. The next opening or conversion of the measurement removes it.")
            .arg(AFound.Path, measurement);
    case TFoundRecord::Cut:
    case TFoundRecord::Stood:
        break;
    }
    return QStringLiteral("The earlier results of %1 could not all be put back after a run that did not end (its "
                          "record %2 stays for the next try).")
        .arg(measurement, AFound.Path);
}

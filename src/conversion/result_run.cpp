#include "conversion/result_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/conversion_text_file.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_files_setup.h"

// One change of a run as its record keeps it.
struct TRecordEntry {
    QString Kind;  // "file", "folder", "made"
    QString Path;
    QString Earlier;
    QString Temporary;
};

namespace {

// The run of this moment. The conversion may run on a worker thread while
// the run that holds it was made on the main thread: one pointer for all.
std::atomic<TResultRun*>& current()
{
    static std::atomic<TResultRun*> run{nullptr};
    return run;
}

const GlobalsRegistrar stepHookReset("conversion", [] { ResultRunStepHook() = nullptr; });

const QString RecordSuffix = QStringLiteral(".run");
const QLatin1String RecordMark("orbanel result run");
// The clocks of file system and program may differ by a little.
constexpr qint64 ClockSlack = 2000;

// A free name beside ATarget for its earlier bytes.
QString KeptPathOf(const QString& ATarget)
{
    // Nor may the copy's partial name ("<copy>.part") be another file's.
    const auto taken = [](const QString& APath) {
        for (const QString& p : {APath, APath + QStringLiteral(".part")})
            if (QFileInfo::exists(p) || QFileInfo(p).isSymLink())
                return true;
        return false;
    };
    QString path = ATarget + QStringLiteral(".kept");
    for (int n = 1; taken(path); ++n)
        path = ATarget + QStringLiteral(".kept") + QString::number(n);
    return path;
}

QString Normal(const QString& APath)
{
    return QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
}

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// When this process started (clock ticks after boot), to tell a live
// program from one whose number was given to another since.
QString ProcessStart(qint64 APid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray text = stat.readAll();
    // The name in parentheses may hold blanks: the fields count from its end.
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return QString();
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    // Field 22 of the line, the 20th after the name.
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

bool ProcessLives(qint64 APid, const QString& AStart)
{
    return APid > 0 && !AStart.isEmpty() && ProcessStart(APid) == AStart;
}

void SyncFolder(const QString& AFolder)
{
    const int fd = ::open(QFile::encodeName(AFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// The bytes AMake gives to APath (with ASync on the disk before the call
// returns): written beside it and renamed over it, so a reader sees the old
// or the new record. AMake is given the time of the file system when the
// new file was made (ms since the epoch; 0 when it cannot be read).
void WriteDurably(const QString& APath, const std::function<QByteArray(qint64)>& AMake, bool ASync)
{
    const QString temporary = APath + QLatin1Char('.') + QString::number(::getpid());
    const QByteArray name = QFile::encodeName(temporary);
    // Made new: a file of that name that is there is not overwritten.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EFileError(QStringLiteral("Cannot write %1: %2").arg(temporary, ErrnoText()));
    struct stat made {};
    const qint64 madeAt = ::fstat(fd, &made) == 0
                              ? qint64{made.st_mtim.tv_sec} * 1000 + made.st_mtim.tv_nsec / 1000000
                              : 0;
    QByteArray bytes;
    try {
        bytes = AMake(madeAt);
    } catch (...) {
        ::close(fd);
        ::unlink(name.constData());
        throw;
    }
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        at += ok ? n : 0;
        left -= ok ? n : 0;
    }
    // The bytes are on the disk before the name is; the journal of the file
    // system keeps the renames of the run in their order.
    ok = ok && (!ASync || ::fdatasync(fd) == 0);
    const QString why = ok ? QString() : ErrnoText();
    ::close(fd);
    if (!ok || ::rename(name.constData(), QFile::encodeName(APath).constData()) != 0) {
        const QString error = ok ? ErrnoText() : why;
        ::unlink(name.constData());
        throw EFileError(QStringLiteral("Cannot write %1: %2").arg(APath, error));
    }
}

// A copy of ASource as ATarget, on the disk before it bears that name: a
// copy cut short never stands for the earlier file.
void CopyDurably(const QString& ASource, const QString& ATarget)
{
    const QString partial = ATarget + QStringLiteral(".part");
    // Not blocking: a pipe in the place of a result must not hold the run.
    const int in = ::open(QFile::encodeName(ASource).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (in < 0)
        throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again: %2").arg(ASource, ErrnoText()));
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again: it is not a plain file").arg(ASource));
    }
    const mode_t mode = info.st_mode & 07777;
    const QByteArray partialName = QFile::encodeName(partial);
    const int out = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const QString why = ErrnoText();
        ::close(in);
        throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again: %2").arg(ASource, why));
    }
    std::vector<char> block(1 << 20);
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;) {
            const ssize_t n = ::write(out, block.data() + done, static_cast<size_t>(got - done));
            if (n < 0 && errno == EINTR)
                continue;
            ok = n > 0;
            done += ok ? n : 0;
        }
        if (!ok)
            break;
    }
    ok = ok && ::fdatasync(out) == 0;
    const QString why = ok ? QString() : ErrnoText();
    ::close(out);
    ::close(in);
    if (!ok || ::rename(partialName.constData(), QFile::encodeName(ATarget).constData()) != 0) {
        const QString error = ok ? ErrnoText() : why;
        ::unlink(partialName.constData());
        throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again: %2").arg(ASource, error));
    }
}

bool AllDigits(QStringView AText)
{
    return !AText.isEmpty() && std::all_of(AText.begin(), AText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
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
    if (HasTemporaryForm(name) || HasKeptForm(name) || own.startsWith(QString(ABase + RecordSuffix)))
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

// A plain file (not a link, a folder, a pipe or a device): the only kind a
// record can be. A pipe is never opened: reading it could wait for ever.
bool IsPlainFile(const QString& APath)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(APath).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Up to AMost + 1 bytes of the plain file APath into ABytes; never waits on
// a pipe, never follows a link. False (with AWhy) when it is no plain file
// or cannot be read.
bool ReadPlainFile(const QString& APath, qint64 AMost, QByteArray& ABytes, QString& AWhy)
{
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        AWhy = ErrnoText();
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        AWhy = QStringLiteral("it is not a plain file");
        ::close(fd);
        return false;
    }
    ABytes.resize(static_cast<qsizetype>(std::min<qint64>(info.st_size, AMost) + 1));
    qsizetype got = 0;
    while (got < ABytes.size()) {
        const ssize_t n = ::read(fd, ABytes.data() + got, static_cast<size_t>(ABytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            AWhy = ErrnoText();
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

// Puts the entries back, the last first. The errors, one a line; empty
// when all went back. Only the files the entries name are touched: the
// set-aside copy, the copy of it cut short ("<copy>.part"), the temporary.
QStringList UndoEntries(const std::vector<TRecordEntry>& AEntries)
{
    QStringList errors;
    for (auto it = AEntries.rbegin(); it != AEntries.rend(); ++it) {
        const TRecordEntry& e = *it;
        if (e.Kind == QLatin1String("folder")) {
            // Left when something not of the run is in it.
            QDir().rmdir(e.Path);
            continue;
        }
        // A folder in the place of a temporary is not the run's: the
        // temporary was never made there.
        const auto removeTemporary = [&errors](const QString& APath) {
            if (QFileInfo(APath).isFile() && !QFile::remove(APath))
                errors << QStringLiteral("Cannot remove %1 of a run that did not stand").arg(APath);
        };
        if (e.Kind == QLatin1String("made")) {
            removeTemporary(e.Path);
            continue;
        }
        try {
            if (e.Earlier.isEmpty()) {
                if ((QFileInfo::exists(e.Path) || QFileInfo(e.Path).isSymLink()) && !QFile::remove(e.Path))
                    errors << QStringLiteral("Cannot remove %1 of a run that did not stand").arg(e.Path);
            } else if (QFileInfo::exists(e.Earlier)) {
                ReplaceFile(e.Earlier, e.Path);
            } else if (!QFileInfo::exists(e.Path)) {
                errors << QStringLiteral("Neither %1 nor its earlier copy %2 is there").arg(e.Path, e.Earlier);
            } else if (!e.Temporary.isEmpty() && !QFileInfo::exists(e.Temporary)) {
                // Its new file was put in its place: the earlier one went aside
                // before, and is gone.
                errors << QStringLiteral("%1 holds the run's new file; its earlier copy %2 is not there")
                              .arg(e.Path, e.Earlier);
            }
            // Else an earlier file not set aside yet is still in its place.
        } catch (const EFileError& error) {
            errors << error.Message();
        }
        if (!e.Earlier.isEmpty())
            QFile::remove(e.Earlier + QStringLiteral(".part"));
        if (!e.Temporary.isEmpty())
            removeTemporary(e.Temporary);
    }
    return errors;
}

// The set-aside files and temporaries of a run that stood.
void DropEntries(const std::vector<TRecordEntry>& AEntries)
{
    for (const TRecordEntry& e : AEntries) {
        if (!e.Earlier.isEmpty()) {
            QFile::remove(e.Earlier);
            QFile::remove(e.Earlier + QStringLiteral(".part"));
        }
        if (!e.Temporary.isEmpty())
            QFile::remove(e.Temporary);
        if (e.Kind == QLatin1String("made"))
            QFile::remove(e.Path);
    }
}

// This computer, as a record names it.
struct TComputer {
    QString Host;
    QString Machine;
};

const TComputer& ThisComputer()
{
    static const TComputer computer{QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId())};
    return computer;
}

// A run record found on the disk, and what may be done with it.
struct TFoundRecord {
    enum TState {
        NotARecord,  // a file of that name that is not a record of the program
        Damaged,     // the program's mark, but not readable as a record
        Untrusted,   // it names a file that is not its run's in its folder
        Elsewhere,   // written on another computer
        Running,     // its program still runs on this computer
        Cut,         // a run that did not end: put back
        Stood        // a run that stood: its set-aside files dropped
    } State = NotARecord;
    QString Path;
    QString Measurement;  // the folder the record lies in + "/" + the measurement's name
    QString Why;
    QString Host;
    qint64 Pid = 0;
    std::vector<TRecordEntry> Entries;  // resolved in the record's folder
};

// The most a record may weigh; a larger file of its name is not one.
constexpr qint64 MaxRecordSize = qint64{16} << 20;

// Reads ARecord (in the folder AFolder, as given) for the run of AName's
// measurement. APartial: a record a program was writing
// ("<measurement>.run.<number>").
TFoundRecord ReadRecord(const QString& AFolder, const QString& AName, bool APartial)
{
    TFoundRecord found;
    found.Path = AFolder + QLatin1Char('/') + AName;
    QByteArray bytes;
    if (!ReadPlainFile(found.Path, MaxRecordSize, bytes, found.Why)) {
        found.State = IsPlainFile(found.Path) ? TFoundRecord::Damaged : TFoundRecord::NotARecord;
        found.Why = QStringLiteral("it cannot be read: %1").arg(found.Why);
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
    found.Measurement = AFolder + QLatin1Char('/') + name;
    found.Pid = pid;
    const QString expected = name + RecordSuffix + (APartial ? QStringLiteral(".%1").arg(pid) : QString());
    found.State = TFoundRecord::Untrusted;
    if (AName != expected) {
        found.Why = QStringLiteral("it names the measurement %1 but is named %2").arg(name, AName);
        return found;
    }
    if (measurement != name && Normal(QFileInfo(measurement).path()) != Normal(AFolder)) {
        found.Why = QStringLiteral("it names the measurement %1 of another folder").arg(measurement);
        return found;
    }
    // The computer it was written on: this one only when the record names
    // it, by its name and (where the system has one) its identity.
    const TComputer& here = ThisComputer();
    const QString host = record.value(QStringLiteral("host")).toString();
    const QString machine = record.value(QStringLiteral("machine")).toString();
    found.Host = host.isEmpty() ? machine : host;
    if (host.isEmpty() || host != here.Host || (!machine.isEmpty() && !here.Machine.isEmpty() && machine != here.Machine)) {
        found.State = TFoundRecord::Elsewhere;
        return found;
    }
    // A program of this computer still running: another one, or this one
    // while a run of its own is under way.
    const QString start = record.value(QStringLiteral("start")).toString();
    if (pid == ::getpid() ? (start == ProcessStart(pid) && TResultRun::Current()) : ProcessLives(pid, start)) {
        found.State = TFoundRecord::Running;
        return found;
    }
    // The age of the run's files is judged by the file system's clock where
    // the record has it (a shared folder's clock may differ from this one).
    const qint64 onDisk = record.value(QStringLiteral("begunOnDisk")).toInteger();
    const qint64 since = onDisk > 0 ? onDisk : begun;
    for (const QJsonValue& v : entries.toArray()) {
        const QJsonObject o = v.toObject();
        const TRecordEntry named{o.value(QStringLiteral("kind")).toString(), o.value(QStringLiteral("path")).toString(),
                                 o.value(QStringLiteral("earlier")).toString(),
                                 o.value(QStringLiteral("temporary")).toString()};
        TRecordEntry resolved;
        found.Why = EntryFault(AFolder, name, named, resolved);
        // What the run made new (a result, a folder) is younger than the
        // run: an older one of that name is somebody else's.
        const bool made = resolved.Kind == QLatin1String("folder") ||
                          (resolved.Kind == QLatin1String("file") && resolved.Earlier.isEmpty());
        if (found.Why.isEmpty() && made && OlderThan(resolved.Path, since))
            found.Why = QStringLiteral("\"%1\" is older than the run").arg(named.Path);
        // The run's files are plain files, its folders folders.
        for (const QString& path : {resolved.Kind == QLatin1String("folder") ? QString() : resolved.Path,
                                    resolved.Earlier, resolved.Temporary})
            if (found.Why.isEmpty() && !path.isEmpty() && (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) &&
                !IsPlainFile(path))
                found.Why = QStringLiteral("\"%1\" is not a plain file").arg(QDir(AFolder).relativeFilePath(path));
        if (found.Why.isEmpty() && resolved.Kind == QLatin1String("folder") && QFileInfo::exists(resolved.Path) &&
            (!QFileInfo(resolved.Path).isDir() || QFileInfo(resolved.Path).isSymLink()))
            found.Why = QStringLiteral("\"%1\" is not a folder").arg(named.Path);
        if (!found.Why.isEmpty())
            return found;
        found.Entries.push_back(resolved);
    }
    found.State = record.value(QStringLiteral("stood")).toBool() ? TFoundRecord::Stood : TFoundRecord::Cut;
    return found;
}

// What the user is told of a record that stays in its place.
QString StayingRecordText(const TFoundRecord& AFound)
{
    const QString measurement =
        AFound.Measurement.isEmpty() ? QFileInfo(AFound.Path).path() + QLatin1Char('/') +
                                           QFileInfo(AFound.Path).fileName().section(RecordSuffix, 0, 0)
                                     : AFound.Measurement;
    switch (AFound.State) {
    case TFoundRecord::NotARecord:
        return QStringLiteral("%1 is in the place of the record of a run of %2, but it is not such a record. "
                              "Rename or move it; then the results of %2 can be written.")
            .arg(AFound.Path, measurement);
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
        if (AFound.Host.isEmpty())
            return QStringLiteral("A run on %1 has not ended, on a computer its record %2 does not name. Finish it "
                                  "there, or remove %2 once no program converts that measurement.")
                .arg(measurement, AFound.Path);
        return QStringLiteral("A run of the computer %1 on %2 has not ended (its record %3). Finish it on %1, or "
                              "remove %3 once no program converts that measurement.")
            .arg(AFound.Host, measurement, AFound.Path);
    case TFoundRecord::Running:
        if (AFound.Pid == ::getpid())
            return QStringLiteral("A conversion of this program is still writing the results of %1 (its record %2). "
                                  "Try again when it has ended.")
                .arg(measurement, AFound.Path);
        return QStringLiteral("Another program on this computer (process %1) is still writing the results of %2 "
                              "(its record %3). Try again when it has ended.")
            .arg(AFound.Pid)
            .arg(measurement, AFound.Path);
    case TFoundRecord::Cut:
    case TFoundRecord::Stood:
        break;
    }
    return QStringLiteral("The earlier results of %1 could not all be put back after a run that did not end (its "
                          "record %2 stays for the next try).")
        .arg(measurement, AFound.Path);
}

QString MeasurementOf(const QString& APath, bool AWholeName)
{
    const QFileInfo info(APath);
    return info.path() + QLatin1Char('/') + (AWholeName ? info.completeBaseName() : info.baseName());
}

// The refusal of a run for AName while AOther is current.
QString BusyText(const TResultRun* AOther, const QString& AName)
{
    QString other = AOther ? AOther->Measurement() : QString();
    if (other.isEmpty())
        other = QStringLiteral("another measurement");
    return QStringLiteral("The results of %1 are being written by another conversion; %2 is not converted while it "
                          "runs. Nothing was written.")
        .arg(other, AName.isEmpty() ? QStringLiteral("this measurement") : AName);
}

}  // namespace

TResultRunStepHook& ResultRunStepHook()
{
    static TResultRunStepHook hook;
    return hook;
}

TResultRun::TResultRun(const QString& AMeasurement) : TResultRun(nullptr, AMeasurement) {}

TResultRun::TResultRun(TResultRun* AParent, const QString& AMeasurement)
{
    const QString name = AMeasurement.isEmpty() ? QString() : MeasurementOf(Normal(AMeasurement), true);
    if (AParent) {
        if (current().load() != AParent)
            throw EResultRunBusy(
                QStringLiteral("The results of %1 cannot join a run that has ended; nothing was written.")
                    .arg(name.isEmpty() ? QStringLiteral("this conversion") : name));
        FOuter = AParent;
        return;
    }
    TResultRun* expected = nullptr;
    if (!current().compare_exchange_strong(expected, this))
        throw EResultRunBusy(BusyText(expected, name));
    FState.Measurement = name;
    FState.Begun = QDateTime::currentMSecsSinceEpoch();
}

QString TResultRun::Refusal(const QString& AMeasurement)
{
    TResultRun* other = current().load();
    return other ? BusyText(other, AMeasurement.isEmpty() ? QString() : MeasurementOf(Normal(AMeasurement), true))
                 : QString();
}

TResultRun::~TResultRun()
{
    if (!Owner())
        return;
    if (!FStood)
        Undo();
    TResultRun* self = this;
    current().compare_exchange_strong(self, nullptr);
}

TResultRun* TResultRun::Current()
{
    return current().load();
}

QString TResultRun::RecordFile() const
{
    return (FOuter ? FOuter : this)->FState.Record;
}

TResultRun::TEntry* TResultRun::Find(const QString& ATarget)
{
    for (TEntry& e : Root()->FState.Entries)
        if (e.Kind == TEntry::File && e.Path == ATarget)
            return &e;
    return nullptr;
}

QString TResultRun::KindName(int AKind)
{
    return AKind == TEntry::File     ? QStringLiteral("file")
           : AKind == TEntry::Folder ? QStringLiteral("folder")
                                     : QStringLiteral("made");
}

std::vector<TRecordEntry> TResultRun::RecordEntries() const
{
    std::vector<TRecordEntry> entries;
    for (const TEntry& e : FState.Entries)
        entries.push_back({KindName(e.Kind), e.Path, e.Earlier, e.Temporary});
    return entries;
}

void TResultRun::Step(const char* AStep, const QString& APath)
{
    if (const TResultRunStepHook& hook = ResultRunStepHook())
        hook(AStep, APath);
}

void TResultRun::WriteRecord(bool AStood, bool ASync)
{
    TResultRun* root = Root();
    TState& s = root->FState;
    if (s.Measurement.isEmpty())
        s.Measurement = MeasurementOf(s.Entries.front().Path, false);
    const QString folder = QFileInfo(s.Measurement).path();
    const QString name = QFileInfo(s.Measurement).fileName();
    // The record names its files relative to its folder, and only files a
    // put-back there will take as the run's: what it would refuse is not
    // written at all.
    QJsonArray entries;
    for (const TEntry& e : s.Entries) {
        const QDir at(folder);
        const TRecordEntry named{KindName(e.Kind), at.relativeFilePath(e.Path),
                                 e.Earlier.isEmpty() ? QString() : at.relativeFilePath(e.Earlier),
                                 e.Temporary.isEmpty() ? QString() : at.relativeFilePath(e.Temporary)};
        TRecordEntry resolved;
        if (const QString fault = EntryFault(folder, name, named, resolved); !fault.isEmpty())
            throw EFileError(QStringLiteral("The run of %1 cannot write this file: %2; nothing of it was written.")
                                 .arg(s.Measurement, fault));
        QJsonObject o;
        o[QStringLiteral("kind")] = named.Kind;
        o[QStringLiteral("path")] = named.Path;
        if (!named.Earlier.isEmpty())
            o[QStringLiteral("earlier")] = named.Earlier;
        if (!named.Temporary.isEmpty())
            o[QStringLiteral("temporary")] = named.Temporary;
        entries.append(o);
    }
    if (s.Record.isEmpty()) {
        const QString record = s.Measurement + RecordSuffix;
        // A run cut there before is put back first; its record is in the way.
        PutBackCutRuns(folder);
        if (QFileInfo::exists(record) || QFileInfo(record).isSymLink())
            throw EFileError(RecordInTheWay(record) + QStringLiteral(" Nothing was written."));
        s.Record = record;
    }
    WriteDurably(
        s.Record,
        [&](qint64 AFileTime) {
            // The first record is made before the run changes anything: the
            // time the file system gave it is the run's beginning by the
            // clock of the files the run will make.
            if (s.BegunOnDisk == 0)
                s.BegunOnDisk = AFileTime;
            QJsonObject record;
            record[QStringLiteral("record")] = RecordMark;
            record[QStringLiteral("version")] = 2;
            record[QStringLiteral("host")] = ThisComputer().Host;
            record[QStringLiteral("machine")] = ThisComputer().Machine;
            record[QStringLiteral("pid")] = static_cast<qint64>(::getpid());
            record[QStringLiteral("start")] = ProcessStart(::getpid());
            record[QStringLiteral("measurement")] = name;
            record[QStringLiteral("begun")] = s.Begun;
            record[QStringLiteral("begunOnDisk")] = s.BegunOnDisk;
            record[QStringLiteral("stood")] = AStood;
            record[QStringLiteral("entries")] = entries;
            return QJsonDocument(record).toJson(QJsonDocument::Indented);
        },
        ASync);
}

void TResultRun::Note(const TEntry& AEntry)
{
    std::vector<TEntry>& entries = Root()->FState.Entries;
    entries.push_back(AEntry);
    try {
        // A file of the run on the disk before it changes; what is only made
        // (a temporary, a folder) costs no wait: a program that ends leaves
        // the record in the page cache all the same.
        WriteRecord(false, AEntry.Kind == TEntry::File);
    } catch (...) {
        // Not recorded, so not done.
        entries.pop_back();
        throw;
    }
}

void TResultRun::Keep(const QString& APath)
{
    const QString target = Normal(APath);
    if (Find(target))
        return;
    if (QFileInfo(target).isDir())
        throw EFileError(QStringLiteral("%1 cannot be written: a folder is in its place").arg(target));
    if (!QFileInfo::exists(target)) {
        Note({TEntry::File, target, QString(), QString()});
        Step("keep", target);
        return;
    }
    const QString earlier = KeptPathOf(target);
    Note({TEntry::File, target, earlier, QString()});
    Step("keep", target);
    // A copy: the file stays readable where it is until it is written.
    try {
        CopyDurably(target, earlier);
    } catch (...) {
        Root()->FState.Entries.pop_back();
        try {
            WriteRecord(false);
        } catch (const EFileError&) {
            // The record names a copy that is not there: the file stays.
        }
        throw;
    }
    Step("kept", target);
}

void TResultRun::Keep(const QStringList& ATargets)
{
    // Files not there yet cost one record for all; the others one each,
    // with their copies.
    std::vector<TEntry>& entries = Root()->FState.Entries;
    const size_t first = entries.size();
    QStringList existing;
    for (const QString& path : ATargets) {
        const QString target = Normal(path);
        if (Find(target))
            continue;
        if (QFileInfo(target).isDir())
            throw EFileError(QStringLiteral("%1 cannot be written: a folder is in its place").arg(target));
        if (QFileInfo::exists(target))
            existing << target;
        else
            entries.push_back({TEntry::File, target, QString(), QString()});
    }
    if (entries.size() > first) {
        try {
            WriteRecord(false);
        } catch (...) {
            entries.resize(first);
            throw;
        }
        for (size_t i = first; i < entries.size(); ++i)
            Step("keep", entries[i].Path);
    }
    for (const QString& target : existing)
        Keep(target);
}

void TResultRun::KeepFolder(const QString& AFolder)
{
    // The parts of the path that are not there yet, outermost first.
    QStringList missing;
    for (QString folder = Normal(AFolder); !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
        missing.prepend(folder);
        if (QFileInfo(folder).path() == folder)
            break;
    }
    for (const QString& folder : missing) {
        bool known = false;
        for (const TEntry& e : Root()->FState.Entries)
            known = known || (e.Kind == TEntry::Folder && e.Path == folder);
        if (known)
            continue;
        Note({TEntry::Folder, folder, QString(), QString()});
        Step("folder", folder);
    }
}

void TResultRun::Temporary(const QString& ATemporary)
{
    const QString path = Normal(ATemporary);
    for (const TEntry& e : Root()->FState.Entries)
        if ((e.Kind == TEntry::Made && e.Path == path) || e.Temporary == path)
            return;
    // Named before it is made: a file of that name already there is not the
    // run's, and is neither written over nor removed. (A folder there is
    // not recorded either: the writer cannot make its file and says so.)
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        return;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw EFileError(QStringLiteral("%1 is in the place of a temporary file of the run; rename or move it. "
                                        "Nothing was written.")
                             .arg(path));
    NoteTemporary(path);
}

void TResultRun::NoteTemporary(const QString& APath)
{
    const QString path = Normal(APath);
    for (const TEntry& e : Root()->FState.Entries)
        if ((e.Kind == TEntry::Made && e.Path == path) || e.Temporary == path)
            return;
    Note({TEntry::Made, path, QString(), QString()});
    Step("temporary", path);
}

void TResultRun::WillReplace(const QStringList& ATargets)
{
    std::vector<TEntry>& entries = Root()->FState.Entries;
    const size_t first = entries.size();
    for (const QString& path : ATargets) {
        const QString target = Normal(path);
        if (Find(target))
            continue;
        TEntry e{TEntry::File, target, QString(), QString()};
        e.Announced = true;
        if (QFileInfo::exists(target))
            e.Earlier = KeptPathOf(target);
        entries.push_back(e);
    }
    if (entries.size() == first)
        return;
    try {
        WriteRecord(false);
    } catch (...) {
        entries.resize(first);
        throw;
    }
}

void TResultRun::Replace(const QString& ATemporary, const QString& APath)
{
    const QString target = Normal(APath);
    const QString temporary = Normal(ATemporary);
    if (TEntry* e = Find(target); e && e->Announced) {
        // Recorded before: its earlier file goes aside now.
        e->Announced = false;
        const QString earlier = e->Earlier;
        NoteTemporary(temporary);
        Step("replace", target);
        if (earlier.isEmpty() || !QFileInfo::exists(target)) {
            ReplaceFile(temporary, target);
            return;
        }
        ReplaceFile(target, earlier);
        Step("set aside", target);
        try {
            ReplaceFile(temporary, target);
        } catch (...) {
            ReplaceFile(earlier, target);
            throw;
        }
        return;
    }
    if (Find(target)) {
        NoteTemporary(temporary);
        Step("replace", target);
        ReplaceFile(temporary, target);
        return;
    }
    if (!QFileInfo::exists(target)) {
        Note({TEntry::File, target, QString(), temporary});
        Step("replace", target);
        ReplaceFile(temporary, target);
        return;
    }
    // The earlier file is moved aside, not copied: a large result costs no
    // second write.
    const QString earlier = KeptPathOf(target);
    Note({TEntry::File, target, earlier, temporary});
    Step("replace", target);
    ReplaceFile(target, earlier);
    Step("set aside", target);
    try {
        ReplaceFile(temporary, target);
    } catch (...) {
        ReplaceFile(earlier, target);
        Root()->FState.Entries.pop_back();
        try {
            WriteRecord(false);
        } catch (const EFileError&) {
            // The record names a set-aside file that is not there: the file stays.
        }
        throw;
    }
}

void TResultRun::AfterStand(std::function<void()> AWork)
{
    Root()->FState.AfterStand.push_back(std::move(AWork));
}

void TResultRun::Stand()
{
    if (!Owner() || FStood || FUndone)
        return;
    const std::vector<TRecordEntry> entries = RecordEntries();
    if (!FState.Record.isEmpty()) {
        Step("stand", FState.Record);
        bool marked = true;
        try {
            // From here a cut run is finished, not put back.
            WriteRecord(true);
        } catch (const EFileError& e) {
            // The run stands once its record is gone: that goes first then.
            EventLog::RegisterEvent(e.Message());
            marked = false;
            QFile::remove(FState.Record);
        }
        if (marked)
            Step("stood", FState.Record);
    }
    FStood = true;
    DropEntries(entries);
    if (!FState.Record.isEmpty()) {
        QFile::remove(FState.Record);
        SyncFolder(QFileInfo(FState.Record).path());
    }
    FState.Entries.clear();
    const std::vector<std::function<void()>> work = std::move(FState.AfterStand);
    FState.AfterStand.clear();
    for (const std::function<void()>& w : work)
        w();
}

void TResultRun::Undo()
{
    if (!Owner() || FStood || FUndone)
        return;
    FUndone = true;
    const std::vector<TRecordEntry> entries = RecordEntries();
    const QStringList errors = UndoEntries(entries);
    for (const QString& e : errors)
        EventLog::RegisterEvent(e);
    // Kept for the next chance when something could not be put back.
    if (errors.isEmpty() && !FState.Record.isEmpty()) {
        QFile::remove(FState.Record);
        SyncFolder(QFileInfo(FState.Record).path());
    }
    const QString measurement = FState.Measurement;
    const qint64 begun = FState.Begun;
    FState = TState();
    FState.Measurement = measurement;
    FState.Begun = begun;
}

void PutResultInPlace(const QString& ATemporary, const QString& ATarget)
{
    if (TResultRun* run = TResultRun::Current())
        run->Replace(ATemporary, ATarget);
    else
        ReplaceFile(ATemporary, ATarget);
}

void NoteResultsToReplace(const QStringList& ATargets)
{
    if (TResultRun* run = TResultRun::Current())
        run->WillReplace(ATargets);
}

void NoteResultTemporary(const QString& ATemporary)
{
    if (TResultRun* run = TResultRun::Current())
        run->Temporary(ATemporary);
}

QString PutBackCutRuns(const QString& AFolder)
{
    if (AFolder.isEmpty())
        return QString();
    QFileInfo info(AFolder);
    const QString folder = info.isDir() ? Normal(AFolder) : Normal(info.path());
    const QDir dir(folder);
    if (!dir.exists())
        return QString();
    QStringList errors;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // The record a program was writing when it ended: removed when it
        // proves to be one of a program of this computer that ended.
        static const QRegularExpression partialRecord(QStringLiteral("^.+\\.run\\.(\\d+)$"));
        if (partialRecord.match(name).hasMatch()) {
            const TFoundRecord partial = ReadRecord(folder, name, true);
            if (partial.State == TFoundRecord::Cut || partial.State == TFoundRecord::Stood)
                QFile::remove(path);
            continue;
        }
        // The record of this program's own run under way is found Running.
        if (!name.endsWith(RecordSuffix))
            continue;
        const TFoundRecord found = ReadRecord(folder, name, false);
        if (found.State == TFoundRecord::NotARecord || found.State == TFoundRecord::Running)
            continue;
        if (found.State == TFoundRecord::Stood) {
            DropEntries(found.Entries);
            QFile::remove(path);
            continue;
        }
        if (found.State != TFoundRecord::Cut) {
            // Left as it is; said each time it is found.
            const QString error = StayingRecordText(found);
            EventLog::RegisterEvent(error);
            errors << error;
            continue;
        }
        const QStringList failed = UndoEntries(found.Entries);
        if (failed.isEmpty()) {
            QFile::remove(path);
            SyncFolder(folder);
            EventLog::RegisterEvent(QStringLiteral("The earlier results of %1 were put back: the run that was "
                                                   "replacing them did not end")
                                        .arg(found.Measurement));
            continue;
        }
        const QString error = QStringLiteral("The earlier results of %1 could not all be put back after a run that "
                                             "did not end (its record %2 stays for the next try): %3")
                                  .arg(found.Measurement, path, failed.join(QStringLiteral("; ")));
        EventLog::RegisterEvent(error);
        errors << error;
    }
    return errors.join(QLatin1Char('\r'));
}

QString RecordInTheWay(const QString& ARecord)
{
    const QFileInfo info(ARecord);
    if (!info.exists() && !info.isSymLink())
        return QString();
    return StayingRecordText(ReadRecord(Normal(info.path()), info.fileName(), false));
}

QString NumberedCopiesFolderFault(const QString& AMeasurement, const QString& AFolder)
{
    const QString measurement = MeasurementOf(Normal(AMeasurement), true);
    const QString folder = QFileInfo(measurement).path();
    QString absolute, relative;
    QString fault = Locate(folder, Normal(AFolder), absolute, relative);
    if (fault.isEmpty())
        fault = NameFault(QFileInfo(measurement).fileName(), relative, TRole::Folder);
    return fault.isEmpty() ? QString()
                           : QStringLiteral("The numbered copies of %1 are kept in a numbered folder beside it; %2 %3.")
                                 .arg(measurement, AFolder, fault);
}

QString PutBackCutRunsOf(const QString& AMeasurement)
{
    if (AMeasurement.isEmpty())
        return QString();
    PutBackCutRuns(AMeasurement);
    return RecordInTheWay(MeasurementOf(Normal(AMeasurement), true) + RecordSuffix);
}

QString PutBackCutRunsIn(const QStringList& AFolders)
{
    QSet<QString> seen;
    QStringList errors;
    for (const QString& f : AFolders) {
        if (f.isEmpty())
            continue;
        const QFileInfo info(f);
        const QString folder = info.isDir() ? Normal(f) : Normal(info.path());
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        const QString error = PutBackCutRuns(folder);
        if (!error.isEmpty())
            errors << error;
    }
    return errors.join(QLatin1Char('\r'));
}

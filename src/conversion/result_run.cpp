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
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "conversion/conversion_text_file.h"
#include "foundation/event_log.h"
#include "foundation/globals_registry.h"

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

// A free name beside ATarget for its earlier bytes.
QString KeptPathOf(const QString& ATarget)
{
    QString path = ATarget + QStringLiteral(".kept");
    for (int n = 1; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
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

// The whole of ABytes to APath (with ASync on the disk before the call
// returns): written beside it and renamed over it, so a reader sees the old
// or the new record.
void WriteDurably(const QString& APath, const QByteArray& ABytes, bool ASync)
{
    const QString temporary = APath + QLatin1Char('.') + QString::number(::getpid());
    const QByteArray name = QFile::encodeName(temporary);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EFileError(QStringLiteral("Cannot write %1: %2").arg(temporary, ErrnoText()));
    const char* at = ABytes.constData();
    qsizetype left = ABytes.size();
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
    const int in = ::open(QFile::encodeName(ASource).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again: %2").arg(ASource, ErrnoText()));
    struct stat info {};
    const mode_t mode = ::fstat(in, &info) == 0 ? (info.st_mode & 07777) : 0644;
    const QByteArray partialName = QFile::encodeName(partial);
    const int out = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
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

// What a writer may leave of APath when its process ends in the middle: a
// QSaveFile's temporary (the name and six letters or digits, where the file
// system has no unnamed files), a row spill file ("." + the name + a
// number), a copy cut short (".part"). The first two only when made since
// ABegun (ms since the epoch): a file of such a name from before the run is
// not the run's.
void RemoveLeftoversOf(const QString& APath, qint64 ABegun)
{
    const QFileInfo info(APath);
    const QString name = info.fileName();
    if (name.isEmpty())
        return;
    const QString escaped = QRegularExpression::escape(name);
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(%1\\.[A-Za-z0-9]{6})|(\\.%1\\.[0-9a-z]{1,13})").arg(escaped)));
    // Set-aside copies of other runs are not a writer's.
    const QRegularExpression kept(QRegularExpression::anchoredPattern(QStringLiteral("%1\\.kept\\d*").arg(escaped)));
    const QDir folder = info.dir();
    QFile::remove(APath + QStringLiteral(".part"));
    // The clocks of file system and program may differ by a little.
    const qint64 since = ABegun - 2000;
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!pattern.match(entry).hasMatch() || kept.match(entry).hasMatch())
            continue;
        const QString path = folder.filePath(entry);
        if (QFileInfo(path).lastModified().toMSecsSinceEpoch() >= since)
            QFile::remove(path);
    }
}

// Puts the entries back, the last first. The errors, one a line; empty
// when all went back.
QStringList UndoEntries(const std::vector<TRecordEntry>& AEntries, qint64 ABegun)
{
    QStringList errors;
    for (auto it = AEntries.rbegin(); it != AEntries.rend(); ++it) {
        const TRecordEntry& e = *it;
        if (e.Kind == QLatin1String("folder")) {
            // Left when something not of the run is in it.
            QDir().rmdir(e.Path);
            continue;
        }
        if (e.Kind == QLatin1String("file")) {
            try {
                if (e.Earlier.isEmpty()) {
                    if ((QFileInfo::exists(e.Path) || QFileInfo(e.Path).isSymLink()) && !QFile::remove(e.Path))
                        errors << QStringLiteral("Cannot remove %1 of a run that did not stand").arg(e.Path);
                } else if (QFileInfo::exists(e.Earlier)) {
                    ReplaceFile(e.Earlier, e.Path);
                }
                // An earlier file not set aside yet is still in its place.
            } catch (const EFileError& error) {
                errors << error.Message();
            }
            if (!e.Earlier.isEmpty())
                RemoveLeftoversOf(e.Earlier, ABegun);
            if (!e.Temporary.isEmpty()) {
                QFile::remove(e.Temporary);
                RemoveLeftoversOf(e.Temporary, ABegun);
            }
        } else if (e.Kind == QLatin1String("made")) {
            QFile::remove(e.Path);
        }
        RemoveLeftoversOf(e.Path, ABegun);
    }
    return errors;
}

// The set-aside files and temporaries of a run that stood.
void DropEntries(const std::vector<TRecordEntry>& AEntries, qint64 ABegun)
{
    for (const TRecordEntry& e : AEntries) {
        if (!e.Earlier.isEmpty()) {
            QFile::remove(e.Earlier);
            RemoveLeftoversOf(e.Earlier, ABegun);
        }
        if (!e.Temporary.isEmpty())
            QFile::remove(e.Temporary);
        if (e.Kind == QLatin1String("made"))
            QFile::remove(e.Path);
    }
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
    if (s.Record.isEmpty()) {
        if (s.Measurement.isEmpty())
            s.Measurement = MeasurementOf(s.Entries.front().Path, false);
        const QString record = s.Measurement + RecordSuffix;
        // A run cut there before is put back first; its record is in the way.
        PutBackCutRuns(QFileInfo(record).path());
        if (QFileInfo::exists(record))
            throw EFileError(QStringLiteral("The earlier results of %1 could not be put back after a run that did "
                                            "not end (%2); nothing was written.")
                                 .arg(s.Measurement, record));
        s.Record = record;
    }
    QJsonArray entries;
    for (const TEntry& e : s.Entries) {
        QJsonObject o;
        o[QStringLiteral("kind")] = KindName(e.Kind);
        o[QStringLiteral("path")] = e.Path;
        if (!e.Earlier.isEmpty())
            o[QStringLiteral("earlier")] = e.Earlier;
        if (!e.Temporary.isEmpty())
            o[QStringLiteral("temporary")] = e.Temporary;
        entries.append(o);
    }
    QJsonObject record;
    record[QStringLiteral("record")] = RecordMark;
    record[QStringLiteral("pid")] = static_cast<qint64>(::getpid());
    record[QStringLiteral("start")] = ProcessStart(::getpid());
    record[QStringLiteral("measurement")] = s.Measurement;
    record[QStringLiteral("begun")] = s.Begun;
    record[QStringLiteral("stood")] = AStood;
    record[QStringLiteral("entries")] = entries;
    WriteDurably(s.Record, QJsonDocument(record).toJson(QJsonDocument::Indented), ASync);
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
        Temporary(temporary);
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
        Temporary(temporary);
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
    DropEntries(entries, FState.Begun);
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
    const QStringList errors = UndoEntries(entries, FState.Begun);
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
    const TResultRun* own = TResultRun::Current();
    const QString ownRecord = own ? own->RecordFile() : QString();
    QStringList errors;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        // The record of a program that ended while writing it.
        static const QRegularExpression partialRecord(QStringLiteral("^.+\\.run\\.(\\d+)$"));
        if (const QRegularExpressionMatch m = partialRecord.match(name); m.hasMatch()) {
            const qint64 pid = m.captured(1).toLongLong();
            if (pid != ::getpid() && ProcessStart(pid).isEmpty())
                QFile::remove(path);
            continue;
        }
        if (!name.endsWith(RecordSuffix) || path == ownRecord)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject record = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        if (record.value(QStringLiteral("record")).toString() != RecordMark)
            continue;  // not ours
        const qint64 pid = record.value(QStringLiteral("pid")).toInteger();
        if (pid != ::getpid() && ProcessLives(pid, record.value(QStringLiteral("start")).toString()))
            continue;  // a run still going on in another program
        std::vector<TRecordEntry> entries;
        for (const QJsonValue& v : record.value(QStringLiteral("entries")).toArray()) {
            const QJsonObject o = v.toObject();
            entries.push_back({o.value(QStringLiteral("kind")).toString(), o.value(QStringLiteral("path")).toString(),
                               o.value(QStringLiteral("earlier")).toString(),
                               o.value(QStringLiteral("temporary")).toString()});
        }
        const QString measurement = record.value(QStringLiteral("measurement")).toString();
        const qint64 begun = record.value(QStringLiteral("begun")).toInteger();
        if (record.value(QStringLiteral("stood")).toBool()) {
            DropEntries(entries, begun);
            QFile::remove(path);
            continue;
        }
        const QStringList failed = UndoEntries(entries, begun);
        if (failed.isEmpty()) {
            QFile::remove(path);
            SyncFolder(folder);
            EventLog::RegisterEvent(QStringLiteral("The earlier results of %1 were put back: the run that was "
                                                   "replacing them did not end")
                                        .arg(measurement));
            continue;
        }
        const QString error = QStringLiteral("The earlier results of %1 could not all be put back after a run that "
                                             "did not end: %2")
                                  .arg(measurement, failed.join(QStringLiteral("; ")));
        EventLog::RegisterEvent(error);
        errors << error;
    }
    return errors.join(QLatin1Char('\r'));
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

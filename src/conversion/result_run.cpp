#include "conversion/result_run.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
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
#include "foundation/part_file_write.h"
#include "foundation/process_identity.h"

namespace {

// The run of this moment. The conversion may run on a worker thread while
// the run that holds it was made on the main thread: one pointer for all.
std::atomic<TResultRun*>& current()
{
    static std::atomic<TResultRun*> run{nullptr};
    return run;
}

const GlobalsRegistrar stepHookReset("conversion", [] {
    ResultRunStepHook() = nullptr;
    UnnamedFilesAbsentHook() = nullptr;
});

QString KeptPathOf(const QString& ATarget)
{
    // Nor may the copy's partial name ("<copy>.part") be another file's.
    const auto taken = [](const QString& APath) {
        for (const QString& p : {APath, APath + QStringLiteral(".part")})
            if (NameTaken(p))
                return true;
        return false;
    };
    QString path = ATarget + QStringLiteral(".kept");
    for (int n = 1; taken(path); ++n)
        path = ATarget + QStringLiteral(".kept") + QString::number(n);
    return path;
}

// The bytes AMake gives to APath (with ASync on the disk before the call
// returns): written beside it and renamed over it, so a reader sees the old
// or the new record. AMake is given the time of the file system when the
// new file was made (ms since the epoch; 0 when it cannot be read). The
// temporary is "<file>.<AWriter>" (this process when empty): the record's
// own writer as RecordWriterTag names it (its process and process name
// space), a name only that record's writer takes. Where the file system
// allows it, the file is made without a name
// and takes that name only once it is whole, so a writer cut short leaves
// nothing behind; elsewhere (FAT, network shares) a writer cut short leaves
// an empty file or the beginning of a record there, which the next writer
// of that record removes (the callers write only under the record's lock,
// or where the folder gives none, as its computer and process allow). The
// file is readable by every account, whatever the umask: another account
// that may take the run's lock must be able to read its record. ANew: the
// file is made new, never over one of its name, as a lock would keep out a
// second writer: by a link, or else by a rename that replaces nothing (FAT,
// SMB shares). Where neither is given (some shares), a file made new claims
// the name first and is renamed over: that claim names this computer, this
// process and its start in the one write after its making, so a reader
// meets an empty claim only in that moment, or where its maker was cut
// there; and it is renamed over only while the name still leads to it
// (run_record.h: how a claim found is read, and when it is taken back).
// False when the name was taken; the file is then as it was.
bool WriteDurably(const QString& APath, const std::function<QByteArray(qint64)>& AMake, bool ASync,
                  const QString& AWriter = QString(), bool ANew = false)
{
    const QString temporary =
        APath + QLatin1Char('.') + (AWriter.isEmpty() ? RecordWriterTag(::getpid(), ProcessSpace()) : AWriter);
    const QByteArray name = QFile::encodeName(temporary);
    const QString folder = QFileInfo(APath).path();
    // The name taken: the program's own leftover goes (once), anything else
    // stays and is named.
    bool cleared = false;
    const auto leftoverCleared = [&] {
        if (cleared || !IsRecordLeftover(temporary, true))
            return false;
        cleared = true;
        return ::unlink(name.constData()) == 0 || errno == ENOENT;
    };
    const auto inTheWay = [&] {
        return EFileError(
            QStringLiteral("Cannot write %1: %2 is in the place of its temporary; rename or move it.").arg(APath, temporary));
    };
    const TUnnamedFilesAbsentHook& absent = UnnamedFilesAbsentHook();
    bool unnamed = !(absent && absent(folder));
    for (;;) {
        int fd = -1;
        if (unnamed) {
            fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
            unnamed = fd >= 0;
        }
        if (!unnamed) {
            // Made new: a file of that name that is there is not overwritten.
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0 && errno == EEXIST) {
                if (leftoverCleared())
                    continue;
                throw inTheWay();
            }
            if (fd < 0)
                throw EFileError(QStringLiteral("Cannot write %1: %2").arg(temporary, ErrnoText(errno)));
        }
        (void)::fchmod(fd, 0644);
        struct stat made {};
        const qint64 madeAt = ::fstat(fd, &made) == 0
                                  ? qint64{made.st_mtim.tv_sec} * 1000 + made.st_mtim.tv_nsec / 1000000
                                  : 0;
        const auto drop = [&] {
            ::close(fd);
            if (!unnamed)
                ::unlink(name.constData());
        };
        QByteArray bytes;
        try {
            bytes = AMake(madeAt);
        } catch (...) {
            drop();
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
        // The bytes are on the disk before the name is; the journal of the
        // file system keeps the renames of the run in their order.
        ok = ok && (!ASync || ::fdatasync(fd) == 0);
        if (!ok) {
            const QString why = ErrnoText(errno);
            drop();
            throw EFileError(QStringLiteral("Cannot write %1: %2").arg(APath, why));
        }
        const QByteArray path = QFile::encodeName(APath);
        if (unnamed) {
            // Made new, it takes its own name at once.
            const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(fd);
            const QByteArray& target = ANew ? path : name;
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0) {
                const int error = errno;
                ::close(fd);
                if (error == EEXIST) {
                    if (ANew)
                        return false;
                    if (leftoverCleared())
                        continue;
                    throw inTheWay();
                }
                // No way to name it here: written again under its name.
                unnamed = false;
                continue;
            }
            if (ANew) {
                ::close(fd);
                return true;
            }
        }
        ::close(fd);
        int claim = -1;
        if (ANew) {
            if (::link(name.constData(), path.constData()) == 0) {
                ::unlink(name.constData());
                return true;
            }
            int error = errno;
            if (error != EEXIST) {
                if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0)
                    return true;
                error = errno;
            }
            // Neither given (such a rename fails with EINVAL there): the
            // name is claimed.
            if (error != EEXIST) {
                claim = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
                error = claim < 0 ? errno : 0;
                if (claim >= 0) {
                    (void)::fchmod(claim, 0644);
                    const QByteArray maker = RunClaimText();
                    const ssize_t written = ::write(claim, maker.constData(), static_cast<size_t>(maker.size()));
                    if (written != maker.size()) {
                        error = written < 0 ? errno : ENOSPC;
                        if (StillNamed(claim, path))
                            ::unlink(path.constData());
                        ::close(claim);
                        claim = -1;
                    }
                }
            }
            if (claim < 0) {
                ::unlink(name.constData());
                if (error == EEXIST)
                    return false;
                throw EFileError(QStringLiteral("Cannot write %1: %2").arg(APath, ErrnoText(error)));
            }
            if (const TResultRunStepHook& hook = ResultRunStepHook())
                hook("claimed", APath);
            // Taken back meanwhile (its maker thought gone): the name is
            // another's now, or free to be tried again.
            if (!StillNamed(claim, path)) {
                ::close(claim);
                ::unlink(name.constData());
                return false;
            }
        }
        if (::rename(name.constData(), path.constData()) != 0) {
            const QString error = ErrnoText(errno);
            ::unlink(name.constData());
            if (claim >= 0 && StillNamed(claim, path))
                ::unlink(path.constData());
            if (claim >= 0)
                ::close(claim);
            throw EFileError(QStringLiteral("Cannot write %1: %2").arg(APath, error));
        }
        if (claim >= 0)
            ::close(claim);
        return true;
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
        throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again: %2").arg(ASource, ErrnoText(errno)));
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again: it is not a plain file").arg(ASource));
    }
    const mode_t mode = info.st_mode & 07777;
    const QByteArray partialName = QFile::encodeName(partial);
    const int out = ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const QString why = ErrnoText(errno);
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
    // The copy bears the earlier file's times: put back, it is that file.
    const timespec times[2] = {info.st_atim, info.st_mtim};
    ok = ok && ::futimens(out, times) == 0;
    ok = ok && ::fdatasync(out) == 0;
    const QString why = ok ? QString() : ErrnoText(errno);
    ::close(out);
    ::close(in);
    if (!ok || ::rename(partialName.constData(), QFile::encodeName(ATarget).constData()) != 0) {
        const QString error = ok ? ErrnoText(errno) : why;
        ::unlink(partialName.constData());
        throw EFileError(QStringLiteral("Cannot keep %1 while it is converted again: %2").arg(ASource, error));
    }
}

// What a put-back (or the undo of a run) did.
struct TUndone {
    // What a later try may still do (a file that could not be renamed or
    // removed now): the record stays for it.
    QStringList Failed;
    // Results that no try can bring back: their earlier copies are gone.
    QStringList Lost;
    // Files in a result's place that are neither provably the run's nor
    // provably the earlier one: left as they are, never removed.
    QStringList Unplaced;
};

void UndoStep(const char* AStep, const QString& APath)
{
    if (const TResultRunStepHook& hook = ResultRunStepHook())
        hook(AStep, APath);
}

// Removes the file APath (not a folder); true when it is gone. AWhy: the
// system's reason when it is not.
bool RemoveFile(const QString& APath, QString& AWhy)
{
    if (::unlink(QFile::encodeName(APath).constData()) == 0 || errno == ENOENT)
        return true;
    AWhy = ErrnoText(errno);
    return false;
}

// Writes durably into the record that the entries at the given indexes
// come back, before the first of them is moved; raises EFileError when it
// cannot.
using TWriteAhead = std::function<void(const std::vector<size_t>&)>;

// Puts the entries back. Only the files the entries name are touched: the
// result, its set-aside copy, the copy of it cut short ("<copy>.part"), the
// temporary. What the run made goes first (its temporaries, the copies it
// cut short, the results that had no earlier file: that frees the room the
// record may need); then the record is told which earlier files come back
// (AWriteAhead), and only then are they moved back; the folders the run
// made go last. Each step can be cut or fail and be tried again, in this
// folder or in a copy of it: a later try knows from the record alone which
// earlier files came back. A file in a result's place is removed only when
// the record shows that the earlier file has not come back there; one that
// is neither provably the run's nor provably the earlier file stays and is
// named. AVersion: the record's (what it can show; see run_record.h).
TUndone UndoEntries(const std::vector<TRecordEntry>& AEntries, int AVersion, const TWriteAhead& AWriteAhead)
{
    TUndone undone;
    QStringList& errors = undone.Failed;
    const auto remove = [&errors](const QString& APath) {
        UndoStep("drop", APath);
        QString why;
        if (RemoveFile(APath, why))
            return true;
        errors << QStringLiteral("Cannot remove %1 of a run that did not stand: %2").arg(APath, why);
        return false;
    };
    // A folder in the place of a temporary is not the run's: the temporary
    // was never made there.
    const auto removeTemporary = [&](const QString& APath) {
        if (QFileInfo(APath).isFile())
            remove(APath);
    };
    const auto isFile = [](const TRecordEntry& AEntry) { return AEntry.Kind == QLatin1String("file"); };

    // Records that do not say what was set aside: whether the run's
    // temporary had been put over the result, as this try found it.
    std::vector<bool> temporaryGone(AEntries.size());
    for (size_t i = 0; i < AEntries.size(); ++i)
        temporaryGone[i] = !AEntries[i].Temporary.isEmpty() && !NameTaken(AEntries[i].Temporary);

    for (auto it = AEntries.rbegin(); it != AEntries.rend(); ++it) {
        const TRecordEntry& e = *it;
        if (e.Kind == QLatin1String("made")) {
            removeTemporary(e.Path);
            continue;
        }
        if (!isFile(e))
            continue;
        if (e.Earlier.isEmpty() && NameTaken(e.Path))
            remove(e.Path);
        if (!e.Earlier.isEmpty() && QFileInfo(e.Earlier + QStringLiteral(".part")).isFile())
            remove(e.Earlier + QStringLiteral(".part"));
        if (!e.Temporary.isEmpty())
            removeTemporary(e.Temporary);
    }

    std::vector<bool> listed(AEntries.size());
    std::vector<size_t> comingBack;
    for (size_t i = 0; i < AEntries.size(); ++i) {
        const TRecordEntry& e = AEntries[i];
        listed[i] = e.ComingBack;
        if (isFile(e) && !e.Earlier.isEmpty() && !e.ComingBack && QFileInfo::exists(e.Earlier))
            comingBack.push_back(i);
    }
    if (!comingBack.empty() && AWriteAhead) {
        try {
            AWriteAhead(comingBack);
        } catch (const EFileError& error) {
            // Nothing comes back that the record does not know of.
            errors << error.Message();
            return undone;
        }
        for (const size_t i : comingBack)
            listed[i] = true;
    }

    for (size_t i = AEntries.size(); i-- > 0;) {
        const TRecordEntry& e = AEntries[i];
        if (!isFile(e) || e.Earlier.isEmpty())
            continue;
        const bool there = NameTaken(e.Path);
        const qint64 earlierSize = MarkedSize(e.KeptAs);
        const bool otherSize = earlierSize >= 0 && QFileInfo(e.Path).size() != earlierSize;
        const auto unplaced = [&](const QString& AWhy) {
            undone.Unplaced << QStringLiteral("%1 (its earlier copy %2 is gone; %3)").arg(e.Path, e.Earlier, AWhy);
        };
        try {
            if (QFileInfo::exists(e.Earlier)) {
                UndoStep("restore", e.Path);
                ReplaceFile(e.Earlier, e.Path);
            } else if (!there) {
                undone.Lost << QStringLiteral("%1 (neither it nor its earlier copy %2 is there)").arg(e.Path, e.Earlier);
            } else if (listed[i]) {
                // Brought back by an earlier try: its copy went in that move.
                if (otherSize)
                    unplaced(QStringLiteral("what is in its place now is not of the earlier file's size"));
            } else if (HasFileMark(e.Path, e.KeptAs)) {
                // The earlier file by its size and time: it never changed, or a
                // try of an earlier version brought it back.
            } else if (AVersion >= ListedRecordVersion ? e.Aside
                                                        : AVersion >= LockedRecordVersion && e.Aside && otherSize) {
                // Set aside, and no try brought it back (the record lists
                // every one that did; or its size is not the earlier one's):
                // what is in its place is the run's unfinished file.
                if (remove(e.Path))
                    undone.Lost << QStringLiteral("%1 (its earlier copy %2 is gone; the run's unfinished file was "
                                                  "removed)")
                                       .arg(e.Path, e.Earlier);
            } else if (AVersion >= LockedRecordVersion ? e.Aside : temporaryGone[i]) {
                // A record of an earlier version: a try of that version may
                // have brought it back without writing so.
                unplaced(QStringLiteral("nothing shows whether the file in its place is the earlier one or the "
                                        "run's unfinished one"));
            }
            // Else the earlier file never left its place.
        } catch (const EFileError& error) {
            errors << error.Message();
        }
    }

    for (auto it = AEntries.rbegin(); it != AEntries.rend(); ++it) {
        // Left when something not of the run is in it.
        if (it->Kind == QLatin1String("folder") && QFileInfo(it->Path).isDir()) {
            UndoStep("drop folder", it->Path);
            QDir().rmdir(it->Path);
        }
    }
    return undone;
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

// What the user is told of a lock in the way of a run of the record ARecord.
QString LockText(const TRunLock& ALock, const QString& ARecord)
{
    const QString measurement = ARecord.left(ARecord.size() - RunRecordSuffix().size());
    if (ALock.State() == TRunLock::Held) {
        TFoundRecord running;
        running.State = TFoundRecord::Running;
        running.Path = ARecord;
        running.Measurement = measurement;
        running.LockHeld = true;
        running.LockFile = ARecord + QStringLiteral(".lock");
        running.Pid = ALock.Holder();
        running.Host = running.Pid > 0 ? ThisComputer().Host : QString();
        return StayingRecordText(running);
    }
    if (ALock.State() == TRunLock::NoLock) {
        // Without a lock file there is only the folder to check.
        const QString check =
            NameTaken(ARecord + QStringLiteral(".lock"))
                ? QStringLiteral("the folder and read that file (its owner can remove it once no program converts "
                                 "%1)")
                      .arg(measurement)
                : QStringLiteral("the folder %1").arg(QFileInfo(ARecord).path());
        return QStringLiteral("%1. Without its lock another program could take this run's files for those of a run "
                              "that did not end. Check that you may write %2; then try again.")
            .arg(ALock.Why(), check);
    }
    return QStringLiteral("%1. Rename or move it; then the results of %2 can be written.").arg(ALock.Why(), measurement);
}

// The lock of ARecord: AHeld when it is that record's, else taken now.
struct TLockFor {
    TLockFor(const QString& ARecord, const TRunLock* AHeld)
    {
        if (AHeld && AHeld->Record() == ARecord && AHeld->State() == TRunLock::Taken) {
            Lock = AHeld;
        } else {
            Own = TRunLock(ARecord);
            Lock = &Own;
        }
    }
    TRunLock Own;
    const TRunLock* Lock = nullptr;
};

// How a record is read under ALock.
TRecordReading ReadingUnder(const TRunLock* ALock, bool APartial = false)
{
    TRecordReading reading;
    reading.Partial = APartial;
    reading.Lock = ALock;
    reading.OwnRunCurrent = TResultRun::Current() != nullptr;
    return reading;
}

// The record ARecord, read under the lock AHeld or its own; AInTheWay:
// what is said of a file in the lock's place (the record is not read then).
TFoundRecord FindRecord(const QString& ARecord, const TRunLock* AHeld, QString& AInTheWay)
{
    const TLockFor lock(NormalPath(ARecord), AHeld);
    if (lock.Lock->State() == TRunLock::InTheWay) {
        AInTheWay = LockText(*lock.Lock, ARecord);
        return TFoundRecord();
    }
    const QFileInfo info(ARecord);
    return ReadRecord(NormalPath(info.path()), info.fileName(), ReadingUnder(lock.Lock));
}

// What stays in the place of a record, and whether it is a live run's.
struct TStaying {
    QString Text;
    bool Running = false;
};

// What stays in the place of the record ARecord, read under the lock AHeld
// or its own; empty when nothing does.
TStaying StayingText(const QString& ARecord, const TRunLock* AHeld)
{
    const QFileInfo info(ARecord);
    if (!info.exists() && !info.isSymLink())
        return TStaying();
    QString inTheWay;
    const TFoundRecord found = FindRecord(ARecord, AHeld, inTheWay);
    if (!inTheWay.isEmpty())
        return {inTheWay, false};
    return {StayingRecordText(found), found.State == TFoundRecord::Running};
}

// How a put-back goes.
struct TPutBackOptions {
    const TRunLock* Held = nullptr;  // the lock the calling run holds
    QString Record;                  // the record of the measurement put back (else the calling run's)
    QString OtherComputerEnded;      // a record the user said is of an ended run
    TPutBackAccount* Account = nullptr;  // what was put back and what could not
};

// What a put-back in a folder left: the records that stay, by path, with
// what the user is told of each (why it stopped, where it tried).
struct TPutBackLeft {
    QStringList Errors;
    QHash<QString, TStaying> Staying;
    // What stays in the place of ARecord: as the put-back found it, else as
    // it is read now.
    TStaying Of(const QString& ARecord, const TRunLock* AHeld) const
    {
        if (!NameTaken(ARecord))
            return TStaying();
        const auto at = Staying.constFind(NormalPath(ARecord));
        return at != Staying.constEnd() ? at.value() : StayingText(ARecord, AHeld);
    }
};

TPutBackLeft PutBackIn(const QString& AFolder, const TPutBackOptions& AOptions);

}  // namespace

TResultRunStepHook& ResultRunStepHook()
{
    static TResultRunStepHook hook;
    return hook;
}

TUnnamedFilesAbsentHook& UnnamedFilesAbsentHook()
{
    static TUnnamedFilesAbsentHook hook;
    return hook;
}

TResultRun::TResultRun(const QString& AMeasurement) : TResultRun(nullptr, AMeasurement) {}

TResultRun::TResultRun(TResultRun* AParent, const QString& AMeasurement)
{
    const QString name = AMeasurement.isEmpty() ? QString() : MeasurementOf(NormalPath(AMeasurement), true);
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
    return other ? BusyText(other, AMeasurement.isEmpty() ? QString() : MeasurementOf(NormalPath(AMeasurement), true))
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

TResultRun* TResultRun::Open()
{
    TResultRun* run = current().load();
    return run && !run->FStood && !run->FUndone ? run : nullptr;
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
        entries.push_back({KindName(e.Kind), e.Path, e.Earlier, e.Temporary, e.Aside, e.KeptAs, e.ComingBack});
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
    QJsonArray comingBack;
    for (const TEntry& e : s.Entries) {
        const QDir at(folder);
        const TRecordEntry named{KindName(e.Kind), at.relativeFilePath(e.Path),
                                 e.Earlier.isEmpty() ? QString() : at.relativeFilePath(e.Earlier),
                                 e.Temporary.isEmpty() ? QString() : at.relativeFilePath(e.Temporary), e.Aside,
                                 e.KeptAs, e.ComingBack};
        if (e.ComingBack)
            comingBack.append(named.Path);
        TRecordEntry resolved;
        if (const QString fault = EntryFault(folder, name, named, resolved); !fault.isEmpty())
            throw EFileError(QStringLiteral("The run of %1 cannot write this file: %2; nothing of it was written.")
                                 .arg(s.Measurement, fault));
        entries.append(RunRecordEntry(named));
    }
    const auto text = [&](qint64 AFileTime) {
        // The first record is made before the run changes anything: the
        // time the file system gave it is the run's beginning by the clock
        // of the files the run will make.
        if (s.BegunOnDisk == 0)
            s.BegunOnDisk = AFileTime;
        QJsonObject record;
        record[QStringLiteral("host")] = ThisComputer().Host;
        record[QStringLiteral("machine")] = ThisComputer().Machine;
        record[QStringLiteral("pid")] = static_cast<qint64>(::getpid());
        record[QStringLiteral("space")] = ProcessSpace();
        record[QStringLiteral("start")] = ProcessStart(::getpid());
        record[QStringLiteral("measurement")] = name;
        record[QStringLiteral("begun")] = s.Begun;
        record[QStringLiteral("begunOnDisk")] = s.BegunOnDisk;
        record[QStringLiteral("stood")] = AStood;
        record[QStringLiteral("entries")] = entries;
        if (!comingBack.isEmpty())
            record[QStringLiteral("comingBack")] = comingBack;
        return RunRecordText(record);
    };
    if (!s.Record.isEmpty()) {
        WriteDurably(s.Record, text, ASync);
        return;
    }
    const QString record = RunRecordOf(s.Measurement);
    // The run's lock first, held until its record is gone: a live run of
    // the measurement anywhere keeps this one from beginning, and no
    // put-back acts on this run's record while it lives.
    TRunLock lock(record);
    // On a local disk a run never writes without its lock; on a network
    // file system, where it may not be had, the record's computer and
    // process stand for it.
    if (lock.State() == TRunLock::Held || lock.State() == TRunLock::InTheWay ||
        (lock.State() != TRunLock::Taken && lock.Local()))
        throw EFileError(LockText(lock, record) + QStringLiteral(" Nothing was written."));
    // Where the lock does not keep every other run out, the record does:
    // made new, it is one run's only, and a run that finds it is refused
    // as beside a held lock.
    const bool own = !lock.Proves();
    for (int attempt = 1;; ++attempt) {
        // A run cut there before is put back first; its record is in the way.
        TPutBackOptions options;
        options.Held = &lock;
        const TPutBackLeft left = PutBackIn(folder, options);
        if (NameTaken(record))
            throw EFileError(left.Of(record, &lock).Text + QStringLiteral(" Nothing was written."));
        if (WriteDurably(record, text, ASync, QString(), own))
            break;
        // Another run made its record since; one that is gone again already
        // is tried again, a few times.
        if (attempt == 3)
            throw EFileError(QStringLiteral("Other programs are writing the results of %1 at the same time (their "
                                            "records %2 come and go). Try again when they have ended. Nothing was "
                                            "written.")
                                 .arg(s.Measurement, record));
    }
    if (own)
        lock.DropFound();
    s.Lock = std::move(lock);
    s.Record = record;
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
    const QString target = NormalPath(APath);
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
    MarkAside(target);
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
        const QString target = NormalPath(path);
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
    for (QString folder = NormalPath(AFolder); !QFileInfo::exists(folder); folder = QFileInfo(folder).path()) {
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
    const QString path = NormalPath(ATemporary);
    for (const TEntry& e : Root()->FState.Entries)
        if ((e.Kind == TEntry::Made && e.Path == path) || e.Temporary == path)
            return;
    // Named before it is made: a file of that name already there is not the
    // run's, and is neither written over nor removed. (A folder there is
    // not recorded either: the writer cannot make its file and says so.)
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        return;
    if (NameTaken(path))
        throw EFileError(QStringLiteral("%1 is in the place of a temporary file of the run; rename or move it. "
                                        "Nothing was written.")
                             .arg(path));
    NoteTemporary(path);
}

void TResultRun::NoteTemporary(const QString& APath)
{
    const QString path = NormalPath(APath);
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
        const QString target = NormalPath(path);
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
    const QString target = NormalPath(APath);
    const QString temporary = NormalPath(ATemporary);
    if (TEntry* e = Find(target); e && e->Announced) {
        // Recorded before: its earlier file goes aside now.
        e->Announced = false;
        const QString earlier = e->Earlier;
        NoteTemporary(temporary);
        Step("replace", target);
        if (earlier.isEmpty() || !QFileInfo::exists(target)) {
            if (!earlier.isEmpty()) {
                // Gone since it was announced: nothing is set aside.
                e->Earlier.clear();
                WriteRecord(false);
            }
            ReplaceFile(temporary, target);
            return;
        }
        ReplaceFile(target, earlier);
        MarkAside(target);
        Step("set aside", target);
        try {
            ReplaceFile(temporary, target);
        } catch (...) {
            BringBack(target);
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
    MarkAside(target);
    Step("set aside", target);
    try {
        ReplaceFile(temporary, target);
    } catch (...) {
        BringBack(target);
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
            QString why;
            if (!RemoveFile(FState.Record, why)) {
                // The record still says the run did not end: a put-back
                // would take the results for the run's unfinished ones, so
                // the earlier files are not dropped and the run does not
                // stand.
                const QString text = QStringLiteral("The results of %1 cannot stand: its record %2 can be neither "
                                                    "marked as stood nor removed: %3.")
                                         .arg(FState.Measurement, FState.Record, why);
                EventLog::RegisterEvent(text);
                Undo();
                throw EFileError(text);
            }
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
    // The run is over once its record is gone.
    FState.Lock.Release();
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
    // The earlier files set aside now, and after the undo: those left
    // there are put back by the next put-back.
    QStringList aside;
    for (const TRecordEntry& e : entries)
        if (!e.Earlier.isEmpty() && NameTaken(e.Earlier))
            aside << e.Earlier;
    const TUndone undone = UndoEntries(entries, RunRecordVersion, [this](const std::vector<size_t>& AComingBack) {
        if (FState.Record.isEmpty())
            return;
        for (const size_t i : AComingBack)
            FState.Entries[i].ComingBack = true;
        Step("bring back", FState.Record);
        WriteRecord(false);
    });
    for (const QString& e : undone.Failed)
        EventLog::RegisterEvent(e);
    if (!undone.Lost.isEmpty() || !undone.Unplaced.isEmpty())
        EventLog::RegisterEvent(QStringLiteral("The earlier results of %1 could not all be put back: %2")
                                    .arg(FState.Measurement, (undone.Lost + undone.Unplaced).join(QStringLiteral("; "))));
    // Kept for the next chance when something could not be put back now.
    if (undone.Failed.isEmpty() && !FState.Record.isEmpty()) {
        QString why;
        if (RemoveFile(FState.Record, why))
            SyncFolder(QFileInfo(FState.Record).path());
        else
            EventLog::RegisterEvent(QStringLiteral("Cannot remove %1, the record of a run of %2 that was put back: %3. "
                                                   "Check that the folder and this file may be written; the next "
                                                   "opening or conversion of the measurement removes it.")
                                        .arg(FState.Record, FState.Measurement, why));
    }
    const qsizetype left = std::count_if(aside.begin(), aside.end(), [](const QString& p) { return NameTaken(p); });
    FEarlier = left == 0 ? EarlierBack : left < aside.size() ? EarlierPartlyAside : EarlierAside;
    FState.Lock.Release();
    const QString measurement = FState.Measurement;
    const qint64 begun = FState.Begun;
    FState = TState();
    FState.Measurement = measurement;
    FState.Begun = begun;
}


void TResultRun::MarkAside(const QString& ATarget)
{
    TEntry* e = Find(ATarget);
    if (!e || e->Aside)
        return;
    // In the record before the run's bytes take the result's place: a
    // put-back then knows that what lies there is the run's, and which
    // file, once back in that place, is the earlier one.
    e->Aside = true;
    e->KeptAs = FileMark(e->Earlier);
    WriteRecord(false, false);
}

void TResultRun::BringBack(const QString& ATarget)
{
    TEntry* e = Find(ATarget);
    if (!e)
        return;
    // Said first where it can be: a put-back after a cut here then knows
    // the file in the place is the earlier one (else its size and time
    // still tell it).
    e->ComingBack = true;
    try {
        WriteRecord(false);
    } catch (const EFileError&) {
    }
    ReplaceFile(e->Earlier, ATarget);
}

void PutResultInPlace(const QString& ATemporary, const QString& ATarget)
{
    if (TResultRun* run = TResultRun::Open())
        run->Replace(ATemporary, ATarget);
    else
        ReplaceFile(ATemporary, ATarget);
}

void NoteResultsToReplace(const QStringList& ATargets)
{
    if (TResultRun* run = TResultRun::Open())
        run->WillReplace(ATargets);
}

void NoteResultTemporary(const QString& ATemporary)
{
    if (TResultRun* run = TResultRun::Open())
        run->Temporary(ATemporary);
}

namespace {

// Puts back the cut run of the record AName in AFolder under its lock;
// appends what stays to AErrors and what was done to the options' account.
void PutBackRecord(const QString& AFolder, const QString& AName, const TPutBackOptions& AOptions, TPutBackLeft& ALeft)
{
    const QString path = AFolder + QLatin1Char('/') + AName;
    const auto stays = [&](const QString& AText, bool ARunning) {
        ALeft.Staying.insert(path, {AText, ARunning});
        // A live run's record is no fault; the rest is said each time it is found.
        if (!ARunning) {
            EventLog::RegisterEvent(AText);
            ALeft.Errors << AText;
        }
    };
    // Held from before the record is read until it is gone.
    const TLockFor lock(path, AOptions.Held);
    if (lock.Lock->State() == TRunLock::Held) {
        stays(LockText(*lock.Lock, path), true);  // a live run's: not a put-back's to touch
        return;
    }
    // Never acted on without its lock where the folder gives one.
    if (lock.Lock->State() == TRunLock::InTheWay ||
        (lock.Lock->State() != TRunLock::Taken && lock.Lock->Local())) {
        stays(LockText(*lock.Lock, path), false);
        return;
    }
    TRecordReading reading = ReadingUnder(lock.Lock);
    reading.OtherComputerEnded = !AOptions.OtherComputerEnded.isEmpty() && AOptions.OtherComputerEnded == path;
    const TFoundRecord found = ReadRecord(AFolder, AName, reading);
    if (found.State == TFoundRecord::NotARecord)
        return;
    if (found.State == TFoundRecord::Running) {
        stays(StayingRecordText(found), true);
        return;
    }
    if (found.State == TFoundRecord::Claimed) {
        // Its run wrote nothing before its record: the claim alone goes.
        QString why;
        if (!TakeBackClaim(found, why))
            stays(QStringLiteral("The claim %1 of a run of %2 that did not end cannot be removed: %3. Nothing of "
                                 "that run was written. Check that the folder and this file may be written; until "
                                 "it is gone the measurement is not converted again (the next opening or "
                                 "conversion tries to remove it).")
                      .arg(path, found.Measurement, why),
                  false);
        return;
    }
    if (found.State == TFoundRecord::Stood) {
        DropEntries(found.Entries);
        QFile::remove(path);
        return;
    }
    if (found.State != TFoundRecord::Cut) {
        stays(StayingRecordText(found), false);
        return;
    }
    UndoStep("put back", path);
    // Before the first earlier file moves, the record says which come back:
    // written through the temporary name of the record's own run.
    const auto writeAhead = [&](const std::vector<size_t>& AComingBack) {
        QJsonObject fields = found.Fields;
        fields[QStringLiteral("version")] = found.Version;
        QJsonArray list = fields.value(QStringLiteral("comingBack")).toArray();
        for (const size_t i : AComingBack)
            list.append(QDir(AFolder).relativeFilePath(found.Entries[i].Path));
        fields[QStringLiteral("comingBack")] = list;
        UndoStep("bring back", path);
        WriteDurably(
            path, [&](qint64) { return RunRecordText(fields); }, true, RecordWriterTag(found.Pid, found.Space));
    };
    const TUndone undone = UndoEntries(found.Entries, found.Version, writeAhead);
    const QString lost = undone.Lost.join(QStringLiteral("; "));
    const QString unplaced = undone.Unplaced.join(QStringLiteral("; "));
    const QString leftAsTheyAre =
        QStringLiteral("Left as they are, since nothing shows whether they are the earlier results or the run's "
                       "unfinished ones: %1")
            .arg(unplaced);
    if (!undone.Failed.isEmpty()) {
        // A later try can do more: the record stays for it. Each reason
        // goes into one sentence, without a full stop of its own.
        QStringList failed;
        for (QString f : undone.Failed) {
            while (f.endsWith(QLatin1Char('.')))
                f.chop(1);
            failed << f;
        }
        QString error = QStringLiteral("The earlier results of %1 could not all be put back after a run that "
                                       "did not end (its record %2 stays for the next try): %3")
                            .arg(found.Measurement, path, failed.join(QStringLiteral("; ")));
        if (!lost.isEmpty())
            error += QStringLiteral(". Gone with their earlier copies: %1").arg(lost);
        if (!unplaced.isEmpty())
            error += QStringLiteral(". ") + leftAsTheyAre;
        error += QStringLiteral(". Check that the folder and these files may be written; the next opening or "
                                "conversion of the measurement tries again.");
        stays(error, false);
        return;
    }
    // Everything that can come back came back: the record goes.
    UndoStep("retire", path);
    QString why;
    const bool retired = RemoveFile(path, why);
    if (retired)
        SyncFolder(AFolder);
    QString told;
    if (lost.isEmpty() && unplaced.isEmpty()) {
        told = QStringLiteral("The earlier results of %1 were put back: the run that was replacing them did not end")
                   .arg(found.Measurement);
    } else {
        told = QStringLiteral("The earlier results of %1 could not all come back after a run that did not end; the "
                              "rest is back in place.")
                   .arg(found.Measurement);
        if (!lost.isEmpty())
            told += QStringLiteral(" Gone with their earlier copies: %1.").arg(lost);
        // A file left as it is may be the earlier result: a conversion
        // would replace it.
        if (unplaced.isEmpty())
            told += QStringLiteral(" Convert the measurement again to make them anew.");
        else
            told += QStringLiteral(" ") + leftAsTheyAre +
                    QStringLiteral(". Check them first; convert the measurement again to make them anew only if "
                                   "they are not the earlier results.");
    }
    EventLog::RegisterEvent(told);
    if (AOptions.Account) {
        AOptions.Account->Told << told;
        AOptions.Account->ToldMeasurements << found.Measurement;
        AOptions.Account->Whole = AOptions.Account->Whole && lost.isEmpty() && unplaced.isEmpty();
    }
    if (!retired)
        stays(QStringLiteral("The record %1 of a run of %2 that did not end cannot be removed: %3. Nothing else of "
                             "that run is left to put back. Check that the folder and this file may be written; "
                             "until the record is gone the measurement is not converted again (the next opening "
                             "or conversion tries to remove it).")
                  .arg(path, found.Measurement, why),
              false);
}

TPutBackLeft PutBackIn(const QString& AFolder, const TPutBackOptions& AOptions)
{
    TPutBackLeft left;
    if (AFolder.isEmpty())
        return left;
    QFileInfo info(AFolder);
    const QString folder = info.isDir() ? NormalPath(AFolder) : NormalPath(info.path());
    const QDir dir(folder);
    if (!dir.exists())
        return left;
    // "<record>.<writer>" (RecordWriterTag).
    static const QRegularExpression partialRecord(QStringLiteral("^(.+\\.run)\\.(\\d+(?:n[A-Za-z0-9]+)?)$"));
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The measurements put back here: each whose record lies in the folder,
    // and the one asked for (or the calling run's). Leftovers of any other
    // name are not this put-back's to judge.
    const QString own = AOptions.Held ? AOptions.Held->Record() : AOptions.Record;
    QSet<QString> putBack;
    if (!own.isEmpty())
        putBack.insert(own);
    for (const QString& name : names)
        if (name.endsWith(RunRecordSuffix()))
            putBack.insert(dir.filePath(name));
    // The record a program was writing when it ended: removed when it
    // proves to be one of a run that ended. Where the lock proves that no
    // run of the measurement lives, the beginning of a record that the
    // program's writer left cut short goes too; at the name of this process
    // (its lock taken), or of the record's own writer once its run ended,
    // so does whatever that writer left, an empty file too: only that
    // writer takes the name (its process and name space: a number alone
    // may be another name space's process). First: a put-back writes its
    // record through such a name.
    for (const QString& name : names) {
        const QRegularExpressionMatch partial = partialRecord.match(name);
        const QString record = dir.filePath(partial.captured(1));
        if (!partial.hasMatch() || !putBack.contains(record))
            continue;
        const TLockFor lock(record, AOptions.Held);
        if (lock.Lock->State() == TRunLock::Held || lock.Lock->State() == TRunLock::InTheWay)
            continue;
        const QString path = dir.filePath(name);
        if (lock.Lock->Proves() && IsRecordLeftover(path)) {
            QFile::remove(path);
            continue;
        }
        if (IsRecordLeftover(path, true)) {
            const QString writer = partial.captured(2);
            const TFoundRecord own = ReadRecord(folder, partial.captured(1), ReadingUnder(lock.Lock));
            if ((writer == RecordWriterTag(::getpid(), ProcessSpace()) && lock.Lock->State() == TRunLock::Taken) ||
                (own.Pid > 0 && writer == RecordWriterTag(own.Pid, own.Space) &&
                 (own.State == TFoundRecord::Cut || own.State == TFoundRecord::Stood ||
                  own.State == TFoundRecord::Claimed))) {
                QFile::remove(path);
                continue;
            }
        }
        const TFoundRecord found = ReadRecord(folder, name, ReadingUnder(lock.Lock, true));
        if (found.State == TFoundRecord::Cut || found.State == TFoundRecord::Stood)
            QFile::remove(dir.filePath(name));
    }
    for (const QString& name : names) {
        // The lock of a run of this measurement that ended after its record
        // was gone.
        if (name.endsWith(RunRecordSuffix() + QStringLiteral(".lock"))) {
            const QString record = dir.filePath(name.chopped(5));
            if (record == own && !AOptions.Held)
                DropLeftoverRunLock(record);
            continue;
        }
        if (name.endsWith(RunRecordSuffix()))
            PutBackRecord(folder, name, AOptions, left);
    }
    return left;
}

}  // namespace

QString PutBackCutRuns(const QString& AFolder, TPutBackAccount* AAccount)
{
    TPutBackOptions options;
    options.Account = AAccount;
    return PutBackIn(AFolder, options).Errors.join(QLatin1Char('\r'));
}

QString RecordInTheWay(const QString& ARecord)
{
    return StayingText(ARecord, nullptr).Text;
}

namespace {

// Puts back the cut runs in the folder of AMeasurement as AOptions say;
// what stays in the place of its own record, as the put-back found it.
QString PutBackOf(const QString& AMeasurement, const TPutBackOptions& AOptions)
{
    const QString record = RunRecordOf(MeasurementOf(NormalPath(AMeasurement), true));
    TPutBackOptions options = AOptions;
    options.Record = record;
    const TStaying staying = PutBackIn(AMeasurement, options).Of(record, nullptr);
    if (AOptions.Account)
        AOptions.Account->Running = staying.Running;
    return staying.Text;
}

}  // namespace

QStringList TPutBackAccount::ToldOf(const QString& AMeasurement) const
{
    // The opening may spell the name in another case than the run did.
    const QString measurement = MeasurementOf(NormalPath(AMeasurement), true);
    QStringList told;
    for (qsizetype i = 0; i < Told.size() && i < ToldMeasurements.size(); ++i)
        if (ToldMeasurements[i].compare(measurement, Qt::CaseInsensitive) == 0)
            told << Told[i];
    return told;
}

QString PutBackCutRunsOf(const QString& AMeasurement, TPutBackAccount* AAccount)
{
    if (AMeasurement.isEmpty())
        return QString();
    TPutBackOptions options;
    options.Account = AAccount;
    return PutBackOf(AMeasurement, options);
}

QString AnotherComputersRun(const QString& AMeasurement)
{
    if (AMeasurement.isEmpty())
        return QString();
    const QString record = RunRecordOf(MeasurementOf(NormalPath(AMeasurement), true));
    if (!IsPlainFile(record))
        return QString();
    QString inTheWay;
    const TFoundRecord found = FindRecord(record, nullptr, inTheWay);
    if (found.State != TFoundRecord::Elsewhere)
        return QString();
    if (found.OtherSpace)
        return QStringLiteral("this computer in another process name space (a container or sandbox)");
    return found.Host.isEmpty() ? QStringLiteral("the computer that made it") : found.Host;
}

QString PutBackRunOfAnotherComputer(const QString& AMeasurement, TPutBackAccount* AAccount)
{
    if (AMeasurement.isEmpty())
        return QString();
    const QString record = RunRecordOf(MeasurementOf(NormalPath(AMeasurement), true));
    TPutBackOptions options;
    options.OtherComputerEnded = record;
    options.Account = AAccount;
    return PutBackOf(AMeasurement, options);
}

QString PutBackCutRunsIn(const QStringList& AFolders, TPutBackAccount* AAccount)
{
    QSet<QString> seen;
    QStringList errors;
    for (const QString& f : AFolders) {
        if (f.isEmpty())
            continue;
        const QFileInfo info(f);
        const QString folder = info.isDir() ? NormalPath(f) : NormalPath(info.path());
        if (seen.contains(folder))
            continue;
        seen.insert(folder);
        const QString error = PutBackCutRuns(folder, AAccount);
        if (!error.isEmpty())
            errors << error;
    }
    return errors.join(QLatin1Char('\r'));
}

#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QSaveFile>
#include <QString>
#include <chrono>
#include <functional>
#include <vector>
#include <sys/stat.h>

// A file that several writers may replace (a settings file shared by the
// program's windows and workflows) written through a temporary of a name
// the program owns beside it, never one of a random name: a write cut short
// leaves at most that file, and a later write removes it. Where the file
// system gives locks, that is "<file>.part", of a fixed name:
//
// The temporary is always a file the writer makes itself (O_EXCL, no link
// followed): whatever else has its name (a file a cut write left, a hard or
// symbolic link, a pipe) is removed first, since writing into it would
// write wherever it leads; a folder of that name is an error naming it.
// The writer locks (flock) its file from its making to its rename, and
// writes and renames it only while its name still leads to it. A plain
// file found there may be another writer's temporary: it is locked first
// (waiting a short while for that writer's end) and removed only if the
// name still leads to it; one another process keeps locked past that wait
// is left to it, and the write fails naming it.
//
// A file system that gives no locks at all (ENOLCK) is written without
// them; its folder tells, before anything is made beside the file, so that
// a writer killed there leaves no "<file>.part" of its own. Nothing there
// tells a live writer's "<file>.part" (an earlier version's, or one on a
// computer that has locks) from one a cut write left: it is left where it
// is, and each writer writes through a temporary of its own name instead,
// "<file>.part-<process space>-<process>-<its start>-<count>"
// (OwnWriterName), which no other writer takes. Such a temporary is removed
// by a later writer of the same computer and process name space once its
// process runs no more (neither its number nor, where the system says, its
// start match a running one); one of another computer's, or of another
// name space's, is left to its own writers.
// Writers at once each rename their own file over the file: it is one
// write's bytes whole, the last renamed.
//
// Written, flushed to the disk and renamed over the file; the file keeps
// its permissions. A link in the file's own place is followed: the file it
// leads to is written.
//
// Throws EFileError naming the file when it cannot be written; the file is
// then as it was.
void WriteFileThroughPart(const QString& AFileName, const QByteArray& ABytes);

// The file a link in AFileName's place leads to (through a chain of links);
// AFileName itself when it is no link. The program's writers write there,
// so that a link stays a link.
// AStillALink, when given: whether what is returned is still a link (a
// chain that leads round, or too long to follow).
QString FollowLinks(const QString& AFileName, bool* AStillALink = nullptr);

// The temporary WriteFileThroughPart writes AFileName through where the
// file system gives locks.
QString PartFileOf(const QString& AFileName);

// Makes a temporary of the file AFileName a file of this writer's own, as
// WriteFileThroughPart does: PartFileOf(AFileName) made here (O_EXCL, no
// link followed) once what a cut writer left at its name is removed under
// its lock, and locked (a lock another process keeps on it past a short
// wait is gone without); where the file system gives no lock, one of this
// writer's own name (AWithoutLocks then true: other writers of the file
// may write at once). Its descriptor, open for writing, and its name
// (APart); -1 with AWhy (naming the temporary) when it cannot be made. The
// caller renames it over the file only while StillNamed.
int MakeOwnPartFile(const QString& AFileName, QString* APart, QString* AWhy = nullptr,
                    bool* AWithoutLocks = nullptr);

// This computer and this process's name space (ProcessSpace), as the
// names of the program's writers and holders carry them: "<computer>n<name
// space>", letters and digits only. A process number is judged only where
// it is the same: a writer of another process name space of this computer
// is another computer's to this one.
QString OwnProcessSpace();

// This writer as the names of its own temporaries carry it, where no lock
// tells a live writer's from a gone one's: "<process space>-<process>-<its
// start>" (OwnProcessSpace), letters and digits only.
QString OwnWriterName();

// Whether the writer AWriter (as OwnWriterName gives it) is proven gone: a
// process of this process space that runs no more (its number is free, or
// a process started since has it, or, for a file of this account's own,
// AFileOwner, another account's: ProcessGone). Another's is never.
bool WriterGone(const QString& AWriter, uid_t AFileOwner = static_cast<uid_t>(-1));

// Whether AName still leads to the file (or folder) open as AFd.
bool StillNamed(int AFd, const QByteArray& AName);

// The names in the folder open as AFd (but "." and ".."); false when it
// cannot be read.
bool FolderEntries(int AFd, std::vector<QByteArray>& AEntries);

// The first bytes (up to AMost) of the file open as AFd: a lock file's or a
// claim's text.
QByteArray ReadHead(int AFd, qsizetype AMost = 4096);

// How old the file AInfo describes is by its time, as this computer's clock
// has it; a time ahead of the clock (another computer's) counts as an age
// too, as Qt counts it.
std::chrono::milliseconds FileAge(const struct stat& AInfo);

// The folder AFolder's entries (a file made or renamed in it) on the disk.
void SyncFolder(const QString& AFolder);

// Whether a lock refused with AError (errno) is one the file system gives
// none of (ENOLCK: NFS without its lock manager, some shared folders), not
// one another holds or a file opened so that it cannot be locked. Such a
// file system is written without locks, as before locks came in.
bool NoLocksGiven(int AError);

// Writes all of ABytes to the file open as AFd (a write cut by a signal
// is carried on); false, errno saying why, when the system refuses.
bool WriteAll(int AFd, const QByteArray& ABytes);

// How long a lock another process holds is waited for. The program's own
// instances hold these locks for one line or one sync; a holder that keeps
// one longer (an instance stopped in the middle, a script's flock, another
// account) holds nothing of ours up: its callers go on without the lock.
constexpr std::chrono::milliseconds LockWait{2000};

// How long the program's own instances are waited for, one after the
// other, for a folder's turn: each holds it for one sync.
constexpr std::chrono::milliseconds InstancesWait{30000};

// How old a file of another computer's, or another process name space's
// (whose process numbers mean nothing here), is by its time before its
// maker counts as gone: no turn or sync takes that long (Qt ages its own
// lock files so).
constexpr std::chrono::milliseconds OtherSpaceAge{30000};

enum class TLocked {
    Had,   // the lock is ours
    Held,  // another process holds it past the wait
    None,  // the file system gives no lock (errno says why)
};

// flock, waited for a short while at most (polled, so that no signal and no
// holder keeps it longer). While AOwnHolds says that the holder is one of
// the program's own instances at work, the wait goes on (up to
// half a minute), looked at often at first and every 20 ms at most, so
// that the turn is not missed for long between two of theirs; the short
// wait for another holder counts from then.
TLocked LockFile(int AFd, const std::function<bool()>& AOwnHolds = {});

// The system's text for the error number AError (errno).
QString ErrnoText(int AError);

// Writes all ALength bytes of AData to ADevice. A short write (a disk
// that fills) is carried on until the system refuses, so that a failure
// leaves the system's own reason in ADevice's error text. False then.
bool WriteWhole(QIODevice& ADevice, const char* AData, qint64 ALength);
inline bool WriteWhole(QIODevice& ADevice, const QByteArray& ABytes)
{
    return WriteWhole(ADevice, ABytes.constData(), ABytes.size());
}

// A file that takes its earlier one's place only once it is written whole.
// QSaveFile alone is not proof: Qt keeps a small write in its buffer until
// commit(), whose flush may fail on a full disk while commit() still says
// true, leaving the file empty. Here every write goes straight to the
// system (unbuffered) and is checked, the bytes are synced to the disk and
// checked, and only then is the temporary renamed over the file. On any
// failure the earlier file stays byte for byte, the temporary is removed,
// and Reason() holds the system's reason.
//
// Open() makes the file's folder when missing. Streaming writers (a text
// stream, a data stream) may write through the device itself: every write
// is checked all the same, and Commit() fails after a failed one.
class TWholeFile : public QSaveFile {
public:
    explicit TWholeFile(const QString& AFileName);
    ~TWholeFile() override;

    // Opens the temporary for writing; false with Reason() when it cannot.
    bool Open();
    // Writes all bytes; false (and the file is as good as cancelled) when
    // the system refuses.
    bool Write(const char* AData, qint64 ALength);
    bool Write(const QByteArray& ABytes) { return Write(ABytes.constData(), ABytes.size()); }
    // Checks every write, syncs and renames over the earlier file. False
    // with Reason() on any failure; the earlier file is then as it was.
    bool Commit();
    // Gives up: the earlier file stays, the temporary goes.
    void Cancel();
    // The system's reason for the first failure ("No space left on device").
    QString Reason() const;
    // "<file>: <reason>", for messages that name the file.
    QString FailureText() const;

    // Taking commit()'s answer as proof is the fault this class is for.
    bool commit() = delete;

protected:
    qint64 writeData(const char* AData, qint64 ALength) override;

private:
    void Fail(const QString& AReason);

    QString FTarget;
    QString FReason;
    bool FFinished = false;
};

// Writes ABytes to AFileName whole through TWholeFile. False with
// AReason set (the system's reason) when it cannot; the earlier file is then
// as it was.
bool WriteFileWhole(const QString& AFileName, const QByteArray& ABytes, QString* AReason = nullptr);

// Bytes appended to a file that others append to as well (a log written by
// the program's threads, by another copy of the program, by a user's own
// tool). Every write goes straight to the system and is checked. Bytes the
// disk took only in part are taken back, and only they: the system says
// where each of our writes landed, so a line another writer appended
// meanwhile stays. The program's own appenders lock the file (flock) from
// Open() to the end, so they append one after the other and one's
// take-back never meets another's line. A lock another process keeps is
// waited for a short while only, then the append goes on without it (a
// file kept locked so is tried once, not waited for, until its lock is had
// again). Bytes of a writer without the lock, appended after ours, keep
// ours too: ours could not be cut alone.
class TWholeAppend : public QIODevice {
public:
    explicit TWholeAppend(const QString& AFileName);
    // An append left unfinished (an exception on its way) is given up.
    ~TWholeAppend() override;

    // Opens the file for appending (made when missing, not its folder);
    // false with Reason() when it cannot.
    bool Open();
    // Appends all bytes; false with Reason() when the system refuses.
    bool Write(const char* AData, qint64 ALength);
    bool Write(const QByteArray& ABytes) { return Write(ABytes.constData(), ABytes.size()); }
    // Gives the append up (a writer's own failure): Finish() takes back
    // what was written. Reason() stays the first failure's.
    void Abandon(const QString& AReason) { Fail(AReason); }
    // Ends the append: true when every byte was written and the file
    // closed. After a failed write the bytes appended are taken back first;
    // TakeBackFailure() then says why, when they could not be.
    bool Finish();
    // The system's reason for the first failure ("No space left on device").
    QString Reason() const;
    // Why bytes appended before a failure stay in the file ("" when none
    // stay).
    QString TakeBackFailure() const;

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* AData, qint64 AMaxLength) override;
    qint64 writeData(const char* AData, qint64 ALength) override;

private:
    void Fail(const QString& AReason);
    void TakeBack();

    QString FFileName;
    int FFd = -1;
    // Where our bytes lie in the file, from the system's own word after
    // each write: [FStart, FEnd), or -1 before the first.
    qint64 FStart = -1;
    qint64 FEnd = -1;
    // Another writer's bytes lie among ours, or we cannot say where ours
    // landed: none can be taken back alone.
    bool FScattered = false;
    QString FReason;
    QString FKept;
};

// Appends ABytes to AFileName through TWholeAppend. False with AReason (the
// system's reason, and why the part written stays when it could not be
// taken back) on a failure; else the file keeps what it had, whole.
bool AppendWhole(const QString& AFileName, const QByteArray& ABytes, QString* AReason = nullptr);

// Test seam: called at the steps of an append, with the file: "opened"
// (locked where it could be, before the first byte) and "take back" (a
// write failed, before its bytes are taken back). Unset in the program.
using TAppendStepHook = std::function<void(const char* AStep, const QString& AFileName)>;
TAppendStepHook& AppendStepHook();

// Syncs the file open as AFd to the disk: 0, or the system's error when
// its bytes did not all reach it. A file system that cannot sync a file
// (EINVAL, ENOTSUP) has its bytes written all the same: 0.
int SyncDescriptor(int AFd);

// Syncs a file another library wrote (and closed) to the disk: false with
// AReason when the system reports that its bytes did not all reach it.
bool SyncWrittenFile(const QString& AFileName, QString* AReason = nullptr);

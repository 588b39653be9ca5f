#pragma once
#include <QJsonObject>
#include <QString>
#include <functional>
#include <vector>

#include "foundation/part_file_write.h"

// The record of a result run ("<measurement>.run" beside the measurement)
// and its lock: what a record is, what it may name, how it is read and
// checked whole before anything it names is touched, and what the user is
// told of one that stays. The run that writes it and the put-back that acts
// on it are in result_run.
//
// A record names its files relative to its own folder: the measurement's
// results beside it, their set-aside copies ("<file>.kept[N]"), the
// temporaries the run named before making them ("<result>.part",
// ".<result>.spill"), and numbered copies in a numbered folder beside it.
// Since version 3 it carries a check sum of its own text and, for each
// result with an earlier file, whether the earlier bytes were wholly set
// aside ("aside") and the size and modification time of the file that holds
// them ("keptAs"). Since version 4 a put-back (or the undo of a run) writes
// into the record which earlier files it brings back ("comingBack") before
// it moves the first of them: a later try then knows from the record alone
// whether the file in a result's place is the earlier one (come back by an
// earlier try) or the run's own, however often it was cut or stopped before
// and wherever its folder lies now (copied, moved, packed, or on a disk that
// came back under another device). Device and node numbers are not a file's
// own and are never relied on.
//
// The run holds a lock for as long as it lives, on "<measurement>.run.lock"
// (a file it never replaces, writable by every account that may write the
// folder; flock, so it holds across processes and process name spaces of the
// computers sharing a local disk and between two opens in one process, and
// an open-file-description record lock, which a file server also sees when
// its clients lock over the network). The put-back takes it before it reads a record and holds
// it until the record is gone. Where the folder gives no lock, or lies on a
// network file system, a free lock proves nothing, and the record's computer
// and process decide (a process by its number only in its own process name
// space: one of another name space of this computer is judged as another
// computer's is; a record or claim of an earlier version, which names no
// name space, by its number as then); there the run's first record is made
// new, never over a file of its name, and so keeps a second run out as the
// lock would.
// Where the file system can make a file new only empty (neither a link nor
// a rename that replaces nothing), the run first claims the record's name
// with a file made new that names its computer, process and the process's
// start, and then puts its record in the claim's place. A claim found there
// is read as a record is: a live maker's keeps a run out as its record
// would, another computer's stays until the user says that run ended, and
// one whose maker is gone is removed (nothing of its run was written yet).
// One that names nobody yet (its maker cut between making it and writing
// into it, or an earlier version's empty claim) is taken as gone once it
// has stayed so for a moment, as watched from here: its time would be the
// file server's clock, which may differ from this one's.

// One change of a run as its record keeps it.
struct TRecordEntry {
    QString Kind;  // "file", "folder", "made"
    QString Path;
    QString Earlier;
    QString Temporary;
    bool Aside = false;  // "file" with an earlier: its bytes are whole in Earlier
    QString KeptAs;      // "file" set aside: the size and time of the file holding the earlier bytes
    bool ComingBack = false;  // "file" with an earlier: a put-back began to bring it back
};

// The record's version: the newest, which this program writes; the first
// with a lock, a check sum and "aside"; the first whose "comingBack" lists
// every earlier file any try brought back.
constexpr int RunRecordVersion = 4;
constexpr int LockedRecordVersion = 3;
constexpr int ListedRecordVersion = 4;

// The size and modification time of the plain file APath as a record keeps
// them ("<size>:<seconds>.<nanoseconds>"), kept by a rename and by a copy
// that keeps times; empty when there is none.
QString FileMark(const QString& APath);
// The plain file APath has the size and modification time AMark recorded
// (as this version or the previous one wrote it); a time kept to the whole
// second only (as tar keeps it) counts as the same.
bool HasFileMark(const QString& APath, const QString& AMark);
// The size AMark recorded; -1 when it names none.
qint64 MarkedSize(const QString& AMark);

// The suffix of a record after the measurement's name.
const QString& RunRecordSuffix();
// The record of the measurement AMeasurement (its path without extension).
QString RunRecordOf(const QString& AMeasurement);

QString NormalPath(const QString& APath);
// The measurement of APath: its folder and name without the extension
// (AWholeName: only the last extension goes).
QString MeasurementOf(const QString& APath, bool AWholeName);

// Why AEntry (paths as a record names them) cannot be a change of a run of
// the measurement ABase in AFolder; empty when it can. AResolved: the entry
// with its paths resolved there.
QString EntryFault(const QString& AFolder, const QString& ABase, const TRecordEntry& AEntry, TRecordEntry& AResolved);
// Why the numbered copies of AMeasurement cannot be kept in AFolder as
// files of its run (a numbered folder beside the measurement, not reached
// through a link); empty when they can.
QString NumberedCopiesFolderFault(const QString& AMeasurement, const QString& AFolder);

// The text of a record: AFields with the program's mark, the version (the
// one AFields has, else this program's) and a check sum of the whole.
QByteArray RunRecordText(QJsonObject AFields);
// An entry as a record keeps it.
QJsonObject RunRecordEntry(const TRecordEntry& AEntry);

// A plain file (not a link, a folder, a pipe or a device).
bool IsPlainFile(const QString& APath);
// Something has the name APath: a file, a folder, a link (even one that
// leads nowhere).
bool NameTaken(const QString& APath);

// The lock of a run's record, taken without waiting.
class TRunLock {
public:
    enum TState {
        Taken,    // this object holds it
        Held,     // a live run holds it
        NoLock,   // the folder gives no lock (or none that proves a run ended)
        InTheWay  // a file in the lock's place that is not the program's lock
    };
    TRunLock() = default;
    // Takes the lock of ARecord ("<measurement>.run").
    explicit TRunLock(const QString& ARecord);
    ~TRunLock();
    TRunLock(TRunLock&& AOther) noexcept;
    TRunLock& operator=(TRunLock&& AOther) noexcept;
    TRunLock(const TRunLock&) = delete;
    TRunLock& operator=(const TRunLock&) = delete;

    TState State() const { return FState; }
    // The folder lies on a local file system.
    bool Local() const { return FLocal; }
    // Held: the process of this computer that holds it (0: not known, as
    // for a program of another computer).
    qint64 Holder() const { return FHolder; }
    // A free lock proves that no run of the record lives: taken on a
    // local file system.
    bool Proves() const { return FState == Taken && FLocal; }
    QString Why() const { return FWhy; }
    QString Record() const { return FRecord; }
    // Lets go, removing the lock's file first (while still held).
    void Release();
    // NoLock: removes the program's lock file (empty, or holding its mark)
    // that was in the lock's place when it was tried, if it is still that
    // file. Called once the run's record, made new, keeps every other run
    // of the measurement out: the file is what a run killed as it made it
    // left, or one a run that will meet that record and end is about to
    // remove itself.
    void DropFound();

private:
    QString FRecord;
    QString FPath;
    int FFd = -1;
    TState FState = NoLock;
    bool FLocal = false;
    qint64 FHolder = 0;
    QString FWhy;
    // NoLock: the device and node of the program's lock file found there.
    bool FFound = false;
    quint64 FFoundDevice = 0;
    quint64 FFoundNode = 0;
};

// Removes the lock file of ARecord left by a run that ended after its
// record was gone, when it holds the program's mark and is free.
void DropLeftoverRunLock(const QString& ARecord);

// A run record found on the disk, and what may be done with it.
struct TFoundRecord {
    enum TState {
        NotARecord,  // a file of that name that is not a record of the program
        Unreadable,  // a record this account may not read
        Damaged,     // the program's mark, but not readable as a record
        Untrusted,   // it names a file that is not its run's in its folder
        Elsewhere,   // written on another computer, or in another process name
                     // space of this one (where the lock cannot tell)
        Running,     // its run still lives
        Cut,         // a run that did not end: put back
        Stood,       // a run that stood: its set-aside files dropped
        Claimed      // a claim on the record's name whose maker is gone
                     // (Pid 0: one that names nobody yet): removed
    } State = NotARecord;
    QString Path;
    QString Measurement;  // the folder the record lies in + "/" + the measurement's name
    QString Why;
    QString Host;
    qint64 Pid = 0;
    // The process name space it names (empty: none, as an earlier
    // version's).
    QString Space;
    // Of this computer but of another process name space: its number
    // means nothing here.
    bool OtherSpace = false;
    // Running: known by its lock (Pid: the lock's holder, 0 when not known).
    bool LockHeld = false;
    QString LockFile;
    int Version = 0;
    std::vector<TRecordEntry> Entries;  // resolved in the record's folder
    QJsonObject Fields;  // the record as read (Cut, Stood)
    // A claim of a run (made before its record) was read, these bytes.
    bool Claim = false;
    QByteArray ClaimText;
};

// How a record is read.
struct TRecordReading {
    // A record a program was writing ("<measurement>.run.<writer>",
    // RecordWriterTag).
    bool Partial = false;
    // The lock of the record (null or not taken: as the lock says).
    const TRunLock* Lock = nullptr;
    // A run of this process is under way.
    bool OwnRunCurrent = false;
    // The user said that the run of another computer has ended.
    bool OtherComputerEnded = false;
};

// Reads ARecord (in the folder AFolder, as given) for the run of its
// measurement, checking it whole.
TFoundRecord ReadRecord(const QString& AFolder, const QString& AName, const TRecordReading& AReading);

// The writer of a record as the temporary it writes the record through
// names it ("<record>.<writer>"): its process APid and, as records since
// they name it have it, its process name space ASpace ("<process>n<name
// space>"); an earlier version's, which names none, "<process>". Numbers of
// two name spaces may be the same: the name space keeps their writers'
// temporaries apart.
QString RecordWriterTag(qint64 APid, const QString& ASpace);

// The file APath ("<measurement>.run.<writer>") is what the program's
// writer of a record leaves when it is cut short: the beginning of a record
// (its opening at least). AOwnName: the writer is the record's own (or this
// process), the name only that record's writer takes; an empty file there is
// its leftover too (made, nothing written yet). At any other name an empty
// file proves nothing.
bool IsRecordLeftover(const QString& APath, bool AOwnName = false);

// The claim a run makes on its record's name where the file system makes a
// file new only empty: this computer, this process, its process name space
// and its start.
QByteArray RunClaimText();

// Removes the claim AFound (Claimed) from its record's place, only while
// that name still leads to the claim read; one that names nobody is removed
// only once it has stayed so for a moment (its maker names itself the
// moment it makes it). True when it is gone or was no longer there (a
// claim named meanwhile is read again by the caller); false with AWhy when
// it cannot be removed.
bool TakeBackClaim(const TFoundRecord& AFound, QString& AWhy);

// What the user is told of a record that stays in its place.
QString StayingRecordText(const TFoundRecord& AFound);

// Test seam: a folder the lock is not trusted in, as on a network file
// system (true: no lock). Unset in the program.
using TRunLockAbsentHook = std::function<bool(const QString& AFolder)>;
TRunLockAbsentHook& RunLockAbsentHook();

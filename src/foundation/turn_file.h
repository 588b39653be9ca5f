#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <sys/stat.h>

// Files watched from here: since when each (its device, inode and time)
// has been found as it is. A file's own time is the file server's, whose
// clock may differ from this one's: a moment as watched here is a moment.
class TWatchedFiles {
public:
    // The file AInfo as watched: its device, inode and time.
    static QByteArray Stamp(const struct stat& AInfo);
    // Whether the file AInfo has been found as it is for AFor at least,
    // counted from the first time it was asked of here.
    bool Watch(const struct stat& AInfo, std::chrono::milliseconds AFor);
    // Whether it has, counted from its first Watch (false when never).
    bool WatchedFor(const struct stat& AInfo, std::chrono::milliseconds AFor) const;

private:
    QHash<QByteArray, std::chrono::steady_clock::time_point> FSince;
};

// A turn the program's processes take one after the other where the file
// system gives no lock (flock refused with ENOLCK or EOPNOTSUPP: NFS
// without its lock manager, some FUSE file systems): a lock file of the
// program's own, made new (O_EXCL, no link followed) and named at once by
// its holder: "<process space>-<process>-<its start>-<count>" (OwnWriterName
// and the count of this process's turns), then the computer's name, then
// the holders of its process space it found gone on its way.
//
// A lock file whose holder runs is waited for, up to the half minute the
// program's instances are waited for, looked at often at first; one whose
// holder is stopped (by a signal or a debugger), or that is not the
// program's, or a gone holder's that cannot be removed, only for the short
// while any lock is waited for: the turn is not had then.
//
// A holder proven gone is taken back: a process of this computer and
// process name space that runs no more, or runs with another start, or
// whose number is another account's process now while its lock file is
// this account's; another computer's, or another name space's (whose
// numbers mean nothing here), once its lock file is older than any turn
// takes (as Qt ages its own lock files), and so one whose process the
// system hides from this account (another account's lock file: it may be
// the holder, or whatever took its number since; its number is not taken
// for free then, and it is waited for until then, past the turn's wait
// where need be); a lock file that has named nobody for a moment, as
// watched from here (its maker killed between making and naming it; its
// time is the file server's, whose clock may differ). A maker whose file
// was taken from it before it named it finds so, and tries again.
//
// Of those that find the same gone holder only one removes its lock file:
// each first makes new a right of taking it back beside it ("<lock
// file>.takeback-<16 hexadecimal digits>", named after that holder, and
// named by its own taker), and removes the lock file only while it still
// names that holder. Where the right's taker is gone too (killed in the
// moment it held it), the next right is named after both, and so on. A
// gone holder's file is removed only by the one who holds its right, and
// its right only once that file is gone: a taker that comes late finds it
// named no more. A taker stopped while it holds its right is waited for as
// a stopped holder is. The holder of the next turn removes the rights of
// takers that are gone.
//
// The turn ends with the object: its lock file is removed while its name
// still leads to it.
class TTurnFile {
public:
    // Called (a test seam) before each step that makes, names or removes a
    // file beside the lock file: "make turn", "name turn", "looked" (a gone
    // holder found, before its take-back), "make take-back", "name
    // take-back", "take back", "remove take-back", "release turn".
    using TStep = std::function<void(const char* AStep)>;

    explicit TTurnFile(const QString& ALockFile, TStep AStep = {});
    ~TTurnFile();
    TTurnFile(const TTurnFile&) = delete;
    TTurnFile& operator=(const TTurnFile&) = delete;

    // Whether the turn is this process's.
    bool Held() const { return FFd >= 0; }

    // The process numbers of this process space (OwnProcessSpace) whose
    // holders were proven gone on the way to the turn, or named gone by
    // those: free of doubt, where a number alone (Qt's lock files name no
    // name space) could as well be a live process's of another name space.
    QList<qint64> GoneProcesses() const;

private:
    enum class TTaken {
        Taken,  // taken back (or its turn ended meanwhile): looked at again at once
        TakerAtWork,  // another taker at it: waited for as a holder at work
        Kept,  // cannot be removed, or a taker keeps its right: waited for a short while
        NoRight,  // no right can be made or named (a full disk): no turn
    };

    void Step(const char* AName) const;
    // Takes the gone holder AHolderKey's lock file back, or leaves it to
    // the taker at it.
    TTaken TakeBack(const QByteArray& AHolderKey);
    void RemoveGoneTakers() const;
    // Keeps the lines of this process space's gone holders a gone
    // holder's text AText names.
    void NoteGone(const QByteArray& AText);

    QByteArray FName;
    TStep FStep;
    int FFd = -1;
    // Files that named nobody, watched so.
    TWatchedFiles FUnnamed;
    // Lines of holders of this process space proven gone (GoneProcesses).
    QList<QByteArray> FGone;
};

#pragma once
#include <QByteArray>
#include <sys/types.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

// Helpers shared by the test executables.

// Path of a file under tests/fixtures.
QString FixturePath(const QString& name);

// The bytes of a ".hex" fixture: two hex digits per byte, "XX*n" repeats,
// "#" comments to the end of the line.
QByteArray HexFixture(const QString& name);

// The temporary program folder of this test run (created by the test main).
QString TestProgramFolder();

// A fresh empty folder under the run's temporary folder.
QString MakeTempDir(const QString& hint = QString());

// A serial device path no device has and no other test uses: Qt's serial
// port names its lock file after the device, so tests that open the same
// made-up name at once would meet at that lock.
QString MissingSerialPort();

// Reads a whole file as bytes; fails the calling test when it is missing.
QByteArray ReadAll(const QString& path);

// Every file under AFolder (sub-folders included, by path relative to it)
// with its bytes, and what differs between two such pictures ("missing",
// "changed", "new" and the file): a folder that must stay byte-identical.
std::map<QString, QByteArray> FolderBytes(const QString& AFolder);
QStringList Differences(const std::map<QString, QByteArray>& ABefore, const std::map<QString, QByteArray>& AAfter);

// Sets the process time zone (TZ) for the life of the object and restores the
// previous one afterwards, also when the test fails early.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool FHad;
    QByteArray FOld;
};

// Limits the size of every file this process writes to ABytes for the life
// of the object, as a full disk does: a write past it fails (SIGXFSZ is
// ignored meanwhile) and what lies below it stays.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 ABytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct TSaved;
    std::unique_ptr<TSaved> FSaved;
};

// Writes a whole file a test needs, with its folders; fails the calling test
// when it cannot.
void WriteTestBytes(const QString& path, const QByteArray& bytes);

// Makes the folder AFolder one whose files cannot be removed, or lifts
// that: immutable where the test runs as root (as a root's program meets a
// folder so marked), else without write permission. False when it cannot.
bool SetUnremovable(const QString& AFolder, bool AOn);

// Delivers the pending events and deferred deletions (windows that were
// closed) a few rounds over, so their effects have happened.
void SettleEvents();

// Makes every one of the 45 recorder types selectable in CurrentLogger, so a
// test can pick types this application does not offer.
void UseAllRecorderTypes();

// Fails the running test for each use of the recorder link made while no job
// held it since the last call (the link reports them), naming what was done,
// and for each hold taken for a job while another job held the link.
// The test main calls it at the end of every test.
void FailOnUnheldLinkUses();

// What AWork says, run in a child process: as the account "nobody" where
// the test runs as root (so that permissions hold), else as this one.
QString InChild(const std::function<QString()>& AWork);

// What the pipe (or other descriptor) AFd gives until its writers close
// it, or it stays quiet for AQuietMs.
QByteArray ReadUntilClosed(int AFd, int AQuietMs);

// What AWork says, run in a child process as this account.
QString InChildAsIs(const std::function<QString()>& AWork);

// Makes this process's file systems give no locks, as InChildWithoutLocks
// does for its child: empty, or why it could not (a test skips then).
QString GiveNoLocks(bool AWithoutLinks = false);

// Ends this process, as a kill does (SIGSYS), at its next call of any of
// the system calls ACalls (their numbers, __NR_...): the moment a program
// is cut in the middle of a step. Empty, or why it could not.
QString EndAtNextCallOf(std::initializer_list<long> ACalls);

// What AWork says, run in a child process (as this account) whose file
// systems give no locks, as one without a lock manager gives none: flock
// and fcntl's record locks fail there with ENOLCK. Where the system cannot
// filter a process's calls so, AWork is not run: empty, with AUnfiltered
// saying why (the caller skips). AWithoutLinks: nor do they give links, or
// a rename that replaces nothing (as some shares): link and linkat fail
// with EPERM, renameat2 with a flag with EINVAL, and a file of no name
// (O_TMPFILE) is refused with EOPNOTSUPP, as on FAT.
QString InChildWithoutLocks(const std::function<QString()>& AWork, QString* AUnfiltered, bool AWithoutLinks = false);

// Starts AWork in a process of a process name space of its own, as a
// container or a sandbox of this computer runs one: with its own /proc
// where it may mount one, and (there) a process number AFirst that no
// process here has. The process started: its status is AWork's. -1 with
// AWhyNot where the system gives no name space.
pid_t StartInOwnNameSpace(const std::function<int()>& AWork, pid_t AFirst, QString* AWhyNot);

// One byte on the pipe AFd within AMs: the byte, or 0.
char ByteWithin(int AFd, int AMs);

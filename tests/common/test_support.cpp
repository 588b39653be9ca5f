/*
 * Gives the tests their tools: fixture and folder comparison, temporary changes of process
 * settings, and child processes that run work under restricted conditions. Restrictions that
 * cannot be undone, such as a system call filter or a changed user, are set up in a forked child,
 * which sends its result back as text through a pipe. SaidByChild carries that exchange for the
 * InChild functions, with a first byte that tells a result from a refusal. StartInOwnNameSpace
 * uses its pipe only to report a failed set-up and leaves the running process to the caller.
 */
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ctime>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/current_logger.h"
#include "foundation/logger_type.h"
#include "foundation/program_folder.h"
#include "foundation/unheld_link_use.h"

QString FixturePath(const QString& name)
{
#ifdef ORBANEL_FIXTURES
    // With the macro set, the fixtures are found from any working directory; the other branch
    // depends on where the test was started.
    return QDir(QStringLiteral(ORBANEL_FIXTURES)).filePath(name);
#else
    return QDir(QStringLiteral("tests/fixtures")).filePath(name);
#endif
}

// Creates missing parent folders and replaces an existing file. The ASSERT returns from this
// function alone, so the calling test goes on after a failed open.
void WriteTestBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

void SettleEvents()
{
    // Handling one event may post another, hence several rounds. Deferred deletions are sent
    // explicitly because processEvents does not deliver them when no event loop is running.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QString TestProgramFolder()
{
    return ProgramFolder();
}

QString MakeTempDir(const QString& hint)
{
    QDir base(QDir::tempPath());
    // Prefers the folder that the test program's main sets up for its run, and falls back to the
    // system's temporary folder.
    const QString run = qEnvironmentVariable("ORBANEL_TEST_TMP");
    if (!run.isEmpty())
        base = QDir(run);
    // The hint "port" gives "port-" and the first 12 hexadecimal digits of a new UUID, so repeated
    // calls with one hint get different folders. Nothing here removes them.
    const QString name = (hint.isEmpty() ? QStringLiteral("t") : hint) + QLatin1Char('-') +
                         QUuid::createUuid().toString(QUuid::Id128).left(12);
    base.mkpath(name);
    return base.filePath(name);
}

// The folder is newly made and nothing is put into it, so the returned path names no existing
// file.
QString MissingSerialPort()
{
    return MakeTempDir(QStringLiteral("port")) + QStringLiteral("/no-such-port");
}

// Maps paths relative to AFolder to file contents, so that two folders, or one folder at two
// times, can be compared. Hidden files count, empty folders do not appear, and a file that cannot
// be opened looks like an empty one.
std::map<QString, QByteArray> FolderBytes(const QString& AFolder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(AFolder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files[QDir(AFolder).relativeFilePath(path)] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    return files;
}

// Lists missing and changed files in name order, then the new ones. Before {a: 1, b: 2} and after
// {b: 3, c: 4} give "missing a", "changed b", "new c". An empty list means that both are equal.
QStringList Differences(const std::map<QString, QByteArray>& ABefore, const std::map<QString, QByteArray>& AAfter)
{
    QStringList differences;
    for (const auto& [name, bytes] : ABefore) {
        const auto at = AAfter.find(name);
        if (at == AAfter.end())
            differences << QStringLiteral("missing ") + name;
        else if (at->second != bytes)
            differences << QStringLiteral("changed ") + name;
    }
    for (const auto& [name, bytes] : AAfter)
        if (!ABefore.count(name))
            differences << QStringLiteral("new ") + name;
    return differences;
}

// Reads bytes written as hexadecimal tokens, with an optional decimal repeat count after an
// asterisk and comments after a hash sign. "FF*3 0A" gives FF FF FF 0A.
QByteArray HexFixture(const QString& name)
{
    const QString text = QString::fromUtf8(ReadAll(FixturePath(name)));
    QByteArray bytes;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.section(QLatin1Char('#'), 0, 0);
        for (const QString& token : line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const QStringList parts = token.split(QLatin1Char('*'));
            bool ok = false;
            const int value = parts[0].toInt(&ok, 16);
            // A token that is no hexadecimal number fails the test without stopping it, and goes
            // in as a zero byte.
            EXPECT_TRUE(ok) << token.toStdString();
            const int count = parts.size() > 1 ? parts[1].toInt() : 1;
            bytes.append(QByteArray(count, static_cast<char>(value)));
        }
    }
    return bytes;
}

// A file that cannot be opened fails the test but returns empty bytes, so the caller carries on.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return {};
    }
    return f.readAll();
}

// What the constructor replaced, kept for the destructor to put back.
struct FileSizeLimit::TSaved {
    rlimit Limit{};
    void (*Handler)(int) = nullptr;
};

// Limits the size of files this whole process writes, not of one file alone. SIGXFSZ would end the
// process by default; once it is ignored, a write beyond the limit fails with EFBIG instead.
FileSizeLimit::FileSizeLimit(qint64 ABytes) : FSaved(std::make_unique<TSaved>())
{
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &FSaved->Limit), 0);
    FSaved->Handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FSaved->Limit;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = static_cast<rlim_t>(ABytes);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit()
{
    // The limit goes back before the handler, so that no write meets the low limit with the signal
    // active again.
    setrlimit(RLIMIT_FSIZE, &FSaved->Limit);
    std::signal(SIGXFSZ, FSaved->Handler);
}

// FHad tells an unset TZ from an empty one, which the saved bytes alone could not. The change
// holds for the whole process until the destructor runs.
ScopedTimeZone::ScopedTimeZone(const char* zone) : FHad(qEnvironmentVariableIsSet("TZ")), FOld(qgetenv("TZ"))
{
    qputenv("TZ", zone);
    // The C library keeps its own time zone data, which tzset renews from the changed variable.
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (FHad)
        qputenv("TZ", FOld);
    else
        qunsetenv("TZ");
    tzset();
}

// Relies on the recorder types being numbered from 0 to LoggerTypeCount - 1 without gaps, and
// replaces the current logger.
void UseAllRecorderTypes()
{
    RArrayOfLoggerType all;
    for (int t = 0; t < LoggerTypeCount; ++t)
        all.push_back(static_cast<TLoggerType>(t));
    CreateCurrentLogger(all);
}

// Adds a failure for each recorded use or hold without ending the test. The listener in the test
// program's main calls it when a test ends, so the failure is counted for that test.
void FailOnUnheldLinkUses()
{
    for (const QString& use : TakeUnheldLinkUses())
        ADD_FAILURE() << "The recorder link was used while no job held it: " << use.toStdString();
    for (const QString& hold : TakeNestedLinkHolds())
        ADD_FAILURE() << "The recorder link was held for " << hold.toStdString();
}

// Stops entries of the folder from being removed, or allows it again, and returns whether that
// worked. Switch it off before the folder is to be deleted.
bool SetUnremovable(const QString& AFolder, bool AOn)
{
    const QByteArray name = QFile::encodeName(AFolder);
    // For an ordinary user a folder without write permission is enough. Switching off sets 0755,
    // whatever the mode was before.
    if (::geteuid() != 0)
        return ::chmod(name.constData(), AOn ? 0555 : 0755) == 0;
    // Permission bits do not hold root back, so the immutable flag is used. That needs a file
    // system which supports it; otherwise the result is false.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Changes one bit of the flags just read, so that the folder's other attributes are kept.
    flags = AOn ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

QByteArray ReadUntilClosed(int AFd, int AQuietMs)
{
    QByteArray text;
    char block[4096];
    // Ends when the writers have closed their end, on an error, or when nothing comes for
    // AQuietMs. The limit applies to each wait and not to the total time, and the descriptor stays
    // open for the caller to close.
    for (pollfd wait{AFd, POLLIN, 0}; ::poll(&wait, 1, AQuietMs) == 1;) {
        const ssize_t n = ::read(AFd, block, sizeof block);
        if (n <= 0)
            break;
        text.append(block, n);
    }
    return text;
}

namespace {

// What AWork says, run in a child process once AReady (run there first)
// says nothing; else what AReady says. The first byte the child sends is
// 'y' when AWork ran.
QByteArray SaidByChild(const std::function<QByteArray()>& AReady, const std::function<QString()>& AWork)
{
    int said[2] = {-1, -1};
    // The first n is the marker for a refusal and the rest is the reason, so callers that cut off
    // one byte get "no pipe".
    if (::pipe(said) != 0)
        return "nno pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        // Runs in the child because what it sets up cannot be taken back; the test process itself
        // stays as it was.
        QByteArray text = AReady();
        text = text.isEmpty() ? 'y' + AWork().toUtf8() : 'n' + text;
        (void)!::write(said[1], text.constData(), static_cast<size_t>(text.size()));
        ::_exit(0);
    }
    ::close(said[1]);
    // The end of the text is seen only because the parent has closed its own writing end. Reading
    // comes before waitpid: a text larger than the pipe's buffer would block the child while the
    // parent waited for it.
    const QByteArray text = ReadUntilClosed(said[0], 120000);
    ::close(said[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return text;
}

#if defined(__x86_64__)
constexpr __u32 ThisArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr __u32 ThisArch = AUDIT_ARCH_AARCH64;
#else
// Zero means that no filter is offered here, and the functions that need one return a reason
// instead.
constexpr __u32 ThisArch = 0;
#endif

// Makes this process's flock and fcntl record locks fail with ENOLCK, as on
// a file system without a lock manager: empty, or why it could not.
// AWithoutLinks: links fail too (EPERM, as on FAT), and so do a rename
// with a flag (EINVAL, as on a share that gives none) and a file of no name
// (EOPNOTSUPP, as on FAT).
QByteArray RefuseLocks(bool AWithoutLinks)
{
    if (ThisArch == 0)
        return "no system call filter for this processor";
    // The kernel does not carry out a call refused this way; the caller sees it fail with AError
    // as errno.
    const auto refused = [](int AError) -> sock_filter {
        return BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<__u32>(AError) & SECCOMP_RET_DATA));
    };
    std::vector<sock_filter> links;
    if (AWithoutLinks) {
#ifdef __NR_link
        // This block expects the call number in the accumulator. The last two figures of a jump
        // are the instructions to skip on a match and otherwise: here a match goes on to the
        // refusal and anything else skips it. The guard is there because some processors have no
        // link call of their own.
        links.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 0, 1));
        links.push_back(refused(EPERM));
#endif
        links.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1));
        links.push_back(refused(EPERM));
        // The flags of renameat2 are its fifth argument.
        links.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 4));
        // Loading the flags overwrites the call number, so this branch must end in a return of its
        // own. Flags of 0 skip the refusal and are allowed; others give EINVAL. Other calls skip
        // these four instructions.
        links.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[4])));
        links.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0));
        links.push_back(refused(EINVAL));
        links.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        // A file of no name could not be linked into the folder afterwards:
        // none is made. The flags of openat are its third argument.
        links.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 5));
        links.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
        // Tests the one bit by which a nameless file differs from an ordinary open, so opening a
        // folder with O_DIRECTORY alone still passes.
        links.push_back(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, __O_TMPFILE));
        links.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __O_TMPFILE, 0, 1));
        links.push_back(refused(EOPNOTSUPP));
        links.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    // The command of fcntl is its second argument's low word (little-endian).
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    // The link rules go right after the call number is loaded. They either return or leave that
    // number in place for the flock and fcntl tests that follow.
    filter.insert(filter.end(), links.begin(), links.end());
    // The skips are counted by hand: flock skips 6 instructions to the refusal, and a call other
    // than fcntl skips 6 to the final allow. Setting commands reach the refusal; others, such as
    // F_GETLK, are allowed. An added instruction means counting these again.
    filter.insert(filter.end(), {
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 6, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLK, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_SETLKW, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLKW, 0, 1),
        refused(ENOLCK),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    });
    // Points into the vector's memory, so the filter must not change before prctl has taken it.
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // Without PR_SET_NO_NEW_PRIVS an ordinary user may not install a filter. Once installed it
    // stays for the life of the process and is inherited by its children.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return "the system call filter was refused: " + QByteArray(std::strerror(errno));
    // Proof that the filter answers.
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Only ENOLCK counts as proof, since flock can also fail for other reasons, such as a lock
    // held elsewhere.
    const bool none = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == ENOLCK;
    if (fd >= 0)
        ::close(fd);
    if (!none)
        return "flock still locks under the filter";
    // A link of no name fails with ENOENT where links are given.
    const bool noLink = !AWithoutLinks || (::link("", "") != 0 && errno == EPERM);
    return noLink ? QByteArray() : QByteArray("link still links under the filter");
}

}  // namespace

// What AWork says, run in a child process: as the account "nobody" where
// the test runs as root (so that permissions hold), else as this one.
QString InChild(const std::function<QString()>& AWork)
{
    // The marker is cut off on return, so a refused change of user reaches the caller as text, in
    // the same way as a result of AWork.
    const QByteArray said = SaidByChild(
        [] {
            const uid_t nobody = 65534;
            // The group is changed first, because after setuid the process would no longer have
            // the right to do it.
            return ::geteuid() != 0 || (::setgid(nobody) == 0 && ::setuid(nobody) == 0)
                       ? QByteArray()
                       : QByteArray("could not change its user");
        },
        AWork);
    return QString::fromUtf8(said.mid(1));
}

// Installs a filter on the calling process that kills it at its first use of one of ACalls. It
// cannot be lifted, so call it in a child. Empty means that the filter is in place; otherwise the
// text says why not.
QString EndAtNextCallOf(std::initializer_list<long> ACalls)
{
    if (ThisArch == 0)
        return QStringLiteral("no system call filter for this processor");
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const long call : ACalls) {
        // A match goes on to the kill, while any other number skips it and reaches the next pair
        // with the accumulator unchanged.
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(call), 0, 1));
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        return QStringLiteral("the system call filter was refused: ") + QString::fromLocal8Bit(std::strerror(errno));
    return {};
}

// Works on the calling process itself and for good, whereas InChildWithoutLocks below keeps the
// effect within a child.
QString GiveNoLocks(bool AWithoutLinks)
{
    return QString::fromUtf8(RefuseLocks(AWithoutLinks));
}

QString InChildAsIs(const std::function<QString()>& AWork)
{
    // The empty ready answer lets AWork run at once, under the same user and without a filter.
    return QString::fromUtf8(SaidByChild([] { return QByteArray(); }, AWork).mid(1));
}

QString InChildWithoutLocks(const std::function<QString()>& AWork, QString* AUnfiltered, bool AWithoutLinks)
{
    // The first byte decides: after 'y' the rest is the result of AWork. Otherwise the result is
    // empty and AUnfiltered, if given, gets the reason. As AWork may itself return nothing, a
    // caller can tell the two apart only through AUnfiltered, which is left untouched on success.
    const QByteArray said = SaidByChild([AWithoutLinks] { return RefuseLocks(AWithoutLinks); }, AWork);
    if (said.startsWith('y'))
        return QString::fromUtf8(said.mid(1));
    if (AUnfiltered)
        *AUnfiltered = said.isEmpty() ? QStringLiteral("the child said nothing") : QString::fromUtf8(said.mid(1));
    return {};
}

// Starts AWork in a process of a process name space of its own, as a
// container or a sandbox of this computer runs one: with its own /proc
// where it may mount one, and (there) a process number AFirst that no
// process here has. The process started: its status is AWork's. -1 with
// AWhyNot where the system gives no name space.
pid_t StartInOwnNameSpace(const std::function<int()>& AWork, pid_t AFirst, QString* AWhyNot)
{
    int said[2] = {-1, -1};
    if (::pipe(said) != 0)
        return -1;
    // Three processes follow one another: this one sets up the name space, its child becomes the
    // first process in it, and the grandchild runs AWork. The second fork is needed because
    // unshare puts later children into the new process name space, not the caller.
    const pid_t started = ::fork();
    if (started == 0) {
        ::close(said[0]);
        const auto refuse = [&](const char* AWhat) {
            const QByteArray why = QByteArray(AWhat) + ": " + std::strerror(errno);
            (void)!::write(said[1], why.constData(), static_cast<size_t>(why.size()));
            ::_exit(99);
        };
        // Read before unshare, because inside a new user name space without a map these calls no
        // longer give the real numbers.
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
            // Without the right: in a user name space of its own.
            if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0)
                refuse("no process name space of its own");
            const auto writeTo = [](const char* APath, const QByteArray& AText) {
                const int fd = ::open(APath, O_WRONLY | O_CLOEXEC);
                const bool written = fd >= 0 && ::write(fd, AText.constData(), static_cast<size_t>(AText.size())) ==
                                                    AText.size();
                if (fd >= 0)
                    ::close(fd);
                return written;
            };
            // For user 1000 the map reads "0 1000 1": number 0 inside stands for 1000 outside, for
            // a single number. An ordinary user must deny setgroups before the kernel accepts the
            // group map.
            if (!writeTo("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
                !writeTo("/proc/self/setgroups", "deny") ||
                !writeTo("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
                refuse("no user name space of its own");
        }
        ::close(said[1]);
        // The writing end was closed just before this fork, so the waiting parent sees an end
        // without text, which means that the set-up worked.
        const pid_t first = ::fork();
        if (first == 0) {
            // The name space's first process: its own /proc, and the number asked for.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0) {
                const int fd = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
                // The kernel gives the next process the number after the last one, so the fork
                // below gets AFirst. If the file cannot be written, the work still runs, under
                // another number.
                const QByteArray last = QByteArray::number(AFirst - 1);
                if (fd >= 0) {
                    (void)!::write(fd, last.constData(), static_cast<size_t>(last.size()));
                    ::close(fd);
                }
            }
            const pid_t worker = ::fork();
            if (worker == 0)
                ::_exit(AWork());
            // The first process has to outlive the worker, since its end would kill the rest of
            // the name space. It hands on the exit status, or 98 if the worker was ended by a
            // signal.
            int status = 0;
            ::waitpid(worker, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 98);
        }
        int status = 0;
        ::waitpid(first, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 98);
    }
    ::close(said[1]);
    // Waits for the set-up only, not for AWork.
    const QByteArray why = ReadUntilClosed(said[0], 60000);
    ::close(said[0]);
    // After a refusal the child is collected here. On success the caller gets the process number
    // and has to wait for that process itself.
    if (!why.isEmpty()) {
        ::waitpid(started, nullptr, 0);
        if (AWhyNot)
            *AWhyNot = QString::fromUtf8(why);
        return -1;
    }
    return started;
}

// One byte on the pipe AFd within AMs: the byte, or 0.
char ByteWithin(int AFd, int AMs)
{
    // A timeout, a closed pipe and a sent zero byte all give 0, so a sender must use another value
    // to be noticed.
    char byte = 0;
    pollfd wait{AFd, POLLIN, 0};
    if (::poll(&wait, 1, AMs) == 1 && ::read(AFd, &byte, 1) != 1)
        byte = 0;
    return byte;
}

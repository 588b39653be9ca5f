#include "foundation/turn_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/part_file_write.h"
#include "foundation/process_identity.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// How long a lock file that names nobody is given to name its holder, as
// watched from here (its time is the file server's, whose clock may differ
// from this one's): its maker names itself the moment it has made it.
constexpr milliseconds UnnamedAge{1000};
// Rights of taking one holder back in a row, at most: each one past the
// first stands for a taker killed in the moment it held the one before.
constexpr int TakeBackDepth = 8;

// What is found at a name: read without following a link or blocking.
struct TFound {
    bool Exists = false;  // something, or a name that cannot be looked at
    bool Regular = false;  // a plain file, read
    struct stat Info {};
    QByteArray Text;
};

TFound Look(const QByteArray& AName)
{
    TFound found;
    const int fd = ::open(AName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        found.Exists = errno != ENOENT;
        return found;
    }
    found.Exists = true;
    if (::fstat(fd, &found.Info) == 0 && S_ISREG(found.Info.st_mode)) {
        found.Regular = true;
        found.Text = ReadHead(fd);
    }
    ::close(fd);
    return found;
}

// This process's text in a lock file or a right: its first line names the
// holder, the second the computer for a person who looks; the lines after
// name holders of this process space found gone on the way (AGone), so that
// a later holder knows their process numbers free of doubt too.
QByteArray HolderText(const QList<QByteArray>& AGone = {})
{
    static std::atomic<quint64> turns{0};
    QByteArray text = QStringLiteral("%1-%2\n%3\n")
                          .arg(OwnWriterName())
                          .arg(++turns)
                          .arg(ThisComputer().Host)
                          .toUtf8();
    for (const QByteArray& gone : AGone)
        text += gone + '\n';
    return text;
}

const QRegularExpression& HolderLine()
{
    static const QRegularExpression line(QStringLiteral("^(([A-Za-z0-9]+)-([0-9]+)-[0-9]+)-[0-9]+$"));
    return line;
}

// The holder's line of a named file; empty where it names nobody yet (its
// maker writes it whole at once: a file without its line's end is one
// whose maker was cut between its making and its naming).
QByteArray NamedHolder(const TFound& AFound)
{
    const qsizetype end = AFound.Text.indexOf('\n');
    return end < 0 ? QByteArray() : AFound.Text.left(end);
}

// What tells a holder from any other: its line, unique to its turn; for a
// file that names nobody, the file itself and its time.
QByteArray HolderKey(const TFound& AFound)
{
    const QByteArray named = NamedHolder(AFound);
    if (!named.isEmpty())
        return named;
    return QByteArrayLiteral("unnamed-") + TWatchedFiles::Stamp(AFound.Info);
}

enum class THolder {
    Runs,  // a holder at work: waited for
    Unseen,  // one the system hides, younger than any turn takes: waited for until its file is that old
    Keeps,  // stopped, or a file that is not the program's: waited for a short while
    Gone,  // proven gone: taken back
    Aged,  // nothing here tells, and older than any turn takes: taken back, its number not proven free
    Unnamed,  // made, not named yet: gone once it has stayed so for a moment
};

// Whether a holder so judged is taken back.
bool TakenBack(THolder AHolder)
{
    return AHolder == THolder::Gone || AHolder == THolder::Aged;
}

THolder HolderOf(const TFound& AFound)
{
    if (!AFound.Regular)
        return THolder::Keeps;
    const QByteArray named = NamedHolder(AFound);
    if (named.isEmpty())
        return THolder::Unnamed;
    const QRegularExpressionMatch match = HolderLine().match(QString::fromLatin1(named));
    if (!match.hasMatch())
        return THolder::Keeps;
    // A file of this account's own whose number is another account's
    // process now is a gone holder's too.
    if (WriterGone(match.captured(1), AFound.Info.st_uid))
        return THolder::Gone;
    // Another computer's, or another process name space's of this one: its
    // number means nothing here, its file's age tells.
    if (match.captured(2) != OwnProcessSpace())
        return FileAge(AFound.Info) > OtherSpaceAge ? THolder::Gone : THolder::Runs;
    bool number = false;
    const qint64 pid = match.captured(3).toLongLong(&number);
    if (!number || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return THolder::Keeps;
    switch (ProcessState(pid, QString(), AFound.Info.st_uid)) {
    case TProcessState::Gone:
        return THolder::Gone;
    case TProcessState::Hidden:
        // A process the system hides from this account (another account's
        // file): it may be the holder at work, or any process that took its
        // number since. Its file's age tells, as Qt ages its own lock
        // files: a holder nothing here can see keeps the turn no longer
        // than any turn takes.
        return FileAge(AFound.Info) > OtherSpaceAge ? THolder::Aged : THolder::Unseen;
    case TProcessState::Stopped:
        return THolder::Keeps;
    case TProcessState::Runs:
        break;
    }
    return THolder::Runs;
}

// The holder's line of a gone holder's text AText and the lines of the
// gone holders it names, where they are of this process space: numbers
// proven free here.
QList<QByteArray> OwnSpaceGone(const QByteArray& AText)
{
    QList<QByteArray> gone;
    const QList<QByteArray> lines = AText.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i == 1)
            continue;  // the computer's name
        const QRegularExpressionMatch match = HolderLine().match(QString::fromLatin1(lines[i]));
        if (match.hasMatch() && match.captured(2) == OwnProcessSpace())
            gone.append(lines[i]);
    }
    return gone;
}

// Writes this process's text into the file it made, open as AFd, and reads
// it back: whether the file names it whole. Synced to the disk first: a
// network file system's client may keep the bytes to itself until then,
// and other computers would find a file that names nobody.
bool NameHolder(int AFd, const QList<QByteArray>& AGone = {})
{
    const QByteArray text = HolderText(AGone);
    if (!WriteAll(AFd, text) || SyncDescriptor(AFd) != 0)
        return false;
    return ReadHead(AFd, text.size() + 1) == text;
}

// Removes AName while it still leads to the file AFound was read from:
// false where it still does and cannot be removed (another account's file
// in a shared folder that keeps its files to their owners).
bool RemoveIfStill(const QByteArray& AName, const TFound& AFound)
{
    struct stat now {};
    if (::lstat(AName.constData(), &now) != 0 || now.st_dev != AFound.Info.st_dev ||
        now.st_ino != AFound.Info.st_ino)
        return true;
    return ::unlink(AName.constData()) == 0 || errno == ENOENT;
}

// The holder of AFound as HolderOf judges it; one that names nobody is gone
// once watched so (AUnnamed) for a moment from the first look at it.
THolder Judged(const TFound& AFound, TWatchedFiles& AUnnamed)
{
    const THolder holder = HolderOf(AFound);
    if (holder != THolder::Unnamed)
        return holder;
    return AUnnamed.Watch(AFound.Info, UnnamedAge) ? THolder::Gone : THolder::Unnamed;
}

QByteArray RightName(const QByteArray& ALockName, const QByteArray& AChain)
{
    return ALockName + ".takeback-" + QCryptographicHash::hash(AChain, QCryptographicHash::Sha1).toHex().left(16);
}

}  // namespace

QByteArray TWatchedFiles::Stamp(const struct stat& AInfo)
{
    return QByteArray::number(quint64(AInfo.st_dev)) + '-' + QByteArray::number(quint64(AInfo.st_ino)) + '-' +
           QByteArray::number(qint64(AInfo.st_mtim.tv_sec)) + '-' + QByteArray::number(qint64(AInfo.st_mtim.tv_nsec));
}

bool TWatchedFiles::Watch(const struct stat& AInfo, milliseconds AFor)
{
    const QByteArray stamp = Stamp(AInfo);
    if (!FSince.contains(stamp))
        FSince.insert(stamp, steady_clock::now());
    return WatchedFor(AInfo, AFor);
}

bool TWatchedFiles::WatchedFor(const struct stat& AInfo, milliseconds AFor) const
{
    const auto since = FSince.constFind(Stamp(AInfo));
    return since != FSince.cend() && steady_clock::now() - since.value() >= AFor;
}

TTurnFile::TTurnFile(const QString& ALockFile, TStep AStep)
    : FName(QFile::encodeName(ALockFile)), FStep(std::move(AStep))
{
    const auto begun = steady_clock::now();
    auto deadline = begun + LockWait;
    auto pause = milliseconds(1);
    // Looked at often at first, less so the longer a holder keeps it.
    const auto waitAWhile = [&](steady_clock::time_point AUntil) {
        const auto now = steady_clock::now();
        if (AUntil > now)
            std::this_thread::sleep_for(std::min<steady_clock::duration>(pause, AUntil - now));
        pause = std::min(pause * 2, milliseconds(20));
    };
    // A holder the system hides is waited for past the turn's wait until
    // its file is older than any turn takes (it keeps the turn no longer),
    // and a round cut short (its holder taken back, its turn ended) is
    // followed by one more: both within the turn's wait and any turn's age
    // again.
    bool unseen = false;
    bool again = false;
    for (;;) {
        const auto waited = steady_clock::now() - begun;
        if ((waited >= InstancesWait && !unseen && !again) || waited >= InstancesWait + OtherSpaceAge)
            break;
        unseen = false;
        again = true;
        Step("make turn");
        const int fd = ::open(FName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            Step("name turn");
            const bool named = NameHolder(fd, FGone);
            // Taken away before it was named (held up between its making
            // and its naming, it was watched naming nobody for a moment):
            // not this process's turn after all.
            if (named && !StillNamed(fd, FName)) {
                ::close(fd);
                continue;
            }
            if (named) {
                FFd = fd;
                RemoveGoneTakers();
                return;
            }
            // Not named whole (a full disk): given up, nothing left of it.
            if (StillNamed(fd, FName))
                ::unlink(FName.constData());
            ::close(fd);
            return;
        }
        if (errno == EINTR)
            continue;
        // A folder this process may not write in, or a full one: no turn.
        if (errno != EEXIST)
            return;
        const TFound found = Look(FName);
        const auto now = steady_clock::now();
        if (!found.Exists)
            continue;  // its turn ended meanwhile
        bool keeps = false;
        const THolder holder = Judged(found, FUnnamed);
        switch (holder) {
        case THolder::Gone:
        case THolder::Aged: {
            Step("looked");
            // Only a holder proven gone frees its number (and those it
            // names) of doubt.
            if (holder == THolder::Gone)
                NoteGone(found.Text);
            switch (TakeBack(HolderKey(found))) {
            case TTaken::NoRight:
                // A right that cannot be made or named (a full disk): no turn.
                return;
            case TTaken::Taken:
                pause = milliseconds(1);
                continue;
            case TTaken::TakerAtWork:
                deadline = std::max(deadline, std::min(now + LockWait, begun + InstancesWait));
                break;
            case TTaken::Kept:
                // A file that cannot be removed, a taker stopped while it
                // holds its right, something else at the right's name:
                // kept as a stopped holder keeps the turn.
                keeps = true;
                break;
            }
            break;
        }
        case THolder::Unseen:
            unseen = true;
            [[fallthrough]];
        case THolder::Runs:
        case THolder::Unnamed:
            deadline = std::max(deadline, std::min(now + LockWait, begun + InstancesWait));
            break;
        case THolder::Keeps:
            keeps = true;
            break;
        }
        if (keeps && now >= deadline)
            return;
        again = false;
        waitAWhile(keeps ? deadline : begun + InstancesWait + (unseen ? OtherSpaceAge : milliseconds(0)));
    }
}

TTurnFile::~TTurnFile()
{
    if (FFd < 0)
        return;
    Step("release turn");
    if (StillNamed(FFd, FName))
        ::unlink(FName.constData());
    ::close(FFd);
}

void TTurnFile::Step(const char* AName) const
{
    if (FStep)
        FStep(AName);
}

void TTurnFile::NoteGone(const QByteArray& AText)
{
    for (const QByteArray& gone : OwnSpaceGone(AText)) {
        if (!FGone.contains(gone) && FGone.size() < TakeBackDepth)
            FGone.append(gone);
    }
}

QList<qint64> TTurnFile::GoneProcesses() const
{
    QList<qint64> pids;
    for (const QByteArray& gone : FGone) {
        const QRegularExpressionMatch match = HolderLine().match(QString::fromLatin1(gone));
        if (match.hasMatch())
            pids.append(match.captured(3).toLongLong());
    }
    return pids;
}

TTurnFile::TTaken TTurnFile::TakeBack(const QByteArray& AHolderKey)
{
    QByteArray chain = AHolderKey;
    for (int depth = 0; depth < TakeBackDepth; ++depth) {
        const QByteArray right = RightName(FName, chain);
        Step("make take-back");
        const int fd = ::open(right.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno != EEXIST)
                return TTaken::NoRight;
            const TFound taker = Look(right);
            if (!taker.Exists)
                return TTaken::TakerAtWork;  // its taker just done: looked at again soon
            const THolder judged = Judged(taker, FUnnamed);
            switch (judged) {
            case THolder::Runs:
            case THolder::Unseen:
            case THolder::Unnamed:
                // A taker at work: the holder is its to take back.
                return TTaken::TakerAtWork;
            case THolder::Keeps:
                return TTaken::Kept;
            case THolder::Gone:
            case THolder::Aged:
                break;
            }
            // One gone left its right: the next right is named after it too.
            if (judged == THolder::Gone)
                NoteGone(taker.Text);
            chain += '\n' + HolderKey(taker);
            continue;
        }
        Step("name take-back");
        const bool named = NameHolder(fd);
        bool removed = true;
        if (named) {
            // The right is this process's: nothing but this takes the
            // holder's file away now, and its holder is gone.
            const TFound now = Look(FName);
            if (now.Regular && HolderKey(now) == AHolderKey) {
                Step("take back");
                removed = RemoveIfStill(FName, now);
            }
        }
        Step("remove take-back");
        if (StillNamed(fd, right))
            ::unlink(right.constData());
        ::close(fd);
        if (!named)
            return TTaken::NoRight;
        return removed ? TTaken::Taken : TTaken::Kept;
    }
    return TTaken::NoRight;
}

void TTurnFile::RemoveGoneTakers() const
{
    // The turn is this process's: every holder a right was made for is gone
    // from the lock file's name, never to come back (each holder's line is
    // its turn's own), so a right whose taker is gone serves nobody.
    const QFileInfo lock(QFile::decodeName(FName));
    const QRegularExpression own(
        QStringLiteral("^%1\\.takeback-[0-9a-f]{16}$").arg(QRegularExpression::escape(lock.fileName())));
    const QDir folder(lock.absolutePath());
    for (const QString& entry : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!own.match(entry).hasMatch())
            continue;
        const QByteArray name = QFile::encodeName(folder.filePath(entry));
        const TFound taker = Look(name);
        // One that names nobody is gone once watched so (while its holder
        // was taken back) or older than any turn by its time.
        const THolder holder = HolderOf(taker);
        const bool unnamedGone = holder == THolder::Unnamed &&
                                 (FUnnamed.WatchedFor(taker.Info, UnnamedAge) || FileAge(taker.Info) > OtherSpaceAge);
        if (taker.Regular && (TakenBack(holder) || unnamedGone)) {
            Step("remove take-back");
            RemoveIfStill(name, taker);
        }
    }
}

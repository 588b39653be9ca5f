#include "foundation/process_identity.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <csignal>
#include <unistd.h>

namespace {

// The process APid's line in /proc/<pid>/stat: its number, its command's
// name in brackets (which may hold any character), then its fields; empty
// when it cannot be read.
QByteArray ProcessStatLine(qint64 APid)
{
    const int fd = ::open(QByteArray("/proc/" + QByteArray::number(APid) + "/stat").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    return QByteArray(text, n > 0 ? n : 0);
}

// The fields of the process APid's line after its command's name: the
// state first; empty when it cannot be read.
QList<QByteArray> ProcessStatus(qint64 APid)
{
    const QByteArray line = ProcessStatLine(APid);
    const qsizetype named = line.lastIndexOf(')');
    return named >= 0 ? line.mid(named + 2).split(' ') : QList<QByteArray>();
}

// The bytes of a small file of /proc (empty when it cannot be read).
QByteArray ReadProcFile(const char* APath)
{
    const int fd = ::open(APath, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char block[1024];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
        text.append(block, n);
    ::close(fd);
    return text;
}

// This process's name space as the system links it: "pid:[4026531836]".
QByteArray NameSpaceLink()
{
    char link[64] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", link, sizeof link - 1);
    return QByteArray(link, n > 0 ? n : 0);
}

// Whether this process's view of the processes (/proc) is its own name
// space's: the numbers /proc shows this process under, from /proc's own
// name space down to this process's, are one, and it is this process's.
bool ProcShowsOwnNumbers()
{
    for (const QByteArray& line : ReadProcFile("/proc/self/status").split('\n')) {
        if (line.startsWith("NSpid:")) {
            if (line.mid(6).simplified().split(' ').size() != 1)
                return false;
            break;
        }
    }
    const QList<QByteArray> stat = ReadProcFile("/proc/self/stat").split(' ');
    return stat.value(0).toLongLong() == ::getpid();
}

// This process's process space and view of /proc, as last read.
struct TOwnSpace {
    QString Space;
    bool OwnNumbers = false;  // /proc shows this name space's numbers
};

// Read again in a process of another number or name space (a forked
// child, the first of a name space of its own).
TOwnSpace OwnSpace()
{
    static QMutex guard;
    static pid_t readBy = 0;
    static QByteArray readIn;
    static TOwnSpace own;
    const QByteArray link = NameSpaceLink();
    const QMutexLocker locked(&guard);
    if (readBy != ::getpid() || readIn != link) {
        QByteArray space;
        for (const char c : link)
            if (c >= '0' && c <= '9')
                space += c;
        own.OwnNumbers = ProcShowsOwnNumbers();
        // A name space that cannot be read may be any: this process's
        // number may not be the one others see, as where /proc is another's.
        const bool known = !space.isEmpty();
        if (!known)
            space = "0";
        if (!known || !own.OwnNumbers)
            space += 'x' + QByteArray::number(::getpid());
        own.Space = QString::fromLatin1(space);
        readBy = ::getpid();
        readIn = link;
    }
    return own;
}

}  // namespace

TProcessState ProcessState(qint64 APid, const QString& AStart, uid_t AFileOwner)
{
    if (APid <= 0 || APid > std::numeric_limits<pid_t>::max())
        return TProcessState::Runs;
    if (::kill(static_cast<pid_t>(APid), 0) != 0) {
        if (errno == ESRCH)
            return TProcessState::Gone;
        if (errno == EPERM && AFileOwner == ::geteuid())
            return TProcessState::Gone;
    }
    // What /proc shows of a number is this name space's process only where
    // it shows this name space's numbers; a process it hides shows nothing.
    if (!OwnSpace().OwnNumbers)
        return TProcessState::Hidden;
    const QList<QByteArray> fields = ProcessStatus(APid);
    if (fields.isEmpty())
        return TProcessState::Hidden;
    const QByteArray& state = fields.first();
    // Field 22 of the line, the 20th after the name.
    if (!AStart.isEmpty() && AStart != QLatin1String("0") && fields.size() > 19 &&
        QString::fromLatin1(fields[19]) != AStart)
        return TProcessState::Gone;
    // A process whose first thread ended shows that thread's state while
    // its other threads run on: ended only with its last (field 20, the
    // number of its threads, the 18th after the name).
    if (state == "X" || (state == "Z" && fields.value(17).toLongLong() <= 1))
        return TProcessState::Gone;
    if (state == "Z")
        return TProcessState::Runs;
    return state == "T" || state == "t" ? TProcessState::Stopped : TProcessState::Runs;
}

QString ProcessSpace()
{
    return OwnSpace().Space;
}

QString ProcessStart(qint64 APid)
{
    // Field 22 of the line, the 20th after the name.
    const QList<QByteArray> fields = ProcessStatus(APid);
    return fields.size() > 19 ? QString::fromLatin1(fields[19]) : QString();
}

const TComputer& ThisComputer()
{
    static const TComputer computer{QSysInfo::machineHostName(), QString::fromLatin1(QSysInfo::machineUniqueId())};
    return computer;
}

bool ProcessGone(qint64 APid, const QString& AStart, uid_t AFileOwner)
{
    return APid > 0 && ProcessState(APid, AStart, AFileOwner) == TProcessState::Gone;
}

bool ProcessRuns(qint64 APid)
{
    const TProcessState state = APid > 0 ? ProcessState(APid) : TProcessState::Gone;
    return state == TProcessState::Runs || state == TProcessState::Hidden;
}

QString ProcessShortName(qint64 APid)
{
    if (APid <= 0 || !OwnSpace().OwnNumbers)
        return {};
    const QByteArray line = ProcessStatLine(APid);
    const qsizetype opened = line.indexOf('(');
    const qsizetype closed = line.lastIndexOf(')');
    return opened >= 0 && closed > opened ? QString::fromLocal8Bit(line.mid(opened + 1, closed - opened - 1))
                                          : QString();
}

bool ShortNameOf(const QString& AProgram, const QString& AShortName)
{
    const QByteArray program = AProgram.toLocal8Bit();
    const QByteArray shortName = AShortName.toLocal8Bit();
    return !shortName.isEmpty() && (program == shortName || (shortName.size() == 15 && program.startsWith(shortName)));
}

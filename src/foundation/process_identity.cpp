#include "foundation/process_identity.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSysInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The fields of the process APid's line in /proc/<pid>/stat after its
// command's name (which may hold any character): the state first; empty
// when it cannot be read (AErrno then says why).
QList<QByteArray> ProcessStatus(qint64 APid, int* AErrno = nullptr)
{
    const int fd = ::open(QByteArray("/proc/" + QByteArray::number(APid) + "/stat").constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (AErrno)
            *AErrno = errno;
        return {};
    }
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    const QByteArray line(text, n > 0 ? n : 0);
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

QString ReadProcessSpace(const QByteArray& ALink)
{
    QByteArray space;
    for (const char c : ALink)
        if (c >= '0' && c <= '9')
            space += c;
    if (space.isEmpty())
        space = "0";
    // The numbers /proc shows this process under, from /proc's own name
    // space down to this process's: one where they are the same.
    bool ownView = true;
    for (const QByteArray& line : ReadProcFile("/proc/self/status").split('\n')) {
        if (line.startsWith("NSpid:")) {
            ownView = line.mid(6).simplified().split(' ').size() == 1;
            break;
        }
    }
    if (ownView) {
        const QList<QByteArray> stat = ReadProcFile("/proc/self/stat").split(' ');
        ownView = stat.value(0).toLongLong() == ::getpid();
    }
    if (!ownView)
        space += 'x' + QByteArray::number(::getpid());
    return QString::fromLatin1(space);
}

}  // namespace

QString ProcessSpace()
{
    // Read again in a process of another number or name space (a forked
    // child, the first of a name space of its own).
    static QMutex guard;
    static pid_t readBy = 0;
    static QByteArray readIn;
    static QString space;
    const QByteArray link = NameSpaceLink();
    const QMutexLocker locked(&guard);
    if (readBy != ::getpid() || readIn != link) {
        space = ReadProcessSpace(link);
        readBy = ::getpid();
        readIn = link;
    }
    return space;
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

bool ProcessRuns(pid_t APid)
{
    int error = 0;
    const QList<QByteArray> fields = ProcessStatus(APid, &error);
    if (fields.isEmpty())
        return error != 0 && error != ENOENT && error != ESRCH;
    const QByteArray state = fields.first();
    return state != "T" && state != "t" && state != "Z" && state != "X";
}

bool ProcessEnded(pid_t APid)
{
    int error = 0;
    const QList<QByteArray> fields = ProcessStatus(APid, &error);
    if (fields.isEmpty())
        return error == ENOENT || error == ESRCH;
    return fields.first() == "Z" || fields.first() == "X";
}

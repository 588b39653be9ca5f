#include "foundation/process_identity.h"

#include <QByteArray>
#include <QList>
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


}  // namespace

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

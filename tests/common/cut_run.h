#pragma once
// A result run cut as a killed program leaves it: the work runs in a child
// process that ends at once (nothing cleaned up, no destructor run) at the
// ACutAt-th step of its run that changes the disk.
#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "conversion/result_run.h"

// True when the child ended at that step; false when the work ended before
// it (or the child did not end within 60 s: it is killed then).
inline bool RunCutAt(int ACutAt, const std::function<void()>& AWork)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        ResultRunStepHook() = [ACutAt, n = 0](const char*, const QString&) mutable {
            if (++n == ACutAt)
                ::_exit(9);
        };
        AWork();
        ::_exit(0);
    }
    QElapsedTimer waited;
    waited.start();
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (waited.elapsed() > 60000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        QThread::msleep(2);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 9;
}

#include "link/program_workers.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>

#include "link/connection.h"

namespace {

// The workers live on the main thread's side: only it starts and ends them.
QList<QPointer<QThread>>& programWorkers()
{
    static QList<QPointer<QThread>> workers;
    return workers;
}

void DropEndedWorkers()
{
    programWorkers().removeIf([](const QPointer<QThread>& w) { return !w; });
}

}  // namespace

void TrackProgramWorker(QThread* AWorker)
{
    DropEndedWorkers();
    if (AWorker)
        programWorkers() << QPointer<QThread>(AWorker);
}

bool ProgramWorkerRunning()
{
    for (const QPointer<QThread>& w : programWorkers())
        if (w && w->isRunning())
            return true;
    return false;
}

void WaitForWorker(QThread* AWorker)
{
    if (!AWorker)
        return;
    // A worker blocked on a box of the main thread gets it shown here.
    while (!AWorker->wait(20))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void StopProgramWorkers()
{
    DropEndedWorkers();
    if (!ProgramWorkerRunning())
        return;
    // Every protocol wait returns at once; the workers then end their job.
    GlobalDelay().Cancel();
    const QList<QPointer<QThread>> workers = programWorkers();
    for (const QPointer<QThread>& w : workers)
        while (w && !w->wait(20))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    DropEndedWorkers();
    GlobalDelay().Reset();
}

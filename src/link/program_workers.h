#pragma once
#include <QThread>

// The threads the program starts for its jobs (a restore, a retrieval, the
// start of a sequence, a connect ...). Each is registered here when it is
// started, so the program's end finds every one: it cancels the link's waits
// and waits for them, serving meanwhile what they ask of the main thread (a
// box, a dialog), so no process is left running without its window.

// Registers AWorker until it is deleted. Main thread.
void TrackProgramWorker(QThread* AWorker);

// Whether a registered worker is still running.
bool ProgramWorkerRunning();

// Waits on the main thread until AWorker has ended, serving the events the
// worker may be waiting for (a box it asked for is shown and answered).
// Unlike QThread::wait, this never blocks a worker that waits on the main
// thread, also after the event loops have been told to quit.
void WaitForWorker(QThread* AWorker);

// The program's end: every protocol wait returns at once, and this returns
// when every registered worker has ended.
void StopProgramWorkers();

#pragma once
#include <QObject>
#include <QString>
#include <atomic>

// Erase of the whole flash of the Tarvo-F recorder (type 12): pages 2 to
// 255 with command 14, then sectors 1 to 15 (31 from firmware 14) with
// command 18, each attempted up to five times. It runs on a worker thread;
// the window shows the lines it reports. Cancel (GlobalDelay().Cancel())
// stops it at the next command.
class TFlashEraseWorker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The erase itself, on the calling thread: 1 erased, 0 failed or
    // cancelled. Reports its lines through the signals below and emits
    // finished with the result.
    int Run();
signals:
    void lineAdded(const QString& ALine);
    void lastLineReplaced(const QString& ALine);
    void finished(int AResult);
};

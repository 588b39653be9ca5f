#pragma once
// Waiting for the window's events and answering its modal dialogs in the
// link's window tests.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

// Runs the event loop until done() or ms pass; returns done().
inline bool ProcessUntil(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Runs step on the next modal dialog of the kind once it shows.
template <class TDialog>
void WhenModal(std::function<void(TDialog*)> step)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, step] {
        auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        poll->stop();
        poll->deleteLater();
        step(dialog);
    });
    poll->start(10);
}

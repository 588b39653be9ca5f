/*
 * Checks that status texts and type switches sent from a worker thread reach the handlers of an
 * installed receiver on the receiver's own thread. Each test resets the globals, installs handlers
 * that write into local variables, sends through the MainForm_ functions and lets the event loop
 * deliver the queued calls. The handlers are removed again before those locals go out of scope.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "app/main_form_messages.h"
#include "foundation/globals_registry.h"

namespace {

// Queued calls reach the main thread only while its event loop runs, so this polls done between
// slices of at most 10 ms. After ms milliseconds it gives up silently; the callers' expectations
// then show what is missing.
void ProcessUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(MainFormMessages, WorkerTextsArriveOnTheReceiversThreadInOrder)
{
    ResetGlobals("app");
    QObject receiver;
    QStringList panel0;
    QString panel2;
    int refreshes = 0;
    bool wrongThread = false;
    TMainFormHandlers h;
    h.SetStatusBarFromWorker = [&](const RMainForm_StatusBar& r) {
        wrongThread = wrongThread || QThread::currentThread() != receiver.thread();
        if (r.FIndex == 3)
            ++refreshes;
        else if (r.FIndex == 0)
            panel0 << r.FText;
        else if (r.FIndex == 2)
            panel2 = r.FText;
    };
    InstallMainFormHandlers(&receiver, h);

    std::atomic<bool> finished{false};
    QThread* worker = QThread::create([&] {
        for (int i = 0; i < 200; ++i)
            MainForm_SetStatusBar(0, QStringLiteral("step %1").arg(i));
        MainForm_SetStatusBar(2, QStringLiteral("On-line"));
        MainForm_SetStatusBar(3, QStringLiteral("ignored"));
        MainForm_SetStatusBar(7, QStringLiteral("out of range"));
        finished = true;
    });
    worker->start();
    // Index 3 is sent after the texts for panels 0 and 2, so with delivery in order its arrival
    // means that they have arrived too. finished alone could be true while texts are still queued.
    ProcessUntil([&] { return finished && refreshes == 1; });
    worker->wait();
    delete worker;
    QCoreApplication::processEvents();

    EXPECT_FALSE(wrongThread);
    ASSERT_EQ(panel0.size(), 200);
    EXPECT_EQ(panel0.first().toStdString(), "step 0");
    EXPECT_EQ(panel0.last().toStdString(), "step 199");
    EXPECT_EQ(panel2.toStdString(), "On-line");
    EXPECT_EQ(refreshes, 1);
    RemoveMainFormHandlers(&receiver);
}

TEST(MainFormMessages, TypeSwitchFromAWorkerWaitsForTheMainThread)
{
    ResetGlobals("app");
    QObject receiver;
    TLoggerType switched = TavikQuelpNr;
    bool onMainThread = false;
    TMainFormHandlers h;
    h.OtherTypeDetected = [&](TLoggerType t) {
        onMainThread = QThread::currentThread() == receiver.thread();
        switched = t;
    };
    InstallMainFormHandlers(&receiver, h);

    std::atomic<bool> done{false};
    TLoggerType seenByWorker = TavikQuelpNr;
    bool answered = false;
    QThread* worker = QThread::create([&] {
        answered = MainForm_OtherTypeDetected(TavikZibboNr);
        // The switch has run by the time the call returns.
        seenByWorker = switched;
        done = true;
    });
    worker->start();
    // The worker stays blocked in its call until the handler has run inside this loop; waiting for
    // the thread first would leave both threads stuck.
    ProcessUntil([&] { return done.load(); });
    worker->wait();
    delete worker;
    EXPECT_TRUE(answered);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(seenByWorker, TavikZibboNr);

    // Without a main window nothing is posted and the worker is told so.
    RemoveMainFormHandlers(&receiver);
    EXPECT_FALSE(MainForm_OtherTypeDetected(TavikZibboNr));
    MainForm_SetStatusBar(0, QStringLiteral("dropped"));
}

TEST(MainFormMessages, ADestroyedReceiverDropsPendingTexts)
{
    ResetGlobals("app");
    int calls = 0;
    {
        QObject receiver;
        TMainFormHandlers h;
        h.SetStatusBarFromWorker = [&](const RMainForm_StatusBar&) { ++calls; };
        InstallMainFormHandlers(&receiver, h);
        // Although sent from the receiver's own thread, the text is queued and not handled at
        // once; otherwise calls would already be 1.
        MainForm_SetStatusBar(0, QStringLiteral("pending"));
        RemoveMainFormHandlers(&receiver);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

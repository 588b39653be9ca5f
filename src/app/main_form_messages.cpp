/*
 * Carries status texts and requests to switch the recorder type from worker threads to the main
 * window, and words the connection and battery panels. The window's handlers and their receiver
 * lie in one shared state guarded by a mutex. Status texts are queued and not waited for, while a
 * type switch holds the worker until its handler has run. InstallMainFormHandlers has to come
 * first; until then both kinds of message are dropped.
 */
#include "app/main_form_messages.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <mutex>

#include "app/main_menu.h"
#include "foundation/globals_registry.h"
#include "link/serial_port_list.h"

namespace {

struct TMessagesState {
    std::mutex lock;
    QPointer<QObject> receiver;
    TMainFormHandlers handlers;
};

TMessagesState& messagesState()
{
    static TMessagesState s;
    return s;
}

// Clears the handlers on ResetGlobals("app"), under the lock because a worker may be posting at
// that moment.
const GlobalsRegistrar messagesReset("app", [] {
    TMessagesState& s = messagesState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.receiver = nullptr;
    s.handlers = TMainFormHandlers();
});

}  // namespace

void InstallMainFormHandlers(QObject* receiver, TMainFormHandlers handlers)
{
    TMessagesState& s = messagesState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.receiver = receiver;
    s.handlers = std::move(handlers);
}

void RemoveMainFormHandlers(QObject* receiver)
{
    TMessagesState& s = messagesState();
    std::lock_guard<std::mutex> guard(s.lock);
    // A window that goes after another has installed itself must not take away the newer window's
    // handlers.
    if (s.receiver == receiver) {
        s.receiver = nullptr;
        s.handlers = TMainFormHandlers();
    }
}

void MainForm_SetStatusBar(int index, const QString& text)
{
    if (index < 0 || index >= StatusPanelCount)
        return;
    TMessagesState& s = messagesState();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.receiver || !s.handlers.SetStatusBarFromWorker)
        return;
    RMainForm_StatusBar record;
    record.FText = text;
    record.FIndex = index;
    // The record travels by value in the queued call: it exists once and is
    // gone when the handler returns. A receiver destroyed meanwhile drops it.
    auto handler = s.handlers.SetStatusBarFromWorker;
    QMetaObject::invokeMethod(
        s.receiver.data(), [handler, record] { handler(record); }, Qt::QueuedConnection);
}

bool MainForm_OtherTypeDetected(TLoggerType type)
{
    // Copies are taken so that the lock is free before the handler runs. A handler that posts a
    // status text would otherwise wait for ever on the same mutex in MainForm_SetStatusBar.
    QPointer<QObject> receiver;
    std::function<void(TLoggerType)> handler;
    {
        TMessagesState& s = messagesState();
        std::lock_guard<std::mutex> guard(s.lock);
        receiver = s.receiver;
        handler = s.handlers.OtherTypeDetected;
    }
    if (!receiver || !handler)
        return false;
    // A blocking queued call to a receiver on the calling thread would deadlock, so the handler is
    // called directly.
    if (QThread::currentThread() == receiver->thread()) {
        handler(type);
        return true;
    }
    return QMetaObject::invokeMethod(
        receiver.data(), [handler, type] { handler(type); }, Qt::BlockingQueuedConnection);
}

QString ConnectionPanelText(TLoggerType type, bool productionMode, bool portOpen, const QString& comPortNumber)
{
    if (IsUsbStationaryType(type) && !productionMode)
        return QStringLiteral("USB");
    const QString port = SerialPortShownName(comPortNumber);
    if (portOpen && !port.isEmpty())
        return port;
    return QStringLiteral("---");
}

QString BatteryPanelText(bool showBattInfo, bool recorderConnected, int remainingTenthsOfPercent)
{
    if (!showBattInfo || !recorderConnected)
        return QString();
    // Integer division drops the tenths: 805 gives "80%".
    return QStringLiteral("Battery Remaining: ") + QString::number(remainingTenthsOfPercent / 10)
        + QLatin1Char('%');
}

TBatteryTimerPanels BatteryTimerPanels(bool recorderConnected, bool recorderBusy, bool usbActive,
                                       int remainingTenthsOfPercent)
{
    TBatteryTimerPanels p;
    p.Battery = BatteryPanelText(!recorderBusy, recorderConnected, remainingTenthsOfPercent);
    if (usbActive) {
        p.SetConnection = true;
        p.Connection = QStringLiteral("USB");
    }
    return p;
}

#include "foundation/message_box.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "foundation/general_type.h"
#include "foundation/globals_registry.h"

Q_LOGGING_CATEGORY(lcMessageBox, "orbanel.messagebox")

namespace {
// A box a worker asked for, and the answer it waits for.
struct TWorkerAsk {
    QString Caption;
    QString Text;
    int Type = 0;
    std::mutex Lock;
    std::condition_variable Done;
    bool Answered = false;
    int Answer = 0;

    bool IsAnswered()
    {
        std::lock_guard<std::mutex> g(Lock);
        return Answered;
    }
    // The first answer counts.
    void Give(int AAnswer)
    {
        {
            std::lock_guard<std::mutex> g(Lock);
            if (Answered)
                return;
            Answered = true;
            Answer = AAnswer;
        }
        Done.notify_all();
    }
};

struct TMessageBoxState {
    std::atomic<IMessageBoxPresenter*> presenter{nullptr};
    // The main thread's waits for workers under way, and the boxes workers
    // wait for (under asksLock).
    std::mutex asksLock;
    int mainThreadWaits = 0;
    QList<std::shared_ptr<TWorkerAsk>> asks;
};

TMessageBoxState& state()
{
    static TMessageBoxState s;
    return s;
}

const GlobalsRegistrar resetMessageBoxState("foundation", [] { state().presenter = nullptr; });

const QString kUpdateCaption = QStringLiteral("Update");
constexpr int kUpdateNoticeMs = 2500;

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int NoPresenterAnswer(const QString& caption, const QString& text, int type, bool wait)
{
    qCInfo(lcMessageBox).noquote() << caption << ":" << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '));
    return wait ? DefaultMessageBoxAnswer(type) : 0;
}

int ShowOnMainThread(const QString& caption, const QString& text, int type)
{
    IMessageBoxPresenter* presenter = state().presenter.load();
    if (!presenter)
        return NoPresenterAnswer(caption, text, type, true);
    return presenter->ShowMessageBox(caption, text, type);
}

// The call that shows a worker's box on the main thread. Dropped unrun (the
// application gone), it answers as no presenter would: the worker must not
// wait for ever.
struct TWorkerAskCall {
    std::shared_ptr<TWorkerAsk> Ask;
    ~TWorkerAskCall()
    {
        if (Ask)
            Ask->Give(DefaultMessageBoxAnswer(Ask->Type));
    }
};

// A worker: the main thread shows the box, this thread waits for the answer.
// While the main thread waits for a worker it cannot show one, and the
// answer is the one no presenter gives (TMainThreadWaitsOnWorker).
int AskFromWorker(QCoreApplication* app, const QString& caption, const QString& text, int type)
{
    TMessageBoxState& s = state();
    auto ask = std::make_shared<TWorkerAsk>();
    ask->Caption = caption;
    ask->Text = text;
    ask->Type = type;
    {
        std::lock_guard<std::mutex> g(s.asksLock);
        if (s.mainThreadWaits > 0)
            return NoPresenterAnswer(caption, text, type, true);
        s.asks.append(ask);
    }
    auto call = std::make_shared<TWorkerAskCall>();
    call->Ask = ask;
    QMetaObject::invokeMethod(
        app,
        [call] {
            const std::shared_ptr<TWorkerAsk>& a = call->Ask;
            if (!a->IsAnswered())
                a->Give(ShowOnMainThread(a->Caption, a->Text, a->Type));
        },
        Qt::QueuedConnection);
    call.reset();
    int answer = 0;
    {
        std::unique_lock<std::mutex> g(ask->Lock);
        ask->Done.wait(g, [&ask] { return ask->Answered; });
        answer = ask->Answer;
    }
    std::lock_guard<std::mutex> g(s.asksLock);
    s.asks.removeOne(ask);
    return answer;
}
}  // namespace

QList<int> MessageBoxButtons(int type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
        return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    case MB_RETRYCANCEL:
        return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
        return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
        return {IDOK};
    }
}

TMessageBoxIcon MessageBoxIconOf(int type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return TMessageBoxIcon::Error;
    case MB_ICONQUESTION:
        return TMessageBoxIcon::Question;
    case MB_ICONWARNING:
        return TMessageBoxIcon::Warning;
    case MB_ICONINFORMATION:
        return TMessageBoxIcon::Information;
    default:
        return TMessageBoxIcon::None;
    }
}

int MessageBoxDefaultButton(int type)
{
    const QList<int> buttons = MessageBoxButtons(type);
    const int index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons.at(index) : buttons.first();
}

int DefaultMessageBoxAnswer(int type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL:
    case MB_CANCELTRYCONTINUE:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

void SetMessageBoxPresenter(IMessageBoxPresenter* presenter)
{
    state().presenter = presenter;
}

IMessageBoxPresenter* MessageBoxPresenter()
{
    return state().presenter.load();
}

int ThreadSafeMessageBox(const QString& caption, const QString& text, int type, bool wait)
{
    if (ApplicationType() == atKestrova)
        return 0;

    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !state().presenter.load())
        return NoPresenterAnswer(caption, text, type, wait);

    if (!wait) {
        // Shown when the main thread's event loop gets to it; the caller
        // goes on at once.
        QMetaObject::invokeMethod(
            app, [caption, text, type] { ShowOnMainThread(caption, text, type); }, Qt::QueuedConnection);
        return 0;
    }

    if (OnMainThread()) {
        if (caption == kUpdateCaption) {
            state().presenter.load()->ShowTimedNotice(caption + QStringLiteral(": ") + text, kUpdateNoticeMs);
            return 0;
        }
        return ShowOnMainThread(caption, text, type);
    }

    return AskFromWorker(app, caption, text, type);
}

TMainThreadWaitsOnWorker::TMainThreadWaitsOnWorker() : FOn(OnMainThread())
{
    if (!FOn)
        return;
    QList<std::shared_ptr<TWorkerAsk>> waiting;
    {
        TMessageBoxState& s = state();
        std::lock_guard<std::mutex> g(s.asksLock);
        ++s.mainThreadWaits;
        waiting = s.asks;
    }
    // Boxes asked before this wait, not yet shown or still up below it on
    // the stack: their workers go on with the answer that changes nothing
    // (a box still up keeps its answer to itself).
    for (const std::shared_ptr<TWorkerAsk>& ask : waiting)
        if (!ask->IsAnswered()) {
            NoPresenterAnswer(ask->Caption, ask->Text, ask->Type, true);
            ask->Give(DefaultMessageBoxAnswer(ask->Type));
        }
}

TMainThreadWaitsOnWorker::~TMainThreadWaitsOnWorker()
{
    if (!FOn)
        return;
    TMessageBoxState& s = state();
    std::lock_guard<std::mutex> g(s.asksLock);
    --s.mainThreadWaits;
}

#include "foundation/message_box.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QThread>
#include <atomic>

#include "foundation/general_type.h"
#include "foundation/globals_registry.h"

Q_LOGGING_CATEGORY(lcMessageBox, "orbanel.messagebox")

namespace {
struct TMessageBoxState {
    std::atomic<IMessageBoxPresenter*> presenter{nullptr};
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

    // A worker: the main thread shows the box, this thread waits for the answer.
    int answer = 0;
    QMetaObject::invokeMethod(
        app, [caption, text, type] { return ShowOnMainThread(caption, text, type); },
        Qt::BlockingQueuedConnection, &answer);
    return answer;
}

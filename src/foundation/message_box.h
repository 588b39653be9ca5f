#pragma once
#include <QList>
#include <QString>

// Message boxes that any thread may ask for. Only the main thread may touch
// windows, so a request from a worker is carried to the main thread, shown
// there, and the worker blocks until the user has answered.
//
// The engine does not link the widgets: the box itself is drawn by a
// presenter that the program registers at start-up. Without a presenter
// (command-line tools, engine tests) nothing is shown: the text goes to the
// "orbanel.messagebox" logging category and the default answer of the box's
// buttons is returned (see DefaultMessageBoxAnswer).

// Box flags, with the values the program passes (icon, buttons, default
// button, foreground).
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_ABORTRETRYIGNORE = 0x2;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_RETRYCANCEL = 0x5;
constexpr int MB_CANCELTRYCONTINUE = 0x6;
constexpr int MB_TYPEMASK = 0xF;
constexpr int MB_ICONHAND = 0x10;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONSTOP = 0x10;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONEXCLAMATION = 0x30;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONASTERISK = 0x40;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int MB_ICONMASK = 0xF0;
constexpr int MB_DEFBUTTON1 = 0x000;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int MB_DEFBUTTON3 = 0x200;
constexpr int MB_DEFMASK = 0xF00;
constexpr int MB_SETFOREGROUND = 0x10000;

// Answers: the button the user pressed. 0 means no box was shown (or the
// request was posted without waiting).
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

enum class TMessageBoxIcon { None, Error, Question, Warning, Information };

// The buttons of a box type, left to right, as answers (IDOK, IDCANCEL ...).
QList<int> MessageBoxButtons(int type);
// The icon of a box type.
TMessageBoxIcon MessageBoxIconOf(int type);
// The answer of the default button (MB_DEFBUTTON1..3; the first button when
// the type names a button the box does not have).
int MessageBoxDefaultButton(int type);
// The answer given when no presenter can show the box: the one that changes
// nothing: IDOK for an OK box, IDNO for Yes/No, IDABORT for Abort/Retry/
// Ignore and IDCANCEL for every box that has a Cancel button.
int DefaultMessageBoxAnswer(int type);

// Draws the boxes. Called on the main thread only.
class IMessageBoxPresenter {
public:
    virtual ~IMessageBoxPresenter() = default;
    // Shows a modal box and returns the answer (IDOK ...). A box closed
    // without a button (Escape, or the program's end by a signal closing the
    // box that is up) answers DefaultMessageBoxAnswer.
    virtual int ShowMessageBox(const QString& caption, const QString& text, int type) = 0;
    // Shows an information box with an OK button that closes itself after
    // the given time; returns when it is closed.
    virtual void ShowTimedNotice(const QString& text, int milliseconds) = 0;
};

// Registers the presenter (null to remove it). Not owned. A box already up
// stays; closing it gives the answer it would have without a presenter.
void SetMessageBoxPresenter(IMessageBoxPresenter* presenter);
IMessageBoxPresenter* MessageBoxPresenter();

// Shows a message box from any thread and returns the answer.
//  - In the application type atKestrova nothing is shown; the result is 0.
//  - Waiting on the main thread: the box is shown at once. The caption
//    "Update" shows instead an information box with caption + ": " + text
//    that closes itself after 2500 ms; the result is then 0.
//  - Waiting on another thread: the box is shown on the main thread and the
//    caller blocks until it is answered. While the main thread waits for a
//    worker (TMainThreadWaitsOnWorker) it is answered at once instead, as
//    without a presenter.
//  - Without waiting (any thread): the box is shown later by the main
//    thread's event loop; the result is 0 at once.
// Caption and text arrive whole, whatever characters and length they have.
// Lines of the text are separated by a carriage return.
int ThreadSafeMessageBox(const QString& caption, const QString& text, int type, bool wait = true);

// While one lives on the main thread, that thread waits for a worker to end
// (a join, a wait on the worker's state) and can show no box: a box a worker
// asks for meanwhile, or asked for before and still waits on, is answered at
// once as without a presenter (logged; the answer that changes nothing), so
// that the worker goes on and the wait ends. A box already up keeps its
// answer to itself. Elsewhere than on the main thread it does nothing.
class TMainThreadWaitsOnWorker {
public:
    TMainThreadWaitsOnWorker();
    ~TMainThreadWaitsOnWorker();
    TMainThreadWaitsOnWorker(const TMainThreadWaitsOnWorker&) = delete;
    TMainThreadWaitsOnWorker& operator=(const TMainThreadWaitsOnWorker&) = delete;

private:
    bool FOn = false;
};

/*
 * Shows message boxes and timed notices for callers on any thread. The constructor registers the
 * object as the program's presenter. Each public call runs directly when made on the object's own
 * thread; otherwise it is queued there and the caller blocks until the box closes, so that thread
 * must be running an event loop. The type flags are translated into icon, buttons, default and
 * escape answer, and the clicked button is mapped back to its ID code.
 */
#include "foundation/ui/message_box_presenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include "foundation/general_type.h"
#include "foundation/ui/windows_utils_ui.h"

namespace {
QWidget* OwnerWindow()
{
    // A modal form owns the box while one is open, so the box stays above it.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    // Null when no window of the program is active; the box then has no parent.
    return QApplication::activeWindow();
}

QMessageBox::Icon ToQtIcon(TMessageBoxIcon icon)
{
    switch (icon) {
    case TMessageBoxIcon::Error:
        return QMessageBox::Critical;
    case TMessageBoxIcon::Question:
        return QMessageBox::Question;
    case TMessageBoxIcon::Warning:
        return QMessageBox::Warning;
    case TMessageBoxIcon::Information:
        return QMessageBox::Information;
    case TMessageBoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QAbstractButton* AddButton(QMessageBox& box, int answer)
{
    switch (answer) {
    case IDOK:
        return box.addButton(QMessageBox::Ok);
    case IDCANCEL:
        return box.addButton(QMessageBox::Cancel);
    case IDABORT:
        return box.addButton(QMessageBox::Abort);
    case IDRETRY:
        return box.addButton(QMessageBox::Retry);
    case IDIGNORE:
        return box.addButton(QMessageBox::Ignore);
    case IDYES:
        return box.addButton(QMessageBox::Yes);
    case IDNO:
        return box.addButton(QMessageBox::No);
    // Qt has no standard button for this answer or the next, so both get a text and a role. The
    // caller therefore identifies the click by button pointer.
    case IDTRYAGAIN:
        return box.addButton(QStringLiteral("Try Again"), QMessageBox::AcceptRole);
    case IDCONTINUE:
        return box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    default:
        return box.addButton(QMessageBox::Ok);
    }
}

}  // namespace

TMessageBoxPresenter::TMessageBoxPresenter(QObject* parent) : QObject(parent)
{
    SetMessageBoxPresenter(this);
}

TMessageBoxPresenter::~TMessageBoxPresenter()
{
    // A presenter registered later stays in place; only this object's own registration is cleared,
    // so no dangling pointer remains.
    if (MessageBoxPresenter() == this)
        SetMessageBoxPresenter(nullptr);
}

QString TMessageBoxPresenter::DisplayText(const QString& text)
{
    QString result = text;
    // Pairs go first: replacing single returns first would turn "a\r\nb" into "a\n\nb", with an
    // extra blank line.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

bool TMessageBoxPresenter::OnOwnThread() const
{
    return QThread::currentThread() == thread();
}

int TMessageBoxPresenter::ShowMessageBox(const QString& caption, const QString& text, int type)
{
    // A blocking queued call to the current thread would deadlock, so this case must be handled
    // directly.
    if (OnOwnThread())
        return ShowHere(caption, text, type);
    int answer = 0;
    QMetaObject::invokeMethod(
        this, [this, caption, text, type] { return ShowHere(caption, text, type); },
        Qt::BlockingQueuedConnection, &answer);
    return answer;
}

void TMessageBoxPresenter::ShowTimedNotice(const QString& text, int milliseconds)
{
    if (OnOwnThread()) {
        ShowTimedNoticeHere(text, milliseconds);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, text, milliseconds] { ShowTimedNoticeHere(text, milliseconds); },
        Qt::BlockingQueuedConnection);
}

QString TMessageBoxPresenter::WindowTitle(const QString& caption)
{
    if (!caption.isEmpty())
        return caption;
    // A box without a caption is the program's: left empty, some window
    // managers title it with the message itself.
    const QString name = ApplicationName(ApplicationType());
    return name.isEmpty() ? QApplication::applicationName() : name;
}

int TMessageBoxPresenter::ShowHere(const QString& caption, const QString& text, int type)
{
    QMessageBox box(OwnerWindow());
    box.setWindowTitle(WindowTitle(caption));
    // Without this Qt guesses the format, and a message containing tags could be rendered as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayText(text));
    box.setIcon(ToQtIcon(MessageBoxIconOf(type)));

    QHash<QAbstractButton*, int> answers;
    const QList<int> buttons = MessageBoxButtons(type);
    const int defaultAnswer = MessageBoxDefaultButton(type);
    for (int answer : buttons) {
        QAbstractButton* button = AddButton(box, answer);
        answers.insert(button, answer);
        if (answer == defaultAnswer)
            if (auto* push = qobject_cast<QPushButton*>(button))
                box.setDefaultButton(push);
        // Escape and a close of the box (as the program's end by a signal
        // closes the box that is up) answer what changes nothing.
        if (answer == DefaultMessageBoxAnswer(type))
            box.setEscapeButton(button);
    }
    // Must be set up before exec, which does not return until the box has closed.
    if (type & MB_SETFOREGROUND)
        TWindowsUtilsUI::BringToFrontWhenShown(&box);

    box.exec();
    // The result of exec is not used, since for buttons with custom text it is no standard button
    // code.
    QAbstractButton* clicked = box.clickedButton();
    if (clicked && answers.contains(clicked))
        return answers.value(clicked);
    // Closed without a button: as Escape would answer.
    return DefaultMessageBoxAnswer(type);
}

void TMessageBoxPresenter::ShowTimedNoticeHere(const QString& text, int milliseconds)
{
    QMessageBox box(OwnerWindow());
    box.setWindowTitle(WindowTitle(QString()));
    box.setTextFormat(Qt::PlainText);
    box.setText(DisplayText(text));
    box.setIcon(QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
    // Closes only this box, whatever window is active by then.
    QTimer::singleShot(milliseconds, &box, [&box] { box.done(QMessageBox::Ok); });
    // Ends on OK or when the timer fires, whichever comes first. The timer depends on the event
    // loop run here; with the box as its context, an early close destroys the box and the pending
    // callback never runs.
    box.exec();
}

/*
 * Shows, places and closes windows that live either in an MDI workspace or on the desktop.
 * ShowChildWindow gives a window without a parent to the registered host and then looks whether an
 * MDI frame surrounds it, which decides how it is placed and raised. FitWindowInto does the
 * geometry for both cases, and CloseChildWindow makes the same distinction when closing.
 */
#include "data/ui/child_windows.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {
// A local static exists from its first use, so a host can be registered whatever the order in
// which global objects are set up.
TChildWindowHost& host()
{
    static TChildWindowHost h;
    return h;
}
}  // namespace

void SetChildWindowHost(TChildWindowHost AHost)
{
    host() = std::move(AHost);
}

QRect FitWindowInto(const QRect& AWindow, const QRect& AArea)
{
    if (AArea.isEmpty())
        return AWindow;
    // The size is cut down first; otherwise the upper bound of the clamps below could lie under
    // the lower one.
    const QSize size = AWindow.size().boundedTo(AArea.size());
    // QRect::right() is left + width - 1, hence the + 1. In an area from 0 with width 1000, a
    // window 300 wide at 900 moves to 700.
    const int x = std::clamp(AWindow.left(), AArea.left(), AArea.right() + 1 - size.width());
    const int y = std::clamp(AWindow.top(), AArea.top(), AArea.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

namespace {
// The frame (title bar and borders) must fit as well.
void FitFrameInto(QWidget* AWindow, const QRect& AArea)
{
    const QRect outer = AWindow->frameGeometry();
    // resize() takes the size without the frame, move() the corner with it, so the border is
    // subtracted for the one only.
    const QSize border = outer.size() - AWindow->size();
    const QRect fit = FitWindowInto(outer, AArea);
    AWindow->resize(fit.size() - border);
    AWindow->move(fit.topLeft());
}
}  // namespace

void ShowWindowInside(QWidget* AWindow, const QWidget* AArea)
{
    // Shown first, because the size of the frame is known only once the window system has made it.
    AWindow->show();
    if (AArea && AArea->isVisible())
        FitFrameInto(AWindow, QRect(AArea->mapToGlobal(QPoint(0, 0)), AArea->size()));
    AWindow->raise();
    AWindow->activateWindow();
}

void ShowChildWindow(QWidget* AWindow)
{
    // A window already on view stays where the user put it.
    const bool first = !AWindow->isVisible();
    // A window that already has a parent is not handed over again, so it never gets a second
    // frame.
    if (host() && !AWindow->parentWidget())
        host()(AWindow);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(AWindow->parentWidget())) {
        frame->show();
        if (first && frame->mdiArea() && !frame->isMaximized())
            frame->setGeometry(FitWindowInto(frame->geometry(), frame->mdiArea()->viewport()->rect()));
        frame->raise();
        frame->setFocus();
    } else if (first && AWindow->isWindow()) {
        AWindow->show();
        if (QScreen* screen = AWindow->screen())
            FitFrameInto(AWindow, screen->availableGeometry());
    }
    AWindow->show();
    AWindow->raise();
    AWindow->activateWindow();
}

void CloseChildWindow(QWidget* AWindow)
{
    if (auto* frame = qobject_cast<QMdiSubWindow*>(AWindow->parentWidget()))
        frame->close();
    else
        AWindow->close();
}

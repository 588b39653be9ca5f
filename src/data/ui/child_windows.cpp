#include "data/ui/child_windows.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace {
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

void ShowChildWindow(QWidget* AWindow)
{
    if (host() && !AWindow->parentWidget())
        host()(AWindow);
    if (auto* frame = qobject_cast<QMdiSubWindow*>(AWindow->parentWidget())) {
        frame->show();
        frame->raise();
        frame->setFocus();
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

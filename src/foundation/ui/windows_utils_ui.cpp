/*
 * Raises, enables and closes groups of widgets. The closing helpers first collect guarded pointers
 * and then close from the back, because closing one window can destroy others.
 */
#include "foundation/ui/windows_utils_ui.h"

#include <QList>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

void TWindowsUtilsUI::BringApplicationToFront(QWidget* window)
{
    if (!window)
        return;
    // showNormal would also undo a maximised state, so it is used only for a minimised window.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

void TWindowsUtilsUI::BringToFrontWhenShown(QWidget* dialog)
{
    // The zero timeout fires once the event loop runs; with dialog as the context, the call is
    // dropped if the dialog is destroyed first.
    QTimer::singleShot(0, dialog, [dialog] {
        dialog->raise();
        dialog->activateWindow();
    });
}

void TWindowsUtilsUI::SetEnabledAndChildControls(QWidget* control, bool enabled)
{
    if (!control)
        return;
    // Disabling marks each child as disabled in its own right, so enabling just the outer widget
    // later would not bring them back.
    control->setEnabled(enabled);
    const QList<QWidget*> children = control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        SetEnabledAndChildControls(child, enabled);
}

void TWindowsUtilsUI::CloseAllMDIWindows(QMdiArea* area)
{
    if (!area)
        return;
    // Closing may delete a window and reorder the list, so close from a copy.
    const QList<QMdiSubWindow*> windows = area->subWindowList(QMdiArea::CreationOrder);
    // A QPointer turns null when its window is deleted, which the loop checks before each close.
    QList<QPointer<QMdiSubWindow>> guarded(windows.begin(), windows.end());
    for (auto it = guarded.crbegin(); it != guarded.crend(); ++it)
        if (*it)
            (*it)->close();
}

void TWindowsUtilsUI::CloseAllMDIWindows(QWidget* form)
{
    if (!form)
        return;
    for (QMdiArea* area : form->findChildren<QMdiArea*>())
        CloseAllMDIWindows(area);
    QList<QPointer<QWidget>> windows;
    // Direct children that are windows themselves, such as dialogs; hidden ones get no close
    // request.
    for (QWidget* child : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow() && child->isVisible())
            windows.append(child);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it)
        if (*it)
            (*it)->close();
}

#pragma once
#include <QRect>
#include <functional>

class QWidget;

// Where the chart, table and text windows appear. The main window registers
// a host that puts them into its workspace (as MDI children); without one
// they are shown as windows of their own.
using TChildWindowHost = std::function<void(QWidget* AWindow)>;
void SetChildWindowHost(TChildWindowHost AHost);

// Shows a window through the host and brings it to the front. A window
// shown for the first time is placed inside the visible work area (the
// workspace, or the screen's available area for a window of its own), so
// that no part of it opens out of sight.
void ShowChildWindow(QWidget* AWindow);
// Shows AWindow, a window of its own, with its frame inside AArea's visible
// rectangle (a tool window over the main window's workspace, not over its
// menu bar); moved, and shrunk when larger.
void ShowWindowInside(QWidget* AWindow, const QWidget* AArea);
// AWindow moved (and, when larger, shrunk) to lie inside AArea; unchanged
// when AArea is empty.
QRect FitWindowInto(const QRect& AWindow, const QRect& AArea);
// Closes a window, with the workspace frame the host put around it.
void CloseChildWindow(QWidget* AWindow);

// Something the main window's File > Print can print.
class IPrintable {
public:
    virtual ~IPrintable() = default;
    virtual void Print() = 0;
};

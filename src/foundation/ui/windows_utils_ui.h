#pragma once

class QMdiArea;
class QWidget;

// The window helpers of the program's small platform services.
class TWindowsUtilsUI {
public:
    // Shows the window (restoring it when minimised), raises it and makes
    // it the active window.
    static void BringApplicationToFront(QWidget* window);
    // Raises a dialog about to run modally and gives it the keyboard once
    // its event loop runs, so that it does not open behind another window.
    static void BringToFrontWhenShown(QWidget* dialog);

    // Sets the enabled state of the widget and of every widget inside it,
    // so children disabled on their own are enabled again too.
    static void SetEnabledAndChildControls(QWidget* control, bool enabled);

    // Closes every sub-window of the area, from the last to the first.
    static void CloseAllMDIWindows(QMdiArea* area);
    // Closes the child windows of a form: the sub-windows of each of its
    // MDI areas and its own open child windows, from the last to the
    // first.
    static void CloseAllMDIWindows(QWidget* form);
};

#pragma once
#include <QObject>
#include <QString>
#include <functional>

#include "foundation/logger_type.h"

// How worker threads reach the main window. A worker never touches a widget:
// it posts a status text (panel and text) that the main window's handler
// puts into its status bar on the main thread, or, when connect-and-identify
// finds a recorder of another supported type, it asks the main window to
// switch type and waits until the switch is done.

// Status-bar panels of the main window.
enum TStatusPanel : int {
    spWorkflow = 0,    // texts of the recorder workflows
    spSequence = 1,    // "Meas.seq.no: " and the sequence number
    spLinkState = 2,   // "On-line", "PowOn", "PowOff" ...
    spConnection = 3,  // "COM1", "USB", "---"
    spBattery = 4,     // "Battery Remaining: 80%"
};
constexpr int StatusPanelCount = 5;

// One posted status text. Index 3 asks for the connection panels to be
// worked out again instead of showing the text.
struct RMainForm_StatusBar {
    QString FText;
    int FIndex = 0;
};

// The main window's side: what its handlers do. Installed by the main window
// with itself as receiver; the handlers run on the receiver's thread.
struct TMainFormHandlers {
    std::function<void(const RMainForm_StatusBar&)> SetStatusBarFromWorker;
    std::function<void(TLoggerType)> OtherTypeDetected;
};
void InstallMainFormHandlers(QObject* receiver, TMainFormHandlers handlers);
// Removes them when receiver is the installed one.
void RemoveMainFormHandlers(QObject* receiver);

// Posts a status text to the main window from any thread; returns at once.
// Out-of-range panels and a missing main window drop the text.
void MainForm_SetStatusBar(int index, const QString& text);
// Asks the main window to switch to a type the link found; blocks the
// calling worker until the switch has run on the main thread. Runs
// directly when called on the main thread. False without a main window.
bool MainForm_OtherTypeDetected(TLoggerType type);

// Connection panel (3): "USB" for the stationary recorders on USB outside
// production mode; else the port as the system names it ("ttyS0",
// "/dev/pts/3") while the serial port is open, else "---".
QString ConnectionPanelText(TLoggerType type, bool productionMode, bool portOpen, const QString& comPortNumber);
// Battery panel (4): "Battery Remaining: " + tenths of a percent div 10 +
// "%" when asked for and a recorder is connected; else empty.
QString BatteryPanelText(bool showBattInfo, bool recorderConnected, int remainingTenthsOfPercent);

// What the battery timer of the main window shows each time it fires:
// panel 4 empty while no recorder is connected or a recorder operation talks
// to it, else the remaining battery as BatteryPanelText has it; panel 3
// "USB" while a USB device is active (left as it is otherwise).
struct TBatteryTimerPanels {
    QString Battery;
    bool SetConnection = false;
    QString Connection;
};
TBatteryTimerPanels BatteryTimerPanels(bool recorderConnected, bool recorderBusy, bool usbActive,
                                       int remainingTenthsOfPercent);

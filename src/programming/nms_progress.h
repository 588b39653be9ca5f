#pragma once
#include <QObject>
#include <QString>
#include <atomic>

// The programming worker's bridge to its progress form and the main
// window. The worker never touches a widget: it emits these signals, which
// the form receives queued on the main thread. Every progress line also
// goes to the event log.
class TNmsProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void lineAdded(const QString& ALine);
    void lastLineReplaced(const QString& ALine);
    void stopEnabled(bool AEnabled);
    void statusBar(const QString& AText, int AIndex);
    // The run is over; a successful one closes the form (its modal result OK).
    void runEnded(bool ASuccess);
};
TNmsProgress& NmsProgress();

// Set by the form's Cancel; the erase loop stops on it.
std::atomic<bool>& NmsUserCancelled();

class TNMS_GuiUpdate {
public:
    static void MainForm_SetStatusBar(const QString& AValue, int pIndex);
    // Event-log line "NMS AddLine\t" + ALine, and a new line in the form.
    static void NMSForm_AddLine(const QString& ALine);
    // Event-log line "NMS LastLine\t" + ALine; replaces the form's last line.
    static void NMSForm_LastLine(const QString& ALine);
    static void NMSForm_StopEnabled(bool AEnabled);
    static void NMSForm_RunEnded(bool ASuccess);
};

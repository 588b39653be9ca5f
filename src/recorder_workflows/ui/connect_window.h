#pragma once
#include <QString>
#include <QStringList>

#include "foundation/ui/master_form.h"
#include "recorder_workflows/connect_and_identify.h"

class QPlainTextEdit;
class QPushButton;

// The modal window "Connecting and Retrieving ID": the progress lines of
// connect-and-identify while a worker runs it, and a Cancel button that
// ends the wake-up. The worker reaches it only through TF10GuiUpdate, which
// posts every change to the window's thread; the worker ends the window by
// posting its modal result (1 identified, 3 failed or cancelled).
class TF10Form : public TMasterForm {
    Q_OBJECT
public:
    explicit TF10Form(QWidget* parent = nullptr);

    QPlainTextEdit* F10W = nullptr;  // progress lines, read-only
    QPushButton* STbtn = nullptr;    // "Cancel"

    QStringList Lines() const;

public slots:
    void AddLine(const QString& ALine);
    // Replaces the last line, or appends it when there is none.
    void ReplaceLastLine(const QString& ALine);
    void SetStopEnabled(bool AEnabled);
    void SetModalResult(int AResult);
    void ClearLines();
    void STbtnClick();

protected:
    // The title bar cannot close it; Esc is the Cancel button.
    void reject() override;
};

// The one connect window, created on first use (on the main thread).
TF10Form* F10Form();
// Frees it (program end, tests).
void DestroyF10Form();

// Called from any thread; each posts to the window (or the main window's
// status bar through LinkUiHooks) and returns at once.
class TF10GuiUpdate {
public:
    static void F10Form_AddLine(const QString& ALine);
    static void F10Form_LastLine(const QString& ALine);
    static void F10Form_StopEnabled(bool pEnabled);
    static void F10Form_ModalResult(int pModal);
    static void MainForm_SetStatusBar(const QString& AValue, int pIndex);
    // The sink that sends the procedure's lines to the window.
    static TConnectProgressSink ProgressSink();
};

// Modal results the worker posts.
constexpr int ConnectModalOK = 1;
constexpr int ConnectModalFailed = 3;

// Main thread: clears the window, starts the worker that runs
// ConnectAndIdentify(ARequest), shows the window modally until the worker
// ends it, and returns the worker's result.
TConnectResult RunConnectDialog(const TConnectRequest& ARequest);

#pragma once
#include "foundation/ui/master_form.h"

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

// The modal prompt "Remove Recorder" after a new measurement sequence was
// started: the recorder is measuring and must come off the cable or out of
// the interface box. The OK button stays disabled while a countdown runs,
// so that the prompt is not clicked away unread; until then the dialog
// cannot be closed at all.
class TRemoveLogger : public TMasterForm {
    Q_OBJECT
public:
    explicit TRemoveLogger(QWidget* parent = nullptr);

    // Shows the prompt and returns when the user closed it. ABoxType: the
    // recorder sits in the interface box (else it hangs on a cable);
    // ATimeout: seconds before OK is enabled. From a worker thread the
    // prompt is shown on the main thread and the worker waits for it.
    static void Execute(bool ABoxType, int ATimeout);

    void DoExecute(bool ABoxType, int ATimeout);

    QPushButton* CloseBtn = nullptr;
    QWidget* CablePnl = nullptr;
    QWidget* BoxPnl = nullptr;
    QTimer* Timer = nullptr;  // one tick a second while the countdown runs

    int Countdown() const { return countdown_; }

public slots:
    void TimerTimer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    int countdown_ = 0;
};

// The one prompt, created on first use on the main thread.
TRemoveLogger* RemoveLogger();
void DestroyRemoveLogger();

#pragma once
#include "recorder_workflows/ui/sleep_window.h"

// The "Sleep Mode" window of the oldest generation's sleep sequence: the
// same lines as the current generations' window, a window of its own.
class TSMForm : public TESMForm {
    Q_OBJECT
public:
    explicit TSMForm(QWidget* parent = nullptr);
};

// The one window, created on first use (main thread).
TSMForm* SMForm();
void DestroySMForm();

// Points the oldest sleep sequence's window hooks at the window.
void InstallOldSleepWindowHooks();

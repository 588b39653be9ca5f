#pragma once
#include <QStringList>

#include "foundation/ui/master_form.h"

class QPlainTextEdit;

// The window "Sleep Mode": the lines of the sleep sequence, one per step.
// The sequence runs on the main thread, so each change repaints the window
// at once instead of waiting for the event loop.
class TESMForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TESMForm(QWidget* parent = nullptr);

    QPlainTextEdit* SMW = nullptr;
    QStringList Lines() const;

    void AddLine(const QString& ALine);
    void ReplaceLastLine(const QString& ALine);
    void Clear();
};

// The one window, created on first use (main thread).
TESMForm* ESMForm();
void DestroyESMForm();

// Points the sleep sequence's window hooks at the window.
void InstallSleepWindowHooks();

struct TSleepWindowHooks;
// Points AHooks at a sleep window: AForm creates it on first use, AExisting
// gives it only when it exists.
void BindSleepWindowHooks(TSleepWindowHooks& AHooks, TESMForm* (*AForm)(), TESMForm* (*AExisting)());

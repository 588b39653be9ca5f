#pragma once
#include <QWidget>

class QPushButton;
class QTextEdit;

// The log window of the heart-rate calculation test: one line per step,
// created by the first line (or the first after it was closed), freed when
// the user closes it. Its Exit button asks the running test to stop after
// the current record.
class TTestHRcalc : public QWidget {
    Q_OBJECT
public:
    explicit TTestHRcalc(QWidget* AParent = nullptr);
    ~TTestHRcalc() override;

    static void AddLine(const QString& ALine);
    static TTestHRcalc* Instance();
    void DoAddLine(const QString& ALine);
    void ExitClick();

    QTextEdit* HRW = nullptr;
    QPushButton* ExitBtn = nullptr;
};

// Set by the log window's Exit, cleared when a test run starts.
bool& HrTestExitRequested();
// The parent of a new log window (the main window); unset: none.
void SetTestHRcalcParent(QWidget* AParent);

#pragma once
#include <QDialog>
#include <functional>

#include "conversion/conversion_pass.h"
#include "foundation/out_of_range.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TConvertThread;

// "Please Wait!" while a reconversion runs on its thread: the measurement
// count reached and a progress bar, and Cancel. The window cannot be closed
// otherwise; the thread's completion signal ends it.
class TFormConvertWorking : public QDialog {
    Q_OBJECT
public:
    TFormConvertWorking(QWidget* AOwner, int ANumberOfmeasurementsToConvert);

    // Any thread: shows the count (queued to the window's thread).
    void UpdateFormConvertWorking(int AData);

    QLabel* LabelHeader = nullptr;
    QLabel* LabelData = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* CancelButton = nullptr;
    int FData = 0;

    // Runs AThread behind the window: a thread that ends within AShowAfterMs
    // never shows it; otherwise the window is shown modally until the thread
    // signals its end. During the first wait no user input reaches the
    // program (it is dropped, as a modal window drops it). Cancel asks the
    // thread to stop. Returns when the thread has ended.
    static void Run(TConvertThread& AThread, int ANumberOfMeasurements, QWidget* AOwner, int AShowAfterMs = 2000);
    // The window while one runs (null otherwise).
    static TFormConvertWorking* Current();
    // Called with the thread just before it starts (tests hold the
    // conversion there to act inside the first wait); ResetGlobals clears it.
    static std::function<void(TConvertThread&)>& StartingHook();

protected:
    void reject() override;
    void closeEvent(QCloseEvent* AEvent) override;

private:
    bool FFinished = false;
};

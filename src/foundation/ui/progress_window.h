#pragma once
#include <functional>

#include "foundation/progress.h"
#include "foundation/ui/master_form.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The "Please Wait !" window: a small always-on-top window with the progress
// of loading or converting data and a "Finished" state. Worker threads drive
// it through the Execute operations, which carry every change to the main
// thread in the order of the calls; only the main thread touches the window.
//
// The program creates one at start-up (no owner) and registers it as MF()
// with SetProgressWindow; it unregisters itself when destroyed.
class TMF : public TMasterForm, public IProgressWindow {
    Q_OBJECT
public:
    explicit TMF(QWidget* parent = nullptr);
    ~TMF() override;

    void ExecuteShowConMes(const QString& caption) override;
    void ExecuteCloseMes() override;
    void ExecuteShowLoadMes() override;
    void ExecuteUpdLine(int line) override;
    void ExecuteShowInitDBinMF() override;
    void ExecuteClose() override;

    QLabel* ConMes;
    QLabel* LoadMes;
    QLabel* Line;
    QLabel* Fine;
    QLabel* InitDB;
    QPushButton* btnOK;
    QProgressBar* ProgressBar1;
    QTimer* Timer1;

private:
    void btnOKClick();
    void Timer1Stop();
    void HideAndClose();
    void ShowWindow();
    // Runs the change at once on the main thread, else queues it there.
    void Post(std::function<void()> change);

    QString FCaption;
    QString FLine;
};

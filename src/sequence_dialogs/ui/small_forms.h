#pragma once
#include <QCheckBox>
#include <QColor>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>

#include "foundation/ui/master_form.h"

class TFlashEraseWorker;

// "Erase Total Flash in Tarvo-F ": the lines of the erase worker; closes
// itself with OK when the erase completed. Cancel stops the worker;
// "Close" is enabled when the worker has failed.
class TETMMFForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TETMMFForm(QWidget* AParent = nullptr);
    ~TETMMFForm() override;
    // Runs the erase behind the window; true when it completed.
    static bool EraseTotalTarvoF();
    // Starts the worker thread and shows the window modally.
    int RunErase();

    QPlainTextEdit* SMW;
    QPushButton* Button1;    // "Close"
    QPushButton* CancelBtn;  // stops the erase

    // While the erase runs, Escape and closing the window cancel it instead.
    void reject() override;

private:
    void addLine(const QString& ALine);
    void replaceLastLine(const QString& ALine);
    void workerEnded(int AResult);
    QThread FThread;
    TFlashEraseWorker* FWorker = nullptr;
    bool FRunning = false;
};

// "Recharge battery info".
class TRechargeForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TRechargeForm(QWidget* AParent = nullptr);
    // The panel colour for the energy left: red up to 20, fuchsia up to 40,
    // yellow up to 60, olive up to 80, money green 81 to 95, green from 96.
    static QColor PanelColour(int APercent);
    void IsFullyRechargedChkClick();
    void Prepare(int APercent, bool AFullyRecharged);

    QWidget* BattPanel;
    QLabel* BattLeftLb;
    QCheckBox* IsFullyRechargedChk;
    QPushButton* OkBt;
    QPushButton* CancelBt;

private:
    void setPanel(const QColor& AColour, const QString& AText);
    QColor FKeptColour;
    QString FKeptText;
};

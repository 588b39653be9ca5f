#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// "Compass User Calibration": Start switches the magnetometer into its
// calibration mode, Finish keeps the new constants, the restore button puts
// the factory constants back. Runs on the main thread; the recorder must be
// connected.
class TMagUserCalForm : public QDialog {
    Q_OBJECT
public:
    // Modal results of the buttons.
    enum { mrOk = 1, mrCancel = 2, mrRetry = 4 };

    explicit TMagUserCalForm(QWidget* parent = nullptr);

    // Creates the window on first use and runs the calibration; true.
    static bool Execute();
    static TMagUserCalForm* Instance();  // null before the first Execute
    static void DestroyInstance();

    // The window's result (1, 4, or anything else for Cancel).
    int RunUserCalibration();

    QLabel* Start1Lbl = nullptr;
    QLabel* Start2Lbl = nullptr;
    QLabel* Start3lbl = nullptr;
    QLabel* FinishLbl = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* FinishBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* DefaultBtn = nullptr;

    void StartBtnClick();
    void FinishBtnClick();
    void DefaultBtnClick();

private:
    void ShowError(const QString& AText);

    // Finish or the restore failed and said so: the window closes with the
    // button's result, without the success message.
    bool FStepFailed = false;
};

#pragma once
#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// The progress form of a programming run: one line per step, the last line
// replaced as a step goes on. It follows the worker through the queued
// signals of NmsProgress(); Cancel stops the worker's waits at once and
// lets the form be closed, which it may only be while Close is enabled.
class TNMSForm : public QDialog {
    Q_OBJECT
public:
    explicit TNMSForm(QWidget* parent = nullptr);

    // A new run: no lines, Close disabled, the cancel of an earlier run
    // forgotten.
    void BeginRun();

    QStringList Lines() const;
    bool UserCancelled() const;
    QPushButton* StopBtn() const { return stopBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }

    void AddLine(const QString& ALine);
    void LastLine(const QString& ALine);
    void SetStopEnabled(bool AEnabled);
    void CancelBtnClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void RunEnded(bool ASuccess);

    QPlainTextEdit* nmsw_;
    QPushButton* stopBtn_;
    QPushButton* cancelBtn_;
};

// The one progress form of the program, created on first use as a child of
// AParent (the main window); null until then when AParent is null.
TNMSForm* NMSForm(QWidget* AParent = nullptr);

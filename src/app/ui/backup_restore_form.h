#pragma once
#include <QString>

#include "foundation/ui/master_form.h"
#include "recorder_workflows/backup_restore.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// "Restore Recorder Backup Data ": the steps of a restore as lines, a
// Cancel that stops the link's waits, Close once it has ended.
class TRbdf : public TMasterForm {
    Q_OBJECT
public:
    explicit TRbdf(QWidget* AParent = nullptr);
    void AddLine(const QString& AText);
    void ReplaceLine(const QString& AText);
    QStringList Lines() const { return FLines; }
    // The restore has ended: Cancel becomes Close.
    void Finished();

    QPlainTextEdit* RbdW = nullptr;
    QPushButton* CancelBtn = nullptr;

private:
    QStringList FLines;
    bool FFinished = false;
};

// "Set Sequence Number and battery life".
class TDefSeqNrForm : public TMasterForm {
    Q_OBJECT
public:
    explicit TDefSeqNrForm(QWidget* AParent = nullptr);
    // Preset from AChoice; on OK AChoice takes the entries.
    static bool Execute(TRestoreBackupChoice& AChoice, QWidget* AParent = nullptr);

    // The pressure limit can be entered exactly while the change is asked for.
    void ChangePLRefClick();

    QLabel* Lrbd = nullptr;
    QSpinBox* Snr = nullptr;
    QSpinBox* Bl = nullptr;
    // Logic recorders only: "Change Pressure Limit Referance" and the limit.
    QCheckBox* ChangePLRef = nullptr;
    QSpinBox* PLimit = nullptr;
};

// The restore of the backup in ParameterImage on a worker, behind TRbdf;
// the window stays responsive. True when the image was written.
bool RunRestoreRecorderBackup(QWidget* AParent, bool AWizardDeviceChosen, TRestoreStage* AStage = nullptr);

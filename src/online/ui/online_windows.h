#pragma once
#include <QDialog>
#include <functional>
#include <memory>

#include "online/online_text_run.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QTimer;

// The two simple online windows: the readings of the connected recorder as
// text lines, kept in an ".ONL" file, one reading a second until Quit. A
// timer drives the readings, so the program stays responsive without a
// nested event loop; the caller learns the end through AFinished. While
// a run goes on the window stays: only Quit ends it (Escape and the
// window's close do nothing), and Close closes it afterwards.
class TOnlineTextForm : public QDialog {
    Q_OBJECT
public:
    // Starts a run on ADataFileName's ".ONL"; false (after telling the user)
    // when the file cannot be created. AFinished(lastReadingOk) runs once
    // the run has ended.
    bool Start(const QString& ADataFileName, std::function<void(bool)> AFinished);
    bool Running() const;
    // Ends a run at once (the program closes).
    void Stop();

    QLabel* Label1 = nullptr;  // "Meas. Nr."
    QLabel* Label2 = nullptr;  // temperature unit
    QPushButton* CancelBtn = nullptr;  // "Quit"
    QTextEdit* M = nullptr;
    QPushButton* Clbut = nullptr;  // "Close"
    TOnlineTextRun& Run() { return FRun; }

    void reject() override;

protected:
    TOnlineTextForm(bool ALight, int AIntervalMs, QWidget* AParent);
    void closeEvent(QCloseEvent* AEvent) override;
    QLabel* Label3 = nullptr;  // light unit (light window)
    QLabel* Label4 = nullptr;  // "Time" (light window)

private:
    void Tick();
    void End();

    TOnlineTextRun FRun;
    bool FLight;
    QTimer* FTimer;
    bool FStop = false;
    bool FActive = false;  // from a started run to its end
    std::function<void(bool)> FFinished;
};

// Temperature recorders ("Online Measurements ").
class TOnLMeasForm : public TOnlineTextForm {
    Q_OBJECT
public:
    explicit TOnLMeasForm(QWidget* AParent = nullptr);
};

// The light tag, with time and light.
class TOnlWMeasForm : public TOnlineTextForm {
    Q_OBJECT
public:
    explicit TOnlWMeasForm(QWidget* AParent = nullptr);
    QLabel* LightLabel() const { return Label3; }
};

// The windows, created on first use (owned by AParent) and kept.
TOnLMeasForm& OnLMeasForm(QWidget* AParent = nullptr);
TOnlWMeasForm& OnlWMeasForm(QWidget* AParent = nullptr);

// Starts the temperature window's or the light window's run.
bool RunOnlineTemperature(const QString& ADataFileName, std::function<void(bool)> AFinished);
bool RunOnlineTemperatureLight(const QString& ADataFileName, std::function<void(bool)> AFinished);

// Ends whatever online measurement runs (frame or window), for the
// program's end: files closed, the recorder released.
void StopOnlineMeasurements();

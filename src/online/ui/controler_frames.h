#pragma once
#include <QFrame>
#include <QPointer>
#include <memory>

#include "data/ui/data_chart.h"
#include "online/acoustic_controllers.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The acoustic transmitter and receiver test frames: at most one of each
// lives inside the main window at a time. Each has a worker that talks to
// the recorder while a continuous command runs, and a chart window of its
// data set that stays open after the frame is gone. Closing the main
// window ends them with Kill, which stops their work and frees them.
//
// Every button first stops what runs, so the frame and its worker never
// use the link at the same time.
class TAcousticControlerFrame : public QFrame {
    Q_OBJECT
public:
    ~TAcousticControlerFrame() override;

    QLabel* CurrentLbl = nullptr;
    QPushButton* StopBtn = nullptr;
    QPushButton* DieBtn = nullptr;  // "Close"
    QPlainTextEdit* Memo1 = nullptr;
    TDataChart* Chart() const { return FChart; }

    virtual void StopBtnClick() = 0;
    // Close: stops, frees the frame and gives the Recorder menu back.
    void DieBtnClick();

protected:
    explicit TAcousticControlerFrame(QWidget* AOwner);
    // Stop as a step of another button's: false when the frame is gone
    // after it. A stop may wait out a cut command's late answer with the
    // window served, and the program's close ends the frame meanwhile;
    // nothing of it may be used then.
    bool StopAndStay();
    // The chart window of the worker's data set (AExtension "Tx" or "Rx").
    void MakeChart(TAcousticWorker& AWorker, const QString& AExtension, const QString& ADataFileName);
    // Hands the worker's new rows to the chart.
    void RefreshChart();
    // A test file refused a line: the recording stops and the box names it.
    void WriteFailed(const QString& AText);
    // Before a recording starts: false, with the box naming the file, when
    // a test file cannot be written.
    bool FilesReady();
    QPushButton* Button(const QString& ACaption, const char* AName, QWidget* AParent);
    void Log(const QString& ALine);

    TAcousticWorker* FWorkerBase = nullptr;
    QPointer<TDataChart> FChart;
    TData* FChartData = nullptr;
};

class TTxControlerFrame : public TAcousticControlerFrame {
    Q_OBJECT
public:
    // ADataFileName: the current measurement's data file; "test.TXD" and
    // the "Tx" data set go beside it (none without it).
    explicit TTxControlerFrame(QWidget* owner, const QString& ADataFileName = QString());
    ~TTxControlerFrame() override;

    // The frame, created on first use inside AOwner, and shown.
    static TTxControlerFrame* Execute(QWidget* AOwner, const QString& ADataFileName);
    // The frame that exists, or null.
    static TTxControlerFrame* Current();
    // Frees the frame, if any, and clears the reference.
    static void Kill();

    TTxCommand Command() const { return FCommand; }
    TTxWorker& Worker() const { return *FWorker; }

    QPushButton *ModePullPulseBtn, *ModeTrainPulseBtn, *ModePullStBtn, *ModeTrainStBtn, *ModePull01Btn,
        *ModeTrain01Btn, *Mode85PullBtn, *Mode85TrainBtn, *ModePullByteBtn, *ModeTrainByteBtn;
    QPushButton* ConfigBtn = nullptr;
    QPushButton* Train41Btn = nullptr;    // "Transmit MES"
    QPushButton* ModeINCPullBtn = nullptr;  // "Measure and Transmit"
    QSpinBox* SpinEdit1 = nullptr;        // "Pull Timer"
    QPushButton* OnLineRefMeterBtn = nullptr;  // the reference meter's chart of the newest temperature

    void ModeButtonClick(TTxCommand ACommand, const QString& ACaption);
    void ConfigBtnClick();
    void Train41BtnClick();
    void ModeINCPullBtnClick();
    void StopBtnClick() override;

private:
    // False when the frame is gone (the stop of what ran waited, StopAndStay).
    bool SelectCommand(TTxCommand ACommand, const QString& ACaption);

    TTxCommand FCommand = TTxCommand::cStop;
    std::unique_ptr<TTxWorker> FWorker;
};

class TRxControlerFrame : public TAcousticControlerFrame {
    Q_OBJECT
public:
    enum class TCommand { cStop, cRead1, cTrain, cConfig };

    explicit TRxControlerFrame(QWidget* owner, const QString& ADataFileName = QString());
    ~TRxControlerFrame() override;

    static TRxControlerFrame* Execute(QWidget* AOwner, const QString& ADataFileName);
    static TRxControlerFrame* Current();
    static void Kill();

    TCommand Command() const { return FCommand; }
    TStatistics& Statistics() { return FStatistics; }
    TRxWorker& Worker() const { return *FWorker; }

    QPushButton* ReadMESBtn = nullptr;         // "Retrieve MES packages"
    QPushButton* ReadSingleByteBtn = nullptr;  // "Retrieve single byte"
    QPushButton* ConfigBtn = nullptr;
    QComboBox* ComboBox1 = nullptr;            // "Type"
    QSpinBox* IDSpn = nullptr;
    QSpinBox* IntervalSpn = nullptr;
    QPlainTextEdit* Memo2 = nullptr;           // statistics

    void ReadMESBtnClick();
    void ReadSingleByteBtnClick();
    void ConfigBtnClick();
    void StopBtnClick() override;
    void ComboBox1Click();
    void IDSpnChange();
    void IntervalSpnChange();

private:
    // False when the frame is gone (StopAndStay).
    bool SelectCommand(TCommand ACommand, const QString& ACaption);
    void Retrieve(TCommand ACommand, const QString& ACaption, uint8_t AMode, int ACount);

    TCommand FCommand = TCommand::cStop;
    TStatistics FStatistics;
    int FPulse = 0;
    int FPulseInterval = 0;
    std::unique_ptr<TRxWorker> FWorker;
};

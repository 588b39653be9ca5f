#pragma once
#include <QFrame>
#include <QPointer>
#include <functional>
#include <memory>

#include "online/online_interval.h"
#include "data/ui/data_chart.h"
#include "online/online_session.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;

// The control panel of an online measurement, docked at the left edge of
// the chart window that plots the run: the reading interval in its unit,
// Pause/Continue and Exit, and the timer that takes one reading per tick.
// The frame owns the run (TOnlineSession); the chart window owns the shown
// data set and outlives the frame when the run ends by Exit or by a failed
// reading. Closing the chart window ends the run as well.
//
// The frame serves every kind of online measurement: a kind is a
// TOnlineKind; a kind that needs more controls adds them to GroupBox1.
class TOnlBrakka2Frame : public QFrame {
    Q_OBJECT
public:
    // Creates the chart window with the frame and starts the run. Throws
    // TOnlineSetupError ("Could not setup logger") when the recorder refuses
    // its set-up, after the chart window is gone again and the busy state is
    // cleared.
    static TOnlBrakka2Frame* Start(std::unique_ptr<TOnlineKind> AKind, bool ABinary, const QString& APath);
    ~TOnlBrakka2Frame() override;

    // The frame whose run is going on, if any.
    static TOnlBrakka2Frame* Current();
    // Ends the run of the current frame at once (the main window closes).
    static void Kill();

    // The run's session (none in the reference meter's frame).
    TOnlineSession& Session() const { return *FSession; }
    TDataChart* Chart() const { return FChart; }
    TOnlineInterval& Interval() { return FInterval; }

    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* TextInfo = nullptr;
    QPushButton* Clbut = nullptr;    // "Exit"
    QPushButton* Button1 = nullptr;  // "Pause" / "Continue"
    QSpinBox* SpinEdit1 = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QButtonGroup* RadioButtons = nullptr;
    QTimer* Timer1 = nullptr;

    void Button1Click();
    void ClbutClick();
    void RadioGroup1Click(int AItem);
    void SpinEdit1Change(int AValue);
    void Timer1Timer();

signals:
    // The run has ended (files closed, recorder released).
    void Ended();

protected:
    // The frame in AChart; without ASession it reads nothing by itself and
    // its descendant's Execute takes the readings.
    TOnlBrakka2Frame(TDataChart* AChart, std::unique_ptr<TOnlineSession> ASession);
    // One reading: by default the session's, whose failure ends the run
    // with its message.
    virtual void Execute();
    // The end of the run: by default the session's (files, recorder).
    virtual void TearDown();
    // Ends the run now and frees the frame once its handlers have returned.
    void EndRun();
    // Shows the chart window of a new run.
    static void Present(TDataChart* AChart);

private:
    void BuildControls();

    std::unique_ptr<TOnlineSession> FSession;
    QPointer<TDataChart> FChart;
    TOnlineInterval FInterval;
    bool FEnded = false;
};

// The reference meter: plots at each tick the value handed to it as text
// (GetValue), in a chart window of its own. It touches no recorder, no file
// and no online state, and it runs beside an online measurement.
class TOnlRefMeters : public TOnlBrakka2Frame {
    Q_OBJECT
public:
    // Creates the chart window with the frame and starts the timer; a
    // reference meter already running ends first.
    static TOnlRefMeters* Start();
    static TOnlRefMeters* Current();
    static void Kill();
    ~TOnlRefMeters() override;

    QString GetValue() const { return FTemp; }
    // The meter's reading as text; what the next tick plots.
    void SetValue(const QString& AText) { FTemp = AText; }
    TData& Data() const { return *FUnit; }

protected:
    void Execute() override;
    void TearDown() override {}

private:
    TOnlRefMeters(TDataChart* AChart, TData* AUnit);
    QString FTemp;
    TData* FUnit;
};

// How a new chart window of an online run is shown: the main window puts it
// among its child windows. Unset, the window shows on its own.
std::function<void(QWidget*)>& OnlineChartPresenter();

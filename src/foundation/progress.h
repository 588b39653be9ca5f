#pragma once
#include <QString>
#include <atomic>

#include "foundation/date_time.h"

// The "Please Wait !" window that shows the progress of loading and
// converting data, and the correction notices shown before a new
// measurement sequence is sent.
//
// Engine code drives the window through IProgressWindow and MF(); the
// window itself (TMF) lives with the widgets and registers itself at
// start-up. Without it (command-line tools, engine tests) MF() is a window
// that shows nothing.

class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;

    // Every Execute operation may be called from any thread; a window with a
    // display carries it to the main thread, in the order of the calls.

    // Shows the "converting" state: caption, progress bar 0..NumberOfMeasurements
    // at position 0.
    virtual void ExecuteShowConMes(const QString& caption) = 0;
    // Shows "Finished" with an OK button; the window closes itself after a
    // second or at OK.
    virtual void ExecuteCloseMes() = 0;
    // Shows the "loading" state with the counter at "0".
    virtual void ExecuteShowLoadMes() = 0;
    // Sets the counter and the progress position.
    virtual void ExecuteUpdLine(int line) = 0;
    // Shows "Downloading Help Files".
    virtual void ExecuteShowInitDBinMF() = 0;
    // Closes the window.
    virtual void ExecuteClose() = 0;

    // The progress maximum. ExecuteShowConMes takes the value set before it.
    void SetNumberOfMeasurements(int value) { FNumberOfMeasurements = value; }
    int NumberOfMeasurements() const { return FNumberOfMeasurements; }

private:
    std::atomic<int> FNumberOfMeasurements{0};
};

// A progress window without display: every operation does nothing.
class TNullProgressWindow : public IProgressWindow {
public:
    void ExecuteShowConMes(const QString&) override {}
    void ExecuteCloseMes() override {}
    void ExecuteShowLoadMes() override {}
    void ExecuteUpdLine(int) override {}
    void ExecuteShowInitDBinMF() override {}
    void ExecuteClose() override {}
};

// The program's progress window: the registered one, else one without display.
IProgressWindow& MF();
// Registers the window (null to remove it). Not owned.
void SetProgressWindow(IProgressWindow* window);

// Correction notices: information boxes (foreground, waited for, through
// ThreadSafeMessageBox) that tell the user how a start time or interval was
// corrected. Lines are separated by a carriage return. Any thread may call them.

// One interval of a notice: hours, minutes, seconds and the number of
// measurements (the count is shown by the two-interval notice only).
struct TNoticeInterval {
    int Hours = 0;
    int Minutes = 0;
    int Seconds = 0;
    int Count = 0;
};

// "hh:mm:ss", each part zero-padded to two digits.
QString NoticeIntervalText(int hours, int minutes, int seconds);

// The texts of the notices.
QString CorrectionNoticeText(const QString& line1, const QString& line2, TDateTime date, TDateTime time);
QString IntervalCorrectionNoticeText(const QString& line1, const QString& line2, TDateTime date, TDateTime time,
                                     int hours, int minutes, int seconds);
QString TwoIntervalCorrectionNoticeText(const QString& line1, const QString& line2, TDateTime date,
                                        TDateTime time, const TNoticeInterval& first,
                                        const TNoticeInterval& second);
QString SequenceCorrectionNoticeText(const QString& line1, const QString& line2, const QString& intervalLines,
                                     const QString& sequenceText, TDateTime date, TDateTime time);

// Line 1, line 2, a rule, "Start date: " and "Start time: ".
void ShowCorrectionNotice(const QString& caption, const QString& line1, const QString& line2, TDateTime date,
                          TDateTime time);
// The same and "Meas. interval: " hh:mm:ss.
void ShowIntervalCorrectionNotice(const QString& caption, const QString& line1, const QString& line2,
                                  TDateTime date, TDateTime time, int hours, int minutes, int seconds);
// The same as ShowCorrectionNotice and the two intervals with their counts:
// the caller passes the single interval with the count of the first
// two-interval row, and the second row.
void ShowTwoIntervalCorrectionNotice(const QString& caption, const QString& line1, const QString& line2,
                                     TDateTime date, TDateTime time, const TNoticeInterval& first,
                                     const TNoticeInterval& second);
// The multi-interval notice: intervalLines holds the line of every interval
// type in use, each ending with its own carriage return; sequenceText is the
// interval sequence ("1-2-1-...").
void ShowSequenceCorrectionNotice(const QString& caption, const QString& line1, const QString& line2,
                                  const QString& intervalLines, const QString& sequenceText, TDateTime date,
                                  TDateTime time);

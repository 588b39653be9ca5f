#include "foundation/progress.h"

#include "foundation/date_time_format.h"
#include "foundation/globals_registry.h"
#include "foundation/message_box.h"

namespace {
struct TProgressState {
    TNullProgressWindow nullWindow;
    std::atomic<IProgressWindow*> window{nullptr};
};

TProgressState& state()
{
    static TProgressState s;
    return s;
}

const GlobalsRegistrar resetProgressState("foundation", [] {
    state().window = nullptr;
    state().nullWindow.SetNumberOfMeasurements(0);
});

const QChar CR(u'\r');

QString ShortDateText(TDateTime value)
{
    return DateToStr(value, SystemFormatSettings());
}

QString LongTimeText(TDateTime value)
{
    return TimeToStr(value, SystemFormatSettings());
}

// Pads but never cuts: 7 gives "07", 123 stays "123".
QString Pad2(int value)
{
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

void ShowNotice(const QString& caption, const QString& text)
{
    ThreadSafeMessageBox(caption, text, MB_ICONINFORMATION | MB_SETFOREGROUND, true);
}
}  // namespace

IProgressWindow& MF()
{
    // Loaded once, so that the test and the dereference see the same pointer even if another
    // thread registers or removes a window between them. The reference returned is not protected:
    // a window must outlive its users after it is removed.
    IProgressWindow* window = state().window.load();
    return window ? *window : state().nullWindow;
}

void SetProgressWindow(IProgressWindow* window)
{
    state().window = window;
}

QString NoticeIntervalText(int hours, int minutes, int seconds)
{
    // Does no carrying between the parts: 1, 5, 30 gives "01:05:30", and 0, 90, 0 gives
    // "00:90:00".
    return Pad2(hours) + QLatin1Char(':') + Pad2(minutes) + QLatin1Char(':') + Pad2(seconds);
}

QString CorrectionNoticeText(const QString& line1, const QString& line2, TDateTime date, TDateTime time)
{
    // The text ends without a carriage return, so the notices that extend it begin their addition
    // with one.
    return line1 + CR + line2 + CR + QStringLiteral("------------------------") + CR + QStringLiteral("Start date: ") +
           ShortDateText(date) + CR + QStringLiteral("Start time: ") + LongTimeText(time);
}

QString IntervalCorrectionNoticeText(const QString& line1, const QString& line2, TDateTime date, TDateTime time,
                                     int hours, int minutes, int seconds)
{
    return CorrectionNoticeText(line1, line2, date, time) + CR + QStringLiteral("Meas. interval: ") +
           NoticeIntervalText(hours, minutes, seconds);
}

QString TwoIntervalCorrectionNoticeText(const QString& line1, const QString& line2, TDateTime date,
                                        TDateTime time, const TNoticeInterval& first,
                                        const TNoticeInterval& second)
{
    // The counts are plain numbers without padding: an interval of 0, 10, 0 with a count of 12
    // reads "1. Meas. interval: 00:10:00  Numb.: 12".
    return CorrectionNoticeText(line1, line2, date, time) + CR + QStringLiteral("1. Meas. interval: ") +
           NoticeIntervalText(first.Hours, first.Minutes, first.Seconds) + QStringLiteral("  Numb.: ") +
           QString::number(first.Count) + CR + QStringLiteral("2. Meas. interval: ") +
           NoticeIntervalText(second.Hours, second.Minutes, second.Seconds) + QStringLiteral("  Numb.: ") +
           QString::number(second.Count);
}

// Written out in full instead of extending CorrectionNoticeText, because its date and time lines
// are indented by two spaces. A change to the common heading must be made in both places.
QString SequenceCorrectionNoticeText(const QString& line1, const QString& line2, const QString& intervalLines,
                                     const QString& sequenceText, TDateTime date, TDateTime time)
{
    // The interval lines end with their own carriage return; one more gives
    // the empty line before the sequence.
    return line1 + CR + line2 + CR + QStringLiteral("------------------------") + CR +
           QStringLiteral("  Start date: ") + ShortDateText(date) + CR + QStringLiteral("  Start time: ") +
           LongTimeText(time) + CR + QStringLiteral("  Recorder settings    : [hh:mm:ss] x  number") + CR +
           QStringLiteral("---------------------------------------------") + CR + intervalLines + CR +
           QStringLiteral("  Measurement interval sequence: ") + sequenceText;
}

void ShowCorrectionNotice(const QString& caption, const QString& line1, const QString& line2, TDateTime date,
                          TDateTime time)
{
    ShowNotice(caption, CorrectionNoticeText(line1, line2, date, time));
}

void ShowIntervalCorrectionNotice(const QString& caption, const QString& line1, const QString& line2,
                                  TDateTime date, TDateTime time, int hours, int minutes, int seconds)
{
    ShowNotice(caption, IntervalCorrectionNoticeText(line1, line2, date, time, hours, minutes, seconds));
}

void ShowTwoIntervalCorrectionNotice(const QString& caption, const QString& line1, const QString& line2,
                                     TDateTime date, TDateTime time, const TNoticeInterval& first,
                                     const TNoticeInterval& second)
{
    ShowNotice(caption, TwoIntervalCorrectionNoticeText(line1, line2, date, time, first, second));
}

void ShowSequenceCorrectionNotice(const QString& caption, const QString& line1, const QString& line2,
                                  const QString& intervalLines, const QString& sequenceText, TDateTime date,
                                  TDateTime time)
{
    ShowNotice(caption, SequenceCorrectionNoticeText(line1, line2, intervalLines, sequenceText, date, time));
}

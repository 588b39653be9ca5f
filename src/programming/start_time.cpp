/*
 * Checks a requested start time and encodes it into the settings image in the form the current
 * firmware takes: a delay in hours, minutes and seconds, a delay as a minutes word, or an absolute
 * date and time. PrepareStartTime calls EncodeStartDelay and, on a refusal, tells the user and
 * writes the error report; EncodeSyncStartDelay and EncodeGroupStartTime are separate encoders.
 * Delays count from now plus NmsCommDelay, so that value must be set before encoding, and an
 * encoded delay grows stale as time passes.
 */
#include "programming/start_time.h"

#include <cmath>

#include "foundation/bcd.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/message_box.h"
#include "foundation/progress.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"
#include "foundation/utc.h"
#include "link/connection.h"
#include "link/delay.h"
#include "programming/sequence_record.h"
#include "programming/snms_report.h"

namespace {

// NmsCommDelay is in seconds, as the encoders divide it by 86400. SyncStartMoment is in days and
// carries the date.
struct TStartState {
    double NmsCommDelay = 0;
    TDateTime SyncStartMoment = 0;
    bool SnmsStartTimeRejected = false;
};

TStartState& state()
{
    static TStartState s;
    return s;
}

const GlobalsRegistrar startTimeReset("programming", [] { state() = TStartState(); });

constexpr double TwoMinutes = 0.001388889;  // days
constexpr double MaxDelayDays = 45;
const QString InvalidDateCaption = QStringLiteral("Invalid Start Date");
const QString InvalidDateText = QStringLiteral("The maximum start delay for this recorder is 45 days");

bool MinutesWordFirmware()
{
    const TCurrentLogger& l = CurrentLogger();
    return l.RecVersion() >= MsoMinVersion[l.TypeNr()];
}
bool AbsoluteStartFirmware()
{
    const TCurrentLogger& l = CurrentLogger();
    return l.RecVersion() >= RstMinVersion[l.TypeNr()];
}
// Only the minutes-word firmware before the absolute start counts at most
// 45 days.
bool BeyondMaximumDelay(TDateTime AStart, TDateTime ANow)
{
    // Exactly 45 days is refused too. The limit keeps the minutes word of EncodeStartDelay within
    // 16 bits: 1079 h 59 min gives 1079 * 60 + 59 + 1 = 64800, below 65535.
    return MinutesWordFirmware() && !AbsoluteStartFirmware() && AStart - ANow >= MaxDelayDays;
}

TDateTime SequenceStart()
{
    const TNewSequenceRecord& r = NewSequenceRecord();
    return r.SequenceStartDate + r.SequenceStartTime;
}

struct TDelayParts {
    int Hour = 0, Min = 0, Sec = 0, MSec = 0;
    int TotalHours = 0;
};

// Whole days are folded into TotalHours: 2.5 days gives Hour 12 and TotalHours 2 * 24 + 12 = 60.
TDelayParts SplitDelay(TDateTime ADelay)
{
    TDelayParts p;
    DecodeTime(ADelay, p.Hour, p.Min, p.Sec, p.MSec);
    p.TotalHours = static_cast<int>(std::trunc(ADelay)) * 24 + p.Hour;
    return p;
}

// Day, month and years since 2000 go to 18, 19 and 20 in plain binary. For a year before 2000,
// address 20 keeps its old value.
void WriteDate(TRegisterImage& img, TDateTime AWhen)
{
    int y = 0, mo = 0, d = 0;
    DecodeDate(AWhen, y, mo, d);
    img[18] = static_cast<uint8_t>(d);
    img[19] = static_cast<uint8_t>(mo);
    if (y > 1999)
        img[20] = static_cast<uint8_t>(y - 2000);
}

// Firmware that takes the start year as "this year" (2) or "next year" (3).
bool YearAsOffset()
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const int v = l.RecVersion();
    return (t == TavikQuelpRFNr && v < 8) || (t == TavikQuelpNr && v == 17) || (t == TavikZibboRFnr && v < 10);
}

}  // namespace

double& NmsCommDelay() { return state().NmsCommDelay; }
TDateTime& SyncStartMoment() { return state().SyncStartMoment; }
bool& SnmsStartTimeRejected() { return state().SnmsStartTimeRejected; }

uint16_t GetStartDelayMinutes(const TCurrentLogger& ALogger)
{
    return In(ALogger.TypeNr(), {27, 28, 35, 39, 42}) ? 5 : 3;
}

namespace {
// The sum is cut to the whole minute: at 10:20:40 with AMinutes 3 it is 10:23:00, so the real lead
// can be almost a minute shorter. Where the recorder supports UTC the result is in UTC, and the
// start compared with it must be too.
TDateTime EarliestStart(int AMinutes)
{
    TDateTime e = std::trunc(Now() * 1440 + AMinutes) / 1440;
    if (TUtc::Supported(CurrentLogger()))
        e = TUtc::LocalTimeToUtcTime(e);
    return e;
}
}  // namespace

// A start exactly at the earliest moment is accepted.
bool TNMSUtil::IsInvalidStartTime(int AMinutes, TDateTime AStartDateTime)
{
    return AStartDateTime < EarliestStart(AMinutes);
}

// True means the time was too early and has been moved to the earliest one, with a notice shown;
// false leaves the argument as it was.
bool TNMSUtil::InvalidStartTime(TDateTime& pMeasurementDateTime, int AMinutes)
{
    const TDateTime e = EarliestStart(AMinutes);
    if (!(pMeasurementDateTime < e))
        return false;
    pMeasurementDateTime = e;
    // The notice takes its minutes from GetStartDelayMinutes, so AMinutes must hold the same
    // number for the text to match the change.
    const QString n = QString::number(GetStartDelayMinutes(CurrentLogger()));
    const TSingleInterval& si = SingleInterval();
    ShowIntervalCorrectionNotice(QStringLiteral("Start time correction"),
                                 QStringLiteral("The Start time must be set to at least ") + n
                                     + QStringLiteral(" minutes future value"),
                                 QStringLiteral("The start time was changed to current time + ") + n
                                     + QStringLiteral(" minutes"),
                                 DateOf(e), TimeOf(e), si.Hours, si.Minutes, si.Seconds);
    return true;
}

bool UsesSynchronizedStart()
{
    return In(CurrentLogger().TypeNr(), {0, 2, 4, 5, 24});
}

// Only a start too far ahead shows a message; one that is too near returns false silently. Every
// refusal comes before the first write, so the image and SyncStartMoment then stay untouched.
bool EncodeSyncStartDelay()
{
    const TDateTime now = Now();
    const TDateTime s = SequenceStart();
    if (BeyondMaximumDelay(s, now)) {
        ThreadSafeMessageBox(InvalidDateCaption, InvalidDateText, MB_OK | MB_ICONERROR);
        return false;
    }
    if (s < now + TwoMinutes)
        return false;
    const double comm = NmsCommDelay() / 86400.0;
    const TDelayParts p = SplitDelay(s - (now + comm));
    uint8_t flags = 0;
    if (p.Min != 0)
        flags |= 0x02;
    if (p.TotalHours > 0)
        flags |= 0x04;
    // Reached when less than a minute is left once the communication delay is taken off.
    if (flags == 0)
        return false;
    TRegisterImage& img = ParameterImage();
    img[61] = flags;
    // The hours are split into low and high byte: 300 hours gives 44 at 62 and 1 at 63.
    img[62] = static_cast<uint8_t>(p.TotalHours % 256);
    img[63] = static_cast<uint8_t>(p.TotalHours / 256);
    img[64] = static_cast<uint8_t>(p.Min);
    img[65] = 0;
    // The upload waits the odd seconds so that whole minutes remain. A
    // moment, not a time of day, so that a wait across midnight also ends.
    const double wait = p.Sec / 86400.0 + p.MSec / 86400000.0;
    // With now 10:00:00, a communication delay of 4 s and a start at 10:05:00, the delay is 4 min
    // 56 s. The wait is 56 s, the moment 10:00:56 and the clock written below 10:01:00, from which
    // the encoded 4 minutes lead to 10:05:00.
    SyncStartMoment() = now + wait;
    const TDateTime t = now + comm + wait;
    WriteDate(img, now);
    int h = 0, mi = 0, sec = 0, ms = 0;
    DecodeTime(t, h, mi, sec, ms);
    img[23] = static_cast<uint8_t>(h);
    img[22] = static_cast<uint8_t>(mi);
    img[21] = 0;
    return true;
}

// Shows no message itself; the result tells PrepareStartTime which one to show. All refusals come
// before the first write, so a refused start leaves the image unchanged.
TStartDelayResult EncodeStartDelay()
{
    const TDateTime now = Now();
    const TDateTime s = SequenceStart();
    if (BeyondMaximumDelay(s, now))
        return sdTooFar;
    if (TNMSUtil::IsInvalidStartTime(2, s))
        return sdTooSoon;
    const bool mso = MinutesWordFirmware();
    const double comm = NmsCommDelay() / 86400.0;
    const TDelayParts p = SplitDelay(s - (now + comm));
    uint8_t flags = p.Sec != 0 ? 0x01 : 0;
    if (!mso) {
        if (p.Min != 0)
            flags |= 0x02;
        if (p.TotalHours != 0)
            flags |= 0x04;
    } else if (p.Min != 0 || p.TotalHours != 0) {
        // The minutes word holds the hours as well, so this one bit replaces whatever was set for
        // the seconds.
        flags = 0x02;
    }
    if (flags == 0)
        return sdTooSoon;
    TRegisterImage& img = ParameterImage();
    img[61] = flags;
    if (!mso) {
        img.SetWord(62, static_cast<uint16_t>(p.TotalHours));
        img[64] = static_cast<uint8_t>(p.Min);
    } else {
        // A delay of 2 h 5 min gives 2 * 60 + 5 + 1 = 126. For absolute-start firmware the value
        // is overwritten further down.
        img.SetWord(62, static_cast<uint16_t>(p.TotalHours * 60 + p.Min + 1));
        img[64] = 0;
    }
    img[65] = static_cast<uint8_t>(p.Sec);

    // Adding the odd milliseconds leaves a delay of whole seconds. With now 10:00:00, 2.4 s of
    // communication and a start at 10:05:00, the delay is 4 min 57.6 s; the clock becomes
    // 10:00:03, and 4 min 57 s later it is 10:05:00.
    const TDateTime t = now + comm + p.MSec / 86400000.0;
    WriteDate(img, t);
    int h = 0, mi = 0, sec = 0, ms = 0;
    DecodeTime(t, h, mi, sec, ms);
    img[21] = static_cast<uint8_t>(sec);
    img[22] = static_cast<uint8_t>(mi);
    img[23] = static_cast<uint8_t>(h);

    // This must follow the delay and WriteDate: it replaces the delay at 61 to 65 with year,
    // month, day, hour and minute in BCD, and the year choice reads address 20.
    if (AbsoluteStartFirmware()) {
        int y = 0, mo = 0, d = 0;
        DecodeDate(NewSequenceRecord().SequenceStartDate, y, mo, d);
        if (y >= 2000)
            y -= 2000;
        img[61] = ByteToBcd(static_cast<uint16_t>(y));
        // With the clock year 24 at address 20, a start in 2025 gives 3 and one in 2024 gives 2.
        if (YearAsOffset())
            img[61] = ByteToBcd(y > img[20] ? 3 : 2);
        img[62] = ByteToBcd(static_cast<uint16_t>(mo));
        img[63] = ByteToBcd(static_cast<uint16_t>(d));
        DecodeTime(NewSequenceRecord().SequenceStartTime, h, mi, sec, ms);
        img[64] = ByteToBcd(static_cast<uint16_t>(h));
        img[65] = ByteToBcd(static_cast<uint16_t>(mi));
        // The same start once more at 24 to 28, in plain binary instead of BCD.
        img[24] = static_cast<uint8_t>(y);
        img[25] = static_cast<uint8_t>(mo);
        img[26] = static_cast<uint8_t>(d);
        img[27] = static_cast<uint8_t>(h);
        img[28] = static_cast<uint8_t>(mi);
    }
    return sdEncoded;
}

// Returns 2 when the start is encoded and 0 when it is refused. A refusal also ends the
// multi-start mode, sets SnmsStartTimeRejected and writes the error report with code 13.
uint8_t PrepareStartTime(bool ARepeat)
{
    const TStartDelayResult c = EncodeStartDelay();
    if (c != sdEncoded) {
        if (c == sdTooSoon)
            ThreadSafeMessageBox(QStringLiteral("Start time error"),
                                 QStringLiteral("Start time is invalid!\rPlease set the start time again, to at least ")
                                     + QString::number(GetStartDelayMinutes(CurrentLogger()))
                                     + QStringLiteral("min future time"),
                                 MB_OK | MB_ICONERROR);
        else
            ThreadSafeMessageBox(InvalidDateCaption, InvalidDateText, MB_OK | MB_ICONERROR);
        NewSequenceRecord().MultiStartMode = false;
        SnmsStartTimeRejected() = true;
        WriteSnmsErrorReport(13);
        return 0;
    }
    // Absolute-start firmware is left out because address 65 then holds the start's minute in BCD,
    // not the seconds of a delay.
    if (MinutesWordFirmware() && !AbsoluteStartFirmware()) {
        // The recorder counts from the upload: keep its seconds away from a
        // minute boundary that the upload time could cross.
        const int s = ParameterImage()[65];
        int wait = 0;
        if (s < 10)
            wait = 10 - s;
        else if (s > 50)
            wait = 70 - s;
        if (wait > 0) {
            GlobalDelay().Delay(wait * 1000, true);
            // The delay was measured before the wait, so it is encoded anew. Passing false keeps
            // this to a single repeat.
            if (ARepeat)
                return PrepareStartTime(false);
        }
    }
    return 2;
}

// Makes no check against the current time and writes no clock or delay, only the absolute start;
// the shifted moment is returned. The shift is added before decoding, so it carries into the date:
// 23:50 plus 20 minutes becomes 00:10 of the next day.
TDateTime EncodeGroupStartTime(uint16_t AShiftMinutes, TDateTime AStart)
{
    const TDateTime r = AStart + AShiftMinutes / 1440.0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0, ms = 0;
    DecodeDateTime(r, y, mo, d, h, mi, sec, ms);
    TRegisterImage& img = ParameterImage();
    img[61] = ByteToBcd(static_cast<uint16_t>(y));
    if (AbsoluteStartFirmware() && YearAsOffset())
        img[61] = ByteToBcd(2);
    img[62] = ByteToBcd(static_cast<uint16_t>(mo));
    img[63] = ByteToBcd(static_cast<uint16_t>(d));
    img[64] = ByteToBcd(static_cast<uint16_t>(h));
    img[65] = ByteToBcd(static_cast<uint16_t>(mi));
    if (y > 2000)
        img[24] = static_cast<uint8_t>(y - 2000);
    img[25] = static_cast<uint8_t>(mo);
    img[26] = static_cast<uint8_t>(d);
    img[27] = static_cast<uint8_t>(h);
    img[28] = static_cast<uint8_t>(mi);
    return r;
}

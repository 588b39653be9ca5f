/*
 * Converts between TDateTime doubles, Qt date types and calendar fields, and supplies the
 * replaceable clock behind Now(). Most calculations go through a linear millisecond count:
 * DateTimeToMSecs() rounds and limits the value, SplitMSecs() cuts it into day and time, and
 * MSecsToDateTime() turns the result back into a double. This detour matters because doubles
 * before the epoch do not run linearly in time. The clock override is the only shared state and is
 * guarded by a mutex.
 */
#include "foundation/date_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "foundation/globals_registry.h"

namespace {
// Julian day number of 1899-12-30, day 0 of TDateTime.
constexpr qint64 kEpochJulianDay = 2415019;
// 0001-01-01 and 9999-12-31 as day numbers.
constexpr int64_t kFirstDay = -693593;
constexpr int64_t kLastDay = 2958465;

// Rounds towards minus infinity, where C++ division truncates towards zero. -64800000 ms divided
// by a day truncates to 0 but floors to -1, which leaves a time of day of 21600000 ms (06:00)
// instead of a negative one.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Splits the linear millisecond count into day number and milliseconds of the day.
void SplitMSecs(int64_t msecs, int64_t& day, int64_t& msOfDay)
{
    day = FloorDiv(msecs, MSecsPerDayInt);
    msOfDay = msecs - day * MSecsPerDayInt;
}

struct TClockState {
    std::mutex lock;
    TClockFunction clock;
};

TClockState& clockState()
{
    static TClockState s;
    return s;
}

// An empty function makes Now() read the system clock again.
const GlobalsRegistrar clockReset("foundation", [] {
    std::lock_guard<std::mutex> g(clockState().lock);
    clockState().clock = nullptr;
});
}  // namespace

int64_t DateTimeToMSecs(TDateTime value)
{
    // Garbage from a damaged file must not become an impossible date: values
    // beyond 0001-01-01 .. 9999-12-31 are held at those limits.
    constexpr int64_t kFirst = kFirstDay * MSecsPerDayInt;
    constexpr int64_t kLast = (kLastDay + 1) * MSecsPerDayInt - 1;
    // NaN fails every comparison below and would reach llround, whose result is then unspecified.
    if (std::isnan(value))
        return 0;
    // The limit lies one whole day lower than kFirstDay because the fraction counts forwards:
    // -693593.5 is still noon of 0001-01-01. Checking before the multiplication also keeps the
    // rounded product within int64_t.
    if (value <= static_cast<double>(kFirstDay - 1))
        return kFirst;
    if (value >= static_cast<double>(kLastDay + 1))
        return kLast;
    // Delphi's rule: the integral part is the day (truncated towards zero),
    // the absolute fraction the time of that day.
    const auto total = static_cast<int64_t>(std::llround(value * MSecsPerDay));
    // For -1.25 total is -108000000, day is -1 and time 21600000, giving -64800000 ms. Values
    // between -1 and 0 have day 0, so -0.25 and 0.25 denote the same moment.
    const int64_t day = total / MSecsPerDayInt;
    const int64_t time = std::llabs(total) % MSecsPerDayInt;
    // Rounding can carry a value just inside a limit over it, hence the second clamp.
    return std::clamp(day * MSecsPerDayInt + time, kFirst, kLast);
}

TDateTime MSecsToDateTime(int64_t msecs)
{
    msecs = std::clamp(msecs, kFirstDay * MSecsPerDayInt, (kLastDay + 1) * MSecsPerDayInt - 1);
    int64_t day = 0;
    int64_t time = 0;
    SplitMSecs(msecs, day, time);
    const double fraction = static_cast<double>(time) / MSecsPerDay;
    // The fraction is subtracted before the epoch so that DateTimeToMSecs() reads it back:
    // -64800000 ms splits into day -1 and 0.25, which becomes -1.25.
    if (day >= 0)
        return static_cast<double>(day) + fraction;
    return static_cast<double>(day) - fraction;
}

// Date and time are both taken from the rounded millisecond count, so they agree at midnight: a
// value a hair below 1 gives day 1 here and 00:00 in DateTimeToQTime(), not 24:00 of the day
// before.
QDate DateTimeToQDate(TDateTime value)
{
    int64_t day = 0;
    int64_t time = 0;
    SplitMSecs(DateTimeToMSecs(value), day, time);
    return QDate::fromJulianDay(kEpochJulianDay + day);
}

QTime DateTimeToQTime(TDateTime value)
{
    int64_t day = 0;
    int64_t time = 0;
    SplitMSecs(DateTimeToMSecs(value), day, time);
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(time));
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    // The wall-clock fields travel in a UTC-spec QDateTime so that no
    // daylight-saving gap or overlap of the PC's zone can shift them.
    return QDateTime(DateTimeToQDate(value), DateTimeToQTime(value), Qt::UTC);
}

TDateTime QDateToDateTime(const QDate& value)
{
    if (!value.isValid())
        return 0;
    return static_cast<double>(value.toJulianDay() - kEpochJulianDay);
}

TDateTime QTimeToDateTime(const QTime& value)
{
    if (!value.isValid())
        return 0;
    return static_cast<double>(value.msecsSinceStartOfDay()) / MSecsPerDay;
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    // Takes the fields as they read in the value's own spec (local fields for
    // a local QDateTime), i.e. naive wall-clock time.
    if (!value.isValid())
        return 0;
    const int64_t day = value.date().toJulianDay() - kEpochJulianDay;
    return MSecsToDateTime(day * MSecsPerDayInt + value.time().msecsSinceStartOfDay());
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0) && ((year % 100 != 0) || (year % 400 == 0));
}

int DaysInAMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : kDays[month - 1];
}

// On failure result keeps its old value. Since 0 is itself a date (1899-12-30), callers who must
// tell it from an error need this form, not EncodeDate().
bool TryEncodeDate(int year, int month, int day, TDateTime& result)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInAMonth(year, month))
        return false;
    result = QDateToDateTime(QDate(year, month, day));
    return true;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    result = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime r = 0;
    return TryEncodeDate(year, month, day, r) ? r : 0;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime r = 0;
    return TryEncodeTime(hour, min, sec, msec, r) ? r : 0;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& result)
{
    TDateTime d = 0;
    TDateTime t = 0;
    if (!TryEncodeDate(year, month, day, d) || !TryEncodeTime(hour, min, sec, msec, t))
        return false;
    // Adding d and t as doubles would go wrong before the epoch: 1899-12-29 06:00 gives -1 + 0.25
    // = -0.75, which reads as 18:00 of the next day. The millisecond sum yields -1.25.
    const auto dayNo = static_cast<int64_t>(d);
    const auto ms = static_cast<int64_t>(std::llround(t * MSecsPerDay));
    result = MSecsToDateTime(dayNo * MSecsPerDayInt + ms);
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec)
{
    TDateTime r = 0;
    return TryEncodeDateTime(year, month, day, hour, min, sec, msec, r) ? r : 0;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    const QDate d = DateTimeToQDate(value);
    year = d.year();
    month = d.month();
    day = d.day();
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    const QTime t = DateTimeToQTime(value);
    hour = t.hour();
    min = t.minute();
    sec = t.second();
    msec = t.msec();
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec)
{
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value)
{
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and thus 1, Monday
    // into 2 and Saturday into 7.
    return DateTimeToQDate(value).dayOfWeek() % 7 + 1;
}

TDateTime DateOf(TDateTime value)
{
    int64_t day = 0;
    int64_t time = 0;
    SplitMSecs(DateTimeToMSecs(value), day, time);
    return static_cast<double>(day);
}

// The result is never negative: -1.25 gives 0.25. Before the epoch DateOf() + TimeOf() therefore
// does not restore the value.
TDateTime TimeOf(TDateTime value)
{
    int64_t day = 0;
    int64_t time = 0;
    SplitMSecs(DateTimeToMSecs(value), day, time);
    return static_cast<double>(time) / MSecsPerDay;
}

// The other fixed-length steps end here. Adding on the millisecond line is right on both sides of
// the epoch: -1.25 plus six hours gives -1.5 (12:00), while adding 0.25 to the double would give
// -1.0, midnight.
TDateTime IncMilliSecond(TDateTime value, int64_t count)
{
    return MSecsToDateTime(DateTimeToMSecs(value) + count);
}

TDateTime IncSecond(TDateTime value, int64_t count)
{
    return IncMilliSecond(value, count * 1000);
}

TDateTime IncMinute(TDateTime value, int64_t count)
{
    return IncMilliSecond(value, count * 60000);
}

TDateTime IncHour(TDateTime value, int64_t count)
{
    return IncMilliSecond(value, count * 3600000);
}

TDateTime IncDay(TDateTime value, int count)
{
    return IncMilliSecond(value, static_cast<int64_t>(count) * MSecsPerDayInt);
}

TDateTime IncMonth(TDateTime value, int count)
{
    int64_t day = 0;
    int64_t time = 0;
    SplitMSecs(DateTimeToMSecs(value), day, time);
    // Months vary in length, so this step goes through the calendar and carries the time of day
    // over unchanged. If Qt cannot form the date, the input is returned as it was.
    const QDate d = QDate::fromJulianDay(kEpochJulianDay + day).addMonths(count);
    if (!d.isValid())
        return value;
    return MSecsToDateTime((d.toJulianDay() - kEpochJulianDay) * MSecsPerDayInt + time);
}

int64_t MilliSecondsBetween(TDateTime a, TDateTime b)
{
    return std::llabs(DateTimeToMSecs(a) - DateTimeToMSecs(b));
}

int64_t SecondsBetween(TDateTime a, TDateTime b)
{
    return MilliSecondsBetween(a, b) / 1000;
}

int64_t MinutesBetween(TDateTime a, TDateTime b)
{
    return MilliSecondsBetween(a, b) / 60000;
}

// Comparing the doubles directly would fail on rounding noise below a millisecond.
bool SameDateTime(TDateTime a, TDateTime b)
{
    return DateTimeToMSecs(a) == DateTimeToMSecs(b);
}

TDateTime Now()
{
    TClockFunction clock;
    {
        std::lock_guard<std::mutex> g(clockState().lock);
        // The function is copied under the lock and called after its release. Calling it with the
        // lock held would deadlock if the clock itself called Now() or SetClockOverride().
        clock = clockState().clock;
    }
    if (clock)
        return clock();
    return QDateTimeToDateTime(QDateTime::currentDateTime());
}

// Date() and Time() each read the clock anew, so a pair of calls can straddle midnight. Take Now()
// once and split it when both parts must belong together.
TDateTime Date()
{
    return DateOf(Now());
}

TDateTime Time()
{
    return TimeOf(Now());
}

void SetClockOverride(TClockFunction clock)
{
    std::lock_guard<std::mutex> g(clockState().lock);
    clockState().clock = std::move(clock);
}

void SetFixedClock(TDateTime value)
{
    SetClockOverride([value] { return value; });
}

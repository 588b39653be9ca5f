#pragma once
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>
#include <functional>

// Date and time as stored in the data files: days since 1899-12-30 00:00,
// the fraction being the time of day. Before the epoch the integral part
// counts days backwards while the fraction still counts forwards, so
// -1.25 is 1899-12-29 06:00 (Delphi's rule). Local times are naive: no zone.
using TDateTime = double;

constexpr double HoursPerDay = 24.0;
constexpr double MinsPerDay = 24.0 * 60.0;
constexpr double SecsPerDay = 24.0 * 60.0 * 60.0;
constexpr double MSecsPerDay = 24.0 * 60.0 * 60.0 * 1000.0;
constexpr int64_t MSecsPerDayInt = 86400000;
constexpr double OneHour = 1.0 / HoursPerDay;
constexpr double OneMinute = 1.0 / MinsPerDay;
constexpr double OneSecond = 1.0 / SecsPerDay;
constexpr double OneMillisecond = 1.0 / MSecsPerDay;

// Milliseconds since 1899-12-30 00:00 (may be negative), rounded to the
// nearest millisecond. The exact linear time line underneath TDateTime.
// Both directions hold values to 0001-01-01 00:00 .. 9999-12-31 23:59:59.999
// (NaN counts as 0), so every value decodes to a real date.
int64_t DateTimeToMSecs(TDateTime value);
TDateTime MSecsToDateTime(int64_t msecs);

// Conversions to and from Qt types. Times stay naive wall-clock times: the
// QDateTime made from a TDateTime carries its fields with the Qt::UTC spec
// so that no daylight-saving gap of the PC's zone can move them; a QDateTime
// is read by its date() and time() as they are, whatever its spec.
// Invalid input converts to 0.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
QDate DateTimeToQDate(TDateTime value);
QTime DateTimeToQTime(TDateTime value);
TDateTime QDateToDateTime(const QDate& value);
TDateTime QTimeToDateTime(const QTime& value);

// Delphi-style encoders and decoders. The Try forms return false on an
// invalid date or time; the plain Encode forms return 0 then.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& result);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec);
// 1 = Sunday .. 7 = Saturday, as Delphi's DayOfWeek.
int DayOfWeek(TDateTime value);

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);

// The date part (time 00:00) and the time part (day 0) of a value.
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Adds a count of units, exact to the millisecond.
TDateTime IncMilliSecond(TDateTime value, int64_t count = 1);
TDateTime IncSecond(TDateTime value, int64_t count = 1);
TDateTime IncMinute(TDateTime value, int64_t count = 1);
TDateTime IncHour(TDateTime value, int64_t count = 1);
TDateTime IncDay(TDateTime value, int count = 1);
// Adds months keeping the day where possible (31 Jan + 1 month = 28/29 Feb).
TDateTime IncMonth(TDateTime value, int count = 1);

// Whole units between two values (absolute, truncated), as Delphi's
// SecondsBetween and friends; computed on milliseconds, so free of rounding.
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
int64_t SecondsBetween(TDateTime a, TDateTime b);
int64_t MinutesBetween(TDateTime a, TDateTime b);

// Both values denote the same millisecond.
bool SameDateTime(TDateTime a, TDateTime b);

// The PC's local clock. Now() goes through a clock that tests and reports
// can replace: SetClockOverride(fn) makes Now() return fn(); an empty
// function restores the system clock.
using TClockFunction = std::function<TDateTime()>;
TDateTime Now();
TDateTime Date();
TDateTime Time();
void SetClockOverride(TClockFunction clock);
// Convenience: a fixed clock that always returns value.
void SetFixedClock(TDateTime value);

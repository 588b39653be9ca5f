/*
 * Checks the arithmetic of TDateTime, a floating-point count of days from 30 December 1899 whose
 * fraction is the time of day. Before that date the whole part is negative while the size of the
 * fraction still counts forward from midnight, and many of the cases exist for this rule. Values
 * are encoded, decoded, converted to Qt types and incremented, with ExpectFields comparing the
 * decoded parts. The last test replaces the process-wide clock and must put it back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "foundation/date_time.h"

namespace {
// Pairs a value with its calendar fields. Callers that pass the value to ExpectFields separately
// leave this one at 0, since the helper reads only the fields.
struct TFieldsCase {
    TDateTime value;
    int year, month, day, hour, min, sec, msec;
};

void ExpectFields(TDateTime value, const TFieldsCase& c)
{
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(value, y, mo, d, h, mi, s, ms);
    EXPECT_EQ(y, c.year) << value;
    EXPECT_EQ(mo, c.month) << value;
    EXPECT_EQ(d, c.day) << value;
    EXPECT_EQ(h, c.hour) << value;
    EXPECT_EQ(mi, c.min) << value;
    EXPECT_EQ(s, c.sec) << value;
    EXPECT_EQ(ms, c.msec) << value;
}
}  // namespace

TEST(DateTime, DecodesTheDayCountFrom1899)
{
    const TFieldsCase cases[] = {
        {0, 1899, 12, 30, 0, 0, 0, 0},
        {1, 1899, 12, 31, 0, 0, 0, 0},
        {2, 1900, 1, 1, 0, 0, 0, 0},
        {45000.5, 2023, 3, 15, 12, 0, 0, 0},
        {45000.75, 2023, 3, 15, 18, 0, 0, 0},
        // Before the epoch the fraction still counts forward from the day.
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
        {-2, 1899, 12, 28, 0, 0, 0, 0},
        {-0.5, 1899, 12, 30, 12, 0, 0, 0},
    };
    for (const TFieldsCase& c : cases) {
        ExpectFields(c.value, c);
        TDateTime encoded = -99;
        ASSERT_TRUE(TryEncodeDateTime(c.year, c.month, c.day, c.hour, c.min, c.sec, c.msec, encoded));
        // Decoding is therefore checked for every row, but the way back only where the encoding is
        // unique.
        if (c.value != -0.5) {  // -0.5 and 0.5 denote the same moment; 0.5 is the encoding
            EXPECT_DOUBLE_EQ(encoded, c.value);
        }
    }
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 3, 15)), 1);  // Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 3, 21)), 7);  // Saturday
}

TEST(DateTime, RoundTripsEveryMillisecondExactly)
{
    // Milliseconds near the ends of a second and of a day, on a date whose
    // day count leaves few bits for the fraction, and before the epoch.
    const int days[] = {45000, 2958465 /* 9999-12-31 */, -693593 /* 0001-01-01 */, -1};
    // 45296789 is 12:34:56.789 and 86399999 is the last millisecond of a day; 499 and 500 lie on
    // both sides of a half second, where rounding would tip over.
    const int msOfDay[] = {0, 1, 499, 500, 999, 1000, 45296789, 86399001, 86399999};
    for (int day : days) {
        for (int ms : msOfDay) {
            // The product needs 64 bits: day 2958465 is about 2.6e14 ms. This count runs evenly
            // through the epoch, unlike the floating-point value: 06:00 on day -1 is -64800000 ms
            // but -1.25 as a TDateTime.
            const int64_t linear = int64_t(day) * MSecsPerDayInt + ms;
            const TDateTime v = MSecsToDateTime(linear);
            EXPECT_EQ(DateTimeToMSecs(v), linear) << day << " " << ms;
            int h, mi, s, msec;
            DecodeTime(v, h, mi, s, msec);
            EXPECT_EQ(((h * 60 + mi) * 60 + s) * 1000 + msec, ms);
            EXPECT_EQ(DateTimeToQDate(v).toJulianDay() - QDate(1899, 12, 30).toJulianDay(), day);
        }
    }
    // A value a hair below a millisecond boundary, as sums of fractions give,
    // reads as that millisecond and not the one before.
    TDateTime sum = 45000;
    // A thousand additions collect rounding errors, yet the sum has to read as 00:00:01.000 and
    // not 00:00:00.999.
    for (int i = 0; i < 1000; ++i)
        sum += OneMillisecond;
    ExpectFields(sum, {0, 2023, 3, 15, 0, 0, 1, 0});
    // Plain addition of date and time works from the epoch on. For earlier days it would not: -1 +
    // 0.25 is -0.75, which means 18:00 on day 0.
    ExpectFields(EncodeDate(2026, 12, 31) + EncodeTime(23, 59, 59, 999),
                 {0, 2026, 12, 31, 23, 59, 59, 999});
}

TEST(DateTime, ConvertsToAndFromQtTypesWithoutZoneShift)
{
    const TDateTime v = EncodeDateTime(2026, 3, 29, 2, 30, 15, 250);  // a skipped hour in Europe
    const QDateTime q = DateTimeToQDateTime(v);
    EXPECT_EQ(q.date(), QDate(2026, 3, 29));
    EXPECT_EQ(q.time(), QTime(2, 30, 15, 250));
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q), v);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(QDateTime(QDate(2023, 3, 15), QTime(12, 0))), 45000.5);
    EXPECT_DOUBLE_EQ(QDateToDateTime(QDate(1900, 1, 1)), 2);
    EXPECT_DOUBLE_EQ(QTimeToDateTime(QTime(18, 0)), 0.75);
    EXPECT_EQ(DateTimeToQTime(-1.25), QTime(6, 0));
    // An invalid QDateTime converts to 0, the same value as the epoch itself, so the result alone
    // cannot tell them apart.
    EXPECT_EQ(QDateTimeToDateTime(QDateTime()), 0);
}

TEST(DateTime, RejectsInvalidFields)
{
    TDateTime v = 7;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
    EXPECT_FALSE(TryEncodeDate(2026, 13, 1, v));
    EXPECT_FALSE(TryEncodeDate(2026, 4, 31, v));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, v));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
    // None of the failed calls above may have touched the output.
    EXPECT_EQ(v, 7);
    // Values from damaged files decode to the nearest real date.
    ExpectFields(1e300, {0, 9999, 12, 31, 23, 59, 59, 999});
    ExpectFields(-1e10, {0, 1, 1, 1, 0, 0, 0, 0});
    ExpectFields(std::numeric_limits<double>::infinity(), {0, 9999, 12, 31, 23, 59, 59, 999});
    // NaN has no nearest date, so it reads as day 0 at midnight, while values too large or too
    // small stop at the ends of the years 1 to 9999.
    ExpectFields(std::numeric_limits<double>::quiet_NaN(), {0, 1899, 12, 30, 0, 0, 0, 0});
    EXPECT_TRUE(TryEncodeDate(2024, 2, 29, v));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
    // Century years are leap years only when divisible by 400, so 2000 has a 29 February and 1900
    // has none.
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
}

TEST(DateTime, PartsAndIncrements)
{
    // Half a second before the end of a 31-day month, so that small steps carry through every
    // field and month steps meet shorter months.
    const TDateTime v = EncodeDateTime(2026, 1, 31, 23, 59, 59, 500);
    EXPECT_DOUBLE_EQ(DateOf(v), EncodeDate(2026, 1, 31));
    EXPECT_DOUBLE_EQ(TimeOf(v), EncodeTime(23, 59, 59, 500));
    EXPECT_DOUBLE_EQ(DateOf(-1.25), -1);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);

    EXPECT_TRUE(SameDateTime(IncSecond(v), EncodeDateTime(2026, 2, 1, 0, 0, 0, 500)));
    EXPECT_TRUE(SameDateTime(IncSecond(v, -86400), EncodeDateTime(2026, 1, 30, 23, 59, 59, 500)));
    EXPECT_TRUE(SameDateTime(IncMinute(v, 2), EncodeDateTime(2026, 2, 1, 0, 1, 59, 500)));
    EXPECT_TRUE(SameDateTime(IncHour(v, -24), EncodeDateTime(2026, 1, 30, 23, 59, 59, 500)));
    EXPECT_TRUE(SameDateTime(IncMilliSecond(v, 500), EncodeDate(2026, 2, 1)));
    // The day is cut to the length of the target month: 31 January becomes 28 February, and two
    // months back it becomes 30 November of the year before.
    EXPECT_TRUE(SameDateTime(IncMonth(v), EncodeDateTime(2026, 2, 28, 23, 59, 59, 500)));
    EXPECT_TRUE(SameDateTime(IncMonth(v, -2), EncodeDateTime(2025, 11, 30, 23, 59, 59, 500)));
    // Crossing the epoch backwards keeps the time of day.
    EXPECT_TRUE(SameDateTime(IncDay(EncodeDateTime(1899, 12, 30, 6, 0, 0, 0), -1), -1.25));

    EXPECT_EQ(SecondsBetween(v, IncSecond(v, 90)), 90);
    // The order of the arguments does not matter, and only whole units count: 90 seconds are 1
    // minute.
    EXPECT_EQ(MinutesBetween(IncSecond(v, 90), v), 1);
    // 0.5 and -0.5 both mean noon on day 0, so the distance is 0 although the numbers differ by 1.
    EXPECT_EQ(MilliSecondsBetween(0.5, -0.5), 0);
}

TEST(DateTime, NowFollowsTheClockOverride)
{
    const TDateTime fixed = EncodeDateTime(2026, 7, 15, 12, 0, 0, 0);
    SetFixedClock(fixed);
    EXPECT_DOUBLE_EQ(Now(), fixed);
    EXPECT_DOUBLE_EQ(Date(), EncodeDate(2026, 7, 15));
    EXPECT_DOUBLE_EQ(Time(), 0.5);
    int ticks = 0;
    // The source is asked once per Now call, which the results 101 and 102 prove. It holds a
    // reference to the local ticks, so it must be removed before this test returns.
    SetClockOverride([&ticks] { return 100.0 + ++ticks; });
    EXPECT_DOUBLE_EQ(Now(), 101);
    EXPECT_DOUBLE_EQ(Now(), 102);
    SetClockOverride(nullptr);
    const TDateTime before = QDateTimeToDateTime(QDateTime::currentDateTime());
    const TDateTime now = Now();
    EXPECT_GE(now, before);
    EXPECT_LT(now - before, 1.0);
}

/*
 * Checks that date and time values turn into the expected text and that text turns back into the
 * expected values. Each table row names its own settings, so one loop covers several separators
 * and field orders. The formatting tests compare whole strings. The parsing tests pin the clock
 * through a guard, because two-digit years are resolved against the current year, and they also
 * check what happens to the output variable when parsing fails. The last test joins the two
 * directions by formatting a value and reading it back with the same settings.
 */
#include <gtest/gtest.h>

#include "foundation/date_time_format.h"

namespace {
// Settings as the data-file options build them: literal separators in the
// formats and "mm" after "hh" for minutes.
TFormatSettings DataSettings(QChar dateSep, QChar timeSep, QChar decimal, bool monthFirst)
{
    TFormatSettings s;
    s.DateSeparator = dateSep;
    s.TimeSeparator = timeSep;
    s.DecimalSeparator = decimal;
    // QString::arg replaces both %1 markers with the one separator, so '/' with the month first
    // gives "mm/dd/yyyy" and '-' with the day first gives "dd-mm-yyyy".
    s.ShortDateFormat = monthFirst ? QStringLiteral("mm%1dd%1yyyy").arg(dateSep)
                                   : QStringLiteral("dd%1mm%1yyyy").arg(dateSep);
    // With '.' this becomes "hh.mm.ss". The mm is read as minutes only because it follows hh;
    // standing alone it would print the month.
    s.LongTimeFormat = QStringLiteral("hh%1mm%1ss").arg(timeSep);
    return s;
}

TFormatSettings YmdSettings()
{
    TFormatSettings s;
    s.DateSeparator = QLatin1Char('-');
    // The slashes stand for DateSeparator rather than for themselves, so with '-' set above, 5
    // March 2026 is written as 2026-03-05.
    s.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    return s;
}

// Restores the system clock when a test ends.
struct TClockGuard {
    explicit TClockGuard(TDateTime now) { SetFixedClock(now); }
    // A failed ASSERT_ returns from the test at once, so clearing the override in the destructor
    // keeps the fixed time from reaching later tests on that path too.
    ~TClockGuard() { SetClockOverride(nullptr); }
};
}  // namespace

TEST(DateTimeFormat, FormatsTheSpecifiers)
{
    const TFormatSettings def;
    const TFormatSettings us = DataSettings(QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('.'), true);
    const TFormatSettings dotTime = DataSettings(QLatin1Char('-'), QLatin1Char('.'), QLatin1Char(','), false);
    const TFormatSettings ymd = YmdSettings();
    // Month, day, minute and second have one digit, so padded and unpadded specifiers give
    // different text. The 45 ms does the same for z (45) and zzz (045).
    const TDateTime v = EncodeDateTime(2026, 3, 5, 14, 7, 9, 45);  // a Thursday
    // Hour 0 is the special case of the 12-hour clock: it has to print as 12 am, not as 0.
    const TDateTime midnight30 = EncodeDateTime(2026, 3, 5, 0, 30, 0, 0);
    // One millisecond before the new year shows up any rounding that would carry into the next
    // second.
    const TDateTime lastMs = EncodeDateTime(2026, 12, 31, 23, 59, 59, 999);
    // The rows point to the settings above instead of copying them, so those objects must outlive
    // the table.
    struct Case {
        const char* format;
        TDateTime value;
        const TFormatSettings* settings;
        const char* expected;
    } cases[] = {
        {"ddddd tt", v, &def, "05.03.2026 14:07:09"},
        {"ddddd tt", v, &us, "03/05/2026 14:07:09"},
        {"ddddd tt", v, &dotTime, "05-03-2026 14.07.09"},
        {"ddddd tt", v, &ymd, "2026-03-05 14:07:09"},
        {"ddddd", 0, &def, "30.12.1899"},
        {"ddddd tt", -1.25, &def, "29.12.1899 06:00:00"},
        {"hh:nn:ss", v, &def, "14:07:09"},
        {"hh:nn:ss", v, &dotTime, "14.07.09"},
        {"hh:nn:ss.zzz", v, &def, "14:07:09.045"},
        {"tt.zzz", lastMs, &def, "23:59:59.999"},
        {"z|zzz|zzzz", v, &def, "45|045|045"},
        {"s ss n nn h hh", EncodeTime(3, 4, 5, 0), &def, "5 05 4 04 3 03"},
        {"yy yyyy y yyy", v, &def, "26 2026 26 2026"},
        {"yy", EncodeDate(2009, 1, 1), &def, "09"},
        {"d/m/yy", v, &def, "5.3.26"},
        {"dd/mm/yyyy", v, &us, "05/03/2026"},
        {"mmm mmmm ddd dddd", v, &def, "Mar March Thu Thursday"},
        {"dddddd", v, &def, "Thursday, 5 March 2026"},
        // m right after h (also across separators and literals) is the minute.
        {"mm", v, &def, "03"},
        {"hh:mm", v, &def, "14:07"},
        {"h:m", v, &def, "14:7"},
        {"hh 'hh' \"mm\" mm", v, &def, "14 hh mm 07"},
        {"mm hh mm dd mm", v, &def, "03 14 07 05 03"},
        {"t", v, &def, "14:07"},
        {"c", v, &def, "05.03.2026 14:07:09"},
        {"c", EncodeDate(2026, 3, 5), &def, "05.03.2026"},
        {"", v, &def, "05.03.2026 14:07:09"},
        {"h:nn am/pm", v, &def, "2:07 pm"},
        {"h:nn AM/PM", v, &def, "2:07 PM"},
        {"h:nn am/pm", midnight30, &def, "12:30 am"},
        {"h a/p", v, &def, "2 p"},
        {"hh ampm", midnight30, &def, "12 AM"},
        {"hh", v, &def, "14"},
        {"aaa aaaa", v, &def, "Thu Thursday"},
        {"yyyy.mm.dd hh:nn:ss", v, &def, "2026.03.05 14:07:09"},
        {"yyyy/mm/dd hh:nn:ss.zzz", v, &us, "2026/03/05 14:07:09.045"},
        {" dd.mm hh:nn ", v, &def, " 05.03 14:07 "},
        {"'unterminated", v, &def, "unterminated"},
        {"[x]", v, &def, "[x]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), c.value, *c.settings).toStdString(),
                  std::string(c.expected))
            << c.format;
}

TEST(DateTimeFormat, SeparatorsCanBeEmptyAndFormatsNestOnlyTwice)
{
    TFormatSettings s;
    // A null QChar stands for no separator: '/' and ':' in the format then add nothing to the
    // output, and only the literal space remains in "20260305 1407".
    s.DateSeparator = QChar();
    s.TimeSeparator = QChar();
    const TDateTime v = EncodeDateTime(2026, 3, 5, 14, 7, 9, 0);
    EXPECT_EQ(FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), v, s).toStdString(), "20260305 1407");
    // A short date format that refers to itself stops instead of recursing.
    s.ShortDateFormat = QStringLiteral("dd ddddd");
    // The outer ddddd expands to "dd ddddd". Its dd gives 05, the space is copied, and the inner
    // ddddd adds nothing, which leaves the trailing space in the result.
    EXPECT_EQ(FormatDateTime(QStringLiteral("ddddd"), v, s).toStdString(), "05 ");
}

TEST(DateTimeFormat, ParsesDatesAndTimes)
{
    // The expected years of the two-digit rows hold only while the current year is 2026. With the
    // window running from 1976 to 2075, 76 reads as 1976 and 75 as 2075.
    const TClockGuard clock(EncodeDateTime(2026, 6, 1, 8, 0, 0, 0));
    const TFormatSettings def;
    const TFormatSettings us = DataSettings(QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('.'), true);
    const TFormatSettings dash = DataSettings(QLatin1Char('-'), QLatin1Char('.'), QLatin1Char(','), false);
    const TFormatSettings ymd = YmdSettings();
    // The fields after the settings are the expected moment; parts absent from the text are
    // expected as 0, and a time without a date falls on 30.12.1899, day 0. Digits after the
    // decimal separator are a fraction of a second, so ",5" means 500 ms. A year written with four
    // digits is taken literally, so 0026 is the year 26.
    struct Case {
        const char* text;
        const TFormatSettings* settings;
        int y, mo, d, h, mi, s, ms;
    } cases[] = {
        {"05.03.2026 14:07:09", &def, 2026, 3, 5, 14, 7, 9, 0},
        {"5.3.2026", &def, 2026, 3, 5, 0, 0, 0, 0},
        {" 05.03.2026   14:07 ", &def, 2026, 3, 5, 14, 7, 0, 0},
        {"05.03.2026 14", &def, 2026, 3, 5, 14, 0, 0, 0},
        // Two-digit years fall within 50 years before and 49 after 2026.
        {"05.03.26", &def, 2026, 3, 5, 0, 0, 0, 0},
        {"05.03.76", &def, 1976, 3, 5, 0, 0, 0, 0},
        {"05.03.75", &def, 2075, 3, 5, 0, 0, 0, 0},
        {"05.03.00", &def, 2000, 3, 5, 0, 0, 0, 0},
        {"05.03.0026", &def, 26, 3, 5, 0, 0, 0, 0},
        {"03/05/2026 2:07 PM", &us, 2026, 3, 5, 14, 7, 0, 0},
        {"03/05/26 12:30:00 am", &us, 2026, 3, 5, 0, 30, 0, 0},
        {"03/05/2026 14:07:09.045", &us, 2026, 3, 5, 14, 7, 9, 45},
        {"05-03-2026 14.07.09,045", &dash, 2026, 3, 5, 14, 7, 9, 45},
        {"05-03-2026 14.07.09,5", &dash, 2026, 3, 5, 14, 7, 9, 500},
        {"2026-03-05 14:07:09.045", &ymd, 2026, 3, 5, 14, 7, 9, 45},
        {"2026-3-5", &ymd, 2026, 3, 5, 0, 0, 0, 0},
        {"14:07:09", &def, 1899, 12, 30, 14, 7, 9, 0},
    };
    for (const Case& c : cases) {
        // Starts far from every expected value, so a parser that reports success without storing a
        // result fails the comparison below.
        TDateTime v = -999;
        ASSERT_TRUE(TryStrToDateTime(QLatin1String(c.text), v, *c.settings)) << c.text;
        EXPECT_TRUE(SameDateTime(v, EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)))
            << c.text << " -> " << FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), v, def).toStdString();
    }

    TDateTime v = 0;
    ASSERT_TRUE(TryStrToDate(QStringLiteral("29.02.2024"), v, def));
    EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 2, 29));
    ASSERT_TRUE(TryStrToTime(QStringLiteral("23:59:59.999"), v, def));
    EXPECT_TRUE(SameDateTime(v, EncodeTime(23, 59, 59, 999)));
    // 30.12.1899 is day 0 of the count, and 18:00 is 18/24 of a day, hence 0.75 in the next check.
    EXPECT_DOUBLE_EQ(StrToDate(QStringLiteral("30.12.1899"), def), 0);
    EXPECT_DOUBLE_EQ(StrToTime(QStringLiteral("18:00"), def), 0.75);
    ASSERT_TRUE(TryStrToDateTime(QStringLiteral("29.12.1899 06:00"), v, def));
    // The day before the epoch is -1, and the time's fraction is added away from zero: 6 hours are
    // 0.25, giving -1.25 and not -0.75.
    EXPECT_DOUBLE_EQ(v, -1.25);
}

TEST(DateTimeFormat, RejectsBadText)
{
    const TClockGuard clock(EncodeDateTime(2026, 6, 1, 8, 0, 0, 0));
    const TFormatSettings def;
    const TFormatSettings us = DataSettings(QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('.'), true);
    // Covers empty and blank text, fields out of range, wrong or doubled separators, missing or
    // surplus parts, and hours that do not fit a 12-hour clock, such as 13 PM and 0 AM.
    const char* bad[] = {
        "",
        "   ",
        "abc",
        "32.01.2026",
        "29.02.2026",
        "05.13.2026",
        "05/03/2026",          // wrong separator for these settings
        "05.03",               // no year: never filled in from the clock
        "05.03.2026 25:00",
        "05.03.2026 14:60",
        "05.03.2026 14:07:60",
        "05.03.2026 14:07:09 x",
        "05.03.2026 14:07:09.1234",
        "05.03.2026 13:00 PM",
        "05.03.2026 0:30 AM",
        "05.03.2026 14:",
        "05.03.20266",
        "05..03.2026",
        "-05.03.2026",
        "1e3",
    };
    for (const char* text : bad) {
        // A failed parse must leave the output variable as it was. The value is only stored and
        // compared, not calculated with, so exact equality is right here.
        TDateTime v = 1234.5;
        EXPECT_FALSE(TryStrToDateTime(QLatin1String(text), v, def)) << text;
        EXPECT_EQ(v, 1234.5) << text;
    }
    TDateTime v = 1;
    // The single-part parsers are strict: a date with a time after it is no date, and a date is no
    // time, even though TryStrToDateTime accepts both texts.
    EXPECT_FALSE(TryStrToDate(QStringLiteral("05.03.2026 14:07"), v, def));
    EXPECT_FALSE(TryStrToTime(QStringLiteral("05.03.2026"), v, def));
    EXPECT_FALSE(TryStrToDateTime(QStringLiteral("05.03.2026"), v, us));
    // The variants that return the value have no other way to report failure, so they throw;
    // StrToDateTimeDef returns the caller's default instead.
    EXPECT_THROW(StrToDateTime(QStringLiteral("nonsense"), def), EConvertError);
    EXPECT_THROW(StrToDate(QStringLiteral("31.04.2026"), def), EConvertError);
    EXPECT_THROW(StrToTime(QStringLiteral("24:00"), def), EConvertError);
    EXPECT_DOUBLE_EQ(StrToDateTimeDef(QStringLiteral("nonsense"), -7, def), -7);
}

TEST(DateTimeFormat, WhatIsWrittenReadsBack)
{
    const TFormatSettings settings[] = {
        TFormatSettings(),
        DataSettings(QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('.'), true),
        DataSettings(QLatin1Char('-'), QLatin1Char('.'), QLatin1Char(','), false),
        YmdSettings(),
    };
    // Picks values where a round trip could slip: an hour skipped by European summer time, the
    // last millisecond of a year, a single millisecond after midnight, a date before the epoch
    // with a negative day count, and a leap day.
    const TDateTime values[] = {
        EncodeDateTime(2026, 3, 29, 2, 30, 0, 0), EncodeDateTime(1999, 12, 31, 23, 59, 59, 999),
        EncodeDateTime(2000, 1, 1, 0, 0, 0, 1),   EncodeDateTime(1850, 6, 15, 12, 0, 0, 500),
        EncodeDateTime(2120, 2, 29, 7, 8, 9, 10),
    };
    for (const TFormatSettings& s : settings) {
        // The long time format stops at seconds, so the milliseconds are appended behind the
        // separator that the parser expects for these settings, for example "29-03-2026
        // 02.30.00,000". The year is written with four digits, so the test needs no fixed clock.
        const QString format = QStringLiteral("ddddd tt") + s.DecimalSeparator + QStringLiteral("zzz");
        for (TDateTime value : values) {
            const QString text = FormatDateTime(format, value, s);
            TDateTime back = 0;
            ASSERT_TRUE(TryStrToDateTime(text, back, s)) << text.toStdString();
            EXPECT_TRUE(SameDateTime(back, value)) << text.toStdString();
        }
    }
}

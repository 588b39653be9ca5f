// The fast row text routines must give exactly what the general formatters
// and parsers give.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "data/row_text.h"
#include "foundation/date_time_format.h"
#include "foundation/text_util.h"
#include "foundation/veltara_utils.h"

namespace {
// Sets only the five fields that these tests vary. Everything else in the record keeps its
// default.
TFormatSettings Settings(QChar decimal, QChar dateSep, const QString& shortDate, QChar timeSep, const QString& longTime)
{
    TFormatSettings s;
    s.DecimalSeparator = decimal;
    s.DateSeparator = dateSep;
    s.ShortDateFormat = shortDate;
    s.TimeSeparator = timeSep;
    s.LongTimeFormat = longTime;
    return s;
}

// AppendFixedValue adds to the end of its target, so each call starts from an empty string and
// returns the text of this one value.
std::string Fixed(double v, int decimals, const TFormatSettings& s)
{
    std::string out;
    AppendFixedValue(out, v, decimals, s);
    return out;
}
}  // namespace

// FormatFloat is the reference here: a table of awkward values is tried at every decimals count
// and with both separators, then a long random run follows with the point alone.
TEST(RowText, FixedValuesMatchFormatFloat)
{
    const TFormatSettings point = Settings(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                           QLatin1Char(':'), QStringLiteral("hh:mm:ss"));
    // Copied from the first settings so that the decimal separator is the only difference between
    // the two.
    TFormatSettings comma = point;
    comma.DecimalSeparator = QLatin1Char(',');

    // Halves, values whose binary form lies just below a half, tiny and
    // large values, signs that round away.
    const double table[] = {0,       -0.0,     0.5,      1.5,       2.5,        0.125,     1.005,   2.675,
                            10.005,  -3.05,    -0.0004,  -0.0005,   0.0006,     0.00004,   9.9995,  99.9999995,
                            123456789.123456, -987654.3215, 1e-7,  12.3456,   0.1 + 0.2, 1e14 + 0.5, 8.9999e10,
                            -1e14,   4503599627370497.0, 1e20};
    // The counts run from -1 to 7, one step beyond each end of the 0 to 6 used in the random part,
    // so out-of-range counts must agree with the general formatter too. The cast on the second
    // pointer is needed because a braced list in a range-for must have one element type, and comma
    // is not const.
    for (const double v : table)
        for (int d = -1; d <= 7; ++d)
            for (const TFormatSettings* s : {&point, static_cast<const TFormatSettings*>(&comma)})
                EXPECT_EQ(Fixed(v, d, *s), FormatFloat(DecimalsToFormat(d), v, *s).toStdString())
                    << "value " << v << " decimals " << d;

    // A constant seed repeats the same values on each run with the same library, so a failure can
    // be reproduced.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    // Thousandths put many values on or next to a rounding border: 1005 becomes 1.005, which at
    // two decimals is a decimal half.
    std::uniform_int_distribution<int> milli(-5000000, 5000000);
    for (int k = 0; k < 20000; ++k) {
        // Odd rounds take a wide random value and even rounds take thousandths. Since 2 and 7
        // share no factor, both kinds meet each decimals count from 0 to 6.
        const double v = (k % 2) ? wide(rng) : milli(rng) / 1000.0;
        const int d = k % 7;
        // ASSERT ends the test at the first mismatch, where EXPECT could print thousands of lines
        // for one mistake.
        ASSERT_EQ(Fixed(v, d, point), FormatFloat(DecimalsToFormat(d), v, point).toStdString()) << v << " " << d;
    }
}

// Texts worked out by hand: the digit-count borders of the quick path
// (one to ten digits, every decimals count), values that round up into
// one more digit, negatives that round to zero, halves and values just off
// a half that go to the exact path.
TEST(RowText, FixedValuesByHand)
{
    TFormatSettings point;
    point.DecimalSeparator = QLatin1Char('.');
    TFormatSettings comma;
    comma.DecimalSeparator = QLatin1Char(',');
    struct TCase {
        double value;
        int decimals;
        const char* text;
        // False does not demand that the quick path declines. It only allows it to, and any text
        // it does write must still be right.
        bool plain;  // an ordinary value: the quick path must take it
    };
    // Scaling by the decimals count explains the flags. 999.9999996 at 6 decimals scales to
    // 999999999.6, below 1e9, and is plain although it rounds up to ten digits; 1000.5 at 6 scales
    // to 1000500000 and is not. 0.05 at 1 scales to the half 0.5, so it is not plain either.
    // Halves round away from zero, as -2.5 gives -3, and they are judged by the decimal value:
    // 1.005 gives 1.01 though its binary form lies slightly below. A negative that rounds to zero
    // loses its sign.
    const TCase cases[] = {
        {0, 0, "0", true},
        {9, 0, "9", true},
        {10, 0, "10", true},
        {4096, 0, "4096", true},
        {-1, 0, "-1", true},
        {999999999, 0, "999999999", true},
        {999999999.6, 0, "1000000000", true},
        {1000000000, 0, "1000000000", false},
        {0.5, 0, "1", false},
        {-2.5, 0, "-3", false},
        {99.5, 0, "100", false},
        {1013, 1, "1013.0", true},
        {-7, 1, "-7.0", true},
        {0.05, 1, "0.1", false},
        {7, 2, "7.00", true},
        {1.005, 2, "1.01", false},
        {0.9, 3, "0.900", true},
        {37.125, 3, "37.125", true},
        {6274.125, 3, "6274.125", true},
        {9.9995, 3, "10.000", false},
        {-0.0004, 3, "0.000", true},
        {-0.0006, 3, "-0.001", true},
        {12.3456, 4, "12.3456", true},
        {0.00004, 4, "0.0000", true},
        {12.3456, 5, "12.34560", true},
        {-0.000001, 5, "0.00000", true},
        {123.456789, 6, "123.456789", true},
        {0.000001, 6, "0.000001", true},
        {-0.0000004, 6, "0.000000", true},
        {-0.0000006, 6, "-0.000001", true},
        {0.0000015, 6, "0.000002", false},
        {999.9999994, 6, "999.999999", true},
        {999.9999996, 6, "1000.000000", true},
        {1000.5, 6, "1000.500000", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Fixed(c.value, c.decimals, point), c.text) << c.value << " " << c.decimals;
        // The texts have no thousands separators, so a point can only be the decimal separator and
        // replacing it gives the exact comma text. Whole numbers stay as they are.
        std::string withComma = c.text;
        std::replace(withComma.begin(), withComma.end(), '.', ',');
        EXPECT_EQ(Fixed(c.value, c.decimals, comma), withComma) << c.value << " " << c.decimals;
        // The quick routine either declines or gives the same text.
        char buf[MaxFastValueBytes];
        // The result points just past the last byte written, or is null when the routine declines.
        // The text is therefore taken as the range from buf to end, without relying on a
        // terminator.
        const char* end = WriteFixedValueFast(buf, c.value, c.decimals, '.');
        if (end) {
            EXPECT_EQ(std::string(static_cast<const char*>(buf), end), c.text) << c.value << " " << c.decimals;
        }
        // Without this check a quick routine that declined everything would still pass, because
        // the general path would supply the right texts.
        if (c.plain) {
            EXPECT_NE(end, nullptr) << c.value << " " << c.decimals;
        }
    }
}

// One formatter across midnight, month and year ends, a leap day, back in
// time and before 1899-12-30 (negative date-times), in each date order and
// with other separators; texts worked out by hand.
TEST(RowText, DateTimeTextsByHand)
{
    // The order matters because one formatter handles the whole list. The second moment is 1 ms
    // after the first yet changes day, month and year, so a date kept from the previous call would
    // show. The sixth goes back from 2024-style leap-day text to an earlier list date, and the
    // last two lie on both sides of the 1899-12-30 zero day.
    const TDateTime when[] = {
        EncodeDateTime(2025, 12, 31, 23, 59, 59, 999), EncodeDateTime(2026, 1, 1, 0, 0, 0, 0),
        EncodeDateTime(2026, 1, 31, 23, 59, 30, 500),  EncodeDateTime(2026, 2, 1, 0, 0, 0, 1),
        EncodeDateTime(2024, 2, 29, 12, 0, 5, 50),     EncodeDateTime(2025, 12, 31, 23, 58, 59, 0),
        EncodeDateTime(1899, 12, 29, 23, 59, 59, 500), EncodeDateTime(1899, 12, 30, 0, 0, 0, 0),
    };
    struct TCase {
        TFormatSettings s;
        QString format;
        // Entry k is the text for when[k], so the two lists must keep the same length and order.
        const char* texts[8];
    };
    // In the formats, / and : stand for the configured separators, so mm/dd/yy with a hyphen gives
    // 12-31-25, and mm after hh means minutes. Parts that are not shown are cut off, not rounded:
    // 23:59:59.999 without milliseconds stays 23.59.59. Single letters drop the padding, so 5
    // seconds and 50 ms read 5.50 under s.z but 05.050 under ss.zzz.
    const TCase cases[] = {
        {Settings(QLatin1Char('.'), QLatin1Char('.'), QStringLiteral("dd.mm.yyyy"), QLatin1Char(':'),
                  QStringLiteral("hh:nn:ss.zzz")),
         QStringLiteral("ddddd tt"),
         {"31.12.2025 23:59:59.999", "01.01.2026 00:00:00.000", "31.01.2026 23:59:30.500", "01.02.2026 00:00:00.001",
          "29.02.2024 12:00:05.050", "31.12.2025 23:58:59.000", "29.12.1899 23:59:59.500", "30.12.1899 00:00:00.000"}},
        {Settings(QLatin1Char(','), QLatin1Char('-'), QStringLiteral("mm/dd/yy"), QLatin1Char('.'),
                  QStringLiteral("hh:mm:ss")),
         QStringLiteral("ddddd tt"),
         {"12-31-25 23.59.59", "01-01-26 00.00.00", "01-31-26 23.59.30", "02-01-26 00.00.00", "02-29-24 12.00.05",
          "12-31-25 23.58.59", "12-29-99 23.59.59", "12-30-99 00.00.00"}},
        {Settings(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("yyyy/mm/dd"), QLatin1Char(':'),
                  QStringLiteral("hh:nn:ss")),
         QStringLiteral("ddddd"),
         {"2025/12/31", "2026/01/01", "2026/01/31", "2026/02/01", "2024/02/29", "2025/12/31", "1899/12/29",
          "1899/12/30"}},
        {Settings(QLatin1Char('.'), QLatin1Char('.'), QStringLiteral("d/m/y"), QLatin1Char(':'),
                  QStringLiteral("h:n:s.z")),
         QStringLiteral("ddddd tt"),
         {"31.12.25 23:59:59.999", "1.1.26 0:0:0.0", "31.1.26 23:59:30.500", "1.2.26 0:0:0.1", "29.2.24 12:0:5.50",
          "31.12.25 23:58:59.0", "29.12.99 23:59:59.500", "30.12.99 0:0:0.0"}},
        {Settings(QLatin1Char('.'), QLatin1Char('.'), QStringLiteral("dd.mm.yyyy"), QLatin1Char(':'),
                  QStringLiteral("hh:nn:ss.zzz")),
         QStringLiteral("tt"),
         {"23:59:59.999", "00:00:00.000", "23:59:30.500", "00:00:00.001", "12:00:05.050", "23:58:59.000",
          "23:59:59.500", "00:00:00.000"}},
    };
    for (const TCase& c : cases) {
        // Built once per case and reused for all the moments, so that anything it remembers
        // between calls is put to the test.
        TRowDateTimeFormatter f(c.format, c.s);
        // Checked separately because correct text does not prove it: a formatter that is not
        // compiled also gives the general formatter's text, as the next test shows.
        ASSERT_TRUE(f.Compiled()) << c.format.toStdString();
        for (size_t k = 0; k < std::size(when); ++k) {
            std::string out;
            f.Append(out, when[k]);
            EXPECT_EQ(out, c.texts[k]) << c.s.ShortDateFormat.toStdString() << " " << c.format.toStdString();
            // Holding the general formatter to the same handmade text keeps both routines from
            // agreeing on a wrong answer.
            EXPECT_EQ(FormatDateTime(c.format, when[k], c.s).toStdString(), c.texts[k]);
        }
    }
}

TEST(RowText, DateTimesMatchFormatDateTime)
{
    struct TCase {
        TFormatSettings s;
        QString format;
    };
    const TFormatSettings dmy = Settings(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                         QLatin1Char(':'), QStringLiteral("hh:mm:ss"));
    const TFormatSettings mdy = Settings(QLatin1Char(','), QLatin1Char('-'), QStringLiteral("mm-dd-yy"),
                                         QLatin1Char('.'), QStringLiteral("hh.mm.ss,zzz"));
    // Adds a quoted literal and unpadded parts, whose width changes from value to value.
    const TFormatSettings odd = Settings(QLatin1Char('.'), QLatin1Char('.'), QStringLiteral("d/m/y"),
                                         QLatin1Char(':'), QStringLiteral("h:n:s.z 'h'"));
    // A month name and an am/pm clock: this format is not compiled, yet its output must still
    // match.
    const TFormatSettings named = Settings(QLatin1Char('.'), QLatin1Char(' '), QStringLiteral("dd mmm yyyy"),
                                           QLatin1Char(':'), QStringLiteral("hh:mm:ss am/pm"));
    const TCase cases[] = {
        {dmy, QStringLiteral("ddddd tt")}, {dmy, QStringLiteral("ddddd")}, {dmy, QStringLiteral("tt")},
        {mdy, QStringLiteral("ddddd tt")}, {odd, QStringLiteral("ddddd tt")}, {named, QStringLiteral("ddddd tt")},
    };
    std::mt19937_64 rng(7);
    // The range runs from 100 days below zero to 60000 above it. About five of the 3000 values in
    // each case are therefore negative date-times.
    std::uniform_int_distribution<int64_t> ms(-100LL * MSecsPerDayInt, 60000LL * MSecsPerDayInt);
    for (const TCase& c : cases) {
        TRowDateTimeFormatter f(c.format, c.s);
        for (int k = 0; k < 3000; ++k) {
            const TDateTime v = MSecsToDateTime(ms(rng));
            std::string out;
            f.Append(out, v);
            // Bytes are widened one to one before the comparison. ASSERT stops at the first value
            // that differs.
            ASSERT_EQ(QString::fromLatin1(out.data(), static_cast<qsizetype>(out.size())),
                      FormatDateTime(c.format, v, c.s))
                << c.format.toStdString() << " " << v;
        }
    }
    // The loop above passes whether or not a format is compiled, so these lines pin down which of
    // the two settings gets the quick form.
    EXPECT_TRUE(TRowDateTimeFormatter(QStringLiteral("ddddd tt"), dmy).Compiled());
    EXPECT_FALSE(TRowDateTimeFormatter(QStringLiteral("ddddd tt"), named).Compiled());
}

TEST(RowText, DateTimesParseLikeTryStrToDateTime)
{
    // The clock is pinned so that readings which depend on the current date, such as the century
    // of a two-digit year, come out the same on every run.
    SetFixedClock(EncodeDateTime(2026, 3, 15, 12, 0, 0, 0));
    const TFormatSettings dmy = Settings(QLatin1Char('.'), QLatin1Char('/'), QStringLiteral("dd/mm/yyyy"),
                                         QLatin1Char(':'), QStringLiteral("hh:mm:ss"));
    const TFormatSettings mdy = Settings(QLatin1Char(','), QLatin1Char('-'), QStringLiteral("mm-dd-yy"),
                                         QLatin1Char('.'), QStringLiteral("hh.mm.ss"));
    const TFormatSettings ymd = Settings(QLatin1Char('.'), QLatin1Char('.'), QStringLiteral("yyyy.mm.dd"),
                                         QLatin1Char(':'), QStringLiteral("hh:mm:ss"));
    // Each text goes through all three settings, so one written for a certain date order also
    // serves as a foreign or malformed input for the others. What is required is that both parsers
    // agree, including on refusal.
    const char* texts[] = {"14/03/2026 10:00:00", "14/03/26 10:00:00",   "14/03/76 10:00:00", "03-14-2026 10.00.00",
                           "03-14-26 10.00.00,5", "03-14-26 10.00.00,123", "2026.03.14 10:00:00.25",
                           "14/03/2026",          " 14 / 03 / 2026  10 : 00 ", "14/03/2026 10:00",
                           "14/03/2026 9",        "31/02/2026 10:00:00", "14/13/2026 10:00:00", "14/03/2026 24:00:00",
                           "14/03/2026 10:00:00 PM", "14/03/2026 10:00:00x", "14-03-2026 10:00:00", "",
                           "10:00:00",            "14/03/12345 10:00:00", "14/03/2026/ 10:00:00", "abc",
                           "14/03/2026 10:00:00.1234"};
    for (const TFormatSettings* s : {&dmy, &mdy, &ymd}) {
        // One parser reads all the texts in turn, so a refused text must not affect the reading of
        // the next.
        TRowDateTimeParser parser(*s);
        for (const char* t : texts) {
            TDateTime fast = -1, general = -1;
            const bool a = parser.Parse(t, std::strlen(t), fast);
            const bool b = TryStrToDateTime(QString::fromLatin1(t), general, *s);
            EXPECT_EQ(a, b) << t;
            // The parsed values are compared only when both succeed; what a refusal leaves in the
            // output is not part of the check.
            if (a && b) {
                // Compared in whole milliseconds, since two ways of computing the same moment may
                // differ in the last bits of a double.
                EXPECT_EQ(DateTimeToMSecs(fast), DateTimeToMSecs(general)) << t;
            }
        }
    }
    // Both year widths of a short date format.
    TRowDateTimeParser parser(mdy);
    TDateTime two = 0, four = 0;
    // The length is passed explicitly: 8 date characters, a space and 8 time characters make 17,
    // and a four-digit year adds two. The settings say yy, yet both widths must be read as the
    // same moment.
    ASSERT_TRUE(parser.Parse("03-14-26 10.00.00", 17, two));
    ASSERT_TRUE(parser.Parse("03-14-2026 10.00.00", 19, four));
    EXPECT_EQ(DateTimeToMSecs(two), DateTimeToMSecs(EncodeDateTime(2026, 3, 14, 10, 0, 0, 0)));
    EXPECT_EQ(DateTimeToMSecs(two), DateTimeToMSecs(four));
    // Removes the override so that tests run later in this process do not see the pinned date.
    SetClockOverride(nullptr);
}

TEST(RowText, NumbersParseLikeTheGeneralParsers)
{
    TFormatSettings point;
    point.DecimalSeparator = QLatin1Char('.');
    TFormatSettings comma;
    comma.DecimalSeparator = QLatin1Char(',');
    // The last two literals have no comma between them and join into one long run of nines. Words
    // such as inf and nan and the form 0x10 are here because C number parsing accepts them, so a
    // quick parser built on it could differ from the general one.
    const char* texts[] = {"12.345", "-0.5", "+3.25", ".5", "5.", "1E2", "1e-3", "-2.5E+4", "1,5", "1.2.3",
                           "", "-", "E5", "1E", "inf", "nan", "0x10", " 7.5 ", "12", "1 000", "9" "99999999999999999999"};
    for (const TFormatSettings* s : {&point, &comma}) {
        // The quick parser takes the separator as a single byte, which is enough for the point and
        // comma used here.
        const char sep = static_cast<char>(s->DecimalSeparator.unicode());
        for (const char* t : texts) {
            double fast = -1, general = -1;
            const bool a = ParseRowFloat(t, std::strlen(t), sep, fast);
            const bool b = TryStrToFloat(QString::fromLatin1(t), general, *s);
            EXPECT_EQ(a, b) << t;
            if (a && b) {
                // Exact equality is intended: both parsers must arrive at the same double, not
                // merely a close one.
                EXPECT_EQ(fast, general) << t;
            }
        }
    }
    // 9223372036854775807 is the largest 64-bit signed value and the text after it is one more, so
    // the pair tests the overflow border.
    const char* ints[] = {"0", "42", "-17", "+8", "$1F", "0x10", "12a", "", "-", "9223372036854775807",
                          "9223372036854775808", "+-1", "1.0"};
    for (const char* t : ints) {
        int64_t fast = -1;
        // Declared as qint64 because the general parser fills it by reference, and on some
        // platforms that is a different type from int64_t even at the same width.
        qint64 general = -1;
        const bool a = ParseRowInt(t, std::strlen(t), fast);
        const bool b = TryStrToInt64(QString::fromLatin1(t), general);
        EXPECT_EQ(a, b) << t;
        if (a && b) {
            EXPECT_EQ(fast, general) << t;
        }
    }
}

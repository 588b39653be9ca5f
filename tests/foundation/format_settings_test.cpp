/*
 * Checks the number conversions of format_settings.h against exact texts and values. Two tables of
 * cases turn numbers into text through FloatToStrF and FormatFloat, further tables turn text back
 * into numbers through TryStrToFloat, and the last test pins the default settings. The conversions
 * get their settings as an argument, with a point or a comma as decimal separator, so a case shows
 * whether that argument is really used. The case rows hold plain pointers to settings objects
 * declared above them in the same test.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/format_settings.h"

namespace {
// Swaps the two separators and leaves the other fields at their defaults, so confusing one with
// the other shows up at once: -1234567.891 has to come out as -1.234.567,9.
TFormatSettings CommaSettings()
{
    TFormatSettings s;
    s.DecimalSeparator = QLatin1Char(',');
    s.ThousandSeparator = QLatin1Char('.');
    return s;
}
}  // namespace

TEST(FormatSettings, FloatToStrF)
{
    const TFormatSettings point;
    const TFormatSettings comma = CommaSettings();
    struct Case {
        double value;
        TFloatFormat format;
        // precision counts significant digits and is applied first. For ffFixed and ffNumber,
        // digits is the number of decimals; in the ffExponent rows it sets the width of the
        // exponent, so 1234.5 with 4 and 2 gives 1.235E+03, while -0.00012 with 3 and 1 gives
        // -1.20E-4.
        int precision, digits;
        const TFormatSettings* settings;
        const char* expected;
    } cases[] = {
        {3.14159, ffFixed, 15, 2, &point, "3.14"},
        {3.14159, ffFixed, 15, 2, &comma, "3,14"},
        // Rounded to 15 significant digits first: 1.005 and 2.675 are just
        // below the half in binary but round up as written.
        {1.005, ffFixed, 15, 2, &point, "1.01"},
        {2.675, ffFixed, 15, 2, &point, "2.68"},
        {2.5, ffFixed, 15, 0, &point, "3"},
        {-2.5, ffFixed, 15, 0, &point, "-3"},
        {-0.001, ffFixed, 15, 2, &point, "0.00"},
        {0.0, ffFixed, 15, 3, &point, "0.000"},
        {9.9996, ffFixed, 15, 3, &point, "10.000"},
        {1234567.891, ffNumber, 15, 2, &point, "1,234,567.89"},
        {-1234567.891, ffNumber, 15, 1, &comma, "-1.234.567,9"},
        {999.5, ffNumber, 15, 0, &point, "1,000"},
        {1234.5, ffExponent, 4, 2, &point, "1.235E+03"},
        {-0.00012, ffExponent, 3, 1, &point, "-1.20E-4"},
        {0.1, ffGeneral, 15, 0, &point, "0.1"},
        {1.5, ffGeneral, 15, 0, &comma, "1,5"},
        {100.0, ffGeneral, 15, 0, &point, "100"},
        {0.00001, ffGeneral, 15, 0, &point, "0.00001"},
        {0.000001, ffGeneral, 15, 0, &point, "1E-6"},
        {-1.5e20, ffGeneral, 15, 0, &point, "-1.5E20"},
        {123456789012345678.0, ffGeneral, 15, 0, &point, "1.23456789012346E17"},
        {1.0 / 3.0, ffGeneral, 15, 0, &point, "0.333333333333333"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, *c.settings).toStdString(),
                  std::string(c.expected))
            << c.value << " -> " << c.expected;
    // As a double the sum is 0.30000000000000004; rounding to 15 significant digits removes the
    // tail.
    EXPECT_EQ(FloatToStr(0.1 + 0.2, point), QStringLiteral("0.3"));
    EXPECT_EQ(FloatToStr(std::nan(""), point), QStringLiteral("NAN"));
}

TEST(FormatSettings, FormatFloat)
{
    const TFormatSettings point;
    const TFormatSettings comma = CommaSettings();
    struct Case {
        // Sections split by semicolons serve positive, negative and zero values. A negative
        // section gets the magnitude without a minus sign, so -1.25 under "0.0;(0.0)" becomes
        // (1.3), rounded half away from zero. A value that rounds to zero loses its sign too: -0.4
        // under "0" is 0.
        const char* format;
        double value;
        const TFormatSettings* settings;
        const char* expected;
    } cases[] = {
        {"0", 2.5, &point, "3"},
        {"0", -0.4, &point, "0"},
        {"0.000", 3.14159, &point, "3.142"},
        {"0.000", 1.5, &comma, "1,500"},
        {"0.000000", -12.0000004, &point, "-12.000000"},
        {"0.00", -0.001, &point, "0.00"},
        {"#,##0.00", 1234567.5, &point, "1,234,567.50"},
        {"#,##0.00", 1234567.5, &comma, "1.234.567,50"},
        {"#,##0", 12.0, &point, "12"},
        {"0.##", 1.5, &point, "1.5"},
        {"0.##", 1.0, &point, "1"},
        {"00", 5.0, &point, "05"},
        {"#", 0.0, &point, ""},
        {"#.##", 0.5, &point, ".5"},
        {"0.0;(0.0)", -1.25, &point, "(1.3)"},
        {"0.0;(0.0)", 1.25, &point, "1.3"},
        {"0.0;;'zero'", 0.0, &point, "zero"},
        {"'T='0.0\" C\"", 2.0, &point, "T=2.0 C"},
        {"", 0.25, &point, "0.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QLatin1String(c.format), c.value, *c.settings).toStdString(), std::string(c.expected))
            << c.format << " " << c.value;
}

TEST(FormatSettings, StrToFloatUsesTheGivenSeparatorOnly)
{
    const TFormatSettings point;
    const TFormatSettings comma = CommaSettings();
    struct Good {
        const char* text;
        const TFormatSettings* settings;
        double expected;
    } good[] = {
        {"1.5", &point, 1.5},      {" -2.25 ", &point, -2.25}, {"1,5", &comma, 1.5},
        {"1e3", &point, 1000},     {"2.5E-2", &point, 0.025},  {"+3", &point, 3},
        {"1.", &point, 1},         {".5", &point, 0.5},        {"-0,125", &comma, -0.125},
    };
    for (const Good& g : good) {
        double v = 0;
        // Blanks around the number are accepted, and digits may be missing on one side of the
        // separator: "1." and ".5" pass, but a lone "." is among the refused texts.
        EXPECT_TRUE(TryStrToFloat(QLatin1String(g.text), v, *g.settings)) << g.text;
        EXPECT_DOUBLE_EQ(v, g.expected) << g.text;
    }
    struct Bad {
        // Thousand separators are refused on input although FormatFloat writes them, so "1,000.5"
        // fails. An overflow such as "1e999" counts as an error rather than infinity, and the
        // whole text must be used up, which rules out "12a".
        const char* text;
        const TFormatSettings* settings;
    } bad[] = {
        {"", &point},     {"abc", &point},   {"1,5", &point}, {"1.5", &comma}, {"1,000.5", &point},
        {"1.2.3", &point}, {"1e", &point},   {"-", &point},   {".", &point},   {"1 2", &point},
        {"1e999", &point}, {"0x10", &point}, {"12a", &point},
    };
    for (const Bad& b : bad) {
        // A marker value: refused text must leave the caller's variable as it was, so 42 has to
        // survive the call.
        double v = 42;
        EXPECT_FALSE(TryStrToFloat(QLatin1String(b.text), v, *b.settings)) << b.text;
        EXPECT_EQ(v, 42) << b.text;
    }
    EXPECT_THROW(StrToFloat(QStringLiteral("x"), point), EConvertError);
    EXPECT_DOUBLE_EQ(StrToFloatDef(QStringLiteral("x"), -1, point), -1);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("7.25"), point), 7.25);
}

TEST(FormatSettings, DefaultsAreNeutral)
{
    const TFormatSettings d = DefaultFormatSettings();
    EXPECT_EQ(d.DecimalSeparator, QLatin1Char('.'));
    EXPECT_EQ(d.DateSeparator, QLatin1Char('.'));
    EXPECT_EQ(d.TimeSeparator, QLatin1Char(':'));
    EXPECT_EQ(d.ShortDateFormat, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(d.LongTimeFormat, QStringLiteral("hh:nn:ss"));
    // The name arrays count from 0, so index 11 is December, and the week starts with Sunday at
    // index 0.
    EXPECT_EQ(d.LongMonthNames[11], QStringLiteral("December"));
    EXPECT_EQ(d.ShortDayNames[0], QStringLiteral("Sun"));
    EXPECT_EQ(d.TwoDigitYearCenturyWindow, 50);
}

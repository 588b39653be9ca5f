/*
 * Checks the validation of the two ends of a chart axis and the conversion between limit values
 * and their texts. The first test feeds pairs of typed texts to CheckAxisLimits and compares the
 * message, which is empty when the pair is accepted. The second writes a value as text and reads
 * it back, for date/times and plain numbers, under the same format settings.
 */
#include <gtest/gtest.h>

#include "data/axis_limits.h"
#include "foundation/date_time.h"

TEST(AxisLimits, ChangedEndIsCheckedAgainstTheOther)
{
    const TFormatSettings fs;  // point decimals, dd.mm.yyyy hh:nn:ss
    struct Case {
        const char* min;
        const char* max;
        bool dateTime;
        bool changedMax;
        const char* message;
    };
    // Equal ends are accepted. For 3 and 2 the end that was changed picks the wording, and a quote
    // inside a rejected text is doubled in the message.
    const Case cases[] = {
        {"1.5", "2", false, true, ""},
        {"2", "2", false, false, ""},
        {"3", "2", false, true, "Maximum value must be greater than or equal to minimum value!"},
        {"3", "2", false, false, "Minimum value must be less than or equal to maximum value!"},
        {"1,5", "2", false, false, "'1,5' is not a valid floating point value!"},
        {"1", "x'y", false, true, "'x''y' is not a valid floating point value!"},
        {"15.03.2026 10:00:00", "15.03.2026 09:00:00", true, true,
         "Maximum value must be greater than or equal to minimum value!"},
        {"15.03.2026 10:00:00", "16.03.2026 09:00:00", true, false, ""},
        {"31.02.2026 10:00:00", "16.03.2026", true, false, "'31.02.2026 10:00:00' is not a valid date/time value!"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckAxisLimits(QString::fromLatin1(c.min), QString::fromLatin1(c.max), c.dateTime, c.changedMax, fs),
                  QString::fromLatin1(c.message))
            << c.min << " " << c.max;
}

TEST(AxisLimits, TextsReadBackToTheirValues)
{
    const TFormatSettings fs;
    const double t = EncodeDateTime(2026, 3, 15, 14, 5, 9, 0);
    EXPECT_EQ(AxisLimitText(t, true, fs), QStringLiteral("15.03.2026 14:05:09"));
    double v = 0;
    ASSERT_TRUE(TryAxisLimitValue(AxisLimitText(t, true, fs), true, fs, v));
    // The text stops at whole seconds, as t does, so only floating-point rounding may differ.
    EXPECT_NEAR(v, t, OneSecond / 100);
    EXPECT_EQ(AxisLimitText(-12.25, false, fs), QStringLiteral("-12.25"));
    ASSERT_TRUE(TryAxisLimitValue(QStringLiteral("-12.25"), false, fs, v));
    EXPECT_EQ(v, -12.25);
}

/*
 * Checks how a version text is built from major, minor and the lts flag, and how a title joins the
 * program name and that text with a space.
 */
#include <gtest/gtest.h>

#include "app/application_version.h"

TEST(ApplicationVersion, MinorInTwoDigitsUnlessLts)
{
    struct Case { int major, minor; bool lts; const char* file; const char* expected; };
    // Minor 5 is padded to 6.05 and 41 stays as it is; with lts set, the four-part file version
    // comes back unchanged.
    const Case cases[] = {
        {6, 5, false, "6.5.0.0", "6.05"},
        {6, 41, false, "6.41.0.0", "6.41"},
        {1, 0, false, "1.0.0.0", "1.00"},
        {6, 5, true, "6.5.3.12", "6.5.3.12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatApplicationVersion(c.major, c.minor, c.lts, QString::fromLatin1(c.file)).toStdString(),
                  c.expected);
    EXPECT_EQ(ApplicationTitle(QStringLiteral("Orbanel"), QStringLiteral("1.00")).toStdString(), "Orbanel 1.00");
}

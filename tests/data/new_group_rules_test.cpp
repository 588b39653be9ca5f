// What the new-group dialog checks before it closes with OK.
#include <gtest/gtest.h>

#include "data/new_group_rules.h"

namespace {

// The message names the whole forbidden set, not just the character that was found. "Fjord:2026"
// holds only a colon, yet the expected text lists all nine. An empty result means the name is
// accepted.
TEST(NewGroupRules, AForbiddenCharacterInTheNameListsThemAllInCharacterOrder)
{
    const QString all = QStringLiteral("The Name field cannot contain the following characters: \" * / : < > ? \\ | ");
    struct Case {
        const char* name;
        QString expected;
    };
    for (const Case& c : {Case{"Fjord:2026", all}, Case{"a|b", all}, Case{"Fjord 2026", QString()},
                          Case{"\xD0\x96uk", QString()} /* above 255: never forbidden */}) {
        EXPECT_EQ(InvalidNameCharsMessage(QString::fromUtf8(c.name), QStringLiteral("Name"), NewGroupForbiddenChars()),
                  c.expected)
            << c.name;
    }
    // The alias question forbids nothing.
    EXPECT_EQ(InvalidNameCharsMessage(QStringLiteral("a:b"), QStringLiteral("Alias"), QString()), QString());
}

TEST(NewGroupRules, EveryRunOfLineBreaksBecomesOneMark)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Runs at either end also leave a mark, so "\rlead\n" gains one on both sides instead of being
    // trimmed. The four characters \r\n\r\n count as one run, and C2 AC is the single character
    // U+00AC in UTF-8.
    for (const Case& c : {Case{"one", "one"}, Case{"one\r\n\r\ntwo\n\nthree", "one\xC2\xACtwo\xC2\xACthree"},
                          Case{"\rlead\n", "\xC2\xAClead\xC2\xAC"}, Case{"", ""}})
        EXPECT_EQ(DescriptionToOneLine(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

}  // namespace

/*
 * Table-driven checks of two pure text rules: the key GetWindowKey derives from a file path, which
 * also depends on the application type set beforehand, and the clean-up ReportPrintText does on
 * report text.
 */
#include <gtest/gtest.h>

#include "data/report_print.h"
#include "data/window_key.h"
#include "foundation/general_type.h"

TEST(WindowKey, FileNameFromItsFirstCapitalLetter)
{
    struct Case {
        const char* path;
        const char* key;
    };
    // Folders and the last extension don't count: the capitals in C:\Data are passed over, and
    // ab12cD.x.DAT keeps its inner dot as D.x. Without a capital the whole base name is the key,
    // as with 0815.
    const Case cases[] = {
        {"/data/5T1234.DAT", "T1234"},
        {"/data/12$5T1234.DAT", "T1234"},
        {"/data/6T1234.DAB", "T1234"},
        {"/data/0815.TXT", "0815"},
        {"C:\\Data\\3-7N1234.RDT", "N1234"},
        {"/data/ab12cD.x.DAT", "D.x"},
        {"/data/noext", "noext"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetWindowKey(QString::fromLatin1(c.path)), QString::fromLatin1(c.key)) << c.path;
    // Case matters: the lower-case t is no starting point, so the two keys differ.
    EXPECT_NE(GetWindowKey(QStringLiteral("5T1234.DAT")), GetWindowKey(QStringLiteral("5t1234.DAT")));
}

TEST(WindowKey, KestrovaGathersFilesByExtension)
{
    SetApplicationType(atKestrova);
    EXPECT_EQ(GetWindowKey(QStringLiteral("/data/5T1234.dat")), QStringLiteral("DAT"));
    EXPECT_EQ(GetWindowKey(QStringLiteral("/data/5T1234.d1")), QStringLiteral("D1"));
    // The type persists between calls, so the same path now gives a name key again.
    SetApplicationType(atOrbanel);
    EXPECT_EQ(GetWindowKey(QStringLiteral("/data/5T1234.dat")), QStringLiteral("T1234"));
}

TEST(ReportPrint, DropsLineStartTabsAndCarriageReturns)
{
    struct Case {
        const char* text;
        const char* printed;
    };
    // One tab goes per line start, so two tabs leave one; a tab inside a line stays.
    const Case cases[] = {
        {"\tHeader\r\n\tLabel   : 5\r\n", "Header\nLabel   : 5\n"},
        {"Plain\n\t\tTwo tabs\n", "Plain\n\tTwo tabs\n"},
        {"a\tb\n", "a\tb\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportPrintText(QString::fromLatin1(c.text)), QString::fromLatin1(c.printed)) << c.text;
}

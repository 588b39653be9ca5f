/*
 * Checks the lists of recently used files, from the stored history keys to the menu captions. New
 * entries go to the top of a list that holds at most twenty, and menu items are built from that
 * list. A caption must lead back to the exact path it shows. The history test reads and writes
 * numbered keys through a store laid over an in-memory ini.
 */
#include <gtest/gtest.h>

#include "app/recent_lists.h"
#include "foundation/ini_store.h"

TEST(RecentLists, CaptionsDoubleTheAmpersandAndNumberTheAccelerators)
{
    // The index counts from 0, while the number shown is one higher.
    struct Case {
        int index;
        const char* entry;
        const char* caption;
    };
    const Case cases[] = {
        {0, "/d/T0125/T0125.RID", "&1 /d/T0125/T0125.RID"},
        {8, "/d/x.RID", "&9 /d/x.RID"},
        {9, "/d/x.RID", "1&0 /d/x.RID"},
        {10, "/d/x.RID", "11 /d/x.RID"},
        {19, "/d/x.RID", "20 /d/x.RID"},
        {0, "/d/Salt & Pepper/T1.RID", "&1 /d/Salt && Pepper/T1.RID"},
        {2, "/A&B/C&D/T1.RID", "&3 /A&&B/C&&D/T1.RID"},
    };
    for (const Case& c : cases) {
        // Entries 1 to 9 have the accelerator on their digit, the tenth on its 0 ("1&0"), and from
        // 11 on there is none. Ampersands in the path are doubled because a menu takes a single
        // one as an accelerator mark.
        const QString caption = RecentItemCaption(c.index, QString::fromUtf8(c.entry));
        EXPECT_EQ(caption, QString::fromUtf8(c.caption)) << c.index;
        // The caption opens the very file it names, however many "&" it holds.
        EXPECT_EQ(RecentItemPathFromCaption(caption), QString::fromUtf8(c.entry)) << c.caption;
    }
}

TEST(RecentLists, NewestFirstAtMostTwentyNoDuplicates)
{
    QStringList list;
    // Adds one entry more than the list can hold, so R1 has to fall off the end.
    for (int i = 1; i <= 21; ++i)
        AddRecentItem(list, QStringLiteral("R%1").arg(i));
    ASSERT_EQ(list.size(), 20);
    EXPECT_EQ(list.first(), QStringLiteral("R21"));
    EXPECT_EQ(list.last(), QStringLiteral("R2"));  // the oldest, R1, is dropped

    // R10 is already in the list, so it moves up and nothing drops off: the size stays at 20.
    AddRecentItem(list, QStringLiteral("R10"));  // reopened: to the top, not twice
    EXPECT_EQ(list.size(), 20);
    EXPECT_EQ(list.first(), QStringLiteral("R10"));
    EXPECT_EQ(list.count(QStringLiteral("R10")), 1);

    const QStringList before = list;
    // An empty entry must leave both the content and the order untouched.
    AddRecentItem(list, QString());
    EXPECT_EQ(list, before);
}

TEST(RecentLists, MenuItemsShowTheListAndHideTheRest)
{
    QStringList list{QStringLiteral("/d/2T1.MID")};
    // With the third argument false, the new path is first put at the top of the list, then the
    // items are built from it.
    auto items = UpdateRecentList(list, QStringLiteral("/d/3T1.MID"), false, QStringLiteral("LM"));
    // Items are returned for all twenty places, used or not; the checks below index up to 19, so a
    // shorter result must stop the test.
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items[0].Name, QStringLiteral("LM1"));
    EXPECT_TRUE(items[0].Visible);
    EXPECT_EQ(items[0].Caption, QStringLiteral("&1 /d/3T1.MID"));
    EXPECT_EQ(items[0].Path, QStringLiteral("/d/3T1.MID"));
    EXPECT_EQ(items[1].Caption, QStringLiteral("&2 /d/2T1.MID"));
    EXPECT_FALSE(items[2].Visible);
    EXPECT_EQ(items[19].Name, QStringLiteral("LM20"));
    EXPECT_FALSE(items[19].Visible);

    // A refresh only shows the list as it is.
    items = UpdateRecentList(list, QStringLiteral("/d/9T1.MID"), true, QStringLiteral("LM"));
    // Still two entries: with the third argument true, the path 9T1 is not added.
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(items[0].Path, QStringLiteral("/d/3T1.MID"));
}

TEST(RecentLists, HistoryKeysReadAndWrittenInOrder)
{
    TIniStore ini;
    // Key 3 is missing, key 4 is empty and key 21 lies past the limit, so the entry under key 5
    // comes third in the list.
    ini.LoadFromText(QStringLiteral("[History]\r\nLastMeasurement1=/d/1T1.MID\r\nLastMeasurement2=/d/2T1.MID\r\n"
                                    "LastMeasurement5=/d/5T1.MID\r\nLastMeasurement4=\r\nLastMeasurement21=/d/21T1.MID\r\n"
                                    "ImportFiles1=/d/a.DAT\r\n"));
    TIniHistoryStore store(ini);
    // Gaps and empty keys add nothing; keys beyond 20 are not read.
    EXPECT_EQ(ReadRecentList(store, QString::fromLatin1(RecentMeasurementsKey)),
              QStringList({QStringLiteral("/d/1T1.MID"), QStringLiteral("/d/2T1.MID"), QStringLiteral("/d/5T1.MID")}));
    // The key is matched without regard to case.
    EXPECT_EQ(ReadRecentList(store, QString::fromLatin1(RecentImportFilesKey)), QStringList({QStringLiteral("/d/a.DAT")}));

    // A shorter list leaves no stale keys that would come back on reading.
    WriteRecentList(store, QString::fromLatin1(RecentMeasurementsKey),
                    {QStringLiteral("/d/7T1.MID"), QString(), QStringLiteral("/d/1T1.MID")});
    // The empty entry between the two paths is skipped and the numbering closes up, so the third
    // value given lands under key 2.
    EXPECT_EQ(ini.ReadString(QStringLiteral("History"), QStringLiteral("LastMeasurement1")), QStringLiteral("/d/7T1.MID"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("History"), QStringLiteral("LastMeasurement2")), QStringLiteral("/d/1T1.MID"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("History"), QStringLiteral("LastMeasurement5")));
    EXPECT_EQ(ReadRecentList(store, QString::fromLatin1(RecentMeasurementsKey)),
              QStringList({QStringLiteral("/d/7T1.MID"), QStringLiteral("/d/1T1.MID")}));
}

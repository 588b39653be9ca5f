/*
 * Checks which measurements a directory conversion picks, working from a list of file names
 * without touching the disk. Within each recorder the highest sequence that has both a MID and a
 * DAD is taken, and an existing DAB marks it as converted before.
 */
#include <gtest/gtest.h>

#include "app/convert_directory.h"

TEST(ConvertDirectory, TheNewestMeasurementWithADumpIsConvertedOnce)
{
    struct Case {
        const char* Name;
        QStringList Files;
        bool ViewOld;
        QStringList Expected;  // "MID:sequence:reconvert"
        bool Error;
    };
    // In the second case sequence 10 is already converted and the recorder drops out; the
    // unconverted sequence 2 is not taken in its place. Lower-case extensions match as well, and
    // the item keeps the name as it was listed.
    const Case cases[] = {
        {"sequence 10 beats sequence 2 (numbers, not text)",
         {"M12.RID", "2M12.MID", "2M12.DAD", "10M12.MID", "10M12.DAD", "9M12.MID"}, false, {"10M12.MID:10:1"}, false},
        {"converted before: skipped", {"M12.RID", "2M12.MID", "2M12.DAD", "10M12.MID", "10M12.DAD", "10M12.DAB"},
         false, {}, false},
        {"converted before, previously converted wanted: shown, not reconverted",
         {"M12.RID", "10M12.MID", "10M12.DAD", "10M12.DAB"}, true, {"10M12.MID:10:0"}, false},
        {"a MID without its dump does not count", {"M12.RID", "3M12.MID", "3M12.DAD", "4M12.MID"}, false,
         {"3M12.MID:3:1"}, false},
        {"no measurement: the recorder is skipped", {"M12.RID", "M13.RID", "1M13.mid", "1m13.dad"}, false,
         {"1M13.mid:1:1"}, false},
        {"a number that is not whole stops", {"M12.RID", "1#1M12.MID", "1#1M12.DAD"}, false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TConvertDirectoryPlan plan = PlanDirectoryConversion(c.Files, c.ViewOld);
        QStringList got;
        for (const TConvertDirectoryItem& i : plan.Items)
            got << QStringLiteral("%1:%2:%3").arg(i.MidFile).arg(i.Sequence).arg(i.Reconvert ? 1 : 0);
        EXPECT_EQ(got, c.Expected);
        EXPECT_EQ(!plan.Error.isEmpty(), c.Error) << plan.Error.toStdString();
    }
    const TConvertDirectoryPlan plan = PlanDirectoryConversion({"M12.RID", "7M12.MID", "7M12.DAD"}, false);
    ASSERT_EQ(plan.Items.size(), 1u);
    // The DAT and DAB names are derived from the MID name, since neither is in the list.
    EXPECT_EQ(plan.Items[0].RidFile, QStringLiteral("M12.RID"));
    EXPECT_EQ(plan.Items[0].DatFile, QStringLiteral("7M12.DAT"));
    EXPECT_EQ(plan.Items[0].DabFile, QStringLiteral("7M12.DAB"));
}

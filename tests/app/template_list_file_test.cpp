/*
 * Takes the template list through its INI file: adding templates, saving the list, reading it back
 * and shortening it. The list, its index and the fields of a new template are global state, which
 * WriteTemplateListFile and ReadTemplateListFile move to and from the file named in MainFormState.
 * The fixture therefore resets the globals around each test and points that name into a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include "app/main_form_state.h"
#include "app/template_list_file.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "settings_test_support.h"

namespace {
class TemplateListFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        dir = MakeTempDir(QStringLiteral("templets"));
        // Has to come after ResetGlobals, as the file name belongs to the state being reset.
        MainFormState().TemplateListFileName = dir + QStringLiteral("/Templets.INI");
    }
    void TearDown() override { ResetGlobals(); }
    QString dir;
};
}  // namespace

TEST_F(TemplateListFile, TemplatesAreAddedFromAnEmptyListAndReadBack)
{
    // No file exists yet; reading still succeeds and gives an empty list.
    ASSERT_TRUE(ReadTemplateListFile());
    EXPECT_EQ(TemplateListNumber(), 0);
    EXPECT_TRUE(TemplateListEntries().empty());

    for (auto [name, desc, type, multi] : {std::tuple{"Winter", "Ice cover, hourly", "Tavik Tarvo", false},
                                           std::tuple{"Spawning", "Two phases", "Tavik Kesto", true}}) {
        NewTemplateName() = QString::fromLatin1(name);
        NewTemplateDesc() = QString::fromLatin1(desc);
        NewTemplateType() = QString::fromLatin1(type);
        NewTemplateMultiInterval() = multi;
        // With true, the New... values are added as one more entry; with false, the list is
        // written as it stands in memory.
        ASSERT_TRUE(WriteTemplateListFile(true));
    }
    TemplateListIndex() = 1;
    ASSERT_TRUE(WriteTemplateListFile(false));
    ExpectSameLines(GoldenLines(QStringLiteral("Templets_two.INI"), dir),
                    WrittenLines(MainFormState().TemplateListFileName));

    // Clearing the globals makes the file the only source for the checks below. The file name has
    // to be set again before the read.
    ResetGlobals();
    MainFormState().TemplateListFileName = dir + QStringLiteral("/Templets.INI");
    ASSERT_TRUE(ReadTemplateListFile());
    ASSERT_EQ(TemplateListEntries().size(), 2u);
    // The spelling is the program's own text for a template with several intervals; correcting it
    // only here breaks the comparison.
    EXPECT_EQ(TemplateListEntries()[1].IT, QStringLiteral("Multible Intervals"));
    EXPECT_EQ(TemplateListIndex(), 1);
}

TEST_F(TemplateListFile, AShorterListLeavesHigherKeysUnreadAndANewTemplateNeverOverwritesTheFirst)
{
    // The file now holds two templates while the list in memory is still empty, so the new one
    // must become number 3 and not 1.
    WriteText(MainFormState().TemplateListFileName,
              ReadAll(FixturePath(QStringLiteral("settings_files/Templets_two.INI"))));
    // Saving a template before the list was read counts on from the file.
    NewTemplateName() = QStringLiteral("Third");
    ASSERT_TRUE(WriteTemplateListFile(true));
    ASSERT_TRUE(ReadTemplateListFile());
    ASSERT_EQ(TemplateListNumber(), 3);
    EXPECT_EQ(TemplateListEntries()[0].Name, QStringLiteral("Winter"));
    EXPECT_EQ(TemplateListEntries()[2].Name, QStringLiteral("Third"));

    // Spawning and Third move up to numbers 1 and 2, so "2 Name" changes from Spawning to Third.
    // Count is 2, and the read that follows stops there.
    TemplateListEntries().erase(TemplateListEntries().begin());
    ASSERT_TRUE(WriteTemplateListFile(false));
    TIniStore file(MainFormState().TemplateListFileName);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Count"), QStringLiteral("Number")), 2);
    EXPECT_EQ(file.ReadString(QStringLiteral("Templates"), QStringLiteral("2 Name")), QStringLiteral("Third"));
    ASSERT_TRUE(ReadTemplateListFile());
    ASSERT_EQ(TemplateListEntries().size(), 2u);
    EXPECT_EQ(TemplateListEntries()[0].Name, QStringLiteral("Spawning"));
}

// Sequence templates: the file written from the template set (a golden file
// written by hand from the key rules), read back, the defaults of a missing
// or partial file, the fixed files, and names that must never reach the
// file system.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/program_folder.h"
#include "foundation/sequence_settings.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/nms_templates.h"
#include "test_support.h"

namespace {

// Writes and reads sequence templates as INI files in the NMS folder of a temporary program
// folder. The template is a set of globals reached through accessors such as TemplateName():
// TryWriteNmsTemplate turns them into a file, and ReadNmsTemplate fills the same globals from one
// or puts defaults there. The current recorder type decides which interval sections are written,
// so it is set before each write. Tests that read back must first reset or spoil the globals, or
// leftovers would pass for values read.
class NmsTemplates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikTarvoNr);
        CurrentLogger().SetRecVersion(10);
        folder = MakeTempDir(QStringLiteral("templates"));
        SetProgramFolder(folder);
    }
    // QDir lists by name, ignoring case, unless told otherwise, and the expected lists rely on
    // that order. A folder that does not exist gives an empty list.
    QStringList nmsFiles() const { return QDir(folder + QStringLiteral("/NMS")).entryList(QDir::Files); }
    QString folder;
};

// These values and the fixture template_tarvo.INI belong together: a change to one needs the same
// change in the other.
void fillGoldenSet()
{
    TemplateName() = QStringLiteral("Golden1");
    TemplateDescription() = QStringLiteral("Field test");
    TemplateMultiInterval() = 1;
    TemplateInterval() = {0, 5, 0, 1, 3};
    TMeasITs& rows = TemplateMeasurementIntervals();
    for (int k = 1; k <= 7; ++k) {
        rows[k - 1] = TMeasIT{};
        // Types 1 to 6 last k minutes and type 7 one hour, each with 60 * k measurements, so type
        // 3 is 0:03:00 x 180 and type 7 is 1:00:00 x 420. No two rows are alike, which would show
        // up a row stored under the wrong number.
        rows[k - 1].M = static_cast<uint16_t>(k < 7 ? k : 0);
        rows[k - 1].H = k < 7 ? 0 : 1;
        rows[k - 1].N = static_cast<uint16_t>(60 * k);
    }
    rows[2].Settings.Blink = true;
    rows[2].Settings.BurstIndex = 2;
    TemplatePrimary() = {0, 1, 0, 0, 0, 0, 0};
    for (int s = 0; s < 14; ++s)
        TemplateSequence()[s] = s % 2 == 0 ? 1 : 2;
}

TEST_F(NmsTemplates, WrittenAsTheGoldenFileAndReadBack)
{
    fillGoldenSet();
    const TDateTime start = EncodeDateTime(2026, 3, 14, 8, 45, 30, 0);
    ASSERT_TRUE(TryWriteNmsTemplate(0, start));
    const QString file = folder + QStringLiteral("/NMS/Golden1.INI");
    EXPECT_EQ(ReadAll(file), ReadAll(FixturePath(QStringLiteral("sequence_dialogs/template_tarvo.INI"))));

    // Copies, not references, because the reset below clears the globals they are compared with.
    const TMeasITs written = TemplateMeasurementIntervals();
    const TIntSeq sequence = TemplateSequence();
    ResetGlobals("sequence_dialogs");
    // The name picks the file to read, so it has to be set again after the reset.
    TemplateName() = QStringLiteral("Golden1");
    TDateTime read = 0;
    ASSERT_TRUE(ReadNmsTemplate(read));
    // The start went in as 8:45:30 and comes back as 8:45:00, since a template keeps it to the
    // minute.
    EXPECT_EQ(read, EncodeDateTime(2026, 3, 14, 8, 45, 0, 0));
    EXPECT_EQ(TemplateDescription(), QStringLiteral("Field test"));
    EXPECT_EQ(TemplateRecorderType(), TavikTarvoNr);
    EXPECT_EQ(TemplateRecorderTypeName(), QStringLiteral("Tavik Tarvo"));
    EXPECT_EQ(TemplateMultiInterval(), 1);
    EXPECT_EQ(TemplateInterval(), (TTemplateInterval{0, 5, 0, 1, 3}));
    EXPECT_EQ(TemplateMeasurementIntervals(), written);
    EXPECT_EQ(TemplatePrimary()[1], 1);
    EXPECT_EQ(TemplateSequence(), sequence);
}

// Writing over an existing file keeps its other keys and the spelling of
// the keys it has; Dbl3 and DBL3 are one key.
TEST_F(NmsTemplates, WritingKeepsOtherKeysAndOneBlinkKey)
{
    QDir().mkpath(folder + QStringLiteral("/NMS"));
    QFile f(folder + QStringLiteral("/NMS/Keep.INI"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Gen]\r\nNote=by hand\r\n\r\n[MI]\r\ndbl3=0\r\n");
    f.close();
    TemplateName() = QStringLiteral("Keep");
    // Index 2 is interval type 3, the one the planted dbl3=0 belongs to.
    TemplateMeasurementIntervals()[2].Settings.Blink = true;
    ASSERT_TRUE(TryWriteNmsTemplate(0, EncodeDateTime(2026, 1, 2, 3, 4, 0, 0)));
    const QString text = QString::fromLatin1(ReadAll(f.fileName()));
    EXPECT_TRUE(text.contains(QStringLiteral("Note=by hand\r\n")));
    // Searched without regard to case, so a second key written as DBL3 beside dbl3 would make the
    // count 2.
    EXPECT_EQ(text.count(QStringLiteral("bl3="), Qt::CaseInsensitive), 1);
    EXPECT_TRUE(text.contains(QStringLiteral("dbl3=1\r\n")));
}

// A missing file, or one without the MI section, gives the defaults, and
// reading never creates or changes a file.
TEST_F(NmsTemplates, DefaultsOfMissingKeysAndReadingWritesNothing)
{
    TDateTime start = 0;
    TemplateName() = QStringLiteral("Absent");
    // Stale values are planted first, so the checks below fail if reading leaves any of them in
    // place of a default.
    TemplateMeasurementIntervals()[0].N = 7;
    TemplateSequence().fill(3);
    EXPECT_FALSE(ReadNmsTemplate(start));
    EXPECT_TRUE(nmsFiles().isEmpty());
    EXPECT_FALSE(QDir(folder + QStringLiteral("/NMS")).exists());
    EXPECT_EQ(TemplateDescription(), QStringLiteral("Default"));
    for (const TMeasIT& row : TemplateMeasurementIntervals()) {
        EXPECT_EQ(row.H, 0);
        EXPECT_EQ(row.M, 2);
        EXPECT_EQ(row.S, 0);
        EXPECT_EQ(row.N, 60);
        EXPECT_EQ(row.G, 0);
    }
    for (const uint8_t s : TemplateSequence())
        EXPECT_EQ(s, 1);
    int h = 0, m = 0, sec = 0, ms = 0;
    // Only the time of day of the default start is checked, 23:50.
    DecodeTime(start, h, m, sec, ms);
    EXPECT_EQ(h, 23);
    EXPECT_EQ(m, 50);

    // "Use Default" reads a name no file can have.
    QDir().mkpath(folder + QStringLiteral("/NMS"));
    TemplateName() = QStringLiteral("--------");
    EXPECT_FALSE(ReadNmsTemplate(start));
    EXPECT_TRUE(nmsFiles().isEmpty());
}

// The two-interval recorders keep I1 and I2; their defaults are one minute
// and 65520 measurements.
TEST_F(NmsTemplates, TwoIntervalKeys)
{
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    TemplateName() = QStringLiteral("Roder");
    // Two groups of hours, minutes, seconds and count: 0:00:30 x 120, then 1:00:00 x 5.
    TemplateTwoIntervals() = {0, 0, 30, 120, 1, 0, 0, 5};
    ASSERT_TRUE(TryWriteNmsTemplate(0, EncodeDateTime(2026, 1, 2, 3, 4, 0, 0)));
    const QString text = QString::fromLatin1(ReadAll(folder + QStringLiteral("/NMS/Roder.INI")));
    EXPECT_TRUE(text.contains(QStringLiteral("[I1]\r\nh1=0\r\nm1=0\r\ns1=30\r\nn1=120\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[I2]\r\nh2=1\r\nm2=0\r\ns2=0\r\nn2=5")));
    EXPECT_FALSE(text.contains(QStringLiteral("[MI]")));

    TemplateName() = QStringLiteral("Absent");
    TDateTime start = 0;
    // The result is not needed here; the defaults left in the globals are what is compared.
    ReadNmsTemplate(start);
    EXPECT_EQ(TemplateTwoIntervals(), (TTemplateTwoIntervals{0, 1, 0, 65520, 0, 1, 0, 65520}));
}

TEST_F(NmsTemplates, FixedFilesCarryTheirDescription)
{
    CurrentLogger().RecorderName = QStringLiteral("M1234");
    CurrentLogger().SetSequenceNumber(5);
    // A write of kind 0 would refuse this name. Kinds 1 to 3 have file names of their own and must
    // succeed in spite of it.
    TemplateName() = QStringLiteral("../not/used");
    ASSERT_TRUE(TryWriteNmsTemplate(2, EncodeDateTime(2026, 1, 2, 3, 4, 0, 0)));
    EXPECT_EQ(TemplateDescription(), QStringLiteral("Selected measurement sequence nr. 5 for Recoder M1234"));
    // Read from disk, to show that the description reached the file and not just the global.
    TIniStore ini(folder + QStringLiteral("/NMS/MS-MID.INI"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Gen"), QStringLiteral("Desc")), TemplateDescription());
    ASSERT_TRUE(TryWriteNmsTemplate(1, 0));
    EXPECT_EQ(TemplateDescription(), QStringLiteral("Selected Recorder M1234 MS-definition"));
    ASSERT_TRUE(TryWriteNmsTemplate(3, 0));
    EXPECT_EQ(TemplateDescription(), QStringLiteral("On line Recorder M1234 MS-definition"));
    // In name order, not in the order of the writes above.
    EXPECT_EQ(nmsFiles(), (QStringList{"MS-MID.INI", "MS-ONL.INI", "MS-RID.INI"}));
}

// A template name comes from the list file, which anyone can edit: only
// letters and digits name a file, so nothing outside the templates folder
// is read or written.
TEST_F(NmsTemplates, NamesOtherThanLettersAndDigitsAreRefused)
{
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {{"MST17102005M143000SI", true}, {"abc123", true},    {"", false},
                          {"../evil", false},             {"a/b", false},      {"a\\b", false},
                          {"..", false},                  {"MST 1", false},    {"a.INI", false},
                          {"Zürich", false}};
    QDir().mkpath(folder + QStringLiteral("/outside"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(IsValidTemplateName(name), c.valid);
        TemplateName() = name;
        // Accepted names are really written, so two files stay behind for the last check of this
        // test.
        EXPECT_EQ(TryWriteNmsTemplate(0, 0), c.valid);
    }
    TemplateName() = QStringLiteral("../outside/x");
    // With NMS and the planted file both in place, the path would lead to a readable file, so a
    // failed read can only come from the refused name.
    QDir().mkpath(folder + QStringLiteral("/NMS"));
    QFile planted(folder + QStringLiteral("/outside/x.INI"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write("[Gen]\r\nDesc=planted\r\n");
    planted.close();
    TDateTime start = 0;
    EXPECT_FALSE(ReadNmsTemplate(start));
    EXPECT_EQ(TemplateDescription(), QStringLiteral("Default"));
    EXPECT_EQ(nmsFiles(), (QStringList{"abc123.INI", "MST17102005M143000SI.INI"}));
}

}  // namespace

/*
 * Checks the built-in setup that gives each recorder type a section of data kinds, with a meta
 * text template as the value of each kind. The tests move from parsing and section names, over the
 * mapping between kinds and trend type numbers, to the templates themselves. SplitMeta cuts a
 * template into lines for both the caption checks and the check of line shapes. The last test also
 * holds the stored templates against the text that DefaultMetaText builds, so the two sources have
 * to be changed together.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/default_meta.h"
#include "foundation/logger_type.h"
#include "foundation/recorder_files_setup.h"

namespace {

// The one section whose values are numbers and not templates, which is why TemplatesAreWellFormed
// leaves it out.
const QString FileTypes = QString::fromLatin1(FileTypesSection);

// The data kinds the conversion makes data sets of.
const QStringList DataKinds = {"BPD", "VOH", "DAT", "DAB", "UPD", "CBT", "TNR", "ACC", "ACT", "DAX"};

QStringList SplitMeta(const QString& AText)
{
    // A backslash ends each meta line, so the split leaves an empty piece after the last one. Only
    // that piece is dropped: an empty line in the middle stays in the list and fails the field
    // checks of TemplatesAreWellFormed. An empty text gives an empty list.
    QStringList lines = AText.split(QLatin1Char('\\'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Series captions of a template, in order.
QStringList SeriesCaptions(const QString& ATemplate)
{
    QStringList captions;
    for (const QString& line : SplitMeta(ATemplate)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // The caption is the fourth field, so a line needs at least four to be read. Shorter lines
        // are passed over, and a damaged series line shows up as a missing caption in the
        // comparison.
        if (f.size() > 3 && f[1] == QLatin1String("Series"))
            captions << f[3];
    }
    return captions;
}

QString Template(const char* ASection, const char* AKey)
{
    return RecorderFilesSetup().ReadString(QString::fromLatin1(ASection), QString::fromLatin1(AKey));
}

}  // namespace

TEST(RecorderFilesSetup, BuiltInTextParses)
{
    EXPECT_FALSE(RecorderFilesSetupText().isEmpty());
    EXPECT_TRUE(LoadRecorderFilesSetup());
    EXPECT_TRUE(RecorderFilesSetup().SectionExists(FileTypes));
}

TEST(RecorderFilesSetup, EverySupportedTypeHasItsSection)
{
    // The type number is also the index into LoggerTypeTable, SubTypeSupported and
    // SubTypeSectionNames, so the order of those tables has to follow the enumeration.
    for (TLoggerType type : SupportedRecorderTypes()) {
        const QString section = RecorderFilesSection(type, false);
        SCOPED_TRACE(section.toStdString());
        EXPECT_EQ(section, QString::fromLatin1(LoggerTypeTable[type].Name));
        // An ASSERT, because the checks below read from this section and would only repeat the
        // same failure.
        ASSERT_TRUE(RecorderFilesSetup().SectionExists(section));
        // The conversion keeps its rows in DAT and DAB data sets.
        const QStringList keys = RecorderFilesSetup().ReadSection(section);
        EXPECT_TRUE(keys.contains(QLatin1String("DAT")));
        EXPECT_TRUE(keys.contains(QLatin1String("DAB")));
        if (SubTypeSupported[type]) {
            // The variants write their rows to the text files: no data kinds.
            const QString sub = RecorderFilesSection(type, true);
            EXPECT_EQ(sub, QString::fromLatin1(SubTypeSectionNames[type]));
            ASSERT_TRUE(RecorderFilesSetup().SectionExists(sub));
            for (const QString& key : RecorderFilesSetup().ReadSection(sub))
                EXPECT_FALSE(DataKinds.contains(key)) << key.toStdString();
        }
    }
    // The loop takes its expected names from the tables; this one is written out, so a wrong table
    // entry for it is noticed too.
    EXPECT_EQ(RecorderFilesSection(TavikQuelpHRTNr, true), QStringLiteral("Tavik Quelp-HRT"));
}

// Every key of "[File Types]" reads as the kind's trend type number, and the
// two mappings agree with it both ways.
TEST(RecorderFilesSetup, FileTypesAgreeWithTrendTypeNumbers)
{
    const TIniStore& store = RecorderFilesSetup();
    const QStringList keys = store.ReadSection(FileTypes);
    // Adding or removing a kind means changing this count as well.
    EXPECT_EQ(keys.size(), 29);
    for (const QString& key : keys) {
        const int nr = store.ReadInteger(FileTypes, key, -1);
        EXPECT_EQ(FileExtToTrendTypeNr(QLatin1Char('.') + key), nr) << key.toStdString();
        // The way back from number to key works only while no two keys share a number. If two did,
        // the mapping could return just one of them and the other would fail here.
        EXPECT_EQ(TrendTypeNrToFileExt(nr), key);
    }
    EXPECT_EQ(store.ReadInteger(FileTypes, QStringLiteral("DAT")), 1);
    // A lower-case key finds its value too.
    EXPECT_EQ(store.ReadInteger(FileTypes, QStringLiteral("act")), 61);
    EXPECT_EQ(store.ReadInteger(FileTypes, QStringLiteral("ONB")), 51);
}

TEST(RecorderFilesSetup, TrendTypeMappingEdges)
{
    // An unknown extension falls back to 1, the number of DAT. The dot is part of the extension:
    // "DAB" without it counts as unknown and gives 1, while ".DAB" gives 4.
    EXPECT_EQ(FileExtToTrendTypeNr(QStringLiteral(".XYZ")), 1);
    EXPECT_EQ(FileExtToTrendTypeNr(QStringLiteral("DAB")), 1);  // no dot
    EXPECT_EQ(FileExtToTrendTypeNr(QStringLiteral(".DAB")), 4);
    EXPECT_EQ(FileExtToTrendTypeNr(QStringLiteral(".CBT")), 57);
    EXPECT_EQ(TrendTypeNrToFileExt(57), QStringLiteral("CBT"));
    // 57 and 60 both lead to CBT, but CBT leads back only to 57, so 60 does not survive a round
    // trip. Numbers without a kind, such as 18 and 0, give DAT.
    EXPECT_EQ(TrendTypeNrToFileExt(60), QStringLiteral("CBT"));
    EXPECT_EQ(TrendTypeNrToFileExt(18), QStringLiteral("DAT"));
    EXPECT_EQ(TrendTypeNrToFileExt(0), QStringLiteral("DAT"));
}

// A few types: the files they list, and the series of the templates, as the
// decoders add their values.
TEST(RecorderFilesSetup, ListedFilesAndTemplatesOfSomeTypes)
{
    struct Case {
        const char* Section;
        QStringList Keys;
    };
    // The lists are compared in order, so moving a key within its section breaks this test as much
    // as removing it.
    const Case cases[] = {
        {"Tavik Zibbo", {"DAT", "DAB", "BPD", "ONB", "ONL"}},
        {"Tavik Kesto-T", {"ONB", "ONL"}},
        {"Tavik Tarvo-HRT", {"DAT", "DAB"}},
        {"Tavik QuelpRF", {"DAT", "DAB"}},
        {"Tavik Kesto-ACT", {"DAT", "DAB", "TNR", "ACC", "ACT"}},
        {"Tavik Kesto-ACT G2", {"DAT", "DAB", "TNR", "ACC", "ACT"}},
        {"Tavik Kesto-HRT ACT G2", {"DAT", "DAB", "TNR", "ACC", "ACT"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderFilesSetup().ReadSection(QString::fromLatin1(c.Section)), c.Keys) << c.Section;

    // Activity recorder (first generation).
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto-ACT", "DAB")),
              (QStringList{"Tbin", "X-tilt-bin", "Y-tilt-bin", "Z-tilt-bin"}));
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto-ACT", "DAT")),
              (QStringList{"Temp(%Tu)", "VAR(Minute)", "ACT", "EA(mg)"}));
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto-ACT", "TNR")),
              (QStringList{"gn", "gr", "Xn", "Yn", "Zn", "Xr", "Yr", "Zr"}));
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto-ACT", "ACC")), (QStringList{"G", "Xacc", "Yacc", "Zacc"}));
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto-ACT", "ACT")),
              (QStringList{"Temp(%Tu)", "VAR(Minute)", "ACT", "Xn", "Yn", "Zn", "EA(mg)", "EAL"}));
    // Heart-rate and activity recorder (first generation).
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto-HRT ACT", "DAB")),
              (QStringList{"Tbin", "Heart rate", "X-tilt-bin", "Y-tilt-bin", "Z-tilt-bin"}));
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto-HRT ACT", "DAT")),
              (QStringList{"Temp(%Tu)", "Heart rate(bpm)", "QI", "VAR(Minute)", "ACT", "EA(mg)"}));
    // Second generation, with and without heart rate.
    const QStringList g2Dab = {"Tbin", "VAR(Minute)", "MinEA", "MaxEA", "AvgEA", "Skew", "Kurt",
                               "X-tilt-bin", "Y-tilt-bin", "Z-tilt-bin"};
    // The heart-rate variants of the second generation append their series to these lists. In the
    // first generation the heart rate comes second instead, right after the temperature, so the
    // position depends on the generation.
    const QStringList g2Dat = {"Temp(%Tu)", "VAR(Minute)", "ACT", "MinEA(mg)", "MaxEA(mg)", "AvgEA(mg)", "Skew", "Kurt"};
    EXPECT_EQ(SeriesCaptions(Template("Tavik Tarvo-ACT", "DAB")), g2Dab);
    EXPECT_EQ(SeriesCaptions(Template("Tavik Quelp-ACT", "DAT")), g2Dat);
    EXPECT_EQ(SeriesCaptions(Template("Tavik Tarvo-HRT ACT", "DAB")), (g2Dab + QStringList{"Heart rate"}));
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto-HRT ACT G2", "DAT")),
              (g2Dat + QStringList{"Heart rate(bpm)", "QI"}));
    // Online windows of the tags: raw and unit temperature.
    EXPECT_EQ(SeriesCaptions(Template("Tavik Tarvo-T", "ONB")), QStringList(QStringLiteral("Tbin")));
    EXPECT_EQ(SeriesCaptions(Template("Tavik Tarvo", "ONL")), QStringList(QStringLiteral("Temp(%Tu)")));
    EXPECT_EQ(SeriesCaptions(Template("Tavik Kesto", "BPD")), (QStringList{"Pcorbin", "Pcorbin-Pbin"}));
}

// Every template is a list of well-formed, well-numbered meta lines, and
// where a type has a built-in layout the store holds the same text.
TEST(RecorderFilesSetup, TemplatesAreWellFormed)
{
    const TIniStore& store = RecorderFilesSetup();
    for (const QString& section : store.ReadSections()) {
        if (section == FileTypes)
            continue;
        for (const auto& [key, value] : store.ReadSectionValues(section)) {
            SCOPED_TRACE((section + QLatin1Char('/') + key).toStdString());
            EXPECT_FALSE(value.contains(QLatin1String("<New>")));
            // Both counters run through the whole template: axes and series are each numbered from
            // 0 in the order of their lines, and the series count does not start again at a new
            // axis.
            int axes = 0;
            int series = 0;
            const QStringList lines = SplitMeta(value);
            ASSERT_FALSE(lines.isEmpty());
            for (const QString& line : lines) {
                const QStringList f = line.split(QLatin1Char('\t'));
                // The size checks are ASSERTs because the lines after them index into the fields;
                // a short line has to stop the test before that.
                ASSERT_GE(f.size(), 3);
                EXPECT_EQ(f[0], QLatin1String("##"));
                if (f[1] == QLatin1String("Axis")) {
                    ASSERT_EQ(f.size(), 6);
                    // The number of axes seen so far is the number this line must carry; the
                    // increment then makes it the count including this one.
                    EXPECT_EQ(f[2].toInt(), axes++);
                } else if (f[1] == QLatin1String("Series")) {
                    ASSERT_EQ(f.size(), 8);
                    EXPECT_EQ(f[2].toInt(), series++);
                    // A series belongs to the axis declared last before it. With the lines axis 0,
                    // series 0, axis 1, series 1, the second series must name axis 1. A series
                    // ahead of the first axis would be held against -1 and fail.
                    EXPECT_EQ(f[5].toInt(), axes - 1);
                    bool number = false;
                    f[7].toInt(&number);
                    // The last field is either a plain integer or a placeholder that begins with a
                    // percent sign.
                    EXPECT_TRUE(number || f[7].startsWith(QLatin1Char('%'))) << f[7].toStdString();
                } else {
                    EXPECT_EQ(f[1], QLatin1String("Histogram Setting"));
                }
            }
            EXPECT_GT(series, 0);
        }
    }
    for (TLoggerType type : SupportedRecorderTypes()) {
        const uint16_t mask = GetChannelMask(type, false);
        // A zero mask marks a type without a built-in layout, so there is no text to compare.
        if (mask == 0)
            continue;
        const QString section = RecorderFilesSection(type, false);
        for (const char* kind : {"DAT", "DAB"})
            EXPECT_EQ(store.ReadString(section, QString::fromLatin1(kind)),
                      DefaultMetaText(type, mask, QString::fromLatin1(kind)))
                << section.toStdString() << " " << kind;
    }
}

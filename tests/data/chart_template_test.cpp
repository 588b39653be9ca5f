/*
 * Checks how chart templates are named, listed, described, stored as JSON and refused when
 * damaged, using real files. The naming test works in the template folder of the test program,
 * while the others use temporary folders. One sample design is written, read back and compared,
 * and its JSON text is then altered one place at a time to provoke each refusal.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "data/chart_template.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

// The two axes and the two series differ in nearly every field, and order, style and paging are
// not the defaults, so a field lost on the way to the file shows up in the comparison. The damage
// cases below search the JSON for values set here, such as 25.5, 100 and the width 2; change them
// together.
TChartDesign SampleDesign()
{
    TChartDesign d;
    // Characters that mean something in markup must come back from the file unchanged.
    d.TitleLines = {QStringLiteral("Tag 5T1234"), QStringLiteral("Sub & <title>")};
    d.Axes.push_back({QStringLiteral("Temperature(\u00B0C)"), clRed, false, true, true, false, 0, 25.5});
    d.Axes.push_back({QStringLiteral("Depth(m)"), 0x123456, true, false, true, true, -1, 1});
    d.Series.push_back({QStringLiteral("Temp"), clRed, 2, 0, true});
    d.Series.push_back({QStringLiteral("Depth"), clBlue, 1, 1, false, lsDashDot});
    d.Order = {1, 0};
    d.MaxPointsPerPage = 100;
    return d;
}

// Creates an empty file, or empties an existing one; the destructor closes it. A failed ASSERT
// leaves only this function, so the calling test runs on.
void Touch(const QString& APath)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(ChartTemplates, NamesFollowTypeAndChannelsAndReuseFreedNumbers)
{
    const QString folder = ChartTemplateFolder();
    EXPECT_EQ(folder, TestProgramFolder() + QStringLiteral("/Templates/GMT"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QString base = ChartTemplateBaseName(TavikGPSNr, 5);  // type 6
    EXPECT_EQ(base, QStringLiteral("7_5-"));

    // The number is the lowest one free in the folder, starting from 1.
    EXPECT_EQ(NextChartTemplateName(folder, base), QStringLiteral("7_5-1.sct"));
    Touch(folder + QStringLiteral("/7_5-1.sct"));
    EXPECT_EQ(NextChartTemplateName(folder, base), QStringLiteral("7_5-2.sct"));
    Touch(folder + QStringLiteral("/7_5-2.sct"));
    // Neither of these belongs to the base "7_5-": the first has another channel number, and the
    // second shares "7_5" but not the dash after it. The .desc file matches the base but is no
    // template.
    Touch(folder + QStringLiteral("/7_4-1.sct"));
    Touch(folder + QStringLiteral("/7_50-1.sct"));
    Touch(folder + QStringLiteral("/7_5-1.desc"));
    QStringList listed = ChartTemplateList(folder, base);
    // The order of a folder listing is not relied on, so it is sorted before comparing.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("7_5-1.sct"), QStringLiteral("7_5-2.sct")}));

    // An empty text means that the deletion succeeded. The description goes with its template, and
    // number 1 is given out again although 2 is still taken.
    EXPECT_TRUE(DeleteChartTemplate(folder, QStringLiteral("7_5-1.sct")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/7_5-1.desc")));
    EXPECT_EQ(NextChartTemplateName(folder, base), QStringLiteral("7_5-1.sct"));
    // This folder is not a temporary one: files left here would shift the numbers expected in the
    // next run.
    for (const char* name : {"7_5-2.sct", "7_4-1.sct", "7_50-1.sct"})
        QFile::remove(folder + QLatin1Char('/') + QString::fromLatin1(name));
}

TEST(ChartTemplates, DescriptionHoldsTextAndPrefix)
{
    const QString dir = MakeTempDir(QStringLiteral("desc"));
    const QString path = dir + QLatin1Char('/') + ChartTemplateDescName(QStringLiteral("7_5-1.sct"));
    EXPECT_TRUE(path.endsWith(QStringLiteral("/7_5-1.desc")));
    // The prefix is filled beforehand to show that reading a missing description leaves it as it
    // was.
    QString desc = QStringLiteral("old"), prefix = QStringLiteral("kept");
    EXPECT_FALSE(ReadChartTemplateDescription(path, desc, prefix));
    EXPECT_EQ(prefix, QStringLiteral("kept"));
    WriteChartTemplateDescription(path, QStringLiteral("Deep dive"), QStringLiteral("Local time:"));
    // The file is two lines ended by CR LF, the description first and the prefix second.
    EXPECT_EQ(ReadAll(path), QByteArray("Deep dive\r\nLocal time:\r\n"));
    EXPECT_TRUE(ReadChartTemplateDescription(path, desc, prefix));
    EXPECT_EQ(desc, QStringLiteral("Deep dive"));
    EXPECT_EQ(prefix, QStringLiteral("Local time:"));
}

TEST(ChartTemplates, DesignReadsBackAndDamagedOrForeignFilesAreRefused)
{
    const QString dir = MakeTempDir(QStringLiteral("design"));
    const QString path = dir + QStringLiteral("/7_5-1.sct");
    WriteChartDesign(path, SampleDesign());
    TChartDesign read;
    QString error;
    ASSERT_TRUE(ReadChartDesign(path, read, error)) << error.toStdString();
    EXPECT_EQ(read, SampleDesign());

    const QByteArray good = ChartDesignToJson(SampleDesign());
    // Works on a copy, so the good text stays whole for the next case. The check that AFrom occurs
    // matters: if the writer's layout changed, nothing would be replaced and the case would hold
    // an undamaged file.
    auto replaced = [&](const char* AFrom, const char* ATo) {
        QByteArray b = good;
        EXPECT_TRUE(b.contains(AFrom)) << AFrom;
        return b.replace(AFrom, ATo);
    };
    struct Case {
        const char* Name;
        QByteArray Bytes;
        const char* Why;
    };
    // Messages count axes and series from 1, while "axis" in the JSON counts from 0: 1 is the
    // second axis and 5 does not exist. The binary case gives its length because a zero byte would
    // otherwise end the text early. The order cases match the writer's indentation exactly.
    const Case cases[] = {
        {"binary chart stream", QByteArray("TPF0\x0bTChart\x00\x01", 13), "not a chart template"},
        {"truncated", good.left(good.size() / 2), "not a chart template"},
        {"foreign JSON", QByteArray("{\"axes\": [], \"series\": []}"), "not a chart template"},
        {"other version", replaced("\"version\": 1", "\"version\": 7"), "another program version"},
        {"colour", replaced("#FF0000", "red"), "is not a colour"},
        {"axis out of range", replaced("\"axis\": 1", "\"axis\": 5"), "series 2: \"axis\""},
        {"width not whole", replaced("\"width\": 2", "\"width\": 2.5"), "series 1: \"width\""},
        {"flag as text", replaced("\"inverted\": true", "\"inverted\": \"yes\""), "axis 2: \"inverted\""},
        {"range", replaced("\"max\": 25.5", "\"max\": -3"), "minimum is not below"},
        {"series not an object", replaced("\"series\": [", "\"series\": [ 3,"), "series 1 is not"},
        {"line style", replaced("\"dashDot\"", "\"wavy\""), "series 2: \"style\""},
        {"order repeats", replaced("\"order\": [\n        1,\n        0\n    ]", "\"order\": [1, 1]"), "\"order\""},
        {"order too short", replaced("\"order\": [\n        1,\n        0\n    ]", "\"order\": [1]"), "\"order\""},
        {"negative paging", replaced("\"maxPointsPerPage\": 100", "\"maxPointsPerPage\": -4"), "\"maxPointsPerPage\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        // Closing flushes the buffered bytes, so the reader below sees the whole case.
        f.close();
        TChartDesign untouched = SampleDesign();
        // This title occurs in none of the files, so a read that fills the design before finding
        // the fault is noticed.
        untouched.TitleLines = {QStringLiteral("unchanged")};
        const TChartDesign before = untouched;
        EXPECT_FALSE(ReadChartDesign(path, untouched, error));
        EXPECT_TRUE(error.contains(QStringLiteral("7_5-1.sct"))) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.Why))) << error.toStdString();
        EXPECT_EQ(untouched, before);
    }
    // A template written before line styles, order and paging were kept
    // reads with solid lines, the data-set order and one page.
    QJsonObject root = QJsonDocument::fromJson(good).object();
    root.remove(QStringLiteral("order"));
    root.remove(QStringLiteral("maxPointsPerPage"));
    QJsonArray series = root.value(QStringLiteral("series")).toArray();
    // at() and toObject() return copies, so each changed object must be put back into the array,
    // and the array into the root afterwards.
    for (qsizetype k = 0; k < series.size(); ++k) {
        QJsonObject o = series.at(k).toObject();
        o.remove(QStringLiteral("style"));
        series.replace(k, o);
    }
    root[QStringLiteral("series")] = series;
    const QByteArray older = QJsonDocument(root).toJson();
    TChartDesign old;
    ASSERT_TRUE(ChartDesignFromJson(older, old, error)) << error.toStdString() << older.toStdString();
    // This series was written with lsDashDot, so a solid line can only come from the default.
    EXPECT_EQ(old.Series.at(1).Style, lsSolid);
    EXPECT_TRUE(old.Order.empty());
    EXPECT_EQ(old.MaxPointsPerPage, 0);
    EXPECT_EQ(old.Series.at(1).Title, QStringLiteral("Depth"));

    // The name differs from that of the damaged file, so a message left over from the cases above
    // cannot pass.
    EXPECT_FALSE(ReadChartDesign(dir + QStringLiteral("/none.sct"), read, error));
    EXPECT_TRUE(error.contains(QStringLiteral("none.sct")));
}

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "data/chart_export.h"
#include "data/data_set.h"
#include "data/excel_workbook.h"
#include "foundation/date_time.h"
#include "foundation/globals_registry.h"
#include "foundation/program_end.h"
#include "test_support.h"

namespace {

double At(int AHour, int AMinute)
{
    return EncodeDateTime(2023, 2, 1, AHour, AMinute, 0, 0);
}

QString CopyFixture(const QString& ADir, const QString& AName, const QString& AAs = QString())
{
    const QString target = ADir + QLatin1Char('/') + (AAs.isEmpty() ? AName : AAs);
    EXPECT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/export/") + AName), target));
    return target;
}

// Compares line by line and names the first difference.
void ExpectSameLines(const QByteArray& AActual, const QByteArray& AExpected)
{
    const QList<QByteArray> a = AActual.split('\n');
    const QList<QByteArray> e = AExpected.split('\n');
    for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
        ASSERT_EQ(a.at(i).toStdString(), e.at(i).toStdString()) << "line " << i + 1;
    EXPECT_EQ(a.size(), e.size());
}

}  // namespace

TEST(ChartExport, WindowDataNamesDropPrefixesOrGoToTheNumbersFolder)
{
    const QString dir = MakeTempDir(QStringLiteral("names"));
    QFile(dir + QStringLiteral("/2$5xyz.DAT")).open(QIODevice::WriteOnly);
    QFile(dir + QStringLiteral("/1$5xyz.DAT")).open(QIODevice::WriteOnly);
    struct Case {
        const char* File;
        const char* Expected;  // relative to dir
        const char* Folder;    // created, or nullptr
    };
    const Case cases[] = {
        {"12$5abc.DAT", "1$5abc.DAT", nullptr},
        {"12$5xyz.DAT", "3$5xyz.DAT", nullptr},  // 1$ and 2$ exist
        {"3-5abc.DAT", "1$5abc.DAT", nullptr},
        {"5abc.DAT", "5/1$5abc.DAT", "5"},
        {"007abc.DAT", "7/1$007abc.DAT", "7"},
        {"abc.DAT", "1$abc.DAT", nullptr},
        {"1234.DAT", "1$1234.DAT", nullptr},
        {"$abc.DAT", "1$$abc.DAT", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const QString proposal = ProposeWindowDataPath(dir + QLatin1Char('/') + QString::fromLatin1(c.File));
        EXPECT_EQ(proposal, dir + QLatin1Char('/') + QString::fromLatin1(c.Expected));
        if (c.Folder)
            EXPECT_TRUE(QFileInfo(dir + QLatin1Char('/') + QString::fromLatin1(c.Folder)).isDir());
    }
}

TEST(ChartExport, WindowCopyKeepsTheHeaderAndTheRowsInsideTheTimeWindow)
{
    const QString dir = MakeTempDir(QStringLiteral("window"));
    const QString source = CopyFixture(dir, QStringLiteral("7abc.DAT"));
    std::unique_ptr<TData> data = TData::CreateFromFile(source);
    ASSERT_EQ(data->DataCount2(), 5);
    const QString target = dir + QStringLiteral("/1$7abc.DAT");
    // The blank line before row 3 must not shift the rows copied.
    SaveWindowData(source, *data, At(10, 10), At(10, 30), target, EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
    ExpectSameLines(ReadAll(target), ReadAll(FixturePath(QStringLiteral("data/export/7abc_window.DAT"))));

    // The whole range (zoom undone) holds every row; the copy reads back
    // whole, its count telling what it holds.
    SaveWindowData(source, *data, At(9, 0), At(11, 0), target, 0);
    EXPECT_TRUE(ReadAll(target).contains("\r\n#D\tData:\t5\t01.02.2023 10:00:00\t01.02.2023 10:40:00\r\n1\t"));
    std::unique_ptr<TData> copy = TData::CreateFromFile(target);
    EXPECT_EQ(copy->DataCount2(), 5);
    EXPECT_EQ(copy->ReadDate(4), At(10, 40));
    EXPECT_EQ(copy->ReadWarning(), QString());
    // A window between two rows holds none, and its count says so.
    SaveWindowData(source, *data, At(10, 11), At(10, 19), target, 0);
    EXPECT_FALSE(ReadAll(target).contains("01.02.2023\t10:"));
    EXPECT_TRUE(ReadAll(target).endsWith("\r\n#D\tData:\t0\r\n"));
    copy = TData::CreateFromFile(target);
    EXPECT_EQ(copy->DataCount2(), 0);
    EXPECT_EQ(copy->ReadWarning(), QString());
}

// A window copy of every form the program writes reads back with all the
// rows the window shows and nothing said: a last row with only its own
// value, a placeholder row of one empty cell, and a whole header without a
// row, which its copy keeps.
TEST(ChartExport, WindowCopiesOfTheProgramsOwnFilesReadBackWhole)
{
    const QString dir = MakeTempDir(QStringLiteral("own"));
    for (const char* name : {"ram_tail.DAT", "empty_cell.TSD", "no_ecg.HAT", "no_rows.BAD", "stopped.ONL"}) {
        SCOPED_TRACE(name);
        const QString source = dir + QLatin1Char('/') + QLatin1StringView(name);
        ASSERT_TRUE(QFile::copy(FixturePath(QStringLiteral("data/as_written/") + QLatin1StringView(name)), source));
        std::unique_ptr<TData> data = TData::CreateFromFile(source);
        const QString target = dir + QStringLiteral("/1$") + QLatin1StringView(name);
        SaveWindowData(source, *data, 0, 1e6, target, EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        std::unique_ptr<TData> copy = TData::CreateFromFile(target);
        EXPECT_EQ(copy->DataCount2(), data->DataCount2());
        EXPECT_EQ(copy->SeriesCount(), data->SeriesCount());
        EXPECT_EQ(copy->ReadWarning(), QString());
        if (data->DataCount2() > 0) {
            const int last = data->DataCount2() - 1;
            EXPECT_EQ(copy->MeasurementNumber(last), data->MeasurementNumber(last));
            EXPECT_EQ(copy->IsNull(0, last), data->IsNull(0, last));
        } else {
            // Only the "#0" line of the numbered keys takes the time of the copy.
            const QList<QByteArray> a = ReadAll(source).split('\n');
            const QList<QByteArray> b = ReadAll(target).split('\n');
            ASSERT_EQ(a.size(), b.size());
            for (qsizetype i = 1; i < a.size(); ++i)
                EXPECT_EQ(a.at(i).toStdString(), b.at(i).toStdString()) << "line " << i + 1;
        }
    }
}

TEST(ChartExport, CsvRowsTakeSemicolonsAndEmptyFieldsForNulls)
{
    struct Case {
        const char* File;
        double Min, Max;
        QStringList Captions;
        const char* Golden;
    };
    const Case cases[] = {
        // Tab-separated, date and time apart; nulls mid-row and at the end.
        {"7abc.DAT", At(10, 10), At(10, 30), {QStringLiteral("Temp(C)"), QStringLiteral("Depth(m)")}, "7abc_window.CSV"},
        // Blank-separated: every blank is a separator.
        {"9blank.DAT", At(10, 0), At(10, 10), {QStringLiteral("Temp(C)")}, "9blank_window.CSV"},
    };
    const QString dir = MakeTempDir(QStringLiteral("csv"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        const QString source = CopyFixture(dir, QString::fromLatin1(c.File));
        std::unique_ptr<TData> data = TData::CreateFromFile(source);
        const QString target = ProposeCsvPath(source);
        ExportWindowCsv(source, *data, c.Min, c.Max, c.Captions, target);
        ExpectSameLines(ReadAll(target), ReadAll(FixturePath(QStringLiteral("data/export/") + QString::fromLatin1(c.Golden))));
    }
    EXPECT_EQ(ProposeCsvPath(QStringLiteral("/d/5abc.DAT")), QStringLiteral("/d/5abcDAT.CSV"));
}

TEST(ChartExport, AMissingSourceIsAnErrorNamingTheFile)
{
    const QString dir = MakeTempDir(QStringLiteral("missing"));
    TData data;
    try {
        SaveWindowData(dir + QStringLiteral("/gone.DAT"), data, 0, 1, dir + QStringLiteral("/1$gone.DAT"), 0);
        FAIL() << "no error";
    } catch (const EFileError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("gone.DAT")));
    }
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/1$gone.DAT")));
}

// A signal that ends the program, come while the program's own thread is
// busy writing the chart's rows, cuts the writing short: the earlier file
// stays byte for byte (or none is made), nothing is left beside it, and
// the reason names the file and what became of the earlier one.
TEST(ChartExport, TheProgramsEndCutsTheLongWritersShortAndKeepsTheEarlierFile)
{
    struct TWriter {
        const char* Name;
        // The reason the write gave ("" when it wrote the file).
        std::function<QString(const QString& ASource, const TData& AData, const QString& ATarget)> Write;
    };
    const TWriter writers[] = {
        {"window data",
         [](const QString& ASource, const TData& AData, const QString& ATarget) {
             try {
                 SaveWindowData(ASource, AData, 0, 1e9, ATarget, 0);
             } catch (const EProgramEndCut& e) {
                 return e.Message();
             }
             return QString();
         }},
        {"CSV",
         [](const QString& ASource, const TData& AData, const QString& ATarget) {
             try {
                 ExportWindowCsv(ASource, AData, 0, 1e9, {QStringLiteral("T")}, ATarget);
             } catch (const EProgramEndCut& e) {
                 return e.Message();
             }
             return QString();
         }},
        {"workbook",
         [](const QString&, const TData& AData, const QString& ATarget) {
             QString error;
             return ExportChartWorkbook(ATarget, AData, {QStringLiteral("T"), QStringLiteral("D")}, error)
                        ? QString()
                        : error;
         }},
    };
    for (const TWriter& w : writers) {
        for (const bool earlier : {true, false}) {
            SCOPED_TRACE(std::string(w.Name) + (earlier ? ", over an earlier file" : ", no earlier file"));
            ResetGlobals();
            const QString dir = MakeTempDir(QStringLiteral("cut"));
            const QString source = CopyFixture(dir, QStringLiteral("7abc.DAT"));
            std::unique_ptr<TData> data = TData::CreateFromFile(source);
            const QString target = dir + QStringLiteral("/Target.OUT");
            if (earlier)
                WriteTestBytes(target, QByteArrayLiteral("earlier\r\n"));
            // Not cut, the writer writes the file.
            ASSERT_EQ(w.Write(source, *data, target), QString());
            ASSERT_GT(QFileInfo(target).size(), 9);
            if (earlier)
                WriteTestBytes(target, QByteArrayLiteral("earlier\r\n"));
            else
                ASSERT_TRUE(QFile::remove(target));
            const QStringList before = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

            NoteEndSignalArrived();
            EXPECT_EQ(w.Write(source, *data, target), ProgramEndCutText(target, earlier));
            EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
            if (earlier)
                EXPECT_EQ(ReadAll(target), QByteArrayLiteral("earlier\r\n"));
        }
    }
    ResetGlobals();
}

// The steps of the calibration optimisation and runs over small lists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <map>

#include "aftertest/conductivity_optimization.h"
#include "aftertest/new_rbd_files.h"
#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/text_codec.h"
#include "aftertest_test_files.h"
#include "test_support.h"

TEST(OptimizationStepsTest, AveragingSortingAndInterpolation)
{
    // Mean 1036.67, sigma 44.97: 1100 lies outside the band.
    TSalinityConversions c(2);
    c[0].Conductivity = {0.7L, 0.1L, 0.1L};
    c[0].Bin = {1000, 1010, 1100};
    c[1].Conductivity = {0.4L, 0.4L};
    c[1].Bin = {7, 7};
    TSca a = AverageConversionBins(c);
    EXPECT_EQ(a.Conductivity, (TExtendeds{0.7L, 0.4L}));
    EXPECT_EQ(a.Bin, (TExtendeds{1005, 7}));
    SortByReference(a);
    EXPECT_EQ(a.Conductivity, (TExtendeds{0.4L, 0.7L}));
    EXPECT_EQ(a.Bin, (TExtendeds{7, 1005}));

    // 120 apart with step 50: two points at a third and two thirds; 49: none.
    TSca p;
    p.Add(1, 1000);
    p.Add(4, 1120);
    p.Add(5, 1071);
    const TSci i = InterpolateCalibrationPoints(p, 50, 1000, QStringLiteral("x"));
    ASSERT_EQ(i.Count(), 5);
    EXPECT_EQ(i.Bin, (TExtendeds{1000, 1040, 1080, 1120, 1071}));
    EXPECT_NEAR(static_cast<double>(i.Conductivity[1]), 2, 1e-12);
    EXPECT_NEAR(static_cast<double>(i.Conductivity[2]), 3, 1e-12);
    EXPECT_EQ(i.Conductivity[4], 5.0L);

    // A mistyped raw value cannot ask for millions of points.
    TSca typo;
    typo.Add(1, 100);
    typo.Add(2, 100000000);
    EXPECT_THROW(InterpolateCalibrationPoints(typo, 50, 70000, QStringLiteral("x.SCD")), EConvertError);
}

// A temperature list whose only stationary entry (type 27, code 58) is the
// last: its fit run reads the .LAP, updates that row and appends a new one,
// and writes the .LP1; the load run keeps no table. Raw samples are added.
TEST(OptimizationRunTest, StationaryTemperatureList)
{
    const QString dir = MakeTempDir();
    const QString list = WriteTestFile(dir, QStringLiteral("T.HTD"), "001A1  03000001\r\n002B2  58000002\r\n");
    for (const char* item : {"03000001", "58000002"}) {
        QByteArray cd = "3 2\r\n";
        for (int p = 1; p <= 3; ++p)
            for (int s = 1; s <= 2; ++s)
                cd += QByteArray::number(p) + " " + QByteArray::number(s) + " " + QByteArray::number(p * 10.0 - 5) + " "
                    + QByteArray::number(100 * p + 1) + "\r\n";
        WriteTestFile(dir, QString::fromLatin1(item) + QStringLiteral(".HCD"), cd);
        WriteTestFile(dir, QString::fromLatin1(item) + QStringLiteral(".HCC"), QByteArray(120, '\0'));
    }
    // The type 27 recorder (letters "D") has a row of 15 cells (degree 5 + 10).
    WriteTestFile(dir, QStringLiteral("T.LAP"), "D0002\t" + QByteArray("a\t").repeated(13) + "last\r\n");

    std::vector<QString> graphs;
    QString shown;
    TOptimizationViewer viewer;
    viewer.OpenGraph = [&](std::unique_ptr<TData> d) { graphs.push_back(d->Caption() + QLatin1Char(' ') + d->FullPath()); };
    viewer.ShowText = [&](const QString& f) { shown = f; };

    OptimizeConductivityCalibration(list, false, true, 50, false, viewer);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/T.LP1")));
    EXPECT_EQ(shown, dir + QStringLiteral("/T._KO2"));
    OptimizeConductivityCalibration(list, true, true, 50, false, viewer);
    EXPECT_EQ(shown, dir + QStringLiteral("/T._KT2"));
    ASSERT_EQ(graphs.size(), 4u);
    EXPECT_EQ(graphs[3], QStringLiteral("_KT2 ") + dir + QStringLiteral("/58000002.DAT_KT2"));

    const QStringList lp1 = ReadTextFileLines(dir + QStringLiteral("/T.LP1"));
    ASSERT_EQ(lp1.size(), 2);
    // Averaged points (5, 101), (15, 201), (25, 301) lie on a line, and the
    // samples added too: the fit is exact; deviations 0.
    const QStringList row = lp1[0].split(QLatin1Char('\t'));
    ASSERT_EQ(row.size(), 15);
    EXPECT_EQ(row[0], QStringLiteral("D0002"));
    EXPECT_EQ(row[5], QStringLiteral("0"));
    EXPECT_EQ(row[7], QStringLiteral("0"));
    EXPECT_EQ(row[14], QStringLiteral("last"));
    // c0 and c1 of 0.1 x - 5.1 (normal equations of degree 5: about ten digits).
    EXPECT_NEAR(row[8].toDouble(), -5.1, 1e-8) << row[8].toStdString();
    EXPECT_NEAR(row[9].toDouble(), 0.1, 1e-9) << row[9].toStdString();
    const QStringList added = lp1[1].split(QLatin1Char('\t'));
    EXPECT_EQ(added.size(), 15);
    EXPECT_EQ(added[0], QStringLiteral("T0001"));  // code 03 has no type: type 0's letters

    // The data set: every interpolated point and every sample.
    const auto data = TData::CreateFromFile(dir + QStringLiteral("/58000002.DAT_KT2"));
    EXPECT_EQ(data->DataCount2(), 3 + 4 + 6);
    EXPECT_EQ(data->ReadWarning(), QString());
}

// A load run whose existing coefficients hold a number that is not finite
// would evaluate to NaN everywhere and report a perfect "0.0000": the run is
// refused naming the file and the coefficient. Every input is checked
// before any file is written: a damaged .S11 of the list's last entry
// leaves every work file of the run before as it was, the first entry's
// included.
TEST(OptimizationRunTest, ConstantsThatAreNotFiniteAreRefused)
{
    const QString dir = MakeTempDir();
    const QString list = WriteTestFile(dir, QStringLiteral("C.SSM"), "001A1  82010001\r\n002A1  82010002\r\n");
    for (const char* item : {"82010001", "82010002"}) {
        WriteTestFile(dir, QString::fromLatin1(item) + QStringLiteral(".SCD"), "2 1\r\n1 1 1.0 1000\r\n2 1 2.0 2000\r\n");
        WriteTestFile(dir, QString::fromLatin1(item) + QStringLiteral(".SCS"), "no temperature block\r\n");
    }
    const auto constants = [](long double AC2) {
        TExtendedHC hc{};
        hc[1] = 0.001L;
        hc[2] = AC2;
        return ConstantsBytes(hc);
    };
    WriteTestFile(dir, QStringLiteral("82010001.S11"), constants(0));
    const QString s11 = WriteTestFile(dir, QStringLiteral("82010002.S11"), constants(0));
    OptimizeConductivityCalibration(list, false, false, 50, false, {});
    ASSERT_FALSE(ReadAll(dir + QStringLiteral("/C._KO")).isEmpty());
    for (const char* written : {"/82010001.SCA", "/82010001.SCO", "/82010001.SCI", "/82010001.SKO"})
        ASSERT_TRUE(QFileInfo::exists(dir + QLatin1String(written))) << written;
    // New readings: a run that wrote anything would change the work files.
    for (const char* item : {"82010001", "82010002"})
        WriteTestFile(dir, QString::fromLatin1(item) + QStringLiteral(".SCD"), "2 1\r\n1 1 1.5 1100\r\n2 1 2.5 2100\r\n");

    struct TCase {
        const char* Name;
        long double C2;
    } const cases[] = {
        {"NaN", std::numeric_limits<long double>::quiet_NaN()},
        {"infinite", std::numeric_limits<long double>::infinity()},
        {"minus infinite", -std::numeric_limits<long double>::infinity()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteTestFile(dir, QStringLiteral("82010002.S11"), constants(c.C2));
        const std::map<QString, QByteArray> before = FolderBytes(dir);
        QString error;
        try {
            OptimizeConductivityCalibration(list, false, false, 50, false, {});
        } catch (const EConvertError& e) {
            error = e.Message();
        }
        EXPECT_TRUE(error.contains(s11) && error.contains(QStringLiteral("bytes 21 to 30: coefficient c2")))
            << error.toStdString();
        EXPECT_EQ(Differences(before, FolderBytes(dir)), QStringList());
    }
}

// No accepted line: the summary holds its path, an empty line and the
// header; an unknown kind letter gives "?"; reports sort by their maximum.
TEST(OptimizationRunTest, EmptyListAndKinds)
{
    const QString dir = MakeTempDir();
    const QString list = WriteTestFile(dir, QStringLiteral("E.SSM"), "001G1  82010001\r\n002a1  82010002\r\n");
    OptimizeConductivityCalibration(list, true, false, 50, false, {});
    EXPECT_EQ(ReadTextFileLines(dir + QStringLiteral("/E._KT")),
              (QStringList{dir + QStringLiteral("/E._KT"), QString(), QStringLiteral("Item nr.\tMax Cond (abs)\t@Cond")}));
    EXPECT_EQ(CalibrationKindOfList(QStringLiteral("a/b.PPD")).Degree, 5);
    EXPECT_EQ(CalibrationKindOfList(QStringLiteral("a/b.XYZ")).Letter, QLatin1Char('?'));

    // An entry whose item number would lead out of the folder stops the run.
    const QString bad = WriteTestFile(dir, QStringLiteral("B.SSM"), "001A1  ../../x\r\n");
    EXPECT_THROW(OptimizeConductivityCalibration(bad, true, false, 50, false, {}), EConvertError);
}

// The copies of the backups with the new block; the sources untouched; a
// short backup and a missing coefficient file listed as failed.
TEST(NewRbdTest, CopiesWithTheNewBlock)
{
    UseAllRecorderTypes();
    CurrentLogger().SetTypeNr(TavikCTDNr);  // letters "S", pressure block at 200
    const QString dir = MakeTempDir();
    QDir().mkpath(dir + QStringLiteral("/RBD"));
    const QString list = WriteTestFile(dir, QStringLiteral("P.PPD"),
                               "001A0  82010011\r\n002A1  82010012\r\n003A2  82010013\r\n004A3  82010014\r\n");
    QByteArray image(731, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>(i * 7 + 1);
    for (int n : {11, 12, 14})
        WriteTestFile(dir, QStringLiteral("RBD/S%1.RBD").arg(n), n == 12 ? image.left(199 + 119) : image);
    WriteTestFile(dir, QStringLiteral("82010011.PCK"), QByteArray(120, 'k'));
    WriteTestFile(dir, QStringLiteral("82010012.PCK"), QByteArray(120, 'k'));
    WriteTestFile(dir, QStringLiteral("82010014.PCK"), QByteArray(60, 'h'));  // short: padded with zeros

    const TNewRbdResult run = CreateNewRbdFiles(list, CurrentLogger());
    const QString result = run.ResultFile;
    EXPECT_EQ(result, dir + QStringLiteral("/P.PPD.txt"));
    QByteArray expect11 = image;
    expect11.replace(199, 120, QByteArray(120, 'k'));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/RBD_New/S11.RBD")), expect11);
    QByteArray expect14 = image;
    expect14.replace(199, 120, QByteArray(60, 'h') + QByteArray(60, '\0'));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/RBD_New/S14.RBD")), expect14);
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/RBD_New/S12.RBD")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/RBD_New/S13.RBD")));
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/RBD/S11.RBD")), image);

    const QStringList lines = ReadTextFileLines(result);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.mid(0, 5), (QStringList{result, QString(), QStringLiteral("P11.RBD"), QStringLiteral("P14.RBD"), QString()}));
    EXPECT_TRUE(lines[5].startsWith(QStringLiteral("Failed S12.RBD: ")) && lines[5].contains(QStringLiteral("318 bytes")))
        << lines[5].toStdString();
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral("Failed S13.RBD: ")) && lines[6].contains(QStringLiteral("82010013.PCK")))
        << lines[6].toStdString();
    EXPECT_EQ(run.Failed, lines.mid(5));

    // Another channel letter: "Unsupported", after the folder was made.
    QDir().mkpath(dir + QStringLiteral("/sub"));
    const QString xyz = WriteTestFile(dir, QStringLiteral("sub/L.XYZ"), "001A0  82010011\r\n");
    try {
        CreateNewRbdFiles(xyz, CurrentLogger());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported");
    }
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/sub/RBD_New")).isDir());
    EXPECT_EQ(NewRbdTargetOffset(QLatin1Char('S'), 5), 529);
    EXPECT_EQ(NewRbdTargetOffset(QLatin1Char('H'), 28), 400);
}

// The calibration work files: list, conversion data, temperatures,
// coefficient blocks, column tables, coefficient report and result tables.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "aftertest/calibration_files.h"
#include "foundation/extended_float.h"
#include "foundation/text_codec.h"
#include "aftertest_test_files.h"
#include "test_support.h"

namespace {

// Runs f and hands back the message of the two exception types expected here. An empty string
// means nothing was thrown, so a check that the message contains some text also fails when the
// error never comes.
QString ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EConvertError& e) {
        return e.Message();
    } catch (const EFileError& e) {
        return e.Message();
    }
    return QString();
}

}  // namespace

TEST(CalibrationFilesTest, ListLinesAndItemNumbers)
{
    const QString dir = MakeTempDir();
    // Only three of the six entries are taken: G1, the lower-case a1 and the line that ends after
    // 006C are passed over. A bare line feed ends a line as well as CR LF does.
    const QString list = WriteTestFile(dir, QStringLiteral("L.SSM"),
                               "header line\r\n"
                               "001A0  56AB0123 rest ignored\r\n"
                               "002G1  56AB0124\r\n"
                               "003a1  56AB0125\r\n"
                               "004F9  XY120042\n"
                               "005B3  82012\r\n"
                               "006C\r\n");
    // Starting with three entries shows that the reader replaces the list; had it appended, the
    // size would be six.
    TCalibrations entries(3);
    ReadCalibrationList(list, entries);
    ASSERT_EQ(entries.size(), 3u);
    // The serial number is the last four digits of the item number, so 82012 gives 2012 although
    // its first 2 also belongs to the code 82. SerialFull pads to four digits: 42 becomes T0042.
    struct Expect {
        const char* pcb;
        const char* item;
        TLoggerType type;
        int serial;
        const char* full;
    } expect[] = {
        {"A0", "56AB0123", PelluneCTDnr, 123, "A0123"},  // code 56: type 21, letters "A"
        {"F9", "XY120042", static_cast<TLoggerType>(0), 42, "T0042"},  // letters: type 0
        {"B3", "82012", TavikCTDNr, 2012, "S2012"},  // five characters
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].PCB, QString::fromLatin1(expect[i].pcb));
        EXPECT_EQ(entries[i].ItemNr, QString::fromLatin1(expect[i].item));
        EXPECT_EQ(entries[i].GetType(), expect[i].type) << i;
        EXPECT_EQ(entries[i].SerialNr(), expect[i].serial) << i;
        EXPECT_EQ(entries[i].SerialFull(), QString::fromLatin1(expect[i].full)) << i;
    }
    // Item numbers become file names beside the list, so separators and dots are refused, which
    // keeps a name like ../x from leading to another folder.
    EXPECT_TRUE(IsSafeFileNamePart(QStringLiteral("56AB-0_23")));
    for (const char* bad : {"", "../x", "a b", "a/b", "a\\b", "x.y"})
        EXPECT_FALSE(IsSafeFileNamePart(QString::fromLatin1(bad))) << bad;
}

TEST(CalibrationFilesTest, ConversionDataAndItsErrors)
{
    const QString dir = MakeTempDir();
    TSalinityConversions c;
    // The first line gives points and samples; each later one gives point, sample, reference and
    // raw value, the first two counted from 1. So 2 3 1.25 -7 lands in c[1] at index 2.
    ReadSalinityConversions(WriteTestFile(dir, QStringLiteral("ok.SCD"),
                                  "2 3\r\n1 1 0.5 100\r\n1\t2  0.5\t104\r\n\r\n2 3 1.25 -7\r\n"),
                            c);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].Bin, (std::vector<int32_t>{100, 104, 0}));  // samples no line fills stay 0
    EXPECT_EQ(c[0].Conductivity, (TExtendeds{0.5L, 0.5L, 0}));
    EXPECT_EQ(c[1].Bin, (std::vector<int32_t>{0, 0, -7}));
    EXPECT_EQ(c[1].Conductivity[2], 1.25L);

    struct Case {
        const char* text;
        const char* error;  // part of the message
    } cases[] = {
        {"1000000 1000\r\n1 1 1 1\r\n", "1000000 points of 1000 samples"},  // more than the file can hold
        {"0 3\r\n", "0 points of 3 samples"},
        {"2 0\r\n", "2 points of 0 samples"},
        {"2 2\r\n3 1 1 1\r\n", "line 2: point 3, sample 1 outside 1..2, 1..2"},
        {"2 2\r\n1 0 1 1\r\n", "line 2: point 1, sample 0 outside"},
        {"2 2\r\n1 1 x 1\r\n", "line 2: \"x\" is not a number"},
        {"2 2\r\n1 1 1e9999 1\r\n", "line 2: \"1e9999\" is not a number"},  // no infinity
        {"2 2\r\n1 1 1\r\n", "line 2: point, sample, reference and raw value expected"},
        {"", "holds no point count"},
    };
    // The cases share one file name, which works because opening with WriteOnly truncates the
    // file. The message must hold the full path besides the expected part.
    for (const Case& k : cases) {
        const QString file = WriteTestFile(dir, QStringLiteral("bad.SCD"), k.text);
        const QString error = ErrorOf([&] { ReadSalinityConversions(file, c); });
        EXPECT_TRUE(error.contains(QString::fromLatin1(k.error)) && error.contains(file)) << k.text << " -> "
                                                                                            << error.toStdString();
    }
    EXPECT_TRUE(ErrorOf([&] { ReadSalinityConversions(dir + QStringLiteral("/missing.SCD"), c); })
                    .contains(QStringLiteral("missing.SCD")));
}

TEST(CalibrationFilesTest, TemperaturesOfTheLastBlock)
{
    const QString dir = MakeTempDir();
    const QString rule(79, QLatin1Char('-'));
    // The ones let the zeros below prove that all three are set when no block is found; 78 hyphens
    // are one short of a block's rule.
    long double t1 = 1, t2 = 1, t3 = 1;
    ReadSalinityTemperatures(WriteTestFile(dir, QStringLiteral("none.SCS"), "no block\r\n" + QByteArray(78, '-') + "\r\n"), t1, t2,
                             t3);
    EXPECT_TRUE(t1 == 0 && t2 == 0 && t3 == 0);
    // After the rule one line is skipped, then three lines hold the temperatures behind 28 leading
    // characters. The first block's 1, 2 and 3 must give way to 21.25, -1.5 and 15.
    const QByteArray text = (rule + QStringLiteral("\r\nskip\r\n") + QString(28, QLatin1Char('a')) + QStringLiteral("1\r\n")
                             + QString(28, QLatin1Char('b')) + QStringLiteral("2\r\n") + QString(28, QLatin1Char('c'))
                             + QStringLiteral("3\r\n") + rule + QStringLiteral("\r\nskip\r\n")
                             + QStringLiteral("T1 label  ..................21.25\r\n")
                             + QStringLiteral("T2 label  ................. -1.5\r\n")
                             + QStringLiteral("T3 label  .................  15\r\n"))
                                .toLatin1();
    ReadSalinityTemperatures(WriteTestFile(dir, QStringLiteral("two.SCS"), text), t1, t2, t3);
    EXPECT_EQ(t1, 21.25L);
    EXPECT_EQ(t2, -1.5L);
    EXPECT_EQ(t3, 15.0L);
}

TEST(CalibrationFilesTest, CoefficientBlocks)
{
    const QString dir = MakeTempDir();
    // A 60-byte file: c0..c5 from it, c6..c11 zero.
    QByteArray sixty;
    for (int i = 0; i < 6; ++i) {
        const TExtendedBytes b = EncodeExtended(0.5 * (i + 1));
        sixty.append(reinterpret_cast<const char*>(b.data()), 10);
    }
    TExtendedHC hc;
    // Nines in every place show that a short file zeroes c6 to c11 instead of leaving what was
    // there.
    hc.fill(9);
    ReadConstantsFile(WriteTestFile(dir, QStringLiteral("short.S11"), sixty), hc);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(hc[i], i < 6 ? 0.5L * (i + 1) : 0.0L) << i;

    // Written and read back bit for bit, a value a double cannot hold included.
    hc.fill(0);
    hc[0] = 1.0L / 3;
    // -1e-600 lies far below the smallest double but within the range of the 10-byte format; a
    // detour through double would bring back minus zero.
    hc[7] = -1e-300L * 1e-300L;
    const QString file = dir + QStringLiteral("/x.SCK");
    WriteConstantsFile(file, hc);
    EXPECT_EQ(QFileInfo(file).size(), 120);
    TExtendedHC back{};
    ReadConstantsFile(file, back);
    EXPECT_EQ(back, hc);
    EXPECT_EQ(ConstantsBytes(back), ReadAll(file));
    // A NaN is refused with an error that names the file, and no file is left that a later run
    // could read as coefficients.
    hc[3] = std::numeric_limits<long double>::quiet_NaN();
    EXPECT_TRUE(ErrorOf([&] { WriteConstantsFile(dir + QStringLiteral("/nan.SCK"), hc); }).contains(QStringLiteral("nan.SCK")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/nan.SCK")));
}

// Texts worked out by hand from the formats.
TEST(CalibrationFilesTest, ColumnTableAndCoefficientReport)
{
    const QString dir = MakeTempDir();
    // Each inner list is a column, written downwards with a tab after every cell; NA fills up the
    // shorter one. -0.000004 rounds to zero and must lose its minus sign.
    WriteColumnTable(dir + QStringLiteral("/t.SCA"), {{1.5L, -0.000004L, 12345.678916L}, {2, 0.125L}});
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/t.SCA")),
              QByteArray("1.50000\t2.00000\t\r\n0.00000\t0.12500\t\r\n12345.67892\tNA\t\r\n"));

    TExtendedHC hc{};
    hc[0] = 1.5L;
    hc[1] = -0.000123456789012345678L;
    hc[2] = 6.02214076e23L;
    // Degree 2 limits the report to c0, c1 and c2. The place of the largest error is passed before
    // the error itself, while the text gives the error first.
    WriteCoefficientReport(dir + QStringLiteral("/r.SKT"), hc, 2, 47.25L, 0.0625L);
    EXPECT_EQ(ReadAll(dir + QStringLiteral("/r.SKT")),
              QByteArray("C0 =  1.50000000000000E+0000\r\n"
                         "C1 = -1.23456789012346E-0004\r\n"
                         "C2 =  6.02214076000000E+0023\r\n"
                         "\r\n"
                         "Max error =  6.25000000000000E-0002 at  4.72500000000000E+0001\r\n"));
    EXPECT_EQ(CoefficientText(0).size(), 23);
}

TEST(CalibrationFilesTest, ResultTables)
{
    const QString dir = MakeTempDir();
    TLAPs rows;
    // A table that does not exist reads as empty, not as an error.
    ReadResultTable(dir + QStringLiteral("/none.LAP"), rows);
    EXPECT_TRUE(rows.empty());

    // The blank line is no row and tabs at either end are stripped, but two tabs together inside a
    // line keep an empty cell, so later columns hold their positions.
    ReadResultTable(WriteTestFile(dir, QStringLiteral("t.LAP"), " \t \r\n\tS1\ta\t\tb\t\r\nS2\r\n"), rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Columns, (QStringList{QStringLiteral("S1"), QStringLiteral("a"), QString(), QStringLiteral("b")}));
    EXPECT_EQ(rows[1].GetSerial(), QStringLiteral("S2"));

    TLAP row;
    row.Columns = QStringList(17, QStringLiteral("x"));
    TExtendedHC hc{};
    for (int i = 0; i < 8; ++i)
        hc[i] = -1.25L * (i + 1);
    // With degree 7, c0 to c7 fill cells 8 to 15; the next three calls fill cells 5, 6 and 7, and
    // the others keep their x. Halves round up: 12.5 gives 13 and 34.25 gives 34.3.
    row.HC(hc, 7);
    row.Accuracy(12.5);
    row.Reference(34.25);
    row.AccuracyAvg(3.49);
    EXPECT_EQ(row.ToString(), QStringLiteral("x\tx\tx\tx\tx\t13\t34.3\t3\t-1.25000000000000E+0000\t"
                                             "-2.50000000000000E+0000\t-3.75000000000000E+0000\t-5.00000000000000E+0000\t"
                                             "-6.25000000000000E+0000\t-7.50000000000000E+0000\t-8.75000000000000E+0000\t"
                                             "-1.00000000000000E+0001\tx"));
    EXPECT_EQ(TLAP().ToString(), QStringLiteral("NA"));

    WriteResultTable(dir + QStringLiteral("/t.LP1"), {row, TLAP()});
    EXPECT_TRUE(ReadAll(dir + QStringLiteral("/t.LP1")).endsWith("\tx\r\nNA\r\n"));

    QByteArray many;
    // S0 to S1024 are 1025 rows, one above the limit.
    for (int i = 0; i < 1025; ++i)
        many += "S" + QByteArray::number(i) + "\r\n";
    const QString big = WriteTestFile(dir, QStringLiteral("big.LAS"), many);
    EXPECT_TRUE(ErrorOf([&] { ReadResultTable(big, rows); }).contains(QStringLiteral("more than 1024 rows")));
}

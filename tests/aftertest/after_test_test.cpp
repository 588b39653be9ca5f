// After-test evaluation of a folder of converted data files into the Arc
// ID's report, against hand-written reports.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "aftertest/after_test.h"
#include "aftertest/after_test_setup.h"
#include "foundation/date_time.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

QString CopyFixtures(const QString& AKind)
{
    const QString dir = MakeTempDir(AKind);
    const QDir from(FixturePath(QStringLiteral("aftertest/") + AKind));
    for (const QString& name : from.entryList({QStringLiteral("*.DAT")}, QDir::Files))
        QFile::copy(from.filePath(name), dir + QLatin1Char('/') + name);
    return dir;
}

// The temporary folder differs from run to run, so the golden text holds a placeholder that is
// filled with the real path, in the local 8-bit encoding, before comparing.
QByteArray Golden(const QString& AName, const QString& ADir)
{
    QByteArray g = ReadAll(FixturePath(QStringLiteral("aftertest/") + AName));
    return g.replace("@DIR@", ADir.toLocal8Bit());
}

// Pairs a reference value with the minute it was taken; the day is fixed to match the data rows
// the tests write, and seconds are zero.
TRefValue Ref(double AValue, int AHour, int AMinute)
{
    return {AValue, EncodeDateTime(2026, 12, 14, AHour, AMinute, 0, 0)};
}

// The index and padding objects are passed by address and stay the caller's, so they must outlive
// the returned evaluator.
TBrakkaTXAfterTest Transmitter(const QString& AArcID, TStringIndex& AIndex, TGetPadding& APadding)
{
    TBrakkaTxRefValues refs;
    refs.Temp = Ref(24.777, 11, 15);
    refs.Press = Ref(13, 11, 27);
    refs.MaxPressCal = 90;
    return TBrakkaTXAfterTest(AArcID, refs, std::make_shared<TReadFile>(), std::make_shared<TRemoveHeaderData>(),
                              std::make_shared<TSearchFolder>(), &AIndex, &APadding);
}

}  // namespace

// Deviations, a missing value ("---") on either channel and in the full-scale
// percent; the second evaluation appends its lines under the same header.
TEST(AfterTestTest, TransmitterReportIsCreatedThenAppended)
{
    // Both runs use the same folder, Arc ID, index and padding, so the second finds the first
    // one's report in place and has to extend it.
    const QString dir = CopyFixtures(QStringLiteral("transmitter"));
    TStringIndex index;
    TGetPadding padding;
    Transmitter(QStringLiteral("LOT7"), index, padding).ProcessData(dir);
    // The second run's references differ: its header is not written again.
    TBrakkaTxRefValues other;
    other.Temp = Ref(24.777, 11, 15);
    other.Press = Ref(13, 11, 27);
    other.MaxPressCal = 90;
    TBrakkaTXAfterTest(QStringLiteral("LOT7"), other, std::make_shared<TReadFile>(), std::make_shared<TRemoveHeaderData>(),
                       std::make_shared<TSearchFolder>(), &index, &padding)
        .ProcessData(dir);
    // Latin-1 maps every byte to exactly one character, so comparing the decoded strings is as
    // strict as comparing the bytes.
    EXPECT_EQ(QString::fromLatin1(ReadAll(dir + QStringLiteral("/LOT7.SPT"))),
              QString::fromLatin1(Golden(QStringLiteral("transmitter/LOT7.SPT.golden"), dir)));
}

// Selected and unselected channels, "***", a 4-digit-exponent G(1, 4)
// percent and the unpadded last cell.
TEST(AfterTestTest, TiltReport)
{
    const QString dir = CopyFixtures(QStringLiteral("tilt"));
    TTiltRefValues refs;
    refs.Temp = Ref(24.777, 11, 15);
    refs.Press = Ref(13, 11, 27);
    refs.Pitch = Ref(-83, 11, 28);
    refs.Roll = Ref(3, 11, 29);
    refs.Tilt = Ref(4, 11, 39);
    refs.MaxPressCal = 90;
    TTiltCheckedTypes checks;
    // Roll keeps its reference value above although the channel is switched off here; the other
    // channels stay at their defaults.
    checks.Roll = false;
    TStringIndex index;
    TGetPadding padding;
    TTiltTest(QStringLiteral("RUN1"), refs, std::make_shared<TReadFile>(), std::make_shared<TRemoveHeaderData>(),
              std::make_shared<TSearchFolder>(), &index, checks, &padding)
        .ProcessTiltData(dir);
    EXPECT_EQ(QString::fromLatin1(ReadAll(dir + QStringLiteral("/RUN1.SPT"))),
              QString::fromLatin1(Golden(QStringLiteral("tilt/RUN1.SPT.golden"), dir)));
}

// The pop-up tag's seven channels: its fields, the unselected light, the
// padded last cell and the full-scale percent in G(1, 1).
TEST(AfterTestTest, SatelliteTagLine)
{
    const QString dir = MakeTempDir();
    QFile f(dir + QStringLiteral("/P1.DAT"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // no, time, Temp, Press, InnerTemp, Light, -, X, Y, Z
    f.write("#0\tLogger:\tZ0001\r\n"
            "1\t14.12.2026 11:01:00\t0\t0\t0\t0\t0\t0\t0\t50.5\r\n"
            "2\t14.12.2026 11:04:00\t0\t0\t0\t255.0\t0\t0\t0\t0\r\n"
            "3\t14.12.2026 11:06:00\t26.6\t0\t0\t0\t0\t-31\t0\t0\r\n"
            "4\t14.12.2026 11:07:00\t0\t0\t27.666\t0\t0\t0\t0\t0\r\n"
            "5\t14.12.2026 11:14:00\t0\t11.7\t0\t0\t0\t0\t0\t0\r\n");
    // Closing flushes the rows to disk before the evaluator opens the file by itself.
    f.close();
    TPTHverixRefValues refs;
    refs.Temp = Ref(26.666, 11, 6);
    refs.InnerTemp = Ref(27.666, 11, 7);
    refs.Press = Ref(11.666, 11, 14);
    refs.Light = Ref(255.666, 11, 4);
    refs.X = Ref(-30, 11, 6);
    refs.Y = Ref(30, 11, 15);
    refs.Z = Ref(50, 11, 1);
    refs.MaxPressCal = 90;
    TPtHverixCheckedTypes checks;
    checks.Light = false;
    TStringIndex index;
    TGetPadding padding;
    TPtHverixAfterTest(QStringLiteral("SAT"), refs, std::make_shared<TReadFile>(), std::make_shared<TRemoveHeaderData>(),
                       std::make_shared<TSearchFolder>(), &index, checks, &padding)
        .ProcessData(dir);
    const QStringList lines = ReadTextFileLines(dir + QStringLiteral("/SAT.SPT"));
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines[3], QStringLiteral("Temp      (°C): 26.666  taken at 14.12.2026 11:06:00"));
    EXPECT_EQ(lines[9], QStringLiteral("Tilt-Z     (°): 50      taken at 14.12.2026 11:01:00"));
    EXPECT_EQ(lines[10].size(), 98);
    // Deviations appear without sign. Temperature 26.6 against 26.666 gives 66 thousandths, the
    // inner temperature matches, and pressure 11.7 against 11.666 gives 34. That 0.034 is 0.0378
    // percent of the full scale of 90, shown as 0.04. Light is unselected, hence "***"; X differs
    // by 1, Y has no row at its time, hence "---", and Z differs by 0.5.
    EXPECT_EQ(lines[12], QStringLiteral("P1              66         0          34         0.04       ***        1          "
                                        "---        0.5        "));
}

TEST(AfterTestTest, GeneralNumberTexts)
{
    // Covers rounding to the given number of significant digits with trailing zeros dropped, as in
    // 27 and 0.6, and the switch to scientific form: 0.005 stays plain while 0.000001 does not,
    // and 123456.7 has more integer digits than the precision of 5. An exponent argument of 5
    // yields four exponent digits, 1 yields a single one.
    struct Case {
        double value;
        int precision, exponent;
        const char* text;
    } cases[] = {
        {27.000000000000135, 5, 5, "27"},   {0.0300000000000001, 1, 1, "0.03"}, {0.5555555, 1, 1, "0.6"},
        {0.0050000000000002, 1, 4, "0.005"}, {1.5e-7, 5, 5, "1.5E-0007"},       {123456.7, 5, 5, "1.2346E0005"},
        {0.000001, 1, 1, "1E-6"},           {24.777, 15, 0, "24.777"},          {-83, 5, 5, "-83"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeneralNumberText(c.value, c.precision, c.exponent), QString::fromLatin1(c.text)) << c.value;
}

// Every error ends the evaluation with the file named; lines written stay;
// a folder without data files writes nothing; an Arc ID that is no plain
// file name is refused before anything is written.
TEST(AfterTestTest, ErrorsEndTheEvaluation)
{
    TStringIndex index;
    TGetPadding padding;
    // In order: a file with nothing but its header line, a day that February does not have, a
    // value that is no number, and a row that ends after the time. Fields count from zero, so the
    // missing temperature is field 2.
    struct Case {
        const char* name;
        QByteArray text;
        const char* error;
    } cases[] = {
        {"B1.DAT", "#0\tLogger:\tX\r\n", "no data row"},
        {"B1.DAT", "1\t31.02.2026 11:15:00\t1\t2\r\n", "is not a date and time"},
        {"B1.DAT", "1\t14.12.2026 11:15:00\tx\t2\r\n", "\"x\" is not a number"},
        {"B1.DAT", "1\t14.12.2026 11:15:00\r\n", "no field 2"},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps the report of the previous one from satisfying the
        // check on the last line.
        const QString dir = MakeTempDir();
        QFile ok(dir + QStringLiteral("/A0.DAT"));  // evaluated first: its line stays
        ASSERT_TRUE(ok.open(QIODevice::WriteOnly));
        // Has no row for the pressure time of 11:27. That is a missing value, not an error, so the
        // evaluation goes on to B1.DAT.
        ok.write("1\t14.12.2026 11:15:00\t24.777\t13\r\n");
        ok.close();
        QFile f(dir + QLatin1Char('/') + QString::fromLatin1(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        try {
            Transmitter(QStringLiteral("E1"), index, padding).ProcessData(dir);
            // Reached only when ProcessData() returns without throwing, which would mean the bad
            // file was accepted.
            ADD_FAILURE() << c.error;
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.error)) && e.Message().contains(QStringLiteral("B1.DAT")))
                << e.Message().toStdString();
        }
        const QStringList report = ReadTextFileLines(dir + QStringLiteral("/E1.SPT"));
        // The last line belonging to A0 shows two things: the good file's result was kept, and the
        // bad file added nothing after it.
        EXPECT_TRUE(report.last().startsWith(QStringLiteral("A0 "))) << c.error;
    }

    const QString empty = MakeTempDir();
    Transmitter(QStringLiteral("E2"), index, padding).ProcessData(empty);
    EXPECT_FALSE(QFileInfo::exists(empty + QStringLiteral("/E2.SPT")));

    const QString dir = CopyFixtures(QStringLiteral("transmitter"));
    // This Arc ID would place the report one level up, so both the data folder and its parent are
    // checked for a stray file. The folder does hold data, so the refusal cannot come from a lack
    // of input.
    EXPECT_THROW(Transmitter(QStringLiteral("../E3"), index, padding).ProcessData(dir), EConvertError);
    EXPECT_EQ(QDir(dir).entryList({QStringLiteral("*.SPT")}, QDir::Files).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dir).path() + QStringLiteral("/E3.SPT")));
}

// The setup's reference file, times and values.
TEST(AfterTestSetupTest, ReferencesAndTimes)
{
    // The default date is taken from the clock, so it is fixed here to make the expected text
    // predictable.
    SetFixedClock(EncodeDateTime(2026, 12, 15, 9, 0, 0, 0));
    const QString dir = MakeTempDir();
    // The folder is still empty, so these are the built-in defaults. The temperature is written
    // with a decimal comma, which TryReadRefValue() has to accept further down.
    TAfterTestReferences r = LoadAfterTestReferences(dir);
    EXPECT_EQ(r.Date, QStringLiteral("15.12.2026"));
    EXPECT_EQ(r.Temp, QStringLiteral("24,777"));
    EXPECT_EQ(r.Press, QStringLiteral("13"));
    EXPECT_EQ(QStringList({r.X, r.Y, r.Z, r.MaxCalPress}),
              QStringList({QStringLiteral("-83"), QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("90")}));

    // The tilt dialog stores its angles; the transmitter keeps them.
    r.Temp = QStringLiteral("20.5");
    r.X = QStringLiteral("-80");
    SaveAfterTestReferences(dir, r, true);
    TAfterTestReferences t = r;
    t.Temp = QStringLiteral("21");
    t.X = QStringLiteral("99");
    // With false the angles in the file must survive: the changed temperature 21 is stored, but X
    // reads back as -80 from the first save, not as 99.
    SaveAfterTestReferences(dir, t, false);
    const TAfterTestReferences back = LoadAfterTestReferences(dir);
    EXPECT_EQ(back.Temp, QStringLiteral("21"));
    EXPECT_EQ(back.X, QStringLiteral("-80"));
    EXPECT_TRUE(ReadTextFile(dir + QStringLiteral("/lastTest.ini")).contains(QStringLiteral("Date=15.12.2026")));

    double v = 0;
    EXPECT_TRUE(TryReadRefValue(QStringLiteral("24,777"), v));
    // Exact equality is intended: the text with a comma must parse to the same double as the
    // literal.
    EXPECT_EQ(v, 24.777);
    EXPECT_TRUE(TryReadRefValue(QStringLiteral("-83"), v));
    EXPECT_FALSE(TryReadRefValue(QStringLiteral("2x"), v));
    // Hour and minute are written without leading zeros, and TryReadRefTime() must read that short
    // form back as five past nine.
    EXPECT_EQ(RefTimeText(9, 5), QStringLiteral("9:5"));
    TDateTime time = 0;
    ASSERT_TRUE(TryReadRefTime(QStringLiteral("14.12.2026"), RefTimeText(9, 5), time));
    EXPECT_EQ(time, EncodeDateTime(2026, 12, 14, 9, 5, 0, 0));
    EXPECT_FALSE(TryReadRefTime(QStringLiteral("14.13.2026"), QStringLiteral("9:5"), time));
    // The override outlives this test, so it is removed to give later tests the real clock.
    SetClockOverride(nullptr);
}

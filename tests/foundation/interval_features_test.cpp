/*
 * Checks how the measurement settings in a register image become per-interval features and the
 * lines of a settings report. The recorder type and firmware version chosen with Use decide the
 * layout, the columns and the extra lines, so each test selects them before decoding or writing.
 * DecodeIntervalFeatures leaves its rows in shared state, and WriteMeasurementSettings builds text
 * from the image together with shared settings such as the heart filter and transmitter values.
 * Some tests compare whole reports with golden files, while others set a few registers by hand and
 * check single lines, where the exact blanks matter.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_fields.h"
#include "foundation/feature.h"
#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "foundation/text_codec.h"
#include "test_support.h"

namespace {

// The fixtures folder as this test executable was built with, so the test
// finds its files from any working directory.
QString SettingsFixture(const char* name)
{
    return QDir(QStringLiteral(ORBANEL_FIXTURES)).filePath(QString::fromLatin1(name));
}

// Offers the tests a shared way to select a recorder, load an image, set its sequence and get the
// report lines, starting from reset globals and a fixed clock.
class IntervalFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("foundation");
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        // Comes after the reset, so that the tests can then select recorders by plain type number.
        UseAllRecorderTypes();
    }
    void TearDown() override { ResetGlobals("foundation"); }

    static void Use(int type, int version)
    {
        CurrentLogger().SetTypeNr(static_cast<TLoggerType>(type));
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
    }

    static TRegisterImage Fixture(const char* name)
    {
        TRegisterImage image;
        QString error;
        // A failed read is reported but does not stop the test; the image is returned in whatever
        // state the read left it.
        EXPECT_TRUE(image.ReadFile(SettingsFixture(name), &error)) << error.toStdString();
        return image;
    }

    static void SetSequence(TRegisterImage& image, std::initializer_list<int> values)
    {
        // Counting starts at 1, so the first value goes to register 115 and the fourteenth to 128.
        // A shorter list leaves the remaining registers as they were.
        int n = 1;
        for (int s : values)
            image[114 + n++] = static_cast<uint8_t>(s);
    }

    static QStringList Settings(const TRegisterImage& image, const QString& kind = QStringLiteral("RDT"),
                                bool heartFilter = false, bool noDelay = true)
    {
        QStringList lines;
        // The start is fixed one day after the initiation, so the lines do not vary with the
        // clock. By default noDelay is true; the test that looks for the start delay line passes
        // false.
        WriteMeasurementSettings(lines, image, kind, heartFilter, noDelay, EncodeDate(2026, 3, 16),
                                 EncodeDate(2026, 3, 15));
        return lines;
    }
};

// The settings block of three recorders, compared with the text written by
// hand for each image (Windows-1252, CR LF).
TEST_F(IntervalFeaturesTest, MeasurementSettingsGoldens)
{
    struct Case {
        const char* image;
        TLoggerType type;
        int version;
        bool production;
        const char* kind;
        bool heartFilter;
        const char* golden;
    } cases[] = {
        {"settings_zibbo_v2.bin", TavikZibboNr, 2, false, "RIT", false, "settings_zibbo_v2.txt"},
        {"settings_kesto_hrt_v31.bin", TavikKestoHrtNr, 31, false, "MIT", true, "settings_kesto_hrt_v31.txt"},
        {"settings_tarvo_act_v2.bin", TavikTarvoActNr, 2, true, "RDT", false, "settings_tarvo_act_v2.txt"},
    };
    const QString dir = MakeTempDir(QStringLiteral("settings"));
    for (const Case& c : cases) {
        // Production mode, clock and decoded values are process-wide, so each case starts from a
        // reset and sets what it needs again. Without that, the production mode of one recorder
        // could leak into the next.
        ResetGlobals("foundation");
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        ProductionMode() = c.production;
        Use(c.type, c.version);
        const TRegisterImage image = Fixture(c.image);
        TDateTime start = 0;
        // Start and initiation are decoded from the same image and then handed to the writer, so
        // the golden text depends on that decoding too.
        const TDateTime initiation = DecodeInitiationAndStartTime(image, true, start);

        QStringList lines;
        WriteMeasurementSettings(lines, image, QString::fromLatin1(c.kind), c.heartFilter, false, start, initiation);
        const QString out = QDir(dir).filePath(QString::fromLatin1(c.golden));
        // The lines go through a real file, so that the encoding and the line ends are compared
        // along with the words.
        WriteTextFileLines(out, lines);

        const QByteArray expected = ReadAll(SettingsFixture(c.golden));
        const QByteArray actual = ReadAll(out);
        const QList<QByteArray> expectedLines = expected.split('\n');
        const QList<QByteArray> actualLines = actual.split('\n');
        // Comparing line by line first makes a failure name the line that differs. The loop ends
        // with the shorter text; missing or extra lines are caught by the comparison of the whole
        // files after it.
        for (qsizetype i = 0; i < std::min(expectedLines.size(), actualLines.size()); ++i)
            EXPECT_EQ(actualLines[i].toStdString(), expectedLines[i].toStdString()) << c.golden << " line " << i + 1;
        EXPECT_EQ(actual, expected) << c.golden;
    }
}

TEST_F(IntervalFeaturesTest, DecodeRows)
{
    // Heart type: secondary count from the fourth byte, save and long ECG.
    Use(TavikKestoHrtNr, 31);
    const TRegisterImage kesto = Fixture("settings_kesto_hrt_v31.bin");
    DecodeIntervalFeatures(kesto);
    // This is a reference into the shared rows, so it shows other values once another image is
    // decoded.
    const TIntervalFeatures& k1 = IntervalFeatures()[0];
    EXPECT_EQ(k1.SecondaryOn, 1);
    EXPECT_EQ(k1.SelectFirst, 1);
    EXPECT_EQ(k1.SelectSecond, 0);
    EXPECT_EQ(k1.SecondaryCount, 10);
    EXPECT_EQ(k1.SaveBuffer, 1);
    EXPECT_EQ(k1.BigHrBuffer, 1);
    EXPECT_EQ(k1.Continuous, 0);  // production mode only
    EXPECT_TRUE(FirstRowSaveBuffer());
    EXPECT_EQ(IntervalFeatures()[1], TIntervalFeatures());

    TIntSeq sequence{1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The answer depends on the sequence as well as the rows. Row 1 has its secondary on, and the
    // first sequence uses interval 1; the second one leaves it out, and its entries 0, 8 and 9
    // must not count either.
    EXPECT_TRUE(UsesPrimarySecondary(kesto, sequence));
    sequence = {2, 3, 2, 0, 8, 9, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(UsesPrimarySecondary(kesto, sequence));

    // Oldest layout: secondary count in the second byte; control bit 4
    // makes the secondary the first.
    Use(TavikZibboNr, 2);
    DecodeIntervalFeatures(Fixture("settings_zibbo_v2.bin"));
    EXPECT_EQ(IntervalFeatures()[1].SecondaryOn, 1);
    EXPECT_EQ(IntervalFeatures()[1].SelectFirst, 0);
    EXPECT_EQ(IntervalFeatures()[1].SelectSecond, 1);
    EXPECT_EQ(IntervalFeatures()[1].SecondaryCount, 3);
    EXPECT_EQ(IntervalFeatures()[1].SelectionByte, 30);
    EXPECT_EQ(IntervalFeatures()[0].SelectFirst, 1);
    EXPECT_FALSE(FirstRowSaveBuffer());

    // Activity types: selection bits 0 and 2; types 38 and 41 bits 1 and 2.
    TRegisterImage image(360);
    // 0x08 in the control byte turns the secondary on, and 0x05 in register 69 sets bits 0 and 2.
    image[66] = 0x08;
    image[69] = 0x05;
    Use(TavikTarvoActNr, 2);
    DecodeIntervalFeatures(image);
    EXPECT_EQ(IntervalFeatures()[0].SelectFirst, 1);
    EXPECT_EQ(IntervalFeatures()[0].SelectSecond, 1);
    // 0x02 sets bit 1 alone. On this type that is the first selection, while the second, bit 2,
    // stays off.
    image[69] = 0x02;
    Use(TavikTarvoHrtActNr, 2);
    DecodeIntervalFeatures(image);
    EXPECT_EQ(IntervalFeatures()[0].SelectFirst, 1);
    EXPECT_EQ(IntervalFeatures()[0].SelectSecond, 0);

    // Burst of a Kesto from firmware 14.
    image[66] = 0x20;
    Use(TavikKestoNr, 14);
    DecodeIntervalFeatures(image);
    EXPECT_EQ(IntervalFeatures()[0].BurstIndex, 1);
    EXPECT_EQ(IntervalFeatures()[0].BurstOn, 1);
    // The control byte is now 0x20 without 0x08, so the burst is on and the secondary off.
    // Register 69 still holds 2, yet the secondary count must stay 0.
    EXPECT_EQ(IntervalFeatures()[0].SecondaryOn, 0);
    EXPECT_EQ(IntervalFeatures()[0].SecondaryCount, 0);  // only read with the secondary on

    ClearIntervalFeatures();
    EXPECT_EQ(IntervalFeatures()[0], TIntervalFeatures());
    SetIntervalSelectionFlag(IntervalFeatures()[2], 1);
    EXPECT_EQ(IntervalFeatures()[2].SelectFirst, 1);
}

TEST_F(IntervalFeaturesTest, SupportsPrimarySecondary)
{
    // Several rows come in pairs on both sides of a firmware limit: type 2 changes between 12 and
    // 13, type 4 between 6 and 7. An active sub-type turns the answer to false for type 2 even at
    // version 13.
    struct Case {
        int type;
        int version;
        bool subType;
        bool expected;
    } cases[] = {
        {2, 12, false, false}, {2, 13, false, true}, {2, 13, true, false}, {4, 6, false, false},
        {4, 7, false, true},   {3, 10, false, true}, {13, 5, true, false}, {14, 1, false, true},
        {17, 1, false, true},  {20, 1, false, false}, {6, 1, false, false}, {44, 1, false, true},
        {9, 1, false, true},   {11, 1, false, false},
    };
    for (const Case& c : cases) {
        Use(c.type, c.version);
        // Set after the type and version, so that the flag in the table is the last word before
        // the question is asked.
        CurrentLogger().SetSubTypeActive(c.subType);
        EXPECT_EQ(SupportsPrimarySecondary(), c.expected) << c.type << " v" << c.version << " sub " << c.subType;
    }
    // This program runs Quelp firmware 17 and later as its sub-type.
    Use(3, 17);
    CurrentLogger().SetSubTypeActive(false);
    // Type 3 is supported at version 10 in the table but not at 17, even with the sub-type flag
    // set to false just before.
    EXPECT_FALSE(SupportsPrimarySecondary());
}

TEST_F(IntervalFeaturesTest, ColumnTexts)
{
    // The same control value reads differently from type to type: 0x08 is "T as primary" for type
    // 40 and "TD as primary" for type 10. On type 32 the selection byte decides as well, 37 giving
    // a text and 38 "Invalid".
    struct Case {
        int type;
        int control;
        int selection;
        const char* text;
    } cases[] = {
        {32, 0x08, 37, "T-ACT as primary"},
        {32, 0x08, 38, "Invalid"},
        {32, 0x04, 0, "Continuous ECG"},
        {34, 0x08, 0x0C, "ACT as primary"},
        {38, 0x08, 3, "T + HR  "},
        {41, 0x00, 0, "T+HR+ACT"},
        {40, 0x08, 0, "T as primary"},
        {14, 0x18, 0, "Tilt as primary"},
        {14, 0x00, 0, "TD-Tilt normal"},
        {20, 0x08, 0, "T as primary"},
        {10, 0x08, 0, "TD as primary"},
        {11, 0x00, 0, "TD-PR normal"},
        {5, 0x00, 0, "TD normal"},
    };
    for (const Case& c : cases) {
        Use(c.type, 1);
        const QString text = PrimarySelectionText(static_cast<uint8_t>(c.control), static_cast<uint8_t>(c.selection));
        // An assertion that stops the test, because the arithmetic on blanks below takes a width
        // of 22 for granted.
        ASSERT_EQ(text.size(), 22) << c.text;
        EXPECT_EQ(text.trimmed(), QString::fromLatin1(c.text).trimmed());
        // Centred: the blanks after are as many as before, or one more.
        const qsizetype before = text.indexOf(QString::fromLatin1(c.text));
        // The length counts the blanks that belong to a text, as in "T + HR  ". For "TD normal", 9
        // characters leave 13 blanks: 6 before and 7 after.
        const qsizetype after = 22 - before - qsizetype(strlen(c.text));
        EXPECT_TRUE(after == before || after == before + 1) << c.text;
    }
    Use(32, 1);
    EXPECT_EQ(PrimarySelectionText(0x08, 37), "   T-ACT as primary   ");

    EXPECT_EQ(SecondaryFlagsText(0x00), "Off       No       Continue as is");
    // With 0x40 and 0x80 added, Yes turns into Once and the last column into the swap text,
    // although 0x10 and 0x20 are still set. The next line shows what those two give by themselves.
    EXPECT_EQ(SecondaryFlagsText(0x08 | 0x10 | 0x80 | 0x40 | 0x20), "On        Once     Swap P & S     ");
    EXPECT_EQ(SecondaryFlagsText(0x10 | 0x20), "Off       Yes      Stop GPS meas. ");

    const TDateTime initiation = EncodeDateTime(2026, 3, 15, 10, 0, 0, 0);
    // A start before the initiation gives a zero delay, not a negative one. Without whole days the
    // day part is left blank.
    EXPECT_EQ(DelayText(initiation - OneHour, initiation), "    00:00:00");
    // A TDateTime counts in days, so adding 2 means two days. The day number is right-aligned in
    // three places, which keeps the text 12 characters wide up to 999 days.
    EXPECT_EQ(DelayText(initiation + 2 + 3 * OneHour + 4 * OneSecond, initiation), "  2:03:00:04");
    EXPECT_EQ(DelayText(initiation + 1, initiation), "  1:00:00:00");
    EXPECT_EQ(DelayText(initiation + 123, initiation), "123:00:00:00");

    std::array<uint8_t, 2> field{'A', 'B'};
    EXPECT_EQ(ReadTwoCharField(field), "AB");
    WriteTwoCharField(field, "N");
    // A text shorter than two characters leaves the field as it was, while the longer one below is
    // cut to its first two.
    EXPECT_EQ(ReadTwoCharField(field), "AB");
    WriteTwoCharField(field, "NAxx");
    EXPECT_EQ(ReadTwoCharField(field), "NA");
}

// A recorder with no feature and no type columns: empty heads, the dash
// line as long as head 1 (nothing).
TEST_F(IntervalFeaturesTest, PlainTypeAndDelayLayouts)
{
    Use(PelluneCTDnr, 1);  // blink only in production mode
    TRegisterImage image(500);
    SetSequence(image, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // This bit fills the blink column on the radio type tested further down; here it must add no
    // column at all.
    image[66] = 0x80;
    image.SetWord(67, 2);
    image.SetWord(71, 9);
    QStringList lines = Settings(image);
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines[4], "\tMeasurement settings:  [dd:hh:mm:ss] x number");
    EXPECT_EQ(lines[5], "\t                                             ");
    EXPECT_EQ(lines[6], "\t---------------------------------------------");
    // The word 2 in register 67 is shown as two minutes on this type. Interval 1 fills all
    // fourteen places of the sequence.
    EXPECT_EQ(lines[7], "\t1. interval period   :     00:02:00  x      9");

    // The minutes form of the delay: one less than stored.
    Use(TavikZibboNr, 5);
    // The word is 1503; one less is 1502 minutes, or 1 day 1 h 2 min. With the 7 from register 65
    // as seconds, the line reads 01:01:02:07.
    image.SetWord(62, 1 + 1440 + 62);
    image[65] = 7;
    lines = Settings(image, QStringLiteral("RDT"), false, false);
    EXPECT_TRUE(lines.contains("\tStart delay          :  01:01:02:07")) << lines.join('\n').toStdString();
}

TEST_F(IntervalFeaturesTest, TwoIntervalRecorder)
{
    Use(PelluneESnr, 1);
    TRegisterImage image(475);
    image.SetWord(67, 300);  // 300 hours: the whole period word
    image[69] = 5;
    image[70] = 6;
    image.SetWord(71, 40);
    // In this layout the second interval lies 8 registers after the first: hours in 75, minutes in
    // 77, seconds in 78 and the count in 79.
    image.SetWord(75, 2);
    image[77] = 30;
    image[78] = 0;
    image.SetWord(79, 65535);
    SetSequence(image, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3});  // not read for this layout
    const QStringList lines = Settings(image);
    // Exactly two interval rows are expected after the seven head lines. A writer that followed
    // the sequence would look for interval 3 instead.
    ASSERT_EQ(lines.size(), 9);
    // 300 hours need three digits, so the hours must neither be cut to two places nor be turned
    // into days.
    EXPECT_EQ(lines[7], "\t1. interval period   :     300:05:06  x     40");
    EXPECT_EQ(lines[8], "\t2. interval period   :     02:30:00  x  65535");
}

TEST_F(IntervalFeaturesTest, RadioGpsBurstAndCompassTypes)
{
    // Radio type: RF head, secondary count of row 1 from its fourth byte
    // (later rows by firmware layout: the fourth byte again below the
    // settings-byte firmware), blink-on-TX column.
    Use(TavikQuelpRFNr, 1);
    TRegisterImage image(400);
    SetSequence(image, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    image[66] = 0x80;
    image[69] = 4;
    image[70] = 9;  // seconds below the settings-byte firmware
    // Interval rows start 7 registers apart, at 66 and 73, so the fourth bytes read as secondary
    // counts are 69 and 76.
    image[73] = 0x00;
    image[76] = 6;
    QStringList lines = Settings(image);
    const QString row = QStringLiteral("\t%1. interval period   :     00:00:0%2  x      0");
    EXPECT_EQ(lines[4], QStringLiteral("\tMeasurement settings:  [dd:hh:mm:ss] x number") + "     RF   " + " Blink on TX");
    EXPECT_EQ(lines[5], QStringLiteral("\t                                             ") + " x primary" + QString(12, QLatin1Char(' ')));
    // The dash line grows with the head: 10 characters for the RF column and 12 for the blink
    // column make 22.
    EXPECT_EQ(lines[6], "\t---------------------------------------------" + QString(22, QLatin1Char('-')));
    EXPECT_EQ(lines[7].toStdString(), (row.arg(1).arg(9) + "   " + "  4" + "       " + "      x     ").toStdString());
    // Row 2 has the 0x80 bit clear, so its blink column is blank, but it keeps its full width.
    EXPECT_EQ(lines[8].toStdString(), (row.arg(2).arg(0) + "   " + "  6" + "       " + "            ").toStdString());

    // GPS type: flags columns and the special interval.
    Use(TavikGPSNr, 1);
    image = TRegisterImage(400);
    SetSequence(image, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // 0x18 is 0x08 and 0x10 together, which gives "On" and "Yes" in the flags columns, while the
    // last column keeps "Continue as is".
    image[66] = 0x18;
    image[67] = 1;
    image[68] = 12;
    image[166] = 2;
    image[168] = 3;
    image[169] = 4;
    image.SetWord(170, 77);
    lines = Settings(image);
    EXPECT_EQ(lines[4], "\tMeasurement settings:  [dd:hh:mm:ss] x number  Secondary       GPS     --------- After GOOD -------");
    EXPECT_EQ(lines[7], QStringLiteral("\t1. interval period   :     01:00:00  x      0") + "    " + " 12" + "           " +
                            "On        " + "Yes      " + "Continue as is");
    // Interval 1 stands fourteen times in the sequence but is listed once, so the special interval
    // follows directly. It has registers of its own: hours in 166, minutes in 168, seconds in 169
    // and the count in 170.
    EXPECT_EQ(lines[8], "\tSpecial Interval (SI)  :    02:03:04  x     77");

    // Burst columns of a Kesto from firmware 14: row 1 the count, rows 2..7 the factor.
    Use(TavikKestoNr, 14);
    image = TRegisterImage(400);
    SetSequence(image, {1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    image[66] = 0x20;
    image[73] = 0x20;
    lines = Settings(image);
    EXPECT_TRUE(lines[7].endsWith("      10x ")) << lines[7].toStdString();
    EXPECT_TRUE(lines[8].endsWith("      10x ")) << lines[8].toStdString();
    // Row 3 has no burst bit, so the column is blank instead of showing a zero.
    EXPECT_TRUE(lines[9].endsWith("          ")) << lines[9].toStdString();
    EXPECT_EQ(lines[7].size(), lines[8].size());

    // Pellune compass: burst column and the orientation line.
    Use(PelluneCompassNr, 1);
    image = TRegisterImage(1156);
    SetSequence(image, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    image[66] = 16;  // burst index 1: 5 measurements
    image[38] = 70;
    lines = Settings(image);
    EXPECT_EQ(lines[4], "\tMeasurement settings:  [dd:hh:mm:ss] x number     Burst");
    EXPECT_EQ(lines[7], "\t1. interval period   :     00:00:00  x      0       5x ");
    // Register 38 decides this last line: 70 gives Vertical and 0, tried next, gives Horizontal.
    EXPECT_EQ(lines.last(), "\tLogger (compass) Orientation  = Vertical");
    image[38] = 0;
    EXPECT_EQ(Settings(image).last(), "\tLogger (compass) Orientation  = Horizontal");

    // Acoustic transmitter: its first transmission.
    Use(BrakkaTxNr, 1);
    // The transmission time comes from shared state and not from the image, which is left blank
    // here.
    TransmissionTime() = EncodeDateTime(2026, 3, 17, 6, 0, 0, 0);
    lines = Settings(TRegisterImage(352));
    EXPECT_EQ(lines[2], "\tTransmission time          : 17.03.2026 06:00:00");
}

TEST_F(IntervalFeaturesTest, HeartFilterAndTransmitterLines)
{
    Use(TavikKestoAtHrtNr, 1);
    TRegisterImage image(360);
    SetSequence(image, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    image.SetWord(141, 785);
    // The recorder's values and the new sequence's values differ throughout, so the report shows
    // which of the two sets it was built from.
    HrTxRecorderSettings() = THrTxRecorderSettings{1201, 1202, 30, 5, 3};
    HrTxSequenceSettings() = THrTxSequenceSettings{15, 2, 4};

    auto tail = [](const QStringList& lines, int n) { return lines.mid(lines.size() - n); };

    // The new sequence's values for the settings and sequence reports.
    QStringList lines = Settings(image, QStringLiteral("NMS"));
    // 785 comes from the word at register 141, and the three transmitter values 15, 2 and 4 are
    // those of the new sequence.
    EXPECT_EQ(tail(lines, 7), (QStringList{
                                  "",
                                  "\tHeart filter actual frequency: 785",
                                  "",
                                  "\tTransmit offset (sec)       : 15",
                                  "\tReTransmit interval (min)   : 2",
                                  "\tReTransmit each measurement : 4",
                                  "",
                              }));
    EXPECT_EQ(Settings(image, QStringLiteral("RDT")), lines);

    // The recorder's values; its operator ids only in the information
    // report of a connected recorder.
    lines = Settings(image, QStringLiteral("MIT"));
    EXPECT_EQ(tail(lines, 4), (QStringList{"\tTransmit offset (sec)       : 30", "\tReTransmit interval (min)   : 5",
                                           "\tReTransmit each measurement : 3", ""}));
    // While no recorder is connected, the information report equals the MIT one, so the operator
    // ids do not appear.
    EXPECT_EQ(Settings(image, QStringLiteral("RIT")), lines);
    RecorderConnected() = true;
    lines = Settings(image, QStringLiteral("RIT"));
    // The two id lines stand just before the four transmitter lines, hence the first two of the
    // last six.
    EXPECT_EQ(tail(lines, 6).mid(0, 2),
              (QStringList{"\tOP-ID Temp                : 1201", "\tOP-ID HR                  : 1202"}));

    // An imported filter in row 12, and a correction filter.
    Use(TavikQuelpHRTNr, 30);
    image = TRegisterImage(231);
    SetSequence(image, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // The image says 401 while the imported filter's bytes say 402, so the expected lines reveal
    // which source supplied the actual frequency.
    image.SetWord(201, 401);
    HeartFilterIndex() = 12;
    ImportedHeartFilter().ID = QStringLiteral("4711");
    ImportedHeartFilter().FileName = QStringLiteral("/data/Filters/My.FLT");
    ImportedHeartFilter().Title = QStringLiteral("My filter");
    ImportedHeartFilter().TargetFrequency = 400;
    ImportedHeartFilter().Filter[0] = 0x92;  // 402, low byte first
    ImportedHeartFilter().Filter[1] = 0x01;
    lines = Settings(image, QStringLiteral("MIT"), true);
    EXPECT_EQ(tail(lines, 8), (QStringList{
                                  "",
                                  "\tImported heart filter used. ID= 4711",
                                  "\tFrom file: /data/Filters/My.FLT",
                                  "\tFilter def.: My filter",
                                  "\tHeart filter target frequency: 400",
                                  "\tHeart filter actual frequency: 402",
                                  "",
                                  "",
                              }));

    // Index 5 is a built-in filter with a name of its own; the loaded correction filter has to
    // take precedence over it.
    HeartFilterIndex() = 5;
    CorrectionFilterLoaded() = true;
    CorrectionHeartFilter().ID = QStringLiteral("72");
    lines = Settings(image, QStringLiteral("MIT"), true);
    EXPECT_TRUE(lines.contains("\tCorrection heart filter used. ID= 72"));

    CorrectionFilterLoaded() = false;
    lines = Settings(image, QStringLiteral("MIT"), true);
    EXPECT_TRUE(lines.contains("\tHeart filter def.: 200Hz  Large animals [3s / 7.5s]"));
    EXPECT_TRUE(lines.contains("\tHeart filter target frequency: 200"));
    // With neither an imported nor a correction filter, the actual frequency is the image's word
    // at register 201, while the name and the target of 200 belong to filter 5.
    EXPECT_TRUE(lines.contains("\tHeart filter actual frequency: 401"));
    Use(TavikQuelpHRTNr, 29);  // below the big-buffer firmware: the short names
    lines = Settings(image, QStringLiteral("MIT"), true);
    EXPECT_TRUE(lines.contains("\tHeart filter def.: 200Hz  Large animals [3s]"));
}

TEST_F(IntervalFeaturesTest, PopUpTagSettings)
{
    const ScopedTimeZone zone("UTC0");
    TPopUpTagSettings settings;
    settings.RunMode = 2;
    // Each pair holds the measurements first and the transmissions second, while the report prints
    // them the other way round: {10, 3} appears as "3 / 10".
    settings.BulkPackages = {10, 3};
    settings.StatusPackages = {20, 4};
    settings.LightPackages = {30, 5};
    settings.SaltwaterStart = true;
    settings.Surfaced = true;
    DateTimeFieldsSetValue(settings.ReleaseTime, EncodeDateTime(2026, 9, 1, 12, 0, 0, 0));

    QStringList lines;
    Use(TavikQuelpNr, 10);
    WritePopUpTagSettings(lines, settings, 24);
    // For a recorder that is not a pop-up tag the writer returns without touching the list.
    EXPECT_TRUE(lines.isEmpty());

    Use(PTHverixNr, 1);
    // The 24 is the width to which the labels are padded, the leading tab included, so that the
    // colons line up.
    WritePopUpTagSettings(lines, settings, 24);
    EXPECT_EQ(lines, (QStringList{
                         "",
                         "\t------------------------------------------------------",
                         "\tRecorder run mode      : Simulation",
                         "\tTransmit mode          : Tx when surfaced (Shark mode)",
                         "\tBulk trans. / meas.    : 3 / 10",
                         "\tStat trans. / meas.    : 4 / 20",
                         "\tLight trans. / meas.   : 5 / 30",
                         "",
                         "\tStart time initiation  : Measurement time is initiated with a saltwater check",
                         "\tRelease time           : 01.09.2026 12:00:00",
                     }));
    // The writer appends, so the list is emptied to make the indices below count from the new
    // block.
    lines.clear();
    settings.RunMode = 7;
    settings.SaltwaterStart = false;
    settings.Surfaced = false;
    WritePopUpTagSettings(lines, settings, 10);
    // A run mode outside the known ones is printed as Undefined. At width 10 the labels are
    // already longer than the column, so they are written whole, with no padding and nothing cut
    // off.
    EXPECT_EQ(lines[2], "\tRecorder run mode: Undefined");
    EXPECT_EQ(lines[3], "\tTransmit mode: Tx only when released (Tuna mode)");
    EXPECT_EQ(lines[8], "\tStart time initiation: Predefined by user");
}

}  // namespace

/*
 * Checks how a recorder's register image is decoded into start time, start delay, interval lengths
 * and counts, and how interval settings are turned into text. A typical test picks a recorder type
 * and firmware version, writes raw registers into the shared MIDImage, runs a decoder and reads
 * results from shared accessors such as StartDelaySeconds. Type and version select the register
 * layout, so they have to be set before decoding. DecodeStartTimeAndIntervals works on MIDImage
 * without being handed it, while DecodeInitiationAndStartTime and DecodeStartTime take the image
 * as an argument. Because this state is process-wide, the fixture resets it around each test,
 * fixes the clock and captures message boxes.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/sequence_settings.h"
#include "test_support.h"

namespace {

// Records the boxes instead of showing them.
class RecordingPresenter : public IMessageBoxPresenter {
public:
    int ShowMessageBox(const QString& caption, const QString& text, int type) override
    {
        Captions << caption;
        Texts << text;
        Types << type;
        // Answers at once as if OK had been pressed, so decoding carries on without a user.
        return IDOK;
    }
    // Timed notices are dropped, so a check for an empty Texts list says nothing about them.
    void ShowTimedNotice(const QString&, int) override {}

    QStringList Captions;
    QStringList Texts;
    QList<int> Types;
};

// Gives each test reset globals, a known clock and a box recorder, along with helpers that place
// values in the registers the decoders read.
class IntervalDecodingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("foundation");
        // The date matters to the results: start years are judged against 2026 and the recorder's
        // age is counted up to this moment.
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        // The presenter is passed by address, so Boxes must live as long as anything in the test
        // can raise a message.
        SetMessageBoxPresenter(&Boxes);
    }
    void TearDown() override { ResetGlobals("foundation"); }

    // A recorder of any catalogue type.
    static void UseRecorder(TLoggerType type, int version)
    {
        // The logger is created with all type numbers from 0 to LoggerTypeCount - 1, so that a
        // test can select whichever one it needs. Type and version are set afterwards, on the
        // logger just created.
        RArrayOfLoggerType all;
        for (int t = 0; t < LoggerTypeCount; ++t)
            all.push_back(static_cast<TLoggerType>(t));
        CreateCurrentLogger(all);
        CurrentLogger().SetTypeNr(type);
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(version));
    }

    static TRegisterImage& Mid()
    {
        // Puts a new image of 400 registers in place of the shared one, so nothing from an earlier
        // case is left in it; the tests count on registers they do not set reading 0. The
        // reference returned is the shared image itself, so later writes through it are seen by
        // DecodeStartTimeAndIntervals.
        MIDImage() = TRegisterImage(400);
        return MIDImage();
    }

    static void SetInitiation(TRegisterImage& image, int year, int month, int day, int hour, int minute, int second)
    {
        // The registers do not follow the order of the parameters: 18 to 20 hold day, month and
        // year, then 21 to 23 hold second, minute and hour. The year is stored as an offset from
        // 2000, so 2026 becomes 26.
        image[18] = static_cast<uint8_t>(day);
        image[19] = static_cast<uint8_t>(month);
        image[20] = static_cast<uint8_t>(year - 2000);
        image[21] = static_cast<uint8_t>(second);
        image[22] = static_cast<uint8_t>(minute);
        image[23] = static_cast<uint8_t>(hour);
    }

    static void SetStart(TRegisterImage& image, int yearByte, int month, int day, int hour, int minute)
    {
        // Here the year comes first and is passed as stored, 26 and not 2026. There is no register
        // for seconds in this group.
        image[24] = static_cast<uint8_t>(yearByte);
        image[25] = static_cast<uint8_t>(month);
        image[26] = static_cast<uint8_t>(day);
        image[27] = static_cast<uint8_t>(hour);
        image[28] = static_cast<uint8_t>(minute);
    }

    RecordingPresenter Boxes;
};

TEST_F(IntervalDecodingTest, SequenceSettingsStartValues)
{
    EXPECT_EQ(SingleInterval().Minutes, 2);
    EXPECT_EQ(SingleInterval().Text, "00:02:00");
    EXPECT_EQ(TwoIntervalDefinition()[1].Count, 60);
    for (uint8_t slot : IntervalSequence())
        EXPECT_EQ(slot, 1);
    EXPECT_EQ(MeasurementIntervals()[0].S, 1);
    EXPECT_EQ(MeasurementIntervals()[5].N, 3600);
    EXPECT_EQ(MeasurementIntervals()[6].H, 24);
    EXPECT_EQ(MeasurementIntervals()[6].N, 700);
    EXPECT_FALSE(MultipleIntervals());

    // Two settings are changed first so that the restoring can be seen: the count of the third
    // interval must return to 1800 and the first sequence slot to 1.
    MeasurementIntervals()[2].N = 5;
    IntervalSequence()[0] = 7;
    InitMultiIntervalDefaults();
    EXPECT_EQ(MeasurementIntervals()[2].N, 1800);
    EXPECT_EQ(IntervalSequence()[0], 1);
}

// Older firmware: the delay in hours and minutes and the intervals in
// hours, minutes and seconds; the start is moved to a whole minute.
TEST_F(IntervalDecodingTest, HoursLayoutBelowMso)
{
    UseRecorder(TavikZibboNr, 2);  // MSO from 3
    TRegisterImage& image = Mid();
    SetInitiation(image, 2026, 3, 14, 9, 30, 20);
    image.SetWord(62, 50);  // 50 hours
    image[64] = 15;
    image[65] = 30;
    image.SetWord(67, 1);  // interval 1: 1 h 2 min 3 s, 1000 times
    image[69] = 2;
    image[70] = 3;
    image.SetWord(71, 1000);
    image.SetWord(75, 300);  // interval 2: 300 h 0 min 59 s, 7 times
    image[78] = 59;
    image.SetWord(79, 7);

    DecodeStartTimeAndIntervals(true);
    EXPECT_EQ(StartTimeFields(), (TStartTimeFields{26, 3, 14, 9, 30, 20}));
    // 2 days 2 h 15 min 30 s, plus 10 s to the whole minute (30 + 20 = 50).
    EXPECT_DOUBLE_EQ(StartDelaySeconds(), 2 * 86400 + 2 * 3600 + 15 * 60 + 30 + 10);
    EXPECT_DOUBLE_EQ(Interval1Seconds(), 3723);
    // 300 does not fit in a byte, so this value shows that the hours are read as a word from
    // register 75: 300 * 3600 + 59 = 1080059 s.
    EXPECT_DOUBLE_EQ(Interval2Seconds(), 300 * 3600 + 59);
    EXPECT_EQ(Interval1Count(), 1000);
    EXPECT_EQ(Interval2Count(), 7);

    TDateTime start = 0;
    const TDateTime initiation = DecodeInitiationAndStartTime(image, true, start);
    EXPECT_TRUE(SameDateTime(initiation, EncodeDateTime(2026, 3, 14, 9, 30, 20, 0)));
    // 14 March 09:30:20 plus 2 days 2 h 15 min 40 s, the delay including its 10 s shift, gives 16
    // March 11:46:00.
    EXPECT_TRUE(SameDateTime(start, EncodeDateTime(2026, 3, 16, 11, 46, 0, 0)));
    EXPECT_TRUE(Boxes.Texts.isEmpty());
}

// The delay word is capped at 60000 hours.
TEST_F(IntervalDecodingTest, HoursDelayIsCapped)
{
    UseRecorder(TavikZibboNr, 2);
    TRegisterImage& image = Mid();
    SetInitiation(image, 2026, 3, 14, 9, 30, 0);
    image.SetWord(62, 65000);
    DecodeStartTimeAndIntervals(false);
    // The stored 65000 becomes 60000 hours, or 216000000 s. The start second is 0, so no alignment
    // shift is added.
    EXPECT_DOUBLE_EQ(StartDelaySeconds(), 60000.0 * 3600);
}

TEST_F(IntervalDecodingTest, StartSecondsAlignment)
{
    // The delay seconds and the seconds of the initiation are added, and the delay is shifted so
    // that the start falls on a whole minute. In these cases a sum other than 0 is brought to 60,
    // from below or from above.
    struct Case {
        int delaySeconds;
        int startSeconds;
        double shift;
    } cases[] = {
        {30, 20, +10},  // sum 50: 10 s later
        {45, 30, -15},  // sum 75: 15 s earlier
        {40, 20, 0},    // sum 60: unchanged
        {0, 0, 0},
    };
    UseRecorder(TavikZibboNr, 2);
    for (const Case& c : cases) {
        TRegisterImage& image = Mid();
        SetInitiation(image, 2026, 3, 14, 9, 30, c.startSeconds);
        image[65] = static_cast<uint8_t>(c.delaySeconds);
        DecodeStartTimeAndIntervals(false);
        EXPECT_DOUBLE_EQ(StartDelaySeconds(), c.delaySeconds + c.shift) << c.delaySeconds << "+" << c.startSeconds;

        TDateTime start = 0;
        const TDateTime initiation = DecodeInitiationAndStartTime(image, false, start);
        // The second decoder has to apply the same shift. In the first case the initiation is
        // 09:30:20 and the delay 30 + 10 = 40 s, so the start is 09:31:00.
        EXPECT_EQ(SecondsBetween(initiation, start), c.delaySeconds + c.shift);
    }
}

// From MSO firmware on: the delay in minutes (stored one more), the
// intervals as minute words, no start seconds.
TEST_F(IntervalDecodingTest, MinutesLayout)
{
    UseRecorder(TavikZibboNr, 5);
    TRegisterImage& image = Mid();
    SetInitiation(image, 2026, 3, 14, 9, 30, 20);
    // The stored word is 1502. One less is 1501 minutes, which is 1 day, 1 hour and 1 minute.
    image.SetWord(62, 1 + 1440 + 61);  // 1 day 1 h 1 min
    image[65] = 99;                    // not read in this layout
    image.SetWord(67, 125);            // 2 h 5 min
    image[69] = 44;                    // not read either
    image[70] = 7;
    image.SetWord(75, 60);
    image.SetWord(71, 3);
    DecodeStartTimeAndIntervals(false);
    EXPECT_EQ(StartTimeFields().Second, 0);
    EXPECT_EQ(StartTimeFields().Minute, 30);
    EXPECT_DOUBLE_EQ(StartDelaySeconds(), 86400 + 3600 + 60 + 40);  // start second 20: 40 s later
    // 125 minutes are 7500 s, and the 7 s in register 70 are still added in this layout, which
    // makes 7507 s. The 44 in register 69 must leave no trace.
    EXPECT_DOUBLE_EQ(Interval1Seconds(), 2 * 3600 + 5 * 60 + 7);
    EXPECT_DOUBLE_EQ(Interval2Seconds(), 3600);
    EXPECT_EQ(Interval1Count(), 3);

    // A word of 0 stays 0.
    image.SetWord(62, 0);
    // The start second is cleared as well, because the alignment would otherwise add 40 s to the
    // zero delay.
    image[21] = 0;
    DecodeStartTimeAndIntervals(false);
    EXPECT_DOUBLE_EQ(StartDelaySeconds(), 0);

    // The start time: initiation + delay word (not less one) + delay seconds
    // (20 + 40 is a whole minute), one minute less.
    image.SetWord(62, 61);
    image[21] = 20;
    image[65] = 40;
    TDateTime start = 0;
    DecodeInitiationAndStartTime(image, false, start);
    // 09:30:20 plus 61 minutes and 40 s is 10:32:00; taking off the one minute gives 10:31:00.
    EXPECT_TRUE(SameDateTime(start, EncodeDateTime(2026, 3, 14, 10, 31, 0, 0))) << start;
}

// From RST firmware on the recorder stores the start time itself.
TEST_F(IntervalDecodingTest, StoredStartTime)
{
    UseRecorder(TavikKestoHrtNr, 31);
    TRegisterImage& image = Mid();
    SetInitiation(image, 2026, 4, 1, 7, 30, 45);
    SetStart(image, 26, 4, 2, 8, 15);
    // A delay word that must have no effect here: the start comes from registers 24 to 28 and the
    // delay stays 0.
    image.SetWord(62, 500);
    DecodeStartTimeAndIntervals(true);
    EXPECT_EQ(StartTimeFields(), (TStartTimeFields{26, 4, 2, 8, 15, 0}));
    EXPECT_DOUBLE_EQ(StartDelaySeconds(), 0);
    EXPECT_TRUE(SameDateTime(EncodeStartDateTime(StartTimeFields()), EncodeDateTime(2026, 4, 2, 8, 15, 0, 0)));

    TDateTime start = 0;
    const TDateTime initiation = DecodeInitiationAndStartTime(image, true, start);
    // The initiation is still read from registers 18 to 23 and keeps its seconds, independently of
    // the stored start.
    EXPECT_TRUE(SameDateTime(initiation, EncodeDateTime(2026, 4, 1, 7, 30, 45, 0)));
    EXPECT_TRUE(SameDateTime(start, EncodeDateTime(2026, 4, 2, 8, 15, 0, 0)));
    EXPECT_TRUE(Boxes.Texts.isEmpty());
}

TEST_F(IntervalDecodingTest, ImpossibleStartDates)
{
    UseRecorder(TavikKestoHrtNr, 31);
    // A field outside its range is replaced on its own, while a day that the calendar lacks turns
    // the whole date into 1 January 2000. The time of day survives that, which is why the first
    // case still expects 08:15.
    struct Case {
        int year, month, day, hour, minute;
        TDateTime expected;
    } cases[] = {
        // 31 April passes the range check but not the calendar.
        {26, 4, 31, 8, 15, EncodeDateTime(2000, 1, 1, 8, 15, 0, 0)},
        // Two years ahead of the clock (2026): the current year.
        {28, 6, 1, 0, 0, EncodeDate(2026, 6, 1)},
        // Fields out of range become their lower bound.
        {26, 13, 0, 24, 60, EncodeDate(2026, 1, 1)},
    };
    for (const Case& c : cases) {
        TRegisterImage& image = Mid();
        SetStart(image, c.year, c.month, c.day, c.hour, c.minute);
        Boxes.Texts.clear();
        EXPECT_TRUE(SameDateTime(DecodeStartTime(image, false), c.expected));
        EXPECT_TRUE(Boxes.Texts.isEmpty()) << "no message unless asked";
        // The flag controls the message and nothing else: the decoded time has to be the same with
        // and without it.
        EXPECT_TRUE(SameDateTime(DecodeStartTime(image, true), c.expected));
        ASSERT_EQ(Boxes.Texts.size(), 1);
        EXPECT_EQ(Boxes.Texts[0], "Error in recorder start date");
        EXPECT_EQ(Boxes.Captions[0], "");
        // The type combines several settings in one number, so the icon is compared under its mask
        // and the foreground bit is tested separately.
        EXPECT_EQ(Boxes.Types[0] & MB_ICONMASK, MB_ICONERROR);
        EXPECT_TRUE(Boxes.Types[0] & MB_SETFOREGROUND);
    }

    // One year ahead is still taken.
    TRegisterImage& image = Mid();
    SetStart(image, 27, 1, 2, 3, 4);
    Boxes.Texts.clear();
    // The limit is one year past the fixed clock: 2027 is accepted, while 2028 in the table above
    // was brought back to 2026.
    EXPECT_TRUE(SameDateTime(DecodeStartTime(image, true), EncodeDateTime(2027, 1, 2, 3, 4, 0, 0)));
    EXPECT_TRUE(Boxes.Texts.isEmpty());
}

TEST_F(IntervalDecodingTest, ImpossibleInitiation)
{
    UseRecorder(TavikZibboNr, 2);
    TRegisterImage& image = Mid();
    SetInitiation(image, 2026, 2, 30, 9, 30, 0);  // 30 February
    TDateTime start = 0;
    // As with a stored start, an impossible calendar date becomes 1 January 2000 and keeps its
    // time, 09:30.
    EXPECT_TRUE(SameDateTime(DecodeInitiationAndStartTime(image, false, start), EncodeDateTime(2000, 1, 1, 9, 30, 0, 0)));
    EXPECT_TRUE(Boxes.Texts.isEmpty());
    DecodeInitiationAndStartTime(image, true, start);
    EXPECT_EQ(Boxes.Texts, QStringList{"Error in recorder start date"});

    // A bad field and a bad delay time: both messages, the date one first.
    Boxes.Texts.clear();
    SetInitiation(image, 2026, 3, 14, 25, 30, 0);
    image[64] = 75;  // 75 delay minutes cannot be a time
    const TDateTime initiation = DecodeInitiationAndStartTime(image, true, start);
    // Hour 25 is out of range and becomes 0, so the result is 00:30 on the unchanged date.
    EXPECT_TRUE(SameDateTime(initiation, EncodeDateTime(2026, 3, 14, 0, 30, 0, 0)));
    EXPECT_EQ(Boxes.Texts, (QStringList{"Error in recorder Initiation time", "Error in recorder delay time"}));
    // A delay that cannot be read as a time adds nothing, so the start equals the initiation.
    EXPECT_TRUE(SameDateTime(start, initiation));
}

TEST_F(IntervalDecodingTest, InitIntervalCalcState)
{
    SingleInterval() = TSingleInterval{1, 2, 3, QString()};
    TwoIntervalDefinition()[0].Count = 11;
    TwoIntervalDefinition()[1] = TTwoIntervalRow{0, 10, 0, 22};
    InitIntervalCalcState();
    // With a single interval, both results take its length, 3600 + 120 + 3 = 3723 s, and both
    // counts are 25700; the two-interval rows are not used.
    EXPECT_DOUBLE_EQ(Interval1Seconds(), 3723);
    EXPECT_DOUBLE_EQ(Interval2Seconds(), 3723);
    EXPECT_EQ(Interval1Count(), 25700);
    EXPECT_EQ(Interval2Count(), 25700);

    MultipleIntervals() = true;
    InitIntervalCalcState();
    // With multiple intervals, interval 1 stays at 3723 s and takes its count from the first row.
    // Interval 2 takes both from the second row: 10 minutes are 600 s, 22 times.
    EXPECT_DOUBLE_EQ(Interval1Seconds(), 3723);
    EXPECT_DOUBLE_EQ(Interval2Seconds(), 600);
    EXPECT_EQ(Interval1Count(), 11);
    EXPECT_EQ(Interval2Count(), 22);
}

TEST_F(IntervalDecodingTest, IntervalTexts)
{
    TwoIntervalDefinition()[1] = TTwoIntervalRow{12, 5, 9, 42};
    // Interval numbers start at 1, so 2 means the row at index 1. The count is padded with zeros
    // to five digits and the line ends in a lone CR.
    EXPECT_EQ(MeasIntervalLine(2), "2. Measurement interval : 12:05:09      00042\r");

    IntervalSequence() = TIntSeq{1, 3, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8};
    MeasurementIntervals()[2] = TMeasIT{0, 30, 0, 120, 7, {}};
    EXPECT_EQ(MeasITLine(3), "3. Measurement interval : 00:30:00      00120\r");
    EXPECT_EQ(MeasITLine(2), "");  // not in the sequence
    EXPECT_EQ(IntSeqText(), "1-3-1-3-0-0-0-0-0-0-0-0-0-8");

    UseRecorder(TavikGPSNr, 1);
    // The GPS type adds a further column, the row's fifth value padded to three digits: 7 becomes
    // 007.
    EXPECT_EQ(MeasITLine(3), "3. Measurement interval : 00:30:00      00120     007\r");

    SingleInterval() = TSingleInterval{3, 4, 5, QString()};
    // Assigning the numbers leaves Text empty, so it must be refreshed by this call after a
    // change.
    UpdateIntervalText();
    EXPECT_EQ(SingleInterval().Text, "03:04:05");
}

TEST_F(IntervalDecodingTest, RoundCountToWholeMinutes)
{
    // The count is raised until interval times count is a whole number of minutes: 20 s x 10 is
    // 200 s, and 12 gives 240 s, or 4 minutes. An interval of 0 leaves the count alone. For 7 s
    // the count itself must be a multiple of 60; after 65530 that would be 65580, too large for 16
    // bits, hence 65520.
    struct Case {
        int interval, count, expected;
    } cases[] = {
        {20, 10, 12}, {45, 1, 4}, {60, 7, 7}, {7, 65519, 65520}, {0, 9, 9},
        // Above the largest count: downward.
        {7, 65530, 65520},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundCountToWholeMinutes(static_cast<uint16_t>(c.interval), c.count), c.expected)
            << c.interval << " x " << c.count;
}

TEST_F(IntervalDecodingTest, ReconvertStartAndUtcRecorder)
{
    UseRecorder(TavikZibboNr, 2);
    // A leftover delay that the call has to clear, since the start time it is given already stands
    // by itself.
    StartDelaySeconds() = 99;
    ApplyReconvertStartTime(EncodeDateTime(2026, 7, 8, 9, 10, 11, 0));
    EXPECT_EQ(StartTimeFields(), (TStartTimeFields{26, 7, 8, 9, 10, 0}));
    EXPECT_DOUBLE_EQ(StartDelaySeconds(), 0);

    // The satellite pop-up tag keeps UTC in BCD; the fields are local time.
    const ScopedTimeZone zone("CET-1");
    UseRecorder(PTHverixNr, 1);
    TRegisterImage& image = Mid();
    // In BCD the hex digits read as decimal ones, so 0x26 is year 26 and 0x45 is minute 45.
    // Registers 61 to 65 hold year, month, day, hour and minute.
    image[61] = 0x26;
    image[62] = 0x01;
    image[63] = 0x15;
    image[64] = 0x23;
    image[65] = 0x45;
    EXPECT_TRUE(SameDateTime(DecodeStartTime(image, true), EncodeDateTime(2026, 1, 15, 23, 45, 0, 0)));
    DecodeStartTimeAndIntervals(true);
    // The zone CET-1 is one hour ahead of UTC, so 23:45 on the 15th becomes 00:45 on the 16th; the
    // hour was chosen so that the day has to change too.
    EXPECT_EQ(StartTimeFields(), (TStartTimeFields{26, 1, 16, 0, 45, 0}));
}

TEST_F(IntervalDecodingTest, AReconvertStartOutsideTheFieldYearsTakesTheMeasurementsStart)
{
    // The measurement started on 2 November 2026 at 08:15.
    UseRecorder(TavikKestoHrtNr, 31);
    TRegisterImage& image = Mid();
    SetInitiation(image, 2026, 11, 1, 7, 30, 45);
    SetStart(image, 26, 11, 2, 8, 15);
    struct Case {
        TDateTime start;
        TStartTimeFields expected;
    } cases[] = {
        {EncodeDateTime(2026, 12, 24, 18, 5, 0, 0), {26, 12, 24, 18, 5, 0}},
        {EncodeDateTime(2099, 12, 31, 23, 59, 0, 0), {99, 12, 31, 23, 59, 0}},
        // Unset (22.06.1905), and years the two digits cannot hold.
        {2000.0, {26, 11, 2, 8, 15, 0}},
        {EncodeDateTime(1999, 12, 31, 12, 0, 0, 0), {26, 11, 2, 8, 15, 0}},
        {EncodeDateTime(2100, 1, 1, 0, 0, 0, 0), {26, 11, 2, 8, 15, 0}},
    };
    for (const Case& c : cases) {
        // Set again for each case, so that the check below proves this call cleared the delay and
        // not an earlier one.
        StartDelaySeconds() = 99;
        ApplyReconvertStartTime(c.start);
        // In the last three cases the given start is refused and the fields come from registers 24
        // to 28 of the shared image, so that image must still be loaded when this is called.
        EXPECT_EQ(StartTimeFields(), c.expected) << c.start;
        EXPECT_DOUBLE_EQ(StartDelaySeconds(), 0) << c.start;
    }
}

TEST_F(IntervalDecodingTest, ImageFields)
{
    TRegisterImage image(130);
    image[115] = 4;
    image[128] = 9;
    // Position n of the sequence is register 114 + n, counted from 1, so the fourteen positions
    // take up registers 115 to 128.
    EXPECT_EQ(GetIntervalSequenceByte(image, 130, 1), 4);
    EXPECT_EQ(GetIntervalSequenceByte(image, 130, 14), 9);
    // The size passed in sets the limit, not the image's own length: register 128 exists and holds
    // 9, but lies beyond 120.
    EXPECT_EQ(GetIntervalSequenceByte(image, 120, 14), 0);  // beyond the size in use

    image[6] = 5;  // 5 March 2026
    image[7] = 3;
    image[8] = 26;
    EXPECT_EQ(RecorderAgeInDays(image), 11);  // the clock's 14:05 rounds up to the next day
    SetFixedClock(EncodeDateTime(2026, 3, 15, 9, 0, 0, 0));
    // At 14:05 the age was about 10.59 days and rounded to 11; at 09:00 it is 10.375 days and
    // rounds to 10.
    EXPECT_EQ(RecorderAgeInDays(image), 10);
    image[6] = 31;  // 31 February: taken as 1 January 2000
    image[7] = 2;
    EXPECT_EQ(RecorderAgeInDays(image), static_cast<int>(EncodeDate(2026, 3, 15) - EncodeDate(2000, 1, 1)));

    // A short image decodes leniently: the missing registers read 0.
    UseRecorder(TavikZibboNr, 2);
    // With 30 registers the date is present, but the delay and interval registers from 62 on lie
    // past the end.
    MIDImage() = TRegisterImage(30);
    SetInitiation(MIDImage(), 2026, 3, 14, 9, 30, 0);
    DecodeStartTimeAndIntervals(false);
    EXPECT_EQ(StartTimeFields().Day, 14);
    EXPECT_DOUBLE_EQ(Interval1Seconds(), 0);
}

TEST_F(IntervalDecodingTest, SmallHelpers)
{
    EXPECT_DOUBLE_EQ(DhmsToSeconds(1, 2, 3, 4), 93784);
    // A value that is too large goes to the lower bound, not to the nearest one: 60 in the range 0
    // to 59 becomes 0.
    EXPECT_EQ(ClampField(60, 0, 59), 0);
    EXPECT_EQ(ClampField(0, 1, 12), 1);
    EXPECT_EQ(ClampField(12, 1, 12), 12);
    uint16_t v = 13;
    // CheckField corrects its argument in place as well as reporting it, so v is 1 after this
    // call.
    EXPECT_FALSE(CheckField(v, 1, 12));
    EXPECT_EQ(v, 1);
    v = 12;
    EXPECT_TRUE(CheckField(v, 1, 12));
    EXPECT_EQ(v, 12);
}

}  // namespace

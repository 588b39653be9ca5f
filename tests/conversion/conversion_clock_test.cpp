/*
 * Checks the clock that gives each converted measurement its date, time and elapsed seconds. A
 * test selects a recorder type and firmware, writes interval rows and a sequence into the
 * measurement image and sets the start time, all of it global state that the fixture resets. A
 * stamping run then arms the time stamps, builds the interval table and calls NextMeasurement once
 * per measurement, in that order. After each call the current texts, totals and interval position
 * can be read from the globals.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <functional>

#include "conversion/conversion_clock.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/sequence_settings.h"
#include "test_support.h"

namespace {

// Interval row i of the measurement image starts at 66 + 7 (i - 1); slot s
// of the sequence is register 114 + s.
constexpr int RowBase = 66;

class ConversionClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because the steps after it fill the globals again.
        // SetupDatFormatSettings follows the assignment of the options it works from.
        ResetGlobals();
        UseAllRecorderTypes();
        DatFormatOptions() = TDatFormatOptions();
        SetupDatFormatSettings();
        MIDImage() = TRegisterImage(400);
    }
    void TearDown() override { ResetGlobals(); }

    // Type and firmware decide how the bytes of an interval row are read, so they must be set
    // before the table is built.
    static void UseRecorder(TLoggerType AType, int AVersion)
    {
        CurrentLogger().SetTypeNr(AType);
        CurrentLogger().SetRecVersion(static_cast<uint8_t>(AVersion));
    }

    // The year has two digits, 21 standing for 2021. ADelay is in seconds and is added to the
    // start time.
    static void Start(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond, double ADelay = 0)
    {
        StartTimeFields() = {static_cast<uint16_t>(AYear), static_cast<uint16_t>(AMonth),
                             static_cast<uint16_t>(ADay),  static_cast<uint16_t>(AHour),
                             static_cast<uint16_t>(AMinute), static_cast<uint16_t>(ASecond)};
        StartDelaySeconds() = ADelay;
    }

    // Interval row ARow, bytes b[0..6].
    static void Row(int ARow, std::initializer_list<int> ABytes)
    {
        // Row 3 starts at 66 + 14 = 80. Bytes that are not listed keep what the image held before.
        int k = 0;
        for (int b : ABytes)
            MIDImage()[RowBase + 7 * (ARow - 1) + k++] = static_cast<uint8_t>(b);
    }

    static void Sequence(std::initializer_list<int> AEntries)
    {
        // Counting starts at 1, so the first entry goes to register 115, right after row 7, which
        // ends at 114. Slots not listed keep their old content, which is zero only in a fresh
        // image.
        int s = 1;
        for (int e : AEntries)
            MIDImage()[114 + s++] = static_cast<uint8_t>(e);
    }

    // The stamps of the first ACount measurements of a first conversion;
    // AAfterTable runs once the interval table is built.
    static QStringList Stamps(int ACount, bool AReconvert = false, const std::function<void()>& AAfterTable = {})
    {
        ArmTimeStamps(AReconvert);
        // Two-interval types keep their intervals in another layout without a sequence, so they
        // have their own table builder.
        if (IsTwoIntervalType(CurrentLogger().TypeNr()))
            InitTwoIntervalTable(AReconvert);
        else
            BuildIntervalTable(AReconvert);
        // The hook has to run here: values it set earlier would be overwritten when the table is
        // built.
        if (AAfterTable)
            AAfterTable();
        QStringList stamps;
        int measNr = 0;
        for (int i = 0; i < ACount; ++i) {
            // The first call stamps the start time itself; the later calls step the clock by the
            // interval in force. measNr is passed along from call to call.
            NextMeasurement(measNr, true, true);
            stamps << CurDateTimeText();
        }
        return stamps;
    }
};

TEST_F(ConversionClockTest, CalendarCarriesOverMonthLeapDayAndCentury)
{
    // Old layout (type 2, firmware 1): hours, minutes and seconds bytes.
    UseRecorder(TavikTarvoNr, 1);
    Sequence({1});

    // The count of 100 is far above the few measurements taken, so the interval never runs out in
    // this test.
    Row(1, {0, 1, 0, 0, 0, 100, 0});  // 1 hour
    Start(21, 1, 31, 23, 30, 0);
    EXPECT_EQ(Stamps(2), (QStringList{"31.01.21 23:30:00", "01.02.21 00:30:00"}));

    Row(1, {0, 24, 0, 0, 0, 100, 0});  // 1 day
    // 2024 is a leap year and passes through 29 February; the same step from 28 February 2023 goes
    // straight to 1 March.
    Start(24, 2, 28, 12, 0, 0);
    EXPECT_EQ(Stamps(3), (QStringList{"28.02.24 12:00:00", "29.02.24 12:00:00", "01.03.24 12:00:00"}));
    Start(23, 2, 28, 12, 0, 0);
    EXPECT_EQ(Stamps(2), (QStringList{"28.02.23 12:00:00", "01.03.23 12:00:00"}));

    Row(1, {0, 2, 0, 0, 0, 100, 0});  // 2 hours
    // Two hours from 23:00 cross midnight, month, year and century at once, and the two-digit year
    // goes from 99 to 00.
    Start(99, 12, 31, 23, 0, 0);
    EXPECT_EQ(Stamps(2), (QStringList{"31.12.99 23:00:00", "01.01.00 01:00:00"}));
}

TEST_F(ConversionClockTest, IntervalRowsInTheOldMsoAndSettingsByteLayouts)
{
    struct Case {
        TLoggerType type;
        int version;
        std::initializer_list<int> row;
        int seconds;
    };
    // In the first row 1 h 2 min 3 s make 3723, and the 9 at byte 2 must be ignored. The word
    // 0x2C, 0x01 is 300: minutes up to firmware 19, plus the 7 seconds, but plain seconds from 20,
    // where byte 4 no longer counts. Control bit 0x02 turns 5 into 300 s, while 0x01 leaves it at
    // 5.
    const Case cases[] = {
        // hours byte, minutes byte at 3, seconds byte at 4
        {TavikTarvoNr, 1, {0, 1, 9, 2, 3, 0x34, 0x12}, 3723},
        // minutes word, seconds byte at 4
        {TavikQuelpNr, 11, {0, 2, 0, 9, 5, 0x34, 0x12}, 125},
        {TavikQuelpNr, 19, {0, 0x2C, 0x01, 0, 7, 0x34, 0x12}, 300 * 60 + 7},
        // seconds word; bit 1 of the control byte makes it minutes
        {TavikQuelpNr, 20, {0, 0x2C, 0x01, 0, 7, 0x34, 0x12}, 300},
        {TavikQuelpNr, 20, {0x02, 5, 0, 0, 7, 0x34, 0x12}, 300},
        {TavikQuelpNr, 20, {0x01, 5, 0, 0, 7, 0x34, 0x12}, 5},
    };
    for (const Case& c : cases) {
        UseRecorder(c.type, c.version);
        MIDImage() = TRegisterImage(400);
        Row(3, c.row);
        // The sequence names row 3 first although row 1 is empty. The entry number is therefore 3,
        // counted from 1, while its data sits at index 2 of the arrays.
        Sequence({3, 1});
        BuildIntervalTable(false);
        const TConvIntervalTable& t = ConvIntervalTable();
        EXPECT_EQ(t.ConvIntervalSeconds[2], c.seconds) << "type " << int(c.type) << " version " << c.version;
        // The count is stored low byte first: 0x34, 0x12 gives 0x1234.
        EXPECT_EQ(t.ConvIntervalCounts[2], 0x1234);
        EXPECT_EQ(t.ConvIntervalSeconds[0], 0);
        EXPECT_EQ(t.ConvIntervalIndex, 3);  // the first slot's entry
        EXPECT_EQ(t.ConvIntervalSequence[1], 1);
    }
}

TEST_F(ConversionClockTest, SevenEntrySequenceWithNullIntervalsAndWrap)
{
    // Type 3 from firmware 31 supports null intervals; firmware 30 does not.
    Start(21, 6, 1, 0, 0, 0);
    auto setUp = [this](int AVersion, std::initializer_list<int> ASequence) {
        UseRecorder(TavikQuelpNr, AVersion);
        // A fresh image clears the sequence slots of the case before; otherwise an old entry would
        // stay behind a shorter list.
        MIDImage() = TRegisterImage(400);
        Row(1, {0, 10, 0, 0, 0, 2, 0});     // 10 s, 2 measurements per visit
        Row(2, {0x02, 1, 0, 0, 0, 5, 0});   // 1 min, 5 per visit
        Sequence(ASequence);
    };

    // 1, 0, 0, ...: the search for the next entry wraps to slot 1.
    setUp(31, {1});
    EXPECT_EQ(Stamps(5), (QStringList{"01.06.21 00:00:00", "01.06.21 00:00:10", "01.06.21 00:00:20",
                                      "01.06.21 00:00:30", "01.06.21 00:00:40"}));
    EXPECT_EQ(ConvIntervalTable().ConvSequenceSlot, 1);

    // 1, 0, 2: the null slot is skipped; without the support it reads as entry 1.
    setUp(31, {1, 0, 2});
    // Two steps of 10 s use up entry 1, slot 2 is passed over, and entry 2 continues in steps of
    // one minute.
    EXPECT_EQ(Stamps(5), (QStringList{"01.06.21 00:00:00", "01.06.21 00:00:10", "01.06.21 00:00:20",
                                      "01.06.21 00:01:20", "01.06.21 00:02:20"}));
    // With firmware 30 slot 2 counts as a second visit to entry 1, so four steps of 10 s come
    // before the first minute.
    setUp(30, {1, 0, 2});
    EXPECT_EQ(Stamps(6), (QStringList{"01.06.21 00:00:00", "01.06.21 00:00:10", "01.06.21 00:00:20",
                                      "01.06.21 00:00:30", "01.06.21 00:00:40", "01.06.21 00:01:40"}));

    // The change of entry is marked and restarts the secondary cycle.
    setUp(31, {1, 0, 2});
    ArmTimeStamps(false);
    BuildIntervalTable(false);
    int measNr = 0;
    NextMeasurement(measNr, false, true);
    NextMeasurement(measNr, false, true);
    EXPECT_FALSE(IntervalJustChanged());
    // A value other than 0 is planted so that the restart of the cycle can be seen.
    PassState().SecondaryCount = 5;
    // This call still makes the second 10 s step, but it uses up entry 1's count of 2 and so
    // already moves on to entry 2. The new interval shows in the stamp after it.
    NextMeasurement(measNr, false, true);
    EXPECT_TRUE(IntervalJustChanged());
    EXPECT_EQ(ConvIntervalIndex(), 2);
    EXPECT_EQ(PassState().SecondaryCount, 0);
    // The mark lasts for one measurement only.
    NextMeasurement(measNr, false, true);
    EXPECT_FALSE(IntervalJustChanged());
}

TEST_F(ConversionClockTest, StartDelayIsRoundedUpToAMinuteFromTheMinuteLayout)
{
    Row(1, {0, 10, 0, 0, 0, 100, 0});
    Sequence({1});
    // A delay of 90 s becomes two full minutes with firmware 11 and stays 1 min 30 s with firmware
    // 10. Only the first stamp is compared, so the interval does not matter.
    Start(21, 6, 1, 10, 0, 0, 90);
    UseRecorder(TavikQuelpNr, 11);
    EXPECT_EQ(Stamps(1).constFirst(), "01.06.21 10:02:00");
    UseRecorder(TavikQuelpNr, 10);
    EXPECT_EQ(Stamps(1).constFirst(), "01.06.21 10:01:30");
}

TEST_F(ConversionClockTest, TwoIntervalTypesAlternateAndKeepFractionsInTheTotal)
{
    UseRecorder(PelluneRoderNr, 10);
    Start(21, 6, 1, 0, 0, 0);
    // The image's two intervals (hours word, minutes, seconds, count word):
    // 1 minute twice, then 10 minutes once. Whatever the intervals held
    // before, the conversion takes the image's.
    MIDImage()[69] = 1;
    MIDImage()[71] = 2;
    MIDImage()[77] = 10;
    MIDImage()[79] = 1;
    Interval1Seconds() = Interval2Seconds() = 3600;
    // One round lasts 1 + 1 + 10 = 12 minutes, so the pattern starts again at 00:12.
    EXPECT_EQ(Stamps(7), (QStringList{"01.06.21 00:00:00", "01.06.21 00:01:00", "01.06.21 00:02:00",
                                      "01.06.21 00:12:00", "01.06.21 00:13:00", "01.06.21 00:14:00",
                                      "01.06.21 00:24:00"}));

    // A step of 10.5 s moves the clock by 10 s; the total keeps the half.
    const auto tenAndAHalf = [] {
        // Set through the hook because building the table takes the intervals from the image. The
        // count of 1000 keeps the second interval out of the run.
        Interval1Seconds() = 10.5;
        Interval1Count() = 1000;
    };
    EXPECT_EQ(Stamps(3, false, tenAndAHalf),
              (QStringList{"01.06.21 00:00:00", "01.06.21 00:00:10", "01.06.21 00:00:20"}));
    // Two steps of 10.5 s make 21 s, while the clock shows only 20.
    EXPECT_DOUBLE_EQ(ConvClock().Cumulative, 21.0);
    EXPECT_EQ(ElapsedTotal().Seconds, 21);
}

TEST_F(ConversionClockTest, LinearTimeAdjustmentAddsOrSubtractsOneMinutePerPeriod)
{
    UseRecorder(TavikTarvoNr, 1);
    Row(1, {0, 1, 0, 0, 0, 100, 0});  // 1 hour
    Sequence({1});
    Start(21, 6, 1, 0, 0, 0);
    LinearTimeAdjust() = true;
    // The period is in seconds: 7200 is two steps of one hour.
    LinearTimePeriod() = 7200;

    LinearTimeMinutes() = 1;  // "Add the value"
    // The minute is added when the clock reaches 02:00 and again when it reaches 04:01, giving
    // 02:01 and 04:02.
    EXPECT_EQ(Stamps(5), (QStringList{"01.06.21 00:00:00", "01.06.21 01:00:00", "01.06.21 02:01:00",
                                      "01.06.21 03:01:00", "01.06.21 04:02:00"}));

    LinearTimeMinutes() = -1;  // "Subtract the value"
    // The second minute comes off one measurement later than it was added above: after 01:59 two
    // steps lead only to 03:59, short of the next two hours, so 04:59 becomes 04:58.
    EXPECT_EQ(Stamps(6), (QStringList{"01.06.21 00:00:00", "01.06.21 01:00:00", "01.06.21 01:59:00",
                                      "01.06.21 02:59:00", "01.06.21 03:59:00", "01.06.21 04:58:00"}));

    // Taking a minute from a 30-second step moves the clock back, across the year.
    Row(1, {0, 0, 0, 0, 30, 100, 0});
    // The period now equals the step, so the adjustment of -1 minute still set applies at once: 10
    // + 30 - 60 puts the clock 20 s before midnight.
    LinearTimePeriod() = 30;
    Start(21, 1, 1, 0, 0, 10);
    EXPECT_EQ(Stamps(2), (QStringList{"01.01.21 00:00:10", "31.12.20 23:59:40"}));
}

TEST_F(ConversionClockTest, TimeShiftCorrectionOfType32)
{
    UseRecorder(TavikKestoHrtActivityNr, 9);
    MIDImage().SetWord(141, 100);  // 100 Hz
    Row(1, {0, 30, 0, 0, 0, 100, 0});
    Sequence({1});
    Start(21, 6, 1, 12, 0, 0);
    TimeShiftCorrectionOn() = true;
    ArmTimeStamps(false);
    BuildIntervalTable(false);
    int measNr = 0;
    QStringList stamps;
    // At 100 Hz the correction is -1 s. It applies only to a step with the flag pending, so the
    // steps are 29, 30 and 29 s, and NextMeasurement clears the flag once it is used.
    for (bool pending : {false, true, false, true}) {
        TimeShiftPending() = pending;
        NextMeasurement(measNr, false, true);
        stamps << CurTimeText();
    }
    EXPECT_EQ(stamps, (QStringList{"12:00:00", "12:00:29", "12:00:59", "12:01:28"}));
    EXPECT_FALSE(TimeShiftPending());

    struct Case {
        int rate;
        int withoutSave;
        int withSave;
    };
    // Most rates sit on either side of a change, such as 89 and 90 or 649 and 650. Saving the
    // buffer lowers the result by one, except at 69, where it stays 0.
    const Case cases[] = {{69, 0, 0},    {70, 1, 0},    {89, 1, 0},    {90, -1, -2},  {114, -1, -2},
                          {115, 0, -1},  {139, 0, -1},  {140, -1, -2}, {180, 0, -1},  {250, -1, -2},
                          {350, 0, -1},  {450, -1, -2}, {649, -1, -2}, {650, 0, -1}};
    for (const Case& c : cases) {
        MIDImage().SetWord(141, static_cast<uint16_t>(c.rate));
        // Index 0 holds the features of row 1, the only entry in the sequence.
        IntervalFeatures()[0].SaveBuffer = 0;
        EXPECT_EQ(TimeShiftCorrection(), c.withoutSave) << c.rate;
        IntervalFeatures()[0].SaveBuffer = 1;
        EXPECT_EQ(TimeShiftCorrection(), c.withSave) << c.rate;
    }
}

TEST_F(ConversionClockTest, TextsFollowTheDataFileFormat)
{
    UseRecorder(TavikTarvoNr, 1);
    Row(1, {0, 1, 0, 0, 0, 100, 0});
    Sequence({1});
    Start(21, 3, 4, 9, 5, 7);
    DatFormatOptions().DateOrder = 1;
    DatFormatOptions().DateSeparatorOption = 1;
    DatFormatOptions().TimeSeparatorOption = 1;
    DatFormatOptions().DateTimeSeparate = 1;
    // The options changed after SetUp had prepared the settings, so they are prepared again before
    // any text is made.
    SetupDatFormatSettings();
    EXPECT_EQ(Stamps(1).constFirst(), "03/04/21\t09.05.07");
    EXPECT_EQ(CurDateText(), "03/04/21");
    EXPECT_EQ(CurTimeText(), "09.05.07");
    // The format options touch the texts only; the date value keeps the full year 2021.
    EXPECT_DOUBLE_EQ(CurMeasDateTime(), EncodeDateTime(2021, 3, 4, 9, 5, 7, 0));
    EXPECT_EQ(TwoDigitText(7), "07");
    // Padding fills up to two digits and never cuts a longer number.
    EXPECT_EQ(TwoDigitText(123), "123");
}

TEST_F(ConversionClockTest, ReconversionCountsElapsedTimeFromTheFirstConvertedMeasurement)
{
    UseRecorder(TavikTarvoNr, 1);
    Row(1, {0, 1, 0, 0, 0, 100, 0});
    Sequence({1});
    Start(21, 6, 1, 0, 0, 0);
    ConvertAllMeasurements() = false;
    ConvertFromMeasurement() = 3;
    ConvertToMeasurement() = 5;
    ArmTimeStamps(true);
    BuildIntervalTable(true);  // UseMidIntervals: from the image
    int measNr = 0;
    QList<qint64> elapsed;
    for (int i = 0; i < 6; ++i) {
        NextMeasurement(measNr, false, false);
        elapsed << ElapsedSeconds().Seconds;
    }
    // Measurements 1 to 3 read 0, since 3 is the first one converted. Numbers 4 and 5 add an hour
    // each, and 6 lies beyond the range and leaves the value at 7200.
    EXPECT_EQ(elapsed, (QList<qint64>{0, 0, 0, 3600, 7200, 7200}));
    EXPECT_EQ(ElapsedSeconds().Hours, 2);
    EXPECT_EQ(PassState().Formula.ElapsedSeconds, 7200);
    // The total ignores the range: six measurements are five steps of an hour.
    EXPECT_EQ(ElapsedTotal().Seconds, 5 * 3600);
}

TEST_F(ConversionClockTest, ReconversionMayTakeTheIntervalsFromTheSequenceDefinition)
{
    UseRecorder(TavikQuelpNr, 31);
    // This row is not used until the last check, where the first conversion reads its 10 s.
    Row(1, {0, 10, 0, 0, 0, 2, 0});
    UseMidIntervals() = false;

    // A temperature-depth recorder that measures a secondary quantity.
    UseRecorder(TavikZibboNr, 9);
    MultipleIntervals() = false;
    SingleInterval().Hours = 1;
    SingleInterval().Minutes = 2;
    SingleInterval().Seconds = 3;
    IntervalCount() = 600;
    IntervalPrimary() = 2;
    IntervalSecondaryCounter() = 4;
    BuildIntervalTable(true);
    // Every entry: the single interval, its count, its selection 2 (the
    // second of the pair) every 4th measurement.
    TIntervalFeatures second;
    second.SecondaryOn = 1;
    second.SelectSecond = 1;
    second.SecondaryCount = 4;
    // 1 h 2 min 3 s make 3723 s. All seven entries must be equal, as the single interval stands
    // for every row.
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(ConvIntervalTable().ConvIntervalSeconds[static_cast<size_t>(i)], 3723);
        EXPECT_EQ(ConvIntervalTable().ConvIntervalCounts[static_cast<size_t>(i)], 600);
        EXPECT_EQ(IntervalFeatures()[static_cast<size_t>(i)], second) << i;
    }
    EXPECT_EQ(ConvIntervalSequence()[13], 1);

    MultipleIntervals() = true;
    MeasurementIntervals()[1].H = 0;
    MeasurementIntervals()[1].M = 5;
    MeasurementIntervals()[1].S = 0;
    MeasurementIntervals()[1].N = 7;
    MeasurementIntervals()[1].G = 3;
    IntervalTypePrimary()[1] = 1;
    // The sequence is cleared so that row 2 in the first slot is its only entry; ConvIntervalIndex
    // counts from 1 and gives 2.
    IntervalSequence().fill(0);
    IntervalSequence()[0] = 2;
    BuildIntervalTable(true);
    EXPECT_EQ(ConvIntervalTable().ConvIntervalSeconds[1], 300);
    EXPECT_EQ(ConvIntervalTable().ConvIntervalCounts[1], 7);
    EXPECT_EQ(ConvIntervalIndex(), 2);
    // Row 2 measures the first of the pair every 3rd measurement; the rows
    // without a selection measure none.
    TIntervalFeatures first;
    first.SecondaryOn = 1;
    first.SelectFirst = 1;
    first.SecondaryCount = 3;
    EXPECT_EQ(IntervalFeatures()[1], first);
    EXPECT_EQ(IntervalFeatures()[0], TIntervalFeatures());

    // A recorder without the selection keeps its features clear.
    UseRecorder(TavikQuelpRFNr, 5);
    BuildIntervalTable(true);
    EXPECT_EQ(IntervalFeatures()[1], TIntervalFeatures());

    // A first conversion always reads the image.
    UseRecorder(TavikQuelpNr, 31);
    BuildIntervalTable(false);
    EXPECT_EQ(ConvIntervalTable().ConvIntervalSeconds[0], 10);
}

}  // namespace

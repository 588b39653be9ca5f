// The validation and correction rules of the sequence dialogs, as tables of
// entries and what the rule makes of them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"
#include "programming/sequence_record.h"
#include "sequence_dialogs/nms_interval.h"
#include "programming/settings_image.h"
#include "sequence_dialogs/sequence_rules.h"
#include "test_support.h"

namespace {

// Feeds tables of dialog entries to the validation rules and compares the corrected entry, the
// verdict and the exact notice text. Some rules change the entry they are given, others return a
// result holding the corrected copy. What a rule does also depends on globals: the recorder type
// and firmware of CurrentLogger, production mode, the proposed start, the clock and the loaded
// heart filters, which is why SetUp starts from a reset and a known recorder. The last tests cover
// the exclusion between interval features and the choice of a heart filter row.
class SequenceRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikTarvoNr);
        CurrentLogger().SetRecVersion(10);
    }
    // The clock is overridden for the whole process, so a test that fixed it would hand its time
    // on to the next one.
    void TearDown() override { SetClockOverride({}); }
};

// Compared word for word with the notices. The table in MultiIntervalCorrections refers to these
// two texts as C and W.
const QString Combination = QStringLiteral("Only the combinations hour, min, sec or hour-min is allowed");
const QString WholeMinutes = QStringLiteral("Sec times number must be multiples of 60");

TEST_F(SequenceRules, SingleIntervalCorrections)
{
    struct Case {
        TIntervalEntry in;
        bool secondsShown;
        TIntervalEntry out;
        const char* line2;
    };
    // Hours and minutes win over seconds. An interval of all zeros gets the smallest repair the
    // dialog can show: 10 seconds, or 1 minute when the seconds field is hidden.
    const Case cases[] = {
        {{1, 0, 30}, true, {1, 0, 0}, "Sec. was cleared"},
        {{0, 5, 30}, true, {0, 5, 0}, "Sec. was cleared"},
        {{0, 0, 0}, true, {0, 0, 10}, "Sec. was changed to 10"},
        {{0, 0, 0}, false, {0, 1, 0}, "Min. was changed to 1"},
        {{0, 0, 30}, true, {0, 0, 30}, ""},
        {{2, 15, 0}, true, {2, 15, 0}, ""},
    };
    for (const Case& c : cases) {
        // The rule corrects its argument in place, so it works on a copy and the table row stays
        // usable for the comparison.
        TIntervalEntry e = c.in;
        const TNoticeLines lines = CorrectSingleInterval(e, c.secondsShown);
        EXPECT_EQ(e, c.out) << c.line2;
        EXPECT_EQ(lines.Line2, QLatin1String(c.line2));
        EXPECT_EQ(lines.Any(), *c.line2 != 0);
    }
}

TEST_F(SequenceRules, TwoIntervalFindings)
{
    struct Case {
        TTwoIntervalRow first;
        TTwoIntervalRow second;
        bool finding;
    };
    // This rule only reports and corrects nothing. A finding in either row is enough, and the
    // whole-minutes test concerns rows given in seconds: 0:01:00 x 7 passes with its odd count.
    const Case cases[] = {
        {{0, 0, 7, 100}, {0, 5, 0, 3}, true},    // 700 s is not whole minutes
        {{0, 0, 6, 100}, {0, 5, 0, 3}, false},   // 600 s
        {{0, 1, 0, 10}, {0, 0, 7, 100}, true},
        {{1, 0, 30, 10}, {0, 5, 0, 3}, true},    // seconds with hours
        {{0, 0, 0, 10}, {0, 5, 0, 3}, true},     // all zero
        {{0, 1, 0, 10}, {0, 0, 0, 3}, true},
        {{0, 1, 0, 7}, {2, 0, 0, 1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TwoIntervalHasFinding({c.first, c.second}), c.finding)
            << c.first.Seconds << " x " << c.first.Count << " / " << c.second.Seconds << " x " << c.second.Count;
}

// The rows the 14-slot sequence uses, with the count rounded to whole
// minutes (up first), seconds cleared beside hours or minutes, and odd
// counts made even for a temperature-only recorder.
TEST_F(SequenceRules, MultiIntervalCorrections)
{
    struct Case {
        TRowEntry type1, type2;
        bool evenCounts;
        TRowEntry out1, out2;
        const char* line1;
        const char* line2;
    };
    // A seconds row needs a count that gives whole minutes: 7 s x 61 is 427 s and goes up to 120
    // (840 s, 14 minutes), 20 s x 10 goes to 12 (4 minutes), and 45 s x 1 to 4 (3 minutes). A row
    // of all zeros is reported but left as it is. For even counts 61 goes up to 62, but 65535 goes
    // down to 65534, because 65536 does not fit 16 bits.
    const Case cases[] = {
        {{0, 0, 7, 61}, {1, 0, 30, 10}, false, {0, 0, 7, 120}, {1, 0, 0, 10}, "C", "W"},
        {{0, 0, 7, 60}, {1, 0, 30, 10}, false, {0, 0, 7, 60}, {1, 0, 0, 10}, "C", ""},
        {{0, 0, 20, 10}, {0, 1, 0, 5}, false, {0, 0, 20, 12}, {0, 1, 0, 5}, "", "W"},
        {{0, 0, 45, 1}, {0, 1, 0, 5}, false, {0, 0, 45, 4}, {0, 1, 0, 5}, "", "W"},
        {{0, 0, 0, 10}, {0, 1, 0, 5}, false, {0, 0, 0, 10}, {0, 1, 0, 5},
         "Not all time interval fields can be zero", ""},
        {{0, 1, 0, 61}, {0, 1, 0, 65535}, true, {0, 1, 0, 62}, {0, 1, 0, 65534},
         "For a T-only logger the number of measurements must be an even number", ""},
        {{0, 1, 0, 7}, {0, 2, 0, 9}, false, {0, 1, 0, 7}, {0, 2, 0, 9}, "", ""},
    };
    // Slots alternate between types 1 and 2, so types 3 to 7 are unused and must stay out of the
    // check.
    TIntSeq seq{};
    for (int s = 0; s < 14; ++s)
        seq[s] = s % 2 == 0 ? 1 : 2;
    for (const Case& c : cases) {
        TRowEntries entries{};
        entries[0] = c.type1;
        entries[1] = c.type2;
        entries[2] = {0, 0, 0, 1};  // unused: never checked
        TMeasITs rows{};
        const TMultiIntervalCheck r = CheckMultiIntervals(entries, rows, seq, true, c.evenCounts);
        const QString l1 = QLatin1String(c.line1) == QLatin1String("C") ? Combination : QLatin1String(c.line1);
        const QString l2 = QLatin1String(c.line2) == QLatin1String("W") ? WholeMinutes : QLatin1String(c.line2);
        EXPECT_EQ(entries[0], c.out1) << c.line1 << c.line2;
        EXPECT_EQ(entries[1], c.out2);
        EXPECT_EQ(r.Lines.Line1, l1);
        EXPECT_EQ(r.Lines.Line2, l2);
        // A row that was corrected still counts as not Ok, so one pass with a correction is not
        // yet an accepted entry.
        EXPECT_EQ(r.Ok(), l1.isEmpty() && l2.isEmpty());
        // Both used types are checked even when the first of them has a finding.
        EXPECT_EQ(r.Checked, (std::vector<int>{1, 2}));
        // The corrected values, not the typed ones, are copied to the measurement rows, and an
        // unused row keeps its default.
        EXPECT_EQ(rows[0].N, c.out1.N);
        EXPECT_EQ(rows[1].S, c.out2.S);
        EXPECT_EQ(rows[2], TMeasIT{});
    }
    // Hidden seconds count as 0.
    TRowEntries entries{};
    // With 30 s shown beside 1 minute this would be a finding. Hidden, the seconds are dropped
    // without a notice, and 61 stays because even counts are not asked for.
    entries[0] = {0, 1, 30, 61};
    TMeasITs rows{};
    TIntSeq ones{};
    ones.fill(1);
    EXPECT_TRUE(CheckMultiIntervals(entries, rows, ones, false, false).Ok());
    EXPECT_EQ(entries[0].S, 0);
}

TEST_F(SequenceRules, SecondaryCounterOfTheSingleInterval)
{
    struct Case {
        TLoggerType type;
        int selection;
        int counter;
        bool pstd;
        // Selects the expected ending of the message: 6 means the counter was cleared, and any
        // other number but 0 that it was changed.
        int error;  // 0: none
        int corrected;
        const char* firstLine;
    };
    // The allowed counters depend on the type. A refused one normally moves up to the next allowed
    // value: 4 to 5 in the first list, 4, 5 and 6 all to 7 in the Bird list, 7 to 8 where counters
    // must be even. At the upper end it has to come down instead, 255 to 254. Being in the list is
    // not always enough: 22 is even, but 65520 / 22 leaves a remainder, while 65520 / 30 is
    // exactly 2184. With selection 0 there is no secondary measurement, so the counter becomes 0.
    const Case cases[] = {
        {TavikTarvoNr, 1, 4, true, 1, 5, "Only values 0,3,5,7,9 -> 255 are allowed "},
        {TavikTarvoNr, 1, 1, true, 1, 3, "Only values 0,3,5,7,9 -> 255 are allowed "},
        {TavikTarvoNr, 1, 254, true, 1, 255, "Only values 0,3,5,7,9 -> 255 are allowed "},
        {TavikTarvoNr, 1, 5, true, 0, 5, ""},
        {TavikBirdNr, 1, 2, false, 3, 3, "Only values 0,3,7,11 -> 255 are allowed "},
        {TavikBirdNr, 1, 4, false, 3, 7, "Only values 0,3,7,11 -> 255 are allowed "},
        {TavikBirdNr, 1, 5, false, 3, 7, "Only values 0,3,7,11 -> 255 are allowed "},
        {TavikBirdNr, 1, 6, false, 3, 7, "Only values 0,3,7,11 -> 255 are allowed "},
        {TavikBirdNr, 1, 7, false, 0, 7, ""},
        {TavikKestoActivityNr, 1, 7, false, 4, 8, "Only values 0,2,4,6 -> 254 are allowed "},
        // 255 is odd as well, but no counter is 256.
        {TavikKestoActivityNr, 1, 255, false, 4, 254, "Only values 0,2,4,6 -> 254 are allowed "},
        {TavikKestoActivityNr, 1, 22, false, 5, 30, "Primary (65520) must be a multiple of secondary"},
        {TavikKestoActivityNr, 1, 30, false, 0, 30, ""},
        {TavikPRNr, 1, 1, false, 2, 2, "1 is not allowed "},
        {TavikQuelpRFNr, 1, 1, false, 0, 1, ""},
        {TavikTarvoNr, 0, 5, true, 6, 0, "With Normal sampling, then no secondary"},
    };
    for (const Case& c : cases) {
        TTdpsSingleInput in;
        in.Type = c.type;
        in.Selection = c.selection;
        in.Counter = c.counter;
        in.PstdType = c.pstd;
        // Ten minutes is a valid interval for each type in the table, so the counter is the one
        // thing that can raise a message.
        in.Interval = {0, 10, 0};
        const TTdpsSingleCheck r = CheckTdpsSingle(in);
        SCOPED_TRACE(std::to_string(c.type) + " / " + std::to_string(c.counter));
        EXPECT_EQ(r.Counter, c.corrected);
        EXPECT_EQ(r.Ok, c.error == 0);
        if (c.error == 0) {
            EXPECT_TRUE(r.Messages.empty());
            continue;
        }
        ASSERT_EQ(r.Messages.size(), 1u);
        EXPECT_EQ(r.Messages[0].Caption, QStringLiteral("Secondary counter error"));
        // The message is a single text with its two lines parted by a carriage return, so the
        // separator is part of what is compared.
        EXPECT_EQ(r.Messages[0].Text,
                  QLatin1String(c.firstLine) + QStringLiteral("\r")
                      + (c.error == 6 ? QStringLiteral("Secondary counter was cleared")
                                      : QStringLiteral("Secondary counter was changed")));
    }
}

// The ECG minimum intervals, the Acc sampling limit and the continuous
// length of the single interval.
TEST_F(SequenceRules, EcgMinimumsAndContinuousLimit)
{
    struct Case {
        TLoggerType type;
        int selection, counter;
        TIntervalEntry interval;
        bool longEcg, production;
        int burst;
        bool continuous;
        int continuousSeconds;
        const char* caption;  // "" passes
        const char* text;
        bool filterCheck;
    };
    // Production mode lowers the ECG minimum. For the Quelp heart-rate type 10 s fails against the
    // normal 15 s but passes in production, and with long ECG 20 s fails against 30 s while
    // production still asks for 8 s. Continuous measurement needs an interval strictly longer than
    // its own length: 5 s against 5 s fails, 10 s passes.
    const Case cases[] = {
        {TavikQuelpHRTNr, 0, 0, {0, 0, 10}, false, false, 0, false, 5, "Second interval error",
         "Interval must be at least 15 seconds", true},
        {TavikQuelpHRTNr, 0, 0, {0, 0, 10}, false, true, 0, false, 5, "", "", true},
        {TavikQuelpHRTNr, 0, 0, {0, 0, 20}, true, false, 0, false, 5, "Second interval error",
         "Interval must be at least 30 seconds", true},
        {TavikQuelpHRTNr, 0, 0, {0, 0, 7}, true, true, 0, false, 5, "Second interval error",
         "Interval must be at least 8 seconds", true},
        // A primary choice without a counter measures no heart rate.
        {TavikQuelpHRTNr, 1, 0, {0, 0, 5}, false, false, 0, false, 5, "", "", false},
        {TavikTarvoHRTnr, 0, 0, {0, 0, 5}, false, true, 0, true, 5, "Continuous settings error",
         "Interval time must be longer than the Continuous ECG time\rPlease change either the Interval time or "
         "the Continuous ECG time",
         true},
        {TavikTarvoHRTnr, 0, 0, {0, 0, 10}, false, true, 0, true, 5, "", "", true},
        {TavikTarvoHrtActNr, 1, 0, {0, 0, 10}, false, false, 0, false, 5, "Seconds selection error",
         "With Norma-ECG minimum 15sec are allowed", true},
        {TavikTarvoHrtActNr, 1, 0, {0, 0, 10}, true, false, 0, false, 5, "Seconds selection error",
         "With Long ECG minimum 30sec are allowed", true},
        {TavikTarvoActNr, 1, 2, {0, 5, 0}, false, false, 7, false, 5, "Acc sampling error",
         "With Primary=T, Secondary<>0 and Acc-sampling>1Hz\rThe Acc value is changed to 1Hz", false},
    };
    for (const Case& c : cases) {
        TTdpsSingleInput in;
        in.Type = c.type;
        in.Selection = c.selection;
        in.Counter = c.counter;
        in.PstdType = In(c.type, {19, 22, 25, 33, 44});
        in.Interval = c.interval;
        in.LongEcg = c.longEcg;
        in.ProductionMode = c.production;
        in.BurstItem = c.burst;
        in.ContinuousOn = c.continuous;
        in.ContinuousSeconds = c.continuousSeconds;
        const TTdpsSingleCheck r = CheckTdpsSingle(in);
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(r.Ok, *c.caption == 0);
        // Compared before the early continue, and expected in failing rows too: a refused interval
        // does not cancel the filter check.
        EXPECT_EQ(r.FilterCheckDue, c.filterCheck);
        if (*c.caption == 0) {
            EXPECT_TRUE(r.Messages.empty());
            continue;
        }
        ASSERT_FALSE(r.Messages.empty());
        // Only the first message is compared, so a row may raise more than one.
        EXPECT_EQ(r.Messages[0], (TMessage{QLatin1String(c.caption), QLatin1String(c.text)}));
    }
    TTdpsSingleInput in;
    in.Type = TavikTarvoHrtActNr;
    in.Selection = 1;
    in.Interval = {0, 0, 10};
    // A refused interval is also repaired in the result: 10 s becomes the 15 s minimum of normal
    // ECG.
    EXPECT_EQ(CheckTdpsSingle(in).Interval.S, 15);
    // The input is reused, so Selection is still 1 here. Together with a counter other than 0 it
    // limits the Acc sampling, and item 7 comes back as 5.
    in.Type = TavikTarvoActNr;
    in.Counter = 2;
    in.Interval = {0, 5, 0};
    in.BurstItem = 7;
    EXPECT_EQ(CheckTdpsSingle(in).BurstItem, 5);
    // Types 38 and 41 with the normal selection need more than a minute.
    in = {};
    // The input was cleared just above, so Selection is 0, the normal one, and no counter or burst
    // item is carried over.
    in.Type = TavikKestoHrtActG2Nr;
    in.Interval = {0, 1, 0};
    const TTdpsSingleCheck r = CheckTdpsSingle(in);
    // One minute is not more than a minute, so it is raised to two. The flag reports that
    // separately from the corrected interval.
    EXPECT_TRUE(r.MinutesRaised);
    EXPECT_EQ(r.Interval.M, 2);
}

TEST_F(SequenceRules, SingleIntervalCountsAndContinuousSeconds)
{
    // The count is cut to a multiple of the secondary counter: 65520 / 11 is 5956.4, and 5956 x 11
    // = 65516. With counter 3 it divides evenly and stays 65520. The Bird type without a counter
    // gets 65532, the largest 16-bit multiple of four.
    EXPECT_EQ(TdpsSingleCount(TavikTarvoNr, 1, 11), 65516);
    EXPECT_EQ(TdpsSingleCount(TavikTarvoNr, 1, 3), 65520);
    EXPECT_EQ(TdpsSingleCount(TavikBirdNr, 1, 0), 65532);
    EXPECT_EQ(TdpsSingleCount(TavikTarvoNr, 1, 0), 65520);
    EXPECT_EQ(TdpsSingleCount(TavikTarvoNr, 0, 5), 65520);
    // The result is 16 bits wide. 1:00:30 fits as 3630, but 20 hours are 72000 seconds, so the
    // value is held at 65520 and the function returns true to say so.
    uint16_t s = 0;
    EXPECT_FALSE(ContinuousSeconds({1, 0, 30}, s));
    EXPECT_EQ(s, 3630);
    EXPECT_TRUE(ContinuousSeconds({20, 0, 0}, s));
    EXPECT_EQ(s, 65520);
}

// One used interval type of the multi-interval heart-rate and depth dialog:
// what the row becomes and the notice lines of its findings.
TEST_F(SequenceRules, HeartRateAndDepthRows)
{
    // The leading row values are hours, minutes, seconds, primary count, secondary counter and
    // selection. Two optional switches follow, continuous measurement and long ECG.
    struct Case {
        TLoggerType type;
        bool pstd;
        TTdpsRow in;
        TTdpsRow out;
        const char* line1;
        const char* line2;
    };
    const char* counterFixed = "Secondary counter was corrected";
    const char* primaryFixed = "Primary counter was corrected";
    // Counts move to a multiple the recorder can store and must stay within 16 bits. For Bird, 61
    // goes up to 64 but 65533 down to 65532. For PR, 60 with counter 7 goes down to 56 (8 x 7).
    // For the Kesto activity type with selection 2 the step is twice the counter: 9 with counter 3
    // becomes 12, and 65535 with counter 255 becomes 65280 (128 x 510), as the next step is 65790.
    // With selection 1 the count must be even and divisible by the counter, so 30001 with counter
    // 3 ends at 65532.
    const Case cases[] = {
        {TavikTarvoNr, true, {0, 1, 0, 60, 4, 1}, {0, 1, 0, 60, 5, 1},
         "Only the 0,3,5,7,9..255 secondary counter values are allowed", counterFixed},
        {TavikTarvoNr, true, {0, 1, 0, 61, 0, 1}, {0, 1, 0, 62, 0, 1},
         "If not Normal and secondary counter = 0 then\rprimary counter should be an equal number.", primaryFixed},
        {TavikTarvoNr, true, {0, 1, 0, 65535, 0, 1}, {0, 1, 0, 65534, 0, 1},
         "If not Normal and secondary counter = 0 then\rprimary counter should be an equal number.", primaryFixed},
        {TavikBirdNr, false, {0, 1, 0, 61, 0, 1}, {0, 1, 0, 64, 0, 1},
         "If not TL-normal and secondary counter = 0 then\rprimary counter should be dividable by four", primaryFixed},
        {TavikBirdNr, false, {0, 1, 0, 65533, 0, 1}, {0, 1, 0, 65532, 0, 1},
         "If not TL-normal and secondary counter = 0 then\rprimary counter should be dividable by four", primaryFixed},
        {TavikBirdNr, false, {0, 1, 0, 70, 5, 1}, {0, 1, 0, 70, 7, 1},
         "Only the 0,3,7,11,15..255 secondary counter values are allowed", counterFixed},
        {TavikTarvoNr, true, {0, 1, 0, 60, 3, 0}, {0, 1, 0, 60, 0, 0}, "If Normal then secondary counter should be 0",
         counterFixed},
        {TavikPRNr, false, {0, 1, 0, 60, 7, 1}, {0, 1, 0, 56, 7, 1},
         "Primary counter must be dividable with secondary counter", primaryFixed},
        // A count below the counter is raised to the counter, never 0.
        {TavikPRNr, false, {0, 1, 0, 5, 7, 1}, {0, 1, 0, 7, 7, 1},
         "Primary counter must be dividable with secondary counter", primaryFixed},
        {TavikPRNr, false, {0, 1, 0, 60, 1, 1}, {0, 1, 0, 60, 2, 1}, "Secondary counter = 1 not allowed", counterFixed},
        {TavikKestoActivityNr, false, {0, 1, 0, 9, 3, 2}, {0, 1, 0, 12, 3, 2},
         "Primary counter must be dividable by two times secondary counter", primaryFixed},
        {TavikKestoActivityNr, false, {0, 1, 0, 65535, 255, 2}, {0, 1, 0, 65280, 255, 2},
         "Primary counter must be dividable by two times secondary counter", primaryFixed},
        {TavikKestoActivityNr, false, {0, 1, 0, 7, 4, 1}, {0, 1, 0, 8, 4, 1},
         "If Temperature is primary then\rprimary counter should be an equal number.\rand dividable secondary",
         primaryFixed},
        {TavikKestoActivityNr, false, {0, 1, 0, 7, 3, 1}, {0, 1, 0, 24, 3, 1},
         "If Temperature is primary then\rprimary counter should be an equal number.\rand dividable secondary",
         primaryFixed},
        {TavikKestoActivityNr, false, {0, 1, 0, 30001, 3, 1}, {0, 1, 0, 65532, 3, 1},
         "If Temperature is primary then\rprimary counter should be an equal number.\rand dividable secondary",
         primaryFixed},
        {TavikKestoActivityNr, false, {0, 1, 0, 7, 0, 0}, {0, 1, 0, 8, 0, 0}, "Primary counter must be dividable by two",
         primaryFixed},
        {TavikTarvoNr, true, {0, 0, 7, 61, 0, 0}, {0, 0, 7, 120, 0, 0}, "", "Sec times number must be multiples of 60"},
        {TavikTarvoNr, true, {0, 1, 7, 60, 0, 0}, {0, 1, 0, 60, 0, 0},
         "Only the combinations hour, min, sec or hour-min is allowed", ""},
        {TavikTarvoNr, true, {0, 0, 0, 60, 0, 0}, {0, 0, 0, 60, 0, 0}, "All the time interval fields are zero",
         "Please correct this"},
        {TavikTarvoHrtActNr, false, {0, 0, 10, 60, 0, 1}, {0, 0, 15, 60, 0, 1}, "Seconds selection error",
         "With normal-ECG minimum 15sec are allowed"},
        {TavikTarvoHrtActNr, false, {0, 0, 10, 60, 0, 1, false, true}, {0, 0, 30, 60, 0, 1, false, true},
         "Seconds selection error", "With Long ECG minimum 30sec are allowed"},
        {TavikTarvoHrtActNr, false, {0, 1, 0, 60, 0, 0}, {0, 1, 0, 60, 0, 0},
         "Interval time must be longer than 1 minute", "Please change the Interval time"},
        {TavikTarvoNr, true, {0, 5, 0, 60, 5, 1}, {0, 5, 0, 60, 5, 1}, "", ""},
    };
    for (const Case& c : cases) {
        TTdpsRules rules;
        rules.Type = c.type;
        rules.PstdType = c.pstd;
        // Findings start empty for each row, otherwise the notice of one case would carry over
        // into the next.
        TTdpsFindings F{};
        TTdpsRow row = c.in;
        // Checking and wording are two steps. This one corrects the row in place and notes the
        // findings in F; TdpsNoticeLines then turns F into text, with the rules at hand because
        // the wording differs by type.
        CheckTdpsIntervalType(row, F, rules);
        SCOPED_TRACE(c.line1);
        EXPECT_EQ(row, c.out);
        const TNoticeLines lines = TdpsNoticeLines(F, rules);
        EXPECT_EQ(lines.Line1, QLatin1String(c.line1));
        EXPECT_EQ(lines.Line2, QLatin1String(c.line2));
    }
    // Continuous measurement not longer than its length.
    TTdpsRules rules;
    // Continuous measurement is considered only with these switches set, which the table above
    // leaves at their defaults. The row lasts 20 s against a continuous length of 30 s and so
    // cannot hold it.
    rules.Type = TavikTarvoHRTnr;
    rules.HrtType = true;
    rules.ContinuousSupported = true;
    rules.ContinuousSeconds = 30;
    TTdpsFindings F{};
    TTdpsRow row{0, 0, 20, 60, 0, 0, true};
    CheckTdpsIntervalType(row, F, rules);
    EXPECT_EQ(TdpsNoticeLines(F, rules).Line1, QStringLiteral("Interval time must be longer than the Continuous ECG time"));
}

TEST_F(SequenceRules, StartLiesFourMinutesAhead)
{
    const TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0, 0);
    // Rule and test must see the same now, or a minute passing between the two would change the
    // difference.
    SetFixedClock(now);
    struct Case {
        int proposedMinutesAhead;
        bool force;
        int expectedMinutesAhead;
    };
    // A start less than four minutes ahead, or already past, moves to four minutes from now. One
    // that is ten minutes ahead is kept, unless force is set, which brings it to four as well.
    for (const Case c : {Case{3, false, 4}, Case{10, false, 10}, Case{10, true, 4}, Case{-60, false, 4}}) {
        TNewSequenceRecord& r = NewSequenceRecord();
        const TDateTime proposed = IncMinute(now, c.proposedMinutesAhead);
        // A TDateTime counts days, so its whole part is the date and its fraction the time. The
        // record keeps the two apart, and the check below adds them up again.
        r.ProposedStartDate = std::trunc(proposed);
        r.ProposedStartTime = proposed - std::trunc(proposed);
        EnsureStartAhead(c.force);
        EXPECT_EQ(MinutesBetween(r.ProposedStartDate + r.ProposedStartTime, now), c.expectedMinutesAhead);
    }
}

// The corrections at OK of the multi-interval heart-rate and depth dialog,
// before its validation.
TEST_F(SequenceRules, ActivityRowsAtOk)
{
    struct Case {
        TLoggerType type;
        int row;  // 0-based
        TActivityRowEntry in;
        bool used;
        TActivityRowEntry out;
        const char* message;
    };
    // A row holds hours, minutes, selection, counter and Acc item. Corrections depend on the type
    // and apply to used rows alone: the same one-minute row becomes 2 minutes when used and stays
    // when not, and the last case shows the plain Tarvo type accepting one minute. With selection
    // 1, a counter other than 0 limits Acc item 6 to 5, while counter 0 sets item 2 to 0.
    const Case cases[] = {
        {TavikTarvoActNr, 1, {0, 1, 0, 0, 7}, true, {0, 2, 0, 0, 7}, "Changed minute interval -> 2 minutes"},
        {TavikTarvoActNr, 1, {0, 1, 0, 0, 7}, false, {0, 1, 0, 0, 7}, ""},
        {TavikQuelpActNr, 0, {0, 5, 1, 3, 6}, true, {0, 5, 1, 3, 5}, "(Prim=T & Second<>0 & Acc>1Hz)=>Changed Acc to 1Hz"},
        {TavikQuelpActNr, 0, {0, 5, 1, 0, 2}, true, {0, 5, 1, 0, 0}, "(Primary=T & Second=0 => Acc set to 0.03Hz"},
        {TavikTarvoNr, 0, {0, 5, 1, 0, 1}, true, {0, 5, 1, 2, 1},
         "TD primary with secondary counter 0 in burst mode not allowed. Secondary counter changed to 2"},
        {TavikTarvoNr, 0, {0, 1, 0, 0, 7}, true, {0, 1, 0, 0, 7}, ""},
    };
    for (const Case& c : cases) {
        TActivityRowEntries rows{};
        rows[c.row] = c.in;
        std::array<bool, 7> used{};
        used[c.row] = c.used;
        const QStringList messages = CorrectActivityRowsAtOk(rows, used, c.type);
        EXPECT_EQ(rows[c.row], c.out) << c.message;
        EXPECT_EQ(messages, *c.message ? QStringList{QLatin1String(c.message)} : QStringList{});
    }
    // Two types with a counter missing in burst mode: one per OK.
    TActivityRowEntries rows{};
    // Indexes 2 and 4 are interval types 3 and 5, both with selection 1, counter 0 and an Acc item
    // that calls for a counter.
    rows[2] = {0, 5, 1, 0, 1};
    rows[4] = {0, 5, 1, 0, 1};
    std::array<bool, 7> used{};
    used.fill(true);
    CorrectActivityRowsAtOk(rows, used, TavikTarvoNr);
    EXPECT_EQ(rows[2].Counter, 2);
    // The first call stops after type 3, so type 5 still has its 0. The second call finds type 3
    // in order and gets to type 5.
    EXPECT_EQ(rows[4].Counter, 0);
    CorrectActivityRowsAtOk(rows, used, TavikTarvoNr);
    EXPECT_EQ(rows[4].Counter, 2);
}

// Stands in for the dialog and writes each call down as text, so a test can compare which controls
// were touched and in what order. Features appear as their enum numbers and states as 1 or 0:
// "enabled 2 1 0" means that in interval 2 the feature with number 1 was disabled.
class RecordingView : public IIntervalSettingsView {
public:
    void SetFeatureChecked(int AIndex, TFeatureSetting f, bool AActive) override
    {
        calls << QStringLiteral("checked %1 %2 %3").arg(AIndex).arg(f).arg(AActive);
    }
    void SetFeatureEnabled(int AIndex, TFeatureSetting f, bool AEnabled) override
    {
        calls << QStringLiteral("enabled %1 %2 %3").arg(AIndex).arg(f).arg(AEnabled);
    }
    QStringList calls;
};

TEST_F(SequenceRules, IntervalFeaturesExcludeEachOther)
{
    // A heart-rate recorder that saves ECG: ECG, continuous measurement
    // (production mode only) and the primary/secondary choice.
    CurrentLogger().SetTypeNr(TavikTarvoHRTnr);
    CurrentLogger().SetRecVersion(8);
    // Continuous measurement is on offer in production mode only. Without this, its disabling and
    // enabling could not be observed below.
    ProductionMode() = true;
    RecordingView view;
    TNmsInterval i = TNmsInterval::CreateDefault(2, &view);
    i.SetActive(ifsECG, true);
    EXPECT_FALSE(i.IsEnabled(ifsContinuous));
    EXPECT_FALSE(i.IsEnabled(ifsPrimarySecondary));
    // The view hears first of the feature that was switched and then of those it blocks. Creating
    // the interval sent nothing, as these three calls are the whole record.
    EXPECT_EQ(view.calls, (QStringList{"checked 2 2 1", "enabled 2 1 0", "enabled 2 3 0"}));
    view.calls.clear();
    i.SetActive(ifsPrimarySecondary, true);  // blocked: nothing happens
    EXPECT_FALSE(i.IsActive(ifsPrimarySecondary));
    EXPECT_TRUE(view.calls.isEmpty());
    // Switching ECG off has to release both features it had blocked, and the view is told of each
    // so that its controls come back.
    i.SetActive(ifsECG, false);
    EXPECT_TRUE(i.IsEnabled(ifsContinuous));
    EXPECT_EQ(view.calls, (QStringList{"checked 2 2 0", "enabled 2 1 1", "enabled 2 3 1"}));

    // Without ECG support activating ECG blocks nothing; continuous still
    // blocks ECG and the choice.
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    // An interval works without a view: the rules are kept in the object, and the view is only
    // informed.
    TNmsInterval plain = TNmsInterval::CreateDefault(1, nullptr);
    plain.SetActive(ifsECG, true);
    EXPECT_TRUE(plain.IsEnabled(ifsPrimarySecondary));

    // The activity heart-rate recorders measure them together.
    CurrentLogger().SetTypeNr(TavikTarvoHrtActNr);
    TNmsInterval together = TNmsInterval::CreateDefault(1, nullptr);
    together.SetActive(ifsECG, true);
    EXPECT_TRUE(together.IsEnabled(ifsPrimarySecondary));
    EXPECT_TRUE(together.IsEnabled(ifsContinuous));
}

// A row can be programmed when its bytes are known (table 1 row 1, the
// rows the table file supplied, an imported row 12) or a correction filter
// file serves it: one for this recorder's type code and firmware (or an
// older one) and the row's target frequency. A correction filter another
// recorder's run left loaded changes nothing. A row that cannot says why.
TEST_F(SequenceRules, ProgrammableHeartFilters)
{
    struct TableCase {
        TLoggerType type;
        uint8_t version;
        int table;
    };
    // The table follows from type and firmware together. The Tarvo heart-rate type has the old
    // table at version 2, table 1 at 5 and table 2 at 31. The Kesto heart-rate type changes from
    // table 1 to 2 between versions 30 and 31, so both sides of that limit are listed.
    for (const TableCase c : {TableCase{TavikTarvoHRTnr, 2, HeartFilterOldTable}, TableCase{TavikTarvoHRTnr, 5, 1},
                              TableCase{TavikTarvoHRTnr, 31, 2}, TableCase{TavikQuelpHRTNr, 10, HeartFilterOldTable},
                              TableCase{TavikQuelpHRTNr, 6, 0}, TableCase{TavikTarvoHrtActNr, 30, 3},
                              TableCase{TavikKestoHrtNr, 30, 1}, TableCase{TavikKestoHrtNr, 31, 2},
                              TableCase{TavikKestoHrtActG2Nr, 1, 3}, TableCase{TavikKestoHrtActivityNr, 1, 1}}) {
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetRecVersion(c.version);
        // Cast to int because a stream prints a uint8_t as a character.
        EXPECT_EQ(HeartFilterTableOfRecorder(), c.table) << int(c.type) << " v" << int(c.version);
    }

    const QString home = MakeTempDir(QStringLiteral("filters"));
    SetProgramFolder(home);
    CurrentLogger().SetTypeNr(TavikTarvoHRTnr);
    CurrentLogger().SetRecVersion(5);
    // The row checks that follow hold for table 1, so the test ends here if another table is
    // chosen.
    ASSERT_EQ(HeartFilterTableOfRecorder(), 1);
    EXPECT_TRUE(HeartFilterRowProgrammable(1));
    EXPECT_TRUE(HeartFilterMissingText(1, QStringLiteral(" 80Hz  Fish [7.5s]")).isEmpty());
    for (int row = 2; row <= 12; ++row)
        EXPECT_FALSE(HeartFilterRowProgrammable(row)) << row;
    const QString missing = HeartFilterMissingText(10, QStringLiteral("700Hz  Rodents > 300g [0.85s]"));
    // The text names both files that would help. The correction file name is built from type code,
    // firmware and the row's target frequency, so row 10 (700 Hz) at firmware 5 gives
    // 65_5_700.HRF.
    EXPECT_EQ(missing, QStringLiteral("The filter bytes of \"700Hz  Rodents > 300g [0.85s]\" are not installed: "
                                      "import a filter file, or install the heart filter table file ")
                           + QDir::toNativeSeparators(home + QStringLiteral("/Filters/HeartFilterTables.txt"))
                           + QStringLiteral(" or the correction filter file ")
                           + QDir::toNativeSeparators(home + QStringLiteral("/Filters/65_5_700.HRF"))
                           + QStringLiteral("."));
    EXPECT_EQ(HeartFilterMissingText(12, QStringLiteral("----  Default Import Filter [----]")),
              QStringLiteral("No filter has been imported into \"----  Default Import Filter [----]\": import a "
                             "filter file (*.FLT) first."));

    // A row from the table file.
    LoadHeartFilterTableFile(QStringLiteral(ORBANEL_FIXTURES "/filters/HeartFilterTables.txt"));
    // The table file supplies row 10, refused above, but not row 9, which is left free to test
    // correction files.
    EXPECT_TRUE(HeartFilterRowProgrammable(10));
    EXPECT_FALSE(HeartFilterRowProgrammable(9));
    // Another recorder's correction filter, loaded by its run: not this one's.
    CorrectionFilterLoaded() = true;
    EXPECT_FALSE(HeartFilterRowProgrammable(9));
    CorrectionFilterLoaded() = false;

    // Correction filter files (the sample filter file's 31 numbers): for
    // another type (80), another row's target (700), or a newer firmware
    // (6) they serve nothing; for this type, row 9's 600 Hz and firmware 3
    // (the search goes down from 5) they serve row 9 only.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Filters")));
    // The three copies have the same content, so the file name alone decides which recorder and
    // row each one serves.
    for (const char* name : {"80_5_600.HRF", "65_6_600.HRF", "65_5_800.HRF"})
        ASSERT_TRUE(QFile::copy(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT"),
                                home + QStringLiteral("/Filters/") + QLatin1String(name)));
    EXPECT_FALSE(HeartFilterRowProgrammable(9));
    EXPECT_TRUE(HeartFilterRowProgrammable(11));  // 800 Hz
    EXPECT_FALSE(HeartFilterRowProgrammable(12));  // the import slot takes no correction filter
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT"),
                            home + QStringLiteral("/Filters/65_3_600.HRF")));
    EXPECT_TRUE(HeartFilterRowProgrammable(9));
    EXPECT_TRUE(HeartFilterMissingText(9, QStringLiteral("600Hz  Rodents > 500g [1s]")).isEmpty());
    // The new 600 Hz file must not open a neighbouring row with another target.
    EXPECT_FALSE(HeartFilterRowProgrammable(8));

    // The oldest firmware's table has ten rows.
    CurrentLogger().SetRecVersion(2);
    // Row 3 was refused under firmware 5 before the table file was loaded; the old table of
    // firmware 2 has it. Row 12 lies beyond its ten rows, so the text says the filter does not
    // exist instead of asking for an import.
    EXPECT_TRUE(HeartFilterRowProgrammable(3));
    EXPECT_EQ(HeartFilterMissingText(12, QStringLiteral("----  Default Import Filter [----]")),
              QStringLiteral("The filter \"----  Default Import Filter [----]\" does not exist for this recorder's "
                             "firmware."));

    CurrentLogger().SetTypeNr(TavikTarvoNr);
    EXPECT_TRUE(HeartFilterRowProgrammable(10));  // no filter block at all
}

// The row a sequence uses: its index, and the correction filter of this
// recorder and that row (none for the import slot or a recorder without a
// heart-rate channel).
TEST_F(SequenceRules, SelectingAHeartFilterRow)
{
    const QString home = MakeTempDir(QStringLiteral("filters"));
    SetProgramFolder(home);
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/Filters")));
    // Serves type code 65, firmware 5 and 400 Hz, the target of row 7 selected below.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT"),
                            home + QStringLiteral("/Filters/65_5_400.HRF")));
    CurrentLogger().SetTypeNr(TavikTarvoHRTnr);
    CurrentLogger().SetRecVersion(5);
    SelectHeartFilterRow(7);
    EXPECT_EQ(HeartFilterIndex(), 7);
    EXPECT_TRUE(CorrectionFilterLoaded());
    // The file name is kept without its folder, and the ID comes from the contents of the sample
    // file.
    EXPECT_EQ(CorrectionHeartFilter().FileName, QStringLiteral("65_5_400.HRF"));
    EXPECT_EQ(CorrectionHeartFilter().ID, QStringLiteral("20417"));
    // No file serves row 8. The index still moves, and the filter loaded for row 7 must be
    // dropped, or it would be used with the wrong row.
    SelectHeartFilterRow(8);
    EXPECT_EQ(HeartFilterIndex(), 8);
    EXPECT_FALSE(CorrectionFilterLoaded());
    // The import slot has the same target as row 11 but takes no correction.
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT"),
                            home + QStringLiteral("/Filters/65_5_800.HRF")));
    // Chosen while a fitting 800 Hz file is present, so nothing but the rule for the import slot
    // keeps it from loading. Row 11 then loads it.
    SelectHeartFilterRow(12);
    EXPECT_FALSE(CorrectionFilterLoaded());
    SelectHeartFilterRow(11);
    EXPECT_TRUE(CorrectionFilterLoaded());
    // The filter of row 11 is still loaded at this point, so selecting a row for a recorder
    // without heart rate has to unload it.
    CurrentLogger().SetTypeNr(TavikTarvoNr);
    SelectHeartFilterRow(7);
    EXPECT_FALSE(CorrectionFilterLoaded());
}

}  // namespace

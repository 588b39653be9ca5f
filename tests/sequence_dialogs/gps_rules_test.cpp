// The GPS recorder's sequence rules worked by hand: the single interval's
// corrections and STDI fit, the seven interval types checked in turn, the
// neighbouring sequence slots and their time corrections; and the small
// rules of the satellite tag's and acoustic transmitter's dialogs.
#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "sequence_dialogs/gps_rules.h"
#include "sequence_dialogs/tag_sequence_rules.h"

namespace {

QStringList captions(const std::vector<TGpsNotice>& ANotices)
{
    QStringList out;
    for (const TGpsNotice& n : ANotices)
        out << n.Line2;
    return out;
}

TGpsSingleEntry single(int H, int M, int S, int G, bool P, int X, TStdiEntry AStdi = {0, 1, 0, 1})
{
    TGpsSingleEntry e;
    e.H = H;
    e.M = M;
    e.S = S;
    e.G = G;
    e.Primary = P;
    e.ExecuteSI = X;
    e.Stdi = AStdi;
    return e;
}

TIntSeq alternating()
{
    TIntSeq s{};
    for (int i = 0; i < 14; ++i)
        s[i] = static_cast<uint8_t>(i % 2 + 1);
    return s;
}

TGpsRowEntries rowsOf(std::initializer_list<TGpsRowEntry> AFirst)
{
    TGpsRowEntries r{};
    for (TGpsRowEntry& e : r)
        e = {1, 0, 0, 10, 0, false, 0};
    int k = 0;
    for (const TGpsRowEntry& e : AFirst)
        r[k++] = e;
    return r;
}

}  // namespace

TEST(GpsSingleRules, CorrectionsAndFindings)
{
    struct Case {
        const char* name;
        TGpsSingleEntry in;
        TGpsSingleEntry out;
        QStringList lines;  // the second lines of the notices, in order
        int corH, corM;
    };
    const TStdiEntry minute{0, 1, 0, 1};
    const Case cases[] = {
        {"all zero", single(0, 0, 0, 0, true, 0), single(0, 0, 10, 0, true, 0), {"Sec. was changed to 10"}, 0, 0},
        {"seconds with hours", single(1, 0, 5, 0, false, 0), single(1, 0, 0, 0, false, 0), {"Sec. was cleared"}, 0, 0},
        {"STDI all zero", single(0, 10, 0, 0, true, 0, {0, 0, 0, 4}), single(0, 10, 0, 0, true, 0, {0, 0, 10, 4}),
         {"Sec times number must be multiples of 60"}, 0, 0},
        {"STDI count to whole minutes", single(0, 10, 0, 0, true, 0, {0, 0, 7, 10}),
         single(0, 10, 0, 0, true, 0, {0, 0, 7, 60}), {"Sec times number must be multiples of 60"}, 0, 0},
        {"seconds with GPS primary", single(0, 0, 30, 0, true, 0), single(0, 0, 30, 0, false, 0),
         {"S measurement def. was cleared"}, 0, 0},
        {"seconds with GPS secondary", single(0, 0, 30, 5, false, 0), single(0, 0, 0, 5, false, 0),
         {"GPS secondary measurement def. was cleared"}, 0, 0},
        {"GPS with H:01", single(2, 1, 0, 0, true, 0), single(0, 1, 0, 0, true, 0),
         {"hour measurement def. was cleared"}, 0, 0},
        {"STDI of an hour in an hour", single(1, 0, 0, 0, true, 2, {0, 1, 0, 60}),
         single(1, 0, 0, 0, true, 2, {0, 1, 0, 60}), {"Max SI is Meas.interval - 2min."}, 0, 0},
        {"90 min in 3 h", single(3, 0, 0, 0, true, 2, {1, 30, 0, 1}), single(3, 0, 0, 0, true, 2, {1, 30, 0, 1}), {},
         1, 0},
        {"90 min in 3 h 45", single(3, 45, 0, 0, true, 2, {1, 30, 0, 1}),
         single(3, 45, 0, 0, true, 2, {1, 30, 0, 1}), {}, 1, 30},
        {"90 min in 3 h 31", single(3, 31, 0, 0, true, 2, {1, 30, 0, 1}),
         single(3, 31, 0, 0, true, 2, {1, 30, 0, 1}), {"Max SI hour = Meas.interval h - 1h."}, 1, 0},
        {"2 h in 2 h 30", single(2, 30, 0, 0, true, 2, {2, 0, 0, 1}), single(2, 30, 0, 0, true, 2, {2, 0, 0, 1}),
         {"Max SI hour = Meas.interval h - 1h."}, 0, 0},
        {"8 min in 10", single(0, 10, 0, 0, true, 2, {0, 1, 0, 8}), single(0, 10, 0, 0, true, 2, {0, 1, 0, 8}), {}, 0,
         8},
        {"9 min in 10", single(0, 10, 0, 0, true, 2, {0, 1, 0, 9}), single(0, 10, 0, 0, true, 2, {0, 1, 0, 9}),
         {"Max SI is Meas.interval - 2min."}, 0, 0},
        {"58 min in 1 h", single(1, 0, 0, 0, true, 2, {0, 1, 0, 58}), single(1, 0, 0, 0, true, 2, {0, 1, 0, 58}), {},
         0, 58},
        {"no GPS, STDI once", single(0, 10, 0, 0, false, 1, minute), single(0, 10, 0, 0, false, 0, minute),
         {"SI changed to never"}, 0, 0},
        {"secondary GPS keeps STDI", single(0, 10, 0, 3, false, 1, minute), single(0, 10, 0, 3, false, 1, minute), {},
         0, 0},
        // The hour notice is the last of the single dialog's.
        {"H:01 with seconds and STDI zero", single(2, 1, 5, 1, true, 0, {0, 0, 0, 3}),
         single(0, 1, 0, 1, false, 0, {0, 0, 10, 3}),
         {"Sec. was cleared", "Sec times number must be multiples of 60", "S measurement def. was cleared",
          "hour measurement def. was cleared"},
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TGpsSingleCheck r = CheckGpsSingle(c.in);
        EXPECT_EQ(r.Entry, c.out);
        EXPECT_EQ(captions(r.Notices), c.lines);
        EXPECT_EQ(r.CorrectionHours, c.corH);
        EXPECT_EQ(r.CorrectionMinutes, c.corM);
    }
    // Captions and first lines as the user reads them.
    const TGpsSingleCheck r = CheckGpsSingle(single(0, 0, 0, 0, false, 1));
    ASSERT_EQ(r.Notices.size(), 1u);
    EXPECT_EQ(r.Notices[0].Caption, QStringLiteral("Interval correction"));
    EXPECT_EQ(r.Notices[0].Line1, QStringLiteral("All interval parameters where nill"));
}

TEST(GpsMultiRules, TypesAreCheckedInTurnUntilOneFails)
{
    // Row 3 all zero: rows 1 and 2 are stored, row 3 comes back with 10 s.
    TGpsRowEntries rows = rowsOf({{0, 10, 0, 6, 0, true, 0}, {0, 20, 0, 3, 0, true, 0}, {0, 0, 0, 5, 0, false, 0}});
    TGpsMultiCheck c = CheckGpsMulti(rows, {0, 1, 0, 1}, alternating(), {});
    EXPECT_EQ(c.StoredRows, (std::vector<int>{1, 2}));
    EXPECT_EQ(c.FailedRow, 3);
    EXPECT_EQ(c.Rows[2].S, 10);
    EXPECT_EQ(captions(c.Notices), QStringList{"Sec. was changed to 10"});

    // 7 s x 100 is not whole minutes: 120 (840 s), with the "cleared" notice.
    rows = rowsOf({{0, 0, 7, 100, 0, false, 0}});
    c = CheckGpsMulti(rows, {0, 1, 0, 1}, alternating(), {});
    EXPECT_EQ(c.Rows[0].N, 120);
    EXPECT_EQ(captions(c.Notices), QStringList{"Sec. was cleared"});

    // Row 5 with GPS primary and 30 s: its box is cleared.
    rows = rowsOf({});
    rows[4] = {0, 0, 30, 2, 0, true, 0};
    c = CheckGpsMulti(rows, {0, 1, 0, 1}, alternating(), {});
    EXPECT_EQ(c.FailedRow, 5);
    EXPECT_FALSE(c.Rows[4].Primary);
    EXPECT_EQ(c.Notices[0].Caption, QStringLiteral("GPS primary meas. def. correction"));

    // An STDI of 0:00:00 becomes one minute (10 s x 6) before any row is read.
    c = CheckGpsMulti(rowsOf({}), {0, 0, 0, 1}, alternating(), {});
    EXPECT_EQ(c.Stdi, (TStdiEntry{0, 0, 10, 6}));
    EXPECT_TRUE(c.StoredRows.empty());
    EXPECT_EQ(c.Notices[0].Caption, QStringLiteral("SI interval correction"));
}

TEST(GpsMultiRules, SequenceSlotsAndTheirCorrections)
{
    const QString seqCaption = QStringLiteral("Time correction error due to Sequence def./ Interval def.");
    // "Only once" followed by "Always": the first line names slot 1 / type
    // 1, the second slot 2 / type 2.
    TGpsMultiCheck c = CheckGpsMulti(rowsOf({{1, 30, 0, 10, 0, true, 1}, {1, 30, 0, 10, 0, true, 2}}), {0, 1, 0, 5},
                                     alternating(), {});
    ASSERT_EQ(c.Notices.size(), 1u);
    EXPECT_EQ(c.Notices[0].Caption, seqCaption);
    EXPECT_TRUE(c.Notices[0].Line1.endsWith(QStringLiteral(": 1/1"))) << c.Notices[0].Line1.toStdString();
    EXPECT_TRUE(c.Notices[0].Line2.endsWith(QStringLiteral(": 2/2"))) << c.Notices[0].Line2.toStdString();
    EXPECT_EQ(c.StoredRows.size(), 7u);

    // STDI 30 s x 20 (10 min) after a type with GPS and "Always", into
    // 0:00:30 x 100: 20 measurements taken off, (0, 0, 20, 0). The first
    // type keeps its own minutes correction of the type check (10).
    c = CheckGpsMulti(rowsOf({{1, 30, 0, 10, 0, true, 2}, {0, 0, 30, 100, 0, false, 0}}), {0, 0, 30, 20},
                      alternating(), {});
    EXPECT_TRUE(c.Ok()) << (c.Notices.empty() ? "" : c.Notices[0].Line1.toStdString());
    EXPECT_EQ(c.Corrections[1], (TGpsCorrectionWords{0, 0, 20, 0}));
    EXPECT_EQ(c.Corrections[0], (TGpsCorrectionWords{0, 0, 0, 0}));  // after type 2, which has no GPS

    // 90 minutes before an hours-only type of 1 h.
    c = CheckGpsMulti(rowsOf({{3, 0, 0, 10, 0, true, 2}, {1, 0, 0, 10, 0, false, 0}}), {1, 30, 0, 1}, alternating(),
                      {});
    ASSERT_EQ(c.Notices.size(), 1u);
    EXPECT_EQ(c.Notices[0].Line1, QStringLiteral("SI interval does not fit hours only correction in"));
    EXPECT_EQ(c.Notices[0].Line2, QStringLiteral("sequence.nr/interval.nr: 2/2"));

    // After a GPS type whose STDI is "Never" the whole duration stands in
    // the minutes word; a count above 255 is split into its two bytes.
    c = CheckGpsMulti(rowsOf({{2, 0, 0, 10, 0, true, 0}, {0, 0, 1, 60000, 0, false, 0}}), {0, 1, 0, 75},
                      alternating(), {});
    EXPECT_TRUE(c.Ok());
    EXPECT_EQ(c.Corrections[1], (TGpsCorrectionWords{1, 75, 0, 0}));
    c = CheckGpsMulti(rowsOf({{2, 0, 0, 10, 0, true, 2}, {0, 0, 1, 60000, 0, false, 0}}), {0, 1, 0, 75},
                      alternating(), {});
    EXPECT_TRUE(c.Ok());
    EXPECT_EQ(c.Corrections[1], (TGpsCorrectionWords{0, 0, 4500 % 256, 4500 / 256}));

    // H:01 after a GPS slot.
    c = CheckGpsMulti(rowsOf({{2, 0, 0, 10, 0, true, 0}, {0, 1, 0, 1, 0, false, 0}}), {0, 1, 0, 1}, alternating(), {});
    ASSERT_EQ(c.Notices.size(), 1u);
    EXPECT_EQ(c.Notices[0].Line2,
              QStringLiteral("and followed by (H=0)&(M=1)/(S=60)& (N=1) in sequence.nr/interval.nr: 2/2"));
}

TEST(TagSequenceRules, PositionsCountsAndDates)
{
    EXPECT_DOUBLE_EQ(DmsToDegrees(0, 30, 0), 0.5);  // 0 degrees carry no sign
    EXPECT_DOUBLE_EQ(DmsToDegrees(-21, 56, 18), -(21 + 56 / 60.0 + 18 / 3600.0));
    struct Dms {
        double value;
        int d, m, s;
    } const dms[] = {{64.0916667, 64, 5, 30}, {-21.9383333, -21, 56, 18}, {-0.5, 0, 30, 0}, {10.99999, 10, 60, 0}};
    for (const Dms& c : dms) {
        int d = 0, m = 0, s = 0;
        DegreesToDms(c.value, d, m, s);
        EXPECT_EQ(d, c.d) << c.value;
        EXPECT_EQ(m, c.m) << c.value;
        EXPECT_EQ(s, c.s) << c.value;
    }
    EXPECT_EQ(BulkStorageCount(2, 0, 0, 20), 6);
    EXPECT_EQ(BulkStorageCount(2, 1, 0, 0), 1);  // 0 raised to 1
    EXPECT_EQ(BulkStorageCount(59, 0, 0, 1), 3540);

    const TDateTime now = EncodeDate(2026, 3, 1) + EncodeTime(10, 0, 0, 0);
    EXPECT_EQ(ProposedReleaseTime(now + 10, now), now + 30);
    EXPECT_EQ(ProposedReleaseTime(now + 40, now), now + 40);
    EXPECT_EQ(DaysToRelease(EncodeDate(2026, 1, 31) + 0.9, EncodeDate(2026, 1, 1) + 0.1), 30);
    const TDateTime start = EncodeDate(2026, 5, 1);
    EXPECT_EQ(NextTransmissionTime(0, start), start + 10);
    EXPECT_EQ(NextTransmissionTime(start + 10, start), start + 20);
}

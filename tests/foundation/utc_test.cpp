/*
 * Checks conversion between local time and UTC in named zones, the zone label, and the date text
 * that depends on the recorder type. A ScopedTimeZone sets the zone for its enclosing block, so
 * conversions must be made while that object lives. The fixed clock and the current logger are
 * shared by the whole process, so the tests that change them put them back in their last line.
 * Expected values are built from calendar fields and compared through SameDateTime, not by
 * equality of the raw values.
 */
#include <gtest/gtest.h>

#include <QTimeZone>
#include <ctime>

#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/utc.h"
#include "test_support.h"

namespace {
// Puts the process in a time zone for one test and restores the old one.
TDateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return EncodeDateTime(y, mo, d, h, mi, s, ms);
}

// Milliseconds are printed so that a failure just before a change of offset can be told from one
// just after it. Minutes are nn in this format, as mm stands for the month.
std::string Text(TDateTime v)
{
    return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), v, TFormatSettings()).toStdString();
}
}  // namespace

TEST(Utc, BerlinConversionsUseTheOffsetOfTheDateConverted)
{
    const ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        TDateTime local;
        TDateTime utc;
    };
    // Local to UTC, both directions agree.
    const Case both[] = {
        {At(2026, 1, 15, 12, 0), At(2026, 1, 15, 11, 0)},
        {At(2026, 7, 15, 12, 0, 0, 123), At(2026, 7, 15, 10, 0, 0, 123)},
        {At(2026, 1, 1, 0, 30), At(2025, 12, 31, 23, 30)},
        // Spring forward: 02:00 local (01:00 UTC) becomes 03:00.
        {At(2026, 3, 29, 1, 59, 59, 999), At(2026, 3, 29, 0, 59, 59, 999)},
        {At(2026, 3, 29, 3, 0), At(2026, 3, 29, 1, 0)},
        // Fall back: 03:00 local (01:00 UTC) becomes 02:00 again.
        {At(2026, 10, 25, 1, 59), At(2026, 10, 24, 23, 59)},
        {At(2026, 10, 25, 3, 0), At(2026, 10, 25, 2, 0)},
        {At(2026, 10, 25, 2, 30), At(2026, 10, 25, 0, 30)},  // the first 02:30
    };
    // A row belongs in this table only if it converts back to itself. The doubled 02:30 does,
    // because local to UTC takes the earlier, summer reading: 02:30 less two hours is 00:30 UTC.
    for (const Case& c : both) {
        EXPECT_TRUE(SameDateTime(TUtc::LocalTimeToUtcTime(c.local), c.utc))
            << Text(c.local) << " -> " << Text(TUtc::LocalTimeToUtcTime(c.local));
        EXPECT_TRUE(SameDateTime(TUtc::UtcTimeToLocalTime(c.utc), c.local))
            << Text(c.utc) << " -> " << Text(TUtc::UtcTimeToLocalTime(c.utc));
    }
    // One way only: the second 02:30 of October, and the skipped 02:30 of
    // March, which is read with the winter offset (03:30 summer time).
    EXPECT_TRUE(SameDateTime(TUtc::UtcTimeToLocalTime(At(2026, 10, 25, 1, 30)), At(2026, 10, 25, 2, 30)));
    // Less the winter hour, 02:30 becomes 01:30 UTC. That instant lies after the change at 01:00
    // UTC, so the way back adds two hours and gives 03:30, not the 02:30 that went in.
    EXPECT_TRUE(SameDateTime(TUtc::LocalTimeToUtcTime(At(2026, 3, 29, 2, 30)), At(2026, 3, 29, 1, 30)));
    EXPECT_TRUE(SameDateTime(TUtc::UtcTimeToLocalTime(At(2026, 3, 29, 1, 30)), At(2026, 3, 29, 3, 30)));

    // Offsets are in seconds and switch exactly at 01:00 UTC on both dates; the second before
    // still has the old one.
    EXPECT_EQ(TUtc::UtcOffsetAtUtc(At(2026, 3, 29, 0, 59, 59)), 3600);
    EXPECT_EQ(TUtc::UtcOffsetAtUtc(At(2026, 3, 29, 1, 0)), 7200);
    EXPECT_EQ(TUtc::UtcOffsetAtUtc(At(2026, 10, 25, 0, 59, 59)), 7200);
    EXPECT_EQ(TUtc::UtcOffsetAtUtc(At(2026, 10, 25, 1, 0)), 3600);
}

TEST(Utc, TheCurrentSeasonDoesNotMatter)
{
    const ScopedTimeZone zone("Europe/Berlin");
    // The same two results must hold under a winter and a summer clock. An offset taken from the
    // current date would fail one of them in each round.
    for (TDateTime now : {At(2026, 1, 10, 9, 0), At(2026, 7, 10, 9, 0)}) {
        SetFixedClock(now);
        EXPECT_TRUE(SameDateTime(TUtc::LocalTimeToUtcTime(At(2026, 1, 15, 12, 0)), At(2026, 1, 15, 11, 0)));
        EXPECT_TRUE(SameDateTime(TUtc::LocalTimeToUtcTime(At(2026, 7, 15, 12, 0)), At(2026, 7, 15, 10, 0)));
    }
    // The fixed clock outlives the loop and would otherwise reach later tests.
    SetClockOverride(nullptr);
}

TEST(Utc, FollowsAChangeOfZone)
{
    {
        const ScopedTimeZone zone("America/New_York");
        EXPECT_TRUE(SameDateTime(TUtc::LocalTimeToUtcTime(At(2026, 1, 15, 12, 0)), At(2026, 1, 15, 17, 0)));
        // Qt's own local time agrees with the zone set at run time.
        EXPECT_EQ(QDateTime(QDate(2026, 1, 15), QTime(12, 0)).offsetFromUtc(), -5 * 3600);
    }
    {
        // An offset remembered from the New York block would shift this noon, which must stay
        // unchanged.
        const ScopedTimeZone zone("UTC");
        EXPECT_TRUE(SameDateTime(TUtc::LocalTimeToUtcTime(At(2026, 7, 15, 12, 0)), At(2026, 7, 15, 12, 0)));
    }
}

TEST(Utc, TimeZoneLabel)
{
    // The label shows the offset at the fixed current time, so Berlin changes between January and
    // July. A zero offset is written without digits, and a leading colon in the zone name is
    // dropped.
    struct Case {
        const char* zone;
        TDateTime now;
        const char* expected;
    } cases[] = {
        {"Europe/Berlin", At(2026, 1, 15, 12, 0), "(UTC+01:00) Europe/Berlin"},
        {"Europe/Berlin", At(2026, 7, 15, 12, 0), "(UTC+02:00) Europe/Berlin"},
        {"America/New_York", At(2026, 1, 15, 12, 0), "(UTC-05:00) America/New_York"},
        {"Asia/Kolkata", At(2026, 1, 15, 12, 0), "(UTC+05:30) Asia/Kolkata"},
        {"UTC", At(2026, 7, 15, 12, 0), "(UTC) UTC"},
        {":Europe/Berlin", At(2026, 1, 15, 12, 0), "(UTC+01:00) Europe/Berlin"},
    };
    for (const Case& c : cases) {
        const ScopedTimeZone zone(c.zone);
        SetFixedClock(c.now);
        EXPECT_EQ(TUtc::GetText().toStdString(), std::string(c.expected)) << c.zone;
    }
    SetClockOverride(nullptr);
}

TEST(Utc, OnlyTheSatelliteTagKeepsUtc)
{
    const ScopedTimeZone zone("Europe/Berlin");
    CreateCurrentLogger({PelluneRoderNr, PTHverixNr, TavikKestoNr});
    const TDateTime t = At(2026, 7, 15, 10, 0);
    for (TLoggerType type : {PelluneRoderNr, PTHverixNr, TavikKestoNr}) {
        CurrentLogger().SetTypeNr(type);
        // Stops here if the type did not change, since the expectations below would then judge
        // another recorder.
        ASSERT_EQ(CurrentLogger().TypeNr(), type);
        EXPECT_EQ(TUtc::Supported(CurrentLogger()), type == PTHverixNr);
        // For PTHverixNr the value is read as UTC and shown in local time, 10:00 plus two summer
        // hours; the other types show it unchanged.
        EXPECT_EQ(TUtc::DateTimeToString(t).toStdString(),
                  type == PTHverixNr ? "15.07.2026 12:00:00" : "15.07.2026 10:00:00");
    }
    CreateCurrentLogger(SupportedRecorderTypes());
}

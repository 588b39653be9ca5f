/*
 * Checks GPS measurement intervals and the SI run against each other, corrects entries that break
 * the rules and works out the time to take off an interval for the SI run. CheckGpsSingle handles
 * one interval; CheckGpsMulti handles seven rows and then the 14-slot sequence that refers to
 * them. Both work on copies, note breaches as flags in a TRaised array and let noticesOf turn them
 * into texts; the sequence pass writes its notices directly. The STDI entry is looked at first,
 * and the fit comes after the interval's own corrections.
 */
#include "sequence_dialogs/gps_rules.h"

#include <algorithm>

#include "foundation/interval_decoding.h"

namespace {

const QString sCombinations = QStringLiteral("Only the combinations hour, min, sec or hour-min is allowed");

TGpsNotice noticeOf(TGpsReport AReport, bool AMulti)
{
    switch (AReport) {
    case grIntervalZero:
        return {AReport, QStringLiteral("Interval correction"), QStringLiteral("All interval parameters where nill"),
                QStringLiteral("Sec. was changed to 10")};
    case grIntervalCleared:
        return {AReport, QStringLiteral("Interval correction"), sCombinations, QStringLiteral("Sec. was cleared")};
    case grStdi:
        return {AReport, AMulti ? QStringLiteral("SI interval correction") : QStringLiteral("Interval correction"),
                sCombinations, QStringLiteral("Sec times number must be multiples of 60")};
    case grGpsSecondary:
        return {AReport, QStringLiteral("GPS secondary correction"),
                QStringLiteral("GPS measurements are not allowed with sec"),
                QStringLiteral("GPS secondary measurement def. was cleared")};
    case grGpsPrimary:
        return {AReport, QStringLiteral("GPS primary meas. def. correction"),
                QStringLiteral("Primary GPS measurements are not allowed with sec"),
                QStringLiteral("S measurement def. was cleared")};
    case grHour:
        return {AReport, QStringLiteral("Hour meas. def. correction"),
                QStringLiteral("GPS measurements are not allowed with H > 0 and M = 1"),
                QStringLiteral("hour measurement def. was cleared")};
    case grStdiTooBig:
        return {AReport, QStringLiteral("Error in SI definition"),
                QStringLiteral("SI = always, and too big to fit in meas. interval"),
                QStringLiteral("Max SI is Meas.interval - 2min.")};
    case grHourMinuteMismatch:
        return {AReport, QStringLiteral("Error in SI definition"), QStringLiteral("SI = always, and hour/minute mismatch"),
                QStringLiteral("Max SI hour = Meas.interval h - 1h.")};
    case grNoGps:
        return {AReport, QStringLiteral("Error in SI definition"),
                QStringLiteral("No GPS measurements scheduled and SI <> Never"), QStringLiteral("SI changed to never")};
    case grSequence:
    case grReportCount:
        break;
    }
    return {AReport, QStringLiteral("Time correction error due to Sequence def./ Interval def."), {}, {}};
}

using TRaised = std::array<bool, grReportCount>;

// The notices of the raised reports in the dialog's order: the single
// interval dialog shows the hour notice last, the multi-interval one after
// the GPS primary notice.
std::vector<TGpsNotice> noticesOf(const TRaised& ARaised, bool AMulti)
{
    static const TGpsReport single[] = {grIntervalZero, grIntervalCleared, grStdi,  grGpsSecondary, grGpsPrimary,
                                        grStdiTooBig,   grHourMinuteMismatch, grNoGps, grHour};
    static const TGpsReport multi[] = {grIntervalZero, grIntervalCleared, grStdi,  grGpsSecondary, grGpsPrimary,
                                       grHour,         grStdiTooBig,      grHourMinuteMismatch, grNoGps};
    std::vector<TGpsNotice> out;
    if (AMulti) {
        for (TGpsReport r : multi)
            if (ARaised[r])
                out.push_back(noticeOf(r, true));
    } else {
        for (TGpsReport r : single)
            if (ARaised[r])
                out.push_back(noticeOf(r, false));
    }
    return out;
}

// Whether an STDI run "Always" of D minutes fits an interval of H hours and
// M minutes, and the hours and minutes the recorder then takes off it.
void fitStdi(int64_t H, int64_t M, int64_t D, int64_t& ACorHours, int64_t& ACorMinutes, TRaised& ARaised)
{
    // The interval must outlast the SI run by at least two minutes: with H = 0 and M = 10, D = 8
    // passes and D = 9 is too big.
    const int64_t L = H * 60 + M;
    if (L <= D + 1) {
        ARaised[grStdiTooBig] = true;
        return;
    }
    if (H > 0 && D >= 60) {
        // The run is split into whole hours and a rest, each taken from its own part of the
        // interval. H = 3, M = 20 and D = 75 give q = 1 and r = 15; 15 + 2 fits in 20, so the
        // correction is 1 h and 15 min.
        const int64_t q = D / 60;
        const int64_t r = D % 60;
        if (H > q) {
            ACorHours = q;
            if (M > 0 && r > 0) {
                if (r + 2 <= M)
                    ACorMinutes = r;
                else
                    ARaised[grHourMinuteMismatch] = true;
            }
        } else {
            ARaised[grHourMinuteMismatch] = true;
        }
    } else if (H > 0) {
        // Against full hours a run below one hour may last 58 minutes at most. H = 2 and D = 59
        // passes the total test above, since 120 > 60, but is rejected here.
        if (M == 0) {
            if (D <= 58)
                ACorMinutes = D;
            else
                ARaised[grStdiTooBig] = true;
        } else if (D == 0 || D + 1 < M) {
            ACorMinutes = D;
        } else {
            ARaised[grStdiTooBig] = true;
        }
    } else if (M == 0) {
        if (D > 0)
            ARaised[grStdiTooBig] = true;
    } else if (D == 0 || D + 1 < M) {
        ACorMinutes = D;
    } else {
        ARaised[grStdiTooBig] = true;
    }
}

QString position(int ASlot, int AType) { return QStringLiteral("%1/%2").arg(ASlot).arg(AType); }

}  // namespace

int64_t StdiMinutes(const TStdiEntry& AStdi)
{
    // Seconds win over hours and minutes, and a part of a minute is dropped: S = 10 and N = 7 give
    // 70 / 60 = 1.
    if (AStdi.S > 0)
        return int64_t(AStdi.S) * AStdi.N / 60;
    return (int64_t(AStdi.M) + 60 * int64_t(AStdi.H)) * AStdi.N;
}

// Makes only the first correction that applies and returns whether it changed the entry. Seconds
// must stand alone, an empty entry becomes 10 seconds, and seconds times count must be whole
// minutes, so S = 10 with N = 7 (70 s) gets a new count.
bool CorrectStdi(TStdiEntry& AStdi, bool AZeroCount)
{
    if (AStdi.S > 0 && (AStdi.H > 0 || AStdi.M > 0)) {
        AStdi.S = 0;
        return true;
    }
    if (AStdi.H == 0 && AStdi.M == 0 && AStdi.S == 0) {
        AStdi.S = 10;
        if (AZeroCount)
            AStdi.N = 6;
        return true;
    }
    if (AStdi.S > 0 && (int64_t(AStdi.S) * AStdi.N) % 60 != 0) {
        AStdi.N = RoundCountToWholeMinutes(static_cast<uint16_t>(AStdi.S), AStdi.N);
        return true;
    }
    return false;
}

TGpsSingleCheck CheckGpsSingle(const TGpsSingleEntry& AEntry)
{
    TGpsSingleCheck c;
    c.Entry = AEntry;
    TGpsSingleEntry& e = c.Entry;
    TRaised raised{};
    // These stay as entered while e takes the corrections, so the tests below judge the original
    // times: H = 1 and S = 10 with a primary raises both the cleared interval and the primary
    // notice.
    const int H = AEntry.H, M = AEntry.M, S = AEntry.S, G = AEntry.G;
    // The dialog keeps the duration in a 16-bit word.
    const int64_t D = static_cast<uint16_t>(StdiMinutes(AEntry.Stdi));

    raised[grStdi] = CorrectStdi(e.Stdi, false);

    if (S > 0 && (H > 0 || M > 0)) {
        e.S = 0;
        raised[grIntervalCleared] = true;
    } else if (S == 0 && H == 0 && M == 0) {
        e.S = 10;
        raised[grIntervalZero] = true;
    }
    if (S > 0 && e.Primary) {
        e.Primary = false;
        raised[grGpsPrimary] = true;
    } else if (!e.Primary && S > 0 && G > 0) {
        e.S = 0;
        raised[grGpsSecondary] = true;
    }
    const bool scheduled = e.Primary || G > 0;
    if (H > 0 && M == 1 && scheduled) {
        e.H = 0;
        raised[grHour] = true;
    }
    // The fit uses H and M as entered. Once one of these corrections was made they may no longer
    // describe the result, so the fit and the SI reset are skipped.
    const bool intervalFine = !raised[grIntervalZero] && !raised[grIntervalCleared] && !raised[grGpsSecondary]
                              && !raised[grGpsPrimary] && !raised[grHour];
    // ExecuteSI is 0 for never, 1 for only once and 2 for always, as the notices show.
    if (scheduled && e.ExecuteSI == 2 && intervalFine) {
        int64_t hours = 0, minutes = 0;
        fitStdi(H, M, D, hours, minutes, raised);
        c.CorrectionHours = static_cast<uint8_t>(hours);
        c.CorrectionMinutes = static_cast<uint8_t>(minutes);
    } else if (!scheduled && e.ExecuteSI > 0 && intervalFine) {
        e.ExecuteSI = 0;
        raised[grNoGps] = true;
    }
    c.Notices = noticesOf(raised, false);
    return c;
}

TGpsMultiCheck CheckGpsMulti(const TGpsRowEntries& ARows, const TStdiEntry& AStdi, const TIntSeq& ASequence,
                             const std::array<TGpsCorrectionWords, 7>& ACorrections)
{
    TGpsMultiCheck c;
    c.Rows = ARows;
    c.Stdi = AStdi;
    c.Corrections = ACorrections;
    TRaised raised{};
    raised[grStdi] = CorrectStdi(c.Stdi, true);
    if (raised[grStdi]) {
        c.Notices = noticesOf(raised, true);
        return c;
    }
    const int64_t D = StdiMinutes(AStdi);

    // Works until the first row with a notice. The rows share the flags, which works because a
    // raised flag yields a notice and ends the loop, so each row starts with them clear.
    for (int i = 1; i <= 7 && c.Notices.empty(); ++i) {
        const TGpsRowEntry& in = ARows[i - 1];
        int64_t H = in.H, M = in.M, S = in.S, N = in.N;
        const int64_t G = in.G;
        bool P = in.Primary;
        int X = in.ExecuteSI;
        c.Corrections[i - 1] = {0, 0, 0, 0};
        bool zero = false;
        if (S > 0 && (H > 0 || M > 0)) {
            S = 0;
            raised[grIntervalCleared] = true;
        }
        if (S == 0 && H == 0 && M == 0) {
            // S stays 0 until the row is written back, where 10 replaces it. Setting it now would
            // make the GPS tests below fire as well on a row that was merely empty.
            zero = true;
            raised[grIntervalZero] = true;
        }
        if (S > 0 && (S * N) % 60 != 0) {
            N = RoundCountToWholeMinutes(static_cast<uint16_t>(S), static_cast<int>(N));
            raised[grIntervalCleared] = true;
        }
        if (S > 0 && P) {
            P = false;
            raised[grGpsPrimary] = true;
        } else if (!P && G > 0 && S > 0) {
            S = 0;
            raised[grGpsSecondary] = true;
        }
        const bool scheduled = in.Primary || G > 0;
        if (scheduled && H > 0 && M == 1) {
            H = 0;
            raised[grHour] = true;
        }
        const bool rowFine = !raised[grIntervalZero] && !raised[grIntervalCleared] && !raised[grGpsSecondary]
                             && !raised[grGpsPrimary];
        if (rowFine && scheduled && X == 2) {
            int64_t hours = 0, minutes = 0;
            fitStdi(H, M, D, hours, minutes, raised);
            c.Corrections[i - 1] = {static_cast<uint16_t>(hours), static_cast<uint16_t>(minutes), 0, 0};
        } else if (!P && G == 0 && X > 0 && rowFine) {
            X = 0;
            raised[grNoGps] = true;
        }
        TGpsRowEntry& out = c.Rows[i - 1];
        out = {static_cast<int>(H), static_cast<int>(M), static_cast<int>(zero ? 10 : S), static_cast<int>(N),
               static_cast<int>(G), P, X};
        c.Notices = noticesOf(raised, true);
        if (c.Notices.empty())
            c.StoredRows.push_back(i);
        else
            c.FailedRow = i;
    }
    if (!c.Notices.empty())
        return c;

    for (int a = 1; a <= 14; ++a) {
        // Each slot is judged with the one before it, and the sequence is a ring: slot 1 follows
        // slot 14. Here d is the slot's interval number and e that of its predecessor.
        const int cs = a == 1 ? 14 : a - 1;
        const int d = ASequence[a - 1];
        const int e = ASequence[cs - 1];
        // Numbers outside 1 to 7 name no row and would index outside the arrays, so such a pair is
        // passed over.
        if (d < 1 || d > 7 || e < 1 || e > 7)
            continue;
        const TGpsRowEntry& te = c.Rows[e - 1];
        const TGpsRowEntry& td = c.Rows[d - 1];
        TGpsCorrectionWords& cor = c.Corrections[d - 1];
        // Without GPS in the preceding interval there is nothing to take off; this also clears
        // what the row pass put there.
        if (!te.Primary && te.G == 0) {
            cor = {0, 0, 0, 0};
            continue;
        }
        const int64_t H = td.H, M = td.M, S = td.S, N = td.N;
        // Length of the whole interval in minutes, with its N measurements: S = 30 and N = 4 give
        // 2, while H = 1, M = 30 and N = 2 give 180.
        const int64_t W = S > 0 ? S * N / 60 : (M + 60 * H) * N;
        QString line1, line2;
        const QString notAllowed = QStringLiteral("Not allowed to have GPS meas. in sequence.nr/interval.nr: ");
        if (H > 0 && M == 1) {
            line1 = notAllowed;
            line2 = QStringLiteral("and followed by (H > 0) and (M = 1) in sequence.nr/interval.nr: ");
        } else if (H == 0 && (M == 1 || S == 60) && N < 2) {
            line1 = notAllowed;
            line2 = QStringLiteral("and followed by (H=0)&(M=1)/(S=60)& (N=1) in sequence.nr/interval.nr: ");
        }
        // Comes last and overwrites the lines, so this message wins when two rules are broken.
        if (te.ExecuteSI == 1 && td.ExecuteSI == 2) {
            line1 = QStringLiteral("Not allowed to have \"SI=Only Once\" in sequence.nr/interval.nr: ");
            line2 = QStringLiteral("and followed by \"SI=Always\" in sequence.nr/interval.nr: ");
        }
        if (!line1.isEmpty()) {
            c.Notices.push_back({grSequence, noticeOf(grSequence, true).Caption, line1 + position(cs, e),
                                 line2 + position(a, d)});
            return c;
        }
        int64_t hours = 0, minutes = 0, count = 0;
        QString fault;
        if (te.ExecuteSI == 0) {
            hours = D / 60;
            minutes = D;
        } else if (D + 2 > W) {
            fault = QStringLiteral("SI interval is too big to be corrected in ");
        } else {
            const int64_t Dh = D / 60, Dm = D % 60;
            if (H > 0 && M == 0 && S == 0) {
                const QString noFit = QStringLiteral("SI interval does not fit hours only correction in");
                if (Dh < 1 || Dm > 0) {
                    fault = noFit;
                } else if (H >= Dh + 1) {
                    hours = Dh;
                } else {
                    // The run is at least as long as one interval, so whole intervals are counted
                    // off and the rest is taken as hours. H = 2, N = 4 and D = 300 give Dh = 5 and
                    // q = 2, hence count 2 and 5 % 2 = 1 hour. q must stay below N so that a
                    // measurement is left.
                    const int64_t q = Dh / H;
                    if (q < N) {
                        hours = Dh % H;
                        count = q;
                    } else {
                        fault = noFit;
                    }
                }
            } else if (S > 0) {
                // Measurements that fall within the run: D = 2 and S = 10 give 120 / 10 = 12.
                count = D * 60 / S;
            } else if (H > 0 && M > 0) {
                // No intervals are counted off here; hours and minutes must each fit their own
                // part. H = 2, M = 20 and D = 75 pass with 1 + 1 <= 2 and 15 + 2 < 20.
                if (Dh == 0) {
                    if (Dm + 2 <= M)
                        minutes = Dm;
                    else
                        fault = QStringLiteral("Minutes part in SI interval too big for correction in");
                } else if (Dm == 0) {
                    if (Dh + 1 <= H)
                        hours = Dh;
                    else
                        fault = QStringLiteral("Hours in SI interval can not be corrected in");
                } else if (Dh + 1 <= H && Dm + 2 < M) {
                    hours = Dh;
                    minutes = Dm;
                } else {
                    fault = QStringLiteral("Hours and minutes in SI interval can not be corrected in");
                }
            } else {
                const QString noFit =
                    QStringLiteral("Minutes and number of measurements in SI interval can not be corrected in");
                if (M <= 0) {
                    fault = noFit;
                } else if (D + 2 <= M) {
                    minutes = D;
                } else {
                    // Counts off whole intervals, now in minutes: M = 10, N = 5 and D = 25 give q
                    // = 2 and r = 5, so count 2 and 5 minutes. D = 29 leaves r = 9, which breaks
                    // the two-minute margin and is a fault.
                    const int64_t q = D / M, r = D % M;
                    if (q + 1 <= N && r == 0)
                        count = q;
                    else if (q + 1 <= N && r + 2 <= M) {
                        minutes = r;
                        count = q;
                    } else {
                        fault = noFit;
                    }
                }
            }
        }
        if (!fault.isEmpty()) {
            c.Notices.push_back({grSequence, noticeOf(grSequence, true).Caption, fault,
                                 QStringLiteral("sequence.nr/interval.nr: ") + position(a, d)});
            return c;
        }
        // The count is split into its low byte and the rest: 300 becomes 44 and 1.
        cor = {static_cast<uint16_t>(hours), static_cast<uint16_t>(minutes), static_cast<uint16_t>(count % 256),
               static_cast<uint16_t>((count / 256) & 0xFFFF)};
    }
    return c;
}

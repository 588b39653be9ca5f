/*
 * Checks and corrects interval definitions: single, two-interval, seven-row and heart-rate/depth
 * ones. Most checks run in a fixed order: first the hours, minutes and seconds, then the secondary
 * counter, then the measurement count, because each later step relies on values the earlier ones
 * have settled. Findings are gathered as flags next to the corrected values, and a separate
 * priority order picks the notice to show. The rules work on the records passed in, except for the
 * start time, which changes the shared new-sequence record, and the sub-type and burst item rules,
 * which read the current recorder.
 */
#include "sequence_dialogs/sequence_rules.h"

#include <algorithm>

#include <QDir>

#include "foundation/current_logger.h"
#include "foundation/heart_filter.h"
#include "foundation/interval_decoding.h"
#include "foundation/recorder_state.h"
#include "foundation/identity_flags.h"
#include "foundation/type_sets.h"
#include "programming/sequence_record.h"
#include "programming/settings_image.h"

namespace {
const QString sCombination = QStringLiteral("Only the combinations hour, min, sec or hour-min is allowed");
const QString sWholeMinutes = QStringLiteral("Sec times number must be multiples of 60");
const QString sCounterChanged = QStringLiteral("Secondary counter was changed");
const QString sCounterCorrected = QStringLiteral("Secondary counter was corrected");
const QString sPrimaryCorrected = QStringLiteral("Primary counter was corrected");
const QString CR = QStringLiteral("\r");

// The product is widened to 64 bits because two large entries would overflow an int. 10 s times 6
// is 60 and passes, 10 s times 7 is 70 and does not; a count of 0 passes.
bool wholeMinutes(int ASeconds, int ACount) { return (int64_t(ASeconds) * ACount) % 60 == 0; }

// An odd count made even without leaving the range of a count entry.
int nextEven(int N) { return N + 1 <= MaxRowCount ? N + 1 : MaxRowCount - 1; }

// AValue when it is a count entry can hold, else the largest multiple of
// AStep at or below it; never 0.
int clampedMultiple(int64_t AValue, int AStep)
{
    // Guards the division below against a step of 0; the value is then only limited to
    // 1..MaxRowCount.
    if (AStep <= 0)
        return static_cast<int>(std::clamp<int64_t>(AValue, 1, MaxRowCount));
    // Too large a value drops to the last full step in range: with step 7, 65535 / 7 is 9362,
    // giving 65534.
    if (AValue > MaxRowCount)
        AValue = (MaxRowCount / AStep) * int64_t(AStep);
    // Lifts 0 and anything below one step to the step itself, so a count rounded down to nothing
    // still measures.
    if (AValue < AStep)
        AValue = AStep;
    return static_cast<int>(AValue);
}

// Least common multiple of C and 2, so a count built from it is both even and divisible by C: 5
// gives 10, 6 stays 6.
int lcm2(int C) { return C % 2 == 0 ? C : 2 * C; }

// The next light-recorder counter: 3, 7, 11, 15 ... 255.
int nextLightCounter(int C)
{
    if (C < 3)
        return 3;
    // Moves up to the next number with remainder 3 modulo 4: 6 gives 7, 5 gives 7, 8 gives 11.
    // Callers must pass only counters that are not yet of that form; the default branch is meant
    // for multiples of four.
    switch (C % 4) {
    case 2: return C + 1;
    case 1: return C + 2;
    default: return C + 3;
    }
}
}  // namespace

bool IsMultiIntervalType(TLoggerType AType)
{
    const int t = AType;
    // The two-interval types 0, 1, 26 and 31 are in neither the range nor the list and so give
    // false.
    return (t >= 2 && t <= 20) || In(t, {22, 23, 25, 29, 32, 33, 34, 36, 37, 38, 40, 41, 43, 44});
}

void EnsureStartAhead(bool AForce)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    const TDateTime T = IncMinute(Now(), 4);
    // Date and time are compared as one sum, since either half alone says nothing about being
    // ahead. Both halves are then cut from the same T, so at 23:58 the start becomes 00:02 of the
    // next day.
    if (AForce || T > r.ProposedStartDate + r.ProposedStartTime) {
        r.ProposedStartDate = std::trunc(T);
        r.ProposedStartTime = T - std::trunc(T);
    }
}

TNoticeLines CorrectSingleInterval(TIntervalEntry& AEntry, bool ASecondsShown)
{
    TNoticeLines lines;
    // Clearing the seconds leaves hours or minutes above zero, so this case can never end in the
    // all-zero one and an else-if is enough. 1 min 30 s becomes 1 min.
    if (AEntry.S > 0 && (AEntry.H > 0 || AEntry.M > 0)) {
        AEntry.S = 0;
        lines = {sCombination, QStringLiteral("Sec. was cleared")};
    } else if (AEntry.H == 0 && AEntry.M == 0 && AEntry.S == 0) {
        if (ASecondsShown) {
            AEntry.S = 10;
            lines = {QStringLiteral("All interval parameters where nill"), QStringLiteral("Sec. was changed to 10")};
        } else {
            AEntry.M = 1;
            lines = {QStringLiteral("All interval parameters where nill"), QStringLiteral("Min. was changed to 1")};
        }
    }
    return lines;
}

bool TwoIntervalHasFinding(const TTwoIntervalDefinition& ADefinition)
{
    // Only detects: unlike CheckMultiIntervals it corrects nothing and stops at the first finding
    // without telling which kind it was.
    for (const TTwoIntervalRow& r : ADefinition) {
        if (r.Seconds > 0 && (r.Hours > 0 || r.Minutes > 0))
            return true;
        if (r.Hours == 0 && r.Minutes == 0 && r.Seconds == 0)
            return true;
        if (r.Seconds > 0 && !wholeMinutes(r.Seconds, r.Count))
            return true;
    }
    return false;
}

std::vector<int> UsedIntervalTypes(const TIntSeq& ASequence)
{
    // The limit to 1..7 lets callers use type - 1 as an index into seven-element arrays.
    // Duplicates are dropped and first appearance decides the order: 2, 1, 2, 0 gives 2, 1.
    std::vector<int> used;
    for (const uint8_t t : ASequence)
        if (t >= 1 && t <= 7 && std::find(used.begin(), used.end(), t) == used.end())
            used.push_back(t);
    return used;
}

bool EvenCountRuleApplies()
{
    const TCurrentLogger& l = CurrentLogger();
    return SubTypeSupported[l.TypeNr()] && l.SubTypeActive() && SubTypeIndex() < 3 && !QuelpSubType2();
}

TMultiIntervalCheck CheckMultiIntervals(TRowEntries& AEntries, TMeasITs& ARows, const TIntSeq& ASequence,
                                        bool AShowSeconds, bool AEvenCounts)
{
    TMultiIntervalCheck c;
    c.Checked = UsedIntervalTypes(ASequence);
    for (const int t : c.Checked) {
        TRowEntry& e = AEntries[static_cast<size_t>(t - 1)];
        // Must come before the checks, so that a seconds value the user cannot see raises no
        // combination or count finding. A row that held only seconds then counts as all zero.
        if (!AShowSeconds)
            e.S = 0;
        // With the seconds cleared, the whole-minutes test below no longer applies to this row, so
        // its count stays. Combination and Count can still both be set, by different rows.
        if (e.S > 0 && (e.H > 0 || e.M > 0)) {
            c.Combination = true;
            e.S = 0;
        }
        if (e.S > 0 && !wholeMinutes(e.S, e.N)) {
            c.Count = true;
            e.N = RoundCountToWholeMinutes(e.S, e.N);
        }
        // An all-zero row is only reported; no replacement value is chosen here.
        if (e.S == 0 && e.H == 0 && e.M == 0)
            c.Zero = true;
        if (AEvenCounts && e.N % 2 != 0) {
            c.Even = true;
            e.N = nextEven(e.N);
        }
        // Written even when the row had a finding, so the working rows match the corrected
        // entries. Rows of types the sequence does not use stay untouched.
        TMeasIT& row = ARows[static_cast<size_t>(t - 1)];
        row.H = e.H;
        row.M = e.M;
        row.S = e.S;
        // The clamp keeps the 16-bit cast from wrapping: 65536 would otherwise be stored as 0.
        row.N = static_cast<uint16_t>(std::clamp(e.N, 0, MaxRowCount));
    }
    // One pair of lines must serve all rows, so interval and count findings hide Zero, and Zero
    // hides Even. The flags still hold every finding, and Ok() goes by them, not by the lines.
    if (c.Combination && c.Count)
        c.Lines = {sCombination, sWholeMinutes};
    else if (c.Combination)
        c.Lines = {sCombination, QString()};
    else if (c.Count)
        c.Lines = {QString(), sWholeMinutes};
    else if (c.Zero)
        c.Lines = {QStringLiteral("Not all time interval fields can be zero"), QString()};
    else if (c.Even)
        c.Lines = {QStringLiteral("For a T-only logger the number of measurements must be an even number"), QString()};
    return c;
}

bool CorrectActivityBurstItem(uint8_t& AItem)
{
    const TCurrentLogger& l = CurrentLogger();
    if (l.TypeNr() == TavikTarvoActNr && l.RecVersion() < 8 && AItem == 10) {
        AItem = 11;
        return true;
    }
    return false;
}

int EcgMinimumSeconds(bool AProductionMode) { return AProductionMode ? 4 : 15; }
int LongEcgMinimumSeconds(bool AProductionMode) { return AProductionMode ? 8 : 30; }

// Collects findings in E first and then acts on them. A counter error ends the check at once, so
// interval, burst and filter rules are judged only with an accepted counter. The input stays
// unchanged; corrected values are in the result.
TTdpsSingleCheck CheckTdpsSingle(const TTdpsSingleInput& AInput)
{
    TTdpsSingleCheck r;
    r.Interval = AInput.Interval;
    r.Counter = AInput.Counter;
    r.BurstItem = AInput.BurstItem;
    const int t = AInput.Type;
    const int sel = AInput.Selection;
    const int c = AInput.Counter;
    const int ecgMin = EcgMinimumSeconds(AInput.ProductionMode);
    const int longMin = LongEcgMinimumSeconds(AInput.ProductionMode);
    TIntervalEntry& iv = r.Interval;

    // Done before the total seconds are computed, so the comparison with the continuous length
    // sees the raised value. Seconds are kept: 0:00:30 becomes 0:02:30. Ok stays true.
    if (In(t, {38, 41}) && iv.M <= 1 && iv.H == 0 && sel == 0) {
        iv.M = 2;
        r.MinutesRaised = true;
    }

    // Index 1 to 6 are counter errors, 7 and 8 seconds too short for the ECG, 9 a burst that is
    // too fast, 10 an interval not longer than the continuous ECG. The branches below set at most
    // one of 1 to 9; 10 is independent.
    bool E[11] = {};
    if (sel > 0) {
        if (AInput.PstdType) {
            E[1] = (c % 2 == 0 && c != 0) || c == 1;
        } else if (t == 18) {
            E[3] = c != 0 && (c + 1) % 4 != 0;
        } else if (In(t, {32, 34})) {
            // Counter 0 means no secondary and passes. Divisibility is tested only for even
            // counters, so 7 is reported as odd although 65520 / 7 leaves no remainder, while 32
            // is even but leaves 16.
            if (c != 0) {
                E[4] = c % 2 != 0;
                if (!E[4])
                    E[5] = 65520 % c != 0;
            }
        } else if (In(t, {20, 23})) {
        } else if (In(t, {38, 41}) && sel == 1 && iv.H == 0 && iv.M == 0) {
            if (AInput.LongEcg && iv.S < longMin)
                E[7] = true;
            else if (!AInput.LongEcg && iv.S < ecgMin)
                E[8] = true;
        } else if (In(t, {36, 40, 43}) && sel == 1 && c != 0 && AInput.BurstItem > 5) {
            E[9] = true;
        } else {
            E[2] = c == 1;
        }
    } else if (c > 0) {
        E[6] = true;
    }
    const int seconds = iv.H * 3600 + iv.M * 60 + iv.S;
    // An interval equal to the continuous length is already too short: 5 s against 5 s fails, 6 s
    // passes.
    E[10] = AInput.ContinuousOn && seconds <= AInput.ContinuousSeconds;

    // Entry 0 is a placeholder, so that the text for E[e] is firstLines[e].
    static const char* const firstLines[7] = {
        "",
        "Only values 0,3,5,7,9 -> 255 are allowed ",
        "1 is not allowed ",
        "Only values 0,3,7,11 -> 255 are allowed ",
        "Only values 0,2,4,6 -> 254 are allowed ",
        "Primary (65520) must be a multiple of secondary",
        "With Normal sampling, then no secondary",
    };
    for (int e = 1; e <= 6; ++e) {
        if (!E[e])
            continue;
        switch (e) {
        // 1 goes to 3 because 2 is not allowed either; an even counter goes up by one, so 8
        // becomes 9 and 254 becomes 255.
        case 1: r.Counter = c == 1 ? 3 : c + 1; break;
        case 2: r.Counter = 2; break;
        case 3: r.Counter = nextLightCounter(c); break;
        // 255 is odd too, but 256 is no counter: the largest even one.
        case 4: r.Counter = std::min(c + 1, MaxSecondaryCounter - 1); break;
        // 30 is even and divides 65520 exactly (2184 times), so it passes both tests of these
        // types.
        case 5: r.Counter = 30; break;
        default: r.Counter = 0; break;
        }
        r.Ok = false;
        r.Messages.push_back({QStringLiteral("Secondary counter error"),
                              QLatin1String(firstLines[e]) + CR
                                  + (e == 6 ? QStringLiteral("Secondary counter was cleared") : sCounterChanged)});
        return r;
    }

    if (In(t, {19, 25, 32, 33, 44})) {
        // A selection without a secondary counter is accepted here, without the ECG minimum and
        // with FilterCheckDue still false.
        if (sel > 0 && c == 0)
            return r;
        // The interval is refused but not changed, unlike the seconds of types 38 and 41 below. An
        // interval of all zeros is caught here too.
        if (iv.H == 0 && iv.M == 0 && iv.S < (AInput.LongEcg ? longMin : ecgMin)) {
            r.Ok = false;
            r.Messages.push_back({QStringLiteral("Second interval error"),
                                  QStringLiteral("Interval must be at least %1 seconds")
                                      .arg(AInput.LongEcg ? longMin : ecgMin)});
        } else if (E[10]) {
            r.Ok = false;
            r.Messages.push_back({QStringLiteral("Continuous settings error"),
                                  QStringLiteral("Interval time must be longer than the Continuous ECG time") + CR
                                      + QStringLiteral("Please change either the Interval time or the Continuous ECG time")});
        }
        // Set even when Ok is false, so callers have to look at both.
        r.FilterCheckDue = true;
        return r;
    }
    if (E[7]) {
        iv.S = static_cast<uint16_t>(longMin);
        r.Messages.push_back({QStringLiteral("Seconds selection error"),
                              QStringLiteral("With Long ECG minimum %1sec are allowed").arg(longMin)});
        r.Ok = false;
    } else if (E[8]) {
        iv.S = static_cast<uint16_t>(ecgMin);
        r.Messages.push_back({QStringLiteral("Seconds selection error"),
                              QStringLiteral("With Norma-ECG minimum %1sec are allowed").arg(ecgMin)});
        r.Ok = false;
    } else if (E[9]) {
        r.BurstItem = 5;
        r.Messages.push_back({QStringLiteral("Acc sampling error"),
                              QStringLiteral("With Primary=T, Secondary<>0 and Acc-sampling>1Hz") + CR
                                  + QStringLiteral("The Acc value is changed to 1Hz")});
        r.Ok = false;
    }
    // The heart types 38 and 41 choose a filter too.
    r.FilterCheckDue = In(t, {38, 41});
    return r;
}

uint16_t TdpsSingleCount(TLoggerType AType, int AP, int AC)
{
    // The integer division rounds down to a full multiple: counter 11 gives 5956 * 11 = 65516. The
    // test for AC above 0 also keeps the division valid.
    if (AP != 0 && AC > 0)
        return static_cast<uint16_t>((65520 / AC) * AC);
    if (AP != 0 && AType == TavikBirdNr)
        return 65532;
    return MaxIntervalCount;
}

bool ContinuousSeconds(const TIntervalEntry& AEntry, uint16_t& ASeconds)
{
    // Summed as int and limited before the cast, since 24 hours are 86400 s and would wrap in 16
    // bits. Exactly 18:12:00 is 65520 s and counts as not limited.
    const int total = AEntry.H * 3600 + AEntry.M * 60 + AEntry.S;
    ASeconds = static_cast<uint16_t>(std::min<int>(total, MaxIntervalCount));
    return total > MaxIntervalCount;
}

// Findings are only ever set, never cleared, so one array can gather several rows; the caller
// starts with an empty one. The step order matters: the counter is corrected before the count is
// fitted to it.
void CheckTdpsIntervalType(TTdpsRow& R, TTdpsFindings& F, const TTdpsRules& A)
{
    const int t = A.Type;
    if (R.S > 0 && (R.H > 0 || R.M > 0)) {
        F[1] = true;
        R.S = 0;
    }
    if (R.S == 0 && R.H == 0 && R.M == 0)
        F[2] = true;
    if (R.S > 0 && !wholeMinutes(R.S, R.N)) {
        F[3] = true;
        R.N = RoundCountToWholeMinutes(static_cast<uint16_t>(R.S), R.N);
    }
    // No correction here turns a used counter into 0, so the row stays in the same one of the two
    // count blocks below.
    if (R.P != 0) {
        if (A.PstdType || A.HrtType) {
            if ((R.C % 2 == 0 && R.C != 0) || R.C == 1) {
                F[4] = true;
                R.C = R.C == 1 ? 3 : R.C + 1;
            }
        } else if (t == 18) {
            if ((R.C != 0 && (R.C + 1) % 4 != 0) || R.C == 1 || R.C == 2) {
                F[5] = true;
                R.C = nextLightCounter(R.C);
            }
        } else if (R.C == 1) {
            F[6] = true;
            R.C = 2;
        }
    }
    if (R.P != 0 && R.C == 0) {
        if (A.PstdType || A.HrtType) {
            if (R.N % 2 != 0) {
                F[7] = true;
                R.N = nextEven(R.N);
            }
        } else if (t == 18) {
            if (R.N % 4 != 0) {
                F[8] = true;
                // Rounds up to the next multiple of four: 10 gives 12. 65533 would give 65536,
                // which is out of range and becomes 65532.
                R.N = clampedMultiple((R.N / 4 + 1) * 4, 4);
            }
        } else if (t == 34 && R.P == 1 && R.N % 2 != 0) {
            F[9] = true;
            R.N = nextEven(R.N);
        }
    }
    if (R.P != 0 && R.C > 0) {
        bool evenMade = false;
        // The count must hold an even number of counter periods. With counter 10 and count 35
        // there are 3, so the count becomes 40; the step of 2 * C keeps this true at the upper
        // limit as well.
        if (t == 34 && R.P == 2 && (R.N / R.C) % 2 != 0) {
            F[10] = true;
            R.N = clampedMultiple(int64_t(R.C) * (R.N / R.C + 1), 2 * R.C);
        } else if (t == 34 && R.P == 1 && R.N % 2 != 0) {
            F[11] = true;
            R.N = nextEven(R.N);
            evenMade = true;
        }
        if (R.N % R.C != 0) {
            if (evenMade) {
                // The count is even by now, so its product with C is even and divisible by C:
                // counter 7 and count 9 give 10, then 70. The limit needs the step from lcm2:
                // counter 5 and count 20001 end at 65530, where a step of 5 would give the odd
                // 65535.
                R.N = clampedMultiple(int64_t(R.C) * R.N, lcm2(R.C));
            } else {
                F[12] = true;
                // Rounds down, 30 with counter 7 giving 28. A count below the counter would give 0
                // and is lifted to the counter itself.
                R.N = clampedMultiple(int64_t(R.C) * (R.N / R.C), R.C);
            }
        }
    }
    if (R.P == 0) {
        if (t == 34 && R.N % 2 != 0) {
            F[9] = true;
            R.N = nextEven(R.N);
        }
        if (R.C > 0) {
            F[13] = true;
            R.C = 0;
        }
    }
    if (A.ContinuousSupported && R.Continuous && R.H * 3600 + R.M * 60 + R.S <= A.ContinuousSeconds)
        F[14] = true;
    if (In(t, {38, 41}) && R.H == 0) {
        // Only reported, whereas with P equal to 1 and no minutes the seconds are raised to the
        // ECG minimum.
        if (R.M < 2 && R.P != 1) {
            F[15] = true;
        } else if (R.P == 1 && R.M == 0) {
            if (!R.LongEcg && R.S < A.EcgMinimum) {
                F[16] = true;
                R.S = A.EcgMinimum;
            } else if (R.LongEcg && R.S < A.LongEcgMinimum) {
                F[17] = true;
                R.S = A.LongEcgMinimum;
            }
        }
    }
}

// Returns the first match, and the order is not numeric: 13 comes before 5, and 12 before 9 to 11.
// Moving a test changes which notice wins when several findings are set; the values of the others
// are corrected all the same.
TNoticeLines TdpsNoticeLines(const TTdpsFindings& F, const TTdpsRules& A)
{
    if (F[1] && F[3])
        return {sCombination, sWholeMinutes};
    if (F[1])
        return {sCombination, QString()};
    if (F[3])
        return {QString(), sWholeMinutes};
    if (F[2])
        return {QStringLiteral("All the time interval fields are zero"), QStringLiteral("Please correct this")};
    if (F[4])
        return {QStringLiteral("Only the 0,3,5,7,9..255 secondary counter values are allowed"), sCounterCorrected};
    if (F[13])
        return {QStringLiteral("If Normal then secondary counter should be 0"), sCounterCorrected};
    if (F[5])
        return {QStringLiteral("Only the 0,3,7,11,15..255 secondary counter values are allowed"), sCounterCorrected};
    if (F[6])
        return {QStringLiteral("Secondary counter = 1 not allowed"), sCounterCorrected};
    if (F[7])
        return {QStringLiteral("If not Normal and secondary counter = 0 then") + CR
                    + QStringLiteral("primary counter should be an equal number."),
                sPrimaryCorrected};
    if (F[8])
        return {QStringLiteral("If not TL-normal and secondary counter = 0 then") + CR
                    + QStringLiteral("primary counter should be dividable by four"),
                sPrimaryCorrected};
    if (F[12])
        return {QStringLiteral("Primary counter must be dividable with secondary counter"), sPrimaryCorrected};
    if (F[9])
        return {QStringLiteral("Primary counter must be dividable by two"), sPrimaryCorrected};
    if (F[10])
        return {QStringLiteral("Primary counter must be dividable by two times secondary counter"), sPrimaryCorrected};
    if (F[11])
        return {QStringLiteral("If Temperature is primary then") + CR
                    + QStringLiteral("primary counter should be an equal number.") + CR
                    + QStringLiteral("and dividable secondary"),
                sPrimaryCorrected};
    if (F[14])
        return {QStringLiteral("Interval time must be longer than the Continuous ECG time"),
                QStringLiteral("Please change either the Interval time or the Continuous ECG time")};
    if (F[15])
        return {QStringLiteral("Interval time must be longer than 1 minute"), QStringLiteral("Please change the Interval time")};
    if (F[16])
        return {QStringLiteral("Seconds selection error"),
                QStringLiteral("With normal-ECG minimum %1sec are allowed").arg(A.EcgMinimum)};
    if (F[17])
        return {QStringLiteral("Seconds selection error"),
                QStringLiteral("With Long ECG minimum %1sec are allowed").arg(A.LongEcgMinimum)};
    return {};
}

QStringList CorrectActivityRowsAtOk(TActivityRowEntries& ARows, const std::array<bool, 7>& AUsed, TLoggerType AType)
{
    QStringList messages;
    // Looks at all seven rows, whatever AUsed and the type say, and stops after one change. It has
    // to run before the burst reset below: with counter 2 the row no longer matches there and
    // keeps its burst.
    for (TActivityRowEntry& r : ARows) {
        if (r.Choice == 1 && r.Counter == 0 && r.Burst == 1) {
            r.Counter = 2;
            messages << QStringLiteral("TD primary with secondary counter 0 in burst mode not allowed. "
                                       "Secondary counter changed to 2");
            break;
        }
    }
    if (!In(AType, {36, 40, 43}))
        return messages;
    bool minutes = false, limited = false, reset = false;
    for (int k = 0; k < 7; ++k) {
        TActivityRowEntry& r = ARows[k];
        // Tests the burst before the next loop lowers it. A used row with 1 min, burst 7, choice 1
        // and counter 3 ends with 2 min and burst 5; in the other order its minute would stay 1.
        if (AUsed[k] && r.M < 2 && r.H == 0 && r.Burst > 5) {
            r.M = 2;
            minutes = true;
        }
    }
    if (minutes)
        messages << QStringLiteral("Changed minute interval -> 2 minutes");
    for (int k = 0; k < 7; ++k) {
        TActivityRowEntry& r = ARows[k];
        if (AUsed[k] && r.Choice == 1 && r.Counter != 0 && r.Burst > 5) {
            r.Burst = 5;
            limited = true;
        }
    }
    if (limited)
        messages << QStringLiteral("(Prim=T & Second<>0 & Acc>1Hz)=>Changed Acc to 1Hz");
    for (int k = 0; k < 7; ++k) {
        TActivityRowEntry& r = ARows[k];
        // Any burst is dropped here, fast ones included, because the loop above leaves rows with
        // counter 0 alone. The flag gives one message however many rows changed.
        if (AUsed[k] && r.Choice == 1 && r.Counter == 0 && r.Burst > 0) {
            r.Burst = 0;
            reset = true;
        }
    }
    if (reset)
        messages << QStringLiteral("(Primary=T & Second=0 => Acc set to 0.03Hz");
    return messages;
}

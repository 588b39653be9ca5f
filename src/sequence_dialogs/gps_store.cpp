/*
 * Writes the entries of a confirmed GPS sequence dialog into the global working settings, the
 * template set, the interval table and the battery estimate. The single-interval path does this in
 * one call and gives the seven interval types the same interval. The multi-interval path needs two
 * calls in order: StoreGpsMultiCheck puts checked rows, corrections and the sequence into the
 * working definition, then StoreGpsMulti reads rows and sequence back from there and adds the GPS
 * choices.
 */
#include "sequence_dialogs/gps_store.h"

#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/interval_decoding.h"
#include "foundation/sequence_settings.h"
#include "programming/sequence_record.h"
#include "sequence_dialogs/nms_template_set.h"
#include "sequence_dialogs/sequence_store.h"

namespace {

// HmsSum is the plain sum of the three numbers, while Seconds is the real duration: 1 h 2 min 3 s
// gives HmsSum 6 and Seconds 3723.
void setTable(TCalcInterval& ARow, uint8_t AKind, int ACount, int G, int H, int M, int S)
{
    ARow.Kind = AKind;
    ARow.Count = ACount;
    ARow.SecCount = static_cast<uint8_t>(G);
    ARow.HmsSum = static_cast<uint16_t>(H + M + S);
    ARow.Seconds = H * 3600 + M * 60 + S;
}

std::array<uint16_t, 4> stdiWords(const TStdiEntry& A)
{
    return {static_cast<uint16_t>(A.H), static_cast<uint16_t>(A.M), static_cast<uint16_t>(A.S),
            static_cast<uint16_t>(A.N)};
}

// Clears NSI, so call it before working out NSI: StoreGpsSingle assigns it afterwards and
// StoreGpsMulti counts up from the 0 left here. SITTS is the length of one measurement in seconds,
// without the count: 0:01:30 gives 90.
void setStdiEstimate(const TStdiEntry& A)
{
    TCD_SET& calc = BatteryCalcSettings();
    calc.SINTDM = static_cast<uint16_t>(A.N);
    calc.SITTS = static_cast<uint16_t>(A.H * 3600 + A.M * 60 + A.S);
    calc.NSI = 0;
}

}  // namespace

void StoreGpsSingle(const TGpsSingleStore& A, TDateTime AStartTime)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    TGpsSettings& g = r.Gps;
    const TGpsSingleEntry& e = A.Entry;
    g.GpsSICorrection = A.Correction;
    g.GpsPrimary = e.Primary;
    g.GpsGood = static_cast<uint16_t>(A.Good);
    g.GpsAfterGood = static_cast<uint16_t>(A.AfterGood);
    g.GpsExecuteSI = static_cast<uint16_t>(e.ExecuteSI);
    g.GpsSpecialInterval = stdiWords(e.Stdi);

    TSingleInterval& si = SingleInterval();
    si.Hours = static_cast<uint16_t>(e.H);
    si.Minutes = static_cast<uint16_t>(e.M);
    si.Seconds = static_cast<uint16_t>(e.S);
    IntervalSecondaryCounter() = static_cast<uint16_t>(e.G);
    UpdateIntervalText();
    if (r.MultiStartMode)
        g.MultiModeGpsCounter = static_cast<uint16_t>(e.G);
    GpsCodeFormat() = A.Fps;

    const uint16_t primary = e.Primary ? 1 : 0;
    // Filled by position as h, m, s, Primary, Secondary, so the order must follow the fields of
    // TTemplateInterval.
    TemplateInterval() = {si.Hours, si.Minutes, si.Seconds, primary, static_cast<uint16_t>(e.G)};
    TGpsTemplateSettings& t = GpsTemplateSettings();
    t.Primary = g.GpsPrimary;
    t.Good = g.GpsGood;
    t.AfterGood = g.GpsAfterGood;
    t.ExecuteSI = g.GpsExecuteSI;
    t.SpecialInterval = g.GpsSpecialInterval;
    t.SICorrection = g.GpsSICorrection;
    t.Fps = GpsCodeFormat();
    // Both alternating intervals are the same, so a two-interval recorder using this template
    // measures at one steady interval.
    TemplateTwoIntervals() = {si.Hours, si.Minutes, si.Seconds, MaxIntervalCount,
                              si.Hours, si.Minutes, si.Seconds, MaxIntervalCount};

    TCalcIntervalTable& table = CalcIntervalTable();
    for (int i = 0; i < 7; ++i) {
        TMeasIT& row = TemplateMeasurementIntervals()[i];
        row.H = si.Hours;
        row.M = si.Minutes;
        row.S = si.Seconds;
        row.N = MaxIntervalCount;
        row.G = static_cast<uint16_t>(e.G);
        TemplatePrimary()[i] = primary;
        setTable(table.Rows[i], static_cast<uint8_t>(primary), MaxIntervalCount, e.G, e.H, e.M, e.S);
        t.MgpsPrimary[i] = t.Primary;
        t.MgpsExecuteSI[i] = static_cast<uint8_t>(t.ExecuteSI);
        t.MgpsAfterGood[i] = static_cast<uint8_t>(t.AfterGood);
    }
    // The seven types are equal at this point, so pointing each slot at type 1 describes the
    // single interval completely.
    TemplateSequence().fill(1);
    table.Sequence.fill(1);

    setStdiEstimate(e.Stdi);
    TCD_SET& calc = BatteryCalcSettings();
    // "Never" gives 0, "only once" gives 1, and otherwise one STDI is counted per GPS measurement,
    // with NGPS as it stands before FinishStore.
    calc.NSI = e.ExecuteSI == 0 ? 0 : e.ExecuteSI == 1 ? 1 : calc.NGPS;
    FinishStore(AStartTime);
}

void StoreGpsMultiCheck(const TGpsMultiCheck& ACheck, const TIntSeq& ASequence)
{
    NewSequenceRecord().Gps.MgpsSICorrection = ACheck.Corrections;
    TMeasITs& working = MeasurementIntervals();
    // StoredRows holds type numbers from 1, hence the i - 1. A type that is not listed keeps its
    // earlier working values, and a listed one keeps its Settings, because just H, M, S, N and G
    // are replaced.
    for (const int i : ACheck.StoredRows) {
        const TGpsRowEntry& e = ACheck.Rows[i - 1];
        TMeasIT& w = working[i - 1];
        w.H = static_cast<uint16_t>(e.H);
        w.M = static_cast<uint16_t>(e.M);
        w.S = static_cast<uint16_t>(e.S);
        w.N = static_cast<uint16_t>(e.N);
        w.G = static_cast<uint16_t>(e.G);
    }
    IntervalSequence() = ASequence;
}

void StoreGpsMulti(const TGpsMultiStore& A, TDateTime AStartTime)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    TGpsSettings& g = r.Gps;
    const TMeasITs& rows = MeasurementIntervals();
    if (r.MultiStartMode) {
        // A slot holds a type number from 1. A first slot outside 1..7, such as 0, names no type,
        // so the counter keeps its earlier value.
        const int first = IntervalSequence()[0];
        if (first >= 1 && first <= 7)
            g.MultiModeGpsCounter = rows[first - 1].G;
    }
    g.GpsGood = static_cast<uint16_t>(A.Good);
    for (int i = 0; i < 7; ++i) {
        g.MgpsPrimary[i] = A.Rows[i].Primary;
        g.MgpsExecuteSI[i] = static_cast<uint8_t>(A.Rows[i].ExecuteSI);
        g.MgpsAfterGood[i] = static_cast<uint8_t>(A.AfterGood[i]);
    }
    g.GpsSpecialInterval = stdiWords(A.Stdi);
    GpsCodeFormat() = A.Fps;

    setStdiEstimate(A.Stdi);
    TCD_SET& calc = BatteryCalcSettings();
    TGpsTemplateSettings& t = GpsTemplateSettings();
    TCalcIntervalTable& table = CalcIntervalTable();
    for (int i = 0; i < 7; ++i) {
        const TMeasIT& w = rows[i];
        TemplateMeasurementIntervals()[i] = w;
        t.MgpsPrimary[i] = g.MgpsPrimary[i];
        t.MgpsExecuteSI[i] = g.MgpsExecuteSI[i];
        t.MgpsAfterGood[i] = g.MgpsAfterGood[i];
        const uint16_t primary = g.MgpsPrimary[i] ? 1 : 0;
        TemplatePrimary()[i] = primary;
        setTable(table.Rows[i], static_cast<uint8_t>(primary), w.N, w.G, w.H, w.M, w.S);
        // Each "only once" row adds one STDI and an "always" row raises the number to NGPS. With
        // NGPS 5 and the rows once, always, once, NSI runs 1, 5, 6, and the limit after the loop
        // brings it back to 5.
        if (g.MgpsExecuteSI[i] == 1)
            ++calc.NSI;
        else if (g.MgpsExecuteSI[i] == 2)
            calc.NSI = calc.NGPS;
    }
    calc.NSI = std::min(calc.NSI, calc.NGPS);
    TemplateSequence() = IntervalSequence();
    table.Sequence = IntervalSequence();
    SetupBatteryCalcForRecorder(AStartTime);

    t.Good = g.GpsGood;
    t.SpecialInterval = g.GpsSpecialInterval;
    t.Fps = GpsCodeFormat();
    // The single and two-interval parts of the template come from types 1 and 2, whatever the
    // sequence uses. This has to follow the loop, which sets TemplatePrimary()[0].
    TemplateInterval() = {rows[0].H, rows[0].M, rows[0].S, TemplatePrimary()[0], rows[0].G};
    t.Primary = g.MgpsPrimary[0];
    t.AfterGood = g.MgpsAfterGood[0];
    t.ExecuteSI = g.MgpsExecuteSI[0];
    TemplateTwoIntervals() = {rows[0].H, rows[0].M, rows[0].S, rows[0].N, rows[1].H, rows[1].M, rows[1].S, rows[1].N};
    r.ProposedStartDate = r.SequenceStartDate;
    r.ProposedStartTime = r.SequenceStartTime;
}

/*
 * Writes the entries of a confirmed sequence dialog into the shared sequence state, reached
 * through accessors that return references. The interval stores fill three views of one sequence
 * together: the working settings, the template rows and the table behind the estimates.
 * StoreBaseSettings has to run before them, because their last steps copy the start it left in the
 * record into the proposed start. The two Tdps stores then refine what the single or multi store
 * wrote, adding recorder-specific options and rewriting continuous intervals as plain seconds. The
 * bool results tell the caller that an entry was changed on the way.
 */
#include "sequence_dialogs/sequence_store.h"

#include "foundation/heart_filter.h"

#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/type_sets.h"
#include "foundation/utc.h"
#include "programming/sequence_record.h"
#include "programming/start_time.h"
#include "sequence_dialogs/nms_template_set.h"

namespace {
// Resets Kind and SecCount to 0, so a caller with a primary type has to write those two after this
// call; Settings stays as it was. HmsSum is the bare sum of the three fields and no duration: 1 h
// 30 min 0 s gives HmsSum 31 but Seconds 5400.
void setTableRow(TCalcInterval& ARow, uint16_t H, uint16_t M, uint16_t S, int ACount)
{
    ARow.Kind = 0;
    ARow.Count = ACount;
    ARow.SecCount = 0;
    ARow.HmsSum = static_cast<uint16_t>(H + M + S);
    ARow.Seconds = H * 3600 + M * 60 + S;
}

// Clears G and leaves Settings alone, so options and secondary counters are the caller's to fill
// in.
void setTemplateRow(TMeasIT& ARow, uint16_t H, uint16_t M, uint16_t S, uint16_t N)
{
    ARow.H = H;
    ARow.M = M;
    ARow.S = S;
    ARow.N = N;
    ARow.G = 0;
}
}  // namespace

// AStartTime goes in as entered and comes back as stored, after the conversion and a possible
// move, so the caller should go on with the returned value.
void StoreBaseSettings(bool AMultiStart, TDateTime& AStartTime, uint16_t ACalculatorDays)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    r.MultiStartMode = AMultiStart;
    const TCurrentLogger& l = CurrentLogger();
    // The conversion comes before the start check, so the check and the record both work on the
    // converted time.
    if (TUtc::Supported(l))
        AStartTime = TUtc::LocalTimeToUtcTime(AStartTime);
    TNMSUtil::InvalidStartTime(AStartTime, GetStartDelayMinutes(l) + 1);
    // A TDateTime counts days, with the time of day as the fraction: 45000.75 is stored as date
    // 45000 and time 0.75, which is 18:00.
    r.SequenceStartDate = std::trunc(AStartTime);
    r.SequenceStartTime = AStartTime - std::trunc(AStartTime);
    r.CalculatorDays = ACalculatorDays;
}

// AStartTime feeds the battery set-up alone; the proposed start is copied from the record, so it
// is right only after StoreBaseSettings has written the start there.
void FinishStore(TDateTime AStartTime)
{
    SetupBatteryCalcForRecorder(AStartTime);
    TNewSequenceRecord& r = NewSequenceRecord();
    r.ProposedStartDate = r.SequenceStartDate;
    r.ProposedStartTime = r.SequenceStartTime;
}

bool StoreSingleInterval(const TSingleStore& A, TDateTime AStartTime)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    const uint16_t H = A.Interval.H, M = A.Interval.M, S = A.Interval.S;
    r.MeasurementShift = A.MeasurementShift;
    TSingleInterval& si = SingleInterval();
    si.Hours = H;
    si.Minutes = M;
    si.Seconds = S;
    UpdateIntervalText();

    // StoreTdpsSingle puts Primary and Secondary into this template later, for the recorders that
    // have them.
    TemplateInterval() = {H, M, S, 0, 0};
    // Both halves get the same interval, so the two-interval form of the template describes the
    // same measuring.
    TemplateTwoIntervals() = {H, M, S, MaxIntervalCount, H, M, S, MaxIntervalCount};

    bool burstChanged = false;
    if (A.BurstShown) {
        // A is const and the correction works on its argument in place, so it gets a copy; the
        // corrected item is what the record keeps.
        uint8_t item = A.BurstItem;
        burstChanged = CorrectActivityBurstItem(item);
        r.SingleBurstIndex = item;
    } else {
        r.SingleBurstIndex = 0;
    }
    // Unlike the burst index, which falls back to 0 when its control is hidden, a hidden save or
    // blink option keeps the record's earlier value, and the loop below copies that into every
    // table row.
    if (A.SaveActShown)
        r.SingleSaveActBuffer = A.SaveAct;
    if (A.BlinkShown)
        r.SingleBlink = A.Blink;
    IntervalCount() = MaxIntervalCount;

    TCalcIntervalTable& table = CalcIntervalTable();
    for (int i = 0; i < 7; ++i) {
        setTemplateRow(TemplateMeasurementIntervals()[i], H, M, S, MaxIntervalCount);
        TemplatePrimary()[i] = 0;
        TCalcInterval& row = table.Rows[i];
        setTableRow(row, H, M, S, MaxIntervalCount);
        row.Settings.Blink = r.SingleBlink;
        row.Settings.BurstIndex = r.SingleBurstIndex;
        row.Settings.SaveActBuffer = r.SingleSaveActBuffer;
    }
    // Sequence steps hold 1-based row numbers, so a sequence of all 1 uses the first row
    // throughout; the other six rows repeat it.
    TemplateSequence().fill(1);
    table.Sequence.fill(1);
    r.FullyCharged = A.FullyChargedShown && A.FullyCharged;
    FinishStore(AStartTime);
    if (CurrentLogger().TypeNr() == PelluneCompassNr)
        r.OrientationVertical = A.OrientationVertical;
    return burstChanged;
}

// Fills the single, two-interval and seven-row templates from the same definition. The single
// template can hold just one interval and takes the first.
void StoreTwoIntervals(const TTwoIntervalDefinition& D, TDateTime AStartTime)
{
    TwoIntervalDefinition() = D;
    const TTwoIntervalRow& a = D[0];
    const TTwoIntervalRow& b = D[1];
    TemplateTwoIntervals() = {a.Hours, a.Minutes, a.Seconds, a.Count, b.Hours, b.Minutes, b.Seconds, b.Count};
    TemplateInterval() = {a.Hours, a.Minutes, a.Seconds, 0, 0};
    TCalcIntervalTable& table = CalcIntervalTable();
    for (int i = 0; i < 7; ++i) {
        // Index 1 is row 2, the one place for the second interval. Rows 3 to 7 repeat the first
        // interval as filler, since the sequence below names rows 1 and 2 only.
        const TTwoIntervalRow& src = i == 1 ? b : a;
        setTemplateRow(TemplateMeasurementIntervals()[i], src.Hours, src.Minutes, src.Seconds, src.Count);
        TemplatePrimary()[i] = 0;
        setTableRow(table.Rows[i], src.Hours, src.Minutes, src.Seconds, src.Count);
    }
    for (int s = 0; s < 14; ++s) {
        const uint8_t type = s % 2 == 0 ? 1 : 2;
        TemplateSequence()[s] = type;
        table.Sequence[s] = type;
    }
    FinishStore(AStartTime);
}

// Works in two passes: the first puts the options into the working rows, the second copies those
// rows to the templates and the table. Merging or swapping them would risk copying options from
// the previous store.
bool StoreMultiIntervals(const TMultiStore& A, TDateTime AStartTime)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    TMeasITs& rows = MeasurementIntervals();
    bool anyBurst = false;
    bool burstChanged = false;
    for (int k = 0; k < 7; ++k) {
        const TMultiRowOptions& o = A.Rows[k];
        uint8_t item = o.BurstStored ? o.BurstItem : 0;
        // One row without a stored burst is enough to reset the record's single burst index.
        if (!o.BurstStored)
            r.SingleBurstIndex = 0;
        // The call stands to the left of the || on purpose: on the right it would be skipped once
        // burstChanged is true, and later rows would keep uncorrected items.
        burstChanged = CorrectActivityBurstItem(item) || burstChanged;
        anyBurst = anyBurst || o.BurstStored;
        rows[k].Settings.BurstIndex = item;
        if (A.BlinkSupported)
            rows[k].Settings.Blink = o.Blink;
        if (A.SaveActShown)
            rows[k].Settings.SaveActBuffer = o.SaveAct;
    }
    TCalcIntervalTable& table = CalcIntervalTable();
    for (int i = 0; i < 7; ++i) {
        const TMeasIT& w = rows[i];
        TMeasIT& t = TemplateMeasurementIntervals()[i];
        setTemplateRow(t, w.H, w.M, w.S, w.N);
        TemplatePrimary()[i] = 0;
        t.Settings.BurstIndex = w.Settings.BurstIndex;
        t.Settings.Blink = w.Settings.Blink;
        t.Settings.ContinuousMeasurement = w.Settings.ContinuousMeasurement;
        TCalcInterval& row = table.Rows[i];
        setTableRow(row, w.H, w.M, w.S, w.N);
        row.Settings.ContinuousMeasurement = w.Settings.ContinuousMeasurement;
        row.Settings.BurstIndex = w.Settings.BurstIndex;
        row.Settings.Blink = w.Settings.Blink;
        // With the column hidden, the working row and the table row both keep their earlier buffer
        // setting.
        if (A.SaveActShown)
            row.Settings.SaveActBuffer = w.Settings.SaveActBuffer;
    }
    TemplateSequence() = IntervalSequence();
    table.Sequence = IntervalSequence();
    r.FullyCharged = A.FullyChargedShown && A.FullyCharged;
    // These are the steps of FinishStore written out, and they come after the table has been
    // filled.
    SetupBatteryCalcForRecorder(AStartTime);
    TemplateTwoIntervals() = {rows[0].H, rows[0].M, rows[0].S, rows[0].N, rows[1].H, rows[1].M, rows[1].S, rows[1].N};
    TemplateInterval() = {rows[0].H, rows[0].M, rows[0].S, 0, 0};
    r.ProposedStartDate = r.SequenceStartDate;
    r.ProposedStartTime = r.SequenceStartTime;
    if (CurrentLogger().TypeNr() == PelluneCompassNr)
        r.OrientationVertical = A.OrientationVertical;
    return burstChanged;
}

// Corrects the primary and secondary values first, then derives the count from them, then spreads
// everything over the template and table rows. It reads SingleInterval and SingleBurstIndex as
// StoreSingleInterval left them.
bool StoreTdpsSingle(const TTdpsSingleStore& A)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    const bool heart = l.IsHeartType();
    IntervalPrimary() = static_cast<uint16_t>(A.Selection);
    if (In(t, {20, 22, 23}) && A.Selection == 0)
        IntervalSecondaryCounter() = 1;
    else if (In(t, {38, 41}))
        IntervalSecondaryCounter() = 0;
    else
        IntervalSecondaryCounter() = static_cast<uint16_t>(A.Counter);
    // This older version gets primary 1 with counter 1 in place of selection 0. The change has to
    // come before the templates, the count and the table read the two values.
    if (t == TavikQuelpHRTNr && l.RecVersion() < 12 && A.Selection == 0) {
        IntervalPrimary() = 1;
        IntervalSecondaryCounter() = 1;
    }
    TemplateInterval().Primary = IntervalPrimary();
    TemplateInterval().Secondary = IntervalSecondaryCounter();
    // Replaces the count of 65520 that StoreSingleInterval put into the rows.
    const uint16_t count = TdpsSingleCount(t, IntervalPrimary(), IntervalSecondaryCounter());
    IntervalCount() = count;
    TemplateTwoIntervals().n1 = count;
    TemplateTwoIntervals().n2 = count;
    // This is a reference to the shared interval, so the continuous branch further down changes
    // what it reads.
    const TSingleInterval& si = SingleInterval();
    if (In(t, {20, 22, 23})) {
        // The result is in whole minutes and seconds are ignored: 0 h 5 min with counter 3 gives
        // 15. An interval of 30 s gives 0, which also turns the time shift off.
        r.RfInterval = static_cast<uint16_t>((si.Hours * 60 + si.Minutes) * IntervalSecondaryCounter());
        r.TimeShiftOn = r.RfInterval > 1 && A.TimeShift;
        if (t == TavikQuelpRfHrtNr)
            r.HeartRfTransmission = A.HeartRf;
    }
    // Joining with heart clears both options for a recorder without heart rate, whatever the
    // dialog passed.
    r.SaveEcgData = heart && A.SaveEcg;
    r.LongEcg = heart && A.LongEcg;
    if (heart) {
        // The dialog counts filters from 0 and the record from 1, so item 2 is stored as filter 3.
        r.HeartFilterNumber = static_cast<uint8_t>(A.FilterItem + 1);
        SelectHeartFilterRow(r.HeartFilterNumber);
        r.ExtraMeasurements = false;
    }
    const bool noAcc = (t == TavikMagneticNr && l.RecVersion() >= 5) || t == TavikGeoMagNr;
    r.UnfilteredAcceleration = noAcc ? false : A.UnfilteredAcc;
    TCalcIntervalTable& table = CalcIntervalTable();
    for (int i = 0; i < 7; ++i) {
        TemplateMeasurementIntervals()[i].N = count;
        TemplateMeasurementIntervals()[i].G = TemplateInterval().Secondary;
        TemplatePrimary()[i] = TemplateInterval().Primary;
        TCalcInterval& row = table.Rows[i];
        row.Kind = static_cast<uint8_t>(IntervalPrimary());
        row.Count = count;
        row.SecCount = static_cast<uint8_t>(IntervalSecondaryCounter());
        // Within this group one type follows the dialog and the rest get RF off; types outside the
        // group keep the row's present value.
        if (In(t, {19, 22, 25, 33, 44}))
            row.Settings.RF = t == TavikQuelpRfHrtNr && A.HeartRf;
        row.Settings.SaveBuff = r.SaveEcgData;
        row.Settings.ContinuousMeasurement = A.ContinuousTicked;
        row.Settings.BigHrBufferOn = r.LongEcg;
        if (noAcc)
            row.Settings.AccON = false;
        // Acceleration has to be on when either the unfiltered option or an activity burst asks
        // for it.
        if (t == TavikTiltNr && l.RecVersion() >= 5)
            row.Settings.AccON = r.UnfilteredAcceleration || r.SingleBurstIndex != 0;
    }
    bool limited = false;
    if (FeatureClass<TFeatureContinuous>().Supported(l)) {
        r.ContinuousMeasurementSingle = A.ContinuousTicked;
        if (A.ContinuousTicked) {
            uint16_t seconds = 0;
            // The whole interval is folded into the seconds field: 1 h 0 min 10 s becomes 0, 0,
            // 3610. The limit of 65520 keeps the value within uint16_t.
            limited = ContinuousSeconds(A.Interval, seconds);
            TSingleInterval& s = SingleInterval();
            s.Hours = 0;
            s.Minutes = 0;
            s.Seconds = seconds;
            UpdateIntervalText();
        }
    } else {
        r.ContinuousMeasurementSingle = false;
    }
    TFeatureContinuous::SetContinuousIndex(A.ContinuousIndex);
    if (t == TavikKestoAtHrtNr) {
        r.AcousticOption = A.AcousticOn;
        r.AcousticOffset = A.AcousticOffset;
        const int m = si.Hours * 60 + si.Minutes;
        // The retransmit step has to be shorter than the interval: with a 10 min interval, 15 min
        // or 10 min is stored as 9. The value starts as a uint8_t and can only shrink here, so the
        // cast below loses nothing.
        int retransmit = A.RetransmitMinutes;
        // Below one whole minute there is no shorter step: keep 0.
        if (retransmit >= m)
            retransmit = std::max(m - 1, 0);
        r.AtTransmitIntervalMinutes = static_cast<uint8_t>(retransmit);
        r.TransmissionCount = TransmissionsPerInterval(m * 60, r.AtTransmitIntervalMinutes);
    }
    return limited;
}

// Settles the options in the working rows first and copies them to the templates and the table in
// one final loop, so a new per-row option belongs before that loop.
bool StoreTdpsMulti(const TTdpsMultiStore& A)
{
    TNewSequenceRecord& r = NewSequenceRecord();
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType t = l.TypeNr();
    TMeasITs& rows = MeasurementIntervals();
    if (l.IsHeartType()) {
        r.HeartFilterNumber = static_cast<uint8_t>(A.FilterItem + 1);
        SelectHeartFilterRow(r.HeartFilterNumber);
        r.ExtraMeasurements = false;
    }
    if (t == TavikTiltNr && l.RecVersion() >= 5)
        for (int i = 0; i < 7; ++i)
            rows[i].Settings.AccON = A.Rows[i].Acc;
    // The time shift needs a first interval of at least 2 min: 0 h 1 min turns it off, 0 h 2 min
    // or 1 h 0 min allows it. Outside production mode the record keeps its earlier value.
    if (ProductionMode())
        r.TimeShiftOn = t == TavikQuelpRfHrtNr && (rows[0].H > 0 || rows[0].M > 1) && A.TimeShift;
    if (A.BlinkOnHrShown)
        for (int i = 0; i < 7; ++i)
            rows[i].Settings.Blink = A.Rows[i].BlinkOnHr;
    bool limited = false;
    if (FeatureClass<TFeatureContinuous>().Supported(l)) {
        for (int i = 0; i < 7; ++i) {
            TMeasIT& w = rows[i];
            w.Settings.ContinuousMeasurement = A.Rows[i].Continuous;
            if (A.Rows[i].Continuous) {
                uint16_t seconds = 0;
                // The conversion is called before || limited is looked at, so each continuous row
                // is converted even after one was limited. A row of 2 h becomes 0, 0, 7200.
                limited = ContinuousSeconds({w.H, w.M, w.S}, seconds) || limited;
                w.H = 0;
                w.M = 0;
                w.S = seconds;
            }
        }
        TFeatureContinuous::SetContinuousIndex(A.ContinuousIndex);
    }
    if (A.LongEcgShown && FeatureClass<TFeatureBigHrBuffer>().Supported(l))
        for (int i = 0; i < 7; ++i)
            rows[i].Settings.BigHrBufferOn = A.Rows[i].LongEcg;
    if (A.SaveEcgShown)
        for (int i = 0; i < 7; ++i)
            rows[i].Settings.SaveBuff = A.Rows[i].SaveEcg;
    TCalcIntervalTable& table = CalcIntervalTable();
    for (int i = 0; i < 7; ++i) {
        TMeasIT& w = rows[i];
        // The same replacement as in StoreTdpsSingle, made per row and ahead of the RF test, which
        // reads both values.
        if (t == TavikQuelpHRTNr && l.RecVersion() < 12 && IntervalTypePrimary()[i] == 0) {
            IntervalTypePrimary()[i] = 1;
            w.G = 1;
        }
        w.Settings.RF = t == TavikQuelpRfHrtNr && (IntervalTypePrimary()[i] == 0 || w.G > 0);
        if (A.ContinuousShown)
            w.Settings.SaveBuff = A.Rows[i].SaveEcg;
        TemplatePrimary()[i] = IntervalTypePrimary()[i];
        TemplateMeasurementIntervals()[i].G = w.G;
        TemplateMeasurementIntervals()[i].Settings = w.Settings;
        // Only continuous rows had their times rewritten above; the other template rows still hold
        // the times from StoreMultiIntervals.
        if (w.Settings.ContinuousMeasurement) {
            TemplateMeasurementIntervals()[i].H = w.H;
            TemplateMeasurementIntervals()[i].M = w.M;
            TemplateMeasurementIntervals()[i].S = w.S;
        }
        TCalcInterval& row = table.Rows[i];
        row.Kind = static_cast<uint8_t>(IntervalTypePrimary()[i]);
        row.SecCount = static_cast<uint8_t>(w.G);
        row.Settings = w.Settings;
        setTableRow(row, w.H, w.M, w.S, w.N);
        // setTableRow has just reset these two fields to 0, so they must be written after it;
        // without these lines each row would end up with kind 0 and no secondary counter.
        row.Kind = static_cast<uint8_t>(IntervalTypePrimary()[i]);
        row.SecCount = static_cast<uint8_t>(w.G);
    }
    // The single template follows row 1, as its times already do.
    TemplateInterval().Primary = TemplatePrimary()[0];
    TemplateInterval().Secondary = TemplateMeasurementIntervals()[0].G;
    return limited;
}

void ShowContinuousLimitNotice()
{
    ThreadSafeMessageBox(QStringLiteral("Continuous interval"),
                         QStringLiteral("The continuous interval is longer than 65520 seconds.") + QStringLiteral("\r")
                             + QStringLiteral("It was stored as 65520 seconds."),
                         MB_OK | MB_ICONINFORMATION);
}

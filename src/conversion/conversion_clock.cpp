#include "conversion/conversion_clock.h"

#include <array>
#include <cmath>

#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"

namespace {

struct TClockOutputs {
    QString CurDateText;
    QString CurTimeText;
    QString CurDateTimeText;
    TDateTime CurMeasDateTime = 0;
    bool TimeShiftPending = false;
    // The texts are made when first asked for after a stamp: most stamps
    // only go to data sets as values. TextFields holds the stamp's fields
    // (year, month, day, hour, minute, second) until then.
    bool TextsDue = false;
    bool DateTimeTextDue = false;
    std::array<int, 6> TextFields{};
    // The date the date text was last made for: most stamps fall on the
    // same day as the one before, so it is not made again.
    int TextYear = -1, TextMonth = -1, TextDay = -1, TextOrder = -1;
    QChar TextSeparator;
    QString DateText;
    // The same for the day number of the stamp's value.
    int DayYear = -1, DayMonth = -1, DayDay = -1;
    bool DayValid = false;
    int64_t DayNumber = 0;
};

struct TClockState {
    TConvIntervalTable Table;
    TConvClock Clock;
    TClockOutputs Out;
    bool IsReconvert = false;
    bool RangeStarted = false;     // the first measurement of the reconversion range was stamped
    int64_t RangeReference = 0;    // ElapsedTotal seconds at that measurement
};

TClockState& state()
{
    static TClockState s;
    return s;
}

const GlobalsRegistrar clockReset("conversion", [] { ResetConversionClock(); });

// Interval rows of the measurement image: row i at 66 + 7 (i - 1).
constexpr int IntervalRowBase = 66;
constexpr int IntervalRowSize = 7;
// The type-32 correction and its sampling-rate word.
constexpr int SampleRateWordAddress = 141;

const std::array<int, 12> MonthLengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool FirmwareAtLeastVersion(const TPerTypeBytes& AMinVersions)
{
    return FirmwareAtLeast(AMinVersions, CurrentLogger());
}

int MonthLength(int AMonth, int AYear)
{
    if (AMonth == 2 && AYear % 4 == 0)
        return 29;
    return MonthLengths[static_cast<size_t>((AMonth - 1 + 12) % 12)];
}

void SetTimeTotal(TTimeTotal& ATotal, int64_t ASeconds)
{
    ATotal.Seconds = ASeconds;
    ATotal.Minutes = ASeconds / 60;
    ATotal.Hours = ATotal.Minutes / 60;
    ATotal.Days = ATotal.Hours / 24;
}

// Entry of a slot; 0 or above 7 is read as entry 1.
uint8_t ValidEntry(uint8_t AEntry)
{
    return (AEntry == 0 || AEntry > 7) ? 1 : AEntry;
}

// Moves the clock forward by a non-negative step, field by field, with the
// recorder's own calendar (two-digit years, every fourth a leap year).
void AdvanceClock(TConvClock& C, double AStep)
{
    if (AStep != C.SplitStep) {
        const int64_t d = static_cast<int64_t>(std::trunc(AStep / 86400));
        const int64_t h = static_cast<int64_t>(std::trunc(AStep / 3600)) - 24 * d;
        const int64_t m = static_cast<int64_t>(std::trunc(AStep / 60)) - 60 * h - 1440 * d;
        C.SplitSeconds = static_cast<int64_t>(std::trunc(AStep - 60.0 * m - 3600.0 * h - 86400.0 * d));
        C.SplitDays = d;
        C.SplitHours = h;
        C.SplitMinutes = m;
        C.SplitStep = AStep;
    }
    const int64_t days = C.SplitDays;
    const int64_t hours = C.SplitHours;
    const int64_t minutes = C.SplitMinutes;
    const int64_t seconds = C.SplitSeconds;

    C.Second += static_cast<double>(seconds);
    if (C.Second > 59) {
        C.Minute += 1;
        C.Second -= 60;
    }
    C.Minute += static_cast<double>(minutes);
    if (C.Minute > 59) {
        C.Hour += 1;
        C.Minute -= 60;
    }
    C.Hour += static_cast<double>(hours);
    if (C.Hour >= 24) {
        C.Hour -= 24;
        C.Day += 1;
    }

    int64_t p = days;
    int d = static_cast<int>(C.Day);
    int month = static_cast<int>(C.Month);
    int year = static_cast<int>(C.Year);
    for (;;) {
        const int length = MonthLength(month, year);
        if (d + p <= length) {
            d = static_cast<int>(d + p);
            break;
        }
        p -= length - d + 1;
        d = 1;
        if (month == 2 && year % 4 == 0) {
            month = 3;
            continue;
        }
        ++month;
        if (month > 12) {
            month = 1;
            year = year >= 99 ? 0 : year + 1;
        }
    }
    C.Day = d;
    C.Month = month;
    C.Year = year;
}

// Moves the clock back by whole seconds (a linear adjustment that takes time
// away can make a step negative).
void MoveClockBack(TConvClock& C, int64_t ASeconds)
{
    int64_t second = static_cast<int64_t>(C.Second) - ASeconds;
    int64_t minute = static_cast<int64_t>(C.Minute);
    int64_t hour = static_cast<int64_t>(C.Hour);
    int day = static_cast<int>(C.Day);
    int month = static_cast<int>(C.Month);
    int year = static_cast<int>(C.Year);
    if (second < 0) {
        const int64_t borrow = (-second + 59) / 60;
        second += 60 * borrow;
        minute -= borrow;
    }
    if (minute < 0) {
        const int64_t borrow = (-minute + 59) / 60;
        minute += 60 * borrow;
        hour -= borrow;
    }
    int64_t dayBorrow = 0;
    if (hour < 0) {
        dayBorrow = (-hour + 23) / 24;
        hour += 24 * dayBorrow;
    }
    day -= static_cast<int>(dayBorrow);
    while (day < 1) {
        --month;
        if (month < 1) {
            month = 12;
            year = year <= 0 ? 99 : year - 1;
        }
        day += MonthLength(month, year);
    }
    C.Second = static_cast<double>(second);
    C.Minute = static_cast<double>(minute);
    C.Hour = static_cast<double>(hour);
    C.Day = day;
    C.Month = month;
    C.Year = year;
}

// Two decimal digits of 0..99 at APos.
void PutTwoDigits(QChar* APos, int AValue)
{
    APos[0] = QLatin1Char(static_cast<char>('0' + AValue / 10));
    APos[1] = QLatin1Char(static_cast<char>('0' + AValue % 10));
}

bool TwoDigitField(int AValue)
{
    return AValue >= 0 && AValue <= 99;
}

// The texts of the general case (a field beyond two digits).
void MakeTextsSlow(const std::array<int, 6>& F, TClockOutputs& out)
{
    const QChar dateSeparator = DatSeparators().DateSeparator;
    const QChar timeSeparator = DatSeparators().TimeSeparator;
    const QString year = TwoDigitText(F[0]);
    const QString month = TwoDigitText(F[1]);
    const QString day = TwoDigitText(F[2]);
    if (DatFormatOptions().DateOrder == 1)
        out.CurDateText = month + dateSeparator + day + dateSeparator + year;
    else
        out.CurDateText = day + dateSeparator + month + dateSeparator + year;
    out.CurTimeText = TwoDigitText(F[3]) + timeSeparator + TwoDigitText(F[4]) + timeSeparator + TwoDigitText(F[5]);
    out.TextYear = -1;
}

bool TwoDigitFields(const std::array<int, 6>& F)
{
    for (const int f : F)
        if (!TwoDigitField(f))
            return false;
    return true;
}

// The date and time texts of the stamp, written in place.
void MakeTexts(TClockOutputs& out)
{
    const std::array<int, 6>& F = out.TextFields;
    if (!TwoDigitFields(F)) {
        MakeTextsSlow(F, out);
        return;
    }
    const int year = F[0], month = F[1], day = F[2];
    const QChar dateSeparator = DatSeparators().DateSeparator;
    const int order = DatFormatOptions().DateOrder == 1 ? 1 : 0;
    if (year != out.TextYear || month != out.TextMonth || day != out.TextDay || order != out.TextOrder ||
        dateSeparator != out.TextSeparator) {
        out.DateText.resize(8);
        QChar* p = out.DateText.data();
        PutTwoDigits(p, order == 1 ? month : day);
        p[2] = dateSeparator;
        PutTwoDigits(p + 3, order == 1 ? day : month);
        p[5] = dateSeparator;
        PutTwoDigits(p + 6, year);
        out.TextYear = year;
        out.TextMonth = month;
        out.TextDay = day;
        out.TextOrder = order;
        out.TextSeparator = dateSeparator;
    }
    // Shares the text (no copy); a caller that changed CurDateText gets it back.
    out.CurDateText = out.DateText;
    const QChar timeSeparator = DatSeparators().TimeSeparator;
    out.CurTimeText.resize(8);
    QChar* t = out.CurTimeText.data();
    PutTwoDigits(t, F[3]);
    t[2] = timeSeparator;
    PutTwoDigits(t + 3, F[4]);
    t[5] = timeSeparator;
    PutTwoDigits(t + 6, F[5]);
}

void JoinDateTimeText(TClockOutputs& out, const QString& ADate, const QString& ATime)
{
    const QChar between = DatFormatOptions().DateTimeSeparate == 1 ? FieldSeparatorChar() : QLatin1Char(' ');
    // Built in place: once per measurement.
    QString& text = out.CurDateTimeText;
    text.resize(0);
    text.reserve(ADate.size() + 1 + ATime.size());
    text.append(ADate);
    text.append(between);
    text.append(ATime);
}

// The texts of the last stamp, made now if they are still due. The joined
// text is made with them, from the texts as the stamp gave them.
TClockOutputs& TextOutputs()
{
    TClockOutputs& out = state().Out;
    if (out.TextsDue) {
        MakeTexts(out);
        out.TextsDue = false;
    }
    if (out.DateTimeTextDue) {
        JoinDateTimeText(out, out.CurDateText, out.CurTimeText);
        out.DateTimeTextDue = false;
    }
    return out;
}

// The date and time texts of the last stamp, made now if they are still due.
TClockOutputs& StampTexts()
{
    TClockOutputs& out = state().Out;
    if (out.TextsDue) {
        MakeTexts(out);
        out.TextsDue = false;
    }
    return out;
}

// The value of the clock's stamp; its texts are made when first asked for.
// Runs once per measurement, so the day number is made only when the date
// changed.
void UpdateStamp()
{
    const TConvClock& C = state().Clock;
    TClockOutputs& out = state().Out;
    const int year = static_cast<int>(C.Year);
    const int month = static_cast<int>(C.Month);
    const int day = static_cast<int>(C.Day);
    const int hour = static_cast<int>(C.Hour);
    const int minute = static_cast<int>(C.Minute);
    const int second = static_cast<int>(C.Second);
    // A joined text still due belongs to the stamp before: made now, from it.
    if (out.DateTimeTextDue)
        TextOutputs();
    out.TextFields = {year, month, day, hour, minute, second};
    out.TextsDue = true;
    if (!TwoDigitFields(out.TextFields)) {
        TDateTime stamp = 0;
        if (!TryEncodeDateTime(2000 + year, month, day, hour, minute, second, 0, stamp))
            stamp = 0;
        out.CurMeasDateTime = stamp;
        return;
    }
    if (year != out.DayYear || month != out.DayMonth || day != out.DayDay) {
        TDateTime date = 0;
        out.DayValid = TryEncodeDate(2000 + year, month, day, date);
        out.DayNumber = static_cast<int64_t>(date);
        out.DayYear = year;
        out.DayMonth = month;
        out.DayDay = day;
    }
    // As TryEncodeDateTime: the day number and the milliseconds of the day.
    if (out.DayValid && hour <= 23 && minute <= 59 && second <= 59)
        out.CurMeasDateTime =
            MSecsToDateTime(out.DayNumber * MSecsPerDayInt + ((hour * 60 + minute) * 60 + second) * 1000);
    else
        out.CurMeasDateTime = 0;
}

void ImageIntervalTable(TConvIntervalTable& T)
{
    const TRegisterImage& image = MIDImage();
    const bool seconds = FirmwareAtLeastVersion(SecondsIntervalMinVersion);
    const bool minutes = FirmwareAtLeastVersion(MinuteIntervalMinVersion);
    for (int i = 1; i <= 7; ++i) {
        const int a = IntervalRowBase + IntervalRowSize * (i - 1);
        auto b = [&](int k) { return static_cast<int32_t>(ImageByteOrZero(image, a + k)); };
        T.ConvIntervalCounts[static_cast<size_t>(i - 1)] = b(5) + 256 * b(6);
        int32_t length = 0;
        if (seconds) {
            length = b(1) + 256 * b(2);
            if (b(0) & 0x02)
                length *= 60;
        } else if (minutes) {
            length = (b(1) + 256 * b(2)) * 60 + b(4);
        } else {
            length = b(1) * 3600 + b(3) * 60 + b(4);
        }
        T.ConvIntervalSeconds[static_cast<size_t>(i - 1)] = length;
    }
    for (int s = 1; s <= 14; ++s)
        T.ConvIntervalSequence[static_cast<size_t>(s - 1)] = GetIntervalSequenceByte(image, image.Size(), s);
    const TLoggerType type = CurrentLogger().TypeNr();
    if (SupportsPrimarySecondary() || type == PelluneTiltNr || type == PelluneCompassNr)
        DecodeIntervalFeatures(image);
}

// An entry of the definition measuring a secondary quantity: selection 1
// takes the first of the pair, any other the second, every ACount-th
// measurement.
void SetDefinitionFeatures(size_t AEntry, uint16_t ASelection, uint16_t ACount)
{
    if (ASelection == 0 || !SupportsPrimarySecondary())
        return;
    TIntervalFeatures& f = IntervalFeatures()[AEntry];
    f.SecondaryOn = 1;
    SetIntervalSelectionFlag(f, ASelection == 1 ? 1 : 0);
    f.SelectSecond = ASelection == 1 ? 0 : 1;
    f.SecondaryCount = static_cast<uint8_t>(ACount);
}

void DefinitionIntervalTable(TConvIntervalTable& T)
{
    if (MultipleIntervals()) {
        const TMeasITs& rows = MeasurementIntervals();
        for (size_t i = 0; i < 7; ++i) {
            T.ConvIntervalSeconds[i] = rows[i].H * 3600 + rows[i].M * 60 + rows[i].S;
            T.ConvIntervalCounts[i] = rows[i].N;
            SetDefinitionFeatures(i, IntervalTypePrimary()[i], rows[i].G);
        }
        T.ConvIntervalSequence = IntervalSequence();
    } else {
        const TSingleInterval& single = SingleInterval();
        for (size_t i = 0; i < 7; ++i) {
            T.ConvIntervalSeconds[i] = single.Hours * 3600 + single.Minutes * 60 + single.Seconds;
            T.ConvIntervalCounts[i] = IntervalCount();
            SetDefinitionFeatures(i, IntervalPrimary(), IntervalSecondaryCounter());
        }
        T.ConvIntervalSequence.fill(1);
    }
}

}  // namespace

bool IsTwoIntervalType(TLoggerType AType)
{
    return AType == PelluneRoderNr || AType == PelluneGTnr || AType == PelluneESnr || AType == PelluneLCnr;
}

TConvIntervalTable& ConvIntervalTable() { return state().Table; }
TConvClock& ConvClock() { return state().Clock; }
QString& CurDateText() { return TextOutputs().CurDateText; }
QString& CurTimeText() { return TextOutputs().CurTimeText; }
QString& CurDateTimeText() { return TextOutputs().CurDateTimeText; }

// The texts alone: the joined text, still due, is made when it is asked for
// or at the next stamp, from these same texts.
const QString& StampDateText() { return StampTexts().CurDateText; }
const QString& StampTimeText() { return StampTexts().CurTimeText; }
TDateTime& CurMeasDateTime() { return state().Out.CurMeasDateTime; }
// The two time totals are the program's measurement-time totals, which the
// conversion report and the main window read.
TTimeTotal& ElapsedTotal() { return MeasurementTimeTotal(); }
TTimeTotal& ElapsedSeconds() { return ConversionTimeTotal(); }
bool& TimeShiftPending() { return state().Out.TimeShiftPending; }

void ResetConversionClock()
{
    state() = TClockState();
    ClearMeasurementTimeTotals();
}

void ArmTimeStamps(bool AIsReconvert)
{
    state().IsReconvert = AIsReconvert;
    state().RangeStarted = false;
    state().RangeReference = 0;
    state().Clock = TConvClock();
}

void BuildIntervalTable(bool AUseCurrentSequence)
{
    ClearIntervalFeatures();
    TConvIntervalTable& T = state().Table;
    T = TConvIntervalTable();
    if (!AUseCurrentSequence || UseMidIntervals())
        ImageIntervalTable(T);
    else
        DefinitionIntervalTable(T);
    T.ConvSequenceSlot = 1;
    T.ConvIntervalIndex = ValidEntry(T.ConvIntervalSequence[0]);
    T.ConvCountInInterval = 0;
}

void InitTwoIntervalTable(bool AUseCurrentSequence)
{
    // Nothing of an earlier conversion stays in force: the features and
    // both intervals are this conversion's own, whatever ran in between
    // (another reconversion with the definition's intervals, another
    // recorder).
    ClearIntervalFeatures();
    if (AUseCurrentSequence && !UseMidIntervals())
        InitIntervalCalcState();
    else
        DecodeTwoIntervals(MIDImage());
}

void CalcTimeStamp(int AMeasNr)
{
    TClockState& st = state();
    TConvClock& C = st.Clock;
    TConvIntervalTable& T = st.Table;
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();

    T.IntervalJustChanged = false;
    if (AMeasNr <= 1) {
        const TStartTimeFields& start = StartTimeFields();
        C.Year = start.Year;
        C.Month = start.Month;
        C.Day = start.Day;
        C.Hour = start.Hour;
        C.Minute = start.Minute;
        C.Second = start.Second;
        C.Phase = 1;
        C.K1 = 1;
        C.K2 = 0;
        C.Step = StartDelaySeconds();
        const int64_t whole = static_cast<int64_t>(std::floor(C.Step));
        if (FirmwareAtLeastVersion(MinuteIntervalMinVersion) && whole % 60 > 0)
            C.Step += static_cast<double>(60 - whole % 60);
        C.Cumulative = C.Step;
        C.LinearCounter = 1;
    } else if (IsTwoIntervalType(type)) {
        const int64_t target = static_cast<int64_t>(Interval1Count()) * C.K1 +
                               static_cast<int64_t>(Interval2Count()) * C.K2 + 1;
        if (C.Phase == 1) {
            C.Step = Interval1Seconds();
            if (AMeasNr == target) {
                C.Phase = 2;
                ++C.K2;
            }
        } else {
            C.Step = Interval2Seconds();
            if (AMeasNr == target) {
                C.Phase = 1;
                ++C.K1;
            }
        }
    } else {
        const size_t entry = static_cast<size_t>(ValidEntry(T.ConvIntervalIndex) - 1);
        C.Step = T.ConvIntervalSeconds[entry];
        ++T.ConvCountInInterval;
        if (T.ConvCountInInterval >= T.ConvIntervalCounts[entry]) {
            T.ConvCountInInterval = 0;
            auto advance = [&T] { T.ConvSequenceSlot = T.ConvSequenceSlot >= 14 ? 1 : T.ConvSequenceSlot + 1; };
            advance();
            T.ConvIntervalIndex = T.ConvIntervalSequence[T.ConvSequenceSlot - 1];
            if (T.ConvIntervalIndex == 0 && logger.SupportsNullInterval()) {
                while (T.ConvIntervalIndex == 0 && T.ConvSequenceSlot != 1) {
                    advance();
                    T.ConvIntervalIndex = T.ConvIntervalSequence[T.ConvSequenceSlot - 1];
                }
            }
            T.ConvIntervalIndex = ValidEntry(T.ConvIntervalIndex);
            if (!(type == TavikKestoNr && logger.RecVersion() <= 7))
                PassState().SecondaryCount = 0;
            T.IntervalJustChanged = true;
        }
    }

    if (AMeasNr > 1) {
        const int64_t rounded = static_cast<int64_t>(std::nearbyint(C.Step));
        if (rounded % 60 != 0 && type == TavikKestoHrtActivityNr && logger.RecVersion() <= 9 &&
            TimeShiftCorrectionOn() && st.Out.TimeShiftPending)
            C.Step += TimeShiftCorrection();
        C.Cumulative += C.Step;
    }

    // One minute per period of measurement time, taken away when the
    // definition says "Subtract the value".
    if (LinearTimeAdjust() && LinearTimePeriod() > 0 &&
        C.Cumulative >= static_cast<double>(LinearTimePeriod()) * C.LinearCounter) {
        const double minute = LinearTimeMinutes() < 0 ? -60.0 : 60.0;
        C.Step += minute;
        C.Cumulative += minute;
        ++C.LinearCounter;
    }

    SetTimeTotal(ElapsedTotal(), static_cast<int64_t>(std::nearbyint(C.Cumulative)));

    if (st.IsReconvert &&
        (ConvertAllMeasurements() || (AMeasNr >= ConvertFromMeasurement() && AMeasNr <= ConvertToMeasurement()))) {
        if (!st.RangeStarted) {
            st.RangeStarted = true;
            st.RangeReference = ElapsedTotal().Seconds;
            ElapsedSeconds() = TTimeTotal();
        } else {
            SetTimeTotal(ElapsedSeconds(), ElapsedTotal().Seconds - st.RangeReference);
        }
        PassState().Formula.ElapsedSeconds = ElapsedSeconds().Seconds;
    }

    if (C.Step >= 0)
        AdvanceClock(C, C.Step);
    else
        MoveClockBack(C, static_cast<int64_t>(std::trunc(-C.Step)));
    UpdateStamp();
}

void NextMeasurement(int& AMeasNr, bool ACountSecond, bool AUpdateText)
{
    ++AMeasNr;
    // A joined text still due is not made for the stamp before: this
    // stamp's takes its place.
    if (AUpdateText)
        state().Out.DateTimeTextDue = false;
    CalcTimeStamp(AMeasNr);
    if (ACountSecond)
        ++PassState().ConvertedCount;
    if (AUpdateText)
        UpdateDateTimeText();
}

void BuildDateTimeText(const QString& ADate, const QString& ATime)
{
    // The texts of the stamp are made first: ADate and ATime may be them.
    TClockOutputs& out = TextOutputs();
    JoinDateTimeText(out, ADate, ATime);
}

void UpdateDateTimeText()
{
    state().Out.DateTimeTextDue = true;
}

QString TwoDigitText(int AValue)
{
    const QString text = QString::number(AValue);
    return text.size() == 1 ? QLatin1Char('0') + text : text;
}

int TimeShiftCorrection()
{
    const int w = ImageWordOrZero(MIDImage(), SampleRateWordAddress);
    const size_t entry = static_cast<size_t>(ValidEntry(state().Table.ConvIntervalIndex) - 1);
    const int s = IntervalFeatures()[entry].SaveBuffer ? 1 : 0;
    state().Out.TimeShiftPending = false;
    if (w < 70)
        return 0;
    if (w < 90)
        return 1 - s;
    if (w < 115)
        return -(s + 1);
    if (w < 140)
        return -s;
    if (w < 180)
        return -(s + 1);
    if (w < 250)
        return -s;
    if (w < 350)
        return -(s + 1);
    if (w < 450)
        return -s;
    if (w < 650)
        return -(s + 1);
    return -s;
}

TIntervalFeatures CurrentIntervalRow()
{
    const uint8_t index = ConvIntervalIndex();
    if (index < 1 || index > 7)
        return TIntervalFeatures();
    return IntervalFeatures()[static_cast<size_t>(index - 1)];
}

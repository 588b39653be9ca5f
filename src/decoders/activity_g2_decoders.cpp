#include "decoders/activity_g2_decoders.h"

#include <QFileInfo>
#include <QStringView>
#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/activity_levels.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "decoders/temperature_decoders.h"  // PrepareDataSetRows
#include "conversion/conversion_reporter.h"
#include "conversion/decoder_table.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "data/data_set.h"
#include "decoders/heart_activity_decoders.h"
#include "decoders/heart_decoders.h"
#include "decoders/heart_quality_filter.h"
#include "decoders/tilt_conversion.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_features.h"

namespace {

// Nothing in the program changes the bound of the offset the EA correction removes.
constexpr uint16_t EaCorrectionLimit = 20;
constexpr int SummaryBytes = 18;
constexpr double MsPerDay = 86400000.0;

// Appends ANumber with at least AWidth digits, zeros in front.
void AppendPadded(std::string& AOut, int ANumber, int AWidth)
{
    char digits[16];
    const auto size = std::to_chars(digits, digits + sizeof digits, ANumber).ptr - digits;
    for (auto n = size; n < AWidth; ++n)
        AOut += '0';
    AOut.append(digits, static_cast<size_t>(size));
}

void AppendSampleSeconds(std::string& AOut, int AIndex, int ASamples, char ADecimalPoint)
{
    const int m = SampleMilliseconds(AIndex, ASamples);
    AppendPadded(AOut, m / 1000, 2);
    if (ASamples > 60) {
        AOut += ADecimalPoint;
        AppendPadded(AOut, m % 1000, 3);
    }
}

// The date-time texts of a record's axis samples, as Latin-1 bytes for the
// .A90 rows: the record's date and "hh:mm:" are set once per record, each
// later sample puts its own seconds behind them. One buffer, its room kept,
// so a sample costs no allocation.
class TSampleTimeText {
public:
    // The record's date and time; sample 0 shows them as they are.
    std::string_view Record(const QString& ADate, const QString& ATime)
    {
        FText.clear();
        AppendLatin1(ADate);
        FText += ' ';
        const QStringView time(ATime);
        AppendLatin1(time.left(6));
        FHead = FText.size();
        AppendLatin1(time.mid(6));
        return FText;
    }
    std::string_view WithSeconds(std::string_view ASeconds)
    {
        FText.resize(FHead);
        FText.append(ASeconds);
        return FText;
    }
    std::string_view Sample(int AIndex, int ASamples, char ADecimalPoint)
    {
        FText.resize(FHead);
        AppendSampleSeconds(FText, AIndex, ASamples, ADecimalPoint);
        return FText;
    }

private:
    // As QString::toLatin1: a character beyond Latin-1 becomes '?'.
    void AppendLatin1(QStringView AText)
    {
        for (const QChar c : AText)
            FText += c.unicode() > 0xFF ? '?' : static_cast<char>(c.unicode());
    }

    std::string FText;
    size_t FHead = 0;
};

struct TG2State {
    std::vector<uint8_t> Record;  // the bytes of one record, reused
    TTiltResult Tilt;
    TSampleTimeText SampleTime;
};

TG2State& state()
{
    static TG2State s;
    return s;
}

const GlobalsRegistrar g2Reset("conversion", [] { state().Tilt = TTiltResult(); });

void ResetPass()
{
    state().Tilt = TTiltResult();
    ResetTiltConversion();
    const TAxisWords& spans = TiltAxisScale();
    if (spans[0] == 0 || spans[1] == 0 || spans[2] == 0)
        ComputeAxisCentersAndSpans();
}

TIntervalFeatures CurrentRow()
{
    const uint8_t index = ConvIntervalIndex();
    if (index < 1 || index > 7)
        return TIntervalFeatures();
    return IntervalFeatures()[static_cast<size_t>(index - 1)];
}

uint16_t WordAt(const uint8_t* b) { return static_cast<uint16_t>(b[0] + 256 * b[1]); }

float SingleAt(const uint8_t* b)
{
    uint32_t bits = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                    static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The summary values as the rows take them.
struct TSummaryValues {
    TActivitySummary S;
    int VarI = 0, SkewI = 0, KurtI = 0;
    int Cat = 0;
};

TSummaryValues SummaryValues(const uint8_t* b, bool ACorrect, uint16_t ASamples)
{
    TSummaryValues v;
    v.S = ReadActivitySummary(b);
    if (ACorrect)
        CorrectExternalAcceleration(v.S, ASamples, EaCorrectionOn());
    v.VarI = static_cast<int>(std::trunc(v.S.Var));
    v.SkewI = static_cast<int>(std::trunc(v.S.Skew));
    v.KurtI = static_cast<int>(std::trunc(v.S.Kurt));
    v.Cat = ActivityLevels().Category(v.S.Var);
    return v;
}

class TG2Decoder {
public:
    explicit TG2Decoder(TConversionPass& APass)
        : P(APass), S(APass.S), St(state()), Row(CurrentRow()),
          Heart(APass.Type == TavikTarvoHrtActNr || APass.Type == TavikKestoHrtActG2Nr)
    {
    }

    // Kinds 24 and 27.
    bool ActivityRecord()
    {
        if (S.MeasNr == 0)
            return FirstRecord();
        if (Row.SecondaryOn && !S.ActCycleEndFrame)
            return TemperatureRecord(false);
        if (IsActBufferSaved())
            return BufferRecord(false, false);
        return PlainRecord(false, false);
    }

    // Kind 25.
    bool HeartActivityRecord()
    {
        if (S.MeasNr == 0)
            return FirstRecord();
        const bool saved = Row.SaveBuffer != 0;
        switch (Row.SelectionByte) {
        case 3:
            return saved ? HeartBurstRecord() : HeartRecord();
        case 5:
            return IsActBufferSaved() ? BufferRecord(true, false) : PlainRecord(true, false);
        case 7:
            if (saved)
                return IsActBufferSaved() ? SummaryBurstRecord(true) : SummaryBurstRecord(false);
            return IsActBufferSaved() ? BufferRecord(true, true) : PlainRecord(true, true);
        case 65:
            return TemperatureRecord(true);
        default:
            break;
        }
        // No record layout for this channel code: the rest of the dump
        // cannot be read. Say so rather than end as if the dump were complete.
        S.EndOfDump = true;
        P.Reporter.Message(QStringLiteral("Conversion"),
                           QStringLiteral("The records of the dump %1 from line %2 on belong to interval %3, whose "
                                          "channel code %4 has no record layout; the conversion ends after "
                                          "measurement %5.")
                               .arg(QFileInfo(S.Dump.DadFile.FileName()).fileName())
                               .arg(S.Dump.DadFile.LineNumber() + 1)
                               .arg(ConvIntervalIndex())
                               .arg(Row.SelectionByte)
                               .arg(S.MeasNr));
        return false;
    }

private:
    TConversionPass& P;
    TPassState& S;
    TG2State& St;
    const TIntervalFeatures Row;
    const bool Heart;  // types 38 and 41: heart columns present

    struct THeartValues {
        TRowValue Word;  // Null when the record holds no heart group
        uint16_t Rate = 0, QI = 0;
        TRowValue FilteredHR, FilteredQI;
    };

    // ---- Reading
    bool Read(int ACount, const char* AWhat)
    {
        if (St.Record.size() < static_cast<size_t>(ACount))
            St.Record.resize(static_cast<size_t>(ACount));
        if (S.Dump.ReadDadValues(St.Record.data(), static_cast<uint16_t>(ACount)))
            return true;
        ReportRecordCutShort(P, QString::fromLatin1(AWhat));
        return false;
    }
    const uint8_t* Bytes() const { return St.Record.data(); }

    void Next() { NextMeasurement(S.MeasNr, true, true); }
    bool InRange() { return IsInConvertRange(P); }

    void Temperature(uint16_t ARaw)
    {
        S.RawTemp = ARaw;
        ConvertFirstTemperature(P);
    }
    // Temperature and heart group: temperature low nibble, heart word high nibble.
    void TempHeartGroup(const uint8_t* b, bool AFirst, THeartValues& H)
    {
        Temperature(static_cast<uint16_t>((b[2] & 0x0F) * 256 + b[0]));
        const uint16_t word = static_cast<uint16_t>((b[2] >> 4) * 256 + b[1]);
        H.Word = word;
        H.Rate = HeartRateOf(word);
        H.QI = HeartQualityOf(word);
        if (AFirst)
            TQIFilter::First(P.AIsReconvert, H.Rate, H.QI, H.FilteredHR, H.FilteredQI);
        else
            TQIFilter::Other(P.AIsReconvert, H.Rate, H.QI, H.FilteredHR, H.FilteredQI);
    }
    // The valid-record test of the records with a summary.
    void ValidRecordTest()
    {
        if (S.Dump.FrameHasData && SkipInvalidMeasurements())
            S.Dump.FrameHasData = S.RawTemp <= 4095;
    }
    void AxisWords(const uint8_t* b, bool AExchange)
    {
        const uint16_t x = static_cast<uint16_t>(WordAt(b) + 4096);
        const uint16_t y = static_cast<uint16_t>(WordAt(b + 2) + 4096);
        S.RawAxisX = AExchange ? y : x;
        S.RawAxisY = AExchange ? x : y;
        S.RawAxisZ = static_cast<uint16_t>(WordAt(b + 4) + 4096);
    }
    bool ExchangeXY() const { return !Heart && P.Type == TavikQuelpActNr && P.Firmware < 4; }

    // ---- Rows
    void Add(TDataKind AKind, TDateTime AWhen, std::initializer_list<TRowValue> AValues)
    {
        if (TData* set = P.DataSet(AKind))
            set->Add(S.MeasNr, AWhen, AValues);
    }
    void Finish()
    {
        S.LastRowMeasNr = S.MeasNr;
        S.LastRowCount = S.ConvertedCount;
    }
    TRowValue HeartRaw(const THeartValues* H) const { return H ? H->Word : TRowValue(); }

    // Full raw row (with the axis words) or summary raw row, and the summary unit row.
    void SummaryRows(TDateTime AWhen, const TSummaryValues& v, bool AWithAxes, const THeartValues* H)
    {
        const TRowValue x = AWithAxes ? TRowValue(S.RawAxisX) : TRowValue();
        const TRowValue y = AWithAxes ? TRowValue(S.RawAxisY) : TRowValue();
        const TRowValue z = AWithAxes ? TRowValue(S.RawAxisZ) : TRowValue();
        if (Heart) {
            Add(dkDAB, AWhen, {S.RawTemp, v.VarI, v.S.MinEA, v.S.MaxEA, v.S.AvgEA, v.SkewI, v.KurtI, x, y, z,
                               HeartRaw(H)});
            Add(dkDAT, AWhen, {S.Temp, v.S.Var, v.Cat, v.S.MinEA, v.S.MaxEA, v.S.AvgEA, v.S.Skew, v.S.Kurt,
                               H ? H->FilteredHR : TRowValue(), H ? H->FilteredQI : TRowValue()});
        } else {
            Add(dkDAB, AWhen, {S.RawTemp, v.VarI, v.S.MinEA, v.S.MaxEA, v.S.AvgEA, v.SkewI, v.KurtI, x, y, z});
            Add(dkDAT, AWhen, {S.Temp, v.S.Var, v.Cat, v.S.MinEA, v.S.MaxEA, v.S.AvgEA, v.S.Skew, v.S.Kurt});
        }
    }
    void TiltRows(TDateTime AWhen)
    {
        const TTiltResult& R = St.Tilt;
        const TTiltLast& last = TiltLast();
        Add(dkTNR, AWhen, {R.LengthMg, last.RawLength, last.XMg, last.YMg, last.ZMg, R.AxisXInt, R.AxisYInt, R.AxisZInt});
        Add(dkACC, AWhen, {R.LengthOut, R.AccX, R.AccY, R.AccZ});
    }
    void FullActivityRow(TDateTime AWhen, const TSummaryValues& v)
    {
        const TTiltResult& R = St.Tilt;
        Add(dkACT, AWhen, {S.Temp, v.S.Var, v.Cat, R.MgX, R.MgY, R.MgZ, R.Activity, R.ExternalAcceleration});
    }
    // The rows of an axis sample after the record's first.
    void SampleRows(TDateTime AWhen)
    {
        const TTiltResult& R = St.Tilt;
        if (Heart)
            Add(dkDAB, AWhen, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, S.RawAxisX, S.RawAxisY, S.RawAxisZ, std::nullopt});
        else
            Add(dkDAB, AWhen, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                               std::nullopt, S.RawAxisX, S.RawAxisY, S.RawAxisZ});
        TiltRows(AWhen);
        Add(dkACT, AWhen, {std::nullopt, std::nullopt, std::nullopt, R.MgX, R.MgY, R.MgZ, R.Activity,
                           R.ExternalAcceleration});
    }

    // Sample 0 uses the record's date ADate and time ATime (texts); samples
    // 1.. replace its seconds.
    void ConvertSample0(const uint8_t* b, bool AExchange, const QString& ADate, const QString& ATime)
    {
        AxisWords(b, AExchange);
        ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, St.Tilt, St.SampleTime.Record(ADate, ATime));
    }
    // Samples 1..n-1 of a record dated ADate/ATime (texts) and AWhen.
    void LaterSamples(const uint8_t* b, int ASamples, bool AExchange, bool AValid, const QString& ADate,
                      const QString& ATime, TDateTime AWhen)
    {
        const char point = DatFormatOptions().DecimalPointMode != 0 ? '.' : ',';
        // The minute of the record: its own seconds are replaced, not added to.
        const double day = std::floor(AWhen);
        const double msOfDay = std::round((AWhen - day) * MsPerDay);
        const double minuteMs = msOfDay - std::fmod(msOfDay, 60000.0);
        St.SampleTime.Record(ADate, ATime);
        for (int k = 1; k < ASamples; ++k) {
            AxisWords(b + 6 * k, AExchange);
            ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, St.Tilt,
                              St.SampleTime.Sample(k, ASamples, point));
            if (InRange() && AValid)
                SampleRows(day + (minuteMs + SampleMilliseconds(k, ASamples)) / MsPerDay);
        }
    }

    // ---- Records
    bool FirstRecord()
    {
        const int length = Heart ? 45 : 44;
        if (!Read(length, "first record"))
            return false;
        Next();
        const uint8_t* b = Bytes();
        const TSummaryValues v = SummaryValues(b + 24, false, 0);
        THeartValues h;
        if (Heart) {
            TempHeartGroup(b + 42, true, h);
        } else {
            S.RawTemp = WordAt(b + 42);
            ValidRecordTest();
            ConvertFirstTemperature(P);
        }
        const bool valid = Heart || S.Dump.FrameHasData;
        const bool exchange = ExchangeXY();
        const TDateTime when = CurMeasDateTime();
        ConvertSample0(b, exchange, CurDateText(), CurTimeText());
        if (InRange() && valid) {
            SummaryRows(when, v, true, Heart ? &h : nullptr);
            TiltRows(when);
            FullActivityRow(when, v);
            Finish();
        }
        // The first record's samples lie at seconds 15, 30 and 45.
        static constexpr std::string_view seconds[] = {"15", "30", "45"};
        const double day = std::floor(when);
        const double msOfDay = std::round((when - day) * MsPerDay);
        const double minuteMs = msOfDay - std::fmod(msOfDay, 60000.0);
        St.SampleTime.Record(CurDateText(), CurTimeText());
        for (int k = 1; k <= 3; ++k) {
            AxisWords(b + 6 * k, exchange);
            ConvertTiltRecord(P, S.RawAxisX, S.RawAxisY, S.RawAxisZ, St.Tilt,
                              St.SampleTime.WithSeconds(seconds[k - 1]));
            if (InRange() && valid)
                SampleRows(day + (minuteMs + 15000.0 * k) / MsPerDay);
        }
        return true;
    }

    // A temperature word alone. AHeart: the heart tags' record (channel
    // code 65), whose rows have the heart columns and no ACT row.
    bool TemperatureRecord(bool AHeart)
    {
        if (!Read(2, "temperature record"))
            return false;
        Next();
        Temperature(WordAt(Bytes()));
        if (InRange()) {
            const TDateTime when = CurMeasDateTime();
            const TRowValue n;
            if (AHeart) {
                Add(dkDAB, when, {S.RawTemp, n, n, n, n, n, n, n, n, n, n});
                Add(dkDAT, when, {S.Temp, n, n, n, n, n, n, n, n, n});
            } else {
                Add(dkDAB, when, {S.RawTemp, n, n, n, n, n, n, n, n, n});
                Add(dkDAT, when, {S.Temp, n, n, n, n, n, n, n});
                Add(dkACT, when, {S.Temp, n, n, n, n, n, n, n});
            }
            Finish();
        }
        // The activity tags' pass writes the record's .DAC line itself.
        if (AHeart)
            S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    // The summary's temperature word, or the heart group, at AAt.
    void RecordTail(const uint8_t* b, bool AWithHeartGroup, THeartValues& H)
    {
        if (AWithHeartGroup)
            TempHeartGroup(b, false, H);
        else
            S.RawTemp = WordAt(b);
        ValidRecordTest();
        ConvertFirstTemperature(P);
    }

    bool PlainRecord(bool AHeart, bool AWithHeartGroup)
    {
        const bool group = AHeart && AWithHeartGroup;
        if (!Read(group ? 21 : 20, "activity summary record"))
            return false;
        Next();
        const uint8_t* b = Bytes();
        THeartValues h;
        RecordTail(b + SummaryBytes, group, h);
        const TSummaryValues v = SummaryValues(b, true, GetActBurstSampleCount());
        if (InRange() && S.Dump.FrameHasData) {
            const TDateTime when = CurMeasDateTime();
            SummaryRows(when, v, false, group ? &h : nullptr);
            const TRowValue n;
            Add(dkACT, when, {S.Temp, v.S.Var, v.Cat, n, n, n, n, n});
            Finish();
        }
        return true;
    }

    bool BufferRecord(bool AHeart, bool AWithHeartGroup)
    {
        const bool group = AHeart && AWithHeartGroup;
        const int n = GetActBurstSampleCount();
        if (!Read(6 * n + (group ? 21 : 20), "activity buffer record"))
            return false;
        Next();
        const uint8_t* b = Bytes();
        THeartValues h;
        RecordTail(b + 6 * n + SummaryBytes, group, h);
        const bool exchange = ExchangeXY();
        const TDateTime when = CurMeasDateTime();
        if (n > 0)
            ConvertSample0(b, exchange, CurDateText(), CurTimeText());
        const TSummaryValues v = SummaryValues(b + 6 * n, true, static_cast<uint16_t>(n));
        const bool valid = S.Dump.FrameHasData;
        if (InRange() && valid) {
            SummaryRows(when, v, n > 0, group ? &h : nullptr);
            if (n > 0) {
                TiltRows(when);
                FullActivityRow(when, v);
            } else {
                const TRowValue z;
                Add(dkACT, when, {S.Temp, v.S.Var, v.Cat, z, z, z, z, z});
            }
            Finish();
        }
        LaterSamples(b, n, exchange, valid, CurDateText(), CurTimeText(), when);
        return true;
    }

    bool HeartRecord()
    {
        if (!Read(3, "heart group"))
            return false;
        Next();
        THeartValues h;
        TempHeartGroup(Bytes(), false, h);
        if (InRange())
            HeartRows(h);
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    bool Burst()
    {
        if (S.Dump.ConvertHeartBurst(Row.BigHrBuffer != 0, InRange(), S.MeasNr))
            return true;
        ReportRecordCutShort(P, Row.BigHrBuffer ? QStringLiteral("long ECG burst") : QStringLiteral("ECG burst"));
        return false;
    }

    bool HeartBurstRecord()
    {
        Next();
        if (!Burst() || !Read(3, "heart group"))
            return false;
        THeartValues h;
        TempHeartGroup(Bytes(), false, h);
        if (InRange()) {
            WriteRqiLine(P, S.MeasNr, h.Rate, h.QI);
            HeartRows(h);
        }
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    void HeartRows(const THeartValues& h)
    {
        const TDateTime when = CurMeasDateTime();
        const TRowValue n;
        Add(dkDAB, when, {S.RawTemp, n, n, n, n, n, n, n, n, n, h.Word});
        Add(dkDAT, when, {S.Temp, n, n, n, n, n, n, n, h.FilteredHR, h.FilteredQI});
        Finish();
    }

    // Channel code 7 with the heart buffer saved: the summary (behind the
    // minute's axis samples when the activity buffer is saved too), an ECG
    // burst, the heart group. The rows keep the measurement's own time.
    bool SummaryBurstRecord(bool AWithSamples)
    {
        const int n = AWithSamples ? GetActBurstSampleCount() : 0;
        if (!Read(6 * n + SummaryBytes, AWithSamples ? "activity buffer record" : "activity summary record"))
            return false;
        const TSummaryValues v = SummaryValues(Bytes() + 6 * n, true, GetActBurstSampleCount());
        Next();
        const QString date = CurDateText();
        const QString time = CurTimeText();
        const TDateTime when = CurMeasDateTime();
        if (n > 0)
            ConvertSample0(Bytes(), false, date, time);
        if (!Burst())
            return false;
        std::array<uint8_t, 3> group{};
        if (!S.Dump.ReadDadValues(group.data(), 3)) {
            ReportRecordCutShort(P, QStringLiteral("heart group"));
            return false;
        }
        THeartValues h;
        TempHeartGroup(group.data(), false, h);
        if (InRange()) {
            WriteRqiLine(P, S.MeasNr, h.Rate, h.QI);
            SummaryRows(when, v, n > 0, &h);
            if (n > 0) {
                TiltRows(when);
                FullActivityRow(when, v);
            }
            Finish();
        }
        LaterSamples(Bytes(), n, false, true, date, time, when);
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

};

}  // namespace

TActivitySummary ReadActivitySummary(const uint8_t* b)
{
    TActivitySummary s;
    s.Var = SingleAt(b);
    s.MinEA = WordAt(b + 4);
    s.MaxEA = WordAt(b + 6);
    s.AvgEA = WordAt(b + 8);
    s.Skew = SingleAt(b + 10);
    s.Kurt = SingleAt(b + 14);
    ZeroInvalidSingle(s.Var);
    ZeroInvalidSingle(s.Skew);
    ZeroInvalidSingle(s.Kurt);
    return s;
}

void CorrectExternalAcceleration(TActivitySummary& A, uint16_t ASamplesPerMinute, bool ACorrectionOn)
{
    if (!ACorrectionOn || ASamplesPerMinute < 30)
        return;
    const uint16_t offset = std::min(A.MinEA, EaCorrectionLimit);
    if (A.AvgEA > offset)
        A.AvgEA = static_cast<uint16_t>(A.AvgEA - offset);
    if (A.MaxEA > offset)
        A.MaxEA = static_cast<uint16_t>(A.MaxEA - offset);
}

int SampleMilliseconds(int AIndex, int ASamples)
{
    if (ASamples <= 0)
        return 0;
    if (ASamples <= 60)
        return 1000 * (60 / ASamples) * AIndex;
    return (60000 / ASamples) * AIndex;
}

QString SampleSecondsText(int AIndex, int ASamples, QChar ADecimalPoint)
{
    std::string text;
    AppendSampleSeconds(text, AIndex, ASamples, ADecimalPoint.toLatin1());
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

bool DecodeActivityG2Kind24(TConversionPass& APass)
{
    // An axis sample takes six bytes of memory and makes one row in each
    // sample set: room for a full memory of them, so no set regrows.
    PrepareDataSetRows(APass, 1.0 / 6);
    TG2Decoder decoder(APass);
    return decoder.ActivityRecord();
}

bool DecodeHeartActivityG2Kind25(TConversionPass& APass)
{
    PrepareDataSetRows(APass, 1.0 / 6);
    TG2Decoder decoder(APass);
    return decoder.HeartActivityRecord();
}

void InstallActivityG2Decoders()
{
    SetRecordDecoder(24, &DecodeActivityG2Kind24);
    SetRecordDecoder(25, &DecodeHeartActivityG2Kind25);
    AddDecoderPassReset(&ResetPass);
}

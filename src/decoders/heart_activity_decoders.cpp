/*
 * Decodes the records of recorder kind 21, one per call, into output rows of temperature,
 * acceleration, activity and heart values. Decode picks a layout from the row's flags; the layout
 * methods read fixed-size byte groups, unpack their 12-bit values and pass each sample on to the
 * row writers. What must outlive a record sits in one shared state object that is reset between
 * passes, because a new decoder object is made for each call. Two further functions read a burst
 * setting from a register image, and the installer registers the decoder and its reset.
 */
#include "decoders/heart_activity_decoders.h"

#include <array>
#include <initializer_list>
#include <optional>

#include "conversion/decoder_table.h"
#include "decoders/activity_record_decoder.h"
#include "decoders/heart_quality_filter.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/register_image.h"

namespace {

struct TKind21State {
    bool FirstHeartValue = true;
    bool BurstConverted = false;
    // Returned again for records that do not produce a result of their own, such as continuous
    // ECG.
    bool LastResult = true;
    TTiltResult Tilt;
};

TKind21State& state()
{
    // Being local to the function, the object is built on first use, so the registrar below does
    // not depend on the order in which static objects are set up.
    static TKind21State s;
    return s;
}

const GlobalsRegistrar kind21Reset("conversion", [] { state() = TKind21State(); });

void ResetPass()
{
    state() = TKind21State();
    ResetActivityPass();
}

// What a sample carries besides its axes (the columns of its rows).
enum class TSampleKind { A, B, C, D, E };

struct THeart {
    uint16_t Word = 0, Rate = 0, QI = 0;
    TRowValue FilteredHR, FilteredQI;
};

using TAxisBytes = std::array<uint8_t, 6>;

class TKind21 : private TActivityRecordDecoder {
public:
    explicit TKind21(TConversionPass& APass) : TActivityRecordDecoder(APass), St(state()) {}

    bool Decode();

private:
    // Stays valid over a reset, because ResetPass assigns new contents to the same object.
    TKind21State& St;

    // Heart group: temperature low nibble, heart word high nibble.
    void HeartValue(const uint8_t* b, THeart& H)
    {
        // Two 12-bit values share three bytes: 0x34, 0x12, 0xA7 give temperature 0x734 (1844) and
        // heart word 0xA12 (2578).
        FirstTemperature(static_cast<uint16_t>((b[2] & 0x0F) * 256 + b[0]));
        H.Word = static_cast<uint16_t>((b[2] >> 4) * 256 + b[1]);
        H.Rate = HeartRateOf(H.Word);
        H.QI = HeartQualityOf(H.Word);
        // The filter has its own entry for the first value. The flag lives in the shared state, so
        // it is used up once and set again only at measurement 0 or by a reset.
        if (St.FirstHeartValue) {
            St.FirstHeartValue = false;
            TQIFilter::First(P.AIsReconvert, H.Rate, H.QI, H.FilteredHR, H.FilteredQI);
        } else {
            TQIFilter::Other(P.AIsReconvert, H.Rate, H.QI, H.FilteredHR, H.FilteredQI);
        }
    }

    // An axis sample of kind A (with T and heart), B (with T) or C.
    void AxisSample(TSampleKind AKind, const THeart* H = nullptr)
    {
        TTiltResult& R = St.Tilt;
        // When this returns false the sample leaves no rows, though its bytes have already been
        // taken from the dump.
        if (!TiltAndActivity(R, 0, 3))
            return;
        const TTiltLast& last = TiltLast();
        const bool withT = AKind != TSampleKind::C;
        // A kind C sample has no temperature of its own; empty columns keep the previous sample's
        // value in S.Temp from being shown as if it were new.
        const TRowValue t = withT ? TRowValue(S.Temp) : TRowValue();
        const TRowValue rawT = withT ? TRowValue(S.RawTemp) : TRowValue();
        const TRowValue word = H ? TRowValue(H->Word) : TRowValue();
        Add(dkDAB, {rawT, word, S.RawAxisX, S.RawAxisY, S.RawAxisZ});
        Add(dkTNR, {R.LengthMg, last.RawLength, last.XMg, last.YMg, last.ZMg, R.AxisXInt, R.AxisYInt, R.AxisZInt});
        Add(dkACC, {R.LengthOut, R.AccX, R.AccY, R.AccZ});
        if (H)
            Add(dkDAT, {t, H->FilteredHR, H->FilteredQI, std::nullopt, std::nullopt, R.Activity});
        else
            Add(dkDAT, {t, std::nullopt, std::nullopt, std::nullopt, std::nullopt, R.Activity});
        Add(dkACT, {t, std::nullopt, std::nullopt, R.MgX, R.MgY, R.MgZ, R.Activity, R.ExternalAcceleration});
        Finish();
    }

    // A measurement with a temperature only (kind D); ASecond: T2.
    void TemperatureSample(bool ASecond)
    {
        // The callers have read and converted the values before this test, so skipping the rows
        // does not shift the reading position.
        if (!InRange())
            return;
        const double t = ASecond ? S.Temp2 : S.Temp;
        const double raw = ASecond ? S.RawTemp2 : S.RawTemp;
        Add(dkDAB, {raw});
        Add(dkDAT, {t});
        Finish();
    }

    // ---- Record parts
    // The heart block that ends a record: one measurement.
    bool HeartBlock(bool AWithAxis, bool ANewDacLine)
    {
        // Both are fixed before Next(), so nothing it changes can affect which kind of burst is
        // read below.
        const bool burst = S.MeasNr > 0 && Row.SaveBuffer;
        const bool isLong = S.MeasNr > 0 && Row.BigHrBuffer;
        Next();
        TAxisBytes axis{};
        // The dump holds the axis bytes first, then the burst, then the heart group. The axis
        // bytes are only stored here and decoded last, because their rows also need the
        // temperature and heart values from that group.
        if (AWithAxis && !Read(axis.data(), 6, !ANewDacLine, "acceleration sample of a heart block"))
            return false;
        if (burst) {
            St.BurstConverted = true;
            if (!S.Dump.ConvertHeartBurst(isLong, InRange(), S.MeasNr)) {
                ReportRecordCutShort(P, isLong ? QStringLiteral("long ECG burst") : QStringLiteral("ECG burst"));
                return false;
            }
        }
        std::array<uint8_t, 3> group{};
        if (!Read(group.data(), 3, true, "heart group"))
            return false;
        THeart h;
        HeartValue(group.data(), h);
        if (AWithAxis) {
            AxisWords(axis.data());
            AxisSample(TSampleKind::A, &h);
        } else if (InRange()) {
            Add(dkDAB, {S.RawTemp, h.Word});
            Add(dkDAT, {S.Temp, h.FilteredHR, h.FilteredQI});
            Finish();
        }
        if (St.BurstConverted && InRange())
            WriteRqiLine(P, S.MeasNr, h.Rate, h.QI);
        return true;
    }

    // A temperature pair: T1 the high-nibble value, T2 the low one. False
    // at the end of the dump; AEndMark when T2 is the all-ones end mark.
    bool TemperaturePair(bool AAppend, bool& AEndMark)
    {
        std::array<uint8_t, 3> b{};
        if (!Read(b.data(), 3, AAppend, "temperature pair"))
            return false;
        const uint16_t t1 = static_cast<uint16_t>((b[2] >> 4) * 256 + b[1]);
        const uint16_t t2 = static_cast<uint16_t>((b[2] & 0x0F) * 256 + b[0]);
        Next();
        FirstTemperature(t1);
        TemperatureSample(false);
        Next();
        // All ones count as the end mark only at the end of the dump; elsewhere 0xFFF is converted
        // like any other value. The first temperature has been written by then.
        AEndMark = t2 == 0xFFF && S.Dump.DumpAtEnd();
        if (AEndMark)
            return true;
        SecondTemperature(t2);
        TemperatureSample(true);
        return true;
    }

    // ---- Records
    bool FirstRecord() { return Finished(HeartBlock(true, true)); }

    bool PrimaryRecord()
    {
        const int c = Row.SecondaryCount;
        // The last of c measurements is the heart block and the others come in pairs: c = 5 gives
        // two pairs and one heart block. With c = 0 there is one pair and no heart block.
        const int pairs = c == 0 ? 1 : (c - 1) / 2;
        bool append = false;
        for (int i = 0; i < pairs; ++i) {
            bool endMark = false;
            if (!TemperaturePair(append, endMark))
                return false;
            if (endMark)
                return true;
            // The first pair starts a new .DAC line, later ones extend it.
            append = true;
        }
        if (c > 0 && !HeartBlock(false, false))
            return false;
        return Finished(true);
    }

    bool SecondaryRecord()
    {
        const int c = Row.SecondaryCount;
        S.Dump.DacLine.clear();
        // With c = 5 there are four axis-only samples before the heart block; with c = 0 a single
        // one and no heart block.
        const int axisOnly = c == 0 ? 1 : c - 1;
        for (int i = 0; i < axisOnly; ++i) {
            TAxisBytes axis{};
            Next();
            if (!Read(axis.data(), 6, true, "acceleration sample"))
                return false;
            AxisWords(axis.data());
            AxisSample(TSampleKind::C);
        }
        if (c > 0) {
            TimeShiftPending() = true;
            if (!HeartBlock(true, true))
                return false;
        }
        return Finished(true);
    }

    bool BothRecord()
    {
        const int c = Row.SecondaryCount;
        S.Dump.DacLine.clear();
        // Each double block covers two measurements, so c = 5 means two blocks and a closing heart
        // block, which follows even when c is 0.
        const int blocks = c > 0 ? (c - 1) / 2 : 0;
        for (int i = 0; i < blocks; ++i) {
            // Layout: bytes 0 to 5 first axis sample, 6 to 11 second, 12 to 14 the packed
            // temperature pair.
            std::array<uint8_t, 15> b{};
            if (!Read(b.data(), 15, true, "double block"))
                return false;
            const uint16_t t1 = static_cast<uint16_t>((b[14] >> 4) * 256 + b[13]);
            const uint16_t t2 = static_cast<uint16_t>((b[14] & 0x0F) * 256 + b[12]);
            Next();
            FirstTemperature(t1);
            AxisWords(b.data());
            AxisSample(TSampleKind::B);
            Next();
            SecondTemperature(t2);
            // The second sample's rows carry T2.
            S.RawTemp = S.RawTemp2;
            S.Temp = S.Temp2;
            AxisWords(b.data() + 6);
            AxisSample(TSampleKind::B);
        }
        if (!HeartBlock(true, true))
            return false;
        return Finished(true);
    }

    // Nine bytes for two measurements: the first has only a temperature, the second also the axis
    // values in bytes 0 to 5.
    bool Kind65Record()
    {
        std::array<uint8_t, 9> b{};
        if (!Read(b.data(), 9, false, "two-sample block"))
            return false;
        const uint16_t t1 = static_cast<uint16_t>((b[8] >> 4) * 256 + b[7]);
        const uint16_t t2 = static_cast<uint16_t>((b[8] & 0x0F) * 256 + b[6]);
        Next();
        FirstTemperature(t1);
        TemperatureSample(false);
        Next();
        SecondTemperature(t2);
        // AxisSample takes its temperature from S.Temp and S.RawTemp, so T2 has to be copied there
        // first.
        S.RawTemp = S.RawTemp2;
        S.Temp = S.Temp2;
        AxisWords(b.data());
        AxisSample(TSampleKind::B);
        return Finished(true);
    }

    // Writes the collected .DAC line only for a record that was read completely, and passes the
    // result through.
    bool Finished(bool AResult)
    {
        if (AResult)
            S.Dump.WriteDacLine(S.MeasNr);
        return AResult;
    }
};

bool TKind21::Decode()
{
    St.BurstConverted = false;
    TimeShiftPending() = false;
    // Measurement 0 opens a new series: the heart filter starts over and the activity rows are
    // begun before the first record is read.
    if (S.MeasNr == 0) {
        St.FirstHeartValue = true;
        TimeShiftPending() = true;
        StartActivityRows();
        return St.LastResult = FirstRecord();
    }
    // Has to come before the selection tests, since a continuous record uses none of the layouts
    // below.
    if (Row.Continuous) {
        Next();
        S.Dump.ConvertContinuousEcg(InRange(), S.MeasNr);
        return St.LastResult;
    }
    if (Row.SelectionByte == 65) {
        Kind65Record();
        return St.LastResult;
    }
    // Without secondary measurements each record has the same layout as the first: axis, optional
    // burst, heart group.
    if (!Row.SecondaryOn) {
        TimeShiftPending() = true;
        return St.LastResult = FirstRecord();
    }
    // Tested before the single selections, which would also match when both flags are set.
    if (Row.SelectFirst && Row.SelectSecond)
        return St.LastResult = BothRecord();
    if (Row.SelectFirst)
        return St.LastResult = PrimaryRecord();
    if (Row.SelectSecond)
        return St.LastResult = SecondaryRecord();
    return EndWithoutRecordLayout();
}

}  // namespace

bool DecodeHeartActivityKind21(TConversionPass& APass)
{
    TKind21 decoder(APass);
    return decoder.Decode();
}

bool IsActBufferSaved()
{
    const TRegisterImage* image = CalibrationSourceImage(CalibrationSource());
    if (!image)
        return false;
    // Each interval has one byte from 171 on: bit 7 is this flag, bits 0 to 6 the list index used
    // below. 0x85 means saved, with index 5.
    return (ImageByteOrZero(*image, 171 + ConvIntervalIndex()) & 0x80) != 0;
}

uint16_t GetActBurstSampleCount()
{
    const TRegisterImage* image = CalibrationSourceImage(CalibrationSource());
    size_t idx = image ? (ImageByteOrZero(*image, 171 + ConvIntervalIndex()) & 0x7F) : 0;
    const auto list = CurrentLogger().GetBurstCountList();
    if (list.empty())
        return 0;
    // An index beyond the list falls back to the first entry, as does a missing image.
    if (idx >= list.size())
        idx = 0;
    const uint16_t n = static_cast<uint16_t>(list[idx]);
    // The index also sets the scale: entries 0 to 7 count as they stand, 8 to 14 in tens, higher
    // ones in hundreds. A list value of 12 at index 9 gives 120.
    if (idx <= 7)
        return n;
    if (idx <= 14)
        return static_cast<uint16_t>(n * 10);
    return static_cast<uint16_t>(n * 100);
}

// Has to run before kind 21 records are converted; it also registers ResetPass, so that no state
// is carried from one pass into the next.
void InstallHeartActivityDecoders()
{
    SetRecordDecoder(21, &DecodeHeartActivityKind21);
    AddDecoderPassReset(&ResetPass);
}

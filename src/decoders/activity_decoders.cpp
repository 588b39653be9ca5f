/*
 * Decodes one record of kind 22 per call, choosing its layout from the measurement number, the
 * interval's sample count and its channel selection. The layouts read their bytes, step through
 * the measurements, convert temperatures and axis words and add rows; AxisSample is the common
 * path for acceleration. The decoder object lives for one call, so what must last from record to
 * record, such as whether a short or a long record is due, sits in a shared state that ResetPass
 * clears.
 */
#include "decoders/activity_decoders.h"

#include <array>
#include <initializer_list>
#include <optional>

#include "conversion/decoder_table.h"
#include "decoders/activity_record_decoder.h"
#include "foundation/globals_registry.h"

namespace {

constexpr int FirstFullRecord = 2186;
constexpr int FullRecordPeriod = 2184;
constexpr int FullRecordExtraFrames = 15;

struct TKind22State {
    // True when the next secondary record is a short one; a long record sets it again.
    bool ShortSecondaryDue = true;
    // DAB row index of the short record's last sample, which waits for the temperature the next
    // long record brings; -1 when there is no such row.
    int PendingTempRow = -1;
    int SecondaryRecordCounter = 0;
    int FullRecordTarget = FirstFullRecord;
    bool LastResult = true;
    TTiltResult Tilt;
};

TKind22State& state()
{
    static TKind22State s;
    return s;
}

std::array<uint8_t, 7>& sampleCounts()
{
    static std::array<uint8_t, 7> counts{};
    return counts;
}

const GlobalsRegistrar kind22Reset("conversion", [] {
    state() = TKind22State();
    sampleCounts() = {};
});

// The sample counts stay, so values set through ActSampleCounts outlast this reset; the registrar
// above clears them.
void ResetPass()
{
    state() = TKind22State();
    ResetActivityPass();
}

class TKind22 : private TActivityRecordDecoder {
public:
    explicit TKind22(TConversionPass& APass) : TActivityRecordDecoder(APass), St(state()) {}

    bool Decode()
    {
        if (S.MeasNr == 0) {
            StartActivityRows();
            const bool ok = FirstRecord();
            St.SecondaryRecordCounter = 0;
            St.FullRecordTarget = FirstFullRecord;
            return ok;
        }
        // A sample count above 0 takes precedence over the channel selection tested below.
        if (const int row = ConvIntervalIndex(); row >= 1 && row <= 7)
            if (const int n = sampleCounts()[static_cast<size_t>(row - 1)]; n > 0)
                return MultiSampleRecord(n);
        if (!Row.SecondaryOn)
            return ActivityRecord();
        if (Row.SelectFirst)
            return PrimaryRecord();
        if (Row.SelectSecond) {
            // Short records count too. While SecondaryCount stays above 0, odd counts are short
            // records and even ones long, so the even targets 2186 and 2184 fall on a long record;
            // an odd target would meet a short one and be passed over.
            ++St.SecondaryRecordCounter;
            if (St.ShortSecondaryDue)
                return SecondaryShortRecord();
            if (St.SecondaryRecordCounter == St.FullRecordTarget) {
                St.SecondaryRecordCounter = 0;
                St.FullRecordTarget = FullRecordPeriod;
                return SecondaryLongRecord(true);
            }
            return SecondaryLongRecord(false);
        }
        return EndWithoutRecordLayout();
    }

private:
    TKind22State& St;

    // Three bytes hold two 12-bit values, the third byte giving the upper four bits of both: 0x34,
    // 0x12, 0xAB make the first 0xA12 (2578) and the second 0xB34 (2868).
    static uint16_t PairFirst(const uint8_t* b) { return static_cast<uint16_t>((b[2] >> 4) * 256 + b[1]); }
    static uint16_t PairSecond(const uint8_t* b) { return static_cast<uint16_t>((b[2] & 0x0F) * 256 + b[0]); }
    // T2 converted; the rows of its sample carry it as their temperature.
    void SecondTemperature(uint16_t ARaw)
    {
        TActivityRecordDecoder::SecondTemperature(ARaw);
        // Overwrites the first temperature, so rows that show it must be added before this call.
        S.RawTemp = S.RawTemp2;
        S.Temp = S.Temp2;
    }

    // One measurement with acceleration; AWithT: it has a temperature.
    // AActivityShift moves the moment the per-minute activity counts it at
    // back from the measurement's time stamp (days).
    void AxisSample(bool AWithT, double AActivityShift = 0)
    {
        TTiltResult& R = St.Tilt;
        // Expects the measurement already stepped and the axis words set in S, and with AWithT the
        // temperature too.
        if (!TiltAndActivity(R, AActivityShift, 1))
            return;
        const TTiltLast& last = TiltLast();
        const TRowValue t = AWithT ? TRowValue(S.Temp) : TRowValue();
        const TRowValue rawT = AWithT ? TRowValue(S.RawTemp) : TRowValue();
        Add(dkDAB, {rawT, S.RawAxisX, S.RawAxisY, S.RawAxisZ});
        Add(dkDAT, {t, std::nullopt, std::nullopt, R.Activity});
        Add(dkTNR, {R.LengthMg, last.RawLength, last.XMg, last.YMg, last.ZMg, R.AxisXInt, R.AxisYInt, R.AxisZInt});
        Add(dkACC, {R.LengthOut, R.AccX, R.AccY, R.AccZ});
        Add(dkACT, {t, std::nullopt, std::nullopt, R.MgX, R.MgY, R.MgZ, R.Activity, R.ExternalAcceleration});
        Finish();
    }

    // With ASecond the caller must have put the raw value in S.RawTemp2 beforehand, as PairSamples
    // does.
    void TemperatureSample(bool ASecond)
    {
        Next();
        if (ASecond)
            SecondTemperature(S.RawTemp2);
        if (!InRange())
            return;
        Add(dkDAB, {S.RawTemp});
        Add(dkDAT, {S.Temp});
        Finish();
    }

    // ---- Records
    bool FirstRecord()
    {
        St.ShortSecondaryDue = true;
        St.PendingTempRow = -1;
        std::array<uint8_t, 9> b{};
        if (!Read(b.data(), 9, false, "first record"))
            return false;
        Next();
        FirstTemperature(PairFirst(b.data() + 6));
        AxisWords(b.data());
        AxisSample(true);
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    bool ActivityRecord()
    {
        // Two axis frames of 6 bytes, then a temperature pair: bytes 0 to 5 go with the first
        // temperature, 6 to 11 with the second.
        std::array<uint8_t, 15> b{};
        if (!Read(b.data(), 15, false, "double block"))
            return false;
        Next();
        FirstTemperature(PairFirst(b.data() + 12));
        AxisWords(b.data());
        AxisSample(true);
        Next();
        SecondTemperature(PairSecond(b.data() + 12));
        AxisWords(b.data() + 6);
        AxisSample(true);
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    bool PrimaryRecord()
    {
        const int c = Row.SecondaryCount;
        std::array<uint8_t, 9> b{};
        if (c == 0) {
            if (!Read(b.data(), 3, false, "temperature pair"))
                return false;
            PairSamples(b.data());
            S.Dump.WriteDacLine(S.MeasNr);
            return true;
        }
        // With c = 5 two pairs give four temperature measurements, and the block adds two more, of
        // which the last alone has acceleration.
        for (int i = 0; i < (c - 1) / 2; ++i) {
            if (!Read(b.data(), 3, false, "temperature pair"))
                return false;
            PairSamples(b.data());
        }
        if (!Read(b.data(), 9, false, "block"))
            return false;
        Next();
        FirstTemperature(PairFirst(b.data() + 6));
        if (InRange()) {
            Add(dkDAB, {S.RawTemp});
            Add(dkDAT, {S.Temp});
            Finish();
        }
        Next();
        SecondTemperature(PairSecond(b.data() + 6));
        AxisWords(b.data());
        AxisSample(true);
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    void PairSamples(const uint8_t* b)
    {
        S.RawTemp2 = PairSecond(b);
        Next();
        FirstTemperature(PairFirst(b));
        if (InRange()) {
            Add(dkDAB, {S.RawTemp});
            Add(dkDAT, {S.Temp});
            Finish();
        }
        TemperatureSample(true);
    }

    // One axis-only measurement per frame, each with its .DAC line.
    bool AxisFrames(int ACount, bool AMarkLast)
    {
        std::array<uint8_t, 6> b{};
        for (int i = 0; i < ACount; ++i) {
            if (!Read(b.data(), 6, false, "acceleration sample"))
                return false;
            Next();
            S.Dump.WriteDacLine(S.MeasNr);
            // Taken before AxisSample adds the row, so the row count is the index that row will
            // get.
            if (AMarkLast && i == ACount - 1)
                St.PendingTempRow = InRange() ? RowCount(dkDAB) : -1;
            AxisWords(b.data());
            AxisSample(false);
        }
        return true;
    }

    // Two halves of n axis-only samples, one time stamp for every four
    // frames, each sample counted in the minute before its stamp; then the
    // temperatures of the two halves' last samples.
    bool MultiSampleRecord(int n)
    {
        std::array<uint8_t, 6> b{};
        for (int k = 2 * n - 1; k >= 0; --k) {
            if (!Read(b.data(), 6, false, "acceleration sample"))
                return false;
            if (k % 4 == 3) {
                NextMeasurement(S.MeasNr, true, false);
            } else {
                // Between stamps the counters alone advance; the time stays that of the last
                // stamped frame.
                ++S.MeasNr;
                ++S.ConvertedCount;
            }
            AxisWords(b.data());
            // The shift is a fraction of a minute in days: with n = 30 it falls in each half from
            // 29/30 minute (58 s) to 0 in steps of 2 s.
            AxisSample(false, static_cast<double>(k % n) / (1440.0 * n));
        }
        std::array<uint8_t, 3> t{};
        if (!Read(t.data(), 3, false, "temperature pair"))
            return false;
        FirstTemperature(PairFirst(t.data()));
        if (InRange()) {
            // Rows count from 0, measurements from 1. With n = 4 and MeasNr 9 at the end, the
            // halves are measurements 2 to 5 and 6 to 9, so their last samples lie in rows 4 and
            // 8.
            SetValue(dkDAB, 0, S.MeasNr - n - 1, S.RawTemp);
            SetValue(dkDAT, 0, S.MeasNr - n - 1, S.Temp);
        }
        S.RawTemp2 = PairSecond(t.data());
        ConvertSecondTemperature(P);
        if (InRange()) {
            SetValue(dkDAB, 0, S.MeasNr - 1, S.RawTemp2);
            SetValue(dkDAT, 0, S.MeasNr - 1, S.Temp2);
        }
        S.Dump.WriteDacLine(S.MeasNr);
        return true;
    }

    bool SecondaryShortRecord()
    {
        const int c = Row.SecondaryCount;
        // With a count of 0 the flag stays true: one-frame short records follow each other and no
        // long one comes between.
        St.ShortSecondaryDue = c == 0;
        return AxisFrames(std::max(c, 1), true);
    }

    bool SecondaryLongRecord(bool AFull)
    {
        const int c = Row.SecondaryCount;
        St.ShortSecondaryDue = true;
        // The block adds one measurement to these frames: c = 4 reads 3 frames and makes 4
        // measurements, a full record 18 frames and 19 measurements. With c = 0 there is one frame
        // and no block.
        int frames = c == 0 ? 1 : (c == 1 ? 0 : c - 1);
        if (AFull && c > 0)
            frames = c + FullRecordExtraFrames - 1;
        if (!AxisFrames(frames, false))
            return false;
        if (c == 0)
            return true;
        std::array<uint8_t, 9> b{};
        if (!Read(b.data(), 9, false, "block"))
            return false;
        Next();
        S.Dump.WriteDacLine(S.MeasNr);
        // The first temperature belongs to the short record's last measurement.
        FirstTemperature(PairFirst(b.data() + 6));
        // The shift keeps the two temperatures c rows apart. With c = 4 and the short record's
        // last sample in row 10, a normal block lands in row 14 and its first temperature in row
        // 10; a full one in rows 29 and 25.
        const int row = St.PendingTempRow < 0 ? -1 : St.PendingTempRow + (AFull ? FullRecordExtraFrames : 0);
        if (InRange() && row >= 0) {
            SetValue(dkDAB, 0, row, S.RawTemp);
            SetValue(dkDAT, 0, row, S.Temp);
        }
        SecondTemperature(PairSecond(b.data() + 6));
        AxisWords(b.data());
        AxisSample(true);
        return true;
    }
};

}  // namespace

std::array<uint8_t, 7>& ActSampleCounts()
{
    return sampleCounts();
}

bool DecodeActivityKind22(TConversionPass& APass)
{
    TKind22 decoder(APass);
    return decoder.Decode();
}

void InstallActivityDecoders()
{
    // The decoder relies on state kept between records, so its pass reset is registered along with
    // it.
    SetRecordDecoder(22, &DecodeActivityKind22);
    AddDecoderPassReset(&ResetPass);
}

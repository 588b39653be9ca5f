/*
 * Estimates how much memory and battery a recorder has used by replaying its interval program turn
 * by turn. InitMemoryAndBatteryEstimate first fills the shared state from a register image:
 * battery, times, bytes used, intervals and their sequence. TReplay then walks the sequence, and a
 * family method for the recorder type adds charge, bytes, counts and time until the replayed bytes
 * reach the bytes used. ComputeResults and SetCaptions turn the sums into the shared result
 * record. The state is read through references during a replay, so it must not be changed while
 * one runs.
 */
#include "programming/battery_estimate.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

#include "foundation/application_constants.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/type_sets.h"
#include "link/identity_flags.h"
#include "link/memory_pointer.h"

// Bytes that one record takes, indexed by the type number, so a row must stay at its number. The
// columns mean different things to different families: FamilyTag books columns 0 and 1 as parts 1
// and 2, while FamilyCtd picks one of them by sub-type. Fractions work because the sums are
// doubles: two records of 1.5 make 3 bytes. A 750 in the last column is the size of a saved
// heart-rate buffer where a family books one.
constinit const std::array<TRecordBytes, LoggerTypeCount> RecordBytesTable = {{
    {3, 3, 3},           // 0 Pellune Roder
    {4.5, 3, 3},         // 1 Pellune GT
    {1.5, 1.5, 1.5},     // 2 Tarvo
    {1.5, 1.5, 1.5},     // 3 Quelp
    {1.5, 1.5, 1.5},     // 4 Kesto
    {4.5, 3, 3},         // 5 CTD
    {3, 1, 58},          // 6 GPS
    {3.125, 1, 3},       // 7 logic
    {4.625, 1, 4.5},     // 8 logic CTD
    {3, 3, 1},           // 9 P&R
    {3, 3, 1},           // 10 compass
    {6.125, 1, 3},       // 11 logic P&R
    {1.5, 1.5, 1.5},     // 12 Tarvo-F
    {1.5, 1.5, 1.5},     // 13 Zibbo
    {3, 6, 1},           // 14 tilt
    {3, 10, 1},          // 15 comp-tilt
    {3, 12, 1},          // 16 magnetic
    {3, 12, 1},          // 17 VorAvi
    {1.25, 1.25, 1.25},  // 18 bird
    {1.5, 1.5, 750},     // 19 Quelp-HRT
    {1.5, 1.5, 1.5},     // 20 QuelpRF
    {8, 6, 8},           // 21 Pellune CTD
    {1.5, 1.5, 750},     // 22 QuelpRF-HRT
    {1.5, 1.5, 1.5},     // 23 ZibboRF-T
    {0, 0, 0},           // 24 Rimolog
    {1.5, 1.5, 750},     // 25 Tarvo-HRT
    {4.5, 3, 3},         // 26 Pellune ES
    {4, 4, 4},           // 27 Pellune TD
    {8, 8, 8},           // 28 PT Hverix
    {2, 2, 750},         // 29 Brakka-Tx
    {2, 2, 750},         // 30 Brakka-Rx
    {3, 3, 3},           // 31 Pellune LC
    {3, 6, 750},         // 32 Kesto-HRT ACT
    {1.5, 1.5, 750},     // 33 Kesto-HRT
    {1.5, 6, 750},       // 34 Kesto-ACT
    {10, 8, 6},          // 35 Pellune tilt
    {2, 18, 6},          // 36 Tarvo-ACT
    {2, 2, 750},         // 37 Fenno
    {3, 18, 6},          // 38 Tarvo-HRT ACT
    {10, 20, 6},         // 39 Pellune compass
    {2, 18, 6},          // 40 Quelp-ACT
    {3, 18, 6},          // 41 Kesto-HRT ACT G2
    {2, 2, 2},           // 42 Pellune Roder USB
    {2, 18, 6},          // 43 Kesto-ACT G2
    {1.5, 1.5, 750},     // 44 KestoAT-HRT
}};

namespace {

// Holds what outlives a single replay. The accessors at the end of the namespace-level code hand
// out references into it, so a value written through them is what the next replay sees.
struct TEstimateState {
    TEstimateSetup Setup;
    TCalcIntervals Intervals{};
    TIntSeq Sequence{};
    uint16_t BurstMeasurements = 0;
    uint8_t PtHverixMode = 0;
    bool AcousticOption = false;
};

TEstimateState& state()
{
    static TEstimateState s;
    return s;
}

// The reset assigns a fresh value to the same object, so references that the accessors gave out
// earlier stay valid.
const GlobalsRegistrar estimateReset("programming", [] { state() = TEstimateState(); });

const TRegisterImage& SourceImage(uint8_t ASource)
{
    // Source 2 selects the MID image; other values fall back to the RID image.
    return ASource == 2 ? MIDImage() : RIDImage();
}

uint32_t Image24(const TRegisterImage& AImage, int AAddress)
{
    // Puts the low byte first: the bytes 0x10, 0x27, 0x00 give 0x2710, which is 10000.
    return ImageByteOrZero(AImage, AAddress) | (ImageByteOrZero(AImage, AAddress + 1) << 8)
           | (static_cast<uint32_t>(ImageByteOrZero(AImage, AAddress + 2)) << 16);
}

// Delphi's Round: halves to even.
double RoundEven(double AValue)
{
    // Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(AValue);
}

int32_t TruncToInt(double AValue)
{
    // Converting a double outside the int32 range is undefined in C++, so infinities and NaN
    // become 0 and larger magnitudes stop at the nearest limit.
    if (!std::isfinite(AValue))
        return 0;
    AValue = std::trunc(AValue);
    if (AValue > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (AValue < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(AValue);
}

uint16_t PerMilleOf(double AValue, double ALife)
{
    const double v = RoundEven(AValue / ALife * 1000.0);
    // Written as a negated comparison so that NaN gives 0 as well as negative values. Above that
    // the share is capped at 1000: 1500 of a life of 2000 gives 750. The caller has to pass a life
    // other than 0.
    if (!(v > 0))
        return 0;
    return static_cast<uint16_t>(std::min(v, 1000.0));
}

// Per cent of the memory, halves up.
uint16_t PerCentOf(int32_t ABytes, int32_t AMemory)
{
    if (AMemory <= 0)
        return 0;
    // One byte of 200 is 0.5 per cent and becomes 1. The result may exceed 100 when more bytes are
    // counted than the memory holds; it is limited by the 16-bit field alone.
    const int32_t v = TruncToInt(static_cast<double>(ABytes) / AMemory * 100.0 + 0.5);
    return static_cast<uint16_t>(std::clamp(v, 0, 65535));
}

// The running state of one replay.
class TReplay {
public:
    // Keeps references to the image, the intervals and the shared setup, so these must outlive the
    // replay. The type is read once here and stays fixed for the whole run.
    TReplay(const TRegisterImage& AImage, TCalcIntervals& AIntervals)
        : image_(AImage), intervals_(AIntervals), setup_(state().Setup), logger_(CurrentLogger()),
          type_(CurrentLogger().TypeNr()), row_(LoggerTypeTable[CurrentLogger().TypeNr()])
    {
    }

    void Run();

private:
    struct TPart {
        int32_t Count = 0;
        double Bytes = 0;
    };

    void SetChargeFigures();
    void ComputeResults();
    void SetCaptions();

    // One measurement: L, K, X up by one and the time by one period.
    void Step()
    {
        ++l_;
        ++k_;
        ++x_;
        t_ += d_;
    }
    void SaveCheck()
    {
        // Charges one page write when the count since the last one equals SaveCount, then starts
        // counting again from 0.
        if (x_ == setup_.SaveCount) {
            used_ += c_[6];
            x_ = 0;
        }
    }
    void PageCheck()
    {
        const int sar = BatteryCalcSettings().SAR;
        // Subtracts the page size instead of clearing the count, so what a burst writes past the
        // page carries over. With a size of 25, a count of 23 plus a burst of 10 gives 33: one
        // charge, and 8 remain. One call charges one page at most.
        if (x_ >= sar) {
            used_ += c_[6];
            x_ -= sar;
        }
    }
    void BytePageCheck(double ACharge)
    {
        // In the families that use this check, x_ tracks bytes. A page that is exactly full waits
        // for the next byte, hence 257. A count of 600 gives n = 2, two charges and a remainder of
        // 88.
        if (x_ >= 257) {
            const int32_t n = x_ / 256;
            used_ += n * ACharge;
            x_ -= 256 * n;
        }
    }
    // One measurement of part AFirst + 1 (0: primary, 1: secondary) and,
    // after every SecCount of them, one of the other part. A part's charge is
    // its three figures k, k + 3 and k + 6.
    void PrimaryThenSecondary(int AFirst, const TCalcInterval& AInterval)
    {
        const int other = 1 - AFirst;
        Record(AFirst + 1, 1, b_[AFirst]);
        used_ += s_ + c_[AFirst] + c_[AFirst + 3] + c_[AFirst + 6];
        if (AInterval.SecCount == j_) {
            j_ = 0;
            // The extra record raises the total count but not l_, because it belongs to the same
            // period of the interval.
            ++k_;
            Record(other + 1, 1, b_[other]);
            used_ += c_[other] + c_[other + 3] + c_[other + 6];
        }
    }
    void Record(int APart, int32_t ACount, double ABytes)
    {
        // Books whole records: ACount goes to the part's count, and ACount times the record size
        // goes both to the part and to the total that ends the replay. Part numbers start at 1.
        TPart& part = parts_[static_cast<size_t>(APart - 1)];
        part.Count += ACount;
        part.Bytes += ACount * ABytes;
        bytes_ += ACount * ABytes;
    }
    void Block(int APart, double AFactor, double ABytes)
    {
        // Books a single record whose size is scaled. Block(3, 2.5, 750) adds 1 to the count and
        // 1875 bytes, whereas Record(3, 2, 750) adds 2 and 1500 bytes.
        TPart& part = parts_[static_cast<size_t>(APart - 1)];
        part.Count += 1;
        part.Bytes += AFactor * ABytes;
        bytes_ += AFactor * ABytes;
    }
    bool BurstSetting(const TCalcInterval& AInterval) const
    {
        // Burst index 0 stands for no burst, even on recorders that support bursts.
        return supportsBurst_ && AInterval.Settings.BurstIndex > 0;
    }
    // Measurements of the interval's burst, looked up once per replay.
    int BurstOf(const TCalcInterval& AInterval) const
    {
        // Recovers the interval's index from its address, which works because Run passes elements
        // of intervals_. An index past the cached seven is looked up at the recorder instead.
        const std::ptrdiff_t i = &AInterval - intervals_.data();
        return i >= 0 && i < static_cast<std::ptrdiff_t>(burstOf_.size()) ? burstOf_[static_cast<size_t>(i)]
                                                                          : logger_.GetBurstIndexToMeasurements(AInterval.Settings.BurstIndex);
    }
    // Families that charge c_[3] on every second primary record test this after booking the
    // record, so the first charge falls on record 2.
    bool PartOneEven() const { return parts_[0].Count % 2 == 0; }
    double Blink(const TCalcInterval& AInterval) const { return AInterval.Settings.Blink ? 0.152 : 0.0; }
    // The big heart-rate buffer is 2.5 times the normal one, so it scales both the charge and the
    // bytes: 750 * 2.5 = 1875.
    double HrFactor(const TCalcInterval& AInterval) const { return AInterval.Settings.BigHrBufferOn ? 2.5 : 1.0; }

    // Activity samples of a burst and their charge; 0 samples (an index
    // outside the list, or an entry of 0) take no charge.
    void ActivityBurst(const TCalcInterval& AInterval);
    double ActivityBurstCharge() const;

    // k_ is still 0 until a family has counted its first measurement, so this has to be asked
    // before the counters move.
    bool First() const { return k_ == 0; }
    void FirstCommon()
    {
        // Counts the opening measurement in the total but leaves l_ at 0, so it does not use up
        // one of the interval's own measurements.
        k_ = 1;
        ++x_;
        j_ = 0;
        l_ = 0;
    }

    void StepTimestamps();
    void FamilyPellune(const TCalcInterval& AInterval);
    void FamilyTag(const TCalcInterval& AInterval);
    void FamilyCtd(const TCalcInterval& AInterval, bool ACopyPart);
    void FamilyGps(const TCalcInterval& AInterval);
    void FamilyLogic(const TCalcInterval& AInterval);
    void FamilyAngle(const TCalcInterval& AInterval);
    void FamilyHeart(const TCalcInterval& AInterval);
    void HeartContinuousStep();
    void FamilyRadio(const TCalcInterval& AInterval);
    void FamilyBurstPellune(const TCalcInterval& AInterval);
    void FamilySatTag();
    void FamilyAcoustic(const TCalcInterval& AInterval);
    void FamilyLoadCell();
    void FamilyHeartActivity32(const TCalcInterval& AInterval);
    void FamilyActivity34(const TCalcInterval& AInterval);
    void FamilyTilt35(const TCalcInterval& AInterval);
    void FamilyCompass39(const TCalcInterval& AInterval);
    void FamilyActivity(const TCalcInterval& AInterval);
    void FamilyHeartActivity(const TCalcInterval& AInterval);

    const TRegisterImage& image_;
    TCalcIntervals& intervals_;
    TEstimateSetup& setup_;
    const TCurrentLogger& logger_;
    const TLoggerType type_;
    const TRec& row_;

    // The recorder's eight charge figures after the corrections in SetChargeFigures. Their roles
    // vary by family, except that c_[6] is what SaveCheck and PageCheck charge for a page.
    std::array<double, 8> c_{};
    TRecordBytes b_{};
    double s_ = 0;  // sleep and wake charge of one period
    double d_ = 0;  // one period in days

    // Charge and bytes summed since the start of the replay. The byte sum decides when the replay
    // ends, so a family must raise it or reach limit_.
    double used_ = 0;
    double bytes_ = 0;
    // The counters cover different spans: k_ runs over the whole replay, l_ over the current
    // interval, j_ since the last secondary record, and x_ since the last page write. Run clears
    // l_ and j_ when it changes interval but leaves x_, since a page can span intervals.
    int32_t k_ = 0;
    int32_t l_ = 0;
    int32_t j_ = 0;
    int32_t x_ = 0;
    std::array<TPart, 5> parts_{};
    int32_t hrBuffers_ = 0;
    int32_t accBuffers_ = 0;
    TDateTime t_ = 0;
    // Charge spent between initiation and start, before the first measurement. It is kept apart
    // from used_ because some families assign used_ afresh on their first turn.
    double preCharge_ = 0;
    // The logic types end on this measurement count instead of on bytes. Run sets it for them; the
    // other families do not test it.
    double limit_ = 1000000;
    bool limitReached_ = false;
    bool atFlag_ = false;
    bool badBurst_ = false;
    // The recorder's burst-count list and the bursts of the intervals,
    // fetched once per replay.
    std::vector<uint8_t> burstList_;
    std::array<int, 7> burstOf_{};
    bool supportsBurst_ = false;
};

void TReplay::SetChargeFigures()
{
    // Scales the table figures first, so 23 becomes 0.023, and then applies the corrections for
    // version and variant. The corrections overwrite or multiply these values and must therefore
    // come after the loop.
    const auto& figures = BatteryEstimateFigures()[type_];
    for (size_t i = 0; i < c_.size(); ++i)
        c_[i] = static_cast<double>(figures[i]) / 1000.0;
    const int version = logger_.RecVersion();
    if (type_ == TavikZibboNr && version >= 10)
        c_[0] = c_[1] = c_[2] = 0.023;
    if (type_ == TavikCTDNr && CtdNewCond())
        for (size_t i = 0; i < 3; ++i)
            c_[i] *= 1.032;
    if (type_ == TavikMagneticNr) {
        // The order matters: SetMagneticPowerConstants receives c_[1] among its arguments after
        // the 0.18 has been put in.
        if (MagneticAbove7())
            c_[1] = 0.18;
        if (TavikMagneticOldIndON())
            SetMagneticPowerConstants(c_[0], c_[1], c_[3], c_[4], c_[6]);
    }
    if (logger_.IsHeartType()) {
        if (version >= BurstActMinVersion[type_])
            c_[7] = 1.73;
        const int address = In(type_, {32, 38, 41, 44}) ? 141 : 201;
        const double f = HeartFrequencyFactor(ImageWordOrZero(image_, address));
        // Scales the heart-rate charge by a factor taken from the image. It sits in c_[2] for
        // types 38 and 41 and in c_[1] for the other heart types, matching the figure that their
        // family methods use together with c_[7].
        if (In(type_, {38, 41}))
            c_[2] *= f;
        else
            c_[1] *= f;
    }
    b_ = RecordBytesTable[type_];
}

double TReplay::ActivityBurstCharge() const
{
    // Reads the burst size that ActivityBurst has just stored, so that call has to come first.
    const double m = state().BurstMeasurements;
    if (m <= 0)
        return 0;
    // Up to 60 samples the charge grows with the burst: 1 sample costs 0, 2 cost half of c_[1] and
    // 60 cost 59/60 of it. Larger bursts take fixed charges by size class and no longer depend on
    // c_[1].
    if (m <= 60)
        return (60.0 - 60.0 / m) / 60.0 * c_[1];
    if (m <= 300)
        return 10.833333333333334;
    if (m <= 600)
        return 12.5;
    if (m <= 1800)
        return 20.0;
    return 31.666666666666668;
}

void TReplay::ActivityBurst(const TCalcInterval& AInterval)
{
    const uint8_t index = AInterval.Settings.BurstIndex;
    // The list holds bytes, so large bursts are stored scaled: entries at index 8 to 14 count
    // tens, and from 15 on they count hundreds. An entry of 30 at index 9 means 300 samples. The
    // largest product, 255 * 100 = 25500, fits the 16-bit field below.
    int m = index < burstList_.size() ? burstList_[index] : 0;
    if (index >= 15)
        m *= 100;
    else if (index >= 8)
        m *= 10;
    // An index outside the list, or an entry of 0, is no burst the
    // recorder can take: the replay ends there with an error.
    if (m == 0)
        badBurst_ = true;
    // Stored in the shared state because ActivityBurstCharge and the families' byte counts read it
    // from there afterwards.
    state().BurstMeasurements = static_cast<uint16_t>(m);
}

// Types 0, 1, 26.
void TReplay::FamilyPellune(const TCalcInterval&)
{
    // High-resolution recorders take one measurement per turn, with 2 bytes and eight times c_[0]
    // in all: once in the common step and seven times below.
    const bool highRes = type_ == PelluneRoderNr && RoderFirmware22Up();
    if (First()) {
        FirstCommon();
        used_ += s_ + c_[0];
        bytes_ = b_[0];
        if (highRes) {
            bytes_ = 2;
            used_ = 7 * c_[0];
        }
    }
    Step();
    used_ += s_ + c_[0];
    // A Roder without high resolution packs two measurements into one 3-byte record. The counters,
    // the time and the charge therefore go up a second time here while the bytes go up once, which
    // makes 1.5 bytes per measurement.
    if (type_ == PelluneRoderNr && !highRes) {
        ++l_;
        ++k_;
        ++x_;
        used_ += s_ + c_[0];
        t_ += d_;
    }
    if (highRes) {
        bytes_ += 2;
        used_ += 7 * c_[0];
    } else {
        bytes_ += b_[0];
    }
    used_ += c_[3];
    SaveCheck();
}

// Types 2, 3, 4, 12, 13, 18, 37.
void TReplay::FamilyTag(const TCalcInterval& AInterval)
{
    // The long-memory variant takes precedence over both the sub-type and the interval's Kind: it
    // stores one 2-byte record per turn. After it comes an active sub-type, which records a single
    // part, and last the primary and secondary scheme.
    const bool longMemory = QuelpSubType2();
    const uint8_t mode = setup_.ActiveSubTypeMode;
    if (First()) {
        FirstCommon();
        if (longMemory) {
            used_ += s_ + (c_[3] + c_[1]) * 3.8;
            Record(1, 1, 2);
        } else if (mode == 1) {
            used_ += s_ + c_[0] + c_[3] / 2;
            Record(1, 1, b_[0]);
        } else {
            used_ += s_ + c_[0] + c_[3];
            Record(1, 1, b_[0]);
            Record(2, 1, b_[1]);
        }
    }
    if (longMemory) {
        used_ += s_ + (c_[3] + c_[0]) * 3.8;
        Step();
        j_ = 0;
        Record(1, 1, 2);
    } else if (mode > 0) {
        // Sub-type 1 books part 1 and the others book part 2, so the unused part stays at 0 in the
        // result. One part costs half of c_[3], which a pair takes in full.
        if (mode == 1)
            Record(1, 1, b_[0]);
        else
            Record(2, 1, b_[1]);
        Step();
        j_ = 0;
        used_ += s_ + c_[0] + c_[3] / 2;
    } else {
        Step();
        ++j_;
        if (AInterval.Kind == 0) {
            j_ = 0;
            if (BurstSetting(AInterval)) {
                const int m = BurstOf(AInterval);
                // Step has already counted one measurement, so the burst adds the other m - 1.
                // With m = 5, k_ rises by 5 in total while l_ rises by 1.
                k_ += m - 1;
                Record(1, m, b_[0]);
                Record(2, m, b_[1]);
                used_ += (s_ + c_[0] + c_[3]) * m;
            } else {
                Record(1, 1, b_[0]);
                Record(2, 1, b_[1]);
                used_ += s_ + c_[0] + c_[3];
            }
        } else if (AInterval.Kind == 1 || AInterval.Kind == 2) {
            if (AInterval.SecCount != 0 && j_ == AInterval.SecCount) {
                j_ = 0;
                Record(1, 1, b_[0]);
                Record(2, 1, b_[1]);
                used_ += s_ + c_[0] + c_[3];
            } else {
                // Without a secondary record the turn covers two periods. Step and the line after
                // it advanced the counters once, so they advance a second time here, and two
                // records with two charges are booked.
                ++l_;
                ++j_;
                ++k_;
                ++x_;
                t_ += d_;
                if (AInterval.Kind == 1) {
                    Record(1, 2, b_[0]);
                    used_ += (s_ + c_[0] + c_[3] / 2) * 2;
                } else {
                    Record(2, 2, b_[1]);
                    used_ += (s_ + c_[1] + c_[4] / 2) * 2;
                }
            }
        }
    }
    SaveCheck();
}

// Type 5 (ACopyPart) and type 21.
void TReplay::FamilyCtd(const TCalcInterval&, bool ACopyPart)
{
    // From sub-type mode 3 on, the record is the shorter one: 3 instead of 4.5 bytes for type 5,
    // and 6 instead of 8 for type 21.
    const double record = setup_.ActiveSubTypeMode >= 3 ? b_[1] : b_[0];
    if (First()) {
        FirstCommon();
        used_ += s_ + c_[0];
        bytes_ += record;
        if (ACopyPart) {
            parts_[0].Count = k_;
            parts_[0].Bytes = bytes_;
        }
    }
    Step();
    used_ += s_ + c_[0] + c_[3];
    bytes_ += record;
    SaveCheck();
    // Type 5 shows its totals as part 1 too. They are copied after the step because this family
    // adds to bytes_ directly instead of through Record.
    if (ACopyPart) {
        parts_[0].Count = k_;
        parts_[0].Bytes = bytes_;
    }
}

// Type 6.
void TReplay::FamilyGps(const TCalcInterval& AInterval)
{
    // Books the position fixes in one go before the first period, at 36 bytes each plus 3 per
    // extra entry: 10 fixes and 1 extra give 363 bytes. These bytes count towards the end of the
    // replay. k_ stays 0 here, and the Step below makes it 1, which keeps this block from running
    // again.
    if (First()) {
        TPart& fixes = parts_[2];
        fixes.Count += setup_.GpsFixCount;
        fixes.Bytes = fixes.Count * 36.0 + setup_.GpsExtraCount * 3.0;
        bytes_ += fixes.Bytes;
        used_ += (s_ + c_[2] + c_[5] + c_[6]) * fixes.Count;
    }
    Step();
    ++j_;
    // Kinds 1 and 2 run one part in each period and bring in the other after SecCount periods;
    // Kind 0 runs both parts each period. j_ has to be raised before the call, since the count is
    // compared there.
    switch (AInterval.Kind) {
    case 1:
        PrimaryThenSecondary(0, AInterval);
        break;
    case 2:
        PrimaryThenSecondary(1, AInterval);
        break;
    case 0:
        j_ = 0;
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        used_ += s_ + c_[0] + c_[1] + c_[3] + c_[4] + c_[6];
        break;
    default:
        break;
    }
}

// Types 7, 8, 11.
void TReplay::FamilyLogic(const TCalcInterval&)
{
    if (First()) {
        FirstCommon();
        used_ += s_;
    }
    // This family adds no bytes, so the byte test in Run cannot stop it after the first turn. It
    // counts periods up to limit_ instead and charges just the sleep; ComputeResults adds the
    // charge of the samples and log entries in bulk.
    ++l_;
    ++k_;
    used_ += s_;
    t_ += d_;
    if (k_ >= limit_)
        limitReached_ = true;
}

// Types 9, 10, 14, 15, 16, 17.
void TReplay::FamilyAngle(const TCalcInterval& AInterval)
{
    if (First()) {
        FirstCommon();
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        used_ += s_ + c_[0] + c_[1] + c_[3] + c_[4];
    }
    Step();
    ++j_;
    const bool burst = BurstSetting(AInterval);
    const int m = burst ? BurstOf(AInterval) : 0;
    // A SecCount of 0 means that the other part is not due, whatever j_ has reached.
    const bool due = AInterval.SecCount != 0 && j_ == AInterval.SecCount;
    auto secondaryDue = [&] {
        if (burst) {
            k_ += m - 1;
            Record(1, 1, b_[0]);
            Record(2, m, b_[1]);
            used_ += s_ + c_[0] + c_[3] + (c_[1] + c_[4]) * m;
        } else {
            j_ = 0;
            Record(1, 1, b_[0]);
            Record(2, 1, b_[1]);
            used_ += s_ + c_[0] + c_[1] + c_[3] + c_[4];
        }
    };
    // Kind 1 records part 1 in each period and Kind 2 records part 2; the other part joins when it
    // is due. With a SecCount of 4 and no burst, Kind 1 gives part 1 three times and then both.
    // Kind 0 records both parts in each period. A burst multiplies the records and the charge of
    // part 2 but not those of part 1.
    switch (AInterval.Kind) {
    case 1:
        if (due) {
            secondaryDue();
        } else {
            Record(1, 1, b_[0]);
            used_ += s_ + c_[0] + c_[3];
        }
        break;
    case 2:
        if (due) {
            secondaryDue();
        } else if (burst) {
            k_ += m - 1;
            Record(2, m, b_[1]);
            used_ += s_ + (c_[1] + c_[4]) * m;
        } else {
            Record(2, 1, b_[1]);
            used_ += s_ + c_[1] + c_[4];
        }
        break;
    case 0:
        j_ = 0;
        if (burst && k_ > 0) {
            k_ += m - 1;
            Record(1, 1, b_[0]);
            Record(2, m, b_[1]);
            used_ += s_ + c_[0] + c_[3] + (c_[1] + c_[4]) * m;
        } else {
            Record(1, 1, b_[0]);
            Record(2, 1, b_[1]);
            used_ += s_ + c_[0] + c_[1] + c_[3] + c_[4];
        }
        break;
    default:
        break;
    }
    SaveCheck();
}

// The continuous-measurement step of the heart types and type 32.
void TReplay::HeartContinuousStep()
{
    // Treats one continuous block as a single step with many samples. For n = 1000 it books 1000
    // records of 1.25 bytes in part 4, adds 5 bytes that belong to no part, and raises x_ by 4,
    // the rounded number of 256-sample groups.
    const double n = static_cast<double>(HeartMsInterval()) * ContinuousInterval();
    const int32_t count = TruncToInt(n);
    Record(4, count, 1.25);
    bytes_ += 5;
    used_ += ContinuousInterval() * 0.377777777777778;
    ++l_;
    ++k_;
    j_ = 0;
    x_ += static_cast<int32_t>(RoundEven(n / 256.0));
    used_ += n / 256.0 * 0.00179444444444444 + 0.006;
    t_ += d_;
    used_ += s_;
}

// Types 19, 22, 25, 33, 44.
void TReplay::FamilyHeart(const TCalcInterval& AInterval)
{
    const double f = HrFactor(AInterval);
    // The opening measurement is a turn of its own: it returns before the time and l_ move. The
    // turn still counts as progress in Run because k_ goes from 0 to 1.
    if (First()) {
        k_ = 1;
        l_ = 0;
        j_ = 0;
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        used_ += s_ + c_[0] + (c_[1] + c_[7]) * f + c_[4];
        if (AInterval.Settings.RF || type_ == TavikQuelpRfHrtNr)
            used_ += c_[2];
        used_ += Blink(AInterval);
        return;
    }
    // Continuous measurement bypasses the secondary count and the buffer settings below.
    if (AInterval.Settings.ContinuousMeasurement) {
        HeartContinuousStep();
        return;
    }
    ++l_;
    ++k_;
    ++j_;
    ++x_;
    t_ += d_;
    Record(1, 1, b_[0]);
    used_ += s_ + c_[0];
    if (PartOneEven())
        used_ += c_[3];
    // Kind 0 measures the heart rate in each period; Kinds 1 and 2 are treated alike and do so
    // once j_ reaches a SecCount other than 0. The other periods end after the primary record.
    const bool due = AInterval.Kind == 0
                     || ((AInterval.Kind == 1 || AInterval.Kind == 2) && AInterval.SecCount != 0
                         && j_ == AInterval.SecCount);
    if (!due)
        return;
    j_ = 0;
    Record(2, 1, b_[1]);
    used_ += (c_[1] + c_[7]) * f + c_[4];
    used_ += Blink(AInterval);
    // A saved buffer costs both charge and memory, and the factor scales them together. Its bytes
    // go to part 3 as one buffer, so the part's count stays the number of buffers.
    if (AInterval.Settings.SaveBuff) {
        used_ += c_[5] * f;
        Block(3, f, b_[2]);
        ++hrBuffers_;
    }
    if ((AInterval.Settings.RF && logger_.IsRFType()) || type_ == TavikQuelpRfHrtNr)
        used_ += c_[2];
    if (type_ == TavikKestoAtHrtNr && atFlag_) {
        // The computed count is also written to the recorder settings, so the replay changes them.
        // The first transmission and its r repeats cost 18 each: r = 3 adds 72.
        const int r = TransmissionsPerInterval(AInterval.Seconds, HrTxRecorderSettings().RetransmitInterval);
        HrTxRecorderSettings().RetransmitCount = r;
        used_ += (r + 1) * 18.0;
    }
}

// Types 20, 23.
void TReplay::FamilyRadio(const TCalcInterval& AInterval)
{
    if (First()) {
        FirstCommon();
        Record(1, 1, b_[0]);
        used_ += s_ + c_[0] + c_[2];
    }
    Step();
    ++j_;
    Record(1, 1, b_[0]);
    used_ += s_ + c_[0];
    if (PartOneEven())
        used_ += c_[3];
    const bool due = AInterval.Kind == 0
                     || ((AInterval.Kind == 1 || AInterval.Kind == 2) && AInterval.SecCount != 0
                         && j_ == AInterval.SecCount);
    // The due step adds charge but no record, so part 1 remains the only part with counts and
    // bytes in this family.
    if (due) {
        j_ = 0;
        used_ += c_[2] + Blink(AInterval);
    }
}

// Types 27, 42.
void TReplay::FamilyBurstPellune(const TCalcInterval& AInterval)
{
    if (First()) {
        FirstCommon();
        used_ += s_ + c_[0];
        bytes_ += b_[0];
    }
    // A burst is one turn of the interval but m measurements. There is no Step call in this
    // branch, so k_ and x_ take the full m rather than m - 1.
    if (BurstSetting(AInterval) && k_ > 0) {
        const int m = BurstOf(AInterval);
        ++l_;
        k_ += m;
        x_ += m;
        used_ += s_;
        // Bursts of 5, 10, 15 and 20 have a charge figure of their own for the whole burst; other
        // sizes cost m single measurements.
        switch (m) {
        case 5: used_ += c_[2]; break;
        case 10: used_ += c_[3]; break;
        case 15: used_ += c_[4]; break;
        case 20: used_ += c_[5]; break;
        default: used_ += m * c_[0]; break;
        }
        bytes_ += m * b_[0];
        PageCheck();
    } else {
        ++l_;
        ++k_;
        ++x_;
        used_ += s_ + c_[0];
        bytes_ += b_[0];
        PageCheck();
    }
    t_ += d_;
    used_ += Blink(AInterval);
}

// Type 28.
void TReplay::FamilySatTag()
{
    if (First())
        FirstCommon();
    Step();
    used_ += s_ + c_[0];
    bytes_ += state().PtHverixMode == 1 ? b_[1] : b_[0];
    // Wraps the count without a charge. Type 28 is also exempt from the interval-end charge in
    // Run, so it takes no c_[6] at all.
    if (x_ == setup_.SaveCount)
        x_ = 0;
}

// Type 29.
void TReplay::FamilyAcoustic(const TCalcInterval& AInterval)
{
    if (First())
        FirstCommon();
    Step();
    j_ = 0;
    Record(1, 1, b_[0]);
    Record(2, 1, b_[1]);
    used_ += s_ + c_[0] + c_[1] + c_[3] + c_[4] + c_[5] + Blink(AInterval);
    SaveCheck();
}

// Type 31.
void TReplay::FamilyLoadCell()
{
    if (First()) {
        FirstCommon();
        used_ += s_ + c_[0];
        bytes_ = b_[0];
    }
    // One turn stands for two measurements that share one 3-byte record, so the counters, the time
    // and the measuring charge double while the bytes go up once.
    l_ += 2;
    k_ += 2;
    x_ += 2;
    t_ += 2 * d_;
    used_ += 2 * (s_ + c_[0]) + c_[3];
    bytes_ += b_[0];
    SaveCheck();
}

// Type 32.
void TReplay::FamilyHeartActivity32(const TCalcInterval& AInterval)
{
    // As in FamilyHeart, the opening measurement is a turn of its own, and neither the time nor l_
    // moves.
    if (First()) {
        FirstCommon();
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        used_ += s_ + c_[3] + c_[0] + c_[1] + c_[4] + c_[7] + c_[2] + c_[6] + Blink(AInterval);
        return;
    }
    if (AInterval.Settings.ContinuousMeasurement) {
        HeartContinuousStep();
        return;
    }
    ++l_;
    ++k_;
    ++j_;
    ++x_;
    t_ += d_;
    used_ += s_;
    // Runs in the periods that record part 1, so the buffer and the blink are not charged for
    // periods with part 2 alone.
    auto buffers = [&] {
        if (AInterval.Settings.SaveBuff) {
            ++hrBuffers_;
            Record(3, 1, b_[2]);
            used_ += c_[5];
        }
        used_ += Blink(AInterval);
    };
    if (AInterval.Kind == 0) {
        j_ = 0;
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        used_ += s_ + c_[3] + c_[0] + c_[1] + c_[4] + c_[7] + c_[2] + c_[6];
        // Kinds 1 and 2 both record part 2 in each period and add part 1 when j_ reaches SecCount.
        buffers();
    } else if (AInterval.Kind == 1 || AInterval.Kind == 2) {
        Record(2, 1, b_[1]);
        used_ += s_ + c_[2] + c_[6];
        if (AInterval.SecCount != 0 && j_ == AInterval.SecCount) {
            j_ = 0;
            Record(1, 1, b_[0]);
            used_ += c_[0] + c_[3] + c_[1] + c_[4] + c_[7];
            buffers();
        }
    }
}

// Type 34.
void TReplay::FamilyActivity34(const TCalcInterval& AInterval)
{
    if (First()) {
        FirstCommon();
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        used_ += s_ + c_[0] + c_[1] + c_[3] + c_[4];
    }
    Step();
    ++j_;
    const bool due = AInterval.SecCount != 0 && j_ == AInterval.SecCount;
    // Kind names the part that runs in each period, as in FamilyAngle, and the other part joins
    // when due. The c_[3] charge follows the count of part 1, so it is tested after that part's
    // record wherever it is booked.
    switch (AInterval.Kind) {
    case 1:
        Record(1, 1, b_[0]);
        used_ += s_ + c_[0];
        if (PartOneEven())
            used_ += c_[3];
        if (due) {
            j_ = 0;
            Record(2, 1, b_[1]);
            used_ += c_[1] + c_[4] + Blink(AInterval);
        }
        break;
    case 2:
        Record(2, 1, b_[1]);
        used_ += s_ + c_[1] + c_[4];
        if (due) {
            j_ = 0;
            Record(1, 1, b_[0]);
            used_ += c_[0];
            if (PartOneEven())
                used_ += c_[3];
            used_ += Blink(AInterval);
        }
        break;
    case 0:
        j_ = 0;
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        used_ += s_ + c_[0] + c_[1] + c_[4];
        if (PartOneEven())
            used_ += c_[3];
        used_ += Blink(AInterval);
        break;
    default:
        break;
    }
}

// Type 35.
void TReplay::FamilyTilt35(const TCalcInterval& AInterval)
{
    // Splits the 10-byte record of this type into 4 bytes for part 1 and 6 for part 2. It fills
    // the parts alone, so the caller has to add the same bytes to bytes_ itself.
    auto pressureAndTilt = [&](int n) {
        parts_[0].Count += n;
        parts_[0].Bytes += 4.0 * n;
        parts_[1].Count += n;
        parts_[1].Bytes += 6.0 * n;
    };
    if (First()) {
        FirstCommon();
        used_ += s_ + c_[0];
        bytes_ += b_[0];
        pressureAndTilt(1);
    }
    if (BurstSetting(AInterval) && k_ > 0) {
        const int m = BurstOf(AInterval);
        const bool newer = PelluneTiltAbove22();
        ++l_;
        k_ += m;
        x_ += m;
        // The burst size decides what is stored. Sizes 5 and 10, and 20 on newer recorders, store
        // full records. An older 20 stores part 2 alone at 6 bytes. Sizes 50 and 100 do the same
        // on older recorders, while newer ones add 2 bytes of part 3: a burst of 50 then takes 400
        // bytes, 300 in part 2 and 100 in part 3.
        if (m == 5 || m == 10 || (m == 20 && newer)) {
            used_ += m == 5 ? c_[2] : m == 10 ? c_[3] : c_[1];
            bytes_ += m * b_[0];
            pressureAndTilt(m);
        } else if (m == 20) {
            used_ += c_[4];
            bytes_ += 20 * b_[2];
            parts_[1].Count += 20;
            parts_[1].Bytes += 6.0 * 20;
        } else if (m == 50 || m == 100) {
            used_ += c_[5];
            parts_[1].Count += m;
            parts_[1].Bytes += 6.0 * m;
            if (newer) {
                bytes_ += m * b_[1];
                parts_[2].Count += m;
                parts_[2].Bytes += 2.0 * m;
            } else {
                bytes_ += m * b_[2];
            }
        } else {
            used_ += m * c_[0];
        }
        PageCheck();
    } else {
        ++l_;
        ++k_;
        ++x_;
        used_ += s_ + c_[0];
        bytes_ += b_[0];
        pressureAndTilt(1);
        PageCheck();
    }
    t_ += d_;
    used_ += Blink(AInterval);
}

// Type 39.
void TReplay::FamilyCompass39(const TCalcInterval& AInterval)
{
    if (First()) {
        FirstCommon();
        // Assigned instead of added, so a charge put into used_ before the first turn does not
        // survive here.
        used_ = s_ + c_[0] + c_[1];
        bytes_ += b_[0] + b_[1];
    }
    if (BurstSetting(AInterval) && k_ > 0) {
        const int m = BurstOf(AInterval);
        ++l_;
        k_ += m;
        x_ += m;
        // A burst stores one kind of record, 10 bytes up to a size of 10 and 6 bytes from 20 on,
        // while a single measurement takes 10 + 20 = 30. This family does not fill the parts.
        switch (m) {
        case 5: used_ += c_[2]; bytes_ += 5 * b_[0]; break;
        case 10: used_ += c_[3]; bytes_ += 10 * b_[0]; break;
        case 20: used_ += c_[4]; bytes_ += 20 * b_[2]; break;
        case 50:
        case 100: used_ += c_[5]; bytes_ += m * b_[2]; break;
        default: used_ += m * c_[0]; break;
        }
        PageCheck();
    } else {
        ++l_;
        ++k_;
        ++x_;
        used_ += s_ + c_[0] + c_[1];
        bytes_ += b_[0] + b_[1];
        PageCheck();
    }
    t_ += d_;
    used_ += Blink(AInterval);
}

// Types 36, 40, 43.
void TReplay::FamilyActivity(const TCalcInterval& AInterval)
{
    if (First()) {
        FirstCommon();
        // From here on x_ counts bytes for BytePageCheck. The opening records take 2 + 18 + 4 * 6
        // = 44 bytes, which replaces the 1 set by FirstCommon.
        x_ = 44;
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        Block(3, 4, b_[2]);
        ++accBuffers_;
        used_ = s_ + c_[0] + c_[1] + c_[7];
    }
    auto burstPart = [&] {
        // Sets the burst size for this interval, which the block size, the page bytes and the
        // charge below depend on. With the buffer saved, a burst of 10 moves x_ by 2 + 18 + 60 =
        // 80; without it by 20.
        ActivityBurst(AInterval);
        const int m = state().BurstMeasurements;
        if (AInterval.Settings.SaveActBuffer) {
            Block(3, m, b_[2]);
            ++accBuffers_;
            x_ += static_cast<int32_t>(RoundEven(b_[0]) + RoundEven(b_[1]) + RoundEven(b_[2]) * m);
        } else {
            x_ += static_cast<int32_t>(RoundEven(b_[0]) + RoundEven(b_[1]));
        }
        used_ += ActivityBurstCharge();
    };
    // Kind 0 runs a burst in each period and Kind 1 after SecCount periods. Kind 2 moves no
    // counter and no bytes, which Run recognises as a stall once the opening measurement is past.
    if (AInterval.Kind == 0) {
        ++l_;
        ++k_;
        j_ = 0;
        t_ += d_;
        Record(1, 1, b_[0]);
        Record(2, 1, b_[1]);
        used_ += s_ + c_[0] + c_[7];
        burstPart();
    } else if (AInterval.Kind == 1) {
        ++l_;
        ++k_;
        ++j_;
        t_ += d_;
        Record(1, 1, b_[0]);
        used_ += s_ + c_[0];
        if (AInterval.SecCount != 0 && j_ == AInterval.SecCount) {
            j_ = 0;
            Record(2, 1, b_[1]);
            used_ += c_[7];
            burstPart();
        }
    }
    double pageCharge = c_[6];
    // Type 40 writes its pages at a lower fixed charge for longer bursts: c_[6] up to 60 samples,
    // 0.064 up to 300 and 0.04 above.
    if (type_ == TavikQuelpActNr) {
        const int m = state().BurstMeasurements;
        pageCharge = m <= 60 ? c_[6] : m <= 300 ? 0.064 : 0.04;
    }
    BytePageCheck(pageCharge);
}

// Types 38, 41.
void TReplay::FamilyHeartActivity(const TCalcInterval& AInterval)
{
    const double f = HrFactor(AInterval);
    if (First()) {
        FirstCommon();
        // The opening bytes are 1.5 + 1.5 + 18 + 4 * 6 = 45, counted for BytePageCheck.
        x_ = 45;
        hrBuffers_ = 0;
        Record(1, 1, 1.5);
        Record(2, 1, 1.5);
        Record(3, 1, b_[1]);
        Block(4, 4, b_[2]);
        ++accBuffers_;
        used_ = s_ + c_[0] + c_[1] + c_[2] + c_[4] + c_[7] + 0.09;
    }
    ++l_;
    ++k_;
    ++j_;
    ++x_;
    t_ += d_;
    auto saveBuffer = [&] {
        if (AInterval.Settings.SaveBuff) {
            used_ += c_[5] * f;
            Block(5, f, 750);
            // Keeps the page bytes equal to what Block books: 750 * 2.5 = 1875 for the big buffer.
            x_ += f > 1 ? 1875 : 750;
            ++hrBuffers_;
        }
    };
    auto burstCharge = [&] {
        ActivityBurst(AInterval);
        used_ += ActivityBurstCharge();
        return static_cast<int>(state().BurstMeasurements);
    };
    // SecCount plays no part in this family. Kind alone decides what a period records: 1 heart
    // rate without activity, 2 activity without heart rate, 0 both. The first part's record takes
    // 2 bytes when it has no heart rate beside it, and 1.5 otherwise.
    switch (AInterval.Kind) {
    case 1:
        j_ = 0;
        Record(1, 1, 1.5);
        Record(2, 1, 1.5);
        used_ += s_ + c_[0] + c_[4] + (c_[2] + c_[7]) * f;
        if (AInterval.Settings.SaveBuff)
            x_ += static_cast<int32_t>(RoundEven(b_[0]));
        saveBuffer();
        break;
    case 2: {
        j_ = 0;
        Record(1, 1, 2);
        Record(3, 1, b_[1]);
        used_ += s_ + c_[0] + 0.09;
        // Has to run before the block is booked, because it determines the number of samples m for
        // this interval.
        const int m = burstCharge();
        if (AInterval.Settings.SaveActBuffer) {
            Block(4, m, b_[2]);
            ++accBuffers_;
            x_ += static_cast<int32_t>(RoundEven(b_[1]) + RoundEven(b_[2]) * m + 2);
        } else {
            x_ += static_cast<int32_t>(RoundEven(b_[1]) + 2);
        }
        break;
    }
    case 0: {
        j_ = 0;
        Record(1, 1, 1.5);
        Record(2, 1, 1.5);
        Record(3, 1, b_[1]);
        used_ += s_ + c_[0] + c_[4] + (c_[2] + c_[7]) * f + 0.09;
        const int m = burstCharge();
        if (AInterval.Settings.SaveActBuffer) {
            Block(4, m, b_[2]);
            ++accBuffers_;
            x_ += static_cast<int32_t>(RoundEven(b_[0]) + RoundEven(b_[1]) + RoundEven(b_[2]) * m);
        } else {
            x_ += static_cast<int32_t>(RoundEven(b_[0] + b_[1]));
        }
        saveBuffer();
        break;
    }
    default:
        break;
    }
    BytePageCheck(c_[6]);
}

void TReplay::ComputeResults()
{
    TMBC_RES& result = BatteryCalcResult();
    const int t = type_;
    // The logic types charged just sleep during the replay. Their measurements, remaining bytes
    // and log entries are added here in one step, so this method must run once per replay or they
    // would be charged twice.
    if (In(t, {7, 8}))
        used_ = limit_ * c_[0] + used_ + (c_[4] + c_[7]) * setup_.LogRest + (c_[3] + c_[6]) * setup_.LogCount;
    else if (t == 11)
        used_ = limit_ * c_[0] + used_ + (c_[5] + c_[7]) * setup_.LogRest
                + (c_[1] + c_[3] + c_[4] + c_[6]) * setup_.LogCount;

    // With 2 bytes or fewer the recording counts as empty: the totals keep the zeros that Run set,
    // and the used charge is 0 even if the replay made a turn.
    const bool data = setup_.BytesUsed > 2;
    if (data) {
        result.Total_Meas = k_;
        // Reports the bytes in use instead of the replayed sum, which can overshoot by part of the
        // last turn.
        result.Total_Byte = setup_.BytesUsed;
        result.TotalSaved_Meas = 0;
        result.Total_MUP = PerCentOf(result.Total_Byte, setup_.MemorySize);
        int32_t* meas[] = {&result.P1_Meas, &result.P2_Meas, &result.P3_Meas, &result.P4_Meas, &result.P5_Meas};
        int32_t* bytes[] = {&result.P1_Byte, &result.P2_Byte, &result.P3_Byte, &result.P4_Byte, &result.P5_Byte};
        uint16_t* mup[] = {&result.P1_MUP, &result.P2_MUP, &result.P3_MUP, &result.P4_MUP, &result.P5_MUP};
        for (size_t n = 0; n < parts_.size(); ++n) {
            *meas[n] = parts_[n].Count;
            *bytes[n] = TruncToInt(parts_[n].Bytes);
            *mup[n] = PerCentOf(*bytes[n], setup_.MemorySize);
        }
        result.HR_Buff_Cnt = hrBuffers_;
        result.Acc_Buff_Cnt = accBuffers_;
    }

    result.EndDT = t_;
    if (data) {
        // Splits the span into whole days and whole hours: 2.75 days give 2 days and 18 hours.
        // Minutes are dropped.
        const double span = t_ - setup_.StartTime;
        result.MeasDays = TruncToInt(span);
        result.MeasHours = static_cast<uint16_t>(TruncToInt((span - std::trunc(span)) * 24.0));
        result.BEUsed = used_ + preCharge_;
    } else {
        result.MeasDays = 0;
        result.MeasHours = 0;
        result.BEUsed = 0;
    }

    // Applies even without data. Once there are light transmissions, a fixed charge is added plus
    // one amount for each transmission of the three package kinds.
    if (t == PTHverixNr) {
        const TPopUpTagSettings& tag = PopUpTagSettings();
        if (tag.LightPackages.Transmissions > 0)
            result.BEUsed += 110368.249
                             + (tag.BulkPackages.Transmissions + tag.StatusPackages.Transmissions
                                + tag.LightPackages.Transmissions)
                                   * 803.468;
    }

    result.BELeft = setup_.BatteryAtStart - result.BEUsed;
    const TDateTime now = Now();
    // After the recording ends the battery keeps draining, so sleep and decay are charged for the
    // hours up to now: 10 hours at 0.57 take 5.7. If the replayed end lies in the future, nothing
    // more is taken off.
    if (now >= t_) {
        const double hours = (now - t_) * 24.0;
        const double drain = QuelpSubType2() ? 0.57
                                             : static_cast<double>(row_.ADecay) + static_cast<double>(row_.ASleep);
        result.BELeftNow = result.BELeft - hours * drain;
    } else {
        result.BELeftNow = result.BELeft;
    }

    // A battery life of 0 counts as 1 in the divisions.
    const double life = setup_.BatteryLife == 0 ? 1.0 : setup_.BatteryLife;
    result.BSP = PerMilleOf(setup_.BatteryAtStart, life);
    // The charge left may be negative and stays so in BELeft; its share of the life is then
    // reported as 0.
    result.BCP = result.BELeft < 0 ? 0 : PerMilleOf(result.BELeft, life);
    result.BNP = result.BELeftNow < 0 ? 0 : PerMilleOf(result.BELeftNow, life);
    if (result.BELeftNow > 0) {
        // Scales the share to 16 bits, the same form in which the image holds the battery level.
        // Half the life is 32767.5, which rounds to 32768 and is stored as high byte 128 and low
        // byte 0.
        const double v = std::clamp(RoundEven(result.BELeftNow / life * 65535.0), 0.0, 65535.0);
        const int word = static_cast<int>(v);
        result.BLN_H = static_cast<uint8_t>(word / 256);
        result.BLN_L = static_cast<uint8_t>(word % 256);
    } else {
        result.BLN_H = 0;
        result.BLN_L = 0;
    }
}

void TReplay::SetCaptions()
{
    TMBC_RES& result = BatteryCalcResult();
    const int t = type_;
    result.P1St.clear();
    result.P2St.clear();
    result.P3St.clear();
    // The count shown is chosen by type: the log entries for the logic types, log entries plus
    // fixes for GPS, otherwise the measurements of the replay. ComputeResults must therefore have
    // run before.
    if (In(t, {7, 8, 11}))
        result.MF10St = QString::number(setup_.LogCount);
    else if (t == TavikGPSNr)
        result.MF10St = QString::number(setup_.LogCount + setup_.GpsFixCount);
    else
        result.MF10St = QString::number(result.Total_Meas);

    auto set = [&](const char* p1, const char* p2 = "", const char* p3 = "") {
        result.P1St = QString::fromLatin1(p1);
        result.P2St = QString::fromLatin1(p2);
        result.P3St = QString::fromLatin1(p3);
    };
    const uint8_t mode = setup_.ActiveSubTypeMode;
    // An active sub-type takes precedence over CaptionMode, since just one quantity or one pair is
    // then recorded. A branch without a match leaves the captions empty, as cleared above.
    if (mode == 1) {
        set("Temperature");
    } else if (mode == 2) {
        set("Pressure");
    } else if (mode == 3 || mode == 4) {
        set("Temp. & Salinity");
    } else if (mode > 4) {
        // No captions for an unknown sub-type.
    } else if (setup_.CaptionMode == 3) {
        set("Temp. & Pressure ", "GPS auscultations");
    } else if (setup_.CaptionMode == 2) {
        if (In(t, {2, 3, 4, 12, 13, 37}))
            set("Temperature", "Pressure   ");
        else if (In(t, {19, 22, 25, 33, 44}))
            set("Temperature", "Heart rate ");
        else if (t == 18)
            set("Temperature", "Light      ");
        else if (In(t, {7, 8, 11}))
            set("Temp. & Pressure", "Logic Log Codes ");
        else if (t == 9)
            set("Temp. & Pressure", "Pitch & Roll    ");
        else if (t == 10)
            set("Temp. & Pressure", "Compass heading ");
        else if (t == 14)
            set("Temp. & Pressure", "   Tilt 3D      ");
        else if (In(t, {15, 16, 17}))
            set("Temp. & Pressure", "Compass and Tilt");
        else if (In(t, {34, 36, 40, 43}))
            set("Temperature ", "Acceleration");
        else if (t == 32)
            set("Temp. & HR  ", "Acceleration");
        else if (In(t, {38, 41}))
            set("Temperature ", "Heart rate  ", "Acceleration");
        else if (t == 35)
            set("Temp. & Pressure", "   Tilt 3D      ", " Pressure-only  ");
    } else if (setup_.CaptionMode == 1) {
        if (t == TavikCTDNr)
            set("Cond-Temp-Press");
        else
            set("\tMeasurements taken: ", "\tMemory used (%)   : ");
    }
}

void TReplay::Run()
{
    TMBC_RES& result = BatteryCalcResult();
    SetChargeFigures();
    // Gives the logic types eight measurements per remaining byte: 10 bytes set the limit to 80.
    if (In(type_, {7, 8, 11}))
        limit_ = setup_.LogRest * 8.0;

    // With data the replay starts at the start time, and the wait since initiation is charged
    // beforehand: sleep and decay per hour plus one wake-up per minute. A wait of 2 hours costs 2
    // hourly amounts and 120 wake-ups. Without data the clock starts at initiation and there is no
    // such charge.
    if (setup_.BytesUsed > 2) {
        t_ = setup_.StartTime;
        const double hours = (setup_.StartTime - setup_.InitiationTime) * 24.0;
        preCharge_ = hours * (static_cast<double>(row_.ADecay) + static_cast<double>(row_.ASleep))
                     + hours * 60.0 * static_cast<double>(row_.AWake);
    } else {
        t_ = setup_.InitiationTime;
        preCharge_ = 0;
    }

    // Writes the values of an unused recorder first, so that the early return below leaves a
    // defined result with a full battery.
    result.EndDT = setup_.StartTime;
    result.MeasDays = 0;
    result.MeasHours = 0;
    result.BEUsed = 0;
    result.BELeft = setup_.BatteryAtStart;
    result.Total_Meas = 0;
    result.Total_Byte = 0;
    result.Total_MUP = 0;
    result.P1_Meas = result.P2_Meas = result.P3_Meas = 0;
    result.P1_Byte = result.P2_Byte = result.P3_Byte = 0;
    result.P1_MUP = result.P2_MUP = result.P3_MUP = 0;
    result.BSP = result.BCP = result.BNP = 1000;
    result.BLN_H = result.BLN_L = 255;
    result.HR_Buff_Cnt = 0;
    result.Acc_Buff_Cnt = 0;

    // These types cannot be replayed. The method returns before the captions are set, and the
    // result keeps the starting values.
    if (In(type_, {24, 30}) || type_ >= LoggerTypeCount) {
        ThreadSafeMessageBox(QString::fromLatin1(EstimateErrorCaption), QString::fromLatin1(EstimateErrorText), 16,
                             true);
        return;
    }

    bytes_ = In(type_, {29, 37}) ? 1 : 0;
    burstList_ = logger_.GetBurstCountList();
    supportsBurst_ = logger_.SupportsBurst();
    // Looked up before the loop because BurstOf is asked on many turns of a long recording.
    for (size_t i = 0; i < burstOf_.size(); ++i)
        burstOf_[i] = logger_.GetBurstIndexToMeasurements(intervals_[i].Settings.BurstIndex);
    const bool twoInterval = TwoIntervalType[type_];
    TIntSeq& sequence = state().Sequence;
    int slot = 1;
    // Interval numbers in the sequence start at 1. A 0 in the first slot means interval 1, so the
    // index cur - 1 below stays in range.
    int cur = sequence[0] == 0 ? 1 : sequence[0];
    uint32_t cycle = 1;
    atFlag_ = (ImageByteOrZero(RIDImage(), 66) & 0x20) != 0;
    if (logger_.IsHeartType() && state().AcousticOption)
        used_ += (c_[1] + c_[7] + c_[4]) * ImageWordOrZero(RIDImage(), 14);

    for (;;) {
        TCalcInterval& interval = intervals_[static_cast<size_t>(cur - 1)];
        // Works out the idle charge of one period: an hourly amount for its length plus one
        // wake-up for each unit in HmsSum. A period of 1 h 30 min has 5400 seconds and an HmsSum
        // of 31, so with the figures of this branch it costs 0.855 + 0.10602. It is recomputed on
        // each turn because the interval may have changed.
        if (type_ == TavikQuelpNr && QuelpSubType2())
            s_ = 0.57 * interval.Seconds / 3600.0 + interval.HmsSum * 0.00342;
        else
            s_ = (static_cast<double>(row_.ADecay) + static_cast<double>(row_.ASleep)) * interval.Seconds / 3600.0
                 + interval.HmsSum * static_cast<double>(row_.AWake);
        d_ = interval.Seconds / 86400.0;

        // Remembered to see whether the turn moved anything. All three are compared, since the
        // logic types advance the counts without adding bytes.
        const int32_t kBefore = k_;
        const int32_t lBefore = l_;
        const double bytesBefore = bytes_;
        switch (type_) {
        case 0: case 1: case 26: FamilyPellune(interval); break;
        case 2: case 3: case 4: case 12: case 13: case 18: case 37: FamilyTag(interval); break;
        case 5: FamilyCtd(interval, true); break;
        case 21: FamilyCtd(interval, false); break;
        case 6: FamilyGps(interval); break;
        case 7: case 8: case 11: FamilyLogic(interval); break;
        case 9: case 10: case 14: case 15: case 16: case 17: FamilyAngle(interval); break;
        case 19: case 22: case 25: case 33: case 44: FamilyHeart(interval); break;
        case 20: case 23: FamilyRadio(interval); break;
        case 27: case 42: FamilyBurstPellune(interval); break;
        case 28: FamilySatTag(); break;
        case 29: FamilyAcoustic(interval); break;
        case 31: FamilyLoadCell(); break;
        case 32: FamilyHeartActivity32(interval); break;
        case 34: FamilyActivity34(interval); break;
        case 35: FamilyTilt35(interval); break;
        case 39: FamilyCompass39(interval); break;
        case 36: case 40: case 43: FamilyActivity(interval); break;
        case 38: case 41: FamilyHeartActivity(interval); break;
        default: break;
        }

        // A turn that neither measures nor stores anything (an activity
        // interval whose secondary runs every step) would repeat for ever,
        // and a burst the recorder cannot take has no charge: the replay
        // ends there with what it has replayed, and says so.
        const bool stalled = k_ == kBefore && l_ == lBefore && bytes_ == bytesBefore;
        if (stalled || badBurst_) {
            ComputeResults();
            ThreadSafeMessageBox(QString::fromLatin1(EstimateErrorCaption),
                                 (badBurst_ ? QStringLiteral("An interval has no valid activity burst setting")
                                            : QStringLiteral("An interval of the recording takes no measurement"))
                                     + QStringLiteral("\rTerminating battery calculation"),
                                 16, true);
            break;
        }
        // Tested before the change of interval, so the last turn does not also pay the charge for
        // leaving its interval.
        if (bytes_ >= setup_.BytesUsed || limitReached_) {
            ComputeResults();
            break;
        }

        // Tested with >= because some families advance l_ by 2 and can pass an odd count. An
        // interval with a count of 0 still runs one turn, as the test comes after it.
        if (l_ >= interval.Count) {
            // Leaving an interval costs one c_[6], except for the types listed here. x_ is kept,
            // so the page count runs on into the next interval.
            if (!In(type_, {21, 27, 28, 35, 39, 42}))
                used_ += c_[6];
            l_ = 0;
            j_ = 0;
            auto advance = [&] {
                ++slot;
                // Wraps after 14 slots, or after 2 for the two-interval types.
                if (slot == 15 || (twoInterval && slot == 3)) {
                    slot = 1;
                    if (cycle < std::numeric_limits<uint32_t>::max() / 2)
                        ++cycle;
                }
            };
            advance();
            cur = sequence[static_cast<size_t>(slot - 1)];
            // Recorders with null intervals skip empty slots until a filled one or the start of
            // the sequence; others read a 0 as interval 1. If slot 5 is 0 and slot 6 is 3, the
            // former continue with interval 3 and the latter with interval 1. Stopping at slot 1
            // keeps an empty sequence from looping for ever.
            if (cur == 0 && logger_.SupportsNullInterval()) {
                while (cur == 0 && slot != 1) {
                    advance();
                    cur = sequence[static_cast<size_t>(slot - 1)];
                }
            }
            if (cur == 0)
                cur = 1;
        }
    }
    SetCaptions();
}

}  // namespace

TEstimateSetup& EstimateSetup() { return state().Setup; }
TCalcIntervals& EstimateIntervals() { return state().Intervals; }
TIntSeq& EstimateSequence() { return state().Sequence; }
uint16_t& BurstMeasurements() { return state().BurstMeasurements; }
uint8_t& PtHverixMode() { return state().PtHverixMode; }
bool& AcousticOption() { return state().AcousticOption; }

uint16_t GetSaveCount(const TRegisterImage& AImage)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    // Some types have a fixed count and type 28 takes it from the type table. The rest read it
    // from the image, at the address their table row gives.
    switch (type) {
    case TavikTarvoFNr: return 85;
    case PelluneCTDnr: return 42;
    case PelluneTDNr: return 64;
    case PelluneRoderUsbNr: return 128;
    case PelluneTiltNr: return 25;
    case PelluneCompassNr: return 8;
    case PTHverixNr: return LoggerTypeTable[type].RSACN;
    default: return ImageByteOrZero(AImage, LoggerTypeTable[type].RSACA);
    }
}

void DecodeEstimateIntervals(const TRegisterImage& AImage, TCalcIntervals& AIntervals)
{
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const int version = logger.RecVersion();
    TEstimateSetup& setup = state().Setup;
    TIntSeq& sequence = state().Sequence;
    setup.SecondaryInUse = false;
    // Starts from defaults, so an interval keeps SecCount and Kind at their initial values on
    // types without a secondary part.
    AIntervals = TCalcIntervals{};

    auto setPeriod = [](TCalcInterval& AInterval, uint32_t AHours, uint32_t AMinutes, uint32_t ASeconds) {
        // Keeps two views of the period: its length in seconds, and the plain sum of its hours,
        // minutes and seconds, which the replay uses as the number of wake-ups. 1 h 30 min gives
        // 5400 and 31.
        AInterval.HmsSum = static_cast<uint16_t>(AHours + AMinutes + ASeconds);
        AInterval.Seconds = static_cast<int32_t>(AHours * 3600 + AMinutes * 60 + ASeconds);
    };
    auto byte = [&](int AAddress) { return static_cast<uint32_t>(ImageByteOrZero(AImage, AAddress)); };

    if (TwoIntervalType[type]) {
        for (int i = 0; i < 2; ++i) {
            const int a = 67 + 8 * i;
            TCalcInterval& interval = AIntervals[static_cast<size_t>(i)];
            // The cap of 60000 hours keeps both results in range: 216 million seconds fit in 32
            // bits, and the sum of the units fits in 16.
            const uint32_t hours = std::min<uint32_t>(byte(a + 1) * 256 + byte(a), 60000);
            setPeriod(interval, hours, byte(a + 2), byte(a + 3));
            const int32_t count = static_cast<int32_t>(std::min<uint32_t>(byte(a + 5) * 256 + byte(a + 4), 60000));
            // A count of 0 is replaced by 1000, so the replay does not switch to the other
            // interval after a single turn.
            interval.Count = count == 0 ? 1000 : count;
        }
        // These types alternate between their two intervals. The whole sequence is filled,
        // although Run wraps after slot 2.
        for (size_t slot = 0; slot < sequence.size(); ++slot)
            sequence[slot] = slot % 2 == 0 ? 1 : 2;
        return;
    }

    const bool activity = In(type, {36, 38, 40, 41, 43});
    for (int i = 0; i < 7; ++i) {
        // Seven records of 7 bytes follow each other from address 66, so the third starts at 80.
        // Within a record the control byte comes first and the count last, low byte before high
        // byte.
        const int a = 66 + 7 * i;
        TCalcInterval& interval = AIntervals[static_cast<size_t>(i)];
        interval.Count = static_cast<int32_t>(byte(a + 6) * 256 + byte(a + 5));
        const uint32_t control = byte(a);
        // The period has three layouts, tested from the newest version down. Here it is one word
        // whose unit is given by a control bit: 0x01 seconds, 0x02 minutes, 0x04 hours. With none
        // of them set the period is 0. Minutes are split, so 90 becomes 1 h 30 min, which lowers
        // HmsSum from 90 to 31.
        if (version >= SettingsByteMinVersion[type]) {
            const uint32_t v = byte(a + 2) * 256 + byte(a + 1);
            if (control & 0x01)
                setPeriod(interval, 0, 0, v);
            else if (control & 0x02)
                setPeriod(interval, v / 60, v % 60, 0);
            else if (control & 0x04)
                setPeriod(interval, v, 0, 0);
            else
                setPeriod(interval, 0, 0, 0);
        } else if (version >= MsoMinVersion[type]) {
            // In this layout the word holds minutes and a separate byte the seconds: 135 becomes 2
            // h 15 min.
            const uint32_t v = byte(a + 2) * 256 + byte(a + 1);
            const uint32_t hours = v >= 60 ? v / 60 : 0;
            setPeriod(interval, hours, v - 60 * hours, byte(a + 4));
        } else {
            setPeriod(interval, byte(a + 1), byte(a + 3), byte(a + 4));
        }
        DecodeItcv(interval.Settings, static_cast<uint8_t>(control));
        if (activity)
            DecodeActivityBurst(interval.Settings, static_cast<uint8_t>(byte(172 + i)));
    }

    // The cap at 7 keeps the interval index in Run inside the seven intervals, whatever byte the
    // image holds.
    for (int slot = 1; slot <= 14; ++slot)
        sequence[static_cast<size_t>(slot - 1)] =
            std::min<uint8_t>(GetIntervalSequenceByte(AImage, AImage.Size(), slot), 7);

    if (type == TavikGPSNr) {
        for (int i = 0; i < 7; ++i) {
            const int a = 66 + 7 * i;
            TCalcInterval& interval = AIntervals[static_cast<size_t>(i)];
            interval.SecCount = static_cast<uint8_t>(byte(a + 2));
            // Bit 0x08 makes the secondary part the one that runs in each period. A secondary
            // count of 0 overrides it with Kind 0, which records both parts together.
            interval.Kind = (byte(a) & 0x08) ? 2 : 1;
            if (interval.SecCount == 0)
                interval.Kind = 0;
            else
                setup.SecondaryInUse = true;
        }
    } else if (SupportsPrimarySecondary()) {
        setup.SecondaryInUse = UsesPrimarySecondary(AImage, sequence);
        for (int i = 0; i < 7; ++i) {
            const TIntervalFeatures& features = IntervalFeatures()[static_cast<size_t>(i)];
            TCalcInterval& interval = AIntervals[static_cast<size_t>(i)];
            interval.SecCount = features.SecondaryCount;
            // Translates the features into the Kind that the family methods switch on: 0 for both
            // parts in each period, 1 for the primary first, 2 for the secondary first.
            if (!features.SecondaryOn)
                interval.Kind = 0;
            else
                interval.Kind = features.SelectFirst ? 1 : 2;
        }
    }
}

void InitMemoryAndBatteryEstimate(uint8_t ASource, bool AShowCheck)
{
    TCurrentLogger& logger = CurrentLogger();
    TEstimateSetup& setup = state().Setup;
    const TRegisterImage& image = SourceImage(ASource);
    TLoggerType type = logger.TypeNr();
    const bool logic = In(type, {7, 8, 11});

    setup.BatteryLife = GetBatteryLife();
    // Sets defaults first; the decoding below replaces those that the recorder type provides in
    // its image.
    setup.InitiationTime = Now();
    setup.StartTime = setup.InitiationTime;
    setup.SaveCount = LoggerTypeTable[type].RSACN;
    setup.ActiveSubTypeMode = 0;
    setup.LogCount = 80;
    setup.LogRest = 10;
    setup.GpsFixCount = 10;
    setup.GpsExtraCount = 1;
    setup.CaptionMode = logic ? 1 : 2;

    if (type == PTHverixNr) {
        switch (ImageByteOrZero(image, 37)) {
        case 1: state().PtHverixMode = 0; break;
        case 16: state().PtHverixMode = 1; break;
        case 32: state().PtHverixMode = 2; break;
        // An unlisted value leaves the mode of the previous estimate or the reset in place.
        default: break;
        }
    }

    // The image holds the level as a 16-bit share of the battery life, high byte at 17: 0x80 and
    // 0x00 give 32768 / 65535, about half.
    setup.BatteryAtStart =
        (ImageByteOrZero(image, 17) * 256.0 + ImageByteOrZero(image, 16)) / 65535.0 * setup.BatteryLife;

    DecodeMemoryCounts(image, AShowCheck, ASource != 2);
    setup.BytesUsed = MeasBytesUsed();
    if (QuelpSubType2()) {
        // For this variant 2 bytes are taken off above the bound and 1 below it; an empty memory
        // stays at 0.
        const int32_t bound = logger.RecVersion() < 40 ? 65536 : 131072;
        if (setup.BytesUsed > bound)
            setup.BytesUsed -= 2;
        else if (setup.BytesUsed > 0)
            setup.BytesUsed -= 1;
    }

    setup.InitiationTime = DecodeInitiationAndStartTime(image, false, setup.StartTime);
    setup.SaveCount = GetSaveCount(image);

    // The identity of the recorder stays as its identification set it: the
    // estimate runs on the connect worker too, and must not re-derive the
    // flags (or resize the recorder's buffers) behind the windows' back.

    if (type == TavikLogicNr || type == TavikLogicCTDNr || type == TavikLogicPRNr) {
        // Splits the memory between log entries and measurements. An entry takes 3, 4.5 or 6 bytes
        // by type, and what is left becomes LogRest, from which Run derives its limit. For type 8,
        // 100 entries take 450 bytes, so 1000 bytes used leave 550 and a limit of 4400.
        setup.LogCount = static_cast<int32_t>(Image24(image, 27));
        int64_t stored = 0;
        if (type == TavikLogicNr)
            stored = int64_t{setup.LogCount} * 3;
        else if (type == TavikLogicCTDNr)
            stored = 9 * int64_t{setup.LogCount} / 2;
        else
            stored = int64_t{setup.LogCount} * 6;
        setup.LogRest = static_cast<int32_t>(std::llabs(setup.BytesUsed - stored));
    } else if (type == TavikGPSNr) {
        setup.LogCount = static_cast<int32_t>(Image24(image, 191));
        setup.GpsFixCount = ImageWordOrZero(image, 161);
        setup.GpsExtraCount = ImageWordOrZero(image, 163);
    }

    const bool subType = logger.GetSubTypeActive();
    if (type == TavikGPSNr)
        setup.CaptionMode = 3;
    else if (In(type, {0, 1, 5, 20, 21, 23, 26, 27, 39, 42}) || subType)
        setup.CaptionMode = 1;

    // Has to come before the caption choice at the end, which reads the SecondaryInUse flag set in
    // here.
    DecodeEstimateIntervals(image, state().Intervals);
    setup.MemorySize = GetMemorySize();

    // The last word on the captions: an active sub-type forces mode 1, and a secondary part in
    // use, or type 35, forces mode 2 over the choice made above.
    if (subType && SubTypeIndex() > 0) {
        setup.ActiveSubTypeMode = SubTypeIndex();
        setup.CaptionMode = 1;
    } else {
        setup.ActiveSubTypeMode = 0;
        if ((SupportsPrimarySecondary() && setup.SecondaryInUse) || type == PelluneTiltNr)
            setup.CaptionMode = 2;
    }
}

void EstimateMemoryAndBattery(uint8_t ASource, TCalcIntervals& AIntervals, bool AShowCheck)
{
    InitMemoryAndBatteryEstimate(ASource, AShowCheck);
    // A caller may pass the shared intervals themselves, in which case there is nothing to copy.
    // The replay runs on the caller's object but takes the sequence and the setup from the shared
    // state.
    if (&AIntervals != &state().Intervals)
        AIntervals = state().Intervals;
    TReplay replay(SourceImage(ASource), AIntervals);
    replay.Run();
}

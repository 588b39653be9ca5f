/*
 * Estimates how long battery and memory last by playing the measuring sequence through, adding
 * charge, bytes and seconds step by step until a budget is used up. CalculateNmsUsage clears the
 * former results, sets the memory budget, takes the charge spent before the start off the battery
 * budget, runs the simulation and writes the report. Inside the simulation Prepare runs once, then
 * Step and EndOfInterval alternate, and Run notes the events. Results and user choices share one
 * static state that the accessors hand out by reference. BEL is lowered in place, so it must hold
 * the full budget again before the next calculation.
 */
#include "programming/nms_estimate.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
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
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "foundation/type_sets.h"
#include "link/identity_flags.h"
#include "programming/battery_estimate.h"
#include "programming/nms_report.h"
#include "programming/settings_image.h"

namespace {

// CalculateNmsUsage clears the first four fields at each calculation. The memory choices, the
// temperature and the report source outlive it and go back to these defaults only through the
// registered reset.
struct TNmsEstimateState {
    TNmsCalcResult Result;
    double WeeklyBatteryUse = 0;
    TNmsExperimentPeriod Experiment;
    TNmsContinuation Continuation;
    int32_t SelectedMemorySize = 0;
    int32_t MemorySizeChoice = -1;
    // The default lies just above the threshold of 24 in NmsIntervalCharge, so the warm formula
    // applies: 0.064 * 25 + 8.4 adds 10.0 to the decay figure.
    int32_t FennoTemperature = 25;
    std::function<bool()> SimpleSource;
};

TNmsEstimateState& state()
{
    // Built on first use, so callers do not depend on the order in which static objects of
    // different source files are set up.
    static TNmsEstimateState s;
    return s;
}

// The reset replaces the whole state, the report source included. SimpleEstimateReport then
// returns false until a source is set again.
const GlobalsRegistrar nmsEstimateReset("programming", [] { state() = TNmsEstimateState(); });

constexpr double SecondsPerDay = 86400.0;

// Delphi's Round: halves to even.
double RoundEven(double AValue)
{
    // nearbyint follows the current rounding mode, which is half to even unless a program changes
    // it: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(AValue);
}

int32_t TruncToInt(double AValue)
{
    // Casting a double outside the int32_t range is undefined in C++, so infinities and NaN become
    // 0 here and large values stop at the limits below. Ordinary values lose their fraction
    // towards zero: -2.7 gives -2.
    if (!std::isfinite(AValue))
        return 0;
    AValue = std::trunc(AValue);
    if (AValue >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (AValue <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(AValue);
}

bool HeartType(int AType)
{
    // These are the types that Step sends to Heart, HeartActivity32 and HeartActivity. Prepare
    // adjusts their heart figures by version and filter, so a new heart type needs an entry here
    // as well as a case in Step.
    return In(AType, {19, 22, 25, 32, 33, 38, 41, 44});
}

double SleepPerHour(const TRec& ARow)
{
    // The sum is a charge per hour. Callers multiply it by seconds / 3600 or by hours.
    return static_cast<double>(ARow.ADecay) + static_cast<double>(ARow.ASleep);
}

// Why a run ended early.
enum class TStop { None, Unsupported, BadBurst, Stalled };

// One run of the simulation. Everything the inner loop needs is worked out
// before it starts, so a step is a handful of additions and no allocation.
class TNmsSimulation {
public:
    // The object keeps references to the intervals, the sequence, the settings and the recorder,
    // so they must outlive it. row_ is bound to its table row here, before Run checks the type, so
    // the type must already be below LoggerTypeCount; CalculateNmsUsage makes sure of that.
    TNmsSimulation(const TCalcIntervals& AIntervals, const TIntSeq& ASequence)
        : intervals_(AIntervals), sequence_(ASequence), settings_(BatteryCalcSettings()),
          logger_(CurrentLogger()), type_(CurrentLogger().TypeNr()), row_(LoggerTypeTable[CurrentLogger().TypeNr()])
    {
    }

    TStop Run();

private:
    void Prepare();
    void ComputeIntervalCharge();
    void Step();
    void EndOfInterval();
    TNmsCalcCounts Counts() const;
    void Continue();

    // Step rules by family.
    void Pellune();
    void LoadCell();
    void Tag();
    void Ctd();
    void PelluneCtd();
    void Gps();
    void GpsFix();
    void Logic();
    void Angle();
    void Radio();
    void Heart();
    void HeartActivity32();
    void Activity34();
    void Activity();
    void HeartActivity();
    void Acoustic();
    void BurstPellune();
    void Compass39();
    void Tilt35();
    void SatTag();
    void Continuous();

    // Notation of the step rules.
    void Count()
    {
        // total_ runs on through the whole simulation, while inInterval_ starts again with each
        // interval and is what Run compares with the row's Count.
        ++total_;
        ++inInterval_;
    }
    void Advance() { clock_ += row().Seconds; }
    void Records(int APart, int32_t ACount, double ABytes)
    {
        // Parts are numbered from 1 to 5. Count, part bytes and total memory move together:
        // Records(2, 10, 1.5) adds 10 to part 2 and 15 bytes to both byte sums.
        partCount_[static_cast<size_t>(APart - 1)] += ACount;
        const double bytes = ACount * ABytes;
        partBytes_[static_cast<size_t>(APart - 1)] += bytes;
        memory_ += bytes;
    }
    void Block(int APart, double ABytes)
    {
        // A block counts as one item whatever its size, unlike Records. A buffer of 60 samples
        // raises the count by 1 and the memory by the bytes of all 60.
        partCount_[static_cast<size_t>(APart - 1)] += 1;
        partBytes_[static_cast<size_t>(APart - 1)] += ABytes;
        memory_ += ABytes;
    }
    // The test is for equality, so a rule must ask after it raises the counter and set the counter
    // to zero when it acts. Once the counter has passed SecCount, no secondary comes due until it
    // is cleared. A SecCount of 0 means no secondaries.
    bool SecondaryDue() const { return row().SecCount != 0 && sinceSecondary_ == row().SecCount; }
    bool KindOneOrTwo() const { return row().Kind == 1 || row().Kind == 2; }
    void SaveCheckEqual()
    {
        // One save is charged when the counter stands exactly on SAR. The rules that use this form
        // raise the counter by one or two in a regular step; burst rules that may jump far past
        // SAR use the form below.
        if (sinceSave_ == settings_.SAR) {
            charge_ += q_[6];
            sinceSave_ = 0;
        }
    }
    void SaveCheckAtLeast()
    {
        // At most one save is charged per call and the remainder is kept. With SAR 64, a counter
        // of 60 and a burst of 10 make 70, so one save is charged and 6 stay for the next step.
        if (sinceSave_ >= settings_.SAR) {
            charge_ += q_[6];
            sinceSave_ -= settings_.SAR;
        }
    }
    void Blink()
    {
        if (row().Settings.Blink)
            charge_ += 0.152;
    }
    void PageSave(double ACharge)
    {
        // Only whole pages are charged and the rest waits: 600 bytes cost two saves and leave 88.
        // Exactly 256 is not charged yet, because the comparison is strict.
        if (sinceSave_ > 256) {
            const int32_t p = sinceSave_ / 256;
            charge_ += p * ACharge;
            sinceSave_ -= p * 256;
        }
    }
    // The burst of the current row; 0 when the row takes none.
    int32_t Burst() const
    {
        return supportsBurst_ && row().Settings.BurstIndex != 0 ? burst_[rowIndex()] : 0;
    }
    // The first step is recognised by the total alone, so a first-measurement block must raise
    // total_, or it would run again in the next step.
    bool First() const { return total_ == 0; }
    void FirstCommon()
    {
        // Sets the state after the opening measurement, which counts in the total but not in the
        // interval. The rules that call this go on with a regular measurement in the same step, so
        // a first row of 10 single measurements ends with a total of 11.
        total_ = 1;
        ++sinceSave_;
        sinceSecondary_ = 0;
        inInterval_ = 0;
    }
    void HeartBufferPart()
    {
        // The big buffer multiplies the measuring charges q_[1] and q_[7] by 2.5 but not q_[4].
        // With 1, 2 and 0.5 for them the big buffer costs 8.0 and the normal one 3.5.
        if (row().Settings.BigHrBufferOn)
            charge_ += (q_[1] + q_[7]) * 2.5 + q_[4];
        else
            charge_ += q_[1] + q_[7] + q_[4];
    }
    // Activity samples of the current row and their charge; a row whose
    // samples are not known ends the run.
    bool ActivitySamples()
    {
        // The count is kept in a member because ActivityCharge divides by it and Activity picks
        // its page charge from it. So this must run, and return true, before ActivityCharge is
        // called.
        lastSamples_ = samples_[rowIndex()];
        if (lastSamples_ <= 0) {
            stop_ = TStop::BadBurst;
            return false;
        }
        return true;
    }
    double ActivityCharge() const
    {
        const double s = lastSamples_;
        // Up to 60 samples the charge is a share of q_[1] that grows with the count: 1 sample
        // gives 0, 10 give 0.9 and 60 give about 0.983 of it. Above that the charge is a fixed
        // figure for each range and q_[1] plays no part.
        if (s <= 60)
            return (60.0 - 60.0 / s) / 60.0 * q_[1];
        if (s <= 300)
            return 10.833333333333334;
        if (s <= 600)
            return 12.5;
        if (s <= 1800)
            return 20.0;
        return 31.666666666666668;
    }

    size_t rowIndex() const { return static_cast<size_t>(interval_ - 1); }
    const TCalcInterval& row() const { return intervals_[rowIndex()]; }

    const TCalcIntervals& intervals_;
    const TIntSeq& sequence_;
    TCD_SET& settings_;
    const TCurrentLogger& logger_;
    const int type_;
    const TRec& row_;

    // Charge figures of the recorder type, already divided by 1000. What an element stands for
    // differs between families: the save charge is mostly q_[6], but the page save of PelluneCtd
    // is q_[3].
    std::array<double, 8> q_{};
    std::array<double, 3> b_{};
    std::array<int32_t, 7> burst_{};    // burst measurements of each row
    std::array<int32_t, 7> samples_{};  // activity samples of each row
    std::array<double, 7> u_{};         // interval charge of each row
    double u = 0;
    double heartSampleRate_ = 0;

    double charge_ = 0;
    // Bytes used so far. It is a double because records can take a fraction of a byte, such as 1.5
    // in HeartActivity or 1.25 in a continuous block.
    double memory_ = 0;
    // Whole seconds in an integer, so a long run of additions gathers no rounding error as
    // fractions of a day would. It is divided by SecondsPerDay only where a time is reported.
    int64_t clock_ = 0;
    int32_t total_ = 0;
    int32_t inInterval_ = 0;
    int32_t sinceSecondary_ = 0;
    // Counts measurements in most rules but bytes in Activity and HeartActivity, so it is compared
    // with SAR in the former and with the 256-byte page in the latter.
    int32_t sinceSave_ = 0;
    // slot_ and interval_ both count from 1: slot_ is the place in the sequence, interval_ the row
    // that this place names. Array accesses subtract 1.
    int slot_ = 1;
    int interval_ = 1;
    int32_t cycle_ = 1;
    std::array<int32_t, 5> partCount_{};
    std::array<double, 5> partBytes_{};
    int32_t savedBuffers_ = 0;
    int32_t rfTransmissions_ = 0;
    int32_t atTransmissions_ = 0;
    int32_t actBuffers_ = 0;
    int32_t savedInWater_ = 0;
    uint16_t gpsFixes_ = 0;
    uint16_t siCount_ = 0;
    bool gpsOn_ = false;
    bool siOn_ = false;
    uint8_t phaseCount_ = 0;
    int32_t wetCount_ = 0;
    int32_t dryCount_ = 0;
    bool inWater_ = true;
    int32_t lastSamples_ = 0;
    bool supportsBurst_ = false;
    bool supportsNull_ = false;
    double life_ = 1;
    bool longMemory_ = false;
    bool highRes_ = false;
    int32_t transmissionsPerInterval_[7]{};
    // A step rule sets this to end the run. Run looks at it straight after Step, before any event
    // of that step is recorded.
    TStop stop_ = TStop::None;
};

void TNmsSimulation::Prepare()
{
    const int version = logger_.RecVersion();
    slot_ = 1;
    // An empty first slot starts with row 1, and a number above 7 is held at 7 because the per-row
    // arrays have seven elements.
    interval_ = sequence_[0] == 0 ? 1 : std::min<int>(sequence_[0], 7);
    cycle_ = 1;
    // The start is a day number, rounded here to the nearest second. Day 45000.25 becomes
    // 3888021600, which is already too large for 32 bits.
    clock_ = static_cast<int64_t>(std::trunc(settings_.SDT * SecondsPerDay + 0.5));
    longMemory_ = type_ == TavikQuelpNr && QuelpSubType2();
    highRes_ = type_ == PelluneRoderNr && RoderFirmware22Up();

    const auto& figures = BatteryEstimateFigures()[static_cast<size_t>(type_)];
    // The table holds thousandths, so an entry of 23 becomes 0.023. The overrides below must
    // follow this loop, since it would overwrite them; they change this copy and leave the table
    // alone.
    for (size_t k = 0; k < q_.size(); ++k)
        q_[k] = static_cast<double>(figures[k]) / 1000.0;
    if (type_ == TavikZibboNr && version > 9)
        q_[0] = q_[1] = q_[2] = 0.023;
    if (type_ == TavikCTDNr && CtdNewCond())
        for (size_t k = 0; k < 3; ++k)
            q_[k] *= 1.032;
    if (type_ == TavikMagneticNr && MagneticAbove7())
        q_[1] = 0.18;
    if (HeartType(type_) && version >= BurstActMinVersion[static_cast<size_t>(type_)])
        q_[7] = 1.73;
    if (type_ == TavikMagneticNr && TavikMagneticOldIndON())
        SetMagneticPowerConstants(q_[0], q_[1], q_[3], q_[4], q_[6]);
    const uint8_t filter = NewSequenceRecord().HeartFilterNumber;
    // The filter frequency scales the charge of the heart measurement. HeartActivity keeps that
    // charge in q_[2], the other heart rules in q_[1], so scaling the wrong element would alter an
    // unrelated cost.
    if (HeartType(type_)) {
        const double f = HeartFrequencyFactor(GetHeartFilterFrequency(filter));
        if (In(type_, {38, 41}))
            q_[2] *= f;
        else
            q_[1] *= f;
    }
    b_ = RecordBytesTable[static_cast<size_t>(type_)];

    // The continuous block samples at the rate of the first filter table.
    if (filter >= 1 && filter <= HeartFilterRowCount) {
        const THeartFilterRow& r = HeartFilterTables()[0][static_cast<size_t>(filter - 1)];
        // The rate is stored low byte first: 144 and 1 give 144 + 256 = 400. With a filter number
        // outside the table the rate stays 0, and a continuous block then counts no samples.
        heartSampleRate_ = r[0] | (r[1] << 8);
    }

    if (In(type_, {7, 8, 11})) {
        // LTP is the dry share of a round of 100 measurements. With 30 the recorder starts with 70
        // measurements in water, followed by 30 dry ones. From 100 upwards it starts dry and has
        // no wet phase.
        dryCount_ = settings_.LTP;
        if (settings_.LTP >= 100) {
            wetCount_ = 0;
            inWater_ = false;
        } else {
            wetCount_ = 100 - settings_.LTP;
            inWater_ = true;
        }
    }
    gpsOn_ = settings_.NGPS != 0;
    // The extra measurements after a fix depend on the fixes, so without GPS fixes they are off as
    // well.
    siOn_ = gpsOn_ && settings_.NSI != 0;

    // Per-row figures the steps read: bursts, activity samples, interval
    // charges and the acoustic transmissions.
    const std::vector<uint8_t> list = logger_.GetBurstCountList();
    supportsBurst_ = logger_.SupportsBurst();
    supportsNull_ = logger_.SupportsNullInterval();
    // Used as the divisor of the battery percentage, so a life of 0 is replaced by 1.
    life_ = GetBatteryLife() == 0 ? 1.0 : GetBatteryLife();
    const bool activity = In(type_, {36, 38, 40, 41, 43});
    for (size_t i = 0; i < intervals_.size(); ++i) {
        const TCalcInterval& r = intervals_[i];
        const uint8_t index = r.Settings.BurstIndex;
        if (index != 0 && supportsBurst_)
            burst_[i] = logger_.GetBurstIndexToMeasurements(index);
        if (activity) {
            // The index range sets the scale: up to 7 the list value counts as it is, from 8 it is
            // multiplied by 10 and from 15 by 100. A list value of 30 gives 300 samples at index 9
            // and 3000 at index 16. An index outside the list gives 0, which later stops the run
            // as a bad burst.
            int32_t s = index < list.size() ? list[index] : 0;
            if (index >= 15)
                s *= 100;
            else if (index >= 8)
                s *= 10;
            samples_[i] = s;
        }
        // Worked out once per row, with the Fenno temperature as it stands now.
        u_[i] = NmsIntervalCharge(r);
        transmissionsPerInterval_[i] = TransmissionsPerInterval(r.Seconds, NewSequenceRecord().AtTransmitIntervalMinutes);
    }
}

void TNmsSimulation::ComputeIntervalCharge()
{
    // Run calls this before each step, because EndOfInterval may have moved to another row since
    // the last one.
    u = u_[rowIndex()];
}

// Types 0, 1, 26.
void TNmsSimulation::Pellune()
{
    if (First()) {
        FirstCommon();
        charge_ += u + q_[0];
        memory_ = b_[0];
        // The high-resolution figures replace the plain ones just set: 2 bytes and seven times
        // q_[0], without the interval charge. These are assignments, which works only because
        // nothing has been added before the first measurement.
        if (highRes_) {
            memory_ = 2;
            charge_ = 7 * q_[0];
        }
    }
    Count();
    ++sinceSave_;
    charge_ += u + q_[0];
    Advance();
    // This type takes two measurements in a step and stores them together. Count, clock and
    // measuring charge go up twice, while b_[0] and q_[3] below are added once for the pair.
    if (type_ == PelluneRoderNr && !highRes_) {
        ++sinceSave_;
        Count();
        charge_ += u + q_[0];
        Advance();
    }
    if (highRes_) {
        memory_ += 2;
        charge_ += 7 * q_[0];
    } else {
        memory_ += b_[0];
    }
    charge_ += q_[3];
    SaveCheckEqual();
}

// Type 31.
void TNmsSimulation::LoadCell()
{
    if (First()) {
        FirstCommon();
        charge_ += u + q_[0];
        memory_ = b_[0];
    }
    // Two measurements share one record of b_[0] bytes and one q_[3]. A row with an odd count
    // therefore ends one measurement later: a Count of 5 is left at 6.
    inInterval_ += 2;
    total_ += 2;
    sinceSave_ += 2;
    charge_ += 2 * (u + q_[0]);
    Advance();
    Advance();
    memory_ += b_[0];
    charge_ += q_[3];
    SaveCheckEqual();
}

// Types 2, 3, 4, 12, 13, 18, 30, 37.
void TNmsSimulation::Tag()
{
    // ST picks what is stored. 0 stores both parts as the row's Kind says, 1 stores part 1 alone
    // and other values store part 2 alone. The long-memory recorder takes its own branch first,
    // whatever ST holds.
    const uint8_t st = settings_.ST;
    if (First()) {
        FirstCommon();
        if (longMemory_) {
            charge_ += u + (q_[3] + q_[1]) * 3.8;
            memory_ += 2;
        } else if (st == 1) {
            charge_ += u + q_[0] + 0.5 * q_[3];
            Records(1, 1, b_[0]);
        } else {
            Records(1, 1, b_[0]);
            Records(2, 1, b_[1]);
            charge_ += u + q_[0] + q_[3];
        }
    }
    // Each measurement takes 2 bytes, and its q_[3] and q_[0] cost 3.8 times the table figure. The
    // bytes go straight to memory_, so no part count rises for this recorder.
    if (longMemory_) {
        charge_ += u + (q_[3] + q_[0]) * 3.8;
        memory_ += 2;
        Count();
        sinceSecondary_ = 0;
        ++sinceSave_;
        Advance();
    } else if (st != 0) {
        Count();
        ++sinceSave_;
        sinceSecondary_ = 0;
        Advance();
        if (st == 1) {
            Records(1, 1, b_[0]);
            charge_ += u + q_[0] + 0.5 * q_[3];
        } else {
            Records(2, 1, b_[1]);
            charge_ += u + q_[1] + 0.5 * q_[3];
        }
    } else {
        Count();
        ++sinceSecondary_;
        ++sinceSave_;
        Advance();
        const int32_t n = Burst();
        if (row().Kind == 0) {
            sinceSecondary_ = 0;
            if (n != 0) {
                // Count has already added one measurement, so only the other n - 1 are added. A
                // burst of 10 raises the total by 10 but the interval by 1, and stores ten records
                // in each part.
                total_ += n - 1;
                Records(1, n, b_[0]);
                Records(2, n, b_[1]);
                charge_ += (u + q_[0] + q_[3]) * n;
            } else {
                Records(1, 1, b_[0]);
                Records(2, 1, b_[1]);
                charge_ += u + q_[0] + q_[3];
            }
        } else if (KindOneOrTwo()) {
            // The due test stands before the second measurement is added. A due step takes one
            // measurement of both parts; other steps take two of the row's own kind, each with its
            // own interval charge.
            if (SecondaryDue()) {
                sinceSecondary_ = 0;
                Records(1, 1, b_[0]);
                Records(2, 1, b_[1]);
                charge_ += u + q_[0] + q_[3];
            } else {
                // A second measurement of the row's kind in the same step.
                ++inInterval_;
                ++sinceSecondary_;
                ++total_;
                ++sinceSave_;
                Advance();
                if (row().Kind == 1) {
                    Records(1, 2, b_[0]);
                    charge_ += (u + q_[0] + 0.5 * q_[3]) * 2;
                } else {
                    Records(2, 2, b_[1]);
                    charge_ += (u + q_[1] + 0.5 * q_[4]) * 2;
                }
            }
        }
    }
    SaveCheckEqual();
}

// Type 5.
void TNmsSimulation::Ctd()
{
    // Only ST 3 uses the second record size. The size is the same for the first measurement and
    // all that follow, so it is picked once here.
    const double record = settings_.ST == 3 ? b_[1] : b_[0];
    if (First()) {
        FirstCommon();
        charge_ += u + q_[0];
        memory_ += record;
    }
    Count();
    ++sinceSave_;
    charge_ += u + q_[0];
    Advance();
    charge_ += q_[3];
    memory_ += record;
    SaveCheckEqual();
}

// Type 21.
void TNmsSimulation::PelluneCtd()
{
    if (First()) {
        FirstCommon();
        charge_ += u + q_[0];
        memory_ += settings_.ST == 3 ? b_[1] : b_[0];
    }
    Count();
    ++sinceSave_;
    charge_ += u + q_[0];
    Advance();
    memory_ += settings_.ST == 4 ? b_[1] : b_[0];
    // The page is measured in records here, not by SAR: 32 with ST set and 25 without.
    // EndOfInterval leaves this type out of its save charge, so q_[3] is the only save cost.
    const int32_t page = settings_.ST != 0 ? 32 : 25;
    if (sinceSave_ == page) {
        charge_ += q_[3];
        sinceSave_ = 0;
    }
}

// Type 6.
void TNmsSimulation::Gps()
{
    if (First()) {
        FirstCommon();
        Records(1, 1, b_[0]);
        charge_ += u + q_[0] + q_[3] + q_[6];
    }
    Count();
    ++sinceSave_;
    ++sinceSecondary_;
    Advance();
    // The counter has just been raised and is at least 1, so a SecCount of 0 cannot match and
    // needs no test of its own.
    const int32_t secCount = row().SecCount;
    if (row().Kind == 0) {
        // Kind 0 stores part 1 at each step and adds part 2 with a fix every SecCount steps. Kind
        // 1 below turns this round, so its fixes come at each step and use up the NGPS limit
        // sooner.
        Records(1, 1, b_[0]);
        charge_ += u + q_[0] + q_[3] + q_[6];
        if (sinceSecondary_ == secCount) {
            sinceSecondary_ = 0;
            ++total_;
            Records(2, 1, b_[1]);
            charge_ += q_[1] + q_[4] + q_[7];
            GpsFix();
        }
    } else if (row().Kind == 1) {
        Records(2, 1, b_[1]);
        charge_ += u + q_[1] + q_[4] + q_[7];
        GpsFix();
        if (sinceSecondary_ == secCount) {
            sinceSecondary_ = 0;
            ++total_;
            Records(1, 1, b_[0]);
            charge_ += q_[0] + q_[3] + q_[6];
        }
    }
}

void TNmsSimulation::GpsFix()
{
    sinceSave_ = 0;
    if (!gpsOn_)
        return;
    ++gpsFixes_;
    // The fix that reaches the limit is still charged in full; the switch affects the next call.
    // With NGPS 3 the third fix costs as much as the first two and the fourth call returns early.
    if (gpsFixes_ >= settings_.NGPS)
        gpsOn_ = false;
    memory_ += b_[2];
    total_ += 19;
    charge_ += q_[2] + q_[5] + q_[6];
    // The first NSI fixes are each followed by a series of SINTDM part 1 measurements. The series
    // also moves the clock by SITTS, so a step with a fix may take longer than the row's interval.
    if (siOn_) {
        ++siCount_;
        if (siCount_ >= settings_.NSI)
            siOn_ = false;
        clock_ += settings_.SITTS;
        total_ += settings_.SINTDM;
        Records(1, settings_.SINTDM, b_[0]);
        charge_ += (q_[0] + q_[6]) * settings_.SINTDM;
    }
}

// Types 7, 8, 11: the salt-water switch alternates between the phases in
// water and on deck or land.
void TNmsSimulation::Logic()
{
    if (First()) {
        FirstCommon();
        charge_ += u + q_[0];
        memory_ += b_[0];
    }
    Count();
    charge_ += u + q_[0];
    Advance();
    // A count of 0 marks the start of a phase, which costs an extra b_[1] bytes and its own
    // charge. The counter must therefore be raised after this test.
    if (phaseCount_ == 0) {
        memory_ += b_[1];
        charge_ += q_[4] + q_[7];
    }
    ++phaseCount_;
    if (inWater_) {
        memory_ += b_[0];
        charge_ += type_ == TavikLogicPRNr ? q_[1] + q_[3] + q_[4] : q_[3];
        charge_ += q_[6];
        // Reported as SavedMeasurements when the memory is full. Dry measurements are left out
        // because they store no b_[0] record.
        ++savedInWater_;
        if (phaseCount_ >= wetCount_) {
            phaseCount_ = 0;
            // Without a dry share the recorder stays in water, but the phase count still starts
            // again. With LTP 0 the b_[1] bytes thus return every 100 measurements.
            if (dryCount_ != 0)
                inWater_ = false;
        }
    } else {
        charge_ += q_[7];
        if (phaseCount_ >= dryCount_) {
            phaseCount_ = 0;
            if (wetCount_ != 0)
                inWater_ = true;
        }
    }
}

// Types 9, 10, 14, 15, 16, 17.
void TNmsSimulation::Angle()
{
    if (First()) {
        FirstCommon();
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        charge_ += u + q_[0] + q_[1] + q_[3] + q_[4];
    }
    Count();
    ++sinceSave_;
    Advance();
    ++sinceSecondary_;
    const int32_t n = Burst();
    // The primary is taken once and only the secondary n times. For n = 5 this adds one record to
    // part 1, five to part 2 and, with the measurement Count has added, five to the total.
    auto burstOfSecondaries = [&] {
        total_ += n - 1;
        Records(1, 1, b_[0]);
        Records(2, n, b_[1]);
        charge_ += u + q_[0] + q_[3] + (q_[1] + q_[4]) * n;
    };
    auto both = [&] {
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        charge_ += u + q_[0] + q_[1] + q_[3] + q_[4];
    };
    // Kind 0 takes both parts at each step. Kinds 1 and 2 take their own part and add the other
    // when SecondaryDue; that test comes first, so a due step replaces the single measurement
    // rather than adding to it.
    if (row().Kind == 0) {
        sinceSecondary_ = 0;
        if (n != 0)
            burstOfSecondaries();
        else
            both();
    } else if (KindOneOrTwo() && SecondaryDue()) {
        if (n != 0) {
            // The counter stays: no further secondary in this interval.
            burstOfSecondaries();
        } else {
            sinceSecondary_ = 0;
            both();
        }
    } else if (row().Kind == 1) {
        Records(1, 1, b_[0]);
        charge_ += u + q_[0] + q_[3];
    } else if (row().Kind == 2) {
        if (n != 0) {
            total_ += n - 1;
            Records(2, n, b_[1]);
            charge_ += u + (q_[1] + q_[4]) * n;
        } else {
            Records(2, 1, b_[1]);
            charge_ += u + q_[1] + q_[4];
        }
    }
    SaveCheckEqual();
}

// Types 20, 23.
void TNmsSimulation::Radio()
{
    if (First()) {
        FirstCommon();
        Records(1, 1, b_[0]);
        charge_ += u + q_[0] + q_[2];
        ++rfTransmissions_;
    }
    Count();
    ++sinceSecondary_;
    ++sinceSave_;
    Advance();
    Records(1, 1, b_[0]);
    charge_ += u + q_[0];
    // q_[3] is paid for every second part 1 record. Records must have run before this, since the
    // test reads the count it raises: the opening record makes 1, and the regular one in the same
    // step makes 2 and pays.
    if (partCount_[0] % 2 == 0)
        charge_ += q_[3];
    if (row().Kind > 2)
        return;
    // Kind 0 transmits at each measurement, kinds 1 and 2 only when the secondary is due. Higher
    // kinds have already left and only measure.
    if (row().Kind == 0 || SecondaryDue()) {
        sinceSecondary_ = 0;
        charge_ += q_[2];
        Blink();
        ++rfTransmissions_;
    }
}

void TNmsSimulation::Continuous()
{
    // Samples of one block. A rate of 400 with an interval figure of 10 gives 4000 samples, which
    // take 5000 bytes plus the fixed 5 added below. The save counter rises by 4000 / 256 = 15.625,
    // rounded to 16.
    const double n = heartSampleRate_ * ContinuousInterval();
    Records(4, static_cast<int32_t>(n), 1.25);
    memory_ += 5;
    charge_ += ContinuousInterval() * 0.377777777777778;
    Count();
    sinceSecondary_ = 0;
    sinceSave_ += static_cast<int32_t>(RoundEven(n / 256.0));
    charge_ += (n / 256.0) * 0.00179444444444444 + 0.006;
    Advance();
    charge_ += u;
}

// Types 19, 22, 25, 33, 44.
void TNmsSimulation::Heart()
{
    const TCustomSettings& s = row().Settings;
    if (First()) {
        total_ = 1;
        inInterval_ = 0;
        sinceSecondary_ = 0;
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        charge_ += u + q_[0];
        HeartBufferPart();
        if (s.RF || type_ == TavikQuelpRfHrtNr)
            charge_ += q_[2];
        Blink();
        if (type_ == TavikQuelpRfHrtNr)
            ++rfTransmissions_;
        // The opening measurement belongs to the start time itself. Unlike most rules this one
        // leaves here without Count or Advance, so the first interval begins with the next step.
        return;
    }
    // A continuous row replaces the regular measurement altogether: no secondary, buffer or
    // transmission of the rule below is charged.
    if (s.ContinuousMeasurement) {
        Continuous();
        return;
    }
    Count();
    ++sinceSecondary_;
    ++sinceSave_;
    Advance();
    Records(1, 1, b_[0]);
    charge_ += u + q_[0];
    if (partCount_[0] % 2 == 0)
        charge_ += q_[3];
    if (row().Kind > 2)
        return;
    if (!(row().Kind == 0 || SecondaryDue()))
        return;
    sinceSecondary_ = 0;
    Records(2, 1, b_[1]);
    HeartBufferPart();
    // The buffer goes to memory_ without a part count; savedBuffers_ counts it and Counts returns
    // that number as Part3. A big buffer costs 2.5 times the charge and bytes but counts as one.
    if (s.SaveBuff) {
        if (s.BigHrBufferOn) {
            charge_ += 2.5 * q_[5];
            memory_ += 2.5 * b_[2];
        } else {
            charge_ += q_[5];
            memory_ += b_[2];
        }
        ++savedBuffers_;
    }
    // One recorder type transmits at each heart measurement whatever the RF setting says; the
    // others do so only when the row asks for it.
    if (s.RF || type_ == TavikQuelpRfHrtNr) {
        charge_ += q_[2];
        ++rfTransmissions_;
    }
    if (type_ == TavikKestoAtHrtNr && NewSequenceRecord().AcousticOption) {
        // One transmission comes with the measurement itself and k follow during the interval.
        // With k = 4 that makes five transmissions and a charge of 90.
        const int32_t k = transmissionsPerInterval_[rowIndex()];
        charge_ += (k + 1) * 18.0;
        atTransmissions_ += k + 1;
    }
    Blink();
}

// Type 32.
void TNmsSimulation::HeartActivity32()
{
    const TCustomSettings& s = row().Settings;
    if (First()) {
        total_ = 1;
        inInterval_ = 0;
        sinceSecondary_ = 0;
        ++sinceSave_;
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        charge_ += u + q_[3] + q_[0] + q_[1] + q_[4] + q_[7] + q_[2] + q_[6];
        Blink();
        return;
    }
    if (s.ContinuousMeasurement) {
        Continuous();
        return;
    }
    Count();
    ++sinceSecondary_;
    ++sinceSave_;
    Advance();
    charge_ += u;
    // Both kinds use this after a part 1 record. Here the saved buffer counts as part 3 and also
    // in savedBuffers_, from which Counts takes its third figure for this type.
    auto buffer = [&] {
        if (s.SaveBuff) {
            ++savedBuffers_;
            Records(3, 1, b_[2]);
            charge_ += q_[5];
        }
        Blink();
    };
    if (row().Kind == 0) {
        sinceSecondary_ = 0;
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        charge_ += u + q_[3] + q_[0] + q_[1] + q_[4] + q_[7] + q_[2] + q_[6];
        buffer();
    } else if (row().Kind == 1) {
        // In a row of kind 1, part 2 is stored at each step and part 1 with its buffer only when
        // the secondary is due. Kind 0 stores both at each step.
        Records(2, 1, b_[1]);
        charge_ += u + q_[2] + q_[6];
        if (SecondaryDue()) {
            sinceSecondary_ = 0;
            Records(1, 1, b_[0]);
            charge_ += q_[0] + q_[3] + q_[1] + q_[4] + q_[7];
            buffer();
        }
    }
}

// Type 34.
void TNmsSimulation::Activity34()
{
    if (First()) {
        FirstCommon();
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        charge_ += u + q_[0] + q_[1] + q_[3] + q_[4];
    }
    Count();
    ++sinceSecondary_;
    ++sinceSave_;
    Advance();
    // Reads the count of part 1, so it has to be called after Records(1, ...) in the same step.
    // Called before, it would charge q_[3] for the other half of the records.
    auto even = [&] { return partCount_[0] % 2 == 0 ? q_[3] : 0.0; };
    switch (row().Kind) {
    case 1:
        Records(1, 1, b_[0]);
        charge_ += u;
        charge_ += even();
        charge_ += q_[0];
        if (SecondaryDue()) {
            sinceSecondary_ = 0;
            Records(2, 1, b_[1]);
            charge_ += q_[1] + q_[4];
            Blink();
        }
        break;
    case 2:
        // Kind 2 mirrors kind 1: part 2 at each step, part 1 when due. The q_[3] share follows
        // part 1, so it is charged only in the due steps.
        Records(2, 1, b_[1]);
        charge_ += u + q_[1] + q_[4];
        if (SecondaryDue()) {
            sinceSecondary_ = 0;
            Records(1, 1, b_[0]);
            charge_ += even();
            charge_ += q_[0];
            Blink();
        }
        break;
    case 0:
        sinceSecondary_ = 0;
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        charge_ += u;
        charge_ += even();
        charge_ += q_[0] + q_[1] + q_[4];
        Blink();
        break;
    default:
        break;
    }
}

// Types 36, 40, 43; the save counter counts bytes of the memory page.
void TNmsSimulation::Activity()
{
    const TCustomSettings& s = row().Settings;
    if (First()) {
        FirstCommon();
        // From here on the counter holds bytes, so the single measurement that FirstCommon counted
        // is replaced.
        sinceSave_ = 44;
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        Block(3, 4 * b_[2]);
        ++actBuffers_;
        charge_ += u + q_[0] + 0.75 * q_[1] + q_[7];
    }
    // The counter is a whole number, so record sizes are rounded for it, halves to even: 1.5
    // counts as 2 and 2.5 also as 2. memory_ gets the exact sizes through Records.
    const int32_t r0 = static_cast<int32_t>(RoundEven(b_[0]));
    const int32_t r1 = static_cast<int32_t>(RoundEven(b_[1]));
    const int32_t r2 = static_cast<int32_t>(RoundEven(b_[2]));
    if (row().Kind == 0) {
        Count();
        sinceSecondary_ = 0;
        Advance();
        Records(1, 1, b_[0]);
        Records(2, 1, b_[1]);
        charge_ += u + q_[0] + q_[7];
        // Leaving in the middle of the step does no harm to the report: the stop makes
        // CalculateNmsUsage end without writing one.
        if (!ActivitySamples())
            return;
        if (s.SaveActBuffer) {
            // The bytes of all samples go in as one block. If the row does not save the buffer,
            // the samples still cost their measuring charge below but take no memory.
            Block(3, lastSamples_ * b_[2]);
            ++actBuffers_;
            sinceSave_ += r0 + r1 + r2 * lastSamples_;
        } else {
            sinceSave_ += r0 + r1;
        }
        charge_ += ActivityCharge();
    } else if (row().Kind == 1) {
        Count();
        ++sinceSecondary_;
        Advance();
        Records(1, 1, b_[0]);
        sinceSave_ += r0;
        charge_ += u + q_[0];
        if (SecondaryDue()) {
            sinceSecondary_ = 0;
            Records(2, 1, b_[1]);
            charge_ += q_[7];
            if (!ActivitySamples())
                return;
            if (s.SaveActBuffer) {
                Block(3, lastSamples_ * b_[2]);
                ++actBuffers_;
                sinceSave_ += r2 * lastSamples_ + r1;
            } else {
                sinceSave_ += r1;
            }
            charge_ += ActivityCharge();
        }
    }
    double c = q_[6];
    // For this type the page charge depends on the last activity measurement: 0.04 above 300
    // samples, 0.064 above 60 and the table figure otherwise. In rows of kind 1 that count stays
    // in force for the steps between two secondaries.
    if (type_ == TavikQuelpActNr)
        c = lastSamples_ > 300 ? 0.04 : lastSamples_ > 60 ? 0.064 : q_[6];
    PageSave(c);
    Blink();
}

// Types 38, 41; the save counter counts bytes of the memory page.
void TNmsSimulation::HeartActivity()
{
    const TCustomSettings& s = row().Settings;
    if (First()) {
        FirstCommon();
        // Replaces the count from FirstCommon with a byte figure, because this rule also measures
        // its saves in bytes.
        sinceSave_ = 45;
        savedBuffers_ = 0;
        Records(1, 1, 1.5);
        Records(2, 1, 1.5);
        Records(3, 1, b_[1]);
        Block(4, 4 * b_[2]);
        charge_ += u + q_[0] + q_[1] + q_[2] + q_[4] + q_[7] + 0.09;
    }
    Count();
    ++sinceSecondary_;
    ++sinceSave_;
    Advance();
    const int32_t r0 = static_cast<int32_t>(RoundEven(b_[0]));
    const int32_t r1 = static_cast<int32_t>(RoundEven(b_[1]));
    const int32_t r2 = static_cast<int32_t>(RoundEven(b_[2]));
    auto heartCharge = [&] {
        if (s.BigHrBufferOn)
            charge_ += q_[4] + (q_[2] + q_[7]) * 2.5;
        else
            charge_ += q_[2] + q_[4] + q_[7];
    };
    auto heartBufferSave = [&](bool AKindOne) {
        if (!s.SaveBuff)
            return;
        // A big buffer is 2.5 * 750 = 1875 bytes. Block and the save counter must get the same
        // size, or the page saves would no longer fit the memory used.
        if (s.BigHrBufferOn) {
            charge_ += 2.5 * q_[5];
            Block(5, 2.5 * 750);
            sinceSave_ += 1875;
        } else {
            charge_ += q_[5];
            Block(5, 750);
            sinceSave_ += 750;
        }
        // Kind 1 leaves the bytes of its own records to this point. Kind 0 has already added them
        // before it calls, so it passes false to keep them from counting twice.
        if (AKindOne)
            sinceSave_ += r0;
        ++savedBuffers_;
    };
    switch (row().Kind) {
    // Kind 1 takes the heart measurement, kind 2 the activity measurement and kind 0 both. None of
    // them waits for SecondaryDue, so each step is a full one.
    case 1:
        sinceSecondary_ = 0;
        Records(1, 1, 1.5);
        Records(2, 1, 1.5);
        charge_ += u + q_[0];
        heartCharge();
        heartBufferSave(true);
        break;
    case 2:
        sinceSecondary_ = 0;
        Records(1, 1, 2);
        Records(3, 1, b_[1]);
        charge_ += u + q_[0] + 0.09;
        if (!ActivitySamples())
            return;
        charge_ += ActivityCharge();
        if (s.SaveActBuffer) {
            Block(4, lastSamples_ * b_[2]);
            ++actBuffers_;
            sinceSave_ += r1 + r2 * lastSamples_ + 2;
        } else {
            sinceSave_ += r1 + 2;
        }
        break;
    case 0:
        sinceSecondary_ = 0;
        Records(1, 1, 1.5);
        Records(2, 1, 1.5);
        Records(3, 1, b_[1]);
        charge_ += u + q_[0];
        heartCharge();
        charge_ += 0.09;
        if (!ActivitySamples())
            return;
        charge_ += ActivityCharge();
        if (s.SaveActBuffer) {
            Block(4, lastSamples_ * b_[2]);
            ++actBuffers_;
            sinceSave_ += r0 + r1 + r2 * lastSamples_;
        } else {
            // The sum is rounded once here, not each size on its own. Two sizes of 1.5 would give
            // 3, where r0 + r1 gives 4.
            sinceSave_ += static_cast<int32_t>(RoundEven(b_[0] + b_[1]));
        }
        heartBufferSave(false);
        break;
    default:
        break;
    }
    if (sinceSave_ >= 257) {
        // Whole pages are charged and the rest is carried over: 2000 bytes make 7 saves and leave
        // 208.
        const int32_t p = sinceSave_ / 256;
        charge_ += p * q_[6];
        sinceSave_ -= p * 256;
    }
}

// Type 29.
void TNmsSimulation::Acoustic()
{
    // There is no opening measurement at the start time. The first one comes after a full
    // interval, so total_ and inInterval_ agree during the first row.
    Count();
    sinceSecondary_ = 0;
    ++sinceSave_;
    Advance();
    Records(1, 1, b_[0]);
    Records(2, 1, b_[1]);
    charge_ += u + q_[0] + q_[1] + q_[3];
    SaveCheckEqual();
    Blink();
}

// Types 27, 42.
void TNmsSimulation::BurstPellune()
{
    if (First()) {
        FirstCommon();
        charge_ += u + q_[0];
        memory_ += b_[0];
    }
    const int32_t n = Burst();
    // A burst is one step of the interval and pays one interval charge, yet adds n to the total
    // and to the save counter. The sizes 5, 10, 15 and 20 have their own charge; others cost n
    // single measurements.
    if (n != 0) {
        total_ += n;
        sinceSave_ += n;
        ++inInterval_;
        charge_ += u;
        switch (n) {
        case 5: charge_ += q_[2]; break;
        case 10: charge_ += q_[3]; break;
        case 15: charge_ += q_[4]; break;
        case 20: charge_ += q_[5]; break;
        default: charge_ += n * q_[0]; break;
        }
        memory_ += n * b_[0];
    } else {
        Count();
        ++sinceSave_;
        charge_ += u + q_[0];
        memory_ += b_[0];
    }
    SaveCheckAtLeast();
    Advance();
    Blink();
}

// Type 39.
void TNmsSimulation::Compass39()
{
    if (First()) {
        FirstCommon();
        charge_ += u + q_[0] + q_[1];
        memory_ += b_[0] + b_[1];
    }
    const int32_t n = Burst();
    if (n != 0) {
        // No interval charge in a burst step.
        total_ += n;
        sinceSave_ += n;
        ++inInterval_;
        // The burst size picks both charge and record size: 5 and 10 store n records of b_[0]
        // bytes, 20 and more n records of b_[2] bytes. Sizes 50 and 100 share one charge but
        // differ in memory.
        switch (n) {
        case 5: charge_ += q_[2]; memory_ += n * b_[0]; break;
        case 10: charge_ += q_[3]; memory_ += n * b_[0]; break;
        case 20: charge_ += q_[4]; memory_ += n * b_[2]; break;
        case 50:
        case 100: charge_ += q_[5]; memory_ += n * b_[2]; break;
        default: charge_ += n * q_[0]; break;
        }
    } else {
        Count();
        ++sinceSave_;
        charge_ += u + q_[0] + q_[1];
        memory_ += b_[0] + b_[1];
    }
    SaveCheckAtLeast();
    Advance();
    Blink();
}

// Type 35.
void TNmsSimulation::Tilt35()
{
    const bool extended = PelluneTiltAbove22();
    if (First()) {
        FirstCommon();
        charge_ += u + q_[0];
        memory_ += b_[0];
        // One record of b_[0] bytes holds both parts, so the counts are raised by hand. Two calls
        // of Records would add its bytes twice.
        partCount_[0] += 1;
        partCount_[1] += 1;
    }
    const int32_t n = Burst();
    if (n != 0) {
        // No interval charge in a burst step.
        total_ += n;
        sinceSave_ += n;
        ++inInterval_;
        // The extended recorder treats a burst of 20 like the short ones: full records that count
        // for parts 1 and 2, at charge q_[1]. Without the extension 20 falls to the next branch,
        // which counts part 2 alone with b_[2] bytes each.
        if (n == 5 || n == 10 || (n == 20 && extended)) {
            charge_ += n == 5 ? q_[2] : n == 10 ? q_[3] : q_[1];
            memory_ += n * b_[0];
            partCount_[0] += n;
            partCount_[1] += n;
        } else if (n == 20) {
            charge_ += q_[4];
            memory_ += n * b_[2];
            partCount_[1] += n;
        } else if (n == 50 || n == 100) {
            charge_ += q_[5];
            partCount_[1] += n;
            // Long bursts of the extended recorder are also counted as part 3, and Counts returns
            // that count for this type only under the same version test. The two tests must stay
            // alike.
            if (extended) {
                memory_ += n * b_[1];
                partCount_[2] += n;
            } else {
                memory_ += n * b_[2];
            }
        } else {
            charge_ += n * q_[0];
        }
    } else {
        Count();
        ++sinceSave_;
        charge_ += u + q_[0];
        memory_ += b_[0];
        partCount_[0] += 1;
        partCount_[1] += 1;
    }
    SaveCheckAtLeast();
    Advance();
    Blink();
}

// Type 28.
void TNmsSimulation::SatTag()
{
    Count();
    ++sinceSave_;
    charge_ += u + q_[0];
    Advance();
    memory_ += b_[0];
    // The counter is only brought back to zero; no save charge is added for this type, and
    // EndOfInterval leaves it out too.
    if (sinceSave_ == settings_.SAR)
        sinceSave_ = 0;
}

void TNmsSimulation::Step()
{
    // The cases are raw type numbers. A type without a case changes nothing, which Run sees as a
    // stalled step and ends, so a new type needs its rule added here.
    switch (type_) {
    case 0: case 1: case 26: Pellune(); break;
    case 31: LoadCell(); break;
    case 2: case 3: case 4: case 12: case 13: case 18: case 30: case 37: Tag(); break;
    case 5: Ctd(); break;
    case 21: PelluneCtd(); break;
    case 6: Gps(); break;
    case 7: case 8: case 11: Logic(); break;
    case 9: case 10: case 14: case 15: case 16: case 17: Angle(); break;
    case 20: case 23: Radio(); break;
    case 19: case 22: case 25: case 33: case 44: Heart(); break;
    case 32: HeartActivity32(); break;
    case 34: Activity34(); break;
    case 36: case 40: case 43: Activity(); break;
    case 38: case 41: HeartActivity(); break;
    case 29: Acoustic(); break;
    case 27: case 42: BurstPellune(); break;
    case 39: Compass39(); break;
    case 35: Tilt35(); break;
    case 28: SatTag(); break;
    default: break;
    }
}

void TNmsSimulation::EndOfInterval()
{
    TNmsCalcResult& result = NmsCalcResult();
    // Closing an interval costs one more save, except for the types listed. The save counter is
    // not cleared by it and runs on into the next interval.
    if (!In(type_, {21, 27, 28, 35, 39, 42}))
        charge_ += q_[6];
    if (cycle_ < 5) {
        // Rows stop at the table's end or after cycle 4.
        if (result.RowCount < NmsCalcRowCapacity) {
            ++result.RowCount;
            TNmsCalcRow& r = result.Rows[result.RowCount - 1];
            r.Time = clock_ / SecondsPerDay;
            // TruncToInt drops the fraction, so a charge of 30 with a life of 400 shows 7 percent.
            // The clamp keeps the figure within 16 bits before the cast.
            r.BatteryUsedPercent = static_cast<uint16_t>(std::clamp(TruncToInt(charge_ * 100 / life_), 0, 65535));
            r.MemoryUsedPercent = settings_.TotMEM > 0
                                      ? static_cast<uint16_t>(std::clamp(TruncToInt(memory_ * 100 / settings_.TotMEM), 0, 65535))
                                      : 0;
            r.Total = total_;
            r.Part1 = partCount_[0];
            r.Part2 = partCount_[1];
            r.Part3 = partCount_[2];
            r.Slot = static_cast<uint8_t>(slot_);
            r.Interval = static_cast<uint8_t>(interval_);
        }
    }
    // Both counters start afresh with each interval, so a secondary that was nearly due is not
    // carried into the next row.
    inInterval_ = 0;
    sinceSecondary_ = 0;

    const bool twoSlot = TwoIntervalType[static_cast<size_t>(type_)];
    // Every type cycles after slot 14 at the latest, so the slot never runs
    // past the sequence.
    auto nextSlot = [&] {
        ++slot_;
        // Types with two intervals start the next cycle after slot 2, the others after slot 14.
        // The cycle number stops at its maximum instead of overflowing in a very long run.
        if (slot_ > 14 || (twoSlot && slot_ == 3)) {
            slot_ = 1;
            if (cycle_ < std::numeric_limits<int32_t>::max())
                ++cycle_;
        }
    };
    nextSlot();
    interval_ = sequence_[static_cast<size_t>(slot_ - 1)];
    // Empty slots are passed over only where the recorder supports them. With rows in slots 1 and
    // 2 alone, the search runs through 3 to 14, returns to slot 1 and raises the cycle. It stops
    // at slot 1 even if that is empty, so an all-empty sequence cannot loop for ever.
    if (interval_ == 0 && supportsNull_) {
        while (interval_ == 0 && slot_ != 1) {
            nextSlot();
            interval_ = sequence_[static_cast<size_t>(slot_ - 1)];
        }
    }
    // A slot still empty here counts as row 1, which is also how recorders without empty-slot
    // support take it. Larger numbers are held at the seventh row.
    if (interval_ == 0 || interval_ > 7)
        interval_ = interval_ == 0 ? 1 : 7;
}

TNmsCalcCounts TNmsSimulation::Counts() const
{
    TNmsCalcCounts c;
    c.Total = total_;
    c.Part1 = partCount_[0];
    c.Part2 = partCount_[1];
    // The third figure is a real part count only for these types; for the others it is the number
    // of saved buffers. Transmissions works in the same way: outside the radio types it returns
    // part 5, where HeartActivity counts its heart buffers. MemoryLeft and ChargeLeft are for Run
    // to fill in.
    c.Part3 = In(type_, {36, 38, 40, 41, 43}) || (type_ == PelluneTiltNr && PelluneTiltAbove22()) ? partCount_[2]
                                                                                                 : savedBuffers_;
    c.Part4 = partCount_[3];
    c.Transmissions = In(type_, {20, 22, 23}) ? rfTransmissions_ : partCount_[4];
    c.AtCount = type_ == TavikKestoAtHrtNr ? atTransmissions_ : 0;
    c.ChargeUsed = charge_;
    return c;
}

// After a full memory the radio and acoustic recorders go on measuring and
// transmitting without storing, in the row where the memory filled.
void TNmsSimulation::Continue()
{
    TNmsContinuation& extra = NmsContinuation();
    const TCalcInterval& r = row();
    // The row does not change any more, because EndOfInterval is not called from here on. The
    // interval charge can therefore be worked out once.
    const double uc = SleepPerHour(row_) * r.Seconds / 3600.0 + static_cast<double>(row_.AWake) * r.HmsSum;
    const double bel = settings_.BEL;
    while (charge_ < bel) {
        const double before = charge_;
        if (type_ == TavikKestoAtHrtNr)
            ++extra.ExtraAtMeasurements;
        else
            ++extra.ExtraRfMeasurements;
        ++sinceSecondary_;
        Advance();
        // Raised without Records, so the measurement is counted but memory_ stays where it was.
        partCount_[0] += 1;
        charge_ += uc + q_[0];
        if (r.Kind <= 2 && (r.Kind == 0 || SecondaryDue())) {
            sinceSecondary_ = 0;
            if (type_ == TavikKestoAtHrtNr) {
                charge_ += r.Settings.BigHrBufferOn ? (q_[1] + q_[7]) * 2.5 : q_[1] + q_[7];
                if (NewSequenceRecord().AcousticOption) {
                    const int32_t k = transmissionsPerInterval_[rowIndex()];
                    charge_ += (k + 1) * 18.0;
                    extra.ExtraAtTransmissions += k + 1;
                }
            } else {
                charge_ += type_ == TavikQuelpRfHrtNr ? q_[1] + q_[2] + q_[7] : q_[2];
                ++extra.ExtraRfTransmissions;
            }
            Blink();
        }
        // A step that adds no charge would never reach the budget, so the loop ends there.
        if (!(charge_ > before))
            break;
    }
    extra.BatteryEmptyTime = clock_ / SecondsPerDay;
}

TStop TNmsSimulation::Run()
{
    TNmsCalcResult& result = NmsCalcResult();
    TNmsExperimentPeriod& experiment = NmsExperimentPeriod();
    const double sdt = settings_.SDT;
    const uint16_t days = NewSequenceRecord().CalculatorDays;
    if (type_ == ltRimolog || type_ >= LoggerTypeCount)
        return TStop::Unsupported;

    Prepare();
    const double bel = settings_.BEL;
    const double totMem = settings_.TotMEM;
    bool batteryChecked = false;
    for (;;) {
        // The order within a round matters: the interval charge for the current row, the step, the
        // stop and stall tests, the change of row, and only then the events.
        ComputeIntervalCharge();
        const double chargeBefore = charge_;
        const double memoryBefore = memory_;
        const int64_t clockBefore = clock_;
        Step();
        if (stop_ != TStop::None)
            return stop_;
        // A step that measures nothing, takes no time and costs nothing (an
        // activity row of a kind these recorders do not run) would repeat
        // for ever.
        if (charge_ == chargeBefore && memory_ == memoryBefore && clock_ == clockBefore)
            return TStop::Stalled;
        // A step may add two measurements and pass the target, hence the at-least comparison.
        // EndOfInterval may already have moved on, so an event in the last step of a row names the
        // slot that follows.
        if (inInterval_ >= row().Count)
            EndOfInterval();
        // The events record where the sequence stands after the step.
        const uint8_t stepSlot = static_cast<uint8_t>(slot_);
        const uint8_t stepInterval = static_cast<uint8_t>(interval_);
        const int32_t stepCycle = cycle_;
        const int32_t stepMeasurement = inInterval_;

        const double time = clock_ / SecondsPerDay;
        const double span = time - sdt;
        bool finished = false;
        // Battery and memory are tested separately, so both may be recorded in the same step. The
        // loop ends only after both tests and the check of the experiment period.
        if (!batteryChecked && charge_ >= bel) {
            batteryChecked = true;
            finished = true;
            result.BatteryOut = true;
            result.BatteryOutTime = time;
            result.BatteryOutDays = TruncToInt(span);
            // The fraction of the last day in whole hours: a span of 12.75 days gives 12 days and
            // 18 hours.
            result.BatteryOutHours = static_cast<uint16_t>(TruncToInt((span - std::trunc(span)) * 24));
            result.BatteryOutBytes = TruncToInt(memory_);
            result.BatteryOutSlot = stepSlot;
            result.BatteryOutInterval = stepInterval;
            result.BatteryOutCycle = stepCycle;
            result.BatteryOutMeasurement = stepMeasurement;
            result.BatteryOutCounts = Counts();
            result.BatteryOutCounts.MemoryLeft = static_cast<int64_t>(std::trunc(totMem - memory_));
        }
        if (memory_ >= totMem) {
            finished = true;
            result.MemoryFull = true;
            result.MemoryFullTime = time;
            result.MemoryFullDays = TruncToInt(span);
            result.MemoryFullHours = static_cast<uint16_t>(TruncToInt((span - std::trunc(span)) * 24));
            result.MemoryFullSlot = stepSlot;
            result.MemoryFullInterval = stepInterval;
            result.MemoryFullCycle = stepCycle;
            result.MemoryFullMeasurement = stepMeasurement;
            result.SavedMeasurements = savedInWater_;
            result.MemoryFullCounts = Counts();
            result.MemoryFullCounts.ChargeLeft = bel - charge_;
        }
        // Notes the state once, in the first step that reaches the planned days, and lets the run
        // go on. If battery or memory gives out earlier, Ended stays false.
        if (!experiment.Ended && TruncToInt(span) >= days) {
            experiment.Ended = true;
            experiment.Time = time;
            experiment.Counts = Counts();
            experiment.Counts.MemoryLeft = static_cast<int64_t>(std::trunc(totMem - memory_));
            // Replaces the charge that Counts set, with q_[7] added on top. ChargeLeft is taken
            // from this raised figure, so it has to be set afterwards.
            experiment.Counts.ChargeUsed = charge_ + q_[7];
            experiment.Counts.ChargeLeft = bel - experiment.Counts.ChargeUsed;
        }
        if (finished)
            break;
    }

    // Continuing makes sense only if the memory filled first and charge is left. It changes the
    // continuation results and the running counters, while the figures stored for the full memory
    // stay.
    if (result.MemoryFull && !result.BatteryOut && charge_ < bel && In(type_, {20, 22, 23, 44}))
        Continue();

    // Charge per week, from the event that ended the run.
    const bool fromBattery = result.BatteryOut;
    const int32_t d = fromBattery ? result.BatteryOutDays : result.MemoryFullDays;
    const int32_t h = fromBattery ? result.BatteryOutHours : result.MemoryFullHours;
    const double used = fromBattery ? result.BatteryOutCounts.ChargeUsed : result.MemoryFullCounts.ChargeUsed;
    const double hours = static_cast<double>(d) * 24 + h;
    // Scales the charge to 168 hours: 120 used in 10 days gives 120 / 240 * 168 = 84. A run
    // shorter than an hour has no usable divisor and returns its charge unscaled. If both events
    // fell in one step, the battery figures are used.
    state().WeeklyBatteryUse = hours == 0 ? used : used / hours * 24 * 7;
    return TStop::None;
}

}  // namespace

// The accessors return references into the shared state, not copies. A caller that keeps one sees
// the next calculation overwrite it.
TNmsCalcResult& NmsCalcResult() { return state().Result; }
double& NmsWeeklyBatteryUse() { return state().WeeklyBatteryUse; }
TNmsExperimentPeriod& NmsExperimentPeriod() { return state().Experiment; }
TNmsContinuation& NmsContinuation() { return state().Continuation; }
int32_t& SelectedMemorySize() { return state().SelectedMemorySize; }
int32_t& MemorySizeChoice() { return state().MemorySizeChoice; }
int32_t& FennoTemperature() { return state().FennoTemperature; }

void SetSimpleEstimateReportSource(std::function<bool()> ASource)
{
    state().SimpleSource = std::move(ASource);
}

bool SimpleEstimateReport()
{
    // Calling an empty std::function throws, so a source that was never set, or was cleared,
    // counts as no report.
    return state().SimpleSource ? state().SimpleSource() : false;
}

double NmsIntervalCharge(const TCalcInterval& AInterval)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const TRec& row = LoggerTypeTable[type];
    const double wake = static_cast<double>(row.AWake) * AInterval.HmsSum;
    // This variant has its own fixed figures and ignores the type table: one hour costs 0.57, plus
    // 0.00342 for each unit of HmsSum.
    if (type == TavikQuelpNr && QuelpSubType2())
        return 0.57 * AInterval.Seconds / 3600.0 + 0.00342 * AInterval.HmsSum;
    if (type == TavikFennoNr) {
        // The Fenno recorder draws more sleep current when it is warm.
        const double t = FennoTemperature();
        const double decay = static_cast<double>(row.ADecay);
        double perHour = SleepPerHour(row);
        // Above 24 a temperature term takes the place of the sleep figure; the decay figure stays.
        // At 150 the first line adds 97.0. Both lines give 14.8 at 100, so there is no jump there,
        // and the higher limit must be tested first.
        if (t > 100)
            perHour = decay + 1.644 * t - 149.6;
        else if (t > 24)
            perHour = decay + 0.064 * t + 8.4;
        return perHour * AInterval.Seconds / 3600.0 + wake;
    }
    return SleepPerHour(row) * AInterval.Seconds / 3600.0 + wake;
}

QString NmsReportFileName()
{
    const TCurrentLogger& logger = CurrentLogger();
    // Without a selected or named recorder the type name is used, so such estimates of one type
    // share a single file.
    const QString base = logger.RecorderNotSelected || logger.RecorderName.isEmpty() ? TypeName(logger.TypeNr())
                                                                                     : logger.RecorderName;
    return ProgramFolder() + QStringLiteral("/NMS/") + base + QStringLiteral(".NMS");
}

void CalculateNmsUsage(const TCalcIntervals& AIntervals)
{
    TCurrentLogger& logger = CurrentLogger();
    TCD_SET& settings = BatteryCalcSettings();
    const QString fileName = NmsReportFileName();

    // The old report goes first, so an estimate that stops early leaves no outdated file behind.
    // If it cannot be removed, nothing has been cleared yet and the former results stay.
    if (QFile::exists(fileName) && !QFile::remove(fileName)) {
        ThreadSafeMessageBox(QStringLiteral("File handle error"),
                             fileName + QStringLiteral(" is beeing used (by another program)\rTerminating Calculation"),
                             MB_ICONERROR | MB_SETFOREGROUND, true);
        return;
    }

    state().Result = TNmsCalcResult();
    state().WeeklyBatteryUse = 0;
    state().Experiment = TNmsExperimentPeriod();
    state().Continuation = TNmsContinuation();

    // The chosen size counts only while no recorder is selected and a size is set; otherwise the
    // recorder's own memory size is used.
    settings.TotMEM = logger.RecorderNotSelected && SelectedMemorySize() > 0 ? SelectedMemorySize() : GetMemorySize();

    const TLoggerType type = logger.TypeNr();
    // Must come before the table lookup and the simulation, which both index by type. An empty
    // report file is written in this case, and a failure to write it is passed over.
    if (type == ltRimolog || type >= LoggerTypeCount) {
        ThreadSafeMessageBox(QString::fromLatin1(EstimateErrorCaption), QString::fromLatin1(EstimateErrorText),
                             MB_ICONERROR | MB_SETFOREGROUND, true);
        try {
            WriteTextFileLines(fileName, {});
        } catch (const EFileError&) {
        }
        return;
    }

    // The charge spent before the start, as far away in the past as in the
    // future: sleep and one wake-up a minute.
    const TRec& row = LoggerTypeTable[type];
    // A start two days away gives 48 hours of sleep and 2880 wake-ups. The absolute value makes a
    // start in the past cost the same.
    const double hours = std::fabs(settings.SDT - Now()) * 24.0;
    const double before = SleepPerHour(row) * hours + hours * 60.0 * static_cast<double>(row.AWake);
    // Changes the shared settings, not a copy; Run then reads this lowered budget.
    settings.BEL -= static_cast<int32_t>(RoundEven(before));

    TNmsSimulation simulation(AIntervals, CalcIntervalTable().Sequence);
    const TStop stop = simulation.Run();
    // The results filled up to the stop are left in the state, but no report is written. The old
    // file was removed above, so none exists afterwards.
    if (stop == TStop::BadBurst || stop == TStop::Stalled) {
        const QString reason = stop == TStop::BadBurst
                                   ? QStringLiteral("An interval has no valid activity burst setting")
                                   : QStringLiteral("An interval of the sequence takes no measurement");
        ThreadSafeMessageBox(QString::fromLatin1(EstimateErrorCaption),
                             reason + QStringLiteral("\rTerminating battery calculation"),
                             MB_ICONERROR | MB_SETFOREGROUND, true);
        return;
    }

    // The report shows the sequence as the settings image encodes it; the
    // encoding runs on a copy so that the live settings image stays as it is.
    // The heart filter row of the sequence, as the run will program it.
    SelectHeartFilterRow(NewSequenceRecord().HeartFilterNumber);
    const TRegisterImage live = ParameterImage();
    TRegisterImage work = live;
    // The copy is enlarged to at least 256 registers, or more if the type has more. Putting the
    // live image back also brings back its former size.
    const int size = std::max<int>(LoggerTypeTable[type].MaxInd, 256);
    if (work.Size() < size)
        work.Resize(size);
    ParameterImage() = work;
    try {
        EncodeNmsSettings();
    } catch (const std::exception&) {
        // The block then shows the image as it stood; the estimate stands.
    }
    const TRegisterImage encoded = ParameterImage();
    // Stands after the catch, so the live image also returns when the encoding failed. The report
    // gets the encoded copy and does not depend on the shared image for it.
    ParameterImage() = live;

    try {
        WriteTextFileLines(fileName, NmsReportLines(fileName, encoded));
    } catch (const EFileError& e) {
        ThreadSafeMessageBox(QStringLiteral("File handle error"), e.Message(), MB_ICONERROR | MB_SETFOREGROUND, true);
    }
}

// The nested steps of the conversion pass: the first and second temperature
// into the pass variables, the frame-layout flags of the interval in force,
// the unpacking of stationary and compass frames with the binary zero
// correction, and the two measurements of a T-D-Ti frame with their rows.
#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "../common/test_support.h"
#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_reporter.h"
#include "conversion/conversion_utils.h"
#include "conversion/frame_unpacking.h"
#include "conversion/output_setup.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/out_of_range.h"

namespace {

// Errors are kept as caption, colon and text; progress and plain messages are dropped.
class TSilentReporter : public IConversionReporter {
public:
    void Progress(int) override {}
    void Message(const QString&, const QString&) override {}
    void Error(const QString& ACaption, const QString& AText) override { Errors << ACaption + QLatin1Char(':') + AText; }
    QStringList Errors;
};

// Holds what a conversion pass is built from, so that a test can call a single nested step without
// running a whole conversion. The steps also read global settings, the recorder type and the pass
// state, so SetUp and TearDown both reset these and a test sets only what it depends on.
class FrameStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        SetTDTiRowChecks(nullptr, nullptr);
    }
    // The row checks are function pointers that outlive a test, so they are cleared here as well
    // as in SetUp. The pass is destroyed before the pass state and the globals are reset, so it
    // never stands on a state that was cleared under it.
    void TearDown() override
    {
        SetTDTiRowChecks(nullptr, nullptr);
        Pass.reset();
        ResetPassState();
        ResetGlobals();
    }

    // Selects the recorder, clears the pass state and builds a new pass. The type is read back
    // because a step run with another type would take a different branch and the test would
    // mislead. Whatever a test puts into the pass state must come after this call, or the reset
    // wipes it; Parameters and Sets are filled before it. A second call destroys the earlier pass,
    // so an older reference must not be used any more.
    TConversionPass& MakePass(TLoggerType AType, uint8_t AFirmware = 1)
    {
        CurrentLogger().SetTypeNr(AType);
        EXPECT_EQ(CurrentLogger().TypeNr(), AType);
        CurrentLogger().SetRecVersion(AFirmware);
        ResetPassState();
        Pass = std::make_unique<TConversionPass>(Parameters, TConvertOOR{T, P, Ti, C, L, A}, Sets, Reporter);
        return *Pass;
    }

    // The interval in force: row 1 with the given switches.
    static void IntervalRow(bool ASecondaryOn, bool ASelectFirst, uint8_t ASecondaryCount)
    {
        TIntervalFeatures& row = IntervalFeatures()[0];
        row = TIntervalFeatures();
        row.SecondaryOn = ASecondaryOn ? 1 : 0;
        row.SelectFirst = ASelectFirst ? 1 : 0;
        row.SecondaryCount = ASecondaryCount;
        // The index counts from 1, so 1 selects the element at 0 filled above.
        ConvIntervalIndex() = 1;
    }

    TConvertParameters Parameters;
    TOOR T, P, Ti, C, L;
    TOORArray A;
    TDataSets Sets;
    TSilentReporter Reporter;
    // Declared after the records, sets and reporter it is built from, so the reverse order of
    // destruction ends the pass before them.
    std::unique_ptr<TConversionPass> Pass;
};

// ---------------------------------------------------------------- temperatures

TEST_F(FrameStepsTest, FirstTemperatureIntoThePassVariables)
{
    // T = -10 + raw / 100 degrees Celsius.
    TempConstants() = THC{};
    TempConstants()[0] = -10.0;
    TempConstants()[1] = 0.01;
    FixedCorrectionTemperature() = 20.0;

    // Temp is expected in the output unit, Comp in Celsius whatever the output unit is, and Ref is
    // the reference temperature for compensation.
    struct TCase {
        const char* Name;
        TLoggerType Type;
        bool Fahrenheit;
        bool Reconvert;
        bool FixedOn;
        bool Offset;
        double Temp, Comp, Ref;
    };
    // Raw 2000 gives -10 + 20 = 10 degrees Celsius, which is 50 Fahrenheit. The offset of 1.5 is
    // subtracted: 10 - 1.5 = 8.5, in the output and the compensation values alike. The fixed
    // reference of 20 replaces the measured one only if the switch is on, the pass is a
    // reconversion and the recorder has a pressure sensor; the two rows after it each take away
    // one of these conditions.
    const std::vector<TCase> cases = {
        {"Celsius", TavikZibboNr, false, false, false, false, 10.0, 10.0, 10.0},
        {"Fahrenheit: output unit only", TavikZibboNr, true, false, false, false, 50.0, 10.0, 10.0},
        {"fixed reference on a reconversion", TavikZibboNr, false, true, true, false, 10.0, 10.0, 20.0},
        {"fixed reference needs a reconversion", TavikZibboNr, false, false, true, false, 10.0, 10.0, 10.0},
        {"fixed reference needs a pressure sensor", TavikQuelpHRTNr, false, true, true, false, 10.0, 10.0, 10.0},
        {"user offset", TavikZibboNr, false, false, false, true, 8.5, 8.5, 8.5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each setting is assigned in every round, since globals and Parameters would otherwise
        // carry over from the case before.
        TempUnits().FType = c.Fahrenheit ? eFahrenheit : eCelsius;
        FixedCorrectionTemperatureOn() = c.FixedOn;
        // The offset stands at 1.5 in all cases, so the rows that still expect 10.0 show that
        // AOffsetAdjustTemp alone decides whether it is applied.
        TemperatureOffset().FValue = 1.5;
        Parameters.AIsReconvert = c.Reconvert;
        Parameters.AOffsetAdjustTemp = c.Offset;
        TConversionPass& pass = MakePass(c.Type);
        pass.S.RawTemp = 2000;
        // An arbitrary marker that no conversion here would produce; it shows below whether the
        // first step touches the second sample.
        pass.S.Temp2 = -77.0;
        ConvertFirstTemperature(pass);
        EXPECT_EQ(pass.S.RawTemp, 2000);
        EXPECT_DOUBLE_EQ(pass.S.TempRawExt, 2000.0);
        EXPECT_DOUBLE_EQ(pass.S.Temp, c.Temp);
        EXPECT_DOUBLE_EQ(pass.S.TempC, c.Temp);
        EXPECT_DOUBLE_EQ(pass.S.TempComp, c.Comp);
        EXPECT_DOUBLE_EQ(pass.S.TempCelsius, c.Comp);
        EXPECT_DOUBLE_EQ(pass.S.TempCelsiusCopy, c.Comp);
        EXPECT_DOUBLE_EQ(pass.S.TempCDouble, c.Comp);
        EXPECT_DOUBLE_EQ(pass.S.TempRef, c.Ref);
        EXPECT_EQ(pass.S.TempDvCode, 0);
        EXPECT_FALSE(pass.S.TempDvFlag);
        EXPECT_DOUBLE_EQ(pass.S.Temp2, -77.0);  // the second sample is left alone
    }
}

TEST_F(FrameStepsTest, ARawValueOutsideTheFullScaleIsFlaggedAndReplaced)
{
    TempConstants() = THC{};
    TempConstants()[0] = -10.0;
    TempConstants()[1] = 0.01;
    DvCorrectionMode() = 2;  // the violated limit replaces the value
    TConversionPass& pass = MakePass(TavikZibboNr);
    // 5000 lies above the full scale of 4095, so 4095 takes its place and the result is -10 +
    // 40.95 = 30.95 degrees instead of 40.
    pass.S.RawTemp = 5000;
    ConvertFirstTemperature(pass);
    EXPECT_EQ(pass.S.TempDvCode, OorAbove);
    EXPECT_TRUE(pass.S.TempDvFlag);
    // The bin converted is the replacement, and it stands in RawTemp.
    EXPECT_EQ(pass.S.RawTemp, 4095);
    EXPECT_DOUBLE_EQ(pass.S.TempRawExt, 4095.0);
    EXPECT_DOUBLE_EQ(pass.S.TempComp, -10.0 + 40.95);
}

TEST_F(FrameStepsTest, SecondTemperatureIntoTheSecondSample)
{
    TempConstants() = THC{};
    TempConstants()[0] = -10.0;
    TempConstants()[1] = 0.01;
    TempUnits().FType = eFahrenheit;
    TConversionPass& pass = MakePass(TavikZibboNr);
    // Raw 1000 is 0 degrees Celsius or 32 Fahrenheit, raw 3000 is 20 Celsius or 68 Fahrenheit. The
    // first sample has to be converted before the second: the reference then moves from 0 to 20,
    // which shows that the later sample overwrites it while the other values of the first stay.
    pass.S.RawTemp = 1000;
    ConvertFirstTemperature(pass);
    pass.S.RawTemp2 = 3000;
    ConvertSecondTemperature(pass);
    EXPECT_EQ(pass.S.RawTemp2, 3000);
    EXPECT_DOUBLE_EQ(pass.S.Temp2, 68.0);
    EXPECT_DOUBLE_EQ(pass.S.Temp2C, 68.0);
    EXPECT_DOUBLE_EQ(pass.S.Temp2Comp, 20.0);
    EXPECT_DOUBLE_EQ(pass.S.Temp2CDouble, 20.0);
    EXPECT_DOUBLE_EQ(pass.S.Temp2RawExt, 3000.0);
    // One compensation reference for both samples: the later one.
    EXPECT_DOUBLE_EQ(pass.S.TempRef, 20.0);
    // The first sample keeps its values.
    EXPECT_DOUBLE_EQ(pass.S.Temp, 32.0);
    EXPECT_DOUBLE_EQ(pass.S.TempComp, 0.0);
}

// ---------------------------------------------------------------- frame-layout flags

TEST_F(FrameStepsTest, PairFrameFlagsFollowTheIntervalInForce)
{
    // Count is the limit in the interval row, Counted the running counter before the call and
    // CountedAfter the counter the call leaves behind.
    struct TCase {
        bool SecondaryOn, SelectFirst;
        uint8_t Count;
        uint16_t Counted;
        bool TempPair, PressPair;
        uint16_t CountedAfter;
    };
    // Another secondary measurement is due while Counted + 1 < Count. With a count of 3 that holds
    // for 0 and 1 but not for 2, where 2 + 1 = 3. SelectFirst then chooses which of the two flags
    // is raised, so they are never both set. The counter is only changed when the secondary
    // measurement is off.
    const std::vector<TCase> cases = {
        {false, true, 3, 2, false, false, 0},  // secondary off: cleared, count reset
        {true, true, 3, 0, true, false, 0},
        {true, true, 3, 1, true, false, 1},
        {true, true, 3, 2, false, false, 2},   // the last of the cycle is due as primary
        {true, true, 0, 200, true, false, 200},  // no count: always more
        {true, false, 3, 0, false, true, 0},
        {true, false, 3, 2, false, false, 2},
    };
    TPassState& S = PassState();
    for (const TCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.SecondaryOn << c.SelectFirst << int(c.Count) << " " << c.Counted);
        IntervalRow(c.SecondaryOn, c.SelectFirst, c.Count);
        S.SecondaryCount = c.Counted;
        // Both flags start raised, so a false result proves that the call clears them and does not
        // merely leave them alone.
        S.TempPairFrame = S.PressPairFrame = true;
        SetPairFrameFlags(S);
        EXPECT_EQ(S.TempPairFrame, c.TempPair);
        EXPECT_EQ(S.PressPairFrame, c.PressPair);
        EXPECT_EQ(S.SecondaryCount, c.CountedAfter);
        // The pitch-roll and tilt families follow the same rule.
        S.SecondaryCount = c.Counted;
        SetPrFrameFlags(S);
        EXPECT_EQ(S.PrPressFrame, c.TempPair);
        EXPECT_EQ(S.PrAxisFrame, c.PressPair);
        S.SecondaryCount = c.Counted;
        SetTiltFrameFlags(S);
        EXPECT_EQ(S.TiltSecondFrame, c.TempPair);
        EXPECT_EQ(S.TiltAxisFrame, c.PressPair);
    }
}

TEST_F(FrameStepsTest, LightFrameFlags)
{
    TPassState& S = PassState();
    // Any number above 0 will do here; with 0 all the flags would be cleared, as the end of this
    // test shows.
    S.MeasNr = 5;
    using F = std::array<bool, 4>;
    struct TCase {
        bool SecondaryOn, SelectFirst;
        uint8_t Count;
        uint16_t Counted;
        F Flags;
    };
    // The first two flags belong to SelectFirst on, the last two to SelectFirst off. Within a pair
    // the second is raised while Counted + 3 < Count, otherwise the first: 4 + 3 = 7 is below 8,
    // but 5 + 3 = 8 is not. A count of 0 sets no limit, so 9 still raises the second.
    const std::vector<TCase> cases = {
        {false, true, 8, 0, F{false, false, false, false}},
        {true, true, 8, 4, F{false, true, false, false}},   // 4 + 3 < 8
        {true, true, 8, 5, F{true, false, false, false}},
        {true, false, 8, 4, F{false, false, false, true}},
        {true, false, 8, 5, F{false, false, true, false}},
        {true, false, 0, 9, F{false, false, false, true}},
    };
    for (const TCase& c : cases) {
        IntervalRow(c.SecondaryOn, c.SelectFirst, c.Count);
        S.SecondaryCount = c.Counted;
        SetLightFrameFlags(S);
        EXPECT_EQ(S.LightFrameFlags, c.Flags) << c.SecondaryOn << c.SelectFirst << " " << c.Counted;
    }
    // Before the first measurement nothing is secondary.
    IntervalRow(true, true, 8);
    // The same row and counter raised the second flag above, so the measurement number 0 alone
    // makes the difference. The counter is cleared too, so that the first cycle starts from 0.
    S.MeasNr = 0;
    S.SecondaryCount = 4;
    SetLightFrameFlags(S);
    EXPECT_EQ(S.LightFrameFlags, (F{false, false, false, false}));
    EXPECT_EQ(S.SecondaryCount, 0);
}

TEST_F(FrameStepsTest, HeartRateAndActivityCyclesCloseEverySecondAndThirdRecord)
{
    // The loops below never touch the counter themselves: the setters advance it and start it
    // again, so one call stands for one record. With a count of 3 the heart rate closes on calls
    // 2, 4 and 6, the activity on calls 3 and 6.
    IntervalRow(true, true, 3);
    TPassState& S = PassState();
    S.MeasNr = 1;
    std::vector<bool> heart, activity;
    for (int i = 0; i < 6; ++i) {
        SetHrCycleFlag(S);
        heart.push_back(S.HrCycleEndFrame);
    }
    // Starts the activity cycle from 0, so that nothing left over by the heart-rate loop can shift
    // it.
    S.SecondaryCount = 0;
    for (int i = 0; i < 6; ++i) {
        SetActCycleFlag(S);
        activity.push_back(S.ActCycleEndFrame);
    }
    EXPECT_EQ(heart, (std::vector<bool>{false, true, false, true, false, true}));
    EXPECT_EQ(activity, (std::vector<bool>{false, false, true, false, false, true}));

    // Without a secondary measurement, or before the first measurement, no cycle ends.
    for (auto [on, measNr] : {std::pair{false, 1}, std::pair{true, 0}}) {
        IntervalRow(on, true, 1);
        S.MeasNr = measNr;
        // The counter and the flag are preset to values the call has to clear; from 0 and false
        // the checks below would pass even if it did nothing.
        S.SecondaryCount = 2;
        S.HrCycleEndFrame = true;
        SetHrCycleFlag(S);
        EXPECT_FALSE(S.HrCycleEndFrame);
        EXPECT_EQ(S.SecondaryCount, 0);
    }
}

TEST_F(FrameStepsTest, FrameLayoutFlagsByRecorderFamily)
{
    TPassState& S = PassState();
    S.MeasNr = 1;
    // A count of 0 sets no limit, so the pair, pitch-roll, tilt and light families raise their
    // flag for a further secondary measurement whatever the counter holds. Each call is checked by
    // a flag of its own family, which shows that the recorder type leads to the right setter.
    IntervalRow(true, true, 0);
    SetFrameLayoutFlags(S, TavikZibboNr, false);
    EXPECT_TRUE(S.TempPairFrame);
    SetFrameLayoutFlags(S, TavikPRNr, false);
    EXPECT_TRUE(S.PrPressFrame);
    SetFrameLayoutFlags(S, TavikGeoMagNr, false);
    EXPECT_TRUE(S.TiltSecondFrame);
    SetFrameLayoutFlags(S, TavikBirdNr, false);
    EXPECT_TRUE(S.LightFrameFlags[1]);
    // With a count of 1 the very first record closes the cycle, so one call is enough for each of
    // the two cycle families.
    IntervalRow(true, true, 1);
    SetFrameLayoutFlags(S, TavikKestoHrtNr, true);
    EXPECT_TRUE(S.HrCycleEndFrame);
    SetFrameLayoutFlags(S, TavikQuelpActNr, false);
    EXPECT_TRUE(S.ActCycleEndFrame);
}

TEST_F(FrameStepsTest, CountingTwoSampleFrames)
{
    TPassState& S = PassState();
    S.SecondaryCount = 1;
    // The 7 is there to be overwritten: with true the count in the interval is set to 2, the two
    // samples of the frame, while the secondary counter is increased by 2, from 1 to 3.
    ConvCountInInterval() = 7;
    CountPairSamples(S, true);
    EXPECT_EQ(ConvCountInInterval(), 2);
    EXPECT_EQ(S.SecondaryCount, 3);
    // With false one sample is added, from 3 to 4, but only if the interval has not just changed;
    // in the last call the counter therefore stays at 4.
    IntervalJustChanged() = false;
    CountPairSamples(S, false);
    EXPECT_EQ(S.SecondaryCount, 4);
    IntervalJustChanged() = true;
    CountPairSamples(S, false);
    EXPECT_EQ(S.SecondaryCount, 4);
}

// ---------------------------------------------------------------- unpacking

std::array<uint16_t, 20> Values(std::initializer_list<int> AValues)
{
    // Each entry is one byte of a frame, low byte first within a word, and the entries after the
    // list stay 0. The list may hold at most 20 values, the size of the array.
    std::array<uint16_t, 20> v{};
    size_t i = 0;
    for (int x : AValues)
        v[i++] = static_cast<uint16_t>(x);
    return v;
}

TEST_F(FrameStepsTest, BinaryZeroCorrection)
{
    // Temperature words 1200, 0, 1210 (0x04B0, 0, 0x04BA), pressure 500, 0, 0.
    const std::vector<std::array<uint16_t, 20>> frames = {
        Values({0xB0, 0x04, 0xF4, 0x01}), Values({0, 0, 0, 0}), Values({0xBA, 0x04, 0, 0})};
    // With the correction on, a word of 0 is replaced by the last good word of its own channel.
    // The third frame shows that the channels are independent: its temperature 1210 is taken as it
    // is, while its pressure is still filled with the 500 from two frames earlier.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        BinZeroCorrectionOn() = on;
        // The last good words are kept in the pass state. Without this reset the second round
        // would start with those of the first.
        ResetPassState();
        TPassState& S = PassState();
        std::vector<int> temps, presses;
        for (const auto& f : frames) {
            const TTempPressWords w = UnpackTempPressWords(S, f);
            temps.push_back(w.Temp);
            presses.push_back(w.Press);
        }
        if (on) {
            EXPECT_EQ(temps, (std::vector<int>{1200, 1200, 1210}));
            EXPECT_EQ(presses, (std::vector<int>{500, 500, 500}));
        } else {
            EXPECT_EQ(temps, (std::vector<int>{1200, 0, 1210}));
            EXPECT_EQ(presses, (std::vector<int>{500, 0, 0}));
        }
    }
    // The first frame of a pass has no last good word: its 0 stays.
    BinZeroCorrectionOn() = true;
    ResetPassState();
    const TTempPressWords first = UnpackTempPressWords(PassState(), Values({0, 0, 9, 0}));
    EXPECT_EQ(first.Temp, 0);
    EXPECT_EQ(first.Press, 9);
}

TEST_F(FrameStepsTest, StationaryFrameWordsAndTheirOrder)
{
    // Temperature 0x0102, pressure 0x0304, W1 = 0x1111, W2 = 0x2222, W3 = 0x3333,
    // after two values that are not part of the frame.
    const auto v = Values({9, 9, 0x02, 0x01, 0x04, 0x03, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33});
    for (TLoggerType type : {PelluneTiltNr, PelluneCompassNr, PelluneRoderUsbNr}) {
        SCOPED_TRACE(int(type));
        ResetPassState();
        // The 2 is the place where the frame starts: temperature at 2 and 3, pressure at 4 and 5,
        // axis words from 6 on, which is why UnpackAxisWords is given 6 below.
        const TStationaryWords w = UnpackStationaryFrame(PassState(), type, v, 2);
        EXPECT_EQ(w.Temp, 0x0102);
        EXPECT_EQ(w.Press, 0x0304);
        const bool tiltOrCompass = type == PelluneTiltNr || type == PelluneCompassNr;
        // W3 comes first for all three types; only the order of W1 and W2 depends on the recorder.
        const std::array<uint16_t, 3> expected = tiltOrCompass ? std::array<uint16_t, 3>{0x3333, 0x1111, 0x2222}
                                                               : std::array<uint16_t, 3>{0x3333, 0x2222, 0x1111};
        EXPECT_EQ(w.Axis, expected);
        EXPECT_EQ(UnpackAxisWords(type, v, 6), expected);
    }
}

TEST_F(FrameStepsTest, CompassFrame)
{
    // Words are signed, low byte first: 0xFC00 is 64512, and 64512 - 65536 = -1024.
    EXPECT_EQ(WordFromBytes(0x00, 0x04), 1024);
    EXPECT_EQ(WordFromBytes(0x00, 0xFC), -1024);
    EXPECT_EQ(WordFromBytes(0xFF, 0xFF), -1);
    // U 1, V 2, W -3; X 1024, Y -1024, Z 512; heading 3599, pitch -15, roll 300, Ti 1234.
    const auto v = Values({1, 0, 2, 0, 0xFD, 0xFF, 0x00, 0x04, 0x00, 0xFC, 0x00, 0x02, 0x0F, 0x0E, 0xF1, 0xFF,
                           0x2C, 0x01, 0xD2, 0x04});
    TCompassFrame f;
    DecodeCompassFrame(v, f);
    EXPECT_EQ(f.UMag, 1);
    EXPECT_EQ(f.VMag, 2);
    EXPECT_EQ(f.WMag, -3);
    // X, Y and Z are scaled by 1000 / 1024, so 1024 becomes 1000 and 512 becomes 500. The magnetic
    // values and the angles are taken over unscaled.
    EXPECT_EQ(f.XComp, 1000);
    EXPECT_EQ(f.YComp, -1000);
    EXPECT_EQ(f.ZComp, 500);
    EXPECT_EQ(f.Heading, 3599);
    EXPECT_DOUBLE_EQ(f.HeadingDouble, 3599.0);
    EXPECT_EQ(f.Pitch, -15);
    EXPECT_DOUBLE_EQ(f.PitchDouble, -15.0);
    EXPECT_EQ(f.Roll, 300);
    EXPECT_DOUBLE_EQ(f.RollDouble, 300.0);
    EXPECT_EQ(f.Ti, 1234);
    // 1 gives 0.977 mg, rounded to 1; 64 and 192 give 62.5 and 187.5 mg,
    // which go to the even neighbour.
    DecodeCompassFrame(Values({0, 0, 0, 0, 0, 0, 1, 0, 64, 0, 192, 0}), f);
    EXPECT_EQ(f.XComp, 1);
    EXPECT_EQ(f.YComp, 62);
    EXPECT_EQ(f.ZComp, 188);
}

// ---------------------------------------------------------------- T-D-Ti frames

class TDTiFramesTest : public FrameStepsTest {
protected:
    // The base has to run first because it resets the globals filled here. The format settings are
    // set up after their options, and the time stamps are armed last, once the start time and the
    // interval are known.
    void SetUp() override
    {
        FrameStepsTest::SetUp();
        DatFormatOptions() = TDatFormatOptions{1, 0, 0, 0, 0, 0};
        SetupDatFormatSettings();
        StartTimeFields() = TStartTimeFields{24, 3, 5, 10, 0, 0};
        // The T-D-Ti recorders alternate two intervals: one minute here.
        Interval1Seconds() = 60;
        // Far more repetitions than the two steps a test takes, so the interval does not run out.
        Interval1Count() = 1000;
        ArmTimeStamps(false);
    }

    // Makes a data set with the given number of series, all added before SetArrays is called. The
    // caller owns it and hands it to a slot of Sets.
    static std::unique_ptr<TData> Set(int ASeries)
    {
        auto set = std::make_unique<TData>();
        for (int i = 0; i < ASeries; ++i)
            set->AddSeries(0, QStringLiteral("S%1").arg(i), QStringLiteral("S%1").arg(i), 0, 0);
        set->SetArrays(16);
        return set;
    }
};

TEST_F(TDTiFramesTest, BothMeasurementsOfAFrameAreSteppedAndWritten)
{
    Sets[dkDAB] = Set(3);
    Sets[dkDAT] = Set(3);
    Sets[dkVOH] = Set(2);
    const QString dir = MakeTempDir(QStringLiteral("tdti"));
    const QString path = dir + QStringLiteral("/TEST.DAT");
    {
        // The inner block closes the file, and so writes it out, before SetupDataFiles opens it.
        QFile dad(dir + QStringLiteral("/TEST.DAD"));
        ASSERT_TRUE(dad.open(QIODevice::WriteOnly));
        dad.write("1\r\n");
    }
    TConversionPass& pass = MakePass(PelluneESnr);
    ASSERT_TRUE(SetupDataFiles(pass, path, dir + QStringLiteral("/TEST.DAD")));
    ASSERT_TRUE(CreateBtdFile(pass, path));
    TPassState& S = pass.S;
    // All six raw values differ, and the samples differ by 1, so a swapped channel or sample shows
    // up in the rows. They are set by hand, in place of a decoder.
    S.RawTi = 1111;
    S.RawTemp = 2222;
    S.RawPress = 3333;
    S.RawTi2 = 1112;
    S.RawTemp2 = 2223;
    S.RawPress2 = 3334;
    ConvertTDTiPair(pass);

    EXPECT_EQ(S.MeasNr, 2);
    TData& dab = *Sets[dkDAB];
    ASSERT_EQ(dab.DataCount2(), 2);
    // ReadMeas takes the series first and the row second; the series are temperature, pressure and
    // inner temperature in this order.
    EXPECT_EQ(dab.ReadMeas(0, 0), 2222);
    EXPECT_EQ(dab.ReadMeas(1, 0), 3333);
    EXPECT_EQ(dab.ReadMeas(2, 0), 1111);
    EXPECT_EQ(dab.ReadMeas(0, 1), 2223);
    EXPECT_EQ(dab.ReadMeas(1, 1), 3334);
    EXPECT_EQ(dab.ReadMeas(2, 1), 1112);
    // One minute apart, from the sequence start.
    EXPECT_DOUBLE_EQ(dab.XValue()[0], EncodeDateTime(2024, 3, 5, 10, 0, 0, 0));
    EXPECT_NEAR(dab.XValue()[1], EncodeDateTime(2024, 3, 5, 10, 1, 0, 0), 1e-9);
    EXPECT_EQ(Sets[dkDAT]->DataCount2(), 2);
    EXPECT_EQ(Sets[dkVOH]->DataCount2(), 2);
    // The results of each sample are kept for the decoders.
    EXPECT_DOUBLE_EQ(NestedSteps().Sample[0].CorrectedRawT, 2222.0);  // no inner-temperature correction
    EXPECT_EQ(NestedSteps().Sample[1].CorrectedRawTRounded, 2223);

    pass.S.Dump.CloseDump();
    pass.S.Dump.DetachDac();
    // The file must be committed before it is read back under its final name.
    S.Files.BtdFile.Commit();
    const QStringList lines = QString::fromLatin1(ReadAll(dir + QStringLiteral("/TEST.BTD"))).split(QStringLiteral("\r\n"));
    // 12 head lines, 2 rows, and the empty piece that split leaves after the last CR LF.
    ASSERT_EQ(lines.size(), 12 + 2 + 1);
    EXPECT_EQ(lines[12], QStringLiteral("1\t05.03.24 10:00:00\t2222\t0"));
    EXPECT_EQ(lines[13], QStringLiteral("2\t05.03.24 10:01:00\t2223\t0"));
}

// A row check that admits measurement 2 only. It reads the number from the pass state, so it
// relies on the step being made before the check.
bool OnlySecond(TConversionPass& APass)
{
    return APass.S.MeasNr == 2;
}

TEST_F(TDTiFramesTest, AMeasurementOutsideTheRangeIsSteppedButWritesNoRows)
{
    Sets[dkDAB] = Set(3);
    TConversionPass& pass = MakePass(PelluneESnr);
    SetTDTiRowChecks(&OnlySecond, nullptr);
    pass.S.RawTemp = 10;
    pass.S.RawTemp2 = 20;
    ConvertTDTiPair(pass);
    EXPECT_EQ(pass.S.MeasNr, 2);
    // The refused first measurement leaves no gap: the second stands in row 0 but keeps its
    // measurement number 2.
    ASSERT_EQ(Sets[dkDAB]->DataCount2(), 1);
    EXPECT_EQ(Sets[dkDAB]->ReadMeas(0, 0), 20);
    EXPECT_EQ(Sets[dkDAB]->MeasurementNumber(0), 2u);
}

}  // namespace

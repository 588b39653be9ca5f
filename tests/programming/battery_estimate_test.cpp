#include <gtest/gtest.h>

#include <QStringList>
#include <cmath>

#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "link/identity_flags.h"
#include "link/memory_pointer.h"
#include "programming/battery_estimate.h"
#include "recorded_boxes.h"
#include "test_support.h"

namespace {

class BatteryEstimateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        SetMessageBoxPresenter(&presenter);
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(nullptr);
        SetClockOverride({});
        ResetGlobals();
    }

    // A register image of the type with its identity, a full battery word,
    // the initiation time 01.06.2026 10:00:00 and the memory pointer bytes.
    static TRegisterImage& Rid(TLoggerType type, uint8_t version, uint16_t serial)
    {
        CurrentLogger().SetTypeNr(type);
        CurrentLogger().SetRecVersion(version);
        CurrentLogger().SetSerialNumber(serial);
        TRegisterImage& rid = RIDImage();
        rid = TRegisterImage(std::max<int>(LoggerTypeTable[type].MaxInd, 256));
        rid.SetWord(4, serial);
        rid[9] = version;
        rid.SetWord(16, 0xFFFF);
        rid[18] = 1;
        rid[19] = 6;
        rid[20] = 26;
        rid[21] = 0;
        rid[22] = 0;
        rid[23] = 10;
        return rid;
    }

    static void Sequence(TRegisterImage& rid, std::initializer_list<int> values)
    {
        int n = 1;
        for (int s : values)
            rid[114 + n++] = static_cast<uint8_t>(s);
    }

    static TDateTime StartOf(const TRegisterImage& rid)
    {
        TDateTime start = 0;
        DecodeInitiationAndStartTime(rid, false, start);
        return start;
    }

    static void Estimate()
    {
        EstimateMemoryAndBattery(1, EstimateIntervals(), false);
    }

    TRecordedBoxes presenter;
};

constexpr double Minute = 1.0 / 1440.0;

// The satellite tag stores 8 bytes per measurement; 80 bytes used take ten
// turns after the start time, each one period of 60 s and S + C0 of charge.
TEST_F(BatteryEstimateTest, SatelliteTagReplay)
{
    TRegisterImage& rid = Rid(PTHverixNr, 1, 300);
    rid[37] = 1;  // normal run mode
    // Start 01.06.2026 12:00 (BCD), two hours after the initiation.
    rid[61] = 0x26;
    rid[62] = 0x06;
    rid[63] = 0x01;
    rid[64] = 0x12;
    rid[65] = 0x00;
    rid[66] = 0x01;  // period in seconds
    rid.SetWord(67, 60);
    rid.SetWord(71, 1000);
    Sequence(rid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    rid[48] = 80;  // 80 bytes used
    const TDateTime start = EncodeDateTime(2026, 6, 1, 12, 0, 0, 0);
    SetFixedClock(start + 10 * Minute + 2.0 / 24.0);

    Estimate();

    const TMBC_RES& r = BatteryCalcResult();
    const TRec& row = LoggerTypeTable[PTHverixNr];
    const double s = (static_cast<double>(row.ADecay) + row.ASleep) * 60 / 3600 + 60 * static_cast<double>(row.AWake);
    const double c0 = static_cast<double>(981.0f) / 1000;
    const double preCharge = 2 * (static_cast<double>(row.ADecay) + row.ASleep) + 2 * 60 * static_cast<double>(row.AWake);
    EXPECT_EQ(EstimateSetup().BytesUsed, 80);
    EXPECT_EQ(r.Total_Byte, 80);
    EXPECT_EQ(r.Total_Meas, 11);  // the first turn counts the first block and its step
    EXPECT_EQ(r.MF10St, QStringLiteral("11"));
    EXPECT_TRUE(SameDateTime(r.EndDT, start + 10 * Minute));
    EXPECT_EQ(r.MeasDays, 0);
    EXPECT_EQ(r.MeasHours, 0);
    EXPECT_NEAR(r.BEUsed, 10 * (s + c0) + preCharge, 1e-6);
    EXPECT_DOUBLE_EQ(r.BELeft, row.TLife - r.BEUsed);
    EXPECT_NEAR(r.BELeftNow, r.BELeft - 2 * (static_cast<double>(row.ADecay) + row.ASleep), 1e-6);
    EXPECT_EQ(r.BSP, 1000);
    EXPECT_EQ(r.BNP, static_cast<uint16_t>(std::nearbyint(r.BELeftNow / row.TLife * 1000)));
    EXPECT_EQ(EstimateSetup().CaptionMode, 2);
}

// A start time ahead of the clock: no sleep drain is taken off yet.
TEST_F(BatteryEstimateTest, StartInTheFutureKeepsChargeLeft)
{
    TRegisterImage& rid = Rid(PTHverixNr, 1, 300);
    rid[61] = 0x26;
    rid[62] = 0x06;
    rid[63] = 0x01;
    rid[64] = 0x12;
    rid[66] = 0x01;
    rid.SetWord(67, 60);
    rid.SetWord(71, 1000);
    Sequence(rid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    rid[48] = 80;
    SetFixedClock(EncodeDateTime(2026, 6, 1, 11, 0, 0, 0));

    Estimate();

    EXPECT_EQ(BatteryCalcResult().BELeftNow, BatteryCalcResult().BELeft);
}

// A freshly programmed recorder: one turn, nothing used, the battery as
// stored; the time reached is one period after the initiation (the
// initiation itself for the heart families, whose first turn has no step).
TEST_F(BatteryEstimateTest, FreshRecorder)
{
    struct Case {
        TLoggerType type;
        uint8_t version;
        double periodDays;  // what the first turn adds to the initiation
    } cases[] = {
        {TavikZibboNr, 2, 2 * Minute},
        {TavikKestoHrtNr, 31, 0},
    };
    for (const Case& c : cases) {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        TRegisterImage& rid = Rid(c.type, c.version, 500);
        if (c.type == TavikZibboNr) {
            rid[69] = 2;  // 0 h, 2 min, 0 s
            rid.SetWord(71, 100);
            rid[48] = 0;  // pointer at the first byte after the registers
            rid[49] = 1;
            rid[50] = 64;
        } else {
            rid[24] = 26;  // start 01.06.2026 10:00
            rid[25] = 6;
            rid[26] = 1;
            rid[27] = 10;
            rid[66] = 0x01;
            rid.SetWord(67, 30);
            rid.SetWord(71, 100);
        }
        Sequence(rid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        const TDateTime initiation = EncodeDateTime(2026, 6, 1, 10, 0, 0, 0);
        SetFixedClock(initiation + c.periodDays);

        Estimate();

        const TMBC_RES& r = BatteryCalcResult();
        SCOPED_TRACE(c.type);
        EXPECT_EQ(EstimateSetup().BytesUsed, 0);
        EXPECT_TRUE(SameDateTime(r.EndDT, initiation + c.periodDays));
        EXPECT_EQ(r.MeasDays, 0);
        EXPECT_EQ(r.MeasHours, 0);
        EXPECT_EQ(r.BEUsed, 0);
        EXPECT_EQ(r.BELeft, EstimateSetup().BatteryAtStart);
        EXPECT_EQ(r.BSP, 1000);
        EXPECT_EQ(r.BCP, r.BSP);
        // No sleep time since the end: the 16-bit battery value stays full.
        EXPECT_EQ(r.BLN_H, 255);
        EXPECT_EQ(r.BLN_L, 255);

        // An hour later the sleep drain lowers it.
        SetFixedClock(initiation + c.periodDays + 1.0 / 24);
        Estimate();
        const TRec& row = LoggerTypeTable[c.type];
        const double life = GetBatteryLife();
        const int expected = static_cast<int>(
            std::nearbyint((life - (static_cast<double>(row.ADecay) + row.ASleep)) / life * 65535));
        EXPECT_EQ(r.BLN_H * 256 + r.BLN_L, expected);
    }
}

// Slot 2 is empty on a recorder without null intervals: it runs interval 1,
// and slot 3 then runs interval 2 (one hour).
TEST_F(BatteryEstimateTest, EmptySlotRunsIntervalOne)
{
    TRegisterImage& rid = Rid(TavikZibboNr, 2, 500);
    rid[69] = 2;  // interval 1: 2 min, once
    rid.SetWord(71, 1);
    rid[74] = 1;  // interval 2: 1 h, once
    rid.SetWord(78, 1);
    Sequence(rid, {1, 0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    // 12 bytes: 319 register bytes come first, the pointer is one past.
    rid[49] = 1;
    rid[50] = 76;
    const TDateTime start = StartOf(rid);
    SetFixedClock(start + 1);

    Estimate();

    const TMBC_RES& r = BatteryCalcResult();
    EXPECT_EQ(EstimateSetup().BytesUsed, 12);
    EXPECT_TRUE(SameDateTime(r.EndDT, start + 4 * Minute + 1.0 / 24));
    EXPECT_EQ(r.MeasHours, 1);
    EXPECT_EQ(r.Total_Meas, 4);
    EXPECT_EQ(r.P1_Meas, 4);
    EXPECT_EQ(r.P2_Meas, 4);
    EXPECT_EQ(r.P1_Byte, 6);
    EXPECT_EQ(r.P2_Byte, 6);
    EXPECT_EQ(r.Total_MUP, 0);
    EXPECT_EQ(r.P1St, QStringLiteral("Temperature"));
    EXPECT_EQ(r.P2St, QStringLiteral("Pressure   "));
}

// Two-interval recorders alternate their two intervals; the load cell makes
// two measurements per step and charges a save only when its counter hits
// the save count exactly.
TEST_F(BatteryEstimateTest, TwoIntervalLoadCell)
{
    auto run = [&](uint8_t saveCount) {
        TRegisterImage& rid = Rid(PelluneLCnr, 1, 500);
        rid[69] = 1;  // interval 1: 1 min, twice
        rid.SetWord(71, 2);
        rid[77] = 10;  // interval 2: 10 min, twice
        rid.SetWord(79, 2);
        rid[54] = saveCount;
        // 12 bytes: four records of 3 bytes after the 475 register bytes.
        rid[49] = 1;
        rid[50] = 232;
        SetFixedClock(StartOf(rid) + 1);
        Estimate();
        return BatteryCalcResult();
    };
    const TMBC_RES three = run(3);
    const TDateTime start = StartOf(RIDImage());
    EXPECT_EQ(EstimateSetup().BytesUsed, 12);
    EXPECT_TRUE(SameDateTime(three.EndDT, start + 24 * Minute));
    EXPECT_EQ(three.Total_Meas, 7);
    EXPECT_TRUE(three.P1St.isEmpty());  // two kinds, a type without captions

    // Counter 1 after the first block, 3 after the first step, then 2, 4:
    // a save count of 3 is hit once, 4 never.
    const TMBC_RES four = run(4);
    EXPECT_NEAR(three.BEUsed - four.BEUsed, static_cast<double>(8.8f) / 1000, 1e-12);
}

// Types the estimate does not know end with a message and the defaults.
TEST_F(BatteryEstimateTest, UnsupportedTypes)
{
    for (TLoggerType type : {ltRimolog, BrakkaRxNr}) {
        presenter.Shown.clear();
        BatteryCalcResult().P1St = QStringLiteral("earlier");
        TRegisterImage& rid = Rid(type, 1, 500);
        Sequence(rid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
        Estimate();
        ASSERT_EQ(presenter.Shown.size(), 1);
        EXPECT_EQ(presenter.Shown[0], QStringLiteral("Batt. calc. Error|This is not supported in battery "
                                                     "calculation\rTerminating battery calculation"));
        const TMBC_RES& r = BatteryCalcResult();
        EXPECT_EQ(r.BSP, 1000);
        EXPECT_EQ(r.BLN_H, 255);
        EXPECT_EQ(r.Total_Meas, 0);
        EXPECT_EQ(r.P1St, QStringLiteral("earlier"));  // captions kept
    }
}

// The tables: the Rimolog row is empty; the figures are the catalogue's, the
// charge figures single precision.
TEST_F(BatteryEstimateTest, Tables)
{
    EXPECT_EQ(RecordBytesTable[ltRimolog], (TRecordBytes{0, 0, 0}));
    EXPECT_EQ(RecordBytesTable[TavikGPSNr], (TRecordBytes{3, 1, 58}));
    EXPECT_EQ(RecordBytesTable[TavikLogicCTDNr], (TRecordBytes{4.625, 1, 4.5}));
    for (float q : BatteryEstimateFigures()[ltRimolog])
        EXPECT_EQ(q, 0.0f);
    EXPECT_EQ(BatteryEstimateFigures()[TavikZibboNr][0], 23.0f);
    EXPECT_NE(static_cast<double>(BatteryEstimateFigures()[TavikTarvoNr][0]) / 1000, 0.0193);
}

// An activity interval whose secondary runs at every step adds neither
// measurements nor bytes; the replay ends instead of repeating for ever.
TEST_F(BatteryEstimateTest, ActivityStallEnds)
{
    TRegisterImage& rid = Rid(TavikTarvoActNr, 2, 500);
    rid[24] = 26;
    rid[25] = 6;
    rid[26] = 1;
    rid[27] = 10;
    rid[66] = 0x08 | 0x01;  // secondary on, seconds
    rid.SetWord(67, 30);
    rid[69] = 0;            // selection: not the primary
    rid[70] = 5;
    rid.SetWord(71, 100);
    Sequence(rid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    rid[48] = 0;
    rid[49] = 0x10;  // far more bytes than one turn stores
    SetFixedClock(EncodeDateTime(2026, 6, 2, 0, 0, 0, 0));

    Estimate();

    EXPECT_EQ(EstimateIntervals()[0].Kind, 2);
    EXPECT_GT(EstimateSetup().BytesUsed, 2);
    EXPECT_EQ(BatteryCalcResult().Total_Byte, EstimateSetup().BytesUsed);
    ASSERT_EQ(presenter.Shown.size(), 1);
    EXPECT_TRUE(presenter.Shown[0].startsWith(QStringLiteral("Batt. calc. Error|")));
}

// A burst index outside the recorder's list has no samples: the replay ends
// with an error instead of dividing by them.
TEST_F(BatteryEstimateTest, ActivityBurstOutsideTheListEnds)
{
    TRegisterImage& rid = Rid(TavikTarvoActNr, 2, 500);
    rid[66] = 0x01;  // seconds, no secondary
    rid.SetWord(67, 30);
    rid.SetWord(71, 100);
    rid[172] = 0xFF;  // burst byte of interval 1: no index of the list
    Sequence(rid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    rid[49] = 0x10;
    SetFixedClock(EncodeDateTime(2026, 6, 2, 0, 0, 0, 0));

    Estimate();

    ASSERT_EQ(presenter.Shown.size(), 1);
    EXPECT_TRUE(presenter.Shown[0].startsWith(QStringLiteral("Batt. calc. Error|")));
    EXPECT_EQ(BurstMeasurements(), 0);
}

// The estimate reads the recorder's identity as identification left it and
// changes none of it (it also runs on the connect worker).
TEST_F(BatteryEstimateTest, IdentityIsLeftAlone)
{
    TRegisterImage& rid = Rid(TavikQuelpNr, 31, 500);
    Sequence(rid, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    rid[9] = 40;  // the image says another firmware
    rid[1] = 1;
    int buffers = 0;
    AllocateRecorderBuffersHandler() = [&buffers] { ++buffers; };
    QuelpSubType2() = false;
    MIDImage() = rid;

    Estimate();
    EstimateMemoryAndBattery(2, EstimateIntervals(), false);

    AllocateRecorderBuffersHandler() = nullptr;
    EXPECT_EQ(CurrentLogger().RecVersion(), 31);
    EXPECT_FALSE(QuelpSubType2());
    EXPECT_EQ(buffers, 0);
}

}  // namespace

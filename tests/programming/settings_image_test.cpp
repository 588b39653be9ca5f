// The settings image of a new sequence, checked byte by byte against values
// worked out by hand from the register layout: interval blocks at
// 66 + 7 (k - 1), control bits, primary codes, the two-interval map and the
// GPS block.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/global_variables.h"
#include "foundation/heart_filter.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/sequence_settings.h"
#include "link/identity_flags.h"
#include "programming/sequence_record.h"
#include "programming/settings_image.h"
#include "test_support.h"

namespace {

constexpr uint8_t Untouched = 0xAA;

class SettingsImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
    }

    // A recorder of type/version whose image is full of a marker byte, so
    // that registers the encoding must not write stay visible.
    void Recorder(TLoggerType AType, uint8_t AVersion)
    {
        CurrentLogger().SetTypeNr(AType);
        CurrentLogger().SetRecVersion(AVersion);
        ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), Untouched);
        RIDImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0);
    }
    void Single(uint16_t h, uint16_t m, uint16_t s)
    {
        MultipleIntervals() = false;
        SingleInterval().Hours = h;
        SingleInterval().Minutes = m;
        SingleInterval().Seconds = s;
    }
    std::vector<uint8_t> Block(int k) const
    {
        std::vector<uint8_t> b;
        for (int a = 66 + 7 * (k - 1); a < 73 + 7 * (k - 1); ++a)
            b.push_back(ParameterImage()[a]);
        return b;
    }
};

using Bytes = std::vector<uint8_t>;

// One firmware generation of the Quelp tag per layout: below the minutes
// word (10), minutes word (15), newer register map (25).
struct TLayoutCase {
    const char* Name;
    TLoggerType Type;
    uint8_t Version;
    uint16_t H, M, S, G, Primary, Count;
    Bytes Block;  // control, +1 .. +6
};

TEST_F(SettingsImageTest, SingleIntervalBlockInEachLayout)
{
    const TLayoutCase cases[] = {
        // 1 h 30 min: hours bit and separate hour/minute bytes; G at +2.
        {"old map 1:30", TavikQuelpNr, 10, 1, 30, 0, 5, 0, 65520, {0x06, 1, 5, 30, 0, 0xF0, 0xFF}},
        // Minutes word 90, G at +3.
        {"minutes word 1:30", TavikQuelpNr, 15, 1, 30, 0, 5, 0, 65520, {0x02, 90, 0, 5, 0, 0xF0, 0xFF}},
        // Period word 90, primary code 0 for this type, G at +4.
        {"new map 1:30", TavikQuelpNr, 25, 1, 30, 0, 5, 0, 65520, {0x02, 90, 0, 0, 5, 0xF0, 0xFF}},
        {"new map 45 s", TavikQuelpNr, 25, 0, 0, 45, 0, 0, 300, {0x01, 45, 0, 0, 0, 0x2C, 0x01}},
        // Seconds with minutes: only the seconds bit, the period is H x 60 + M.
        {"new map 5:45", TavikQuelpNr, 25, 0, 5, 45, 0, 0, 65520, {0x01, 5, 0, 0, 0, 0xF0, 0xFF}},
        {"minutes word 25 h", TavikQuelpNr, 15, 25, 0, 0, 0, 0, 65520, {0x02, 0xDC, 0x05, 0, 0, 0xF0, 0xFF}},
        // Secondary selections: 1 gives 0x08 and the type's code; 2 gives
        // 0x18 on the Fenno (no sub-type) and, in the old map, on the
        // Quelp; the newer Quelp runs as its sub-type and has none.
        {"new map primary 1", TavikKestoActivityNr, 5, 0, 10, 0, 2, 1, 65520, {0x0A, 10, 0, 0x41, 2, 0xF0, 0xFF}},
        {"new map primary 2", TavikKestoActivityNr, 5, 0, 10, 0, 2, 2, 65520, {0x0A, 10, 0, 0x14, 2, 0xF0, 0xFF}},
        {"Fenno primary 2", TavikFennoNr, 5, 0, 10, 0, 2, 2, 65520, {0x1A, 10, 0, 0x18, 2, 0xF0, 0xFF}},
        {"old map primary 2", TavikQuelpNr, 10, 0, 10, 0, 2, 2, 65520, {0x1A, 0, 2, 10, 0, 0xF0, 0xFF}},
        {"Quelp sub-type primary 1", TavikQuelpNr, 25, 0, 10, 0, 2, 1, 65520, {0x02, 10, 0, 0, 2, 0xF0, 0xFF}},
    };
    for (const TLayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Recorder(c.Type, c.Version);
        Single(c.H, c.M, c.S);
        IntervalSecondaryCounter() = c.G;
        IntervalPrimary() = c.Primary;
        IntervalCount() = c.Count;
        EncodeNmsSettings();
        for (int k = 1; k <= 7; ++k)
            EXPECT_EQ(Block(k), c.Block) << "block " << k;
        for (int a = 115; a <= 128; ++a)
            EXPECT_EQ(ParameterImage()[a], 1) << a;
    }
}

TEST_F(SettingsImageTest, CommonRegisters)
{
    Recorder(TavikQuelpNr, 25);
    Single(0, 2, 0);
    SnmsSequenceNumber() = 0x1234;
    EncodeNmsSettings();
    const TRegisterImage& img = ParameterImage();
    EXPECT_EQ(img[43], 0x34);
    EXPECT_EQ(img[44], 0x12);
    for (int a : {39, 45, 46, 47, 51, 52, 53, 54, 57, 58})
        EXPECT_EQ(img[a], 0) << a;
    EXPECT_EQ(img[56], 31);  // the Quelp's clock trim
    EXPECT_EQ(img[48], 0);
    EXPECT_EQ(img[49], LoggerTypeTable[TavikQuelpNr].SVP);
    EXPECT_EQ(img[50], LoggerTypeTable[TavikQuelpNr].SVA);
    EXPECT_EQ(img[60], 0);
    EXPECT_EQ(img[LoggerTypeTable[TavikQuelpNr].FlagA], 0);
    EXPECT_EQ(img[32], Untouched);
    EXPECT_EQ(img[37], Untouched);
    EXPECT_EQ(img[LoggerTypeTable[TavikQuelpNr].RSACA], LoggerTypeTable[TavikQuelpNr].RSACN);
}

// The primary code at +3 in the newer map, by type and selection.
struct TPrimaryCase {
    TLoggerType Type;
    uint16_t Primary;
    bool Multi;
    uint8_t Code;
};

TEST_F(SettingsImageTest, PrimaryCodes)
{
    const TPrimaryCase cases[] = {
        {TavikQuelpHRTNr, 0, false, 0x21}, {TavikKestoAtHrtNr, 2, true, 0x21},
        {BrakkaTxNr, 0, false, 0x21},      {BrakkaTxNr, 0, true, 0},
        {TavikKestoHrtActivityNr, 1, false, 0x34}, {TavikKestoHrtActivityNr, 0, false, 0},
        {TavikKestoActivityNr, 1, true, 0x41}, {TavikTarvoActNr, 2, true, 0x14}, {TavikKestoActG2Nr, 0, true, 0},
        {TavikFennoNr, 1, false, 0x81}, {TavikFennoNr, 2, false, 0x18},
        {TavikTarvoHrtActNr, 0, false, 7}, {TavikKestoHrtActG2Nr, 1, true, 3}, {TavikTarvoHrtActNr, 2, true, 5},
        {PelluneCompassNr, 0, false, 15}, {PelluneTDNr, 0, true, 3}, {PelluneRoderUsbNr, 0, false, 1},
        {PelluneCTDnr, 0, true, 7}, {TavikZibboRFnr, 0, false, 0},
    };
    for (const TPrimaryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.Type) << " P " << c.Primary << " multi " << c.Multi);
        Recorder(c.Type, 40);
        Single(0, 10, 0);
        IntervalPrimary() = c.Primary;
        MultipleIntervals() = c.Multi;
        for (auto& p : IntervalTypePrimary())
            p = c.Primary;
        EncodeNmsSettings();
        EXPECT_EQ(ParameterImage()[69], c.Code);
    }
}

// Type 35 (tilt): burst index 3 gives code 4 only in multi mode with the
// firmware-23 flag, only in single mode without it; control bit 0x04 only
// without it. Burst 4 or more with the flag: code 6.
TEST_F(SettingsImageTest, PelluneTiltBurstCodes)
{
    struct TCase {
        bool V23;
        bool Multi;
        uint8_t Burst;
        uint8_t Code;
        bool HoursBit;
    } cases[] = {
        {true, true, 3, 4, false}, {false, true, 3, 7, true}, {true, false, 3, 7, false},
        {false, false, 3, 4, true}, {true, true, 4, 6, false}, {true, false, 5, 6, false},
        {false, false, 2, 7, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "v23 " << c.V23 << " multi " << c.Multi << " burst " << int(c.Burst));
        Recorder(PelluneTiltNr, 20);
        PelluneTiltAbove22() = c.V23;
        Single(0, 10, 0);
        MultipleIntervals() = c.Multi;
        NewSequenceRecord().SingleBurstIndex = c.Burst;
        for (TMeasIT& row : MeasurementIntervals()) {
            row = TMeasIT{0, 10, 0, 100, 0, {}};
            row.Settings.BurstIndex = c.Burst;
        }
        EncodeNmsSettings();
        EXPECT_EQ(ParameterImage()[69], c.Code);
        EXPECT_EQ((ParameterImage()[66] & 0x04) != 0, c.HoursBit);
    }
}

TEST_F(SettingsImageTest, MultiIntervalRowsAndOrder)
{
    Recorder(TavikKestoActivityNr, 5);
    MultipleIntervals() = true;
    for (int k = 1; k <= 7; ++k)
        MeasurementIntervals()[k - 1] = TMeasIT{0, 0, static_cast<uint16_t>(k), static_cast<uint16_t>(100 * k), 0, {}};
    MeasurementIntervals()[6] = TMeasIT{2, 0, 0, 700, 3, {}};
    IntervalTypePrimary()[6] = 1;
    const TIntSeq order{1, 2, 3, 4, 5, 6, 7, 7, 6, 5, 4, 3, 2, 1};
    IntervalSequence() = order;
    EncodeNmsSettings();
    EXPECT_EQ(Block(1), (Bytes{0x01, 1, 0, 0, 0, 100, 0}));
    EXPECT_EQ(Block(3), (Bytes{0x01, 3, 0, 0, 0, 0x2C, 0x01}));
    EXPECT_EQ(Block(7), (Bytes{0x0A, 120, 0, 0x41, 3, 0xBC, 0x02}));
    for (int s = 0; s < 14; ++s)
        EXPECT_EQ(ParameterImage()[115 + s], order[s]);
}

TEST_F(SettingsImageTest, TwoIntervalMap)
{
    Recorder(PelluneRoderNr, 20);
    MultipleIntervals() = true;
    TwoIntervalDefinition()[0] = TTwoIntervalRow{1, 0, 0, 100};
    TwoIntervalDefinition()[1] = TTwoIntervalRow{0, 0, 30, 65520};
    EncodeNmsSettings();
    const TRegisterImage& img = ParameterImage();
    EXPECT_EQ(Block(1), (Bytes{4, 1, 0, 0, 0, 100, 0}));
    EXPECT_EQ(img[73], Untouched);
    const Bytes second{img[74], img[75], img[76], img[77], img[78], img[79], img[80]};
    EXPECT_EQ(second, (Bytes{1, 0, 0, 0, 30, 0xF0, 0xFF}));
    EXPECT_EQ(img[51], 0);
    EXPECT_EQ(img[52], 2);
    EXPECT_EQ(img[55], 16);
    EXPECT_EQ(img[59], 0);
    EXPECT_EQ(img[60], 3);
    EXPECT_EQ(img[56], 29);
    EXPECT_EQ(img[115], Untouched);  // no sequence order in this map

    // Single mode: both intervals are the single one, 65520 times.
    Recorder(PelluneRoderNr, 20);
    Single(0, 15, 0);
    EncodeNmsSettings();
    EXPECT_EQ(Block(1), (Bytes{2, 0, 0, 15, 0, 0xF0, 0xFF}));
    EXPECT_EQ(ParameterImage()[74], 2);
    EXPECT_EQ(ParameterImage()[77], 15);
}

TEST_F(SettingsImageTest, GpsSingleAndMulti)
{
    Recorder(TavikGPSNr, 5);
    Single(0, 10, 0);
    TNewSequenceRecord& r = NewSequenceRecord();
    IntervalSecondaryCounter() = 3;
    r.Gps.GpsPrimary = true;
    r.Gps.GpsExecuteSI = 1;
    r.Gps.GpsAfterGood = 2;
    r.Gps.GpsGood = 2;
    r.Gps.GpsSICorrection = {1, 2, 3, 4};
    r.Gps.GpsSpecialInterval = {2, 30, 0, 300};
    EncodeNmsSettings();
    const TRegisterImage& img = ParameterImage();
    // 0x02 minutes, 0x08 primary, 0x90 SI once, 0x20 after-good 2.
    EXPECT_EQ(Block(1), (Bytes{0xBA, 0, 3, 10, 0, 0xF0, 0xFF}));
    EXPECT_EQ(img[59], 2);
    EXPECT_EQ(img[60], 10);
    const Bytes gps{img[133], img[134], img[135], img[136], img[137], img[165], img[166], img[167],
                    img[168], img[169], img[170], img[171], img[193]};
    EXPECT_EQ(gps, (Bytes{1, 2, 3, 4, 0, 6, 2, 0, 30, 0, 0x2C, 0x01, 0}));

    // Multi mode: per-type corrections at 133 + 4 (k - 1), GPS bits per row.
    Recorder(TavikGPSNr, 5);
    MultipleIntervals() = true;
    r.Gps.GpsSpecialInterval = {0, 0, 20, 5};
    for (int k = 1; k <= 7; ++k) {
        MeasurementIntervals()[k - 1] = TMeasIT{0, 0, 1, 600, 0, {}};
        r.Gps.MgpsSICorrection[k - 1] = {static_cast<uint16_t>(k), 0, 0, 0};
    }
    r.Gps.MgpsAfterGood[1] = 1;
    r.Gps.MgpsExecuteSI[2] = 2;
    EncodeNmsSettings();
    EXPECT_EQ(ParameterImage()[66], 0x01);
    EXPECT_EQ(ParameterImage()[73], 0x41);
    EXPECT_EQ(ParameterImage()[80], 0x11);
    for (int k = 1; k <= 7; ++k)
        EXPECT_EQ(ParameterImage()[133 + 4 * (k - 1)], k);
    EXPECT_EQ(ParameterImage()[165], 1);
    EXPECT_EQ(ParameterImage()[169], 20);
}

TEST_F(SettingsImageTest, TypeSpecialRegisters)
{
    struct TCase {
        TLoggerType Type;
        uint8_t R59, R60;
    } cases[] = {
        {TavikCompassNr, 250, 1}, {TavikTiltNr, 250, 1}, {TavikGeoMagNr, 250, 1},
        {TavikBirdNr, 0, 80}, {TavikQuelpRFNr, 20, 0}, {TavikZibboRFnr, 20, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Type));
        Recorder(c.Type, 3);
        Single(0, 2, 0);
        EncodeNmsSettings();
        EXPECT_EQ(ParameterImage()[59], c.R59);
        EXPECT_EQ(ParameterImage()[60], c.R60);
    }
    Recorder(PelluneCompassNr, 3);
    NewSequenceRecord().OrientationVertical = true;
    EncodeNmsSettings();
    EXPECT_EQ(ParameterImage()[38], 'F');
    NewSequenceRecord().OrientationVertical = false;
    EncodeNmsSettings();
    EXPECT_EQ(ParameterImage()[38], 'L');

    Recorder(TavikKestoActivityNr, 3);
    EncodeNmsSettings();
    EXPECT_EQ(ParameterImage()[40], 0);
    EXPECT_EQ(ParameterImage()[41], 4);
}

TEST_F(SettingsImageTest, AcousticTransmitterBlock)
{
    Recorder(BrakkaTxNr, 3);
    Single(0, 1, 0);
    TNewSequenceRecord& r = NewSequenceRecord();
    IntervalSecondaryCounter() = 9;
    r.TxPulseConfig = {0x1234, 300, 7};
    r.TxTestTP = true;
    TransmissionTime() = EncodeDateTime(2027, 3, 9, 14, 45, 0, 0);
    EncodeNmsSettings();
    EXPECT_EQ(IntervalSecondaryCounter(), 0);
    Bytes got;
    for (int a = 133; a <= 153; ++a)
        got.push_back(ParameterImage()[a]);
    EXPECT_EQ(got, (Bytes{0x34, 0x12, 0x2C, 0x01, 7, 1, 0x27, 0x03, 0x09, 0x14, 0x45,
                          0, 0xAB, 0, 0, 0xAB, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ParameterImage()[59], 10);
    EXPECT_EQ(ParameterImage()[60], 1);  // no group open
    r.OpenGroupRecorderCount = 4;
    EncodeNmsSettings();
    EXPECT_EQ(ParameterImage()[60], 4);
    // Single-interval mode: primary code 0x21 for the transmitter.
    EXPECT_EQ(ParameterImage()[69], 0x21);
}

TEST_F(SettingsImageTest, HeartFilterBlock)
{
    const THeartFilterRow a1 = HeartFilterTables()[0][0];
    auto window = [](int AFirst) {
        THeartFilterRow row{};
        for (int i = 0; i < HeartFilterRowSize; ++i)
            row[static_cast<size_t>(i)] = ParameterImage()[AFirst + i];
        return row;
    };
    TNewSequenceRecord& r = NewSequenceRecord();
    r.HeartFilterNumber = 1;
    QString error;

    // Type 22 at 30: window 201, the first table; the long ECG puts the
    // big-buffer byte of filter 1 (3) in byte 10.
    Recorder(TavikQuelpRfHrtNr, 30);
    Single(0, 10, 0);
    ASSERT_TRUE(EncodeNmsSettings(&error)) << error.toStdString();
    EXPECT_EQ(window(201), a1);
    r.LongEcg = true;
    ASSERT_TRUE(EncodeNmsSettings());
    THeartFilterRow big = a1;
    big[9] = 3;
    EXPECT_EQ(window(201), big);
    r.LongEcg = false;

    // Type 32 below its burst firmware: window 141.
    Recorder(TavikKestoHrtActivityNr, 30);
    ASSERT_TRUE(EncodeNmsSettings());
    EXPECT_EQ(window(141), a1);
    EXPECT_EQ(ParameterImage()[201], Untouched);

    // A filter whose bytes the program does not hold is refused.
    Recorder(TavikKestoHrtActivityNr, 31);
    EXPECT_FALSE(EncodeNmsSettings(&error));
    EXPECT_EQ(error, QStringLiteral("The filter bytes of heart filter 1 are not installed"));
    Recorder(TavikQuelpHRTNr, 8);
    EXPECT_FALSE(EncodeNmsSettings());

    // The oldest firmware's own table, from the table file: row 3 at 150 Hz
    // with bytes 200..226, never the big-buffer byte.
    LoadHeartFilterTableFile(QStringLiteral(ORBANEL_FIXTURES "/filters/HeartFilterTables.txt"));
    r.HeartFilterNumber = 3;
    r.LongEcg = true;
    ASSERT_TRUE(EncodeNmsSettings(&error)) << error.toStdString();
    EXPECT_EQ(ParameterImage()[201], 150);
    EXPECT_EQ(ParameterImage()[202], 0);
    for (int a = 203; a <= 229; ++a)
        EXPECT_EQ(ParameterImage()[a], a - 3) << a;
    r.LongEcg = false;

    // An imported filter (row 12) brings its continuous setting word, its
    // bytes 30-31: 27 + 29 * 256.
    ProductionMode() = true;
    Recorder(TavikKestoHrtNr, 30);
    ASSERT_TRUE(ImportHeartFilterFile(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT")));
    r.HeartFilterNumber = 12;
    ASSERT_TRUE(EncodeNmsSettings(&error)) << error.toStdString();
    const uint8_t imported[29] = {146, 1, 3, 44, 0, 8, 25, 32, 234, 43, 192, 220, 26, 64, 236,
                                  58, 191, 1, 3, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25};
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(ParameterImage()[201 + i], imported[i]) << i;
    EXPECT_EQ(ParameterImage()[230] | (ParameterImage()[231] << 8), 27 + 29 * 256);
    // A built-in row takes the setting of its nominal rate (700 Hz: 132).
    r.HeartFilterNumber = 10;
    ASSERT_TRUE(EncodeNmsSettings(&error)) << error.toStdString();
    EXPECT_EQ(ParameterImage()[230] | (ParameterImage()[231] << 8), 132);
    ProductionMode() = false;
    r.HeartFilterNumber = 1;

    // The old Quelp-HRT takes no filter bytes.
    Recorder(TavikQuelpHRTNr, 5);
    EXPECT_TRUE(EncodeNmsSettings());
    EXPECT_EQ(ParameterImage()[201], Untouched);

    // A correction filter replaces the table row; filter 5's big-buffer byte is 8.
    Recorder(TavikKestoHrtActG2Nr, 37);
    CorrectionFilterLoaded() = true;
    for (int i = 0; i < 31; ++i)
        CorrectionHeartFilter().Filter[static_cast<size_t>(i)] = static_cast<uint8_t>(100 + i);
    r.HeartFilterNumber = 5;
    MeasurementIntervals()[2].Settings.BigHrBufferOn = true;
    ASSERT_TRUE(EncodeNmsSettings());
    for (int i = 0; i < HeartFilterRowSize; ++i)
        EXPECT_EQ(ParameterImage()[141 + i], i == 9 ? 8 : 100 + i) << i;
}

TEST_F(SettingsImageTest, GpsTemplateKeysMissingGiveDefaults)
{
    NewSequenceRecord().Gps.GpsSICorrection = {7, 8, 9, 10};
    TIniStore empty;
    TGpsTemplateSettings t;
    t.Fps = TFPS{};
    ReadGpsTemplateKeys(empty, t);
    EXPECT_EQ(t.Fps, (TFPS{1, 0, 60, 20, 3}));
    EXPECT_EQ(t.SpecialInterval, (std::array<uint16_t, 4>{0, 1, 0, 1}));
    EXPECT_EQ(t.SICorrection, (TGpsCorrection{7, 8, 9, 10}));
    EXPECT_TRUE(t.Primary);
    EXPECT_EQ(GpsCodeFormat(), TFPS{});  // the working format starts all zero

    TIniStore ini;
    t.MgpsPrimary[0] = true;
    t.MgpsAfterGood[1] = 2;
    WriteGpsTemplateKeys(ini, t);
    EXPECT_EQ(ini.ReadSection(QStringLiteral("MGPS")).mid(0, 4),
              (QStringList{"Prim1", "SIDef1", "AG1", "Prim2"}));
    TGpsTemplateSettings back;
    ReadGpsTemplateKeys(ini, back);
    EXPECT_EQ(back, t);
}

}  // namespace

/*
 * Builds register images by hand, runs the calibration loaders over them and checks the global
 * constant sets, the messages and the load result. A test selects a recorder first, because that
 * replaces the MID, RID and RBD images with new ones of the right size; only then does it write
 * sets at that recorder's addresses and load. The loaders leave their constants in globals and
 * hand messages to a sink that collects them in Shown. A result separates AllGood, which any
 * failed set clears, from Usable, which is cleared only when the conversion cannot go on.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "conversion/calibration_loading.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/extended_float.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "test_support.h"

namespace {

// Stands for a corrupted constant: the loaders put 0 in its place and report the set it belongs
// to.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const QString Restore = QStringLiteral("\rPlease use your RBD file to\rrestore the original constants");

struct TShown {
    QString Caption;
    QString Text;
};

// Returns the global image itself, not a copy, so that what a test writes is what a loader given
// only the source number reads. Any source other than MID and RID gives the RBD image.
TRegisterImage& SourceImage(uint8_t source)
{
    return source == CalibrationSourceMid ? MIDImage() : source == CalibrationSourceRid ? RIDImage() : RBDImage();
}

void PutSet(TRegisterImage& image, int address, const std::vector<double>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        WriteImageExtended(image, address + 10 * static_cast<int>(i), values[i]);
}

// Writes four-byte floats, low byte first. The cast keeps the bit pattern instead of converting
// the number: 0.5 has the bits 3F000000 and is stored as 00 00 00 3F.
void PutFloats(TRegisterImage& image, int address, const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        const uint32_t bits = std::bit_cast<uint32_t>(values[i]);
        for (int b = 0; b < 4; ++b)
            image[address + 4 * static_cast<int>(i) + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
}

// Stores the eight bytes of a double low byte first; shifting the bits out gives that order
// whatever the byte order of the machine.
void PutDouble(TRegisterImage& image, int address, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i)
        image[address + i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Two 12-bit values in three bytes (maximum, then minimum).
void PutPackedPair(TRegisterImage& image, int address, int maximum, int minimum)
{
    image[address] = static_cast<uint8_t>(maximum & 0xFF);
    // The middle byte carries the top four bits of both values, the minimum's in the upper half.
    // Maximum 3000 (BB8 hex) and minimum 500 (1F4 hex) become B8, 1B, F4. Both values must stay
    // below 4096.
    image[address + 1] = static_cast<uint8_t>(((minimum >> 8) << 4) | (maximum >> 8));
    image[address + 2] = static_cast<uint8_t>(minimum & 0xFF);
}

// Gives each test fresh globals, all recorder types and a sink that records messages instead of
// showing them. Shown is not emptied by a load, so a test that loads several times clears it
// itself before counting.
class CalibrationLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        Sink = [this](const QString& caption, const QString& text) { Shown.push_back({caption, text}); };
    }
    void TearDown() override { ResetGlobals(); }

    // Selects the recorder and gives all three images its register size.
    void Recorder(TLoggerType type, uint8_t firmware = 1, int serial = 100)
    {
        CurrentLogger().SetTypeNr(type);
        CurrentLogger().SetRecVersion(firmware);
        CurrentLogger().SetSerialNumber(serial);
        // The images are sized from the table entry of the type and start anew, so a bad value
        // written for one case of a loop is gone in the next.
        const int size = LoggerTypeTable[type].MaxInd;
        for (uint8_t s : {CalibrationSourceMid, CalibrationSourceRid, CalibrationSourceRbd})
            SourceImage(s) = TRegisterImage(size);
    }

    // The messages in the order in which the loader gave them.
    std::vector<TShown> Shown;
    TCalibrationMessageSink Sink;
};

}  // namespace

// The plain good case: three six-value sets are read from the chosen image into their globals, and
// the reference temperature is worked out from two of them.
TEST_F(CalibrationLoadingTest, TemperatureAndPressureSetsOfADepthRecorder)
{
    Recorder(TavikTarvoNr);  // TCA 140, PCA 200, PTCA 260
    TRegisterImage& rid = RIDImage();
    PutSet(rid, 140, {-10, 0.01, 1e-7, 0, 0, 2e-18});
    PutSet(rid, 200, {0.5, 0.001, 0, 0, 0, 0});
    PutSet(rid, 260, {2500, 0.3, 0.002, 0, 0, 0});
    // Another image holds other values: the source decides.
    PutSet(MIDImage(), 140, {99, 0, 0, 0, 0, 0});

    const TCalibrationLoadResult result = LoadCalibrationConstants(CalibrationSourceRid, Sink);
    EXPECT_TRUE(result.AllGood);
    EXPECT_TRUE(result.Usable);
    EXPECT_TRUE(Shown.empty());

    EXPECT_DOUBLE_EQ(TempConstants()[0], -10);
    EXPECT_DOUBLE_EQ(TempConstants()[2], 1e-7);
    EXPECT_DOUBLE_EQ(TempConstants()[5], 2e-18);
    EXPECT_DOUBLE_EQ(PressConstants()[1], 0.001);
    EXPECT_DOUBLE_EQ(PressTrefConstants()[0], 2500);
    EXPECT_DOUBLE_EQ(PressTrefConstants()[2], 0.002);
    // The constant sets have room for twelve values, but this recorder's sets fill six; the upper
    // half has to be zero, or a longer polynomial would pick up stray terms.
    for (size_t i = 6; i < 12; ++i)
        EXPECT_EQ(TempConstants()[i], 0.0);

    // Reference: -10 + 0.01 x 2500 + 1e-7 x 2500^2 + 2e-18 x 2500^5.
    const double tref = -10 + 25 + 0.625 + 0.1953125;
    EXPECT_NEAR(TrefValue(), tref, 1e-9);
    // Checks the example itself: a reference outside 0..50 is replaced by 0, and the comparison
    // above would then say nothing about the polynomial.
    ASSERT_TRUE(tref > 0 && tref < 50);
}

// A bad temperature set makes the result unusable for each of the three sources, and the same text
// goes both to the sink and into the result.
TEST_F(CalibrationLoadingTest, CorruptTemperatureSetStopsTheConversion)
{
    struct Case {
        uint8_t source;
        QString caption;
        QString text;
    };
    const Case cases[] = {
        {CalibrationSourceMid, "Conversion Error",
         "The temperature calibration constants in the MID file are corrupted" + Restore},
        {CalibrationSourceRid, "Conversion Error", "The calibration constants in the RID file\rare erronous."},
        {CalibrationSourceRbd, "Conversion Error", "The calibration constants in the RBD file\rare erronous."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Shown.clear();
        Recorder(PelluneRoderNr);  // temperature only, TCA 90
        // The NaN is the third value, at 110, with good values on both sides, to show that one bad
        // value does not discard its neighbours.
        PutSet(SourceImage(c.source), 90, {-10, 0.01, NaN, 4e-9, 0, 0});

        const TCalibrationLoadResult result = LoadCalibrationConstants(c.source, Sink);
        // An ASSERT, because the next lines index Shown and must not run when it is empty.
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Caption, c.caption);
        EXPECT_EQ(Shown[0].Text, c.text);
        EXPECT_FALSE(result.AllGood);
        EXPECT_FALSE(result.Usable);
        EXPECT_EQ(result.ErrorCaption, c.caption);
        EXPECT_EQ(result.ErrorText, c.text);
        EXPECT_EQ(result.FailedSets, QStringList{"Temp"});

        // The bad value is 0, the others keep what the image holds.
        EXPECT_DOUBLE_EQ(TempConstants()[1], 0.01);
        EXPECT_EQ(TempConstants()[2], 0.0);
        EXPECT_DOUBLE_EQ(TempConstants()[3], 4e-9);
    }
}

// Pressure and its reference set both stop the conversion. They share one message for MID and RID,
// so FailedSets is what tells which of the two failed.
TEST_F(CalibrationLoadingTest, CorruptPressureSetStopsTheConversion)
{
    struct Case {
        uint8_t source;
        bool pressureBad;  // else the reference set
        QString caption;
        QString text;
    };
    const QString text = "The Pressure or Temp.Ref. calibration constants are corrupted" + Restore;
    const Case cases[] = {
        {CalibrationSourceMid, true, "Error in MID", text},
        {CalibrationSourceRid, false, "Error in RID", text},
        {CalibrationSourceRbd, true, "Conversion Error",
         "The Pressure calibration constants in the RBD file\rare erronous."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        Shown.clear();
        Recorder(TavikKestoNr);
        TRegisterImage& image = SourceImage(c.source);
        PutSet(image, 140, {-10, 0.01});
        // With pressureBad the NaN sits in the pressure set at 210, and the reference set is good
        // but must not be read. Otherwise it sits at 260, and the second reference value, 0.5,
        // still has to arrive.
        PutSet(image, 200, {0, c.pressureBad ? NaN : 0.001});
        PutSet(image, 260, {c.pressureBad ? 1500 : NaN, 0.5});
        PressTrefConstants()[1] = 7;  // left over from an earlier recorder

        const TCalibrationLoadResult result = LoadCalibrationConstants(c.source, Sink);
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Caption, c.caption);
        EXPECT_EQ(Shown[0].Text, c.text);
        EXPECT_FALSE(result.Usable);
        EXPECT_EQ(result.ErrorText, c.text);
        EXPECT_EQ(result.FailedSets, QStringList{c.pressureBad ? "Pres" : "TPR"});
        // The reference set is read only after a good pressure set; never
        // is an earlier recorder's value kept.
        EXPECT_DOUBLE_EQ(PressTrefConstants()[1], c.pressureBad ? 0.0 : 0.5);
    }

    // The temperature-only sub-type loads no pressure set: no message.
    Shown.clear();
    Recorder(TavikKestoNr);
    SubTypeIndex() = 1;
    PutSet(MIDImage(), 140, {-10, 0.01});
    PutSet(MIDImage(), 200, {NaN});
    EXPECT_TRUE(LoadCalibrationConstants(CalibrationSourceMid, Sink).Usable);
    EXPECT_TRUE(Shown.empty());
}

// A failure in one of these sets gives one message and clears AllGood, yet leaves Usable true. The
// wording depends on both the recorder type and the source, so each case spells out its own
// caption and text.
TEST_F(CalibrationLoadingTest, SecondarySetsAreReportedButDoNotStopTheConversion)
{
    struct Case {
        const char* name;
        TLoggerType type;
        uint8_t firmware;
        // Start of the set to spoil; the NaN goes into its second value, ten bytes further on.
        int address;
        uint8_t source;
        QString caption;
        QString text;
    };
    const Case cases[] = {
        {"light", TavikBirdNr, 1, 200, CalibrationSourceMid, "Error in MID",
         "The Light or Temp.Ref. calibration constants are corrupted" + Restore},
        {"light RBD", TavikBirdNr, 1, 260, CalibrationSourceRbd, "Conversion Error",
         "The Light calibration constants in the RBD file\rare erronous."},
        {"salinity", TavikCTDNr, 9, 320, CalibrationSourceRid, "Error in RID",
         "The Salinity or temp.Ref. calibration constants are corrupted" + Restore},
        {"salinity RBD", TavikCTDNr, 9, 380, CalibrationSourceRbd, "Conversion Error",
         "The calibration constants in the RBD file\rare erronous."},
        {"salinity reference", TavikLogicCTDNr, 1, 460, CalibrationSourceRbd, "Error in RBD",
         "The Salinity or Salinity-Temp.Ref. calibration constants are corrupted" + Restore},
        {"stationary CTD inner temperature", PelluneCTDnr, 1, 700, CalibrationSourceRid, "Conversion Error",
         "The calibration constants in the RID file are corrupted" + Restore},
        {"stationary CTD conductivity", PelluneCTDnr, 1, 540, CalibrationSourceRbd, "Conversion Error",
         "The Conductivity calibration constants in the RBD file are corrupted"},
        {"stationary CTD reference", PelluneCTDnr, 1, 460, CalibrationSourceMid, "Conversion Error",
         "The Conductivity Temp. Ref. calib. constants in the MID file are corrupted" + Restore},
        {"older stationary recorder", PelluneGTnr, 1, 270, CalibrationSourceRbd, "Conversion Error",
         "The calibration constants in the RBD file are corrupted"},
        {"VorAvi", TavikGeoMagNr, 1, 750, CalibrationSourceMid, "Conversion Error",
         "The VorAvi calibration constants in the MID file are corrupted" + Restore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown.clear();
        Recorder(c.type, c.firmware);
        // Set anew for each case, since this switch takes part in choosing the conductivity layout
        // for TavikCTDNr.
        TavikCtdOldIndON() = false;
        TRegisterImage& image = SourceImage(c.source);
        const TRec& rec = LoggerTypeTable[c.type];
        // The temperature set is good at whatever address the type keeps it, because a failure
        // there would clear Usable and hide what is being tested.
        PutSet(image, rec.TCA, {-10, 0.01});
        PutSet(image, c.address, {1, NaN});

        const TCalibrationLoadResult result = LoadCalibrationConstants(c.source, Sink);
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Caption, c.caption);
        EXPECT_EQ(Shown[0].Text, c.text);
        EXPECT_FALSE(result.AllGood);
        EXPECT_TRUE(result.Usable);
    }
}

// From firmware 9 the conductivity polynomial has twelve values instead of six. The images hold
// both versions, so the constants found afterwards show which one was loaded.
TEST_F(CalibrationLoadingTest, ConductivitySetsByFirmware)
{
    struct Case {
        uint8_t firmware;
        uint8_t degree;
        double constant7;  // the twelve-value block replaces the six values
        double highOhm1;
    };
    // Degree 5 means six coefficients and degree 11 means twelve. Firmware 8 therefore ends with 0
    // in constant 7 and does not take the 3.5 of the set at 460.
    const Case cases[] = {{8, 5, 0.0, 0.0}, {9, 11, 7e-6, 3.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Recorder(TavikCTDNr, c.firmware);
        TavikCtdOldIndON() = false;
        TRegisterImage& mid = MIDImage();
        PutSet(mid, 140, {-10, 0.01});
        PutSet(mid, 320, {0.1, 0.02, 0, 0, 0, 0});
        PutSet(mid, 380, {2500, 1.0});
        PutSet(mid, 460, {0, 3.5});
        // Differs from the set at 320 already in its first value, 0.2 against 0.1, so a mix of the
        // two would be noticed.
        PutSet(mid, CalibrationConstantsOffset, {0.2, 0.03, 0, 0, 0, 0, 0, 7e-6, 0, 0, 0, 0});

        EXPECT_TRUE(LoadCalibrationConstants(CalibrationSourceMid, Sink).AllGood);
        EXPECT_EQ(GetConductivityPolyDegree(), c.degree);
        EXPECT_DOUBLE_EQ(ConductivityConstants()[0], c.degree == 5 ? 0.1 : 0.2);
        EXPECT_DOUBLE_EQ(ConductivityConstants()[7], c.constant7);
        EXPECT_DOUBLE_EQ(HighOhmTempCorrConstants()[1], c.highOhm1);
        // -10 + 0.01 x 2500
        EXPECT_DOUBLE_EQ(ConductivityTref(), 15.0);
        EXPECT_TRUE(Shown.empty());
    }

    // The older conductivity layout keeps degree 5 whatever the firmware.
    TavikCtdOldIndON() = true;
    EXPECT_EQ(GetConductivityPolyDegree(), 5);
    // The switch for the older layout is still on here: these two types answer 11 regardless of
    // it.
    for (TLoggerType type : {TavikLogicCTDNr, PelluneCTDnr}) {
        CurrentLogger().SetTypeNr(type);
        EXPECT_EQ(GetConductivityPolyDegree(), 11);
    }
    CurrentLogger().SetTypeNr(TavikKestoNr);
    EXPECT_EQ(GetConductivityPolyDegree(), 5);
}

// Checks two corrections made after loading: an impossible conductivity reference is replaced, and
// the two measuring ranges are kept from overlapping.
TEST_F(CalibrationLoadingTest, ConductivityReferenceAndRange)
{
    struct Case {
        double referenceBin;  // temperature polynomial: bin / 10 - 5
        double tref;
        int lowOhmHigh;
        int highOhmLow;
        uint16_t expectedLowHigh;
        uint16_t expectedHighLow;
    };
    // The upper range has to start above the end of the lower one. A start of 2000 under an end of
    // 3000 moves to 3001, and an equal 2000 moves to 2001; 2500 after 1500 leaves a gap and stays.
    const Case cases[] = {
        {1250, 120 - 0.0, 3000, 2000, 3000, 3001},   // 120 degrees: invalid, 27.0
        {0, -5, 1500, 2500, 1500, 2500},             // -5 degrees stays
        {1050, 100, 2000, 2000, 2000, 2001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referenceBin);
        Recorder(TavikLogicCTDNr);
        TRegisterImage& rid = RIDImage();
        PutSet(rid, 140, {-5, 0.1});
        // The first value of this set is a bin, converted by the temperature polynomial just
        // written: 1050 gives 100, the highest reference still accepted, and 1250 gives 120.
        PutSet(rid, 380, {c.referenceBin});
        // TCR range W2..W1, TCR1 range W4..W3.
        PutPackedPair(rid, CalibrationRangeFirstAddress, c.lowOhmHigh, 500);
        PutPackedPair(rid, CalibrationRangeSecondAddress, 3500, c.highOhmLow);

        LoadCalibrationConstants(CalibrationSourceRid, Sink);
        // The table holds the temperature as calculated; the fallback to 27 is applied here.
        EXPECT_DOUBLE_EQ(ConductivityTref(), c.tref > 100 ? 27.0 : c.tref);
        EXPECT_EQ(LowOhmBinHigh(), c.expectedLowHigh);
        EXPECT_EQ(HighOhmBinLow(), c.expectedHighLow);
    }
}

// Calls the text functions directly on constants set by hand, without loading an image. Each one
// also has its own rule for references out of range.
TEST_F(CalibrationLoadingTest, ReferenceTemperatures)
{
    Recorder(TavikKestoNr);
    // A bin converts as -10 + 0.01 x bin, so the limits 0 and 50 lie at the bins 1000 and 6000.
    TempConstants() = THC{-10, 0.01};
    struct Case {
        int decimalMode;
        double bin;
        double tref;
        QString text;
    };
    // Mode 1 writes a point and mode 0 a comma. The number is padded to five characters, hence the
    // space before 5.00.
    const Case cases[] = {
        {1, 2500, 15.0, "15.00"},
        {0, 2500, 15.0, "15,00"},
        {1, 1500, 5.0, " 5.00"},
        {1, 6100, 0.0, "Error: (Tref<0) or (Tref>50)"},  // 51 degrees
        {1, 999, 0.0, "Error: (Tref<0) or (Tref>50)"},   // -0.01 degrees
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bin);
        DatFormatOptions().DecimalPointMode = static_cast<uint8_t>(c.decimalMode);
        PressTrefConstants()[0] = c.bin;
        // A value that no case expects, so that the 0 after an error is known to come from the
        // call.
        TrefValue() = 33;
        QString text;
        GetTrefText(text);
        EXPECT_EQ(text, c.text);
        EXPECT_DOUBLE_EQ(TrefValue(), c.tref);
    }

    // The stationary reference comes from the inner-temperature set at the
    // compensation set's first value.
    DatFormatOptions().DecimalPointMode = 1;
    StationaryTempConstants() = THC{1, 0.5};
    // 1 + 0.5 x 20 gives the 11.00.
    PticConstants()[0] = 20;
    QString text;
    GetTrefTextStationary(text);
    EXPECT_EQ(text, "11.00");

    // The conductivity reference: "0.00" with the system separator; a
    // reference outside -5..100 is 27.
    SystemFormatSettings().DecimalSeparator = QLatin1Char(',');
    // The comma shows that this text ignores DecimalPointMode, which is still 1. The value is -10
    // + 0.01 x 3000 = 20.
    LowOhmTempCorrConstants()[0] = 3000;
    GetConductivityTrefText(text);
    EXPECT_EQ(text, "20,00");
    // Gives 190 degrees, far outside the range.
    LowOhmTempCorrConstants()[0] = 20000;
    GetConductivityTrefText(text);
    EXPECT_EQ(text, "27,00");
    CurrentLogger().SetTypeNr(PelluneCTDnr);  // stationary: the inner-temperature set
    // 1 + 0.5 x 40 = 21. The ordinary temperature set would give -9.6, which is out of range and
    // would read 27, so the text proves which set was used.
    LowOhmTempCorrConstants()[0] = 40;
    GetConductivityTrefText(text);
    EXPECT_EQ(text, "21,00");
}

// Covers the loader that takes an image and its name instead of a source number. It fills the sets
// of these stationary types, some of them into the ordinary globals: Paine goes to PressConstants
// and Pt1000 to TempConstants.
TEST_F(CalibrationLoadingTest, StationaryTempDepthInnerTemperatureSets)
{
    // Serial number 6 matters: it is one that has the correction pair at 455.
    Recorder(PelluneESnr, 1, 6);
    TRegisterImage& rid = RIDImage();
    PutSet(rid, 90, {0, 1, 2, 3, 4});        // Ttic
    PutSet(rid, 140, {0, 5});                // Ptic
    PutSet(rid, 190, {0, 0.01});             // Ti
    PutSet(rid, 250, {1, 2, 3, 4, 5, 6, 7, 8, 9});  // Paine
    PutSet(rid, 340, {0, 0.05});             // T2ohm
    PutSet(rid, 380, {0, 1e-4});             // P2volt
    PutSet(rid, 400, {-250, 0.25});          // Pt1000
    // The pair is stored as two eight-byte doubles, so the second one follows at 463 and PutSet,
    // with its ten-byte steps, cannot write it.
    PutDouble(rid, 455, 0.01);               // Pcor
    PutDouble(rid, 463, 0.5);

    TCalibrationLoadResult result = LoadCalibrationConstantsES(rid, "RID", Sink);
    EXPECT_TRUE(result.AllGood);
    EXPECT_TRUE(Shown.empty());
    EXPECT_DOUBLE_EQ(TticConstants()[4], 4);
    EXPECT_EQ(TticConstants()[5], 0.0);  // five values
    EXPECT_DOUBLE_EQ(PressConstants()[8], 9);
    EXPECT_DOUBLE_EQ(StationaryTempConstants()[1], 0.01);
    EXPECT_DOUBLE_EQ(TempConstants()[0], -250);
    EXPECT_DOUBLE_EQ(PcorConstants()[0], 0.01);
    EXPECT_DOUBLE_EQ(PcorConstants()[1], 0.5);
    // A copy of the good image, from which each later case starts, so that only the addresses it
    // names are bad.
    const TRegisterImage esImage = rid;

    // Failed sets are named in one message; those the temperature and the
    // pressure come from stop the conversion.
    struct Case {
        std::vector<int> badAddresses;
        QString text;
        bool usable;
    };
    // The message lists the failed names with a comma after each one, the last included.
    const Case cases[] = {
        {{90}, "The Ttic, calibration constants\rin the MID file are corrupted", true},
        {{90, 250}, "The Ttic, Paine, calibration constants\rin the MID file are corrupted", false},
        {{400}, "The Pt1000, calibration constants\rin the MID file are corrupted", false},
        {{455}, "The Pcor, calibration constants\rin the MID file are corrupted", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        Shown.clear();
        TRegisterImage image = esImage;
        for (int address : c.badAddresses) {
            // Only the correction pair is in doubles, so its NaN has to be written in that format.
            if (address == 455)
                PutDouble(image, address, NaN);
            else
                WriteImageExtended(image, address, NaN);
        }
        result = LoadCalibrationConstantsES(image, "MID", Sink);
        ASSERT_EQ(Shown.size(), 1u);
        EXPECT_EQ(Shown[0].Caption, "Conversion Error");
        EXPECT_EQ(Shown[0].Text, c.text);
        EXPECT_FALSE(result.AllGood);
        EXPECT_EQ(result.Usable, c.usable);
    }

    // The correction pair exists for serial numbers 4 and from 6 only.
    Shown.clear();
    CurrentLogger().SetSerialNumber(5);
    TRegisterImage image = esImage;
    PutDouble(image, 455, NaN);
    // With serial number 5 the pair is not read at all: the NaN goes unreported and the constants
    // are 0, not the 0.01 of the earlier load.
    EXPECT_TRUE(LoadCalibrationConstantsES(image, "RID", Sink).AllGood);
    EXPECT_EQ(PcorConstants()[0], 0.0);

    // The older recorder from firmware 2 reads its first three sets at the
    // fixed addresses 90, 140, 190, not at its catalogue's 90, 150, 210.
    Recorder(PelluneGTnr, 2);
    TRegisterImage gt = esImage;
    // The image was sized for the other recorder; it takes this type's size while the sets stay at
    // their addresses.
    gt.Resize(LoggerTypeTable[PelluneGTnr].MaxInd);
    EXPECT_TRUE(LoadCalibrationConstantsES(gt, "RID", Sink).AllGood);
    // These values tell the addresses apart. Read from 150, the first Ptic constant would be 5
    // instead of 0; read from 210, the second inner-temperature constant would be 0 instead of
    // 0.01.
    EXPECT_EQ(PticConstants()[0], 0.0);
    EXPECT_DOUBLE_EQ(PticConstants()[1], 5);
    EXPECT_EQ(StationaryTempConstants()[0], 0.0);
    EXPECT_DOUBLE_EQ(StationaryTempConstants()[1], 0.01);
}

TEST_F(CalibrationLoadingTest, LoadCellSet)
{
    Recorder(PelluneLCnr);  // PCA 140
    PutSet(RIDImage(), 140, {0.5, 2.0});
    EXPECT_TRUE(LoadCalibrationConstantsLC(RIDImage(), "RID", Sink).Usable);
    EXPECT_DOUBLE_EQ(LoadCellConstants()[1], 2.0);

    // Address 150 is the second value of the set. The name passed next to the image is used only
    // for the message, which is why it says RBD although the RID image is read.
    PutSet(RIDImage(), 150, {NaN});
    const TCalibrationLoadResult result = LoadCalibrationConstantsLC(RIDImage(), "RBD", Sink);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, "The LCCC, calibration constants\rin the RBD file are corrupted");
    // This is the one set the loader has, so losing it leaves nothing to convert with.
    EXPECT_FALSE(result.Usable);
}

// The satellite tag keeps its sets as four-byte floats and loads them into converter objects, so
// the checks convert sample bins instead of comparing constants.
TEST_F(CalibrationLoadingTest, SatelliteTagSets)
{
    for (uint8_t firmware : {4, 5}) {
        SCOPED_TRACE(firmware);
        Shown.clear();
        Recorder(PTHverixNr, firmware);
        // Firmware 5 has these sets two bytes further on than firmware 4. The range words below
        // are written at the same addresses for both.
        const int shift = firmware == 5 ? 2 : 0;
        TRegisterImage& rid = RIDImage();
        // The factor is 1/128, and that of P5 is 1/1024. Both are exact in a float, so the results
        // can be compared closely: -5 + 1000 / 128 = 2.8125.
        PutFloats(rid, 401 + shift, {-5.0f, 0.0078125f, 0, 0, 0, 0});   // T5
        PutFloats(rid, 469 + shift, {2560.0f, 0.5f, 0, 0, 0, 0});       // P5TCor
        PutFloats(rid, 501 + shift, {0.0f, 0.0009765625f, 0, 0, 0, 0});  // P5
        PutFloats(rid, 601 + shift, {2.0f, 0.0f, 0, 0, 0, 0});     // L5
        // Calibration ranges as word pairs, the upper bin first: temperature
        // bins 1280..5120, light bins 100..200.
        rid.SetWord(361, 5120);
        rid.SetWord(363, 1280);
        rid.SetWord(533, 200);
        rid.SetWord(535, 100);

        const TCalibrationLoadResult result = LoadCalibrationConstantsSatTag(rid, "RID", Sink);
        EXPECT_TRUE(result.AllGood);
        EXPECT_TRUE(Shown.empty());
        const TSatTagConstants& tag = SatTagConstants();
        EXPECT_DOUBLE_EQ(tag.T5->Convert(1000), 2.8125);
        EXPECT_DOUBLE_EQ(tag.P5->Convert(1024), 1.0);
        // Both light objects come from the same floats: the plain one gives the polynomial's 2,
        // the logarithmic one 10^2 = 100.
        EXPECT_DOUBLE_EQ(tag.L5Log->Convert(7), 100.0);
        EXPECT_DOUBLE_EQ(tag.L5->Convert(7), 2.0);
        // Reference: T5 at P5TCor's first value, -5 + 2560 / 128.
        EXPECT_DOUBLE_EQ(TrefValue(), 15.0);
        DatFormatOptions().DecimalPointMode = 1;
        QString text;
        GetTrefTextFromConstants(text);
        EXPECT_EQ(text, "15.00");
        // The compensation of the pressure set refers to it.
        EXPECT_DOUBLE_EQ(tag.P5TCor->ConvertTCorrect(1000, 5), 1000 + 0.5 * (15 - 5));
        // The ranges are converted through the tag's sets: temperature by T5
        // (the lower bin gives the upper value), light by the plain L5 last.
        EXPECT_EQ(TempRawRange(), (TRawCalRange{1280, 5120, RawRangeRid}));
        // 5120 / 128 - 5 = 35 and 1280 / 128 - 5 = 5.
        EXPECT_EQ(TempUnitRange(), (TTemperatureRangeLimits{35, 5}));
        EXPECT_EQ(LightRawRange(), (TRawCalRange{100, 200, RawRangeRid}));
        // The light polynomial is the constant 2, so both ends of the range come out equal; 100
        // would mean that the logarithmic object had been used.
        EXPECT_EQ(LightUnitRange(), (TFloatUnitRange{2.0, 2.0}));
    }

    // Failed objects are named in table order; the logarithmic light set
    // carries the name L5, the plain one is not checked.
    Shown.clear();
    // Recorder() is not called again: this goes on with the good firmware 5 image of the last
    // round.
    TRegisterImage& rid = RIDImage();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PutFloats(rid, 427, {nan});  // T1 (firmware 5)
    // The second value of the set at 603, as 507 below is the second value of the set at 503.
    PutFloats(rid, 607, {nan});  // L5
    TCalibrationLoadResult result = LoadCalibrationConstantsSatTag(rid, "MID", Sink);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, "The T1, L5, calibration constants\rin the MID file are corrupted");
    EXPECT_TRUE(result.Usable);

    PutFloats(rid, 507, {nan});  // P5
    result = LoadCalibrationConstantsSatTag(rid, "MID", Sink);
    // Shown was not cleared since the previous load, so the new message is the last one. P5
    // appears between the two names that failed before, and it alone takes Usable away.
    EXPECT_EQ(Shown.back().Text, "The T1, P5, L5, calibration constants\rin the MID file are corrupted");
    EXPECT_FALSE(result.Usable);
}

// Magnetic sets hold five values that go to places 1 to 5 of a constant set; place 0 stays 0.
TEST_F(CalibrationLoadingTest, MagneticCalibration)
{
    Recorder(TavikGeoMagNr);
    TempConstants() = THC{-10, 0.01};
    TRegisterImage& rbd = RBDImage();
    PutSet(rbd, 360, {1, 2, 3, 4, 5});
    // 1e60 and 1e-60 are too large and too small to be kept: both are read as 0, and the load
    // still succeeds.
    PutSet(rbd, 640, {6, 1e60, 1e-60, -7, 8});
    rbd.SetWord(510, 4321);
    // The references are bins for the temperature polynomial: 2000 gives 10 degrees, 3000 gives
    // 20, and the 2500 stored at 537 gives 15.
    rbd.SetWord(512, 2000);
    rbd.SetWord(514, 3000);
    rbd[537] = 0xC4;  // 2500, low byte first
    rbd[538] = 0x09;

    EXPECT_TRUE(LoadMagneticCalibration(CalibrationSourceRbd));
    EXPECT_EQ(MagneticConstants()[0], (THC{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(MagneticConstants()[5], (THC{0, 6, 0, 0, -7, 8}));
    EXPECT_DOUBLE_EQ(MagneticTref()[0], 10.0);
    EXPECT_DOUBLE_EQ(MagneticTref()[1], 20.0);
    EXPECT_DOUBLE_EQ(MagneticTref()[2], 15.0);
    EXPECT_EQ(MagneticRefRaw(), 4321);

    // Only the geomagnetic recorder has the third reference.
    CurrentLogger().SetTypeNr(TavikMagneticNr);
    EXPECT_TRUE(LoadMagneticCalibration(CalibrationSourceRbd));
    EXPECT_EQ(MagneticTref()[2], 0.0);

    EXPECT_FALSE(LoadMagneticCalibration(3));
    // Unlike the extreme values above, a NaN among the sets makes the whole load fail.
    WriteImageExtended(rbd, 420, NaN);
    EXPECT_FALSE(LoadMagneticCalibration(CalibrationSourceRbd));
    RBDImage() = TRegisterImage(400);  // too short for the sets and references
    EXPECT_FALSE(LoadMagneticCalibration(CalibrationSourceRbd));
}

// Checks the entry point the conversion uses: it chooses the loader by recorder type and passes
// the source on.
TEST_F(CalibrationLoadingTest, ConversionPicksTheLoaderOfTheType)
{
    // An unknown source loads nothing and cannot be converted with.
    Recorder(TavikTarvoNr);
    PutSet(MIDImage(), 140, {3});
    TCalibrationLoadResult result = LoadCalibrationForConversion(7, Sink);
    EXPECT_FALSE(result.Usable);
    EXPECT_FALSE(result.ErrorText.isEmpty());
    // The 3 written to the MID image has not been loaded.
    EXPECT_EQ(TempConstants()[0], 0.0);

    // A type without a set of its own: the ordinary loader. A backup image
    // that was never read holds nothing readable.
    RBDImage() = TRegisterImage();
    Shown.clear();
    result = LoadCalibrationForConversion(CalibrationSourceRbd, Sink);
    // A failed temperature set does not end the load: the pressure set is still tried, and each
    // gives its own message.
    EXPECT_EQ(result.FailedSets, (QStringList{"Temp", "Pres"}));
    EXPECT_FALSE(result.Usable);
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[0].Text, "The calibration constants in the RBD file\rare erronous.");
    EXPECT_EQ(Shown[1].Text, "The Pressure calibration constants in the RBD file\rare erronous.");

    // The stationary types name the image in their message.
    Recorder(PelluneESnr, 3, 1);
    Shown.clear();
    result = LoadCalibrationForConversion(CalibrationSourceRid, Sink);
    ASSERT_EQ(Shown.size(), 0u);  // an all-zero image is readable: zeros
    // The same image is loaded again with a single value spoilt, so the one message comes from
    // this set alone.
    WriteImageExtended(RIDImage(), 340, NaN);
    result = LoadCalibrationForConversion(CalibrationSourceRid, Sink);
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Text, "The T2ohm, calibration constants\rin the RID file are corrupted");
    EXPECT_FALSE(result.Usable);
}

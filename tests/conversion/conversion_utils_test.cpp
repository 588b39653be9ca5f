/*
 * Runs the arithmetic that turns raw recorder bins into pressure, depth, conductivity and
 * salinity, and checks it against values worked out by hand or by a separate formula. The code
 * under test takes much of its input from process-wide settings, reached through functions that
 * return references, so a test assigns to PressureUnits() and the like before it calls. The
 * fixture resets these settings around each test and supplies two records handed to the calls: one
 * for the state of the pass, one for out-of-range results. Both live through a whole test, so
 * counts checked late in a test include the earlier calls.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_utils.h"
#include "conversion/formulas.h"
#include "data/data_set.h"
#include "foundation/calibration.h"
#include "foundation/current_logger.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "test_support.h"

namespace {

// A NaN compares false with any bound, so a limit check built on plain comparisons would let it
// through.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// GoogleTest builds a new fixture object for each test, so Pass and OOR start fresh there. The
// settings behind the global functions do not, which is why they are reset on both sides of a
// test.
class ConversionUtilsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikKestoNr);
    }
    void TearDown() override { ResetGlobals(); }

    // Pressure c0 + c1 x bin with 1000 bins per bar and no compensation.
    TTemperatureCorrectPressure Pressure(double APE, bool AReconvert = false, bool AOffset = false)
    {
        // Both temperatures are 20 and the compensation constants are empty, so the bin goes into
        // the polynomial unchanged: 1000 x 0.001 = 1 bar. A test that needs compensation calls the
        // function itself.
        return TUtilConv::TemperatureCorrectPressure(Pass, APE, 20, 20, false, THC{}, THC{0, 0.001}, AReconvert,
                                                     AOffset, OOR);
    }

    // Tests set the elapsed time and the estimation line here; the conversion counts its estimated
    // values in it.
    TFormulaPass Pass;
    // Its sums grow over the calls of one test, so inserting a call changes the sums expected
    // further down.
    TOOR OOR;
};

}  // namespace

TEST_F(ConversionUtilsTest, TemperatureCompensationOfARawValue)
{
    // The 99 is there to be ignored: a sum that began at index 0 would go wrong by a visible
    // amount.
    const THC hc{99, 2.0, 0.01};
    struct Case {
        double tref, bin, t;
        THC constants;
        int degree;
        double expected;
    };
    // Each power is differenced on its own: 20^2 - 10^2 = 300, not (20 - 10)^2 = 100, so the third
    // row gives 1000 + 20 + 3 = 1023. The last row has a negative reference: 500 - 10 - 0.05 =
    // 489.95.
    const Case cases[] = {
        {20, 1000, 20, hc, 5, 1000},                           // at the reference
        {20, 1000, 5, THC{}, 5, 1000},                         // no coefficients
        {20, 1000, 10, hc, 5, 1000 + 2 * 10 + 0.01 * 300},     // AHC[0] unused
        {20, 1000, 10, hc, 1, 1000 + 2 * 10},                  // degree limits the sum
        {20, 1000, 10, hc, 0, 1000},
        {-2, 500, 3, hc, 2, 500 + 2 * (-5) + 0.01 * (4 - 9)},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TUtilConv::TemperatureCorrectRawValue(c.tref, c.bin, c.t, c.constants, c.degree), c.expected,
                    1e-9);

    // The last argument is the start value and the second the highest power. Degree 0 returns the
    // start value alone; degree 2 at x = 3 adds 2 x 3 and 0.01 x 9. Again hc[0] takes no part.
    EXPECT_DOUBLE_EQ(TUtilConv::EvaluatePolynomialFrom(hc, 0, 3, 7), 7);
    EXPECT_DOUBLE_EQ(TUtilConv::EvaluatePolynomialFrom(hc, 2, 3, 7), 7 + 6 + 0.09);
}

TEST_F(ConversionUtilsTest, CheckLimitAndSmallHelpers)
{
    struct Case {
        double in, out;
    };
    for (const Case& c : {Case{-1, 0}, Case{NaN, 0}, Case{70000, 65535}, Case{12.5, 12.5}, Case{0, 0}}) {
        double v = c.in;
        // The value is limited in place. NaN has to come out as 0, and a value on the limit stays
        // as it is.
        TUtilConv::CheckLimit(v, 0, 65535);
        EXPECT_EQ(v, c.out) << c.in;
    }

    EXPECT_NEAR(TUtilConv::KilogramsToPounds(1), 2.2046226218487757, 1e-12);
    struct ModCase {
        double x, expected;
    };
    // The modulus comes first, the value second. The result lies from 0 up to but not including
    // 360, also for negative values: -90.5 + 360 = 269.5, and whole turns give 0.
    for (const ModCase& c : {ModCase{45, 45}, ModCase{370.25, 10.25}, ModCase{-90.5, 269.5}, ModCase{-360, 0},
                             ModCase{720, 0}}) {
        EXPECT_NEAR(TUtilConv::FloatMod(360, c.x), c.expected, 1e-12) << c.x;
    }

    // Online replies: two 12-bit values as low byte and high nibble.
    const uint8_t src[4] = {0x12, 0x0A, 0x34, 0x0B};
    uint8_t dst[3];
    // The inputs are 0xA12 and 0xB34. Pack4To3 writes the second low byte first and puts the first
    // value's nibble in the upper half: 34 12 AB. Pack4To3_2 keeps the low bytes in order and
    // swaps the nibbles: 12 34 BA.
    TUtilConv::Pack4To3(src, dst);
    EXPECT_EQ(dst[0], 0x34);
    EXPECT_EQ(dst[1], 0x12);
    EXPECT_EQ(dst[2], 0xAB);
    TUtilConv::Pack4To3_2(src, dst);
    EXPECT_EQ(dst[0], 0x12);
    EXPECT_EQ(dst[1], 0x34);
    EXPECT_EQ(dst[2], 0xBA);
}

TEST_F(ConversionUtilsTest, UnescoDepthAndSoundVelocity)
{
    // p = 1000 dbar, x = sin^2(30 deg) = 0.25:
    // g = 9.780318 (1 + (5.2788e-3 + 2.36e-5 x 0.25) x 0.25) + 1.092e-3 = 9.7943315...
    // depth = 9704.30408 / g = 990.808 m.
    EXPECT_NEAR(TUtilConv::PressureToDepthUnesco(100, 30), 990.808, 0.001);
    EXPECT_EQ(TUtilConv::PressureToDepthUnesco(0, 45), 0.0);
    // At the equator g is smaller, so the same pressure is deeper.
    EXPECT_GT(TUtilConv::PressureToDepthUnesco(100, 0), TUtilConv::PressureToDepthUnesco(100, 30));

    // 1448.96 + 114.775 - 33.15 + 3.709375 + 16.3 + 0.1675 - 0.0178475
    EXPECT_NEAR(TConvVelocity::Mackenzie(25, 35, 1000), 1550.7440275, 1e-7);
    // Salinity terms: + 1.340 (S - 35) - 1.025e-2 T (S - 35) at T 10, S 30, z 0:
    // 1448.96 + 45.91 - 5.304 + 0.2374 - 6.7 + 0.5125
    EXPECT_NEAR(TConvVelocity::Mackenzie(10, 30, 0), 1483.6159, 1e-7);
}

TEST_F(ConversionUtilsTest, PressureInEveryUnit)
{
    struct Case {
        const char* name;
        TPressure unit;
        bool reconvert;
        bool userGravity;
        bool latitude;
        bool seawater;
        double expected;
    };
    // One bar in seawater: the fresh-water depth times the density factor. The fresh-water row
    // expects MetresPerBar without it.
    const double standardDepth = MetresPerBar * 0.9746588693957114;
    // One bar is 100000 Pa; divided by 1000 kg/m3 and g = 9.79 this gives 100 / 9.79, about 10.21
    // m.
    const double userMpb = 100 / 9.79;
    const Case cases[] = {
        {"bar", eBar, false, false, false, true, 1.0},
        {"psi", ePSI, false, false, false, true, 14.5037744},
        {"metres in seawater", eMeter, false, false, false, true, standardDepth},
        {"metres in fresh water", eMeter, false, false, false, false, MetresPerBar},
        {"fathoms", eFthm, false, false, false, true, standardDepth / 1.8287999879299202},
        {"user g on a first conversion is not used", eMeter, false, true, false, true, standardDepth},
        {"user g on a reconversion", eMeter, true, true, false, true, userMpb * 0.9746588693957114},
        {"UNESCO depth, no density factor", eMeter, true, false, true, true,
         TUtilConv::PressureToDepthUnesco(1, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every setting the rows vary is assigned in each round, so no row inherits from the one
        // before. The user's metres per bar and the latitude are always present; only their
        // switches decide whether they count.
        PressureUnits().FType = c.unit;
        UserGravityOn() = c.userGravity;
        UserMetresPerBar() = userMpb;
        LatitudeDepthOn() = c.latitude;
        DepthLatitude() = 30;
        SeawaterDensityOn() = c.seawater;
        const TTemperatureCorrectPressure r = Pressure(1000, c.reconvert);
        EXPECT_NEAR(r.PressureUnit, c.expected, 1e-9);
        EXPECT_EQ(r.PR, r.PressureUnit);
        // These two do not follow the display unit: PECo2 stays in bar and Pd is ten times that,
        // so both are the same in every row.
        EXPECT_DOUBLE_EQ(r.PECo2, 1.0);
        EXPECT_DOUBLE_EQ(r.Pd, 10.0);
        EXPECT_EQ(r.Ptc, 1000);
        EXPECT_EQ(r.PCorDiff, 0);
        EXPECT_EQ(r.POOR_DV, 0);
        EXPECT_EQ(r.POOR_UV, 0);
    }

    // 18.288 m is 10 fathoms (to the precision of the fathom constant).
    PressureUnits().FType = eFthm;
    SeawaterDensityOn() = false;
    // The bin is 0 and the polynomial has only its constant term, chosen so that the pressure
    // corresponds to 18.288 m once the density factor is off.
    const TTemperatureCorrectPressure r = TUtilConv::TemperatureCorrectPressure(
        Pass, 0, 20, 20, false, THC{}, THC{18.288 / MetresPerBar}, false, false, OOR);
    EXPECT_NEAR(r.meters, 18.288, 1e-12);
    EXPECT_NEAR(r.PressureUnit, 10.0000001, 1e-7);

    // UNESCO example through the chain: 100 bar at 30 degrees.
    PressureUnits().FType = eMeter;
    // The latitude of 30 is left from the loop above, and the constant polynomial gives 100 bar,
    // so the result must equal that of PressureToDepthUnesco(100, 30).
    LatitudeDepthOn() = true;
    EXPECT_NEAR(TUtilConv::TemperatureCorrectPressure(Pass, 0, 20, 20, false, THC{}, THC{100}, true, false, OOR)
                    .PressureUnit,
                990.808, 0.001);
}

TEST_F(ConversionUtilsTest, PressureCorrectionsAndNegativeValues)
{
    PressureUnits().FType = eBar;

    // Offset (subtracted) and drift (bar per second since the start).
    PressureOffset().FValue = 0.25;
    Pass.ElapsedSeconds = 3600;
    // This is 5 mbar per day downwards: 0.005 bar / 86400 s. Over 3600 s it takes off about
    // 0.00021 bar, so 1 - 0.25 becomes about 0.74979.
    PressureLinearRate() = -5.0 / 86400000;
    PressureLinearCorrectionOn() = true;
    TTemperatureCorrectPressure r = Pressure(1000, false, true);
    EXPECT_NEAR(r.PressureUnit, 0.75 - 3600 * 5.0 / 86400000, 1e-12);
    EXPECT_NEAR(r.PECo2, r.PressureUnit, 1e-12);
    PressureLinearCorrectionOn() = false;

    // Negative pressure or depth becomes 0 unless the user keeps it.
    PressureOffset().FValue = 2;
    // 1 bar minus the offset of 2 is -1 bar, which is shown as 0.
    r = Pressure(1000, false, true);
    EXPECT_EQ(r.PressureUnit, 0.0);
    EXPECT_EQ(r.meters, 0.0);
    EXPECT_DOUBLE_EQ(r.Pd, -10.0);  // the salinity pressure is taken before
    NegativeToZero() = false;
    r = Pressure(1000, false, true);
    EXPECT_DOUBLE_EQ(r.PressureUnit, -1.0);
    EXPECT_EQ(r.POOR_UV, OorBelow);
    // Three conversions have run and only this one counts, so a negative value that was set to 0
    // is not recorded as out of range.
    EXPECT_EQ(OOR.UV.Sum, 1);

    // The CTD's salinity may use a fixed pressure.
    PressureOffset().FValue = 0;
    UserPressureReferenceOn() = true;
    PressureReference() = 55;
    EXPECT_DOUBLE_EQ(Pressure(1000).Pd, 10.0);
    // The same settings give 10 for the recorder before and 55 for the CTD, so the recorder type
    // decides whether the fixed reference applies.
    CurrentLogger().SetTypeNr(TavikCTDNr);
    EXPECT_DOUBLE_EQ(Pressure(1000).Pd, 55.0);
}

TEST_F(ConversionUtilsTest, PressureTemperatureCompensation)
{
    PressureUnits().FType = eBar;
    // As in the raw-value test, the first constant has no effect.
    const THC compensation{1500, 2.0};  // 2 bins per degree
    struct Case {
        const char* name;
        bool disabled;
        bool outsideRange;
        bool disabledOutside;
        int64_t diff;
    };
    const Case cases[] = {
        {"compensated", false, false, false, 20},  // 2 x (20 - 10)
        {"disabled", true, false, false, 0},
        {"outside the range, still corrected", false, true, false, 20},
        {"outside the range, not corrected there", false, true, true, 0},
        {"inside the range", false, false, true, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoPressureTemperatureCorrection() = c.disabled;
        NoTempCorrectionOutsideCalRange() = c.disabledOutside;
        // The constants give a difference of 20 whenever correction is allowed, so a difference of
        // 0 means it was refused. Being outside the range is not enough for that; the setting must
        // forbid it too.
        EXPECT_EQ(TUtilConv::ShouldPerformTemperatureCorrection(c.outsideRange), c.diff != 0);
        const TTemperatureCorrectPressure r = TUtilConv::TemperatureCorrectPressure(
            Pass, 1000, 20, 10, c.outsideRange, compensation, THC{0, 0.001}, false, false, OOR);
        EXPECT_EQ(r.Ptc, 1000 + c.diff);
        EXPECT_EQ(r.PCorDiff, c.diff);
        EXPECT_NEAR(r.PressureUnit, (1000 + c.diff) / 1000.0, 1e-12);
    }

    // The compensated bin is limited to 16 bits and rounded half to even.
    NoPressureTemperatureCorrection() = false;
    // 65530 + 20 would be 65550, beyond 16 bits, and has to stop at 65535.
    TTemperatureCorrectPressure r =
        TUtilConv::TemperatureCorrectPressure(Pass, 65530, 20, 10, false, compensation, THC{}, false, false, OOR);
    EXPECT_EQ(r.Ptc, 65535);
    // 2 x 0.25 adds half a bin. 1000 is the even neighbour of 1000.5; rounding halves up would
    // give 1001.
    r = TUtilConv::TemperatureCorrectPressure(Pass, 1000, 20.25, 20, false, compensation, THC{}, false, false, OOR);
    EXPECT_EQ(r.Ptc, 1000);  // 1000.5
}

TEST_F(ConversionUtilsTest, TemperatureReferenceOfThePressureStep)
{
    FreezeFromMeasurement() = 10;
    FreezeToMeasurement() = 20;
    FrozenTemperature() = 19.49;
    // The frozen temperature replaces the measured 7 only for a measurement within 10..20 and with
    // the last argument true. Number 21 fails the first condition, the third call the second.
    EXPECT_DOUBLE_EQ(TUtilConv::GetTemperatureReference(7, 15, true), 19.49);
    EXPECT_DOUBLE_EQ(TUtilConv::GetTemperatureReference(7, 21, true), 7.0);
    EXPECT_DOUBLE_EQ(TUtilConv::GetTemperatureReference(7, 15, false), 7.0);

    // Limited to the temperature calibration range when the clamp is on.
    TemperatureClampOn() = true;
    TemperatureRangeLimits() = {-2, 30};
    EXPECT_DOUBLE_EQ(TUtilConv::GetTemperatureReference(45, 1, false), 30.0);
    EXPECT_DOUBLE_EQ(TUtilConv::GetTemperatureReference(-7, 1, false), -2.0);
    EXPECT_DOUBLE_EQ(TUtilConv::GetTemperatureReference(12, 1, false), 12.0);
}

TEST_F(ConversionUtilsTest, PressureOutsideTheCalibrationRange)
{
    PressureUnits().FType = eBar;
    Pass.DvOORDetectionMethod = 1;  // 50..4050
    // This line is far from the calibration polynomial, so the result tells which was used: bin
    // 4090 gives 7.18 bar by the line and 4.09 by the polynomial.
    Pass.LinearEstimationSlope = 0.002;
    Pass.LinearEstimationIntercept = -1;

    // Estimation: the line from the compensated bin; the replacement is not used.
    DvCorrectionMode() = 2;
    PressureLinearEstimationOn() = true;
    TTemperatureCorrectPressure r = Pressure(4090);
    EXPECT_EQ(r.POOR_DV, OorAbove);
    EXPECT_NEAR(r.PressureUnit, 0.002 * 4090 - 1, 1e-12);
    EXPECT_EQ(Pass.LinearEstimationCount, 1);

    // Without it the violated limit is converted.
    PressureLinearEstimationOn() = false;
    // The bin is replaced by the upper limit 4050, hence 4.05 bar.
    r = Pressure(4090);
    EXPECT_EQ(r.POOR_DV, OorAbove);
    EXPECT_NEAR(r.PressureUnit, 4.05, 1e-12);
    EXPECT_EQ(Pass.LinearEstimationCount, 1);
    // Both conversions count as out of range and as corrected, the estimated one included, while
    // the estimation count stays at 1.
    EXPECT_EQ(OOR.DV.Sum, 2);
    EXPECT_EQ(OOR.DV.CorrSum, 2);

    // While an online window measures, nothing is tested or counted.
    OnlineMeasurementActive() = true;
    r = Pressure(4090);
    EXPECT_EQ(r.POOR_DV, 0);
    EXPECT_NEAR(r.PressureUnit, 4.09, 1e-12);
    EXPECT_EQ(OOR.DV.Sum, 2);
}

TEST_F(ConversionUtilsTest, TemperatureLoadCorrectionOfStationaryRecorders)
{
    PressureUnits().FType = eBar;
    CurrentLogger().SetTypeNr(PelluneTDNr);
    // dT = calibration 20 - measured 10.
    auto pressure = [this](bool reconvert) {
        // The compensation constants are empty, so the 10 degrees of difference can act only
        // through the load correction.
        return TUtilConv::TemperatureCorrectPressure(Pass, 1000, 20, 10, false, THC{}, THC{0, 0.001}, reconvert,
                                                     false, OOR)
            .PressureUnit;
    };
    struct Case {
        const char* name;
        bool reconvert;
        bool on;
        bool production;
        bool override;
        double userTlc;
        uint8_t index;
        double expected;
    };
    // The corrected pressure is 1 bar x (1 - dT x factor): with 0.01 that is 0.9. With 0.5 the
    // multiplier would be -4, so it is replaced by 1 and the pressure stays as it was.
    const Case cases[] = {
        {"retrieval: always, sensor type 1", false, false, false, false, 0, 1, 1 - 10 * 0.0022125},
        {"retrieval: sensor type 7", false, false, false, false, 0, 7, 1 - 10 * 0.0033932},
        {"retrieval: index 0 becomes 1", false, false, false, false, 0, 0, 1 - 10 * 0.0022125},
        {"reconversion: off", true, false, false, false, 0, 4, 1.0},
        {"reconversion: on", true, true, false, false, 0, 4, 1 - 10 * 0.00235},
        {"reconversion: user factor", true, true, true, true, 0.01, 4, 1 - 10 * 0.01},
        {"reconversion: negative factor is 1", true, true, true, true, 0.5, 4, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemperatureLoadCorrectionOn() = c.on;
        ProductionMode() = c.production;
        OverrideSensorTypeTlc() = c.override;
        UserTlc() = c.userTlc;
        TlcSensorIndex() = c.index;
        EXPECT_NEAR(pressure(c.reconvert), c.expected, 1e-12);
    }

    // Not for the other types.
    CurrentLogger().SetTypeNr(TavikKestoNr);
    EXPECT_DOUBLE_EQ(pressure(false), 1.0);
}

TEST_F(ConversionUtilsTest, ConductivityChain)
{
    LowOhmTempCorrConstants() = THC{0, 1.0};   // 1 bin per degree
    HighOhmTempCorrConstants() = THC{0, 3.0};  // 3 bins per degree
    ConductivityConstants() = THC{0, 0.01};
    const double ratio = 2000;
    auto conductivity = [&](bool oldLayout, uint16_t lowHigh, uint16_t highLow, bool noCorrection = false,
                            bool offset = false, int lt = 1) {
        // The reference is 20 and the measured temperature 10, so each compensation acts over 10
        // degrees. The parameter lt is the number of the measurement.
        return TUtilConv::TemperatureCorrectConductivity(Pass, 20, ratio, 10, 10, oldLayout, lowHigh, highLow,
                                                         noCorrection, 0, 5, lt, 100, offset, OOR);
    };

    // vA = 2000 + 1 x 10 = 2010, vB = 2000 + 3 x 10 = 2030; slope over the
    // range 1500..2500: 20 / 1000; v = 0.02 x 2000 + 2010 - 1500 x 0.02 = 2020.
    TTemperatureCorrectConductivity r = conductivity(false, 1500, 2500);
    EXPECT_EQ(r.BinTempCorrected, 2020);
    EXPECT_EQ(r.BinTempCorrectedDiff, 20);
    EXPECT_NEAR(r.CoE, 20.20, 1e-12);
    // PSS-78 works on the ratio to the conductivity of standard seawater, 42.914 mS/cm at 15
    // degrees.
    EXPECT_DOUBLE_EQ(r.SE, SalinityPSS78(true, 100, 15, 10, 20.20 / 42.914));
    EXPECT_GT(r.SE, 0);
    EXPECT_EQ(r.COOR_DV, 0);
    EXPECT_EQ(r.COOR_UV, 0);

    // Equal bounds: slope 1, v = ratio + vA - LowOhmBinHigh = 2000 + 2010 - 1000.
    EXPECT_EQ(conductivity(false, 1000, 1000).BinTempCorrected, 3010);
    // Older layout: the low-ohm compensation only.
    EXPECT_EQ(conductivity(true, 1500, 2500).BinTempCorrected, 2010);

    // Without temperature correction the raw bin is converted; the
    // diagnostic fields keep the compensated values.
    r = conductivity(false, 1500, 2500, true);
    EXPECT_EQ(r.BinTempCorrected, 2020);
    EXPECT_NEAR(r.CoE, 20.00, 1e-12);

    // Offset from a start point on, and drift.
    ConductivityOffset().FValue = 0.5;
    // The start point is included: measurement 9 keeps 20.20, measurement 10 loses 0.5.
    ConductivityOffset().FStartFromPointNr = 10;
    EXPECT_NEAR(conductivity(false, 1500, 2500, false, true, 9).CoE, 20.20, 1e-12);
    EXPECT_NEAR(conductivity(false, 1500, 2500, false, true, 10).CoE, 19.70, 1e-12);
    ConductivityLinearCorrectionOn() = true;
    ConductivityLinearFromPoint() = 5;
    // The drift is added, where the offset is subtracted: 0.001 x 100 s = 0.1 on top of 20.20.
    ConductivityLinearRate() = 0.001;
    Pass.ElapsedSeconds = 100;
    EXPECT_NEAR(conductivity(false, 1500, 2500, false, false, 5).CoE, 20.30, 1e-12);
    ConductivityLinearCorrectionOn() = false;

    // A negative conductivity is 0; its salinity is the PSS-78 value at
    // ratio 0: a0 + (T - 15) / (1 + k (T - 15)) b0 at T = 10.
    ConductivityConstants() = THC{-50, 0.01};
    // -50 + 0.01 x 2020 = -29.8 is negative. The salinity that goes with 0 is about 0.0053, not 0.
    r = conductivity(false, 1500, 2500);
    EXPECT_EQ(r.CoE, 0.0);
    EXPECT_NEAR(r.SE, 0.0080 + (-5 / (1 - 0.0162 * 5)) * 0.0005, 1e-12);
}

TEST_F(ConversionUtilsTest, TlcDefinitionInTheCalibrationImage)
{
    auto image = [](float value) {
        TRegisterImage i(40);
        // The factor is stored as a 32-bit float in bytes 24..27, lowest byte first. Shifting the
        // bits gives that order on any host.
        const uint32_t bits = std::bit_cast<uint32_t>(value);
        for (int b = 0; b < 4; ++b)
            i[24 + b] = static_cast<uint8_t>(bits >> (8 * b));
        return i;
    };
    struct Case {
        float value;
        bool result;
    };
    // The factor is stored even where the result is false, as for 0.5 and 0.7, so the result does
    // not tell whether TlcDefinition() changed.
    for (const Case& c : {Case{0.5f, false}, Case{0.0023f, true}, Case{-0.001f, true}, Case{0.7f, false}}) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(TUtilConv::ReadTlcDefinition(image(c.value)), c.result);
        EXPECT_EQ(TlcDefinition(), c.value);
    }
    // All four bytes 0: absent, the factor stays.
    EXPECT_FALSE(TUtilConv::ReadTlcDefinition(TRegisterImage(40)));
    // 0.7 is left from the last row. The 20-byte image after this ends before byte 24, so there is
    // nothing to read.
    EXPECT_EQ(TlcDefinition(), 0.7f);
    EXPECT_FALSE(TUtilConv::ReadTlcDefinition(TRegisterImage(20)));

    ParameterImage() = TRegisterImage(40);
    TlcDefinition() = 0.0023f;
    EXPECT_TRUE(TUtilConv::WriteTlcDefinition());
    // Comparing the whole image also proves that no byte outside the four was touched.
    EXPECT_EQ(ParameterImage(), image(0.0023f));
    ParameterImage() = TRegisterImage(26);
    // 26 bytes would hold only half of the float.
    EXPECT_FALSE(TUtilConv::WriteTlcDefinition());
}

TEST_F(ConversionUtilsTest, OutOfRangeRecordsStartAfreshForEveryPass)
{
    DvCorrectionMode() = 1;  // replace by the last value in range
    UvCorrectionMode() = 1;

    // First conversion: its last good values are 1234 and 21.5.
    TOOR record;
    TestTemperatureDvOOR(1234, 0, record.DV);
    double value = 21.5;
    TestTemperatureUvOOR(value, record.UV);
    value = 80;
    TestTemperatureUvOOR(value, record.UV);
    // 1234 and 21.5 are now the values that mode 1 would put in place of a bad one; 80 has been
    // counted as bad.
    ASSERT_EQ(record.DV.L, 1234);
    ASSERT_EQ(record.UV.Sum, 1);

    // Next conversion: its first value is bad. Nothing of the earlier one
    // may stand in for it.
    ResetOOR(record);
    EXPECT_EQ(record, TOOR());
    // The limit for index 0 is set to 4000, so that 4090 is surely above it.
    TemperatureDvLimits().Max[0] = 4000;
    EXPECT_EQ(TestTemperatureDvOOR(4090, 0, record.DV), OorAbove);
    EXPECT_NE(record.DV.TC, 1234);
    EXPECT_EQ(record.DV.TC, 0);
    value = 80;
    TestTemperatureUvOOR(value, record.UV);
    EXPECT_NE(value, 21.5);
    // The sum is 1 and not 2, so the count of the earlier conversion is gone as well.
    EXPECT_EQ(record.UV.Sum, 1);

    // Each element gets a different field changed, so a reset that skips an element or one of
    // these fields fails.
    TOORArray angles;
    angles[2].DV.L = 7;
    angles[1].UV.Ori = 3;
    angles[0].DV.TcSt = "12";
    ResetOOR(angles);
    for (const TOOR& a : angles)
        EXPECT_EQ(a, TOOR());
}

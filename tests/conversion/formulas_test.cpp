/*
 * Checks the conversion of raw recorder readings into temperature, pressure, salinity, compass
 * points and formatted text against values worked out by hand. The formulas take calibration
 * constants, units and correction modes from process-wide globals, so a test first writes those
 * and then calls the formula. Estimation settings and counters travel in a TFormulaPass, and
 * out-of-range counts in a TOOR, both handed in by the caller and updated by the call. Most tests
 * walk a table of cases and must renew whatever state the previous row changed. The constants are
 * round numbers, which lets an expected value be recomputed in the head.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_utils.h"
#include "conversion/formulas.h"
#include "data/data_set.h"
#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "foundation/register_image.h"
#include "test_support.h"

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

// Gives each test known globals plus its own pass and out-of-range counters. Googletest builds a
// new fixture object for each test, so the two members start fresh there, while the globals
// outlive the object and need the explicit reset.
class FormulasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset has to come first, since the recorder type and the temperature constants set
        // below are themselves globals.
        ResetGlobals();
        UseAllRecorderTypes();
        CurrentLogger().SetTypeNr(TavikKestoNr);
        TempConstants() = THC{-10, 0.01};  // bin / 100 - 10 degrees
    }
    // Without this, constants and switches set by the last test here would still be in force for
    // other suites run in the same process.
    void TearDown() override { ResetGlobals(); }

    TFormulaPass Pass;
    TOOR OOR;
};

}  // namespace

TEST_F(FormulasTest, RawTemperature)
{
    // One row holds the settings, the input and the whole expected result. In dv and uv, 0 means
    // inside the limits, 1 below and 2 above; dv judges the raw bin and uv the converted value in
    // the chosen unit.
    struct Case {
        const char* name;
        TTemperature unit;
        uint16_t raw;
        uint8_t method;
        // Mode 2 converts the limit instead of the reading, so 4060 becomes 4050 and gives 30.5.
        // The estimation flag takes precedence over it: the same bin then stays 4060.
        uint8_t dvMode;
        uint8_t uvMode;
        double offset;  // 0: no offset adjustment
        bool estimation;
        bool fixed;
        uint16_t expectRaw;
        double celsius;
        double unitValue;
        // The Celsius value meant for compensating other channels. It follows offset and
        // estimation but not the display unit, and a fixed reference replaces it alone: 20 here,
        // the value in force after the reset, while the reading stays 15.
        double compensation;
        uint8_t dv;
        uint8_t uv;
    };
    // The offset is subtracted, so bin 4050 with offset -30 gives 30.5 + 30 = 60.5, above the unit
    // limit of 55; uvMode 2 then returns 55 itself. Estimated rows use the line set in the loop:
    // 0.02 x 4060 - 50 = 31.2 and 0.02 x 40 - 50 = -49.2.
    const Case cases[] = {
        {"Celsius", eCelsius, 2500, 0, 0, 0, 0, false, false, 2500, 15, 15, 15, 0, 0},
        {"Fahrenheit", eFahrenheit, 2500, 0, 0, 0, 0, false, false, 2500, 15, 59, 15, 0, 0},
        {"offset", eCelsius, 2500, 0, 0, 0, 0.5, false, false, 2500, 14.5, 14.5, 14.5, 0, 0},
        {"fixed reference", eCelsius, 2500, 0, 0, 0, 0, false, true, 2500, 15, 15, 20, 0, 0},
        {"raw above the RBD limits, limit converted", eCelsius, 4060, 1, 2, 0, 0, false, false, 4050, 30.5, 30.5,
         30.5, 2, 0},
        {"raw above the limits, estimated", eCelsius, 4060, 1, 2, 0, 0, true, false, 4060, 31.2, 31.2, 31.2, 2, 0},
        {"raw below the limits, estimated", eFahrenheit, 40, 1, 0, 0, 0, true, false, 40, -49.2, -49.2 * 1.8 + 32,
         -49.2, 1, 1},
        {"unit value above the limits", eCelsius, 4050, 0, 0, 0, -30, false, false, 4050, 60.5, 60.5, 60.5, 0, 2},
        {"unit value replaced by the limit", eCelsius, 4050, 0, 0, 2, -30, false, false, 4050, 55, 55, 55, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempUnits().FType = c.unit;
        DvCorrectionMode() = c.dvMode;
        UvCorrectionMode() = c.uvMode;
        TemperatureOffset().FValue = c.offset;
        // The estimation count and the out-of-range sums add up over calls, so both objects are
        // renewed for each row; otherwise the checks for exactly 0 or 1 would depend on the rows
        // before.
        Pass = TFormulaPass();
        Pass.DvOORDetectionMethod = c.method;
        Pass.TempEstimationSlope = 0.02;
        Pass.TempEstimationIntercept = -50;
        OOR = TOOR();

        // The offset takes effect through its own flag, not merely by being stored in the global,
        // hence the test against 0.
        const TTempResult r = ConvertRawTemperature(Pass, c.raw, c.fixed, OOR, c.offset != 0, c.estimation);
        EXPECT_EQ(r.Raw, c.expectRaw);
        EXPECT_NEAR(r.Celsius, c.celsius, 1e-12);
        EXPECT_EQ(r.CelsiusCopy, r.Celsius);
        EXPECT_EQ(r.CelsiusDouble, r.Celsius);
        EXPECT_NEAR(r.UnitValue, c.unitValue, 1e-12);
        EXPECT_EQ(r.Value, r.UnitValue);
        EXPECT_NEAR(r.CompensationT, c.compensation, 1e-12);
        EXPECT_EQ(r.DvCode, c.dv);
        EXPECT_EQ(r.DvOutside, c.dv != 0);
        EXPECT_EQ(r.UvCode, c.uv);
        EXPECT_EQ(OOR.DV.Sum, c.dv != 0 ? 1 : 0);
        EXPECT_EQ(OOR.UV.Sum, c.uv != 0 ? 1 : 0);
        // Asking for estimation is not enough to be counted; the raw bin must also have been
        // outside its limits.
        EXPECT_EQ(Pass.TempEstimationCount, c.estimation && c.dv != 0 ? 1 : 0);
    }
}

TEST_F(FormulasTest, RawTemperatureOnlineAndFreezeVariant)
{
    // Online windows: nothing is tested or counted.
    OnlineMeasurementActive() = true;
    // Detection and estimation are both requested, with a bin that is above the raw limit of the
    // table test. The plain calibration result 4090 / 100 - 10 = 30.9 and the zero counters show
    // that the online switch overrides both.
    Pass.DvOORDetectionMethod = 1;
    TTempResult r = ConvertRawTemperature(Pass, 4090, false, OOR, false, true);
    EXPECT_EQ(r.DvCode, 0);
    EXPECT_EQ(r.UvCode, 0);
    EXPECT_NEAR(r.Celsius, 30.9, 1e-12);
    EXPECT_EQ(OOR, TOOR());
    EXPECT_EQ(Pass.TempEstimationCount, 0);
    // Must be off again before the next part: with online mode still active, a UvCode of 0 would
    // say nothing about the freeze variant.
    OnlineMeasurementActive() = false;

    // The freeze variant first runs the bin through its own polynomial:
    // 10 + 0.5 x 100 + 0.001 x 100^2 = 70, then -10 + 0.7; no unit test.
    CurrentLogger().SetTypeNr(PelluneRoderNr);
    RIDImage() = TRegisterImage(10);
    RIDImage()[1] = 16;
    // Stops the test at once if the image does not select the freeze variant, because the numbers
    // below hold for that variant only.
    ASSERT_TRUE(CurrentLogger().IsPelluneRoderFreeze());
    // The fourth coefficient is a decoy: a cubic term of 99 x 100^3 would swamp the expected 70,
    // so the check on Bin proves that only the first three are used.
    PressConstants() = THC{10, 0.5, 0.001, 99};
    r = ConvertRawTemperature(Pass, 100, false, OOR, false, false);
    EXPECT_DOUBLE_EQ(r.Bin, 70);
    EXPECT_NEAR(r.Celsius, -9.3, 1e-12);
    EXPECT_EQ(r.UvCode, 0);
}

// Covers the inner temperature, which takes its constants as an argument and returns its
// compensation value and both range codes through reference parameters.
TEST_F(FormulasTest, InnerTemperature)
{
    const THC constants{0, 0.01};
    struct Case {
        const char* name;
        TTemperature unit;
        uint16_t raw;
        bool estimation;
        bool fixed;
        bool offset;
        double result;
        double compensation;
        uint8_t dv;
    };
    const Case cases[] = {
        {"Celsius", eCelsius, 2000, false, false, false, 20, 20, 0},
        {"Fahrenheit", eFahrenheit, 2000, false, false, false, 68, 20, 0},
        {"fixed reference", eCelsius, 2000, false, true, false, 20, 12.5, 0},
        {"offset", eCelsius, 2000, false, false, true, 19, 19, 0},
        // The estimation line gives the temperature itself.
        {"estimated", eCelsius, 4060, true, false, false, 40.6, 40.6, 2},
        {"not estimated: the limit", eCelsius, 4060, false, false, false, 40.5, 40.5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InnerTempUnits().FType = c.unit;
        // The offset of 1 and the fixed temperature of 12.5 are set for all rows, so the rows that
        // leave their flags off also prove that the globals alone change nothing.
        InnerTempOffset().FValue = 1;
        FixedCorrectionTemperature() = 12.5;
        DvCorrectionMode() = 2;
        Pass = TFormulaPass();
        Pass.DvOORDetectionMethod = 1;
        Pass.TiEstimationSlope = 0.01;
        OOR = TOOR();
        double compensation = 0;
        // Starts from 9, a code no row expects, so that a call which left dv or uv unwritten would
        // fail the checks.
        uint8_t dv = 9, uv = 9;
        const double ti = ConvertInnerTemperature(Pass, c.raw, compensation, constants, c.fixed, OOR, dv, uv,
                                                  c.offset, c.estimation);
        EXPECT_NEAR(ti, c.result, 1e-12);
        EXPECT_NEAR(compensation, c.compensation, 1e-12);
        EXPECT_EQ(dv, c.dv);
        EXPECT_EQ(uv, 0);
        EXPECT_EQ(Pass.TiEstimationCount, c.estimation ? 1 : 0);
    }
}

// The fixed reference needs three things together: a reconversion, the switch turned on and a
// recorder type that allows it. The second to fourth rows each take away one of them.
TEST_F(FormulasTest, FixedReferenceRule)
{
    struct Case {
        bool reconvert;
        TLoggerType type;
        bool on;
        bool applies;
    };
    const Case cases[] = {
        {true, TavikKestoNr, true, true},
        {false, TavikKestoNr, true, false},
        {true, TavikKestoNr, false, false},
        {true, PelluneRoderNr, true, false},  // no pressure sensor
        {true, PelluneESnr, true, true},
    };
    for (const Case& c : cases) {
        CurrentLogger().SetTypeNr(c.type);
        FixedCorrectionTemperatureOn() = c.on;
        EXPECT_EQ(FixedReferenceApplies(c.reconvert), c.applies) << c.type;
    }
}

// Runs temperature and pressure together. The compensated pressure bin is P + 2 (15 - T), where 15
// is bin 2500 through the temperature constants, and the result is then scaled by 0.001 bar per
// bin.
TEST_F(FormulasTest, TemperatureAndPressure)
{
    PressureUnits().FType = eBar;
    PressTrefConstants() = THC{2500, 2.0};  // reference 15 degrees; 2 bins per degree
    PressConstants() = THC{0, 0.001};
    struct Case {
        const char* name;
        uint16_t rawT;
        bool fixed;
        bool freeze;
        // Position of the measurement, which matters only with the freeze step on: 5300 falls
        // inside the step and gets the frozen temperature, 6000 falls outside and is compensated
        // with its own 10 degrees.
        int index;
        bool noCorrectionOutside;
        // The compensated bin as a whole number. The pressure is computed from the unrounded
        // value, which is why the frozen row expects 991 here but 0.99102 bar.
        int64_t ptc;
        double bar;
    };
    const Case cases[] = {
        // 10 degrees: 1000 + 2 (15 - 10)
        {"compensated", 2000, false, false, 1, false, 1010, 1.010},
        // fixed 20 degrees: 1000 + 2 (15 - 20)
        {"fixed reference", 2000, true, false, 1, false, 990, 0.990},
        // frozen 19.49 degrees: 1000 + 2 (15 - 19.49) = 991.02
        {"frozen step", 2000, false, true, 5300, false, 991, 0.99102},
        {"outside the frozen step", 2000, false, true, 6000, false, 1010, 1.010},
        // temperature outside its raw limits: compensation off by option
        {"temperature out of range", 4060, false, false, 1, true, 1000, 1.000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreezeStepOn() = c.freeze;
        NoTempCorrectionOutsideCalRange() = c.noCorrectionOutside;
        Pass.DvOORDetectionMethod = 1;
        // New counters for each row; temperature and pressure are counted separately.
        TOOR oorTemp, oorPress;
        const TTempPressResult r =
            ConvertTemperaturePressure(Pass, c.rawT, 1000, c.fixed, c.index, true, oorTemp, oorPress, false, false, false);
        EXPECT_EQ(r.TempBin, c.rawT);
        EXPECT_EQ(r.RawTemp, c.rawT);
        EXPECT_EQ(r.RawPress, 1000);
        EXPECT_EQ(r.Ptc, c.ptc);
        EXPECT_EQ(r.PCorDiff, c.ptc - 1000);
        EXPECT_EQ(r.Pressure.Ptc, c.ptc);
        EXPECT_NEAR(r.Pressure.PressureUnit, c.bar, 1e-12);
        EXPECT_EQ(r.Temperature.DvOutside, c.rawT > 4050);
    }
}

namespace {

// Stationary T-D-Ti sets: Ti = bin / 100; T2ohm = bin / 20 ohm; Pt1000
// t = ohm / 4 - 250; P2volt = bin / 10000 V; Paine B = 10 + 0.1 F psi per volt.
void StationarySets()
{
    StationaryTempConstants() = THC{0, 0.01};
    T2ohmConstants() = THC{0, 0.05};
    TempConstants() = THC{-250, 0.25};
    P2voltConstants() = THC{0, 1e-4};
    PressConstants() = THC{0, 0, 0, 0, 0.1, 10};
    TticConstants() = THC{0, 0.001};
    PticConstants() = THC{0, 0.002};
}

}  // namespace

TEST_F(FormulasTest, StationaryTempDepthInnerTemperature)
{
    StationarySets();
    const double p26 = 53.1 / PsiPerBar;  // (10 + 0.1 x 77 F) x 3 V
    struct Case {
        const char* name;
        TLoggerType type;
        int serial;
        TPressure unit;
        TTemperature tempUnit;
        bool atm;
        bool unitBar;
        bool offset;
        double expected;
    };
    // The unit bar correction is a line through the pressure in bar, 0.01 + 0.5 p, added to that
    // pressure.
    const double unitBarP = p26 + 0.01 + 0.5 * p26;
    // The atmosphere is taken off in psi before the change to bar, while the offset of 0.1 is
    // subtracted in bar. With psi as the unit the offset flag has no effect: 53.1 - 14.69595
    // remains. The psi row also shows Fahrenheit and the others Celsius, yet the pressure formula
    // works with 77 F either way.
    const Case cases[] = {
        {"bar", PelluneESnr, 1, eBar, eCelsius, false, false, false, p26},
        {"psi", PelluneESnr, 1, ePSI, eFahrenheit, false, false, false, 53.1},
        {"metres", PelluneESnr, 1, eMeter, eCelsius, false, false, false, p26 * MetresPerBar * SeawaterDensityFactor},
        {"fathoms", PelluneESnr, 1, eFthm, eCelsius, false, false, false,
         p26 * MetresPerBar * SeawaterDensityFactor / MetresPerFathom},
        {"one atmosphere less", PelluneESnr, 1, eBar, eCelsius, true, false, false, (53.1 - 14.69595) / PsiPerBar},
        {"psi keeps the atmosphere step only", PelluneESnr, 1, ePSI, eCelsius, true, false, true, 53.1 - 14.69595},
        {"unit bar correction", PelluneESnr, 6, eBar, eCelsius, false, true, false, unitBarP},
        {"not for serial 5", PelluneESnr, 5, eBar, eCelsius, false, true, false, p26},
        {"offset", PelluneESnr, 1, eBar, eCelsius, false, false, true, p26 - 0.1},
        // The older recorder takes F from the inner temperature: 20 C, 68 F.
        {"older recorder", PelluneGTnr, 1, eBar, eCelsius, false, false, false, 50.4 / PsiPerBar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetSerialNumber(c.serial);
        PressureUnits().FType = c.unit;
        TempUnits().FType = c.tempUnit;
        AtmCorrectionOn() = c.atm;
        UnitBarCorrectionOn() = c.unitBar;
        PcorConstants() = {0.01, 0.5};
        PressureOffset().FValue = 0.1;
        TOOR oorTemp, oorPress, oorTi;

        const TTDTiResult r = ConvertTDTiMeasurement(Pass, 2000, 22000, 30000, oorTemp, oorPress, oorTi, false, false,
                                                     c.offset, false, false);
        EXPECT_NEAR(r.Ti, 20, 1e-12);
        EXPECT_NEAR(r.TiCompensation, 20, 1e-12);
        EXPECT_EQ(r.RawT, 22000);
        EXPECT_EQ(r.CorrectedRawT, 22000);  // inner temperature corrections off by default
        EXPECT_EQ(r.CorrectedRawP, 30000);
        EXPECT_NEAR(r.T2ohm, 1100, 1e-9);
        EXPECT_NEAR(r.TemperatureCelsius, 25, 1e-9);
        // Only the reported temperature follows the chosen unit; TemperatureCelsius above stays
        // 25.
        EXPECT_NEAR(r.Temperature, c.tempUnit == eFahrenheit ? 77 : 25, 1e-9);
        EXPECT_NEAR(r.P2volt, 3, 1e-12);
        EXPECT_NEAR(r.Pressure.PressureUnit, c.expected, 1e-9);
        EXPECT_EQ(r.Pressure.PR, r.Pressure.PressureUnit);
        EXPECT_EQ(r.Pressure.Ptc, 30000);
        EXPECT_EQ(r.Pressure.PCorDiff, 0);
        EXPECT_NEAR(r.UnitBarCorrection, c.unitBar && c.serial == 6 ? 0.01 + 0.5 * p26 : 0.0, 1e-12);
        // The temperature is tested once, on the Pt1000 value; the
        // reference of the raw corrections is no measurement.
        EXPECT_EQ(oorTemp.UV.Sum, 0);
    }
}

// Turns on the two inner temperature corrections, which add a slope times (reference - Ti) to the
// raw bins before they are converted to ohm and volt.
TEST_F(FormulasTest, StationaryInnerTemperatureCorrections)
{
    StationarySets();
    CurrentLogger().SetTypeNr(PelluneESnr);
    PressureUnits().FType = eBar;
    // The switches are negative: false enables the correction.
    NoInnerTempCorrection() = false;
    NoInnerTempPressureCorrection() = false;
    TOOR oorTemp, oorPress, oorTi;
    // Reference of the corrections: the ordinary temperature of raw T,
    // -250 + 0.25 x 22000 = 5250; Ti 20.
    TTDTiResult r = ConvertTDTiMeasurement(Pass, 2000, 22000, 30000, oorTemp, oorPress, oorTi, false, false, false,
                                           false, false);
    EXPECT_NEAR(r.CorrectedRawT, 22000 + 0.001 * (5250 - 20), 1e-9);
    // The exact value is 22005.23. The rounded bin and its difference of 5 are reported beside it,
    // but the ohm value is computed from the unrounded bin.
    EXPECT_EQ(r.CorrectedRawTRounded, 22005);
    EXPECT_EQ(r.CorrectedRawTDiff, 5);
    EXPECT_NEAR(r.CorrectedRawP, 30000 + 0.002 * (5250 - 20), 1e-9);
    EXPECT_EQ(r.Pressure.Ptc, 30010);
    EXPECT_EQ(r.Pressure.PCorDiff, 10);
    EXPECT_NEAR(r.T2ohm, 0.05 * (22000 + 5.23), 1e-9);

    // The older recorder has no such switches: always off.
    CurrentLogger().SetTypeNr(PelluneGTnr);
    // Both switches are still false from above, so the unchanged raw values come from the recorder
    // type alone.
    r = ConvertTDTiMeasurement(Pass, 2000, 22000, 30000, oorTemp, oorPress, oorTi, false, false, false, false, false);
    EXPECT_EQ(r.CorrectedRawT, 22000);
    EXPECT_EQ(r.CorrectedRawP, 30000);
}

// Pins the sector borders. With four points a heading halfway between two goes to the lower one,
// so 45 gives 0 and 46 gives 90, and past 315 the result wraps to 0. A negative heading is not
// wrapped: -90 gives 0, not 270. With sixteen points the half degrees appear as whole numbers,
// such as 23 for 22.5 and 157 for 157.5.
TEST_F(FormulasTest, CompassPoints)
{
    struct Case {
        TCompassPoints points;
        int64_t heading;
        int expected;
    };
    const Case cases[] = {
        {e4Points, 45, 0},    {e4Points, 46, 90},   {e4Points, 225, 180},  {e4Points, 315, 270},
        {e4Points, 316, 0},   {e4Points, -90, 0},   {e8Points, 23, 0},     {e8Points, 24, 45},
        {e8Points, 113, 90},  {e8Points, 336, 315}, {e8Points, 337, 0},    {e16Points, 11, 0},
        {e16Points, 12, 23},  {e16Points, 168, 157}, {e16Points, 169, 180}, {e16Points, 348, 338},
        {e16Points, 349, 0},  {e16Points, 720, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToCompassPoint(c.points, c.heading), c.expected) << c.points << " " << c.heading;
}

TEST_F(FormulasTest, SalinityAndSmallFormulas)
{
    // Standard seawater: R = 1 at 15 degrees and no pressure is 35.
    EXPECT_NEAR(SalinityPSS78(true, 0, 15, 15, 1), 35.0, 1e-6);
    // The leading flag switches the pressure correction; when false, 500 has no influence and the
    // result is still 35.
    EXPECT_NEAR(SalinityPSS78(false, 500, 15, 15, 1), 35.0, 1e-6);
    // The sign of the pressure is ignored. The next check shows the direction of the correction:
    // allowing for pressure lowers the salinity.
    EXPECT_DOUBLE_EQ(SalinityPSS78(true, -200, 15, 10, 0.8), SalinityPSS78(true, 200, 15, 10, 0.8));
    EXPECT_LT(SalinityPSS78(true, 200, 15, 10, 0.8), SalinityPSS78(false, 200, 15, 10, 0.8));
    // A negative ratio or a NaN argument yields 0 instead of spreading NaN into later results.
    EXPECT_EQ(SalinityPSS78(true, 0, 15, 10, -0.5), 0.0);
    EXPECT_EQ(SalinityPSS78(true, 0, 15, NaN, 1), 0.0);
    EXPECT_DOUBLE_EQ(ConductivityRatio(42.914), 1.0);

    EXPECT_DOUBLE_EQ(CelsiusToFahrenheit(-40), -40);
    EXPECT_DOUBLE_EQ(CelsiusToFahrenheit(100), 212);
    // The second argument is the highest power used and the third is x: 1 + 2 x 2 = 5, and with
    // the square term 5 + 3 x 4 = 17.
    EXPECT_DOUBLE_EQ(EvaluateDoublePolynomial({1, 2, 3}, 1, 2), 5);
    EXPECT_DOUBLE_EQ(EvaluateDoublePolynomial({1, 2, 3}, 2, 2), 17);

    struct ClampCase {
        double in, out;
    };
    // NaN fails every ordered comparison, so a plain pair of limit tests would let it through;
    // here it must become the lower limit.
    for (const ClampCase& c : {ClampCase{NaN, -1}, ClampCase{-3, -1}, ClampCase{5, 2}, ClampCase{0.5, 0.5}}) {
        double v = c.in;
        ClampDouble(v, -1, 2);
        EXPECT_EQ(v, c.out);
    }
    struct SingleCase {
        float in, out;
    };
    // Large finite values are zeroed as well as NaN: 3e9 in either direction becomes 0, while -5.5
    // is kept.
    for (const SingleCase& c : {SingleCase{std::numeric_limits<float>::quiet_NaN(), 0}, SingleCase{3e9f, 0},
                                SingleCase{-3e9f, 0}, SingleCase{-5.5f, -5.5f}}) {
        float v = c.in;
        ZeroInvalidSingle(v);
        EXPECT_EQ(v, c.out);
    }
    // Limits are inclusive at both ends, so a value equal to a limit counts as inside.
    EXPECT_TRUE(IsWithinLimits(10, 10, 20));
    EXPECT_TRUE(IsWithinLimits(20, 10, 20));
    EXPECT_TRUE(IsOutsideLimits(21, 10, 20));
    EXPECT_TRUE(NotAboveLimit(4095, 4095));
    EXPECT_FALSE(NotAboveLimit(4096, 4095));
}

TEST_F(FormulasTest, FormattedValues)
{
    TempUnits().FDecimals = 3;
    PressureUnits().FDecimals = 2;
    InnerTempUnits().FDecimals = 1;
    // The first number sets the decimals for salinity and the second those for conductivity,
    // giving 35.00 and 42.9 below.
    SalinityUnits() = {2, 1};
    LightUnits().FDecimals = 0;
    // Mode 0 writes a decimal comma and mode 1 a decimal point. It is read at each call, so the
    // switch below takes effect at once.
    DatFormatOptions().DecimalPointMode = 0;
    EXPECT_EQ(FormatTemperature(15), "15,000");
    DatFormatOptions().DecimalPointMode = 1;
    EXPECT_EQ(FormatTemperature(-1.5), "-1.500");
    EXPECT_EQ(FormatPressure(1.25), "1.25");
    EXPECT_EQ(FormatInnerTemp(20.24), "20.2");
    EXPECT_EQ(FormatSalinity(35), "35.00");
    EXPECT_EQ(FormatConductivity(42.914), "42.9");
    // With no decimals the value is rounded, not cut off, and no decimal point is left behind.
    EXPECT_EQ(FormatLight(812.6), "813");
}

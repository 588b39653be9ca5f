// The magnetometer rules of the compass-tilt and magnetic tags as tables of
// worked cases. The heading cases come from
// tests/fixtures/conversion/magnetic/make_magnetic_cases.py, which works
// them out from the rules on its own.
#include <gtest/gtest.h>

#include <cmath>

#include "decoders/magnetic_conversion.h"
#include "foundation/globals_registry.h"

TEST(MagneticRules, SignedAxisToOffsetBinary)
{
    struct TCase {
        uint16_t Word, Expected;
    };
    const TCase cases[] = {
        {0xF000, 0},      // the overflow mark
        {0xFFFF, 2047},   // -1 + 2048
        {0x0010, 2064},   // 16 + 2048
        {0xF7FF, 1},      // -2049 + 2048: the magnitude
        {0xF001, 2047},   // |-4095 + 2048|, next to the mark
        {0x8000, 30720},  // |-32768 + 2048|
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Word);
        EXPECT_EQ(SignedAxisToOffsetBinary(c.Word), c.Expected);
    }
}

TEST(MagneticRules, SnapNorth)
{
    struct TCase {
        int64_t Last;
        uint16_t Boundary;
        int64_t Heading, Expected;
    };
    const TCase cases[] = {
        {90, 5, 3, 0},        // near north, last heading east of it
        {270, 5, 3, 360},     // near north, last heading west of it
        {180, 5, 358, 360},   // 180 counts as the west side
        {179, 5, 358, 0},
        {90, 5, 100, 100},    // away from north: kept
        {90, 5, 5, 0},        // on the boundary: snapped
        {90, 5, 6, 6},
        {90, 5, 355, 0},
        {90, 5, 354, 354},
        {90, 5, 365, 0},      // 5 after the wrap
        {90, 5, -10, 350},    // wrapped into range, then kept
        {10, 0, 0, 0},        // boundary 0 still snaps north itself
        {200, 0, 360, 360},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Last << ", " << c.Boundary << ", " << c.Heading);
        int64_t last = c.Last;
        EXPECT_EQ(SnapNorth(last, c.Boundary, c.Heading), c.Expected);
        EXPECT_EQ(last, c.Expected);
    }
}

TEST(MagneticRules, AxesFromWords)
{
    struct TCase {
        const char* Name;
        std::array<uint16_t, 3> Words;
        bool Signed;
        int Firmware;
        std::array<double, 3> Corrected;
        std::array<double, 3> D, Gain;
        std::array<int, 3> Correction;
    };
    const std::array<uint16_t, 3> centres{2000, 2000, 1900};
    const std::array<uint16_t, 3> spans{400, 1000, 0};
    const TCase cases[] = {
        // Older firmware: Y and Z turned round; a span of 0 counts as 1.
        {"offset binary, firmware 4", {2100, 1900, 2000}, false, 4, {2000, 2000, 1900}, {100, 100, -100},
         {0.005, 0.002, 2}, {0, 0, 0}},
        // From firmware 8 only Y is turned round.
        {"firmware 8", {2100, 1900, 2000}, false, 8, {2000, 2000, 1900}, {100, 100, 100}, {0.005, 0.002, 2}, {0, 0, 0}},
        // Signed words below firmware 8 become offset binary first.
        {"signed, firmware 7", {0x0010, 0xFFFF, 0xF000}, true, 7, {2000, 2000, 1900}, {64, -47, 1900},
         {0.005, 0.002, 2}, {0, 0, 0}},
        // From firmware 8 the signed words are used as read.
        {"signed, firmware 8", {2010, 2020, 1930}, true, 8, {2000, 2000, 1900}, {10, -20, 30}, {0.005, 0.002, 2},
         {0, 0, 0}},
        // Temperature-corrected centres: offsets from them, corrections
        // rounded half to even.
        {"corrected centres", {2100, 1900, 2000}, false, 8, {2010.5, 1987.25, 1903.5}, {89.5, 87.25, 96.5},
         {0.005, 0.002, 2}, {10, -13, 4}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMagneticAxes a = MagneticAxes(c.Words, c.Signed, c.Firmware, centres, c.Corrected, spans);
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(a.D[k], c.D[k]) << "axis " << k;
            EXPECT_DOUBLE_EQ(a.Gain[k], c.Gain[k]) << "axis " << k;
            EXPECT_EQ(a.CentreCorrection[k], c.Correction[k]) << "axis " << k;
        }
    }
}

TEST(MagneticRules, HeadingOfASample)
{
    ResetGlobals();  // declination off, four compass points
    struct TCase {
        const char* Name;
        std::array<double, 3> D, Gain, Mg;
        double Length;
        bool TiltCorrects, BigTilt, BigG;
        uint16_t Boundary;
        int64_t Last;
        std::array<int64_t, 5> Milli;  // Hx, Hy, Hz, Xh, Yh x 1000
        double Total;
        int Inclination;
        int64_t Heading, LastAfter;
    };
    const TCase cases[] = {
        // clang-format off
    {"level, east-north quadrant", {300, 400, -200}, {0.002, 0.001, 0.001}, {0, 0, 1000}, 1.0, true, false, false, 0, -1, {600, 400, -200, 600, 400}, 37416.5739, -16, 326, 326},
    {"level, no tilt correction", {-250, 100, 500}, {0.002, 0.002, 0.001}, {0, 0, 1000}, 1.0, false, false, false, 0, -1, {-500, 200, 500, -500, 200}, 36742.3461, 43, 202, 202},
    {"pitched 30 degrees", {200, -300, 400}, {0.002, 0.002, 0.002}, {-500, 0, 866.0254}, 1.0, true, false, false, 0, -1, {400, -600, 800, -54, -600}, 53851.6481, 56, 95, 95},
    {"rolled and upside down", {150, 250, 350}, {0.002, 0.002, 0.002}, {0, 400, -900}, 0.985, true, false, false, 0, -1, {300, -500, 700, 300, 741}, 45552.1679, 29, 292, 292},
    {"upside down without tilt correction", {150, 250, 350}, {0.002, 0.002, 0.002}, {0, 0, -1000}, 1.0, false, false, false, 0, -1, {300, -500, -700, 300, -500}, 45552.1679, -50, 59, 59},
    {"tilt beyond 45 keeps the last heading", {200, -300, 400}, {0.002, 0.002, 0.002}, {-800, 0, 600}, 1.0, true, true, false, 0, 123, {400, -600, 800, -400, -600}, 53851.6481, 48, 123, 123},
    {"tilt beyond 45, no last heading yet", {200, -300, 400}, {0.002, 0.002, 0.002}, {-800, 0, 600}, 1.0, true, true, false, 0, -1, {400, -600, 800, -400, -600}, 53851.6481, 48, 124, 124},
    {"above 1.2 g with no last heading", {300, 400, -200}, {0.002, 0.001, 0.001}, {0, 0, 1300}, 1.3, true, false, true, 0, -1, {600, 400, -200, 600, 400}, 37416.5739, -16, -1, -1},
    {"below 0.8 g with no last heading", {300, 400, -200}, {0.002, 0.001, 0.001}, {0, 0, 700}, 0.7, true, false, true, 0, -1, {600, 400, -200, 600, 400}, 37416.5739, -16, 326, 326},
    {"below 0.8 g keeps the last heading", {300, 400, -200}, {0.002, 0.001, 0.001}, {0, 0, 700}, 0.7, true, false, true, 0, 77, {600, 400, -200, 600, 400}, 37416.5739, -16, 77, 77},
    {"near north snaps to the side of the last", {500, -10, 0}, {0.002, 0.002, 0.002}, {0, 0, 1000}, 1.0, true, false, false, 5, 300, {1000, -20, 0, 1000, -20}, 50009.9990, 0, 360, 360},
    {"near north snaps to 0", {500, -10, 0}, {0.002, 0.002, 0.002}, {0, 0, 1000}, 1.0, true, false, false, 5, 30, {1000, -20, 0, 1000, -20}, 50009.9990, 0, 0, 0},
        // clang-format on
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMagneticAxes axes;
        axes.D = c.D;
        axes.Gain = c.Gain;
        TMagneticHeadingSettings s;
        s.TiltCorrectsCompass = c.TiltCorrects;
        s.BigTiltUsesLastHeading = c.BigTilt;
        s.BigGUsesLastHeading = c.BigG;
        s.HoldsApply = true;
        s.CompassBoundary = c.Boundary;
        int64_t last = c.Last;
        const TMagneticResult m = MagneticHeading(axes, nullptr, 1.0, 50000, c.Mg, c.Length, s, last);
        const double got[] = {m.Hx, m.Hy, m.Hz, m.Xh, m.Yh};
        for (size_t k = 0; k < 5; ++k)
            EXPECT_EQ(std::llround(1000 * got[k]), c.Milli[k]) << "component " << k;
        EXPECT_NEAR(m.Total, c.Total, 5e-4);
        EXPECT_EQ(m.Inclination, c.Inclination);
        EXPECT_EQ(m.InclinationText, QString::number(c.Inclination));
        EXPECT_EQ(m.Heading, c.Heading);
        EXPECT_EQ(last, c.LastAfter);
    }
}

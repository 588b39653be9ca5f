/*
 * Checks the calibration report writers, which turn the register image and the global calibration
 * constants and ranges into a readable .RCI text and a .CAT list of bare constants. Each case
 * resets the globals, chooses a recorder through the fixture, fills registers and constants, runs
 * a writer and reads the files back from a temporary folder. Four recorder families are compared
 * with complete expected files; the other tests look at number texts, range edges, the choice of
 * sections and rewriting. The input is global state, so the reset must come before the
 * preparation, and the preparation before the writer.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "conversion/calibration_loading.h"
#include "conversion/calibration_range_loading.h"
#include "conversion/calibration_sets.h"
#include "foundation/application_constants.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/pressure_resolution.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "memory_reports/calibration_report.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/production_identity.h"
#include "test_support.h"

namespace {

// The members are public because the free Prepare functions below, which are not members, call Use
// and Floats on the fixture.
class CalibrationReportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The application name and version belong to the whole process, so TearDown has to put
        // them back for other tests.
        savedName = QCoreApplication::applicationName();
        savedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationName(QStringLiteral("Orbanel"));
        QCoreApplication::setApplicationVersion(QStringLiteral("6.41"));
        dir = MakeTempDir(QStringLiteral("rci"));
        Reset();
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationName(savedName);
        QCoreApplication::setApplicationVersion(savedVersion);
        SetClockOverride({});
        ResetGlobals();
    }

    // Called by SetUp and again at the start of each case in the loops, so constants, ranges and
    // options of one case do not reach the next. ResetGlobals runs first because the lines after
    // it set up the state the tests start from. The clock is fixed so that a report holding the
    // current time can be compared with a stored file.
    void Reset()
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        DatFormatOptions().DecimalPointMode = 1;
    }

    // The recorder and an empty RID image of its type.
    TRegisterImage& Use(TLoggerType type, uint8_t version, uint16_t serial)
    {
        TCurrentLogger& logger = CurrentLogger();
        logger.SetTypeNr(type);
        logger.SetRecVersion(version);
        logger.SetSerialNumber(serial);
        // The file base on the next line is built from RecorderName, so the name has to be set
        // before it.
        logger.SetRecorderName();
        RecorderFileBase() = QDir(dir).filePath(logger.RecorderName);
        // The image has room for at least 64, so the low registers that the tests write exist even
        // for a type with a smaller MaxInd. Higher registers, such as 471, rely on the type's own
        // size. The returned reference is the global image itself: what a test writes through it
        // is what the writer reads.
        RIDImage() = TRegisterImage(std::max<int>(LoggerTypeTable[type].MaxInd, 64));
        return RIDImage();
    }

    // The temporary folder differs between runs, so its path is replaced by @DIR@, the form a
    // stored expected file can hold. The files are decoded as Windows-1252, not UTF-8.
    QString File(const char* extension) const
    {
        QString text = DecodeWindows1252(ReadAll(RecorderFileBase() + QLatin1String(extension)));
        return text.replace(dir, QStringLiteral("@DIR@"));
    }

    void ExpectGolden(const char* golden, const char* extension) const
    {
        const QString name = QStringLiteral("reports/") + QLatin1String(golden) + QLatin1String(extension);
        const QString expected = DecodeWindows1252(ReadAll(FixturePath(name)));
        const QStringList e = expected.split(QStringLiteral("\r\n"));
        const QStringList a = File(extension).split(QStringLiteral("\r\n"));
        // Compares only as many lines as both texts have, which keeps the index in range and names
        // each differing line. The size check after the loop catches lines missing or added at the
        // end.
        for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
            EXPECT_EQ(a[i].toStdString(), e[i].toStdString()) << golden << extension << " line " << i + 1;
        EXPECT_EQ(a.size(), e.size()) << golden << extension;
    }

    // Stores 32-bit floats one after another, low byte first: 0.5f has the bits 0x3F000000 and is
    // stored as 00 00 00 3F. The address is passed by value, so a caller that goes on writing has
    // to advance its own copy by four bytes per value.
    static void Floats(TRegisterImage& image, int address, std::initializer_list<float> values)
    {
        for (float v : values) {
            const uint32_t bits = std::bit_cast<uint32_t>(v);
            for (int b = 0; b < 4; ++b)
                image[address + b] = static_cast<uint8_t>(bits >> (8 * b));
            address += 4;
        }
    }

    QString dir;
    QString savedName;
    QString savedVersion;
};

// Besides ordinary values, the constants include zeros and very small and very large numbers, so
// both number forms occur in the expected files: 0.0004 stays a plain decimal, while 1.5e-6
// becomes 1.5E-6 and 1e20 becomes 1E20.
void PreparePellune(CalibrationReportTest& t)
{
    TRegisterImage& rid = t.Use(PelluneESnr, 2, 6);
    rid[2] = 3;
    rid[3] = 0x1A;
    rid[6] = 5;
    rid[7] = 11;
    rid[8] = 24;
    rid[13] = 13;
    rid[14] = 120;
    rid[15] = 12;
    rid.SetWord(471, 2048);
    rid[473] = 0x39;
    rid[474] = 0x30;
    StationaryTempConstants() = {-45.5, 0.0125, 1.5e-6};
    TiRawRange() = {500, 3500, RawRangeRid};
    TiUnitRange() = {-2, 40};
    TticConstants() = {20, 1.1, -0.25, 0.003, 0.0004, 9};
    PticConstants() = {21.5, 2, 0, 0, 1e20};
    T2ohmConstants() = {1000.25, 0.5, -1e-5, 3};
    TempConstants() = {-245.19, 2.5293, -0.066046};
    P2voltConstants() = {0.125, -3.75};
    PressConstants() = {0.5, -1.25, 100, 0, 7.5e-7, 3, 2.2, 1, 123456.789};
    PcorConstants() = {1.002, -0.015};
}

void PrepareLoadCell(CalibrationReportTest& t)
{
    TRegisterImage& rid = t.Use(PelluneLCnr, 1, 12345);
    rid[2] = 1;
    rid[3] = 0xFF;
    rid[6] = 31;
    rid[7] = 12;
    rid[8] = 99;
    rid[12] = 32;
    rid[14] = 5;
    // Three bytes, lowest first: 0x40 + 0xE2 * 256 + 0x01 * 65536 = 64 + 57856 + 65536 = 123456.
    rid[32] = 0x40;  // sensor number 123456
    rid[33] = 0xE2;
    rid[34] = 0x01;
    rid.SetWord(35, 2048);
    LoadCellConstants() = {-12.5, 0.0061};
}

void PrepareCtd(CalibrationReportTest& t)
{
    TRegisterImage& rid = t.Use(TavikCTDNr, 20, 700);
    rid.SetWord(40, 1013);
    rid[138] = 2;
    rid[139] = 3;
    // Replaces the 1 set by Reset, so this family is the one whose report is compared in decimal
    // comma mode.
    DatFormatOptions().DecimalPointMode = 0;
    TempConstants() = {1.5, 0.01};
    PressConstants() = {-0.25, 0.016};
    PressTrefConstants() = {1000, 0.5, -0.125};
    ConductivityConstants() = {-0.2, 0.015, 1e-7, 0, 0, 0, 2.5, 0, 3.25};
    LowOhmTempCorrConstants() = {2000, 0.1, 0.2, 0.3, 0.4, 0.5};
    HighOhmTempCorrConstants() = {0, 1, 2, 3, 4, 5};
    CalibrationRangeRaw() = {1500, 500, 3500, 2500};
    ConductivityRangeSource() = CalibrationDefaultSource;
    // The temperature range carries another source mark than the pressure and conductivity ranges,
    // so the report meets both marks in one run.
    TempRawRange() = {400, 3600, RawRangeRbd};
    TempUnitRange() = {-3, 38};
    PressRawRange() = {100, 4000, RawRangeRid};
    PressUnitRange() = {-0.05, 60};
    PressDepthRange() = {-0.51, 611.83};
    CondRawRange() = {300, 3900, RawRangeRid};
    CondUnitRange() = {2, 62};
}

// Also used by SectionsByVariant, which turns production mode on afterwards. The registers and the
// float constants are separate: the constants are built from a scratch image further down.
void PrepareSatelliteTag(CalibrationReportTest& t)
{
    TRegisterImage& rid = t.Use(PTHverixNr, 4, 300);
    rid[1] = 8;  // noted in production mode only
    rid[2] = 9;
    rid[3] = 0x0B;
    rid[6] = 15;
    rid[7] = 3;
    rid[8] = 26;
    rid[12] = 1;
    rid[13] = 2;
    rid[14] = 26;
    rid[15] = 3;
    rid.SetWord(129, 1000);
    rid.SetWord(131, 2000);
    rid.SetWord(175, 45);
    rid.SetWord(177, 300);
    rid.SetWord(179, 5);
    rid.SetWord(181, 600);
    rid.SetWord(183, 2);
    rid.SetWord(185, 120);
    rid.SetWord(187, 6000);
    rid.SetWord(191, 1100);
    // An orbit record takes 38 bytes, 195 to 232 here, so the next one starts at 233. That one is
    // filled completely: 2 bytes of name, 12 bytes of date words and 24 bytes of floats, ending at
    // 270.
    for (int a = 195; a < 233; ++a)  // first orbit record erased
        rid[a] = 255;
    // Goldens checks after its loop that the writer changed these two bytes in the image to N and
    // A, while the erased record before them kept its 255.
    rid[233] = 1;  // unprintable name
    rid[234] = 2;
    const int date[] = {2026, 3, 15, 9, 30, 5};
    // Words are two bytes wide, so the six date parts lie at 235, 237 and so on up to 245.
    for (int i = 0; i < 6; ++i)
        rid.SetWord(235 + 2 * i, static_cast<uint16_t>(date[i]));
    CalibrationReportTest::Floats(rid, 247, {7178.5f, 98.7f, -12.7f, 0.0f, 100.0f, 0.001f});
    rid[139] = 2;
    // The first four bytes are shown in stored order, as 12345678, but the number after them is
    // stored low byte first: 15 CD 5B 07 is 0x075BCD15, which is 123456789.
    rid.SetBytes(277, QByteArray("\x12\x34\x56\x78\x15\xCD\x5B\x07", 8));  // CLS 123456789
    // The length must be given because the data contains zero bytes; without it, the array would
    // end at the first one and be empty.
    rid.SetBytes(285, QByteArray("\x00\x10\x00\x02\x00\x00\x56\x34\x12\x01\x00\x00\xEF\xCD\xAB", 15));
    rid[317] = 4;
    rid[318] = 2;
    // Tilt pairs, upper bin first.
    const uint16_t tilt[] = {3000, 1000, 2900, 1200, 2600, 1500};
    for (int i = 0; i < 6; ++i)
        rid.SetWord(633 + 2 * i, tilt[i]);

    // Scratch image for the constants. The 18 sets below hold 40 floats, 160 bytes from address 1,
    // so 200 is enough; more or longer sets need a larger image.
    TRegisterImage floats(200);
    TSatTagConstants& k = SatTagConstants();
    int address = 1;
    // Writes one set at the current address, builds the constants object from there, then moves
    // the address past it. The sets therefore follow each other without gaps: Ti1 at 1, Ti5 at 9,
    // T1 at 17, and T5 with its six values at 25, so the next one starts at 49.
    auto make = [&](std::initializer_list<float> values) {
        CalibrationReportTest::Floats(floats, address, values);
        auto set = std::make_shared<TConstantsSingle>(floats, address, static_cast<int>(values.size()));
        address += 4 * static_cast<int>(values.size());
        return set;
    };
    // The values in these sets are exactly representable in single precision, so their texts show
    // no rounding digits such as 0.1f would bring.
    k.Ti1 = make({20.5f, 0.25f});
    k.Ti5 = make({-1.5f, 0.125f});
    k.T1 = make({3, 0.0625f});
    k.T5 = make({2, 0.0078125f, 0, 0, 0, 0});
    k.T1TiCor = make({0.5f, 0});
    k.T5TiCor = make({-0.5f, 1});
    k.P1 = make({0.25f, 0.5f});
    k.P5 = make({-1, 0.03125f});
    k.P1TCor = make({1, 2});
    k.P5TCor = make({1024, 0.5f});
    k.P1TiCor = make({4, 8});
    k.P5TiCor = make({16, 32});
    k.L1 = make({0.75f, 1.5f});
    k.L5 = make({2.5f, -0.375f});
    // Both members refer to the same set, so a change made through one would show in the other.
    k.L5Log = k.L5;
    k.L1TCor = make({5, 6});
    k.L5TCor = make({7, 8});
    k.L1TiCor = make({9, 10});
    k.L5TiCor = make({11, 12});

    TiRawRange() = {1000, 3000, RawRangeRid};
    TiUnitRange() = {-5, 45};
    TempRawRange() = {2000, 62000, RawRangeRid};
    TempUnitRange() = {-2, 35};
    PressRawRange() = {5000, 60000, RawRangeRid};
    PressUnitRange() = {0.5, 200};
    PressDepthRange() = {5.1, 2039.4};
    LightRawRange() = {1000, 50000, RawRangeRid};
    LightUnitRange() = {0.25, 20000.5};
}

// Four families, each compared with its .RCI and .CAT written by hand.
TEST_F(CalibrationReportTest, Goldens)
{
    // The satellite tag has to stay last: the checks after the loop read the register image and
    // the pressure results that the last case leaves behind.
    struct Case {
        const char* golden;
        std::function<void(CalibrationReportTest&)> prepare;
    } cases[] = {
        {"cal_pellune_es", PreparePellune},
        {"cal_pellune_lc", PrepareLoadCell},
        {"cal_tavik_ctd", PrepareCtd},
        {"cal_pt_hverix", PrepareSatelliteTag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        Reset();
        c.prepare(*this);
        ASSERT_TRUE(WriteRecorderCalibrationReport());
        ExpectGolden(c.golden, ".RCI");
        ExpectGolden(c.golden, ".CAT");
    }
    // The tag's unprintable satellite name was replaced in the image.
    EXPECT_EQ(RIDImage()[233], 'N');
    EXPECT_EQ(RIDImage()[234], 'A');
    EXPECT_EQ(RIDImage()[195], 255);
    // The pressure block left its resolution for the logic-level conversion.
    EXPECT_EQ(PressureResolutionMm(), 37);
    EXPECT_EQ(PressureSensorType(), 2);
}

// Checks two number formats. CalibrationValueText keeps at most 15 significant digits and changes
// to an exponent below 0.0001 and from 1E15 upwards, with no plus sign or leading zeros in the
// exponent. ShortScientificText gives one decimal and a four-digit exponent with its sign.
TEST_F(CalibrationReportTest, NumberTexts)
{
    struct Case {
        double value;
        const char* text;
    } general[] = {
        {0, "0"},           {0.0001, "0.0001"},         {0.00005, "5E-5"},  {-1.5e-5, "-1.5E-5"},
        {1e15, "1E15"},     {999999999999999.0, "999999999999999"},     {1e20, "1E20"},
        {123.456789012345678, "123.456789012346"},      {-2.5e-7, "-2.5E-7"},
    };
    for (const Case& c : general)
        EXPECT_EQ(CalibrationValueText(c.value), QLatin1String(c.text)) << c.text;
    // The comma stays in force for the rest of the test. The scientific texts below still expect a
    // point, so they also show that ShortScientificText does not follow the system separator.
    SystemFormatSettings().DecimalSeparator = QLatin1Char(',');
    EXPECT_EQ(CalibrationValueText(1.5e-5), QStringLiteral("1,5E-5"));
    EXPECT_EQ(CalibrationValueText(0.25), QStringLiteral("0,25"));

    const double inf = std::numeric_limits<double>::infinity();
    // A minus sign takes the place of the leading blank, so positive and negative numbers have the
    // same width. 7178.5 is rounded to 7.2, not cut to 7.1.
    Case scientific[] = {
        {7178.5, " 7.2E+0003"}, {0, " 0.0E+0000"},     {-0.00123, "-1.2E-0003"},
        {std::nan(""), "  Nan"}, {inf, " +Inf"},       {-inf, " -Inf"},
    };
    for (const Case& c : scientific)
        EXPECT_EQ(ShortScientificText(c.value), QLatin1String(c.text)) << c.text;
}

// The resolution lines of the range blocks at their edges.
TEST_F(CalibrationReportTest, RangeResolutions)
{
    // Each set function changes only what its edge case needs; the loop lays down ordinary ranges
    // first.
    struct Case {
        std::function<void()> set;
        const char* line;
        int32_t millimetres;  // PressureResolutionMm afterwards, -1 when not a pressure case
    } cases[] = {
        // Equal temperature limits: 0 m°C, and its Fahrenheit difference 0.
        {[] { TempRawRange() = {2000, 2000, RawRangeRid}; }, "\t\tAvg.resol.: 0(m°C) / 0(m°F)\r\n", -1},
        // One decimal step over 0.5 bar.
        {[] {
             // A raw difference of 1 makes the resolution equal to the whole unit range: 0.5 bar
             // is 500 mbar, or 5098.6 mm of water, rounded to 5099.
             PressRawRange() = {1000, 1001, RawRangeRid};
             PressUnitRange() = {1.0, 1.5};
         },
         "\t\tAvg.resol.: 500(mbar)  5099(mm)\r\n", 5099},
        // One decimal step over 0.0005 bar, comma as decimal point.
        {[] {
             // 0.0005 bar over one step is 0.5 mbar, shown with one decimal and a leading blank,
             // unlike the whole number 500 above. In water it is 5.0986 mm, stored as 5.
             DatFormatOptions().DecimalPointMode = 0;
             PressRawRange() = {1000, 1001, RawRangeRid};
             PressUnitRange() = {1.0, 1.0005};
         },
         "\t\tAvg.resol.:  0,5(mbar)  5(mm)\r\n", 5},
        // Equal pressure limits.
        {[] { PressRawRange() = {1000, 1000, RawRangeRid}; }, "\t\tAvg.resol.: 0(mbar)   0.0(mm)\r\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Reset();
        TRegisterImage& rid = Use(TavikTarvoNr, 20, 100);
        rid[139] = 1;
        PressRawRange() = {100, 4000, RawRangeRid};
        PressUnitRange() = {0, 100};
        TempRawRange() = {100, 4000, RawRangeRid};
        // Has to run after the ordinary ranges are set, or they would overwrite the edge case.
        c.set();
        ASSERT_TRUE(WriteCalibrationReport());
        EXPECT_TRUE(File(".RCI").contains(QString::fromUtf8(c.line))) << File(".RCI").toStdString();
        // The temperature case has -1 here and says nothing about the pressure resolution, so it
        // is left out of this check.
        if (c.millimetres >= 0) {
            EXPECT_EQ(PressureResolutionMm(), c.millimetres);
        }
    }
}

TEST_F(CalibrationReportTest, AmbientPressure)
{
    // The values lie on both sides of each limit. 700 and 1500 are themselves accepted; 699, 1501
    // and an unset 0 are replaced by 1000.
    const int words[] = {0, 699, 700, 1500, 1501};
    const char* shown[] = {"1000", "1000", "700", "1500", "1000"};
    for (int i = 0; i < 5; ++i) {
        Reset();
        Use(TavikTarvoNr, 20, 100).SetWord(40, static_cast<uint16_t>(words[i]));
        ASSERT_TRUE(WriteCalibrationReport());
        // The line end is part of the text searched for, so a longer number that merely begins
        // with the expected digits does not pass.
        EXPECT_TRUE(File(".RCI").contains(QStringLiteral("\tAmbient pressure (mBar): ") + QLatin1String(shown[i])
                                          + QStringLiteral("\r\n")))
            << words[i];
    }
}

// Which sections a recorder gets, by type, variant and sub-type.
TEST_F(CalibrationReportTest, SectionsByVariant)
{
    // The absent texts matter as much as the present ones, since a section written for the wrong
    // variant would otherwise go unnoticed. catLines counts the constants in the .CAT, one per
    // line, and its sums list the sizes of the sets in it: 6 + 12 + 21 for the old CTD layout. The
    // neighbouring Pellune ES serials 5 and 4 differ in the .RCI section only; their .CAT count is
    // the same.
    struct Case {
        const char* name;
        std::function<void(CalibrationReportTest&)> prepare;
        std::vector<const char*> present;
        std::vector<const char*> absent;
        int catLines;
    } cases[] = {
        {"old-layout CTD",
         [](CalibrationReportTest& t) {
             t.Use(TavikCTDNr, 7, 100)[138] = 2;
             TavikCtdOldIndON() = true;
             ConductivityConstants() = {1, 2, 3, 4, 5, 6, 7, 8, 9};
         },
         {"\tConduc.C5: 6\r\n\r\n\tConductivity Calibration Temperature"},
         {"Conduc.C6", "Cell Type", "TCR1.C1", "Decimal Value Range"},
         6 + 12 + 21},
        {"Quelp, temperature only",
         [](CalibrationReportTest& t) {
             // With the sub-type active, index 1 leaves the temperature set of 6 constants and
             // index 2, in the next case, the pressure set of 12.
             t.Use(TavikQuelpNr, 10, 100);
             CurrentLogger().SetSubTypeActive(true);
             SubTypeIndex() = 1;
         },
         {"Temperature Calibration constants:"},
         {"Pressure Calibration constants:"},
         6},
        {"Quelp, pressure only",
         [](CalibrationReportTest& t) {
             t.Use(TavikQuelpNr, 10, 100);
             CurrentLogger().SetSubTypeActive(true);
             SubTypeIndex() = 2;
         },
         {"Pressure Calibration constants:"},
         {"Temperature Calibration constants:"},
         12},
        {"freeze variant",
         [](CalibrationReportTest& t) {
             // Register 1 set to 16 selects the freeze variant, which prints the pressure
             // constants as ohm constants. Numbering starts at zero, so Ohm.C2 is the third value,
             // 13.
             t.Use(PelluneRoderNr, 20, 700)[1] = 16;
             PressConstants() = {11, 12, 13};
             TempConstants() = {21, 22, 23};
         },
         {"\tOhm Calibration constants:\r\n\t---", "\tOhm.C2: 13\r\n", "\tTemperature sensor type: Pt1000\r\n"},
         {"Temperature Calibration constants:", "Temperature Calibration range"},
         6},
        {"compass with the first axis range invalid",
         [](CalibrationReportTest& t) {
             TRegisterImage& rid = t.Use(TavikCompassNr, 3, 100);
             // Two 12-bit limits share three bytes. The low half of 0x12 goes above 0x34, giving
             // 0x234 = 564 for the maximum; its high half goes above 0x56, giving 0x156 = 342 for
             // the minimum. These are the Compass-Y limits expected below; no X limits are set, so
             // that block has to be missing.
             rid[327] = 0x34;
             rid[328] = 0x12;
             rid[329] = 0x56;
         },
         {"\r\n\r\n\tCompass-Y decimal range:\r\n\t\t      Decimal\r\n\t\tMin:\t 342\r\n\t\tMax:\t 564\r\n\r\n"
          "\tMidrange values:"},
         {"Compass-X desimal", "Compass-X decimal"},
         18},
        {"compass and tilt: no W axis",
         [](CalibrationReportTest& t) { t.Use(TavikCompTiltNr, 3, 100); },
         {"Magnetic-V Midrange:", "Tilt Calibration Constants"},
         {"Magnetic-W"},
         18},
        {"VorAvi: no magnetic reference",
         [](CalibrationReportTest& t) { t.Use(TavikGeoMagNr, 3, 100); },
         {"Magnetic-W Midrange:", "\tMagnetic Calibration constants:", "\tW.C5: 0\r\n",
          "\tZ-axis Temperature Regulation constants"},
         {"Magnetic reference (nT)"},
         18},
        {"Pellune ES serial 5: no pressure correction",
         [](CalibrationReportTest& t) { t.Use(PelluneESnr, 1, 5); },
         {"Paine pressure conversion constants"},
         {"Pcor"},
         6 + 5 + 5 + 4 + 3 + 2 + 9},
        {"Pellune ES serial 4: pressure correction",
         [](CalibrationReportTest& t) { t.Use(PelluneESnr, 1, 4); },
         {"\tPressure correction conversion constants\r\n"},
         {},
         6 + 5 + 5 + 4 + 3 + 2 + 9},
        {"Pellune GT firmware 1: general writer",
         [](CalibrationReportTest& t) { t.Use(PelluneGTnr, 1, 100); },
         {"\tCalibration date[dd:mm:yy] : 01:01:00\r\n\r\n\tTemperature Calibration constants:",
          "\tTi Calibration constants:"},
         {},
         6 + 6 + 12},
        {"Pellune GT firmware 2: Pt1000 writer",
         [](CalibrationReportTest& t) { t.Use(PelluneGTnr, 2, 100); },
         {"\r\n --------------------------------------------------\r\n\r\n\tTi Calibration constants:"},
         {"Pcor"},
         6 + 5 + 5 + 4 + 3 + 2 + 9},
        {"satellite tag in production mode",
         [](CalibrationReportTest& t) {
             // The same preparation as in Goldens, where production mode is off; turning it on
             // brings the note about register 1 and the hexadecimal ID.
             PrepareSatelliteTag(t);
             ProductionMode() = true;
         },
         {"\r\n\r\n\tReg[1]=8 => Tout replaced by Ti\r\n\r\n\tLogger location:", "\tID Hex: 12345678\r\n"},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.prepare(*this);
        // Calls the general entry, which chooses the writer from the recorder type and firmware,
        // so the two Pellune GT cases also test that choice.
        ASSERT_TRUE(WriteRecorderCalibrationReport());
        const QString rci = File(".RCI");
        for (const char* text : c.present)
            EXPECT_TRUE(rci.contains(QString::fromUtf8(text))) << text << "\n" << rci.toStdString();
        for (const char* text : c.absent)
            EXPECT_FALSE(rci.contains(QString::fromUtf8(text))) << text;
        const QString cat = File(".CAT");
        EXPECT_EQ(cat.isEmpty() ? 0 : cat.count(QStringLiteral("\r\n")), c.catLines) << cat.toStdString();
    }
}

// The line count in SectionsByVariant cannot show the order. Six different values do: the three
// ohm constants, taken from the pressure set, come before the three temperature constants.
TEST_F(CalibrationReportTest, FreezeCatStartsWithOhmConstants)
{
    Use(PelluneRoderNr, 20, 700)[1] = 16;
    PressConstants() = {11, 12, 13};
    TempConstants() = {21, 22, 23};
    ASSERT_TRUE(WriteCalibrationReport());
    EXPECT_EQ(File(".CAT"), QStringLiteral("11\r\n12\r\n13\r\n21\r\n22\r\n23\r\n"));
}

// A second report replaces both files; a file that cannot be written makes
// the writer fail.
TEST_F(CalibrationReportTest, RewriteAndFailure)
{
    PrepareLoadCell(*this);
    ASSERT_TRUE(WriteLoadCellCalibrationReport());
    // The new values give a shorter file than the first ones, so the exact comparison would show
    // appended text as well as a leftover tail.
    LoadCellConstants() = {1, 2};
    ASSERT_TRUE(WriteLoadCellCalibrationReport());
    EXPECT_EQ(File(".CAT"), QStringLiteral("1\r\n2\r\n"));

    // An ordinary file is used where the path needs a folder, so nothing can be created below it.
    // Unlike a folder without write permission, this also stops a process running as root.
    const QString blocker = QDir(dir).filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    RecorderFileBase() = blocker + QStringLiteral("/SLL12345");
    EXPECT_FALSE(WriteLoadCellCalibrationReport());
}

}  // namespace

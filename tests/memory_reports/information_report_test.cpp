/*
 * Checks the recorder information report by filling the global state it is made from, writing the
 * .RIT file and reading its text back. That state is the current recorder, the RID register image,
 * the connection facts, the battery result and some option flags. It outlives a single report, so
 * the tests that loop over cases reset it before each one and then set the recorder first and
 * single registers last. Whole reports are compared with stored ones, while special lines are
 * searched for as fragments. The last test checks the loaders that fill the GPS format and the RID
 * image.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <functional>

#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "link/connection.h"
#include "link/memory_pointer.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/information_report.h"
#include "memory_reports/register_listings.h"
#include "programming/battery_estimate.h"
#include "test_support.h"

namespace {

// The members are public because the case lambdas reach them through an InformationReportTest
// reference, which protected access would not allow from inside a test's derived class.
class InformationReportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        // Application name and version belong to the whole process and are not among the globals
        // that ResetGlobals restores, so TearDown puts them back from these copies.
        savedName = QCoreApplication::applicationName();
        savedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationName(QStringLiteral("Orbanel"));
        QCoreApplication::setApplicationVersion(QStringLiteral("6.41"));
        dir = MakeTempDir(QStringLiteral("rit"));
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationName(savedName);
        QCoreApplication::setApplicationVersion(savedVersion);
        SetClockOverride({});
        ResetGlobals();
    }

    // Makes a recorder current and loads its register image from a fixture. Change registers after
    // this call, since ReadFile fills the image. A failed ASSERT_TRUE leaves just this function,
    // not the calling test.
    void Use(TLoggerType type, uint8_t version, uint16_t serial, const char* image)
    {
        TCurrentLogger& logger = CurrentLogger();
        logger.SetTypeNr(type);
        logger.SetRecVersion(version);
        logger.SetSerialNumber(serial);
        logger.SetRecorderName();
        RecorderFileBase() = QDir(dir).filePath(logger.RecorderName);
        QString error;
        ASSERT_TRUE(RIDImage().ReadFile(FixturePath(QString::fromLatin1(image)), &error)) << error.toStdString();
    }

    // The temporary folder differs from run to run; putting @DIR@ in its place lets text with a
    // path match a stored report.
    QString Report() const
    {
        QString text = DecodeWindows1252(ReadAll(RecorderFileBase() + QStringLiteral(".RIT")));
        return text.replace(dir, QStringLiteral("@DIR@"));
    }

    // Compares line by line up to the shorter text, so a difference is shown with its line number,
    // and then compares the line counts. With 40 lines against 41, the first 40 pairs are compared
    // and the count check reports the extra one.
    static void ExpectGolden(const QString& actual, const char* golden)
    {
        const QString expected = DecodeWindows1252(ReadAll(FixturePath(QStringLiteral("reports/") + QLatin1String(golden))));
        const QStringList a = actual.split(QStringLiteral("\r\n"));
        const QStringList e = expected.split(QStringLiteral("\r\n"));
        for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
            EXPECT_EQ(a[i].toStdString(), e[i].toStdString()) << golden << " line " << i + 1;
        EXPECT_EQ(a.size(), e.size()) << golden;
    }

    QString dir;
    QString savedName;
    QString savedVersion;
};

// Three recorders, each compared with its report written by hand: a
// temperature tag at a connection, a heart-rate tag rebuilt from its stored
// RID image (comma as decimal separator) and an activity tag in production
// mode.
TEST_F(InformationReportTest, Goldens)
{
    struct Case {
        const char* golden;
        // Handed to WriteRITFile: true rebuilds the report from a stored RID image, false writes
        // it as at a connection.
        bool fromFile;
        std::function<void(InformationReportTest&)> prepare;
    } cases[] = {
        {"rit_zibbo_v2.RIT", false,
         [](InformationReportTest& t) {
             t.Use(TavikZibboNr, 2, 125, "settings_zibbo_v2.bin");
             TRegisterImage& rid = RIDImage();
             // Registers 45, 47 and 57 hold the recorder mode, the run status and the power-down
             // count, as the single-line cases further down show.
             rid[45] = 0;
             rid[47] = 7;
             rid[57] = 2;
             // The noted counts fit steps of 256 bytes less a start of 320: 2 * 256 - 320 = 192
             // and 3 * 256 - 320 = 448.
             rid[34] = 2;  // first power-down after 192 bytes
             rid[37] = 3;  // last after 448 bytes
             // After a reset the report writes a decimal comma, as in "100,0" further down; this
             // case and the third choose mode 1 instead.
             DatFormatOptions().DecimalPointMode = 1;
             MeasBytesUsedChanged() = true;
             TRitConnectionFacts& facts = RitConnectionFacts();
             facts.ConnectionTimeText = QStringLiteral("15.03.2026 14:05:00");
             facts.SequenceNrText = QStringLiteral("17");
             facts.CrcTestOnRid = true;
             facts.RidComparedAfterCrcFault = true;
             // WriteRITFile prints the battery result it finds here, so the numbers are set by
             // hand and the stored report does not depend on the estimate.
             TMBC_RES& r = BatteryCalcResult();
             r.MeasDays = 3;
             r.MeasHours = 4;
             r.Total_Byte = 1500;
             r.Total_MUP = 19;
             r.P1St = QStringLiteral("Temperature");
             // Padded to the 11 characters of "Temperature" so that both captions have the same
             // width. In the third case "Temperature" gets a blank instead, to match the 12 of
             // "Acceleration".
             r.P2St = QStringLiteral("Pressure   ");
             r.P1_Meas = r.P2_Meas = 1000;
             r.P1_MUP = r.P2_MUP = 10;
             r.BSP = 1000;
             r.BCP = 990;
             r.BNP = 987;
             EstimateSetup().CaptionMode = 2;
         }},
        {"rit_kesto_hrt_v31.RIT", true,
         [](InformationReportTest& t) {
             t.Use(TavikKestoHrtNr, 31, 1234, "settings_kesto_hrt_v31.bin");
             TRegisterImage& rid = RIDImage();
             rid[1] = 2;  // high amplification
             rid[32] = 7;
             rid[39] = 1;
             rid[43] = 6;
             rid[45] = 3;
             rid[47] = 1;
             PowerDownDetected() = true;
             DmdErrorCount() = 3;
             TRitConnectionFacts& facts = RitConnectionFacts();
             facts.SequenceNrText = QStringLiteral("5");
             facts.CrcTestOnRid = false;
             facts.MddFound = true;
             // The stored RID file gives the connection time.
             const QString ridFile = RecorderFileBase() + QStringLiteral(".RID");
             // Written after the register changes above, so that the file and the image in memory
             // agree.
             ASSERT_TRUE(RIDImage().WriteFile(ridFile));
             QFile file(ridFile);
             // Setting a file time needs an open file, and ReadWrite keeps the contents where
             // WriteOnly alone would empty it.
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             // Without a set time the report would show the moment of the test run. 5 April also
             // differs from the fixed clock's 15 March, so the two cannot be mistaken for each
             // other.
             ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 4, 5), QTime(12, 0)),
                                          QFileDevice::FileModificationTime));
             TMBC_RES& r = BatteryCalcResult();
             r.MeasDays = 1;
             r.MeasHours = 2;
             r.Total_Byte = 600;
             r.P1St = QStringLiteral("Temperature");
             r.P2St = QStringLiteral("Heart rate ");
             r.P1_Meas = 200;
             r.P2_Meas = 150;
             r.P3_MUP = 1;
             r.HR_Buff_Cnt = 12;
             r.BSP = 955;
             r.BCP = 802;
             r.BNP = 799;
             EstimateSetup().CaptionMode = 2;
         }},
        {"rit_tarvo_act_v2.RIT", false,
         [](InformationReportTest& t) {
             t.Use(TavikTarvoActNr, 2, 42, "settings_tarvo_act_v2.bin");
             ProductionMode() = true;
             TRegisterImage& rid = RIDImage();
             rid[32] = 12;
             // The same step of 256 bytes with another start: 3 * 256 = 768, less 256, gives 512.
             rid[34] = 3;  // power-down after 512 bytes
             rid[35] = 105;
             rid[39] = 2;
             rid[45] = 2;
             rid[47] = 3;
             rid[57] = 1;
             DatFormatOptions().DecimalPointMode = 1;
             TRitConnectionFacts& facts = RitConnectionFacts();
             facts.ConnectionTimeText = QStringLiteral("10.05.2026 09:00:00");
             facts.SequenceNrText = QStringLiteral("3");
             facts.CrcTestOnRid = false;
             TMBC_RES& r = BatteryCalcResult();
             r.MeasHours = 5;
             r.Total_Byte = 4096;
             r.P1St = QStringLiteral("Temperature ");
             r.P2St = QStringLiteral("Acceleration");
             r.P1_Meas = 300;
             r.P2_Meas = 15;
             r.P3_MUP = 2;
             r.Acc_Buff_Cnt = 15;
             r.BSP = 1000;
             r.BNP = 1000;
             EstimateSetup().CaptionMode = 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // Each case relies on defaults for what it does not set. The decimal mode of the first or
        // the power-down flag of the second would otherwise carry over into the next report.
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        c.prepare(*this);
        ASSERT_TRUE(WriteRITFile(c.fromFile));
        ExpectGolden(Report(), c.golden);
    }
}

// The report still prints the sequence text that was there before the call, 5; the number from the
// RID takes its place in the connection facts.
TEST_F(InformationReportTest, RebuildTakesSequenceNumberFromRid)
{
    Use(TavikKestoHrtNr, 31, 1234, "settings_kesto_hrt_v31.bin");
    // 258 is 1 * 256 + 2, so reading a single byte of the word would give 1 or 2 and be noticed.
    RIDImage().SetWord(43, 258);
    RitConnectionFacts().SequenceNrText = QStringLiteral("5");
    ASSERT_TRUE(WriteRITFile(true));
    EXPECT_TRUE(Report().contains(QStringLiteral("\tMeasurement sequence number: 5\r\n")));
    EXPECT_EQ(RitConnectionFacts().SequenceNrText, QStringLiteral("258"));
}

// Power-saving sleep leaves out mode, status, memory and table lines; the
// library number, battery, power-down and CRC parts still follow.
TEST_F(InformationReportTest, PowerSavingSleep)
{
    Use(TavikTarvoActNr, 2, 42, "settings_tarvo_act_v2.bin");
    RIDImage()[45] = 1;
    RIDImage()[57] = 1;
    ASSERT_TRUE(WriteRITFile(false));
    const QString text = Report();
    // One fragment across three lines: the library number must follow the sleep time directly, so
    // a mode, status or memory line in between fails the test.
    EXPECT_TRUE(text.contains(QStringLiteral("\tRecorder was last in          : Power saving sleep mode\r\n"
                                             "\tRecorder was put to sleep     : 10.05.2026 06:45:00\r\n"
                                             "\tLibrary Number")));
    EXPECT_FALSE(text.contains(QStringLiteral("Status (")));
    EXPECT_FALSE(text.contains(QStringLiteral("Memory used")));
    EXPECT_FALSE(text.contains(QStringLiteral("Mem.used(%)")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tPossibly caused by   : Expired battery\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tCRC test on RID          : Enabled\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tMeasurement settings:")));
}

// Run status, power-down causes and the GPS receive-code block, line by line.
TEST_F(InformationReportTest, StatusPowerDownAndGpsLines)
{
    struct Case {
        TLoggerType type;
        // For GPS recorders the serial number decides the layout: 645, 646 and 900 get different
        // blocks, down to "1220 (m)" against "1220(m)".
        uint16_t serial;
        std::function<void(TRegisterImage&)> set;
        // May stand anywhere in the report, but a fragment of several lines also fixes their order
        // and that nothing comes between them.
        const char* line;
    } cases[] = {
        {TavikZibboNr, 125, [](TRegisterImage& r) { r[47] = 5; }, "\tStatus (5)     : Unknown\r\n"},
        {TavikZibboNr, 125, [](TRegisterImage& r) { r[47] = 12; }, "\tStatus (12)     : Unknown\r\n"},
        {TavikZibboNr, 125, [](TRegisterImage& r) { r[47] = 10; }, "\tStatus (10)                   : Restart fault: CLK error\r\n"},
        {TavikZibboNr, 125, [](TRegisterImage& r) { r[45] = 9; }, "\tRecorder mode                 : Undefined mode\r\n"},
        // A count of 1 always blames the battery; more blame the cable off the box.
        {PelluneRoderNr, 700, [](TRegisterImage& r) { r[57] = 1; }, "\tPossibly caused by   : Expired battery\r\n"},
        {PelluneRoderNr, 700, [](TRegisterImage& r) { r[57] = 3; }, "\tPossibly caused by   : Bad cable connection\r\n"},
        {TavikGPSNr, 645, [](TRegisterImage& r) { r[59] = 3; },
         "\tGood definition: Three equal codes\r\n\tPrim. receive code: Global position\r\n"
         "\tResolution approx.: 1220 (m)\r\n"},
        {TavikGPSNr, 646, [](TRegisterImage& r) { r[59] = 1; },
         "\tGood definition: Two equal codes\r\n\tPrim. receive code: Global position\r\n"
         "\tResolution approx.: 1220(m)\r\n"},
        {TavikGPSNr, 900,
         [](TRegisterImage& r) {
             // Registers 25 to 29 hold the receive code: north flag, east flag, latitude,
             // longitude and code number. Register 26 keeps the zero of the blank image, which is
             // why the longitude hemisphere prints as W.
             r[25] = 1;
             r[27] = 44;
             r[28] = 12;
             r[29] = 2;
         },
         "\tPrim. receive code  : FPS-2. Known N/S, E/W and sector\r\n\tResolution approx.  : 70(m)\r\n"
         "\tLatitude hemisphere : N\r\n\tLongitude hemisphere: W\r\n\tSector:\r\n"
         "\t   Latitude         : 44\r\n\t   Longitude        : 12\r\n"},
        // This report's wording of the filter line (the .MIT has no blank
        // before the colon).
        {TavikGPSNr, 645, [](TRegisterImage&) {}, "\tDigital filter : \r\n\tGood definition: Sync and parity OK\r\n"},
        // The CTD's salinity switch is bit 7 of its flag byte A.
        {TavikLogicCTDNr, 125, [](TRegisterImage& r) { r[LoggerTypeTable[TavikLogicCTDNr].FlagA] = 0x80; },
         "\tSalinity Switch               : ON\r\n"},
        {TavikLogicCTDNr, 125, [](TRegisterImage&) {}, "\tSalinity Switch               : OFF\r\n"},
        // Only this report tells of a CRC fault passed by two equal reads.
        {TavikZibboNr, 125, [](TRegisterImage&) { RitConnectionFacts().RidComparedAfterCrcFault = true; },
         "\tCRC test on RID          : Enabled\r\n\tCRC fault, passed on compare 2xRID\r\n"},
        // Only this report names the radio heart tag's second generation.
        {TavikQuelpRfHrtNr, 125, [](TRegisterImage&) { QuelpRfHrtV30() = true; },
         "\tRecorder type              : Tavik QuelpRF-HRT (G2)\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ResetGlobals();
        UseAllRecorderTypes();
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        CurrentLogger().SetTypeNr(c.type);
        CurrentLogger().SetRecVersion(2);
        CurrentLogger().SetSerialNumber(c.serial);
        CurrentLogger().SetRecorderName();
        RecorderFileBase() = QDir(dir).filePath(CurrentLogger().RecorderName);
        RIDImage() = TRegisterImage(LoggerTypeTable[c.type].MaxInd);
        // Runs last because some cases set connection facts or a global flag, not registers, and
        // the reset above would wipe those.
        c.set(RIDImage());
        ASSERT_TRUE(WriteRITFile(false));
        EXPECT_TRUE(Report().contains(QString::fromLatin1(c.line))) << Report().toStdString();
    }
}

// The rebuild from a stored RID image runs the estimate itself.
TEST_F(InformationReportTest, MakeFromRidRunsTheEstimate)
{
    Use(TavikZibboNr, 2, 125, "settings_zibbo_v2.bin");
    RIDImage().SetWord(4, 125);
    RIDImage()[9] = 2;
    RIDImage().SetWord(16, 0xFFFF);
    RIDImage()[49] = 1;
    // Middle and low byte of the memory pointer: 1 * 256 + 64 = 320, the same start that the byte
    // counts of the first stored report fit.
    RIDImage()[50] = 64;  // nothing stored yet
    // A leftover value that the estimate has to replace; both lines below must read 100,0 instead
    // of something made from this 3.
    BatteryCalcResult().BSP = 3;
    ASSERT_TRUE(MakeRITFileFromRid());
    const QString text = Report();
    EXPECT_TRUE(text.contains(QStringLiteral("\t       At initiation time (%) : 100,0\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\t       At connection time (%) : 100,0\r\n")));
}

// A radio recorder prints its group member; none without a group.
TEST_F(InformationReportTest, GroupBlock)
{
    CurrentLogger().SetTypeNr(TavikQuelpRFNr);
    CurrentLogger().SetSerialNumber(77);
    CurrentLogger().SetRecorderName();
    RecorderFileBase() = QDir(dir).filePath(CurrentLogger().RecorderName);
    RIDImage() = TRegisterImage(LoggerTypeTable[TavikQuelpRFNr].MaxInd);
    // No finder is set at this point, and the report is still written, just without the block.
    ASSERT_TRUE(WriteRITFile(false));
    EXPECT_FALSE(Report().contains(QStringLiteral("In Group")));

    SetRitGroupMemberFinder([](int, int ASerial, TLoggerType, TRitGroupMember& AMember) {
        // The member index counts from 0, so 2 prints as "Member: 3". The record is filled for any
        // recorder; the returned value says whether it belongs to a group.
        AMember = {QStringLiteral("Reef"), 2, QStringLiteral("North"), 15, true, 3, 20};
        return ASerial == 77;
    });
    ASSERT_TRUE(WriteRITFile(false));
    EXPECT_TRUE(Report().contains(QStringLiteral("\r\n\r\n\tIn Group : Reef\r\n\t   Member: 3\tAlias: North\r\n"
                                                 "\tRF interval (min): 15\r\n\tMinutes int. ON: True\r\n"
                                                 "\tMinutes shift: 3\r\n\tSeconds shift: 20\r\n")));
    // TearDown makes no such call, so the test removes its own finder before another test writes a
    // report.
    SetRitGroupMemberFinder({});
}

// GPS receive code from a stored image, and the RAM state copied into the RID.
TEST_F(InformationReportTest, ReceiveCodeAndRamState)
{
    CurrentLogger().SetTypeNr(TavikGPSNr);
    CurrentLogger().SetSerialNumber(646);
    RIDImage() = TRegisterImage(300);
    // Goes into registers 25 to 29 as 1, 0, 30, 10, 2. The length 5 is needed because the second
    // byte is zero and would end a plain C string.
    RIDImage().SetBytes(25, QByteArray("\x01\x00\x1e\x0a\x02", 5));
    GpsFormatFromRecord() = true;
    // The next sequence's format is the user's; reading a recorder keeps it.
    GpsCodeFormat() = TFPS{0, 1, 5, 6, 3};
    LoadFPSFromRID();
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{1, 0, 30, 10, 2}));
    EXPECT_FALSE(GpsFormatFromRecord());
    // One bad code number discards all five values: 30 and 10 become the defaults 60 and 20 as
    // well.
    RIDImage()[29] = 4;  // not a receive code: defaults
    LoadFPSFromRID();
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{1, 0, 60, 20, 0}));
    CurrentLogger().SetSerialNumber(646);
    MIDImage() = RIDImage();
    // The copy brought along the bad 4. Making it valid here alone shows that LoadFPSFromMID reads
    // this image, since the RID image still holds 4 and would give the defaults.
    MIDImage()[29] = 1;
    LoadFPSFromMID();
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{1, 0, 30, 10, 1}));
    // The image is unchanged and valid, yet serial number 645 gives the defaults: the serial
    // number decides whether a stored code is used.
    CurrentLogger().SetSerialNumber(645);
    LoadFPSFromMID();
    EXPECT_EQ(GpsReceiveFormat(), (TFPS{1, 0, 60, 20, 0}));
    EXPECT_EQ(GpsCodeFormat(), (TFPS{0, 1, 5, 6, 3}));

    for (TLoggerType type : {TavikZibboNr, PelluneRoderNr}) {
        CurrentLogger().SetTypeNr(type);
        RIDImage() = TRegisterImage(100);
        MemoryPointerBytes() = {4, 5, 6, 0};
        // Each byte equals its own index, so a copy from the wrong place shows up as a wrong
        // number.
        for (int a = 51; a <= 54; ++a)
            DataBuffer()[static_cast<size_t>(a)] = static_cast<uint8_t>(a);
        CopyRamStateToRid();
        EXPECT_EQ(RIDImage()[48], 4);
        EXPECT_EQ(RIDImage()[50], 6);
        EXPECT_EQ(RIDImage()[53], 53);
        // For PelluneRoderNr registers 51 and 54 keep the zeros of the new image, while 53 is
        // copied for both types.
        EXPECT_EQ(RIDImage()[51], type == PelluneRoderNr ? 0 : 51);
        EXPECT_EQ(RIDImage()[54], type == PelluneRoderNr ? 0 : 54);
    }
}

}  // namespace

// The measurement information report (.MIT): the lines that tell how the
// transfer went and what the recorder's registers said, case by case.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <functional>

#include "foundation/application_constants.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/identity_flags.h"
#include "link/memory_download.h"
#include "memory_reports/information_report.h"
#include "memory_reports/measurement_report.h"
#include "memory_reports/register_listings.h"
#include "programming/battery_estimate.h"
#include "test_support.h"

namespace {

// Brings the shared globals into one known recorder state, of type TavikZibboNr, version 2 and
// serial number 125, from which each test then departs. The report functions get nothing but a
// file path, so what they print about the recorder and the transfer must come from these globals.
// A test therefore changes globals first and builds the report afterwards.
class MeasurementReportTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ResetGlobals();
        UseAllRecorderTypes();
        ApplyApplicationTypeConstants(atOrbanel);
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
        TCurrentLogger& logger = CurrentLogger();
        logger.SetTypeNr(TavikZibboNr);
        SetRecordVersion(2);
        logger.SetSerialNumber(125);
        logger.SetRecorderName();
        QString error;
        ASSERT_TRUE(MIDImage().ReadFile(FixturePath(QStringLiteral("settings_zibbo_v2.bin")), &error));
        // The copy is taken before registers 45, 47 and 57 are set, so RIDImage keeps the
        // fixture's bytes there and only MIDImage gets the values below.
        RIDImage() = MIDImage();
        // In the cases below, register 45 gives the mode and retrieval lines (2 is sleep mode with
        // the data already retrieved), 47 the status line and 57 the power-down count.
        MIDImage()[45] = 2;
        MIDImage()[47] = 7;
        MIDImage()[57] = 0;
        BytesToRetrieve() = 1000;
        RetrievedBytesText() = QStringLiteral("1000");
    }
    void TearDown() override
    {
        // Name and version belong to QCoreApplication and outlast the test, so the values Golden
        // sets would reach later tests if they were not put back.
        QCoreApplication::setApplicationName(savedName);
        QCoreApplication::setApplicationVersion(savedVersion);
        SetClockOverride({});
        ResetGlobals();
    }
    QString savedName = QCoreApplication::applicationName();
    QString savedVersion = QCoreApplication::applicationVersion();
    // Compares whole lines, tabs and padding included. An entry in an absent list thus rules out
    // that exact line and not a longer one that contains it.
    static bool Has(const QStringList& lines, const QString& line) { return lines.contains(line); }
};

TEST_F(MeasurementReportTest, TransferAndRegisterLines)
{
    // One row of the table: prepare changes globals after a fresh SetUp, then the report must hold
    // each line of present and no line of absent.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QStringList present;
        QStringList absent;
    };
    // The line lists are built here, before the first prepare runs, so ComErrorTitle and TypeName
    // are called in the SetUp state and not in that of their case.
    const Case cases[] = {
        {"complete, recorder definition",
         [] {
             PacketStatistics() = TPacketStatistics{4, 4, 1, 0, 1, {}};
         },
         {QStringLiteral("\tRetrieved according to    : Recorder definition"),
          QStringLiteral("\t\tRequested bytes  : 1000"), QStringLiteral("\t\tReceived bytes   : 1000"),
          QStringLiteral("\t\tRequested packs  : 4"), QStringLiteral("\t\tReceived packs   : 4"),
          QStringLiteral("\t\tRe-sent packs    : 1"), QStringLiteral("\t\tEmpty packs      : 0"),
          QStringLiteral("\t\tNumber of errors : 1"), QStringLiteral("\tStatus (7)               : Measuring OK"),
          QStringLiteral("\tRecorder mode            : Sleep mode"),
          QStringLiteral("\t                         : Data already retrieved")},
         {QStringLiteral("\t\tRetrieval of data stopped by user")}},
        {"stopped by the user",
         [] {
             UserDefinedRetrieval() = true;
             LastComError() = lecEscActivation;
         },
         {QStringLiteral("\tRetrieved according to    : User definition"),
          QStringLiteral("\t\tRetrieval of data stopped by user")},
         {QStringLiteral("\t\tError message    : Esc activation")}},
        {"receive error, status 5, not retrieved",
         [] {
             LastComError() = lecReceiveError;
             // A status without a known text is printed without brackets and with the same
             // padding, so its colon stands two columns to the left of the one for status 7.
             MIDImage()[47] = 5;
             MIDImage()[45] = 3;
         },
         {QStringLiteral("\t\tError message    : ") + ComErrorTitle(lecReceiveError),
          QStringLiteral("\tStatus 5               : Unknown"),
          QStringLiteral("\t                         : Data NOT retrieved")},
         {}},
        {"type-23 packet kept on two identical copies",
         [] {
             PacketStatistics() = TPacketStatistics{200, 200, 1, 0, 0, {}};
             // Filled after the assignment above, which replaces the whole record and would empty
             // the list again. The number in it is the packet number the line prints.
             PacketStatistics().AcceptedOnIdenticalCopies = {128};
         },
         {QStringLiteral("\t\tPacket 128 failed its check; kept as two identical copies came")},
         {}},
        {"two power-downs in the box",
         [] { MIDImage()[57] = 2; },
         {QStringLiteral("\tPower-down count     : 2"),
          QStringLiteral("\t Possibly caused by   : Bad battery connection")},
         {QStringLiteral("\t Possibly caused by   : Expired battery")}},
        {"GPS recorder, north-west receive code",
         [] {
             CurrentLogger().SetTypeNr(TavikGPSNr);
             // Serial number 700 here and 600 in the next case belong to different layouts of the
             // GPS lines, which shows in the blanks before the colons.
             CurrentLogger().SetSerialNumber(700);
             MIDImage()[29] = 1;
             MIDImage()[25] = 1;
             MIDImage()[26] = 0;
         },
         {QStringLiteral("\tPrim. receive code  : FPS-1. Known N/S and E/W"),
          QStringLiteral("\tLatitude hemisphere : N"), QStringLiteral("\tLongitude hemisphere: W")},
         {}},
        {"GPS recorder, old receiver",
         [] {
             CurrentLogger().SetTypeNr(TavikGPSNr);
             CurrentLogger().SetSerialNumber(600);
             MIDImage()[59] = 0;
         },
         {QStringLiteral("\tDigital filter: "), QStringLiteral("\tGood definition: Sync and parity OK"),
          QStringLiteral("\tPrim. receive code: Global position"), QStringLiteral("\tResolution approx.: 1220 (m)")},
         {QStringLiteral("\tDigital filter : ")}},
        {"logic CTD, salinity switch on",
         [] {
             CurrentLogger().SetTypeNr(TavikLogicCTDNr);
             // The fixture image belongs to another type, so an image of this type's own size
             // replaces it before its flag register is addressed through the type table.
             MIDImage() = TRegisterImage(LoggerTypeTable[TavikLogicCTDNr].MaxInd);
             MIDImage()[LoggerTypeTable[TavikLogicCTDNr].FlagA] = 0x80;
         },
         {QStringLiteral("\tSalinity Switch               : ON")},
         {QStringLiteral("\tSalinity Switch               : OFF")}},
        {"no CRC test, compared with the MDD",
         [] {
             RitConnectionFacts().CrcTestOnRid = false;
             RitConnectionFacts().MddFound = true;
             DmdErrorCount() = 3;
         },
         {QStringLiteral("\tCRC test on MID          : Disabled"), QStringLiteral("\tMID v.s. MDD mismatches  : 3")},
         {QStringLiteral("\tCRC test on MID          : Enabled")}},
        {"CRC fault passed on compare: not a line of this report",
         [] { RitConnectionFacts().RidComparedAfterCrcFault = true; },
         {QStringLiteral("\tCRC test on MID          : Enabled")},
         {QStringLiteral("\tCRC fault, passed on compare 2xRID")}},
        {"radio heart tag of the second generation: no suffix in this report",
         [] {
             CurrentLogger().SetTypeNr(TavikQuelpRfHrtNr);
             QuelpRfHrtV30() = true;
         },
         {QStringLiteral("\tRecorder type             : ") + TypeName(TavikQuelpRfHrtNr)},
         {QStringLiteral("\tRecorder type             : ") + TypeName(TavikQuelpRfHrtNr) + QStringLiteral(" (G2)")}},
        {"measuring, one power-down",
         [] {
             MIDImage()[45] = 0;
             MIDImage()[57] = 1;
         },
         {QStringLiteral("\tRecorder mode            : Measurement mode"),
          QStringLiteral("\t Possibly caused by   : Expired battery")},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once and will run TearDown once more after the loop, so both
        // must bear being called again. The extra calls keep one case's globals from reaching the
        // next.
        SetUp();
        c.prepare();
        const QStringList lines = MeasurementReportLines(QStringLiteral("/data/7Z0125.MIT"));
        // value() gives an empty string beyond the end of the list, so a report that is too short
        // fails these checks instead of reading out of range.
        EXPECT_EQ(lines.value(0), QStringLiteral("\tFilename: /data/7Z0125.MIT"));
        EXPECT_EQ(lines.value(3), QStringLiteral("\t") + QString(52, QLatin1Char('-')));
        EXPECT_TRUE(lines.value(4).startsWith(QStringLiteral("\tRecorder type             : ")));
        EXPECT_EQ(lines.value(5), QStringLiteral("\tRecorder number           : ") + CurrentLogger().RecorderName);
        for (const QString& l : c.present)
            EXPECT_TRUE(Has(lines, l)) << l.toStdString();
        for (const QString& l : c.absent)
            EXPECT_FALSE(Has(lines, l)) << l.toStdString();
        TearDown();
    }
}

// A whole report compared with the one written by hand.
TEST_F(MeasurementReportTest, Golden)
{
    QCoreApplication::setApplicationName(QStringLiteral("Orbanel"));
    QCoreApplication::setApplicationVersion(QStringLiteral("6.41"));
    for (TRegisterImage* image : {&MIDImage(), &RIDImage()}) {
        (*image)[45] = 0;
        (*image)[47] = 7;
        (*image)[57] = 2;
        (*image)[34] = 2;  // first power-down after 192 bytes
        (*image)[37] = 3;  // last after 448 bytes
    }
    SetImageSequenceNumber(17);
    // Two below the 1000 bytes requested in SetUp, so that the requested and received counts can
    // be told apart in the output.
    RetrievedBytesText() = QStringLiteral("998");
    PacketStatistics() = TPacketStatistics{4, 4, 1, 0, 1, {}};
    DatFormatOptions().DecimalPointMode = 1;
    MeasBytesUsedChanged() = true;
    TRitConnectionFacts& facts = RitConnectionFacts();
    facts.ConnectionTimeText = QStringLiteral("15.03.2026 14:05:00");
    facts.CrcTestOnRid = true;
    // The estimate is entered by hand, so the report is checked without running the calculation.
    // BSP, BCP and BNP differ from one another, which makes a swap visible in lines that print
    // them.
    TMBC_RES& r = BatteryCalcResult();
    r.MeasDays = 3;
    r.MeasHours = 4;
    r.Total_Byte = 1500;
    r.Total_MUP = 19;
    r.P1St = QStringLiteral("Temperature");
    // Padded to the eleven characters of Temperature.
    r.P2St = QStringLiteral("Pressure   ");
    r.P1_Meas = r.P2_Meas = 1000;
    r.P1_MUP = r.P2_MUP = 10;
    r.BSP = 1000;
    r.BCP = 990;
    r.BNP = 987;
    EstimateSetup().CaptionMode = 2;

    const QString dir = MakeTempDir(QStringLiteral("mit"));
    const QString path = QDir(dir).filePath(QStringLiteral("7N0125.MIT"));
    ASSERT_TRUE(WriteMITFile(path));
    // The work folder need not be the same on each run, so its name is replaced by the mark that
    // the expected file carries.
    const QString actual = DecodeWindows1252(ReadAll(path)).replace(dir, QStringLiteral("@DIR@"));
    const QString expected = DecodeWindows1252(ReadAll(FixturePath(QStringLiteral("reports/mit_zibbo_v2.MIT"))));
    const QStringList a = actual.split(QStringLiteral("\r\n"));
    const QStringList e = expected.split(QStringLiteral("\r\n"));
    // Compares as far as the shorter text goes, so each differing line is reported with its number
    // counted from 1. The size check after the loop catches lines left over on either side.
    for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
        EXPECT_EQ(a[i].toStdString(), e[i].toStdString()) << "line " << i + 1;
    EXPECT_EQ(a.size(), e.size());
}

// The file is written with CR LF line ends.
TEST_F(MeasurementReportTest, WritesTheFile)
{
    const QString dir = MakeTempDir(QStringLiteral("mit"));
    const QString path = QDir(dir).filePath(QStringLiteral("7Z0125.MIT"));
    ASSERT_TRUE(WriteMITFile(path));
    const QString text = DecodeWindows1252(ReadAll(path));
    // The line end is part of the compared text, so a bare LF or a doubled CR would fail here.
    EXPECT_TRUE(text.startsWith(QStringLiteral("\tFilename: ") + path + QStringLiteral("\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\tCommunication statistics\r\n")));
    // A folder in the way: not written, no exception.
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("8Z0125.MIT")));
    EXPECT_FALSE(WriteMITFile(QDir(dir).filePath(QStringLiteral("8Z0125.MIT"))));
}

}  // namespace

// The recorder clock snapshot: read from the simulated recorder, kept in the
// recorder and sequence .CLK files, and written as the .CCT and .CCD reports
// (compared with files written by hand).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "conversion/oor_report.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/part_file_write.h"
#include "link/command_primitives.h"
#include "link/link_test_support.h"
#include "memory_reports/clock_record.h"
#include "test_support.h"

namespace {

TRecorderClockRecord FirstRecord()
{
    TRecorderClockRecord r;
    r.Year = 24;
    r.Month = 5;
    r.Day = 17;
    r.Second = 56;
    r.Minute = 34;
    r.Hour = 12;
    r.Control1 = 0;
    r.Control2 = 32;
    r.Trim = 31;
    r.ClockReadOK = 1;
    r.PCConnectionTime = EncodeDateTime(2026, 3, 15, 14, 5, 9, 0);
    return r;
}

TRecorderClockRecord SecondRecord()
{
    TRecorderClockRecord r;
    r.Year = 26;
    r.Month = 3;
    r.Day = 16;
    r.Second = 0;
    r.Minute = 30;
    r.Hour = 9;
    r.Control1 = 1;
    r.Control2 = 0;
    r.Trim = 17;
    r.ClockReadOK = 1;
    r.PCConnectionTime = EncodeDateTime(2026, 3, 16, 9, 30, 1, 0);
    return r;
}

// Report time 3 s after the clock read.
TDateTime ReportTime(const TRecorderClockRecord& r) { return IncSecond(r.PCConnectionTime, 3); }

class ClockFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetGlobals("memory_reports");
        SystemFormatSettings() = DefaultFormatSettings();
        QCoreApplication::setApplicationName(QStringLiteral("Orbanel"));
        QCoreApplication::setApplicationVersion(QStringLiteral("6.05"));
        dir = MakeTempDir(QStringLiteral("clock"));
        SetRecorderFileBases(dir, QStringLiteral("Z1000"), 17);
        RIDImage() = TRegisterImage(LoggerTypeTable[TavikZibboNr].MaxInd);
    }
    void TearDown() override
    {
        SetClockOverride({});
        ResetGlobals("memory_reports");
    }

    // One connection's clock steps with the clock just read as ARecord.
    void Connect(const TRecorderClockRecord& ARecord, uint8_t ASleepState, int64_t AUsed, bool APowerDown = false)
    {
        RecorderClock() = ARecord;
        RIDImage()[45] = ASleepState;
        SetFixedClock(ReportTime(ARecord));
        WriteConnectionClockFiles(AUsed, APowerDown);
    }

    QString File(const QString& name) const { return dir + QLatin1Char('/') + name; }

    // The report equals the hand-written file with its own path in place of %FILE%.
    void ExpectReport(const QString& name, const QString& golden) const
    {
        QByteArray expected = ReadAll(FixturePath(QStringLiteral("reports/") + golden));
        expected.replace("%FILE%", File(name).toUtf8());
        EXPECT_EQ(ReadAll(File(name)), expected) << name.toStdString();
    }

    QString dir;
};

TEST_F(ClockFilesTest, RecordIsTwentyFourLittleEndianBytes)
{
    TRecorderClockRecord r = FirstRecord();
    r.PCConnectionTime = 2.5;  // 0x4004000000000000
    const QByteArray bytes = ClockRecordToBytes(r);
    EXPECT_EQ(bytes, Bytes({24, 5, 17, 56, 34, 12, 0, 32, 31, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0x40}));

    TRecorderClockRecord back;
    ASSERT_TRUE(ClockRecordFromBytes(bytes, back));
    EXPECT_EQ(back, r);
    TRecorderClockRecord untouched = SecondRecord();
    EXPECT_FALSE(ClockRecordFromBytes(bytes.left(23), untouched));
    EXPECT_EQ(untouched, SecondRecord());
}

TEST_F(ClockFilesTest, BasesPutTheSequenceNumberBeforeTheRecorderName)
{
    EXPECT_EQ(RecorderFileBase(), dir + QStringLiteral("/Z1000"));
    EXPECT_EQ(SequenceFileBase(), dir + QStringLiteral("/17Z1000"));
    SetRecorderFileBases(QStringLiteral("/data/Z1000/"), QStringLiteral("Z1000"), 3);
    EXPECT_EQ(SequenceFileBase(), QStringLiteral("/data/Z1000/3Z1000"));
    EXPECT_EQ(&MeasurementFileBase(), &SequenceFileBase());
}

// A sleeping recorder: recorder .CLK and .CCT at every connection, and the
// .CCD, which gains the last connection's time from the second one on.
TEST_F(ClockFilesTest, SleepingRecorderGetsTheConnectionTimeReport)
{
    Connect(FirstRecord(), 3, 100);
    EXPECT_FALSE(PreviousRidClockRead());
    EXPECT_FALSE(PreviousMidClockRead());
    EXPECT_EQ(ReadAll(File(QStringLiteral("Z1000.CLK"))), ClockRecordToBytes(FirstRecord()));
    ExpectReport(QStringLiteral("Z1000.CCT"), QStringLiteral("clock_rid.CCT"));
    ExpectReport(QStringLiteral("Z1000.CCD"), QStringLiteral("clock_first.CCD"));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("17Z1000.CLK"))));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("17Z1000.CCT"))));

    Connect(SecondRecord(), 3, 100);
    EXPECT_TRUE(PreviousRidClockRead());
    EXPECT_EQ(PreviousRecorderClock(), FirstRecord());
    EXPECT_EQ(ReadAll(File(QStringLiteral("Z1000.CLK"))), ClockRecordToBytes(SecondRecord()));
    ExpectReport(QStringLiteral("Z1000.CCD"), QStringLiteral("clock_second.CCD"));
}

// A measuring recorder with data: the sequence .CLK keeps the first snapshot,
// its .CCT shows the current one; no .CCD.
TEST_F(ClockFilesTest, MeasuringRecorderKeepsTheSequenceSnapshot)
{
    Connect(FirstRecord(), 0, 1);
    EXPECT_EQ(ReadAll(File(QStringLiteral("17Z1000.CLK"))), ClockRecordToBytes(FirstRecord()));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("Z1000.CCD"))));

    Connect(SecondRecord(), 0, 1);
    EXPECT_TRUE(PreviousMidClockRead());
    EXPECT_EQ(PreviousRecorderClock(), FirstRecord());
    EXPECT_EQ(ReadAll(File(QStringLiteral("17Z1000.CLK"))), ClockRecordToBytes(FirstRecord()));
    EXPECT_EQ(ReadAll(File(QStringLiteral("Z1000.CLK"))), ClockRecordToBytes(SecondRecord()));
    ExpectReport(QStringLiteral("17Z1000.CCT"), QStringLiteral("clock_mid.CCT"));
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("Z1000.CCD"))));
}

TEST_F(ClockFilesTest, NoSequenceFilesOrDriftReportOtherwise)
{
    const struct {
        uint8_t sleep;
        int64_t used;
        bool powerDown;
    } cases[] = {{0, 0, false}, {3, 5, true}, {1, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.sleep) << " " << c.used << " " << c.powerDown);
        Connect(FirstRecord(), c.sleep, c.used, c.powerDown);
        EXPECT_TRUE(QFile::exists(File(QStringLiteral("Z1000.CCT"))));
        EXPECT_FALSE(QFile::exists(File(QStringLiteral("Z1000.CCD"))));
        EXPECT_FALSE(QFile::exists(File(QStringLiteral("17Z1000.CLK"))));
        EXPECT_FALSE(QFile::exists(File(QStringLiteral("17Z1000.CCT"))));
    }
}

TEST_F(ClockFilesTest, SequenceClockFileIsWrittenOnce)
{
    RecorderClock() = FirstRecord();
    EXPECT_TRUE(WriteClockFile(true));
    RecorderClock() = SecondRecord();
    EXPECT_FALSE(WriteClockFile(true));
    EXPECT_EQ(ReadAll(File(QStringLiteral("17Z1000.CLK"))), ClockRecordToBytes(FirstRecord()));
    EXPECT_TRUE(WriteClockFile(false));
    EXPECT_TRUE(WriteClockFile(false));
    EXPECT_EQ(ReadAll(File(QStringLiteral("Z1000.CLK"))), ClockRecordToBytes(SecondRecord()));
}

TEST_F(ClockFilesTest, StoredClockIsReadBackWhole)
{
    EXPECT_FALSE(ReadRIDClockFile());
    EXPECT_FALSE(ReadMIDClockFile());

    RecorderClock() = FirstRecord();
    WriteClockFile(false);
    RecorderClock() = SecondRecord();
    WriteClockFile(true);

    RecorderClock() = TRecorderClockRecord();
    ASSERT_TRUE(ReadRIDClockFile());
    EXPECT_EQ(RecorderClock(), FirstRecord());
    ASSERT_TRUE(ReadMIDClockFile());
    EXPECT_EQ(RecorderClock(), SecondRecord());
}

// The conversion leaves out measurements after the PC connection time of the
// current record: the stored one of the recorder or of the opened measurement,
// and none for a measurement whose sequence has no clock file.
TEST_F(ClockFilesTest, ConversionTakesTheConnectionTimeOfTheCurrentRecord)
{
    ConnectionTime() = 0;
    RecorderClock() = FirstRecord();
    WriteClockFile(false);
    RecorderClock() = SecondRecord();
    WriteClockFile(true);

    ASSERT_TRUE(ReadRIDClockFile());
    EXPECT_EQ(ConnectionTime(), FirstRecord().PCConnectionTime);
    ASSERT_TRUE(ReadMeasurementClock());
    EXPECT_EQ(RecorderClock(), SecondRecord());
    EXPECT_EQ(ConnectionTime(), SecondRecord().PCConnectionTime);

    ASSERT_TRUE(QFile::remove(File(QStringLiteral("17Z1000.CLK"))));
    EXPECT_FALSE(ReadMeasurementClock());
    EXPECT_EQ(RecorderClock().PCConnectionTime, 0);
    EXPECT_EQ(ConnectionTime(), 0);
    ConnectionTime() = 0;
}

// A damaged (short) stored clock file is reported in the event log and not
// taken; the connection's clock steps go on and replace it.
TEST_F(ClockFilesTest, DamagedClockFileIsReportedAndSkipped)
{
    const QString recorderClk = File(QStringLiteral("Z1000.CLK"));
    const QString sequenceClk = File(QStringLiteral("17Z1000.CLK"));
    for (const QString& f : {recorderClk, sequenceClk}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ClockRecordToBytes(SecondRecord()).left(10));
    }
    QFile::remove(EventLog::LogFileName());

    RecorderClock() = FirstRecord();
    EXPECT_FALSE(ReadRIDClockFile());
    EXPECT_FALSE(ReadMIDClockFile());
    EXPECT_EQ(RecorderClock(), FirstRecord());

    PreviousRecorderClock() = FirstRecord();
    EXPECT_NO_THROW(Connect(FirstRecord(), 3, 0));
    EXPECT_FALSE(PreviousRidClockRead());
    EXPECT_FALSE(PreviousMidClockRead());
    EXPECT_EQ(PreviousRecorderClock(), FirstRecord());
    EXPECT_EQ(ReadAll(recorderClk), ClockRecordToBytes(FirstRecord()));
    ExpectReport(QStringLiteral("Z1000.CCD"), QStringLiteral("clock_first.CCD"));

    const QString log = QString::fromUtf8(ReadAll(EventLog::LogFileName()));
    EXPECT_TRUE(log.contains(QStringLiteral("Clock file damaged: ") + recorderClk)) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Clock file damaged: ") + sequenceClk)) << log.toStdString();
}

// The connection-time comparison is made anew at each connection: an
// earlier one that may not be written is replaced where its folder may be
// written; where the folder may not be, it stays as it was and the report
// not written is named with the reason.
TEST_F(ClockFilesTest, AReadOnlyDriftReportIsReplacedWhereItsFolderMayBeWritten)
{
    if (::geteuid() == 0 && qEnvironmentVariableIsSet("ORBANEL_TEST_TMP"))
        ASSERT_EQ(::chmod(qgetenv("ORBANEL_TEST_TMP").constData(), 0711), 0);
    const struct {
        const char* what;
        mode_t folderMode;
        bool replaced;
    } cases[] = {{"folder may be written", 0777, true}, {"folder may not be written", 0555, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir = MakeTempDir(QStringLiteral("clock_ccd"));
        SetRecorderFileBases(dir, QStringLiteral("Z1000"), 17);
        Connect(FirstRecord(), 3, 100);
        const QString ccd = File(QStringLiteral("Z1000.CCD"));
        const QByteArray first = ReadAll(ccd);
        ASSERT_FALSE(first.isEmpty());
        ASSERT_EQ(::chmod(QFile::encodeName(ccd).constData(), 0444), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), c.folderMode), 0);

        RecorderClock() = SecondRecord();
        PreviousRecorderClock() = FirstRecord();
        PreviousRidClockRead() = true;
        SetFixedClock(ReportTime(SecondRecord()));
        const QString failures = InChild([] {
            QStringList f;
            WriteClockDriftReport(&f);
            return f.isEmpty() ? QStringLiteral("written") : f.join(QLatin1Char('\n'));
        });
        ASSERT_EQ(::chmod(QFile::encodeName(dir).constData(), 0755), 0);

        if (c.replaced) {
            EXPECT_EQ(failures.toStdString(), "written");
            ExpectReport(QStringLiteral("Z1000.CCD"), QStringLiteral("clock_second.CCD"));
        } else {
            EXPECT_TRUE(failures.contains(ccd) && failures.contains(ErrnoText(EACCES))) << failures.toStdString();
            EXPECT_EQ(ReadAll(ccd), first);
        }
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 3)
            << QDir(dir).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString();
    }
}

// Hour register of a 12-hour clock (Control2 bit 5 clear, firmware below the
// type's first M0/M1 version; type 13 gets it at version 3).
TEST(ClockRecordFill, TwelveHourClockIsTurnedIntoTwentyFourHours)
{
    const struct {
        uint8_t hourBcd;
        uint8_t control2;
        uint8_t version;
        uint8_t hour;
    } cases[] = {
        {0x21, 0x00, 1, 13}, {0x12, 0x00, 1, 0},  {0x32, 0x00, 2, 12}, {0x31, 0x00, 1, 23},
        {0x09, 0x00, 1, 9},  {0x21, 0x20, 1, 21}, {0x12, 0x20, 1, 12}, {0x21, 0x00, 3, 21},
    };
    for (const auto& c : cases) {
        TRecorderClockRecord r;
        const uint8_t clock[6] = {0x31, 0x12, 0x99, 0x59, 0x45, c.hourBcd};
        FillClockRecord(r, clock, 0x11, c.control2, 0x7F, TavikZibboNr, c.version);
        EXPECT_EQ(r.Hour, c.hour) << std::hex << int(c.hourBcd) << " " << int(c.control2) << " v" << std::dec
                                  << int(c.version);
        EXPECT_EQ(r.Day, 31);
        EXPECT_EQ(r.Month, 12);
        EXPECT_EQ(r.Year, 99);
        EXPECT_EQ(r.Second, 59);
        EXPECT_EQ(r.Minute, 45);
        EXPECT_EQ(r.Control1, 0x11);
        EXPECT_EQ(r.Control2, c.control2);
        EXPECT_EQ(r.Trim, 0x7F);
    }
}

class ClockSimTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        ResetGlobals("memory_reports");
        SetFixedClock(EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
    }
    void TearDown() override
    {
        SetClockOverride({});
        SimLinkTest::TearDown();
    }
    void ConnectZibbo(const recsim::RecorderClock& clock)
    {
        recsim::RecorderConfig c = Config(TavikZibboNr);
        c.version = 1;
        c.clock = clock;
        // Generous read time-outs: a loaded test machine must not fail a good read.
        Connect(c, 1000);
        CurrentLogger().SetRecVersion(1);
    }
};

TEST_F(ClockSimTest, ClockIsReadFromTheRecorder)
{
    ConnectZibbo(recsim::RecorderClock());  // 17.05.24 12:34:56, control 0 / 0x20, trim 31
    ConnectionTime() = 0;
    ASSERT_TRUE(ReadRecorderClock(5));
    TRecorderClockRecord expected = FirstRecord();
    expected.Control2 = 0x20;
    EXPECT_EQ(RecorderClock(), expected);
    // The data of this connection is converted with it.
    EXPECT_NE(ConnectionTime(), 0);
    EXPECT_EQ(ConnectionTime(), RecorderClock().PCConnectionTime);
    ConnectionTime() = 0;
    ExpectReceived(Bytes({23, 'U', 25, 'U', 27, 'U'}));
}

TEST_F(ClockSimTest, AfternoonHourOfOldFirmwareIsConverted)
{
    recsim::RecorderClock clock;
    clock.bcd = {0x01, 0x02, 0x26, 0x00, 0x15, 0x21};
    clock.control2 = 0x00;
    ConnectZibbo(clock);
    ASSERT_TRUE(ReadRecorderClock(5));
    EXPECT_EQ(RecorderClock().Hour, 13);
    EXPECT_EQ(RecorderClock().Minute, 15);
}

// A failed control read: the record says so, its control fields hold no
// bytes of the earlier reply, and the rest is still read.
TEST_F(ClockSimTest, FailedReadIsMarkedAndLeavesNoStaleBytes)
{
    ConnectZibbo(recsim::RecorderClock());
    recsim::Fault f;
    f.kind = recsim::FaultKind::NoEcho;
    f.command = 25;
    sim->addFault(f);
    EXPECT_FALSE(ReadRecorderClock(5));
    EXPECT_EQ(LastComError(), lecEchoTimeout);
    const TRecorderClockRecord& r = RecorderClock();
    EXPECT_EQ(r.ClockReadOK, 0);
    EXPECT_EQ(r.Day, 17);
    EXPECT_EQ(r.Control1, 0);
    EXPECT_EQ(r.Control2, 0);
    EXPECT_EQ(r.Trim, 31);
    EXPECT_EQ(r.PCConnectionTime, EncodeDateTime(2026, 3, 15, 14, 5, 9, 0));
}

}  // namespace

// A new measurement sequence against the simulated recorder: the recorder is
// connected and identified as the program does, then the procedure runs
// through its entry (worker thread, progress lines, message boxes); what the
// recorder holds and the files left behind are read afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>

#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/heart_filter.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/part_file_write.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/link_test_support.h"
#include "programming/memory_erase.h"
#include "programming/nms_estimate.h"
#include "programming/nms_progress.h"
#include "programming/sequence_record.h"
#include "recorder_workflows/snms_procedure.h"
#include "programming/snms_report.h"
#include "programming/start_time.h"
#include "recorder_workflows/sequence_sim_test_support.h"

namespace {

using recsim::Fault;
using recsim::FaultKind;
using recsim::Always;

class SnmsProcedureTest : public NewSequenceSimTest {
protected:
    SnmsProcedureTest() : NewSequenceSimTest("snms_home") {}

    void SetUp() override
    {
        NewSequenceSimTest::SetUp();
        SleepTiming().ZibboIdentityWait = 5;
    }

    void ConnectTo(TLoggerType type, uint8_t version)
    {
        recsim::RecorderConfig c = Config(type, recsim::RecorderMode::Asleep);
        c.version = version;
        c.serial = 1234;
        ConnectForSequence(c, SupportedRecorderTypes(), type);
        // A start far enough ahead for every start-time rule; the types with
        // the synchronised start wait out the odd seconds (here about one).
        StartSequenceIn(UsesSynchronizedStart() ? 4 * 60 + 1.5 : 10 * 60);
        // The one heart filter whose bytes the program holds.
        NewSequenceRecord().HeartFilterNumber = 1;
    }

    QString Base() const { return connected.DataPath + CurrentLogger().RecorderName; }
    QString SequenceBase() const { return SnmsBaseName(); }
    QStringList LogLines() const
    {
        const QStringList all = QString::fromLatin1(ReadAll(SnmsLogFileName(CurrentLogger().TypeNr())))
                                    .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return all.mid(3);  // after the header
    }
};

// A started sequence: the recorder measures and holds the image the files
// keep; the reports and listings are written and the LOG says OK.
TEST_F(SnmsProcedureTest, StartsTemperatureAndHeartRecorders)
{
    struct Case {
        TLoggerType type;
        uint8_t version;
    };
    const Case cases[] = {
        {TavikTarvoNr, 9},      // synchronised start, settings with two echoes
        {TavikKestoHrtNr, 30},  // heart layout and filter, flash erase
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type));
        ConnectTo(c.type, c.version);
        lines.clear();
        ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(sim->state().sequencesStarted, 1);
        EXPECT_EQ(lines.last(), QStringLiteral("Saving the MDT,RDT files..\tOK"));
        EXPECT_TRUE(lines.contains(QStringLiteral("Initiating new meas. seq...\tOK")));
        EXPECT_TRUE(lines.contains(QStringLiteral("New settings to recorder..\tOK")));

        // The .RDD and .MDD are the image the recorder now holds.
        const int maxInd = CurrentLogger().GetMaxIndSize();
        const QByteArray rdd = ReadAll(Base() + QStringLiteral(".RDD"));
        EXPECT_EQ(rdd.size(), maxInd);
        EXPECT_EQ(rdd, sim->image().left(maxInd));
        EXPECT_EQ(ReadAll(SequenceBase() + QStringLiteral(".MDD")), rdd);
        for (const char* ext : {".RDT", ".RDR"})
            EXPECT_TRUE(QFile::exists(Base() + QLatin1String(ext))) << ext;
        EXPECT_TRUE(QFile::exists(NmsReportFileName())) << NmsReportFileName().toStdString();
        EXPECT_TRUE(NmsReportFileName().startsWith(home + QStringLiteral("/NMS/")));
        for (const char* ext : {".MDT", ".MDR"})
            EXPECT_TRUE(QFile::exists(SequenceBase() + QLatin1String(ext))) << ext;
        EXPECT_FALSE(ReadAll(SequenceBase() + QStringLiteral(".MDT")).contains("ERROR"));
        EXPECT_EQ(SnmsSequenceNumber(), connected.LastUplMeasNr + 1);

        const QStringList log = LogLines();
        ASSERT_EQ(log.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\t *%1     +%2  .{19}   OK$")
                                           .arg(CurrentLogger().RecorderName)
                                           .arg(SnmsSequenceNumber()))
                        .match(log[0])
                        .hasMatch())
            << log[0].toStdString();
        // The LOG lies in the program folder's log folder only.
        EXPECT_TRUE(SnmsLogFileName(c.type).startsWith(home + QStringLiteral("/log/")));
        EXPECT_GT(NmsMeasuredCommDelay(), 0);
        EXPECT_FALSE(RecorderConnected());
        TearDown();
        SetUp();
    }
}

// A LOG line that cannot be written stops nothing: the sequence is started,
// and the progress says so, naming the file and the system's reason.
TEST_F(SnmsProcedureTest, ALogLineThatCannotBeWrittenIsSaid)
{
    ConnectTo(TavikKestoHrtNr, 30);
    // A folder in the LOG's place refuses the line.
    const QString log = SnmsLogFileName(TavikKestoHrtNr);
    ASSERT_TRUE(QDir().mkpath(log));
    lines.clear();
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sim->state().sequencesStarted, 1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Saving the MDT,RDT files..\tOK")));
    EXPECT_EQ(lines.last(), QStringLiteral("The SNMS log could not be written: ") + QDir::toNativeSeparators(log) +
                                QStringLiteral(": ") + ErrnoText(EISDIR));
}

// A heart-rate recorder programmed with a row of the heart filter table
// file, read from the program folder as the start-up reads it, then with
// an imported filter: the recorder holds the row at 201-229.
TEST_F(SnmsProcedureTest, HeartFilterFromTheTableFileAndFromAnImport)
{
    ASSERT_TRUE(QDir().mkpath(HeartFilterFolder()));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORBANEL_FIXTURES "/filters/HeartFilterTables.txt"),
                            HeartFilterTableFileName()));
    const THeartFilterTableLoad load = LoadInstalledHeartFilterTable();
    ASSERT_EQ(load.RowsLoaded, 2);
    // Type 33 below its burst firmware programs table 1; row 10 at 692 Hz
    // (0x02B4), bytes 101..127.
    ConnectTo(TavikKestoHrtNr, 30);
    NewSequenceRecord().HeartFilterNumber = 10;
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
    QByteArray image = sim->image();
    ASSERT_GE(image.size(), 229);
    EXPECT_EQ(uint8_t(image[201 - 1]), 0xB4);
    EXPECT_EQ(uint8_t(image[202 - 1]), 0x02);
    for (int a = 203; a <= 229; ++a)
        EXPECT_EQ(uint8_t(image[a - 1]), a - 102) << a;
    // The settings text names row 10, its target and the actual frequency
    // the recorder holds.
    const QString tableRdt = QString::fromLatin1(ReadAll(Base() + QStringLiteral(".RDT")));
    EXPECT_TRUE(tableRdt.contains(QStringLiteral("\tHeart filter def.: 700Hz  Rodents > 300g [0.85s"))) << tableRdt.toStdString();
    EXPECT_TRUE(tableRdt.contains(QStringLiteral("\tHeart filter target frequency: 700\r\n")));
    EXPECT_TRUE(tableRdt.contains(QStringLiteral("\tHeart filter actual frequency: 692\r\n")));
    TearDown();
    SetUp();

    // The hand-written filter file imported into row 12.
    ConnectTo(TavikKestoHrtNr, 30);
    ASSERT_TRUE(ImportHeartFilterFile(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT")));
    NewSequenceRecord().HeartFilterNumber = 12;
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
    image = sim->image();
    const uint8_t imported[29] = {146, 1, 3, 44, 0, 8, 25, 32, 234, 43, 192, 220, 26, 64, 236,
                                  58, 191, 1, 3, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25};
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(uint8_t(image[201 - 1 + i]), imported[i]) << i;
    // The settings text names the imported filter (146 + 256 = 402 Hz).
    const QStringList rdt = QString::fromLatin1(ReadAll(Base() + QStringLiteral(".RDT"))).split(QStringLiteral("\r\n"));
    for (const QString& line :
         {QStringLiteral("\tImported heart filter used. ID= 20417"),
          QStringLiteral("\tFrom file: ") + QFileInfo(QStringLiteral(ORBANEL_FIXTURES "/filters/Sample_400Hz.FLT")).absoluteFilePath(),
          QStringLiteral("\tFilter def.: 400Hz  Test filter"), QStringLiteral("\tHeart filter target frequency: 400"),
          QStringLiteral("\tHeart filter actual frequency: 402")})
        EXPECT_TRUE(rdt.contains(line)) << line.toStdString() << "\n" << rdt.join(QLatin1Char('\n')).toStdString();
}

// A correction filter for row 7 (400 Hz) in the Filters folder, beside
// one for row 10 (700 Hz): the recorder defined for row 7 is programmed
// with the 400 Hz file's bytes, whatever row was selected before, and its
// settings text names that filter. The files are written here by hand:
// bytes 1-2 the actual frequency 400 (144, 1), then 27 filter bytes, then
// the continuous setting word.
TEST_F(SnmsProcedureTest, TheSequencesRowTakesItsOwnCorrectionFilter)
{
    ASSERT_TRUE(QDir().mkpath(HeartFilterFolder()));
    auto write = [](const QString& AName, const QByteArray& AText) {
        QFile f(QDir(HeartFilterFolder()).filePath(AName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AText);
    };
    // Type 33 has the correction file code 80; firmware 30.
    write(QStringLiteral("80_30_400.HRF"),
          "Version=2\r\nID=C400\r\nTargetFrequency=400\r\nTitle=400Hz  Correction test\r\n"
          "Frequency=144, 1\r\nDelay=51, 52, 53, 54, 55, 56, 57, 58, 59, 60\r\n"
          "Period=61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77\r\nFilters=80, 0\r\n");
    write(QStringLiteral("80_30_700.HRF"),
          "Version=2\r\nID=C700\r\nTargetFrequency=700\r\nTitle=700Hz  Correction test\r\n"
          "Frequency=188, 2\r\nDelay=1, 2, 3, 4, 5, 6, 7, 8, 9, 10\r\n"
          "Period=11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27\r\nFilters=90, 0\r\n");
    ConnectTo(TavikKestoHrtNr, 30);
    NewSequenceRecord().HeartFilterNumber = 7;
    // Left by an earlier definition: the run must not follow it.
    HeartFilterIndex() = 10;
    CorrectionFilterLoaded() = false;
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString() << boxes.Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(HeartFilterIndex(), 7);
    EXPECT_TRUE(CorrectionFilterLoaded());

    const QByteArray image = sim->image();
    ASSERT_GE(image.size(), 229);
    EXPECT_EQ(uint8_t(image[201 - 1]), 144);
    EXPECT_EQ(uint8_t(image[202 - 1]), 1);
    for (int a = 203; a <= 229; ++a)
        EXPECT_EQ(uint8_t(image[a - 1]), a - 152) << a;  // 51 .. 77

    const QStringList rdt = QString::fromLatin1(ReadAll(Base() + QStringLiteral(".RDT"))).split(QStringLiteral("\r\n"));
    for (const char* line : {"\tCorrection heart filter used. ID= C400", "\tFrom file: 80_30_400.HRF",
                             "\tFilter def.: 400Hz  Correction test", "\tHeart filter target frequency: 400",
                             "\tHeart filter actual frequency: 400"})
        EXPECT_TRUE(rdt.contains(QLatin1String(line))) << line << "\n" << rdt.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ReadAll(SequenceBase() + QStringLiteral(".MDT")).contains("\tCorrection heart filter used. ID= C400\r\n"));
}

// A stored definition whose row has no filter bytes and no correction
// filter (row 9 of a recorder without the table file) is refused before
// anything is sent: the recorder is neither erased nor given settings, no
// report is written, the failed start is logged and the connection ended,
// and the run's last line says the recorder was not started.
TEST_F(SnmsProcedureTest, ARowThatCannotBeProgrammedIsRefusedBeforeAnythingIsSent)
{
    ConnectTo(TavikKestoHrtNr, 30);
    NewSequenceRecord().HeartFilterNumber = 9;
    const QByteArray imageBefore = sim->image();
    const QByteArray memoryBefore = sim->memory();
    EXPECT_FALSE(Run());
    EXPECT_TRUE(sim->servedCommands().empty()) << sim->servedCommands().size();
    EXPECT_TRUE(sim->receivedBytes().isEmpty());
    EXPECT_TRUE(sim->state().erasedBlocks.empty());
    EXPECT_EQ(sim->state().totalErases, 0);
    EXPECT_EQ(sim->image(), imageBefore);
    EXPECT_EQ(sim->memory(), memoryBefore);
    EXPECT_EQ(sim->state().sequencesStarted, 0);

    const QString reason = QStringLiteral("The filter bytes of \"600Hz  Rodents > 500g [1s]\" are not installed: "
                                          "import a filter file, or install the heart filter table file ")
                           + QDir::toNativeSeparators(HeartFilterTableFileName())
                           + QStringLiteral(" or the correction filter file ")
                           + QDir::toNativeSeparators(QDir(HeartFilterFolder()).filePath(QStringLiteral("80_30_600.HRF")))
                           + QStringLiteral(".");
    EXPECT_EQ(boxes.Shown, (QStringList{QStringLiteral("Filter selection error|") + reason
                                        + QStringLiteral("\rPlease select another filter or import a filter")}));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), QStringLiteral("Please note that the recorder was NOT started !"));
    EXPECT_TRUE(lines.contains(reason));
    EXPECT_FALSE(QFile::exists(SequenceBase() + QStringLiteral(".MDT")));
    EXPECT_FALSE(QFile::exists(Base() + QStringLiteral(".RDT")));
    EXPECT_FALSE(SnmsErrorReportWritten());
    EXPECT_FALSE(RecorderConnected());
    const QString log = QString::fromLatin1(ReadAll(EventLog::LogFileName()));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to start recorder (") + CurrentLogger().RecorderName
                             + QStringLiteral(") in measurement mode")))
        << log.toStdString();
}

// Failures: each writes its report code and LOG result; some keep the link.
TEST_F(SnmsProcedureTest, FailuresReportTheirCode)
{
    struct Case {
        const char* name;
        Fault fault;
        QString reportLine;
        QString logResult;
        QString box;
        bool stillConnected;
        bool started;
    };
    const uint8_t settingsCommand = LoggerTypeTable[TavikTarvoNr].CmHNr;
    const Case cases[] = {
        {"identity mismatch", {FaultKind::CorruptByte, 10, 1, 2, -1}, "\t   The ID comparison test failed",
         "Error   ID Comparison test failed", "Recorder ID Error|The ID does not match", false, false},
        {"start refused", {FaultKind::Refuse, 28, 1, -1, -1},
         "\t   starting the recorder in a New Measurement Sequnce", "Error   Communication fault",
         "Initiation Error|The recorder was unable to start the measurement sequence\rPlease try the \"Start new "
         "measurement sequence\" operation again",
         true, false},
        {"settings data echo", {FaultKind::WrongDataEcho, settingsCommand, 1, 3, -1},
         "\t   transfering new settings to the recorder", "Error   Communication fault",
         "Data echo error|Starting the recorder failed!\rPlease retry the \"Recorder\\Start new measurement "
         "sequence\" operation",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectTo(TavikTarvoNr, 9);
        const bool echoCheck = DataEchoCheck();
        sim->addFault(c.fault);
        lines.clear();
        EXPECT_FALSE(Run());
        const QStringList report =
            QString::fromLatin1(ReadAll(SequenceBase() + QStringLiteral(".MDT"))).split(QStringLiteral("\r\n"));
        EXPECT_TRUE(report.contains(c.reportLine)) << report.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(ReadAll(Base() + QStringLiteral(".RDT")), ReadAll(SequenceBase() + QStringLiteral(".MDT")));
        const QStringList log = LogLines();
        ASSERT_FALSE(log.isEmpty());
        EXPECT_TRUE(log.last().endsWith(QStringLiteral("   ") + c.logResult)) << log.last().toStdString();
        EXPECT_TRUE(boxes.Shown.contains(c.box)) << boxes.Shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(RecorderConnected(), c.stillConnected);
        EXPECT_EQ(sim->state().sequencesStarted, 0);
        EXPECT_EQ(DataEchoCheck(), echoCheck);
        TearDown();
        SetUp();
    }
}

// Every ending without an accepted start says as the run's last line that
// the recorder was not started. A link fault once the new settings are
// written (here the PC clock, the command that sets the recorder's time
// for its start) says it in the link's error box too, below the fault; a
// fault before the settings leaves the recorder's settings as they were
// and its box says nothing of the kind. A failed erase (the smart erase's
// probe unanswered) writes no report and ends the same way.
TEST_F(SnmsProcedureTest, EveryFailedStartSaysTheRecorderWasNotStarted)
{
    const QString notStarted = QStringLiteral("Please note that the recorder was NOT started !");
    struct Case {
        const char* name;
        TLoggerType type;
        uint8_t version;
        Fault fault;
        QString box;          // the box the ending shows (begins with)
        bool boxSaysIt;       // the box ends with the words too
        bool reportWritten;
    };
    const QString linkBox = QStringLiteral("Communication Fault!|Timeout on Command Echo\r");
    const Case cases[] = {
        {"PC clock without echo", TavikTarvoNr, 9, {FaultKind::NoEcho, 22, Always, -1, -1}, linkBox, true, true},
        {"identity without echo", TavikTarvoNr, 9, {FaultKind::NoEcho, 10, Always, -1, -1}, linkBox, false, true},
        {"smart erase fails", TavikKestoHrtNr, 30, {FaultKind::NoEcho, 0x31, Always, -1, -1},
         QStringLiteral("Erase operation failed|Please reconnect with the recorder and try again"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectTo(c.type, c.version);
        sim->addFault(c.fault);
        lines.clear();
        EXPECT_FALSE(Run());
        EXPECT_EQ(sim->state().sequencesStarted, 0);
        EXPECT_FALSE(RecorderConnected());
        const auto faultBox = std::find_if(boxes.Shown.begin(), boxes.Shown.end(),
                                           [&](const QString& b) { return b.startsWith(c.box); });
        ASSERT_NE(faultBox, boxes.Shown.end()) << boxes.Shown.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(faultBox->endsWith(notStarted), c.boxSaysIt) << faultBox->toStdString();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), notStarted) << lines.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(lines.count(notStarted), 1);
        EXPECT_EQ(SnmsErrorReportWritten(), c.reportWritten);
        EXPECT_EQ(QFile::exists(SequenceBase() + QStringLiteral(".MDT")), c.reportWritten);
        if (c.boxSaysIt) {
            EXPECT_TRUE(lines.contains(QStringLiteral("PC-clock settings to recorder..\tFault")));
        }
        TearDown();
        SetUp();
    }
}

// A trim that fails three times is reported (code 8) but the sequence is
// started; the start's reports then replace the error report, the LOG keeps
// both lines.
TEST_F(SnmsProcedureTest, TrimFailingThreeTimesStillStarts)
{
    ConnectTo(TavikKestoHrtNr, 30);
    sim->addFault({FaultKind::CorruptByte, 27, 3, 0, -1});
    ASSERT_TRUE(Run()) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Trim settings to CLK..\tFault")));
    EXPECT_TRUE(boxes.Shown.contains(
        QStringLiteral("Trim test failed|Recorder can drift more than its rated clock accuracy")));
    EXPECT_EQ(sim->state().sequencesStarted, 1);
    const QStringList log = LogLines();
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].endsWith(QStringLiteral("   Error   Communication fault")));
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("   OK")));
    EXPECT_FALSE(ReadAll(SequenceBase() + QStringLiteral(".MDT")).contains("ERROR"));
    EXPECT_FALSE(ReadAll(Base() + QStringLiteral(".RDT")).contains("ERROR"));
}

// The synchronised start sleeps between its polls and ends on Cancel.
TEST_F(SnmsProcedureTest, SynchronisingWaitSleepsAndCancels)
{
    QStringList shown;
    auto show = [&](int s) { shown << QString::number(s); };
    GlobalDelay().SetCanceled(false);
    GlobalDelay().Reset();
    int polls = 0;
    EXPECT_TRUE(WaitForSyncStart(Now() + 1.2 / 86400, show, &polls));
    EXPECT_EQ(shown, (QStringList{"1", "0", "0"}));  // the last when the moment has come
    EXPECT_LE(polls, 20);  // a poll per 100 ms, not a busy loop

    // The user cancels once 29 seconds are shown.
    shown.clear();
    QElapsedTimer timer;
    timer.start();
    auto showThenCancel = [&](int s) {
        show(s);
        if (s <= 29)
            GlobalDelay().Cancel();
    };
    EXPECT_FALSE(WaitForSyncStart(Now() + 30.0 / 86400, showThenCancel, &polls));
    EXPECT_LT(timer.elapsed(), 15000);  // far below the 30 s of the wait
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_LE(shown.size(), 2);  // 30 or 29 first, depending on the clock's tick
    EXPECT_EQ(shown.last(), QStringLiteral("29"));
    GlobalDelay().Reset();
    GlobalDelay().SetCanceled(false);
}

TEST(SnmsRules, UploadTimeLearned)
{
    struct Case {
        double ms;
        TLoggerType type;
        uint8_t version;
        bool oldIdentity;
        int32_t measured;
        uint8_t delay;
    };
    const uint8_t dt = LoggerTypeTable[TavikTarvoNr].DT;
    const Case cases[] = {
        {0, TavikTarvoNr, 9, false, 0, dt},           // nothing measured: the type's delay
        {400, TavikTarvoNr, 9, false, 1000, 0},       // at least a second, delay rounded
        {1500, TavikTarvoNr, 9, false, 1500, 2},      // halves to even
        {2500, TavikTarvoNr, 9, false, 2500, 2},
        {49999.4, TavikTarvoNr, 9, false, 49999, 50},
        {50000, TavikTarvoNr, 9, false, 0, dt},       // 50 s and more: not learned
        {70000, PelluneRoderNr, 5, true, 0, 5},       // the oldest recorders
        {70000, PelluneRoderNr, 13, false, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const TUploadTiming t = LearnUploadTime(c.ms, c.type, c.version, c.oldIdentity);
        EXPECT_EQ(t.MeasuredMs, c.measured);
        EXPECT_EQ(t.CommDelay, c.delay);
    }
}

TEST(SnmsRules, RfGroupSlots)
{
    struct Case {
        int index;
        bool shift;
        uint16_t interval;
        uint16_t expectShift;
        int slot;
        uint8_t offset;
    };
    const Case cases[] = {
        {31, false, 1, 0, 1, 30},
        {9, true, 4, 1, 2, 10},
        {0, false, 1, 0, 0, 0},
        {7, true, 0, 0, 0, 0},  // no interval: slot 0
    };
    for (const Case& c : cases) {
        const TRfSlotPlan p = PlanRfSlot(c.index, c.shift, c.interval);
        EXPECT_EQ(p.Shift, c.expectShift) << c.index;
        EXPECT_EQ(p.Slot, c.slot) << c.index;
        EXPECT_EQ(p.Offset, c.offset) << c.index;
    }
}

}  // namespace

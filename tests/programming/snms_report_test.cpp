// The error report and the programming LOG against files written by hand.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <string>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/part_file_write.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "programming/memory_erase.h"
#include "programming/sequence_record.h"
#include "programming/snms_report.h"
#include "test_support.h"

namespace {

// Checks the files written when a sequence start ends, byte for byte, against fixtures and
// literals. Each test starts from reset globals, a fixed clock and a fresh temporary program
// folder, so the time stamps and paths in the output are known in advance. The tests steer the
// code under test through shared global state: the current logger, the base names, the erase
// progress and the parameter image. They then call a writer and read back what landed in the
// folder. Expected texts therefore depend on the values given in the setup.
class SnmsReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, since the settings below are themselves global and have to
        // outlast it.
        ResetGlobals();
        UseAllRecorderTypes();
        SetFixedClock(EncodeDateTime(2026, 12, 14, 10, 0, 0, 0));
        folder = MakeTempDir(QStringLiteral("snms"));
        SetProgramFolder(folder);
        CurrentLogger().SetTypeNr(TavikQuelpNr);
        CurrentLogger().RecorderName = QStringLiteral("Q1234");
        SnmsSequenceNumber() = 7;
        // Base names carry no extension; the writers add it, giving 7Q1234.MDT here and Q1234.RDT
        // from the recorder's name below.
        SnmsBaseName() = folder + QStringLiteral("/data/7Q1234");
        RecorderBaseName() = folder + QStringLiteral("/data/Q1234");
        QDir().mkpath(folder + QStringLiteral("/data"));
    }
    // The clock override is global too and would otherwise reach tests that run later in the same
    // process.
    void TearDown() override { SetClockOverride(nullptr); }
    QString folder;
};

TEST_F(SnmsReportTest, PageEraseReportLogAndCopy)
{
    EraseProgress().CurrentPage = 17;
    ASSERT_TRUE(WriteSnmsErrorReport(19));
    ASSERT_TRUE(AppendSnmsLogLine(0));
    const QByteArray report = ReadAll(folder + QStringLiteral("/data/7Q1234.MDT"));
    EXPECT_EQ(report, ReadAll(FixturePath(QStringLiteral("programming/snms_error_19.MDT"))));
    // One call writes the report twice: under the sequence's name and, with the same bytes, under
    // the recorder's name.
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/data/Q1234.RDT")), report);
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/log/TQUELP.LOG")),
              ReadAll(FixturePath(QStringLiteral("programming/TQUELP.LOG"))));
    // Nothing beside the program folder's log folder.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/TQUELP.LOG")));
}

TEST_F(SnmsReportTest, CodeLinesAndResultTexts)
{
    struct TCase {
        uint8_t Code;
        QStringList Lines;
        QString Result;
    } cases[] = {
        {7, {"\t   A communication error occured when", "\t   transfering new settings to the recorder"},
         "Error   Communication fault"},
        {12, {"\t   A communication error occured when", "\t   starting the recorder in a New Measurement Sequnce"},
         "Error   Communication fault"},
        {10, {"\t   The RID comparison test failed !"}, "Error   RID Comparison test failed"},
        {13, {"\t   Invalid Start Time"}, "Error   Invalid start time"},
        {14, {"\t   Start delay interrupted"}, "Error   Invalid start time"},
        {16, {"\t   The ID comparison test failed"}, "Error   ID Comparison test failed"},
        {18, {"\t   The CLK comparison test failed"}, "Error   CLK Comparison test failed"},
        {20, {"\t   The Sector Erase operation failed", "\t   on sector 3 / 15"}, "Error   Sector Erase failed"},
        {21, {"\t   The Flash-1 Block Erase operation failed", "\t   on Block 9 / 12"}, ""},
        {24, {"\t   The Flash-2 Total Erase operation failed"}, ""},
        {SnmsCutByProgramEnd, {"\t   Sequence start cut by the program's end"},
         "Error   Sequence start cut by the program's end"},
        {6, {}, ""},
        {27, {}, ""},
    };
    // These counters fill the "3 / 15" and "9 / 12" of codes 20 and 21. Only the 3, 9 and 12 are
    // set here; the 15 is not.
    EraseProgress().CurrentSector = 3;
    EraseProgress().CurrentBlock[0] = 9;
    EraseProgress().BlockCount[0] = 12;
    for (const TCase& c : cases) {
        // The cast makes the trace show a number, as a uint8_t would be printed as a character.
        SCOPED_TRACE(int(c.Code));
        const QStringList lines = SnmsErrorReportLines(c.Code, Now());
        // Thirteen lines are common to every code: nine before the code's own and four after. Code
        // 20 adds two and gives 15; codes 6 and 27 add none. A wrong count ends the test, because
        // the slice below would then be misplaced.
        ASSERT_EQ(lines.size(), 13 + c.Lines.size());
        EXPECT_EQ(lines.mid(9, c.Lines.size()), c.Lines);
        EXPECT_EQ(SnmsLogResultText(c.Code), c.Result);
    }
}

TEST_F(SnmsReportTest, OlderLogInTheProgramFolderIsMoved)
{
    QFile older(folder + QStringLiteral("/TQUELP.LOG"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("old\r\n");
    // Closing flushes the bytes to disk before the LOG is moved.
    older.close();
    ASSERT_TRUE(AppendSnmsLogLine(0));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/TQUELP.LOG")));
    EXPECT_EQ(ReadAll(folder + QStringLiteral("/log/TQUELP.LOG")),
              QByteArray("old\r\n\t   Q1234        7  14.12.2026 10:00:00   OK\r\n"));
}

// A LOG line a full disk refuses is told, naming the file and the system's
// reason, in the event log and on standard error (the event log may lie on
// the same disk); the LOG keeps its lines whole.
TEST_F(SnmsReportTest, ALogLineTheDiskRefusesIsTold)
{
    ASSERT_TRUE(AppendSnmsLogLine(0));
    const QString log = folder + QStringLiteral("/log/TQUELP.LOG");
    // Far longer than the event log: the limit stops the LOG's line only.
    QByteArray earlier = ReadAll(log);
    // The LOG must outgrow the event log, because the size limit below applies to any file the
    // process writes.
    while (earlier.size() < 6000)
        earlier += "\t   Q1234        6  13.12.2026 10:00:00   OK\r\n";
    WriteTestBytes(log, earlier);
    ASSERT_LT(ReadAll(EventLog::LogFileName()).size(), 1000);
    QString failure;
    testing::internal::CaptureStderr();
    {
        // Ten more bytes fit, but a line takes 46, so the write fails partway. The braces end the
        // limit before the output is read back.
        const FileSizeLimit full(earlier.size() + 10);
        EXPECT_FALSE(AppendSnmsLogLine(0, &failure));
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    const QString told = QStringLiteral("The SNMS log could not be written: ") + log + QStringLiteral(": ") + ErrnoText(EFBIG);
    EXPECT_EQ(failure, told);
    // Even the ten bytes that would have fitted must not remain.
    EXPECT_EQ(ReadAll(log), earlier);
    EXPECT_TRUE(ReadAll(EventLog::LogFileName()).contains(told.toLatin1()));
    EXPECT_NE(stderrText.find(told.toStdString()), std::string::npos) << stderrText;
}

TEST_F(SnmsReportTest, ImageFileHoldsTheRegisters)
{
    ParameterImage() = TRegisterImage(CurrentLogger().GetMaxIndSize(), 0);
    ParameterImage()[1] = 0x11;
    // Registers count from 1 to GetMaxIndSize() inclusive, so register n is byte n - 1 of the file
    // and the last register is its last byte.
    ParameterImage()[CurrentLogger().GetMaxIndSize()] = 0x22;
    const QString file = folder + QStringLiteral("/data/7Q1234.MDD");
    ASSERT_TRUE(WriteImageFile(file));
    const QByteArray bytes = ReadAll(file);
    ASSERT_EQ(bytes.size(), CurrentLogger().GetMaxIndSize());
    EXPECT_EQ(uint8_t(bytes.front()), 0x11);
    EXPECT_EQ(uint8_t(bytes.back()), 0x22);
}

}  // namespace

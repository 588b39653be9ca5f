/*
 * Turns the numeric result code of a programming run into text in two forms: a framed error report
 * and a single line in the LOG shared by recorders of one type. WriteSnmsErrorReport drives the
 * failure path: it builds the report from the code, the current recorder and the erase counters,
 * writes it under the sequence's base name, has the LOG line appended and copies the report under
 * the recorder's base name. Both names are shared state and must be set before it runs. Code 0 has
 * a LOG text but no reason lines in the report. WriteImageFile stands apart and dumps the settings
 * image.
 */
#include "programming/snms_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdio>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/part_file_write.h"
#include "foundation/program_folder.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "foundation/veltara_utils.h"
#include "programming/memory_erase.h"
#include "programming/sequence_record.h"

namespace {

// The public accessors hand out references to these fields, so a caller changes the state by plain
// assignment.
struct TReportState {
    QString SnmsBaseName;
    QString RecorderBaseName;
    bool ReportWritten = false;
};

// The object is built on the first call, so static initialisers elsewhere can use it whatever
// order they run in.
TReportState& state()
{
    static TReportState s;
    return s;
}

// The registered function replaces the whole state, so a field added to TReportState is reset
// without a change here.
const GlobalsRegistrar reportReset("programming", [] { state() = TReportState(); });

const QString Rule = QStringLiteral("\t") + QString(46, QLatin1Char('-'));
const QString LogHeader = QStringLiteral("\tRecorder  Seq.Nr.  Date  ---&---  Time  Result   Description");
const QString LogRule = QStringLiteral("\t") + QString(68, QLatin1Char('-'));

// Both lines come back in one string parted by a line feed. CodeLines splits them, because an
// entry of the report list stands for one line.
QString CommunicationLines(const char* ASecond)
{
    return QStringLiteral("\t   A communication error occured when\n") + QLatin1String(ASecond);
}

// A code without a case, such as 0 or 6, gives an empty list; the report then keeps its frame but
// names no reason.
QStringList CodeLines(uint8_t ACode)
{
    // Codes 19, 20, 21 and 23 print these counters as they stand now, so a failed erase must leave
    // them alone until the report is built.
    const TEraseProgress& e = EraseProgress();
    auto c = [](const char* second) { return CommunicationLines(second).split(QLatin1Char('\n')); };
    switch (ACode) {
    case 1: return c("\t   connecting to the DSP unit");
    case 2: return c("\t   transmitting FBs from the PC to the Tavik.");
    case 3: return c("\t   transmitting FBs from the Tavik to the DSP.");
    case 4: return c("\t   echoing FBs from the DSP to the Tavik.");
    case 5: return c("\t   echoing FBs from the Tavik to the PC");
    case 7: return c("\t   transfering new settings to the recorder");
    case 8: return c("\t   transfering new settings to the CLK");
    case 9: return c("\t   retrieving the new RID from the recorder");
    case 10: return {QStringLiteral("\t   The RID comparison test failed !")};
    case 11: return c("\t   clearing the RAM in the recorder");
    case 12: return c("\t   starting the recorder in a New Measurement Sequnce");
    case 13: return {QStringLiteral("\t   Invalid Start Time")};
    case 14: return {QStringLiteral("\t   Start delay interrupted")};
    case 15: return c("\t   retrieving the ID from the recorder");
    case 16: return {QStringLiteral("\t   The ID comparison test failed")};
    case 17: return c("\t   testing the recorder CLK");
    case 18: return {QStringLiteral("\t   The CLK comparison test failed")};
    case 19:
        return {QStringLiteral("\t   The Page Erase operation failed"),
                QStringLiteral("\t   on page %1 / %2").arg(e.CurrentPage).arg(e.TotalPages)};
    case 20:
        return {QStringLiteral("\t   The Sector Erase operation failed"),
                QStringLiteral("\t   on sector %1 / %2").arg(e.CurrentSector).arg(e.TotalSectors)};
    // Index 0 of the block counters belongs to Flash-1, index 1 to Flash-2 (code 23).
    case 21:
        return {QStringLiteral("\t   The Flash-1 Block Erase operation failed"),
                QStringLiteral("\t   on Block %1 / %2").arg(e.CurrentBlock[0]).arg(e.BlockCount[0])};
    case 22: return {QStringLiteral("\t   The Flash-1 Total Erase operation failed")};
    case 23:
        return {QStringLiteral("\t   The Flash-2 Block Erase operation failed"),
                QStringLiteral("\t   on Block %1 / %2").arg(e.CurrentBlock[1]).arg(e.BlockCount[1])};
    case 24: return {QStringLiteral("\t   The Flash-2 Total Erase operation failed")};
    case 25: return c("\t   testing the recorder Interrupt");
    case SnmsCutByProgramEnd: return {QStringLiteral("\t   ") + SnmsCutByProgramEndText()};
    default: return {};
    }
}

QString NowText() { return FormatDateTime(QStringLiteral("ddddd tt"), Now()); }

// One stem per type: product line and the type's letters.
constexpr std::array<const char*, LoggerTypeCount> LogStems = {
    "PRODER", "PGT",    "TTARVO", "TQUELP", "TKESTO", "TCTD",   "TGPS",   "TLOGIC", "TLOGCTD",
    "TPR",    "TCOMP",  "TLOGPR", "TTARVOF", "TZIBBO", "TTILT", "TCTILT", "TMAGN",  "TGEOMAG",
    "TBIRD",  "TQHRT",  "TQRF",   "PCTD",   "TQRFHRT", "TZIBRF", "RIMOLOG", "TTHRT", "PES",
    "PTD",    "PTHVX",  "BTX",    "BRX",    "PLC",    "TKHRTAC", "TKHRT", "TKACT",  "PTILT",
    "TTACT",  "TFENNO", "TTHRTAC", "PCOMP", "TQACT",  "TKHAG2", "PRODUSB", "TKAG2", "TKATHRT",
};

}  // namespace

QString& SnmsBaseName() { return state().SnmsBaseName; }
QString& RecorderBaseName() { return state().RecorderBaseName; }
bool& SnmsErrorReportWritten() { return state().ReportWritten; }

QString RecorderNotStartedText() { return QStringLiteral("Please note that the recorder was NOT started !"); }

void LogRecorderStartFailure()
{
    EventLog::RegisterEvent(QStringLiteral("Failed to start recorder (") + CurrentLogger().RecorderName
                            + QStringLiteral(") in measurement mode"));
}

// Recorder name and sequence number are read from the current globals, so the lines must be built
// before another recorder or sequence becomes current.
QStringList SnmsErrorReportLines(uint8_t ACode, double ANow)
{
    QStringList lines;
    lines << QStringLiteral("\t") << Rule
          << QStringLiteral("\tRecorder number             : ") + CurrentLogger().RecorderName
          << QStringLiteral("\tMeasurement sequence number : ") + QString::number(SnmsSequenceNumber())
          << QStringLiteral("\tAttempted SNMS Date and Time: ") + FormatDateTime(QStringLiteral("ddddd tt"), ANow)
          << Rule << QStringLiteral("\t   There was an ERROR in the SNMS procedure") << Rule << QString();
    lines << CodeLines(ACode);
    lines << Rule << QString() << QStringLiteral("\t") + RecorderNotStartedText()
          << QStringLiteral("\t            Please try again.");
    return lines;
}

// True means that the .MDT was written, no more: a failed LOG line or copy does not change the
// result. Each false return comes before the flag and the LOG line, so a caller that gets false
// has neither from here.
bool WriteSnmsErrorReport(uint8_t ACode)
{
    const QString report = SnmsBaseName() + QStringLiteral(".MDT");
    // The earlier report goes first, so a write that then fails cannot leave an old reason
    // standing as the one of this run.
    if (QFileInfo::exists(report) && !QFile::remove(report))
        return false;
    try {
        WriteTextFileLines(report, SnmsErrorReportLines(ACode, Now()));
    } catch (const std::exception& e) {
        EventLog::RegisterEvent(QStringLiteral("Error report not written: ") + QString::fromUtf8(e.what()));
        return false;
    }
    state().ReportWritten = true;
    AppendSnmsLogLine(ACode);
    if (!RecorderBaseName().isEmpty()) {
        // The copy has its own try block: its failure is only noted in the event log, since the
        // .MDT, the flag and the LOG line already stand.
        try {
            CopyFileForceDir(report, RecorderBaseName() + QStringLiteral(".RDT"));
        } catch (const std::exception& e) {
            EventLog::RegisterEvent(QString::fromUtf8(e.what()));
        }
    }
    return true;
}

QString SnmsCutByProgramEndText() { return QStringLiteral("Sequence start cut by the program's end"); }

// The default covers the communication codes 1 to 5, 7 to 9, 11, 12, 15 and 17. Codes 13 and 14
// share one text here, while the report tells them apart.
QString SnmsLogResultText(uint8_t ACode)
{
    switch (ACode) {
    case 0: return QStringLiteral("OK");
    // This code needs its own case: as 26 it would otherwise fall under the ACode >= 21 test below
    // and get an empty text.
    case SnmsCutByProgramEnd: return QStringLiteral("Error   ") + SnmsCutByProgramEndText();
    case 10: return QStringLiteral("Error   RID Comparison test failed");
    case 13:
    case 14: return QStringLiteral("Error   Invalid start time");
    case 16: return QStringLiteral("Error   ID Comparison test failed");
    case 18: return QStringLiteral("Error   CLK Comparison test failed");
    case 19: return QStringLiteral("Error   Page Erase failed");
    case 20: return QStringLiteral("Error   Sector Erase failed");
    default:
        if (ACode == 6 || ACode >= 21)
            return QString();
        return QStringLiteral("Error   Communication fault");
    }
}

// Padding does not cut: a name longer than 8 characters stays whole and pushes the later columns
// to the right. With values that fit, the result text follows the tab after 8 + 5 + 4 + 2 + 19 + 3
// = 41 characters.
QString SnmsLogLine(const QString& ARecorderName, uint16_t ASequence, const QString& ADateTime, uint8_t ACode)
{
    return QStringLiteral("\t") + ARecorderName.rightJustified(8, QLatin1Char(' ')) + QString(5, QLatin1Char(' '))
           + QString::number(ASequence).rightJustified(4, QLatin1Char(' ')) + QString(2, QLatin1Char(' '))
           + ADateTime.rightJustified(19, QLatin1Char(' ')) + QString(3, QLatin1Char(' '))
           + SnmsLogResultText(ACode);
}

// The type's number is the index, so AType must be below LoggerTypeCount and the table must keep
// the order of the type numbers: 0 gives PRODER, 2 gives TTARVO.
QString SnmsLogStem(TLoggerType AType)
{
    return QLatin1String(LogStems[static_cast<size_t>(AType)]);
}

QString SnmsLogFileName(TLoggerType AType)
{
    return ProgramFile(QStringLiteral("log/") + SnmsLogStem(AType) + QStringLiteral(".LOG"));
}

bool AppendSnmsLogLine(uint8_t ACode, QString* AFailure)
{
    const TCurrentLogger& l = CurrentLogger();
    const QString name = SnmsLogStem(l.TypeNr()) + QStringLiteral(".LOG");
    const QString file = SnmsLogFileName(l.TypeNr());
    QString reason;
    bool ok = true;
    if (!QFileInfo::exists(file)) {
        // Both the move and the new file need the folder. The result is not tested here; without
        // the folder the write below fails and supplies the reason.
        QDir().mkpath(QFileInfo(file).absolutePath());
        const QString older = ProgramFile(name);
        // A moved LOG brings its own header and lines, so a header is written only when there is
        // nothing to move or the move fails.
        if (!(QFileInfo::exists(older) && QFile::rename(older, file))) {
            const QString header = QStringLiteral("\tFilename: ") + name + QStringLiteral("\r\n\r\n") + LogHeader
                                   + QStringLiteral("\r\n") + LogRule + QStringLiteral("\r\n");
            ok = WriteFileWhole(file, EncodeWindows1252(header), &reason);
        }
    }
    const QString line = SnmsLogLine(l.RecorderName, SnmsSequenceNumber(), NowText(), ACode);
    // After a failed header the append is skipped, so no line lands in a file without one and the
    // reason stays that of the first failure.
    ok = ok && AppendWhole(file, EncodeWindows1252(line + QStringLiteral("\r\n")), &reason);
    EventLog::RegisterEvent(QStringLiteral("Start New Measurement Sequence"));
    EventLog::RegisterEvent(LogHeader);
    // The event log gets the line even when the file did not take it; mid(1) drops the leading
    // tab.
    EventLog::RegisterEvent(line.mid(1));
    if (!ok) {
        // The event log may lie on the same full disk: standard error too.
        const QString told = QStringLiteral("The SNMS log could not be written: %1: %2")
                                 .arg(QDir::toNativeSeparators(file), reason);
        EventLog::RegisterEvent(told);
        std::fprintf(stderr, "%s\n", told.toLocal8Bit().constData());
        if (AFailure)
            *AFailure = told;
    }
    return ok;
}

bool WriteImageFile(const QString& AFileName, QString* AReason)
{
    const int n = CurrentLogger().GetMaxIndSize();
    const TRegisterImage& img = ParameterImage();
    // The loop below reads up to address n, so a shorter image is refused first. A longer one
    // passes and its tail is left out.
    if (img.Size() < n) {
        if (AReason)
            *AReason = QStringLiteral("the settings image holds %1 of %2 bytes").arg(img.Size()).arg(n);
        return false;
    }
    // Image addresses start at 1, the byte array at 0: address 1 goes to byte 0 and address n to
    // byte n - 1.
    QByteArray bytes(n, '\0');
    for (int a = 1; a <= n; ++a)
        bytes[a - 1] = static_cast<char>(img[a]);
    return WriteFileWhole(AFileName, bytes, AReason);
}

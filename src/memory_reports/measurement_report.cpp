/*
 * Puts together the .MIT report of a retrieval from the MID image, the packet counters, the
 * estimate result and the connection facts. MeasurementReportLines returns the lines in print
 * order without writing the report; WriteMITFile calls it, turns an exception into a failure
 * message and writes the file. Apart from the file name the inputs are shared state, so the
 * retrieval and the estimate must be finished and must still belong to the current recorder. The
 * layout resembles the .RIT report, but column widths and type conditions differ, so a change in
 * one does not carry over to the other.
 */
#include "memory_reports/measurement_report.h"

#include <QDir>
#include <QFileInfo>
#include <initializer_list>
#include <vector>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/type_sets.h"
#include "foundation/utc.h"
#include "foundation/veltara_utils.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/identity_flags.h"
#include "link/link_error.h"
#include "link/memory_download.h"
#include "link/memory_pointer.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/information_report.h"
#include "memory_reports/register_listings.h"
#include "memory_reports/report_lines.h"
#include "programming/battery_estimate.h"

namespace {

uint8_t MidByte(int AAddress)
{
    return ImageByteOrZero(MIDImage(), AAddress);
}

// ACount is the number of dashes; the leading tab comes on top of it.
QString Rule(int ACount)
{
    return QLatin1Char('\t') + QString(ACount, QLatin1Char('-'));
}

void AppendRunStatus(QStringList& L)
{
    const uint8_t status = MidByte(47);
    if (const char* text = RunStatusText(status)) {
        QString head = QStringLiteral("Status (") + QString::number(status) + QLatin1Char(')');
        // Padded before the tab is added, so 25 is the visible width, equal to that of labels such
        // as "Recorder initiation time ".
        PadRightSpaces(25, head);
        L << QLatin1Char('\t') + head + QStringLiteral(": ") + QLatin1String(text);
    } else {
        L << QStringLiteral("\tStatus ") + QString::number(status) + QStringLiteral("               : Unknown");
    }
}

// Adds the measurement counts in a layout chosen by type. The GPS counts are read from the MID
// image, while the table rows come from BatteryCalcResult and are right only if the estimate was
// made for this recorder.
void AppendCounts(QStringList& L)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const TMBC_RES& r = BatteryCalcResult();
    const QString head = QStringLiteral("\tMeasurements           Number    Mem.used(%)");
    const bool heartActivity = In(type, {38, 41});
    if (type == TavikGPSNr) {
        L << QStringLiteral("\tNumber of TD measurements     : ") +
                 QString::number(MidByte(191) | (MidByte(192) << 8) | (MidByte(193) << 16));
        // Two bytes with the low one first: 44 at 161 and 1 at 162 give 44 + 256 = 300.
        L << QStringLiteral("\tNumber of GPS measurements    : ") + QString::number(MidByte(161) | (MidByte(162) << 8));
        L << QStringLiteral("\tNumber of GOOD GPS meas.      : ") + QString::number(MidByte(163) | (MidByte(164) << 8));
        L << head << ReportTableRow(r.P1St, r.P1_Meas, r.P1_MUP) << ReportTableRow(r.P2St, r.P2_Meas, r.P2_MUP);
    } else if (In(type, {7, 8, 11})) {
        AppendLogicRecorderCounts(L, MIDImage());
    } else {
        L << head << Rule(46);
        const uint8_t parts = EstimateSetup().CaptionMode;
        // The first row is printed whatever CaptionMode says, unlike in the .RIT report, where the
        // mode must be 1 or 2.
        L << ReportTableRow(r.P1St, r.P1_Meas, r.P1_MUP);
        if (parts == 2) {
            L << ReportTableRow(r.P2St, r.P2_Meas, r.P2_MUP);
            // The third row is for types 38 and 41 and for the tilt recorder when
            // PelluneTiltAbove22 holds. It is reached only when there is a second row.
            if (heartActivity || (type == PelluneTiltNr && PelluneTiltAbove22()))
                L << ReportTableRow(r.P3St, r.P3_Meas, r.P3_MUP);
        }
        if (In(type, {19, 22, 25, 32, 33, 38, 41, 44})) {
            // For types 38 and 41 the P3 share belongs to the third row above, so the ECG share is
            // taken from P5.
            L << ReportTableRow(QStringLiteral("ECG data"), r.HR_Buff_Cnt, heartActivity ? r.P5_MUP : r.P3_MUP);
            if (FeatureClass<TFeatureContinuous>().Supported(logger) && ProductionMode())
                L << ReportTableRow(QStringLiteral("Continuous buffer"), r.P4_Meas, r.P4_MUP);
        }
    }
    // Applies after every layout. The share is in P4 for types 38 and 41 and in P3 for the others.
    if (In(type, {36, 38, 40, 41, 43}))
        L << ReportTableRow(QStringLiteral("Acc data"), r.Acc_Buff_Cnt, heartActivity ? r.P4_MUP : r.P3_MUP);
}

// Prints the limit in use and the factory limit, each as the raw number and converted by the same
// BinToMeters, so that the two can be compared directly.
void AppendLogicLevel(QStringList& L)
{
    const int working = TFeatureLogicLevel::GetWorkingSettingBin(MIDImage());
    const int factory = TFeatureLogicLevel::GetFactorySettingBin(CurrentLogger(), MIDImage());
    L << QString() << QStringLiteral("\tPressure logic limit:   (bin) / (m)");
    L << QStringLiteral("\t                Used:     ") + QString::number(working) + QStringLiteral(" / ") +
             QString::number(TFeatureLogicLevel::BinToMeters(working));
    L << QStringLiteral("\t             Factory:     ") + QString::number(factory) + QStringLiteral(" / ") +
             QString::number(TFeatureLogicLevel::BinToMeters(factory));
}

}  // namespace

// Reads the current recorder's shared state at the moment of the call, so a later call can give
// other lines. Exceptions are not caught here; WriteMITFile deals with them.
QStringList MeasurementReportLines(const QString& AFileName)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const TRitConnectionFacts& facts = RitConnectionFacts();
    const TPacketStatistics& packets = PacketStatistics();
    QStringList L;

    L << QStringLiteral("\tFilename: ") + AFileName;
    L << QLatin1Char('\t') + ReportApplicationTitle();
    L << QStringLiteral("\tDate & Time: ") + ReportDateTimeText(Now());
    L << Rule(52);
    L << QStringLiteral("\tRecorder type             : ") + logger.LoggerTypeName() + ReportTypeSuffix(false);
    L << QStringLiteral("\tRecorder number           : ") + logger.RecorderName;
    // Tests the version against LargeMemoryMinVersion, where the .RIT report uses DmMinVersion.
    L << QStringLiteral("\tRecorder version          : ") + ReportVersionText(RecVersionText(), LargeMemoryMinVersion);

    int32_t maxMeasurements = 0;
    int32_t memoryBytes = 0;
    GetMemoryCapacity(maxMeasurements, memoryBytes);
    QString measures = QLatin1String(MeasuresText[type]);
    // The text of the type table stands unless the type knows sub types and one is active. Sub
    // types 3 and 4 also replace the measurement capacity, so the switch must run before the
    // capacity line is added.
    if (SubTypeSupported[type] && logger.GetSubTypeActive()) {
        switch (SubTypeIndex()) {
        case 3:
            measures = QStringLiteral("Temperature and Conductivity");
            maxMeasurements = 65374;
            break;
        case 4:
            measures = QStringLiteral("Temperature and Conductivity");
            // The shifts give 16777216 measurements for the second variant and 8388608 for the
            // other.
            maxMeasurements = PelluneCtdVariant2() ? (1 << 24) : (1 << 23);
            break;
        case 2: measures = QStringLiteral("Pressure only"); break;
        // Any sub type other than 2, 3 and 4 ends up here, not just 1.
        default: measures = QStringLiteral("Temperature only"); break;
        }
    }
    L << QStringLiteral("\tRecorder measures         : ") + measures;
    L << QStringLiteral("\tMemory capacity(Meas/Byte): ") + QString::number(maxMeasurements) + QStringLiteral(" / ") +
             QString::number(memoryBytes);
    // The number comes from ImageSequenceText and not from the connection facts, which the .RIT
    // report prints.
    L << QStringLiteral("\tMeasurement seq. number   : ") + ImageSequenceText();
    L << Rule(46);
    L << QString();

    L << (UserDefinedRetrieval() ? QStringLiteral("\tRetrieved according to    : User definition")
                                 : QStringLiteral("\tRetrieved according to    : Recorder definition"));
    L << QStringLiteral("\tCommunication statistics");
    L << QStringLiteral("\t\tRequested bytes  : ") + QString::number(BytesToRetrieve());
    L << QStringLiteral("\t\tReceived bytes   : ") + RetrievedBytesText();
    if (type == PTHverixNr) {
        QByteArray ram;
        int count = 0;
        // The .MRD file is expected beside the report under the same base name. Only the last
        // suffix is exchanged, so "a.b.MIT" leads to "a.b.MRD".
        const bool read = TVLFile::ReadBinaryFileToBufferStartingFromIndex1(
            QFileInfo(AFileName).dir().filePath(QFileInfo(AFileName).completeBaseName() + QStringLiteral(".MRD")), ram,
            count);
        // The buffer is filled from index 1, so a count of 22 makes index 22 the last valid one.
        // The low byte is at 21 and the high byte at 22; a failed read or a shorter file prints 0.
        const int word = read && count >= 22 ? (static_cast<uint8_t>(ram[21]) | (static_cast<uint8_t>(ram[22]) << 8)) : 0;
        L << QStringLiteral("\t\tBytes in RAM     : ") + QString::number(word);
    }
    L << QStringLiteral("\t\tRequested packs  : ") + QString::number(packets.PacketsRequested);
    L << QStringLiteral("\t\tReceived packs   : ") + QString::number(packets.PacketsReceived);
    L << QStringLiteral("\t\tRe-sent packs    : ") + QString::number(packets.PacketsResent);
    L << QStringLiteral("\t\tEmpty packs      : ") + QString::number(packets.EmptyPackets);
    L << QStringLiteral("\t\tNumber of errors : ") + QString::number(packets.PacketErrors);
    // One line for each such packet, so a reader can tell which part of the data rests on two
    // equal copies instead of a passed check.
    for (const int64_t packet : packets.AcceptedOnIdenticalCopies)
        L << QStringLiteral("\t\tPacket %1 failed its check; kept as two identical copies came").arg(packet);
    // A stop by the user is also kept as a link error code, so it is tested first and gets its own
    // wording. With lecOK no line is added.
    if (LastComError() == lecEscActivation)
        L << QStringLiteral("\t\tRetrieval of data stopped by user");
    else if (LastComError() != lecOK)
        L << QStringLiteral("\t\tError message    : ") + ComErrorTitle(LastComError());

    // The labels say "before" where those of the .RIT report say "after". They are matched by
    // position, so the order has to stay.
    AppendPowerDownLines(L, MIDImage(),
                         {QStringLiteral("\t Possibly caused by   : "),
                          QStringLiteral("\t\tOccured before measurement nr: "),
                          QStringLiteral("\t\tOccured first before meas. nr: "),
                          QStringLiteral("\t\tOccured last before meas. nr.: ")});
    L << Rule(46) << QString();

    TDateTime start = 0;
    // Sets start as well as returning the initiation time; both are printed here and passed on to
    // the measurement settings below.
    const TDateTime initiation = DecodeInitiationAndStartTime(MIDImage(), false, start);
    L << QStringLiteral("\tRecorder initiation time : ") + ReportDateTimeText(initiation);
    L << QStringLiteral("\tMeasurement start time   : ") + TUtc::DateTimeToString(start);
    L << QStringLiteral("\tPC connection time       : ") + facts.ConnectionTimeText;
    L << QStringLiteral("\tData retrieval time      : ") + ReportDateTimeText(Now());
    AppendRunStatus(L);
    AppendRecorderModeLines(L, MIDImage(), initiation, 25);
    if (type == PTHverixNr)
        WritePopUpTagSettings(L, PopUpTagSettings(), 28);
    AppendCounts(L);

    L << QString();
    AppendMemoryUseLines(L);
    AppendBatteryLines(L, QStringLiteral("\t     At connection time (%) : "));

    AppendCrcTestLines(L, facts, QStringLiteral("MID"), false);

    if (In(type, {27, 35, 39, 42}) && TiltSerialVariant()) {
        L << QString();
        // Byte 34 is the high byte: 1 there and 5 in byte 33 give 261.
        L << QStringLiteral("\tRecharge number:  ") + QString::number(MidByte(34) * 256 + MidByte(33));
        L << QStringLiteral("\tRecharge date:    ") + QString::number(MidByte(35)) + QLatin1Char(':') +
                 QString::number(MidByte(36)) + QLatin1Char(':') + QString::number(MidByte(37));
    }
    L << Rule(46) << QString();

    if (In(type, {20, 22, 23})) {
        TRitGroupMember member;
        // The finder is held by reference and tested first, because calling an empty std::function
        // throws. Without a finder or a member the block is simply missing.
        if (const auto& finder = RitGroupMemberFinder();
            finder && finder(logger.SequenceNumber(), logger.SerialNumber(), type, member))
            WriteGroupMemberLines(member, L);
    }

    WriteMeasurementSettings(L, MIDImage(), QStringLiteral("MIT"), false, false, start, initiation);
    if (type == TavikGPSNr)
        AppendGpsReceiveLines(L, MIDImage(), QStringLiteral("\tDigital filter: "));
    // The same three types whose counts came from AppendLogicRecorderCounts; the limit closes
    // their report.
    if (In(type, {7, 8, 11}))
        AppendLogicLevel(L);
    return L;
}

bool WriteMITFile(const QString& AFileName, QStringList* AFailures)
{
    QStringList lines;
    // The lines are complete before the file is touched, so an exception while they are built
    // leaves an earlier report as it was.
    try {
        lines = MeasurementReportLines(AFileName);
    } catch (const std::exception& e) {
        // The list is optional, so a null pointer drops the reason and only false is returned. The
        // exception text is in the local 8-bit encoding and is converted as such.
        if (AFailures)
            AFailures->append(QDir::toNativeSeparators(AFileName) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
        return false;
    }
    return WriteReportText(AFileName, lines, AFailures);
}

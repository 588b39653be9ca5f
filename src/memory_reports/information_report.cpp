/*
 * Builds the .RIT text from the RID image, the shared estimate result and the facts noted at the
 * connection, then hands the finished lines to WriteReportText in one go. WriteRITFile serves both
 * a live connection and a rebuild; MakeRITFileFromRid first prepares the estimate, the identity
 * texts and the GPS format. These inputs are shared state, so they must belong to the current
 * recorder before a report is made. The connection facts and the group finder live in one static
 * state that the "memory_reports" reset clears. CopyRamStateToRid and the GPS loaders change
 * shared data and write no lines.
 */
#include "memory_reports/information_report.h"

#include <QDateTime>
#include <QFileInfo>
#include <initializer_list>

#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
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
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/memory_pointer.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/production_identity.h"
#include "memory_reports/register_listings.h"
#include "memory_reports/register_map.h"
#include "memory_reports/report_lines.h"
#include "programming/battery_estimate.h"


// The position is the type number: entry 2 holds 16 and entry 41 holds 37. A new type needs its
// value at its own index, or the entries after it shift to the wrong types.
constinit const TPerTypeBytes DmMinVersion = {
    255, 255, 16,  255, 9,   11,  17,  2,   5,   4,   3,   3,   14,  9,   1,
    1,   1,   255, 255, 11,  255, 255, 11,  2,   255, 6,   255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 37,  255, 255, 255,
};

namespace {

struct TInformationReportState {
    TRitConnectionFacts Facts;
    TRitGroupMemberFinder GroupMemberFinder;
};

// The static is built at the first call, so code that runs during the start-up of other static
// objects still finds it ready. A reset assigns into the same object, so references handed out
// earlier stay valid.
TInformationReportState& state()
{
    static TInformationReportState s;
    return s;
}

// The reset also drops the installed group finder. Until SetRitGroupMemberFinder is called again,
// radio recorder reports have no group block.
const GlobalsRegistrar informationReportReset("memory_reports", [] { state() = TInformationReportState(); });

const QString Rule54 = QStringLiteral("\t") + QString(54, QLatin1Char('-'));

uint8_t RidByte(int AAddress)
{
    return ImageByteOrZero(RIDImage(), AAddress);
}

// Covers two neighbouring bytes: RidWord(43) gives the sequence number held in RID 43..44.
uint16_t RidWord(int AAddress)
{
    return ImageWordOrZero(RIDImage(), AAddress);
}

void AppendRunStatus(QStringList& ALines)
{
    const uint8_t status = RidByte(47);
    // A null text means the status number has no known meaning; the number is still printed so
    // that it can be looked up.
    if (const char* text = RunStatusText(status)) {
        QString head = QStringLiteral("\tStatus (") + QString::number(status) + QLatin1Char(')');
        // The width 31 includes the leading tab, which leaves 30 visible characters before the
        // colon, as in the labels of the measurement counts.
        PadRightSpaces(31, head);
        ALines << head + QStringLiteral(": ") + QLatin1String(text);
    } else {
        ALines << QStringLiteral("\tStatus (") + QString::number(status) + QStringLiteral(")     : Unknown");
    }
}

// Chooses one of three layouts by type: the GPS recorder, the logic recorders 7, 8 and 11, or the
// general table. The table rows come from BatteryCalcResult, so the estimate for this recorder
// must have run before.
void AppendMeasurementTable(QStringList& ALines)
{
    const TCurrentLogger& logger = CurrentLogger();
    const int type = logger.TypeNr();
    const TMBC_RES& r = BatteryCalcResult();
    const QString head = QStringLiteral("\tMeasurements           Number    Mem.used(%)");
    const QString rule = QStringLiteral("\t") + QString(46, QLatin1Char('-'));
    const bool heartActivity = In(type, {38, 41});

    if (type == TavikGPSNr) {
        // The count is 24 bits wide with the low byte first. Bytes 16, 39 and 1 give 16 + 39 * 256
        // + 65536 = 75536.
        ALines << QStringLiteral("\tNumber of TD measurements     : ")
                      + QString::number(RidByte(191) | (RidByte(192) << 8) | (RidByte(193) << 16));
        ALines << QStringLiteral("\tNumber of GPS measurements    : ") + QString::number(RidWord(161));
        ALines << QStringLiteral("\tNumber of GOOD GPS meas.      : ") + QString::number(RidWord(163));
        ALines << head << rule;
        ALines << ReportTableRow(r.P1St, r.P1_Meas, r.P1_MUP) << ReportTableRow(r.P2St, r.P2_Meas, r.P2_MUP);
    } else if (In(type, {7, 8, 11})) {
        AppendLogicRecorderCounts(ALines, RIDImage());
    } else {
        ALines << head << rule;
        // CaptionMode decides how many measurement rows follow. A value other than 1 or 2 leaves
        // the heading and its rule without such rows.
        const uint8_t kinds = EstimateSetup().CaptionMode;
        if (kinds == 1) {
            ALines << ReportTableRow(r.P1St, r.P1_Meas, r.P1_MUP);
        } else if (kinds == 2) {
            ALines << ReportTableRow(r.P1St, r.P1_Meas, r.P1_MUP) << ReportTableRow(r.P2St, r.P2_Meas, r.P2_MUP);
            if (heartActivity)
                ALines << ReportTableRow(r.P3St, r.P3_Meas, r.P3_MUP);
        }
        if (logger.IsHeartType()) {
            // Types 38 and 41 already use the P3 slot for their third measurement row, so their
            // ECG share is in P5. The other heart types have it in P3.
            ALines << ReportTableRow(QStringLiteral("ECG data"), r.HR_Buff_Cnt, heartActivity ? r.P5_MUP : r.P3_MUP);
            if (FeatureClass<TFeatureContinuous>().Supported(logger) && ProductionMode())
                ALines << ReportTableRow(QStringLiteral("Continuous buffer"), r.P4_Meas, r.P4_MUP);
        }
    }
    // Stands outside the layout choice because it depends on the type alone. For types 38 and 41
    // the share comes from P4, again because P3 is taken.
    if (In(type, {36, 38, 40, 41, 43}))
        ALines << ReportTableRow(QStringLiteral("Acc data"), r.Acc_Buff_Cnt, heartActivity ? r.P4_MUP : r.P3_MUP);
}

void LoadFPSFromImage(const TRegisterImage& AImage)
{
    TFPS& fps = GpsReceiveFormat();
    // Both tests must pass, otherwise all five values take the defaults and stored bytes are never
    // mixed with them. Serial number 646 is the first to use the image, and byte 29 may be 0 to 3.
    if (CurrentLogger().SerialNumber() > 645 && ImageByteOrZero(AImage, 29) < 4) {
        fps.NS = ImageByteOrZero(AImage, 25);
        fps.EW = ImageByteOrZero(AImage, 26);
        fps.BK = ImageByteOrZero(AImage, 27);
        fps.LK = ImageByteOrZero(AImage, 28);
        fps.PRC = ImageByteOrZero(AImage, 29);
    } else {
        fps = TFPS{1, 0, 60, 20, 0};
    }
    GpsFormatFromRecord() = false;
}

}  // namespace

TRitConnectionFacts& RitConnectionFacts() { return state().Facts; }

// An empty function is allowed and switches the group block off, as the reports test the finder
// before they call it.
void SetRitGroupMemberFinder(TRitGroupMemberFinder AFinder)
{
    state().GroupMemberFinder = std::move(AFinder);
}

const TRitGroupMemberFinder& RitGroupMemberFinder()
{
    return state().GroupMemberFinder;
}

void WriteGroupMemberLines(const TRitGroupMember& AMember, QStringList& ALines)
{
    ALines << QString();
    ALines << QStringLiteral("\tIn Group : ") + AMember.GroupName;
    // The index counts from 0 and the report from 1, so index 0 is printed as member 1.
    ALines << QStringLiteral("\t   Member: ") + QString::number(AMember.MemberIndex + 1) + QStringLiteral("\tAlias: ")
                  + AMember.Alias;
    ALines << QStringLiteral("\tRF interval (min): ") + QString::number(AMember.RFInterval);
    ALines << QStringLiteral("\tMinutes int. ON: ")
                  + (AMember.MinutesIntervalOn ? QStringLiteral("True") : QStringLiteral("False"));
    // The minutes shift is printed only when the minutes interval is on; the seconds shift follows
    // in both cases.
    if (AMember.MinutesIntervalOn)
        ALines << QStringLiteral("\tMinutes shift: ") + QString::number(AMember.MinutesShift);
    ALines << QStringLiteral("\tSeconds shift: ") + QString::number(AMember.SecondsShift);
}

// Collects all lines in memory before anything is written. The order of the appends is the order
// in the file, and the values decoded near the top, start and initiation, are needed again by the
// settings at the end.
bool WriteRITFile(bool AFromFile, QStringList* AFailures)
{
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    TRitConnectionFacts& facts = state().Facts;
    const TRegisterImage& rid = RIDImage();
    const QString fileName = RecorderFileBase() + QStringLiteral(".RIT");

    int32_t maxMeasurements = 0;
    int32_t memoryBytes = 0;
    GetMemoryCapacity(maxMeasurements, memoryBytes);
    QString measures;
    // An active sub type narrows what the recorder measures, so it replaces the text of the type
    // table. Both the logger's flag and the table entry must agree; otherwise the general text of
    // the type is used.
    if (logger.GetSubTypeActive() && SubTypeSupported[type]) {
        switch (SubTypeIndex()) {
        case 3:
            if (type == TavikCTDNr) {
                measures = QStringLiteral("Temperature and Conductivity");
                // This sub type has its own measurement capacity, which replaces the one
                // GetMemoryCapacity gave. The byte capacity is kept.
                maxMeasurements = 65374;
            } else {
                measures = QStringLiteral("------");
            }
            break;
        case 2: measures = QStringLiteral("Pressure only"); break;
        case 1: measures = QStringLiteral("Temperature only"); break;
        default: measures = QStringLiteral("------"); break;
        }
    } else {
        measures = QLatin1String(MeasuresText[type]);
    }

    QStringList lines;
    lines << QStringLiteral("\tFilename: ") + fileName;
    lines << QLatin1Char('\t') + ReportApplicationTitle();
    lines << QStringLiteral("\tFile creation Date & Time: ") + ReportDateTimeText(Now());
    lines << Rule54;
    lines << QStringLiteral("\tRecorder type              : ") + logger.LoggerTypeName() + ReportTypeSuffix(true);
    lines << QStringLiteral("\tRecorder number            : ") + logger.RecorderName;
    lines << QStringLiteral("\tRecorder version           : ") + ReportVersionText(QString::number(logger.RecVersion()), DmMinVersion);
    lines << QStringLiteral("\tRecorder measures          : ") + measures;
    lines << QStringLiteral("\tMemory capacity (Meas/Byte): ") + QString::number(maxMeasurements) + QStringLiteral(" / ")
                 + QString::number(memoryBytes);
    lines << QStringLiteral("\tMeasurement sequence number: ") + facts.SequenceNrText;
    if (logger.IsHeartType())
        lines << (RidByte(1) == 2 ? QStringLiteral("\tHeart measurement type     : High Amp.")
                                  : QStringLiteral("\tHeart measurement type     : Normal"));
    lines << QString() << Rule54;

    TDateTime start = 0;
    // Returns the initiation time and puts the start time into start.
    const TDateTime initiation = DecodeInitiationAndStartTime(rid, false, start);
    lines << QStringLiteral("\tRecorder was started from PC  : ") + ReportDateTimeText(initiation);
    QString connectionTime = facts.ConnectionTimeText;
    // A rebuild has no connection of its own, so the time of the last change to the .RID file
    // stands in for it. If that file is gone, the text is left empty.
    if (AFromFile) {
        const QFileInfo ridFile(RecorderFileBase() + QStringLiteral(".RID"));
        connectionTime = ridFile.exists() ? ReportDateTimeText(QDateTimeToDateTime(ridFile.lastModified())) : QString();
    }
    lines << QStringLiteral("\tPC Connection Time            : ") + connectionTime;

    const uint8_t pssm = RidByte(45);
    // Byte 45 equal to 1 leaves out the run status, the memory use, the tag settings and the
    // measurement table. The mode lines and the battery, power-down and CRC parts are written all
    // the same.
    const bool powerSavingSleep = pssm == 1;
    AppendRecorderModeLines(lines, rid, initiation, 30);

    if (!powerSavingSleep) {
        AppendRunStatus(lines);
        if (AFromFile) {
            lines << QString() << QStringLiteral("\t                Last known settings                   ") << Rule54
                  << Rule54;
            facts.SequenceNrText = QString::number(RidWord(43));
        }
        AppendMemoryUseLines(lines);
        WritePopUpTagSettings(lines, PopUpTagSettings(), 28);
        lines << QString();
        AppendMeasurementTable(lines);
    }

    // TavikQuelpNr has a library number only in its second sub type, so it is tested apart from
    // the type list.
    if (logger.IsHeartType() || In(type, {32, 34, 36, 38, 40, 41, 43}) || (type == TavikQuelpNr && QuelpSubType2())) {
        QString name = QStringLiteral("Library Number");
        PadRightSpaces(23, name);
        QString number = QString::number(RidByte(32));
        PadRightSpaces(7, number);
        lines << QLatin1Char('\t') + name + number;
    }

    AppendBatteryLines(lines, AFromFile ? QStringLiteral("\t       At connection time (%) : ") : QString());

    // The four texts are matched by position: cause, single occurrence, first and last. Keep this
    // order when changing the wording.
    AppendPowerDownLines(lines, rid,
                         {QStringLiteral("\tPossibly caused by   : "), QStringLiteral("\tOccured after measurement nr: "),
                          QStringLiteral("\tOccured first after meas. nr: "),
                          QStringLiteral("\tOccured last after meas. nr : ")});

    AppendCrcTestLines(lines, facts, QStringLiteral("RID"), true);

    if (logger.IsReChargeableType() && TiltSerialVariant()) {
        lines << QString();
        // The recharge number is the word at RID 33..34; the date follows in bytes 35 to 37 as
        // day, month and year.
        lines << QStringLiteral("\tRecharge number:         ") + QString::number(RidWord(33));
        lines << QStringLiteral("\tRecharge date(dd:mm:yy): ") + QString::number(RidByte(35)) + QLatin1Char(':')
                     + QString::number(RidByte(36)) + QLatin1Char(':') + QString::number(RidByte(37));
    }

    // Calling an empty std::function throws, hence the test of the finder. The lookup takes the
    // current sequence, unlike the settings report, which asks for the next one.
    if (logger.IsRFType() && state().GroupMemberFinder) {
        TRitGroupMember member;
        if (state().GroupMemberFinder(logger.SequenceNumber(), logger.SerialNumber(), type, member))
            WriteGroupMemberLines(member, lines);
    }

    // The settings are left out only when all three conditions hold. Any other recorder in power
    // saving sleep still gets them, although its measurement table was skipped.
    if (!(type == PelluneRoderNr && OldIdentity() && powerSavingSleep)) {
        lines << QString();
        WriteMeasurementSettings(lines, rid, QStringLiteral("RIT"), false, false, start, initiation);
        if (type == TavikGPSNr)
            AppendGpsReceiveLines(lines, rid, QStringLiteral("\tDigital filter : "));
    }

    return WriteReportText(fileName, lines, AFailures);
}

bool MakeRITFileFromRid()
{
    // The estimate has to come first, because WriteRITFile only reads its result and would
    // otherwise print the figures of an earlier recorder.
    EstimateMemoryAndBattery(1, EstimateIntervals(), false);
    FillUOIData();
    if (CurrentLogger().TypeNr() == TavikGPSNr)
        LoadFPSFromRID();
    // No failure list is passed, so the caller learns that the write failed but not the reason.
    return WriteRITFile(true);
}

void LoadFPSFromRID()
{
    LoadFPSFromImage(RIDImage());
}

// Fills the same GpsReceiveFormat as LoadFPSFromRID, so the later of the two calls decides the
// values.
void LoadFPSFromMID()
{
    LoadFPSFromImage(MIDImage());
}

void CopyRamStateToRid()
{
    TRegisterImage& rid = RIDImage();
    const std::vector<uint8_t>& ram = DataBuffer();
    // Addresses outside the RID image are skipped, so a short image is neither extended nor
    // written past its end.
    auto set = [&](int AAddress, uint8_t AValue) {
        if (rid.Contains(AAddress))
            rid[AAddress] = AValue;
    };
    // A RAM buffer that ends too early gives 0, and that 0 does overwrite the RID byte. The RAM
    // must therefore have been read before this runs.
    auto ramByte = [&](int AAddress) -> uint8_t {
        return AAddress >= 0 && static_cast<size_t>(AAddress) < ram.size() ? ram[static_cast<size_t>(AAddress)] : 0;
    };
    // These bytes come from the decoded memory pointer and not from the RAM buffer, so the
    // decoding must be done by now.
    const TMemoryPointerBytes& pointer = MemoryPointerBytes();
    set(48, pointer.E);
    set(49, pointer.P);
    set(50, pointer.A);
    set(53, ramByte(53));
    // For the four listed types, RID 51, 52 and 54 keep what the RID itself held.
    if (!In(CurrentLogger().TypeNr(), {0, 1, 26, 31})) {
        set(51, ramByte(51));
        set(52, ramByte(52));
        set(54, ramByte(54));
    }
}

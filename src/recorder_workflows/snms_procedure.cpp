/*
 * Starts a new measurement sequence on a connected recorder. StartNewMeasurementSequence runs
 * SnmsThreadProc on a worker thread and keeps the calling thread's events going until it ends; the
 * worker passes through the numbered steps of RunSnmsSteps. Those steps first check the recorder
 * and erase its memory, then build the settings in ParameterImage, store a CRC in it, write it
 * out, read it back for comparison and send the start command. Data passes between the steps
 * mainly through shared globals (the parameter image, the command buffer, the sequence record) and
 * not through arguments, so their order matters. Reports and image files are made only once the
 * start has been accepted.
 */
#include "recorder_workflows/snms_procedure.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/message_box.h"
#include "foundation/program_folder.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/type_sets.h"
#include "link/command_primitives.h"
#include "recorder_workflows/sleep_mode.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/image_transfer.h"
#include "link/wake_up.h"
#include "memory_reports/register_listings.h"
#include "programming/battery_estimate.h"
#include "programming/memory_erase.h"
#include "programming/nms_estimate.h"
#include "programming/nms_progress.h"
#include "programming/settings_image.h"
#include "programming/settings_report.h"
#include "programming/snms_report.h"
#include "programming/start_time.h"
#include "satellite/artic_program.h"
#include "link/program_workers.h"

namespace {

// Run values that other code reaches through the reference accessors further down. CheckFault and
// the two moments belong to one run; MeasuredCommDelay and CompareTest keep their value from run
// to run until they are set again or the registrar's reset puts the defaults back.
struct TSnmsState {
    bool CheckFault = false;
    int32_t MeasuredCommDelay = 0;
    TDateTime UploadStart = 0;
    TDateTime StartMoment = 0;
    bool CompareTest = true;
};
TSnmsState& state()
{
    // A function-local static is built on the first call, so the state can be used from other
    // static initialisers whatever their order.
    static TSnmsState s;
    return s;
}
const GlobalsRegistrar snmsReset("programming", [] {
    // The state is assigned in place, not replaced, so references handed out earlier by the
    // accessors stay valid and see the defaults.
    state() = TSnmsState();
    SnmsServices() = TSnmsServices();
});

void AddLine(const QString& ALine) { TNMS_GuiUpdate::NMSForm_AddLine(ALine); }
// A step adds its line first and later replaces it with the same text plus the result. No other
// line may be added in between, or the result would overwrite that one instead.
void LastLine(const QString& ALine) { TNMS_GuiUpdate::NMSForm_LastLine(ALine); }

void ErrorBox(const QString& ACaption, const QString& AText)
{
    ThreadSafeMessageBox(ACaption, AText, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

void WarningBox(const QString& ACaption, const QString& AText)
{
    ThreadSafeMessageBox(ACaption, AText, MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

QString Name() { return CurrentLogger().RecorderName; }
int Type() { return CurrentLogger().TypeNr(); }

// The link is ended and its error shown (with ANote below the error).
void ReportStartFailure(const QString& ANote = QString())
{
    // Used where the link itself failed: the text shown comes from the link's own error
    // information, with ANote as the addition. Failures with another cause go through
    // ReportStartFailureMessage, which brings its own text.
    LogRecorderStartFailure();
    EndConnection(CurrentLogger().TypeNr());
    Form2().ComErrorInfo(ANote);
}

// Every ending of a run without an accepted start says so as the run's
// last line: the lines stay on screen when the run fails.
class TNotStartedLine {
public:
    TNotStartedLine() = default;
    TNotStartedLine(const TNotStartedLine&) = delete;
    TNotStartedLine& operator=(const TNotStartedLine&) = delete;
    // Runs after the statements of whichever return was taken, so this line follows the step's own
    // fault lines. It also runs while an exception unwinds to the handler in SnmsThreadProc.
    ~TNotStartedLine()
    {
        if (armed_)
            AddLine(RecorderNotStartedText());
    }
    void Disarm() { armed_ = false; }

private:
    bool armed_ = true;
};

void ReportStartFailureMessage(const QString& ACaption, const QString& AText)
{
    LogRecorderStartFailure();
    EndConnection(CurrentLogger().TypeNr());
    ErrorBox(ACaption, AText);
}

// The clock test reports through the sleep window's hooks; during a run
// they carry its lines to the progress form, and are put back afterwards.
class TClockTestLines {
public:
    // The present hooks are saved before they are replaced. The blank set assigned first leaves
    // hooks other than the two line hooks at their defaults during the test, so the sleep window's
    // own handlers are not called.
    TClockTestLines() : saved_(SleepWindowHooks())
    {
        SleepWindowHooks() = TSleepWindowHooks();
        SleepWindowHooks().AddLine = AddLine;
        SleepWindowHooks().ReplaceLastLine = LastLine;
    }
    ~TClockTestLines() { SleepWindowHooks() = saved_; }
    // Copying is ruled out because a second destructor would put the saved hooks back at a moment
    // of its own.
    TClockTestLines(const TClockTestLines&) = delete;
    TClockTestLines& operator=(const TClockTestLines&) = delete;

private:
    TSleepWindowHooks saved_;
};

bool ReadReply(uint8_t ACommand, uint16_t ACount, bool ANoAck)
{
    return ANoAck ? SendCommandReadReplyNoAck(ACommand, ACount) : SendCommandReadReply(ACommand, ACount);
}

// Types 0, 1, 24, 26, 31 identify without the acknowledge.
bool IdentifiesWithoutAck(int AType) { return In(AType, {0, 1, 24, 26, 31}); }

// Chooses command, length and acknowledgement by type and version. The image or the settings are
// copied to the shared buffer before the send, since the send functions receive only a count and
// no data. The first two cases send the whole parameter image with command 8; the rest send the
// settings part with the command from the type table.
bool WriteSettings()
{
    const TCurrentLogger& l = CurrentLogger();
    const int t = l.TypeNr();
    const uint8_t v = l.RecVersion();
    const TRec& row = LoggerTypeTable[l.TypeNr()];
    bool ok;
    if (t == PelluneRoderNr && OldIdentity()) {
        CopyParameterImageToBuffer();
        ok = SendCommandWriteEchoed(8, l.GetMaxIndSize(), 2, false);
    } else if (t == 44 && v == 35) {
        CopyParameterImageToBuffer();
        ok = SendCommandWriteAcked(8, l.GetMaxIndSize(), 1);
    } else {
        CopySettingsToBuffer();
        const uint16_t hind = l.GetHIndSize();
        // The order of these tests counts: a recorder below its type's minimum version takes the
        // second branch even when it is a type 19, so the fixed length of 117 is reached only from
        // that version on.
        if (t == TavikTarvoNr && TarvoEchoedSettings())
            ok = SendCommandWriteEchoed(row.CmHNr, hind, 2, true);
        else if (v < SettingsByteMinVersion[static_cast<size_t>(t)])
            ok = SendCommandWriteAcked(row.CmHNr, hind, 2);
        else if (t == 19 && TavikQuelpHrtOldIndON())
            ok = SendCommandWriteAcked(row.CmHNr, 117, 1);
        else
            ok = SendCommandWriteAcked(row.CmHNr, hind, 1);
    }
    // Version 5 of this type passes whatever the write returned. Step 18 makes the matching
    // exception and accepts its comparison whatever the result, so the two belong together.
    return ok || (t == PTHverixNr && v == 5);
}

// Step 9: the satellite-chip program of the pop-up tag. Writes no report.
bool WriteArticProgramStep()
{
    const QString line = QStringLiteral("Write artic program to recorder");
    AddLine(line);
    TArticProgram program;
    QString error;
    // On failure the step's own line gets its fault only when there is no error text; otherwise
    // the text is added as a line below it. Either way the caller ends the run before the start
    // time is handled.
    if (!WriteArticProgram(program, error)) {
        // Unreadable program files end the run with their message alone.
        if (!error.isEmpty())
            AddLine(error);
        else
            LastLine(line + QStringLiteral("..\t\tFault"));
        return false;
    }
    TRegisterImage& p = ParameterImage();
    // The program's header goes to registers 285-290, its CRC to 291-299 and its version to 317
    // and 318. This has to be done before step 14 calculates the image's CRC.
    for (int i = 0; i < 6; ++i)
        p[285 + i] = program.Header[static_cast<size_t>(i)];
    // The limit of nine keeps a longer CRC list from running past register 299; a shorter list
    // leaves the remaining registers as they were.
    for (size_t i = 0; i < program.Crc.size() && i < 9; ++i)
        p[291 + static_cast<int>(i)] = program.Crc[i];
    p[317] = program.MajorVersion;
    p[318] = program.MinorVersion;
    LastLine(line + QStringLiteral("..\t\tOK"));
    return true;
}

// Step 12.
void WriteBatteryRegisters()
{
    TRegisterImage& p = ParameterImage();
    if (CurrentLogger().IsReChargeableType() && TiltSerialVariant() && BatteryCalcResult().BatteryFullyCharged) {
        // A freshly charged battery needs no estimate: 16 and 17 are set to their highest value,
        // the word at 33 goes up by one (65535 wraps to 0) and registers 18-20 are copied to
        // 35-37. The early return keeps the estimate below from overwriting 16 and 17.
        p[16] = 255;
        p[17] = 255;
        p.SetWord(33, static_cast<uint16_t>(p.Word(33) + 1));
        p[35] = p[18];
        p[36] = p[19];
        p[37] = p[20];
        return;
    }
    EstimateMemoryAndBattery(1, EstimateIntervals(), true);
    p[16] = BatteryCalcResult().BLN_L;
    p[17] = BatteryCalcResult().BLN_H;
}

// Step 13 for the RF group types: the group as it will be once the start
// is accepted, or nothing when no group is open. False: group mismatch
// (reported).
bool PrepareRfGroup(std::optional<TRfGroupState>& AGroup)
{
    // An empty result with a return of true means that the run goes on without a group. The caller
    // later stores the group only when this optional holds one, so it is emptied first on every
    // path.
    AGroup.reset();
    if (!In(Type(), {20, 22, 23}) || !SnmsServices().OpenRfGroup)
        return true;
    const TCurrentLogger& l = CurrentLogger();
    const TNewSequenceRecord& r = NewSequenceRecord();
    // The group is asked for with the number of the coming sequence, kept to one byte (255 is
    // followed by 0), and with the low 16 bits of the serial number.
    AGroup = SnmsServices().OpenRfGroup(static_cast<uint8_t>((l.SequenceNumber() + 1) % 256),
                                        static_cast<uint16_t>(l.SerialNumber() & 0xFFFF), l.TypeNr());
    if (!AGroup)
        return true;
    TRfGroupState& g = *AGroup;
    const TDateTime start = r.SequenceStartDate + r.SequenceStartTime;
    // A start time of 0 marks a group that has no settings yet: this recorder's sequence then
    // defines them. A group that has them must agree on start moment, interval and time shift,
    // since its recorders share one transmission plan.
    if (g.FG_StartTime != 0) {
        if (g.FG_StartTime != start || g.FG_RFinterval != r.RfInterval || g.FG_MscrON != r.TimeShiftOn) {
            ErrorBox(QStringLiteral("Group mismatch"),
                     QStringLiteral("Group definition does not match the NMS settings\rPlease correct the NMS "
                                    "settings and\rretry the \"Recorder\\Start new measurement sequence\" operation"));
            WriteSnmsErrorReport(7);
            AGroup.reset();
            return false;
        }
    } else {
        g.FG_StartTime = start;
        g.FG_RFgroupON = true;
        g.FG_MscrON = r.TimeShiftOn;
        g.FG_RFinterval = r.RfInterval;
        g.FG_E_Loggers = 30;
    }
    // A group without a member entry for this recorder is still handed back and stored after the
    // start; only the slot planning is left out.
    if (!g.Member)
        return true;
    TRfGroupMember& m = *g.Member;
    m.F_RFinterval = g.FG_RFinterval;
    m.F_BlinkON = r.SingleBlink;
    m.F_CageNr = 1;
    m.F_RFboxNr = 1;
    const TRfSlotPlan plan = PlanRfSlot(m.FIndex, g.FG_MscrON, r.RfInterval);
    m.F_Mshift = plan.Shift;
    m.F_StartTime = g.FG_MscrON ? EncodeGroupStartTime(plan.Shift, g.FG_StartTime) : g.FG_StartTime;
    // The offset also goes into the parameter image, so this function has to run before the CRC is
    // calculated and the settings are written. The remaining changes stay in AGroup until the
    // start is accepted.
    ParameterImage()[60] = plan.Offset;
    m.F_Sshift = plan.Offset;
    return true;
}

// Step 20 for a pop-up tag in simulation mode: the simulation data from the
// program folder go up before the start command.
bool UploadSimulationData()
{
    QByteArray bytes;
    const QString file = ProgramFile(QStringLiteral("SimulationTest.DAD"));
    try {
        if (!ReadByteListFile(file, bytes))
            return false;
    } catch (const std::exception& e) {
        AddLine(QString::fromUtf8(e.what()));
        return false;
    }
    // Only whole CRC blocks are sent, so the integer division drops an incomplete block at the end
    // of the file. A file shorter than one block gives 0 and counts as a failure.
    const int length = static_cast<int>(bytes.size() / CrcBlockSize * CrcBlockSize);
    if (length == 0)
        return false;
    const bool go = true;
    return WriteBlocksWithCrc(95, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                                           static_cast<size_t>(length)),
                              length - 1, go);
}

bool SendStart()
{
    // The old identity is tested first because it takes the start command with a status reply in
    // place of an acknowledge; the pause and the simulation upload below do not apply to it.
    if (OldIdentity())
        return SendCommandReadStatus(28);
    if (In(Type(), {13, 19, 22, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44}))
        GlobalDelay().Delay(100);
    // The && keeps the start command from being sent when the simulation data did not arrive; the
    // run then ends as a refused start in step 22.
    if (Type() == PTHverixNr && PtHverixMode() == 2)
        return UploadSimulationData() && SendCommandAck(28);
    return SendCommandAck(28);
}

double MillisecondsBetween(TDateTime A, TDateTime B)
{
    // The unit of TDateTime here is the day, so a difference of 0.5 gives 43200000 ms. The sign is
    // lost through fabs, which is why WaitForSyncStart puts it back itself.
    const double d = std::fabs(A - B);
    return std::trunc(d) * 86400000.0 + (d - std::trunc(d)) * 86400000.0;
}

}  // namespace

TSnmsServices& SnmsServices()
{
    static TSnmsServices s;
    return s;
}

bool& SnmsCheckFault() { return state().CheckFault; }
int32_t& NmsMeasuredCommDelay() { return state().MeasuredCommDelay; }
TDateTime& SnmsUploadStart() { return state().UploadStart; }
TDateTime& SnmsStartMoment() { return state().StartMoment; }
bool& SnmsCompareTest() { return state().CompareTest; }

// Thirty different even offsets from 0 to 58, indexed by slot number. They are ordered so that
// neighbouring slots lie at least 20 apart: slots 0, 1 and 2 get 0, 30 and 10.
const std::array<uint8_t, 30> RfSlotOffsets = {0,  30, 10, 40, 20, 50, 6,  36, 16, 46, 26, 56, 2,  32, 12,
                                               42, 22, 52, 8,  38, 18, 48, 28, 58, 4,  34, 14, 44, 24, 54};

TUploadTiming LearnUploadTime(double AMilliseconds, TLoggerType AType, uint8_t AVersion, bool AOldIdentity)
{
    // Halves to even: the default rounding mode.
    const double t = std::nearbyint(AMilliseconds);
    TUploadTiming r;
    // Only a plausible duration is learned from. 2500 ms gives MeasuredMs 2500 and CommDelay 2, as
    // 2.5 rounds to the even number; 600 ms gives MeasuredMs 1000, the lower limit, and CommDelay
    // 1. A duration of 0, or of 50000 ms and more, uses the fixed delays below and leaves
    // MeasuredMs at its default.
    if (t > 0 && t < 50000) {
        r.MeasuredMs = std::max(static_cast<int32_t>(t), 1000);
        r.CommDelay = static_cast<uint8_t>(std::nearbyint(AMilliseconds / 1000.0));
        return r;
    }
    // The old identity has to be tested before the version, since both cases concern the same
    // type; other recorders take their delay from the type table.
    if (AType == PelluneRoderNr && AOldIdentity)
        r.CommDelay = 5;
    else if (AType == PelluneRoderNr && AVersion > 12)
        r.CommDelay = 1;
    else
        r.CommDelay = LoggerTypeTable[AType].DT;
    return r;
}

bool WaitForSyncStart(TDateTime ATarget, const std::function<void(int)>& AShow, int* APolls)
{
    // A poll every 100 ms at most: the wait ends within that of the target
    // moment and of a Cancel, without keeping a processor busy.
    constexpr int PollMs = 100;
    // Nothing is shown until fewer than 200 whole seconds remain: with 250 s left the display
    // stays as it is, and the first number shown is 199. After that a number is passed on only
    // when it drops, not at every poll.
    int shown = 200;
    int polls = 0;
    while (true) {
        ++polls;
        if (APolls)
            *APolls = polls;
        // The cancel is tested before the time, so a cancel that is already set wins even when the
        // target moment has passed.
        if (GlobalDelay().Canceled())
            return false;
        const double left = MillisecondsBetween(ATarget, Now()) * (ATarget >= Now() ? 1 : -1);
        // A target already in the past ends the wait on the first poll, with 0 shown and true
        // returned; whether the moment is acceptable must be settled before the call.
        if (left <= 0) {
            AShow(0);
            return true;
        }
        const int seconds = static_cast<int>(left / 1000);
        if (seconds < shown) {
            shown = seconds;
            AShow(seconds);
        }
        // The last pause is cut to the time that remains: with 30.2 ms left it is 31 ms. Rounding
        // up keeps a remainder below one millisecond from becoming a pause of 0.
        GlobalDelay().Delay(static_cast<int>(std::min<double>(PollMs, std::ceil(left))), true);
    }
}

// With AMinuteShift the index is spread first over the minutes of the interval and then over the
// slots: index 17 at interval 5 gives shift 2, slot 3 and offset 40. Without it index 17 is slot
// 17 with offset 52. AIndex must not be negative, as the slot is used as an array index.
TRfSlotPlan PlanRfSlot(int AIndex, bool AMinuteShift, uint16_t ARfInterval)
{
    TRfSlotPlan p;
    if (AMinuteShift) {
        // An interval of 0 gives shift 0 and slot 0, which avoids a division by zero.
        p.Shift = ARfInterval == 0 ? 0 : static_cast<uint16_t>(AIndex % ARfInterval);
        p.Slot = ARfInterval == 0 ? 0 : (AIndex / ARfInterval) % 30;
    } else {
        p.Slot = AIndex % 30;
    }
    p.Offset = RfSlotOffsets[static_cast<size_t>(p.Slot)];
    return p;
}

bool WriteNmsSettingsReport(const QString& AFileName, const TCalcIntervalTable& ATable, const TRegisterImage& AImage,
                            int ALength)
{
    // An old report is removed first, and one that cannot be removed ends the attempt. A failed
    // write therefore does not leave an earlier sequence's report to be taken for the new one.
    if (QFileInfo::exists(AFileName) && !QFile::remove(AFileName))
        return false;
    QStringList body;
    WriteSettingsReportBody(body, AFileName, ATable.Rows, AImage, ALength);
    try {
        WriteTextFileLines(AFileName, body);
    } catch (const std::exception& e) {
        EventLog::RegisterEvent(QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

// Returns true only when the recorder accepted the start. The steps must stay in this order:
// checks come before the erase in step 7, changes to the image come before its CRC in step 14, and
// the group, files and log are touched only after the start.
bool RunSnmsSteps(const TSnmsRequest& ARequest)
{
    TCurrentLogger& l = CurrentLogger();
    const TLoggerType type = l.TypeNr();
    const TRec& row = LoggerTypeTable[type];
    TNewSequenceRecord& seq = NewSequenceRecord();

    // 1. Preparation
    SnmsCheckFault() = false;
    SnmsStartTimeRejected() = false;
    GlobalDelay().Reset();
    // The names are joined without a separator, so DataPath has to end with one for the files to
    // land in that folder.
    RecorderBaseName() = ARequest.DataPath + l.RecorderName;
    // The sequence number and its file names come first: the reports of the
    // identity steps need them (else they would land beside the program).
    const int last = ARequest.LastUplMeasNr;
    // The number follows the last uploaded one and stays within 16 bits: 65534 gives 65535, and
    // 65535 starts again at 1.
    SnmsSequenceNumber() = static_cast<uint16_t>((last > 65534 ? 0 : last) + 1);
    SnmsBaseName() = ARequest.DataPath + QString::number(SnmsSequenceNumber()) + l.RecorderName;
    SnmsErrorReportWritten() = false;
    TNotStartedLine notStarted;

    // The heart filter row the sequence names must be one the program can
    // program into this recorder. However the sequence was defined (dialog,
    // template, stored definition, wizard), it is judged here, before
    // anything is sent: a refused row leaves the recorder as it was.
    if (!HeartFilterRowProgrammable(seq.HeartFilterNumber)) {
        const QString reason = HeartFilterMissingText(seq.HeartFilterNumber, HeartFilterCaption(seq.HeartFilterNumber));
        AddLine(reason);
        ReportStartFailureMessage(QStringLiteral("Filter selection error"),
                                  reason + QStringLiteral("\rPlease select another filter or import a filter"));
        return false;
    }

    // 2. Identity
    AddLine(QStringLiteral("Retrieving recorder ID"));
    if (!ReadReply(10, 4, IdentifiesWithoutAck(type))) {
        LastLine(QStringLiteral("Retrieving recorder ID..\tFault"));
        WriteSnmsErrorReport(15);
        ReportStartFailure();
        return false;
    }
    LastLine(QStringLiteral("Retrieving recorder ID..\tOK"));

    // 3. Identity test
    AddLine(QStringLiteral("Testing recorder ID"));
    if (!CheckRecorderIdentity()) {
        LastLine(QStringLiteral("Testing recorder ID..\t\tFault"));
        TNMS_GuiUpdate::MainForm_SetStatusBar(QString(), 2);
        ErrorBox(QStringLiteral("Recorder ID Error"), QStringLiteral("The ID does not match"));
        WriteSnmsErrorReport(16);
        EndConnection(type);
        return false;
    }
    LastLine(QStringLiteral("Testing recorder ID..\t\tOK"));

    // 5. Clock registers
    uint8_t clock;
    {
        // The inner block ends the redirection as soon as the test is done, so the sleep window's
        // hooks are back before a result is handled.
        TClockTestLines lines;
        clock = TestClockWrite();
    }
    if (clock == ctrMismatch) {
        // This flag marks a failed check of recorder contents, here the clock registers and in
        // step 18 the settings. Link faults leave it false.
        SnmsCheckFault() = true;
        TNMS_GuiUpdate::MainForm_SetStatusBar(QString(), 2);
        ErrorBox(QLatin1String(ClockErrorCaption), QLatin1String(ClockErrorText));
        WriteSnmsErrorReport(18);
        return false;
    }
    if (clock == ctrLinkFault) {
        WriteSnmsErrorReport(17);
        ReportStartFailure();
        return false;
    }

    // 6. Interrupt test
    if (type == TavikZibboNr && l.RecVersion() > 8) {
        AddLine(QStringLiteral("Testing Interrupt in MCU"));
        if (!SendCommandAck(19)) {
            LastLine(QStringLiteral("Testing Interrupt in MCU..\tFault"));
            WriteSnmsErrorReport(25);
            ReportStartFailure();
            return false;
        }
        LastLine(QStringLiteral("Testing Interrupt in MCU..\tOK"));
        GlobalDelay().Delay(1000);
    }

    // 7. Memory erase
    switch (EraseRecorderMemory()) {
    // 0 is the user's cancel and 1 a failed erase; any other result lets the run go on. The link
    // is ended in both refused cases.
    case 0:
        ReportStartFailureMessage(QStringLiteral("NMS operation terminated"),
                                  QStringLiteral("The Erase operation was cancelled by user"));
        return false;
    case 1:
        ReportStartFailureMessage(QStringLiteral("Erase operation failed"),
                                  QStringLiteral("Please reconnect with the recorder and try again"));
        return false;
    default:
        break;
    }

    // 8. The image of the new sequence, rebuilt from the connect's copy.
    CopyRidCompareToParameterImage();
    // Must follow the copy, which would otherwise bring the previous sequence's registers back
    // into the image. The encoding below then fills the cleared image.
    ClearSequenceRegisters();
    // The stored sequence's row (and its correction filter) is the one
    // encoded and printed, whatever was selected before.
    SelectHeartFilterRow(seq.HeartFilterNumber);
    QString settingsError;
    if (!EncodeNmsSettings(&settingsError)) {
        // The row was judged before the erase; only a filter file removed
        // since then gets here. No settings are written to the recorder.
        AddLine(settingsError);
        ReportStartFailureMessage(QStringLiteral("Settings error"), settingsError);
        return false;
    }

    // 9. Satellite-chip program of the pop-up tag
    if (type == PTHverixNr && (PtHverixMode() == 0 || PtHverixMode() == 2) && !WriteArticProgramStep())
        return false;

    // 10. GPS
    if (type == TavikGPSNr)
        CopyGpsSettingsToImage();

    // 11. Start time
    if (UsesSynchronizedStart()) {
        if (!EncodeSyncStartDelay()) {
            ErrorBox(QStringLiteral("Synchronizing error"),
                     QStringLiteral("Start time is invalid!\rPlease set the start time again, to at least 3min "
                                    "future time"));
            seq.MultiStartMode = false;
            SnmsStartTimeRejected() = true;
            WriteSnmsErrorReport(13);
            return false;
        }
        const QString line = QStringLiteral("Synchronizing delay [sec]:");
        AddLine(line);
        GlobalDelay().Reset();
        if (!WaitForSyncStart(SyncStartMoment(),
                              [&](int s) { LastLine(line + QStringLiteral("\t") + QString::number(s)); })) {
            // The form's Cancel is the user's. Any other cancel of the wait
            // during the run is the program's end (its close, or a signal),
            // which cut the start: said so, not as a refused start time.
            if (NmsUserCancelled()) {
                WriteSnmsErrorReport(14);
            } else {
                AddLine(SnmsCutByProgramEndText());
                WriteSnmsErrorReport(SnmsCutByProgramEnd);
            }
            return false;
        }
    } else if (PrepareStartTime(true) == 0) {
        return false;
    }

    // 12. Battery registers
    WriteBatteryRegisters();

    // 13. RF group: checked and planned here, changed only after the start.
    std::optional<TRfGroupState> group;
    if (!PrepareRfGroup(group))
        return false;

    // 14. CRC
    const uint16_t crc = CalcRidCrc(ParameterImage(), type, CurrentRidCrcContext(type, QuelpSubType2()));
    // The CRC is taken over the finished image and stored at the address given by the type table.
    // A later change to ParameterImage would make it stale, so new settings belong in the steps
    // above.
    StoreImageWord(ParameterImage(), crc, row.CRCA);
    AddLine(QStringLiteral("The CRC number is = \t") + QString::number(crc));

    // 15. Settings
    SnmsUploadStart() = Now();
    AddLine(QStringLiteral("New settings to recorder"));
    if (!WriteSettings()) {
        LastLine(QStringLiteral("New settings to recorder..\tFault"));
        if (LastComError() == lecWrongData) {
            Form2().ComErrorInfo();
            ErrorBox(QStringLiteral("Data echo error"),
                     QStringLiteral("Starting the recorder failed!\rPlease retry the \"Recorder\\Start new "
                                    "measurement sequence\" operation"));
            WriteSnmsErrorReport(7);
            return false;
        }
        WriteSnmsErrorReport(7);
        ReportStartFailure(RecorderNotStartedText());
        return false;
    }
    LastLine(QStringLiteral("New settings to recorder..\tOK"));

    // 16. Clock trim: three attempts; a failure does not stop the start.
    if (type != BrakkaTxNr && type != 37) {
        AddLine(QStringLiteral("Trim settings to CLK"));
        bool trimmed = false;
        for (int attempt = 0; attempt < 3 && !trimmed; ++attempt)
            trimmed = WriteClockTrim(GetDefaultClockTrim(type), !OldIdentity());
        if (trimmed) {
            LastLine(QStringLiteral("Trim settings to CLK..\tOK"));
        } else {
            LastLine(QStringLiteral("Trim settings to CLK..\tFault"));
            WriteSnmsErrorReport(8);
            EventLog::RegisterEvent(QStringLiteral("Trim test failed (") + Name() + QStringLiteral(")"));
            WarningBox(QStringLiteral("Trim test failed"),
                       QStringLiteral("Recorder can drift more than its rated clock accuracy"));
        }
    }

    // 17. PC clock
    PutPcTimeInBuffer();
    AddLine(QStringLiteral("PC-clock settings to recorder"));
    if (!SendCommandWriteEchoed(22, 6, 1, !OldIdentity())) {
        LastLine(QStringLiteral("PC-clock settings to recorder..\tFault"));
        WriteSnmsErrorReport(8);
        ReportStartFailure(RecorderNotStartedText());
        return false;
    }
    LastLine(QStringLiteral("PC-clock settings to recorder..\tOK"));

    // 18. Read-back test
    if (SnmsCompareTest() && !(type == TavikKestoHrtActivityNr && l.RecVersion() <= 6)) {
        AddLine(QStringLiteral("Testing recorder settings:"));
        AddLine(QStringLiteral("  Retrieving RID"));
        if (!ReadReply(6, l.GetMaxIndSize(), OldIdentity())) {
            LastLine(QStringLiteral("  Retrieving RID..\t\tFault"));
            WriteSnmsErrorReport(9);
            ReportStartFailure(RecorderNotStartedText());
            return false;
        }
        LastLine(QStringLiteral("  Retrieving RID..\t\tOK"));
        // The reply is moved out of the shared buffer before another command can reuse it. From
        // here RIDCompareImage holds what the recorder returned after the write, which is then
        // compared with ParameterImage.
        CopyBufferToImage(RIDCompareImage());
        AddLine(QStringLiteral("  Making a comparison test"));
        const bool equal = CompareParameterImage() || (type == PTHverixNr && l.RecVersion() == 5);
        if (!equal) {
            SnmsCheckFault() = true;
            LastLine(QStringLiteral("  Making a comparison test..\tFault"));
            ErrorBox(QStringLiteral("Comparison Error"),
                     QStringLiteral("The comparison test failed!\rRegister nr: ")
                         + QString::number(ImageDifferenceAddress()) + QStringLiteral("  ") + QStringLiteral("\r")
                         + QStringLiteral("Please try the \"Start new measurement sequence\" operation again"));
            WriteSnmsErrorReport(10);
            return false;
        }
        LastLine(QStringLiteral("  Making a comparison test..\tOK"));
    }

    // 19. Clear RAM
    AddLine(QStringLiteral("Clearing RAM in recorder"));
    if (!(OldIdentity() ? SendCommandReadStatus(13) : SendCommandAck(13))) {
        LastLine(QStringLiteral("Clearing RAM in recorder..\tFault"));
        WriteSnmsErrorReport(11);
        ReportStartFailure(RecorderNotStartedText());
        return false;
    }
    LastLine(QStringLiteral("Clearing RAM in recorder..\tOK"));

    // 20. Start
    AddLine(QStringLiteral("Initiating new meas. seq."));
    const bool started = SendStart();

    // 21. Upload time, learned whatever the start returned.
    SnmsStartMoment() = Now();
    // The measured time decides the delays kept for later use; a run that a message box held up
    // for 50 seconds or more falls back to the fixed value for the type.
    const TUploadTiming timing = LearnUploadTime(MillisecondsBetween(SnmsStartMoment(), SnmsUploadStart()), type,
                                                 l.RecVersion(), OldIdentity());
    NmsMeasuredCommDelay() = timing.MeasuredMs;
    NmsCommDelay() = timing.CommDelay;

    // 22. Refused
    if (!started) {
        LastLine(QStringLiteral("Initiating new meas. seq...\tFault"));
        ErrorBox(QStringLiteral("Initiation Error"),
                 QStringLiteral("The recorder was unable to start the measurement sequence\rPlease try the \"Start "
                                "new measurement sequence\" operation again"));
        WriteSnmsErrorReport(12);
        return false;
    }

    // 23. Accepted
    notStarted.Disarm();
    if (IsBoxConnected(type) && !(type == 18 && l.RecVersion() <= 5) && !(type == TavikCTDNr && TestBoardMode()))
        DropPortLines();
    LastLine(QStringLiteral("Initiating new meas. seq...\tOK"));
    if (group && SnmsServices().StoreRfGroup)
        SnmsServices().StoreRfGroup(*group);
    AddLine(QStringLiteral("Saving the MDT,RDT files"));
    // The images the reports below are read from: one not written stays as
    // it was and nothing is made from it.
    const QString rdd = RecorderBaseName() + QStringLiteral(".RDD");
    const QString mdd = SnmsBaseName() + QStringLiteral(".MDD");
    QStringList failures;
    const auto writeImage = [&failures](const QString& AFile) {
        QString reason;
        if (WriteImageFile(AFile, &reason))
            return true;
        failures << QDir::toNativeSeparators(AFile) + QStringLiteral(": ") + reason;
        return false;
    };
    const bool rddWritten = writeImage(rdd);
    const bool mddWritten = writeImage(mdd);
    UpdateIntervalText();
    SetupBatteryCalcForRecorder(seq.SequenceStartDate + seq.SequenceStartTime);
    // The usage calculation works on the rows that both reports then receive, so it and the
    // battery setup before it have to come before the reports.
    CalculateNmsUsage(CalcIntervalTable().Rows);
    const int length = l.GetMaxIndSize();
    // The && means that the MDT report is not attempted once the RDT report has failed; the line
    // below then shows a fault for the pair.
    const bool reports = WriteNmsSettingsReport(RecorderBaseName() + QStringLiteral(".RDT"), CalcIntervalTable(),
                                                ParameterImage(), length)
                         && WriteNmsSettingsReport(SnmsBaseName() + QStringLiteral(".MDT"), CalcIntervalTable(),
                                                   ParameterImage(), length);
    LastLine(QStringLiteral("Saving the MDT,RDT files..\t") +
             (reports && failures.isEmpty() ? QStringLiteral("OK") : QStringLiteral("Fault")));
    for (const QString& failure : failures) {
        AddLine(failure);
        EventLog::RegisterEvent(QStringLiteral("File not written: ") + failure);
    }
    if (rddWritten)
        WriteRDRFile(rdd, SnmsSequenceNumber(), true);
    if (mddWritten)
        WriteMDRFile(mdd);
    if (SnmsServices().RemoveRecorderPrompt)
        SnmsServices().RemoveRecorderPrompt(IsBoxConnected(type), 5);
    KeepRecorderPowered();
    QString logFailure;
    if (!AppendSnmsLogLine(0, &logFailure))
        AddLine(logFailure);
    EventLog::RegisterEvent(QStringLiteral("Recorder (") + Name() + QStringLiteral(") disconnected in measurement mode"));
    return true;
}

// Body of the worker thread. ARecord belongs to the waiting caller and must outlive the thread.
void SnmsThreadProc(TSnmsThreadRecord* ARecord, const TSnmsRequest& ARequest)
{
    GlobalDelay().SetCanceled(false);
    NmsUserCancelled() = false;
    TNMS_GuiUpdate::NMSForm_StopEnabled(false);
    // Set before the steps run, so that an exception leaves the run marked as failed. The handler
    // below also keeps such an exception from leaving the thread function, which would end the
    // program.
    ARecord->Result = false;
    try {
        ARecord->Result = RunSnmsSteps(ARequest);
    } catch (const std::exception& e) {
        EventLog::RegisterEvent(QStringLiteral("EXCEPTION NMS thread\r\n") + QString::fromUtf8(e.what())
                                + QStringLiteral("\r\nEND EXCEPTION"));
    }
    GlobalDelay().Reset();
    // A cancel that ended this run must not reach the next user of the shared delay object.
    // RunEnded comes last, when the result is final and the Stop control is enabled again.
    GlobalDelay().SetCanceled(false);
    TNMS_GuiUpdate::NMSForm_StopEnabled(true);
    TNMS_GuiUpdate::NMSForm_RunEnded(ARecord->Result);
}

bool StartNewMeasurementSequence(const TSnmsRequest& ARequest)
{
    TSnmsThreadRecord record;
    if (SnmsServices().BeginProgress)
        SnmsServices().BeginProgress();
    // The request is copied into the worker, while the record is captured by reference. The latter
    // holds only because this function does not return before the worker has ended.
    QThread* worker = QThread::create([&record, ARequest] { SnmsThreadProc(&record, ARequest); });
    worker->setObjectName(QStringLiteral("SNMS"));
    // The worker's message boxes are shown by this thread's event loop, so
    // it keeps running while the worker works, whether or not a form shows.
    QEventLoop loop;
    // Connected before the worker starts, so that even a very short run cannot finish unnoticed.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    TrackProgramWorker(worker);
    worker->start();
    if (SnmsServices().RunProgressModal)
        SnmsServices().RunProgressModal();
    // The modal form may return before the worker is done, or may not be set at all; the loop
    // covers the rest. A finished worker skips it, since its signal may already have been handled
    // and would not come a second time to end the loop.
    if (!worker->isFinished())
        loop.exec();
    // A QThread may be deleted only after it has stopped running, and the record's result is read
    // only after this wait.
    WaitForWorker(worker);
    delete worker;
    return record.Result;
}

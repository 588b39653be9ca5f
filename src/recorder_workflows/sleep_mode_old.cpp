/*
 * Puts a recorder to sleep by the older command sequence: identity check, new settings image,
 * cleared RAM, settings and PC time written, everything read back and compared, and only then the
 * sleep command. Most commands go through Step, which shows the line, runs the command and cleans
 * up on failure. Image edits must be finished before the CRC is stored, and the data buffer must
 * be filled just before the command that sends it. The hooks are separate from those of the newer
 * sequence, but the type and box texts are shared.
 */
#include "recorder_workflows/sleep_mode_old.h"

#include <QCoreApplication>

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/global_types.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/register_image_ops.h"
#include "link/command_primitives.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/connection.h"
#include "link/data_retrieval.h"
#include "link/identity_flags.h"
#include "link/image_transfer.h"
#include "programming/battery_estimate.h"

namespace {

const QString OkTail = QStringLiteral("..\tOK");
const QString FaultTail = QStringLiteral("..\tFault");

void AddLine(const QString& s)
{
    if (OldSleepWindowHooks().AddLine)
        OldSleepWindowHooks().AddLine(s);
}
void ReplaceLine(const QString& s)
{
    if (OldSleepWindowHooks().ReplaceLastLine)
        OldSleepWindowHooks().ReplaceLastLine(s);
}
void CloseWindow()
{
    if (OldSleepWindowHooks().Close)
        OldSleepWindowHooks().Close();
}
void SetPanel2(const QString& text)
{
    if (LinkUiHooks().SetStatusPanel)
        LinkUiHooks().SetStatusPanel(2, text);
}

// A command failed: the link is closed and the user sees the link error.
void AbortOldSleepWindow()
{
    // The link is closed before the error is shown, so the recorder is already released while the
    // user reads the message.
    DisconnectRecorder();
    SetPanel2(QString());
    Form2().ComErrorInfo();
    CloseWindow();
}

// One step: its line, the command, and the line's result. False ends the
// sequence (after the abort).
bool Step(const QString& ALine, bool (*ACommand)(), const QString& AFaultTail = FaultTail)
{
    AddLine(ALine);
    // ACommand is a plain function pointer, so the lambdas passed in cannot capture anything. They
    // fetch what they need from globals such as CurrentLogger().
    if (!ACommand()) {
        ReplaceLine(ALine + AFaultTail);
        AbortOldSleepWindow();
        return false;
    }
    // The fault text also selects the OK text: a caller that passes the two-tab form gets two tabs
    // on success as well, which keeps the result column aligned.
    ReplaceLine(ALine + (AFaultTail == FaultTail ? OkTail : QStringLiteral("..\t\tOK")));
    return true;
}

}  // namespace

TSleepWindowHooks& OldSleepWindowHooks()
{
    static TSleepWindowHooks hooks;
    return hooks;
}

void PrepareOldSleepImage(TRegisterImage& AImage)
{
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType type = l.TypeNr();
    const TRec& row = LoggerTypeTable[type];
    // Register numbers are used without a size check, so the caller must have enlarged the image
    // first. The highest fixed one is 65, written for the oldest recorders.
    AImage[45] = 1;
    AImage[47] = 0;
    if (row.FlagA != 0)
        AImage[row.FlagA] = 0;
    AImage[57] = 0;
    AImage[58] = 0;
    AImage[39] = 0;
    // Three cases share register 60. Newer TavikTarvoNr firmware sets it to 1 and leaves 59 alone,
    // tilt-compensated types and type 10 also set 59 to 250, and the rest get 0 with 59 unchanged.
    if (type == TavikTarvoNr && TarvoFirmware9Up()) {
        AImage[60] = 1;
    } else if (l.IsTiltCompType() || type == 10) {
        AImage[59] = 250;
        AImage[60] = 1;
    } else {
        AImage[60] = 0;
    }
    // Must come after the branches above, since it overwrites register 60: it ends as 3 here, not
    // 0, and registers 61 to 65 become 4, 170, 170, 0 and 0.
    if (type == PelluneRoderNr && OldIdentity()) {
        const uint8_t fixed[] = {3, 4, 170, 170, 0, 0};
        for (int i = 0; i < 6; ++i)
            AImage[60 + i] = fixed[i];
    }
}

bool ActivateSleepModeOld(TRegisterImage& AImage)
{
    const TCurrentLogger& l = CurrentLogger();
    const TLoggerType type = l.TypeNr();
    const TRec& row = LoggerTypeTable[type];
    const bool oldType0 = type == PelluneRoderNr && OldIdentity();

    ClockErrorFlag() = false;
    GlobalDelay().Reset();
    GlobalDelay().SetCanceled(false);
    if (OldSleepWindowHooks().Show)
        OldSleepWindowHooks().Show();

    // Identity.
    const QString idStep = QStringLiteral("Retrieving recorder ID");
    AddLine(idStep);
    // The old type-0 recorders are read without an acknowledge whatever the table says for their
    // type.
    const bool idRead = IdentityWithAck[type] && !oldType0 ? SendCommandReadReply(10, 4)
                                                           : SendCommandReadReplyNoAck(10, 4);
    if (!idRead) {
        ReplaceLine(idStep + FaultTail);
        AbortOldSleepWindow();
        return false;
    }
    ReplaceLine(idStep + OkTail);
    const QString testId = QStringLiteral("Testing ID");
    AddLine(testId);
    if (!CheckRecorderIdentity()) {
        ReplaceLine(testId + QStringLiteral("..\t\tFault"));
        SetPanel2(QString());
        ThreadSafeMessageBox(QStringLiteral("Recorder ID Error"), QStringLiteral("The ID does not match"),
                             MB_ICONERROR);
        CloseWindow();
        DisconnectRecorder();
        return false;
    }
    ReplaceLine(testId + QStringLiteral("..\t\tOK"));

    // The sleep image.
    CopyRidToParameterImage();
    // AImage has to be ParameterImage() itself: the copy from the RID and the later transfer to
    // the buffer take no image argument, while the edits in between go to AImage.
    if (AImage.Size() < l.GetMaxIndSize())
        AImage.Resize(l.GetMaxIndSize());
    StampPcTimeInImage(AImage);
    PrepareOldSleepImage(AImage);
    ClearSequenceRegisters();
    // The estimate runs after the sequence registers are cleared, and its result goes into
    // registers 16 and 17 before the CRC is calculated, so the checksum is taken with the new
    // battery value in place.
    EstimateMemoryAndBattery(1, EstimateIntervals(), true);
    AImage[16] = BatteryCalcResult().BLN_L;
    AImage[17] = BatteryCalcResult().BLN_H;
    const uint16_t crc = CalcRidCrc(AImage, type, CurrentRidCrcContext(type, QuelpSubType2()));
    StoreImageWord(AImage, crc, row.CRCA);
    AddLine(QStringLiteral("The CRC number is = \t") + QString::number(crc));

    if (!Step(QStringLiteral("Clearing RAM in recorder"), [] { return SendCommandReadStatus(13); }))
        return false;

    const QString settings = QStringLiteral("New settings to recorder");
    AddLine(settings);
    // Clearing the RAM has just used the data buffer, so the settings are loaded after that
    // command and not before it.
    CopyParameterImageToBuffer();
    if (!SendCommandWriteEchoed(8, l.GetMaxIndSize(), 2, false)) {
        ReplaceLine(settings + FaultTail);
        // Wrong echoed data is reported without the abort, so this branch does not disconnect the
        // recorder; other errors do.
        if (LastComError() == lecWrongData) {
            // The settings may be half written: the user must run it again.
            Form2().ComErrorInfo(QString::fromLatin1(DataEchoErrorCaption));
            ThreadSafeMessageBox(QString::fromLatin1(DataEchoErrorCaption), QString::fromLatin1(DataEchoErrorText),
                                 MB_ICONERROR);
            CloseWindow();
        } else {
            AbortOldSleepWindow();
        }
        return false;
    }
    ReplaceLine(settings + OkTail);

    // Replaces the settings in the shared buffer with the time bytes that command 22 sends.
    PutPcTimeInBuffer();
    if (!Step(QStringLiteral("PC-clock settings to recorder"), [] { return SendCommandWriteEchoed(22, 6, 1, false); }))
        return false;

    AddLine(QStringLiteral("Testing recorder settings:"));
    if (!Step(QStringLiteral("  Retrieving RID"),
              [] { return SendCommandReadReplyNoAck(6, CurrentLogger().GetMaxIndSize()); },
              QStringLiteral("..\t\tFault")))
        return false;

    // The reply is copied out at once, because the next command would overwrite it.
    CopyBufferToImage(RIDCompareImage());
    const QString compare = QStringLiteral("  Making a compareson test");
    AddLine(compare);
    if (!CompareParameterImage()) {
        // The same flag as for a failed clock test in the newer sequence. Returning here means the
        // sleep command is not sent to a recorder whose settings differ from the image.
        ClockErrorFlag() = true;
        ReplaceLine(compare + FaultTail);
        SetPanel2(QString());
        ThreadSafeMessageBox(QStringLiteral("Comparison Error"),
                             QStringLiteral("The comparison test failed!\rPlease try the sleep mode operation again"),
                             MB_ICONERROR);
        CloseWindow();
        return false;
    }
    ReplaceLine(compare + OkTail);

    // Comes last because the settings must be written and confirmed before the recorder is told to
    // sleep.
    if (!Step(QStringLiteral("Initiating sleep mode"), [] { return SendCommandReadStatus(28); }))
        return false;

    ThreadSafeMessageBox(QString::fromLatin1(SleepActivationCaption), SleepDoneCableText(), MB_ICONINFORMATION);
    // Unlike the failure paths through the abort, a success disconnects only after the user has
    // been told that the recorder sleeps.
    DisconnectRecorder();
    CloseWindow();
    return true;
}

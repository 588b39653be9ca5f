/*
 * Puts a connected recorder to sleep by checking that it is the expected one, writing a prepared
 * settings image into it and setting its clock trim. ActivateSleepMode runs the steps in a fixed
 * order and shows each through the window hooks. The commands share one data buffer, so each reply
 * is used, and each payload loaded, right around its own command. A failed step closes the window
 * and returns false, except for the clock trim, whose failure is only shown.
 */
#include "recorder_workflows/sleep_mode.h"
#include "programming/memory_erase.h"  // WriteClockTrim

#include <QCoreApplication>

#include "foundation/application_constants.h"
#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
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
#include "link/wake_up.h"

namespace {

const QString OkTab = QStringLiteral("\tOK");
const QString FaultTab = QStringLiteral("\tFault");

bool InTypes(int type, std::initializer_list<int> types)
{
    for (int t : types)
        if (t == type)
            return true;
    return false;
}

// Types that keep a power-down record (register 57 on) and may be read
// on-line: for them the image goes to RAM even without the clock test.
bool IsBpdType(int t)
{
    return (t >= 1 && t <= 17) || InTypes(t, {21, 26, 27, 28, 29, 35, 37, 39});
}
// Only types in both lists get the extra RAM step: 1 to 5, 12, 13, 14, 21, 26 to 29, 35, 37 and
// 39. Type 18, for example, is on-line capable but not in the first list.
bool IsOnlineCapableType(int t)
{
    return (t >= 0 && t <= 5) || InTypes(t, {12, 13, 14, 18, 21, 26, 27, 28, 29, 30, 31, 35, 37, 39, 42});
}

int Type() { return CurrentLogger().TypeNr(); }
uint8_t Version() { return CurrentLogger().RecVersion(); }

// The oldest type-0 recorders take no 'U' after a command echo.
bool OldType0() { return Type() == PelluneRoderNr && OldIdentity(); }

bool ReadReply(uint8_t command, uint16_t count)
{
    // Must follow the same rule as the write in TestClockWrite, which passes !OldType0();
    // otherwise one of the two would wait for an acknowledge that the oldest recorders do not
    // send.
    if (OldType0())
        return SendCommandReadReplyNoAck(command, count);
    return SendCommandReadReply(command, count);
}

void SetPanel2(const QString& text)
{
    if (LinkUiHooks().SetStatusPanel)
        LinkUiHooks().SetStatusPanel(2, text);
}

void CloseWindow()
{
    if (SleepWindowHooks().Close)
        SleepWindowHooks().Close();
}

// A command failed: the link ends and the user sees the link error.
void AbortSleepWindow()
{
    // This is for link faults. A wrong identity or a clock mismatch is reported by its own box
    // instead, as no communication error explains it.
    EndConnection(CurrentLogger().TypeNr());
    Form2().ComErrorInfo();
    CloseWindow();
}

}  // namespace

TSleepWindowHooks& SleepWindowHooks()
{
    static TSleepWindowHooks hooks;
    return hooks;
}

TSleepTiming& SleepTiming()
{
    static TSleepTiming timing;
    return timing;
}

namespace {
// Only the waits are reset; hooks installed by the window stay in place.
const GlobalsRegistrar sleepReset("link", [] { SleepTiming() = TSleepTiming(); });
}

void SleepWindowAddLine(const QString& ALine)
{
    if (SleepWindowHooks().AddLine)
        SleepWindowHooks().AddLine(ALine);
}

void SleepWindowReplaceLastLine(const QString& ALine)
{
    if (SleepWindowHooks().ReplaceLastLine)
        SleepWindowHooks().ReplaceLastLine(ALine);
}

uint8_t GetDefaultClockTrim(TLoggerType AType)
{
    // A number outside the known types gives 0 instead of reading beyond the table.
    return IsLoggerTypeOrdinal(AType) ? DefaultClockTrim[static_cast<size_t>(AType)] : 0;
}

TClockControlBytes ClockTestControlBytes(TLoggerType AType, uint8_t AVersion)
{
    const int t = AType;
    // The table is read without a range check, so the type must be a known one here, unlike in
    // GetDefaultClockTrim.
    const uint8_t mso = MsoMinVersion[static_cast<size_t>(t)];
    const bool resetPulse = IsResetPulseType(t);
    TClockControlBytes c;
    // The first matching branch wins, so the fixed cases must stay ahead of the general version
    // test. TavikBirdNr gets 48 up to version 5 and 32 at version 6; from version 7 on it follows
    // the same rule as the other types.
    if ((t == TavikBirdNr && AVersion < 6) || t == BrakkaTxNr || t == TavikFennoNr)
        c.H = 48;
    else if (t == TavikBirdNr && AVersion == 6)
        c.H = 32;
    else if (AVersion < mso)
        c.H = 6;
    else
        c.H = resetPulse ? 48 : 32;

    // The second byte is chosen independently of the first, again by first match. The list with 0
    // comes before the reset-pulse test, so types 28, 29 and 37 get 0 even if they are reset-pulse
    // types.
    if (InTypes(t, {28, 29, 37}))
        c.L = 0;
    else if (InTypes(t, {21, 27, 35, 39, 42, 12}) || resetPulse)
        c.L = 40;
    else if (t == TavikBirdNr)
        c.L = AVersion <= 5 ? 8 : (AVersion < mso ? 32 : 0);
    else
        c.L = AVersion < mso ? 32 : 0;
    return c;
}

uint8_t TestClockWrite()
{
    const QString write = QStringLiteral("Testing CLK-Write");
    const QString read = QStringLiteral("Testing CLK-Write/Read");
    const QString compare = QStringLiteral("Testing CLK-Write/Read Compare");
    SleepWindowAddLine(write);
    // Kept in its own variable because the read-back overwrites buffer[1] and buffer[2]; the
    // comparison needs the values as sent.
    const TClockControlBytes c = ClockTestControlBytes(CurrentLogger().TypeNr(), Version());
    std::vector<uint8_t>& buffer = DataBuffer();
    buffer[1] = c.H;
    buffer[2] = c.L;
    GlobalDelay().Delay(SleepTiming().ClockCommandWait);
    if (!SendCommandWriteEchoed(24, 2, 1, !OldType0())) {
        SleepWindowReplaceLastLine(write + QStringLiteral(" ") + FaultTab);
        return ctrLinkFault;
    }
    SleepWindowReplaceLastLine(read);
    GlobalDelay().Delay(SleepTiming().ClockCommandWait);
    if (!ReadReply(25, 2)) {
        SleepWindowReplaceLastLine(read + QStringLiteral(" ") + FaultTab);
        return ctrLinkFault;
    }
    SleepWindowReplaceLastLine(compare);
    // The first byte must match exactly, the second only in the bits that were set. With L = 40, a
    // reply of 168 passes because 168 & 40 = 40, while 32 fails. With L = 0 the second byte passes
    // whatever it holds.
    if (buffer[1] != c.H || (buffer[2] & c.L) != c.L)
        return ctrMismatch;
    SleepWindowReplaceLastLine(compare + OkTab);
    return ctrOK;
}

uint16_t BuildSleepImage(bool AClockTest, bool AClearSequence, uint8_t AState, uint16_t ABatteryWord,
                         bool AStampTime)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const TRec& row = LoggerTypeTable[type];
    CopyRidToParameterImage();
    TRegisterImage& p = ParameterImage();
    // The image is only ever enlarged, so that the fixed register numbers below and the checksum
    // position exist even when the identity image was shorter.
    if (p.Size() < CurrentLogger().GetMaxIndSize())
        p.Resize(CurrentLogger().GetMaxIndSize());
    p[39] = 0;
    p[45] = AState;
    p[57] = 0;
    p[58] = 0;
    // A zero FlagA means there is no such register for the type; without the test, register 0
    // would be cleared.
    if (row.FlagA != 0)
        p[row.FlagA] = 0;
    p[51] = 0;
    p[52] = 0;
    // The memory pointer goes back to the start only together with the clock test. Without it the
    // image keeps the pointer copied from the RID.
    if (AClockTest)
        SetMemoryPointerStart(p);
    if (AClearSequence) {
        p[43] = 0;
        p[44] = 0;
    }
    if (AStampTime) {
        StampPcTimeInImage(p);
        // Low byte first: a battery word of 0x1234 puts 0x34 in register 16 and 0x12 in register
        // 17. Without AStampTime the word is ignored and the copied values stay.
        p[16] = static_cast<uint8_t>(ABatteryWord & 0xFF);
        p[17] = static_cast<uint8_t>(ABatteryWord >> 8);
    }
    TFeatureLogicLevel::SetFactoryToWorking(CurrentLogger(), p);
    p[56] = GetDefaultClockTrim(type);
    // The checksum comes after all other changes to the image. A register edited below this point
    // could leave a stored CRC that no longer fits the contents.
    const uint16_t crc = CalcRidCrc(p, type, CurrentRidCrcContext(type, QuelpSubType2()));
    StoreImageWord(p, crc, row.CRCA);
    return crc;
}

QString SleepDoneCableText()
{
    return QStringLiteral(
               "The recorder is now in power saving sleep mode\rPlease disconnect the recorder\rBefore exiting ") +
           QCoreApplication::applicationName();
}

QString SleepDoneBoxText()
{
    return QStringLiteral(
        "The recorder is now in power saving sleep mode\rPlease remove the recorder from the communication "
        "box\rbefore pressing OK");
}

bool ActivateSleepMode(bool AClockTest, bool AClearSequence, uint8_t AState, uint16_t ABatteryWord,
                       bool AStampTime)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const TRec& row = LoggerTypeTable[type];
    const uint8_t version = Version();

    // 1. The window.
    ClockErrorFlag() = false;
    GlobalDelay().Reset();
    // A cancel left over from an earlier operation must not affect the waits of this sequence.
    GlobalDelay().SetCanceled(false);
    if (SleepWindowHooks().Show)
        SleepWindowHooks().Show();
    const QString idStep = QStringLiteral("Retrieving recorder ID");
    SleepWindowAddLine(idStep);
    if (type == TavikZibboNr)
        GlobalDelay().Delay(SleepTiming().ZibboIdentityWait);

    // 2. Identity read.
    const bool idRead = IdentityWithAck[type] ? SendCommandReadReply(10, 4) : SendCommandReadReplyNoAck(10, 4);
    if (!idRead) {
        SleepWindowReplaceLastLine(idStep + QStringLiteral("..") + FaultTab);
        AbortSleepWindow();
        return false;
    }
    SleepWindowReplaceLastLine(idStep + QStringLiteral("..") + OkTab);

    // 3. Is it the recorder the program connected?
    const QString testId = QStringLiteral("Testing ID");
    SleepWindowAddLine(testId);
    if (!CheckRecorderIdentity()) {
        SleepWindowReplaceLastLine(testId + QStringLiteral("..\t") + FaultTab);
        // The link itself worked, so LastComError gives no reason here; the box does, and the
        // recorder is disconnected afterwards.
        SetPanel2(QString());
        ThreadSafeMessageBox(QStringLiteral("Recorder ID Error"), QStringLiteral("The ID does not match"),
                             MB_ICONERROR);
        CloseWindow();
        DisconnectRecorder();
        return false;
    }
    SleepWindowReplaceLastLine(testId + QStringLiteral("..\t") + OkTab);

    // 4. Clock test.
    if (AClockTest) {
        // ctrMismatch is 0 and ctrLinkFault is 1, so the result has to be compared by name and not
        // used as true or false.
        const uint8_t clock = TestClockWrite();
        if (clock == ctrMismatch) {
            // The flag lets the caller tell this failure from a link error. It happens before the
            // settings image is built, so no settings have been written yet.
            ClockErrorFlag() = true;
            SetPanel2(QString());
            ThreadSafeMessageBox(QString::fromLatin1(ClockErrorCaption), QString::fromLatin1(ClockErrorText),
                                 MB_ICONERROR);
            CloseWindow();
            return false;
        }
        if (clock == ctrLinkFault) {
            AbortSleepWindow();
            return false;
        }
    }

    // 5. The settings image.
    const uint16_t crc = BuildSleepImage(AClockTest, AClearSequence, AState, ABatteryWord, AStampTime);
    SleepWindowAddLine(QStringLiteral("The CRC number is = \t") + QString::number(crc));

    // 6. Written into the recorder.
    const QString update = QStringLiteral("Update settings in recorder");
    SleepWindowAddLine(update);
    // Loaded only now because the identity read and the clock test have used the same buffer.
    CopySettingsToBuffer();
    const uint16_t hInd = CurrentLogger().GetHIndSize();
    bool written = false;
    // The order decides which write form is used: the echoed form first, then firmware below the
    // type's minimum version, then the older TavikQuelpHRTNr layout with 117 bytes instead of the
    // type's usual size. Both sides must agree on the byte count, so a new exception belongs
    // before the final else.
    if (type == TavikTarvoNr && TarvoEchoedSettings())
        written = SendCommandWriteEchoed(row.CmHNr, hInd, 2, true);
    else if (version < SettingsByteMinVersion[type])
        written = SendCommandWriteAcked(row.CmHNr, hInd, 2);
    else if (type == TavikQuelpHRTNr && TavikQuelpHrtOldIndON())
        written = SendCommandWriteAcked(row.CmHNr, 117, 1);
    else
        written = SendCommandWriteAcked(row.CmHNr, hInd, 1);
    if (!written) {
        SleepWindowReplaceLastLine(update + QStringLiteral("..") + FaultTab);
        // Wrong echoed data means that bytes did reach the recorder, so the user is told to repeat
        // the operation. Other errors are handled as a plain link failure.
        if (LastComError() == lecWrongData) {
            // The settings may be half written: the user must run it again.
            Form2().ComErrorInfo();
            ThreadSafeMessageBox(QString::fromLatin1(DataEchoErrorCaption), QString::fromLatin1(DataEchoErrorText),
                                 MB_ICONERROR);
            CloseWindow();
        } else {
            AbortSleepWindow();
        }
        return false;
    }
    SleepWindowReplaceLastLine(update + QStringLiteral("..") + OkTab);

    // 7. Image to RAM.
    const bool subTypeOff = !SubTypeSupported[type] || !CurrentLogger().SubTypeActive();
    // After a clock test the image goes to RAM for every type. Otherwise the type must be in both
    // lists, and an active sub-type on a type that supports one rules the step out.
    if (AClockTest || (IsBpdType(type) && IsOnlineCapableType(type) && subTypeOff)) {
        const QString ram = QStringLiteral("IND -> RAM..");
        SleepWindowAddLine(ram);
        const bool ok = type == TavikTarvoNr && TarvoEchoedSettings() ? SendCommandReadStatus(9) : SendCommandAck(9);
        if (!ok) {
            SleepWindowReplaceLastLine(ram + FaultTab);
            AbortSleepWindow();
            return false;
        }
        SleepWindowReplaceLastLine(ram + OkTab);
    }

    // 8. PC mode again.
    const QString pic = QStringLiteral("Set Pic in PC-mode..");
    SleepWindowAddLine(pic);
    if (!SendCommandReadReplyNoAck(12, 1) || DataBuffer()[1] != PcModeReply) {
        // A reply can arrive without a link error and still hold the wrong byte. The error is then
        // set by hand, or the abort and the caller would see lecOK as the reason.
        if (LastComError() == lecOK)
            LastComError() = lecWrongData;
        SleepWindowReplaceLastLine(pic + FaultTab);
        AbortSleepWindow();
        return false;
    }
    SleepWindowReplaceLastLine(pic + OkTab);

    // 9. Clock trim; a failure is only reported.
    const QString trim = QStringLiteral("Trim-value -> CLK..");
    SleepWindowAddLine(trim);
    // Sends the same value that BuildSleepImage put in register 56, so the clock and the stored
    // settings agree.
    const bool trimmed = WriteClockTrim(GetDefaultClockTrim(type), !OldType0());
    SleepWindowReplaceLastLine(trim + (trimmed ? OkTab : FaultTab));

    // 10. Tell the user to take the recorder off the link.
    if (IsResetPulseType(type)) {
        ThreadSafeMessageBox(QString::fromLatin1(SleepActivationCaption), SleepDoneCableText(), MB_ICONINFORMATION);
    } else {
        // The port lines are dropped before the box appears, so this is already done when the user
        // is asked to remove the recorder. Reset-pulse types skip it and get the cable text.
        DropPortLines();
        SetPanel2(QStringLiteral("PowOff"));
        ThreadSafeMessageBox(QString::fromLatin1(SleepActivationCaption), SleepDoneBoxText(), MB_ICONINFORMATION);
    }

    // 11.
    KeepRecorderPowered();
    CloseWindow();
    return true;
}

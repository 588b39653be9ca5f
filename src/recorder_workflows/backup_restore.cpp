/*
 * Writes a saved parameter image back into a recorder. RestoreRecorderBackup goes through
 * connection, type, identity, the user's choice, clearing the RAM, CRC and write in that order and
 * stops at the first step that fails or is refused. The questions about USB, sequence number and
 * battery and the progress lines go through the callbacks in TRestoreBackupSeams.
 * ApplySequenceNumberAndBattery changes the shared ParameterImage() in place, so the image keeps
 * the new values even when a later step fails.
 */
#include "recorder_workflows/backup_restore.h"

#include "foundation/crc.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/type_sets.h"
#include "link/command_primitives.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/image_transfer.h"
#include "link/wake_up.h"
#include "programming/sequence_record.h"
#include "recorder_workflows/snms_procedure.h"

// Brings the image up to date for a new start: battery, times, sequence number and type-dependent
// bytes. The order matters, as later writes replace earlier ones and the CRC is taken last.
void ApplySequenceNumberAndBattery(TRegisterImage& AImage, TLoggerType AType, uint8_t AVersion,
                                   const TRestoreBackupChoice& AChoice, TDateTime ANow)
{
    const TRec& row = LoggerTypeTable[AType];
    // Addresses count from 1. One outside the image, such as 0 from a table row, is skipped, so a
    // short image is never written past its end.
    auto put = [&](int AAddress, int AValue) {
        if (AAddress >= 1 && AAddress <= AImage.Size())
            AImage[AAddress] = static_cast<uint8_t>(AValue);
    };
    // Scales the percentage to a 16-bit word, low byte at 16 and high byte at 17. For 50 percent b
    // is 32767.5, which gives high 127 and low 255; 100 percent gives 255 in both.
    const double b = AChoice.BatteryPercent * 65535.0 / 100.0;
    const int high = static_cast<int>(b / 256.0);
    put(17, high);
    put(16, static_cast<int>(b - 256.0 * high));

    int year, month, day, hour, minute, second, msec;
    DecodeDateTime(ANow, year, month, day, hour, minute, second, msec);
    // Two-digit year: 2024 gives 24 and 1999 gives 99.
    const int year2 = year >= 2000 ? year - 2000 : year % 100;
    // The same moment goes in twice with different byte orders, at 18-23 and at 24-29, both with
    // the seconds as 0. The values are plain binary, not BCD: minute 45 is stored as 45.
    put(18, day);
    put(19, month);
    put(20, year2);
    put(21, 0);
    put(22, minute);
    put(23, hour);
    put(24, year2);
    put(25, month);
    put(26, day);
    put(27, hour);
    put(28, minute);
    put(29, 0);
    for (int a : {39, 57, 58, 47, 48})
        put(a, 0);
    // Low byte first: 300 is stored as 44 and 1.
    put(43, AChoice.SequenceNumber & 0xFF);
    put(44, AChoice.SequenceNumber >> 8);
    put(45, 1);  // backup restored
    const int t = static_cast<int>(AType);
    // Older firmware of these two types gets a fixed value at 49 instead of the one from the type
    // table.
    if (t == TavikCTDNr && AVersion < 8)
        put(49, 1);
    else if (t == TavikMagneticNr && AVersion < 5)
        put(49, 2);
    else
        put(49, row.SVP);
    put(50, t == PelluneGTnr && AVersion == 1 ? 0x8E : row.SVA);
    // Has to come after the general writes to 49 and 50, which it replaces.
    if (t == TavikQuelpNr && QuelpSubType2()) {
        // The 16-bit Quelp keeps its measurement shift and starts its
        // memory pointer at word 1.
        put(40, NewSequenceRecord().MeasurementShift);
        put(48, 0);
        put(49, 0);
        put(50, 1);
    }
    put(row.FlagA, 0);
    put(row.RSACA, row.RSACN);
    // The limit changes only when the user asked for it and the recorder has the feature. The
    // feature goes by CurrentLogger() and not by AType, so both must mean the same recorder.
    if (AChoice.ChangePressureLimit && TFeatureLogicLevel().Supported(CurrentLogger())) {
        TFeatureLogicLevel::SetWorking(AChoice.PressureLimit, AImage);
        TFeatureLogicLevel::SetFactory(CurrentLogger(), AChoice.PressureLimit, AImage);
        put(32, 0);
    }
    // Must stay the last write: a byte changed after it would no longer match the stored CRC.
    StoreImageWord(AImage, CalcRidCrc(AImage, AType, CurrentRidCrcContext(AType, QuelpSubType2())), row.CRCA);
}

namespace {

void Line(TRestoreBackupSeams& S, const QString& AText)
{
    if (S.AddLine)
        S.AddLine(AText);
}

// Replaces the last line, so it belongs after the Line call of the same step.
void Result(TRestoreBackupSeams& S, const QString& AText)
{
    if (S.ReplaceLine)
        S.ReplaceLine(AText);
}

// Identity without the acknowledge on the stationary recorders.
bool IdentifiesWithoutAck(int AType)
{
    return In(AType, {0, 1, 24, 26, 31});
}

}  // namespace

// True only when the image was written. AStage may be null; otherwise it tells how far a failed
// run came: up to Refused the RAM clear has not succeeded, while WriteFailed means the RAM was
// cleared but the image did not get through.
bool RestoreRecorderBackup(TRestoreBackupSeams& S, TRestoreStage* AStage)
{
    TRestoreStage stage = TRestoreStage::NotConnected;
    auto finish = [&](bool AResult) {
        if (AStage)
            *AStage = stage;
        return AResult;
    };
    TCurrentLogger& l = CurrentLogger();
    const TLoggerType type = l.TypeNr();
    const int t = static_cast<int>(type);
    const TRec& row = LoggerTypeTable[type];
    auto fault = [&] {
        EndConnection(type);
        Form2().ComErrorInfo();
    };

    // 1. Connection
    SnmsCheckFault() = false;
    // A Cancel of an earlier job must not end this one before it tries.
    GlobalDelay().Reset();
    GlobalDelay().SetCanceled(false);
    Line(S, QStringLiteral("Connecting to recorder"));
    // 2. The stationary recorders on USB.
    if (!S.WizardDeviceChosen && In(t, {21, 27, 35, 39, 42})) {
        // Without an AskUseUsb callback USB is taken as wanted; without a ConnectUsb callback the
        // connection counts as failed.
        if (!S.AskUseUsb || S.AskUseUsb()) {
            if (!S.ConnectUsb || !S.ConnectUsb())
                return finish(false);
        } else {
            Form2().USB_DisconnectPellune();
        }
    } else {
        Form2().USB_DisconnectPellune();
    }
    // 3. Wake-up
    const int attempts = std::max(1, Retrys());
    // Tries at least once even when Retrys() is 0, and stops as soon as the recorder is connected.
    // A Cancel is noticed before the next attempt.
    for (int i = 0; i < attempts && !RecorderConnected(); ++i) {
        if (GlobalDelay().Canceled())
            break;
        WakeRecorder(type);
    }
    if (!RecorderConnected()) {
        Result(S, QStringLiteral("Connecting to recorder..\tFault"));
        fault();
        return finish(false);
    }
    Result(S, QStringLiteral("Connecting to recorder..\tOK"));
    // Set ahead of the tests, so every return before the RAM is cleared reports Refused, link
    // faults included.
    stage = TRestoreStage::Refused;

    // 4. Type
    bool oldTarvo = false;
    // This one type is not asked, so its version stays as the program already had it.
    if (t != PelluneRoderNr) {
        Line(S, QStringLiteral("Testing for type"));
        bool ok = SendCommandReadReply(row.CmVNr, 2);
        if (ok) {
            const uint8_t code = DataBuffer()[1];
            // Either of two codes is accepted for a type. With a wrong code the link itself has
            // worked, so the error is set by hand for fault() to report.
            ok = code == TypeCodes[static_cast<size_t>(t)] || code == TypeCodesAlt[static_cast<size_t>(t)];
            if (!ok)
                LastComError() = static_cast<TLinkErrorCode>(7);
        }
        if (!ok) {
            Result(S, QStringLiteral("Testing for type..\tFault"));
            fault();
            return finish(false);
        }
        Result(S, QStringLiteral("Testing for type..\tOK"));
        // The image's CRC and the write follow the recorder's own firmware,
        // not the version the program last had in mind.
        const uint8_t version = DataBuffer()[2];
        SetRecordVersion(version);
        // Remembered for step 10, where this firmware needs its own form of the echoed write.
        oldTarvo = t == TavikTarvoNr && version <= 7;
    }

    // 5. Identity
    Line(S, QStringLiteral("Retrieving recorder ID"));
    const bool noAck = IdentifiesWithoutAck(t) || (t == PelluneRoderNr && OldIdentity());
    if (!(noAck ? SendCommandReadReplyNoAck(10, 4) : SendCommandReadReply(10, 4))) {
        Result(S, QStringLiteral("Retrieving recorder ID..\tFault"));
        fault();
        return finish(false);
    }
    Result(S, QStringLiteral("Retrieving recorder ID..\tOK"));

    // 6. Identity test
    Line(S, QStringLiteral("Testing ID"));
    // A mismatch does not end the job by itself: the user may continue, but Cancel is the default
    // button.
    if (!CheckRecorderIdentity()) {
        Result(S, QStringLiteral("Testing ID..\t\tFault"));
        if (ThreadSafeMessageBox(QStringLiteral("Recorder ID error"),
                                 QStringLiteral("The ID does not match\rContinue restoring backup?"),
                                 MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2)
            != IDOK) {
            EndConnection(type);
            return finish(false);
        }
    }
    if (t == PelluneRoderNr) {
        QString m;
        if (!CheckIdGeneration(m)
            && ThreadSafeMessageBox(QStringLiteral("V1 V.S. V2 type errror"),
                                    QStringLiteral("If the ID numbers are correct\rcommunication problems will occure\r")
                                        + m + QStringLiteral("\rThe RBD-ID sets the communication parameters\r"
                                                             "Continue restoring backup?"),
                                    MB_OKCANCEL | MB_ICONERROR | MB_DEFBUTTON2)
                   != IDOK) {
            DisconnectRecorder();
            if (S.ClearLinkPanel)
                S.ClearLinkPanel();
            return finish(false);
        }
    }
    Result(S, QStringLiteral("Testing ID..\t\tOK"));

    // 7. Sequence number and battery
    Line(S, QStringLiteral("Set new sequence number"));
    TRegisterImage& image = ParameterImage();
    TRestoreBackupChoice choice;
    // Word(43) takes in bytes 43 and 44, hence the size test; a shorter image offers 0 as the
    // number.
    choice.SequenceNumber = image.Size() >= 44 ? image.Word(43) : 0;
    // A missing callback counts as Cancel. Up to here neither the image nor the recorder's RAM has
    // been changed.
    if (!S.AskSequenceAndBattery || !S.AskSequenceAndBattery(choice)) {
        EndConnection(type);
        return finish(false);
    }
    // Relies on step 4 having set the recorder's own version, as some of the bytes depend on it.
    ApplySequenceNumberAndBattery(image, type, l.RecVersion(), choice, Now());
    Result(S, QStringLiteral("Set new sequence number\tOK"));

    // 8. RAM
    Line(S, QStringLiteral("Clear RAM"));
    // From here the recorder has lost its RAM contents, so this step waits until every question
    // has been answered.
    if (!(t == PelluneRoderNr && OldIdentity() ? SendCommandReadStatus(13) : SendCommandAck(13))) {
        EndConnection(type);
        return finish(false);
    }
    stage = TRestoreStage::RamCleared;

    // 9. CRC
    const uint16_t crc = CalcRidCrc(image, type, CurrentRidCrcContext(type, QuelpSubType2()));
    // The same calculation as at the end of ApplySequenceNumberAndBattery, so the number shown is
    // the one stored. It has to be in the image before the copy to the buffer, because the write
    // commands are given no image of their own.
    StoreImageWord(image, crc, row.CRCA);
    Line(S, QStringLiteral("The CRC number is = \t") + QString::number(crc));

    // 10. The image
    CopyParameterImageToBuffer();
    Line(S, QStringLiteral("Backup data to recorder"));
    const uint16_t size = l.GetMaxIndSize();
    bool written;
    // The two echoed cases are tested first, since the version limit alone would not single them
    // out. For the rest the limit decides the last argument: with a limit of 5, version 4 is
    // written with 2 and version 5 with 1.
    if (t == PelluneRoderNr && OldIdentity())
        written = SendCommandWriteEchoed(8, size, 2, false);
    else if (oldTarvo)
        written = SendCommandWriteEchoed(8, size, 2, true);
    else if (l.RecVersion() < SettingsByteMinVersion[static_cast<size_t>(t)])
        written = SendCommandWriteAcked(8, size, 2);
    else
        written = SendCommandWriteAcked(8, size, 1);

    // 11. Result
    if (written) {
        stage = TRestoreStage::Written;
        Result(S, QStringLiteral("Backup data to recorder..\tOK"));
        ThreadSafeMessageBox(QStringLiteral("Backup operation"),
                             QStringLiteral("The backup data are in the recorder\rThe recorder is Off-line\r"
                                            "Please connnect again !"),
                             MB_OK | MB_ICONINFORMATION);
        EndConnection(type);
        return finish(true);
    }
    stage = TRestoreStage::WriteFailed;
    Result(S, QStringLiteral("Backup data to recorder..\tFault"));
    // Either way the link error is shown and the connection ended; code 4 adds the warning that
    // the recorder's parameters may be corrupted and asks for another try.
    if (LastComError() == static_cast<TLinkErrorCode>(4)) {
        Form2().ComErrorInfo();
        ThreadSafeMessageBox(QStringLiteral("Data Echo Error"),
                             QStringLiteral("The parameters in the recorder can be corrupted\r"
                                            "Please try the BACKUP operation again"),
                             MB_OK | MB_ICONERROR);
        EndConnection(type);
    } else {
        fault();
    }
    return finish(false);
}

/*
 * Runs the connect as one fixed sequence: USB choice, port checks, link reset, connect dialog,
 * then the steps that make the identified recorder the current one, and last the multi-start
 * question and the burst check. ConnectToRecorder holds that order and reaches the recorder, the
 * files and the windows through the seams of its context, while helpers such as BurstCheckAction
 * and RecorderCaption work from their arguments alone. The seams must be bound before the sequence
 * starts, because calling an empty std::function throws. BindLinkSeams fills the link's share of
 * them.
 */
#include "app/connect_workflow.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "app/main_form_state.h"
#include "app/retrieve_workflow.h"
#include "app/type_ini_file.h"
#include "foundation/current_logger.h"
#include "foundation/event_log.h"
#include "foundation/global_variables.h"
#include "foundation/recorder_state.h"
#include "link/command_primitives.h"
#include "recorder_workflows/connect_and_identify.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "satellite/pthverix_buffers.h"
#include "foundation/message_box.h"
#include "foundation/register_image.h"
#include "foundation/veltara_utils.h"
#include "foundation/type_sets.h"

namespace {

// A register the image does not hold reads as 0. In the burst check a missing row or control byte
// therefore ends in no action, while a missing version counts as version 0.
int Reg(const TRegisterImage& AImage, int AAddress)
{
    return AImage.Contains(AAddress) ? AImage[AAddress] : 0;
}

// Closes the port and waits the pause of a wake-up attempt, so the recorder
// sees the lines drop before the next connect.
void DropLink(TRecorderWorkflowSeams& S, bool ADisconnectLogger)
{
    S.DisconnectRecorder();
    S.SetLinkStatus(QString());
    // True when the user chose to read an on-line recorder again; the plain line reset before a
    // connect passes false and skips this step.
    if (ADisconnectLogger)
        S.LoggerDisconnect();
    S.Wait(S.DelBRetrys());
}

// The multi-start seams are optional, so an unbound one has to read as "off" here instead of
// throwing when called.
bool MultiStartOn(const TRecorderWorkflowSeams& S)
{
    return S.MultiStartMode && S.MultiStartMode();
}

void RunBurstCheck(TRecorderWorkflowSeams& S)
{
    // Works on the type and the RID image as they are after the dialog. The result of either send
    // is not used, so a failed one does not change what the connect returns.
    switch (BurstCheckAction(CurrentLogger().TypeNr(), S.RidImage())) {
    case TBurstAction::ResendBurstRegisters:
        S.ResendBurstRegisters();
        break;
    case TBurstAction::SendStatusHandshake:
        S.SendBurstStatusHandshake();
        break;
    case TBurstAction::WarnUser:
        S.MessageBox(BurstWarningMessage());
        break;
    case TBurstAction::None:
        break;
    }
}

// Whether AFile is one of the connect's files not written ("<file>: <reason>").
bool NamedNotWritten(const QStringList& AFilesNotWritten, const QString& AFile)
{
    // The entries carry native separators while the workflow's paths use '/'. The colon and space
    // end the name, so a file does not match a longer name that starts the same way.
    const QString prefix = QDir::toNativeSeparators(AFile) + QStringLiteral(": ");
    return std::any_of(AFilesNotWritten.begin(), AFilesNotWritten.end(),
                       [&](const QString& AEntry) { return AEntry.startsWith(prefix); });
}

}  // namespace

bool EnsureUsbChoice(bool AProductionMode, const TShowMessage& AMessageBox)
{
    if (!AProductionMode)
        return true;
    // A No does not end the connect: ConnectToRecorder then leaves out the USB connection and goes
    // on with the port.
    return AMessageBox({QStringLiteral("Connect to Recorder"), QStringLiteral("Use USB connection?"),
                        MB_YESNO | MB_ICONQUESTION}) == IDYES;
}

bool IsUsbCapableType(TLoggerType AType)
{
    // All of these are in IsCableConnectedType too, so a USB type whose lines are still on also
    // gets the line reset before the dialog.
    return In(AType, {21, 27, 35, 39, 42});
}

bool IsCableConnectedType(TLoggerType AType)
{
    return In(AType, {0, 1, 21, 26, 27, 28, 30, 31, 35, 39, 42});
}

QString ConnectedLogLine(const QString& ARecorderName, const QString& AModeWord, bool ACrcTestOnRid)
{
    QString line = QStringLiteral("Connected to recorder (") + ARecorderName + QStringLiteral(") Mode: ") + AModeWord;
    if (!ACrcTestOnRid)
        line += QStringLiteral(" CRC was disabled");
    return line;
}

QString RecorderCaption(const QString& ATitle, const QString& ATypeName, const QString& ARecorderName,
                        const QString& ADataPath)
{
    QString caption = ATitle + QStringLiteral(" - ") + ATypeName;
    if (!ARecorderName.isEmpty())
        caption += QStringLiteral(" - ") + ARecorderName;
    return caption + QStringLiteral(" - ") + ADataPath;
}

bool AutomaticRetrievalApplies(const TIdentificationState& AId)
{
    // Only DataRetrieved blocks the question. DataAlreadyRetrieved, which also makes the connect
    // load the MID file, is not consulted.
    return AId.MeasurementsTaken > 0 && AId.MeasurementsInRecorder && AId.RecorderMeasuring && !AId.DataRetrieved;
}

TBurstAction BurstCheckAction(TLoggerType AType, const TRegisterImage& ARid)
{
    if (!In(AType, {PelluneTDNr, PelluneTiltNr, PelluneRoderUsbNr}))
        return TBurstAction::None;
    const int row = Reg(ARid, 59);
    if (row < 1 || row > 7)
        return TBurstAction::None;
    // Each row takes seven registers from 66 on. Row 3 starts at 66 + 7 * 2 = 80, with its
    // interval in 81 (low byte) and 82 (high byte); row 7, the last, starts at 108.
    const int address = 66 + 7 * (row - 1);
    const int control = Reg(ARid, address);
    const int interval = Reg(ARid, address + 1) | (Reg(ARid, address + 2) << 8);
    // Goes on only with bit 0 set, at least one of bits 4 to 6 set and an interval of exactly 1. A
    // control byte of 0x11 passes, 0x01 or 0x10 alone does not.
    if (!(control & 0x01) || !(control & 0x70) || interval != 1)
        return TBurstAction::None;
    const int version = Reg(ARid, 9);
    // The remedy depends on type and version together: a PelluneTiltNr at version 20 gets the
    // warning, at 21 nothing, and a PelluneTDNr is handled at 19 and 20 only.
    if (AType == PelluneTDNr && (version == 19 || version == 20))
        return TBurstAction::ResendBurstRegisters;
    if (AType == PelluneRoderUsbNr && version < 11)
        return TBurstAction::SendStatusHandshake;
    if (AType == PelluneTiltNr && version < 21)
        return TBurstAction::WarnUser;
    return TBurstAction::None;
}

TWorkflowMessage BurstWarningMessage()
{
    return {QStringLiteral("PLEASE NOTE!"),
            QStringLiteral("This logger was last set up with a Burst interval of 1 second.\r"
                           "This can cause unexpectedly high current consumption after disconnection from PC.\r"
                           "In order to prevent that, please:\r"
                           "   1.\tSet the logger up again for Normal-measurment.\r"
                           "   2.\tand then connect back to it.\r"
                           "After that the logger will be in the correct state."),
            MB_ICONWARNING | MB_OK};
}

void SetRecorderFolders(TConnectRequest& ARequest)
{
    const TMainFormState& mf = MainFormState();
    const bool userFolder = CurrentLogger().UserDefOn() && !mf.UserDataPath.isEmpty();
    ARequest.DataRoot = userFolder ? mf.UserDataPath : TypePath();
    ARequest.RecorderSubfolder = !userFolder || TypeIniOptions().UserSubDir;
}

bool ConnectToRecorder(TRecorderWorkflowContext& C, std::optional<bool> AArg, bool ARetrievalFollows)
{
    TRecorderWorkflowSeams& S = C.Seams;
    TWorkflowFiles& F = C.Files;
    const TLoggerType type = CurrentLogger().TypeNr();
    // From the first step on: the USB choice, the port and the lines are the connect's.
    const TLinkHold linkHold(TLinkJob::Connect);

    // With a device already chosen in the wizard neither branch runs. Otherwise a USB-capable type
    // opens USB if wanted, and any other type closes it, so that no USB link of an earlier type
    // stays open.
    if (!S.WizardDeviceChosen()) {
        if (IsUsbCapableType(type)) {
            if (S.EnsureUsbChoice()) {
                S.UsbConnectPellune();
                // UsbConnectPellune returns nothing, so its success can only be read from
                // UsbActive.
                if (!S.UsbActive())
                    return false;
            }
        } else {
            S.UsbDisconnectPellune();
        }
    }

    // Only a call with false checks the type's folder and the port; std::nullopt and true skip
    // both checks.
    if (AArg.has_value() && !*AArg) {
        if (!S.TestPath(F.TypePath) || !S.EnsureComPort())
            return false;
    }

    // With std::nullopt an on-line recorder is accepted without a question. Otherwise the user is
    // asked, and Cancel still returns true because the existing connection stands.
    if (S.Identification().RecorderConnected) {
        if (!AArg.has_value())
            return true;
        const int answer = S.MessageBox({QStringLiteral("Connect to Recorder"),
                                         QStringLiteral("The recorder is already on-line!\rWant to retrieve RID again?"),
                                         MB_OKCANCEL | MB_ICONQUESTION});
        if (answer != IDOK)
            return true;
        if (S.PortLinesOn())
            DropLink(S, true);
    }

    // Lines can still be on although no recorder is connected, and a cable type needs them dropped
    // before the dialog. If the block above has just dropped them, this test fails and the pause
    // is not spent twice.
    if (IsCableConnectedType(type) && S.PortLinesOn() && type != PTHverixNr)
        DropLink(S, false);

    // Stays on until the function ends. Both exits below switch it off again, and a new return
    // added in between must do the same.
    S.SetShowComErrors(true);
    if (!S.RunConnectDialog()) {
        S.SetShowComErrors(false);
        return false;
    }

    // The connect may have switched the program to the recorder's type:
    // from here on the logger's type counts, not the one chosen before.
    TCurrentLogger& logger = CurrentLogger();
    S.SetCaption(RecorderCaption(S.Title(), logger.LoggerTypeName(), logger.RecorderName, F.DataPath));
    // A copy taken once after the dialog, on which the steps below decide. Only after a retrieval
    // without data is the live state asked again, since the link may have been lost meanwhile.
    const TIdentificationState id = S.Identification();
    S.LogEvent(ConnectedLogLine(logger.RecorderName, GetRecorderModeWord(S.RidImage()), id.CrcTestOnRid));

    bool result = false;
    if (id.RecorderConnected) {
        // The tag's section sizes, from the RAM just read (as its RAM file gives them).
        if (logger.TypeNr() == PTHverixNr)
            PtHverixSectionSizes().TakeFromRam(RAMImage().Data(), RAMImage().Size());
        S.ShowRecentItems(UpdateRecentList(F.RecentRecorders, F.RecorderFileName, false,
                                           QString::fromLatin1(RecentRecordersPrefix)));
        S.WriteTypeIniFile();
        S.EnableNewTypeAndOpen(false);
        logger.RecorderNotSelected = false;
        S.ResetReconversionToRecorderInfo();

        // The recorder's own list replaces the previous recorder's.
        F.RecentMeasurements.clear();
        // Fills F.RecentMeasurements through the seam, so the list must be cleared before this
        // call and shown after it.
        S.ReadRecIniFile();
        S.ShowRecentItems(UpdateRecentList(F.RecentMeasurements, QString(), true,
                                           QString::fromLatin1(RecentMeasurementsPrefix)));

        // Retrieved data makes the MID file the preferred source. If it cannot be read, the RID
        // image stands in for it, except in multi-start mode, where neither is applied.
        if (id.DataRetrieved || id.DataAlreadyRetrieved) {
            if (S.ReadMIDFile(F.DataFileName))
                S.UseMidImage();
            else if (!MultiStartOn(S))
                S.UseRidImageAsMid();
        }

        // A report the closing box named as not written is not looked for
        // again: a second box would only say it is missing.
        const auto showReport = [&](const QString& AFile) {
            // Both tests must hold to skip a report. One that exists is shown even if writing it
            // failed, and one missing without a named reason still reaches LoadTableText, which
            // reports it.
            if (!QFileInfo(AFile).isFile() && NamedNotWritten(id.FilesNotWritten, AFile))
                return;
            S.LoadTableText(AFile);
        };
        showReport(ChangeFileExt(F.RecorderFileName, QStringLiteral(".RIT")));
        showReport(ChangeFileExt(F.RecorderFileName, QStringLiteral(".RCI")));
        if (!id.CrcTestOnRid && id.NewSequenceSettingsDiffer)
            showReport(ChangeFileExt(F.DataFileName, QStringLiteral(".DMD")));

        // AskRetrieveRecorderData stands last so that the question can appear only when a
        // retrieval applies and no wizard step is going to do it.
        if (!ARetrievalFollows && AutomaticRetrievalApplies(id) &&
            AskRetrieveRecorderData(F.AutoDataRetrieve, S.AskRetrieve, S.WriteTypeIniFile)) {
            // Without bytes no results are shown, and New type and Open are enabled again only if
            // the connection is gone. The connect itself still counts as successful.
            if (const TRetrievalRun run = S.RunDataRetrieval(false, false); run.Bytes > 0)
                ShowRetrievalResults(C, true, run);
            else if (!S.Identification().RecorderConnected)
                S.EnableNewTypeAndOpen(true);
        }
        result = true;
    }

    if (AArg.has_value() && MultiStartOn(S)) {
        const int answer = S.MessageBox(
            {QStringLiteral("Multi Start Mode"),
             QStringLiteral("The recorder\u00B4s new measurement sequence settings are:   \r\rStart time: ") +
                 (S.MultiStartSettingsText ? S.MultiStartSettingsText() : QString()),
             MB_OKCANCEL | MB_ICONQUESTION});
        // OK leaves the result of the steps above as it is; Cancel ends the mode and lets the
        // caller go on.
        if (answer == IDOK) {
            S.ProgramAndStartSequence();
        } else {
            S.SetMultiStartMode(false);
            result = true;
        }
    }
    // Asked anew because Cancel may just have switched the mode off, in which case the burst check
    // belongs to this same connect.
    if (!MultiStartOn(S))
        RunBurstCheck(S);

    S.SetShowComErrors(false);
    return result;
}

namespace {
// Command that writes the burst-interval registers.
constexpr uint8_t BurstRegistersCommand = 21;
constexpr int BurstRegistersAddress = 129;
constexpr int BurstRegistersCount = 4;
}  // namespace

void BindLinkSeams(TRecorderWorkflowSeams& S)
{
    S.MessageBox = [](const TWorkflowMessage& m) { return ThreadSafeMessageBox(m.Caption, m.Text, m.Type); };
    // Holds S by reference, so S must outlive its own seams. In return MessageBox is looked up at
    // each call, and one bound later is used.
    S.EnsureUsbChoice = [&S] { return EnsureUsbChoice(ProductionMode(), S.MessageBox); };
    S.UsbActive = [] { return Form2().UsbActive(); };
    S.UsbDisconnectPellune = [] { Form2().USB_DisconnectPellune(); };
    S.PortLinesOn = [] { return PortLinesOn().load(); };
    S.DisconnectRecorder = [] { DisconnectRecorder(); };
    S.LoggerDisconnect = [] { TLogger::Disconnect(); };
    S.SetLinkStatus = [](const QString& text) {
        // Without a hook the text is dropped, so the workflow also runs with no status panel.
        if (LinkUiHooks().SetStatusPanel)
            LinkUiHooks().SetStatusPanel(2, text);
    };
    S.Wait = [](int ms) { GlobalDelay().Delay(ms); };
    S.DelBRetrys = [] { return DelBRetrys(); };
    S.SetShowComErrors = [](bool on) { ShowComErrors() = on; };
    // The return type is spelled out because the lambda would otherwise return a copy, leaving the
    // seam's reference pointing at a destroyed temporary.
    S.RidImage = []() -> const TRegisterImage& { return RIDImage(); };
    S.ResendBurstRegisters = [] {
        // The command buffer is shared: what it held is put back afterwards.
        std::vector<uint8_t>& buffer = DataBuffer();
        const std::array<uint8_t, BurstRegistersCount> kept{buffer[1], buffer[2], buffer[3], buffer[4]};
        // Register 129 goes to position 1 and 132 to position 4, so the buffer needs at least five
        // bytes. A register missing from the RID image is sent as 0.
        for (int i = 0; i < BurstRegistersCount; ++i)
            buffer[static_cast<size_t>(i + 1)] =
                RIDImage().Contains(BurstRegistersAddress + i) ? RIDImage()[BurstRegistersAddress + i] : 0;
        const bool ok = SendCommandWriteEchoed(BurstRegistersCommand, BurstRegistersCount, 1, true);
        // The outcome is already held in ok, so the bytes are put back after a failed send as
        // well.
        for (int i = 0; i < BurstRegistersCount; ++i)
            buffer[static_cast<size_t>(i + 1)] = kept[static_cast<size_t>(i)];
        return ok;
    };
    S.SendBurstStatusHandshake = [] { return SendCommandAck(BurstRegistersCommand); };
    S.LogEvent = [](const QString& line) { return EventLog::RegisterEvent(line); };
}

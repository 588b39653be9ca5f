/*
 * Connects the Settings menu items to their dialogs and saves what the user accepted.
 * BindSettingsCommands hands the main form one lambda per menu item; a lambda opens its dialog and
 * goes on to save or apply only when the dialog reports OK. Most items write the type's settings
 * file, while the out-of-range limits and corrections go through PersistBoth, which may write the
 * recorder's file too. The directory and serial port commands first check that no recorder is
 * connected. SerialPorts also works on the shared port number and line state, and puts them back
 * on Cancel.
 */
#include "app/ui/settings_commands.h"

#include <QString>

#include "app/main_form_state.h"
#include "app/recorder_ini_file.h"
#include "app/recorder_type_switching.h"
#include "app/settings_options.h"
#include "app/ui/main_form.h"
#include "app/ui/pasteurisation_form.h"
#include "app/ui/settings_forms.h"
#include "conversion/settings_rules.h"
#include "conversion/ui/activity_form.h"
#include "conversion/ui/settings_forms.h"
#include "foundation/current_logger.h"
#include "foundation/general_type.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/ui/connection_wizard.h"
#include "link/ui/link_option_forms.h"

namespace {

// The type's settings file, and the recorder's when one is selected.
void PersistBoth(TMainForm& AForm)
{
    AForm.WriteTypeIniFile();
    // A failure here is only reported: the type's file has already been written and stays as it
    // is.
    if (!CurrentLogger().RecorderNotSelected) {
        QString error;
        if (!WriteRecIniFile(&error))
            ThreadSafeMessageBox(QStringLiteral("Settings"), error, MB_OK | MB_ICONERROR);
    }
}

void SelectDataDirectories(TMainForm& AForm)
{
    // Leaves without a message while a recorder is connected, unlike SerialPorts, which tells the
    // user why.
    if (RecorderConnected())
        return;
    if (!TSetDirDlg::Execute(&AForm))
        return;
    AForm.WriteTypeIniFile();
    // The hook may be unset, so it is tested before the call.
    if (CurrentLogger().RecorderNotSelected && RecorderTypeSwitchHooks().UpdateCaption)
        RecorderTypeSwitchHooks().UpdateCaption();
}

void SerialPorts(TMainForm& AForm)
{
    if (RecorderConnected()) {
        ThreadSafeMessageBox(QString(),
                             QStringLiteral("The recorder is on-line!\rBefore changing com ports the recorder must be off-line"),
                             MB_OK | MB_ICONWARNING);
        return;
    }
    // ComPortNumber and PortLinesOn give access to shared state that is assigned below, so the old
    // values are copied before the dialog opens.
    const QString oldPort = ComPortNumber();
    const bool linesWereOn = PortLinesOn();
    bool power = linesWereOn;
    QString port = oldPort;
    const bool ok = TComForm::Execute(power, port, SystemSerialPorts(), &AForm);
    if (ok) {
        ComPortNumber() = port;
        AForm.WriteTypeIniFile();
        // Only a new port with power on gets this short animation in the status panel; the port
        // has been stored by now, so the comparison needs the copy in oldPort.
        if (ComPortNumber() != oldPort && power) {
            for (const char* text : {"**   ", "   **", "*****", "     "}) {
                AForm.SetStatusPanel(spLinkState, QString::fromLatin1(text));
                GlobalDelay().Delay(100, true);
            }
        }
        if (power) {
            AForm.ActivateComPort();
        } else {
            // The hold is a local of this branch, so it spans both the disconnect and the clearing
            // of the status text.
            const TLinkHold linkHold(TLinkJob::PortSetup);
            DisconnectRecorder();
            AForm.SetStatusPanel(spLinkState, QStringLiteral("     "));
        }
    } else {
        // On Cancel the old port is back in place before ActivateComPort runs, so the lines come
        // up on the port they were on.
        ComPortNumber() = oldPort;
        if (linesWereOn)
            AForm.ActivateComPort();
        else
            PortLinesOn() = false;
    }
    AForm.UpdateStatusBarConnectionInfo(false);
}

void OutOfRangeLimits(TMainForm& AForm)
{
    // The recorder type decides which limits dialog fits; for None the command does nothing.
    const TOorDialogKind kind = OorDialogFor(CurrentLogger().TypeNr());
    if (kind == TOorDialogKind::None || !TDefOorForm::Execute(kind, &AForm))
        return;
    // Saved before the corrections dialog opens, so cancelling that second dialog keeps the
    // accepted limits.
    PersistBoth(AForm);
    if (TDefOorCorrForm::Execute(&AForm))
        PersistBoth(AForm);
}

}  // namespace

void BindSettingsCommands(TMainForm& AForm)
{
    // The lambdas keep this plain pointer, so the form has to outlive its bound actions.
    TMainForm* form = &AForm;
    AForm.BindAction(QStringLiteral("Directories1"), [form] { SelectDataDirectories(*form); });
    AForm.BindAction(QStringLiteral("TemperatureFormat1"), [form] {
        // The logger is looked up on each click and not at binding time, so the dialog follows the
        // recorder type selected at that moment.
        const TCurrentLogger& logger = CurrentLogger();
        if (TUnitsForm::Execute(UnitsDialogFor(logger.TypeNr(), ApplicationType(), logger.RecVersion()), form))
            form->WriteTypeIniFile();
    });
    AForm.BindAction(QStringLiteral("DataFileFormat1"), [form] {
        if (TDatDefForm::Execute(form))
            form->WriteTypeIniFile();
    });
    AForm.BindAction(QStringLiteral("ConnectDefinition1"), [form] {
        if (TConDefForm::Execute(form))
            form->WriteTypeIniFile();
    });
    // The save step travels as a callback here, since this dialog gives no result to test.
    AForm.BindAction(QStringLiteral("UploadDefinition1"),
                     [form] { ShowRetrieveDataOptions([form] { form->WriteTypeIniFile(); }, form); });
    AForm.BindAction(QStringLiteral("DefRecov"), [form] {
        if (TConvDefForm::Execute(form))
            form->WriteTypeIniFile();
    });
    AForm.BindAction(QStringLiteral("OORUserDef"), [form] { OutOfRangeLimits(*form); });
    AForm.BindAction(QStringLiteral("CorrDef"), [form] {
        if (TDefOorCorrForm::Execute(form))
            PersistBoth(*form);
    });
    AForm.BindAction(QStringLiteral("SerialPorts1"), [form] { SerialPorts(*form); });
    AForm.BindAction(QStringLiteral("Parameters1"), [form] {
        const bool stationary = IsResetPulseType(static_cast<int>(CurrentLogger().TypeNr()));
        if (stationary ? ExecuteStationaryCPForm(form) : ExecuteCPForm(form))
            form->WriteTypeIniFile();
    });
    AForm.BindAction(QStringLiteral("BaudTrim1"), [form] {
        // The step goes in as the current index and comes back as the user's choice; working on a
        // copy means Cancel applies nothing.
        int step = BaudTrimIndex();
        if (TFormTuneBaudrate::Execute(step, form))
            ApplyBaudTrim(step);
    });
    // The result is not needed: TSettingsGUI::Execute stores its own pages and reports its own
    // errors.
    AForm.BindAction(QStringLiteral("Update1"), [form] { TSettingsGUI::Execute(form); });
    AForm.BindAction(QStringLiteral("ActivityDefinition1"), [form] {
        if (TActivityForm::Execute(form))
            form->WriteTypeIniFile();
    });
    AForm.BindAction(QStringLiteral("Pasteurisation1"), [form] {
        if (ExecuteSetCovForm(form))
            form->WriteTypeIniFile();
    });
}

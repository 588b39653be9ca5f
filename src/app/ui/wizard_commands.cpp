/*
 * Fills the shared table of wizard steps with lambdas that act on the main window, the link and
 * the recorder workflows, then registers the wizards and ties them to their menu items. A click
 * finds the handler by its item name and gives it to the wizard panel, which runs it. The
 * workflows must exist before binding, because the steps that connect and retrieve are set only if
 * they are found then. The lambdas keep plain pointers to the form and the workflows, so both must
 * outlive any wizard run.
 */
#include "app/ui/wizard_commands.h"

#include "app/multi_start.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <optional>

#include "app/main_form_messages.h"
#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/ui/main_form.h"
#include "app/convert_directory.h"
#include "app/type_ini_file.h"
#include "app/ui/main_form_workflows.h"
#include "app/ui/reconversion_commands.h"
#include "app/ui/wizard_convert_directory_form.h"
#include "app/ui/wizard_handler_form.h"
#include "app/wizard_definitions.h"
#include "foundation/current_logger.h"
#include "foundation/message_box.h"
#include "foundation/recorder_state.h"
#include "foundation/windows_utils.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "link/serial_transport.h"
#include "link/ui/connection_wizard.h"
#include "programming/ui/battery_life_form.h"

namespace {

void BindItem(TMainForm& AForm, TWizardHandler& AHandler)
{
    const QString item = AHandler.MenuItem();
    // Only the item name is captured; the handler and the panel are looked up at each click. If
    // either is absent, the click does nothing.
    AForm.BindAction(item, [item] {
        TWizardHandler* handler = RegisteredWizard(item);
        if (handler && WizardHandlerForm())
            WizardHandlerForm()->Run(*handler);
    });
}

}  // namespace

void BindWizardCommands(TMainForm& AForm)
{
    TMainForm* form = &AForm;
    // A reference to the shared table, not a copy: the assignments below stay in force after this
    // function returns, and a second call replaces them.
    TWizardSteps& s = WizardSteps();
    s.RecorderConnected = [] { return RecorderConnected(); };
    s.MultiStartMode = [] { return MultiStartModeOn(); };
    s.MessageBox = [](const QString& ACaption, const QString& AText, int AFlags) {
        return ThreadSafeMessageBox(ACaption, AText, AFlags);
    };
    s.CurrentType = [] { return CurrentLogger().TypeNr(); };
    s.SelectRecorderType = [form] {
        // The menu rules are applied only after a type was really selected. On false the menus
        // stay as they were.
        if (!form->SelectRecorderType())
            return false;
        form->ApplyTypeMenuRules(TTypeRuleMoment::NewTypeCommand);
        return true;
    };
    // The pointer is taken once, here. Without workflows these four steps keep whatever they held
    // before.
    if (TMainFormWorkflows* w = MainFormWorkflows()) {
        s.ConnectToRecorder = [w] { return w->Connect(std::nullopt); };
        s.ConnectBeforeRetrieval = [w] { return w->Connect(std::nullopt, true); };
        // The ordinary retrieval passes no value for the optional argument, while the quick one
        // below passes an explicit false.
        s.RetrieveRecorderData = [w] { return w->Retrieve(std::nullopt); };
        s.QuickRetrieve = [w] { return w->Retrieve(false); };
    }
    // The port search: the serial ports the connection wizard lists.
    s.PortNames = [] {
        // The list is flat, with two strings per port, and only the first of each pair is kept:
        // from a, b, c, d the result is a, c.
        const QStringList pairs = SystemSerialPorts();
        QStringList names;
        for (int i = 0; i < pairs.size(); i += 2)
            names << pairs[i];
        return names;
    };
    s.ProbePort = [](const QString& APort) { return ProbeComPort(SerialPortDeviceName(APort), 9600); };
    s.ConnectRecorder = [] { return ::ConnectRecorder(CurrentLogger().TypeNr()); };
    s.DisconnectRecorder = [] { ::DisconnectRecorder(); };
    s.ComPortNumber = [] { return ::ComPortNumber(); };
    // ComPortNumber() returns a reference, so this assignment changes the link's own setting, the
    // one the step above reads.
    s.SetComPortNumber = [](const QString& APort) { ::ComPortNumber() = APort; };
    s.SetLinkStatus = [form](const QString& AText) {
        form->SetStatusPanel(spLinkState, AText);
        form->UpdateStatusBarConnectionInfo(false);
    };
    s.WriteTypeIniFile = [form] { form->WriteTypeIniFile(); };
    s.SetBatteryLife = [](uint16_t& AWord) { return TBatteryLifeForm::Execute(AWord); };
    // Posted: the wizard starts again once the current run has returned.
    s.PostWizardCommand = [form](const QString& AItem) {
        // With the form as context, a call still waiting in the queue is dropped if the form is
        // destroyed.
        QMetaObject::invokeMethod(
            form,
            [form, AItem] {
                // Whether the item is enabled is tested when the queued call runs, not when it is
                // posted, so the state the finished run leaves behind decides.
                if (QAction* a = form->Action(AItem); a && a->isEnabled())
                    a->trigger();
            },
            Qt::QueuedConnection);
    };

    // The folder conversion: its form lives as long as the window, so the
    // choices of the last run come back.
    auto* source = new TWizardConvertDirectoryForm(form);
    // The form owns the dialog and deletes it, while the step table can live on. The guarded
    // pointer then turns null, and the steps return false instead of using a deleted dialog.
    QPointer<TWizardConvertDirectoryForm> sourceForm(source);
    s.SourcePath = [sourceForm] { return sourceForm && sourceForm->exec() == QDialog::Accepted; };
    s.ConvertFiles = [form, sourceForm] {
        TMainFormWorkflows* w = MainFormWorkflows();
        if (!sourceForm || !w)
            return false;
        // One job from the first file to the last: each file's reconversion
        // is a step of it.
        const TLinkHold job(TLinkJob::DirectoryConversion);
        // The check boxes are read once before the conversion starts, so one set of choices holds
        // for every file.
        TConvertDirectoryOptions options;
        options.ViewOld = sourceForm->ViewOld->isChecked();
        options.ViewDAT = sourceForm->ViewDAT->isChecked();
        options.ViewDAB = sourceForm->ViewDAB->isChecked();
        TConvertDirectorySeams seams;
        seams.OpenMeasurement = [w](const QString& ARid, const QString& AMid) {
            return w->OpenStoredMeasurement(ARid, AMid);
        };
        seams.Reconvert = [form] {
            // The wizard shows the files itself, as the user chose.
            bool& view = TypeIniOptions().AfterReconViewDAT;
            // The option is switched off just for this reconversion and then put back. If it was
            // true, the reconversion sees false and later code finds true again.
            const bool keep = view;
            view = false;
            ReconvertCurrentMeasurement(*form);
            TypeIniOptions().AfterReconViewDAT = keep;
        };
        seams.ViewData = [w](const QString& AFile, int AKind) { w->ViewData(AFile, AKind); };
        seams.Error = [](const QString& AText) {
            ThreadSafeMessageBox(QStringLiteral("Convert All Files In Directory"), AText, MB_OK | MB_ICONERROR);
        };
        // The path was checked as a directory when the dialog was accepted, and the text is read
        // from the dialog again here.
        return ConvertDirectory(sourceForm->PathTxt->text(), options, seams);
    };

    TWizardHandler& ports = RegisterHarnelConnectionWizard(QStringLiteral("Wizard_HarnelConnection"));
    BindItem(AForm, ports);
    // The type's wording: the window sets the item's caption, the panel's
    // title follows.
    TRecorderTypeSwitchHooks& hooks = RecorderTypeSwitchHooks();
    // The capture copies the hook already installed before the assignment replaces it, so the
    // earlier caption code still runs first. Binding a second time would wrap the hook once more.
    hooks.SetConnectionWizardCaption = [caption = hooks.SetConnectionWizardCaption](const QString& ACaption) {
        if (caption)
            caption(ACaption);
        // Looked up by name at each change of type, so the title is set only while the wizard is
        // registered.
        if (TWizardHandler* h = RegisteredWizard(QStringLiteral("Wizard_HarnelConnection")))
            h->SetTitle(ACaption);
    };
    // Each register call returns its handler, and BindItem reads the menu item name from it.
    // Registering alone would leave the menu item without an action.
    BindItem(AForm, RegisterStartRecorderWizard(QStringLiteral("Wizard_StartRecorder")));
    BindItem(AForm, RegisterRetrieveAndViewWizard(QStringLiteral("Wizard_RetrieveandViewData")));
    BindItem(AForm, RegisterQuickRetrieveWizard(QStringLiteral("Wizard_QuickRetrieveandRestartRecorder")));
    BindItem(AForm, RegisterConvertDirectoryWizard(QStringLiteral("Wizard_ConvertAllFilesInDirectory")));
    BindItem(AForm, RegisterChangeBatteryWizard(QStringLiteral("Wizard_ChangeBatteryLife")));
    BindItem(AForm, RegisterTestHrCalculationsWizard(QStringLiteral("Wizard_TestHRcalculations")));
}

/*
 * Binds the link tools and supplies the two wizards with the steps they need from the main window.
 * Each wizard is registered under its menu entry's name and looked up by that name when it runs.
 * The RF wizard has a second way in, a request server for other programs, which starts the same
 * registered wizard as the menu.
 */
#include "app/ui/link_tool_commands.h"

#include <QApplication>
#include <QDir>
#include <QMdiArea>

#include "app/main_form_state.h"
#include "app/new_constants_wizard.h"
#include "app/rf_wizard.h"
#include "app/ui/backup_restore_form.h"
#include "app/ui/main_form.h"
#include "app/ui/new_rec_form.h"
#include "app/ui/wizard_handler_form.h"
#include "app/wizard_definitions.h"
#include "data/data_set.h"
#include "data/ui/child_windows.h"
#include "data/ui/group_viewer.h"
#include "data/ui/tabular_forms.h"
#include "foundation/current_logger.h"
#include "foundation/message_box.h"
#include "foundation/text_codec.h"
#include "link/connection.h"
#include "link/link_owner.h"
#include "recorder_workflows/mes_retrieval.h"
#include "recorder_workflows/ui/mag_user_cal_form.h"
#include "link/ui/recorder_command_form.h"
#include "online/online_state.h"

namespace {

// Quietly does nothing when no wizard is registered under the name or the handler form does not
// exist.
void RunRegisteredWizard(const QString& AItem)
{
    TWizardHandler* handler = RegisteredWizard(AItem);
    if (handler && WizardHandlerForm())
        WizardHandlerForm()->Run(*handler);
}

void RetrieveMesData()
{
    // Held until the function returns, so the link stays taken while the closing message is up and
    // the menus that could start another link job remain disabled.
    const TLinkHold linkHold(TLinkJob::Download);
    TRetrieveMESData mes;
    const TMesTransferResult r = mes.Execute();
    try {
        // Runs even after an incomplete transfer, so the pages that were read can still be seen.
        // If the dump cannot be converted or opened, that error is the only message.
        TTabularGraphForm::OpenGraphFile(mes.Dump2Compare(MainFormState().DataFileName), false);
    } catch (const std::exception& e) {
        ThreadSafeMessageBox(QStringLiteral("Retrieve MES Data"), QString::fromLocal8Bit(e.what()),
                             MB_OK | MB_ICONERROR);
        return;
    }
    if (r.Complete()) {
        ThreadSafeMessageBox(QCoreApplication::applicationName(), QStringLiteral("Done"), MB_OK);
        return;
    }
    // Never a success with pages missing: the files hold the pages read.
    const QString text = !r.Started
                             ? QStringLiteral("The recorder did not answer the start of the MES retrieval")
                             : QStringLiteral("The MES retrieval ended early: %1 of %2 pages read\r"
                                              "The files hold the records of the pages read")
                                   .arg(r.PagesRead)
                                   .arg(r.PagesAsked);
    ThreadSafeMessageBox(QStringLiteral("Retrieve MES Data"), text, MB_OK | MB_ICONWARNING);
}

}  // namespace

void BindLinkToolCommands(TMainForm& AForm)
{
    TMainForm* form = &AForm;
    AForm.BindAction(QStringLiteral("Script1"), [form] {
        auto* window = new TRecorderCommandForm(form);
        ShowWindowInside(window, form->MdiArea());
    });
    AForm.BindAction(QStringLiteral("MagUserCal"), [] { TMagUserCalForm::Execute(); });
    AForm.BindAction(QStringLiteral("RetrieveMESData"), [] { RetrieveMesData(); });

    // Insert New Calibration Constants.
    NewConstantsSteps().SwitchToPelluneRoder = [form] {
        // The switch is tried only when another type is current, because it also closes the child
        // windows; a failed switch makes this step false.
        return CurrentLogger().TypeNr() == PelluneRoderNr || form->SwitchRecorderType(PelluneRoderNr, true);
    };
    // The new constants go to the recorder as a backup restore of the image.
    NewConstantsSteps().RestoreRecorderBackup = [form] { return RunRestoreRecorderBackup(form, true); };
    const QString constantsItem = QStringLiteral("InsertNewConstants");
    RegisterNewConstantsWizard(constantsItem);
    AForm.BindAction(constantsItem, [constantsItem] { RunRegisteredWizard(constantsItem); });

    // RF-Wizard, and its request from other programs.
    TRfWizardSteps& rf = RfWizardSteps();
    rf.ChooseType = [](const RArrayOfLoggerType& ATypes, TLoggerType ACurrent) -> std::optional<TLoggerType> {
        // Holds the current type going in and the chosen one coming out; a cancelled choice
        // returns no value, so it cannot be taken for choosing the current type again.
        TLoggerType t = ACurrent;
        if (!TNewRecForm::GetRecorderType(ATypes, t))
            return std::nullopt;
        return t;
    };
    rf.SwitchRecorderType = [form](TLoggerType AType) { return form->SwitchRecorderType(AType, true); };
    rf.CreateNewGroup = [] {
        // No viewer is made for the applications that BindGroupCommands leaves out; creating a
        // group then reports false.
        TGroupViewerForm* viewer = TGroupViewerForm::Instance();
        return viewer && viewer->CreateNewGroup();
    };
    const QString rfItem = QStringLiteral("WizardTelemetry");
    rf.RunWizard = [rfItem] { RunRegisteredWizard(rfItem); };
    // Sees modal windows of this program only, not those of other programs.
    rf.ModalWindowOpen = [] { return QApplication::activeModalWidget() != nullptr; };
    RegisterRFWizard(rfItem);
    AForm.BindAction(rfItem, [rfItem] { RunRegisteredWizard(rfItem); });
    // The main window is its parent, so the server ends with the window that the steps above refer
    // to.
    auto* server = new TRfWizardRequestServer(form);
    server->setObjectName(QStringLiteral("RfWizardRequestServer"));
    // Listening starts last, when the steps are filled in and the wizard is registered, so an
    // early request finds everything in place.
    server->Listen(RfWizardServerName());
}

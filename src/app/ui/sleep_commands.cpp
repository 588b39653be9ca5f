/*
 * Binds the sleep, disconnect and production test operations to the main window's actions, the
 * connection wizard and the wizard steps. One shared set of callbacks serves them all: each bound
 * command holds a strong reference to it, while this code keeps only a weak one for lookups. Some
 * callbacks capture the form by reference, so none of them may run once the form is destroyed.
 */
#include "app/ui/sleep_commands.h"

#include <memory>

#include "app/main_form_state.h"
#include "app/sleep_workflow.h"
#include "app/wizard_definitions.h"
#include "app/ui/main_form.h"
#include "foundation/current_logger.h"
#include "recorder_workflows/connect_and_identify.h"
#include "recorder_workflows/ui/connect_window.h"
#include "link/ui/connection_wizard.h"
#include "link/ui/retrieve_data_form.h"
#include "recorder_workflows/ui/old_sleep_window.h"
#include "recorder_workflows/ui/sleep_window.h"
#include "programming/memory_erase.h"
#include "sequence_dialogs/ui/small_forms.h"

namespace {

std::shared_ptr<TSleepSeams> MakeSeams(TMainForm& form)
{
    auto S = std::make_shared<TSleepSeams>();
    BindSleepLinkSeams(*S);
    // The production line's connect: no closing state box.
    S->RunQuickConnect = [&form] {
        TConnectRequest request;
        request.Quiet = 1;
        // The type's data folder, again after a switch to the recorder's type.
        request.FoldersAfterTypeChange = [](TConnectRequest& ARequest) { ARequest.DataRoot = MainFormState().PriTypeDir; };
        // Called once by hand so that the first connect gets its DataRoot by the same rule as one
        // after a type change; PriTypeDir is read at each call, not at binding.
        request.FoldersAfterTypeChange(request);
        const TConnectResult r = RunConnectDialog(request);
        // A failed or cancelled connect leaves the previous data path and file names as they were.
        if (r.Success()) {
            form.SetDataPath(r.DataPath);
            MainFormState().RecorderFileName = r.RecorderFileName;
            MainFormState().DataFileName = r.DataFileName;
            form.LastRecorderName = r.LastRecorderName;
        }
        return r.Success();
    };
    // DataFileName is read when the retrieval runs, so it is the name a preceding successful
    // RunQuickConnect stored.
    S->RunQuickRetrieval = [&form] {
        return TRDform::RunDataRetrieval(false, true, MainFormState().DataFileName, &form);
    };
    S->Repaint = [&form] { form.repaint(); };
    // The Tarvo-F's whole flash, behind its window; the log line gives the
    // pages and sectors the erase reached.
    S->EraseWholeFlash = [](int& APages, int& ASectors) {
        // The erase has to return before its progress is read; the counts are handed out after a
        // failed erase too.
        const bool erased = TETMMFForm::EraseTotalTarvoF();
        APages = EraseProgress().CurrentPage;
        ASectors = EraseProgress().CurrentSector;
        return erased;
    };
    return S;
}

std::weak_ptr<TSleepSeams>& bound()
{
    static std::weak_ptr<TSleepSeams> seams;
    return seams;
}

}  // namespace

// The lock is released at the end of this statement, so the returned pointer keeps nothing alive:
// use it at once and do not store it.
const TSleepSeams* BoundSleepSeams() { return bound().lock().get(); }

void BindSleepCommands(TMainForm& AForm)
{
    InstallSleepWindowHooks();
    InstallOldSleepWindowHooks();
    std::shared_ptr<TSleepSeams> seams = MakeSeams(AForm);
    bound() = seams;
    AForm.BindAction(QStringLiteral("Disconnect1"), [seams] { SleepAndDisconnectRecorder(*seams, false); });
    ConnectionWizardActions().SleepAndDisconnectRecorder = [seams] { return SleepAndDisconnectRecorder(*seams, false); };
    WizardSteps().SleepAndDisconnectRecorder = [seams] { return SleepAndDisconnectRecorder(*seams, std::nullopt); };
    // A new battery: the sleep that writes the battery life (and the PC time).
    WizardSteps().WriteBatteryLife = [seams](uint16_t AWord) {
        return seams->ActivateSleepMode(false, false, 1, AWord, true);
    };
    AForm.BindAction(QStringLiteral("RecorderF12Test"), [seams] { RunProductionTest(*seams, true); });
    AForm.BindAction(QStringLiteral("RecorderF8"), [seams] { RunProductionTest(*seams, false); });
}

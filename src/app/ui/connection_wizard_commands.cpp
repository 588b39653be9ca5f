/*
 * Fills the wizard's shared action table with callbacks into the main window and its workflows,
 * then gives three menu entries the same wizard start.
 */
#include "app/ui/connection_wizard_commands.h"

#include "app/ui/main_form.h"
#include "app/ui/main_form_workflows.h"
#include "link/ui/connection_wizard.h"

void BindConnectionWizard(TMainForm& AForm)
{
    TConnectionWizardActions& a = ConnectionWizardActions();
    TMainForm* form = &AForm;
    a.ActivateComPort = [form] { form->ActivateComPort(); };
    // Without workflows the recorder actions are left as they were; the port action and the menu
    // entries are still bound.
    if (TMainFormWorkflows* w = MainFormWorkflows()) {
        a.ConnectToRecorder = [w] { return w->Connect(true); };
        a.RetrieveRecorderData = [w] { return w->Retrieve(true); };
        a.SetWizardDeviceChosen = [w](bool AChosen) { w->SetWizardDeviceChosen(AChosen); };
        // An empty seam counts as off; calling an empty std::function would throw.
        a.MultiStartMode = [w] { return w->Seams().MultiStartMode && w->Seams().MultiStartMode(); };
    }
    const auto run = [form] { TForm1::Execute(form); };
    AForm.BindAction(QStringLiteral("SimpleWizard1"), run);
    AForm.BindAction(QStringLiteral("QAConnect"), run);
    AForm.BindAction(QStringLiteral("SimpleWizardKey"), run);
}

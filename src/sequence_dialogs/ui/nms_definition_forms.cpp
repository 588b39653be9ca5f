#include "sequence_dialogs/ui/nms_definition_forms.h"

#include "foundation/sequence_settings.h"
#include "sequence_dialogs/ui/nms_multi_forms.h"
#include "sequence_dialogs/ui/nms_single_forms.h"
#include "sequence_dialogs/ui/nms_tdps_forms.h"

bool ExecuteNmsDefinitionForm(int AKind, bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    const bool multi = MultipleIntervals();
    switch (AKind) {
    case 1:
        return multi ? TDefDNMSTdPsForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime)
                     : TDefNMSTDPSForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    case 3:
        return multi ? TDefDMNForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime)
                     : TDefNMSForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    case 4:
        return multi && TDefNMS2Form::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    default:
        // The GPS, logic, satellite tag and acoustic recorders are not
        // served by this application.
        return false;
    }
}

/*
 * Sends a dialog request to the Execute of one form class, chosen by the kind and by single or
 * multi-interval mode, and passes its arguments and result through unchanged.
 */
#include "sequence_dialogs/ui/nms_definition_forms.h"

#include "foundation/sequence_settings.h"
#include "sequence_dialogs/ui/nms_gps_forms.h"
#include "sequence_dialogs/ui/nms_logic_forms.h"
#include "sequence_dialogs/ui/nms_multi_forms.h"
#include "sequence_dialogs/ui/nms_single_forms.h"
#include "sequence_dialogs/ui/nms_tag_forms.h"
#include "sequence_dialogs/ui/nms_tdps_forms.h"

bool ExecuteNmsDefinitionForm(int AKind, bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime)
{
    // The mode comes from the shared settings and not from an argument, so it has to be set before
    // the call.
    const bool multi = MultipleIntervals();
    switch (AKind) {
    case 0:
        return multi ? TDefMGPSForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime)
                     : TDefGPSForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    case 1:
        return multi ? TDefDNMSTdPsForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime)
                     : TDefNMSTDPSForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    case 2:
        return multi ? TDefDNMSLForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime)
                     : TDefNMSLForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    case 3:
        return multi ? TDefDMNForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime)
                     : TDefNMSForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    // The && opens the form only in multi-interval mode; in single mode false comes back at once,
    // which the caller cannot tell from a cancel.
    case 4:
        return multi && TDefNMS2Form::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    case 5:
        // The satellite tag has no multi-interval dialog.
        return !multi && TDefNMSHverixForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    // The mode is not looked at: both use the same form.
    case 6:
        return TDefNMSBrakkaForm::Execute(AShowUserDialog, AConnectionWizard, AStartTime);
    // An unlisted kind shows nothing and reads like a cancel.
    default:
        return false;
    }
}

#pragma once
#include "foundation/date_time.h"

// Entry points of the sequence dialogs for the main window's define and
// start workflows.

// Runs the sequence dialog of form-class kind AKind for the current
// MultipleIntervals(): 0 GPS (TDefGPSForm / TDefMGPSForm), 1 heart-rate and
// depth (TDefNMSTDPSForm / TDefDNMSTdPsForm), 2 logic (TDefNMSLForm /
// TDefDNMSLForm), 3 general (TDefNMSForm / TDefDMNForm), 4 two-interval
// (TDefNMS2Form, multi-interval mode only), 5 satellite tag
// (TDefNMSHverixForm, single interval only), 6 acoustic transmitter
// (TDefNMSBrakkaForm, both modes). False when the user cancelled or there is
// no form for the kind and mode. AConnectionWizard stores the
// built-in defaults with AStartTime without showing the form.
bool ExecuteNmsDefinitionForm(int AKind, bool AShowUserDialog, bool AConnectionWizard, TDateTime AStartTime);

// Asks before a rechargeable recorder is started whether its battery was
// recently fully charged, showing the energy left (APercent). OK with the
// box ticked sets AFullyRecharged (it is never cleared here). True on OK.
bool AskBatteryRecharge(int APercent, bool& AFullyRecharged);

// Erases the whole flash of the connected Tarvo-F recorder on a worker
// thread behind the "Erase Total Flash in Tarvo-F " window. True when the
// erase completed.
bool EraseTotalTarvoF();

#pragma once
#include <QString>
#include <functional>

#include "app/wizard_handler.h"

// "Insert New Calibration Constants" (the small stationary recorder, type
// 0): switch to the type, cable connection, connect, build the .RBN backup
// from the recorder's registers and the .NCT file, and restore it into the
// recorder.

struct TNewConstantsSteps {
    std::function<bool()> SwitchToPelluneRoder;
    // The backup restore of ParameterImage into the recorder.
    std::function<bool()> RestoreRecorderBackup;
};
TNewConstantsSteps& NewConstantsSteps();

// <RBDPath>/<recorder name>.NCT (the extension in any case).
QString NctFileName();

// ParameterImage := RIDImage, the constants of the .NCT file put in, and the
// image saved as the .RBN beside it. False (after a box) when the .NCT file
// is missing or unreadable or the .RBN cannot be written; the recorder is not
// touched.
bool BuildRbnFromNct();

TWizardHandler& RegisterNewConstantsWizard(const QString& AMenuItem);

#pragma once

class TMainForm;

// The wizards of the Wizards menu (port search, Start Recorder, Retrieve and
// View Data, Quick Retrieve and Restart Recorder, Convert All Files In
// Directory, Change Battery Life): registered on their menu items, their
// steps bound to the window's operations. Run after the recorder workflows,
// the sequence start and the sleep commands are bound.
void BindWizardCommands(TMainForm& AForm);

#pragma once

class TMainForm;

// The connection wizard on the main window: Recorder > "Connection Wizard",
// the quick-access "Connect to logger" and the start-up question run it;
// its actions are the recorder workflows of the window. Run after the
// recorder workflows, the sequence start and the sleep commands are bound.
void BindConnectionWizard(TMainForm& AForm);

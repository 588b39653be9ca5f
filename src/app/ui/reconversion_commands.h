#pragma once

class TMainForm;

// File > Reconvert Data (Current and Previous) and the Edit > Reconvert
// Definitions items of the main window: the definition dialogs (their
// settings written to the recorder's settings file on OK) and the
// reconversion on its thread behind the progress window.
void BindReconversionCommands(TMainForm& AForm);

// File > Reconvert Data > Current on the measurement now selected.
void ReconvertCurrentMeasurement(TMainForm& AForm);

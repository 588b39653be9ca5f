#pragma once

class TMainForm;

// The link tools on the main window's menus: the command script window
// (Script), Recorder > Compass user calibration, Recorder > Retrieve MES
// Data, and the wizards "Insert New Calibration Constants" and "RF-Wizard"
// with the RF wizard's request path from other programs. Run after the
// wizard commands are bound.
void BindLinkToolCommands(TMainForm& AForm);

#pragma once

class TMainForm;

// The Settings menu's dialogs (directories, units, data file format,
// connection options, retrieve options, view data, out-of-range limits and
// corrections, serial ports, link timings, baud trim, the Options dialog)
// and Edit > Reconvert Definitions > Activity Definition, bound to their
// menu items. Each writes the settings file that holds what it changed.
void BindSettingsCommands(TMainForm& AForm);

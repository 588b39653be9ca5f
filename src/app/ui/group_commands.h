#pragma once

class TMainForm;

// The group viewer of the running program: its "Group View" panel docked in
// the main window and its "Group" menu as the second menu of the menu bar.
// Not made for the applications that have no groups (atMarivoxCP,
// atKestrova). The viewer belongs to the window and goes with it.
void BindGroupCommands(TMainForm& AForm);

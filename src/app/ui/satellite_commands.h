#pragma once

class TMainForm;

// The satellite pop-up tag's commands of the main window: Recorder >
// Retrieve Section (with the "1024" items), File > Import Argos data and
// Wizards > BootLoader; and the tag's services the program installs (its
// data sets shown in the chart window, the convert section decoded by the
// reconversion).
void BindSatelliteCommands(TMainForm& AForm);

#pragma once

class TMainForm;

// Recorder > Online Measurements (the measurement that fits the connected
// recorder's type), the stationary compass's Horizontal and Vertical
// entries, View > Online measurements > Current and Select, Help > PU-Calc
// and the heart-rate calculation test of the Wizards menu, bound to the main
// window's menu items.
void BindOnlineCommands(TMainForm& AForm);

// The handler of Recorder > Online Measurements.
void MeasOnlineExecute(TMainForm& AForm);
// The compass entries: AHorizontal for "Horizontal", else "Vertical".
void CompassOnlineExecute(TMainForm& AForm, bool AHorizontal);

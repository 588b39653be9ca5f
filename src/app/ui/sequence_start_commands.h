#pragma once

class TMainForm;
struct TSequenceStartSeams;

// Recorder > Start New Measurement Sequence and Edit > New Measurement Seq.
// Def. on the main window's menu, the programming's progress form and the
// services of the programming that live above it (remove-recorder prompt),
// the multi-start programming after a connect, and the sequence settings
// taken from the MID image when a measurement is read. Run after the
// recorder workflows are installed.
void BindSequenceStartCommands(TMainForm& AForm);
// The operations the bound commands run (null before the binding and after
// the window is gone).
const TSequenceStartSeams* BoundSequenceStartSeams();

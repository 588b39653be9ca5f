#pragma once

class TMainForm;
struct TSleepSeams;

// Recorder > Disconnect (sleep or release) and the hidden production quick
// test (F9 with the sequence number cleared, F8 without), bound to the main
// window's menu items.
void BindSleepCommands(TMainForm& AForm);
// The operations the bound commands run (null before the binding and after
// the window is gone).
const TSleepSeams* BoundSleepSeams();

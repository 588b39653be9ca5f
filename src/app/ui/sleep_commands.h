#pragma once

class TMainForm;

// Recorder > Disconnect (sleep or release) and the hidden production quick
// test (F9 with the sequence number cleared, F8 without), bound to the main
// window's menu items.
void BindSleepCommands(TMainForm& AForm);

#pragma once

class TMainForm;

// The interval-mode action: single or multiple measurement intervals for the
// current recorder type. In multi-start mode the user is told first that a
// change may alter the sequence; a confirmed choice is kept in the type's
// settings file. True when the user confirmed.
bool SettingsMeasIntervalExecute(TMainForm& AForm);

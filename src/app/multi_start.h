#pragma once
#include <QString>

// Multi-start mode: the user starts one recorder after another with one
// sequence definition. The one flag is the new-sequence record's, which the
// sequence dialog sets; the connect, the wizards and the recorder settings
// file read it there.
bool MultiStartModeOn();
void SetMultiStartMode(bool AOn);

// What the connect shows before it programs the next recorder: the start
// time of the defined sequence and its intervals (the text that follows
// "Start time: ").
QString MultiStartSettingsText();

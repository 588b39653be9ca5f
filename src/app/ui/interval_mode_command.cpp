/*
 * Asks for the interval mode and saves the type's settings only on confirmation; the multimode
 * notice beforehand is information and cannot cancel anything.
 */
#include "app/ui/interval_mode_command.h"

#include "app/multi_start.h"
#include "app/ui/main_form.h"
#include "foundation/message_box.h"
#include "sequence_dialogs/ui/interval_mode_form.h"

bool SettingsMeasIntervalExecute(TMainForm& AForm)
{
    if (MultiStartModeOn())
        ThreadSafeMessageBox(QStringLiteral("Multimode is ON"),
                             QStringLiteral("Changing to a Single Interval may alter your Measurement Sequence Settings"),
                             MB_OK | MB_ICONINFORMATION);
    if (!SelectIntervalMode())
        return false;
    // A failed write shows its own message; the result still tells that the user confirmed.
    AForm.WriteTypeIniFile();
    return true;
}

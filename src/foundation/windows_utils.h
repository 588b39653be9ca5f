#pragma once
#include <QStringList>

#include "foundation/general_type.h"

// Small platform services of the program (the parts without widgets; the
// window helpers are in foundation/ui/windows_utils_ui.h).
class TWindowsUtils {
public:
    // Publishes the program file's path for the maker's sibling
    // applications: the value "Directory" of the per-user settings
    // ("Veltara", application name), through the checked sync. False when
    // the type has no name or the settings cannot be written; AFailure then
    // gets the text that tells the failed write (SettingsNotKeptText), and
    // stays empty when nothing was written.
    static bool AddApplicationPathToRegistry(TApplicationType applicationType, QString* AFailure = nullptr);

    // The serial ports of the PC, two entries per port: the port name (as
    // given to the serial port to open it) and then the device's
    // description (its system location when the system gives none). Empty
    // when no port is found.
    static QStringList GetComPorts();
};

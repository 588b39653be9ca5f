#pragma once
#include <QString>

#include "foundation/general_type.h"
#include "foundation/logger_type.h"

// The PDF manuals of the Help menu, in the folder "Hlp" of the program
// folder (which Help > Download Help Files fills). A newer name is taken
// when its file exists, else the older one.

// The manual names of a recorder type: newer (tried first) and older;
// empty when the type has none.
QString ManualNewerName(TLoggerType type);
QString ManualOlderName(TLoggerType type);

// The file each Help item opens; empty when the application has none.
// programFolder without a trailing separator.
QString UserManualPath(const QString& programFolder, TApplicationType app, TLoggerType type, bool subTypeActive);
QString TroubleshootingPath(const QString& programFolder, TApplicationType app, TLoggerType type);
QString ReleaseNotesPath(const QString& programFolder, TApplicationType app);
// The telemetry manual (Help > VL-telemetry).
QString TelemetryManualPath(const QString& programFolder);

#pragma once
#include <QStringList>

#include "foundation/logger_type.h"

// The entries of the recorder type dialog: one per valid type in the given
// order, the type's name as this application shows it (with "-T" for the
// temperature-only variants), " & Tavik CT" added for type 5 and " compass"
// for type 16.
QStringList RecorderTypeEntries(const RArrayOfLoggerType& validTypes);

// The entry preselected for a type: its position, or the first entry when
// the type is not among the valid ones.
int RecorderTypeEntryIndex(const RArrayOfLoggerType& validTypes, TLoggerType type);

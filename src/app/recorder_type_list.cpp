/*
 * Builds the recorder type dialog's texts and finds the one to preselect; both functions walk
 * validTypes in the same order, so a position in one fits the other.
 */
#include "app/recorder_type_list.h"

#include "foundation/current_logger.h"

QStringList RecorderTypeEntries(const RArrayOfLoggerType& validTypes)
{
    QStringList entries;
    for (TLoggerType type : validTypes) {
        QString text = TCurrentLogger::ApplicationTypeName(type, true);
        if (type == TavikCTDNr)
            text += QStringLiteral(" & Tavik CT");
        else if (type == TavikMagneticNr)
            text += QStringLiteral(" compass");
        entries << text;
    }
    return entries;
}

int RecorderTypeEntryIndex(const RArrayOfLoggerType& validTypes, TLoggerType type)
{
    for (size_t i = 0; i < validTypes.size(); ++i)
        if (validTypes[i] == type)
            return static_cast<int>(i);
    // With an empty list this 0 points at no entry.
    return 0;
}

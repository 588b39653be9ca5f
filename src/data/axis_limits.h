#pragma once
#include <QString>

#include "foundation/date_time.h"
#include "foundation/format_settings.h"

// The range of a chart axis as the axis dialog edits it: two texts, dates
// and times ("ddddd tt") on a time axis, numbers otherwise.

// Text of an axis limit as the dialog shows it.
QString AxisLimitText(double AValue, bool AIsDateTime, const TFormatSettings& ASettings);
// Reads a limit text; false when it is no date-time or number.
bool TryAxisLimitValue(const QString& AText, bool AIsDateTime, const TFormatSettings& ASettings, double& AValue);

// The warning after one end was changed (AChangedMax: the maximum), or
// empty when the pair is fine: a text that does not read names the changed
// end's text in single quotes; a maximum below the minimum is refused with
// the changed end's message.
QString CheckAxisLimits(const QString& AMinText, const QString& AMaxText, bool AIsDateTime, bool AChangedMax,
                        const TFormatSettings& ASettings);

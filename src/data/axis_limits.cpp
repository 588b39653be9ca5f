/*
 * Converts axis limits between numbers and text and checks a minimum and maximum as the user typed
 * them. One flag selects date/time or floating point for formatting, parsing and messages alike.
 * The check parses both texts before comparing them and returns the message to show, or an empty
 * string when the pair is accepted.
 */
#include "data/axis_limits.h"

#include "foundation/date_time_format.h"

namespace {
// Doubles quotes inside the text so that its end stays clear: 1'5 becomes '1''5'.
QString Quoted(const QString& AText)
{
    QString t = AText;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}
}  // namespace

QString AxisLimitText(double AValue, bool AIsDateTime, const TFormatSettings& ASettings)
{
    if (AIsDateTime)
        return FormatDateTime(QStringLiteral("ddddd tt"), AValue, ASettings);
    return FloatToStr(AValue, ASettings);
}

bool TryAxisLimitValue(const QString& AText, bool AIsDateTime, const TFormatSettings& ASettings, double& AValue)
{
    if (AIsDateTime) {
        TDateTime v = 0;
        if (!TryStrToDateTime(AText, v, ASettings))
            return false;
        AValue = v;
        return true;
    }
    return TryStrToFloat(AText, AValue, ASettings);
}

QString CheckAxisLimits(const QString& AMinText, const QString& AMaxText, bool AIsDateTime, bool AChangedMax,
                        const TFormatSettings& ASettings)
{
    double lo = 0, hi = 0;
    if (!TryAxisLimitValue(AMinText, AIsDateTime, ASettings, lo) ||
        !TryAxisLimitValue(AMaxText, AIsDateTime, ASettings, hi)) {
        return Quoted(AChangedMax ? AMaxText : AMinText) +
               (AIsDateTime ? QStringLiteral(" is not a valid date/time value!")
                            : QStringLiteral(" is not a valid floating point value!"));
    }
    // Equal limits pass, so 5 and 5 are accepted. AChangedMax only picks the wording, to address
    // the limit just edited.
    if (hi < lo)
        return AChangedMax ? QStringLiteral("Maximum value must be greater than or equal to minimum value!")
                           : QStringLiteral("Minimum value must be less than or equal to maximum value!");
    return QString();
}

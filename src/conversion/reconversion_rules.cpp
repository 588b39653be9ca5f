/*
 * Turns what a user enters in the reconversion dialogs into values the conversion can use, or into
 * a list of entries to correct. No state is shared here: results depend on the arguments and go
 * back as return values, except for one flag and a spike record passed by reference. The two
 * functions that collect field corrections reuse the small checks for range, start time, gravity
 * and decimals, so a marked entry and a stored value follow the same rule. The rest converts
 * between what a control shows and what a setting holds, or picks a dialog layout by recorder
 * type.
 */
#include "conversion/reconversion_rules.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr double MinutesPerDay = 1440.0;
}

TMeasurementRange CorrectMeasurementRange(TLoggerType AType, int AFrom, int ATo)
{
    // For type 5 an entry of 4 to 7 becomes 3 to 6, and 5 to 5 becomes 3 to 4: the end drops to 4
    // first, then the start is pulled below it.
    int from = AFrom;
    int to = ATo;
    // A CTD record is a frame pair: start on its first frame, end on its
    // second. The logic CTD numbers its pair by the slots in between, so a
    // range is taken there as it was entered.
    if (AType == 5) {
        // The lower bound keeps an entered 0, which is even too, from turning into -1.
        if (from >= 2 && from % 2 == 0)
            from -= 1;
        to -= to % 2;
    }
    // Has to come after the pair rounding, which can itself turn an end of 1 into 0.
    if (to == 0)
        to = 1;
    if (to == 1)
        from = 1;
    else if (from >= to)
        from = to - 1;
    return {from, to};
}

TMeasurementRange OpeningMeasurementRange(int AKeptFrom, int AKeptTo, int AMaxMeasurements)
{
    // The start is replaced before the comparison, so 0 to 0 with a maximum of 500 opens as 1 to
    // 500, and so does 1 to 1.
    TMeasurementRange r{AKeptFrom == 0 ? 1 : AKeptFrom, AKeptTo};
    if (r.From >= r.To)
        r.To = AMaxMeasurements;
    return r;
}

TDateTime CorrectReconversionStartTime(TDateTime ADate, int AHour, int AMinute, TDateTime ANow, bool& ACorrected)
{
    ACorrected = false;
    // Times are fractions of a day: 10:30 is 630 / 1440 = 0.4375.
    TDateTime time = (AHour * 60.0 + AMinute) / MinutesPerDay;
    const double today = std::floor(ANow);
    const double nowTime = ANow - today;
    // Only a start on the current day is compared with the clock. At 10:00, an entry of 10:30
    // today gives 9:58; the same entry on another date is returned as it is.
    if (std::floor(ADate) == today && nowTime < time) {
        time = nowTime - 2.0 / MinutesPerDay;
        ACorrected = true;
    }
    return time;
}

TLinearTimeResult ApplyLinearTimeInput(const TLinearTimeInput& AInput, int32_t AOldMinutes, int32_t AOldSpanDays,
                                       int64_t AOldPeriod)
{
    // Starts from the earlier values, so a rejected part simply stays as it was while the other
    // part is still taken.
    TLinearTimeResult r{AOldMinutes, AOldSpanDays, AOldPeriod, {}, {}, {}, {}};
    if (AInput.Minutes >= 1 && AInput.Minutes <= 1440) {
        r.Minutes = AInput.Subtract ? -AInput.Minutes : AInput.Minutes;
    } else {
        r.ErrorCaption = QStringLiteral("Time Linear Input Fault");
        r.ErrorText = QStringLiteral("User Time Linear def. outside margins");
    }
    if (AInput.SpanDays >= 1 && AInput.SpanDays <= 3650) {
        // The period uses the minutes now in the result, new or retained. 2 minutes over 30 days
        // give 30 x 86400 / 2 = 1296000 seconds; subtracting gives the same period, because the
        // sign lives in the minutes alone.
        r.SpanDays = AInput.SpanDays;
        // No minutes yet: no period (a division by zero would give nonsense).
        if (r.Minutes != 0)
            r.Period = std::llabs(static_cast<long long>(std::nearbyint(AInput.SpanDays * 86400.0 / r.Minutes)));
    } else {
        r.SpanErrorCaption = QStringLiteral("Linear TimeSpan Input Fault");
        r.SpanErrorText = QStringLiteral("User Linear Pressure TimeSpan outside margins");
    }
    return r;
}

bool SpikeTimeTextValid(const QString& AText)
{
    // Tested before trimming: an empty text passes, but one of blanks only goes on to the number
    // check and fails.
    if (AText.isEmpty())
        return true;
    bool ok = false;
    AText.trimmed().toInt(&ok);
    return ok;
}

bool SpikeLimitTextValid(const QString& AText)
{
    if (AText.isEmpty())
        return true;
    bool ok = false;
    AText.trimmed().toDouble(&ok);
    return ok;
}

void CommitSpikeEntries(TSpikeRecord& ARecord, bool AActive, bool ASlope, const QString& ATimeText,
                        int AUnitIndex, const QString& ALimitText)
{
    // Set before the checks below, which may only switch the correction off again. Time and limit
    // are judged separately, so a bad time does not stop a good limit from being stored.
    ARecord.FDoCorrection = AActive;
    ARecord.FSlope = ASlope;
    static const int unitSeconds[3] = {1, 60, 3600};
    // An index outside 0 to 2, such as -1 for no selection, counts as seconds. With index 1 a time
    // of 5 is stored as 300.
    const int factor = unitSeconds[AUnitIndex >= 0 && AUnitIndex < 3 ? AUnitIndex : 0];
    if (!SpikeTimeTextValid(ATimeText))
        ARecord.FDoCorrection = false;
    else if (!ATimeText.isEmpty())
        ARecord.FTime = ATimeText.trimmed().toInt() * factor;
    if (!SpikeLimitTextValid(ALimitText))
        ARecord.FDoCorrection = false;
    else if (!ALimitText.isEmpty())
        ARecord.FLimit = ALimitText.trimmed().toDouble();
}

TOffsetFrameView OffsetFrameView(const TSettingsOffset& AValue)
{
    // "Add" stands for a negative stored value, here and in OffsetFromFrame; change the sign rule
    // in both or in neither. A stored -0.25 shows as 250 with Add selected.
    return {static_cast<int>(std::abs(static_cast<long long>(std::trunc(AValue.FValue * 1000)))), AValue.FValue < 0};
}

TSettingsOffset OffsetFromFrame(bool AOn, int AMagnitude, bool AAdd, bool AAtRetrieve, int AStartPoint)
{
    TSettingsOffset o;
    o.FValue = AMagnitude / 1000.0;
    if (AAdd)
        o.FValue = -o.FValue;
    o.FOn = AOn;
    // The retrieve option cannot stay on without the offset itself.
    o.FOnRetrieveData = AOn && AAtRetrieve;
    o.FStartFromPointNr = AStartPoint;
    return o;
}

double ConductivityLinearRateOf(double AValue, int ASpanDays)
{
    // A value of 86.4 over 1 day gives 0.001 per second and then 0.000001 after the division by
    // 1000.
    return ASpanDays == 0 ? 0.0 : AValue / (ASpanDays * 86400.0) / 1000.0;
}

double PerMillisecondRateOf(double AValue, int ASpanDays)
{
    return ASpanDays == 0 ? 0.0 : AValue / (ASpanDays * 24.0 * 60.0 * 60.0 * 1000.0);
}

std::optional<double> ParseUserGravity(const QString& AText)
{
    QString text = AText.trimmed();
    // Only the first comma is replaced, so "9,8,1" becomes "9.8,1" and is rejected as no number.
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text[comma] = QLatin1Char('.');
    bool ok = false;
    const float g = text.toFloat(&ok);
    // The limits are float constants like the parsed value, so a typed 9.78 or 9.832 equals its
    // limit and is accepted. Against double limits the rounding to float could push it outside.
    if (!ok || g < 9.78f || g > 9.832f)
        return std::nullopt;
    return static_cast<double>(g);
}

double LatitudeFromDms(int ADegrees, int AMinutes, int ASeconds)
{
    // Minutes and seconds are plain magnitudes and the sign comes from the degrees: -30, 15, 0
    // gives -30.25.
    const double v = std::abs(ADegrees) + AMinutes / 60.0 + ASeconds / 3600.0;
    return ADegrees < 0 ? -v : v;
}

TDms DmsFromLatitude(double ALatitude)
{
    TDms d;
    d.Degrees = static_cast<int>(std::trunc(ALatitude));
    // The fraction is taken from the absolute value so that minutes and seconds carry no sign.
    // -30.25 gives -30 and 900 seconds, split into 15 and 0.
    const double frac = std::fabs(ALatitude) - std::trunc(std::fabs(ALatitude));
    const int s = static_cast<int>(std::lround(frac * 3600));
    d.Minutes = s / 60;
    d.Seconds = s % 60;
    return d;
}

bool CorrectionTemperatureInRange(double ATemperature)
{
    return ATemperature >= -3 && ATemperature <= 40;
}

double SignedOffset(int ADegrees, bool ASubtract)
{
    return ASubtract ? -static_cast<double>(ADegrees) : static_cast<double>(ADegrees);
}

double NormalGravity(double ALatitudeDegrees)
{
    const double phi = ALatitudeDegrees * M_PI / 180.0;
    // Squaring removes the sign, so north and south give the same gravity: about 9.780 at the
    // equator and 9.832 at the poles.
    const double s2 = std::sin(phi) * std::sin(phi);
    return 9.7803267714 * (1 + 0.00193185138639 * s2) / std::sqrt(1 - 0.00669437999013 * s2);
}

double RatePerSecond(double AFrom, double ATo, TDateTime AFromTime, TDateTime AToTime)
{
    // Date values count days; the factor makes the difference seconds.
    const double dt = (AToTime - AFromTime) * 86400.0;
    return dt == 0 ? 0.0 : (ATo - AFrom) / dt;
}

TCompassDialogLayout CompassDialogLayout(TLoggerType AType, int AFirmware)
{
    TCompassDialogLayout l;
    l.Full = AType != 39;
    l.Magnetometer = AType >= 14 && AType <= 17;
    l.WAxis = AType == 16 || AType == 17;
    l.PositionCorrection = AType == 10 && AFirmware >= 2;
    if (l.Magnetometer)
        l.RangeMax = AType == 16 && AFirmware > 7 ? 65535 : 32767;
    return l;
}

// Not the opposite of the button's rule below: type 14 gets false here but true there.
bool CompassOpensWithChannelRanges(TLoggerType AType) { return AType >= 15 && AType <= 17; }
bool CompassRecorderButtonUsesChannelRanges(TLoggerType AType) { return AType != 10; }

TPositionCorrections PositionCorrections(const TPositionEntries& E)
{
    TPositionCorrections c;
    // Gravity is worked out at both latitudes first, and its rate is the straight-line change
    // between the two.
    c.DeploymentGravity = NormalGravity(E.DeploymentLatitude);
    c.GravityRate =
        RatePerSecond(c.DeploymentGravity, NormalGravity(E.RetrievalLatitude), E.DeploymentTime, E.RetrievalTime);
    // In seconds, to match the rates per second. The field's time base copies this value, so it
    // must be set first.
    c.GravityTimeBase = E.DeploymentTime * 86400.0;
    c.FieldVectorStart = E.DeploymentField;
    c.FieldVectorRate = RatePerSecond(E.DeploymentField, E.RetrievalField, E.DeploymentTime, E.RetrievalTime);
    c.FieldTimeBase = c.GravityTimeBase;
    return c;
}

TDateTime DateWithHourMinute(TDateTime ADate, int AHour, int AMinute)
{
    // Any time of day already in the date is dropped before the new one is added.
    return DateOf(ADate) + EncodeTime(AHour, AMinute, 0, 0);
}

std::vector<TFieldCorrection> DataDefinitionCorrections(const TDataDefinitionEntries& E, TDateTime ANow)
{
    std::vector<TFieldCorrection> c;
    // Only a bound that differs from its entry is reported. Type 5 with 4 to 7 reports both 3 and
    // 6; with 3 to 7 it reports just the end.
    if (!E.All) {
        const TMeasurementRange r = CorrectMeasurementRange(E.Type, E.From, E.To);
        if (r.From != E.From)
            c.push_back({QStringLiteral("ReConSD"), r.From});
        if (r.To != E.To)
            c.push_back({QStringLiteral("ReConND"), r.To});
    }
    bool corrected = false;
    const TDateTime time = CorrectReconversionStartTime(E.Date, E.Hour, E.Minute, ANow, corrected);
    if (corrected) {
        // Hour and minute are both reported, even if one is unchanged. Seconds are decoded but
        // dropped, as the entry has no place for them.
        int h = 0, m = 0, s = 0, ms = 0;
        DecodeTime(time, h, m, s, ms);
        c.push_back({QStringLiteral("SHSpin"), h});
        c.push_back({QStringLiteral("SMSpin"), m});
    }
    if (E.LinearTime) {
        // These margins repeat those of ApplyLinearTimeInput and must change together with them.
        // No value is given, so the entry is only marked.
        if (E.Minutes < 1 || E.Minutes > 1440)
            c.push_back({QStringLiteral("LAV"), std::nullopt});
        if (E.SpanDays < 1 || E.SpanDays > 3650)
            c.push_back({QStringLiteral("LAT"), std::nullopt});
    }
    return c;
}

std::optional<double> ReadDecimal(const QString& AText)
{
    QString text = AText.trimmed();
    // Only the first comma becomes a point, so a grouped "1,234.5" turns into "1.234.5" and yields
    // nothing.
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text[comma] = QLatin1Char('.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::vector<TFieldCorrection> PressureDefinitionCorrections(const TPressureDefinitionEntries& E)
{
    std::vector<TFieldCorrection> c;
    if (E.UserGravity && !ParseUserGravity(E.Gravity))
        c.push_back({QStringLiteral("ReDepthG"), std::nullopt});
    if (E.FixedTemperature) {
        const std::optional<double> t = ReadDecimal(E.Temperature);
        // The missing value is tested first, because reading an empty optional is undefined.
        if (!t || !CorrectionTemperatureInRange(*t))
            c.push_back({QStringLiteral("T"), std::nullopt});
    }
    if (E.TlcOverride && !ReadDecimal(E.Tlc))
        c.push_back({QStringLiteral("TLC"), std::nullopt});
    return c;
}

TPressureCompensationLayout PressureCompensationLayout(TLoggerType AType, bool AProductionMode, bool ASubType2Active,
                                                       bool AHasPressureSensor)
{
    TPressureCompensationLayout l;
    const bool stationary = AType == 21 || AType == 27 || AType == 35 || AType == 39;
    l.InnerCheckVisible = AType == 26;
    l.TemperatureCheckVisible = AType != 26;
    l.LoadsInnerCheck = stationary || AType == 26;
    // Type 2 still shows this check box but does not load it; type 26 loads the inner one instead.
    l.LoadsTemperatureCheck = AType != 2 && AType != 26;
    l.LoadCorrection = stationary;
    l.UserTlc = stationary && AProductionMode;
    // The sub-type is asked first and wins even when the recorder has a pressure sensor.
    l.Temperature = ASubType2Active     ? TCompensationTemperature::SubTypeReference
                    : AHasPressureSensor ? TCompensationTemperature::Fixed
                                         : TCompensationTemperature::None;
    return l;
}

TTlcEnabling TlcEnabling(bool ALoadCorrection, bool AOverride)
{
    return {ALoadCorrection, ALoadCorrection && AOverride};
}

QString TlcText(double AUserTlc) { return QString::number(AUserTlc * 100.0, 'f', 3); }

double StoredUserTlc(bool AOverride, const QString& ATlcText, double AOld)
{
    if (!AOverride)
        return DefaultTlc;
    // Reverses TlcText, whose three decimals limit what survives: 0.0023456 shows as "0.235" and
    // is stored as 0.00235 if confirmed.
    const std::optional<double> percent = ReadDecimal(ATlcText);
    return percent ? *percent / 100.0 : AOld;
}

TCompensationTemperatureResult CompensationTemperatureOf(TCompensationTemperature AKind, const QString& AText)
{
    TCompensationTemperatureResult r;
    // Without a compensation temperature the text is not read, so leftovers in the edit raise no
    // error.
    if (AKind == TCompensationTemperature::None)
        return r;
    r.Value = ReadDecimal(AText);
    // An entry of 50 returns both the value 50 and an error, while "abc" returns the same error
    // without a value.
    if (!r.Value || !CorrectionTemperatureInRange(*r.Value)) {
        if (AKind == TCompensationTemperature::SubTypeReference) {
            r.ErrorCaption = QStringLiteral("Pressure Correction Temperatur");
            r.ErrorText = QStringLiteral("Pressure Correction Temp. Ref. value outside range: (-3°C or 40°C)");
        } else {
            r.ErrorCaption = QStringLiteral("Fixed Pressure Correction Temperatur");
            r.ErrorText = QStringLiteral("Fixed Pressure Correction Temp. Ref. value outside range: (-3°C or 40°C)");
        }
    }
    return r;
}

QString RangeBeyondDumpText(const TDataDefinitionEntries& AEntries, int ADumpLast)
{
    if (AEntries.All || ADumpLast <= 0)
        return QString();
    const TMeasurementRange r = CorrectMeasurementRange(AEntries.Type, AEntries.From, AEntries.To);
    // Only the corrected start decides. With a dump ending at 100, a range of 90 to 200 is taken
    // and 101 to 200 is refused; for type 5 a start of 102 counts as 101.
    if (r.From <= ADumpLast)
        return QString();
    return QStringLiteral("The range %1 to %2 lies beyond the dump, which ends at measurement %3.")
        .arg(r.From)
        .arg(r.To)
        .arg(ADumpLast);
}

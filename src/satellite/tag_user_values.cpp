/*
 * Describes, checks and stores the per-user tag entries. One table supplies the caption, hint and
 * key of each value, and TagUserValueProblem turns a failed format check into a sentence built
 * from them. The two Argos identifiers are read and written through the accessors of the Argos
 * import, the other values through the application's settings. Storing does not check the form, so
 * MissingTagUserValues checks the stored text again before a feature relies on it.
 */
#include "satellite/tag_user_values.h"

#include <QSettings>
#include <algorithm>

#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/general_type.h"
#include "satellite/argos_import.h"
#include "satellite/hex_digits.h"

namespace {

using V = TTagUserValue;

struct TValueInfo {
    V Value;
    const char* Caption;
    const char* Hint;
    const char* Key;  // "group/key" of the user settings
};

// Rows are found by Value, not by position, so their order is free, but a new enumerator needs its
// own row. For the two Argos values Key is only reported; their storage goes through the
// accessors.
constexpr TValueInfo ValueInfos[] = {
    {V::ArgosProgramNumber, "Argos program number", "six decimal digits", "Argos/ProgramNumber"},
    {V::ArgosPlatformId, "Argos platform ID", "eight hexadecimal digits", "Argos/PlatformID"},
    {V::DownlinkAddress, "Downlink address of the tag", "28 bits: decimal, or hexadecimal after \"0x\"",
     "Satellite/DownlinkAddress"},
    {V::ReferenceLatitude, "Reference latitude", "degrees north, -90 to 90", "Satellite/ReferenceLatitude"},
    {V::ReferenceLongitude, "Reference longitude", "degrees east, -180 to 180", "Satellite/ReferenceLongitude"},
};

const TValueInfo& Info(V AValue)
{
    for (const TValueInfo& i : ValueInfos)
        if (i.Value == AValue)
            return i;
    // Reached only by a value without a row, which then borrows the texts of the first one.
    return ValueInfos[0];
}

// The satellite group lives in the settings of the running application.
QSettings SatelliteSettings() { return QSettings(QStringLiteral("Veltara"), ApplicationName(ApplicationType())); }

// The length must match exactly and leading zeros count: with length 6 and decimal digits "012345"
// passes, "12345" does not.
bool AllOf(const QString& AText, int ALength, bool AHex)
{
    return AText.size() == ALength && std::all_of(AText.begin(), AText.end(), [AHex](QChar c) {
               return AHex ? HexDigitValue(c) >= 0 : c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

}  // namespace

QString TagUserValueCaption(TTagUserValue AValue) { return QString::fromLatin1(Info(AValue).Caption); }

QString TagUserValueHint(TTagUserValue AValue) { return QString::fromLatin1(Info(AValue).Hint); }

QString TagUserValueKey(TTagUserValue AValue) { return QString::fromLatin1(Info(AValue).Key); }

std::optional<uint32_t> ParseDownlinkAddress(const QString& AText)
{
    const QString t = AText.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const bool hex = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    // A bare "0x" leaves nothing here and is refused below. "0x1F" leaves "1F", which becomes 31.
    const QString digits = hex ? t.mid(2) : t;
    // Digits only: no sign, no blanks inside.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
            return hex ? HexDigitValue(c) >= 0 : c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return std::nullopt;
    const qulonglong v = digits.toULongLong(&ok, hex ? 16 : 10);
    // Text too long for 64 bits clears ok; the limit then keeps 28 bits, so 268435455 (0xFFFFFFF)
    // is the largest address accepted and the cast below loses nothing.
    if (!ok || v >= (1ull << 28))
        return std::nullopt;
    return static_cast<uint32_t>(v);
}

std::optional<double> ParseDegrees(const QString& AText, double AMin, double AMax)
{
    bool ok = false;
    const double v = AText.trimmed().toDouble(&ok);  // a point as decimal separator, whatever the locale
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!ok || !(v >= AMin && v <= AMax))
        return std::nullopt;
    return v;
}

QString TagUserValueProblem(TTagUserValue AValue, const QString& AText)
{
    const QString t = AText.trimmed();
    bool ok = false;
    switch (AValue) {
    case V::ArgosProgramNumber:
        ok = AllOf(t, 6, false);
        break;
    case V::ArgosPlatformId:
        ok = AllOf(t, 8, true);
        break;
    case V::DownlinkAddress:
        ok = ParseDownlinkAddress(t).has_value();
        break;
    case V::ReferenceLatitude:
        ok = ParseDegrees(t, -90, 90).has_value();
        break;
    case V::ReferenceLongitude:
        ok = ParseDegrees(t, -180, 180).has_value();
        break;
    }
    // Empty text fails each of the checks above, so it always gets as far as the "is missing"
    // sentence.
    if (ok)
        return QString();
    if (t.isEmpty())
        return QStringLiteral("%1 is missing (%2).").arg(TagUserValueCaption(AValue), TagUserValueHint(AValue));
    // One arg call with three texts substitutes in a single pass, so a "%3" typed by the user is
    // shown as typed.
    return QStringLiteral("%1: \"%2\" is not valid (%3).").arg(TagUserValueCaption(AValue), t, TagUserValueHint(AValue));
}

QString TagUserValueText(TTagUserValue AValue)
{
    switch (AValue) {
    case V::ArgosProgramNumber:
        return ArgosProgramNumber();
    case V::ArgosPlatformId:
        return ArgosPlatformId();
    default:
        // An unset key yields an empty string, which TagUserValueProblem reports as missing.
        return SatelliteSettings().value(TagUserValueKey(AValue)).toString();
    }
}

void SetTagUserValueText(TTagUserValue AValue, const QString& AText)
{
    const QString t = AText.trimmed();
    switch (AValue) {
    case V::ArgosProgramNumber:
        SetArgosProgramNumber(t);
        return;
    case V::ArgosPlatformId:
        SetArgosPlatformId(t);
        return;
    default: {
        QSettings ini = SatelliteSettings();
        ChangeSettingsLogged(ini, [&](QSettings& ASettings) {
            if (t.isEmpty())
                ASettings.remove(TagUserValueKey(AValue));
            else
                ASettings.setValue(TagUserValueKey(AValue), t);
        });
    }
    }
}

// A value listed twice in ANeeded is also reported twice.
std::vector<TTagUserValue> MissingTagUserValues(const std::vector<TTagUserValue>& ANeeded)
{
    std::vector<TTagUserValue> missing;
    for (TTagUserValue v : ANeeded)
        if (!TagUserValueProblem(v, TagUserValueText(v)).isEmpty())
            missing.push_back(v);
    return missing;
}

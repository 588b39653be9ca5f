#pragma once
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// The values of the satellite tag that each user's installation supplies
// (nothing is built in): the Argos identifiers the message import passes on,
// the tag's downlink address and the reference position. Kept in the user
// settings; empty until set. A feature that needs some asks for the missing
// ones (satellite/ui/tag_values_form.h) before it runs.
enum class TTagUserValue {
    ArgosProgramNumber,  // six decimal digits
    ArgosPlatformId,     // eight hexadecimal digits
    DownlinkAddress,     // 28 bits, decimal or "0x" hexadecimal
    ReferenceLatitude,   // degrees north, -90..90
    ReferenceLongitude,  // degrees east, -180..180
};

// What the user is shown: the value's name and the form it takes.
QString TagUserValueCaption(TTagUserValue AValue);
QString TagUserValueHint(TTagUserValue AValue);
// The settings key, "group/key", for messages.
QString TagUserValueKey(TTagUserValue AValue);

// Empty when AText (blanks around it ignored) is a well-formed entry for
// the value, else a sentence saying what is wrong.
QString TagUserValueProblem(TTagUserValue AValue, const QString& AText);

// The stored text, as it stands.
QString TagUserValueText(TTagUserValue AValue);
// Stores the entry (trimmed); an empty text removes the key.
void SetTagUserValueText(TTagUserValue AValue, const QString& AText);

// Those of ANeeded whose stored text is empty or not well-formed, in order.
std::vector<TTagUserValue> MissingTagUserValues(const std::vector<TTagUserValue>& ANeeded);

// Entries as the tag's commands take them; none when not well-formed.
// The longitude reader also takes the 0..360 east form of older entries.
std::optional<uint32_t> ParseDownlinkAddress(const QString& AText);
std::optional<double> ParseDegrees(const QString& AText, double AMin, double AMax);

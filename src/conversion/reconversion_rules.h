#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "conversion/conversion_utils.h"
#include "conversion/spike_correction.h"
#include "foundation/date_time.h"
#include "foundation/logger_type.h"

// The corrections and checks of the reconversion definition dialogs: what an
// entry becomes when the user confirms it. The dialogs call these; nothing
// here needs a window.

// ---- Data reconversion definition

// A user-defined measurement range after OK: To 0 becomes 1; To 1 forces
// From 1; otherwise From >= To becomes To - 1. The CTD type 5 keeps whole
// frame pairs (From odd, To even) first; the logic CTD (8), whose pairs are
// numbered by its slots, keeps the range as entered.
struct TMeasurementRange {
    int From = 1;
    int To = 1;
    bool operator==(const TMeasurementRange&) const = default;
};
TMeasurementRange CorrectMeasurementRange(TLoggerType AType, int AFrom, int ATo);

// The range the dialog opens with: From 0 becomes 1; a To not above From
// becomes the type's largest measurement count (AMaxMeasurements).
TMeasurementRange OpeningMeasurementRange(int AKeptFrom, int AKeptTo, int AMaxMeasurements);

// The start time after OK: hour:minute:00 of ADate; a start later today
// than ANow becomes ANow minus 2 minutes (ACorrected set; the dialog shows
// its notice). Result: the time of day.
TDateTime CorrectReconversionStartTime(TDateTime ADate, int AHour, int AMinute, TDateTime ANow, bool& ACorrected);

// The linear time adjustment as entered: minutes 1..1440 (negated for
// "Subtract the value"), span 1..3650 days. A part out of its margins keeps
// the earlier value and gives its error (caption, text).
struct TLinearTimeInput {
    int Minutes = 0;      // as entered, without sign
    bool Subtract = false;
    int SpanDays = 0;
};
struct TLinearTimeResult {
    int32_t Minutes = 0;
    int32_t SpanDays = 0;
    int64_t Period = 0;
    QString ErrorCaption, ErrorText;        // minutes out of range
    QString SpanErrorCaption, SpanErrorText;  // span out of range
};
TLinearTimeResult ApplyLinearTimeInput(const TLinearTimeInput& AInput, int32_t AOldMinutes, int32_t AOldSpanDays,
                                       int64_t AOldPeriod);

// ---- Single-spike frame

// Commits the frame's entries to ARecord: an invalid time (not an integer) or
// limit (not a number) switches the correction off instead of reporting;
// empty text counts as valid and leaves the value. AUnitIndex 0 sec, 1 min,
// 2 hour.
bool SpikeTimeTextValid(const QString& AText);
bool SpikeLimitTextValid(const QString& AText);
void CommitSpikeEntries(TSpikeRecord& ARecord, bool AActive, bool ASlope, const QString& ATimeText,
                        int AUnitIndex, const QString& ALimitText);

// ---- Offset frame

// What the offset frame shows of a setting: the magnitude in thousandths of
// the unit (truncated) and whether "Add the value" is selected.
struct TOffsetFrameView {
    int Magnitude = 0;
    bool Add = false;
};
TOffsetFrameView OffsetFrameView(const TSettingsOffset& AValue);
// The setting the frame's entries give (start point kept from AOld when the
// frame has none).
TSettingsOffset OffsetFromFrame(bool AOn, int AMagnitude, bool AAdd, bool AAtRetrieve, int AStartPoint);

// ---- Linear drift corrections

// Conductivity: value / (span x 86400) / 1000; light and pressure:
// value / (span x 86 400 000). Value signed; a span of 0 gives 0.
double ConductivityLinearRateOf(double AValue, int ASpanDays);
double PerMillisecondRateOf(double AValue, int ASpanDays);

// ---- Pressure definition

constexpr double StandardGravity = 9.80665;
constexpr double DefaultTlc = 0.0023;
// A user g as typed (a decimal comma is taken as a point), read with single
// precision; none when it is no number or lies outside 9.78..9.832.
std::optional<double> ParseUserGravity(const QString& AText);
// Degrees, minutes and seconds to degrees (negative south); and back, the
// seconds rounded.
double LatitudeFromDms(int ADegrees, int AMinutes, int ASeconds);
struct TDms {
    int Degrees = 0;
    int Minutes = 0;
    int Seconds = 0;
    bool operator==(const TDms&) const = default;
};
TDms DmsFromLatitude(double ALatitude);
// A fixed compensation temperature must lie in -3..40 degrees.
bool CorrectionTemperatureInRange(double ATemperature);

// ---- Orientation and position

// An angle offset: whole degrees, negative for "Subtract".
double SignedOffset(int ADegrees, bool ASubtract);
// Normal gravity at a latitude in degrees (WGS 84 Somigliana).
double NormalGravity(double ALatitudeDegrees);
// Change per second between deployment and retrieval; 0 when both are at
// one time.
double RatePerSecond(double AFrom, double ATo, TDateTime AFromTime, TDateTime AToTime);

// What the compass definition offers for a recorder type and firmware:
// type 39 has the heading offset only; the magnetometers (14-17) have
// U, V, W ranges (W for 16 and 17, up to 65535 for type 16 above firmware
// 7, else 32767) and the heading options; the others X and Y up to 4095.
// The older compass (type 10) from firmware 2 can be corrected for the
// recorder's position.
struct TCompassDialogLayout {
    bool Full = true;
    bool Magnetometer = false;
    bool WAxis = false;
    bool PositionCorrection = false;
    int RangeMax = 4095;
    bool operator==(const TCompassDialogLayout&) const = default;
};
TCompassDialogLayout CompassDialogLayout(TLoggerType AType, int AFirmware);
// Which of the recorder's calibration ranges the compass range shows: true
// for the compass channels' set, false for the tilt axes'. Without a range
// of the user's, types 15-17 open with the compass channels; the button
// "Calibration values from recorder " takes the tilt axes for type 10 only.
bool CompassOpensWithChannelRanges(TLoggerType AType);
bool CompassRecorderButtonUsesChannelRanges(TLoggerType AType);

// The magnetic field definition as entered and what the conversion gets of
// it: gravity at deployment from the latitude, the change of gravity and of
// the field vector per second up to retrieval (0 when both are at one time),
// the time bases in seconds.
struct TPositionEntries {
    double DeploymentLatitude = 0;
    TDateTime DeploymentTime = 0;
    double RetrievalLatitude = 0;
    TDateTime RetrievalTime = 0;
    double DeploymentField = 0;
    double RetrievalField = 0;
};
struct TPositionCorrections {
    double DeploymentGravity = 0;
    double GravityRate = 0;
    double GravityTimeBase = 0;
    double FieldVectorStart = 0;
    double FieldVectorRate = 0;
    double FieldTimeBase = 0;
};
TPositionCorrections PositionCorrections(const TPositionEntries& AEntries);
// A date plus hour and minute.
TDateTime DateWithHourMinute(TDateTime ADate, int AHour, int AMinute);

// ---- Corrective validation of a definition dialog

// One entry the OK of a dialog corrects: the control's name and the value
// it gets (none: the entry is only marked; the dialog keeps the earlier
// setting when it is confirmed). The dialog shows the corrections and marks
// the edits; a second OK accepts.
struct TFieldCorrection {
    QString Field;
    std::optional<int> Value;
    bool operator==(const TFieldCorrection&) const = default;
};

struct TDataDefinitionEntries {
    TLoggerType Type = static_cast<TLoggerType>(0);
    bool All = true;
    int From = 1;   // ReConSD
    int To = 1;     // ReConND
    TDateTime Date = 0;
    int Hour = 0;   // SHSpin
    int Minute = 0; // SMSpin
    bool LinearTime = false;
    int Minutes = 0;   // LAV
    int SpanDays = 0;  // LAT
};
// The corrections OK makes to the data definition's entries at ANow.
std::vector<TFieldCorrection> DataDefinitionCorrections(const TDataDefinitionEntries& AEntries, TDateTime ANow);
// Why the range of the entries is not taken: it starts beyond the dump,
// whose last measurement is ADumpLast (0: not known), so it would convert
// nothing. Empty when it is taken.
QString RangeBeyondDumpText(const TDataDefinitionEntries& AEntries, int ADumpLast);

struct TPressureDefinitionEntries {
    bool UserGravity = false;
    QString Gravity;            // ReDepthG
    bool FixedTemperature = false;
    QString Temperature;        // T
    bool TlcOverride = false;   // Override_Type_TLC checked and in use
    QString Tlc;                // TLC
};
// Marks a rejected g, a fixed temperature outside -3..40 degrees and a
// temperature load correction of the user's that is no number.
std::vector<TFieldCorrection> PressureDefinitionCorrections(const TPressureDefinitionEntries& AEntries);

// A number as the pressure dialog reads its edits: "." or "," as the point.
std::optional<double> ReadDecimal(const QString& AText);

// What the pressure definition shows of the pressure sensor's temperature
// compensation. The check boxes: "Disable inner temperature correction ..."
// for type 26 only, "Disable temperature correction ..." for the others;
// type 2 neither loads nor stores it. The stationary recorders 21, 27, 35
// and 39 have the temperature load correction, and in production mode its
// factor of the user's. The compensation temperature: the pressure-only
// sub-type (2) always uses its reference (the check box shown checked and
// locked), a recorder with a pressure sensor may use a fixed temperature,
// others have neither.
enum class TCompensationTemperature { None, Fixed, SubTypeReference };
struct TPressureCompensationLayout {
    bool InnerCheckVisible = false;
    bool TemperatureCheckVisible = true;
    bool LoadsInnerCheck = false;
    bool LoadsTemperatureCheck = true;
    bool LoadCorrection = false;        // TempCorrWithPress
    bool UserTlc = false;               // Override_Type_TLC, TLC and its label
    TCompensationTemperature Temperature = TCompensationTemperature::None;
    bool operator==(const TPressureCompensationLayout&) const = default;
};
TPressureCompensationLayout PressureCompensationLayout(TLoggerType AType, bool AProductionMode, bool ASubType2Active,
                                                       bool AHasPressureSensor);

// Which load-correction controls are enabled: the override while the load
// correction is on, the factor while both are.
struct TTlcEnabling {
    bool Override = false;
    bool Tlc = false;
    bool operator==(const TTlcEnabling&) const = default;
};
TTlcEnabling TlcEnabling(bool ALoadCorrection, bool AOverride);
// The user's factor per degree as the TLC edit shows it: percent, three
// decimals (0.0023 shows "0.230").
QString TlcText(double AUserTlc);
// The factor OK stores: with the override the edit's percent / 100 ("," as
// the point), AOld when the text is no number; without it DefaultTlc.
double StoredUserTlc(bool AOverride, const QString& ATlcText, double AOld);

// The compensation temperature OK stores from the edit T: the value (none:
// the text is no number and the earlier value stays) and, outside -3..40
// degrees or no number, the error box to show (the value is still kept).
struct TCompensationTemperatureResult {
    std::optional<double> Value;
    QString ErrorCaption, ErrorText;
    bool operator==(const TCompensationTemperatureResult&) const = default;
};
TCompensationTemperatureResult CompensationTemperatureOf(TCompensationTemperature AKind, const QString& AText);

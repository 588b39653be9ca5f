#pragma once
#include <QChar>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

#include "foundation/date_time.h"
#include "foundation/format_settings.h"
#include "foundation/global_types.h"

// Small routines that prepare or reset program-wide settings around the work
// with a recorder: the text format of the data files, the input of the
// memory and battery estimate, the proposed template name, the out-of-range
// summary after a conversion, the GPS format defaults, the reconversion
// defaults and the conversion time totals. The globals below live in one
// owner object; ResetGlobals("foundation") restores their start values.

// --- Data-file text format

// The "Data File Format" options, as the format dialog and the per-type
// settings file (section Formats) keep them.
struct TDatFormatOptions {
    uint8_t DecimalPointMode = 0;      // DP: 1 ".", else ","
    uint8_t DateOrder = 0;             // DF: 1 month first (US), else day first
    uint8_t DateSeparatorOption = 0;   // DS: 1 "/", 2 "-", else "."
    uint8_t TimeSeparatorOption = 0;   // TS: 1 ".", else ":"
    uint8_t FieldSeparatorOption = 0;  // FS: 1 blank, else tab
    uint8_t DateTimeSeparate = 0;      // D&TT: 1 date and time in separate fields
    bool operator==(const TDatFormatOptions&) const = default;
};
TDatFormatOptions& DatFormatOptions();

// The separator characters derived from the options.
struct TDatSeparators {
    QChar DateSeparator = QLatin1Char('.');
    QChar TimeSeparator = QLatin1Char(':');
    QChar FieldSeparator = QLatin1Char('\t');
    bool operator==(const TDatSeparators&) const = default;
};
TDatSeparators& DatSeparators();
// The field separator of data rows (DatSeparators().FieldSeparator).
QChar& FieldSeparatorChar();

// Number and date format of the data files, for their writers and readers.
TFormatSettings& DataFormatSettings();

// Derives DatSeparators, DatHeader().DateAndTimeTogether and
// DataFormatSettings from DatFormatOptions. A blank field separator also sets
// DateTimeSeparate: a blank-separated row cannot hold "date time" in one field.
void SetupDatFormatSettings();

// A data-file header with the defaults of the format options (the header a
// file without one is read with). Two-digit years; time separator ":" whenever
// the date separator is "." (and the time separator option is put back to
// ":" then); NrOfChannels from CurrentLogger's type; TrendTypeNr 1.
// GraphTypeNr is left as it is.
void GetDefaultDatHeader(TDatHeader& AHeader);

// --- Memory and battery estimate input

// Pressure sensor code of the current recorder (1.. the type's largest code).
uint8_t& PressureSensorIndex();
// Largest pressure sensor code per type; 0 for types without the code.
extern const std::array<uint8_t, LoggerTypeCount> MaxPressureSensorIndex;

// What SetupBatteryCalcForRecorder reads of the sequence dialogs, the
// battery-life dialog and the per-type settings (their owners supply it).
struct TBatteryCalcConditions {
    bool BatteryDialogActive = false;  // the battery-life form is in use: treat as off-line
    bool BatteryLifeEntered = false;   // the battery-life form supplied the life
    bool FullyChargedOffered = false;  // the sequence dialog offers "Fully Charged"
    bool FullyCharged = false;         // ... and it is checked
    bool Batt100 = false;              // "When logger selected use 100% Batt. in NMS calc."
};
// Installs the function that gives the current conditions (null: all false).
void SetBatteryCalcConditionsSource(std::function<TBatteryCalcConditions()> ASource);
TBatteryCalcConditions BatteryCalcConditions();

// Fills BatteryCalcSettings() for the current recorder and sets
// PressureSensorIndex. The one-argument form takes the installed conditions.
void SetupBatteryCalcForRecorder(TDateTime AStartTime);
void SetupBatteryCalcForRecorder(TDateTime AStartTime, const TBatteryCalcConditions& AConditions);
// Fills BatteryCalcSettings() for a type without a recorder; for the types
// with a temperature-only variant it selects that variant.
void SetupBatteryCalcDefaults();

// --- Template name

// Removes the first two occurrences of each of ".", ":", "/", "_", "-".
void StripSeparators(QString& AText);
// "MST" + date (PC short date) + recorder letter + time (PC long time),
// separators stripped, + "MI" or "SI".
QString ProposedTemplateName(TDateTime ANow, bool AMultipleIntervals);

// The template dialog's question: it receives the proposed name, the
// multi-interval flag and the type's catalogue name, keeps them, asks for the
// description and returns true when the user confirmed.
using TTemplateDescriptionAsker =
    std::function<bool(const QString& AName, bool AMultiInterval, const QString& ATypeName)>;
void SetTemplateDescriptionAsker(TTemplateDescriptionAsker AAsker);
// Proposes the name for the current recorder, now and MultipleIntervals(),
// and asks; false without an asker.
bool PrepareTemplateSave();

// --- Out-of-range summary

// The option that allows the summary (start value: on).
bool& OORMessageOn();
// The summary text of OORCalibrationCount and OORUnitValueCount; empty when
// nothing is to be shown.
QString OORSummaryText();
// Shows it (information box, no caption, waits) when not empty.
void ShowOORSummary();
// Shows a summary taken earlier with OORSummaryText (a run shows it once it
// stood), when not empty.
void ShowOORSummary(const QString& ASummary);

// --- GPS receive-code format

// GpsCodeFormat and GpsReceiveFormat := NS 1, EW 0, BK 60, LK 20, PRC 0;
// GpsFormatFromRecord cleared. Always false.
bool SetDefaultFPS();

// --- Reconversion defaults

// Linear drift corrections of the reconversion definitions, as far as their
// resets reach; the reconversion dialogs give the fields their meaning.
struct TSalinityReconvertDef {
    bool On = false;
    int32_t Value = 0;
    double Factor = 1.0;
    std::array<double, 3> Others{};
    bool operator==(const TSalinityReconvertDef&) const = default;
};
struct TPressureReconvertDef {
    bool On = false;
    double Value = 0;
    uint16_t Word = 1;
    std::array<double, 3> Others{};
    bool operator==(const TPressureReconvertDef&) const = default;
};
struct TDataReconvertDef {  // time correction
    bool On = false;
    std::array<uint16_t, 2> Words{1, 1};
    int32_t Value = 0;
    bool operator==(const TDataReconvertDef&) const = default;
};
TSalinityReconvertDef& SalinityReconvertDef();
TPressureReconvertDef& PressureReconvertDef();
TDataReconvertDef& DataReconvertDef();
void ResetSalinityReconvertDef();
void ResetPressureReconvertDef();
void ResetDataReconvertDef();

// A span of time held in four units at once.
struct TTimeTotal {
    int64_t Seconds = 0;
    int64_t Minutes = 0;
    int64_t Hours = 0;
    int64_t Days = 0;
    bool operator==(const TTimeTotal&) const = default;
};
// Total measurement time of the sequence, and the time the user's
// reconversion range covers.
TTimeTotal& MeasurementTimeTotal();
TTimeTotal& ConversionTimeTotal();
// Both := one day (86400 s, 1440 min, 24 h, 1 d).
void InitMeasurementTimeTotals();
// Both := 0.
void ClearMeasurementTimeTotals();

// --- Small helpers

// Whole ATxIntervalMin-minute steps that end before AIntervalSec div 60
// minutes; 0 for a step of 0 and for firmware version 36.
int TransmissionsPerInterval(int AIntervalSec, uint8_t ATxIntervalMin);
// ADest := AValue; returns AValue.
uint8_t AssignByte(uint8_t& ADest, uint8_t AValue);

// Start-up defaults of this unit: the pop-up tag's saltwater start off and
// the default import heart filter.
void InitFormatHelpers();

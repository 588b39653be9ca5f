#pragma once
#include <QString>
#include <cstdint>

#include "foundation/general_type.h"
#include "foundation/global_types.h"
#include "foundation/logger_type.h"

class TCurrentLogger;

// The rules behind the conversion's settings dialogs (units, out-of-range
// limits, link timings, data file format). The forms only show what these
// give and hand the user's entries back; loading never changes a global and
// storing is done only when the user confirmed.

// ---- Units ----------------------------------------------------------------------

// The six units dialogs; each combines the frames its recorders need.
enum class TUnitsDialogKind {
    UnitSettings,  // "Units": every frame, each shown when the recorder has the sensor
    UT,            // "Temperature Units": temperature, inner temperature
    UTD,           // UT + pressure
    UCTD,          // UTD + salinity/conductivity and sound velocity
    PR,            // UTD + pitch-roll/compass
    UTL,           // UT + light
};

// The dialog the Units command opens for a recorder.
TUnitsDialogKind UnitsDialogFor(TLoggerType AType, TApplicationType AApplication, uint8_t ARecVersion);
QString UnitsDialogCaption(TUnitsDialogKind AKind);

// Every unit record the dialogs edit.
struct TUnitsValues {
    TUnitsT Temperature;
    TUnitsTi InnerTemperature;
    TUnitsP Pressure;
    TUnitsL Light;
    TUnitsLC LoadCell;
    TUnitsPR Compass;
    TUnitsS Salinity;
    int VelocityDecimals = 0;
    bool operator==(const TUnitsValues&) const = default;
};
TUnitsValues LoadUnitsValues();

// Which frames a dialog has, and which of them show for the recorder.
struct TUnitsFrames {
    bool Temperature = false, InnerTemperature = false, Pressure = false, Light = false, LoadCell = false,
         Compass = false, Salinity = false, Velocity = false;
    bool operator==(const TUnitsFrames&) const = default;
};
TUnitsFrames UnitsDialogFrames(TUnitsDialogKind AKind);
TUnitsFrames UnitsFramesShown(TUnitsDialogKind AKind, const TCurrentLogger& ALogger);

// Stores the records of the dialog's frames, shown or not (a hidden frame
// gives back what it was loaded with).
void StoreUnitsValues(TUnitsDialogKind AKind, const TUnitsValues& AValues);

// How the pitch-roll/compass frame looks for a recorder type.
struct TCompassFrameLook {
    QString FirstLabel;
    QString SecondLabel;
    bool CompassChoice = true;  // the 4/8/16 point choice
    bool Decimals = true;       // decimals label and spin edit
    int Height = 130;
};
TCompassFrameLook CompassFrameLook(TLoggerType AType);

// ---- Out-of-range limits ------------------------------------------------------------

enum class TOorDialogKind { None, T, TD, CTD, TwoD };
// The limit dialog of a recorder type (None: the command does nothing).
TOorDialogKind OorDialogFor(TLoggerType AType);

// Min and max of one quantity: raw (DV, the user definition entry of its
// set) and unit (UV).
struct TOorPair {
    int DvMin = 0, DvMax = 0, UvMin = 0, UvMax = 0;
    bool operator==(const TOorPair&) const = default;
};
struct TOorValues {
    TOorPair Temperature;
    TOorPair InnerTemperature;
    TOorPair Second;        // pressure (depth), or light for the bird recorder
    TOorPair Conductivity;
    TOorPair Salinity;      // UV only
    TOorPair AxisX, AxisY;  // pitch and roll, or compass X and Y
    bool DisplayAfterConversion = false;
    bool operator==(const TOorValues&) const = default;
};

// What a limit dialog shows for the recorder, and the upper bounds of the
// two DV Max entries that depend on the values (the loaded maximum, or the
// full scale after Default).
struct TOorLayout {
    TOorDialogKind Kind = TOorDialogKind::T;
    bool InnerTemperature = false;
    bool Second = false;
    bool SecondIsLight = false;
    bool PitchRoll = false;  // else compass X/Y, whose UV entries are hidden
    QString Caption = QStringLiteral("Set Out Of Range (OOR) Parameters");
    int TemperatureDvMaxTop = 4095;
    int SecondDvMaxTop = 4095;
};
TOorLayout OorLayoutFor(TOorDialogKind AKind, const TCurrentLogger& ALogger);

// The user definitions (index 3 of each raw set, the unit ranges) and the
// display switch; the layout's bounds become the loaded maxima.
TOorValues LoadOorValues(TOorLayout& ALayout);
void StoreOorValues(const TOorLayout& ALayout, const TOorValues& AValues);
// The Default button (raises the DV Max bounds to the full scale).
TOorValues OorDefaults(TOorLayout& ALayout, TLoggerType AType, bool AVersion22Plus);
// Min must lie below Max in every pair the dialog shows; a Min that does not
// is reset (DV to the full-scale minimum, UV to the default minimum). False
// when any was reset.
bool ValidateOorValues(const TOorLayout& ALayout, TOorValues& AValues);
inline constexpr const char* OorInputErrorCaption = "Input error";
inline constexpr const char* OorInputErrorText = "Max values must be bigger then Min values\rMin value was changed";

// The recommended unit ranges (Default and the validation's reset).
struct TDefaultUvLimits {
    TOorPair Temperature{0, 0, -3, 50}, InnerTemperature{0, 0, -3, 50}, Depth{0, 0, 0, 900},
        Conductivity{0, 0, 15, 50}, Salinity{0, 0, 10, 45}, Angle{0, 0, 0, 180};
};
const TDefaultUvLimits& DefaultUvLimits();

// "Display OOR after conversion".
bool& DisplayOorAfterConversion();

// ---- Link timings ------------------------------------------------------------------

// The entries of the "Communication parameters" dialogs, in control units.
struct TComParameters {
    int Prompts = 3;          // 1..5
    int RetryDelay = 100;     // ms: 100..4000 (tag recorders), 0..4000 (stationary)
    int TimeoutTenths = 20;   // 10..40: tenths of a second
    int CommandDelay = 100;   // 0..1000 ms
    int PowerOnDelay = 500;   // 10..2000 ms
    int InterruptPulse = 500;  // 10..2000 ms, stationary only
    int InterruptWakeup = 50;  // 10..2000 ms, stationary only
    bool operator==(const TComParameters&) const = default;
};
// The link globals, each clamped into its control's range.
TComParameters LoadComParameters(bool AStationary);
// Into the link globals; the stationary dialog also stores the interrupt
// timings, and a retry delay of 0 as 50.
void StoreComParameters(const TComParameters& AValues, bool AStationary);
// The Default button (the tag dialog keeps the power-on delay it shows).
TComParameters ComParameterDefaults(const TComParameters& AShown, bool AStationary);

// ---- Data file format ---------------------------------------------------------------

// The "Data File Format" choices as the dialog shows them.
struct TDatFormatChoice {
    bool MonthFirst = false;   // "mm dd yy"
    int DateSeparator = 0;     // 0 dot, 1 slash, 2 dash
    bool TimeDot = false;
    bool FieldSpace = false;
    bool SeparateDateTime = false;
    bool DecimalDot = false;
    bool operator==(const TDatFormatChoice&) const = default;
};
TDatFormatChoice LoadDatFormatChoice();
// Joined date and time needs a tab between fields; a blank between fields
// needs date and time apart.
TDatFormatChoice ChooseJoinedDateTime(TDatFormatChoice AChoice);
TDatFormatChoice ChooseFieldSpace(TDatFormatChoice AChoice);
// Into the format options, then the data-file formats derived from them.
void StoreDatFormatChoice(const TDatFormatChoice& AChoice);

// ---- View after conversion ------------------------------------------------------------

// The online windows write binary (.ONB) files instead of text (.ONL).
bool& OnlineBinary();
// Types whose online data can be shown as binary.
bool IsOnlineBinaryType(TLoggerType AType);

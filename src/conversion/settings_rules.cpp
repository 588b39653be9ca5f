/*
 * Carries the program's global units, out-of-range limits, link timings and data file options into
 * plain value structs for the settings dialogs and back again. The logger type picks a dialog
 * kind, the kind (with the current logger) picks what is shown, a load fills the values, and a
 * store writes them to the globals. For the limits the order matters: OorLayoutFor makes the
 * layout, LoadOorValues or OorDefaults sets its upper bounds, and ValidateOorValues comes before
 * StoreOorValues, which does not compare Min with Max. Two switches are kept here as shared state
 * and return to false when the registered reset runs.
 */
#include "conversion/settings_rules.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

#include "foundation/current_logger.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/out_of_range.h"
#include "link/connection.h"

namespace {

// Compares by the type's number, so the lists below can be written as plain numbers.
bool TypeIn(TLoggerType AType, std::initializer_list<int> ATypes)
{
    return std::find(ATypes.begin(), ATypes.end(), static_cast<int>(AType)) != ATypes.end();
}

// The types with a pressure channel.
bool IsPressureType(TLoggerType AType)
{
    // UnitsDialogFor asks this last, so several of these numbers never get that far: 28 and 5, for
    // instance, have a dialog of their own before it.
    const int t = static_cast<int>(AType);
    return (t >= 1 && t <= 17) || t == 21 || (t >= 26 && t <= 29) || t == 35 || t == 37 || t == 39;
}

struct TSettingsRulesState {
    bool DisplayOorAfterConversion = false;
    bool OnlineBinary = false;
};
// The state is built on first use, so it exists even if another file's static initialisation asks
// for it early.
TSettingsRulesState& state()
{
    static TSettingsRulesState s;
    return s;
}
// The reset assigns into the one state object instead of replacing it, so references handed out by
// DisplayOorAfterConversion and OnlineBinary stay valid and read false afterwards.
const GlobalsRegistrar settingsRulesReset("conversion", [] { state() = TSettingsRulesState(); });

// ALow must not exceed AHigh, or std::clamp is undefined; every caller here passes fixed bounds in
// that order.
int Clamp(int AValue, int ALow, int AHigh)
{
    return std::clamp(AValue, ALow, AHigh);
}

// Goes by the kind alone. TOorLayout::Second is also false while a sub type is active, so a hidden
// second pair is still loaded and stored.
bool HasSecond(TOorDialogKind AKind)
{
    return AKind == TOorDialogKind::TD || AKind == TOorDialogKind::CTD || AKind == TOorDialogKind::TwoD;
}

// A reference into the globals, so the same function serves loading, storing and validation. Entry
// 0 of the light and angle sets is light; entries 1 and 2 are the X and Y axes.
TDvLimits& SecondDvSet(const TOorLayout& ALayout)
{
    return ALayout.SecondIsLight ? LightAngleDvLimits()[0] : PressureDvLimits();
}
TUvLimits& SecondUvRange(const TOorLayout& ALayout)
{
    return ALayout.SecondIsLight ? LightUvLimits()[0] : PressureUvLimits();
}

void LoadPair(TOorPair& APair, const TDvLimits& ADv, const TUvLimits& AUv)
{
    APair.DvMin = ADv.Min[3];
    APair.DvMax = ADv.Max[3];
    APair.UvMin = AUv.Min;
    APair.UvMax = AUv.Max;
}
// The raw limits are 16 bits wide, so they are clamped before the cast: 70000 is stored as 65535,
// where a bare cast would wrap it to 4464, and -1 becomes 0. Unit limits are stored as they are.
void StorePair(const TOorPair& APair, TDvLimits& ADv, TUvLimits& AUv, bool AWithUv = true)
{
    ADv.Min[3] = static_cast<uint16_t>(Clamp(APair.DvMin, 0, 65535));
    ADv.Max[3] = static_cast<uint16_t>(Clamp(APair.DvMax, 0, 65535));
    if (AWithUv) {
        AUv.Min = APair.UvMin;
        AUv.Max = APair.UvMax;
    }
}

}  // namespace

// ---- Units ----------------------------------------------------------------------

TUnitsDialogKind UnitsDialogFor(TLoggerType AType, TApplicationType AApplication, uint8_t ARecVersion)
{
    // The order of the tests decides, as the lists overlap with IsPressureType: 28 counts as a
    // pressure type but must get UnitSettings, and 2 under atOrbanel gets UT before its pressure
    // channel is considered.
    if (TypeIn(AType, {28, 31}))
        return TUnitsDialogKind::UnitSettings;
    if (TypeIn(AType, {0, 19, 20, 22, 23, 25, 32, 33, 34, 36, 38, 40, 41, 43, 44})
        || (AApplication == atOrbanel && TypeIn(AType, {2, 3, 4, 13})) || (AType == TavikZibboNr && ARecVersion > 9))
        return TUnitsDialogKind::UT;
    if (TypeIn(AType, {5, 8, 21}))
        return TUnitsDialogKind::UCTD;
    if (TypeIn(AType, {9, 10, 11, 14, 15, 16, 17, 35, 39}))
        return TUnitsDialogKind::PR;
    if (AType == TavikBirdNr)
        return TUnitsDialogKind::UTL;
    if (IsPressureType(AType))
        return TUnitsDialogKind::UTD;
    // A type that no test matched still gets a dialog, with the two temperature frames.
    return TUnitsDialogKind::UT;
}

QString UnitsDialogCaption(TUnitsDialogKind AKind)
{
    return AKind == TUnitsDialogKind::UT ? QStringLiteral("Temperature Units") : QStringLiteral("Units");
}

TUnitsValues LoadUnitsValues()
{
    // Of the sound velocity record only the decimals travel through the dialog; its other fields
    // are never touched by a store.
    TUnitsValues v;
    v.Temperature = TempUnits();
    v.InnerTemperature = InnerTempUnits();
    v.Pressure = PressureUnits();
    v.Light = LightUnits();
    v.LoadCell = LoadCellUnits();
    v.Compass = CompassUnits();
    v.Salinity = SalinityUnits();
    v.VelocityDecimals = SoundVelocityUnits().FDecimals;
    return v;
}

// Decides which globals StoreUnitsValues writes, and is the starting point for UnitsFramesShown.
// UnitSettings leaves Salinity and Velocity off, so that dialog neither shows nor stores them.
TUnitsFrames UnitsDialogFrames(TUnitsDialogKind AKind)
{
    TUnitsFrames f;
    f.Temperature = true;
    f.InnerTemperature = true;
    switch (AKind) {
    case TUnitsDialogKind::UnitSettings:
        f.Light = f.Pressure = f.Compass = f.LoadCell = true;
        break;
    case TUnitsDialogKind::UT:
        break;
    case TUnitsDialogKind::UTD:
        f.Pressure = true;
        break;
    case TUnitsDialogKind::UCTD:
        f.Pressure = f.Salinity = f.Velocity = true;
        break;
    case TUnitsDialogKind::PR:
        f.Pressure = f.Compass = true;
        break;
    case TUnitsDialogKind::UTL:
        f.Light = true;
        break;
    }
    return f;
}

// For UnitSettings six frames follow the sensors, temperature included. In the other dialogs
// temperature always shows, and the sensor test applies to the inner temperature only.
TUnitsFrames UnitsFramesShown(TUnitsDialogKind AKind, const TCurrentLogger& ALogger)
{
    TUnitsFrames f = UnitsDialogFrames(AKind);
    if (AKind == TUnitsDialogKind::UnitSettings) {
        f.Temperature = ALogger.HasTemperatureSensor();
        f.Pressure = ALogger.HasPressureSensor();
        f.InnerTemperature = ALogger.HasTiSensor();
        f.Light = ALogger.HasLightSensor();
        f.LoadCell = ALogger.HasLoadCellSensor();
        f.Compass = ALogger.HasCompassSensor();
        return f;
    }
    f.InnerTemperature = ALogger.HasTiSensor();
    // An active sub type hides pressure, yet StoreUnitsValues still writes it.
    if (f.Pressure && ALogger.GetSubTypeActive())
        f.Pressure = false;
    return f;
}

// AValues must have started from LoadUnitsValues: the frames come from the kind and not from what
// was shown, so a hidden frame left at its initial values would overwrite the user's units.
void StoreUnitsValues(TUnitsDialogKind AKind, const TUnitsValues& AValues)
{
    const TUnitsFrames f = UnitsDialogFrames(AKind);
    if (f.Temperature)
        TempUnits() = AValues.Temperature;
    if (f.InnerTemperature)
        InnerTempUnits() = AValues.InnerTemperature;
    if (f.Pressure)
        PressureUnits() = AValues.Pressure;
    if (f.Light)
        LightUnits() = AValues.Light;
    if (f.LoadCell)
        LoadCellUnits() = AValues.LoadCell;
    if (f.Compass)
        CompassUnits() = AValues.Compass;
    if (f.Salinity)
        SalinityUnits() = AValues.Salinity;
    if (f.Velocity)
        SoundVelocityUnits().FDecimals = AValues.VelocityDecimals;
}

TCompassFrameLook CompassFrameLook(TLoggerType AType)
{
    TCompassFrameLook look;
    if (TypeIn(AType, {14, 28, 35})) {
        look.FirstLabel = QStringLiteral("Tilt units are (-90° <-> 90°)");
        look.CompassChoice = false;
    } else if (TypeIn(AType, {9, 11})) {
        look.FirstLabel = QStringLiteral("Pitch, Roll units are (-90° -> 90°)");
        look.CompassChoice = false;
    } else if (AType == TavikCompassNr) {
        look.FirstLabel = QStringLiteral("Compass heading is fixed (0° -> 360°)");
        look.Decimals = false;
    } else {
        look.FirstLabel = QStringLiteral("Tilt units are (-90° <-> 90°)");
        look.SecondLabel = QStringLiteral("Compass units are (0°<->360°)");
    }
    // The height follows the point choice, not the decimals: TavikCompassNr loses its decimals but
    // keeps the choice and so the full 130.
    look.Height = look.CompassChoice ? 130 : 48;
    return look;
}

// ---- Out-of-range limits ------------------------------------------------------------

TOorDialogKind OorDialogFor(TLoggerType AType)
{
    if (TypeIn(AType, {0, 19, 20, 22, 23, 25, 33, 36, 38, 40, 41, 42, 43, 44}))
        return TOorDialogKind::T;
    if (TypeIn(AType, {5, 8, 21}))
        return TOorDialogKind::CTD;
    if (TypeIn(AType, {9, 10, 11}))
        return TOorDialogKind::TwoD;
    if (TypeIn(AType, {24, 28, 29, 30, 31, 32, 34, 37}))
        return TOorDialogKind::None;
    // Types in none of the lists, such as 1 or 14, get temperature and depth limits.
    return TOorDialogKind::TD;
}

TOorLayout OorLayoutFor(TOorDialogKind AKind, const TCurrentLogger& ALogger)
{
    TOorLayout l;
    l.Kind = AKind;
    l.InnerTemperature = ALogger.HasTiSensor();
    l.Second = HasSecond(AKind) && !ALogger.GetSubTypeActive();
    // Set even when the second pair is hidden, because loading and storing use it to pick between
    // the light and the pressure globals.
    l.SecondIsLight = HasSecond(AKind) && ALogger.TypeNr() == TavikBirdNr;
    if (AKind == TOorDialogKind::TwoD) {
        l.PitchRoll = TypeIn(ALogger.TypeNr(), {9, 11});
        l.Caption = l.PitchRoll ? QStringLiteral("Pitch & Roll OOR´s") : QStringLiteral("Compass OOR´s");
    }
    return l;
}

const TDefaultUvLimits& DefaultUvLimits()
{
    static const TDefaultUvLimits d;
    return d;
}

bool& DisplayOorAfterConversion()
{
    return state().DisplayOorAfterConversion;
}

// Pairs that the kind does not have stay zero. StoreOorValues makes the same tests on the kind, so
// those zeros never reach the globals; a change to one function needs the same change in the
// other.
TOorValues LoadOorValues(TOorLayout& ALayout)
{
    TOorValues v;
    LoadPair(v.Temperature, TemperatureDvLimits(), TemperatureUvLimits());
    LoadPair(v.InnerTemperature, TiDvLimits(), TiUvLimits());
    // A loaded maximum can be lowered, not raised; Default opens the full scale.
    ALayout.TemperatureDvMaxTop = v.Temperature.DvMax;
    if (HasSecond(ALayout.Kind)) {
        LoadPair(v.Second, SecondDvSet(ALayout), SecondUvRange(ALayout));
        // For light the bound stays as the layout had it, 4095 in a new layout.
        if (!ALayout.SecondIsLight)
            ALayout.SecondDvMaxTop = v.Second.DvMax;
    }
    if (ALayout.Kind == TOorDialogKind::CTD) {
        LoadPair(v.Conductivity, ConductivityDvLimits(), ConductivityUvLimits());
        // Salinity has no raw set, so its DV fields stay 0.
        v.Salinity.UvMin = SalinityUvLimits().Min;
        v.Salinity.UvMax = SalinityUvLimits().Max;
    }
    if (ALayout.Kind == TOorDialogKind::TwoD) {
        LoadPair(v.AxisX, LightAngleDvLimits()[1], LightUvLimits()[1]);
        LoadPair(v.AxisY, LightAngleDvLimits()[2], LightUvLimits()[2]);
    }
    v.DisplayAfterConversion = DisplayOorAfterConversion();
    return v;
}

void StoreOorValues(const TOorLayout& ALayout, const TOorValues& AValues)
{
    StorePair(AValues.Temperature, TemperatureDvLimits(), TemperatureUvLimits());
    StorePair(AValues.InnerTemperature, TiDvLimits(), TiUvLimits());
    if (HasSecond(ALayout.Kind))
        StorePair(AValues.Second, SecondDvSet(ALayout), SecondUvRange(ALayout));
    if (ALayout.Kind == TOorDialogKind::CTD) {
        StorePair(AValues.Conductivity, ConductivityDvLimits(), ConductivityUvLimits());
        SalinityUvLimits().Min = AValues.Salinity.UvMin;
        SalinityUvLimits().Max = AValues.Salinity.UvMax;
    }
    if (ALayout.Kind == TOorDialogKind::TwoD) {
        StorePair(AValues.AxisX, LightAngleDvLimits()[1], LightUvLimits()[1]);
        StorePair(AValues.AxisY, LightAngleDvLimits()[2], LightUvLimits()[2]);
    }
    DisplayOorAfterConversion() = AValues.DisplayAfterConversion;
}

TOorValues OorDefaults(TOorLayout& ALayout, TLoggerType AType, bool AVersion22Plus)
{
    const TDefaultUvLimits& d = DefaultUvLimits();
    // Loading comes first because it lowers the layout's bounds to the loaded maxima, which the
    // lines below must then raise. It also keeps the display switch, which has no default here.
    TOorValues v = LoadOorValues(ALayout);
    const bool stationary16 = TypeIn(AType, {27, 35, 39});
    int tMax = 4050;
    ALayout.TemperatureDvMaxTop = 4095;
    if (stationary16) {
        tMax = 32750;
        ALayout.TemperatureDvMaxTop = 32767;
    } else if (AType == PelluneRoderUsbNr || (AType == PelluneRoderNr && AVersion22Plus)) {
        // The 16-bit full scale applies to temperature only; the second pair of these recorders
        // keeps 4050 under a bound of 4095.
        tMax = 65500;
        ALayout.TemperatureDvMaxTop = 65535;
    }
    v.Temperature = {50, tMax, d.Temperature.UvMin, d.Temperature.UvMax};
    v.InnerTemperature = {50, 4050, d.InnerTemperature.UvMin, d.InnerTemperature.UvMax};
    ALayout.SecondDvMaxTop = stationary16 ? 32767 : 4095;
    // All pairs are filled whatever the kind; StoreOorValues later writes those the kind has.
    v.Second = {50, stationary16 ? 32750 : 4050, d.Depth.UvMin, d.Depth.UvMax};
    v.Conductivity = {50, 4050, d.Conductivity.UvMin, d.Conductivity.UvMax};
    v.Salinity.UvMin = d.Salinity.UvMin;
    v.Salinity.UvMax = d.Salinity.UvMax;
    const bool pitchRoll = TypeIn(AType, {9, 11});
    v.AxisX = {pitchRoll ? 50 : 1000, pitchRoll ? 4050 : 3000, d.Angle.UvMin, d.Angle.UvMax};
    v.AxisY = v.AxisX;
    return v;
}

bool ValidateOorValues(const TOorLayout& ALayout, TOorValues& AValues)
{
    const TDefaultUvLimits& d = DefaultUvLimits();
    bool ok = true;
    // Equal values fail too, and only Min is changed. A temperature range of 60 to 50 becomes -3
    // to 50 and the result is false. Checking goes on after a failure, so one call resets every
    // bad Min. Without AUvReset the unit range is not looked at.
    auto check = [&ok](TOorPair& APair, int ADvReset, std::optional<int> AUvReset) {
        if (APair.DvMin >= APair.DvMax) {
            APair.DvMin = ADvReset;
            ok = false;
        }
        if (AUvReset && APair.UvMin >= APair.UvMax) {
            APair.UvMin = *AUvReset;
            ok = false;
        }
    };
    check(AValues.Temperature, TemperatureDvLimits().Min[0], d.Temperature.UvMin);
    if (ALayout.InnerTemperature)
        check(AValues.InnerTemperature, TiDvLimits().Min[0], d.InnerTemperature.UvMin);
    // Tests what is shown, unlike the store, so a pair the user cannot see never causes an input
    // error.
    if (ALayout.Second)
        check(AValues.Second, SecondDvSet(ALayout).Min[0], ALayout.SecondIsLight ? 0 : d.Depth.UvMin);
    if (ALayout.Kind == TOorDialogKind::CTD) {
        check(AValues.Conductivity, ConductivityDvLimits().Min[0], d.Conductivity.UvMin);
        // Done by hand because check would always fail here: both DV fields are 0, and equal
        // counts as wrong.
        if (AValues.Salinity.UvMin >= AValues.Salinity.UvMax) {
            AValues.Salinity.UvMin = d.Salinity.UvMin;
            ok = false;
        }
    }
    if (ALayout.Kind == TOorDialogKind::TwoD) {
        // The unit entries of a compass are hidden, so only its raw limits are checked.
        const std::optional<int> uv = ALayout.PitchRoll ? std::optional<int>(d.Angle.UvMin) : std::nullopt;
        check(AValues.AxisX, LightAngleDvLimits()[1].Min[0], uv);
        check(AValues.AxisY, LightAngleDvLimits()[2].Min[0], uv);
    }
    return ok;
}

// ---- Link timings ------------------------------------------------------------------

TComParameters LoadComParameters(bool AStationary)
{
    TComParameters p;
    p.Prompts = Clamp(Retrys(), 1, 5);
    // A tag recorder's dialog cannot show less than 100: a global of 50 appears as 100 and is
    // stored so on confirmation.
    p.RetryDelay = Clamp(DelBRetrys(), AStationary ? 0 : 100, 4000);
    // Whole tenths only: 2050 ms is shown as 20 and would be stored as 2000.
    p.TimeoutTenths = Clamp(CommandTout() / 100, 10, 40);
    p.CommandDelay = Clamp(AF0D(), 0, 1000);
    p.PowerOnDelay = Clamp(PowOn(), 10, 2000);
    p.InterruptPulse = Clamp(Mclr(), 10, 2000);
    p.InterruptWakeup = Clamp(AMclr(), 10, 2000);
    return p;
}

// Values are stored without clamping, so the caller must keep them within the ranges of the
// controls.
void StoreComParameters(const TComParameters& AValues, bool AStationary)
{
    // The read time-out of every command is taken from CommandTout.
    CommandTout() = AValues.TimeoutTenths * 100;
    Retrys() = AValues.Prompts;
    DelBRetrys() = AValues.RetryDelay;
    AF0D() = AValues.CommandDelay;
    PowOn() = AValues.PowerOnDelay;
    if (AStationary) {
        Mclr() = AValues.InterruptPulse;
        AMclr() = AValues.InterruptWakeup;
        // A stationary delay of 0 therefore never survives a store: the next load shows 50.
        if (DelBRetrys() == 0)
            DelBRetrys() = 50;
    }
}

// Starts from the shown values, so what is not assigned passes through, for a tag recorder the
// interrupt timings too. No global changes until StoreComParameters.
TComParameters ComParameterDefaults(const TComParameters& AShown, bool AStationary)
{
    TComParameters p = AShown;
    p.Prompts = 3;
    p.RetryDelay = 100;
    p.TimeoutTenths = 20;
    p.CommandDelay = 100;
    if (AStationary) {
        p.PowerOnDelay = 500;
        p.InterruptPulse = 500;
        p.InterruptWakeup = 50;
    }
    return p;
}

// ---- Data file format ---------------------------------------------------------------

TDatFormatChoice LoadDatFormatChoice()
{
    const TDatFormatOptions& o = DatFormatOptions();
    TDatFormatChoice c;
    c.MonthFirst = o.DateOrder == 1;
    // An option above 2 has no entry in the dialog and is shown as the dot.
    c.DateSeparator = o.DateSeparatorOption <= 2 ? o.DateSeparatorOption : 0;
    c.TimeDot = o.TimeSeparatorOption == 1;
    c.FieldSpace = o.FieldSeparatorOption == 1;
    c.SeparateDateTime = o.DateTimeSeparate == 1;
    // Any mode but 0 counts as a dot; a mode of 2 would be stored back as 1.
    c.DecimalDot = o.DecimalPointMode != 0;
    return c;
}

// With ChooseFieldSpace this keeps one rule: FieldSpace is never set without SeparateDateTime.
// Each gives way on the other's flag, so the user's latest click wins.
TDatFormatChoice ChooseJoinedDateTime(TDatFormatChoice AChoice)
{
    AChoice.SeparateDateTime = false;
    AChoice.FieldSpace = false;
    return AChoice;
}

TDatFormatChoice ChooseFieldSpace(TDatFormatChoice AChoice)
{
    AChoice.FieldSpace = true;
    AChoice.SeparateDateTime = true;
    return AChoice;
}

void StoreDatFormatChoice(const TDatFormatChoice& AChoice)
{
    TDatFormatOptions& o = DatFormatOptions();
    o.DateOrder = AChoice.MonthFirst ? 1 : 0;
    o.DateSeparatorOption = static_cast<uint8_t>(Clamp(AChoice.DateSeparator, 0, 2));
    o.TimeSeparatorOption = AChoice.TimeDot ? 1 : 0;
    o.FieldSeparatorOption = AChoice.FieldSpace ? 1 : 0;
    // The rule is applied once more here, for a choice that did not pass through the two functions
    // above: FieldSpace alone is stored with date and time apart.
    o.DateTimeSeparate = (AChoice.SeparateDateTime || AChoice.FieldSpace) ? 1 : 0;
    o.DecimalPointMode = AChoice.DecimalDot ? 1 : 0;
    // Must come last, since it takes no arguments and works from the options just written.
    SetupDatFormatSettings();
}

// ---- View after conversion ------------------------------------------------------------

bool& OnlineBinary()
{
    // A reference, so callers both read and set the switch through it.
    return state().OnlineBinary;
}

bool IsOnlineBinaryType(TLoggerType AType)
{
    // The recorders whose online windows can write binary files.
    return TypeIn(AType, {0, 1, 2, 3, 4, 5, 12, 13, 14, 18, 21, 26, 27, 28, 29, 30, 31, 35, 37, 39, 42});
}

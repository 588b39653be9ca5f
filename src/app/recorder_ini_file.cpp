/*
 * Moves the selected recorder's settings between its settings file and the program's global state.
 * readRecIni spreads the stored values over the conversion options, the dialog settings and
 * TRecorderIniSettings; writeRecIni gathers them again, mostly from the same places. Type and
 * sub-type decide which keys take part, so CurrentLogger must describe the recorder before either
 * runs. Every writer first opens the file into a TIniStore, sets its own keys and then hands the
 * store to UpdateSettingsFileThroughPart; if the file cannot be opened, nothing is written. Two
 * small writers store only the axis statistics or one sequence's reconversion counter, without the
 * rest of the state.
 */
#include "app/recorder_ini_file.h"

#include "app/multi_start.h"

#include <algorithm>
#include <cstdlib>

#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/settings_file_io.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_options.h"
#include "conversion/conversion_utils.h"
#include "conversion/family_settings.h"
#include "conversion/reconversion_definitions.h"
#include "conversion/reconversion_settings.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/ini_store.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "programming/sequence_record.h"

namespace {
TRecorderIniSettings& state()
{
    // Built on first use, so the registrar below can refer to it whatever the start-up order; a
    // reset gives the same object new values.
    static TRecorderIniSettings s;
    return s;
}
const GlobalsRegistrar recorderIniReset("app", [] { state() = TRecorderIniSettings(); });

const QString sPath = QStringLiteral("Path");
// This spelling is part of the file format, as are key names such as "TiltAdjusAtRetrieve": with
// another spelling the stored values would not be found and the defaults would apply.
const QString sMeas = QStringLiteral("Measurments");
const QString sSetT = QStringLiteral("Settings Temperature");
const QString sSetP = QStringLiteral("Settings Pressure");
const QString sConversion = QStringLiteral("Conversion");
const QString sCommunication = QStringLiteral("Communication");
const QString sOOR = QStringLiteral("OOR");
const QString sLogic = QStringLiteral("LogicLevel");
const QString sFreeze = QStringLiteral("FreezeDef");
const QString sRecon = QStringLiteral("LastReconUserDef");
const QString sHistory = QStringLiteral("History");
const QString sSeqRecon = QStringLiteral("SeqReconNr");

constexpr int RecentListMax = 20;

// The lists below are plain numbers of TLoggerType, so renumbering that type would silently move
// recorders between groups.
bool typeIn(TLoggerType t, std::initializer_list<int> types)
{
    for (int x : types)
        if (t == x)
            return true;
    return false;
}

bool isPressureType(TLoggerType t)
{
    return (t >= 1 && t <= 17) || typeIn(t, {21, 26, 27, 28, 29, 35, 37, 39});
}
bool isActivityType(TLoggerType t) { return typeIn(t, {32, 34, 36, 38, 40, 41, 43}); }
// This group and the magnetic one overlap: types 15 to 17 are in both and use both sets of keys,
// 14 has only the tilt keys of the two, 10 only the magnetic ones.
bool isTiltCompassType(TLoggerType t) { return t >= 14 && t <= 17; }
bool isMagneticType(TLoggerType t) { return typeIn(t, {10, 15, 16, 17}); }
bool isSalinityType(TLoggerType t) { return t == TavikCTDNr || t == TavikLogicCTDNr; }
bool hasTiltAdjust(TLoggerType t) { return isTiltCompassType(t) || isActivityType(t); }
bool readsPitchRoll(TLoggerType t) { return t == TavikPRNr || t == TavikLogicPRNr; }
// Wider than the read side: tilt and activity types also store their X and Y angles under the
// "2D-" keys, which are read back only for the types in readsPitchRoll.
bool writesPitchRoll(TLoggerType t) { return readsPitchRoll(t) || hasTiltAdjust(t); }
bool isLogicType(TLoggerType t) { return typeIn(t, {7, 8, 11}); }

bool pressureOnlyCorrection(const TCurrentLogger& l) { return l.GetSubTypeActive() && SubTypeIndex() == 2; }
bool readsCTPref(const TCurrentLogger& l)
{
    return typeIn(l.TypeNr(), {5, 21}) && l.GetSubTypeActive() && SubTypeIndex() > 2;
}
// Narrower than the read test: with index 5 the stored reference is read, but a write leaves the
// key as it stands.
bool writesCTPref(const TCurrentLogger& l)
{
    return typeIn(l.TypeNr(), {5, 21}) && l.GetSubTypeActive() && (SubTypeIndex() == 3 || SubTypeIndex() == 4);
}

// An offset setting "X": XAdjustOffsetOn, XAdjust, XAdjusAtRetrieve and,
// with a start point, XOffsetFromPoint.
void readOffset(const TIniStore& ini, const char* prefix, TSettingsOffset& o, bool withPoint)
{
    o.ReadFromIni(ini, QLatin1String(prefix), withPoint);
}

void writeOffset(TIniStore& ini, const char* prefix, const TSettingsOffset& o, bool withPoint)
{
    // withPoint must be the same as in the matching read; it is true only for "Sal".
    o.WriteToIni(ini, QLatin1String(prefix), withPoint);
}

// An at-retrieval choice: the dialog's setting ASetting and the switch the
// next conversion after a retrieval applies both take the stored value.
void readSwitch(const TIniStore& ini, const QString& key, bool& ASetting, TRetrieveSwitch& ASwitch)
{
    const bool v = ini.ReadBool(sMeas, key, false);
    ASetting = v;
    ASwitch = {v, v};
}
void writeSwitch(TIniStore& ini, const QString& key, bool ASetting, TRetrieveSwitch& ASwitch)
{
    ini.WriteBool(sMeas, key, ASetting);
    // Only Stored follows the setting; the switch's other half keeps the value it has, whereas
    // readSwitch sets both.
    ASwitch.Stored = ASetting;
}

// Clamping comes before the cast: 70000 gives 65535 and -1 gives 0, where a bare cast would wrap
// them to 4464 and 65535.
uint16_t word(int v) { return static_cast<uint16_t>(std::clamp(v, 0, 65535)); }

void readDv(const TIniStore& ini, const char* maxKey, const char* minKey, TDvLimits& limits)
{
    // Only entry 3 of the limits is stored; the others are left alone. Raw values outside 0 to
    // 65535 are pulled to the nearer end.
    limits.Max[3] = word(ini.ReadInteger(sOOR, QLatin1String(maxKey), 4090));
    limits.Min[3] = word(ini.ReadInteger(sOOR, QLatin1String(minKey), 10));
}
void writeDv(TIniStore& ini, const char* maxKey, const char* minKey, const TDvLimits& limits)
{
    ini.WriteInteger(sOOR, QLatin1String(maxKey), limits.Max[3]);
    ini.WriteInteger(sOOR, QLatin1String(minKey), limits.Min[3]);
}
void readUv(const TIniStore& ini, const char* maxKey, const char* minKey, TUvLimits& limits, int defMax, int defMin)
{
    // Not clamped, since a lower limit may be negative: the temperature default is -5. The
    // defaults come from the caller because they differ by quantity.
    limits.Max = ini.ReadInteger(sOOR, QLatin1String(maxKey), defMax);
    limits.Min = ini.ReadInteger(sOOR, QLatin1String(minKey), defMin);
}
void writeUv(TIniStore& ini, const char* maxKey, const char* minKey, const TUvLimits& limits)
{
    ini.WriteInteger(sOOR, QLatin1String(maxKey), limits.Max);
    ini.WriteInteger(sOOR, QLatin1String(minKey), limits.Min);
}

// The position is the index into Stat, so U, V and W are 3 to 5 there, while the same letters in
// MagneticAxes are 0 to 2 of CompassRange.
const char* const StatAxes[6] = {"X", "Y", "Z", "U", "V", "W"};
const char* const MagneticAxes[3] = {"U", "V", "W"};
const char* const NormAxes[3] = {"X", "Y", "Z"};

// Also runs on an empty store, when the file could not be opened, and then gives the settings it
// handles their defaults. Groups the type does not have are skipped, not reset: PressureOffset
// keeps its earlier value when a type without pressure is read, so the type must be asked before
// such a value is used.
void readRecIni(const TIniStore& ini)
{
    TRecorderIniSettings& s = state();
    TMainFormState& mf = MainFormState();
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const TFormatSettings fs = DefaultFormatSettings();

    // The path and the upload position on file go to fields of their own. writeRecIni takes
    // DataPath, LastUplMeasNr and their companions instead, so reading does not change the current
    // values and a write does not store these ones back.
    mf.StoredDataPath = ini.ReadString(sPath, QStringLiteral("DataPath"));

    mf.TestLastUplMeasNr = ini.ReadInteger(sMeas, QStringLiteral("LastUplSeqNr"), 0);
    mf.StoredUplNrData = ini.ReadInteger(sMeas, QStringLiteral("LastUplNrData"), 0);
    mf.StoredUplNrByte = ini.ReadInteger(sMeas, QStringLiteral("LastUplNrByte"), 0);
    readOffset(ini, "T", TemperatureOffset(), false);
    TemperatureLinearEstimation().ReadFromIni(ini, QStringLiteral("Temp"));
    // Copies of what was just read, so they must follow it. The file is written from
    // TemperatureLinearEstimation itself: a change made only to these copies is not stored.
    s.TempLinearEstimationOn = TemperatureLinearEstimation().FOn;
    s.TempLinearEstimationAtRetrieve = TemperatureLinearEstimation().FOnRetrieveData;

    // Only the stationary ES recorder lets the user switch these on.
    const bool es = type == PelluneESnr;
    // Other types get true whatever the file says, so a choice made for an ES recorder does not
    // carry over to the next one.
    NoInnerTempCorrection() = es ? ini.ReadBool(sSetT, QStringLiteral("Disable inner temp correction"), true) : true;
    NoInnerTempPressureCorrection() =
        es ? ini.ReadBool(sSetP, QStringLiteral("Disable pre temp correction"), true) : true;

    if (isPressureType(type)) {
        readOffset(ini, "P", PressureOffset(), false);
        s.DensityAdjustAtRetrieve = ini.ReadBool(sMeas, QStringLiteral("DensityAdjusAtRetrieve"), true);
        SeawaterDensityOn() = ini.ReadBool(sMeas, QStringLiteral("UseSWD"), true);
        s.PressureEstimationAtRetrieve = ini.ReadBool(sMeas, QStringLiteral("OCRLinCalcAtRetrieve"), false);
    }
    if (type == TavikBirdNr) {
        readOffset(ini, "L", LightOffset(), false);
        LightLinearEstimationAtRetrieve() = ini.ReadBool(sMeas, QStringLiteral("LightOCRLinCalcAtRetrieve"), false);
    }
    if (logger.HasLoadCellSensor())
        readOffset(ini, "LC", LoadCellOffset(), false);
    if (isSalinityType(type)) {
        readOffset(ini, "Sal", ConductivityOffset(), true);
        ZeroOorSalinity() = ini.ReadBool(sConversion, QStringLiteral("ZeroOorSal"), false);
    }

    if (readsPitchRoll(type)) {
        AngleOffsetX() = ini.ReadFloat(sMeas, QStringLiteral("2D-XAdjust"), 0);
        AngleOffsetY() = ini.ReadFloat(sMeas, QStringLiteral("2D-YAdjust"), 0);
        readSwitch(ini, QStringLiteral("2DAdjusAtRetrieve"), AngleOffset2DAtRetrieve(), s.PitchRollAdjustAtRetrieve);
    }
    if (hasTiltAdjust(type)) {
        AngleOffsetX() = ini.ReadFloat(sMeas, QStringLiteral("Tilt-XAdjust"), 0);
        AngleOffsetY() = ini.ReadFloat(sMeas, QStringLiteral("Tilt-YAdjust"), 0);
        AngleOffsetZ() = ini.ReadFloat(sMeas, QStringLiteral("Tilt-ZAdjust"), 0);
        readSwitch(ini, QStringLiteral("TiltAdjusAtRetrieve"), TiltOffsetAtRetrieve(), s.TiltAdjustAtRetrieve);
        readSwitch(ini, QStringLiteral("TiltNewOrigoRetrieve"), TiltRangeAtRetrieve(), s.TiltNewOrigoAtRetrieve);
    }
    if (isMagneticType(type)) {
        CompassHeadingOffset() = ini.ReadFloat(sMeas, QStringLiteral("Magnetic-Adjust"), 0);
        readSwitch(ini, QStringLiteral("MagneticAdjusAtRetrieve"), CompassOffsetAtRetrieve(), s.MagneticAdjustAtRetrieve);
        readSwitch(ini, QStringLiteral("MagneticNOrigoAtRetrieve"), CompassRangeAtRetrieve(), s.MagneticNOrigoAtRetrieve);
        // The raw ranges of U, V, W are the compass definition's X, Y, W.
        for (int a = 0; a < 3; ++a) {
            const QString axis = QLatin1String(MagneticAxes[a]);
            // Missing limits become 15000 to 25000. Both ends go through word(), so a stored 70000
            // counts as 65535.
            CompassRange()[static_cast<size_t>(a)] =
                MakeAxisRange(word(ini.ReadInteger(sMeas, axis + QStringLiteral("min"), 15000)),
                              word(ini.ReadInteger(sMeas, axis + QStringLiteral("max"), 25000)));
        }
        // Only U, V and W are read back; entries 0 to 2 of Stat keep what they hold in memory.
        for (int a = 3; a < 6; ++a) {
            const QString axis = QLatin1String(StatAxes[a]);
            TRawAxisLimits& r = s.Stat[static_cast<size_t>(a)];
            r.Min = ini.ReadInteger(sMeas, QStringLiteral("Stat") + axis + QStringLiteral("_min"), 15000);
            // The third axis has a smaller range than the other two.
            r.Max = ini.ReadInteger(sMeas, QStringLiteral("Stat") + axis + QStringLiteral("_max"), a == 5 ? 17000 : 25000);
        }
    }
    if (type == PelluneCompassNr) {
        CompassHeadingOffset() = ini.ReadFloat(sMeas, QStringLiteral("Head-Adjust"), 0);
        readSwitch(ini, QStringLiteral("Head-AdjusAtRetrieve"), CompassOffsetAtRetrieve(), s.MagneticAdjustAtRetrieve);
    }
    if (pressureOnlyCorrection(logger)) {
        // The pressure definition's fixed reference of the pressure-only sub-type.
        SubTypeCorrectionOn() = ini.ReadBool(sMeas, QStringLiteral("TempCorPonly"), false);
        SubTypeCorrectionTemperature() = ini.ReadFloat(sMeas, QStringLiteral("JustPTref"), 20.0);
    }
    if (readsCTPref(logger))
        s.ConductivityTempReference = ini.ReadFloat(sMeas, QStringLiteral("CTPref"), 0);

    s.RecorderNmsMeasDD = ini.ReadInteger(sCommunication, QStringLiteral("NmsMeasDD"), 0);
    NmsDelay() = NmsDelayFromMeasDD(s.RecorderNmsMeasDD);

    s.ShowOOR = ini.ReadBool(sOOR, QStringLiteral("Show"), false);
    // Clamped before the narrowing cast: a stored -1 becomes 0 instead of 255, and 7 becomes 2.
    ReconvertOorMode() = static_cast<uint8_t>(std::clamp(ini.ReadInteger(sOOR, QStringLiteral("UOR"), 0), 0, 2));
    readDv(ini, "UDVMax", "UDVMin", TemperatureDvLimits());
    readUv(ini, "UUVMax", "UUVMin", TemperatureUvLimits(), 55, -5);
    if (isPressureType(type)) {
        readDv(ini, "UPDVMax", "UPDVMin", PressureDvLimits());
        readUv(ini, "UPUVMax", "UPUVMin", PressureUvLimits(), 900, 0);
    }
    if (isSalinityType(type)) {
        readDv(ini, "UCDVMax", "UCDVMin", ConductivityDvLimits());
        readUv(ini, "UCUVMax", "UCUVMin", ConductivityUvLimits(), 70, 4);
        readUv(ini, "USUVMax", "USUVMin", SalinityUvLimits(), 50, 2);
    }
    if (type >= 9 && type <= 11) {
        readDv(ini, "UXDVMax", "UXDVMin", LightAngleDvLimits()[1]);
        readDv(ini, "UYDVMax", "UYDVMin", LightAngleDvLimits()[2]);
        readUv(ini, "UXUVMax", "UXUVMin", LightUvLimits()[1], 180, 0);
        readUv(ini, "UYUVMax", "UYUVMin", LightUvLimits()[2], 180, 0);
    }

    // In multi-start mode the first recorder's logic level stays.
    if (isLogicType(type) && !MultiStartModeOn()) {
        // MValue wins when present. Value is the fallback, divided by ten and cut to a whole
        // number: 250 gives 25 and 25 gives 2; with neither key the level is 1.
        const int value = ini.ReadInteger(sLogic, QStringLiteral("Value"), 10);
        s.LogicLevel = ini.ReadInteger(sLogic, QStringLiteral("MValue"), value / 10);
        s.LogicLevelPresent = true;
        // The next sequence proposes the recorder's last depth limit.
        NewSequenceRecord().LogicSource = lsLast;
        NewSequenceRecord().LogicUserLevel = s.LogicLevel;
    }

    if (isPressureType(type)) {
        FreezeStepOn() = ini.ReadBool(sFreeze, QStringLiteral("UseFreeze"), false);
        FreezeFromMeasurement() = ini.ReadInteger(sFreeze, QStringLiteral("From"), 1);
        FreezeToMeasurement() = ini.ReadInteger(sFreeze, QStringLiteral("To"), 100);
        FrozenTemperature() = ini.ReadFloat(sFreeze, QStringLiteral("Temp"), 12.34);
    }

    ConvertFromMeasurement() = ini.ReadInteger(sRecon, QStringLiteral("StartNr"), 1);
    ConvertToMeasurement() =
        ini.ReadInteger(sRecon, QStringLiteral("EndNr"), static_cast<int>(LoggerTypeTable[type].MaxMeas));
    // The default goes in first because the parse result is not looked at: ReconvertStartDate
    // itself is handed to the parser, and the time below is treated the same way.
    ReconvertStartDate() = 2000.0;
    TryStrToDate(ini.ReadString(sRecon, QStringLiteral("StartDate")), ReconvertStartDate(), fs);
    ReconvertStartTime() = 0;
    TryStrToTime(ini.ReadString(sRecon, QStringLiteral("StartTime")), ReconvertStartTime(), fs);
    if (type == BrakkaTxNr) {
        // Parsed into a local that starts at 0, so the transmission time of an earlier recorder is
        // never kept when the text is missing.
        TDateTime t = 0;
        TryStrToDateTime(ini.ReadString(sRecon, QStringLiteral("TransmissionDateTime")), t, fs);
        TransmissionTime() = t;
    }
    // These two are not stored: each read goes back to the whole dump, with X and Z not swapped,
    // whatever range was read above.
    ConvertAllMeasurements() = true;
    SwapTiltXZ() = false;

    // Emptied first, or the list would grow with each read and mix recorders. Blank entries are
    // skipped, so keys 1 and 3 give a list of two.
    mf.RecentMeasurements.clear();
    for (int i = 1; i <= RecentListMax; ++i) {
        const QString v = ini.ReadString(sHistory, QStringLiteral("LastMeasurement") + QString::number(i));
        if (!v.isEmpty())
            mf.RecentMeasurements.append(v);
    }
}

// Not a pure write: it also updates the Stored half of the switches and takes LogicLevel from the
// sequence record. A setting added here comes back only if readRecIni has the same key under a
// matching type test.
void writeRecIni(TIniStore& ini)
{
    TRecorderIniSettings& s = state();
    const TMainFormState& mf = MainFormState();
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const TFormatSettings fs = DefaultFormatSettings();

    ini.WriteString(sPath, QStringLiteral("DataPath"), mf.DataPath);

    ini.WriteInteger(sMeas, QStringLiteral("LastUplSeqNr"), mf.LastUplMeasNr);
    ini.WriteInteger(sMeas, QStringLiteral("LastUplNrData"), mf.LastUplNrData);
    ini.WriteInteger(sMeas, QStringLiteral("LastUplNrByte"), mf.LastUplNrByte);
    writeOffset(ini, "T", TemperatureOffset(), false);
    TemperatureLinearEstimation().WriteToIni(ini, QStringLiteral("Temp"));
    if (isPressureType(type)) {
        writeOffset(ini, "P", PressureOffset(), false);
        ini.WriteBool(sMeas, QStringLiteral("DensityAdjusAtRetrieve"), s.DensityAdjustAtRetrieve);
        ini.WriteBool(sMeas, QStringLiteral("UseSWD"), SeawaterDensityOn());
        ini.WriteBool(sMeas, QStringLiteral("OCRLinCalcAtRetrieve"), s.PressureEstimationAtRetrieve);
    }
    if (type == TavikBirdNr) {
        writeOffset(ini, "L", LightOffset(), false);
        ini.WriteBool(sMeas, QStringLiteral("LightOCRLinCalcAtRetrieve"), LightLinearEstimationAtRetrieve());
    }
    if (logger.HasLoadCellSensor())
        writeOffset(ini, "LC", LoadCellOffset(), false);
    if (isSalinityType(type))
        writeOffset(ini, "Sal", ConductivityOffset(), true);
    if (hasTiltAdjust(type)) {
        ini.WriteFloat(sMeas, QStringLiteral("Tilt-XAdjust"), AngleOffsetX());
        ini.WriteFloat(sMeas, QStringLiteral("Tilt-YAdjust"), AngleOffsetY());
        ini.WriteFloat(sMeas, QStringLiteral("Tilt-ZAdjust"), AngleOffsetZ());
        writeSwitch(ini, QStringLiteral("TiltAdjusAtRetrieve"), TiltOffsetAtRetrieve(), s.TiltAdjustAtRetrieve);
        writeSwitch(ini, QStringLiteral("TiltNewOrigoRetrieve"), TiltRangeAtRetrieve(), s.TiltNewOrigoAtRetrieve);
    }
    if (writesPitchRoll(type)) {
        ini.WriteFloat(sMeas, QStringLiteral("2D-XAdjust"), AngleOffsetX());
        ini.WriteFloat(sMeas, QStringLiteral("2D-YAdjust"), AngleOffsetY());
        writeSwitch(ini, QStringLiteral("2DAdjusAtRetrieve"), AngleOffset2DAtRetrieve(), s.PitchRollAdjustAtRetrieve);
        // The same flag as MagneticNOrigoAtRetrieve.
        ini.WriteBool(sMeas, QStringLiteral("NOrigoAtRetrieve"), CompassRangeAtRetrieve());
        for (int a = 0; a < 3; ++a) {
            const QString axis = QLatin1String(NormAxes[a]);
            ini.WriteInteger(sMeas, QStringLiteral("N_") + axis + QStringLiteral("min"),
                             s.Normalisation[static_cast<size_t>(a)].Min);
            ini.WriteInteger(sMeas, QStringLiteral("N_") + axis + QStringLiteral("max"),
                             s.Normalisation[static_cast<size_t>(a)].Max);
        }
    }
    if (isMagneticType(type)) {
        ini.WriteFloat(sMeas, QStringLiteral("Magnetic-Adjust"), CompassHeadingOffset());
        writeSwitch(ini, QStringLiteral("MagneticAdjusAtRetrieve"), CompassOffsetAtRetrieve(), s.MagneticAdjustAtRetrieve);
        writeSwitch(ini, QStringLiteral("MagneticNOrigoAtRetrieve"), CompassRangeAtRetrieve(), s.MagneticNOrigoAtRetrieve);
        for (int a = 0; a < 3; ++a) {
            const QString axis = QLatin1String(MagneticAxes[a]);
            ini.WriteInteger(sMeas, axis + QStringLiteral("min"), CompassRange()[static_cast<size_t>(a)].Min);
            ini.WriteInteger(sMeas, axis + QStringLiteral("max"), CompassRange()[static_cast<size_t>(a)].Max);
        }
    }
    if (type == PelluneCompassNr) {
        ini.WriteFloat(sMeas, QStringLiteral("Head-Adjust"), CompassHeadingOffset());
        writeSwitch(ini, QStringLiteral("Head-AdjusAtRetrieve"), CompassOffsetAtRetrieve(), s.MagneticAdjustAtRetrieve);
    }
    if (pressureOnlyCorrection(logger)) {
        ini.WriteBool(sMeas, QStringLiteral("TempCorPonly"), SubTypeCorrectionOn());
        ini.WriteFloat(sMeas, QStringLiteral("JustPTref"), SubTypeCorrectionTemperature());
    }
    if (writesCTPref(logger))
        ini.WriteFloat(sMeas, QStringLiteral("CTPref"), s.ConductivityTempReference);

    // These four have no type test. For types other than PelluneESnr the first two are read as
    // true whatever is stored here.
    ini.WriteBool(sSetT, QStringLiteral("Disable inner temp correction"), NoInnerTempCorrection());
    ini.WriteBool(sSetP, QStringLiteral("Disable pre temp correction"), NoInnerTempPressureCorrection());
    ini.WriteBool(sSetP, QStringLiteral("Unit bar correction"), UnitBarCorrectionOn());
    ini.WriteBool(sSetP, QStringLiteral("ATM correction"), AtmCorrectionOn());

    if (isSalinityType(type))
        ini.WriteBool(sConversion, QStringLiteral("ZeroOorSal"), ZeroOorSalinity());

    // Zero or less is not written; the key then keeps what an earlier write stored, and a file
    // without it reads as 0.
    if (NmsMeasDD() > 0)
        ini.WriteInteger(sCommunication, QStringLiteral("NmsMeasDD"), NmsMeasDD());

    ini.WriteBool(sOOR, QStringLiteral("Show"), s.ShowOOR);
    ini.WriteInteger(sOOR, QStringLiteral("UOR"), ReconvertOorMode());
    writeDv(ini, "UDVMax", "UDVMin", TemperatureDvLimits());
    writeUv(ini, "UUVMax", "UUVMin", TemperatureUvLimits());
    if (isPressureType(type)) {
        writeDv(ini, "UPDVMax", "UPDVMin", PressureDvLimits());
        writeUv(ini, "UPUVMax", "UPUVMin", PressureUvLimits());
    }
    if (isSalinityType(type)) {
        writeDv(ini, "UCDVMax", "UCDVMin", ConductivityDvLimits());
        writeUv(ini, "UCUVMax", "UCUVMin", ConductivityUvLimits());
        writeUv(ini, "USUVMax", "USUVMin", SalinityUvLimits());
    }
    if (type >= 9 && type <= 11) {
        writeDv(ini, "UXDVMax", "UXDVMin", LightAngleDvLimits()[1]);
        writeDv(ini, "UYDVMax", "UYDVMin", LightAngleDvLimits()[2]);
        writeUv(ini, "UXUVMax", "UXUVMin", LightUvLimits()[1]);
        writeUv(ini, "UYUVMax", "UYUVMin", LightUvLimits()[2]);
    }

    ini.WriteInteger(sRecon, QStringLiteral("StartNr"), ConvertFromMeasurement());
    ini.WriteInteger(sRecon, QStringLiteral("EndNr"), ConvertToMeasurement());
    // Date and time are stored as text in the format of DefaultFormatSettings, which readRecIni
    // also uses to parse them; change one side only and stored dates no longer read back.
    ini.WriteString(sRecon, QStringLiteral("StartDate"), DateToStr(ReconvertStartDate(), fs));
    ini.WriteString(sRecon, QStringLiteral("StartTime"), TimeToStr(ReconvertStartTime(), fs));
    if (type == BrakkaTxNr)
        ini.WriteString(sRecon, QStringLiteral("TransmissionDateTime"),
                        FormatDateTime(QStringLiteral("ddddd hh:nn:ss"), TransmissionTime(), fs));

    if (isLogicType(type)) {
        // The depth limit the user gave in the sequence dialog.
        s.LogicLevel = NewSequenceRecord().LogicUserLevel;
        // Outside multi-start mode readRecIni puts the stored level into the same record, so a
        // write straight after a read keeps it. Only MValue is written, which the read prefers to
        // Value.
        ini.WriteInteger(sLogic, QStringLiteral("MValue"), s.LogicLevel);
    }

    if (isPressureType(type)) {
        ini.WriteBool(sFreeze, QStringLiteral("UseFreeze"), FreezeStepOn());
        ini.WriteInteger(sFreeze, QStringLiteral("From"), FreezeFromMeasurement());
        ini.WriteInteger(sFreeze, QStringLiteral("To"), FreezeToMeasurement());
        ini.WriteFloat(sFreeze, QStringLiteral("Temp"), FrozenTemperature());
    }

    // List positions start at 0 and keys at 1: the first entry goes to LastMeasurement1. Entries
    // past the twentieth are left out.
    for (int i = 0; i < mf.RecentMeasurements.size() && i < RecentListMax; ++i)
        ini.WriteString(sHistory, QStringLiteral("LastMeasurement") + QString::number(i + 1),
                        mf.RecentMeasurements[i]);
}
}  // namespace

TRecorderIniSettings& RecorderIniSettings() { return state(); }

namespace {
// The recorder's settings file; false, with a message, while no recorder or
// type folder is selected (the name would not lie in the type folder).
bool recIniFileName(QString& AFileName, QString* AError)
{
    const TCurrentLogger& logger = CurrentLogger();
    if (TypePath().isEmpty() || logger.RecorderName.isEmpty()) {
        if (AError)
            *AError = QStringLiteral("No recorder is selected: its settings file cannot be used.");
        return false;
    }
    AFileName = logger.RecIniFileName();
    return true;
}

bool openRecIni(TIniStore& ini, QString* AError)
{
    QString fileName;
    return recIniFileName(fileName, AError) && OpenSettingsFile(fileName, ini, AError);
}
}  // namespace

bool ReadRecIniFile(QString* AError)
{
    TIniStore ini;
    const bool ok = openRecIni(ini, AError);
    // Runs even when the open failed: false then means that the settings of this type's groups
    // stand at their defaults, not that the previous recorder's are still in force.
    readRecIni(ini);
    return ok;
}

bool WriteRecIniFile(QString* AError)
{
    TIniStore ini;
    // A failed open must end here: saving a store that was not filled from the file could cost the
    // settings it holds. The other writers below stop for the same reason.
    if (!openRecIni(ini, AError))
        return false;
    writeRecIni(ini);
    return UpdateSettingsFileThroughPart(ini, AError);
}

bool WriteStatRecIniFile(QString* AError)
{
    TIniStore ini;
    if (!openRecIni(ini, AError))
        return false;
    const TRecorderIniSettings& s = state();
    // All six axes are written, with no type test, so Stat must be filled beforehand. The other
    // settings are left out of this write, even if they changed in memory.
    for (int a = 0; a < 6; ++a) {
        const QString axis = QLatin1String(StatAxes[a]);
        ini.WriteInteger(sMeas, QStringLiteral("Stat") + axis + QStringLiteral("_min"), s.Stat[static_cast<size_t>(a)].Min);
        ini.WriteInteger(sMeas, QStringLiteral("Stat") + axis + QStringLiteral("_max"), s.Stat[static_cast<size_t>(a)].Max);
    }
    return UpdateSettingsFileThroughPart(ini, AError);
}

bool WriteSeqReconCounter(int ASequence, QString* AError)
{
    TIniStore ini;
    if (!openRecIni(ini, AError))
        return false;
    // The key is the bare sequence number: for sequence 17, "17" in the section SeqReconNr holds
    // the counter. ReconversionCounter must belong to ASequence when this is called, since one
    // global serves all sequences.
    ini.WriteInteger(sSeqRecon, QString::number(ASequence), ReconversionCounter());
    return UpdateSettingsFileThroughPart(ini, AError);
}

bool ReadSeqRecIniFile(int ASequence, QString* AError)
{
    TIniStore ini;
    if (!openRecIni(ini, AError))
        return false;
    // A sequence without a key starts at 0. On failure the counter keeps its earlier value, so a
    // false return must be checked before it is used.
    ReconversionCounter() = ini.ReadInteger(sSeqRecon, QString::number(ASequence), 0);
    return true;
}

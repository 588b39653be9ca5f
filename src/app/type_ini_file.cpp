/*
 * Loads and saves the settings kept per recorder type, copying them between an ini store and the
 * globals for conversion, communication, paths, sequences and display formats. ReadTypeIniFile
 * opens the file named in MainFormState and readTypeIni spreads its keys over those globals.
 * WriteTypeIniFile opens the same file first, lays the current values over it and saves, so keys
 * it does not write survive. The current logger decides which keys are used, the default pressure
 * unit and the delay, so it must be set before either call. Settings owned here live in one static
 * state, handed out by reference.
 */
#include "app/type_ini_file.h"

#include "app/sequence_start_workflow.h"  // the sequence record kept in step

#include <QFileInfo>
#include <QStringList>
#include <algorithm>

#include "app/main_form_state.h"
#include "app/recorder_type_switching.h"
#include "app/settings_file_io.h"
#include "conversion/conversion_options.h"
#include "conversion/conversion_utils.h"
#include "conversion/oor_report.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/ini_store.h"
#include "foundation/memory_capacity.h"
#include "foundation/sequence_settings.h"
#include "foundation/text_util.h"
#include "link/connection.h"

// TypeIniFilePath indexes this table with a TLoggerType, so the order must follow the values of
// that enum: index 0 is "PelluneT", index 2 "TavikM". A changed stem makes the program look for a
// different file, and the settings saved under the former name are no longer found.
const std::array<const char*, LoggerTypeCount> TypeFileStems = {
    "PelluneT",  "PelluneP",    "TavikM",   "TavikU",    "TavikC",     "TavikS",    "TavikG",
    "TavikL",    "TavikK",      "TavikX",   "TavikQ",    "TavikY",     "TavikB",    "TavikN",
    "TavikH",    "TavikI",      "TavikJ",   "TavikE",    "TavikW",     "TavikUHL",  "TavikR",
    "PlCTD",     "TavikUHT",    "TavikNHT", "RimMon",    "TavikMHL",   "PelluneO",  "PelluneD",
    "Hverix",    "BrakkaTx",    "BrakkaRx", "PelluneLC", "TavikCAL",   "TavikCHL",  "TavikCXL",
    "PelluneSXL", "TavikMXL",   "TavikDTL", "TavikMAL",  "PelluneComp", "TavikUXL", "TavikCAL2",
    "PelluneLTL", "TavikCXL",   "TavikCHA",
};

namespace {
// The start values of AutoDataRetrieve, ReconvCopy and NmsMeasDD equal the fallbacks in
// readTypeIni. NmsDelay is not stored in the file; it is worked out from NmsMeasDD on each read
// and is 0 until then.
struct TTypeIniState {
    TTypeIniOptions Options;
    int AutoDataRetrieve = 2;
    bool ReconvCopy = true;
    int NmsMeasDD = 0;
    uint8_t NmsDelay = 0;
};

// The object is built on the first call, so the accessors also work while other static objects are
// still being initialized.
TTypeIniState& state()
{
    static TTypeIniState s;
    return s;
}
// The reset assigns into the existing object, so references handed out earlier stay valid and see
// the start values. Globals owned by other modules, such as the units or the port, are not touched
// here.
const GlobalsRegistrar typeIniReset("app", [] { state() = TTypeIniState(); });

// Limits reading and writing alike: keys are numbered 1 to 20, and a 21st item is not saved.
constexpr int RecentListMax = 20;

// The section names are part of the file format. Renaming one makes the stored keys unreachable,
// and the next read silently takes the fallbacks.
const QString sConversion = QStringLiteral("Conversion");
const QString sNms = QStringLiteral("Nms");
const QString sCommunication = QStringLiteral("Communication");
const QString sPath = QStringLiteral("Path");
const QString sDef = QStringLiteral("Def");
const QString sMI = QStringLiteral("MI");
const QString sGPS = QStringLiteral("GPS");
const QString sGPSSI = QStringLiteral("GPS-SI");
const QString sMGPS = QStringLiteral("MGPS");
const QString sFormats = QStringLiteral("Formats");
const QString sTSD = QStringLiteral("TSD");
const QString sROC = QStringLiteral("ROC");
const QString sHistory = QStringLiteral("History");

// No separator is put in: numbered("Dh", 3) gives "Dh3". Keys that want one carry it in the name,
// as "ContinuousMeasurement_" does.
QString numbered(const char* key, int n) { return QString::fromLatin1(key) + QString::number(n); }

// A value out of range moves to the nearest limit and does not fall back to the default: 12
// decimals with the limits 0 to 9 give 9. low must not be greater than high, as std::clamp
// requires.
int clampInt(int value, int low, int high) { return std::clamp(value, low, high); }

// Reads a list of keys AKey1..AKey20; missing or empty keys add nothing.
QStringList readRecentList(const TIniStore& ini, const char* AKey)
{
    // Gaps close up: with only keys 1 and 3 filled, the value of key 3 becomes the second item, so
    // a position in the list need not match the key number.
    QStringList list;
    for (int i = 1; i <= RecentListMax; ++i) {
        const QString v = ini.ReadString(sHistory, numbered(AKey, i));
        if (!v.isEmpty())
            list.append(v);
    }
    return list;
}

// Item i goes to key i + 1, so the first recorder is stored as "LastRecorder1". An empty item
// writes nothing, but its number is still used up.
void writeRecentList(TIniStore& ini, const char* AKey, const QStringList& list)
{
    for (int i = 0; i < list.size() && i < RecentListMax; ++i)
        if (!list[i].isEmpty())
            ini.WriteString(sHistory, numbered(AKey, i + 1), list[i]);
}

// Asks about the application, not the recorder type. It restricts the pressure units and decides
// whether the limit in section PU is read and written.
bool isGastrel() { return ApplicationType() == atGastrel; }

// Used only when the file has no "PU" key. The two named types and the atGastrel application start
// with unit 0, the others with unit 1.
int defaultPressureUnit()
{
    const TLoggerType t = CurrentLogger().TypeNr();
    return (t == PelluneGTnr || t == PelluneESnr || isGastrel()) ? 0 : 1;
}

// Applies a loaded store to the globals. A missing key takes the fallback given with it, which is
// a fixed value for most settings but the value in memory for the import path and the single GPS
// settings. Some steps depend on earlier ones: the delay on NmsMeasDD, the sequence record on the
// GPS values, and the date and time rule on the field separator.
void readTypeIni(const TIniStore& ini)
{
    TTypeIniOptions& o = state().Options;
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();

    // Conversion
    ReadActivityLevels(ini);
    NegativeToZero() = ini.ReadBool(sConversion, QStringLiteral("ZeroNegativePressure"), false);
    ZeroNegativeConductivity() = ini.ReadBool(sConversion, QStringLiteral("ZeroNegativeConductivity"), true);

    // Nms
    o.Batt100 = ini.ReadBool(sNms, QStringLiteral("Batt100"), false);
    o.Simple = ini.ReadBool(sNms, QStringLiteral("Simple"), false);

    // Communication
    // A port number (COM n) or, where ports are devices, the device's name
    // (/dev/ttyUSB0): a name read as a number would be lost.
    {
        // A type without a stored port (one not used before) keeps the port
        // in use: the interface is the PC's, not the type's.
        const QString port = ini.ReadString(sCommunication, QStringLiteral("Port"), QString()).trimmed();
        // Empty text and "0" leave ComPortNumber alone. A number is stored back as plain decimal
        // text, and text that does not convert, such as /dev/ttyUSB0, is taken as it stands.
        // Leading and trailing blanks are already gone.
        int number = 0;
        if (port.isEmpty() || port == QLatin1String("0"))
            ;
        else if (TryStrToInt(port, number))
            ComPortNumber() = QString::number(number);
        else
            ComPortNumber() = port;
    }
    // The limits are those of an 8-bit value here and of a 16-bit value for the keys that follow:
    // 300 retries become 255, a timeout of 70000 becomes 65535, and negative numbers become 0.
    Retrys() = clampInt(ini.ReadInteger(sCommunication, QStringLiteral("Retrys"), 3), 0, 255);
    DelBRetrys() = clampInt(ini.ReadInteger(sCommunication, QStringLiteral("DelBRetrys"), 100), 0, 65535);
    CommandTout() = clampInt(ini.ReadInteger(sCommunication, QStringLiteral("CommandTout"), 2000), 0, 65535);
    PowOn() = clampInt(ini.ReadInteger(sCommunication, QStringLiteral("PowOn"), 500), 0, 65535);
    Mclr() = clampInt(ini.ReadInteger(sCommunication, QStringLiteral("Mclr"), 500), 0, 65535);
    AMclr() = clampInt(ini.ReadInteger(sCommunication, QStringLiteral("AMclr"), 50), 0, 65535);
    AF0D() = clampInt(ini.ReadInteger(sCommunication, QStringLiteral("AF0D"), 100), 0, 65535);
    // Kept as stored, without a limit, because NmsDelayFromMeasDD sorts out the ranges itself.
    state().NmsMeasDD = ini.ReadInteger(sCommunication, QStringLiteral("NmsMeasDD"), 0);
    // Must follow the line above and needs the right logger type to be current. A stored 3000
    // gives a delay of 3; a missing key gives the type's DT.
    state().NmsDelay = NmsDelayFromMeasDD(state().NmsMeasDD);

    // Path: an empty folder leaves the one in memory.
    TMainFormState& mf = MainFormState();
    // The fallback is DataPath, not the present UserDataPath. A file without this key therefore
    // moves the user folder to the recorder's data folder, unless DataPath is empty too.
    const QString userPath = ini.ReadString(sPath, QStringLiteral("UserDataDirectory"), mf.DataPath);
    if (!userPath.isEmpty())
        mf.UserDataPath = userPath;
    // The key's spelling, "Indentity", is the same in writeTypeIni; the two must stay equal or the
    // text is lost between runs.
    mf.UserPathIdentity =
        ini.ReadString(sPath, QStringLiteral("UserDataDirIndentity"), QStringLiteral("Current user def."));
    mf.UserPathIndex = ini.ReadInteger(sPath, QStringLiteral("UserPathIndex"), 0);
    // The folder of the last import; none stored keeps the one in memory.
    const QString importPath = ini.ReadString(sPath, QStringLiteral("ImportPath"), mf.ImportPath);
    if (!importPath.isEmpty())
        mf.ImportPath = importPath;

    // Def
    logger.SetUserDefOn(ini.ReadBool(sDef, QStringLiteral("UserDef"), false));
    o.UserSubDir = ini.ReadBool(sDef, QStringLiteral("UserSubDir"), true);
    o.AfterDR = ini.ReadBool(sDef, QStringLiteral("After DR"), false);
    MultipleIntervals() = ini.ReadBool(sDef, QStringLiteral("M-intervals"), false);
    // Only 0, 1 and 2 are possible afterwards; a stored 5 becomes 2, which is also the value for a
    // missing key.
    state().AutoDataRetrieve = clampInt(ini.ReadInteger(sDef, QStringLiteral("AutoDataRetrieve"), 2), 0, 2);
    o.AfterDRView = ini.ReadBool(sDef, QStringLiteral("After DR View"), true);
    o.AfterReconViewDAT = ini.ReadBool(sDef, QStringLiteral("After Recon View DAT"), true);
    o.AfterReconViewTSD = ini.ReadBool(sDef, QStringLiteral("After Recon View TSD"), false);
    o.AfterReconViewROC = ini.ReadBool(sDef, QStringLiteral("After Recon View ROC"), false);
    o.AfterSSView = ini.ReadBool(sDef, QStringLiteral("After SS View"), true);

    // The stored sequence definition is not taken over: a new definition
    // starts from the start values.
    ResetNewSequenceSettings();

    // GPS recorder: a missing key keeps the value in memory.
    if (type == TavikGPSNr) {
        // g refers to the shared options, so each assignment changes them at once, and passing g's
        // own field as the fallback is what keeps the value in memory.
        TGpsSequenceSettings& g = o.Gps;
        g.Good = ini.ReadInteger(sGPS, QStringLiteral("Good"), g.Good);
        g.AG = ini.ReadInteger(sGPS, QStringLiteral("AG"), g.AG);
        g.DoSI = ini.ReadInteger(sGPS, QStringLiteral("DoSI"), g.DoSI);
        g.Prim = ini.ReadBool(sGPS, QStringLiteral("Prim"), g.Prim);
        g.CorH = ini.ReadInteger(sGPS, QStringLiteral("Cor-H"), g.CorH);
        g.CorM = ini.ReadInteger(sGPS, QStringLiteral("Cor-M"), g.CorM);
        g.CorN0 = ini.ReadInteger(sGPS, QStringLiteral("Cor-N0"), g.CorN0);
        g.CorN1 = ini.ReadInteger(sGPS, QStringLiteral("Cor-N1"), g.CorN1);
        g.SiH = ini.ReadInteger(sGPSSI, QStringLiteral("h"), g.SiH);
        g.SiM = ini.ReadInteger(sGPSSI, QStringLiteral("m"), g.SiM);
        g.SiS = ini.ReadInteger(sGPSSI, QStringLiteral("s"), g.SiS);
        g.SiN = ini.ReadInteger(sGPSSI, QStringLiteral("n"), g.SiN);
        // Unlike the single values above, the rows fall back to fixed values: true for Prim and 0
        // for the rest. Keys count from 1 and the arrays from 0, so "Cor-H3" fills RowCorH[2].
        for (int r = 1; r <= 7; ++r) {
            const size_t i = static_cast<size_t>(r - 1);
            g.RowPrim[i] = ini.ReadBool(sMGPS, numbered("Prim", r), true);
            g.RowSIDef[i] = ini.ReadInteger(sMGPS, numbered("SIDef", r), 0);
            g.RowAG[i] = ini.ReadInteger(sMGPS, numbered("AG", r), 0);
            g.RowCorH[i] = ini.ReadInteger(sMGPS, numbered("Cor-H", r), 0);
            g.RowCorM[i] = ini.ReadInteger(sMGPS, numbered("Cor-M", r), 0);
            g.RowCorN0[i] = ini.ReadInteger(sMGPS, numbered("Cor-N0", r), 0);
            g.RowCorN1[i] = ini.ReadInteger(sMGPS, numbered("Cor-N1", r), 0);
        }
    }

    // The programming reads the GPS values from the sequence record.
    TypeIniSequenceToRecord();

    // Formats
    TempUnits().FType = static_cast<TTemperature>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("TU"), 0), 0, 1));
    TempUnits().FDecimals = clampInt(ini.ReadInteger(sFormats, QStringLiteral("TD"), 2), 0, 9);
    // Limiting comes before the cast, so a damaged number cannot put a value outside 0..1 into the
    // enum. The other unit types below are guarded in the same way with their own limits.
    InnerTempUnits().FType =
        static_cast<TTemperature>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("TiU"), 0), 0, 1));
    InnerTempUnits().FDecimals = clampInt(ini.ReadInteger(sFormats, QStringLiteral("TiD"), 2), 0, 9);
    int pu = clampInt(ini.ReadInteger(sFormats, QStringLiteral("PU"), defaultPressureUnit()), 0, 3);
    // This application does not take units 1 and 2: a stored 2 becomes 0, while 3 is kept. The
    // check follows the limiting, so it also catches numbers that were only brought into range.
    if (isGastrel() && (pu == 1 || pu == 2))
        pu = 0;
    PressureUnits().FType = static_cast<TPressure>(pu);
    PressureUnits().FDecimals = clampInt(ini.ReadInteger(sFormats, QStringLiteral("PD"), 2), 0, 9);
    SalinityUnits().FSalDecimals = clampInt(ini.ReadInteger(sFormats, QStringLiteral("SD"), 2), 0, 9);
    // "CD2" belongs to the salinity units; plain "CD" is the key for the compass decimals further
    // down. Mixing them up would exchange two settings.
    SalinityUnits().FConDecimals = clampInt(ini.ReadInteger(sFormats, QStringLiteral("CD2"), 2), 0, 9);
    SoundVelocityUnits().FDecimals = clampInt(ini.ReadInteger(sFormats, QStringLiteral("VD"), 2), 0, 9);
    PuUnits().FDecimalsPu = clampInt(ini.ReadInteger(sFormats, QStringLiteral("PuD"), 2), 0, 9);
    PuUnits().FDecimalsCo2 = clampInt(ini.ReadInteger(sFormats, QStringLiteral("Co2D"), 2), 0, 9);
    AngleDecimals() = clampInt(ini.ReadInteger(sFormats, QStringLiteral("AD"), 0), 0, 9);
    CompassUnits().FType =
        static_cast<TCompassPoints>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("CU"), 0), 0, 2));
    CompassUnits().FDecimals = clampInt(ini.ReadInteger(sFormats, QStringLiteral("CD"), 0), 0, 9);
    LightUnits().FType = static_cast<TLight>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("LU"), 0), 0, 1));
    LightUnits().FDecimals = clampInt(ini.ReadInteger(sFormats, QStringLiteral("LD"), 0), 0, 9);
    TDatFormatOptions& f = DatFormatOptions();
    // The limit 0..255 only protects the cast to uint8_t: without it a stored 256 would wrap round
    // to 0. It does not check that the number is a known option.
    f.DecimalPointMode = static_cast<uint8_t>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("DP"), 0), 0, 255));
    f.DateOrder = static_cast<uint8_t>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("DF"), 0), 0, 255));
    f.DateSeparatorOption =
        static_cast<uint8_t>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("DS"), 0), 0, 255));
    f.TimeSeparatorOption =
        static_cast<uint8_t>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("TS"), 0), 0, 255));
    f.FieldSeparatorOption =
        static_cast<uint8_t>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("FS"), 0), 0, 255));
    // Not final yet: with "FS" 1 and "D&TT" 0 in the file, the rule below still turns this into 1.
    f.DateTimeSeparate = static_cast<uint8_t>(clampInt(ini.ReadInteger(sFormats, QStringLiteral("D&TT"), 0), 0, 255));
    // A blank-separated row cannot hold date and time in one field.
    if (f.FieldSeparatorOption == 1)
        f.DateTimeSeparate = 1;

    // TSD, ROC
    o.TsdMake = ini.ReadBool(sTSD, QStringLiteral("Make"), false);
    o.TsdIES = ini.ReadBool(sTSD, QStringLiteral("IES"), false);
    o.TsdIS = ini.ReadInteger(sTSD, QStringLiteral("IS"), 0);
    o.RocMake = ini.ReadBool(sROC, QStringLiteral("Make"), false);
    o.RocM = ini.ReadBool(sROC, QStringLiteral("m"), true);
    o.RocUnit = ini.ReadInteger(sROC, QStringLiteral("Unit"), 1);
    o.RocTU = ini.ReadInteger(sROC, QStringLiteral("TU"), 0);
    // With RocM set, the stored "TU" is discarded: a file with m true and TU 2 ends with RocTU 0
    // and a factor of 1000. Without it RocTU stays as read and the factor is 1.
    if (o.RocM) {
        o.RocTU = 0;
        o.RocRateFactor = 1000;
    } else {
        o.RocRateFactor = 1;
    }

    // PuLimitText is the same limit as text, made here and not stored, so 60 gives "60". For other
    // applications both keep their values.
    if (isGastrel()) {
        o.PuLimit = ini.ReadInteger(QStringLiteral("PU"), QStringLiteral("Limit"), 60);
        o.PuLimitText = QString::number(o.PuLimit);
    }
    state().ReconvCopy = ini.ReadBool(QStringLiteral("Reconv"), QStringLiteral("Copy"), true);

    // Both lists are replaced, not merged: a file without history keys leaves them empty.
    mf.RecentRecorders = readRecentList(ini, "LastRecorder");
    mf.RecentImportFiles = readRecentList(ini, "ImportFiles");

    // Comes after the format options are read and the separator rule is applied, so that it works
    // on their final values.
    SetupDatFormatSettings();
}

// Expects a store already filled from the file and lays the current values over it. Blocks for
// other recorder types or features are skipped, which leaves their stored keys as they were. Key
// names and row numbers must match readTypeIni, or a setting falls back on the next read.
void writeTypeIni(TIniStore& ini)
{
    const TTypeIniOptions& o = state().Options;
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const TMainFormState& mf = MainFormState();

    WriteActivityLevels(ini);
    ini.WriteBool(sConversion, QStringLiteral("ZeroNegativePressure"), NegativeToZero());
    ini.WriteBool(sConversion, QStringLiteral("ZeroNegativeConductivity"), ZeroNegativeConductivity());

    ini.WriteBool(sNms, QStringLiteral("Batt100"), o.Batt100);
    ini.WriteBool(sNms, QStringLiteral("Simple"), o.Simple);

    // Written as text, since the port may be a number or a device name; readTypeIni tells them
    // apart.
    ini.WriteString(sCommunication, QStringLiteral("Port"), ComPortNumber());
    ini.WriteInteger(sCommunication, QStringLiteral("Retrys"), Retrys());
    ini.WriteInteger(sCommunication, QStringLiteral("DelBRetrys"), DelBRetrys());
    ini.WriteInteger(sCommunication, QStringLiteral("CommandTout"), CommandTout());
    ini.WriteInteger(sCommunication, QStringLiteral("PowOn"), PowOn());
    ini.WriteInteger(sCommunication, QStringLiteral("Mclr"), Mclr());
    ini.WriteInteger(sCommunication, QStringLiteral("AMclr"), AMclr());
    ini.WriteInteger(sCommunication, QStringLiteral("AF0D"), AF0D());
    // Taken from the type table and not read back by readTypeIni, which uses only NmsMeasDD.
    ini.WriteInteger(sCommunication, QStringLiteral("NmsDD"), LoggerTypeTable[type].DT);
    // 0 stands for "use the type's DT" and is also what a missing key reads as, so it need not be
    // written.
    if (state().NmsMeasDD > 0)
        ini.WriteInteger(sCommunication, QStringLiteral("NmsMeasDD"), state().NmsMeasDD);

    ini.WriteString(sPath, QStringLiteral("UserDataDirectory"), mf.UserDataPath);
    ini.WriteString(sPath, QStringLiteral("UserDataDirIndentity"), mf.UserPathIdentity);
    ini.WriteInteger(sPath, QStringLiteral("UserPathIndex"), mf.UserPathIndex);
    ini.WriteString(sPath, QStringLiteral("ImportPath"), mf.ImportPath);

    ini.WriteBool(sDef, QStringLiteral("UserDef"), logger.UserDefOn());
    ini.WriteBool(sDef, QStringLiteral("UserSubDir"), o.UserSubDir);
    ini.WriteBool(sDef, QStringLiteral("After DR"), o.AfterDR);
    ini.WriteBool(sDef, QStringLiteral("M-intervals"), MultipleIntervals());
    ini.WriteInteger(sDef, QStringLiteral("AutoDataRetrieve"), state().AutoDataRetrieve);
    ini.WriteBool(sDef, QStringLiteral("After DR View"), o.AfterDRView);
    ini.WriteBool(sDef, QStringLiteral("After Recon View DAT"), o.AfterReconViewDAT);
    ini.WriteBool(sDef, QStringLiteral("After Recon View TSD"), o.AfterReconViewTSD);
    ini.WriteBool(sDef, QStringLiteral("After Recon View ROC"), o.AfterReconViewROC);
    ini.WriteBool(sDef, QStringLiteral("After SS View"), o.AfterSSView);

    // The last sequence definition (kept for reference; not read back).
    ini.WriteInteger(QStringLiteral("MMS"), QStringLiteral("Igps"), o.Gps.Igps);
    // The single interval comes from two places: the times from SingleInterval(), the other three
    // values from the options' sequence part.
    const TSingleInterval& si = SingleInterval();
    const QString sSI = QStringLiteral("SI");
    ini.WriteInteger(sSI, QStringLiteral("h"), si.Hours);
    ini.WriteInteger(sSI, QStringLiteral("m"), si.Minutes);
    ini.WriteInteger(sSI, QStringLiteral("s"), si.Seconds);
    ini.WriteInteger(sSI, QStringLiteral("g"), o.Sequence.SingleG);
    ini.WriteBool(sSI, QStringLiteral("Primary"), o.Sequence.SinglePrimary);
    ini.WriteInteger(sSI, QStringLiteral("N"), o.Sequence.SingleCount);
    // These rows share section MI with the seven-row table below. The keys do not clash, because
    // that table puts a D in front: "h1" here, "Dh1" there.
    if (TwoIntervalType[type]) {
        const TTwoIntervalDefinition& two = TwoIntervalDefinition();
        for (int r = 1; r <= 2; ++r) {
            const TTwoIntervalRow& row = two[static_cast<size_t>(r - 1)];
            ini.WriteInteger(sMI, numbered("h", r), row.Hours);
            ini.WriteInteger(sMI, numbered("m", r), row.Minutes);
            ini.WriteInteger(sMI, numbered("s", r), row.Seconds);
            ini.WriteInteger(sMI, numbered("n", r), row.Count);
        }
    }
    const TMeasITs& rows = MeasurementIntervals();
    // The seven rows are written field by field: Dh1 to Dh7, then Dm1 to Dm7, and so on. Row r is
    // element r - 1. The primary flags come from the options, not from the rows.
    if (IsBoxConnected(type)) {
        for (int r = 1; r <= 7; ++r)
            ini.WriteInteger(sMI, numbered("Dh", r), rows[static_cast<size_t>(r - 1)].H);
        for (int r = 1; r <= 7; ++r)
            ini.WriteInteger(sMI, numbered("Dm", r), rows[static_cast<size_t>(r - 1)].M);
        for (int r = 1; r <= 7; ++r)
            ini.WriteInteger(sMI, numbered("Ds", r), rows[static_cast<size_t>(r - 1)].S);
        for (int r = 1; r <= 7; ++r)
            ini.WriteInteger(sMI, numbered("Dn", r), rows[static_cast<size_t>(r - 1)].N);
        for (int r = 1; r <= 7; ++r)
            ini.WriteInteger(sMI, numbered("Dg", r), rows[static_cast<size_t>(r - 1)].G);
        for (int r = 1; r <= 7; ++r)
            ini.WriteBool(sMI, numbered("Prim", r), o.Sequence.RowPrimary[static_cast<size_t>(r - 1)]);
        // The order of the intervals: 14 places, stored as DIS1 to DIS14 from elements 0 to 13.
        const TIntSeq& seq = IntervalSequence();
        for (int k = 1; k <= 14; ++k)
            ini.WriteInteger(sMI, numbered("DIS", k), seq[static_cast<size_t>(k - 1)]);
    }
    // Support is asked of the logger itself, not looked up by type number as for the two-interval
    // rows.
    if (FeatureClass<TFeatureContinuous>().Supported(logger)) {
        for (int r = 1; r <= 7; ++r)
            ini.WriteBool(sMI, numbered("ContinuousMeasurement_", r),
                          rows[static_cast<size_t>(r - 1)].Settings.ContinuousMeasurement);
        ini.WriteBool(sMI, QStringLiteral("ContinuousMeasurement_Single"), ContinuousSingle());
        ini.WriteInteger(sMI, QStringLiteral("ContinuousMeasurement_Length"), ContinuousInterval());
    }
    // The key says "ECG_", but the value is the row's SaveBuff flag.
    if (FeatureClass<TFeatureSaveBuffer>().Supported(logger))
        for (int r = 1; r <= 7; ++r)
            ini.WriteBool(sMI, numbered("ECG_", r), rows[static_cast<size_t>(r - 1)].Settings.SaveBuff);

    // Counterpart of the GPS block in readTypeIni, under the same type condition. Igps is not part
    // of it: that value goes to section MMS and is not read back.
    if (type == TavikGPSNr) {
        const TGpsSequenceSettings& g = o.Gps;
        ini.WriteInteger(sGPS, QStringLiteral("Good"), g.Good);
        ini.WriteInteger(sGPS, QStringLiteral("AG"), g.AG);
        ini.WriteInteger(sGPS, QStringLiteral("DoSI"), g.DoSI);
        ini.WriteBool(sGPS, QStringLiteral("Prim"), g.Prim);
        ini.WriteInteger(sGPS, QStringLiteral("Cor-H"), g.CorH);
        ini.WriteInteger(sGPS, QStringLiteral("Cor-M"), g.CorM);
        ini.WriteInteger(sGPS, QStringLiteral("Cor-N0"), g.CorN0);
        ini.WriteInteger(sGPS, QStringLiteral("Cor-N1"), g.CorN1);
        ini.WriteInteger(sGPSSI, QStringLiteral("h"), g.SiH);
        ini.WriteInteger(sGPSSI, QStringLiteral("m"), g.SiM);
        ini.WriteInteger(sGPSSI, QStringLiteral("s"), g.SiS);
        ini.WriteInteger(sGPSSI, QStringLiteral("n"), g.SiN);
        for (int r = 1; r <= 7; ++r) {
            const size_t i = static_cast<size_t>(r - 1);
            ini.WriteBool(sMGPS, numbered("Prim", r), g.RowPrim[i]);
            ini.WriteInteger(sMGPS, numbered("SIDef", r), g.RowSIDef[i]);
            ini.WriteInteger(sMGPS, numbered("AG", r), g.RowAG[i]);
            ini.WriteInteger(sMGPS, numbered("Cor-H", r), g.RowCorH[i]);
            ini.WriteInteger(sMGPS, numbered("Cor-M", r), g.RowCorM[i]);
            ini.WriteInteger(sMGPS, numbered("Cor-N0", r), g.RowCorN0[i]);
            ini.WriteInteger(sMGPS, numbered("Cor-N1", r), g.RowCorN1[i]);
        }
    }

    // Units are stored as the numbers of their enums, so reordering an enum would change the
    // meaning of files already written.
    ini.WriteInteger(sFormats, QStringLiteral("TU"), TempUnits().FType);
    ini.WriteInteger(sFormats, QStringLiteral("TD"), TempUnits().FDecimals);
    ini.WriteInteger(sFormats, QStringLiteral("TiU"), InnerTempUnits().FType);
    ini.WriteInteger(sFormats, QStringLiteral("TiD"), InnerTempUnits().FDecimals);
    ini.WriteInteger(sFormats, QStringLiteral("PU"), PressureUnits().FType);
    ini.WriteInteger(sFormats, QStringLiteral("PD"), PressureUnits().FDecimals);
    ini.WriteInteger(sFormats, QStringLiteral("SD"), SalinityUnits().FSalDecimals);
    ini.WriteInteger(sFormats, QStringLiteral("CD2"), SalinityUnits().FConDecimals);
    ini.WriteInteger(sFormats, QStringLiteral("VD"), SoundVelocityUnits().FDecimals);
    ini.WriteInteger(sFormats, QStringLiteral("PuD"), PuUnits().FDecimalsPu);
    ini.WriteInteger(sFormats, QStringLiteral("Co2D"), PuUnits().FDecimalsCo2);
    ini.WriteInteger(sFormats, QStringLiteral("AD"), AngleDecimals());
    ini.WriteInteger(sFormats, QStringLiteral("CU"), CompassUnits().FType);
    ini.WriteInteger(sFormats, QStringLiteral("CD"), CompassUnits().FDecimals);
    ini.WriteInteger(sFormats, QStringLiteral("LU"), LightUnits().FType);
    ini.WriteInteger(sFormats, QStringLiteral("LD"), LightUnits().FDecimals);
    const TDatFormatOptions& f = DatFormatOptions();
    ini.WriteInteger(sFormats, QStringLiteral("DP"), f.DecimalPointMode);
    ini.WriteInteger(sFormats, QStringLiteral("DF"), f.DateOrder);
    ini.WriteInteger(sFormats, QStringLiteral("DS"), f.DateSeparatorOption);
    ini.WriteInteger(sFormats, QStringLiteral("TS"), f.TimeSeparatorOption);
    ini.WriteInteger(sFormats, QStringLiteral("FS"), f.FieldSeparatorOption);
    ini.WriteInteger(sFormats, QStringLiteral("D&TT"), f.DateTimeSeparate);

    ini.WriteBool(sTSD, QStringLiteral("Make"), o.TsdMake);
    ini.WriteBool(sTSD, QStringLiteral("IES"), o.TsdIES);
    ini.WriteInteger(sTSD, QStringLiteral("IS"), o.TsdIS);
    ini.WriteBool(sROC, QStringLiteral("Make"), o.RocMake);
    ini.WriteBool(sROC, QStringLiteral("m"), o.RocM);
    ini.WriteInteger(sROC, QStringLiteral("Unit"), o.RocUnit);
    // RocRateFactor is not stored, because reading derives it again from "m".
    ini.WriteInteger(sROC, QStringLiteral("TU"), o.RocTU);

    // Section names match without regard to case: these join section Nms.
    const TFormatSettings fs = DefaultFormatSettings();
    // Date and time come from ProgramStartTime, not from the moment of saving.
    ini.WriteString(QStringLiteral("NMS"), QStringLiteral("LSdate"), DateToStr(mf.ProgramStartTime, fs));
    ini.WriteString(QStringLiteral("NMS"), QStringLiteral("LStime"), TimeToStr(mf.ProgramStartTime, fs));

    // Same condition as on reading, so another application leaves a limit already in the file
    // alone.
    if (isGastrel())
        ini.WriteInteger(QStringLiteral("PU"), QStringLiteral("Limit"), o.PuLimit);
    ini.WriteBool(QStringLiteral("Reconv"), QStringLiteral("Copy"), state().ReconvCopy);

    writeRecentList(ini, "LastRecorder", mf.RecentRecorders);
    writeRecentList(ini, "Importfiles", mf.RecentImportFiles);
}
}  // namespace

// For the folder /opt/app and type value 2 the result is /opt/app/TavikM.ini. AType is not checked
// and must be a valid index of TypeFileStems; the folder is expected without a slash at its end.
QString TypeIniFilePath(const QString& AProgramFolder, TLoggerType AType)
{
    return AProgramFolder + QLatin1Char('/') + QString::fromLatin1(TypeFileStems[AType]) + QStringLiteral(".ini");
}

// These accessors return references to the live state. An assignment takes effect at once but
// reaches the file only with the next WriteTypeIniFile.
TTypeIniOptions& TypeIniOptions() { return state().Options; }
int& AutoDataRetrieve() { return state().AutoDataRetrieve; }
bool& ReconvCopy() { return state().ReconvCopy; }
// Changing this does not update NmsDelay; the caller has to set that from NmsDelayFromMeasDD.
int& NmsMeasDD() { return state().NmsMeasDD; }
uint8_t& NmsDelay() { return state().NmsDelay; }

// Turns the stored number into a delay for the current logger. The result depends on the logger's
// type, and for one type on its identity and version too, so it must be worked out again when the
// logger changes.
uint8_t NmsDelayFromMeasDD(int AMeasDD)
{
    const TCurrentLogger& logger = CurrentLogger();
    const uint8_t dt = LoggerTypeTable[logger.TypeNr()].DT;
    if (AMeasDD == 0)
        return dt;
    // Whole thousands, with the rest cut off: 1500 gives 1 and 50000 gives 50. The upper limit
    // also keeps the result within uint8_t.
    if (AMeasDD >= 1000 && AMeasDD <= 50000)
        return static_cast<uint8_t>(AMeasDD / 1000);
    // Reached only by numbers outside the accepted range: negative ones, 1 to 999 and those above
    // 50000. For this type an old identity is decided first, whatever the version; a version of 12
    // or less falls through to the type's DT.
    if (logger.TypeNr() == PelluneRoderNr) {
        if (OldIdentity())
            return 5;
        if (logger.RecVersion() > 12)
            return 1;
    }
    return dt;
}

// The store is applied even when opening failed, so keys it lacks take their fallbacks and the
// globals do not stay entirely as they were. Only the result and AError tell the caller of the
// failure.
bool ReadTypeIniFile(QString* AError)
{
    TIniStore ini;
    const bool ok = OpenSettingsFile(MainFormState().TypeIniFileName, ini, AError);
    readTypeIni(ini);
    return ok;
}

// Reading before writing is what preserves keys this module does not know. AEarlier is optional
// and reports what became of the earlier file.
bool WriteTypeIniFile(QString* AError, TEarlierSettingsFile* AEarlier)
{
    TIniStore ini;
    // A file that cannot be read is not replaced: its other keys would be lost.
    if (!OpenSettingsFile(MainFormState().TypeIniFileName, ini, AError)) {
        // An existing file that could not be opened is reported as kept; if the path names no
        // regular file, there was none. After a successful open, UpdateSettingsFile receives the
        // pointer instead.
        if (AEarlier)
            *AEarlier = QFileInfo(MainFormState().TypeIniFileName).isFile() ? TEarlierSettingsFile::KeptAsItWas
                                                                            : TEarlierSettingsFile::NoneWasThere;
        return false;
    }
    writeTypeIni(ini);
    return UpdateSettingsFile(ini, AError, nullptr, AEarlier);
}

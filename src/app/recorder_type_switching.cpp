/*
 * Moves the program from one recorder type to another and holds the values that go with the type,
 * such as memory size and interval state, in one shared struct. SwitchRecorderType works in a
 * fixed order: it sets the type, puts settings back to their defaults, reads the type's settings
 * file, stores the choice, then deselects the recorder and picks the default record version. Later
 * steps overwrite values of earlier ones, so the order matters. Window, menu and caption work goes
 * out through optional hooks. ApplyChosenRecorderType runs the same switch and then resets the
 * connection options.
 */
#include "app/recorder_type_switching.h"

#include <QDir>
#include <QSettings>
#include <QStringList>

#include "app/main_form_state.h"
#include "app/type_ini_file.h"
#include "conversion/conversion_options.h"
#include "conversion/conversion_utils.h"
#include "conversion/oor_report.h"
#include "foundation/part_file_write.h"
#include "foundation/settings_sync.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/memory_capacity.h"
#include "foundation/program_folder.h"
#include "recorder_workflows/connect_and_identify.h"
#include "foundation/recorder_state.h"
#include "foundation/sequence_settings.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/link_owner.h"
#include "memory_reports/information_report.h"
#include "recorder_workflows/snms_procedure.h"

// clang-format off
const std::array<uint8_t, LoggerTypeCount> DefaultRecordVersion = {
    23, 3, 21, 40, 15, 21, 17, 2, 7,          // 0..8
    5, 6, 4, 15, 11, 6, 6, 8, 3,              // 9..17
    7, 32, 8, 5, 19, 5, 7, 32, 2,             // 18..26
    25, 35, 11, 6, 1, 9, 32, 9, 25,           // 27..35
    9, 6, 36, 15, 4, 37, 15, 11, 36,          // 36..44
};
// clang-format on

namespace {
// The initialisers are the start values the "app" reset restores. Hooks is part of the struct, so
// that reset also drops the installed hooks.
struct TTypeSwitchState {
    int32_t MemorySize = 0;
    int IntervalState = -1;
    int32_t MemoryCapacity = 0;
    int32_t MaxMeasurements = 0;
    int ReconversionCounter = 0;
    int BaudTrimIndex = 3;
    int TrimmedBaudRate = 4800;
    bool EstimateParametersPending = true;
    bool FlashErasePostTest = true;
    TRecorderTypeSwitchHooks Hooks;
};

// Built on first use, so it does not depend on the initialisation order of other source files.
TTypeSwitchState& state()
{
    static TTypeSwitchState s;
    return s;
}
const GlobalsRegistrar typeSwitchReset("app", [] { state() = TTypeSwitchState(); });

bool isOrbanel() { return ApplicationType() == atOrbanel; }

void setStatusPanel(int panel, const QString& text)
{
    // Calling an empty std::function throws std::bad_function_call, so a hook nobody installed is
    // skipped here and in callHook.
    if (state().Hooks.SetStatusPanel)
        state().Hooks.SetStatusPanel(panel, text);
}

void callHook(const std::function<void()>& hook)
{
    if (hook)
        hook();
}

// ResetRecorderVariantState leaves these four flags alone; SwitchRecorderType clears them
// separately.
void clearOlderLayoutFlags()
{
    PelluneGtOldIndON() = false;
    TavikCtdOldIndON() = false;
    TavikMagneticOldIndON() = false;
    TavikQuelpHrtOldIndON() = false;
}

// The conversion state of the previous recorder goes back to its start
// values; what the per-type settings file holds stays.
void resetRecorderConversionState()
{
    // The four values are copied before ResetGlobals and put back after it. SwitchRecorderType
    // gets here after the type file was read, so without the copies the values just read would be
    // lost.
    const bool negativeToZero = NegativeToZero();
    const bool zeroNegativeConductivity = ZeroNegativeConductivity();
    const TActivityCategory levels = ActivityLevels();
    const int32_t angleDecimals = AngleDecimals();
    ResetGlobals("conversion");
    NegativeToZero() = negativeToZero;
    ZeroNegativeConductivity() = zeroNegativeConductivity;
    ActivityLevels() = levels;
    AngleDecimals() = angleDecimals;
}

// Adds a slash only where none ends the path: "/a" and "/a/" both give "/a/". An empty path
// becomes "/".
QString withSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}
}  // namespace

// These accessors return references into the shared state, so callers write through them. The
// reset assigns to the same object, so a reference held across it stays valid but shows the start
// value.
int32_t& MemorySize() { return state().MemorySize; }
int& IntervalState() { return state().IntervalState; }
int32_t& MemoryCapacity() { return state().MemoryCapacity; }
int32_t& MaxMeasurements() { return state().MaxMeasurements; }
int& ReconversionCounter() { return state().ReconversionCounter; }
int& BaudTrimIndex() { return state().BaudTrimIndex; }
int& TrimmedBaudRate() { return state().TrimmedBaudRate; }
bool& EstimateParametersPending() { return state().EstimateParametersPending; }
bool& FlashErasePostTest() { return state().FlashErasePostTest; }
// The option and the switch the upload reads are one setting.
bool& RidCompareAfterProgramming() { return SnmsCompareTest(); }
TRecorderTypeSwitchHooks& RecorderTypeSwitchHooks() { return state().Hooks; }

// GetMemoryCapacity is given neither type nor version, so both are set before the call. Only the
// byte count is returned; the measurement count is dropped, and MaxMeasurements() keeps what it
// had.
int32_t SetTypeAndVersion(TLoggerType AType, uint8_t AVersion)
{
    CurrentLogger().SetTypeNr(AType);
    SetRecordVersion(AVersion);
    int32_t maxMeasurements = 0;
    int32_t memoryBytes = 0;
    GetMemoryCapacity(maxMeasurements, memoryBytes);
    return memoryBytes;
}

// Starts from the DefaultRecordVersion entry, which the switch replaces for some types depending
// on the application. It also sets the matching variant flags and ends by recomputing MemorySize,
// so a memory size that must differ has to be assigned after this call.
void SelectDefaultRecordVersion()
{
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const bool gastrel = ApplicationType() == atGastrel;
    uint8_t version = DefaultRecordVersion[type];
    switch (type) {
    case PelluneRoderNr:
        version = 23;
        RoderFirmware22Up() = true;
        break;
    case TavikZibboNr:
        // Version, sub type and index change together: Orbanel gets 10, active and 1; the others
        // get 9, inactive and 0.
        version = isOrbanel() ? 10 : 9;
        logger.SetSubTypeActive(isOrbanel());
        SubTypeIndex() = isOrbanel() ? 1 : 0;
        break;
    case TavikQuelpNr:
        if (isOrbanel()) {
            version = 31;
            QuelpSubType2() = true;
        } else {
            version = 14;
            QuelpV14() = true;
            // Set only in this branch. With Orbanel the interval state stays as the caller left
            // it.
            IntervalState() = 1;
        }
        break;
    case TavikQuelpHRTNr:
        version = 30;
        QuelpHrtV30() = true;
        break;
    case TavikQuelpRfHrtNr: version = 19; break;
    // For this type and the next three, Gastrel keeps the table's version and the other
    // applications get the one given here. TavikTarvoNr below is the reverse: only Gastrel departs
    // from the table.
    case TavikCTDNr: if (!gastrel) version = 15; break;
    case TavikKestoHrtActG2Nr: if (!gastrel) version = 36; break;
    case TavikMagneticNr: if (!gastrel) version = 5; break;
    case PelluneTiltNr: if (!gastrel) version = 23; break;
    case TavikTarvoNr: if (gastrel) version = 19; break;
    default: break;
    }
    MemorySize() = SetTypeAndVersion(type, version);
    SetDefaultDVLimits();
}

void ResetNewSequenceSettings()
{
    SingleInterval() = TSingleInterval();  // 0 h 2 min 0 s, "00:02:00"
    TTypeIniOptions& o = TypeIniOptions();
    o.Sequence = TNewSequenceExtras();     // g 0, primary off, 65520
    TwoIntervalDefinition() = TTwoIntervalDefinition();  // 0 h 2 min 0 s, 60 each
    TGpsSequenceSettings& g = o.Gps;
    g.SiH = 0;
    g.SiM = 0;
    g.SiS = 1;
    g.SiN = 60;
    for (TMeasIT& row : MeasurementIntervals()) {
        // Replaces the whole row, so custom settings it carried go too, before the two non-default
        // values are set.
        row = TMeasIT();
        row.M = 2;
        row.N = 60;
    }
    g.RowCorH.fill(0);
    g.RowCorM.fill(0);
    g.RowCorN0.fill(0);
    g.RowCorN1.fill(0);
    IntervalSequence().fill(1);
    g.SequenceValue = 10;
    g.CorH = 0;
    g.CorM = 0;
    g.CorN0 = 0;
    g.CorN1 = 0;
    ContinuousSingle() = false;
    ContinuousInterval() = 1;
}

void ResetSequenceFeatureState()
{
    for (TMeasIT& row : MeasurementIntervals())
        ClearCustomSettings(row.Settings);
    MultipleIntervals() = false;
    SetupBatteryCalcDefaults();
}

// Depends on the current type, so the type must be set first. It also clears the flags
// SelectDefaultRecordVersion sets, which is why SwitchRecorderType calls that one later.
void ResetRecorderVariantState()
{
    // Flags an identification sets.
    OldIdentity() = false;
    TiltSerialVariant() = false;
    RbdPresent() = false;
    RoderFirmware12To14() = false;
    RoderFirmware15To17() = false;
    RoderFirmware22Up() = false;
    TarvoFirmware9Up() = false;
    HeartNewLayout() = false;
    QuelpSubType2() = false;
    QuelpV14() = false;
    QuelpHrtV30() = false;
    QuelpRfHrtV30() = false;
    ZibboV11Sub() = false;
    KestoVariant11() = false;
    TarvoVariant11() = false;
    PelluneCtdVariant2() = false;
    PelluneVariant2() = false;
    RoderEepromSize2() = false;
    RoderEepromSize3() = false;
    TarvoEchoedSettings() = false;
    ActivityType() = false;
    KestoHrtActG2V37() = false;
    CtdNewCond() = false;
    MagneticAbove7() = false;
    PelluneTiltAbove22() = false;
    MagneticNewFormat() = false;
    MagneticVersion2() = false;
    // The one variant flag that starts out on for its type, matching the version 23
    // SelectDefaultRecordVersion gives it.
    if (CurrentLogger().TypeNr() == PelluneRoderNr)
        RoderFirmware22Up() = true;
    SatTagAccOn() = 0;
    // The same start values as in TTypeSwitchState. The link keeps its own copy, reset below, and
    // the two must agree.
    BaudTrimIndex() = 3;
    TrimmedBaudRate() = 4800;
    // The link's copy of the trim, which the connect reads.
    BaudTrimOn() = false;
    TrimmedBaud() = 4800;
    EstimateParametersPending() = true;
}

// Sizes come from the current logger, so call it after the type is set. The six register images
// share one size.
void AllocateRecorderBuffers()
{
    const TCurrentLogger& logger = CurrentLogger();
    const int indSize = logger.GetMaxIndSize();
    for (TRegisterImage* image : {&RIDImage(), &MIDImage(), &MEDImage(), &RBDImage(), &ParameterImage(),
                                  &RIDCompareImage()})
        image->Resize(indSize);
    RAMImage().Resize(logger.GetRAMSize());
    std::vector<uint8_t>& buffer = DataBuffer();
    // The buffer only grows: one that is already large enough keeps its size and contents, and
    // added bytes are zero.
    if (buffer.size() < static_cast<size_t>(DataBufferSize))
        buffer.resize(static_cast<size_t>(DataBufferSize), 0);
}

// Carries on after a failed read, so the paths are set and the folder is attempted in any case.
// The result is false if either step failed, and AError is written only then.
bool SetupTypeFoldersAndSettings(QString* AError)
{
    TMainFormState& mf = MainFormState();
    TCurrentLogger& logger = CurrentLogger();
    if (mf.Dir.isEmpty())
        mf.Dir = ProgramFolder();
    // The name is asked for without the sub type, whatever the logger has active. With Dir "/rec"
    // and the name "ABC", PriTypeDir is "/rec/ABC" and DataPath "/rec/ABC/".
    mf.PriTypeDir = mf.Dir + QLatin1Char('/') + TCurrentLogger::ApplicationTypeName(logger.TypeNr(), false);
    mf.DataPath = withSeparator(mf.PriTypeDir);
    mf.TypeIniFileName = TypeIniFilePath(mf.Dir, logger.TypeNr());
    // Assigned before ReadTypeIniFile, so the type folder stands unless the read puts another path
    // there.
    mf.UserDataPath = mf.PriTypeDir;
    QString error;
    bool ok = ReadTypeIniFile(&error);
    TypePath() = mf.PriTypeDir;
    // If the user's folder is relative or cannot be created, the option is switched off and
    // DataPath stays in the type folder. This does not make the result false.
    if (logger.UserDefOn()) {
        // A relative folder would land wherever the program was started.
        if (QDir::isAbsolutePath(mf.UserDataPath) && QDir().mkpath(mf.UserDataPath))
            mf.DataPath = withSeparator(mf.UserDataPath);
        else
            logger.SetUserDefOn(false);
    }
    // mkpath also succeeds when the folder already exists, so only a real failure is reported. Its
    // text is joined to a read error by a carriage return, so neither message hides the other.
    if (!QDir().mkpath(TypePath())) {
        const QString text = QStringLiteral("Cannot create ") + TypePath();
        error = error.isEmpty() ? text : error + QLatin1Char('\r') + text;
        ok = false;
    }
    callHook(state().Hooks.RefreshRecentMenus);
    if (!ok && AError)
        *AError = error;
    return ok;
}

// False means that the settings file or the type folder failed, not that the switch was abandoned:
// every later step still runs, and the error is handed over at the end.
bool SwitchRecorderType(TLoggerType AType, bool ACloseWindows, QString* AError)
{
    TTypeSwitchState& s = state();
    TMainFormState& mf = MainFormState();
    TCurrentLogger& logger = CurrentLogger();

    if (ACloseWindows)
        callHook(s.Hooks.CloseAllWindows);

    logger.SetTypeNr(AType);
    // The logger's answer, not AType, is used from here on, because it indexes
    // DefaultRecordVersion and LoggerTypeTable.
    const TLoggerType type = logger.TypeNr();  // a supported type
    if (mf.Dir.isEmpty())
        mf.Dir = ProgramFolder();
    mf.TypeIniFileName = TypeIniFilePath(mf.Dir, type);

    if (ApplicationType() != atKestrova && s.Hooks.SetConnectionWizardCaption)
        s.Hooks.SetConnectionWizardCaption(IsResetPulseType(type) ? QStringLiteral("Cable Connection")
                                                                  : QStringLiteral("Harnel Connection"));

    if (PortLinesOn()) {
        // The hold lasts to the end of the block, so the disconnect and the delay after it run
        // under one link job.
        const TLinkHold linkHold(TLinkJob::PortSetup);
        DisconnectRecorder();
        setStatusPanel(2, QStringLiteral("     "));
        GlobalDelay().Delay(500, true);
    }

    // Interim values for the steps and hooks that follow; SelectDefaultRecordVersion settles
    // version and memory size near the end.
    SetRecordVersion(DefaultRecordVersion[type]);
    s.MemorySize = LoggerTypeTable[type].MaxData;
    s.IntervalState = 0;

    // Matters only with Orbanel, where these six types run as temperature-only variants with the
    // sub type active.
    const bool tempOnlyType = type == TavikTarvoNr || type == TavikQuelpNr || type == TavikKestoNr ||
                              type == TavikTarvoFNr || type == TavikZibboNr || type == TavikFennoNr;
    if (isOrbanel() && tempOnlyType) {
        logger.TempOnly = true;
        logger.SetSubTypeActive(true);
        SubTypeIndex() = 1;
    } else {
        logger.TempOnly = false;
        logger.SetSubTypeActive(false);
        SubTypeIndex() = 0;
        if (type == TavikZibboNr) {
            SetRecordVersion(9);
            s.MemorySize = 65216;
            s.IntervalState = 1;
        } else if (type == TavikQuelpNr) {
            SetRecordVersion(14);
            QuelpV14() = true;
            s.MemorySize = 130750;
            s.IntervalState = 1;
        }
    }

    // The defaults go in before the type file is read. In the other order, the resets would
    // overwrite what the file had put into the same settings.
    ResetSequenceFeatureState();
    ResetRecorderVariantState();
    ResetNewSequenceSettings();
    QString error;
    const bool foldersOk = SetupTypeFoldersAndSettings(&error);
    // The setup call has already refreshed the menus once; the list is emptied after that, so they
    // are refreshed again.
    mf.RecentMeasurements.clear();
    callHook(s.Hooks.RefreshRecentMenus);

    callHook(s.Hooks.UpdateCaption);
    AllocateRecorderBuffers();
    setStatusPanel(1, QString());

    {
        QSettings registry;
        ChangeSettingsLogged(registry, [&](QSettings& ASettings) {
            // Unlike the folder name, the stored name follows the sub type, so this must come
            // after the sub type is decided. The number is stored one higher than the type value:
            // type 0 becomes 1.
            ASettings.setValue(QStringLiteral("Recorder/Type"),
                               TCurrentLogger::ApplicationTypeName(type, logger.GetSubTypeActive()));
            ASettings.setValue(QStringLiteral("Recorder/Nr"), static_cast<int>(type) + 1);
        });
    }

    BaudRate() = LoggerTypeTable[type].Baud;
    s.ReconversionCounter = 0;
    s.MemoryCapacity = LoggerTypeTable[type].MaxData;
    s.MaxMeasurements = static_cast<int32_t>(LoggerTypeTable[type].MaxMeas);

    callHook(s.Hooks.ApplyMenuRules);

    // No recorder is selected any more.
    mf.DataFileName.clear();
    logger.RecorderNotSelected = true;
    logger.SetSequenceNumber(-1);
    clearOlderLayoutFlags();
    ResetSalinityReconvertDef();
    ResetPressureReconvertDef();
    ResetDataReconvertDef();
    ClearMeasurementTimeTotals();
    mf.FileGroupCopied = false;
    mf.CopiedFilePath.clear();
    mf.RBDLoaded = false;
    DataEchoCheck() = true;
    SecondEchoCheck() = true;
    // Must come before SelectDefaultRecordVersion, which sets 1 for TavikQuelpNr outside Orbanel.
    // Most other types end the switch with -1.
    s.IntervalState = -1;
    SelectDefaultRecordVersion();
    resetRecorderConversionState();
    // Comes after the type file was read, so for this application these five options end up off
    // whatever the file held.
    if (ApplicationType() == atMarivoxCP) {
        TTypeIniOptions& o = TypeIniOptions();
        o.AfterDRView = false;
        o.AfterReconViewDAT = false;
        o.AfterReconViewTSD = false;
        o.AfterReconViewROC = false;
        o.AfterSSView = false;
    }
    // SelectDefaultRecordVersion has done this already, but the conversion reset ran after it, so
    // the limits are set again.
    SetDefaultDVLimits();
    s.FlashErasePostTest = true;

    // Must stay behind SelectDefaultRecordVersion and the -1 above, which would otherwise replace
    // both values. The size is 64 * 1024 * 1024 bytes.
    if (type == PelluneCompassNr) {
        s.MemorySize = 67108864;
        s.IntervalState = 1;
    }

    if (!foldersOk && AError)
        *AError = error;
    return foldersOk;
}

// Turns the connection checks on and test board mode off. SwitchRecorderType itself resets only
// the two echo checks and the flash erase test, so the other three keep their values unless this
// is called.
void ResetConnectionOptions()
{
    RitConnectionFacts().CrcTestOnRid = true;
    TestBoardMode() = false;
    DataEchoCheck() = true;
    SecondEchoCheck() = true;
    RidCompareAfterProgramming() = true;
    FlashErasePostTest() = true;
}

// Always closes the windows, and resets the connection options even when the switch reports false.
bool ApplyChosenRecorderType(TLoggerType AType, QString* AError)
{
    const bool ok = SwitchRecorderType(AType, true, AError);
    // Tests the type the logger holds after the switch, which need not be AType.
    if (CurrentLogger().TypeNr() == TavikQuelpHRTNr) {
        SetRecordVersion(30);
        QuelpHrtV30() = true;
    }
    ResetConnectionOptions();
    return ok;
}

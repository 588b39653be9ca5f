/*
 * Keeps the shared settings behind data-file text, battery estimates, template names, out-of-range
 * messages and reconversion defaults, and offers the functions that derive them. The values sit in
 * one state object reached through reference-returning accessors, so callers read and write the
 * same instance, and a reset of the globals puts it back to its defaults. Two callbacks live apart
 * from that state and survive such a reset. Text formatting flows from numeric options to
 * separators to format settings, so SetupDatFormatSettings has to run again after an option
 * changes. The battery functions fill the shared estimate settings from the current recorder, its
 * register images and conditions supplied by a callback.
 */
#include "foundation/format_helpers.h"

#include <cmath>

#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/general_type.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/heart_filter.h"
#include "foundation/identity_flags.h"
#include "foundation/logger_type.h"
#include "foundation/memory_capacity.h"
#include "foundation/message_box.h"
#include "foundation/out_of_range.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image_ops.h"
#include "foundation/sequence_settings.h"
#include "foundation/type_sets.h"

namespace {

// The member initialisers are the defaults that a reset restores, so a new field needs its start
// value here and no extra line in the reset code.
struct TFormatHelperState {
    TDatFormatOptions Options;
    TDatSeparators Separators;
    TFormatSettings DataFormat;
    uint8_t PressureSensorIndex = 1;
    bool OORMessageOn = true;
    TSalinityReconvertDef Salinity;
    TPressureReconvertDef Pressure;
    TDataReconvertDef Data;
    TTimeTotal MeasurementTime;
    TTimeTotal ConversionTime;
};

// The local static is built on first use, which keeps it usable from other static initialisers
// whatever order they run in.
TFormatHelperState& state()
{
    static TFormatHelperState s;
    return s;
}

// Assigns a fresh object over the old one rather than replacing it, so references handed out by
// the accessors stay valid and simply see the defaults.
const GlobalsRegistrar formatHelpersReset("foundation", [] { state() = TFormatHelperState(); });

// Installed by the owners of the values (dialogs, template unit); kept over
// a reset of the globals like the message box presenter.
struct THooks {
    std::function<TBatteryCalcConditions()> Conditions;
    TTemplateDescriptionAsker TemplateAsker;
};

THooks& hooks()
{
    static THooks h;
    return h;
}

// An address outside the image reads as 0. For the sensor code that is enough to reject it,
// because ValidSensorIndex refuses 0.
uint8_t ImageByte(const TRegisterImage& AImage, int AAddress)
{
    return AImage.Contains(AAddress) ? AImage[AAddress] : 0;
}

// With AMax 0, the entry of types without a sensor choice, no value passes.
bool ValidSensorIndex(uint8_t AValue, uint8_t AMax)
{
    return AValue != 0 && AValue <= AMax;
}

// Channel headings of the estimate report; types not named keep theirs.
void SetChannelHeadings(TCD_SET& ASettings, TLoggerType AType)
{
    const bool gastrel = ApplicationType() == atGastrel;
    switch (AType) {
    case TavikTarvoNr:
    case TavikQuelpNr:
    case TavikKestoNr:
    case TavikTarvoFNr:
    case TavikZibboNr:
    case TavikBirdNr:
    case TavikFennoNr:
        ASettings.P1St = QStringLiteral("  Temp.");
        // The bird type shares the temperature heading but not the second one, and its "Light"
        // does not depend on the application.
        if (AType == TavikBirdNr)
            ASettings.P2St = QStringLiteral("  Light");
        else
            ASettings.P2St = gastrel ? QStringLiteral("  Press") : QStringLiteral("  Depth");
        break;
    case TavikGPSNr:
        ASettings.P1St = QStringLiteral("     TD");
        ASettings.P2St = QStringLiteral("    GPS");
        break;
    case TavikPRNr:
    case TavikLogicPRNr:
        ASettings.P1St = QStringLiteral("     TD");
        ASettings.P2St = QStringLiteral("    P&R");
        break;
    case TavikCompassNr:
        ASettings.P1St = QStringLiteral("     TD");
        ASettings.P2St = QStringLiteral("Compass");
        break;
    case TavikTiltNr:
    case TavikCompTiltNr:
    case TavikMagneticNr:
    case TavikGeoMagNr: {
        // Indexed by distance from TavikTiltNr, so the four types of this case must stay
        // consecutive and in this order in the enumeration; otherwise the index picks a wrong text
        // or runs past the array.
        static const char* const second[] = {"   Tilt", "CompTilt", "Magnetic", "Geomag "};
        ASettings.P1St = QStringLiteral("     TD");
        ASettings.P2St = QString::fromLatin1(second[AType - TavikTiltNr]);
        break;
    }
    case TavikQuelpHRTNr:
    case TavikQuelpRfHrtNr:
    case TavikTarvoHRTnr:
    case TavikKestoHrtNr:
    case TavikKestoAtHrtNr:
        ASettings.P1St = QStringLiteral("  Temp.");
        ASettings.P2St = QStringLiteral("  HR   ");
        break;
    case TavikKestoHrtActivityNr:
        ASettings.P1St = QStringLiteral("Temp+HR");
        ASettings.P2St = QStringLiteral("Accel. ");
        break;
    case TavikKestoActivityNr:
    case TavikTarvoActNr:
    case TavikQuelpActNr:
    case TavikKestoActG2Nr:
        ASettings.P1St = QStringLiteral("Temp.  ");
        ASettings.P2St = QStringLiteral("Accel. ");
        break;
    case PelluneTiltNr:
        ASettings.P1St = QStringLiteral("     TD");
        ASettings.P2St = QStringLiteral("   Tilt");
        // Few types have a third heading. The cases that do not set P3St leave whatever was there,
        // for example the dashes from SetupBatteryCalcDefaults.
        ASettings.P3St = QStringLiteral(" D-only");
        break;
    case TavikTarvoHrtActNr:
    case TavikKestoHrtActG2Nr:
        ASettings.P1St = QStringLiteral(" Temp. ");
        ASettings.P2St = QStringLiteral(" HR    ");
        ASettings.P3St = QStringLiteral(" ACT   ");
        break;
    default:
        break;
    }
}

}  // namespace

// --- Data-file text format ----------------------------------------------------

TDatFormatOptions& DatFormatOptions() { return state().Options; }
TDatSeparators& DatSeparators() { return state().Separators; }
// The same character as DatSeparators().FieldSeparator. A value written here lasts until the next
// SetupDatFormatSettings, which derives it again from the option.
QChar& FieldSeparatorChar() { return state().Separators.FieldSeparator; }
TFormatSettings& DataFormatSettings() { return state().DataFormat; }

// Turns the option numbers into characters first, then builds the patterns from those characters.
// Unknown option numbers fall to the default branch: dot for dates, colon for times, tab between
// fields.
void SetupDatFormatSettings()
{
    TDatFormatOptions& options = DatFormatOptions();
    TDatSeparators& separators = DatSeparators();

    switch (options.DateSeparatorOption) {
    case 1: separators.DateSeparator = QLatin1Char('/'); break;
    case 2: separators.DateSeparator = QLatin1Char('-'); break;
    default: separators.DateSeparator = QLatin1Char('.'); break;
    }
    separators.TimeSeparator = options.TimeSeparatorOption == 1 ? QLatin1Char('.') : QLatin1Char(':');
    // The blank separator also forces date and time into separate fields by changing the shared
    // option. This has to precede the DateAndTimeTogether line below, which reads that option.
    // Going back to tab leaves the option at 1.
    if (options.FieldSeparatorOption == 1) {
        separators.FieldSeparator = QLatin1Char(' ');
        options.DateTimeSeparate = 1;
    } else {
        separators.FieldSeparator = QLatin1Char('\t');
    }

    DatHeader().DateAndTimeTogether = options.DateTimeSeparate == 0;

    const QString ds = separators.DateSeparator;
    const QString ts = separators.TimeSeparator;
    // Starts from the system settings so that fields not assigned below keep the system's values.
    // With DateOrder 1 and DateSeparatorOption 2 the date pattern becomes "mm-dd-yyyy"; with both
    // at 0 it is "dd.mm.yyyy".
    TFormatSettings settings = SystemFormatSettings();
    settings.DateSeparator = separators.DateSeparator;
    settings.TimeSeparator = separators.TimeSeparator;
    settings.ShortDateFormat = options.DateOrder == 1
                                   ? QStringLiteral("mm") + ds + QStringLiteral("dd") + ds + QStringLiteral("yyyy")
                                   : QStringLiteral("dd") + ds + QStringLiteral("mm") + ds + QStringLiteral("yyyy");
    settings.DecimalSeparator = options.DecimalPointMode != 0 ? QLatin1Char('.') : QLatin1Char(',');
    settings.LongTimeFormat = QStringLiteral("hh") + ts + QStringLiteral("mm") + ts + QStringLiteral("ss");
    DataFormatSettings() = settings;
}

// Works from the options directly, not from the separators SetupDatFormatSettings derived, and
// writes two-digit years where that function uses four.
void GetDefaultDatHeader(TDatHeader& AHeader)
{
    TDatFormatOptions& options = DatFormatOptions();
    AHeader.DatDecimalSeparator = options.DecimalPointMode != 0 ? QLatin1Char('.') : QLatin1Char(',');
    switch (options.DateSeparatorOption) {
    case 1: AHeader.DatDateSeparator = QLatin1Char('/'); break;
    case 2: AHeader.DatDateSeparator = QLatin1Char('-'); break;
    default: AHeader.DatDateSeparator = QLatin1Char('.'); break;
    }
    const QString ds = AHeader.DatDateSeparator;
    AHeader.DatShortDateFormat = options.DateOrder == 1
                                     ? QStringLiteral("mm") + ds + QStringLiteral("dd") + ds + QStringLiteral("yy")
                                     : QStringLiteral("dd") + ds + QStringLiteral("mm") + ds + QStringLiteral("yy");
    // A dot between date parts rules out a dot between time parts, since the two could not be told
    // apart. The choice is written back to the shared option, so a later SetupDatFormatSettings
    // also yields the colon.
    if (AHeader.DatDateSeparator == QLatin1Char('.')) {
        AHeader.DatTimeSeparator = QLatin1Char(':');
        options.TimeSeparatorOption = 0;
    } else {
        AHeader.DatTimeSeparator = options.TimeSeparatorOption == 1 ? QLatin1Char('.') : QLatin1Char(':');
    }
    AHeader.FieldSeparator = options.FieldSeparatorOption == 1 ? QLatin1Char(' ') : QLatin1Char('\t');
    AHeader.DateAndTimeTogether = options.DateTimeSeparate == 0;
    AHeader.DatLongTimeFormat = QStringLiteral("hh:mm:ss");
    AHeader.NrOfChannels = LoggerTypeTable[CurrentLogger().TypeNr()].NrCh;
    AHeader.ExtraHeader.clear();
    AHeader.ROCHeader.clear();
    AHeader.TrendTypeNr = 1;
}

// --- Memory and battery estimate input ------------------------------------------

uint8_t& PressureSensorIndex() { return state().PressureSensorIndex; }

// Fifteen per line: types 0-14, 15-29, 30-44.
constinit const std::array<uint8_t, LoggerTypeCount> MaxPressureSensorIndex = {
    0, 0, 6, 4, 7, 4, 7, 7, 4, 7, 7, 7, 6, 3, 7,
    7, 7, 7, 0, 0, 0, 6, 0, 0, 0, 0, 0, 7, 6, 0,
    0, 0, 0, 0, 0, 7, 0, 6, 0, 7, 0, 0, 0, 0, 0,
};

void SetBatteryCalcConditionsSource(std::function<TBatteryCalcConditions()> ASource)
{
    hooks().Conditions = std::move(ASource);
}

// Asks the source anew on each call; without one, the default-constructed conditions apply.
TBatteryCalcConditions BatteryCalcConditions()
{
    return hooks().Conditions ? hooks().Conditions() : TBatteryCalcConditions();
}

// Fetches the conditions once, so the whole estimate works from a single snapshot.
void SetupBatteryCalcForRecorder(TDateTime AStartTime)
{
    SetupBatteryCalcForRecorder(AStartTime, BatteryCalcConditions());
}

// Fills the estimate settings from the recorder's state. LTP, NGPS and NSI are not touched here;
// their start values come from SetupBatteryCalcDefaults.
void SetupBatteryCalcForRecorder(TDateTime AStartTime, const TBatteryCalcConditions& AConditions)
{
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const TRec& row = LoggerTypeTable[type];
    TCD_SET& settings = BatteryCalcSettings();

    settings.TotMEM = GetMemorySize();

    // Pressure sensor code: the recorder's register, else the backup's, else 1.
    const uint8_t maxIndex = MaxPressureSensorIndex[type];
    uint8_t sensor = ImageByte(RIDImage(), row.PSensAdr);
    // With a maximum of 4, a register value of 6 is refused; a backup value of 3 is then taken,
    // and without a valid backup the code becomes 1. A type whose maximum is 0 therefore ends at
    // 1.
    if (!ValidSensorIndex(sensor, maxIndex)) {
        sensor = 1;
        if (RbdPresent()) {
            const uint8_t backup = ImageByte(RBDImage(), row.PSensAdr);
            if (ValidSensorIndex(backup, maxIndex))
                sensor = backup;
        }
    }
    PressureSensorIndex() = sensor == 0 ? 1 : sensor;

    const int32_t life = GetBatteryLife();
    // While the battery dialog is active the recorder counts as not connected, so its measured
    // charge does not by itself rule out the full life.
    const bool connected = RecorderConnected() && !AConditions.BatteryDialogActive;
    const bool selected = !logger.RecorderNotSelected;
    const bool fullyCharged = connected && logger.IsReChargeableType()
                              && AConditions.FullyChargedOffered && AConditions.FullyCharged;
    // Each condition matters only when its state applies: a connected recorder needs
    // BatteryLifeEntered, a selected one needs Batt100. With neither connected nor selected, full
    // life is assumed; with both, both flags must be set.
    const bool fullLife = (!connected || AConditions.BatteryLifeEntered)
                          && (!selected || AConditions.Batt100);
    if (fullyCharged || fullLife) {
        settings.BEL = life;
    } else {
        const TMBC_RES& result = BatteryCalcResult();
        // The two parts form a 16-bit number whose top value 65535 means a full battery. High 128
        // and low 0 give 32768 / 65535, about 0.500008, so a life of 1000 becomes 500.
        const double left = (result.BLN_H * 256.0 + result.BLN_L) / 65535.0;
        // Rounds halves to even, as the estimate always did.
        settings.BEL = static_cast<int32_t>(std::nearbyint(left * life));
    }
    settings.BEL_Ini = settings.BEL;
    settings.TLife = life;
    settings.SDT = AStartTime;
    settings.SAR = row.RSACN;
    const bool subType = logger.GetSubTypeActive();
    settings.ST = subType ? SubTypeIndex() : 0;

    // With a sub-type the header keeps the first heading as it stood.
    settings.Header = subType ? settings.P1St : TypeName(type);
    // Has to come after the Header line, which reads P1St: this call overwrites that heading for
    // the types it names.
    SetChannelHeadings(settings, type);
}

// Start values that need no battery reading: full life and the present moment as start. ST and the
// sub-type flags are switched on below for some types but not cleared for the others.
void SetupBatteryCalcDefaults()
{
    TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    TCD_SET& settings = BatteryCalcSettings();

    settings.TotMEM = GetMemorySize();
    settings.BEL = GetBatteryLife();
    settings.BEL_Ini = settings.BEL;
    settings.SDT = Now();
    settings.SAR = LoggerTypeTable[type].RSACN;
    settings.LTP = 60;
    settings.NGPS = 100;
    settings.NSI = 100;
    settings.Header = TypeName(type);

    // Within atOrbanel the five listed types qualify at any version. Elsewhere only TavikZibboNr
    // does, from version 10 on.
    const bool tempOnlyType =
        (ApplicationType() == atOrbanel
         && In(type, {TavikTarvoNr, TavikQuelpNr, TavikKestoNr, TavikTarvoFNr, TavikZibboNr}))
        || (type == TavikZibboNr && logger.RecVersion() > 9);
    if (tempOnlyType) {
        // ST alone would not last: SetupBatteryCalcForRecorder rewrites it from the logger's
        // sub-type flag and SubTypeIndex, so these are set along with it.
        settings.ST = 1;
        logger.TempOnly = true;
        logger.SetSubTypeActive(true);
        SubTypeIndex() = 1;
    }

    // General headings for any type. SetChannelHeadings later replaces them where it names the
    // type.
    settings.P1St = QStringLiteral("  Temp.");
    settings.P2St = ApplicationType() == atGastrel ? QStringLiteral("  Press") : QStringLiteral("  Depth");
    settings.P3St = QStringLiteral("  -----");
}

// --- Template name ---------------------------------------------------------------

void StripSeparators(QString& AText)
{
    for (const QChar separator : {QLatin1Char('.'), QLatin1Char(':'), QLatin1Char('/'), QLatin1Char('_'),
                                  QLatin1Char('-')}) {
        for (int removed = 0; removed < 2; ++removed) {
            const qsizetype at = AText.indexOf(separator);
            if (at < 0)
                break;
            AText.remove(at, 1);
        }
    }
}

QString ProposedTemplateName(TDateTime ANow, bool AMultipleIntervals)
{
    const TCurrentLogger& logger = CurrentLogger();
    QString date = FormatDateTime(QStringLiteral("ddddd"), ANow, SystemFormatSettings());
    QString time = FormatDateTime(QStringLiteral("tt"), ANow, SystemFormatSettings());
    StripSeparators(date);
    StripSeparators(time);
    // The serial number is cut to its low 16 bits for the letter lookup, so 65537 is looked up as
    // 1.
    const QString letter =
        TCurrentLogger::GetRecorderLetter(logger.TypeNr(), static_cast<uint16_t>(logger.SerialNumber()));
    // Date text "31.12.2024", letter X and time text "14:05:09" give "MST31122024X140509SI" for a
    // single interval.
    return QStringLiteral("MST") + date + letter + time
           + (AMultipleIntervals ? QStringLiteral("MI") : QStringLiteral("SI"));
}

void SetTemplateDescriptionAsker(TTemplateDescriptionAsker AAsker)
{
    hooks().TemplateAsker = std::move(AAsker);
}

// False when no asker is installed; otherwise the asker's own answer.
bool PrepareTemplateSave()
{
    if (!hooks().TemplateAsker)
        return false;
    // Read once, so the suffix in the name and the flag passed to the asker agree.
    const bool multiple = MultipleIntervals();
    const QString name = ProposedTemplateName(Now(), multiple);
    return hooks().TemplateAsker(name, multiple,
                                 QString::fromLatin1(LoggerTypeTable[CurrentLogger().TypeNr()].Name));
}

// --- Out-of-range summary ---------------------------------------------------------

bool& OORMessageOn() { return state().OORMessageOn; }

// Empty text means there is nothing to report or messages are switched off; ShowOORSummary relies
// on that. With counts 3 and 0 the result is the calibration line and the two closing lines.
QString OORSummaryText()
{
    const int32_t calibration = OORCalibrationCount();
    const int32_t unitValue = OORUnitValueCount();
    if (!OORMessageOn() || (calibration <= 0 && unitValue <= 0))
        return QString();
    QString text;
    if (calibration > 0)
        text += QStringLiteral("There are ") + QString::number(calibration)
                + QStringLiteral(" measurements outside calibration range\r");
    if (unitValue > 0)
        text += QStringLiteral("There are ") + QString::number(unitValue)
                + QStringLiteral(" measurements outside Unit Value range\r");
    text += QStringLiteral("For more information, please view the\r");
    text += QStringLiteral("OOR- and the CIT- files\r");
    return text;
}

void ShowOORSummary()
{
    ShowOORSummary(OORSummaryText());
}

// Takes a finished text, so it can be built at one moment and shown at another. Empty text opens
// no box.
void ShowOORSummary(const QString& ASummary)
{
    if (!ASummary.isEmpty())
        ThreadSafeMessageBox(QString(), ASummary, MB_ICONINFORMATION | MB_SETFOREGROUND, true);
}

// --- GPS receive-code format ---------------------------------------------------------

bool SetDefaultFPS()
{
    // Both formats receive the same values, so they agree after this call. The result is false in
    // any case and carries no success or failure.
    const TFPS defaults{1, 0, 60, 20, 0};
    GpsCodeFormat() = defaults;
    GpsReceiveFormat() = defaults;
    GpsFormatFromRecord() = false;
    return false;
}

// --- Reconversion defaults -------------------------------------------------------------

TSalinityReconvertDef& SalinityReconvertDef() { return state().Salinity; }
TPressureReconvertDef& PressureReconvertDef() { return state().Pressure; }
TDataReconvertDef& DataReconvertDef() { return state().Data; }

// Assigning a default-constructed object restores all fields at once and keeps references from the
// accessor valid.
void ResetSalinityReconvertDef() { SalinityReconvertDef() = TSalinityReconvertDef(); }
void ResetPressureReconvertDef() { PressureReconvertDef() = TPressureReconvertDef(); }
void ResetDataReconvertDef() { DataReconvertDef() = TDataReconvertDef(); }

TTimeTotal& MeasurementTimeTotal() { return state().MeasurementTime; }
TTimeTotal& ConversionTimeTotal() { return state().ConversionTime; }

void InitMeasurementTimeTotals()
{
    // One day in four units: 86400 seconds, 1440 minutes, 24 hours, 1 day.
    const TTimeTotal oneDay{86400, 1440, 24, 1};
    MeasurementTimeTotal() = oneDay;
    ConversionTimeTotal() = oneDay;
}

// Gives the totals the values they have after a reset of the globals, unlike
// InitMeasurementTimeTotals, which sets one day.
void ClearMeasurementTimeTotals()
{
    MeasurementTimeTotal() = TTimeTotal();
    ConversionTimeTotal() = TTimeTotal();
}

// --- Small helpers ------------------------------------------------------------------------

int TransmissionsPerInterval(int AIntervalSec, uint8_t ATxIntervalMin)
{
    // The zero test also guards the division below.
    if (ATxIntervalMin == 0 || CurrentLogger().RecVersion() == 36)
        return 0;
    // Started minutes are dropped, so 119 s counts as 1. An interval of 600 s with a step of 3
    // gives (10 - 1) / 3 = 3, at minutes 3, 6 and 9; a step of 5 gives 1, because minute 10 is the
    // interval's end.
    const int minutes = AIntervalSec / 60;
    // Without this, 0 minutes and a step of 1 would give -1.
    if (minutes <= 0)
        return 0;
    // Steps k * ATxIntervalMin with k >= 1 that end before the interval's end.
    return (minutes - 1) / ATxIntervalMin;
}

// Returns the stored value, so an assignment can be used inside a larger expression.
uint8_t AssignByte(uint8_t& ADest, uint8_t AValue)
{
    ADest = AValue;
    return AValue;
}

// Sets start values held outside this unit's own state, which needs no call because its
// initialisers already supply the defaults.
void InitFormatHelpers()
{
    PopUpTagSettings().SaltwaterStart = false;
    SetDefaultImportHeartFilter();
}

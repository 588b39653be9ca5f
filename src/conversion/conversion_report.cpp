/*
 * Builds the text report of a conversion and puts it beside the data file under the extension
 * ".CIT". WriteConversionReport gets the lines from ConversionReportLines, joins them and commits
 * them through a conversion text file. The lines come from a writer object whose section methods
 * append to one list in a fixed order, so the call order is the layout of the report. Its input is
 * mostly shared state (current recorder, pass state, MID image, unit and option settings) plus a
 * set of facts from a callback installed beforehand, so the report has to be made while that state
 * still describes the conversion. A pass whose results were not committed gets the head and a
 * failure note, nothing more.
 */
#include "conversion/conversion_report.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <exception>

#include "conversion/calibration_loading.h"
#include "conversion/conversion_text_file.h"
#include "conversion/conversion_utils.h"
#include "conversion/dump_reader.h"
#include "conversion/oor_report.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/memory_capacity.h"
#include "foundation/recorder_state.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/utc.h"
#include "foundation/veltara_utils.h"
#include "foundation/type_sets.h"
#include "link/connection.h"
#include "link/identity_flags.h"
#include "link/memory_pointer.h"

namespace {

// Keeps the installed callback for the whole program, so the source is set once and every later
// report draws on it until another one replaces it.
struct TReportState {
    TConversionReportFactsSource Source;
};

// The state is a local static, built on the first call. A source can therefore be installed from
// another file's start-up code without depending on the order in which the files' globals are
// built.
TReportState& reportState()
{
    static TReportState s;
    return s;
}

const QString Dashes = QStringLiteral("\t----------------------------------------------");
const QString StatisticsDashes = QLatin1Char('\t') + QString(90, QLatin1Char('-'));
// In m/s². Pressure() prints this value unless a reconversion runs with the user's own gravity
// switched on.
constexpr double StandardGravity = 9.80665;

// A capability shown from its firmware threshold on; 255 means never.
bool FromVersion(const TPerTypeBytes& ATable, int AType, uint8_t AVersion)
{
    const uint8_t threshold = ATable[static_cast<size_t>(AType)];
    // The test for 255 has to be explicit: without it a recorder of version 255 would pass, as 255
    // <= 255. With a threshold of 9, version 8 gives false and version 9 true.
    return threshold != 255 && threshold <= AVersion;
}

// Collects the report line by line. The recorder's type, version, sub-type and the facts are read
// once, in the constructor, so all sections agree on them; the pass state and the user's settings
// are read again by the sections that print them. An instance serves one report, because the
// sections append to Lines and nothing empties it.
class TReportWriter {
public:
    // The type number indexes the per-type tables directly, here and in the sections, so the
    // current recorder must be set to a known type before a writer is made.
    TReportWriter(const QString& APath, bool AIsReconvert, const TOOR& AOORTemp, const TOOR& AOORPress,
                  const TOOR& AOORCond, const TOORArray& AOORAngle)
        : FPath(APath),
          FReconvert(AIsReconvert),
          FOORTemp(AOORTemp),
          FOORPress(AOORPress),
          FOORCond(AOORCond),
          FOORAngle(AOORAngle),
          FLogger(CurrentLogger()),
          FType(CurrentLogger().TypeNr()),
          FVersion(CurrentLogger().RecVersion()),
          FSubActive(CurrentLogger().GetSubTypeActive()),
          FMode(SubTypeIndex()),
          FHasPressure(PressureSensorTypes[static_cast<size_t>(CurrentLogger().TypeNr())]),
          FMode2(FSubActive && FMode == 2),
          FMode3Up(FSubActive && FMode >= 3),
          FFacts(ConversionReportFacts())
    {
    }

    // The result, one entry per line and without line ends; WriteConversionReport adds those.
    QStringList Lines;

    void Head();
    void FailureNote();
    void Conversion();
    void DataFileSettings(bool ATempOffsetApplied, bool ATempLinearEstimation, bool ATiLinearEstimation);
    void Pressure(bool APressOffsetApplied);
    void Salinity();
    void Angles();
    void TextFormat();
    void References(bool ACondOffsetApplied);
    void DvLimits();
    void UvLimits();
    void OORSettings();
    void OORResults();
    void Statistics();

private:
    void Add(const QString& ALine) { Lines << ALine; }
    void Empty() { Lines << QString(); }
    // Follows the decimal point chosen for the data files. Numbers printed with QString::number do
    // not: they have a dot whatever that option says.
    QString Float(int AWidth, int ADecimals, double AValue) const
    {
        return FloatToStrWidth(AWidth, ADecimals, DatFormatOptions().DecimalPointMode, AValue);
    }
    static QString Time(const TTimeTotal& T);
    QString DvLimit(const TDvLimits& ALimits, int AIndex) const;
    static QString AxisLine(const QString& ALabel, const TAxisLimits& A);
    void CountBlock(const QString& ATitle, const TOOR& AOOR);
    void CalibrationLimits(bool ARbd);
    QString VersionText() const;
    QString TypeSuffix() const;
    bool IsTiltCompType() const { return FType >= 14 && FType <= 17; }

    const QString FPath;
    const bool FReconvert;
    // The out-of-range records are held by reference and belong to the caller, so they must
    // outlive the writer.
    const TOOR& FOORTemp;
    const TOOR& FOORPress;
    const TOOR& FOORCond;
    const TOORArray& FOORAngle;
    const TCurrentLogger& FLogger;
    const int FType;
    const uint8_t FVersion;
    // FMode2 and FMode3Up are worked out from FSubActive and FMode in the initialiser list.
    // Members are initialised in the order of their declaration, so these two must stay above
    // them.
    const bool FSubActive;
    const uint8_t FMode;
    const bool FHasPressure;
    const bool FMode2;    // pressure-only sub-type
    const bool FMode3Up;  // temperature-and-conductivity sub-types
    // A copy taken at construction: the source is called once per report, and all sections print
    // the same set of values.
    const TConversionReportFacts FFacts;
};

// The fields of T are running totals, not remainders, so each part takes off what the larger unit
// already covers. 93784 seconds come as Days 1, Hours 26, Minutes 1563 and give 26 - 24 = 2, 1563
// - 1560 = 3, 93784 - 93780 = 4, printed as "1:2:3:4". The parts are not padded with zeros.
QString TReportWriter::Time(const TTimeTotal& T)
{
    return QString::number(T.Days) + QLatin1Char(':') + QString::number(T.Hours - 24 * T.Days) + QLatin1Char(':') +
           QString::number(T.Minutes - 60 * T.Hours) + QLatin1Char(':') + QString::number(T.Seconds - 60 * T.Minutes);
}

// Marks a variant that shares its type number with the plain recorder. The first match wins; a
// recorder whose own variant test fails still goes on to the test for rechargeable types, and ends
// with no suffix if that fails too.
QString TReportWriter::TypeSuffix() const
{
    if (FType == 3 && DoubleMemoryOption())
        return QStringLiteral("16");
    if (FType == 19 && QuelpHrtV30())
        return QStringLiteral(" (G2)");
    if (FType == 41 && KestoHrtActG2V37())
        return QStringLiteral(" (Fenno)");
    if (FLogger.IsReChargeableType() && TiltSerialVariant())
        return QStringLiteral(" recharge");
    return QString();
}

// Strings the version and the link and memory features together. Version 12 with every threshold
// reached and a baud rate of 9600 reads "12  DM/CRC16/9600/MSO/RST"; with none reached it reads
// "12  CRC8/9600".
QString TReportWriter::VersionText() const
{
    QString text = QString::number(FVersion);
    text += FromVersion(LargePageMinVersion, FType, FVersion) ? QStringLiteral("  DM/") : QStringLiteral("  ");
    text += FromVersion(Crc16MinVersion, FType, FVersion) ? QStringLiteral("CRC16/") : QStringLiteral("CRC8/");
    text += QString::number(BaudRate());
    if (FromVersion(MsoMinVersion, FType, FVersion))
        text += QStringLiteral("/MSO");
    if (FromVersion(RstMinVersion, FType, FVersion))
        text += QStringLiteral("/RST");
    // Both tests name a different type, so at most one of the two endings is added.
    if (FType == 0 && LateFirmwareFrames())
        text += QStringLiteral("/HighRes");
    else if (FType == 3 && DoubleMemoryOption())
        text += QStringLiteral("/16bit");
    return text;
}

// ---------------------------------------------------------------- 1. head

void TReportWriter::Head()
{
    QString version;
    // The version text is optional: if reading it raises, version stays empty and the program's
    // name is printed without the space that would separate the two.
    try {
        version = GetFileVersionText();
    } catch (const std::exception&) {
        // A program without version data still gets its report.
    }
    Add(QStringLiteral("\tFilename: ") + FPath);
    Add(QStringLiteral("\tOrbanel") + (version.isEmpty() ? QString() : QLatin1Char(' ') + version));
    Add(QStringLiteral("\tDescription: ") + ReconvertComment());
    // The comment is used up here, so that it does not turn up in the report of the next
    // conversion. As a consequence, building the lines a second time for the same conversion gives
    // an empty description.
    ReconvertComment().clear();
    Add(Dashes);

    int32_t capacity = 0;
    int32_t bytes = 0;
    // Gives the starting values. The cases below replace capacity for some types and sub-types but
    // leave bytes as it is, so a new special case has to decide about both.
    GetMemoryCapacity(capacity, bytes);
    QString measures;
    // An active sub-type records fewer quantities than its type, so the type's own text from
    // MeasuresText would be wrong for it. Mode 3 counts as temperature and conductivity for type
    // 5, mode 4 for type 21; mode 2 is pressure. Every other active combination ends in
    // "Temperature only".
    if (FSubActive) {
        if (FMode == 3 && FType == 5) {
            measures = QStringLiteral("Temperature and Conductivity");
            capacity = 65374;
        } else if (FMode == 4 && FType == 21) {
            measures = QStringLiteral("Temperature and Conductivity");
            capacity = PelluneCtdVariant2() ? 16777216 : 8388608;
        } else if (FMode == 2) {
            measures = QStringLiteral("Pressure only");
        } else {
            measures = QStringLiteral("Temperature only");
        }
    } else {
        measures = QString::fromLatin1(MeasuresText[static_cast<size_t>(FType)]);
        // For type 2 the firmware decides the capacity: before the variant tested here it is the
        // fixed figure, from then on the one GetMemoryCapacity gave.
        if (FType == 2 && !TarvoFirmware9Up())
            capacity = 10816;
    }

    TDateTime start = 0;
    // One call decodes both times: the initiation is returned and the start of the measurements is
    // left in start.
    const TDateTime initiation = DecodeInitiationAndStartTime(MIDImage(), false, start);
    // The initiation and conversion times are shown in the system's own date and time formats, not
    // in the formats the user chose for the data files. The start time takes a different way,
    // through TUtc.
    const TFormatSettings& system = SystemFormatSettings();

    Add(QStringLiteral("\tRecorder type                  : ") + FLogger.LoggerTypeName() + TypeSuffix());
    Add(QStringLiteral("\tRecorder number                : ") + FLogger.RecorderName);
    Add(QStringLiteral("\tRecorder version               : ") + VersionText());
    Add(QStringLiteral("\tRecorder measures              : ") + measures);
    Add(QStringLiteral("\tMemory capacity                : ") + QString::number(capacity));
    Add(QStringLiteral("\tMemory capacity(Meas/Byte)     : ") + QString::number(capacity) + QStringLiteral(" / ") +
        QString::number(bytes));
    Add(QStringLiteral("\tMeasurement sequence number    : ") + ImageSequenceText());
    Add(QStringLiteral("\tConvertion number              : ") + QString::number(FFacts.ReconversionCounter));
    Add(QStringLiteral("\tRecorder initiation time       : ") +
        FormatDateTime(QStringLiteral("ddddd tt"), initiation, system));
    Add(QStringLiteral("\tMeasurement start time         : ") + TUtc::DateTimeToString(start));
    Add(QStringLiteral("\tTime of conversion             : ") + FormatDateTime(QStringLiteral("ddddd tt"), Now(), system));
    Add(Dashes);
    Empty();
}

// Takes the place of all sections after the head when no results were committed. It gives no
// counts and no settings, because those would describe a pass that left no data.
void TReportWriter::FailureNote()
{
    Add(FReconvert ? QStringLiteral("\tConversion type                : ReConversion")
                   : QStringLiteral("\tConversion type                : Upload conversion"));
    Add(QStringLiteral("\tConversion result              : Failed"));
    Add(QStringLiteral("\tNo data was converted; earlier data files are unchanged."));
}

// ---------------------------------------------------------------- 2. conversion

void TReportWriter::Conversion()
{
    const TPassState& S = PassState();
    if (FReconvert) {
        Add(QStringLiteral("\tConversion type                : ReConversion"));
        Add(UseMidIntervals() ? QStringLiteral("\tMeasurement intervals used     : MID-file")
                              : QStringLiteral("\tMeasurement intervals used     : New Meas. Seq. Def."));
    } else {
        Add(QStringLiteral("\tConversion type                : Upload conversion"));
    }
    // 2 stands for the RBD-file and 1 for the RID-file; any other value is reported as the
    // MID-file, the default source.
    switch (CalibrationSource()) {
    case 2:
        Add(QStringLiteral("\tCalibration constants used     : from RBD-file"));
        break;
    case 1:
        Add(QStringLiteral("\tCalibration constants used     : from RID-file"));
        break;
    default:
        Add(QStringLiteral("\tCalibration constants used     : from MID-file"));
        break;
    }
    // These types report two counts, a TD-equivalent one and the number saved in the recorder; the
    // others have a single count, taken from the battery calculation.
    if (In(FType, {7, 8, 11})) {
        const TRegisterImage& mid = MIDImage();
        // A 24-bit count with its lowest byte at the lowest address. Bytes 27 to 29 holding 16, 39
        // and 1 give 1 * 65536 + 39 * 256 + 16 = 75536. The largest possible result, 16777215,
        // fits an int.
        const int saved = ImageByteOrZero(mid, 29) * 65536 + ImageByteOrZero(mid, 28) * 256 + ImageByteOrZero(mid, 27);
        Add(QStringLiteral("\tTD-equivalent nr. meas         : ") + MeasCountText());
        Add(QStringLiteral("\tNumber of measurements saved   : ") + QString::number(saved));
    } else {
        Add(QStringLiteral("\tNumber of measurements         : ") + BatteryCalcResult().MF10St);
    }
    Add(QStringLiteral("\tTotal mesurement time          : ") + Time(MeasurementTimeTotal()));
    // The time correction and the measurement range below are choices of a reconversion.
    // FReconvert is tested first, so settings left over from an earlier reconversion do not show
    // up in the report of an upload.
    if (FReconvert && LinearTimeAdjust())
        Add(QStringLiteral("\tTime correction was performed  : ") + QString::number(LinearTimeMinutes()) +
            QStringLiteral("min over ") + QString::number(LinearTimeSpanDays()) + QStringLiteral("days"));
    // Printed when part of the measurements was chosen: the total time above covers the whole
    // measurement, while this one covers the converted part.
    if (FReconvert && !ConvertAllMeasurements()) {
        Add(QStringLiteral("\tUser def. convert meas. from/to: ") + QString::number(ConvertFromMeasurement()) +
            QStringLiteral(" - ") + QString::number(ConvertToMeasurement()));
        Add(QStringLiteral("\tConverted measurement time     : ") + Time(ConversionTimeTotal()));
    }
    Add(QStringLiteral("\tMeasurements read from DAD     : ") + QString::number(S.LastRowMeasNr));
    Add(QStringLiteral("\tConverted measurements         : ") + QString::number(S.LastRowCount));
    // Appears only when the pass flagged the dump as longer than the memory; the two figures let
    // the reader see by how much.
    if (S.DumpLongerThanMemory)
        Add(QStringLiteral("\tDump longer than memory        : ") + QString::number(S.DumpValueCount) +
            QStringLiteral(" values, ") + QString::number(S.MemoryBytes) + QStringLiteral(" bytes of memory"));
    // Type 6 gets two sets of counters to compare: first what the recorder counted itself, read
    // from the MID image, then what the conversion counted, taken from the facts. With no facts
    // source installed the second set shows the default values of TConversionReportFacts.
    if (FType == 6) {
        const TRegisterImage& mid = MIDImage();
        const auto byte = [&mid](int AAddress) { return ImageByteOrZero(mid, AAddress); };
        Empty();
        Add(QStringLiteral("\t--- Recorder (MID-file) counters ---"));
        // Three bytes, highest address most significant, like the count of saved measurements. The
        // counters below have two bytes and so end at 65535.
        Add(QStringLiteral("\tNumber of TD measurements      :") +
            QString::number(byte(193) * 65536 + byte(192) * 256 + byte(191)));
        Add(QStringLiteral("\tNumber of GPS measurements     : ") + QString::number(byte(162) * 256 + byte(161)));
        Add(QStringLiteral("\tNumber of LG-reads             : ") + QString::number(byte(190) * 256 + byte(189)));
        Add(QStringLiteral("\tNumber of GOOD GPS meas.       : ") + QString::number(byte(164) * 256 + byte(163)));
        Add(QStringLiteral("\t--- Conversion data ---------------"));
        Add(QStringLiteral("\tNumber of TD measurements      : ") + QString::number(FFacts.GpsTdMeasurementCount));
        Add(QStringLiteral("\tNumber of GPS meas. attempts   : ") + QString::number(FFacts.GpsAttemptCount));
        Add(QStringLiteral("\tNumber of GPS sound detection  : ") + QString::number(FFacts.GpsSoundDetectionCount));
        Add(QStringLiteral("\tNumber of LG-reads             : ") + QString::number(FFacts.GpsLgReadCount));
        Add(QStringLiteral("\tNumber of GPS read positions   : ") + QString::number(FFacts.GpsReadPositionCount));
        Add(QStringLiteral("\tNumber of GPS HG codes         : ") + QString::number(FFacts.GpsHgCodeCount));
        Add(QStringLiteral("\tNumber of GPS LG codes         : ") + QString::number(FFacts.GpsLgCodeCount));
        Add(QStringLiteral("\tNumber of read LC Good codes   : ") + QString::number(FFacts.GpsGoodLcCount));
        Add(QStringLiteral("\tOrbanel compiled Good codes    : ") + QString::number(FFacts.GpsCompiledGoodCount));
    }
    Empty();
}

// ---------------------------------------------------------------- 3. to 8. settings

void TReportWriter::DataFileSettings(bool ATempOffsetApplied, bool ATempLinearEstimation, bool ATiLinearEstimation)
{
    // The counts of estimates printed below belong to the pass state, so they describe the latest
    // pass; the flags saying whether to print them come from the caller.
    const TFormulaPass& F = PassState().Formula;
    Add(QStringLiteral("\tData file settings"));
    Add(Dashes);
    Add(QStringLiteral("\tTemperature unit               : ") +
        (TempUnits().FType == eFahrenheit ? QStringLiteral("(°F) Fahrenheit") : QStringLiteral("(°C) Celcius")));
    Add(QStringLiteral("\tTemperature number of decimals : ") + QString::number(TempUnits().FDecimals));
    // The stored offset is printed with its sign turned: an FValue of -0.25 is reported as 0.250.
    // The pressure and conductivity offsets are treated the same way, whereas the angle offsets
    // are printed as stored.
    if (ATempOffsetApplied)
        Add(QStringLiteral("\tTemperature offset adjusted (°C): ") + Float(5, 3, -TemperatureOffset().FValue));
    else
        Add(QStringLiteral("\tNo Temperature offset adjustment"));
    if (ATempLinearEstimation) {
        Add(QStringLiteral("\tTemperature Linear Estimation Outside Calibration Range"));
        Add(QStringLiteral("\tNumber of Linear Temperature Estimates: ") + QString::number(F.TempEstimationCount));
    }
    if (ATiLinearEstimation) {
        Add(QStringLiteral("\tTemp. Inner Linear Estimation Outside Calibration Range"));
        Add(QStringLiteral("\tNumber of Linear Temp. Inner Estimates: ") + QString::number(F.TiEstimationCount));
    }
}

void TReportWriter::Pressure(bool APressOffsetApplied)
{
    // Of the sub-type modes, 0 and 2 pass this test; in the others the section is left out
    // entirely, its separating lines included.
    if (!FHasPressure || FMode == 1 || FMode >= 3)
        return;
    const TPressure unit = PressureUnits().FType;
    // Indexed by the value of TPressure, so the order must match that enumeration. A unit beyond
    // the four texts leaves the line without a unit instead of reading past the array.
    static const std::array<const char*, 4> unitText = {"(bar) Pressure", "(m) Depth", "(fthm) Depth",
                                                        "(psi) Pressure"};
    Add(QStringLiteral("\tPressure unit                  : ") +
        (unit < unitText.size() ? QString::fromLatin1(unitText[unit]) : QString()));
    // Gravity and water density matter only when a pressure is turned into a depth, so they are
    // left out for bar and psi. The user's gravity counts in a reconversion; an upload reports the
    // standard value even if the user's is switched on.
    if (unit == eMeter || unit == eFthm) {
        const double gravity = FReconvert && UserGravityOn() ? FFacts.UserGravity : StandardGravity;
        Add(QStringLiteral("\tGravitational Acceleration (g) : ") + Float(5, 3, gravity));
        Add(SeawaterDensityOn() ? QStringLiteral("\tConversion = Seawater density  : 1,026")
                                : QStringLiteral("\tConversion=Fresh water density : 1,0"));
    }
    if (APressOffsetApplied)
        Add(QStringLiteral("\tPressure offset adjusted (bar) : ") + Float(5, 3, -PressureOffset().FValue));
    else
        Add(QStringLiteral("\tNo Pressure offset adjustment"));
    if (PressureLinearCorrectionOn()) {
        // The sign is dropped, so the report shows the size of the correction but not its
        // direction. Widening to 64 bits before abs matters for the lowest 32-bit value, whose
        // positive counterpart does not fit in 32 bits.
        Add(QStringLiteral("\tPressure linear correction (mBAR) : ") +
            IntToStrWidth(5, std::abs(static_cast<qint64>(FFacts.PressureLinearValue))));
        Add(QStringLiteral("\tPress linear corr. time-span(Days): ") + IntToStrWidth(5, FFacts.PressureLinearSpanDays));
    }
    if (PressureLinearEstimationOn()) {
        Add(QStringLiteral("\tPressure Linear Estimation Outside Calibration Range"));
        Add(QStringLiteral("\tNumber of Linear Pressure Estimates: ") +
            QString::number(PassState().Formula.LinearEstimationCount));
    }
    if (TemperatureClampOn()) {
        Add(QStringLiteral("\tOutside Temp. Cal. Range Limit Temp. used"));
        Add(QStringLiteral("\tNumber of Limit Temp. Corrections: ") + QString::number(TemperatureClampCount()));
    }
    Add(QStringLiteral("\tPressure number of decimals    : ") + QString::number(PressureUnits().FDecimals));
    if (NoPressureTemperatureCorrection())
        Add(QStringLiteral("\tPressure Temp. correction      : Disabled"));
    // The types for which the temperature load correction is reported, as enabled or as disabled;
    // for the rest the report says nothing about it.
    if (In(FType, {21, 27, 35, 39})) {
        Empty();
        if (TemperatureLoadCorrectionOn()) {
            const TFormatSettings& system = SystemFormatSettings();
            Add(QStringLiteral("\tTLC (Temp. Load Correction)    : Enabled"));
            // The user's value is an extra line: the type number and the factor of the type are
            // printed below it all the same, so both can be compared.
            if (OverrideSensorTypeTlc())
                Add(QStringLiteral("\tUser TLC definition  : ") + FloatToStr(UserTlc() * 100, system));
            const uint8_t index = TlcSensorIndex();
            // The sensor index counts from 1, the table from 0: index 1 reads TlcFactors[0]. Index
            // 0 and an index past the end give a factor of 0. Factors are fractions and are
            // printed times 100, so 0.003 reads 0.3.
            const double factor = index >= 1 && index <= TlcFactors.size() ? TlcFactors[index - 1u] : 0.0;
            Add(QStringLiteral("\tTLC  Type Number     : ") + QString::number(index));
            Add(QStringLiteral("\tType TLC definition  : ") + FloatToStr(factor * 100, system));
        } else {
            Add(QStringLiteral("\tTLC (Temp. Load Correction)    : Disabled"));
        }
    }
}

// Types 5, 8 and 21 are the ones with conductivity. The same set decides about the conductivity
// lines in References, CalibrationLimits and OORResults, so a new type with this sensor has to be
// added in all four.
void TReportWriter::Salinity()
{
    if (!In(FType, {5, 8, 21}))
        return;
    Add(QStringLiteral("\tSalinity unit                  : (PSU)"));
    Add(QStringLiteral("\tSalinity number of decimals    : ") + QString::number(SalinityUnits().FSalDecimals));
    Add(QStringLiteral("\tConductivity unit              : (mS/cm)"));
    Add(QStringLiteral("\tConductivity numb. of decimals : ") + QString::number(SalinityUnits().FConDecimals));
    if (FFacts.NoConductivityTempCorrection)
        Add(QStringLiteral("\tSalinity circuit temp. corr.   : Disabled"));
}

// The order printed is minimum, maximum, midrange, each in a field of four, to match the "Min -
// Max / Midrange" in the labels.
QString TReportWriter::AxisLine(const QString& ALabel, const TAxisLimits& A)
{
    return ALabel + IntToStrWidth(4, A.Min) + QStringLiteral(" - ") + IntToStrWidth(4, A.Max) + QStringLiteral(" / ") +
           IntToStrWidth(4, A.Mid);
}

// Works in two halves. Tilt types (14 to 17 and those listed), or types 9 and 11, first get their
// angle unit, decimals and offsets; then type 10 and types 14 to 17 get the compass part. Types 14
// to 17 thus pass through both halves, and type 10 through the second alone.
void TReportWriter::Angles()
{
    const TConversionReportFacts& f = FFacts;
    if (IsTiltCompType() || In(FType, {32, 34, 36, 38, 40, 41, 43})) {
        Add(QStringLiteral("\tAngle unit: deg.(°)"));
        Add(QStringLiteral("\tAngle numb. of decimals :\t") + QString::number(AngleDecimals()));
        if (f.TiltOffsetOn) {
            Add(QStringLiteral("\tX-angle offset adjusted (°) : ") + Float(5, 3, f.AngleOffsetX));
            Add(QStringLiteral("\tY-angle offset adjusted (°) : ") + Float(5, 3, f.AngleOffsetY));
            Add(QStringLiteral("\tZ-angle offset adjusted (°) : ") + Float(5, 3, f.AngleOffsetZ));
        } else {
            Add(QStringLiteral("\tNo Angle offset adjustment"));
        }
    }
    if (FType == 9 || FType == 11) {
        Add(QStringLiteral("\tAngle unit: deg.(°)"));
        Add(QStringLiteral("\tAngle numb. of decimals :\t") + QString::number(CompassUnits().FDecimals));
        // Two-axis recorders use the same offset fields as the three-axis ones: X holds the pitch
        // and Y the roll, and Z is not used. They have a switch of their own, AngleOffset2DOn.
        if (f.AngleOffset2DOn) {
            Add(QStringLiteral("\tPitch-angle offset adjusted (°) : ") + Float(5, 3, f.AngleOffsetX));
            Add(QStringLiteral("\tRoll-angle offset adjusted (°)  : ") + Float(5, 3, f.AngleOffsetY));
        } else {
            Add(QStringLiteral("\tNo Angle offset adjustment"));
        }
    }
    if (FType == 16)
        Add(f.SwapTiltXZ ? QStringLiteral("\tX-Z swapping: true") : QStringLiteral("\tX-Z swapping: false"));
    // The end for every recorder without a compass, types 9 and 11 included; below this line the
    // type is 10 or 14 to 17.
    if (FType != 10 && !IsTiltCompType())
        return;
    Add(QStringLiteral("\tCompass Heading unit           : deg.(°)"));
    Add(QStringLiteral("\tHeading numb. of decimals      :\t") + QString::number(CompassUnits().FDecimals));
    if (f.CompassOffsetOn)
        Add(QStringLiteral("\tCompass declination adjusted(°): ") + Float(3, 0, f.CompassHeadingOffset));
    else
        Add(QStringLiteral("\tNo declination adjustment      :"));
    // Types 16 and 17 have the third channel W and can fall back on the last heading, so both the
    // W lines and the two notes below depend on this.
    const bool magnetic = FType == 16 || FType == 17;
    if (magnetic && f.BigTiltUsesLastHeading)
        Add(QStringLiteral("\tLast heading used if tilt > 45°"));
    if (magnetic && f.BigGUsesLastHeading)
        Add(QStringLiteral("\tLast heading used if gVector <>g+-20%"));
    const QString u = QStringLiteral("\tU:      Min - Max / Midrange      : ");
    const QString v = QStringLiteral("\tV:      Min - Max / Midrange      : ");
    const QString x = QStringLiteral("\tX:      Min - Max / Midrange      : ");
    const QString y = QStringLiteral("\tY:      Min - Max / Midrange      : ");
    // The user's ranges take precedence over the others. Their three slots are shared: U, V and W
    // for types 14 to 17, X and Y for type 10. When they are off, the limits come from two
    // separate tables, CompassChannelRange for types 14 to 17 and CompassXYRange for type 10.
    if (f.CompassRangeOn) {
        if (IsTiltCompType()) {
            Add(AxisLine(u, f.CompassRange[0]));
            Add(AxisLine(v, f.CompassRange[1]));
            if (magnetic)
                Add(AxisLine(QStringLiteral("\tW:      Min - Max / Midrange      : "), f.CompassRange[2]));
        } else {
            Add(QStringLiteral("\tNew (X,Y) decimal limits used:"));
            Add(AxisLine(x, f.CompassRange[0]));
            Add(AxisLine(y, f.CompassRange[1]));
        }
    } else if (IsTiltCompType()) {
        Add(FType == 15 ? QStringLiteral("\t(U,V) decimal limits used:") : QStringLiteral("\t(U,V,W) decimal limits used:"));
        Add(AxisLine(u, f.CompassChannelRange[0]));
        Add(AxisLine(v, f.CompassChannelRange[1]));
        if (magnetic)
            Add(AxisLine(QStringLiteral("\tW:      Min - Max / Midrange    : "), f.CompassChannelRange[2]));
    } else {
        Add(QStringLiteral("\t(X,Y) decimal limits used:"));
        Add(AxisLine(x, f.CompassXYRange[0]));
        Add(AxisLine(y, f.CompassXYRange[1]));
    }
}

// Every option is tested for particular values and all else takes the remaining text. A date
// separator option of 1 is a slash, 2 a dash, and 0 or 7 would both be reported as a dot.
void TReportWriter::TextFormat()
{
    const TDatFormatOptions& o = DatFormatOptions();
    Add(QStringLiteral("\tDecimal point                  : ") +
        (o.DecimalPointMode == 1 ? QStringLiteral(". (dot)") : QStringLiteral(", (comma)")));
    Add(QStringLiteral("\tDate format                    : ") +
        (o.DateOrder == 1 ? QStringLiteral("[mdy] (month day year)") : QStringLiteral("[dmy] (day month year)")));
    QString dateSeparator = QStringLiteral(". (dot)");
    if (o.DateSeparatorOption == 1)
        dateSeparator = QStringLiteral("/ (slash)");
    else if (o.DateSeparatorOption == 2)
        dateSeparator = QStringLiteral("- (dash)");
    Add(QStringLiteral("\tDate separation                : ") + dateSeparator);
    Add(QStringLiteral("\tTime separation                : ") +
        (o.TimeSeparatorOption == 1 ? QStringLiteral(". (dot)") : QStringLiteral(": (colon)")));
    Add(QStringLiteral("\tField separation               : ") +
        (o.FieldSeparatorOption == 1 ? QStringLiteral("Space") : QStringLiteral("Tab")));
}

// Lists the fixed values that stand in for a quantity the recorder did not measure or that the
// user preferred, then the conductivity corrections. Each line has its own condition, so the
// section can be empty.
void TReportWriter::References(bool ACondOffsetApplied)
{
    const bool salinityType = In(FType, {5, 8, 21});
    if (FMode2 && FFacts.SubTypeCorrectionOn)
        Add(QStringLiteral("\tTemperature Referance (°C)   : ") + Float(5, 3, FFacts.SubTypeCorrectionTemperature));
    if (FHasPressure && FixedCorrectionTemperatureOn())
        Add(QStringLiteral("\tFixed Temperature Ref.(°C)   : ") + Float(5, 3, FixedCorrectionTemperature()));
    if ((FType == 5 || FType == 21) && FSubActive)
        Add(QStringLiteral("\tPressure Referance (m)         : ") + Float(5, 3, PressureReference()));
    if (ACondOffsetApplied && salinityType)
        Add(QStringLiteral("\tConductivity offset corr. (mS/cm)    : ") + Float(5, 3, -ConductivityOffset().FValue));
    // As with the pressure correction, the size is printed without its sign.
    if (ConductivityLinearCorrectionOn() && salinityType) {
        Add(QStringLiteral("\tConductivity linear correction (mPSU)    : ") +
            IntToStrWidth(5, std::abs(static_cast<qint64>(FFacts.ConductivityLinearValue))));
        Add(QStringLiteral("\tConductivity linear corr. time-span(Days): ") +
            Float(5, 0, FFacts.ConductivityLinearSpanDays));
    }
}

// ---------------------------------------------------------------- 9. to 12. out of range

QString TReportWriter::DvLimit(const TDvLimits& ALimits, int AIndex) const
{
    const size_t i = static_cast<size_t>(AIndex);
    return IntToStrWidth(4, ALimits.Min[i]) + QStringLiteral(" - ") + IntToStrWidth(4, ALimits.Max[i]);
}

// Prints the limits of one calibration image, RBD or RID, for each sensor the recorder type has.
// Both runs share this code, so a new sensor needs one call with two labels.
void TReportWriter::CalibrationLimits(bool ARbd)
{
    const int index = ARbd ? 1 : 2;
    // Only a sensor whose range was read from that image has limits from it;
    // the others keep limits the image never gave.
    const uint8_t source = ARbd ? RawRangeRbd : RawRangeRid;
    const auto line = [&](const char* ARbdLabel, const char* ARidLabel, const TDvLimits& ALimits,
                          const TRawCalRange& ARange) {
        // The range remembers which image it was read from. If both images are in use and the
        // temperature range came from the RBD-file, the temperature line appears in the RBD run
        // and is skipped in the RID run.
        if (ARange.Source == source)
            Add(QString::fromUtf8(ARbd ? ARbdLabel : ARidLabel) + DvLimit(ALimits, index));
    };
    line("\tRBD-file: Temperature Calibration limits: ", "\tRID: Temperature Calibration limits: ",
         TemperatureDvLimits(), TempRawRange());
    if (FHasPressure)
        line("\tRBD-file: Pressure Calibration limits  : ", "\tRID: Pressure Calibration limits: ",
             PressureDvLimits(), PressRawRange());
    if (FLogger.HasTiSensor())
        line("\tRBD-file: Temp. inner Calibration limits: ", "\tRID: Temp. inner Calibration limits: ",
             TiDvLimits(), TiRawRange());
    if (In(FType, {5, 8, 21}))
        line("\tRBD-file: Conductivity Calibr. limits  : ", "\tRID: Conductivity Calibr. limits: ",
             ConductivityDvLimits(), CondRawRange());
    if (FType >= 9 && FType <= 11) {
        // Slots 1 and 2 hold the two angle axes: X and Y of the compass for type 10, pitch and
        // roll for types 9 and 11. The out-of-range records in OORResults count the same axes from
        // 0.
        const auto& angles = LightAngleDvLimits();
        if (FType == 10) {
            line("\tRBD-file: Compass-X angle limits  : ", "\tRID: Compass-X angle limits  : ", angles[1],
                 Axis1RawRange());
            line("\tRBD-file: Compass-Y angle limits  : ", "\tRID: Compass-Y angle limits  : ", angles[2],
                 Axis2RawRange());
        } else {
            line("\tRBD-file: Pitch angle limits      : ", "\tRID: Pitch angle limits      : ", angles[1],
                 Axis1RawRange());
            line("\tRBD-file: Roll angle limits       : ", "\tRID: Roll angle limits       : ", angles[2],
                 Axis2RawRange());
        }
    }
}

void TReportWriter::DvLimits()
{
    Empty();
    Empty();
    Add(QStringLiteral("\tOut Of Range DV (Decimal Value) Limits"));
    Add(QStringLiteral("\t--------------------------------------"));
    // The two tests are independent: with both calibrations in use both lists are printed, RBD
    // first.
    if (UseRbdCalibration())
        CalibrationLimits(true);
    if (UseRidCalibration())
        CalibrationLimits(false);
    const uint8_t method = PassState().Formula.DvOORDetectionMethod;
    // Default and user limits come from no calibration image, so the lists above do not show them.
    // They are printed when the pass detected by them, and the method number then serves directly
    // as the index of the limits. Methods 1 and 2 need nothing more here.
    if (method == 3 || method == 0) {
        const bool user = method == 3;
        Empty();
        // A pressure-only sub-type has no temperature to limit, and the
        // temperature-and-conductivity modes have no pressure. The same two conditions guard
        // UvLimits and OORResults and should be changed together.
        if (!FMode2)
            Add((user ? QStringLiteral("\tTemperature User def. DV-limits: ")
                      : QStringLiteral("\tTemperature Default def. DV-limits: ")) +
                DvLimit(TemperatureDvLimits(), method));
        if (FHasPressure && !FMode3Up)
            Add((user ? QStringLiteral("\tPressure User def. DV-limits  : ")
                      : QStringLiteral("\tPressure Default def. DV-limits  : ")) +
                DvLimit(PressureDvLimits(), method));
    }
}

// The limits are stated in °C and metres, as the labels say, whichever units the data file was
// written in.
void TReportWriter::UvLimits()
{
    Empty();
    Add(QStringLiteral("\tOut Of Range UV (Unit Value) Limits (User Def.)"));
    Add(QStringLiteral("\t-----------------------------------------------"));
    if (!FMode2)
        Add(QStringLiteral("\tTemperature limits (°C)   : ") + QString::number(TemperatureUvLimits().Min) +
            QStringLiteral(" - ") + QString::number(TemperatureUvLimits().Max));
    if (FHasPressure && !FMode3Up)
        Add(QStringLiteral("\tPressure/depth limits (m): ") + QString::number(PressureUvLimits().Min) +
            QStringLiteral(" - ") + QString::number(PressureUvLimits().Max));
}

void TReportWriter::OORSettings()
{
    Empty();
    Add(QStringLiteral("\tOut Of Range settings and values"));
    Add(QStringLiteral("\t---------------------------------"));
    // The detection method is the one held by the pass state, while the two correction methods are
    // read from the settings at the time of the report.
    Add(QStringLiteral("\tDV OOR detection method: ") + DvOORDetectionText(PassState().Formula.DvOORDetectionMethod));
    Add(QStringLiteral("\tDV correction method   : ") + DvOORCorrectionText(DvCorrectionMode()));
    Add(QStringLiteral("\tUV correction method   : ") + UvOORCorrectionText(UvCorrectionMode()));
}

void TReportWriter::CountBlock(const QString& ATitle, const TOOR& AOOR)
{
    Add(ATitle);
    for (const QString& line : OORCountLines(AOOR))
        Add(line);
}

// The blocks follow the sensors of the type and the active sub-type, so a sensor that was not
// recorded does not appear with zero counts.
void TReportWriter::OORResults()
{
    Empty();
    Add(QStringLiteral("\tOut Of Range Overall Results"));
    Add(QStringLiteral("\t----------------------------"));
    if (!FMode2)
        CountBlock(QStringLiteral("\tTemperature OORS"), FOORTemp);
    if (FHasPressure && !FMode3Up) {
        Empty();
        CountBlock(QStringLiteral("\tPressure OORS"), FOORPress);
    }
    if (In(FType, {5, 8, 21})) {
        Empty();
        CountBlock(QStringLiteral("\tConductivity OORS"), FOORCond);
    }
    if (FType >= 9 && FType <= 11) {
        Empty();
        const bool compass = FType == 10;
        CountBlock(compass ? QStringLiteral("\tX-angle OORS") : QStringLiteral("\tPitch-angle OORS"), FOORAngle[0]);
        CountBlock(compass ? QStringLiteral("\tY-angle OORS") : QStringLiteral("\tRoll-angle OORS"), FOORAngle[1]);
    }
}

// ---------------------------------------------------------------- 13. statistics

void TReportWriter::Statistics()
{
    int64_t memory = GetMemorySize();
    // With no memory size known, the type's capacity from the table is the base for the
    // percentages. If that is 0 as well, the percentage is printed as 0 rather than divided by
    // zero.
    if (memory == 0)
        memory = LoggerTypeTable[static_cast<size_t>(FType)].MaxData;
    // The count comes from the data file's header and indexes fixed arrays, so it is held between
    // 0 and MaxStatisticsChannels. With 0 channels both tables consist of their headings.
    const int n = std::clamp<int>(DatHeader().NrOfChannels, 0, MaxStatisticsChannels);
    const auto& statistics = ChannelStatistics();
    const TChannelNames& names = ChannelNames();
    const QString gap3 = Spaces(3);
    const QString gap6 = Spaces(6);

    Empty();
    Empty();
    Add(QStringLiteral("\t    Statistical Data"));
    Add(QStringLiteral("\t----------------------------"));
    Empty();
    Add(QStringLiteral("\tUnit value statistics"));
    Add(QStringLiteral("\tParameter             Nr.Meas.       Mem.used(%)      Min        Max    Average     Middle"));
    Add(StatisticsDashes);
    for (int c = 0; c < n; ++c) {
        // Result2 is the number of bytes the channel used: 2048 bytes of 8192 give 2048 * 100 /
        // 8192 = 25.00. It is widened to 64 bits before the multiplication, since in 32 bits any
        // value above 21474836 would overflow.
        const TChannelStatistic& st = statistics[static_cast<size_t>(c)];
        // Kept in single precision, as the statistics have always held it.
        const float used = memory > 0 ? static_cast<float>(static_cast<double>(int64_t{st.Result2} * 100) /
                                                           static_cast<double>(memory))
                                      : 0.0f;
        // The channel name is added without padding, so the columns line up only if the names
        // arrive with a common width. The second table relies on the same for its raw names.
        Add(QLatin1Char('\t') + names.Value[static_cast<size_t>(c)] + gap3 + IntToStrWidth(7, st.Count) + gap3 +
            Float(10, 2, used) + gap6 + Float(8, 1, st.MinValue) + gap3 + Float(8, 1, st.MaxValue) + gap3 +
            Float(8, 1, st.MeanValue) + gap3 + Float(8, 1, st.MidValue));
    }
    Empty();
    Add(QStringLiteral("\tDecimal value statistics"));
    Add(QStringLiteral("\tParameter             Nr.Points      Bytes used       Min        Max    Average     Middle"));
    Add(StatisticsDashes);
    // The same channels again, now with the raw decimal values: the Bin fields instead of the unit
    // values, and the bytes as a plain number instead of a percentage.
    for (int c = 0; c < n; ++c) {
        const TChannelStatistic& st = statistics[static_cast<size_t>(c)];
        Add(QLatin1Char('\t') + names.Raw[static_cast<size_t>(c)] + gap3 + IntToStrWidth(7, st.Count) + gap3 +
            IntToStrWidth(10, st.Result2) + gap6 + IntToStrWidth(8, st.MinBin) + gap3 + IntToStrWidth(8, st.MaxBin) +
            gap3 + IntToStrWidth(8, st.MeanBin) + gap3 + IntToStrWidth(8, st.MidBin));
    }
}

// The path of the report: the data file's with the extension ".CIT".
QString ReportPath(const QString& APath)
{
    const QFileInfo info(APath);
    // The suffix is what follows the last dot of the file name, so a dot in a folder name does not
    // count. "run.DAT" loses 3 + 1 characters and becomes "run.CIT"; "data.v2/run" has no suffix
    // and becomes "data.v2/run.CIT".
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? APath : APath.left(APath.size() - suffix.size() - 1);
    return base + QStringLiteral(".CIT");
}

}  // namespace

// Replaces any earlier source. An empty function removes it, after which reports use default facts
// again. The source is called later, for each report, so whatever it refers to must still exist
// then.
void SetConversionReportFactsSource(TConversionReportFactsSource ASource)
{
    reportState().Source = std::move(ASource);
}

bool ConversionReportFactsSourceInstalled() { return static_cast<bool>(reportState().Source); }

// Without a source the facts are default values, so a report can still be written;
// ConversionReportFactsSourceInstalled tells whether the values are real.
TConversionReportFacts ConversionReportFacts()
{
    const TConversionReportFactsSource& source = reportState().Source;
    return source ? source() : TConversionReportFacts();
}

// Builds the report without touching a file. It is not free of side effects, though: Head empties
// the reconversion comment. The flags say which corrections the conversion applied; their amounts
// are read from the shared settings, so these must not change between the pass and this call.
QStringList ConversionReportLines(const QString& APath, bool AIsReconvert, const TOOR& OOR_Temp,
                                  const TOOR& OOR_Press, const TOOR& OOR_Cond, const TOORArray& OOR_Angle,
                                  bool ATempOffsetApplied, bool APressOffsetApplied, bool ACondOffsetApplied,
                                  bool ATempLinearEstimation, bool ATiLinearEstimation)
{
    TReportWriter w(APath, AIsReconvert, OOR_Temp, OOR_Press, OOR_Cond, OOR_Angle);
    w.Head();
    // Checked after the head, so a failed conversion still gets a report naming the file and the
    // recorder. The sections below describe results and would mislead if none were kept.
    if (!PassState().ResultsCommitted) {
        w.FailureNote();
        return w.Lines;
    }
    w.Conversion();
    w.DataFileSettings(ATempOffsetApplied, ATempLinearEstimation, ATiLinearEstimation);
    w.Pressure(APressOffsetApplied);
    w.Salinity();
    w.Angles();
    w.TextFormat();
    w.References(ACondOffsetApplied);
    w.DvLimits();
    w.UvLimits();
    w.OORSettings();
    w.OORResults();
    w.Statistics();
    return w.Lines;
}

// Returns true once the report is in place. If building or writing it fails with one of the
// exceptions caught here, the result is false and the reason, with the path, goes to AFailure. The
// caller can then report it without losing the conversion itself.
bool WriteConversionReport(const QString& APath, bool AIsReconvert, TOOR& OOR_Temp, TOOR& OOR_Press,
                           TOOR& OOR_Cond, TOORArray& OOR_Angle, bool ATempOffsetApplied,
                           bool APressOffsetApplied, bool ACondOffsetApplied, bool ATempLinearEstimation,
                           bool ATiLinearEstimation, int AReserved, QString* AFailure)
{
    (void)AReserved;
    const QString path = ReportPath(APath);
    // The single way out on failure. AFailure may be null, for a caller that wants no reason.
    const auto fail = [&](const QString& AWhy) {
        if (AFailure)
            *AFailure = AWhy;
        return false;
    };
    QStringList lines;
    // The lines are complete before the file is created, so an error while building them leaves an
    // existing report as it was.
    try {
        lines = ConversionReportLines(APath, AIsReconvert, OOR_Temp, OOR_Press, OOR_Cond, OOR_Angle,
                                      ATempOffsetApplied, APressOffsetApplied, ACondOffsetApplied,
                                      ATempLinearEstimation, ATiLinearEstimation);
    } catch (const std::exception& e) {
        return fail(QDir::toNativeSeparators(path) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
    QString text;
    // The last line gets its line end too, so the text ends with a line break.
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // Put in place like the conversion's other outputs: whole or not at all.
    TConversionTextFile file;
    if (!file.Create(path))
        return fail(QDir::toNativeSeparators(path) + QStringLiteral(": the file cannot be made"));
    try {
        // Writing and committing share one try block: if either raises, the unfinished file is
        // discarded. Commit has to come last, as it is the step that puts the report in place.
        file.WriteBytes(EncodeTextFileBytes(text));
        file.Commit();
    } catch (const EFileError& e) {
        file.Discard();
        return fail(e.Message());
    }
    return true;
}

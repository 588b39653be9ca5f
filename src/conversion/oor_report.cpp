/*
 * Writes the out-of-range report of a conversion pass and decides which measurements are
 * converted. The quantity writers choose unit, decimals and formatter and pass them to one shared
 * routine, which turns the test codes into a DV line, a UV line, both or none. After the last
 * measurement the closing routine prints the counts and stores the totals in the pass and in the
 * summary counts. The range filter works apart from the report: it compares the measurement number
 * with the chosen range and the conversion clock with the connection time.
 */
#include "conversion/oor_report.h"

#include "conversion/calibration_loading.h"
#include "conversion/conversion_clock.h"
#include "conversion/conversion_pass.h"
#include "conversion/formulas.h"
#include "conversion/frame_unpacking.h"
#include "conversion/pass_state.h"
#include "conversion/reconversion_settings.h"
#include "foundation/current_logger.h"
#include "foundation/date_time_format.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/globals_registry.h"
#include "foundation/logger_type.h"
#include "foundation/text_util.h"

// The position in each of these tables is the method number, so entries must keep their order, and
// a new one also needs the array size raised here and in the header.
const std::array<const char*, 4> DvOORDetectionMethodText = {"Full Scale (1-4094)", "RBD values", "RID values",
                                                             "User definition"};
const std::array<const char*, 3> DvOORCorrectionMethodText = {"No correction", "Last value before",
                                                              "Max/Min DV-limits"};
const std::array<const char*, 3> UvOORCorrectionMethodText = {"No correction", "Last value before",
                                                              "Max/Min UV-limits"};

namespace {

struct TOORReportSettings {
    int32_t AngleDecimals = 0;
    TDateTime ConnectionTime = 0;
};

// A function-local static is built on first use, so other static initialisers can call this
// whatever order the files are initialised in.
TOORReportSettings& settings()
{
    static TOORReportSettings s;
    return s;
}

const GlobalsRegistrar oorReportSettingsReset("conversion", [] { settings() = TOORReportSettings(); });

// The stationary T-D-Ti steps find the range filter and their line writer here.
const bool tdtiChecksInstalled = [] {
    // The constant exists to run this call during static initialisation. The first lambda picks
    // the overload that takes the pass, so a row accepted through it also sets RecordRowPassed.
    SetTDTiRowChecks(
        [](TConversionPass& APass) { return IsInConvertRange(APass); },
        [](TConversionPass& APass, int ASample) { WriteTDTiSampleOOR(APass, ASample); });
    return true;
}();

const QString Tab = QStringLiteral("\t");
const QString Separator = QStringLiteral("\t------------------------------------------------------------");

template <size_t N>
QString TableText(const std::array<const char*, N>& ATable, uint8_t AIndex)
{
    // The unsigned index needs no lower check. Index 3 is found in the detection table with its
    // four entries but gives an empty text for the correction tables with three.
    return AIndex < N ? QString::fromLatin1(ATable[AIndex]) : QString();
}

uint8_t DecimalPointMode()
{
    return DatFormatOptions().DecimalPointMode;
}

// TAB, measurement number, TAB, date, blank, time, TAB, quantity word, TAB.
QString LineStart(const TPassState& S, const QString& AQuantity)
{
    // The date and time come from the conversion clock, so the clock must still stand at
    // measurement S.MeasNr when the line is written.
    return Tab + QString::number(S.MeasNr) + Tab + CurDateText() + QLatin1Char(' ') + CurTimeText() + Tab +
           AQuantity + Tab;
}

void WriteDvLine(TPassState& S, const QString& AQuantity, uint8_t ADvCode, qint64 ARaw,
                 const QString& ACorrectedDvText)
{
    // With method 0 the text is dropped, but the TAB before it is still written, so the line keeps
    // its number of columns.
    const QString corrected = DvCorrectionMode() != 0 ? ACorrectedDvText : QString();
    S.Files.OorFile.WriteLn(LineStart(S, AQuantity) + QString::number(ARaw) + Tab + QStringLiteral("DV-") +
                            OORWord(ADvCode) + Tab + corrected);
}

// AFormatCorrected gives the corrected value's text; it is asked only when a
// UV correction method is in force.
template <typename F>
void WriteUvLine(TPassState& S, const QString& AQuantity, uint8_t AUvCode, double AUnitValue, int ADecimals,
                 F AFormatCorrected)
{
    const QString value = FloatToStrWidth(0, ADecimals, DecimalPointMode(), AUnitValue);
    const QString corrected = UvCorrectionMode() != 0 ? AFormatCorrected() : QString();
    S.Files.OorFile.WriteLn(LineStart(S, AQuantity) + value + Tab + QStringLiteral("UV-") + OORWord(AUvCode) + Tab +
                            corrected);
}

template <typename F>
void WriteLines(TPassState& S, const QString& AQuantity, bool AHasDv, uint8_t ADvCode, uint8_t AUvCode,
                const QString& ACorrectedDvText, qint64 ARaw, double AUnitValue, int ADecimals, F AFormatCorrected)
{
    // This one check covers the quantity writers, so they can be called without asking first
    // whether a report is being made.
    if (!S.Files.OorFile.IsOpen())
        return;
    // The two codes are judged separately. With ADvCode 2 and AUvCode 1 the report gets a "DV-max"
    // line and then a "UV-min" line; with both 0 nothing is written.
    if (AHasDv && ADvCode > 0)
        WriteDvLine(S, AQuantity, ADvCode, ARaw, ACorrectedDvText);
    if (AUvCode > 0)
        WriteUvLine(S, AQuantity, AUvCode, AUnitValue, ADecimals, AFormatCorrected);
}

double InUnit(TTemperature AUnit, double ACelsius)
{
    // A tested value of 25 degrees Celsius is shown as 77 when the unit is Fahrenheit; with any
    // other unit it is passed through as Celsius.
    return AUnit == eFahrenheit ? CelsiusToFahrenheit(ACelsius) : ACelsius;
}

}  // namespace

QString OORWord(uint8_t ACode)
{
    // Both words are padded to five characters, so the OOR column has one width.
    if (ACode == 1)
        return QStringLiteral("min  ");
    if (ACode == 2)
        return QStringLiteral("max  ");
    return QString();
}

QString DvOORDetectionText(uint8_t AMethod)
{
    return TableText(DvOORDetectionMethodText, AMethod);
}

QString DvOORCorrectionText(uint8_t AMethod)
{
    return TableText(DvOORCorrectionMethodText, AMethod);
}

QString UvOORCorrectionText(uint8_t AMethod)
{
    return TableText(UvOORCorrectionMethodText, AMethod);
}

// Both accessors return references into the shared settings: callers set a value by assigning to
// the result, and the registered reset changes what later calls read.
int32_t& AngleDecimals() { return settings().AngleDecimals; }
TDateTime& ConnectionTime() { return settings().ConnectionTime; }

// ---------------------------------------------------------------- head

void WriteOORReportHead(TPassState& S)
{
    // Unlike the detail lines, the head does not check that the file is open, so the output set-up
    // must have created it before.
    TConversionTextFile& f = S.Files.OorFile;
    f.WriteLn(QStringLiteral("\tFilename               : ") + f.TargetPath());
    f.WriteLn(QStringLiteral("\tTime of Conversion     : ") +
              FormatDateTime(QStringLiteral("ddddd tt"), Now(), SystemFormatSettings()));
    f.WriteLn(QStringLiteral("\tDV OOR detection method: ") + DvOORDetectionText(S.Formula.DvOORDetectionMethod));
    // The two correction methods come from the same functions that the line writers ask, so the
    // head agrees with the lines below it as long as the methods do not change during the pass.
    f.WriteLn(QStringLiteral("\tDV correction method   : ") + DvOORCorrectionText(DvCorrectionMode()));
    f.WriteLn(QStringLiteral("\tUV correction method   : ") + UvOORCorrectionText(UvCorrectionMode()));
    f.WriteLn();
    f.WriteLn(QStringLiteral("     \t              Measurement"));
    f.WriteLn(QStringLiteral("\tMeas.Nr. Time&Date         Type    Value  OOR   CORR.-Value"));
    f.WriteLn(Separator);
}

// ---------------------------------------------------------------- line writers

void WriteTemperatureOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                         double AUnitValue, uint16_t ARaw, double ACorrectedUnitValue)
{
    // Only the tested value goes through InUnit. The corrected value is already in the output unit
    // and would be converted twice. The lambda may capture by reference because WriteLines calls
    // it before returning.
    WriteLines(S, QStringLiteral("Temp"), true, ADvCode, AUvCode, ACorrectedDvText, ARaw,
               InUnit(TempUnits().FType, AUnitValue), TempUnits().FDecimals,
               [&] { return FormatTemperature(ACorrectedUnitValue); });
}

void WriteInnerTempOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                       double AUnitValue, uint16_t ARaw, double ACorrectedUnitValue)
{
    // Inner temperature has its own unit and decimals, which need not match those of the "Temp"
    // lines.
    WriteLines(S, QStringLiteral("Ti"), true, ADvCode, AUvCode, ACorrectedDvText, ARaw,
               InUnit(InnerTempUnits().FType, AUnitValue), InnerTempUnits().FDecimals,
               [&] { return FormatInnerTemp(ACorrectedUnitValue); });
}

void WritePressureOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                      double AUnitValue, int32_t ARaw, double ACorrectedUnitValue)
{
    // ARaw is 32 bits wide here, as a compensated pressure can lie outside 16 bits; WriteLines
    // takes 64 bits, so no raw value is cut off on the way.
    WriteLines(S, QStringLiteral("Press"), true, ADvCode, AUvCode, ACorrectedDvText, ARaw, AUnitValue,
               PressureUnits().FDecimals, [&] { return FormatPressure(ACorrectedUnitValue); });
}

void WriteConductivityOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                          double AUnitValue, uint16_t ARaw, double ACorrectedUnitValue)
{
    WriteLines(S, QStringLiteral("Conduc"), true, ADvCode, AUvCode, ACorrectedDvText, ARaw, AUnitValue,
               SalinityUnits().FConDecimals, [&] { return FormatConductivity(ACorrectedUnitValue); });
}

void WriteSalinityOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                      double AUnitValue, double ACorrectedUnitValue)
{
    // The false argument suppresses the DV line whatever ADvCode says, so the raw value 0 only
    // fills the parameter and is not printed.
    WriteLines(S, QStringLiteral("Salinty"), false, ADvCode, AUvCode, ACorrectedDvText, 0, AUnitValue,
               SalinityUnits().FSalDecimals, [&] { return FormatSalinity(ACorrectedUnitValue); });
}

void WriteLightOOR(TPassState& S, uint8_t ADvCode, uint8_t AUvCode, const QString& ACorrectedDvText,
                   double AUnitValue, uint16_t ARaw, double ACorrectedUnitValue)
{
    WriteLines(S, QStringLiteral("Light"), true, ADvCode, AUvCode, ACorrectedDvText, ARaw, AUnitValue,
               LightUnits().FDecimals, [&] { return FormatLight(ACorrectedUnitValue); });
}

void WriteAngleOOR(TPassState& S, const QString& AQuantity, uint8_t ADvCode, uint8_t AUvCode,
                   const QString& ACorrectedDvText, double AUnitValue, uint16_t ARaw,
                   const QString& ACorrectedUnitText)
{
    // AngleDecimals applies to the tested value alone; the corrected text is written as the caller
    // formatted it.
    WriteLines(S, AQuantity, true, ADvCode, AUvCode, ACorrectedDvText, ARaw, AUnitValue, AngleDecimals(),
               [&] { return ACorrectedUnitText; });
}

void WriteTDTiSampleOOR(TConversionPass& APass, int ASample)
{
    TPassState& S = APass.S;
    // Any sample number other than 1 is taken as the second sample.
    const bool first = ASample == 1;
    const TSampleResults& R = NestedSteps().Sample[first ? 0 : 1];
    // Codes, raw values and results are kept per sample, but the OOR records of the pass are
    // shared by both. This must therefore run while those records still hold the tests of ASample;
    // otherwise the corrected raw text and the tested value would belong to the other sample.
    WriteTemperatureOOR(S, first ? S.TempDvCode : S.Temp2DvCode, first ? S.TempUvCode : S.Temp2UvCode,
                        APass.OOR_Temp.DV.TcSt, APass.OOR_Temp.UV.Ori, first ? S.RawTemp : S.RawTemp2,
                        first ? S.Temp : S.Temp2);
    WriteInnerTempOOR(S, R.TiDvCode, R.TiUvCode, APass.OOR_Ti.DV.TcSt, APass.OOR_Ti.UV.Ori,
                      first ? S.RawTi : S.RawTi2, R.Ti);
    WritePressureOOR(S, R.PressDvCode, R.PressRecord.POOR_UV, APass.OOR_Press.DV.TcSt, APass.OOR_Press.UV.Ori,
                     static_cast<int32_t>(R.Ptc), R.PressRecord.PressureUnit);
}

// ---------------------------------------------------------------- closing counts

std::array<QString, 4> OORCountLines(const TOOR& AOOR)
{
    // The DV pair must stay in front of the UV pair, because the closing blocks leave out the UV
    // counts by printing just the first two lines.
    return {QStringLiteral("\tDV-OORS detected :  ") + QString::number(AOOR.DV.Sum),
            QStringLiteral("\tDV-OORS corrected:  ") + QString::number(AOOR.DV.CorrSum),
            QStringLiteral("\tUV-OORS detected :  ") + QString::number(AOOR.UV.Sum),
            QStringLiteral("\tUV-OORS corrected:  ") + QString::number(AOOR.UV.CorrSum)};
}

void WriteClosingOORCounts(TConversionPass& APass)
{
    TPassState& S = APass.S;
    TConversionTextFile& f = S.Files.OorFile;
    const auto block = [&f](const QString& ATitle, const TOOR& AOOR, bool AWithUv) {
        f.WriteLn(ATitle);
        const auto lines = OORCountLines(AOOR);
        for (int i = 0; i < (AWithUv ? 4 : 2); ++i)
            f.WriteLn(lines[static_cast<size_t>(i)]);
    };
    const int type = APass.Type;
    const uint8_t kind = S.DecoderKind;
    // Only the printing depends on the open file; the totals below are set in either case.
    if (f.IsOpen()) {
        f.WriteLn(Separator);
        if (kind != 2)
            block(QStringLiteral("\tTemperature OORS"), APass.OOR_Temp, true);
        // The type is used directly as an index, so it must lie within the table. For a pressure
        // type, kind 3 prints temperature and conductivity, kind 4 prints temperature, pressure
        // and conductivity, and kind 2 prints pressure without temperature.
        if (PressureSensorTypes[type] && kind != 3) {
            f.WriteLn();
            block(QStringLiteral("\tPressure OORS"), APass.OOR_Press, true);
        }
        if (kind == 3 || kind == 4) {
            f.WriteLn();
            block(QStringLiteral("\tConductivity OORS"), APass.OOR_Cond, true);
        }
        if (type >= 9 && type <= 11) {
            f.WriteLn();
            // Type 10 gets two DV lines per angle, types 9 and 11 get four lines. The third angle
            // record has no block of its own but is counted in the totals.
            block(QStringLiteral("\tX-angle OORS"), APass.OOR_Angle[0], type != 10);
            block(QStringLiteral("\tY-angle OORS"), APass.OOR_Angle[1], type != 10);
        }
    }
    // The sums are taken whether or not a block was printed, so a total can exceed the counts
    // shown in the report, for example by the UV counts of the angles for type 10.
    S.OorDvTotal = APass.OOR_Temp.DV.Sum + APass.OOR_Press.DV.Sum + APass.OOR_Cond.DV.Sum;
    S.OorUvTotal = APass.OOR_Temp.UV.Sum + APass.OOR_Press.UV.Sum + APass.OOR_Cond.UV.Sum;
    for (const TOOR& angle : APass.OOR_Angle) {
        S.OorDvTotal += angle.DV.Sum;
        S.OorUvTotal += angle.UV.Sum;
    }
    OORCalibrationCount() = S.OorDvTotal;
    OORUnitValueCount() = S.OorUvTotal;
}

// ---------------------------------------------------------------- range filter

bool IsInConvertRange(bool AIsReconvert, int AMeasNr)
{
    // With a range of 10 to 20, measurements 9 and 21 are refused, 10 and 20 go on to the time
    // test. A first conversion ignores the range. As this test comes first, a measurement outside
    // the range cannot raise the time stamp error.
    if (AIsReconvert && !ConvertAllMeasurements() &&
        (AMeasNr < ConvertFromMeasurement() || AMeasNr > ConvertToMeasurement()))
        return false;
    // Leaving here keeps the clock unread, so an invalid stamp raises only when the time filter is
    // really in use.
    if (!RemoveFutureTimestamps() || ConnectionTime() == 0)
        return true;
    const TConvClock& c = ConvClock();
    TDateTime date = 0;
    TDateTime time = 0;
    // The clock holds the year as an offset from 2000, so 24 becomes 2024. The time is encoded
    // only after the date has succeeded, and with 0 milliseconds, so a stamp is always a whole
    // second.
    if (!TryEncodeDate(static_cast<int>(c.Year) + 2000, static_cast<int>(c.Month), static_cast<int>(c.Day), date) ||
        !TryEncodeTime(static_cast<int>(c.Hour), static_cast<int>(c.Minute), static_cast<int>(c.Second), 0, time))
        throw EConvertError(QStringLiteral("Measurement %1 has no valid time stamp (%2-%3-%4 %5:%6:%7)")
                                .arg(AMeasNr)
                                .arg(static_cast<int>(c.Year) + 2000)
                                .arg(c.Month)
                                .arg(c.Day)
                                .arg(c.Hour)
                                .arg(c.Minute)
                                .arg(c.Second));
    // Compared to the millisecond: a stamp equal to the connection time is dropped.
    const TDateTime stamp = date + time;
    // With a connection at 12:00:00.000 a stamp of 11:59:59 stays and 12:00:00 is dropped; with
    // 12:00:00.500 the stamp 12:00:00 stays as well.
    return DateTimeToMSecs(ConnectionTime()) > DateTimeToMSecs(stamp);
}

bool IsInConvertRange(TConversionPass& APass)
{
    const bool inRange = IsInConvertRange(APass.AIsReconvert, APass.S.MeasNr);
    // The flag is only ever set here. A refused measurement leaves it alone, so an earlier
    // accepted row remains noted.
    if (inRange)
        APass.S.RecordRowPassed = true;
    return inRange;
}

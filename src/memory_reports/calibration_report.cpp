/*
 * Builds the calibration report of the current recorder as two texts, a labelled .RCI listing and
 * a .CAT list of bare values, and writes both at the end. WriteRecorderCalibrationReport picks one
 * of three report functions by type and version; each fills the identity data, prints the header,
 * adds its sections to a TCalibrationWriter and calls Finish. The sections read shared state: the
 * RID and RBD register images, the loaded constant sets and the calibration ranges. Some also
 * change it, such as the pressure sensor type, the pressure resolution and an unreadable satellite
 * name. Values in .CAT have no labels, so the order of the appends is their only identification.
 */
#include "memory_reports/calibration_report.h"

#include <QStringList>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "conversion/calibration_loading.h"
#include "conversion/calibration_range_loading.h"
#include "conversion/calibration_sets.h"
#include "foundation/calibration.h"
#include "foundation/calibration_ranges.h"
#include "foundation/current_logger.h"
#include "foundation/date_time.h"
#include "foundation/date_time_format.h"
#include "foundation/feature.h"
#include "foundation/format_helpers.h"
#include "foundation/format_settings.h"
#include "foundation/global_variables.h"
#include "foundation/identity_flags.h"
#include "foundation/interval_decoding.h"
#include "foundation/interval_features.h"
#include "foundation/out_of_range.h"
#include "foundation/pressure_resolution.h"
#include "foundation/recorder_state.h"
#include "foundation/register_image.h"
#include "foundation/text_codec.h"
#include "foundation/text_util.h"
#include "foundation/type_sets.h"
#include "link/identity_flags.h"
#include "memory_reports/clock_record.h"
#include "memory_reports/production_identity.h"
#include "memory_reports/register_map.h"
#include "memory_reports/report_lines.h"

namespace {

// --- Register values of the RID image (0 beyond the image)

uint8_t Rid(int AAddress)
{
    return ImageByteOrZero(RIDImage(), AAddress);
}
uint16_t U16(int AAddress)
{
    return ImageWordOrZero(RIDImage(), AAddress);
}
// Three bytes, lowest first: 1, 2, 3 give 1 + 512 + 196608 = 197121. Each byte is fetched on its
// own, so a value that runs over the end of the image keeps its low bytes and counts the others as
// 0.
uint32_t U24(int AAddress)
{
    return Rid(AAddress) + 256u * Rid(AAddress + 1) + 65536u * Rid(AAddress + 2);
}
// The factors are unsigned so that a top byte of 128 or more stays within 32 bits instead of
// overflowing a signed int. ReadOrbitRecord relies on this to get the exact bit pattern of a
// float.
uint32_t U32(int AAddress)
{
    return U24(AAddress) + 16777216u * Rid(AAddress + 3);
}

// --- Number texts

QString D(qint64 AValue)
{
    return QString::number(AValue);
}
QString I(int AWidth, qint64 AValue)
{
    return IntToStrWidth(AWidth, AValue);
}
// Takes the decimal point from the DAT format options, whereas G follows the system format
// settings. The two can therefore show different decimal signs in one report.
QString X(int AWidth, int ADecimals, double AValue)
{
    return FloatToStrWidth(AWidth, ADecimals, DatFormatOptions().DecimalPointMode, AValue);
}
QString G(double AValue)
{
    return CalibrationValueText(AValue);
}
QString N5(const QString& AText)
{
    QString text = AText;
    PadLeftSpaces(5, text);
    return text;
}
// Fahrenheit of a whole-degree Celsius figure, halves to even.
qint64 F(qint64 ACelsius)
{
    // The sum is rounded rather than cut off: 37 gives 98.6 and prints as 99, and -5 gives exactly
    // 23.
    return static_cast<qint64>(std::nearbyint(static_cast<double>(ACelsius) * 1.8 + 32));
}
// round() of a figure that may not be a number: false then.
bool RoundToInt64(double AValue, qint64& AResult)
{
    const double r = std::nearbyint(AValue);
    if (!std::isfinite(r) || std::fabs(r) >= 9.2e18)
        return false;
    AResult = static_cast<qint64>(r);
    return true;
}
// Both bins are widened before the subtraction, so the order of the pair does not matter and the
// result is not negative. It is 0 for equal bins, which callers must rule out before dividing by
// it.
qint64 Distance(uint16_t A, uint16_t B)
{
    return std::llabs(static_cast<qint64>(A) - static_cast<qint64>(B));
}

// Highest pressure sensor number by type is MaxPressureSensorIndex
// (foundation/format_helpers.h); the tolerance in bar of sensor n.
int PressureTolerance(int AType, int ASensor)
{
    static const int t1[] = {700, 350};
    static const int t2[] = {5, 7, 20, 40, 70, 85};
    static const int t3[] = {25, 50, 100, 120};
    static const int t5[] = {30, 70, 200, 250};
    static const int t13[] = {10, 35, 70, 150};
    static const int t21[] = {10, 20, 40, 100, 200, 300, 700};
    static const int other[] = {7, 7, 20, 40, 85, 200, 350};
    // Types not named in the chain below keep this list. list and size have to change together,
    // which is why use() sets both: the range check at the end depends on size.
    const int* list = other;
    int size = 7;
    auto use = [&](const int* l, int n) {
        list = l;
        size = n;
    };
    if (AType == 1)
        use(t1, 2);
    else if (In(AType, {2, 12}))
        use(t2, 6);
    else if (AType == 3)
        use(t3, 4);
    else if (In(AType, {5, 8}))
        use(t5, 4);
    else if (AType == 13)
        use(t13, 4);
    else if (In(AType, {21, 27, 35, 39}))
        use(t21, 7);
    // Sensor numbers count from 1, the arrays from 0. Type 3 with sensor 2 gives 50; type 1 with
    // sensor 3 lies past its two entries and gives 0, as does sensor 0.
    return ASensor >= 1 && ASensor <= size ? list[ASensor - 1] : 0;
}

// The two files of a report, assembled in memory and written at the end.
class TCalibrationWriter {
public:
    QStringList Rci;
    // One value per entry. A reader can tell the values apart only by position, so adding,
    // dropping or moving an append changes the meaning of the entries after it.
    QStringList Cat;

    void Line(const QString& AText) { Rci << AText; }
    void Blank() { Rci << QString(); }
    void Rule(int ACount) { Rci << QStringLiteral("\t") + QString(ACount, QLatin1Char('-')); }

    // ALast is included, but the loop also stops at the end of the set, so a shorter set prints
    // fewer lines instead of reading past its end.
    void ConstantLines(const QString& ALabel, uint16_t AFirst, uint16_t ALast, const THC& ASet)
    {
        for (int i = AFirst; i <= ALast && i < static_cast<int>(ASet.size()); ++i)
            Line(QStringLiteral("\t") + ALabel + QStringLiteral(".C") + D(i) + QStringLiteral(": ") + G(ASet[i]));
    }
    // A null pointer prints nothing, while the heading and blank lines written by the caller
    // remain. The number of lines comes from the object itself, not from a fixed range as in
    // ConstantLines.
    void ObjectLines(const QString& ALabel, const IConstantsPtr& AConstants)
    {
        if (!AConstants)
            return;
        for (int i = 0; i < AConstants->Count(); ++i)
            Line(QStringLiteral("\t") + ALabel + QStringLiteral(".C") + D(i) + QStringLiteral(": ")
                 + G(AConstants->Constant(i)));
    }
    // Has the same bounds as ConstantLines. A set shorter than asked for adds fewer entries and
    // fills no places, so the values appended afterwards move up.
    void CatConstants(uint16_t AFirst, uint16_t ALast, const THC& ASet)
    {
        for (int i = AFirst; i <= ALast && i < static_cast<int>(ASet.size()); ++i)
            Cat << G(ASet[i]);
    }

    void IdentityHeader(const QString& ATypeSuffix);

    void TemperatureSensorKind();
    void PressureSensorInfo();
    void TemperatureRangeSection() { TemperatureLike(false); }
    void InnerTempRangeSection() { TemperatureLike(true); }
    void PressureRangeSection();
    void ConductivityRangeSection();
    void LightRangeSection();
    void AngleRangeSection(const QString& AName, const TRawCalRange& ARaw, const TUnitRange& AAngles);

    // The resolution lines of a temperature-like range after the heading.
    void TemperatureRangeLines(const TRawCalRange& ARaw, const TUnitRange& AUnits, bool ARaiseZero);

    bool Finish(QStringList* AFailures);

private:
    void TemperatureLike(bool AInner);
};

// Reads UOIData(), so FillUOIData() has to run first; the three report functions call it directly
// before this one. ATypeSuffix is joined to the type name without a space, so any separator must
// be part of it.
void TCalibrationWriter::IdentityHeader(const QString& ATypeSuffix)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TUOIData& uoi = UOIData();
    auto two = [](const QString& AText) {
        QString text = AText;
        PadLeftZeros(2, text);
        return text;
    };
    Line(QStringLiteral("\tFilename: ") + RecorderFileBase() + QStringLiteral(".RCI"));
    Line(QLatin1Char('\t') + ReportApplicationTitle());
    Line(QStringLiteral("\tFile creation Date & Time: ")
         + FormatDateTime(QStringLiteral("ddddd tt"), Now(), SystemFormatSettings()));
    Line(QStringLiteral("\tRecorder type              : ") + logger.LoggerTypeName() + ATypeSuffix);
    Line(QStringLiteral("\tRecorder number            : ") + logger.RecorderName);
    Line(QStringLiteral("\tProduction number          : ") + D(Rid(2)) + uoi.ORDER + logger.ProductionNumber());
    Line(QStringLiteral("\tProduction date [dd:mm:yy] : ") + two(uoi.DateD) + QLatin1Char(':') + two(uoi.DateM)
         + QLatin1Char(':') + two(uoi.DateY));
    Line(QStringLiteral("\tCalibration number         : ") + uoi.Cnum);
    Line(QStringLiteral("\tCalibration date[dd:mm:yy] : ") + two(uoi.CDateD) + QLatin1Char(':') + two(uoi.CDateM)
         + QLatin1Char(':') + two(uoi.CDateY));
}

void TCalibrationWriter::TemperatureSensorKind()
{
    Blank();
    Line(In(CurrentLogger().TypeNr(), {1, 26}) ? QStringLiteral("\tTemperature sensor: Pt1000")
                                               : QStringLiteral("\tTemperature sensor: Thermistor"));
}

// Looks for a usable sensor number in three steps: the RID image, then the RBD image at the same
// address, then 1 as the default. Usable means 1 up to the highest number for the type. With a
// highest number of 4, a RID value of 0 and an RBD value of 3 give 3; a RID value of 9 without an
// RBD image gives 1 and the error line.
void TCalibrationWriter::PressureSensorInfo()
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const int address = LoggerTypeTable[type].PSensAdr;
    const int highest = MaxPressureSensorIndex[type];
    auto good = [&](int n) { return n != 0 && n <= highest; };
    int n = Rid(address);
    if (!good(n) && RbdPresent())
        n = ImageByteOrZero(RBDImage(), address);
    // Tested again after the RBD attempt, because that value can be out of range as well. The flag
    // is kept since n itself is about to become 1 and would no longer show that it was defaulted.
    const bool defaulted = !good(n);
    if (defaulted)
        n = 1;
    // Stored after the default is applied, so the shared value is a number within the type's range
    // or 1, not the rejected register value.
    PressureSensorType() = static_cast<uint8_t>(n);
    const QString tolerance = QStringLiteral("\tMax pressure tolerance(Bar):0 - ") + D(PressureTolerance(type, n));
    Blank();
    if (defaulted) {
        Line(QStringLiteral("\tError reading Pressure Sensor Number, Set as Default"));
        Line(QStringLiteral("\tDefault Pressure Sensor Type: ") + D(n));
    } else {
        Line(QStringLiteral("\tPressure Sensor Type: ") + D(n));
    }
    Line(tolerance);
}

// Prints the two end points and the average step per bin. The caller writes the heading first, as
// it differs between the reports. ARaiseZero turns a step that was cut down to 0 into 1.
void TCalibrationWriter::TemperatureRangeLines(const TRawCalRange& ARaw, const TUnitRange& AUnits, bool ARaiseZero)
{
    Line(QStringLiteral("\t\t      Decimal Temp.(°C)/(°F)"));
    // The lowest temperature is paired with the highest bin and the other way round, because the
    // bin falls as the temperature rises. Pressure and angle ranges pair minimum with minimum.
    Line(QStringLiteral("\t\tMin:\t") + I(4, ARaw.Max) + QStringLiteral("     ") + I(4, AUnits.Min)
         + QStringLiteral(" / ") + I(4, F(AUnits.Min)));
    Line(QStringLiteral("\t\tMax:\t") + I(4, ARaw.Min) + QStringLiteral("     ") + I(4, AUnits.Max)
         + QStringLiteral(" / ") + I(4, F(AUnits.Max)));
    qint64 r = 0;
    // Equal bins would divide by zero below. They leave r at 0, and ARaiseZero does not change
    // that, since it applies only to a step that was really computed.
    if (ARaw.Min != ARaw.Max) {
        const qint64 span = AUnits.Max > AUnits.Min ? AUnits.Max - AUnits.Min : AUnits.Min - AUnits.Max;
        // Whole-number division in thousandths of a degree: a span of 40 °C over 3600 bins is
        // 40000 / 3600 = 11 m°C, the rest dropped. The Fahrenheit figure is then made from this
        // 11, not from the exact step: 19.8, printed as 20.
        r = span * 1000 / Distance(ARaw.Max, ARaw.Min);
        if (ARaiseZero && r == 0)
            r = 1;
    }
    // A resolution is a temperature difference: its Fahrenheit figure takes
    // the factor only, no offset.
    const qint64 fahrenheit = static_cast<qint64>(std::nearbyint(static_cast<double>(r) * 1.8));
    Line(QStringLiteral("\t\tAvg.resol.: ") + D(r) + QStringLiteral("(m°C) / ") + D(fahrenheit)
         + QStringLiteral("(m°F)"));
}

// Serves both the outer and the inner sensor, which differ in their ranges and heading. Only the
// outer one asks for a zero step to be raised to 1. The heading names the RBD file when the range
// itself came from there, not merely because an RBD image is present.
void TCalibrationWriter::TemperatureLike(bool AInner)
{
    const TRawCalRange& raw = AInner ? TiRawRange() : TempRawRange();
    const bool rbd = raw.Source == RawRangeRbd;
    Blank();
    if (AInner)
        Line(rbd ? QStringLiteral("\tTemp. inner Calibration range (RBD-file):")
                 : QStringLiteral("\tTemp. inner Calibration range:"));
    else
        Line(rbd ? QStringLiteral("\tTemperature Calibration range (RBD-file):")
                 : QStringLiteral("\tTemperature Calibration range:"));
    TemperatureRangeLines(raw, AInner ? TiUnitRange() : TempUnitRange(), !AInner);
}

// Prints the range in bar and metres and works out the average step in mbar and mm. It also leaves
// the step in mm in PressureResolutionMm(), so calling it changes shared state.
void TCalibrationWriter::PressureRangeSection()
{
    const TRawCalRange& raw = PressRawRange();
    const TFloatUnitRange& bar = PressUnitRange();
    const TFloatUnitRange& depth = PressDepthRange();
    Blank();
    Line(raw.Source == RawRangeRbd ? QStringLiteral("\tPressure Calibration range (RBD-file):")
                                   : QStringLiteral("\tPressure Calibration range:"));
    Line(QStringLiteral("\t\t      Decimal   (Bar) / (m)"));
    // Written as a negated >= so that NaN counts as below zero too. Both the bar and the depth
    // figure then print as 0, which keeps the two columns in agreement.
    const bool belowZero = !(bar.Min >= 0);
    Line(QStringLiteral("\t\tMin:\t") + I(4, raw.Min) + QStringLiteral("     ") + X(7, 2, belowZero ? 0.0 : bar.Min)
         + QStringLiteral("   ") + X(7, 1, belowZero ? 0.0 : depth.Min));
    Line(QStringLiteral("\t\tMax:\t") + I(4, raw.Max) + QStringLiteral("     ") + X(7, 1, bar.Max)
         + QStringLiteral("   ") + X(7, 0, depth.Max));

    // q counts tenths of a millibar per bin, hence the factor 10000 on a span in bar. 20 bar over
    // 4000 bins gives q = 50 and prints 5; 3 bar over 4000 bins gives 7.5, rounded to 8, and
    // prints 0.8. From q = 10 on the tenths are dropped, so 57 prints as 5.
    qint64 q = 0;
    QString millibar = QStringLiteral("0");
    if (raw.Min != raw.Max) {
        if (RoundToInt64(std::fabs(bar.Max - bar.Min) * 10000 / Distance(raw.Max, raw.Min), q))
            millibar = q < 10 ? X(4, 1, q / 10.0) : D(q / 10);
        else
            q = 0;
    }
    // The constant turns millibars into millimetres, and the division by 10 undoes the tenths in
    // q. For q = 50 this is 50.99 mm, which rounds to 51.
    const double millimetres = q * 10.197162129779283 / 10;
    // The cap at the largest 32-bit value keeps the cast below defined for very large steps. No
    // lower bound is needed, because q comes from an absolute value and is not negative.
    const double rounded = std::min(std::nearbyint(millimetres), 2147483647.0);
    const int32_t m = static_cast<int32_t>(rounded);
    PressureResolutionMm() = m;
    // m is 0 only when q is 0, since q = 1 already gives 1.02 mm. The second form therefore shows
    // a zero with one decimal, for a range without a usable step.
    const QString mmText = m != 0 ? D(m) : X(4, 1, millimetres);
    Line(QStringLiteral("\t\tAvg.resol.: ") + millibar + QStringLiteral("(mbar)  ") + mmText + QStringLiteral("(mm)"));
}

// Like the temperatures, the lowest conductivity goes with the highest bin.
void TCalibrationWriter::ConductivityRangeSection()
{
    const TRawCalRange& raw = CondRawRange();
    const TUnitRange& units = CondUnitRange();
    Blank();
    Line(raw.Source == RawRangeRbd ? QStringLiteral("\tConductivity Calibration range (RBD-file):")
                                   : QStringLiteral("\tConductivity Calibration range:"));
    Line(QStringLiteral("\t\t      Decimal Conduc.(mS/cm)"));
    Line(QStringLiteral("\t\tMin:\t") + I(4, raw.Max) + QStringLiteral("     ") + I(4, units.Min));
    Line(QStringLiteral("\t\tMax:\t") + I(4, raw.Min) + QStringLiteral("     ") + I(4, units.Max));
    qint64 r = 0;
    // Equal bins leave the step at 0. Otherwise the factor 1000 takes mS/cm to uS/cm and the
    // division drops the rest: a span of 68 mS/cm over 3400 bins gives 20. A step below 1 prints
    // as 0, as nothing raises it here.
    if (raw.Min != raw.Max) {
        const qint64 span = units.Max > units.Min ? units.Max - units.Min : units.Min - units.Max;
        r = span * 1000 / Distance(raw.Max, raw.Min);
    }
    Line(QStringLiteral("\t\tAvg.resol.(uS/cm): ") + D(r));
}

void TCalibrationWriter::LightRangeSection()
{
    const TRawCalRange& raw = LightRawRange();
    const TFloatUnitRange& lux = LightUnitRange();
    const bool tag = CurrentLogger().TypeNr() == PTHverixNr;
    // The tag's pair is stored upper bin first: its light values run the other way.
    const uint16_t a = tag ? raw.Max : raw.Min;
    const uint16_t b = tag ? raw.Min : raw.Max;
    Blank();
    Line(raw.Source == RawRangeRbd ? QStringLiteral("\tLight Calibration range (RBD-file):")
                                   : QStringLiteral("\tLight Calibration range:"));
    Line(QStringLiteral("\t\t      Decimal   (Lux)"));
    Line(QStringLiteral("\t\tMin:\t") + I(4, a) + QStringLiteral("     ") + X(7, 2, lux.Min));
    Line(QStringLiteral("\t\tMax:\t") + I(4, b) + QStringLiteral("     ") + X(7, 1, lux.Max));
    qint64 r = 0;
    // Equal bins end the condition early and keep r at 0. The absolute difference and Distance
    // make the step independent of the swap of a and b above.
    if (raw.Min != raw.Max && !RoundToInt64(std::fabs(lux.Max - lux.Min) * 1000 / Distance(raw.Max, raw.Min), r))
        r = 0;
    Line(QStringLiteral("\t\tAvg.resol.: ") + D(r) + QStringLiteral("(mLux)  "));
}

void TCalibrationWriter::AngleRangeSection(const QString& AName, const TRawCalRange& ARaw, const TUnitRange& AAngles)
{
    Blank();
    Line(QStringLiteral("\t") + AName
         + (ARaw.Source == RawRangeRbd ? QStringLiteral("-angle range (RBD-file):") : QStringLiteral("-angle range:")));
    Line(QStringLiteral("\t\t      Decimal Angle(°)"));
    Line(QStringLiteral("\t\tMin:\t") + I(4, ARaw.Min) + QStringLiteral("\t    ") + I(4, AAngles.Min));
    Line(QStringLiteral("\t\tMax:\t") + I(4, ARaw.Max) + QStringLiteral("\t    ") + I(4, AAngles.Max));
    const qint64 span = Distance(ARaw.Max, ARaw.Min);
    // The step takes the two bins to be 180 degrees apart, counted in thousandths; AAngles is
    // printed but plays no part in it. Bins 1000 and 3000 give 180000 / 2000 = 90. Equal bins
    // print 0 instead of dividing by zero.
    Line(QStringLiteral("\t\tAv.res.(m°): ") + D(span == 0 ? 0 : 180000 / span));
}

// Writes both files under the recorder's base name and returns true only when both succeeded.
bool TCalibrationWriter::Finish(QStringList* AFailures)
{
    bool ok = true;
    for (const auto& [extension, lines] :
         {std::pair{QStringLiteral(".RCI"), &Rci}, std::pair{QStringLiteral(".CAT"), &Cat}})
        ok = WriteReportText(RecorderFileBase() + extension, *lines, AFailures) && ok;
    return ok;
}

// --- The satellite pop-up tag

struct TOrbitRecord {
    QByteArray Name;
    std::array<int16_t, 6> Date{};    // year, month, day, hour, minute, second
    std::array<float, 6> Orbit{};     // dga, inc, lon_asc, d_noeud, ts, dgap
};

// A record takes 38 bytes: a two-character name at offset 0, six 16-bit date words from offset 2
// and six 32-bit floats from offset 14. The call can change the RID image, so it is more than a
// read.
TOrbitRecord ReadOrbitRecord(int AAddress)
{
    TRegisterImage& rid = RIDImage();
    TOrbitRecord record;
    std::array<uint8_t, 2> name{Rid(AAddress), Rid(AAddress + 1)};
    record.Name = ReadTwoCharField(name);
    if (!IsPrintableAnsiText(record.Name)) {
        // An unreadable name is replaced in the image, so later users see it too.
        WriteTwoCharField(name, QByteArrayLiteral("NA"));
        // Only addresses inside the image are written. Registers beyond it read as 0, so a short
        // image can reach this point with no place to store the replacement.
        for (int i = 0; i < 2; ++i)
            if (rid.Contains(AAddress + i))
                rid[AAddress + i] = name[static_cast<size_t>(i)];
        // The name is read back from the bytes just written, so the record and the image agree.
        record.Name = ReadTwoCharField(name);
    }
    // The cast gives the word its sign back: 65535 becomes -1.
    for (size_t i = 0; i < record.Date.size(); ++i)
        record.Date[i] = static_cast<int16_t>(U16(AAddress + 2 + 2 * static_cast<int>(i)));
    for (size_t i = 0; i < record.Orbit.size(); ++i) {
        // The four bytes are assembled into an integer and their bit pattern is copied into the
        // float. A plain assignment would convert the number instead, and a pointer cast would
        // break the aliasing rules.
        const uint32_t bits = U32(AAddress + 14 + 4 * static_cast<int>(i));
        std::memcpy(&record.Orbit[i], &bits, sizeof bits);
    }
    return record;
}

// Writes the whole body of the tag's report from fixed register addresses and the tag's own
// constant objects. Nothing is appended to Cat here, so the list for the .CAT file stays empty for
// this type.
void WriteSatelliteTagLayout(TCalibrationWriter& W)
{
    const TSatTagConstants& k = SatTagConstants();
    W.Blank();
    W.Line(QStringLiteral("\tDAC & ADC:"));
    W.Rule(54);
    W.Line(QStringLiteral("\tDAC1: ") + D(U16(129)));
    W.Line(QStringLiteral("\tDAC2: ") + D(U16(131)));

    W.Blank();
    W.Line(QStringLiteral("\tLimits def.:"));
    W.Rule(54);
    W.Line(QStringLiteral("\tTilt-limit:               ") + D(U16(175)));
    W.Line(QStringLiteral("\tWet-dry limit:            ") + D(U16(177)));
    W.Line(QStringLiteral("\tConst depth margin:       ") + D(U16(179)));
    W.Line(QStringLiteral("\tConst depth time limit:   ") + D(U16(181)));
    W.Line(QStringLiteral("\tSurface depth margin:     ") + D(U16(183)));
    W.Line(QStringLiteral("\tSurface depth time limit: ") + D(U16(185)));

    if (ProductionMode() && Rid(1) == 8) {
        W.Blank();
        W.Line(QStringLiteral("\tReg[1]=8 => Tout replaced by Ti"));
    }

    W.Blank();
    W.Line(QStringLiteral("\tLogger location:"));
    W.Rule(54);
    W.Line(QStringLiteral("\tLatitude: ") + D(U16(187)));
    W.Line(QStringLiteral("\tLongitude: ") + D(U16(191)));

    // Both records are read before anything is printed, because each line below shows the two side
    // by side. The second starts where the first ends: 195 + 38 = 233.
    const TOrbitRecord first = ReadOrbitRecord(195);
    const TOrbitRecord second = ReadOrbitRecord(233);
    W.Blank();
    W.Line(QStringLiteral("\tOrbital:"));
    W.Rule(54);
    W.Line(QStringLiteral("\tSatellite: ") + N5(DecodeWindows1252(first.Name)) + N5(DecodeWindows1252(second.Name)));
    static const char* const dateLabels[] = {"\tYear:      ", "\tMonth:     ", "\tDay:       ",
                                             "\tHour:      ", "\tMinute:    ", "\tSecond:    "};
    // Labels and fields are matched by index alone, here and in the orbit loop, so the label
    // arrays must keep the order of Date and Orbit.
    for (size_t i = 0; i < 6; ++i)
        W.Line(QLatin1String(dateLabels[i]) + N5(D(first.Date[i])) + N5(D(second.Date[i])));
    static const char* const orbitLabels[] = {"\tdga:       ", "\tinc:       ", "\tlon_asc:   ",
                                              "\td_noeud:   ", "\tts:        ", "\tdgap:      "};
    for (size_t i = 0; i < 6; ++i)
        W.Line(QLatin1String(orbitLabels[i]) + ShortScientificText(first.Orbit[i])
               + ShortScientificText(second.Orbit[i]));

    W.Blank();
    W.Line(QStringLiteral("\tArtic:"));
    W.Rule(54);
    W.Line(QStringLiteral("\tVersion: ") + D(Rid(317)) + QLatin1Char('.') + D(Rid(318)));
    W.Line(QStringLiteral("\tCRC-P: ") + D(U24(291)));
    W.Line(QStringLiteral("\tCRC-X: ") + D(U24(294)));
    W.Line(QStringLiteral("\tCRC-Y: ") + D(U24(297)));
    W.Line(QStringLiteral("\tSize-P: ") + D(U16(285)));
    W.Line(QStringLiteral("\tSize-X: ") + D(U16(287)));
    W.Line(QStringLiteral("\tSize-Y: ") + D(U16(289)));
    if (ProductionMode())
        W.Line(QStringLiteral("\tID Hex: ") + ByteToHexText(Rid(277)) + ByteToHexText(Rid(278))
               + ByteToHexText(Rid(279)) + ByteToHexText(Rid(280)));
    W.Line(QStringLiteral("\tID CLS: ") + D(U32(281)));

    // The tag always has its inner-temperature sensor, so the Ticor sets
    // are always listed.
    W.Blank();
    W.Line(QStringLiteral("\tTi Calibration constants:"));
    W.Rule(54);
    W.ObjectLines(QStringLiteral("Ti1"), k.Ti1);
    W.Blank();
    W.ObjectLines(QStringLiteral("Ti5"), k.Ti5);
    W.InnerTempRangeSection();

    W.Blank();
    W.Line(QStringLiteral("\tTemperature Calibration constants:"));
    W.Rule(54);
    W.ObjectLines(QStringLiteral("Temp1"), k.T1);
    W.Blank();
    W.ObjectLines(QStringLiteral("Temp5"), k.T5);
    W.Blank();
    W.ObjectLines(QStringLiteral("TempTicor1"), k.T1TiCor);
    W.Blank();
    W.ObjectLines(QStringLiteral("TempTicor5"), k.T5TiCor);
    W.TemperatureSensorKind();
    W.TemperatureRangeSection();

    W.Blank();
    W.Line(QStringLiteral("\tPressure Calibration constants:"));
    W.Rule(54);
    W.ObjectLines(QStringLiteral("Press1"), k.P1);
    W.Blank();
    W.ObjectLines(QStringLiteral("Press5"), k.P5);
    W.Blank();
    W.ObjectLines(QStringLiteral("PressTcor1"), k.P1TCor);
    W.Blank();
    W.ObjectLines(QStringLiteral("PressTcor5"), k.P5TCor);
    W.Blank();
    W.ObjectLines(QStringLiteral("PressTicor1"), k.P1TiCor);
    W.Blank();
    W.ObjectLines(QStringLiteral("PressTicor5"), k.P5TiCor);
    W.PressureSensorInfo();
    W.PressureRangeSection();
    QString tref;
    GetTrefTextFromConstants(tref);
    W.Line(QStringLiteral("\tPressure Calibration Temperature reference (°C): ") + tref);

    W.Blank();
    W.Line(QStringLiteral("\tLight Calibration constants:"));
    W.Rule(54);
    W.ObjectLines(QStringLiteral("Light1"), k.L1);
    W.Blank();
    W.ObjectLines(QStringLiteral("Light5"), k.L5);
    W.Blank();
    W.ObjectLines(QStringLiteral("LightTcor1"), k.L1TCor);
    W.Blank();
    W.ObjectLines(QStringLiteral("LightTcor5"), k.L5TCor);
    W.Blank();
    W.ObjectLines(QStringLiteral("LightTicor1"), k.L1TiCor);
    W.Blank();
    W.ObjectLines(QStringLiteral("LightTicor5"), k.L5TiCor);
    W.LightRangeSection();

    // The order matters: the axis ranges are read before the three sections print them, and the
    // centres are computed from them before the midrange lines use TiltAxisCentre().
    ReadTiltAxisRanges();
    W.AngleRangeSection(QStringLiteral("Pitch"), Axis1RawRange(), Axis1UnitRange());
    W.AngleRangeSection(QStringLiteral("Roll"), Axis2RawRange(), Axis2UnitRange());
    W.AngleRangeSection(QStringLiteral("Tilt-Z"), Axis3RawRange(), Axis3UnitRange());
    ComputeAxisCentersAndSpans();
    W.Blank();
    W.Line(QStringLiteral("\tMidrange values:"));
    W.Line(QStringLiteral("\tPitch Midrange:  ") + I(5, TiltAxisCentre()[0]));
    W.Line(QStringLiteral("\tRoll Midrange:   ") + I(5, TiltAxisCentre()[1]));
    W.Line(QStringLiteral("\tTilt-Z Midrange: ") + I(5, TiltAxisCentre()[2]));
}

// --- The sensor sections of every other type

void WriteConductivitySection(TCalibrationWriter& W)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    // The old layout leaves out C6 to C11, the cell type and the whole TCR1 part of the .RCI text.
    // The .CAT values below do not depend on it.
    const bool oldLayout = TavikCtdOldIndON();
    const THC& conduc = ConductivityConstants();
    const THC& tcr = LowOhmTempCorrConstants();
    const THC& tcr1 = HighOhmTempCorrConstants();
    const auto& words = CalibrationRangeRaw();  // W1..W4 in storage order

    W.Blank();
    W.Line(QStringLiteral("\tConduct Calibration constants:"));
    W.Rule(54);
    W.ConstantLines(QStringLiteral("Conduc"), 0, 5, conduc);
    // C6 to C11 appear only when they are not 0, so their numbers in the listing can have gaps.
    // The index is not checked against the size, so the set must hold at least 12 values here.
    if (!oldLayout)
        for (int i = 6; i <= 11; ++i)
            if (conduc[static_cast<size_t>(i)] != 0)
                W.Line(QStringLiteral("\tConduc.C") + D(i) + QStringLiteral(": ") + G(conduc[static_cast<size_t>(i)]));
    QString tref;
    GetConductivityTrefText(tref);
    W.Blank();
    W.Line(QStringLiteral("\tConductivity Calibration Temperature reference (°C): ") + tref);

    // A TavikLogicCTDNr qualifies in every version, a TavikCTDNr only from version 9 and without
    // the old layout.
    if (type == TavikLogicCTDNr || (type == TavikCTDNr && logger.RecVersion() > 8 && !oldLayout)) {
        // When an RBD image is present its value is used even if it turns out invalid; there is no
        // second look at the RID image. A cell outside 1 to 3 prints no lines, and the check also
        // guards the two arrays. Cell 2 gives 13 - 63.
        const uint8_t cell = RbdPresent() ? ImageByteOrZero(RBDImage(), 138) : Rid(138);
        static const char* const low[] = {"3", "13", "3"};
        static const char* const high[] = {"37", "63", "68"};
        if (cell >= 1 && cell <= 3) {
            W.Line(QStringLiteral("\tConductivity Cell Type: ") + D(cell));
            W.Line(QStringLiteral("\tConductivity Cell Range (mS/cm): ") + QLatin1String(low[cell - 1])
                   + QStringLiteral(" - ") + QLatin1String(high[cell - 1]));
        }
    }
    if (type == PelluneCTDnr)
        W.Line(QStringLiteral("\tConductivity Range (mS/cm): 2 - 70"));
    if (type == TavikCTDNr || type == TavikLogicCTDNr)
        W.ConductivityRangeSection();

    W.Blank();
    W.Line(QStringLiteral("\tConductivity Temperature Regulation constants"));
    W.Rule(25);
    W.ConstantLines(QStringLiteral("TCR"), 1, 5, tcr);
    if (!oldLayout) {
        W.Blank();
        W.ConstantLines(QStringLiteral("TCR1"), 1, 5, tcr1);
        W.Blank();
        if (ConductivityRangeSource() == CalibrationDefaultSource)
            W.Line(QStringLiteral("\tTCR/TCR1 DV range not found. Default values used"));
        // In each pair the second word is printed first: words[1] to words[0] for TCR and words[3]
        // to words[2] for TCR1.
        W.Line(QStringLiteral("\tTCR  Decimal Value Range : ") + I(4, words[1]) + QStringLiteral(" - ") + I(4, words[0]));
        W.Line(QStringLiteral("\tTCR1 Decimal Value Range : ") + I(4, words[3]) + QStringLiteral(" - ") + I(4, words[2]));
    }

    // C6 and C7 are appended even when they are 0, and TCR1 also for the old layout. This way the
    // positions of the later values do not depend on what the .RCI text left out.
    W.CatConstants(0, 7, conduc);
    W.CatConstants(1, 5, tcr);
    W.CatConstants(1, 5, tcr1);
    // Closes the group with the reference temperature and two range words, the right-hand figure
    // of the TCR line and the left-hand figure of the TCR1 line.
    W.Cat << tref << I(4, words[0]) << I(4, words[3]);
}

// Prints the decimal range and midrange of each axis, then the calibration constants for the types
// that have them. The ranges are read first, and the centres are computed after that, before they
// are printed. No values go to .CAT from here.
void WriteMagneticSection(TCalibrationWriter& W)
{
    const TLoggerType type = CurrentLogger().TypeNr();
    const bool rbd = RbdPresent();
    ReadMagneticAxisRanges();
    struct TAxis {
        const char* rbdHeading;
        const char* heading;
        // A reference to the shared range, so the table shows the values just read without copying
        // them.
        const TRawCalRange& raw;
    } axes[] = {
        {"\tMagnetic-U decimal range (RBD-file):", "\tMagnetic-U desimal range:", MagAxis1RawRange()},
        {"\tMagnetic-V decimal (RBD-file):", "\tMagnetic-V decimal range:", MagAxis2RawRange()},
        {"\tMagnetic-W decimal (RBD-file):", "\tMagnetic-W decimal range:", MagAxis3RawRange()},
    };
    // TavikCompTiltNr gets two axes here and no W midrange below; the two places have to stay in
    // step.
    const int axisCount = type == TavikCompTiltNr ? 2 : 3;
    for (int i = 0; i < axisCount; ++i) {
        W.Blank();
        W.Line(QLatin1String(rbd ? axes[i].rbdHeading : axes[i].heading));
        W.Line(QStringLiteral("\t\t      Decimal"));
        W.Line(QStringLiteral("\t\tMin:\t") + I(5, axes[i].raw.Min));
        W.Line(QStringLiteral("\t\tMax:\t") + I(5, axes[i].raw.Max));
    }
    ComputeMagneticAxisCentres();
    W.Blank();
    W.Line(QStringLiteral("\tMidrange values:"));
    W.Line(QStringLiteral("\tMagnetic-U Midrange:  ") + I(5, MagAxisCentre()[0]));
    W.Line(QStringLiteral("\tMagnetic-V Midrange:  ") + I(5, MagAxisCentre()[1]));
    if (type != TavikCompTiltNr)
        W.Line(QStringLiteral("\tMagnetic-W Midrange:  ") + I(5, MagAxisCentre()[2]));

    // Must come before the test below, which asks MagneticNewFormat() for this type.
    if (type == TavikMagneticNr)
        SetMagneticVersionFlags();
    // Other types, and a TavikMagneticNr without the new format, end here with ranges and
    // midranges only.
    if (!(type == TavikGeoMagNr || (type == TavikMagneticNr && MagneticNewFormat())))
        return;

    if (type == TavikGeoMagNr) {
        const std::array<THC, 3>& geo = GeoMagConstants();
        W.Blank();
        W.Line(QStringLiteral("\tMagnetic Calibration constants:"));
        W.Rule(54);
        W.ConstantLines(QStringLiteral("U"), 0, 5, geo[0]);
        W.Blank();
        W.ConstantLines(QStringLiteral("V"), 0, 5, geo[1]);
        W.Blank();
        W.ConstantLines(QStringLiteral("W"), 0, 5, geo[2]);
        W.Blank();
        W.Line(QStringLiteral("\tMagnetic Abs.Cal. Temperature reference (°C): ") + X(5, 1, MagneticTref()[2]));
    }
    // Without a successful load from the RID image, none of the regulation constants or reference
    // values below are printed. Sections already written stay in the report.
    if (!LoadMagneticCalibration(CalibrationSourceRid))
        return;
    const std::array<THC, 6>& tc = MagneticConstants();
    // Prints one axis block. The list starts at C1, so element 0 of the set is not shown.
    auto regulation = [&](const char* AAxis, const char* ALabel, const THC& ASet) {
        W.Blank();
        W.Line(QStringLiteral("\t") + QLatin1String(AAxis) + QStringLiteral("-axis Temperature Regulation constants"));
        W.Rule(25);
        W.ConstantLines(QLatin1String(ALabel), 1, 5, ASet);
    };
    // The six sets lie in the order U, V, W, X, Y, Z, which ties the indices to the labels.
    regulation("U", "Utc", tc[0]);
    regulation("V", "Vtc", tc[1]);
    regulation("W", "Wtc", tc[2]);
    W.Blank();
    W.Line(QStringLiteral("\tMag.Relative Cal. Temperature reference (°C): ") + X(5, 1, MagneticTref()[1]));
    W.Blank();
    if (type != TavikGeoMagNr)
        W.Line(QStringLiteral("\tMagnetic reference (nT): ") + I(5, MagneticRefRaw()));
    regulation("X", "Xtc", tc[3]);
    regulation("Y", "Ytc", tc[4]);
    regulation("Z", "Ztc", tc[5]);
}

// Walks through the sections in a fixed order and prints those that fit the type, sub-type and
// variant. Most sections add their .CAT values as they go, so moving one also moves its values in
// that file.
void WriteSensorSections(TCalibrationWriter& W)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    const bool subType = logger.GetSubTypeActive();
    const uint8_t subIndex = SubTypeIndex();
    const bool freeze = logger.IsPelluneRoderFreeze();
    const THC& temp = TempConstants();

    W.Blank();
    // Skipped for sub-type index 2 and for the freeze variant, which gets its own temperature part
    // below.
    if (!(subType && subIndex == 2) && !freeze) {
        W.Line(QStringLiteral("\tTemperature Calibration constants:"));
        W.Rule(54);
        W.ConstantLines(QStringLiteral("Temp"), 0, 5, temp);
        W.TemperatureRangeSection();
        W.TemperatureSensorKind();
        W.CatConstants(0, 5, temp);
    }
    // In this variant the set in PressConstants() is printed as the ohm constants and the
    // temperature set as the Pt1000 constants. Both end at C2, and the .CAT file receives them in
    // the same order.
    if (freeze) {
        W.Line(QStringLiteral("\tOhm Calibration constants:"));
        W.Rule(54);
        W.ConstantLines(QStringLiteral("Ohm"), 0, 2, PressConstants());
        W.CatConstants(0, 2, PressConstants());
        W.Blank();
        W.Line(QStringLiteral("\tTemperature Pt1000 constants:"));
        W.Rule(54);
        W.ConstantLines(QStringLiteral("Temp"), 0, 2, temp);
        W.Blank();
        W.Line(QStringLiteral("\tTemperature sensor type: Pt1000"));
        W.CatConstants(0, 2, temp);
    }

    if (type == PelluneGTnr || type == PelluneCTDnr) {
        W.Blank();
        W.Line(QStringLiteral("\tTi Calibration constants:"));
        W.Rule(54);
        W.ConstantLines(QStringLiteral("Ti"), 0, 5, StationaryTempConstants());
        W.InnerTempRangeSection();
        W.CatConstants(0, 5, StationaryTempConstants());
    }

    if (type == PelluneCTDnr) {
        const THC& ttic = TticConstants();
        const THC& ptic = PticConstants();
        W.Blank();
        W.Line(QStringLiteral("\tTemp.meas.circuitry Ti correction constants"));
        W.Rule(43);
        W.ConstantLines(QStringLiteral("Ttic"), 1, 5, ttic);
        // Element 0 of this set is the reference temperature, which is why the labelled lines
        // start at C1. In .CAT it comes first, ahead of C1 to C5. The Ptic set below is built the
        // same way.
        W.Line(QStringLiteral("\tTref    : ") + G(ttic[0]));
        W.CatConstants(0, 5, ttic);
        W.Blank();
        W.Line(QStringLiteral("\tPress.meas.circuitry Ti correction constants"));
        W.Rule(44);
        W.ConstantLines(QStringLiteral("Ptic"), 1, 5, ptic);
        W.Line(QStringLiteral("\tTref    : ") + G(ptic[0]));
        W.CatConstants(0, 5, ptic);
    }

    // Needs a type with a pressure sensor; sub-type indices 1 and 3 are left out even then.
    if (PressureSensorFitted[type] && !(subType && (subIndex == 1 || subIndex == 3))) {
        const THC& pres = PressConstants();
        const THC& tpr = PressTrefConstants();
        W.Blank();
        W.Line(QStringLiteral("\tPressure Calibration constants:"));
        W.Rule(54);
        W.ConstantLines(QStringLiteral("Pres"), 0, 5, pres);
        W.Blank();
        W.Line(QStringLiteral("\tPressure Temperature Regulation constants"));
        W.Rule(25);
        W.ConstantLines(QStringLiteral("TPR"), 1, 5, tpr);
        W.Blank();
        uint16_t ambient = U16(LoggerTypeTable[type].ABA);
        // An ambient pressure outside 700 to 1500 is replaced by 1000, which also covers an
        // address beyond the image, as that reads as 0. 1013 is kept, 650 becomes 1000.
        if (ambient == 0 || ambient > 1500 || ambient < 700)
            ambient = 1000;
        W.Line(QStringLiteral("\tAmbient pressure (mBar): ") + D(ambient));
        QString tref;
        if (type == PelluneGTnr)
            GetTrefTextStationary(tref);
        else
            GetTrefText(tref);
        W.Line(QStringLiteral("\tPressure Calibration Temperature reference (°C): ") + tref);
        W.CatConstants(0, 5, pres);
        W.CatConstants(1, 5, tpr);
        // tpr[0] is left out of the range above because it goes through the temperature polynomial
        // first. The .CAT file gets the result, not the stored figure.
        W.Cat << G(EvaluatePolynomial(temp, 5, tpr[0]));
        W.PressureSensorInfo();
        W.PressureRangeSection();
        // Only recorders that support the feature get these lines. The limit in use and the
        // factory limit are each shown as a bin and converted to metres by the same function.
        if (FeatureClass<TFeatureLogicLevel>().Supported(logger)) {
            const uint16_t used = TFeatureLogicLevel::GetWorkingSettingBin(RIDImage());
            const uint16_t factory = TFeatureLogicLevel::GetFactorySettingBin(logger, RIDImage());
            W.Blank();
            W.Line(QStringLiteral("\tPressure logic limit:   (bin) / (m)"));
            W.Line(QStringLiteral("\t                Used:     ") + D(used) + QStringLiteral(" / ")
                   + D(TFeatureLogicLevel::BinToMeters(used)));
            W.Line(QStringLiteral("\t             Factory:     ") + D(factory) + QStringLiteral(" / ")
                   + D(TFeatureLogicLevel::BinToMeters(factory)));
        }
    }

    if (type == TavikBirdNr) {
        const THC& light = LightConstants();
        const THC& tlr = LightTrefConstants();
        W.Blank();
        W.Line(QStringLiteral("\tLight Calibration constants:"));
        W.Rule(54);
        W.ConstantLines(QStringLiteral("Light"), 0, 5, light);
        W.Blank();
        W.LightRangeSection();
        W.Blank();
        W.Line(QStringLiteral("\tLight Temperature Regulation constants"));
        W.Rule(25);
        W.ConstantLines(QStringLiteral("TLR"), 1, 5, tlr);
        QString tref;
        GetTrefText(tref);
        W.Blank();
        W.Line(QStringLiteral("\tLight Calibration Temperature reference (°C): ") + tref);
        W.CatConstants(0, 5, light);
        W.CatConstants(1, 5, tlr);
        // As with pressure, the reference in tlr[0] is passed through the temperature polynomial,
        // so the temperature set has to be loaded for this value to mean anything.
        W.Cat << G(EvaluatePolynomial(temp, 5, tlr[0]));
    }

    if (In(type, {5, 8, 21}))
        WriteConductivitySection(W);

    // An axis whose range cannot be loaded loses its section, but the centres are still computed
    // and both midrange lines printed.
    if (type == TavikPRNr || type == TavikLogicPRNr) {
        if (LoadAngle1Range())
            W.AngleRangeSection(QStringLiteral("Pitch"), Axis1RawRange(), Axis1UnitRange());
        if (LoadAngle2Range())
            W.AngleRangeSection(QStringLiteral("Roll"), Axis2RawRange(), Axis2UnitRange());
        ComputeTiltAxisCentres();
        W.Blank();
        W.Line(QStringLiteral("\tMidrange values:"));
        W.Line(QStringLiteral("\tPitch-Midrange:  ") + I(4, TiltAxisCentre()[0]));
        W.Line(QStringLiteral("\tRoll-Midrange:   ") + I(4, TiltAxisCentre()[1]));
    }

    if (type == TavikCompassNr) {
        // Compass axes show bins without angles, so AngleRangeSection is not used. The heading
        // follows the source of each range, so one axis can name the RBD file while the other does
        // not.
        auto axis = [&](const char* ARbdHeading, const char* AHeading, const TRawCalRange& ARaw) {
            W.Blank();
            W.Line(QLatin1String(ARaw.Source == RawRangeRbd ? ARbdHeading : AHeading));
            W.Line(QStringLiteral("\t\t      Decimal"));
            W.Line(QStringLiteral("\t\tMin:\t") + I(4, ARaw.Min));
            W.Line(QStringLiteral("\t\tMax:\t") + I(4, ARaw.Max));
        };
        if (LoadAngle1Range())
            axis("\tCompass-X decimal range (RBD-file):", "\tCompass-X desimal range:", Axis1RawRange());
        if (LoadAngle2Range())
            axis("\tCompass-Y decimal (RBD-file):", "\tCompass-Y decimal range:", Axis2RawRange());
        ComputeTiltAxisCentres();
        W.Blank();
        W.Line(QStringLiteral("\tMidrange values:"));
        W.Line(QStringLiteral("\tCompass-X Midrange:  ") + I(4, TiltAxisCentre()[0]));
        W.Line(QStringLiteral("\tCompass-Y Midrange:  ") + I(4, TiltAxisCentre()[1]));
    }

    // Ranges first, then centres, and only then the lines: both branches print from the shared
    // axis ranges and TiltAxisCentre(). The branches differ in the axis names and in the compass
    // constants.
    if (logger.IsTiltCompType() || In(type, {32, 34, 35, 36, 38, 39, 40, 41, 43})) {
        ReadTiltAxisRanges();
        ComputeAxisCentersAndSpans();
        if (type == PelluneCompassNr) {
            // The compass constants can be negative, while U16 returns an unsigned word: without
            // the cast, -2 would print as 65534.
            auto signedWord = [](int AAddress) { return static_cast<int16_t>(U16(AAddress)); };
            W.Blank();
            W.Line(QStringLiteral("\tCompass Calibration Constants -------------"));
            W.Line(QStringLiteral("\tCompass U-constant:  ") + I(5, signedWord(430)));
            W.Line(QStringLiteral("\tCompass V-constant:  ") + I(5, signedWord(432)));
            W.Line(QStringLiteral("\tCompass W-constant:  ") + I(5, signedWord(434)));
            W.Blank();
            W.Line(QStringLiteral("\t3D-Tilt Calibration Constants -------------"));
            W.AngleRangeSection(QStringLiteral("Tilt-X"), Axis1RawRange(), Axis1UnitRange());
            W.AngleRangeSection(QStringLiteral("Tilt-Y"), Axis2RawRange(), Axis2UnitRange());
            W.AngleRangeSection(QStringLiteral("Tilt-Z"), Axis3RawRange(), Axis3UnitRange());
            W.Blank();
            W.Line(QStringLiteral("\tMidrange values:"));
            W.Line(QStringLiteral("\tTilt-X Midrange:  ") + I(5, TiltAxisCentre()[0]));
            W.Line(QStringLiteral("\tTilt-Y Midrange:  ") + I(5, TiltAxisCentre()[1]));
            W.Line(QStringLiteral("\tTilt-Z Midrange:  ") + I(5, TiltAxisCentre()[2]));
        } else {
            W.Blank();
            W.Line(QStringLiteral("\tTilt Calibration Constants -------------"));
            W.AngleRangeSection(QStringLiteral("Pitch"), Axis1RawRange(), Axis1UnitRange());
            W.AngleRangeSection(QStringLiteral("Roll"), Axis2RawRange(), Axis2UnitRange());
            W.AngleRangeSection(QStringLiteral("Tilt-Z"), Axis3RawRange(), Axis3UnitRange());
            W.Blank();
            W.Line(QStringLiteral("\tMidrange values:"));
            W.Line(QStringLiteral("\tPitch Midrange:  ") + I(5, TiltAxisCentre()[0]));
            W.Line(QStringLiteral("\tRoll Midrange:   ") + I(5, TiltAxisCentre()[1]));
            W.Line(QStringLiteral("\tTilt-Z Midrange: ") + I(5, TiltAxisCentre()[2]));
        }
    }

    if (In(type, {15, 16, 17}))
        WriteMagneticSection(W);
}

}  // namespace

// Plain notation is used for 0, for values that are not finite and for magnitudes from 0.0001 up
// to but not including 1e15. Others get up to 15 significant digits and a short exponent:
// 0.000012345 becomes 1.2345E-5 and 2e20 becomes 2E20.
QString CalibrationValueText(double AValue)
{
    const TFormatSettings& settings = SystemFormatSettings();
    const double magnitude = std::fabs(AValue);
    if (!std::isfinite(AValue) || AValue == 0 || (magnitude >= 0.0001 && magnitude < 1e15))
        return FloatToStr(AValue, settings);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14E", AValue);
    QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    QString mantissa = text.left(e);
    // Going through an integer drops the plus sign and the leading zeros, so E-05 becomes E-5 and
    // E+20 becomes E20.
    const int exponent = text.mid(e + 1).toInt();
    while (mantissa.endsWith(QLatin1Char('0')))
        mantissa.chop(1);
    // A mantissa such as 2.00000000000000 has lost all its zeros by now and would end in a bare
    // point.
    if (mantissa.endsWith(QLatin1Char('.')))
        mantissa.chop(1);
    // Comes after the trimming, which looks for a point and would miss another separator.
    mantissa.replace(QLatin1Char('.'), settings.DecimalSeparator);
    return mantissa + QLatin1Char('E') + QString::number(exponent);
}

// Finite values come out ten characters wide, so the two satellite columns line up: 1234.5 gives "
// 1.2E+0003" and -0.05 gives "-5.0E-0002". NaN and infinity are caught first, because the text is
// later split at an E that they do not have.
QString ShortScientificText(double AValue)
{
    if (std::isnan(AValue))
        return QStringLiteral("  Nan");
    if (std::isinf(AValue))
        return AValue > 0 ? QStringLiteral(" +Inf") : QStringLiteral(" -Inf");
    char buffer[32];
    // The absolute value is formatted because the sign is added separately below, with a space in
    // its place for values that are not negative.
    std::snprintf(buffer, sizeof buffer, "%.1E", std::fabs(AValue));
    const QString text = QString::fromLatin1(buffer);
    const qsizetype e = text.indexOf(QLatin1Char('E'));
    const int exponent = text.mid(e + 1).toInt();
    return (AValue < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + text.left(e) + QLatin1Char('E')
           + (exponent < 0 ? QLatin1Char('-') : QLatin1Char('+'))
           + QStringLiteral("%1").arg(std::abs(exponent), 4, 10, QLatin1Char('0'));
}

// Writes the report for recorders that convert in two steps: bins to ohms or millivolts first,
// then to temperature or pressure. All .CAT values are appended together at the end. Most loops
// index the sets without a size check, so each set must hold the number of values listed here.
bool WritePt1000CalibrationReport(QStringList* AFailures)
{
    TCalibrationWriter W;
    FillUOIData();
    W.IdentityHeader(QString());
    W.Line(QStringLiteral(" ") + QString(50, QLatin1Char('-')));

    const TCurrentLogger& logger = CurrentLogger();
    const THC& ti = StationaryTempConstants();
    const THC& ttic = TticConstants();
    const THC& ptic = PticConstants();
    // Decides about the Ti part twice, for the text here and for the .CAT values at the end, so
    // the number of .CAT entries depends on it.
    const bool inner = logger.HasTiSensor();
    if (inner) {
        W.Blank();
        W.Line(QStringLiteral("\tTi Calibration constants:"));
        W.Rule(25);
        for (int i = 0; i <= 5; ++i)
            W.Line(QStringLiteral("\tTi.C") + D(i) + QStringLiteral(": ") + G(ti[static_cast<size_t>(i)]));
        W.Blank();
        W.Line(QStringLiteral("\tTi Calibration range:"));
        // The last argument is false, so a step below 1 m°C prints as 0, as for the inner
        // temperature in the general report.
        W.TemperatureRangeLines(TiRawRange(), TiUnitRange(), false);
        W.Blank();
        W.Line(QStringLiteral("\tTemp.meas.circuitry Ti correction constants"));
        W.Rule(43);
        // Lists C1 to C4, where the general report goes to C5; element 0 follows as Tref.
        for (int i = 1; i <= 4; ++i)
            W.Line(QStringLiteral("\tTtic.C") + D(i) + QStringLiteral(" : ") + G(ttic[static_cast<size_t>(i)]));
        W.Line(QStringLiteral("\tTref    : ") + G(ttic[0]));
        W.Blank();
        W.Line(QStringLiteral("\tPress.meas.circuitry Ti correction constants"));
        W.Rule(44);
        for (int i = 1; i <= 4; ++i)
            W.Line(QStringLiteral("\tPtic.C") + D(i) + QStringLiteral(" : ") + G(ptic[static_cast<size_t>(i)]));
        W.Line(QStringLiteral("\tTref    : ") + G(ptic[0]));
    }

    const THC& t2ohm = T2ohmConstants();
    W.Blank();
    W.Line(QStringLiteral("\tTbin to ohm conversion constants"));
    W.Rule(32);
    for (int i = 0; i <= 3; ++i)
        W.Line(QStringLiteral("\tT2ohm.C") + D(i) + QStringLiteral(" : ") + G(t2ohm[static_cast<size_t>(i)]));

    const THC& temp = TempConstants();
    W.Blank();
    W.Line(QStringLiteral("\tPt1000(ohm) to temperature conversion constants"));
    W.Rule(47);
    for (int i = 0; i <= 2; ++i)
        W.Line(QStringLiteral("\tPt1000.C") + D(i) + QStringLiteral(" : ") + G(temp[static_cast<size_t>(i)]));

    const THC& p2mv = P2voltConstants();
    W.Blank();
    W.Line(QStringLiteral("\tPbin to mVolt conversion constants"));
    W.Rule(34);
    W.Line(QStringLiteral("\tP2mV.C0 :  ") + G(p2mv[0]));
    W.Line(QStringLiteral("\tP2mV.C1 :  ") + G(p2mv[1]));
    // The zero bin is a 16-bit register value, not part of the constant set. It takes 471 and 472,
    // and the 24-bit sensor number printed below follows directly at 473.
    W.Line(QStringLiteral("\tPbin.zero: ") + D(U16(471)));

    const THC& paine = PressConstants();
    static const char* const paineLabels[] = {"\td : ", "\te : ", "\tf : ", "\ti : ", "\tj : ",
                                              "\tk : ", "\tq : ", "\tr : ", "\ts : "};
    W.Blank();
    W.Line(QStringLiteral("\tPaine sensor nr.: ") + D(U24(473)));
    W.Line(QStringLiteral("\tPaine pressure conversion constants"));
    W.Rule(35);
    // Here the set in PressConstants() carries nine coefficients, named by their place in
    // paineLabels: element 0 is d and element 8 is s.
    for (size_t i = 0; i < 9; ++i)
        W.Line(QLatin1String(paineLabels[i]) + G(paine[i]));
    W.Blank();

    const int serial = logger.SerialNumber();
    // For PelluneESnr, serial number 4 and those from 6 on have the correction; 5 and those below
    // 4 do not. These two constants appear in the .RCI text only.
    if (logger.TypeNr() == PelluneESnr && (serial == 4 || serial >= 6)) {
        const std::array<double, 6>& pcor = PcorConstants();
        W.Blank();
        W.Line(QStringLiteral("\tPressure correction conversion constants"));
        W.Rule(34);
        W.Line(QStringLiteral("\tPcor.C0 :  ") + G(pcor[0]));
        W.Line(QStringLiteral("\tPcor.C1 :  ") + G(pcor[1]));
    }

    // The order follows the text above. The zero bin, the sensor number and the pressure
    // correction are not passed on to .CAT.
    if (inner) {
        W.CatConstants(0, 5, ti);
        W.CatConstants(0, 4, ttic);
        W.CatConstants(0, 4, ptic);
    }
    W.CatConstants(0, 3, t2ohm);
    W.CatConstants(0, 2, temp);
    W.CatConstants(0, 1, p2mv);
    W.CatConstants(0, 8, paine);
    return W.Finish(AFailures);
}

// The shortest of the three reports. For this type the table columns PMMBVA and TMMBVA hold the
// register addresses of the zero bin, read as 16 bits, and of the sensor number, read as 24 bits.
// Only the two conversion constants go to .CAT.
bool WriteLoadCellCalibrationReport(QStringList* AFailures)
{
    TCalibrationWriter W;
    FillUOIData();
    W.IdentityHeader(QString());
    W.Line(QStringLiteral(" ") + QString(50, QLatin1Char('-')));
    const TRec& row = LoggerTypeTable[CurrentLogger().TypeNr()];
    const THC& lc = LoadCellConstants();
    W.Blank();
    W.Line(QStringLiteral("\tLCbin to load(kg) conversion constants"));
    W.Rule(34);
    W.Line(QStringLiteral("\tLC.C0 :  ") + G(lc[0]));
    W.Line(QStringLiteral("\tLC.C1 :  ") + G(lc[1]));
    W.Blank();
    W.Line(QStringLiteral("\tLoad Cell zero-bin: ") + D(U16(row.PMMBVA)));
    W.Blank();
    W.Line(QStringLiteral("\tLoad Cell sensor nr.: ") + D(U24(row.TMMBVA)));
    W.CatConstants(0, 1, lc);
    return W.Finish(AFailures);
}

// The general report and the only one that adds a type suffix to the header. The tag has a
// register layout of its own and shares none of the sections in WriteSensorSections.
bool WriteCalibrationReport(QStringList* AFailures)
{
    TCalibrationWriter W;
    FillUOIData();
    W.IdentityHeader(ReportTypeSuffix(false));
    if (CurrentLogger().TypeNr() == PTHverixNr)
        WriteSatelliteTagLayout(W);
    else
        WriteSensorSections(W);
    return W.Finish(AFailures);
}

// Chooses the report from the current recorder. A PelluneGTnr changes over at version 2; versions
// below that take the general report, which is why WriteSensorSections still has branches for this
// type.
bool WriteRecorderCalibrationReport(QStringList* AFailures)
{
    const TCurrentLogger& logger = CurrentLogger();
    const TLoggerType type = logger.TypeNr();
    if (type == PelluneESnr || (type == PelluneGTnr && logger.RecVersion() >= 2))
        return WritePt1000CalibrationReport(AFailures);
    if (type == PelluneLCnr)
        return WriteLoadCellCalibrationReport(AFailures);
    return WriteCalibrationReport(AFailures);
}
